// The editor's input: keys and the clipboard, clicks, drags and the wheel, all sent
// through the input singleton to a focused editor in the tree. Column c of an editor
// without gutters starts at x = 8 c, row i at y = 16 i.

#include <climits>
#include <cmath>

#include "tests/drivers/unix/process_ticks.h"
#include "tests/scene/gui/button_test_support.h"
#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditKeys : public TextEditFixture {
protected:
	static void SetUpTestSuite() {
		TextEditFixture::SetUpTestSuite();
		MarkedStyleBox::register_class_entry();
	}

	TextEdit *focused(const char *p_text, int p_line = 0, int p_column = 0) {
		TextEdit *te = editor(p_text);
		te->grab_focus();
		te->cursor_set_line(p_line);
		te->cursor_set_column(p_column);
		return te;
	}
	static std::string caret(TextEdit *p_edit) {
		return std::to_string(p_edit->cursor_get_line()) + "," + std::to_string(p_edit->cursor_get_column());
	}
	static std::string clipboard() { return str(OS::get_singleton()->get_clipboard()); }
};

using TextEditMouse = TextEditKeys;

// One key on a text with the caret at a place: the text and the caret after it.
TEST_F(TextEditKeys, EditingCommands) {
	struct Case {
		const char *name;
		const char *text;
		int line, column;
		uint32_t key;
		int mods;
		const char *expected;
		const char *caret;
	};
	const Case cases[] = {
		{ "ctrl+backspace at column 1 is a backspace", "ab", 0, 1, BACKSPACE, CTRL, "b", "0,0" },
		{ "a word and two blanks lose the blanks", "x ab  ", 0, 6, BACKSPACE, CTRL, "x ab", "0,4" },
		{ "a word and one blank go together", "x ab ", 0, 5, BACKSPACE, CTRL, "x ", "0,2" },
		{ "symbols and a blank go together", "a+= ", 0, 4, BACKSPACE, CTRL, "a", "0,1" },
		{ "ctrl+delete at length - 1 deletes one character", "abc", 0, 2, DEL, CTRL, "ab", "0,2" },
		{ "ctrl+delete takes the word after", "ab cd", 0, 0, DEL, CTRL, " cd", "0,0" },
		{ "delete at a line's end joins the next", "ab\ncd", 0, 2, DEL, NONE, "abcd", "0,2" },
		{ "delete at the text's end does nothing", "ab\ncd", 1, 2, DEL, NONE, "ab\ncd", "1,2" },
		{ "backspace at column 0 joins the line above", "ab\ncd", 1, 0, BACKSPACE, NONE, "abcd", "0,2" },
		{ "enter copies whole indent units", "      x", 0, 7, KEY_ENTER, NONE, "      x\n\t", "1,1" },
		{ "enter copies tabs", "\t\tx", 0, 3, KEY_KP_ENTER, NONE, "\t\tx\n\t\t", "1,2" },
		{ "enter stops at the caret", "  \tx", 0, 1, KEY_ENTER, NONE, " \n \tx", "1,0" },
		{ "ctrl+enter opens a line after", "abc", 0, 1, KEY_ENTER, CTRL, "abc\n", "1,0" },
		{ "ctrl+shift+enter on line 0 opens one before", "abc", 0, 2, KEY_ENTER, CTRL | SHIFT, "\nabc", "0,0" },
		{ "ctrl+shift+enter below opens one before", "ab\ncd", 1, 1, KEY_ENTER, CTRL | SHIFT, "ab\n\ncd", "1,0" },
		{ "tab inserts a tab", "ab", 0, 1, KEY_TAB, NONE, "a\tb", "0,2" },
		{ "shift+tab: six blanks lose two", "      x", 0, 7, KEY_TAB, SHIFT, "    x", "0,5" },
		{ "shift+tab: a tab goes", "\tx", 0, 2, KEY_TAB, SHIFT, "x", "0,1" },
		{ "shift+tab without indentation", "x", 0, 1, KEY_TAB, SHIFT, "x", "0,1" },
		{ "ctrl+tab does nothing", "x", 0, 1, KEY_TAB, CTRL, "x", "0,1" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TextEdit *te = focused(c.text, c.line, c.column);
		EXPECT_TRUE(press(c.key, c.mods));
		EXPECT_EQ(str(te->get_text()), c.expected);
		EXPECT_EQ(caret(te), c.caret);
		root->remove_child(te);
		free_object(te);
	}
}

TEST_F(TextEditKeys, CaretMoves) {
	struct Case {
		const char *name;
		const char *text;
		int line, column;
		uint32_t key;
		int mods;
		const char *caret;
	};
	const Case cases[] = {
		{ "home goes to the first non-blank", "  ab", 0, 4, KEY_HOME, NONE, "0,2" },
		{ "home there goes to column 0", "  ab", 0, 2, KEY_HOME, NONE, "0,0" },
		{ "home at column 0 goes back", "  ab", 0, 0, KEY_HOME, NONE, "0,2" },
		{ "ctrl+home", "ab\ncd", 1, 1, KEY_HOME, CTRL, "0,0" },
		{ "end", "ab\ncd", 0, 0, KEY_END, NONE, "0,2" },
		{ "ctrl+end", "ab\ncde", 0, 0, KEY_END, CTRL, "1,3" },
		{ "up on line 0 goes to column 0", "abc\nd", 0, 2, KEY_UP, NONE, "0,0" },
		{ "down on the last line goes to its end", "a\nbcd", 1, 1, KEY_DOWN, NONE, "1,3" },
		{ "down keeps the column", "abc\nbcd", 0, 2, KEY_DOWN, NONE, "1,2" },
		{ "left at column 0 goes up", "abc\nd", 1, 0, KEY_LEFT, NONE, "0,3" },
		{ "right at a line's end goes down", "abc\nd", 0, 3, KEY_RIGHT, NONE, "1,0" },
		{ "ctrl+left to the word's start", "foo bar", 0, 7, KEY_LEFT, CTRL, "0,4" },
		{ "ctrl+left over blanks", "foo  bar", 0, 5, KEY_LEFT, CTRL, "0,0" },
		{ "ctrl+right to the word's end", "foo bar", 0, 0, KEY_RIGHT, CTRL, "0,3" },
		{ "keypad 7 without a character is home", "  ab", 0, 4, SPKEY | 0x8D, NONE, "0,2" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TextEdit *te = focused(c.text, c.line, c.column);
		EXPECT_TRUE(press(c.key, c.mods));
		EXPECT_EQ(caret(te), c.caret);
		root->remove_child(te);
		free_object(te);
	}
}

TEST_F(TextEditKeys, HomeOnAWrappedRowGoesToTheRowStartFirst) {
	TextEdit *te = focused("  ab cd ef gh ij kl");
	te->set_wrap_enabled(true);
	te->set_size(Size2(50, 160));
	ASSERT_GT(te->times_line_wraps(0), 0);
	const int row_start = te->get_wrap_rows_text(0)[0].length();
	ASSERT_GT(row_start, 2);
	te->cursor_set_column(row_start + 1);
	press(KEY_HOME);
	EXPECT_EQ(te->cursor_get_column(), row_start);
	// At the row's start: the line's first non-blank, then column 0.
	press(KEY_HOME);
	EXPECT_EQ(te->cursor_get_column(), 2);
	press(KEY_HOME);
	EXPECT_EQ(te->cursor_get_column(), 0);
}

TEST_F(TextEditKeys, CtrlEndStopsAtTheLastUnhiddenLine) {
	TextEdit *te = focused("a\n\tb\n\tc");
	te->set_hiding_enabled(true);
	te->fold_line(0);
	ASSERT_TRUE(te->is_line_hidden(2));
	press(KEY_END, CTRL);
	EXPECT_EQ(caret(te), "0,1");
}

TEST_F(TextEditKeys, ShiftedMovesSelect) {
	TextEdit *te = focused("abc def", 0, 1);
	press(KEY_RIGHT, SHIFT);
	press(KEY_RIGHT, SHIFT);
	EXPECT_EQ(str(te->get_selection_text()), "bc");
	press(KEY_END, SHIFT);
	EXPECT_EQ(str(te->get_selection_text()), "bc def");
	// A plain move drops it.
	press(KEY_LEFT);
	EXPECT_FALSE(te->is_selection_active());
	press(KEY_HOME, SHIFT);
	EXPECT_EQ(str(te->get_selection_text()), "abc de");
}

// With selecting off, shifted moves select nothing, so typing afterwards replaces nothing
// (not what an earlier selection held).
TEST_F(TextEditKeys, ShiftedMovesWithSelectingOffSelectNothing) {
	TextEdit *te = focused("abcdef");
	te->select(0, 1, 0, 5);
	te->set_selecting_enabled(false);
	press(KEY_RIGHT, SHIFT);
	EXPECT_FALSE(te->is_selection_active());
	type("x");
	EXPECT_EQ(str(te->get_text()), "axbcdef");
}

TEST_F(TextEditKeys, TabsOverASelection) {
	TextEdit *te = focused("a\nb\nc");
	te->select(0, 0, 2, 0);
	press(KEY_TAB);
	// Ending at column 0, the last line is left alone and the columns stay.
	EXPECT_EQ(str(te->get_text()), "\ta\n\tb\nc");
	EXPECT_EQ(te->get_selection_from_column(), 0);
	EXPECT_EQ(te->get_selection_to_line(), 2);
	EXPECT_EQ(te->get_selection_to_column(), 0);
	te->select(0, 1, 1, 2);
	press(KEY_TAB);
	EXPECT_EQ(str(te->get_text()), "\t\ta\n\t\tb\nc");
	EXPECT_EQ(str(te->get_selection_text()), "a\n\t\tb");
	press(KEY_TAB, SHIFT);
	EXPECT_EQ(str(te->get_text()), "\ta\n\tb\nc");
	EXPECT_EQ(str(te->get_selection_text()), "a\n\tb");
}

// Each end of the selection moves by what its own line lost: the first line here loses
// four blanks and the last a tab.
TEST_F(TextEditKeys, UnindentingASelectionKeepsItsEndsInsideTheirLines) {
	TextEdit *te = focused("    abcd\n\tx", 1, 2);
	te->select(0, 6, 1, 2);
	ASSERT_EQ(str(te->get_selection_text()), "cd\n\tx");
	press(KEY_TAB, SHIFT);
	EXPECT_EQ(str(te->get_text()), "abcd\nx");
	EXPECT_EQ(te->get_selection_from_column(), 2);
	EXPECT_EQ(te->get_selection_to_column(), 1);
	EXPECT_EQ(str(te->get_selection_text()), "cd\nx");
	EXPECT_EQ(caret(te), "1,1");
}

TEST_F(TextEditKeys, CutAndCopyWithoutASelectionTakeTheLine) {
	struct Case {
		const char *text;
		int line;
		const char *expected;
	};
	for (const Case &c : { Case{ "abc", 0, "" }, Case{ "a\nb", 0, "b" }, Case{ "a\nb\nc", 1, "a\nc" } }) {
		SCOPED_TRACE(c.text);
		TextEdit *te = focused(c.text, c.line, 0);
		const std::string line = str(te->get_line(c.line));
		EXPECT_TRUE(press('X', CTRL));
		EXPECT_EQ(str(te->get_text()), c.expected);
		EXPECT_EQ(clipboard(), line);
		root->remove_child(te);
		free_object(te);
	}
	TextEdit *te = focused("ab\n\ncd", 0, 1);
	press('C', CTRL);
	EXPECT_EQ(clipboard(), "ab");
	// An empty line leaves the clipboard alone.
	te->cursor_set_line(1);
	press('C', CTRL);
	EXPECT_EQ(clipboard(), "ab");
	// Pasting a whole-line copy.
	te->cursor_set_line(2);
	press('V', CTRL);
	EXPECT_EQ(str(te->get_text()), "ab\n\nab\ncd");
}

TEST_F(TextEditKeys, InsertRemapsAndShiftDelete) {
	TextEdit *te = focused("abc");
	te->select(0, 0, 0, 2);
	press(INSERT, CTRL);
	EXPECT_EQ(clipboard(), "ab");
	te->deselect();
	te->cursor_set_column(3);
	press(INSERT, SHIFT);
	EXPECT_EQ(str(te->get_text()), "abcab");
	EXPECT_FALSE(te->is_overwrite_mode());
	press(INSERT);
	EXPECT_TRUE(te->is_overwrite_mode());
	press(INSERT);
	EXPECT_FALSE(te->is_overwrite_mode());

	// Shift+Delete cuts with the shortcut keys on, deletes one character without them.
	te->select(0, 0, 0, 1);
	press(DEL, SHIFT);
	EXPECT_EQ(str(te->get_text()), "bcab");
	EXPECT_EQ(clipboard(), "a");
	te->set_shortcut_keys_enabled(false);
	te->cursor_set_column(0);
	press(DEL, SHIFT);
	EXPECT_EQ(str(te->get_text()), "cab");
	EXPECT_EQ(clipboard(), "a");
	// Without shortcut keys Ctrl+C is consumed and does nothing.
	te->select(0, 0, 0, 3);
	EXPECT_TRUE(press('C', CTRL));
	EXPECT_EQ(clipboard(), "a");
}

// Without shortcut keys Shift+Delete over a selection deletes it, as Delete does: one
// character beside it would leave the selection past the end of its line.
TEST_F(TextEditKeys, ShiftDeleteWithoutShortcutsDeletesTheSelection) {
	TextEdit *te = focused("abc", 0, 1);
	te->set_shortcut_keys_enabled(false);
	te->select(0, 1, 0, 3);
	EXPECT_TRUE(press(DEL, SHIFT));
	EXPECT_EQ(str(te->get_text()), "a");
	EXPECT_FALSE(te->is_selection_active());
	EXPECT_EQ(clipboard(), "");
}

TEST_F(TextEditKeys, TypingReplacesAsOneUndoStep) {
	TextEdit *te = focused("abc");
	te->select(0, 0, 0, 2);
	type("x");
	EXPECT_EQ(str(te->get_text()), "xc");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "abc");

	te->deselect();
	te->cursor_set_column(1);
	press(INSERT);
	type("x");
	EXPECT_EQ(str(te->get_text()), "axc");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "abc");
	// At the line's end overwriting inserts.
	te->cursor_set_column(3);
	type("d");
	EXPECT_EQ(str(te->get_text()), "abcd");
}

