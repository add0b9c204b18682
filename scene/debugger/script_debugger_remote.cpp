/*
 * Links a running game to a debugging tool over TCP and carries out its commands. Messages go out
 * as a name, a count and that many values; commands arrive as arrays with the name first, checked
 * by _read_command. While the game runs, line_poll and idle_poll lead to _poll_events; a stop
 * enters the loop in debug. Both pass the commands they share to _common_command. stream_mutex
 * guards the packet stream, and break_active with break_thread keeps other threads from taking
 * commands meant for the break loop. connect_to_host has to succeed before debug can hold the
 * game.
 */
#include "scene/debugger/script_debugger_remote.h"

#include "core/dictionary.h"
#include "core/engine.h"
#include "core/io/ip.h"
#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/project_settings.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

ScriptDebuggerRemote::ResourceUsageFunc ScriptDebuggerRemote::resource_usage_func = nullptr;

static int setting_int(const char *p_name, int p_default) {
	const ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting(p_name)) {
		return p_default;
	}
	return settings->get_setting(p_name);
}

ScriptDebuggerRemote::ScriptDebuggerRemote() {
	tcp_client.create_new();
	packet_stream.create_new();
	if (Engine::get_singleton()) {
		performance = Engine::get_singleton()->get_singleton_object("Performance");
	}

	max_chars_per_second = setting_int("network/limits/debugger_stdout/max_chars_per_second", 2048);
	max_messages_per_frame = setting_int("network/limits/debugger_stdout/max_messages_per_frame", 10);
	max_errors_per_second = setting_int("network/limits/debugger_stdout/max_errors_per_second", 100);
	max_warnings_per_second = setting_int("network/limits/debugger_stdout/max_warnings_per_second", 100);

	packet_stream->set_stream_peer(tcp_client);
	packet_stream->set_output_buffer_max_size(PACKET_BUFFER_SIZE);
	// The tool's bytes are never made into objects: an object's encoding names a class
	// and properties that would all be set on the game's side.
	packet_stream->set_allow_object_decoding(false);

	// Both hooks carry a raw pointer to this object, so the destructor takes them off before it
	// empties the queues.
	print_hook.printfunc = _print_handler;
	print_hook.userdata = this;
	add_print_handler(&print_hook);
	error_hook.errfunc = _err_handler;
	error_hook.userdata = this;
	add_error_handler(&error_hook);

	const int max_functions = setting_int("debug/settings/profiler/max_functions", 16384);
	// A negative setting becomes 0 entries. The sorted buffer gets the same length, so it has room
	// for each entry.
	profile_entries.resize(MAX(max_functions, 0));
	sorted_profile_entries.resize(profile_entries.size());
}

ScriptDebuggerRemote::~ScriptDebuggerRemote() {
	remove_print_handler(&print_hook);
	remove_error_handler(&error_hook);
	MutexLock lock(queue_mutex);
	output_queue.clear();
	pending_messages.clear();
	error_queue.clear();
}

// ---- Connection ----

Error ScriptDebuggerRemote::connect_to_host(const String &p_host, uint16_t p_port) {
	IP_Address ip;
	if (p_host.is_valid_ip_address()) {
		ip = IP_Address(p_host);
	} else if (IP::get_singleton()) {
		ip = IP::get_singleton()->resolve_hostname(p_host);
	}

	tcp_client->connect_to_host(ip, p_port);

	// Waits in milliseconds, short at first so that a quick connection costs little: at most 1 +
	// 10 + 100 + 3 * 1000 = 3111 in all. The status is tested before each wait and once more after
	// the loop, which covers the last one.
	static const int waits[] = { 1, 10, 100, 1000, 1000, 1000 };
	for (int wait : waits) {
		if (tcp_client->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
			output_verbose("Remote Debugger: Connected!");
			break;
		}
		OS::get_singleton()->delay_usec(wait * 1000);
		output_verbose("Remote Debugger: Connection failed with status: '" + String::num(tcp_client->get_status()) +
				"', retrying in " + String::num(wait) + " msec.");
	}

	if (tcp_client->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		ERR_PRINT("Remote Debugger: Unable to connect. Status: " + String::num(tcp_client->get_status()) + ".");
		return FAILED;
	}
	packet_stream->set_stream_peer(tcp_client);
	// Lifts the mark left by an earlier malformed packet; otherwise _read_command would refuse
	// everything on the new connection.
	session_closed = false;
	return OK;
}

