// The tree as game code drives it: frames run while notifications and signal handlers
// change the tree under the walk that reaches them.

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/object.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

// An expected trace is compared entry by entry, in order. Entries take forms such as "A n17"
// (notification 17, processing), "A ping" and "A freed". The literals stand in parentheses in the
// assertions because a macro would otherwise split them at their commas.
typedef std::vector<std::string> Trace;

} // namespace

// Each instance is a processing probe of the given name.
class SceneTreeScenarioScene : public PackedScene {
	ZARVO_CLASS(SceneTreeScenarioScene, PackedScene);

public:
	std::string name = "Scene";

	// The edit state is ignored. Processing is switched on before the node is handed over, so a
	// scene that has become current shows up as "<name> n17" in the next frame it runs.
	Node *instance(GenEditState) const override {
		TreeProbe *probe = new_probe(name.c_str());
		probe->set_process(true);
		return probe;
	}

	SceneTreeScenarioScene() = default;
};

namespace {

class ScenariosEnvironment : public ::testing::Environment {
public:
	// Registration waits for SetUp, which GoogleTest runs after main has started and before the
	// first test, so it does not depend on the order of static initialisation.
	void SetUp() override { ClassDB::register_class<SceneTreeScenarioScene>(); }
};

// The variable exists to make the call happen during static initialisation, before the tests are
// run. GoogleTest owns the environment from then on, so nothing here may delete it.
const ::testing::Environment *const scenarios_environment =
		::testing::AddGlobalTestEnvironment(new ScenariosEnvironment);

// The name is set through the derived reference, since PackedScene has no such field; only the
// return converts it to the base type.
Ref<PackedScene> scenario_scene(const char *p_name) {
	Ref<SceneTreeScenarioScene> scene;
	scene.create_new();
	scene->name = p_name;
	return scene;
}

// A Timer is not a probe: its deletion leaves no entry in the trace, so tests have to judge it by
// its pings and by captured reports.
Timer *new_timer(const char *p_name) {
	Timer *timer = new_object<Timer>();
	timer->post_initialize();
	timer->set_name(p_name);
	return timer;
}

} // namespace

class SceneTreeScenarioTest : public SceneTreeFixture {
protected:
	// Without a parent the probe lands directly under the root, which is why the tests count the
	// root's children to see what is left.
	TreeProbe *processing_probe(const char *p_name, Node *p_parent = nullptr) {
		TreeProbe *probe = add_probe(p_name, p_parent);
		probe->set_process(true);
		return probe;
	}
};

TEST_F(SceneTreeScenarioTest, ANodeQueuingItselfAndItsParentWhileProcessingGoesAtTheFrameEnd) {
	TreeProbe *parent = processing_probe("Parent");
	TreeProbe *child = processing_probe("Child", parent);
	TreeProbe *after = processing_probe("After");
	child->on_notify = [parent](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			// The order of these two calls decides the order of the trace. The child is first in
			// the queue, so it is freed on its own before its parent; queued the other way round,
			// the parent would take the child along.
			p_self->queue_delete();
			parent->queue_delete();
			p_self->on_notify = nullptr;
		}
	};
	(void)after;
	// Both deletions wait for the end of the frame, so After still processes before either node
	// goes.
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Parent n17", "Child n17", "After n17", "Child freed", "Parent freed" }));
	EXPECT_EQ(tree->get_root()->get_child_count(), 1);

	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "After n17" }));
}

TEST_F(SceneTreeScenarioTest, AProcessingNodeFreedDirectlyByAnEarlierOneIsPassedOver) {
	TreeProbe *first = processing_probe("First");
	TreeProbe *second = processing_probe("Second");
	TreeProbe *third = processing_probe("Third");
	(void)third;
	// Unlike queue_delete, free_object destroys Second at once, in the middle of the walk. Its
	// "freed" entry therefore comes between the processing of First and Third, and the walk must
	// not reach the dead node.
	first->on_notify = [second](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			free_object(second);
		}
	};
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "First n17", "Second freed", "Third n17" }));
}

