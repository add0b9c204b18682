// The deletion queue and the one-shot timers of SceneTree.

#include <gtest/gtest.h>

#include "core/os/thread.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

typedef std::vector<std::string> Trace;

} // namespace

class SceneTreeQueueTest : public SceneTreeFixture {};

TEST_F(SceneTreeQueueTest, QueuedObjectsAreFreedOnceAtTheEndOfTheFrame) {
	TreeProbe *a = add_probe("A");
	Object *plain = new_object<Object>();
	tree->queue_delete(a);
	tree->queue_delete(plain);
	tree->queue_delete(a);
	EXPECT_TRUE(a->is_queued_for_deletion());
	EXPECT_TRUE(plain->is_queued_for_deletion());
	// Taken while the object lives: a plain Object leaves no trace entry and its pointer is dead
	// after the flush, so looking up the id is how the test sees it gone.
	const ObjectID plain_id = plain->get_instance_id();

	ReportCapture capture;
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "A freed" }));
	EXPECT_EQ(ObjectDB::get_instance(plain_id), nullptr);
	// The second id of A was dropped without a word.
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
}

TEST_F(SceneTreeQueueTest, NullIsRefusedAndGoneObjectsAreSkipped) {
	ReportCapture capture;
	tree->queue_delete(nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_object\" is null.");

	TreeProbe *a = add_probe("A");
	tree->queue_delete(a);
	// A is freed by hand with its id still in the queue; the flush finds no object for it and goes
	// on, with no report and no second free.
	free_object(a);
	clear_tree_trace();
	tree->flush_deletion_queue();
	EXPECT_TRUE(tree_trace().empty());
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(SceneTreeQueueTest, CountedObjectsAreRefusedAndLiveOn) {
	// A script may hand the queue a timer or any other counted object: freeing it would
	// leave every handle to it, the tree's own timer list included, pointing at nothing.
	Ref<SceneTreeTimer> timer = tree->create_timer(0.5f);
	ReportCapture capture;
	tree->call("queue_delete", Variant(RefPtr::share(timer.ptr())));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_FALSE(timer->is_queued_for_deletion());

	tree->idle(0.1f);
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(timer->get_instance_id()), timer.ptr());
	// 0.5 - 0.1 - 0.1 = 0.3: the tree still counts the timer down. The comparison allows for
	// rounding, as 0.1 has no exact binary form.
	EXPECT_FLOAT_EQ(timer->get_time_left(), 0.3f);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(SceneTreeQueueTest, TheRootAndTheTreeAreRefusedAndStayTheirOwnersToFree) {
	Viewport *root = tree->get_root();
	const ObjectID root_id = root->get_instance_id();
	add_probe("A");
	ReportCapture capture;
	root->queue_delete();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_object == root\" is true.");
	EXPECT_FALSE(root->is_queued_for_deletion());

	// Nor does the tree take itself.
	tree->call("queue_delete", tree);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_object == this\" is true.");
	EXPECT_FALSE(tree->is_queued_for_deletion());

	tree->iteration(0.1f);
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(root_id), root);
	EXPECT_TRUE(tree_trace_with("freed").empty());
	// finish still frees the root and its nodes, once.
	end_tree();
	EXPECT_EQ(ObjectDB::get_instance(root_id), nullptr);
	// The one entry is A's. The root is no probe and leaves none, which is why it is looked up by
	// id.
	EXPECT_EQ(tree_trace_with("freed").size(), 1u);
}

TEST_F(SceneTreeQueueTest, ObjectsQueuedDuringTheFlushGoInTheSameFlush) {
	TreeProbe *a = add_probe("A");
	TreeProbe *b = add_probe("B");
	// Runs inside the flush, from A's predelete notification, so the queue grows while it is being
	// emptied. A flush that fixed its length beforehand would leave B for the next frame.
	a->on_predelete = [&](TreeProbe *) { b->queue_delete(); };
	a->queue_delete();
	tree->iteration(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "A freed", "B freed" }));
}

TEST_F(SceneTreeQueueTest, NodesOutsideATreeUseTheRunningOne) {
	TreeProbe *outside = new_probe("Outside");
	outside->queue_delete();
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "Outside freed" }));
}

// Uses TEST without the fixture, so no tree is made; the assertion stops the test if an earlier
// one left its tree behind.
TEST(SceneTreeQueueNoTreeTest, WithoutATreeTheNodeIsKeptWithAReport) {
	ASSERT_EQ(SceneTree::get_singleton(), nullptr);
	TreeProbe *orphan = new_probe("Orphan");
	const ObjectID id = orphan->get_instance_id();
	ReportCapture capture;
	orphan->queue_delete();
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(ObjectDB::get_instance(id), orphan);
	free_object(orphan);
}

