/*
 * Edits one line of text by turning keys, mouse, clipboard, menu and drops into a few primitives,
 * append_at_cursor, delete_text and delete_char_at_cursor, which keep text, caret, scroll position
 * and running width together. Reporting is a separate step: _text_changed emits the signal and
 * saves an undo state, at once for typing and through a deferred call for delete_text and pasting.
 * scroll_offset is the index of the first character drawn, and set_cursor_position moves it to
 * keep the caret in view. Hit testing and _draw step through the text from that index.
 */
#include "scene/gui/line_edit.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/translation.h"
#include "scene/gui/glyph_batch_drawer.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/label.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

namespace {

// The keys without a character that the field reads.
constexpr uint32_t K_BACKSPACE = SPKEY | 0x04;
constexpr uint32_t K_DELETE = SPKEY | 0x08;
constexpr uint32_t K_MENU = SPKEY | 0x2E;
// These keypad keys move the caret when their event carries no character; otherwise they are left
// to type their digit. _handle_edit_key makes that test.
constexpr uint32_t K_KP_1 = SPKEY | 0x87;
constexpr uint32_t K_KP_4 = SPKEY | 0x8A;
constexpr uint32_t K_KP_6 = SPKEY | 0x8C;
constexpr uint32_t K_KP_7 = SPKEY | 0x8D;

// Word boundaries: punctuation, space and tab separate words; "_" belongs to them.
bool is_symbol(CharType c) {
	// '_' is excluded first because it lies between '[' and '`'. Characters past ASCII count as
	// parts of words, so an accented letter does not split one.
	return c != '_' && ((c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~') || c == '\t' || c == ' ');
}

// This helper and the ones below answer 0 or an empty size for a missing style box or texture, so
// the sums built on them need no checks.
float style_offset_x(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_offset().x : 0.0f;
}

float style_margin(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

float style_offset_from_top(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_offset().y : 0.0f;
}

Size2 style_min(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

int texture_width(const Ref<Texture> &p_texture) {
	return p_texture.is_valid() ? p_texture->get_width() : 0;
}

} // namespace

LineEdit::LineEdit() {
	// Gives the history its first entry, the empty text, so that the first edit leaves two states
	// and can be undone.
	push_undo_state();
	deselect();
	set_focus_mode(FOCUS_ALL);
	set_default_cursor_shape(CURSOR_IBEAM);
	set_mouse_filter(MOUSE_FILTER_STOP);

	Timer *caret_blink_timer = new_object<Timer>();
	caret_blink_timer_part = caret_blink_timer;
	add_child(caret_blink_timer);
	caret_blink_timer->set_wait_time(caret_blink_speed);
	caret_blink_timer->connect("timeout", this, "_toggle_draw_caret");
	cursor_set_blink_enabled(false);

	context_menu_enabled = true;
	PopupMenu *menu = new_object<PopupMenu>();
	menu_part = menu;
	add_child(menu);
	// Set before the menu is built, because build_context_menu adds the editing items for an
	// editable field only.
	editable = true;
	build_context_menu();
	minimum_size_changed();
	update();
	menu->connect("id_pressed", this, "menu_option");
	expand_to_text_length = false;
}

LineEdit::~LineEdit() {}

// Measuring.

CharType LineEdit::_measured(int p_index) const {
	// In a secret field each index answers with the same secret character, or 0 if there is none,
	// so measuring matches what is drawn. Otherwise p_index has to lie inside the text.
	if (secret) {
		return secret_character.length() ? secret_character[0] : 0;
	}
	return text[p_index];
}

int LineEdit::_char_width(const Ref<Font> &p_font, CharType p_char, CharType p_next) const {
	return p_font.is_valid() ? gui_int(p_font->get_char_size(p_char, p_next).x) : 0;
}

// The sum is truncated after each character, so three advances of 7.6 give 7, 14 and 21, not 22.
// append_at_cursor extends the width in the same steps, and may do so while text_width_font names
// the font that made the sum. A null font there means that the width has to be summed anew.
void LineEdit::recompute_text_width() {
	text_width = 0;
	text_width_font.unref();
	const Ref<Font> font = get_font("font");
	if (font.is_null()) {
		return;
	}
	text_width_font = font;
	const int len = text.length();
	for (int i = 0; i < len; i++) {
		text_width = gui_int(float(text_width) + font->get_char_size(_measured(i)).x);
	}
}

// Summed in the same steps as text_width, whose place it takes in _draw while the placeholder is
// shown.
void LineEdit::recompute_placeholder_width() {
	placeholder_width = 0;
	const Ref<Font> font = get_font("font");
	if (font.is_null()) {
		return;
	}
	const int len = translated_placeholder.length();
	for (int i = 0; i < len; i++) {
		placeholder_width = gui_int(float(placeholder_width) + font->get_char_size(translated_placeholder[i]).x);
	}
}

// An empty or read-only field has nothing to clear, so the button takes up no room there.
bool LineEdit::_clear_button_shown() const {
	return !text.empty() && editable && clear_button_enabled;
}

// The pixel at which the character at scroll_offset starts; caret_pixel_x and move_cursor_to_pixel
// count on from it.
int LineEdit::_align_offset() const {
	const Ref<StyleBox> style = get_stylebox("normal");
	const float width = get_size().x;
	switch (align) {
		case ALIGN_FILL:
		case ALIGN_LEFT:
			return gui_int(style_offset_x(style));
		case ALIGN_CENTER: {
			int offset;
			// Scrolled text starts at the left edge; centring applies to text shown from its first
			// character. A width of 200 and a text of 60 then give 70.
			if (scroll_offset != 0) {
				offset = gui_int(style_offset_x(style));
			} else {
				offset = gui_int(width - float(text_width)) / 2;
			}
			// Centred text gives way by half the icon and the right margin: with an icon of 16 and
			// a margin of 4, 70 becomes 58, the same place _draw finds as (200 - 60 - 16 - 8) / 2.
			if (_clear_button_shown()) {
				offset -= gui_int(float(texture_width(get_icon("clear")) / 2) + style_margin(style, MARGIN_RIGHT));
			}
			return offset;
		}
		case ALIGN_RIGHT: {
			// With a width of 200, a margin of 4 and a text of 60 this gives 136; a clear icon of
			// 16 with its margin moves it to 116.
			int offset = gui_int(width - style_margin(style, MARGIN_RIGHT) - float(text_width));
			if (_clear_button_shown()) {
				offset -= gui_int(style_margin(style, MARGIN_RIGHT) + float(texture_width(get_icon("clear"))));
			}
			return offset;
		}
	}
	return 0;
}

// Caret and scrolling.

void LineEdit::set_cursor_position(int p_pos) {
	// Positions outside the text are clamped, so callers may pass caret_position - 1 or + 1
	// without looking at the ends. The selection is left alone: callers that extend it do so after
	// this call.
	const int len = text.length();
	if (p_pos > len) {
		p_pos = len;
	}
	if (p_pos < 0) {
		p_pos = 0;
	}
	caret_position = p_pos;

	// Outside the tree the view is not measured; the scroll position just follows the caret, and a
	// resize works it out again from 0.
	if (!is_inside_tree()) {
		scroll_offset = caret_position;
		return;
	}

	const Ref<StyleBox> style = get_stylebox("normal");
	const Ref<Font> font = get_font("font");

	// The caret is at or before the first visible character. Scrolling to one before the caret
	// keeps its left neighbour in view.
	if (caret_position <= scroll_offset) {
		scroll_offset = MAX(caret_position - 1, 0);
	} else {
		int usable = gui_int(get_size().x - style_min(style).x);
		if (_clear_button_shown()) {
			usable -= texture_width(get_icon("clear"));
		} else if (right_icon.is_valid()) {
			usable -= right_icon->get_width();
		}
		// The margins and the icon leave no room, so the caret is stored and the scroll position
		// stays.
		if (usable < 0) {
			return;
		}
		if (font.is_valid()) {
			int sum = 0;
			// Walks left from the caret while the widths fit; candidate ends as the leftmost start
			// that still shows the caret. With 50 usable pixels, 8 characters of 10, the caret at
			// the end and a scroll of 0, the sum reaches 50 at index 3 and 60 at index 2, so the
			// view starts at 3. If everything back to scroll_offset fits, candidate equals it and
			// nothing scrolls.
			int candidate = -1;
			for (int i = caret_position; i >= scroll_offset; i--) {
				if (i < len) {
					const CharType next = i + 1 < len ? _measured(i + 1) : 0;
					sum = gui_int(float(sum) + font->get_char_size(_measured(i), next).x);
				}
				if (sum > usable) {
					break;
				}
				candidate = i;
			}
			if (candidate >= 0 && candidate != scroll_offset) {
				scroll_offset = candidate;
			}
		}
	}
	update();
}

// A caret left of the scroll position gives the start of the visible text, because the loop then
// does not run.
int LineEdit::caret_pixel_x() const {
	const Ref<Font> font = get_font("font");
	int x = _align_offset();
	for (int i = scroll_offset; i < caret_position && i < text.length(); i++) {
		if (font.is_valid()) {
			x = gui_int(float(x) + font->get_char_size(_measured(i)).x);
		}
	}
	return x;
}

// Puts the caret before the character under p_x. With a start at 4 and characters of 10, pixel 20
// lies in the second one (14 to 24), so the caret goes to 1. Right of the text it goes to the end.
// Left of it, it goes to scroll_offset, and set_cursor_position then scrolls back by one, which is
// how a drag past the left edge scrolls.
void LineEdit::move_cursor_to_pixel(int p_x) {
	const Ref<Font> font = get_font("font");
	int offset = _align_offset();
	const int len = text.length();
	int i = scroll_offset;
	for (; i < len; i++) {
		offset += _char_width(font, _measured(i));
		if (offset > p_x) {
			break;
		}
	}
	set_cursor_position(i);
}

// History.

void LineEdit::push_undo_state() {
	// Width and scroll position are saved with the text, so _restore_state has nothing to measure.
	TextState state;
	state.caret_position = caret_position;
	state.scroll_offset = scroll_offset;
	state.text_width = text_width;
	state.text = text;
	undo_stack.push_back(state);
	// States are pushed only while the newest one is current, so no position moves.
	while (int(undo_stack.size()) > MAX_HISTORY) {
		undo_stack.pop_front();
	}
}

void LineEdit::reset_text() {
	deselect();
	undo_stack.clear();
	undo_stack_pos = -1;
	// Pushed while the old text is still in place, so that text becomes the oldest state and an
	// undo after set_text or clear brings it back.
	push_undo_state();
	text_width = 0;
	text_width_font.unref();
	caret_position = 0;
	scroll_offset = 0;
	text = String();
	update();
}

void LineEdit::emit_text_changed() {
	emit_signal("text_changed", text);
	// Lowered after the signal, so while a queued report runs, a deletion made by a handler does
	// not queue another one.
	text_changed_pending = false;
}

// Ends an edit: the signal goes first and the state is saved after it, so a text altered by a
// handler is the one saved. After an undo, the states past the current one are dropped before the
// push: with 5 states and the position at 2, states 3 and 4 go and the new state becomes 3.
void LineEdit::_text_changed() {
	if (expand_to_text_length) {
		minimum_size_changed();
	}
	emit_text_changed();
	if (undo_stack_pos >= 0) {
		undo_stack.erase(undo_stack.begin() + undo_stack_pos + 1, undo_stack.end());
		undo_stack_pos = -1;
	}
	push_undo_state();
}

// Called after the text may have become shorter. A selection from 4 to 8 in a text of 3 is pulled
// in to 3 and 3, holds no character any more and is dropped.
void LineEdit::_clamp_selection() {
	if (!selection.active) {
		return;
	}
	const int len = text.length();
	selection.end = MIN(selection.end, len);
	selection.begin = MIN(selection.begin, selection.end);
	if (selection.begin == selection.end) {
		deselect();
	}
}

// The order matters: the text comes first because clamping reads its length, and the scroll
// position comes before set_cursor_position, which starts from it. The signal is emitted through
// emit_text_changed, because _text_changed would drop the redo states and push a new one.
void LineEdit::_restore_state(const TextState &p_state) {
	text = p_state.text;
	// The saved width may stem from another font or from subtraction, so append_at_cursor must not
	// extend it.
	text_width_font.unref();
	// A selection of the text that was there must not reach past the text restored.
	_clamp_selection();
	text_width = p_state.text_width;
	scroll_offset = p_state.scroll_offset;
	set_cursor_position(p_state.caret_position);
	if (expand_to_text_length) {
		minimum_size_changed();
	}
	emit_text_changed();
}

// A position of -1 means that the newest state is the current one. With 3 states the first undo
// sets the position to 2 and steps to 1, the second reaches 0, and there undoing stops.
void LineEdit::undo_text_state() {
	if (undo_stack_pos < 0) {
		if (undo_stack.size() < 2) {
			return;
		}
		undo_stack_pos = int(undo_stack.size()) - 1;
	} else if (undo_stack_pos == 0) {
		return;
	}
	undo_stack_pos--;
	// A copy: the handlers of the signal may change the history.
	const TextState state = undo_stack[undo_stack_pos];
	_restore_state(state);
}

void LineEdit::redo_text_state() {
	// Nothing lies ahead at -1 or at the newest state. After the last redo the position stays at
	// the newest index, where the next edit finds no later states to drop.
	if (undo_stack_pos < 0 || undo_stack_pos == int(undo_stack.size()) - 1) {
		return;
	}
	undo_stack_pos++;
	const TextState state = undo_stack[undo_stack_pos];
	_restore_state(state);
}

// Editing.

void LineEdit::_queue_text_changed() {
	// Several deletions before the deferred call runs share one report and one undo state. Outside
	// the tree the flag alone is raised, and NOTIFICATION_ENTER_TREE queues the call.
	if (text_changed_pending) {
		return;
	}
	if (is_inside_tree()) {
		call_deferred("_text_changed");
	}
	text_changed_pending = true;
}

void LineEdit::set_text(const String &p_text) {
	// A copy: the argument may be this field's own text, which the reset empties.
	const String new_text = p_text;
	// Text set this way emits no text_changed. A text over max_length is refused by
	// append_at_cursor, which leaves the field empty and emits text_change_rejected.
	reset_text();
	append_at_cursor(new_text);
	push_undo_state();
	if (expand_to_text_length) {
		minimum_size_changed();
	}
	update();
	// append_at_cursor left the caret behind the new text; here it returns to the start, so the
	// beginning is shown.
	caret_position = 0;
	scroll_offset = 0;
}

// Unlike set_text, this reports the change and saves the empty text as a state. A focused field
// also hands the emptied text to the virtual keyboard.
void LineEdit::clear() {
	reset_text();
	_text_changed();
	if (has_focus()) {
		request_virtual_keyboard();
	}
}

// Inserts at the caret and moves the caret behind the new text; reporting and saving are left to
// the caller. A text that would pass max_length is refused whole: with a limit of 5, adding "def"
// to "abc" changes nothing, and callers compare lengths to find that out. A limit of 0 means no
// limit.
void LineEdit::append_at_cursor(const String &p_text) {
	if (max_length > 0 && text.length() + p_text.length() > max_length) {
		emit_signal("text_change_rejected");
		return;
	}
	const int old_length = text.length();
	const bool at_end = caret_position == old_length;
	// right(n) is the text from index n on, so the two halves meet at the caret without overlap.
	text = text.left(caret_position) + p_text + text.right(caret_position);
	// The width is summed character by character from the start, so characters added at
	// the end extend a width that is still that sum; anything else is summed again.
	const Ref<Font> font = at_end && text_width_font.is_valid() ? get_font("font") : Ref<Font>();
	if (font.is_valid() && font == text_width_font) {
		for (int i = old_length; i < text.length(); i++) {
			text_width = gui_int(float(text_width) + font->get_char_size(_measured(i)).x);
		}
	} else {
		recompute_text_width();
	}
	set_cursor_position(caret_position + p_text.length());
}

// Removes the characters from p_from_column up to, but not including, p_to_column. An invalid
// range is an error and changes nothing.
void LineEdit::delete_text(int p_from_column, int p_to_column) {
	ERR_FAIL_COND(p_from_column < 0 || p_from_column > p_to_column || p_to_column > text.length());
	// Subtracting truncates differently from summing: 21 less 7.6 gives 13, while two such
	// characters measure 14. With no font on record, the next append measures the whole text
	// again.
	text_width_font.unref();
	if (!text.empty()) {
		const Ref<Font> font = get_font("font");
		if (font.is_valid() && p_from_column != p_to_column) {
			// Runs before the erase, while the characters to be measured are still in the text.
			for (int i = p_from_column; i < p_to_column; i++) {
				text_width = gui_int(float(text_width) - font->get_char_size(_measured(i)).x);
			}
		}
	} else {
		text_width = 0;
	}
	text.erase(p_from_column, p_to_column - p_from_column);
	_clamp_selection();
	const int len = text.length();
	// A caret behind the range moves back by its length, and one inside goes to its start: after
	// deleting 2 to 5, a caret at 7 stands at 4 and a caret at 4 stands at 2.
	if (caret_position > p_to_column) {
		caret_position -= p_to_column - p_from_column;
	} else if (caret_position >= p_from_column) {
		caret_position = p_from_column;
	}
	if (caret_position > len) {
		caret_position = len;
	}
	if (scroll_offset > caret_position) {
		scroll_offset = caret_position;
	}
	// Centred and right-aligned text also scrolls back by the number of characters removed, so
	// that hidden ones move into view, down to 0.
	if (align == ALIGN_CENTER || align == ALIGN_RIGHT) {
		scroll_offset = CLAMP(scroll_offset - (p_to_column - p_from_column), 0, MAX(len - 1, 0));
		if (len <= 1) {
			scroll_offset = 0;
		}
	}
	_queue_text_changed();
}

// Works like Backspace and reports at once, where delete_text defers the report. The width is
// taken off before the erase because _measured reads the character that is about to go.
void LineEdit::delete_char_at_cursor() {
	if (text.empty() || caret_position == 0) {
		return;
	}
	const Ref<Font> font = get_font("font");
	if (font.is_valid()) {
		text_width = gui_int(float(text_width) - font->get_char_size(_measured(caret_position - 1)).x);
	}
	text_width_font.unref();
	text.erase(caret_position - 1, 1);
	set_cursor_position(caret_position - 1);
	if (align == ALIGN_CENTER || align == ALIGN_RIGHT) {
		const int len = text.length();
		if (scroll_offset <= 0) {
			scroll_offset = 0;
		} else {
			scroll_offset = CLAMP(scroll_offset - 1, 0, MAX(len - 1, 0));
			if (len <= 1) {
				scroll_offset = 0;
			}
		}
	}
	_text_changed();
}

// Selection.

void LineEdit::select(int p_from, int p_to) {
	// select(0, 0) asks for no selection, and an end below 0 or past the text means the end of the
	// text: select(2, -1) in "hello" selects "llo". An empty or reversed range leaves the present
	// selection as it is. The caret does not move.
	if (!selecting_enabled) {
		return;
	}
	if (p_from == 0 && p_to == 0) {
		deselect();
		return;
	}
	const int len = text.length();
	if (len == 0) {
		return;
	}
	p_from = CLAMP(p_from, 0, len);
	if (p_to < 0 || p_to > len) {
		p_to = len;
	}
	if (p_from >= p_to) {
		return;
	}
	selection.begin = p_from;
	selection.end = p_to;
	selection.active = true;
	selection.dragging = false;
	selection.by_word = false;
	update();
}

void LineEdit::select_all() {
	if (!selecting_enabled || text.empty()) {
		return;
	}
	selection.begin = 0;
	selection.end = text.length();
	selection.active = true;
	update();
}

// Clears the anchor and the drag state too, so code that starts a drag has to set them after this
// call. The time of the last double click is kept, because the third press of a triple click
// deselects first and still needs it.
void LineEdit::deselect() {
	selection.begin = 0;
	selection.end = 0;
	selection.anchor = 0;
	selection.active = false;
	selection.dragging = false;
	selection.by_word = false;
	update();
}

void LineEdit::delete_selection() {
	if (selection.active) {
		delete_text(selection.begin, selection.end);
	}
	deselect();
}

// Runs before the caret moves. With Shift and no selection, the present caret becomes the fixed
// end; with a selection, the old anchor stays; without Shift the selection is dropped. At 3, Shift
// with Right sets the anchor to 3, and after the move 3 to 4 is selected.
void LineEdit::anchor_selection_for_move(bool p_shift) {
	if (selection.active && !p_shift) {
		deselect();
	}
	if (!selection.active) {
		if (p_shift) {
			selection.anchor = caret_position;
		} else {
			deselect();
		}
	}
}

// The caret may stand on either side of the anchor, hence the minimum and maximum. Back on the
// anchor, it selects nothing.
void LineEdit::extend_selection_to_cursor() {
	if (!selecting_enabled) {
		return;
	}
	selection.begin = MIN(caret_position, selection.anchor);
	selection.end = MAX(caret_position, selection.anchor);
	selection.active = selection.begin != selection.end;
}

// Clipboard.

void LineEdit::copy_selection() {
	if (selection.active && !secret && OS::get_singleton()) {
		OS::get_singleton()->set_clipboard(text.substr(selection.begin, selection.end - selection.begin));
	}
}

// editable is not checked here: the menu, the shortcut and the Delete key check it before calling.
void LineEdit::cut_selection() {
	if (!selection.active || secret) {
		return;
	}
	copy_selection();
	delete_selection();
	update();
}

void LineEdit::paste_clipboard() {
	if (!OS::get_singleton()) {
		return;
	}
	const String clip = OS::get_singleton()->get_clipboard();
	String cleaned;
	for (int i = 0; i < clip.length(); i++) {
		// Characters below 32 are dropped, since the field holds a single line: "a", a newline and
		// "b" arrive as "ab". A clipboard with nothing else leaves text and selection alone.
		if (clip[i] >= 32) {
			cleaned += String::chr(clip[i]);
		}
	}
	if (cleaned.empty()) {
		return;
	}
	// The selection goes first, so the caret stands where it began and the length limit is applied
	// to what remains.
	if (selection.active) {
		delete_text(selection.begin, selection.end);
		deselect();
	}
	append_at_cursor(cleaned);
	// Every paste reports and saves a state, also one that kept the length: a pending
	// flag raised without a queued call would silence the field for good.
	_queue_text_changed();
}

// Receives the ids of the menu items and is bound for direct calls too, so editable is checked
// here although a read-only menu lacks the editing items.
void LineEdit::menu_option(int p_option) {
	switch (p_option) {
		case MENU_CUT:
			if (editable) {
				cut_selection();
			}
			break;
		case MENU_COPY:
			copy_selection();
			break;
		case MENU_PASTE:
			if (editable) {
				paste_clipboard();
			}
			break;
		case MENU_CLEAR:
			if (editable) {
				clear();
			}
			break;
		case MENU_SELECT_ALL:
			select_all();
			break;
		case MENU_UNDO:
			if (editable) {
				undo_text_state();
			}
			break;
		case MENU_REDO:
			if (editable) {
				redo_text_state();
			}
			break;
		default:
			break;
	}
}

// Accessors.

void LineEdit::set_align(Align p_align) {
	ERR_FAIL_INDEX((int)p_align, 4);
	align = p_align;
	update();
}

void LineEdit::set_placeholder(const String &p_text) {
	placeholder_text = p_text;
	translated_placeholder = tr(placeholder_text);
	// Measures the translated text, so it has to follow the translation; a change of language
	// repeats both steps.
	recompute_placeholder_width();
	update();
}

void LineEdit::set_placeholder_alpha(float p_alpha) {
	placeholder_alpha = p_alpha;
	update();
}

void LineEdit::set_expand_to_text_length(bool p_enable) {
	expand_to_text_length = p_enable;
	minimum_size_changed();
	scroll_offset = 0;
}

void LineEdit::set_max_length(int p_max_length) {
	ERR_FAIL_COND(p_max_length < 0);
	max_length = p_max_length;
	// A text longer than the new limit keeps its first characters rather than vanishing.
	if (max_length > 0 && text.length() > max_length) {
		set_text(text.left(max_length));
		// Nor may an undo bring the longer text back.
		undo_stack.clear();
		push_undo_state();
		emit_signal("text_change_rejected");
		return;
	}
	// Even a text that fits goes through the reset: the caret returns to 0, the selection goes and
	// the history starts again.
	set_text(text);
}

void LineEdit::set_editable(bool p_editable) {
	if (editable == p_editable) {
		return;
	}
	editable = p_editable;
	// The editing items and the clear button exist for an editable field only, so the menu and the
	// minimum size follow the setting.
	build_context_menu();
	minimum_size_changed();
	update();
}

void LineEdit::set_secret(bool p_secret) {
	secret = p_secret;
	// Secret characters have widths of their own, so the stored width is replaced.
	recompute_text_width();
	update();
}

void LineEdit::set_secret_character(const String &p_string) {
	ERR_FAIL_COND(p_string.length() != 1);
	secret_character = p_string;
	recompute_text_width();
	update();
}

void LineEdit::set_clear_button_enabled(bool p_enable) {
	if (clear_button_enabled == p_enable) {
		return;
	}
	clear_button_enabled = p_enable;
	minimum_size_changed();
	update();
}

void LineEdit::set_shortcut_keys_enabled(bool p_enable) {
	shortcut_keys_enabled = p_enable;
	build_context_menu();
}

void LineEdit::set_selecting_enabled(bool p_enable) {
	selecting_enabled = p_enable;
	if (!selecting_enabled) {
		deselect();
	}
	build_context_menu();
}

void LineEdit::set_right_icon(const Ref<Texture> &p_icon) {
	if (right_icon == p_icon) {
		return;
	}
	right_icon = p_icon;
	minimum_size_changed();
	update();
}

// Emptied and filled again when editable, selecting_enabled or shortcut_keys_enabled is set,
// because these decide which items and keys it has. Choosing an item leads to menu_option with the
// id given here.
void LineEdit::build_context_menu() {
	PopupMenu *menu = menu_part.get();
	if (!menu) {
		return;
	}
	menu->clear();
	// With shortcuts switched off, the items stay but get the key 0.
	const auto accel = [this](uint32_t p_key) { return shortcut_keys_enabled ? p_key : 0u; };
	if (editable) {
		menu->add_item(tool_tr("Cut"), MENU_CUT, accel(KEY_MASK_CMD | 'X'));
	}
	menu->add_item(tool_tr("Copy"), MENU_COPY, accel(KEY_MASK_CMD | 'C'));
	if (editable) {
		menu->add_item(tool_tr("Paste"), MENU_PASTE, accel(KEY_MASK_CMD | 'V'));
	}
	menu->add_separator();
	if (selecting_enabled) {
		menu->add_item(tool_tr("Select All"), MENU_SELECT_ALL, accel(KEY_MASK_CMD | 'A'));
	}
	if (editable) {
		menu->add_item(tool_tr("Clear"), MENU_CLEAR);
		menu->add_separator();
		menu->add_item(tool_tr("Undo"), MENU_UNDO, accel(KEY_MASK_CMD | 'Z'));
		menu->add_item(tool_tr("Redo"), MENU_REDO, accel(KEY_MASK_CMD | KEY_MASK_SHIFT | 'Z'));
	}
}

// Caret blink and the virtual keyboard.

void LineEdit::cursor_set_blink_enabled(bool p_enable) {
	caret_blink_enabled = p_enable;
	Timer *caret_blink_timer = caret_blink_timer_part.get();
	// The timer runs while the field has focus; without focus the setting is just stored, and
	// NOTIFICATION_FOCUS_ENTER starts the timer.
	if (has_focus() && caret_blink_timer) {
		if (p_enable) {
			caret_blink_timer->start();
		} else {
			caret_blink_timer->stop();
		}
	}
	// Stopping the timer may catch the caret in its hidden phase, so it is shown again.
	draw_caret = true;
}

void LineEdit::cursor_set_blink_speed(float p_speed) {
	ERR_FAIL_COND(p_speed <= 0);
	caret_blink_speed = p_speed;
	if (Timer *caret_blink_timer = caret_blink_timer_part.get()) {
		caret_blink_timer->set_wait_time(p_speed);
	}
}

float LineEdit::cursor_get_blink_speed() const {
	const Timer *caret_blink_timer = caret_blink_timer_part.get();
	// The timer's own value is preferred; the stored one answers if the timer is gone.
	return caret_blink_timer ? caret_blink_timer->get_wait_time() : caret_blink_speed;
}

// Called by the blink timer. The state flips even if nobody can see it, but a redraw is asked for
// only when the caret would show.
void LineEdit::_toggle_draw_caret() {
	draw_caret = !draw_caret;
	if (is_visible_in_tree() && has_focus() && window_has_focus) {
		update();
	}
}

// Keeps the caret visible during input: it is switched on, and stopping and starting the timer
// begins a full interval again.
void LineEdit::restart_caret_blink() {
	if (!caret_blink_enabled) {
		return;
	}
	draw_caret = true;
	if (has_focus()) {
		if (Timer *caret_blink_timer = caret_blink_timer_part.get()) {
			caret_blink_timer->stop();
			caret_blink_timer->start();
		}
		update();
	}
}

void LineEdit::request_virtual_keyboard() {
	OS *os = OS::get_singleton();
	if (!os || !os->has_virtual_keyboard() || !virtual_keyboard_enabled) {
		return;
	}
	// The last two arguments are the selected range, or the caret and -1 when nothing is selected.
	if (selection.active) {
		os->show_virtual_keyboard(text, get_global_rect(), false, max_length, selection.begin, selection.end);
	} else {
		os->show_virtual_keyboard(text, get_global_rect(), false, max_length, caret_position, -1);
	}
}

// Notifications.

void LineEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_THEME_CHANGED:
		case NOTIFICATION_EXIT_TREE: {
			// Another font may measure the text from now on.
			text_width_font.unref();
		} break;
		case NOTIFICATION_ENTER_TREE: {
			text_width_font.unref();
			// A change made before the field entered the tree still reports once.
			if (text_changed_pending) {
				call_deferred("_text_changed");
			}
		} break;
		case NOTIFICATION_RESIZED: {
			// Starting from 0 lets a wider field show text that had been scrolled away.
			// set_cursor_position alone would not move the view left while the caret stays inside
			// it; from 0 it scrolls just as far as the caret needs.
			scroll_offset = 0;
			set_cursor_position(caret_position);
		} break;
		case NOTIFICATION_FOCUS_ENTER: {
			Timer *caret_blink_timer = caret_blink_timer_part.get();
			if (caret_blink_enabled && caret_blink_timer) {
				caret_blink_timer->start();
			} else {
				draw_caret = true;
			}
			if (OS *os = OS::get_singleton()) {
				os->set_ime_active(true);
				const float h = get_minimum_size().y;
				// A first estimate that takes each character to be as wide as the minimum height;
				// _draw sets the position again from the text it has drawn.
				os->set_ime_position(get_global_position() + Point2(float(caret_position) * h, h));
			}
			request_virtual_keyboard();
		} break;
		case NOTIFICATION_FOCUS_EXIT: {
			Timer *caret_blink_timer = caret_blink_timer_part.get();
			if (caret_blink_enabled && caret_blink_timer) {
				caret_blink_timer->stop();
			}
			OS *os = OS::get_singleton();
			if (os) {
				os->set_ime_position(Point2());
				os->set_ime_active(false);
			}
			// Unfinished input goes with the focus, as _draw would otherwise keep showing it.
			ime_text = String();
			ime_selection = Point2();
			if (os && os->has_virtual_keyboard() && virtual_keyboard_enabled) {
				os->hide_virtual_keyboard();
			}
		} break;
		case NOTIFICATION_WM_FOCUS_IN: {
			draw_caret = true;
			window_has_focus = true;
			update();
		} break;
		case NOTIFICATION_WM_FOCUS_OUT: {
			draw_caret = false;
			window_has_focus = false;
			update();
		} break;
		case NOTIFICATION_TRANSLATION_CHANGED: {
			translated_placeholder = tr(placeholder_text);
			recompute_placeholder_width();
			update();
		} break;
		case NOTIFICATION_OS_IME_UPDATE: {
			if (has_focus() && OS::get_singleton()) {
				ime_text = OS::get_singleton()->get_ime_text();
				ime_selection = OS::get_singleton()->get_ime_selection();
				update();
			}
		} break;
		case NOTIFICATION_DRAG_END: {
			// Also covers a drag that was dropped elsewhere or given up, so that a later drop from
			// another source does not remove this field's selection.
			dragging_own_selection = false;
		} break;
		case NOTIFICATION_DRAW: {
			_draw();
		} break;
		default:
			break;
	}
}

// Registration.

void LineEdit::register_methods() {
	const StringName cls = get_class_static();
	// _text_changed is called deferred, and _toggle_draw_caret and menu_option through signals,
	// all by name. The field itself depends on these bindings, not just scripts.
	ClassDB::bind_method("_text_changed", &LineEdit::_text_changed);
	ClassDB::bind_method("_toggle_draw_caret", &LineEdit::_toggle_draw_caret);
	ClassDB::bind_method("_editor_settings_changed", &LineEdit::_editor_settings_changed);
	ClassDB::bind_method("set_align", &LineEdit::set_align);
	ClassDB::bind_method("get_align", &LineEdit::get_align);
	ClassDB::bind_method("_gui_input", &LineEdit::_gui_input);
	ClassDB::bind_method("clear", &LineEdit::clear);
	// With these defaults, a call without arguments selects the whole text.
	ClassDB::bind_method("select", &LineEdit::select, 0, -1);
	ClassDB::bind_method("select_all", &LineEdit::select_all);
	ClassDB::bind_method("deselect", &LineEdit::deselect);
	ClassDB::bind_method("set_text", &LineEdit::set_text);
	ClassDB::bind_method("get_text", &LineEdit::get_text);
	ClassDB::bind_method("set_placeholder", &LineEdit::set_placeholder);
	ClassDB::bind_method("get_placeholder", &LineEdit::get_placeholder);
	ClassDB::bind_method("set_placeholder_alpha", &LineEdit::set_placeholder_alpha);
	ClassDB::bind_method("get_placeholder_alpha", &LineEdit::get_placeholder_alpha);
	ClassDB::bind_method("set_cursor_position", &LineEdit::set_cursor_position);
	ClassDB::bind_method("get_cursor_position", &LineEdit::get_cursor_position);
	ClassDB::bind_method("get_scroll_offset", &LineEdit::get_scroll_offset);
	ClassDB::bind_method("set_expand_to_text_length", &LineEdit::set_expand_to_text_length);
	ClassDB::bind_method("get_expand_to_text_length", &LineEdit::get_expand_to_text_length);
	ClassDB::bind_method("cursor_set_blink_enabled", &LineEdit::cursor_set_blink_enabled);
	ClassDB::bind_method("cursor_get_blink_enabled", &LineEdit::cursor_get_blink_enabled);
	ClassDB::bind_method("cursor_set_blink_speed", &LineEdit::cursor_set_blink_speed);
	ClassDB::bind_method("cursor_get_blink_speed", &LineEdit::cursor_get_blink_speed);
	ClassDB::bind_method("set_max_length", &LineEdit::set_max_length);
	ClassDB::bind_method("get_max_length", &LineEdit::get_max_length);
	ClassDB::bind_method("append_at_cursor", &LineEdit::append_at_cursor);
	ClassDB::bind_method("delete_char_at_cursor", &LineEdit::delete_char_at_cursor);
	ClassDB::bind_method("delete_text", &LineEdit::delete_text);
	ClassDB::bind_method("set_editable", &LineEdit::set_editable);
	ClassDB::bind_method("is_editable", &LineEdit::is_editable);
	ClassDB::bind_method("set_secret", &LineEdit::set_secret);
	ClassDB::bind_method("is_secret", &LineEdit::is_secret);
	ClassDB::bind_method("set_secret_character", &LineEdit::set_secret_character);
	ClassDB::bind_method("get_secret_character", &LineEdit::get_secret_character);
	ClassDB::bind_method("menu_option", &LineEdit::menu_option);
	ClassDB::bind_method("get_menu", &LineEdit::get_menu);
	ClassDB::bind_method("set_context_menu_enabled", &LineEdit::set_context_menu_enabled);
	ClassDB::bind_method("is_context_menu_enabled", &LineEdit::is_context_menu_enabled);
	ClassDB::bind_method("set_virtual_keyboard_enabled", &LineEdit::set_virtual_keyboard_enabled);
	ClassDB::bind_method("is_virtual_keyboard_enabled", &LineEdit::is_virtual_keyboard_enabled);
	ClassDB::bind_method("set_clear_button_enabled", &LineEdit::set_clear_button_enabled);
	ClassDB::bind_method("is_clear_button_enabled", &LineEdit::is_clear_button_enabled);
	ClassDB::bind_method("set_shortcut_keys_enabled", &LineEdit::set_shortcut_keys_enabled);
	ClassDB::bind_method("is_shortcut_keys_enabled", &LineEdit::is_shortcut_keys_enabled);
	ClassDB::bind_method("set_selecting_enabled", &LineEdit::set_selecting_enabled);
	ClassDB::bind_method("is_selecting_enabled", &LineEdit::is_selecting_enabled);
	ClassDB::bind_method("set_right_icon", &LineEdit::set_right_icon);
	ClassDB::bind_method("get_right_icon", &LineEdit::get_right_icon);

	ClassDB::add_signal(cls, MethodSignature("text_changed", PropertyInfo(Variant::STRING, "new_text")));
	ClassDB::add_signal(cls, MethodSignature("text_change_rejected"));
	ClassDB::add_signal(cls, MethodSignature("text_entered", PropertyInfo(Variant::STRING, "new_text")));

	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_LEFT", ALIGN_LEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_RIGHT", ALIGN_RIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_FILL", ALIGN_FILL);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_CUT", MENU_CUT);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_COPY", MENU_COPY);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_PASTE", MENU_PASTE);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_CLEAR", MENU_CLEAR);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_SELECT_ALL", MENU_SELECT_ALL);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_UNDO", MENU_UNDO);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_REDO", MENU_REDO);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_MAX", MENU_MAX);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
	// The order of the names gives the values, so it has to match ALIGN_LEFT to ALIGN_FILL.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"), "set_align",
			"get_align");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_length"), "set_max_length", "get_max_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "secret"), "set_secret", "is_secret");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "secret_character"), "set_secret_character", "get_secret_character");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand_to_text_length"), "set_expand_to_text_length",
			"get_expand_to_text_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "context_menu_enabled"), "set_context_menu_enabled",
			"is_context_menu_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "virtual_keyboard_enabled"), "set_virtual_keyboard_enabled",
			"is_virtual_keyboard_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clear_button_enabled"), "set_clear_button_enabled",
			"is_clear_button_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shortcut_keys_enabled"), "set_shortcut_keys_enabled",
			"is_shortcut_keys_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "selecting_enabled"), "set_selecting_enabled", "is_selecting_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "right_icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_right_icon", "get_right_icon");
	ClassDB::add_property_group(cls, "Placeholder", "placeholder_");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "placeholder_text"), "set_placeholder", "get_placeholder");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "placeholder_alpha", PROPERTY_HINT_RANGE, "0,1,0.001"),
			"set_placeholder_alpha", "get_placeholder_alpha");
	ClassDB::add_property_group(cls, "Caret", "caret_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_blink"), "cursor_set_blink_enabled", "cursor_get_blink_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "caret_blink_speed", PROPERTY_HINT_RANGE, "0.1,10,0.01"),
			"cursor_set_blink_speed", "cursor_get_blink_speed");
	// set_text and set_max_length put the caret back at 0, so a caret position holds only when it
	// is applied after them.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "caret_position"), "set_cursor_position", "get_cursor_position");
}

