// The editor's draw, read back from the recording canvas: gutter widths, line numbers,
// caret rectangles, highlights, the minimap and the clip limits. The 8 x 16 bitmap font
// puts column c of an unguttered editor at x = 8 c, row i at y = 16 i.

#include <algorithm>

#include "core/os/file_access.h"
#include "scene/resources/dynamic_font.h"
#include "tests/scene/gui/button_test_support.h"
#include "tests/scene/gui/text_edit_test_support.h"

namespace {

const Color CARET(0, 0.9f, 0, 1);
const Color CARET_BG(0, 0.8f, 0, 1);
const Color SELECTION(0, 0, 0.9f, 1);
const Color CURRENT_LINE(0, 0, 0.8f, 1);
const Color WORD(0, 0, 0.7f, 1);
const Color BREAKPOINT(0.9f, 0.9f, 0, 0.5f);
const Color BACKGROUND(0.2f, 0.2f, 0.2f, 1);

class TextEditDraw : public TextEditFixture {
protected:
	static void SetUpTestSuite() {
		TextEditFixture::SetUpTestSuite();
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
		MarkedStyleBox::register_class_entry();
	}

	void SetUp() override {
		TextEditFixture::SetUp();
		theme->set_color("caret_color", "TextEdit", CARET);
		theme->set_color("caret_background_color", "TextEdit", CARET_BG);
		theme->set_color("selection_color", "TextEdit", SELECTION);
		theme->set_color("current_line_color", "TextEdit", CURRENT_LINE);
		theme->set_color("word_highlighted_color", "TextEdit", WORD);
		theme->set_color("breakpoint_color", "TextEdit", BREAKPOINT);
		theme->set_color("background_color", "TextEdit", BACKGROUND);
	}

	// The rectangles drawn in one colour, as "[(x y) (w h)]".
	std::vector<std::string> rects(const Color &p_color) const {
		const std::string colour = WidgetCallLog::str(p_color);
		std::vector<std::string> out;
		for (const std::string &c : log->with("canvas_item_add_rect ")) {
			if (c.size() >= colour.size() && c.compare(c.size() - colour.size(), colour.size(), colour) == 0) {
				out.push_back(c.substr(21, c.size() - 21 - colour.size() - 1));
			}
		}
		return out;
	}

	const DrawnGlyph *glyph_at(CharType p_char, float p_x, float p_y) const {
		for (const DrawnGlyph &g : log->glyphs) {
			if (g.character == p_char && g.pen == Vector2(p_x, p_y)) {
				return &g;
			}
		}
		return nullptr;
	}

	static std::string lines(int p_count, const char *p_line = "a") {
		std::string s;
		for (int i = 0; i < p_count; i++) {
			s += std::string(i ? "\n" : "") + p_line;
		}
		return s;
	}

