#include <gtest/gtest.h>

#include <functional>

#include "scene/resources/style_box.h"
#include "tests/scene/gui/text_edit_test_support.h"

namespace {

// Runs a step of the test's own whenever a range it listens to moves.
class RangeListener : public Object {
	ZARVO_CLASS(RangeListener, Object);

public:
	std::function<void()> on_moved;
	void _moved(double p_value) {
		(void)p_value;
		if (on_moved) {
			on_moved();
		}
	}

protected:
	static void register_methods() { ClassDB::bind_method("_moved", &RangeListener::_moved); }
};

class TextEditCaret : public TextEditFixture {
protected:
	static void SetUpTestSuite() {
		TextEditFixture::SetUpTestSuite();
		RangeListener::register_class_entry();
		StyleBoxLine::register_class_entry();
		StyleBoxTexture::register_class_entry();
	}

	static std::string numbered_lines(int p_count) {
		std::string s;
		for (int i = 0; i < p_count; i++) {
			s += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
		}
		return s;
	}
};

TEST_F(TextEditCaret, SelectOrdersItsEnds) {
	TextEdit *te = editor("zero\none\ntwo two\nthree\nfour");
	te->select(4, 0, 2, 7);
	EXPECT_TRUE(te->is_selection_active());
	EXPECT_EQ(te->get_selection_from_line(), 2);
	EXPECT_EQ(te->get_selection_from_column(), 7);
	EXPECT_EQ(te->get_selection_to_line(), 4);
	EXPECT_EQ(te->get_selection_to_column(), 0);
	EXPECT_FALSE(te->get_selection().anchor_at_start);
	EXPECT_EQ(str(te->get_selection_text()), "\nthree\n");
	te->select(0, 3, 0, 1);
	EXPECT_EQ(te->get_selection_from_column(), 1);
	EXPECT_FALSE(te->get_selection().anchor_at_start);
	te->select(0, 1, 9, 99);
	EXPECT_EQ(te->get_selection_to_line(), 4);
	EXPECT_EQ(te->get_selection_to_column(), 4);
	EXPECT_TRUE(te->get_selection().anchor_at_start);
	te->select(3, 5, 3, 5);
	EXPECT_FALSE(te->is_selection_active());
	EXPECT_EQ(str(te->get_selection_text()), "");
	ReportCapture capture;
	EXPECT_EQ(te->get_selection_from_line(), -1);
	EXPECT_EQ(te->get_selection_to_column(), -1);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "get_selection_from_line");
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!selection.active\" is true. Returned: -1");
	te->set_selecting_enabled(false);
	te->select(0, 0, 1, 1);
	EXPECT_FALSE(te->is_selection_active());
}

TEST_F(TextEditCaret, CaretLinesClampAndKeepTheirX) {
	TextEdit *te = editor("abcdefgh\nab\nabcdefgh");
	te->cursor_set_column(6);
	te->cursor_set_line(1);
	EXPECT_EQ(te->cursor_get_column(), 2);
	te->cursor_set_line(2);
	EXPECT_EQ(te->cursor_get_column(), 6);
	te->cursor_set_line(50);
	EXPECT_EQ(te->cursor_get_line(), 2);
	te->cursor_set_line(-3);
	EXPECT_EQ(te->cursor_get_line(), 0);
	te->cursor_set_column(-2);
	EXPECT_EQ(te->cursor_get_column(), 0);
	te->cursor_set_column(99);
	EXPECT_EQ(te->cursor_get_column(), 8);
}

TEST_F(TextEditCaret, OnAWrappedLineTheCaretStaysOnItsRow) {
	TextEdit *te = editor("abcdefghijkl");
	te->set_wrap_enabled(true);
	te->set_size(Size2(42, 160));
	te->_update_wrap_at();
	ASSERT_EQ(te->get_wrap_width(), 32);
	te->cursor_set_column(11);
	te->cursor_set_line(0, false, true, 0);
	EXPECT_EQ(te->cursor_get_column(), 3);
	te->cursor_set_line(0, false, true, 1);
	EXPECT_EQ(te->cursor_get_column(), 7);
	te->cursor_set_line(0, false, true, 2);
	EXPECT_EQ(te->cursor_get_column(), 11);
	EXPECT_EQ(te->get_column_x_offset_for_line(5, 0), 8);
	EXPECT_EQ(te->get_char_pos_for_line(9, 0, 1), 5);
}

