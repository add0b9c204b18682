// ScrollBar: the hit tests along the bar at exact lengths, paging and its clamp, the
// grabber drag (also without travel), the wheel, the arrow actions and where they stop,
// the "scrolling" signal, gliding over physics steps, touch drags with coasting, and the
// minimum size and drawing from the theme.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/gui/scroll_bar.h"
#include "tests/scene/gui/range_test_support.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

namespace {

class ScrollBarTest : public WidgetFixture {
protected:
	RangeSignalLog *signals = nullptr;

	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		RangeSignalLog::register_class_entry();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		DrawnStyle::register_class_entry();
	}

	static Ref<StyleBoxEmpty> margins(float p_left, float p_top, float p_right, float p_bottom) {
		Ref<StyleBoxEmpty> s;
		s.create_new();
		s->set_default_margin(MARGIN_LEFT, p_left);
		s->set_default_margin(MARGIN_TOP, p_top);
		s->set_default_margin(MARGIN_RIGHT, p_right);
		s->set_default_margin(MARGIN_BOTTOM, p_bottom);
		return s;
	}

	void SetUp() override {
		WidgetFixture::SetUp();
		signals = new_object<RangeSignalLog>();
		// Buttons of 10 pixels, a track without margins, a grabber of at least 10.
		const Ref<ImageTexture> button = texture(10, 10);
		for (const char *type : { "HScrollBar", "VScrollBar" }) {
			for (const char *icon : { "decrement", "decrement_highlight", "increment", "increment_highlight" }) {
				theme->set_icon(icon, type, button);
			}
			theme->set_stylebox("scroll", type, margins(0, 0, 0, 0));
			theme->set_stylebox("scroll_focus", type, margins(0, 0, 0, 0));
			for (const char *grabber : { "grabber", "grabber_highlight", "grabber_pressed" }) {
				theme->set_stylebox(grabber, type, margins(5, 5, 5, 5));
			}
		}
		root->set_size(Size2(400, 400));
	}
	void TearDown() override {
		WidgetFixture::TearDown();
		free_object(signals);
	}

	// A 100 x 10 horizontal bar over 0..100 with a page of 20: the travel is 70 and the
	// grabber 24 long.
	HScrollBar *bar(float p_length = 100) {
		HScrollBar *b = add<HScrollBar>(Rect2(0, 0, p_length, 10), "bar");
		b->set_page(20);
		signals->listen(b, "bar", { "value_changed", "scrolling" });
		return b;
	}
	void physics_step(float p_delta) { tree->iteration(p_delta); }
};

} // namespace

TEST_F(ScrollBarTest, NewBarsHaveNoStepAndTheirCrossAxisDoesNotFill) {
	HScrollBar *h = bar();
	VScrollBar *v = add<VScrollBar>(Rect2(0, 0, 10, 100), "v");
	EXPECT_EQ(h->get_step(), 0);
	EXPECT_EQ(h->get_v_size_flags(), 0);
	EXPECT_EQ(v->get_h_size_flags(), 0);
	EXPECT_EQ(h->get_custom_step(), -1);
	// With step 0 the buttons do nothing until a custom step is set.
	h->set_value(50);
	h->_gui_input(mouse_button(1, true, Vector2(5, 5)));
	EXPECT_EQ(h->get_value(), 50);
	h->set_custom_step(3);
	h->_gui_input(mouse_button(1, true, Vector2(5, 5)));
	EXPECT_EQ(h->get_value(), 47);
	h->set_custom_step(0);
	h->_gui_input(mouse_button(1, true, Vector2(95, 5)));
	EXPECT_EQ(h->get_value(), 47);
	EXPECT_EQ(String(v->get_class()), "VScrollBar");
}

