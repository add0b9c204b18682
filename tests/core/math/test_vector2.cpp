/*
 * Checks the two-float vector: layout, normalizing, floor, dot product and distances, cubic
 * interpolation and both kinds of equality. Several tests walk a table of inputs and expected
 * results, and same_bits takes over where the sign of a zero matters. NaN and infinity are fed in
 * on purpose, to fix what comes out of them.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "core/math/vector2.h"
#include "tests/core/math/math_test_helpers.h"

static const float NaN = std::numeric_limits<float>::quiet_NaN();
static const float INF = std::numeric_limits<float>::infinity();

TEST(Vector2, LayoutIsTwoFloatsXThenY) {
	static_assert(sizeof(Vector2) == 8, "Vector2 is two floats");
	static_assert(offsetof(Vector2, x) == 0 && offsetof(Vector2, y) == 4, "x, then y");
	Size2 s(3, 4);
	EXPECT_EQ(s.width, 3);
	EXPECT_EQ(s.height, 4);
	EXPECT_EQ(s[1], 4);
}

TEST(Vector2, NormalizedKeepsTheZeroVector) {
	struct Case {
		Vector2 in, expected;
	} cases[] = {
		{ Vector2(3, 4), Vector2(0.6f, 0.8f) },
		{ Vector2(0, -2), Vector2(0, -1) },
		{ Vector2(0, 0), Vector2(0, 0) },
		// The squared length underflows to 0: returned unchanged rather than divided by 0.
		{ Vector2(1e-30f, 0), Vector2(1e-30f, 0) },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.in.normalized(), c.expected) << c.in;
	}
	// The == operator takes -0 and +0 as equal, so only a comparison of bits shows that the sign
	// was kept.
	Vector2 negative_zero = Vector2(-0.0f, 0).normalized();
	EXPECT_TRUE(same_bits(negative_zero.x, -0.0f));

	Vector2 nan = Vector2(NaN, 1).normalized();
	EXPECT_TRUE(std::isnan(nan.x) && std::isnan(nan.y));
	// The length is infinite, so x becomes infinity over infinity, which is NaN, and y becomes 1
	// over infinity, which is 0.
	Vector2 inf = Vector2(INF, 1).normalized();
	EXPECT_TRUE(std::isnan(inf.x));
	EXPECT_EQ(inf.y, 0);
}

TEST(Vector2, FloorRoundsDownAndKeepsSpecialValues) {
	struct Case {
		float in, expected;
	} cases[] = {
		{ 1.7f, 1 },
		{ -0.5f, -1 },
		{ -1.0f, -1 },
		{ 8388608.0f, 8388608.0f },
		{ -8388609.0f, -8388609.0f },
		{ 1e30f, 1e30f },
		{ INF, INF },
		{ -INF, -INF },
		{ -0.0f, -0.0f },
		{ 0.0f, 0.0f },
	};
	// -0.5 tells floor from truncation, which would give 0. From 8388608, which is 2^23, floats
	// have no fraction left, and 1e30 fits no integer type, so these must come back unchanged.
	for (const Case &c : cases) {
		Vector2 f = Vector2(c.in, c.in).floor();
		EXPECT_TRUE(same_bits(f.x, c.expected) && same_bits(f.y, c.expected)) << c.in << " gave " << f;
	}
	EXPECT_TRUE(std::isnan(Vector2(NaN, 0).floor().x));
}

TEST(Vector2, DotAndDistances) {
	Vector2 a(1, 2), b(4, 6);
	EXPECT_EQ(a.dot(b), 16);
	EXPECT_EQ(a.distance_squared_to(b), 25);
	EXPECT_EQ(a.distance_to(b), 5);
	EXPECT_EQ(b.length(), Math::sqrt(52.0f));
	EXPECT_EQ(Vector2().length(), 0);
}

TEST(Vector2, CubicInterpolateThroughFourPoints) {
	Vector2 p0(0, 0), p1(1, 1), p2(2, 4), p3(3, 9);
	struct Case {
		float t;
		Vector2 expected;
	} cases[] = {
		{ 0, p1 },
		{ 1, p2 },
		{ 0.5f, Vector2(1.5f, 2.25f) },
		// t is not clamped; evenly spaced points on a parabola are reproduced exactly.
		{ 2, Vector2(3, 9) },
		{ -1, p0 },
	};
	// The points are (x, x squared) and x is 1 + t: 0.5 gives (1.5, 2.25), 2 reaches p3 and -1
	// reaches p0.
	for (const Case &c : cases) {
		EXPECT_EQ(p1.cubic_interpolate(p2, p0, p3, c.t), c.expected) << "t " << c.t;
	}
}

TEST(Vector2, IsEqualApprox) {
	struct Case {
		Vector2 a, b;
		bool expected;
	} cases[] = {
		{ Vector2(0, 0), Vector2(0.000009f, 0), true },
		{ Vector2(1000, 0), Vector2(1000.009f, 0), true },
		{ Vector2(0.000009f, 0), Vector2(0, 0), true },
		{ Vector2(0, 0), Vector2(0, 0.00002f), false },
		{ Vector2(1, 1), Vector2(1.001f, 1), false },
		{ Vector2(NaN, 0), Vector2(NaN, 0), false },
		{ Vector2(0, NaN), Vector2(0, NaN), false },
	};
	// The tolerance grows with the values: a gap of 0.009 passes near 1000, while 0.001 fails near
	// 1. Near zero a fixed floor applies, between 0.000009 and 0.00002.
	for (const Case &c : cases) {
		EXPECT_EQ(c.a.is_equal_approx(c.b), c.expected) << c.a << " ~ " << c.b;
	}
	EXPECT_FALSE(Vector2(NaN, 0) == Vector2(NaN, 0));
	EXPECT_TRUE(Vector2(NaN, 0) != Vector2(NaN, 0));
}
