// 1,000 RigidBody boxes falling onto a StaticBody floor for 300 frames through the scene
// tree on the built-in 3D server, against the same scene in the same run:
// - made by direct PhysicsServer calls on the built-in server, without nodes;
// - in Bullet's btDiscreteDynamicsWorld, with the same boxes, floor, gravity, damping,
//   step, solver iterations and sleep thresholds.
// A frame is what the main loop runs: the server's state reports, the tree's physics
// frame, the step. Only the frames are timed; building and freeing the scene are not.
// Each run checks that no box fell through the floor.
//
// Then the moving and querying nodes, each against Bullet in the same run:
// - 100 KinematicBody characters under move_and_slide on a floor of 32 × 32 static boxes
//   for 600 frames, against btKinematicCharacterController on the same boxes;
// - 1,000 enabled RayCast nodes over 1,000 static boxes for one frame, against rayTest
//   over the same boxes;
// - 100 SpringArm nodes sweeping spheres down onto boxes for one frame, against
//   convexSweepTest with the same spheres.
// Areas: 1,000 two-shape bodies entering and leaving one Area through its report method,
// against a plain loop that keeps the same counts in a std::map and emits the same signals
// from the same node; beside it, the same loop that also connects and disconnects each
// body's tree signals to the area as tracking requires.
//
// Joints: a chain of 20 RigidBody links tied by HingeJoint nodes, the first to the world,
// swinging for 600 frames on the built-in server, against the same chain of
// btHingeConstraint in Bullet's btDiscreteDynamicsWorld.
//
// Vehicles: 50 four-wheel VehicleBody cars driving on a floor for 600 frames, against 50
// btRaycastVehicle cars with the same chassis, wheels and tuning in Bullet's world.
// Ragdoll: a 15-bone skeleton whose PhysicalBone nodes (hinge and cone joints) fall onto a
// floor for 600 frames, against the same bodies tied by btHingeConstraint and
// btConeTwistConstraint. The built-in server's joints leave the bodies they tie colliding
// with each other, so the reference does too; a second row has Bullet keep them apart.
// Soft bodies, on a server that writes vertices and keeps moved points but simulates
// nothing, each against a plain loop in the same run:
// - _draw_soft_mesh of a 10,000-vertex surface, against a loop writing the same positions
//   and normals into a std::vector at the same stride, then one copy;
// - one frame of 1,000 pinned points attached to moving nodes, against a loop of
//   Transform::xform over the same offsets (and, beside it, the same loop that also reads
//   each node's global transform and hands the point to the server).
//
// Run with --benchmark_enable_random_interleaving=true for interleaved repetitions.

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <list>
#include <map>
#include <set>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/area.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/ray_cast.h"
#include "scene/3d/spring_arm.h"
#include "scene/3d/physical_bone.h"
#include "scene/3d/physics_joint.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/vehicle_body.h"
#include "scene/3d/soft_body.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr int FRAMES = 300;
constexpr float GRAVITY = 9.8f; // "physics/3d/default_gravity"
constexpr float DAMP = 0.1f; // the default linear and angular damping of a world

struct Box {
	float x, y, z;
};

// A 10 × 10 × 10 grid with gaps.
std::vector<Box> grid_scene() {
	std::vector<Box> boxes;
	for (int i = 0; i < 10; i++) {
		for (int j = 0; j < 10; j++) {
			for (int k = 0; k < 10; k++) {
				boxes.push_back({ i * 1.5f - 7, 1 + j * 1.5f, k * 1.5f - 7 });
			}
		}
	}
	return boxes;
}

// ---- The engine the scene runs in ----

// The built-in server with soft bodies that simulate nothing: an update writes the given
// positions and normals through the node's mesh buffer, and moved points are kept.
class SoftBodyBenchServer : public PhysicsServerSW {
	struct Soft : public RID_Data {
		ObjectID id = 0;
	};
	RID_Owner<Soft> softs;

public:
	std::vector<Vector3> positions;
	std::vector<Vector3> normals;
	std::vector<Vector3> moved;

	RID soft_body_create(bool) override { return softs.make_rid(new_object<Soft>()); }
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override {
		if (Soft *s = softs.getornull(p_body)) {
			s->id = p_id;
			return;
		}
		PhysicsServerSW::body_attach_object_instance_id(p_body, p_id);
	}
	void free_rid(RID p_rid) override {
		if (Soft *s = softs.getornull(p_rid)) {
			softs.free(p_rid);
			free_object(s);
			return;
		}
		PhysicsServerSW::free_rid(p_rid);
	}
	void soft_body_update_visual_server(RID, Object *p_mesh_buffer) override {
		SoftBodyMeshBuffer *buffer = Object::cast_to<SoftBodyMeshBuffer>(p_mesh_buffer);
		const int n = int(positions.size());
		for (int i = 0; i < n; i++) {
			buffer->write_vertex(i, positions[i]);
			buffer->write_normal(i, normals[i]);
		}
	}
	void soft_body_move_point(RID, int p_point, const Vector3 &p_position) override {
		if (p_point >= 0 && p_point < int(moved.size())) {
			moved[p_point] = p_position;
		}
	}
};

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual = nullptr;
SoftBodyBenchServer *physics = nullptr;
Engine *engine = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	physics->finish();
	free_object(physics);
	visual->finish();
	free_object(visual);
	free_object(message_queue);
	free_object(settings);
	if (engine) {
		free_object(engine);
	}
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_scene_types();
	if (!Engine::get_singleton()) {
		engine = new_object<Engine>();
	}
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual = new_object<VisualServerRaster>();
	visual->init();
	physics = new_object<SoftBodyBenchServer>();
	physics->init();
	atexit(engine_down);
}

// The references' Bullet world: the built-in space's gravity and eight solver iterations.
struct BulletWorld {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	BulletWorld() {
		world.setGravity(btVector3(0, -GRAVITY, 0));
		world.getSolverInfo().m_numIterations = 8;
	}
};

float lowest_of(const std::vector<float> &p_heights) {
	return p_heights.empty() ? 1e9f : *std::min_element(p_heights.begin(), p_heights.end());
}

// ---- The three runs: each returns the final box heights ----

std::vector<float> run_nodes(benchmark::State &p_state, const std::vector<Box> &p_boxes) {
	p_state.PauseTiming();
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	Ref<BoxShape> floor_box;
	floor_box.create_new();
	floor_box->set_extents(Vector3(50, 0.5f, 50));
	Ref<BoxShape> cube;
	cube.create_new();
	cube->set_extents(Vector3(0.5f, 0.5f, 0.5f));

	StaticBody *floor = new_object<StaticBody>();
	floor->post_initialize();
	CollisionShape *floor_shape = new_object<CollisionShape>();
	floor_shape->post_initialize();
	floor_shape->set_shape(floor_box);
	floor->add_child(floor_shape);
	floor->set_transform(Transform(Basis(), Vector3(0, -0.5f, 0)));
	tree->get_root()->add_child(floor);
	std::vector<RigidBody *> bodies;
	for (const Box &b : p_boxes) {
		RigidBody *body = new_object<RigidBody>();
		body->post_initialize();
		CollisionShape *shape = new_object<CollisionShape>();
		shape->post_initialize();
		shape->set_shape(cube);
		body->add_child(shape);
		body->set_transform(Transform(Basis(), Vector3(b.x, b.y, b.z)));
		tree->get_root()->add_child(body);
		bodies.push_back(body);
	}
	p_state.ResumeTiming();

	for (int i = 0; i < FRAMES; i++) {
		physics->flush_queries();
		tree->iteration(STEP);
		physics->step(STEP);
	}

	p_state.PauseTiming();
	std::vector<float> heights;
	for (RigidBody *body : bodies) {
		heights.push_back(body->get_global_transform().origin.y);
	}
	tree->finish();
	free_object(tree);
	p_state.ResumeTiming();
	return heights;
}

