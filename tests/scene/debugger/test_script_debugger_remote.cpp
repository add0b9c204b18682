// The remote debugger against a tool on a loopback connection and a fake language: the
// packet checks, the break loop, polling, the output limits, the profiler, inspection and
// the video memory listing.
#include <gtest/gtest.h>

#include <atomic>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/engine.h"
#include "drivers/unix/net_socket_posix.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "tests/scene/debugger/debugger_test_support.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/servers/visual/recording_rasterizer.h"
#include "tests/test_utils.h"

namespace {

// Sockets and the three network classes must be set up before ToolSide::open() creates its
// objects; as a global environment this runs once, before the first test.
class RemoteDebuggerEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		NetSocketPosix::make_default();
		StreamPeerTCP::register_class_entry();
		TCP_Server::register_class_entry();
		PacketPeerStream::register_class_entry();
	}
};

const ::testing::Environment *const remote_environment = ::testing::AddGlobalTestEnvironment(new RemoteDebuggerEnvironment);

class RemoteDebuggerTest : public ::testing::Test {
protected:
	ToolSide tool;
	FakeLanguage lang;

	void SetUp() override {
		// A fatal failure here keeps the test body from running, so the tests may use the
		// connection without checking it.
		ASSERT_TRUE(tool.open());
		lang.frames = { { "res://a.zv", 3, "_ready" }, { "res://b.zv", 7, "helper" }, { "res://c.zv", 11, "outer" } };
	}

	// The names of what the game sent, output and errors left out.
	std::vector<std::string> sent_names() { return ToolSide::names(ToolSide::without_output(tool.messages())); }
};

bool has_report(const ReportCapture &p_capture, const std::string &p_function, const std::string &p_text) {
	for (const ReportCapture::Report &r : p_capture.reports) {
		if (r.function == p_function && (r.condition == p_text || r.message == p_text)) {
			return true;
		}
	}
	return false;
}

} // namespace

TEST_F(RemoteDebuggerTest, MalformedPacketsAreReportedAndDroppedOneByOne) {
	ReportCapture capture;
	Array seven;
	seven.push_back(7);
	tool.packets->put_var(5);
	tool.packets->put_var(Array());
	tool.packets->put_var(seven);
	// Whole, but no value: kind 255 does not exist.
	const uint8_t no_value[] = { 4, 0, 0, 0, 0xff, 0, 0, 0 };
	// put_data() bypasses the packet layer, so the bytes carry their own header: a length of 4,
	// then the four bytes of the value.
	tool.peer->put_data(no_value, sizeof(no_value));
	// Arguments missing: dropped with a report, never read past the end.
	tool.send({ "inspect_object" });
	tool.send({ "breakpoint", "res://a.zv" });
	tool.send({ "request_video_mem" });
	// pull() doubles as a wait: 20 ms without a packet give the commands time to cross the
	// loopback, and whatever does arrive stays in pending for messages(). The other tests use it
	// the same way.
	tool.pull(20);
	// One poll takes all seven packets; a bad one must cost only itself, or the request at the end
	// would go unanswered.
	tool.debugger->idle_poll();

	EXPECT_TRUE(has_report(capture, "_poll_events", "Condition \"var.get_type() != Variant::ARRAY\" is true. Continuing."));
	EXPECT_TRUE(has_report(capture, "_poll_events", "Condition \"cmd.size() == 0\" is true. Continuing."));
	EXPECT_TRUE(has_report(capture, "_poll_events", "Condition \"cmd[0].get_type() != Variant::STRING\" is true. Continuing."));
	EXPECT_TRUE(has_report(capture, "_poll_events", "Condition \"err != OK\" is true. Continuing."));
	EXPECT_TRUE(has_report(capture, "_poll_events", "Remote Debugger: Command \"inspect_object\" needs 1 argument(s); dropped."));
	// The six above and the decoder's own report of the kind it does not know.
	EXPECT_EQ(capture.count(), 7u);
	EXPECT_TRUE(tool.debugger->get_breakpoints().empty());
	// The well-formed command after them is still answered.
	EXPECT_EQ(sent_names(), std::vector<std::string>{ "message:video_mem" });
}

TEST_F(RemoteDebuggerTest, APacketLongerThanTheInputLimitEndsTheSession) {
	ReportCapture capture;
	const uint8_t huge[] = { 0xff, 0xff, 0xff, 0x7f, 1, 2, 3 };
	// The length field reads 2147483647, far over the limit, with three bytes behind it. Waiting
	// for the rest would never end, so the debugger has to give up at the header.
	tool.peer->put_data(huge, sizeof(huge));
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	tool.debugger->idle_poll();
	EXPECT_GE(capture.count(), 1u);
	// The game runs on without the tool: a stop no longer waits for it.
	tool.debugger->debug(&lang);
	EXPECT_TRUE(capture.has_condition("Condition \"!tcp_client->is_connected_to_host()\" is true."));
}

