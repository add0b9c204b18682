// The real executable with its script debuggers: "--remote-debug" against a debugging
// tool written in python3 from the wire format alone, and "-d" with piped input.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/core/python_runner.h"
#include "tests/platform/headless/zarvo_process.h"

namespace {

std::string read_text(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// Prints its id for the tool, prints past the output budget, stops at a breakpoint where
// the language supports one, and ends when the tool sets "frames" below 0 (or after 8 s).
const char *const GAME_SCRIPT = "extends SceneTree\n"
								"\n"
								"var frames = 0\n"
								"var elapsed = 0.0\n"
								"\n"
								"func _init():\n"
								"\tprint(\"id:\", get_instance_id())\n"
								"\tfor i in range(100):\n"
								"\t\tprint(\"a line of output that the debugger forwards to its tool\")\n"
								"\tbreakpoint\n"
								"\n"
								"func _idle(delta):\n"
								"\tframes += 1\n"
								"\telapsed += delta\n"
								"\tif frames < 0 or elapsed > 8.0:\n"
								"\t\tquit()\n";

void write_game(const ZarvoSandbox &p_box) {
	p_box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	p_box.dir.write("main.zv", GAME_SCRIPT);
}

} // namespace

TEST(ZarvoDebugger, RemoteDebuggerAnswersAPythonTool) {
	const std::string tool = read_text(std::string(ZARVO_TEST_SOURCE_DIR) + "/platform/headless/debugger/debug_tool.py");
	ASSERT_FALSE(tool.empty());
	ZarvoSandbox box;
	write_game(box);
	const std::string port_file = box.dir / "port";

	std::string tool_out;
	bool tool_ok = false;
	std::thread tool_thread([&]() { tool_ok = run_python(tool, port_file + "\n", tool_out); });
	std::string port;
	for (int i = 0; i < 500 && port.empty(); i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		port = read_text(port_file);
	}
	ZarvoRun run;
	if (!port.empty()) {
		run = box.run({ "--remote-debug", "127.0.0.1:" + port, "--breakpoints", "res://main.zv:7", "-s", "main.zv" });
	}
	tool_thread.join();
	ASSERT_FALSE(port.empty()) << "the tool did not start listening";
	ASSERT_TRUE(tool_ok) << tool_out;
	EXPECT_EQ(run.code, 0) << run.err;

	const char *const checks[] = { "not_array", "empty_array", "name_not_string", "short_command", "error_shape",
		"video_mem", "performance", "inspect", "overflow", "profile_frame", "profile_total", "profiling_printed", "game_ended" };
	for (const char *name : checks) {
		EXPECT_NE(tool_out.find(std::string("check ") + name + " pass"), std::string::npos) << name << "\n" << tool_out;
	}
	EXPECT_EQ(tool_out.find(" fail "), std::string::npos) << tool_out;
	if (tool_out.find("stopped yes") == std::string::npos) {
		GTEST_SKIP() << "the script language does not stop at \"breakpoint\" yet: no stop to drive";
	}
	for (const char *name : { "debug_enter", "stack_dump", "debug_exit" }) {
		EXPECT_NE(tool_out.find(std::string("check ") + name + " pass"), std::string::npos) << name << "\n" << tool_out;
	}
}

TEST(ZarvoDebugger, RemoteDebuggerThatCannotConnectLeavesTheGameRunning) {
	ZarvoSandbox box;
	write_game(box);
	box.dir.write("quick.zv", "extends SceneTree\n\nfunc _init():\n\tprint(\"ran\")\n\tquit()\n");
	const struct {
		const char *address;
		const char *report;
	} cases[] = {
		// Port 1 on loopback: nobody listens, every retry fails.
		{ "127.0.0.1:1", "Remote Debugger: Unable to connect. Status: " },
		// Never wrapped into a port that might answer.
		{ "127.0.0.1:70000", "Remote Debugger: Port out of range (1 to 65535): \"70000\"" },
		{ "127.0.0.1:0", "Remote Debugger: Port out of range (1 to 65535): \"0\"" },
	};
	for (const auto &c : cases) {
		ZarvoRun run = box.run({ "--remote-debug", c.address, "-s", "quick.zv" });
		EXPECT_EQ(run.code, 0) << c.address << "\n" << run.err;
		EXPECT_NE(run.out.find("ran"), std::string::npos) << c.address;
		EXPECT_NE(run.err.find(c.report), std::string::npos) << c.address << "\n" << run.err;
	}
}

TEST(ZarvoDebugger, LocalDebuggerTakesBreakpointsAndThePipedPrompt) {
	ZarvoSandbox box;
	write_game(box);
	box.dir.write("stop.zv", "extends SceneTree\n\nfunc _init():\n\tprint(\"ran\")\n\tbreakpoint\n\tquit()\n");
	box.dir.write("input.txt", "help\nbt\nbr res://main.zv:9\nbreakpoint\nfr 0\nbacktrace\n");
	ZarvoRun run = run_zarvo({ "-d", "--breakpoints", "nocolon,res://stop.zv:4", "-s", "stop.zv" }, box.dir.path(),
			box.env(), 30000, ZARVO_EXECUTABLE, box.dir / "input.txt");
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_NE(run.err.find("Condition \"sp == -1\" is true. Continuing."), std::string::npos) << run.err;
	EXPECT_EQ(run.err.find("not available"), std::string::npos) << run.err;

	if (run.out.find("Debugger Break, Reason: ") == std::string::npos) {
		GTEST_SKIP() << "the script language does not stop at \"breakpoint\" yet: the prompt is never reached";
	}
	EXPECT_NE(run.out.find("debug> "), std::string::npos);
	EXPECT_NE(run.out.find("Built-In Debugger command list:"), std::string::npos);
	EXPECT_NE(run.out.find("\tq,quit\t\t\t Quit application."), std::string::npos);
	EXPECT_NE(run.out.find("*Frame 0 - res://stop.zv:4 in function '_init'"), std::string::npos) << run.out;
	EXPECT_NE(run.out.find("Added breakpoint at res://main.zv:9"), std::string::npos);
	EXPECT_NE(run.out.find("Error: Invalid command, enter \"help\" for assistance."), std::string::npos);
	// The input ends without "c": the game goes on and finishes on its own.
}

TEST(ZarvoDebugger, LocalDebuggerShowsTheFramesAndTheirVariables) {
	// Stops in _init, steps twice ("next" runs outer and inner as one step, up to the
	// breakpoint inside inner, two calls deep), then lists the frames, the locals of each
	// and the members, steps on in inner and back out to _init.
	const std::string dir = std::string(ZARVO_TEST_SOURCE_DIR) + "/platform/headless/debugger/";
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	box.dir.write("frames.zv", read_text(dir + "frames.zv"));
	ZarvoRun run = run_zarvo({ "-d", "--breakpoints", "res://frames.zv:6,res://frames.zv:16", "-s", "frames.zv" },
			box.dir.path(), box.env(), 30000, ZARVO_EXECUTABLE, dir + "frames_input.txt");
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");
	// After the banner and its blank line.
	const size_t start = run.out.find("\n \n");
	ASSERT_NE(start, std::string::npos) << run.out;
	EXPECT_EQ(run.out.substr(start + 3), read_text(dir + "frames.out"));
}
