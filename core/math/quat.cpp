/*
 * Builds rotation quaternions from angles and blends between them. The interpolations weight the
 * four components by sines of the angle between the inputs, so they expect unit quaternions and do
 * not renormalize. Cubic blending is layered on the two spherical ones, and Euler extraction goes
 * through Basis.
 */
#include "core/math/quat.h"

#include "core/math/basis.h"
#include "core/math/math_text.h"
#include "core/ustring.h"

Quat Quat::slerp(const Quat &p_to, real_t p_weight) const {
	Quat to1;
	real_t omega, cosom, sinom, scale0, scale1;

	cosom = dot(p_to);

	// The same rotation has two quaternions; interpolate towards the one on this
	// quaternion's hemisphere so that the path is the short one.
	if (cosom < 0) {
		cosom = -cosom;
		to1 = -p_to;
	} else {
		to1 = p_to;
	}

	// Also keeps acos within its domain: a dot product rounded just above 1 takes the linear
	// branch. At a right angle and weight 0.5, both scales are sin(45°) / 1 = 0.707.
	if ((1.0 - cosom) > CMP_EPSILON) {
		omega = Math::acos(cosom);
		sinom = Math::sin(omega);
		scale0 = Math::sin((1.0 - p_weight) * omega) / sinom;
		scale1 = Math::sin(p_weight * omega) / sinom;
	} else {
		// Nearly equal rotations: sin(omega) is too small to divide by.
		scale0 = 1.0f - p_weight;
		scale1 = p_weight;
	}

	return Quat(scale0 * x + scale1 * to1.x, scale0 * y + scale1 * to1.y, scale0 * z + scale1 * to1.z,
			scale0 * w + scale1 * to1.w);
}

Quat Quat::slerpni(const Quat &p_to, real_t p_weight) const {
	const real_t dot = this->dot(p_to);
	// Close to 1 or -1 the sine nears zero and the division below would blow up. This quaternion
	// is then returned whatever the weight, even at 1.
	if (Math::abs(double(dot)) > 0.9999) {
		return *this;
	}
	const real_t theta = Math::acos(dot);
	// Holds the reciprocal of the sine, so the factors below multiply by it.
	const real_t sin_t = 1.0f / Math::sin(theta);
	const real_t from_factor = real_t(Math::sin((1.0 - p_weight) * theta) * sin_t);
	const real_t to_factor = Math::sin(p_weight * theta) * sin_t;
	return Quat(from_factor * x + to_factor * p_to.x, from_factor * y + to_factor * p_to.y,
			from_factor * z + to_factor * p_to.z, from_factor * w + to_factor * p_to.w);
}

Quat Quat::cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const {
	// Only this step may take the shorter arc, so at weight 1 the result can be -p_b, which is the
	// same rotation.
	const Quat along = slerp(p_b, p_weight);
	const Quat outer = p_pre_a.slerpni(p_post_b, p_weight);
	// Zero at both ends, so the result passes through this and p_b.
	const real_t bend = real_t((1.0 - p_weight) * p_weight * 2);
	return along.slerpni(outer, bend);
}

bool Quat::is_normalized() const {
	// Testing the square avoids a root; the length itself may be off by about 0.0005.
	const real_t squared = length_squared();
	return squared == 1.0f || Math::abs(squared - 1.0f) < 0.001f;
}

// Rotates about z first, then x, then y. The a1, a2, a3 suffixes follow the product order, so they
// stand for y, x and z.
void Quat::set_euler(const Vector3 &p_euler) {
	const real_t half_a1 = p_euler.y * 0.5f;
	const real_t half_a2 = p_euler.x * 0.5f;
	const real_t half_a3 = p_euler.z * 0.5f;

	const real_t cos_a1 = Math::cos(half_a1);
	const real_t sin_a1 = Math::sin(half_a1);
	const real_t cos_a2 = Math::cos(half_a2);
	const real_t sin_a2 = Math::sin(half_a2);
	const real_t cos_a3 = Math::cos(half_a3);
	const real_t sin_a3 = Math::sin(half_a3);

	// The product Ry · Rx · Rz written out.
	x = cos_a3 * cos_a1 * sin_a2 + sin_a3 * cos_a2 * sin_a1;
	y = cos_a3 * cos_a2 * sin_a1 - sin_a3 * cos_a1 * sin_a2;
	z = cos_a1 * cos_a2 * sin_a3 - sin_a1 * sin_a2 * cos_a3;
	w = sin_a1 * sin_a2 * sin_a3 + cos_a3 * cos_a1 * cos_a2;
}

Vector3 Quat::get_euler() const {
	return Basis(*this).get_euler();
}

void Quat::set_axis_angle(const Vector3 &p_axis, real_t p_angle) {
	const real_t d = p_axis.length();
	if (d == 0) {
		x = y = z = w = 0;
		return;
	}
	const double half = double(p_angle) * 0.5;
	const real_t sin_angle = real_t(Math::sin(half));
	const real_t cos_angle = real_t(Math::cos(half));
	// Dividing by d normalizes the axis: (0, 2, 0) with an angle of pi gives s = 0.5 and the
	// quaternion (0, 1, 0, 0).
	const real_t s = sin_angle / d;
	x = p_axis.x * s;
	y = p_axis.y * s;
	z = p_axis.z * s;
	w = cos_angle;
}

// Compares components, not rotations: q and -q turn vectors alike but do not match here.
bool Quat::is_equal_approx(const Quat &p_q) const {
	return Math::is_equal_approx(x, p_q.x) && Math::is_equal_approx(y, p_q.y) && Math::is_equal_approx(z, p_q.z) &&
			Math::is_equal_approx(w, p_q.w);
}

Quat::operator String() const {
	return math_real_text(x) + ", " + math_real_text(y) + ", " + math_real_text(z) + ", " + math_real_text(w);
}
