#ifndef ZARVO_VECTOR2_H
#define ZARVO_VECTOR2_H

// A 2D point, direction or size: two 32-bit floats x, y, in that order. The dynamic
// value type and the binary encodings store exactly these eight bytes.

#include "core/math/math_funcs.h"

class String;

struct Vector2 {
	enum Axis {
		AXIS_X,
		AXIS_Y,
	};

	union {
		struct {
			real_t x;
			real_t y;
		};
		struct {
			real_t width;
			real_t height;
		};
		real_t coord[2];
	};

	_FORCE_INLINE_ real_t &operator[](int p_idx) { return coord[p_idx]; }
	_FORCE_INLINE_ const real_t &operator[](int p_idx) const { return coord[p_idx]; }

	_FORCE_INLINE_ real_t dot(const Vector2 &p_other) const { return x * p_other.x + y * p_other.y; }
	_FORCE_INLINE_ real_t cross(const Vector2 &p_other) const { return x * p_other.y - y * p_other.x; }
	_FORCE_INLINE_ real_t length_squared() const { return x * x + y * y; }
	_FORCE_INLINE_ real_t length() const { return Math::sqrt(x * x + y * y); }
	_FORCE_INLINE_ real_t distance_squared_to(const Vector2 &p_other) const {
		return (x - p_other.x) * (x - p_other.x) + (y - p_other.y) * (y - p_other.y);
	}
	_FORCE_INLINE_ real_t distance_to(const Vector2 &p_other) const { return Math::sqrt(distance_squared_to(p_other)); }

	// Divides by the length; the zero vector stays as it is (no NaN from 0 / 0).
	_FORCE_INLINE_ void normalize() {
		real_t l = x * x + y * y;
		if (l != 0) {
			l = Math::sqrt(l);
			x /= l;
			y /= l;
		}
	}
	_FORCE_INLINE_ Vector2 normalized() const {
		Vector2 v = *this;
		v.normalize();
		return v;
	}

	// Component-wise rounding towards minus infinity; the sign of zero is kept.
	_FORCE_INLINE_ Vector2 floor() const { return Vector2(Math::floor(x), Math::floor(y)); }

	_FORCE_INLINE_ Vector2 linear_interpolate(const Vector2 &p_to, real_t p_weight) const {
		return Vector2(x + (p_to.x - x) * p_weight, y + (p_to.y - y) * p_weight);
	}
	// Catmull-Rom through p_pre_a, this, p_b, p_post_b; t = 0 gives this, t = 1 gives p_b.
	Vector2 cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_weight) const;

	bool is_equal_approx(const Vector2 &p_other) const;

	_FORCE_INLINE_ Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	_FORCE_INLINE_ Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	_FORCE_INLINE_ Vector2 operator*(const Vector2 &p_v) const { return Vector2(x * p_v.x, y * p_v.y); }
	_FORCE_INLINE_ Vector2 operator/(const Vector2 &p_v) const { return Vector2(x / p_v.x, y / p_v.y); }
	_FORCE_INLINE_ Vector2 operator*(real_t p_s) const { return Vector2(x * p_s, y * p_s); }
	_FORCE_INLINE_ Vector2 operator/(real_t p_s) const { return Vector2(x / p_s, y / p_s); }
	_FORCE_INLINE_ Vector2 operator-() const { return Vector2(-x, -y); }

	_FORCE_INLINE_ Vector2 &operator+=(const Vector2 &p_v) {
		x += p_v.x;
		y += p_v.y;
		return *this;
	}
	_FORCE_INLINE_ Vector2 &operator-=(const Vector2 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		return *this;
	}
	_FORCE_INLINE_ Vector2 &operator*=(const Vector2 &p_v) {
		x *= p_v.x;
		y *= p_v.y;
		return *this;
	}
	_FORCE_INLINE_ Vector2 &operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
		return *this;
	}
	_FORCE_INLINE_ Vector2 &operator/=(real_t p_s) {
		x /= p_s;
		y /= p_s;
		return *this;
	}

	// Exact comparison: NaN components never compare equal.
	_FORCE_INLINE_ bool operator==(const Vector2 &p_v) const { return x == p_v.x && y == p_v.y; }
	_FORCE_INLINE_ bool operator!=(const Vector2 &p_v) const { return x != p_v.x || y != p_v.y; }

	// "x, y", each with six decimals at most and trailing zeros trimmed.
	operator String() const;

	constexpr Vector2() :
			x(0), y(0) {}
	constexpr Vector2(real_t p_x, real_t p_y) :
			x(p_x), y(p_y) {}
};

_FORCE_INLINE_ Vector2 operator*(real_t p_s, const Vector2 &p_v) {
	return p_v * p_s;
}

typedef Vector2 Point2;
typedef Vector2 Size2;

#endif // ZARVO_VECTOR2_H
