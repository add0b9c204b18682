#ifndef ZARVO_COMMAND_LINE_H
#define ZARVO_COMMAND_LINE_H

#include "core/error_list.h"
#include "core/list.h"
#include "core/ustring.h"
#include "core/vector.h"

// What one scan of the command line decided for setup. These values live only while
// setup runs; settings read later fill in whatever the command line left at its start.
struct SetupOptions {
	String video_driver_name;
	String audio_driver_name;
	String tablet_driver_name; // No option sets it; a setting fills it.
	String project_dir = ".";
	bool search_upwards = false;
	String debugger_mode; // "", "local" or "remote"
	String debugger_address;
	bool skip_breakpoints = false;
	String main_pack_path;
	bool quiet_output = false;
	int render_thread_mode = -1; // -1: not given, the setting decides
	String remote_fs_address;
	// Travels to the file server only; it is never printed or logged.
	String remote_fs_password;
	Vector<String> breakpoint_specs;
	// Everything the scan did not take, in order; the start reads scripts and scenes here.
	List<String> main_arguments;
};

// The switches that outlive setup: the frame loop, phase two and cleanup read them.
struct MainSwitches {
	String locale_override;
	bool show_help = false;
	bool profiling_enabled = false;
	bool quit_after_iteration = false;
	bool print_fps = false;
	int frame_delay_ms = 0; // 0: the setting decides
	int fixed_fps = -1; // -1: real time
	bool render_loop_disabled = false;
	int64_t focus_steal_pid = 0;
};

// The command line of the process: the arguments as engine text, the one left-to-right
// scan of the options, and the help and version texts. Options are whole words compared
// case-sensitively; an option's value is the next element taken verbatim, even when it
// looks like an option.
class CommandLine {
public:
	// The process arguments after the program path, decoded from UTF-8, stripped of
	// leading and trailing control characters and spaces, with every "%20" read as a space.
	static List<String> convert_arguments(int p_argc, char *p_argv[]);

	// Fills the records from p_args. Fails (ERR_INVALID_PARAMETER) on a help or version
	// request and on a bad option, after printing the option's message; the options before
	// the failing one keep their effect, the ones after it are not read.
	static Error scan(const List<String> &p_args, SetupOptions *r_options, MainSwitches *r_switches);

	// "3.4.beta.official": major, minor, status and build.
	static String full_version_text();
	// "Zarvo Engine v<version> - <web address>".
	static String banner_text();
	static void print_usage_text(const String &p_execpath);
};

#endif // ZARVO_COMMAND_LINE_H