TEST_F(TextEditKeys, ReadOnlyConsumesEditingKeysButNotTyping) {
	TextEdit *te = focused("ab\ncd", 0, 1);
	te->set_readonly(true);
	OS::get_singleton()->set_clipboard("zz");
	for (uint32_t k : { uint32_t(KEY_TAB), BACKSPACE, uint32_t(KEY_ENTER), uint32_t(KEY_KP_ENTER), DEL }) {
		EXPECT_TRUE(press(k)) << k;
	}
	for (char k : { 'X', 'V', 'Y', 'Z' }) {
		EXPECT_TRUE(press(uint32_t(k), CTRL | SHIFT | ALT)) << k;
		EXPECT_TRUE(press(uint32_t(k), NONE, CharType(k))) << k;
	}
	EXPECT_FALSE(press('Q', NONE, 'q'));
	EXPECT_EQ(str(te->get_text()), "ab\ncd");
	// Navigation and copy still work.
	press(KEY_RIGHT, SHIFT);
	press('C', CTRL);
	EXPECT_EQ(clipboard(), "b");
}

TEST_F(TextEditKeys, ModifiedShortcutsAreNotConsumed) {
	TextEdit *te = focused("abc");
	for (char k : { 'A', 'C', 'X', 'V' }) {
		EXPECT_FALSE(press(uint32_t(k), CTRL | SHIFT)) << k;
		EXPECT_FALSE(press(uint32_t(k), CTRL | ALT)) << k;
	}
	EXPECT_FALSE(press(KEY_ESCAPE));
	EXPECT_TRUE(press('A', CTRL));
	EXPECT_EQ(str(te->get_selection_text()), "abc");
}

