#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/vhacd/raycast_mesh.h"
#include "support/vhacd/vhacd.h"

using namespace VHACD;

namespace {

struct Lines : ILogSink {
	std::vector<std::string> lines;
	void log(const char *p_message) override { lines.push_back(p_message); }
};

// A decomposer holding one hull made of p_points (no triangles needed by the stage).
VHACD::VHACD *with_hull(const std::vector<Vec3d> &p_points) {
	VHACD::VHACD *d = new VHACD::VHACD;
	HullMesh *h = new HullMesh;
	for (const Vec3d &p : p_points) {
		h->points.push_back(p);
	}
	d->hulls.push_back(h);
	d->reference_volume = 1.0;
	return d;
}

std::vector<Vec3d> cube_corners(double p_size) {
	std::vector<Vec3d> c;
	for (int i = 0; i < 8; i++) {
		c.push_back(Vec3d((i & 1) ? p_size : 0, (i & 2) ? p_size : 0, (i & 4) ? p_size : 0));
	}
	return c;
}

void expect_closed_and_outward(const HullMesh &p_mesh) {
	Vec3d c;
	for (const Vec3d &p : p_mesh.points) {
		c = c + p;
	}
	c = c * (1.0 / double(p_mesh.points.size()));
	for (const Triangle &t : p_mesh.triangles) {
		EXPECT_GE(tetra_signed_volume(p_mesh.points[uint64_t(t.i0)], p_mesh.points[uint64_t(t.i1)], p_mesh.points[uint64_t(t.i2)], c), 0.0);
	}
	// Closed: every directed edge appears once and its reverse once.
	std::vector<std::pair<int, int>> edges;
	for (const Triangle &t : p_mesh.triangles) {
		edges.push_back({ t.i0, t.i1 });
		edges.push_back({ t.i1, t.i2 });
		edges.push_back({ t.i2, t.i0 });
	}
	for (const auto &e : edges) {
		int reverse = 0;
		for (const auto &f : edges) {
			reverse += f.first == e.second && f.second == e.first;
		}
		EXPECT_EQ(reverse, 1);
	}
}

} // namespace

TEST(VhacdSimplify, BudgetsOfThreeAndFour) {
	DecompositionParameters p;
	Lines log;
	p.log_sink = &log;
	p.max_hull_vertices = 3;
	VHACD::VHACD *d = with_hull(cube_corners(1));
	d->simplify_hulls(p);
	EXPECT_TRUE(log.lines.empty());
	p.max_hull_vertices = 4;
	d->simplify_hulls(p);
	ASSERT_EQ(log.lines.size(), 4u);
	EXPECT_EQ(log.lines[0], "+ Simplify convex-hulls\n");
	EXPECT_EQ(log.lines[1], "+ Simplify 1 convex-hulls ");
	EXPECT_EQ(log.lines[2], "\t\t Simplify CH[00000] 8 V, 0 T");
	EXPECT_EQ(d->hulls[0]->points.size(), 8u);
	EXPECT_EQ(d->overall_progress, 100.0);
	d->clear();
	d->destroy();
}

TEST(VhacdSimplify, IncrementalHullKeepsTheBudgetAndDropsInnerPoints) {
	// The cube's corners among inner points: the inner points add no volume.
	std::vector<Vec3d> points = cube_corners(2);
	points.insert(points.begin() + 3, Vec3d(1, 1, 1));
	points.push_back(Vec3d(0.5, 1.5, 1));
	points.push_back(Vec3d(1.9, 0.1, 1.2));
	DecompositionParameters p;
	p.snap_hull_vertices = false;
	VHACD::VHACD *d = with_hull(points);
	d->simplify_hulls(p);
	const HullMesh &h = *d->hulls[0];
	EXPECT_EQ(h.points.size(), 8u);
	EXPECT_EQ(h.triangles.size(), 12u);
	EXPECT_NEAR(h.compute_volume(), 8.0, 1e-12);
	expect_closed_and_outward(h);
	d->clear();

	// Points on a sphere: at most the budget, and the hull stays closed and outward.
	std::vector<Vec3d> sphere;
	for (int i = 0; i < 60; i++) {
		const double z = -1 + (2.0 * i + 1) / 60;
		const double r = std::sqrt(1 - z * z);
		const double a = i * 2.399963229728653;
		sphere.push_back(Vec3d(r * std::cos(a), r * std::sin(a), z));
	}
	for (uint32_t budget : { 5u, 12u, 64u }) {
		p.max_hull_vertices = budget;
		VHACD::VHACD *s = with_hull(sphere);
		s->simplify_hulls(p);
		const HullMesh &sh = *s->hulls[0];
		EXPECT_LE(sh.points.size(), budget);
		EXPECT_GE(sh.points.size(), 4u);
		expect_closed_and_outward(sh);
		EXPECT_LT(sh.compute_volume(), 4.19);
		s->clear();
		s->destroy();
	}
	d->destroy();
}

