#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/vhacd/hull_mesh.h"

using namespace VHACD;

namespace {

// For a point c inside, every triangle of a hull seen from outside is counter-clockwise.
void expect_outward(const HullMesh &p_mesh, const Vec3d &p_inside) {
	for (const Triangle &t : p_mesh.triangles) {
		const Vec3d a = p_mesh.points[uint64_t(t.i0)] - p_inside;
		const Vec3d b = p_mesh.points[uint64_t(t.i1)] - p_inside;
		const Vec3d c = p_mesh.points[uint64_t(t.i2)] - p_inside;
		EXPECT_GT(a.dot(b.cross(c)), 0.0);
	}
}

} // namespace

TEST(VhacdInlineArray, GrowsFromInlineRoomAndKeepsItsElements) {
	InlineArray<int, 4> a;
	EXPECT_TRUE(a.is_inline());
	for (int i = 0; i < 4; i++) {
		a.push_back(i);
	}
	EXPECT_TRUE(a.is_inline());
	EXPECT_EQ(a.get_capacity(), 4u);
	// Pushing an element of the array itself while it moves to the heap.
	a.push_back(a[1]);
	EXPECT_FALSE(a.is_inline());
	EXPECT_EQ(a.get_capacity(), 8u);
	for (int i = 5; i < 9; i++) {
		a.push_back(i);
	}
	EXPECT_EQ(a.get_capacity(), 16u);
	const int expected[] = { 0, 1, 2, 3, 1, 5, 6, 7, 8 };
	ASSERT_EQ(a.size(), 9u);
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(a[uint64_t(i)], expected[i]);
	}
	InlineArray<int, 4> b(a);
	a.release();
	EXPECT_TRUE(a.empty());
	EXPECT_TRUE(a.is_inline());
	ASSERT_EQ(b.size(), 9u);
	EXPECT_EQ(b[8], 8);
}

TEST(VhacdHullMesh, CubeCornersGiveEightPointsFansAndUnitVolume) {
	std::vector<double> pts;
	for (int i = 0; i < 8; i++) {
		pts.push_back(i & 1);
		pts.push_back((i >> 1) & 1);
		pts.push_back((i >> 2) & 1);
	}
	// Points inside the cube take no part in the hull.
	pts.insert(pts.end(), { 0.5, 0.5, 0.5, 0.25, 0.75, 0.5 });
	HullMesh mesh;
	mesh.compute_convex_hull(pts.data(), 10);
	ASSERT_EQ(mesh.points.size(), 8u);
	for (const Vec3d &p : mesh.points) {
		for (int axis = 0; axis < 3; axis++) {
			EXPECT_TRUE(p[axis] == 0.0 || p[axis] == 1.0);
		}
	}
	// Six square faces, each a fan of two triangles.
	EXPECT_EQ(mesh.triangles.size(), 12u);
	EXPECT_DOUBLE_EQ(mesh.compute_volume(), 1.0);
	expect_outward(mesh, Vec3d(0.5, 0.5, 0.5));

	// A second hull replaces the first.
	const double tetra[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 };
	mesh.compute_convex_hull(tetra, 4);
	EXPECT_EQ(mesh.points.size(), 4u);
	EXPECT_EQ(mesh.triangles.size(), 4u);
	EXPECT_DOUBLE_EQ(mesh.compute_volume(), 1.0 / 6.0);
}

TEST(VhacdHullMesh, VolumeMatchesQhullOnAnIrregularHull) {
	// The hull computer works on its own quantized grid, so its vertices sit near, not on,
	// the input points: scipy's ConvexHull gives 1.7057291666666667 (8 vertices) for the
	// input and 1.7055752610956469 for the 8 vertices this hull returns.
	const double pts[] = { 0, 0, 0, 2, 0, 0, 0, 1.5, 0, 0, 0, 1.25, 1.5, 1.25, 0.5, 0.5, 0.5, 0.5,
		1, 0.25, 1, 0.75, 1, 0.75, 0.125, 0.25, -0.5 };
	HullMesh mesh;
	mesh.compute_convex_hull(pts, 9);
	EXPECT_EQ(mesh.points.size(), 8u);
	EXPECT_NEAR(mesh.compute_volume(), 1.7055752610956469, 1e-9);
	EXPECT_NEAR(mesh.compute_volume(), 1.7057291666666667, 1e-3);
	expect_outward(mesh, Vec3d(0.5, 0.5, 0.3));
}

TEST(VhacdHullMesh, DegenerateInputGivesNoVolume) {
	HullMesh mesh;
	mesh.compute_convex_hull(nullptr, 0);
	EXPECT_TRUE(mesh.points.empty());
	EXPECT_TRUE(mesh.triangles.empty());
	EXPECT_EQ(mesh.compute_volume(), 0.0);

	const double flat[] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0.5, 0 };
	mesh.compute_convex_hull(flat, 5);
	EXPECT_EQ(mesh.compute_volume(), 0.0);
	mesh.compute_convex_hull(flat, -3);
	EXPECT_TRUE(mesh.points.empty());

	// Points and no triangles.
	mesh.points.push_back(Vec3d(1, 2, 3));
	mesh.points.push_back(Vec3d(4, 5, 6));
	EXPECT_EQ(mesh.compute_volume(), 0.0);
}

