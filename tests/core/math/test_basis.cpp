#include <set>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/math/basis.h"
#include "tests/core/math/math_test_helpers.h"
#include "tests/test_utils.h"

static const float NaN = std::numeric_limits<float>::quiet_NaN();
static const float HALF_PI = float(Math_PI / 2);

static bool is_orthonormal(const Basis &p_b, float p_tol = 1e-5f) {
	for (int i = 0; i < 3; i++) {
		if (std::fabs(p_b.get_axis(i).length() - 1) > p_tol) {
			return false;
		}
		for (int j = i + 1; j < 3; j++) {
			if (std::fabs(p_b.get_axis(i).dot(p_b.get_axis(j))) > p_tol) {
				return false;
			}
		}
	}
	return true;
}

TEST(Basis, LayoutIsRowMajor) {
	static_assert(sizeof(Basis) == 36, "Basis is nine floats");
	Basis b(1, 2, 3, 4, 5, 6, 7, 8, 9);
	float f[9];
	memcpy(f, &b, sizeof(f));
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(f[i], float(i + 1));
	}
	// Rows dot the vector; columns are the axes.
	EXPECT_EQ(b.xform(Vector3(1, 0, 0)), Vector3(1, 4, 7));
	EXPECT_EQ(b.get_axis(1), Vector3(2, 5, 8));
	EXPECT_EQ(b.xform(Vector3(1, 1, 1)), Vector3(6, 15, 24));
}

TEST(Basis, ProductAndDeterminant) {
	Basis a(1, 2, 3, 0, 1, 4, 5, 6, 0);
	Basis b(2, 0, 1, 1, 3, 0, 0, 1, 2);
	EXPECT_EQ(a * b, Basis(4, 9, 7, 1, 7, 8, 16, 18, 5));
	EXPECT_EQ(a.determinant(), 1);
	Basis c = a;
	c *= b;
	EXPECT_EQ(c, a * b);
}

TEST(Basis, InvertGivesTheInverseAndPropagatesSingularity) {
	Basis a(1, 2, 3, 0, 1, 4, 5, 6, 0);
	Basis inv = a.inverse();
	EXPECT_EQ(inv, Basis(-24, 18, 5, 20, -15, -4, -5, 4, 1));
	EXPECT_TRUE(near_basis(a * inv, Basis()));

	Basis r(Vector3(0, 0.6f, 0.8f), 0.7f);
	EXPECT_TRUE(near_basis(r * r.inverse(), Basis()));

	ReportCapture capture;
	Basis singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
	singular.invert();
	bool all_finite = true;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			all_finite = all_finite && std::isfinite(singular[i][j]);
		}
	}
	EXPECT_FALSE(all_finite);
	Basis zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
	zero.invert();
	EXPECT_TRUE(std::isnan(zero[0][0]));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(Basis, SetAxisAngle) {
	// A rotation about a unit axis keeps that axis exactly, thanks to the double diagonal.
	for (float angle : { -1.5f, -0.3f, 0.7f, 1.5f, 3.0f }) {
		Basis b(Vector3(1, 0, 0), angle);
		float c = Math::cos(angle), s = Math::sin(angle);
		EXPECT_EQ(b, Basis(1, 0, 0, 0, c, -s, 0, s, c)) << angle;
	}
	Basis z(Vector3(0, 0, 1), HALF_PI);
	EXPECT_TRUE(near3(z.xform(Vector3(1, 0, 0)), Vector3(0, 1, 0)));
	Basis any(Vector3(0, 0.6f, 0.8f), 2.1f);
	EXPECT_TRUE(near3(any.xform(Vector3(0, 0.6f, 0.8f)), Vector3(0, 0.6f, 0.8f)));
	EXPECT_TRUE(is_orthonormal(any));
	EXPECT_NEAR(any.determinant(), 1, 1e-6);
}

