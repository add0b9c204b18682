// The plain relations between values, for container search, sorting and ordered
// containers: operator== and operator<. Values of different types are never equal and
// order by their type numbers; within one type the relations are the type's own.

#include "core/variant.h"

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
#include "core/rid.h"
#include "core/ustring.h"

namespace {

// Lengths are compared before read access is taken, so arrays of different lengths cost no element
// comparison. Two empty arrays are equal, since the loop then finds no difference.
template <class T>
bool pools_equal(const PoolVector<T> &p_a, const PoolVector<T> &p_b) {
	const int count = p_a.size();
	if (count != p_b.size()) {
		return false;
	}
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	for (int i = 0; i < count; i++) {
		// Written as a negated == so that the element type needs no != operator. For reals a NaN
		// equals nothing, so an array holding one differs even from itself.
		if (!(ra[i] == rb[i])) {
			return false;
		}
	}
	return true;
}

// Lexicographic, as for vector values: the first component that is not equal decides.
_FORCE_INLINE_ bool vector2_less(const Vector2 &p_a, const Vector2 &p_b) {
	// For example, (1, 5) is less than (2, 0) because x decides, and (1, 2) is less than (1, 3)
	// because the x values tie.
	return p_a.x == p_b.x ? p_a.y < p_b.y : p_a.x < p_b.x;
}

// The same rule carried to three components: z counts only when both x and y are equal, as in (1,
// 2, 3) before (1, 2, 4).
_FORCE_INLINE_ bool vector3_less(const Vector3 &p_a, const Vector3 &p_b) {
	if (p_a.x == p_b.x) {
		return p_a.y == p_b.y ? p_a.z < p_b.z : p_a.y < p_b.y;
	}
	return p_a.x < p_b.x;
}

// Red decides first, then green, blue and alpha. It orders the elements of pooled colour arrays;
// two single Color values get no order from _order.
_FORCE_INLINE_ bool color_less(const Color &p_a, const Color &p_b) {
	if (p_a.r != p_b.r) {
		return p_a.r < p_b.r;
	}
	if (p_a.g != p_b.g) {
		return p_a.g < p_b.g;
	}
	if (p_a.b != p_b.b) {
		return p_a.b < p_b.b;
	}
	return p_a.a < p_b.a;
}

} // namespace

// The type test must come first, because _equal picks the payload to read from this value's type
// alone. It also means that the integer 1 and the real 1.0 are not equal here.
bool Variant::operator==(const Variant &p_variant) const {
	if (type != p_variant.type) {
		return false;
	}
	return _equal(p_variant, 0);
}

