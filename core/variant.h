#ifndef ZARVO_VARIANT_H
#define ZARVO_VARIANT_H

// The engine's dynamic value: a 32-bit type tag and a 16-byte payload that hold one value
// of any of 27 types. Arguments and results of dynamic calls, property values, signal
// arguments, dictionary keys, array elements and settings all travel as values.
//
// Storage by type:
// - inline in the payload: bool, int (64-bit), float (a 64-bit double, whatever the
//   source), Vector2, Rect2, Vector3, Plane, Quat, Color and RID;
// - boxed: Transform2D, AABB, Basis and Transform are larger than the payload and live in
//   a block of their own size, which belongs to the value alone (a copy makes a new one);
// - shared handles: String, NodePath, Array, Dictionary and the seven pooled arrays hold
//   one counted handle to storage that many values may share. String and the pooled
//   arrays copy on write; Array and Dictionary do not, so every value sharing one sees
//   every change made through another;
// - objects: the object pointer and its instance id. A value of a counted object
//   (derived from Reference) owns one count and keeps the object alive. A value of any
//   other object owns nothing, and the object may be freed while the value still names
//   it: every operation here checks such an object's id against the object registry
//   first, and a freed object behaves as null.
//
// Numbers of the types and their names are fixed: they are stored in files and sent over
// the wire.
//
// Three equalities exist and are kept apart: operator== (values of different types are
// unequal; floats by IEEE rules), deep_equal with hash (the key equality of dictionaries
// and value-keyed hash maps: NaN equals NaN, +0.0 equals -0.0) and the operator table's
// equality (int against float allowed).

#include <type_traits>

#include "core/object_id.h"
#include "core/typedefs.h"

class AABB;
class Array;
class Basis;
struct Color;
class Dictionary;
class NodePath;
struct IP_Address;
class Object;
class Plane;
class Quat;
class RID;
class RefPtr;
class Reference;
struct MethodSignature;
struct PropertyInfo;
struct Rect2;
class String;
class StringName;
class Transform;
struct Transform2D;
struct Vector2;
struct Vector3;

template <class T>
class List;
template <class T>
class PoolVector;
template <class T>
class Ref;
template <class T>
class Vector;

class Variant {
public:
	enum Type : int32_t {
		NIL,

		// Atomic types.
		BOOL,
		INT,
		REAL,
		STRING,

		// Math types.
		VECTOR2, // 5
		RECT2,
		VECTOR3,
		TRANSFORM2D,
		PLANE,
		QUAT, // 10
		AABB,
		BASIS,
		TRANSFORM,

		// Miscellaneous types.
		COLOR,
		NODE_PATH, // 15
		_RID,
		OBJECT,
		DICTIONARY,
		ARRAY,

		// Pooled arrays.
		POOL_BYTE_ARRAY, // 20
		POOL_INT_ARRAY,
		POOL_REAL_ARRAY,
		POOL_STRING_ARRAY,
		POOL_VECTOR2_ARRAY,
		POOL_VECTOR3_ARRAY, // 25
		POOL_COLOR_ARRAY,

		VARIANT_MAX
	};

	// How deep comparison, hashing and the text form follow containers nested in
	// containers. Deeper values (and values that contain themselves) are cut off there
	// with an error report instead of exhausting the stack. It is above the nesting that
	// the text and binary readers accept, so everything they produce is handled in full.
	static constexpr int MAX_RECURSION_DEPTH = 1024;

	// The outcome of a dynamic call, filled in by every method binder, script function
	// and Object::call.
	struct CallError {
		enum Error : int32_t {
			CALL_OK,
			CALL_INVALID_METHOD,
			CALL_INVALID_ARGUMENT, // detail: index of the argument; expected_type: its type
			CALL_TOO_MANY_ARGUMENTS, // detail: the number of arguments expected
			CALL_TOO_FEW_ARGUMENTS, // detail: the number of arguments expected
			CALL_INSTANCE_IS_NULL,
		};
		Error error = CALL_OK;
		int32_t detail = 0;
		Type expected_type = NIL;
	};

private:
	// Payload of OBJECT values. The id is what tells whether a plain object is still
	// alive; counted objects are kept alive by the value itself.
	struct ObjData {
		Object *obj;
		uint64_t id : 63;
		uint64_t counted : 1;
	};

