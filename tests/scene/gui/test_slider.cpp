// Sliders: the press and drag mapping (also without travel), the wheel and its focus,
// the arrow actions by orientation, `editable` off, tick marks; ProgressBar: the
// truncated percentage, the fill, the minimum size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/progress_bar.h"
#include "scene/gui/slider.h"
#include "tests/scene/gui/range_test_support.h"
#include "tests/scene/gui/widget_test_support.h"
#include "tests/test_utils.h"

namespace {

// Fixture for sliders and progress bars whose theme makes positions easy to compute. The helpers
// give each slider a length of 110, so with the 10-pixel grabber one pixel of travel is one unit
// of the range of 100. Tests send input straight to _gui_input and read the value back, or draw
// and compare the logged texture and style box calls.
class SliderTest : public WidgetFixture {
protected:
	static void SetUpTestSuite() {
		WidgetFixture::SetUpTestSuite();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<Slider>();
		ClassDB::register_class<HSlider>();
		ClassDB::register_class<VSlider>();
		ClassDB::register_class<ProgressBar>();
		DrawnStyle::register_class_entry();
	}

	// An empty style box draws nothing and only contributes its margins, given here in the order
	// left, top, right, bottom.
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
		root->set_size(Size2(400, 400));
		// A grabber of 10 x 10, ticks of 4 x 4, a track 4 thick.
		const Ref<ImageTexture> grabber = texture(10, 10);
		const Ref<ImageTexture> tick = texture(4, 4);
		for (const char *type : { "HSlider", "VSlider" }) {
			for (const char *icon : { "grabber", "grabber_highlight", "grabber_disabled" }) {
				theme->set_icon(icon, type, grabber);
			}
			theme->set_icon("tick", type, tick);
			for (const char *style : { "slider", "grabber_area", "grabber_area_highlight" }) {
				theme->set_stylebox(style, type, margins(2, 2, 2, 2));
			}
		}
		theme->set_stylebox("bg", "ProgressBar", margins(0, 0, 0, 0));
		// The fill's margins of 3 on the left and right add up to the 6 that the minimum size test
		// expects as the width.
		theme->set_stylebox("fg", "ProgressBar", margins(3, 0, 3, 0));
		theme->set_font("font", "ProgressBar", font);
		theme->set_color("font_color", "ProgressBar", Color(1, 1, 1, 1));
	}

	// 110 x 10: a travel of 100 for the 10-pixel grabber.
	HSlider *h_slider() { return add<HSlider>(Rect2(0, 0, 110, 10), "h"); }
	VSlider *v_slider() { return add<VSlider>(Rect2(0, 0, 10, 110), "v"); }
	// Picks the tick marks out of the drawn textures by their size. This works because the ticks
	// are the only 4 x 4 texture in the theme, while the grabber is 10 x 10.
	std::vector<std::string> ticks() {
		std::vector<std::string> out;
		for (const std::string &c : drawn("texture_rect")) {
			if (c.find("(4 4)]") != std::string::npos) {
				out.push_back(c);
			}
		}
		return out;
	}
};

} // namespace

