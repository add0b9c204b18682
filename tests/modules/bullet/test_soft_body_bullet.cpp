// Soft bodies of the Bullet server: welding, building, parameters, pins, the visual
// update, and a cloth against the same cloth in a raw Bullet soft-rigid world.
#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/soft_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "scene/resources/mesh.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/bullet/bullet_test_helpers.h"
#include "tests/test_utils.h"

namespace {

// Packs the vertices and, if asked, the indices into a one-surface triangle mesh. With p_indexed
// false the index slot stays unset and p_indices is ignored, which gives the refusal test a
// surface without the index format flag.
Ref<ArrayMesh> make_mesh(const std::vector<Vector3> &p_vertices, const std::vector<int> &p_indices, bool p_indexed = true) {
	PoolVector3Array vertices;
	for (const Vector3 &v : p_vertices) {
		vertices.push_back(v);
	}
	Array arrays;
	// The surface arrays are addressed by slot, so the array is sized to ARRAY_MAX first. Slots
	// left null mean the mesh has no such data.
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	if (p_indexed) {
		PoolIntArray indices;
		for (int i : p_indices) {
			indices.push_back(i);
		}
		arrays[Mesh::ARRAY_INDEX] = indices;
	}
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return mesh;
}

// A unit quad in the xz plane: four corners, two triangles sharing the edge 1-2.
Ref<ArrayMesh> quad(bool p_split_vertices) {
	// The split form repeats the shared corners: vertices 1 and 4 are both c[1], 2 and 3 are both
	// c[2], and 5 is c[3]. Welding by position must bring its six vertices back to the four of the
	// other form.
	const Vector3 c[4] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1) };
	if (p_split_vertices) {
		return make_mesh({ c[0], c[1], c[2], c[2], c[1], c[3] }, { 0, 1, 2, 3, 4, 5 });
	}
	return make_mesh({ c[0], c[1], c[2], c[3] }, { 0, 1, 2, 2, 1, 3 });
}

// An n x n grid of unit spacing in the xz plane around (0, p_height, 0).
Ref<ArrayMesh> cloth(int p_n, real_t p_spacing, real_t p_height, std::vector<Vector3> &r_vertices, std::vector<int> &r_indices) {
	// Both out parameters are emptied before filling, so the caller ends up with exactly the data
	// of the returned mesh and can build a second cloth from it.
	r_vertices.clear();
	r_indices.clear();
	// Half the side centres the grid on the y axis. For 16 points at 0.2 it is 15 * 0.2 * 0.5 =
	// 1.5, so x and z run from -1.5 to 1.5.
	const real_t half = (p_n - 1) * p_spacing * 0.5f;
	for (int z = 0; z < p_n; z++) {
		for (int x = 0; x < p_n; x++) {
			r_vertices.push_back(Vector3(x * p_spacing - half, p_height, z * p_spacing - half));
		}
	}
	for (int z = 0; z + 1 < p_n; z++) {
		for (int x = 0; x + 1 < p_n; x++) {
			// Vertices lie row by row, so i + 1 is the next in x and i + p_n the next in z. With
			// p_n = 16 the first cell gives the triangles 0, 1, 16 and 16, 1, 17.
			const int i = z * p_n + x;
			r_indices.insert(r_indices.end(), { i, i + 1, i + p_n, i + p_n, i + 1, i + p_n + 1 });
		}
	}
	return make_mesh(r_vertices, r_indices);
}

// Gives each test its own visual server, physics server, active space and one soft body. The body
// starts with no mesh and outside the space, so a test chooses when and in which order it gets
// them.
class BulletSoftBody : public ::testing::Test {
protected:
	VisualServerRaster *vs = nullptr;
	BulletPhysicsServer *server = nullptr;
	RID space;
	RID body;

