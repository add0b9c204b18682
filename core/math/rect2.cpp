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

Rect2 Rect2::clip_rect(const Rect2 &p_rect) const {
	Rect2 new_rect = p_rect;
	if (position.x >= p_rect.position.x + p_rect.size.x || p_rect.position.x >= position.x + size.x ||
			position.y >= p_rect.position.y + p_rect.size.y || p_rect.position.y >= position.y + size.y) {
		return Rect2();
	}
	new_rect.position.x = MAX(p_rect.position.x, position.x);
	new_rect.position.y = MAX(p_rect.position.y, position.y);
	Point2 p_rect_end = p_rect.position + p_rect.size;
	Point2 end = position + size;
	new_rect.size.x = MIN(p_rect_end.x, end.x) - new_rect.position.x;
	new_rect.size.y = MIN(p_rect_end.y, end.y) - new_rect.position.y;
	return new_rect;
}

Rect2i Rect2i::clip_rect(const Rect2i &p_rect) const {
	// The ends are 32-bit sums, as the image code forms them.
	int32_t end_x = int32_t(uint32_t(x) + uint32_t(width));
	int32_t end_y = int32_t(uint32_t(y) + uint32_t(height));
	int32_t r_end_x = int32_t(uint32_t(p_rect.x) + uint32_t(p_rect.width));
	int32_t r_end_y = int32_t(uint32_t(p_rect.y) + uint32_t(p_rect.height));
	if (x > r_end_x || end_x < p_rect.x || y > r_end_y || end_y < p_rect.y) {
		return Rect2i();
	}
	Rect2i new_rect;
	new_rect.x = MAX(p_rect.x, x);
	new_rect.y = MAX(p_rect.y, y);
	new_rect.width = int32_t(MIN(float(r_end_x), float(end_x)) - float(new_rect.x));
	new_rect.height = int32_t(MIN(float(r_end_y), float(end_y)) - float(new_rect.y));
	return new_rect;
}
