// Soft body nodes: their server soft body, mesh ownership, the per-frame write of the
// simulated vertices through the mesh buffer, and pinned points, checked against a server
// double that simulates nothing but records and answers like a soft-body server.

#include <cstring>
#include <sstream>

#include "core/class_db.h"
#include "scene/3d/area.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/soft_body.h"
#include "scene/resources/material.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// Uses the stream's default format, so a whole number prints without a decimal point: an origin of
// 11, 2, 3 becomes "(11 2 3)" once the Vector3 overload joins the parts. Expected call strings in
// the tests depend on exactly this form.
std::string text(real_t p_value) {
	std::ostringstream s;
	s << p_value;
	return s.str();
}
std::string text(const Vector3 &p_v) {
	return "(" + text(p_v.x) + " " + text(p_v.y) + " " + text(p_v.z) + ")";
}

// The built-in server with soft bodies of its own: it keeps their parameters, pins and
// exceptions, answers point positions from a table, and writes a test's positions and
// normals through the mesh buffer it is handed.
class SoftBodyServer : public RecordingPhysicsServer {
	// One simulated body's record. The starting values are part of what the tests check: a new
	// node must read back precision 5, mass 1, stiffness 0.5 and damping 0.01 without having set
	// anything.
	struct Soft : public RID_Data {
		ObjectID id = 0;
		Ref<Reference> mesh;
		int precision = 5;
		real_t mass = 1.0f;
		real_t linear = 0.5f;
		real_t area = 0.5f;
		real_t volume = 0.5f;
		real_t pressure = 0;
		real_t pose = 0;
		real_t damping = 0.01f;
		real_t drag = 0;
		std::vector<RID> exceptions;
	};
	// Mutable so that const methods, such as soft(), mesh_of() and body_get_object_instance_id(),
	// can look a body up through it.
	mutable RID_Owner<Soft> softs;

	// Appends to the inherited call log, and only while recording is on. The parameter accessors
	// and the exception calls below leave no note, so a log compared as a whole stays limited to
	// creation, space, mesh, layers, transform, pins, moves and updates.
	void note(const std::string &p_call) {
		if (recording) {
			calls.push_back(p_call);
		}
	}
	// Gives null for a handle that was not made by soft_body_create(). The overrides shared with
	// ordinary bodies use that to decide whether to answer themselves or pass the call to the base
	// server.
	Soft *soft(RID p_rid) const { return softs.getornull(p_rid); }

public:
	// Point positions in the world, by point index.
	std::vector<Vector3> points;
	// What the update writes: vertex i gets positions[i] and normals[i].
	std::vector<Vector3> positions;
	std::vector<Vector3> normals;
	// A vertex the update also writes, to reach past the surface; -1 for none.
	int stray_vertex = -1;
	// No side matches another and the origin is off zero, so a box that reaches the visual server
	// with these values can only have come through the mesh buffer.
	AABB box = AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6));

	Ref<Reference> mesh_of(RID p_rid) const { return soft(p_rid) ? soft(p_rid)->mesh : Ref<Reference>(); }

	// Frees the records of bodies that a test left behind; those released through free_rid() are
	// already out of the owner and are not met again here.
	~SoftBodyServer() override {
		softs.free_all([](Soft *p_soft) { free_object(p_soft); });
	}

	// The new record has instance id 0 until body_attach_object_instance_id() names its node,
	// which is why the construction test expects the two calls in that order.
	RID soft_body_create(bool p_init_sleeping) override {
		note(std::string("soft_body_create ") + (p_init_sleeping ? "true" : "false"));
		return softs.make_rid(new_object<Soft>());
	}
	// The handle may belong to an ordinary body, since this entry point serves both kinds.
	// Returning early for a soft body keeps the base server from being asked about a handle it did
	// not create.
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override {
		if (Soft *s = soft(p_body)) {
			note("body_attach_object_instance_id " + std::to_string(p_id));
			s->id = p_id;
			return;
		}
		RecordingPhysicsServer::body_attach_object_instance_id(p_body, p_id);
	}
	ObjectID body_get_object_instance_id(RID p_body) const override {
		if (Soft *s = soft(p_body)) {
			return s->id;
		}
		return RecordingPhysicsServer::body_get_object_instance_id(p_body);
	}
	// The record is looked up first, taken out of the owner second and deleted last. Deleting it
	// earlier would leave the owner holding a handle to a dead record for a moment.
	void free_rid(RID p_rid) override {
		if (Soft *s = soft(p_rid)) {
			note("free soft body");
			softs.free(p_rid);
			free_object(s);
			return;
		}
		RecordingPhysicsServer::free_rid(p_rid);
	}
	void soft_body_set_space(RID, RID p_space) override {
		note(std::string("soft_body_set_space ") + (p_space.is_valid() ? "space" : "none"));
	}
	// The record keeps a counted reference, so the mesh stays alive while the server has it, and
	// mesh_of() can show that it is the very object the node holds.
	void soft_body_set_mesh(RID p_body, const Ref<Reference> &p_mesh) override {
		note(std::string("soft_body_set_mesh ") + (p_mesh.is_valid() ? "mesh" : "none"));
		soft(p_body)->mesh = p_mesh;
	}
	void soft_body_set_collision_layer(RID, uint32_t p_layer) override {
		note("soft_body_set_collision_layer " + std::to_string(p_layer));
	}
	void soft_body_set_collision_mask(RID, uint32_t p_mask) override {
		note("soft_body_set_collision_mask " + std::to_string(p_mask));
	}
	void soft_body_add_collision_exception(RID p_body, RID p_other) override {
		soft(p_body)->exceptions.push_back(p_other);
	}
	// Drops every entry equal to p_other, whereas adding does not look for duplicates: a body
	// added twice is gone after one removal.
	void soft_body_remove_collision_exception(RID p_body, RID p_other) override {
		std::vector<RID> &list = soft(p_body)->exceptions;
		list.erase(std::remove(list.begin(), list.end(), p_other), list.end());
	}
	// Appends to the caller's list without clearing it, in the order in which the exceptions were
	// added. The exceptions test relies on that order when it reads entries 0 and 1.
	void soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override {
		for (const RID &rid : soft(p_body)->exceptions) {
			p_exceptions->push_back(rid);
		}
	}
	// Only the origin goes into the log. Two transforms that differ in rotation or scale alone
	// give the same text, so a test on those would need more than this string.
	void soft_body_set_transform(RID, const Transform &p_transform) override {
		note("soft_body_set_transform " + text(p_transform.origin));
	}
	void soft_body_set_ray_pickable(RID, bool p_enable) override {
		note(std::string("soft_body_set_ray_pickable ") + (p_enable ? "true" : "false"));
	}
	// This pair and the ones after it store the value as given, with no range check and no note. A
	// mass of -5 therefore reads back as -5.
	void soft_body_set_simulation_precision(RID p_body, int p_value) override { soft(p_body)->precision = p_value; }
	int soft_body_get_simulation_precision(RID p_body) override { return soft(p_body)->precision; }
	void soft_body_set_total_mass(RID p_body, real_t p_value) override { soft(p_body)->mass = p_value; }
	real_t soft_body_get_total_mass(RID p_body) override { return soft(p_body)->mass; }
	void soft_body_set_linear_stiffness(RID p_body, real_t p_value) override { soft(p_body)->linear = p_value; }
	real_t soft_body_get_linear_stiffness(RID p_body) override { return soft(p_body)->linear; }
	void soft_body_set_areaAngular_stiffness(RID p_body, real_t p_value) override { soft(p_body)->area = p_value; }
	real_t soft_body_get_areaAngular_stiffness(RID p_body) override { return soft(p_body)->area; }
	void soft_body_set_volume_stiffness(RID p_body, real_t p_value) override { soft(p_body)->volume = p_value; }
	real_t soft_body_get_volume_stiffness(RID p_body) override { return soft(p_body)->volume; }
	void soft_body_set_pressure_coefficient(RID p_body, real_t p_value) override { soft(p_body)->pressure = p_value; }
	real_t soft_body_get_pressure_coefficient(RID p_body) override { return soft(p_body)->pressure; }
	void soft_body_set_pose_matching_coefficient(RID p_body, real_t p_value) override { soft(p_body)->pose = p_value; }
	real_t soft_body_get_pose_matching_coefficient(RID p_body) override { return soft(p_body)->pose; }
	void soft_body_set_damping_coefficient(RID p_body, real_t p_value) override { soft(p_body)->damping = p_value; }
	real_t soft_body_get_damping_coefficient(RID p_body) override { return soft(p_body)->damping; }
	void soft_body_set_drag_coefficient(RID p_body, real_t p_value) override { soft(p_body)->drag = p_value; }
	real_t soft_body_get_drag_coefficient(RID p_body) override { return soft(p_body)->drag; }
	void soft_body_move_point(RID, int p_point, const Vector3 &p_position) override {
		note("soft_body_move_point " + std::to_string(p_point) + " " + text(p_position));
	}
	// An index outside the table reads as the zero vector. Tests that leave the table empty thus
	// have every point at the origin, which gives offsets of zero when nothing is transformed.
	Vector3 soft_body_get_point_global_position(RID, int p_point) override {
		return p_point >= 0 && p_point < int(points.size()) ? points[p_point] : Vector3();
	}
	void soft_body_pin_point(RID, int p_point, bool p_pin) override {
		note("soft_body_pin_point " + std::to_string(p_point) + (p_pin ? " true" : " false"));
	}
	// Stands in for a simulation step: it gets the buffer as a plain Object, casts it back and
	// writes through it. The caller must have opened the buffer for writing, as writes to a closed
	// one are refused. The table of normals must be at least as long as that of positions, because
	// one index walks both.
	void soft_body_update_visual_server(RID, Object *p_mesh_buffer) override {
		note("soft_body_update_visual_server");
		SoftBodyMeshBuffer *buffer = Object::cast_to<SoftBodyMeshBuffer>(p_mesh_buffer);
		ASSERT_NE(buffer, nullptr);
		for (size_t i = 0; i < positions.size(); i++) {
			buffer->write_vertex(int(i), positions[i]);
			buffer->write_normal(int(i), normals[i]);
		}
		// Comes after the regular vertices, and writes both a position and a normal, so one stray
		// index yields two refusals when it lies past the surface.
		if (stray_vertex >= 0) {
			buffer->write_vertex(stray_vertex, Vector3(9, 9, 9));
			buffer->write_normal(stray_vertex, Vector3(9, 9, 9));
		}
		// Sent on every update, even when there are no positions, so each successful frame ends
		// with one custom box.
		buffer->write_aabb(box);
	}
};

