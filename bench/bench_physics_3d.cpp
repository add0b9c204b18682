// The built-in 3D server's step against Bullet's btDiscreteDynamicsWorld on the same
// scenes: 60 Hz, one substep, 8 solver iterations, unit boxes of mass 1, friction 1,
// no bounce, 600 steps. Each run checks that no box sank into the ground. Run with
// --benchmark_enable_random_interleaving=true for interleaved repetitions.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "core/os/memory.h"
#include "core/string_name.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"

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

// What the narrow phase of one step works on: every body's placement as the step found
// it and the shape pairs it tested (each pair's bodies and a slot for what the pair keeps
// from step to step).
struct PlacedBody {
	Transform transform;
	Basis inverse_basis;
	Vector3 half_extents;
};
struct TestedPair {
	int slot;
	int a, b;
};
struct NarrowPhaseStep {
	std::vector<PlacedBody> bodies;
	std::vector<TestedPair> pairs;
};
struct NarrowPhaseRecord {
	std::vector<NarrowPhaseStep> steps;
	std::vector<std::pair<int, int>> slots; // The bodies of each slot's pair.
	std::map<std::pair<int, int>, int> slot_of; // While recording.
	float recycle_radius = 0, max_separation = 0;
	size_t our_contacts = 0; // Contacts our server kept over the recorded steps.
};

std::vector<BodySW *> bodies_of(const std::vector<RID> &p_bodies, RID p_ground) {
	std::vector<BodySW *> bodies;
	for (RID rid : p_bodies) {
		bodies.push_back(static_cast<BodySW *>(rid.get_data()));
	}
	bodies.push_back(static_cast<BodySW *>(p_ground.get_data()));
	return bodies;
}

// Before a step: where every body is.
void record_placements(const std::vector<RID> &p_bodies, RID p_ground, NarrowPhaseStep &r_step) {
	r_step.bodies.clear();
	for (const BodySW *body : bodies_of(p_bodies, p_ground)) {
		r_step.bodies.push_back({ body->get_transform(), body->get_inv_transform().basis,
				static_cast<const BoxShapeSW *>(body->get_shape(0))->get_half_extents() });
	}
}

