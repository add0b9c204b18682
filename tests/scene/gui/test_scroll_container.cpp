// ScrollContainer: the layout at the negated offset and the expand rule, the bar refresh
// at draw, the minimum size, wheel and pan steps and when they are accepted, touch drags
// past the dead zone with their notifications, coasting, and following the focus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "tests/scene/gui/range_test_support.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

namespace {

// A content child of a chosen minimum size that logs the scroll notifications it gets.
class ScrollContent : public Control {
	ZARVO_CLASS(ScrollContent, Control);

public:
	Size2 own_minimum;
	std::vector<std::string> *log = nullptr;
	Size2 get_minimum_size() const override { return own_minimum; }

protected:
	// The log check is there because a content made without the content() helper has no list to
	// write to. Through the helper, the lines land in the same list as the container's signals,
	// which lets a test compare the order of notifications and signals.
	void _notification(int p_what) {
		if (log && (p_what == NOTIFICATION_SCROLL_BEGIN || p_what == NOTIFICATION_SCROLL_END)) {
			log->push_back(node_name(this) + (p_what == NOTIFICATION_SCROLL_BEGIN ? " SCROLL_BEGIN" : " SCROLL_END"));
		}
	}
};

// Fixture with a 400 x 400 root and bars 10 thick. A test usually builds a scroller with
// container(), fills it with content(), calls settle() so that layout and bars are up to date, and
// only then sends input or reads rectangles. Sizes are chosen so that pages and steps can be
// worked out by hand.
class ScrollContainerTest : public WidgetFixture {
protected:
	// Collects the container's signals and, through ScrollContent::log, the notifications of the
	// contents. Those contents keep a raw pointer into its lines, so it has to outlive them and is
	// freed last in TearDown.
	RangeSignalLog *signals = nullptr;

	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		RangeSignalLog::register_class_entry();
		ScrollContent::register_class_entry();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<Container>();
		ClassDB::register_class<ScrollContainer>();
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		signals = new_object<RangeSignalLog>();
		root->set_size(Size2(400, 400));
		// Bars 10 thick, no background margins.
		const Ref<ImageTexture> button = texture(10, 10);
		Ref<StyleBoxEmpty> empty;
		empty.create_new();
		for (const char *type : { "HScrollBar", "VScrollBar" }) {
			// The 10 x 10 button icons give the bars their thickness, since the empty style boxes
			// add nothing. A test with both bars visible relies on this: 100 - 10 leaves a page of
			// 90.
			theme->set_icon("increment", type, button);
			theme->set_icon("decrement", type, button);
			theme->set_stylebox("scroll", type, empty);
			theme->set_stylebox("grabber", type, empty);
		}
		theme->set_stylebox("bg", "ScrollContainer", empty);
	}
	void TearDown() override {
		WidgetFixture::TearDown();
		free_object(signals);
	}

	ScrollContainer *container(const Size2 &p_size = Size2(100, 100)) {
		ScrollContainer *sc = add<ScrollContainer>(Rect2(Point2(), p_size), "sc");
		signals->listen(sc, "sc", { "scroll_started", "scroll_ended" });
		return sc;
	}
	// The size flags default to 0, so a content keeps its own minimum size unless a test asks for
	// expanding.
	ScrollContent *content(ScrollContainer *p_parent, const Size2 &p_minimum, int p_h_flags = 0, int p_v_flags = 0,
			const char *p_name = "content") {
		ScrollContent *c = make_node<ScrollContent>(p_name);
		c->own_minimum = p_minimum;
		c->log = &signals->lines;
		c->set_h_size_flags(p_h_flags);
		c->set_v_size_flags(p_v_flags);
		p_parent->add_child(c);
		return c;
	}
	// Runs the queued passes and draws until nothing more is queued.
	void settle() {
		// The count is fixed at four draws, because one pass can queue another: a bar that appears
		// changes the room left for the content.
		for (int i = 0; i < 4; i++) {
			draw();
		}
	}
};

} // namespace

