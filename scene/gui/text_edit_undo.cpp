// The two editing primitives, the undo log built around them, and the editing and
// clipboard commands that scripts and the menu call.

#include "scene/gui/text_edit.h"

#include <cstring>

#include "core/os/os.h"
#include "scene/main/timer.h"

namespace {

// The characters [p_a_from, p_a_to) of p_a, then p_mid, then [p_b_from, p_b_to) of p_b,
// built in one allocation.
String splice(const String &p_a, int p_a_from, int p_a_to, const String &p_mid, const String &p_b, int p_b_from, int p_b_to) {
	// A part is left out by giving it an empty range or an empty p_mid, as the callers here do
	// when they need just a head or a tail.
	const int na = p_a_to - p_a_from;
	const int nm = p_mid.length();
	const int nb = p_b_to - p_b_from;
	const int total = na + nm + nb;
	if (total <= 0) {
		return String();
	}
	String out;
	out.resize(total + 1);
	CharType *w = out.ptrw();
	if (na > 0) {
		memcpy(w, p_a.ptr() + p_a_from, sizeof(CharType) * size_t(na));
		w += na;
	}
	if (nm > 0) {
		memcpy(w, p_mid.ptr(), sizeof(CharType) * size_t(nm));
		w += nm;
	}
	if (nb > 0) {
		memcpy(w, p_b.ptr() + p_b_from, sizeof(CharType) * size_t(nb));
		w += nb;
	}
	*w = 0;
	return out;
}

// The pieces of p_text between line breaks, carriage returns dropped; empty pieces kept.
std::vector<String> split_lines(const String &p_text, bool &r_is_single_break) {
	std::vector<String> pieces;
	const int n = p_text.length();
	const CharType *s = p_text.ptr();
	String current;
	int carriage_returns = 0;
	int breaks = 0;
	for (int i = 0; i < n; i++) {
		carriage_returns += s[i] == '\r' ? 1 : 0;
		breaks += s[i] == '\n' ? 1 : 0;
	}
	const bool has_cr = carriage_returns > 0;
	// True for one line feed with nothing but carriage returns around it: "\r\n" has 2 - 1 == 1,
	// while "a\n" has 2 - 0 and fails.
	r_is_single_break = breaks == 1 && n - carriage_returns == 1;
	int start = 0;
	if (!has_cr) {
		// Running to i == n closes the last piece, so n breaks give n + 1 pieces and an empty text
		// gives one empty piece. _base_insert_text relies on there being at least one.
		for (int i = 0; i <= n; i++) {
			if (i == n || s[i] == '\n') {
				// A piece ends at a 0 inside it.
				pieces.push_back(i > start ? String(s + start, i - start) : String());
				start = i + 1;
			}
		}
		return pieces;
	}
	for (int i = 0; i <= n; i++) {
		if (i == n || s[i] == '\n') {
			pieces.push_back(current);
			current = String();
		} else if (s[i] != '\r') {
			current += s[i];
		}
	}
	return pieces;
}

} // namespace

void TextEdit::_announce_breakpoint(int p_line) {
	emit_signal("breakpoint_toggled", p_line);
}

