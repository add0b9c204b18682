/*
 * Checks the three-float vector: layout, cross product, normalizing, rotation about an axis and
 * cubic interpolation. Results that pass through sine and cosine are compared with near3, the
 * others exactly or by their bits.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "core/math/vector3.h"
#include "tests/core/math/math_test_helpers.h"

static const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Vector3, LayoutIsThreeFloats) {
	static_assert(sizeof(Vector3) == 12, "Vector3 is three floats");
	static_assert(offsetof(Vector3, x) == 0 && offsetof(Vector3, y) == 4 && offsetof(Vector3, z) == 8, "x, y, z");
	Vector3 v(1, 2, 3);
	EXPECT_EQ(v[0], 1);
	EXPECT_EQ(v[2], 3);
}

TEST(Vector3, CrossAndNormalize) {
	EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
	EXPECT_EQ(Vector3(0, 3, 4).normalized(), Vector3(0, 0.6f, 0.8f));

	// The zero vector becomes +0 in every component (no NaN).
	Vector3 z = Vector3(-0.0f, 0, -0.0f).normalized();
	// Compared by bits, since == would let -0 pass. Vector2 differs here: it hands its zero vector
	// back with the sign kept.
	EXPECT_TRUE(same_bits(z.x, 0.0f) && same_bits(z.y, 0.0f) && same_bits(z.z, 0.0f));
	// The square, 1e-60, is below the smallest float, so the length counts as 0 and the result is
	// the zero vector, not the input.
	EXPECT_EQ(Vector3(1e-30f, 0, 0).normalized(), Vector3());

	Vector3 n = Vector3(NaN, 0, 0).normalized();
	EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
}

TEST(Vector3, RotateAboutAxis) {
	const float half_pi = float(Math_PI / 2);
	struct Case {
		Vector3 v, axis;
		float angle;
		Vector3 expected;
	} cases[] = {
		// Counter-clockwise seen from the tip of the axis.
		{ Vector3(1, 0, 0), Vector3(0, 0, 1), half_pi, Vector3(0, 1, 0) },
		// All components are read before any is written.
		{ Vector3(1, 2, 3), Vector3(0, 0, 1), half_pi, Vector3(-2, 1, 3) },
		{ Vector3(0, 1, 0), Vector3(1, 0, 0), half_pi, Vector3(0, 0, 1) },
		{ Vector3(1, 0, 0), Vector3(0, 1, 0), float(Math_PI), Vector3(-1, 0, 0) },
		{ Vector3(1, 0, 0), Vector3(Math_SQRT12, Math_SQRT12, 0), float(Math_PI), Vector3(0, 1, 0) },
		{ Vector3(5, -1, 2), Vector3(0, 0, 1), 0, Vector3(5, -1, 2) },
	};
	for (const Case &c : cases) {
		Vector3 v = c.v;
		v.rotate_about_axis(c.axis, c.angle);
		// The cosine of a float half pi is not exactly 0, hence the tolerance. A quarter turn
		// about z maps (x, y, z) to (-y, x, z), so (1, 2, 3) gives (-2, 1, 3).
		EXPECT_TRUE(near3(v, c.expected)) << c.v << " about " << c.axis;
		// c.v is still untouched, so the copying form starts from the same input and must agree
		// exactly with the one in place.
		EXPECT_EQ(c.v.rotated(c.axis, c.angle), v);
	}

	// The axis is taken as given: a zero axis gives the scaled identity c·I.
	Vector3 v(1, 2, 3);
	v.rotate_about_axis(Vector3(), half_pi);
	EXPECT_TRUE(near3(v, Vector3(0, 0, 0)));
}

TEST(Vector3, CubicInterpolate) {
	Vector3 p0(0, 0, 0), p1(1, 1, -1), p2(2, 4, -2), p3(3, 9, -3);
	EXPECT_EQ(p1.cubic_interpolate(p2, p0, p3, 0), p1);
	EXPECT_EQ(p1.cubic_interpolate(p2, p0, p3, 1), p2);
	EXPECT_EQ(p1.cubic_interpolate(p2, p0, p3, 0.5f), Vector3(1.5f, 2.25f, -1.5f));
}