bool ScriptDebuggerRemote::_is_connected() const {
	return tcp_client->is_connected_to_host();
}

void ScriptDebuggerRemote::_end_session(const char *p_function) {
	report_error(p_function, __FILE__, __LINE__, "Remote Debugger: Malformed packet from the debugging tool; closing the connection.");
	// The flag stops _read_command at once, even with packets still buffered. The disconnect lets
	// the break loop see that the tool is gone.
	session_closed = true;
	tcp_client->disconnect_from_host();
}

// The caller holds stream_mutex and writes exactly p_count values next. One too many or too few
// would shift everything the tool reads afterwards.
void ScriptDebuggerRemote::_put_message(const String &p_name, int p_count) {
	packet_stream->put_var(p_name);
	packet_stream->put_var(p_count);
}

// True only for an array whose first entry is a string, so callers use cmd[0] without a test of
// their own. They hold stream_mutex. False can mean that nothing waits or that one packet was
// refused, which is why _poll_events looks at the packet count again.
bool ScriptDebuggerRemote::_read_command(Array &r_cmd, const char *p_function) {
	// A packet longer than the input buffer takes can never be read whole; left alone it
	// would stall every later command behind it, so the framing is taken as lost.
	if (session_closed) {
		return false;
	}
	if (packet_stream->is_next_packet_oversized()) {
		_end_session(p_function);
		return false;
	}
	if (packet_stream->get_available_packet_count() <= 0) {
		return false;
	}
	Variant var;
	const Error err = packet_stream->get_var(var);
	if (err != OK) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"err != OK\" is true. Continuing.");
		return false;
	}
	if (var.get_type() != Variant::ARRAY) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"var.get_type() != Variant::ARRAY\" is true. Continuing.");
		return false;
	}
	r_cmd = var;
	if (r_cmd.size() == 0) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"cmd.size() == 0\" is true. Continuing.");
		return false;
	}
	if (r_cmd[0].get_type() != Variant::STRING) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"cmd[0].get_type() != Variant::STRING\" is true. Continuing.");
		return false;
	}
	return true;
}

// Every argument a command reads must be there: a short command is reported and dropped,
// never read past its end.
static bool has_arguments(const Array &p_cmd, int p_count, const char *p_function) {
	// p_count leaves out the name in entry 0: a command with three arguments has four entries, so
	// size 4 passes and size 3 does not.
	if (p_cmd.size() > p_count) {
		return true;
	}
	report_error(p_function, __FILE__, __LINE__,
			"Remote Debugger: Command \"" + String(p_cmd[0]) + "\" needs " + String::num(p_count) + " argument(s); dropped.");
	return false;
}