	// The mesh classes register on first use and stay registered: one mesh is made and
	// dropped before any test's leak check.
	static void SetUpTestSuite() {
		RasterizerDummy::make_current();
		VisualServerRaster *warm = new_object<VisualServerRaster>();
		warm->init();
		// Reading the arrays back, and creating a RawSurfaceMesh below, runs those first uses here
		// instead of inside a test that counts leaks.
		quad(false)->surface_get_arrays(0);
		Ref<RawSurfaceMesh> raw;
		raw.create_new();
		warm->finish();
		free_object(warm);
	}

	void SetUp() override {
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		server = new_object<BulletPhysicsServer>();
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		body = server->soft_body_create(false);
	}
	void TearDown() override {
		// Teardown runs SetUp backwards: the body and the space go while their server still runs,
		// and the visual server is the last to finish.
		server->free_rid(body);
		server->free_rid(space);
		server->finish();
		free_object(server);
		vs->finish();
		free_object(vs);
	}
	// The cast is unchecked and holds because body comes from soft_body_create. The record exists
	// from creation on, while bt() answers null until a mesh has been accepted.
	SoftBodyBullet *record() { return static_cast<SoftBodyBullet *>(server->get_any_collision_object(body)); }
	btSoftBody *bt() { return record()->get_bt_soft_body(); }
};

TEST_F(BulletSoftBody, ANewBodyAnswersItsDefaults) {
	EXPECT_EQ(server->soft_body_get_simulation_precision(body), 5);
	EXPECT_EQ(server->soft_body_get_total_mass(body), 1);
	EXPECT_EQ(server->soft_body_get_linear_stiffness(body), 0.5f);
	EXPECT_EQ(server->soft_body_get_areaAngular_stiffness(body), 0.5f);
	EXPECT_EQ(server->soft_body_get_volume_stiffness(body), 0.5f);
	EXPECT_EQ(server->soft_body_get_pressure_coefficient(body), 0);
	EXPECT_EQ(server->soft_body_get_pose_matching_coefficient(body), 0);
	EXPECT_EQ(server->soft_body_get_damping_coefficient(body), 0.01f);
	EXPECT_EQ(server->soft_body_get_drag_coefficient(body), 0);
	EXPECT_EQ(server->soft_body_get_collision_layer(body), 1u);
	EXPECT_EQ(server->soft_body_get_collision_mask(body), 1u);
	EXPECT_FALSE(server->soft_body_is_ray_pickable(body));
	EXPECT_FALSE(server->soft_body_get_space(body).is_valid());
	EXPECT_EQ(bt(), nullptr);
	// Zero and negative masses are ignored, so the default of 1 must still be there after both.
	for (real_t mass : { 0.0f, -3.0f }) {
		server->soft_body_set_total_mass(body, mass);
		EXPECT_EQ(server->soft_body_get_total_mass(body), 1);
	}
	// The capture starts only here, so the count of five below covers the four calls on an invalid
	// RID and the state call, one report for each in this order.
	ReportCapture capture;
	const RID none;
	EXPECT_EQ(server->soft_body_get_vertex_position(none, 0), Vector3());
	EXPECT_EQ(server->soft_body_get_simulation_precision(none), 0);
	EXPECT_EQ(server->soft_body_get_point_global_position(none, 0), Vector3());
	EXPECT_FALSE(server->soft_body_is_point_pinned(none, 0));
	// Setting a state on a valid body is answered with a warning instead of an error, which is why
	// the kind of the last report is checked separately.
	server->soft_body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Variant());
	const char *texts[] = { "Condition \"!body\" is true. Returned: pos", "Condition \"!body\" is true. Returned: 0.f",
		"Condition \"!body\" is true. Returned: Vector3(0., 0., 0.)", "Condition \"!body\" is true. Returned: 0.f",
		"soft_body_state is not implemented yet in Bullet backend." };
	ASSERT_EQ(capture.count(), 5u);
	for (size_t i = 0; i < 5; i++) {
		EXPECT_EQ(capture.reports[i].condition, texts[i]);
	}
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
}

