/*
 * Starts the built executable inside a ZarvoSandbox with a chosen argument list and compares the
 * exit code, standard output and standard error that come back in ZarvoRun. Some tests cover
 * options that end the run during the scan: help, version, a missing value or a rejected one. The
 * others let the scan finish and look at what stops the run next, such as an absent project, an
 * undefined main scene or an unreachable remote filesystem. Since these failures share exit code
 * 255, it is the printed text that tells them apart.
 */
#include <gtest/gtest.h>

#include "tests/platform/headless/zarvo_process.h"

// The command line as a user meets it: the real executable, its texts and exit codes.

namespace {

// Expected at the very start of the help output. It carries the same version string that
// VersionPrintsOneLineAndFails spells out, so the two have to change together.
const char *const BANNER = "Zarvo Engine v3.4.beta.official - https://zarvo.example.org\n";

// Compared with everything that follows the usage line, so an added, reworded or reordered option,
// or any output after the list, fails the help test. The list is not complete: "/?" and
// "--allow_focus_steal_pid" are recognised by the program but do not appear here.
const char *const HELP_OPTIONS =
		"General options:\n"
		"  -h, --help                       Display this help message.\n"
		"  --version                        Display the version string.\n"
		"  -v, --verbose                    Use verbose stdout mode.\n"
		"  --quiet                          Quiet mode, silences stdout messages. Errors are still displayed.\n"
		"\n"
		"Run options:\n"
		"  -q, --quit                       Quit after the first iteration.\n"
		"  -l, --language <locale>          Use a specific locale (<locale> being a two-letter code).\n"
		"  --path <directory>               Path to a project (<directory> must contain a 'project.zarvo' file).\n"
		"  -u, --upwards                    Scan folders upwards for project.zarvo file.\n"
		"  --main-pack <file>               Path to a pack (.pck) file to load.\n"
		"  --render-thread <mode>           Render thread mode ('unsafe', 'safe', 'separate').\n"
		"  --remote-fs <address>            Remote filesystem (<host/IP>[:<port>] address).\n"
		"  --remote-fs-password <password>  Password for remote filesystem.\n"
		"  --audio-driver <driver>          Audio driver ('Dummy').\n"
		"  --video-driver <driver>          Video driver ('Dummy').\n"
		"\n"
		"Debug options:\n"
		"  -d, --debug                      Debug (local stdout debugger).\n"
		"  -b, --breakpoints                Breakpoint list as source::line comma-separated pairs, no spaces (use %20 instead).\n"
		"  --profiling                      Enable profiling in the script debugger.\n"
		"  --remote-debug <address>         Remote debug (<host/IP>:<port> address).\n"
		"  --frame-delay <ms>               Simulate high CPU load (delay each frame by <ms> milliseconds).\n"
		"  --time-scale <scale>             Force time scale (higher values are faster, 1.0 is normal speed).\n"
		"  --disable-render-loop            Disable render loop so rendering only occurs when called explicitly from script.\n"
		"  --disable-crash-handler          Disable crash handler when supported by the platform code.\n"
		"  --fixed-fps <fps>                Force a fixed number of frames per second. This setting disables real-time synchronization.\n"
		"  --print-fps                      Print the frames per second to the stdout.\n"
		"\n"
		"Standalone tools:\n"
		"  -s, --script <script>            Run a script.\n"
		"  --check-only                     Only parse for errors and quit (use with --script).\n";

} // namespace

TEST(ZarvoCommandLine, HelpPrintsTheUsageAndFails) {
	ZarvoSandbox box;
	for (const char *option : { "-h", "--help", "/?" }) {
		ZarvoRun run = box.run({ option });
		EXPECT_EQ(run.code, 255) << option;
		EXPECT_EQ(run.err, "") << option;
		// Searching backwards from position 0 can match only at position 0, which makes this a
		// "starts with" check. Other tests here use the same form.
		ASSERT_EQ(run.out.rfind(BANNER, 0), 0u) << run.out;
		std::string usage = std::string("Usage: ") + ZARVO_EXECUTABLE + " [options] [path to scene or 'project.zarvo' file]\n\n";
		size_t at = run.out.find(usage);
		// Has to stop the test on failure: adding the usage length to npos would wrap round to a
		// small offset, and the comparison below would then start at an unrelated place.
		ASSERT_NE(at, std::string::npos) << run.out;
		EXPECT_EQ(run.out.substr(at + usage.size()), HELP_OPTIONS) << option;
	}
}

