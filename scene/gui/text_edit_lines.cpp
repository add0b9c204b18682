// The lines of the editor and the queries that only read them.

#include "scene/gui/text_edit.h"

#include <algorithm>
#include <cstring>

#include "core/math/saturating_int.h"
#include "scene/resources/font.h"

// Holds the editor's lines and answers questions about them: word bounds, pixel widths, the column
// under an x position, colour region keys and the text of a range. A line's width doubles as the
// stale mark for its cached measures: at -1, the next query for the width or the region keys runs
// _measure again. Setting or inserting a line measures it at once, while a new font just marks the
// lines stale. Widths and column lookups all go through AdvanceWalk, so they agree on tab stops.
// The character test here counts blanks as symbols but '_' as text, which keeps identifiers whole.
bool text_edit_is_symbol(CharType p_c) {
	if (p_c == '_') {
		return false;
	}
	return p_c == '\t' || p_c == ' ' || (p_c >= 33 && p_c <= 47) || (p_c >= 58 && p_c <= 64) || (p_c >= 91 && p_c <= 96) ||
			(p_c >= 123 && p_c <= 126);
}

// Finds the run of characters of one kind, symbol or text, around a column and hands it back as
// [r_begin, r_end). In "foo bar", column 5 gives 4 and 7. On a blank or control character it
// returns false and leaves both outputs untouched.
bool text_edit_word_bounds_at(const String &p_s, int p_column, int &r_begin, int &r_end) {
	const int len = p_s.length();
	int col = p_column < 0 ? 0 : p_column;
	if (col > len) {
		col = len;
	}
	if (col < len && p_s[col] <= 32) {
		return false;
	}
	// At the end of the line there is no character to judge, so the run before it is taken as
	// text: column 7 of "foo bar" still gives 4 and 7. After a blank or a symbol the range comes
	// out empty.
	const bool kind = col < len ? text_edit_is_symbol(p_s[col]) : false;
	int begin = col;
	while (begin > 0 && p_s[begin - 1] > 32 && text_edit_is_symbol(p_s[begin - 1]) == kind) {
		begin--;
	}
	int end = col;
	while (end + 1 < len && p_s[end + 1] > 32 && text_edit_is_symbol(p_s[end + 1]) == kind) {
		end++;
	}
	// The loop stops on the last character of the run; one more step makes the end exclusive.
	if (end < len) {
		end++;
	}
	r_begin = begin;
	r_end = end;
	return true;
}

int text_edit_first_non_blank_column(const String &p_text) {
	const int len = p_text.length();
	int i = 0;
	while (i < len && (p_text[i] == '\t' || p_text[i] == ' ')) {
		i++;
	}
	return i;
}

// ---- LineStore ----

// The store's index checks name the editor's own expressions.
#define LINE_INDEX_CHECK_V(m_line, m_retval)                                                                              \
	do {                                                                                                                  \
		if (unlikely((m_line) < 0 || (m_line) >= int(lines.size()))) {                                                    \
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, m_line, int64_t(lines.size()), "p_line", "text.size()"); \
			return m_retval;                                                                                              \
		}                                                                                                                 \
	} while (0)
#define LINE_INDEX_CHECK(m_line) LINE_INDEX_CHECK_V(m_line, )

void TextEdit::LineStore::set_font(const Ref<Font> &p_font) {
	font = p_font;
	invalidate_widths();
}

void TextEdit::LineStore::clear() {
	lines.clear();
}

int TextEdit::LineStore::space_width() const {
	return font.is_valid() ? saturating_int32(font->get_char_size(' ', 0).width) : 0;
}

// The width is multiplied before it becomes an integer, so a space of 7.5 with an indent of 4
// gives 30 and no fraction is lost per space.
int TextEdit::LineStore::tab_width() const {
	return font.is_valid() ? saturating_int32(font->get_char_size(' ', 0).width * float(indent_size)) : 0;
}

namespace {

// The font's measures for one walk along a row: the tab stop is asked for once, at the
// first tab.
struct AdvanceWalk {
	// The walk borrows the store and a bare font pointer, so it must not outlive the call that
	// made it or a change of font.
	const TextEdit::LineStore &store;
	const Font *font;
	// -1 means not asked for yet; 0 is a real answer and is not asked for again.
	int tab = -1;

	explicit AdvanceWalk(const TextEdit::LineStore &p_store) :
			store(p_store), font(p_store.get_font().ptr()) {}

	// A tab reaches the next tab stop after p_pos; without a measurable tab stop (no
	// font, or a zero-width space) it takes no room rather than dividing by zero.
	int advance(CharType p_c, CharType p_next, int p_pos) {
		if (!font) {
			return 0;
		}
		if (p_c == '\t') {
			if (tab < 0) {
				tab = store.tab_width();
			}
			// With stops every 32 pixels, a tab at 50 takes 32 - 18 = 14, and one already standing
			// on a stop takes the full 32.
			return tab > 0 ? tab - (p_pos % tab) : 0;
		}
		return saturating_int32(font->get_char_size(p_c, p_next).width);
	}

