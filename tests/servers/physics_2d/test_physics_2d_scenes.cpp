// Scenes stepped through the 2D server in every thread model and with both broad phases:
// they must behave alike (within tolerances: the two broad phases pair bodies in their
// own orders).

#include "tests/servers/physics_2d/physics_2d_scene_fixture.h"

#include <algorithm>
#include <cmath>

#include "core/math/math_funcs.h"

namespace {

class Physics2DSceneMotion : public Physics2DSceneFixture {};
class Physics2DSceneContacts : public Physics2DSceneFixture {};
class Physics2DSceneAreas : public Physics2DSceneFixture {};
class Physics2DSceneJoints : public Physics2DSceneFixture {};

} // namespace

TEST_P(Physics2DSceneMotion, FreeFallFollowsTheForceIntegration) {
	RID s = space(98);
	RID b = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(0, 0), circle(1));
	const float dt = 1.0f / 60.0f;
	frames(30, dt);
	// v' = v + (g·m + F)·(1/m)·dt, then x' = x + v'·dt, in 32-bit floats.
	float v = 0, y = 0;
	for (int i = 0; i < 30; i++) {
		v = v * 1.0f + (98.0f * 1.0f) * (1.0f * dt);
		y = y + v * dt;
	}
	EXPECT_NEAR(velocity(b).y, v, 1e-4f);
	EXPECT_NEAR(origin(b).y, y, 1e-4f);
	EXPECT_EQ(velocity(b).x, 0.0f);
	// Damping scales the velocity before gravity is added.
	ps->body_set_param(b, Physics2DServer::BODY_PARAM_LINEAR_DAMP, 6.0f);
	const float before = velocity(b).y;
	frame(dt);
	EXPECT_NEAR(velocity(b).y, before * (1 - dt * 6.0f) + 98.0f * dt, 1e-4f);
}

TEST_P(Physics2DSceneMotion, KinematicBodiesMoveAtTheVelocityOfTheirNewPose) {
	RID s = space(98);
	const struct {
		Transform2D from, to;
		float step;
		Vector2 linear;
		float angular;
	} rows[] = {
		{ Transform2D(0, Vector2()), Transform2D(0, Vector2(1, 0)), 0.5f, Vector2(2, 0), 0.0f },
		// The short way round: 3 to -3 turns by 2π - 6, not by -6.
		{ Transform2D(3, Vector2()), Transform2D(-3, Vector2()), 0.5f, Vector2(), float((Math_TAU - 6.0) / 0.5) },
		// A step that is not positive has no velocity to give.
		{ Transform2D(0, Vector2()), Transform2D(0, Vector2(1, 0)), 0.0f, Vector2(), 0.0f },
	};
	for (const auto &row : rows) {
		RID k = ps->body_create();
		ps->body_add_shape(k, circle(1));
		ps->body_set_space(k, s);
		ps->body_set_mode(k, Physics2DServer::BODY_MODE_KINEMATIC);
		ps->body_set_state(k, Physics2DServer::BODY_STATE_TRANSFORM, row.from); // The first pose is taken at once.
		ps->body_set_state(k, Physics2DServer::BODY_STATE_TRANSFORM, row.to);
		frame(row.step);
		EXPECT_NEAR(velocity(k).x, row.linear.x, 1e-4f) << row.step;
		EXPECT_NEAR(velocity(k).y, row.linear.y, 1e-4f);
		EXPECT_NEAR(spin(k), row.angular, 1e-3f);
		EXPECT_TRUE(std::isfinite(velocity(k).x));
		EXPECT_TRUE(Transform2D(ps->body_get_state(k, Physics2DServer::BODY_STATE_TRANSFORM)).is_equal_approx(row.to));
		ps->free_rid(k);
	}
}

TEST_P(Physics2DSceneMotion, AFreeSpinningBodyKeepsItsSpinAndLosesItsScale) {
	RID s = space(0);
	RID b = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(5, 5), rectangle(Vector2(2, 1)));
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(2, 0, 0, 2, 5, 5));
	ps->body_set_state(b, Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, 3.0f);
	frames(60);
	EXPECT_EQ(spin(b), 3.0f);
	const Transform2D t = ps->body_get_state(b, Physics2DServer::BODY_STATE_TRANSFORM);
	EXPECT_NEAR(t.get_axis(0).length(), 1.0f, 1e-5f);
	EXPECT_NEAR(std::remainder(double(t.get_rotation()) - 3.0, Math_TAU), 0.0, 1e-3);
	EXPECT_EQ(t.get_origin(), Vector2(5, 5));
	EXPECT_FALSE(sleeping(b));
}

