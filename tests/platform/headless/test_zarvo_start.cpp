#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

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
		// A script that is not there loads as nothing.
		{ "script", "run/main_loop_type=\"MainLoop\"\n", { "-s", "absent.zv" },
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
	// The sample's main scene is a text scene with an instanced sub-scene and a script on
	// its root, which runs one frame of the game before --quit ends it.
	const std::vector<std::string> runs[] = {
		{ "--path", sample, "--quit" },
		{ "--path", sample, "--fixed-fps", "60", "--quit" },
	};
	for (const std::vector<std::string> &args : runs) {
		ZarvoRun run = box.run(args);
		// A clean exit: no report, and no node or block left behind by the tree.
		EXPECT_EQ(run.code, 0) << args[2];
		EXPECT_EQ(run.out, std::string(BANNER) + " \nHello from Zarvo: Main is ready.\nframe 1: position (10, 5)\n") << args[2];
		EXPECT_EQ(run.err, "") << args[2];
	}
	// Without --quit the game ends itself after three frames, as ./run.sh shows it.
	ZarvoRun whole = box.run({ "--path", sample });
	EXPECT_EQ(whole.code, 0) << whole.err;
	EXPECT_EQ(whole.err, "");
	EXPECT_EQ(whole.out, std::string(BANNER) + " \n" +
						  "Hello from Zarvo: Main is ready.\n"
						  "frame 1: position (10, 5)\n"
						  "frame 2: position (20, 10)\n"
						  "frame 3: position (30, 15)\n"
						  "Done after 3 frames.\n");
	EXPECT_TRUE(box.dir.exists("home/.local/share/zarvo/app_userdata/Hello Zarvo/logs/zarvo.log"));

	// The loader names both scene files it reads.
	ZarvoRun verbose = box.run({ "--path", sample, "--quit", "--verbose" });
	EXPECT_EQ(verbose.code, 0);
	EXPECT_NE(verbose.out.find("Loading resource: res://main.tscn\n"), std::string::npos) << verbose.out;
	EXPECT_NE(verbose.out.find("Loading resource: res://greeter.tscn"), std::string::npos) << verbose.out;
	EXPECT_EQ(verbose.err, "");

	// Its script runs the game: the node is ready, moves for three frames and quits.
	ZarvoRun game = box.run({ "--path", sample, "-s", "main.zv" });
	EXPECT_EQ(game.code, 0) << game.err;
	EXPECT_EQ(game.err, "");
	EXPECT_EQ(game.out, std::string(BANNER) + " \n" +
						  "Hello from Zarvo: Game is ready.\n"
						  "frame 1: position (10, 5)\n"
						  "frame 2: position (20, 10)\n"
						  "frame 3: position (30, 15)\n"
						  "Done after 3 frames.\n");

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

TEST(ZarvoStart, DebuggerOptionsStartTheLocalDebuggerWithTheirBreakpoints) {
	// A breakpoint without a line is reported and skipped; the run goes on.
	ZarvoSandbox box;
	box.write_project("game");
	ZarvoRun run = box.run({ "--path", "game", "-d", "-b", "res://a.zv:3,nocolon", "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.out, std::string(BANNER) + " \n");
	EXPECT_NE(run.err.find("setup: Condition \"sp == -1\" is true. Continuing."), std::string::npos) << run.err;
	EXPECT_EQ(run.err.find("not available"), std::string::npos) << run.err;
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

TEST(ZarvoStart, AScriptRunsAsTheMainLoop) {
	// A script extending MainLoop quits when its idle step answers true; one extending
	// SceneTree quits from its constructor. Both end the process with 0.
	const struct {
		const char *name;
		const char *source;
	} cases[] = {
		{ "main loop", "extends MainLoop\n\nvar frames = 0\n\nfunc _idle(delta):\n\tframes += 1\n\treturn frames >= 3\n" },
		{ "scene tree", "extends SceneTree\n\nfunc _init():\n\tquit()\n" },
	};
	for (const auto &c : cases) {
		ZarvoSandbox box;
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"MainLoop\"\n");
		box.dir.write("main.zv", c.source);
		ZarvoRun run = box.run({ "-s", "main.zv" });
		EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
		EXPECT_EQ(run.err, "") << c.name;
	}

	// A check of a script that does not parse fails with 1; of one that does, with 0.
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"MainLoop\"\n");
	box.dir.write("good.zv", "extends MainLoop\n");
	box.dir.write("bad.zv", "extends MainLoop\n\nfunc f():\n\tbreak\n");
	ZarvoRun run = box.run({ "--check-only", "-s", "good.zv" });
	EXPECT_EQ(run.code, 0) << run.err;
	run = box.run({ "--check-only", "-s", "bad.zv" });
	EXPECT_EQ(run.code, 1);
	EXPECT_NE(run.err.find("SCRIPT ERROR: ZVScript::reload: Parse Error: "), std::string::npos) << run.err;
	EXPECT_NE(run.err.find("   At: res://bad.zv:4."), std::string::npos) << run.err;
}

TEST(ZarvoStart, AMainSceneWhoseRootHasAScriptRunsIt) {
	// The root's script is ready once, processes frames and quits the tree itself.
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n");
	box.dir.write("main.tscn", "[zv_scene load_steps=2 format=2]\n\n"
							   "[ext_resource path=\"res://root.zv\" type=\"Script\" id=1]\n\n"
							   "[node name=\"Root\" type=\"Node\"]\nscript = ExtResource( 1 )\n");
	box.dir.write("root.zv", "extends Node\n\nvar frames = 0\n\nfunc _ready():\n\tprint(name, \" ready\")\n\n"
							 "func _process(delta):\n\tframes += 1\n\tprint(\"frame \", frames)\n\tif frames == 2:\n\t\tget_tree().quit()\n");
	ZarvoRun run = box.run({});
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.out, std::string(BANNER) + " \nRoot ready\nframe 1\nframe 2\n");
}

#ifdef ZARVO_LINKED_LIBRARIES
// The shared libraries the executable names for the dynamic loader: their sonames, from
// readelf's dynamic section.
static std::vector<std::string> needed_libraries() {
	std::vector<std::string> needed;
	FILE *section = popen("readelf -d -W '" ZARVO_EXECUTABLE "' 2>/dev/null", "r");
	if (!section) {
		return needed;
	}
	char line[4096];
	while (fgets(line, sizeof(line), section)) {
		const char *at = strstr(line, "(NEEDED)");
		const char *open = at ? strchr(at, '[') : nullptr;
		const char *close = open ? strchr(open, ']') : nullptr;
		if (close) {
			needed.emplace_back(open + 1, close);
		}
	}
	pclose(section);
	return needed;
}

// FreeType, libpng, libwebp, Zstandard and Clipper are linked as any program links them:
// the loader maps each at start (a missing one stops the run before its first line), and
// the first polygon operation and Zstandard stream of a run need no file or memory file of
// their own.
TEST(ZarvoStart, TheLoaderOpensTheLinkedLibrariesAtStart) {
	const std::vector<std::string> needed = needed_libraries();
	// Binutils, which linked the program, has readelf.
	ASSERT_FALSE(needed.empty()) << "readelf did not list the executable's libraries";
	std::vector<std::string> sonames;
	for (const std::string path : { ZARVO_LINKED_LIBRARIES }) {
		// "/usr/lib/x86_64-linux-gnu/libpng16.so" is named "libpng16.so.16".
		std::string stem = path.substr(path.rfind('/') + 1);
		stem = stem.substr(0, stem.find(".so")) + ".so";
		std::string found;
		for (const std::string &name : needed) {
			if (name.compare(0, stem.size(), stem) == 0) {
				found = name;
			}
		}
		EXPECT_FALSE(found.empty()) << stem << " is not among the executable's libraries";
		sonames.push_back(found.empty() ? stem : found);
	}

	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	box.dir.write("quit.zv", "extends SceneTree\n\nfunc _init():\n\tquit()\n");
	box.dir.write("use.zv", "extends SceneTree\n\nfunc _init():\n"
							"\tvar a = PoolVector2Array([Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2)])\n"
							"\tvar b = PoolVector2Array([Vector2(1, 1), Vector2(3, 1), Vector2(3, 3), Vector2(1, 3)])\n"
							"\tprint(Geometry.intersect_polygons_2d(a, b))\n"
							"\tprint(Geometry.offset_polygon_2d(a, 1, Geometry.JOIN_MITER))\n"
							"\tvar data = \"linked, linked, linked, linked, linked\".to_utf8()\n"
							"\tvar packed = data.compress(File.COMPRESSION_ZSTD)\n"
							"\tprint(packed.size() < data.size(), \" \", packed.decompress(data.size(), File.COMPRESSION_ZSTD).get_string_from_utf8())\n"
							"\tquit()\n");
	std::map<std::string, std::string> env = box.env();
	env["LD_DEBUG"] = "files";
	// No temporary folder to write into.
	env["TMPDIR"] = box.dir.path() + "/absent";
	const ZarvoRun empty = run_zarvo({ "-s", "quit.zv" }, box.dir.path(), env);
	ASSERT_EQ(empty.code, 0) << empty.err;
	// The loader maps them all before it calls the program's initialisers.
	const size_t initialising = empty.err.find("initialize program");
	ASSERT_NE(initialising, std::string::npos) << empty.err;
	for (const std::string &soname : sonames) {
		const size_t opened = empty.err.find("file=" + soname);
		EXPECT_NE(opened, std::string::npos) << soname;
		EXPECT_LT(opened, initialising) << soname;
	}

	const ZarvoRun used = run_zarvo({ "-s", "use.zv" }, box.dir.path(), env);
	ASSERT_EQ(used.code, 0) << used.err;
	EXPECT_NE(used.out.find("[[(2, 2), (1, 2), (1, 1), (2, 1)]]\n[[(3, 3), (-1, 3), (-1, -1), (3, -1)]]\n"
							"True linked, linked, linked, linked, linked\n"),
			std::string::npos)
			<< used.out;
	// Nothing more is opened once the program runs.
	EXPECT_EQ(used.err.find("dlopen"), std::string::npos) << used.err;
}
#endif

#ifdef ZARVO_ARCHIVE_LINKED_NAMES
// Runs a script of the sandbox with the dynamic loader naming every object it opens on
// the error output.
static ZarvoRun run_listing_opened(ZarvoSandbox &p_box, const char *p_script) {
	std::map<std::string, std::string> env = p_box.env();
	env["LD_DEBUG"] = "files";
	return run_zarvo({ "-s", p_script }, p_box.dir.path(), env);
}

// The same, checking that the run worked and opened none of p_names.
static ZarvoRun expect_not_opened(ZarvoSandbox &p_box, const char *p_script, const std::vector<std::string> &p_names) {
	ZarvoRun run = run_listing_opened(p_box, p_script);
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_NE(run.err.find("libc.so.6"), std::string::npos) << "the loader's report is there";
	for (const std::string &name : p_names) {
		EXPECT_EQ(run.err.find(name), std::string::npos) << name;
	}
	return run;
}
#endif

#ifdef ZARVO_ARCHIVE_LINKED_NAMES
// The libraries the executable takes from their archives: no start opens their shared
// objects, and the digests and the deflate streams they serve work from the program.
TEST(ZarvoStart, ArchiveLinkedLibrariesAreNotOpened) {
	const std::vector<std::string> names = { ZARVO_ARCHIVE_LINKED_NAMES };
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	box.dir.write("digests.zv", "extends SceneTree\n\nfunc _init():\n"
								"\tprint(\"abc\".md5_text())\n"
								"\tprint(\"abc\".sha256_text())\n"
								"\tvar data = \"packed, packed, packed, packed, packed\".to_utf8()\n"
								"\tfor mode in [File.COMPRESSION_DEFLATE, File.COMPRESSION_GZIP]:\n"
								"\t\tvar packed = data.compress(mode)\n"
								"\t\tprint(packed.size() < data.size(), \" \", packed.decompress(data.size(), mode).get_string_from_utf8())\n"
								"\tquit()\n");
	const ZarvoRun run = expect_not_opened(box, "digests.zv", names);
	EXPECT_NE(run.out.find("900150983cd24fb0d6963f7d28e17f72\n"
						   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
						   "True packed, packed, packed, packed, packed\n"
						   "True packed, packed, packed, packed, packed\n"),
			std::string::npos)
			<< run.out;
}
#endif
