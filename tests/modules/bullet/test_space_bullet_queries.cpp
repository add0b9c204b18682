// A space's immediate queries and the motion tests characters move by, on the Bullet
// server, against raw Bullet where Bullet gives the numbers and beside the built-in server.
#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/os/memory.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/modules/bullet/server_scene.h"
#include "tests/test_utils.h"

namespace {

// Compares axis by axis, so the tolerance bounds each component and not the distance. A tolerance
// of 0 asks for exact values.
void expect_near(const Vector3 &p_got, const Vector3 &p_want, real_t p_tolerance, const std::string &p_what) {
	EXPECT_NEAR(p_got.x, p_want.x, p_tolerance) << p_what;
	EXPECT_NEAR(p_got.y, p_want.y, p_tolerance) << p_what;
	EXPECT_NEAR(p_got.z, p_want.z, p_tolerance) << p_what;
}

TEST(BulletSpaceQuery, RayOverABoxHitsItsTopOnBothServers) {
	for (bool bullet : { true, false }) {
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		// Box sizes are half extents, so the top face of this box lies at y = 1, where the ray
		// from y = 10 must hit.
		const RID box = scene->body(scene->box(Vector3(1, 1, 1)), Vector3());
		scene->settle();
		PhysicsDirectSpaceState::RayResult hit;
		ASSERT_TRUE(scene->state()->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), hit)) << bullet;
		EXPECT_NEAR(hit.position.y, 1, 0.01f) << bullet;
		expect_near(hit.normal, Vector3(0, 1, 0), 1e-4f, bullet ? "bullet" : "builtin");
		EXPECT_EQ(hit.rid, box);
		EXPECT_EQ(hit.shape, 0);

		Set<RID> exclude;
		exclude.insert(box);
		PhysicsDirectSpaceState::RayResult untouched;
		// The 77 is a marker. A miss, whether from the exclusion or from a mask without the box's
		// layer, must leave the caller's result as it was.
		untouched.shape = 77;
		EXPECT_FALSE(scene->state()->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), untouched, exclude)) << bullet;
		EXPECT_FALSE(scene->state()->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), untouched, Set<RID>(), 2)) << bullet;
		EXPECT_EQ(untouched.shape, 77);
	}
}

TEST(BulletSpaceQuery, TheFilterTakesKindsPickabilityAndLayersNotTheQueryLayer) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	const RID cube = scene->box(Vector3(1, 1, 1));
	// The body on layer 4 fills y from -1 to 1, the area above it 4 to 6. A ray from below meets
	// the body first and a ray from above the area, so the start decides which one the filter has
	// to skip.
	const RID body = scene->body(cube, Vector3(), PhysicsServer::BODY_MODE_STATIC, 4);
	const RID area = scene->area(cube, Vector3(0, 5, 0));
	scene->settle();
	PhysicsDirectSpaceState *state = scene->state();
	// An invalid RID in the want column means that the ray must hit nothing. The first two rows
	// differ only in the mask: 4 matches the body's layer, 1 doesn't.
	struct Row {
		Vector3 from;
		uint32_t mask;
		bool bodies, areas, pick;
		RID want;
	} rows[] = {
		{ Vector3(0, -10, 0), 4, true, false, false, body },
		{ Vector3(0, -10, 0), 1, true, false, false, RID() },
		{ Vector3(0, 10, 0), 0xFFFFFFFF, true, false, false, body }, // areas skipped
		{ Vector3(0, 10, 0), 0xFFFFFFFF, true, true, false, area },
		{ Vector3(0, 10, 0), 0xFFFFFFFF, false, true, false, area },
		{ Vector3(0, -10, 0), 0xFFFFFFFF, false, true, false, area }, // the body is not wanted
		{ Vector3(0, -10, 0), 0xFFFFFFFF, true, true, true, RID() }, // nothing is pickable
	};
	for (const Row &row : rows) {
		PhysicsDirectSpaceState::RayResult hit;
		// The ray ends at the mirrored height, so it passes through both objects whichever side it
		// starts from.
		const Vector3 to(0, row.from.y > 0 ? -10.0f : 10.0f, 0);
		const bool got = state->intersect_ray(row.from, to, hit, Set<RID>(), row.mask, row.bodies, row.areas, row.pick);
		EXPECT_EQ(got, row.want.is_valid()) << row.mask << row.bodies << row.areas << row.pick;
		if (got) {
			EXPECT_EQ(hit.rid, row.want);
		}
	}
	// With pick set, only pickable objects count. The same ray as in the last row now finds the
	// body, while the area was left as it was.
	scene->server->body_set_ray_pickable(body, true);
	PhysicsDirectSpaceState::RayResult hit;
	ASSERT_TRUE(state->intersect_ray(Vector3(0, -10, 0), Vector3(0, 10, 0), hit, Set<RID>(), 0xFFFFFFFF, true, true, true));
	EXPECT_EQ(hit.rid, body);
}