TEST_F(RemoteDebuggerTest, BreakLoopAnswersStackRequestsAndContinues) {
	ReportCapture capture;
	lang.local_names.push_back("speed");
	lang.local_values.push_back(4);
	lang.member_names.push_back("hp");
	lang.member_values.push_back(10);
	lang.global_names.push_back("G");
	lang.global_values.push_back("g");
	// A local holding an object that is gone goes out as nil.
	Object *gone = new_object<Object>();
	lang.local_names.push_back("gone");
	lang.local_values.push_back(Variant(gone));
	free_object(gone);

	// debug() blocks until a command lets it go, so the commands are queued before the call and
	// "continue" comes last.
	tool.send({ "get_stack_dump" });
	// This one names no frame: it is reported and gets no reply, which is why a single
	// stack_frame_vars is expected for two requests.
	tool.send({ "get_stack_frame_vars" });
	tool.send({ "get_stack_frame_vars", 0 });
	tool.send({ "start_profiling", 5 }); // Only while running: ignored here.
	tool.send({ "breakpoint", "res://a.zv", 12, true });
	tool.send({ "continue" });
	tool.pull(10);
	tool.debugger->set_lines_left(1);
	tool.debugger->debug(&lang, true, false);

	EXPECT_TRUE(has_report(capture, "debug", "Condition \"cmd.size() != 1\" is true. Continuing."));
	EXPECT_FALSE(tool.debugger->is_profiling());
	EXPECT_EQ(tool.debugger->get_lines_left(), -1);
	EXPECT_EQ(tool.debugger->get_depth(), -1);
	EXPECT_TRUE(tool.debugger->is_breakpoint(12, "res://a.zv"));

	std::vector<ToolMessage> m = ToolSide::without_output(tool.messages());
	ASSERT_EQ(ToolSide::names(m), (std::vector<std::string>{ "debug_enter", "stack_dump", "stack_frame_vars", "debug_exit" }));
	ASSERT_EQ(m[0].values.size(), 2u);
	EXPECT_EQ(bool(m[0].values[0]), true);
	EXPECT_EQ(String(m[0].values[1]), "Breakpoint");

	ASSERT_EQ(m[1].values.size(), 3u);
	// One dictionary for each stack level, with the level as its id; index 0 is the innermost
	// frame.
	Dictionary top = m[1].values[0];
	EXPECT_EQ(String(top["file"]), "res://a.zv");
	EXPECT_EQ(int(top["line"]), 3);
	EXPECT_EQ(String(top["function"]), "_ready");
	EXPECT_EQ(int(top["id"]), 0);
	EXPECT_EQ(String(Dictionary(m[1].values[2])["function"]), "outer");

	// 3 + 2 x (2 locals + 1 member + 1 global): locals, members, globals.
	const std::vector<Variant> &vars = m[2].values;
	// Each group is a count followed by name and value pairs: locals at 0 to 4, members at 5 to 7,
	// globals at 8 to 10.
	ASSERT_EQ(vars.size(), 11u);
	EXPECT_EQ(int(vars[0]), 2);
	EXPECT_EQ(String(vars[1]), "speed");
	EXPECT_EQ(int(vars[2]), 4);
	EXPECT_EQ(String(vars[3]), "gone");
	EXPECT_EQ(vars[4].get_type(), Variant::NIL);
	EXPECT_EQ(int(vars[5]), 1);
	EXPECT_EQ(String(vars[6]), "hp");
	EXPECT_EQ(int(vars[8]), 1);
	EXPECT_EQ(String(vars[10]), "g");
	EXPECT_TRUE(m[3].values.empty());
}