	void redraw(TextEdit *p_edit) {
		p_edit->update();
		draw();
	}
};

TEST_F(TextEditDraw, GutterWidthsFollowTheRowHeightAndTheLineCount) {
	theme->set_constant("line_spacing", "TextEdit", 4);
	TextEdit *te = editor(lines(9).c_str());
	te->set_breakpoint_gutter_enabled(true);
	te->set_draw_fold_gutter(true);
	te->set_show_line_numbers(true);
	redraw(te);
	// Rows of 20 pixels: both gutters 20 * 55 / 100 = 11.
	EXPECT_EQ(te->get_theme_cache().breakpoint_gutter_px, 11);
	EXPECT_EQ(te->get_theme_cache().fold_gutter_px, 11);
	EXPECT_EQ(te->get_theme_cache().line_number_px, 16);
	te->set_text(lines(10).c_str());
	redraw(te);
	EXPECT_EQ(te->get_theme_cache().line_number_px, 24);
	te->set_show_line_numbers(false);
	te->set_breakpoint_gutter_enabled(false);
	redraw(te);
	EXPECT_EQ(te->get_theme_cache().line_number_px, 0);
	EXPECT_EQ(te->get_theme_cache().breakpoint_gutter_px, 0);
	EXPECT_EQ(te->get_theme_cache().fold_gutter_px, 11);
}

TEST_F(TextEditDraw, LineNumbersArePaddedWithSpaces) {
	TextEdit *te = editor(lines(120).c_str());
	te->set_show_line_numbers(true);
	redraw(te);
	ASSERT_EQ(te->get_theme_cache().line_number_px, 32);
	// "  7" on row 6: the digit in the third cell, on the baseline 12 below the row top.
	EXPECT_NE(glyph_at('7', 16, 96 + 12), nullptr);
	EXPECT_EQ(glyph_at('7', 0, 96 + 12), nullptr);
	// "10": two digits from the second cell; the text starts right of the column.
	EXPECT_NE(glyph_at('1', 8, 144 + 12), nullptr);
	EXPECT_NE(glyph_at('0', 16, 144 + 12), nullptr);
	EXPECT_NE(glyph_at('a', 32, 144 + 12), nullptr);
}

TEST_F(TextEditDraw, CaretRectangles) {
	struct Case {
		int column;
		bool block;
		bool overwrite;
		const char *rect;
	};
	const Case cases[] = {
		{ 1, false, false, "[(8 0) (2 16)]" },
		{ 1, true, false, "[(8 0) (8 16)]" },
		// Overwrite: at the bottom of the character, 2 or (block) 4 high.
		{ 1, false, true, "[(8 13) (8 2)]" },
		{ 1, true, true, "[(8 13) (8 4)]" },
		// On a tab (16 wide here) the caret is a space wide.
		{ 2, true, false, "[(16 0) (8 16)]" },
		// At the row's end, a space wide too.
		{ 4, true, false, "[(40 0) (8 16)]" },
		{ 4, false, false, "[(40 0) (2 16)]" },
	};
	TextEdit *te = editor("ab\tc");
	te->grab_focus();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.rect);
		te->cursor_set_column(c.column);
		te->cursor_set_block_mode(c.block);
		if (te->is_overwrite_mode() != c.overwrite) {
			te->_gui_input(key_event(INSERT));
		}
		ASSERT_EQ(te->is_overwrite_mode(), c.overwrite);
		redraw(te);
		EXPECT_EQ(rects(CARET), std::vector<std::string>{ c.rect });
	}
}

TEST_F(TextEditDraw, BlockCaretDrawsItsCharacterInTheCaretBackground) {
	TextEdit *te = editor("abc");
	te->grab_focus();
	te->cursor_set_block_mode(true);
	te->cursor_set_column(1);
	redraw(te);
	ASSERT_EQ(log->glyphs.size(), 3u);
	EXPECT_EQ(log->glyphs[0].color, font_color);
	EXPECT_EQ(log->glyphs[1].color, CARET_BG);
	// The next column takes the text colour back.
	EXPECT_EQ(log->glyphs[2].color, font_color);
}

TEST_F(TextEditDraw, NoCaretWithoutFocusOrWhenReadOnly) {
	TextEdit *te = editor("abc");
	redraw(te);
	EXPECT_TRUE(rects(CARET).empty());
	te->grab_focus();
	redraw(te);
	EXPECT_EQ(rects(CARET).size(), 1u);
	te->set_readonly(true);
	redraw(te);
	EXPECT_TRUE(rects(CARET).empty());
	EXPECT_FALSE(te->is_caret_shown());
}

TEST_F(TextEditDraw, BackgroundOnlyWithColouring) {
	TextEdit *te = editor("abc");
	redraw(te);
	EXPECT_TRUE(rects(BACKGROUND).empty());
	te->set_syntax_coloring(true);
	redraw(te);
	EXPECT_EQ(rects(BACKGROUND), std::vector<std::string>{ "[(0 0) (200 160)]" });
}

TEST_F(TextEditDraw, OccurrencesExceptTheOneHoldingTheCaret) {
	TextEdit *te = editor("foo bar foo\nxfoo foo");
	te->set_highlight_all_occurrences(true);
	te->select(0, 0, 0, 3);
	te->cursor_set_column(3);
	redraw(te);
	// The second "foo" of line 0 and the whole word on line 1, not "xfoo".
	EXPECT_EQ(rects(WORD), (std::vector<std::string>{ "[(64 0) (8 16)]", "[(72 0) (8 16)]", "[(80 0) (8 16)]",
								   "[(40 16) (8 16)]", "[(48 16) (8 16)]", "[(56 16) (8 16)]" }));
	EXPECT_EQ(rects(SELECTION).size(), 3u);
	// Blanks selected: nothing else is highlighted.
	te->select(0, 3, 0, 4);
	redraw(te);
	EXPECT_TRUE(rects(WORD).empty());
}

