/*
 * Checks which lines a text editor hides when blocks fold, and what folding does to the selection
 * and the caret. The tests build an editor from a literal text, switch hiding on, fold, and
 * compare a string map of the lines with the expected one. Hiding has to be on before a fold takes
 * effect. Indent levels, comment lines and line markers are checked here too.
 */
#include <gtest/gtest.h>

#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditFolding : public TextEditFixture {
protected:
	std::string hidden(TextEdit *p_edit) {
		std::string out;
		for (int i = 0; i < p_edit->get_line_count(); i++) {
			out += p_edit->is_line_hidden(i) ? 'h' : '.';
		}
		return out;
	}
};

TEST_F(TextEditFolding, FoldsTheIndentedBlockButNotTheLinesAfterIt) {
	TextEdit *te = editor("top\n    body\n\n    # note\n    more\nnext\n\n");
	te->add_color_region("#", "", Color(1, 0, 0));
	te->set_hiding_enabled(true);
	EXPECT_TRUE(te->can_fold(0));
	EXPECT_FALSE(te->can_fold(2));
	EXPECT_FALSE(te->can_fold(3));
	te->fold_line(0);
	EXPECT_EQ(hidden(te), ".hhhh...");
	EXPECT_TRUE(te->is_folded(0));
	EXPECT_FALSE(te->can_fold(0));
	te->unfold_line(3);
	EXPECT_EQ(hidden(te), "........");
	te->toggle_fold_line(0);
	EXPECT_EQ(hidden(te), ".hhhh...");
	te->toggle_fold_line(0);
	EXPECT_EQ(hidden(te), "........");
}

TEST_F(TextEditFolding, TrailingBlankLinesStayVisible) {
	TextEdit *te = editor("if x:\n\tone\n\ttwo\n\n\nafter");
	te->set_hiding_enabled(true);
	te->fold_line(0);
	EXPECT_EQ(hidden(te), ".hh...");
	te->unhide_all_lines();
	te->fold_all_lines();
	EXPECT_EQ(hidden(te), ".hh...");
}

TEST_F(TextEditFolding, NothingFoldsWithoutHidingOrOnBlankAndLastLines) {
	TextEdit *te = editor("a\n  b\n\n  c\nd\n  e");
	te->fold_line(0);
	EXPECT_EQ(hidden(te), "......");
	te->set_hiding_enabled(true);
	te->fold_line(2);
	te->fold_line(5);
	EXPECT_EQ(hidden(te), "......");
	te->set_hiding_enabled(false);
	te->set_line_as_hidden(1, true);
	EXPECT_EQ(hidden(te), "......");
	te->set_hiding_enabled(true);
	te->set_line_as_hidden(1, true);
	// Switching hiding off also shows the line hidden just before.
	te->set_hiding_enabled(false);
	EXPECT_EQ(hidden(te), "......");
	ReportCapture capture;
	EXPECT_FALSE(te->can_fold(9));
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(TextEditFolding, IndentLevelsAndCommentLines) {
	TextEdit *te = editor("\t  x\n  \t\ty\n# hash\n  // slashes\nz");
	EXPECT_EQ(te->get_indent_level(0), 6);
	// A tab adds a full 4 wherever it stands: 2 blanks and 2 tabs give 2 + 4 + 4 = 10, not the 8
	// that tab stops would give.
	EXPECT_EQ(te->get_indent_level(1), 10);
	EXPECT_EQ(te->get_indent_level(4), 0);
	EXPECT_FALSE(te->is_line_comment(2));
	te->add_color_region("#", "", Color(1, 0, 0));
	te->add_color_region("//", "", Color(1, 0, 0));
	EXPECT_TRUE(te->is_line_comment(2));
	EXPECT_TRUE(te->is_line_comment(3));
	EXPECT_FALSE(te->is_line_comment(4));
}

TEST_F(TextEditFolding, FoldingRepairsTheSelectionAndTheCaret) {
	TextEdit *te = editor("head\n  one\n  two\ntail");
	te->set_hiding_enabled(true);
	te->select(1, 1, 3, 2);
	te->cursor_set_line(2);
	te->fold_line(0);
	EXPECT_EQ(te->get_selection_from_line(), 0);
	EXPECT_EQ(te->get_selection_from_column(), 4);
	EXPECT_EQ(te->get_selection_to_line(), 3);
	// A caret inside the fold goes to the end of the folded line.
	EXPECT_EQ(te->cursor_get_line(), 0);
	EXPECT_EQ(te->cursor_get_column(), 4);

	te->unfold_line(0);
	te->select(1, 0, 2, 1);
	te->cursor_set_line(1);
	te->cursor_set_column(2);
	te->fold_line(0);
	// Both ends lay inside the fold, so nothing visible is left to select.
	EXPECT_FALSE(te->is_selection_active());
	EXPECT_EQ(te->cursor_get_line(), 0);
}

TEST_F(TextEditFolding, MarkersAreCheckedAndRead) {
	TextEdit *te = editor("a\nb\nc");
	te->set_line_as_breakpoint(2, true);
	te->set_line_as_breakpoint(0, true);
	Array bps = te->get_breakpoints();
	ASSERT_EQ(bps.size(), 2);
	// Set as 2 then 0, the breakpoints come back in line order.
	EXPECT_EQ(int(bps[0]), 0);
	EXPECT_EQ(int(bps[1]), 2);
	te->set_line_as_bookmark(1, true);
	te->set_line_as_safe(1, true);
	EXPECT_TRUE(te->is_line_set_as_bookmark(1));
	EXPECT_TRUE(te->is_line_set_as_safe(1));
	ReportCapture capture;
	EXPECT_FALSE(te->is_line_set_as_breakpoint(3));
	te->set_line_as_safe(-1, true);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "is_line_set_as_breakpoint");
	EXPECT_EQ(capture.reports[1].condition, "Index p_line = -1 is out of bounds (text.size() = 3).");
	// Breakpoints set by call record no toggle, unlike clicks in the gutter.
	EXPECT_TRUE(signals->toggled.empty());
}

} // namespace
