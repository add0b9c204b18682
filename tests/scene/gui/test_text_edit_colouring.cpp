/*
 * Checks how the text editor colours each character, by turning a line's colour map into a string
 * with one letter per column and comparing that with an expected string. An editor is built with
 * keywords and regions, its text is set or edited, and the line's map is then requested and
 * decoded. Later tests reuse one editor across edits and vocabulary changes, so they also check
 * that stored maps and region states are renewed. The last test calls the word and symbol helpers
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditColouring : public TextEditFixture {
protected:
	// The red channel carries the class: ten times red is the index into the letters of classes(),
	// so 0.6 reads as k, 0.7 as r and 0.8 as q. A new colour needs a tenth of its own.
	const Color keyword_color = Color(0.6f, 0, 0, 1);
	const Color hash_color = Color(0.7f, 0, 0, 1);
	const Color quote_color = Color(0.8f, 0, 0, 1);

	// One letter a column: f font, s symbol, n number, F function, m member, k keyword,
	// r and q the two regions, 0 opaque black (no entry yet).
	static std::string classes(const TextEdit::ColourMap &p_map, int p_length) {
		static const char letters[] = "0fsnFmkrq";
		std::string out;
		// A map holds entries where the colour changes, so the last one found is carried over the
		// columns without one. Columns before the first entry keep the default black and read as
		// 0.
		Color current;
		for (int col = 0; col < p_length; col++) {
			const auto e = p_map.find(col);
			if (e != p_map.end()) {
				current = e->second;
			}
			// Rounding to the nearest integer matters because tenths are inexact in floats: a
			// product just under 7 would be cut to 6 and read as k.
			const int index = int(std::lround(current.r * 10.0f));
			out += index >= 0 && index <= 8 ? letters[index] : '?';
		}
		return out;
	}

	TextEdit *coloured(const char *p_text) {
		TextEdit *te = editor(p_text);
		te->add_keyword_color("var", keyword_color);
		te->add_keyword_color("if", keyword_color);
		te->add_color_region("#", "", hash_color);
		te->add_color_region("\"", "\"", quote_color);
		return te;
	}

	std::string line_classes(TextEdit *p_edit, int p_line) {
		return classes(p_edit->get_line_colour_map(p_line), p_edit->get_line(p_line).length());
	}
};

TEST_F(TextEditColouring, ClassesOfTheCharacters) {
	// Where classes compete, the expected strings fix the winner: in "a.if" the keyword beats the
	// member, in "a.f(" the function does. Blanks may stand between a function's name and its
	// parenthesis.
	const struct {
		const char *line;
		const char *expected;
	} cases[] = {
		{ "var x = foo(1.5) + bar.baz", "kkksfsssFFFsnnnssssfffsmmm" },
		{ "xvar var", "ffffskkk" },
		{ "if_x and if2", "ffffsfffsfff" },
		{ "a.if", "fskk" },
		{ "foo (x)", "FFFssfs" },
		{ "foo\t\t(x)", "FFFsssfs" },
		{ "foo", "fff" },
		{ "a . b", "fsssf" },
		{ "0xFFg", "nnnnf" },
		{ "0X1F", "nfff" },
		{ "12abc", "nnfff" },
		{ "x1", "ff" },
		{ "1x", "nn" },
		{ "1ee", "nnn" },
		{ "1_000", "nnnnn" },
		{ ".5", "sn" },
		{ "a.f(", "fsFs" },
		{ "a # b if", "fsrrrrrr" },
		{ "\"a\\\"b\" c", "qqqqqqsf" },
		{ "\"if\" if", "qqqqskk" },
	};
	TextEdit *te = coloured("");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		te->set_text(c.line);
		EXPECT_EQ(line_classes(te, 0), c.expected);
	}
}

TEST_F(TextEditColouring, RegionsAcrossLines) {
	TextEdit *te = coloured("a # b\nif");
	// The "#" region ends with its line, so the keyword below it is coloured normally.
	EXPECT_EQ(line_classes(te, 1), "kk");

	TextEdit *block = editor("a /* b\nc if\nd */ e\nf\nx */ y");
	block->add_keyword_color("if", keyword_color);
	block->add_color_region("/*", "*/", hash_color);
	EXPECT_EQ(line_classes(block, 0), "fsrrrr");
	EXPECT_EQ(line_classes(block, 1), "rrrr");
	EXPECT_EQ(line_classes(block, 2), "rrrrsf");
	EXPECT_EQ(line_classes(block, 3), "f");
	// A stray end key is only symbols.
	EXPECT_EQ(line_classes(block, 4), "fssssf");
	const std::map<int, int> &states = block->get_region_state_cache();
	EXPECT_EQ(states.at(1), 0);
	EXPECT_EQ(states.at(2), 0);
	EXPECT_EQ(states.at(3), -1);

	// An edit drops the states from its line on and the maps from the line before it.
	block->insert_text(2, 0, "z");
	EXPECT_TRUE(block->has_cached_colour_map(0));
	EXPECT_FALSE(block->has_cached_colour_map(1));
	EXPECT_FALSE(block->has_cached_colour_map(2));
	EXPECT_FALSE(block->has_cached_colour_map(4));
	EXPECT_EQ(states.count(1), 1u);
	EXPECT_EQ(states.count(2), 0u);
	// Closing the region earlier recolours the lines after it.
	block->set_line(1, "c */ if");
	EXPECT_EQ(line_classes(block, 1), "rrrrskk");
	EXPECT_EQ(line_classes(block, 2), "ffssssf");
}