// Inserts without recording anything, which is why _do_text_op can replay records through it. When
// it fails early the two outputs keep what the caller put in them, so callers fill them
// beforehand.
void TextEdit::_base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_column) {
	ERR_FAIL_INDEX(p_line, text.size());
	ERR_FAIL_COND(p_char < 0);

	bool single_break = false;
	std::vector<String> substrings = split_lines(p_text, single_break);
	const int lines_added = int(substrings.size()) - 1;
	// A lone break at column 0 pushes the whole line down, so its breakpoint and hidden state must
	// go down with it. In other cases line p_line keeps them and the lines below it move.
	const bool shift_first_line = p_char == 0 && single_break;
	const int start = shift_first_line ? p_line : p_line + 1;

	// Announcements are made on the state before the change: a breakpoint that a moving
	// line brings along to a position is no change there.
	if (lines_added > 0) {
		std::vector<int> toggled;
		for (int i = start; i < text.size(); i++) {
			if (!text.is_breakpoint(i)) {
				continue;
			}
			// Position i keeps its breakpoint if the line that moves into it has one too. With 2
			// lines added above breakpoints at 5 and 7, position 5 loses its mark, 7 stays marked
			// and 9 gains one, so 5 and 9 are announced.
			const int d = i - lines_added;
			if (!(d >= p_line && text.is_breakpoint(d) && (d != p_line || shift_first_line))) {
				toggled.push_back(i);
			}
			const int moved = i + lines_added;
			if (!(moved < text.size() && text.is_breakpoint(moved))) {
				toggled.push_back(moved);
			}
		}
		for (int line : toggled) {
			_announce_breakpoint(line);
		}
		// A handler may have edited the text; the insertion goes on only where it still can.
		ERR_FAIL_INDEX(p_line, text.size());
	}

	// A copy, not a reference: the tail of the old text is still needed after text.set has
	// replaced the line below.
	String line = text[p_line];
	if (line.length() < p_char) {
		String pad;
		pad.resize(p_char - line.length() + 1);
		CharType *w = pad.ptrw();
		for (int i = 0; i < p_char - line.length(); i++) {
			w[i] = ' ';
		}
		w[p_char - line.length()] = 0;
		line += pad;
		text.set(p_line, line);
	}

	// Taken after the padding, so p_char is within the line and post_length is not negative.
	const int length = line.length();
	const int post_length = length - p_char;
	if (lines_added == 0) {
		text.set(p_line, splice(line, 0, p_char, substrings[0], line, p_char, length));
	} else {
		// The first piece joins the head of the line and the last piece takes the tail. Inserting
		// "x" and "y" on two lines at column 2 of "abcd" leaves "abx" and "ycd".
		text.set(p_line, splice(line, 0, p_char, substrings[0], line, 0, 0));
		substrings.back() = splice(String(), 0, 0, substrings.back(), line, p_char, length);
		text.insert_lines(p_line + 1, substrings.data() + 1, lines_added);
	}

	if (shift_first_line) {
		// The flags are copied down before they are cleared, and after insert_lines, since line
		// p_line + 1 is the new one just made.
		text.set_breakpoint(p_line + 1, text.is_breakpoint(p_line));
		text.set_hidden(p_line + 1, text.is_hidden(p_line));
		text.set_breakpoint(p_line, false);
		text.set_hidden(p_line, false);
	}
	text.set_line_wrap_amount(p_line, -1);

	r_end_line = p_line + lines_added;
	// Counting back from the tail spares any sum over padding and dropped carriage returns: for
	// "ycd" with a tail of 2 the insertion ends at column 1.
	r_end_column = text[r_end_line].length() - post_length;

	if (!replacing_text) {
		_schedule_change(text_changed_pending, "_text_changed_emit");
	}
	invalidate_colouring_from(p_line);
}

// Removes the range without recording it. The first line survives with its own flags and takes the
// rest of the last line; the flags of the other lines in the range go with them.
void TextEdit::_base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	ERR_FAIL_INDEX(p_from_line, text.size());
	ERR_FAIL_INDEX(p_from_column, text[p_from_line].length() + 1);
	ERR_FAIL_INDEX(p_to_line, text.size());
	ERR_FAIL_INDEX(p_to_column, text[p_to_line].length() + 1);
	ERR_FAIL_COND(p_to_line < p_from_line);
	ERR_FAIL_COND(p_to_line == p_from_line && p_to_column < p_from_column);

	const int lines_removed = p_to_line - p_from_line;

	if (lines_removed > 0) {
		std::vector<int> toggled;
		for (int i = p_from_line + 1; i < text.size(); i++) {
			if (!text.is_breakpoint(i)) {
				continue;
			}
			const int incoming = i + lines_removed;
			if (!(incoming < text.size() && text.is_breakpoint(incoming))) {
				toggled.push_back(i);
			}
			if (i > p_to_line) {
				const int moved = i - lines_removed;
				if (!text.is_breakpoint(moved)) {
					toggled.push_back(moved);
				}
			}
		}
		for (int line : toggled) {
			_announce_breakpoint(line);
		}
		// A handler may have edited the text; the range must still be there.
		ERR_FAIL_INDEX(p_to_line, text.size());
		ERR_FAIL_INDEX(p_to_column, text[p_to_line].length() + 1);
		ERR_FAIL_INDEX(p_from_column, text[p_from_line].length() + 1);
	}

	// This reference points into the store, so the joined text must be built before remove_range
	// takes the line away.
	const String &last = text[p_to_line];
	const String joined = splice(text[p_from_line], 0, p_from_column, String(), last, p_to_column, last.length());
	if (lines_removed > 0) {
		text.remove_range(p_from_line + 1, lines_removed);
	}
	text.set(p_from_line, joined);
	text.set_line_wrap_amount(p_from_line, -1);
	// The caret line never points past the text, whoever moves the caret next.
	if (caret.line >= text.size()) {
		caret.line = text.size() - 1;
	}

	if (!replacing_text) {
		_schedule_change(text_changed_pending, "_text_changed_emit");
	}
	invalidate_colouring_from(p_from_line);
}

