#include "core/variant.h"

#include <cmath>

#include "core/variant_payload.h"

// Values between two keyframes: numbers, vectors, boxes and colours blend linearly in
// 32-bit floats, rotations and transforms through their own interpolation, strings by a
// typewriter rule, and pooled arrays element by element when their sizes agree. A type
// that cannot be blended gives the first value.

namespace {

_FORCE_INLINE_ float lerp32(float p_x, float p_y, float p_c) {
	return p_x + (p_y - p_x) * p_c;
}

// a + (b - a) * c truncated toward zero, for 64-bit ints. The difference is exact (it is
// taken as an unsigned 64-bit number), the offset is a double, and the whole part of the
// sum is added in 128 bits, so that values beyond 2^53 (where a double has no room for
// their low bits) come back unchanged at c = 0 and the result never wraps: a sum beyond
// the int range stops at its end.
int64_t interpolate_int64(int64_t p_a, int64_t p_b, float p_c) {
	double delta = p_b >= p_a ? double(uint64_t(p_b) - uint64_t(p_a)) : -double(uint64_t(p_a) - uint64_t(p_b));
	double offset = delta * double(p_c);
	if (std::isnan(offset)) {
		return p_a;
	}
	// Beyond this the sum is out of range whatever a is.
	constexpr double LIMIT = 3.6893488147419103e19; // 2^65
	if (offset >= LIMIT) {
		return INT64_MAX;
	}
	if (offset <= -LIMIT) {
		return INT64_MIN;
	}
	double whole = std::floor(offset);
	double fraction = offset - whole;
	__int128 sum = __int128(p_a) + __int128(whole);
	// whole + fraction rounds down; toward zero differs for negative sums.
	if (sum < 0 && fraction > 0.0) {
		sum += 1;
	}
	if (sum > __int128(INT64_MAX)) {
		return INT64_MAX;
	}
	if (sum < __int128(INT64_MIN)) {
		return INT64_MIN;
	}
	return int64_t(sum);
}

int32_t interpolate_int32(int32_t p_a, int32_t p_b, float p_c) {
	return int32_t(CLAMP(interpolate_int64(p_a, p_b, p_c), int64_t(INT32_MIN), int64_t(INT32_MAX)));
}

// The float rule: both ends narrowed to 32 bits and blended there.
double interpolate_real(double p_a, double p_b, float p_c) {
	return double(lerp32(float(p_a), float(p_b), p_c));
}

Color interpolate_color(const Color &p_a, const Color &p_b, float p_c) {
	return Color(lerp32(p_a.r, p_b.r, p_c), lerp32(p_a.g, p_b.g, p_c), lerp32(p_a.b, p_b.b, p_c), lerp32(p_a.a, p_b.a, p_c));
}

// The length moves from the first string's to the second's; the first half of the
// result keeps the old text where it has one, the second half already shows the new.
String interpolate_string(const String &p_a, const String &p_b, float p_c) {
	const int la = p_a.length();
	const int lb = p_b.length();
	const float length = float(lb - la) * p_c + float(la);
	// Also false for NaN. The cap keeps the truncation defined; a length that large is
	// refused by the allocation below.
	if (!(length >= 1.0f)) {
		return String();
	}
	const int n = length >= 2147483520.0f ? INT32_MAX - 1 : int(length);
	const int split = n / 2;
	String result;
	if (result.resize(n + 1) != OK) {
		return String();
	}
	CharType *w = result.ptrw();
	const CharType *a = p_a.c_str();
	const CharType *b = p_b.c_str();
	for (int i = 0; i < n; i++) {
		CharType ch = ' ';
		if (i < split) {
			if (i < la) {
				ch = a[i];
			} else if (i < lb) {
				ch = b[i];
			}
		} else {
			if (i < lb) {
				ch = b[i];
			} else if (i < la) {
				ch = a[i];
			}
		}
		w[i] = ch;
	}
	w[n] = 0;
	return result;
}

// Element i of the result from elements i of both inputs, when the first is not empty
// and the sizes agree; otherwise the first array itself.
template <class T, class F>
PoolVector<T> interpolate_pool(const PoolVector<T> &p_a, const PoolVector<T> &p_b, F p_blend) {
	const int n = p_a.size();
	if (n == 0 || p_b.size() != n) {
		return p_a;
	}
	PoolVector<T> result;
	if (result.resize(n) != OK) {
		return p_a;
	}
	typename PoolVector<T>::Read ra = p_a.read();
	typename PoolVector<T>::Read rb = p_b.read();
	typename PoolVector<T>::Write w = result.write();
	for (int i = 0; i < n; i++) {
		w[i] = p_blend(ra[i], rb[i]);
	}
	return result;
}

} // namespace

