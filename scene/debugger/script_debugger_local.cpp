/*
 * Runs a command prompt on the terminal while a script is stopped, and prints profiles there.
 * debug first lets a "finish" under way go on stepping; otherwise it prints the banner, then reads
 * and answers one line after another until a command leaves the loop. The stepping commands set
 * the base class's depth and line count before they leave. Profiling is separate: profiling_start
 * sizes pinfo, idle_poll prints a frame report about once a second, and profiling_end prints the
 * accumulated figures. Both reports go through _gather_profile, which refills the same buffer.
 */
#include "scene/debugger/script_debugger_local.h"

#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/sort_array.h"
#include "scene/main/scene_tree.h"

ScriptDebuggerLocal::ScriptDebuggerLocal() {
	idle_accum = OS::get_singleton()->get_ticks_usec();
	options["variable_prefix"] = "";
}

// ---- The prompt ----

String ScriptDebuggerLocal::_frame_line(ScriptLanguage *p_lang, int p_level) const {
	// The leading star is one character on purpose: the backtrace cuts it off and puts its own
	// mark there.
	return "*Frame " + String::num(p_level) + " - " + p_lang->debug_get_stack_level_source(p_level) + ":" +
			String::num(p_lang->debug_get_stack_level_line(p_level)) + " in function '" +
			p_lang->debug_get_stack_level_function(p_level) + "'";
}

void ScriptDebuggerLocal::_print_banner(ScriptLanguage *p_lang, int p_frame) const {
	output_line("\nDebugger Break, Reason: '" + p_lang->debug_get_error() + "'");
	output_line(_frame_line(p_lang, p_frame));
	output_line("Enter \"help\" for assistance.");
}

void ScriptDebuggerLocal::print_variables(const List<String> &p_names, const List<Variant> &p_values,
		const String &p_variable_prefix) {
	const List<Variant>::Element *v = p_values.front();
	// Walks both lists in step and ends with the shorter one, so a name without a value is left
	// out.
	for (const List<String>::Element *n = p_names.front(); n && v; n = n->next(), v = v->next()) {
		const String value = v->get();
		// Without a prefix the value follows its name directly. With one, the value is split and
		// each of its lines gets the prefix: the lines a and b with the prefix ">" print as ">a"
		// and ">b" below the name.
		if (p_variable_prefix.empty()) {
			output_line(n->get() + ": " + value);
		} else {
			output_line(n->get() + ":");
			const Vector<String> lines = value.split("\n");
			for (int i = 0; i < lines.size(); i++) {
				output_line(p_variable_prefix + lines[i]);
			}
		}
	}
}

String ScriptDebuggerLocal::parse_breakpoint_argument(const String &p_arg, int &r_line) {
	const int colon = p_arg.rfind(":");
	// r_line stays untouched here. The empty source tells the caller that the error is printed and
	// nothing is left to do.
	if (colon == -1) {
		output_line("Error: Invalid breakpoint format. Expected [source:line]");
		return String();
	}
	r_line = p_arg.substr(colon, p_arg.length() - colon).strip_edges().to_int();
	return p_arg.substr(0, colon).strip_edges();
}

static const char *const HELP_LINES[] = {
	"\tc,continue\t\t Continue execution.",
	"\tbt,backtrace\t\t Show stack trace (frames).",
	"\tfr,frame <frame>:\t Change current frame.",
	"\tlv,locals\t\t Show local variables for current frame.",
	"\tmv,members\t\t Show member variables for \"this\" in frame.",
	"\tgv,globals\t\t Show global variables.",
	"\tp,print <expr>\t\t Execute and print variable in expression.",
	"\ts,step\t\t\t Step to next line.",
	"\tn,next\t\t\t Next line.",
	"\tfin,finish\t\t Step out of current frame.",
	"\tbr,break [source:line]\t List all breakpoints or place a breakpoint.",
	"\tdelete [source:line]:\t Delete one/all breakpoints.",
	"\tset [key=value]:\t List all options, or set one.",
	"\tq,quit\t\t\t Quit application.",
};

