#ifndef ZARVO_VECTOR3_H
#define ZARVO_VECTOR3_H

// A 3D point or direction: three 32-bit floats x, y, z, in that order.

#include "core/math/math_funcs.h"

class Basis;
class String;

struct Vector3 {
	enum Axis : int32_t {
		AXIS_X,
		AXIS_Y,
		AXIS_Z,
	};

	union {
		struct {
			real_t x;
			real_t y;
			real_t z;
		};
		real_t coord[3];
	};

	_FORCE_INLINE_ real_t &operator[](int p_axis) { return coord[p_axis]; }
	_FORCE_INLINE_ const real_t &operator[](int p_axis) const { return coord[p_axis]; }

	_FORCE_INLINE_ real_t dot(const Vector3 &p_b) const { return x * p_b.x + y * p_b.y + z * p_b.z; }
	_FORCE_INLINE_ Vector3 cross(const Vector3 &p_b) const {
		return Vector3(y * p_b.z - z * p_b.y, z * p_b.x - x * p_b.z, x * p_b.y - y * p_b.x);
	}
	_FORCE_INLINE_ real_t length_squared() const { return x * x + y * y + z * z; }
	_FORCE_INLINE_ real_t length() const { return Math::sqrt(x * x + y * y + z * z); }
	_FORCE_INLINE_ real_t distance_squared_to(const Vector3 &p_b) const { return (p_b - *this).length_squared(); }
	_FORCE_INLINE_ real_t distance_to(const Vector3 &p_b) const { return (p_b - *this).length(); }

	// Divides by the length; a vector of squared length 0 becomes (0, 0, 0).
	_FORCE_INLINE_ void normalize() {
		real_t l = x * x + y * y + z * z;
		if (l == 0) {
			x = y = z = 0;
		} else {
			l = Math::sqrt(l);
			x /= l;
			y /= l;
			z /= l;
		}
	}
	_FORCE_INLINE_ Vector3 normalized() const {
		Vector3 v = *this;
		v.normalize();
		return v;
	}

	_FORCE_INLINE_ Vector3 linear_interpolate(const Vector3 &p_to, real_t p_weight) const {
		return Vector3(x + (p_to.x - x) * p_weight, y + (p_to.y - y) * p_weight, z + (p_to.z - z) * p_weight);
	}
	// Catmull-Rom through p_pre_a, this, p_b, p_post_b; t = 0 gives this, t = 1 gives p_b.
	Vector3 cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_weight) const;

	// Rotates this vector in place about a unit axis (the axis is not normalised).
	void rotate_about_axis(const Vector3 &p_axis, real_t p_angle);
	Vector3 rotated(const Vector3 &p_axis, real_t p_angle) const {
		Vector3 v = *this;
		v.rotate_about_axis(p_axis, p_angle);
		return v;
	}

	bool is_equal_approx(const Vector3 &p_other) const;

	// The index of the smallest component, ties going to the later axis, and of the
	// largest, ties going to the earlier one.
	_FORCE_INLINE_ int min_axis() const { return x < y ? (x < z ? 0 : 2) : (y < z ? 1 : 2); }
	_FORCE_INLINE_ int max_axis() const { return x < y ? (y < z ? 2 : 1) : (x < z ? 2 : 0); }
	// The unsigned angle to p_to, 0 to pi.
	real_t angle_to(const Vector3 &p_to) const;
	_FORCE_INLINE_ Vector3 direction_to(const Vector3 &p_b) const { return (p_b - *this).normalized(); }
	// The squared length within 0.001 of 1.
	bool is_normalized() const;
	_FORCE_INLINE_ Vector3 inverse() const { return Vector3(1.0f / x, 1.0f / y, 1.0f / z); }
	// Each component to the nearest multiple of its step (halves up); a zero step leaves it.
	Vector3 snapped(const Vector3 &p_by) const;
	// Turned about the normal of this and p_to by p_weight of the angle between them,
	// keeping this length. Opposite vectors have no such normal and pass through zero.
	Vector3 slerp(const Vector3 &p_to, real_t p_weight) const;
	// p_to once it is within p_delta, else p_delta further along the way to it.
	Vector3 move_toward(const Vector3 &p_to, real_t p_delta) const;
	Vector3 abs() const;
	Vector3 floor() const;
	Vector3 ceil() const;
	// Halves away from zero.
	Vector3 round() const;
	Vector3 posmod(real_t p_mod) const;
	Vector3 posmodv(const Vector3 &p_modv) const;
	// p_b scaled by (this · p_b) / (p_b · p_b); a zero p_b gives NaN.
	Vector3 project(const Vector3 &p_b) const;
	// this - n (this · n).
	Vector3 slide(const Vector3 &p_normal) const;
	// The mirror image across the line along p_normal.
	Vector3 reflect(const Vector3 &p_normal) const;
	// The negated reflection: the bounce off a surface whose normal is p_normal.
	Vector3 bounce(const Vector3 &p_normal) const;
	// -1 for a negative component, 1 otherwise (zeros and NaN included).
	Vector3 sign() const;
	// Element (i, j) = this[i] · p_b[j].
	Basis outer(const Vector3 &p_b) const;
	Basis to_diagonal_matrix() const;

	_FORCE_INLINE_ Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	_FORCE_INLINE_ Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	_FORCE_INLINE_ Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	_FORCE_INLINE_ Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	_FORCE_INLINE_ Vector3 operator*(real_t p_s) const { return Vector3(x * p_s, y * p_s, z * p_s); }
	_FORCE_INLINE_ Vector3 operator/(real_t p_s) const { return Vector3(x / p_s, y / p_s, z / p_s); }
	_FORCE_INLINE_ Vector3 operator-() const { return Vector3(-x, -y, -z); }

	_FORCE_INLINE_ Vector3 &operator+=(const Vector3 &p_v) {
		x += p_v.x;
		y += p_v.y;
		z += p_v.z;
		return *this;
	}
	_FORCE_INLINE_ Vector3 &operator-=(const Vector3 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		z -= p_v.z;
		return *this;
	}
	_FORCE_INLINE_ Vector3 &operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
		z *= p_s;
		return *this;
	}
	_FORCE_INLINE_ Vector3 &operator/=(real_t p_s) {
		x /= p_s;
		y /= p_s;
		z /= p_s;
		return *this;
	}

	// Exact comparison: NaN components never compare equal.
	_FORCE_INLINE_ bool operator==(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	_FORCE_INLINE_ bool operator!=(const Vector3 &p_v) const { return x != p_v.x || y != p_v.y || z != p_v.z; }

	// "x, y, z", each with six decimals at most and trailing zeros trimmed.
	operator String() const;

	constexpr Vector3() :
			x(0), y(0), z(0) {}
	constexpr Vector3(real_t p_x, real_t p_y, real_t p_z) :
			x(p_x), y(p_y), z(p_z) {}
};

_FORCE_INLINE_ Vector3 operator*(real_t p_s, const Vector3 &p_v) {
	return p_v * p_s;
}

#endif // ZARVO_VECTOR3_H
