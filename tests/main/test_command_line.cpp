#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "core/engine.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "main/command_line.h"
#include "tests/core/os/temp_dir.h"

// The scan of the command line in the process itself: what each option leaves in the
// records, without running setup.

namespace {

std::string S(const String &p_string) {
	return p_string.utf8().get_data();
}

List<String> convert(std::vector<std::string> p_args) {
	std::vector<char *> argv;
	for (std::string &a : p_args) {
		argv.push_back(&a[0]);
	}
	return CommandLine::convert_arguments(int(argv.size()), argv.data());
}

std::vector<std::string> strings(const List<String> &p_list) {
	std::vector<std::string> out;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
		out.push_back(S(E->get()));
	}
	return out;
}

// Scans in a scratch working directory and restores the real one afterwards, since
// "--path" enters the directory it is given.
class CommandLineTest : public testing::Test {
protected:
	TempDir dir;
	char saved_cwd[4096] = {};
	Engine *engine = nullptr;
	SetupOptions options;
	MainSwitches switches;

	void SetUp() override {
		ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
		ASSERT_EQ(chdir(dir.path().c_str()), 0);
		engine = new_object<Engine>();
	}
	void TearDown() override {
		options = SetupOptions();
		switches = MainSwitches();
		free_object(engine);
		EXPECT_EQ(chdir(saved_cwd), 0);
	}

	Error scan(const std::vector<std::string> &p_args) {
		return CommandLine::scan(convert(p_args), &options, &switches);
	}

	std::string cwd() const {
		char buf[4096];
		return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string();
	}
};

} // namespace

TEST(CommandLineConversion, EdgesStrippedAndPercent20ReadAsASpace) {
	std::vector<std::string> got = strings(convert({ "  --path\t", "my%20game", "%20%20", "caf\xC3\xA9", "" }));
	std::vector<std::string> expected = { "--path", "my game", "  ", "caf\xC3\xA9", "" };
	EXPECT_EQ(got, expected);
}

TEST_F(CommandLineTest, NoArgumentsKeepTheStartValues) {
	ASSERT_EQ(scan({}), OK);
	EXPECT_EQ(S(options.project_dir), ".");
	EXPECT_EQ(options.render_thread_mode, -1);
	EXPECT_TRUE(options.main_arguments.empty());
	EXPECT_EQ(switches.fixed_fps, -1);
	EXPECT_FALSE(switches.quit_after_iteration);
}

TEST_F(CommandLineTest, PathEntersTheDirectoryOrIsKept) {
	dir.mkdir("a");
	dir.mkdir("a/b");
	// Both are entered, the second from inside the first; project_dir stays ".".
	ASSERT_EQ(scan({ "--path", "a", "--path", "b" }), OK);
	EXPECT_EQ(cwd(), dir / "a/b");
	EXPECT_EQ(S(options.project_dir), ".");

	// A directory that cannot be entered is kept for the project search to report.
	ASSERT_EQ(scan({ "--path", "nowhere" }), OK);
	EXPECT_EQ(S(options.project_dir), "nowhere");
	EXPECT_EQ(cwd(), dir / "a/b");
}

TEST_F(CommandLineTest, AProjectFileArgumentNamesItsDirectory) {
	struct Case {
		const char *arg;
		const char *project_dir; // what is kept when the directory does not exist
	};
	const Case cases[] = {
		{ "project.zarvo", "." },
		{ "x/y/project.zarvo", "x/y" },
		{ "x\\y/z\\project.zarvo", "x\\y/z" }, // the later of the two separators
		{ "x\\y/project.zarvo", "x\\y" },
		{ "old-project.zarvo", "." },
	};
	for (const Case &c : cases) {
		options = SetupOptions();
		ASSERT_EQ(scan({ c.arg }), OK) << c.arg;
		// "." is always entered; the others do not exist and are kept.
		EXPECT_EQ(S(options.project_dir), c.project_dir) << c.arg;
		EXPECT_TRUE(options.main_arguments.empty()) << c.arg;
	}
}