TEST(Basis, EulerRoundTrips) {
	const Vector3 angles[] = {
		Vector3(0, 0, 0),
		Vector3(0.3f, 0, 0),
		Vector3(0, 0.3f, 0),
		Vector3(0, 0, 0.3f),
		Vector3(-1.5f, 3.0f, -2.9f),
		Vector3(1.5f, -3.0f, 2.9f),
		Vector3(0.4f, 3.1f, 1.2f),
		Vector3(-0.7f, 0.2f, -3.1f),
	};
	for (const Vector3 &a : angles) {
		Basis b;
		b.set_euler(a);
		EXPECT_TRUE(is_orthonormal(b)) << a;
		EXPECT_TRUE(near3(b.get_euler(), a, 2e-5f)) << a;
		// get_rotation of the same rotation, uniformly scaled, gives the same angles.
		Basis scaled = b;
		scaled.set_euler_scale(a, Vector3(2, 2, 2));
		EXPECT_TRUE(near3(scaled.get_rotation(), a, 2e-5f)) << a;
	}
}

TEST(Basis, GetEulerBranches) {
	// The identity and pure x rotations go through atan2, not asin.
	EXPECT_EQ(Basis().get_euler(), Vector3(0, 0, 0));
	for (float a : { -1.5f, -0.3f, 0.7f, 1.5f }) {
		Vector3 e = Basis(Vector3(1, 0, 0), a).get_euler();
		EXPECT_NEAR(e.x, a, 1e-6) << a;
		EXPECT_EQ(e.y, 0);
		EXPECT_EQ(e.z, 0);
	}

	// Gimbal limits: e12 = 1 gives -pi/2 and the negated atan2, e12 = -1 gives +pi/2.
	Basis up(0.6f, 0.8f, 0, 0, 0, 1, 0.8f, -0.6f, 0);
	Vector3 e = up.get_euler();
	EXPECT_EQ(e.x, -1.5707964f);
	EXPECT_EQ(e.y, -Math::atan2(0.8f, 0.6f));
	EXPECT_EQ(e.z, 0);

	Basis down(0.6f, 0.8f, 0, 0, 0, -1, 0.8f, -0.6f, 0);
	e = down.get_euler();
	EXPECT_EQ(e.x, 1.5707964f);
	EXPECT_EQ(e.y, Math::atan2(0.8f, 0.6f));
	EXPECT_EQ(e.z, 0);

	// 0.999995 already counts as the limit.
	Basis almost = up;
	almost[1][2] = 0.999995f;
	EXPECT_EQ(almost.get_euler().x, -1.5707964f);
	almost[1][2] = -0.999995f;
	EXPECT_EQ(almost.get_euler().x, 1.5707964f);
}

TEST(Basis, SetEulerSpreadsNonFiniteAngles) {
	Basis b;
	b.set_euler(Vector3(NaN, 0, 0));
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_TRUE(std::isnan(b[i][j])) << i << "," << j;
		}
	}
}

TEST(Basis, ScaleMultipliesRows) {
	Basis b;
	b.scale(Vector3(2, 3, 4));
	EXPECT_EQ(b, Basis(2, 0, 0, 0, 3, 0, 0, 0, 4));

	Basis m(1, 2, 3, 4, 5, 6, 7, 8, 9);
	EXPECT_EQ(m.scaled(Vector3(2, 3, 4)), Basis(2, 4, 6, 12, 15, 18, 28, 32, 36));

	// set_euler_scale scales columns instead.
	Basis es;
	es.set_euler_scale(Vector3(), Vector3(2, 3, 4));
	EXPECT_EQ(es, Basis(2, 0, 0, 0, 3, 0, 0, 0, 4));
	Basis r;
	r.set_euler(Vector3(0.1f, 0.2f, 0.3f));
	es.set_euler_scale(Vector3(0.1f, 0.2f, 0.3f), Vector3(2, 3, 4));
	for (int j = 0; j < 3; j++) {
		EXPECT_EQ(es.get_axis(j), r.get_axis(j) * float(j + 2));
	}
}

TEST(Basis, RotatedAppliesTheRotationOnTheLeft) {
	Basis b(Vector3(1, 0, 0), 0.5f);
	Basis r = b.rotated(Vector3(0, 0, 1), 0.8f);
	EXPECT_EQ(r, Basis(Vector3(0, 0, 1), 0.8f) * b);
	EXPECT_NE(r, b * Basis(Vector3(0, 0, 1), 0.8f));
	EXPECT_EQ(b, Basis(Vector3(1, 0, 0), 0.5f));
}