std::vector<float> run_direct(benchmark::State &p_state, const std::vector<Box> &p_boxes) {
	p_state.PauseTiming();
	PhysicsServer *server = physics; // the interface, with its default arguments
	RID space = server->space_create();
	server->space_set_active(space, true);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, GRAVITY);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, -1, 0));
	server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, DAMP);
	server->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, DAMP);
	RID floor_shape = server->shape_create(PhysicsServer::SHAPE_BOX);
	server->shape_set_data(floor_shape, Vector3(50, 0.5f, 50));
	RID floor = server->body_create(PhysicsServer::BODY_MODE_STATIC);
	server->body_add_shape(floor, floor_shape);
	server->body_set_state(floor, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -0.5f, 0)));
	server->body_set_space(floor, space);
	RID cube = server->shape_create(PhysicsServer::SHAPE_BOX);
	server->shape_set_data(cube, Vector3(0.5f, 0.5f, 0.5f));
	std::vector<RID> bodies;
	for (const Box &b : p_boxes) {
		RID body = server->body_create();
		server->body_add_shape(body, cube);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(b.x, b.y, b.z)));
		server->body_set_space(body, space);
		bodies.push_back(body);
	}
	p_state.ResumeTiming();

	for (int i = 0; i < FRAMES; i++) {
		server->flush_queries();
		server->step(STEP);
	}

	p_state.PauseTiming();
	std::vector<float> heights;
	for (RID body : bodies) {
		heights.push_back(Transform(server->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM)).origin.y);
		server->free_rid(body);
	}
	for (RID rid : { floor, cube, floor_shape, space }) {
		server->free_rid(rid);
	}
	p_state.ResumeTiming();
	return heights;
}

std::vector<float> run_bullet(benchmark::State &p_state, const std::vector<Box> &p_boxes) {
	p_state.PauseTiming();
	std::vector<float> heights;
	{
		BulletWorld bullet;
		btDiscreteDynamicsWorld &world = bullet.world;

		btBoxShape floor_shape(btVector3(50, 0.5f, 50));
		btDefaultMotionState floor_state(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
		btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, &floor_state, &floor_shape));
		floor.setFriction(1);
		floor.setRestitution(0);
		world.addRigidBody(&floor);

		btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
		btVector3 inertia;
		cube.calculateLocalInertia(1, inertia);
		std::vector<std::unique_ptr<btDefaultMotionState>> states;
		std::vector<std::unique_ptr<btRigidBody>> bodies;
		for (const Box &b : p_boxes) {
			states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(b.x, b.y, b.z))));
			btRigidBody::btRigidBodyConstructionInfo info(1, states.back().get(), &cube, inertia);
			info.m_friction = 1;
			info.m_restitution = 0;
			info.m_linearDamping = DAMP;
			info.m_angularDamping = DAMP;
			// The built-in space's sleep thresholds: 0.1 m/s, 8 degrees a second.
			info.m_linearSleepingThreshold = 0.1f;
			info.m_angularSleepingThreshold = 0.14f;
			bodies.emplace_back(new btRigidBody(info));
			world.addRigidBody(bodies.back().get());
		}
		p_state.ResumeTiming();

		for (int i = 0; i < FRAMES; i++) {
			world.stepSimulation(STEP, 1, STEP);
		}

		p_state.PauseTiming();
		for (auto &body : bodies) {
			heights.push_back(float(body->getWorldTransform().getOrigin().y()));
			world.removeRigidBody(body.get());
		}
		world.removeRigidBody(&floor);
	}
	p_state.ResumeTiming();
	return heights;
}

template <std::vector<float> (*RUN)(benchmark::State &, const std::vector<Box> &)>
void BM_FallingBoxes(benchmark::State &state) {
	engine_up();
	const std::vector<Box> boxes = grid_scene();
	for (auto _ : state) {
		const std::vector<float> heights = RUN(state, boxes);
		const float lowest = lowest_of(heights);
		state.counters["lowest"] = lowest;
		// Resting on the floor a unit box's centre is at 0.5 less the allowed penetration
		// (0.01); well below that a box has sunk into the floor.
		if (lowest < 0.45f) {
			state.SkipWithError("a box sank into the floor");
			break;
		}
		benchmark::DoNotOptimize(heights);
	}
}

// ---- Areas ----

constexpr int AREA_BODIES = 1000;

// Counts the signals it is connected to, so that both runs pay for a call per signal.
class SignalCounter : public Object {
	ZARVO_CLASS(SignalCounter, Object);

public:
	int64_t count = 0;
	Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
		count++;
		r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}
};

struct AreaScene {
	SceneTree *tree = nullptr;
	Area *area = nullptr;
	SignalCounter *counter = nullptr;
	std::vector<StaticBody *> bodies;
};

AreaScene area_scene_up() {
	AreaScene s;
	s.tree = new_object<SceneTree>();
	s.tree->post_initialize();
	s.tree->init();
	s.area = new_object<Area>();
	s.area->post_initialize();
	s.tree->get_root()->add_child(s.area);
	s.counter = new_object<SignalCounter>();
	for (const char *signal : { "body_entered", "body_exited", "body_shape_entered", "body_shape_exited" }) {
		s.area->connect(StringName(signal), s.counter, StringName(signal));
	}
	for (int i = 0; i < AREA_BODIES; i++) {
		StaticBody *body = new_object<StaticBody>();
		body->post_initialize();
		s.tree->get_root()->add_child(body);
		s.bodies.push_back(body);
	}
	return s;
}

void area_scene_down(AreaScene &p_scene) {
	p_scene.tree->finish();
	free_object(p_scene.tree);
	free_object(p_scene.counter);
}

int64_t run_area_node(AreaScene &p_scene) {
	Area *area = p_scene.area;
	for (int pass = 0; pass < 2; pass++) {
		for (StaticBody *body : p_scene.bodies) {
			const ObjectID id = body->get_instance_id();
			const RID rid = body->get_rid();
			area->_body_inout(PhysicsServer::AREA_BODY_ADDED, rid, id, 0, 0);
			area->_body_inout(PhysicsServer::AREA_BODY_ADDED, rid, id, 1, 0);
		}
		for (StaticBody *body : p_scene.bodies) {
			const ObjectID id = body->get_instance_id();
			const RID rid = body->get_rid();
			area->_body_inout(PhysicsServer::AREA_BODY_REMOVED, rid, id, 1, 0);
			area->_body_inout(PhysicsServer::AREA_BODY_REMOVED, rid, id, 0, 0);
		}
	}
	return p_scene.counter->count;
}

// The reference: counts in a std::map, the same four signals from the same node.
int64_t run_area_map(AreaScene &p_scene) {
	Area *area = p_scene.area;
	std::map<ObjectID, int> counts;
	const StringName entered("body_entered"), exited("body_exited");
	const StringName shape_entered("body_shape_entered"), shape_exited("body_shape_exited");
	for (int pass = 0; pass < 2; pass++) {
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 0; shape < 2; shape++) {
				int &count = counts[body->get_instance_id()];
				if (count++ == 0) {
					area->emit_signal(entered, node);
				}
				area->emit_signal(shape_entered, rid, node, shape, 0);
			}
		}
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 1; shape >= 0; shape--) {
				auto it = counts.find(body->get_instance_id());
				if (--it->second == 0) {
					counts.erase(it);
					area->emit_signal(exited, node);
				}
				area->emit_signal(shape_exited, rid, node, shape, 0);
			}
		}
	}
	return p_scene.counter->count;
}

// The same loop, plus what an area must do for each report besides counting: find the
// reported object again by its id, and, on a body's first shape, connect its
// "tree_entered" and "tree_exiting" to the area with the body's id bound, disconnected on
// its last.
// The node of an id.
Node *node_of(ObjectID p_id) {
	return Object::cast_to<Node>(ObjectDB::get_instance(p_id));
}