TEST_F(SceneTreeScenarioTest, NodesAddedWhileProcessingWaitForTheNextFrame) {
	TreeProbe *spawner = processing_probe("Spawner");
	// The new node already wants processing when it joins, so only the rule that a running walk
	// takes in no newcomers keeps it out of this frame. Clearing the handler limits the spawn to
	// one.
	spawner->on_notify = [](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			TreeProbe *spawned = new_probe("Spawned");
			spawned->set_process(true);
			p_self->get_parent()->add_child(spawned);
			// Renamed and moved in the same callback.
			spawned->set_name("Renamed");
			// Index 0 puts the new node before Spawner. The walk under way must neither visit it
			// nor visit Spawner a second time because the children shifted.
			p_self->get_parent()->move_child(spawned, 0);
		}
	};
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Spawner n17" }));
	clear_tree_trace();
	tree->idle(0.1f);
	// Tree order puts the moved node first.
	EXPECT_EQ(tree_trace(), (Trace{ "Renamed n17", "Spawner n17" }));
}

TEST_F(SceneTreeScenarioTest, PausingWhileProcessingStopsTheRestOfTheWalk) {
	TreeProbe *pauser = processing_probe("Pauser");
	TreeProbe *stays = processing_probe("Stays");
	TreeProbe *stops = processing_probe("Stops");
	(void)stops;
	// Stays keeps processing while the tree is paused; the other two nodes keep their default mode
	// and stop.
	stays->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	pauser->on_notify = [this](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			tree->set_pause(true);
		}
	};
	tree->idle(0.1f);
	// set_pause notifies the whole tree before it returns, so the three n14 entries come in the
	// middle of the walk. The walk then goes on under the new state: Stays still gets n17, Stops
	// no longer does.
	EXPECT_EQ(tree_trace(), (Trace{ "Pauser n17", "Pauser n14", "Stays n14", "Stops n14", "Stays n17" }));

	clear_tree_trace();
	stays->on_notify = [this](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			tree->set_pause(false);
		}
	};
	tree->idle(0.1f);
	// Unpaused by the one node still processing: the node after it runs in this frame,
	// the one before it waits for the next.
	EXPECT_EQ(tree_trace(), (Trace{ "Stays n17", "Pauser n15", "Stays n15", "Stops n15", "Stops n17" }));
}

TEST_F(SceneTreeScenarioTest, PriorityChangedWhileProcessingOrdersTheNextFrame) {
	TreeProbe *a = processing_probe("A");
	TreeProbe *b = processing_probe("B");
	a->on_notify = [b](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			// Lower priorities run first, so -1 puts B ahead of A, which keeps its default. The
			// current walk has its order already and still ends with B; the change shows in the
			// second frame.
			b->set_process_priority(-1);
		}
	};
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "A n17", "B n17" }));
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "B n17", "A n17" }));
}

TEST_F(SceneTreeScenarioTest, GroupCallsThatFreeMembersPassOverThem) {
	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B");
	TreeProbe *c = add_probe("C");
	for (TreeProbe *p : { a, b, c }) {
		p->add_to_group("enemies");
	}
	// A frees B directly, B would queue itself, C leaves the group and frees its parent's
	// next sibling through the queue.
	a->on_ping = [b](TreeProbe *) { free_object(b); };
	// This handler does not get to run: A frees B before the call reaches it, so the trace has "B
	// freed" but no "B ping".
	b->on_ping = [](TreeProbe *p_self) { p_self->queue_delete(); };
	c->on_ping = [a](TreeProbe *p_self) {
		p_self->remove_from_group("enemies");
		a->queue_delete();
	};
	// A realtime call reaches the members before it returns, so the trace can be checked without
	// running a frame. A's deletion is only queued and is missing from it.
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "enemies", "ping");
	EXPECT_EQ(tree_trace(), (Trace{ "A ping", "B freed", "C ping" }));
	clear_tree_trace();
	// A physics step flushes the deletion queue too, so A goes here without an idle frame.
	tree->iteration(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "A freed" }));
	// B and A are dead and C has left, and a group without members is dropped by the tree instead
	// of being kept empty.
	EXPECT_FALSE(tree->has_group("enemies"));

	// A deferred group call to a member freed before the flush reaches nobody.
	c->add_to_group("enemies");
	c->on_ping = nullptr;
	clear_tree_trace();
	// Without flags the call is deferred to the next flush, which leaves time to free C first. The
	// frame then delivers no ping.
	tree->call_group("enemies", "ping");
	free_object(c);
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "C freed" }));
}