TEST_F(ScrollContainerTest, BarsAreRaisedAndRefreshedAtDraw) {
	ScrollContainer *sc = container();
	ScrollContent *c = content(sc, Size2(300, 50));
	HScrollBar *h = sc->get_h_scrollbar();
	VScrollBar *v = sc->get_v_scrollbar();
	EXPECT_EQ(String(h->get_name()), "_h_scroll");
	EXPECT_EQ(String(v->get_name()), "_v_scroll");
	settle();
	// Raised after the content, the vertical bar last.
	EXPECT_EQ(sc->get_child(sc->get_child_count() - 1), v);
	EXPECT_EQ(sc->get_child(sc->get_child_count() - 2), h);
	EXPECT_TRUE(h->is_visible());
	EXPECT_EQ(h->get_max(), 300);
	EXPECT_EQ(h->get_page(), 100);
	EXPECT_FALSE(v->is_visible());
	// The hidden bar is refreshed too. Its page is the full height of 100, although the visible
	// horizontal bar takes 10 of it.
	EXPECT_EQ(v->get_max(), 50);
	EXPECT_EQ(v->get_page(), 100);
	sc->set_h_scroll(40);
	settle();
	EXPECT_EQ(c->get_position(), Point2(-40, 0));
	EXPECT_EQ(sc->get_h_scroll(), 40);
	// Scrolled past the end, the bar clamps.
	sc->set_h_scroll(1000);
	// The largest value is the maximum less the page: 300 - 100 = 200. The clamp applies at once,
	// without a layout pass in between.
	EXPECT_EQ(sc->get_h_scroll(), 200);
}

TEST_F(ScrollContainerTest, ADisabledAxisPlacesAtZeroAndAsksForTheContent) {
	ScrollContainer *sc = container();
	ScrollContent *c = content(sc, Size2(300, 50));
	sc->set_enable_h_scroll(false);
	settle();
	EXPECT_EQ(c->get_rect(), Rect2(0, 0, 300, 50));
	EXPECT_FALSE(sc->get_h_scrollbar()->is_visible());
	// An axis that cannot scroll has no way to reveal what is cut off, so the container asks for
	// the content's whole width of 300.
	EXPECT_EQ(sc->get_minimum_size().x, 300);
	// Setting the flag it already has queues nothing.
	queue->flush();
	sc->set_enable_h_scroll(false);
	// The queue was flushed just before the repeated call, so a sort found here could only come
	// from that call.
	EXPECT_FALSE(sc->is_sort_queued());
}

TEST_F(ScrollContainerTest, ExpandingChildrenFillOnlyWhileTheBarIsHidden) {
	ScrollContainer *sc = container();
	// The child expands only horizontally: its width grows from 40 to the container's 100, while
	// the height stays at its minimum of 10.
	ScrollContent *a = content(sc, Size2(40, 10), Control::SIZE_EXPAND_FILL, 0, "a");
	settle();
	EXPECT_EQ(a->get_rect(), Rect2(0, 0, 100, 10));
	// The second child is wider than the container and brings up the horizontal bar. From then on
	// the first child falls back to its own width of 40 and moves with the offset, to x = -30.
	content(sc, Size2(300, 10), 0, 0, "b");
	settle();
	sc->set_h_scroll(30);
	settle();
	ASSERT_TRUE(sc->get_h_scrollbar()->is_visible());
	EXPECT_EQ(a->get_rect(), Rect2(-30, 0, 40, 10));
}

TEST_F(ScrollContainerTest, WheelStepsAnEighthOfThePageAndIsAcceptedOnlyWhenItMoves) {
	ControlProbe *outer = add<ControlProbe>(Rect2(0, 0, 300, 300), "outer");
	ScrollContainer *sc = make_node<ScrollContainer>("sc");
	outer->add_child(sc);
	sc->set_size(Size2(100, 200));
	content(sc, Size2(50, 1000));
	settle();
	VScrollBar *v = sc->get_v_scrollbar();
	ASSERT_EQ(v->get_page(), 200);
	control_log().clear();
	// 800 is the end of the range: a maximum of 1000 less the page of 200. A further step down has
	// nowhere to go.
	v->set_value(800);
	// The event is delivered through the root and not by calling _gui_input directly, because only
	// this route passes an unaccepted event on to the parent, where the probe logs it.
	root->gui_deliver_input(sc, mouse_button(5, true, Vector2(), 2));
	EXPECT_EQ(v->get_value(), 800);
	// Nothing moved: the event goes on to the parent.
	EXPECT_EQ(control_log(), (std::vector<std::string>{ "outer input press5" }));
	v->set_value(0);
	control_log().clear();
	root->gui_deliver_input(sc, mouse_button(5, true));
	// An eighth of the page of 200 is 25.
	EXPECT_EQ(v->get_value(), 25);
	EXPECT_TRUE(control_log().empty()); // accepted
}