// p_depth is the number of arrays entered so far. Only the ARRAY case raises it; the other cases
// compare the payloads directly.
bool Variant::_equal(const Variant &p_variant, int p_depth) const {
	// The types are the same.
	switch (type) {
		case NIL:
			return true;
		case BOOL:
			return _data._bool == p_variant._data._bool;
		case INT:
			return _data._int == p_variant._data._int;
		case REAL:
			return _data._real == p_variant._data._real;
		case STRING:
			return *_payload<String>() == *p_variant._payload<String>();
		case VECTOR2:
			return *_payload<Vector2>() == *p_variant._payload<Vector2>();
		case RECT2:
			return *_payload<Rect2>() == *p_variant._payload<Rect2>();
		case VECTOR3:
			return *_payload<Vector3>() == *p_variant._payload<Vector3>();
		case TRANSFORM2D:
			// These larger payloads are reached through a pointer in _data. The dereference
			// matters: comparing the pointers would test for the same allocation, not for equal
			// contents.
			return *_data._transform2d == *p_variant._data._transform2d;
		case PLANE:
			return *_payload<Plane>() == *p_variant._payload<Plane>();
		case QUAT:
			return *_payload<Quat>() == *p_variant._payload<Quat>();
		case AABB:
			return *_data._aabb == *p_variant._data._aabb;
		case BASIS:
			return *_data._basis == *p_variant._data._basis;
		case TRANSFORM:
			return *_data._transform == *p_variant._data._transform;
		case COLOR:
			return *_payload<Color>() == *p_variant._payload<Color>();
		case NODE_PATH:
			return *_payload<NodePath>() == *p_variant._payload<NodePath>();
		case _RID:
			return *_payload<RID>() == *p_variant._payload<RID>();
		case OBJECT:
			// Identity; a freed object is the null object.
			return get_validated_object() == p_variant.get_validated_object();
		case DICTIONARY:
			return *_payload<Dictionary>() == *p_variant._payload<Dictionary>();
		case ARRAY: {
			const Array &a = *_payload<Array>();
			const Array &b = *p_variant._payload<Array>();
			const int count = a.size();
			if (count != b.size()) {
				return false;
			}
			// An array that holds itself would recurse without end, so the depth limit ends the
			// descent with an error and counts the pair as unequal. Arrays of different lengths
			// have already returned, without a message.
			ERR_FAIL_COND_V_MSG(p_depth >= MAX_RECURSION_DEPTH, false,
					"Values nested too deep (or holding themselves) to be compared.");
			for (int i = 0; i < count; i++) {
				const Variant &ea = a.get(i);
				const Variant &eb = b.get(i);
				// The recursion calls _equal, not operator==, because the operator would start
				// again at depth 0 and the limit would never be reached. The element types
				// therefore have to be compared here first.
				if (ea.type != eb.type || !ea._equal(eb, p_depth + 1)) {
					return false;
				}
			}
			return true;
		}
		case POOL_BYTE_ARRAY:
			return pools_equal(*_payload<PoolByteArray>(), *p_variant._payload<PoolByteArray>());
		case POOL_INT_ARRAY:
			return pools_equal(*_payload<PoolIntArray>(), *p_variant._payload<PoolIntArray>());
		case POOL_REAL_ARRAY:
			return pools_equal(*_payload<PoolRealArray>(), *p_variant._payload<PoolRealArray>());
		case POOL_STRING_ARRAY:
			return pools_equal(*_payload<PoolStringArray>(), *p_variant._payload<PoolStringArray>());
		case POOL_VECTOR2_ARRAY:
			return pools_equal(*_payload<PoolVector2Array>(), *p_variant._payload<PoolVector2Array>());
		case POOL_VECTOR3_ARRAY:
			return pools_equal(*_payload<PoolVector3Array>(), *p_variant._payload<PoolVector3Array>());
		case POOL_COLOR_ARRAY:
			return pools_equal(*_payload<PoolColorArray>(), *p_variant._payload<PoolColorArray>());
		default:
			return false;
	}
}

bool Variant::operator<(const Variant &p_variant) const {
	return _order(p_variant, 0) < 0;
}

namespace {

// Turns a plain < into a three-way result: 3 and 5 give -1, 5 and 3 give 1, 4 and 4 give 0. The
// array orders need the 0 to know that they must go on to the next element.
template <class T>
_FORCE_INLINE_ int order_by(const T &p_a, const T &p_b) {
	return p_a < p_b ? -1 : (p_b < p_a ? 1 : 0);
}

template <class T, class F>
_FORCE_INLINE_ int order_with(const T &p_a, const T &p_b, F p_less) {
	return p_less(p_a, p_b) ? -1 : (p_less(p_b, p_a) ? 1 : 0);
}

// Lexicographic over the elements, the shorter array first when one is a prefix of the
// other; equal arrays are neither less nor greater. Never reads past either array.
template <class T, class F>
int order_pools(const PoolVector<T> &p_a, const PoolVector<T> &p_b, F p_less) {
	const int count_a = p_a.size();
	const int count_b = p_b.size();
	const int common = MIN(count_a, count_b);
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	for (int i = 0; i < common; i++) {
		// For example, [1, 2] and [1, 2, 3] tie on both common elements, so the lengths 2 and 3
		// decide and the result is -1; [1, 9] and [1, 2, 3] are settled at index 1 with 1.
		const int order = order_with(ra[i], rb[i], p_less);
		if (order != 0) {
			return order;
		}
	}
	return order_by(count_a, count_b);
}

} // namespace