TEST_F(BulletSoftBody, AQuadWeldsIntoFourNodesWithItsLinksAndReversedFaces) {
	// Both forms go into the same body, so the second pass also checks that a new mesh replaces
	// the old nodes, links and faces instead of adding to them.
	for (bool split : { false, true }) {
		server->soft_body_set_mesh(body, quad(split));
		ASSERT_NE(bt(), nullptr);
		EXPECT_EQ(bt()->m_nodes.size(), 4);
		// Five edges of the two triangles and the bending link between 0 and 3.
		EXPECT_EQ(bt()->m_links.size(), 6);
		EXPECT_EQ(bt()->m_faces.size(), 2);
		const btSoftBody::Face &face = bt()->m_faces[0];
		// Bullet faces hold node pointers, so subtracting the address of the first node gives an
		// index. The mesh triangle 0, 1, 2 arrives as 2, 1, 0, that is with its winding turned
		// round.
		EXPECT_EQ(face.m_n[0] - &bt()->m_nodes[0], 2);
		EXPECT_EQ(face.m_n[1] - &bt()->m_nodes[0], 1);
		EXPECT_EQ(face.m_n[2] - &bt()->m_nodes[0], 0);
		const Vector<Vector<int>> &map = record()->get_node_vertex_map();
		ASSERT_EQ(map.size(), 4);
		// The map lists, for each node, the mesh vertices welded into it. For the split quad it is
		// 0: {0}, 1: {1, 4}, 2: {2, 3}, 3: {5}; unsplit, each node has one vertex.
		EXPECT_EQ(map[1].size(), split ? 2 : 1);
		EXPECT_EQ(map[2].size(), split ? 2 : 1);
		if (split) {
			EXPECT_EQ(map[2][1], 3);
			EXPECT_EQ(map[3][0], 5);
		}
		EXPECT_FLOAT_EQ(bt()->getTotalMass(), 1);
		EXPECT_FLOAT_EQ(bt()->getCollisionShape()->getMargin(), 0.01f);
	}
	// Visual vertex indices, not nodes.
	EXPECT_EQ(server->soft_body_get_point_offset(body, 5), Vector3(1, 0, 1));
	// The body holds the split quad after the loop, so 5 is its last vertex and 6 is one past the
	// end, which answers the zero vector.
	EXPECT_EQ(server->soft_body_get_point_offset(body, 6), Vector3());
}

