// The built-in 3D server's step against Bullet's btDiscreteDynamicsWorld on the same
// scenes: 60 Hz, one substep, 8 solver iterations, unit boxes of mass 1, friction 1,
// no bounce, 600 steps. Each run checks that no box sank into the ground. Run with
// --benchmark_enable_random_interleaving=true for interleaved repetitions.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "core/os/memory.h"
#include "core/string_name.h"
#include "servers/physics/physics_server_sw.h"

namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr int STEPS = 600;

struct Box {
	float x, y, z;
};

// 1,000 boxes in a 10 × 10 × 10 grid with gaps, or a stack of 10.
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

std::vector<Box> stack_scene() {
	std::vector<Box> boxes;
	for (int j = 0; j < 10; j++) {
		boxes.push_back({ 0, 0.5f + j * 1.0f, 0 });
	}
	return boxes;
}

struct Rest {
	float lowest = 1e9f; // The lowest box centre.
	float highest = -1e9f; // The highest box centre.
	void add(float p_y) {
		lowest = std::min(lowest, p_y);
		highest = std::max(highest, p_y);
	}
};

// p_time_to_sleep: how long a box must be still before it sleeps; below 0 our default.
Rest run_ours_sleeping_after(const std::vector<Box> &p_boxes, float p_time_to_sleep) {
	static bool names_ready = []() {
		StringName::setup();
		return true;
	}();
	(void)names_ready;
	PhysicsServerSW *sw = new_object<PhysicsServerSW>();
	PhysicsServer *server = sw; // The interface, with its default arguments.
	server->init();
	RID space = server->space_create();
	server->space_set_active(space, true);
	if (p_time_to_sleep >= 0) {
		server->space_set_param(space, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, p_time_to_sleep);
	}
	RID ground_shape = server->shape_create(PhysicsServer::SHAPE_BOX);
	server->shape_set_data(ground_shape, Vector3(50, 0.5f, 50));
	RID ground = server->body_create(PhysicsServer::BODY_MODE_STATIC);
	server->body_add_shape(ground, ground_shape);
	server->body_set_state(ground, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -0.5f, 0)));
	server->body_set_space(ground, space);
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
	for (int i = 0; i < STEPS; i++) {
		server->flush_queries();
		server->step(STEP);
	}
	Rest rest;
	for (RID body : bodies) {
		const Transform t = server->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM);
		rest.add(t.origin.y);
		server->free_rid(body);
	}
	server->free_rid(ground);
	server->free_rid(cube);
	server->free_rid(ground_shape);
	server->free_rid(space);
	server->finish();
	free_object(sw);
	return rest;
}

Rest run_ours(const std::vector<Box> &p_boxes) {
	return run_ours_sleeping_after(p_boxes, -1);
}

// Ours with Bullet's sleep time (gDeactivationTime, 2 s by default, against our 0.5 s):
// both engines then put the same boxes to sleep after the same stillness.
Rest run_ours_matched(const std::vector<Box> &p_boxes) {
	return run_ours_sleeping_after(p_boxes, float(gDeactivationTime));
}

Rest run_bullet(const std::vector<Box> &p_boxes) {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
	world.setGravity(btVector3(0, -9.80665f, 0));
	world.getSolverInfo().m_numIterations = 8;

	btBoxShape ground_shape(btVector3(50, 0.5f, 50));
	btDefaultMotionState ground_state(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
	btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &ground_state, &ground_shape));
	ground.setFriction(1);
	ground.setRestitution(0);
	world.addRigidBody(&ground);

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
		info.m_linearSleepingThreshold = 0.1f;
		info.m_angularSleepingThreshold = 0.14f;
		bodies.emplace_back(new btRigidBody(info));
		world.addRigidBody(bodies.back().get());
	}
	for (int i = 0; i < STEPS; i++) {
		world.stepSimulation(STEP, 1, STEP);
	}
	Rest rest;
	for (auto &body : bodies) {
		rest.add(float(body->getWorldTransform().getOrigin().y()));
		world.removeRigidBody(body.get());
	}
	world.removeRigidBody(&ground);
	return rest;
}

// STANDING: the highest box must still be where a standing stack puts it.
template <Rest (*RUN)(const std::vector<Box> &), std::vector<Box> (*SCENE)(), bool STANDING>
void BM_Scene(benchmark::State &state) {
	const std::vector<Box> boxes = SCENE();
	float top = -1e9f;
	for (const Box &b : boxes) {
		top = std::max(top, b.y);
	}
	for (auto _ : state) {
		const Rest rest = RUN(boxes);
		state.counters["lowest"] = rest.lowest;
		state.counters["highest"] = rest.highest;
		// Resting on the ground a unit box's centre is at 0.5 less the allowed penetration
		// (0.01); well below that a box has sunk into the ground.
		if (rest.lowest < 0.45f) {
			state.SkipWithError("a box sank into the ground");
			break;
		}
		// Each contact of the stack may sink by the allowed penetration, and a little more.
		if (STANDING && rest.highest < top - 0.02f * boxes.size()) {
			state.SkipWithError("the stack did not stay standing");
			break;
		}
		benchmark::DoNotOptimize(rest);
	}
}

} // namespace

BENCHMARK(BM_Scene<run_ours, grid_scene, false>)->Name("Grid1000/Ours")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_Scene<run_bullet, grid_scene, false>)->Name("Grid1000/Bullet")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_Scene<run_ours_matched, grid_scene, false>)->Name("Grid1000/OursMatchedSleep")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_Scene<run_ours, stack_scene, true>)->Name("Stack10/Ours")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_Scene<run_ours_matched, stack_scene, true>)->Name("Stack10/OursMatchedSleep")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_Scene<run_bullet, stack_scene, true>)->Name("Stack10/Bullet")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