int64_t run_area_map_connected(AreaScene &p_scene) {
	Area *area = p_scene.area;
	std::map<ObjectID, int> counts;
	const StringName entered("body_entered"), exited("body_exited");
	const StringName shape_entered("body_shape_entered"), shape_exited("body_shape_exited");
	const StringName tree_entered("tree_entered"), tree_exiting("tree_exiting");
	const StringName enter_method("_body_enter_tree"), exit_method("_body_exit_tree");
	for (int pass = 0; pass < 2; pass++) {
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 0; shape < 2; shape++) {
				benchmark::DoNotOptimize(node_of(body->get_instance_id()));
				int &count = counts[body->get_instance_id()];
				if (count++ == 0) {
					Vector<Variant> binds;
					binds.push_back(Variant(body->get_instance_id()));
					body->connect(tree_entered, area, enter_method, binds);
					body->connect(tree_exiting, area, exit_method, binds);
					area->emit_signal(entered, node);
				}
				area->emit_signal(shape_entered, rid, node, shape, 0);
			}
		}
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 1; shape >= 0; shape--) {
				benchmark::DoNotOptimize(node_of(body->get_instance_id()));
				auto it = counts.find(body->get_instance_id());
				if (--it->second == 0) {
					counts.erase(it);
					body->disconnect(tree_entered, area, enter_method);
					body->disconnect(tree_exiting, area, exit_method);
					area->emit_signal(exited, node);
				}
				area->emit_signal(shape_exited, rid, node, shape, 0);
			}
		}
	}
	return p_scene.counter->count;
}

// The same loop with the connections kept as plain records instead of through the
// signals: a record of the source, signal, target, method and bound id per connection,
// in a std::map by source and signal, made on a body's first shape and dropped on its last.
struct PlainConnection {
	Object *target = nullptr;
	StringName method;
	Vector<Variant> binds;
};

int64_t run_area_map_plain_connections(AreaScene &p_scene) {
	Area *area = p_scene.area;
	std::map<ObjectID, int> counts;
	std::map<std::pair<ObjectID, const void *>, PlainConnection> records;
	const StringName entered("body_entered"), exited("body_exited");
	const StringName shape_entered("body_shape_entered"), shape_exited("body_shape_exited");
	const StringName tree_entered("tree_entered"), tree_exiting("tree_exiting");
	const StringName enter_method("_body_enter_tree"), exit_method("_body_exit_tree");
	for (int pass = 0; pass < 2; pass++) {
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 0; shape < 2; shape++) {
				benchmark::DoNotOptimize(node_of(body->get_instance_id()));
				int &count = counts[body->get_instance_id()];
				if (count++ == 0) {
					Vector<Variant> binds;
					binds.push_back(Variant(body->get_instance_id()));
					const ObjectID id = body->get_instance_id();
					records[{ id, tree_entered.data_unique_pointer() }] = { area, enter_method, binds };
					records[{ id, tree_exiting.data_unique_pointer() }] = { area, exit_method, binds };
					area->emit_signal(entered, node);
				}
				area->emit_signal(shape_entered, rid, node, shape, 0);
			}
		}
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 1; shape >= 0; shape--) {
				benchmark::DoNotOptimize(node_of(body->get_instance_id()));
				auto it = counts.find(body->get_instance_id());
				if (--it->second == 0) {
					counts.erase(it);
					const ObjectID id = body->get_instance_id();
					records.erase({ id, tree_entered.data_unique_pointer() });
					records.erase({ id, tree_exiting.data_unique_pointer() });
					area->emit_signal(exited, node);
				}
				area->emit_signal(shape_exited, rid, node, shape, 0);
			}
		}
	}
	return p_scene.counter->count;
}

// The same loop with both sides of each connection kept as plain records, as a connection
// is kept: the source's record (its count, the whole connection of source, signal,
// target, method, flags and binds, and where the target lists it) in a std::map by
// source and signal; a copy of the connection appended to the target's list of incoming
// connections, dropped through the kept position; and the check that the signal is
// declared for the source's class (one set lookup) when it gets its first connection and
// again when its last one goes.
struct PlainFullConnection {
	Object *source = nullptr;
	StringName signal;
	Object *target = nullptr;
	StringName method;
	uint32_t flags = 0;
	Vector<Variant> binds;
};

struct PlainSourceRecord {
	int32_t reference_count = 0;
	PlainFullConnection connection;
	std::list<PlainFullConnection>::iterator incoming;
};

int64_t run_area_map_two_sided_records(AreaScene &p_scene) {
	Area *area = p_scene.area;
	std::map<ObjectID, int> counts;
	std::map<std::pair<ObjectID, const void *>, PlainSourceRecord> records;
	std::list<PlainFullConnection> incoming; // the area's
	const StringName entered("body_entered"), exited("body_exited");
	const StringName shape_entered("body_shape_entered"), shape_exited("body_shape_exited");
	const StringName tree_entered("tree_entered"), tree_exiting("tree_exiting");
	const StringName enter_method("_body_enter_tree"), exit_method("_body_exit_tree");
	// The signals declared for the bodies' class, by class and signal.
	const void *body_class = p_scene.bodies.front()->class_name_ref().data_unique_pointer();
	const std::set<std::pair<const void *, const void *>> declared = {
		{ body_class, tree_entered.data_unique_pointer() },
		{ body_class, tree_exiting.data_unique_pointer() },
	};
	auto connect = [&](Object *p_source, const StringName &p_signal, const StringName &p_method,
						   const Vector<Variant> &p_binds) {
		const std::pair<ObjectID, const void *> key(p_source->get_instance_id(), p_signal.data_unique_pointer());
		auto at = records.lower_bound(key);
		if (at == records.end() || at->first != key) {
			if (!declared.count({ p_source->class_name_ref().data_unique_pointer(), p_signal.data_unique_pointer() })) {
				return;
			}
		}
		PlainSourceRecord &record = records.emplace_hint(at, key, PlainSourceRecord())->second;
		record.connection = { p_source, p_signal, area, p_method, 0, p_binds };
		record.incoming = incoming.insert(incoming.end(), record.connection);
	};
	auto disconnect = [&](Object *p_source, const StringName &p_signal) {
		auto at = records.find({ p_source->get_instance_id(), p_signal.data_unique_pointer() });
		incoming.erase(at->second.incoming);
		records.erase(at);
		benchmark::DoNotOptimize(
				declared.count({ p_source->class_name_ref().data_unique_pointer(), p_signal.data_unique_pointer() }));
	};
	for (int pass = 0; pass < 2; pass++) {
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 0; shape < 2; shape++) {
				benchmark::DoNotOptimize(node_of(body->get_instance_id()));
				int &count = counts[body->get_instance_id()];
				if (count++ == 0) {
					Vector<Variant> binds;
					binds.push_back(Variant(body->get_instance_id()));
					connect(body, tree_entered, enter_method, binds);
					connect(body, tree_exiting, exit_method, binds);
					area->emit_signal(entered, node);
				}
				area->emit_signal(shape_entered, rid, node, shape, 0);
			}
		}
		for (StaticBody *body : p_scene.bodies) {
			const Variant node(static_cast<Object *>(body));
			const Variant rid(body->get_rid());
			for (int shape = 1; shape >= 0; shape--) {
				benchmark::DoNotOptimize(node_of(body->get_instance_id()));
				auto it = counts.find(body->get_instance_id());
				if (--it->second == 0) {
					counts.erase(it);
					disconnect(body, tree_entered);
					disconnect(body, tree_exiting);
					area->emit_signal(exited, node);
				}
				area->emit_signal(shape_exited, rid, node, shape, 0);
			}
		}
	}
	if (!records.empty() || !incoming.empty()) {
		return -1;
	}
	return p_scene.counter->count;
}

template <int64_t (*RUN)(AreaScene &)>
void BM_AreaOverlaps(benchmark::State &state) {
	engine_up();
	ClassDB::register_class<SignalCounter>();
	for (auto _ : state) {
		state.PauseTiming();
		AreaScene scene = area_scene_up();
		state.ResumeTiming();
		const int64_t signals = RUN(scene);
		state.PauseTiming();
		// Per pass and body: one entry, two shape entries, one exit, two shape exits.
		if (signals != int64_t(2) * AREA_BODIES * 6 || !scene.area->get_overlapping_bodies().empty()) {
			state.SkipWithError("the signals or the records do not match");
		}
		area_scene_down(scene);
		state.ResumeTiming();
	}
}

