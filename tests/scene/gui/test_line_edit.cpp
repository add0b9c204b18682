/*
 * Drives the LineEdit control through direct calls, simulated keys and mouse events, then checks
 * its text, caret, selection, signals and draw commands. Most tests add a field through the
 * fixture, act on it, and compare the signal log, which take_log() hands back and empties, so each
 * read covers what happened since the one before. Changes made by delete_text() report through the
 * message queue, so a test must flush it before it expects their signal. The pixel figures rest on
 * a field 100 wide, text starting at x 4, a right margin of 6 and characters 8 wide, except where
 * a test changes the font.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/class_db.h"
#include "core/method_bind.h"
#include "tests/drivers/unix/process_ticks.h"
#include "tests/scene/gui/line_edit_test_support.h"

namespace {

using namespace line_edit_keys;

// Adds nothing of its own: the shared helpers and state live in LineEditFixture. gtest builds a
// new object for each test, so no field or log carries over.
class LineEditTest : public LineEditFixture {};

// Flattens a menu into one string per row, "text id accelerator", with the accelerator in hex and
// a separator as "-". One vector comparison then checks order, ids and shortcuts together. A Cut
// row with id 0 and accelerator 0x10000058 becomes "Cut 0 10000058".
std::vector<std::string> menu_items(PopupMenu *p_menu) {
	std::vector<std::string> out;
	for (int i = 0; i < p_menu->get_item_count(); i++) {
		if (p_menu->is_item_separator(i)) {
			out.push_back("-");
			continue;
		}
		// A 32-bit value prints as at most 8 hex digits, so 16 bytes leave room for the
		// terminator.
		char accel[16];
		snprintf(accel, sizeof(accel), "%x", p_menu->get_item_accelerator(i));
		out.push_back(std::string(p_menu->get_item_text(i).utf8().get_data()) + " " + std::to_string(p_menu->get_item_id(i)) + " " +
				accel);
	}
	return out;
}

TEST_F(LineEditTest, NewFieldDefaults) {
	LineEdit *le = add_field();
	EXPECT_EQ(le->get_text(), String());
	EXPECT_EQ(le->get_cursor_position(), 0);
	EXPECT_EQ(le->get_scroll_offset(), 0);
	EXPECT_EQ(le->get_max_length(), 0);
	EXPECT_TRUE(le->is_editable() && le->is_selecting_enabled() && le->is_context_menu_enabled());
	EXPECT_TRUE(le->is_shortcut_keys_enabled() && le->is_virtual_keyboard_enabled());
	EXPECT_FALSE(le->is_secret() || le->is_clear_button_enabled() || le->get_expand_to_text_length() ||
			le->cursor_get_blink_enabled());
	EXPECT_EQ(le->get_secret_character(), "*");
	EXPECT_FLOAT_EQ(le->get_placeholder_alpha(), 0.6f);
	EXPECT_FLOAT_EQ(le->cursor_get_blink_speed(), 0.65f);
	EXPECT_TRUE(le->get_right_icon().is_null());
	// The history starts with the empty text as its first state, so the counts in later tests are
	// one higher than the number of saved edits.
	EXPECT_EQ(le->get_undo_state_count(), 1);
	EXPECT_EQ(le->get_focus_mode(), Control::FOCUS_ALL);
	EXPECT_EQ(le->get_default_cursor_shape(), Control::CURSOR_IBEAM);
	EXPECT_EQ(le->get_mouse_filter(), Control::MOUSE_FILTER_STOP);
	EXPECT_TRUE(le->is_text_input());
	EXPECT_EQ(le->get_class(), "LineEdit");
	EXPECT_TRUE(le->is_class("Control"));
}

TEST_F(LineEditTest, RegistrationOrderAndGroups) {
	List<MethodSignature> methods;
	ClassDB::get_method_list("LineEdit", &methods, true);
	std::vector<std::string> names;
	for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
		names.push_back(String(e->get().name).utf8().get_data());
	}
	// The count is exact, so binding or removing a method means changing this number too.
	EXPECT_EQ(names.size(), 50u);
	// binary_search() needs sorted input. Sorting also means that the order in which methods are
	// bound isn't checked here, unlike that of the properties below.
	std::sort(names.begin(), names.end());
	for (const char *m : { "_text_changed", "_toggle_draw_caret", "_editor_settings_changed", "_gui_input", "select", "delete_text",
				 "menu_option", "get_menu", "get_right_icon", "cursor_get_blink_speed" }) {
		EXPECT_TRUE(std::binary_search(names.begin(), names.end(), std::string(m))) << m;
	}
	const MethodBind *select = ClassDB::get_method("LineEdit", "select");
	ASSERT_NE(select, nullptr);
	EXPECT_EQ(select->get_default_argument_count(), 2);

	List<MethodSignature> signals;
	ClassDB::get_signal_list("LineEdit", &signals, true);
	std::vector<std::string> signal_names;
	for (const List<MethodSignature>::Element *e = signals.front(); e; e = e->next()) {
		signal_names.push_back(String(e->get().name).utf8().get_data());
	}
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (std::vector<std::string>{ "text_change_rejected", "text_changed", "text_entered" }));

	LineEdit *le = add_field();
	List<PropertyInfo> props;
	le->get_property_list(&props);
	std::vector<std::string> own;
	// The property list is flat, and a category entry opens the section of each class. The flag
	// turns on at the "LineEdit" entry and off at the next category, so inherited properties stay
	// out of the result.
	bool in_class = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const std::string n = String(e->get().name).utf8().get_data();
		if (e->get().usage & PROPERTY_USAGE_CATEGORY) {
			in_class = n == "LineEdit";
			continue;
		}
		// "script" turns up inside the section without being one of the field's own properties, so
		// it is left out by name.
		if (in_class && n != "script") {
			own.push_back(n);
		}
	}
	// This list is compared unsorted, so the order of registration matters. "Placeholder" and
	// "Caret" are group headings: only category entries are skipped, so headings stay in the list
	// at the place where their group begins.
	EXPECT_EQ(own, (std::vector<std::string>{ "text", "align", "max_length", "editable", "secret", "secret_character",
						   "expand_to_text_length", "context_menu_enabled", "virtual_keyboard_enabled", "clear_button_enabled",
						   "shortcut_keys_enabled", "selecting_enabled", "right_icon", "Placeholder", "placeholder_text",
						   "placeholder_alpha", "Caret", "caret_blink", "caret_blink_speed", "caret_position" }));
	EXPECT_EQ(int64_t(ClassDB::get_integer_constant("LineEdit", "MENU_MAX")), 7);
}

TEST_F(LineEditTest, ContextMenuFollowsTheFlags) {
	LineEdit *le = add_field();
	// Rows don't follow the ids: Select All has id 4 but stands before Clear with id 3. Code that
	// picks a row must therefore go by id, not by position.
	EXPECT_EQ(menu_items(le->get_menu()),
			(std::vector<std::string>{ "Cut 0 10000058", "Copy 1 10000043", "Paste 2 10000056", "-", "Select All 4 10000041",
					"Clear 3 0", "-", "Undo 5 1000005a", "Redo 6 1200005a" }));
	le->set_editable(false);
	// A read-only field keeps only the rows that leave the text alone, and the second separator
	// goes along with the rows it divided.
	EXPECT_EQ(menu_items(le->get_menu()), (std::vector<std::string>{ "Copy 1 10000043", "-", "Select All 4 10000041" }));
	le->set_editable(true);
	le->set_shortcut_keys_enabled(false);
	le->set_selecting_enabled(false);
	// Turning shortcuts off keeps the rows and sets their accelerators to 0. Turning selecting off
	// removes just Select All.
	EXPECT_EQ(menu_items(le->get_menu()),
			(std::vector<std::string>{ "Cut 0 0", "Copy 1 0", "Paste 2 0", "-", "Clear 3 0", "-", "Undo 5 0", "Redo 6 0" }));
}

TEST_F(LineEditTest, RefusedSettersReportAndKeepTheirValue) {
	LineEdit *le = add_field();
	ReportCapture capture;
	le->set_secret_character("");
	le->set_secret_character("ab");
	le->set_align(LineEdit::Align(4));
	le->set_align(LineEdit::Align(-1));
	le->set_max_length(-1);
	le->cursor_set_blink_speed(0);
	le->set_text("abc");
	le->delete_text(2, 1);
	le->delete_text(-1, 0);
	le->delete_text(0, 4);
	// Every refused call reports once and set_text() adds nothing: 2 for the secret character, 2
	// for the alignment, 1 for the length, 1 for the blink speed and 3 for delete_text() make 9.
	// The indexes below follow that order of calls.
	ASSERT_EQ(capture.count(), 9u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_string.length() != 1\" is true.");
	EXPECT_EQ(capture.reports[2].condition, "Index (int)p_align = 4 is out of bounds (4 = 4).");
	EXPECT_EQ(capture.reports[4].condition, "Condition \"p_max_length < 0\" is true.");
	EXPECT_EQ(capture.reports[5].condition, "Condition \"p_speed <= 0\" is true.");
	EXPECT_EQ(capture.reports[6].condition,
			"Condition \"p_from_column < 0 || p_from_column > p_to_column || p_to_column > text.length()\" is true.");
	EXPECT_EQ(capture.reports[6].function, "delete_text");
	EXPECT_NE(capture.reports[6].file.find("scene/gui/line_edit"), std::string::npos);
	EXPECT_EQ(le->get_secret_character(), "*");
	EXPECT_EQ(le->get_align(), LineEdit::ALIGN_LEFT);
	EXPECT_FLOAT_EQ(le->cursor_get_blink_speed(), 0.65f);
	EXPECT_EQ(le->get_text(), "abc");
}

TEST_F(LineEditTest, TypingUndoAndRedoThroughTheInput) {
	LineEdit *le = add_field();
	le->grab_focus();
	type("ab");
	// The initial empty text, "a" and "ab": each typed character saves a state of its own.
	EXPECT_EQ(le->get_undo_state_count(), 3);
	ctrl('Z');
	EXPECT_EQ(le->get_text(), "a");
	ctrl('Z');
	EXPECT_EQ(le->get_text(), "");
	// The history is already at its first state, so this undo changes nothing and emits nothing.
	// That is why the log below has five entries for six actions.
	ctrl('Z');
	EXPECT_EQ(le->get_text(), "");
	ctrl('Z', true);
	EXPECT_EQ(le->get_text(), "a");
	EXPECT_EQ(take_log(), (Log{ "le text_changed a", "le text_changed ab", "le text_changed a", "le text_changed ",
								  "le text_changed a" }));
	// A change while undone drops the later states for good.
	type("c");
	EXPECT_EQ(le->get_text(), "ac");
	// From "a" the dropped state is "ab", which leaves "", "a" and "ac".
	EXPECT_EQ(le->get_undo_state_count(), 3);
	ctrl('Z', true);
	EXPECT_EQ(le->get_text(), "ac");
}

TEST_F(LineEditTest, SetTextIsSilentAndClearIsNot) {
	LineEdit *le = add_field();
	le->set_text("old");
	le->set_text("new");
	EXPECT_EQ(le->get_cursor_position(), 0);
	// Two set_text() calls emit no signal, yet both saved a state, which is why the undo below
	// finds "old". The undo itself does emit text_changed.
	EXPECT_EQ(take_log(), Log{});
	le->undo_text_state();
	EXPECT_EQ(le->get_text(), "old");
	le->set_text("abc");
	le->clear();
	EXPECT_EQ(take_log(), (Log{ "le text_changed old", "le text_changed " }));
	le->undo_text_state();
	EXPECT_EQ(le->get_text(), "abc");
}

TEST_F(LineEditTest, LengthLimitRejectsTyping) {
	LineEdit *le = add_field();
	le->set_max_length(5);
	le->set_text("abcd");
	// set_text() leaves the caret at 0, so without this step the typed letters would go in front
	// of "abcd".
	le->set_cursor_position(4);
	le->grab_focus();
	type("ef");
	EXPECT_EQ(le->get_text(), "abcde");
	EXPECT_EQ(take_log(), (Log{ "le text_changed abcde", "le rejected" }));
	// The empty text, "abcd" and "abcde": the refused "f" emits a rejection but saves no state.
	EXPECT_EQ(le->get_undo_state_count(), 3);
}

TEST_F(LineEditTest, LoweringTheLimitKeepsTheFirstCharacters) {
	LineEdit *le = add_field();
	le->set_text("hello");
	le->set_max_length(3);
	EXPECT_EQ(le->get_text(), "hel");
	EXPECT_EQ(take_log(), Log{ "le rejected" });
	// Undo doesn't bring the cut letters back, and since the text stays the same no signal
	// follows. Raising the limit afterwards doesn't restore them either.
	le->undo_text_state();
	EXPECT_EQ(le->get_text(), "hel");
	le->set_max_length(10);
	EXPECT_EQ(le->get_text(), "hel");
	EXPECT_EQ(le->get_cursor_position(), 0);
	EXPECT_EQ(take_log(), Log{});
}

TEST_F(LineEditTest, ASelectionNeverReachesPastTheText) {
	LineEdit *le = add_field();
	le->set_text("abcdef");
	le->select(0, 6);
	le->delete_text(0, 3);
	// Deleting three of six characters leaves "def", so the selection's end comes down from 6 to
	// 3, the new length.
	EXPECT_EQ(le->get_selection().end, 3);
	le->select(1, 3);
	// The queue hasn't been flushed since the deletion, so "def" isn't a state of its own yet.
	// Undo therefore steps from "abcdef" to the initial empty text, where a selection of 1 to 3
	// can't exist.
	le->undo_text_state();
	EXPECT_EQ(le->get_text(), "");
	EXPECT_FALSE(le->has_selection());
}

TEST_F(LineEditTest, DeletionsInOneFrameReportOnce) {
	LineEdit *le = add_field();
	le->set_text("abc");
	le->delete_text(0, 1);
	le->delete_text(0, 1);
	EXPECT_EQ(take_log(), Log{});
	// Both deletions share one queued report, which carries the text as it is at the flush: "c",
	// never "bc". The second round shows that a new report can be queued after a flush.
	queue->flush();
	EXPECT_EQ(take_log(), Log{ "le text_changed c" });
	le->delete_text(0, 1);
	queue->flush();
	EXPECT_EQ(take_log(), Log{ "le text_changed " });
}

TEST_F(LineEditTest, AChangeOutsideTheTreeReportsOnEntering) {
	LineEdit *le = make_node<LineEdit>("out");
	watch_field(le);
	le->set_text("abc");
	le->delete_text(0, 1);
	queue->flush();
	EXPECT_EQ(take_log(), Log{});
	// Outside the tree the scroll offset simply matches the caret.
	EXPECT_EQ(le->get_scroll_offset(), le->get_cursor_position());
	// The change made earlier is still pending, and entering the tree is what gets it reported.
	root->add_child(le);
	queue->flush();
	EXPECT_EQ(take_log(), Log{ "out text_changed bc" });
}

TEST_F(LineEditTest, PasteDropsControlCharactersAndAlwaysSavesAState) {
	LineEdit *le = add_field();
	le->grab_focus();
	OS::get_singleton()->set_clipboard("a\tb\nc");
	ctrl('V');
	queue->flush();
	EXPECT_EQ(le->get_text(), "abc");
	EXPECT_EQ(take_log(), Log{ "le text_changed abc" });
	// The same length over a selection still reports and can be undone.
	OS::get_singleton()->set_clipboard("X");
	// The caret is moved before the selection is made; select() then marks the "a" that the paste
	// replaces.
	le->set_cursor_position(1);
	le->select(0, 1);
	ctrl('V');
	queue->flush();
	EXPECT_EQ(le->get_text(), "Xbc");
	EXPECT_EQ(take_log(), Log{ "le text_changed Xbc" });
	le->delete_text(0, 1);
	queue->flush();
	EXPECT_EQ(take_log(), Log{ "le text_changed bc" });
	// Undo from "bc" must land on "Xbc". Had the paste saved no state, it would go back to "abc"
	// instead.
	le->undo_text_state();
	EXPECT_EQ(le->get_text(), "Xbc");
}

TEST_F(LineEditTest, SecretTextStaysInTheField) {
	LineEdit *le = add_field();
	le->set_secret(true);
	le->set_text("pass");
	le->grab_focus();
	// A known clipboard value shows whether copy or cut wrote to it. Cut must also leave the text,
	// since removing it without filling the clipboard would lose it.
	OS::get_singleton()->set_clipboard("keep");
	le->select_all();
	ctrl('C');
	ctrl('X');
	EXPECT_EQ(OS::get_singleton()->get_clipboard(), "keep");
	EXPECT_EQ(le->get_text(), "pass");
	// A double click selects the word and arms a drag of it, which secret mode refuses.
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(10, 5), true));
	EXPECT_TRUE(le->get_selection().drag_armed);
	EXPECT_EQ(le->get_drag_data(Vector2(10, 5)).get_type(), Variant::NIL);
	le->set_secret(false);
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(10, 5), true));
	EXPECT_EQ(le->get_drag_data(Vector2(10, 5)), Variant("pass"));
}

TEST_F(LineEditTest, HistoryKeepsTheNewestStates) {
	LineEdit *le = add_field("le", Rect2(0, 0, 100, 20));
	// Appending alone isn't relied on to save a state; the direct _text_changed() call does that
	// on every round. With the initial empty text this makes MAX_HISTORY + 77 states, so the ones
	// holding 0 to 76 characters are dropped.
	for (int i = 0; i < LineEdit::MAX_HISTORY + 76; i++) {
		le->append_at_cursor("x");
		le->_text_changed();
	}
	take_log();
	EXPECT_EQ(le->get_undo_state_count(), LineEdit::MAX_HISTORY);
	// More undos than there are states, so the last ones run against the oldest state and must
	// stay there.
	for (int i = 0; i < LineEdit::MAX_HISTORY + 5; i++) {
		le->undo_text_state();
	}
	// The oldest state left holds 77 characters: the first 77 states went.
	EXPECT_EQ(le->get_text().length(), 77);
}

TEST_F(LineEditTest, KeyTable) {
	// One row is a starting text and caret, one key event, then the expected text, caret and
	// whether the field consumed the event.
	struct Case {
		const char *text;
		int caret;
		uint32_t key;
		CharType unicode;
		bool control, shift, alt;
		const char *after;
		int caret_after;
		bool consumed;
	};
	// Ctrl+Backspace skips spaces before the caret and then removes the word, so "abc def "
	// becomes "abc ". A keypad key types its digit when the event carries a character and acts as
	// an arrow when it doesn't. Up and Down are consumed only if they can move the caret, so Up at
	// column 0 is passed on. Ctrl+Q carries a "q" but must not insert it.
	const Case cases[] = {
		{ "abc def", 7, BACKSPACE, 0, true, false, false, "abc ", 4, true },
		{ "abc def ", 8, BACKSPACE, 0, true, false, false, "abc ", 4, true },
		{ "abc def", 0, DELETE, 0, true, false, false, " def", 0, true },
		{ "ab", 2, BACKSPACE, 0, false, false, true, "ab", 2, false },
		{ "ab", 1, KP_4, '4', false, false, false, "a4b", 2, true },
		{ "ab", 1, KP_4, 0, false, false, false, "ab", 0, true },
		{ "ab", 0, KEY_UP, 0, false, false, false, "ab", 0, false },
		{ "ab", 1, KEY_UP, 0, false, false, false, "ab", 0, true },
		{ "ab", 2, KEY_DOWN, 0, false, false, false, "ab", 2, false },
		{ "ab", 1, KEY_LEFT, 0, false, false, true, "ab", 1, false },
		{ "abc", 1, 'U', 0, true, false, false, "bc", 0, true },
		{ "abc", 1, 'K', 0, true, false, false, "a", 1, true },
		{ "ab", 1, 'Q', 'q', true, false, false, "ab", 1, false },
		{ "ab", 2, KEY_ENTER, 0, false, false, false, "ab", 2, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(c.key));
		// Every row gets a new field, so no history, selection or scroll offset leaks from the row
		// before.
		LineEdit *le = add_field("k");
		le->set_text(c.text);
		le->set_cursor_position(c.caret);
		const bool was_consumed = consumed(le, key_event(c.key, c.unicode, c.control, c.shift, c.alt));
		queue->flush();
		EXPECT_EQ(le->get_text(), c.after);
		EXPECT_EQ(le->get_cursor_position(), c.caret_after);
		EXPECT_EQ(was_consumed, c.consumed);
		// The field leaves the tree before it is freed, so root never holds a pointer to a dead
		// child.
		root->remove_child(le);
		free_object(le);
	}
}

TEST_F(LineEditTest, AltArrowsAndShortcutsOnAReadOnlyField) {
	LineEdit *le = add_field();
	le->set_text("abc def");
	le->select(1, 3);
	// Neither Alt+arrow is consumed, but they differ in effect: Left keeps the selection and Right
	// drops it.
	EXPECT_FALSE(consumed(le, key_event(KEY_LEFT, 0, false, false, true)));
	EXPECT_TRUE(le->has_selection());
	EXPECT_FALSE(consumed(le, key_event(KEY_RIGHT, 0, false, false, true)));
	EXPECT_FALSE(le->has_selection());
	le->set_selecting_enabled(false);
	// A shortcut whose action is disabled is still consumed. The same holds for Ctrl+X on the
	// read-only field below.
	EXPECT_TRUE(consumed(le, key_event('A', 0, true)));
	EXPECT_FALSE(le->has_selection());
	le->set_editable(false);
	EXPECT_TRUE(consumed(le, key_event('X', 0, true)));
	EXPECT_EQ(le->get_text(), "abc def");
	// The viewport marks every mouse press handled: what shows is the menu staying shut.
	le->set_context_menu_enabled(false);
	le->release_focus();
	le->_gui_input(mouse(BUTTON_RIGHT, true, Vector2(5, 5)));
	EXPECT_FALSE(le->get_menu()->is_visible());
	EXPECT_FALSE(le->has_focus());
	le->set_context_menu_enabled(true);
	le->_gui_input(mouse(BUTTON_RIGHT, true, Vector2(5, 5)));
	EXPECT_TRUE(le->get_menu()->is_visible());
	EXPECT_TRUE(le->has_focus());
}

// The field is 100 wide with 10 pixels of margins: 90 pixels hold 11 characters of 8.
TEST_F(LineEditTest, ScrollKeepsTheCaretInView) {
	LineEdit *le = add_field();
	le->grab_focus();
	type("abcdefghijk");
	EXPECT_EQ(le->get_scroll_offset(), 0);
	type("l");
	// Twelve characters are one more than fits, so the view moves by one; fourteen move it by
	// three.
	EXPECT_EQ(le->get_scroll_offset(), 1);
	type("mn");
	EXPECT_EQ(le->get_scroll_offset(), 3);
	press(KEY_HOME);
	EXPECT_EQ(le->get_scroll_offset(), 0);
	le->set_cursor_position(14);
	EXPECT_EQ(le->get_scroll_offset(), 3);
	le->set_cursor_position(-5);
	EXPECT_EQ(le->get_cursor_position(), 0);
	le->set_cursor_position(100);
	EXPECT_EQ(le->get_cursor_position(), 14);
	// When the caret falls left of the view, the view moves to one character before it, so caret 2
	// gives offset 1 and keeps a character of context.
	le->set_cursor_position(2);
	EXPECT_EQ(le->get_scroll_offset(), 1);
	// The clear button takes its width off the view.
	le->set_clear_button_enabled(true);
	le->set_cursor_position(14);
	// Ten characters fit beside the button instead of eleven, and 14 - 10 = 4.
	EXPECT_EQ(le->get_scroll_offset(), 4);
}

TEST_F(LineEditTest, PixelWalkFromTheScrollOffset) {
	LineEdit *le = add_field();
	le->set_text("abc");
	struct Case {
		int x;
		int caret;
	};
	// Characters start at 4, 12 and 20, and a pixel counts for the character it lies in: 11 is
	// still the first, 12 already the second. Past the end at 28 the caret goes to 3, and left of
	// the text it goes to 0.
	for (const Case &c : { Case{ 3, 0 }, Case{ 11, 0 }, Case{ 12, 1 }, Case{ 34, 3 }, Case{ -50, 0 } }) {
		le->move_cursor_to_pixel(c.x);
		EXPECT_EQ(le->get_cursor_position(), c.caret) << c.x;
	}
	le->set_align(LineEdit::ALIGN_RIGHT);
	// Right: 100 - 6 - 24 = 70 is where the text starts.
	le->move_cursor_to_pixel(77);
	EXPECT_EQ(le->get_cursor_position(), 0);
	le->move_cursor_to_pixel(78);
	EXPECT_EQ(le->get_cursor_position(), 1);
	le->set_clear_button_enabled(true);
	// With the button shown, the boundary after the first character moves from 78 to 62, so the
	// right-aligned text begins 16 pixels further left.
	le->move_cursor_to_pixel(61);
	EXPECT_EQ(le->get_cursor_position(), 0);
	le->move_cursor_to_pixel(62);
	EXPECT_EQ(le->get_cursor_position(), 1);
}

TEST_F(LineEditTest, DoubleAndTripleClicks) {
	LineEdit *le = add_field();
	le->set_text("ab, cd");
	struct Case {
		int x;
		int begin, end;
	};
	// Characters at 4 + 8 i.
	for (const Case &c : { Case{ 37, 4, 6 }, Case{ 21, 2, 3 }, Case{ 90, 4, 6 } }) {
		le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(float(c.x), 5), true));
		le->_gui_input(mouse(BUTTON_LEFT, false, Vector2(float(c.x), 5)));
		EXPECT_EQ(le->get_selection().begin, c.begin) << c.x;
		EXPECT_EQ(le->get_selection().end, c.end) << c.x;
		EXPECT_TRUE(le->has_selection());
	}
	// A third click at once selects everything.
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(37, 5)));
	EXPECT_EQ(le->get_selection().begin, 0);
	EXPECT_EQ(le->get_selection().end, 6);
	// The stored time is reset once it has been used, so a further quick click isn't taken for
	// another triple click.
	EXPECT_EQ(le->get_selection().last_double_click_msec, 0u);
}

// Without a double click the stored time is 0, which must not count as a click at tick 0:
// a process younger than 600 ms would select all on its first single click. The clock is
// started again so that the click falls in that window at any age of the test process.
TEST_F(LineEditTest, NoTripleClickWithoutADoubleClick) {
	LineEdit *le = add_field();
	le->set_text("abc def");
	ProcessTicks::restart();
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(12, 5)));
	le->_gui_input(mouse(BUTTON_LEFT, false, Vector2(12, 5)));
	// Guards the premise: past 600 ms a stored time of 0 could no longer pass for a recent click,
	// and the checks below would hold without proving anything.
	ASSERT_LT(OS::get_singleton()->get_ticks_msec(), 600u);
	EXPECT_FALSE(le->has_selection());
	EXPECT_EQ(le->get_cursor_position(), 1);
}

TEST_F(LineEditTest, ClearButtonPressAndRelease) {
	LineEdit *le = add_field();
	le->set_clear_button_enabled(true);
	le->set_text("abc");
	EXPECT_EQ(le->get_cursor_shape(Vector2(95, 5)), Control::CURSOR_ARROW);
	EXPECT_EQ(le->get_cursor_shape(Vector2(20, 5)), Control::CURSOR_IBEAM);
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(95, 5)));
	// Leaving the button while it is held cancels the press, so releasing over it again does not
	// clear the text.
	le->_gui_input(drag_motion(Vector2(20, 5)));
	le->_gui_input(mouse(BUTTON_LEFT, false, Vector2(95, 5)));
	EXPECT_EQ(le->get_text(), "abc");
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(95, 5)));
	EXPECT_TRUE(le->is_clear_pressed_inside());
	le->_gui_input(mouse(BUTTON_LEFT, false, Vector2(95, 5)));
	EXPECT_EQ(le->get_text(), "");
	EXPECT_EQ(take_log(), Log{ "le text_changed " });
	le->set_editable(false);
	EXPECT_EQ(le->get_cursor_shape(Vector2(20, 5)), Control::CURSOR_ARROW);
}

TEST_F(LineEditTest, DraggingTheSelectionMovesIt) {
	LineEdit *le = add_field();
	le->set_text("abc def");
	// x 45 lies in the "e", since (45 - 4) / 8 gives column 5, so the double click selects "def"
	// and arms the drag.
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(45, 5), true));
	const Variant data = le->get_drag_data(Vector2(45, 5));
	ASSERT_EQ(data, Variant("def"));
	ASSERT_TRUE(le->can_drop_data(Vector2(4, 5), data));
	le->drop_data(Vector2(4, 5), data);
	// "def" is removed and inserted at column 0, and the selection follows it to its new place.
	// The move reports once, not once for the removal and once for the insertion.
	EXPECT_EQ(le->get_text(), "defabc ");
	EXPECT_EQ(le->get_selection().begin, 0);
	EXPECT_EQ(le->get_selection().end, 3);
	EXPECT_EQ(take_log(), Log{ "le text_changed defabc " });
}

TEST_F(LineEditTest, ADropAfterTheSelectionLandsWhereItWasDropped) {
	LineEdit *le = add_field();
	le->set_text("ab cd ef");
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(6, 5), true));
	const Variant data = le->get_drag_data(Vector2(6, 5));
	ASSERT_EQ(data, Variant("ab"));
	// Between "d" and the space after it.
	le->drop_data(Vector2(44, 5), data);
	EXPECT_EQ(le->get_text(), " cdab ef");
	EXPECT_EQ(le->get_selection().begin, 3);
	EXPECT_EQ(le->get_selection().end, 5);
}

TEST_F(LineEditTest, DropsFromElsewhereAndRefusedDrops) {
	LineEdit *le = add_field();
	le->set_text("abc def");
	le->select(0, 3);
	// Text from elsewhere inserts at the drop point and leaves the selected text alone.
	le->drop_data(Vector2(36, 5), Variant("XY"));
	EXPECT_EQ(le->get_text(), "abc XYdef");
	EXPECT_EQ(take_log(), Log{ "le text_changed abc XYdef" });
	// A drop the limit refuses leaves the field as it was.
	le->set_max_length(7);
	le->set_text("abc def");
	// Lowering the limit to 7 cut the nine-character text and reported a rejection. That entry is
	// thrown away here so it can't be mistaken for the one from the refused drop.
	take_log();
	le->_gui_input(mouse(BUTTON_LEFT, true, Vector2(45, 5), true));
	le->get_drag_data(Vector2(45, 5));
	// Even with "def" taken out the result would have 7 - 3 + 4 = 8 characters, one over the
	// limit. The check has to come before the removal, or the selected text would be lost.
	le->drop_data(Vector2(4, 5), Variant("WXYZ"));
	EXPECT_EQ(le->get_text(), "abc def");
	EXPECT_TRUE(le->has_selection());
	EXPECT_EQ(take_log(), Log{ "le rejected" });
	le->set_editable(false);
	EXPECT_FALSE(le->can_drop_data(Vector2(4, 5), Variant("q")));
	// drop_data() refuses by itself on a read-only field and doesn't count on the caller having
	// asked can_drop_data() first.
	le->drop_data(Vector2(4, 5), Variant("q"));
	EXPECT_EQ(le->get_text(), "abc def");
}

TEST_F(LineEditTest, SecretWidthAndMinimumSize) {
	LineEdit *le = add_field();
	// Six spaces of 8 plus the style's 10 by 4; the font is 16 high.
	EXPECT_EQ(le->get_minimum_size(), Size2(58, 20));
	le->set_expand_to_text_length(true);
	le->set_text("abcdefghijklmnop");
	// Sixteen characters of 8, a further 8 and the style's 10 make 146, which exceeds the fixed
	// minimum of 58.
	EXPECT_EQ(le->get_minimum_size(), Size2(16 * 8 + 8 + 10, 20));
	// A narrower secret character is what the field shows and measures.
	font->add_char('*', 0, Rect2(80, 0, 4, 16), Size2(), 4);
	le->set_secret(true);
	EXPECT_EQ(le->get_text_width(), 64);
	// Only the characters shrink to 4: the further 8 doesn't depend on the secret character, so
	// the width is 64 + 8 + 10 = 82.
	EXPECT_EQ(le->get_minimum_size(), Size2(16 * 4 + 8 + 10, 20));
}

// Typing at the end extends the cached width; it must equal a fresh sum, truncated after
// each character, also with fractional advances and after edits in the middle.
TEST_F(LineEditTest, CachedWidthMatchesAFreshSum) {
	font->add_char('a', 0, Rect2(8, 0, 8, 16), Size2(), 2.5f);
	font->add_char('b', 0, Rect2(16, 0, 8, 16), Size2(), 3.75f);
	LineEdit *le = add_field();
	le->grab_focus();
	type("abab");
	press(KEY_LEFT);
	type("a");
	press(KEY_END);
	type("bb");
	// The cached value has to be read before recompute_text_width() replaces it, or the fresh sum
	// would be compared with itself.
	const int cached = le->get_text_width();
	le->recompute_text_width();
	EXPECT_EQ(cached, le->get_text_width());
	// 2, 5, 7, 10 (then "a" inside), 12, 15, 18: truncation after every character.
	EXPECT_EQ(cached, 18);
}

TEST_F(LineEditTest, DrawingShowsTheTextAndTheCaret) {
	LineEdit *le = add_field();
	le->set_text("ab");
	le->set_cursor_position(2);
	le->grab_focus();
	const std::vector<std::string> calls = drawn_commands();
	EXPECT_EQ(log->glyph_text(), "ab");
	ASSERT_EQ(log->glyphs.size(), 2u);
	EXPECT_EQ(log->glyphs[0].color, Color(1, 1, 1, 1));
	bool focus = false;
	for (const std::string &c : calls) {
		focus = focus || c.compare(0, 11, "style focus") == 0;
	}
	EXPECT_TRUE(focus);
	const std::vector<std::string> rects = log->with("canvas_item_add_rect");
	// Nothing is selected, so the only rectangle is the caret. It stands after two characters, at
	// 4 + 2 * 8 = 20.
	ASSERT_EQ(rects.size(), 1u);
	EXPECT_NE(rects[0].find("[(20 2) (1 16)]"), std::string::npos) << rects[0];

	le->set_secret(true);
	le->set_editable(false);
	draw();
	EXPECT_EQ(log->glyph_text(), "**");
	EXPECT_EQ(log->glyphs[0].color, Color(0.5, 0.5, 0.5, 1));
	// The field still has focus, so it is being read-only that hides the caret. The glyphs also
	// switch to the grey colour.
	EXPECT_TRUE(log->with("canvas_item_add_rect").empty());

	le->set_text("");
	// The field has to be editable and empty here for the placeholder to be tested in its usual
	// state; its alpha of 0.6 is the default one.
	le->set_editable(true);
	le->set_secret(false);
	le->set_placeholder("hint");
	draw();
	EXPECT_EQ(log->glyph_text(), "hint");
	EXPECT_FLOAT_EQ(log->glyphs[0].color.a, 0.6f);
}

// Limit 94 (100 less the right margin 6); the placeholder's caret stands where the text
// would start: the left offset, the middle of the limit or the limit.
TEST_F(LineEditTest, PlaceholderCaretFollowsTheAlignment) {
	LineEdit *le = add_field();
	le->set_placeholder("hint");
	le->grab_focus();
	struct Case {
		LineEdit::Align align;
		const char *caret;
	};
	// An empty field has no selection to draw, so the single rectangle expected for each alignment
	// is the caret.
	for (const Case &c : { Case{ LineEdit::ALIGN_LEFT, "[(4 2) (1 16)]" }, Case{ LineEdit::ALIGN_CENTER, "[(47 2) (1 16)]" },
				 Case{ LineEdit::ALIGN_RIGHT, "[(94 2) (1 16)]" } }) {
		le->set_align(c.align);
		draw();
		const std::vector<std::string> rects = log->with("canvas_item_add_rect");
		ASSERT_EQ(rects.size(), 1u);
		EXPECT_NE(rects[0].find(c.caret), std::string::npos) << rects[0];
	}
	// No focus, no caret.
	le->release_focus();
	draw();
	EXPECT_TRUE(log->with("canvas_item_add_rect").empty());
}

TEST_F(LineEditTest, SelectedCharactersAndTheFitLimit) {
	LineEdit *le = add_field();
	// Eleven characters of 8 from x 4 fit under 94; the twelfth would end at 100.
	le->set_text("abcdefghijkl");
	le->select(1, 2);
	draw();
	// The eleventh character ends at 4 + 11 * 8 = 92, within the limit. The twelfth is left out
	// whole, not clipped.
	EXPECT_EQ(log->glyph_text(), "abcdefghijk");
	ASSERT_EQ(log->glyphs.size(), 11u);
	EXPECT_EQ(log->glyphs[1].color, Color(0, 0, 0, 1));
	EXPECT_EQ(log->glyphs[2].color, Color(1, 1, 1, 1));
	// The field was never focused, so no caret is drawn and the one rectangle is the background of
	// the selected "b", at 4 + 8 = 12. The selection's end is exclusive, which is why the glyph at
	// index 2 keeps the normal colour.
	const std::vector<std::string> rects = log->with("canvas_item_add_rect");
	ASSERT_EQ(rects.size(), 1u);
	EXPECT_NE(rects[0].find("[(12 2) (8 16)] (0 0 1 1)"), std::string::npos) << rects[0];
}

TEST_F(LineEditTest, ClearButtonShowsOnlyWithText) {
	LineEdit *le = add_field();
	le->set_clear_button_enabled(true);
	draw();
	// Enabling the button isn't enough: with an empty text there is nothing to clear, and no icon
	// is drawn.
	EXPECT_TRUE(log->with("texture_rect").empty());
	le->set_text("abc");
	draw();
	EXPECT_EQ(log->with("texture_rect").size(), 1u);
}

} // namespace
