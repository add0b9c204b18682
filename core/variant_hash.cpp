// The key hash and key equality of values: what Dictionary and every value-keyed hash map
// use. Floats hash through their bit patterns with both zeros and all NaNs folded
// together, and the equality holds +0.0 equal to -0.0 and NaN equal to NaN, so that any
// float can be a key and be found again. Both run on every lookup and allocate nothing.

#include "core/variant.h"

#include "core/array.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/hashfuncs.h"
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

// The empty-array seed: one djb2 step over a zero piece.
constexpr uint32_t HASH_SEED_EMPTY = 177573;
// One djb2 step over the piece 18, the type number of Dictionary.
constexpr uint32_t HASH_SEED_DICTIONARY = 177591;
// The seed of the boxed math types and of four of the pooled arrays (not 5381).
constexpr uint32_t HASH_SEED_WIDE = 5831;

// The running hash goes in as the seed of the next step, so the order of the values counts: the
// same numbers in another order generally give another hash. A count of 0 returns the seed
// unchanged.
_FORCE_INLINE_ uint32_t hash_floats(const real_t *p_values, int p_count, uint32_t p_seed) {
	uint32_t h = p_seed;
	for (int i = 0; i < p_count; i++) {
		h = hash_one_float(p_values[i], h);
	}
	return h;
}

// The inner call runs first, so x is folded in before y. p_prev is either a starting seed or the
// hash so far, which lets callers chain several vectors into one result.
_FORCE_INLINE_ uint32_t hash_vector2(const Vector2 &p_v, uint32_t p_prev) {
	return hash_one_float(p_v.y, hash_one_float(p_v.x, p_prev));
}

_FORCE_INLINE_ uint32_t hash_vector3(const Vector3 &p_v, uint32_t p_prev) {
	return hash_one_float(p_v.z, hash_one_float(p_v.y, hash_one_float(p_v.x, p_prev)));
}

// Folds r, then g, b and a, reading from the innermost call outwards.
_FORCE_INLINE_ uint32_t hash_color(const Color &p_c, uint32_t p_prev) {
	return hash_one_float(p_c.a, hash_one_float(p_c.b, hash_one_float(p_c.g, hash_one_float(p_c.r, p_prev))));
}

// Only NaN differs from itself, so the second half holds when both sides are NaN, whatever their
// bits. 0.0 and -0.0 already pass the plain ==, while NaN against 1.0 fails both halves. There is
// no tolerance: values that differ in their last bit are different keys.
_FORCE_INLINE_ bool float_key_equal(double p_a, double p_b) {
	return p_a == p_b || (p_a != p_a && p_b != p_b);
}

// Componentwise rather than through the vector's own operator, so that (NaN, 1) matches (NaN, 1).
_FORCE_INLINE_ bool vector2_key_equal(const Vector2 &p_a, const Vector2 &p_b) {
	return float_key_equal(p_a.x, p_b.x) && float_key_equal(p_a.y, p_b.y);
}

_FORCE_INLINE_ bool vector3_key_equal(const Vector3 &p_a, const Vector3 &p_b) {
	return float_key_equal(p_a.x, p_b.x) && float_key_equal(p_a.y, p_b.y) && float_key_equal(p_a.z, p_b.z);
}

_FORCE_INLINE_ bool color_key_equal(const Color &p_a, const Color &p_b) {
	return float_key_equal(p_a.r, p_b.r) && float_key_equal(p_a.g, p_b.g) && float_key_equal(p_a.b, p_b.b) &&
			float_key_equal(p_a.a, p_b.a);
}

// Element by element under p_equal, within one read access of each array.
template <class T, class F>
bool pools_key_equal(const PoolVector<T> &p_a, const PoolVector<T> &p_b, F p_equal) {
	const int count = p_a.size();
	// The loop below indexes both arrays by the one count, so the sizes must agree before it
	// starts. Two empty arrays pass and are equal.
	if (count != p_b.size()) {
		return false;
	}
	// Both accesses last until the function returns, the early return on a mismatch included, and
	// are released by their destructors.
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	for (int i = 0; i < count; i++) {
		if (!p_equal(ra[i], rb[i])) {
			return false;
		}
	}
	return true;
}

} // namespace

// Starts the nesting count at 0. Arrays and dictionaries pass on a depth one higher for what they
// hold.
uint32_t Variant::hash() const {
	return _hash(0);
}