// ---- Joints ----

constexpr int LINKS = 20;
constexpr int CHAIN_FRAMES = 600;
constexpr float LINK = 1.0f; // the links are 1 m apart along x, hinged about z

float run_chain_nodes(benchmark::State &p_state) {
	p_state.PauseTiming();
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	Ref<BoxShape> cube;
	cube.create_new();
	cube->set_extents(Vector3(0.4f, 0.1f, 0.1f));
	std::vector<RigidBody *> links;
	for (int i = 0; i < LINKS; i++) {
		RigidBody *link = new_object<RigidBody>();
		link->post_initialize();
		link->set_name(String("L") + String::from_int64(i));
		CollisionShape *shape = new_object<CollisionShape>();
		shape->post_initialize();
		shape->set_shape(cube);
		link->add_child(shape);
		link->set_transform(Transform(Basis(), Vector3((i + 0.5f) * LINK, 0, 0)));
		tree->get_root()->add_child(link);
		links.push_back(link);
	}
	for (int i = 0; i < LINKS; i++) {
		HingeJoint *hinge = new_object<HingeJoint>();
		hinge->post_initialize();
		hinge->set_transform(Transform(Basis(), Vector3(i * LINK, 0, 0)));
		if (i > 0) {
			hinge->set_node_a(NodePath(String("../L") + String::from_int64(i - 1)));
		}
		hinge->set_node_b(NodePath(String("../L") + String::from_int64(i)));
		tree->get_root()->add_child(hinge);
	}
	p_state.ResumeTiming();

	for (int i = 0; i < CHAIN_FRAMES; i++) {
		physics->flush_queries();
		tree->iteration(STEP);
		physics->step(STEP);
	}

	p_state.PauseTiming();
	const float end_y = links.back()->get_global_transform().origin.y;
	tree->finish();
	free_object(tree);
	p_state.ResumeTiming();
	return end_y;
}

float run_chain_bullet(benchmark::State &p_state) {
	p_state.PauseTiming();
	float end_y = 0;
	{
		BulletWorld bullet;
		btDiscreteDynamicsWorld &world = bullet.world;
		btBoxShape cube(btVector3(0.4f, 0.1f, 0.1f));
		btVector3 inertia;
		cube.calculateLocalInertia(1, inertia);
		std::vector<std::unique_ptr<btDefaultMotionState>> states;
		std::vector<std::unique_ptr<btRigidBody>> links;
		std::vector<std::unique_ptr<btHingeConstraint>> hinges;
		const btVector3 axis(0, 0, 1);
		for (int i = 0; i < LINKS; i++) {
			states.emplace_back(new btDefaultMotionState(
					btTransform(btQuaternion::getIdentity(), btVector3((i + 0.5f) * LINK, 0, 0))));
			btRigidBody::btRigidBodyConstructionInfo info(1, states.back().get(), &cube, inertia);
			info.m_linearDamping = DAMP;
			info.m_angularDamping = DAMP;
			links.emplace_back(new btRigidBody(info));
			world.addRigidBody(links.back().get());
			const btVector3 pivot(-0.5f * LINK, 0, 0); // the hinge at the link's left end
			if (i == 0) {
				hinges.emplace_back(new btHingeConstraint(*links[0], pivot, axis));
			} else {
				hinges.emplace_back(new btHingeConstraint(*links[size_t(i) - 1], *links[size_t(i)],
						btVector3(0.5f * LINK, 0, 0), pivot, axis, axis));
			}
			world.addConstraint(hinges.back().get(), true);
		}
		p_state.ResumeTiming();

		for (int i = 0; i < CHAIN_FRAMES; i++) {
			world.stepSimulation(STEP, 1, STEP);
		}

		p_state.PauseTiming();
		end_y = float(links.back()->getWorldTransform().getOrigin().y());
		for (auto &h : hinges) {
			world.removeConstraint(h.get());
		}
		for (auto &l : links) {
			world.removeRigidBody(l.get());
		}
	}
	p_state.ResumeTiming();
	return end_y;
}

template <float (*RUN)(benchmark::State &)>
void BM_HingeChain(benchmark::State &state) {
	engine_up();
	for (auto _ : state) {
		const float end_y = RUN(state);
		state.counters["end_y"] = end_y;
		// The chain hangs from its first hinge: its end swings below the pivot, never away.
		if (!(end_y < 0.0f && end_y > -float(LINKS) * LINK - 1.0f)) {
			state.SkipWithError("the chain did not hang from its pivot");
			break;
		}
	}
}

} // namespace

BENCHMARK(BM_FallingBoxes<run_nodes>)->Name("FallingBoxes1000/Nodes")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_FallingBoxes<run_direct>)->Name("FallingBoxes1000/DirectServerCalls")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_FallingBoxes<run_bullet>)->Name("FallingBoxes1000/Bullet")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);

// ---- Characters, ray casts and spring arms ----

namespace {

constexpr int CHARACTERS = 100;
constexpr int CHARACTER_FRAMES = 600;
constexpr int RAYS = 1000;
constexpr int ARMS = 100;
const Vector3 CHARACTER_VELOCITY(1, -10, 0.5f);

// Unit boxes with their tops at y 0, in rows of p_columns from (-16, -16).
std::vector<Vector3> box_floor(int p_count, int p_columns) {
	std::vector<Vector3> boxes;
	for (int i = 0; i < p_count; i++) {
		boxes.push_back(Vector3(-16 + 1.0f * (i % p_columns) + 0.5f, -0.5f, -16 + 1.0f * (i / p_columns) + 0.5f));
	}
	return boxes;
}

// A 10 × 10 grid on the floor, far enough apart that they never meet.
std::vector<Vector3> character_starts() {
	std::vector<Vector3> starts;
	for (int i = 0; i < CHARACTERS; i++) {
		starts.push_back(Vector3(-15 + 2.0f * (i % 10), 0.5f, -15 + 2.0f * (i / 10)));
	}
	return starts;
}

struct NodeScene {
	SceneTree *tree = nullptr;
	Ref<BoxShape> unit_box;

	NodeScene(const std::vector<Vector3> &p_boxes) {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		unit_box.create_new();
		unit_box->set_extents(Vector3(0.5f, 0.5f, 0.5f));
		for (const Vector3 &at : p_boxes) {
			add_body<StaticBody>(unit_box, at);
		}
	}
	~NodeScene() {
		tree->finish();
		free_object(tree);
	}
	template <class B>
	B *add_body(const Ref<Shape> &p_shape, const Vector3 &p_at) {
		B *body = new_object<B>();
		body->post_initialize();
		CollisionShape *shape = new_object<CollisionShape>();
		shape->post_initialize();
		shape->set_shape(p_shape);
		body->add_child(shape);
		body->set_transform(Transform(Basis(), p_at));
		tree->get_root()->add_child(body);
		return body;
	}
	template <class N>
	N *add_node(const Transform &p_at) {
		N *node = new_object<N>();
		node->post_initialize();
		node->set_transform(p_at);
		tree->get_root()->add_child(node);
		return node;
	}
	// One main-loop frame; p_physics_process runs inside the tree's physics frame.
	template <class F>
	void frame(F &&p_physics_process) {
		physics->flush_queries();
		Engine::get_singleton()->set_in_physics_frame(true);
		tree->iteration(STEP);
		p_physics_process();
		Engine::get_singleton()->set_in_physics_frame(false);
		physics->step(STEP);
	}
	void frame() {
		frame([] {});
	}
};

struct BulletScene {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &config };
	btGhostPairCallback ghost_pairs;
	btBoxShape unit_box{ btVector3(0.5f, 0.5f, 0.5f) };
	std::vector<std::unique_ptr<btCollisionObject>> boxes;