TEST_F(BulletSoftBody, RefusedMeshesReportAndKeepTheBodyTheyHad) {
	server->soft_body_set_mesh(body, quad(false));
	const Ref<Mesh> kept = record()->get_mesh();
	// Kept to compare by address: a refused mesh must leave this very Bullet body in place, not
	// build an equal one.
	btSoftBody *before = bt();
	std::vector<Vector3> many;
	std::vector<int> many_indices;
	// The <= makes one position more than MAX_NODES, 4097 against the limit of 4096, all distinct
	// so that welding can't bring the number down.
	for (int i = 0; i <= SoftBodyBullet::MAX_NODES; i++) {
		many.push_back(Vector3(float(i), 0, 0));
	}
	// One valid triangle is enough: the indices are in range, so only the number of positions can
	// cause the refusal.
	many_indices = { 0, 1, 2 };
	// Each row breaks one rule: no index array, an index past the vertices, too many distinct
	// positions, and too few indices for a single triangle.
	struct Row {
		Ref<ArrayMesh> mesh;
		const char *text;
	} rows[] = {
		{ make_mesh({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }, {}, false),
				"Condition \"!(soft_mesh->surface_get_format(0) & VisualServer::ARRAY_FORMAT_INDEX)\" is true." },
		{ make_mesh({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }, { 0, 1, 7 }), "The soft body's mesh has the index 7 outside its 3 vertices." },
		{ make_mesh(many, many_indices), "The soft body's mesh has more than 4096 distinct vertex positions." },
		{ make_mesh({ Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0) }, { 0, 1 }), "The soft body's mesh has no triangles." },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		server->soft_body_set_mesh(body, row.mesh);
		ASSERT_GE(capture.count(), 1u) << row.text;
		const ReportCapture::Report &report = capture.last();
		// Some refusals carry a message of their own and others only the failed condition, so the
		// text is taken from whichever is filled in.
		EXPECT_EQ(report.message.empty() ? report.condition : report.message, row.text);
		EXPECT_EQ(report.function, "set_soft_mesh");
		EXPECT_EQ(bt(), before);
		EXPECT_EQ(record()->get_mesh(), kept);
	}
	// Indices as the mesh gives them, a negative one among them.
	Ref<RawSurfaceMesh> raw;
	raw.create_new();
	raw->vertices.push_back(Vector3());
	raw->vertices.push_back(Vector3(1, 0, 0));
	raw->vertices.push_back(Vector3(0, 1, 0));
	// The -1 needs the raw mesh, which hands its indices over unaltered. A check against the upper
	// bound alone would let it through and index before the first vertex.
	for (int i : { 0, -1, 2 }) {
		raw->indices.push_back(i);
	}
	{
		ReportCapture capture;
		server->soft_body_set_mesh(body, raw);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().message, "The soft body's mesh has the index -1 outside its 3 vertices.");
		EXPECT_EQ(bt(), before);
	}
	// The same mesh object is accepted once its bad index is mended, so the refusal above left
	// nothing behind that blocks it. The body goes from four nodes to three.
	raw->indices.set(1, 1);
	server->soft_body_set_mesh(body, raw);
	EXPECT_EQ(bt()->m_nodes.size(), 3);
	// No mesh at all: the body has none.
	server->soft_body_set_mesh(body, Ref<Reference>());
	// A null mesh differs from a refused one: it drops both the Bullet body and the stored mesh
	// instead of keeping them.
	EXPECT_EQ(bt(), nullptr);
	EXPECT_TRUE(record()->get_mesh().is_null());
}

TEST_F(BulletSoftBody, PinsHoldNodesAndFreedNodesGetTheirShareOfTheMass) {
	// Pins may be set before there is a mesh. They are stored by index, a repeated pin is stored
	// once, and they take effect when set_mesh builds the nodes.
	server->soft_body_pin_point(body, 3, true);
	server->soft_body_pin_point(body, 3, true);
	EXPECT_EQ(record()->get_pinned_points().size(), 1);
	EXPECT_TRUE(server->soft_body_is_point_pinned(body, 3));
	EXPECT_FALSE(server->soft_body_is_point_pinned(body, 2));
	server->soft_body_set_total_mass(body, 2);
	server->soft_body_set_mesh(body, quad(false));
	// m_im is the inverse mass. Zero means infinite mass to Bullet, so neither gravity nor the
	// links move the node.
	EXPECT_EQ(bt()->m_nodes[3].m_im, 0);
	EXPECT_TRUE(server->soft_body_is_point_pinned(body, 3));
	EXPECT_FALSE(server->soft_body_is_point_pinned(body, 0));
	server->soft_body_pin_point(body, 3, false);
	EXPECT_FALSE(server->soft_body_is_point_pinned(body, 3));
	// A freed node gets the total mass divided by the node count, here 2 / 4 = 0.5. Without this
	// it would keep its zero inverse mass and stay fixed.
	EXPECT_FLOAT_EQ(bt()->getMass(3), 0.5f);
	server->soft_body_pin_point(body, 0, true);
	server->soft_body_pin_point(body, 1, true);
	server->soft_body_remove_all_pinned_points(body);
	EXPECT_FLOAT_EQ(bt()->getMass(0), 0.5f);
	EXPECT_FLOAT_EQ(bt()->getMass(1), 0.5f);
	EXPECT_TRUE(record()->get_pinned_points().empty());

	// Node indices that name no node touch nothing.
	ReportCapture capture;
	// Four nodes make 3 the last valid index. This call and the three after it each report once,
	// which gives the count of four.
	server->soft_body_move_point(body, 4, Vector3(9, 9, 9));
	EXPECT_EQ(server->soft_body_get_vertex_position(body, -1), Vector3());
	// Now that the body has nodes, an index past them is refused and must not be stored, unlike
	// the early pin of node 3 above.
	server->soft_body_pin_point(body, 99, true);
	EXPECT_FALSE(server->soft_body_is_point_pinned(body, 4));
	ASSERT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.reports[0].condition, "Index p_index = 4 is out of bounds (node count = 4).");
	EXPECT_TRUE(record()->get_pinned_points().empty());

	// Moving a point sets the node's position but leaves m_q, Bullet's previous position, at the
	// old place (0, 0, 1).
	server->soft_body_move_point(body, 2, Vector3(0, 5, 1));
	EXPECT_EQ(server->soft_body_get_vertex_position(body, 2), Vector3(0, 5, 1));
	EXPECT_EQ(server->soft_body_get_point_global_position(body, 2), Vector3(0, 5, 1));
	EXPECT_EQ(from_bullet(bt()->m_nodes[2].m_q), Vector3(0, 0, 1));
}

