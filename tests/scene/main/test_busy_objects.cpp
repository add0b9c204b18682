// The busy state of objects the engine is at work on: notifications, signals, input, a
// physics step, an animation and a walk over children each mark what they work on for
// as long as they run, and a script's free() of a busy object waits for the next flush.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/project_settings.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

// Records, each time the engine calls it, whether the object it watches (itself when
// none is set) is busy, and whether a second one is.
class BusyProbe : public Node {
	ZARVO_CLASS(BusyProbe, Node);

	// Takes its arguments unseen, so the same method can serve a signal without arguments, an
	// animation key and the physics callback.
	Variant _record(const Variant **, int, Variant::CallError &) {
		record();
		return Variant();
	}
	void _input(const Ref<InputEvent> &) { record(); }

protected:
	static void register_methods() {
		ClassDB::bind_vararg_method<BusyProbe>("record", &BusyProbe::_record, MethodSignature("record"));
		ClassDB::bind_method("_input", &BusyProbe::_input);
	}
	void _notification(int p_what) {
		// Other notifications, such as those for entering the tree, are ignored, so seen holds
		// only the calls a test sets off.
		if (p_what == NOTIFICATION_BY_TEST) {
			record();
		}
	}

public:
	static constexpr int NOTIFICATION_BY_TEST = 9001;
	// Neither pointer is owned, and both objects must be alive whenever record() runs.
	Object *watched = nullptr;
	Object *also = nullptr;
	// One entry for each call of record(): comparing with { true } checks that it ran exactly once
	// as well as that the object was busy.
	std::vector<bool> seen;
	std::vector<bool> also_seen;

	void record() {
		seen.push_back((watched ? watched : this)->is_busy());
		if (also) {
			also_seen.push_back(also->is_busy());
		}
	}
};

class BusyEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<MainLoop>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<World>();
		ClassDB::register_class<World2D>();
		ClassDB::register_class<Animation>();
		ClassDB::register_class<AnimationPlayer>();
		ClassDB::register_class<InputEvent>();
		ClassDB::register_class<InputEventWithModifiers>();
		ClassDB::register_class<InputEventKey>();
		ClassDB::register_class<BusyProbe>();
		Node::init_node_hrcr();
	}
};

// Initialising this constant registers the environment before main() runs the tests. Googletest
// takes ownership of it, so it must not be deleted.
const ::testing::Environment *const busy_environment = ::testing::AddGlobalTestEnvironment(new BusyEnvironment);

// The settings and the queue are members, so they exist before SetUp() makes the tree and outlive
// its removal in TearDown().
class BusyObjects : public ::testing::Test {
protected:
	ProjectSettings settings;
	MessageQueue queue;
	SceneTree *tree = nullptr;

	void SetUp() override {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		free_object(tree);
		// Runs what the tree's end left in the queue before the queue itself is destroyed.
		queue.flush();
	}

	// The parent owns the new node, which is then freed with the tree.
	BusyProbe *add_probe(Node *p_parent) {
		BusyProbe *probe = new_object<BusyProbe>();
		probe->post_initialize();
		p_parent->add_child(probe);
		return probe;
	}
	Node *add_node(Node *p_parent) {
		Node *n = new_object<Node>();
		n->post_initialize();
		p_parent->add_child(n);
		return n;
	}
};

} // namespace

TEST_F(BusyObjects, ANotificationMarksItsTarget) {
	BusyProbe *probe = add_probe(tree->get_root());
	EXPECT_FALSE(probe->is_busy());
	probe->notification(BusyProbe::NOTIFICATION_BY_TEST);
	EXPECT_EQ(probe->seen, std::vector<bool>{ true });
	EXPECT_FALSE(probe->is_busy());
}

TEST_F(BusyObjects, ASignalMarksItsEmitterAndTheBranchAboveIt) {
	// The probe sits beside this branch, not in it, so the mark on the parent must come from the
	// emitter below it and not from the call to the probe.
	Node *parent = add_node(tree->get_root());
	Node *emitter = add_node(parent);
	BusyProbe *probe = add_probe(tree->get_root());
	probe->watched = emitter;
	probe->also = parent;
	emitter->add_user_signal(MethodSignature("ping"));
	emitter->connect("ping", probe, "record");
	emitter->emit_signal("ping");
	EXPECT_EQ(probe->seen, std::vector<bool>{ true });
	// Freeing the parent would free the emitter.
	EXPECT_EQ(probe->also_seen, std::vector<bool>{ true });
	EXPECT_FALSE(emitter->is_busy());
	EXPECT_FALSE(parent->is_busy());
}

TEST_F(BusyObjects, InputMarksTheNodeItReachesAndItsViewport) {
	// With watched left null the probe reports on itself, from inside its own _input().
	BusyProbe *probe = add_probe(tree->get_root());
	probe->also = tree->get_root();
	probe->set_process_input(true);
	Ref<InputEventKey> key;
	key.create_new();
	key->set_pressed(true);
	tree->input_event(key);
	EXPECT_EQ(probe->seen, std::vector<bool>{ true });
	EXPECT_EQ(probe->also_seen, std::vector<bool>{ true });
	EXPECT_FALSE(probe->is_busy());
}