// Input.

int LineEdit::_word_start(int p_from) const {
	// Goes left over symbols first and then over one word, stopping behind the symbol in front of
	// it. In "foo bar", 7 leads to 4 and 4 leads to 0. seen tells whether the character just
	// passed belonged to a word.
	int w = p_from;
	bool seen = false;
	while (w > 0) {
		const CharType c = text[w - 1];
		if (seen && is_symbol(c)) {
			break;
		}
		seen = !is_symbol(c);
		w--;
	}
	return w;
}

int LineEdit::_word_end(int p_from) const {
	// The mirror image of _word_start: over symbols, then to the end of the next word. In "foo
	// bar", 0 leads to 3 and 3 leads to 7.
	const int len = text.length();
	int w = p_from;
	bool seen = false;
	while (w < len) {
		const CharType c = text[w];
		if (seen && is_symbol(c)) {
			break;
		}
		seen = !is_symbol(c);
		w++;
	}
	return w;
}

void LineEdit::_select_word_at_caret() {
	const int len = text.length();
	const int c = caret_position;
	// The character at the caret decides whether word characters or symbols are gathered; spaces
	// and control characters end the search on both sides. In "foo bar" with the caret at 5, b
	// goes back to 4 and e forward to 6, the last index inside the word. It is then raised to 7
	// because selection.end is exclusive.
	const bool cls = c < len && is_symbol(text[c]);
	int b = c;
	while (b > 0 && text[b - 1] > 32 && is_symbol(text[b - 1]) == cls) {
		b--;
	}
	int e = c;
	while (e < len) {
		const CharType next = e + 1 < len ? text[e + 1] : 0;
		if (!(next > 32 && is_symbol(next) == cls)) {
			break;
		}
		e++;
	}
	if (e < len) {
		e++;
	}
	selection.begin = b;
	selection.end = e;
	selection.active = true;
	// Keeps the selection when the button is released; the time below lets the next single press
	// count as the third of a triple click.
	selection.by_word = true;
	selection.last_double_click_msec = OS::get_singleton() ? OS::get_singleton()->get_ticks_msec() : 0;
}

