/*
 * Carries out the storage rules of the dynamic value: building, copying, assigning and releasing a
 * payload according to its type tag, and on top of that the zero test, liveness checks for
 * objects, duplication and two text helpers. The inline copy, assignment and destructor of the
 * class deal with payloads that own nothing and come here for the others. Construction and
 * _copy_into_nil put an owning payload in place, and _release is their counterpart, so a type has
 * to be treated alike in all of them. Wherever an old value is replaced, the new one is stored
 * first and the old one released last, because a release can destroy the container or object that
 * holds either value.
 */
#include "core/variant.h"

#include <new>
#include <typeinfo>
#include <utility>

#include "core/array.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/vector.h"

// What lives in the payload must fit it; the four larger math types are boxed.
static_assert(sizeof(String) <= 16 && sizeof(NodePath) <= 16 && sizeof(RID) <= 16, "handles fit the payload");
static_assert(sizeof(Vector2) <= 16 && sizeof(Rect2) <= 16 && sizeof(Vector3) <= 16, "inline math types fit");
static_assert(sizeof(Plane) <= 16 && sizeof(Quat) <= 16 && sizeof(Color) <= 16, "inline math types fit");
static_assert(sizeof(Array) <= 16 && sizeof(Dictionary) <= 16 && sizeof(PoolByteArray) <= 16, "containers fit");
// This check runs the other way: should one of these types shrink to 16 bytes or less, the build
// stops here, since copying, assignment, release and construction all treat them as pointers to
// blocks.
static_assert(sizeof(Transform2D) > 16 && sizeof(AABB) > 16 && sizeof(Basis) > 16 && sizeof(Transform) > 16,
		"only types larger than the payload are boxed");

// ---- Type names ----

String Variant::get_type_name(int p_type) {
	// Indexed by type number, so the order must follow enum Type exactly: entry 16 is "RID" for
	// _RID, entry 26 the last. A name left out would still compile, shifting the later ones and
	// leaving a null pointer at the end.
	static const char *const names[VARIANT_MAX] = {
		"Nil",
		"bool",
		"int",
		"float",
		"String",
		"Vector2",
		"Rect2",
		"Vector3",
		"Transform2D",
		"Plane",
		"Quat",
		"AABB",
		"Basis",
		"Transform",
		"Color",
		"NodePath",
		"RID",
		"Object",
		"Dictionary",
		"Array",
		"PoolByteArray",
		"PoolIntArray",
		"PoolRealArray",
		"PoolStringArray",
		"PoolVector2Array",
		"PoolVector3Array",
		"PoolColorArray",
	};
	// The parameter is a plain int, so numbers such as -1 or 27 can arrive; they give the empty
	// string instead of an index outside the table.
	if (p_type < 0 || p_type >= VARIANT_MAX) {
		return String();
	}
	return names[p_type];
}

// ---- Copying and release ----

