// The software 2D server's direct body state used on a worker, with another thread's
// server calls for the same body after it, as the thread-safe wrapper makes them (under
// the servers' lock): every call must be over, under that lock, before they run. The two
// threads are ordered by nothing else, so a sanitizer build reports each call that reads
// the body without the lock.

#include <cmath>
#include <functional>

#include "servers/server_lock.h"
#include "tests/servers/physics_2d/physics_2d_server_fixture.h"
#include "tests/test_utils.h"

namespace {

class Physics2DDirectStateThreads : public Physics2DServerSWFixture {};

bool finite(const Vector2 &p_v) {
	return std::isfinite(p_v.x) && std::isfinite(p_v.y);
}

TEST_F(Physics2DDirectStateThreads, ABodyStateCallIsOverBeforeAnotherThreadStepsAndFreesTheBody) {
	const real_t STEP = 1.0f / 60;
	const RID space = active_space();
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 98.0f);
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
	const RID floor_shape = ps->rectangle_shape_create();
	ps->shape_set_data(floor_shape, Vector2(100, 10));
	const RID floor = ps->body_create();
	ps->body_set_mode(floor, Physics2DServer::BODY_MODE_STATIC);
	ps->body_add_shape(floor, floor_shape);
	ps->body_set_state(floor, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, 20)));
	ps->body_set_space(floor, space);
	Object *floor_owner = new_object<Object>();
	ps->body_attach_object_instance_id(floor, floor_owner->get_instance_id());
	const RID ball = circle(5);
	Physics2DDirectSpaceState *space_state = ps->space_get_direct_state(space);
	const Vector2 push(0.5f, 0);
	const struct {
		const char *name;
		std::function<bool(Physics2DDirectBodyState *)> call;
	} calls[] = {
		{ "get_total_gravity", [](Physics2DDirectBodyState *s) { return s->get_total_gravity().y > 0; } },
		{ "get_total_linear_damp", [](Physics2DDirectBodyState *s) { return s->get_total_linear_damp() >= 0; } },
		{ "get_total_angular_damp", [](Physics2DDirectBodyState *s) { return s->get_total_angular_damp() >= 0; } },
		{ "get_inverse_mass", [](Physics2DDirectBodyState *s) { return std::fabs(s->get_inverse_mass() - 0.5f) < 1e-4f; } },
		{ "get_inverse_inertia", [](Physics2DDirectBodyState *s) { return s->get_inverse_inertia() > 0; } },
		{ "set_linear_velocity", [&](Physics2DDirectBodyState *s) { s->set_linear_velocity(push); return true; } },
		{ "get_linear_velocity", [](Physics2DDirectBodyState *s) { return finite(s->get_linear_velocity()); } },
		{ "set_angular_velocity", [](Physics2DDirectBodyState *s) { s->set_angular_velocity(0.5f); return true; } },
		{ "get_angular_velocity", [](Physics2DDirectBodyState *s) { return std::isfinite(s->get_angular_velocity()); } },
		{ "set_transform", [](Physics2DDirectBodyState *s) { s->set_transform(Transform2D(0, Vector2(0, 5))); return true; } },
		{ "get_transform", [](Physics2DDirectBodyState *s) { return std::fabs(s->get_transform().get_origin().y - 5) < 0.5f; } },
		{ "add_central_force", [&](Physics2DDirectBodyState *s) { s->add_central_force(push); return true; } },
		{ "add_force", [&](Physics2DDirectBodyState *s) { s->add_force(Vector2(0, -5), push); return true; } },
		{ "add_torque", [](Physics2DDirectBodyState *s) { s->add_torque(0.5f); return true; } },
		{ "apply_central_impulse", [&](Physics2DDirectBodyState *s) { s->apply_central_impulse(push); return true; } },
		{ "apply_torque_impulse", [](Physics2DDirectBodyState *s) { s->apply_torque_impulse(0.5f); return true; } },
		{ "apply_impulse", [&](Physics2DDirectBodyState *s) { s->apply_impulse(Vector2(0, -5), push); return true; } },
		{ "set_sleep_state", [](Physics2DDirectBodyState *s) { s->set_sleep_state(true); return true; } },
		{ "is_sleeping", [](Physics2DDirectBodyState *s) { return !s->is_sleeping(); } },
		{ "get_contact_count", [](Physics2DDirectBodyState *s) { return s->get_contact_count() > 0; } },
		{ "get_contact_local_position", [](Physics2DDirectBodyState *s) { return finite(s->get_contact_local_position(0)); } },
		{ "get_contact_local_normal", [](Physics2DDirectBodyState *s) { return finite(s->get_contact_local_normal(0)); } },
		{ "get_contact_local_shape", [](Physics2DDirectBodyState *s) { return s->get_contact_local_shape(0) == 0; } },
		{ "get_contact_collider", [&](Physics2DDirectBodyState *s) { return s->get_contact_collider(0) == floor; } },
		{ "get_contact_collider_position", [](Physics2DDirectBodyState *s) { return finite(s->get_contact_collider_position(0)); } },
		{ "get_contact_collider_id", [&](Physics2DDirectBodyState *s) { return s->get_contact_collider_id(0) == floor_owner->get_instance_id(); } },
		{ "get_contact_collider_object", [&](Physics2DDirectBodyState *s) { return s->get_contact_collider_object(0) == floor_owner; } },
		{ "get_contact_collider_shape", [](Physics2DDirectBodyState *s) { return s->get_contact_collider_shape(0) == 0; } },
		{ "get_contact_collider_shape_metadata", [](Physics2DDirectBodyState *s) {
			 return s->get_contact_collider_shape_metadata(0).get_type() == Variant::NIL;
		 } },
		{ "get_contact_collider_velocity_at_position", [](Physics2DDirectBodyState *s) {
			 return s->get_contact_collider_velocity_at_position(0) == Vector2();
		 } },
		{ "get_step", [&](Physics2DDirectBodyState *s) { return s->get_step() == STEP; } },
		{ "get_space_state", [&](Physics2DDirectBodyState *s) { return s->get_space_state() == space_state; } },
	};
	for (const auto &c : calls) {
		// A ball of mass 2 resting on the floor, awake, with its contacts reported.
		const RID body = body_at(space, Vector2(0, 5), ball);
		ps->body_set_param(body, Physics2DServer::BODY_PARAM_MASS, 2);
		ps->body_set_max_contacts_reported(body, 4);
		ps->body_set_state(body, Physics2DServer::BODY_STATE_CAN_SLEEP, false);
		for (int i = 0; i < 3; i++) {
			sw->step(STEP);
		}
		Physics2DDirectBodyState *state = ps->body_get_direct_state(body);
		ASSERT_NE(state, nullptr);
		bool answered = false;
		first_on_a_worker([&]() { answered = c.call(state); },
				[&]() {
					ServerLock lock;
					sw->step(STEP);
					sw->free_rid(body);
				});
		EXPECT_TRUE(answered) << c.name;
	}
	ps->free_rid(ball);
	ps->free_rid(floor);
	ps->free_rid(floor_shape);
	ps->free_rid(space);
	free_object(floor_owner);
}

} // namespace

namespace {

class Physics2DDirectStateAfterFree : public Physics2DServerSWFixture {};

} // namespace

// A state kept past its body's free (a script that stored the state its callback got)
// answers with the report and its defaults instead of reading the freed body.
TEST_F(Physics2DDirectStateAfterFree, AStateKeptPastItsBodysFreeReadsNothing) {
	const RID space = active_space();
	const RID body = body_at(space, Vector2(0, 3), circle(5));
	Physics2DDirectBodyState *state = ps->body_get_direct_state(body);
	ASSERT_NE(state, nullptr);
	EXPECT_EQ(state->get_transform().get_origin(), Vector2(0, 3));
	ps->free_rid(body);

	ReportCapture capture;
	EXPECT_EQ(state->get_transform(), Transform2D());
	EXPECT_EQ(state->get_linear_velocity(), Vector2());
	state->apply_central_impulse(Vector2(1, 0));
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.last().message, "The direct state points at no body.");
}