// Tests a strip at the right edge over the full height: with a width of 200, an icon of 16 and a
// style offset of 4, x has to be above 180. Callers check for themselves that there is text and
// that it may be edited.
bool LineEdit::is_over_clear_button(const Point2 &p_point) const {
	if (!clear_button_enabled || !has_point(p_point)) {
		return false;
	}
	const float width = get_size().x;
	return p_point.x > width - float(texture_width(get_icon("clear"))) - float(gui_int(style_offset_x(get_stylebox("normal"))));
}

void LineEdit::_open_menu_at(const Point2 &p_local) {
	PopupMenu *menu = menu_part.get();
	if (!menu) {
		return;
	}
	// The menu is placed in global coordinates, so the local point goes through the field's
	// transform. The scale is passed on so that the menu matches a scaled field.
	const Transform2D xform = get_global_transform();
	menu->set_position(xform.xform(p_local));
	menu->set_size(Size2(1, 1));
	menu->set_scale(xform.get_scale());
	menu->popup();
}

// Answers true for a key it knows even when a read-only field does nothing with it, so the caller
// consumes the event and goes no further.
bool LineEdit::_handle_shortcut(const InputEventKey *p_key) {
	switch (p_key->get_scancode()) {
		case 'X':
			if (editable) {
				cut_selection();
			}
			return true;
		case 'C':
			copy_selection();
			return true;
		case 'V':
		case 'Y':
			if (editable) {
				paste_clipboard();
			}
			return true;
		case 'Z':
			if (editable) {
				if (p_key->get_shift()) {
					redo_text_state();
				} else {
					undo_text_state();
				}
			}
			return true;
		case 'U':
			if (editable) {
				// Removes what lies before the caret: "abcdef" with the caret at 2 becomes "cdef",
				// with the caret at 0. The selection is dropped because its indexes no longer fit
				// the text.
				deselect();
				text = text.right(caret_position);
				recompute_text_width();
				set_cursor_position(0);
				_text_changed();
			}
			return true;
		case 'K':
			if (editable) {
				// Removes what lies behind the caret, which then stands at the end of the text and
				// needs no move.
				deselect();
				text = text.left(caret_position);
				recompute_text_width();
				_text_changed();
			}
			return true;
		case 'A':
			select(0, -1);
			return true;
		default:
			return false;
	}
}