TEST(BulletSpaceQuery, PointAndShapeOverlapsCountWhatTouchesUpToTheirMaximum) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	const RID cube = scene->box(Vector3(1, 1, 1));
	const RID a = scene->body(cube, Vector3(0, 0, 0));
	// On the x axis the first box covers -1 to 1 and the second 0.5 to 2.5, so x = 0.75 lies
	// inside both. The third covers 9 to 11 and must not be counted.
	const RID b = scene->body(cube, Vector3(1.5f, 0, 0));
	scene->body(cube, Vector3(10, 0, 0));
	scene->settle();
	PhysicsDirectSpaceState *state = scene->state();
	PhysicsDirectSpaceState::ShapeResult results[8];

	// The maximum caps the count: 0 gives none and 1 gives one, though two boxes contain the
	// point.
	EXPECT_EQ(state->intersect_point(Vector3(0.75f, 0, 0), results, 0), 0);
	EXPECT_EQ(state->intersect_point(Vector3(0.75f, 0, 0), results, 1), 1);
	ASSERT_EQ(state->intersect_point(Vector3(0.75f, 0, 0), results, 8), 2);
	// The order of the results isn't fixed, so either one is accepted.
	EXPECT_TRUE((results[0].rid == a && results[1].rid == b) || (results[0].rid == b && results[1].rid == a));
	EXPECT_EQ(state->intersect_point(Vector3(5, 0, 0), results, 8), 0);

	// The probe covers x from 0.5 to 1 at this place and so overlaps both boxes.
	const RID probe = scene->sphere(0.25f);
	EXPECT_EQ(state->intersect_shape(probe, Transform(Basis(), Vector3(0.75f, 0, 0)), 0, results, 0), 0);
	EXPECT_EQ(state->intersect_shape(probe, Transform(Basis(), Vector3(0.75f, 0, 0)), 0, results, 1), 1);
	EXPECT_EQ(state->intersect_shape(probe, Transform(Basis(), Vector3(0.75f, 0, 0)), 0, results, 8), 2);
	// Near but not touching: neither an overlap nor a rest.
	const Transform near(Basis(), Vector3(0, 1.3f, 0));
	// At height 1.3 the probe's lowest point is 1.05, which leaves a gap of 0.05 above the box.
	// Bullet can report contacts at a positive distance within its margins, and those must not
	// count.
	EXPECT_EQ(state->intersect_shape(probe, near, 0, results, 8), 0);
	PhysicsDirectSpaceState::ShapeRestInfo info;
	EXPECT_FALSE(state->rest_info(probe, near, 0, &info));
	// Sunk 0.01 into the top of a: one pair, in each side's own frame, the probe's first.
	const Transform sunk(Basis(), Vector3(-0.5f, 1.24f, 0));
	// A contact takes two points, so room for 8 contacts needs 16 vectors.
	Vector3 pairs[16];
	int pair_count = -1;
	// The lowest point is at 1.24 - 0.25 = 0.99, just under the top at 1. At x = -0.5 the probe
	// reaches only to -0.25, well short of the second box at 0.5, so there is one contact.
	EXPECT_TRUE(state->collide_shape(probe, sunk, 0, pairs, 8, pair_count));
	ASSERT_EQ(pair_count, 1);
	// In the probe's own frame the contact is its lowest point, 0.25 below its centre. The box
	// stands unrotated at the origin, so its local point reads like a world point.
	expect_near(pairs[0], Vector3(0, -0.25f, 0), 0.005f, "probe side");
	expect_near(pairs[1], Vector3(-0.5f, 1, 0), 0.005f, "box side");
	pair_count = -1;
	// Room for no contact returns false at once, and the count isn't even set to zero.
	EXPECT_FALSE(state->collide_shape(probe, sunk, 0, pairs, 0, pair_count));
	EXPECT_EQ(pair_count, -1);
}