	Type type = NIL;

	union Payload {
		alignas(8) uint8_t _mem[16];
		bool _bool;
		int64_t _int;
		double _real;
		Transform2D *_transform2d;
		::AABB *_aabb;
		Basis *_basis;
		Transform *_transform;
	} _data;

	template <class T>
	_FORCE_INLINE_ T *_payload() {
		return reinterpret_cast<T *>(_data._mem);
	}
	template <class T>
	_FORCE_INLINE_ const T *_payload() const {
		return reinterpret_cast<const T *>(_data._mem);
	}
	_FORCE_INLINE_ ObjData &_get_obj() { return *_payload<ObjData>(); }
	_FORCE_INLINE_ const ObjData &_get_obj() const { return *_payload<ObjData>(); }

	// This value (NIL) receives a copy of p_variant.
	void _copy_into_nil(const Variant &p_variant);
	// Releases what a payload of p_type holds.
	static void _release(Type p_type, Payload &p_payload);
	// Copy used by the copy constructor and by assignment between different types.
	void copy_from(const Variant &p_variant);
	// Assignment where either side owns something.
	Variant &_assign(const Variant &p_variant);
	// Assignment of a String temporary: its buffer is taken over.
	Variant &_assign_text(String &&p_string);
	// Makes this NIL value an OBJECT value holding one count of p_reference (may be null).
	void _init_counted(Reference *p_reference);
	void _init_object(Object *p_object);

	bool _equal(const Variant &p_other, int p_depth) const;
	// The int64_t conversion of every type.
	int64_t _to_int64() const;
	// -1 when this value orders before p_other, 1 when after, 0 when neither (equal, or
	// without an order). One call per element, so nested arrays cost linear time.
	int _order(const Variant &p_other, int p_depth) const;
	bool _deep_equal(const Variant &p_other, int p_depth) const;
	uint32_t _hash(int p_depth) const;
	String _to_string(List<const void *> &r_visited, int p_depth) const;
	Variant _duplicate(bool p_deep, int p_depth) const;

	friend class Array;
	friend class Dictionary;
	friend struct VariantHasher;
	friend struct VariantComparator;
	friend class VariantOrderedTable;

public:
	_FORCE_INLINE_ Type get_type() const { return type; }
	// An Array or any of the pooled arrays.
	_FORCE_INLINE_ bool is_array() const { return type >= ARRAY && type < VARIANT_MAX; }
	// The display name of a type number; the empty string outside 0 to 26.
	static String get_type_name(int p_type);

	// The value equals its type's default: false, 0, the empty text or container, the
	// identity transform, opaque black, the null object. Float comparisons are exact, so
	// -0.0 is zero and NaN is not.
	bool is_zero() const;
	// The value's truth in conditions and in conversion to bool.
	_FORCE_INLINE_ bool truth_value() const { return !is_zero(); }

	void clear();

	// A copy; with p_deep, arrays and dictionaries (and those they hold) are copied too
	// instead of shared. Strings and pooled arrays always share their buffers.
	Variant duplicate(bool p_deep = false) const;

	// The object held, when it is still alive; null for every other value, for the null
	// object and for a plain object that has been freed. Never touches a freed object.
	Object *get_validated_object() const;
	// The instance id of the object held (also when it has been freed); 0 for every
	// other value.
	ObjectID get_object_instance_id() const;
	// Whether this is an OBJECT value naming an object that has been freed since.
	bool is_freed_object() const;

	// ---- Comparison and hashing ----

	// Values of different types are unequal; otherwise the types' own equality: IEEE
	// for floats (NaN unequal to itself), identity for objects, RIDs and dictionaries,
	// element by element for arrays and pooled arrays.
	bool operator==(const Variant &p_variant) const;
	bool operator!=(const Variant &p_variant) const { return !(*this == p_variant); }
	// Values of different types order by type number; values of one type by the type's
	// own order. Types without an order (Nil, Rect2, Transform2D, Plane, Quat, AABB,
	// Basis, Transform, Color, NodePath, Dictionary) are never less than one another.
	// Arrays and pooled arrays order lexicographically, the shorter first on a tie.
	bool operator<(const Variant &p_variant) const;