TEST_F(TextEditKeys, MenuKeyOpensTheMenuAtTheCaret) {
	TextEdit *te = focused("abc\ndef", 1, 2);
	EXPECT_TRUE(press(MENU_KEY));
	EXPECT_TRUE(te->get_menu()->is_visible());
	EXPECT_EQ(caret(te), "1,2");
	// Below the caret's row (row 1 ends at 32), at its column.
	EXPECT_EQ(te->get_menu()->get_position(), Vector2(16, 32));
}

TEST_F(TextEditKeys, PageKeysMoveByTheView) {
	std::string text;
	for (int i = 0; i < 40; i++) {
		text += (i ? "\n" : "") + std::to_string(i);
	}
	TextEdit *te = focused(text.c_str());
	press(KEY_PAGEDOWN);
	EXPECT_EQ(te->cursor_get_line(), 9);
	press(KEY_PAGEUP);
	EXPECT_EQ(te->cursor_get_line(), 0);
}

// ---- The mouse ----

TEST_F(TextEditMouse, BreakpointGutterBounds) {
	// The gutter starts at the style's left margin, 10, and is 8 wide.
	theme->set_stylebox("normal", "TextEdit", MarkedStyleBox::make("normal", 10, 0, 0, 0));
	TextEdit *te = editor("ab\ncd");
	te->set_breakpoint_gutter_enabled(true);
	draw();
	ASSERT_EQ(te->get_theme_cache().breakpoint_gutter_px, 8);
	struct Case {
		int x;
		bool toggles;
	};
	// 6 and 5 pixels left of the gutter, 3 and 2 before its right edge.
	for (const Case &c : { Case{ 4, false }, Case{ 5, true }, Case{ 15, true }, Case{ 16, false } }) {
		signals->toggled.clear();
		const bool was = te->is_line_set_as_breakpoint(1);
		click(Vector2(float(c.x), 20));
		EXPECT_EQ(te->is_line_set_as_breakpoint(1) != was, c.toggles) << c.x;
		EXPECT_EQ(signals->toggled, c.toggles ? std::vector<int>{ 1 } : std::vector<int>{}) << c.x;
	}
}

