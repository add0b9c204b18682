#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/math/transform_2d.h"
#include "tests/core/math/math_test_helpers.h"
#include "tests/test_utils.h"

static const float NaN = std::numeric_limits<float>::quiet_NaN();
static const float HALF_PI = float(Math_PI / 2);

// Rotation by p_rot, then scale per axis, then the origin.
static Transform2D make_transform(real_t p_rot, const Vector2 &p_scale, const Vector2 &p_origin) {
	real_t c = Math::cos(p_rot), s = Math::sin(p_rot);
	return Transform2D(c * p_scale.x, s * p_scale.x, -s * p_scale.y, c * p_scale.y, p_origin.x, p_origin.y);
}

static ::testing::AssertionResult near_xform(const Transform2D &p_a, const Transform2D &p_b, float p_tol = 1e-5f) {
	for (int i = 0; i < 3; i++) {
		if (!near2(p_a.elements[i], p_b.elements[i], p_tol)) {
			return ::testing::AssertionFailure() << "element " << i << ": " << p_a.elements[i] << " vs " << p_b.elements[i];
		}
	}
	return ::testing::AssertionSuccess();
}

TEST(Transform2D, LayoutIsXAxisYAxisOrigin) {
	static_assert(sizeof(Transform2D) == 24, "three Vector2");
	Transform2D t(1, 2, 3, 4, 5, 6);
	float f[6];
	memcpy(f, &t, sizeof(f));
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(f[i], float(i + 1));
	}
	EXPECT_EQ(t.xform(Vector2(1, 0)), Vector2(6, 8));
	EXPECT_EQ(t.xform(Vector2(0, 1)), Vector2(8, 10));
	EXPECT_EQ(t.basis_determinant(), -2);
}

TEST(Transform2D, InvertAffine) {
	Transform2D t(2, 1, -1, 3, 5, 7);
	Transform2D inv = t.affine_inverse();
	EXPECT_TRUE(near_xform(inv, Transform2D(0.428571f, -0.142857f, 0.142857f, 0.285714f, -3.142857f, -1.285714f)));
	EXPECT_TRUE(near_xform(t * inv, Transform2D()));
	EXPECT_TRUE(near2(inv.xform(t.xform(Vector2(-4, 9))), Vector2(-4, 9), 1e-5f));

	// Singular: infinities and NaNs, and no report.
	ReportCapture capture;
	Transform2D singular(1, 2, 2, 4, 1, 1);
	singular.invert_affine();
	EXPECT_FALSE(std::isfinite(singular.elements[0].x));
	Transform2D zero(0, 0, 0, 0, 0, 0);
	zero.invert_affine();
	EXPECT_TRUE(std::isnan(zero.elements[2].x));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(Transform2D, CompositionAppliesTheOtherFirst) {
	Transform2D a(0, 1, -1, 0, 10, 0); // quarter turn, then move by (10, 0)
	Transform2D b(2, 0, 0, 2, 1, 1); // double, then move by (1, 1)
	Transform2D ab = a * b;
	EXPECT_EQ(ab, Transform2D(0, 2, -2, 0, 9, 1));
	for (const Vector2 &p : { Vector2(0, 0), Vector2(1, 2), Vector2(-3, 0.5f) }) {
		EXPECT_EQ(ab.xform(p), a.xform(b.xform(p))) << p;
	}
	Transform2D in_place = a;
	in_place *= b;
	EXPECT_EQ(in_place, ab);
}

TEST(Transform2D, RotationAndScale) {
	Transform2D r;
	r.set_rotation_and_origin(0.5f, Vector2(3, 4));
	EXPECT_EQ(r, Transform2D(Math::cos(0.5f), Math::sin(0.5f), -Math::sin(0.5f), Math::cos(0.5f), 3, 4));
	EXPECT_EQ(r.get_rotation(), Math::atan2(Math::sin(0.5f), Math::cos(0.5f)));
	EXPECT_EQ(Transform2D(0.5f, Vector2(3, 4)), r);

	struct Case {
		Transform2D t;
		Vector2 expected;
	} cases[] = {
		{ Transform2D(), Vector2(1, 1) },
		{ Transform2D(3, 4, 0, 2, 0, 0), Vector2(5, 2) },
		// A mirrored y axis reports a negative y scale.
		{ Transform2D(1, 0, 0, -2, 0, 0), Vector2(1, -2) },
		{ Transform2D(0, 1, 1, 0, 0, 0), Vector2(1, -1) },
		// Determinant exactly 0, or NaN: the y scale stays positive.
		{ Transform2D(1, 0, 2, 0, 0, 0), Vector2(1, 2) },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.t.get_scale(), c.expected) << c.t.elements[0] << " " << c.t.elements[1];
	}
	Vector2 nan_scale = Transform2D(NaN, 0, 0, 1, 0, 0).get_scale();
	EXPECT_EQ(nan_scale.y, 1);
}

