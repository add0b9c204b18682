// What the editor does with the mouse and the keyboard: the point under the mouse as a
// line and column, selections that follow a held button (by character, word or line),
// the cursor shape, and the event handler with its key table.

#include "scene/gui/text_edit.h"

#include <cmath>

#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

namespace {

// Keys the shared key list does not name.
constexpr uint32_t KEY_BACKSPACE_CODE = SPKEY | 0x04;
constexpr uint32_t KEY_INSERT_CODE = SPKEY | 0x07;
constexpr uint32_t KEY_DELETE_CODE = SPKEY | 0x08;
constexpr uint32_t KEY_MENU_CODE = SPKEY | 0x2E;
constexpr uint32_t KEY_KP_1_CODE = SPKEY | 0x87;

// A missing style box counts as one without margins, so the hit tests still work without a theme.
float style_margin(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

bool is_blank(CharType p_c) {
	return p_c == '\t' || p_c == ' ';
}

bool is_text_char(CharType p_c) {
	return !text_edit_is_symbol(p_c);
}

// A character of a word-wise deletion's class stops it.
bool stops_word_run(CharType p_c, bool p_only_whitespace, bool p_only_text, bool p_only_symbols) {
	// The callers set one of the three flags, and the run goes on while characters belong to that
	// class. Symbols exclude blanks here, so a run of punctuation stops at a space.
	return (p_only_whitespace && !is_blank(p_c)) || (p_only_text && !is_text_char(p_c)) ||
			(p_only_symbols && (is_blank(p_c) || is_text_char(p_c)));
}

double scroll_fraction(double p_value) {
	// Taking the floor keeps the result from going negative: 12.25 gives 0.25 and -0.25 gives
	// 0.75.
	const double f = p_value - std::floor(p_value);
	return f < 0 ? 0 : (f > 1 ? 1 : f);
}

// Pixel positions and row counts from events and sizes, bounded so that the arithmetic on
// them cannot overflow; no text is that tall or wide.
const int POSITION_LIMIT = 1 << 28;

// The limit is 268435456, an eighth of the int range, which leaves room to add offsets or a first
// line to the result.
int bounded(float p_value) {
	return CLAMP(gui_int(p_value), -POSITION_LIMIT, POSITION_LIMIT);
}

bool before(int p_line_a, int p_column_a, int p_line_b, int p_column_b) {
	return p_line_a < p_line_b || (p_line_a == p_line_b && p_column_a < p_column_b);
}

} // namespace

// ---- The point under the mouse ----

int TextEdit::_gutters_width() const {
	// A script may give the style box a margin of no number.
	return gui_int(style_margin(theme_cache.normal_style, MARGIN_LEFT) + float(theme_cache.line_number_px) +
			float(theme_cache.breakpoint_gutter_px) + float(theme_cache.fold_gutter_px));
}

// Turns a local pixel position into a line and column. The vertical part becomes rows below the
// first visible row, which are then mapped to a line; the horizontal part becomes a column by way
// of the scroll offset.
void TextEdit::get_mouse_row_column(int p_x, int p_y, int &r_row, int &r_column) const {
	VScrollBar *v_scroll = v_scroll_part.get();
	p_x = CLAMP(p_x, -POSITION_LIMIT, POSITION_LIMIT);
	p_y = CLAMP(p_y, -POSITION_LIMIT, POSITION_LIMIT);
	// For y = 50, a top margin of 5 and rows of 20 this is 2.25. A bar fraction of 0.25, the part
	// of the first row above the view, brings it to 2.5, so without wrapping or hiding the line is
	// the third from the top.
	float rows = (float(p_y) - style_margin(theme_cache.normal_style, MARGIN_TOP)) / float(_row_height());
	rows += float(scroll_fraction(bar_value(v_scroll)));
	const int first = first_visible_line();
	int line;
	int wrap = 0;
	// Wrapped and hidden lines break the link between rows and lines, so the rows have to be
	// walked. The walk counts the starting line too, which is why one row is added to the request
	// and one line taken off the answer. wrap receives the row inside the line that was found.
	if (wrap_enabled || hiding_enabled) {
		if (rows < 0) {
			const int n = num_lines_from_rows(first, caret.first_wrap, bounded(rows - 1), wrap);
			line = first + 1 - n;
		} else {
			const int n = num_lines_from_rows(first, caret.first_wrap, bounded(rows + 1), wrap);
			line = first + n - 1;
		}
	} else {
		line = first + bounded(std::floor(rows));
	}
	if (line < 0) {
		line = 0;
	}
	// Below the text the answer is the end of the last line, whatever the horizontal position.
	if (line >= text.size()) {
		r_row = text.size() - 1;
		r_column = text[r_row].length();
		return;
	}
	// Taking off the margin and the gutters and adding the horizontal scroll gives the distance
	// from the start of the text.
	const int x = bounded(float(p_x) - (style_margin(theme_cache.normal_style, MARGIN_LEFT) + float(theme_cache.line_number_px) + float(theme_cache.breakpoint_gutter_px) + float(theme_cache.fold_gutter_px))) +
			caret.x_offset;
	int column = get_char_pos_for_line(x, line, wrap);
	if (wrap_enabled && wrap < times_line_wraps(line)) {
		// The end of a wrapped row is the start of the next one: stay on this row.
		const std::vector<String> rows_text = get_wrap_rows_text(line);
		int row_end = 0;
		for (int i = 0; i <= wrap && i < int(rows_text.size()); i++) {
			row_end += rows_text[size_t(i)].length();
		}
		// With rows "hello " and "world" a click past the end of the first row gives column 6,
		// which is where the second row starts. It is moved to 5.
		if (column >= row_end) {
			column -= 1;
		}
	}
	r_row = line;
	r_column = column;
}

// Reads the mouse's present position and not an event's, so it also serves the timer that runs
// while the button is held still.
void TextEdit::_mouse_row_column(int &r_row, int &r_column) const {
	const Point2 mp = get_local_mouse_position();
	get_mouse_row_column(bounded(mp.x), bounded(mp.y), r_row, r_column);
}

void TextEdit::_restart_click_select_timer() {
	Timer *click_select_timer = click_select_timer_part.get();
	update();
	// A timer can be started just while it is in the scene tree.
	if (click_select_timer && click_select_timer->is_inside_tree()) {
		click_select_timer->start();
	}
}

// ---- Selections that follow the mouse ----

void TextEdit::update_pointer_selection() {
	// While this is set, a drag that wanders over the minimap goes on selecting and does not
	// scroll; releasing the left button clears it.
	drag_selecting = true;
	int row;
	int column;
	_mouse_row_column(row, column);
	select(selection.anchor_line, selection.anchor_column, row, column);
	cursor_set_line(row, false, true);
	cursor_set_column(column);
	_restart_click_select_timer();
}

// The first call, with no selection yet, selects the word under the mouse and remembers its
// bounds. Later calls extend the selection by whole words, and that first word stays inside it
// whichever way the mouse goes.
void TextEdit::update_word_selection() {
	drag_selecting = true;
	int line;
	int column;
	_mouse_row_column(line, column);
	const String &s = text[line];
	const int len = s.length();
	int begin = CLAMP(column, 0, len);
	if (!selection.active) {
		// From the blanks after a word, the word before them.
		while (begin > 0 && (begin >= len || s[begin] <= 32)) {
			begin--;
		}
	}
	// A word is a run of characters that are all symbols or all not, with codes up to 32 ending
	// it. end is inclusive until the last step: in "foo bar" column 5 gives begin 4 and end 6, and
	// the increment makes it 7.
	const bool symbol = begin < len && text_edit_is_symbol(s[begin]);
	int end = begin;
	while (begin > 0 && s[begin - 1] > 32 && text_edit_is_symbol(s[begin - 1]) == symbol) {
		begin--;
	}
	while (end + 1 < len && s[end + 1] > 32 && text_edit_is_symbol(s[end + 1]) == symbol) {
		end++;
	}
	if (end < len) {
		end++;
	}

	if (!selection.active) {
		select(line, begin, line, end);
		selection.anchor_column = begin;
		selection.word_start = begin;
		selection.word_pivot = begin;
		selection.word_stop = end;
		cursor_set_line(selection.to_line, false);
		// The mouse is before the first word, so the anchor moves to that word's end. With a first
		// word from 4 to 7 and the mouse in the word from 0 to 3 the selection is 0 to 7.
		cursor_set_column(selection.to_column);
	} else if ((column <= selection.word_pivot && line == selection.anchor_line) || line < selection.anchor_line) {
		selection.anchor_column = selection.word_stop;
		select(line, begin, selection.anchor_line, selection.word_stop);
		// The anchor is the selection's end here, whatever order select was given.
		selection.anchor_at_start = false;
		cursor_set_line(selection.from_line, false);
		cursor_set_column(selection.from_column);
	} else {
		// The mouse is at or after the first word, so the anchor returns to its start and the
		// selection runs to the end of the word under the mouse.
		selection.anchor_column = selection.word_start;
		select(selection.anchor_line, selection.word_start, line, end);
		cursor_set_line(selection.to_line, false);
		cursor_set_column(selection.to_column);
	}
	_restart_click_select_timer();
}

void TextEdit::update_line_selection() {
	drag_selecting = true;
	int line;
	int column;
	_mouse_row_column(line, column);
	int selection_column = 0;
	// The anchor changes sides so that its own line stays wholly selected: going up it stands at
	// that line's end and the selection reaches column 0 of the line under the mouse. Otherwise it
	// stands at column 0 and the selection reaches the end of that line.
	if (line < selection.anchor_line) {
		cursor_set_line(line - 1, false);
		selection.anchor_column = text[selection.anchor_line].length();
	} else {
		cursor_set_line(line + 1, false);
		selection.anchor_column = 0;
		selection_column = text[line].length();
	}
	cursor_set_column(0);
	select(selection.anchor_line, selection.anchor_column, line, selection_column);
	_restart_click_select_timer();
}

// Repeats the selection update for the current mode while the left button is down. The state of
// the button is asked for directly, so the timer stops even if no release event arrived here.
void TextEdit::_click_selection_held() {
	Timer *click_select_timer = click_select_timer_part.get();
	if (!click_select_timer) {
		return;
	}
	const Input *input = Input::get_singleton();
	if (!input || !input->is_mouse_button_pressed(BUTTON_LEFT)) {
		click_select_timer->stop();
		return;
	}
	switch (selection.mode) {
		case SELECTION_MODE_POINTER:
			update_pointer_selection();
			break;
		case SELECTION_MODE_WORD:
			update_word_selection();
			break;
		case SELECTION_MODE_LINE:
			update_line_selection();
			break;
		case SELECTION_MODE_NONE:
			// Read again: a selection update may have run a handler that freed it.
			if ((click_select_timer = click_select_timer_part.get())) {
				click_select_timer->stop();
			}
			break;
		default:
			break;
	}
}

// Uses the same pixel ranges as _left_press, so the hand shows where a click acts. The two have to
// be changed together.
Control::CursorShape TextEdit::get_cursor_shape(const Point2 &p_point) const {
	if (readonly && (!selecting_enabled || text.size() == 0)) {
		return CURSOR_ARROW;
	}
	const float m = style_margin(theme_cache.normal_style, MARGIN_LEFT);
	const int g = _gutters_width();
	const float x = p_point.x;
	int line;
	int column;
	if (x < float(g)) {
		get_mouse_row_column(bounded(p_point.x), bounded(p_point.y), line, column);
		// The range reaches 5 pixels left of the margin and stops 3 short of the gutter's end:
		// with a margin of 4 and a gutter of 11 it covers x above -2 and up to 12.
		if (breakpoint_gutter && m - 6 < x && x <= m + float(theme_cache.breakpoint_gutter_px) - 3) {
			return CURSOR_POINTING_HAND;
		}
		const float k = m + float(theme_cache.breakpoint_gutter_px) + float(theme_cache.line_number_px);
		if (fold_gutter && k - 6 < x && x <= k + float(theme_cache.fold_gutter_px) - 3 && (is_folded(line) || can_fold(line))) {
			return CURSOR_POINTING_HAND;
		}
		return CURSOR_ARROW;
	}
	const int r = bounded(get_size().width - style_margin(theme_cache.normal_style, MARGIN_RIGHT));
	if (minimap_draw && float(r - minimap_width) < x && x <= float(r)) {
		return CURSOR_ARROW;
	}
	get_mouse_row_column(bounded(p_point.x), bounded(p_point.y), line, column);
	// t is where the folded line's text ends, with the horizontal scroll taken off. The icon after
	// it can be hit with 3 pixels to spare on both sides.
	if (is_folded(line)) {
		const float t = float(text.get_line_width(line)) + float(g) - float(caret.x_offset);
		const float icon = theme_cache.ellipsis_icon.is_valid() ? float(theme_cache.ellipsis_icon->get_width()) : 0.0f;
		if (t - 3 < x && x <= t + icon + 3) {
			return CURSOR_POINTING_HAND;
		}
	}
	return get_default_cursor_shape();
}

// ---- Small helpers of the handler ----

void TextEdit::reset_caret_blink() {
	Timer *blink_timer = blink_timer_part.get();
	if (!caret_blink) {
		return;
	}
	caret_shown = true;
	if (has_focus() && blink_timer && blink_timer->is_inside_tree()) {
		// Stopping and starting the timer begins a new interval with the caret visible, so it
		// stays solid while keys or the mouse are in use.
		blink_timer->stop();
		blink_timer->start();
		update();
	}
}

// A new keyboard selection starts empty at the caret. With selecting switched off none
// becomes active: its bounds would never be set, and typing would replace what they held.
void TextEdit::begin_shift_selection() {
	if (!selection.active || selection.mode == SELECTION_MODE_NONE) {
		selection.anchor_line = caret.line;
		selection.anchor_column = caret.column;
		selection.from_line = selection.to_line = caret.line;
		selection.from_column = selection.to_column = caret.column;
		selection.active = selecting_enabled;
	}
	selection.mode = SELECTION_MODE_SHIFT;
}

// Selects from the anchor to where the caret is now. Nothing is selected if begin_shift_selection
// could not activate a selection.
void TextEdit::finish_shift_selection() {
	if (selection.active && selection.mode == SELECTION_MODE_SHIFT) {
		select(selection.anchor_line, selection.anchor_column, caret.line, caret.column);
		update();
	}
	// _key_input clears this before each key reaches the table, so it tells whether the last key
	// extended a selection.
	selection.selecting = true;
}

bool TextEdit::is_triple_click(uint64_t p_last_double_click_msec, uint32_t p_now) {
	// A stored time of 0 is no double click, even early in the life of the process.
	return p_last_double_click_msec != 0 && p_now - uint32_t(p_last_double_click_msec) < 600;
}

// Gives the text between quotes if the position lies in a closed pair, otherwise the run of
// symbols or of other characters around it. A blank under the position gives an empty string, even
// between quotes.
String TextEdit::word_at_position(const Vector2 &p_pos) const {
	int row;
	int column;
	get_mouse_row_column(bounded(p_pos.x), bounded(p_pos.y), row, column);
	const String &s = text[row];
	const int len = s.length();
	if (len == 0) {
		return String();
	}
	// The column can equal the length when the point is past the end of the line, so the reads of
	// s[begin] below are guarded.
	int begin = CLAMP(column, 0, len);
	int end = begin;
	if (begin < len && s[begin] <= 32) {
		return String();
	}
	const bool symbol = begin < len && text_edit_is_symbol(s[begin]);
	while (begin > 0 && s[begin - 1] > 32 && text_edit_is_symbol(s[begin - 1]) == symbol) {
		begin--;
	}
	while (end + 1 < len && s[end + 1] > 32 && text_edit_is_symbol(s[end + 1]) == symbol) {
		end++;
	}
	if (end < len) {
		end++;
	}
	bool open = false;
	CharType quote = 0;
	int run_start = 0;
	// The quotes are paired from the start of the line. The other kind of quote inside a pair is
	// plain text, and one right after a backslash is passed over. With quotes at columns 4 and 8
	// around "a b", column 5 gives the three characters between them.
	for (int i = 0; i < len; i++) {
		const CharType c = s[i];
		if ((c != '"' && c != '\'') || (i > 0 && s[i - 1] == '\\')) {
			continue;
		}
		if (!open) {
			open = true;
			quote = c;
			run_start = i + 1;
		} else if (c == quote) {
			if (column >= run_start && column <= i) {
				return s.substr(run_start, i - run_start);
			}
			open = false;
		}
	}
	return s.substr(begin, end - begin);
}

void TextEdit::_popup_menu_at(const Point2 &p_local) {
	PopupMenu *menu = menu_part.get();
	if (!menu) {
		return;
	}
	// The menu is placed in global coordinates and takes the editor's scale, so it opens at the
	// same spot in a moved or scaled control.
	const Transform2D xform = get_global_transform();
	menu->set_position(xform.xform(p_local));
	// A control does not get smaller than its minimum size, so asking for 1 by 1 makes the menu as
	// small as its items allow.
	menu->set_size(Size2(1, 1));
	menu->set_scale(xform.get_scale());
	menu->popup();
	// Comes after popup, so that the keyboard focus ends up back in the editor.
	grab_focus();
}

// ---- The event handler ----

void TextEdit::_gui_input(const Ref<InputEvent> &p_event) {
	if (p_event.is_null()) {
		return;
	}
	// The bar values are noted first and compared after the handling. A scroll that moved nothing,
	// at the end of the text for example, leaves the event to the parent.
	const double v_before = bar_value(v_scroll_part.get());
	const double h_before = bar_value(h_scroll_part.get());
	bool check_scroll = false;
	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		check_scroll = _mouse_button_input(mb);
	} else if (const InputEventPanGesture *pan = Object::cast_to<InputEventPanGesture>(p_event.ptr())) {
		const Vector2 delta = pan->get_delta();
		if (delta.y < 0) {
			scroll_up_by(-delta.y);
		} else {
			scroll_down_by(delta.y);
		}
		HScrollBar *h_scroll = h_scroll_part.get();
		set_bar_value(h_scroll, bar_value(h_scroll) + double(delta.x) * 100);
		check_scroll = true;
	} else if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		_mouse_motion_input(mm);
		check_scroll = true;
	} else if (const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr())) {
		// Keys decide for themselves whether to accept the event, so the comparison of the bars is
		// skipped.
		_key_input(k);
		return;
	}
	// The bars are fetched again because the handling may run code that removes them.
	if (check_scroll && (bar_value(v_scroll_part.get()) != v_before || bar_value(h_scroll_part.get()) != h_before)) {
		accept_event();
	}
}

