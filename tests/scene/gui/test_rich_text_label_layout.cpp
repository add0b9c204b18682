// RichTextLabel layout and drawing: the row caches of one line (wraps, alignment offsets,
// space counts, empty rows, tabs, indents, images, tables), the glyphs, lines and
// rectangles drawn, the visible-character limit and fades, the hit test, the validation
// pass with its scroll bar, and the per-frame effect time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/math_funcs.h"
#include "tests/scene/gui/rich_text_label_test_support.h"
#include "tests/test_utils.h"

namespace {

std::string ints(const LocalArray<int> &p_values) {
	std::string out;
	for (uint32_t i = 0; i < p_values.size(); i++) {
		out += (i ? " " : "") + std::to_string(p_values[i]);
	}
	return out;
}

class RichTextLayoutTest : public RichTextFixture {
protected:
	// The pens of the drawn glyphs other than spaces, as "c@x,y".
	std::string pens() const {
		std::string out;
		for (const DrawnGlyph &g : log->glyphs) {
			if (g.character == ' ') {
				continue; // Spaces are drawn too, as blank glyphs.
			}
			out += (out.empty() ? "" : " ") + std::string(1, char(g.character)) + "@" + std::to_string(int(g.pen.x)) + "," +
					std::to_string(int(g.pen.y));
		}
		return out;
	}
	const RTL::FrameLine &line(RTL *p_label, int p_line) const { return p_label->get_main_frame()->lines[p_line]; }
};

} // namespace

TEST_F(RichTextLayoutTest, RowCachesTable) {
	const struct {
		const char *name;
		float width;
		RTL::Align align;
		const char *text;
		const char *offsets;
		const char *spaces;
		const char *heights;
	} cases[] = {
		{ "fits exactly", 40, RTL::ALIGN_LEFT, "aa bb", "0", "1", "16" },
		{ "one pixel short", 39, RTL::ALIGN_LEFT, "aa bb", "0 0", "0 0", "16 16" },
		{ "centre truncates", 41, RTL::ALIGN_CENTER, "ab", "12", "0", "16" },
		{ "centre after wrap", 41, RTL::ALIGN_CENTER, "aaa bbbb", "4 4", "0 0", "16 16" },
		{ "right", 41, RTL::ALIGN_RIGHT, "ab", "25", "0", "16" },
		{ "fill stretches wrapped rows only", 56, RTL::ALIGN_FILL, "aa bb cc", "8 0", "1 0", "16 16" },
		{ "fill without spaces", 20, RTL::ALIGN_FILL, "abcd", "4 0", "0 0", "16 16" },
		{ "overlong word breaks between characters", 24, RTL::ALIGN_LEFT, "abcdefg", "0 0 0", "0 0 0", "16 16 16" },
		{ "trailing spaces belong to the word", 40, RTL::ALIGN_LEFT, "a   b", "0", "1", "16" },
		{ "empty text is one font height", 40, RTL::ALIGN_LEFT, "", "0", "0", "16" },
	};
	for (const auto &c : cases) {
		RTL *l = label(Rect2(0, 0, c.width, 200));
		l->clear();
		l->push_align(c.align);
		l->add_text(c.text);
		measure(l);
		const RTL::FrameLine &ln = line(l, 0);
		EXPECT_EQ(ints(ln.row_offsets), c.offsets) << c.name;
		EXPECT_EQ(ints(ln.row_space_counts), c.spaces) << c.name;
		EXPECT_EQ(ints(ln.row_heights), c.heights) << c.name;
		root->remove_child(l);
		free_object(l);
	}
}

