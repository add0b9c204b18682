// The software 2D server's direct body state used on a worker, with another thread's
// server calls for the same body after it, as the thread-safe wrapper makes them (under
// the servers' lock): every call must be over, under that lock, before they run. The two
// threads are ordered by nothing else, so a sanitizer build reports each call that reads
// the body without the lock.

#include <cmath>
#include <functional>
#include <thread>

#include "core/os/semaphore.h"
#include "servers/physics_2d_direct_space_state.h"
#include "servers/server_lock.h"
#include "tests/servers/physics_2d/physics_2d_scene_fixture.h"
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

namespace {

class Physics2DScriptQueryThreads : public Physics2DServerSWFixture {};

// Answers the queries that find colliders through the server's own state, and lets
// another thread go on as soon as an answer is in, while the script form that asked
// still has its results to make.
class AnsweringSpaceState2D : public Physics2DDirectSpaceState {
	ZARVO_CLASS(AnsweringSpaceState2D, Physics2DDirectSpaceState);

public:
	Physics2DDirectSpaceState *server_state = nullptr;
	Semaphore answered;

	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
			uint32_t p_collision_layer, bool p_collide_with_bodies, bool p_collide_with_areas) override {
		const bool hit = server_state->intersect_ray(p_from, p_to, r_result, p_exclude, p_collision_layer,
				p_collide_with_bodies, p_collide_with_areas);
		answered.post();
		return hit;
	}
	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
			uint32_t p_collision_layer, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_point) override {
		const int count = server_state->intersect_point(p_point, r_results, p_result_max, p_exclude, p_collision_layer,
				p_collide_with_bodies, p_collide_with_areas, p_pick_point);
		answered.post();
		return count;
	}
	int intersect_shape(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
			ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_layer,
			bool p_collide_with_bodies, bool p_collide_with_areas) override {
		const int count = server_state->intersect_shape(p_shape, p_xform, p_motion, p_margin, r_results, p_result_max,
				p_exclude, p_collision_layer, p_collide_with_bodies, p_collide_with_areas);
		answered.post();
		return count;
	}
};

// Its class is entered once for the whole run, so that no test counts the entry as a leak.
class AnsweringSpaceState2DClass : public ::testing::Environment {
public:
	void SetUp() override { AnsweringSpaceState2D::register_class_entry(); }
};

const ::testing::Environment *const answering_space_state_2d_class =
		::testing::AddGlobalTestEnvironment(new AnsweringSpaceState2DClass);

ObjectID first_collider_id(const Array &p_found) {
	return p_found.empty() ? ObjectID(0) : ObjectID(Dictionary(p_found[0]).get("collider_id", 0));
}

} // namespace

// A script query on a worker while this thread frees the collider it found, as a game
// frees a node: the body leaves the space, then the object goes. The collider must be
// taken into the result before the body can leave.
TEST_F(Physics2DScriptQueryThreads, ScriptQueriesTakeTheirCollidersBeforeAnotherThreadCanFreeThem) {
	const RID space = active_space();
	const RID square = ps->rectangle_shape_create();
	ps->shape_set_data(square, Vector2(10, 10));
	Ref<Physics2DShapeQueryParameters> query;
	query.create_new();
	query->set_shape_rid(circle(5));
	query->set_transform(Transform2D(0, Vector2(12, 0)));
	const struct {
		const char *name;
		std::function<ObjectID(Object *)> collider_id;
	} forms[] = {
		{ "intersect_ray", [](Object *p_state) {
			 const Dictionary hit = p_state->call("intersect_ray", Vector2(0, -100), Vector2(0, 100));
			 return ObjectID(hit.get("collider_id", 0));
		 } },
		{ "intersect_point", [](Object *p_state) { return first_collider_id(p_state->call("intersect_point", Vector2(1, 1))); } },
		{ "intersect_shape", [&](Object *p_state) { return first_collider_id(p_state->call("intersect_shape", query)); } },
	};
	for (const auto &f : forms) {
		Object *owner = new_object<Object>();
		const ObjectID owner_id = owner->get_instance_id();
		const RID body = ps->body_create();
		ps->body_set_mode(body, Physics2DServer::BODY_MODE_STATIC);
		ps->body_add_shape(body, square);
		ps->body_set_space(body, space);
		ps->body_attach_object_instance_id(body, owner_id);
		ps->step(1.0f / 60);
		AnsweringSpaceState2D *state = new_object<AnsweringSpaceState2D>();
		state->post_initialize();
		state->server_state = ps->space_get_direct_state(space);
		ObjectID found = 0;
		std::thread worker([&]() {
			found = f.collider_id(state);
			state->answered.post(); // Should the query never have been asked.
		});
		state->answered.wait();
		{
			// As the server's own calls run: under the lock.
			ServerLock lock;
			ps->body_set_space(body, RID());
		}
		free_object(owner);
		worker.join();
		EXPECT_EQ(found, owner_id) << f.name;
		ps->free_rid(body);
		free_object(state);
	}
	ps->free_rid(query->get_shape_rid());
	ps->free_rid(square);
	ps->free_rid(space);
}