	// The advances of the first p_count characters of p_c, a row ended by its terminator
	// (so that c[i + 1] is the next of every i). The sum saturates as each advance does.
	int width_of(const CharType *p_c, int p_count) {
		int w = 0;
		for (int i = 0; i < p_count; i++) {
			w = saturating_add_int32(w, advance(p_c[i], p_c[i + 1], w));
		}
		return w;
	}
};

} // namespace

int TextEdit::LineStore::char_advance(CharType p_c, CharType p_next, int p_pos) const {
	return AdvanceWalk(*this).advance(p_c, p_next, p_pos);
}

int TextEdit::LineStore::measure_width(const String &p_text) const {
	const int n = p_text.length();
	if (n == 0 || !font.is_valid()) {
		return 0;
	}
	return AdvanceWalk(*this).width_of(p_text.ptr(), n);
}

// Refreshes the width and the region keys together, since a width of -1 marks both as stale. Const
// getters call it too, and it resets the wrap amount, so a wrap amount stored before a late
// measure is lost.
void TextEdit::LineStore::_measure(int p_line) const {
	Line &l = lines[size_t(p_line)];
	const String &s = l.data;
	const int n = s.length();
	l.width = measure_width(s);
	l.wrap_amount = -1;

	l.color_region_info.reset();
	const int region_count = color_regions ? color_regions->size() : 0;
	if (region_count == 0) {
		return;
	}
	int i = 0;
	while (i < n) {
		const CharType c = s[i];
		if (c == '\\') {
			// An escaped character never starts a key.
			i += 2;
			continue;
		}
		if (!text_edit_is_symbol(c)) {
			i++;
			continue;
		}
		bool matched = false;
		// The first region in list order wins, and its begin key is tried before its end key. A
		// region that uses one key for both is therefore recorded with end false at each match.
		for (int r = 0; r < region_count && !matched; r++) {
			const ColorRegion &cr = (*color_regions)[r];
			for (int which = 0; which < 2 && !matched; which++) {
				const String &key = which == 0 ? cr.begin_key : cr.end_key;
				const int kl = key.length();
				if (kl == 0 || n - i < kl) {
					continue;
				}
				bool same = true;
				for (int k = 0; k < kl; k++) {
					if (s[i + k] != key[k]) {
						same = false;
						break;
					}
				}
				if (same) {
					ColorRegionInfo info;
					info.region = r;
					info.end = which == 1;
					if (!l.color_region_info) {
						l.color_region_info.reset(new std::map<int, ColorRegionInfo>());
					}
					(*l.color_region_info)[i] = info;
					// Stepping over the whole key keeps matches from overlapping.
					i += kl;
					matched = true;
				}
			}
		}
		if (!matched) {
			i++;
		}
	}
}

void TextEdit::LineStore::set(int p_line, const String &p_text) {
	LINE_INDEX_CHECK(p_line);
	lines[size_t(p_line)].data = p_text;
	// Measured at once, which also marks the wrap amount stale.
	_measure(p_line);
}

void TextEdit::LineStore::insert(int p_at, const String &p_text) {
	Line l;
	l.data = p_text;
	lines.insert(lines.begin() + p_at, std::move(l));
	_measure(p_at);
}

void TextEdit::LineStore::insert_lines(int p_at, String *p_texts, int p_count) {
	// The lines after p_at move up by p_count; the room they leave gets the new lines.
	const size_t old_size = lines.size();
	lines.resize(old_size + size_t(p_count));
	std::move_backward(lines.begin() + p_at, lines.begin() + std::ptrdiff_t(old_size), lines.end());
	for (int i = 0; i < p_count; i++) {
		Line &l = lines[size_t(p_at + i)];
		// The slot may still hold what an old line left behind, so it starts again from a fresh
		// Line.
		l = Line();
		l.data = std::move(p_texts[i]);
		_measure(p_at + i);
	}
}

void TextEdit::LineStore::_forget_lines(int p_from, int p_count) {
	for (int i = p_from; i < p_from + p_count; i++) {
		Line &l = lines[size_t(i)];
		// Freed here, while the line is at hand, rather than in a second pass by the erase.
		l.data = String();
		l.color_region_info.reset();
	}
}

void TextEdit::LineStore::remove(int p_line) {
	_forget_lines(p_line, 1);
	lines.erase(lines.begin() + p_line);
}

void TextEdit::LineStore::remove_range(int p_from, int p_count) {
	_forget_lines(p_from, p_count);
	lines.erase(lines.begin() + p_from, lines.begin() + p_from + p_count);
}

int TextEdit::LineStore::get_line_width(int p_line) const {
	LINE_INDEX_CHECK_V(p_line, -1);
	if (lines[size_t(p_line)].width == -1) {
		_measure(p_line);
	}
	return lines[size_t(p_line)].width;
}