	explicit BulletScene(const std::vector<Vector3> &p_boxes) {
		broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
		for (const Vector3 &at : p_boxes) {
			boxes.emplace_back(new btCollisionObject());
			boxes.back()->setCollisionShape(&unit_box);
			boxes.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
			world.addCollisionObject(boxes.back().get(), btBroadphaseProxy::StaticFilter,
					btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
		}
		world.updateAabbs();
	}
	~BulletScene() {
		for (auto &box : boxes) {
			world.removeCollisionObject(box.get());
		}
	}
};

void BM_CharactersNodes(benchmark::State &state) {
	engine_up();
	for (auto _ : state) {
		state.PauseTiming();
		{
			NodeScene scene(box_floor(1024, 32));
			Ref<BoxShape> body_box;
			body_box.create_new();
			body_box->set_extents(Vector3(0.4f, 0.4f, 0.4f));
			std::vector<KinematicBody *> characters;
			for (const Vector3 &at : character_starts()) {
				characters.push_back(scene.add_body<KinematicBody>(body_box, at));
			}
			scene.frame();
			int on_floor = 0;
			state.ResumeTiming();
			for (int f = 0; f < CHARACTER_FRAMES; f++) {
				scene.frame([&] {
					for (KinematicBody *c : characters) {
						c->move_and_slide(CHARACTER_VELOCITY, Vector3(0, 1, 0));
					}
				});
			}
			state.PauseTiming();
			for (KinematicBody *c : characters) {
				on_floor += c->is_on_floor();
			}
			state.counters["on_floor"] = on_floor;
			state.counters["x0"] = characters[0]->get_global_transform().origin.x;
		}
		state.ResumeTiming();
	}
}

void BM_CharactersBullet(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		{
			BulletScene scene(box_floor(1024, 32));
			btBoxShape body_box(btVector3(0.4f, 0.4f, 0.4f));
			std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
			std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
			for (const Vector3 &at : character_starts()) {
				ghosts.emplace_back(new btPairCachingGhostObject());
				ghosts.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
				ghosts.back()->setCollisionShape(&body_box);
				ghosts.back()->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
				controllers.emplace_back(new btKinematicCharacterController(ghosts.back().get(), &body_box, 0.35f, btVector3(0, 1, 0)));
				// The nodes fall at a steady 10 m/s; the controller falls under gravity, capped there.
				controllers.back()->setFallSpeed(10);
				controllers.back()->setMaxSlope(btRadians(45));
				scene.world.addCollisionObject(ghosts.back().get(), btBroadphaseProxy::CharacterFilter,
						btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
				scene.world.addAction(controllers.back().get());
			}
			for (auto &c : controllers) {
				// Per frame the horizontal motion the nodes ask for: the velocity times the step.
				c->setWalkDirection(btVector3(CHARACTER_VELOCITY.x, 0, CHARACTER_VELOCITY.z) * STEP);
			}
			int on_floor = 0;
			state.ResumeTiming();
			for (int f = 0; f < CHARACTER_FRAMES; f++) {
				scene.world.stepSimulation(STEP, 1, STEP);
			}
			state.PauseTiming();
			for (auto &c : controllers) {
				on_floor += c->onGround();
			}
			state.counters["on_floor"] = on_floor;
			state.counters["x0"] = ghosts[0]->getWorldTransform().getOrigin().x();
			for (size_t i = 0; i < controllers.size(); i++) {
				scene.world.removeAction(controllers[i].get());
				scene.world.removeCollisionObject(ghosts[i].get());
			}
		}
		state.ResumeTiming();
	}
}

std::vector<Vector3> ray_boxes() {
	return box_floor(RAYS, 40);
}

void BM_RayCastsNodes(benchmark::State &state) {
	engine_up();
	const std::vector<Vector3> boxes = ray_boxes();
	NodeScene scene(boxes);
	std::vector<RayCast *> rays;
	for (const Vector3 &at : boxes) {
		RayCast *ray = scene.add_node<RayCast>(Transform(Basis(), Vector3(at.x, 1.5f, at.z)));
		ray->set_cast_to(Vector3(0, -2, 0));
		ray->set_enabled(true);
		rays.push_back(ray);
	}
	scene.frame();
	for (auto _ : state) {
		scene.frame();
	}
	int hits = 0;
	for (RayCast *ray : rays) {
		hits += ray->is_colliding();
	}
	state.counters["hits"] = hits;
}

void BM_RayCastsBullet(benchmark::State &state) {
	const std::vector<Vector3> boxes = ray_boxes();
	BulletScene scene(boxes);
	int hits = 0;
	for (auto _ : state) {
		hits = 0;
		for (const Vector3 &at : boxes) {
			const btVector3 from(at.x, 1.5f, at.z), to(at.x, -0.5f, at.z);
			btCollisionWorld::ClosestRayResultCallback result(from, to);
			scene.world.rayTest(from, to, result);
			hits += result.hasHit();
		}
		benchmark::DoNotOptimize(hits);
	}
	state.counters["hits"] = hits;
}

std::vector<Vector3> arm_boxes() {
	return box_floor(ARMS, 10);
}

void BM_SpringArmsNodes(benchmark::State &state) {
	engine_up();
	const std::vector<Vector3> boxes = arm_boxes();
	NodeScene scene(boxes);
	Ref<SphereShape> sphere;
	sphere.create_new();
	sphere->set_radius(0.25f);
	std::vector<SpringArm *> arms;
	// +Z turned to point down.
	const Basis down(Vector3(1, 0, 0), float(M_PI / 2));
	for (const Vector3 &at : boxes) {
		SpringArm *arm = scene.add_node<SpringArm>(Transform(down, Vector3(at.x, 1.5f, at.z)));
		arm->set_shape(sphere);
		arm->set_length(2);
		arms.push_back(arm);
	}
	scene.frame();
	for (auto _ : state) {
		scene.frame();
	}
	state.counters["hit_length0"] = arms[0]->get_hit_length();
}

void BM_SpringArmsBullet(benchmark::State &state) {
	const std::vector<Vector3> boxes = arm_boxes();
	BulletScene scene(boxes);
	btSphereShape sphere(0.25f);
	float fraction = 0;
	for (auto _ : state) {
		for (const Vector3 &at : boxes) {
			const btTransform from(btQuaternion::getIdentity(), btVector3(at.x, 1.5f, at.z));
			const btTransform to(btQuaternion::getIdentity(), btVector3(at.x, -0.5f, at.z));
			btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
			scene.world.convexSweepTest(&sphere, from, to, result);
			fraction = result.m_closestHitFraction;
		}
		benchmark::DoNotOptimize(fraction);
	}
	state.counters["hit_length0"] = 2 * fraction;
}

// ---- Vehicles ----

constexpr int CARS = 50;
constexpr int CAR_FRAMES = 600;
const Vector3 CAR_EXTENTS(1, 0.25f, 2);
constexpr float CAR_MASS = 40;
const Vector3 WHEEL_MOUNTS[4] = { Vector3(1, -0.2f, 1.5f), Vector3(-1, -0.2f, 1.5f), Vector3(1, -0.2f, -1.5f),
	Vector3(-1, -0.2f, -1.5f) };
constexpr float WHEEL_RADIUS = 0.4f;
constexpr float WHEEL_REST = 0.3f;
constexpr float WHEEL_STIFFNESS = 40;
constexpr float WHEEL_COMPRESSION = 2.0f;
constexpr float WHEEL_RELAXATION = 2.3f;
constexpr float CAR_ENGINE = 50;

// Cars side by side, 4 m apart, all driving along +Z.
Vector3 car_start(int p_index) {
	return Vector3((p_index % 10) * 4.0f - 18, 1, (p_index / 10) * 8.0f - 20);
}

StaticBody *add_floor(SceneTree *p_tree, float p_half) {
	Ref<BoxShape> floor_box;
	floor_box.create_new();
	floor_box->set_extents(Vector3(p_half, 0.5f, p_half));
	StaticBody *floor = new_object<StaticBody>();
	floor->post_initialize();
	CollisionShape *floor_shape = new_object<CollisionShape>();
	floor_shape->post_initialize();
	floor_shape->set_shape(floor_box);
	floor->add_child(floor_shape);
	floor->set_transform(Transform(Basis(), Vector3(0, -0.5f, 0)));
	p_tree->get_root()->add_child(floor);
	return floor;
}

// Each run returns the cars' mean forward distance.
float run_cars_nodes(benchmark::State &p_state) {
	p_state.PauseTiming();
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	add_floor(tree, 200);
	Ref<BoxShape> chassis;
	chassis.create_new();
	chassis->set_extents(CAR_EXTENTS);
	std::vector<VehicleBody *> cars;
	for (int c = 0; c < CARS; c++) {
		VehicleBody *car = new_object<VehicleBody>();
		car->post_initialize();
		car->set_mass(CAR_MASS);
		car->set_can_sleep(false);
		CollisionShape *shape = new_object<CollisionShape>();
		shape->post_initialize();
		shape->set_shape(chassis);
		car->add_child(shape);
		car->set_transform(Transform(Basis(), car_start(c)));
		for (int i = 0; i < 4; i++) {
			VehicleWheel *w = new_object<VehicleWheel>();
			w->post_initialize();
			w->set_transform(Transform(Basis(), WHEEL_MOUNTS[i]));
			w->set_radius(WHEEL_RADIUS);
			w->set_suspension_rest_length(WHEEL_REST);
			w->set_suspension_stiffness(WHEEL_STIFFNESS);
			w->set_damping_compression(WHEEL_COMPRESSION);
			w->set_damping_relaxation(WHEEL_RELAXATION);
			w->set_use_as_traction(i >= 2);
			car->add_child(w);
		}
		tree->get_root()->add_child(car);
		car->set_engine_force(CAR_ENGINE);
		cars.push_back(car);
	}
	p_state.ResumeTiming();

	for (int i = 0; i < CAR_FRAMES; i++) {
		physics->flush_queries();
		tree->iteration(STEP);
		physics->step(STEP);
	}

	p_state.PauseTiming();
	float travel = 0;
	for (int c = 0; c < CARS; c++) {
		travel += (cars[size_t(c)]->get_global_transform().origin.z - car_start(c).z) / CARS;
	}
	tree->finish();
	free_object(tree);
	p_state.ResumeTiming();
	return travel;
}

float run_cars_bullet(benchmark::State &p_state) {
	p_state.PauseTiming();
	float travel = 0;
	{
		BulletWorld bullet;
		btDiscreteDynamicsWorld &world = bullet.world;
		btBoxShape floor_shape(btVector3(200, 0.5f, 200));
		btDefaultMotionState floor_state(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
		btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, &floor_state, &floor_shape));
		world.addRigidBody(&floor);

		btBoxShape chassis(btVector3(CAR_EXTENTS.x, CAR_EXTENTS.y, CAR_EXTENTS.z));
		btVector3 inertia;
		chassis.calculateLocalInertia(CAR_MASS, inertia);
		btDefaultVehicleRaycaster raycaster(&world);
		btRaycastVehicle::btVehicleTuning tuning;
		tuning.m_suspensionStiffness = WHEEL_STIFFNESS;
		tuning.m_suspensionCompression = WHEEL_COMPRESSION;
		tuning.m_suspensionDamping = WHEEL_RELAXATION;
		std::vector<std::unique_ptr<btDefaultMotionState>> states;
		std::vector<std::unique_ptr<btRigidBody>> bodies;
		std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
		for (int c = 0; c < CARS; c++) {
			const Vector3 at = car_start(c);
			states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z))));
			btRigidBody::btRigidBodyConstructionInfo info(CAR_MASS, states.back().get(), &chassis, inertia);
			info.m_linearDamping = DAMP;
			info.m_angularDamping = DAMP;
			bodies.emplace_back(new btRigidBody(info));
			bodies.back()->setActivationState(DISABLE_DEACTIVATION);
			world.addRigidBody(bodies.back().get());
			vehicles.emplace_back(new btRaycastVehicle(tuning, bodies.back().get(), &raycaster));
			btRaycastVehicle &vehicle = *vehicles.back();
			vehicle.setCoordinateSystem(0, 1, 2);
			for (int i = 0; i < 4; i++) {
				const Vector3 &m = WHEEL_MOUNTS[i];
				vehicle.addWheel(btVector3(m.x, m.y, m.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), WHEEL_REST,
						WHEEL_RADIUS, tuning, i < 2);
			}
			for (int i = 2; i < 4; i++) {
				vehicle.applyEngineForce(CAR_ENGINE, i);
			}
			world.addAction(&vehicle);
		}
		p_state.ResumeTiming();

		for (int i = 0; i < CAR_FRAMES; i++) {
			world.stepSimulation(STEP, 1, STEP);
		}

		p_state.PauseTiming();
		for (int c = 0; c < CARS; c++) {
			travel += std::fabs(float(bodies[size_t(c)]->getWorldTransform().getOrigin().z()) - car_start(c).z) / CARS;
			world.removeAction(vehicles[size_t(c)].get());
			world.removeRigidBody(bodies[size_t(c)].get());
		}
		world.removeRigidBody(&floor);
	}
	p_state.ResumeTiming();
	return travel;
}