TEST_P(Physics2DSceneContacts, ABoxDroppedOnTheGroundRestsOnItAndSleeps) {
	RID s = space(98);
	body(s, Physics2DServer::BODY_MODE_STATIC, Vector2(0, 10), rectangle(Vector2(100, 10)));
	RID box = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(0, -40), rectangle(Vector2(10, 10)));
	RID keeps_awake = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(50, -40), rectangle(Vector2(10, 10)));
	ps->body_set_state(keeps_awake, Physics2DServer::BODY_STATE_CAN_SLEEP, false);
	frames(240);
	// Resting on the top face at y = 0, within the allowed penetration.
	EXPECT_NEAR(origin(box).y, -10.0f, 0.35f);
	EXPECT_NEAR(origin(box).x, 0.0f, 0.05f);
	EXPECT_TRUE(sleeping(box));
	EXPECT_FALSE(sleeping(keeps_awake));
	EXPECT_NEAR(origin(keeps_awake).y, -10.0f, 0.35f);
	EXPECT_GE(ps->get_process_info(Physics2DServer::INFO_COLLISION_PAIRS), 2);
	// Waking it: it is still resting there.
	ps->body_set_state(box, Physics2DServer::BODY_STATE_SLEEPING, false);
	frames(10);
	EXPECT_NEAR(origin(box).y, -10.0f, 0.35f);
}

// Each box rests on the one below with edges flush, which clips to contacts of about
// equal depth: the kept ones must keep their impulses, or the stack loses its warm start
// every step, sinks into itself and never sleeps.
TEST_P(Physics2DSceneContacts, AStackOfTenBoxesRestsWithinTheAllowedPenetrationAndSleeps) {
	RID s = space(98);
	const real_t allowed = ps->space_get_param(s, Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
	body(s, Physics2DServer::BODY_MODE_STATIC, Vector2(0, 10), rectangle(Vector2(100, 10)));
	RID box_shape = rectangle(Vector2(10, 10));
	std::vector<RID> boxes;
	for (int i = 0; i < 10; i++) {
		boxes.push_back(body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(0, -10.5f - 21 * i), box_shape));
	}
	frames(600);
	real_t below = 0; // the top of the ground
	for (int i = 0; i < 10; i++) {
		const Vector2 at = origin(boxes[i]);
		// Its bottom no deeper into what it stands on than the solver allows, a little slack
		// for the rounding of a resting solve.
		EXPECT_LE(at.y + 10 - below, allowed * 1.5f) << "box " << i;
		EXPECT_GE(at.y + 10 - below, -0.05f) << "box " << i;
		EXPECT_NEAR(at.x, 0, 2.0f) << "box " << i;
		EXPECT_TRUE(sleeping(boxes[i])) << "box " << i;
		below = at.y - 10;
	}
}

TEST_P(Physics2DSceneContacts, HeadOnCirclesKeepMomentumAndGainNoEnergy) {
	RID s = space(0);
	RID a = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(-5, 0), circle(1));
	RID b = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(5, 0), circle(1));
	for (RID r : { a, b }) {
		ps->body_set_param(r, Physics2DServer::BODY_PARAM_BOUNCE, 1.0f);
		ps->body_set_param(r, Physics2DServer::BODY_PARAM_FRICTION, 0.0f);
		ps->body_set_state(r, Physics2DServer::BODY_STATE_CAN_SLEEP, false);
	}
	ps->body_set_param(a, Physics2DServer::BODY_PARAM_MASS, 2.0f);
	ps->body_set_state(a, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(10, 0));
	ps->body_set_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(-10, 0));
	const float momentum = 2 * 10 - 10;
	const float energy = 0.5f * 2 * 100 + 0.5f * 100;
	frames(90);
	const Vector2 va = velocity(a), vb = velocity(b);
	EXPECT_NEAR(2 * va.x + vb.x, momentum, 1e-3f);
	EXPECT_NEAR(2 * va.y + vb.y, 0.0f, 1e-3f);
	EXPECT_LE(0.5f * 2 * va.length_squared() + 0.5f * vb.length_squared(), energy * 1.0001f);
	// They bounced: both move apart.
	EXPECT_LT(va.x, 0.0f);
	EXPECT_GT(vb.x, 0.0f);
	EXPECT_EQ(spin(a), 0.0f);
}

