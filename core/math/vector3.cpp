#include "core/math/vector3.h"

#include "core/math/basis.h"
#include "core/math/math_text.h"
#include "core/ustring.h"

Vector3 Vector3::cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b, real_t p_weight) const {
	Vector3 p0 = p_pre_a;
	Vector3 p1 = *this;
	Vector3 p2 = p_b;
	Vector3 p3 = p_post_b;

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