void ScriptDebuggerLocal::debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error_breakpoint) {
	(void)p_can_continue, (void)p_is_error_breakpoint; // The user may go on after an error too.
	ERR_FAIL_NULL(p_lang);

	// A "finish" is under way: a stop outside the target function asks for one more line and
	// returns without a prompt. Functions are compared by name alone. Once the target is on top,
	// the name is cleared, so this stop and later ones prompt as usual.
	if (!target_function.empty()) {
		const String current = p_lang->debug_get_stack_level_function(0);
		if (current != target_function) {
			set_depth(0);
			set_lines_left(1);
			return;
		}
		target_function = String();
	}

	_print_banner(p_lang, 0);
	// Taken once, because the script stands still while the prompt runs and the stack keeps its
	// depth.
	const int total_frames = p_lang->debug_get_stack_level_count();
	int current_frame = 0;
	OS *os = OS::get_singleton();

	for (;;) {
		os->print("debug> ");
		const String raw = os->read_stdin_line();
		// A line that was read keeps its line end: nothing at all means the input is over,
		// and with nobody left to answer the prompt the game goes on.
		if (raw.empty()) {
			output_line("");
			break;
		}
		const String line = raw.strip_edges();
		// Read anew for each command, so a "set" shows its effect from the next command on.
		const String variable_prefix = options["variable_prefix"];
		const Vector<String> args = line.split(" ");
		const int nargs = args.size();

		if (line == "") {
			_print_banner(p_lang, current_frame);
		} else if (line == "c" || line == "continue") {
			break;
		} else if (line == "bt" || line == "breakpoint") {
			for (int i = 0; i < total_frames; i++) {
				const String frame_line = _frame_line(p_lang, i);
				// The star marks the selected frame, so the one from _frame_line is cut off first.
				// With frame 1 selected, frame 0 starts with " Frame 0" and frame 1 with "*Frame
				// 1".
				output_line(String(i == current_frame ? "*" : " ") + frame_line.substr(1, frame_line.length() - 1));
			}
		} else if (line.begins_with("fr") || line.begins_with("frame")) {
			if (nargs == 1) {
				output_line(_frame_line(p_lang, current_frame));
			} else {
				const int frame = args[1].to_int();
				// With 3 frames, 0 to 2 are accepted. An index out of range leaves the selected
				// frame as it was.
				if (frame < 0 || frame >= total_frames) {
					output_line("Error: Invalid frame.");
				} else {
					// Locals, members and print read the selected frame from now on, while
					// "finish" still starts from frame 0.
					current_frame = frame;
					output_line(_frame_line(p_lang, frame));
				}
			}
		} else if (line.begins_with("set")) {
			if (nargs == 1) {
				for (const Map<String, String>::Element *e = options.front(); e; e = e->next()) {
					output_line("\t" + e->key() + "=" + e->value());
				}
			} else {
				const String key_value = args[1];
				// The first equals sign separates key and value, so a value may hold more of them:
				// "variable_prefix==>" has the sign at 15 and gives the value "=>".
				const int eq = key_value.find("=");
				if (eq == -1) {
					output_line("Error: Invalid set format. Use: set key=value");
				} else {
					const String key = key_value.substr(0, eq);
					// Only keys already in options are accepted, so a mistyped name does not
					// create an option that nothing reads.
					if (!options.has(key)) {
						output_line("Error: Unknown option " + key);
					} else {
						// "\t" typed as two characters is the way to put a tab in a value.
						options[key] = key_value.substr(eq + 1, key_value.length() - eq - 1).replace("\\t", "\t");
					}
				}
			}
		} else if (line == "lv" || line == "locals") {
			List<String> names;
			List<Variant> values;
			p_lang->debug_get_stack_level_locals(current_frame, &names, &values);
			print_variables(names, values, variable_prefix);
		} else if (line == "gv" || line == "globals") {
			List<String> names;
			List<Variant> values;
			p_lang->debug_get_globals(&names, &values);
			print_variables(names, values, variable_prefix);
		} else if (line == "mv" || line == "members") {
			List<String> names;
			List<Variant> values;
			p_lang->debug_get_stack_level_members(current_frame, &names, &values);
			print_variables(names, values, variable_prefix);
		} else if (line.begins_with("p") || line.begins_with("print")) {
			if (nargs < 2) {
				output_line("Usage: print <expre>");
			} else {
				output_line(p_lang->debug_parse_stack_level_expression(current_frame, args[1]));
			}
		} else if (line == "s" || line == "step") {
			// "step" and "next" both ask for one more line and differ in the depth alone: -1 here,
			// 0 there.
			set_depth(-1);
			set_lines_left(1);
			break;
		} else if (line == "n" || line == "next") {
			set_depth(0);
			set_lines_left(1);
			break;
		} else if (line == "fin" || line == "finish") {
			const String current = p_lang->debug_get_stack_level_function(0);
			bool stepping = false;
			// Looks down the stack for the first function whose name differs from the top one, so
			// the frames of a function that calls itself are left in one go. With the stack f, f,
			// g the target is g.
			for (int i = 0; i < total_frames; i++) {
				target_function = p_lang->debug_get_stack_level_function(i);
				if (target_function != current) {
					set_depth(0);
					set_lines_left(1);
					stepping = true;
					break;
				}
			}
			if (stepping) {
				break;
			}
			output_line("Error: Reached last frame.");
			// The search leaves the top function's name behind. Kept, it would make the next stop
			// in another function pass silently as part of a "finish".
			target_function = String();
		} else if (line.begins_with("br") || line.begins_with("break")) {
			if (nargs == 1) {
				const Map<int, Set<StringName>> &bps = get_breakpoints();
				if (bps.empty()) {
					output_line("No Breakpoints.");
				} else {
					output_line("Breakpoint(s): " + String::num(bps.size()));
					for (const Map<int, Set<StringName>>::Element *e = bps.front(); e; e = e->next()) {
						if (e->value().front()) {
							output_line("\t" + String(e->value().front()->get()) + ":" + String::num(e->key()));
						}
					}
				}
			} else {
				int bp_line = 0;
				const String source = parse_breakpoint_argument(args[1], bp_line);
				if (!source.empty()) {
					insert_breakpoint(bp_line, source);
					output_line("Added breakpoint at " + source + ":" + String::num(bp_line));
				}
			}
		} else if (line == "q" || line == "quit") {
			// Breakpoints and pending steps go first, so that scripts still running while the
			// application closes do not bring the prompt back.
			clear_breakpoints();
			set_depth(-1);
			set_lines_left(-1);
			SceneTree *tree = Object::cast_to<SceneTree>(os->get_main_loop());
			// The main loop need not be a scene tree. If it is another kind, the prompt ends and
			// nothing is asked to quit.
			if (tree) {
				tree->quit();
			}
			break;
		} else if (line.begins_with("delete")) {
			if (nargs < 2) {
				clear_breakpoints();
			} else {
				int bp_line = 0;
				const String source = parse_breakpoint_argument(args[1], bp_line);
				if (!source.empty()) {
					remove_breakpoint(bp_line, source);
					output_line("Removed breakpoint at " + source + ":" + String::num(bp_line));
				}
			}
		} else if (line == "h" || line == "help") {
			output_line("Built-In Debugger command list:\n");
			for (const char *help : HELP_LINES) {
				output_line(help);
			}
		} else {
			output_line("Error: Invalid command, enter \"help\" for assistance.");
		}
	}
}

