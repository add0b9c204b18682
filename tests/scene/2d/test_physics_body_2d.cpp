// The 2D bodies: static bodies' velocities and materials with the deprecated friction and
// bounce, collision exceptions, the rigid body's modes, mass and weight, its per-step
// synchronisation and contact monitor, and the kinematic body's slides on scripted and on
// real motion tests.
#include <gtest/gtest.h>

#include "core/engine.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "tests/scene/2d/physics_2d_nodes_test_support.h"
#include "tests/test_utils.h"

namespace {

using Lines = std::vector<std::string>;

// Drives static, rigid and kinematic 2D bodies and checks both the nodes' own values and the text
// log of the calls they make to the physics server. Kinematic moves are scripted by queueing
// results from hit and miss in ps->motions, with ps->separations beside them for slides; rigid
// steps are scripted by passing a ScriptedBodyState2D to _direct_state_changed. Two tests script
// nothing and let real boxes meet. Tests that move a kinematic body call in_physics_frame first,
// and TearDown frees the engine which that creates.
class PhysicsBody2DTest : public Physics2DNodeFixture {
protected:
	// Stays null in a test that never calls in_physics_frame, which is why TearDown checks it.
	Engine *engine = nullptr;

	void TearDown() override {
		if (engine) {
			free_object(engine);
		}
		Physics2DNodeFixture::TearDown();
	}
	// Motion steps of 1/60 s, as in a physics frame.
	void in_physics_frame() {
		// Call this at most once in a test: a second call would overwrite the pointer, and
		// TearDown would free only the newer engine.
		engine = new_object<Engine>();
		// This sets the step that velocities are multiplied by, so a slide at 180 asks for a
		// motion of 3 units and one at 120 for 2. The scripted motions below are chosen to match.
		tree->iteration(1.0f / 60.0f);
		engine->set_in_physics_frame(true);
	}
	// Extents are half sizes: (10, 10) makes a box 20 units wide and high.
	static Ref<RectangleShape2D> box(const Vector2 &p_extents) {
		Ref<RectangleShape2D> b;
		b.create_new();
		b->set_extents(p_extents);
		return b;
	}
	// The shape and the position are set before the body joins the tree, so it enters complete and
	// in its place. The body belongs to root afterwards.
	template <class T>
	T *body_with_box(const char *p_name, const Vector2 &p_at, const Vector2 &p_extents) {
		T *body = make<T>(p_name);
		CollisionShape2D *shape = make<CollisionShape2D>("Shape");
		shape->set_shape(box(p_extents));
		body->add_child(shape);
		body->set_position(p_at);
		root->add_child(body);
		return body;
	}
	// Scripts a motion test that was stopped: p_travel is the part covered and p_remainder the
	// part left to slide. The collider stays unset, so a test that needs one fills it in
	// afterwards.
	static Physics2DNodeCallLog::Motion hit(const Vector2 &p_travel, const Vector2 &p_remainder, const Vector2 &p_normal) {
		Physics2DNodeCallLog::Motion m;
		m.collided = true;
		m.result.motion = p_travel;
		m.result.remainder = p_remainder;
		m.result.collision_normal = p_normal;
		return m;
	}
	// Scripts a motion test that met nothing. The body moves by p_motion, whatever motion it asked
	// for, so the value has to agree with the velocity used in the test.
	static Physics2DNodeCallLog::Motion miss(const Vector2 &p_motion) {
		Physics2DNodeCallLog::Motion m;
		m.result.motion = p_motion;
		return m;
	}
};

} // namespace

