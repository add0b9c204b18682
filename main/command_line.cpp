/*
 * Turns the raw process arguments into engine strings, reads them once from left to right, and
 * builds the version, banner and help texts. convert_arguments produces the list that scan walks;
 * scan writes most results into the two records it is given and applies a few directly to the OS
 * or Engine singleton. Driver names are checked against the same OS lists that the error messages
 * and the help print. The OS singleton has to exist before scan or the help text runs, and the
 * Engine singleton before a version text or a time scale is asked for.
 */
#include "main/command_line.h"

#include "core/dictionary.h"
#include "core/engine.h"
#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/variant.h"

static const char *const PROJECT_WEB_ADDRESS = "https://zarvo.example.org";

// The loop starts at index 0, so the caller passes a count and an array already moved past the
// program path.
List<String> CommandLine::convert_arguments(int p_argc, char *p_argv[]) {
	List<String> args;
	for (int i = 0; i < p_argc; i++) {
		args.push_back(String::utf8(p_argv[i]));
	}
	// A shell-free way to pass a space inside a single argument.
	for (List<String>::Element *E = args.front(); E; E = E->next()) {
		// Stripping comes before the replacement, so a space written as "%20" survives even at an
		// edge: " %20a " becomes "%20a" and then " a". In the other order that leading space would
		// be lost.
		E->get() = E->get().strip_edges().replace("%20", " ");
	}
	return args;
}

// Returns an empty string, after an error report, when there is no engine yet. Each entry is
// turned into text before joining, so a major of 3 and a minor of 4 give "3.4" and are not added.
String CommandLine::full_version_text() {
	Engine *engine = Engine::get_singleton();
	ERR_FAIL_NULL_V(engine, String());
	Dictionary info = engine->get_version_info();
	// This build records no source revision, so no hash is appended.
	return String(info["major"]) + "." + String(info["minor"]) + "." + String(info["status"]) + "." + String(info["build"]);
}

String CommandLine::banner_text() {
	return String("Zarvo Engine") + " v" + full_version_text() + " - " + PROJECT_WEB_ADDRESS;
}

// "'a', 'b' and 'c'", as the driver messages and the help list them.
static String driver_list(bool p_audio, bool p_and_before_last) {
	// No drivers gives an empty string, and a driver without a name is listed as ''.
	OS *os = OS::get_singleton();
	int count = p_audio ? os->get_audio_driver_count() : os->get_video_driver_count();
	String list;
	for (int i = 0; i < count; i++) {
		if (i > 0) {
			// The separator is chosen before the driver at i is added. With three drivers and
			// p_and_before_last set, i = 1 adds ", " and i = 2, the last, adds " and "; a single
			// driver gets neither.
			list += (p_and_before_last && i == count - 1) ? " and " : ", ";
		}
		const char *name = p_audio ? os->get_audio_driver_name(i) : os->get_video_driver_name(i);
		list += "'" + String::utf8(name ? name : "") + "'";
	}
	return list;
}

// Accepts an exact match with a name the OS reports and skips null names. On a miss it prints the
// whole message itself, so scan has nothing to add but its error code.
static bool validate_driver(const String &p_name, bool p_audio) {
	OS *os = OS::get_singleton();
	int count = p_audio ? os->get_audio_driver_count() : os->get_video_driver_count();
	for (int i = 0; i < count; i++) {
		const char *name = p_audio ? os->get_audio_driver_name(i) : os->get_video_driver_name(i);
		if (name && p_name == String::utf8(name)) {
			return true;
		}
	}
	// The name goes in as a %s argument rather than as part of the format, so a percent sign typed
	// by the user prints as it is. The object from utf8() lives until the end of the statement,
	// which keeps its data valid during the print.
	OS::get_singleton()->print(p_audio ? "Unknown audio driver '%s', aborting.\nValid options are " : "Unknown video driver '%s', aborting.\nValid options are ",
			p_name.utf8().get_data());
	OS::get_singleton()->print("%s.\n", driver_list(p_audio, true).utf8().get_data());
	return false;
}

// Runs while the scan is still going, so a relative path is resolved from wherever an earlier path
// option has already moved the process. After a successful change project_dir is not written, and
// its "." default then names the directory just entered.
static void set_project_path(const String &p_dir, SetupOptions *r_options) {
	// Entering the directory is the normal case: the project is then the working
	// directory. Only a directory that cannot be entered is kept as a path.
	if (OS::get_singleton()->set_cwd(p_dir) != OK) {
		r_options->project_dir = p_dir;
	}
}