// r_handled tells the caller whether to consume the event, while the result tells whether the key
// is one of those listed here. The two differ: Backspace with Alt and no selection is known but
// passed on, and a read-only field consumes Backspace without doing anything.
bool LineEdit::_handle_edit_key(const InputEventKey *p_key, bool &r_handled) {
	const uint32_t code = p_key->get_scancode();
	const bool ctrl = p_key->get_command();
	const bool shift = p_key->get_shift();
	const bool alt = p_key->get_alt();
	const bool no_char = p_key->get_unicode() == 0;
	r_handled = true;
	const int len = text.length();
	if (code == K_BACKSPACE) {
		if (!editable) {
		} else if (selection.active) {
			delete_selection();
		} else if (alt) {
			r_handled = false;
		} else if (ctrl) {
			const int w = _word_start(caret_position);
			delete_text(w, caret_position);
			// delete_text has already put the caret at w; this call brings the scroll position in
			// line with it.
			set_cursor_position(w);
		} else {
			delete_char_at_cursor();
		}
	} else if (code == KEY_ENTER || code == KEY_KP_ENTER) {
		emit_signal("text_entered", text);
		OS *os = OS::get_singleton();
		if (os && os->has_virtual_keyboard() && virtual_keyboard_enabled) {
			os->hide_virtual_keyboard();
		}
	} else if (code == K_DELETE) {
		if (!editable) {
		} else if (shift && !ctrl && !alt) {
			cut_selection();
		} else if (selection.active) {
			delete_selection();
		} else if (caret_position == len) {
		} else if (alt) {
			r_handled = false;
		} else if (ctrl) {
			delete_text(caret_position, _word_end(caret_position));
		} else {
			// Delete is a step to the right followed by a backspace. The caret is not at the end
			// here, so the step moves it by exactly one.
			set_cursor_position(caret_position + 1);
			delete_char_at_cursor();
		}
	} else if (code == KEY_LEFT || (code == K_KP_4 && no_char)) {
		if (alt) {
			r_handled = false;
		} else {
			// The anchor is taken before the move and the selection extended after it, as one
			// needs the old caret and the other the new one.
			anchor_selection_for_move(shift);
			set_cursor_position(ctrl ? _word_start(caret_position) : caret_position - 1);
			if (shift) {
				extend_selection_to_cursor();
			}
		}
	} else if (code == KEY_RIGHT || (code == K_KP_6 && no_char)) {
		anchor_selection_for_move(shift);
		if (alt) {
			r_handled = false;
		} else {
			set_cursor_position(ctrl ? _word_end(caret_position) : caret_position + 1);
			if (shift) {
				extend_selection_to_cursor();
			}
		}
	} else if (code == KEY_UP || code == KEY_DOWN || code == KEY_HOME || code == KEY_END || (code == K_KP_7 && no_char) ||
			(code == K_KP_1 && no_char)) {
		const bool to_start = code == KEY_UP || code == KEY_HOME || code == K_KP_7;
		// Remembered because the caret has moved by the time it is tested below.
		const int before = caret_position;
		anchor_selection_for_move(shift);
		set_cursor_position(to_start ? 0 : len);
		if (shift) {
			extend_selection_to_cursor();
		}
		// Up at the start and Down at the end go on to other controls.
		if ((code == KEY_UP && before == 0) || (code == KEY_DOWN && before == len)) {
			r_handled = false;
		}
	} else if (code == K_MENU) {
		if (context_menu_enabled) {
			const Ref<Font> font = get_font("font");
			const float font_height = font.is_valid() ? font->get_height() : 0.0f;
			// The lower edge of a vertically centred line: in a height of 30 with a font height of
			// 14, (30 + 14) / 2 gives 22. The menu then takes the focus so that it can be used
			// with the keyboard.
			_open_menu_at(Point2(float(caret_pixel_x()), (get_size().y + font_height) / 2));
			if (PopupMenu *menu = menu_part.get()) {
				menu->grab_focus();
			}
		}
	} else {
		r_handled = false;
		return false;
	}
	return true;
}

