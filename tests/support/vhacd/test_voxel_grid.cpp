#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/vhacd/voxel_grid.h"

using namespace VHACD;

namespace {

#include "sphere_voxels.inc"

const double identity[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
const double origin[3] = { 0, 0, 0 };

// An axis-aligned box as 12 triangles; p_open_top leaves out the two at z = max.
void box_mesh(const double p_min[3], const double p_max[3], bool p_open_top, std::vector<double> &r_points, std::vector<int32_t> &r_triangles) {
	r_points.clear();
	r_triangles.clear();
	for (int i = 0; i < 8; i++) {
		r_points.push_back((i & 1) ? p_max[0] : p_min[0]);
		r_points.push_back((i & 2) ? p_max[1] : p_min[1]);
		r_points.push_back((i & 4) ? p_max[2] : p_min[2]);
	}
	const int32_t faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
	for (int f = 0; f < 6; f++) {
		if (p_open_top && f == 1) {
			continue;
		}
		const int32_t *q = faces[f];
		r_triangles.insert(r_triangles.end(), { q[0], q[1], q[2], q[0], q[2], q[3] });
	}
}

void expect_counts_add_up(const VoxelGrid &p_grid) {
	const size_t *d = p_grid.get_dimensions();
	EXPECT_EQ(p_grid.get_surface_count() + p_grid.get_inside_count() + p_grid.get_outside_count(), d[0] * d[1] * d[2]);
}

} // namespace

TEST(VhacdVoxelGrid, SphereLabelsMatchBruteForceVoxelizer) {
	VoxelGrid grid;
	const uint32_t point_count = uint32_t(sizeof(sphere_points) / sizeof(double) / 3);
	const uint32_t triangle_count = uint32_t(sizeof(sphere_triangles) / sizeof(int32_t) / 3);
	grid.voxelize(sphere_points, point_count, sphere_triangles, triangle_count, 12, origin, identity);
	const size_t *d = grid.get_dimensions();
	ASSERT_EQ(d[0], sphere_dims[0]);
	ASSERT_EQ(d[1], sphere_dims[1]);
	ASSERT_EQ(d[2], sphere_dims[2]);
	const size_t total = d[0] * d[1] * d[2];
	ASSERT_EQ(std::strlen(sphere_labels), total);
	size_t mismatches = 0;
	for (size_t c = 0; c < total; c++) {
		mismatches += grid.get_cells()[c] != uint8_t(sphere_labels[c] - '0');
	}
	EXPECT_EQ(mismatches, 0u);
	// The hollow shell is filled solid.
	EXPECT_GT(grid.get_inside_count(), 0u);
	expect_counts_add_up(grid);

	// The same mesh as floats, moved and turned a quarter about z: the grid follows the
	// rotation's columns, so the grid's x spans the sphere's narrower y extent (z and the
	// old x tie, and narrowing to float decides which of them is longest).
	std::vector<float> moved;
	for (uint32_t i = 0; i < point_count * 3; i++) {
		moved.push_back(float(sphere_points[i]));
	}
	const double quarter[3][3] = { { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } };
	const double centre[3] = { 5, 5, 5 };
	VoxelGrid turned;
	turned.voxelize(moved.data(), point_count, sphere_triangles, triangle_count, 12, centre, quarter);
	EXPECT_EQ(turned.get_dimensions()[0], 13u);
	EXPECT_TRUE(turned.get_dimensions()[1] == 12u || turned.get_dimensions()[2] == 12u);
	EXPECT_GT(turned.get_inside_count(), 0u);
	expect_counts_add_up(turned);
}

TEST(VhacdVoxelGrid, UnitCubeDimensionsScaleAndLabels) {
	std::vector<double> pts;
	std::vector<int32_t> tris;
	const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
	box_mesh(lo, hi, false, pts, tris);
	VoxelGrid grid;
	grid.voxelize(pts.data(), 8, tris.data(), 12, 20, origin, identity);
	const size_t *d = grid.get_dimensions();
	EXPECT_EQ(d[0], 20u);
	EXPECT_EQ(d[1], 22u);
	EXPECT_EQ(d[2], 22u);
	EXPECT_DOUBLE_EQ(grid.get_scale(), 1.0 / 19.0);
	expect_counts_add_up(grid);
	// The cube's faces lie on cell centres 0 and 19: cells 1..18 inside, faces surface.
	EXPECT_EQ(grid.get_label(0, 0, 0), LABEL_SURFACE);
	EXPECT_EQ(grid.get_label(19, 19, 19), LABEL_SURFACE);
	EXPECT_EQ(grid.get_label(10, 10, 10), LABEL_INSIDE);
	EXPECT_EQ(grid.get_label(10, 21, 10), LABEL_OUTSIDE);
	EXPECT_EQ(grid.get_inside_count(), 18u * 18u * 18u);

	// A second call replaces everything.
	grid.voxelize(pts.data(), 8, tris.data(), 12, 8, origin, identity);
	EXPECT_EQ(grid.get_dimensions()[0], 8u);
	EXPECT_EQ(grid.get_inside_count(), 6u * 6u * 6u);
	expect_counts_add_up(grid);
}

TEST(VhacdVoxelGrid, AHoleWiderThanACellLetsTheOutsideIn) {
	std::vector<double> pts;
	std::vector<int32_t> tris;
	const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
	box_mesh(lo, hi, true, pts, tris);
	VoxelGrid grid;
	grid.voxelize(pts.data(), 8, tris.data(), 10, 16, origin, identity);
	EXPECT_GT(grid.get_surface_count(), 0u);
	EXPECT_EQ(grid.get_inside_count(), 0u);
	expect_counts_add_up(grid);
}

TEST(VhacdVoxelGrid, TouchingCellsInTheCandidateRangeAreSurface) {
	// A triangle in the plane z = 0.5 (in grid units) touches the top faces of the cells
	// at k = 0 and the bottom faces at k = 1; the candidate range runs from one cell below
	// the rounded vertex cells (here k = 1, as floor(0.5 + 0.5) = 1) down to k = 0.
	const double c0[3] = { 0, 0, 0 };
	const double half[3] = { 0.5, 0.5, 0.5 };
	const double a[3] = { -1, -1, 0.5 }, b[3] = { 2, -1, 0.5 }, c[3] = { -1, 2, 0.5 };
	EXPECT_TRUE(triangle_box_overlap(c0, half, a, b, c));
	const double above[3] = { 0, 0, 1 };
	EXPECT_TRUE(triangle_box_overlap(above, half, a, b, c));
	const double a2[3] = { -1, -1, 0.5000001 }, b2[3] = { 2, -1, 0.5000001 }, c2[3] = { -1, 2, 0.5000001 };
	EXPECT_FALSE(triangle_box_overlap(c0, half, a2, b2, c2));
	// A triangle touching the box only at an edge-corner, off the face planes: the
	// cross-product axes decide.
	const double d0[3] = { 0.5, 0.5, -3 }, d1[3] = { 0.5, 0.5, 3 }, d2[3] = { 3, 0.6, 0 };
	EXPECT_TRUE(triangle_box_overlap(c0, half, d0, d1, d2));
	const double e0[3] = { 0.6, 0.5, -3 }, e1[3] = { 0.5, 0.6, 3 }, e2[3] = { 3, 3, 0 };
	EXPECT_FALSE(triangle_box_overlap(c0, half, e0, e1, e2));
	// A degenerate triangle (a segment through the box) passes the plane step.
	const double s0[3] = { -1, 0, 0 }, s1[3] = { 1, 0, 0 };
	EXPECT_TRUE(triangle_box_overlap(c0, half, s0, s1, s1));
}

TEST(VhacdVoxelGrid, NoPointsOrNoVolumeGiveNoCells) {
	std::vector<double> pts;
	std::vector<int32_t> tris;
	const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 1, 1 };
	box_mesh(lo, hi, false, pts, tris);
	VoxelGrid grid;
	grid.voxelize(pts.data(), 8, tris.data(), 12, 10, origin, identity);
	const size_t before = grid.get_inside_count();
	// No points: nothing changes, also with triangles given.
	grid.voxelize(pts.data(), 0, tris.data(), 12, 10, origin, identity);
	EXPECT_EQ(grid.get_inside_count(), before);
	EXPECT_NE(grid.get_cells(), nullptr);