TEST(Transform2D, InterpolateBetweenRotations) {
	Transform2D a(0, Vector2(0, 0));
	Transform2D b(HALF_PI, Vector2(4, 2));
	Transform2D mid = a.interpolate_with(b, 0.5f);
	EXPECT_NEAR(mid.get_rotation(), Math_PI / 4, 1e-6);
	EXPECT_TRUE(near2(mid.get_scale(), Vector2(1, 1)));
	EXPECT_EQ(mid.get_origin(), Vector2(2, 1));

	// Close rotations take the linear branch, farther ones the spherical one; both land
	// on the middle angle.
	struct Case {
		float from, to;
	} cases[] = { { 0.0f, 0.01f }, { 0.0f, 0.1f }, { -1.0f, 2.0f }, { 3.0f, -3.0f } };
	for (const Case &c : cases) {
		Transform2D r = Transform2D(c.from, Vector2()).interpolate_with(Transform2D(c.to, Vector2()), 0.5f);
		// The short way round: 3 and -3 meet at pi, not at 0.
		float expected = (c.from + c.to) * 0.5f;
		if (Math::abs(c.to - c.from) > float(Math_PI)) {
			expected = float(Math_PI);
		}
		EXPECT_NEAR(Math::abs(r.get_rotation()), Math::abs(expected), 1e-5) << c.from << " to " << c.to;
	}
}

TEST(Transform2D, InterpolateKeepsEachAxisScale) {
	// A rotated transform with different scales on its two axes. Mixing the scales into
	// the wrong rows would distort it even at the end points.
	struct Case {
		float rot;
		Vector2 scale;
	} cases[] = {
		{ 0.7f, Vector2(2, 0.5f) },
		{ -2.0f, Vector2(1, 3) },
		{ 1.2f, Vector2(0.25f, -4) }, // mirrored
	};
	for (const Case &c : cases) {
		Transform2D t = make_transform(c.rot, c.scale, Vector2(1, -2));
		for (float w : { 0.0f, 0.5f, 1.0f }) {
			EXPECT_TRUE(near_xform(t.interpolate_with(t, w), t)) << "rot " << c.rot << " weight " << w;
		}
		Transform2D other = make_transform(c.rot + 0.6f, c.scale * 2, Vector2(5, 6));
		EXPECT_TRUE(near_xform(t.interpolate_with(other, 0), t));
		EXPECT_TRUE(near_xform(t.interpolate_with(other, 1), other, 1e-4f));
		EXPECT_TRUE(near_xform(t.interpolate_with(other, 0.5f),
				make_transform(c.rot + 0.3f, c.scale * 1.5f, Vector2(3, 2)), 1e-4f));
	}

	// A mirrored y axis carries its negative scale through the interpolation.
	Transform2D m = make_transform(0, Vector2(1, -1), Vector2());
	Transform2D n = make_transform(0, Vector2(1, -3), Vector2());
	EXPECT_TRUE(near2(m.interpolate_with(n, 0.5f).get_scale(), Vector2(1, -2)));
}

TEST(Transform2D, EqualityIsExact) {
	Transform2D t(NaN, 0, 0, 1, 0, 0);
	EXPECT_FALSE(t == t);
	EXPECT_TRUE(t != t);
	EXPECT_TRUE(Transform2D() == Transform2D(1, 0, 0, 1, 0, 0));
}
