#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include "tests/platform/headless/zarvo_process.h"

// Finding the project: the directory given or entered, the upward search, spaces written
// as "%20", the main pack, and what a run leaves under the user's home.

namespace {

const char *const BANNER = "Zarvo Engine v3.4.beta.official - https://zarvo.example.org\n";

bool ran_cleanly(const ZarvoRun &p_run) {
	return p_run.code == 0 && p_run.out == std::string(BANNER) + " \n" && p_run.err.empty();
}

} // namespace

TEST(ZarvoProject, MainLoopRunWithQuitEndsCleanly) {
	ZarvoSandbox box;
	box.write_project("game");
	ZarvoRun run = box.run({ "--path", "game", "--quit" });
	// No error, no leak report at teardown, exit code 0.
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;

	// The same when the working directory is the project and nothing names it.
	run = box.run({ "--quit" }, "game");
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;

	// A "project.zarvo" argument acts as "--path" on its directory.
	run = box.run({ "game/project.zarvo", "--quit" });
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;
}

TEST(ZarvoProject, UpwardSearch) {
	ZarvoSandbox box;
	box.write_project("game");
	box.mkdirs("game/levels/deep");

	ZarvoRun run = box.run({ "--quit" }, "game/levels/deep");
	EXPECT_EQ(run.code, 255);
	EXPECT_EQ(run.out.rfind("Error: Couldn't load project data at path \".\".", 0), 0u) << run.out;

	for (const char *option : { "-u", "--upwards" }) {
		run = box.run({ option, "--quit" }, "game/levels/deep");
		EXPECT_TRUE(ran_cleanly(run)) << option << " " << run.code << "\n" << run.out << "\n" << run.err;
	}
	run = box.run({ "--path", "game/levels", "-u", "--quit" });
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;
}

TEST(ZarvoProject, SpacesWrittenAsPercent20) {
	ZarvoSandbox box;
	box.write_project("my game");
	ZarvoRun run = box.run({ "--path", "my%20game", "--quit" });
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;

	run = box.run({ "my%20game/project.zarvo", "--quit" });
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;

	// Surrounding blanks are not part of an argument either.
	run = box.run({ "  --path ", " my game\t", "--quit" });
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;
}

TEST(ZarvoProject, MainPackThatCannotBeOpened) {
	// A main pack that does not open is the end of the search, even beside a project.
	ZarvoSandbox box;
	box.write_project("game");
	ZarvoRun run = box.run({ "--main-pack", "missing.pck", "--quit" }, "game");
	EXPECT_EQ(run.code, 255);
	EXPECT_EQ(run.out.rfind("Error: Couldn't load project data at path \".\".", 0), 0u) << run.out;
	EXPECT_NE(run.err.find("ERROR: _setup: Condition \"!ok\" is true. Returned: ERR_CANT_OPEN\n   At: core/project_settings:332."),
			std::string::npos)
			<< run.err;
}

TEST(ZarvoProject, PacksInTheWorkingDirectoryAreNotPickedUp) {
	// A pack named after the executable in the directory the server starts from would
	// choose the game code; only a project the command line names is loaded.
	ZarvoSandbox box;
	box.dir.write("zarvo.pck", "ZVPC not really a pack");
	ZarvoRun run = box.run({ "--quit" });
	EXPECT_EQ(run.code, 255);
	EXPECT_EQ(run.out.rfind("Error: Couldn't load project data at path \".\".", 0), 0u) << run.out;
}

TEST(ZarvoProject, FileLoggingUnderTheUsersHome) {
	ZarvoSandbox box;
	box.write_project("game", "config/name=\"Log Test\"\n");
	const std::string log_dir = "home/.local/share/zarvo/app_userdata/Log Test/logs";

	ZarvoRun run = box.run({ "--path", "game", "--quit" });
	ASSERT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;
	ASSERT_TRUE(box.dir.exists(log_dir + "/zarvo.log"));
	EXPECT_EQ(box.dir.read(log_dir + "/zarvo.log"), std::string(BANNER) + " \n");
	// Nothing was written into the project.
	EXPECT_FALSE(box.dir.exists("game/logs"));

	// A project turns file logging off through the same "pc" feature override that turns
	// it on by default.
	box.write_project("quiet", "config/name=\"No Log\"\n\n[logging]\n\nfile_logging/enable_file_logging.pc=false\n");
	run = box.run({ "--path", "quiet", "--quit" });
	ASSERT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;
	EXPECT_FALSE(box.dir.exists("home/.local/share/zarvo/app_userdata/No Log/logs/zarvo.log"));
}

TEST(ZarvoProject, EmptyOrRelativeXdgDataHomeKeepsLogsUnderTheUsersHome) {
	ZarvoSandbox box;
	box.write_project("game", "config/name=\"Log Test\"\n");
	const std::string log_dir = "home/.local/share/zarvo/app_userdata/Log Test/logs";
	for (const char *value : { "", "data" }) {
		std::map<std::string, std::string> env = box.env();
		env["XDG_DATA_HOME"] = value;
		::remove((box.dir / (log_dir + "/zarvo.log")).c_str());

		ZarvoRun run = run_zarvo({ "--path", "game", "--quit" }, box.dir.path(), env);
		ASSERT_TRUE(ran_cleanly(run)) << run.code << "\n"
									  << run.out << "\n"
									  << run.err;
		EXPECT_TRUE(box.dir.exists(log_dir + "/zarvo.log")) << "\"" << value << "\"";
		// Not under the working directory, which is the project's own.
		EXPECT_FALSE(box.dir.exists("game/zarvo")) << "\"" << value << "\"";
		EXPECT_FALSE(box.dir.exists("game/data")) << "\"" << value << "\"";
	}
}

