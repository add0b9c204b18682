/*
 * Answers overlap, containment and segment queries on rectangles and derives new ones from them.
 * No method changes the rectangle it is called on; results come back as fresh values. Most work on
 * the two corners, position and position + size, then turn the far corner back into a size. How a
 * shared edge counts differs from method to method, so they can't be swapped freely.
 */
#include "core/math/rect2.h"

#include "core/math/segment_slabs.h"

bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos, Point2 *r_normal) const {
	real_t min;
	int axis;
	real_t sign;
	// On success min is the fraction of the way from p_from to p_to at which the rectangle is
	// entered, 0 for a start inside. On a miss neither output is written.
	if (!clip_segment_to_rect(p_from, p_to, position, size, min, axis, sign)) {
		return false;
	}
	if (r_normal) {
		// Zero when the segment starts inside: no side was entered. Built whole rather
		// than through a variable index, which would go through memory and stall the
		// load of the vector just written.
		*r_normal = axis == 0 ? Vector2(sign, 0) : Vector2(0, sign);
	}
	if (r_pos) {
		*r_pos = p_from + (p_to - p_from) * min;
	}
	return true;
}

bool Rect2::has_point(const Point2 &p_point) const {
	if (p_point.x < position.x || p_point.y < position.y) {
		return false;
	}
	// With x 0 and width 10, 0 is inside and 10 is not, so rectangles laid side by side never both
	// claim a point on their shared edge. A zero width or height contains nothing.
	if (p_point.x >= position.x + size.x || p_point.y >= position.y + size.y) {
		return false;
	}
	return true;
}

bool Rect2::is_equal_approx(const Rect2 &p_rect) const {
	return position.is_equal_approx(p_rect.position) && size.is_equal_approx(p_rect.size);
}

bool Rect2::intersects(const Rect2 &p_rect, bool p_include_borders) const {
	// Written as what must hold rather than as what rules it out, so that a rectangle
	// with a NaN coordinate, for which every comparison is false, meets nothing.
	const Vector2 end = get_end();
	const Vector2 other_end = p_rect.get_end();
	if (p_include_borders) {
		return position.x <= other_end.x && end.x >= p_rect.position.x && position.y <= other_end.y &&
				end.y >= p_rect.position.y;
	}
	return position.x < other_end.x && end.x > p_rect.position.x && position.y < other_end.y &&
			end.y > p_rect.position.y;
}

bool Rect2::encloses(const Rect2 &p_rect) const {
	const Vector2 end = get_end();
	const Vector2 other_end = p_rect.get_end();
	return p_rect.position.x >= position.x && p_rect.position.y >= position.y && other_end.x <= end.x &&
			other_end.y <= end.y;
}

Rect2 Rect2::clip(const Rect2 &p_rect) const {
	// The default strict test applies, so touching rectangles give the zero rectangle, and the
	// size computed below comes out positive.
	if (!intersects(p_rect)) {
		return Rect2();
	}
	const Vector2 end = get_end();
	const Vector2 other_end = p_rect.get_end();
	Rect2 r;
	r.position = Vector2(MAX(p_rect.position.x, position.x), MAX(p_rect.position.y, position.y));
	// Spans 0 to 10 and 5 to 20 give position 5 and size 10 - 5 = 5.
	r.size = Vector2(MIN(other_end.x, end.x), MIN(other_end.y, end.y)) - r.position;
	return r;
}

// A rectangle of zero size still counts as a point here and stretches the result to reach it.
Rect2 Rect2::merge(const Rect2 &p_rect) const {
	const Vector2 end = get_end();
	const Vector2 other_end = p_rect.get_end();
	Rect2 r;
	r.position = Vector2(MIN(p_rect.position.x, position.x), MIN(p_rect.position.y, position.y));
	r.size = Vector2(MAX(other_end.x, end.x), MAX(other_end.y, end.y)) - r.position;
	return r;
}

Rect2 Rect2::grow_margin(int p_margin, real_t p_by) const {
	Rect2 r = *this;
	switch (p_margin) {
		case 0:
			// Moving the left or top edge needs both fields changed to hold the opposite edge
			// still: x 10, width 20 grown by 5 becomes x 5, width 25, still ending at 30.
			r.position.x -= p_by;
			r.size.x += p_by;
			break;
		case 1:
			r.position.y -= p_by;
			r.size.y += p_by;
			break;
		case 2:
			r.size.x += p_by;
			break;
		case 3:
			r.size.y += p_by;
			break;
		default:
			break;
	}
	return r;
}

Rect2 Rect2::grow_individual(real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) const {
	return Rect2(position.x - p_left, position.y - p_top, size.width + (p_left + p_right),
			size.height + (p_top + p_bottom));
}

Rect2 Rect2::abs() const {
	// A negative size means position is the far corner: x 10 with width -4 becomes x 6 with width
	// 4.
	return Rect2(position + Vector2(MIN(size.x, 0.0f), MIN(size.y, 0.0f)), size.abs());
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
	// Added as unsigned because signed overflow is undefined, whereas unsigned sums wrap.
	int32_t end_y = int32_t(uint32_t(y) + uint32_t(height));
	int32_t r_end_x = int32_t(uint32_t(p_rect.x) + uint32_t(p_rect.width));
	int32_t r_end_y = int32_t(uint32_t(p_rect.y) + uint32_t(p_rect.height));
	// Strict comparisons let touching rectangles through: x 0, width 10 against x 10 gives x 10,
	// width 0.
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
