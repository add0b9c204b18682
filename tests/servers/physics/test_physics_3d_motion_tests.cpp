// Body motion tests: where a moved body stops, how it is pushed out of what it starts
// in, and how far its ray shapes lift it.

#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/servers/physics/physics_server_3d_fixture.h"
#include "tests/test_utils.h"

namespace {

class Physics3DMotionTest : public PhysicsServer3DTest {
protected:
	RID space, ball, floor_shape, floor;

	void SetUp() override {
		PhysicsServer3DTest::SetUp();
		space = make_space();
		ball = make_sphere(0.5f);
		floor_shape = make_box(Vector3(10, 0.5f, 10));
		floor = make_body(space, floor_shape, PhysicsServer::BODY_MODE_STATIC);
		server->body_set_state(floor, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -0.5f, 0)));
		server->body_attach_object_instance_id(floor, 9);
	}
	void TearDown() override {
		server->free_rid(floor);
		server->free_rid(floor_shape);
		server->free_rid(ball);
		server->free_rid(space);
		PhysicsServer3DTest::TearDown();
	}
	RID mover(const Vector3 &p_at) {
		RID body = make_body(space, ball, PhysicsServer::BODY_MODE_KINEMATIC);
		server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), p_at));
		return body;
	}
};

TEST_F(Physics3DMotionTest, AMoveStopsAtTheFloorAndAFreeMoveGoesAllTheWay) {
	RID body = mover(Vector3(0, 2, 0));
	PhysicsServer::MotionTestResult result;
	EXPECT_FALSE(server->body_test_motion(body, Transform(Basis(), Vector3(0, 2, 0)), Vector3(1, 0, 0), false, &result));
	EXPECT_EQ(result.motion, Vector3(1, 0, 0));
	EXPECT_EQ(result.remainder, Vector3());

	ASSERT_TRUE(server->body_test_motion(body, Transform(Basis(), Vector3(0, 2, 0)), Vector3(0, -3, 0), false, &result));
	// It may travel 1.5 of the 3 down before touching, to within one bisection step.
	EXPECT_NEAR(result.motion.y, -1.5f, 3.0f / 256 + 1e-3);
	EXPECT_NEAR((result.motion + result.remainder).y, -3, 1e-5);
	EXPECT_EQ(result.collider_rid, floor);
	EXPECT_EQ(result.collider_id, 9u);
	EXPECT_NEAR(result.collision_normal.y, 1, 1e-3);
	EXPECT_NEAR(result.collision_point.y, 0, 0.02f);
	// The body itself never moves.
	EXPECT_EQ(transform(body).origin, Vector3(0, 2, 0));
	server->free_rid(body);
}

TEST_F(Physics3DMotionTest, ABodyStartingInTheFloorIsPushedOut) {
	RID body = mover(Vector3(0, 0.4f, 0));
	PhysicsServer::MotionTestResult result;
	EXPECT_TRUE(
			server->body_test_motion(body, Transform(Basis(), Vector3(0, 0.4f, 0)), Vector3(0.5f, 0, 0), false, &result));
	// Four passes of 0.4 of the remaining depth: 0.1 × (1 − 0.6⁴) ≈ 0.087 up. Still
	// touching after them, the body is stuck: none of the motion is free.
	EXPECT_NEAR(result.motion.x, 0, 1e-6);
	EXPECT_NEAR(result.motion.y, 0.1f * (1 - 0.6f * 0.6f * 0.6f * 0.6f), 0.01f);
	EXPECT_EQ(result.remainder, Vector3(0.5f, 0, 0));
	EXPECT_EQ(result.collider_rid, floor);
	server->free_rid(body);
}

TEST_F(Physics3DMotionTest, RayShapesLiftTheBodyOffTheFloor) {
	RID ray = server->shape_create(PhysicsServer::SHAPE_RAY);
	Dictionary d;
	d["length"] = 1.0f;
	d["slips_on_slope"] = false;
	server->shape_set_data(ray, d);
	RID body = make_body(space, RID(), PhysicsServer::BODY_MODE_KINEMATIC);
	// Pointing down from the origin: the ray shape runs along its own z.
	server->body_add_shape(body, ray, Transform(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3()));
	server->body_add_shape(body, ray, Transform(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3(1, 0, 0)));
	const Transform at(Basis(), Vector3(0, 0.8f, 0)); // The tips sink 0.2 into the floor.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, at);
	run(1);

	PhysicsServer::RaySeparationResult results[4];
	Vector3 recover;
	const int found = server->body_test_ray_separation(body, at, false, recover, results, 4, 0.0f);
	ASSERT_EQ(found, 2);
	for (int i = 0; i < found; i++) {
		EXPECT_NEAR(results[i].collision_depth, 0.2f, 1e-3) << i;
		EXPECT_EQ(results[i].collider_rid, floor);
	}
	EXPECT_NE(results[0].collision_local_shape, results[1].collision_local_shape);
	EXPECT_GT(recover.y, 0.1f);
	EXPECT_NEAR(recover.x, 0, 1e-5);

	// A limit of one keeps one entry.
	EXPECT_EQ(server->body_test_ray_separation(body, at, false, recover, results, 1, 0.0f), 1);
	server->free_rid(body);
	server->free_rid(ray);
}