TEST_F(TextEditCaret, HiddenLinesAreLeftForVisibleOnes) {
	TextEdit *te = editor(numbered_lines(12).c_str());
	te->set_hiding_enabled(true);
	for (int i = 1; i <= 9; i++) {
		te->set_line_as_hidden(i, true);
	}
	te->cursor_set_line(5, false, false);
	EXPECT_EQ(te->cursor_get_line(), 10);

	te->set_line_as_hidden(10, true);
	te->set_line_as_hidden(11, true);
	{
		// Line 0 is the only visible line left, and the caret goes there.
		ReportCapture capture;
		te->cursor_set_line(5, false, false);
		EXPECT_EQ(te->cursor_get_line(), 0);
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_EQ(te->last_unhidden_line(), 0);
	te->set_line_as_hidden(0, true);
	ReportCapture capture;
	te->cursor_set_line(5, false, false);
	EXPECT_EQ(te->cursor_get_line(), 5);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.reports[0].kind, ERR_KIND_WARNING);
	EXPECT_EQ(capture.reports[0].message.empty() ? capture.reports[0].condition : capture.reports[0].message,
			"Cursor set to hidden line 5 and there are no nonhidden lines.");
}

TEST_F(TextEditCaret, WordUnderTheCaret) {
	TextEdit *te = editor("ab my_word cd");
	te->cursor_set_column(6);
	EXPECT_EQ(str(te->get_word_under_cursor()), "my_word");
	te->cursor_set_column(10);
	EXPECT_EQ(str(te->get_word_under_cursor()), "");
	te->cursor_set_column(3);
	EXPECT_EQ(str(te->get_word_under_cursor()), "");
}

TEST_F(TextEditCaret, ViewSizeInRows) {
	TextEdit *te = editor("a");
	EXPECT_EQ(te->visible_row_count(), 10);
	EXPECT_DOUBLE_EQ(te->visible_rows_fraction(), 0.999);
	te->set_size(Size2(200, 168));
	EXPECT_EQ(te->visible_row_count(), 10);
	EXPECT_DOUBLE_EQ(te->visible_rows_fraction(), 0.5);
	// The same height in rows of 21 pixels, then a little more.
	te->add_constant_override("line_spacing", 5);
	EXPECT_EQ(te->visible_row_count(), 8);
	EXPECT_DOUBLE_EQ(te->visible_rows_fraction(), 0.999);
	te->set_size(Size2(200, 170));
	EXPECT_EQ(te->visible_row_count(), 8);
	EXPECT_DOUBLE_EQ(te->visible_rows_fraction(), 1.0 - 2.0 / 21.0);
}

// A script can make the editor's size no number (a global position of no number does) or
// give it one past the int range: the view's measures saturate, and the bars follow.
TEST_F(TextEditCaret, ViewSizesOfNoNumberOrPastTheIntRangeSaturate) {
	// The caret at the end of a line 640 wide: a view of no width scrolls to it (and shows
	// the horizontal bar, 16 high, in no height), one wider than an int holds does not.
	const struct {
		bool nan;
		int height;
		int h_scroll;
	} cases[] = {
		{ true, -16, 640 },
		{ false, INT32_MAX, 0 },
	};
	for (const auto &c : cases) {
		TextEdit *te = editor((std::string(80, 'a') + "\nb").c_str());
		if (c.nan) {
			te->set_global_position(Vector2(NAN, NAN));
		} else {
			te->set_size(Size2(1e12f, 1e12f));
		}
		te->_update_scrollbars();
		draw();
		EXPECT_EQ(te->text_area_height(), c.height) << c.nan;
		te->cursor_set_column(80);
		te->center_viewport_to_cursor();
		EXPECT_EQ(te->get_h_scroll(), c.h_scroll) << c.nan;
		root->remove_child(te);
		free_object(te);
	}
}

