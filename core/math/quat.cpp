#include "core/math/quat.h"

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
	const Quat &from = *this;
	real_t dot = from.dot(p_to);
	if (Math::abs(double(dot)) > 0.9999) {
		return from;
	}
	real_t theta = Math::acos(dot);
	real_t sin_t = 1.0f / Math::sin(theta);
	real_t new_factor = real_t(::sin(double(1.0f - p_weight) * double(theta))) * sin_t;
	real_t inv_factor = Math::sin(p_weight * theta) * sin_t;
	return Quat(new_factor * from.x + inv_factor * p_to.x, new_factor * from.y + inv_factor * p_to.y,
			new_factor * from.z + inv_factor * p_to.z, new_factor * from.w + inv_factor * p_to.w);
}

Quat Quat::cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const {
	real_t t2 = real_t((1.0 - double(p_weight)) * double(p_weight) * 2.0);
	Quat sp = this->slerp(p_b, p_weight);
	Quat sq = p_pre_a.slerpni(p_post_b, p_weight);
	return sp.slerpni(sq, t2);
}

bool Quat::is_equal_approx(const Quat &p_q) const {
	return Math::is_equal_approx(x, p_q.x) && Math::is_equal_approx(y, p_q.y) && Math::is_equal_approx(z, p_q.z) &&
			Math::is_equal_approx(w, p_q.w);
}

Quat::operator String() const {
	return math_real_text(x) + ", " + math_real_text(y) + ", " + math_real_text(z) + ", " + math_real_text(w);
}