// A body holding a downward ray of length 1 (along the ray shape's own z).
static void add_down_ray(PhysicsServer *p_server, RID p_body, RID p_ray, const Vector3 &p_at = Vector3()) {
	p_server->body_add_shape(p_body, p_ray, Transform(Basis(Vector3(1, 0, 0), Math_PI / 2), p_at));
}

static RID make_ray(PhysicsServer *p_server, real_t p_length) {
	RID ray = p_server->shape_create(PhysicsServer::SHAPE_RAY);
	Dictionary d;
	d["length"] = p_length;
	d["slips_on_slope"] = false;
	p_server->shape_set_data(ray, d);
	return ray;
}

// With infinite inertia only static and kinematic bodies hold rays up: a rigid box under
// the ray is passed over. The motion test has no such switch.
TEST_F(Physics3DMotionTest, InfiniteInertiaLetsRaysIgnoreRigidBodies) {
	RID ray = make_ray(server, 1);
	RID cube = make_box(Vector3(0.5f, 0.5f, 0.5f));
	RID crate = make_body(space, cube, PhysicsServer::BODY_MODE_RIGID);
	server->body_set_state(crate, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(5, 0.5f, 0)));
	RID body = make_body(space, RID(), PhysicsServer::BODY_MODE_KINEMATIC);
	add_down_ray(server, body, ray);
	server->body_add_shape(body, ball, Transform(Basis(), Vector3(0, 0.2f, 0)));
	// The ray's tip 0.2 into the crate's top (at 1); the ball clear of it.
	const Transform at(Basis(), Vector3(5, 1.8f, 0));
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, at);
	run(1);
	// The step let the crate settle a little: back to where the depths are known.
	server->body_set_state(crate, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(5, 0.5f, 0)));

	for (bool infinite : { false, true }) {
		SCOPED_TRACE(infinite ? "infinite inertia" : "finite inertia");
		PhysicsServer::RaySeparationResult results[2];
		Vector3 recover(9, 9, 9);
		const int found = server->body_test_ray_separation(body, at, infinite, recover, results, 2, 0.0f);
		if (infinite) {
			EXPECT_EQ(found, 0);
			EXPECT_EQ(recover, Vector3());
		} else {
			ASSERT_EQ(found, 1);
			EXPECT_EQ(results[0].collider_rid, crate);
			EXPECT_NEAR(results[0].collision_depth, 0.2f, 1e-3);
			EXPECT_GT(recover.y, 0.1f);
		}
		// The ball moved down stops on the crate either way.
		PhysicsServer::MotionTestResult result;
		EXPECT_TRUE(server->body_test_motion(body, at, Vector3(0, -1, 0), infinite, &result, true));
		EXPECT_EQ(result.collider_rid, crate);
	}
	server->free_rid(body);
	server->free_rid(crate);
	server->free_rid(cube);
	server->free_rid(ray);
}

// A ray reaching below a ball stops a move first, unless ray shapes are left out; ray
// separation looks at nothing but ray shapes.
TEST_F(Physics3DMotionTest, ExcludedRayShapesLeaveTheMoveToTheOtherShapes) {
	RID ray = make_ray(server, 1);
	RID body = make_body(space, ball, PhysicsServer::BODY_MODE_KINEMATIC);
	add_down_ray(server, body, ray);
	const Transform at(Basis(), Vector3(0, 2, 0)); // The ray's tip at 1, the ball's bottom at 1.5.
	server->body_set_state(body, PhysicsServer::BODY_STATE_TRANSFORM, at);
	run(1);
	struct Case {
		bool exclude;
		float free_travel; // How far down the body gets before something touches.
		int local_shape;
	};
	for (const Case &c : { Case{ false, 1.0f, 1 }, Case{ true, 1.5f, 0 } }) {
		SCOPED_TRACE(c.exclude ? "rays left out" : "rays in");
		PhysicsServer::MotionTestResult result;
		ASSERT_TRUE(server->body_test_motion(body, at, Vector3(0, -3, 0), false, &result, c.exclude));
		EXPECT_NEAR(-result.motion.y, c.free_travel, 3.0f / 256 + 2e-3);
		EXPECT_EQ(result.collision_local_shape, c.local_shape);
		EXPECT_EQ(result.collider_rid, floor);
	}
	// Only the ray counts for separation: with the ball deep in the floor and the ray
	// clear of it (pointing up), nothing is found.
	RID up = make_body(space, ball, PhysicsServer::BODY_MODE_KINEMATIC);
	server->body_add_shape(up, ray, Transform(Basis(Vector3(1, 0, 0), -Math_PI / 2), Vector3()));
	const Transform sunk(Basis(), Vector3(3, 0.2f, 0));
	server->body_set_state(up, PhysicsServer::BODY_STATE_TRANSFORM, sunk);
	run(1);
	PhysicsServer::RaySeparationResult results[2];
	Vector3 recover(9, 9, 9);
	EXPECT_EQ(server->body_test_ray_separation(up, sunk, false, recover, results, 2, 0.0f), 0);
	EXPECT_EQ(recover, Vector3());
	server->free_rid(up);
	server->free_rid(body);
	server->free_rid(ray);
}