	// All points equal, non-finite points, a resolution below 2: no cells, no division
	// by a zero extent.
	const double same[] = { 2, 2, 2, 2, 2, 2, 2, 2, 2 };
	const int32_t one[] = { 0, 1, 2 };
	std::vector<double> nan_box = pts;
	nan_box[4] = std::numeric_limits<double>::quiet_NaN();
	struct Case {
		const double *points;
		uint32_t count;
		size_t resolution;
	} cases[] = {
		{ same, 3, 10 },
		{ nan_box.data(), 8, 10 },
		{ pts.data(), 8, 1 },
		{ pts.data(), 8, 40000 },
		// About 2.7 * 10^7 cells, past MAX_CELLS.
		{ pts.data(), 8, 300 },
	};
	for (const Case &c : cases) {
		grid.voxelize(pts.data(), 8, tris.data(), 12, 10, origin, identity);
		grid.voxelize(c.points, c.count, c.points == same ? one : tris.data(), c.points == same ? 1 : 12, c.resolution, origin, identity);
		EXPECT_EQ(grid.get_cells(), nullptr);
		EXPECT_EQ(grid.get_dimensions()[0] * grid.get_dimensions()[1] * grid.get_dimensions()[2], 0u);
		EXPECT_EQ(grid.get_surface_count() + grid.get_inside_count() + grid.get_outside_count(), 0u);
		double r[3][3];
		grid.compute_principal_axes(r);
		EXPECT_EQ(r[0][0], 1.0);
		EXPECT_EQ(r[0][1], 0.0);
	}
	// The count a grid over the last extents would have, without building it.
	grid.voxelize(pts.data(), 8, tris.data(), 12, 10, origin, identity);
	EXPECT_EQ(grid.cell_count_at(10), 10u * 12u * 12u);
	EXPECT_EQ(grid.cell_count_at(200), 200u * 202u * 202u);
	EXPECT_LE(grid.cell_count_at(200), VoxelGrid::MAX_CELLS);
	EXPECT_EQ(grid.cell_count_at(300), 0u);
	EXPECT_EQ(grid.cell_count_at(1), 0u);