TEST_F(SceneTreeScenarioTest, UniqueGroupCallsRunOncePerFrameAfterProcessing) {
	TreeProbe *a = processing_probe("A");
	a->add_to_group("hud");
	a->on_notify = [this](TreeProbe *, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			// Two equal unique calls in one frame collapse into one, so the trace has a single
			// ping, and it follows the processing entry because the call waits for the flush.
			tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "hud", "ping");
			tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "hud", "ping");
		}
	};
	// A unique call made from inside the flush waits for the next frame.
	a->on_ping = [this](TreeProbe *) {
		// The capture covers just the call below, which has to raise exactly one report. It queues
		// nothing that a later frame would deliver.
		ReportCapture capture;
		tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "hud", "ping");
		EXPECT_EQ(capture.count(), 1u);
	};
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "A n17", "A ping" }));
	clear_tree_trace();
	// With the process handler gone, nothing asks for a ping in the second frame. A trace with
	// processing alone shows that the call made during the flush left nothing behind.
	a->on_notify = nullptr;
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "A n17" }));
}

TEST_F(SceneTreeScenarioTest, ASceneSwitchedFromItsOwnProcessingIsFreedOnceInTheSameFrame) {
	ASSERT_EQ(tree->change_scene_to(scenario_scene("First")), OK);
	// The switch is queued, not carried out by change_scene_to, so a frame has to run before the
	// current scene is the new one.
	tree->idle(0.1f);
	TreeProbe *first = Object::cast_to<TreeProbe>(tree->get_current_scene());
	ASSERT_NE(first, nullptr);
	clear_tree_trace();

	// The scene asks for the switch, queues itself and asks again: the second switch wins.
	first->on_notify = [this](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			EXPECT_EQ(tree->change_scene_to(scenario_scene("Second")), OK);
			// First is now due to go for two reasons, its own request and the switch. It must
			// still be freed once, with a single "First freed" in the trace.
			p_self->queue_delete();
			EXPECT_EQ(tree->change_scene_to(scenario_scene("Third")), OK);
		}
	};
	tree->idle(0.1f);
	// Both switches are carried out in order within this frame. Second is put in place and
	// replaced straight away, so it is freed without having processed once; Third stays.
	EXPECT_EQ(tree_trace(), (Trace{ "First n17", "First freed", "Second freed" }));
	Node *current = tree->get_current_scene();
	ASSERT_NE(current, nullptr);
	EXPECT_EQ(String(current->get_name()), String("Third"));
	EXPECT_EQ(tree->get_root()->get_child_count(), 1);

	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Third n17" }));
}

TEST_F(SceneTreeScenarioTest, AQuitDuringASceneSwitchFreesTheNewSceneAndEndsTheLoop) {
	TreeProbe *old_scene = processing_probe("Old");
	tree->set_current_scene(old_scene);
	old_scene->on_notify = [this](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			tree->change_scene_to(scenario_scene("New"));
			tree->quit();
		}
	};
	// idle returns true once a quit was asked for, which tells the main loop to end. The queued
	// switch must not leave the new scene orphaned, so "New freed" appears in the same frame.
	EXPECT_TRUE(tree->idle(0.1f));
	EXPECT_EQ(tree_trace(), (Trace{ "Old n17", "Old freed", "New freed" }));
	EXPECT_EQ(tree->get_current_scene(), nullptr);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
}

