// 1,000 RigidBody boxes falling onto a StaticBody floor for 300 frames through the scene
// tree on the built-in 3D server, against the same scene in the same run:
// - made by direct PhysicsServer calls on the built-in server, without nodes;
// - in Bullet's btDiscreteDynamicsWorld, with the same boxes, floor, gravity, damping,
//   step, solver iterations and sleep thresholds.
// A frame is what the main loop runs: the server's state reports, the tree's physics
// frame, the step. Only the frames are timed; building and freeing the scene are not.
// Each run checks that no box fell through the floor.
//
// Areas: 1,000 two-shape bodies entering and leaving one Area through its report method,
// against a plain loop that keeps the same counts in a std::map and emits the same signals
// from the same node.
//
// Joints: a chain of 20 RigidBody links tied by HingeJoint nodes, the first to the world,
// swinging for 600 frames on the built-in server, against the same chain of
// btHingeConstraint in Bullet's btDiscreteDynamicsWorld.
//
// Run with --benchmark_enable_random_interleaving=true for interleaved repetitions.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <map>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/area.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/physics_joint.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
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

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual = nullptr;
PhysicsServerSW *physics = nullptr;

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
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual = new_object<VisualServerRaster>();
	visual->init();
	physics = new_object<PhysicsServerSW>();
	physics->init();
	atexit(engine_down);
}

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
		btDefaultCollisionConfiguration config;
		btCollisionDispatcher dispatcher(&config);
		btDbvtBroadphase broadphase;
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
		world.setGravity(btVector3(0, -GRAVITY, 0));
		world.getSolverInfo().m_numIterations = 8;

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
		// After 300 frames the lower boxes of the built-in server's pile may still sit a
		// few centimetres into the floor; a centre below the floor's middle fell through.
		if (lowest < -0.25f) {
			state.SkipWithError("a box fell through the floor");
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
		btDefaultCollisionConfiguration config;
		btCollisionDispatcher dispatcher(&config);
		btDbvtBroadphase broadphase;
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
		world.setGravity(btVector3(0, -GRAVITY, 0));
		world.getSolverInfo().m_numIterations = 8;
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
BENCHMARK(BM_AreaOverlaps<run_area_node>)->Name("AreaOverlaps1000/Area")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_AreaOverlaps<run_area_map>)->Name("AreaOverlaps1000/MapLoop")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_HingeChain<run_chain_nodes>)->Name("HingeChain20/Nodes")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_HingeChain<run_chain_bullet>)->Name("HingeChain20/Bullet")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