TEST_F(RichTextLayoutTest, EmptyLinesLineSeparationAndContentHeight) {
	RTL *l = label(Rect2(0, 0, 100, 200));
	l->add_text("\n\n");
	measure(l);
	EXPECT_EQ(l->get_main_frame()->lines.size(), 3);
	EXPECT_EQ(l->get_content_height(), 48);
	l->add_constant_override("line_separation", 2);
	l->get_main_frame()->first_dirty_line = 0;
	measure(l);
	EXPECT_EQ(line(l, 2).accumulated_height, 54);
	// The style box's minimum height counts too.
	Ref<StyleBoxEmpty> style;
	style.create_new();
	style->set_default_margin(MARGIN_TOP, 5);
	style->set_default_margin(MARGIN_BOTTOM, 2);
	l->add_stylebox_override("normal", style);
	EXPECT_EQ(l->get_content_height(), 54 + 7);
	EXPECT_EQ(l->get_text_rect(), Rect2(0, 5, 100, 193));
}

TEST_F(RichTextLayoutTest, DrawnGlyphsFollowFillTabsAndIndents) {
	RTL *l = label(Rect2(0, 0, 56, 50));
	l->clear();
	l->push_align(RTL::ALIGN_FILL);
	l->add_text("aa bb cc");
	draw();
	// The second word of the stretched row moves by the whole leftover (8 of one gap).
	EXPECT_EQ(pens(), "a@0,12 a@8,12 b@32,12 b@40,12 c@0,28 c@8,28");
	// Measured again after resizes, the same width gives the same spacing.
	l->set_size(Size2(80, 50));
	draw();
	EXPECT_EQ(pens(), "a@0,12 a@8,12 b@24,12 b@32,12 c@48,12 c@56,12");
	l->set_size(Size2(56, 50));
	draw();
	EXPECT_EQ(pens(), "a@0,12 a@8,12 b@32,12 b@40,12 c@0,28 c@8,28");

	l->clear();
	l->add_text("a\tb");
	draw();
	EXPECT_EQ(pens(), "a@0,12 b@40,12"); // The tab is 4 spaces of 8 and draws nothing.
	// A tab that arrives by merging into a drawn text item is still a tab.
	l->clear();
	l->add_text("a");
	draw();
	l->add_text("\tb");
	draw();
	EXPECT_EQ(pens(), "a@0,12 b@40,12");

	l->clear();
	l->push_indent(1);
	l->add_text("ab cd");
	draw();
	EXPECT_EQ(pens(), "a@32,12 b@40,12 c@32,28 d@40,28"); // Indented rows wrap at 56.
	EXPECT_EQ(l->get_visible_line_count(), 2);

	l->set_tab_size(2);
	EXPECT_EQ(l->get_main_frame()->first_dirty_line, 0);
	draw();
	EXPECT_EQ(pens(), "a@16,12 b@24,12 c@40,12 d@48,12");
}

TEST_F(RichTextLayoutTest, UnderlineStrikethroughSelectionAndShadow) {
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->clear();
	l->push_underline();
	l->push_strikethrough();
	l->add_text("ab ");
	l->pop();
	l->pop();
	l->push_strikethrough();
	l->add_text("cd");
	l->pop();
	l->push_meta("m");
	l->add_text("e");
	l->pop();
	// Underline wins over strikethrough and covers the trailing space; the meta link is
	// underlined while meta_underlined is set.
	EXPECT_EQ(drawn("canvas_item_add_line"), (std::vector<std::string>{ "canvas_item_add_line (0 14) (24 14) 1 false",
													 "canvas_item_add_line (24 8) (40 8) 1 false",
													 "canvas_item_add_line (40 14) (48 14) 1 false" }));
	l->set_meta_underline(false);
	EXPECT_EQ(drawn("canvas_item_add_line").size(), 2u);

	// A selection fills behind its characters, inclusive at both ends.
	RTL::Item *cd = l->get_main_frame()->first_child->next_sibling->first_child;
	l->set_selection(cd, 0, cd, 1);
	EXPECT_EQ(drawn("canvas_item_add_rect"), (std::vector<std::string>{ "canvas_item_add_rect [(24 0) (8 16)] (0.1 0.1 1 0.8)",
													 "canvas_item_add_rect [(32 0) (8 16)] (0.1 0.1 1 0.8)" }));
	l->set_override_selected_font_color(true);
	l->update();
	draw();
	ASSERT_EQ(log->glyphs.size(), 6u);
	EXPECT_EQ(log->glyphs[3].color, Color(0.5f, 0.5f, 0.5f, 1));
	EXPECT_EQ(log->glyphs[5].color, Color(1, 1, 1, 1));

	// A transparent shadow draws nothing, outline or not; an opaque one draws four copies.
	l->set_selection(nullptr, 0, nullptr, 0);
	l->add_constant_override("shadow_as_outline", 1);
	draw();
	EXPECT_EQ(log->glyphs.size(), 6u);
	l->add_color_override("font_color_shadow", Color(0, 0, 0, 1));
	draw();
	ASSERT_EQ(log->glyphs.size(), 30u);
	EXPECT_EQ(log->glyphs[0].pen, Vector2(1, 13));
	EXPECT_EQ(log->glyphs[1].pen, Vector2(-1, 13));
	EXPECT_EQ(log->glyphs[2].pen, Vector2(1, 11));
	EXPECT_EQ(log->glyphs[3].pen, Vector2(-1, 11));
	EXPECT_EQ(log->glyphs[4].pen, Vector2(0, 12));
}