// Keeps what the dummy storage drops: region updates and custom boxes. It can also hand
// out a vertex array shorter than its surface's format says.
class SoftMeshVisualServer : public VisualServerRaster {
public:
	// The arguments of one region update, kept with its bytes, so that a test can decode what was
	// committed and see which mesh it was meant for.
	struct Region {
		RID mesh;
		int surface = 0;
		int offset = 0;
		PoolByteArray data;
	};
	std::vector<Region> regions;
	std::vector<std::pair<RID, AABB>> boxes;
	int array_reads = 0;
	// Number of bytes cut from the end of each vertex array handed out; 0 leaves the array whole.
	int short_by = 0;

	// Records the call first and then forwards it, so the base storage still sees everything it
	// would see without this class.
	void mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset, const PoolByteArray &p_data) override {
		regions.push_back({ p_mesh, p_surface, p_offset, p_data });
		VisualServerRaster::mesh_surface_update_region(p_mesh, p_surface, p_offset, p_data);
	}
	void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override {
		boxes.emplace_back(p_mesh, p_aabb);
		VisualServerRaster::mesh_set_custom_aabb(p_mesh, p_aabb);
	}
	// The base method is const, so counting the read needs the cast. Cutting bytes here leaves the
	// surface's format and vertex count alone, and so creates the mismatch that binding has to
	// notice: with 4 vertices and short_by 1, the array is one byte short of 4 strides.
	PoolByteArray mesh_surface_get_array(RID p_mesh, int p_surface) const override {
		const_cast<SoftMeshVisualServer *>(this)->array_reads++;
		PoolByteArray bytes = VisualServerRaster::mesh_surface_get_array(p_mesh, p_surface);
		if (short_by) {
			bytes.resize(bytes.size() - short_by);
		}
		return bytes;
	}
};

// A strip of triangles along +X: vertex i at (i, 0, 0), normal +Z.
Array strip_arrays(int p_vertices, float p_y = 0) {
	PoolVector3Array vertices;
	PoolVector3Array normals;
	PoolIntArray indices;
	for (int i = 0; i < p_vertices; i++) {
		vertices.push_back(Vector3(float(i), p_y, 0));
		normals.push_back(Vector3(0, 0, 1));
	}
	// Each run of three neighbouring vertices makes a triangle: 4 vertices give (0, 1, 2) and (1,
	// 2, 3), and fewer than 3 give none. All vertices lie on one line, so the triangles have no
	// area; the tests look at the vertex data, not at the shape.
	for (int i = 0; i + 2 < p_vertices; i++) {
		indices.push_back(i);
		indices.push_back(i + 1);
		indices.push_back(i + 2);
	}
	Array arrays;
	// The mesh finds each channel by its slot, so the array must have all the slots. Those not
	// filled below stay null, which means the surface has no such channel.
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_INDEX] = indices;
	return arrays;
}

