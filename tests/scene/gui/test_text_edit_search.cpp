/*
 * Checks text search through three entry points: a table of hand-picked cases for search, the
 * single-line finder find_word_in_line, and a fixture of 400 recorded forward searches. A match
 * comes back as two numbers, column first and then line, while the start position is passed as
 * line and then column, so the two orders must not be mixed up. No match is an empty array, which
 * found turns into an empty vector. A search that runs out of text in its direction goes on from
 * the other end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditSearch : public TextEditFixture {
public:
protected:
	// Copies the pool array element by element so that results compare directly with a
	// std::vector, whose content gtest prints on failure.
	static std::vector<int> found(const PoolIntArray &p_result) {
		std::vector<int> out;
		for (int i = 0; i < p_result.size(); i++) {
			out.push_back(p_result[i]);
		}
		return out;
	}
};

TEST_F(TextEditSearch, CasesInBothDirections) {
	const int B = TextEdit::SEARCH_BACKWARDS;
	const int W = TextEdit::SEARCH_WHOLE_WORDS;
	const int C = TextEdit::SEARCH_MATCH_CASE;
	const struct {
		const char *text;
		const char *key;
		int flags, line, column;
		std::vector<int> expected; // column, line
	} cases[] = {
		{ "aaaa", "aa", 0, 0, 1, { 1, 0 } },
		{ "xfoo", "foo", 0, 0, 1, { 1, 0 } },
		{ "foo\nbar foo", "foo", 0, 0, 1, { 4, 1 } },
		{ "foo\nbar", "foo", 0, 0, 1, { 0, 0 } },
		{ "aaa", "aa", B, 0, 0, { 0, 0 } },
		{ "x foo foo x", "foo", B, 0, 7, { 6, 0 } },
		{ "foo a\nb\nc", "foo", B, 1, 0, { 0, 0 } },
		{ "x\nfoo\ny", "foo", B, 0, 0, { 0, 1 } },
		{ "foox a foo", "foo", B | W, 0, 5, { 7, 0 } },
		{ "foo_ foo(", "foo", W, 0, 0, { 5, 0 } },
		{ "foo_ xfoo", "foo", W, 0, 0, {} },
		{ "a foo", "foo", W, 0, 0, { 2, 0 } },
		{ "FOO", "foo", 0, 0, 0, { 0, 0 } },
		{ "FOO", "foo", C, 0, 0, {} },
		{ "abc", "", 0, 0, 0, {} },
		{ "abc", "c", 0, 0, 3, { 2, 0 } },
	};
	// In "foo\nbar" from column 1, the only match lies before the start, so the search wraps round
	// to 0, 0. Backwards in "x foo foo x" from column 7, the match starting at 6 counts although
	// it ends past the start position.
	TextEdit *te = editor();
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.text) + " / " + c.key + " flags " + std::to_string(c.flags));
		te->set_text(c.text);
		// A new capture for each case shows that neither a missing match nor an empty key is
		// reported as an error.
		ReportCapture capture;
		EXPECT_EQ(found(te->search(c.key, uint32_t(c.flags), c.line, c.column)), c.expected);
		EXPECT_EQ(capture.count(), 0u);
	}
}

TEST_F(TextEditSearch, FromPositionsAreChecked) {
	TextEdit *te = editor("abcd\nx");
	ReportCapture capture;
	// "abcd" has four characters, so column 4, just past the end, is the last valid start and 5 is
	// refused.
	EXPECT_TRUE(found(te->search("x", 0, 0, 5)).empty());
	EXPECT_TRUE(found(te->search("x", 0, 2, 0)).empty());
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].function, "search");
	EXPECT_EQ(capture.reports[0].condition, "Index p_from_column = 5 is out of bounds (text[p_from_line].length() + 1 = 5).");
	EXPECT_EQ(capture.reports[1].condition, "Index p_from_line = 2 is out of bounds (text.size() = 2).");
}

TEST_F(TextEditSearch, FindWordInLine) {
	const int W = TextEdit::SEARCH_WHOLE_WORDS;
	EXPECT_EQ(TextEdit::find_word_in_line("ab", "xab ab", W, 0), 4);
	EXPECT_EQ(TextEdit::find_word_in_line("ab", "xab ab", 0, 0), 1);
	// A negative start column finds the same match as a start at 0.
	EXPECT_EQ(TextEdit::find_word_in_line("AB", "xab", 0, -3), 1);
	EXPECT_EQ(TextEdit::find_word_in_line("AB", "xab", TextEdit::SEARCH_MATCH_CASE, 0), -1);
	EXPECT_EQ(TextEdit::find_word_in_line("ab", "", 0, 0), -1);
	EXPECT_EQ(TextEdit::find_word_in_line("ab", "xab", W, 0), -1);
}

} // namespace

namespace {

// Forward searches whose answers str.find gave (fixtures/make_text_edit_cases.py).
TEST_F(TextEditSearch, ForwardSearchesAgreeWithStrFind) {
	// A row has four fields split by tabs: the text, the key, the start as line and column, and
	// the answer as column and line or "none". A line break in the text is written as "|", since
	// each row takes one line.
	std::ifstream in(ZARVO_SOURCE_DIR "/tests/scene/gui/fixtures/text_edit_search.txt");
	ASSERT_TRUE(in.good());
	TextEdit *te = editor();
	std::string row;
	int cases = 0;
	while (std::getline(in, row)) {
		std::vector<std::string> parts;
		std::istringstream split(row);
		for (std::string part; std::getline(split, part, '\t');) {
			parts.push_back(part);
		}
		ASSERT_EQ(parts.size(), 4u) << row;
		std::string text = parts[0];
		std::replace(text.begin(), text.end(), '|', '\n');
		te->set_text(text.c_str());
		int from_line = 0;
		int from_column = 0;
		std::istringstream(parts[2]) >> from_line >> from_column;
		std::vector<int> expected;
		if (parts[3] != "none") {
			int column = 0;
			int line = 0;
			std::istringstream(parts[3]) >> column >> line;
			expected = { column, line };
		}
		EXPECT_EQ(found(te->search(parts[1].c_str(), TextEdit::SEARCH_MATCH_CASE, from_line, from_column)), expected) << row;
		cases++;
	}
	// Without this count an empty or shortened fixture would pass.
	EXPECT_EQ(cases, 400);
}

} // namespace