// The deprecation warnings are counted once per process, so a test that runs earlier and triggers
// them through a StaticBody2D would change the counts expected here.
TEST_F(PhysicsBody2DTest, StaticFrictionAndBounceWarnOncePerMethodThenCheckThenMakeAMaterial) {
	StaticBody2D *body = make<StaticBody2D>("Body");
	EXPECT_EQ(ps->body_get_mode(body->get_rid()), Physics2DServer::BODY_MODE_STATIC);
	const std::string b = r(body);
	ReportCapture capture;
	ps->calls.clear();
	body->set_friction(1.0f); // The neutral value without a material: silent, nothing made.
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(body->get_physics_material_override().is_null());

	// The warning is raised before the range check, so even a refused value reports twice and uses
	// up the one warning of this method. No material is made for it.
	body->set_bounce(1.5f);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].kind, ERR_KIND_WARNING);
	EXPECT_EQ(capture.reports[0].message,
			"The method set_bounce has been deprecated and will be removed in the future, use physics material instead.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"p_bounce < 0 || p_bounce > 1\" is true.");
	EXPECT_TRUE(body->get_physics_material_override().is_null());

	// This method has a warning of its own, hence the third report. The new material goes in with
	// bounce 0 and friction 1 and only then receives 0.5, which gives two pairs of calls: 0 and 1,
	// then 0 and 0.5.
	body->set_friction(0.5f);
	EXPECT_EQ(capture.count(), 3u);
	ASSERT_TRUE(body->get_physics_material_override().is_valid());
	// Installing reloads (bounce, then friction), and so does the material's change.
	EXPECT_EQ(ps->with("body_set_param"), (Lines{ "body_set_param " + b + " 0 0", "body_set_param " + b + " 1 1", "body_set_param " + b + " 0 0", "body_set_param " + b + " 1 0.5" }));
	body->set_friction(0.25f);
	EXPECT_EQ(capture.count(), 3u); // Once per process and method.

	ps->calls.clear();
	// Roughness reaches the server as the sign of the friction, so 0.25 is sent as -0.25.
	body->get_physics_material_override()->set_rough(true);
	EXPECT_EQ(ps->with("body_set_param").back(), "body_set_param " + b + " 1 -0.25");
	EXPECT_EQ(body->get_friction(), 0.25f); // The raw value, not negated.

	ps->calls.clear();
	// Holding a reference keeps the material alive after the body lets go of it, so that it can
	// still be changed below. Without a material the body sends the neutral bounce 0 and friction
	// 1.
	Ref<PhysicsMaterial> old = body->get_physics_material_override();
	body->set_physics_material_override(Ref<PhysicsMaterial>());
	EXPECT_EQ(ps->with("body_set_param"), (Lines{ "body_set_param " + b + " 0 0", "body_set_param " + b + " 1 1" }));
	ps->calls.clear();
	old->set_friction(0.1f); // No longer connected.
	EXPECT_TRUE(ps->with("body_set_param").empty());

	ps->calls.clear();
	body->set_constant_linear_velocity(Vector2(3, 0));
	EXPECT_EQ(ps->calls, Lines{ "body_set_state " + b + " 1 (3 0)" });
	free_object(body);
}

TEST_F(PhysicsBody2DTest, CollisionExceptionsAreOneSidedAndRefuseNonBodies) {
	StaticBody2D *a = make<StaticBody2D>("A");
	RigidBody2D *b = make<RigidBody2D>("B");
	Area2D *area = make<Area2D>("Area");
	{
		ReportCapture capture;
		// An area is a valid node but not a physics body, so it fails the check after the cast,
		// while null is caught earlier with a message of its own.
		a->add_collision_exception_with(area);
		EXPECT_EQ(capture.last().condition, "Condition \"!physics_body\" is true.");
		a->add_collision_exception_with(nullptr);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_node\" is null.");
	}
	// Only the list of a changes. The list of b stays empty, so the removal is made on a as well.
	a->add_collision_exception_with(b);
	Array ex = a->get_collision_exceptions();
	ASSERT_EQ(ex.size(), 1);
	EXPECT_EQ(static_cast<Object *>(ex[0]), static_cast<Object *>(b));
	EXPECT_EQ(b->get_collision_exceptions().size(), 0);
	a->remove_collision_exception_with(b);
	EXPECT_EQ(a->get_collision_exceptions().size(), 0);
	free_object(area);
	free_object(b);
	free_object(a);
}