TEST_F(RichTextLayoutTest, FadeReplacesAlphaAndAShortLengthCountsAsOne) {
	for (int length : { 1, 0, -3 }) {
		RTL *l = label(Rect2(0, 0, 100, 50));
		l->clear();
		l->push_color(Color(1, 0, 0, 0.5f));
		RTL::ItemFade *fade = new_object<RTL::ItemFade>();
		fade->start_index = 1;
		fade->length = length;
		l->append_item(fade, true);
		l->add_text("abc");
		draw();
		ASSERT_EQ(log->glyphs.size(), 3u) << length;
		// Before the start the alpha is 1, not the colour's; from start + 1 on it is 0.
		EXPECT_EQ(log->glyphs[0].color, Color(1, 0, 0, 1)) << length;
		EXPECT_EQ(log->glyphs[1].color, Color(1, 0, 0, 1)) << length;
		EXPECT_EQ(log->glyphs[2].color, Color(1, 0, 0, 0)) << length;
		// Under a visible-character limit a faded-out character is not drawn at all.
		l->set_visible_characters(10);
		draw();
		EXPECT_EQ(log->glyph_text(), "ab") << length;
		root->remove_child(l);
		free_object(l);
	}
}

TEST_F(RichTextLayoutTest, ImagesCountAsOneCharacterAndSitOnTheDescent) {
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->clear();
	l->add_text("a");
	l->add_image(texture(10, 20), 10, 20);
	l->add_text("b");
	const std::vector<std::string> rects = drawn("texture_rect ");
	ASSERT_EQ(rects.size(), 1u);
	// Row height max(16, 20 + 4) = 24; the image's bottom sits 4 above the row's bottom.
	EXPECT_EQ(rects[0], "texture_rect [(8 0) (10 20)] tile=false (1 1 1 1)");
	EXPECT_EQ(pens(), "a@0,20 b@18,20");
	EXPECT_EQ(l->get_total_character_count(), 3);
	l->set_visible_characters(1);
	EXPECT_TRUE(drawn("texture_rect ").empty());
	EXPECT_EQ(log->glyph_text(), "a");
}