	// The key hash and key equality of dictionaries and value-keyed hash maps.
	uint32_t hash() const;
	bool deep_equal(const Variant &p_variant) const;

	// ---- Text ----

	// The display text of the value (for people; not meant to be read back). Containers
	// met again within one conversion are abbreviated as "[...]" and "{...}".
	operator String() const;
	// The same with a visited list of container identities kept by the caller.
	String to_string_guarded(List<const void *> &r_visited) const;

	// "'Class(file)::method': reason", the explanation of a failed dynamic call made on
	// p_object (a live object). p_argptrs may be null.
	static String describe_call_error(const Object *p_object, const StringName &p_method, const Variant **p_argptrs,
			int p_argcount, const CallError &p_error);

	// ---- Conversions ----
	// They never fail: a source without meaning for the target gives the target's default.

	operator bool() const { return truth_value(); }
	operator signed int() const;
	operator unsigned int() const;
	// Ints, by far the most common source, are read inline.
	_FORCE_INLINE_ operator int64_t() const { return type == INT ? _data._int : _to_int64(); }
	operator uint64_t() const;
	operator uint8_t() const;
	operator float() const;
	operator double() const;

	operator StringName() const;
	operator NodePath() const;
	// A pooled byte, int or real array of exactly four numbers is that IPv4 address;
	// anything else goes through its text.
	operator IP_Address() const;
	operator RID() const;
	operator Object *() const;
	operator RefPtr() const;

	operator Vector2() const;
	operator Rect2() const;
	operator Vector3() const;
	operator Transform2D() const;
	operator Plane() const;
	operator Quat() const;
	operator ::AABB() const;
	operator Basis() const;
	operator Transform() const;
	operator Color() const;

	operator Dictionary() const;
	operator Array() const;

	operator PoolVector<uint8_t>() const;
	operator PoolVector<int>() const;
	operator PoolVector<real_t>() const;
	operator PoolVector<String>() const;
	operator PoolVector<Vector2>() const;
	operator PoolVector<Vector3>() const;
	operator PoolVector<Color>() const;

	operator Vector<uint8_t>() const;
	operator Vector<int>() const;
	operator Vector<real_t>() const;
	operator Vector<String>() const;
	operator Vector<Vector2>() const;
	operator Vector<Vector3>() const;
	operator Vector<Color>() const;
	operator Vector<Plane>() const;
	operator Vector<RID>() const;

	// Element-by-element copies into a new container: an Array, or a pooled array of 2D or
	// 3D vectors, from an Array or any pooled array. Other values give an empty result;
	// the result never shares its elements' storage with p_value.
	static Array convert_to_Array(const Variant &p_value);
	static PoolVector<Vector2> convert_to_PoolVector2Array(const Variant &p_value);
	static PoolVector<Vector3> convert_to_PoolVector3Array(const Variant &p_value);

	// ---- Built-in methods, constructors and constants of the value types ----
	// The tables are filled once at core registration and only read afterwards, from any
	// thread, without a lock. Methods are looked up by interned name.

