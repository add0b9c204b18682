// Kinematic bodies against a server whose motion tests a test scripts: the record form of
// move_and_collide, sliding, the floor/wall/ceiling tables, stop on slope, snap, locked
// axes and the reuse of the collision objects handed to scripts.

#include <cmath>

#include "core/class_db.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

using Motion = RecordingPhysicsServer::ScriptedMotion;
using Separation = RecordingPhysicsServer::ScriptedSeparation;

// Scripts one answer for the next motion test. The contact point (7, 8, 9), collider shape 2 and
// local shape 1 are fixed and differ from each other, so a test that reads a record back notices
// two swapped fields. A collider id left at 0 names no object.
Motion blocked(const Vector3 &p_travel, const Vector3 &p_remainder, const Vector3 &p_normal,
		const Vector3 &p_collider_velocity = Vector3(), ObjectID p_collider = 0) {
	Motion m;
	m.blocked = true;
	m.result.motion = p_travel;
	m.result.remainder = p_remainder;
	m.result.collision_normal = p_normal;
	m.result.collision_point = Vector3(7, 8, 9);
	m.result.collider_velocity = p_collider_velocity;
	m.result.collider_id = p_collider;
	m.result.collider_shape = 2;
	m.result.collision_local_shape = 1;
	return m;
}

// A collision a script call handed back, or null.
KinematicCollision *as_collision(const Variant &p_value) {
	// The variant is first turned into a plain Object pointer and then cast by class, so callers
	// compare the result with null or wrap it in a Ref to hold on to it.
	return Object::cast_to<KinematicCollision>(static_cast<Object *>(p_value));
}

// Leaves the blocked flag at its default, which the body takes as a motion without contact, and
// gives only the distance travelled.
Motion free_motion(const Vector3 &p_travel) {
	Motion m;
	m.result.motion = p_travel;
	return m;
}

// Answers come from two queues, physics->motions and physics->separations, that a test fills
// before it calls the body. What the body asks lands in a log: with() reads the matching entries
// and leaves them there, take() empties it. Indexes into with() therefore count from the last
// take().
class KinematicBodyTest : public PhysicsNodeFixture {
protected:
	// A test that frees the body itself must set this back to null, or TearDown would free it a
	// second time.
	KinematicBody *body = nullptr;

	// The base fixture has to run first, because the body is made under its root. Scripted queries
	// are on before a test can move the body, and the log is emptied last, so that creation and
	// the first iteration leave no entries for a test to trip over.
	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		body = make<KinematicBody>("Body", root);
		physics->scripted_queries = true;
		// move_and_slide picks its time step by this flag. While it is set, a velocity of 3
		// becomes a motion of 3 / 60 = 0.05.
		Engine::get_singleton()->set_in_physics_frame(true);
		tree->iteration(STEP); // gives the tree its physics step
		physics->take();
	}
	// The flag belongs to the engine singleton and would carry over into later tests, so it is
	// cleared here. The body goes before the base fixture is torn down.
	void TearDown() override {
		Engine::get_singleton()->set_in_physics_frame(false);
		if (body) {
			free_object(body);
		}
		PhysicsNodeFixture::TearDown();
	}
	Vector3 origin() const { return body->get_global_transform().origin; }
	// Counts motion tests since the last take(). For one slide call this is the number of passes
	// the loop made, plus one if a snap was tested.
	int motion_tests() const { return int(physics->with("body_test_motion").size()); }
};

// Compares each component by absolute difference, for results that went through a slide or a sum
// and may be off in the last bits. Values that are merely handed on are compared exactly instead.
void expect_near(const Vector3 &p_a, const Vector3 &p_b, float p_tolerance = 1e-5f) {
	EXPECT_NEAR(p_a.x, p_b.x, p_tolerance);
	EXPECT_NEAR(p_a.y, p_b.y, p_tolerance);
	EXPECT_NEAR(p_a.z, p_b.z, p_tolerance);
}

TEST_F(KinematicBodyTest, CreatedKinematicWithItsMarginOnTheServer) {
	KinematicBody *other = make<KinematicBody>("Other");
	const std::vector<std::string> calls = physics->take();
	// Guards the first and last element read below. The calls between the two are left open, so
	// only the creation coming first and the margin coming last are fixed here.
	ASSERT_GE(calls.size(), 3u);
	EXPECT_EQ(calls[0], "body_create 1 false");
	EXPECT_EQ(calls.back(), "body_set_kinematic_safe_margin 0.001");
	EXPECT_FLOAT_EQ(physics->body_get_kinematic_safe_margin(other->get_rid()), 0.001f);
	EXPECT_EQ(other->get_linear_velocity(), Vector3());
	EXPECT_EQ(other->get_inverse_mass(), 0);
	EXPECT_TRUE(other->is_class("PhysicsBody"));
	EXPECT_TRUE(ClassDB::can_instance("KinematicBody"));
	EXPECT_TRUE(ClassDB::can_instance("KinematicCollision"));
	other->set_safe_margin(0.25f);
	// The whole log is compared, so a new margin must reach the server as one call with nothing
	// beside it.
	EXPECT_EQ(physics->take(), std::vector<std::string>{ "body_set_kinematic_safe_margin 0.25" });
	free_object(other);
}

