// A rigid body's step callback and contact monitor, fed by a scripted body state, then the
// same scene on the built-in server: a sphere dropped on a box floor.

#include "core/class_db.h"
#include "core/os/memory.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/physics_node_test_support.h"
#include "tests/test_utils.h"

namespace {

// Records the monitor's signals as text, in the order emitted.
class ContactRecorder : public Object {
	ZARVO_CLASS(ContactRecorder, Object);

protected:
	static void register_methods() {
		ClassDB::bind_method("entered", &ContactRecorder::entered);
		ClassDB::bind_method("exited", &ContactRecorder::exited);
		ClassDB::bind_method("shape_entered", &ContactRecorder::shape_entered);
		ClassDB::bind_method("shape_exited", &ContactRecorder::shape_exited);
		ClassDB::bind_method("sleep", &ContactRecorder::sleep);
	}

public:
	std::vector<std::string> events;
	// Optional hook that entered() runs after storing its text, so a test can act on the body
	// while that body is still emitting the signal.
	std::function<void()> on_entered;

	// Returns "null" when the argument is null or is not a Node, so a handler can record the event
	// without dereferencing the result of a failed cast.
	static std::string name(Object *p_node) {
		Node *node = Object::cast_to<Node>(p_node);
		return node ? std::string(String(node->get_name()).utf8().get_data()) : "null";
	}
	void entered(Object *p_node) {
		events.push_back("entered " + name(p_node));
		if (on_entered) {
			on_entered();
		}
	}
	void exited(Object *p_node) { events.push_back("exited " + name(p_node)); }
	// The RID is ignored. The text gives the other body's shape first and the watched body's own
	// shape second, so "shape_entered Floor 2 1" means floor shape 2 against local shape 1.
	void shape_entered(RID, Object *p_node, int p_body_shape, int p_local_shape) {
		events.push_back("shape_entered " + name(p_node) + " " + std::to_string(p_body_shape) + " " +
				std::to_string(p_local_shape));
	}
	void shape_exited(RID, Object *p_node, int p_body_shape, int p_local_shape) {
		events.push_back("shape_exited " + name(p_node) + " " + std::to_string(p_body_shape) + " " +
				std::to_string(p_local_shape));
	}
	void sleep() { events.push_back("sleeping_state_changed"); }

	void watch(RigidBody *p_body) {
		p_body->connect("body_entered", this, "entered");
		p_body->connect("body_exited", this, "exited");
		p_body->connect("body_shape_entered", this, "shape_entered");
		p_body->connect("body_shape_exited", this, "shape_exited");
		p_body->connect("sleeping_state_changed", this, "sleep");
	}
	// Swapping empties the log, so each expectation compares just the events emitted since the
	// previous take().
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(events);
		return out;
	}
};

class RigidBodyStateTest : public PhysicsNodeFixture {
protected:
	ContactRecorder *recorder = nullptr;
	// Passed to the callback by the tests. Its contacts stay in place from one call to the next
	// until a test clears them, so calling again without changes stands for a step with the same
	// touching set.
	ScriptedBodyState state;

	// Registered before the first test starts, whose leak count would see the registry grow.
	static void SetUpTestSuite() { ClassDB::register_class<ContactRecorder>(); }
	void SetUp() override {
		PhysicsNodeFixture::SetUp();
		recorder = new_object<ContactRecorder>();
	}
	// Undoes SetUp in reverse: the recorder goes before the base fixture finishes.
	void TearDown() override {
		free_object(recorder);
		PhysicsNodeFixture::TearDown();
	}
	// Appends to the scripted contacts without clearing earlier ones. The entry holds the local
	// shape before the collider's, the reverse of the parameters here: touch(floor, 2, 1) stores
	// local 1, collider 2. p_times repeats the same pair, like several contact points between two
	// shapes.
	void touch(Node *p_other, int p_collider_shape, int p_local_shape, int p_times = 1) {
		for (int i = 0; i < p_times; i++) {
			state.contacts.push_back({ RID(), p_other->get_instance_id(), p_local_shape, p_collider_shape });
		}
	}
	// A body in the tree, monitoring, watched by the recorder.
	RigidBody *monitored() {
		RigidBody *body = make<RigidBody>("Body", root);
		body->set_contact_monitor(true);
		recorder->watch(body);
		return body;
	}
};