// Returns whether _gui_input should compare the bars afterwards. A left press used by a gutter, a
// fold mark or the minimap returns false.
bool TextEdit::_mouse_button_input(const InputEventMouseButton *p_mb) {
	Timer *click_select_timer = click_select_timer_part.get();
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	update();
	const int button = p_mb->get_button_index();
	if (!p_mb->is_pressed()) {
		if (button == BUTTON_LEFT) {
			// Ends all that a held left button keeps going: selecting, dragging the minimap and
			// the repeating timer.
			drag_selecting = false;
			minimap_dragging = false;
			minimap_drag_possible = false;
			if (click_select_timer) {
				click_select_timer->stop();
			}
		}
		// Runs _focus_entered again, which shows the virtual keyboard for an editor that already
		// had the focus and would get no notification of its own.
		notification(NOTIFICATION_FOCUS_ENTER);
		return true;
	}
	const float factor = p_mb->get_factor();
	switch (button) {
		case BUTTON_WHEEL_UP:
		case BUTTON_WHEEL_DOWN: {
			// Wheel steps with the control key are left alone, so the event is not accepted here.
			if (p_mb->get_control()) {
				break;
			}
			const bool up = button == BUTTON_WHEEL_UP;
			// Shift turns the wheel sideways by 100 pixels a step, Alt scrolls 15 rows and the
			// plain wheel 3. A factor of 0.5 halves each of these.
			if (p_mb->get_shift()) {
				set_bar_value(h_scroll, bar_value(h_scroll) + (up ? -100.0 : 100.0) * double(factor));
			} else if (p_mb->get_alt()) {
				up ? scroll_up_by(15 * factor) : scroll_down_by(15 * factor);
			} else if (bar_visible(v_scroll)) {
				up ? scroll_up_by(3 * factor) : scroll_down_by(3 * factor);
			}
		} break;
		case BUTTON_WHEEL_LEFT:
			set_bar_value(h_scroll, bar_value(h_scroll) - 100.0 * double(factor));
			break;
		case BUTTON_WHEEL_RIGHT:
			set_bar_value(h_scroll, bar_value(h_scroll) + 100.0 * double(factor));
			break;
		case BUTTON_LEFT:
			return _left_press(p_mb);
		case BUTTON_RIGHT:
			if (context_menu_enabled) {
				_right_press(p_mb);
			}
			break;
		default:
			break;
	}
	return true;
}