TEST_F(TextEditMouse, FoldGutterAndCursorShape) {
	TextEdit *te = editor("a\n\tb\nc");
	te->set_hiding_enabled(true);
	te->set_draw_fold_gutter(true);
	draw();
	// The fold gutter is the first 8 pixels; text starts at 8.
	EXPECT_EQ(te->get_cursor_shape(Vector2(2, 20)), Control::CURSOR_ARROW);
	EXPECT_EQ(te->get_cursor_shape(Vector2(2, 4)), Control::CURSOR_POINTING_HAND);
	EXPECT_EQ(te->get_cursor_shape(Vector2(40, 4)), Control::CURSOR_IBEAM);
	click(Vector2(2, 4));
	EXPECT_TRUE(te->is_folded(0));
	click(Vector2(2, 4));
	EXPECT_FALSE(te->is_folded(0));
	te->set_readonly(true);
	te->set_selecting_enabled(false);
	EXPECT_EQ(te->get_cursor_shape(Vector2(40, 4)), Control::CURSOR_ARROW);
}

TEST_F(TextEditMouse, PointsMapToLinesAndColumns) {
	TextEdit *te = editor("abcd\nef");
	int row;
	int column;
	te->get_mouse_row_column(17, 3, row, column);
	EXPECT_EQ(row, 0);
	EXPECT_EQ(column, 2);
	// Below the text: the end of the last line.
	te->get_mouse_row_column(0, 150, row, column);
	EXPECT_EQ(row, 1);
	EXPECT_EQ(column, 2);
	// Left of the text: column 0.
	te->get_mouse_row_column(-20, 3, row, column);
	EXPECT_EQ(column, 0);
	// Points far outside (or not numbers, from events) stay inside the text.
	te->set_wrap_enabled(true);
	te->get_mouse_row_column(INT_MAX, INT_MIN, row, column);
	EXPECT_EQ(row, 0);
	EXPECT_EQ(column, 4);
	te->get_mouse_row_column(INT_MIN, INT_MAX, row, column);
	EXPECT_EQ(row, 1);
	EXPECT_EQ(column, 0);
	te->_gui_input(mouse(BUTTON_LEFT, true, Vector2(1e30f, std::nanf("")), SHIFT));
	te->_gui_input(mouse(BUTTON_LEFT, false, Vector2(-1e30f, 1e30f)));
	EXPECT_LE(te->cursor_get_line(), 1);
	EXPECT_EQ(te->get_cursor_shape(Vector2(std::nanf(""), -1e30f)), Control::CURSOR_IBEAM);
}