TEST_F(PhysicsBody2DTest, RigidModesMapToServerModesAndBadValuesAreRefused) {
	RigidBody2D *body = make<RigidBody2D>("Body");
	// Indexed by the number of the node's mode, so a change to the order of RigidBody2D::Mode
	// needs the same change here. The loop ends on 3, kinematic, which is the mode that the
	// refused 7 must leave in place.
	const Physics2DServer::BodyMode expected[4] = { Physics2DServer::BODY_MODE_RIGID, Physics2DServer::BODY_MODE_STATIC,
		Physics2DServer::BODY_MODE_CHARACTER, Physics2DServer::BODY_MODE_KINEMATIC };
	for (int m = 0; m < 4; m++) {
		body->set_mode(RigidBody2D::Mode(m));
		EXPECT_EQ(ps->body_get_mode(body->get_rid()), expected[m]) << m;
	}
	ReportCapture capture;
	// Out of range: refused, not stored unsent.
	body->set_mode(RigidBody2D::Mode(7));
	EXPECT_EQ(body->get_mode(), RigidBody2D::MODE_KINEMATIC);
	EXPECT_EQ(capture.count(), 1u);

	EXPECT_FLOAT_EQ(body->get_weight(), 9.8f);
	// Weight is not stored apart from mass but converted through gravity. At 9.8 per unit of mass,
	// a weight of 19.6 sets the mass to 2.
	body->set_weight(19.6f);
	EXPECT_FLOAT_EQ(body->get_mass(), 2.0f);
	EXPECT_FLOAT_EQ(body->get_weight(), 19.6f);
	// Turning a weight into a mass divides by gravity, so a gravity of 0 is refused and the mass
	// stays at 2.
	settings->set_setting("physics/2d/default_gravity", 0);
	body->set_weight(5.0f);
	EXPECT_EQ(capture.last().condition, "Condition \"gravity <= 0\" is true.");
	EXPECT_FLOAT_EQ(body->get_mass(), 2.0f);

	// Negative damping is allowed down to and including -1. So -0.5 is stored, and -1.5 is refused
	// without touching it.
	body->set_linear_damp(-0.5f);
	body->set_linear_damp(-1.5f);
	EXPECT_EQ(capture.last().condition, "Condition \"p_linear_damp < -1\" is true.");
	EXPECT_EQ(body->get_linear_damp(), -0.5f);

	// Both values lie just outside the range of 0 to MAX_CONTACTS_REPORTED, so the count keeps its
	// default of 0.
	body->set_max_contacts_reported(-1);
	body->set_max_contacts_reported(RigidBody2D::MAX_CONTACTS_REPORTED + 1);
	EXPECT_EQ(body->get_max_contacts_reported(), 0);
	body->set_max_contacts_reported(3);
	EXPECT_EQ(ps->body_get_max_contacts_reported(body->get_rid()), 3);
	free_object(body);
}

TEST_F(PhysicsBody2DTest, SynchronisationTakesTheStateAndSkipsTheTransformWhenKinematic) {
	RigidBody2D *body = make<RigidBody2D>("Body");
	root->add_child(body);
	SignalLog log;
	log.listen(body, { "sleeping_state_changed" });
	ScriptedBodyState2D *state = new_object<ScriptedBodyState2D>();
	state->transform = Transform2D(0, Vector2(5, 6));
	state->linear_velocity = Vector2(1, 2);
	state->sleeping = true;
	// Delivers the transform changes left from entering the tree, so that the log cleared next
	// holds only what the synchronisation itself causes.
	tree->flush_transform_changes();
	ps->calls.clear();
	body->_direct_state_changed(state);
	EXPECT_EQ(body->get_position(), Vector2(5, 6));
	EXPECT_EQ(body->get_linear_velocity(), Vector2(1, 2));
	EXPECT_TRUE(body->is_sleeping());
	EXPECT_EQ(log.lines, Lines{ "sleeping_state_changed" });
	tree->flush_transform_changes();
	EXPECT_TRUE(ps->with("body_set_state").empty()); // Not sent back to the server.

	// A kinematic body is placed by its node, so the state's (50, 60) is ignored and (5, 6) stays,
	// while the velocity is still taken over.
	body->set_mode(RigidBody2D::MODE_KINEMATIC);
	state->transform = Transform2D(0, Vector2(50, 60));
	state->linear_velocity = Vector2(7, 0);
	body->_direct_state_changed(state);
	EXPECT_EQ(body->get_position(), Vector2(5, 6));
	EXPECT_EQ(body->get_linear_velocity(), Vector2(7, 0));

	ReportCapture capture;
	// The argument is a plain Object pointer, so any object can be passed. One that is not a body
	// state fails the cast and is reported.
	body->_direct_state_changed(body);
	EXPECT_EQ(capture.last().condition, "Condition \"!state\" is true.");
	free_object(state);
	free_object(body);
}