// With the default flags of 0 no channel is compressed. Tests that want a compressed source pass
// the flags themselves.
Ref<ArrayMesh> strip_mesh(int p_vertices, uint32_t p_flags = 0) {
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, strip_arrays(p_vertices), Array(), p_flags);
	return mesh;
}

Array ints(std::initializer_list<int> p_values) {
	Array out;
	for (int v : p_values) {
		out.push_back(v);
	}
	return out;
}

// Reads three 32-bit floats from raw bytes, so it fits uncompressed vertices and normals only, and
// p_at plus 12 must not exceed the array's size. Copying with memcpy avoids asking for any
// alignment at p_at.
Vector3 read_vector(const PoolByteArray &p_bytes, size_t p_at) {
	float v[3];
	PoolByteArray::Read r = p_bytes.read();
	std::memcpy(v, r.ptr() + p_at, sizeof(v));
	return Vector3(v[0], v[1], v[2]);
}

// Runs the shared physics fixture with the two doubles above in place of its own servers.
class SoftBodyTest : public PhysicsNodeFixture {
protected:
	// The unchecked casts here and in visual() hold because make_server() and make_visual_server()
	// below create exactly these types.
	SoftBodyServer *soft_server() { return static_cast<SoftBodyServer *>(physics); }
	SoftMeshVisualServer *visual() { return static_cast<SoftMeshVisualServer *>(vs); }
	RecordingPhysicsServer *make_server() override { return new_object<SoftBodyServer>(); }
	VisualServerRaster *make_visual_server() override { return new_object<SoftMeshVisualServer>(); }

	// Counts the links from the visual server's frame signal to the node. A count, rather than a
	// yes or no, also catches a node that connects again each time it enters the world.
	int pre_draw_connections(Object *p_node) {
		int n = 0;
		for (const List<Object::Connection>::Element *E = p_node->get_incoming_connections().front(); E; E = E->next()) {
			n += E->get().source == vs && String(E->get().signal) == "frame_pre_draw" ? 1 : 0;
		}
		return n;
	}
	// A soft body under the root with a strip mesh, entered into the world.
	SoftBody *strip_body(int p_vertices) {
		SoftBody *body = make<SoftBody>("Soft");
		// Set before the node is added, so that entering the world already finds a mesh to copy
		// and to send to the server.
		body->set_mesh(strip_mesh(p_vertices));
		root->add_child(body);
		return body;
	}
	// Fills the tables with values that cannot be mistaken for the mesh's own: vertex 2 goes from
	// (2, 0, 0) to (2, 12, -2), and normals point along +Y instead of +Z. It replaces what an
	// earlier call left.
	void write_strip(int p_vertices) {
		soft_server()->positions.clear();
		soft_server()->normals.clear();
		for (int i = 0; i < p_vertices; i++) {
			soft_server()->positions.push_back(Vector3(float(i), 10.0f + i, -float(i)));
			soft_server()->normals.push_back(Vector3(0, 1, 0));
		}
	}
};

TEST_F(SoftBodyTest, ConstructionAsksForASoftBodyAndNamesTheNode) {
	SoftBody *body = make<SoftBody>("Soft");
	// Taking the log also empties it, so each later comparison covers only the calls made since
	// the one before.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "soft_body_create false",
									   "body_attach_object_instance_id " + std::to_string(body->get_instance_id()) }));
	EXPECT_EQ(body->get_collision_layer(), 1u);
	EXPECT_EQ(body->get_collision_mask(), 1u);
	EXPECT_TRUE(body->is_ray_pickable());
	EXPECT_TRUE(body->get_parent_collision_ignore().is_empty());
	// The parameters are the server's own starting values, and go there unchecked.
	EXPECT_EQ(body->get_simulation_precision(), 5);
	EXPECT_EQ(body->get_total_mass(), 1.0f);
	EXPECT_EQ(body->get_linear_stiffness(), 0.5f);
	EXPECT_EQ(body->get_damping_coefficient(), 0.01f);
	body->set_total_mass(-5);
	EXPECT_EQ(body->get_total_mass(), -5.0f);
	EXPECT_EQ(body->get("total_mass"), Variant(-5.0f));
	body->set("areaAngular_stiffness", 0.25f);
	EXPECT_EQ(body->get_areaAngular_stiffness(), 0.25f);

	// Bits are numbered modulo 32; each change is sent.
	EXPECT_TRUE(body->get_collision_mask_bit(0));
	// Clearing the starting layer 1 first leaves only the bit set next. Bit 33 wraps to 33 mod 32
	// = 1, and 1 shifted left by 1 is the 2 expected here and in the call log.
	body->set_collision_layer(0);
	body->set_collision_layer_bit(33, true);
	EXPECT_EQ(body->get_collision_layer(), 2u);
	body->set_collision_mask_bit(0, false);
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "soft_body_set_collision_layer 0",
									   "soft_body_set_collision_layer 2", "soft_body_set_collision_mask 0" }));
	free_object(body);
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "free soft body" });
}

// On the built-in server the node gets no soft body: it reads 0 for every parameter and
// reports nothing, neither at creation nor later.
class SoftBodyBuiltInTest : public PhysicsNodeFixture {};

TEST_F(SoftBodyBuiltInTest, ParametersReadZeroAndNothingIsReported) {
	// Opened before the node is made, so that reports from its creation are caught as well.
	ReportCapture capture;
	SoftBody *body = make<SoftBody>("Soft");
	EXPECT_FALSE(body->get_soft_body_rid().is_valid());
	EXPECT_EQ(body->get_collision_layer(), 1u);
	EXPECT_EQ(body->get_collision_mask(), 1u);
	body->set_total_mass(3);
	EXPECT_EQ(body->get_simulation_precision(), 0);
	for (const char *name : { "total_mass", "linear_stiffness", "areaAngular_stiffness", "volume_stiffness",
				 "pressure_coefficient", "damping_coefficient", "drag_coefficient", "pose_matching_coefficient" }) {
		EXPECT_EQ(body->get(name), Variant(0.0f)) << name;
	}
	body->set_mesh(strip_mesh(4));
	root->add_child(body);
	body->_draw_soft_mesh();
	free_object(body);
	// (The visual server may still report on the freed instance's mesh: not the node's.)
	for (const ReportCapture::Report &r : capture.reports) {
		// Reports are sorted by the file they come from: those whose path contains "visual" or
		// "dummy" are passed over, and any other one fails the test.
		if (r.file.find("visual") == std::string::npos && r.file.find("dummy") == std::string::npos) {
			ADD_FAILURE() << r.file << " " << r.function << ": " << r.condition;
		}
	}
	EXPECT_TRUE(physics->with("body_attach_object_instance_id").empty());
}