void Variant::_copy_into_nil(const Variant &p_variant) {
	// The payload is overwritten without any release, so this value must own nothing on entry:
	// copy_from moves the old contents away first, and the copy constructor starts from raw
	// memory.
	type = p_variant.type;
	switch (p_variant.type) {
		case NIL:
			break;
		case BOOL:
		case INT:
		case REAL:
		case VECTOR2:
		case RECT2:
		case VECTOR3:
		case PLANE:
		case QUAT:
		case COLOR:
		case _RID:
			// All 16 bytes are copied whatever the type uses. This is right only for types without
			// a bit in RELEASE_MASK; an owning handle copied this way would be released twice.
			_data = p_variant._data;
			break;
		case STRING:
			// Placement new, not assignment: the bytes here are no live String yet, and assigning
			// would treat them as an old handle to be given up.
			new (_data._mem) String(*p_variant._payload<String>());
			break;
		case TRANSFORM2D:
			// A block of its own for the copy, because each value frees its block in _release; two
			// values with one pointer would free it twice.
			_data._transform2d = new_object<Transform2D>(*p_variant._data._transform2d);
			break;
		case AABB:
			_data._aabb = new_object<::AABB>(*p_variant._data._aabb);
			break;
		case BASIS:
			_data._basis = new_object<Basis>(*p_variant._data._basis);
			break;
		case TRANSFORM:
			_data._transform = new_object<Transform>(*p_variant._data._transform);
			break;
		case NODE_PATH:
			new (_data._mem) NodePath(*p_variant._payload<NodePath>());
			break;
		case OBJECT: {
			// This copies pointer, id and flag as they are. The copied flag does not yet stand for
			// a count of this value; reference_held has to take one.
			ObjData &o = *new (_data._mem) ObjData(p_variant._get_obj());
			// A count that cannot be taken (the object is being deleted) leaves a value
			// that only names the object, which its id then tells to be gone.
			if (o.counted && !static_cast<Reference *>(o.obj)->reference_held()) {
				// With the flag cleared, _release passes the object by, so a count that was never
				// taken is not given back.
				o.counted = 0;
			}
		} break;
		case DICTIONARY:
			new (_data._mem) Dictionary(*p_variant._payload<Dictionary>());
			break;
		case ARRAY:
			new (_data._mem) Array(*p_variant._payload<Array>());
			break;
		case POOL_BYTE_ARRAY:
			new (_data._mem) PoolByteArray(*p_variant._payload<PoolByteArray>());
			break;
		case POOL_INT_ARRAY:
			new (_data._mem) PoolIntArray(*p_variant._payload<PoolIntArray>());
			break;
		case POOL_REAL_ARRAY:
			new (_data._mem) PoolRealArray(*p_variant._payload<PoolRealArray>());
			break;
		case POOL_STRING_ARRAY:
			new (_data._mem) PoolStringArray(*p_variant._payload<PoolStringArray>());
			break;
		case POOL_VECTOR2_ARRAY:
			new (_data._mem) PoolVector2Array(*p_variant._payload<PoolVector2Array>());
			break;
		case POOL_VECTOR3_ARRAY:
			new (_data._mem) PoolVector3Array(*p_variant._payload<PoolVector3Array>());
			break;
		case POOL_COLOR_ARRAY:
			new (_data._mem) PoolColorArray(*p_variant._payload<PoolColorArray>());
			break;
		default:
			// Not a type: nothing can be copied, and the copy is Nil.
			type = NIL;
			break;
	}
}

void Variant::copy_from(const Variant &p_variant) {
	// Relies on the enum order, where Nil, bool, int and float are 0 to 3. Inline types such as
	// Vector2 also take this path, at no harm: the destructor of the local finds nothing to
	// release.
	if (type > REAL) {
		// The old contents are released only after the copy is made: p_variant may live
		// inside them (an element of an array that only this value keeps alive). Every
		// payload is a plain handle or pointer, so it can be moved by its bytes.
		Variant old;
		// From here the local owns the old contents, and its destructor releases them when the
		// function returns, after the copy. Setting this value's tag to NIL below leaves the
		// payload with a single owner.
		old.type = type;
		old._data = _data;
		type = NIL;
		_copy_into_nil(p_variant);
		return;
	}
	// Nil, bool, int and float hold nothing to release.
	_copy_into_nil(p_variant);
}