TEST(ZarvoCommandLine, HelpIsReadAfterTheOptionsBeforeIt) {
	ZarvoSandbox box;
	// "-q" after the help request is never read; "-v" before it has taken effect.
	ZarvoRun run = box.run({ "-v", "-h", "-q" });
	EXPECT_EQ(run.code, 255);
	// Looks for the usage anywhere in the output, so whatever the verbose switch prints before it
	// does not matter.
	EXPECT_NE(run.out.find("Usage: "), std::string::npos);
}

TEST(ZarvoCommandLine, VersionPrintsOneLineAndFails) {
	ZarvoSandbox box;
	ZarvoRun run = box.run({ "--version" });
	EXPECT_EQ(run.code, 255);
	// An exact match: unlike the help, the version comes without the banner, so a script can read
	// the output as it is.
	EXPECT_EQ(run.out, "3.4.beta.official\n");
	EXPECT_EQ(run.err, "");

	// The scan stops at the version: the help after it is not printed.
	run = box.run({ "--version", "-h" });
	EXPECT_EQ(run.code, 255);
	EXPECT_EQ(run.out, "3.4.beta.official\n");
}

TEST(ZarvoCommandLine, OptionsWithoutTheirValue) {
	struct Case {
		const char *option;
		const char *message;
	};
	// Short and long spellings of one option have rows of their own, with the same message, so
	// that both are known to reach the same check.
	const Case cases[] = {
		{ "--audio-driver", "Missing audio driver argument, aborting.\n" },
		{ "--video-driver", "Missing video driver argument, aborting.\n" },
		{ "-l", "Missing language argument, aborting.\n" },
		{ "--language", "Missing language argument, aborting.\n" },
		{ "--remote-fs", "Missing remote filesystem address, aborting.\n" },
		{ "--remote-fs-password", "Missing remote filesystem password, aborting.\n" },
		{ "--render-thread", "Missing render thread mode argument, aborting.\n" },
		{ "--path", "Missing relative or absolute path, aborting.\n" },
		{ "-b", "Missing list of breakpoints, aborting.\n" },
		{ "--breakpoints", "Missing list of breakpoints, aborting.\n" },
		{ "--frame-delay", "Missing frame delay argument, aborting.\n" },
		{ "--time-scale", "Missing time scale argument, aborting.\n" },
		{ "--main-pack", "Missing path to main pack file, aborting.\n" },
		{ "--remote-debug", "Missing remote debug host address, aborting.\n" },
		{ "--allow_focus_steal_pid", "Missing editor PID argument, aborting.\n" },
		{ "--fixed-fps", "Missing fixed-fps argument, aborting.\n" },
	};
	ZarvoSandbox box;
	for (const Case &c : cases) {
		// The option is the only argument, so the scan reaches the end of the list where the value
		// should be.
		ZarvoRun run = box.run({ c.option });
		EXPECT_EQ(run.code, 255) << c.option;
		// The message is the whole output and goes to standard output; standard error stays empty.
		EXPECT_EQ(run.out, c.message) << c.option;
		EXPECT_EQ(run.err, "") << c.option;
	}
}

TEST(ZarvoCommandLine, BadOptionValues) {
	struct Case {
		// The option comes first, followed by its value; args[0] therefore names the failing row
		// in the reports below.
		std::vector<std::string> args;
		const char *message;
	};
	// Values that start with a dash, such as "-1" and "-5", are still read as the option's value
	// and then rejected by range, not taken for another switch.
	const Case cases[] = {
		{ { "--audio-driver", "Pulse" }, "Unknown audio driver 'Pulse', aborting.\nValid options are 'Dummy'.\n" },
		{ { "--video-driver", "GLES3" }, "Unknown video driver 'GLES3', aborting.\nValid options are 'Dummy'.\n" },
		{ { "--remote-debug", "localhost" }, "Invalid debug host address, it should be of the form <host/IP>:<port>.\n" },
		// A rate of zero or less would divide by zero or run time backwards.
		{ { "--fixed-fps", "0" }, "Invalid fixed-fps argument '0', it must be a positive number of frames per second, aborting.\n" },
		{ { "--fixed-fps", "-1" }, "Invalid fixed-fps argument '-1', it must be a positive number of frames per second, aborting.\n" },
		// A negative delay would stall every frame for about an hour.
		{ { "--frame-delay", "-5" }, "Invalid frame delay argument '-5', it must be zero or a positive number of milliseconds, aborting.\n" },
	};
	ZarvoSandbox box;
	for (const Case &c : cases) {
		ZarvoRun run = box.run(c.args);
		EXPECT_EQ(run.code, 255) << c.args[0];
		EXPECT_EQ(run.out, c.message) << c.args[0];
		EXPECT_EQ(run.err, "") << c.args[0];
	}
}