// Checks the order inside one callback: the state is copied to the node, the script runs and may
// change it, and the contacts are compared last.
TEST_F(RigidBodyStateTest, TheCallbackCopiesStateThenRunsTheScriptThenContacts) {
	RigidBody *body = monitored();
	StaticBody *floor = make<StaticBody>("Floor", root);
	// One shared log for the state's getters, the script and the signal hook, which makes their
	// relative order comparable in a single vector.
	std::vector<std::string> reads;
	FunctionScriptInstance *script = new_object<FunctionScriptInstance>();
	script->method = "_integrate_forces";
	script->function = [&](const Variant **p_args, int p_count) {
		reads.push_back("_integrate_forces " + std::to_string(p_count));
		EXPECT_EQ(Object::cast_to<PhysicsDirectBodyState>(*p_args[0]), &state);
		// The node's velocity setters write into the state while it runs.
		body->set_linear_velocity(Vector3(0, 7, 0));
		EXPECT_EQ(body->get_linear_velocity(), Vector3(0, 7, 0));
		// The state's position is already on the node when the script runs, so the script sees
		// this step's transform.
		EXPECT_EQ(Vector3(body->get_global_transform().origin), Vector3(1, 2, 3));
	};
	body->set_script_instance(script);
	recorder->on_entered = [&]() { reads.push_back("body_entered"); };

	state.reads = &reads;
	state.transform = Transform(Basis(), Vector3(1, 2, 3));
	state.linear_velocity = Vector3(0, -1, 0);
	state.angular_velocity = Vector3(0, 0, 1);
	state.inverse_inertia = Basis(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2));
	// A new body is awake, so this is a change and has to produce sleeping_state_changed.
	state.sleeping = true;
	touch(floor, 0, 0);
	tree->iteration(STEP); // the transforms of entering the tree go out first
	physics->take();
	body->_direct_state_changed(&state);

	// The contacts are read after "_integrate_forces 1", so anything the script does to the
	// monitor takes effect before the comparison.
	const std::vector<std::string> expected = { "transform", "linear_velocity", "angular_velocity", "inertia", "sleeping",
		"sleeping", "_integrate_forces 1", "contacts", "contacts", "contacts", "body_entered" };
	EXPECT_EQ(reads, expected);
	// The setter called by the script replaced the scripted (0, -1, 0) in the state itself.
	EXPECT_EQ(state.linear_velocity, Vector3(0, 7, 0));
	EXPECT_EQ(body->get_angular_velocity(), Vector3(0, 0, 1));
	EXPECT_EQ(body->get_inverse_inertia_tensor(), state.inverse_inertia);
	EXPECT_TRUE(body->is_sleeping());
	EXPECT_EQ(recorder->take(), (std::vector<std::string>{ "sleeping_state_changed", "entered Floor", "shape_entered Floor 0 0" }));
	// The node followed the server: nothing was sent back.
	tree->iteration(STEP);
	EXPECT_TRUE(physics->with("body_set_state").empty());

	// Outside the callback the setters reach the server again.
	body->set_linear_velocity(Vector3(1, 0, 0));
	EXPECT_EQ(physics->with("body_set_state"), std::vector<std::string>{ "body_set_state 1 (1 0 0)" });
	root->remove_child(body);
	free_object(body);
}

TEST_F(RigidBodyStateTest, ANonStateArgumentIsRefusedAndChangesNothing) {
	RigidBody *body = make<RigidBody>("Body");
	body->set_linear_velocity(Vector3(1, 1, 1));
	ReportCapture capture;
	// The recorder is an Object but no body state, so the cast gives null, as it does for the
	// nullptr passed next. Each call adds one report and leaves the velocity alone.
	body->call("_direct_state_changed", Variant(static_cast<Object *>(recorder)));
	body->_direct_state_changed(nullptr);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!state\" is true.");
	EXPECT_EQ(body->get_linear_velocity(), Vector3(1, 1, 1));
	free_object(body);
}