TEST_F(TextEditCaret, ScrollingCountsRows) {
	TextEdit *te = editor(numbered_lines(30).c_str());
	te->_update_scrollbars();
	EXPECT_TRUE(te->get_v_scroll_bar()->is_visible());
	EXPECT_DOUBLE_EQ(te->get_v_scroll_bar()->get_max(), 30.999);
	EXPECT_DOUBLE_EQ(te->get_v_scroll_bar()->get_page(), 10.999);
	te->set_v_scroll(100);
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 20);
	EXPECT_EQ(te->get_caret().first_line, 20);
	te->set_v_scroll(0);
	EXPECT_EQ(te->get_caret().first_line, 0);

	// Moving the caret below the view scrolls just far enough (the bar's step of 1
	// rounds the partly shown row away).
	te->cursor_set_line(25);
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 16);
	EXPECT_EQ(te->get_caret().first_line, 16);
	te->cursor_set_line(3);
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 3);
	te->cursor_set_line(20);
	te->center_viewport_to_cursor();
	EXPECT_EQ(te->get_caret().first_line, 16);

	// Hidden lines give no rows, wrapped lines more than one.
	te->set_hiding_enabled(true);
	for (int i = 1; i <= 5; i++) {
		te->set_line_as_hidden(i, true);
	}
	EXPECT_DOUBLE_EQ(te->scroll_position_for_line(10), 5);
	te->set_wrap_enabled(true);
	te->set_size(Size2(34, 160));
	te->_update_wrap_at();
	ASSERT_EQ(te->get_wrap_width(), 24);
	// "line 0" is six glyphs: two rows of three.
	EXPECT_DOUBLE_EQ(te->scroll_position_for_line(10, 1), 11);
	int wrap = -1;
	EXPECT_EQ(te->num_lines_from_rows(0, 0, 3, wrap), 7);
	EXPECT_EQ(wrap, 0);
}

// The caret's x is known from finding its column, but a handler of the vertical bar that
// edits the caret's line as the view scrolls to it changes that x: the view follows the
// x the line has after the scroll.
TEST_F(TextEditCaret, TheViewFollowsACaretLineEditedWhileScrolling) {
	std::string text;
	for (int i = 0; i < 30; i++) {
		// The first line is the widest, so that the horizontal bar has room to follow.
		text += (i ? "\n" : "") + std::string(i ? 40 : 80, 'a');
	}
	TextEdit *te = editor(text.c_str());
	te->cursor_set_column(30);
	const int before = te->get_caret().x_offset;
	ASSERT_GT(before, 0);

	RangeListener *listener = new_object<RangeListener>();
	int edits = 0;
	listener->on_moved = [&]() {
		if (edits++ == 0) {
			// Three tabs of 32 pixels for three letters of 8: the caret's x grows by 72.
			te->insert_text(te->cursor_get_line(), 0, "\t\t\t");
		}
	};
	te->get_v_scroll_bar()->connect("value_changed", listener, "_moved");
	te->cursor_set_line(25);
	EXPECT_EQ(edits, 1);
	EXPECT_EQ(te->cursor_get_column(), 30);
	EXPECT_EQ(te->get_column_x_offset_for_line(30, 25), 3 * 32 + 27 * 8);
	// Measuring the caret's x again, with nothing moving, leaves the view where it is.
	const int after = te->get_caret().x_offset;
	EXPECT_EQ(after, before + 72);
	te->cursor_set_column(30);
	EXPECT_EQ(te->get_caret().x_offset, after);
	te->get_v_scroll_bar()->disconnect("value_changed", listener, "_moved");
	free_object(listener);
}

TEST_F(TextEditCaret, SmoothScrollOnlyRunsForMoreThanARow) {
	TextEdit *te = editor(numbered_lines(40).c_str());
	te->_update_scrollbars();
	te->scroll_down_by(3);
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 3);
	te->set_smooth_scroll_enable(true);
	te->_update_scrollbars();
	te->scroll_down_by(0.5f);
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 3.5);
	EXPECT_FALSE(te->is_smooth_scroll_running());
	te->scroll_down_by(10);
	EXPECT_TRUE(te->is_smooth_scroll_running());
	EXPECT_FLOAT_EQ(te->get_smooth_scroll_target(), 13.5f);
	te->scroll_up_by(2);
	EXPECT_FLOAT_EQ(te->get_smooth_scroll_target(), 1.5f);
	te->cursor_set_line(0);
	EXPECT_FALSE(te->is_smooth_scroll_running());
}

} // namespace