TEST_F(TextEditMouse, ARowEndOnAWrappedLineStaysOnItsRow) {
	TextEdit *te = editor("abcdefghijkl");
	te->set_wrap_enabled(true);
	te->set_size(Size2(42, 160));
	ASSERT_EQ(te->get_wrap_width(), 32);
	int row;
	int column;
	te->get_mouse_row_column(39, 3, row, column);
	EXPECT_EQ(column, 3);
	te->get_mouse_row_column(1, 19, row, column);
	EXPECT_EQ(column, 4);
}

TEST_F(TextEditMouse, ShiftClicks) {
	TextEdit *te = editor("abcdef");
	click(Vector2(33, 4));
	ASSERT_EQ(te->cursor_get_column(), 4);
	click(Vector2(9, 4), SHIFT);
	ASSERT_TRUE(te->is_selection_active());
	EXPECT_EQ(te->get_selection_from_column(), 1);
	EXPECT_EQ(te->get_selection_to_column(), 4);
	EXPECT_FALSE(te->get_selection().anchor_at_start);
	// Past the anchor the old end becomes the start.
	click(Vector2(41, 4), SHIFT);
	EXPECT_EQ(te->get_selection_from_column(), 4);
	EXPECT_EQ(te->get_selection_to_column(), 5);
	EXPECT_TRUE(te->get_selection().anchor_at_start);
	// Exactly at the anchor the selection goes.
	click(Vector2(33, 4), SHIFT);
	EXPECT_FALSE(te->is_selection_active());
}