TEST_F(SliderTest, ConstructionDefaults) {
	HSlider *h = h_slider();
	VSlider *v = v_slider();
	ProgressBar *p = add<ProgressBar>(Rect2(0, 0, 100, 20), "p");
	EXPECT_EQ(h->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_EQ(h->get_step(), 1);
	EXPECT_EQ(h->get_v_size_flags(), 0);
	EXPECT_EQ(v->get_h_size_flags(), 0);
	EXPECT_EQ(p->get_step(), 0.01);
	EXPECT_EQ(p->get_v_size_flags(), 0);
	EXPECT_TRUE(p->is_percent_visible());
}

TEST_F(SliderTest, PressAndDragMapThePointerToTheRatio) {
	HSlider *h = h_slider();
	// The pointer stands for the grabber's middle, hence the 5 taken off. The travel is the width
	// of 110 less the grabber's 10.
	h->_gui_input(mouse_button(1, true, Vector2(60, 5)));
	EXPECT_EQ(h->get_value(), 55); // (60 - 5) / 100
	EXPECT_TRUE(h->is_grabbing());
	h->_gui_input(mouse_motion(Vector2(70, 5)));
	EXPECT_EQ(h->get_value(), 65);
	h->_gui_input(mouse_button(1, false, Vector2(70, 5)));
	EXPECT_FALSE(h->is_grabbing());
	// The release has ended the grab, so this motion must leave the value at 65.
	h->_gui_input(mouse_motion(Vector2(90, 5)));
	EXPECT_EQ(h->get_value(), 65);

	VSlider *v = v_slider();
	v->_gui_input(mouse_button(1, true, Vector2(5, 30)));
	// The vertical axis is turned over, because y grows downwards while the value grows upwards.
	EXPECT_EQ(v->get_value(), 75); // 1 - (30 - 5) / 100
	v->_gui_input(mouse_motion(Vector2(5, 20)));
	EXPECT_EQ(v->get_value(), 85); // moving up raises the value
}

TEST_F(SliderTest, APressOrDragWithoutTravelChangesNothing) {
	// The travel is the length less the grabber: 10 - 10 = 0 here and 8 - 10 = -2 for the vertical
	// slider. Dividing by the first would give no usable ratio, and the second would turn the
	// direction round.
	HSlider *h = add<HSlider>(Rect2(0, 0, 10, 10), "narrow");
	VSlider *v = add<VSlider>(Rect2(0, 0, 10, 8), "short");
	h->set_value(30);
	v->set_value(30);
	ReportCapture capture;
	for (Slider *s : { static_cast<Slider *>(h), static_cast<Slider *>(v) }) {
		s->_gui_input(mouse_button(1, true, Vector2(5, 5)));
		s->_gui_input(mouse_motion(Vector2(9, 1)));
		EXPECT_EQ(s->get_value(), 30);
	}
	// The case is an ordinary one for a small control, so it must not raise an error report
	// either.
	EXPECT_EQ(capture.count(), 0u);
}

TEST_F(SliderTest, WheelStepsAndTakesTheFocus) {
	HSlider *h = h_slider();
	h->set_value(50);
	// Button 4 raises the value by one step and button 5 lowers it, so 50 becomes 51 and then 49.
	h->_gui_input(mouse_button(4, true));
	EXPECT_EQ(h->get_value(), 51);
	EXPECT_TRUE(h->has_focus());
	h->_gui_input(mouse_button(5, true));
	h->_gui_input(mouse_button(5, true));
	EXPECT_EQ(h->get_value(), 49);
	// Turning scrollable off stops the wheel only from changing the value. The slider stays
	// editable.
	h->set_scrollable(false);
	h->_gui_input(mouse_button(4, true));
	EXPECT_EQ(h->get_value(), 49);
}

TEST_F(SliderTest, ActionsByOrientation) {
	HSlider *h = h_slider();
	VSlider *v = v_slider();
	h->set_value(50);
	v->set_value(50);
	h->_gui_input(action("ui_right"));
	v->_gui_input(action("ui_up"));
	EXPECT_EQ(h->get_value(), 51);
	EXPECT_EQ(v->get_value(), 51);
	// Arrows across the slider's own axis are ignored, which leaves both values at 51.
	h->_gui_input(action("ui_up"));
	v->_gui_input(action("ui_left"));
	EXPECT_EQ(h->get_value(), 51);
	EXPECT_EQ(v->get_value(), 51);
	v->_gui_input(action("ui_down"));
	EXPECT_EQ(v->get_value(), 50);
	// Home and end go to the bounds of the range in either orientation.
	h->_gui_input(action("ui_home"));
	v->_gui_input(action("ui_end"));
	EXPECT_EQ(h->get_value(), 0);
	EXPECT_EQ(v->get_value(), 100);
}

TEST_F(SliderTest, NotEditableIgnoresEverything) {
	HSlider *h = h_slider();
	h->set_value(50);
	h->set_editable(false);
	h->_gui_input(mouse_button(1, true, Vector2(100, 5)));
	h->_gui_input(mouse_button(4, true));
	h->_gui_input(action("ui_right"));
	h->_gui_input(action("ui_end"));
	EXPECT_EQ(h->get_value(), 50);
	// A slider that is not editable must not take the focus from the wheel or start a grab from
	// the press, besides keeping its value.
	EXPECT_FALSE(h->has_focus());
	EXPECT_FALSE(h->is_grabbing());
}

TEST_F(SliderTest, TickMarks) {
	HSlider *h = h_slider();
	// A tick's x is i * 100 / (count - 1) + 3, where 3 is half the grabber less half the tick. Two
	// ticks with borders land on 3 and 103, and without borders none is left. A single tick has no
	// spacing to divide by and is not drawn even with borders on.
	const struct {
		int count;
		bool borders;
		std::vector<float> xs;
	} cases[] = {
		{ 0, false, {} },
		{ 1, true, {} },
		{ 2, false, {} },
		{ 2, true, { 3, 103 } },
		// Five ticks without the borders draw three: i * 100 / 4 + (5 - 2).
		{ 5, false, { 28, 53, 78 } },
	};
	for (const auto &c : cases) {
		h->set_ticks(c.count);
		h->set_ticks_on_borders(c.borders);
		std::vector<std::string> expected;
		for (float x : c.xs) {
			// The y of 3 centres the 4-pixel tick in the height of 10. The x goes through
			// String::num so that the number is written in the form the log uses.
			expected.push_back("texture_rect [(" + std::string(String::num(x).utf8().get_data()) + " 3) (4 4)] tile=false (1 1 1 1)");
		}
		EXPECT_EQ(ticks(), expected) << c.count;
	}
}

TEST_F(SliderTest, GrabberSitsAtTheRatio) {
	HSlider *h = h_slider();
	h->set_value(25);
	std::vector<std::string> g;
	for (const std::string &c : drawn("texture_rect")) {
		// The grabber is told apart from other textures by its size of 10 x 10.
		if (c.find("(10 10)]") != std::string::npos) {
			g.push_back(c);
		}
	}
	// The left edge is the ratio times the travel: 0.25 * 100 = 25.
	EXPECT_EQ(g, (std::vector<std::string>{ "texture_rect [(25 0) (10 10)] tile=false (1 1 1 1)" }));
	// Equal bounds read as ratio 1.
	h->set_min(10);
	// With both bounds at 10 the range has no width to divide by. The ratio of 1 puts the grabber
	// at the far end, x = 100.
	h->set_max(10);
	g.clear();
	for (const std::string &c : drawn("texture_rect")) {
		if (c.find("(10 10)]") != std::string::npos) {
			g.push_back(c);
		}
	}
	EXPECT_EQ(g, (std::vector<std::string>{ "texture_rect [(100 0) (10 10)] tile=false (1 1 1 1)" }));
}

TEST_F(SliderTest, ProgressBarPercentTruncates) {
	ProgressBar *p = add<ProgressBar>(Rect2(0, 0, 100, 20), "p");
	// A step of 0 turns the rounding of values off, so that each fraction reaches the text as
	// given. Truncating keeps 99.9 from reading as complete.
	p->set_step(0);
	const struct {
		double value;
		const char *text;
	} cases[] = { { 99.9, "99%" }, { 100, "100%" }, { 0, "0%" }, { 50.5, "50%" } };
	for (const auto &c : cases) {
		p->set_value(c.value);
		EXPECT_EQ(std::string(p->get_percent_text().utf8().get_data()), c.text);
	}
	p->set_value(99.9);
	draw();
	EXPECT_EQ(log->glyph_text(), "99%");
	// Centred in the width, rounded down: three 8-pixel glyphs in 100.
	ASSERT_FALSE(log->glyphs.empty());
	// The text is 3 * 8 = 24 wide, so the pen starts at (100 - 24) / 2 = 38.
	EXPECT_EQ(log->glyphs[0].pen.x, 38);
	p->set_percent_visible(false);
	draw();
	EXPECT_EQ(log->glyph_text(), "");
}

TEST_F(SliderTest, ProgressBarMinimumSize) {
	ProgressBar *p = add<ProgressBar>(Rect2(0, 0, 100, 20), "p");
	// The fill's margins, and the font's height over the background's.
	EXPECT_EQ(p->get_minimum_size(), Size2(6, 16));
	p->set_percent_visible(false);
	theme->set_stylebox("fg", "ProgressBar", margins(0, 0, 0, 0));
	// With neither text nor margins nothing asks for room, and the size stops at a floor of 1 x 1.
	EXPECT_EQ(p->get_minimum_size(), Size2(1, 1));
}

TEST_F(SliderTest, ProgressBarFillsTheRatioPastTheFillMargins) {
	std::vector<std::string> styles;
	// These styles log each rectangle they draw into the list, in drawing order. The background
	// has to come first, or it would cover the fill.
	theme->set_stylebox("bg", "ProgressBar", DrawnStyle::make("bg", &styles));
	theme->set_stylebox("fg", "ProgressBar", DrawnStyle::make("fg", &styles, 3, 0, 3, 0));
	ProgressBar *p = add<ProgressBar>(Rect2(0, 0, 106, 20), "p");
	p->set_percent_visible(false);
	p->set_value(25);
	draw();
	// (106 - 6) * 0.25 = 25, plus the fill's own 6.
	EXPECT_EQ(styles, (std::vector<std::string>{ "bg [(0 0) (106 20)]", "fg [(0 0) (31 20)]" }));
	// A bar no wider than the fill's margins draws no fill.
	p->set_size(Size2(6, 20));
	// The ratio is 1, but 6 - 6 leaves no width for it to fill, so only the background appears.
	p->set_value(100);
	styles.clear();
	draw();
	EXPECT_EQ(styles, (std::vector<std::string>{ "bg [(0 0) (6 20)]" }));
}

TEST_F(SliderTest, SliderTrackAndGrabberArea) {
	std::vector<std::string> styles;
	// The margins of 2 above and below make the track 4 high, and (10 - 4) / 2 = 3 centres it.
	theme->set_stylebox("slider", "HSlider", DrawnStyle::make("track", &styles, 0, 2, 0, 2));
	theme->set_stylebox("grabber_area", "HSlider", DrawnStyle::make("area", &styles, 0, 2, 0, 2));
	theme->set_stylebox("grabber_area_highlight", "HSlider", DrawnStyle::make("area_highlight", &styles, 0, 2, 0, 2));
	HSlider *h = h_slider();
	h->set_value(40);
	draw();
	// The track 4 high in the middle; the area up to the grabber's middle: 100 * 0.4 + 5.
	EXPECT_EQ(styles, (std::vector<std::string>{ "track [(0 3) (110 4)]", "area [(0 3) (45 4)]" }));
	// The notification stands in for a pointer moving over the slider. Hovering swaps the area's
	// style and leaves its rectangle as it was.
	h->notification(Control::NOTIFICATION_MOUSE_ENTER);
	styles.clear();
	draw();
	EXPECT_EQ(styles, (std::vector<std::string>{ "track [(0 3) (110 4)]", "area_highlight [(0 3) (45 4)]" }));
}