TEST(Basis, GetScale) {
	struct Case {
		Basis b;
		Vector3 expected;
	} cases[] = {
		{ Basis(), Vector3(1, 1, 1) },
		{ Basis(2, 0, 0, 0, 3, 0, 0, 0, 4), Vector3(2, 3, 4) },
		// Determinant -1: all three components negative.
		{ Basis(-1, 0, 0, 0, 1, 0, 0, 0, 1), Vector3(-1, -1, -1) },
		{ Basis(0, 0, 0, 0, 1, 0, 0, 0, 1), Vector3(0, 1, 1) },
		// Column lengths, not row lengths.
		{ Basis(3, 0, 0, 4, 1, 0, 0, 0, 1), Vector3(5, 1, 1) },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.b.get_scale(), c.expected) << c.b;
	}
	Basis rs;
	rs.set_euler_scale(Vector3(0.3f, -1.1f, 2.0f), Vector3(2, 0.5f, 3));
	EXPECT_TRUE(near3(rs.get_scale(), Vector3(2, 0.5f, 3)));
}

TEST(Basis, Orthonormalize) {
	Basis zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
	zero.orthonormalize();
	EXPECT_EQ(zero, Basis(0, 0, 0, 0, 0, 0, 0, 0, 0));

	// Parallel x and y columns: y collapses to zero, z is still made orthogonal to x.
	Basis parallel(2, 4, 1, 0, 0, 1, 0, 0, 0);
	parallel.orthonormalize();
	EXPECT_EQ(parallel.get_axis(0), Vector3(1, 0, 0));
	EXPECT_EQ(parallel.get_axis(1), Vector3(0, 0, 0));
	EXPECT_EQ(parallel.get_axis(2), Vector3(0, 1, 0));

	Basis skew(1, 0.3f, 0.2f, 0.1f, 2, 0.4f, 0, 0.5f, 3);
	Basis o = skew.orthonormalized();
	EXPECT_TRUE(is_orthonormal(o));
	EXPECT_EQ(o.get_axis(0), skew.get_axis(0).normalized());
}