TEST_F(TextEditMouse, ShiftClickWithSelectingOffIsAPlainClick) {
	TextEdit *te = editor("abcdef");
	te->set_selecting_enabled(false);
	click(Vector2(33, 4));
	click(Vector2(9, 4), SHIFT);
	EXPECT_FALSE(te->is_selection_active());
	EXPECT_EQ(te->cursor_get_column(), 1);
}

// A word selection dragged back to an earlier word has its anchor at its end; a
// shift-click between the two then moves the start, and the ends never cross.
TEST_F(TextEditMouse, ShiftClickAfterAWordSelectionDraggedBack) {
	TextEdit *te = editor("aaa\nbbb ccc");
	route(mouse(BUTTON_LEFT, true, Vector2(41, 20), NONE, true));
	ASSERT_EQ(str(te->get_selection_text()), "ccc");
	Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
	mm->set_button_mask(BUTTON_MASK_LEFT);
	mm->set_position(Vector2(9, 4));
	mm->set_global_position(Vector2(9, 4));
	route(mm);
	ASSERT_EQ(str(te->get_selection_text()), "aaa\nbbb ccc");
	EXPECT_FALSE(te->get_selection().anchor_at_start);
	route(mouse(BUTTON_LEFT, false, Vector2(9, 4)));
	// On another line than the caret: no triple click.
	click(Vector2(9, 20), SHIFT);
	EXPECT_EQ(str(te->get_selection_text()), "bb ccc");
}

