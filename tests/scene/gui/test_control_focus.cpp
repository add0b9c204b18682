// Control registration with its viewport, what hiding and leaving take away, keyboard
// focus with the tab-order and directional searches, and modal subwindows.

#include <gtest/gtest.h>

#include "scene/2d/node_2d.h"
#include "scene/main/canvas_layer.h"
#include "tests/scene/gui/control_test_support.h"
#include "tests/test_utils.h"

namespace {

class ControlFocusTest : public ControlFixture {
protected:
	ControlProbe *focusable(Node *p_parent, const char *p_name, const Rect2 &p_rect, Control::FocusMode p_mode) {
		ControlProbe *c = probe(p_parent, p_name, p_rect);
		c->set_focus_mode(p_mode);
		return c;
	}
};

} // namespace

TEST_F(ControlFocusTest, EnteringTheCanvasPicksTheWayTheViewportReachesTheControl) {
	// Under a plain node: a root control that follows the viewport's size.
	Node *plain = make_node<Node>("plain");
	root->add_child(plain);
	ControlProbe *rooted = probe(plain, "rooted", Rect2(0, 0, 10, 10));
	EXPECT_TRUE(root->is_connected("size_changed", rooted, "_size_changed"));
	EXPECT_EQ(root->gui_pick_control(Vector2(5, 5)), rooted);

	// Below a top-level item that is no control, through plain canvas items: a
	// subwindow that still follows its parent item.
	Node2D *floating = make_node<Node2D>("floating");
	floating->set_as_toplevel(true);
	root->add_child(floating);
	Node2D *between = make_node<Node2D>("between");
	floating->add_child(between);
	ControlProbe *inner = probe(between, "inner", Rect2(0, 0, 10, 10));
	EXPECT_TRUE(between->is_connected("item_rect_changed", inner, "_size_changed"));
	EXPECT_FALSE(root->is_connected("size_changed", inner, "_size_changed"));

	// A top-level control: a subwindow with no size signal at all.
	ControlProbe *top = window("top", Rect2(0, 0, 10, 10));
	EXPECT_FALSE(root->is_connected("size_changed", top, "_size_changed"));
	EXPECT_FALSE(floating->is_connected("item_rect_changed", top, "_size_changed"));

	// Subwindows open as modals; a control under a control does not.
	ControlProbe *nested = probe(rooted, "nested");
	EXPECT_EQ(nested->get_parent_control(), rooted);
	for (Control *c : { static_cast<Control *>(inner), static_cast<Control *>(top) }) {
		ReportCapture capture;
		c->show_modal();
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_EQ(root->get_modal_stack_top(), c);
		c->hide();
	}
	{
		ReportCapture capture;
		nested->show_modal();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!data.SI\" is true.");
		EXPECT_TRUE(nested->is_visible());
		EXPECT_FALSE(root->gui_has_modal_stack());
	}

	// Leaving the canvas undoes the connections.
	plain->remove_child(rooted);
	EXPECT_FALSE(root->is_connected("size_changed", rooted, "_size_changed"));
	EXPECT_EQ(rooted->get_parent_control(), nullptr);
	EXPECT_EQ(root->gui_pick_control(Vector2(5, 5)), nullptr);
	top->show();
	EXPECT_EQ(root->gui_pick_control(Vector2(5, 5)), top);
	free_object(rooted);
}

TEST_F(ControlFocusTest, HidingTakesTheFocusAndReleasesHeldButtons) {
	ControlProbe *c = focusable(root, "c", Rect2(0, 0, 40, 40), Control::FOCUS_CLICK);
	c->grab_focus();
	EXPECT_TRUE(c->has_focus());
	send(button(1, true, Vector2(5, 5)));
	send(button(3, true, Vector2(5, 5)));
	control_log().clear();
	c->hide();
	// One release per held button, ascending, and the focus exit.
	EXPECT_EQ(control_log(), (Log{ "c input release1", "c input release3", "c focus_exit" }));
	EXPECT_EQ(root->gui_get_focus_owner(), nullptr);
	EXPECT_EQ(root->gui_get_pressed_control(), nullptr);

	// Leaving the tree clears the focus without telling the control.
	c->show();
	c->grab_focus();
	control_log().clear();
	root->remove_child(c);
	EXPECT_EQ(control_log(), Log{});
	root->add_child(c);
	EXPECT_EQ(root->gui_get_focus_owner(), nullptr);
	EXPECT_FALSE(c->has_focus());
}