uint32_t Variant::_hash(int p_depth) const {
	switch (type) {
		case NIL:
			// Nil, false and the int 0 share the hash 0. That is only a collision: _deep_equal
			// compares the types first and keeps them apart as keys.
			return 0;
		case BOOL:
			return _data._bool ? 1 : 0;
		case INT:
			// Keeps the low 32 bits: 4294967301 (2^32 + 5) hashes like 5, and -1 gives 4294967295.
			// Going through unsigned types makes the cut well defined for negative numbers.
			return uint32_t(uint64_t(_data._int));
		case REAL:
			return hash_one_float(_data._real);
		case STRING:
			return _payload<String>()->hash();
		case VECTOR2:
			return hash_vector2(*_payload<Vector2>(), 5381);
		case RECT2: {
			const Rect2 &r = *_payload<Rect2>();
			// Position is hashed first and its result seeds the size, so swapping the two
			// generally changes the hash.
			return hash_vector2(r.size, hash_vector2(r.position, 5381));
		}
		case VECTOR3:
			return hash_vector3(*_payload<Vector3>(), 5381);
		case TRANSFORM2D: {
			// Storage order: x axis, y axis, origin.
			uint32_t h = HASH_SEED_WIDE;
			for (int i = 0; i < 3; i++) {
				h = hash_vector2(_data._transform2d->elements[i], h);
			}
			return h;
		}
		case PLANE: {
			const Plane &p = *_payload<Plane>();
			return hash_one_float(p.d, hash_vector3(p.normal, 5381));
		}
		case QUAT: {
			const Quat &q = *_payload<Quat>();
			// Copied into an array because hash_floats walks consecutive values. The order x, y,
			// z, w is part of the result.
			const real_t values[4] = { q.x, q.y, q.z, q.w };
			return hash_floats(values, 4, 5381);
		}
		case AABB: {
			// Interleaved by axis: position, then size, of x, of y and of z.
			const ::AABB &b = *_data._aabb;
			const real_t values[6] = { b.position.x, b.size.x, b.position.y, b.size.y, b.position.z, b.size.z };
			return hash_floats(values, 6, HASH_SEED_WIDE);
		}
		case BASIS: {
			uint32_t h = HASH_SEED_WIDE;
			for (int i = 0; i < 3; i++) {
				h = hash_vector3(_data._basis->elements[i], h);
			}
			return h;
		}
		case TRANSFORM: {
			// Each basis row, followed by the origin component of the same index.
			const Transform &t = *_data._transform;
			uint32_t h = HASH_SEED_WIDE;
			for (int i = 0; i < 3; i++) {
				h = hash_vector3(t.basis.elements[i], h);
				h = hash_one_float(t.origin[i], h);
			}
			return h;
		}
		case COLOR:
			return hash_color(*_payload<Color>(), 5381);
		case NODE_PATH:
			return _payload<NodePath>()->hash();
		case _RID:
			return hash_djb2_one_32(_payload<RID>()->get_id());
		// The hash comes from the address, cut to 32 bits on 64-bit platforms, and not from
		// anything the object contains.
		case OBJECT:
			// A freed object hashes as the null object: it is never touched.
			return hash_djb2_one_32(uint32_t(uintptr_t(get_validated_object())));
		// The hash follows the entries although equality goes by identity. Two separate
		// dictionaries with the same entries may therefore share a hash and still be different
		// keys, and changing an entry generally changes the hash of the dictionary holding it.
		case DICTIONARY: {
			// This ends the recursion for a dictionary that contains itself. The seed stands in
			// for whatever lies deeper, so values that differ only below the limit hash alike.
			ERR_FAIL_COND_V_MSG(p_depth >= MAX_RECURSION_DEPTH, HASH_SEED_DICTIONARY,
					"Values nested too deep (or holding themselves) to be hashed in full.");
			// Carries the running hash and the depth through the walk over the entries. The depth
			// is already one higher than this dictionary's, for keys and values alike.
			struct Hasher {
				uint32_t h;
				int depth;
				void operator()(const Variant &p_key, const Variant &p_value) {
					// The key goes in before its value, so exchanging the two generally gives
					// another hash. The entries are chained too, which makes the result depend on
					// the order they are visited in.
					h = hash_djb2_one_32(p_key._hash(depth), h);
					h = hash_djb2_one_32(p_value._hash(depth), h);
				}
			} hasher{ HASH_SEED_DICTIONARY, p_depth + 1 };
			// The result is read from hasher afterwards, so for_each_entry has to work on this
			// very object and not on a copy.
			_payload<Dictionary>()->for_each_entry(hasher);
			return hasher.h;
		}
		case ARRAY: {
			ERR_FAIL_COND_V_MSG(p_depth >= MAX_RECURSION_DEPTH, HASH_SEED_EMPTY,
					"Values nested too deep (or holding themselves) to be hashed in full.");
			const Array &a = *_payload<Array>();
			const int count = a.size();
			uint32_t h = HASH_SEED_EMPTY;
			for (int i = 0; i < count; i++) {
				// One djb2 step, h * 33 + element hash, for each element. An empty array gives
				// 177573, [null] gives 177573 * 33 + 0 = 5859909 and [1] gives 5859910.
				h = hash_djb2_one_32(a.get(i)._hash(p_depth + 1), h);
			}
			return h;
		}
		case POOL_BYTE_ARRAY: {
			const PoolByteArray &pool = *_payload<PoolByteArray>();
			const int count = pool.size();
			// An empty pool returns before any read access is taken, with the same value as an
			// empty Array. The type check in _deep_equal separates the two.
			if (count == 0) {
				return HASH_SEED_EMPTY;
			}
			PoolByteArray::Read r = pool.read();
			return hash_djb2_buffer(r.ptr(), count);
		}
		case POOL_INT_ARRAY: {
			const PoolIntArray &pool = *_payload<PoolIntArray>();
			const int count = pool.size();
			if (count == 0) {
				return HASH_SEED_EMPTY;
			}
			PoolIntArray::Read r = pool.read();
			// The ints are hashed as raw memory, so the length is in bytes: three 4-byte ints make
			// 12. The result depends on the byte order of the platform.
			return hash_djb2_buffer(reinterpret_cast<const uint8_t *>(r.ptr()), count * int(sizeof(int)));
		}
		case POOL_REAL_ARRAY: {
			// The raw bytes: zeros and NaNs are not folded here.
			const PoolRealArray &pool = *_payload<PoolRealArray>();
			const int count = pool.size();
			if (count == 0) {
				return hash_one_float(0.0);
			}
			PoolRealArray::Read r = pool.read();
			return hash_djb2_buffer(reinterpret_cast<const uint8_t *>(r.ptr()), count * int(sizeof(real_t)));
		}
		case POOL_STRING_ARRAY: {
			const PoolStringArray &pool = *_payload<PoolStringArray>();
			const int count = pool.size();
			uint32_t h = HASH_SEED_WIDE;
			PoolStringArray::Read r = pool.read();
			for (int i = 0; i < count; i++) {
				// Each string adds its own 32-bit hash as one piece, so the boundaries between
				// strings count. An empty array returns the bare seed.
				h = hash_djb2_one_32(r[i].hash(), h);
			}
			return h;
		}
		case POOL_VECTOR2_ARRAY: {
			const PoolVector2Array &pool = *_payload<PoolVector2Array>();
			const int count = pool.size();
			uint32_t h = HASH_SEED_WIDE;
			PoolVector2Array::Read r = pool.read();
			for (int i = 0; i < count; i++) {
				// Components are chained with no mark between elements: (1, 2), (3, 4) goes in as
				// 1, 2, 3, 4. A pooled colour array holding the one colour (1, 2, 3, 4) starts
				// from the same seed and hashes the same, but differs in type.
				h = hash_vector2(r[i], h);
			}
			return h;
		}
		case POOL_VECTOR3_ARRAY: {
			const PoolVector3Array &pool = *_payload<PoolVector3Array>();
			const int count = pool.size();
			uint32_t h = HASH_SEED_WIDE;
			PoolVector3Array::Read r = pool.read();
			for (int i = 0; i < count; i++) {
				h = hash_vector3(r[i], h);
			}
			return h;
		}
		case POOL_COLOR_ARRAY: {
			const PoolColorArray &pool = *_payload<PoolColorArray>();
			const int count = pool.size();
			uint32_t h = HASH_SEED_WIDE;
			PoolColorArray::Read r = pool.read();
			for (int i = 0; i < count; i++) {
				h = hash_color(r[i], h);
			}
			return h;
		}
		default:
			return 0;
	}
}