TEST_P(Physics2DSceneContacts, AOneWayPlatformStopsBodiesFromAboveOnly) {
	RID s = space(0);
	RID platform = body(s, Physics2DServer::BODY_MODE_STATIC, Vector2(0, 0), rectangle(Vector2(50, 2)));
	ps->body_set_shape_as_one_way_collision(platform, 0, true, 1.0f);
	RID from_above = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(-20, -10), circle(2));
	RID from_below = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(20, 10), circle(2));
	ps->body_set_state(from_above, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, 60));
	ps->body_set_state(from_below, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, -60));
	// One unit a frame: the body from above lands exactly on the surface (touching, no
	// overlap) before it overlaps; that must not count as coming from below.
	frames(40);
	EXPECT_LT(origin(from_above).y, -2.0f);
	EXPECT_LT(origin(from_below).y, -10.0f); // Passed through and went on.
	EXPECT_NEAR(velocity(from_below).y, -60.0f, 1e-3f);
}

TEST_P(Physics2DSceneContacts, RayCastCollisionDetectionStopsAFastBodyAtAThinWall) {
	RID s = space(0);
	body(s, Physics2DServer::BODY_MODE_STATIC, Vector2(0, 0), rectangle(Vector2(50, 0.5f)));
	RID plain = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(-20, -30), circle(1));
	RID ccd = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(20, -30), circle(1));
	ps->body_set_continuous_collision_detection_mode(ccd, Physics2DServer::CCD_MODE_CAST_RAY);
	for (RID r : { plain, ccd }) {
		// 100 units a frame: far more than the wall is thick.
		ps->body_set_state(r, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, 6000));
	}
	frames(3);
	EXPECT_GT(origin(plain).y, 100.0f);
	EXPECT_LT(origin(ccd).y, 1.0f);
	EXPECT_LT(velocity(ccd).y, 6000.0f);
}

TEST_P(Physics2DSceneAreas, AreasCombineAndReplaceGravityByPriority) {
	struct AreaDef {
		Physics2DServer::AreaSpaceOverrideMode mode;
		int priority;
		float gravity;
	};
	const struct {
		std::vector<AreaDef> areas;
		float gravity;
	} rows[] = {
		{ { { Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE, 1, 10 }, { Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE, 2, 20 } }, 128 },
		{ { { Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE, 1, 20 }, { Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE, 2, 10 } }, 10 },
		{ { { Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE, 1, 20 } }, 118 },
		{ { { Physics2DServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE, 1, 20 } }, 20 },
		{ { { Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED, 1, 20 } }, 98 },
	};
	for (const auto &row : rows) {
		RID s = space(98);
		std::vector<RID> areas;
		for (const AreaDef &def : row.areas) {
			RID a = ps->area_create();
			ps->area_add_shape(a, rectangle(Vector2(1000, 1000)));
			ps->area_set_space_override_mode(a, def.mode);
			ps->area_set_param(a, Physics2DServer::AREA_PARAM_PRIORITY, def.priority);
			ps->area_set_param(a, Physics2DServer::AREA_PARAM_GRAVITY, def.gravity);
			ps->area_set_param(a, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
			ps->area_set_param(a, Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
			ps->area_set_space(a, s);
			areas.push_back(a);
		}
		RID b = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(), circle(1));
		// The first step finds the overlaps; from the second on they count.
		frames(2, 0.5f);
		const float before = velocity(b).y;
		frame(0.5f);
		EXPECT_NEAR(velocity(b).y - before, row.gravity * 0.5f, 1e-3f) << row.gravity;
		ps->free_rid(b);
		for (RID a : areas) {
			ps->free_rid(a);
		}
		ps->free_rid(s);
	}
}

TEST_P(Physics2DSceneAreas, MonitorsReportEnteringAndLeavingAtTheFlush) {
	RID s = space(0);
	Physics2DCallRecorder receiver;
	RID a = ps->area_create();
	ps->area_add_shape(a, circle(5));
	ps->area_set_space(a, s);
	ps->area_set_monitor_callback(a, &receiver, "body_event");
	RID b = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(100, 0), circle(1));
	ps->body_attach_object_instance_id(b, 77);
	frames(2);
	EXPECT_TRUE(receiver.calls.empty());

	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(2, 0)));
	frames(2);
	ASSERT_EQ(receiver.calls.size(), 1u);
	const auto &entered = receiver.calls[0];
	EXPECT_EQ(entered.method, StringName("body_event"));
	ASSERT_EQ(entered.args.size(), 5u);
	EXPECT_EQ(int(entered.args[0]), int(Physics2DServer::AREA_BODY_ADDED));
	EXPECT_EQ(RID(entered.args[1]), b);
	EXPECT_EQ(uint64_t(entered.args[2]), 77u);
	EXPECT_EQ(int(entered.args[3]), 0);
	EXPECT_EQ(int(entered.args[4]), 0);

	// In and out again between two flushes: nothing to report.
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(100, 0)));
	ps->sync();
	ps->end_sync();
	ps->step(1.0f / 60.0f);
	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(2, 0)));
	ps->sync();
	ps->end_sync();
	ps->step(1.0f / 60.0f);
	frames(2);
	EXPECT_EQ(receiver.calls.size(), 1u);

	ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(100, 0)));
	frames(2);
	ASSERT_EQ(receiver.calls.size(), 2u);
	EXPECT_EQ(int(receiver.calls[1].args[0]), int(Physics2DServer::AREA_BODY_REMOVED));
}

