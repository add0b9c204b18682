#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditLines : public TextEditFixture {};

TEST_F(TextEditLines, WidthsAreCachedAndTabsReachTheNextStop) {
	// Every glyph advances 8, so a tab stop is 32.
	TextEdit *te = editor("\ta\nab\tc\n");
	const TextEdit::LineStore &store = te->get_line_store();
	EXPECT_EQ(store.get_line_width(0), 32 + 8);
	EXPECT_EQ(store.get_line_width(1), 32 + 8);
	EXPECT_EQ(store.get_line_width(2), 0);
	te->set_line(1, "abcd\t");
	EXPECT_EQ(store.get_line_width(1), 64);
	ReportCapture capture;
	EXPECT_EQ(store.get_line_width(7), -1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.reports[0].function, "get_line_width");
	EXPECT_NE(capture.reports[0].condition.find("p_line"), std::string::npos);
	EXPECT_NE(capture.reports[0].condition.find("text.size()"), std::string::npos);
}

TEST_F(TextEditLines, DelimiterKeysStartOnlyAtSymbols) {
	TextEdit *te = editor();
	te->add_color_region("/*", "*/", Color(1, 0, 0));
	te->add_color_region("#", "", Color(0, 1, 0));
	te->add_color_region("_x", "", Color(0, 0, 1));
	const struct {
		const char *line;
		std::vector<std::string> marks; // "column:region:begin|end"
	} cases[] = {
		{ "a /* b */", { "2:0:begin", "7:0:end" } },
		{ "# note", { "0:1:begin" } },
		{ "\\# not", {} },
		{ "a\\\\#", { "3:1:begin" } },
		{ "_x y", {} },
		{ "/*/", { "0:0:begin" } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		te->set_text(c.line);
		std::vector<std::string> got;
		for (const auto &e : te->get_line_store().get_color_region_info(0)) {
			got.push_back(std::to_string(e.first) + ":" + std::to_string(e.second.region) + ":" +
					(e.second.end ? "end" : "begin"));
		}
		EXPECT_EQ(got, c.marks);
	}
}

TEST_F(TextEditLines, ReadingLinesAndRanges) {
	TextEdit *te = editor("a\n\nb");
	EXPECT_EQ(str(te->get_text()), "a\n\nb");
	EXPECT_EQ(te->get_line_count(), 3);
	{
		ReportCapture capture;
		EXPECT_EQ(str(te->get_line(-1)), "");
		EXPECT_EQ(str(te->get_line(3)), "");
		EXPECT_EQ(capture.count(), 0u);
	}
	te->set_text("hello\nworld");
	EXPECT_EQ(str(te->_base_get_text(0, 0, 0, 5)), "hello");
	EXPECT_EQ(str(te->_base_get_text(0, 3, 1, 2)), "lo\nwo");
	const struct {
		int fl, fc, tl, tc;
		const char *condition;
	} bad[] = {
		{ 0, 0, 0, 6, "Index p_to_column = 6 is out of bounds (text[p_to_line].length() + 1 = 6)." },
		{ 2, 0, 0, 0, "Index p_from_line = 2 is out of bounds (text.size() = 2)." },
		{ 1, 0, 0, 0, "Condition \"p_to_line < p_from_line\" is true. Returned: String()" },
		{ 0, 3, 0, 2, "Condition \"p_to_line == p_from_line && p_to_column < p_from_column\" is true. Returned: String()" },
	};
	for (const auto &b : bad) {
		SCOPED_TRACE(b.condition);
		ReportCapture capture;
		EXPECT_EQ(str(te->_base_get_text(b.fl, b.fc, b.tl, b.tc)), "");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.reports[0].function, "_base_get_text");
		EXPECT_EQ(capture.reports[0].condition, b.condition);
	}
}

TEST_F(TextEditLines, TextHelpers) {
	EXPECT_EQ(text_edit_first_non_blank_column(" \t x"), 3);
	EXPECT_EQ(text_edit_first_non_blank_column("\t "), 2);
	EXPECT_EQ(text_edit_first_non_blank_column(""), 0);
	TextEdit *te = editor();
	const TextEdit::LineStore &store = te->get_line_store();
	// A point left of a character's middle is that character's column.
	EXPECT_EQ(store.column_at_x(3, "abc"), 0);
	EXPECT_EQ(store.column_at_x(4, "abc"), 1);
	EXPECT_EQ(store.column_at_x(100, "abc"), 3);
	EXPECT_EQ(store.column_x_offset(2, "abc"), 16);
	EXPECT_EQ(store.column_x_offset(9, "abc"), 24);
}