// Runs with stream_mutex held, in the break loop as well as in _poll_events. True means that the
// name was known, even when missing arguments kept the command from doing anything.
bool ScriptDebuggerRemote::_common_command(const String &p_name, const Array &p_cmd, const char *p_function) {
	if (p_name == "request_scene_tree") {
		// Accepted and ignored: the tool's scene tree view is not served.
	} else if (p_name == "request_video_mem") {
		_send_video_memory();
	} else if (p_name == "inspect_object") {
		if (has_arguments(p_cmd, 1, p_function)) {
			// Variant integers are signed 64-bit; the second cast gives back the same bits as an
			// unsigned id, also with the top bit set.
			_send_object_id(ObjectID(uint64_t(int64_t(p_cmd[1]))));
		}
	} else if (p_name == "set_object_property") {
		if (has_arguments(p_cmd, 3, p_function)) {
			_set_object_property(ObjectID(uint64_t(int64_t(p_cmd[1]))), p_cmd[2], p_cmd[3]);
		}
	} else if (p_name == "override_camera_2D:set" || p_name == "override_camera_2D:transform" ||
			p_name == "override_camera_3D:set") {
		if (has_arguments(p_cmd, 1, p_function) && scene_tree) {
			Viewport *root = scene_tree->get_root();
			if (p_name == "override_camera_2D:set") {
				root->override_camera_2d_set(p_cmd[1]);
			} else if (p_name == "override_camera_2D:transform") {
				root->override_camera_2d_transform(p_cmd[1]);
			} else {
				root->override_camera_3d_set(p_cmd[1]);
			}
		}
	} else if (p_name == "override_camera_3D:transform") {
		if (has_arguments(p_cmd, 5, p_function) && scene_tree) {
			Viewport *root = scene_tree->get_root();
			// Entry 1 is the transform, entry 2 picks perspective or orthogonal, and entries 3 to
			// 5 go to the chosen projection.
			if (bool(p_cmd[2])) {
				root->override_camera_3d_perspective(p_cmd[3], p_cmd[4], p_cmd[5]);
			} else {
				root->override_camera_3d_orthogonal(p_cmd[3], p_cmd[4], p_cmd[5]);
			}
			root->override_camera_3d_transform(p_cmd[1]);
		}
	} else if (p_name == "reload_scripts") {
		// Just noted here, since this may run inside a break or between two lines of a script.
		// idle_poll does the reload.
		reload_requested = true;
	} else if (p_name == "breakpoint") {
		if (has_arguments(p_cmd, 3, p_function)) {
			if (bool(p_cmd[3])) {
				// The tool sends the source before the line, while this call takes the line first.
				insert_breakpoint(p_cmd[2], p_cmd[1]);
			} else {
				remove_breakpoint(p_cmd[2], p_cmd[1]);
			}
		}
	} else if (p_name == "set_skip_breakpoints") {
		if (has_arguments(p_cmd, 1, p_function)) {
			skip_breakpoints = p_cmd[1];
		}
	} else {
		return false;
	}
	return true;
}

// ---- Break loop ----

