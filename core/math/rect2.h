#ifndef ZARVO_RECT2_H
#define ZARVO_RECT2_H

// An axis-aligned rectangle: position then size, both Vector2, 16 bytes. It spans
// position to position + size.

#include <cstdint>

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

// An integer rectangle: position then size, 32-bit signed each.
struct Rect2i {
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;

	// The part of p_rect that lies in this rectangle. Rectangles that only touch along an
	// edge or at a corner still overlap, with a size of 0; rectangles apart give
	// (0, 0, 0, 0). The ends are summed wide, so rectangles reaching the ends of the int
	// range do not wrap; the sizes are taken between ends converted to floats, which is
	// exact for coordinates up to 2^24.
	Rect2i clip(const Rect2i &p_rect) const {
		const int64_t end_x = int64_t(x) + width;
		const int64_t end_y = int64_t(y) + height;
		const int64_t rect_end_x = int64_t(p_rect.x) + p_rect.width;
		const int64_t rect_end_y = int64_t(p_rect.y) + p_rect.height;
		if (x > rect_end_x || end_x < p_rect.x || y > rect_end_y || end_y < p_rect.y) {
			return Rect2i();
		}
		Rect2i out;
		out.x = x > p_rect.x ? x : p_rect.x;
		out.y = y > p_rect.y ? y : p_rect.y;
		out.width = size_between(float(out.x), float(end_x), float(rect_end_x));
		out.height = size_between(float(out.y), float(end_y), float(rect_end_y));
		return out;
	}

	bool has_no_area() const { return width <= 0 || height <= 0; }

	bool operator==(const Rect2i &p_rect) const { return x == p_rect.x && y == p_rect.y && width == p_rect.width && height == p_rect.height; }
	bool operator!=(const Rect2i &p_rect) const { return !(*this == p_rect); }

	constexpr Rect2i() {}
	constexpr Rect2i(int p_x, int p_y, int p_width, int p_height) :
			x(p_x), y(p_y), width(p_width), height(p_height) {}

private:
	static int size_between(float p_from, float p_end_a, float p_end_b) {
		const float size = (p_end_a < p_end_b ? p_end_a : p_end_b) - p_from;
		// Far ends need not fit an int once converted; the size cannot exceed the range.
		if (size >= 2147483648.0f) {
			return 2147483647;
		}
		return int(size);
	}
};

#endif // ZARVO_RECT2_H