TEST_F(SoftBodyTest, TransformChangesGoToTheServerAndTheNodeSitsAtIdentity) {
	Spatial *parent = make<Spatial>("Parent", root);
	parent->set_transform(Transform(Basis(), Vector3(10, 0, 0)));
	SoftBody *body = make<SoftBody>("Soft");
	body->set_transform(Transform(Basis(), Vector3(1, 2, 3)));
	parent->add_child(body);
	// Drops the calls made on creation and on entering the tree, so that only the flush below is
	// measured.
	physics->take();
	tree->flush_transform_changes();
	// The server gets the global position: the parent's (10, 0, 0) plus the node's own (1, 2, 3).
	// The node can then go to the identity at top level without the body losing its place.
	EXPECT_EQ(physics->with("soft_body_set_transform"), std::vector<std::string>{ "soft_body_set_transform (11 2 3)" });
	EXPECT_TRUE(body->is_set_as_toplevel());
	EXPECT_EQ(body->get_transform(), Transform());
	EXPECT_TRUE(body->is_transform_notification_enabled());
	// Setting the identity did not come back as a change of its own.
	physics->take();
	tree->flush_transform_changes();
	EXPECT_TRUE(physics->with("soft_body_set_transform").empty());
}

TEST_F(SoftBodyTest, WorldMembershipSendsSpaceAndMeshAndKeepsOneConnection) {
	SoftBody *body = make<SoftBody>("Soft");
	const Ref<ArrayMesh> source = strip_mesh(4);
	body->set_mesh(source);
	physics->take();
	root->add_child(body);
	std::vector<std::string> calls = physics->take();
	// Keeps the calls that start with "soft_body_set_" and removes the transform ones, so the
	// check on the space and mesh order does not depend on when transforms are sent.
	calls.erase(std::remove_if(calls.begin(), calls.end(),
						[](const std::string &c) { return c.rfind("soft_body_set_", 0) != 0 || c.find("transform") != std::string::npos; }),
			calls.end());
	// Entering the world does not refresh pickability.
	EXPECT_EQ(calls, (std::vector<std::string>{ "soft_body_set_space space", "soft_body_set_mesh mesh" }));
	const Ref<Mesh> own = body->get_mesh();
	EXPECT_NE(own, Ref<Mesh>(source));
	// The server must simulate the node's own copy, not the source, because that copy is the one
	// whose vertices are overwritten each frame.
	EXPECT_EQ(soft_server()->mesh_of(body->get_soft_body_rid()), Ref<Reference>(own));
	EXPECT_EQ(pre_draw_connections(body), 1);

	// Leaving keeps mesh, connection and pins; coming back sends the same copy again.
	root->remove_child(body);
	// The whole log is compared, so this also shows that leaving sends no "soft_body_set_mesh
	// none" and unpins nothing.
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "soft_body_set_space none" });
	EXPECT_EQ(pre_draw_connections(body), 1);
	root->add_child(body);
	EXPECT_EQ(physics->with("soft_body_set_mesh"), std::vector<std::string>{ "soft_body_set_mesh mesh" });
	EXPECT_EQ(body->get_mesh(), own);
	EXPECT_EQ(pre_draw_connections(body), 1);

	// Without a mesh the server gets none and the connection goes.
	body->set_mesh(Ref<Mesh>());
	body->_prepare_server_mesh();
	EXPECT_EQ(physics->with("soft_body_set_mesh").back(), "soft_body_set_mesh none");
	EXPECT_EQ(pre_draw_connections(body), 0);
	free_object(body);
}

TEST_F(SoftBodyTest, EnteringWithoutAMeshConnectsNothing) {
	SoftBody *body = make<SoftBody>("Soft", root);
	EXPECT_EQ(physics->with("soft_body_set_mesh"), std::vector<std::string>{ "soft_body_set_mesh none" });
	EXPECT_EQ(pre_draw_connections(body), 0);
	// Nor does a frame do anything.
	body->_draw_soft_mesh();
	EXPECT_FALSE(body->is_simulation_running());
	EXPECT_TRUE(physics->with("soft_body_update_visual_server").empty());
}

TEST_F(SoftBodyTest, OwnershipCopiesTheFirstSurfaceUncompressedWithItsMaterials) {
	const uint32_t flags = Mesh::ARRAY_COMPRESS_DEFAULT | Mesh::ARRAY_COMPRESS_VERTEX;
	Ref<ArrayMesh> source;
	source.create_new();
	source->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, strip_arrays(5), Array(), flags);
	// The second surface differs from the first in vertex count and height, so copying the wrong
	// one would show in the vertex comparison below.
	source->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, strip_arrays(4, 1), Array(), flags);
	Ref<SpatialMaterial> surface_material, override_0, override_1;
	surface_material.create_new();
	override_0.create_new();
	override_1.create_new();
	source->surface_set_material(0, surface_material);
	const uint32_t source_format = source->surface_get_format(0);
	// Checks the setup: if the source were not really compressed, the format comparison on the
	// copy would pass without proving anything.
	ASSERT_EQ(source_format & (Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_NORMAL),
			uint32_t(Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_NORMAL));

	SoftBody *body = make<SoftBody>("Soft");
	body->set_mesh(source);
	body->set_surface_material(0, override_0);
	body->set_surface_material(1, override_1);
	ReportCapture capture;
	root->add_child(body);

	const Ref<Mesh> own = body->get_mesh();
	ASSERT_EQ(own->get_surface_count(), 1);
	// Two bits are cleared and one is added; every other bit of the source format must carry over
	// unchanged.
	EXPECT_EQ(own->surface_get_format(0), (source_format & ~uint32_t(512 | 1024)) | 1048576u);
	EXPECT_EQ(own->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
	EXPECT_EQ(own->surface_get_arrays(0)[Mesh::ARRAY_VERTEX], source->surface_get_arrays(0)[Mesh::ARRAY_VERTEX]);
	// The two kinds of material stay apart: the source surface's material moves to the copied
	// mesh, while the override remains on the node.
	EXPECT_EQ(own->surface_get_material(0), Ref<Material>(surface_material));
	EXPECT_EQ(body->get_surface_material(0), Ref<Material>(override_0));
	// The second override is put back first and refused: the copy has one surface.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "set_surface_material");
	EXPECT_EQ(capture.last().condition, "Index p_surface = 1 is out of bounds (materials.size() = 1).");
	free_object(body);
}