Variant &Variant::_assign(const Variant &p_variant) {
	if (unlikely(this == &p_variant)) {
		return *this;
	}
	// With different tags the payload cannot be reused, so it is replaced as a whole. Past this
	// point both sides have the same type, and the switch on one tag holds for both payloads.
	if (type != p_variant.type) {
		copy_from(p_variant);
		return *this;
	}

	// Same type: assign in place, reusing what this value owns.
	switch (type) {
		case NIL:
			break;
		case BOOL:
		case INT:
		case REAL:
		case VECTOR2:
		case RECT2:
		case VECTOR3:
		case PLANE:
		case QUAT:
		case COLOR:
		case _RID:
			_data = p_variant._data;
			break;
		case STRING:
			*_payload<String>() = *p_variant._payload<String>();
			break;
		// The boxed types are assigned through the pointer: this value keeps its block, and
		// nothing is allocated or freed.
		case TRANSFORM2D:
			*_data._transform2d = *p_variant._data._transform2d;
			break;
		case AABB:
			*_data._aabb = *p_variant._data._aabb;
			break;
		case BASIS:
			*_data._basis = *p_variant._data._basis;
			break;
		case TRANSFORM:
			*_data._transform = *p_variant._data._transform;
			break;
		case NODE_PATH:
			*_payload<NodePath>() = *p_variant._payload<NodePath>();
			break;
		case OBJECT: {
			// The new count first: the old object may be what keeps p_variant alive.
			ObjData incoming = p_variant._get_obj();
			// The flag is cleared in the local copy only, so a refused count leaves this value
			// merely naming the object, as in _copy_into_nil.
			if (incoming.counted && !static_cast<Reference *>(incoming.obj)->reference_held()) {
				incoming.counted = 0;
			}
			// Both sides are held in locals by now, so neither p_variant nor this value's payload
			// is read after the old count is dropped, which may destroy either. If both name the
			// same counted object, its count goes from 2 to 3 and back to 2, and it is never freed
			// in between.
			const ObjData old = _get_obj();
			_get_obj() = incoming;
			if (old.counted) {
				Reference *reference = static_cast<Reference *>(old.obj);
				if (reference->unreference()) {
					Reference::free_unreferenced(reference);
				}
			}
		} break;
		case DICTIONARY:
			*_payload<Dictionary>() = *p_variant._payload<Dictionary>();
			break;
		case ARRAY:
			// Often the array this value already shares (a member read again each pass).
			if (_payload<Array>()->_p != p_variant._payload<Array>()->_p) {
				// Reached only when the storage differs. Equal _p pointers mean that both values
				// already share one array, so there is nothing to change.
				_payload<Array>()->_ref(*p_variant._payload<Array>());
			}
			break;
		case POOL_BYTE_ARRAY:
			*_payload<PoolByteArray>() = *p_variant._payload<PoolByteArray>();
			break;
		case POOL_INT_ARRAY:
			*_payload<PoolIntArray>() = *p_variant._payload<PoolIntArray>();
			break;
		case POOL_REAL_ARRAY:
			*_payload<PoolRealArray>() = *p_variant._payload<PoolRealArray>();
			break;
		case POOL_STRING_ARRAY:
			*_payload<PoolStringArray>() = *p_variant._payload<PoolStringArray>();
			break;
		case POOL_VECTOR2_ARRAY:
			*_payload<PoolVector2Array>() = *p_variant._payload<PoolVector2Array>();
			break;
		case POOL_VECTOR3_ARRAY:
			*_payload<PoolVector3Array>() = *p_variant._payload<PoolVector3Array>();
			break;
		case POOL_COLOR_ARRAY:
			*_payload<PoolColorArray>() = *p_variant._payload<PoolColorArray>();
			break;
		default:
			break;
	}
	return *this;
}