// Both records must be valid pointers and are not reset here: fields without a matching option
// keep the caller's values, and a repeated option overwrites its earlier value. Some options take
// effect outside the records at once, such as the working directory, verbose output, the time
// scale and the crash handler, and a later failure does not undo them.
Error CommandLine::scan(const List<String> &p_args, SetupOptions *r_options, MainSwitches *r_switches) {
	OS *os = OS::get_singleton();
	const List<String>::Element *I = p_args.front();

	// Takes the value of the option at I, or prints p_missing and fails the scan.
#define TAKE_VALUE(m_missing)             \
	const List<String>::Element *N = I->next(); \
	if (!N) {                             \
		os->print("%s", m_missing);       \
		return ERR_INVALID_PARAMETER;     \
	}                                     \
	const String value = N->get();        \
	I = N;

	while (I) {
		const String arg = I->get();

		if (arg == "-h" || arg == "--help" || arg == "/?") {
			// A help request returns the same code as a bad option; show_help is what tells them
			// apart.
			r_switches->show_help = true;
			return ERR_INVALID_PARAMETER;
		} else if (arg == "--version") {
			// The version is printed right here, so no switch is needed to ask for it later.
			output_line(full_version_text());
			return ERR_INVALID_PARAMETER;
		} else if (arg == "-v" || arg == "--verbose") {
			os->set_stdout_verbose(true);
		} else if (arg == "--quiet") {
			r_options->quiet_output = true;
		} else if (arg == "--audio-driver") {
			TAKE_VALUE("Missing audio driver argument, aborting.\n");
			r_options->audio_driver_name = value;
			if (!validate_driver(value, true)) {
				return ERR_INVALID_PARAMETER;
			}
		} else if (arg == "--video-driver") {
			TAKE_VALUE("Missing video driver argument, aborting.\n");
			r_options->video_driver_name = value;
			if (!validate_driver(value, false)) {
				return ERR_INVALID_PARAMETER;
			}
		} else if (arg == "--profiling") {
			r_switches->profiling_enabled = true;
		} else if (arg == "-l" || arg == "--language") {
			TAKE_VALUE("Missing language argument, aborting.\n");
			r_switches->locale_override = value;
		} else if (arg == "--remote-fs") {
			TAKE_VALUE("Missing remote filesystem address, aborting.\n");
			r_options->remote_fs_address = value;
		} else if (arg == "--remote-fs-password") {
			TAKE_VALUE("Missing remote filesystem password, aborting.\n");
			r_options->remote_fs_password = value;
		} else if (arg == "--render-thread") {
			TAKE_VALUE("Missing render thread mode argument, aborting.\n");
			// Any other word leaves the choice to the project's setting.
			if (value == "safe") {
				r_options->render_thread_mode = OS::RENDER_THREAD_SAFE;
			} else if (value == "unsafe") {
				r_options->render_thread_mode = OS::RENDER_THREAD_UNSAFE;
			} else if (value == "separate") {
				r_options->render_thread_mode = OS::RENDER_SEPARATE_THREAD;
			}
		} else if (arg == "--path") {
			TAKE_VALUE("Missing relative or absolute path, aborting.\n");
			set_project_path(value, r_options);
		} else if (arg == "-u" || arg == "--upwards") {
			r_options->search_upwards = true;
		} else if (arg == "-q" || arg == "--quit") {
			r_switches->quit_after_iteration = true;
		} else if (arg.ends_with("project.zarvo")) {
			// The later of the two separators ends the directory, so both path styles work.
			// "games/demo/project.zarvo" has its last one at 10 and gives "games/demo"; a bare
			// "project.zarvo" has none, gives -1 and becomes ".".
			int sep = MAX(arg.rfind("/"), arg.rfind("\\"));
			String dir = sep < 0 ? String(".") : arg.substr(0, sep);
			set_project_path(dir, r_options);
		} else if (arg == "-b" || arg == "--breakpoints") {
			TAKE_VALUE("Missing list of breakpoints, aborting.\n");
			// "a::3,b::7" becomes the two entries "a::3" and "b::7"; they are stored as text and
			// not parsed here.
			r_options->breakpoint_specs = value.split(",");
		} else if (arg == "--frame-delay") {
			TAKE_VALUE("Missing frame delay argument, aborting.\n");
			const int delay = value.to_int();
			// The delay is slept as unsigned milliseconds: a negative one would stall every
			// frame for about an hour.
			if (delay < 0) {
				os->print("Invalid frame delay argument '%s', it must be zero or a positive number of milliseconds, aborting.\n",
						value.utf8().get_data());
				return ERR_INVALID_PARAMETER;
			}
			r_switches->frame_delay_ms = delay;
		} else if (arg == "--time-scale") {
			TAKE_VALUE("Missing time scale argument, aborting.\n");
			// The scale goes straight to the engine and has no field in either record.
			Engine::get_singleton()->set_time_scale(float(value.to_double()));
		} else if (arg == "--main-pack") {
			TAKE_VALUE("Missing path to main pack file, aborting.\n");
			r_options->main_pack_path = value;
		} else if (arg == "-d" || arg == "--debug") {
			r_options->debugger_mode = "local";
			os->set_debug_output(true);
		} else if (arg == "--remote-debug") {
			TAKE_VALUE("Missing remote debug host address, aborting.\n");
			// Shares debugger_mode with -d, so the later of the two options decides the mode. With
			// "-d" before this one the mode ends as "remote", while the debug output that -d
			// turned on stays on.
			r_options->debugger_mode = "remote";
			r_options->debugger_address = value;
			// This checks the shape alone: a colon anywhere passes, and neither side of it is
			// parsed here.
			if (value.find(":") == -1) {
				os->print("%s", "Invalid debug host address, it should be of the form <host/IP>:<port>.\n");
				return ERR_INVALID_PARAMETER;
			}
		} else if (arg == "--allow_focus_steal_pid") {
			TAKE_VALUE("Missing editor PID argument, aborting.\n");
			r_switches->focus_steal_pid = value.to_int64();
		} else if (arg == "--disable-render-loop") {
			r_switches->render_loop_disabled = true;
		} else if (arg == "--fixed-fps") {
			TAKE_VALUE("Missing fixed-fps argument, aborting.\n");
			int fps = value.to_int();
			// A rate of 0 divides by zero in the frame timer and a negative one runs time
			// backwards; -1 would also silently mean real time.
			if (fps <= 0) {
				os->print("Invalid fixed-fps argument '%s', it must be a positive number of frames per second, aborting.\n",
						value.utf8().get_data());
				return ERR_INVALID_PARAMETER;
			}
			r_switches->fixed_fps = fps;
		} else if (arg == "--print-fps") {
			r_switches->print_fps = true;
		} else if (arg == "--disable-crash-handler") {
			os->suppress_crash_handler();
		} else if (arg == "--skip-breakpoints") {
			r_options->skip_breakpoints = true;
		} else {
			// Unmatched words are kept, not rejected. "--script run" has no branch above, so it
			// arrives here as two entries whose order must be preserved for whoever pairs them up
			// again.
			r_options->main_arguments.push_back(arg);
		}
		I = I->next();
	}
#undef TAKE_VALUE
	return OK;
}