TEST_F(BulletSoftBody, TheVisualUpdateWritesOnlyInsideTheBuffer) {
	std::vector<uint8_t> buffer(6 * 32, 0xAB);
	// Six vertices of 32 bytes, with the position at bytes 4 to 15 and the normal at 16 to 27.
	// Bytes 0 to 3 and 28 to 31 belong to neither and must keep their fill value.
	SoftBodyByteBufferSink sink(buffer.data(), buffer.size(), 32, 4, 16);
	record()->update_visual(sink);
	EXPECT_EQ(buffer, std::vector<uint8_t>(6 * 32, 0xAB)); // no mesh yet

	server->soft_body_set_mesh(body, quad(true));
	// Node 1 stands for the split vertices 1 and 4, so one moved node has to show up at two places
	// in the buffer.
	server->soft_body_move_point(body, 1, Vector3(1, 2, 0));
	record()->update_visual(sink);
	for (int v : { 1, 4 }) {
		float position[3];
		// The floats are copied out of the byte buffer instead of being read through a cast
		// pointer, which the aliasing rules forbid.
		std::memcpy(position, buffer.data() + v * 32 + 4, sizeof(position));
		EXPECT_EQ(Vector3(position[0], position[1], position[2]), Vector3(1, 2, 0)) << v;
	}
	EXPECT_EQ(buffer[0], 0xAB);
	EXPECT_EQ(buffer[28], 0xAB);
	// Bullet's bounds as they were last updated, with its margin.
	EXPECT_NEAR(sink.aabb.size.x, 1.02f, 1e-5f);
	EXPECT_NEAR(sink.aabb.position.y, -0.01f, 1e-5f);

	// The first buffer has 191 bytes, one short of six vertices, so it holds 191 / 32 = 5. A
	// position at 21 would end at byte 33 of 32, the huge normal offset would turn negative as a
	// signed int, and a stride of 8 can't hold 12 bytes.
	struct Row {
		size_t size;
		uint32_t stride, position, normal;
		const char *text;
	} rows[] = {
		{ 5 * 32 + 31, 32, 4, 16, "The vertex buffer holds 5 vertices, the soft body writes 6." },
		{ 6 * 32, 32, 21, 0, "The vertex buffer's offsets leave no room for a position and a normal within its stride." },
		{ 6 * 32, 32, 0, 4000000000u, "The vertex buffer's offsets leave no room for a position and a normal within its stride." },
		{ 6 * 8, 8, 0, 0, "The vertex buffer's offsets leave no room for a position and a normal within its stride." },
	};
	for (const Row &row : rows) {
		// The buffer is filled with a known byte and compared whole afterwards, so a refusal that
		// had already written part of its data would show.
		std::vector<uint8_t> small(row.size, 0xCD);
		SoftBodyByteBufferSink refused(small.data(), small.size(), row.stride, row.position, row.normal);
		ReportCapture capture;
		record()->update_visual(refused);
		ASSERT_EQ(capture.count(), 1u) << row.text;
		EXPECT_EQ(capture.last().message.empty() ? capture.last().condition : capture.last().message, row.text);
		EXPECT_EQ(small, std::vector<uint8_t>(row.size, 0xCD));
	}
}