TEST_F(ScrollBarTest, PressesAtExactLengths) {
	const struct {
		const char *name;
		double value;
		float x;
		double expected;
		bool grabbing;
	} cases[] = {
		{ "inside the decrement button", 40, 9.5f, 39, false },
		// Strict comparisons: exactly at the button's end is the track.
		{ "at the decrement end starts a drag at value 0", 0, 10, 0, true },
		{ "just before the grabber pages up", 40, 37, 20, false },
		{ "exactly at the grabber starts a drag", 40, 38, 40, true },
		{ "at the grabber's end pages down", 40, 38 + 24, 60, false },
		{ "at the increment start is the track", 40, 90, 60, false },
		{ "inside the increment button", 40, 90.5f, 41, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		HScrollBar *b = bar();
		b->set_custom_step(1);
		b->set_value(c.value);
		b->_gui_input(mouse_button(1, true, Vector2(c.x, 5)));
		EXPECT_EQ(b->get_value(), c.expected);
		EXPECT_EQ(b->is_grabbing(), c.grabbing);
		b->_gui_input(mouse_button(1, false, Vector2(c.x, 5)));
		EXPECT_FALSE(b->is_grabbing());
		b->queue_delete();
		queue->flush();
	}
}

TEST_F(ScrollBarTest, PagingStaysInsideTheBarWhateverItsFlags) {
	HScrollBar *b = bar();
	b->set_allow_greater(true);
	b->set_allow_lesser(true);
	b->set_value(70);
	b->_gui_input(mouse_button(1, true, Vector2(89, 5)));
	EXPECT_EQ(b->get_value(), 80);
	b->set_value(10);
	b->_gui_input(mouse_button(1, true, Vector2(10, 5))); // offset 7: before the grabber
	EXPECT_EQ(b->get_value(), 0);
}

TEST_F(ScrollBarTest, DraggingTheGrabberSetsTheRatio) {
	HScrollBar *b = bar();
	b->set_value(40);
	b->_gui_input(mouse_button(1, true, Vector2(38, 5)));
	ASSERT_TRUE(b->is_grabbing());
	b->_gui_input(mouse_motion(Vector2(45, 5)));
	// 0.4 + (45 - 10 - 28) / 70.
	EXPECT_NEAR(b->get_value(), 50, 1e-4);
	b->_gui_input(mouse_motion(Vector2(500, 5)));
	EXPECT_EQ(b->get_value(), 80);
}

TEST_F(ScrollBarTest, ADragWithoutTravelChangesNothing) {
	// 30 long: two buttons and the smallest grabber leave no travel.
	HScrollBar *b = bar(30);
	b->_gui_input(mouse_button(1, true, Vector2(10, 5)));
	ASSERT_TRUE(b->is_grabbing());
	ReportCapture capture;
	b->_gui_input(mouse_motion(Vector2(15, 5)));
	b->_gui_input(mouse_motion(Vector2(10, 5)));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(b->get_value(), 0);
}

TEST_F(ScrollBarTest, WheelMovesAQuarterPageAndNeverGlides) {
	HScrollBar *b = bar();
	b->set_glide_enabled(true);
	b->set_value(40);
	b->_gui_input(mouse_button(5, true));
	EXPECT_EQ(b->get_value(), 45);
	b->_gui_input(mouse_button(4, true));
	b->_gui_input(mouse_button(4, true));
	EXPECT_EQ(b->get_value(), 35);
	EXPECT_FALSE(b->is_gliding());
	// Releases do nothing; page 0 moves nothing.
	b->_gui_input(mouse_button(5, false));
	EXPECT_EQ(b->get_value(), 35);
	b->set_page(0);
	b->_gui_input(mouse_button(5, true));
	EXPECT_EQ(b->get_value(), 35);
}

TEST_F(ScrollBarTest, ActionsFollowTheOrientationAndTheFirstMatchStops) {
	HScrollBar *h = bar();
	VScrollBar *v = add<VScrollBar>(Rect2(0, 0, 10, 100), "v");
	v->set_page(20);
	for (ScrollBar *b : { static_cast<ScrollBar *>(h), static_cast<ScrollBar *>(v) }) {
		b->set_custom_step(2);
		b->set_value(50);
	}
	h->_gui_input(action("ui_right"));
	v->_gui_input(action("ui_down"));
	EXPECT_EQ(h->get_value(), 52);
	EXPECT_EQ(v->get_value(), 52);
	h->_gui_input(action("ui_up"));
	v->_gui_input(action("ui_left"));
	EXPECT_EQ(h->get_value(), 52);
	EXPECT_EQ(v->get_value(), 52);
	h->_gui_input(action("ui_home"));
	EXPECT_EQ(h->get_value(), 0);
	v->_gui_input(action("ui_end"));
	EXPECT_EQ(v->get_value(), 80);
	// A release matches nothing.
	h->_gui_input(action("ui_end", false));
	EXPECT_EQ(h->get_value(), 0);
}

TEST_F(ScrollBarTest, ScrollingIsEmittedForAllButPlainMotion) {
	HScrollBar *b = bar();
	signals->lines.clear();
	b->_gui_input(mouse_motion(Vector2(50, 5)));
	EXPECT_TRUE(signals->lines.empty());
	b->_gui_input(action("ui_up"));
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "bar scrolling" }));
	b->_gui_input(mouse_button(1, true, Vector2(12, 5)));
	signals->lines.clear();
	b->_gui_input(mouse_motion(Vector2(12, 5)));
	EXPECT_EQ(signals->lines, (std::vector<std::string>{ "bar scrolling" }));
	ReportCapture capture;
	b->_gui_input(Ref<InputEvent>());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_event.is_null()\" is true.");
}

TEST_F(ScrollBarTest, HoverPartsAtExactLengths) {
	HScrollBar *b = bar();
	const struct {
		float x;
		int part;
	} cases[] = { { 9.5f, 1 }, { 10, 2 }, { 90, 2 }, { 90.5f, 3 } };
	for (const auto &c : cases) {
		b->_gui_input(mouse_motion(Vector2(c.x, 5)));
		EXPECT_EQ(b->get_hover_part(), c.part) << c.x;
	}
	b->notification(Control::NOTIFICATION_MOUSE_EXIT);
	EXPECT_EQ(b->get_hover_part(), 0);
}