// Checks the click against the breakpoint gutter, the fold gutter, the fold mark after a line and
// the minimap, in that order. Just when none of them takes it does the caret move and a selection
// start or grow.
bool TextEdit::_left_press(const InputEventMouseButton *p_mb) {
	reset_caret_blink();
	const int x = bounded(p_mb->get_position().x);
	int row;
	int column;
	get_mouse_row_column(x, bounded(p_mb->get_position().y), row, column);

	const int L = int(style_margin(theme_cache.normal_style, MARGIN_LEFT));
	if (breakpoint_gutter && L - 6 < x && x <= L + theme_cache.breakpoint_gutter_px - 3) {
		set_line_as_breakpoint(row, !is_line_set_as_breakpoint(row));
		emit_signal("breakpoint_toggled", row);
		return false;
	}
	if (fold_gutter) {
		const int F = bounded(style_margin(theme_cache.normal_style, MARGIN_LEFT) + float(theme_cache.breakpoint_gutter_px) +
				float(theme_cache.line_number_px));
		if (F - 6 < x && x <= F + theme_cache.fold_gutter_px - 3) {
			if (is_folded(row)) {
				unfold_line(row);
			} else if (can_fold(row)) {
				fold_line(row);
			}
			return false;
		}
	}
	// The mark after the text opens the fold. E is the end of the line's text on screen, so it
	// needs the gutters' widths and the horizontal scroll.
	if (is_folded(row)) {
		const int E = bounded(float(theme_cache.line_number_px) + style_margin(theme_cache.normal_style, MARGIN_LEFT) +
				float(theme_cache.breakpoint_gutter_px) + float(theme_cache.fold_gutter_px) - float(caret.x_offset) +
				float(text.get_line_width(row)));
		const int icon = theme_cache.ellipsis_icon.is_valid() ? theme_cache.ellipsis_icon->get_width() : 0;
		if (E - 3 < x && x <= E + 3 + icon) {
			unfold_line(row);
			return false;
		}
	}
	if (minimap_draw) {
		_minimap_click();
		// _minimap_click sets this flag when the press lies in the strip. The caret must then stay
		// where it is.
		if (minimap_dragging) {
			return false;
		}
	}

	// The caret's old place is kept because a shift-click selects from there, and a triple click
	// counts just on the same line.
	const int prev_line = caret.line;
	const int prev_column = caret.column;
	cursor_set_line(row, false, false);
	cursor_set_column(column);
	const bool moved = caret.line != prev_line || caret.column != prev_column;
	// With selecting off a shift-click is a plain click: a selection made here would never
	// be kept up to date by select.
	if (p_mb->get_shift() && moved && selecting_enabled) {
		// Without a selection the old caret place becomes the anchor. The bounds are stored in
		// text order, and anchor_at_start records which of the two ends the anchor is.
		if (!selection.active) {
			selection.active = true;
			selection.mode = SELECTION_MODE_POINTER;
			if (before(caret.line, caret.column, prev_line, prev_column)) {
				selection.from_line = caret.line;
				selection.from_column = caret.column;
				selection.to_line = prev_line;
				selection.to_column = prev_column;
				selection.anchor_at_start = false;
			} else {
				selection.from_line = prev_line;
				selection.from_column = prev_column;
				selection.to_line = caret.line;
				selection.to_column = caret.column;
				selection.anchor_at_start = true;
			}
			selection.anchor_line = prev_line;
			selection.anchor_column = prev_column;
		} else if (before(caret.line, caret.column, selection.anchor_line, selection.anchor_column)) {
			// The caret has crossed to the other side of the anchor, so the end that held the
			// anchor changes. With a selection from 10 to 15 anchored at 10, a shift-click at 4
			// first moves the end to 10 and then the start to 4.
			if (selection.anchor_at_start) {
				selection.to_line = selection.from_line;
				selection.to_column = selection.from_column;
				selection.anchor_at_start = false;
			}
			selection.from_line = caret.line;
			selection.from_column = caret.column;
		} else if (before(selection.anchor_line, selection.anchor_column, caret.line, caret.column)) {
			if (!selection.anchor_at_start) {
				selection.from_line = selection.to_line;
				selection.from_column = selection.to_column;
				selection.anchor_at_start = true;
			}
			selection.to_line = caret.line;
			selection.to_column = caret.column;
		} else {
			deselect();
		}
		// An anchor that is not the end its flag names (the mouse moved since a word or a
		// line was selected, or a command selected) can leave the ends crossed.
		if (before(selection.to_line, selection.to_column, selection.from_line, selection.from_column)) {
			SWAP(selection.from_line, selection.to_line);
			SWAP(selection.from_column, selection.to_column);
			selection.anchor_at_start = !selection.anchor_at_start;
		}
		update();
	} else {
		// A plain click leaves an anchor and no active selection; moving the mouse with the button
		// down then selects from here.
		selection.anchor_line = caret.line;
		selection.anchor_column = caret.column;
		selection.active = false;
		selection.mode = SELECTION_MODE_POINTER;
	}

	OS *os = OS::get_singleton();
	const uint32_t now = os ? uint32_t(os->get_ticks_msec()) : 0;
	// The third press arrives as a single click, so it is told by the time since the stored double
	// click. Clearing that time afterwards keeps a fourth press from counting as another triple
	// click.
	if (!p_mb->is_doubleclick()) {
		if (is_triple_click(last_double_click_msec, now) && caret.line == prev_line) {
			selection.mode = SELECTION_MODE_LINE;
			update_line_selection();
			last_double_click_msec = 0;
		}
	} else if (text[caret.line].length() != 0) {
		selection.mode = SELECTION_MODE_WORD;
		update_word_selection();
		last_double_click_msec = now;
	}
	update();
	return true;
}