// Takes tag and payload separately, so that a caller can detach them from a value before the
// release starts. The payload's bytes are left stale and must not be used again under the old tag.
// The cases match the bits of RELEASE_MASK; a type handled here without its bit would be skipped
// by the destructor.
void Variant::_release(Type p_type, Payload &p_payload) {
	switch (p_type) {
		case STRING:
			reinterpret_cast<String *>(p_payload._mem)->~String();
			break;
		case TRANSFORM2D:
			free_object(p_payload._transform2d);
			break;
		case AABB:
			free_object(p_payload._aabb);
			break;
		case BASIS:
			free_object(p_payload._basis);
			break;
		case TRANSFORM:
			free_object(p_payload._transform);
			break;
		case NODE_PATH:
			reinterpret_cast<NodePath *>(p_payload._mem)->~NodePath();
			break;
		case OBJECT: {
			ObjData &o = *reinterpret_cast<ObjData *>(p_payload._mem);
			if (o.counted) {
				Reference *reference = static_cast<Reference *>(o.obj);
				// The pointer is already in a local, so the payload stops naming the object before
				// the count is dropped and the object possibly freed.
				o.obj = nullptr;
				if (reference->unreference()) {
					Reference::free_unreferenced(reference);
				}
			}
		} break;
		case DICTIONARY:
			reinterpret_cast<Dictionary *>(p_payload._mem)->~Dictionary();
			break;
		case ARRAY:
			reinterpret_cast<Array *>(p_payload._mem)->~Array();
			break;
		case POOL_BYTE_ARRAY:
			reinterpret_cast<PoolByteArray *>(p_payload._mem)->~PoolByteArray();
			break;
		case POOL_INT_ARRAY:
			reinterpret_cast<PoolIntArray *>(p_payload._mem)->~PoolIntArray();
			break;
		case POOL_REAL_ARRAY:
			reinterpret_cast<PoolRealArray *>(p_payload._mem)->~PoolRealArray();
			break;
		case POOL_STRING_ARRAY:
			reinterpret_cast<PoolStringArray *>(p_payload._mem)->~PoolStringArray();
			break;
		case POOL_VECTOR2_ARRAY:
			reinterpret_cast<PoolVector2Array *>(p_payload._mem)->~PoolVector2Array();
			break;
		case POOL_VECTOR3_ARRAY:
			reinterpret_cast<PoolVector3Array *>(p_payload._mem)->~PoolVector3Array();
			break;
		case POOL_COLOR_ARRAY:
			reinterpret_cast<PoolColorArray *>(p_payload._mem)->~PoolColorArray();
			break;
		default:
			// Nil, the scalars, the inline math types and RID hold nothing.
			break;
	}
}

void Variant::clear() {
	// The value is Nil, and its payload moved out, before anything is released: the
	// release may end the object or container this value itself lives in.
	const Type old_type = type;
	// A move by bytes: Payload has no destructor, so the local copy frees nothing by itself and
	// _release is the one place where the contents are given up.
	Payload payload = _data;
	type = NIL;
	_release(old_type, payload);
}

void Variant::store_plain(const Variant &p_plain) {
	const Type old_type = type;
	Payload payload = _data;
	// A plain value's payload is its first word: that word alone is copied, as wide as the
	// plain value's own writes made it, so that the read is not made across two stores.
	type = p_plain.type;
	// The 64 bits are moved without conversion, so a float arrives bit for bit. The second word is
	// left as it was, which is why p_plain must be nil, bool, int or float: a Quat owns nothing
	// either, but would lose everything beyond its first eight bytes.
	_data._int = p_plain._data._int;
	if (old_type == OBJECT) {
		// The common case of a slot that held an object and now takes a number: the count
		// given back here, without the general release.
		const ObjData &o = *reinterpret_cast<const ObjData *>(payload._mem);
		// The count is read from the local copy, as the value's own first word already holds the
		// new number.
		if (o.counted) {
			Reference *reference = static_cast<Reference *>(o.obj);
			if (reference->unreference()) {
				Reference::free_unreferenced(reference);
			}
		}
		// Leaves before the general release below, which would give the same count back a second
		// time.
		return;
	}
	if (!_holds_nothing_to_release(old_type)) {
		_release(old_type, payload);
	}
}

// ---- Construction ----

Variant::Variant(const String &p_string) {
	// The payload is raw memory here, so the text is built in it with placement new. The other
	// handles and inline types below are built the same way, while the four boxed types store a
	// pointer from new_object.
	type = STRING;
	new (_data._mem) String(p_string);
}

Variant::Variant(String &&p_string) {
	type = STRING;
	new (_data._mem) String(std::move(p_string));
}

Variant &Variant::_assign_text(String &&p_string) {
	// The old contents go only once the text is in place: the text may live inside them
	// (a member of an object that only this value keeps alive).
	if (unlikely(type == STRING && &p_string == _payload<String>())) {
		// The text is this value's own payload. Going on would build the new String over the very
		// bytes it is moved from.
		return *this;
	}
	const Type old_type = type;
	Payload payload = _data;
	type = STRING;
	// The last use of p_string: the release below may destroy whatever holds it.
	new (_data._mem) String(std::move(p_string));
	if (!_holds_nothing_to_release(old_type)) {
		_release(old_type, payload);
	}
	return *this;
}