// The reference sweep: a raw world with the same wall.
btScalar raw_sweep_fraction() {
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher(&configuration);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
	// The half extent 0.5 around x = 2 puts the near face at 1.5, as in the server scene of the
	// test below.
	btBoxShape wall_shape(btVector3(0.5f, 5, 5));
	btCollisionObject wall;
	wall.setCollisionShape(&wall_shape);
	wall.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(2, 0, 0)));
	world.addCollisionObject(&wall);
	btSphereShape ball(0.5f);
	const btTransform from(btQuaternion::getIdentity(), btVector3(0, 0, 0));
	const btTransform to(btQuaternion::getIdentity(), btVector3(2, 0, 0));
	btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
	// The last argument is the penetration the sweep may allow. It comes from the world's dispatch
	// info, so the fraction depends on Bullet's own setting.
	world.convexSweepTest(&ball, from, to, callback, world.getDispatchInfo().m_allowedCcdPenetration);
	// The wall is a local declared after the world and is destroyed before it, so it has to leave
	// the world first.
	world.removeCollisionObject(&wall);
	return callback.m_closestHitFraction;
}

TEST(BulletSpaceQuery, CastMotionMatchesBulletsSweepAndBacksOffAHundredth) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	const RID wall = scene->body(scene->box(Vector3(0.5f, 5, 5)), Vector3(2, 0, 0));
	scene->server->body_attach_object_instance_id(wall, 0);
	scene->settle();
	const RID ball = scene->sphere(0.5f);
	PhysicsDirectSpaceState *state = scene->state();
	real_t safe = -1, unsafe = -1;
	PhysicsDirectSpaceState::ShapeRestInfo info;
	// The ball's front starts at 0.5 and meets the face at 1.5 after moving 1 of 2, a fraction of
	// about 0.5. The margin of 0.04 over a motion of 2 adds up to 0.02.
	ASSERT_TRUE(state->cast_motion(ball, Transform(), Vector3(2, 0, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, true, false, &info));
	// Bullet's sweep stops a box margin (0.04) past the face; ours is Bullet's to the bit.
	EXPECT_NEAR(unsafe, 0.5f, 0.021f);
	// Exact equality is meant: both sides run the same sweep on the same numbers.
	EXPECT_EQ(unsafe, raw_sweep_fraction());
	// The safe fraction stays 0.01 units short of the hit, which over a motion of length 2 is 0.01
	// / 2 = 0.005.
	EXPECT_NEAR(safe, unsafe - 0.005f, 1e-6f);
	EXPECT_EQ(info.rid, wall);
	expect_near(info.normal, Vector3(-1, 0, 0), 1e-3f, "normal");
	EXPECT_NEAR(info.point.x, 1.5f, 0.02f);

	// Zero motion, no obstacle, and an obstacle closer than a hundredth.
	ASSERT_TRUE(state->cast_motion(ball, Transform(), Vector3(), 0, safe, unsafe));
	// Without motion the call still succeeds, and both fractions are 1. The same holds below for a
	// sweep away from the wall.
	EXPECT_EQ(safe, 1);
	EXPECT_EQ(unsafe, 1);
	ASSERT_TRUE(state->cast_motion(ball, Transform(), Vector3(-2, 0, 0), 0, safe, unsafe));
	EXPECT_EQ(safe, 1);
	EXPECT_EQ(unsafe, 1);
	// The ball's front is at 1.535 and the sweep stops near 1.54, so only about 0.005 is left.
	// Taking 0.01 off would go below zero, and safe is held at 0.
	ASSERT_TRUE(state->cast_motion(ball, Transform(Basis(), Vector3(1.035f, 0, 0)), Vector3(1, 0, 0), 0, safe, unsafe));
	EXPECT_GT(unsafe, 0);
	EXPECT_LT(unsafe, 0.01f);
	EXPECT_EQ(safe, 0);
}

