// Canvas items: attaching the server item, root draw indices, the coalesced redraw,
// visibility propagation, the cached global transform and its change notifications,
// the appearance setters, the mouse read through the viewport and the registered methods
// and properties.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/method_bind.h"
#include "core/os/input_event.h"
#include "main/input_default.h"
#include "scene/2d/node_2d.h"
#include "core/math/math_defs.h"
#include "scene/main/canvas_layer.h"
#include "scene/resources/font.h"
#include "scene/resources/mesh.h"
#include "scene/resources/world_2d.h"
#include "tests/scene/2d/canvas_item_test_support.h"
#include "tests/test_utils.h"

// Records the notifications and signals a canvas item receives, in order.
class CanvasProbe : public Node2D {
	ZARVO_CLASS(CanvasProbe, Node2D);

protected:
	// Signals reach their receiver by method name, so the two recorders must be bound before a
	// test can connect to them.
	static void register_methods() {
		ClassDB::bind_method("record_hide", &CanvasProbe::record_hide);
		ClassDB::bind_method("record_visibility_signal", &CanvasProbe::record_visibility_signal);
	}
	// Writes the log line before it runs a handler, and touches nothing of the probe afterwards,
	// because a draw handler may free the very item it is called for.
	void _notification(int p_what) {
		switch (p_what) {
			case NOTIFICATION_DRAW:
				log->push_back(label + " draw");
				if (on_draw) {
					on_draw(this);
				}
				break;
			case NOTIFICATION_VISIBILITY_CHANGED:
				log->push_back(label + " visibility");
				if (on_visibility) {
					on_visibility(this);
				}
				break;
			case NOTIFICATION_ENTER_CANVAS:
				log->push_back(label + " enter_canvas");
				break;
			case NOTIFICATION_EXIT_CANVAS:
				log->push_back(label + " exit_canvas");
				break;
			case NOTIFICATION_TRANSFORM_CHANGED:
				log->push_back(label + " transform");
				break;
			case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
				log->push_back(label + " local_transform");
				break;
		}
	}

public:
	// Points at the fixture's log and is not owned. It must be set before the probe enters a tree,
	// since the notifications write through it without a check.
	std::vector<std::string> *log = nullptr;
	std::string label;
	std::function<void(CanvasProbe *)> on_draw;
	std::function<void(CanvasProbe *)> on_visibility;

	void record_hide() { log->push_back(label + " hide"); }
	void record_visibility_signal() { log->push_back(label + " visibility_changed"); }
	bool drawing_now() const { return is_drawing(); }
	// Runs the redraw at once instead of waiting for the message queue, which lets one redraw be
	// nested in another.
	void force_redraw() { _update_callback(); }
};

namespace {

using Lines = std::vector<std::string>;

class CanvasItemTest : public CanvasItemFixture {
protected:
	// Shared by all probes of a test, so the lines also keep the order between different items.
	Lines log;

	// The probe's class entry lives for the run; made here, it is not counted as a leak.
	static void SetUpTestSuite() { ClassDB::register_class<CanvasProbe>(); }

