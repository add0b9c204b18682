// The local debugger's prompt, fed from a file standing in for the terminal, and its
// profiler printout.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "core/os/os.h"
#include "core/print_string.h"
#include "scene/debugger/script_debugger_local.h"
#include "tests/scene/debugger/debugger_test_support.h"

namespace {

// Every line printed while it lives.
struct PrintCapture {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;

	// The handler entry stores this object's address, so a capture must stay where it was made
	// until the destructor takes the entry out again.
	PrintCapture() {
		entry.printfunc = [](void *p_self, const String &p_text, bool) {
			static_cast<PrintCapture *>(p_self)->lines.push_back(p_text.utf8().get_data());
		};
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() { remove_print_handler(&entry); }
	bool has(const std::string &p_line) const {
		for (const std::string &l : lines) {
			if (l == p_line) {
				return true;
			}
		}
		return false;
	}
};

class LocalDebuggerTest : public ::testing::Test {
protected:
	ScriptDebuggerLocal *debugger = nullptr;
	FakeLanguage lang;
	std::string input_path;

	void SetUp() override {
		debugger = new_object<ScriptDebuggerLocal>();
		lang.frames = { { "res://a.zv", 3, "_ready" }, { "res://b.zv", 7, "helper" }, { "res://c.zv", 11, "outer" } };
		input_path = testing::TempDir() + "/zarvo_debug_input_" + std::to_string(getpid());
	}
	void TearDown() override {
		free_object(debugger);
		// stdin is moved off the input file before the file is removed, and a later read from it
		// meets end of input at once.
		freopen("/dev/null", "r", stdin);
		remove(input_path.c_str());
	}