TEST(BulletSpaceQuery, ConcaveAndMissingShapesFailEveryShapeQuery) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	scene->body(scene->box(Vector3(1, 1, 1)), Vector3());
	PoolVector<Vector3> faces;
	faces.push_back(Vector3(-1, 0, -1));
	faces.push_back(Vector3(1, 0, -1));
	faces.push_back(Vector3(0, 0, 1));
	const RID concave = scene->shape(PhysicsServer::SHAPE_CONCAVE_POLYGON, faces);
	PhysicsDirectSpaceState *state = scene->state();
	PhysicsDirectSpaceState::ShapeResult results[4];
	PhysicsDirectSpaceState::ShapeRestInfo info;
	Vector3 pairs[8];
	int pair_count = 0;
	// The fractions start at -1 so that the zeros expected below show the failed cast wrote them.
	// A caller that ignores the return value then moves nowhere.
	real_t safe = -1, unsafe = -1;
	for (RID shape : { concave, RID() }) {
		// An invalid RID takes the missing shape path. Only the start of the condition is
		// compared, since the returned value at its end differs between the four queries.
		const std::string want = shape.is_valid() ? "The shape is not a convex shape, then is not supported: shape type: 7" : "Condition \"!shape\" is true. Returned: ";
		ReportCapture capture;
		EXPECT_EQ(state->intersect_shape(shape, Transform(), 0, results, 4), 0);
		EXPECT_FALSE(state->cast_motion(shape, Transform(), Vector3(1, 0, 0), 0, safe, unsafe));
		EXPECT_FALSE(state->collide_shape(shape, Transform(), 0, pairs, 4, pair_count));
		EXPECT_FALSE(state->rest_info(shape, Transform(), 0, &info));
		ASSERT_EQ(capture.count(), 4u);
		for (const ReportCapture::Report &report : capture.reports) {
			EXPECT_EQ(report.condition.substr(0, want.size()), want);
		}
		EXPECT_EQ(safe, 0);
		EXPECT_EQ(unsafe, 0);
	}
}

TEST(BulletSpaceQuery, ColliderVelocityIsTakenAboutTheColliderOrigin) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	const RID spinner = scene->body(scene->box(Vector3(1, 1, 1)), Vector3(5, 0, 0), PhysicsServer::BODY_MODE_RIGID);
	// Turning about z at 1 rad/s, a point at offset r from the body's origin moves at w x r =
	// (-r.y, r.x, 0).
	scene->server->body_set_state(spinner, PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, Vector3(0, 0, 1));
	scene->settle();
	PhysicsDirectSpaceState *state = scene->state();
	const RID probe = scene->sphere(0.25f);
	// On top of the spinning box, (0, 1, 0) from its origin: w x r = (-1, 0, 0).
	PhysicsDirectSpaceState::ShapeRestInfo info;
	// The probe's lowest point is 1.2 - 0.25 = 0.95, so it rests 0.05 deep in the top face.
	ASSERT_TRUE(state->rest_info(probe, Transform(Basis(), Vector3(5, 1.2f, 0)), 0, &info));
	EXPECT_EQ(info.rid, spinner);
	// The expected velocity is worked out from the reported point, with 5 taken off x for the
	// body's origin. Using the world point as the offset would give a y velocity near 5 instead of
	// 0.
	expect_near(info.linear_velocity, Vector3(-info.point.y, info.point.x - 5, 0), 1e-4f, "rest");
	EXPECT_NEAR(info.linear_velocity.x, -1, 0.05f);
	EXPECT_NEAR(info.linear_velocity.y, 0, 0.05f);

	real_t safe, unsafe;
	PhysicsDirectSpaceState::ShapeRestInfo cast;
	// The probe starts 1.75 above the top face and moves down 3, so it hits on the way. The
	// velocity in the cast's info must follow the same rule as in rest_info.
	ASSERT_TRUE(state->cast_motion(probe, Transform(Basis(), Vector3(5, 3, 0)), Vector3(0, -3, 0), 0, safe, unsafe, Set<RID>(), 0xFFFFFFFF, true, false, &cast));
	EXPECT_NEAR(cast.linear_velocity.x, -cast.point.y, 1e-4f);
	EXPECT_NEAR(cast.linear_velocity.y, cast.point.x - 5, 1e-4f);
}