int Variant::_order(const Variant &p_variant, int p_depth) const {
	if (type != p_variant.type) {
		// The type numbers differ, so this result is never 0 and values of different types never
		// tie. The cases below can rely on both payloads having the same type.
		return order_by(int32_t(type), int32_t(p_variant.type));
	}
	switch (type) {
		case BOOL:
			return order_by(int(_data._bool), int(p_variant._data._bool));
		case INT:
			return order_by(_data._int, p_variant._data._int);
		case REAL:
			return order_by(_data._real, p_variant._data._real);
		case STRING:
			return order_by(*_payload<String>(), *p_variant._payload<String>());
		case VECTOR2:
			return order_with(*_payload<Vector2>(), *p_variant._payload<Vector2>(), vector2_less);
		case VECTOR3:
			return order_with(*_payload<Vector3>(), *p_variant._payload<Vector3>(), vector3_less);
		case _RID:
			return order_by(*_payload<RID>(), *p_variant._payload<RID>());
		// The addresses are cast to integers because C++ leaves < between unrelated pointers
		// unspecified. The order depends on where the objects were allocated, so it does not carry
		// over from one run to the next.
		case OBJECT:
			// By address; the null object (and a freed one) first.
			return order_by(uintptr_t(get_validated_object()), uintptr_t(p_variant.get_validated_object()));
		case ARRAY: {
			const Array &a = *_payload<Array>();
			const Array &b = *p_variant._payload<Array>();
			// At the limit the two arrays count as a tie, so the enclosing array goes on to its
			// next element.
			ERR_FAIL_COND_V_MSG(p_depth >= MAX_RECURSION_DEPTH, 0,
					"Values nested too deep (or holding themselves) to be compared.");
			const int count_a = a.size();
			const int count_b = b.size();
			const int common = MIN(count_a, count_b);
			for (int i = 0; i < common; i++) {
				// Elements may differ in type, in which case their type numbers decide. As in
				// _equal, the recursion keeps the depth by calling _order directly.
				const int order = a.get(i)._order(b.get(i), p_depth + 1);
				if (order != 0) {
					return order;
				}
			}
			return order_by(count_a, count_b);
		}
		case POOL_BYTE_ARRAY:
			return order_pools(*_payload<PoolByteArray>(), *p_variant._payload<PoolByteArray>(),
					[](uint8_t p_a, uint8_t p_b) { return p_a < p_b; });
		case POOL_INT_ARRAY:
			return order_pools(*_payload<PoolIntArray>(), *p_variant._payload<PoolIntArray>(),
					[](int p_a, int p_b) { return p_a < p_b; });
		case POOL_REAL_ARRAY:
			return order_pools(*_payload<PoolRealArray>(), *p_variant._payload<PoolRealArray>(),
					[](real_t p_a, real_t p_b) { return p_a < p_b; });
		case POOL_STRING_ARRAY:
			return order_pools(*_payload<PoolStringArray>(), *p_variant._payload<PoolStringArray>(),
					[](const String &p_a, const String &p_b) { return p_a < p_b; });
		case POOL_VECTOR2_ARRAY:
			return order_pools(*_payload<PoolVector2Array>(), *p_variant._payload<PoolVector2Array>(), vector2_less);
		case POOL_VECTOR3_ARRAY:
			return order_pools(*_payload<PoolVector3Array>(), *p_variant._payload<PoolVector3Array>(), vector3_less);
		case POOL_COLOR_ARRAY:
			return order_pools(*_payload<PoolColorArray>(), *p_variant._payload<PoolColorArray>(), color_less);
		// Two values of one such type are neither less nor greater than each other, even when
		// operator== tells them apart, so an order alone cannot separate them.
		default:
			// Nil, Rect2, Transform2D, Plane, Quat, AABB, Basis, Transform, Color,
			// NodePath and Dictionary have no order.
			return 0;
	}
}
