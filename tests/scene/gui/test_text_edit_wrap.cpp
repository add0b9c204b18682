#include <gtest/gtest.h>

#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditWrap : public TextEditFixture {
protected:
	// The control width that wraps at p_width: 10 pixels stay free at the right, and the
	// line-number gutter reads 1 pixel until the first draw measures it.
	static void wrap_at(TextEdit *p_edit, int p_width) {
		// 10 kept free at the right; the editor has been drawn, so no line-number gutter.
		p_edit->set_size(Size2(float(p_width + 10), 160));
		p_edit->_update_wrap_at();
		ASSERT_EQ(p_edit->get_wrap_width(), p_width);
	}

	std::vector<std::string> rows(TextEdit *p_edit, int p_line) {
		std::vector<std::string> out;
		for (const String &r : p_edit->get_wrap_rows_text(p_line)) {
			out.push_back(str(r));
		}
		return out;
	}
};

// Every glyph advances 8 pixels; a tab stop is 32.
TEST_F(TextEditWrap, SplittingRules) {
	const struct {
		const char *line;
		int width;
		std::vector<std::string> expected;
	} cases[] = {
		{ "abcde", 40, { "abcde" } },
		{ "abcdef", 40, { "abcde", "f" } },
		{ "ab cd ef", 40, { "ab cd ", "ef" } },
		{ "abcdefghijkl", 32, { "abcd", "efgh", "ijkl" } },
		{ "abc", 0, { "", "a", "b", "c" } },
		{ "abc", -5, { "", "a", "b", "c" } },
		{ "\t\tabcdefghij", 80, { "\t\tab", "cd", "ef", "gh", "ij" } },
		{ "\t\tabcdefgh", 64, { "\t\t", "abcdefgh" } },
	};
	TextEdit *te = editor();
	te->set_wrap_enabled(true);
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.line) + " at " + std::to_string(c.width));
		te->set_text(c.line);
		wrap_at(te, c.width);
		EXPECT_EQ(rows(te, 0), c.expected);
		EXPECT_EQ(te->times_line_wraps(0), int(c.expected.size()) - 1);
		// A line that fits leaves its cache alone.
		EXPECT_EQ(te->get_line_store().get_line_wrap_amount(0), c.expected.size() > 1 ? int(c.expected.size()) - 1 : -1);
	}
}

TEST_F(TextEditWrap, RowQueriesAndTheCache) {
	TextEdit *te = editor("abcdefghijkl\nabcd");
	wrap_at(te, 32);
	EXPECT_FALSE(te->line_wraps(0));
	EXPECT_EQ(te->times_line_wraps(0), 0);
	EXPECT_EQ(te->get_line_wrap_index_at_col(0, 9), 0);
	te->set_wrap_enabled(true);
	EXPECT_TRUE(te->line_wraps(0));
	EXPECT_FALSE(te->line_wraps(1));
	EXPECT_EQ(te->times_line_wraps(0), 2);
	EXPECT_EQ(te->get_line_wrap_index_at_col(0, 3), 0);
	EXPECT_EQ(te->get_line_wrap_index_at_col(0, 4), 1);
	EXPECT_EQ(te->get_line_wrap_index_at_col(0, 12), 2);
	te->insert_text(0, 0, "x");
	EXPECT_EQ(te->get_line_store().get_line_wrap_amount(0), -1);
	EXPECT_EQ(te->times_line_wraps(0), 3);

	ReportCapture capture;
	EXPECT_TRUE(te->get_wrap_rows_text(5).empty());
	EXPECT_EQ(te->times_line_wraps(5), 0);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "get_wrap_rows_text");
}

TEST_F(TextEditWrap, UpdateWrapAtTakesTheControlWidth) {
	TextEdit *te = editor("0123456789012345678901234567890");
	te->set_wrap_enabled(true);
	te->_update_wrap_at();
	// 200 wide, 10 kept free at the right; the draw measured the line-number gutter as 0.
	EXPECT_EQ(te->get_wrap_width(), 190);
	EXPECT_EQ(te->get_line_store().get_line_wrap_amount(0), 1);
}

// A width of no number (from a global position of no number) wraps at 0, one past the int
// range at the largest int.
TEST_F(TextEditWrap, UpdateWrapAtSaturatesTheControlWidth) {
	TextEdit *wide = editor("0123456789012345678901234567890");
	wide->set_wrap_enabled(true);
	wide->set_size(Size2(1e12f, 160));
	wide->_update_wrap_at();
	EXPECT_EQ(wide->get_wrap_width(), INT32_MAX);
	EXPECT_EQ(wide->times_line_wraps(0), 0);
	TextEdit *te = editor("0123456789012345678901234567890");
	te->set_wrap_enabled(true);
	te->set_global_position(Vector2(NAN, NAN));
	te->_update_wrap_at();
	EXPECT_EQ(te->get_wrap_width(), 0);
}

} // namespace