	// Calls the method p_method on this value: on an object value the object's own call,
	// on any other value the type's built-in method, with missing trailing arguments
	// taken from its defaults. r_ret (may be null, may be this value) is written only
	// when the call succeeds.
	void call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error);
	// The same returning the result: Nil unless the call succeeded with a result.
	Variant call_returning(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error);

	// A value of p_type from p_argcount arguments: the type's default for none, a copy or
	// a conversion for one (with p_strict, only a conversion is_convertible allows), else
	// the type's registered constructor with that many arguments.
	static Variant construct(Type p_type, const Variant **p_args, int p_argcount, CallError &r_error,
			bool p_strict = true);
	// Whether a value of p_from may be converted to p_to where the conversion must be
	// meaningful (typed assignments, constructor arguments).
	static bool is_convertible(Type p_from, Type p_to);

	static bool has_builtin_method(Type p_type, const StringName &p_method);
	// Empty for a name the type does not have.
	static Vector<Variant> get_builtin_default_arguments(Type p_type, const StringName &p_method);
	// Nil (and r_has_return untouched) for a name the type does not have.
	static Type get_builtin_return_type(Type p_type, const StringName &p_method, bool *r_has_return = nullptr);
	static Vector<Type> get_builtin_argument_types(Type p_type, const StringName &p_method);
	static bool is_builtin_method_const(Type p_type, const StringName &p_method);
	// Appends one signature per method of the type.
	static void get_builtin_method_list(Type p_type, List<MethodSignature> *p_list);
	// Appends one signature per registered constructor of the type, then one per type
	// that converts to it.
	static void get_constructor_list(Type p_type, List<MethodSignature> *p_list);

	// Appends the names of the type's integer constants, then of its value constants.
	static void get_constants_for_type(Type p_type, List<StringName> *p_constants);
	static bool has_constant(Type p_type, const StringName &p_name);
	// The constant's value; an unknown name gives the int -1 with *r_valid false.
	static Variant get_constant_value(Type p_type, const StringName &p_name, bool *r_valid = nullptr);

	// ---- Operators, keyed access, iteration and interpolation ----

	// The operators of the evaluator. The numbers are stored in files and seen by scripts
	// as constants: they never change. Unary operators read only the left operand.
	enum Operator : int32_t {
		// Comparisons.
		OP_EQUAL,
		OP_NOT_EQUAL,
		OP_LESS,
		OP_LESS_EQUAL,
		OP_GREATER,
		OP_GREATER_EQUAL,
		// Arithmetic.
		OP_ADD,
		OP_SUBTRACT,
		OP_MULTIPLY,
		OP_DIVIDE,
		OP_NEGATE, // unary
		OP_POSITIVE, // unary
		OP_MODULE,
		OP_STRING_CONCAT,
		// Bits.
		OP_SHIFT_LEFT,
		OP_SHIFT_RIGHT,
		OP_BIT_AND,
		OP_BIT_OR,
		OP_BIT_XOR,
		OP_BIT_NEGATE, // unary
		// Logic.
		OP_AND,
		OP_OR,
		OP_XOR,
		OP_NOT, // unary
		// Containment: left in right.
		OP_IN,
		OP_MAX
	};

	// The display text of an operator ("+", "- (negation)", "in" ...); a report and the
	// empty string for a number outside the operators.
	static String get_operator_name(Operator p_op);

	// Combines two values. r_valid is set true first, then false when the operator does
	// not apply to the pair: r_ret is then left exactly as passed. Two pairs write r_ret
	// although r_valid goes false: an unsupported containment (false) and a failed
	// String format (the error text). r_ret may be p_a or p_b. Nothing is reported for a
	// rejected pair; callers name the operator with get_operator_name.
	static void apply_operator(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	// The same returning the result: Nil for a rejected pair.
	static _FORCE_INLINE_ Variant evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, bool *r_valid = nullptr) {
		Variant result;
		bool valid;
		apply_operator(p_op, p_a, p_b, result, valid);
		if (r_valid) {
			*r_valid = valid;
		}
		return result;
	}

	// Reads and writes parts of the value: a member by name (a String key), an element
	// by index (negative counts from the end), a dictionary entry, an object property.
	// r_valid (optional) says whether the access happened; a failed read gives Nil and a
	// failed write changes nothing. Nothing is reported.
	Variant get(const Variant &p_key, bool *r_valid = nullptr) const;
	void set(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
	// The same by interned name, the fast path for member access in scripts. On the math
	// and colour types a name that is no member fails at once.
	Variant get_named(const StringName &p_name, bool *r_valid = nullptr) const;
	void set_named(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	// Appends a description of each named member of the value: the components of the math
	// and colour types, an object's properties, a dictionary's text keys.
	void list_members(List<PropertyInfo> *p_list) const;

	// Iteration with a state kept by the caller: numbers and vectors are ranges, strings
	// and containers go by position, dictionaries by key, objects through their
	// _iter_init, _iter_next and _iter_get methods. r_valid goes false when the value
	// cannot be iterated, or an object's method fails.
	bool iter_init(Variant &r_iter, bool &r_valid) const;
	bool iter_next(Variant &r_iter, bool &r_valid) const;
	Variant iter_get(const Variant &r_iter, bool &r_valid) const;

	// The value between p_a and p_b at weight p_c (not clamped: outside 0 to 1 it
	// extrapolates), into r_dst; p_a itself where the type has nothing in between.
	static void interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst);

private:
	// Typed payload access for the files that implement the above.
	template <int>
	friend struct VariantPayload;
	friend struct VariantWrite;

public:
	// ---- End of operators, keyed access, iteration and interpolation ----

	// ---- Construction ----

	_FORCE_INLINE_ Variant &operator=(const Variant &p_variant) {
		if (_holds_nothing_to_release(type) && _holds_nothing_to_release(p_variant.type)) {
			type = p_variant.type;
			_data = p_variant._data;
			return *this;
		}
		return _assign(p_variant);
	}
	// Takes the text's buffer over, as the constructor from a String temporary does. A
	// template, so that only a String temporary itself picks it: other types that turn
	// into text keep going through the value conversions.
	template <class T, typename std::enable_if<std::is_same<T, String>::value, int>::type = 0>
	Variant &operator=(T &&p_string) {
		return _assign_text(static_cast<String &&>(p_string));
	}

	Variant(bool p_bool) {
		type = BOOL;
		_data._bool = p_bool;
	}
	Variant(signed char p_int) { _set_int(p_int); }
	Variant(unsigned char p_int) { _set_int(p_int); }
	Variant(signed short p_int) { _set_int(p_int); }
	Variant(unsigned short p_int) { _set_int(p_int); }
	Variant(signed int p_int) { _set_int(p_int); }
	Variant(unsigned int p_int) { _set_int(p_int); }
	Variant(signed long p_int) { _set_int(int64_t(p_int)); }
	Variant(unsigned long p_int) { _set_int(int64_t(p_int)); }
	Variant(signed long long p_int) { _set_int(int64_t(p_int)); }
	Variant(unsigned long long p_int) { _set_int(int64_t(p_int)); }
	Variant(float p_real) { _set_real(p_real); }
	Variant(double p_real) { _set_real(p_real); }

	Variant(const String &p_string);
	// Takes the text's buffer over without a count of its own; p_string is left empty.
	Variant(String &&p_string);
	// 8-bit text, each byte one character.
	Variant(const char *p_cstring);
	Variant(const int32_t *p_wstring);
	Variant(const StringName &p_string);
	Variant(const NodePath &p_node_path);
	Variant(const RID &p_rid);

	Variant(const Vector2 &p_vector2);
	Variant(const Rect2 &p_rect2);
	Variant(const Vector3 &p_vector3);
	Variant(const Transform2D &p_transform);
	Variant(const Plane &p_plane);
	Variant(const Quat &p_quat);
	Variant(const ::AABB &p_aabb);
	Variant(const Basis &p_matrix);
	Variant(const Transform &p_transform);
	Variant(const Color &p_color);

	// An object that is a Reference is held with a count of its own (a new object's
	// initial count is taken over); any other object is only named.
	Variant(const Object *p_object);
	Variant(const RefPtr &p_reference);
	template <class T>
	Variant(const Ref<T> &p_reference) {
		_init_counted(p_reference.ptr());
	}
	// No other pointer becomes a value (it would silently turn into a bool).
	Variant(const void *) = delete;

	Variant(const Dictionary &p_dictionary);
	Variant(const Array &p_array);

	Variant(const PoolVector<uint8_t> &p_raw_array);
	Variant(const PoolVector<int> &p_int_array);
	Variant(const PoolVector<real_t> &p_real_array);
	Variant(const PoolVector<String> &p_string_array);
	Variant(const PoolVector<Vector2> &p_vector2_array);
	Variant(const PoolVector<Vector3> &p_vector3_array);
	Variant(const PoolVector<Color> &p_color_array);

	// New containers holding copies of the vector's elements.
	Variant(const Vector<Vector2> &p_array);
	Variant(const Vector<Vector3> &p_array);
	Variant(const Vector<Color> &p_array);
	Variant(const Vector<Variant> &p_array);

	// Planes have no pooled array type: they become an Array of PLANE values.
	Variant(const Vector<Plane> &p_array);
	Variant(const PoolVector<Plane> &p_array);

	_FORCE_INLINE_ Variant(const Variant &p_variant) {
		if (_holds_nothing_to_release(p_variant.type)) {
			type = p_variant.type;
			_data = p_variant._data;
		} else {
			_copy_into_nil(p_variant);
		}
	}
	// The payload of Nil is zeroed, so that copying a Nil value copies defined bytes.
	_FORCE_INLINE_ Variant() :
			_data() {}
	// Stores p_plain, a value that holds nothing to release (nil, bool, int, float), over
	// this one. The old value is released only once the new one is in place: its release
	// may end the object or container this value lives in.
	void store_plain(const Variant &p_plain);

	_FORCE_INLINE_ ~Variant() {
		if (!_holds_nothing_to_release(type)) {
			_release(type, _data);
		}
	}

private:
	// The types whose payload owns something: text, paths, boxed math values, counted
	// objects, containers and pooled arrays. Every other payload is plain bytes.
	static constexpr uint32_t RELEASE_MASK = (1u << STRING) | (1u << TRANSFORM2D) | (1u << AABB) | (1u << BASIS) |
			(1u << TRANSFORM) | (1u << NODE_PATH) | (1u << OBJECT) | (1u << DICTIONARY) | (1u << ARRAY) |
			(1u << POOL_BYTE_ARRAY) | (1u << POOL_INT_ARRAY) | (1u << POOL_REAL_ARRAY) | (1u << POOL_STRING_ARRAY) |
			(1u << POOL_VECTOR2_ARRAY) | (1u << POOL_VECTOR3_ARRAY) | (1u << POOL_COLOR_ARRAY);
	static _FORCE_INLINE_ bool _holds_nothing_to_release(Type p_type) {
		return ((RELEASE_MASK >> (uint32_t(p_type) & 31u)) & 1u) == 0;
	}

	_FORCE_INLINE_ void _set_int(int64_t p_int) {
		type = INT;
		_data._int = p_int;
	}
	_FORCE_INLINE_ void _set_real(double p_real) {
		type = REAL;
		_data._real = p_real;
	}
};

