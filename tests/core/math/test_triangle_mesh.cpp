/*
 * Builds meshes from flat lists of corners, three to a triangle, and checks the vertices, faces,
 * normals and box tree that result. The tests call create several times on one mesh and expect
 * each call to replace what the mesh held. The tree is read as an array in which the leaves come
 * first and each inner node follows its children, so the root is last.
 */
#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/math/triangle_mesh.h"
#include "tests/test_utils.h"

namespace {

Ref<TriangleMesh> make_mesh() {
	Ref<TriangleMesh> m;
	m.create_new();
	return m;
}

PoolVector<Vector3> corners(std::initializer_list<Vector3> p_points) {
	PoolVector<Vector3> v;
	for (const Vector3 &p : p_points) {
		v.push_back(p);
	}
	return v;
}

} // namespace

TEST(TriangleMesh, BadCornerCountsLeaveItInvalid) {
	Ref<TriangleMesh> m = make_mesh();
	m->create(corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }));
	ASSERT_TRUE(m->is_valid());
	// The counts cover both halves of the condition: 0 trips !fc, while 4 and 5 leave remainders
	// of 1 and 2. The first refused list also has to clear the valid triangle created above.
	for (int count : { 0, 4, 5 }) {
		PoolVector<Vector3> c;
		for (int i = 0; i < count; i++) {
			c.push_back(Vector3(float(i), 0, 0));
		}
		ReportCapture capture;
		m->create(c);
		ASSERT_EQ(capture.count(), 1u) << count;
		EXPECT_EQ(capture.last().condition, "Condition \"!fc || ((fc % 3) != 0)\" is true.");
		EXPECT_FALSE(m->is_valid());
		EXPECT_EQ(m->get_faces().size(), 0);
	}
}

TEST(TriangleMesh, TreesOfOneTwoAndManyTriangles) {
	Ref<TriangleMesh> m = make_mesh();
	m->create(corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }));
	ASSERT_EQ(m->get_nodes().size(), 1);
	EXPECT_EQ(m->get_nodes()[0].left, -1);
	EXPECT_EQ(m->get_nodes()[0].face, 0);
	EXPECT_EQ(m->get_depth(), 1);
	// (0, 0, 0) - (1, 0, 0) - (0, 1, 0): normal (v0 - v2) x (v0 - v1) points down z.
	EXPECT_EQ(m->get_triangles()[0].normal, Vector3(0, 0, -1));

	// A quad from two triangles sharing an edge: four vertices, three nodes.
	m->create(corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }));
	EXPECT_EQ(m->get_vertices().size(), 4);
	ASSERT_EQ(m->get_nodes().size(), 3);
	const TriangleMesh::BVH root = m->get_nodes()[2];
	EXPECT_EQ(root.face, -1);
	// Either leaf may be on either side; what counts is that both hang below the root.
	EXPECT_TRUE((root.left == 0 && root.right == 1) || (root.left == 1 && root.right == 0));
	EXPECT_EQ(root.aabb, AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));
	EXPECT_EQ(m->get_depth(), 2);

	// Many triangles: 2n - 1 nodes, post-order, each inner box enclosing its children.
	PoolVector<Vector3> many;
	for (int i = 0; i < 100; i++) {
		// 37 and 100 share no factor, so x takes each value from 0 to 99 once, out of order: 0,
		// 37, 74, 11 and so on.
		float x = float((i * 37) % 100);
		many.push_back(Vector3(x, 0, 0));
		many.push_back(Vector3(x + 1, 0, 0));
		many.push_back(Vector3(x, 1, float(i % 3)));
	}
	m->create(many);
	const PoolVector<TriangleMesh::BVH> &nodes = m->get_nodes();
	ASSERT_EQ(nodes.size(), 199);
	for (int i = 0; i < 100; i++) {
		EXPECT_EQ(nodes[i].face, i);
	}
	for (int i = 100; i < 199; i++) {
		const TriangleMesh::BVH &n = nodes[i];
		// The indices are asserted because they are used to read nodes just below. A child index
		// under i also rules out cycles.
		ASSERT_LT(n.left, i);
		ASSERT_LT(n.right, i);
		for (int child : { n.left, n.right }) {
			const AABB &c = nodes[child].aabb;
			for (int k = 0; k < 3; k++) {
				EXPECT_LE(n.aabb.position[k], c.position[k]);
				EXPECT_GE(n.aabb.position[k] + n.aabb.size[k], c.position[k] + c.size[k]);
			}
		}
	}
	// Depth counts levels, and a lone leaf is 1. Seven levels hold at most 64 leaves and eight
	// hold 128, so 100 triangles need at least eight; the upper bound leaves one level for uneven
	// splits.
	EXPECT_GE(m->get_depth(), 8);
	EXPECT_LE(m->get_depth(), 9);
}

TEST(TriangleMesh, CornersSnapToTheGrid) {
	Ref<TriangleMesh> m = make_mesh();
	// The first and the last corner meet on the grid; the normal uses exact corners.
	m->create(corners({ { 0.00001f, 0, 0 }, { 1.00004f, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0.00002f }, { 2, 0, 0 }, { 0, 0, 2 } }));
	EXPECT_EQ(m->get_vertices().size(), 5);
	PoolVector<Face3> faces = m->get_faces();
	ASSERT_EQ(faces.size(), 2);
	EXPECT_EQ(faces[0].vertex[0], Vector3(0, 0, 0));
	// The tolerance is far smaller than the 0.00004 by which the corner was off, so this passes
	// only if the corner really snapped.
	EXPECT_NEAR(faces[0].vertex[1].x, 1.0f, 1e-6f);
	EXPECT_EQ(faces[1].vertex[0], faces[0].vertex[0]);
	// A flat triangle gets the zero normal.
	m->create(corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } }));
	EXPECT_EQ(m->get_triangles()[0].normal, Vector3());
	// Created by name, as resources do.
	Object *by_name = ClassDB::instance("TriangleMesh");
	ASSERT_NE(by_name, nullptr);
	Ref<TriangleMesh> named = Ref<TriangleMesh>(static_cast<TriangleMesh *>(by_name));
	EXPECT_FALSE(named->is_valid());
}