TEST_F(KinematicBodyTest, RecordFormMovesByTheLockedTravelAndKeepsTheServersTravel) {
	body->set_axis_lock(PhysicsServer::BODY_AXIS_LINEAR_Y, true);
	EXPECT_TRUE(body->get_axis_lock(PhysicsServer::BODY_AXIS_LINEAR_Y));
	physics->take();

	// Not blocked: the node still moves, by the locked travel; the record is untouched.
	physics->motions.push_back(free_motion(Vector3(1, 2, 3)));
	KinematicCollisionRecord record;
	// A value no scripted answer produces. If it is still there after the call, a motion without
	// contact wrote nothing to the record.
	record.travel = Vector3(5, 5, 5);
	EXPECT_FALSE(body->move_and_collide(Vector3(1, 2, 3), true, record));
	// The scripted travel (1, 2, 3) loses its y to the lock, which leaves (1, 0, 3). The logged
	// request below still holds the full (1, 2, 3): here the lock works on the answer and not on
	// the question, unlike in move_and_slide.
	EXPECT_EQ(origin(), Vector3(1, 0, 3));
	EXPECT_EQ(record.travel, Vector3(5, 5, 5));
	EXPECT_EQ(physics->with("body_test_motion"), std::vector<std::string>{ "body_test_motion (0 0 0) (1 2 3) true true" });

	// Blocked: every field from the server, the travel unlocked.
	physics->motions.push_back(blocked(Vector3(0.5f, 0.5f, 0), Vector3(0.5f, 0.5f, 0), Vector3(-1, 0, 0), Vector3(4, 0, 0), 77));
	EXPECT_TRUE(body->move_and_collide(Vector3(1, 1, 0), false, record, false));
	// From (1, 0, 3) the travel (0.5, 0.5, 0) adds only its x, giving 1.5, while the record keeps
	// the y of 0.5 that the body did not make.
	EXPECT_EQ(origin(), Vector3(1.5f, 0, 3));
	EXPECT_EQ(record.travel, Vector3(0.5f, 0.5f, 0));
	EXPECT_EQ(record.remainder, Vector3(0.5f, 0.5f, 0));
	EXPECT_EQ(record.normal, Vector3(-1, 0, 0));
	EXPECT_EQ(record.position, Vector3(7, 8, 9));
	EXPECT_EQ(record.collider_velocity, Vector3(4, 0, 0));
	EXPECT_EQ(record.collider_id, 77u);
	EXPECT_EQ(record.collider_shape_index, 2);
	EXPECT_EQ(record.local_shape_index, 1);

	// Test only: reported, not moved.
	physics->motions.push_back(blocked(Vector3(9, 0, 0), Vector3(), Vector3(-1, 0, 0)));
	// The last argument asks for a test only. The travel of 9 shows up in the record but the body
	// stays at x = 1.5.
	EXPECT_TRUE(body->move_and_collide(Vector3(10, 0, 0), true, record, true, true));
	EXPECT_EQ(origin(), Vector3(1.5f, 0, 3));
	EXPECT_EQ(record.travel, Vector3(9, 0, 0));
}

// Goes through call() and thus the bound script method, which returns an object or null where the
// C++ form fills a record and returns a bool.
TEST_F(KinematicBodyTest, ScriptFormReturnsOneReusedObjectForEveryCollidingCall) {
	physics->motions.push_back(free_motion(Vector3(1, 0, 0)));
	EXPECT_EQ(as_collision(body->call("move_and_collide", Vector3(1, 0, 0))), nullptr);

	physics->motions.push_back(blocked(Vector3(1, 0, 0), Vector3(), Vector3(0, 1, 0)));
	// The Ref keeps the returned object alive across the second call, so that the pointers can be
	// compared and the old handle read again.
	const Ref<KinematicCollision> first = Ref<KinematicCollision>(as_collision(body->call("move_and_collide", Vector3(2, 0, 0))));
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(first->get_travel(), Vector3(1, 0, 0));
	EXPECT_EQ(first->get_owner_body(), body);

	physics->motions.push_back(blocked(Vector3(0, 0, 3), Vector3(), Vector3(0, 0, -1)));
	const Ref<KinematicCollision> second = Ref<KinematicCollision>(as_collision(body->call("move_and_collide", Vector3(0, 0, 4))));
	// Both calls give the same object, so its contents change under whoever kept it: the travel
	// read as (1, 0, 0) above is (0, 0, 3) now. A script that needs the old values has to copy
	// them out before the next colliding call.
	EXPECT_EQ(second.ptr(), first.ptr());
	EXPECT_EQ(first->get_travel(), Vector3(0, 0, 3));
	EXPECT_EQ(first->get_normal(), Vector3(0, 0, -1));
	// The scripted collider id is 0, so there is no object to take metadata from and the answer is
	// a nil variant.
	EXPECT_TRUE(first->get_collider_metadata().get_type() == Variant::NIL);

	// The defaults of the script method: infinite inertia and ray shapes left out.
	EXPECT_EQ(physics->with("body_test_motion").back(), "body_test_motion (2 0 0) (0 0 4) true true");
}

