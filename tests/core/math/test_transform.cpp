/*
 * Checks Transform, a 3x3 basis plus an origin, against hand-worked results. Computed transforms
 * are compared through near_xform, which allows for rounding, while layout, in-place composition
 * and equality are held to exact floats. Cases sit in local tables that a loop walks, and the
 * failing input is streamed into the message. Each test builds its own values, so order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/math/transform.h"
#include "tests/core/math/math_test_helpers.h"
#include "tests/test_utils.h"

static const float NaN = std::numeric_limits<float>::quiet_NaN();

static ::testing::AssertionResult near_xform(const Transform &p_a, const Transform &p_b, float p_tol = 1e-5f) {
	if (near_basis(p_a.basis, p_b.basis, p_tol) && near3(p_a.origin, p_b.origin, p_tol)) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << p_a.basis << " " << p_a.origin << " vs " << p_b.basis << " " << p_b.origin;
}

TEST(Transform, LayoutIsBasisThenOrigin) {
	static_assert(sizeof(Transform) == 48, "12 floats");
	Transform t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
	float f[12];
	memcpy(f, &t, sizeof(f));
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(f[i], float(i + 1));
	}
	// The nine basis floats run row by row, so the x axis is the column (1, 4, 7); adding the
	// origin (10, 11, 12) gives (11, 15, 19).
	EXPECT_EQ(t.xform(Vector3(1, 0, 0)), Vector3(11, 15, 19));
}

TEST(Transform, CompositionAndAffineInverse) {
	Transform a(Basis(Vector3(0, 0, 1), 0.5f), Vector3(1, 2, 3));
	Transform b(Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(-1, 0, 5));
	Transform ab = a * b;
	for (const Vector3 &p : { Vector3(), Vector3(1, 2, 3), Vector3(-4, 0.5f, 2) }) {
		EXPECT_TRUE(near3(ab.xform(p), a.xform(b.xform(p)))) << p;
	}
	Transform in_place = a;
	in_place *= b;
	// Exact comparison: a *= b has to yield the same floats as a * b, with b still applied first.
	EXPECT_EQ(in_place, ab);

	struct Case {
		Transform t;
	} cases[] = {
		{ a },
		{ b },
		{ ab },
		{ Transform(Basis(1, 2, 3, 0, 1, 4, 5, 6, 0), Vector3(7, -8, 9)) },
	};
	for (const Case &c : cases) {
		// Multiplied in both orders, since the origin is cancelled differently on each side.
		EXPECT_TRUE(near_xform(c.t * c.t.affine_inverse(), Transform(), 2e-5f)) << c.t.basis;
		EXPECT_TRUE(near_xform(c.t.affine_inverse() * c.t, Transform(), 2e-5f)) << c.t.basis;
	}

	// Must exist before the inversion to catch a report. The zero determinant shows up only as NaN
	// in the result.
	ReportCapture capture;
	Transform singular(Basis(0, 0, 0, 0, 0, 0, 0, 0, 0), Vector3(1, 1, 1));
	singular.affine_invert();
	EXPECT_TRUE(std::isnan(singular.origin.x));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(Transform, PlaneTransform) {
	Plane ground(Vector3(0, 1, 0), 0);
	struct Case {
		Transform t;
		Plane expected;
	} cases[] = {
		{ Transform(), ground },
		{ Transform(Basis(), Vector3(0, 2, 0)), Plane(Vector3(0, 1, 0), 2) },
		{ Transform(Basis(), Vector3(5, 0, 0)), ground },
		{ Transform(Basis(Vector3(1, 0, 0), float(Math_PI / 2)), Vector3()), Plane(Vector3(0, 0, 1), 0) },
		// Uniform scale moves the plane away from the origin with its points.
		{ Transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3()), ground },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(near_plane(c.t.xform(ground), c.expected)) << c.t.basis << " " << c.t.origin;
	}
	// The point (0, 1, 0) on the plane moves to (0, 2, 0); the normal comes back at unit length,
	// so the distance is 2.
	EXPECT_TRUE(near_plane(Transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3()).xform(Plane(Vector3(0, 1, 0), 1)),
			Plane(Vector3(0, 1, 0), 2)));
	// A zero normal stays zero.
	EXPECT_EQ(Transform(Basis(), Vector3(1, 2, 3)).xform(Plane()), Plane(Vector3(), 0));
}

TEST(Transform, InterpolateWith) {
	Transform from(Basis(Vector3(0, 1, 0), 0.2f).scaled(Vector3(1, 1, 1)), Vector3(0, 0, 0));
	Basis to_basis;
	to_basis.set_quat_scale(Basis(Vector3(0, 1, 0), 1.2f).get_rotation_quat(), Vector3(3, 2, 1));
	Transform to(to_basis, Vector3(4, -2, 6));

	// The end points are rebuilt from rotation, scale and origin: equal within rounding.
	EXPECT_TRUE(near_xform(from.interpolate_with(to, 0), from));
	EXPECT_TRUE(near_xform(from.interpolate_with(to, 1), to));

	Transform mid = from.interpolate_with(to, 0.5f);
	Basis expected_basis;
	// Halfway values: angle (0.2 + 1.2) / 2 = 0.7, scale (1, 1, 1) to (3, 2, 1) gives (2, 1.5, 1).
	expected_basis.set_quat_scale(Basis(Vector3(0, 1, 0), 0.7f).get_rotation_quat(), Vector3(2, 1.5f, 1));
	EXPECT_TRUE(near_xform(mid, Transform(expected_basis, Vector3(2, -1, 3))));

	// Mirrored bases interpolate their negative scale.
	Transform m1(Basis(-1, 0, 0, 0, -1, 0, 0, 0, -1), Vector3());
	Transform m2(Basis(-3, 0, 0, 0, -3, 0, 0, 0, -3), Vector3());
	EXPECT_TRUE(near3(m1.interpolate_with(m2, 0.5f).basis.get_scale(), Vector3(-2, -2, -2)));
}

TEST(Transform, EqualityIsExact) {
	Transform t;
	EXPECT_TRUE(t == Transform());
	// Far below the tolerance of near_xform, yet enough to make the two unequal.
	t.origin.z = 1e-30f;
	EXPECT_FALSE(t == Transform());
	Transform n;
	n.basis[2][1] = NaN;
	// NaN differs from itself, so a bytewise or same-object shortcut in the operator would fail
	// here.
	EXPECT_FALSE(n == n);
	EXPECT_TRUE(n != n);
}