TEST_F(PhysicsBody2DTest, ContactMonitorOrdersItsSignalsAndForgetsObjectsThatAreNotNodes) {
	RigidBody2D *body = make<RigidBody2D>("Body");
	StaticBody2D *floor = make<StaticBody2D>("Floor");
	root->add_child(body);
	root->add_child(floor);
	body->set_contact_monitor(true);
	SignalLog log;
	log.listen(body, { "body_entered", "body_exited", "body_shape_entered", "body_shape_exited" });
	ScriptedBodyState2D *state = new_object<ScriptedBodyState2D>();
	Object *plain = new_object<Object>();
	// The last two fields are the shape on the monitoring body and then the shape on the other
	// one. The shape signals print them in the opposite order.
	const ScriptedBodyState2D::Contact on_floor = { floor->get_rid(), floor->get_instance_id(), 0, 0 };
	const ScriptedBodyState2D::Contact on_plain = { RID(), plain->get_instance_id(), 0, 2 };

	// Two contacts of one pair in the first step: entered once, the shape signal twice.
	state->contacts = { on_floor, on_floor, on_plain };
	body->_direct_state_changed(state);
	EXPECT_EQ(log.lines, (Lines{ "body_entered Floor", "body_shape_entered rid Floor 0 0", "body_shape_entered rid Floor 0 0" }));
	// The list counts the floor and the plain object, although only the floor emitted signals.
	EXPECT_EQ(body->get_colliding_bodies().size(), 2);

	// The contact ends: exited before the last shape exit. The plain object emits
	// nothing and its entry goes with its last contact.
	log.lines.clear();
	state->contacts = {};
	body->_direct_state_changed(state);
	// The shape pair was entered twice but is tracked once, so it leaves with a single shape exit.
	EXPECT_EQ(log.lines, (Lines{ "body_exited Floor", "body_shape_exited rid Floor 0 0" }));
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);

	// Switching the monitor off from one of its handlers is refused.
	ReportCapture capture;
	// The handler runs while the monitor is still working through its contacts and is locked.
	// Switching it off there would remove the data in use, so the call is refused and the monitor
	// stays on.
	log.on_signal = [&](const std::string &) { body->set_contact_monitor(false); };
	state->contacts = { on_floor };
	body->_direct_state_changed(state);
	EXPECT_EQ(capture.last().condition, "Condition \"contact_monitor->locked\" is true.");
	EXPECT_TRUE(body->is_contact_monitor_enabled());
	// Unhooked before the floor leaves the tree, since the signals that follow would run the
	// handler again.
	log.on_signal = nullptr;

	// The floor leaves the tree while touching: exits at once; back in, entered again.
	log.lines.clear();
	// No step runs between these two calls. The signals come from the floor leaving and entering
	// the tree, based on the contact that the monitor still holds.
	root->remove_child(floor);
	root->add_child(floor);
	EXPECT_EQ(log.lines, (Lines{ "body_exited Floor", "body_shape_exited rid Floor 0 0", "body_entered Floor", "body_shape_entered rid Floor 0 0" }));

	// A freed node's entry goes when its last contact ends, and nothing reaches it.
	free_object(floor);
	log.lines.clear();
	state->contacts = {};
	body->_direct_state_changed(state);
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
	// The contact still carries the instance id of the freed floor. No object is found under it,
	// so no signal can be sent.
	state->contacts = { on_floor };
	body->_direct_state_changed(state);
	EXPECT_TRUE(log.lines.empty());
	free_object(plain);
	free_object(state);
	free_object(body);
}