void TextEdit::_right_press(const InputEventMouseButton *p_mb) {
	reset_caret_blink();
	int row;
	int column;
	get_mouse_row_column(bounded(p_mb->get_position().x), bounded(p_mb->get_position().y), row, column);
	if (right_click_moves_caret) {
		if (selection.active) {
			// A click inside the selection keeps it, so that the menu's commands can act on it.
			// One outside drops it and moves the caret there.
			const bool outside = row < selection.from_line || row > selection.to_line ||
					(row == selection.from_line && column < selection.from_column) ||
					(row == selection.to_line && column > selection.to_column);
			if (outside) {
				deselect();
			}
		}
		if (!selection.active) {
			cursor_set_line(row, true, false);
			cursor_set_column(column);
		}
	}
	_popup_menu_at(get_local_mouse_position());
}

void TextEdit::_minimap_click() {
	VScrollBar *v_scroll = v_scroll_part.get();
	// The minimap scrolls through the bar: without it a click there does nothing.
	if (!v_scroll) {
		minimap_pressed = false;
		return;
	}
	const Point2 mp = get_local_mouse_position();
	const int X = bounded(get_size().width - style_margin(theme_cache.normal_style, MARGIN_RIGHT));
	// Just the first press has to lie in the strip; a drag that has begun may leave it sideways.
	if (!minimap_dragging && (bounded(mp.x) < X - minimap_width || bounded(mp.x) > X)) {
		minimap_pressed = false;
		return;
	}
	minimap_pressed = true;
	minimap_dragging = true;

	const float char_height = theme_cache.font.is_valid() ? theme_cache.font->get_height() : 0.0f;
	const float line_span = char_height + float(theme_cache.line_spacing);
	float rows = (float(bounded(mp.y)) - style_margin(theme_cache.normal_style, MARGIN_TOP)) /
			(minimap_glyph_size.y + float(minimap_row_gap));
	rows += float(scroll_fraction(v_scroll->get_value()));

	const int line_count = text.size();
	const int minimap_visible = line_span > 0 ? int(float(text_area_height()) / line_span) : 0;
	const int first = first_visible_line() - 1;
	const int draw_amount = visible_row_count() + 1 + (smooth_scroll_enabled ? 1 : 0) +
			(first + 1 < line_count ? times_line_wraps(first + 1) : 0);
	const int line_height = int(line_span);
	int top = 0;
	const double maximum = v_scroll->get_max();
	if (maximum > double(minimap_visible) && first > 0 && line_height > 0) {
		const double divisor = maximum - double(draw_amount);
		const int offset_y = divisor == 0.0 ? 0 :
											  int(std::round(scroll_position_for_line(first, 0) * double(text_area_height() - (draw_amount - 1) * line_height)) / divisor);
		const int lines_before = offset_y / line_height;
		int w;
		top = first - num_lines_from_rows(first, 0, -lines_before, w);
		if (top > 0 && smooth_scroll_enabled) {
			top--;
		}
	}
	int row;
	if (wrap_enabled || hiding_enabled) {
		int w;
		if (rows < 0) {
			row = top - (num_lines_from_rows(top, caret.first_wrap, bounded(rows - 1), w) - 1);
		} else {
			row = top + (num_lines_from_rows(top, caret.first_wrap, bounded(rows + 1), w) - 1);
		}
	} else {
		row = top + bounded(std::floor(rows));
	}
	// Clicks above or below the painted rows go to the nearest line that exists.
	row = CLAMP(row, 0, line_count - 1);

	// A press on lines already in view does not jump. It starts a drag, for which the bar's ratio
	// and the mouse height are kept as the starting point used by _mouse_motion_input.
	if (row >= first_visible_line() && (row < last_fully_visible_line() || row >= line_count - 1)) {
		const double range = v_scroll->get_max() - v_scroll->get_min();
		minimap_ratio = range > 0 ? (v_scroll->get_value() - v_scroll->get_min()) / range : 0;
		minimap_press_y = double(mp.y);
		minimap_drag_possible = true;
		return;
	}
	int w;
	// Other clicks bring the line to the middle of the view: with 30 visible rows the new top is
	// looked for 15 rows above it. w receives the wrapped row at which that top line starts.
	const int top_line = row - num_lines_from_rows(row, 0, -(visible_row_count() / 2), w) + 1;
	const double delta = scroll_position_for_line(top_line, w) - v_scroll->get_value();
	if (delta < 0) {
		scroll_up_by(float(-delta));
	} else {
		scroll_down_by(float(delta));
	}
}