Variant::Variant(const char *p_cstring) {
	type = STRING;
	new (_data._mem) String(p_cstring);
}

Variant::Variant(const int32_t *p_wstring) {
	type = STRING;
	new (_data._mem) String(p_wstring);
}

Variant::Variant(const StringName &p_string) {
	type = STRING;
	// Names have no type number of their own, so a StringName becomes ordinary text, and get_type
	// reports STRING for it.
	new (_data._mem) String(p_string.operator String());
}

Variant::Variant(const NodePath &p_node_path) {
	type = NODE_PATH;
	new (_data._mem) NodePath(p_node_path);
}

Variant::Variant(const RID &p_rid) {
	type = _RID;
	new (_data._mem) RID(p_rid);
}

Variant::Variant(const Vector2 &p_vector2) {
	type = VECTOR2;
	new (_data._mem) Vector2(p_vector2);
}

Variant::Variant(const Rect2 &p_rect2) {
	type = RECT2;
	new (_data._mem) Rect2(p_rect2);
}

Variant::Variant(const Vector3 &p_vector3) {
	type = VECTOR3;
	new (_data._mem) Vector3(p_vector3);
}

Variant::Variant(const Transform2D &p_transform) {
	type = TRANSFORM2D;
	_data._transform2d = new_object<Transform2D>(p_transform);
}

Variant::Variant(const Plane &p_plane) {
	type = PLANE;
	new (_data._mem) Plane(p_plane);
}

Variant::Variant(const Quat &p_quat) {
	type = QUAT;
	new (_data._mem) Quat(p_quat);
}

// The leading colons are needed: inside the class, AABB alone is the type number, not the math
// type.
Variant::Variant(const ::AABB &p_aabb) {
	type = AABB;
	_data._aabb = new_object<::AABB>(p_aabb);
}

Variant::Variant(const Basis &p_matrix) {
	type = BASIS;
	_data._basis = new_object<Basis>(p_matrix);
}

Variant::Variant(const Transform &p_transform) {
	type = TRANSFORM;
	_data._transform = new_object<Transform>(p_transform);
}

Variant::Variant(const Color &p_color) {
	type = COLOR;
	new (_data._mem) Color(p_color);
}

void Variant::_init_object(Object *p_object) {
	type = OBJECT;
	ObjData &o = *new (_data._mem) ObjData;
	// The fields first describe the null object, so a null pointer gives a value of type OBJECT
	// with id 0, not a Nil value.
	o.obj = nullptr;
	o.id = 0;
	o.counted = 0;
	if (!p_object) {
		return;
	}
	// An object of the plain counted class itself is known by its dynamic type, without the
	// general cast.
	Reference *reference = typeid(*p_object) == typeid(Reference) ? static_cast<Reference *>(p_object) : Object::cast_to<Reference>(p_object);
	// init_ref, not reference: a new object's initial count is taken over, so a value
	// can be the first owner of an object just made.
	if (reference && reference->init_ref()) {
		o.counted = 1;
	}
	// Reached for plain objects and also for a counted one whose init_ref failed. In both cases
	// the flag stays 0 and later access goes through the id.
	o.obj = p_object;
	o.id = p_object->get_instance_id();
}

void Variant::_init_counted(Reference *p_reference) {
	type = OBJECT;
	ObjData &o = *new (_data._mem) ObjData;
	o.obj = nullptr;
	o.id = 0;
	o.counted = 0;
	// Unlike _init_object, this adds a count with reference() and takes no initial one over: an
	// object with a count of 1 goes to 2. If the count cannot be taken, the value becomes the null
	// object instead of naming the one passed.
	if (p_reference && p_reference->reference()) {
		o.obj = p_reference;
		o.id = p_reference->get_instance_id();
		o.counted = 1;
	}
}

Variant::Variant(const Object *p_object) {
	// The payload stores a pointer that is not const, so constness ends here: whoever reads the
	// object back from the value may change it.
	_init_object(const_cast<Object *>(p_object));
}

Variant::Variant(const RefPtr &p_reference) {
	_init_counted(p_reference.get());
}