bool Variant::deep_equal(const Variant &p_variant) const {
	return _deep_equal(p_variant, 0);
}

bool Variant::_deep_equal(const Variant &p_variant, int p_depth) const {
	// The cases below read both payloads as this one type, so this check must come first. It also
	// makes the int 1 and the float 1.0 different keys.
	if (type != p_variant.type) {
		return false;
	}
	switch (type) {
		case REAL:
			return float_key_equal(_data._real, p_variant._data._real);
		case VECTOR2:
			return vector2_key_equal(*_payload<Vector2>(), *p_variant._payload<Vector2>());
		case RECT2: {
			const Rect2 &a = *_payload<Rect2>();
			const Rect2 &b = *p_variant._payload<Rect2>();
			return vector2_key_equal(a.position, b.position) && vector2_key_equal(a.size, b.size);
		}
		case VECTOR3:
			return vector3_key_equal(*_payload<Vector3>(), *p_variant._payload<Vector3>());
		case TRANSFORM2D: {
			const Transform2D &a = *_data._transform2d;
			const Transform2D &b = *p_variant._data._transform2d;
			return vector2_key_equal(a.elements[0], b.elements[0]) && vector2_key_equal(a.elements[1], b.elements[1]) &&
					vector2_key_equal(a.elements[2], b.elements[2]);
		}
		case PLANE: {
			const Plane &a = *_payload<Plane>();
			const Plane &b = *p_variant._payload<Plane>();
			return vector3_key_equal(a.normal, b.normal) && float_key_equal(a.d, b.d);
		}
		case QUAT: {
			const Quat &a = *_payload<Quat>();
			const Quat &b = *p_variant._payload<Quat>();
			// Compares components, not rotations: q and -q turn a vector the same way but are
			// different keys.
			return float_key_equal(a.x, b.x) && float_key_equal(a.y, b.y) && float_key_equal(a.z, b.z) &&
					float_key_equal(a.w, b.w);
		}
		case AABB: {
			const ::AABB &a = *_data._aabb;
			const ::AABB &b = *p_variant._data._aabb;
			return vector3_key_equal(a.position, b.position) && vector3_key_equal(a.size, b.size);
		}
		case BASIS: {
			const Basis &a = *_data._basis;
			const Basis &b = *p_variant._data._basis;
			return vector3_key_equal(a.elements[0], b.elements[0]) && vector3_key_equal(a.elements[1], b.elements[1]) &&
					vector3_key_equal(a.elements[2], b.elements[2]);
		}
		case TRANSFORM: {
			const Transform &a = *_data._transform;
			const Transform &b = *p_variant._data._transform;
			return vector3_key_equal(a.basis.elements[0], b.basis.elements[0]) &&
					vector3_key_equal(a.basis.elements[1], b.basis.elements[1]) &&
					vector3_key_equal(a.basis.elements[2], b.basis.elements[2]) && vector3_key_equal(a.origin, b.origin);
		}
		case COLOR:
			return color_key_equal(*_payload<Color>(), *p_variant._payload<Color>());
		case ARRAY: {
			const Array &a = *_payload<Array>();
			const Array &b = *p_variant._payload<Array>();
			const int count = a.size();
			// Checked before the depth, so arrays of different sizes are told apart without an
			// error even at the limit.
			if (count != b.size()) {
				return false;
			}
			// Ends the comparison of arrays that hold themselves. There is no shortcut for two
			// references to the same array: its elements are walked like those of separate ones.
			ERR_FAIL_COND_V_MSG(p_depth >= MAX_RECURSION_DEPTH, false,
					"Values nested too deep (or holding themselves) to be compared.");
			for (int i = 0; i < count; i++) {
				// Nested arrays are compared by content, so [[NaN]] equals another [[NaN]], while
				// a dictionary inside an array falls to the default case. The first mismatch ends
				// the loop.
				if (!a.get(i)._deep_equal(b.get(i), p_depth + 1)) {
					return false;
				}
			}
			return true;
		}
		case POOL_REAL_ARRAY:
			return pools_key_equal(*_payload<PoolRealArray>(), *p_variant._payload<PoolRealArray>(),
					[](real_t p_a, real_t p_b) { return float_key_equal(p_a, p_b); });
		case POOL_VECTOR2_ARRAY:
			return pools_key_equal(*_payload<PoolVector2Array>(), *p_variant._payload<PoolVector2Array>(), vector2_key_equal);
		case POOL_VECTOR3_ARRAY:
			return pools_key_equal(*_payload<PoolVector3Array>(), *p_variant._payload<PoolVector3Array>(), vector3_key_equal);
		case POOL_COLOR_ARRAY:
			return pools_key_equal(*_payload<PoolColorArray>(), *p_variant._payload<PoolColorArray>(), color_key_equal);
		default:
			// Nil, bool, int, String, NodePath, RID, Object, Dictionary and the byte, int
			// and string pooled arrays: the types' own equality, which compares text,
			// paths and pooled contents by value, and RIDs, objects and dictionaries by
			// identity.
			return _equal(p_variant, p_depth);
	}
}
