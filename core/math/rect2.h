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

	// The part of p_rect inside this rectangle; rectangles that only share an edge are
	// apart (the empty rectangle).
	Rect2 clip_rect(const Rect2 &p_rect) const;

	bool operator==(const Rect2 &p_rect) const { return position == p_rect.position && size == p_rect.size; }
	bool operator!=(const Rect2 &p_rect) const { return position != p_rect.position || size != p_rect.size; }

	constexpr Rect2() {}
	constexpr Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height) :
			position(p_x, p_y), size(p_width, p_height) {}
	constexpr Rect2(const Point2 &p_pos, const Size2 &p_size) :
			position(p_pos), size(p_size) {}
};

// An axis-aligned rectangle of 32-bit integers: x, y, width, height, in that order.
struct Rect2i {
	int32_t x = 0;
	int32_t y = 0;
	int32_t width = 0;
	int32_t height = 0;

	// The part of p_rect inside this rectangle. Rectangles that only share an edge or a
	// corner still overlap (with a zero size on that axis).
	Rect2i clip_rect(const Rect2i &p_rect) const;

	bool operator==(const Rect2i &p_r) const { return x == p_r.x && y == p_r.y && width == p_r.width && height == p_r.height; }
	bool operator!=(const Rect2i &p_r) const { return !(*this == p_r); }

	constexpr Rect2i() {}
	constexpr Rect2i(int32_t p_x, int32_t p_y, int32_t p_width, int32_t p_height) :
			x(p_x), y(p_y), width(p_width), height(p_height) {}
};

#endif // ZARVO_RECT2_H