	// Gives back a probe that has no parent yet. A test that never attaches it, or takes it out
	// again, has to free it.
	CanvasProbe *probe(const char *p_name) {
		CanvasProbe *p = make_node<CanvasProbe>(p_name);
		p->log = &log;
		p->label = p_name;
		return p;
	}
	// Matches anywhere in the line, so the word needs care: "transform" also finds
	// "local_transform", while " transform" with its leading space finds the global notification
	// alone.
	Lines only(const std::string &p_word) const {
		Lines out;
		for (const std::string &l : log) {
			if (l.find(p_word) != std::string::npos) {
				out.push_back(l);
			}
		}
		return out;
	}
	// Formats an id just as the call log does, so expected lines can be compared as text.
	std::string rid(const RID &p_rid) const { return CanvasItemCallLog::str(p_rid); }
};

TEST_F(CanvasItemTest, RootItemsJoinTheCanvasGroupAndAreNumberedInOrder) {
	CanvasProbe *a = probe("a");
	CanvasProbe *b = probe("b");
	root->add_child(a);
	root->add_child(b);
	const RID canvas = root->find_world_2d()->get_canvas();
	const std::string group = "root_canvas" + std::to_string(canvas.get_id());
	EXPECT_TRUE(a->is_in_group(group.c_str()));
	EXPECT_TRUE(b->is_in_group(group.c_str()));
	EXPECT_EQ(a->get_canvas(), canvas);

	CanvasProbe *child = probe("child");
	b->add_child(child);
	// Drops the calls made while attaching, so what follows comes from the flush alone.
	vs->calls.clear();
	tree->flush_unique_group_calls();
	// One unique call renumbers every root item of the canvas, from 0.
	EXPECT_EQ(vs->with("canvas_item_set_draw_index"),
			(Lines{ "canvas_item_set_draw_index " + rid(a->get_canvas_item()) + " 0",
					"canvas_item_set_draw_index " + rid(b->get_canvas_item()) + " 1" }));

	vs->calls.clear();
	// An item below another item is numbered as it enters, with no flush: b already has one child
	// at 0, so this one gets 1. It hangs on b's server item and stays out of the root group.
	CanvasProbe *second = probe("second");
	b->add_child(second);
	EXPECT_EQ(vs->with("canvas_item_set_parent"), (Lines{ "canvas_item_set_parent " + rid(second->get_canvas_item()) + " " + rid(b->get_canvas_item()) }));
	EXPECT_EQ(vs->with("canvas_item_set_draw_index"), (Lines{ "canvas_item_set_draw_index " + rid(second->get_canvas_item()) + " 1" }));
	EXPECT_FALSE(second->is_in_group(group.c_str()));
}

TEST_F(CanvasItemTest, EachCanvasNumbersItsRootItemsFromZero) {
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	root->add_child(layer);
	CanvasProbe *a = probe("a");
	CanvasProbe *b = probe("b");
	CanvasProbe *c = probe("c");
	CanvasProbe *d = probe("d");
	// The items enter the two canvases in turn. One counter shared by both would number a, c, b, d
	// from 0 to 3 instead of 0 and 1 on each canvas.
	root->add_child(a);
	layer->add_child(c);
	root->add_child(b);
	layer->add_child(d);
	vs->calls.clear();
	tree->flush_unique_group_calls();
	// The viewport's canvas and the layer's count apart.
	Lines indices = vs->with("canvas_item_set_draw_index");
	// Both lists are sorted because the order in which the two canvases are renumbered does not
	// matter here.
	std::sort(indices.begin(), indices.end());
	Lines expected = { "canvas_item_set_draw_index " + rid(a->get_canvas_item()) + " 0",
		"canvas_item_set_draw_index " + rid(b->get_canvas_item()) + " 1",
		"canvas_item_set_draw_index " + rid(c->get_canvas_item()) + " 0",
		"canvas_item_set_draw_index " + rid(d->get_canvas_item()) + " 1" };
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(indices, expected);
}

TEST_F(CanvasItemTest, LeavingTheCanvasLeavesItsGroup) {
	CanvasProbe *a = probe("a");
	root->add_child(a);
	const std::string group = "root_canvas" + std::to_string(root->find_world_2d()->get_canvas().get_id());
	ASSERT_TRUE(a->is_in_group(group.c_str()));
	root->remove_child(a);
	// A later renumbering of the old canvas must not reach an item that left it.
	EXPECT_FALSE(a->is_in_group(group.c_str()));
	// The log writes an unset id as "#-", so the last parent call detaches the item from the
	// canvas. The call from entering comes earlier in the list, hence back().
	EXPECT_EQ(vs->with("canvas_item_set_parent").back(), "canvas_item_set_parent " + rid(a->get_canvas_item()) + " #-");
	// Once removed, the item no longer belongs to the tree and must be freed here.
	free_object(a);
}

TEST_F(CanvasItemTest, ItemsOnALayerTakeItsCanvasAndTransform) {
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	layer->set_offset(Vector2(100, 0));
	root->add_child(layer);
	CanvasProbe *a = probe("a");
	layer->add_child(a);
	EXPECT_EQ(a->get_canvas_layer(), layer);
	EXPECT_EQ(a->get_canvas(), layer->get_canvas());
	EXPECT_EQ(a->get_canvas_transform().get_origin(), Vector2(100, 0));
	// The item's 5 and the layer's 100 add up to 105, and the way back takes both off again:
	// canvas point 105 is local 0.
	a->set_position(Vector2(5, 0));
	EXPECT_EQ(a->get_global_transform_with_canvas().get_origin(), Vector2(105, 0));
	EXPECT_EQ(a->make_canvas_position_local(Vector2(105, 0)), Vector2(0, 0));
	CanvasProbe *top = probe("top");
	a->add_child(top);
	// Composed with its parent at (5, 0) this item would land on (6, 2). The expected (1, 2) shows
	// that the parent's part is dropped.
	top->set_position(Vector2(1, 2));
	top->set_as_toplevel(true);
	// A top-level child ignores the parent's transform but still finds the layer.
	EXPECT_EQ(top->get_global_transform().get_origin(), Vector2(1, 2));
	EXPECT_EQ(top->get_canvas_transform().get_origin(), Vector2(100, 0));
}

TEST_F(CanvasItemTest, UpdatesCoalesceIntoOneRedraw) {
	CanvasProbe *a = probe("a");
	a->update(); // Outside the tree: nothing is queued.
	int draw_signals = 0;
	// Entering the tree queues the first redraw by itself. The log then starts with enter_canvas,
	// which is why the visibility line is looked for at index 1.
	root->add_child(a);
	queue->flush();
	EXPECT_EQ(only("draw"), (Lines{ "a draw" }));
	// The first redraw reports the visibility once, before drawing.
	EXPECT_EQ(log[1], "a visibility");

	log.clear();
	a->on_draw = [&](CanvasProbe *p) {
		draw_signals++;
		EXPECT_EQ(CanvasItem::get_current_item_drawn(), p);
		EXPECT_TRUE(p->drawing_now());
		p->update(); // Inside the redraw: queues nothing.
	};
	// All ten requests fall before the flush and share one redraw.
	for (int i = 0; i < 10; i++) {
		a->update();
	}
	queue->flush();
	// The second flush would bring out a redraw that the update inside the handler had wrongly
	// queued.
	queue->flush();
	EXPECT_EQ(only("draw"), (Lines{ "a draw" }));
	EXPECT_EQ(draw_signals, 1);
	EXPECT_EQ(CanvasItem::get_current_item_drawn(), nullptr);
	EXPECT_FALSE(a->drawing_now());
}

TEST_F(CanvasItemTest, AHiddenItemIsClearedButNotDrawn) {
	CanvasProbe *a = probe("a");
	// Hidden before it enters, so the first redraw finds an item that must not be drawn.
	a->hide();
	root->add_child(a);
	vs->calls.clear();
	queue->flush();
	// The server item is cleared even when hidden, so no earlier drawing is left in it.
	EXPECT_EQ(vs->with("canvas_item_clear"), (Lines{ "canvas_item_clear " + rid(a->get_canvas_item()) }));
	EXPECT_TRUE(only("draw").empty());
	EXPECT_TRUE(only("visibility").empty());
	a->show();
	queue->flush();
	// One line in all: becoming visible through show() and the first redraw afterwards do not both
	// report it.
	EXPECT_EQ(only("visibility"), (Lines{ "a visibility" }));
	EXPECT_EQ(only("draw"), (Lines{ "a draw" }));
}

TEST_F(CanvasItemTest, ARedrawForcedInsideAnotherKeepsTheOuterItem) {
	CanvasProbe *outer = probe("outer");
	CanvasProbe *inner = probe("inner");
	root->add_child(outer);
	root->add_child(inner);
	// Gets the redraws from entering out of the way before the handler is set.
	queue->flush();
	CanvasItem *seen_after = nullptr;
	outer->on_draw = [&](CanvasProbe *p) {
		// The inner redraw runs from start to end inside the outer one. On finishing it must put
		// the outer item back in the slot; clearing the slot would make seen_after null.
		inner->force_redraw();
		seen_after = CanvasItem::get_current_item_drawn();
		EXPECT_TRUE(p->drawing_now());
	};
	outer->update();
	queue->flush();
	EXPECT_EQ(seen_after, outer);
	EXPECT_EQ(CanvasItem::get_current_item_drawn(), nullptr);
}

// A draw handler that frees something: when it freed the item being drawn, nothing of the
// item is touched any more and the slot goes back to the outer item; when it freed any
// other object, the redraw ends as usual (the item can be redrawn later).
TEST_F(CanvasItemTest, ADrawThatFreesAnObjectEndsTheRedrawOnlyWhenItFreedTheItem) {
	// Both passes run the same steps and differ in what the handler frees. The trace names the
	// pass in a failure.
	for (const bool frees_itself : { true, false }) {
		SCOPED_TRACE(frees_itself ? "frees the item" : "frees another object");
		log.clear();
		CanvasProbe *a = probe("a");
		CanvasProbe *b = probe("b");
		root->add_child(a);
		root->add_child(b);
		queue->flush();
		Node *other = make_node<Node>("other");
		a->on_draw = [&, frees_itself](CanvasProbe *p) {
			p->on_draw = nullptr;
			if (frees_itself) {
				free_object(p);
			} else {
				free_object(other);
			}
		};
		log.clear();
		a->update();
		// Queued behind a, so b's line in the log shows that the queue goes on after a's redraw
		// ended early.
		b->update();
		queue->flush();
		EXPECT_EQ(only("draw"), (Lines{ "a draw", "b draw" }));
		EXPECT_EQ(CanvasItem::get_current_item_drawn(), nullptr);
		// What is left to free depends on the pass: after the first, a is gone and must not be
		// touched, so its checks belong to the other branch.
		if (frees_itself) {
			free_object(other);
		} else {
			EXPECT_FALSE(a->drawing_now());
			// A redraw flag left set would stop this second update from queuing, so the new draw
			// line shows the item recovered.
			log.clear();
			a->update();
			queue->flush();
			EXPECT_EQ(only("draw"), (Lines{ "a draw" }));
			free_object(a);
		}
		free_object(b);
	}
}

TEST_F(CanvasItemTest, HidingReachesVisibleCanvasDescendantsOnly) {
	CanvasProbe *parent = probe("parent");
	CanvasProbe *child = probe("child");
	CanvasProbe *hidden = probe("hidden");
	CanvasProbe *top = probe("top");
	Node *plain = make_node<Node>("plain");
	CanvasProbe *beyond = probe("beyond");
	root->add_child(parent);
	parent->add_child(child);
	parent->add_child(hidden);
	parent->add_child(top);
	parent->add_child(plain);
	plain->add_child(beyond);
	// Hidden before the signals are connected, so its own hiding is not recorded.
	hidden->hide();
	top->set_as_toplevel(true);
	// Each probe listens to itself, so the label in a line is that of the item that sent the
	// signal.
	for (CanvasProbe *p : { parent, child, hidden, top, beyond }) {
		p->connect("hide", p, "record_hide");
		p->connect("visibility_changed", p, "record_visibility_signal");
	}
	// The first redraws report visibility too. Flushing and clearing here leaves the log to the
	// hide below.
	queue->flush();
	log.clear();

	// For each item reached the order is signal, notification, then "hide", and a parent finishes
	// before its children start. The already hidden child gets nothing, and the plain node stops
	// the spread before "beyond".
	parent->hide();
	EXPECT_EQ(log, (Lines{ "parent visibility_changed", "parent visibility", "parent hide", "child visibility_changed",
							   "child visibility", "child hide", "top visibility_changed", "top visibility", "top hide" }));
	EXPECT_FALSE(child->is_visible_in_tree());
	// The top-level item was told of the change, yet it stays visible because its own answer does
	// not depend on the parent.
	EXPECT_TRUE(top->is_visible_in_tree());
	EXPECT_TRUE(beyond->is_visible_in_tree());
	parent->show();
	// Showing the parent does not override the child's own hidden state.
	EXPECT_FALSE(hidden->is_visible_in_tree());
}

// Each kind of change that can move the answer (showing, hiding, the top-level switch,
// leaving and entering a tree, a parent that is no canvas item) is seen by the item itself
// and by the items below it, each asked after every step.
TEST_F(CanvasItemTest, VisibleInTreeFollowsEveryChangeThatCanMoveIt) {
	CanvasProbe *a = probe("a");
	CanvasProbe *b = probe("b");
	CanvasProbe *c = probe("c");
	CanvasProbe *other = probe("other");
	Node *plain = make_node<Node>("plain");
	root->add_child(a);
	a->add_child(b);
	b->add_child(c);
	root->add_child(other);
	other->hide();
	a->add_child(plain);
	// One change and the answers expected from a, b and c after it. The steps share one tree and
	// build on each other, so their order matters: "a shown" needs the a that an earlier step hid.
	struct Step {
		const char *what;
		std::function<void()> act;
		bool a, b, c;
	};
	const Step steps[] = {
		{ "at the start", [] {}, true, true, true },
		{ "a hidden", [&] { a->hide(); }, false, false, false },
		{ "b top-level under hidden a", [&] { b->set_as_toplevel(true); }, false, true, true },
		{ "b no longer top-level", [&] { b->set_as_toplevel(false); }, false, false, false },
		{ "a shown", [&] { a->show(); }, true, true, true },
		{ "c hidden", [&] { c->hide(); }, true, true, false },
		{ "c shown", [&] { c->show(); }, true, true, true },
		{ "b out of the tree", [&] { a->remove_child(b); }, true, false, false },
		{ "b under hidden other", [&] { other->add_child(b); }, true, false, false },
		{ "other shown", [&] { other->show(); }, true, true, true },
		{ "b under a plain node of a", [&] { other->remove_child(b); plain->add_child(b); }, true, true, true },
		// A node that is no canvas item ends the chain: hiding a does not reach b.
		{ "a hidden again", [&] { a->hide(); }, false, true, true },
		{ "b hidden, then top-level outside the tree and back", [&] {
			 // The switch happens while b has no tree around it. Being top-level frees b from
			 // hidden a, but b's own hiding still holds, so b and c both answer false.
			 b->hide();
			 plain->remove_child(b);
			 b->set_as_toplevel(true);
			 plain->add_child(b);
		 },
				false, false, false },
		{ "c top-level under hidden b", [&] { c->set_as_toplevel(true); }, false, false, true },
	};
	// The loop asks all three items after each step, so an answer kept from the step before would
	// show up as a mismatch.
	for (const Step &step : steps) {
		SCOPED_TRACE(step.what);
		step.act();
		EXPECT_EQ(a->is_visible_in_tree(), step.a);
		EXPECT_EQ(b->is_visible_in_tree(), step.b);
		EXPECT_EQ(c->is_visible_in_tree(), step.c);
	}
}

// Handlers run while a change spreads: an item below the one hidden already answers
// for the new state when the hidden item's own notification asks.
TEST_F(CanvasItemTest, VisibleInTreeAskedDuringTheChangeAnswersTheNewState) {
	CanvasProbe *parent = probe("parent");
	CanvasProbe *child = probe("child");
	root->add_child(parent);
	parent->add_child(child);
	// Besides checking the start, this asks once before the change, so an answer remembered from
	// here would be caught in the handler.
	ASSERT_TRUE(child->is_visible_in_tree());
	std::vector<bool> seen;
	// The queue is not flushed in this test, so the first redraw cannot add a third entry: hide
	// and show give one each.
	parent->on_visibility = [&](CanvasProbe *) { seen.push_back(child->is_visible_in_tree()); };
	parent->hide();
	parent->show();
	EXPECT_EQ(seen, (std::vector<bool>{ false, true }));
}

TEST_F(CanvasItemTest, TheGlobalTransformComposesThroughRotatedParents) {
	Node2D *parent = make_node<Node2D>("parent");
	Node2D *child = make_node<Node2D>("child");
	parent->set_position(Vector2(5, 5));
	// A quarter turn takes the child's (10, 0) to (0, 10). Adding the parent's (5, 5) gives (5,
	// 15). The comparisons allow 1e-5 because the sine and cosine of the angle are not exact in
	// floats.
	parent->set_rotation(Math_PI / 2);
	child->set_position(Vector2(10, 0));
	parent->add_child(child);
	// Outside the tree the chain of parents still composes.
	EXPECT_NEAR(child->get_global_position().x, 5, 1e-5);
	EXPECT_NEAR(child->get_global_position().y, 15, 1e-5);
	// With no canvas outside the tree, the transform "with canvas" equals the plain global one.
	EXPECT_EQ(child->get_global_transform_with_canvas().get_origin(), child->get_global_position());
	{
		ReportCapture capture;
		EXPECT_EQ(child->get_canvas_transform().get_origin(), Vector2());
		EXPECT_TRUE(capture.has_condition("Condition \"!is_inside_tree()\" is true. Returned: Transform2D()"));
	}
	// A change made outside the tree does not leave the cache with the old value.
	parent->set_position(Vector2(0, 0));
	EXPECT_NEAR(child->get_global_position().y, 10, 1e-5);
	root->add_child(parent);
	// The child was read just before, so its cached value has to be dropped for this move: (0, 10)
	// plus (1, 1) gives (1, 11).
	parent->set_position(Vector2(1, 1));
	EXPECT_NEAR(child->get_global_position().x, 1, 1e-5);
	EXPECT_NEAR(child->get_global_position().y, 11, 1e-5);
}

TEST_F(CanvasItemTest, TransformChangesQueueOnlyFromAValidCache) {
	CanvasProbe *parent = probe("parent");
	CanvasProbe *child = probe("child");
	parent->add_child(child);
	root->add_child(parent);
	// Every item is queued once on entering; the item queued last is notified first.
	tree->flush_transform_changes();
	EXPECT_EQ(only("transform"), (Lines{ "child transform", "parent transform" }));

	log.clear();
	// The two items listen for different things: the child for global changes, the parent for its
	// own local ones. So the parent logs no global line below.
	child->set_notify_transform(true);
	parent->set_notify_local_transform(true);
	parent->set_position(Vector2(3, 0));
	parent->set_position(Vector2(4, 0));
	tree->flush_transform_changes();
	// Local changes are told at once, one line per move. The global one is queued by the first
	// move and delivered by the flush, so two moves give the child a single line.
	EXPECT_EQ(only("transform"), (Lines{ "parent local_transform", "parent local_transform", "child transform" }));

	// The cache is stale now: another change queues nothing until something reads it.
	log.clear();
	parent->set_position(Vector2(5, 0));
	tree->flush_transform_changes();
	// The leading space in the filter leaves out the parent's local_transform line, which still
	// comes.
	EXPECT_EQ(only(" transform"), Lines{});
	(void)child->get_global_transform();
	parent->set_position(Vector2(6, 0));
	// The read above made the cache valid again, so the move queued the child. This delivers the
	// notification now and takes the child off the list, which is why the second call below does
	// nothing.
	child->force_update_transform();
	EXPECT_EQ(only(" transform"), (Lines{ "child transform" }));
	log.clear();
	child->force_update_transform(); // Not queued: nothing.
	EXPECT_TRUE(log.empty());
}

// Children leave and rejoin the parent's list from any place in it: a move of the parent
// still reaches every child inside, in the order they entered, and none outside.
TEST_F(CanvasItemTest, ChildrenLeavingAndRejoiningStillFollowTheParent) {
	CanvasProbe *parent = probe("parent");
	root->add_child(parent);
	std::vector<CanvasProbe *> kids;
	for (const char *name : { "a", "b", "c", "d" }) {
		kids.push_back(probe(name));
		parent->add_child(kids.back());
		kids.back()->set_notify_transform(true);
	}
	// Moves the parent and answers who was notified. Reading every child first makes the caches
	// valid, since a stale item is not queued. The flush and clear drop whatever entering or
	// leaving had queued, so the answer comes from this move alone.
	auto moved_to = [&](float p_x) {
		for (CanvasProbe *k : kids) {
			(void)k->get_global_transform();
		}
		tree->flush_transform_changes();
		log.clear();
		parent->set_position(Vector2(p_x, 0));
		tree->flush_transform_changes();
		return only(" transform");
	};
	// The item entered last is notified first.
	EXPECT_EQ(moved_to(1), (Lines{ "d transform", "c transform", "b transform", "a transform" }));
	parent->remove_child(kids[1]); // The middle, then both ends.
	EXPECT_EQ(moved_to(2), (Lines{ "d transform", "c transform", "a transform" }));
	parent->remove_child(kids[0]);
	parent->remove_child(kids[3]);
	EXPECT_EQ(moved_to(3), (Lines{ "c transform" }));
	// Outside the tree and without a parent the item has just its own position, so the parent's x
	// of 3 must not show.
	EXPECT_EQ(kids[0]->get_global_transform().get_origin().x, 0);
	// b rejoins before a, so the order of entry is now c, b, a and the notifications run a, b, c.
	parent->add_child(kids[1]);
	parent->add_child(kids[0]);
	EXPECT_EQ(moved_to(4), (Lines{ "a transform", "b transform", "c transform" }));
	EXPECT_EQ(kids[2]->get_global_transform().get_origin().x, 4);
	EXPECT_EQ(kids[1]->get_global_transform().get_origin().x, 4);
	EXPECT_EQ(kids[0]->get_global_transform().get_origin().x, 4);
	// Reparented outside the tree, an item composes through its new parent, and through
	// nothing under a node that is no canvas item.
	Node2D *other = make_node<Node2D>("other");
	other->set_position(Vector2(50, 0));
	other->add_child(kids[3]);
	// The child's own position is 0, so the 50 comes from the new parent alone.
	EXPECT_EQ(kids[3]->get_global_transform().get_origin().x, 50);
	other->remove_child(kids[3]);
	Node *plain = make_node<Node>("plain");
	other->add_child(plain);
	plain->add_child(kids[3]);
	// The plain node ends the chain, so the 50 above it is not added.
	EXPECT_EQ(kids[3]->get_global_transform().get_origin().x, 0);
	// The plain node and the probe below it go with their parent.
	free_object(other);
}

// A stale read inside the tree composes through the item the child is listed under: moved
// to another parent, or set as top level, the child must not keep the old base.
TEST_F(CanvasItemTest, MovedInsideTheTreeAnItemComposesThroughItsNewParent) {
	CanvasProbe *a = probe("a");
	CanvasProbe *b = probe("b");
	root->add_child(a);
	root->add_child(b);
	a->set_position(Vector2(10, 0));
	b->set_position(Vector2(0, 20));
	CanvasProbe *c = probe("c");
	a->add_child(c);
	c->set_position(Vector2(1, 0));
	// This read fills the cache under a, 10 + 1 = 11. If it survived the move to b, the next check
	// would still see 11 instead of (1, 20).
	EXPECT_EQ(c->get_global_transform().get_origin(), Vector2(11, 0));
	a->remove_child(c);
	b->add_child(c);
	EXPECT_EQ(c->get_global_transform().get_origin(), Vector2(1, 20));
	b->set_position(Vector2(0, 30));
	EXPECT_EQ(c->get_global_transform().get_origin(), Vector2(1, 30));
	c->set_as_toplevel(true);
	EXPECT_EQ(c->get_global_transform().get_origin(), Vector2(1, 0));
	// Moves the old parent while c ignores it. The new y of 40 must appear once c follows its
	// parent again, not the 30 it last used.
	b->set_position(Vector2(0, 40));
	EXPECT_EQ(c->get_global_transform().get_origin(), Vector2(1, 0));
	c->set_as_toplevel(false);
	EXPECT_EQ(c->get_global_transform().get_origin(), Vector2(1, 40));
	// Under a plain node inside the tree the item has no canvas parent to compose with.
	Node *plain = make_node<Node>("plain");
	b->add_child(plain);
	// c has to leave b before it can be added under the plain node. There its own (1, 0) is all
	// that remains.
	b->remove_child(c);
	plain->add_child(c);
	EXPECT_EQ(c->get_global_transform().get_origin(), Vector2(1, 0));
}

TEST_F(CanvasItemTest, BlockedItemsAreNotQueuedButTheirChildrenAre) {
	CanvasProbe *parent = probe("parent");
	CanvasProbe *child = probe("child");
	parent->add_child(child);
	root->add_child(parent);
	// Takes the notifications from entering off the list, so the log holds the one move alone.
	tree->flush_transform_changes();
	log.clear();
	parent->set_notify_transform(true);
	child->set_notify_transform(true);
	// The parent asks for notifications and is blocked at the same time. The block wins for the
	// parent but must not stop the change on its way to the child.
	parent->set_transform_notify_blocked(true);
	parent->set_position(Vector2(1, 0));
	tree->flush_transform_changes();
	EXPECT_EQ(only("transform"), (Lines{ "child transform" }));
}

TEST_F(CanvasItemTest, TopLevelSwitchReattaches) {
	CanvasProbe *parent = probe("parent");
	CanvasProbe *child = probe("child");
	root->add_child(parent);
	parent->add_child(child);
	queue->flush();
	log.clear();
	// Setting the value it already has must not reattach the item.
	child->set_as_toplevel(false);
	EXPECT_TRUE(log.empty());
	child->set_as_toplevel(true);
	// The item changes its place on the canvas without leaving the tree: first off its parent's
	// item, then on again as a root item.
	EXPECT_EQ(log, (Lines{ "child exit_canvas", "child enter_canvas" }));
	EXPECT_EQ(child->get_parent_canvas_item(), nullptr);
	queue->flush();
	// The reattached item is queued for a redraw; its former parent is not.
	EXPECT_EQ(only("draw"), (Lines{ "child draw" }));
}

// The switch gives the global transform another base, for the item and the items below
// it, inside the tree and outside it.
TEST_F(CanvasItemTest, TopLevelSwitchRebasesTheItemsBelow) {
	for (bool inside : { true, false }) {
		SCOPED_TRACE(inside ? "inside" : "outside");
		Node2D *parent = make_node<Node2D>("parent");
		Node2D *middle = make_node<Node2D>("middle");
		Node2D *leaf = make_node<Node2D>("leaf");
		parent->set_position(Vector2(100, 0));
		middle->set_position(Vector2(10, 0));
		leaf->set_position(Vector2(1, 0));
		parent->add_child(middle);
		middle->add_child(leaf);
		if (inside) {
			root->add_child(parent);
		}
		// 100 + 10 + 1 = 111. The read also fills the caches, so the switch below has old values
		// to drop. With middle top-level the 100 falls away and the leaf gives 11.
		EXPECT_EQ(leaf->get_global_transform().get_origin().x, 111);
		middle->set_as_toplevel(true);
		EXPECT_EQ(leaf->get_global_transform().get_origin().x, 11);
		EXPECT_EQ(middle->get_global_transform().get_origin().x, 10);
		middle->set_as_toplevel(false);
		EXPECT_EQ(leaf->get_global_transform().get_origin().x, 111);
		// Freeing the parent takes middle and leaf with it, attached to the root or not.
		free_object(parent);
	}
}

TEST_F(CanvasItemTest, AppearanceSettersSkipUnchangedValues) {
	CanvasProbe *a = probe("a");
	vs->calls.clear();
	// White and mask 1 are the values a new item already has, so the server hears nothing.
	a->set_modulate(Color(1, 1, 1, 1));
	a->set_light_mask(1);
	EXPECT_TRUE(vs->calls.empty());
	a->set_modulate(Color(1, 0, 0, 1));
	a->set_light_mask(3);
	// The material is not compared with the old one: setting the same null twice sends two calls,
	// both expected in the list below.
	a->set_material(Ref<Material>());
	a->set_material(Ref<Material>());
	const std::string item = rid(a->get_canvas_item());
	EXPECT_EQ(vs->calls, (Lines{ "canvas_item_set_modulate " + item + " (1 0 0 1)", "canvas_item_set_light_mask " + item + " 3",
								 "canvas_item_set_material " + item + " #-", "canvas_item_set_material " + item + " #-" }));
	// "On top" is the drawing-behind flag turned round, so false switches that flag on.
	a->_set_on_top(false);
	EXPECT_TRUE(a->is_draw_behind_parent_enabled());
	free_object(a);
}

TEST_F(CanvasItemTest, OutsideTheTreeTheCanvasQueriesReport) {
	CanvasProbe *a = probe("a");
	ReportCapture capture;
	EXPECT_FALSE(a->get_canvas().is_valid());
	EXPECT_EQ(a->get_viewport_rect(), Rect2());
	// When the conversion is refused the point comes back unchanged.
	EXPECT_EQ(a->make_canvas_position_local(Vector2(3, 4)), Vector2(3, 4));
	EXPECT_TRUE(a->make_input_local(Ref<InputEvent>()).is_null());
	a->force_update_transform();
	// The text after "Returned:" tells apart the reports that share the same failed condition.
	EXPECT_TRUE(capture.has_condition("Condition \"!is_inside_tree()\" is true. Returned: RID()"));
	EXPECT_TRUE(capture.has_condition("Condition \"!is_inside_tree()\" is true. Returned: screen_point"));
	EXPECT_TRUE(capture.has_condition("Condition \"p_event.is_null()\" is true. Returned: p_event"));
	EXPECT_TRUE(capture.has_condition("Condition \"!is_inside_tree()\" is true."));
	free_object(a);
}

TEST_F(CanvasItemTest, ThePropertyListHasTheGroupsInOrder) {
	CanvasProbe *a = probe("a");
	List<PropertyInfo> props;
	a->get_property_list(&props);
	Lines names;
	// Switched on at the "CanvasItem" entry and left at "Node2D", so the names cover this class's
	// stretch of the list, its headings included.
	bool in = false;
	// Starts at a value no usage can have, so a missing property does not pass as the expected 0.
	int show_on_top_usage = -1;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		const std::string name = String(p.name).utf8().get_data();
		if (name == "CanvasItem") {
			in = true;
		} else if (name == "Node2D") {
			break;
		}
		if (in) {
			names.push_back(name);
		}
		if (name == "show_on_top") {
			show_on_top_usage = int(p.usage);
		}
	}
	EXPECT_EQ(names, (Lines{ "CanvasItem", "Visibility", "visible", "modulate", "self_modulate", "show_behind_parent",
							 "show_on_top", "light_mask", "Material", "material", "use_parent_material" }));
	// The property stays listed but carries no usage flags.
	EXPECT_EQ(show_on_top_usage, 0);
	free_object(a);
}


