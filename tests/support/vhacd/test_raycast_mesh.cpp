#include <gtest/gtest.h>

#include <vector>

#include "support/vhacd/hull_topology.h"
#include "support/vhacd/raycast_mesh.h"

using namespace VHACD;

namespace {

// The unit corner tetrahedron: base z = 0, the slanted face x + y + z = 1.
const float corner_points[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 };
const uint32_t corner_triangles[] = { 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3 };

} // namespace

TEST(VhacdRaycastMesh, HitsMatchMollerTrumboreInNumpy) {
	// Expected hits from a numpy Moller-Trumbore over the same triangles.
	struct Case {
		double from[3], to[3], closest[3];
		bool kept;
		double hit[3];
		double distance;
	} cases[] = {
		// Down through the slanted face and the base: the hit nearest closest_to wins.
		{ { 0.2, 0.2, 2 }, { 0.2, 0.2, -2 }, { 0.2, 0.2, 2 }, true, { 0.2, 0.2, 0.6 }, 1.4 },
		{ { 0.2, 0.2, 2 }, { 0.2, 0.2, -2 }, { 0.2, 0.2, -2 }, true, { 0.2, 0.2, 0 }, 2 },
		// The base lies beyond to, farther from closest_to than the segment is long ...
		{ { 0.25, 0.25, -1 }, { 0.25, 0.25, -0.5 }, { 0.25, 0.25, -1 }, false, { 0, 0, 0 }, 0 },
		// ... but a hit beyond to counts when it lies close to closest_to.
		{ { 0.25, 0.25, -1 }, { 0.25, 0.25, -0.5 }, { 0.25, 0.25, 0 }, true, { 0.25, 0.25, 0 }, 0 },
		// From inside: the base behind from (t < 0) is ignored.
		{ { 0.1, 0.1, 0.5 }, { 0.1, 0.1, 3 }, { 0.1, 0.1, 0.5 }, true, { 0.1, 0.1, 0.8 }, 0.3 },
		{ { 5, 5, 5 }, { 6, 6, 6 }, { 5, 5, 5 }, false, { 0, 0, 0 }, 0 },
		{ { 0.3, 0.3, -1 }, { 0.3, 0.3, 1 }, { 0.3, 0.3, -1 }, true, { 0.3, 0.3, 0 }, 1 },
	};
	RAYCAST_MESH::MyRaycastMesh mesh(4, corner_points, 4, corner_triangles);
	for (const Case &c : cases) {
		double hit[3] = { -7, -7, -7 };
		double distance = -7;
		ASSERT_EQ(mesh.raycast(c.from, c.to, c.closest, hit, &distance), c.kept);
		if (c.kept) {
			for (int i = 0; i < 3; i++) {
				EXPECT_NEAR(hit[i], c.hit[i], 1e-12);
			}
			EXPECT_NEAR(distance, c.distance, 1e-12);
		} else {
			EXPECT_EQ(hit[0], -7.0);
			EXPECT_EQ(distance, -7.0);
		}
		// Null outputs are allowed.
		EXPECT_EQ(mesh.raycast(c.from, c.to, c.closest, nullptr, nullptr), c.kept);
	}
}

TEST(VhacdRaycastMesh, DegenerateSegmentsAndEdgeOnTriangles) {
	RAYCAST_MESH::MyRaycastMesh mesh(4, corner_points, 4, corner_triangles);
	double hit[3] = { -7, -7, -7 };
	const double from[3] = { 0.2, 0.2, 1 };
	const double to[3] = { 0.2, 0.2, 1 + 1e-11 };
	EXPECT_FALSE(mesh.raycast(from, to, from, hit, nullptr));
	EXPECT_EQ(hit[0], -7.0);

	// A ray in the plane of a triangle never hits it; a tiny triangle (|a| < 1e-5) neither.
	const double points[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 5.001, 5, 0, 5, 5.001, 0 };
	const uint32_t triangles[] = { 0, 1, 2, 3, 4, 5 };
	RAYCAST_MESH::MyRaycastMesh flat(6, points, 2, triangles);
	const double in_plane_from[3] = { -1, 0.2, 0 };
	const double in_plane_to[3] = { 2, 0.2, 0 };
	EXPECT_FALSE(flat.raycast(in_plane_from, in_plane_to, in_plane_from, nullptr, nullptr));
	const double tiny_from[3] = { 5.0002, 5.0002, 1 };
	const double tiny_to[3] = { 5.0002, 5.0002, -1 };
	EXPECT_FALSE(flat.raycast(tiny_from, tiny_to, tiny_from, nullptr, nullptr));
}