template <float (*RUN)(benchmark::State &)>
void BM_Vehicles(benchmark::State &state) {
	engine_up();
	for (auto _ : state) {
		const float travel = RUN(state);
		state.counters["travel"] = travel;
		// Ten seconds of two driven wheels: the cars must have gone somewhere.
		if (!(travel > 5.0f)) {
			state.SkipWithError("the cars did not drive");
			break;
		}
	}
}

// ---- Ragdoll ----

constexpr int RAGDOLL_FRAMES = 600;

// A small body: pelvis, spine, chest, neck, head, two arms of two bones, two legs of
// three. Each bone's rest is its offset from its parent; the cone joints are the ball
// joints (spine, shoulders, hips, neck), the hinges the elbows, knees and ankles.
struct RagdollBone {
	const char *name;
	int parent;
	Vector3 offset;
	bool hinge;
};
const RagdollBone RAGDOLL[15] = {
	{ "pelvis", -1, Vector3(0, 2, 0), false },
	{ "spine", 0, Vector3(0, 0.3f, 0), false },
	{ "chest", 1, Vector3(0, 0.3f, 0), false },
	{ "neck", 2, Vector3(0, 0.3f, 0), false },
	{ "head", 3, Vector3(0, 0.2f, 0), true },
	{ "l_arm", 2, Vector3(0.35f, 0.2f, 0), false },
	{ "l_forearm", 5, Vector3(0.3f, 0, 0), true },
	{ "r_arm", 2, Vector3(-0.35f, 0.2f, 0), false },
	{ "r_forearm", 7, Vector3(-0.3f, 0, 0), true },
	{ "l_thigh", 0, Vector3(0.15f, -0.1f, 0), false },
	{ "l_shin", 9, Vector3(0, -0.45f, 0), true },
	{ "l_foot", 10, Vector3(0, -0.45f, 0), true },
	{ "r_thigh", 0, Vector3(-0.15f, -0.1f, 0), false },
	{ "r_shin", 12, Vector3(0, -0.45f, 0), true },
	{ "r_foot", 13, Vector3(0, -0.45f, 0), true },
};
const Vector3 RAGDOLL_BOX(0.08f, 0.08f, 0.08f);

Vector3 ragdoll_global(int p_bone) {
	Vector3 at;
	for (int b = p_bone; b >= 0; b = RAGDOLL[b].parent) {
		at += RAGDOLL[b].offset;
	}
	return at;
}

