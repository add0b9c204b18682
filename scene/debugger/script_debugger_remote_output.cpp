// The remote debugger's queues of output, messages and errors with their limits, and its
// script profiler reports.

#include "scene/debugger/script_debugger_remote.h"

#include "core/engine.h"
#include "core/os/os.h"
#include "core/sort_array.h"

// ---- Queues ----

void ScriptDebuggerRemote::_update_window() {
	const uint64_t now = OS::get_singleton()->get_ticks_usec() / 1000;
	window_msec += now - last_window_msec;
	last_window_msec = now;
	if (window_msec <= 1000) {
		return;
	}
	// Prints and errors share the window: one that ends ends for both, so neither budget
	// stays spent while the other's traffic keeps the window running.
	window_msec = 0;
	chars_this_second = 0;
	errors_this_second = 0;
	warnings_this_second = 0;
	dropped_errors = 0;
	dropped_warnings = 0;
	error_notice_sent = false;
	warning_notice_sent = false;
}

void ScriptDebuggerRemote::_print_handler(void *p_this, const String &p_string, bool p_error) {
	ScriptDebuggerRemote *sdr = static_cast<ScriptDebuggerRemote *>(p_this);
	MutexLock lock(sdr->queue_mutex);
	sdr->_update_window();

	String text = p_string;
	const int len = text.length();
	if (len > 0) {
		const int allowed = MIN(len, MAX(0, sdr->max_chars_per_second - sdr->chars_this_second));
		if (allowed == 0) {
			return;
		}
		if (allowed < len) {
			text = text.substr(0, allowed);
		}
		sdr->chars_this_second += allowed;
	}

	if (sdr->flushing || !sdr->_is_connected()) {
		return;
	}
	const bool overflowed = sdr->chars_this_second >= sdr->max_chars_per_second;
	if (overflowed) {
		text += "[...]";
	}
	OutputLine line;
	line.text = text;
	line.type = p_error ? 1 : 0;
	sdr->output_queue.push_back(line);
	if (overflowed) {
		OutputLine notice;
		notice.text = "[output overflow, print less text!]";
		notice.type = 1;
		sdr->output_queue.push_back(notice);
	}
}

void ScriptDebuggerRemote::_err_handler(void *p_this, const char *p_func, const char *p_file, int p_line,
		const char *p_err, const char *p_descr, ErrorKind p_type) {
	if (p_type == ERR_KIND_SCRIPT) {
		return;
	}
	Vector<ScriptLanguage::StackInfo> stack;
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
		stack = ScriptLanguageRegistry::get_language(i)->debug_get_current_stack_info();
		if (!stack.empty()) {
			break;
		}
	}
	static_cast<ScriptDebuggerRemote *>(p_this)->send_error(String(p_func), String(p_file), p_line, String(p_err),
			String(p_descr), p_type, stack);
}

// The engine's running time split as a clock shows it.
static void split_time(uint32_t p_msec, int &r_hr, int &r_min, int &r_sec, int &r_msec) {
	r_hr = int(p_msec / 3600000);
	r_min = int((p_msec / 60000) % 60);
	r_sec = int((p_msec / 1000) % 60);
	r_msec = int(p_msec % 1000);
}

void ScriptDebuggerRemote::send_error(const String &p_func, const String &p_file, int p_line, const String &p_err,
		const String &p_descr, ErrorKind p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) {
	OutputError oe;
	split_time(uint32_t(OS::get_singleton()->get_ticks_msec()), oe.hr, oe.min, oe.sec, oe.msec);
	oe.source_file = p_file;
	oe.source_func = p_func;
	oe.source_line = p_line;
	oe.error = p_err;
	oe.error_descr = p_descr;
	oe.warning = p_type == ERR_KIND_WARNING;
	for (int i = 0; i < p_stack_info.size(); i++) {
		oe.callstack.push_back(p_stack_info[i].file);
		oe.callstack.push_back(p_stack_info[i].func);
		oe.callstack.push_back(p_stack_info[i].line);
	}

	MutexLock lock(queue_mutex);
	_update_window();
	if (oe.warning) {
		warnings_this_second++;
	} else {
		errors_this_second++;
	}
	if (flushing || !_is_connected()) {
		return;
	}
	if (oe.warning) {
		if (warnings_this_second > max_warnings_per_second) {
			dropped_warnings++;
		} else {
			error_queue.push_back(oe);
		}
	} else {
		if (errors_this_second > max_errors_per_second) {
			dropped_errors++;
		} else {
			error_queue.push_back(oe);
		}
	}
}