TEST_F(PhysicsBody2DTest, AContactPassWithManyContactsKeepsTheirOrder) {
	RigidBody2D *body = make<RigidBody2D>("Body");
	StaticBody2D *floor = make<StaticBody2D>("Floor");
	root->add_child(body);
	root->add_child(floor);
	body->set_contact_monitor(true);
	SignalLog log;
	log.listen(body, { "body_entered", "body_shape_entered" });
	ScriptedBodyState2D *state = new_object<ScriptedBodyState2D>();
	for (int i = 0; i < 300; i++) {
		// Numbering the shapes lets a line in the log be traced to its contact: the last one, i =
		// 299, has local shape 299 % 7 = 5 and reads "299 5". With one body_entered in front, that
		// makes 301 lines.
		state->contacts.push_back({ floor->get_rid(), floor->get_instance_id(), i % 7, i });
	}
	body->_direct_state_changed(state);
	ASSERT_EQ(log.lines.size(), 301u);
	EXPECT_EQ(log.lines[0], "body_entered Floor");
	EXPECT_EQ(log.lines[300], "body_shape_entered rid Floor 299 5");

	// One pair ends as another starts: the removal goes first.
	log.listen(body, { "body_exited", "body_shape_exited" });
	// Reduces the contacts to the pair of local shape 0 and floor shape 0, which was already held
	// from i = 0. The exits of the others are cleared from the log below.
	state->contacts = { { floor->get_rid(), floor->get_instance_id(), 0, 0 } };
	body->_direct_state_changed(state);
	log.lines.clear();
	// Because the old pair is removed before the new one is added, the floor is without contacts
	// for a moment. It therefore exits and enters again, although it was touching in both steps.
	state->contacts = { { floor->get_rid(), floor->get_instance_id(), 0, 1 } };
	body->_direct_state_changed(state);
	EXPECT_EQ(log.lines, (Lines{ "body_exited Floor", "body_shape_exited rid Floor 0 0", "body_entered Floor", "body_shape_entered rid Floor 1 0" }));
	free_object(state);
	free_object(floor);
	free_object(body);
}

TEST_F(PhysicsBody2DTest, SlidesClassifyFloorsWallsAndCeilingsAgainstUp) {
	in_physics_frame();
	KinematicBody2D *body = make<KinematicBody2D>("Body");
	root->add_child(body);
	struct Case {
		Vector2 normal;
		Vector2 up;
		bool floor, wall, ceiling;
	};
	// The calls below pass no floor angle, so the default of 45 degrees, 0.785398, applies, with a
	// tolerance of 0.01 on top.
	const float limit = 0.785398f + 0.01f; // At the limit: still a floor.
	const Case cases[] = {
		{ Vector2(0, -1), Vector2(0, -1), true, false, false },
		{ Vector2(std::sin(limit), -std::cos(limit)), Vector2(0, -1), true, false, false },
		{ Vector2(1, 0), Vector2(0, -1), false, true, false },
		{ Vector2(0, 1), Vector2(0, -1), false, false, true },
		{ Vector2(0, -1), Vector2(0, 0), false, true, false }, // Without up every contact is a wall.
	};
	for (const Case &c : cases) {
		// The step of 3 is split into 1 travelled and 2 left over. A case whose remainder slides
		// on needs a second pass, for which the miss is queued. It adds no collision, so the slide
		// count stays at 1.
		ps->motions = { hit(Vector2(0, 1), Vector2(0, 2), c.normal), miss(Vector2()) };
		ps->separations = { {}, {} };
		body->move_and_slide(Vector2(0, 180), c.up);
		EXPECT_EQ(body->is_on_floor(), c.floor) << c.normal.x;
		EXPECT_EQ(body->is_on_wall(), c.wall) << c.normal.x;
		EXPECT_EQ(body->is_on_ceiling(), c.ceiling) << c.normal.x;
		EXPECT_EQ(body->get_slide_count(), 1);
	}
	free_object(body);
}

