// The direct states of both 3D servers used on a worker, with another thread's server
// calls after them: every query and every body-state call must be over, under the
// servers' lock, before those calls run. The two threads are ordered by nothing else, so
// a sanitizer build reports each call that reads the server without the lock.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "core/os/memory.h"
#include "tests/modules/bullet/server_scene.h"
#include "tests/test_utils.h"

namespace {

// Strict less-than, so a NaN on either side makes the result false and fails the check that uses
// it, while a tolerance of 0 would reject even equal values.
bool near(real_t p_a, real_t p_b, real_t p_tolerance) {
	return std::fabs(p_a - p_b) < p_tolerance;
}

bool finite(const Vector3 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y) && std::isfinite(p_v.z);
}

const char *engine(bool p_bullet) {
	return p_bullet ? "Bullet" : "built-in";
}

// A static cube of half extent 1 at the origin, found by every query below.
RID cube_body(ServerScene &p_scene, RID p_cube) {
	// Made through the server and not through the scene's body helper, because the test itself
	// frees this body and the scene must not free it again. The shape and the space are in place
	// before settle(), as the query looks for the cube right after this returns.
	RID body = p_scene.server->body_create(PhysicsServer::BODY_MODE_STATIC);
	p_scene.server->body_add_shape(body, p_cube);
	p_scene.server->body_set_space(body, p_scene.space);
	p_scene.settle();
	return body;
}

TEST(Physics3DDirectStateThreads, AQueryIsOverBeforeAnotherThreadFreesWhatItFound) {
	for (bool bullet : { false, true }) {
		SCOPED_TRACE(engine(bullet));
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		const RID cube = scene->box(Vector3(1, 1, 1));
		const RID ball = scene->sphere(0.5f);
		PhysicsDirectSpaceState *state = scene->state();
		// The ball has radius 0.5, so at x = 1.25 it reaches from 0.75 to 1.75 and sinks 0.25 into
		// the cube's face at x = 1. At 1.5 it would merely touch, and the overlap queries below
		// would have no depth to find.
		const Transform touching(Basis(), Vector3(1.25f, 0, 0));
		const struct {
			const char *name;
			// Takes the body as an argument because each pass makes a new one after this table is
			// built. Rows that check only a count or a fraction leave the argument unnamed.
			std::function<bool(RID)> query;
		} queries[] = {
			{ "intersect_point", [&](RID) {
				 PhysicsDirectSpaceState::ShapeResult results[4];
				 return state->intersect_point(Vector3(0.5f, 0, 0), results, 4) > 0;
			 } },
			{ "intersect_ray", [&](RID p_body) {
				 PhysicsDirectSpaceState::RayResult hit;
				 return state->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), hit) && hit.rid == p_body;
			 } },
			{ "intersect_shape", [&](RID) {
				 PhysicsDirectSpaceState::ShapeResult results[4];
				 return state->intersect_shape(ball, touching, 0, results, 4) > 0;
			 } },
			{ "cast_motion", [&](RID) {
				 // Both fractions start at 1, the value of a free path. The ball's centre goes
				 // from x = -5 to x = 5 and meets the cube at -1.5, which is 3.5 of the 10 units
				 // or 0.35 of the way, so the second fraction has to come back below 1.
				 real_t safe = 1, unsafe = 1;
				 return state->cast_motion(ball, Transform(Basis(), Vector3(-5, 0, 0)), Vector3(10, 0, 0), 0, safe, unsafe) &&
						 unsafe < 1;
			 } },
			{ "collide_shape", [&](RID) {
				 // Room for two points for each of the 4 results asked for.
				 Vector3 points[8];
				 int count = 0;
				 return state->collide_shape(ball, touching, 0, points, 4, count) && count > 0;
			 } },
			{ "rest_info", [&](RID p_body) {
				 PhysicsDirectSpaceState::ShapeRestInfo info;
				 return state->rest_info(ball, touching, 0, &info) && info.rid == p_body;
			 } },
			{ "get_closest_point_to_object_volume", [&](RID p_body) {
				 return near(state->get_closest_point_to_object_volume(p_body, Vector3(5, 0, 0)).x, 1, 0.01f);
			 } },
		};
		for (const auto &q : queries) {
			const RID body = cube_body(*scene, cube);
			bool found = false;
			// The worker finishes the query and stores its answer, then the other function frees
			// the body that the query found. The answer is a plain bool, and reading it below
			// relies on both functions being done when the helper returns.
			first_on_a_worker([&]() { found = q.query(body); }, [&]() { scene->server->free_rid(body); });
			EXPECT_TRUE(found) << q.name;
		}
	}
}