// The texts pass through a printf-style call, so a literal percent sign must be doubled and
// variable text goes in through %s.
void CommandLine::print_usage_text(const String &p_execpath) {
	OS *os = OS::get_singleton();
	output_line(banner_text());
	os->print("Free and open source software under the terms of the MIT license.\n");
	os->print("(c) The Zarvo developers and contributors.\n");
	os->print("This software comes without any warranty.\n");
	os->print("\n");
	os->print("Usage: %s [options] [path to scene or 'project.zarvo' file]\n", p_execpath.utf8().get_data());
	os->print("\n");

	os->print("General options:\n");
	os->print("  -h, --help                       Display this help message.\n");
	os->print("  --version                        Display the version string.\n");
	os->print("  -v, --verbose                    Use verbose stdout mode.\n");
	os->print("  --quiet                          Quiet mode, silences stdout messages. Errors are still displayed.\n");
	os->print("\n");

	os->print("Run options:\n");
	os->print("  -q, --quit                       Quit after the first iteration.\n");
	os->print("  -l, --language <locale>          Use a specific locale (<locale> being a two-letter code).\n");
	os->print("  --path <directory>               Path to a project (<directory> must contain a 'project.zarvo' file).\n");
	os->print("  -u, --upwards                    Scan folders upwards for project.zarvo file.\n");
	os->print("  --main-pack <file>               Path to a pack (.pck) file to load.\n");
	os->print("  --render-thread <mode>           Render thread mode ('unsafe', 'safe', 'separate').\n");
	os->print("  --remote-fs <address>            Remote filesystem (<host/IP>[:<port>] address).\n");
	os->print("  --remote-fs-password <password>  Password for remote filesystem.\n");
	os->print("  --audio-driver <driver>          Audio driver (");
	// The list is read from the OS at this moment, so the help names the same drivers that
	// validate_driver accepts.
	os->print("%s", driver_list(true, false).utf8().get_data());
	os->print(").\n");
	os->print("  --video-driver <driver>          Video driver (");
	os->print("%s", driver_list(false, false).utf8().get_data());
	os->print(").\n");
	os->print("\n");

	os->print("Debug options:\n");
	os->print("  -d, --debug                      Debug (local stdout debugger).\n");
	os->print("  -b, --breakpoints                Breakpoint list as source::line comma-separated pairs, no spaces (use %%20 instead).\n");
	os->print("  --profiling                      Enable profiling in the script debugger.\n");
	os->print("  --remote-debug <address>         Remote debug (<host/IP>:<port> address).\n");
	os->print("  --frame-delay <ms>               Simulate high CPU load (delay each frame by <ms> milliseconds).\n");
	os->print("  --time-scale <scale>             Force time scale (higher values are faster, 1.0 is normal speed).\n");
	os->print("  --disable-render-loop            Disable render loop so rendering only occurs when called explicitly from script.\n");
	os->print("  --disable-crash-handler          Disable crash handler when supported by the platform code.\n");
	os->print("  --fixed-fps <fps>                Force a fixed number of frames per second. This setting disables real-time synchronization.\n");
	os->print("  --print-fps                      Print the frames per second to the stdout.\n");
	os->print("\n");

	os->print("Standalone tools:\n");
	// These two are not options of scan: they reach main_arguments like a scene path does.
	os->print("  -s, --script <script>            Run a script.\n");
	os->print("  --check-only                     Only parse for errors and quit (use with --script).\n");
}