TEST_F(PhysicsBody2DTest, SlidePassesStopOnSlopesTakeTheDeepestSeparationAndCountNoNegatives) {
	in_physics_frame();
	KinematicBody2D *body = make<KinematicBody2D>("Body");
	root->add_child(body);

	// Straight down onto a floor, less than 1 unit travelled: moved back, (0, 0) returned.
	ps->motions = { hit(Vector2(0.5f, 0.5f), Vector2(0, 2), Vector2(0, -1)) };
	ps->separations = { {} };
	EXPECT_EQ(body->move_and_slide(Vector2(0, 180), Vector2(0, -1), true), Vector2());
	EXPECT_TRUE(body->is_on_floor());
	// Only the sideways part of the travel is taken back: (0.5, 0.5) is about 0.71 long, and
	// removing (0.5, 0) leaves (0, 0.5).
	EXPECT_EQ(body->get_position(), Vector2(0, 0.5f));

	// The strictly deepest of the separations: a tie keeps the first.
	Physics2DServer::SeparationResult shallow, deep, tie;
	shallow.collision_depth = 1;
	deep.collision_depth = 3;
	deep.collision_normal = Vector2(0, -1);
	tie.collision_depth = 3;
	// A different normal from that of deep, so the recorded collision shows which of the two equal
	// depths was kept.
	tie.collision_normal = Vector2(1, 0);
	ps->motions = { miss(Vector2(0, 3)), miss(Vector2()) };
	ps->separations = { { Vector2(0, -1), { shallow, deep, tie } }, {} };
	body->move_and_slide(Vector2(0, 180), Vector2(0, -1));
	ASSERT_GE(body->get_slide_count(), 1);
	EXPECT_EQ(body->get_slide_collision_record(0).normal, Vector2(0, -1));
	EXPECT_EQ(body->get_slide_collision_record(0).travel, Vector2()); // A separation travels nothing.

	// A negative pass count runs no pass, as 0 does.
	for (int slides : { 0, -1 }) {
		ps->calls.clear();
		EXPECT_EQ(body->move_and_slide(Vector2(3, 4), Vector2(0, -1), false, slides), Vector2(3, 4));
		EXPECT_TRUE(ps->with("body_test_motion").empty());
		// The contact flags are cleared even when no pass runs. The separation before this loop
		// had a floor normal, and that result must not carry over.
		EXPECT_FALSE(body->is_on_floor());
	}
	ReportCapture capture;
	// The calls without passes also emptied the list of collisions, so index 0 is out of range: it
	// is reported and an empty reference comes back.
	EXPECT_TRUE(body->_get_slide_collision(0).is_null());
	EXPECT_NE(capture.last().condition.find("colliders.size()"), std::string::npos);
	free_object(body);
}

TEST_F(PhysicsBody2DTest, SnapsApplyOnlyFromAFloorAndSyncedMovesWarnThenGoOn) {
	in_physics_frame();
	KinematicBody2D *body = make<KinematicBody2D>("Body");
	root->add_child(body);
	// Not on a floor before the call: no snap test.
	ps->motions = { miss(Vector2(0, 3)) };
	ps->separations = { {} };
	ps->calls.clear();
	body->move_and_slide_with_snap(Vector2(0, 180), Vector2(0, 10), Vector2(0, -1));
	// A snap would have needed a second motion test, so a single one shows that it was skipped.
	EXPECT_EQ(ps->with("body_test_motion").size(), 1u);

	ReportCapture capture;
	body->set_sync_to_physics(true);
	ps->motions = { miss(Vector2(2, 0)) };
	ps->separations = { {} };
	ps->calls.clear();
	body->move_and_slide(Vector2(120, 0));
	EXPECT_EQ(capture.last().condition,
			"Functions move_and_slide and move_and_collide do not work together with 'sync to physics' option. Please read the documentation.");
	// The move went on: the server body moved, the node waits for the server's report.
	ASSERT_FALSE(ps->with("body_set_state").empty());
	// State 0 is the transform. Its origin (2, 3) adds the fall of 3 from the first move to the
	// 120 / 60 = 2 of this one.
	EXPECT_EQ(ps->with("body_set_state")[0], "body_set_state " + r(body) + " 0 [(1 0) (0 1) (2 3)]");
	EXPECT_EQ(body->get_position(), Vector2()); // Where the node entered the tree.
	free_object(body);
}