void TextEdit::_mouse_motion_input(const InputEventMouseMotion *p_mm) {
	VScrollBar *v_scroll = v_scroll_part.get();
	if (!(p_mm->get_button_mask() & BUTTON_MASK_LEFT)) {
		return;
	}
	const Viewport *viewport = get_viewport();
	// While something is being dragged and dropped in the interface, the motion must not select
	// text.
	if (viewport && viewport->gui_get_drag_data().get_type() != Variant::NIL) {
		return;
	}
	reset_caret_blink();
	if (minimap_draw && !drag_selecting && minimap_drag_possible) {
		const float char_height = theme_cache.font.is_valid() ? theme_cache.font->get_height() : 0.0f;
		// A drag over the shorter of the text area and the text itself covers the bar's whole
		// ratio. With h = 600, a start ratio of 0.2 and 60 pixels of movement the ratio becomes
		// 0.3.
		const int h = v_scroll ? MIN(text_area_height(), int(v_scroll->get_max() * double(char_height + float(theme_cache.line_spacing)))) : 0;
		if (h > 0) {
			const double ratio = minimap_ratio + (double(get_local_mouse_position().y) - minimap_press_y) / double(h);
			v_scroll->set_as_ratio(ratio);
		}
	}
	if (minimap_dragging) {
		return;
	}
	switch (selection.mode) {
		case SELECTION_MODE_POINTER:
			update_pointer_selection();
			break;
		case SELECTION_MODE_WORD:
			update_word_selection();
			break;
		case SELECTION_MODE_LINE:
			update_line_selection();
			break;
		default:
			break;
	}
}

void TextEdit::_delete_selection() {
	// Clearing the flag leaves the bounds in place, and the lines below still need them to remove
	// the text and to put the caret at its start.
	selection.active = false;
	update();
	remove_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
	cursor_set_line(selection.from_line, true, false);
	cursor_set_column(selection.from_column);
	update();
}

// Handles a key press in stages: remaps of Insert, keys that act on an active selection, the key
// table, and last the typing of a character. The earlier stages can end the handling.
void TextEdit::_key_input(const InputEventKey *p_key) {
	if (!p_key->is_pressed()) {
		return;
	}
	// The remaps work on copies: the caller's event stays as it was.
	KeyPress k;
	k.code = p_key->get_scancode();
	k.unicode = p_key->get_unicode();
	k.shift = p_key->get_shift();
	k.ctrl = p_key->get_command();
	k.alt = p_key->get_alt();
	k.meta = p_key->get_metakey();
	// Ctrl+Insert becomes the copy key, and Shift+Insert becomes Ctrl+V. Plain Insert passes
	// through and toggles the overwrite mode further down.
	if (k.code == KEY_INSERT_CODE && !k.alt && !k.meta) {
		if (k.ctrl && !k.shift) {
			k.code = 'C';
		} else if (k.shift && !k.ctrl) {
			k.code = 'V';
			k.ctrl = true;
			k.shift = false;
		}
	}

	reset_caret_blink();
	// Taken before the selection can be deleted: the end of the method compares it with the state
	// then to know whether a grouped operation is still open.
	const bool had_selection = selection.active;

	if (!readonly && selection.active) {
		switch (k.code) {
			case KEY_BACKSPACE_CODE:
				accept_event();
				_delete_selection();
				return;
			case KEY_DELETE_CODE:
				if (k.shift && (k.ctrl || k.alt)) {
					return;
				}
				// Shift+Delete cuts the selection; without shortcut keys it deletes it as
				// Delete does, rather than one character beside a selection left behind.
				if (!k.shift || !shortcut_keys_enabled) {
					accept_event();
					_delete_selection();
					return;
				}
				break;
			case KEY_HOME:
			case KEY_END:
			case KEY_LEFT:
			case KEY_UP:
			case KEY_RIGHT:
			case KEY_DOWN:
			case KEY_PAGEUP:
			case KEY_PAGEDOWN:
				// A plain move drops the selection before the key table moves the caret. With
				// shift it has to stay, to be extended.
				if (!k.ctrl && !k.shift && !k.alt) {
					selection.active = false;
					selection.mode = SELECTION_MODE_NONE;
					update();
				}
				break;
			case 'C':
			case 'X':
				if (!(k.ctrl && !k.shift && !k.alt)) {
					begin_complex_operation();
					_delete_selection();
				}
				break;
			case KEY_TAB:
				if (k.shift) {
					unindent_lines();
				} else {
					indent_lines();
				}
				accept_event();
				return;
			default:
				// A typed character replaces the selection. The operation opened here is closed
				// after the insertion, which makes the deletion and the new character one step to
				// undo.
				if (k.unicode >= 32 && !k.ctrl && !k.alt && !k.meta) {
					begin_complex_operation();
					_delete_selection();
				}
				break;
		}
	}

	selection.selecting = false;
	// A handled key is accepted, an unconsumed one ends here but stays available to others, and
	// one not handled goes on to the typing below.
	switch (_key_table(k)) {
		case KEY_HANDLED:
			accept_event();
			return;
		case KEY_UNCONSUMED:
			return;
		case KEY_NOT_HANDLED:
			break;
	}

	if (k.code == KEY_INSERT_CODE) {
		overwrite_mode = !overwrite_mode;
		update();
		accept_event();
		return;
	}

	// Command shortcuts, control characters and keys in a read-only editor type nothing, and the
	// event is left unaccepted.
	if (k.ctrl || k.unicode < 32 || readonly) {
		return;
	}
	// Overwriting takes away the character after the caret, but not if a selection was just
	// replaced. At the end of a line there is nothing to take, so the character is added.
	const bool overwrite = overwrite_mode && !had_selection;
	if (overwrite) {
		begin_complex_operation();
		if (caret.column < text[caret.line].length()) {
			remove_text(caret.line, caret.column, caret.line, caret.column + 1);
		}
	}
	insert_at_caret(String::chr(CharType(k.unicode)));
	if (overwrite) {
		end_complex_operation();
	}
	if (selection.active != had_selection) {
		end_complex_operation();
	}
	accept_event();
}