TEST_F(RemoteDebuggerTest, CommandsThatLeaveTheLoopSetTheStepState) {
	const struct {
		const char *command;
		int lines_left;
		int depth;
	} cases[] = {
		{ "step", 1, -1 },
		{ "next", 1, 0 },
		{ "continue", -1, -1 },
		// Already stopped: reported, and the step state stays as the stop found it.
		{ "break", 5, 7 },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		// 5 and 7 are values no command here sets, so an untouched step state can be told from a
		// written one.
		tool.debugger->set_lines_left(5);
		tool.debugger->set_depth(7);
		tool.send({ c.command });
		tool.pull(10);
		tool.debugger->debug(&lang);
		EXPECT_EQ(tool.debugger->get_lines_left(), c.lines_left) << c.command;
		EXPECT_EQ(tool.debugger->get_depth(), c.depth) << c.command;
		EXPECT_EQ(capture.has_condition("Got break when already broke!"), std::string(c.command) == "break") << c.command;
		// sent_names() also empties the received messages, so a row does not see those of the row
		// before. "break" leaves the loop like the others.
		EXPECT_EQ(sent_names(), (std::vector<std::string>{ "debug_enter", "debug_exit" })) << c.command;
	}
}

TEST_F(RemoteDebuggerTest, SkippedBreakpointsStillStopOnErrors) {
	tool.send({ "set_skip_breakpoints", true });
	tool.pull(10);
	tool.debugger->idle_poll();
	ASSERT_TRUE(tool.debugger->is_skipping_breakpoints());
	// No "continue" is queued: a debug() that did not honour the flag would wait here for a
	// command.
	tool.debugger->debug(&lang, true, false);
	EXPECT_TRUE(sent_names().empty());

	tool.send({ "continue" });
	tool.pull(10);
	// The third argument marks the stop as an error, and such a stop is not skipped.
	tool.debugger->debug(&lang, false, true);
	EXPECT_EQ(sent_names(), (std::vector<std::string>{ "debug_enter", "debug_exit" }));
}

