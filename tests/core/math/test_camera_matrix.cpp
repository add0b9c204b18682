#include <cstring>
#include <gtest/gtest.h>

#include <limits>

#include "core/math/camera_matrix.h"
#include "core/math/transform.h"
#include "core/vector.h"
#include "tests/core/math/math_test_helpers.h"
#include "tests/test_utils.h"

static const float NaN = std::numeric_limits<float>::quiet_NaN();

static const float *floats(const CameraMatrix &p_m) {
	return &p_m.matrix[0][0];
}

// A symmetric perspective looking down -z with a 90 degree field of view.
static CameraMatrix make_perspective(float p_near, float p_far) {
	CameraMatrix m;
	m.set_frustum(-p_near, p_near, -p_near, p_near, p_near, p_far);
	return m;
}

TEST(CameraMatrix, LayoutIsColumnMajor) {
	static_assert(sizeof(CameraMatrix) == 64, "16 floats");
	CameraMatrix m;
	m.matrix[2][3] = 5; // column 2, row 3
	EXPECT_EQ(floats(m)[11], 5);
	for (int k = 0; k < 16; k++) {
		EXPECT_EQ(floats(CameraMatrix())[k], (k % 5 == 0) ? 1 : 0) << k;
	}
}

TEST(CameraMatrix, SetFrustum) {
	CameraMatrix m;
	m.set_frustum(-1, 1, -1, 1, 1, 100);
	const float *f = floats(m);
	const float expected[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99.0f, -1, 0, 0, -200.0f / 99.0f, 0 };
	for (int k = 0; k < 16; k++) {
		EXPECT_EQ(f[k], expected[k]) << k;
	}

	m.set_frustum(-1, 3, -2, 2, 1, 10);
	EXPECT_EQ(f[0], 0.5f);
	EXPECT_EQ(f[5], 0.5f);
	EXPECT_EQ(f[8], 0.5f);
	EXPECT_EQ(f[9], 0.0f);
}

TEST(CameraMatrix, SetFrustumRefusesInvertedBounds) {
	struct Case {
		float l, r, b, t, n, f;
		const char *condition;
	} cases[] = {
		{ 1, 1, -1, 1, 1, 10, "Condition \"p_right <= p_left\" is true." },
		{ 2, 1, -1, 1, 1, 10, "Condition \"p_right <= p_left\" is true." },
		{ -1, 1, 1, 1, 1, 10, "Condition \"p_top <= p_bottom\" is true." },
		{ -1, 1, -1, 1, 10, 10, "Condition \"p_far <= p_near\" is true." },
		// Several wrong bounds: only the first check is reported.
		{ 1, -1, 1, -1, 10, 1, "Condition \"p_right <= p_left\" is true." },
	};
	for (const Case &c : cases) {
		CameraMatrix m;
		m.set_frustum(-2, 2, -2, 2, 1, 50);
		CameraMatrix before = m;

		ReportCapture capture;
		m.set_frustum(c.l, c.r, c.b, c.t, c.n, c.f);
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().function, "set_frustum");
		EXPECT_EQ(capture.last().file, "core/math/camera_matrix");
		EXPECT_EQ(capture.last().message, "");
		for (int k = 0; k < 16; k++) {
			EXPECT_EQ(floats(m)[k], floats(before)[k]) << c.condition;
		}
	}

	// NaN bounds pass the checks.
	ReportCapture capture;
	CameraMatrix m;
	m.set_frustum(NaN, 1, -1, 1, 1, 10);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(std::isnan(floats(m)[0]));
}

TEST(CameraMatrix, GetZFar) {
	// The far plane is a difference of two nearly equal rows, so its precision in
	// float falls with the far / near ratio.
	struct Case {
		float n, f, tolerance;
	} cases[] = { { 1, 100, 1e-3f }, { 0.5f, 2, 1e-6f }, { 0.05f, 4000, 10 } };
	for (const Case &c : cases) {
		CameraMatrix m;
		m.set_frustum(-1, 1, -1, 1, c.n, c.f);
		EXPECT_NEAR(m.get_z_far(), c.f, c.tolerance) << c.n << " " << c.f;
	}
	CameraMatrix zero;
	zero.set_zero();
	EXPECT_EQ(zero.get_z_far(), 0);
}