TEST_F(SceneTreeScenarioTest, AnExitingNodeMayQueueItsParentAndTheNodeBesideIt) {
	TreeProbe *parent = add_probe("Parent");
	TreeProbe *leaving = add_probe("Leaving", parent);
	TreeProbe *beside = add_probe("Beside", parent);
	(void)beside;
	// These requests are made while the deletion queue is being flushed, and the same flush has to
	// pick them up. Beside is a child of Parent and goes with it, so its own queue entry then
	// meets a node that is already gone.
	leaving->on_ping = [parent, beside](TreeProbe *) {
		parent->queue_delete();
		beside->queue_delete();
	};
	ASSERT_EQ(leaving->connect("tree_exiting", leaving, "ping"), OK);
	leaving->queue_delete();
	tree->idle(0.1f);
	// "freed" comes before "ping" because a probe logs its deletion before it leaves the tree, and
	// leaving is what emits tree_exiting.
	EXPECT_EQ(tree_trace(), (Trace{ "Leaving freed", "Leaving ping", "Parent freed", "Beside freed" }));
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
}

TEST_F(SceneTreeScenarioTest, AParentQueuedBeforeItsChildTakesTheChildWithIt) {
	TreeProbe *parent = add_probe("Parent");
	TreeProbe *child = add_probe("Child", parent);
	parent->queue_delete();
	// By the time the flush gets to this entry, the parent has already freed the child. The stale
	// entry must be dropped silently, which the report count of zero checks below.
	child->queue_delete();
	// Moved elsewhere before the flush: the queue holds the node, not its place.
	TreeProbe *moved = add_probe("Moved", parent);
	parent->remove_child(moved);
	tree->get_root()->add_child(moved);
	moved->queue_delete();
	ReportCapture capture;
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Parent freed", "Child freed", "Moved freed" }));
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(SceneTreeScenarioTest, ATimerWhoseTimeoutFreesItAndItsParentStopsCleanly) {
	TreeProbe *owner = add_probe("Owner");
	Timer *timer = new_timer("Timer");
	timer->set_wait_time(0.05f);
	// Autostart takes effect as the timer enters the tree, so it is set before add_child. The wait
	// of 0.05 is shorter than a frame of 0.1, so each frame is long enough for a timeout.
	timer->set_autostart(true);
	owner->add_child(timer);
	ASSERT_EQ(timer->connect("timeout", owner, "ping"), OK);
	ReportCapture capture;
	owner->on_ping = [timer](TreeProbe *p_self) {
		// The first timeout restarts it, the second queues the timer and its parent.
		if (p_self->counter++ == 0) {
			// The timer is stopped and started from within its own timeout. The fresh 0.05 must
			// not run out in the same frame, so the first trace has one ping.
			timer->stop();
			timer->start(0.05f);
			return;
		}
		timer->queue_delete();
		p_self->queue_delete();
	};
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Owner ping" }));
	clear_tree_trace();
	tree->idle(0.1f);
	// The timer node runs out before the frame's deletion flush, so Owner is freed in the frame of
	// its second ping.
	EXPECT_EQ(tree_trace(), (Trace{ "Owner ping", "Owner freed" }));
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
	EXPECT_TRUE(capture.count() == 0u);
}

TEST_F(SceneTreeScenarioTest, TreeTimersStartedAndDroppedFromTheirOwnTimeout) {
	TreeProbe *listener = add_probe("Listener");
	Ref<SceneTreeTimer> first = tree->create_timer(0.05f);
	ASSERT_EQ(first->connect("timeout", listener, "ping"), OK);
	listener->on_ping = [this](TreeProbe *p_self) {
		if (p_self->counter++ == 0) {
			// The local reference ends with the handler, so the tree's own reference must keep the
			// new timer alive until it fires. Created during the timeout pass, it does not run in
			// that pass but in the next frame.
			Ref<SceneTreeTimer> again = tree->create_timer(0.05f);
			again->connect("timeout", p_self, "ping");
			return;
		}
		p_self->queue_delete();
	};
	// Dropping the caller's reference before any frame has run shows that the tree alone keeps a
	// pending timer alive.
	first.unref();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Listener ping" }));
	clear_tree_trace();
	tree->idle(0.1f);
	// The timers run after the frame's deletion flush: a node a timeout queues goes in
	// the next one.
	EXPECT_EQ(tree_trace(), (Trace{ "Listener ping" }));
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Listener freed" }));
}

TEST_F(SceneTreeScenarioTest, ATreeFinishedWithQueuedWorkLeavesNothingBehind) {
	TreeProbe *scene = processing_probe("Scene");
	tree->set_current_scene(scene);
	scene->add_to_group("g");
	Object *plain = new_object<Object>();
	// A plain object has no place in the tree, yet the same queue takes it. It logs nothing, so
	// its deletion cannot be read from the trace.
	tree->queue_delete(plain);
	scene->queue_delete();
	tree->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, "g", "ping");
	Ref<SceneTreeTimer> timer = tree->create_timer(1.0f);
	timer->connect("timeout", scene, "ping");
	tree->change_scene_to(scenario_scene("Next"));
	// finish frees the nodes in the tree but does not deliver the message queue. The switch to
	// "Next" is still pending there and holds a scene that nobody else would free.
	tree->finish();
	EXPECT_EQ(tree_trace(), (Trace{ "Scene freed" }));
	// What the finish left queued is delivered before the tree goes.
	clear_tree_trace();
	// The switch is delivered to a tree that has finished, so the new scene is freed instead of
	// being made current. The tree must still exist at this point.
	queue->flush();
	EXPECT_EQ(tree_trace(), (Trace{ "Next freed" }));
	// The test frees the tree itself, so the fixture's pointer is cleared and no longer names a
	// dead object. The timer reference is released last, after its tree is gone.
	free_object(tree);
	tree = nullptr;
	timer.unref();
}