void ScriptDebuggerRemote::send_message(const String &p_message, const Array &p_args) {
	MutexLock lock(queue_mutex);
	if (flushing || !_is_connected()) {
		return;
	}
	if (pending_messages.size() < max_messages_per_frame) {
		PendingMessage pm;
		pm.name = p_message;
		pm.data = p_args;
		pending_messages.push_back(pm);
	} else {
		dropped_messages++;
	}
}

void ScriptDebuggerRemote::_get_output() {
	// The stream first, then the queues: the order every other user of both takes them.
	MutexLock stream_lock(stream_mutex);
	MutexLock lock(queue_mutex);

	if (!output_queue.empty()) {
		flushing = true;
		_put_message("output", output_queue.size());
		while (!output_queue.empty()) {
			const OutputLine &line = output_queue.front()->get();
			Array arr;
			arr.push_back(line.text);
			arr.push_back(line.type);
			packet_stream->put_var(arr);
			output_queue.pop_front();
		}
		flushing = false;
	}

	if (dropped_messages > 0) {
		PendingMessage notice;
		notice.name = "Too many messages! " + String::num(dropped_messages) + " messages were dropped.";
		pending_messages.push_back(notice);
		dropped_messages = 0;
	}

	while (!pending_messages.empty()) {
		flushing = true;
		const PendingMessage &pm = pending_messages.front()->get();
		_put_message("message:" + pm.name, pm.data.size());
		for (int i = 0; i < pm.data.size(); i++) {
			packet_stream->put_var(pm.data[i]);
		}
		pending_messages.pop_front();
		flushing = false;
	}

	// One notice per window and kind, as soon as anything of that kind was dropped.
	const struct {
		bool dropped;
		bool *sent;
		const char *error;
		const char *descr;
		bool warning;
	} notices[] = {
		{ dropped_errors > 0, &error_notice_sent, "TOO_MANY_ERRORS", "Too many errors! Ignoring errors for up to 1 second.", false },
		{ dropped_warnings > 0, &warning_notice_sent, "TOO_MANY_WARNINGS", "Too many warnings! Ignoring warnings for up to 1 second.", true },
	};
	for (const auto &notice : notices) {
		if (!notice.dropped || *notice.sent) {
			continue;
		}
		*notice.sent = true;
		OutputError oe;
		split_time(uint32_t(OS::get_singleton()->get_ticks_msec()), oe.hr, oe.min, oe.sec, oe.msec);
		oe.error = notice.error;
		oe.error_descr = notice.descr;
		oe.warning = notice.warning;
		error_queue.push_back(oe);
	}

	while (!error_queue.empty()) {
		flushing = true;
		const OutputError &oe = error_queue.front()->get();
		_put_message("error", 2 + oe.callstack.size());
		Array arr;
		arr.push_back(oe.hr);
		arr.push_back(oe.min);
		arr.push_back(oe.sec);
		arr.push_back(oe.msec);
		arr.push_back(oe.source_func);
		arr.push_back(oe.source_file);
		arr.push_back(oe.source_line);
		arr.push_back(oe.error);
		arr.push_back(oe.error_descr);
		arr.push_back(oe.warning);
		packet_stream->put_var(arr);
		packet_stream->put_var(oe.callstack.size());
		for (int i = 0; i < oe.callstack.size(); i++) {
			packet_stream->put_var(oe.callstack[i]);
		}
		error_queue.pop_front();
		flushing = false;
	}
}