TEST(ZarvoProject, LogRotationUnderTheUsersHomeKeepsTheNewestBackups) {
	ZarvoSandbox box;
	box.write_project("game", "config/name=\"Log Test\"\n\n[logging]\n\nfile_logging/max_log_files=3\n");
	const std::string log_dir = "home/.local/share/zarvo/app_userdata/Log Test/logs";
	box.mkdirs(log_dir);
	const char *const earlier[] = { "zarvo_1960-01-01_00.00.00.log", "zarvo_1961-01-01_00.00.00.log",
		"zarvo_1962-01-01_00.00.00.log" };
	for (const char *name : earlier) {
		box.dir.write(log_dir + "/" + name, name);
	}
	box.dir.write(log_dir + "/zarvo_notes.log", "not a backup");
	box.dir.write(log_dir + "/zarvo.log", "previous run\n");

	ZarvoRun run = box.run({ "--path", "game", "--quit" });
	ASSERT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;

	std::vector<std::string> names;
	if (DIR *d = opendir((box.dir / log_dir).c_str())) {
		while (dirent *e = readdir(d)) {
			const std::string n = e->d_name;
			if (n != "." && n != "..") {
				names.push_back(n);
			}
		}
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	// The log, the newest earlier backup, the one this run made of the previous log, and the
	// file that only looks like a backup.
	ASSERT_EQ(names.size(), 4u);
	EXPECT_EQ(names[0], "zarvo.log");
	EXPECT_EQ(names[1], "zarvo_1962-01-01_00.00.00.log");
	EXPECT_EQ(names[2].rfind("zarvo_2", 0), 0u) << names[2];
	EXPECT_EQ(names[3], "zarvo_notes.log");
	EXPECT_EQ(box.dir.read(log_dir + "/zarvo.log"), std::string(BANNER) + " \n");
	EXPECT_EQ(box.dir.read(log_dir + "/" + names[2]), "previous run\n");
}

TEST(ZarvoProject, OutputSwitches) {
	ZarvoSandbox box;
	box.write_project("game");
	ZarvoRun run = box.run({ "--path", "game", "--quiet", "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "");

	// The banner comes after the switches: a project can silence it too.
	box.write_project("silent", "run/disable_stdout=true\n");
	run = box.run({ "--path", "silent", "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "");
}

TEST(ZarvoProject, ABootSplashThatCannotBeLoadedIsReportedAndTheRunGoesOn) {
	// The path is trimmed before it is read; the built-in splash then stands in.
	const std::string report = "ERROR: setup2: Non-existing or invalid boot splash at 'res://splash.png'. Loading default splash.\n"
							   "   At: main/main:1337.\n";
	ZarvoSandbox box;
	for (const char *setting : { "res://splash.png", "  res://splash.png\t" }) {
		box.write_project("game", std::string("boot_splash/image=\"") + setting + "\"\n");
		// A file that is there but holds no image the engine can read: the PNG reader says
		// why, then the same report.
		box.dir.write("game/splash.png", "not an image");
		ZarvoRun run = box.run({ "--path", "game", "--quit" });
		EXPECT_EQ(run.code, 0) << setting;
		EXPECT_EQ(run.out, std::string(BANNER) + " \n") << setting;
		EXPECT_NE(run.err.find("Not a PNG file"), std::string::npos) << run.err;
		EXPECT_NE(run.err.find("ERROR: load_image: Error loading image: res://splash.png\n"), std::string::npos) << run.err;
		ASSERT_GE(run.err.size(), report.size()) << run.err;
		EXPECT_EQ(run.err.substr(run.err.size() - report.size()), report) << setting;

		// A missing file: the reader says it cannot open it, then the same report.
		::remove((box.dir / "game/splash.png").c_str());
		run = box.run({ "--path", "game", "--quit" });
		EXPECT_EQ(run.code, 0) << setting;
		EXPECT_NE(run.err.find("Error opening file 'res://splash.png'."), std::string::npos) << run.err;
		EXPECT_NE(run.err.find(report), std::string::npos) << run.err;
	}

	// Without a boot image nothing is loaded and nothing reported.
	box.write_project("plain");
	ZarvoRun run = box.run({ "--path", "plain", "--quit" });
	EXPECT_TRUE(ran_cleanly(run)) << run.code << "\n" << run.out << "\n" << run.err;
}

TEST(ZarvoProject, ACustomCursorFileIsLoadedAsABlankTextureWithoutReadingIt) {
	ZarvoSandbox box;
	// Image files load as placeholder textures, so even a missing cursor file loads.
	box.write_project("game", "\n[display]\n\nmouse_cursor/custom_image=\"res://cursor.png\"\n");
	ZarvoRun run = box.run({ "--path", "game", "--verbose", "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_NE(run.out.find("Loading resource: res://cursor.png\n"), std::string::npos) << run.out;
	EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;

	// Without one nothing is loaded.
	box.write_project("plain");
	run = box.run({ "--path", "plain", "--verbose", "--quit" });
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.out.find("cursor"), std::string::npos) << run.out;
	EXPECT_EQ(run.err, "");
}