// Returns the stored amount without measuring; -1 stands for a stale amount as well as for a bad
// index.
int TextEdit::LineStore::get_line_wrap_amount(int p_line) const {
	LINE_INDEX_CHECK_V(p_line, -1);
	return lines[size_t(p_line)].wrap_amount;
}

void TextEdit::LineStore::set_line_wrap_amount(int p_line, int p_amount) const {
	LINE_INDEX_CHECK(p_line);
	// The field keeps 24 bits, sign included.
	const int32_t low = int32_t(uint32_t(p_amount) << 8) >> 8;
	lines[size_t(p_line)].wrap_amount = low;
}

// The reference points into the line's own map, so it holds until that line is measured again or
// removed. A line without keys shares the one empty map.
const std::map<int, TextEdit::ColorRegionInfo> &TextEdit::LineStore::get_color_region_info(int p_line) const {
	static const std::map<int, ColorRegionInfo> empty;
	LINE_INDEX_CHECK_V(p_line, empty);
	if (lines[size_t(p_line)].width == -1) {
		_measure(p_line);
	}
	const Line &l = lines[size_t(p_line)];
	return l.color_region_info ? *l.color_region_info : empty;
}

void TextEdit::LineStore::invalidate_widths() {
	for (Line &l : lines) {
		l.width = -1;
	}
}

// Gives the column boundary nearest to p_x. With characters 10 wide, x = 14 gives column 1 and x =
// 15 gives column 2, as a character is passed once its middle is reached.
int TextEdit::LineStore::column_at_x(int p_x, const String &p_row) const {
	const int n = p_row.length();
	const CharType *c = p_row.ptr();
	AdvanceWalk walk(*this);
	int sum = 0;
	int i = 0;
	while (i < n) {
		const int w = walk.advance(c[i], c[i + 1], sum);
		// The sum is widened to 64 bits because it may already be saturated, and adding half a
		// width would overflow.
		if (int64_t(sum) + w / 2 > p_x) {
			break;
		}
		sum = saturating_add_int32(sum, w);
		i++;
	}
	return i;
}

// The counterpart of column_at_x: a column past the end gives the width of the whole row, and one
// at or below 0 gives 0.
int TextEdit::LineStore::column_x_offset(int p_column, const String &p_row) const {
	const int n = MIN(p_column, p_row.length());
	if (n <= 0) {
		return 0;
	}
	return AdvanceWalk(*this).width_of(p_row.ptr(), n);
}

// ---- Node queries ----

String TextEdit::get_line(int p_line) const {
	if (p_line < 0 || p_line >= text.size()) {
		return String();
	}
	return text[p_line];
}

String TextEdit::get_text() const {
	const int count = text.size();
	if (count == 0) {
		return String();
	}
	// One break goes between neighbouring lines, so "ab" and "c" need 1 + 3 characters, plus the
	// terminator added at the resize.
	int total = count - 1;
	for (int i = 0; i < count; i++) {
		total += text[i].length();
	}
	if (total == 0) {
		return String();
	}
	String out;
	out.resize(total + 1);
	CharType *w = out.ptrw();
	for (int i = 0; i < count; i++) {
		if (i > 0) {
			*w++ = '\n';
		}
		const String &line = text[i];
		const int len = line.length();
		if (len) {
			memcpy(w, line.ptr(), sizeof(CharType) * size_t(len));
			w += len;
		}
	}
	*w = 0;
	return out;
}

String TextEdit::_base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const {
	ERR_FAIL_INDEX_V(p_from_line, text.size(), String());
	ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length() + 1, String());
	ERR_FAIL_INDEX_V(p_to_line, text.size(), String());
	ERR_FAIL_INDEX_V(p_to_column, text[p_to_line].length() + 1, String());
	ERR_FAIL_COND_V(p_to_line < p_from_line, String());
	ERR_FAIL_COND_V(p_to_line == p_from_line && p_to_column < p_from_column, String());

	// The end column is exclusive. From (0, 1) to (2, 2) in "abc", "de", "fgh" this counts 2
	// breaks and 2 + 2 + 2 characters, 8 in all, for "bc", "de" and "fg".
	int total = p_to_line - p_from_line;
	for (int i = p_from_line; i <= p_to_line; i++) {
		const int begin = i == p_from_line ? p_from_column : 0;
		const int end = i == p_to_line ? p_to_column : text[i].length();
		total += end - begin;
	}
	if (total == 0) {
		return String();
	}
	String ret;
	ret.resize(total + 1);
	CharType *w = ret.ptrw();
	for (int i = p_from_line; i <= p_to_line; i++) {
		const int begin = i == p_from_line ? p_from_column : 0;
		const int end = i == p_to_line ? p_to_column : text[i].length();
		if (i > p_from_line) {
			*w++ = '\n';
		}
		if (end > begin) {
			memcpy(w, text[i].ptr() + begin, sizeof(CharType) * size_t(end - begin));
			w += end - begin;
		}
	}
	*w = 0;
	return ret;
}