TEST_F(ScrollBarTest, GlidesAtFiveHundredUnitsASecond) {
	HScrollBar *b = add<HScrollBar>(Rect2(0, 0, 100, 10), "bar");
	b->set_max(1000);
	b->set_page(100);
	b->set_glide_enabled(true);
	b->_gui_input(mouse_button(1, true, Vector2(89, 5)));
	EXPECT_TRUE(b->is_gliding());
	EXPECT_EQ(b->get_glide_target(), 100);
	// A second page click moves the target from the previous target.
	b->_gui_input(mouse_button(1, true, Vector2(89, 5)));
	EXPECT_EQ(b->get_glide_target(), 200);
	physics_step(0.1f);
	EXPECT_NEAR(b->get_value(), 50, 1e-3);
	physics_step(0.25f);
	EXPECT_NEAR(b->get_value(), 175, 1e-3);
	physics_step(0.25f);
	EXPECT_EQ(b->get_value(), 200);
	EXPECT_FALSE(b->is_gliding());
	EXPECT_FALSE(b->is_physics_processing_internal());
}

TEST_F(ScrollBarTest, TouchDragsOfAnotherControlCoastWithinTheBar) {
	services.input->set_emulate_touch_from_mouse(true);
	Control *pad = add<Control>(Rect2(0, 0, 100, 100), "pad");
	VScrollBar *v = make_node<VScrollBar>("v");
	v->set_drag_node(NodePath("../pad"));
	v->set_min(50);
	v->set_allow_lesser(true); // the coast itself must stop at the minimum
	v->set_max(1000);
	v->set_page(100);
	v->set_value(60);
	root->add_child(v);
	pad->emit_signal("gui_input", mouse_button(1, true));
	ASSERT_TRUE(v->is_touch_active());
	// Moving the pointer down lowers the value.
	pad->emit_signal("gui_input", mouse_motion(Vector2(), Vector2(0, 8)));
	EXPECT_EQ(v->get_value(), 52);
	physics_step(0.1f); // samples a speed of -80 per second
	pad->emit_signal("gui_input", mouse_button(1, false));
	EXPECT_TRUE(v->is_coasting());
	// Coasting stops at the bar's minimum, not at 0.
	physics_step(0.5f);
	EXPECT_EQ(v->get_value(), 50);
	EXPECT_FALSE(v->is_touch_active());
	EXPECT_FALSE(v->is_physics_processing_internal());
	// Without the hint a press starts nothing.
	services.input->set_emulate_touch_from_mouse(false);
	pad->emit_signal("gui_input", mouse_button(1, true));
	EXPECT_FALSE(v->is_touch_active());
}

TEST_F(ScrollBarTest, MinimumSizeAndDrawing) {
	HScrollBar *h = bar();
	VScrollBar *v = add<VScrollBar>(Rect2(0, 0, 10, 100), "v");
	// Two buttons and the smallest grabber along; the larger of the button and the track across.
	EXPECT_EQ(h->get_minimum_size(), Size2(30, 10));
	EXPECT_EQ(v->get_minimum_size(), Size2(10, 30));
	v->queue_delete();
	queue->flush();
	h->set_value(40);
	// The buttons at both ends of the track.
	EXPECT_EQ(drawn("texture_rect"), (std::vector<std::string>{ "texture_rect [(0 0) (10 10)] tile=false (1 1 1 1)",
											 "texture_rect [(90 0) (10 10)] tile=false (1 1 1 1)" }));
}

TEST_F(ScrollBarTest, TrackAndGrabberAreDrawnWhereTheHitTestsLook) {
	std::vector<std::string> styles;
	theme->set_stylebox("scroll", "HScrollBar", DrawnStyle::make("track", &styles, 2, 0, 0, 0));
	theme->set_stylebox("grabber", "HScrollBar", DrawnStyle::make("grabber", &styles, 5, 5, 5, 5));
	theme->set_stylebox("grabber_pressed", "HScrollBar", DrawnStyle::make("pressed", &styles, 5, 5, 5, 5));
	HScrollBar *b = bar();
	b->set_value(40);
	draw();
	// Travel 100 - 2 - 20 - 10 = 68; the grabber 10 + 0.2 * 68 long at 0.4 * 68 past the
	// decrement button and the track's left margin.
	EXPECT_EQ(styles, (std::vector<std::string>{ "track [(10 0) (80 10)]", "grabber [(39.2 0) (23.6 10)]" }));
	b->_gui_input(mouse_button(1, true, Vector2(40, 5)));
	ASSERT_TRUE(b->is_grabbing());
	styles.clear();
	draw();
	EXPECT_EQ(styles.back(), "pressed [(39.2 0) (23.6 10)]");
}