void Variant::interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	const Type ta = p_a.get_type();
	if (ta != p_b.get_type()) {
		const bool numbers = (ta == INT || ta == REAL) && (p_b.get_type() == INT || p_b.get_type() == REAL);
		if (numbers) {
			r_dst = double(lerp32(float(p_a), float(p_b), p_c));
		} else {
			r_dst = p_a;
		}
		return;
	}

	switch (ta) {
		case NIL:
			r_dst = Variant();
			return;
		case INT:
			r_dst = interpolate_int64(VariantPayload<INT>::get(p_a), VariantPayload<INT>::get(p_b), p_c);
			return;
		case REAL:
			r_dst = interpolate_real(VariantPayload<REAL>::get(p_a), VariantPayload<REAL>::get(p_b), p_c);
			return;
		case STRING:
			r_dst = interpolate_string(VariantPayload<STRING>::get(p_a), VariantPayload<STRING>::get(p_b), p_c);
			return;
		case VECTOR2:
			r_dst = VariantPayload<VECTOR2>::get(p_a).linear_interpolate(VariantPayload<VECTOR2>::get(p_b), p_c);
			return;
		case VECTOR3:
			r_dst = VariantPayload<VECTOR3>::get(p_a).linear_interpolate(VariantPayload<VECTOR3>::get(p_b), p_c);
			return;
		case RECT2: {
			const Rect2 &a = VariantPayload<RECT2>::get(p_a);
			const Rect2 &b = VariantPayload<RECT2>::get(p_b);
			r_dst = Rect2(a.position.linear_interpolate(b.position, p_c), a.size.linear_interpolate(b.size, p_c));
			return;
		}
		case AABB: {
			const ::AABB &a = VariantPayload<AABB>::get(p_a);
			const ::AABB &b = VariantPayload<AABB>::get(p_b);
			r_dst = ::AABB(a.position.linear_interpolate(b.position, p_c), a.size.linear_interpolate(b.size, p_c));
			return;
		}
		case COLOR:
			r_dst = interpolate_color(VariantPayload<COLOR>::get(p_a), VariantPayload<COLOR>::get(p_b), p_c);
			return;
		case TRANSFORM2D:
			r_dst = VariantPayload<TRANSFORM2D>::get(p_a).interpolate_with(VariantPayload<TRANSFORM2D>::get(p_b), p_c);
			return;
		case QUAT:
			r_dst = VariantPayload<QUAT>::get(p_a).slerp(VariantPayload<QUAT>::get(p_b), p_c);
			return;
		case BASIS: {
			// Through transforms with no translation: the basis of the result is what
			// the transform interpolation makes of the two rotations and scales.
			Transform a(VariantPayload<BASIS>::get(p_a), Vector3());
			Transform b(VariantPayload<BASIS>::get(p_b), Vector3());
			r_dst = a.interpolate_with(b, p_c).basis;
			return;
		}
		case TRANSFORM:
			r_dst = VariantPayload<TRANSFORM>::get(p_a).interpolate_with(VariantPayload<TRANSFORM>::get(p_b), p_c);
			return;
		case POOL_INT_ARRAY:
			r_dst = interpolate_pool(VariantPayload<POOL_INT_ARRAY>::get(p_a), VariantPayload<POOL_INT_ARRAY>::get(p_b),
					[p_c](int32_t p_x, int32_t p_y) { return interpolate_int32(p_x, p_y, p_c); });
			return;
		case POOL_REAL_ARRAY:
			r_dst = interpolate_pool(VariantPayload<POOL_REAL_ARRAY>::get(p_a), VariantPayload<POOL_REAL_ARRAY>::get(p_b),
					[p_c](float p_x, float p_y) { return lerp32(p_x, p_y, p_c); });
			return;
		case POOL_VECTOR2_ARRAY:
			r_dst = interpolate_pool(VariantPayload<POOL_VECTOR2_ARRAY>::get(p_a), VariantPayload<POOL_VECTOR2_ARRAY>::get(p_b),
					[p_c](const Vector2 &p_x, const Vector2 &p_y) { return p_x.linear_interpolate(p_y, p_c); });
			return;
		case POOL_VECTOR3_ARRAY:
			r_dst = interpolate_pool(VariantPayload<POOL_VECTOR3_ARRAY>::get(p_a), VariantPayload<POOL_VECTOR3_ARRAY>::get(p_b),
					[p_c](const Vector3 &p_x, const Vector3 &p_y) { return p_x.linear_interpolate(p_y, p_c); });
			return;
		case POOL_COLOR_ARRAY:
			r_dst = interpolate_pool(VariantPayload<POOL_COLOR_ARRAY>::get(p_a), VariantPayload<POOL_COLOR_ARRAY>::get(p_b),
					[p_c](const Color &p_x, const Color &p_y) { return interpolate_color(p_x, p_y, p_c); });
			return;
		default:
			// bool, Plane, NodePath, RID, Object, Dictionary, Array and the byte and
			// string arrays have nothing between their values. A Dictionary gives the
			// first value too, rather than leaving the destination with whatever it
			// held before.
			r_dst = p_a;
			return;
	}
}