TEST(Basis, QuatConversions) {
	// Rotations whose quaternions come from each branch: positive trace, then the
	// largest diagonal element on x, y and z.
	struct Case {
		Vector3 axis;
		float angle;
	} cases[] = {
		{ Vector3(0, 0.6f, 0.8f), 0.7f },
		{ Vector3(1, 0, 0), 3.0f },
		{ Vector3(0, 1, 0), 3.0f },
		{ Vector3(0, 0, 1), 3.0f },
		{ Vector3(0.48f, 0.6f, 0.64f), -2.9f },
	};
	for (const Case &c : cases) {
		Basis b(c.axis, c.angle);
		Quat q = b.to_quat();
		float s = Math::sin(c.angle * 0.5f);
		Quat expected(c.axis.x * s, c.axis.y * s, c.axis.z * s, Math::cos(c.angle * 0.5f));
		if (q.dot(expected) < 0) {
			expected = -expected;
		}
		EXPECT_TRUE(near_quat(q, expected)) << c.axis << " " << c.angle;
		EXPECT_TRUE(near_basis(Basis(q), b)) << c.axis << " " << c.angle;
		// Any non-zero length gives the same rotation.
		EXPECT_TRUE(near_basis(Basis(q * 3), b)) << c.axis << " " << c.angle;
	}

	ReportCapture capture;
	Basis from_zero(Quat(0, 0, 0, 0));
	EXPECT_TRUE(std::isnan(from_zero[0][0]));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(Basis, ToQuatTieBreaks) {
	// Not rotations: they only show which diagonal element each case starts from.
	const float sqrt2_half = float(Math::sqrt(2.0)) * 0.5f;
	const float sqrt3_half = float(Math::sqrt(3.0)) * 0.5f;
	struct Case {
		Basis b;
		int component;
		float value;
	} cases[] = {
		{ Basis(-1, 0, 0, 0, -1, 0, 0, 0, -1), 0, sqrt2_half },
		{ Basis(-1, 0, 0, 0, 0, 0, 0, 0, 0), 1, sqrt2_half },
		{ Basis(0, 0, 0, 0, 0, 0, 0, 0, -1), 0, sqrt2_half },
		{ Basis(-1, 0, 0, 0, -1, 0, 0, 0, 0), 2, sqrt3_half },
	};
	for (const Case &c : cases) {
		Quat q = c.b.to_quat();
		float comps[4] = { q.x, q.y, q.z, q.w };
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(comps[i], i == c.component ? c.value : 0.0f) << c.b << " component " << i;
		}
	}

	// NaN elements propagate into the quaternion without a report.
	ReportCapture capture;
	Quat q = Basis(NaN, 0, 0, 0, NaN, 0, 0, 0, NaN).to_quat();
	EXPECT_TRUE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(Basis, RotationOfScaledAndMirroredBases) {
	Basis r(Vector3(0.48f, 0.6f, 0.64f), 1.3f);
	Quat q = r.get_rotation_quat();
	EXPECT_TRUE(near_quat(r.scaled(Vector3(3, 3, 3)).get_rotation_quat(), q));

	// Mirrored: the rotation of the negated basis.
	Basis mirrored = r.scaled(Vector3(-2, -2, -2));
	ASSERT_LT(mirrored.determinant(), 0);
	EXPECT_TRUE(near_quat(mirrored.get_rotation_quat(), q));
	EXPECT_TRUE(near3(mirrored.get_rotation(), r.get_euler()));
}

TEST(BasisHelpers, ComposeRotationScaleAndOrthogonalIndex) {
	Basis scaled = Basis::compose_rotation_scale(Quat(), Vector3(2, 3, 4));
	EXPECT_EQ(scaled, Basis(2, 0, 0, 0, 3, 0, 0, 0, 4));
	Quat q(0, Math::sin(0.4f), 0, Math::cos(0.4f));
	EXPECT_TRUE(Basis::compose_rotation_scale(q, Vector3(1, 1, 1)).is_equal_approx(Basis(q)));
	// Column j scaled by component j.
	Basis r = Basis::compose_rotation_scale(q, Vector3(1, 2, 3));
	EXPECT_TRUE(r.get_axis(1).is_equal_approx(Basis(q).get_axis(1) * 2.0f));

	EXPECT_EQ(Basis().get_orthogonal_index(), 0);
	EXPECT_EQ(Basis(0, 0, 0.6f, 0.6f, 0, 0, 0, 0.6f, 0).get_orthogonal_index(), 5);
	EXPECT_EQ(Basis(0, 0, -1, 0, 1, 0, 1, 0, 0).get_orthogonal_index(), 22);
	// Mirrored or zero: none of them.
	EXPECT_EQ(Basis(-1, 0, 0, 0, 1, 0, 0, 0, 1).get_orthogonal_index(), 0);
	EXPECT_EQ(Basis(0, 0, 0, 0, 0, 0, 0, 0, 0).get_orthogonal_index(), 0);
	// Quarter turns about the axes are rotations of the table, each other than the
	// identity, and distinct ones get distinct indices.
	std::set<int> indices;
	for (int axis = 0; axis < 3; axis++) {
		for (int quarter = 1; quarter < 4; quarter++) {
			Vector3 ax;
			ax[axis] = 1;
			Basis turned(ax, float(quarter) * float(Math_PI) * 0.5f);
			int index = turned.get_orthogonal_index();
			EXPECT_NE(index, 0) << axis << " " << quarter;
			indices.insert(index);
		}
	}
	EXPECT_EQ(indices.size(), 9u);
}

TEST(BasisHelpers, SetOrthogonalIndexRoundTripsAndRefusesOutsideTheTable) {
	// A few rows of the table, as stored cell orientations depend on them.
	const struct {
		int index;
		Basis basis;
	} rows[] = { { 0, Basis(1, 0, 0, 0, 1, 0, 0, 0, 1) }, { 1, Basis(0, -1, 0, 1, 0, 0, 0, 0, 1) },
		{ 10, Basis(-1, 0, 0, 0, 1, 0, 0, 0, -1) }, { 16, Basis(0, 0, 1, 0, 1, 0, -1, 0, 0) },
		{ 23, Basis(0, -1, 0, 0, 0, -1, 1, 0, 0) } };
	for (const auto &row : rows) {
		Basis b(2, 2, 2, 2, 2, 2, 2, 2, 2);
		b.set_orthogonal_index(row.index);
		EXPECT_EQ(b, row.basis) << row.index;
	}
	for (int i = 0; i < 24; i++) {
		Basis b;
		b.set_orthogonal_index(i);
		EXPECT_EQ(b.get_orthogonal_index(), i);
		EXPECT_TRUE(is_orthonormal(b)) << i;
		EXPECT_FLOAT_EQ(b.determinant(), 1.0f) << i;
	}
	for (int bad : { 24, 31, -1 }) {
		ReportCapture capture;
		Basis b(0, 0, 1, 1, 0, 0, 0, 1, 0);
		b.set_orthogonal_index(bad);
		EXPECT_EQ(b, Basis(0, 0, 1, 1, 0, 0, 0, 1, 0));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "set_orthogonal_index");
		EXPECT_EQ(capture.last().condition,
				"Index p_index = " + std::to_string(bad) + " is out of bounds (24 = 24).");
	}
}