Variant::Variant(const Dictionary &p_dictionary) {
	type = DICTIONARY;
	new (_data._mem) Dictionary(p_dictionary);
}

Variant::Variant(const Array &p_array) {
	type = ARRAY;
	new (_data._mem) Array(p_array);
}

Variant::Variant(const PoolVector<uint8_t> &p_raw_array) {
	type = POOL_BYTE_ARRAY;
	new (_data._mem) PoolByteArray(p_raw_array);
}

Variant::Variant(const PoolVector<int> &p_int_array) {
	type = POOL_INT_ARRAY;
	new (_data._mem) PoolIntArray(p_int_array);
}

Variant::Variant(const PoolVector<real_t> &p_real_array) {
	type = POOL_REAL_ARRAY;
	new (_data._mem) PoolRealArray(p_real_array);
}

Variant::Variant(const PoolVector<String> &p_string_array) {
	type = POOL_STRING_ARRAY;
	new (_data._mem) PoolStringArray(p_string_array);
}

Variant::Variant(const PoolVector<Vector2> &p_vector2_array) {
	type = POOL_VECTOR2_ARRAY;
	new (_data._mem) PoolVector2Array(p_vector2_array);
}

Variant::Variant(const PoolVector<Vector3> &p_vector3_array) {
	type = POOL_VECTOR3_ARRAY;
	new (_data._mem) PoolVector3Array(p_vector3_array);
}

Variant::Variant(const PoolVector<Color> &p_color_array) {
	type = POOL_COLOR_ARRAY;
	new (_data._mem) PoolColorArray(p_color_array);
}

Variant::Variant(const Vector<Plane> &p_array) {
	type = ARRAY;
	// The array is built in the payload before it is filled, so that an early return still leaves
	// a valid ARRAY value for the destructor.
	Array &planes = *new (_data._mem) Array;
	const int count = p_array.size();
	if (planes.resize(count) != OK) {
		return; // Reported by the buffer; the array stays empty.
	}
	for (int i = 0; i < count; i++) {
		planes[i] = Variant(p_array[i]);
	}
}

Variant::Variant(const PoolVector<Plane> &p_array) {
	type = ARRAY;
	Array &planes = *new (_data._mem) Array;
	const int count = p_array.size();
	if (planes.resize(count) != OK) {
		return;
	}
	// One read access serves the whole loop, and it is opened only once the target has its full
	// size.
	PoolVector<Plane>::Read r = p_array.read();
	for (int i = 0; i < count; i++) {
		planes[i] = Variant(r[i]);
	}
}

namespace {

// A pooled array holding p_vector's elements, all copied under one write access.
template <class T>
PoolVector<T> pool_from_vector(const Vector<T> &p_vector) {
	PoolVector<T> pool;
	const int count = p_vector.size();
	// For an empty vector, and when the resize fails, the pool is returned without asking for
	// write access.
	if (count == 0 || pool.resize(count) != OK) {
		return pool;
	}
	typename PoolVector<T>::Write w = pool.write();
	if (!w.ptr()) {
		// Without a writable buffer the resized pool would hold elements that were never filled
		// in, so a new empty one is returned instead.
		return PoolVector<T>();
	}
	for (int i = 0; i < count; i++) {
		w[i] = p_vector[i];
	}
	return pool;
}

} // namespace

Variant::Variant(const Vector<Vector2> &p_array) {
	type = POOL_VECTOR2_ARRAY;
	// If pool_from_vector fails, the value is still a POOL_VECTOR2_ARRAY, only with no elements.
	new (_data._mem) PoolVector2Array(pool_from_vector(p_array));
}

Variant::Variant(const Vector<Vector3> &p_array) {
	type = POOL_VECTOR3_ARRAY;
	new (_data._mem) PoolVector3Array(pool_from_vector(p_array));
}

Variant::Variant(const Vector<Color> &p_array) {
	type = POOL_COLOR_ARRAY;
	new (_data._mem) PoolColorArray(pool_from_vector(p_array));
}