namespace {

class Physics2DDirectStatePerThread : public Physics2DServerSWFixture {};

} // namespace

// A worker that asks for another body's state while a body's force integration callback
// runs on the main thread gets a state of its own: the callback's state still reads and
// writes its own body. Each thread gets its same state when it asks again, and a freed
// body is forgotten by every thread's state.
TEST_F(Physics2DDirectStatePerThread, AWorkersStateNeverTurnsTheCallbacksStateToAnotherBody) {
	const RID space = active_space();
	ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, 0.0f);
	const RID shape = circle(1);
	const RID pushed = body_at(space, Vector2(0, 0), shape);
	const RID other = body_at(space, Vector2(50, 0), shape);
	ps->body_set_state(pushed, Physics2DServer::BODY_STATE_CAN_SLEEP, false);

	Physics2DCallRecorder receiver;
	Physics2DDirectBodyState *callback_state = nullptr;
	Physics2DDirectBodyState *worker_state = nullptr;
	Physics2DDirectBodyState *worker_state_again = nullptr;
	Vector2 worker_read;
	Vector2 callback_read;
	receiver.on_call = [&](const Physics2DCallRecorder::Call &p_call) {
		if (callback_state) {
			return;
		}
		callback_state = Object::cast_to<Physics2DDirectBodyState>(p_call.args[0].operator Object *());
		std::thread worker([&]() {
			worker_state = ps->body_get_direct_state(other);
			worker_read = worker_state ? worker_state->get_transform().get_origin() : Vector2();
			worker_state_again = ps->body_get_direct_state(other);
		});
		worker.join();
		if (callback_state) {
			// Moves its own body, as a script's _integrate_forces does.
			callback_state->set_linear_velocity(Vector2(0, 60));
			callback_read = callback_state->get_transform().get_origin();
		}
	};
	ps->body_set_force_integration_callback(pushed, &receiver, "integrate");
	for (int i = 0; i < 2 && !callback_state; i++) {
		sw->step(1.0f / 60);
		sw->flush_queries();
	}
	ASSERT_NE(callback_state, nullptr);
	ASSERT_NE(worker_state, nullptr);
	EXPECT_NE(worker_state, callback_state);
	EXPECT_EQ(worker_state_again, worker_state);
	EXPECT_EQ(worker_read, Vector2(50, 0));
	EXPECT_EQ(callback_read.x, 0);
	EXPECT_EQ(ps->body_get_state(pushed, Physics2DServer::BODY_STATE_LINEAR_VELOCITY).operator Vector2(), Vector2(0, 60));
	EXPECT_EQ(ps->body_get_state(other, Physics2DServer::BODY_STATE_LINEAR_VELOCITY).operator Vector2(), Vector2());
	// The main thread's own ask gets the state its callbacks get.
	EXPECT_EQ(ps->body_get_direct_state(other), callback_state);

	ps->body_set_force_integration_callback(pushed, nullptr, "integrate");
	ps->free_rid(other);
	ReportCapture capture;
	EXPECT_EQ(worker_state->get_transform(), Transform2D());
	EXPECT_EQ(callback_state->get_transform(), Transform2D());
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().message, "The direct state points at no body.");
	ps->free_rid(pushed);
	ps->free_rid(shape);
	ps->free_rid(space);
}