// ---- Profiler ----

void ScriptDebuggerRemote::profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
		float p_physics_frame_time) {
	frame_time = p_frame_time;
	idle_time = p_idle_time;
	physics_time = p_physics_time;
	physics_step_time = p_physics_frame_time;
}

void ScriptDebuggerRemote::add_profiling_frame_data(const StringName &p_name, const Array &p_data) {
	for (int i = 0; i < frame_data.size(); i++) {
		if (frame_data[i].name == p_name) {
			frame_data.ptrw()[i].data = p_data;
			return;
		}
	}
	ProfilingFrameData fd;
	fd.name = p_name;
	fd.data = p_data;
	frame_data.push_back(fd);
}

namespace {
struct ProfileInfoSort {
	bool operator()(const ProfilingInfo *p_a, const ProfilingInfo *p_b) const { return p_a->total_time < p_b->total_time; }
};
} // namespace

void ScriptDebuggerRemote::_send_profiling_data(bool p_for_frame) {
	int filled = 0;
	// A full buffer leaves no room to hand on: the remaining languages are not asked.
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count() && filled < profile_entries.size(); i++) {
		ScriptLanguage *lang = ScriptLanguageRegistry::get_language(i);
		ProfilingInfo *room = profile_entries.ptrw() + filled;
		const int left = profile_entries.size() - filled;
		const int wrote = p_for_frame ? lang->profiling_get_frame_data(room, left) : lang->profiling_get_accumulated_data(room, left);
		filled += CLAMP(wrote, 0, left);
	}

	for (int i = 0; i < filled; i++) {
		sorted_profile_entries.ptrw()[i] = profile_entries.ptrw() + i;
	}
	if (filled > 1) {
		IntroSorter<ProfilingInfo *, ProfileInfoSort> sorter;
		sorter.sort(sorted_profile_entries.ptrw(), filled);
	}

	// The rows are the functions that cost the most, still listed from least to most.
	const int to_send = MAX(0, MIN(filled, max_frame_functions));
	const int first = filled - to_send;

	uint64_t script_time_usec = 0;
	for (int i = first; i < filled; i++) {
		const ProfilingInfo *pi = sorted_profile_entries[i];
		if (!signature_ids.has(pi->signature)) {
			const int id = signature_ids.size();
			_put_message("profile_sig", 2);
			packet_stream->put_var(String(pi->signature));
			packet_stream->put_var(id);
			signature_ids[pi->signature] = id;
		}
		script_time_usec += pi->self_time;
	}

	if (p_for_frame) {
		_put_message("profile_frame", 8 + frame_data.size() * 2 + to_send * 4);
	} else {
		_put_message("profile_total", 8 + to_send * 4);
	}
	packet_stream->put_var(int64_t(Engine::get_singleton() ? Engine::get_singleton()->get_idle_frames() : 0));
	packet_stream->put_var(frame_time);
	packet_stream->put_var(idle_time);
	packet_stream->put_var(physics_time);
	packet_stream->put_var(physics_step_time);
	packet_stream->put_var(script_time_usec / 1000000.0);

	if (p_for_frame) {
		packet_stream->put_var(frame_data.size());
		packet_stream->put_var(to_send);
		for (int i = 0; i < frame_data.size(); i++) {
			packet_stream->put_var(String(frame_data[i].name));
			packet_stream->put_var(frame_data[i].data);
		}
	} else {
		packet_stream->put_var(0);
		packet_stream->put_var(to_send);
	}

	for (int i = first; i < filled; i++) {
		const ProfilingInfo *pi = sorted_profile_entries[i];
		const Map<StringName, int>::Element *sig = signature_ids.find(pi->signature);
		packet_stream->put_var(sig ? sig->value() : -1);
		packet_stream->put_var(int64_t(pi->call_count));
		packet_stream->put_var(pi->total_time / 1000000.0);
		packet_stream->put_var(pi->self_time / 1000000.0);
	}

	if (p_for_frame) {
		frame_data.clear();
	}
}
