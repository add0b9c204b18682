// Container: one deferred pass however many triggers arrive, passes only inside the
// tree, the child connections, and fitting a child by its size flags.

#include <gtest/gtest.h>

#include <functional>

#include "core/message_queue.h"
#include "scene/gui/aspect_ratio_container.h"
#include "scene/gui/box_container.h"
#include "scene/gui/center_container.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/panel.h"
#include "scene/gui/panel_container.h"
#include "scene/gui/split_container.h"
#include "tests/scene/gui/container_test_support.h"
#include "tests/test_utils.h"

namespace {

// Drives containers through resizes, child changes and tree changes, then flushes the message
// queue and checks which layout passes ran and where the children ended up. Passes are deferred,
// so a result is only visible after flush(); is_sort_queued() shows the mark that keeps further
// triggers from queuing a second pass. SortRecorder writes "box sort" and "box signal" to the
// shared layout_log(), which tests clear after the setup passes so that only the step under test
// is counted. A node taken out of the tree belongs to the test, which frees it.
class ContainerTest : public ContainerFixture {};

TEST_F(ContainerTest, TriggersBeforeAFlushCostOnePass) {
	SortRecorder *box = container<SortRecorder>("box", Size2(40, 40));
	// New children are drawn for the first time at the next flush, which tells them
	// their visibility: let that pass before counting.
	LayoutChild *a = child(box, "a", Size2());
	LayoutChild *b = child(box, "b", Size2());
	LayoutChild *c = child(box, "c", Size2());
	flush();
	layout_log().clear();

	// A child reports a new minimum size through a deferred call of its own, queued
	// here before the pass.
	b->set_own_minimum(Size2(3, 3));
	// With the minimum size above, this makes four different triggers before one flush: a child's
	// minimum, its flags, its visibility and the container's own size. The log below must still
	// hold a single sort and a single signal.
	a->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	c->hide();
	box->set_size(Size2(60, 40));
	EXPECT_TRUE(box->is_sort_queued());
	flush();
	EXPECT_EQ(layout_log(), (Log{ "box sort", "box signal" }));
	EXPECT_FALSE(box->is_sort_queued());

	// What the pass itself sets off finds the pass still marked and queues nothing.
	layout_log().clear();
	// Makes the recorder ask for another sort while its pass is running. If the mark were cleared
	// before the pass instead of after it, that request would queue a second pass and the log
	// would show two pairs.
	box->requeue_in_pass = true;
	box->queue_sort();
	flush();
	EXPECT_EQ(layout_log(), (Log{ "box sort", "box signal" }));
	EXPECT_FALSE(box->is_sort_queued());
}

TEST_F(ContainerTest, OutsideTheTreeNothingRunsUntilItEnters) {
	SortRecorder *box = make_node<SortRecorder>("box");
	box->queue_sort();
	// The call is dropped rather than remembered: no mark is set, so the single pass logged after
	// add_child comes from entering the tree.
	EXPECT_FALSE(box->is_sort_queued());
	flush();
	EXPECT_TRUE(layout_log().empty());

	root->add_child(box);
	flush();
	EXPECT_EQ(layout_log(), (Log{ "box sort", "box signal" }));

	// A pass pending when the container leaves does nothing, and keeps the mark until
	// the container enters again.
	layout_log().clear();
	box->queue_sort();
	box->set_size(Size2(5, 5));
	root->remove_child(box);
	flush();
	EXPECT_TRUE(layout_log().empty());
	// Entering has to queue a fresh pass although the old mark is still set. If the kept mark
	// blocked it, the container would stay unsorted after coming back.
	root->add_child(box);
	flush();
	EXPECT_EQ(layout_log(), (Log{ "box sort", "box signal" }));
}

TEST_F(ContainerTest, EachTriggerQueuesAPass) {
	SortRecorder *box = container<SortRecorder>("box", Size2(40, 40));
	LayoutChild *a = child(box, "a", Size2(1, 1));
	LayoutChild *b = child(box, "b", Size2(1, 1));
	flush();

	struct Trigger {
		const char *what;
		std::function<void()> run;
	};
	// The order of the entries matters, because they run on the same nodes. Child b is hidden
	// first and removed last, so the removal entry also shows that losing a hidden child queues a
	// pass.
	const std::vector<Trigger> triggers = {
		{ "resize", [&] { box->set_size(Size2(50, 40)); } },
		{ "theme change", [&] { box->add_constant_override("anything", 1); } },
		{ "child size flags", [&] { a->set_h_size_flags(Control::SIZE_EXPAND_FILL); } },
		{ "child minimum size", [&] { a->set_own_minimum(Size2(7, 7)); } },
		{ "child hidden", [&] { b->hide(); } },
		{ "child moved", [&] { box->move_child(a, 1); } },
		{ "child removed", [&] { box->remove_child(b); } },
	};
	for (const Trigger &t : triggers) {
		// Settles whatever the previous entry left pending, so the log after the clear belongs to
		// this trigger alone.
		flush();
		layout_log().clear();
		t.run();
		flush();
		EXPECT_EQ(layout_log(), (Log{ "box sort", "box signal" })) << t.what;
	}
	// The last trigger took b out of the container, so the container no longer frees it.
	free_object(b);

	box->hide();
	flush();
	layout_log().clear();
	box->show();
	EXPECT_TRUE(box->is_sort_queued());
	flush();
	EXPECT_EQ(layout_log(), (Log{ "box sort", "box signal" }));

	// A hidden container asks for nothing when it is told its visibility changed.
	box->hide();
	flush();
	// Sent by hand to a container that is already hidden, so the handler has to look at the
	// current visibility and not just at the arrival of the notification.
	box->notification(CanvasItem::NOTIFICATION_VISIBILITY_CHANGED);
	EXPECT_FALSE(box->is_sort_queued());
}

TEST_F(ContainerTest, OnlyControlChildrenAreConnected) {
	SortRecorder *box = container<SortRecorder>("box", Size2(40, 40));
	LayoutChild *a = child(box, "a", Size2(1, 1));
	flush();
	EXPECT_TRUE(a->is_connected("size_flags_changed", box, "queue_sort"));
	EXPECT_TRUE(a->is_connected("minimum_size_changed", box, "_child_minsize_changed"));
	EXPECT_TRUE(a->is_connected("visibility_changed", box, "_child_minsize_changed"));

	Node *plain = make_node<Node>("plain");
	box->add_child(plain);
	// A plain Node has no rectangle to place, so adding one must not even queue a pass.
	EXPECT_FALSE(box->is_sort_queued());

	box->remove_child(a);
	// Runs the pass that the removal queued. Without this flush the final is_sort_queued() check
	// would see that pass and could not tell whether the flag change had queued one.
	flush();
	EXPECT_FALSE(a->is_connected("size_flags_changed", box, "queue_sort"));
	EXPECT_FALSE(a->is_connected("minimum_size_changed", box, "_child_minsize_changed"));
	EXPECT_FALSE(a->is_connected("visibility_changed", box, "_child_minsize_changed"));
	a->set_h_size_flags(Control::SIZE_EXPAND);
	EXPECT_FALSE(box->is_sort_queued());
	free_object(a);
}

TEST_F(ContainerTest, FitPlacesByTheSizeFlags) {
	SortRecorder *box = container<SortRecorder>("box", Size2(40, 40));
	LayoutChild *c = child(box, "c", Size2(10, 10));
	struct Case {
		int flags;
		float width;
		float x;
		float fitted_width;
	};
	// The slot starts at 5 and the child's minimum is 10. In a slot of 25, centring gives 5 +
	// floor((25 - 10) / 2) = 5 + 7 = 12, and the end gives 5 + 25 - 10 = 20. When flags are
	// combined, fill wins over shrink, and the end wins over the centre. Expand alone neither
	// fills nor shifts, so the child stays at 5 with its minimum.
	const Case cases[] = {
		{ Control::SIZE_SHRINK_CENTER, 25, 12, 10 },
		{ Control::SIZE_SHRINK_END, 25, 20, 10 },
		{ Control::SIZE_SHRINK_CENTER | Control::SIZE_SHRINK_END, 25, 20, 10 },
		{ Control::SIZE_FILL | Control::SIZE_SHRINK_END, 25, 5, 25 },
		{ Control::SIZE_EXPAND, 25, 5, 10 },
		// floor(-0.5) is -1, not 0.
		{ Control::SIZE_SHRINK_CENTER, 9, 4, 10 },
		// A filling child given less than its minimum keeps its minimum.
		{ Control::SIZE_FILL, 6, 5, 10 },
	};
	for (const Case &k : cases) {
		c->set_h_size_flags(k.flags);
		c->set_v_size_flags(k.flags);
		// The slot is square and both axes carry the same flags, so one x and one width in the
		// table check the vertical axis too.
		box->fit_child_in_rect(c, Rect2(5, 5, k.width, k.width));
		EXPECT_EQ(c->get_rect(), Rect2(k.x, k.x, k.fitted_width, k.fitted_width)) << k.flags << " " << k.width;
	}

	// Rotation, scale and anchors do not survive a fit.
	c->set_anchor(MARGIN_RIGHT, 1);
	c->set_anchor(MARGIN_BOTTOM, 0.5f);
	c->set_rotation(1);
	c->set_scale(Vector2(2, 3));
	box->fit_child_in_rect(c, Rect2(0, 0, 20, 20));
	for (int m = 0; m < 4; m++) {
		EXPECT_EQ(c->get_anchor(Margin(m)), 0.0f) << m;
	}
	EXPECT_EQ(c->get_rotation(), 0.0f);
	EXPECT_EQ(c->get_scale(), Vector2(1, 1));
}

TEST_F(ContainerTest, FitRefusesWhatIsNotItsChild) {
	SortRecorder *box = container<SortRecorder>("box", Size2(40, 40));
	LayoutChild *stranger = child(root, "stranger", Size2(1, 1));
	stranger->set_position(Vector2(3, 4));
	{
		ReportCapture capture;
		box->fit_child_in_rect(nullptr, Rect2(0, 0, 10, 10));
		box->fit_child_in_rect(stranger, Rect2(0, 0, 10, 10));
		// Must be an ASSERT, since the lines below index the first two reports.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!p_child\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"p_child->get_parent() != this\" is true.");
	}
	// The refused fit asked for (0, 0), so an unchanged (3, 4) shows that the call returned before
	// moving anything.
	EXPECT_EQ(stranger->get_position(), Vector2(3, 4));
}

TEST_F(ContainerTest, NestedContainersSettleInOneFlush) {
	VBoxContainer *outer = container<VBoxContainer>("outer", Size2(100, 50));
	outer->add_constant_override("separation", 0);
	HBoxContainer *inner = make_node<HBoxContainer>("inner");
	inner->set_v_size_flags(Control::SIZE_EXPAND_FILL);
	outer->add_child(inner);
	inner->add_constant_override("separation", 0);
	LayoutChild *a = child(inner, "a", Size2(0, 0), Control::SIZE_EXPAND_FILL);
	LayoutChild *b = child(inner, "b", Size2(0, 0), Control::SIZE_EXPAND_FILL);
	// The outer pass resizes inner, which queues inner's own pass while the queue is being
	// flushed. That flush has to run calls added during it, or a and b would still have their old
	// rectangles here. With no separation, the two equal children split 100 into 50 and 50.
	flush();
	EXPECT_EQ(inner->get_rect(), Rect2(0, 0, 100, 50));
	EXPECT_EQ(rects({ a, b }), (Rects{ Rect2(0, 0, 50, 50), Rect2(50, 0, 50, 50) }));

	outer->set_size(Size2(60, 30));
	flush();
	EXPECT_EQ(rects({ a, b }), (Rects{ Rect2(0, 0, 30, 30), Rect2(30, 0, 30, 30) }));
	EXPECT_FALSE(outer->is_sort_queued());
	EXPECT_FALSE(inner->is_sort_queued());
}

// A full message queue refuses the pass; the container must try again at the next
// trigger instead of waiting for a pass that was never queued.
TEST_F(ContainerTest, AFullQueueDoesNotLeaveTheContainerWaiting) {
	// Delivers what is still pending in the fixture's queue before that queue is freed and
	// replaced.
	flush();
	SortRecorder *box = make_node<SortRecorder>("box");
	box->set_size(Size2(10, 10));

	free_object(queue);
	MessageQueue *small = new_object<MessageQueue>(1);
	// Both the fixture's pointer and the services entry must point at the new queue, because the
	// old one is already freed.
	queue = small;
	services.queue = small;
	{
		ReportCapture capture;
		// Fills the queue until a push is refused, so the pass requested by add_child below has no
		// room. The capture collects the reports from the refused pushes.
		while (small->push_call(0, "filler", nullptr, 0) == OK) {
		}
		root->add_child(box);
		// The refused push must leave the mark clear. A mark left set would make later triggers
		// believe that a pass is on its way, and the box would never sort.
		EXPECT_FALSE(box->is_sort_queued());
	}
	// Empties the filler calls, which makes room for the pass that the next resize requests.
	small->flush();
	EXPECT_TRUE(layout_log().empty());
	box->set_size(Size2(20, 20));
	EXPECT_TRUE(box->is_sort_queued());
	small->flush();
	EXPECT_EQ(layout_log(), (Log{ "box sort", "box signal" }));
	root->remove_child(box);
	small->flush();
	free_object(box);
}

} // namespace