// The class's own methods in the order they were bound (each binder's id grows with it).
TEST_F(CanvasItemTest, MethodsAreBoundInTheirInterfaceOrder) {
	List<MethodSignature> methods;
	ClassDB::get_method_list("CanvasItem", &methods, true);
	std::vector<const MethodBind *> binds;
	for (const List<MethodSignature>::Element *E = methods.front(); E; E = E->next()) {
		// The list gives signatures without ids, so each binder is looked up by name to get at its
		// id.
		binds.push_back(ClassDB::get_method("CanvasItem", E->get().name));
	}
	// Sorting by id makes the test independent of the order in which the class list hands the
	// methods out.
	std::sort(binds.begin(), binds.end(),
			[](const MethodBind *a, const MethodBind *b) { return a->get_method_id() < b->get_method_id(); });
	Lines names;
	for (const MethodBind *bind : binds) {
		names.push_back(String(bind->get_name()).utf8().get_data());
	}
	EXPECT_EQ(names,
			(Lines{ "_toplevel_raise_self", "_update_callback", "get_canvas_item", "set_visible", "is_visible",
					"is_visible_in_tree", "show", "hide", "update", "set_as_toplevel", "is_set_as_toplevel", "set_light_mask",
					"get_light_mask", "set_modulate", "get_modulate", "set_self_modulate", "get_self_modulate",
					"set_draw_behind_parent", "is_draw_behind_parent_enabled", "_set_on_top", "_is_on_top", "draw_line",
					"draw_polyline", "draw_polyline_colors", "draw_arc", "draw_multiline", "draw_multiline_colors", "draw_rect",
					"draw_circle", "draw_texture", "draw_texture_rect", "draw_texture_rect_region", "draw_style_box",
					"draw_primitive", "draw_polygon", "draw_colored_polygon", "draw_string", "draw_char", "draw_mesh",
					"draw_multimesh", "draw_set_transform", "draw_set_transform_matrix", "get_transform",
					"get_global_transform", "get_global_transform_with_canvas", "get_viewport_transform", "get_viewport_rect",
					"get_canvas_transform", "get_local_mouse_position", "get_global_mouse_position", "get_canvas",
					"get_world_2d", "set_material", "get_material", "set_use_parent_material", "get_use_parent_material",
					"set_notify_local_transform", "is_local_transform_notification_enabled", "set_notify_transform",
					"is_transform_notification_enabled", "force_update_transform", "make_canvas_position_local",
					"make_input_local" }));
}

} // namespace

