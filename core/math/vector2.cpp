/*
 * Holds the longer Vector2 operations: interpolation, rotation, projection, rounding and the
 * responses to a surface normal. They return new values and leave the vector itself unchanged.
 * slerp relies on rotated and bounce on reflect, so a change to either helper changes both.
 */
#include "core/math/vector2.h"

#include "core/math/math_text.h"
#include "core/ustring.h"

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b, real_t p_weight) const {
	Vector2 p0 = p_pre_a;
	Vector2 p1 = *this;
	Vector2 p2 = p_b;
	Vector2 p3 = p_post_b;

	// At t = 0.5 the result is (9 (p1 + p2) - p0 - p3) / 16. The slope at p1 is (p2 - p0) / 2,
	// which lets neighbouring segments join smoothly.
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

bool Vector2::is_normalized() const {
	const real_t squared = length_squared();
	// Compares squares to avoid the root; the length itself may be off by about 0.0005.
	return squared == 1.0f || Math::abs(squared - 1.0f) < 0.001f;
}

Vector2 Vector2::posmod(real_t p_mod) const {
	return Vector2(Math::fposmod(x, p_mod), Math::fposmod(y, p_mod));
}

Vector2 Vector2::posmodv(const Vector2 &p_modv) const {
	return Vector2(Math::fposmod(x, p_modv.x), Math::fposmod(y, p_modv.y));
}

Vector2 Vector2::project(const Vector2 &p_b) const {
	// The length of p_b cancels out: (3, 4) onto (2, 0) gives 6 / 4 = 1.5 times p_b, which is (3,
	// 0).
	return p_b * (dot(p_b) / p_b.length_squared());
}

Vector2 Vector2::slerp(const Vector2 &p_to, real_t p_weight) const {
	// The angle is signed, so the turn takes the shorter way; the length of p_to has no effect.
	return rotated(angle_to(p_to) * p_weight);
}

Vector2 Vector2::move_toward(const Vector2 &p_to, real_t p_delta) const {
	const Vector2 difference = p_to - *this;
	const real_t distance = difference.length();
	// Also a difference too small to divide by.
	if (distance <= p_delta || double(distance) < CMP_EPSILON) {
		return p_to;
	}
	return *this + difference / distance * p_delta;
}

Vector2 Vector2::rotated(real_t p_by) const {
	// Goes through angle and length, so even a turn by 0 may change the last bits.
	const real_t to = angle() + p_by;
	return Vector2(Math::cos(to), Math::sin(to)) * length();
}

Vector2 Vector2::ceil() const {
	return Vector2(Math::ceil(x), Math::ceil(y));
}

Vector2 Vector2::round() const {
	return Vector2(Math::round(x), Math::round(y));
}

Vector2 Vector2::snapped(const Vector2 &p_by) const {
	return Vector2(real_t(Math::stepify(x, p_by.x)), real_t(Math::stepify(y, p_by.y)));
}

Vector2 Vector2::slide(const Vector2 &p_normal) const {
	// Needs a unit normal, as do reflect and bounce. For (3, -4) and the normal (0, 1), slide
	// gives (3, 0), reflect (-3, -4) and bounce (3, 4).
	return *this - p_normal * dot(p_normal);
}

Vector2 Vector2::reflect(const Vector2 &p_normal) const {
	return p_normal * 2.0f * dot(p_normal) - *this;
}

Vector2 Vector2::bounce(const Vector2 &p_normal) const {
	return -reflect(p_normal);
}

Vector2 Vector2::abs() const {
	return Vector2(Math::abs(x), Math::abs(y));
}

Vector2 Vector2::clamped(real_t p_length) const {
	const real_t l = length();
	Vector2 v = *this;
	// The test for l > 0 keeps the zero vector away from the division. (6, 8) clamped to 5 becomes
	// (3, 4).
	if (l > 0 && p_length < l) {
		v /= l;
		v *= p_length;
	}
	return v;
}

Vector2 Vector2::sign() const {
	return Vector2(x < 0 ? -1.0f : 1.0f, y < 0 ? -1.0f : 1.0f);
}