TEST_F(PhysicsBody2DTest, AKinematicBoxSettlesOnARealFloor) {
	in_physics_frame();
	body_with_box<StaticBody2D>("Floor", Vector2(0, 100), Vector2(200, 10));
	KinematicBody2D *body = body_with_box<KinematicBody2D>("Player", Vector2(0, 0), Vector2(10, 10));
	frame();
	// Each move covers 200 / 60, about 3.3 units, so the 80 units down take about 24 moves. The
	// bound of 60 ends the loop if the floor is never reached.
	for (int i = 0; i < 60 && !body->is_on_floor(); i++) {
		body->move_and_slide(Vector2(0, 200), Vector2(0, -1));
		frame();
	}
	EXPECT_TRUE(body->is_on_floor());
	EXPECT_EQ(body->get_floor_normal(), Vector2(0, -1));
	// The floor's top edge is at 100 - 10 = 90, and the box reaches 10 below its centre, so it
	// rests at 80.
	EXPECT_NEAR(body->get_position().y, 80.0f, 0.5f);
}

TEST_F(PhysicsBody2DTest, ARigidBoxLandsOnARealFloorWithItsMonitorOn) {
	body_with_box<StaticBody2D>("Floor", Vector2(0, 100), Vector2(200, 10));
	RigidBody2D *box = make<RigidBody2D>("Box");
	box->set_contact_monitor(true);
	// The default number of reported contacts is 0, which would leave the monitor nothing to work
	// with.
	box->set_max_contacts_reported(4);
	CollisionShape2D *shape = make<CollisionShape2D>("Shape");
	// The local variable box hides the fixture's helper of the same name, so the call has to be
	// qualified.
	shape->set_shape(PhysicsBody2DTest::box(Vector2(10, 10)));
	box->add_child(shape);
	root->add_child(box);
	SignalLog log;
	log.listen(box, { "body_entered" });
	for (int i = 0; i < 120; i++) {
		frame();
	}
	// A single entry also shows that the box did not lose the floor and touch it again while
	// settling.
	EXPECT_EQ(log.lines, Lines{ "body_entered Floor" });
	EXPECT_NEAR(box->get_position().y, 80.0f, 1.0f);
	ASSERT_EQ(box->get_colliding_bodies().size(), 1);
}

TEST_F(PhysicsBody2DTest, ScriptCollisionsAreReusedAndOutliveTheirBodySafely) {
	in_physics_frame();
	KinematicBody2D *body = make<KinematicBody2D>("Body");
	root->add_child(body);
	// The body is named as the owner of its own shape, and the owner is what get_local_shape
	// returns.
	body->shape_owner_add_shape(body->create_shape_owner(body), box(Vector2(5, 5)));
	ps->motions = { hit(Vector2(1, 0), Vector2(2, 0), Vector2(-1, 0)), hit(Vector2(0, 1), Vector2(0, 2), Vector2(0, -1)) };
	// Through the registered method, as a script calls it.
	const Variant v1 = body->call(StringName("move_and_collide"), Vector2(3, 0));
	Ref<KinematicCollision2D> first(Object::cast_to<KinematicCollision2D>(static_cast<Object *>(v1)));
	// This call refills the object that the first one returned, so first no longer describes the
	// first contact: its normal becomes (0, -1). The position adds up both travels, (1, 0) and (0,
	// 1).
	const Variant v2 = body->call(StringName("move_and_collide"), Vector2(0, 3));
	Ref<KinematicCollision2D> second(Object::cast_to<KinematicCollision2D>(static_cast<Object *>(v2)));
	ASSERT_TRUE(first.is_valid());
	EXPECT_EQ(first, second); // One object, holding the latest contact.
	EXPECT_EQ(first->get_normal(), Vector2(0, -1));
	EXPECT_EQ(first->get_local_shape(), body);
	EXPECT_EQ(body->get_position(), Vector2(1, 1));
	free_object(body);
	// The body is gone: its shape is no longer reached, the record still reads.
	EXPECT_EQ(first->get_local_shape(), nullptr);
	EXPECT_EQ(first->get_travel(), Vector2(0, 1));
}