	// A flat square: its plane is the whole grid's thickness, so everything is surface or
	// outside.
	const double square[] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 };
	const int32_t two[] = { 0, 1, 2, 0, 2, 3 };
	grid.voxelize(square, 4, two, 2, 10, origin, identity);
	EXPECT_EQ(grid.get_inside_count(), 0u);
	EXPECT_GT(grid.get_surface_count(), 0u);
	expect_counts_add_up(grid);
}

TEST(VhacdVoxelGrid, PrincipalAxesOfAnElongatedBox) {
	// A box long along z of the grid frame: the axis of the largest spread is z.
	std::vector<double> pts;
	std::vector<int32_t> tris;
	const double lo[3] = { 0, 0, 0 }, hi[3] = { 1, 2, 6 };
	box_mesh(lo, hi, false, pts, tris);
	VoxelGrid grid;
	grid.voxelize(pts.data(), 8, tris.data(), 12, 24, origin, identity);
	double r[3][3];
	grid.compute_principal_axes(r);
	// Columns are unit axes; find the column along z and check it is (0, 0, +-1).
	int along_z = -1;
	for (int c = 0; c < 3; c++) {
		if (std::fabs(r[2][c]) > 0.99) {
			along_z = c;
		}
		EXPECT_NEAR(r[0][c] * r[0][c] + r[1][c] * r[1][c] + r[2][c] * r[2][c], 1.0, 1e-12);
	}
	ASSERT_NE(along_z, -1);
	// An empty grid gives the identity.
	VoxelGrid empty;
	empty.compute_principal_axes(r);
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_EQ(r[i][j], i == j ? 1.0 : 0.0);
		}
	}
}