TextEdit::KeyResult TextEdit::_key_table(const KeyPress &k) {
	uint32_t code = k.code;
	// The keypad's navigation keys, when they type no digit.
	if (k.unicode == 0 && code >= KEY_KP_1_CODE && code <= KEY_KP_1_CODE + 8) {
		// The index is the digit less one, so 4 on the keypad is entry 3, the left arrow. The
		// entry for 5 is 0 and leaves the code unchanged.
		static const uint32_t keypad[9] = { KEY_END, KEY_DOWN, KEY_PAGEDOWN, KEY_LEFT, 0, KEY_RIGHT, KEY_HOME, KEY_UP, KEY_PAGEUP };
		if (keypad[code - KEY_KP_1_CODE] != 0) {
			code = keypad[code - KEY_KP_1_CODE];
		}
	}
	const int line = caret.line;
	const int column = caret.column;
	const int length = text[line].length();
	switch (code) {
		case KEY_ESCAPE:
			return KEY_NOT_HANDLED;
		case KEY_TAB:
			// The key is taken even when it does nothing, so Tab does not move the focus out of
			// the editor.
			if (k.ctrl || readonly) {
				return KEY_HANDLED;
			}
			if (!k.shift) {
				insert_at_caret("\t");
			} else {
				_simple_unindent();
			}
			return KEY_HANDLED;
		case KEY_BACKSPACE_CODE:
			if (readonly) {
				return KEY_HANDLED;
			}
			if (k.alt) {
				return KEY_NOT_HANDLED;
			}
			// _delete_word_before looks at the two characters before the caret, so it needs a
			// column of at least 2; in column 1 a single character is erased instead.
			if (k.ctrl && column > 1) {
				_delete_word_before();
			} else {
				// Erasing may join this line to the one above, so a fold that ends there is opened
				// first.
				if (line > 0 && is_line_hidden(line - 1)) {
					unfold_line(line - 1);
				}
				erase_before_caret();
			}
			return KEY_HANDLED;
		case KEY_ENTER:
		case KEY_KP_ENTER:
			if (!readonly) {
				_new_line_with_indent(k.ctrl, k.shift);
			}
			return KEY_HANDLED;
		case KEY_DELETE_CODE:
			if (readonly) {
				return KEY_HANDLED;
			}
			if (k.shift && !k.ctrl && !k.alt && shortcut_keys_enabled) {
				cut();
				return KEY_HANDLED;
			}
			if (line == text.size() - 1 && column == length) {
				return KEY_HANDLED;
			}
			if (k.alt) {
				return KEY_NOT_HANDLED;
			}
			// _delete_word_after reads the character at the caret and the one after it, so both
			// must exist.
			if (k.ctrl && column < length - 1) {
				_delete_word_after();
				return KEY_HANDLED;
			}
			if (column < length) {
				remove_text(line, column, line, column + 1);
			} else {
				// At the end of a line the removal runs to the start of the next one, which joins
				// the two. The text's last position was ruled out above.
				remove_text(line, column, line + 1, 0);
			}
			update();
			return KEY_HANDLED;
		case KEY_HOME:
			_smart_home(k.ctrl, k.shift);
			return KEY_HANDLED;
		case KEY_END:
			_row_end(k.ctrl, k.shift);
			return KEY_HANDLED;
		case KEY_LEFT:
		case KEY_RIGHT:
			if (k.alt) {
				if (k.shift) {
					begin_shift_selection();
				}
				return KEY_NOT_HANDLED;
			}
			_caret_sideways(code == KEY_RIGHT, k.ctrl, k.shift);
			return KEY_HANDLED;
		case KEY_UP:
		case KEY_DOWN:
			if (k.alt) {
				return KEY_NOT_HANDLED;
			}
			if (k.ctrl) {
				_scroll_one_row(code == KEY_DOWN);
			} else if (code == KEY_UP) {
				_caret_up(k.shift);
			} else {
				_caret_down(k.shift);
			}
			return KEY_HANDLED;
		case KEY_PAGEUP:
		case KEY_PAGEDOWN: {
			if (k.shift) {
				begin_shift_selection();
			}
			// Moves by the number of rows in view, not of lines, so wrapped lines count by their
			// rows. The count returned includes the caret's own line, hence the one taken off, and
			// w is the wrapped row to land on.
			const int rows = visible_row_count();
			int w;
			const int wrap = get_line_wrap_index_at_col(line, column);
			if (code == KEY_PAGEUP) {
				const int n = num_lines_from_rows(line, wrap, -rows, w);
				cursor_set_line(line - n + 1, true, false, w);
			} else {
				const int n = num_lines_from_rows(line, wrap, rows, w);
				cursor_set_line(line + n - 1, true, false, w);
			}
			if (k.shift) {
				finish_shift_selection();
			}
			return KEY_HANDLED;
		}
		case KEY_MENU_CODE:
			if (context_menu_enabled) {
				_menu_at_caret();
			}
			return KEY_HANDLED;
		default:
			break;
	}
	if (code == 'A' || code == 'C' || code == 'X' || code == 'V' || code == 'Y' || code == 'Z') {
		// A read-only editor takes the editing letters without effect, while selecting and copying
		// still go on.
		if (code != 'A' && code != 'C' && readonly) {
			return KEY_HANDLED;
		}
		// Without the command key the letter is ordinary typing, which _key_input does after the
		// table.
		if (!k.ctrl) {
			return KEY_NOT_HANDLED;
		}
		const bool plain = !k.shift && !k.alt;
		switch (code) {
			case 'A':
				if (!plain) {
					return KEY_UNCONSUMED;
				}
				if (shortcut_keys_enabled && selecting_enabled) {
					select_all_unchecked();
				}
				break;
			case 'C':
				if (!plain) {
					return KEY_UNCONSUMED;
				}
				if (shortcut_keys_enabled) {
					copy();
				}
				break;
			case 'X':
				if (!plain) {
					return KEY_UNCONSUMED;
				}
				if (shortcut_keys_enabled) {
					cut();
				}
				break;
			case 'V':
				if (!plain) {
					return KEY_UNCONSUMED;
				}
				if (shortcut_keys_enabled) {
					paste();
				}
				break;
			case 'Y':
				if (shortcut_keys_enabled) {
					redo();
				}
				break;
			case 'Z':
				if (shortcut_keys_enabled) {
					// Redo has two keys: Y, and Z with shift.
					k.shift ? redo() : undo();
				}
				break;
			default:
				break;
		}
		return KEY_HANDLED;
	}
	return KEY_NOT_HANDLED;
}

// ---- Key commands ----

void TextEdit::_new_line_with_indent(bool p_ctrl, bool p_shift) {
	String ins = "\n";
	int blanks = 0;
	const String &s = text[caret.line];
	for (int i = 0; i < caret.column && i < s.length(); i++) {
		if (s[i] == '\t') {
			ins += "\t";
			blanks = 0;
		} else if (s[i] == ' ') {
			blanks++;
			// A full indent_size of spaces becomes a tab and a shorter rest is dropped: with a
			// size of 4, six spaces give one tab.
			if (blanks == indent_size) {
				ins += "\t";
				blanks = 0;
			}
		} else {
			break;
		}
	}
	// The fold is opened before the insertion, so the new line does not end up between the header
	// and its hidden lines.
	if (is_folded(caret.line)) {
		unfold_line(caret.line);
	}
	bool first_line = false;
	begin_complex_operation();
	if (p_ctrl && p_shift) {
		if (caret.line > 0) {
			cursor_set_line(caret.line - 1);
			cursor_set_column(text[caret.line].length());
		} else {
			cursor_set_column(0);
			first_line = true;
		}
	} else if (p_ctrl) {
		cursor_set_column(text[caret.line].length());
	}
	insert_text_at_cursor(ins);
	if (first_line) {
		cursor_set_line(0);
	}
	end_complex_operation();
}

