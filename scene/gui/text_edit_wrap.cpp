// Line wrapping: how a line too wide for the view splits into rows.

#include "scene/gui/text_edit.h"

#include "core/math/saturating_int.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"

// The comparison is strict, so a line exactly as wide as wrap_width still fits. The row queries
// below ask this first.
bool TextEdit::line_wraps(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	if (!wrap_enabled) {
		return false;
	}
	return text.get_line_width(p_line) > wrap_width;
}

// An indent that would leave no room for text falls to 0: 4 levels of 10 pixels give 40 in a view
// of 100, but 0 in a view of 40.
int TextEdit::_continuation_indent(int p_line) const {
	const int indent = saturating_int32(float(get_indent_level(p_line)) * float(text.space_width()));
	return indent < wrap_width ? indent : 0;
}

// Joining the rows gives back the line character for character, which get_line_wrap_index_at_col
// relies on when it adds up their lengths.
std::vector<String> TextEdit::get_wrap_rows_text(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), std::vector<String>());
	std::vector<String> rows;
	if (!line_wraps(p_line)) {
		rows.push_back(text[p_line]);
		return rows;
	}

	const String &s = text[p_line];
	const int n = s.length();
	const int continuation = _continuation_indent(p_line);
	String row;
	int row_width = 0;
	String word;
	int word_width = 0;
	int row_index = 0;
	for (int col = 0; col < n; col++) {
		const CharType c = s[col];
		// The sums saturate as the widths do, so that a row never seems narrower for
		// holding more.
		const int w = text.char_advance(c, s[col + 1], saturating_add_int32(row_width, word_width));
		const int indent = row_index == 0 ? 0 : continuation;
		// The test leaves out row_width: when true, the word with c is too wide even for a row of
		// its own, so it is cut here instead of moved down. The 64-bit sum cannot overflow on
		// saturated widths.
		if (int64_t(indent) + word_width + w > wrap_width) {
			// The word cannot grow on this row: it closes the row and c starts a new word.
			row += word;
			rows.push_back(row);
			row_index++;
			row = String();
			row_width = 0;
			word = String::chr(c);
			word_width = w;
			continue;
		}
		word += c;
		word_width = saturating_add_int32(word_width, w);
		if (c == ' ') {
			// A space always stays on the row it follows.
			row += word;
			row_width = saturating_add_int32(row_width, word_width);
			word = String();
			word_width = 0;
		}
		// The row is full although the word might fit alone, so the finished words close it and
		// the word carries over.
		if (int64_t(indent) + row_width + word_width > wrap_width) {
			rows.push_back(row);
			row_index++;
			row = String();
			row_width = 0;
		}
	}
	row += word;
	rows.push_back(row);
	text.set_line_wrap_amount(p_line, int(rows.size()) - 1);
	return rows;
}

int TextEdit::times_line_wraps(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), 0);
	if (!line_wraps(p_line)) {
		return 0;
	}
	// -1 marks a count not worked out yet; building the rows stores it.
	const int cached = text.get_line_wrap_amount(p_line);
	if (cached != -1) {
		return cached;
	}
	return int(get_wrap_rows_text(p_line).size()) - 1;
}

int TextEdit::get_line_wrap_index_at_col(int p_line, int p_column) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), 0);
	if (!line_wraps(p_line)) {
		return 0;
	}
	const std::vector<String> rows = get_wrap_rows_text(p_line);
	int running = 0;
	for (size_t i = 0; i < rows.size(); i++) {
		running += rows[i].length();
		// A column equal to the running length belongs to the next row: with rows of 5 and 4
		// characters, column 5 is in row 1. Column 9, the line's end, leaves the loop and gets the
		// last row.
		if (running > p_column) {
			return int(i);
		}
	}
	return int(rows.size()) - 1;
}

void TextEdit::_update_wrap_at() {
	const float style_width = theme_cache.normal_style.is_valid() ? theme_cache.normal_style->get_minimum_size().width : 0.0f;
	wrap_width = gui_int(get_size().width - style_width - float(theme_cache.line_number_px) -
			float(theme_cache.breakpoint_gutter_px) - float(theme_cache.fold_gutter_px) - float(theme_cache.minimap_px) -
			float(wrap_right_margin));

	const int first = first_visible_line();
	caret.first_line = first;
	if (line_wraps(first)) {
		caret.first_wrap = MIN(caret.first_wrap, times_line_wraps(first));
	} else {
		caret.first_wrap = 0;
	}
	set_v_scroll(scroll_position_for_line(caret.first_line, caret.first_wrap));

	// A count holds for one width only, so all are dropped before the second loop calls
	// get_wrap_rows_text just to store new ones. Lines that fit keep -1.
	for (int i = 0; i < text.size(); i++) {
		text.set_line_wrap_amount(i, -1);
	}
	for (int i = 0; i < text.size(); i++) {
		if (line_wraps(i)) {
			get_wrap_rows_text(i);
		}
	}
}