namespace {

// A font without height and no spacing make rows of nothing; they count as one pixel.
TEST_F(TextEditCaret, RowsOfZeroHeightCountAsOnePixel) {
	Ref<BitmapFont> flat;
	flat.create_new();
	flat->set_height(0);
	theme->set_font("font", "TextEdit", flat);
	TextEdit *te = editor("a\nb\nc");
	EXPECT_EQ(te->get_theme_cache().row_height, 0);
	EXPECT_EQ(te->visible_row_count(), 160);
	te->cursor_set_line(2);
	EXPECT_EQ(te->cursor_get_line(), 2);
}

} // namespace

// The view is measured inside the normal style box's margins: after each setter that
// moves a margin, and after the box is replaced, the bars and the text area follow.
TEST_F(TextEditCaret, ViewSizesFollowEveryChangeOfTheNormalStyleBox) {
	// A line wider than the view, so that the horizontal bar shows the visible width.
	TextEdit *te = editor((std::string(80, 'a') + "\nb").c_str());
	Ref<StyleBoxEmpty> empty;
	empty.create_new();
	Ref<StyleBoxFlat> flat;
	flat.create_new();
	Ref<StyleBoxLine> line;
	line.create_new();
	Ref<StyleBoxTexture> texture;
	texture.create_new();

	const struct {
		const char *step;
		std::function<void()> change;
	} steps[] = {
		{ "an empty box", [&]() { te->add_stylebox_override("normal", empty); } },
		{ "its top content margin", [&]() { empty->set_default_margin(MARGIN_TOP, 7); } },
		{ "its left content margin", [&]() { empty->set_default_margin(MARGIN_LEFT, 9); } },
		{ "its right content margin as a property", [&]() { empty->set("content_margin_right", 5); } },
		{ "a flat box", [&]() { te->add_stylebox_override("normal", flat); } },
		{ "every border", [&]() { flat->set_border_width_all(3); } },
		{ "the bottom border", [&]() { flat->set_border_width(MARGIN_BOTTOM, 6); } },
		{ "a content margin over a border", [&]() { flat->set_default_margin(MARGIN_LEFT, 1); } },
		{ "the content margin dropped again", [&]() { flat->set_default_margin(MARGIN_LEFT, -1); } },
		{ "a line", [&]() { te->add_stylebox_override("normal", line); } },
		{ "its thickness", [&]() { line->set_thickness(6); } },
		{ "turned upright", [&]() { line->set_vertical(true); } },
		{ "a texture box", [&]() { te->add_stylebox_override("normal", texture); } },
		{ "its right margin", [&]() { texture->set_margin_size(MARGIN_RIGHT, 11); } },
		{ "its top margin", [&]() { texture->set_margin_size(MARGIN_TOP, 4); } },
		{ "the flat box back", [&]() { te->add_stylebox_override("normal", flat); } },
	};
	for (const auto &s : steps) {
		s.change();
		const Ref<StyleBox> style = te->get_theme_cache().normal_style;
		ASSERT_TRUE(style.is_valid()) << s.step;
		ASSERT_EQ(style, te->get_stylebox("normal")) << s.step;
		const Size2 least = style->get_minimum_size();
		te->_update_scrollbars();
		HScrollBar *h = te->get_h_scroll_bar();
		ASSERT_TRUE(h->is_visible_in_tree()) << s.step;
		EXPECT_EQ(int(h->get_page()), int(te->get_size().width - least.width)) << s.step;
		const int area = int(float(int(float(int(te->get_size().height)) - least.height)) - h->get_combined_minimum_size().height);
		EXPECT_EQ(te->text_area_height(), area) << s.step;
		EXPECT_EQ(te->get_v_scroll_bar()->get_begin().y, style->get_margin(MARGIN_TOP)) << s.step;
	}
}
