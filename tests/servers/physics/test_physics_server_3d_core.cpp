/*
 * Tests a 3D physics server through its handle-based calls and, where those show too little,
 * through the body records behind the handles. A typical test makes a space, shapes and bodies,
 * advances them with run() or step(), reads the state back and then frees the handles. The
 * callback tests depend on an order of calls: a step queues bodies, and flush_queries() then calls
 * the receiver object, which logs what it saw. The island and solver tests attach constraints that
 * count their own calls, so the work of a step can be compared as plain numbers. Tests of refused
 * input compare captured reports word for word, so rewording a condition in the server breaks
 * them.
 */
#include <functional>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/project_settings.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"
#include "tests/core/script_debugger_stub.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"
#include "tests/test_utils.h"

namespace {

// Receives force-integration callbacks and records what each one saw.
class IntegrationReceiver : public Object {
	ZARVO_CLASS(IntegrationReceiver, Object);

protected:
	// The bound names must match the strings that the tests pass to
	// body_set_force_integration_callback(), since the callback is found by name.
	static void register_methods() {
		ClassDB::bind_method("one", &IntegrationReceiver::one);
		ClassDB::bind_method("two", &IntegrationReceiver::two);
	}

public:
	// A copy of what the state showed while the callback ran, so the test can check it after the
	// flush is over.
	struct Call {
		int argument_count;
		Variant udata;
		Vector3 linear_velocity;
		// Sampled for the watched body, whichever body the call is for, and false when nothing is
		// watched. It therefore proves something only for calls made for the watched body itself.
		bool still_queued;
	};
	std::vector<Call> calls;
	// Not owned. Each callback reads through it, so the body must outlive the callbacks or the
	// pointer must be cleared.
	BodySW *watched = nullptr;
	// Optional extra work for a callback. It runs after the call is logged, so a call still counts
	// when the action frees the space it came from.
	std::function<void(PhysicsDirectBodyState *)> action;

	void one(Object *p_state) { record(p_state, 1, Variant()); }
	void two(Object *p_state, const Variant &p_udata) { record(p_state, 2, p_udata); }

	// Both callbacks end here, and the argument count tells them apart. ASSERT_NE returns from
	// this function on failure, so an object of the wrong type is neither logged nor passed to the
	// action.
	void record(Object *p_state, int p_count, const Variant &p_udata) {
		PhysicsDirectBodyState *state = Object::cast_to<PhysicsDirectBodyState>(p_state);
		ASSERT_NE(state, nullptr);
		calls.push_back({ p_count, p_udata, state->get_linear_velocity(),
				watched && watched->get_state_query_entry().in_list() });
		// Nothing may use the action once it has been called: it may set itself to null while it
		// runs, which destroys the closure.
		if (action) {
			action(state);
		}
	}
};

// Keeps the frames handed to it while it profiles.
class ProfilingDebugger : public QuietScriptDebugger {
public:
	// Can be switched off in the middle of a test to show that a flush then hands over no frame.
	bool profiling = true;
	std::vector<std::pair<String, Array>> frames;
	bool is_profiling() const override { return profiling; }
	void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override {
		frames.push_back({ String(p_name), p_data });
	}
};

class PhysicsServer3DCallbackTest : public PhysicsServer3DTest {
protected:
	// Runs once before the first test of the suite, so the receiver's methods are bound before a
	// callback refers to them by name.
	static void SetUpTestSuite() { ClassDB::register_class<IntegrationReceiver>(); }
};

} // namespace

TEST_F(PhysicsServer3DTest, ANewSpaceHoldsItsDefaultAreaAndStaticBodyAndFreesThemWithIt) {
	RID space = make_space();
	SpaceSW *record_space = nullptr;
	{
		// The default area answers through the space's handle.
		EXPECT_EQ(int(server->area_get_param(space, PhysicsServer::AREA_PARAM_PRIORITY)), -1);
		EXPECT_FLOAT_EQ(float(server->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY)), 9.80665f);
		EXPECT_EQ(Vector3(server->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR)), Vector3(0, -1, 0));
	}
	RID body = make_body(space);
	BodySW *b = record(body);
	ASSERT_NE(b, nullptr);
	record_space = b->get_space();
	// The three are the body made here, the space's default area and its static body.
	EXPECT_EQ(record_space->get_objects().size(), 3);
	// Both handles are copied out while the space lives; record_space must not be followed after
	// the space is freed.
	const RID static_body = record_space->get_static_global_body();
	EXPECT_EQ(server->body_get_mode(static_body), PhysicsServer::BODY_MODE_STATIC);
	EXPECT_EQ(server->body_get_space(static_body), space);
	const RID default_area = record_space->get_default_area()->get_self();

	server->free_rid(space);
	// Starts after the space is freed, so it counts just the reports of the queries below. Asking
	// a live body that has no space is a valid question and adds none.
	ReportCapture capture;
	// The body left the space; the space's own objects are gone with their handles.
	EXPECT_EQ(server->body_get_space(body), RID());
	EXPECT_EQ(capture.count(), 0u);
	// The fallback for a bad handle equals the true mode of this body, so the value alone proves
	// nothing. The captured report is what shows that the handle is dead.
	EXPECT_EQ(server->body_get_mode(static_body), PhysicsServer::BODY_MODE_STATIC);
	EXPECT_TRUE(capture.has_condition("Condition \"!body\" is true. Returned: BODY_MODE_STATIC"));
	EXPECT_EQ(server->area_get_param(default_area, PhysicsServer::AREA_PARAM_GRAVITY).get_type(), Variant::NIL);
	EXPECT_TRUE(capture.has_condition("Condition \"!area\" is true. Returned: Variant()"));
	EXPECT_FALSE(server->space_is_active(space));
	server->free_rid(body);
}