// Each run returns the lowest bone's height at the end.
float run_ragdoll_nodes(benchmark::State &p_state) {
	p_state.PauseTiming();
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	add_floor(tree, 20);
	Skeleton *skeleton = new_object<Skeleton>();
	skeleton->post_initialize();
	for (int i = 0; i < 15; i++) {
		skeleton->add_bone(RAGDOLL[i].name);
		skeleton->set_bone_parent(i, RAGDOLL[i].parent);
		skeleton->set_bone_rest(i, Transform(Basis(), RAGDOLL[i].offset));
	}
	tree->get_root()->add_child(skeleton);
	Ref<BoxShape> box;
	box.create_new();
	box->set_extents(RAGDOLL_BOX);
	std::vector<PhysicalBone *> bones;
	for (int i = 0; i < 15; i++) {
		PhysicalBone *pb = new_object<PhysicalBone>();
		pb->post_initialize();
		CollisionShape *shape = new_object<CollisionShape>();
		shape->post_initialize();
		shape->set_shape(box);
		pb->add_child(shape);
		pb->set("bone_name", RAGDOLL[i].name);
		pb->set_transform(Transform(Basis(), ragdoll_global(i)));
		if (RAGDOLL[i].parent >= 0) {
			pb->set_joint_type(RAGDOLL[i].hinge ? PhysicalBone::JOINT_TYPE_HINGE : PhysicalBone::JOINT_TYPE_CONE);
		}
		skeleton->add_child(pb);
		bones.push_back(pb);
	}
	skeleton->physical_bones_start_simulation(Array());
	p_state.ResumeTiming();

	for (int i = 0; i < RAGDOLL_FRAMES; i++) {
		physics->flush_queries();
		tree->iteration(STEP);
		physics->step(STEP);
	}

	p_state.PauseTiming();
	float lowest = 1e9f;
	for (PhysicalBone *pb : bones) {
		lowest = std::min(lowest, pb->get_global_transform().origin.y);
	}
	tree->finish();
	free_object(tree);
	p_state.ResumeTiming();
	return lowest;
}

// p_linked_collide: the bodies a constraint ties still collide with each other, as the
// built-in server's joints leave them.
template <bool p_linked_collide>
float run_ragdoll_bullet(benchmark::State &p_state) {
	p_state.PauseTiming();
	float lowest = 1e9f;
	{
		BulletWorld bullet;
		btDiscreteDynamicsWorld &world = bullet.world;
		btBoxShape floor_shape(btVector3(20, 0.5f, 20));
		btDefaultMotionState floor_state(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
		btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, &floor_state, &floor_shape));
		world.addRigidBody(&floor);

		btBoxShape box(btVector3(RAGDOLL_BOX.x, RAGDOLL_BOX.y, RAGDOLL_BOX.z));
		btVector3 inertia;
		box.calculateLocalInertia(1, inertia);
		std::vector<std::unique_ptr<btDefaultMotionState>> states;
		std::vector<std::unique_ptr<btRigidBody>> bodies;
		std::vector<std::unique_ptr<btTypedConstraint>> joints;
		for (int i = 0; i < 15; i++) {
			const Vector3 at = ragdoll_global(i);
			states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z))));
			btRigidBody::btRigidBodyConstructionInfo info(1, states.back().get(), &box, inertia);
			info.m_linearDamping = DAMP;
			info.m_angularDamping = DAMP;
			bodies.emplace_back(new btRigidBody(info));
			world.addRigidBody(bodies.back().get());
			const int parent = RAGDOLL[i].parent;
			if (parent < 0) {
				continue;
			}
			// The joint at the child's origin: in the parent's frame, the child's offset.
			const Vector3 &o = RAGDOLL[i].offset;
			const btTransform frame_a(btQuaternion::getIdentity(), btVector3(o.x, o.y, o.z));
			const btTransform frame_b(btTransform::getIdentity());
			if (RAGDOLL[i].hinge) {
				joints.emplace_back(new btHingeConstraint(*bodies[size_t(parent)], *bodies.back(), frame_a, frame_b));
			} else {
				joints.emplace_back(new btConeTwistConstraint(*bodies[size_t(parent)], *bodies.back(), frame_a, frame_b));
			}
			world.addConstraint(joints.back().get(), !p_linked_collide);
		}
		p_state.ResumeTiming();

		for (int i = 0; i < RAGDOLL_FRAMES; i++) {
			world.stepSimulation(STEP, 1, STEP);
		}

		p_state.PauseTiming();
		for (auto &j : joints) {
			world.removeConstraint(j.get());
		}
		for (auto &b : bodies) {
			lowest = std::min(lowest, float(b->getWorldTransform().getOrigin().y()));
			world.removeRigidBody(b.get());
		}
		world.removeRigidBody(&floor);
	}
	p_state.ResumeTiming();
	return lowest;
}

template <float (*RUN)(benchmark::State &)>
void BM_Ragdoll(benchmark::State &state) {
	engine_up();
	for (auto _ : state) {
		const float lowest = RUN(state);
		state.counters["lowest_y"] = lowest;
		// Ten seconds of falling: the ragdoll lies on the floor, not under it or in the air.
		if (!(lowest > -0.3f && lowest < 0.5f)) {
			state.SkipWithError("the ragdoll did not come to lie on the floor");
			break;
		}
	}
}

// ---- Soft bodies ----

constexpr int SOFT_VERTICES = 10000;
constexpr int PINNED = 1000;

// A strip of triangles along +X with normals, SOFT_VERTICES or p_vertices long.
Ref<ArrayMesh> soft_strip(int p_vertices) {
	PoolVector3Array vertices;
	PoolVector3Array normals;
	PoolIntArray indices;
	for (int i = 0; i < p_vertices; i++) {
		vertices.push_back(Vector3(float(i), 0, 0));
		normals.push_back(Vector3(0, 0, 1));
	}
	for (int i = 0; i + 2 < p_vertices; i++) {
		indices.push_back(i);
		indices.push_back(i + 1);
		indices.push_back(i + 2);
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_INDEX] = indices;
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return mesh;
}

void soft_positions(int p_vertices) {
	physics->positions.resize(p_vertices);
	physics->normals.resize(p_vertices);
	for (int i = 0; i < p_vertices; i++) {
		physics->positions[i] = Vector3(float(i), float(i % 7), -float(i % 13));
		physics->normals[i] = Vector3(0, 1, 0).rotated(Vector3(1, 0, 0), float(i % 5) * 0.1f);
	}
}

// A soft body that owns its copy of the strip and has bound its buffer.
SoftBody *bound_soft_body(int p_vertices) {
	SoftBody *body = new_object<SoftBody>();
	body->post_initialize();
	body->set_mesh(soft_strip(p_vertices));
	body->become_mesh_owner();
	body->_draw_soft_mesh();
	return body;
}

void BM_SoftMeshDraw(benchmark::State &state) {
	engine_up();
	soft_positions(SOFT_VERTICES);
	SoftBody *body = bound_soft_body(SOFT_VERTICES);
	const SoftBodyMeshBuffer *buffer = body->get_mesh_buffer();
	if (!buffer->is_bound() || buffer->get_vertex_count() != SOFT_VERTICES) {
		state.SkipWithError("the mesh buffer did not bind");
	}
	for (auto _ : state) {
		body->_draw_soft_mesh();
	}
	// The last vertex holds what the server wrote.
	float last[3];
	PoolByteArray::Read r = buffer->get_buffer().read();
	std::memcpy(last, r.ptr() + size_t(SOFT_VERTICES - 1) * buffer->get_stride() + buffer->get_vertex_offset(), sizeof(last));
	if (Vector3(last[0], last[1], last[2]) != physics->positions[SOFT_VERTICES - 1]) {
		state.SkipWithError("the server's positions did not reach the buffer");
	}
	physics->positions.clear();
	physics->normals.clear();
	free_object(body);
}