TEST_F(ControlFocusTest, GrabbingFocusNeedsAModeAndTheTree) {
	ControlProbe *c = probe(root, "c");
	{
		ReportCapture capture;
		c->grab_focus();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "This control can't grab focus. Use set_focus_mode() to allow a control to get focus.");
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	}
	c->set_focus_mode(Control::FOCUS_CLICK);
	c->grab_focus();
	EXPECT_EQ(c->get_focus_owner(), c);
	EXPECT_EQ(control_log(), (Log{ "c focus_enter" }));
	// Back to none: the focus goes with it.
	c->set_focus_mode(Control::FOCUS_NONE);
	EXPECT_EQ(root->gui_get_focus_owner(), nullptr);

	ControlProbe *loose = probe(nullptr, "loose");
	loose->set_focus_mode(Control::FOCUS_ALL);
	{
		ReportCapture capture;
		loose->grab_focus();
		loose->release_focus();
		EXPECT_EQ(loose->get_focus_owner(), nullptr);
		ASSERT_EQ(capture.count(), 3u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!is_inside_tree()\" is true.");
		EXPECT_EQ(capture.reports[2].condition, "Condition \"!is_inside_tree()\" is true. Returned: nullptr");
	}
	free_object(loose);
}

TEST_F(ControlFocusTest, TabOrderVisitsOnlyFocusAllControlsAndWraps) {
	ControlProbe *w = probe(root, "w", Rect2(0, 0, 100, 50));
	ControlProbe *a = focusable(w, "a", Rect2(), Control::FOCUS_ALL);
	ControlProbe *b = focusable(w, "b", Rect2(), Control::FOCUS_CLICK);
	ControlProbe *c = focusable(w, "c", Rect2(), Control::FOCUS_ALL);
	ControlProbe *c1 = focusable(c, "c1", Rect2(), Control::FOCUS_ALL);
	ControlProbe *d = focusable(w, "d", Rect2(), Control::FOCUS_NONE);
	ControlProbe *hidden = focusable(w, "hidden", Rect2(), Control::FOCUS_ALL);
	hidden->hide();
	struct Case {
		Control *from;
		Control *next;
		Control *prev;
	};
	const Case cases[] = {
		{ a, c, c1 },
		{ b, c, a },
		{ c, c1, a },
		{ c1, a, c },
		{ d, a, c1 },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(node_name(k.from));
		EXPECT_EQ(k.from->find_next_valid_focus(), k.next);
		EXPECT_EQ(k.from->find_prev_valid_focus(), k.prev);
	}

	// An explicit target needs only a mode other than none.
	a->set_focus_next(NodePath("../b"));
	EXPECT_EQ(a->find_next_valid_focus(), b);
	a->set_focus_previous(NodePath("../d"));
	EXPECT_EQ(a->find_prev_valid_focus(), c1);
	{
		ReportCapture capture;
		a->set_focus_next(NodePath("../missing"));
		EXPECT_EQ(a->find_next_valid_focus(), nullptr);
		EXPECT_EQ(capture.count(), 1u);
	}
}

TEST_F(ControlFocusTest, ASingleControlFindsItselfOnlyWhenItTakesTabFocus) {
	struct Case {
		Control::FocusMode mode;
		bool finds_itself;
	};
	const Case cases[] = {
		{ Control::FOCUS_ALL, true },
		{ Control::FOCUS_CLICK, false },
		{ Control::FOCUS_NONE, false },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(int(k.mode));
		ControlProbe *only = focusable(root, "only", Rect2(), k.mode);
		EXPECT_EQ(only->find_next_valid_focus(), k.finds_itself ? only : nullptr);
		EXPECT_EQ(only->find_prev_valid_focus(), k.finds_itself ? only : nullptr);
		root->remove_child(only);
		free_object(only);
	}
}