namespace {

// What one thread queues. The objects are made beforehand on the main thread, so the threads do
// nothing but call queue_delete. The struct must outlive the thread, which gets a plain pointer to
// it.
struct QueueFromThread {
	SceneTree *tree = nullptr;
	Vector<Object *> objects;
};

void queue_from_thread(void *p_userdata) {
	QueueFromThread *work = static_cast<QueueFromThread *>(p_userdata);
	for (int i = 0; i < work->objects.size(); i++) {
		work->tree->queue_delete(work->objects[i]);
	}
}

} // namespace

TEST_F(SceneTreeQueueTest, ObjectsMayBeQueuedFromOtherThreads) {
	const int threads = 4;
	QueueFromThread work[threads];
	Vector<ObjectID> ids;
	for (QueueFromThread &w : work) {
		w.tree = tree;
		for (int i = 0; i < 50; i++) {
			Object *object = new_object<Object>();
			w.objects.push_back(object);
			ids.push_back(object->get_instance_id());
		}
	}
	Thread runners[threads];
	for (int t = 0; t < threads; t++) {
		runners[t].start(queue_from_thread, &work[t]);
	}
	// With the threads joined, all 4 x 50 = 200 ids are in the queue, so a single flush has to
	// free every one.
	for (Thread &runner : runners) {
		runner.wait_to_finish();
	}
	tree->flush_deletion_queue();
	for (int i = 0; i < ids.size(); i++) {
		EXPECT_EQ(ObjectDB::get_instance(ids[i]), nullptr);
	}
}

// The main thread flushes frame after frame while others queue: nothing queued between
// one flush's look and its drain is left behind for good, and an idle frame between
// queueings does not stop the next one from being freed.
TEST_F(SceneTreeQueueTest, ObjectsQueuedWhileFramesFlushAreAllFreed) {
	tree->flush_deletion_queue();
	Object *late = new_object<Object>();
	const ObjectID late_id = late->get_instance_id();
	tree->queue_delete(late);
	tree->idle(0.1f);
	EXPECT_EQ(ObjectDB::get_instance(late_id), nullptr);

	const int threads = 4;
	QueueFromThread work[threads];
	Vector<ObjectID> ids;
	for (QueueFromThread &w : work) {
		w.tree = tree;
		for (int i = 0; i < 200; i++) {
			Object *object = new_object<Object>();
			w.objects.push_back(object);
			ids.push_back(object->get_instance_id());
		}
	}
	Thread runners[threads];
	for (int t = 0; t < threads; t++) {
		runners[t].start(queue_from_thread, &work[t]);
	}
	// 2000 flushes run against 4 x 200 = 800 queueings. How they interleave is up to the
	// scheduler, so a run meets some overlaps and not a chosen one.
	for (int frame = 0; frame < 2000; frame++) {
		tree->flush_deletion_queue();
	}
	for (Thread &runner : runners) {
		runner.wait_to_finish();
	}
	// Takes what arrived after the last flush of the loop; the threads have ended, so nothing can
	// follow it.
	tree->flush_deletion_queue();
	for (int i = 0; i < ids.size(); i++) {
		EXPECT_EQ(ObjectDB::get_instance(ids[i]), nullptr);
	}
}

// ---- Timers ----

TEST_F(SceneTreeQueueTest, TimersFireStrictlyBelowZero) {
	TreeProbe *listener = add_probe("L");
	// After a frame of 0 the time left is 0, which is not below zero, so nothing fires; the frame
	// of 0.1 brings it to -0.1.
	Ref<SceneTreeTimer> zero = tree->create_timer(0.0f);
	zero->connect("timeout", listener, "on_signal_no_args");
	tree->idle(0.0f);
	EXPECT_TRUE(tree_trace().empty());
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "L signal" }));
	EXPECT_LT(zero->get_time_left(), 0.0f);

	// A frame of exactly the time left leaves 0 and fires on the next frame.
	clear_tree_trace();
	// 0.5 and 0.25 are exact in binary, so two frames leave exactly 0 and the test may compare
	// with EXPECT_EQ. The third leaves -0.25 and fires.
	Ref<SceneTreeTimer> exact = tree->create_timer(0.5f);
	exact->connect("timeout", listener, "on_signal_no_args");
	tree->idle(0.25f);
	tree->idle(0.25f);
	EXPECT_EQ(exact->get_time_left(), 0.0f);
	EXPECT_TRUE(tree_trace().empty());
	tree->idle(0.25f);
	EXPECT_EQ(tree_trace(), (Trace{ "L signal" }));

	// A fired timer is forgotten: setting its time again starts nothing.
	clear_tree_trace();
	exact->set_time_left(0.1f);
	tree->idle(1.0f);
	EXPECT_TRUE(tree_trace().empty());
	EXPECT_EQ(exact->get_time_left(), 0.1f);
}