// Normals against up and angle limits. A dot product rounded just past 1 gives acos no
// number: neither floor nor ceiling.
TEST_F(KinematicBodyTest, ContactsClassifyAsFloorCeilingOrWall) {
	// Turns the two angles near the limit into radians for sin and cos; the limits in the table
	// are already in radians, 0.7853982 being 45 degrees.
	const float deg = float(M_PI / 180.0);
	// The rows enclose the tolerance added to the limit. An angle of 0 passes a limit of -0.01 but
	// not -0.02, and 45.5 degrees passes 45 where 46 fails, so it lies from 0.01 to below about
	// 0.0175 radians. A contact that is neither floor nor ceiling counts as a wall, which is also
	// where a zero up sends it.
	struct Case {
		Vector3 normal;
		Vector3 up;
		float limit;
		bool floor, ceiling, wall;
	} cases[] = {
		{ Vector3(0, 1, 0), Vector3(0, 1, 0), 0.7853982f, true, false, false },
		{ Vector3(0, 1, 0), Vector3(0, 1, 0), -0.01f, true, false, false },
		{ Vector3(0, 1, 0), Vector3(0, 1, 0), -0.02f, false, false, true },
		{ Vector3(0, -1, 0), Vector3(0, 1, 0), 0.7853982f, false, true, false },
		{ Vector3(1, 0, 0), Vector3(0, 1, 0), 0.7853982f, false, false, true },
		{ Vector3(0, 1, 0), Vector3(), 0.7853982f, false, false, true },
		// Up is normalised first: its length does not matter.
		{ Vector3(0, 1, 0), Vector3(0, 5, 0), 0.7853982f, true, false, false },
		// 45.5 degrees passes a 45 degree limit through the tolerance, 46 does not.
		{ Vector3(std::sin(45.5f * deg), std::cos(45.5f * deg), 0), Vector3(0, 1, 0), 0.7853982f, true, false, false },
		{ Vector3(std::sin(46.0f * deg), std::cos(46.0f * deg), 0), Vector3(0, 1, 0), 0.7853982f, false, false, true },
		{ Vector3(0, std::nextafter(1.0f, 2.0f), 0), Vector3(0, 1, 0), 0.7853982f, false, false, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "normal " << c.normal.x << "," << c.normal.y << " up " << c.up.y
										<< " limit " << c.limit);
		// Zero travel keeps the body in place from row to row. The collider velocity is there to
		// show that it is taken over for a floor and for nothing else.
		physics->motions.push_back(blocked(Vector3(), Vector3(), c.normal, Vector3(2, 0, 0)));
		// One pass is enough, since each row scripts a single contact. All rows use the same body,
		// so the checks below also prove that each call starts by clearing what the row before
		// left behind.
		body->move_and_slide(Vector3(0, -1, 0), c.up, false, 1, c.limit);
		EXPECT_EQ(body->is_on_floor(), c.floor);
		EXPECT_EQ(body->is_on_ceiling(), c.ceiling);
		EXPECT_EQ(body->is_on_wall(), c.wall);
		EXPECT_EQ(body->get_floor_normal(), c.floor ? c.normal : Vector3());
		EXPECT_EQ(body->get_floor_velocity(), c.floor ? Vector3(2, 0, 0) : Vector3());
	}
}

TEST_F(KinematicBodyTest, SlideMotionCarriesTheFloorAndSlidesEveryContact) {
	// First call: stands on a floor moving at (1, 0, 0).
	physics->motions.push_back(blocked(Vector3(0, -0.1f, 0), Vector3(0.05f, -0.05f, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)));
	physics->motions.push_back(free_motion(Vector3(0.05f, 0, 0)));
	// The motion is (3, -6, 0) / 60 = (0.05, -0.1, 0). The floor contact takes the y out of the
	// velocity, which gives the returned (3, 0, 0).
	const Vector3 v = body->move_and_slide(Vector3(3, -6, 0), Vector3(0, 1, 0));
	expect_near(v, Vector3(3, 0, 0));
	EXPECT_TRUE(body->is_on_floor());
	const std::vector<std::string> tests = physics->with("body_test_motion");
	ASSERT_EQ(tests.size(), 2u);
	EXPECT_EQ(tests[0], "body_test_motion (0 0 0) (0.05 -0.1 0) true true");
	// The remainder slid along the floor normal.
	EXPECT_EQ(tests[1], "body_test_motion (0 -0.1 0) (0.05 0 0) true true");
	// Two passes ran, but only the first met something, and a pass without contact adds no record.
	EXPECT_EQ(body->get_slide_count(), 1);
	// One separation pass per iteration, 8 results, the body's margin.
	EXPECT_EQ(physics->with("body_test_ray_separation").size(), 2u);
	// The logged position is already (0, -0.1, 0): within a pass the body is moved by the motion
	// result first and the separation is asked from the new place.
	EXPECT_EQ(physics->with("body_test_ray_separation")[0], "body_test_ray_separation (0 -0.1 0) 8 0.001");
	physics->take();

	// Second call: the previous floor velocity is added before the step.
	body->move_and_slide(Vector3(0, 0, 0), Vector3(0, 1, 0));
	// With a velocity of zero the motion is the floor's alone, (1, 0, 0) / 60 = 0.0166667. This
	// pass has no scripted answer and meets nothing, so the carried velocity is gone afterwards
	// and the body is off the floor.
	EXPECT_EQ(physics->with("body_test_motion")[0], "body_test_motion (0.05 -0.1 0) (0.0166667 0 0) true true");
	EXPECT_FALSE(body->is_on_floor());
	EXPECT_EQ(body->get_floor_velocity(), Vector3());
}

