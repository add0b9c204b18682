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
	// a corner counts. r_pos receives the entry point, r_normal the unit normal of the
	// entered side (zero when the segment starts inside).
	bool intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos = nullptr, Point2 *r_normal = nullptr) const;

	_FORCE_INLINE_ real_t get_area() const { return size.width * size.height; }
	_FORCE_INLINE_ bool has_no_area() const { return size.x <= 0 || size.y <= 0; }
	// The edges through position are inside, the edges through the end outside.
	bool has_point(const Point2 &p_point) const;
	bool is_equal_approx(const Rect2 &p_rect) const;
	// Without borders, rectangles that only touch do not intersect; with them they do.
	bool intersects(const Rect2 &p_rect, bool p_include_borders = false) const;
	// Inclusive on all four sides: a rectangle encloses itself.
	bool encloses(const Rect2 &p_rect) const;
	// The common part, or the all-zero rectangle when the two do not intersect.
	Rect2 clip(const Rect2 &p_rect) const;
	Rect2 merge(const Rect2 &p_rect) const;
	// Grown in place to include p_vector; the comparisons are strict. In line: the
	// broad phase grows every moving shape's box with it each step.
	_FORCE_INLINE_ void expand_to(const Vector2 &p_vector) {
		Vector2 begin = position;
		Vector2 end = position + size;
		if (p_vector.x < begin.x) {
			begin.x = p_vector.x;
		}
		if (p_vector.y < begin.y) {
			begin.y = p_vector.y;
		}
		if (p_vector.x > end.x) {
			end.x = p_vector.x;
		}
		if (p_vector.y > end.y) {
			end.y = p_vector.y;
		}
		position = begin;
		size = end - begin;
	}
	Rect2 expand(const Vector2 &p_vector) const {
		Rect2 r = *this;
		r.expand_to(p_vector);
		return r;
	}
	_FORCE_INLINE_ Rect2 grow(real_t p_by) const {
		return Rect2(position.x - p_by, position.y - p_by, size.width + p_by * 2, size.height + p_by * 2);
	}
	// p_margin 0 left, 1 top, 2 right, 3 bottom; any other value leaves the rectangle.
	Rect2 grow_margin(int p_margin, real_t p_by) const;
	Rect2 grow_individual(real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) const;
	// The same area with a non-negative size.
	Rect2 abs() const;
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