// Keeps where each routed mouse event lands in its own coordinates.
class CanvasMouseProbe : public Node2D {
	ZARVO_CLASS(CanvasMouseProbe, Node2D);

protected:
	// Bound by name so that the tree can call it with the events routed through it.
	static void register_methods() { ClassDB::bind_method("_input", &CanvasMouseProbe::_input); }

public:
	std::vector<Vector2> seen;
	// Converts the event to the item's own coordinates. Assigning to a mouse motion reference
	// leaves it null for other kinds of event, and those are not kept.
	void _input(const Ref<InputEvent> &p_event) {
		const Ref<InputEventMouseMotion> local = make_input_local(p_event);
		if (local.is_valid()) {
			seen.push_back(local->get_position());
		}
	}
};

namespace {

// The mouse as the platform reports it, and the same motion routed through the tree into
// the viewport: an item's mouse positions agree with where the routed event lands in it.
class CanvasItemMouseTest : public CanvasItemFixture {
protected:
	// Owned by the fixture: made after the base set-up and freed after the base teardown, so it
	// outlives the nodes that may ask for the mouse.
	InputDefault *input = nullptr;

	static void SetUpTestSuite() {
		register_input_event_classes();
		ClassDB::register_class<InputDefault>();
		ClassDB::register_class<CanvasMouseProbe>();
	}
	void SetUp() override {
		CanvasItemFixture::SetUp();
		input = new_object<InputDefault>();
		// The screen rectangle and the size are equal, so one screen pixel is one viewport pixel
		// and no scaling enters the expected values.
		root->set_attach_to_screen_rect(Rect2(0, 0, 200, 200));
		root->set_size(Size2(200, 200));
	}
	void TearDown() override {
		CanvasItemFixture::TearDown();
		free_object(input);
	}
	CanvasMouseProbe *probe(Node *p_parent, const char *p_name) {
		CanvasMouseProbe *p = make_node<CanvasMouseProbe>(p_name);
		p_parent->add_child(p);
		p->set_process_input(true);
		return p;
	}
	// Feeds the same motion in twice: to the input object, which the mouse position queries read,
	// and through the tree, which calls _input. Both must get it, or the two answers could not be
	// compared.
	void move_mouse(const Vector2 &p_screen) {
		Ref<InputEventMouseMotion> motion(new_object<InputEventMouseMotion>());
		motion->set_position(p_screen);
		motion->set_global_position(p_screen);
		input->parse_input_event(motion);
		tree->input_event(motion);
	}
	// Exact 90 degree turns keep every expected value exact.
	static Transform2D turned(float p_scale, const Vector2 &p_origin) {
		// Takes (x, y) to (-s * y, s * x) plus the origin, with s the scale.
		Transform2D t;
		t[0] = Vector2(0, p_scale);
		t[1] = Vector2(-p_scale, 0);
		t[2] = p_origin;
		return t;
	}
};

TEST_F(CanvasItemMouseTest, TheWorldCanvasAndTurnedParentsMapTheMouse) {
	// The canvas shown at twice its size from (20, 10); the parent turned at (30, 0).
	Transform2D canvas;
	canvas[0] = Vector2(2, 0);
	canvas[1] = Vector2(0, 2);
	canvas[2] = Vector2(20, 10);
	root->set_canvas_transform(canvas);
	Node2D *parent = make_node<Node2D>("parent");
	parent->set_transform(turned(1, Vector2(30, 0)));
	root->add_child(parent);
	CanvasMouseProbe *item = probe(parent, "item");
	item->set_position(Vector2(5, 0));

	move_mouse(Vector2(100, 50));
	EXPECT_EQ(root->get_mouse_position(), Vector2(100, 50));
	// Undoing the canvas gives ((100 - 20) / 2, (50 - 10) / 2) = (40, 20).
	EXPECT_EQ(item->get_global_mouse_position(), Vector2(40, 20));
	// Relative to (30, 0) the mouse is at (10, 20). The turn maps (x, y) to (-y, x), so x is 20
	// and y is -10. The item sits 5 further along x, which leaves 15.
	EXPECT_EQ(parent->get_local_mouse_position(), Vector2(20, -10));
	EXPECT_EQ(item->get_local_mouse_position(), Vector2(15, -10));
	EXPECT_EQ(item->seen, (std::vector<Vector2>{ Vector2(15, -10) }));
}

TEST_F(CanvasItemMouseTest, ALayerMapsTheMouseEvenForATopLevelChild) {
	// The layer turned and doubled at (100, 0); the top-level item ignores its parent's
	// transform but still reads the mouse on the layer's canvas.
	CanvasLayer *layer = make_node<CanvasLayer>("layer");
	// Takes a layer point (x, y) to (100 - 2y, 2x) on the screen.
	layer->set_transform(turned(2, Vector2(100, 0)));
	root->add_child(layer);
	Node2D *holder = make_node<Node2D>("holder");
	holder->set_position(Vector2(10, 0));
	layer->add_child(holder);
	CanvasMouseProbe *top = probe(holder, "top");
	top->set_as_toplevel(true);
	top->set_position(Vector2(0, 5));
	CanvasMouseProbe *nested = probe(holder, "nested");

	move_mouse(Vector2(100, 50));
	// From 100 - 2y = 100 and 2x = 50 follows (25, 0) on the layer.
	EXPECT_EQ(top->get_global_mouse_position(), Vector2(25, 0));
	EXPECT_EQ(nested->get_global_mouse_position(), Vector2(25, 0));
	// Top-level, the item takes off its own (0, 5) alone. The nested one takes off its holder's 10
	// in x.
	EXPECT_EQ(top->get_local_mouse_position(), Vector2(25, -5));
	EXPECT_EQ(nested->get_local_mouse_position(), Vector2(15, 0));
	EXPECT_EQ(top->seen, (std::vector<Vector2>{ Vector2(25, -5) }));
	EXPECT_EQ(nested->seen, (std::vector<Vector2>{ Vector2(15, 0) }));

	// A second motion moves both answers with it.
	move_mouse(Vector2(90, 60));
	// From 100 - 2y = 90 and 2x = 60 follows (30, 5). The local answers again take off (0, 5) and
	// (10, 0).
	EXPECT_EQ(top->get_global_mouse_position(), Vector2(30, 5));
	EXPECT_EQ(top->get_local_mouse_position(), Vector2(30, 0));
	EXPECT_EQ(nested->seen.back(), Vector2(20, 5));
}

} // namespace