TEST_F(KinematicBodyTest, StepIsThePhysicsStepInAPhysicsFrameElseTheIdleStep) {
	// Gives the tree an idle step of 0.5, far from the physics step of 1 / 60, so the logged
	// motion tells which of the two was used. Without a scripted answer the body does not move,
	// which is why both tests start at (0 0 0).
	tree->idle(0.5f);
	body->move_and_slide(Vector3(1, 0, 0));
	EXPECT_EQ(physics->with("body_test_motion").back(), "body_test_motion (0 0 0) (0.0166667 0 0) true true");
	Engine::get_singleton()->set_in_physics_frame(false);
	body->move_and_slide(Vector3(1, 0, 0));
	EXPECT_EQ(physics->with("body_test_motion").back(), "body_test_motion (0 0 0) (0.5 0 0) true true");
}

TEST_F(KinematicBodyTest, SlideLimitZeroOrNegativeRunsNoPass) {
	body->set_axis_lock(PhysicsServer::BODY_AXIS_LINEAR_X, true);
	// The smallest int is written as a subtraction because 2147483648 does not fit an int; the
	// plain literal would have a wider type and the list could not deduce one element type.
	for (int limit : { 0, -1, -2147483647 - 1 }) {
		SCOPED_TRACE(limit);
		physics->take();
		// An answer that must stay unused. Had a pass run, it would have shown up as a wall
		// contact.
		physics->motions.push_back(blocked(Vector3(), Vector3(0, 0, 1), Vector3(0, 0, -1)));
		const Vector3 v = body->move_and_slide(Vector3(5, 6, 7), Vector3(0, 1, 0), false, limit);
		// The locked x is taken out of the velocity even when no pass runs, so (5, 6, 7) comes
		// back as (0, 6, 7).
		EXPECT_EQ(v, Vector3(0, 6, 7));
		EXPECT_EQ(motion_tests(), 0);
		EXPECT_TRUE(physics->with("body_test_ray_separation").empty());
		EXPECT_FALSE(body->is_on_wall());
		// The unused answer would otherwise be waiting in the queue for the next limit.
		physics->motions.clear();
	}
	EXPECT_EQ(origin(), Vector3());
}

TEST_F(KinematicBodyTest, LoopEndsWhenNothingIsFoundOrTheMotionIsExactlyZero) {
	// Three contacts that each leave motion: the limit of 3 ends it.
	for (int i = 0; i < 5; i++) {
		// Five answers for a limit of 3, so the loop cannot end for lack of contacts. The
		// remainder (0, 0, 1) lies in the plane of the normal (1, 0, 0) and survives each slide
		// unchanged.
		physics->motions.push_back(blocked(Vector3(), Vector3(0, 0, 1), Vector3(1, 0, 0)));
	}
	body->move_and_slide(Vector3(1, 0, 0), Vector3(0, 1, 0), false, 3);
	EXPECT_EQ(motion_tests(), 3);
	EXPECT_EQ(body->get_slide_count(), 3);
	// Drops the two answers that the limit left unused, which the next call would take first.
	physics->motions.clear();
	physics->take();

	// A contact whose remainder slides to exactly zero ends the loop after one pass.
	physics->motions.push_back(blocked(Vector3(), Vector3(2, 0, 0), Vector3(1, 0, 0)));
	// The remainder (2, 0, 0) points straight along the normal (1, 0, 0). Sliding takes away 2
	// times the normal and leaves exactly zero, so one pass is made out of the four allowed.
	body->move_and_slide(Vector3(1, 0, 0), Vector3(0, 1, 0), false, 4);
	EXPECT_EQ(motion_tests(), 1);
}