TEST(BasisInertia, AxisAngleOfRotationsHalfTurnsAndTheIdentity) {
	const struct {
		Vector3 axis;
		float angle;
	} rows[] = { { Vector3(0, 1, 0), 0.5f }, { Vector3(1, 2, -2) / 3, 2.0f }, { Vector3(0, 0, 1), -1.0f } };
	for (const auto &row : rows) {
		Vector3 axis;
		real_t angle;
		Basis(row.axis, row.angle).get_axis_angle(axis, angle);
		const float sign = row.angle < 0 ? -1.0f : 1.0f;
		EXPECT_NEAR(angle, std::fabs(row.angle), 1e-5);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(axis[i], row.axis[i] * sign, 1e-5) << i;
		}
	}
	Vector3 axis;
	real_t angle;
	Basis().get_axis_angle(axis, angle);
	EXPECT_EQ(axis, Vector3(0, 1, 0));
	EXPECT_EQ(angle, 0.0f);
	// A half turn about x: the axis comes from the diagonal.
	Basis(Vector3(1, 0, 0), float(Math_PI)).get_axis_angle(axis, angle);
	EXPECT_FLOAT_EQ(angle, float(Math_PI));
	EXPECT_NEAR(axis.x, 1, 1e-6);
	EXPECT_NEAR(axis.y, 0, 1e-6);
	// A half turn about the diagonal of y and z has no single large term.
	Basis(Vector3(0, 1, 1).normalized(), float(Math_PI)).get_axis_angle(axis, angle);
	EXPECT_NEAR(std::fabs(axis.y), 0.70710677f, 1e-5);
	EXPECT_NEAR(std::fabs(axis.z), 0.70710677f, 1e-5);
}

// A rotation that has drifted a little from orthonormal (a long chain of products) can
// put its trace past 3 or below -1: the angle stays a number.
TEST(BasisInertia, AxisAngleOfADriftedRotationIsANumber) {
	const struct {
		float angle;
		float expected;
	} rows[] = { { 0.006f, 0.0f }, { float(Math_PI) - 0.006f, float(Math_PI) } };
	for (const auto &row : rows) {
		Basis drifted(Vector3(0, 0, 1), row.angle);
		drifted.scale(Vector3(1.0001f, 1.0001f, 1.0001f));
		Vector3 axis;
		real_t angle = -1;
		drifted.get_axis_angle(axis, angle);
		ASSERT_FALSE(std::isnan(angle)) << row.angle;
		EXPECT_NEAR(angle, row.expected, 0.01) << row.angle;
		EXPECT_NEAR(axis.z, 1, 1e-5) << row.angle;
	}
}

TEST(BasisInertia, DiagonalizeFindsThePrincipalAxesOfASymmetricBasis) {
	const Basis rotation(Vector3(1, 1, 0).normalized(), 0.7f);
	const Basis diagonal = Basis().scaled(Vector3(1, 2, 5));
	Basis m = rotation * diagonal * rotation.transposed();
	const Basis original = m;
	const Basis r = m.diagonalize();
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// The off-diagonal norm is tracked, not recomputed: what rounding leaves behind
			// stays.
			if (i != j) {
				EXPECT_NEAR(m[i][j], 0, 1e-3) << i << j;
			}
		}
	}
	float moments[] = { m[0][0], m[1][1], m[2][2] };
	std::sort(moments, moments + 3);
	EXPECT_NEAR(moments[0], 1, 1e-3);
	EXPECT_NEAR(moments[1], 2, 1e-3);
	EXPECT_NEAR(moments[2], 5, 1e-3);
	// The rotations taken back give the original.
	const Basis back = r.transposed() * m * r;
	EXPECT_TRUE(back.is_equal_approx(original));
	// Already diagonal: nothing to turn.
	Basis d = diagonal;
	EXPECT_EQ(d.diagonalize(), Basis());
	EXPECT_EQ(d, diagonal);
}