TEST_F(PhysicsServer3DTest, SpaceParametersKeepTheirDefaultsAndIgnoreUnknownSelectors) {
	RID space = make_space();
	// Indexed by the value of the space parameter, so the order here must follow the enum.
	const float defaults[] = { 0.01f, 0.05f, 0.01f, 0.1f, 0.13962634f, 0.5f, 10.0f, 0.01f, 0.00001f };
	for (int i = 0; i < 9; i++) {
		EXPECT_FLOAT_EQ(server->space_get_param(space, PhysicsServer::SpaceParameter(i)), defaults[i]) << i;
		// Each parameter gets its own value, from 2 for index 0 to 10 for index 8, and none equals
		// that parameter's default. A setter that wrote to the wrong field would show up in the
		// read that follows. Small whole numbers are exact in a float, which allows the strict
		// comparison.
		server->space_set_param(space, PhysicsServer::SpaceParameter(i), 2.0f + i);
		EXPECT_EQ(server->space_get_param(space, PhysicsServer::SpaceParameter(i)), 2.0f + i) << i;
	}
	// 9 is the first value past the table. The write is dropped, so the read gives 0 and not the 5
	// just passed in.
	server->space_set_param(space, PhysicsServer::SpaceParameter(9), 5.0f);
	EXPECT_EQ(server->space_get_param(space, PhysicsServer::SpaceParameter(9)), 0.0f);
	EXPECT_EQ(server->space_get_contact_count(space), 0);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, SleepSettingsAreReadWhenASpaceIsMade) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	// Made while the setting is still untouched, so it takes the default of 0.5 and keeps it when
	// the setting changes afterwards.
	RID before = make_space();
	settings->set_setting("physics/3d/time_before_sleep", 2.0);
	RID after = make_space();
	EXPECT_EQ(server->space_get_param(before, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 0.5f);
	EXPECT_EQ(server->space_get_param(after, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 2.0f);
	server->free_rid(before);
	server->free_rid(after);
	free_object(settings);
}

TEST_F(PhysicsServer3DTest, FreedAndForeignHandlesAreReportedAndNeverRead) {
	RID space = make_space();
	RID body = make_body(space);
	RID shape = make_sphere(1);
	ReportCapture capture;
	// A body handle is no shape, a shape handle no body, a space handle no body.
	EXPECT_EQ(server->shape_get_type(body), PhysicsServer::SHAPE_CUSTOM);
	EXPECT_EQ(capture.last().condition, "Condition \"!shape\" is true. Returned: SHAPE_CUSTOM");
	EXPECT_EQ(server->body_get_shape_count(shape), -1);
	EXPECT_EQ(capture.last().condition, "Condition \"!body\" is true. Returned: -1");
	// The first handle is a good body and the second is no shape, so the report names the shape
	// and the body's shape count stays 0.
	server->body_add_shape(body, body);
	EXPECT_EQ(capture.last().condition, "Condition \"!shape\" is true.");
	EXPECT_EQ(server->body_get_shape_count(body), 0);
	EXPECT_EQ(server->body_get_direct_state(space), nullptr);

	// The variable keeps its value after the free but no longer leads to a shape. Reads fall back
	// with a report, and a second free is reported in the same way as freeing an empty handle.
	server->free_rid(shape);
	EXPECT_EQ(server->shape_get_custom_solver_bias(shape), 0.0f);
	EXPECT_EQ(capture.last().condition, "Condition \"!shape\" is true. Returned: 0");
	server->free_rid(shape);
	EXPECT_EQ(capture.last().function, "free");
	EXPECT_EQ(capture.last().condition, "Method failed.");
	server->free_rid(RID());
	EXPECT_EQ(capture.last().condition, "Method failed.");

	// Shape kinds the built-in server has no class for.
	for (int kind : { int(PhysicsServer::SHAPE_CUSTOM), 10, -1 }) {
		EXPECT_FALSE(server->shape_create(PhysicsServer::ShapeType(kind)).is_valid()) << kind;
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: RID()");
	}
	// A shape has a valid handle before it has any data; reading the data at that point is
	// reported as not configured.
	RID unset = server->shape_create(PhysicsServer::SHAPE_BOX);
	EXPECT_EQ(server->shape_get_data(unset).get_type(), Variant::NIL);
	EXPECT_EQ(capture.last().condition, "Condition \"!shape->is_configured()\" is true. Returned: Variant()");
	server->free_rid(unset);
	server->free_rid(body);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, FreeingAShapeTakesItOutOfEveryBody) {
	RID space = make_space();
	RID sphere = make_sphere(1);
	RID box = make_box(Vector3(1, 1, 1));
	RID body = make_body(space, sphere);
	server->body_add_shape(body, box);
	server->body_add_shape(body, sphere);
	// The sphere sits at indices 0 and 2 with the box between them, so both entries must go
	// although removing one shifts the others. The box moves from index 1 to 0, and the steps that
	// follow run with only the box left.
	server->free_rid(sphere);
	ASSERT_EQ(server->body_get_shape_count(body), 1);
	EXPECT_EQ(server->body_get_shape(body, 0), box);
	run(2);
	server->free_rid(body);
	server->free_rid(box);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, BadShapeIndicesAndTooManyContactsAreRefused) {
	RID space = make_space();
	RID box = make_box(Vector3(1, 1, 1));
	RID body = make_body(space, box);
	ReportCapture capture;
	// The body has one shape, so 1 is the first index past the end; -1 below covers the other
	// side.
	EXPECT_EQ(server->body_get_shape(body, 1), RID());
	EXPECT_EQ(capture.last().condition, "Index p_shape_idx = 1 is out of bounds (body->get_shape_count() = 1).");
	EXPECT_EQ(server->body_get_shape_transform(body, -1), Transform());
	EXPECT_EQ(capture.count(), 2u);

	server->body_set_max_contacts_reported(body, 4);
	EXPECT_EQ(server->body_get_max_contacts_reported(body), 4);
	// 4097 is one above the limit, 1 << 30 is far above it and -1 is below zero. Each is reported
	// and leaves the stored 4 as it was.
	for (int count : { 4097, 1 << 30, -1 }) {
		server->body_set_max_contacts_reported(body, count);
		EXPECT_EQ(server->body_get_max_contacts_reported(body), 4) << count;
	}
	// Two reports from the bad indices plus three from the refused counts.
	EXPECT_EQ(capture.count(), 5u);
	// The limit itself is still accepted.
	server->body_set_max_contacts_reported(body, 4096);
	EXPECT_EQ(server->body_get_max_contacts_reported(body), 4096);
	server->free_rid(body);
	server->free_rid(box);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, InstanceIdsStayWholeSixtyFourBitValues) {
	RID space = make_space();
	RID body = make_body(space);
	// Bit 40 is lost if the id ever passes through a 32-bit integer, which would leave just 7.
	const ObjectID id = (ObjectID(1) << 40) | 7;
	server->body_attach_object_instance_id(body, id);
	EXPECT_EQ(server->body_get_object_instance_id(body), id);
	// A space handle given to an area call stands for the default area of that space.
	server->area_attach_object_instance_id(space, id + 1);
	EXPECT_EQ(server->area_get_object_instance_id(space), id + 1);
	// A contact report carries the id as it was given.
	BodySW *b = record(body);
	// Room for one contact is made first, then the contact is added by hand, so no collision has
	// to be simulated.
	b->set_max_contacts_reported(1);
	b->add_contact(Vector3(), Vector3(0, 1, 0), 0.1f, 0, Vector3(), 0, id, body, Vector3());
	PhysicsDirectBodyState *state = server->body_get_direct_state(body);
	EXPECT_EQ(state->get_contact_collider_id(0), id);
	server->free_rid(body);
	server->free_rid(space);
}

// Every mode's mass, activity and response to an impulse, starting from a body that was
// rigid (so any inertia it kept would show).
TEST_F(PhysicsServer3DTest, ModesSetMassActivityAndTheResponseToImpulses) {
	RID space = make_space();
	RID box = make_box(Vector3(0.5f, 1, 2));
	const struct {
		PhysicsServer::BodyMode mode;
		// A mass of 2 gives 1 / 2 = 0.5. Zero stands for a body that impulses cannot move.
		float inverse_mass;
		bool active;
		// Whether an impulse applied away from the centre leaves the body spinning.
		bool turns;
	} rows[] = { { PhysicsServer::BODY_MODE_STATIC, 0, false, false }, { PhysicsServer::BODY_MODE_KINEMATIC, 0, false, false },
		{ PhysicsServer::BODY_MODE_RIGID, 0.5f, true, true }, { PhysicsServer::BODY_MODE_CHARACTER, 0.5f, true, false } };
	for (const auto &row : rows) {
		RID body = make_body(space, box);
		server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, 2);
		// One step as a rigid body lets the mass and inertia take effect before the mode changes.
		run(1);
		server->body_set_mode(body, row.mode);
		// The first pass checks the body right after the mode change, the second after a step has
		// run in the new mode.
		for (int steps = 0; steps < 2; steps++) {
			BodySW *b = record(body);
			EXPECT_EQ(b->get_inv_mass(), row.inverse_mass) << row.mode;
			EXPECT_EQ(b->is_active(), row.active) << row.mode;
			// The two vectors are perpendicular, so the impulse has a turning effect about the z
			// axis. A character has the same inverse mass as a rigid body but must not turn.
			server->body_apply_impulse(body, Vector3(0, 1, 0), Vector3(1, 0, 0));
			EXPECT_EQ(server->body_get_state(body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY).operator Vector3() != Vector3(),
					row.turns)
					<< row.mode;
			// Clears the effect of the impulse so that the second pass also starts from rest;
			// otherwise leftover spin would pass for a new response.
			server->body_set_state(body, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3());
			server->body_set_state(body, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3());
			// Again after the mass update of the new mode.
			run(1);
		}
		server->free_rid(body);
	}
	server->free_rid(box);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, AStaticBodyAskedToWakeStaysAsleepAndSimulatesOnceRigid) {
	RID space = make_space();
	RID body = make_body(space, make_sphere(1), PhysicsServer::BODY_MODE_STATIC);
	server->body_get_direct_state(body)->set_sleep_state(false);
	EXPECT_TRUE(server->body_get_direct_state(body)->is_sleeping());
	// The refused wake-up must not leave the body stuck: once rigid it has to become active and
	// fall under the default gravity, which takes its height below 0.
	server->body_set_mode(body, PhysicsServer::BODY_MODE_RIGID);
	run(3);
	EXPECT_LT(transform(body).origin.y, 0.0f);
	// The shape was made inline and no variable holds its handle, so it is fetched from the body
	// before the body is freed.
	const RID shape = server->body_get_shape(body, 0);
	server->free_rid(body);
	server->free_rid(shape);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, ServerCallsWakeABodyAndDirectStateCallsDoNot) {
	RID space = make_space();
	RID body = make_body(space, make_sphere(1));
	// The rows share one body and run in order. The unchanged transform comes before the moves,
	// and the moves go to heights 5 and then 6, so each one is a real change. Moving the body
	// wakes it through the direct state as well, unlike the velocity, impulse and force calls
	// there.
	const struct {
		const char *name;
		std::function<void()> call;
		bool wakes;
	} rows[] = {
		{ "axis lock", [&] { server->body_set_axis_lock(body, PhysicsServer::BODY_AXIS_LINEAR_X, true); }, true },
		{ "central force", [&] { server->body_add_central_force(body, Vector3(1, 0, 0)); }, true },
		{ "exception", [&] { server->body_add_collision_exception(body, space); }, true },
		{ "layer", [&] { server->body_set_collision_layer(body, 3); }, true },
		{ "mass", [&] { server->body_set_param(body, PhysicsServer::BODY_PARAM_MASS, 3); }, false },
		{ "direct velocity", [&] { server->body_get_direct_state(body)->set_linear_velocity(Vector3(0, 1, 0)); }, false },
		{ "direct impulse", [&] { server->body_get_direct_state(body)->apply_central_impulse(Vector3(0, 1, 0)); }, false },
		{ "direct force", [&] { server->body_get_direct_state(body)->add_central_force(Vector3(0, 1, 0)); }, false },
		{ "same transform", [&] { server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, transform(body)); }, false },
		{ "moved transform",
				[&] { server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 5, 0))); },
				true },
		{ "direct moved transform",
				[&] { server->body_get_direct_state(body)->set_transform(Transform(Basis(), Vector3(0, 6, 0))); }, true },
	};
	for (const auto &row : rows) {
		// An earlier row may have woken the body, so each row starts by putting it back to sleep
		// and checking that this worked.
		server->body_set_state(body, PhysicsServer::BODY_STATE_SLEEPING, true);
		ASSERT_TRUE(sleeping(body));
		row.call();
		EXPECT_EQ(!sleeping(body), row.wakes) << row.name;
	}
	const RID shape = server->body_get_shape(body, 0);
	server->free_rid(body);
	server->free_rid(shape);
	server->free_rid(space);
}