// ---- Recording ----

void TextEdit::_push_if_pending() {
	if (pending_op.type != TextOperation::TYPE_NONE) {
		_push_current_op();
	}
}

// Forgets what was undone: a new edit starts a new history from here.
void TextEdit::_clear_redo() {
	// undo_stack_pos is -1 when nothing is undone. Otherwise it is the index of the record the
	// next redo applies, and that record and those after it are dropped here.
	if (undo_stack_pos == -1) {
		return;
	}
	_push_if_pending();
	if (undo_stack_pos >= 0 && undo_stack_pos < int(undo_stack.size())) {
		undo_stack.erase(undo_stack.begin() + undo_stack_pos, undo_stack.end());
	}
	undo_stack_pos = -1;
}

// Inserts and records the insertion. The redo records are dropped before the text changes, and the
// end position starts out as the requested one, so a refused insertion reports that back.
void TextEdit::insert_text(int p_line, int p_column, const String &p_text, int *r_end_line, int *r_end_column) {
	Timer *idle_detect_timer = idle_detect_timer_part.get();
	if (!replacing_text && idle_detect_timer && idle_detect_timer->is_inside_tree()) {
		idle_detect_timer->start();
	}
	if (record_undo) {
		_clear_redo();
	}
	int end_line = p_line;
	int end_column = p_column;
	const int lines_before = text.size();
	// An insertion past the end of the line pads it with spaces first; the record holds
	// the padding too, so that undoing it gives back the line as it was.
	int from_column = p_column;
	String recorded = p_text;
	if (p_line >= 0 && p_line < lines_before && p_column > text[p_line].length()) {
		// For "ab" with "x" inserted at column 5, the record runs from column 2 to 6 and holds
		// three spaces and the "x".
		from_column = text[p_line].length();
		String pad;
		for (int i = from_column; i < p_column; i++) {
			pad += ' ';
		}
		recorded = pad + p_text;
	}
	_base_insert_text(p_line, p_column, p_text, end_line, end_column);
	if (r_end_line) {
		*r_end_line = end_line;
	}
	if (r_end_column) {
		*r_end_column = end_column;
	}
	if (!record_undo || (p_line < 0 || p_line >= lines_before || p_column < 0)) {
		// Nothing was inserted, so there is nothing to undo.
		return;
	}

	// Typing on from where the pending insertion ended extends that record, so a run of typed
	// characters is undone in one go. An "a" at column 0 and a "b" at column 1 become "ab" from 0
	// to 2.
	if (pending_op.type == TextOperation::TYPE_INSERT && pending_op.to_line == p_line && pending_op.to_column == from_column) {
		pending_op.text += recorded;
		pending_op.to_line = end_line;
		pending_op.to_column = end_column;
		return;
	}
	TextOperation op;
	op.type = TextOperation::TYPE_INSERT;
	op.from_line = p_line;
	op.from_column = from_column;
	op.to_line = end_line;
	op.to_column = end_column;
	op.text = std::move(recorded);
	// The old record must be pushed before pending_op is overwritten, or that edit would drop out
	// of the history.
	_push_if_pending();
	pending_op = std::move(op);
}