TEST(VhacdHullMesh, TetraSignedVolume) {
	const Vec3d o(0, 0, 0), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
	struct Case {
		Vec3d a, b, c, d;
		double expected;
	} cases[] = {
		{ z, x, y, o, 1.0 },
		{ z, y, x, o, -1.0 }, // two of the first three swapped
		{ x, z, y, o, -1.0 },
		{ Vec3d(0, 0, 3), Vec3d(2, 0, 0), Vec3d(0, 2, 0), o, 12.0 },
		{ Vec3d(0.5, 0.5, 0), x, y, o, 0.0 }, // flat
		{ o, o, y, z, 0.0 },
	};
	for (const Case &c : cases) {
		EXPECT_DOUBLE_EQ(tetra_signed_volume(c.a, c.b, c.c, c.d), c.expected);
	}
}

namespace {

void expect_decomposes(const double p_a[3][3], double p_tolerance) {
	double q[3][3], d[3][3];
	jacobi_eigen_3x3(p_a, q, d);
	// Q is a rotation and Q D Q^T rebuilds A.
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			double qqt = 0.0, rebuilt = 0.0;
			for (int k = 0; k < 3; k++) {
				qqt += q[r][k] * q[c][k];
				rebuilt += q[r][k] * d[k][k] * q[c][k];
			}
			EXPECT_NEAR(qqt, r == c ? 1.0 : 0.0, 1e-12);
			// The solver stops once a rotation's cosine rounds to 1: off-diagonals
			// of about 1e-8 of the matrix's scale may remain.
			EXPECT_NEAR(rebuilt, p_a[r][c], p_tolerance);
		}
	}
}

} // namespace

TEST(VhacdJacobi, EigenvaluesMatchNumpy) {
	// Expected values from numpy.linalg.eigh, ascending.
	struct Case {
		double a[3][3];
		double eigen[3];
	} cases[] = {
		{ { { 4, 1, 2 }, { 1, 3, 0.5 }, { 2, 0.5, 5 } }, { 2.0965216172967187, 3.0722239520050754, 6.8312544306982046 } },
		{ { { 2, -1, 0 }, { -1, 2, -1 }, { 0, -1, 2 } }, { 0.58578643762690508, 2.0, 3.4142135623730949 } },
		{ { { 1e-3, 2e-4, 0 }, { 2e-4, 5e-3, 1e-4 }, { 0, 1e-4, 2e-3 } }, { 0.00099000024689536743, 0.0019967142202717155, 0.0050132855328329185 } },
		{ { { 10, 3, 3 }, { 3, 10, 3 }, { 3, 3, 10 } }, { 7, 7, 16 } },
	};
	for (const Case &c : cases) {
		double q[3][3], d[3][3];
		jacobi_eigen_3x3(c.a, q, d);
		std::vector<double> got = { d[0][0], d[1][1], d[2][2] };
		std::sort(got.begin(), got.end());
		const double scale = std::fabs(c.eigen[2]);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(got[size_t(i)], c.eigen[i], 1e-12 * scale);
		}
		expect_decomposes(c.a, 1e-7 * scale);
	}
}

TEST(VhacdJacobi, DiagonalAndZeroMatricesStopAtOnce) {
	const double diag[3][3] = { { 3, 0, 0 }, { 0, -1, 0 }, { 0, 0, 2 } };
	const double zero[3][3] = {};
	for (const auto *a : { &diag, &zero }) {
		double q[3][3], d[3][3];
		jacobi_eigen_3x3(*a, q, d);
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				EXPECT_EQ(q[r][c], r == c ? 1.0 : 0.0);
				EXPECT_EQ(d[r][c], (*a)[r][c]);
			}
		}
	}
}

TEST(VhacdJacobi, OneRotationAndTiedOffDiagonals) {
	// Only D01 is non-zero: one rotation about z diagonalises it and leaves z untouched.
	const double a[3][3] = { { 1, 1, 0 }, { 1, 1, 0 }, { 0, 0, 5 } };
	double q[3][3], d[3][3];
	jacobi_eigen_3x3(a, q, d);
	EXPECT_EQ(q[2][0], 0.0);
	EXPECT_EQ(q[2][1], 0.0);
	EXPECT_EQ(q[2][2], 1.0);
	EXPECT_NEAR(d[0][1], 0.0, 1e-15);
	// All three off-diagonals tied, and a double eigenvalue.
	const double tied[3][3] = { { 1, 2, 2 }, { 2, 1, 2 }, { 2, 2, 1 } };
	jacobi_eigen_3x3(tied, q, d);
	std::vector<double> got = { d[0][0], d[1][1], d[2][2] };
	std::sort(got.begin(), got.end());
	EXPECT_NEAR(got[0], -1.0, 1e-12);
	EXPECT_NEAR(got[1], -1.0, 1e-12);
	EXPECT_NEAR(got[2], 5.0, 1e-12);
	expect_decomposes(tied, 1e-7 * 5);
}
