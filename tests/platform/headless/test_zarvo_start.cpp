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
		// The default main loop is the scene tree; its main scene cannot be made (no scene
		// file loads yet), and a tree without its scene does not run.
		{ "default main loop", "run/main_scene=\"res://main.tscn\"\n", { "--quit" },
				"ERROR: start: Condition \"!scene\" is true. Returned: false\n" },
		{ "scene given on the command line", "", { "--quit", "level.tscn" },
				"ERROR: start: Condition \"!scene\" is true. Returned: false\n" },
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

	// "--test" with a name skips the script and the setting and runs the scene tree. A
	// script path, even unused, keeps the main-scene setting from being taken, so the tree
	// runs without a scene.
	run = box.run({ "--path", "game", "--quit", "--test", "string", "-s", "tool.zv" });
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.out, std::string(BANNER) + " \n");

	// Without it the setting's scene is asked for, which cannot be made yet.
	run = box.run({ "--path", "game", "--quit", "--test", "string" });
	EXPECT_EQ(run.code, 1);
	EXPECT_NE(run.err.find("ERROR: start: Condition \"!scene\" is true. Returned: false\n"), std::string::npos) << run.err;
}

TEST(ZarvoStart, TheSampleProjectRunsItsSceneTreeAndExitsWithZero) {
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
	// The sample's main scene is a text scene with an instanced sub-scene.
	const std::vector<std::string> runs[] = {
		{ "--path", sample, "--quit" },
		{ "--path", sample, "--fixed-fps", "60", "--quit" },
	};
	for (const std::vector<std::string> &args : runs) {
		ZarvoRun run = box.run(args);
		// A clean exit: no report, and no node or block left behind by the tree.
		EXPECT_EQ(run.code, 0) << args[2];
		EXPECT_EQ(run.out, std::string(BANNER) + " \n") << args[2];
		EXPECT_EQ(run.err, "") << args[2];
	}
	EXPECT_TRUE(box.dir.exists("home/.local/share/zarvo/app_userdata/Hello Zarvo/logs/zarvo.log"));

	// The loader names both scene files it reads.
	ZarvoRun verbose = box.run({ "--path", sample, "--quit", "--verbose" });
	EXPECT_EQ(verbose.code, 0);
	EXPECT_NE(verbose.out.find("Loading resource: res://main.tscn\n"), std::string::npos) << verbose.out;
	EXPECT_NE(verbose.out.find("Loading resource: res://greeter.tscn"), std::string::npos) << verbose.out;
	EXPECT_EQ(verbose.err, "");

	// Without an argument for the game, a project without a main scene is refused.
	box.mkdirs("empty");
	box.dir.write("empty/project.zarvo", "config_version=4\n");
	ZarvoRun run = box.run({ "--path", "empty", "--quit" });
	EXPECT_EQ(run.code, 255);
	EXPECT_EQ(run.out, "Error: Can't run project: no main scene defined.\n");
}

TEST(ZarvoStart, AMainSceneInTextFormIsInstancedAndBecomesTheCurrentScene) {
	ZarvoSandbox box;
	box.mkdirs("game");
	box.dir.write("game/project.zarvo", "config_version=4\n\n[application]\n\nrun/main_scene=\"res://level.tscn\"\n");
	box.dir.write("game/level.tscn", "[zv_scene format=2]\n\n[node name=\"Level\" type=\"Node\"]\n\n"
									 "[node name=\"Clock\" type=\"Timer\" parent=\".\"]\nwait_time = 3.0\n");
	ZarvoRun run = box.run({ "--path", "game", "--quit" });
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");

	// A broken scene file fails the start with the reader's report.
	box.dir.write("game/level.tscn", "[zv_scene format=2]\n\n[node name=\"Level\" type=\"Node\"]\nvalue = [\n");
	run = box.run({ "--path", "game", "--quit" });
	EXPECT_EQ(run.code, 1);
	EXPECT_NE(run.err.find("res://level.tscn:5 - Parse Error: "), std::string::npos) << run.err;
	EXPECT_NE(run.err.find("ERROR: start: Condition \"!scene\" is true. Returned: false\n"), std::string::npos) << run.err;
}

TEST(ZarvoStart, SceneTreeAutoloadsThatCannotBeMadeAreSkipped) {
	// Autoloads belong to a run with a scene or a script; "--test" keeps the script from
	// becoming the main loop, so the tree runs with its autoload pass and no scene.
	ZarvoSandbox box;
	box.mkdirs("game");
	box.dir.write("game/project.zarvo", "config_version=4\n\n[autoload]\n\n"
										"Missing=\"*res://missing.zv\"\n"
										"Other=\"res://other.zv\"\n");
	ZarvoRun run = box.run({ "--path", "game", "--quit", "--test", "t", "-s", "tool.zv" });
	EXPECT_EQ(run.code, 0) << run.err;
	const std::string skipped = "ERROR: start: Condition \"res.is_null()\" is true. Continuing.\n";
	size_t first = run.err.find(skipped);
	ASSERT_NE(first, std::string::npos) << run.err;
	EXPECT_NE(run.err.find(skipped, first + 1), std::string::npos) << run.err;

	// Without a scene or a script no autoload is even tried.
	run = box.run({ "--path", "game", "--quit", "--test", "t" });
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");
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

TEST(ZarvoStart, ASceneOnTheCommandLineIsTakenFromTheWorkingDirectory) {
	// The loader names the path it is asked for in verbose mode; none of the scene files
	// exists, so each run ends with the start's report.
	ZarvoSandbox box;
	box.mkdirs("game/scenes");
	box.dir.write("game/project.zarvo", "config_version=4\n");
	const struct {
		const char *cwd;
		std::vector<std::string> args;
		const char *loaded;
	} cases[] = {
		{ "game", { "scenes\\level.tscn" }, "res://scenes/level.tscn" },
		{ "game", { "level.tscn" }, "res://level.tscn" },
		// A directory that cannot be opened leaves the path as given.
		{ "game", { "nowhere/level.tscn" }, "res://nowhere/level.tscn" },
		{ "game", { "res://a/b.scn" }, "res://a/b.scn" },
		// "--path" makes the project the working directory, so a relative path is taken
		// from there; an absolute one inside the project becomes its project path.
		{ "", { "--path", "game", "game/scenes/level.res" }, "res://game/scenes/level.res" },
		{ "", { "--path", "game", box.dir / "game/scenes/abs.tres" }, "res://scenes/abs.tres" },
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = { "--verbose", "--quit" };
		args.insert(args.end(), c.args.begin(), c.args.end());
		ZarvoRun run = box.run(args, c.cwd);
		EXPECT_EQ(run.code, 1) << c.loaded;
		EXPECT_NE(run.out.find(std::string("Loading resource: ") + c.loaded + "\n"), std::string::npos)
				<< c.loaded << ":\n" << run.out;
		EXPECT_NE(run.err.find("ERROR: start: Condition \"!scene\" is true. Returned: false\n"), std::string::npos)
				<< c.loaded;
	}
}