TEST_F(KinematicBodyTest, SeparationPassTakesTheFirstDeepestAndAlwaysRecovers) {
	Separation none;
	none.recover = Vector3(0, 0.25f, 0);
	physics->separations.push_back(none);
	// Even a zero velocity gets its first pass. That is how a body at rest is still pushed out of
	// what it overlaps: the recovery of 0.25 is applied although no ray shape reported a hit.
	body->move_and_slide(Vector3(), Vector3(0, 1, 0));
	EXPECT_EQ(origin(), Vector3(0, 0.25f, 0));
	EXPECT_EQ(body->get_slide_count(), 0);

	Separation hits;
	hits.recover = Vector3(0, 0.5f, 0);
	for (float depth : { 0.1f, 0.3f, 0.3f, 0.2f }) {
		PhysicsServer::RaySeparationResult r;
		r.collision_depth = depth;
		r.collision_normal = Vector3(0, 1, 0);
		// Ids follow from the depth by rounding: 0.1 gives 1, 0.3 gives 3 and 0.2 gives 2. The
		// second 0.3 gets 100 more, so 103 in the record would mean that the later of two equal
		// depths won.
		r.collider_id = ObjectID(depth * 10 + 0.5f) + (hits.results.size() == 2 ? 100 : 0);
		hits.results.push_back(r);
	}
	physics->separations.push_back(hits);
	physics->motions.push_back(free_motion(Vector3(0, 0, 1)));
	body->move_and_slide(Vector3(0, 0, 60), Vector3(0, 1, 0));
	// The y adds up both recoveries, 0.25 + 0.5, and the z is 60 / 60 = 1 from the free motion.
	// Four hits in one separation pass still make a single record.
	EXPECT_EQ(origin(), Vector3(0, 0.75f, 1));
	ASSERT_EQ(body->get_slide_count(), 1);
	const KinematicCollisionRecord r = body->get_slide_collision_record(0);
	EXPECT_EQ(r.collider_id, 3u); // the first of the two 0.3 results
	EXPECT_EQ(r.travel, Vector3());
	EXPECT_EQ(r.remainder, Vector3()); // the motion pass made the whole motion
	EXPECT_TRUE(body->is_on_floor());
}

TEST_F(KinematicBodyTest, StopOnSlopeMovesBackAcrossUpAndReturnsZero) {
	// A unit normal about 36.9 degrees off up, since acos(0.8) is 0.6435 radians. It counts as
	// floor under the default limit yet would let the body slide down.
	const Vector3 slope = Vector3(0.6f, 0.8f, 0);
	physics->motions.push_back(blocked(Vector3(0.1f, -0.2f, 0), Vector3(0, -0.1f, 0), slope));
	const Vector3 v = body->move_and_slide(Vector3(0, -10, 0), Vector3(0, 1, 0), true);
	EXPECT_EQ(v, Vector3());
	// The travel (0.1, -0.2, 0) has the part across up, (0.1, 0, 0), taken back, so the body only
	// sinks by 0.2. The call returns at this point, which is why no separation is logged below.
	expect_near(origin(), Vector3(0, -0.2f, 0));
	EXPECT_TRUE(body->is_on_floor());
	EXPECT_EQ(body->get_slide_count(), 1);
	EXPECT_TRUE(physics->with("body_test_ray_separation").empty());

	// A travel of length 1 or more slides as usual.
	physics->motions.push_back(blocked(Vector3(0, -1, 0), Vector3(0, -0.1f, 0), slope));
	physics->motions.push_back(free_motion(Vector3()));
	// The velocity (0, -10, 0) slid along the slope is about (4.8, -3.6, 0), so a result other
	// than zero shows that the stop did not apply.
	EXPECT_NE(body->move_and_slide(Vector3(0, -10, 0), Vector3(0, 1, 0), true), Vector3());

	// A velocity that does not point against up slides as usual too.
	physics->motions.push_back(blocked(Vector3(0.1f, -0.2f, 0), Vector3(0, -0.1f, 0), slope));
	// The velocity (1, -10, 0) leans about 5.7 degrees away from straight down, which is already
	// too much for the stop.
	EXPECT_NE(body->move_and_slide(Vector3(1, -10, 0), Vector3(0, 1, 0), true), Vector3());
}

TEST_F(KinematicBodyTest, LockedAxesFilterTheMoveAndTheVelocityNotTheRecords) {
	body->set_axis_lock(PhysicsServer::BODY_AXIS_LINEAR_Y, true);
	// Reads the lock through its property name, so the binding of move_lock_y to the right axis is
	// covered along with the setter.
	EXPECT_TRUE(body->get("move_lock_y").operator bool());
	EXPECT_FALSE(body->get("move_lock_x").operator bool());
	physics->motions.push_back(blocked(Vector3(0.1f, -0.1f, 0), Vector3(0, -0.5f, 0.5f), Vector3(0, 0, -1)));
	const Vector3 v = body->move_and_slide(Vector3(6, -6, 6), Vector3(0, 1, 0));
	EXPECT_EQ(v.y, 0);
	EXPECT_EQ(origin().y, 0);
	// The record keeps the server's y of -0.1 although the body itself stayed at y = 0.
	EXPECT_EQ(body->get_slide_collision_record(0).travel, Vector3(0.1f, -0.1f, 0));
	// The velocity passed to the first motion test was already locked.
	EXPECT_EQ(physics->with("body_test_motion")[0], "body_test_motion (0 0 0) (0.1 0 0.1) true true");
}