Variant::Variant(const Vector<Variant> &p_array) {
	type = ARRAY;
	Array &elements = *new (_data._mem) Array;
	const int count = p_array.size();
	if (count == 0 || elements.resize(count) != OK) {
		return;
	}
	for (int i = 0; i < count; i++) {
		// Each element is copied by value assignment, so a nested array or dictionary is shared
		// with the source vector's element, not duplicated.
		elements[i] = p_array[i];
	}
}

// ---- Predicates ----

bool Variant::is_zero() const {
	// This also decides truth, since truth_value is its negation. Only emptiness counts for text
	// and containers: the text "0" is true, and so is an array whose one element is Nil.
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return !_data._bool;
		case INT:
			return _data._int == 0;
		case REAL:
			return _data._real == 0.0;
		case STRING:
			return _payload<String>()->empty();
		case VECTOR2:
			return *_payload<Vector2>() == Vector2();
		case RECT2:
			return *_payload<Rect2>() == Rect2();
		case VECTOR3:
			return *_payload<Vector3>() == Vector3();
		case TRANSFORM2D:
			return *_data._transform2d == Transform2D();
		case PLANE:
			return *_payload<Plane>() == Plane();
		case QUAT:
			return *_payload<Quat>() == Quat();
		case AABB:
			return *_data._aabb == ::AABB();
		case BASIS:
			return *_data._basis == Basis();
		case TRANSFORM:
			return *_data._transform == Transform();
		case COLOR:
			return *_payload<Color>() == Color();
		case NODE_PATH:
			return _payload<NodePath>()->is_empty();
		case _RID:
			return !_payload<RID>()->is_valid();
		case OBJECT:
			// A plain object that has been freed counts as zero, just like the null object, so a
			// condition on it is false.
			return get_validated_object() == nullptr;
		case DICTIONARY:
			return _payload<Dictionary>()->empty();
		case ARRAY:
			return _payload<Array>()->empty();
		case POOL_BYTE_ARRAY:
			return _payload<PoolByteArray>()->size() == 0;
		case POOL_INT_ARRAY:
			return _payload<PoolIntArray>()->size() == 0;
		case POOL_REAL_ARRAY:
			return _payload<PoolRealArray>()->size() == 0;
		case POOL_STRING_ARRAY:
			return _payload<PoolStringArray>()->size() == 0;
		case POOL_VECTOR2_ARRAY:
			return _payload<PoolVector2Array>()->size() == 0;
		case POOL_VECTOR3_ARRAY:
			return _payload<PoolVector3Array>()->size() == 0;
		case POOL_COLOR_ARRAY:
			return _payload<PoolColorArray>()->size() == 0;
		default:
			// A tag that is no type is not zero, and so would be true in a condition.
			return false;
	}
}

// ---- Objects ----

Object *Variant::get_validated_object() const {
	if (type != OBJECT) {
		return nullptr;
	}
	const ObjData &o = _get_obj();
	// The null object has no id worth asking for, so it is answered without the registry.
	if (!o.obj) {
		return nullptr;
	}
	if (o.counted) {
		return o.obj; // Kept alive by this value.
	}
	// A plain object may be gone: ask by id, never through the pointer.
	return ObjectDB::get_instance(o.id);
}

ObjectID Variant::get_object_instance_id() const {
	return type == OBJECT ? ObjectID(_get_obj().id) : ObjectID(0);
}

bool Variant::is_freed_object() const {
	if (type != OBJECT) {
		return false;
	}
	const ObjData &o = _get_obj();
	// The null object is not a freed one, and a counted object cannot be gone while this value
	// holds its count. Only a named plain object is looked up, and the stored pointer is compared
	// with null but never followed.
	return o.obj && !o.counted && ObjectDB::get_instance(o.id) == nullptr;
}

// ---- Duplication ----

Variant Variant::_duplicate(bool p_deep, int p_depth) const {
	switch (type) {
		case DICTIONARY:
			// The depth is handed on so that the container can follow how far it is nested;
			// duplicate starts it at 0.
			return _payload<Dictionary>()->_duplicate(p_deep, p_depth);
		case ARRAY:
			return _payload<Array>()->_duplicate(p_deep, p_depth);
		default:
			// An ordinary copy: a boxed math value gets its own block, while an object value names
			// the same object again, which is not duplicated itself.
			return *this;
	}
}