TEST_F(SceneTreeScenarioTest, ANodeMovedToAnotherParentWhileProcessingWaitsForTheNextFrame) {
	TreeProbe *from = processing_probe("From");
	TreeProbe *mover = processing_probe("Mover", from);
	TreeProbe *to = processing_probe("To");
	TreeProbe *mover_child = processing_probe("MoverChild", mover);
	from->on_notify = [mover, to](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			// Mover and its child leave and re-enter the tree while To has yet to be processed.
			// Being under To now does not get them into this walk, although To itself still runs.
			p_self->remove_child(mover);
			to->add_child(mover);
		}
	};
	(void)mover_child;
	tree->idle(0.1f);
	// The moved nodes left the tree during the walk and are passed over until it ends.
	EXPECT_EQ(tree_trace(), (Trace{ "From n17", "To n17" }));
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "From n17", "To n17", "Mover n17", "MoverChild n17" }));
}

TEST_F(SceneTreeScenarioTest, ANodeThatStopsOnPauseWhileTheTreeIsPausedStopsAtOnce) {
	TreeProbe *switcher = processing_probe("Switcher");
	TreeProbe *holder = processing_probe("Holder");
	TreeProbe *held = processing_probe("Held", holder);
	(void)held;
	switcher->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	holder->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	tree->set_pause(true);
	// Pausing has just sent its notices to all three nodes; they are removed so that the next
	// trace holds processing alone.
	clear_tree_trace();
	switcher->on_notify = [holder](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			// Held has no mode of its own and follows Holder, so this one change stops both for
			// the rest of the walk, even though both were due to run in this frame.
			holder->set_pause_mode(Node::PAUSE_MODE_INHERIT);
		}
	};
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Switcher n17" }));
	clear_tree_trace();
	holder->set_pause_mode(Node::PAUSE_MODE_PROCESS);
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Switcher n17", "Holder n17", "Held n17" }));
}