TEST(BulletSpaceQuery, ClosestPointOnAnObjectVolume) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	const RID cube = scene->body(scene->box(Vector3(1, 1, 1)), Vector3(0, 0, 0));
	// This body has neither a shape nor a space, only a transform, so its origin is the one point
	// the query can answer.
	const RID empty = scene->keep(scene->server->body_create(PhysicsServer::BODY_MODE_STATIC, false));
	scene->server->body_set_state(empty, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(3, 4, 5)));
	PhysicsDirectSpaceState *state = scene->state();
	// The point is clamped to the box: x from 5 to the face at 1, while y = 0.5 is already within
	// the extents and stays.
	expect_near(state->get_closest_point_to_object_volume(cube, Vector3(5, 0.5f, 0)), Vector3(1, 0.5f, 0), 1e-3f, "box");
	expect_near(state->get_closest_point_to_object_volume(empty, Vector3(9, 9, 9)), Vector3(3, 4, 5), 0, "no shapes");
	ReportCapture capture;
	// A space's RID is valid but names no body, so the query reports once and answers the zero
	// vector.
	EXPECT_EQ(state->get_closest_point_to_object_volume(scene->space, Vector3(1, 1, 1)), Vector3());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!rigid_object\" is true. Returned: Vector3()");
}

// ---------------------------------------------------------------------------------------
// Motion tests

TEST(BulletMotionTest, AKinematicBoxStopsOnTheFloorOnBothServers) {
	for (bool bullet : { true, false }) {
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		// The floor's top lies at y = 0. The mover's bottom starts at 2 - 0.5 = 1.5, so of the 3
		// units down 1.5 are travelled and 1.5 remain.
		const RID floor = scene->body(scene->box(Vector3(10, 1, 10)), Vector3(0, -1, 0));
		const RID mover = scene->body(scene->box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 2, 0), PhysicsServer::BODY_MODE_KINEMATIC);
		scene->settle();
		PhysicsServer::MotionTestResult result;
		ASSERT_TRUE(scene->server->body_test_motion(mover, Transform(Basis(), Vector3(0, 2, 0)), Vector3(0, -3, 0), true, &result, true)) << bullet;
		const std::string what = bullet ? "bullet" : "builtin";
		EXPECT_NEAR(result.motion.y, -1.5f, 0.05f) << what;
		EXPECT_NEAR(result.remainder.y, -1.5f, 0.05f) << what;
		expect_near(result.collision_normal, Vector3(0, 1, 0), 1e-3f, what);
		EXPECT_NEAR(result.collision_point.y, 0, 0.05f) << what;
		EXPECT_EQ(result.collider_rid, floor) << what;
		EXPECT_EQ(result.collision_local_shape, 0);

		PhysicsServer::MotionTestResult free_result;
		// Sideways at this height nothing is in the way: the call returns false, the whole motion
		// is granted and the remainder is exactly zero.
		EXPECT_FALSE(scene->server->body_test_motion(mover, Transform(Basis(), Vector3(0, 2, 0)), Vector3(3, 0, 0), true, &free_result, true)) << what;
		expect_near(free_result.motion, Vector3(3, 0, 0), 1e-4f, what);
		EXPECT_EQ(free_result.remainder, Vector3());
	}
}