// After it: the pairs of the bodies it solved (a pair is set up with its island, so each
// pair once, from an active body).
void record_tested_pairs(const std::vector<RID> &p_bodies, RID p_ground, NarrowPhaseStep &r_step, NarrowPhaseRecord &r_record) {
	const std::vector<BodySW *> bodies = bodies_of(p_bodies, p_ground);
	std::map<const BodySW *, int> indices;
	for (size_t i = 0; i < bodies.size(); i++) {
		indices[bodies[i]] = int(i);
	}
	const SpaceSW *space = bodies.back()->get_space();
	r_record.recycle_radius = space->get_contact_recycle_radius();
	r_record.max_separation = space->get_contact_max_separation();
	r_step.pairs.clear();
	for (size_t i = 0; i + 1 < bodies.size(); i++) {
		if (!bodies[i]->is_active()) {
			continue;
		}
		for (const auto *E = bodies[i]->get_constraint_map().front(); E; E = E->next()) {
			const BodyPairSW *pair = static_cast<const BodyPairSW *>(E->key());
			if (E->value() == 1 && pair->get_A()->is_active() && pair->get_A() != bodies.back()) {
				continue; // Taken from its A.
			}
			const std::pair<int, int> ab(indices[pair->get_A()], indices[pair->get_B()]);
			auto found = r_record.slot_of.find(ab);
			if (found == r_record.slot_of.end()) {
				found = r_record.slot_of.emplace(ab, int(r_record.slots.size())).first;
				r_record.slots.push_back(ab);
			}
			r_step.pairs.push_back({ found->second, ab.first, ab.second });
			if (pair->has_collided()) {
				r_record.our_contacts += pair->get_contact_count();
			}
		}
	}
	if (!r_step.pairs.empty()) {
		r_record.steps.push_back(r_step);
	}
}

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
// p_narrow_phase, when given, receives each step's placements and tested pairs.
Rest run_ours_sleeping_after(const std::vector<Box> &p_boxes, float p_time_to_sleep, std::vector<SolvedStep> *p_record = nullptr,
		NarrowPhaseRecord *p_narrow_phase = nullptr) {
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
	NarrowPhaseStep narrow_phase_step;
	for (int i = 0; i < STEPS; i++) {
		server->flush_queries();
		if (p_narrow_phase) {
			record_placements(bodies, ground, narrow_phase_step);
		}
		server->step(STEP);
		if (p_record) {
			record_step(bodies, ground, *p_record);
		}
		if (p_narrow_phase) {
			record_tested_pairs(bodies, ground, narrow_phase_step, *p_narrow_phase);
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

// A replay of our server's solver work, over the contacts and steps it solved with
// Bullet's sleep time. Not a reference: it replays the contacts our own server found, so
// it can only show what the same arithmetic costs on plain arrays. Per step the pairs'
// setup terms (effective mass, bias, warm start of the kept impulses), then 8 iterations
// of each contact's position-correction, normal and friction impulses, each applied to
// both bodies as the body's impulse is defined (inverse inertia times the lever arm
// crossed with the impulse). No narrow phase, islands, integration or sleeping. Returns
// the sum of the accumulated normal impulses so that nothing is optimised away.
struct ReplayBody {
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

struct ReplayContact {
	int a, b;
	Vector3 normal, rA, rB;
	float depth, mass_normal, bias, bounce;
	float acc_normal_impulse, acc_bias_impulse, acc_bias_impulse_center_of_mass;
	Vector3 acc_tangent_impulse;
	bool active;
};

float replay_impulses(const std::vector<SolvedStep> &p_steps) {
	const double min_velocity = 0.0001;
	const float max_bias_av = float(0.39269908169872414 / double(STEP));
	const float max_penetration = 0.01f, bias_factor = 0.3f, friction = 1;
	std::vector<ReplayBody> bodies;
	std::vector<ReplayContact> contacts;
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
			ReplayContact c;
			c.a = s.a;
			c.b = s.b;
			c.normal = s.normal;
			c.rA = s.rA;
			c.rB = s.rB;
			c.depth = s.depth;
			c.acc_normal_impulse = s.acc_normal_impulse;
			c.acc_tangent_impulse = s.acc_tangent_impulse;
			ReplayBody &A = bodies[c.a];
			ReplayBody &B = bodies[c.b];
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
			for (ReplayContact &c : contacts) {
				if (!c.active) {
					continue;
				}
				c.active = false;
				ReplayBody &A = bodies[c.a];
				ReplayBody &B = bodies[c.b];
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
		for (const ReplayContact &c : contacts) {
			sum += c.acc_normal_impulse;
		}
	}
	return sum;
}

template <std::vector<Box> (*SCENE)()>
struct RecordedSteps {
	std::vector<SolvedStep> solved;
	NarrowPhaseRecord narrow_phase;
	static const RecordedSteps &get() {
		static const RecordedSteps steps = []() {
			RecordedSteps recorded;
			run_ours_sleeping_after(SCENE(), float(gDeactivationTime), &recorded.solved, &recorded.narrow_phase);
			return recorded;
		}();
		return steps;
	}
};

// A replay of our server's narrow phase over the placements and pairs it tested, on plain
// arrays; like the impulses' replay, not a reference, as the pairs are our server's. Each
// pair's kept contacts checked against the separation limit, the pair's transforms, the
// separating-axis test of two boxes without margins
// (the kept axis, the three face axes of each box, the nine edge products with the
// parallel ones skipped, each axis projecting both boxes with the centring and
// bookkeeping of the single-axis test), the supports of both boxes along the best axis,
// the contact generator their kinds name (point, edge and face against point, edge and
// face, the clip of a face by the other's edges), and each contact handed to the pair as
// a new point: taken into both bodies' frames, matched against the kept points by the
// recycle radius, the least deep given way to when four are kept. Returns the number of
// contacts kept after each pair's test, summed over the steps (ours kept about as many).
struct ReplayCollector {
	Vector3 normal;
	bool swap = false;
	int reported = 0;
	Vector3 points_A[32], points_B[32];
	void report(const Vector3 &p_a, const Vector3 &p_b) {
		if (reported == 32) {
			return;
		}
		points_A[reported] = swap ? p_b : p_a;
		points_B[reported] = swap ? p_a : p_b;
		reported++;
	}
	void report_penetrating(const Vector3 &p_a, const Vector3 &p_b) {
		if (!(p_a.dot(normal) >= p_b.dot(normal))) {
			report(p_a, p_b);
		}
	}
};

struct ReplayPair {
	Vector3 sep_axis;
	struct Kept {
		Vector3 normal, local_A, local_B;
		float acc_normal_impulse;
		Vector3 acc_tangent_impulse;
		float acc_bias_impulse, acc_bias_impulse_center_of_mass;
	} contacts[4];
	int contact_count = 0;
};

inline Vector3 unit(const Vector3 &p_v) {
	const float l2 = p_v.dot(p_v);
	return l2 == 0 ? Vector3() : p_v / std::sqrt(l2);
}

struct BoxAxisTest {
	const Transform &A, &B;
	const Vector3 &he_A, &he_B;
	float best_depth = 1e15f;
	Vector3 best_axis;

	BoxAxisTest(const Transform &p_A, const Transform &p_B, const Vector3 &p_he_A, const Vector3 &p_he_B) :
			A(p_A), B(p_B), he_A(p_he_A), he_B(p_he_B) {}
	static void project(const Transform &p_t, const Vector3 &p_he, const Vector3 &p_axis, float &r_min, float &r_max) {
		const float c = p_axis.dot(p_t.origin);
		const float r = p_he.x * std::fabs(p_axis.dot(p_t.basis.get_axis(0))) + p_he.y * std::fabs(p_axis.dot(p_t.basis.get_axis(1))) +
				p_he.z * std::fabs(p_axis.dot(p_t.basis.get_axis(2)));
		r_min = c - r;
		r_max = c + r;
	}
	bool test(Vector3 p_axis) {
		if (std::fabs(double(p_axis.x)) < 0.00001 && std::fabs(double(p_axis.y)) < 0.00001 && std::fabs(double(p_axis.z)) < 0.00001) {
			p_axis = Vector3(0, 1, 0);
		}
		float min_A, max_A, min_B, max_B;
		project(A, he_A, p_axis, min_A, max_A);
		project(B, he_B, p_axis, min_B, max_B);
		const double half = double(max_A - min_A) * 0.5;
		const double centre = double(max_A + min_A) * 0.5;
		min_B = float(double(float(double(min_B) - half)) - centre);
		max_B = float(double(float(double(max_B) + half)) - centre);
		if (min_B > 0 || max_B < 0) {
			return false;
		}
		if (min_B < 0) {
			min_B = -min_B;
		}
		if (max_B < min_B) {
			if (max_B < best_depth) {
				best_depth = max_B;
				best_axis = p_axis;
			}
		} else if (min_B < best_depth) {
			best_depth = min_B;
			best_axis = -p_axis;
		}
		return true;
	}
};

// A box's supports in its own frame along a unit direction: a face of four corners, an
// edge of two or one corner. Returns the kind: 0 point, 1 edge, 2 face.
int box_supports(const Vector3 &p_he, const Vector3 &p_dir, Vector3 *r_points, int &r_count) {
	for (int i = 0; i < 3; i++) {
		if (std::fabs(p_dir[i]) > 0.9998f) {
			const int j = (i + 1) % 3, k = (i + 2) % 3;
			static const float signs[4][2] = { { 1, 1 }, { 1, -1 }, { -1, -1 }, { -1, 1 } };
			for (int c = 0; c < 4; c++) {
				Vector3 p;
				p[i] = p_dir[i] > 0 ? p_he[i] : -p_he[i];
				p[j] = p_he[j] * signs[c][0];
				p[k] = p_he[k] * signs[c][1];
				r_points[c] = p;
			}
			r_count = 4;
			return 2;
		}
	}
	const Vector3 corner(p_dir.x > 0 ? p_he.x : -p_he.x, p_dir.y > 0 ? p_he.y : -p_he.y, p_dir.z > 0 ? p_he.z : -p_he.z);
	for (int i = 0; i < 3; i++) {
		if (std::fabs(p_dir[i]) < 0.0002f) {
			r_points[0] = corner;
			r_points[1] = corner;
			r_points[0][i] = p_he[i];
			r_points[1][i] = -p_he[i];
			r_count = 2;
			return 1;
		}
	}
	r_points[0] = corner;
	r_count = 1;
	return 0;
}

struct ReplayPlane {
	Vector3 normal;
	float d;
	ReplayPlane(const Vector3 &p_0, const Vector3 &p_1, const Vector3 &p_2) :
			normal(unit((p_0 - p_2).cross(p_0 - p_1))), d(normal.dot(p_0)) {}
	Vector3 project(const Vector3 &p_x) const { return p_x - normal * (normal.dot(p_x) - d); }
};

Vector3 closest_on_line(const Vector3 &p_e0, const Vector3 &p_e1, const Vector3 &p_x) {
	const Vector3 e = p_e1 - p_e0;
	const float l2 = e.dot(e);
	return double(l2) < 1e-20 ? p_e0 : p_e0 + e * ((p_x - p_e0).dot(e) / l2);
}

void contacts_edge_edge(const Vector3 *p_a, const Vector3 *p_b, ReplayCollector &r_collector) {
	const Vector3 rel_A = p_a[1] - p_a[0], rel_B = p_b[1] - p_b[0];
	const Vector3 n = rel_A.cross(rel_B).cross(rel_B);
	const float den = n.dot(rel_A);
	if (std::fabs(double(den)) < 0.00001) {
		const Vector3 axis = unit(rel_A);
		const Vector3 base_A = p_a[0] - axis * axis.dot(p_a[0]), base_B = p_b[0] - axis * axis.dot(p_b[0]);
		float d[4] = { axis.dot(p_a[0]), axis.dot(p_a[1]), axis.dot(p_b[0]), axis.dot(p_b[1]) };
		for (int i = 1; i < 4; i++) {
			for (int j = i; j > 0 && d[j] < d[j - 1]; j--) {
				std::swap(d[j], d[j - 1]);
			}
		}
		r_collector.report(base_A + axis * d[1], base_B + axis * d[1]);
		r_collector.report(base_A + axis * d[2], base_B + axis * d[2]);
		return;
	}
	const float t = std::min(std::max((n.dot(p_b[0]) - n.dot(p_a[0])) / den, 0.0f), 1.0f);
	const Vector3 c_A = p_a[0] + rel_A * t;
	r_collector.report(c_A, closest_on_line(p_b[0], p_b[1], c_A));
}

void contacts_face_face(const Vector3 *p_a, int p_count_a, const Vector3 *p_b, int p_count_b, ReplayCollector &r_collector) {
	Vector3 buffer[64];
	Vector3 *src = buffer, *dst = buffer + 32;
	int src_count = p_count_a;
	for (int i = 0; i < p_count_a; i++) {
		src[i] = p_a[i];
	}
	const ReplayPlane plane(p_b[0], p_b[1], p_b[2]);
	for (int i = 0; i < p_count_b; i++) {
		const Vector3 &e0 = p_b[i], &e1 = p_b[(i + 1) % p_count_b];
		const Vector3 c = unit((e0 - e1).cross(plane.normal));
		const float offset = c.dot(e0);
		int dst_count = 0;
		for (int k = 0; k < src_count; k++) {
			const Vector3 &p = src[k], &q = src[(k + 1) % src_count];
			const float dist0 = c.dot(p) - offset, dist1 = c.dot(q) - offset;
			if (dist0 <= 0) {
				if (dst_count >= 32) {
					return;
				}
				dst[dst_count++] = p;
			}
			if (dist0 * dist1 < 0 && !(src_count == 2 && k >= 1)) {
				if (dst_count >= 32) {
					return;
				}
				dst[dst_count++] = p + (q - p) * (-dist0 / c.dot(q - p));
			}
		}
		std::swap(src, dst);
		src_count = dst_count;
	}
	for (int i = 0; i < src_count; i++) {
		r_collector.report_penetrating(src[i], plane.project(src[i]));
	}
}

void collide_boxes(const Transform &p_A, const Vector3 &p_he_A, const Transform &p_B, const Vector3 &p_he_B, Vector3 &r_sep_axis,
		ReplayCollector &r_collector) {
	BoxAxisTest test(p_A, p_B, p_he_A, p_he_B);
	if (r_sep_axis != Vector3() && !test.test(r_sep_axis)) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		if (!test.test(unit(p_A.basis.get_axis(i)))) {
			return;
		}
	}
	for (int i = 0; i < 3; i++) {
		if (!test.test(unit(p_B.basis.get_axis(i)))) {
			return;
		}
	}
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			const Vector3 c = p_A.basis.get_axis(i).cross(p_B.basis.get_axis(j));
			if (!(std::fabs(double(c.length_squared())) < 0.00001) && !test.test(unit(c))) {
				return;
			}
		}
	}
	if (test.best_axis == Vector3()) {
		return;
	}
	Vector3 points_A[16], points_B[16];
	int count_A = 0, count_B = 0;
	int kind_A = box_supports(p_he_A, unit(p_A.basis.xform_inv(-test.best_axis)), points_A, count_A);
	int kind_B = box_supports(p_he_B, unit(p_B.basis.xform_inv(test.best_axis)), points_B, count_B);
	for (int i = 0; i < count_A; i++) {
		points_A[i] = p_A.xform(points_A[i]);
	}
	for (int i = 0; i < count_B; i++) {
		points_B[i] = p_B.xform(points_B[i]);
	}
	r_collector.normal = test.best_axis;
	r_sep_axis = test.best_axis;
	const Vector3 *a = points_A, *b = points_B;
	if (kind_A > kind_B) {
		r_collector.swap = !r_collector.swap;
		r_collector.normal = -r_collector.normal;
		std::swap(a, b);
		std::swap(count_A, count_B);
		std::swap(kind_A, kind_B);
	}
	if (kind_A == 0 && kind_B == 0) {
		r_collector.report(a[0], b[0]);
	} else if (kind_A == 0 && kind_B == 1) {
		r_collector.report(a[0], closest_on_line(b[0], b[1], a[0]));
	} else if (kind_A == 0) {
		r_collector.report(a[0], ReplayPlane(b[0], b[1], b[2]).project(a[0]));
	} else if (kind_B == 1) {
		contacts_edge_edge(a, b, r_collector);
	} else {
		contacts_face_face(a, count_A, b, count_B, r_collector);
	}
}

size_t replay_narrow_phase(const NarrowPhaseRecord &p_record, std::vector<ReplayPair> &r_pairs) {
	r_pairs.assign(p_record.slots.size(), ReplayPair());
	const float max_separation = p_record.max_separation;
	const float recycle_radius_2 = p_record.recycle_radius * p_record.recycle_radius;
	size_t kept = 0;
	for (const NarrowPhaseStep &step : p_record.steps) {
		for (const TestedPair &tested : step.pairs) {
			ReplayPair &pair = r_pairs[tested.slot];
			const PlacedBody &A = step.bodies[tested.a];
			const PlacedBody &B = step.bodies[tested.b];
			const Vector3 offset_B = B.transform.origin - A.transform.origin;
			for (int i = 0; i < pair.contact_count; i++) {
				const ReplayPair::Kept &c = pair.contacts[i];
				const Vector3 global_A = A.transform.basis.xform(c.local_A);
				const Vector3 global_B = B.transform.basis.xform(c.local_B) + offset_B;
				const float depth = c.normal.dot(global_A - global_B);
				if (depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation * max_separation) {
					pair.contacts[i] = pair.contacts[pair.contact_count - 1];
					pair.contact_count--;
					i--;
				}
			}
			const Transform shape_transform; // Each body's one shape sits at its origin.
			const Transform xform_A = Transform(A.transform.basis, Vector3()) * shape_transform;
			const Transform xform_B = Transform(B.transform.basis, offset_B) * shape_transform;
			ReplayCollector collector;
			collide_boxes(xform_A, A.half_extents, xform_B, B.half_extents, pair.sep_axis, collector);
			for (int r = 0; r < collector.reported; r++) {
				const Vector3 &point_A = collector.points_A[r], &point_B = collector.points_B[r];
				ReplayPair::Kept contact{ unit(point_A - point_B), A.inverse_basis.xform(point_A), B.inverse_basis.xform(point_B - offset_B), 0,
					Vector3(), 0, 0 };
				int index = pair.contact_count;
				for (int i = 0; i < pair.contact_count; i++) {
					const ReplayPair::Kept &c = pair.contacts[i];
					if (c.local_A.distance_squared_to(contact.local_A) < recycle_radius_2 &&
							c.local_B.distance_squared_to(contact.local_B) < recycle_radius_2) {
						contact.acc_normal_impulse = c.acc_normal_impulse;
						contact.acc_tangent_impulse = c.acc_tangent_impulse;
						contact.acc_bias_impulse = c.acc_bias_impulse;
						contact.acc_bias_impulse_center_of_mass = c.acc_bias_impulse_center_of_mass;
						index = i;
						break;
					}
				}
				if (index == 4) {
					int least_deep = -1;
					float min_depth = 1e10f;
					for (int i = 0; i <= 4; i++) {
						const ReplayPair::Kept &c = i == 4 ? contact : pair.contacts[i];
						const float depth = c.normal.dot(A.transform.basis.xform(c.local_A) - (B.transform.basis.xform(c.local_B) + offset_B));
						if (depth < min_depth) {
							min_depth = depth;
							least_deep = i;
						}
					}
					if (least_deep >= 0 && least_deep < 4) {
						pair.contacts[least_deep] = contact;
					}
					continue;
				}
				pair.contacts[index] = contact;
				if (index == pair.contact_count) {
					pair.contact_count++;
				}
			}
			kept += pair.contact_count;
		}
	}
	return kept;
}

// The replayed narrow phase alone, and with the replayed contact impulses: the same
// arithmetic as a step of the matched-sleep rows without broad phase, islands,
// integration and sleep.
template <std::vector<Box> (*SCENE)(), bool IMPULSES>
void BM_ReplayedNarrowPhase(benchmark::State &state) {
	const RecordedSteps<SCENE> &recorded = RecordedSteps<SCENE>::get();
	std::vector<ReplayPair> pairs;
	size_t kept = 0;
	size_t tested = 0;
	for (const NarrowPhaseStep &step : recorded.narrow_phase.steps) {
		tested += step.pairs.size();
	}
	for (auto _ : state) {
		kept = replay_narrow_phase(recorded.narrow_phase, pairs);
		benchmark::DoNotOptimize(kept);
		if (IMPULSES) {
			benchmark::DoNotOptimize(replay_impulses(recorded.solved));
		}
	}
	const double steps = double(std::max<size_t>(recorded.narrow_phase.steps.size(), 1));
	state.counters["tested_steps"] = double(recorded.narrow_phase.steps.size());
	state.counters["pairs_per_step"] = double(tested) / steps;
	state.counters["kept_per_step"] = double(kept) / steps;
	state.counters["ours_kept_per_step"] = double(recorded.narrow_phase.our_contacts) / steps;
}

template <std::vector<Box> (*SCENE)()>
void BM_ReplayedImpulses(benchmark::State &state) {
	const std::vector<SolvedStep> &steps = RecordedSteps<SCENE>::get().solved;
	size_t contacts = 0;
	for (const SolvedStep &step : steps) {
		contacts += step.contacts.size();
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(replay_impulses(steps));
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
// Replays of our own steps (not references): the contact impulses alone, over the
// contacts and steps of the matched-sleep rows.
BENCHMARK(BM_ReplayedImpulses<grid_scene>)->Name("Grid1000/ReplayOfOurContactImpulses")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_ReplayedImpulses<stack_scene>)->Name("Stack10/ReplayOfOurContactImpulses")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
// The narrow phase of the same steps, replayed plainly, alone and with the contact impulses.
BENCHMARK(BM_ReplayedNarrowPhase<grid_scene, false>)->Name("Grid1000/ReplayOfOurNarrowPhase")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_ReplayedNarrowPhase<grid_scene, true>)->Name("Grid1000/ReplayOfOurNarrowPhaseAndImpulses")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_ReplayedNarrowPhase<stack_scene, false>)->Name("Stack10/ReplayOfOurNarrowPhase")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
BENCHMARK(BM_ReplayedNarrowPhase<stack_scene, true>)->Name("Stack10/ReplayOfOurNarrowPhaseAndImpulses")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->MeasureProcessCPUTime();
