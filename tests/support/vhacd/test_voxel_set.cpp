#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "support/vhacd/primitive_set.h"
#include "support/vhacd/voxel_grid.h"

using namespace VHACD;

namespace {

// A solid block of n^3 voxels at cells 0..n-1, its outer layer labelled surface, with
// cell (0, 0, 0) centred at p_min_corner and edge p_scale.
VoxelSet make_block(int p_n, double p_scale = 0.5, Vec3d p_min_corner = Vec3d(1, 2, 3)) {
	VoxelSet set;
	set.scale = p_scale;
	set.unit_volume = p_scale * p_scale * p_scale;
	set.min_corner[0] = p_min_corner.x;
	set.min_corner[1] = p_min_corner.y;
	set.min_corner[2] = p_min_corner.z;
	for (int i = 0; i < p_n; i++) {
		for (int j = 0; j < p_n; j++) {
			for (int k = 0; k < p_n; k++) {
				const bool border = i == 0 || j == 0 || k == 0 || i == p_n - 1 || j == p_n - 1 || k == p_n - 1;
				Voxel v;
				v.i = int16_t(i);
				v.j = int16_t(j);
				v.k = int16_t(k);
				v.label = border ? LABEL_SURFACE : LABEL_INSIDE;
				set.voxels.push_back(v);
				(border ? set.surface_count : set.inside_count)++;
			}
		}
	}
	return set;
}

// The plane x = p_x (model units).
CuttingPlane plane_x(double p_x) {
	CuttingPlane p;
	p.a = 1.0;
	p.d = -p_x;
	return p;
}

} // namespace

TEST(VhacdVoxelSet, ClipSplitsAllVoxelsAndMarksTheCutSurface) {
	const VoxelSet block = make_block(6);
	// Cell i has centre x = 1 + 0.5 i; the plane runs through the centres of i = 3.
	const CuttingPlane plane = plane_x(2.5);
	VoxelSet positive, negative;
	block.clip(plane, &positive, &negative);
	EXPECT_EQ(positive.voxels.size() + negative.voxels.size(), block.voxels.size());
	EXPECT_EQ(positive.surface_count + positive.inside_count, positive.voxels.size());
	EXPECT_EQ(negative.surface_count + negative.inside_count, negative.voxels.size());
	EXPECT_EQ(positive.voxels.size(), 3u * 36u); // i = 3, 4, 5: on the plane goes positive
	for (const Voxel &v : positive.voxels) {
		EXPECT_GE(v.i, 3);
		// Within one cell edge of the plane (i = 3, 4 with |v| <= 0.5): surface.
		if (v.i <= 4) {
			EXPECT_EQ(v.label, LABEL_SURFACE);
		}
	}
	for (const Voxel &v : negative.voxels) {
		EXPECT_LE(v.i, 2);
		if (v.i == 2) {
			EXPECT_EQ(v.label, LABEL_SURFACE);
		}
	}
	EXPECT_EQ(positive.scale, 0.5);
	EXPECT_EQ(positive.min_corner[1], 2.0);
	EXPECT_EQ(positive.unit_volume, block.unit_volume);
	EXPECT_DOUBLE_EQ(positive.compute_volume() + negative.compute_volume(), block.compute_volume());

	double pv = -1, nv = -1;
	block.compute_side_volumes(plane, pv, nv);
	EXPECT_DOUBLE_EQ(pv, positive.compute_volume());
	EXPECT_DOUBLE_EQ(nv, negative.compute_volume());

	// An empty set touches neither part.
	VoxelSet empty;
	empty.clip(plane, &positive, &negative);
	EXPECT_EQ(positive.voxels.size(), 3u * 36u);
	EXPECT_EQ(positive.surface_count + positive.inside_count, 3u * 36u);
	empty.compute_side_volumes(plane, pv, nv);
	EXPECT_EQ(pv, 0.0);
	EXPECT_EQ(nv, 0.0);
}

TEST(VhacdVoxelSet, SamplePlanePointsKeepsTheNearOnesAndEveryNthOther) {
	const VoxelSet block = make_block(6);
	const CuttingPlane plane = plane_x(2.5);
	struct Case {
		size_t sampling;
		size_t positive_voxels, negative_voxels;
	} cases[] = {
		// All 216 voxels; 108 on each side.
		{ 1, 108, 108 },
		// Near the plane (|v| <= 0.5): i = 2, 3, 4, 36 each. Far: i = 5 (36 positive),
		// i = 0, 1 (72 negative), every third of them.
		{ 3, 72 + 12, 36 + 24 },
	};
	for (const Case &c : cases) {
		PointArray pos, neg;
		block.sample_plane_points(plane, pos, neg, c.sampling);
		EXPECT_EQ(pos.size(), 8 * c.positive_voxels);
		EXPECT_EQ(neg.size(), 8 * c.negative_voxels);
	}
}