TEST_F(RemoteDebuggerTest, ALostToolEndsTheBreak) {
	tool.peer->disconnect_from_host();
	const auto start = std::chrono::steady_clock::now();
	tool.debugger->debug(&lang);
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(RemoteDebuggerTest, RunningPollIgnoresLoopCommandsAndBreaksOnRequest) {
	// -1 means no step is pending; had "step" been obeyed, the value would be 1.
	tool.debugger->set_lines_left(-1);
	tool.send({ "step" });
	tool.send({ "get_stack_dump" });
	tool.send({ "save_node", 1, "user://x.scn" });
	tool.pull(10);
	tool.debugger->idle_poll();
	EXPECT_EQ(tool.debugger->get_lines_left(), -1);
	EXPECT_TRUE(sent_names().empty());

	// Without a break language "break" has nothing to stop.
	tool.send({ "break" });
	tool.pull(10);
	tool.debugger->idle_poll();
	EXPECT_TRUE(sent_names().empty());

	// The poll passes this language to the break loop, which then reads the queued "continue" from
	// the same stream. Without that command idle_poll() would not return.
	tool.debugger->set_break_language(&lang);
	tool.send({ "break" });
	tool.send({ "continue" });
	tool.pull(10);
	tool.debugger->idle_poll();
	EXPECT_EQ(sent_names(), (std::vector<std::string>{ "debug_enter", "debug_exit" }));
}

TEST_F(RemoteDebuggerTest, LinePollReadsCommandsOnTheFirstAndEvery2048thCall) {
	tool.send({ "request_video_mem" });
	tool.pull(10);
	tool.debugger->line_poll();
	EXPECT_EQ(sent_names().size(), 1u);

	tool.send({ "request_video_mem" });
	tool.pull(10);
	// Calls 2 to 2048 leave the stream unread; with one read at call 1 and then every 2048 calls,
	// the next falls on 1 + 2048 = 2049.
	for (int i = 0; i < 2047; i++) {
		tool.debugger->line_poll();
	}
	EXPECT_TRUE(sent_names().empty());
	tool.debugger->line_poll(); // Call 2049.
	EXPECT_EQ(sent_names().size(), 1u);
}

TEST_F(RemoteDebuggerTest, QuitRequestGoesOutOnce) {
	// The request is held until a poll sends it; that poll also clears it, so the second one has
	// nothing to send.
	tool.debugger->request_quit();
	tool.debugger->idle_poll();
	tool.debugger->idle_poll();
	std::vector<ToolMessage> m = ToolSide::without_output(tool.messages());
	ASSERT_EQ(ToolSide::names(m), std::vector<std::string>{ "kill_me" });
	EXPECT_TRUE(m[0].values.empty());
}

TEST_F(RemoteDebuggerTest, NetworkProfilingNeedsTheMultiplayerObject) {
	// No scene tree exists here to hand over a multiplayer object, so the due report ends in an
	// error and no network message is sent.
	ReportCapture capture;
	tool.send({ "start_network_profiling" });
	tool.pull(10);
	tool.debugger->idle_poll(); // Takes the command.
	// Due once the engine's clock, which starts with the process, is past 200 ms.
	std::this_thread::sleep_for(std::chrono::milliseconds(250));
	tool.debugger->idle_poll();
	EXPECT_TRUE(capture.has_condition("Condition \"multiplayer.is_null()\" is true."));
	EXPECT_TRUE(sent_names().empty());
}

TEST_F(RemoteDebuggerTest, PrintsOverTheBudgetAreCutMarkedThenDropped) {
	// 2052 characters against a budget of 2048: the 2040 x and "abcdefgh" fit, the last four
	// letters give way to the "[...]" mark.
	const String long_text = String(std::string(2040, 'x').c_str()) + "abcdefghijkl";
	output_line(long_text);
	output_line("later");
	tool.debugger->idle_poll();
	std::vector<ToolMessage> m = tool.messages();
	std::vector<Array> lines;
	for (const ToolMessage &msg : m) {
		if (msg.name == "output") {
			for (const Variant &v : msg.values) {
				lines.push_back(v);
			}
		}
	}
	// The text "later" is missing: once the budget is spent, prints are dropped, and the overflow
	// notice stands in for them with type 1 instead of 0.
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(String(lines[0][0]), String(std::string(2040, 'x').c_str()) + "abcdefgh[...]");
	EXPECT_EQ(int(lines[0][1]), 0);
	EXPECT_EQ(String(lines[1][0]), "[output overflow, print less text!]");
	EXPECT_EQ(int(lines[1][1]), 1);
}

TEST_F(RemoteDebuggerTest, ErrorsOverTheLimitGiveOneNoticePerWindow) {
	const Vector<ScriptLanguage::StackInfo> no_stack;
	// The loop fits in one window: 100 errors pass, and the two beyond them share a single notice
	// instead of getting one each.
	for (int i = 0; i < 102; i++) {
		tool.debugger->send_error("f", "file.cpp", i, "e", "d", ERR_KIND_ERROR, no_stack);
	}
	tool.debugger->idle_poll();
	tool.debugger->idle_poll();
	int errors = 0;
	int notices = 0;
	for (const ToolMessage &msg : tool.messages()) {
		if (msg.name != "error") {
			continue;
		}
		// In an error record, field 7 is the error text and field 8 the description; the notice
		// travels in the same form.
		const Array record = msg.values[0];
		if (String(record[7]) == "TOO_MANY_ERRORS") {
			notices++;
			EXPECT_EQ(String(record[8]), "Too many errors! Ignoring errors for up to 1 second.");
		} else if (String(record[7]) == "e") {
			errors++;
		}
	}
	EXPECT_EQ(errors, 100);
	EXPECT_EQ(notices, 1);
}

TEST_F(RemoteDebuggerTest, AWindowThatEndsForErrorsEndsForPrintsToo) {
	// 2100 characters use up the print budget of 2048, so the window has to end before another
	// print gets through.
	output_line(String(std::string(2100, 'y').c_str()));
	tool.debugger->idle_poll();
	tool.messages();
	std::this_thread::sleep_for(std::chrono::milliseconds(1100));
	// The error is the first to see the window over; the print after it has its budget.
	tool.debugger->send_error("f", "file", 1, "e", "d", ERR_KIND_ERROR, Vector<ScriptLanguage::StackInfo>());
	output_line("after the window");
	tool.debugger->idle_poll();
	bool printed = false;
	for (const ToolMessage &msg : tool.messages()) {
		for (const Variant &v : msg.values) {
			if (msg.name == "output" && String(Array(v)[0]) == "after the window") {
				printed = true;
			}
		}
	}
	EXPECT_TRUE(printed);
}

TEST_F(RemoteDebuggerTest, ErrorRecordPutsTheFunctionBeforeTheFileAndCarriesTheStack) {
	Vector<ScriptLanguage::StackInfo> stack;
	ScriptLanguage::StackInfo a;
	a.file = "res://a.zv";
	a.func = "f";
	a.line = 2;
	stack.push_back(a);
	stack.push_back(a);
	tool.debugger->send_error("func", "file", 9, "err", "descr", ERR_KIND_WARNING, stack);
	tool.debugger->idle_poll();
	std::vector<ToolMessage> m = tool.messages();
	ASSERT_EQ(m.size(), 1u);
	// The record, a count, and three values for each of the two stack frames: 1 + 1 + 2 x 3 = 8.
	// The count is 6 because it counts values, not frames.
	ASSERT_EQ(m[0].values.size(), 8u);
	const Array record = m[0].values[0];
	ASSERT_EQ(record.size(), 10);
	EXPECT_EQ(String(record[4]), "func");
	EXPECT_EQ(String(record[5]), "file");
	EXPECT_EQ(int(record[6]), 9);
	EXPECT_EQ(bool(record[9]), true);
	EXPECT_EQ(int(m[0].values[1]), 6);
	EXPECT_EQ(String(m[0].values[2]), "res://a.zv");
}

TEST_F(RemoteDebuggerTest, MessagesOverThePerFrameLimitAreCounted) {
	for (int i = 0; i < 11; i++) {
		tool.debugger->send_message("tick", Array());
	}
	tool.debugger->idle_poll();
	const std::vector<std::string> names = sent_names();
	ASSERT_EQ(names.size(), 11u);
	EXPECT_EQ(names[9], "message:tick");
	EXPECT_EQ(names[10], "message:Too many messages! 1 messages were dropped.");
}

TEST_F(RemoteDebuggerTest, ProfilerSendsTheCostliestFunctionsInAscendingOrder) {
	lang.profile.resize(3);
	const uint64_t totals[] = { 5, 9, 1 };
	const char *names[] = { "five", "nine", "one" };
	for (int i = 0; i < 3; i++) {
		lang.profile[i].signature = names[i];
		lang.profile[i].call_count = 1;
		lang.profile[i].total_time = totals[i] * 1000000;
		lang.profile[i].self_time = totals[i] * 1000000;
	}
	ScriptLanguageRegistry::register_language(&lang);
	// 2 limits how many functions a report carries, so "one", the cheapest, is left out of each.
	tool.send({ "start_profiling", 2 });
	tool.pull(10);
	// This poll only starts the profiler; the three polls after it give the three profile_frame
	// messages.
	tool.debugger->idle_poll();
	ASSERT_TRUE(tool.debugger->is_profiling());
	tool.debugger->add_profiling_frame_data("physics", Array());
	Array second;
	second.push_back(1);
	// Same name as before: this array replaces the first, as the single pair with an array of size
	// 1 below shows.
	tool.debugger->add_profiling_frame_data("physics", second);
	tool.debugger->idle_poll();
	tool.debugger->idle_poll();
	tool.send({ "stop_profiling" });
	tool.pull(10);
	tool.debugger->idle_poll();
	ScriptLanguageRegistry::unregister_language(&lang);

	std::vector<ToolMessage> m = ToolSide::without_output(tool.messages());
	// The poll that takes "stop_profiling" still reports its frame first.
	ASSERT_EQ(ToolSide::names(m), (std::vector<std::string>{ "profile_sig", "profile_sig", "profile_frame", "profile_frame",
										  "profile_frame", "profile_total" }));
	// A function's text is sent once with a number, and the rows of later messages refer to it by
	// that number alone.
	EXPECT_EQ(String(m[0].values[0]), "five");
	EXPECT_EQ(int(m[0].values[1]), 0);
	EXPECT_EQ(String(m[1].values[0]), "nine");
	const std::vector<Variant> &frame = m[2].values;
	// 8 + 2 x 1 frame data + 4 x 2 rows.
	ASSERT_EQ(frame.size(), 18u);
	// The summed time covers only the two rows sent: 5 + 9 = 14, without the 1 of the function
	// left out.
	EXPECT_DOUBLE_EQ(double(frame[5]), 14.0);
	EXPECT_EQ(int(frame[6]), 1);
	EXPECT_EQ(int(frame[7]), 2);
	EXPECT_EQ(String(frame[8]), "physics");
	EXPECT_EQ(Array(frame[9]).size(), 1);
	// Rows of four values follow the frame data, from 10 and from 14: the number of the function
	// first, its time in seconds at the third place, smaller total first.
	EXPECT_EQ(int(frame[10]), 0);
	EXPECT_DOUBLE_EQ(double(frame[12]), 5.0);
	EXPECT_EQ(int(frame[14]), 1);
	EXPECT_DOUBLE_EQ(double(frame[16]), 9.0);
	// 8 + 4 x 2: the physics data went out with the first frame and was cleared.
	EXPECT_EQ(m[3].values.size(), 16u);
	ASSERT_EQ(m[5].values.size(), 16u);
	EXPECT_EQ(int(m[5].values[6]), 0);
}

TEST_F(RemoteDebuggerTest, AFullProfileBufferStopsTheAsking) {
	GreedyLanguage greedy;
	// Registered first, so it is asked first and fills the buffer; the poll then has no room left
	// for lang.
	ScriptLanguageRegistry::register_language(&greedy);
	ScriptLanguageRegistry::register_language(&lang);
	tool.send({ "start_profiling", 1 });
	tool.pull(10);
	tool.debugger->idle_poll();
	tool.debugger->idle_poll();
	ScriptLanguageRegistry::unregister_language(&lang);
	ScriptLanguageRegistry::unregister_language(&greedy);
	EXPECT_EQ(greedy.profile_requests, 1);
	EXPECT_EQ(lang.profile_requests, 0);
	std::vector<ToolMessage> m = ToolSide::without_output(tool.messages());
	ASSERT_EQ(ToolSide::names(m), (std::vector<std::string>{ "profile_sig", "profile_frame" }));
	// One row: the costliest of the 16384 records.
	EXPECT_DOUBLE_EQ(double(m[1].values[10]), 16383 / 1000000.0);
}

namespace {
// The rows come smallest first, and of the two with 500 the higher id comes first, so an unsorted
// listing cannot pass the test.
void fake_usage(List<ScriptDebuggerRemote::ResourceUsage> *r_usage) {
	const struct {
		const char *path;
		uint64_t id;
		int vram;
	} rows[] = { { "res://small.png", 1, 10 }, { "res://b.png", 9, 500 }, { "res://a.png", 4, 500 } };
	for (const auto &row : rows) {
		ScriptDebuggerRemote::ResourceUsage u;
		u.path = row.path;
		u.id = row.id;
		u.vram = row.vram;
		u.type = "Texture";
		u.format = "64x32 RGBA8";
		r_usage->push_back(u);
	}
}
} // namespace

TEST_F(RemoteDebuggerTest, VideoMemoryIsListedLargestFirstThenByHandle) {
	ScriptDebuggerRemote::ResourceUsageFunc saved = ScriptDebuggerRemote::resource_usage_func;
	ScriptDebuggerRemote::resource_usage_func = fake_usage;
	tool.send({ "request_video_mem" });
	tool.send({ "request_scene_tree" });
	tool.pull(10);
	tool.debugger->idle_poll();
	// The static hook is put back before the assertions, because a failed ASSERT leaves the test
	// at once and later tests would get the fake listing.
	ScriptDebuggerRemote::resource_usage_func = saved;

	std::vector<ToolMessage> m = ToolSide::without_output(tool.messages());
	ASSERT_EQ(ToolSide::names(m), std::vector<std::string>{ "message:video_mem" });
	// Three rows laid flat, four values each: path, type, format, size. Rows start at 0, 4 and 8.
	// request_scene_tree gets no answer as there is no tree.
	ASSERT_EQ(m[0].values.size(), 12u);
	EXPECT_EQ(String(m[0].values[0]), "res://a.png");
	EXPECT_EQ(String(m[0].values[1]), "Texture");
	EXPECT_EQ(String(m[0].values[2]), "64x32 RGBA8");
	EXPECT_EQ(int(m[0].values[3]), 500);
	EXPECT_EQ(String(m[0].values[4]), "res://b.png");
	EXPECT_EQ(String(m[0].values[8]), "res://small.png");
}

TEST_F(RemoteDebuggerTest, InspectionOfANodeAndEditingByMemberName) {
	Node *node = new_object<Node>();
	node->set_name("Orphan");
	const ObjectID id = node->get_instance_id();
	// Only the part after the last slash names the property, so this sets "name". The edit and the
	// inspection are taken by one poll in the order sent.
	tool.send({ "set_object_property", int64_t(id), "Members/base.zv/name", "Renamed" });
	tool.send({ "inspect_object", int64_t(id) });
	tool.pull(10);
	tool.debugger->idle_poll();
	EXPECT_EQ(String(node->get_name()), "Renamed");
	free_object(node);

	// A freed object's id gets no answer.
	tool.send({ "inspect_object", int64_t(id) });
	tool.pull(10);
	tool.debugger->idle_poll();

	std::vector<ToolMessage> m = ToolSide::without_output(tool.messages());
	ASSERT_EQ(ToolSide::names(m), std::vector<std::string>{ "message:inspect_object" });
	ASSERT_EQ(m[0].values.size(), 3u);
	EXPECT_EQ(int64_t(m[0].values[0]), int64_t(id));
	EXPECT_EQ(String(m[0].values[1]), "Node");
	const Array props = m[0].values[2];
	ASSERT_GT(props.size(), 0);
	const Array first = props[0];
	EXPECT_EQ(String(first[0]), "Node/path");
	EXPECT_EQ(int(first[1]), int(Variant::STRING));
	// The node was already renamed when it was inspected and was never added to a tree, so this
	// text marks a node outside a tree and is not its name.
	EXPECT_EQ(String(first[5]), "[Orphan]");
	// The class's own editor properties follow, each with its description and value.
	bool has_pause_mode = false;
	for (int i = 0; i < props.size(); i++) {
		const Array p = props[i];
		// Six fields for each property: 0 is the name, 1 the type, 4 the usage flags and 5 the
		// value.
		ASSERT_EQ(p.size(), 6);
		if (String(p[0]) == "pause_mode") {
			has_pause_mode = true;
			EXPECT_EQ(int(p[4]), int(PROPERTY_USAGE_DEFAULT));
		}
	}
	EXPECT_TRUE(has_pause_mode);
}

TEST_F(RemoteDebuggerTest, SaveNodeRefusesOtherObjectsAndUnsafePaths) {
	Object *plain = new_object<Object>();
	Node *node = new_object<Node>();
	const struct {
		ObjectID id;
		const char *path;
		const char *report;
	} cases[] = {
		{ plain->get_instance_id(), "user://a.scn", "Condition \"!node\" is true." },
		{ node->get_instance_id(), "/tmp/a.scn", nullptr },
		{ node->get_instance_id(), "user://../a.scn", nullptr },
		{ node->get_instance_id(), "res://dir/../../a.scn", nullptr },
		{ node->get_instance_id(), "user:///etc/a.scn", nullptr },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		tool.send({ "save_node", int64_t(c.id), c.path });
		tool.send({ "continue" });
		tool.pull(10);
		tool.debugger->debug(&lang);
		ASSERT_GE(capture.count(), 1u) << c.path;
		if (c.report) {
			EXPECT_TRUE(capture.has_condition(c.report)) << c.path;
		} else {
			EXPECT_NE(capture.last().condition.find("Refusing to save"), std::string::npos) << c.path;
		}
	}
	free_object(plain);
	free_object(node);
}

TEST_F(RemoteDebuggerTest, TheTreeHandsOverItsMultiplayerAndF8AsksToQuit) {
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	const struct {
		bool pressed;
		bool echo;
	} events[] = { { true, true }, { false, false }, { true, false } };
	for (const auto &e : events) {
		Ref<InputEventKey> key(new_object<InputEventKey>());
		key->set_scancode(16777251);
		key->set_pressed(e.pressed);
		key->set_echo(e.echo);
		tree->input_event(key);
	}
	tool.send({ "start_network_profiling" });
	tool.pull(10);
	tool.debugger->idle_poll(); // Sends the quit request, takes the command.
	std::this_thread::sleep_for(std::chrono::milliseconds(250));
	tool.debugger->idle_poll();
	free_object(tree);

	// Only the press that is not an echo asks; the tree's multiplayer object makes the
	// network figures go out.
	std::vector<ToolMessage> m = ToolSide::without_output(tool.messages());
	ASSERT_EQ(ToolSide::names(m), (std::vector<std::string>{ "kill_me", "network_bandwidth", "network_profile" }));
	ASSERT_EQ(m[1].values.size(), 2u);
	EXPECT_EQ(int(m[1].values[0]), 0);
	EXPECT_EQ(int(m[1].values[1]), 0);
	EXPECT_TRUE(m[2].values.empty());
}

TEST_F(RemoteDebuggerTest, LinePollOnAnotherThreadAndIdlePollShareTheStream) {
	const int commands = 300;
	for (int i = 0; i < commands; i++) {
		tool.send({ "request_video_mem" });
	}
	std::atomic<bool> done{ false };
	std::thread script_thread([&]() {
		while (!done.load()) {
			// A full batch of 2048 calls contains exactly one that reads commands, so each turn of
			// the outer loop competes with idle_poll() once.
			for (int i = 0; i < 2048; i++) {
				tool.debugger->line_poll();
			}
		}
	});
	int replies = 0;
	// Each pass waits about 5 ms or more in messages(), so 400 passes give the replies some two
	// seconds before the count is judged.
	for (int pass = 0; pass < 400 && replies < commands; pass++) {
		tool.debugger->idle_poll();
		for (const ToolMessage &msg : tool.messages(5)) {
			// Interleaved writes would break the framing into names that are no message.
			ASSERT_EQ(msg.name, "message:video_mem");
			replies++;
		}
	}
	// The flag must be set before the join, or the other thread would go on polling and the join
	// would never return.
	done = true;
	script_thread.join();
	EXPECT_EQ(replies, commands);
}

TEST_F(RemoteDebuggerTest, AnOversizedPacketIsReportedOnceThenTheSessionIsQuiet) {
	ReportCapture capture;
	const uint8_t huge[] = { 0xff, 0xff, 0xff, 0x7f, 1, 2, 3 };
	tool.peer->put_data(huge, sizeof(huge));
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	// After the first poll has closed the connection, 99 further polls of both kinds run on the
	// dead session and must add no report.
	for (int i = 0; i < 50; i++) {
		tool.debugger->idle_poll();
		tool.debugger->line_poll();
	}
	size_t malformed = 0;
	for (const ReportCapture::Report &r : capture.reports) {
		malformed += r.condition == "Remote Debugger: Malformed packet from the debugging tool; closing the connection.";
	}
	EXPECT_EQ(malformed, 1u);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(RemoteDebuggerTest, AContinueReadWhileAScriptThreadIsStoppedResumesIt) {
	// The main thread goes on polling while a script thread is stopped: the "continue"
	// the tool sends must reach the stopped thread, not the main thread's poll.
	std::atomic<bool> resumed{ false };
	std::thread script_thread([&]() {
		tool.debugger->debug(&lang, true, false);
		resumed = true;
	});
	// "continue" is sent only after debug_enter has arrived; sooner, the main thread's poll could
	// read it while no thread is stopped, and it would be lost.
	bool entered = false;
	for (int pass = 0; pass < 400 && !entered; pass++) {
		for (const ToolMessage &msg : ToolSide::without_output(tool.messages(5))) {
			entered = entered || msg.name == "debug_enter";
		}
	}
	ASSERT_TRUE(entered);
	tool.send({ "continue" });
	const auto start = std::chrono::steady_clock::now();
	while (!resumed && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
		tool.debugger->idle_poll();
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	// Kept before the rescue loop below, which ends with resumed true in any case.
	const bool in_time = resumed;
	// Let a stuck thread go so that the test ends either way.
	while (!resumed) {
		tool.send({ "continue" });
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	script_thread.join();
	EXPECT_TRUE(in_time);
	EXPECT_EQ(tool.debugger->get_lines_left(), -1);
}

namespace {

// With a visual server on the recording back end. Its first construction fills caches
// that live for the process: done once before the tests, so the leak check sees only
// the tests' own blocks.
class RemoteDebuggerDrawTest : public RemoteDebuggerTest {
protected:
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("VisualServerRaster")) {
			ClassDB::register_virtual_class<VisualServer>();
			ClassDB::register_virtual_class<VisualServerRaster>();
		}
		Engine *engine = new_object<Engine>();
		// The recording back end is made current before the server is built and swapped for the
		// dummy only once the server is freed; the test below keeps the same order.
		recording::Rasterizer::make_current();
		VisualServer *vs = new_object<VisualServerRaster>();
		vs->init();
		vs->draw(true, 0.0);
		vs->finish();
		free_object(vs);
		RasterizerDummy::make_current();
		free_object(engine);
	}
};

} // namespace

TEST_F(RemoteDebuggerDrawTest, TheBreakLoopDrawsChangedFramesWithTheElapsedTimeScaled) {
	// While stopped, a changed frame is drawn with the seconds the pass took, times the
	// engine's time scale. Each pass waits 10 ms for a command first.
	Engine *engine = new_object<Engine>();
	recording::Rasterizer::make_current();
	VisualServer *vs = new_object<VisualServerRaster>();
	vs->init();
	// 2 shows that the time is scaled; 0 shows that a scaled step of exactly 0 still draws, since
	// the marker -1 would remain if no frame were drawn.
	for (float scale : { 2.0f, 0.0f }) {
		engine->set_time_scale(scale);
		recording::Rasterizer::last_frame_step = -1.0;
		VSG::changes = 1;
		// debug() blocks this thread, so another one sends "continue". The 100 ms delay leaves
		// room for several passes of the loop first.
		std::thread tool_thread([&]() {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			tool.send({ "continue" });
		});
		tool.debugger->debug(&lang);
		tool_thread.join();
		const double step = recording::Rasterizer::last_frame_step;
		if (scale == 0.0f) {
			EXPECT_EQ(step, 0.0);
		} else {
			EXPECT_GE(step, 0.02) << "at least the 10 ms wait, twice";
			// The lower bound is 0.01 s x 2. The upper one catches a wrong unit: 10 ms counted as
			// 10 would give 20.
			EXPECT_LT(step, 2.0);
		}
	}
	vs->finish();
	free_object(vs);
	RasterizerDummy::make_current();
	free_object(engine);
}