void LineEdit::_gui_input(const Ref<InputEvent> &p_event) {
	if (p_event.is_null()) {
		return;
	}

	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (b->get_button_index() == BUTTON_RIGHT && b->is_pressed()) {
			if (!context_menu_enabled) {
				return;
			}
			_open_menu_at(get_local_mouse_position());
			grab_focus();
			accept_event();
			return;
		}
		if (b->get_button_index() != BUTTON_LEFT) {
			return;
		}
		restart_caret_blink();
		if (b->is_pressed()) {
			accept_event();
			if (!text.empty() && editable && is_over_clear_button(b->get_position())) {
				// The button acts on release, so moving off it before letting go takes the press
				// back. The caret and the selection stay as they are.
				clear_press_started = true;
				clear_pressed_inside = true;
				update();
				return;
			}
			// Without Shift this drops the old selection; with Shift and no selection, the caret
			// before the click becomes the anchor.
			anchor_selection_for_move(b->get_shift());
			move_cursor_to_pixel(gui_int(b->get_position().x));
			if (b->get_shift()) {
				if (selecting_enabled) {
					extend_selection_to_cursor();
				}
				selection.dragging = true;
			} else {
				if (selecting_enabled) {
					// The times are compared as unsigned 32-bit values, so the difference stays
					// right when the counter wraps: from 4294967290 to 100 it is 106.
					const uint32_t now = OS::get_singleton() ? uint32_t(OS::get_singleton()->get_ticks_msec()) : 0;
					// A stored time of 0 is no double click at all, even early in the process.
					if (!b->is_doubleclick() && selection.last_double_click_msec != 0 &&
							now - uint32_t(selection.last_double_click_msec) <= 599) {
						// The third press selects the whole text and clears the time, so that a
						// fourth one does not count as another third.
						selection.begin = 0;
						selection.end = text.length();
						selection.active = true;
						selection.by_word = true;
						selection.last_double_click_msec = 0;
					} else if (b->is_doubleclick()) {
						_select_word_at_caret();
					}
				}
				selection.drag_armed = false;
				// A plain press has already dropped an earlier selection, so one that is active
				// here was made by this double or triple click. It arms drag and drop; otherwise a
				// new selection starts at the caret.
				if (selection.active && selection.begin <= caret_position && caret_position <= selection.end) {
					selection.drag_armed = true;
				} else {
					deselect();
					// Set after deselect, which clears both dragging and anchor.
					selection.dragging = true;
					selection.anchor = caret_position;
				}
			}
			update();
		} else {
			if (!text.empty() && editable && clear_button_enabled) {
				const bool started = clear_press_started;
				// Cleared on release wherever the pointer is, so a later release cannot complete
				// an old press.
				clear_press_started = false;
				if (started && clear_pressed_inside && is_over_clear_button(b->get_position())) {
					clear();
					return;
				}
			}
			// by_word lets the selection of a double or triple click outlive the release of the
			// button.
			if (!selection.dragging && !selection.by_word) {
				deselect();
			}
			selection.dragging = false;
			selection.by_word = false;
			request_virtual_keyboard();
			update();
		}
		return;
	}

	if (const InputEventMouseMotion *m = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (!text.empty() && editable && clear_button_enabled) {
			const bool inside = clear_press_started && is_over_clear_button(m->get_position());
			// The pressed colour depends on this flag, so a redraw is needed just when the pointer
			// enters or leaves the button.
			if (inside != clear_pressed_inside) {
				clear_pressed_inside = inside;
				update();
			}
		}
		if ((m->get_button_mask() & BUTTON_MASK_LEFT) && selection.dragging) {
			move_cursor_to_pixel(gui_int(m->get_position().x));
			if (selecting_enabled) {
				extend_selection_to_cursor();
			}
		}
		return;
	}

	const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr());
	if (!k || !k->is_pressed()) {
		return;
	}
	const bool ctrl = k->get_command();
	// Shortcuts come before the editing keys. A command key combination not known there, such as
	// one with Left, goes on to _handle_edit_key.
	if (ctrl && shortcut_keys_enabled && _handle_shortcut(k)) {
		accept_event();
		return;
	}
	restart_caret_blink();
	if (k->get_metakey()) {
		return;
	}
	bool handled = false;
	_handle_edit_key(k, handled);
	if (handled) {
		accept_event();
		update();
		return;
	}

	// A command combination that nothing took is not text, so it is not typed.
	if (ctrl) {
		update();
		return;
	}
	const uint32_t character = k->get_unicode();
	// Delete can get this far with Alt held. It is turned away by its key code, in case it carries
	// a character of 32 or more.
	if (character < 32 || k->get_scancode() == K_DELETE) {
		return;
	}
	if (!editable) {
		update();
		return;
	}
	delete_selection();
	// Taken after the selection is gone: replacing "b" in "abc" with "x" goes from 3 to 2 and back
	// to 3, which would look like no change. Measured here, an equal length means that the limit
	// refused the character.
	const int before = text.length();
	append_at_cursor(String::chr(CharType(character)));
	if (text.length() != before) {
		_text_changed();
	}
	accept_event();
	update();
}