TEST_F(RichTextLayoutTest, TableColumnsAndCells) {
	RTL *l = label(Rect2(0, 0, 100, 200));
	l->clear();
	l->push_table(2);
	l->push_cell();
	l->add_text("aa");
	l->pop();
	l->push_cell();
	l->add_text("bbbb");
	l->pop();
	l->push_cell();
	l->add_text("c");
	l->pop();
	l->pop();
	draw();
	const RTL::ItemTable *table = static_cast<const RTL::ItemTable *>(l->get_main_frame()->first_child);
	EXPECT_EQ(table->columns[0].width, 16);
	EXPECT_EQ(table->columns[1].width, 32);
	EXPECT_FALSE(table->columns[0].expand);
	EXPECT_EQ(table->total_width, 3 + 16 + 3 + 32 + 3);
	// Two rows of cells, each 16 high with 3 between and around.
	EXPECT_EQ(pens(), "a@3,15 a@11,15 b@22,15 b@30,15 b@38,15 b@46,15 c@3,34");
	EXPECT_EQ(line(l, 0).height, 3 + 16 + 3 + 16 + 3);

	// A column whose content could be wider expands, but only up to its widest.
	l->clear();
	l->push_table(2);
	l->set_table_column_expand(1, true, 1);
	l->push_cell();
	l->add_text("aaa bbb");
	l->pop();
	l->push_cell();
	l->add_text("c");
	l->pop();
	l->pop();
	measure(l);
	table = static_cast<const RTL::ItemTable *>(l->get_main_frame()->first_child);
	EXPECT_TRUE(table->columns[0].expand);
	EXPECT_EQ(table->columns[0].width, 56);
	EXPECT_EQ(table->columns[1].width, 8);
	EXPECT_EQ(table->total_width, 3 + 56 + 3 + 8 + 3); // Narrower than the row.

	// A table in a table is reported and skipped.
	l->clear();
	l->push_table(1);
	l->push_table(1);
	l->pop();
	l->pop();
	ReportCapture capture;
	measure(l);
	ASSERT_GE(capture.reports.size(), 1u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"cell->type != ITEM_FRAME\" is true. Continuing.");
}

TEST_F(RichTextLayoutTest, PointerFindsTheItemAndCharacter) {
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->clear();
	l->add_text("ab ");
	l->push_bold();
	l->add_text("cd");
	l->pop();
	measure(l);
	const Ref<Font> f = font;
	const struct {
		Point2 point;
		int item_index;
		int character;
		bool outside;
	} cases[] = {
		{ Point2(13, 8), 1, 1, false }, // Past the middle of b.
		{ Point2(11, 8), 1, 0, false },
		{ Point2(30, 8), 3, 0, false },
		{ Point2(38, 8), 3, 1, false },
		// Beside the last row: the line's end is past it, so the caller decides.
		{ Point2(90, 8), 0, 0, false },
	};
	for (const auto &c : cases) {
		RTL::Item *item = nullptr;
		int character = -1;
		bool outside = false;
		int y = 0;
		l->_process_line(l->get_main_frame(), Point2(), y, 100, 0, RTL::PROCESS_POINTER, f, Color(), Color(), false, Point2(), c.point,
				&item, &character, &outside);
		if (c.item_index == 0) {
			EXPECT_EQ(item, nullptr) << c.point.x;
		} else {
			ASSERT_NE(item, nullptr) << c.point.x;
			EXPECT_EQ(item->index, c.item_index) << c.point.x;
			EXPECT_EQ(character, c.character) << c.point.x;
		}
		EXPECT_EQ(outside, c.outside) << c.point.x;
	}
	// A line never measured is refused.
	l->add_text("\nz");
	ReportCapture capture;
	int y = 0;
	EXPECT_EQ(l->_process_line(l->get_main_frame(), Point2(), y, 100, 1, RTL::PROCESS_DRAW, f, Color(), Color(), false, Point2()), 0);
	ASSERT_EQ(capture.reports.size(), 1u);
	EXPECT_EQ(capture.last().condition, "Index line = 0 is out of bounds (l.offset_caches.size() = 0).");
}

TEST_F(RichTextLayoutTest, ScrollBarShowsOnePixelPastTheHeight) {
	// Three lines of 16: as tall as the control shows no bar.
	RTL *l = label(Rect2(0, 0, 40, 48));
	l->add_text("aaaa\nbbbb\ncccc");
	draw();
	EXPECT_FALSE(l->is_scroll_visible());
	EXPECT_EQ(l->get_content_height(), 48);
	EXPECT_EQ(ints(line(l, 0).row_offsets), "0");

	// One pixel shorter: the bar shows and takes its width from the rows, which wrap.
	l->set_size(Size2(40, 47));
	draw();
	EXPECT_TRUE(l->is_scroll_visible());
	EXPECT_TRUE(l->get_v_scroll()->is_visible());
	const int reserved = l->get_scroll_reserved_width();
	EXPECT_EQ(reserved, int(l->get_v_scroll()->get_combined_minimum_size().width));
	ASSERT_GT(reserved, 8);
	EXPECT_EQ(ints(line(l, 0).row_heights), "16 16");
	EXPECT_EQ(l->get_v_scroll()->get_max(), 96);
	EXPECT_EQ(l->get_v_scroll()->get_page(), 47);

	// Without scrolling the bar goes again and the rows are measured at the full width.
	l->set_scroll_active(false);
	draw();
	EXPECT_FALSE(l->is_scroll_visible());
	EXPECT_EQ(l->get_scroll_reserved_width(), 0);
	EXPECT_EQ(ints(line(l, 0).row_heights), "16");
}