void ScriptDebuggerRemote::debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error_breakpoint) {
	// Skipping covers ordinary breakpoints; a stop caused by an error still goes on to the break
	// loop.
	if (skip_breakpoints && !p_is_error_breakpoint) {
		return;
	}
	ERR_FAIL_COND(!tcp_client->is_connected_to_host());
	ERR_FAIL_NULL(p_lang);

	OS *os = OS::get_singleton();
	if (focus_steal_pid != 0) {
		os->allow_focus_steal(focus_steal_pid);
	}
	bool outer_break_active;
	uint64_t outer_break_thread;
	{
		MutexLock lock(stream_mutex);
		// Saved because a break can start inside another one. The end of this call puts the outer
		// state back, so other threads stay off the commands until the outermost break is over.
		outer_break_active = break_active;
		outer_break_thread = break_thread;
		break_active = true;
		break_thread = Thread::get_caller_id();
		_put_message("debug_enter", 2);
		packet_stream->put_var(p_can_continue);
		packet_stream->put_var(p_lang->debug_get_error());
	}
	// The time spent waiting here would distort the next frame's profile, so idle_poll leaves that
	// one out.
	skip_next_profile_frame = true;

	Input *input = Input::get_singleton();
	bool restore_mouse = false;
	Input::MouseMode mouse_mode = Input::MOUSE_MODE_VISIBLE;
	// The pointer has to be free for the user to reach the tool. The old mode is noted only when
	// it differs, and set again on the way out.
	if (input && input->get_mouse_mode() != Input::MOUSE_MODE_VISIBLE) {
		mouse_mode = input->get_mouse_mode();
		restore_mouse = true;
		input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
	}

	bool leave = false;
	while (!leave) {
		const uint64_t pass_start = os->get_ticks_usec();
		_get_output();

		stream_mutex.lock();
		if (session_closed || packet_stream->is_next_packet_oversized() || packet_stream->get_available_packet_count() <= 0) {
			if (!session_closed && packet_stream->is_next_packet_oversized()) {
				// Closing the session makes the connection test below fail, which ends the break
				// instead of waiting for a packet that can never be read.
				_end_session("debug");
			}
			stream_mutex.unlock();
			// Nobody is left to let the game go on: a lost tool ends the break.
			if (tcp_client->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
				break;
			}
			// Ten milliseconds between looks keep this loop from using a whole processor core, and
			// stream_mutex is free meanwhile.
			os->delay_usec(10000);
		} else {
			Array cmd;
			if (_read_command(cmd, "debug")) {
				const String command = cmd[0];
				if (command == "get_stack_dump") {
					_send_stack_dump(p_lang);
				} else if (command == "get_stack_frame_vars") {
					_send_stack_frame_vars(p_lang, cmd);
				} else if (command == "step") {
					// Step and next ask for one more line with the depths -1 and 0. Continue sets
					// both values to -1, so no step is left pending.
					set_depth(-1);
					set_lines_left(1);
					leave = true;
				} else if (command == "next") {
					set_depth(0);
					set_lines_left(1);
					leave = true;
				} else if (command == "continue") {
					set_depth(-1);
					set_lines_left(-1);
					os->move_window_to_foreground();
					leave = true;
				} else if (command == "break") {
					ERR_PRINT("Got break when already broke!");
					leave = true;
				} else if (command == "save_node") {
					if (has_arguments(cmd, 2, "debug")) {
						_save_node(ObjectID(uint64_t(int64_t(cmd[1]))), cmd[2]);
					}
				} else {
					// The result is ignored, so an unknown command has no effect and the loop goes
					// on.
					_common_command(command, cmd, "debug");
				}
			}
			stream_mutex.unlock();
		}
		if (leave) {
			break;
		}

		VisualServer *vs = VisualServer::get_singleton();
		if (vs) {
			// The main loop stands still during a break, so the picture is redrawn from here. A
			// pass of 10 ms at a time scale of 0.5 hands 0.005 seconds to draw.
			vs->sync();
			if (vs->has_changed()) {
				const double elapsed = double(os->get_ticks_usec() - pass_start) / 1000000.0;
				const double time_scale = Engine::get_singleton() ? Engine::get_singleton()->get_time_scale() : 1.0;
				vs->draw(true, elapsed * time_scale);
			}
		}
	}

	{
		// Reached on each way out of the loop, so each debug_enter gets its debug_exit and the
		// outer break state returns under the same lock that guards its readers.
		MutexLock lock(stream_mutex);
		_put_message("debug_exit", 0);
		break_active = outer_break_active;
		break_thread = outer_break_thread;
	}
	if (restore_mouse && input) {
		input->set_mouse_mode(mouse_mode);
	}
}

void ScriptDebuggerRemote::_send_stack_dump(ScriptLanguage *p_lang) {
	const int count = p_lang->debug_get_stack_level_count();
	_put_message("stack_dump", count);
	for (int i = 0; i < count; i++) {
		Dictionary d;
		d["file"] = p_lang->debug_get_stack_level_source(i);
		d["line"] = p_lang->debug_get_stack_level_line(i);
		d["function"] = p_lang->debug_get_stack_level_function(i);
		d["id"] = 0;
		packet_stream->put_var(d);
	}
}