TEST(VhacdVoxelSet, ConvexHullAndMeshOfTheVoxels) {
	const VoxelSet block = make_block(4);
	HullMesh hull;
	block.compute_convex_hull(hull, 1);
	// The corners of the surface voxels span the block: (4 * 0.5)^3.
	EXPECT_EQ(hull.points.size(), 8u);
	EXPECT_NEAR(hull.compute_volume(), 8.0, 1e-5);

	// No surface voxel: the mesh ends empty.
	VoxelSet inner;
	Voxel v;
	v.label = LABEL_INSIDE;
	inner.voxels.push_back(v);
	inner.compute_convex_hull(hull, 1);
	EXPECT_TRUE(hull.points.empty());
	EXPECT_TRUE(hull.triangles.empty());
	// An empty set leaves the mesh as it was.
	block.compute_convex_hull(hull, 1);
	VoxelSet().compute_convex_hull(hull, 1);
	EXPECT_EQ(hull.points.size(), 8u);

	HullMesh mesh;
	block.convert_to_mesh(mesh, LABEL_INSIDE);
	EXPECT_EQ(mesh.points.size(), 8u * 8u);
	EXPECT_EQ(mesh.triangles.size(), 12u * 8u);
	// One voxel's twelve triangles enclose it outward: its volume is one unit volume.
	HullMesh one;
	inner.scale = 0.5;
	inner.convert_to_mesh(one, LABEL_INSIDE);
	EXPECT_DOUBLE_EQ(one.compute_volume(), 0.125);
}

TEST(VhacdVoxelSet, PointsOutsideTheHullOnThePositiveSide) {
	const VoxelSet block = make_block(6);
	const CuttingPlane plane = plane_x(2.5);
	// A hull covering cells i <= 4 only (x up to 3.0, the centre of i = 4).
	HullMesh hull;
	const double box[] = { 0, 0, 0, 3.0, 0, 0, 0, 9, 0, 3.0, 9, 0, 0, 0, 9, 3.0, 0, 9, 0, 9, 9, 3.0, 9, 9 };
	hull.compute_convex_hull(box, 8);
	PointArray points;
	block.collect_points_outside_hull(plane, hull, points);
	// Centres at x = 3.5 (i = 5) lie outside; those on the hull's face (i = 4) do not.
	EXPECT_EQ(points.size(), 8u * 36u);
	// With no hull every voxel on the positive side counts.
	PointArray all;
	block.collect_points_outside_hull(plane, HullMesh(), all);
	EXPECT_EQ(all.size(), 8u * 108u);
}

TEST(VhacdVoxelSet, BoundsBarycentreAndPrincipalAxes) {
	VoxelSet set = make_block(1);
	// A row of voxels along y, from j = 0 to 9, plus the block's one at the origin.
	for (int j = 1; j < 10; j++) {
		Voxel v;
		v.j = int16_t(j);
		v.label = LABEL_SURFACE;
		set.voxels.push_back(v);
	}
	set.compute_bounding_box();
	EXPECT_EQ(set.min_cell[1], 0);
	EXPECT_EQ(set.max_cell[1], 9);
	EXPECT_DOUBLE_EQ(set.max_point[1], 9 * 0.5 + 2);
	EXPECT_EQ(set.barycentre[1], 5); // 4.5 + 0.5, integer part
	set.compute_principal_axes();
	// All spread lies along y: one eigenvalue (1/10) sum (j - 5)^2 = 8.5, two zero.
	double largest = 0;
	for (int a = 0; a < 3; a++) {
		largest = std::max(largest, set.get_eigenvalue(a));
	}
	EXPECT_DOUBLE_EQ(largest, 8.5);
	// The extract keeps only surface voxels.
	VoxelSet block = make_block(4);
	VoxelSet surface;
	block.extract_surface(&surface);
	EXPECT_EQ(surface.voxels.size(), 64u - 8u);
	EXPECT_EQ(surface.surface_count, 56u);
	EXPECT_EQ(surface.inside_count, 0u);
	std::unique_ptr<PrimitiveSet> made(block.create_empty());
	EXPECT_EQ(made->get_primitive_count(), 0u);
	EXPECT_EQ(made->compute_volume(), 0.0);
}