TEST(Physics3DDirectStateThreads, ABodyStateCallIsOverBeforeAnotherThreadStepsAndFreesTheBody) {
	const real_t STEP = 1.0f / 60;
	for (bool bullet : { false, true }) {
		SCOPED_TRACE(engine(bullet));
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		PhysicsServer *server = scene->server;
		server->area_set_param(scene->space, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f);
		// Centred at y = -1 with a half height of 1, so the floor's top is the plane y = 0. A box
		// of half extent 0.5 then rests with its origin at y = 0.5, the height the get_transform
		// row expects.
		const RID floor = scene->body(scene->box(Vector3(10, 1, 10)), Vector3(0, -1, 0));
		const RID cube = scene->box(Vector3(0.5f, 0.5f, 0.5f));
		PhysicsDirectSpaceState *space_state = scene->state();
		const Vector3 push(0, 0, 0.5f);
		const struct {
			const char *name;
			// Returns whether the answer is right. Setters, forces and impulses have no answer and
			// return true, so for them the test only shows that the call ran to its end. The
			// expected values come from the setup below: a mass of 2 gives an inverse mass of 0.5,
			// the collider is the floor with instance id 7, and each body's one shape has index 0.
			std::function<bool(PhysicsDirectBodyState *)> call;
		} calls[] = {
			{ "get_total_gravity", [](PhysicsDirectBodyState *s) { return s->get_total_gravity().y < 0; } },
			{ "get_total_angular_damp", [](PhysicsDirectBodyState *s) { return s->get_total_angular_damp() >= 0; } },
			{ "get_total_linear_damp", [](PhysicsDirectBodyState *s) { return s->get_total_linear_damp() >= 0; } },
			{ "get_center_of_mass", [](PhysicsDirectBodyState *s) { return finite(s->get_center_of_mass()); } },
			{ "get_principal_inertia_axes", [](PhysicsDirectBodyState *s) { return s->get_principal_inertia_axes().determinant() != 0; } },
			{ "get_inverse_mass", [](PhysicsDirectBodyState *s) { return near(s->get_inverse_mass(), 0.5f, 1e-4f); } },
			{ "get_inverse_inertia", [](PhysicsDirectBodyState *s) { return s->get_inverse_inertia().x > 0; } },
			{ "get_inverse_inertia_tensor", [](PhysicsDirectBodyState *s) { return s->get_inverse_inertia_tensor()[0][0] > 0; } },
			{ "set_linear_velocity", [&](PhysicsDirectBodyState *s) { s->set_linear_velocity(push); return true; } },
			{ "get_linear_velocity", [](PhysicsDirectBodyState *s) { return finite(s->get_linear_velocity()); } },
			{ "set_angular_velocity", [&](PhysicsDirectBodyState *s) { s->set_angular_velocity(push); return true; } },
			{ "get_angular_velocity", [](PhysicsDirectBodyState *s) { return finite(s->get_angular_velocity()); } },
			{ "set_transform", [](PhysicsDirectBodyState *s) { s->set_transform(Transform(Basis(), Vector3(0, 0.5f, 0))); return true; } },
			{ "get_transform", [](PhysicsDirectBodyState *s) { return near(s->get_transform().origin.y, 0.5f, 0.05f); } },
			{ "add_central_force", [&](PhysicsDirectBodyState *s) { s->add_central_force(push); return true; } },
			{ "add_force", [&](PhysicsDirectBodyState *s) { s->add_force(push, Vector3(0, 0.5f, 0)); return true; } },
			{ "add_torque", [&](PhysicsDirectBodyState *s) { s->add_torque(push); return true; } },
			{ "apply_central_impulse", [&](PhysicsDirectBodyState *s) { s->apply_central_impulse(push); return true; } },
			{ "apply_impulse", [&](PhysicsDirectBodyState *s) { s->apply_impulse(Vector3(0, 0.5f, 0), push); return true; } },
			{ "apply_torque_impulse", [&](PhysicsDirectBodyState *s) { s->apply_torque_impulse(push); return true; } },
			{ "set_sleep_state", [](PhysicsDirectBodyState *s) { s->set_sleep_state(true); return true; } },
			{ "is_sleeping", [](PhysicsDirectBodyState *s) { return !s->is_sleeping(); } },
			{ "get_contact_count", [](PhysicsDirectBodyState *s) { return s->get_contact_count() > 0; } },
			{ "get_contact_local_position", [](PhysicsDirectBodyState *s) { return finite(s->get_contact_local_position(0)); } },
			{ "get_contact_local_normal", [](PhysicsDirectBodyState *s) { return finite(s->get_contact_local_normal(0)); } },
			{ "get_contact_impulse", [](PhysicsDirectBodyState *s) { return std::isfinite(s->get_contact_impulse(0)); } },
			{ "get_contact_local_shape", [](PhysicsDirectBodyState *s) { return s->get_contact_local_shape(0) == 0; } },
			{ "get_contact_collider", [&](PhysicsDirectBodyState *s) { return s->get_contact_collider(0) == floor; } },
			{ "get_contact_collider_position", [](PhysicsDirectBodyState *s) { return finite(s->get_contact_collider_position(0)); } },
			{ "get_contact_collider_id", [](PhysicsDirectBodyState *s) { return s->get_contact_collider_id(0) == 7; } },
			{ "get_contact_collider_shape", [](PhysicsDirectBodyState *s) { return s->get_contact_collider_shape(0) == 0; } },
			{ "get_contact_collider_velocity_at_position", [](PhysicsDirectBodyState *s) {
				 return finite(s->get_contact_collider_velocity_at_position(0));
			 } },
			{ "get_step", [&](PhysicsDirectBodyState *s) { return s->get_step() == STEP; } },
			{ "get_space_state", [&](PhysicsDirectBodyState *s) { return s->get_space_state() == space_state; } },
		};
		server->body_attach_object_instance_id(floor, 7);
		for (const auto &c : calls) {
			// A box of mass 2 resting on the floor, awake, with its contacts reported.
			const RID body = server->body_create(PhysicsServer::BODY_MODE_RIGID);
			server->body_add_shape(body, cube);
			server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, 2);
			server->body_set_max_contacts_reported(body, 4);
			server->body_set_state(body, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
			// The bottom face starts at 0.49 - 0.5 = -0.01, a little inside the floor, so the
			// contact is there from the first step instead of after a fall.
			server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 0.49f, 0)));
			server->body_set_space(body, scene->space);
			for (int i = 0; i < 3; i++) {
				server->flush_queries();
				server->step(STEP);
			}
			// Asked for on this thread and then handed over, so the row's own call is the one
			// server access the worker makes.
			PhysicsDirectBodyState *state = server->body_get_direct_state(body);
			ASSERT_NE(state, nullptr);
			bool answered = false;
			first_on_a_worker([&]() { answered = c.call(state); },
					[&]() {
						// The step works on the velocities, transform and contacts that the rows
						// read or change, and the free ends the body. A row whose lock did not
						// cover its whole access would clash with one of the two.
						server->step(STEP);
						server->free_rid(body);
					});
			EXPECT_TRUE(answered) << c.name;
		}
	}
}

} // namespace