// Drag and drop.

Variant LineEdit::get_drag_data(const Point2 &p_point) {
	(void)p_point;
	// A secret text never leaves the field, neither by the clipboard nor by a drag.
	if (!selection.drag_armed || !selection.active || secret) {
		return Variant();
	}
	const String selected = text.substr(selection.begin, selection.end - selection.begin);
	// The preview belongs to a drag the viewport runs; a direct call gets the text alone.
	if (is_inside_tree() && get_viewport()->gui_is_dragging()) {
		Label *preview = new_object<Label>();
		preview->set_text(selected);
		set_drag_preview(preview);
	}
	// Tells drop_data that the text comes from this field and is to be moved, not copied.
	dragging_own_selection = true;
	return selected;
}

bool LineEdit::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	return Control::can_drop_data(p_point, p_data) || (editable && p_data.get_type() == Variant::STRING);
}

void LineEdit::drop_data(const Point2 &p_point, const Variant &p_data) {
	Control::drop_data(p_point, p_data);
	if (p_data.get_type() != Variant::STRING || !editable) {
		return;
	}
	// Whether the text fits is known only after the selection has been removed and the insertion
	// tried, so everything those steps change is saved first.
	const String saved_text = text;
	const int saved_width = text_width;
	const int saved_caret = caret_position;
	const int saved_scroll = scroll_offset;
	const Selection saved_selection = selection;

	// The drop point is found on the text as shown; only a drag of this field's own
	// selection then moves text (a drop from elsewhere inserts), and the insertion point
	// moves with the text that the removal shifts.
	move_cursor_to_pixel(gui_int(p_point.x));
	int at = caret_position;
	int removed = 0;
	if (dragging_own_selection && selection.active) {
		removed = selection.end - selection.begin;
		text_width_font.unref();
		// Dragging 0 to 5 of "hello world" to the end moves the insertion point from 11 to 6; the
		// text becomes " worldhello" with 6 to 11 selected. A drop inside the selection goes to
		// where the selection began.
		if (at >= selection.end) {
			at -= removed;
		} else if (at > selection.begin) {
			at = selection.begin;
		}
		const Ref<Font> font = get_font("font");
		if (font.is_valid()) {
			for (int i = selection.begin; i < selection.end; i++) {
				text_width = gui_int(float(text_width) - font->get_char_size(_measured(i)).x);
			}
		}
		text.erase(selection.begin, removed);
	}
	dragging_own_selection = false;
	set_cursor_position(at);

	const String dropped = p_data;
	const int before = text.length();
	append_at_cursor(dropped);
	if (text.length() == before && !dropped.empty()) {
		// Refused by the length limit: the field stays as it was.
		text = saved_text;
		text_width = saved_width;
		text_width_font.unref();
		// Text and scroll position are restored before the caret, which is clamped to the one and
		// scrolled from the other.
		scroll_offset = saved_scroll;
		set_cursor_position(saved_caret);
		selection = saved_selection;
		return;
	}
	if (removed > 0) {
		// The moved text stays selected where it landed.
		selection.end = caret_position;
		selection.begin = caret_position - removed;
		selection.active = true;
	} else {
		deselect();
	}
	// One report and one state for removal and insertion together, so a single undo takes back the
	// whole move.
	_text_changed();
	update();
}