// The rest contact after a move must be at least min(|motion|, space parameter 8) deep:
// a body left 0.027 deep after its recovery rests for a long move only when the
// parameter allows it, and for a move shorter than that depth always.
TEST_F(Physics3DMotionTest, TheRestContactDepthFloorShrinksWithShortMoves) {
	RID body = mover(Vector3(0, 0.3f, 0));
	const Transform at(Basis(), Vector3(0, 0.3f, 0)); // 0.2 deep; 0.2 × 0.6⁴ ≈ 0.026 left.
	struct Case {
		float min_depth;
		float motion;
		bool rests;
	};
	const Case cases[] = {
		{ 0.00001f, 1.0f, true },
		{ 0.1f, 1.0f, false },
		{ 0.1f, 0.01f, true },
		{ 0.1f, 0.05f, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "min depth " << c.min_depth << ", motion " << c.motion);
		server->space_set_param(space, PhysicsServer::SPACE_PARAM_TEST_MOTION_MIN_CONTACT_DEPTH, c.min_depth);
		PhysicsServer::MotionTestResult result;
		EXPECT_EQ(server->body_test_motion(body, at, Vector3(c.motion, 0, 0), false, &result), c.rests);
		if (c.rests) {
			EXPECT_EQ(result.collider_rid, floor);
			EXPECT_EQ(result.remainder, Vector3(c.motion, 0, 0)); // Stuck: nothing of it is free.
		} else {
			// No rest contact: the whole move, after the recovery, and no remainder.
			EXPECT_NEAR(result.motion.x, c.motion, 1e-6);
			EXPECT_GT(result.motion.y, 0.15f);
			EXPECT_EQ(result.remainder, Vector3());
		}
	}
	server->free_rid(body);
}

TEST_F(Physics3DMotionTest, BadHandlesAndLockedSpacesAreRefused) {
	RID loose = server->body_create();
	server->body_add_shape(loose, ball);
	RID placed = mover(Vector3(0, 2, 0));
	SpaceSW *record_space = static_cast<SpaceSW *>(space.get_data());
	struct Case {
		const char *name;
		RID body;
		bool lock;
		const char *condition;
	};
	const Case cases[] = {
		{ "a space handle", space, false, "Condition \"!body\" is true. Returned: false" },
		{ "a body in no space", loose, false, "Condition \"!body->get_space()\" is true. Returned: false" },
		{ "a stepping space", placed, true, "Condition \"body->get_space()->is_locked()\" is true. Returned: false" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PhysicsServer::MotionTestResult result;
		result.motion = Vector3(7, 7, 7);
		Vector3 recover(3, 3, 3);
		PhysicsServer::RaySeparationResult rays[1];
		rays[0].collision_depth = 5;
		if (c.lock) {
			record_space->lock();
		}
		ReportCapture capture;
		EXPECT_FALSE(server->body_test_motion(c.body, Transform(), Vector3(1, 0, 0), false, &result));
		EXPECT_EQ(server->body_test_ray_separation(c.body, Transform(), false, recover, rays, 1, 0), 0);
		record_space->unlock();
		// Both operations give the same report, and leave the caller's memory alone.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, c.condition);
		EXPECT_EQ(capture.reports[1].condition, c.condition);
		EXPECT_EQ(result.motion, Vector3(7, 7, 7));
		EXPECT_EQ(recover, Vector3(3, 3, 3));
		EXPECT_EQ(rays[0].collision_depth, 5);
	}
	server->free_rid(placed);
	server->free_rid(loose);
}

} // namespace