namespace {

class CanvasItemDrawTest : public CanvasItemTest {
protected:
	CanvasProbe *item = nullptr;

	void SetUp() override {
		CanvasItemTest::SetUp();
		item = probe("item");
		root->add_child(item);
		// Uses up the redraw from entering, so the next one is the one a test asks for.
		queue->flush();
	}
	// Runs p_draw inside a redraw of the item and answers the server calls it made.
	Lines drawn(std::function<void(CanvasProbe *)> p_draw) {
		// The calls are cleared after the update and before the flush, so they come from one
		// redraw. The handler is removed at the end because it may refer to locals of the caller,
		// which a later redraw would outlive. The full call list stays in vs for closer looks.
		item->on_draw = p_draw;
		item->update();
		vs->calls.clear();
		queue->flush();
		item->on_draw = nullptr;
		return vs->with("canvas_item_add");
	}
};

TEST_F(CanvasItemDrawTest, RectOutlinesAreOffsetByHalfTheWidth) {
	// Half of width 4 is 2. The horizontal lines grow by 2 at both ends, -2 to 12, and the
	// vertical ones shrink to 2 to 8, so each corner is covered once.
	EXPECT_EQ(drawn([](CanvasProbe *p) { p->draw_rect(Rect2(0, 0, 10, 10), Color(1, 0, 0), false, 4); }),
			(Lines{ "canvas_item_add_line (-2 0) (12 0) 4 false", "canvas_item_add_line (10 2) (10 8) 4 false",
					"canvas_item_add_line (12 10) (-2 10) 4 false", "canvas_item_add_line (0 8) (0 2) 4 false" }));
	// At width 1 the lines run from corner to corner without the offset.
	EXPECT_EQ(drawn([](CanvasProbe *p) { p->draw_rect(Rect2(0, 0, 10, 10), Color(1, 0, 0), false, 1); }),
			(Lines{ "canvas_item_add_line (0 0) (10 0) 1 false", "canvas_item_add_line (10 0) (10 10) 1 false",
					"canvas_item_add_line (10 10) (0 10) 1 false", "canvas_item_add_line (0 10) (0 0) 1 false" }));
}

TEST_F(CanvasItemDrawTest, AFilledRectWarnsAboutOutlineArguments) {
	ReportCapture capture;
	// A width of 1 on a filled rectangle passes without a warning.
	EXPECT_EQ(drawn([](CanvasProbe *p) { p->draw_rect(Rect2(1, 2, 3, 4), Color(1, 1, 1), true, 1.0f); }),
			(Lines{ "canvas_item_add_rect [(1 2) (3 4)] (1 1 1 1)" }));
	EXPECT_EQ(capture.count(), 0u);
	// Both outline arguments are set, so two warnings come, the width first.
	drawn([](CanvasProbe *p) { p->draw_rect(Rect2(1, 2, 3, 4), Color(1, 1, 1), true, 2.0f, true); });
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].kind, ERR_KIND_WARNING);
	EXPECT_EQ(capture.reports[0].condition, "The draw_rect() \"width\" argument has no effect when \"filled\" is \"true\".");
	EXPECT_EQ(capture.reports[1].condition, "The draw_rect() \"antialiased\" argument has no effect when \"filled\" is \"true\".");
}

