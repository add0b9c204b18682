// Conversions out of a value. None of them fails: a source without meaning for the
// target gives the target's default, and none reports anything of its own (only the text
// parsers they use may).

#include "core/variant.h"

#include <cmath>

#include "core/array.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/io/ip_address.h"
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
#include "core/resource.h"
#include "core/rid.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/vector.h"

// ---- Floats to integers ----
// Truncation toward zero, with a defined result where the C++ conversion has none: NaN
// gives 0, and values beyond the target's range saturate at its limits.

static int64_t real_to_int64(double p_value) {
	// NaN fails every ordered comparison, so without this test it would pass both range checks and
	// reach the cast, which is undefined for it.
	if (std::isnan(p_value)) {
		return 0;
	}
	// 2^63 is exactly representable; every double below it truncates into range.
	if (p_value >= 9223372036854775808.0) {
		return INT64_MAX;
	}
	// The test is strict because -2^63 is itself a valid int64_t and converts exactly.
	if (p_value < -9223372036854775808.0) {
		return INT64_MIN;
	}
	return int64_t(p_value);
}

static int32_t real_to_int32(double p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	if (p_value >= 2147483648.0) {
		return INT32_MAX;
	}
	// The bounds leave room for fractions that truncate into range: -2147483648.9 becomes
	// -2147483648 through the cast, and only -2147483649.0 or less saturates. In the same way
	// 2147483647.5 passes the upper test and gives 2147483647.
	if (p_value <= -2147483649.0) {
		return INT32_MIN;
	}
	return int32_t(p_value);
}

static uint64_t real_to_uint64(double p_value) {
	// NaN fails this test and becomes 0 in real_to_int64. For a value in the upper half, such as
	// 2^63 + 2048, the subtraction leaves 2048, which fits the signed cast, and the top bit is
	// then put back.
	if (p_value >= 9223372036854775808.0) {
		if (p_value >= 18446744073709551616.0) {
			return UINT64_MAX;
		}
		// Beyond the signed range: reduce by 2^63, truncate, and set the top bit.
		return uint64_t(int64_t(p_value - 9223372036854775808.0)) | (uint64_t(1) << 63);
	}
	// Negative values give the bits of their signed truncation, as integers do.
	return uint64_t(real_to_int64(p_value));
}

// ---- Numbers ----

Variant::operator signed int() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			// Integers keep their low 32 bits while reals saturate: the integer 4294967297 gives
			// 1, but the real 4294967297.0 gives 2147483647.
			return int32_t(uint32_t(uint64_t(_data._int)));
		case REAL:
			return real_to_int32(_data._real);
		case STRING:
			return _payload<String>()->to_int();
		default:
			return 0;
	}
}

Variant::operator unsigned int() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return uint32_t(uint64_t(_data._int));
		case REAL:
			// Going through 64 bits keeps the upper half of the unsigned range, so 3000000000.0
			// stays 3000000000 where the signed conversion would saturate. A negative real wraps:
			// -1.0 gives 4294967295.
			return uint32_t(uint64_t(real_to_int64(_data._real)));
		case STRING:
			return uint32_t(_payload<String>()->to_int());
		default:
			return 0;
	}
}

int64_t Variant::_to_int64() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return _data._int;
		case REAL:
			return real_to_int64(_data._real);
		case STRING:
			return _payload<String>()->to_int64();
		default:
			return 0;
	}
}

Variant::operator uint64_t() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return uint64_t(_data._int);
		case REAL:
			return real_to_uint64(_data._real);
		case STRING:
			// The 32-bit parse, sign-extended.
			return uint64_t(int64_t(_payload<String>()->to_int()));
		default:
			return 0;
	}
}

Variant::operator uint8_t() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			return uint8_t(uint64_t(_data._int));
		case REAL:
			// A real is first limited to 32 bits and then cut to its low byte: 300.7 gives 300 and
			// then 44, -1.0 gives 255, and 1e10 saturates to 2147483647, whose low byte is 255.
			return uint8_t(uint32_t(real_to_int32(_data._real)));
		case STRING:
			return uint8_t(uint32_t(_payload<String>()->to_int()));
		default:
			return 0;
	}
}

Variant::operator float() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1.0f : 0.0f;
		case INT:
			// A float holds 24 significant bits, so large integers are rounded: 16777217 becomes
			// 16777216. The double conversion below keeps integers exact up to 2^53.
			return float(_data._int);
		case REAL:
			return float(_data._real);
		case STRING:
			return float(_payload<String>()->to_double());
		default:
			return 0.0f;
	}
}

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return _data._bool ? 1.0 : 0.0;
		case INT:
			return double(_data._int);
		case REAL:
			return _data._real;
		case STRING:
			return _payload<String>()->to_double();
		default:
			return 0.0;
	}
}

