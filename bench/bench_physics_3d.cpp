// The built-in 3D server's step against Bullet's btDiscreteDynamicsWorld on the same
// scenes: 60 Hz, one substep, 8 solver iterations, unit boxes of mass 1, friction 1,
// no bounce, 600 steps. Each run checks that no box sank into the ground. Run with
// --benchmark_enable_random_interleaving=true for interleaved repetitions.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/os/memory.h"
#include "core/string_name.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"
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

// What the solver of one step works on, taken from our server after the step: every body
// in the scene (the static ground last) and every contact of the pairs it solves.
struct SolvedBody {
	float inverse_mass;
	Basis inverse_inertia_tensor;
	Vector3 center_of_mass;
	Vector3 linear_velocity, angular_velocity;
	Vector3 gravity;
};
struct SolvedContact {
	int a, b; // Indices into the step's bodies.
	Vector3 normal, rA, rB;
	float depth;
	float acc_normal_impulse;
	Vector3 acc_tangent_impulse;
};
struct SolvedStep {
	std::vector<SolvedBody> bodies;
	std::vector<SolvedContact> contacts;
};

void record_step(const std::vector<RID> &p_bodies, RID p_ground, std::vector<SolvedStep> &r_steps) {
	std::vector<BodySW *> bodies;
	for (RID rid : p_bodies) {
		bodies.push_back(static_cast<BodySW *>(rid.get_data()));
	}
	bodies.push_back(static_cast<BodySW *>(p_ground.get_data()));
	SolvedStep step;
	auto index_of = [&](const BodySW *p_body) {
		return int(std::find(bodies.begin(), bodies.end(), p_body) - bodies.begin());
	};
	for (const BodySW *body : bodies) {
		step.bodies.push_back({ body->get_inv_mass(), body->get_inv_inertia_tensor(), body->get_center_of_mass(),
				body->get_linear_velocity(), body->get_angular_velocity(), body->get_gravity() });
	}
	for (size_t i = 0; i + 1 < bodies.size(); i++) {
		if (!bodies[i]->is_active()) {
			continue; // Its island sleeps: nothing of it is solved.
		}
		for (const auto *E = bodies[i]->get_constraint_map().front(); E; E = E->next()) {
			const BodyPairSW *pair = static_cast<const BodyPairSW *>(E->key());
			// Each pair once: from its A, or from its B when A is the ground.
			if (!pair->has_collided() || (E->value() == 1 && pair->get_A() != bodies.back())) {
				continue;
			}
			for (int c = 0; c < pair->get_contact_count(); c++) {
				const BodyPairSW::Contact &contact = pair->get_contact(c);
				step.contacts.push_back({ index_of(pair->get_A()), index_of(pair->get_B()), contact.normal, contact.rA,
						contact.rB, contact.depth, contact.acc_normal_impulse, contact.acc_tangent_impulse });
			}
		}
	}
	if (!step.contacts.empty()) {
		r_steps.push_back(step);
	}
}