TEST(CameraMatrix, FrustumPlanesPointOutwards) {
	CameraMatrix m = make_perspective(0.5f, 100);
	Vector<Plane> planes = m.get_frustum_planes(Transform());
	ASSERT_EQ(planes.size(), 6);
	const float s = float(Math_SQRT12);
	const Plane expected[6] = {
		Plane(Vector3(0, 0, 1), -0.5f), // near
		Plane(Vector3(0, 0, -1), 100), // far
		Plane(Vector3(-s, 0, s), 0), // left
		Plane(Vector3(0, s, s), 0), // top
		Plane(Vector3(s, 0, s), 0), // right
		Plane(Vector3(0, -s, s), 0), // bottom
	};
	for (int i = 0; i < 6; i++) {
		// The far plane loses precision to cancellation between rows 3 and 2.
		EXPECT_TRUE(near_plane(planes[i], expected[i], i == CameraMatrix::PLANE_FAR ? 1e-3f : 1e-5f)) << i << ": " << planes[i];
	}
	// A point inside is behind every plane.
	for (int i = 0; i < 6; i++) {
		EXPECT_LT(planes[i].distance_to(Vector3(0.1f, -0.2f, -10)), 0) << i;
	}

	// In the space of a transform the planes move and turn with it: a quarter turn about
	// y faces the camera down -x, and a move along z leaves the near and far distances.
	Transform t(Basis(Vector3(0, 1, 0), float(Math_PI / 2)), Vector3(0, 0, -10));
	Vector<Plane> moved = m.get_frustum_planes(t);
	ASSERT_EQ(moved.size(), 6);
	EXPECT_TRUE(near_plane(moved[CameraMatrix::PLANE_NEAR], Plane(Vector3(1, 0, 0), -0.5f), 1e-4f));
	EXPECT_TRUE(near_plane(moved[CameraMatrix::PLANE_FAR], Plane(Vector3(-1, 0, 0), 100), 1e-3f));
	for (int i = 0; i < 6; i++) {
		EXPECT_LT(moved[i].distance_to(t.xform(Vector3(0.1f, -0.2f, -10))), 0) << i;
	}
	Transform shift(Basis(), Vector3(0, 0, -10));
	Vector<Plane> shifted = m.get_frustum_planes(shift);
	EXPECT_TRUE(near_plane(shifted[CameraMatrix::PLANE_NEAR], Plane(Vector3(0, 0, 1), -10.5f), 1e-4f));
	EXPECT_TRUE(near_plane(shifted[CameraMatrix::PLANE_FAR], Plane(Vector3(0, 0, -1), 110), 1e-3f));
}

TEST(CameraMatrix, GetEndpoints) {
	CameraMatrix m = make_perspective(0.5f, 100);
	Vector3 points[8];
	ASSERT_TRUE(m.get_endpoints(Transform(), points));
	const Vector3 expected[8] = {
		Vector3(-100, 100, -100), Vector3(-100, -100, -100), Vector3(100, 100, -100), Vector3(100, -100, -100),
		Vector3(-0.5f, 0.5f, -0.5f), Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, -0.5f), Vector3(0.5f, -0.5f, -0.5f),
	};
	for (int i = 0; i < 8; i++) {
		EXPECT_TRUE(near3(points[i], expected[i], i < 4 ? 1e-2f : 1e-5f)) << i << ": " << points[i];
	}

	Transform t(Basis(), Vector3(1, 2, 3));
	ASSERT_TRUE(m.get_endpoints(t, points));
	for (int i = 0; i < 8; i++) {
		EXPECT_TRUE(near3(points[i], expected[i] + Vector3(1, 2, 3), i < 4 ? 1e-2f : 1e-5f)) << i;
	}
}

