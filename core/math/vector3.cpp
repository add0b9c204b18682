/*
 * Computes interpolation, rotation, comparison, componentwise rounding and modulus, projection and
 * mirroring for vectors, plus conversion to text and matrices. Apart from rotate_about_axis, which
 * overwrites the vector, the methods leave it unchanged and return a new value. slerp takes its
 * angle from angle_to and turns a copy through rotated, while bounce negates reflect. Normals
 * passed in are used as they come, so slide, reflect and bounce need unit length.
 */
#include "core/math/vector3.h"

#include "core/math/basis.h"
#include "core/math/math_text.h"
#include "core/ustring.h"

Vector3 Vector3::cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_weight) const {
	Vector3 p0 = p_pre_a;
	Vector3 p1 = *this;
	Vector3 p2 = p_b;
	Vector3 p3 = p_post_b;

	// The weight is not clamped. At t = 1 the terms add up to 2 * p2, which the final 0.5 turns
	// into p_b.
	real_t t = p_weight;
	real_t t2 = t * t;
	real_t t3 = t2 * t;

	// Each term in the order of the Catmull-Rom polynomial, summed left to right.
	Vector3 out = ((p1 * 2.0f) + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
						  (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
			0.5f;
	return out;
}

void Vector3::rotate_about_axis(const Vector3 &p_axis, real_t p_angle) {
	// xform reads the whole vector before building the result.
	*this = Basis(p_axis, p_angle).xform(*this);
}

bool Vector3::is_equal_approx(const Vector3 &p_other) const {
	return Math::is_equal_approx(x, p_other.x) && Math::is_equal_approx(y, p_other.y) &&
			Math::is_equal_approx(z, p_other.z);
}

Vector3::operator String() const {
	return math_real_text(x) + ", " + math_real_text(y) + ", " + math_real_text(z);
}

real_t Vector3::angle_to(const Vector3 &p_to) const {
	// Both arguments scale with the product of the two lengths, so neither vector needs
	// normalising.
	return Math::atan2(cross(p_to).length(), dot(p_to));
}

bool Vector3::is_normalized() const {
	// Comparing the square avoids a root: length 1.0004 squares to about 1.0008 and passes, 1.0006
	// to about 1.0012 and fails.
	const real_t squared = length_squared();
	return squared == 1.0f || Math::abs(squared - 1.0f) < 0.001f;
}

Vector3 Vector3::snapped(const Vector3 &p_by) const {
	return Vector3(real_t(Math::stepify(x, p_by.x)), real_t(Math::stepify(y, p_by.y)),
			real_t(Math::stepify(z, p_by.z)));
}

Vector3 Vector3::slerp(const Vector3 &p_to, real_t p_weight) const {
	const real_t theta = angle_to(p_to);
	return rotated(cross(p_to).normalized(), theta * p_weight);
}

Vector3 Vector3::move_toward(const Vector3 &p_to, real_t p_delta) const {
	const Vector3 difference = p_to - *this;
	const real_t distance = difference.length();
	// Also a difference too small to divide by.
	if (distance <= p_delta || double(distance) < CMP_EPSILON) {
		return p_to;
	}
	// From (0, 0, 0) towards (3, 4, 0) with p_delta 2, the distance is 5 and the result (1.2, 1.6,
	// 0). A negative p_delta moves away from p_to.
	return *this + difference / distance * p_delta;
}

Vector3 Vector3::abs() const {
	return Vector3(Math::abs(x), Math::abs(y), Math::abs(z));
}

Vector3 Vector3::floor() const {
	return Vector3(Math::floor(x), Math::floor(y), Math::floor(z));
}

Vector3 Vector3::ceil() const {
	return Vector3(Math::ceil(x), Math::ceil(y), Math::ceil(z));
}

Vector3 Vector3::round() const {
	return Vector3(Math::round(x), Math::round(y), Math::round(z));
}

Vector3 Vector3::posmod(real_t p_mod) const {
	return Vector3(Math::fposmod(x, p_mod), Math::fposmod(y, p_mod), Math::fposmod(z, p_mod));
}

Vector3 Vector3::posmodv(const Vector3 &p_modv) const {
	return Vector3(Math::fposmod(x, p_modv.x), Math::fposmod(y, p_modv.y), Math::fposmod(z, p_modv.z));
}

Vector3 Vector3::project(const Vector3 &p_b) const {
	return p_b * (dot(p_b) / p_b.length_squared());
}

Vector3 Vector3::slide(const Vector3 &p_normal) const {
	return *this - p_normal * dot(p_normal);
}

Vector3 Vector3::reflect(const Vector3 &p_normal) const {
	// With normal (0, 1, 0), (1, -1, 0) reflects to (-1, -1, 0), which bounce turns into (1, 1,
	// 0).
	return p_normal * 2.0f * dot(p_normal) - *this;
}

Vector3 Vector3::bounce(const Vector3 &p_normal) const {
	return -reflect(p_normal);
}

Vector3 Vector3::sign() const {
	return Vector3(x < 0 ? -1.0f : 1.0f, y < 0 ? -1.0f : 1.0f, z < 0 ? -1.0f : 1.0f);
}

Basis Vector3::outer(const Vector3 &p_b) const {
	return Basis(p_b * x, p_b * y, p_b * z);
}

Basis Vector3::to_diagonal_matrix() const {
	return Basis(x, 0, 0, 0, y, 0, 0, 0, z);
}