void ScriptDebuggerRemote::_send_stack_frame_vars(ScriptLanguage *p_lang, const Array &p_cmd) {
	if (p_cmd.size() - 1 != 1) {
		report_error("debug", __FILE__, __LINE__, "Condition \"cmd.size() != 1\" is true. Continuing.");
		return;
	}
	const int level = p_cmd[1];

	// All three groups are gathered and checked before anything is written: the message states its
	// count up front and could not be broken off halfway.
	List<String> members;
	List<Variant> member_vals;
	ScriptInstance *instance = p_lang->debug_get_stack_level_instance(level);
	if (instance) {
		// Goes into both lists, so their sizes still match, and stands before the script's own
		// members.
		members.push_back("self");
		member_vals.push_back(instance->get_owner());
	}
	p_lang->debug_get_stack_level_members(level, &members, &member_vals);
	if (members.size() != member_vals.size()) {
		report_error("debug", __FILE__, __LINE__, "Condition \"members.size() != member_vals.size()\" is true. Continuing.");
		return;
	}
	List<String> locals;
	List<Variant> local_vals;
	p_lang->debug_get_stack_level_locals(level, &locals, &local_vals);
	if (locals.size() != local_vals.size()) {
		report_error("debug", __FILE__, __LINE__, "Condition \"locals.size() != local_vals.size()\" is true. Continuing.");
		return;
	}
	List<String> globals;
	List<Variant> globals_vals;
	p_lang->debug_get_globals(&globals, &globals_vals);
	if (globals.size() != globals_vals.size()) {
		report_error("debug", __FILE__, __LINE__, "Condition \"globals.size() != globals_vals.size()\" is true. Continuing.");
		return;
	}

	// Three group sizes plus a name and a value for each variable: 2 locals, 3 members and 1
	// global give 3 + 6 * 2 = 15.
	_put_message("stack_frame_vars", 3 + (locals.size() + members.size() + globals.size()) * 2);
	const List<String> *names[] = { &locals, &members, &globals };
	const List<Variant> *values[] = { &local_vals, &member_vals, &globals_vals };
	for (int group = 0; group < 3; group++) {
		packet_stream->put_var(names[group]->size());
		const List<Variant>::Element *v = values[group]->front();
		for (const List<String>::Element *n = names[group]->front(); n; n = n->next(), v = v->next()) {
			_put_variable(n->get(), v->get());
		}
	}
}

// Writes two values in every case, the name and a value or nil, because _send_stack_frame_vars has
// already announced that count.
void ScriptDebuggerRemote::_put_variable(const String &p_name, const Variant &p_variable) {
	packet_stream->put_var(p_name);

	Variant var = p_variable;
	// A variable may still refer to an object that has been freed, so nil goes out in its place.
	if (p_variable.get_type() == Variant::OBJECT && !ObjectDB::instance_validate(p_variable)) {
		var = Variant();
	}
	int len = 0;
	// Without a buffer this only measures the encoded length, which decides below whether the
	// value fits into one packet.
	const Error err = encode_variant(var, nullptr, 0, len, true);
	if (err != OK) {
		report_error("_put_variable", __FILE__, __LINE__, "Failed to encode variant.");
	} else if (len > packet_stream->get_output_buffer_max_size()) {
		// Too large for one packet: the tool gets nil rather than nothing at all.
		var = Variant();
	}
	packet_stream->put_var(var);
}

// ---- Polling while running ----

void ScriptDebuggerRemote::line_poll() {
	// Every 2048 lines, starting with the first: cheap enough for any script's hot loop.
	if ((line_poll_count & 2047) == 0) {
		_poll_events();
	}
	line_poll_count++;
}

void ScriptDebuggerRemote::idle_poll() {
	_get_output();

	if (quit_requested) {
		MutexLock lock(stream_mutex);
		_put_message("kill_me", 0);
		quit_requested = false;
	}

	OS *os = OS::get_singleton();
	if (performance) {
		const uint64_t now = uint32_t(os->get_ticks_msec());
		// The times and their difference are cut to 32 bits, which keeps the interval right when
		// the counter wraps: from 4294967000 to 500 it is 796 ms.
		if (uint32_t(now - last_monitor_msec) > 1000) {
			last_monitor_msec = now;
			const int max = performance->get("MONITOR_MAX");
			Array arr;
			arr.resize(MAX(max, 0));
			for (int i = 0; i < arr.size(); i++) {
				// The monitors are read before the lock is taken, so these calls do not hold up
				// other threads.
				arr[i] = performance->call("get_monitor", i);
			}
			MutexLock lock(stream_mutex);
			_put_message("performance", 1);
			packet_stream->put_var(arr);
		}
	}

	if (profiling) {
		if (skip_next_profile_frame) {
			skip_next_profile_frame = false;
		} else {
			MutexLock lock(stream_mutex);
			_send_profiling_data(true);
		}
	}

	if (network_profiling) {
		const uint64_t now = uint32_t(os->get_ticks_msec());
		// Each report keeps its own clock: bandwidth after more than 200 ms, the profile after
		// more than 100. Both functions take stream_mutex themselves, so it is not held here.
		if (uint32_t(now - last_bandwidth_msec) > 200) {
			last_bandwidth_msec = now;
			_send_network_bandwidth_usage();
		}
		if (uint32_t(now - last_network_profile_msec) > 100) {
			last_network_profile_msec = now;
			_send_network_profiling_data();
		}
	}

	if (reload_requested) {
		// A reload command read by _poll_events below waits for the next call of this method.
		for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
			ScriptLanguageRegistry::get_language(i)->reload_all_scripts();
		}
		reload_requested = false;
	}

	_poll_events();
}