void TextEdit::remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	Timer *idle_detect_timer = idle_detect_timer_part.get();
	if (!replacing_text && idle_detect_timer && idle_detect_timer->is_inside_tree()) {
		idle_detect_timer->start();
	}
	String removed;
	if (record_undo) {
		_clear_redo();
		// The text has to be read before the primitive removes it; undoing inserts this copy.
		removed = _base_get_text(p_from_line, p_from_column, p_to_line, p_to_column);
	}
	const int lines_before = text.size();
	const bool valid = p_from_line >= 0 && p_from_line < lines_before && p_to_line >= 0 && p_to_line < lines_before &&
			p_from_column >= 0 && p_from_column <= text[p_from_line].length() && p_to_column >= 0 &&
			p_to_column <= text[p_to_line].length() && p_to_line >= p_from_line &&
			!(p_to_line == p_from_line && p_to_column < p_from_column);
	if (!valid) {
		// The primitive reports the bad range; nothing changes, so nothing is recorded.
		_base_remove_text(p_from_line, p_from_column, p_to_line, p_to_column);
		return;
	}
	_base_remove_text(p_from_line, p_from_column, p_to_line, p_to_column);
	if (!record_undo) {
		return;
	}

	// A removal that ends where the pending one starts is put in front of it, as with repeated
	// backspaces: removing [4, 5) and then [3, 4) gives one record for [3, 5). Repeated removals
	// at the same start do not meet this test and get records of their own.
	if (pending_op.type == TextOperation::TYPE_REMOVE && pending_op.from_line == p_to_line &&
			pending_op.from_column == p_to_column) {
		pending_op.text = removed + pending_op.text;
		pending_op.from_line = p_from_line;
		pending_op.from_column = p_from_column;
		return;
	}
	TextOperation op;
	op.type = TextOperation::TYPE_REMOVE;
	op.from_line = p_from_line;
	op.from_column = p_from_column;
	op.to_line = p_to_line;
	op.to_column = p_to_column;
	op.text = std::move(removed);
	_push_if_pending();
	pending_op = std::move(op);
}

void TextEdit::_push_current_op_bound() {
	_push_if_pending();
}

void TextEdit::_push_current_op() {
	// The first record pushed after begin_complex_operation carries the mark that opens the step.
	if (start_new_undo_step) {
		pending_op.chain_forward = true;
		start_new_undo_step = false;
	}
	undo_stack.push_back(std::move(pending_op));
	// The move leaves the type as it was; without this reset the next _push_if_pending would push
	// an emptied record.
	pending_op.type = TextOperation::TYPE_NONE;
	pending_op.text = String();
	pending_op.chain_forward = false;
	_trim_undo_stack();
}

// One record at most leaves per push: the stack never shrinks below its limit at once.
void TextEdit::_trim_undo_stack() {
	if (int(undo_stack.size()) <= undo_stack_max_size || undo_stack.empty()) {
		return;
	}
	undo_stack.pop_front();
	// With the front record gone each index falls by one, so a position of 3 becomes 2 and still
	// names the same record.
	if (undo_stack_pos > 0) {
		undo_stack_pos--;
	} else if (undo_stack_pos == 0) {
		// The record the next redo would have re-applied is gone with the ones before it.
		undo_stack_pos = undo_stack.empty() ? -1 : 0;
	}
}

// Pushing first keeps earlier typing out of the step, and also keeps the step's first edit from
// merging into it. For records A, B and C, A then gets chain_forward and C gets chain_backward.
void TextEdit::begin_complex_operation() {
	_push_if_pending();
	start_new_undo_step = true;
}

void TextEdit::end_complex_operation() {
	_push_if_pending();
	ERR_FAIL_COND(undo_stack.size() == 0);
	TextOperation &last = undo_stack.back();
	// The opening record is also the last one, so the step holds a single record and needs no
	// chain; taking the mark off lets undo and redo treat it as a plain edit.
	if (last.chain_forward) {
		last.chain_forward = false;
		return;
	}
	last.chain_backward = true;
}

void TextEdit::_do_text_op(const TextOperation &p_op, bool p_reverse) {
	ERR_FAIL_COND(p_op.type == TextOperation::TYPE_NONE);
	// Undoing an insertion removes, and undoing a removal inserts. Both go through the primitives,
	// so replaying a record does not add a new one.
	const bool insert = (p_op.type == TextOperation::TYPE_INSERT) != p_reverse;
	if (insert) {
		int check_line = 0;
		int check_column = 0;
		_base_insert_text(p_op.from_line, p_op.from_column, p_op.text, check_line, check_column);
		// The replayed insertion must end where the record says; otherwise the positions in the
		// neighbouring records no longer fit the text.
		ERR_FAIL_COND(check_line != p_op.to_line);
		ERR_FAIL_COND(check_column != p_op.to_column);
	} else {
		_base_remove_text(p_op.from_line, p_op.from_column, p_op.to_line, p_op.to_column);
	}
}