TEST_F(BulletSoftBody, TheTransformResetPlacesTheRestShapeAndReadsOnlyWhatTheMeshHas) {
	const Ref<ArrayMesh> mesh = quad(false);
	server->soft_body_set_mesh(body, mesh);
	// The node gets a wrong place and a velocity first. The reset must take it from its rest
	// position (1, 0, 1) to (1, 10, 1) and stop it.
	server->soft_body_move_point(body, 3, Vector3(4, 4, 4));
	bt()->m_nodes[3].m_v = btVector3(1, 1, 1);
	server->soft_body_set_transform(body, Transform(Basis(), Vector3(0, 10, 0)));
	EXPECT_EQ(server->soft_body_get_vertex_position(body, 3), Vector3(1, 10, 1));
	EXPECT_EQ(from_bullet(bt()->m_nodes[3].m_v), Vector3());
	// The mesh shrinks under the body: the nodes past its vertices stay as they are.
	mesh->surface_remove(0);
	PoolVector3Array two;
	two.push_back(Vector3(0, 1, 0));
	two.push_back(Vector3(5, 1, 0));
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = two;
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	// The mesh now has two vertices and the body still four nodes. Nodes 0 and 1 follow the new
	// vertices, while node 3 keeps the place the first reset gave it.
	server->soft_body_set_transform(body, Transform());
	EXPECT_EQ(server->soft_body_get_vertex_position(body, 1), Vector3(5, 1, 0));
	EXPECT_EQ(server->soft_body_get_vertex_position(body, 3), Vector3(1, 10, 1));
}

TEST_F(BulletSoftBody, SpacesWorldsAndFiltersReachBullet) {
	server->soft_body_set_mesh(body, quad(false));
	server->soft_body_set_space(body, space);
	EXPECT_EQ(server->soft_body_get_space(body), space);
	// The static cast relies on the fixture's space having been built with a soft world; nothing
	// checks it at run time.
	btSoftRigidDynamicsWorld *world = static_cast<btSoftRigidDynamicsWorld *>(server->get_space(space)->get_dynamics_world());
	ASSERT_EQ(world->getSoftBodyArray().size(), 1);
	EXPECT_EQ(bt()->getBroadphaseHandle()->m_collisionFilterGroup, 1);
	server->soft_body_set_collision_layer(body, 4);
	server->soft_body_set_collision_mask(body, 6);
	// The body is already in the world, so the new layer and mask have to reach its existing
	// broadphase proxy, not just the stored values.
	EXPECT_EQ(bt()->getBroadphaseHandle()->m_collisionFilterGroup, 4);
	EXPECT_EQ(bt()->getBroadphaseHandle()->m_collisionFilterMask, 6);
	// Setting the space the body is already in must not add it to the world a second time.
	server->soft_body_set_space(body, space);
	EXPECT_EQ(world->getSoftBodyArray().size(), 1);

	// A new mesh rebuilds the body inside the same world.
	server->soft_body_set_mesh(body, quad(true));
	EXPECT_EQ(world->getSoftBodyArray().size(), 1);
	EXPECT_EQ(world->getSoftBodyArray()[0], bt());

	// A space going takes its soft bodies along, in its world or not.
	const RID other = server->space_create();
	const RID meshless = server->soft_body_create(false);
	// This body has no mesh and so nothing inside the world. The space must still know it, or the
	// body would keep a pointer to a freed space and follow it when its mesh is set below.
	server->soft_body_set_space(meshless, other);
	server->free_rid(other);
	EXPECT_FALSE(server->soft_body_get_space(meshless).is_valid());
	server->soft_body_set_mesh(meshless, quad(false));
	server->free_rid(meshless);
}

