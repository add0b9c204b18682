#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/vhacd/hull_topology.h"
#include "support/vhacd/raycast_mesh.h"

using namespace VHACD;

namespace {

// The unit corner tetrahedron: base z = 0, the slanted face x + y + z = 1.
const float corner_points[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 };
const uint32_t corner_triangles[] = { 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3 };

// The scan written out plainly, triangle by triangle through the index array: what the
// mesh's own scan must answer bit for bit.
bool plain_raycast(const std::vector<double> &p_points, const std::vector<uint32_t> &p_triangles, const double *p_from, const double *p_to,
		const double *p_closest, double *r_hit, double *r_distance) {
	const Vec3d from(p_from[0], p_from[1], p_from[2]);
	const Vec3d closest(p_closest[0], p_closest[1], p_closest[2]);
	Vec3d dir = Vec3d(p_to[0], p_to[1], p_to[2]) - from;
	const double length = std::sqrt(dir.dot(dir));
	if (length < double(1e-10f)) {
		return false;
	}
	dir = dir * (1.0 / length);
	double nearest = length;
	bool kept = false;
	for (size_t i = 0; i < p_triangles.size(); i += 3) {
		const double *a = &p_points[3 * p_triangles[i]];
		const double *b = &p_points[3 * p_triangles[i + 1]];
		const double *c = &p_points[3 * p_triangles[i + 2]];
		const Vec3d p1(a[0], a[1], a[2]);
		const Vec3d e1 = Vec3d(b[0], b[1], b[2]) - p1;
		const Vec3d e2 = Vec3d(c[0], c[1], c[2]) - p1;
		const Vec3d h = dir.cross(e2);
		const double det = e1.dot(h);
		if (det > -1e-5 && det < 1e-5) {
			continue;
		}
		const double f = 1.0 / det;
		const Vec3d s = from - p1;
		const double u = f * s.dot(h);
		if (u < 0.0 || u > 1.0) {
			continue;
		}
		const Vec3d q = s.cross(e1);
		const double v = f * dir.dot(q);
		if (v < 0.0 || u + v > 1.0) {
			continue;
		}
		const double t = f * e2.dot(q);
		if (!(t > 0.0)) {
			continue;
		}
		const Vec3d point = from + dir * t;
		const Vec3d off = point - closest;
		const double d = std::sqrt(off.dot(off));
		if (d < nearest) {
			nearest = d;
			r_hit[0] = point.x;
			r_hit[1] = point.y;
			r_hit[2] = point.z;
			*r_distance = d;
			kept = true;
		}
	}
	return kept;
}

} // namespace

TEST(VhacdRaycastMesh, ScanAnswersAsThePlainScanOnRandomMeshes) {
	std::mt19937 rng(20270101);
	std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
	std::uniform_int_distribution<int> coin(0, 9);
	size_t kept_count = 0, queries = 0;
	// Triangle counts from none and one to a few hundred.
	for (uint32_t triangle_count : { 0u, 1u, 2u, 3u, 4u, 6u, 7u, 17u, 64u, 201u }) {
		for (int mesh_round = 0; mesh_round < 6; mesh_round++) {
			// Few points for many triangles: shared corners and edges, so hits on a shared
			// edge tie; some triangles tiny or flat; a NaN corner in one mesh in six.
			const uint32_t point_count = 4 + triangle_count / 2;
			std::vector<double> points(3 * point_count);
			for (double &c : points) {
				c = coordinate(rng);
			}
			if (mesh_round == 5) {
				points[3] = NAN;
			}
			std::vector<uint32_t> triangles;
			for (uint32_t t = 0; t < triangle_count; t++) {
				const uint32_t a = rng() % point_count;
				const uint32_t b = coin(rng) == 0 ? a : uint32_t(rng() % point_count);
				triangles.insert(triangles.end(), { a, b, uint32_t(rng() % point_count) });
			}
			RAYCAST_MESH::MyRaycastMesh mesh(point_count, points.data(), triangle_count, triangles.data());
			for (int q = 0; q < 200; q++) {
				// Rays from inside the cloud and from afar, aimed at points, corners and
				// edge midpoints; closest_to at from, at to or elsewhere.
				double from[3], to[3], closest[3];
				for (int k = 0; k < 3; k++) {
					from[k] = coordinate(rng) * (q % 3 == 0 ? 4.0 : 1.0);
					to[k] = coordinate(rng);
					closest[k] = coordinate(rng);
				}
				if (triangle_count && coin(rng) < 4) {
					const uint32_t *t = &triangles[3 * (rng() % triangle_count)];
					for (int k = 0; k < 3; k++) {
						to[k] = coin(rng) < 5 ? points[3 * t[0] + k] : 0.5 * (points[3 * t[0] + k] + points[3 * t[1] + k]);
					}
				}
				const int where = coin(rng);
				if (where < 4) {
					std::memcpy(closest, where < 2 ? from : to, sizeof(closest));
				}
				double hit[3] = { -7, -7, -7 }, expected_hit[3] = { -7, -7, -7 };
				double distance = -7, expected_distance = -7;
				const bool expected = plain_raycast(points, triangles, from, to, closest, expected_hit, &expected_distance);
				ASSERT_EQ(mesh.raycast(from, to, closest, hit, &distance), expected) << triangle_count << " " << q;
				EXPECT_EQ(std::memcmp(hit, expected_hit, sizeof(hit)), 0);
				EXPECT_EQ(std::memcmp(&distance, &expected_distance, sizeof(distance)), 0);
				kept_count += expected;
				queries++;
			}
		}
	}
	// The rays hit often enough for the comparison to mean something.
	EXPECT_GT(kept_count, queries / 10);
}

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

	// Two hits at different points, equally far from closest_to: the walls x = -1 (W) and
	// x = 1 (E) across a ray along x, closest_to above its middle; a third triangle (F)
	// far off. The earlier of W and E in the list wins, wherever the two fall in it.
	const double walls[] = { -1, -1, -1, -1, 2, -1, -1, -1, 2, 1, -1, -1, 1, 2, -1, 1, -1, 2, 9, 9, 9, 9, 10, 9, 9, 9, 10 };
	const uint32_t west[] = { 0, 1, 2 }, east[] = { 3, 4, 5 }, far[] = { 6, 7, 8 };
	struct Order {
		const uint32_t *list[5];
		uint32_t count;
		double x;
	} orders[] = { { { west, east }, 2, -1 }, { { east, west }, 2, 1 }, { { far, west, east }, 3, -1 }, { { far, east, west }, 3, 1 },
		{ { west, east, far }, 3, -1 }, { { east, far, west }, 3, 1 }, { { far, east, west, far }, 4, 1 }, { { far, west, east, far, far }, 5, -1 },
		{ { far, far, far, east, west }, 5, 1 }, { { far, far, far, west, east }, 5, -1 } };
	const double along_from[3] = { -5, 0, 0 }, along_to[3] = { 5, 0, 0 }, above[3] = { 0, 1, 0 };
	for (const Order &o : orders) {
		std::vector<uint32_t> list;
		for (uint32_t i = 0; i < o.count; i++) {
			list.insert(list.end(), o.list[i], o.list[i] + 3);
		}
		RAYCAST_MESH::MyRaycastMesh ordered(9, walls, o.count, list.data());
		ASSERT_TRUE(ordered.raycast(along_from, along_to, above, hit, &distance));
		EXPECT_EQ(hit[0], o.x);
		EXPECT_EQ(distance, std::sqrt(2.0));
	}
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