// p_time_to_sleep: how long a box must be still before it sleeps; below 0 our default.
// p_record, when given, receives each step's solver work.
Rest run_ours_sleeping_after(const std::vector<Box> &p_boxes, float p_time_to_sleep, std::vector<SolvedStep> *p_record = nullptr) {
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
		if (p_record) {
			record_step(bodies, ground, *p_record);
		}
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

// The solver work the contact constraint itself requires, over the contacts and steps our
// server solved with Bullet's sleep time: per step the pairs' setup terms (effective
// mass, bias, warm start of the kept impulses), then 8 iterations of each contact's
// position-correction, normal and friction impulses, each applied to both bodies as
// the body's impulse is defined (inverse inertia times the lever arm crossed with the
// impulse), on plain arrays. No narrow phase, islands, integration or sleeping: what is
// left of our step costs that much besides. Returns the sum of the accumulated normal
// impulses so that nothing is optimised away.
struct ReferenceBody {
	Vector3 lv, av, blv, bav;
	float inverse_mass;
	Basis inverse_inertia_tensor;
	Vector3 center_of_mass;

	void impulse(const Vector3 &p_pos, const Vector3 &p_j) {
		lv += p_j * inverse_mass;
		av += inverse_inertia_tensor.xform((p_pos - center_of_mass).cross(p_j));
	}
	void bias_impulse(const Vector3 &p_pos, const Vector3 &p_j, float p_max_delta_av) {
		blv += p_j * inverse_mass;
		if (p_max_delta_av != 0) {
			Vector3 delta_av = inverse_inertia_tensor.xform((p_pos - center_of_mass).cross(p_j));
			if (p_max_delta_av > 0 && delta_av.length() > p_max_delta_av) {
				delta_av = delta_av.normalized() * p_max_delta_av;
			}
			bav += delta_av;
		}
	}
};

struct ReferenceContact {
	int a, b;
	Vector3 normal, rA, rB;
	float depth, mass_normal, bias, bounce;
	float acc_normal_impulse, acc_bias_impulse, acc_bias_impulse_center_of_mass;
	Vector3 acc_tangent_impulse;
	bool active;
};

float run_part_impulses(const std::vector<SolvedStep> &p_steps) {
	const double min_velocity = 0.0001;
	const float max_bias_av = float(0.39269908169872414 / double(STEP));
	const float max_penetration = 0.01f, bias_factor = 0.3f, friction = 1;
	std::vector<ReferenceBody> bodies;
	std::vector<ReferenceContact> contacts;
	float sum = 0;
	for (const SolvedStep &step : p_steps) {
		bodies.clear();
		for (const SolvedBody &b : step.bodies) {
			// The forces' part of the step: gravity on the velocity, bias velocities cleared.
			bodies.push_back({ b.linear_velocity + b.gravity * (b.inverse_mass > 0 ? STEP : 0), b.angular_velocity, Vector3(),
					Vector3(), b.inverse_mass, b.inverse_inertia_tensor, b.center_of_mass });
		}
		contacts.clear();
		for (const SolvedContact &s : step.contacts) {
			ReferenceContact c;
			c.a = s.a;
			c.b = s.b;
			c.normal = s.normal;
			c.rA = s.rA;
			c.rB = s.rB;
			c.depth = s.depth;
			c.acc_normal_impulse = s.acc_normal_impulse;
			c.acc_tangent_impulse = s.acc_tangent_impulse;
			ReferenceBody &A = bodies[c.a];
			ReferenceBody &B = bodies[c.b];
			c.active = c.depth > 0;
			if (c.active) {
				const Vector3 inertia_A = A.inverse_inertia_tensor.xform(c.rA.cross(c.normal)).cross(c.rA);
				const Vector3 inertia_B = B.inverse_inertia_tensor.xform(c.rB.cross(c.normal)).cross(c.rB);
				c.mass_normal = 1.0f / (A.inverse_mass + B.inverse_mass + c.normal.dot(inertia_A) + c.normal.dot(inertia_B));
				c.bias = -bias_factor * (1.0f / STEP) * std::min(0.0f, max_penetration - c.depth);
				const Vector3 j = c.normal * c.acc_normal_impulse + c.acc_tangent_impulse;
				A.impulse(c.rA + A.center_of_mass, -j);
				B.impulse(c.rB + B.center_of_mass, j);
				c.acc_bias_impulse = 0;
				c.acc_bias_impulse_center_of_mass = 0;
				c.bounce = 0;
			}
			contacts.push_back(c);
		}
		for (int iteration = 0; iteration < 8; iteration++) {
			for (ReferenceContact &c : contacts) {
				if (!c.active) {
					continue;
				}
				c.active = false;
				ReferenceBody &A = bodies[c.a];
				ReferenceBody &B = bodies[c.b];
				Vector3 dbv = B.blv + B.bav.cross(c.rB) - A.blv - A.bav.cross(c.rA);
				float vbn = dbv.dot(c.normal);
				if (std::abs(double(c.bias - vbn)) > min_velocity) {
					const float jbn = (c.bias - vbn) * c.mass_normal;
					const float old = c.acc_bias_impulse;
					c.acc_bias_impulse = std::max(old + jbn, 0.0f);
					const Vector3 jb = c.normal * (c.acc_bias_impulse - old);
					A.bias_impulse(c.rA + A.center_of_mass, -jb, max_bias_av);
					B.bias_impulse(c.rB + B.center_of_mass, jb, max_bias_av);
					dbv = B.blv + B.bav.cross(c.rB) - A.blv - A.bav.cross(c.rA);
					vbn = dbv.dot(c.normal);
					if (std::abs(double(c.bias - vbn)) > min_velocity) {
						const float jbn_com = (c.bias - vbn) / (A.inverse_mass + B.inverse_mass);
						const float old_com = c.acc_bias_impulse_center_of_mass;
						c.acc_bias_impulse_center_of_mass = std::max(old_com + jbn_com, 0.0f);
						const Vector3 jb_com = c.normal * (c.acc_bias_impulse_center_of_mass - old_com);
						A.bias_impulse(A.center_of_mass, -jb_com, 0);
						B.bias_impulse(B.center_of_mass, jb_com, 0);
					}
					c.active = true;
				}
				Vector3 dv = B.lv + B.av.cross(c.rB) - A.lv - A.av.cross(c.rA);
				const float vn = dv.dot(c.normal);
				if (std::abs(double(vn)) > min_velocity) {
					const float jn = -(c.bounce + vn) * c.mass_normal;
					const float old = c.acc_normal_impulse;
					c.acc_normal_impulse = std::max(old + jn, 0.0f);
					const Vector3 j = c.normal * (c.acc_normal_impulse - old);
					A.impulse(c.rA + A.center_of_mass, -j);
					B.impulse(c.rB + B.center_of_mass, j);
					c.active = true;
				}
				dv = B.lv + B.av.cross(c.rB) - A.lv - A.av.cross(c.rA);
				Vector3 tv = dv - c.normal * c.normal.dot(dv);
				const float tvl = tv.length();
				if (double(tvl) > min_velocity) {
					tv /= tvl;
					const Vector3 temp1 = A.inverse_inertia_tensor.xform(c.rA.cross(tv));
					const Vector3 temp2 = B.inverse_inertia_tensor.xform(c.rB.cross(tv));
					const float t = -tvl / (A.inverse_mass + B.inverse_mass + tv.dot(temp1.cross(c.rA) + temp2.cross(c.rB)));
					const Vector3 old = c.acc_tangent_impulse;
					c.acc_tangent_impulse += tv * t;
					const float length = c.acc_tangent_impulse.length();
					const float limit = friction * c.acc_normal_impulse;
					if (double(length) > 0.00001 && length > limit) {
						c.acc_tangent_impulse *= limit / length;
					}
					const Vector3 jt = c.acc_tangent_impulse - old;
					A.impulse(c.rA + A.center_of_mass, -jt);
					B.impulse(c.rB + B.center_of_mass, jt);
					c.active = true;
				}
			}
		}
		for (const ReferenceContact &c : contacts) {
			sum += c.acc_normal_impulse;
		}
	}
	return sum;
}

template <std::vector<Box> (*SCENE)()>
void BM_PartImpulses(benchmark::State &state) {
	static const std::vector<SolvedStep> steps = []() {
		std::vector<SolvedStep> recorded;
		run_ours_sleeping_after(SCENE(), float(gDeactivationTime), &recorded);
		return recorded;
	}();
	size_t contacts = 0;
	for (const SolvedStep &step : steps) {
		contacts += step.contacts.size();
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(run_part_impulses(steps));
	}
	state.counters["solved_steps"] = double(steps.size());
	state.counters["contacts_per_step"] = double(contacts) / double(std::max<size_t>(steps.size(), 1));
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
// The contact impulses alone, over the contacts and steps of the matched-sleep rows.
BENCHMARK(BM_PartImpulses<grid_scene>)->Name("Grid1000/ContactImpulsesOfOurSteps")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_PartImpulses<stack_scene>)->Name("Stack10/ContactImpulsesOfOurSteps")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