// A capsule dropped onto a slope of 30 degrees: both servers stop it on the slope's face
// with the face's normal; the motions are compared between them.
TEST(BulletMotionTest, ACapsuleLandsOnASlopeAlikeOnBothServers) {
	Vector3 motions[2];
	for (int which = 0; which < 2; which++) {
		const bool bullet = which == 0;
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		const std::string what = bullet ? "bullet" : "builtin";
		// The box is placed so that its tilted top face passes through the origin. The face normal
		// is (0, 1, 0) turned by 30 degrees, (-sin 30, cos 30, 0) = (-0.5, 0.866, 0).
		const Basis tilt(Vector3(0, 0, 1), Math_PI / 6);
		const RID slope = scene->body(scene->box(Vector3(10, 1, 10)), Transform(tilt, tilt.xform(Vector3(0, -1, 0))));
		// The capsule's axis is its z axis: stood up.
		const Transform at(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3(0, 3, 0));
		const RID capsule = scene->body(scene->capsule(0.5f, 1), at, PhysicsServer::BODY_MODE_KINEMATIC);
		scene->settle();
		PhysicsServer::MotionTestResult result;
		ASSERT_TRUE(scene->server->body_test_motion(capsule, at, Vector3(0, -4, 0), true, &result, true)) << what;
		expect_near(result.collision_normal, Vector3(-0.5f, 0.8660254f, 0), 0.02f, what);
		EXPECT_EQ(result.collider_rid, slope) << what;
		// Motion and remainder must add up to the length asked for, so nothing of the 4 units is
		// lost when the sweep is cut short.
		EXPECT_NEAR(result.motion.length() + result.remainder.length(), 4, 0.05f) << what;
		motions[which] = result.motion;
	}
	// Compared after the loop, because the two scenes exist one after the other and only their
	// motions are kept.
	EXPECT_NEAR(motions[0].y, motions[1].y, 0.05f);
	EXPECT_NEAR(motions[0].x, motions[1].x, 0.05f);
}

TEST(BulletMotionTest, ASunkBodyIsLiftedAndTheLiftIsPartOfTheMotion) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	scene->body(scene->box(Vector3(10, 1, 10)), Vector3(0, -1, 0));
	// The mover's bottom is at 0.3 - 0.5 = -0.2 while the floor's top is at 0. The sideways motion
	// therefore starts inside the floor, and recovery has to come before the sweep.
	const RID mover = scene->body(scene->box(Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 0.3f, 0), PhysicsServer::BODY_MODE_KINEMATIC);
	scene->settle();
	PhysicsServer::MotionTestResult result;
	scene->server->body_test_motion(mover, Transform(Basis(), Vector3(0, 0.3f, 0)), Vector3(1, 0, 0), true, &result, true);
	// Sunk 0.2 (plus margins): four passes of 0.4 lift most of it, the last pass the rest.
	EXPECT_GT(result.motion.y, 0.18f);
	EXPECT_LT(result.motion.y, 0.25f);
	// The floor must not block the sideways part once the body is lifted, so x still gets its full
	// unit.
	EXPECT_NEAR(result.motion.x, 1, 0.01f);

	// A motion too short to sweep: only the recovery moves.
	PhysicsServer::MotionTestResult still;
	// At 1e-8 there is in effect no motion, yet the upward recovery must still be found and
	// returned.
	scene->server->body_test_motion(mover, Transform(Basis(), Vector3(0, 0.3f, 0)), Vector3(1e-8f, 0, 0), true, &still, true);
	EXPECT_NEAR(still.motion.x, 0, 1e-4f);
	EXPECT_GT(still.motion.y, 0.18f);
}