void TextEdit::_simple_unindent() {
	const int line = caret.line;
	// A copy, since the text of the line is edited below.
	const String s = text[line];
	const int len = s.length();
	const int unit = MAX(1, indent_size);
	const int left = text_edit_first_non_blank_column(s);
	int cc = MIN(caret.column, left);
	// A caret inside the leading spaces is treated as if it stood at the end of the first unit, so
	// a whole unit can be removed.
	while (cc < MIN(left, unit) && s[cc] == ' ') {
		cc++;
	}
	if (cc > 0 && cc <= len) {
		if (s[cc - 1] == '\t') {
			remove_text(line, cc - 1, line, cc);
			if (caret.column >= left) {
				cursor_set_column(MAX(0, caret.column - 1));
			}
		} else {
			// Removes what goes beyond the last full unit, or a full unit if nothing does. With a
			// unit of 4, six spaces and the caret at 10, cc is 6 and r is 2: columns 4 and 5 go
			// and the caret moves to 8.
			int r = cc % unit;
			if (r == 0) {
				r = unit;
			}
			remove_text(line, cc - r, line, cc);
			if (caret.column > left - r) {
				cursor_set_column(MAX(0, caret.column - r));
			}
		}
		update();
	} else if (cc == 0 && len > 0 && s[0] == '\t') {
		remove_text(line, 0, line, 1);
		update();
	}
}

// The column must be at least 2, which the key table checks. The characters before the caret
// settle one class, and the deletion runs back while that class lasts.
void TextEdit::_delete_word_before() {
	const int line = caret.line;
	const String &s = text[line];
	int col = caret.column;
	bool only_whitespace = false;
	// Two or more blanks are removed by themselves: in "foo  " with the caret at 5 the deletion
	// stops at column 3 and leaves the word.
	if (is_blank(s[col - 1]) && is_blank(s[col - 2])) {
		only_whitespace = true;
	} else if (is_blank(s[col - 1])) {
		// A single blank goes with the word before it.
		col--;
	}
	const CharType k = s[col - 1];
	const bool only_text = is_text_char(k) && !only_whitespace;
	const bool only_symbols = !only_whitespace && !only_text;
	while (col > 0 && !stops_word_run(s[col - 1], only_whitespace, only_text, only_symbols)) {
		col--;
	}
	remove_text(line, col, line, caret.column);
	cursor_set_line(line);
	cursor_set_column(col);
}

// The mirror of _delete_word_before, and it needs two characters after the caret. The caret is
// where the removed text begins, so it is not moved.
void TextEdit::_delete_word_after() {
	const int line = caret.line;
	const String &s = text[line];
	const int len = s.length();
	int col = caret.column;
	bool only_whitespace = false;
	if (is_blank(s[col]) && is_blank(s[col + 1])) {
		only_whitespace = true;
	} else if (is_blank(s[col])) {
		col++;
	}
	const CharType k = s[col];
	const bool only_text = is_text_char(k) && !only_whitespace;
	const bool only_symbols = !only_whitespace && !only_text;
	while (col < len && !stops_word_run(s[col], only_whitespace, only_text, only_symbols)) {
		col++;
	}
	remove_text(line, caret.column, line, col);
}

// In the first row of a line the key goes to the first character that is not a blank, and from
// there to column 0. In a later wrapped row it goes to the start of that row first, and a second
// press acts on the whole line.
void TextEdit::_smart_home(bool p_ctrl, bool p_shift) {
	if (p_shift) {
		begin_shift_selection();
	}
	if (p_ctrl) {
		cursor_set_line(0);
		cursor_set_column(0);
	} else {
		const std::vector<String> rows = get_wrap_rows_text(caret.line);
		const int w = get_line_wrap_index_at_col(caret.line, caret.column);
		int row_start = 0;
		for (int i = 0; i < w && i < int(rows.size()); i++) {
			row_start += rows[size_t(i)].length();
		}
		if (w == 0 || caret.column == row_start) {
			const String &s = text[caret.line];
			int first = 0;
			while (first < s.length() && is_blank(s[first])) {
				first++;
			}
			cursor_set_column(caret.column == first ? 0 : first);
		} else {
			cursor_set_column(row_start);
		}
	}
	if (p_shift) {
		finish_shift_selection();
	} else if (p_ctrl) {
		selection.active = false;
		update();
	}
}

void TextEdit::_row_end(bool p_ctrl, bool p_shift) {
	if (p_shift) {
		begin_shift_selection();
	}
	if (p_ctrl) {
		cursor_set_line(hiding_enabled ? last_unhidden_line() : text.size() - 1, true, false, 9999);
	}
	const std::vector<String> rows = get_wrap_rows_text(caret.line);
	const int w = get_line_wrap_index_at_col(caret.line, caret.column);
	// Starting at -1 gives the row's last column and not the one after it, which belongs to the
	// next row. With rows of 6 and 5 characters the first press goes to 5, and a second one to the
	// end of the line at 11.
	int row_end = -1;
	for (int i = 0; i <= w && i < int(rows.size()); i++) {
		row_end += rows[size_t(i)].length();
	}
	if (w >= int(rows.size()) - 1 || caret.column == row_end) {
		cursor_set_column(text[caret.line].length());
	} else {
		cursor_set_column(row_end);
	}
	if (p_shift) {
		finish_shift_selection();
	} else if (p_ctrl) {
		selection.active = false;
		update();
	}
}

void TextEdit::_caret_sideways(bool p_right, bool p_ctrl, bool p_shift) {
	if (p_shift) {
		begin_shift_selection();
	} else {
		// Without shift a sideways move drops the selection. _key_input has done so just for
		// presses without modifiers.
		deselect();
	}
	const int line = caret.line;
	const String &s = text[line];
	const int len = s.length();
	const int last = text.size() - 1;
	if (!p_right) {
		if (caret.column == 0 && line > 0) {
			// num_lines_from passes over hidden lines, so a plain step lands on the nearest
			// visible line. With the command key the step goes to the adjacent line.
			const int to = p_ctrl ? line - 1 : line - num_lines_from(CLAMP(line - 1, 0, last), -1);
			cursor_set_line(to);
			cursor_set_column(text[caret.line].length());
		} else if (p_ctrl) {
			int cc = caret.column;
			// prev tells whether the character just passed was text. The jump skips what is not
			// text, then the text itself, and stops at the first other character beyond it.
			bool prev = false;
			while (cc > 0) {
				const bool t = is_text_char(s[cc - 1]);
				if (prev && !t) {
					break;
				}
				prev = t;
				cc--;
			}
			cursor_set_column(cc);
		} else {
			cursor_set_column(caret.column - 1);
		}
	} else {
		if (caret.column == len && line < last) {
			if (p_ctrl) {
				cursor_set_line(line + 1);
			} else {
				cursor_set_line(line + num_lines_from(CLAMP(line + 1, 0, last), 1), true, false);
			}
			cursor_set_column(0);
		} else if (p_ctrl) {
			int cc = caret.column;
			bool prev = false;
			while (cc < len) {
				const bool t = is_text_char(s[cc]);
				if (prev && !t) {
					break;
				}
				prev = t;
				cc++;
			}
			cursor_set_column(cc);
		} else {
			cursor_set_column(caret.column + 1);
		}
	}
	if (p_shift) {
		finish_shift_selection();
	}
}