TEST_F(TextEditMouse, DoubleAndTripleClicks) {
	TextEdit *te = editor("foo   bar\nx");
	// A double click on the blanks selects the word before them.
	click(Vector2(33, 4));
	click(Vector2(33, 4), NONE, true);
	EXPECT_EQ(str(te->get_selection_text()), "foo");
	EXPECT_NE(te->get_last_double_click_msec(), 0u);
	click(Vector2(33, 4));
	EXPECT_EQ(str(te->get_selection_text()), "foo   bar");
	EXPECT_EQ(te->cursor_get_line(), 1);
	EXPECT_EQ(te->get_last_double_click_msec(), 0u);
	// The fourth click is a plain one.
	click(Vector2(33, 4));
	EXPECT_FALSE(te->is_selection_active());
}

// A stored time of 0 means no double click: early in a process (a clock below 600 ms)
// a single click is no triple click. The clock is started again so that the clicks fall
// in that window at any age of the test process.
TEST_F(TextEditMouse, TripleClickNeedsADoubleClickFirst) {
	EXPECT_FALSE(TextEdit::is_triple_click(0, 100));
	EXPECT_FALSE(TextEdit::is_triple_click(0, 599));
	EXPECT_TRUE(TextEdit::is_triple_click(1000, 1599));
	EXPECT_FALSE(TextEdit::is_triple_click(1000, 1600));

	TextEdit *te = editor("foo bar\nx");
	ProcessTicks::restart();
	click(Vector2(9, 4));
	ASSERT_LT(OS::get_singleton()->get_ticks_msec(), 600u);
	EXPECT_EQ(te->get_last_double_click_msec(), 0u);
	EXPECT_FALSE(te->is_selection_active());
	EXPECT_EQ(te->cursor_get_line(), 0);
}

TEST_F(TextEditMouse, RightClicks) {
	struct Case {
		const char *name;
		bool moves_caret;
		bool menu_enabled;
		int x;
		bool keeps_selection;
		int caret_column;
		bool menu_shown;
	};
	const Case cases[] = {
		{ "inside the selection", true, true, 17, true, 4, true },
		{ "outside it", true, true, 41, false, 5, true },
		{ "without moving the caret", false, true, 41, true, 4, true },
		{ "without the menu", true, false, 41, true, 4, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TextEdit *te = editor("abcdef");
		te->set_right_click_moves_caret(c.moves_caret);
		te->set_context_menu_enabled(c.menu_enabled);
		te->select(0, 1, 0, 4);
		te->cursor_set_column(4);
		route(mouse(BUTTON_RIGHT, true, Vector2(float(c.x), 4)));
		route(mouse(BUTTON_RIGHT, false, Vector2(float(c.x), 4)));
		EXPECT_EQ(te->is_selection_active(), c.keeps_selection);
		EXPECT_EQ(te->cursor_get_column(), c.caret_column);
		EXPECT_EQ(te->get_menu()->is_visible(), c.menu_shown);
		te->get_menu()->hide();
		root->remove_child(te);
		free_object(te);
	}
}

// A wheel event goes on to the parent unless the editor accepts it.
TEST_F(TextEditMouse, WheelModifiers) {
	std::string text;
	for (int i = 0; i < 100; i++) {
		text += "x\n";
	}
	struct Case {
		int mods;
		float factor;
		double rows;
		bool consumed;
	};
	for (const Case &c : { Case{ NONE, 1, 3, true }, Case{ NONE, 2, 6, true }, Case{ ALT, 1, 15, true }, Case{ CTRL, 1, 0, false } }) {
		SCOPED_TRACE(c.mods);
		ControlProbe *probe = add<ControlProbe>(Rect2(0, 0, 400, 300), "probe");
		TextEdit *te = editor(text.c_str());
		root->remove_child(te);
		probe->add_child(te);
		control_log().clear();
		route(mouse(BUTTON_WHEEL_DOWN, true, Vector2(20, 20), c.mods, false, c.factor));
		EXPECT_DOUBLE_EQ(te->get_v_scroll(), c.rows);
		EXPECT_EQ(control_log().empty(), c.consumed);
		root->remove_child(probe);
		free_object(probe);
	}
	// With nothing to scroll the bar is hidden and a plain wheel does nothing.
	ControlProbe *probe = add<ControlProbe>(Rect2(0, 0, 400, 300), "probe");
	TextEdit *te = editor("a\nb");
	root->remove_child(te);
	probe->add_child(te);
	control_log().clear();
	route(mouse(BUTTON_WHEEL_DOWN, true, Vector2(20, 20)));
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 0);
	EXPECT_EQ(control_log(), std::vector<std::string>{ "probe input press5" });
}

