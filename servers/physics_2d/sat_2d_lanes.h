#ifndef ZARVO_SAT_2D_LANES_H
#define ZARVO_SAT_2D_LANES_H

// Four axes at a time for the 2D separating-axis routines. Each lane repeats the one-axis
// arithmetic step by step (the same products and sums in the same order, the square root
// and the divisions correctly rounded as the scalar ones are), so every lane holds the bits
// the one-axis code would. SSE's min and max return their second operand on ties, on
// signed zeros and on NaNs: max(d, r) is exactly "d > r ? d : r", the projection loops'
// "replace only when beyond".

#include <cstring>
#include <type_traits>

#include "core/math/vector2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SAT_2D_LANES 1

// The two floats of p_v in the low lanes, zeros above; and the same pair in both halves.
// A vector is only four-byte aligned, so the eight bytes are copied rather than read
// through a double.
_FORCE_INLINE_ __m128 sat_2d_lanes_pair(const Vector2 &p_v) {
	double bits;
	memcpy(&bits, &p_v.x, sizeof(bits));
	return _mm_castpd_ps(_mm_set_sd(bits));
}

_FORCE_INLINE_ __m128 sat_2d_lanes_pair_twice(const Vector2 &p_v) {
	double bits;
	memcpy(&bits, &p_v.x, sizeof(bits));
	return _mm_castpd_ps(_mm_set1_pd(bits));
}

// p_mask's lanes from p_a, the others from p_b.
_FORCE_INLINE_ __m128 sat_2d_lanes_select(__m128 p_mask, __m128 p_a, __m128 p_b) {
	return _mm_or_ps(_mm_and_ps(p_mask, p_a), _mm_andnot_ps(p_mask, p_b));
}

_FORCE_INLINE_ __m128 sat_2d_lanes_dot(__m128 p_nx, __m128 p_ny, __m128 p_x, __m128 p_y) {
	return _mm_add_ps(_mm_mul_ps(p_nx, p_x), _mm_mul_ps(p_ny, p_y));
}

// (r_x, r_y) divided by its length as Vector2::normalize divides it: a squared length of
// exactly zero leaves the vector as it is, a NaN one divides.
_FORCE_INLINE_ void sat_2d_lanes_normalize(__m128 &r_x, __m128 &r_y) {
	__m128 l = _mm_add_ps(_mm_mul_ps(r_x, r_x), _mm_mul_ps(r_y, r_y));
	__m128 keep = _mm_cmpeq_ps(l, _mm_setzero_ps());
	__m128 s = _mm_sqrt_ps(l);
	r_x = sat_2d_lanes_select(keep, r_x, _mm_div_ps(r_x, s));
	r_y = sat_2d_lanes_select(keep, r_y, _mm_div_ps(r_y, s));
}

// The vectors p_x[i], p_y[i] for i in [0, p_count) normalised in place, four at a time;
// the arrays hold p_count rounded up to four. (Without SSE, one at a time.)
_FORCE_INLINE_ void sat_2d_lanes_normalize_all(real_t *p_x, real_t *p_y, int p_count) {
	for (int i = 0; i < p_count; i += 4) {
		__m128 x = _mm_loadu_ps(p_x + i);
		__m128 y = _mm_loadu_ps(p_y + i);
		sat_2d_lanes_normalize(x, y);
		_mm_storeu_ps(p_x + i, x);
		_mm_storeu_ps(p_y + i, y);
	}
}

// The directions p_direction(i) for i in [0, p_count) normalised into r_x[i], r_y[i], as
// Vector2::normalized gives them. Each four are gathered in registers and stored whole, so
// a later load of the four meets one store instead of waiting for several small ones. The
// arrays hold p_count rounded up to four; the lanes past p_count are zero.
template <class Direction>
_FORCE_INLINE_ void sat_2d_lanes_units(real_t *r_x, real_t *r_y, int p_count, const Direction &p_direction) {
	for (int i = 0; i < p_count; i += 4) {
		const Vector2 d0 = p_direction(i);
		const Vector2 d1 = i + 1 < p_count ? p_direction(i + 1) : Vector2();
		const Vector2 d2 = i + 2 < p_count ? p_direction(i + 2) : Vector2();
		const Vector2 d3 = i + 3 < p_count ? p_direction(i + 3) : Vector2();
		__m128 x = _mm_setr_ps(d0.x, d1.x, d2.x, d3.x);
		__m128 y = _mm_setr_ps(d0.y, d1.y, d2.y, d3.y);
		sat_2d_lanes_normalize(x, y);
		_mm_storeu_ps(r_x + i, x);
		_mm_storeu_ps(r_y + i, y);
	}
}

#else

template <class Direction>
_FORCE_INLINE_ void sat_2d_lanes_units(real_t *r_x, real_t *r_y, int p_count, const Direction &p_direction) {
	for (int i = 0; i < p_count; i++) {
		const Vector2 v = p_direction(i).normalized();
		r_x[i] = v.x;
		r_y[i] = v.y;
	}
}

_FORCE_INLINE_ void sat_2d_lanes_normalize_all(real_t *p_x, real_t *p_y, int p_count) {
	for (int i = 0; i < p_count; i++) {
		Vector2 v = Vector2(p_x[i], p_y[i]).normalized();
		p_x[i] = v.x;
		p_y[i] = v.y;
	}
}

#endif

#endif // ZARVO_SAT_2D_LANES_H