Control::CursorShape LineEdit::get_cursor_shape(const Point2 &p_point) const {
	// The arrow appears over the clear button, and over a read-only field in which there is
	// nothing to select.
	if ((!text.empty() && editable && is_over_clear_button(p_point)) || (!editable && (!selecting_enabled || text.empty()))) {
		return CURSOR_ARROW;
	}
	return Control::get_cursor_shape(p_point);
}

// Drawing.

void LineEdit::_draw_ime(RID p_ci, const Ref<Font> &p_font, GlyphBatchDrawer &p_drawer, int &r_x, int p_y, int p_limit,
		int p_ascent, int p_caret_height, const Color &p_color, CharType p_secret) {
	VisualServer *vs = VisualServer::get_singleton();
	const int len = ime_text.length();
	// Draws the text being composed at the caret. r_x advances with it, so the field's own text
	// continues behind it, and a non-zero p_secret stands in for each character. Drawing stops
	// before a character that would cross p_limit.
	for (int j = 0; j < len; j++) {
		const CharType c = p_secret ? p_secret : ime_text[j];
		const CharType n = p_secret ? p_secret : (j + 1 < len ? ime_text[j + 1] : 0);
		const int w = _char_width(p_font, c, n);
		if (r_x + w > p_limit) {
			break;
		}
		// ime_selection holds the start in x and the length in y; the selected part gets an
		// underline of 3 instead of 1.
		const bool selected = float(j) >= ime_selection.x && float(j) < ime_selection.x + ime_selection.y;
		vs->canvas_item_add_rect(p_ci, Rect2(float(r_x), float(p_y + p_caret_height), float(w), selected ? 3.0f : 1.0f), p_color);
		p_drawer.draw_char(p_ci, Point2(float(r_x), float(p_y + p_ascent)), c, n, p_color);
		r_x += w;
	}
}