void ScriptDebuggerLocal::send_message(const String &p_message, const Array &p_args) {
	(void)p_message, (void)p_args; // Nobody to send it to.
}

void ScriptDebuggerLocal::send_error(const String &p_func, const String &p_file, int p_line, const String &p_err,
		const String &p_descr, ErrorKind p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) {
	(void)p_func, (void)p_file, (void)p_line, (void)p_type, (void)p_stack_info;
	output_line("ERROR: '" + (p_descr.empty() ? p_err : p_descr) + "'");
}

void ScriptDebuggerLocal::add_profiling_frame_data(const StringName &p_name, const Array &p_data) {
	(void)p_name, (void)p_data; // The printout shows the languages' figures only.
}

// ---- Profiler printout ----

namespace {
// Calls the larger total the smaller record, which turns the sorter's ascending order into a
// descending one.
struct ProfileInfoSortDescending {
	bool operator()(const ProfilingInfo &p_a, const ProfilingInfo &p_b) const { return p_a.total_time > p_b.total_time; }
};

// Whole percent of p_part in p_whole; nothing of nothing is 0, not a division by zero.
String percent(float p_part, float p_whole) {
	if (p_whole == 0.0f) {
		return "0";
	}
	// The cast drops the fraction: 2 of 3 gives 66, not 67.
	return String::num(int64_t(100.0f * p_part / p_whole));
}

float seconds(uint64_t p_usec) {
	return float(p_usec / 1000000.0);
}
} // namespace