// The parts run on one body and each depends on the floor state the one before left, so they
// cannot be reordered. A snap is decided by whether the body stood on a floor when the call began,
// since the slide inside the call clears that state.
TEST_F(KinematicBodyTest, SnapNeedsAFloorBeforeTheCallAndMovesByTheTravel) {
	const Vector3 up(0, 1, 0);
	const Vector3 snap(0, -1, 0);
	// Not on a floor before: no snap test.
	body->move_and_slide_with_snap(Vector3(1, 0, 0), snap, up);
	// The one logged test is that of the slide itself.
	EXPECT_EQ(motion_tests(), 1);
	physics->take();

	// Get onto a floor, then snap: test only, ray shapes included, moved by the travel.
	physics->motions.push_back(blocked(Vector3(), Vector3(), up));
	body->move_and_slide(Vector3(0, -1, 0), up);
	ASSERT_TRUE(body->is_on_floor());
	physics->take();
	physics->motions.push_back(free_motion(Vector3(0.5f, 0, 0)));
	// The queue is served in order: the free motion above answers the slide, this one answers the
	// snap test that follows it.
	physics->motions.push_back(blocked(Vector3(0.1f, -0.3f, 0), Vector3(), Vector3(0.6f, 0.8f, 0), Vector3(0, 0, 2)));
	const Vector3 before = origin();
	// Up is passed with length 3 to show that snapping normalises it too. The returned velocity is
	// the one from the slide and is not bent by the floor the snap finds.
	const Vector3 v = body->move_and_slide_with_snap(Vector3(30, 0, 0), snap, up * 3);
	EXPECT_EQ(v, Vector3(30, 0, 0));
	// Entry 1 is the snap test, asked from where the slide ended and with the snap vector as it
	// was given. Its last flag is false, where the slide's own tests have true.
	EXPECT_EQ(physics->with("body_test_motion")[1], "body_test_motion (0.5 0 0) (0 -1 0) true false");
	expect_near(origin(), before + Vector3(0.5f, 0, 0) + Vector3(0.1f, -0.3f, 0));
	EXPECT_TRUE(body->is_on_floor());
	// The slide found nothing and cleared the floor, so this velocity can only come from the snap
	// contact.
	EXPECT_EQ(body->get_floor_velocity(), Vector3(0, 0, 2));

	// With stop on slope the snap moves only along up.
	physics->motions.push_back(free_motion(Vector3()));
	physics->motions.push_back(blocked(Vector3(0.1f, -0.3f, 0), Vector3(), Vector3(0.6f, 0.8f, 0)));
	const Vector3 before_slope = origin();
	body->move_and_slide_with_snap(Vector3(30, 0, 0), snap, up, true);
	// The travel (0.1, -0.3, 0) loses its part across up, (0.1, 0, 0), so the body drops without
	// creeping along the slope.
	expect_near(origin(), before_slope + Vector3(0, -0.3f, 0));

	// A steep contact is no floor: no move.
	physics->motions.push_back(free_motion(Vector3()));
	physics->motions.push_back(blocked(Vector3(0, -0.3f, 0), Vector3(), Vector3(1, 0, 0)));
	const Vector3 before_wall = origin();
	body->move_and_slide_with_snap(Vector3(30, 0, 0), snap, up);
	// The normal (1, 0, 0) is 90 degrees off up. The body had a floor before the call, so the snap
	// test did run, but its travel is thrown away and the floor is lost.
	EXPECT_EQ(origin(), before_wall);
	EXPECT_FALSE(body->is_on_floor());

	// A zero snap never tests.
	physics->motions.push_back(blocked(Vector3(), Vector3(), up));
	body->move_and_slide(Vector3(0, -1, 0), up);
	physics->take();
	body->move_and_slide_with_snap(Vector3(1, 0, 0), Vector3(), up);
	EXPECT_EQ(motion_tests(), 1);
}

TEST_F(KinematicBodyTest, SlideObjectsAreOnePerIndexRefreshedOnlyOnRequest) {
	// Different collider ids, 11 to 15 over the test, tell from an object alone which slide its
	// data came from.
	physics->motions.push_back(blocked(Vector3(), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(), 11));
	physics->motions.push_back(blocked(Vector3(), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(), 12));
	body->move_and_slide(Vector3(1, 0, 0), Vector3(0, 1, 0), false, 2);
	ASSERT_EQ(body->get_slide_count(), 2);
	const Ref<KinematicCollision> zero = body->get_slide_collision(0);
	const Ref<KinematicCollision> one = body->get_slide_collision(1);
	EXPECT_EQ(zero->get_collider_id(), 11u);
	EXPECT_EQ(one->get_collider_id(), 12u);

	{
		ReportCapture capture;
		// With two contacts, index 2 is the first one past the end. The failing call is made once
		// by script name and once directly with -1, and both report the same inner function.
		EXPECT_EQ(as_collision(body->call("get_slide_collision", 2)), nullptr);
		EXPECT_TRUE(body->get_slide_collision(-1).is_null());
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].function, "_get_slide_collision");
		EXPECT_NE(capture.reports[0].condition.find("p_bounce"), std::string::npos);
		EXPECT_NE(capture.reports[0].condition.find("colliders.size()"), std::string::npos);
	}

	// One contact now: index 1 is out of range, but its object is kept.
	physics->motions.push_back(blocked(Vector3(), Vector3(), Vector3(1, 0, 0), Vector3(), 13));
	body->move_and_slide(Vector3(1, 0, 0), Vector3(0, 1, 0));
	// A slide replaces the body's records but leaves the objects alone. Asking for index 0 copies
	// the new record into the object made earlier, so the old handle turns from 11 to 13 at that
	// moment.
	EXPECT_EQ(zero->get_collider_id(), 11u); // not refreshed yet
	EXPECT_EQ(body->get_slide_collision(0).ptr(), zero.ptr());
	EXPECT_EQ(zero->get_collider_id(), 13u);
	physics->motions.push_back(blocked(Vector3(), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(), 14));
	physics->motions.push_back(blocked(Vector3(), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(), 15));
	body->move_and_slide(Vector3(1, 0, 0), Vector3(0, 1, 0), false, 2);
	// The object for index 1 survived a slide with a single contact and is filled again once there
	// is a second one.
	EXPECT_EQ(body->get_slide_collision(1).ptr(), one.ptr());
	EXPECT_EQ(one->get_collider_id(), 15u);
}