// Below both thresholds a body's still time sums the steps in 32-bit floats; it sleeps
// in the first step whose sum is strictly above the time before sleep.
TEST_F(PhysicsServer3DTest, ABodySleepsInTheFirstStepItsStillTimeExceedsTheLimit) {
	const struct {
		float time_to_sleep;
		float step;
	} rows[] = { { 0.5f, STEP }, { 0.25f, 0.1f }, { 1.0f, 0.125f } };
	for (const auto &row : rows) {
		RID space = make_space();
		// Without gravity the body stays at rest, so each step adds to its still time.
		server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
		server->space_set_param(space, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, row.time_to_sleep);
		RID sphere = make_sphere(1);
		RID body = make_body(space, sphere);
		float still = 0;
		int expected = 0;
		// Repeats the sum in the same 32-bit floats instead of dividing, because rounding can
		// shift the result by a step. With 0.25 and steps of 0.1 the sum first passes the limit at
		// the third step. With 1.0 and steps of 0.125 eight steps give exactly 1.0, which is not
		// above the limit, so the body sleeps in the ninth.
		while (!(still > row.time_to_sleep)) {
			still += row.step;
			expected++;
		}
		int slept_at = 0;
		// Goes two steps past the expected one, so a body that sleeps slightly late fails with its
		// real step number. 0 means that it did not fall asleep in that time.
		for (int i = 1; i <= expected + 2 && !slept_at; i++) {
			run(1, row.step);
			if (sleeping(body)) {
				slept_at = i;
			}
		}
		EXPECT_EQ(slept_at, expected) << row.time_to_sleep;
		// Pins one row to a fixed number, so the check does not rest on the loop above alone.
		if (row.time_to_sleep == 0.5f) {
			EXPECT_EQ(expected, 30);
		}
		server->free_rid(body);
		server->free_rid(sphere);
		server->free_rid(space);
	}
}