namespace {

TEST_F(ContainerTest, ClassNamesAndChains) {
	struct Case {
		Object *object;
		const char *name;
		const char *base;
		bool container;
	};
	// Panel is the counterexample: a Control that draws a panel but does not derive from
	// Container, so the cast for it has to give null.
	const Case cases[] = {
		{ new_object<HBoxContainer>(), "HBoxContainer", "BoxContainer", true },
		{ new_object<VBoxContainer>(), "VBoxContainer", "BoxContainer", true },
		{ new_object<GridContainer>(), "GridContainer", "Container", true },
		{ new_object<MarginContainer>(), "MarginContainer", "Container", true },
		{ new_object<PanelContainer>(), "PanelContainer", "Container", true },
		{ new_object<Panel>(), "Panel", "Control", false },
		{ new_object<HSplitContainer>(), "HSplitContainer", "SplitContainer", true },
		{ new_object<VSplitContainer>(), "VSplitContainer", "SplitContainer", true },
		{ new_object<CenterContainer>(), "CenterContainer", "Container", true },
		{ new_object<AspectRatioContainer>(), "AspectRatioContainer", "Container", true },
	};
	for (const Case &k : cases) {
		EXPECT_EQ(k.object->get_class(), k.name);
		EXPECT_TRUE(k.object->is_class(k.base)) << k.name;
		EXPECT_TRUE(k.object->is_class("Control")) << k.name;
		EXPECT_EQ(Object::cast_to<Container>(k.object) != nullptr, k.container) << k.name;
		// These objects never enter the tree, so nothing else frees them.
		free_object(k.object);
	}
}

} // namespace