TEST_F(RichTextLayoutTest, FollowingTheEnd) {
	RTL *l = label(Rect2(0, 0, 100, 32));
	l->set_scroll_follow(true);
	EXPECT_TRUE(l->is_following_end());
	for (int i = 0; i < 6; i++) {
		l->add_text("line\n");
	}
	draw();
	ScrollBar *bar = l->get_v_scroll();
	EXPECT_EQ(bar->get_max(), 7 * 16);
	EXPECT_EQ(bar->get_value(), 7 * 16 - 32);
	EXPECT_EQ(l->get_visible_line_count(), 0); // Newlines leave their rows blank.

	// Drawing starts at the first line reaching the scroll position.
	EXPECT_EQ(log->glyph_text(), "lineline");
	// Line 4 ends exactly at the scroll position of 80 and is still drawn, above the view.
	ASSERT_EQ(log->glyphs.size(), 8u);
	EXPECT_EQ(log->glyphs[0].pen.y, -4);
	EXPECT_EQ(log->glyphs[4].pen.y, 12);

	// The user scrolls up: appending no longer moves the view.
	bar->set_value(10);
	EXPECT_FALSE(l->is_following_end());
	l->add_text("more\n");
	draw();
	EXPECT_EQ(bar->get_value(), 10);
	EXPECT_EQ(bar->get_max(), 8 * 16);
	// Clearing while following resumes it.
	l->clear();
	EXPECT_TRUE(l->is_following_end());
}

// Drawing from a line in the middle counts the characters of the lines above it: the
// visible-character limit falls where it falls without scrolling. With a negative line
// separation the lines' bottoms go up and down, and drawing still starts at the first line
// whose bottom reaches the scroll position.
TEST_F(RichTextLayoutTest, DrawingFromTheMiddleCountsTheCharactersAbove) {
	RTL *l = label(Rect2(0, 0, 100, 32));
	l->add_text("ab\ncd\nef\ngh\nij\nkl");
	l->set_visible_characters(7);
	draw();
	EXPECT_EQ(pens(), "a@0,12 b@8,12 c@0,28 d@8,28");
	l->get_v_scroll()->set_value(40);
	draw();
	EXPECT_EQ(pens(), "e@0,4 f@8,4 g@0,20");
	// Lines edited above the view move the count with them.
	l->remove_line(0);
	l->get_v_scroll()->set_value(24);
	draw();
	EXPECT_EQ(pens(), "e@0,4 f@8,4 g@0,20 h@8,20 i@0,36");

	// Bottoms 34 (an image 50 high), 30, 26, 22, 18 (text rows of 16 less 20), 52.
	l->clear();
	l->set_visible_characters(-1);
	l->set_size(Size2(100, 20));
	l->add_constant_override("line_separation", -20);
	l->add_image(texture(10, 50), 10, 50);
	l->add_text("\na\nb\nc\nd\n");
	l->add_image(texture(10, 50), 10, 50);
	draw();
	ASSERT_EQ(l->get_main_frame()->lines.size(), 6);
	EXPECT_EQ(line(l, 4).accumulated_height, 18);
	EXPECT_EQ(l->get_content_height(), 52);
	l->get_v_scroll()->set_value(25);
	std::vector<std::string> images;
	for (const std::string &r : drawn("texture_rect ")) {
		if (r.find("(10 50)") != std::string::npos) {
			images.push_back(r);
		}
	}
	EXPECT_EQ(images, (std::vector<std::string>{ "texture_rect [(0 -25) (10 50)] tile=false (1 1 1 1)",
							  "texture_rect [(0 -7) (10 50)] tile=false (1 1 1 1)" }));
	EXPECT_EQ(pens(), "a@0,21 b@0,17 c@0,13 d@0,9");
}