void TextEdit::undo() {
	_push_if_pending();
	// From -1 the newest record is next; at 0 all records are undone already. Otherwise the
	// position steps back first and then names the record to undo.
	if (undo_stack_pos == -1) {
		if (undo_stack.empty()) {
			return;
		}
		undo_stack_pos = int(undo_stack.size()) - 1;
	} else if (undo_stack_pos == 0) {
		return;
	} else {
		undo_stack_pos--;
	}
	deselect();

	const TextOperation &op = undo_stack[size_t(undo_stack_pos)];
	_do_text_op(op, true);
	// Text that comes back is selected, except for a single character on one line, such as one
	// taken by a backspace.
	if (op.type != TextOperation::TYPE_INSERT && (op.from_line != op.to_line || op.to_column != op.from_column + 1)) {
		select(op.from_line, op.from_column, op.to_line, op.to_column);
	}
	// The closing record of a step was reached, so the records before it are undone too, down to
	// the one with chain_forward.
	if (op.chain_backward) {
		while (true) {
			// The opening record may have left through _trim_undo_stack; stopping at the front
			// keeps the index from going below 0.
			if (undo_stack_pos == 0) {
				ERR_PRINT("Condition \"!undo_stack_pos->prev()\" is true. Breaking.");
				break;
			}
			undo_stack_pos--;
			_do_text_op(undo_stack[size_t(undo_stack_pos)], true);
			if (undo_stack[size_t(undo_stack_pos)].chain_forward) {
				break;
			}
		}
		// The range selected for the last record may be gone once the earlier records
		// of its step are undone too.
		if (selection.active &&
				(selection.to_line >= text.size() || selection.from_column > text[selection.from_line].length() ||
						selection.to_column > text[selection.to_line].length())) {
			selection.active = false;
		}
	}

	_update_scrollbars();
	// After a chain this is the earliest record of the step. The caret goes behind text that came
	// back, or to where an undone insertion had begun.
	const TextOperation &at = undo_stack[size_t(undo_stack_pos)];
	if (at.type == TextOperation::TYPE_REMOVE) {
		cursor_set_line(at.to_line);
		cursor_set_column(at.to_column);
		update();
	} else {
		cursor_set_line(at.from_line);
		cursor_set_column(at.from_column);
	}
	update();
}

void TextEdit::redo() {
	_push_if_pending();
	if (undo_stack_pos == -1) {
		return;
	}
	deselect();
	_do_text_op(undo_stack[size_t(undo_stack_pos)], false);
	// An opening record takes the rest of its step along, up to the one with chain_backward.
	if (undo_stack[size_t(undo_stack_pos)].chain_forward) {
		while (true) {
			if (undo_stack_pos + 1 >= int(undo_stack.size())) {
				ERR_PRINT("Condition \"!undo_stack_pos->next()\" is true. Breaking.");
				break;
			}
			undo_stack_pos++;
			_do_text_op(undo_stack[size_t(undo_stack_pos)], false);
			if (undo_stack[size_t(undo_stack_pos)].chain_backward) {
				break;
			}
		}
	}
	_update_scrollbars();
	const TextOperation &at = undo_stack[size_t(undo_stack_pos)];
	cursor_set_line(at.to_line);
	cursor_set_column(at.to_column);
	undo_stack_pos++;
	// Past the last record nothing is left to redo, which is written as -1 and not as the size.
	if (undo_stack_pos >= int(undo_stack.size())) {
		undo_stack_pos = -1;
	}
	update();
}

void TextEdit::clear_undo_history() {
	// The pending record goes as well; left in place, it would be pushed later into the emptied
	// history.
	pending_op.type = TextOperation::TYPE_NONE;
	undo_stack_pos = -1;
	undo_stack.clear();
}

// ---- Editing commands ----

void TextEdit::insert_text_at_cursor(const String &p_text) {
	if (selection.active) {
		cursor_set_line(selection.from_line);
		cursor_set_column(selection.from_column);
		remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
	}
	insert_at_caret(p_text);
}

void TextEdit::insert_at_caret(const String &p_text) {
	// Starting from the caret's own position leaves it in place if the insertion is refused.
	int end_line = caret.line;
	int end_column = caret.column;
	insert_text(caret.line, caret.column, p_text, &end_line, &end_column);
	_update_scrollbars();
	cursor_set_line(end_line);
	cursor_set_column(end_column);
	update();
}

// Replaces the text by a removal and an insertion, each recorded on its own. An index outside the
// text is ignored without an error.
void TextEdit::set_line(int p_line, const String &p_new_text) {
	if (p_line < 0 || p_line >= text.size()) {
		return;
	}
	remove_text(p_line, 0, p_line, text[p_line].length());
	insert_text(p_line, 0, p_new_text);
	// The caret and the end of the selection are pulled back if the new text is shorter than the
	// column they held.
	if (caret.line == p_line) {
		caret.column = MIN(caret.column, p_new_text.length());
	}
	if (selection.active && p_line == selection.to_line && selection.to_column > text[p_line].length()) {
		selection.to_column = text[p_line].length();
	}
}