TEST(VhacdSimplify, FlatInputGetsBothOrientations) {
	const std::vector<Vec3d> square = { Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(1, 1, 0), Vec3d(0, 1, 0) };
	const std::vector<Vec3d> triangle = { Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0) };
	for (const std::vector<Vec3d> *input : { &square, &triangle }) {
		DecompositionParameters p;
		p.snap_hull_vertices = false;
		VHACD::VHACD *d = with_hull(*input);
		d->simplify_hulls(p);
		const HullMesh &h = *d->hulls[0];
		// No auxiliary point stays: all on the plane z = 0.
		EXPECT_EQ(h.points.size(), input->size());
		for (const Vec3d &v : h.points) {
			EXPECT_EQ(v.z, 0.0);
		}
		// Every triangle comes with its reverse.
		ASSERT_FALSE(h.triangles.empty());
		EXPECT_EQ(h.triangles.size() % 2, 0u);
		double normal_sum = 0.0;
		for (const Triangle &t : h.triangles) {
			const Vec3d n = (h.points[uint64_t(t.i1)] - h.points[uint64_t(t.i0)]).cross(h.points[uint64_t(t.i2)] - h.points[uint64_t(t.i0)]);
			normal_sum += n.z;
		}
		EXPECT_NEAR(normal_sum, 0.0, 1e-12);
		d->clear();
		d->destroy();
	}
	// Collinear points: vertices only.
	DecompositionParameters p;
	VHACD::VHACD *d = with_hull({ Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(2, 0, 0), Vec3d(3, 0, 0) });
	d->simplify_hulls(p);
	EXPECT_EQ(d->hulls[0]->points.size(), 4u);
	EXPECT_TRUE(d->hulls[0]->triangles.empty());
	d->clear();
	d->destroy();
}

TEST(VhacdSimplify, SnappingOntoTheInputSurface) {
	// The input: a unit cube. The hull: the cube grown by 1% (its corners snap onto the
	// cube's surface), one corner pulled far out (its hit lies beyond 5% of the diagonal: it
	// keeps its place), and a point crowding a corner (within 1% of the diagonal: dropped).
	const float cube[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1 };
	const uint32_t quads[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
	std::vector<uint32_t> tris;
	for (const uint32_t *q : quads) {
		tris.insert(tris.end(), { q[0], q[1], q[2], q[0], q[2], q[3] });
	}
	std::vector<Vec3d> points;
	for (const Vec3d &c : cube_corners(1)) {
		points.push_back((c - Vec3d(0.5, 0.5, 0.5)) * 1.02 + Vec3d(0.5, 0.5, 0.5));
	}
	points[7] = Vec3d(1.5, 1.5, 1.5);
	points.push_back(points[0] + Vec3d(0.001, 0, 0));
	DecompositionParameters p;
	VHACD::VHACD *d = with_hull(points);
	d->raycast_mesh = new RAYCAST_MESH::MyRaycastMesh(8, cube, 12, tris.data());
	d->simplify_hulls(p);
	const HullMesh &h = *d->hulls[0];
	EXPECT_EQ(h.points.size(), 8u);
	bool far_corner = false;
	for (const Vec3d &v : h.points) {
		if (v.x == 1.5) {
			far_corner = true;
			continue;
		}
		// Every other vertex lies on the cube's surface.
		bool on_face = false;
		for (int a = 0; a < 3; a++) {
			EXPECT_GE(v[a], -1e-9);
			EXPECT_LE(v[a], 1 + 1e-9);
			on_face = on_face || std::fabs(v[a]) < 1e-9 || std::fabs(v[a] - 1) < 1e-9;
		}
		EXPECT_TRUE(on_face);
	}
	EXPECT_TRUE(far_corner);
	d->clear();
	d->destroy();
}