TEST_F(ControlFocusTest, ASearchFromAHiddenControlEndsInsteadOfCircling) {
	ControlProbe *w = probe(root, "w");
	focusable(w, "x", Rect2(), Control::FOCUS_CLICK);
	ControlProbe *y = focusable(w, "y", Rect2(), Control::FOCUS_CLICK);
	ControlProbe *gone = focusable(y, "gone", Rect2(), Control::FOCUS_ALL);
	gone->hide();
	EXPECT_EQ(gone->find_next_valid_focus(), nullptr);
	EXPECT_EQ(gone->find_prev_valid_focus(), nullptr);
	// A hidden window has nothing to offer either.
	w->hide();
	EXPECT_EQ(y->find_next_valid_focus(), nullptr);
	EXPECT_EQ(y->find_prev_valid_focus(), nullptr);
}

TEST_F(ControlFocusTest, TheDirectionalNeighbourIsTheNearestControlWhollyBeyondTheEdge) {
	ControlProbe *w = probe(root, "w", Rect2(0, 0, 100, 50));
	ControlProbe *me = focusable(w, "me", Rect2(40, 20, 10, 10), Control::FOCUS_ALL);
	ControlProbe *first = focusable(w, "first", Rect2(60, 20, 10, 10), Control::FOCUS_ALL);
	focusable(w, "twin", Rect2(60, 20, 10, 10), Control::FOCUS_ALL);
	// Reaching back over the right edge by the tolerance: not beyond it.
	focusable(w, "overlap", Rect2(50 - 0.00001f, 20, 1, 10), Control::FOCUS_ALL);
	ControlProbe *touching = focusable(w, "touching", Rect2(45, 31, 20, 5), Control::FOCUS_ALL);
	ControlProbe *far_up = focusable(w, "far_up", Rect2(0, 0, 5, 5), Control::FOCUS_ALL);
	focusable(w, "click_only", Rect2(40, 10, 10, 5), Control::FOCUS_CLICK);
	// A window inside is not searched.
	ControlProbe *inner_window = make_node<ControlProbe>("inner_window");
	inner_window->set_as_toplevel(true);
	inner_window->set_focus_mode(Control::FOCUS_ALL);
	inner_window->set_position(Point2(52, 20));
	inner_window->set_size(Size2(4, 4));
	w->add_child(inner_window);

	struct Case {
		Margin side;
		Control *expected;
	};
	const Case cases[] = {
		{ MARGIN_RIGHT, first }, // Tied with its twin: the first found wins.
		{ MARGIN_BOTTOM, touching },
		{ MARGIN_TOP, far_up },
		{ MARGIN_LEFT, far_up },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(int(k.side));
		EXPECT_EQ(me->_get_focus_neighbour(k.side), k.expected);
	}
}

