#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "tests/platform/headless/zarvo_process.h"

// A game shipped as one file: a pack or an archive named with --main-pack, a pack appended
// to a copy of the executable, and a pack named after it.

namespace {

const char *const BANNER = "Zarvo Engine v3.4.beta.official - https://zarvo.example.org\n";

std::string run_tool(const std::string &p_command) {
	return std::system(p_command.c_str()) == 0 ? "" : "<failed: " + p_command + ">";
}

std::string pack_tool(const std::string &p_args) {
	return run_tool("python3 " ZARVO_TEST_SOURCE_DIR "/tools/pack_tool.py " + p_args);
}

class ZarvoPacks : public ::testing::Test {
protected:
	ZarvoSandbox box;

	// The project's settings, outside any project folder, named "Pack Game".
	void write_settings() {
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nconfig/name=\"Pack Game\"\n"
									   "run/main_loop_type=\"MainLoop\"\nrun/main_scene=\"res://main.tscn\"\n");
		box.dir.write("main.tscn", "[zv_scene format=2]\n");
	}

	std::string files() const {
		return "res://project.zarvo=" + (box.dir / "project.zarvo") + " res://main.tscn=" + (box.dir / "main.tscn");
	}

	// The settings came from the pack when the run logs under the pack's project name.
	bool ran_from_pack(const ZarvoRun &p_run, const std::string &p_name, const std::string &p_extra_out = "") {
		const std::string log = "home/.local/share/zarvo/app_userdata/" + p_name + "/logs/zarvo.log";
		return p_run.code == 0 && p_run.out == p_extra_out + BANNER + " \n" && p_run.err.empty() && box.dir.exists(log);
	}
};

} // namespace

TEST_F(ZarvoPacks, MainPackAndMainArchive) {
	write_settings();
	ASSERT_EQ(pack_tool("pack " + (box.dir / "game.pck") + " " + files()), "");
	ZarvoRun run = box.run({ "--main-pack", "game.pck", "--quit" });
	EXPECT_TRUE(ran_from_pack(run, "Pack Game")) << run.code << "\n" << run.out << "\n" << run.err;

	box.mkdirs("zipped");
	ASSERT_EQ(run_tool("cd " + box.dir.path() + " && zip -q zipped/game.zip project.zarvo main.tscn"), "");
	::remove((box.dir / "home/.local/share/zarvo/app_userdata/Pack Game/logs/zarvo.log").c_str());
	run = box.run({ "--main-pack", "zipped/game.zip", "--quit" });
	EXPECT_TRUE(ran_from_pack(run, "Pack Game")) << run.code << "\n" << run.out << "\n" << run.err;

	// An override beside the pack applies on top of the pack's settings.
	box.dir.write("zipped/override.cfg", "[application]\n\nconfig/name=\"Overridden\"\n");
	run = box.run({ "--main-pack", "zipped/game.zip", "--quit" });
	EXPECT_TRUE(ran_from_pack(run, "Overridden", "Applied settings override file \"zipped/override.cfg\".\n"))
			<< run.code << "\n" << run.out << "\n" << run.err;
}

TEST_F(ZarvoPacks, PackAppendedToOrNamedAfterTheExecutable) {
	write_settings();
	box.mkdirs("dist");
	const std::string exe = box.dir / "dist/mygame";
	ASSERT_EQ(pack_tool("pack " + exe + " --append " ZARVO_EXECUTABLE " " + files()), "");
	chmod(exe.c_str(), 0755);
	ZarvoRun run = run_zarvo({ "--quit" }, box.dir.path(), box.env(), 30000, exe);
	EXPECT_TRUE(ran_from_pack(run, "Pack Game")) << run.code << "\n" << run.out << "\n" << run.err;

	// A plain copy with "mygame.pck" beside it.
	::remove(exe.c_str());
	ASSERT_EQ(run_tool("cp " ZARVO_EXECUTABLE " " + exe), "");
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nconfig/name=\"Beside\"\n"
								   "run/main_loop_type=\"MainLoop\"\nrun/main_scene=\"res://main.tscn\"\n");
	ASSERT_EQ(pack_tool("pack " + (box.dir / "dist/mygame.pck") + " " + files()), "");
	run = run_zarvo({ "--quit" }, box.dir.path(), box.env(), 30000, exe);
	EXPECT_TRUE(ran_from_pack(run, "Beside")) << run.code << "\n" << run.out << "\n" << run.err;
}

TEST_F(ZarvoPacks, TheSampleRunsTheSameFromAPackAndAnArchive) {
	// The sample's scenes load and are instanced from the pack as from its folder.
	const std::string sample = ZARVO_TEST_SOURCE_DIR "/../examples/hello";
	ASSERT_EQ(run_tool("cd " + sample + " && zip -q -r " + (box.dir / "hello.zip") + " ."), "");
	std::string files;
	for (const char *name : { "project.zarvo", "main.tscn", "greeter.tscn", "game.zv" }) {
		files += std::string(" res://") + name + "=" + sample + "/" + name;
	}
	ASSERT_EQ(pack_tool("pack " + (box.dir / "hello.pck") + files), "");

	const ZarvoRun from_dir = box.run({ "--path", sample, "--quit", "--hello" });
	ASSERT_EQ(from_dir.code, 0) << from_dir.out << "\n" << from_dir.err;
	for (const char *pack : { "hello.zip", "hello.pck" }) {
		const ZarvoRun run = box.run({ "--main-pack", pack, "--quit", "--hello" });
		EXPECT_EQ(run.code, 0) << pack;
		EXPECT_EQ(run.out, from_dir.out) << pack;
		EXPECT_EQ(run.err, from_dir.err) << pack;
	}
}