TEST_F(SoftBodyTest, ASurfacelessMeshIsKeptAndStillSimulated) {
	Ref<ArrayMesh> empty;
	empty.create_new();
	SoftBody *body = make<SoftBody>("Soft");
	body->set_mesh(empty);
	ReportCapture capture;
	root->add_child(body);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "become_mesh_owner");
	EXPECT_EQ(capture.last().condition, "Condition \"!mesh->get_surface_count()\" is true.");
	EXPECT_EQ(body->get_mesh(), Ref<Mesh>(empty));
	EXPECT_EQ(physics->with("soft_body_set_mesh"), std::vector<std::string>{ "soft_body_set_mesh mesh" });
	EXPECT_EQ(pre_draw_connections(body), 1);
	// Not tried again on re-entering.
	root->remove_child(body);
	root->add_child(body);
	// The capture has run since before the first entry, so a total still at 1 means that the copy
	// was not attempted a second time.
	EXPECT_EQ(capture.count(), 1u);
	free_object(body);
}

TEST_F(SoftBodyTest, DrawBindsOnceThenWritesAtTheStrideAndCommitsOneRegion) {
	SoftBody *body = strip_body(6);
	write_strip(6);
	physics->take();
	// Making the node's copy may already have read arrays, so the bind is measured as a difference
	// from this count and not as a total.
	const int reads_before = visual()->array_reads;
	// Goes through the signal the node connected to, so the connection itself is tested too;
	// several other tests call _draw_soft_mesh() directly.
	vs->emit_signal("frame_pre_draw");

	SoftBodyMeshBuffer *buffer = body->get_mesh_buffer();
	ASSERT_TRUE(buffer->is_bound());
	EXPECT_TRUE(body->is_simulation_running());
	EXPECT_EQ(buffer->get_mesh(), body->get_mesh()->get_rid());
	EXPECT_EQ(buffer->get_vertex_count(), 6);
	EXPECT_EQ(visual()->array_reads, reads_before + 1);
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "soft_body_update_visual_server" });
	ASSERT_EQ(visual()->regions.size(), 1u);
	const SoftMeshVisualServer::Region &region = visual()->regions[0];
	EXPECT_EQ(region.mesh, body->get_mesh()->get_rid());
	EXPECT_EQ(region.surface, 0);
	EXPECT_EQ(region.offset, 0);
	// The commit covers the whole surface, one stride per vertex from offset 0. This is asserted
	// before the loop because read_vector() does not check its range.
	ASSERT_EQ(size_t(region.data.size()), size_t(buffer->get_stride()) * 6);
	for (int i = 0; i < 6; i++) {
		// Vertex i starts at i times the stride, and the position and normal offsets are counted
		// from there. Were the writer to pack vertices more tightly than the stride, the first
		// would still match and the later ones would not.
		EXPECT_EQ(read_vector(region.data, size_t(i) * buffer->get_stride() + buffer->get_vertex_offset()),
				soft_server()->positions[i]);
		EXPECT_EQ(read_vector(region.data, size_t(i) * buffer->get_stride() + buffer->get_normal_offset()),
				Vector3(0, 1, 0));
	}
	ASSERT_EQ(visual()->boxes.size(), 1u);
	EXPECT_EQ(visual()->boxes[0].second, soft_server()->box);

	// The deferred calls run once: the node ends up at the identity, at top level.
	body->set_notify_transform(false);
	body->set_transform(Transform(Basis(), Vector3(4, 0, 0)));
	queue->flush();
	EXPECT_TRUE(body->is_set_as_toplevel());
	EXPECT_EQ(body->get_transform(), Transform());

	// Later frames neither bind again nor queue the calls again.
	body->set_as_toplevel(false);
	body->set_transform(Transform(Basis(), Vector3(4, 0, 0)));
	vs->emit_signal("frame_pre_draw");
	queue->flush();
	EXPECT_FALSE(body->is_set_as_toplevel());
	EXPECT_EQ(body->get_transform().origin, Vector3(4, 0, 0));
	EXPECT_EQ(visual()->array_reads, reads_before + 1);
	EXPECT_EQ(visual()->regions.size(), 2u);
	free_object(body);
}

// The server picks the vertices it writes: one past the surface is refused, not written
// past the buffer's end.
TEST_F(SoftBodyTest, AWriteOutsideTheSurfaceIsRefused) {
	SoftBody *body = strip_body(4);
	write_strip(4);
	// Valid vertices are 0 to 3, so 4 is the first one past the end, which also catches a bound
	// that is off by one.
	soft_server()->stray_vertex = 4;
	ReportCapture capture;
	body->_draw_soft_mesh();
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "write_vertex");
	EXPECT_EQ(capture.reports[0].condition, "Index p_vertex = 4 is out of bounds (vertex_count = 4).");
	EXPECT_EQ(capture.reports[1].function, "write_normal");
	ASSERT_EQ(visual()->regions.size(), 1u);
	EXPECT_EQ(size_t(visual()->regions[0].data.size()), size_t(body->get_mesh_buffer()->get_stride()) * 4);

	// Negative vertices too, and any write while the buffer is closed.
	SoftBodyMeshBuffer *buffer = body->get_mesh_buffer();
	// The negative index is tried while the buffer is open, so it is the index that gets refused.
	// After end_write() even the valid vertex 0 is refused, for another reason. Together with the
	// two from the frame that makes four reports.
	buffer->begin_write();
	buffer->write_vertex(-1, Vector3());
	buffer->end_write();
	buffer->write_vertex(0, Vector3(5, 5, 5));
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.last().condition, "Condition \"!writing || !writer.ptr()\" is true.");
	// Still the position written for vertex 0 during the frame; the refused (5, 5, 5) left the
	// bytes alone.
	EXPECT_EQ(read_vector(buffer->get_buffer(), buffer->get_vertex_offset()), Vector3(0, 10, 0));
	free_object(body);
}

// A buffer shorter than its format says is not bound, and the frame ends there: nothing
// is handed to the server or committed. The next frame tries again.
TEST_F(SoftBodyTest, AFailedBindEndsTheFrame) {
	SoftBody *body = strip_body(4);
	write_strip(4);
	physics->take();
	// Set only after the body has entered the world, so its mesh copy was made from complete data
	// and the failure falls on the bind alone.
	visual()->short_by = 1;
	ReportCapture capture;
	body->_draw_soft_mesh();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "prepare");
	EXPECT_EQ(capture.last().condition,
			"Condition \"uint64_t(bytes.size()) < uint64_t(format_stride) * uint64_t(array_len)\" is true.");
	EXPECT_FALSE(body->get_mesh_buffer()->is_bound());
	// The node counts as simulating although the bind failed; the running state and the bound
	// state are separate, and the retry below depends on the latter.
	EXPECT_TRUE(body->is_simulation_running());
	EXPECT_TRUE(physics->take().empty());
	EXPECT_TRUE(visual()->regions.empty());

	visual()->short_by = 0;
	body->_draw_soft_mesh();
	EXPECT_TRUE(body->get_mesh_buffer()->is_bound());
	EXPECT_EQ(visual()->regions.size(), 1u);

	// A mesh without a handle is refused in its own words.
	SoftBodyMeshBuffer *buffer = body->get_mesh_buffer();
	// The buffer was bound a moment ago, so this also shows that a refused prepare() leaves it
	// unbound rather than still tied to the former mesh.
	buffer->prepare(RID(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_mesh.is_valid()\" is true.");
	EXPECT_FALSE(buffer->is_bound());
	free_object(body);
}