TEST_F(ScrollContainerTest, WheelDirectionByBarsAndShift) {
	ScrollContainer *sc = container();
	content(sc, Size2(300, 300));
	settle();
	HScrollBar *h = sc->get_h_scrollbar();
	VScrollBar *v = sc->get_v_scrollbar();
	ASSERT_TRUE(h->is_visible() && v->is_visible());
	// With both bars visible the plain wheel drives the vertical one. One step is 90 / 8 = 11.25.
	sc->_gui_input(mouse_button(5, true));
	EXPECT_EQ(h->get_value(), 0);
	EXPECT_EQ(v->get_value(), 11.25); // a page of 90: the other bar takes 10
	// Shift turns the same wheel button to the horizontal bar. Buttons 7 and 6 move that bar
	// forwards and back without it.
	sc->_gui_input(mouse_button(5, true, Vector2(), 1, true));
	EXPECT_EQ(h->get_value(), 11.25);
	sc->_gui_input(mouse_button(7, true));
	EXPECT_EQ(h->get_value(), 22.5);
	sc->_gui_input(mouse_button(6, true));
	EXPECT_EQ(h->get_value(), 11.25);
	// Releases do nothing.
	sc->_gui_input(mouse_button(5, false));
	EXPECT_EQ(v->get_value(), 11.25);

	ScrollContainer *wide = add<ScrollContainer>(Rect2(0, 0, 100, 100), "wide");
	content(wide, Size2(300, 50));
	settle();
	wide->_gui_input(mouse_button(5, true));
	// Only the horizontal bar is visible here, so the plain wheel scrolls sideways. The page is
	// the full 100, which makes the step 100 / 8 = 12.5.
	EXPECT_EQ(wide->get_h_scrollbar()->get_value(), 12.5);
}

TEST_F(ScrollContainerTest, PanGestureMovesByAnEighthPagePerUnit) {
	ScrollContainer *sc = container(Size2(100, 80));
	content(sc, Size2(50, 500));
	settle();
	ASSERT_EQ(sc->get_v_scrollbar()->get_page(), 80);
	sc->_gui_input(pan(Vector2(0, 2)));
	// One unit is 80 / 8 = 10, so a pan of 2 moves the bar by 20.
	EXPECT_EQ(sc->get_v_scrollbar()->get_value(), 20);
}

TEST_F(ScrollContainerTest, TouchDragPassesTheDeadZoneStrictly) {
	services.input->set_emulate_touch_from_mouse(true);
	ScrollContainer *sc = container();
	content(sc, Size2(50, 500));
	settle();
	sc->set_deadzone(10);
	VScrollBar *v = sc->get_v_scrollbar();
	v->set_value(100);
	sc->_gui_input(mouse_button(1, true));
	// The press alone starts the drag state and the physics processing. The start is announced
	// only once the dead zone has been passed.
	EXPECT_TRUE(sc->is_touch_dragging());
	EXPECT_TRUE(sc->is_physics_processing_internal());
	signals->lines.clear();
	// The distance adds up over the motions: 4 and 8 stay within the dead zone of 10, and the
	// third motion makes it 12. The first 8 are not made up for, so the bar goes from 100 to 104
	// and not to 112.
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, -4)));
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, -4)));
	EXPECT_EQ(v->get_value(), 100);
	EXPECT_TRUE(signals->lines.empty());
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, -4)));
	// Only the crossing motion moves the content; the descendants hear it first.
	EXPECT_EQ(v->get_value(), 104);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "content SCROLL_BEGIN", "sc scroll_started" }));
	// A release without speed ends the drag at once, in the reverse order.
	signals->lines.clear();
	// No physics frame has run since the press, and the velocity is measured there, so it is still
	// zero and nothing is left to coast.
	sc->_gui_input(mouse_button(1, false));
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "sc scroll_ended", "content SCROLL_END" }));
	EXPECT_FALSE(sc->is_touch_dragging());
	EXPECT_FALSE(sc->is_physics_processing_internal());
	// Without the touch hint the left button drags nothing.
	services.input->set_emulate_touch_from_mouse(false);
	sc->_gui_input(mouse_button(1, true));
	EXPECT_FALSE(sc->is_touch_dragging());
}