void TextEdit::paste() {
	String clipboard = OS::get_singleton() ? OS::get_singleton()->get_clipboard() : String();
	// Removal of the selection and insertion of the clipboard form one undo step.
	begin_complex_operation();
	if (selection.active) {
		selection.active = false;
		selection.mode = SELECTION_MODE_NONE;
		remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
		cursor_set_line(selection.from_line);
		cursor_set_column(selection.from_column);
	} else if (!whole_line_clip.empty() && whole_line_clip == clipboard) {
		cursor_set_column(0);
		clipboard += "\n";
	}
	insert_at_caret(clipboard);
	end_complex_operation();
	update();
}

// Removes one character, or joins the line to the end of the previous one when the caret is at
// column 0. At the start of the text, or when readonly is set, it does nothing.
void TextEdit::erase_before_caret() {
	if (readonly || (caret.line == 0 && caret.column == 0)) {
		return;
	}
	const int prev_line = caret.column > 0 ? caret.line : caret.line - 1;
	const int prev_column = caret.column > 0 ? caret.column - 1 : text[caret.line - 1].length();
	// Joining drops the caret line's flags together with the line, so they are handed to the
	// previous line first. Within one line prev_line is the same line and this changes nothing.
	if (is_line_hidden(caret.line)) {
		set_line_as_hidden(prev_line, true);
	}
	if (is_line_set_as_breakpoint(caret.line)) {
		if (!text.is_breakpoint(prev_line)) {
			_announce_breakpoint(prev_line);
		}
		set_line_as_breakpoint(prev_line, true);
	}
	const int to_column = caret.column;
	remove_text(prev_line, prev_column, caret.line, to_column);
	cursor_set_line(prev_line, false, true);
	cursor_set_column(prev_column);
}

// ---- Clipboard ----

void TextEdit::copy() {
	OS *os = OS::get_singleton();
	if (!os) {
		return;
	}
	if (!selection.active) {
		// An empty line leaves both the clipboard and whole_line_clip as they were.
		if (text[caret.line].length() != 0) {
			const String clip = _base_get_text(caret.line, 0, caret.line, text[caret.line].length());
			os->set_clipboard(clip);
			whole_line_clip = clip;
		}
		return;
	}
	os->set_clipboard(_base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column));
	// Clearing this makes paste treat the text as a plain fragment, even if it happens to equal a
	// whole line.
	whole_line_clip = String();
}

void TextEdit::cut() {
	OS *os = OS::get_singleton();
	if (!selection.active) {
		const int line = caret.line;
		const String clip = text[line];
		if (os) {
			os->set_clipboard(clip);
		}
		cursor_set_line(line);
		cursor_set_column(0);
		if (line == 0 && text.size() > 1) {
			remove_text(0, 0, 1, 0);
		} else {
			// Emptied first and then joined to the line above. The second removal ends where the
			// first began, so remove_text merges them into one record. The caret lands on the line
			// above, and the step down by one puts it on the line that followed the cut one.
			remove_text(line, 0, line, text[line].length());
			erase_before_caret();
			cursor_set_line(caret.line + 1);
		}
		update();
		whole_line_clip = clip;
		return;
	}
	if (os) {
		os->set_clipboard(_base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column));
	}
	remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
	cursor_set_line(selection.from_line);
	cursor_set_column(selection.from_column);
	selection.active = false;
	selection.mode = SELECTION_MODE_NONE;
	update();
	whole_line_clip = String();
}

void TextEdit::select_all() {
	if (selecting_enabled) {
		select_all_unchecked();
	}
}

// Selects from the start of the text to its end without looking at selecting_enabled. A text of
// one empty line has nothing to select and keeps its current state.
void TextEdit::select_all_unchecked() {
	const int last = text.size() - 1;
	if (last == 0 && text[0].length() == 0) {
		return;
	}
	selection.active = true;
	selection.anchor_line = 0;
	selection.anchor_column = 0;
	selection.from_line = 0;
	selection.from_column = 0;
	selection.to_line = last;
	selection.to_column = text[last].length();
	selection.mode = SELECTION_MODE_SHIFT;
	// The anchor stays at the start of the text while the caret goes to the end.
	selection.anchor_at_start = true;
	cursor_set_line(last, false);
	cursor_set_column(text[last].length(), false);
	update();
}