TEST_F(TextEditDraw, AnEmptySelectedLineShowsAOneSpaceStub) {
	TextEdit *te = editor("ab\n\ncd");
	te->select(0, 1, 2, 1);
	redraw(te);
	EXPECT_EQ(rects(SELECTION), (std::vector<std::string>{ "[(8 0) (8 16)]", "[(0 16) (8 16)]", "[(0 32) (8 16)]" }));
}

TEST_F(TextEditDraw, CurrentLineHighlight) {
	TextEdit *te = editor("ab\n");
	te->set_highlight_current_line(true);
	redraw(te);
	// The non-empty caret line: the margin strip, one piece per character, the tail.
	EXPECT_EQ(rects(CURRENT_LINE), (std::vector<std::string>{ "[(0 0) (0 16)]", "[(0 0) (8 16)]", "[(16 0) (184 16)]",
										   "[(8 0) (8 16)]" }));
	// An empty one: from the style shift to the text's right edge.
	te->cursor_set_line(1);
	redraw(te);
	EXPECT_EQ(rects(CURRENT_LINE), std::vector<std::string>{ "[(0 16) (200 16)]" });
}

TEST_F(TextEditDraw, BreakpointRowWithTheGutterOff) {
	TextEdit *te = editor("ab\ncd");
	te->set_line_as_breakpoint(1, true);
	redraw(te);
	EXPECT_EQ(rects(BREAKPOINT), std::vector<std::string>{ "[(0 16) (200 16)]" });
	// With the gutter: only the opaque marker in it (8 wide, 2 pixel gaps at 30 %).
	te->set_breakpoint_gutter_enabled(true);
	redraw(te);
	EXPECT_TRUE(rects(BREAKPOINT).empty());
	Color marker = BREAKPOINT;
	marker.a = 1;
	EXPECT_EQ(rects(marker), std::vector<std::string>{ "[(0 22) (4 4)]" });
}

TEST_F(TextEditDraw, RowsBelowTheLowerClipLimitEndThePass) {
	// A top margin of 40 bounds both ends: rows whose top passes 160 - 40 are not drawn.
	theme->set_stylebox("normal", "TextEdit", MarkedStyleBox::make("normal", 0, 40, 0, 0));
	TextEdit *te = editor(lines(30).c_str());
	redraw(te);
	// Row tops are 16 i + 20 (half the style's top offset): row 7 starts below the limit,
	// and row 0 ends above the upper one (40), so it shows no glyph.
	EXPECT_EQ(log->glyph_text(), "aaaaaa");
	// Read-only, the read-only style's bottom margin bounds them instead.
	theme->set_stylebox("read_only", "TextEdit", MarkedStyleBox::make("read_only", 0, 0, 0, 10));
	te->set_readonly(true);
	te->notification(Control::NOTIFICATION_THEME_CHANGED);
	redraw(te);
	// Tops 16 i + 0 up to 150: rows 0 to 9 (the row budget holds the view's rows plus one).
	EXPECT_EQ(log->glyph_text().size(), 8u);
}

TEST_F(TextEditDraw, MinimapBandAndCaretMark) {
	TextEdit *te = editor(lines(5, "ab").c_str());
	te->draw_minimap(true);
	te->set_minimap_width(40);
	te->set_highlight_current_line(true);
	te->set_syntax_coloring(true);
	te->cursor_set_line(3);
	redraw(te);
	// Dark background: a white band, alpha 0.1, from the text's right edge + 2.
	const std::vector<std::string> white = rects(Color(1, 1, 1, 0.1f));
	ASSERT_EQ(white.size(), 1u);
	EXPECT_EQ(white[0].substr(0, 6), "[(162 ");
	// The caret row's mark at 3 x its minimap row, 2 high.
	const std::vector<std::string> current = rects(CURRENT_LINE);
	EXPECT_NE(std::find(current.begin(), current.end(), "[(162 9) (40 2)]"), current.end());
	theme->set_color("background_color", "TextEdit", Color(0.9f, 0.9f, 0.9f, 1));
	te->notification(Control::NOTIFICATION_THEME_CHANGED);
	redraw(te);
	EXPECT_EQ(rects(Color(0, 0, 0, 0.1f)).size(), 1u);
	EXPECT_TRUE(rects(Color(1, 1, 1, 0.1f)).empty());
	// One run of two characters per line, 0.6 of the text's alpha.
	Color run = font_color;
	run.a = float(double(run.a) * 0.6);
	EXPECT_EQ(rects(run).size(), 5u);
	EXPECT_EQ(rects(run)[1], "[(162 3) (2 2)]");
}