TEST_F(PhysicsBody2DTest, RigidFrictionWarnsOnItsOwnAndReloadsBounceThenFriction) {
	RigidBody2D *body = make<RigidBody2D>("Body");
	const std::string b = r(body);
	ReportCapture capture;
	ps->calls.clear();
	body->set_friction(0.5f);
	// RigidBody2D keeps its warning apart from the one of StaticBody2D, so one report is expected
	// here even if the static body's test ran before.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().message,
			"The method set_friction has been deprecated and will be removed in the future, use physics material instead.");
	EXPECT_EQ(ps->with("body_set_param").back(), "body_set_param " + b + " 1 0.5");
	// A reload sends bounce and then friction, so the last two lines belong to the latest reload
	// and the bounce is the second from the end.
	EXPECT_EQ(ps->with("body_set_param")[ps->with("body_set_param").size() - 2], "body_set_param " + b + " 0 0");
	// As roughness does for friction, absorbency is sent as the sign of the bounce: 0.25 becomes
	// -0.25, while the getter still returns 0.25.
	body->get_physics_material_override()->set_absorbent(true);
	body->get_physics_material_override()->set_bounce(0.25f);
	EXPECT_EQ(ps->with("body_set_param")[ps->with("body_set_param").size() - 2], "body_set_param " + b + " 0 -0.25");
	EXPECT_EQ(body->get_bounce(), 0.25f);
	free_object(body);
}

TEST_F(PhysicsBody2DTest, TheFloorsSpeedIsReadLiveAtTheNextSlide) {
	in_physics_frame();
	KinematicBody2D *body = make<KinematicBody2D>("Body");
	RigidBody2D *platform = make<RigidBody2D>("Platform");
	root->add_child(body);
	root->add_child(platform);
	// The step of 60 / 60 = 1 is covered in full and nothing remains to slide, so one queued
	// motion is enough.
	Physics2DNodeCallLog::Motion landing = hit(Vector2(0, 1), Vector2(), Vector2(0, -1));
	landing.result.collider = platform->get_rid();
	landing.result.collider_velocity = Vector2(1, 0);
	ps->motions = { landing };
	ps->separations = { {} };
	body->move_and_slide(Vector2(0, 60), Vector2(0, -1));
	ASSERT_TRUE(body->is_on_floor());
	EXPECT_EQ(body->get_floor_velocity(), Vector2(1, 0));

	// The platform sped up since: the next slide carries the body at its speed now.
	platform->set_linear_velocity(Vector2(120, 0));
	ps->motions = { miss(Vector2()) };
	ps->separations = { {} };
	ps->calls.clear();
	// The body asks for no motion of its own, so the tested (2 0) is the platform's 120 / 60. The
	// velocity of (1, 0) kept from the landing would give less than 0.02.
	body->move_and_slide(Vector2(), Vector2(0, -1));
	const Lines tests = ps->with("body_test_motion");
	ASSERT_EQ(tests.size(), 1u);
	EXPECT_NE(tests[0].find(" (2 0) "), std::string::npos) << tests[0];
	free_object(platform);
	free_object(body);
}