TEST_F(RigidBodyStateTest, NewPairsEnterOncePerContactAndLastPairsExitBodyFirst) {
	RigidBody *body = monitored();
	StaticBody *floor = make<StaticBody>("Floor", root);
	StaticBody *wall = make<StaticBody>("Wall", root);

	// Four contacts with the same shape pair: the body enters once, while the pair is signalled
	// once per contact on the step in which it first appears.
	touch(floor, 0, 0, 4);
	body->_direct_state_changed(&state);
	EXPECT_EQ(recorder->take(), (std::vector<std::string>{ "entered Floor", "shape_entered Floor 0 0", "shape_entered Floor 0 0",
										"shape_entered Floor 0 0", "shape_entered Floor 0 0" }));
	// The pair is already known, so the same four contacts are silent this time.
	body->_direct_state_changed(&state);
	EXPECT_TRUE(recorder->take().empty());

	// Two pairs with the floor; the wall starts as the floor's second pair ends.
	touch(floor, 1, 0);
	body->_direct_state_changed(&state);
	EXPECT_EQ(recorder->take(), std::vector<std::string>{ "shape_entered Floor 1 0" });
	// The floor keeps pair 0 0, now with one contact instead of four, which signals nothing. Its
	// pair 1 0 is gone, but the floor still touches, so there is no body exit. Ended pairs are
	// signalled before the wall's new one.
	state.contacts.clear();
	touch(floor, 0, 0);
	touch(wall, 0, 0);
	body->_direct_state_changed(&state);
	EXPECT_EQ(recorder->take(), (std::vector<std::string>{ "shape_exited Floor 1 0", "entered Wall", "shape_entered Wall 0 0" }));
	Array colliding = body->get_colliding_bodies();
	EXPECT_EQ(colliding.size(), 2);

	// With no contacts left each body loses its last pair, and its body exit comes before the exit
	// of that pair.
	state.contacts.clear();
	body->_direct_state_changed(&state);
	EXPECT_EQ(recorder->take(), (std::vector<std::string>{ "exited Floor", "shape_exited Floor 0 0", "exited Wall",
										"shape_exited Wall 0 0" }));
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
	EXPECT_EQ(floor->get_incoming_connections().size(), 0);
	root->remove_child(body);
	free_object(body);
}

TEST_F(RigidBodyStateTest, SignalHandlersCannotSwitchTheMonitorOff) {
	RigidBody *body = monitored();
	StaticBody *floor = make<StaticBody>("Floor", root);
	ReportCapture capture;
	// The handler runs while the monitor is locked for emitting. Switching it off there would
	// destroy the data being walked, so the call is reported and the monitor stays on.
	recorder->on_entered = [&]() { body->set_contact_monitor(false); };
	touch(floor, 0, 0);
	body->_direct_state_changed(&state);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"contact_monitor->locked\" is true.");
	EXPECT_TRUE(body->is_contact_monitor_enabled());

	// From the script's integration it works, and that step's update is skipped.
	recorder->on_entered = nullptr;
	FunctionScriptInstance *script = new_object<FunctionScriptInstance>();
	script->method = "_integrate_forces";
	script->function = [&](const Variant **, int) { body->set_contact_monitor(false); };
	body->set_script_instance(script);
	// The floor was touching on the previous step, so an update with no contacts would emit its
	// exits. The empty log afterwards shows that the update did not run.
	state.contacts.clear();
	recorder->take();
	body->_direct_state_changed(&state);
	EXPECT_FALSE(body->is_contact_monitor_enabled());
	EXPECT_TRUE(recorder->take().empty());
	EXPECT_EQ(floor->get_incoming_connections().size(), 0);
	// Called for its report: with the monitor off it returns an empty array.
	body->get_colliding_bodies();
	EXPECT_EQ(capture.last().condition, "Condition \"!contact_monitor\" is true. Returned: Array()");
	root->remove_child(body);
	free_object(body);
}

TEST_F(RigidBodyStateTest, TouchingNodesLeavingAndReenteringTheTreeSignalAtOnce) {
	RigidBody *body = monitored();
	Spatial *holder = make<Spatial>("Holder", root);
	StaticBody *floor = make<StaticBody>("Floor", root);
	// Two different pairs, 0 0 and 2 1, so the signals below have to reproduce both of them and
	// their order.
	touch(floor, 0, 0);
	touch(floor, 2, 1);
	body->_direct_state_changed(&state);
	recorder->take();

	// No state callback runs from here on, so the signals come from the floor leaving and entering
	// the tree.
	root->remove_child(floor);
	EXPECT_EQ(recorder->take(), (std::vector<std::string>{ "exited Floor", "shape_exited Floor 0 0", "shape_exited Floor 2 1" }));
	// The pairs were kept while the floor was outside the tree, and a different parent makes no
	// difference to them.
	holder->add_child(floor);
	EXPECT_EQ(recorder->take(), (std::vector<std::string>{ "entered Floor", "shape_entered Floor 0 0", "shape_entered Floor 2 1" }));
	root->remove_child(body);
	free_object(body);
}