TEST(CameraMatrix, GetEndpointsFailsOnDegenerateMatrices) {
	const Vector3 untouched(-7, -7, -7);
	{
		CameraMatrix zero;
		zero.set_zero();
		Vector3 points[8];
		for (Vector3 &p : points) {
			p = untouched;
		}
		ReportCapture capture;
		EXPECT_FALSE(zero.get_endpoints(Transform(), points));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!res\" is true. Returned: false");
		EXPECT_EQ(capture.last().function, "get_endpoints");
		EXPECT_EQ(capture.last().file, "core/math/camera_matrix");
		EXPECT_EQ(capture.last().line, 281);
		for (const Vector3 &p : points) {
			EXPECT_EQ(p, untouched);
		}
	}
	{
		// Row 2 = -row 3 collapses the near plane: the four far corners are found and
		// kept, the near ones are never written.
		CameraMatrix m = make_perspective(0.5f, 100);
		m.matrix[0][2] = -m.matrix[0][3];
		m.matrix[1][2] = -m.matrix[1][3];
		m.matrix[2][2] = -m.matrix[2][3];
		m.matrix[3][2] = -m.matrix[3][3];
		Vector3 points[8];
		for (Vector3 &p : points) {
			p = untouched;
		}
		ReportCapture capture;
		EXPECT_FALSE(m.get_endpoints(Transform(Basis(), Vector3(1, 1, 1)), points));
		EXPECT_EQ(capture.count(), 1u);
		for (int i = 0; i < 4; i++) {
			EXPECT_TRUE(near3(points[i], Vector3(1, 1, 1))) << i << ": " << points[i];
		}
		for (int i = 4; i < 8; i++) {
			EXPECT_EQ(points[i], untouched) << i;
		}
	}
	{
		ReportCapture capture;
		EXPECT_FALSE(CameraMatrix().get_endpoints(Transform(), nullptr));
		EXPECT_EQ(capture.count(), 1u);
	}
}

TEST(CameraMatrixProjection, PerspectiveOrthogonalAndNearExtents) {
	CameraMatrix cm;
	cm.set_perspective(90, 1, 1, 100, false);
	EXPECT_NEAR(cm.matrix[0][0], 1.0f, 1e-6f);
	EXPECT_NEAR(cm.matrix[1][1], 1.0f, 1e-6f);
	EXPECT_FLOAT_EQ(cm.matrix[2][2], -101.0f / 99.0f);
	EXPECT_FLOAT_EQ(cm.matrix[3][2], -200.0f / 99.0f);
	EXPECT_EQ(cm.matrix[2][3], -1.0f);
	EXPECT_EQ(cm.matrix[3][3], 0.0f);
	Vector2 half = cm.get_near_half_extents();
	EXPECT_NEAR(half.x, 1.0f, 1e-5f);
	EXPECT_NEAR(half.y, 1.0f, 1e-5f);

	// Degenerate parameters leave the matrix as it was.
	CameraMatrix before = cm;
	cm.set_perspective(90, 1, 5, 5);
	cm.set_perspective(90, 0, 1, 100);
	cm.set_perspective(0, 1, 1, 100);
	EXPECT_EQ(memcmp(&before, &cm, sizeof(cm)), 0);

	// A horizontal field of view of 90 at aspect 2 is a vertical one of about 53.13.
	CameraMatrix flipped;
	flipped.set_perspective(90, 2, 1, 100, true);
	CameraMatrix vertical;
	vertical.set_perspective(53.130102f, 2, 1, 100, false);
	EXPECT_NEAR(flipped.matrix[1][1], vertical.matrix[1][1], 1e-5f);

	// Orthogonal: 10 high at aspect 2 spans -10..10 by -5..5; with flip -5..5 by -2.5..2.5.
	CameraMatrix ortho;
	ortho.set_orthogonal(10, 2, 0.1f, 50, false);
	EXPECT_FLOAT_EQ(ortho.matrix[0][0], 2.0f / 20.0f);
	EXPECT_FLOAT_EQ(ortho.matrix[1][1], 2.0f / 10.0f);
	ortho.set_orthogonal(10, 2, 0.1f, 50, true);
	EXPECT_FLOAT_EQ(ortho.matrix[0][0], 2.0f / 10.0f);
	EXPECT_FLOAT_EQ(ortho.matrix[1][1], 2.0f / 5.0f);
	EXPECT_FLOAT_EQ(ortho.matrix[2][2], -2.0f / 49.9f);
	half = ortho.get_near_half_extents();
	EXPECT_NEAR(half.x, 5.0f, 1e-4f);
	EXPECT_NEAR(half.y, 2.5f, 1e-4f);
}
