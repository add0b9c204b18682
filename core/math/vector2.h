#ifndef ZARVO_VECTOR2_H
#define ZARVO_VECTOR2_H

// A 2D point, direction or size: two 32-bit floats x, y, in that order. The dynamic
// value type and the binary encodings store exactly these eight bytes.

#include "core/math/math_funcs.h"

class String;

struct Vector2 {
	enum Axis : int32_t {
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

	// The angle of the vector, and the signed angle from it to p_to, in radians.
	_FORCE_INLINE_ real_t angle() const { return Math::atan2(y, x); }
	_FORCE_INLINE_ real_t angle_to(const Vector2 &p_to) const { return Math::atan2(cross(p_to), dot(p_to)); }
	// The angle of the direction from p_to towards this point.
	_FORCE_INLINE_ real_t angle_to_point(const Vector2 &p_to) const { return Math::atan2(y - p_to.y, x - p_to.x); }
	_FORCE_INLINE_ Vector2 direction_to(const Vector2 &p_b) const { return (p_b - *this).normalized(); }
	// The squared length within 0.001 of 1.
	bool is_normalized() const;

	Vector2 posmod(real_t p_mod) const;
	Vector2 posmodv(const Vector2 &p_modv) const;
	// p_b scaled by (this · p_b) / (p_b · p_b); a zero p_b gives NaN.
	Vector2 project(const Vector2 &p_b) const;
	// Rotated towards p_to by p_weight of the angle between them, keeping this length.
	Vector2 slerp(const Vector2 &p_to, real_t p_weight) const;
	// p_to once it is within p_delta, else p_delta further along the way to it.
	Vector2 move_toward(const Vector2 &p_to, real_t p_delta) const;
	Vector2 rotated(real_t p_by) const;
	_FORCE_INLINE_ Vector2 tangent() const { return Vector2(y, -x); }
	Vector2 ceil() const;
	// Halves away from zero.
	Vector2 round() const;
	// Each component to the nearest multiple of the step (halves up); a zero step leaves it.
	Vector2 snapped(const Vector2 &p_by) const;
	_FORCE_INLINE_ real_t aspect() const { return x / y; }
	// this - n (this · n): the part of the vector along a surface of normal n.
	Vector2 slide(const Vector2 &p_normal) const;
	// The mirror image across the line along p_normal.
	Vector2 reflect(const Vector2 &p_normal) const;
	// The negated reflection: the bounce off a surface whose normal is p_normal.
	Vector2 bounce(const Vector2 &p_normal) const;
	Vector2 abs() const;
	// Shortened to p_length when longer.
	Vector2 clamped(real_t p_length) const;
	// -1 for a negative component, 1 otherwise (zeros and NaN included).
	Vector2 sign() const;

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