TEST_F(CommandLineTest, ValuesAndSwitches) {
	ASSERT_EQ(scan({ "--render-thread", "separate", "-b", "res://a.zv:3,,b.zv:9", "--frame-delay", "15", "--time-scale", "0.5",
					  "--fixed-fps", "30", "-q", "-u", "-l", "de_DE", "--main-pack", "game.pck", "--allow_focus_steal_pid",
					  "12345678901", "--disable-render-loop", "--print-fps", "--profiling", "--skip-breakpoints", "--quiet",
					  "--remote-debug", "host:1:2" }),
			OK);
	EXPECT_EQ(options.render_thread_mode, OS::RENDER_SEPARATE_THREAD);
	ASSERT_EQ(options.breakpoint_specs.size(), 3);
	EXPECT_EQ(S(options.breakpoint_specs[0]), "res://a.zv:3");
	EXPECT_EQ(S(options.breakpoint_specs[1]), ""); // empty pieces are kept
	EXPECT_EQ(S(options.breakpoint_specs[2]), "b.zv:9");
	EXPECT_EQ(switches.frame_delay_ms, 15);
	EXPECT_EQ(engine->get_time_scale(), 0.5f);
	EXPECT_EQ(switches.fixed_fps, 30);
	EXPECT_TRUE(switches.quit_after_iteration);
	EXPECT_TRUE(options.search_upwards);
	EXPECT_EQ(S(switches.locale_override), "de_DE");
	EXPECT_EQ(S(options.main_pack_path), "game.pck");
	EXPECT_EQ(switches.focus_steal_pid, 12345678901LL);
	EXPECT_TRUE(switches.render_loop_disabled);
	EXPECT_TRUE(switches.print_fps);
	EXPECT_TRUE(switches.profiling_enabled);
	EXPECT_TRUE(options.skip_breakpoints);
	EXPECT_TRUE(options.quiet_output);
	EXPECT_EQ(S(options.debugger_mode), "remote");
	EXPECT_EQ(S(options.debugger_address), "host:1:2");
}

TEST_F(CommandLineTest, RenderThreadWords) {
	const std::pair<const char *, int> cases[] = {
		{ "unsafe", OS::RENDER_THREAD_UNSAFE },
		{ "safe", OS::RENDER_THREAD_SAFE },
		{ "separate", OS::RENDER_SEPARATE_THREAD },
		{ "Safe", -1 }, // words are compared exactly; others leave the setting in charge
		{ "fast", -1 },
	};
	for (const auto &c : cases) {
		options = SetupOptions();
		ASSERT_EQ(scan({ "--render-thread", c.first }), OK);
		EXPECT_EQ(options.render_thread_mode, c.second) << c.first;
	}
}

TEST_F(CommandLineTest, WhatTheScanDoesNotTakeIsPassedOnInOrder) {
	ASSERT_EQ(scan({ "-s", "tool.zv", "--check-only", "--quit", "level.tscn", "--custom", "value" }), OK);
	std::vector<std::string> expected = { "-s", "tool.zv", "--check-only", "level.tscn", "--custom", "value" };
	EXPECT_EQ(strings(options.main_arguments), expected);
}

TEST_F(CommandLineTest, TheScanStopsAtAFailure) {
	testing::internal::CaptureStdout();
	EXPECT_EQ(scan({ "-q", "-h", "-u" }), ERR_INVALID_PARAMETER);
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(switches.quit_after_iteration); // before the failure: taken
	EXPECT_TRUE(switches.show_help);
	EXPECT_FALSE(options.search_upwards); // after it: never read

	testing::internal::CaptureStdout();
	EXPECT_EQ(scan({ "-d", "--fixed-fps", "0" }), ERR_INVALID_PARAMETER);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(S(options.debugger_mode), "local");
	EXPECT_EQ(switches.fixed_fps, -1);
	OS::get_singleton()->set_debug_output(false);

	// A negative delay would be slept as a huge unsigned one; 0 leaves it to the project.
	testing::internal::CaptureStdout();
	EXPECT_EQ(scan({ "--frame-delay", "-5" }), ERR_INVALID_PARAMETER);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
			"Invalid frame delay argument '-5', it must be zero or a positive number of milliseconds, aborting.\n");
	EXPECT_EQ(switches.frame_delay_ms, 0);
	ASSERT_EQ(scan({ "--frame-delay", "0" }), OK);
	EXPECT_EQ(switches.frame_delay_ms, 0);
}
