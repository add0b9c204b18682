#include <gtest/gtest.h>

#include <cstddef>

#include "core/math/quat.h"
#include "tests/core/math/math_test_helpers.h"

static Quat rotation_about_y(float p_angle) {
	return Quat(0, Math::sin(p_angle * 0.5f), 0, Math::cos(p_angle * 0.5f));
}

TEST(Quat, LayoutIsXYZW) {
	static_assert(sizeof(Quat) == 16, "Quat is four floats");
	static_assert(offsetof(Quat, x) == 0 && offsetof(Quat, w) == 12, "x, y, z, w");
	Quat identity;
	EXPECT_EQ(identity, Quat(0, 0, 0, 1));
}

TEST(Quat, SlerpTakesTheShortPath) {
	Quat from;
	Quat to = rotation_about_y(1.0f);
	struct Case {
		float t;
		float angle;
	} cases[] = { { 0, 0 }, { 0.25f, 0.25f }, { 0.5f, 0.5f }, { 1, 1 } };
	for (const Case &c : cases) {
		EXPECT_TRUE(near_quat(from.slerp(to, c.t), rotation_about_y(c.angle), 1e-6f)) << "t " << c.t;
		// The negated target is the same rotation: the result does not change.
		EXPECT_TRUE(near_quat(from.slerp(-to, c.t), rotation_about_y(c.angle), 1e-6f)) << "t " << c.t;
	}
	// Weights outside [0, 1] extrapolate along the same arc.
	EXPECT_TRUE(near_quat(from.slerp(to, 2), rotation_about_y(2), 1e-6f));
}

TEST(Quat, SlerpOfNearlyEqualRotationsIsLinearAndNotNormalised) {
	Quat a = rotation_about_y(0.001f);
	Quat b = rotation_about_y(0.002f);
	ASSERT_GT(double(a.dot(b)), 1 - 0.00001);
	float t = 0.3f;
	Quat expected((1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z, (1 - t) * a.w + t * b.w);
	EXPECT_EQ(a.slerp(b, t), expected);

	// Parallel but of different lengths: a linear blend of the two, left unnormalised.
	EXPECT_EQ(Quat(0, 0, 0, 1).slerp(Quat(0, 0, 0, 2), 0.5f), Quat(0, 0, 0, 1.5f));
}

TEST(Quat, NormalizedOfZeroIsNaN) {
	EXPECT_EQ(Quat(0, 0, 3, 4).normalized(), Quat(0, 0, 0.6f, 0.8f));
	Quat n = Quat(0, 0, 0, 0).normalized();
	EXPECT_TRUE(std::isnan(n.w));
}

TEST(QuatInterpolationHelpers, SlerpniAndCubicSlerp) {
	Quat a(0, 0, 0, 1);
	Quat b = Quat(0, Math::sin(0.5f), 0, Math::cos(0.5f));
	// Nearly equal: the first unchanged, also at t = 1.
	Quat near(0.001f, 0, 0, 0.9999995f);
	EXPECT_EQ(a.slerpni(near, 1.0f), a);
	// q and -q: slerpni keeps q, slerp flips -q back to q.
	EXPECT_EQ(b.slerpni(-b, 0.5f), b);
	EXPECT_TRUE(b.slerp(-b, 0.5f).is_equal_approx(b));
	// Ends of the cubic form.
	EXPECT_TRUE(a.cubic_slerp(b, a, b, 0.0f).is_equal_approx(a));
	EXPECT_TRUE(a.cubic_slerp(b, a, b, 1.0f).is_equal_approx(b));
	// Halfway between rotations about one axis: the half rotation.
	EXPECT_TRUE(a.slerpni(b, 0.5f).is_equal_approx(Quat(0, Math::sin(0.25f), 0, Math::cos(0.25f))));
	// The product: identity on the left keeps the other, and order matters.
	Quat c(Math::sin(0.3f), 0, 0, Math::cos(0.3f));
	EXPECT_EQ(a * b, b);
	EXPECT_FALSE((b * c).is_equal_approx(c * b));
}