TEST_F(SceneTreeQueueTest, PauseStopsOnlyTimersThatAskForIt) {
	TreeProbe *counting = add_probe("Counting");
	TreeProbe *stopped = add_probe("Stopped");
	Ref<SceneTreeTimer> keeps = tree->create_timer(0.2f);
	Ref<SceneTreeTimer> waits = tree->create_timer(0.2f, false);
	EXPECT_TRUE(keeps->is_pause_mode_process());
	EXPECT_FALSE(waits->is_pause_mode_process());
	keeps->connect("timeout", counting, "on_signal_no_args");
	waits->connect("timeout", stopped, "on_signal_no_args");

	tree->set_pause(true);
	// Pausing notifies the probes, which record it; those entries must go before the signals are
	// compared. The same holds for the clear after unpausing.
	clear_tree_trace();
	tree->idle(0.3f);
	EXPECT_EQ(tree_trace(), (Trace{ "Counting signal" }));
	EXPECT_EQ(waits->get_time_left(), 0.2f);

	clear_tree_trace();
	tree->set_pause(false);
	clear_tree_trace();
	tree->idle(0.3f);
	EXPECT_EQ(tree_trace(), (Trace{ "Stopped signal" }));
}

TEST_F(SceneTreeQueueTest, APauseDuringTheTimerPassHoldsTheTimersAfterIt) {
	TreeProbe *pauser = add_probe("Pauser");
	TreeProbe *later = add_probe("Later");
	// A frame of 0.05 takes this timer to -0.05, so it fires and its listener pauses the tree
	// while the other two still wait in the same pass.
	Ref<SceneTreeTimer> first = tree->create_timer(0.0f);
	Ref<SceneTreeTimer> held = tree->create_timer(0.1f, false);
	Ref<SceneTreeTimer> counted = tree->create_timer(0.1f);
	first->connect("timeout", pauser, "ping");
	held->connect("timeout", later, "on_signal_no_args");
	pauser->on_ping = [&](TreeProbe *) { tree->set_pause(true); };
	tree->idle(0.05f);
	// Filtered, because the pause also leaves entries of its own in the trace.
	EXPECT_EQ(tree_trace_with("ping"), (Trace{ "Pauser ping" }));
	// The pause is seen by the timers after the one whose listener paused the tree.
	EXPECT_EQ(held->get_time_left(), 0.1f);
	EXPECT_FLOAT_EQ(counted->get_time_left(), 0.05f);
}

TEST_F(SceneTreeQueueTest, TimersFireInCreationOrderAndNewOnesWaitAFrame) {
	TreeProbe *first = add_probe("First");
	TreeProbe *second = add_probe("Second");
	TreeProbe *third = add_probe("Third");
	Ref<SceneTreeTimer> made_late;
	Ref<SceneTreeTimer> a = tree->create_timer(0.1f);
	// Ends with -0.15 against a's -0.1, so it ran out earlier within the frame, yet it fires
	// second: creation order counts, not expiry.
	Ref<SceneTreeTimer> b = tree->create_timer(0.05f);
	a->connect("timeout", first, "ping");
	b->connect("timeout", second, "ping");
	first->on_ping = [&](TreeProbe *) {
		// Made in the middle of the pass. Had the pass reached it, 0 - 0.2 would have fired it in
		// this frame; the untouched 0.0 below shows that it did not.
		made_late = tree->create_timer(0.0f);
		made_late->connect("timeout", third, "ping");
	};
	tree->idle(0.2f);
	EXPECT_EQ(tree_trace(), (Trace{ "First ping", "Second ping" }));
	EXPECT_EQ(made_late->get_time_left(), 0.0f);
	clear_tree_trace();
	tree->idle(0.2f);
	EXPECT_EQ(tree_trace(), (Trace{ "Third ping" }));
}

TEST_F(SceneTreeQueueTest, TheTreeHoldsTimersUntilTheyFire) {
	TreeProbe *listener = add_probe("L");
	// The returned reference is a temporary that ends with this statement, so from here on just
	// the tree's own list keeps the timer alive.
	tree->create_timer(0.1f)->connect("timeout", listener, "on_signal_no_args");
	tree->idle(0.05f);
	EXPECT_TRUE(tree_trace().empty());
	tree->idle(0.1f);
	EXPECT_EQ(tree_trace(), (Trace{ "L signal" }));
}
