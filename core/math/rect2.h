#ifndef ZARVO_RECT2_H
#define ZARVO_RECT2_H

// An axis-aligned rectangle: position then size, both Vector2, 16 bytes. It spans
// position to position + size.

#include "core/math/vector2.h"

class String;

struct Rect2 {
	Point2 position;
	Size2 size;

	_FORCE_INLINE_ Vector2 get_end() const { return position + size; }

	// Whether the segment from p_from to p_to touches the rectangle; touching an edge or
	// a corner counts.
	bool intersects_segment(const Point2 &p_from, const Point2 &p_to) const;

	bool operator==(const Rect2 &p_rect) const { return position == p_rect.position && size == p_rect.size; }
	bool operator!=(const Rect2 &p_rect) const { return position != p_rect.position || size != p_rect.size; }

	constexpr Rect2() {}
	constexpr Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height) :
			position(p_x, p_y), size(p_width, p_height) {}
	constexpr Rect2(const Point2 &p_pos, const Size2 &p_size) :
			position(p_pos), size(p_size) {}
};

#endif // ZARVO_RECT2_H