TEST_F(BusyObjects, AnAnimationMarksItsPlayerAndTheNodesAboveIt) {
	Node *holder = add_node(tree->get_root());
	AnimationPlayer *player = new_object<AnimationPlayer>();
	player->post_initialize();
	holder->add_child(player);
	BusyProbe *probe = add_probe(holder);
	probe->watched = player;
	probe->also = holder;
	Ref<Animation> animation;
	animation.create_new();
	animation->set_length(1);
	const int track = animation->add_track(Animation::TYPE_METHOD);
	// The path is just the probe's name, so it is resolved from the holder, the parent of both the
	// player and the probe.
	animation->track_set_path(track, NodePath(String(probe->get_name())));
	Dictionary key;
	key["method"] = "record";
	key["args"] = Array();
	animation->track_insert_key(track, 0.0f, key);
	player->add_animation("a", animation);
	// The call has to happen inside advance(). A deferred one would run from the queue, after the
	// player had finished its work.
	player->set_method_call_mode(AnimationPlayer::ANIMATION_METHOD_CALL_IMMEDIATE);
	player->play("a");
	// Moves from 0 to 0.1 in an animation of length 1, so the key at 0 is passed once and one
	// entry is expected.
	player->advance(0.1f);
	EXPECT_EQ(probe->seen, std::vector<bool>{ true });
	EXPECT_EQ(probe->also_seen, std::vector<bool>{ true });
	EXPECT_FALSE(player->is_busy());
	EXPECT_FALSE(holder->is_busy());
}

TEST_F(BusyObjects, AWalkOverChildrenMarksTheWalkerAndTheBranchAboveIt) {
	Node *grandparent = add_node(tree->get_root());
	Node *parent = add_node(grandparent);
	BusyProbe *probe = add_probe(parent);
	// Gives the walk another child to visit after the probe. It has no "record" method, so the
	// probe still logs a single entry.
	add_node(parent);
	probe->watched = parent;
	probe->also = grandparent;
	// Called by name, not sent: only the walk marks anything.
	parent->propagate_call("record");
	EXPECT_EQ(probe->seen, std::vector<bool>{ true });
	EXPECT_EQ(probe->also_seen, std::vector<bool>{ true });
	EXPECT_FALSE(parent->is_busy());
	EXPECT_FALSE(grandparent->is_busy());
}

TEST_F(BusyObjects, FreeingABusyObjectWaitsForTheFlushAndTheRootIsKept) {
	Node *parent = add_node(tree->get_root());
	Node *emitter = add_node(parent);
	// The ids are taken while the nodes live: afterwards the pointers may dangle, and only a
	// lookup by id can tell whether the object is gone.
	const ObjectID parent_id = parent->get_instance_id();
	const ObjectID emitter_id = emitter->get_instance_id();
	{
		// Stands in for engine work on the emitter. The parent counts as busy too, because freeing
		// it would take the emitter along, so its free() is put off.
		Object::WorkScope work(emitter);
		EXPECT_TRUE(parent->free_by_script());
		EXPECT_TRUE((ObjectDB::get_instance(parent_id) != nullptr));
		EXPECT_TRUE(parent->is_queued_for_deletion());
		// A second free() while it waits queues nothing more.
		EXPECT_TRUE(parent->free_by_script());
	}
	// The work scope has ended here, but the nodes go only when the queue is flushed.
	queue.flush();
	EXPECT_FALSE((ObjectDB::get_instance(parent_id) != nullptr));
	EXPECT_FALSE((ObjectDB::get_instance(emitter_id) != nullptr));

	// Outside any work a free() is at once.
	Node *plain = add_node(tree->get_root());
	const ObjectID plain_id = plain->get_instance_id();
	EXPECT_TRUE(plain->free_by_script());
	EXPECT_FALSE((ObjectDB::get_instance(plain_id) != nullptr));

	// A counted object refuses free_by_script() and returns false; its references decide how long
	// it lives.
	Ref<Reference> counted;
	counted.create_new();
	EXPECT_FALSE(counted->free_by_script());

	Viewport *root = tree->get_root();
	const ObjectID root_id = root->get_instance_id();
	// Returns true although the root survives the flush, so the result does not say that the
	// object will be deleted.
	EXPECT_TRUE(root->free_by_script());
	queue.flush();
	EXPECT_TRUE((ObjectDB::get_instance(root_id) != nullptr));
}

// Runs without the fixture and its scene tree, so the test makes its own settings and server, and
// the probe, which has no parent, is freed by hand.
TEST(BusyPhysicsStep, TheBodysReceiverIsBusyWhileItsCallbackRuns) {
	ProjectSettings settings;
	Physics2DServerSW *ps = new_object<Physics2DServerSW>();
	ps->init();
	RID space = ps->space_create();
	ps->space_set_active(space, true);
	RID shape = ps->circle_shape_create();
	ps->shape_set_data(shape, 4);
	RID body = ps->body_create();
	ps->body_set_mode(body, Physics2DServer::BODY_MODE_RIGID);
	ps->body_add_shape(body, shape);
	ps->body_set_space(body, space);
	BusyProbe *probe = new_object<BusyProbe>();
	probe->post_initialize();
	ps->body_set_force_integration_callback(body, probe, "record");
	// Each round steps the simulation and then flushes the queries. The test asks for at least one
	// callback over the three rounds, not for an exact number.
	for (int i = 0; i < 3; i++) {
		ps->step(1.0f / 60.0f);
		ps->flush_queries();
	}
	// The loop below would pass on an empty list, so this makes sure the callback ran.
	ASSERT_FALSE(probe->seen.empty());
	for (bool busy : probe->seen) {
		EXPECT_TRUE(busy);
	}
	EXPECT_FALSE(probe->is_busy());
	// The body, which refers to the probe, and then the server go before the probe is freed, so no
	// callback is left pointing at a freed object.
	ps->free_rid(body);
	ps->free_rid(shape);
	ps->free_rid(space);
	ps->finish();
	free_object(ps);
	free_object(probe);
}