TEST_F(BulletSoftBody, ANonSoftWorldRefusesSoftBodiesButKeepsTheirSpace) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	// The setting has to be in place before space_create, which picks the kind of world. The
	// fixture's own space was made earlier and isn't touched.
	settings->set_setting("physics/3d/active_soft_world", false);
	const RID discrete = server->space_create();
	server->soft_body_set_mesh(body, quad(false));
	{
		ReportCapture capture;
		server->soft_body_set_space(body, discrete);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "This soft body can't be added to non soft world");
		EXPECT_EQ(capture.last().function, "add_soft_body");
	}
	// The space is recorded even though its world refused the body, so freeing the space has to
	// clear it again.
	EXPECT_EQ(server->soft_body_get_space(body), discrete);
	server->free_rid(discrete);
	EXPECT_FALSE(server->soft_body_get_space(body).is_valid());
	free_object(settings);
}

// The reference: the same cloth built straight from Bullet's helper, configured as the
// server configures it, in a raw soft-rigid world over the same sphere.
struct RawCloth {
	// The world points at the members declared before it. Members are destroyed in reverse order,
	// so the world goes before its solver, broadphase, dispatcher and configuration.
	btSoftBodyRigidBodyCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btSoftRigidDynamicsWorld world{ &dispatcher, &broadphase, &solver, &configuration };
	btSoftBodyWorldInfo info;
	btSphereShape ball{ 1.0f };
	std::unique_ptr<btRigidBody> sphere;
	btSoftBody *soft = nullptr;

	RawCloth(const std::vector<Vector3> &p_vertices, const std::vector<int> &p_indices, const std::vector<int> &p_pins) {
		// Soft bodies take gravity from their world info, not from the world, so the world's own
		// gravity can stay zero. The sphere is static anyway.
		world.setGravity(btVector3(0, 0, 0));
		info.m_broadphase = &broadphase;
		info.m_dispatcher = &dispatcher;
		info.m_gravity = btVector3(0, -9.8f, 0);
		info.m_sparsesdf.Initialize();
		// Mass 0 makes the sphere static, and with no motion state it sits at the origin.
		sphere.reset(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &ball)));
		world.addRigidBody(sphere.get(), 1, 1);
		std::vector<btScalar> positions;
		for (const Vector3 &v : p_vertices) {
			positions.insert(positions.end(), { v.x, v.y, v.z });
		}
		std::vector<int> triangles;
		// Turns the winding round as the server does, so 0, 1, 2 becomes 2, 1, 0. Otherwise face
		// normals would point the other way than in the tested body.
		for (size_t j = 0; j + 2 < p_indices.size(); j += 3) {
			triangles.insert(triangles.end(), { p_indices[j + 2], p_indices[j + 1], p_indices[j] });
		}
		btSoftBodyWorldInfo build_info;
		// The last argument turns off the random reordering of constraints, which would make two
		// equal cloths solve differently.
		soft = btSoftBodyHelpers::CreateFromTriMesh(build_info, positions.data(), triangles.data(), int(triangles.size() / 3), false);
		soft->getCollisionShape()->setMargin(0.01f);
		// The body was built with a pointer to the local build_info, so it must be given the
		// lasting member before the constructor returns.
		soft->m_worldInfo = &info;
		world.addSoftBody(soft, 1, 1);
		btSoftBody::Material *material = soft->appendMaterial();
		// Distance 2 also links nodes that are two links apart. These links point at the material,
		// so the stiffness set on it next applies to them.
		soft->generateBendingConstraints(2, material);
		material->m_kLST = material->m_kAST = material->m_kVST = 0.5f;
		soft->m_cfg.viterations = soft->m_cfg.piterations = soft->m_cfg.diterations = soft->m_cfg.citerations = 5;
		soft->m_cfg.kDP = 0.01f;
		soft->m_cfg.kDG = 0;
		soft->m_cfg.kPR = 0;
		soft->m_cfg.kMT = 0;
		soft->setTotalMass(1);
		// Links are solved one after another, so their order affects the result. Both cloths need
		// the same order to stay close.
		btSoftBodyHelpers::ReoptimizeLinkOrder(soft);
		soft->updateBounds();
		// Pins come after the total mass, so the mass is spread over all nodes first: 1/256 each
		// for the 16 x 16 cloth. The countdown tests before it decrements, so an empty list is
		// fine with an unsigned index.
		for (size_t i = p_pins.size(); i-- > 0;) {
			soft->setMass(p_pins[i], 0);
		}
	}
	// The world doesn't own what was added to it: the soft body is taken out and then deleted, and
	// the sphere is taken out before its unique_ptr frees it.
	~RawCloth() {
		world.removeSoftBody(soft);
		delete soft;
		world.removeRigidBody(sphere.get());
	}
};