TEST_F(SceneTreeScenarioTest, NodesFreedByAPauseNoticeAreNotWalkedAgain) {
	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B");
	TreeProbe *b_child = add_probe("BChild", b);
	(void)b_child;
	a->on_notify = [b](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PAUSED) {
			p_self->on_notify = nullptr;
			// Queuing leaves the nodes alive, so the pause notice under way still reaches B and
			// BChild. They are freed later in queue order: B with its child first, then A.
			b->queue_delete();
			p_self->queue_delete();
		}
	};
	tree->set_pause(true);
	EXPECT_EQ(tree_trace(), (Trace{ "A n14", "B n14", "BChild n14" }));
	clear_tree_trace();
	tree->iteration(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "B freed", "BChild freed", "A freed" }));
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
	tree->set_pause(false);
}

TEST_F(SceneTreeScenarioTest, MovingABranchReordersTheGroupsOfItsDescendants) {
	TreeProbe *branch = add_probe("Branch");
	TreeProbe *leaf = processing_probe("Leaf", branch);
	TreeProbe *deep = processing_probe("Deep", leaf);
	TreeProbe *sibling = processing_probe("Sibling");
	for (TreeProbe *p : { leaf, deep, sibling }) {
		p->add_to_group("units");
	}
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Leaf n17", "Deep n17", "Sibling n17" }));
	ASSERT_EQ(tree->get_nodes_in_group("units").size(), 3);

	// The branch itself is in no group; only its descendants are.
	sibling->on_notify = [branch](TreeProbe *p_self, int p_what) {
		if (p_what == Node::NOTIFICATION_PROCESS) {
			p_self->on_notify = nullptr;
			// raise moves Branch behind Sibling. Leaf and Deep keep their places below Branch, but
			// their place in the whole tree changes, so every group holding them has to be sorted
			// again.
			branch->raise();
		}
	};
	// The move happens during this frame, whose trace is thrown away; the frame after it is the
	// first to run entirely in the new order.
	tree->idle(0.1f);
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Sibling n17", "Leaf n17", "Deep n17" }));
	const Array units = tree->get_nodes_in_group("units");
	ASSERT_EQ(units.size(), 3);
	EXPECT_EQ(Object::cast_to<Node>(static_cast<Object *>(units[0])), sibling);
	EXPECT_EQ(Object::cast_to<Node>(static_cast<Object *>(units[1])), leaf);
	EXPECT_EQ(Object::cast_to<Node>(static_cast<Object *>(units[2])), deep);
}

TEST_F(SceneTreeScenarioTest, ASceneSwitchThatCannotBeQueuedFailsAndFreesTheNewScene) {
	TreeProbe *old_scene = processing_probe("Old");
	tree->set_current_scene(old_scene);
	// A full message queue: the smallest one, filled to its end.
	free_object(queue);
	queue = new_object<MessageQueue>(1);
	ReportCapture capture;
	// The loop ends when a push no longer fits. The old scene is just a valid target, and its
	// notices stay undelivered until the flush at the end.
	while (queue->push_notification(old_scene->get_instance_id(), Node::NOTIFICATION_PROCESS) == OK) {
	}
	// Counted after the filling, so that a report from the push that failed cannot pass for one
	// raised by the scene switch.
	const size_t reports = capture.count();

	EXPECT_EQ(tree->change_scene_to(scenario_scene("New")), ERR_OUT_OF_MEMORY);
	EXPECT_GT(capture.count(), reports);
	// The new scene was freed at once; the old one stays current.
	EXPECT_EQ(tree_trace(), (Trace{ "New freed" }));
	EXPECT_EQ(tree->get_current_scene(), old_scene);
	queue->flush();
	EXPECT_EQ(tree->get_current_scene(), old_scene);
}