TEST_F(CanvasItemDrawTest, ArcPointsRunFromStartToEndAngle) {
	// Three points over a quarter turn lie at 0, 45 and 90 degrees. With radius 10 the middle one
	// is 10 * 0.707107 in both coordinates.
	drawn([&](CanvasProbe *p) { p->draw_arc(Vector2(), 10, 0, float(Math_PI / 2), 3, Color(1, 1, 1)); });
	const std::vector<std::string> polylines = vs->with("canvas_item_add_polyline");
	ASSERT_EQ(polylines.size(), 1u);
	// One colour, not one per point; the middle point at 45 degrees.
	EXPECT_NE(polylines[0].find("1 colors"), std::string::npos);
	EXPECT_NE(polylines[0].find("(7.07107 7.07107)"), std::string::npos) << polylines[0];
	EXPECT_EQ(polylines[0].find("{(10 0) "), polylines[0].find("{"));
}

TEST_F(CanvasItemDrawTest, SetTransformScalesTheRowsOfTheRotation) {
	// At angle 0 the second axis starts with minus the sine times 2, which is a negative zero, and
	// the log prints its sign: hence "-0".
	EXPECT_EQ(drawn([](CanvasProbe *p) {
		p->draw_set_transform(Vector2(1, 2), 0, Vector2(2, 3));
		p->draw_set_transform_matrix(Transform2D(1, 2, 3, 4, 5, 6));
	}),
			(Lines{ "canvas_item_add_set_transform [2 0, -0 3, 1 2]", "canvas_item_add_set_transform [1 2, 3 4, 5 6]" }));
	const Lines rotated = drawn([](CanvasProbe *p) { p->draw_set_transform(Vector2(), float(Math_PI / 2), Vector2(2, 3)); });
	ASSERT_EQ(rotated.size(), 1u);
	// Worked out with the same float functions, because the cosine of this angle is not exactly 0
	// and the printed text must match.
	const float s = std::sin(float(Math_PI / 2)), c = std::cos(float(Math_PI / 2));
	// The x scale of 2 goes to the x part of both axes and the y scale of 3 to the y parts.
	// Scaling axis by axis would give s * 2 and -s * 3 instead.
	EXPECT_EQ(rotated[0], "canvas_item_add_set_transform " +
			CanvasItemCallLog::str(Transform2D(c * 2, s * 3, -s * 2, c * 3, 0, 0)));
}