TEST_F(ScrollContainerTest, ADragCoastsWithFrictionAndStopsAtTheBarsLimits) {
	services.input->set_emulate_touch_from_mouse(true);
	ScrollContainer *sc = container();
	content(sc, Size2(50, 1000));
	settle();
	VScrollBar *v = sc->get_v_scrollbar();
	v->set_value(300);
	sc->_gui_input(mouse_button(1, true));
	// The dead zone is 0 by default, so the first motion already moves the content. Dragging up
	// raises the value.
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, -10)));
	EXPECT_EQ(v->get_value(), 310);
	tree->iteration(0.1f);
	// The velocity is the distance dragged since the last frame over the frame's time: 10 / 0.1 =
	// 100. The next frame gets 60 / 0.1 = 600.
	EXPECT_EQ(sc->get_drag_velocity(), Vector2(0, 100));
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, -60)));
	tree->iteration(0.1f);
	EXPECT_NEAR(sc->get_drag_velocity().y, 600, 1e-3);
	sc->_gui_input(mouse_button(1, false));
	ASSERT_TRUE(sc->is_touch_coasting());
	tree->iteration(0.1f);
	EXPECT_NEAR(v->get_value(), 430, 1e-3); // 370 + 600 * 0.1
	// Each frame of 0.1 takes 100 off the speed, a friction of 1000 per second.
	EXPECT_NEAR(sc->get_drag_velocity().y, 500, 1e-3);
	// Motion is ignored while coasting.
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, -60)));
	EXPECT_NEAR(v->get_value(), 430, 1e-3);
	signals->lines.clear();
	// The remaining frames start at speeds of 500, 400, 300, 200 and 100, which gives the 50 + 40
	// + 30 + 20 + 10 below. The bound of 10 keeps the test from hanging if the coast does not end.
	for (int i = 0; i < 10 && sc->is_touch_dragging(); i++) {
		tree->iteration(0.1f);
	}
	EXPECT_FALSE(sc->is_touch_dragging());
	EXPECT_NEAR(v->get_value(), 430 + 50 + 40 + 30 + 20 + 10, 1e-2);
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "sc scroll_ended", "content SCROLL_END" }));

	// Upwards into a bar that does not start at 0 (and lets values below its minimum):
	// the coast stops at the minimum.
	v->set_allow_lesser(true);
	v->set_min(20);
	v->set_value(40);
	sc->_gui_input(mouse_button(1, true));
	// The drag brings the bar from 40 to exactly 20 and leaves a speed of 200 upwards. One
	// coasting frame would reach 0, and since the bar accepts lesser values, the stop at 20 has to
	// come from the coast itself.
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, 20)));
	tree->iteration(0.1f);
	sc->_gui_input(mouse_button(1, false));
	tree->iteration(0.1f);
	EXPECT_EQ(v->get_value(), 20);
	EXPECT_FALSE(sc->is_touch_dragging());
}

TEST_F(ScrollContainerTest, SettingTheScrollEndsATouchDrag) {
	services.input->set_emulate_touch_from_mouse(true);
	ScrollContainer *sc = container();
	content(sc, Size2(50, 500));
	settle();
	sc->_gui_input(mouse_button(1, true));
	sc->_gui_input(mouse_motion(Vector2(), Vector2(0, -5)));
	signals->lines.clear();
	// The motion before has already announced the drag, as the dead zone is 0. Setting the scroll
	// therefore sends the matching end, and the new value of 7 stands.
	sc->set_v_scroll(7);
	EXPECT_FALSE(sc->is_touch_dragging());
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "sc scroll_ended", "content SCROLL_END" }));
	EXPECT_EQ(sc->get_v_scroll(), 7);
}

TEST_F(ScrollContainerTest, FollowFocusScrollsTheFocusedDescendantIntoView) {
	ScrollContainer *sc = container(Size2(200, 100));
	ScrollContent *page = content(sc, Size2(200, 300));
	Control *field = make_node<Control>("field");
	field->set_focus_mode(Control::FOCUS_ALL);
	page->add_child(field);
	field->set_position(Point2(10, 150));
	field->set_size(Size2(50, 20));
	settle();
	ASSERT_FALSE(sc->get_h_scrollbar()->is_visible());
	field->grab_focus();
	// Following is off by default, so the first focus does not scroll.
	EXPECT_EQ(sc->get_v_scroll(), 0);
	sc->set_follow_focus(true);
	// The focus is given up first so that grabbing it again is a real change of focus.
	field->release_focus();
	field->grab_focus();
	// The scroll goes just far enough to show the field's lower edge: 150 + 20 - 100 = 70.
	// Horizontally the field is already in view.
	EXPECT_EQ(sc->get_v_scroll(), 70);
	EXPECT_EQ(sc->get_h_scroll(), 0);
	ReportCapture capture;
	// A null control is reported once and leaves the scroll as it was.
	sc->_ensure_focused_visible(nullptr);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(sc->get_v_scroll(), 70);
}

TEST_F(ScrollContainerTest, ConfigurationAndDeadzoneDefaults) {
	ScrollContainer *sc = container();
	EXPECT_EQ(sc->get_deadzone(), 0);
	EXPECT_TRUE(sc->clips_input());
	EXPECT_TRUE(sc->is_clipping_contents());
	sc->set_deadzone(-3);
	EXPECT_EQ(sc->get_deadzone(), -3);
	// The project setting supplies the dead zone of a container created after it was set. A value
	// given to set_deadzone is kept as it is, even a negative one.
	settings->set("gui/common/default_scroll_deadzone", 12);
	ScrollContainer *later = container();
	EXPECT_EQ(later->get_deadzone(), 12);
}