TEST_F(SceneTreeScenarioTest, AChildAddedByANodeLeavingTheTreeStaysOutsideWithIt) {
	TreeProbe *leaving = processing_probe("Leaving");
	TreeProbe *late = nullptr;
	// The child is added while its parent is on the way out. It wants processing and belongs to a
	// group, so any slip in the bookkeeping would show up as a group in the tree or as a trace
	// entry.
	leaving->on_ping = [&late](TreeProbe *p_self) {
		late = new_probe("Late");
		late->set_process(true);
		late->add_to_group("units");
		p_self->add_child(late);
	};
	ASSERT_EQ(leaving->connect("tree_exiting", leaving, "ping"), OK);
	tree->get_root()->remove_child(leaving);
	// The handler must have run, or the checks below would use a null pointer.
	ASSERT_NE(late, nullptr);
	// Whether it was refused or let in, the child cannot be in the tree its parent left.
	EXPECT_FALSE(late->is_inside_tree());
	EXPECT_FALSE(tree->has_group("units"));
	EXPECT_EQ(tree->get_node_count(), 1);
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_TRUE(tree_trace().empty());
	// Ownership depends on whether the child was accepted: as a child of Leaving it is freed with
	// its parent, otherwise it belongs to nobody and is freed here.
	if (late->get_parent() != leaving) {
		free_object(late);
	}
	free_object(leaving);
}

TEST_F(SceneTreeScenarioTest, WhatTheNodesQueueAsTheTreeFinishesIsStillFreed) {
	TreeProbe *holder = add_probe("Holder");
	TreeProbe *spare = new_probe("Spare");
	Object *plain = new_object<Object>();
	// The id is taken while the object lives. Afterwards the lookup by id is the one way to see
	// that it is gone, since it logs nothing and its pointer is dead.
	const ObjectID plain_id = plain->get_instance_id();
	holder->on_ping = [this, spare, plain](TreeProbe *) {
		// Spare was never in the tree, and both requests are made while the tree is already coming
		// down, so they have to be served after the nodes have left.
		spare->queue_delete();
		tree->queue_delete(plain);
	};
	ASSERT_EQ(holder->connect("tree_exiting", holder, "ping"), OK);
	end_tree();
	EXPECT_EQ(tree_trace(), (Trace{ "Holder ping", "Holder freed", "Spare freed" }));
	EXPECT_EQ(ObjectDB::get_instance(plain_id), nullptr);
}

TEST_F(SceneTreeScenarioTest, AMemberThatFreesItselfWhenCalledIsNotTouchedAgain) {
	TreeProbe *called = add_probe("Called");
	TreeProbe *next = add_probe("Next");
	called->add_to_group("g");
	next->add_to_group("g");
	called->on_ping = [](TreeProbe *p_self) { free_object(p_self); };
	tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "g", "ping");
	EXPECT_EQ(tree_trace(), (Trace{ "Called ping", "Called freed", "Next ping" }));
	// Deferred, the call reaches the member through its id, after the queue flush.
	clear_tree_trace();
	next->on_ping = [](TreeProbe *p_self) { free_object(p_self); };
	// Called is already dead and Next frees itself on the first of the two calls, so the second
	// finds nobody: one ping instead of two.
	tree->call_group("g", "ping");
	tree->call_group("g", "ping");
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Next ping", "Next freed" }));
}

TEST_F(SceneTreeScenarioTest, AGroupJoinedByALeavingNodeIsNotKeptByTheTree) {
	TreeProbe *watcher = add_probe("Watcher");
	TreeProbe *leaving = add_probe("Leaving");
	// A tree listener that puts every node it can reach into a group, the leaving one too.
	watcher->on_ping = [leaving](TreeProbe *) {
		// The signal can come more than once, and the guard keeps the node from joining again each
		// time.
		if (!leaving->is_in_group("late")) {
			leaving->add_to_group("late");
			leaving->set_process(true);
		}
	};
	ASSERT_EQ(tree->connect("tree_changed", watcher, "ping"), OK);
	tree->get_root()->remove_child(leaving);
	tree->disconnect("tree_changed", watcher, "ping");
	// The node remembers its own membership while outside, but the tree must have no entry for it.
	// The same goes for "idle_process", the group that set_process would have put it into; an
	// entry there would dangle after the node is freed.
	EXPECT_TRUE(leaving->is_in_group("late"));
	EXPECT_FALSE(tree->has_group("late"));
	EXPECT_FALSE(tree->has_group("idle_process"));
	free_object(leaving);
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_TRUE(tree_trace().empty());
}