TEST_F(ControlFocusTest, ExplicitNeighboursAreFollowedAndBounded) {
	ControlProbe *w = probe(root, "w", Rect2(0, 0, 100, 50));
	ControlProbe *a = focusable(w, "a", Rect2(0, 0, 10, 10), Control::FOCUS_ALL);
	ControlProbe *off1 = focusable(w, "off1", Rect2(), Control::FOCUS_NONE);
	ControlProbe *off2 = focusable(w, "off2", Rect2(), Control::FOCUS_NONE);
	ControlProbe *target = focusable(w, "target", Rect2(), Control::FOCUS_CLICK);
	Node *plain = make_node<Node>("plain");
	w->add_child(plain);

	// Unusable targets pass the search on by their own paths.
	a->set_focus_neighbour(MARGIN_RIGHT, NodePath("../off1"));
	off1->set_focus_neighbour(MARGIN_RIGHT, NodePath("../target"));
	EXPECT_EQ(a->_get_focus_neighbour(MARGIN_RIGHT), target);

	// A loop of unusable targets ends after 512 hops, silently.
	off1->set_focus_neighbour(MARGIN_RIGHT, NodePath("../off2"));
	off2->set_focus_neighbour(MARGIN_RIGHT, NodePath("../off1"));
	{
		ReportCapture capture;
		EXPECT_EQ(a->_get_focus_neighbour(MARGIN_RIGHT), nullptr);
		EXPECT_EQ(capture.count(), 0u);
	}
	// A path to a node that is no control.
	a->set_focus_neighbour(MARGIN_LEFT, NodePath("../plain"));
	{
		ReportCapture capture;
		EXPECT_EQ(a->_get_focus_neighbour(MARGIN_LEFT), nullptr);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!c\" is true. Returned: nullptr");
	}
	{
		ReportCapture capture;
		a->set_focus_neighbour(Margin(4), NodePath("x"));
		EXPECT_EQ(a->get_focus_neighbour(Margin(4)), NodePath());
		EXPECT_EQ(capture.count(), 2u);
	}
}

TEST_F(ControlFocusTest, StackedModalsHandTheFocusRestoreUpTheStack) {
	ControlProbe *field = focusable(root, "field", Rect2(0, 0, 10, 10), Control::FOCUS_ALL);
	field->grab_focus();
	ControlProbe *lower = window("lower", Rect2(20, 0, 10, 10));
	ControlProbe *upper = window("upper", Rect2(40, 0, 10, 10));
	ControlProbe *upper_field = focusable(upper, "upper_field", Rect2(), Control::FOCUS_ALL);

	lower->show_modal();
	upper->show_modal();
	upper_field->grab_focus();
	// Closing the lower one leaves the focus and hands its saved owner up.
	lower->hide();
	EXPECT_EQ(root->gui_get_focus_owner(), upper_field);
	EXPECT_EQ(root->get_modal_stack_top(), upper);
	// Closing the upper one restores the focus the lower one saved.
	upper->hide();
	EXPECT_EQ(root->gui_get_focus_owner(), field);
	EXPECT_FALSE(root->gui_has_modal_stack());

	// Shown again while open: hidden first (off the stack), then pushed again.
	lower->show_modal(true);
	lower->show_modal(true);
	EXPECT_EQ(root->get_modal_stack_top(), lower);
	EXPECT_TRUE(lower->is_modal_exclusive());
	lower->hide();
	EXPECT_FALSE(root->gui_has_modal_stack());
}

TEST_F(ControlFocusTest, AClickOutsideAModalOpenedThisFrameIsSwallowed) {
	ControlProbe *under = probe(root, "under", Rect2(0, 0, 100, 50));
	ControlProbe *modal = window("modal", Rect2(50, 10, 20, 20));
	engine->set_frames_drawn(7);
	modal->show_modal();
	control_log().clear();
	send(button(1, true, Vector2(5, 5)));
	send(button(1, false, Vector2(5, 5)));
	EXPECT_EQ(control_log(), Log{});
	EXPECT_EQ(root->get_modal_stack_top(), modal);
	// A frame later it closes, and the click goes on to the control under it.
	engine->set_frames_drawn(8);
	send(button(1, true, Vector2(5, 5)));
	EXPECT_EQ(control_log(), (Log{ "modal modal_close", "under input press1" }));
	EXPECT_FALSE(modal->is_visible());
	(void)under;
}

TEST_F(ControlFocusTest, DragCallsNeedTheTreeAndData) {
	ControlProbe *c = probe(root, "c");
	ControlProbe *preview = probe(nullptr, "preview");
	ReportCapture capture;
	c->force_drag(Variant(), nullptr);
	c->set_drag_preview(preview);
	free_object(preview);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_data.get_type() == Variant::NIL\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"!get_viewport()->gui_is_dragging()\" is true.");
	EXPECT_FALSE(root->gui_is_dragging());
}