TEST_F(RichTextLayoutTest, MinimumSizeAndFitContentHeight) {
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->add_text("a\nb");
	EXPECT_EQ(l->get_minimum_size(), Size2());
	EXPECT_EQ(l->get_main_frame()->first_dirty_line, 0); // Not validated.
	l->set_fit_content_height(true);
	EXPECT_EQ(l->get_minimum_size(), Size2(0, 32));
	l->add_text("\nc");
	EXPECT_EQ(l->get_minimum_size(), Size2(0, 48));
	EXPECT_EQ(l->get_minimum_size().height, float(l->get_content_height()));
}

TEST_F(RichTextLayoutTest, ThemeChangeReWraps) {
	RTL *l = label(Rect2(0, 0, 40, 100));
	l->add_text("aa bb");
	draw();
	EXPECT_EQ(ints(line(l, 0).row_offsets), "0");
	// A font twice as wide: the old wraps must not survive.
	Ref<BitmapFont> wide;
	wide.create_new();
	wide->set_height(16);
	wide->set_ascent(12);
	for (CharType c : { CharType('a'), CharType('b'), CharType(' ') }) {
		wide->add_char(c, 0, Rect2(0, 0, 16, 16), Size2(), 16);
	}
	wide->add_texture(texture(16, 16));
	l->add_font_override("normal_font", wide);
	EXPECT_EQ(l->get_main_frame()->first_dirty_line, 0);
	draw();
	EXPECT_EQ(ints(line(l, 0).row_heights), "16 16 16"); // "aa", " ", "bb".
}

// Drawing reads the words measuring cut: every change behind them must cut them again.
TEST_F(RichTextLayoutTest, DrawnWordsFollowEditsWidthsAndFonts) {
	RTL *l = label(Rect2(0, 0, 40, 100));
	l->add_text("aa bb");
	draw();
	EXPECT_EQ(pens(), "a@0,12 a@8,12 b@24,12 b@32,12");
	// Merged into the same text item, on the same line.
	l->add_text("b cc");
	draw();
	EXPECT_EQ(pens(), "a@0,12 a@8,12 b@0,28 b@8,28 b@16,28 c@0,44 c@8,44");
	l->set_size(Size2(64, 100));
	draw();
	EXPECT_EQ(pens(), "a@0,12 a@8,12 b@24,12 b@32,12 b@40,12 c@0,28 c@8,28");

	// Twice as wide, on the logged glyph page.
	Ref<BitmapFont> wide;
	wide.create_new();
	wide->set_height(16);
	wide->set_ascent(12);
	wide->add_texture(font_page);
	for (CharType c : { CharType('a'), CharType('b'), CharType('c'), CharType(' ') }) {
		wide->add_char(c, 0, Rect2(float(c - 32) * 8, 0, 8, 16), Size2(), 16);
	}
	l->add_font_override("normal_font", wide);
	draw();
	// "bbb" is 48 wide: it breaks after 64 - 16 - 16 of it.
	EXPECT_EQ(pens(), "a@0,12 a@16,12 b@0,28 b@16,28 b@32,28 c@0,44 c@16,44");
}