// A mesh given after the node became owner is copied, simulated and written like the
// first one.
TEST_F(SoftBodyTest, AMeshSetLaterIsCopiedSentAndRebound) {
	SoftBody *body = strip_body(4);
	// Three positions fit both meshes used here. The first has 4 vertices and simply keeps its
	// last one, while the later one has 3, where a fourth write would be refused.
	write_strip(3);
	body->_draw_soft_mesh();
	const RID first = body->get_mesh_buffer()->get_mesh();
	physics->take();

	// Compressed on purpose, so the format check below shows that a mesh given late goes through
	// the same conversion as one present on entry.
	Ref<ArrayMesh> later = strip_mesh(3, Mesh::ARRAY_COMPRESS_DEFAULT | Mesh::ARRAY_COMPRESS_VERTEX);
	body->set_mesh(later);
	body->_draw_soft_mesh();
	const Ref<Mesh> own = body->get_mesh();
	EXPECT_NE(own, Ref<Mesh>(later));
	EXPECT_EQ(own->surface_get_format(0) & (512u | 1024u | 1048576u), 1048576u);
	// The order matters: the server has to know the new mesh before it is asked to write vertices
	// for it.
	EXPECT_EQ(physics->take(), (std::vector<std::string>{ "soft_body_set_mesh mesh", "soft_body_update_visual_server" }));
	EXPECT_EQ(soft_server()->mesh_of(body->get_soft_body_rid()), Ref<Reference>(own));
	EXPECT_NE(body->get_mesh_buffer()->get_mesh(), first);
	EXPECT_EQ(body->get_mesh_buffer()->get_mesh(), own->get_rid());
	EXPECT_EQ(body->get_mesh_buffer()->get_vertex_count(), 3);
	// One region from each frame; the second must name the new copy, since a buffer left bound to
	// the old one would still commit without complaint.
	ASSERT_EQ(visual()->regions.size(), 2u);
	EXPECT_EQ(visual()->regions[1].mesh, own->get_rid());
	EXPECT_EQ(pre_draw_connections(body), 1);
	free_object(body);
}

TEST_F(SoftBodyTest, WritingPinnedPointsPinsAndUnpinsByPosition) {
	SoftBody *body = make<SoftBody>("Soft");
	physics->take();
	// One step of a sequence on a single body, so its expected calls are the difference from the
	// list the step before left. Going from 3, 7 to 4, 7 compares place by place: place 0 changes,
	// so 3 is unpinned and 4 pinned, while place 1 stays and sends nothing. Places beyond the new
	// length are dropped from the last to the first, hence 7 before 4 in the final step.
	struct Case {
		Array indices;
		std::vector<std::string> calls;
		std::vector<int> entries;
	};
	const Case cases[] = {
		{ ints({ 3, 7 }), { "soft_body_pin_point 3 true", "soft_body_pin_point 7 true" }, { 3, 7 } },
		{ ints({ 3 }), { "soft_body_pin_point 7 false" }, { 3 } },
		{ ints({ 3, 7 }), { "soft_body_pin_point 7 true" }, { 3, 7 } },
		{ ints({ 4, 7 }), { "soft_body_pin_point 3 false", "soft_body_pin_point 4 true" }, { 4, 7 } },
		{ Array(), { "soft_body_pin_point 7 false", "soft_body_pin_point 4 false" }, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(String(Variant(c.indices)).utf8().get_data());
		body->set("pinned_points", c.indices);
		EXPECT_EQ(physics->take(), c.calls);
		const Array read = body->get("pinned_points");
		ASSERT_EQ(read.size(), int(c.entries.size()));
		for (size_t i = 0; i < c.entries.size(); i++) {
			EXPECT_EQ(int(read[int(i)]), c.entries[i]);
			EXPECT_EQ(int(body->get("attachments/" + String::from_int64(int(i)) + "/point_index")), c.entries[i]);
			EXPECT_TRUE(NodePath(body->get("attachments/" + String::from_int64(int(i)) + "/spatial_attachment_path")).is_empty());
		}
	}
	// A pool array converts like any array.
	PoolIntArray pool;
	pool.push_back(2);
	body->set("pinned_points", pool);
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "soft_body_pin_point 2 true" });
	// A value that is no list of any kind is not taken for an empty one.
	bool valid = true;
	body->set("pinned_points", 5, &valid);
	EXPECT_FALSE(valid);
	// The entry for point 2 from the pool array is still there, so the refused value changed
	// neither the list nor the server.
	EXPECT_EQ(body->get_pinned_points().size(), 1);
	EXPECT_TRUE(physics->take().empty());
	free_object(body);
}

TEST_F(SoftBodyTest, AttachmentPropertiesReadAndWriteByEntry) {
	SoftBody *body = make<SoftBody>("Soft", root);
	body->set("pinned_points", ints({ 3, 7 }));
	physics->take();
	bool valid = true;
	// The point index is read-only, and entries outside the list are not handled.
	body->set("attachments/1/point_index", 9, &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(int(body->get("attachments/1/point_index")), 7);
	// Each name fails for its own reason: an entry past the end, a negative entry, an unknown
	// field, and one part too many after a valid field.
	for (const char *name : { "attachments/5/offset", "attachments/-1/offset", "attachments/0/colour",
				 "attachments/0/offset/x" }) {
		body->get(name, &valid);
		EXPECT_FALSE(valid) << name;
		body->set(name, Vector3(), &valid);
		EXPECT_FALSE(valid) << name;
	}
	body->set("attachments/1/offset", Vector3(1, 2, 3), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(Vector3(body->get("attachments/1/offset")), Vector3(1, 2, 3));

	// A path is written by pinning the entry's point again, and the cache goes stale.
	body->set("attachments/0/spatial_attachment_path", "../Missing", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "soft_body_pin_point 3 true" });
	// Pinning the same point again updates its entry in place; the list does not grow.
	EXPECT_EQ(body->get_pinned_points().size(), 2);
	EXPECT_EQ(NodePath(body->get("attachments/0/spatial_attachment_path")), NodePath("../Missing"));
	EXPECT_TRUE(body->is_pin_cache_stale());

	// The list: the registered properties, then pinned_points, then entry by entry.
	List<PropertyInfo> list;
	body->get_property_list(&list);
	std::vector<std::string> names;
	bool seen = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// Names are gathered from the "SoftBody" entry onward, which leaves out whatever the base
		// classes list before it.
		seen = seen || String(E->get().name) == "SoftBody";
		if (seen) {
			names.push_back(String(E->get().name).utf8().get_data());
		}
	}
	// If the name is missing, this equals names.size() and the next assertion stops the test. That
	// same assertion keeps the range up to at + 7 inside the list, and the one after it makes
	// reading at - 1 possible.
	const size_t at = std::find(names.begin(), names.end(), "pinned_points") - names.begin();
	ASSERT_LT(at + 6, names.size());
	ASSERT_GT(at, 0u);
	EXPECT_EQ(names[at - 1], "ray_pickable");
	EXPECT_EQ(std::vector<std::string>(names.begin() + at + 1, names.begin() + at + 7),
			(std::vector<std::string>{ "attachments/0/point_index", "attachments/0/spatial_attachment_path",
					"attachments/0/offset", "attachments/1/point_index", "attachments/1/spatial_attachment_path",
					"attachments/1/offset" }));
	free_object(body);
}