TEST_F(PhysicsServer3DTest, SleepThresholdsAreStrictAndSomeBodiesNeverSleep) {
	RID space = make_space();
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	// Damping is switched off on the area and on the two moving bodies. Any loss of speed would
	// take the first one from exactly 0.1 to below the threshold and let it sleep.
	server->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0);
	server->space_set_param(space, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.05f);
	RID sphere = make_sphere(1);
	RID at_threshold = make_body(space, sphere);
	server->body_set_param(at_threshold, PhysicsServer::BODY_PARAM_LINEAR_DAMP, 0);
	// Exactly the default linear threshold of 0.1. Only a speed below it counts as still, so this
	// body stays awake while the one at 0.099 sleeps.
	server->body_set_state(at_threshold, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(0.1f, 0, 0));
	RID below = make_body(space, sphere);
	server->body_set_param(below, PhysicsServer::BODY_PARAM_LINEAR_DAMP, 0);
	server->body_set_state(below, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(0.099f, 0, 0));
	RID wakeful = make_body(space, sphere);
	server->body_set_state(wakeful, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
	RID character = make_body(space, sphere, PhysicsServer::BODY_MODE_CHARACTER);
	RID kinematic = make_body(space, sphere, PhysicsServer::BODY_MODE_KINEMATIC);
	server->body_set_max_contacts_reported(kinematic, 1); // Keeps it on the active list.
	// The bodies were made at one place; they are moved apart so that contacts do not disturb
	// their speeds or join them into islands.
	spread({ at_threshold, below, wakeful, character, kinematic });
	run(10);
	EXPECT_FALSE(sleeping(at_threshold));
	EXPECT_TRUE(sleeping(below));
	EXPECT_FALSE(sleeping(wakeful));
	EXPECT_FALSE(sleeping(character));
	EXPECT_FALSE(sleeping(kinematic));
	EXPECT_EQ(record(kinematic)->get_still_time(), 0.0f);
	// A character put to sleep stays asleep: it only votes its own state.
	server->body_set_state(character, PhysicsServer::BODY_STATE_SLEEPING, true);
	run(3);
	EXPECT_TRUE(sleeping(character));
	for (RID body : { at_threshold, below, wakeful, character, kinematic }) {
		server->free_rid(body);
	}
	server->free_rid(sphere);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, CountersSumTheActiveSpacesOfTheLastStep) {
	RID space_a = make_space();
	RID space_b = make_space();
	// Made inactive, so its body must be missing from the totals.
	RID idle = make_space(false);
	RID sphere = make_sphere(1);
	std::vector<RID> bodies = { make_body(space_a, sphere), make_body(space_a, sphere), make_body(space_b, sphere),
		make_body(idle, sphere) };
	spread({ bodies[0], bodies[1] });
	// The broad phase ends the pair of the two made at one place as the first step ends.
	run(2);
	// Two bodies in the first space and one in the second; the body in the inactive space is not
	// counted.
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 3);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_COLLISION_PAIRS), 0);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ISLAND_COUNT), 0);
	// A selector past the known ones gives 0.
	EXPECT_EQ(server->get_process_info(PhysicsServer::ProcessInfo(3)), 0);
	// Inactive, the server keeps the last step's counts and steps nothing.
	server->set_active(false);
	const uint64_t counter = sw->get_step_counter();
	// Changes what a count would give while the server is inactive. The total must stay 3 until a
	// step really runs, and then drops to 2.
	server->body_set_state(bodies[2], PhysicsServer::BODY_STATE_SLEEPING, true);
	run(1);
	EXPECT_EQ(sw->get_step_counter(), counter);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 3);
	server->set_active(true);
	run(1);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 2);
	for (RID body : bodies) {
		server->free_rid(body);
	}
	server->free_rid(sphere);
	for (RID space : { space_a, space_b, idle }) {
		server->free_rid(space);
	}
}