// A body whose last move begins an overlap and which moves no more (asleep from then on)
// is still reported: a pickup lying where a body stops is picked up. Once when the move
// also begins the pair in the broad phase, once when the pair was there before and only
// the shapes come to meet.
TEST_P(Physics2DSceneAreas, AnOverlapBegunByABodysLastMoveIsReported) {
	const struct {
		const char *name;
		Vector2 from, velocity, corner;
	} cases[] = {
		// Bounds apart until the move.
		{ "new pair", Vector2(8.5f, 0), Vector2(-120, 0), Vector2(7.5f, 0) },
		// Bounds meeting beforehand; the square's corner clears the circle until the move.
		{ "kept pair", Vector2(5.5f, 5.5f), Vector2(-60, -60), Vector2(4.5f, 4.5f) },
	};
	RID s = space(0);
	for (const auto &c : cases) {
		Physics2DCallRecorder receiver;
		RID pickup = ps->area_create();
		ps->area_add_shape(pickup, circle(5));
		ps->area_set_space(pickup, s);
		ps->area_set_monitor_callback(pickup, &receiver, "body_event");
		RID b = body(s, Physics2DServer::BODY_MODE_RIGID, c.from, rectangle(Vector2(1, 1)));
		frames(3);
		EXPECT_TRUE(receiver.calls.empty()) << c.name;
		ps->body_set_state(b, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, c.velocity);
		// Steps until the square's near corner or side is inside the circle, then stops it.
		for (int i = 0; i < 10 && (origin(b) - c.from + c.corner).length() >= 5; i++) {
			frame();
		}
		ps->body_set_state(b, Physics2DServer::BODY_STATE_SLEEPING, true);
		EXPECT_TRUE(receiver.calls.empty()) << c.name;
		frames(3);
		ASSERT_EQ(receiver.calls.size(), 1u) << c.name;
		EXPECT_EQ(int(receiver.calls[0].args[0]), int(Physics2DServer::AREA_BODY_ADDED)) << c.name;
		EXPECT_EQ(RID(receiver.calls[0].args[1]), b) << c.name;
		EXPECT_TRUE(sleeping(b)) << c.name;
		ps->free_rid(b);
		ps->free_rid(pickup);
		frames(1);
	}
	ps->free_rid(s);
}

TEST_P(Physics2DSceneAreas, AVanishedBodyMonitorDropsOnlyBodyEvents) {
	RID s = space(0);
	Physics2DCallRecorder *gone = new_object<Physics2DCallRecorder>();
	Physics2DCallRecorder areas_receiver;
	RID a = ps->area_create();
	ps->area_add_shape(a, circle(5));
	ps->area_set_space(a, s);
	ps->area_set_monitor_callback(a, gone, "body_event");
	ps->area_set_area_monitor_callback(a, &areas_receiver, "area_event");
	RID other = ps->area_create();
	ps->area_add_shape(other, circle(1));
	ps->area_set_monitorable(other, true);
	ps->area_set_space(other, s);
	body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(1, 0), circle(1));
	free_object(gone);
	frames(3);
	ASSERT_EQ(areas_receiver.calls.size(), 1u);
	EXPECT_EQ(RID(areas_receiver.calls[0].args[1]), other);
}

