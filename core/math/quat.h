#ifndef ZARVO_QUAT_H
#define ZARVO_QUAT_H

// A rotation quaternion: four 32-bit floats x, y, z, w, in that order; w is the scalar
// part and the identity is (0, 0, 0, 1).

#include "core/math/math_funcs.h"
#include "core/math/vector3.h"

class String;

class Quat {
public:
	real_t x;
	real_t y;
	real_t z;
	real_t w;

	_FORCE_INLINE_ real_t dot(const Quat &p_q) const { return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w; }
	_FORCE_INLINE_ real_t length_squared() const { return dot(*this); }
	_FORCE_INLINE_ real_t length() const { return Math::sqrt(length_squared()); }

	// Multiplies by the reciprocal of the length, computed once; a zero quaternion gives
	// NaNs.
	_FORCE_INLINE_ void normalize() { *this *= 1.0f / length(); }
	_FORCE_INLINE_ Quat normalized() const { return *this * (1.0f / length()); }

	// Shortest-arc spherical interpolation from this (t = 0) to p_to (t = 1), linear when
	// the two are very close. The result is not normalised.
	Quat slerp(const Quat &p_to, real_t p_weight) const;
	// Spherical interpolation that never flips p_to onto the shorter path; nearly equal
	// quaternions (|dot| above 0.9999) give this one unchanged.
	Quat slerpni(const Quat &p_to, real_t p_weight) const;
	// Cubic interpolation from this (t = 0) to p_b (t = 1) with the neighbours p_pre_a
	// and p_post_b.
	Quat cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const;

	// The squared length within 0.001 of 1.
	bool is_normalized() const;
	// The conjugate, which inverts a unit quaternion.
	_FORCE_INLINE_ Quat inverse() const { return Quat(-x, -y, -z, w); }

	// Euler angles in the YXZ order of Basis::set_euler.
	void set_euler(const Vector3 &p_euler);
	Vector3 get_euler() const;
	// The rotation of p_angle about p_axis, which is normalised here; a zero axis gives
	// the zero quaternion.
	void set_axis_angle(const Vector3 &p_axis, real_t p_angle);

	_FORCE_INLINE_ Quat operator+(const Quat &p_q) const { return Quat(x + p_q.x, y + p_q.y, z + p_q.z, w + p_q.w); }
	_FORCE_INLINE_ Quat operator-(const Quat &p_q) const { return Quat(x - p_q.x, y - p_q.y, z - p_q.z, w - p_q.w); }
	_FORCE_INLINE_ Quat operator-() const { return Quat(-x, -y, -z, -w); }
	_FORCE_INLINE_ Quat operator*(real_t p_s) const { return Quat(x * p_s, y * p_s, z * p_s, w * p_s); }
	_FORCE_INLINE_ Quat operator/(real_t p_s) const { return Quat(x / p_s, y / p_s, z / p_s, w / p_s); }

	// The Hamilton product: the rotation of p_q followed by this one.
	_FORCE_INLINE_ Quat operator*(const Quat &p_q) const {
		return Quat(w * p_q.x + x * p_q.w + y * p_q.z - z * p_q.y,
				w * p_q.y + y * p_q.w + z * p_q.x - x * p_q.z,
				w * p_q.z + z * p_q.w + x * p_q.y - y * p_q.x,
				w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
	}

	// p_v rotated by this quaternion, which is not normalised first: with u = (x, y, z),
	// v + 2 (w (u x v) + u x (u x v)).
	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_v) const {
		Vector3 u(x, y, z);
		Vector3 uv = u.cross(p_v);
		return p_v + ((uv * w) + u.cross(uv)) * 2.0f;
	}
	_FORCE_INLINE_ Quat &operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
		z *= p_s;
		w *= p_s;
		return *this;
	}

	_FORCE_INLINE_ bool operator==(const Quat &p_q) const { return x == p_q.x && y == p_q.y && z == p_q.z && w == p_q.w; }
	_FORCE_INLINE_ bool operator!=(const Quat &p_q) const { return !(*this == p_q); }

	bool is_equal_approx(const Quat &p_q) const;

	// "x, y, z, w".
	operator String() const;

	constexpr Quat() :
			x(0), y(0), z(0), w(1) {}
	constexpr Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w) :
			x(p_x), y(p_y), z(p_z), w(p_w) {}
};

#endif // ZARVO_QUAT_H