TEST_F(CanvasItemDrawTest, OutsideARedrawDrawsAreRefusedButMeshesAreNot) {
	ReportCapture capture;
	vs->calls.clear();
	item->draw_line(Vector2(), Vector2(1, 1), Color(1, 1, 1));
	item->draw_rect(Rect2(0, 0, 1, 1), Color(1, 1, 1));
	// The font is null as well, yet the report names the drawing state, so that check comes first.
	EXPECT_EQ(item->draw_char(Ref<Font>(), Vector2(), "a"), 0.0f);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_TRUE(capture.has_condition("Condition \"!drawing\" is true."));
	EXPECT_TRUE(capture.has_condition("Condition \"!drawing\" is true. Returned: 0"));
	EXPECT_TRUE(vs->with("canvas_item_add").empty());
	// Meshes skip the drawing check, so the call gets as far as the null mesh and reports that
	// instead.
	item->draw_mesh(Ref<Mesh>(), Ref<Texture>());
	EXPECT_TRUE(capture.has_condition("Condition \"p_mesh.is_null()\" is true."));
	EXPECT_EQ(capture.count(), 4u);
}

TEST_F(CanvasItemDrawTest, DrawCharWantsOneCharacter) {
	ReportCapture capture;
	// Starts at a value the call does not return here, so the 0 below must come from draw_char.
	float advance = -1;
	// The font is null in both calls. Two characters are refused for their length, which shows
	// that the length is checked before the font.
	drawn([&](CanvasProbe *p) { advance = p->draw_char(Ref<Font>(), Vector2(), "ab"); });
	EXPECT_EQ(advance, 0.0f);
	EXPECT_TRUE(capture.has_condition("Condition \"p_char.length() != 1\" is true. Returned: 0"));
	drawn([&](CanvasProbe *p) { advance = p->draw_char(Ref<Font>(), Vector2(), "a"); });
	EXPECT_TRUE(capture.has_condition("Condition \"p_font.is_null()\" is true. Returned: 0"));
}

} // namespace