TEST_P(Physics2DSceneAreas, TheFlushRunsStateCallbacksThenMonitorsWithTheirArguments) {
	RID s = space(10);
	Physics2DCallRecorder receiver;
	RID a = ps->area_create();
	ps->area_add_shape(a, circle(5));
	ps->area_set_space(a, s);
	ps->area_set_monitor_callback(a, &receiver, "monitor");
	RID plain = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(1, 0), circle(1));
	RID with_data = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(50, 0), circle(1));
	ps->body_set_force_integration_callback(plain, &receiver, "state");
	ps->body_set_force_integration_callback(with_data, &receiver, "state_with_data", 42);
	// The entry is gone from the map when its call runs.
	int left_in_map = -1;
	receiver.on_call = [&](const Physics2DCallRecorder::Call &p_call) {
		if (p_call.method == StringName("monitor")) {
			left_in_map = sw->get_area_owner().get(a)->get_monitored_bodies().size();
		}
	};
	frames(3);
	std::vector<std::string> methods;
	for (const auto &c : receiver.calls) {
		methods.push_back(std::string(String(c.method).utf8().get_data()));
	}
	ASSERT_GE(methods.size(), 4u);
	// The first flush with reports: both state calls, then the monitor.
	EXPECT_EQ(std::count(methods.begin(), methods.end(), "monitor"), 1);
	EXPECT_EQ(std::find(methods.begin(), methods.end(), "monitor") - methods.begin(), 2);
	EXPECT_EQ(methods[0].substr(0, 5), "state");
	EXPECT_EQ(methods[1].substr(0, 5), "state");
	EXPECT_NE(methods[0], methods[1]);
	EXPECT_EQ(left_in_map, 0);
	for (const auto &c : receiver.calls) {
		if (c.method == StringName("state")) {
			EXPECT_EQ(c.args.size(), 1u);
		} else if (c.method == StringName("state_with_data")) {
			ASSERT_EQ(c.args.size(), 2u);
			EXPECT_EQ(int(c.args[1]), 42);
		}
	}
}

TEST_P(Physics2DSceneJoints, APinPendulumSwingsWithoutGainingEnergy) {
	RID s = space(98);
	RID bob = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(50, 0), circle(2));
	ps->body_set_state(bob, Physics2DServer::BODY_STATE_CAN_SLEEP, false);
	RID pin = ps->pin_joint_create(Vector2(0, 0), bob, RID());
	ASSERT_TRUE(pin.is_valid());
	const float inertia = 0.5f * 2 * 2; // A solid disc of mass 1 and radius 2.
	float max_energy = 0;
	for (int i = 0; i < 180; i++) {
		frame();
		const Vector2 p = origin(bob);
		const float energy = 0.5f * velocity(bob).length_squared() + 0.5f * inertia * spin(bob) * spin(bob) - 98.0f * p.y;
		max_energy = MAX(max_energy, energy);
		// The anchor holds the bob at its length.
		EXPECT_NEAR(p.length(), 50.0f, 1.5f) << i;
	}
	// At most 2% of the drop's energy (m·g·L) is gained.
	EXPECT_LE(max_energy, 0.02f * 98.0f * 50.0f);
	// It swung down through the bottom.
	EXPECT_GT(origin(bob).y + 50.0f, 1.0f);
}

TEST_P(Physics2DSceneJoints, TwoBodiesOnASpringKeepTheirTotalMomentum) {
	RID s = space(0);
	RID a = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(0, 0), circle(1));
	RID b = body(s, Physics2DServer::BODY_MODE_RIGID, Vector2(10, 0), circle(1));
	ps->body_set_param(b, Physics2DServer::BODY_PARAM_MASS, 3.0f);
	RID spring = ps->damped_spring_joint_create(Vector2(0, 0), Vector2(10, 0), a, b);
	ps->damped_string_joint_set_param(spring, Physics2DServer::DAMPED_STRING_REST_LENGTH, 4.0f);
	ps->body_set_state(a, Physics2DServer::BODY_STATE_LINEAR_VELOCITY, Vector2(0, 3));
	const Vector2 momentum(0, 3);
	frames(60);
	const Vector2 total = velocity(a) + velocity(b) * 3.0f;
	EXPECT_NEAR(total.x, momentum.x, 1e-3f);
	EXPECT_NEAR(total.y, momentum.y, 1e-3f);
	// It pulled them together.
	EXPECT_LT((origin(b) - origin(a)).length(), 9.0f);
}

ZARVO_PHYSICS_2D_SCENES(Physics2DSceneMotion);
ZARVO_PHYSICS_2D_SCENES(Physics2DSceneContacts);
ZARVO_PHYSICS_2D_SCENES(Physics2DSceneAreas);
ZARVO_PHYSICS_2D_SCENES(Physics2DSceneJoints);
