/*
 * Drives a colour picker and the button that opens one through their public calls, their input
 * handlers and fake events, then checks the colour held, the signals recorded and the drawing
 * calls logged. The fixture registers the classes, sizes the root and fills the theme with small
 * constants and icons that the expected numbers rest on. Most checks follow one path: a slider,
 * text, a click or a preset changes the colour, the other controls follow, and an edit is told
 * apart from a plain set by the signals in the log. The log is shared within a test and emptied by
 * taking it, so each count covers what happened since the last take. Sizes that depend on layout
 * are read after a draw.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/image.h"
#include "scene/gui/color_picker.h"
#include "scene/gui/label.h"
#include "scene/gui/separator.h"
#include "scene/gui/slider.h"
#include "scene/gui/texture_rect.h"
#include "tests/scene/gui/line_edit_test_support.h"

namespace {

// The theme numbers set here come back in the tests: 40 x 30 as the least size of the square, 8 as
// the width of the hue bar, 10 as that of a label, 4 as the margin. Changing one means changing
// those expectations too.
class ColorPickerTest : public LineEditFixture {
protected:
	static void SetUpTestSuite() {
		LineEditFixture::SetUpTestSuite();
		ClassDB::register_class<BoxContainer>();
		ClassDB::register_class<HBoxContainer>();
		ClassDB::register_class<VBoxContainer>();
		ClassDB::register_class<Label>();
		ClassDB::register_class<TextureRect>();
		ClassDB::register_class<HSeparator>();
		ClassDB::register_class<HSlider>();
		ClassDB::register_class<ColorPicker>();
		ClassDB::register_class<ColorPickerButton>();
	}

	void SetUp() override {
		LineEditFixture::SetUp();
		// WindowPicking expects the overlay to be exactly this large.
		root->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
		root->set_size(Size2(1024, 600));
		theme->set_constant("sv_width", "ColorPicker", 40);
		theme->set_constant("sv_height", "ColorPicker", 30);
		theme->set_constant("h_width", "ColorPicker", 8);
		theme->set_constant("label_width", "ColorPicker", 10);
		theme->set_constant("margin", "ColorPicker", 4);
		// One size for all five lets the drawing tests find the mark of an over-bright colour by
		// its 16 x 16 rectangle; the button's "bg" is 8 x 8 and is drawn tiled, so the two cannot
		// be mixed up.
		for (const char *icon : { "screen_picker", "add_preset", "color_hue", "preset_bg", "overbright_indicator" }) {
			theme->set_icon(icon, "ColorPicker", texture(16, 16));
		}
		theme->set_icon("bg", "ColorPickerButton", texture(8, 8));
		theme_button("ColorPickerButton");
		theme_button("CheckButton");
		theme_button("ToolButton");
		theme_button("Button");
	}

	// The signals are connected after the picker has entered the tree, so anything emitted while
	// it is being added stays out of the log.
	ColorPicker *add_picker(Node *p_parent = nullptr) {
		ColorPicker *p = make_node<ColorPicker>("picker");
		(p_parent ? p_parent : root)->add_child(p);
		watch(p);
		return p;
	}
	// Connects only the signals the source has, so a picker and a ColorPickerButton can both be
	// passed. The bound name starts the log line, as in "color_changed 0,0,0,1".
	void watch(Object *p_source) {
		for (const char *s : { "color_changed", "preset_added", "preset_removed" }) {
			if (p_source->has_signal(s)) {
				p_source->connect(s, recorder, "_on1", SignalRecorder::bound(s));
			}
		}
	}
	// Values in the order of the channels: three for the colour, whose meaning depends on the
	// mode, then alpha at index 3.
	static std::vector<double> sliders(ColorPicker *p_picker) {
		std::vector<double> out;
		for (int i = 0; i < 4; i++) {
			out.push_back(p_picker->get_channel_slider(i)->get_value());
		}
		return out;
	}
	// The local and the global position are the same point, so a test gives one position whichever
	// of them the handler reads.
	static Ref<InputEvent> motion(const Vector2 &p_at) {
		Ref<InputEventMouseMotion> m(new_object<InputEventMouseMotion>());
		m->set_position(p_at);
		m->set_global_position(p_at);
		return m;
	}
	// Returns a std::string by value because the buffer behind utf8() lives only until the end of
	// the statement.
	static std::string text(const String &p_text) { return p_text.utf8().get_data(); }
};

// The picker is checked before it is added to the root, so these values come from construction
// alone and not from entering the tree.
TEST_F(ColorPickerTest, ConstructionBuildsTheControlsAndHoldsWhite) {
	ColorPicker *p = make_node<ColorPicker>("picker");
	EXPECT_EQ(p->get_pick_color(), Color(1, 1, 1, 1));
	EXPECT_EQ(p->get_hue(), 0.0f);
	EXPECT_EQ(p->get_saturation(), 0.0f);
	EXPECT_EQ(p->get_value(), 1.0f);
	EXPECT_TRUE(p->is_vertical());
	EXPECT_TRUE(p->is_editing_alpha());
	EXPECT_FALSE(p->is_hsv_mode() || p->is_raw_mode() || p->is_deferred_mode());
	EXPECT_TRUE(p->are_presets_enabled() && p->are_presets_visible());
	EXPECT_EQ(p->get_presets().size(), 0);

	const char *kinds[] = { "HBoxContainer", "HBoxContainer", "VBoxContainer", "HSeparator", "VBoxContainer", "HSeparator",
		"HBoxContainer", "HBoxContainer" };
	// Asserted rather than expected, since the loop reads children up to index 7. The order counts
	// too: a control inserted between the others shifts the kinds after it.
	ASSERT_EQ(p->get_child_count(), 8);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(text(p->get_child(i)->get_class()), kinds[i]) << i;
	}
	EXPECT_EQ(p->get_sv_area()->get_custom_minimum_size(), Size2(40, 30));
	EXPECT_EQ(p->get_sv_area()->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
	EXPECT_EQ(p->get_hue_bar()->get_custom_minimum_size(), Size2(8, 0));
	EXPECT_EQ(text(p->get_pick_button()->get_tooltip()), "Pick a color from the editor window.");
	EXPECT_TRUE(p->get_pick_button()->is_toggle_mode());
	EXPECT_EQ(text(p->get_add_preset_button()->get_tooltip()), "Add current color as a preset.");
	EXPECT_EQ(text(p->get_text_type_button()->get_text()), "#");
	EXPECT_TRUE(p->get_text_type_button()->is_flat());
	EXPECT_EQ(text(p->get_channel_label(3)->get_text()), "A");
	EXPECT_EQ(text(p->get_channel_label(0)->get_text()), "R");
	EXPECT_EQ(p->get_channel_label(1)->get_custom_minimum_size(), Size2(10, 0));
	EXPECT_EQ(p->get_channel_slider(2)->get_focus_mode(), Control::FOCUS_NONE);

	// Slider and spin box show and change one value.
	root->add_child(p);
	// Written from the spin box first and from the slider next, so a link working in one direction
	// only would fail one of the two checks.
	p->get_channel_spin_box(1)->set_value(17);
	EXPECT_EQ(p->get_channel_slider(1)->get_value(), 17);
	p->get_channel_slider(1)->set_value(99);
	EXPECT_EQ(p->get_channel_spin_box(1)->get_value(), 99);
}

// White reads 255 in each RGB channel but 0, 0, 100 in HSV, where the hue counts in degrees and
// the other two in percent. Alpha keeps its 0 to 255 scale in HSV and goes to 0 to 1 in raw mode.
TEST_F(ColorPickerTest, SlidersFollowTheMode) {
	ColorPicker *p = add_picker();
	EXPECT_EQ(sliders(p), (std::vector<double>{ 255, 255, 255, 255 }));
	EXPECT_EQ(text(p->get_html_edit()->get_text()), "ffffff");
	p->set_hsv_mode(true);
	EXPECT_EQ(sliders(p), (std::vector<double>{ 0, 0, 100, 255 }));
	EXPECT_EQ(text(p->get_channel_label(0)->get_text()), "H");
	EXPECT_TRUE(p->get_raw_button()->is_disabled());
	EXPECT_TRUE(p->get_hsv_button()->is_pressed());
	// The modes exclude each other, both ways.
	p->set_raw_mode(true);
	// The request made while HSV is on is refused, not queued: raw is still off, and it takes a
	// second call after HSV is cleared to turn it on.
	EXPECT_FALSE(p->is_raw_mode());
	p->set_hsv_mode(false);
	p->set_raw_mode(true);
	p->set_hsv_mode(true);
	EXPECT_FALSE(p->is_hsv_mode());
	EXPECT_TRUE(p->get_hsv_button()->is_disabled());
	p->set_raw_mode(false);

	// Values checked with python3 colorsys: 0.2, 0.4, 0.6 is hue 210, saturation 66.67, value 60.
	struct Case {
		const char *mode;
		Color color;
		std::vector<double> values, maxima;
	};
	// Traced: saturation is (0.6 - 0.2) / 0.6 = 66.67, shown as 67; 1.2 * 255 = 306 passes 255, so
	// the maximum of that channel alone grows to 511; 0.5 * 255 = 127.5 is shown as 128. Raw mode
	// shows the component itself, so 2.0 stays 2.
	const Case cases[] = {
		{ "hsv", Color(0.2f, 0.4f, 0.6f), { 210, 67, 60, 255 }, { 359, 100, 100, 255 } },
		{ "rgb", Color(2.0f, 0, 0), { 510, 0, 0, 255 }, { 511, 255, 255, 255 } },
		{ "rgb", Color(1.2f, 1, 0.5f, 0.5f), { 306, 255, 128, 128 }, { 511, 255, 255, 255 } },
		{ "raw", Color(2.0f, 0, 0), { 2, 0, 0, 1 }, { 100, 100, 100, 1 } },
		// Beyond 32 bits the maximum stops at the largest unsigned number.
		{ "rgb", Color(1e12f, 0, 0), { 4294967295.0, 0, 0, 255 }, { 4294967295.0, 255, 255, 255 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.mode) + " " + text(c.color.to_string()));
		p->set_hsv_mode(std::string(c.mode) == "hsv");
		p->set_raw_mode(std::string(c.mode) == "raw");
		p->set_pick_color(c.color);
		std::vector<double> maxima;
		for (int i = 0; i < 4; i++) {
			maxima.push_back(p->get_channel_slider(i)->get_max());
		}
		EXPECT_EQ(sliders(p), c.values);
		EXPECT_EQ(maxima, c.maxima);
		// Both modes are cleared after each row, because a mode left on would make the picker
		// refuse the other one in a later row.
		p->set_hsv_mode(false);
		p->set_raw_mode(false);
	}
	// The maxima are one less than a power of two: a value that fits keeps its maximum, as 511
	// does, and 512 moves on to 1023. The last case lies just above 2^31 and so gets 2^32 - 1.
	EXPECT_EQ(ColorPicker::rgb_slider_max(255), 255);
	// A truncated 256 needs 511: the value must stay reachable.
	EXPECT_EQ(ColorPicker::rgb_slider_max(256.5), 511);
	EXPECT_EQ(ColorPicker::rgb_slider_max(511), 511);
	EXPECT_EQ(ColorPicker::rgb_slider_max(512), 1023);
	EXPECT_EQ(ColorPicker::rgb_slider_max(2147483649.0), 4294967295.0);
	// set_pick_color is no user edit.
	EXPECT_EQ(take_log(), Log{});
}

// One bad component, alpha included, rejects the whole colour: the finite components are not taken
// over either.
TEST_F(ColorPickerTest, NonFiniteColoursAreRefused) {
	ColorPicker *p = add_picker();
	p->set_pick_color(Color(0.5f, 0.25f, 0, 1));
	for (const Color &bad : { Color(NAN, 0, 0), Color(0, INFINITY, 0), Color(0, 0, 0, -INFINITY) }) {
		// Made anew for each colour, so the count of one report belongs to that colour alone.
		ReportCapture capture;
		p->set_pick_color(bad);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(p->get_pick_color(), Color(0.5f, 0.25f, 0, 1));
	}
}

// Black and greys have no hue of their own, so working HSV out again after each edit would throw
// away the hue the user set. The test shows when the stored hue is kept and when it is replaced.
TEST_F(ColorPickerTest, HsvIsDerivedOnlyFromANewColour) {
	ColorPicker *p = add_picker();
	p->set_hsv_mode(true);
	// A hue of 120 with value 0 is black; the hue stays what the user chose.
	p->get_channel_slider(0)->set_value(120);
	p->get_channel_slider(2)->set_value(0);
	EXPECT_EQ(p->get_pick_color(), Color(0, 0, 0, 1));
	EXPECT_FLOAT_EQ(p->get_hue(), 120.0f / 360.0f);
	// Equal to the colour already held, so the hue stays 120 / 360 and the slider stays at 120.
	p->set_pick_color(Color(0, 0, 0, 1));
	EXPECT_FLOAT_EQ(p->get_hue(), 120.0f / 360.0f);
	EXPECT_EQ(sliders(p)[0], 120);
	// A change in alpha alone makes it a new colour. HSV is then derived again, and black gives
	// hue 0 and saturation 0.
	p->set_pick_color(Color(0, 0, 0, 0.5f));
	EXPECT_EQ(p->get_hue(), 0.0f);
	EXPECT_EQ(p->get_saturation(), 0.0f);
	const Log changed = take_log();
	// One line for the hue edit, which emits although white at saturation 0 remains white, and one
	// for the value edit. The two set_pick_color calls add none.
	ASSERT_EQ(changed.size(), 2u);
	EXPECT_EQ(changed[1], "color_changed 0,0,0,1");
}

TEST_F(ColorPickerTest, ChannelEditsEmitOnceAndRefreshTheText) {
	ColorPicker *p = add_picker();
	take_log();
	p->get_channel_slider(0)->set_value(0);
	EXPECT_EQ(p->get_pick_color(), Color(0, 1, 1, 1));
	EXPECT_EQ(text(p->get_html_edit()->get_text()), "00ffff");
	// 51 / 255 = 0.2, and 51 is 33 in hexadecimal. Alpha comes first in the text and appears once
	// it is below 1; at full alpha the text had six digits.
	p->get_channel_spin_box(3)->set_value(51);
	EXPECT_EQ(p->get_pick_color(), Color(0, 1, 1, 0.2f));
	EXPECT_EQ(text(p->get_html_edit()->get_text()), "3300ffff");
	// Slider and spin box share one value, yet each edit gives a single signal.
	EXPECT_EQ(take_log(), (Log{ "color_changed 0,1,1,1", "color_changed 0,1,1,0.2" }));

	// Without alpha editing the text leaves alpha out and the alpha row is hidden.
	p->set_edit_alpha(false);
	EXPECT_EQ(text(p->get_html_edit()->get_text()), "00ffff");
	EXPECT_FALSE(p->get_channel_slider(3)->is_visible());
	EXPECT_FALSE(p->get_channel_label(3)->is_visible());
}

TEST_F(ColorPickerTest, TextEntry) {
	ColorPicker *p = add_picker();
	take_log();
	LineEdit *edit = p->get_html_edit();
	// Eight digits are read with alpha first: 80 is 128, hence 128 / 255, and ff0000 is red.
	p->_html_entered("80ff0000");
	EXPECT_EQ(p->get_pick_color(), Color(1, 0, 0, 128 / 255.0f));
	EXPECT_EQ(text(edit->get_text()), "80ff0000");
	EXPECT_EQ(take_log().size(), 1u);

	p->set_edit_alpha(false);
	// With alpha editing off, the typed 40 is dropped and the held alpha of 128 / 255 remains,
	// while the green is taken. A leading "#" is accepted.
	p->_html_entered("#4000ff00");
	EXPECT_EQ(p->get_pick_color(), Color(0, 1, 0, 128 / 255.0f));

	// No text that fails to parse turns the colour black; the field shows the colour again.
	take_log();
	// Empty, the sign alone, letters that are no digits, five digits and seven characters after
	// the sign: each is refused without a signal or an error report.
	for (const char *bad : { "", "#", "zz00ff", "12345", "#ff00ffx" }) {
		SCOPED_TRACE(bad);
		ReportCapture capture;
		// The bad text is put in the field first, as typing would do. Otherwise the field would
		// still show the right text and the check that it is restored would prove nothing.
		edit->set_text(bad);
		p->_html_entered(bad);
		EXPECT_EQ(p->get_pick_color(), Color(0, 1, 0, 128 / 255.0f));
		EXPECT_EQ(text(edit->get_text()), "00ff00");
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_EQ(take_log(), Log{});

	// Over-bright colours hide the text; in range it comes back.
	p->set_pick_color(Color(1.5f, 0, 0));
	EXPECT_FALSE(edit->is_visible());
	EXPECT_FALSE(p->get_text_type_button()->is_visible());
	// Entry is ignored while the text is hidden: a valid green leaves the over-bright red in
	// place.
	p->_html_entered("00ff00");
	EXPECT_EQ(p->get_pick_color(), Color(1.5f, 0, 0));
	// A component below 0 hides the text just as one above 1 does.
	p->set_pick_color(Color(0, 0, -0.5f));
	EXPECT_FALSE(edit->is_visible());
	p->set_pick_color(Color(0, 0, 1));
	EXPECT_TRUE(edit->is_visible());
	EXPECT_EQ(text(edit->get_text()), "0000ff");
}

// Alpha is written in this form only when it is not 1, which is why the first text has four
// numbers and the second has three.
TEST_F(ColorPickerTest, ConstructorText) {
	ColorPicker *p = add_picker();
	p->set_pick_color(Color(0.2f, 0.4f, 0.6f, 0.5f));
	p->_text_type_toggled();
	EXPECT_TRUE(p->is_text_as_constructor());
	EXPECT_FALSE(p->get_html_edit()->is_editable());
	EXPECT_EQ(text(p->get_text_type_button()->get_text()), "");
	EXPECT_EQ(text(p->get_html_edit()->get_text()), "Color(0.2, 0.4, 0.6, 0.5)");
	// Typed text is ignored in this form.
	p->_html_entered("ff0000");
	EXPECT_EQ(p->get_pick_color(), Color(0.2f, 0.4f, 0.6f, 0.5f));
	p->set_pick_color(Color(1, 0.125f, 0, 1));
	EXPECT_EQ(text(p->get_html_edit()->get_text()), "Color(1, 0.125, 0)");
	p->_text_type_toggled();
	EXPECT_EQ(text(p->get_text_type_button()->get_text()), "#");
	EXPECT_TRUE(p->get_html_edit()->is_editable());
	// 0.125 * 255 = 31.875 rounds to 32, which is 20 in hexadecimal.
	EXPECT_EQ(text(p->get_html_edit()->get_text()), "ff2000");
}

TEST_F(ColorPickerTest, SquareAndBarInput) {
	ColorPicker *p = add_picker();
	// Fixed sizes make the positions easy to turn into fractions: in the square x / 40 is the
	// saturation and 1 - y / 30 the value, and in the bar y / 60 is the hue.
	p->get_sv_area()->set_size(Size2(40, 30));
	p->get_hue_bar()->set_size(Size2(8, 60));
	take_log();
	p->_uv_input(button(BUTTON_LEFT, true, Vector2(20, 15)));
	EXPECT_FLOAT_EQ(p->get_saturation(), 0.5f);
	EXPECT_FLOAT_EQ(p->get_value(), 0.5f);
	// With hue 0 the red equals the value, 0.5, and the other two are 0.5 * (1 - 0.5) = 0.25.
	EXPECT_EQ(p->get_pick_color(), Color(0.5f, 0.25f, 0.25f, 1));
	p->_uv_input(motion(Vector2(100, -5))); // clamped to the top right corner
	EXPECT_EQ(p->get_pick_color(), Color(1, 0, 0, 1));
	p->_uv_input(button(BUTTON_LEFT, false, Vector2(40, 0)));
	p->_uv_input(motion(Vector2(0, 0))); // no drag any more
	// The press and the drag emit one signal each. The release adds none outside deferred mode,
	// nor does the motion after it.
	EXPECT_EQ(take_log().size(), 2u);

	// Deferred: one signal, at the release.
	p->set_deferred_mode(true);
	p->_uv_input(button(BUTTON_LEFT, true, Vector2(0, 0)));
	p->_uv_input(motion(Vector2(10, 10)));
	p->_uv_input(motion(Vector2(40, 30)));
	EXPECT_EQ(take_log(), Log{});
	p->_uv_input(button(BUTTON_LEFT, false, Vector2(40, 30)));
	// The signal carries the last position, (40, 30): saturation 1 and value 0, which is black.
	EXPECT_EQ(take_log(), (Log{ "color_changed 0,0,0,1" }));

	// The bar emits on every button event outside deferred mode.
	p->set_deferred_mode(false);
	// Sets saturation and value back to 1, as the drag above ended at black and no hue could be
	// seen in the colour.
	p->set_pick_color(Color(1, 0, 0));
	p->_w_input(button(BUTTON_LEFT, true, Vector2(4, 20)));
	EXPECT_FLOAT_EQ(p->get_hue(), 1.0f / 3.0f);
	EXPECT_EQ(p->get_pick_color(), Color(0, 1, 0, 1));
	p->_w_input(button(BUTTON_LEFT, false, Vector2(4, 20)));
	p->_w_input(button(BUTTON_RIGHT, true, Vector2(4, 50)));
	// Left press, left release and right press make three signals. The right button does not move
	// the hue, though: y = 50 would have given 5 / 6.
	EXPECT_EQ(take_log().size(), 3u);
	EXPECT_FLOAT_EQ(p->get_hue(), 1.0f / 3.0f);

	// A position that is no number, or an area of no size, gives a finite colour.
	p->_uv_input(button(BUTTON_LEFT, true, Vector2(NAN, 3)));
	p->_w_input(button(BUTTON_LEFT, true, Vector2(3, NAN)));
	Color c = p->get_pick_color();
	EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b));
	// An empty area has no width or height to divide a position by, so the handlers need an answer
	// of their own here.
	p->get_sv_area()->set_size(Size2());
	p->get_hue_bar()->set_size(Size2());
	p->_uv_input(button(BUTTON_LEFT, true, Vector2(3, 3)));
	p->_w_input(button(BUTTON_LEFT, true, Vector2(3, 3)));
	c = p->get_pick_color();
	EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b));
}

TEST_F(ColorPickerTest, SquareAndSampleDrawing) {
	ColorPicker *p = add_picker();
	p->set_pick_color(Color(0.5f, 0.25f, 0.25f, 0.5f));
	draw();
	// Laid out by the boxes: the square and the sample keep the sizes read here.
	const Size2 sv = p->get_sv_area()->get_size();
	// Worked out in double and narrowed at the end, because the result is compared as printed text
	// and must match to the last digit.
	const float sample_h = float(0.95 * double(p->get_sample_rect()->get_size().y));
	p->get_sv_area()->update();
	const Log lines = drawn("canvas_item_add_line");
	// Cursor at saturation 0.5, value 0.5: a vertical and a horizontal line, then a dot.
	const int x = int(sv.x * 0.5f), y = int(sv.y - sv.y * 0.5f);
	// Builds the text of one logged line call. The format has to equal that of the log exactly,
	// since whole strings are compared.
	auto line = [](const Vector2 &a, const Vector2 &b, int w) {
		return "canvas_item_add_line " + CanvasItemCallLog::str(a) + " " + CanvasItemCallLog::str(b) + " " + std::to_string(w) + " false";
	};
	EXPECT_EQ(lines, (Log{ line(Vector2(x, 0), Vector2(x, sv.y), 1), line(Vector2(0, y), Vector2(sv.x, y), 1),
						   line(Vector2(x, y), Vector2(x, y), 2) }));
	// The bar: the hue strip stretched over it and a line at the hue (0 here: the top).
	const Size2 bar = p->get_hue_bar()->get_size();
	p->get_hue_bar()->update();
	const Log bar_calls = draw();
	// Searched for in the whole log, as a draw may record calls of other controls around this one.
	EXPECT_NE(std::find(bar_calls.begin(), bar_calls.end(),
					  "texture_rect " + CanvasItemCallLog::str(Rect2(Point2(), bar)) + " tile=false (1 1 1 1)"),
			bar_calls.end());
	EXPECT_NE(std::find(bar_calls.begin(), bar_calls.end(), line(Vector2(0, 0), Vector2(bar.x, 0), 1)), bar_calls.end());
	// The sample: checkers under the translucent colour, 95 % of the height, as wide as the square.
	p->get_sample_rect()->update();
	const Log sample = draw();
	const std::string rect = CanvasItemCallLog::str(Rect2(0, 0, sv.x, sample_h));
	EXPECT_NE(std::find(sample.begin(), sample.end(), "texture_rect " + rect + " tile=true (1 1 1 1)"), sample.end());
	EXPECT_NE(std::find(sample.begin(), sample.end(), "canvas_item_add_rect " + rect + " (0.5 0.25 0.25 0.5)"), sample.end());

	// Shown from a button: previous colour left, current right; a click on the left takes it back.
	p->show_previous_color = true;
	// Red at 2 is out of range while the current colour is not, so the 16 x 16 mark expected at
	// the corner belongs to the previous colour.
	p->previous_color = Color(2, 0, 0, 1);
	p->get_sample_rect()->update();
	const Log split = draw();
	EXPECT_NE(std::find(split.begin(), split.end(),
					  "canvas_item_add_rect " + CanvasItemCallLog::str(Rect2(0, 0, sv.x / 2, sample_h)) + " (2 0 0 1)"),
			split.end());
	EXPECT_NE(std::find(split.begin(), split.end(),
					  "texture_rect [(0 0) (16 16)] tile=false (1 1 1 1)"),
			split.end());
	take_log();
	// (1, 1) lies in the left half. Taking the old colour back counts as a user edit and emits
	// once.
	p->_sample_input(button(BUTTON_LEFT, true, Vector2(1, 1)));
	EXPECT_EQ(p->get_pick_color(), Color(2, 0, 0, 1));
	EXPECT_EQ(take_log(), (Log{ "color_changed 2,0,0,1" }));
}

// A script can size the square to no number: the cursor is then drawn at its corner.
TEST_F(ColorPickerTest, TheCursorOfASquareOfNoSizeSitsAtTheCorner) {
	ColorPicker *p = add_picker();
	p->set_pick_color(Color(0.5f, 0.25f, 0.25f, 0.5f));
	draw();
	// Size follows from the margins, so NaN in the right and bottom ones makes both width and
	// height NaN.
	p->get_sv_area()->set_margin(MARGIN_RIGHT, NAN);
	p->get_sv_area()->set_margin(MARGIN_BOTTOM, NAN);
	const Log lines = drawn("canvas_item_add_line");
	ASSERT_FALSE(lines.empty());
	// The dot of width 2 is drawn after the two cross lines, so it is the last entry.
	EXPECT_EQ(lines.back(), "canvas_item_add_line " + CanvasItemCallLog::str(Vector2(0, 0)) + " " + CanvasItemCallLog::str(Vector2(0, 0)) + " 2 false");
}

TEST_F(ColorPickerTest, PresetCellsOfNoSizeSitAtTheCorner) {
	ColorPicker *p = add_picker();
	// Twelve distinct colours, as a repeated one would not add a cell; more than ten, so that a
	// second row is needed.
	for (int i = 0; i < 12; i++) {
		p->add_preset(Color(i / 20.0f, 0, 0));
	}
	draw();
	Button *add = p->get_add_preset_button();
	add->set_margin(MARGIN_RIGHT, NAN);
	add->set_margin(MARGIN_BOTTOM, NAN);
	// Makes sure the setup took effect; with an ordinary size the rest would pass without testing
	// anything.
	ASSERT_TRUE(std::isnan(add->get_size().x));
	// The cells are drawn from their grid places, and a click finds one.
	p->_update_presets();
	p->_preset_input(button(BUTTON_LEFT, true, Vector2(1, 1)));
	EXPECT_EQ(p->get_presets().size(), 12);
}

TEST_F(ColorPickerTest, Presets) {
	ColorPicker *p = add_picker();
	take_log();
	const Color red(1, 0, 0), green(0, 1, 0);
	p->add_preset(red);
	p->add_preset(green);
	// Adding a colour that is already there moves it to the end instead of storing it twice, which
	// leaves green, then red.
	p->add_preset(red);
	PoolVector<Color> list = p->get_presets();
	ASSERT_EQ(list.size(), 2);
	EXPECT_EQ(list[0], green);
	EXPECT_EQ(list[1], red);
	p->erase_preset(Color(0, 0, 1));
	EXPECT_EQ(p->get_presets().size(), 2);
	// Stores the current colour, white, as the third preset. Only this handler emits: the
	// add_preset and erase_preset calls before it left nothing in the log.
	p->_add_preset_pressed();
	EXPECT_EQ(take_log(), (Log{ "preset_added 1,1,1,1" }));

	// Three presets plus nine new ones make 12; the reds run from 0 to 0.8, so none equals the
	// full red already stored.
	for (int i = 0; i < 9; i++) {
		p->add_preset(Color(i / 10.0f, 0, 0));
	}
	ASSERT_EQ(p->get_presets().size(), 12);
	Button *add = p->get_add_preset_button();
	draw();
	draw();
	// The add button's size is the size of a preset cell, so the positions below are given in
	// multiples of it.
	const Size2 cell = add->get_size();
	ASSERT_GT(cell.x, 0);
	// 12 presets: 10 cells wide, 2 rows.
	EXPECT_EQ(p->get_preset_rect()->get_custom_minimum_size(), Size2(10 * cell.x, 2 * cell.y));
	const Size2 area = p->get_preset_rect()->get_size();

	// Left click applies the clicked cell; motion names a preset; right click removes by column.
	const PoolVector<Color> now = p->get_presets();
	// Column 1 of row 1 is index 1 * 10 + 1 = 11; the next click, column 2 of row 0, is index 2.
	p->_preset_input(button(BUTTON_LEFT, true, Vector2(cell.x * 1.5f, cell.y * 1.5f)));
	EXPECT_EQ(p->get_pick_color(), now[11]);
	p->_preset_input(button(BUTTON_LEFT, true, Vector2(cell.x * 2.5f, cell.y * 0.5f)));
	EXPECT_EQ(p->get_pick_color(), now[2]);
	// Motion and right click divide the width by the number of presets and do not look at the row.
	// At 1.5 of 12 strips the index is 1, red; at 0.5 below it is 0, green.
	p->_preset_input(motion(Vector2(area.x / 12 * 1.5f, 4)));
	EXPECT_EQ(text(p->get_preset_rect()->get_tooltip()), "Color: #ff0000\nLMB: Set color\nRMB: Remove preset");
	take_log();
	p->_preset_input(button(BUTTON_RIGHT, true, Vector2(area.x / 12 * 0.5f, 4)));
	EXPECT_EQ(p->get_presets().size(), 11);
	EXPECT_EQ(take_log(), (Log{ "preset_removed 0,1,0,1" }));
	// Past the last preset nothing is removed.
	p->_preset_input(button(BUTTON_RIGHT, true, Vector2(area.x * 2, 4)));
	EXPECT_EQ(p->get_presets().size(), 11);
	p->set_presets_enabled(false);
	EXPECT_TRUE(add->is_disabled());
	// With presets disabled a right click removes nothing, though this position lies within the
	// area.
	p->_preset_input(button(BUTTON_RIGHT, true, Vector2(9, 4)));
	EXPECT_EQ(p->get_presets().size(), 11);
	p->set_presets_visible(false);
	EXPECT_FALSE(p->get_preset_rect()->is_visible_in_tree());
}

TEST_F(ColorPickerTest, WindowPicking) {
	ColorPicker *p = add_picker();
	// The handler is called by hand, so the button is pressed first to match the state a real
	// click would leave.
	p->get_pick_button()->set_pressed(true);
	p->_screen_pick_pressed();
	Control *overlay = p->get_pick_overlay();
	ASSERT_NE(overlay, nullptr);
	EXPECT_EQ(overlay->get_parent(), root);
	EXPECT_TRUE(overlay->is_set_as_toplevel());
	EXPECT_TRUE(overlay->is_visible());
	EXPECT_EQ(overlay->get_size(), Size2(1024, 600));
	// Runs what is still queued and then empties the log, so the signal checked below can only
	// come from the picking itself.
	queue->flush();
	take_log();
	// Headless the window has no image: moving samples nothing.
	{
		ReportCapture capture; // the dummy renderer reports the texture it does not hold
		p->_screen_input(motion(Vector2(10, 10)));
	}
	EXPECT_EQ(p->get_pick_color(), Color(1, 1, 1, 1));
	// Releasing the left button ends the picking: the colour is reported even if nothing was
	// sampled, the overlay hides and the button comes up.
	p->_screen_input(button(BUTTON_LEFT, false, Vector2(10, 10)));
	EXPECT_EQ(take_log(), (Log{ "color_changed 1,1,1,1" }));
	EXPECT_FALSE(overlay->is_visible());
	EXPECT_FALSE(p->get_pick_button()->is_pressed());
	p->_screen_pick_pressed();
	// A second picking uses the same overlay again, so repeated use does not pile up controls
	// under the root.
	EXPECT_EQ(p->get_pick_overlay(), overlay);
}

TEST_F(ColorPickerTest, PickedRowCountsFromTheBottom) {
	Ref<Image> image;
	image.create_new();
	image->create(4, 3, false, Image::FORMAT_RGBA8);
	// Pixels can be written and read only between lock and unlock.
	image->lock();
	for (int y = 0; y < 3; y++) {
		image->set_pixel(1, y, Color(y * 0.2f, 0, 0, 1));
	}
	// Read back from the image, so that rounding to 8 bits per channel cannot make the comparison
	// fail.
	const Color last_row = image->get_pixel(1, 2);
	const Color first_row = image->get_pixel(1, 0);
	image->unlock();
	// Origin (10, 20), size 4 x 3: the point (11, 20) is column 1, row 0 from the top, so image
	// row 3 - 1 - 0 = 2. At y = 22.5 it is row 0, and y = 23 is already outside.
	const Rect2 visible(10, 20, 4, 3);
	Color c;
	ASSERT_TRUE(ColorPicker::sample_window_pixel(image, visible, Point2(11, 20), &c));
	EXPECT_EQ(c, last_row); // the top row is the image's last
	ASSERT_TRUE(ColorPicker::sample_window_pixel(image, visible, Point2(11, 22.5f), &c));
	EXPECT_EQ(c, first_row);
	EXPECT_FALSE(ColorPicker::sample_window_pixel(image, visible, Point2(11, 23), &c));
	EXPECT_FALSE(ColorPicker::sample_window_pixel(Ref<Image>(), visible, Point2(11, 20), &c));
}

TEST_F(ColorPickerTest, MarginsAreSetOnEachParenting) {
	ColorPicker *p = add_picker();
	Control *other = add<Control>(Rect2(0, 0, 10, 10), "other");
	// The picker moves to the other control, to the root and back. The margins must still be 4 and
	// not a sum that grows with each move.
	for (int i = 0; i < 3; i++) {
		p->get_parent()->remove_child(p);
		(i % 2 ? root : static_cast<Node *>(other))->add_child(p);
	}
	EXPECT_EQ(p->get_margin(MARGIN_LEFT), 4);
	EXPECT_EQ(p->get_margin(MARGIN_TOP), 4);
}

// Takes over the picker's fixture for its theme and helpers, under a suite name of its own.
class ColorPickerButtonTest : public ColorPickerTest {};

TEST_F(ColorPickerButtonTest, PickerIsMadeOnceWithTheButtonsState) {
	ColorPickerButton *b = add<ColorPickerButton>(Rect2(300, 200, 40, 20), "cpb");
	b->connect("picker_created", recorder, "_on0", SignalRecorder::bound("picker_created"));
	watch(b);
	// Set while no picker exists: the button keeps the state itself and hands it over when
	// get_picker makes one. get_picker_if_any returns null until then and makes nothing.
	b->set_pick_color(Color(0.2f, 0, 1, 1));
	b->set_edit_alpha(false);
	EXPECT_EQ(b->get_picker_if_any(), nullptr);
	EXPECT_TRUE(b->is_toggle_mode());
	ColorPicker *p = b->get_picker();
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(b->get_picker(), p);
	EXPECT_EQ(p->get_parent(), b->get_popup());
	EXPECT_EQ(b->get_popup()->get_parent(), b);
	EXPECT_EQ(p->get_pick_color(), Color(0.2f, 0, 1, 1));
	EXPECT_FALSE(p->is_editing_alpha());
	EXPECT_TRUE(p->show_previous_color);
	// Handing the colour to the new picker is not an edit, so no color_changed appears.
	EXPECT_EQ(take_log(), (Log{ "picker_created" }));

	// Edits in the picker come out of the button.
	p->get_channel_slider(1)->set_value(255);
	EXPECT_EQ(b->get_pick_color(), Color(0.2f, 1, 1, 1));
	// Only the button is watched here, so this line shows that it passes the picker's signal on,
	// once.
	EXPECT_EQ(take_log(), (Log{ "color_changed 0.2,1,1,1" }));
}

TEST_F(ColorPickerButtonTest, PressOpensThePopupAboveAndLeft) {
	ColorPickerButton *b = add<ColorPickerButton>(Rect2(600, 400, 40, 20), "cpb");
	b->connect("picker_created", recorder, "_on0", SignalRecorder::bound("picker_created"));
	b->connect("popup_closed", recorder, "_on0", SignalRecorder::bound("popup_closed"));
	b->set_pick_color(Color(0, 0, 1, 1));
	// Press and release together make the click that toggles the button and opens the popup.
	input(b, button(BUTTON_LEFT, true, Vector2(5, 5)));
	input(b, button(BUTTON_LEFT, false, Vector2(5, 5)));
	PopupPanel *popup = b->get_popup();
	ColorPicker *p = b->get_picker();
	EXPECT_TRUE(popup->is_visible());
	EXPECT_TRUE(b->is_pressed());
	// The colour at the moment of opening is kept, so that the sample can offer it again later.
	EXPECT_EQ(p->previous_color, Color(0, 0, 1, 1));
	const Size2 m = p->get_combined_minimum_size();
	// The popup's top left corner lies one picker minimum size up and left of the button's corner,
	// so a popup of that size ends where the button begins.
	EXPECT_EQ(popup->get_position(), Point2(600, 400) - m);
	EXPECT_EQ(take_log(), (Log{ "picker_created" }));

	popup->hide();
	EXPECT_FALSE(b->is_pressed());
	b->_modal_closed();
	// Hiding the popup and the modal close that follows give one popup_closed between them, not
	// two.
	EXPECT_EQ(take_log(), (Log{ "popup_closed" }));
}

TEST_F(ColorPickerButtonTest, SwatchDrawing) {
	ColorPickerButton *b = add<ColorPickerButton>(Rect2(0, 0, 40, 20), "cpb");
	b->set_pick_color(Color(2, 0.5f, 0, 0.5f));
	const Log calls = draw();
	// The "normal" box has margins 4, 2, 6, 2: the swatch is 30 x 16 at (4, 2).
	EXPECT_NE(std::find(calls.begin(), calls.end(), "texture_rect [(4 2) (30 16)] tile=true (1 1 1 1)"), calls.end());
	EXPECT_NE(std::find(calls.begin(), calls.end(), "canvas_item_add_rect [(4 2) (30 16)] (2 0.5 0 0.5)"), calls.end());
	EXPECT_NE(std::find(calls.begin(), calls.end(), "texture_rect [(4 2) (16 16)] tile=false (1 1 1 1)"), calls.end());
	b->set_pick_color(Color(1, 0.5f, 0, 1));
	const Log in_range = draw();
	// Equal to end() means the mark is absent: with every component within 0 to 1 it must not be
	// drawn.
	EXPECT_EQ(std::find(in_range.begin(), in_range.end(), "texture_rect [(4 2) (16 16)] tile=false (1 1 1 1)"), in_range.end());
}

} // namespace
