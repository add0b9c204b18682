#include <gtest/gtest.h>

#include <cmath>

#include "support/vhacd/tetrahedron_set.h"
#include "support/vhacd/voxel_grid.h"

using namespace VHACD;

namespace {

Tetrahedron tetra(const Vec3d &p_a, const Vec3d &p_b, const Vec3d &p_c, const Vec3d &p_d, uint8_t p_label = LABEL_INSIDE) {
	Tetrahedron t;
	t.p[0] = p_a;
	t.p[1] = p_b;
	t.p[2] = p_c;
	t.p[3] = p_d;
	t.label = p_label;
	return t;
}

// The corner tetrahedron, volume 1/6, listed with positive orientation.
const Tetrahedron corner = tetra(Vec3d(0, 0, 1), Vec3d(1, 0, 0), Vec3d(0, 1, 0), Vec3d(0, 0, 0));

CuttingPlane plane(double p_a, double p_b, double p_c, double p_d) {
	CuttingPlane p;
	p.a = p_a;
	p.b = p_b;
	p.c = p_c;
	p.d = p_d;
	return p;
}

void expect_all_positive(const TetrahedronSet &p_set) {
	for (const Tetrahedron &t : p_set.tetrahedra) {
		EXPECT_GT(tetra_signed_volume(t.p[0], t.p[1], t.p[2], t.p[3]), 0.0);
	}
}

} // namespace

TEST(VhacdTetrahedronSet, ClippingKeepsTheVolumeOnEachSide) {
	// Exact volumes of the corner tetrahedron's parts: above z = h it is (1 - h)^3 / 6;
	// where x + y <= s it is s^2 / 2 - s^3 / 3.
	struct Case {
		CuttingPlane plane;
		double positive_volume;
		size_t max_positive, max_negative;
	} cases[] = {
		// One vertex above: one tetrahedron there, up to three below.
		{ plane(0, 0, 1, -0.5), 0.125 / 6, 1, 3 },
		{ plane(0, 0, 1, -0.25), 0.421875 / 6, 1, 3 },
		// Two on each side: up to three on each.
		{ plane(1, 1, 0, -0.5), 1.0 / 6 - (0.125 - 0.125 / 3), 3, 3 },
		// Three above: up to three above, one below.
		{ plane(0, 0, -1, 0.75), 1.0 / 6 - std::pow(0.25, 3) / 6, 3, 1 },
	};
	for (const Case &c : cases) {
		TetrahedronSet set, positive, negative;
		set.add_tetrahedron(corner);
		set.clip(c.plane, &positive, &negative);
		EXPECT_NEAR(positive.compute_volume(), c.positive_volume, 1e-14);
		EXPECT_NEAR(negative.compute_volume(), 1.0 / 6 - c.positive_volume, 1e-14);
		EXPECT_GE(positive.tetrahedra.size(), 1u);
		EXPECT_LE(positive.tetrahedra.size(), c.max_positive);
		EXPECT_LE(negative.tetrahedra.size(), c.max_negative);
		EXPECT_EQ(positive.surface_count, positive.tetrahedra.size());
		EXPECT_EQ(negative.surface_count, negative.tetrahedra.size());
		for (const TetrahedronSet *part : { &positive, &negative }) {
			for (const Tetrahedron &t : part->tetrahedra) {
				EXPECT_EQ(t.label, LABEL_SURFACE);
			}
			expect_all_positive(*part);
		}
	}
}

TEST(VhacdTetrahedronSet, VerticesOnThePlaneCountAsNegative) {
	// Base on z = 0, apex above: the positive list is the apex and three crossing points
	// that equal the base corners, so the whole tetrahedron comes back above, relabelled;
	// the negative list holds three distinct points of six and adds nothing.
	TetrahedronSet set, positive, negative;
	set.add_tetrahedron(corner);
	set.clip(plane(0, 0, 1, 0), &positive, &negative);
	ASSERT_EQ(positive.tetrahedra.size(), 1u);
	EXPECT_EQ(positive.tetrahedra[0].label, LABEL_SURFACE);
	EXPECT_NEAR(positive.compute_volume(), 1.0 / 6, 1e-15);
	EXPECT_EQ(negative.tetrahedra.size(), 0u);
	EXPECT_EQ(negative.surface_count + negative.inside_count, 0u);
}

