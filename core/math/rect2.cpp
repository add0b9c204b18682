#include "core/math/rect2.h"

bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to) const {
	// Clip the segment's parameter range [0, 1] against both slabs.
	real_t min = 0, max = 1;

	for (int i = 0; i < 2; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = position[i];
		real_t box_end = box_begin + size[i];
		real_t cmin, cmax;

		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
		} else {
			// Also a segment that does not move on this axis; the rejection above keeps the
			// divisions away from its zero length.
			if (seg_to > box_end || seg_from < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
			cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
		}

		min = MAX(min, cmin);
		max = MIN(max, cmax);
		if (max < min) {
			return false;
		}
	}

	return true;
}