// ---- Names and paths ----

Variant::operator StringName() const {
	if (type == NODE_PATH) {
		const NodePath &path = *_payload<NodePath>();
		// A path of one name and no subnames is given as that name, without building its text.
		// Longer paths go through their text form.
		if (path.get_name_count() == 1 && path.get_subname_count() == 0) {
			return path.get_name(0);
		}
		return StringName(path.operator String());
	}
	return StringName(operator String());
}

Variant::operator NodePath() const {
	switch (type) {
		case NODE_PATH:
			return *_payload<NodePath>();
		case STRING:
			return NodePath(*_payload<String>());
		// Only text is parsed into a path. Other types give an empty path and are not turned into
		// text first.
		default:
			return NodePath();
	}
}

template <class T>
static bool ipv4_from_array(const PoolVector<T> &p_array, IP_Address &r_ip) {
	// Exactly four elements are required. On any other length r_ip is left untouched, so the
	// caller can go on to the text form.
	if (p_array.size() != 4) {
		return false;
	}
	typename PoolVector<T>::Read r = p_array.read();
	uint8_t bytes[4];
	for (int i = 0; i < 4; i++) {
		// Reals out of the integer range (or NaN) would make the conversion undefined.
		const double d = double(r[i]);
		// Within the range the value is truncated and cut to its low byte, so 300 gives 44 and -1
		// gives 255; outside it the byte is 0.
		bytes[i] = (d > -2147483648.0 && d < 2147483648.0) ? uint8_t(int64_t(d)) : 0;
	}
	r_ip.assign_ipv4(bytes);
	return true;
}

Variant::operator IP_Address() const {
	IP_Address ip;
	// The type test stands first in each pair, so at most one pooled array is converted. One of
	// the wrong length falls through to the text conversion below.
	if ((type == POOL_BYTE_ARRAY && ipv4_from_array(operator PoolVector<uint8_t>(), ip)) ||
			(type == POOL_INT_ARRAY && ipv4_from_array(operator PoolVector<int>(), ip)) ||
			(type == POOL_REAL_ARRAY && ipv4_from_array(operator PoolVector<real_t>(), ip))) {
		return ip;
	}
	return IP_Address(operator String());
}

// ---- Handles ----

Variant::operator RID() const {
	if (type == _RID) {
		return *_payload<RID>();
	}
	if (type != OBJECT) {
		return RID();
	}
	const ObjData &o = _get_obj();
	if (o.counted) {
		// A counted object yields a handle only if it is a Resource; otherwise the cast gives null
		// and the result is an empty RID.
		const Resource *resource = Object::cast_to<Resource>(o.obj);
		return resource ? resource->get_rid() : RID();
	}
	// A plain object is asked for its handle, only while it is alive.
	Object *object = get_validated_object();
	if (!object) {
		return RID();
	}
	Variant::CallError error;
	const Variant result = object->call(StringName("get_rid"), nullptr, 0, error);
	// The method is looked up by name at run time, so it may be absent or give something else. The
	// payload is read only after both the call and the result type have been checked.
	if (error.error == CallError::CALL_OK && result.get_type() == _RID) {
		return *result._payload<RID>();
	}
	return RID();
}

Variant::operator Object *() const {
	return get_validated_object();
}

Variant::operator RefPtr() const {
	// The flag must be tested before the static_cast, which is valid only for a Reference. A plain
	// object therefore gives an empty RefPtr.
	if (type == OBJECT && _get_obj().counted) {
		return RefPtr::share(static_cast<Reference *>(_get_obj().obj));
	}
	return RefPtr();
}

// ---- Colour and math values ----