// Moves by painted rows: first within a wrapped line, then to the last row of the nearest visible
// line above. In the first row of the text the caret goes to column 0.
void TextEdit::_caret_up(bool p_shift) {
	if (p_shift) {
		begin_shift_selection();
	}
	const int w = get_line_wrap_index_at_col(caret.line, caret.column);
	if (w > 0) {
		cursor_set_line(caret.line, true, false, w - 1);
	} else if (caret.line == 0) {
		cursor_set_column(0);
	} else {
		const int to = caret.line - num_lines_from(MAX(caret.line - 1, 0), -1);
		if (line_wraps(to)) {
			cursor_set_line(to, true, false, times_line_wraps(to));
		} else {
			cursor_set_line(to, true, false);
		}
	}
	if (p_shift) {
		finish_shift_selection();
	}
	update();
}

void TextEdit::_caret_down(bool p_shift) {
	if (p_shift) {
		begin_shift_selection();
	}
	const int w = get_line_wrap_index_at_col(caret.line, caret.column);
	// With hiding on, the last line of the text may be inside a fold, so the last visible one ends
	// the movement. There the caret goes to the end of the line.
	const int last_line = hiding_enabled ? last_unhidden_line() : text.size() - 1;
	if (w < times_line_wraps(caret.line)) {
		cursor_set_line(caret.line, true, false, w + 1);
	} else if (caret.line == last_line) {
		cursor_set_column(text[caret.line].length());
	} else {
		cursor_set_line(caret.line + num_lines_from(CLAMP(caret.line + 1, 0, text.size() - 1), 1), true, false);
	}
	if (p_shift) {
		finish_shift_selection();
	}
	update();
}

void TextEdit::_scroll_one_row(bool p_down) {
	VScrollBar *v_scroll = v_scroll_part.get();
	// A smooth scroll still running would pull the view back to its own target on the next step.
	smooth_scroll_running = false;
	minimap_pressed = false;
	set_v_scroll(bar_value(v_scroll) + (p_down ? 1 : -1));
	// With a selection the view scrolls alone and the caret keeps its place.
	if (selection.active) {
		return;
	}
	const int caret_row = get_line_wrap_index_at_col(caret.line, caret.column);
	// The caret is moved just far enough to be in view again: to the last visible row after
	// scrolling up and to the first after scrolling down. Line and wrapped row are both compared,
	// since one line may cross the edge of the view.
	if (!p_down) {
		int last_row;
		num_lines_from_rows(first_visible_line(), caret.first_wrap, visible_row_count(), last_row);
		const int last = last_fully_visible_line();
		if (caret.line > last || (caret.line == last && caret_row > last_row)) {
			cursor_set_line(last, false, false, last_row);
		}
	} else {
		const int first = first_visible_line();
		if (caret.line < first || (caret.line == first && caret_row < caret.first_wrap)) {
			cursor_set_line(first, false, false, caret.first_wrap);
		}
	}
}

void TextEdit::_menu_at_caret() {
	// Runs first, as it may change the first line and the offsets that the position is worked out
	// from.
	keep_cursor_visible();
	const int line_count = text.size();
	const int s = CLAMP(caret.first_line, 0, line_count - 1);
	int row = caret.line - s - caret.first_wrap;
	for (int i = s; i < caret.line; i++) {
		row += is_line_hidden(i) ? -1 : times_line_wraps(i);
	}
	std::vector<String> rows = get_wrap_rows_text(caret.line);
	size_t first_row = 0;
	int column = caret.column;
	// Passes the wrapped rows before the caret's own, which leaves column as the position inside
	// that row.
	while (rows.size() - first_row > 1 && column >= rows[first_row].length()) {
		column -= rows[first_row].length();
		first_row++;
		row++;
	}
	const int R = _row_height();
	const double fraction = scroll_fraction(bar_value(v_scroll_part.get()));
	// The extra row puts the menu below the caret's row: row 3 with a fraction of 0.25 and rows of
	// 20 pixels gives 20 * 3.75 = 75.
	const int y = int(double(R) * (double(row) - fraction + 1));
	int x = int(style_margin(theme_cache.normal_style, MARGIN_LEFT) + float(theme_cache.line_number_px) +
			float(theme_cache.breakpoint_gutter_px) + float(theme_cache.fold_gutter_px) - float(caret.x_offset));
	const Ref<Font> &font = theme_cache.font;
	if (font.is_valid()) {
		const String &shown = rows[first_row];
		for (int i = 0; i < column && i < shown.length(); i++) {
			x = int(float(x) + font->get_char_size(shown[i], 0).width);
		}
		x = int(float(x) + float(get_indent_level(caret.line)) * font->get_char_size(' ', 0).width);
	}
	_popup_menu_at(Point2(float(x), float(y)));
}

// ---- Indentation of lines ----

void TextEdit::indent_lines() {
	begin_complex_operation();
	int offset = 1;
	int from = caret.line;
	int to = caret.line;
	if (selection.active) {
		from = selection.from_line;
		to = selection.to_line;
		// A selection that ends in column 0 holds nothing of its last line, so that line is not
		// indented and the columns are not moved.
		if (selection.to_column == 0) {
			to--;
			offset = 0;
		}
	}
	for (int i = from; i <= to; i++) {
		const String line_text = text[i];
		// Empty lines in a selection stay empty and do not gain a lone tab.
		if (selection.active && line_text.empty()) {
			continue;
		}
		set_line(i, "\t" + line_text);
	}
	if (selection.active) {
		// The one tab put in front moves the columns by one, so the selection still covers the
		// same characters.
		select(selection.from_line, selection.from_column + offset, selection.to_line, selection.to_column + offset);
	}
	cursor_set_column(caret.column + offset, false);
	end_complex_operation();
	update();
}

// Every line gives up one level; the selection's ends and the caret move left by what
// their own lines lost, so that none is left past the end of its line.
void TextEdit::unindent_lines() {
	// The caret column and the selection bounds are copied before the edits, so the new positions
	// are worked out from the old ones.
	const int caret_column = caret.column;
	begin_complex_operation();
	int from = caret.line;
	int to = caret.line;
	const bool had_selection = selection.active;
	const int from_line = selection.from_line;
	const int from_column = selection.from_column;
	const int to_line = selection.to_line;
	const int to_column = selection.to_column;
	if (had_selection) {
		from = from_line;
		to = to_line;
		if (to_column == 0) {
			to--;
		}
	}
	const int unit = MAX(1, indent_size);
	std::map<int, int> removed;
	for (int i = from; i <= to; i++) {
		const String line_text = text[i];
		int r = 0;
		if (line_text.begins_with("\t")) {
			r = 1;
		} else if (line_text.begins_with(" ")) {
			// Spaces go back to the previous multiple of the unit: with a unit of 4, six lose 2
			// and four lose 4. A tab counts as one character.
			r = text_edit_first_non_blank_column(line_text) % unit;
			if (r == 0) {
				r = unit;
			}
		}
		if (r > 0) {
			set_line(i, line_text.substr(r, line_text.length() - r));
			removed[i] = r;
		}
	}
	// Lines that lost nothing have no entry in the map and give 0.
	const auto lost = [&removed](int p_line) {
		const auto it = removed.find(p_line);
		return it == removed.end() ? 0 : it->second;
	};
	if (had_selection) {
		select(from_line, MAX(0, from_column - lost(from_line)), to_line, MAX(0, to_column - lost(to_line)));
	}
	// The maximum with 0 covers ends that stood inside the removed blanks: a caret at column 1
	// that loses 4 ends at 0.
	cursor_set_column(MAX(0, caret_column - lost(caret.line)), false);
	end_complex_operation();
	update();
}
