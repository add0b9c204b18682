#ifndef ZARVO_SEGMENT_SLABS_H
#define ZARVO_SEGMENT_SLABS_H

// The segment test of the axis-aligned boxes (Rect2, AABB): the segment's parameter range
// [0, 1] clipped by the box's slab on every axis. A segment that only touches the box
// meets it. r_min is where the segment enters, r_axis and r_sign the side it enters
// through (sign −1 for the low side, +1 for the high one; 0 when it starts inside).
// A segment or a box with a coordinate that is not a number meets nothing: every
// rejection is written as the negation of the condition to meet, which NaN fails.

#include "core/typedefs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <int AXES, class V>
inline bool clip_segment_to_slabs(const V &p_from, const V &p_to, const V &p_position, const V &p_size, real_t &r_min,
		int &r_axis, real_t &r_sign) {
	real_t min = 0, max = 1;
	int axis = 0;
	real_t sign = 0;

	for (int i = 0; i < AXES; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = p_position[i];
		real_t box_end = box_begin + p_size[i];
		real_t cmin, cmax;
		real_t csign;

		if (seg_from < seg_to) {
			if (!(seg_from <= box_end) || !(seg_to >= box_begin)) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			csign = -1.0f;
		} else {
			// Also the axis on which the segment does not move: the conditions above then
			// keep every division away from a zero length. NaN ends and sides come here
			// and are turned away.
			if (!(seg_to <= box_end) || !(seg_from >= box_begin)) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
			cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
			csign = 1.0f;
		}

		// Strictly greater: on a tie the earlier axis keeps the entry side.
		if (cmin > min) {
			min = cmin;
			axis = i;
			sign = csign;
		}
		if (cmax < max) {
			max = cmax;
		}
		if (max < min) {
			return false;
		}
	}

	r_min = min;
	r_axis = axis;
	r_sign = sign;
	return true;
}

// clip_segment_to_slabs<2> for rectangles, the same answer bit for bit with fewer branches:
// both axes' comparisons and all four divisions at once, each lane selected by the
// condition the plain clip branches on. The divisions it does not select may divide by
// zero; their lanes are dropped. Rejections and the min > max check are taken together at
// the end, which answers the same: the entry only grows and the exit only shrinks from one
// axis to the next, so a range empty after the first axis stays empty after the second.
template <class V>
inline bool clip_segment_to_rect(const V &p_from, const V &p_to, const V &p_position, const V &p_size, real_t &r_min,
		int &r_axis, real_t &r_sign) {
#if defined(__SSE2__)
	const __m128 from = _mm_setr_ps(p_from[0], p_from[1], p_from[0], p_from[1]);
	const __m128 to = _mm_setr_ps(p_to[0], p_to[1], p_to[0], p_to[1]);
	const __m128 begin = _mm_setr_ps(p_position[0], p_position[1], p_position[0], p_position[1]);
	const __m128 end = _mm_add_ps(begin, _mm_setr_ps(p_size[0], p_size[1], p_size[0], p_size[1]));
	// Lanes x, y, x, y: where the plain clip takes its first branch (false for NaN).
	const __m128 forward = _mm_cmplt_ps(from, to);
	const __m128 from_to = _mm_movelh_ps(from, to); // from x, y, to x, y
	// Not >= and not <=: true for NaN too, so that a NaN end or side is apart.
	const __m128 below = _mm_cmpnge_ps(from_to, begin); // from < begin, to < begin
	const __m128 above = _mm_cmpnle_ps(from_to, end); // from > end, to > end
	auto select = [](__m128 p_mask, __m128 p_yes, __m128 p_no) {
		return _mm_or_ps(_mm_and_ps(p_mask, p_yes), _mm_andnot_ps(p_mask, p_no));
	};
	auto halves = [](__m128 p_v) { return _mm_shuffle_ps(p_v, p_v, _MM_SHUFFLE(1, 0, 3, 2)); };
	// Apart: forward, from > end or to < begin; otherwise to > end or from < begin.
	const __m128 apart_either = _mm_or_ps(above, halves(below));
	const __m128 apart = select(forward, apart_either, halves(apart_either));
	if (_mm_movemask_ps(apart) & 3) {
		return false;
	}
	// Entry and exit per axis: forward, (begin − from) / length when from < begin and
	// (end − from) / length when to > end; otherwise (end − from) when from > end and
	// (begin − from) when to < begin; 0 and 1 where the condition fails.
	const __m128 to_sides = _mm_sub_ps(_mm_movelh_ps(begin, end), from); // begin − from, end − from
	const __m128 numerators = select(forward, to_sides, halves(to_sides));
	const __m128 taken = select(forward, _mm_shuffle_ps(below, above, _MM_SHUFFLE(3, 2, 1, 0)),
			_mm_shuffle_ps(above, below, _MM_SHUFFLE(3, 2, 1, 0)));
	const __m128 quotients = _mm_div_ps(numerators, _mm_sub_ps(to, from));
	alignas(16) float c[4];
	_mm_store_ps(c, select(taken, quotients, _mm_setr_ps(0, 0, 1, 1)));
	const int forward_bits = _mm_movemask_ps(forward);

	// Strictly greater and smaller, as in the plain clip: NaN never moves either end, and
	// on a tie the x side keeps the entry.
	const bool x_entered = c[0] > 0;
	const real_t min_x = x_entered ? c[0] : 0;
	const bool y_entered = c[1] > min_x;
	const real_t min = y_entered ? c[1] : min_x;
	const real_t max_x = c[2] < 1 ? c[2] : 1;
	const real_t max = c[3] < max_x ? c[3] : max_x;
	if (max < min) {
		return false;
	}
	r_min = min;
	r_axis = y_entered ? 1 : 0;
	const int entered_bit = y_entered ? 2 : 1;
	r_sign = (y_entered || x_entered) ? ((forward_bits & entered_bit) ? -1.0f : 1.0f) : 0.0f;
	return true;
#else
	return clip_segment_to_slabs<2>(p_from, p_to, p_position, p_size, r_min, r_axis, r_sign);
#endif
}

#endif // ZARVO_SEGMENT_SLABS_H