TEST(BulletMotionTest, InfiniteInertiaPassesAndWakesRigidBodiesExceptionsPassWalls) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	const RID cube = scene->box(Vector3(0.5f, 0.5f, 0.5f));
	const RID mover = scene->body(cube, Vector3(0, 0, 0), PhysicsServer::BODY_MODE_KINEMATIC);
	// The crate covers x from 0.3 to 1.3 and the mover -0.5 to 0.5, so they already overlap by 0.2
	// and the crate lies in the path of the motion.
	const RID crate = scene->body(cube, Vector3(0.8f, 0, 0), PhysicsServer::BODY_MODE_RIGID);
	scene->server->body_set_state(crate, PhysicsServer::BODY_STATE_SLEEPING, true);
	const RID wall = scene->body(scene->box(Vector3(0.5f, 5, 5)), Vector3(4, 0, 0));
	scene->settle();
	PhysicsServer::MotionTestResult result;
	// With infinite inertia rigid bodies don't stop the mover. It ends covering 1.5 to 2.5, still
	// clear of the wall at 3.5.
	EXPECT_FALSE(scene->server->body_test_motion(mover, Transform(), Vector3(2, 0, 0), true, &result, true));
	EXPECT_NEAR(result.motion.x, 2, 1e-4f);
	// The crate was put to sleep above, so finding it awake shows that the motion test itself woke
	// it.
	EXPECT_FALSE(bool(scene->server->body_get_state(crate, PhysicsServer::BODY_STATE_SLEEPING)));
	// Without infinite inertia the crate stops the motion and is pushed out of.
	EXPECT_TRUE(scene->server->body_test_motion(mover, Transform(), Vector3(2, 0, 0), false, &result, true));
	EXPECT_EQ(result.collider_rid, crate);

	// Infinite inertia applies to rigid bodies only. From x = 2 the mover's front has 1 unit to
	// the static wall and asks for 2, so the wall stops it.
	EXPECT_TRUE(scene->server->body_test_motion(mover, Transform(Basis(), Vector3(2, 0, 0)), Vector3(2, 0, 0), true, &result, true));
	EXPECT_EQ(result.collider_rid, wall);
	// The exception is set on the mover, the body that is tested, and the same call then runs its
	// full length through the wall.
	scene->server->body_add_collision_exception(mover, wall);
	EXPECT_FALSE(scene->server->body_test_motion(mover, Transform(Basis(), Vector3(2, 0, 0)), Vector3(2, 0, 0), true, &result, true));
	EXPECT_NEAR(result.motion.x, 2, 1e-4f);
}

TEST(BulletMotionTest, RaySeparationPushesRaysOutOfTheGroundOnBothServers) {
	for (bool bullet : { true, false }) {
		std::unique_ptr<ServerScene> scene(bullet ? bullet_scene() : builtin_scene());
		const std::string what = bullet ? "bullet" : "builtin";
		const RID floor = scene->body(scene->box(Vector3(10, 1, 10)), Vector3(0, -1, 0));
		const RID legs = scene->keep(scene->server->body_create(PhysicsServer::BODY_MODE_KINEMATIC, false));
		// The ray points along the shape's z axis: turned to point down.
		const Transform down(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3());
		scene->server->body_add_shape(legs, scene->ray(1), down, false);
		scene->server->body_add_shape(legs, scene->ray(1), Transform(down.basis, Vector3(0.5f, 0, 0)), false);
		// From height 0.7 a ray of length 1 ends at -0.3, which is 0.3 below the floor's top. Two
		// such rays give 0.3 where the deepest counts and 0.6 where the pushes are added.
		const Transform at(Basis(), Vector3(0, 0.7f, 0));
		scene->server->body_set_state(legs, PhysicsServer::BODY_STATE_TRANSFORM, at);
		scene->server->body_set_space(legs, scene->space);
		scene->settle();
		PhysicsServer::RaySeparationResult results[4];
		Vector3 recover;
		const int n = scene->server->body_test_ray_separation(legs, at, true, recover, results, 4, 0.001f);
		// This must hold before the loop below, which reads the first two results.
		ASSERT_GE(n, 2) << what;
		// Bullet lifts by the deepest ray; the built-in server adds every ray's push.
		EXPECT_NEAR(recover.y, bullet ? 0.3f : 0.6f, 0.05f) << what;
		for (int i = 0; i < 2; i++) {
			EXPECT_GT(results[i].collision_depth, 0) << what;
			EXPECT_EQ(results[i].collider_rid, floor) << what;
			expect_near(results[i].collision_normal, Vector3(0, 1, 0), 1e-3f, what);
		}
		// Two rays hit, but there is room for one result. The call must still return at least one.
		Vector3 none(9, 9, 9);
		EXPECT_EQ(scene->server->body_test_ray_separation(legs, at, true, none, results, 1, 0.001f) >= 1, true) << what;
	}
}