TEST_F(SoftBodyTest, StoringAPointTakesItsLastEntryAndKeepsAttachmentsOnEmptyPaths) {
	Spatial *anchor = make<Spatial>("Anchor", root);
	Node *plain = make<Node>("Plain", root);
	SoftBody *body = make<SoftBody>("Soft", root);
	soft_server()->points = { Vector3(), Vector3(1, 2, 3), Vector3(4, 5, 6) };

	body->store_pinned_point(1, NodePath());
	ASSERT_EQ(body->get_pinned_points().size(), 1);
	// The point lies at (1, 2, 3), yet the offset stays zero: it is worked out only when there is
	// an attachment to measure it from.
	EXPECT_EQ(body->get_pinned_points()[0].offset, Vector3());
	// With both transforms the identity the offset is the point's position.
	body->store_pinned_point(1, NodePath("../Anchor"));
	ASSERT_EQ(body->get_pinned_points().size(), 1);
	EXPECT_EQ(body->get_pinned_points()[0].get_attachment(), anchor);
	EXPECT_EQ(body->get_pinned_points()[0].offset, Vector3(1, 2, 3));
	// An empty path or one that finds nothing changes the path only.
	for (const char *path : { "", "../Nowhere" }) {
		body->store_pinned_point(1, NodePath(path));
		EXPECT_EQ(body->get_pinned_points()[0].spatial_attachment_path, NodePath(path));
		EXPECT_EQ(body->get_pinned_points()[0].get_attachment(), anchor);
		EXPECT_EQ(body->get_pinned_points()[0].offset, Vector3(1, 2, 3));
	}
	// A node that is not spatial attaches nothing and keeps the offset.
	body->store_pinned_point(1, NodePath("../Plain"));
	EXPECT_EQ(body->get_pinned_points()[0].get_attachment(), nullptr);
	EXPECT_EQ(body->get_pinned_points()[0].offset, Vector3(1, 2, 3));

	// Of two entries for one point, the last is the one updated and the one dropped.
	body->set("pinned_points", ints({ 2, 2 }));
	body->store_pinned_point(2, NodePath("../Anchor"));
	EXPECT_EQ(body->get_pinned_points()[0].get_attachment(), nullptr);
	EXPECT_EQ(body->get_pinned_points()[1].offset, Vector3(4, 5, 6));
	body->_drop_pinned_point(2);
	ASSERT_EQ(body->get_pinned_points().size(), 1);
	EXPECT_EQ(body->get_pinned_points()[0].offset, Vector3(1, 2, 3));
	(void)plain;
	free_object(body);
}

// The offset is the point in the attachment's space, A⁻¹ × B × P, and each frame the point
// goes where the attachment now carries it; numpy recomputes both.
TEST_F(SoftBodyTest, AMovedAttachmentDragsItsPoint) {
	Spatial *anchor = make<Spatial>("Anchor", root);
	// Rotated, unevenly scaled and moved, so that only a full affine inverse gives the right
	// offset. An inverse that merely transposes the basis would pass with a plain rotation and
	// fail here.
	anchor->set_transform(Transform(Basis(Vector3(0.3f, 1, -0.2f).normalized(), 0.7f).scaled(Vector3(2, 1, 0.5f)),
			Vector3(3, -1, 2)));
	Spatial *holder = make<Spatial>("Holder", root);
	holder->set_transform(Transform(Basis(Vector3(0, 0, 1), 0.4f), Vector3(-2, 5, 1)));
	SoftBody *body = make<SoftBody>("Soft", holder);
	// With a rotated parent and a shift of its own, the body's global transform differs from its
	// local one, so using the wrong one of the two would change the offset.
	body->set_transform(Transform(Basis(), Vector3(0.5f, 0, 0)));
	body->set_mesh(strip_mesh(4));
	soft_server()->points = { Vector3(), Vector3(1.5f, -2.25f, 4) };
	physics->take();
	body->pin_soft_point(1, NodePath("../../Anchor"));
	const Vector3 offset = body->get_pinned_points()[0].offset;

	body->_draw_soft_mesh();
	// The offset was fixed with the anchor in this position, so it has to be saved before the
	// anchor moves; the script needs both the old and the new transform.
	const Transform first = anchor->get_global_transform();
	anchor->set_transform(Transform(Basis(Vector3(1, 0, 0), -1.1f), Vector3(7, 8, -9)));
	body->_draw_soft_mesh();
	const std::vector<std::string> moves = physics->with("soft_body_move_point");
	ASSERT_EQ(moves.size(), 2u);
	// The expected text is built from the same offset and the same formatting, so this checks the
	// call sent; the script below checks the arithmetic independently.
	EXPECT_EQ(moves[1], "soft_body_move_point 1 " + text(anchor->get_global_transform().xform(offset)));

	// Writes a transform as one line of JSON holding a 4 by 4 matrix: basis rows on the left, the
	// origin as last column, and 0, 0, 0, 1 at the bottom. Nine significant digits are enough to
	// carry a 32-bit float without loss.
	auto matrix = [](const Transform &p_t) {
		std::ostringstream s;
		s.precision(9);
		s << "[";
		for (int r = 0; r < 3; r++) {
			s << "[" << p_t.basis[r][0] << "," << p_t.basis[r][1] << "," << p_t.basis[r][2] << "," << p_t.origin[r]
			  << "],";
		}
		s << "[0,0,0,1]]";
		return s.str();
	};
	std::ostringstream input;
	input.precision(9);
	// The body's transform is read only now, but is still the one the offset was taken with:
	// neither the message queue nor the transform changes have been flushed since, so the node has
	// not yet gone to the identity.
	input << matrix(first) << "\n"
		  << matrix(body->get_global_transform()) << "\n"
		  << matrix(anchor->get_global_transform()) << "\n";
	// Takes one matrix per input line: old anchor, body, new anchor. The point written into the
	// script must match points[1] above, with a fourth component of 1 so that translation applies.
	// It prints six numbers, first the offset and then the moved point.
	const std::string script = "import json, sys\n"
							   "import numpy as np\n"
							   "a, b, a2 = (np.array(json.loads(line)) for line in sys.stdin.read().split('\\n')[:3])\n"
							   "p = np.array([1.5, -2.25, 4, 1])\n"
							   "offset = np.linalg.inv(a) @ b @ p\n"
							   "moved = a2 @ offset\n"
							   "print(' '.join(repr(float(v)) for v in list(offset[:3]) + list(moved[:3])))\n";
	std::string out;
	ASSERT_TRUE(run_python(script, input.str(), out)) << "numpy is needed for this check";
	std::istringstream numbers(out);
	double expected[6];
	for (double &e : expected) {
		numbers >> e;
	}
	const Vector3 moved = anchor->get_global_transform().xform(offset);
	for (int i = 0; i < 3; i++) {
		// The engine's values went through single precision while numpy works in double, so the
		// two are compared with a tolerance.
		EXPECT_NEAR(offset[i], expected[i], 1e-4) << i;
		EXPECT_NEAR(moved[i], expected[3 + i], 1e-4) << i;
	}
	free_object(body);
}