TEST_F(TextEditLines, WidestLineFollowsEveryEdit) {
	// Widths 24, 40, 40 and 8: the horizontal scroll range follows the widest however the
	// text changes. The editor is a pixel wide, so that every width needs the bar, whose
	// range is the widest line and the vertical bar's width.
	TextEdit *te = editor("abc\nabcde\nvwxyz\na", Rect2(0, 0, 1, 160));
	const TextEdit::LineStore &store = te->get_line_store();
	HScrollBar *h = te->get_h_scroll_bar();
	ASSERT_NE(h, nullptr);
	const auto widest = [&]() {
		te->_update_scrollbars();
		return h->is_visible() ? int(h->get_max() - te->get_v_scroll_bar()->get_combined_minimum_size().width) : 0;
	};
	EXPECT_EQ(widest(), 40);
	te->set_line(1, "ab");
	EXPECT_EQ(widest(), 40);
	te->set_line(2, "vw");
	EXPECT_EQ(widest(), 24);
	te->insert_text(3, 1, "1234567");
	EXPECT_EQ(widest(), 64);
	te->remove_text(2, 2, 3, 8);
	EXPECT_EQ(str(te->get_text()), "abc\nab\nvw");
	EXPECT_EQ(widest(), 24);
	te->undo();
	EXPECT_EQ(widest(), 64);
	te->set_text("");
	EXPECT_EQ(widest(), 0);
	te->set_text("xy\n\txy");
	EXPECT_EQ(widest(), 48);

	// Two lines of the widest width: it stays until both are narrower, also after a change
	// of the colouring has every line measured again.
	te->set_text("abcd\nwxyz\nab");
	te->set_line(0, "a");
	EXPECT_EQ(widest(), 32);
	te->set_line(1, "w");
	EXPECT_EQ(widest(), 16);
	te->add_color_region("#", "", Color(1, 0, 0));
	EXPECT_EQ(widest(), 16);
	EXPECT_EQ(store.get_line_width(0), 8);
	te->set_line(2, "");
	EXPECT_EQ(widest(), 8);
	te->set_line(0, "");
	te->set_line(1, "abc");
	EXPECT_EQ(widest(), 24);
}

TEST_F(TextEditLines, WidthsFollowTheFontsAdvancesAndKerning) {
	Ref<BitmapFont> narrow;
	narrow.create_new();
	narrow->set_height(16);
	for (CharType c = 32; c < 127; c++) {
		narrow->add_char(c, -1, Rect2(0, 0, 4, 16), Size2(), 4.9f);
	}
	narrow->add_char(0x3b1, -1, Rect2(0, 0, 4, 16), Size2(), 6);
	theme->set_font("font", "TextEdit", narrow);
	TextEdit *te = editor();
	// An alpha, outside the table, then a letter.
	te->set_text(String::utf8("AV\nAW\n\316\261A"));
	const TextEdit::LineStore &store = te->get_line_store();
	EXPECT_EQ(store.get_line_width(0), 8);
	EXPECT_EQ(store.get_line_width(2), 10);

	// A kerning pair changes the next measures of that pair only.
	narrow->add_kerning_pair('A', 'V', 3);
	te->set_line(0, "AV");
	te->set_line(1, "AW");
	EXPECT_EQ(store.get_line_width(0), 1 + 4);
	EXPECT_EQ(store.get_line_width(1), 8);
	EXPECT_EQ(store.column_x_offset(2, "AVA"), 5);
	EXPECT_EQ(store.column_at_x(5, "VAV"), 2);

	// So does a changed advance once the pair is gone.
	narrow->add_kerning_pair('A', 'V', 0);
	narrow->add_char('A', -1, Rect2(0, 0, 4, 16), Size2(), 10);
	te->set_line(0, "AV");
	EXPECT_EQ(store.get_line_width(0), 14);
	EXPECT_EQ(store.column_x_offset(1, "AV"), 10);
}

// A font file or a script may give an advance no int holds: a character's width is
// taken saturated (a NaN as 0), never the undefined result of a plain conversion.
TEST_F(TextEditLines, AdvancesPastTheIntRangeMeasureSaturated) {
	const struct {
		float advance;
		int expected;
	} cases[] = { { 2147483648.0f, INT32_MAX }, { 3e9f, INT32_MAX }, { 1e30f, INT32_MAX }, { INFINITY, INT32_MAX },
		{ std::nanf(""), 0 }, { 2147483520.0f, 2147483520 }, { 7.9f, 7 } };
	Ref<BitmapFont> huge;
	huge.create_new();
	huge->set_height(16);
	theme->set_font("font", "TextEdit", huge);
	TextEdit *te = editor("A");
	const TextEdit::LineStore &store = te->get_line_store();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.advance);
		huge->add_char('A', -1, Rect2(0, 0, 4, 16), Size2(), c.advance);
		te->set_line(0, "A");
		EXPECT_EQ(store.get_line_width(0), c.expected);
		EXPECT_EQ(store.column_x_offset(1, "A"), c.expected);
	}
}