void BM_SoftMeshPlainLoop(benchmark::State &state) {
	engine_up();
	soft_positions(SOFT_VERTICES);
	// The layout the node's buffer has: position, normal, at the surface's stride.
	uint32_t offsets[VS::ARRAY_MAX];
	const uint32_t format = VS::ARRAY_FORMAT_VERTEX | VS::ARRAY_FORMAT_NORMAL | VS::ARRAY_FORMAT_INDEX;
	const uint32_t stride = visual->mesh_surface_make_offsets_from_format(format, SOFT_VERTICES, 3 * (SOFT_VERTICES - 2), offsets);
	std::vector<uint8_t> bytes(size_t(stride) * SOFT_VERTICES);
	std::vector<uint8_t> sent(bytes.size());
	for (auto _ : state) {
		for (int i = 0; i < SOFT_VERTICES; i++) {
			const float p[3] = { physics->positions[i].x, physics->positions[i].y, physics->positions[i].z };
			const float n[3] = { physics->normals[i].x, physics->normals[i].y, physics->normals[i].z };
			std::memcpy(bytes.data() + size_t(i) * stride + offsets[VS::ARRAY_VERTEX], p, sizeof(p));
			std::memcpy(bytes.data() + size_t(i) * stride + offsets[VS::ARRAY_NORMAL], n, sizeof(n));
		}
		benchmark::ClobberMemory();
		std::memcpy(sent.data(), bytes.data(), bytes.size());
		benchmark::DoNotOptimize(sent.data());
	}
	physics->positions.clear();
	physics->normals.clear();
}

// A soft body and PINNED anchors under one parent in a tree; point i is pinned to anchor
// i, at a position the server reports as (i, 0, 0).
struct PinScene {
	SceneTree *tree = nullptr;
	SoftBody *body = nullptr;
	std::vector<Spatial *> anchors;
};

PinScene pin_scene() {
	PinScene scene;
	scene.tree = new_object<SceneTree>();
	scene.tree->post_initialize();
	scene.tree->init();
	Node *parent = new_object<Node>();
	parent->post_initialize();
	scene.tree->get_root()->add_child(parent);
	for (int i = 0; i < PINNED; i++) {
		Spatial *anchor = new_object<Spatial>();
		anchor->post_initialize();
		anchor->set_name("A" + String::from_int64(i));
		anchor->set_transform(Transform(Basis(Vector3(0, 1, 0), 0.001f * i), Vector3(0, float(i % 10), 0)));
		parent->add_child(anchor);
		scene.anchors.push_back(anchor);
	}
	physics->positions.clear();
	physics->normals.clear();
	physics->moved.assign(PINNED, Vector3());
	scene.body = bound_soft_body(3);
	scene.body->set_name("Soft");
	parent->add_child(scene.body);
	for (int i = 0; i < PINNED; i++) {
		scene.body->pin_soft_point(i, NodePath("../A" + String::from_int64(i)));
	}
	scene.body->_draw_soft_mesh(); // the attachments are looked up once
	return scene;
}

void move_anchors(PinScene &p_scene, int p_frame) {
	for (int i = 0; i < PINNED; i++) {
		p_scene.anchors[i]->set_transform(
				Transform(Basis(Vector3(0, 1, 0), 0.001f * (i + p_frame)), Vector3(0.01f * p_frame, float(i % 10), 0)));
	}
}

void pin_scene_down(PinScene &p_scene) {
	p_scene.tree->finish();
	free_object(p_scene.tree);
}

void BM_PinnedPointsFrame(benchmark::State &state) {
	engine_up();
	PinScene scene = pin_scene();
	int frame = 0;
	for (auto _ : state) {
		state.PauseTiming();
		move_anchors(scene, ++frame);
		state.ResumeTiming();
		scene.body->_draw_soft_mesh();
	}
	const Vector3 expected = scene.anchors[PINNED - 1]->get_global_transform().xform(
			scene.body->get_pinned_points()[PINNED - 1].offset);
	if (!(physics->moved[PINNED - 1] == expected)) {
		state.SkipWithError("the last point was not moved with its anchor");
	}
	pin_scene_down(scene);
}

// The reference: the offsets the node computed, each through its anchor's transform.
void BM_PinnedPointsPlainXform(benchmark::State &state) {
	engine_up();
	PinScene scene = pin_scene();
	std::vector<Vector3> offsets;
	std::vector<Transform> transforms(PINNED);
	for (int i = 0; i < PINNED; i++) {
		offsets.push_back(scene.body->get_pinned_points()[i].offset);
	}
	std::vector<Vector3> out(PINNED);
	int frame = 0;
	for (auto _ : state) {
		state.PauseTiming();
		move_anchors(scene, ++frame);
		for (int i = 0; i < PINNED; i++) {
			transforms[i] = scene.anchors[i]->get_global_transform();
		}
		state.ResumeTiming();
		for (int i = 0; i < PINNED; i++) {
			out[i] = transforms[i].xform(offsets[i]);
		}
		benchmark::DoNotOptimize(out.data());
	}
	pin_scene_down(scene);
}

// Beside it: the same loop reading each moved node's global transform and handing the
// point to the server, as a frame has to.
void BM_PinnedPointsPlainServerLoop(benchmark::State &state) {
	engine_up();
	PinScene scene = pin_scene();
	std::vector<Vector3> offsets;
	for (int i = 0; i < PINNED; i++) {
		offsets.push_back(scene.body->get_pinned_points()[i].offset);
	}
	const RID rid = scene.body->get_soft_body_rid();
	PhysicsServer *server = physics;
	int frame = 0;
	for (auto _ : state) {
		state.PauseTiming();
		move_anchors(scene, ++frame);
		state.ResumeTiming();
		for (int i = 0; i < PINNED; i++) {
			server->soft_body_move_point(rid, i, scene.anchors[i]->get_global_transform().xform(offsets[i]));
		}
	}
	pin_scene_down(scene);
}

} // namespace

BENCHMARK(BM_SoftMeshDraw)->Name("SoftMesh10000/DrawSoftMesh")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftMeshPlainLoop)->Name("SoftMesh10000/PlainLoopAndCopy")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinnedPointsFrame)->Name("PinnedPoints1000/Frame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinnedPointsPlainXform)->Name("PinnedPoints1000/PlainXform")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinnedPointsPlainServerLoop)->Name("PinnedPoints1000/PlainGlobalXformAndServer")->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_CharactersNodes)->Name("Characters100/MoveAndSlide")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(1);
BENCHMARK(BM_CharactersBullet)->Name("Characters100/BulletCharacterController")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(1);
BENCHMARK(BM_RayCastsNodes)->Name("RayCasts1000/Nodes")->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RayCastsBullet)->Name("RayCasts1000/BulletRayTest")->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SpringArmsNodes)->Name("SpringArms100/Nodes")->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SpringArmsBullet)->Name("SpringArms100/BulletConvexSweep")->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AreaOverlaps<run_area_node>)->Name("AreaOverlaps1000/Area")->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_AreaOverlaps<run_area_map>)->Name("AreaOverlaps1000/MapLoop")->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_AreaOverlaps<run_area_map_connected>)->Name("AreaOverlaps1000/MapLoopWithTreeConnections")->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_AreaOverlaps<run_area_map_plain_connections>)->Name("AreaOverlaps1000/MapLoopWithPlainConnectionRecords")->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_AreaOverlaps<run_area_map_two_sided_records>)->Name("AreaOverlaps1000/MapLoopWithTwoSidedConnectionRecords")->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_HingeChain<run_chain_nodes>)->Name("HingeChain20/Nodes")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_HingeChain<run_chain_bullet>)->Name("HingeChain20/Bullet")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_Vehicles<run_cars_nodes>)->Name("Vehicles50/VehicleBody")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_Vehicles<run_cars_bullet>)->Name("Vehicles50/BulletRaycastVehicle")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_Ragdoll<run_ragdoll_nodes>)->Name("Ragdoll15/PhysicalBone")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_Ragdoll<run_ragdoll_bullet<true>>)->Name("Ragdoll15/BulletConstraints")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_Ragdoll<run_ragdoll_bullet<false>>)->Name("Ragdoll15/BulletConstraintsLinkedApart")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