TEST_F(SoftBodyTest, RefreshReportsEntriesWithoutASpatialAndSkipsFreedAttachments) {
	Spatial *anchor = make<Spatial>("Anchor", root);
	make<Node>("Plain", root);
	SoftBody *body = strip_body(4);
	// Three entries for three outcomes: 0 gets no path, 1 a spatial node, and 2 a node that is not
	// spatial.
	body->set("pinned_points", ints({ 0, 1, 2 }));
	body->set("attachments/1/spatial_attachment_path", "../Anchor");
	body->set("attachments/2/spatial_attachment_path", "../Plain");
	physics->take();
	const std::string missing = "Spatial node not defined in the pinned point, this is undefined behavior for SoftBody!";
	{
		ReportCapture capture;
		body->_draw_soft_mesh();
		// Entries 2 and 0, from the last to the first.
		ASSERT_EQ(capture.count(), 2u);
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_EQ(r.function, "_update_cache_pin_points_datas");
			EXPECT_EQ(r.condition, missing);
		}
		// The anchor sits at the identity and the server's point table is empty, so the offset is
		// zero and the point is sent to the anchor's origin.
		EXPECT_EQ(physics->with("soft_body_move_point"), std::vector<std::string>{ "soft_body_move_point 1 (0 0 0)" });
	}
	// The cache is refreshed only when stale; a cleared path keeps the old attachment.
	physics->take();
	{
		ReportCapture capture;
		body->_draw_soft_mesh();
		EXPECT_EQ(capture.count(), 0u);
		// Writing even an empty path makes the cache stale, so the next frame reports entries 2
		// and 0 again. Entry 1 still has its attachment, is not reported, and follows the anchor
		// to (1, 0, 0).
		body->set("attachments/1/spatial_attachment_path", "");
		anchor->set_transform(Transform(Basis(), Vector3(1, 0, 0)));
		body->_draw_soft_mesh();
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(physics->with("soft_body_move_point"),
				(std::vector<std::string>{ "soft_body_move_point 1 (0 0 0)", "soft_body_move_point 1 (1 0 0)" }));
	}
	// A freed attachment is never used again.
	physics->take();
	free_object(anchor);
	{
		ReportCapture capture;
		body->_draw_soft_mesh();
		// Freeing the node does not make the cache stale, so this frame refreshes nothing and has
		// nothing to report; the entry is just skipped.
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_TRUE(physics->with("soft_body_move_point").empty());
		// The path no longer leads to a node. Writing it forces a refresh, and entry 1 now counts
		// as one without a spatial node.
		body->set("attachments/1/spatial_attachment_path", "../Anchor");
		body->_draw_soft_mesh();
		EXPECT_TRUE(capture.has_condition(missing));
		EXPECT_TRUE(physics->with("soft_body_move_point").empty());
	}
	free_object(body);
}

TEST_F(SoftBodyTest, CollisionExceptionsAndPickability) {
	StaticBody *wall = make<StaticBody>("Wall", root);
	Area *zone = make<Area>("Zone", root);
	Node *plain = make<Node>("Plain", root);
	SoftBody *body = make<SoftBody>("Soft");
	body->set_parent_collision_ignore(NodePath("../Wall"));
	physics->take();
	root->add_child(body);
	// Entering the tree does not send pickability.
	EXPECT_TRUE(physics->with("soft_body_set_ray_pickable").empty());
	body->add_collision_exception_with(zone);
	ReportCapture capture;
	// The built-in server reports that an area is not a body; either way it reads null.
	const Array exceptions = body->get_collision_exceptions();
	// The wall comes from the ignore path set before entering, the zone from the explicit call, so
	// the wall is first.
	ASSERT_EQ(exceptions.size(), 2);
	EXPECT_EQ(Object::cast_to<StaticBody>(exceptions[0]), wall);
	EXPECT_EQ(exceptions[1].operator Object *(), nullptr);
	body->remove_collision_exception_with(wall);
	EXPECT_EQ(body->get_collision_exceptions().size(), 1);
	// Discards what looking up the area reported, so that the count below covers only the two
	// refused calls.
	capture.reports.clear();
	body->add_collision_exception_with(nullptr);
	body->remove_collision_exception_with(plain);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Parameter \"p_node\" is null.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"!collision_object\" is true.");

	// The server is sent the flag combined with visibility: true while shown, false on hiding
	// although the flag is still set, and false again when the flag itself is cleared. That makes
	// three calls, the last one repeating the value before it.
	body->set_ray_pickable(true);
	body->hide();
	body->set_ray_pickable(false);
	EXPECT_EQ(physics->with("soft_body_set_ray_pickable"),
			(std::vector<std::string>{ "soft_body_set_ray_pickable true", "soft_body_set_ray_pickable false",
					"soft_body_set_ray_pickable false" }));
	free_object(body);
}

TEST_F(SoftBodyTest, ConfigurationWarningAddsOnlySeparators) {
	SoftBody *body = make<SoftBody>("Soft", root);
	body->set_scale(Vector3(2, 2, 2));
	// The qualified call skips virtual dispatch and gets Node's own text, so a scale of 2 must add
	// nothing to the warning.
	EXPECT_EQ(body->get_configuration_warning(), body->Node::get_configuration_warning());
	free_object(body);
}

} // namespace