// An editor wider than an int holds saturates the text's right edge; the minimap drawn
// beyond it is placed in floats, past the int range too.
TEST_F(TextEditDraw, TheMinimapOfAnEditorWiderThanAnIntHolds) {
	TextEdit *te = editor(lines(5, "ab").c_str());
	te->draw_minimap(true);
	te->set_highlight_current_line(true);
	te->cursor_set_line(3);
	te->set_size(Size2(1e12f, 160));
	redraw(te);
	const std::vector<std::string> white = rects(Color(1, 1, 1, 0.1f));
	ASSERT_EQ(white.size(), 1u);
	EXPECT_EQ(white[0], CanvasItemCallLog::str(Rect2(float(INT32_MAX) + 2, 0, 80, 30)));
	const std::vector<std::string> current = rects(CURRENT_LINE);
	EXPECT_NE(std::find(current.begin(), current.end(), CanvasItemCallLog::str(Rect2(float(INT32_MAX) + 2, 9, 80, 2))), current.end());
}

// Six pixels high with smooth scrolling: two minimap rows, a row budget of two, and the
// text fits the minimap, so the band's divisor is 0.
TEST_F(TextEditDraw, MinimapBandAtTopWhenItsDivisorIsZero) {
	EXPECT_EQ(TextEdit::minimap_band_y(0.0, 5, 0.0), 0);
	EXPECT_EQ(TextEdit::minimap_band_y(2.0, 5, 0.0), 0);
	EXPECT_EQ(TextEdit::minimap_band_y(2.0, 5, 4.0), 2);
	TextEdit *te = editor("ab", Rect2(0, 0, 200, 6));
	te->set_smooth_scroll_enable(true);
	te->draw_minimap(true);
	redraw(te);
	const std::vector<std::string> band = rects(Color(1, 1, 1, 0.1f));
	ASSERT_EQ(band.size(), 1u);
	EXPECT_EQ(band[0], "[(122 0) (80 3)]");
}

TEST_F(TextEditDraw, FocusExitEmptiesTheComposition) {
	TextEdit *te = editor("ab");
	te->grab_focus();
	te->notification(Control::NOTIFICATION_FOCUS_EXIT);
	EXPECT_TRUE(te->get_ime_composition().empty());
}

TEST_F(TextEditDraw, ResizeUpdatesTheBarsAndTheWrapAtOnce) {
	TextEdit *te = editor(lines(30, "abcdefghij").c_str());
	te->set_wrap_enabled(true);
	ASSERT_TRUE(te->get_v_scroll_bar()->is_visible());
	te->set_size(Size2(100, 600));
	EXPECT_FALSE(te->get_v_scroll_bar()->is_visible());
	EXPECT_EQ(te->get_wrap_width(), 90);
}

// Rows grow while the editor is hidden: the bars follow once it is shown, at the next
// flush rather than at once.
TEST_F(TextEditDraw, BecomingVisibleDefersTheBars) {
	TextEdit *te = editor(lines(30).c_str(), Rect2(0, 0, 200, 600));
	ASSERT_FALSE(te->get_v_scroll_bar()->is_visible());
	te->hide();
	te->add_constant_override("line_spacing", 20);
	te->show();
	EXPECT_FALSE(te->get_v_scroll_bar()->is_visible());
	queue->flush();
	EXPECT_TRUE(te->get_v_scroll_bar()->is_visible());
}

TEST_F(TextEditDraw, AnOutlinedFontDrawsEveryOutlineBeforeEveryFill) {
	const char *const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	ASSERT_TRUE(FileAccess::exists(dejavu)) << "fonts-dejavu-core";
	Ref<DynamicFontData> data;
	data.create_new();
	data->set_font_path(dejavu);
	Ref<DynamicFont> outlined;
	outlined.create_new();
	outlined->set_size(14);
	outlined->set_font_data(data);
	outlined->set_outline_size(1);
	TextEdit *te = editor("ab c\nde");
	te->add_font_override("font", outlined);
	redraw(te);
	std::string kinds;
	for (const std::string &c : log->with("texture_rect_region")) {
		kinds += c.find("(1 1 1 1)") != std::string::npos ? "o" : "f";
	}
	// Six characters: six outlines, then six fills.
	EXPECT_EQ(kinds, "ooooooffffff");
}

} // namespace