// Two characters of such an advance make a line wider than an int holds: every sum along
// the line saturates as each character's width does, so the line is the widest there is
// for wrapping, the caret and the scroll range, never a negative or wrapped-round width.
TEST_F(TextEditLines, WidthSumsPastTheIntRangeSaturate) {
	Ref<BitmapFont> huge;
	huge.create_new();
	huge->set_height(16);
	for (CharType c = 32; c < 127; c++) {
		huge->add_char(c, -1, Rect2(0, 0, 4, 16), Size2(), 8);
	}
	huge->add_char('W', -1, Rect2(0, 0, 4, 16), Size2(), 2e9f);
	theme->set_font("font", "TextEdit", huge);
	TextEdit *te = editor();
	const TextEdit::LineStore &store = te->get_line_store();
	HScrollBar *h = te->get_h_scroll_bar();
	ASSERT_NE(h, nullptr);
	const struct {
		const char *what;
		const char *text;
		bool wrap;
		std::function<int64_t()> measure;
		int64_t expected;
	} cases[] = {
		{ "the width of a line", "WWa", false, [&]() { return store.get_line_width(0); }, INT32_MAX },
		{ "the offset of a column", "WWa", false, [&]() { return store.column_x_offset(3, "WWa"); }, INT32_MAX },
		{ "the column at the last x", "WWa", false, [&]() { return store.column_at_x(INT32_MAX, "WWa"); }, 1 },
		{ "a line that wraps", "WW", true, [&]() { return te->times_line_wraps(0); }, 2 },
		{ "one wide character a row", "WWW", true, [&]() { return te->times_line_wraps(0); }, 3 },
		{ "the caret moved down keeps its column", "WW\nWW", false,
				[&]() {
					te->cursor_set_line(0);
					te->cursor_set_column(1);
					te->cursor_set_line(1);
					return te->cursor_get_column();
				},
				1 },
		{ "the caret's x at the end of the line", "WW", false,
				[&]() {
					te->cursor_set_column(2);
					return te->get_caret().preferred_x;
				},
				INT32_MAX },
		{ "the horizontal scroll range", "WW", false,
				[&]() {
					te->_update_scrollbars();
					return h->is_visible() ? int64_t(h->get_max()) : -1;
				},
				INT32_MAX },
		{ "the view follows the caret to the end, and draws", "WWW", false,
				[&]() {
					te->_update_scrollbars();
					te->cursor_set_column(3);
					draw();
					return int64_t(h->get_max() - h->get_page() - h->get_value());
				},
				0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		te->set_wrap_enabled(c.wrap);
		te->set_text(c.text);
		te->_update_wrap_at();
		EXPECT_EQ(c.measure(), c.expected);
	}
}

// After every edit a line's width equals a fresh measure of the line, also when the edit
// brings a tab or a character outside ASCII, and when the font's advances changed since
// the line was measured.
TEST_F(TextEditLines, EditedWidthsEqualAFreshMeasure) {
	Ref<BitmapFont> varied;
	varied.create_new();
	varied->set_height(16);
	for (CharType c = 32; c < 127; c++) {
		varied->add_char(c, -1, Rect2(0, 0, 4, 16), Size2(), float(1 + c % 13));
	}
	varied->add_char(0x3b1, -1, Rect2(0, 0, 4, 16), Size2(), 9);
	theme->set_font("font", "TextEdit", varied);
	TextEdit *te = editor("abcdef\nxy\tz\nplain");
	const TextEdit::LineStore &store = te->get_line_store();
	const auto check = [&](const char *p_step) {
		SCOPED_TRACE(p_step);
		for (int i = 0; i < te->get_line_count(); i++) {
			EXPECT_EQ(store.get_line_width(i), store.measure_width(te->get_line(i))) << "line " << i;
		}
	};
	const struct {
		const char *step;
		bool insert;
		int line;
		int from;
		int to; // the end column of a removal
		const char *text;
	} edits[] = {
		{ "letter into a plain line", true, 0, 2, 0, "q" },
		{ "letters out of it", false, 0, 1, 4, "" },
		{ "a tab into it", true, 0, 1, 0, "\t" },
		{ "a letter before the tab", true, 0, 0, 0, "m" },
		{ "the tab out again", false, 0, 2, 3, "" },
		{ "a letter after it is gone", true, 0, 3, 0, "k" },
		{ "a letter outside ASCII", true, 2, 1, 0, "\316\261" },
		{ "a letter next to it", true, 2, 0, 0, "w" },
		{ "a letter into the line with a tab", true, 1, 1, 0, "r" },
	};
	for (const auto &e : edits) {
		if (e.insert) {
			te->insert_text(e.line, e.from, String::utf8(e.text));
		} else {
			te->remove_text(e.line, e.from, e.line, e.to);
		}
		check(e.step);
	}

	// The same font with other advances: the next edit of a line measured before them
	// gives its width with the new ones.
	te->set_line(0, "abcdef");
	check("a fresh line");
	varied->add_char('c', -1, Rect2(0, 0, 4, 16), Size2(), 30);
	te->insert_text(0, 6, "g");
	check("an advance changed");
	varied->add_char('c', -1, Rect2(0, 0, 4, 16), Size2(), float(1 + 'c' % 13));
	te->remove_text(0, 6, 0, 7);
	check("the advance back");
	// A kerning pair changes the width of the pair.
	varied->add_kerning_pair('a', 'b', 2);
	te->insert_text(0, 0, "x");
	check("a kerning pair");
}

// Columns and offsets found along a row agree with a walk of the font's sizes, one
// character at a time, over rows of characters with advances of 0, odd, wide and negative
// widths, tabs and a character outside ASCII, at every pixel and every column.
TEST_F(TextEditLines, ColumnWalksAgreeWithAPlainWalk) {
	Ref<BitmapFont> varied;
	varied.create_new();
	varied->set_height(16);
	for (CharType c = 32; c < 127; c++) {
		varied->add_char(c, -1, Rect2(0, 0, 4, 16), Size2(), float(1 + c % 13));
	}
	varied->add_char('z', -1, Rect2(0, 0, 4, 16), Size2(), 0);
	// A negative rectangle width is a negative advance.
	varied->add_char('n', -1, Rect2(0, 0, -3, 16), Size2());
	varied->add_char(0x3b1, -1, Rect2(0, 0, 4, 16), Size2(), 9);
	theme->set_font("font", "TextEdit", varied);
	TextEdit *te = editor();
	const TextEdit::LineStore &store = te->get_line_store();
	const int tab = store.tab_width();
	ASSERT_GT(tab, 0);

	const char *const rows[] = {
		"",
		"abc",
		"abcdefghijklmnop",
		"zzzzzzzzab",
		"ab\tcdefg\thij",
		"nnnnabcdnnnnnnnn",
		"an\316\261bcdefghz\tq",
		"\t\t\tabcdefgh",
	};
	for (const char *row_text : rows) {
		SCOPED_TRACE(row_text);
		const String row = String::utf8(row_text);
		const int n = row.length();
		std::vector<int> offsets(size_t(n) + 1, 0);
		for (int i = 0; i < n; i++) {
			const CharType c = row[i];
			const int sum = offsets[size_t(i)];
			offsets[size_t(i) + 1] = sum + (c == '\t' ? tab - sum % tab : int(varied->get_char_size(c, row[i + 1]).width));
		}
		for (int column = 0; column <= n + 1; column++) {
			EXPECT_EQ(store.column_x_offset(column, row), offsets[size_t(MIN(column, n))]) << "column " << column;
		}
		EXPECT_EQ(store.measure_width(row), offsets[size_t(n)]);
		for (int x = -4; x <= offsets[size_t(n)] + 16; x++) {
			int expected = n;
			for (int i = 0; i < n; i++) {
				const int w = offsets[size_t(i) + 1] - offsets[size_t(i)];
				if (offsets[size_t(i)] + w / 2 > x) {
					expected = i;
					break;
				}
			}
			EXPECT_EQ(store.column_at_x(x, row), expected) << "x " << x;
		}
	}
}

TEST_F(TextEditLines, WholeTextReadsFollowEveryEdit) {
	TextEdit *te = editor();
	te->set_text("ab\ncd");
	EXPECT_EQ(str(te->get_text()), "ab\ncd");
	EXPECT_EQ(str(te->_base_get_text(0, 0, 1, 2)), "ab\ncd");
	EXPECT_EQ(str(te->_base_get_text(0, 1, 1, 2)), "b\ncd");
	te->insert_text(0, 1, "Z");
	EXPECT_EQ(str(te->get_text()), "aZb\ncd");
	te->remove_text(0, 0, 0, 1);
	EXPECT_EQ(str(te->get_text()), "Zb\ncd");
	te->set_line(1, "x");
	EXPECT_EQ(str(te->_base_get_text(0, 0, 1, 1)), "Zb\nx");

	// Carriage returns are dropped, so the text given is not the text read.
	te->set_text("a\r\nb");
	EXPECT_EQ(str(te->get_text()), "a\nb");
	te->set_text("p\nq");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "a\nb");
	te->redo();
	EXPECT_EQ(str(te->get_text()), "p\nq");
	te->menu_option(TextEdit::MENU_CLEAR);
	EXPECT_EQ(str(te->get_text()), "");

	te->insert_text_at_cursor("s\nt");
	EXPECT_EQ(str(te->get_text()), "s\nt");
	te->erase_before_caret();
	EXPECT_EQ(str(te->get_text()), "s\n");
}

} // namespace