TEST_F(KinematicBodyTest, EnteringTheTreeClearsContactsButNotTheFloorNormal) {
	physics->motions.push_back(blocked(Vector3(), Vector3(), Vector3(0, 1, 0), Vector3(3, 0, 0)));
	body->move_and_slide(Vector3(0, -1, 0), Vector3(0, 1, 0));
	ASSERT_TRUE(body->is_on_floor());
	root->remove_child(body);
	// Coming back into the tree is what resets the floor state, the slide count and the floor
	// velocity. The normal keeps its old value, so it means something only while is_on_floor()
	// holds.
	root->add_child(body);
	EXPECT_FALSE(body->is_on_floor());
	EXPECT_EQ(body->get_slide_count(), 0);
	EXPECT_EQ(body->get_floor_velocity(), Vector3());
	EXPECT_EQ(body->get_floor_normal(), Vector3(0, 1, 0));
}

// A collision holds ids and plain values, not pointers to the nodes. Each part frees one more node
// and checks which answers turn null and which remain.
TEST_F(KinematicBodyTest, CollisionsOutliveTheirBodyAndResolveCollidersById) {
	StaticBody *wall = make<StaticBody>("Wall", root);
	CollisionShape *wall_shape = make<CollisionShape>("WallShape", wall);
	Ref<BoxShape> box;
	box.create_new();
	wall_shape->set_shape(box);
	CollisionShape *own_shape = make<CollisionShape>("Own", body);
	own_shape->set_shape(box);

	Motion m = blocked(Vector3(), Vector3(), Vector3(-1, 0, 0), Vector3(), wall->get_instance_id());
	// Overrides the fixed indexes of blocked(): both bodies have a single shape here, so only
	// index 0 leads to a shape node.
	m.result.collider_shape = 0;
	m.result.collision_local_shape = 0;
	physics->motions.push_back(m);
	const Ref<KinematicCollision> hit = Ref<KinematicCollision>(as_collision(body->call("move_and_collide", Vector3(1, 0, 0))));
	ASSERT_TRUE(hit.is_valid());
	EXPECT_EQ(hit->get_collider(), wall);
	EXPECT_EQ(hit->get_collider_shape(), wall_shape);
	EXPECT_EQ(hit->get_local_shape(), own_shape);

	// Colliders resolve at each call: a freed one reads null, its id stays.
	const ObjectID wall_id = wall->get_instance_id();
	free_object(wall);
	{
		ReportCapture capture;
		EXPECT_EQ(hit->get_collider(), nullptr);
		EXPECT_EQ(hit->get_collider_shape(), nullptr);
		// Looking up a freed collider is a normal case and must raise no report.
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_EQ(hit->get_collider_id(), wall_id);

	free_object(body);
	// Tells TearDown that the body is already gone.
	body = nullptr;
	EXPECT_EQ(hit->get_owner_body(), nullptr);
	EXPECT_EQ(hit->get_local_shape(), nullptr);
	// The normal was copied into the object, so it does not need the body.
	EXPECT_EQ(hit->get_normal(), Vector3(-1, 0, 0));
}

TEST_F(KinematicBodyTest, ScriptMadeCollisionIsEmptyAndQuiet) {
	// Opened before the object exists, so reports from its creation count as well as those from
	// the getters.
	ReportCapture capture;
	Ref<KinematicCollision> c;
	c.create_new();
	EXPECT_EQ(c->get_position(), Vector3());
	EXPECT_EQ(c->get_travel(), Vector3());
	EXPECT_EQ(c->get_collider_id(), 0u);
	EXPECT_EQ(c->get_collider_shape_index(), 0);
	EXPECT_EQ(c->get_collider(), nullptr);
	EXPECT_EQ(c->get_collider_shape(), nullptr);
	EXPECT_EQ(c->get_local_shape(), nullptr);
	EXPECT_EQ(capture.count(), 0u);
	// Read-only properties.
	c->set("travel", Vector3(1, 1, 1));
	EXPECT_EQ(c->get_travel(), Vector3());
}

} // namespace