TEST(VhacdRaycastMesh, SharedEdgeTieKeepsTheFirstTriangle) {
	// Two triangles sharing the edge x = y; a ray down onto it hits both at the same point.
	const double points[] = { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 };
	const uint32_t triangles[] = { 0, 1, 2, 0, 2, 3 };
	RAYCAST_MESH::MyRaycastMesh mesh(4, points, 2, triangles);
	const double from[3] = { 0.5, 0.5, 1 };
	const double to[3] = { 0.5, 0.5, -1 };
	double hit[3];
	double distance = 0;
	ASSERT_TRUE(mesh.raycast(from, to, from, hit, &distance));
	EXPECT_DOUBLE_EQ(hit[2], 0.0);
	EXPECT_DOUBLE_EQ(distance, 1.0);
	// release deletes the object itself.
	VHACD::RaycastMesh *owned = new RAYCAST_MESH::MyRaycastMesh(4, points, 2, triangles);
	owned->release();
}

TEST(VhacdHullTopology, RingListsAndIncrementalHullPurges) {
	IncrementalHull hull;
	EXPECT_FALSE(hull.add_points(nullptr, 3));
	const Vec3d pts[] = { Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0) };
	EXPECT_TRUE(hull.add_points(pts, 0));
	EXPECT_EQ(hull.mesh.vertices.size(), 0u);
	ASSERT_TRUE(hull.add_points(pts, 3));
	ASSERT_EQ(hull.mesh.vertices.size(), 3u);
	// Each new vertex goes after the head and becomes it: head 2, then 0, then 1.
	VertexElement *v = hull.mesh.vertices.get_head();
	const int32_t order[] = { 2, 0, 1 };
	for (int32_t index : order) {
		EXPECT_EQ(v->data.index, index);
		EXPECT_EQ(v->next->prev, v);
		v = v->next;
	}

	FaceElement *visible = hull.mesh.faces.add(HullFace());
	visible->data.visible = true;
	FaceElement *hidden = hull.mesh.faces.add(HullFace());
	FaceElement *fresh = hull.mesh.faces.add(HullFace());
	HullEdge e;
	e.faces[0] = visible;
	e.faces[1] = hidden;
	e.new_face = fresh;
	EdgeElement *first_visible = hull.mesh.edges.add(e);
	e.faces[0] = hidden;
	e.faces[1] = visible;
	EdgeElement *first_hidden = hull.mesh.edges.add(e);
	EdgeElement *doomed = hull.mesh.edges.add(HullEdge());
	hull.edges_to_update.push_back(first_visible);
	hull.edges_to_update.push_back(first_hidden);
	hull.edges_to_delete.push_back(nullptr);
	hull.edges_to_delete.push_back(doomed);
	EXPECT_TRUE(hull.purge_deleted_edges());
	EXPECT_EQ(first_visible->data.faces[0], fresh);
	EXPECT_EQ(first_visible->data.faces[1], hidden);
	// The first face is not visible: the second link is replaced.
	EXPECT_EQ(first_hidden->data.faces[0], hidden);
	EXPECT_EQ(first_hidden->data.faces[1], fresh);
	EXPECT_EQ(first_visible->data.new_face, nullptr);
	EXPECT_EQ(hull.mesh.edges.size(), 2u);
	EXPECT_TRUE(hull.edges_to_update.empty());
	EXPECT_TRUE(hull.edges_to_delete.empty());

	hull.faces_to_delete.push_back(visible);
	hull.faces_to_delete.push_back(nullptr);
	hull.faces_to_delete.push_back(fresh);
	EXPECT_TRUE(hull.purge_deleted_triangles());
	EXPECT_EQ(hull.mesh.faces.size(), 1u);
	EXPECT_EQ(hull.mesh.faces.get_head(), hidden);
	EXPECT_EQ(hidden->next, hidden);
	EXPECT_TRUE(hull.faces_to_delete.empty());
	hull.mesh.faces.remove(hidden);
	EXPECT_EQ(hull.mesh.faces.get_head(), nullptr);
	EXPECT_EQ(hull.mesh.faces.size(), 0u);
}