// A state kept past its body's free (a script that stored the state its callback got)
// answers with the report and its defaults instead of reading the freed body.
TEST(Physics3DDirectStateAfterFree, AStateKeptPastItsBodysFreeReadsNothing) {
	for (bool bullet : { false, true }) {
		SCOPED_TRACE(engine(bullet));
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		PhysicsServer *server = scene->server;
		const RID cube = scene->box(Vector3(0.5f, 0.5f, 0.5f));
		const RID body = server->body_create(PhysicsServer::BODY_MODE_RIGID);
		server->body_add_shape(body, cube);
		server->body_set_space(body, scene->space);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 3, 0)));
		PhysicsDirectBodyState *state = server->body_get_direct_state(body);
		ASSERT_NE(state, nullptr);
		// Shows that the state pointed at the body before the free. A height of 3 differs from the
		// origin of a default Transform, so the defaults read below cannot be the body's own
		// values.
		EXPECT_TRUE(near(state->get_transform().origin.y, 3, 1e-4f));
		server->free_rid(body);

		ReportCapture capture;
		EXPECT_EQ(state->get_transform(), Transform());
		EXPECT_EQ(state->get_linear_velocity(), Vector3());
		// Returns nothing, so the third report counted below is the sign that the impulse was
		// refused.
		state->apply_central_impulse(Vector3(1, 0, 0));
		ASSERT_EQ(capture.count(), 3u);
		EXPECT_EQ(capture.last().message, "The direct state points at no body.");
	}
}

namespace {

// Runs its function at each call it receives: a body's force integration callback.
class IntegrateReceiver : public Object {
public:
	std::function<void(Object *)> on_call;

