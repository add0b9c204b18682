// The script debugger base: the process-wide pointer and the breakpoint table that both
// debuggers edit.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/os/memory.h"
#include "core/script_language.h"
#include "tests/core/script_debugger_stub.h"

TEST(ScriptDebuggerTest, ConstructionMakesTheProcessWideDebuggerWithFreeRunningState) {
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
	QuietScriptDebugger *debugger = new_object<QuietScriptDebugger>();
	EXPECT_EQ(ScriptDebugger::get_singleton(), debugger);
	EXPECT_EQ(debugger->get_lines_left(), -1);
	EXPECT_EQ(debugger->get_depth(), -1);
	EXPECT_FALSE(debugger->is_remote());
	free_object(debugger);
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
}

TEST(ScriptDebuggerTest, BreakpointTableKeepsOnlyLinesWithSources) {
	QuietScriptDebugger debugger;
	const StringName a("res://a.zv");
	const StringName b("res://b.zv");

	// Removing what was never there changes nothing, on a line with or without an entry.
	debugger.remove_breakpoint(3, a);
	EXPECT_TRUE(debugger.get_breakpoints().empty());
	debugger.insert_breakpoint(3, a);
	debugger.insert_breakpoint(3, a);
	debugger.insert_breakpoint(3, b);
	debugger.remove_breakpoint(3, StringName("res://c.zv"));
	ASSERT_EQ(debugger.get_breakpoints().size(), 1);
	EXPECT_EQ(debugger.get_breakpoints().front()->value().size(), 2);
	EXPECT_TRUE(debugger.is_breakpoint(3, b));
	EXPECT_FALSE(debugger.is_breakpoint(4, b));

	// The last source of a line takes the line's entry with it.
	debugger.remove_breakpoint(3, a);
	EXPECT_TRUE(debugger.is_breakpoint_line(3));
	debugger.remove_breakpoint(3, b);
	EXPECT_FALSE(debugger.is_breakpoint_line(3));
	EXPECT_TRUE(debugger.get_breakpoints().empty());

	debugger.insert_breakpoint(1, a);
	debugger.insert_breakpoint(2, a);
	debugger.clear_breakpoints();
	EXPECT_TRUE(debugger.get_breakpoints().empty());
}