TEST_F(SceneTreeScenarioTest, ANodeThatTakesItselfOutAsItEntersLeavesItsBranchOutsideWithIt) {
	TreeProbe *entering = new_probe("Entering");
	TreeProbe *below = new_probe("Below");
	below->add_to_group("units");
	below->set_process(true);
	entering->add_child(below);
	entering->on_ping = [](TreeProbe *p_self) { p_self->get_parent()->remove_child(p_self); };
	// The signal reaches Entering before its child has entered, so the removal happens halfway
	// through the branch. Entering has to be taken out again, and the walk must not go on to
	// Below.
	ASSERT_EQ(entering->connect("tree_entered", entering, "ping"), OK);
	ReportCapture capture;
	tree->get_root()->add_child(entering);
	EXPECT_EQ(entering->get_parent(), nullptr);
	EXPECT_FALSE(entering->is_inside_tree());
	EXPECT_FALSE(below->is_inside_tree());
	EXPECT_FALSE(tree->has_group("units"));
	EXPECT_EQ(tree->get_node_count(), 1);
	// The branch below never entered, so it has nothing to leave either.
	EXPECT_EQ(capture.count(), 0u);
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_TRUE(tree_trace().empty());
	// Added again, the whole branch enters.
	entering->disconnect("tree_entered", entering, "ping");
	// Below still carries its group from before, and the tree learns of it on entry. The handler
	// is disconnected first, or the branch would leave again.
	tree->get_root()->add_child(entering);
	EXPECT_TRUE(below->is_inside_tree());
	EXPECT_TRUE(tree->has_group("units"));
	tree->get_root()->remove_child(entering);
	free_object(entering);
}

TEST_F(SceneTreeScenarioTest, ABranchTakenOutByOneOfItsNodesAsItBecomesReadyLeavesCleanly) {
	TreeProbe *top = new_probe("Top");
	TreeProbe *first = new_probe("First");
	TreeProbe *second = new_probe("Second");
	second->set_process(true);
	top->add_child(first);
	top->add_child(second);
	// By the time First becomes ready, Second has entered too and been registered for processing.
	// Removing Top must undo that, or "idle_process" would still exist below.
	first->on_ping = [top](TreeProbe *) { top->get_parent()->remove_child(top); };
	ASSERT_EQ(first->connect("ready", first, "ping"), OK);
	tree->get_root()->add_child(top);
	EXPECT_EQ(top->get_parent(), nullptr);
	EXPECT_FALSE(second->is_inside_tree());
	EXPECT_FALSE(tree->has_group("idle_process"));
	clear_tree_trace();
	tree->idle(0.1f);
	EXPECT_TRUE(tree_trace().empty());
	// Both children are still attached to Top and are freed with it.
	free_object(top);
}

TEST_F(SceneTreeScenarioTest, ANodeRemovedAgainFromItsOwnExitHandlerLeavesOnce) {
	TreeProbe *leaving = add_probe("Leaving");
	add_probe("Child", leaving);
	leaving->on_ping = [](TreeProbe *p_self) {
		if (p_self->get_parent()) {
			// This asks for a removal that is already under way. The inner call must be refused
			// with a report and leave the outer one to finish, so the node leaves once and is out
			// of the tree at the end.
			p_self->get_parent()->remove_child(p_self);
		}
	};
	ASSERT_EQ(leaving->connect("tree_exiting", leaving, "ping"), OK);
	ReportCapture capture;
	tree->get_root()->remove_child(leaving);
	EXPECT_EQ(leaving->get_parent(), nullptr);
	EXPECT_FALSE(leaving->is_inside_tree());
	EXPECT_EQ(tree->get_node_count(), 1);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
	// An assertion rather than an expectation, because last() needs at least one captured report.
	ASSERT_GT(capture.count(), 0u);
	// The text quotes the guard's condition literally, so rewording that condition in the node
	// code means changing this line too.
	EXPECT_EQ(capture.last().condition, "Condition \"p_child->data.exiting\" is true.");
	free_object(leaving);
}