void LineEdit::_draw() {
	const PopupMenu *menu = menu_part.get();
	// Focus on the context menu counts as focus on the field, so opening the menu does not hide
	// the caret.
	if ((!has_focus() && !(menu && menu->has_focus())) || !window_has_focus) {
		draw_caret = false;
	}
	const Size2 size = get_size();
	const int width = gui_int(size.x);
	const int height = gui_int(size.y);
	const RID ci = get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();

	Ref<StyleBox> style = get_stylebox("normal");
	if (!editable) {
		style = get_stylebox("read_only");
		draw_caret = false;
	}
	const Ref<Font> font = get_font("font");
	if (style.is_valid()) {
		style->draw(ci, Rect2(Point2(), size));
	}
	if (has_focus()) {
		const Ref<StyleBox> focus = get_stylebox("focus");
		if (focus.is_valid()) {
			focus->draw(ci, Rect2(Point2(), size));
		}
	}

	const bool using_placeholder = text.empty() && ime_text.empty();
	// Refers to one of two members, so no text is copied for drawing.
	const String &shown = using_placeholder ? translated_placeholder : text;
	const int shown_width = using_placeholder ? placeholder_width : text_width;
	const float left = style_margin(style, MARGIN_LEFT);
	const float right = style_margin(style, MARGIN_RIGHT);

	int x;
	switch (align) {
		case ALIGN_FILL:
		case ALIGN_LEFT:
			x = gui_int(style_offset_x(style));
			break;
		case ALIGN_CENTER:
			if (scroll_offset != 0) {
				x = gui_int(style_offset_x(style));
			} else {
				// Text wider than the field would start left of the margin, so the margin is the
				// lower bound.
				x = gui_int(MAX(left, float(gui_int(size.x - float(shown_width)) / 2)));
			}
			break;
		case ALIGN_RIGHT:
			x = gui_int(MAX(left, size.x - right - float(shown_width)));
			break;
		default:
			x = 0;
			break;
	}

	int limit = gui_int(float(width) - right);
	const int y_area = gui_int(float(height) - style_min(style).y);
	const float font_height = font.is_valid() ? font->get_height() : 0.0f;
	// Centres a line in the area inside the style: with a height of 30, a style minimum of 8, a
	// top offset of 4 and a font height of 14, this is 4 + (22 - 14) / 2 = 8.
	const int y = gui_int(style_offset_from_top(style) + (float(y_area) - font_height) * 0.5f);
	const int ascent = font.is_valid() ? gui_int(font->get_ascent()) : 0;

	const Color selection_color = get_color("selection_color");
	Color font_color = get_color(editable ? "font_color" : "font_color_uneditable");
	const Color font_color_selected = get_color("font_color_selected");
	const Color cursor_color = get_color("cursor_color");
	if (using_placeholder) {
		font_color.a *= placeholder_alpha;
	}

	Ref<Texture> icon;
	Color icon_modulate;
	if (!using_placeholder && editable && clear_button_enabled) {
		icon = get_icon("clear");
		icon_modulate = get_color(clear_press_started && clear_pressed_inside ? "clear_button_color_pressed" : "clear_button_color");
	} else if (right_icon.is_valid()) {
		icon = right_icon;
		icon_modulate = Color(1, 1, 1, editable ? 0.9f : 0.45f);
	}
	if (icon.is_valid()) {
		const int iw = icon->get_width();
		const int ih = icon->get_height();
		icon->draw(ci, Point2(float(gui_int(float(width - iw) - right)), float(height / 2 - ih / 2)), icon_modulate);
		if (align == ALIGN_CENTER) {
			// Centred text makes room for the icon and its margins; scrolled text already starts
			// at the left edge and stays there.
			if (scroll_offset == 0) {
				x = gui_int(MAX(left, float(gui_int(size.x - float(shown_width) - float(iw) - 2 * right) / 2)));
			}
		} else {
			x = gui_int(MAX(left, float(x - iw) - right));
		}
		// Text has to end where the icon begins.
		limit -= iw;
	}

	// Caret and selection are no higher than the area inside the style, even if the font is.
	const int caret_height = gui_int(font_height <= float(y_area) ? font_height : float(y_area));
	const bool secret_shown = secret && !text.empty();
	const CharType secret_char = secret_shown ? (secret_character.length() ? secret_character[0] : 0) : 0;
	const int shown_len = shown.length();

	GlyphBatchDrawer drawer(font, Color(1, 1, 1, 1));
	int i = scroll_offset;
	// Ends at the end of the text or before a character that would not fit whole. i is read again
	// after the loop: if it equals caret_position there, the caret or the composed text belongs
	// behind the last character drawn.
	for (;; i++) {
		if (i >= shown_len) {
			break;
		}
		if (i == caret_position && !ime_text.empty()) {
			_draw_ime(ci, font, drawer, x, y, limit, ascent, caret_height, font_color, secret_char);
		}
		const CharType c = secret_shown ? secret_char : shown[i];
		const CharType n = secret_shown ? secret_char : (i + 1 < shown_len ? shown[i + 1] : 0);
		const int w = _char_width(font, c, n);
		if (x + w > limit) {
			break;
		}
		const bool selected = selection.active && i >= selection.begin && i < selection.end;
		if (selected) {
			vs->canvas_item_add_rect(ci, Rect2(float(x), float(y), float(w), float(caret_height)), selection_color);
		}
		if (font.is_valid()) {
			// A font higher than the area overhangs evenly: with an area of 10 and a font height
			// of 14 the glyph moves up by 2.
			const int gy = gui_int((float(caret_height) - font_height) * 0.5f + float(y)) + ascent;
			drawer.draw_char(ci, Point2(float(x), float(gy)), c, n, selected ? font_color_selected : font_color);
		}
		if (i == caret_position && draw_caret && !using_placeholder && ime_text.empty()) {
			vs->canvas_item_add_rect(ci, Rect2(float(x), float(y), 1, float(caret_height)), cursor_color);
		}
		x += w;
	}
	if (i == caret_position && !ime_text.empty()) {
		_draw_ime(ci, font, drawer, x, y, limit, ascent, caret_height, font_color, secret_char);
	}
	if (draw_caret && ime_text.empty() && (i == caret_position || using_placeholder)) {
		int caret_x = x;
		// The placeholder is not text the caret can stand in, so its drawn end is ignored and the
		// alignment alone places the caret.
		if (using_placeholder) {
			switch (align) {
				case ALIGN_LEFT:
				case ALIGN_FILL:
					caret_x = gui_int(style_offset_x(style));
					break;
				case ALIGN_CENTER:
					caret_x = limit / 2;
					break;
				case ALIGN_RIGHT:
					caret_x = limit;
					break;
			}
		}
		vs->canvas_item_add_rect(ci, Rect2(float(caret_x), float(y), 1, float(caret_height)), cursor_color);
	}
	if (has_focus()) {
		if (OS *os = OS::get_singleton()) {
			os->set_ime_active(true);
			os->set_ime_position(get_global_position() + Point2(using_placeholder ? 0.0f : float(x), float(y + caret_height)));
		}
	}
}

Size2 LineEdit::get_minimum_size() const {
	const Ref<StyleBox> style = get_stylebox("normal");
	const Ref<Font> font = get_font("font");
	const int space = _char_width(font, ' ');
	// The floor is a number of spaces from the theme. With expansion, the text and one more space
	// count if they are wider: 12 spaces of 4 give 48, and a text of 60 gives 64.
	int w = get_constant("minimum_spaces") * space;
	if (expand_to_text_length && font.is_valid()) {
		// A secret text is as wide as it is shown: its length in secret characters.
		float text_size = 0;
		if (secret) {
			const CharType c = secret_character.length() ? secret_character[0] : 0;
			for (int i = 0; i < text.length(); i++) {
				text_size += font->get_char_size(c, i + 1 < text.length() ? c : 0).x;
			}
		} else {
			text_size = font->get_string_size(text).x;
		}
		w = MAX(w, gui_int(text_size + float(space)));
	}
	float h = font.is_valid() ? font->get_height() : 0.0f;
	float wf = float(w);
	// A shown icon raises width and height to at least its own size.
	if (_clear_button_shown()) {
		const Ref<Texture> clear_icon = get_icon("clear");
		if (clear_icon.is_valid()) {
			wf = MAX(wf, float(clear_icon->get_width()));
			h = MAX(h, float(clear_icon->get_height()));
		}
	}
	if (right_icon.is_valid()) {
		wf = MAX(wf, float(right_icon->get_width()));
		h = MAX(h, float(right_icon->get_height()));
	}
	return style_min(style) + Size2(wf, h);
}

PopupMenu *LineEdit::get_menu() const {
	return menu_part.get();
}

Timer *LineEdit::get_caret_blink_timer() const {
	return caret_blink_timer_part.get();
}