	// The method name is ignored, so a callback registered under another name would reach on_call
	// too. CALL_OK is set on every path, and the argument count is checked before the first
	// argument is read.
	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		if (on_call && p_argcount > 0) {
			on_call(p_args[0]->operator Object *());
		}
		return Variant();
	}
};

} // namespace

// A worker that asks for another body's state while a body's force integration callback
// runs on the main thread gets a state of its own: the callback's state still reads and
// writes its own body. Each thread gets its same state when it asks again, and a freed
// body is forgotten by every thread's state.
TEST(Physics3DDirectStatePerThread, AWorkersStateNeverTurnsTheCallbacksStateToAnotherBody) {
	for (bool bullet : { false, true }) {
		SCOPED_TRACE(engine(bullet));
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		PhysicsServer *server = scene->server;
		const RID cube = scene->box(Vector3(0.5f, 0.5f, 0.5f));
		// This body stands at x = 0 and the other one at x = 50, so the x that a state reads tells
		// which of the two it points at.
		const RID pushed = scene->body(cube, Vector3(0, 0, 0), PhysicsServer::BODY_MODE_RIGID);
		// Freed by the test, so not one the scene frees.
		const RID other = server->body_create(PhysicsServer::BODY_MODE_RIGID);
		server->body_add_shape(other, cube);
		server->body_set_state(other, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(50, 0, 0)));
		server->body_set_space(other, scene->space);
		server->body_set_state(pushed, PhysicsServer::BODY_STATE_CAN_SLEEP, false);

		IntegrateReceiver receiver;
		PhysicsDirectBodyState *callback_state = nullptr;
		PhysicsDirectBodyState *worker_state = nullptr;
		PhysicsDirectBodyState *worker_state_again = nullptr;
		Vector3 worker_read;
		Vector3 callback_read;
		receiver.on_call = [&](Object *p_state) {
			if (callback_state) {
				return;
			}
			callback_state = Object::cast_to<PhysicsDirectBodyState>(p_state);
			std::thread worker([&]() {
				worker_state = server->body_get_direct_state(other);
				worker_read = worker_state ? worker_state->get_transform().origin : Vector3();
				worker_state_again = server->body_get_direct_state(other);
			});
			// The callback waits here, so the worker's requests all fall inside it. While it runs
			// callbacks, the server must not hold a lock that body_get_direct_state waits for on
			// another thread, or this join would not return. The join also orders the worker's
			// writes before the checks that read them.
			worker.join();
			if (callback_state) {
				// Moves its own body, as a script's _integrate_forces does.
				callback_state->set_linear_velocity(Vector3(0, 0, 2));
				// Read after the worker asked for the other body. A state shared between the
				// threads would give x = 50 here, and the velocity would have gone to the other
				// body.
				callback_read = callback_state->get_transform().origin;
			}
		};
		server->body_set_force_integration_callback(pushed, &receiver, "integrate");
		for (int i = 0; i < 3 && !callback_state; i++) {
			server->step(1.0f / 60);
			server->flush_queries();
		}
		ASSERT_NE(callback_state, nullptr);
		ASSERT_NE(worker_state, nullptr);
		EXPECT_NE(worker_state, callback_state);
		EXPECT_EQ(worker_state_again, worker_state);
		EXPECT_TRUE(near(worker_read.x, 50, 1e-3f));
		EXPECT_TRUE(near(callback_read.x, 0, 1e-3f));
		EXPECT_EQ(server->body_get_state(pushed, PhysicsServer::BODY_STATE_LINEAR_VELOCITY).operator Vector3(), Vector3(0, 0, 2));
		EXPECT_EQ(server->body_get_state(other, PhysicsServer::BODY_STATE_LINEAR_VELOCITY).operator Vector3(), Vector3());
		// The main thread's own ask gets the state its callbacks get.
		EXPECT_EQ(server->body_get_direct_state(other), callback_state);

		// The receiver is a local declared after the scene and is destroyed before it, so the
		// server has to let go of it first.
		server->body_set_force_integration_callback(pushed, nullptr, "integrate");
		// The check above turned the main thread's state to this body as well. Both states
		// therefore point at the freed body now, and each of the two reads below has to give its
		// own report.
		server->free_rid(other);
		ReportCapture capture;
		EXPECT_EQ(worker_state->get_transform(), Transform());
		EXPECT_EQ(callback_state->get_transform(), Transform());
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().message, "The direct state points at no body.");
	}
}