TEST_F(PhysicsServer3DCallbackTest, ForceIntegrationCallbacksGetTheStateWithOneOrTwoArguments) {
	RID space = make_space();
	RID sphere = make_sphere(1);
	IntegrationReceiver *receiver = new_object<IntegrationReceiver>();
	RID plain = make_body(space, sphere);
	RID with_data = make_body(space, sphere);
	server->body_set_force_integration_callback(plain, receiver, "one");
	server->body_set_force_integration_callback(with_data, receiver, "two", 42);
	// Only the body with the one-argument callback is watched, so the queue check below is limited
	// to those calls.
	receiver->watched = record(plain);

	server->flush_queries();
	EXPECT_TRUE(receiver->calls.empty()); // Nothing is queued before a step.
	run(2);
	server->flush_queries();
	// Two bodies, each called once for each of two steps.
	ASSERT_EQ(receiver->calls.size(), 4u);
	int ones = 0;
	for (const auto &call : receiver->calls) {
		if (call.argument_count == 1) {
			ones++;
			EXPECT_EQ(call.udata.get_type(), Variant::NIL);
			// The body left the query list before its callback ran.
			EXPECT_FALSE(call.still_queued);
		} else {
			EXPECT_EQ(int(call.udata), 42);
		}
	}
	EXPECT_EQ(ones, 2);
	EXPECT_FALSE(server->is_flushing_queries());

	// A callback may free the space it is called from; the flush goes on with the next.
	RID other = make_space();
	RID other_body = make_body(other, sphere);
	server->body_set_force_integration_callback(other_body, receiver, "one");
	// Taking this callback away leaves one body with a callback in each of the two spaces, so the
	// next flush should make exactly two calls.
	server->body_set_force_integration_callback(with_data, nullptr, StringName());
	RID freed_space;
	receiver->action = [&](PhysicsDirectBodyState *p_state) {
		const RID doomed = static_cast<PhysicsDirectBodyStateSW *>(p_state)->body->get_space()->get_self();
		// The server and the receiver are copied into locals because clearing the action destroys
		// the closure together with its captures. After that line only locals may be used.
		PhysicsServer *physics = server;
		IntegrationReceiver *self = receiver;
		freed_space = doomed;
		self->action = nullptr; // This closure is gone from here on.
		physics->free_rid(doomed);
	};
	receiver->calls.clear();
	server->step(STEP);
	server->flush_queries();
	EXPECT_EQ(receiver->calls.size(), 2u); // One from each space, whichever comes first.
	ASSERT_TRUE(freed_space == space || freed_space == other);
	// Which space is flushed first is not fixed, so the test works out the survivor instead of
	// assuming one.
	const RID kept = freed_space == space ? other : space;
	// The callback is put back so that both bodies, with one and with two arguments, still refer
	// to the receiver when it is freed.
	server->body_set_force_integration_callback(with_data, receiver, "two", 42);
	// The two bodies may be in the surviving space or in none, depending on which space was freed.
	// Both move to a new one before the survivor is freed.
	space = make_space();
	server->body_set_space(plain, space);
	server->body_set_space(with_data, space);
	server->free_rid(other_body);
	server->free_rid(kept);
	// A receiver that is gone takes the callback with it.
	free_object(receiver);
	server->step(STEP);
	server->flush_queries();
	EXPECT_FALSE(record(plain)->has_force_integration_callback());
	EXPECT_FALSE(record(with_data)->has_force_integration_callback());
	server->free_rid(plain);
	server->free_rid(with_data);
	server->free_rid(sphere);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DCallbackTest, TheCallbacksStateAsksTheBodysSpace) {
	RID space = make_space();
	RID sphere = make_sphere(1);
	RID box = make_box(Vector3(10, 1, 10));
	RID floor = make_body(space, box, PhysicsServer::BODY_MODE_STATIC);
	// The box reaches 1 above its centre, so with the centre at -1 its top face lies at height 0.
	// The ray from 3 down to -3 must therefore hit at the origin.
	server->body_set_state(floor, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -1, 0)));
	RID body = make_body(space, sphere);
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 5, 0)));
	IntegrationReceiver *receiver = new_object<IntegrationReceiver>();
	server->body_set_force_integration_callback(body, receiver, "one");
	PhysicsDirectSpaceState *asked = nullptr;
	bool hit = false;
	PhysicsDirectSpaceState::RayResult result;
	receiver->action = [&](PhysicsDirectBodyState *p_state) {
		asked = p_state->get_space_state();
		if (asked) {
			Set<RID> exclude;
			// Leaves the body that asks out of its own query, so the floor is the only candidate.
			exclude.insert(body);
			hit = asked->intersect_ray(Vector3(0, 3, 0), Vector3(0, -3, 0), result, exclude);
		}
	};
	// The state and the ray result are filled in by the callback, so they can be checked only
	// after the flush.
	run(1);
	server->flush_queries();
	EXPECT_EQ(asked, server->space_get_direct_state(space));
	ASSERT_TRUE(hit);
	EXPECT_TRUE(result.position.is_equal_approx(Vector3(0, 0, 0)));
	EXPECT_EQ(result.rid, floor);
	free_object(receiver);
	server->free_rid(body);
	server->free_rid(floor);
	server->free_rid(box);
	server->free_rid(sphere);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, TheQueryFlushHandsThePhysicsFrameToAProfilingDebugger) {
	ProfilingDebugger debugger;
	RID space = make_space();
	run(1);
	server->flush_queries();
	ASSERT_EQ(debugger.frames.size(), 2u);
	EXPECT_EQ(debugger.frames[1].first, "physics");
	const Array &frame = debugger.frames[1].second;
	// Six pairs of a name and a time: names at even indices, each followed by its time. The times
	// differ from run to run, so only their type and sign are checked.
	ASSERT_EQ(frame.size(), 12);
	const char *const names[] = { "integrate_forces", "generate_islands", "setup_constraints", "solve_constraints",
		"integrate_velocities", "flush_queries" };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(String(frame[i * 2]), names[i]);
		EXPECT_EQ(frame[i * 2 + 1].get_type(), Variant::REAL);
		EXPECT_GE(double(frame[i * 2 + 1]), 0.0);
	}
	debugger.profiling = false;
	server->flush_queries();
	EXPECT_EQ(debugger.frames.size(), 2u);
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, SoftBodiesAnswerThatNoneExist) {
	EXPECT_FALSE(server->soft_body_create().is_valid());
	EXPECT_EQ(server->soft_body_get_total_mass(RID()), 0.0f);
	EXPECT_FALSE(server->soft_body_is_point_pinned(RID(), 0));
	List<RID> exceptions;
	// The list starts with one entry, so a call that added to it or cleared it would change the
	// size.
	exceptions.push_back(RID());
	server->soft_body_get_collision_exceptions(RID(), &exceptions);
	EXPECT_EQ(exceptions.size(), 1);
}

