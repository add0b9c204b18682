// Line markers, hidden lines and the folding of indented blocks.

#include "scene/gui/text_edit.h"

namespace {

// Codes up to 32 count as blank, control characters included, and so does an empty line.
bool is_blank(const String &p_line) {
	const int n = p_line.length();
	for (int i = 0; i < n; i++) {
		if (p_line[i] > 32) {
			return false;
		}
	}
	return true;
}

} // namespace

bool TextEdit::is_line_set_as_safe(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	return text.is_safe(p_line);
}

void TextEdit::set_line_as_safe(int p_line, bool p_safe) {
	ERR_FAIL_INDEX(p_line, text.size());
	text.set_safe(p_line, p_safe);
	update();
}

bool TextEdit::is_line_set_as_bookmark(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	return text.is_bookmark(p_line);
}

void TextEdit::set_line_as_bookmark(int p_line, bool p_bookmark) {
	ERR_FAIL_INDEX(p_line, text.size());
	text.set_bookmark(p_line, p_bookmark);
	update();
}

void TextEdit::set_line_as_breakpoint(int p_line, bool p_breakpoint) {
	ERR_FAIL_INDEX(p_line, text.size());
	text.set_breakpoint(p_line, p_breakpoint);
	update();
}

bool TextEdit::is_line_set_as_breakpoint(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	return text.is_breakpoint(p_line);
}

// Zero-based line indices in ascending order.
Array TextEdit::get_breakpoints() const {
	Array out;
	for (int i = 0; i < text.size(); i++) {
		if (text.is_breakpoint(i)) {
			out.push_back(i);
		}
	}
	return out;
}

void TextEdit::remove_breakpoints() {
	for (int i = 0; i < text.size(); i++) {
		text.set_breakpoint(i, false);
	}
}

void TextEdit::set_hiding_enabled(bool p_enable) {
	// Done before the flag goes off, so that no line stays hidden in an editor that no longer
	// allows hiding.
	if (!p_enable) {
		unhide_all_lines();
	}
	hiding_enabled = p_enable;
	update();
}

void TextEdit::set_line_as_hidden(int p_line, bool p_hidden) {
	ERR_FAIL_INDEX(p_line, text.size());
	// Unhiding is always allowed: it can only make the text easier to see.
	if (hiding_enabled || !p_hidden) {
		text.set_hidden(p_line, p_hidden);
	}
	update();
}

bool TextEdit::is_line_hidden(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	return text.is_hidden(p_line);
}

void TextEdit::unhide_all_lines() {
	for (int i = 0; i < text.size(); i++) {
		text.set_hidden(i, false);
	}
	_update_scrollbars();
	update();
}

// No fold is stored anywhere: a visible line followed by a hidden one counts as folded. Hiding a
// line directly therefore makes the visible line above it look folded, and the last line cannot be
// folded.
bool TextEdit::is_folded(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	if (p_line + 1 >= text.size()) {
		return false;
	}
	return !text.is_hidden(p_line) && text.is_hidden(p_line + 1);
}

int TextEdit::get_indent_level(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), 0);
	const String &s = text[p_line];
	const int n = s.length();
	int level = 0;
	for (int i = 0; i < n; i++) {
		if (s[i] == ' ') {
			level++;
		} else if (s[i] == '\t') {
			// A tab adds a full indent_size wherever it stands, with no rounding to a tab stop: a
			// space and a tab with a size of 4 give 5.
			level += indent_size;
		} else {
			break;
		}
	}
	return level;
}

bool TextEdit::is_line_comment(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	const std::map<int, ColorRegionInfo> &marks = text.get_color_region_info(p_line);
	const String &s = text[p_line];
	const int n = s.length();
	for (int i = 0; i < n; i++) {
		const CharType c = s[i];
		if (text_edit_is_symbol(c)) {
			// The first symbol that opens a colour region decides, and just the keys "#" and "//"
			// make the line a comment. Any other character that is not a blank ends the search
			// before that.
			const auto mark = marks.find(i);
			if (mark != marks.end()) {
				const String &key = color_regions[mark->second.region].begin_key;
				return key == "#" || key == "//";
			}
		}
		if (c != ' ' && c != '\t') {
			return false;
		}
	}
	return false;
}

bool TextEdit::can_fold(int p_line) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), false);
	if (!hiding_enabled || p_line + 1 >= text.size() || is_blank(text[p_line]) || is_folded(p_line) ||
			text.is_hidden(p_line) || is_line_comment(p_line)) {
		return false;
	}
	const int start = get_indent_level(p_line);
	// Blank and comment lines are passed over: the first other line decides, and it must be
	// indented deeper than p_line. With none left there is nothing to fold.
	for (int i = p_line + 1; i < text.size(); i++) {
		if (is_blank(text[i]) || is_line_comment(i)) {
			continue;
		}
		return get_indent_level(i) > start;
	}
	return false;
}

void TextEdit::fold_line(int p_line) {
	ERR_FAIL_INDEX(p_line, text.size());
	if (!hiding_enabled || !can_fold(p_line)) {
		return;
	}
	const int start = get_indent_level(p_line);
	int last = p_line;
	for (int i = p_line + 1; i < text.size(); i++) {
		if (is_blank(text[i]) || is_line_comment(i)) {
			continue;
		}
		if (get_indent_level(i) <= start) {
			break;
		}
		last = i;
	}
	for (int i = p_line + 1; i <= last; i++) {
		set_line_as_hidden(i, true);
	}

	// A selection must not keep an end in a hidden line: that end moves to the header line, and a
	// selection with both ends hidden is dropped.
	if (selection.active) {
		const bool from_hidden = text.is_hidden(selection.from_line);
		const bool to_hidden = text.is_hidden(selection.to_line);
		if (from_hidden && to_hidden) {
			deselect();
		} else if (from_hidden) {
			select(p_line, 9999, selection.to_line, selection.to_column);
		} else if (to_hidden) {
			select(selection.from_line, selection.from_column, p_line, 9999);
		}
	}
	if (text.is_hidden(caret.line)) {
		cursor_set_line(p_line, false, false);
		cursor_set_column(text[p_line].length(), false);
	}
	_update_scrollbars();
	update();
}

void TextEdit::unfold_line(int p_line) {
	ERR_FAIL_INDEX(p_line, text.size());
	if (!is_folded(p_line) && !text.is_hidden(p_line)) {
		return;
	}
	// p_line may itself be hidden inside the block, so the header is looked for upwards from it.
	int header = p_line;
	for (int i = p_line; i >= 0; i--) {
		if (is_folded(i)) {
			header = i;
			break;
		}
	}
	// The hidden lines form one unbroken run after the header, so folds nested in the block are
	// opened along with it.
	for (int i = header + 1; i < text.size(); i++) {
		if (!text.is_hidden(i)) {
			break;
		}
		set_line_as_hidden(i, false);
	}
	_update_scrollbars();
	update();
}

void TextEdit::toggle_fold_line(int p_line) {
	ERR_FAIL_INDEX(p_line, text.size());
	if (is_folded(p_line)) {
		unfold_line(p_line);
	} else {
		fold_line(p_line);
	}
}

void TextEdit::fold_all_lines() {
	// Going down from the top folds the outermost blocks: the lines inside are then hidden, and
	// can_fold refuses those.
	for (int i = 0; i < text.size(); i++) {
		fold_line(i);
	}
	_update_scrollbars();
	update();
}