TEST_F(RigidBodyStateTest, EntriesWhoseIdNamesNoNodeAreDropped) {
	RigidBody *body = monitored();
	StaticBody *floor = make<StaticBody>("Floor", root);
	ReportCapture capture;
	// A collider that is no node: nothing is watched or signalled.
	state.contacts.push_back({ RID(), recorder->get_instance_id(), 0, 0 });
	touch(floor, 0, 0);
	body->_direct_state_changed(&state);
	// Only the floor counts; the recorder's id resolves to an object that is not a node.
	EXPECT_EQ(body->get_colliding_bodies().size(), 1);

	// A freed touching node signals as it leaves the tree; the next update drops its
	// entry instead of trying to remove its pairs every step.
	recorder->take();
	// The deletion is deferred to the next tree iteration, and the exit signals are emitted during
	// it.
	floor->queue_delete();
	tree->iteration(STEP);
	EXPECT_EQ(recorder->take(), (std::vector<std::string>{ "exited Floor", "shape_exited Floor 0 0" }));
	state.contacts.clear();
	// Dropping the floor's entry may release memory, so the check below allows the count to fall
	// but not to rise.
	const uint64_t before = Memory::get_live_blocks();
	body->_direct_state_changed(&state);
	body->_direct_state_changed(&state);
	EXPECT_LE(Memory::get_live_blocks(), before);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(body->get_colliding_bodies().size(), 0);
	root->remove_child(body);
	free_object(body);
}

TEST_F(RigidBodyStateTest, AStepsWithAnUnchangedTouchingSetUseNoHeap) {
	RigidBody *body = monitored();
	StaticBody *floor = make<StaticBody>("Floor", root);
	touch(floor, 0, 0, 3);
	touch(floor, 1, 2);
	// The first update builds the entries and allocates for them, so it stays outside the measured
	// part.
	body->_direct_state_changed(&state);
	const uint64_t before = Memory::get_live_blocks();
	for (int i = 0; i < 10; i++) {
		body->_direct_state_changed(&state);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
	root->remove_child(body);
	free_object(body);
}

// The built-in server runs the same scene: a sphere from y = 2 onto a box floor.
TEST_F(RigidBodyStateTest, ASphereDroppedOnAFloorEntersItOnceAndRests) {
	StaticBody *floor = make<StaticBody>("Floor", root);
	CollisionShape *floor_shape = make<CollisionShape>("Shape", floor);
	Ref<BoxShape> box;
	box.create_new();
	box->set_extents(Vector3(10, 0.5f, 10));
	floor_shape->set_shape(box);
	// The box reaches 0.5 above its centre, so a centre at -0.5 puts its top at y = 0. The sphere
	// of radius 0.5 should then rest with its centre at y = 0.5.
	floor->set_transform(Transform(Basis(), Vector3(0, -0.5f, 0)));

	RigidBody *ball = make<RigidBody>("Ball");
	CollisionShape *ball_shape = make<CollisionShape>("Shape", ball);
	Ref<SphereShape> sphere;
	sphere.create_new();
	sphere->set_radius(0.5f);
	ball_shape->set_shape(sphere);
	ball->set_transform(Transform(Basis(), Vector3(0, 2, 0)));
	// Monitor and recorder are set up before the ball enters the tree, so the first contact cannot
	// be missed.
	ball->set_contact_monitor(true);
	ball->set_max_contacts_reported(4);
	recorder->watch(ball);
	root->add_child(ball);

	ReportCapture capture;
	// The same refused switch-off as in the scripted test, this time from a callback made by the
	// real server.
	recorder->on_entered = [&]() { ball->set_contact_monitor(false); };
	physics->recording = false;
	for (int i = 0; i < 180; i++) {
		frame();
	}
	const std::vector<std::string> events = recorder->take();
	ASSERT_FALSE(events.empty());
	EXPECT_EQ(events[0], "entered Floor");
	int entered = 0;
	for (const std::string &e : events) {
		entered += e == "entered Floor";
		// The prefix matches "exited Floor" but not "shape_exited Floor 0 0": shape pairs may
		// change while the ball settles, but the body must not leave.
		EXPECT_NE(e.compare(0, 6, "exited"), 0) << e;
	}
	EXPECT_EQ(entered, 1);
	EXPECT_TRUE(capture.has_condition("Condition \"contact_monitor->locked\" is true."));
	EXPECT_TRUE(ball->is_contact_monitor_enabled());
	const Array colliding = ball->get_colliding_bodies();
	ASSERT_EQ(colliding.size(), 1);
	EXPECT_EQ(Object::cast_to<Object>(colliding[0]), floor);
	EXPECT_NEAR(ball->get_global_transform().origin.y, 0.5f, 0.05f);
	EXPECT_NEAR(ball->get_linear_velocity().y, 0.0f, 0.05f);
	root->remove_child(ball);
	free_object(ball);
}

} // namespace
