// 1,000 RigidBody boxes falling onto a StaticBody floor for 300 frames through the scene
// tree on the built-in 3D server, against the same scene in the same run:
// - made by direct PhysicsServer calls on the built-in server, without nodes;
// - in Bullet's btDiscreteDynamicsWorld, with the same boxes, floor, gravity, damping,
//   step, solver iterations and sleep thresholds.
// A frame is what the main loop runs: the server's state reports, the tree's physics
// frame, the step. Only the frames are timed; building and freeing the scene are not.
// Each run checks that no box fell through the floor. Run with
// --benchmark_enable_random_interleaving=true for interleaved repetitions.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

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
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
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

} // namespace

BENCHMARK(BM_FallingBoxes<run_nodes>)->Name("FallingBoxes1000/Nodes")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_FallingBoxes<run_direct>)->Name("FallingBoxes1000/DirectServerCalls")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
BENCHMARK(BM_FallingBoxes<run_bullet>)->Name("FallingBoxes1000/Bullet")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime()->Iterations(1);