TEST_F(BulletSoftBody, AClothOverASphereFollowsRawBullet) {
	std::vector<Vector3> vertices;
	std::vector<int> indices;
	const int n = 16;
	const Ref<ArrayMesh> mesh = cloth(n, 0.2f, 1.5f, vertices, indices);
	const std::vector<int> pins = { 0, n - 1 };
	// The space's RID is passed as the area, which sets the gravity of the space itself: 9.8 times
	// (0, -1, 0), the same vector as in RawCloth.
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, -1, 0));
	const RID ball = server->shape_create(PhysicsServer::SHAPE_SPHERE);
	server->shape_set_data(ball, 1.0f);
	const RID sphere = server->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	server->body_add_shape(sphere, ball, Transform(), false);
	server->body_set_space(sphere, space);
	for (int pin : pins) {
		server->soft_body_pin_point(body, pin, true);
	}
	server->soft_body_set_mesh(body, mesh);
	server->soft_body_set_space(body, space);

	RawCloth raw(vertices, indices, pins);
	for (int step = 0; step < 60; step++) {
		server->step(1.0f / 60);
		// With zero substeps Bullet advances once by exactly the given time, without an
		// accumulator or interpolation, so both worlds take the same 60 steps.
		raw.world.stepSimulation(1.0f / 60, 0, 0);
	}
	// This must hold before the loop, which indexes the server's nodes with the raw cloth's count.
	ASSERT_EQ(bt()->m_nodes.size(), raw.soft->m_nodes.size());
	real_t worst = 0;
	for (int i = 0; i < raw.soft->m_nodes.size(); i++) {
		worst = MAX(worst, (from_bullet(bt()->m_nodes[i].m_x) - from_bullet(raw.soft->m_nodes[i].m_x)).length());
	}
	EXPECT_LT(worst, 1e-4f);

	// It fell and draped: the middle rests on the sphere, the pins stayed.
	EXPECT_EQ(server->soft_body_get_vertex_position(body, 0), vertices[0]);
	// Row 8, column 8 is node 136, which starts at (0.1, 1.5, 0.1). Below 1.2 it has clearly
	// fallen, and a distance above 0.95 from the centre leaves 0.05 for sinking into the unit
	// sphere.
	const Vector3 middle = server->soft_body_get_vertex_position(body, n * (n / 2) + n / 2);
	EXPECT_LT(middle.y, 1.2f);
	EXPECT_GT(middle.length(), 0.95f);
	server->free_rid(sphere);
	server->free_rid(ball);
}

} // namespace