	// Runs one stop with p_input typed at the prompt; what it printed.
	std::vector<std::string> stop(const std::string &p_input) {
		// The file is closed before stdin is opened on it, so the whole input is written by then.
		// Each stop starts reading at the top of its own input, while the debugger object and its
		// state carry over between the stops of one test.
		FILE *f = fopen(input_path.c_str(), "wb");
		fwrite(p_input.data(), 1, p_input.size(), f);
		fclose(f);
		EXPECT_TRUE(freopen(input_path.c_str(), "r", stdin));
		PrintCapture capture;
		debugger->debug(&lang);
		return capture.lines;
	}
};

bool contains(const std::vector<std::string> &p_lines, const std::string &p_line) {
	for (const std::string &l : p_lines) {
		if (l == p_line) {
			return true;
		}
	}
	return false;
}

} // namespace

TEST_F(LocalDebuggerTest, BannerThenCommandsUntilContinue) {
	const std::vector<std::string> out = stop("bt\nc\nhelp\n");
	const std::vector<std::string> expected = {
		"\nDebugger Break, Reason: 'Breakpoint'",
		"*Frame 0 - res://a.zv:3 in function '_ready'",
		"Enter \"help\" for assistance.",
		"*Frame 0 - res://a.zv:3 in function '_ready'",
		" Frame 1 - res://b.zv:7 in function 'helper'",
		" Frame 2 - res://c.zv:11 in function 'outer'",
	};
	// "c" returned: nothing after it was read.
	EXPECT_EQ(out, expected);
}

// Every row gets a stop of its own, and the expected texts show which command a word falls to: a
// bare "breakpoint" prints the stack, "pause" gets the usage of print, and "backtrace" matches no
// command at all.
TEST_F(LocalDebuggerTest, FirstMatchingRowDecides) {
	const struct {
		const char *line;
		const char *printed;
	} cases[] = {
		{ "breakpoint", " Frame 1 - res://b.zv:7 in function 'helper'" },
		{ "backtrace", "Error: Invalid command, enter \"help\" for assistance." },
		{ "pause", "Usage: print <expre>" },
		{ "p speed", "eval(0,speed)" },
		{ "frame2", "*Frame 0 - res://a.zv:3 in function '_ready'" },
		{ "fr 5", "Error: Invalid frame." },
		{ "fr -1", "Error: Invalid frame." },
		{ "set", "\tvariable_prefix=" },
		{ "set x", "Error: Invalid set format. Use: set key=value" },
		{ "set foo=1", "Error: Unknown option foo" },
		{ "br", "No Breakpoints." },
		{ "br nocolon", "Error: Invalid breakpoint format. Expected [source:line]" },
		{ "delete a.zv:9", "Removed breakpoint at a.zv:9" },
		{ "fin", "Error: Reached last frame." },
		{ "help", "\tq,quit\t\t\t Quit application." },
		{ "xyz", "Error: Invalid command, enter \"help\" for assistance." },
	};
	for (const auto &c : cases) {
		if (std::string(c.line) == "fin") {
			// Both frames carry the same function name, so "fin" finds no caller to run to and
			// reports the last frame. The rows after it do not depend on the frames.
			lang.frames = { { "res://a.zv", 3, "same" }, { "res://a.zv", 9, "same" } };
		}
		const std::vector<std::string> out = stop(std::string(c.line) + "\nc\n");
		EXPECT_TRUE(contains(out, c.printed)) << c.line;
	}
	EXPECT_TRUE(debugger->get_breakpoints().empty());
}

TEST_F(LocalDebuggerTest, HelpListsEveryCommand) {
	const std::vector<std::string> out = stop("h\nc\n");
	// Three banner lines, then the heading and 14 commands. Entries are print calls, not text
	// lines, so the heading with its line break at the end counts once and the commands sit at 4
	// to 17.
	ASSERT_EQ(out.size(), 3u + 15u);
	EXPECT_EQ(out[3], "Built-In Debugger command list:\n");
	EXPECT_EQ(out[4], "\tc,continue\t\t Continue execution.");
	EXPECT_EQ(out[14], "\tbr,break [source:line]\t List all breakpoints or place a breakpoint.");
}

TEST_F(LocalDebuggerTest, EmptyLineRepeatsTheBannerAtTheChosenFrame) {
	const std::vector<std::string> out = stop("fr 1\n\nc\n");
	ASSERT_GE(out.size(), 7u);
	EXPECT_EQ(out[3], "*Frame 1 - res://b.zv:7 in function 'helper'");
	EXPECT_EQ(out[4], "\nDebugger Break, Reason: 'Breakpoint'");
	EXPECT_EQ(out[5], "*Frame 1 - res://b.zv:7 in function 'helper'");
}

TEST_F(LocalDebuggerTest, BreakpointsAreAddedListedAndDeleted) {
	std::vector<std::string> out = stop("breakpoint x.zv:3\nbr res://a:b:7\nbr y.zv:3\nbr\nc\n");
	EXPECT_TRUE(contains(out, "Added breakpoint at x.zv:3"));
	EXPECT_TRUE(contains(out, "Added breakpoint at res://a:b:7"));
	EXPECT_TRUE(debugger->is_breakpoint(7, "res://a:b"));
	// Two sources on line 3 count as one line.
	EXPECT_TRUE(contains(out, "Breakpoint(s): 2"));
	EXPECT_EQ(debugger->get_breakpoints().size(), 2);

	// Without an argument "delete" removes all breakpoints and prints nothing, so only the three
	// banner lines remain. The breakpoints come from the previous stop.
	out = stop("delete\nc\n");
	EXPECT_EQ(out.size(), 3u);
	EXPECT_TRUE(debugger->get_breakpoints().empty());
}

TEST_F(LocalDebuggerTest, StepCommandsSetTheStepStateAndReturn) {
	const struct {
		const char *input;
		int lines_left;
		int depth;
	} cases[] = {
		{ "s\n", 1, -1 },
		{ "n\n", 1, 0 },
		{ "c\n", 9, 9 },
		// The input ran out: the game goes on rather than waiting for ever.
		{ "", 9, 9 },
		{ "q\n", -1, -1 },
	};
	for (const auto &c : cases) {
		// 9 is a marker: a row that expects 9 proves the command left the step state alone. The
		// breakpoint is put back for each row so that the last one, "q", has something to clear.
		debugger->set_lines_left(9);
		debugger->set_depth(9);
		debugger->insert_breakpoint(1, "a.zv");
		stop(c.input);
		EXPECT_EQ(debugger->get_lines_left(), c.lines_left) << c.input;
		EXPECT_EQ(debugger->get_depth(), c.depth) << c.input;
	}
	// Quitting clears every breakpoint.
	EXPECT_TRUE(debugger->get_breakpoints().empty());
}

TEST_F(LocalDebuggerTest, FinishStepsSilentlyUntilTheCallerIsReached) {
	lang.frames = { { "res://a.zv", 3, "inner" }, { "res://a.zv", 9, "caller" } };
	// "fin" arms a step at depth 0, and the debugger remembers across calls of debug() which
	// function it has to leave.
	stop("fin\n");
	EXPECT_EQ(debugger->get_lines_left(), 1);
	EXPECT_EQ(debugger->get_depth(), 0);

	// Still inside "inner": passed through without a word.
	debugger->set_lines_left(-1);
	// An empty capture means the banner was skipped too. The pass leaves lines_left at 1 again, so
	// the next line is checked as well.
	EXPECT_TRUE(stop("c\n").empty());
	EXPECT_EQ(debugger->get_lines_left(), 1);

	lang.frames = { { "res://a.zv", 10, "caller" } };
	EXPECT_FALSE(stop("c\n").empty());
}

TEST_F(LocalDebuggerTest, VariablePrefixSplitsValuesOverLines) {
	lang.local_names.push_back("text");
	lang.local_values.push_back("one\ntwo");
	lang.local_names.push_back("n");
	lang.local_values.push_back(3);
	// In the typed text the prefix is a backslash, a t and ">"; the debugger turns the first two
	// into a tab. The first lv runs with an empty prefix and prints each variable in one call.
	std::vector<std::string> out = stop("lv\nset variable_prefix=\\t>\nlv\nc\n");
	// Drops the three banner lines. "set" with a value prints nothing, so seven entries are left:
	// two from the first lv, five from the second.
	const std::vector<std::string> tail(out.begin() + 3, out.end());
	EXPECT_EQ(tail, (std::vector<std::string>{ "text: one\ntwo", "n: 3", "text:", "\t>one", "\t>two", "n:", "\t>3" }));
}

TEST(LocalDebuggerProfilerTest, ReportsTextAndPercentages) {
	FakeLanguage lang;
	lang.profile.resize(2);
	lang.profile[0].signature = "small";
	lang.profile[0].total_time = 100000;
	lang.profile[0].self_time = 100000;
	lang.profile[0].call_count = 3;
	lang.profile[1].signature = "half";
	lang.profile[1].total_time = 500000;
	lang.profile[1].self_time = 250000;
	lang.profile[1].call_count = 1;
	ScriptLanguageRegistry::register_language(&lang);

	ScriptDebuggerLocal *debugger = new_object<ScriptDebuggerLocal>();
	EXPECT_FALSE(debugger->is_profiling());
	PrintCapture capture;
	debugger->profiling_start();
	EXPECT_TRUE(debugger->is_profiling());
	debugger->profiling_set_frame_times(2.0f, 0, 0, 0);
	// Less than a second since the debugger was made: no frame report yet.
	debugger->idle_poll();
	EXPECT_EQ(capture.lines, std::vector<std::string>{ "BEGIN PROFILING" });
	debugger->profiling_end();
	EXPECT_FALSE(debugger->is_profiling());
	ScriptLanguageRegistry::unregister_language(&lang);
	free_object(debugger);

	// Largest total first; percentages of the summed self time (0.35 s).
	ASSERT_EQ(capture.lines.size(), 5u);
	EXPECT_EQ(capture.lines[1], "0:half");
	// Times are given in microseconds: 500000 prints as 0.5. Against the summed self time of
	// 350000, 500000 is 142.8% and 250000 is 71.4%, both cut to whole numbers, so a total can pass
	// 100%.
	EXPECT_EQ(capture.lines[2], "\ttotal_ms: 0.5\tself_ms: 0.25total%: 142\tself%: 71\tcalls: 1");
	EXPECT_EQ(capture.lines[3], "1:small");
}

TEST(LocalDebuggerProfilerTest, FrameReportOncePerSecondAndZeroWholeIsZero) {
	FakeLanguage lang;
	lang.profile.resize(1);
	lang.profile[0].signature = "half";
	lang.profile[0].total_time = 500000;
	lang.profile[0].self_time = 500000;
	lang.profile[0].call_count = 2;
	ScriptLanguageRegistry::register_language(&lang);
	ScriptDebuggerLocal *debugger = new_object<ScriptDebuggerLocal>();
	debugger->profiling_start();
	// Created after profiling_start(), so "BEGIN PROFILING" is not in it and index 0 is the first
	// frame report.
	PrintCapture capture;
	std::this_thread::sleep_for(std::chrono::milliseconds(1010));
	debugger->profiling_set_frame_times(2.0f, 0, 0, 0);
	debugger->idle_poll();
	debugger->idle_poll(); // Within the second after the report: nothing.
	std::this_thread::sleep_for(std::chrono::milliseconds(1010));
	debugger->profiling_set_frame_times(0.0f, 0, 0, 0);
	debugger->idle_poll();
	debugger->profiling_end();
	ScriptLanguageRegistry::unregister_language(&lang);
	free_object(debugger);

	ASSERT_GE(capture.lines.size(), 6u);
	EXPECT_EQ(capture.lines[0], "FRAME: total: 2 script: 0.5/25 %");
	EXPECT_EQ(capture.lines[1], "0:half");
	EXPECT_EQ(capture.lines[2], "\ttotal: 0.5/25 % \tself: 0.5/25 % tcalls: 2");
	// A frame time of 0: percentages of nothing are 0.
	EXPECT_EQ(capture.lines[3], "FRAME: total: 0 script: 0.5/0 %");
}

TEST(LocalDebuggerProfilerTest, AFullBufferStopsTheAsking) {
	GreedyLanguage greedy;
	FakeLanguage late;
	// Order matters: the greedy language is asked first and fills the whole buffer, which leaves
	// no room to ask the second for.
	ScriptLanguageRegistry::register_language(&greedy);
	ScriptLanguageRegistry::register_language(&late);
	ScriptDebuggerLocal *debugger = new_object<ScriptDebuggerLocal>();
	PrintCapture capture;
	debugger->profiling_start();
	debugger->profiling_end();
	ScriptLanguageRegistry::unregister_language(&late);
	ScriptLanguageRegistry::unregister_language(&greedy);
	free_object(debugger);
	EXPECT_EQ(greedy.profile_requests, 1);
	EXPECT_EQ(late.profile_requests, 0);
	// "BEGIN PROFILING", then two lines for each record.
	EXPECT_EQ(capture.lines.size(), 1u + 2u * ScriptDebuggerLocal::PROFILE_BUFFER_SIZE);
}

TEST_F(LocalDebuggerTest, InterruptBreaksInAtTheNextLine) {
	OS::get_singleton()->setup_debug_interrupt();
	// raise() returns only after the handler has run in this thread, so the step state can be
	// checked straight away. The default action is put back so that a later SIGINT ends the
	// process as usual.
	raise(SIGINT);
	signal(SIGINT, SIG_DFL);
	EXPECT_EQ(debugger->get_lines_left(), 1);
	EXPECT_EQ(debugger->get_depth(), -1);
}

TEST(LocalDebuggerVariablesTest, PrefixPrintsTheNameLineThenEachValueLine) {
	List<String> names;
	List<Variant> values;
	names.push_back("v");
	values.push_back("a\nb");
	PrintCapture capture;
	// A static call: no debugger and no prompt are needed. The prefix goes before each value line,
	// not before the name.
	ScriptDebuggerLocal::print_variables(names, values, "\t");
	EXPECT_EQ(capture.lines, (std::vector<std::string>{ "v:", "\ta", "\tb" }));
}
