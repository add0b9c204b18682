#ifndef ZARVO_SEGMENT_SLABS_H
#define ZARVO_SEGMENT_SLABS_H

// The segment test of the axis-aligned boxes (Rect2, AABB): the segment's parameter range
// [0, 1] clipped by the box's slab on every axis. A segment that only touches the box
// meets it. r_min is where the segment enters, r_axis and r_sign the side it enters
// through (sign −1 for the low side, +1 for the high one; 0 when it starts inside).

#include "core/typedefs.h"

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
			if (seg_from > box_end || seg_to < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			csign = -1.0f;
		} else {
			// Also the axis on which the segment does not move: the conditions above then
			// keep every division away from a zero length.
			if (seg_to > box_end || seg_from < box_begin) {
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

#endif // ZARVO_SEGMENT_SLABS_H