Variant::operator Color() const {
	switch (type) {
		case COLOR:
			return *_payload<Color>();
		case STRING:
			return Color::html(*_payload<String>());
		case INT: {
			// 0xRRGGBBAA.
			const uint32_t c = uint32_t(operator signed int());
			// The integer is first reduced to its low 32 bits, and unsigned shifts keep the top
			// byte from being sign-extended. For example, 0xFF8000FF gives red 1, green 128 / 255
			// or about 0.502, blue 0 and alpha 1.
			return Color(float((c >> 24) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f,
					float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f);
		}
		default:
			return Color();
	}
}

Variant::operator Vector2() const {
	switch (type) {
		case VECTOR2:
			return *_payload<Vector2>();
		case VECTOR3: {
			const Vector3 &v = *_payload<Vector3>();
			return Vector2(v.x, v.y);
		}
		default:
			return Vector2();
	}
}

Variant::operator Vector3() const {
	switch (type) {
		case VECTOR3:
			return *_payload<Vector3>();
		case VECTOR2: {
			const Vector2 &v = *_payload<Vector2>();
			return Vector3(v.x, v.y, 0);
		}
		default:
			return Vector3();
	}
}

Variant::operator Rect2() const {
	return type == RECT2 ? *_payload<Rect2>() : Rect2();
}

Variant::operator Plane() const {
	return type == PLANE ? *_payload<Plane>() : Plane();
}

Variant::operator ::AABB() const {
	return type == AABB ? *_data._aabb : ::AABB();
}

Variant::operator Quat() const {
	switch (type) {
		case QUAT:
			return *_payload<Quat>();
		case BASIS:
			return _data._basis->to_quat();
		case TRANSFORM:
			// Only the rotation part is used; the origin is dropped.
			return _data._transform->basis.to_quat();
		default:
			return Quat();
	}
}

Variant::operator Basis() const {
	switch (type) {
		case BASIS:
			return *_data._basis;
		case QUAT: {
			Basis b;
			b.set_from_quat(*_payload<Quat>());
			return b;
		}
		case VECTOR3: {
			// Taken as Euler angles.
			Basis b;
			b.set_euler(*_payload<Vector3>());
			return b;
		}
		case TRANSFORM:
			return _data._transform->basis;
		default:
			return Basis();
	}
}

Variant::operator Transform2D() const {
	switch (type) {
		case TRANSFORM2D:
			return *_data._transform2d;
		case TRANSFORM: {
			const Transform &t = *_data._transform;
			Transform2D m;
			// The 3D basis stores rows and the 2D transform stores axes, so the entries are
			// transposed: rows (1, 2) and (3, 4) become axes (1, 3) and (2, 4). The z parts of the
			// basis and the origin are dropped.
			m.elements[0] = Vector2(t.basis.elements[0].x, t.basis.elements[1].x);
			m.elements[1] = Vector2(t.basis.elements[0].y, t.basis.elements[1].y);
			m.elements[2] = Vector2(t.origin.x, t.origin.y);
			return m;
		}
		default:
			return Transform2D();
	}
}

Variant::operator Transform() const {
	switch (type) {
		case TRANSFORM:
			return *_data._transform;
		case TRANSFORM2D: {
			const Transform2D &m = *_data._transform2d;
			Transform t;
			// The reverse of the conversion above, with z left unchanged by the third row. Going
			// from 2D to 3D and back gives the same numbers.
			t.basis.elements[0] = Vector3(m.elements[0].x, m.elements[1].x, 0);
			t.basis.elements[1] = Vector3(m.elements[0].y, m.elements[1].y, 0);
			t.basis.elements[2] = Vector3(0, 0, 1);
			t.origin = Vector3(m.elements[2].x, m.elements[2].y, 0);
			return t;
		}
		case QUAT: {
			Transform t;
			t.basis.set_from_quat(*_payload<Quat>());
			return t;
		}
		case BASIS:
			return Transform(*_data._basis, Vector3());
		default:
			return Transform();
	}
}

// ---- Containers ----

Variant::operator Dictionary() const {
	return type == DICTIONARY ? *_payload<Dictionary>() : Dictionary();
}

namespace {

// The visitor is taken by reference because it gathers the result in its own members. begin runs
// once, also for an empty pool, before the first element, so a visitor can size its result there.
template <class T, class F>
void visit_pool(const PoolVector<T> &p_pool, F &p_func) {
	const int count = p_pool.size();
	p_func.begin(count);
	typename PoolVector<T>::Read r = p_pool.read();
	for (int i = 0; i < count; i++) {
		p_func.element(i, Variant(r[i]));
	}
}

// Calls p_func with the length of a container value and then with each of its elements
// as a value of the element's own type (ints for bytes and 32-bit ints, floats for
// reals). False, without a call, for values that are not arrays or pooled arrays.
template <class F>
bool visit_container_elements(const Variant &p_value, F &p_func) {
	switch (p_value.get_type()) {
		case Variant::ARRAY: {
			// This goes through operator Array, which returns an ARRAY payload directly and so
			// does not come back to this function. The pooled cases below rely on the same
			// shortcut in convert_to_pool.
			const Array array = p_value;
			const int count = array.size();
			p_func.begin(count);
			for (int i = 0; i < count; i++) {
				p_func.element(i, array.get(i));
			}
			return true;
		}
		case Variant::POOL_BYTE_ARRAY:
			visit_pool(p_value.operator PoolVector<uint8_t>(), p_func);
			return true;
		case Variant::POOL_INT_ARRAY:
			visit_pool(p_value.operator PoolVector<int>(), p_func);
			return true;
		case Variant::POOL_REAL_ARRAY:
			visit_pool(p_value.operator PoolVector<real_t>(), p_func);
			return true;
		case Variant::POOL_STRING_ARRAY:
			visit_pool(p_value.operator PoolVector<String>(), p_func);
			return true;
		case Variant::POOL_VECTOR2_ARRAY:
			visit_pool(p_value.operator PoolVector<Vector2>(), p_func);
			return true;
		case Variant::POOL_VECTOR3_ARRAY:
			visit_pool(p_value.operator PoolVector<Vector3>(), p_func);
			return true;
		case Variant::POOL_COLOR_ARRAY:
			visit_pool(p_value.operator PoolVector<Color>(), p_func);
			return true;
		default:
			return false;
	}
}

// Gathers visited elements in an Array. After a failed resize ok is false and element ignores its
// calls, so nothing is written past the end.
struct ArrayBuilder {
	Array result;
	bool ok = true;
	void begin(int p_count) { ok = result.resize(p_count) == OK; }
	void element(int p_index, const Variant &p_element) {
		if (ok) {
			result[p_index] = p_element;
		}
	}
};

// The scalar conversion of each pooled array's element type.
template <class T>
T convert_element(const Variant &p_value);
template <>
uint8_t convert_element<uint8_t>(const Variant &p_value) {
	// The byte conversion wraps, so an element of 300 becomes 44 in a byte array.
	return p_value.operator uint8_t();
}
template <>
int convert_element<int>(const Variant &p_value) {
	return p_value.operator signed int();
}
template <>
real_t convert_element<real_t>(const Variant &p_value) {
	return p_value.operator float();
}
template <>
String convert_element<String>(const Variant &p_value) {
	return p_value.operator String();
}
template <>
Vector2 convert_element<Vector2>(const Variant &p_value) {
	return p_value.operator Vector2();
}
template <>
Vector3 convert_element<Vector3>(const Variant &p_value) {
	return p_value.operator Vector3();
}
template <>
Color convert_element<Color>(const Variant &p_value) {
	return p_value.operator Color();
}

// Gathers visited elements in a pooled array through one write access held in w. Users must
// release w before handing out result, and must check ok, because element skips its writes after a
// failed resize.
template <class T>
struct PoolBuilder {
	PoolVector<T> result;
	typename PoolVector<T>::Write w;
	bool ok = true;
	void begin(int p_count) {
		// Resized once, then written in place.
		ok = result.resize(p_count) == OK;
		if (ok) {
			w = result.write();
		}
	}
	void element(int p_index, const Variant &p_element) {
		if (ok) {
			w[p_index] = convert_element<T>(p_element);
		}
	}
};

// A value of type p_own shares its allocation; an array or another pooled array gives a
// new pooled array of the same length, element by element (an element without meaning
// for T becomes T's default); anything else gives an empty one.
template <class T>
PoolVector<T> convert_to_pool(const Variant &p_value, Variant::Type p_own, const PoolVector<T> *p_shared) {
	// p_shared may be dereferenced only after this test: callers fetch the payload pointer before
	// the type is known, so for other types it does not point to such an array. The test also ends
	// the recursion when visit_container_elements asks for a pool of its own type.
	if (p_value.get_type() == p_own) {
		return *p_shared;
	}
	PoolBuilder<T> builder;
	if (!visit_container_elements(p_value, builder) || !builder.ok) {
		return PoolVector<T>();
	}
	// Write access ends before the array is copied out, so the returned array is not still open
	// for writing.
	builder.w.release();
	return builder.result;
}

template <class T>
Vector<T> pool_to_vector(const PoolVector<T> &p_pool) {
	Vector<T> result;
	const int count = p_pool.size();
	// An empty pool returns early, before any element pointer is taken, and so does a failed
	// resize.
	if (count == 0 || result.resize(count) != OK) {
		return result;
	}
	typename PoolVector<T>::Read r = p_pool.read();
	T *w = result.ptrw();
	for (int i = 0; i < count; i++) {
		w[i] = r[i];
	}
	return result;
}

} // namespace

Array Variant::convert_to_Array(const Variant &p_value) {
	ArrayBuilder builder;
	// The returned flag can be ignored: for a value that is not a container nothing is visited and
	// the result stays an empty array.
	visit_container_elements(p_value, builder);
	return builder.result;
}

// Unlike operator PoolVector<Vector2>, this has no shortcut for a value that already has the type;
// it fills a new pooled array element by element. Vector3 elements lose their z.
PoolVector<Vector2> Variant::convert_to_PoolVector2Array(const Variant &p_value) {
	PoolBuilder<Vector2> builder;
	if (!visit_container_elements(p_value, builder) || !builder.ok) {
		return PoolVector<Vector2>();
	}
	builder.w.release();
	return builder.result;
}

// As above, built anew even from a pooled Vector3 array. Vector2 elements get z = 0.
PoolVector<Vector3> Variant::convert_to_PoolVector3Array(const Variant &p_value) {
	PoolBuilder<Vector3> builder;
	if (!visit_container_elements(p_value, builder) || !builder.ok) {
		return PoolVector<Vector3>();
	}
	builder.w.release();
	return builder.result;
}

Variant::operator Array() const {
	// This test is needed for more than speed: visit_container_elements reads an ARRAY value
	// through this operator, so without it the two would call each other without end.
	if (type == ARRAY) {
		return *_payload<Array>();
	}
	return convert_to_Array(*this);
}

Variant::operator PoolVector<uint8_t>() const {
	return convert_to_pool<uint8_t>(*this, POOL_BYTE_ARRAY, _payload<PoolByteArray>());
}

Variant::operator PoolVector<int>() const {
	return convert_to_pool<int>(*this, POOL_INT_ARRAY, _payload<PoolIntArray>());
}

Variant::operator PoolVector<real_t>() const {
	return convert_to_pool<real_t>(*this, POOL_REAL_ARRAY, _payload<PoolRealArray>());
}

Variant::operator PoolVector<String>() const {
	return convert_to_pool<String>(*this, POOL_STRING_ARRAY, _payload<PoolStringArray>());
}

Variant::operator PoolVector<Vector2>() const {
	return convert_to_pool<Vector2>(*this, POOL_VECTOR2_ARRAY, _payload<PoolVector2Array>());
}

Variant::operator PoolVector<Vector3>() const {
	return convert_to_pool<Vector3>(*this, POOL_VECTOR3_ARRAY, _payload<PoolVector3Array>());
}

Variant::operator PoolVector<Color>() const {
	return convert_to_pool<Color>(*this, POOL_COLOR_ARRAY, _payload<PoolColorArray>());
}

Variant::operator Vector<uint8_t>() const {
	// Two steps: the value becomes a pooled array of the element type, then its elements are
	// copied into the Vector. A value that is not a container gives an empty Vector, as in the
	// conversions that follow.
	return pool_to_vector(operator PoolVector<uint8_t>());
}

Variant::operator Vector<int>() const {
	return pool_to_vector(operator PoolVector<int>());
}

Variant::operator Vector<real_t>() const {
	return pool_to_vector(operator PoolVector<real_t>());
}

Variant::operator Vector<String>() const {
	return pool_to_vector(operator PoolVector<String>());
}

Variant::operator Vector<Vector2>() const {
	return pool_to_vector(operator PoolVector<Vector2>());
}

Variant::operator Vector<Vector3>() const {
	return pool_to_vector(operator PoolVector<Vector3>());
}

Variant::operator Vector<Color>() const {
	return pool_to_vector(operator PoolVector<Color>());
}

Variant::operator Vector<Plane>() const {
	// There is no pooled array of planes among the types handled here, so the elements are taken
	// from the general array form.
	const Array array = operator Array();
	const int count = array.size();
	Vector<Plane> planes;
	if (count == 0 || planes.resize(count) != OK) {
		return planes;
	}
	Plane *w = planes.ptrw();
	for (int i = 0; i < count; i++) {
		const Variant &element = array.get(i);
		// An element of another type becomes a default plane and is not skipped, so the result
		// keeps the length and indexes of the source.
		w[i] = element.get_type() == PLANE ? *element._payload<Plane>() : Plane();
	}
	return planes;
}

Variant::operator Vector<RID>() const {
	const Array array = operator Array();
	const int count = array.size();
	Vector<RID> rids;
	if (count == 0 || rids.resize(count) != OK) {
		return rids;
	}
	RID *w = rids.ptrw();
	for (int i = 0; i < count; i++) {
		// Elements use the full RID conversion, so resources give their handles and a live plain
		// object may have its get_rid method called. An element without a handle leaves an empty
		// RID at its index.
		w[i] = array.get(i).operator RID();
	}
	return rids;
}
