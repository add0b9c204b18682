#include "core/math/vector2.h"

#include "core/math/math_text.h"
#include "core/ustring.h"

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_weight) const {
	Vector2 p0 = p_pre_a;
	Vector2 p1 = *this;
	Vector2 p2 = p_b;
	Vector2 p3 = p_post_b;

	real_t t = p_weight;
	real_t t2 = t * t;
	real_t t3 = t2 * t;

	// Each term in the order of the Catmull-Rom polynomial, summed left to right.
	Vector2 out = ((p1 * 2.0f) + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
						  (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
			0.5f;
	return out;
}

bool Vector2::is_equal_approx(const Vector2 &p_other) const {
	return Math::is_equal_approx(x, p_other.x) && Math::is_equal_approx(y, p_other.y);
}

Vector2::operator String() const {
	return math_real_text(x) + ", " + math_real_text(y);
}
