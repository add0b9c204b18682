/*
 * Checks the undo history together with the state that edits carry along: the caret, the
 * selection, breakpoints and hidden lines. An edit first sits in a pending record that later edits
 * may join, and a pause or _push_current_op_bound moves that record to the undo stack. For this
 * reason the stack size alone does not tell whether there is something to undo. Bracketed edits
 * are chained so that one undo or redo covers them together. The small tests fix single rules, and
 * a replay of 10000 recorded steps compares the text's length and hash after each one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/os/os.h"
#include "tests/scene/gui/text_edit_test_support.h"

namespace {

class TextEditUndo : public TextEditFixture {};

TEST_F(TextEditUndo, TypingInOneFrameIsOneStep) {
	TextEdit *te = editor();
	te->clear_undo_history();
	// The three insertions adjoin, so they merge into one pending record, "abc". It is not on the
	// stack yet, hence the size of 0, but undo takes it back all the same.
	te->insert_text_at_cursor("a");
	te->insert_text_at_cursor("b");
	te->insert_text_at_cursor("c");
	EXPECT_EQ(te->get_undo_stack_size(), 0);
	EXPECT_EQ(str(te->get_pending_op().text), "abc");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "");
	EXPECT_EQ(te->cursor_get_line(), 0);
	EXPECT_EQ(te->cursor_get_column(), 0);
	te->redo();
	EXPECT_EQ(str(te->get_text()), "abc");
	EXPECT_EQ(te->cursor_get_column(), 3);
}

// The children in the order the editor makes them: two bars, three timers, the menu.
Timer *idle_timer(TextEdit *p_edit) {
	// The bars take indices 0 and 1 and the timers 2 to 4, so 3 is the second timer. If the order
	// changes and another kind of node sits here, the cast gives null.
	return Object::cast_to<Timer>(p_edit->get_child(3));
}

TEST_F(TextEditUndo, APauseInTypingClosesTheStep) {
	TextEdit *te = editor();
	te->clear_undo_history();
	Timer *idle = idle_timer(te);
	ASSERT_NE(idle, nullptr);
	EXPECT_TRUE(idle->is_one_shot());
	EXPECT_FLOAT_EQ(idle->get_wait_time(), 3.0f);
	te->insert_text_at_cursor("a");
	EXPECT_FALSE(idle->is_stopped());
	// Emitting the signal by hand closes the record without waiting three seconds.
	idle->emit_signal("timeout");
	EXPECT_EQ(te->get_undo_stack_size(), 1);
	// Nothing is pending now: a second timeout pushes nothing.
	idle->emit_signal("timeout");
	EXPECT_EQ(te->get_undo_stack_size(), 1);
	// The timeout has closed the record with "a", so "b" starts another one and undo takes back
	// "b" alone.
	te->insert_text_at_cursor("b");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "a");
}

TEST_F(TextEditUndo, SettingsGiveTheIdleTimeAndTheStackLimit) {
	// Both settings must be in place before the editor is added, since the report is captured
	// while it is being made. The timer refuses a wait time of 0 and stays at 1 second.
	settings->set("gui/timers/text_edit_idle_detect_sec", 0);
	settings->set("gui/common/text_edit_undo_stack_max_size", 1);
	ReportCapture capture;
	TextEdit *te = add<TextEdit>(Rect2(0, 0, 100, 50));
	ASSERT_TRUE(capture.has_condition("Condition \"p_time <= 0\" is true."));
	EXPECT_EQ(capture.reports[0].function, "set_wait_time");
	EXPECT_FLOAT_EQ(idle_timer(te)->get_wait_time(), 1.0f);
	// Two closed records meet a limit of 1, so one of them is dropped.
	te->insert_text(0, 0, "a");
	te->_push_current_op_bound();
	te->insert_text(0, 0, "b");
	te->_push_current_op_bound();
	EXPECT_EQ(te->get_undo_stack_size(), 1);
}

TEST_F(TextEditUndo, BackspacesMergeForwardDeletesDoNot) {
	TextEdit *te = editor("abcdef");
	te->clear_undo_history();
	// From column 5 the backspaces take "e", "d" and "c". Each removal ends where the one before
	// began, so they merge, and the record keeps the text in document order, "cde". Undo puts it
	// back as the selection, with the caret at column 5 again.
	te->cursor_set_column(5);
	te->erase_before_caret();
	te->erase_before_caret();
	te->erase_before_caret();
	EXPECT_EQ(str(te->get_text()), "abf");
	EXPECT_EQ(te->get_pending_op().type, int(TextEdit::TextOperation::TYPE_REMOVE));
	EXPECT_EQ(str(te->get_pending_op().text), "cde");
	EXPECT_EQ(te->get_undo_stack_size(), 0);
	te->undo();
	EXPECT_EQ(str(te->get_text()), "abcdef");
	EXPECT_EQ(str(te->get_selection_text()), "cde");
	EXPECT_EQ(te->cursor_get_column(), 5);

	te->clear_undo_history();
	for (int i = 0; i < 3; i++) {
		// Every removal starts at column 1 and takes "b", "c" and "d" in turn. Removals at the
		// same start stay apart, which gives three records.
		te->remove_text(0, 1, 0, 2);
	}
	EXPECT_EQ(str(te->get_text()), "aef");
	te->_push_current_op_bound();
	EXPECT_EQ(te->get_undo_stack_size(), 3);
}

TEST_F(TextEditUndo, InsertionsNormaliseTheText) {
	TextEdit *te = editor("ab");
	// The line has two characters, so an insertion at column 5 first pads it with three spaces.
	// The carriage return is dropped and the line feed splits the line.
	te->insert_text(0, 5, "x\r\ny");
	EXPECT_EQ(str(te->get_text()), "ab   x\ny");
	ReportCapture capture;
	te->insert_text(0, -1, "z");
	te->insert_text(4, 0, "z");
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_char < 0\" is true.");
	EXPECT_EQ(str(te->get_text()), "ab   x\ny");
	// A refused insertion leaves nothing to undo, and the padding goes with the text.
	te->undo();
	EXPECT_EQ(str(te->get_text()), "ab");
	te->redo();
	EXPECT_EQ(str(te->get_text()), "ab   x\ny");
}

TEST_F(TextEditUndo, LineBreakAtColumnZeroTakesBreakpointAndHiddenFlagAlong) {
	TextEdit *te = editor("first\nsecond");
	te->set_hiding_enabled(true);
	te->set_line_as_breakpoint(1, true);
	te->set_line_as_bookmark(1, true);
	te->set_line_as_safe(1, true);
	te->set_line_as_hidden(1, true);
	te->insert_text(1, 0, "\n");
	EXPECT_EQ(str(te->get_line(1)), "");
	EXPECT_EQ(str(te->get_line(2)), "second");
	EXPECT_FALSE(te->is_line_set_as_breakpoint(1));
	EXPECT_FALSE(te->is_line_hidden(1));
	EXPECT_TRUE(te->is_line_set_as_bookmark(1));
	EXPECT_TRUE(te->is_line_set_as_safe(1));
	EXPECT_TRUE(te->is_line_set_as_breakpoint(2));
	EXPECT_TRUE(te->is_line_hidden(2));
	EXPECT_FALSE(te->is_line_set_as_bookmark(2));
	EXPECT_EQ(signals->toggled, (std::vector<int>{ 1, 2 }));
}

TEST_F(TextEditUndo, BreakpointsThatMoveAreAnnounced) {
	TextEdit *te = editor("0\n1\n2\n3\n4\n5\n6");
	te->set_line_as_breakpoint(2, true);
	te->set_line_as_breakpoint(5, true);
	te->insert_text(1, 1, "a\nb");
	EXPECT_EQ(signals->toggled, (std::vector<int>{ 2, 3, 5, 6 }));
	Array bps = te->get_breakpoints();
	ASSERT_EQ(bps.size(), 2);
	EXPECT_EQ(int(bps[0]), 3);
	EXPECT_EQ(int(bps[1]), 6);

	signals->toggled.clear();
	// This takes out exactly the "a\nb" inserted above, so the breakpoints move back, again with
	// the old line announced before the new one.
	te->remove_text(1, 1, 2, 1);
	EXPECT_EQ(signals->toggled, (std::vector<int>{ 3, 2, 6, 5 }));
	bps = te->get_breakpoints();
	ASSERT_EQ(bps.size(), 2);
	EXPECT_EQ(int(bps[0]), 2);
	EXPECT_EQ(int(bps[1]), 5);

	signals->toggled.clear();
	// Removing all breakpoints at once announces nothing.
	te->remove_breakpoints();
	EXPECT_EQ(te->get_breakpoints().size(), 0);
	EXPECT_TRUE(signals->toggled.empty());
}

// A handler of the announcement may change the text under the edit.
TEST_F(TextEditUndo, AHandlerThatEmptiesTheTextStopsTheEdit) {
	TextEdit *te = editor("a\nb\nc\nd");
	te->set_line_as_breakpoint(2, true);
	bool emptied = false;
	signals->on_breakpoint_toggled = [&]() {
		// The flag lets the handler empty the text just once, even if another announcement arrives
		// while it runs.
		if (!emptied) {
			emptied = true;
			te->set_text("");
		}
	};
	{
		ReportCapture capture;
		// The added line moves the breakpoint, and its announcement runs the handler in the middle
		// of the insertion. The lines the edit was working on are then gone, so it must stop with
		// a report and not write to them.
		te->insert_text(1, 0, "x\ny");
		EXPECT_GE(capture.count(), 1u);
	}
	EXPECT_EQ(str(te->get_text()), "");
	signals->on_breakpoint_toggled = nullptr;
	te->set_text("a\nb\nc\nd");
	te->set_line_as_breakpoint(3, true);
	emptied = false;
	signals->on_breakpoint_toggled = [&]() {
		if (!emptied) {
			emptied = true;
			te->set_text("");
		}
	};
	{
		ReportCapture capture;
		te->remove_text(0, 0, 2, 0);
		EXPECT_GE(capture.count(), 1u);
	}
	EXPECT_EQ(str(te->get_text()), "");
	// The handler holds references to locals of this test, so it must be dropped before they go
	// out of scope.
	signals->on_breakpoint_toggled = nullptr;
}

TEST_F(TextEditUndo, ComplexOperationsAndChainFlags) {
	TextEdit *te = editor("abc");
	te->clear_undo_history();
	te->begin_complex_operation();
	te->insert_text(0, 3, "d");
	te->end_complex_operation();
	// A bracket around one record leaves it unchained.
	te->undo();
	EXPECT_EQ(str(te->get_text()), "abc");
	te->redo();

	te->begin_complex_operation();
	// Two records inside one bracket are chained: "abcd" becomes "bcd" and then "XYbcd", and one
	// undo returns to "abcd" without stopping at "bcd".
	te->remove_text(0, 0, 0, 1);
	te->insert_text(0, 0, "XY");
	te->end_complex_operation();
	EXPECT_EQ(str(te->get_text()), "XYbcd");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "abcd");
	te->redo();
	EXPECT_EQ(str(te->get_text()), "XYbcd");

	te->clear_undo_history();
	ReportCapture capture;
	// With the history just cleared there is no record to end the chain on, so the call reports
	// the empty stack.
	te->end_complex_operation();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"undo_stack.size() == 0\" is true.");
}

TEST_F(TextEditUndo, PasteIsOneStepAndRedoLandsAfterIt) {
	TextEdit *te = editor("hello world");
	te->clear_undo_history();
	OS::get_singleton()->set_clipboard("one\ntwo\nthree");
	te->select(0, 0, 0, 5);
	te->paste();
	EXPECT_EQ(str(te->get_text()), "one\ntwo\nthree world");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "hello world");
	te->redo();
	EXPECT_EQ(str(te->get_text()), "one\ntwo\nthree world");
	EXPECT_EQ(te->cursor_get_line(), 2);
	EXPECT_EQ(te->cursor_get_column(), 5);
}

TEST_F(TextEditUndo, WholeLineCopyPastesAsANewLineAbove) {
	TextEdit *te = editor("first\nsecond");
	// With nothing selected, copy takes the whole caret line. Pasting it at column 3 of "second"
	// puts it above that line and does not split the word.
	te->copy();
	te->cursor_set_line(1);
	te->cursor_set_column(3);
	te->paste();
	EXPECT_EQ(str(te->get_text()), "first\nfirst\nsecond");
}

TEST_F(TextEditUndo, StackLimitAndEmptyHistories) {
	TextEdit *te = editor();
	// The third record pushes out the oldest one, so two undos lead back to "a" and the third has
	// nothing to do. The third redo has no effect either.
	te->set_undo_stack_max_size(2);
	te->insert_text(0, 0, "a");
	te->_push_current_op_bound();
	te->insert_text(0, 1, "b");
	te->_push_current_op_bound();
	te->insert_text(0, 2, "c");
	te->_push_current_op_bound();
	EXPECT_EQ(te->get_undo_stack_size(), 2);
	te->undo();
	te->undo();
	te->undo();
	EXPECT_EQ(str(te->get_text()), "a");
	te->redo();
	te->redo();
	te->redo();
	EXPECT_EQ(str(te->get_text()), "abc");

	te->clear_undo_history();
	te->undo();
	EXPECT_EQ(str(te->get_text()), "abc");
	// A new edit leaves nothing ahead of it in the history, so the redo that follows does not
	// change the text.
	te->insert_text(0, 3, "d");
	te->redo();
	EXPECT_EQ(str(te->get_text()), "abcd");
}

TEST_F(TextEditUndo, SetLineClampsTheCaretSilently) {
	TextEdit *te = editor("abcdef\nxy");
	te->cursor_set_column(6);
	// Signals arrive through the message queue. Flushing and then clearing the log drops those
	// from the setup, so what is logged later comes from set_line alone. The caret moves from
	// column 6 to 2, yet only the text change is announced.
	queue->flush();
	signals->log.clear();
	te->set_line(0, "ab");
	EXPECT_EQ(te->cursor_get_column(), 2);
	EXPECT_EQ(str(te->get_text()), "ab\nxy");
	queue->flush();
	EXPECT_EQ(signals->log, (std::vector<std::string>{ "text_changed" }));
	te->set_line(5, "zz");
	EXPECT_EQ(str(te->get_text()), "ab\nxy");
}

TEST_F(TextEditUndo, BackspaceJoinsAHiddenOrBreakpointLine) {
	TextEdit *te = editor("a\nb");
	te->set_line_as_breakpoint(1, true);
	te->cursor_set_line(1);
	te->cursor_set_column(0);
	te->erase_before_caret();
	EXPECT_EQ(str(te->get_text()), "ab");
	EXPECT_TRUE(te->is_line_set_as_breakpoint(0));
	EXPECT_EQ(signals->toggled, (std::vector<int>{ 0, 1 }));
	te->set_readonly(true);
	te->erase_before_caret();
	EXPECT_EQ(str(te->get_text()), "ab");
}

} // namespace

namespace {

// Turns a backslash and "n" or "t" into a line feed or a tab. Any other character after a
// backslash stands for itself, so a doubled backslash gives one, and a lone backslash at the end
// is kept. Bytes become characters one by one, so the text has to be ASCII.
String unescape(const std::string &p_text) {
	String out;
	for (size_t i = 0; i < p_text.size(); i++) {
		char c = p_text[i];
		if (c == '\\' && i + 1 < p_text.size()) {
			const char n = p_text[++i];
			c = n == 'n' ? '\n' : n == 't' ? '\t' : n;
		}
		out += CharType(c);
	}
	return out;
}

// Multiplies by 33 and adds the next character, wrapping round at 32 bits: an empty text gives
// 5381 and "a" gives 5381 * 33 + 97 = 177670. It must stay in step with the hashes stored in the
// fixture.
uint32_t djb2(const String &p_text) {
	uint32_t h = 5381;
	for (int i = 0; i < p_text.length(); i++) {
		h = h * 33 + uint32_t(p_text[i]);
	}
	return h;
}

// The fixture's steps: "<op> <numbers...> <text>" and, after a tab, the expected length
// and hash. The text starts after the op's numeric fields and may begin with spaces.
TEST_F(TextEditUndo, ReplaysTheModelsRandomEdits) {
	std::ifstream in(ZARVO_SOURCE_DIR "/tests/scene/gui/fixtures/text_edit_ops.txt");
	ASSERT_TRUE(in.good());
	TextEdit *te = editor();
	te->clear_undo_history();
	std::string line;
	int step = 0;
	while (std::getline(in, line)) {
		step++;
		// The last tab is the separator, so an earlier one would stay part of the record.
		const size_t tab = line.rfind('\t');
		ASSERT_NE(tab, std::string::npos);
		const std::string record = line.substr(0, tab);
		std::istringstream expected(line.substr(tab + 1));
		int length = 0;
		uint32_t hash = 0;
		expected >> length >> hash;

		// Operations without fields, such as "undo", have no space. The position is then npos and
		// substr takes the whole record as the operation.
		const size_t sp = record.find(' ');
		const std::string op = record.substr(0, sp);
		// Reads p_count numbers and returns the rest as text. Exactly one space is skipped after
		// each number, so "insert 0 5  x" gives 0, 5 and " x" with its leading space. An empty
		// text still needs the space after the last number, which leaves the position at the
		// record's end.
		auto fields = [&](int p_count, std::vector<int> &r_numbers) {
			size_t at = sp + 1;
			for (int i = 0; i < p_count; i++) {
				const size_t next = record.find(' ', at);
				r_numbers.push_back(std::stoi(record.substr(at, next - at)));
				at = next + 1;
			}
			return at <= record.size() ? unescape(record.substr(at)) : String();
		};
		std::vector<int> n;
		if (op == "insert") {
			const String t = fields(2, n);
			te->insert_text(n[0], n[1], t);
		} else if (op == "remove") {
			fields(4, n);
			te->remove_text(n[0], n[1], n[2], n[3]);
		} else if (op == "paste") {
			const String t = fields(2, n);
			// An earlier undo may have left a selection, which the paste would otherwise replace.
			te->deselect();
			OS::get_singleton()->set_clipboard(t);
			te->cursor_set_line(n[0]);
			te->cursor_set_column(n[1]);
			te->paste();
		} else if (op == "pastesel") {
			const String t = fields(4, n);
			OS::get_singleton()->set_clipboard(t);
			te->select(n[0], n[1], n[2], n[3]);
			te->paste();
		} else if (op == "undo") {
			te->undo();
		} else if (op == "redo") {
			te->redo();
		} else if (op == "idle") {
			// Closes the pending record as the idle timer's timeout does, so the next edit cannot
			// merge with it.
			te->_push_current_op_bound();
		}
		const String text = te->get_text();
		// Each step builds on the text left by the one before, so the replay ends at the first
		// difference and names that step.
		ASSERT_EQ(text.length(), length) << "step " << step << ": " << record;
		ASSERT_EQ(djb2(text), hash) << "step " << step << ": " << record;
	}
	EXPECT_EQ(step, 10000);
}

} // namespace

namespace {

// Removing the caret's line leaves the caret on the text, so that what reads the caret
// line next (folding, the word under the caret) stays inside it.
TEST_F(TextEditUndo, RemovingTheCaretLineKeepsTheCaretOnTheText) {
	TextEdit *te = editor("one\ntwo\nthree");
	te->cursor_set_line(2);
	te->cursor_set_column(5);
	te->remove_text(0, 2, 2, 5);
	EXPECT_EQ(str(te->get_text()), "on");
	EXPECT_EQ(te->cursor_get_line(), 0);
	EXPECT_EQ(str(te->get_word_under_cursor()), "");
	te->set_hiding_enabled(true);
	te->fold_line(0);
	EXPECT_EQ(te->cursor_get_line(), 0);
}

// Undoing a step that inserted a text and then cut part of it: the cut part is selected
// as it comes back, and gone again once the insertion is undone. No selection is left
// past the end of the text.
TEST_F(TextEditUndo, UndoLeavesNoSelectionOutsideTheText) {
	TextEdit *te = editor("");
	// The bracket makes the insertion and the cut one step, so a single undo passes through both
	// records.
	te->begin_complex_operation();
	te->insert_text_at_cursor("aaaaaaaa");
	te->select(0, 0, 0, 5);
	te->cut();
	te->end_complex_operation();
	ASSERT_EQ(str(te->get_text()), "aaa");
	te->undo();
	EXPECT_EQ(str(te->get_text()), "");
	EXPECT_FALSE(te->is_selection_active());
	te->redo();
	EXPECT_EQ(str(te->get_text()), "aaa");
}

} // namespace