// A click on the minimap below the view centres its row and leaves the caret; the strip
// shows the arrow cursor.
TEST_F(TextEditMouse, MinimapClickScrollsWithoutMovingTheCaret) {
	std::string text;
	for (int i = 0; i < 200; i++) {
		text += "abc\n";
	}
	TextEdit *te = editor(text.c_str());
	te->draw_minimap(true);
	draw();
	EXPECT_EQ(te->get_cursor_shape(Vector2(150, 100)), Control::CURSOR_ARROW);
	// Minimap rows are 3 pixels: y 150 is line 50, well below the ten rows in view.
	click(Vector2(150, 150));
	EXPECT_EQ(te->cursor_get_line(), 0);
	EXPECT_GT(te->get_v_scroll(), 40);
	EXPECT_LT(te->get_v_scroll(), 50);
	EXPECT_FALSE(te->is_selection_active());
}

TEST_F(TextEditMouse, PanGesturesScroll) {
	std::string text;
	for (int i = 0; i < 100; i++) {
		text += "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\n";
	}
	TextEdit *te = editor(text.c_str());
	Ref<InputEventPanGesture> pan(new_object<InputEventPanGesture>());
	pan->set_delta(Vector2(0.5f, 4));
	te->_gui_input(pan);
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 4);
	EXPECT_EQ(te->get_h_scroll(), 50);
	pan->set_delta(Vector2(0, -3));
	te->_gui_input(pan);
	EXPECT_DOUBLE_EQ(te->get_v_scroll(), 1);
}

TEST_F(TextEditMouse, DragsSelectAndTheHeldTimerScrolls) {
	std::string text;
	for (int i = 0; i < 100; i++) {
		text += "abc\n";
	}
	TextEdit *te = editor(text.c_str());
	route(mouse(BUTTON_LEFT, true, Vector2(9, 4)));
	Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
	mm->set_button_mask(BUTTON_MASK_LEFT);
	mm->set_position(Vector2(17, 36));
	mm->set_global_position(Vector2(17, 36));
	route(mm);
	EXPECT_EQ(str(te->get_selection_text()), "bc\nabc\nab");
	EXPECT_TRUE(te->is_drag_selecting());
	// Held below the text area, each tick extends the selection and scrolls on.
	Ref<InputEventMouseMotion> below(new_object<InputEventMouseMotion>());
	below->set_button_mask(BUTTON_MASK_LEFT);
	below->set_position(Vector2(17, 200));
	below->set_global_position(Vector2(17, 200));
	route(below);
	const int line = te->cursor_get_line();
	const double scroll = te->get_v_scroll();
	te->_click_selection_held();
	EXPECT_GT(te->cursor_get_line(), line);
	EXPECT_GT(te->get_v_scroll(), scroll);
	route(mouse(BUTTON_LEFT, false, Vector2(17, 200)));
	EXPECT_FALSE(te->is_drag_selecting());
	// Released, the timer's tick stops it and extends nothing.
	const int after = te->cursor_get_line();
	te->_click_selection_held();
	EXPECT_EQ(te->cursor_get_line(), after);
}

TEST_F(TextEditMouse, AStyleMarginOfNoNumberLeavesNoGutter) {
	TextEdit *te = focused("ab\ncd");
	Ref<StyleBoxEmpty> box;
	box.create_new();
	box->set_default_margin(MARGIN_LEFT, NAN);
	te->add_stylebox_override("normal", box);
	// The gutters' width is a whole number of pixels even then: a point at the left edge
	// is over the text.
	EXPECT_EQ(te->get_cursor_shape(Point2(0, 4)), Control::CURSOR_IBEAM);
}

} // namespace