TEST(VhacdTetrahedronSet, WholeTetrahedraKeepLabelAndOrientation) {
	TetrahedronSet set;
	// Negatively oriented (p0 and p1 of corner swapped), wholly below z = 5.
	const Tetrahedron flipped = tetra(corner.p[1], corner.p[0], corner.p[2], corner.p[3], LABEL_INSIDE);
	EXPECT_TRUE(set.add_tetrahedron(flipped));
	// Too small to store, but counted where it lies.
	const double e = 1e-4;
	EXPECT_FALSE(set.add_tetrahedron(tetra(Vec3d(0, 0, e), Vec3d(e, 0, 0), Vec3d(0, e, 0), Vec3d(0, 0, 0))));
	set.tetrahedra.push_back(tetra(Vec3d(0, 0, e), Vec3d(e, 0, 0), Vec3d(0, e, 0), Vec3d(0, 0, 0), LABEL_SURFACE));
	TetrahedronSet positive, negative;
	set.clip(plane(0, 0, 1, -5), &positive, &negative);
	ASSERT_EQ(negative.tetrahedra.size(), 1u);
	EXPECT_EQ(negative.inside_count, 1u);
	EXPECT_EQ(negative.surface_count, 1u);
	EXPECT_EQ(negative.tetrahedra[0].label, LABEL_INSIDE);
	expect_all_positive(negative);
	EXPECT_TRUE(positive.tetrahedra.empty());

	// Outputs of the voxel-only operations stay as the caller left them.
	double pv = 7, nv = 8;
	set.compute_side_volumes(plane(0, 0, 1, 0), pv, nv);
	EXPECT_EQ(pv, 7.0);
	EXPECT_EQ(nv, 8.0);
	// Clipping an empty set leaves the parts alone.
	TetrahedronSet().clip(plane(0, 0, 1, 0), &positive, &negative);
	EXPECT_EQ(negative.tetrahedra.size(), 1u);
}

TEST(VhacdTetrahedronSet, PiecesOfFiveAndSixPointsAreFilled) {
	// A square pyramid (volume 1/3) and a triangular prism (volume 1/2).
	const Vec3d pyramid[] = { Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(1, 1, 0), Vec3d(0, 1, 0), Vec3d(0.5, 0.5, 1) };
	const Vec3d prism[] = { Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0), Vec3d(0, 0, 1), Vec3d(1, 0, 1), Vec3d(0, 1, 1) };
	struct Case {
		const Vec3d *points;
		int count;
		double volume;
		size_t tetrahedra;
	} cases[] = {
		{ pyramid, 5, 1.0 / 3, 2 },
		{ prism, 6, 0.5, 3 },
		{ prism, 4, 1.0 / 6, 1 },
		{ prism, 3, 0, 0 },
		{ prism, 7, 0, 0 },
	};
	for (const Case &c : cases) {
		TetrahedronSet set;
		set.tetrahedralize_piece(c.points, c.count);
		EXPECT_EQ(set.tetrahedra.size(), c.tetrahedra);
		EXPECT_EQ(set.surface_count, c.tetrahedra);
		EXPECT_NEAR(set.compute_volume(), c.volume, 1e-15);
		EXPECT_NEAR(set.compute_surface_volume(), c.volume, 1e-15);
		expect_all_positive(set);
	}
}

TEST(VhacdTetrahedronSet, MeshBoundsAlignmentAndHull) {
	TetrahedronSet set;
	set.add_tetrahedron(corner);
	Tetrahedron far = corner;
	for (Vec3d &p : far.p) {
		p = p + Vec3d(3, 0, 0);
	}
	far.label = LABEL_SURFACE;
	set.add_tetrahedron(far);
	HullMesh mesh;
	set.convert_to_mesh(mesh, LABEL_INSIDE);
	EXPECT_EQ(mesh.points.size(), 4u);
	EXPECT_EQ(mesh.triangles.size(), 4u);
	// The four triangles face outward.
	EXPECT_NEAR(mesh.compute_volume(), 1.0 / 6, 1e-15);
	set.convert_to_mesh(mesh, LABEL_SURFACE);
	EXPECT_EQ(mesh.points.size(), 8u);
	EXPECT_EQ(mesh.triangles.size(), 8u);

	set.compute_bounding_box();
	EXPECT_EQ(set.max_bound.x, 4.0);
	EXPECT_DOUBLE_EQ(set.barycentre.x, (0.25 + 3.25) / 2);
	set.compute_principal_axes();
	const Tetrahedron before = set.tetrahedra[1];
	set.align_to_principal_axes();
	set.revert_alignment();
	for (int v = 0; v < 4; v++) {
		for (int a = 0; a < 3; a++) {
			EXPECT_NEAR(set.tetrahedra[1].p[v][a], before.p[v][a], 1e-12);
		}
	}
	// The hull of the surface tetrahedra only.
	HullMesh hull;
	set.compute_convex_hull(hull, 1);
	EXPECT_EQ(hull.points.size(), 4u);
	EXPECT_NEAR(hull.compute_volume(), 1.0 / 6, 1e-5);
}