TEST(ZarvoCommandLine, AcceptedValuesGoOnToTheProject) {
	// Accepted options do not stop the scan: the run then fails only for want of a project.
	ZarvoSandbox box;
	// The render thread mode is not checked during the scan, so an unknown one passes, whereas an
	// unknown driver name ends the run. The debug address passes here because it has a port after
	// the colon.
	const std::vector<std::vector<std::string>> accepted = {
		{ "--audio-driver", "Dummy" },
		{ "--video-driver", "Dummy" },
		{ "--remote-debug", "localhost:6007" },
		{ "--render-thread", "bogus" },
		{ "--fixed-fps", "30" },
		{ "--time-scale", "2.5" },
	};
	for (const std::vector<std::string> &args : accepted) {
		ZarvoRun run = box.run(args);
		EXPECT_EQ(run.code, 255) << args[0];
		// Exit code 255 would also follow from a rejected option, so this prefix is what shows
		// that the scan was completed. The path is "." because none was given.
		EXPECT_EQ(run.out.rfind("Error: Couldn't load project data at path \".\"", 0), 0u) << args[0] << ": " << run.out;
	}
}

TEST(ZarvoCommandLine, AnOptionValueIsTakenVerbatim) {
	// "--quit" after "--path" is the directory, not the quit switch.
	ZarvoSandbox box;
	// The sandbox has no directory of that name, so the failure message repeats the path and shows
	// how the argument was read.
	ZarvoRun run = box.run({ "--path", "--quit" });
	EXPECT_EQ(run.code, 255);
	EXPECT_EQ(run.out.rfind("Error: Couldn't load project data at path \"--quit\". Is the .pck file missing?\n", 0), 0u) << run.out;
}

TEST(ZarvoCommandLine, NoProject) {
	ZarvoSandbox box;
	// Nothing has been written to the sandbox, so there is no project to find.
	ZarvoRun run = box.run({});
	EXPECT_EQ(run.code, 255);
	const std::string message =
			"Error: Couldn't load project data at path \".\". Is the .pck file missing?\n"
			"If you've renamed the executable, the associated .pck file should also be renamed to match the executable's name (without the extension).\n";
	EXPECT_EQ(run.out, message);
	// The same text goes to the platform alert, which writes to the error output.
	EXPECT_NE(run.err.find("ALERT: ALERT!: " + message), std::string::npos) << run.err;
}

TEST(ZarvoCommandLine, NoMainScene) {
	ZarvoSandbox box;
	// This file is enough for the project to load, which moves the failure on from the missing
	// project to the missing main scene.
	box.dir.write("project.zarvo", "config_version=4\n");
	ZarvoRun run = box.run({});
	EXPECT_EQ(run.code, 255);
	EXPECT_EQ(run.out, "Error: Can't run project: no main scene defined.\n");
	EXPECT_EQ(run.err, "");

	// A leftover argument means the command line names what to run: no main scene needed.
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"MainLoop\"\n");
	// "leftover" is no option and belongs to none. "--quit" ends the run after its first
	// iteration, so exit code 0 means that the main loop was reached.
	run = box.run({ "--quit", "leftover" });
	EXPECT_EQ(run.code, 0) << run.out << run.err;
}

TEST(ZarvoCommandLine, RemoteFilesystemFailsWithoutShowingThePassword) {
	ZarvoSandbox box;
	// With a valid project in place, a failure cannot be put down to a missing one.
	box.write_project("game");
	struct Case {
		const char *address;
		const char *shown;
	};
	// An address without a port is reported with 6010 added, and text after a second colon is
	// dropped, so the third row is shown just like the second.
	const Case cases[] = {
		{ "files.example", "files.example:6010" },
		// Nothing listens on port 1 of the loopback: refused at once.
		{ "127.0.0.1:1", "127.0.0.1:1" },
		{ "127.0.0.1:1:extra", "127.0.0.1:1" },
	};
	for (const Case &c : cases) {
		ZarvoRun run = box.run({ "--path", "game", "--remote-fs", c.address, "--remote-fs-password", "s3cret-Pa55" });
		EXPECT_EQ(run.code, 255) << c.address;
		EXPECT_NE(run.err.find(std::string("Could not connect to remotefs: ") + c.shown + ".\n"), std::string::npos) << run.err;
		// Searches for the first six characters only, so a password printed in part or cut short
		// is caught as well. Both streams are checked, as the connection error itself goes to
		// standard error.
		EXPECT_EQ(run.out.find("s3cret"), std::string::npos);
		EXPECT_EQ(run.err.find("s3cret"), std::string::npos);
	}
}