namespace {

// The same bodies on the built-in server.
class KinematicBodyWorldTest : public PhysicsNodeFixture {
protected:
	KinematicBody *character = nullptr;
	StaticBody *floor = nullptr;

	// Makes a body with one box shape as its child 0, which the tests rely on when they compare
	// shapes. Extents are half sizes: the floor at y = -0.5 with 0.5 has its top at y = 0.
	template <class B>
	B *box_body(const char *p_name, const Vector3 &p_at, const Vector3 &p_extents) {
		B *b = make<B>(p_name, root);
		CollisionShape *s = make<CollisionShape>("Shape", b);
		Ref<BoxShape> box;
		box.create_new();
		box->set_extents(p_extents);
		s->set_shape(box);
		b->set_translation(p_at);
		return b;
	}
	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		floor = box_body<StaticBody>("Floor", Vector3(0, -0.5f, 0), Vector3(16, 0.5f, 16));
		character = box_body<KinematicBody>("Character", Vector3(0, 1, 0), Vector3(0.5f, 0.5f, 0.5f));
		// The character starts at y = 1 with a half height of 0.5, which leaves a gap of 0.5 above
		// the floor.
		frame();
	}
	void TearDown() override {
		Engine::get_singleton()->set_in_physics_frame(false);
		free_object(character);
		free_object(floor);
		PhysicsNodeFixture::TearDown();
	}
	// The physics flag is set only around the slide, so that the velocity is scaled by the physics
	// step, and is cleared again before the next frame(). The result is the velocity the last
	// slide returned.
	Vector3 slide_frames(int p_frames, const Vector3 &p_velocity, const Vector3 &p_up, int p_limit = 4) {
		Vector3 v;
		for (int i = 0; i < p_frames; i++) {
			frame();
			Engine::get_singleton()->set_in_physics_frame(true);
			v = character->move_and_slide(p_velocity, p_up, false, p_limit);
			Engine::get_singleton()->set_in_physics_frame(false);
		}
		return v;
	}
};

TEST_F(KinematicBodyWorldTest, BoxSettlesOnTheFloorAndSlidesAlongIt) {
	// At 10 / 60 a frame the gap of 0.5 closes in about three frames. Sideways 30 frames of 0.05
	// make at most 1.5, hence the loose bound of 1 on x below.
	const Vector3 v = slide_frames(30, Vector3(3, -10, 0), Vector3(0, 1, 0));
	expect_near(v, Vector3(3, 0, 0), 1e-3f);
	EXPECT_TRUE(character->is_on_floor());
	EXPECT_FALSE(character->is_on_wall());
	expect_near(character->get_floor_normal(), Vector3(0, 1, 0), 1e-4f);
	EXPECT_NEAR(character->get_global_transform().origin.y, 0.5f, 0.01f);
	EXPECT_GT(character->get_global_transform().origin.x, 1.0f);
	const Ref<KinematicCollision> c = character->get_slide_collision(0);
	ASSERT_TRUE(c.is_valid());
	EXPECT_EQ(c->get_collider(), floor);
	EXPECT_EQ(c->get_local_shape(), character->get_child(0));
	EXPECT_EQ(c->get_collider_shape(), floor->get_child(0));
}

TEST_F(KinematicBodyWorldTest, WithoutUpEveryContactIsAWall) {
	// The same fall as onto a floor, but a zero up gives no direction to measure the contact
	// against.
	slide_frames(30, Vector3(0, -10, 0), Vector3());
	EXPECT_TRUE(character->is_on_wall());
	EXPECT_FALSE(character->is_on_floor());
}

TEST_F(KinematicBodyWorldTest, SlideLimitZeroDoesNotMove) {
	const Vector3 v = slide_frames(5, Vector3(3, -10, 0), Vector3(0, 1, 0), 0);
	// With no pass allowed and no axis locked the velocity comes back as it went in, and the body
	// hangs at its start height.
	EXPECT_EQ(v, Vector3(3, -10, 0));
	EXPECT_EQ(character->get_global_transform().origin, Vector3(0, 1, 0));
}

TEST_F(KinematicBodyWorldTest, TestMoveAsksTheSpaceAndNeedsTheTree) {
	frame();
	// The underside is at y = 0.5, so a motion of 2 down reaches the floor while 0.2 up meets
	// nothing. Neither question moves the character.
	EXPECT_TRUE(character->test_move(character->get_global_transform(), Vector3(0, -2, 0)));
	EXPECT_FALSE(character->test_move(character->get_global_transform(), Vector3(0, 0.2f, 0)));
	EXPECT_EQ(character->get_global_transform().origin, Vector3(0, 1, 0));
	root->remove_child(character);
	{
		ReportCapture capture;
		// Outside the tree there is no space to ask, so the call reports and answers false, the
		// same value as for a free path.
		EXPECT_FALSE(character->test_move(Transform(), Vector3(0, -2, 0)));
		EXPECT_TRUE(capture.has_condition("Condition \"!is_inside_tree()\" is true. Returned: false"));
		EXPECT_EQ(capture.last().function, "test_move");
	}
	root->add_child(character);
}

} // namespace