TEST_F(TextEditColouring, EntriesOnlyWhereTheColourChanges) {
	// With the font colour equal to the starting black, column 0 needs no entry. The first change
	// is the blank at 2, the next the letter at 5.
	theme->set_color("font_color", "TextEdit", Color(0, 0, 0, 1));
	TextEdit *te = editor("ab + c");
	const TextEdit::ColourMap map = te->get_line_colour_map(0);
	std::vector<int> columns;
	for (const auto &e : map) {
		columns.push_back(e.first);
	}
	EXPECT_EQ(columns, (std::vector<int>{ 2, 5 }));
}

TEST_F(TextEditColouring, KeywordVocabulary) {
	TextEdit *te = coloured("");
	EXPECT_TRUE(te->has_keyword_color("var"));
	EXPECT_EQ(te->get_keyword_color("if"), keyword_color);
	{
		ReportCapture capture;
		EXPECT_EQ(te->get_keyword_color("else"), Color(0, 0, 0, 1));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!keywords.has(p_keyword)\" is true. Returned: Color()");
	}
	te->set_text("var");
	EXPECT_EQ(line_classes(te, 0), "kkk");
	// The line's map was already built with the old colour, so this also shows that changing a
	// keyword discards it.
	te->add_keyword_color("var", function_color);
	EXPECT_EQ(line_classes(te, 0), "FFF");
	te->clear_colors();
	EXPECT_FALSE(te->has_keyword_color("var"));
	EXPECT_EQ(line_classes(te, 0), "fff");
}

TEST_F(TextEditColouring, WordBoundsAndSymbols) {
	// The end is exclusive, and columns outside the text are clamped: 3 in "abc" finds its last
	// letter, -4 its first. A symbol is a range of its own, 3 to 4 in "foo.bar", while a blank
	// finds nothing.
	const struct {
		const char *text;
		int column;
		bool found;
		int begin, end;
	} cases[] = {
		{ "foo.bar", 1, true, 0, 3 },
		{ "foo.bar", 3, true, 3, 4 },
		{ "ab cd", 2, false, 0, 0 },
		{ "abc", 3, true, 0, 3 },
		{ "abc", -4, true, 0, 3 },
		{ "a_b+", 1, true, 0, 3 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.column));
		int begin = -1;
		int end = -1;
		EXPECT_EQ(text_edit_word_bounds_at(c.text, c.column, begin, end), c.found);
		if (c.found) {
			EXPECT_EQ(begin, c.begin);
			EXPECT_EQ(end, c.end);
		}
	}
	EXPECT_FALSE(text_edit_is_symbol('_'));
	EXPECT_TRUE(text_edit_is_symbol('\t'));
	EXPECT_TRUE(text_edit_is_symbol('~'));
	EXPECT_FALSE(text_edit_is_symbol(0xE9));
	EXPECT_FALSE(text_edit_is_symbol(0));
}

} // namespace