// An obstacle of two boxes is one compound in Bullet: rays, overlaps and motion tests
// name the box they meet by its slot.
TEST(BulletMotionTest, CompoundChildrenAreReportedByTheirSlot) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	const RID cube = scene->box(Vector3(0.5f, 0.5f, 0.5f));
	const RID pair = scene->keep(scene->server->body_create(PhysicsServer::BODY_MODE_STATIC, false));
	// Shapes take their slots in the order they are added, so slot 0 is the box at x = -3 and slot
	// 1 the one at x = 3.
	scene->server->body_add_shape(pair, cube, Transform(Basis(), Vector3(-3, 0, 0)), false);
	scene->server->body_add_shape(pair, cube, Transform(Basis(), Vector3(3, 0, 0)), false);
	scene->server->body_set_space(pair, scene->space);
	const RID mover = scene->body(cube, Vector3(3, 3, 0), PhysicsServer::BODY_MODE_KINEMATIC);
	scene->settle();
	PhysicsDirectSpaceState *state = scene->state();
	// The mover stands at (3, 3, 0), in the way of the downward ray at x = 3. Without the
	// exclusion slot 1 would never be reached.
	Set<RID> not_the_mover;
	not_the_mover.insert(mover);
	for (int slot = 0; slot < 2; slot++) {
		const real_t x = slot ? 3.0f : -3.0f;
		PhysicsDirectSpaceState::RayResult hit;
		ASSERT_TRUE(state->intersect_ray(Vector3(x, 10, 0), Vector3(x, -10, 0), hit, not_the_mover));
		EXPECT_EQ(hit.rid, pair);
		EXPECT_EQ(hit.shape, slot);
		PhysicsDirectSpaceState::ShapeResult overlaps[4];
		// The small sphere is centred on the box's top face at y = 0.5, so it overlaps one child
		// and must give one result, not one for each child of the compound.
		ASSERT_EQ(state->intersect_shape(scene->sphere(0.2f), Transform(Basis(), Vector3(x, 0.5f, 0)), 0, overlaps, 4, not_the_mover), 1);
		EXPECT_EQ(overlaps[0].shape, slot);
		PhysicsServer::MotionTestResult result;
		// The test starts from the transform passed in, not from where the body stands, so one
		// mover can serve both slots. Its bottom at 2.5 meets the top at 0.5 after 2 units.
		const Transform from(Basis(), Vector3(x, 3, 0));
		ASSERT_TRUE(scene->server->body_test_motion(mover, from, Vector3(0, -4, 0), true, &result, true));
		EXPECT_EQ(result.collider_rid, pair);
		EXPECT_EQ(result.collider_shape, slot);
		EXPECT_NEAR(result.motion.y, -2, 0.05f);
	}
}

TEST(BulletMotionTest, MissingBodiesAndSpacesReportAndAnswerNothing) {
	std::unique_ptr<ServerScene> scene(bullet_scene());
	// This body is valid but was never put into a space, so there is no world to test its motion
	// in.
	const RID loose = scene->keep(scene->server->body_create(PhysicsServer::BODY_MODE_KINEMATIC, false));
	struct Row {
		RID body;
		const char *motion_text;
		const char *ray_text;
	} rows[] = {
		{ RID(), "Condition \"!body\" is true. Returned: false", "Condition \"!body\" is true. Returned: 0" },
		{ loose, "Condition \"!body->get_space()\" is true. Returned: false", "Condition \"!body->get_space()\" is true. Returned: 0" },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		// Both calls get null result pointers, so they have to return before writing. The recover
		// vector must keep its 7s for the same reason.
		EXPECT_FALSE(scene->server->body_test_motion(row.body, Transform(), Vector3(1, 0, 0), true, nullptr, true));
		Vector3 recover(7, 7, 7);
		EXPECT_EQ(scene->server->body_test_ray_separation(row.body, Transform(), true, recover, nullptr, 4, 0), 0);
		EXPECT_EQ(recover, Vector3(7, 7, 7));
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, row.motion_text);
		EXPECT_EQ(capture.reports[1].condition, row.ray_text);
	}
}

} // namespace