void ScriptDebuggerLocal::profiling_start() {
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
		ScriptLanguageRegistry::get_language(i)->profiling_start();
	}
	output_line("BEGIN PROFILING");
	profiling = true;
	// Reports reuse this buffer. While it is still empty, _gather_profile asks no language and
	// finds no records.
	pinfo.resize(PROFILE_BUFFER_SIZE);
	frame_time = 0;
	idle_time = 0;
	physics_time = 0;
	physics_frame_time = 0;
}

void ScriptDebuggerLocal::profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
		float p_physics_frame_time) {
	frame_time = p_frame_time;
	idle_time = p_idle_time;
	physics_time = p_physics_time;
	physics_frame_time = p_physics_frame_time;
}

int ScriptDebuggerLocal::_gather_profile(bool p_accumulated) {
	int filled = 0;
	// A full buffer has no room left to offer: the remaining languages are not asked.
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count() && filled < pinfo.size(); i++) {
		ScriptLanguage *lang = ScriptLanguageRegistry::get_language(i);
		// Each language writes behind the records of those before it. With 32000 of the 32768
		// places taken, the next one is offered 768.
		ProfilingInfo *room = pinfo.ptrw() + filled;
		const int left = pinfo.size() - filled;
		const int wrote = p_accumulated ? lang->profiling_get_accumulated_data(room, left) : lang->profiling_get_frame_data(room, left);
		// The count comes from the language, so it is held within the room offered; a negative or
		// too large one would carry filled outside the buffer.
		filled += CLAMP(wrote, 0, left);
	}
	if (filled > 1) {
		IntroSorter<ProfilingInfo, ProfileInfoSortDescending> sorter;
		sorter.sort(pinfo.ptrw(), filled);
	}
	return filled;
}

void ScriptDebuggerLocal::idle_poll() {
	if (!profiling) {
		return;
	}
	const uint64_t now = OS::get_singleton()->get_ticks_usec();
	// Both times are in microseconds, so at least one second lies between two reports. The first
	// comes no sooner than a second after construction, where idle_accum is first set.
	if (now - idle_accum < 1000000) {
		return;
	}
	idle_accum = now;
	_print_frame_data(false);
}

void ScriptDebuggerLocal::_print_frame_data(bool p_accumulated) {
	const int filled = _gather_profile(p_accumulated);
	// Self times are summed, not totals: a total includes the time of called functions, which
	// would then count twice.
	uint64_t self_usec = 0;
	for (int i = 0; i < filled; i++) {
		self_usec += pinfo[i].self_time;
	}
	const float script_time = seconds(self_usec);

	// A frame report measures functions against the frame's time, the accumulated one against the
	// script time summed above. In the latter, 0.25 s out of 0.5 s shows as 50.
	if (!p_accumulated) {
		output_line("FRAME: total: " + String::num(frame_time) + " script: " + String::num(script_time) + "/" +
				percent(script_time, frame_time) + " %");
		for (int i = 0; i < filled; i++) {
			const ProfilingInfo &pi = pinfo[i];
			const float total = seconds(pi.total_time);
			const float self = seconds(pi.self_time);
			output_line(String::num(i) + ":" + String(pi.signature));
			output_line("\ttotal: " + String::num(total) + "/" + percent(total, frame_time) + " % \tself: " +
					String::num(self) + "/" + percent(self, frame_time) + " % tcalls: " + String::num(int64_t(pi.call_count)));
		}
		return;
	}
	for (int i = 0; i < filled; i++) {
		const ProfilingInfo &pi = pinfo[i];
		const float total = seconds(pi.total_time);
		const float self = seconds(pi.self_time);
		output_line(String::num(i) + ":" + String(pi.signature));
		output_line("\ttotal_ms: " + String::num(total) + "\tself_ms: " + String::num(self) + "total%: " +
				percent(total, script_time) + "\tself%: " + percent(self, script_time) + "\tcalls: " +
				String::num(int64_t(pi.call_count)));
	}
}

void ScriptDebuggerLocal::profiling_end() {
	// Collected before the languages are told to stop, so the report does not depend on what they
	// keep afterwards.
	_print_frame_data(true);
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
		ScriptLanguageRegistry::get_language(i)->profiling_stop();
	}
	profiling = false;
}
