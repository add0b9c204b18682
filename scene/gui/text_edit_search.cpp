// Searching the text for a key, with case, whole-word and direction options.

#include "scene/gui/text_edit.h"

namespace {

// Finds a key in the editor's text or in a single line, with case and whole-word options. search()
// walks the lines from a given position in either direction, wraps round the end of the text and
// returns a column and a line, or an empty array. find_word_in_line() does the same job for one
// string, forwards, and returns a column or -1. Both take candidates from find_in or rfind_in and,
// for whole words, pass them through is_whole_word, which relies on this test of a single
// neighbour.
bool is_text_char(CharType p_c) {
	return !text_edit_is_symbol(p_c);
}

// An occurrence is a whole word when no text character touches it on either side.
bool is_whole_word(const String &p_line, int p_at, int p_key_length) {
	if (p_at > 0 && is_text_char(p_line[p_at - 1])) {
		return false;
	}
	const int after = p_at + p_key_length;
	if (after < p_line.length() && is_text_char(p_line[after])) {
		return false;
	}
	return true;
}

int find_in(const String &p_line, const String &p_key, int p_from, bool p_match_case) {
	return p_match_case ? p_line.find(p_key, p_from) : p_line.findn(p_key, p_from);
}

int rfind_in(const String &p_line, const String &p_key, int p_from, bool p_match_case) {
	return p_match_case ? p_line.rfind(p_key, p_from) : p_line.rfindn(p_key, p_from);
}

} // namespace

PoolIntArray TextEdit::search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const {
	PoolIntArray result;
	if (p_key.length() == 0) {
		return result;
	}
	ERR_FAIL_INDEX_V(p_from_line, text.size(), result);
	ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length() + 1, result);

	const bool match_case = (p_search_flags & SEARCH_MATCH_CASE) != 0;
	const bool whole_words = (p_search_flags & SEARCH_WHOLE_WORDS) != 0;
	const bool backwards = (p_search_flags & SEARCH_BACKWARDS) != 0;
	const int key_length = p_key.length();
	const int line_count = text.size();

	int line = p_from_line;
	for (int pass = 0; pass <= line_count; pass++) {
		const String &s = text[line];
		const int len = s.length();
		int accept;
		int p;
		if (line == p_from_line && pass == 0) {
			// The search starts at the caret: an occurrence there counts.
			accept = p_from_column;
			p = p_from_column;
		} else if (!backwards) {
			accept = 0;
			p = 0;
		} else if (line == p_from_line) {
			accept = len;
			p = len;
		} else {
			accept = len - 1;
			p = len;
		}

		int found = -1;
		while (true) {
			int c;
			if (!backwards) {
				c = find_in(s, p_key, p, match_case);
				if (c == -1) {
					break;
				}
				if (c < accept) {
					p = c + 1;
					continue;
				}
			} else {
				c = rfind_in(s, p_key, p, match_case);
				if (c == -1) {
					break;
				}
				if (c > accept) {
					// One column back, so that an occurrence overlapping this one (down to
					// column 0) is still seen.
					p = c - 1;
					if (p < 0) {
						break;
					}
					continue;
				}
			}
			if (!whole_words || is_whole_word(s, c, key_length)) {
				found = c;
				break;
			}
			// One column on rather than a key length, so that an overlapping occurrence gets its
			// turn.
			p = backwards ? c - 1 : c + 1;
			// rfind takes a negative start as the end of the string, so going on from here would
			// find the same occurrences again without end.
			if (p < 0) {
				break;
			}
		}
		if (found != -1) {
			result.resize(2);
			result.set(SEARCH_RESULT_COLUMN, found);
			result.set(SEARCH_RESULT_LINE, line);
			return result;
		}

		line += backwards ? -1 : 1;
		if (line < 0) {
			line = line_count - 1;
		} else if (line >= line_count) {
			line = 0;
		}
	}
	return result;
}

int TextEdit::find_word_in_line(const String &p_key, const String &p_line, uint32_t p_flags, int p_from_column) {
	if (p_line.length() == 0) {
		return -1;
	}
	// A start outside the line falls back to column 0; the length itself is still a valid start.
	int from = p_from_column;
	if (from < 0 || from > p_line.length()) {
		from = 0;
	}
	const bool match_case = (p_flags & SEARCH_MATCH_CASE) != 0;
	while (from <= p_line.length()) {
		const int c = find_in(p_line, p_key, from, match_case);
		if (c == -1) {
			// Later starts cannot find what this one did not.
			return -1;
		}
		// For "at" in "cat at" the first hit, at 1, touches the 'c'; the search goes on from 2 and
		// returns 4.
		if ((p_flags & SEARCH_WHOLE_WORDS) && !is_whole_word(p_line, c, p_key.length())) {
			from = c + 1;
			continue;
		}
		return c;
	}
	return -1;
}