namespace {

// A constraint between two bodies that only counts what the step asks of it.
class CountingConstraintSW : public ConstraintSW {
	// The base class is given this array, so it must stay in place as long as the constraint
	// lives.
	BodySW *pair[2];

public:
	int setups = 0;
	int solves = 0;
	// Returns false, yet the tests below still expect solve() to be called, so the result does not
	// keep a constraint out of the solver.
	bool setup(real_t) override {
		setups++;
		return false;
	}
	void solve(real_t) override { solves++; }
	// The base receives the array before its entries are set. They are filled in before the bodies
	// learn of the constraint, and the number given to add_constraint() is the body's index in the
	// array.
	CountingConstraintSW(BodySW *p_a, BodySW *p_b) :
			ConstraintSW(pair, 2) {
		pair[0] = p_a;
		pair[1] = p_b;
		p_a->add_constraint(this, 0);
		p_b->add_constraint(this, 1);
	}
	// Calls into both bodies, so a constraint must be freed before either of them.
	~CountingConstraintSW() override {
		pair[0]->remove_constraint(this);
		pair[1]->remove_constraint(this);
	}
};

} // namespace

TEST_F(PhysicsServer3DTest, ConstraintsJoinIslandsAndAreSolvedInPriorityRounds) {
	RID space = make_space();
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	server->space_set_param(space, PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.05f);
	RID sphere = make_sphere(1);
	RID a = make_body(space, sphere);
	RID b = make_body(space, sphere);
	RID c = make_body(space, sphere);
	RID floor = make_body(space, sphere, PhysicsServer::BODY_MODE_STATIC);
	spread({ a, b, c, floor });
	CountingConstraintSW *joined = new_object<CountingConstraintSW>(record(a), record(b));
	joined->set_priority(3);
	CountingConstraintSW *weak = new_object<CountingConstraintSW>(record(b), record(c));
	weak->set_priority(0);
	// Static bodies connect nothing: the floor joins no island.
	CountingConstraintSW *resting = new_object<CountingConstraintSW>(record(c), record(floor));
	run(1);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ISLAND_COUNT), 1);
	EXPECT_EQ(joined->setups, 1);
	// A round is 8 iterations. Priority 3 takes part in three rounds, which makes 24 solves.
	// Priority 0 still gets the first round, as does the constraint left at its default priority,
	// so each of those has 8.
	EXPECT_EQ(joined->solves, 3 * 8);
	EXPECT_EQ(weak->solves, 8);
	EXPECT_EQ(resting->solves, 8);

	// The island sleeps as a whole, and wakes as a whole when one of it cannot sleep.
	run(5);
	EXPECT_TRUE(sleeping(a));
	EXPECT_TRUE(sleeping(c));
	// Only one end is set moving, but the constraints link all three bodies, so the other two must
	// wake as well. The static body stays inactive.
	server->body_set_state(c, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(1, 0, 0));
	run(1);
	EXPECT_FALSE(sleeping(a));
	EXPECT_FALSE(sleeping(b));
	EXPECT_FALSE(record(floor)->is_active());

	// Apart, bodies that rest on one static body sleep on their own.
	free_object(weak);
	server->body_set_state(c, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
	run(1);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ISLAND_COUNT), 2);
	run(4);
	EXPECT_TRUE(sleeping(a));
	EXPECT_TRUE(sleeping(b));
	EXPECT_FALSE(sleeping(c));
	// The constraints go before the bodies, because their destructors still detach from them.
	free_object(joined);
	free_object(resting);
	for (RID rid : { a, b, c, floor, sphere, space }) {
		server->free_rid(rid);
	}
}