TEST_F(RichTextLayoutTest, EffectTimeAdvancesOncePerFrameWhileVisible) {
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->clear();
	RTL::ItemShake *shake = new_object<RTL::ItemShake>();
	shake->strength = 5;
	shake->rate = 20.0f;
	shake->current_random = 77;
	l->append_item(shake, true);
	RTL::ItemWave *wave = new_object<RTL::ItemWave>();
	l->append_item(wave, true);
	l->add_text("w");
	l->set_process_internal(true);

	tree->idle(0.125f);
	EXPECT_FLOAT_EQ(wave->elapsed_time, 0.125f);
	// 0.125 passed the 0.05 period twice over, but only one new draw is taken.
	EXPECT_EQ(shake->previous_random, 77u);
	EXPECT_NE(shake->current_random, 77u);
	EXPECT_LT(shake->current_random, uint64_t(1) << 32);
	EXPECT_FLOAT_EQ(shake->elapsed_time, 0.125f - 0.05f);

	l->hide();
	tree->idle(0.125f);
	EXPECT_FLOAT_EQ(wave->elapsed_time, 0.125f);
}

TEST_F(RichTextLayoutTest, WithoutABaseFontTheLineFontServes) {
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->clear();
	l->push_font(font);
	l->add_text("a");
	l->pop();
	l->add_text("bc");
	l->add_image(texture(8, 8));
	int y = 0;
	l->_process_line(l->get_main_frame(), Point2(), y, 100, 0, RTL::PROCESS_CACHE, Ref<Font>(), Color(), Color(), false, Point2());
	EXPECT_EQ(line(l, 0).character_count, 4);
	EXPECT_EQ(line(l, 0).max_width, 32);
	EXPECT_EQ(y, 16);
	// A line with no font at all measures nothing.
	l->clear();
	l->add_text("x");
	y = 0;
	EXPECT_EQ(l->_process_line(l->get_main_frame(), Point2(), y, 100, 0, RTL::PROCESS_CACHE, Ref<Font>(), Color(), Color(), false,
					  Point2()),
			0);
	EXPECT_EQ(y, 0);
}

TEST_F(RichTextLayoutTest, CellLinesNumberTheirCharactersFromZero) {
	RTL *l = label(Rect2(0, 0, 100, 100));
	l->clear();
	l->add_text("xy");
	l->push_table(2);
	l->push_cell();
	l->add_text("ab");
	l->pop();
	l->push_cell();
	l->add_text("cd");
	l->pop();
	l->pop();
	l->set_visible_characters(1);
	draw();
	EXPECT_EQ(log->glyph_text(), "xac");
}

TEST_F(RichTextLayoutTest, SelectedCharactersStayWhileEffectsMoveTheOthers) {
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->clear();
	RTL::ItemWave *wave = new_object<RTL::ItemWave>();
	wave->frequency = 5.0f;
	wave->amplitude = 20.0f;
	wave->elapsed_time = 0.3f;
	l->append_item(wave, true);
	l->add_text("abc");
	RTL::Item *text = wave->first_child;
	l->set_selection(text, 1, text, 1);
	draw();
	ASSERT_EQ(log->glyphs.size(), 3u);
	const float moved = std::sin(5.0f * 0.3f + 0.0f / 50.0f) * 2.0f;
	EXPECT_EQ(log->glyphs[0].pen, Vector2(0, 12 + moved));
	EXPECT_EQ(log->glyphs[1].pen, Vector2(8, 12)); // Selected: in place.
	EXPECT_EQ(log->glyphs[2].pen.x, 16);
	EXPECT_NE(log->glyphs[2].pen.y, 12);
}

TEST_F(RichTextLayoutTest, RowsMissingFromTheCachesReadOne) {
	// Measured at 100 in one row, drawn at 20: the rows past the cached one read height,
	// ascent and descent 1, so the glyphs sit 1 - 4 below their row tops instead of failing.
	RTL *l = label(Rect2(0, 0, 100, 50));
	l->clear();
	l->add_text("ab cd");
	measure(l);
	EXPECT_EQ(ints(line(l, 0).row_heights), "16");
	log->glyphs.clear();
	int y = 0;
	l->_process_line(l->get_main_frame(), Point2(), y, 20, 0, RTL::PROCESS_DRAW, font, Color(1, 1, 1), Color(0, 0, 0, 0), false,
			Point2());
	// "ab" fits the first row, the space wraps to the second and "cd" to the third.
	EXPECT_EQ(pens(), "a@0,12 b@8,12 c@0,29 d@8,29");
	EXPECT_EQ(y, 48);
}
