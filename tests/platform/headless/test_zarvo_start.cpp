#include <gtest/gtest.h>

#include "tests/platform/headless/zarvo_process.h"

// Choosing what the frame loop drives, and the exit codes of a start that cannot run.

namespace {

const char *const BANNER = "Zarvo Engine v3.4.beta.official - https://zarvo.example.org\n";

} // namespace

TEST(ZarvoStart, AFailedStartExitsWithOne) {
	struct Case {
		const char *name;
		std::string settings; // the [application] section's lines
		std::vector<std::string> args;
		std::string error; // expected in the error output
	};
	const Case cases[] = {
		{ "unknown main loop type", "run/main_loop_type=\"NoSuchLoop\"\n", { "--quit", "x" },
				"ALERT: ALERT!: Error: MainLoop type doesn't exist: NoSuchLoop\n" },
		// The default main loop is the scene tree, which this runtime does not have.
		{ "default main loop", "run/main_scene=\"res://main.tscn\"\n", { "--quit" },
				"ALERT: ALERT!: Error: MainLoop type doesn't exist: SceneTree\n" },
		// The main loop type must be a MainLoop.
		{ "not a main loop", "run/main_loop_type=\"Reference\"\n", { "--quit", "x" },
				"ERROR: start: Method failed. Returning: false\n" },
		// No script language exists, so no script loads.
		{ "script", "run/main_loop_type=\"MainLoop\"\n", { "-s", "tool.zv" },
				"ERROR: start: Condition \"script_res.is_null()\" is true. Returned: false\n" },
		{ "check of a missing script", "run/main_loop_type=\"MainLoop\"\n", { "--check-only", "--script", "missing.zv" },
				"ERROR: start: Condition \"script_res.is_null()\" is true. Returned: false\n" },
	};
	for (const Case &c : cases) {
		ZarvoSandbox box;
		box.dir.write("tool.zv", "extends MainLoop\n");
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\n" + c.settings);
		ZarvoRun run = box.run(c.args);
		EXPECT_EQ(run.code, 1) << c.name;
		// Setup completed, so the banner was printed; cleanup ran without further output.
		EXPECT_EQ(run.out, std::string(BANNER) + " \n") << c.name;
		EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
	}
}

TEST(ZarvoStart, OptionsThatTakeNoValueAtTheEnd) {
	// "-s" as the last argument takes nothing and is ignored: the project's main loop runs.
	ZarvoSandbox box;
	box.write_project("game");
	ZarvoRun run = box.run({ "--path", "game", "--quit", "-s" });
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");

	// "--test" with a name skips the script and the setting and asks for the scene tree.
	run = box.run({ "--path", "game", "--quit", "--test", "string", "-s", "tool.zv" });
	EXPECT_EQ(run.code, 1);
	EXPECT_NE(run.err.find("Error: MainLoop type doesn't exist: SceneTree"), std::string::npos) << run.err;
}

TEST(ZarvoStart, TheSampleProjectRunsOneFrameAndExitsWithZero) {
	// The build folder lies in the source tree, so the sample is two levels up from the
	// executable.
	std::string exe = ZARVO_EXECUTABLE;
	std::string root = exe.substr(0, exe.rfind('/'));
	root = root.substr(0, root.rfind('/'));
	std::string sample = root + "/examples/hello";
	struct stat st;
	if (stat((sample + "/project.zarvo").c_str(), &st) != 0) {
		GTEST_SKIP() << "no sample project at " << sample;
	}
	ZarvoSandbox box;
	ZarvoRun run = box.run({ "--path", sample, "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.out, std::string(BANNER) + " \n");
	EXPECT_EQ(run.err, "");
	EXPECT_TRUE(box.dir.exists("home/.local/share/zarvo/app_userdata/Hello Zarvo/logs/zarvo.log"));
}

TEST(ZarvoStart, DebuggerOptionsRunWithoutADebugger) {
	// No script debugger exists in this runtime: the run goes on without one and says so.
	ZarvoSandbox box;
	box.write_project("game");
	ZarvoRun run = box.run({ "--path", "game", "-d", "-b", "res://a.zv:3,nocolon", "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.out, std::string(BANNER) + " \n");
	EXPECT_EQ(run.err, "The local script debugger is not available in this build; running without a debugger.\n");

	run = box.run({ "--path", "game", "--remote-debug", "127.0.0.1:6007", "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.err, "Remote debugger at 127.0.0.1:6007 is not available in this build; running without a debugger.\n");
}