// A priority of any size is kept, but one step solves at most the round limit: a script
// or a file asking for two billion rounds must not stall the step.
TEST_F(PhysicsServer3DTest, HugePrioritiesStopAtTheRoundLimit) {
	RID space = make_space();
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	RID sphere = make_sphere(1);
	RID a = make_body(space, sphere);
	RID b = make_body(space, sphere);
	spread({ a, b });
	CountingConstraintSW *greedy = new_object<CountingConstraintSW>(record(a), record(b));
	greedy->set_priority(2147483647);
	run(1);
	// The limit applies to the solving, not to the stored value, which is read back unchanged.
	EXPECT_EQ(greedy->get_priority(), 2147483647);
	EXPECT_EQ(greedy->solves, StepSW::MAX_SOLVER_ROUNDS * 8);
	free_object(greedy);
	for (RID rid : { a, b, sphere, space }) {
		server->free_rid(rid);
	}
}

TEST_F(PhysicsServer3DTest, ALongChainOfConstraintsIsOneIsland) {
	RID space = make_space();
	server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0.0);
	// A walk that called itself for each linked body would go 5000 calls deep here.
	const int count = 5000;
	std::vector<RID> bodies;
	std::vector<CountingConstraintSW *> links;
	for (int i = 0; i < count; i++) {
		// The bodies have no shapes, so thousands of them at one place make no contacts and only
		// the links connect them.
		bodies.push_back(make_body(space));
		if (i > 0) {
			links.push_back(new_object<CountingConstraintSW>(record(bodies[i - 1]), record(bodies[i])));
		}
	}
	run(1);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ISLAND_COUNT), 1);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), count);
	// Each link can be reached from both of its bodies, yet it must be set up once in the step.
	for (const CountingConstraintSW *link : links) {
		ASSERT_EQ(link->setups, 1);
	}
	// One moving end keeps the whole chain awake.
	server->body_set_state(bodies.back(), PhysicsServer::BODY_STATE_CAN_SLEEP, false);
	// 40 steps are more than the 30 that a body at rest needs under the default sleep time, so
	// only the last body's refusal to sleep can be holding the chain awake.
	run(40);
	EXPECT_FALSE(sleeping(bodies.front()));
	server->body_set_state(bodies.back(), PhysicsServer::BODY_STATE_CAN_SLEEP, true);
	run(40);
	EXPECT_TRUE(sleeping(bodies.front()));
	EXPECT_TRUE(sleeping(bodies.back()));
	for (CountingConstraintSW *link : links) {
		free_object(link);
	}
	for (RID body : bodies) {
		server->free_rid(body);
	}
	server->free_rid(space);
}

TEST_F(PhysicsServer3DTest, ASpaceSteppedWithNothingToMoveStepsABodyPutIntoItLater) {
	// One space holds only a shapeless body, the other only a static wall: neither has
	// anything to move, so their steps count nothing.
	RID empty = make_space();
	RID held = make_space();
	make_body(held, make_box(Vector3(1, 1, 1)), PhysicsServer::BODY_MODE_STATIC);
	make_body(empty, RID(), PhysicsServer::BODY_MODE_STATIC);
	run(2);
	for (int info = 0; info < 3; info++) {
		EXPECT_EQ(server->get_process_info(PhysicsServer::ProcessInfo(info)), 0) << info;
	}

	// The space has already been stepped with nothing active in it. A body added afterwards must
	// count as active in the very next step and fall under gravity in the ones that follow.
	RID ball = make_body(empty, make_sphere(1));
	server->step(STEP);
	EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 1);
	run(2);
	EXPECT_LT(record(ball)->get_transform().origin.y, 0.0f);
}