static_assert(sizeof(Variant) == 24, "a value is a 32-bit tag and a 16-byte payload");

// The hasher and key comparator of every hash container keyed by values.
// Int keys, the most common keys of value-keyed maps, are hashed and compared here without
// a call: the same results as Variant::hash (the low 32 bits) and Variant::deep_equal.
struct VariantHasher {
	static _FORCE_INLINE_ uint32_t hash(const Variant &p_variant) {
		if (p_variant.type == Variant::INT) {
			return uint32_t(uint64_t(p_variant._data._int));
		}
		return p_variant.hash();
	}
};

struct VariantComparator {
	static _FORCE_INLINE_ bool compare(const Variant &p_lhs, const Variant &p_rhs) {
		if (p_lhs.type == Variant::INT) {
			return p_rhs.type == Variant::INT && p_lhs._data._int == p_rhs._data._int;
		}
		return p_lhs.deep_equal(p_rhs);
	}
};

// A new vector holding copies of the given values, in order.
Vector<Variant> make_variant_vector(const Variant &p_arg1);
Vector<Variant> make_variant_vector(const Variant &p_arg1, const Variant &p_arg2);

// Formats p_text with String::sprintf and the given values, which end at the first Nil.
// A format that does not match the values is reported and gives the empty string.
String vformat(const String &p_text, const Variant &p1 = Variant(), const Variant &p2 = Variant(),
		const Variant &p3 = Variant(), const Variant &p4 = Variant(), const Variant &p5 = Variant());

#endif // ZARVO_VARIANT_H
