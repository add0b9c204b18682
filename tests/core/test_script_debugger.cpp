// The script debugger base: the process-wide pointer and the breakpoint table that both
// debuggers edit.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/os/memory.h"
#include "core/script_language.h"

namespace {

class NullDebugger : public ScriptDebugger {
public:
	void debug(ScriptLanguage *, bool, bool) override {}
	void send_message(const String &, const Array &) override {}
	void send_error(const String &, const String &, int, const String &, const String &, ErrorKind,
			const Vector<ScriptLanguage::StackInfo> &) override {}
	bool is_profiling() const override { return false; }
	void add_profiling_frame_data(const StringName &, const Array &) override {}
	void profiling_start() override {}
	void profiling_end() override {}
	void profiling_set_frame_times(float, float, float, float) override {}
};

} // namespace

TEST(ScriptDebuggerTest, ConstructionMakesTheProcessWideDebuggerWithFreeRunningState) {
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
	NullDebugger *debugger = new_object<NullDebugger>();
	EXPECT_EQ(ScriptDebugger::get_singleton(), debugger);
	EXPECT_EQ(debugger->get_lines_left(), -1);
	EXPECT_EQ(debugger->get_depth(), -1);
	EXPECT_FALSE(debugger->is_remote());
	free_object(debugger);
	EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
}

TEST(ScriptDebuggerTest, BreakpointTableKeepsOnlyLinesWithSources) {
	NullDebugger debugger;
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