void ScriptDebuggerRemote::_send_network_bandwidth_usage() {
	if (multiplayer.is_null()) {
		report_error("_send_network_bandwidth_usage", __FILE__, __LINE__, "Condition \"multiplayer.is_null()\" is true.");
		return;
	}
	MutexLock lock(stream_mutex);
	_put_message("network_bandwidth", 2);
	packet_stream->put_var(0);
	packet_stream->put_var(0);
}

void ScriptDebuggerRemote::_send_network_profiling_data() {
	if (multiplayer.is_null()) {
		report_error("_send_network_profiling_data", __FILE__, __LINE__, "Condition \"multiplayer.is_null()\" is true.");
		return;
	}
	MutexLock lock(stream_mutex);
	_put_message("network_profile", 0);
}

// Handles commands until none is left, taking and releasing stream_mutex for each one so that
// other threads get a turn between them.
void ScriptDebuggerRemote::_poll_events() {
	for (;;) {
		_get_output();
		stream_mutex.lock();
		// Another thread sits in the break loop and owns the commands; taking one here could
		// swallow its step or continue.
		if (break_active && break_thread != Thread::get_caller_id()) {
			stream_mutex.unlock();
			return;
		}
		Array cmd;
		if (!_read_command(cmd, "_poll_events")) {
			// After a refused packet the next one is tried. With nothing left, or with the session
			// closed, the method returns instead of spinning.
			const bool more = !session_closed && packet_stream->get_available_packet_count() > 0;
			stream_mutex.unlock();
			if (more) {
				continue;
			}
			return;
		}
		const String command = cmd[0];
		if (command == "break") {
			// The break loop takes the lock pass by pass; holding it here would keep every
			// other thread from polling for as long as the game is stopped.
			stream_mutex.unlock();
			// Without a language to break in, the command is dropped and reading goes on.
			if (get_break_language()) {
				debug(get_break_language(), true, false);
			}
			continue;
		}
		if (command == "start_profiling") {
			if (has_arguments(cmd, 1, "_poll_events")) {
				for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
					ScriptLanguageRegistry::get_language(i)->profiling_start();
				}
				max_frame_functions = cmd[1];
				signature_ids.clear();
				profiling = true;
				frame_time = 0;
				idle_time = 0;
				physics_time = 0;
				physics_step_time = 0;
				output_line("PROFILING ALRIGHT!");
			}
		} else if (command == "stop_profiling") {
			for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
				ScriptLanguageRegistry::get_language(i)->profiling_stop();
			}
			// Cleared first, so idle_poll sends no more frames. It passes true for a frame's data;
			// the false here sends one last report, under the lock already held.
			profiling = false;
			_send_profiling_data(false);
			output_line("PROFILING END!");
		} else if (command == "start_network_profiling") {
			network_profiling = true;
		} else if (command == "stop_network_profiling") {
			network_profiling = false;
		} else {
			_common_command(command, cmd, "_poll_events");
		}
		stream_mutex.unlock();
	}
}

void ScriptDebuggerRemote::set_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer) {
	// A null reference is accepted; the two network reports then print an error instead of
	// sending.
	multiplayer = p_multiplayer;
}