Variant Variant::duplicate(bool p_deep) const {
	return _duplicate(p_deep, 0);
}

// ---- Short lists of values ----

Vector<Variant> make_variant_vector(const Variant &p_arg1) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	return v;
}

Vector<Variant> make_variant_vector(const Variant &p_arg1, const Variant &p_arg2) {
	Vector<Variant> v;
	v.push_back(p_arg1);
	v.push_back(p_arg2);
	return v;
}

// ---- Messages ----

String Variant::describe_call_error(const Object *p_object, const StringName &p_method, const Variant **p_argptrs,
		int p_argcount, const CallError &p_error) {
	// Tested before the object, so a successful call gives this text even when p_object is null.
	if (p_error.error == CallError::CALL_OK) {
		return "Call OK";
	}
	ERR_FAIL_NULL_V(p_object, String());

	String reason;
	switch (p_error.error) {
		case CallError::CALL_INVALID_ARGUMENT: {
			const int index = p_error.detail;
			// An index outside the arguments passed names no value that could be read.
			String from;
			if (p_argptrs && index >= 0 && index < p_argcount && p_argptrs[index]) {
				from = get_type_name(p_argptrs[index]->get_type());
			} else {
				from = "[missing argptr, type unknown]";
			}
			// The index counts from 0 and the message from 1. With detail 1, a String passed and
			// Vector2 expected, it reads "Cannot convert argument 2 from String to Vector2." The
			// index is widened before the addition, so that the largest 32-bit value does not
			// overflow.
			reason = "Cannot convert argument " + String::from_int64(int64_t(index) + 1) + " from " + from + " to " +
					get_type_name(p_error.expected_type) + ".";
		} break;
		case CallError::CALL_TOO_MANY_ARGUMENTS:
		case CallError::CALL_TOO_FEW_ARGUMENTS:
			// For both count errors detail is the number expected, so one wording serves: with
			// detail 2 and three arguments passed it reads "Method expected 2 arguments, but
			// called with 3."
			reason = "Method expected " + String::from_int64(p_error.detail) + " arguments, but called with " +
					String::from_int64(p_argcount) + ".";
			break;
		case CallError::CALL_INVALID_METHOD:
			reason = "Method not found.";
			break;
		case CallError::CALL_INSTANCE_IS_NULL:
			reason = "Instance is null";
			break;
		default:
			// Any other error number leaves the reason empty, and the message ends after the
			// colon.
			break;
	}

	String class_name = p_object->get_class();
	// The local handle stays in scope for as long as the raw script pointer taken from it is used
	// below.
	const RefPtr script_ref = p_object->get_script();
	// Without a script the handle gives null, the cast of null is null, and the message names the
	// class alone.
	const Script *script = dynamic_cast<const Script *>(script_ref.get());
	if (script) {
		const String path = script->get_path();
		if (path.is_resource_tree_path()) {
			class_name += "(" + path.get_file() + ")";
		}
	}
	const String method = p_method.empty() ? String() : p_method.operator String();
	return "'" + class_name + "::" + method + "': " + reason;
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4,
		const Variant &p5) {
	// The values end at the first Nil, whatever follows it.
	const Variant *given[5] = { &p1, &p2, &p3, &p4, &p5 };
	Array args;
	for (int i = 0; i < 5; i++) {
		// A Nil therefore cannot be formatted itself and hides what comes after it: for the values
		// 1, Nil and 3 the list holds just the 1.
		if (given[i]->get_type() == Variant::NIL) {
			break;
		}
		args.push_back(*given[i]);
	}

	bool error = false;
	const String formatted = p_text.sprintf(args, &error);
	// On a mismatch the text that sprintf returned is dropped and the caller gets the empty
	// string, so an empty result can mean either a failed format or an empty text.
	ERR_FAIL_COND_V_AT("core/variant", 3119, error, String());
	return formatted;
}
