#ifndef ZARVO_SCRIPT_DEBUGGER_REMOTE_H
#define ZARVO_SCRIPT_DEBUGGER_REMOTE_H

// The script debugger driven by an outside debugging tool over TCP. The game is the
// client: it connects once, at start-up, to the address it was given. Each value travels
// as one length-prefixed packet; a message to the tool is its name, a count and that many
// values, a command from the tool is one array of its name and arguments. Printed output
// and errors are queued by any thread under rate limits and written by the thread that
// flushes; commands are read per frame, every 2048 script lines, and in the break loop.

#include "core/array.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/os/mutex.h"
#include "core/print_string.h"
#include "core/script_language.h"

class SceneTree;

class ScriptDebuggerRemote : public ScriptDebugger {
public:
	// One resource's line of the video memory listing.
	struct ResourceUsage {
		String path;
		String format;
		String type;
		uint64_t id = 0;
		int vram = 0;
	};
	typedef void (*ResourceUsageFunc)(List<ResourceUsage> *);

	// Installed by the server registration; lists what the visual server holds.
	static ResourceUsageFunc resource_usage_func;

	// Bytes of the largest packet either way.
	static constexpr int PACKET_BUFFER_SIZE = 8 * 1024 * 1024;

private:
	struct OutputLine {
		String text;
		int type = 0; // 0 printed output, 1 error output
	};
	struct PendingMessage {
		String name;
		Array data;
	};
	struct OutputError {
		int hr = 0;
		int min = 0;
		int sec = 0;
		int msec = 0;
		String source_file;
		String source_func;
		int source_line = 0;
		String error;
		String error_descr;
		bool warning = false;
		Array callstack;
	};
	struct ProfilingFrameData {
		StringName name;
		Array data;
	};

	// ---- Profiler ----
	Vector<ProfilingInfo> profile_entries;
	Vector<ProfilingInfo *> sorted_profile_entries;
	Map<StringName, int> signature_ids;
	float frame_time = 0;
	float idle_time = 0;
	float physics_time = 0;
	float physics_step_time = 0;
	bool profiling = false;
	bool network_profiling = false;
	int max_frame_functions = 16;
	bool skip_next_profile_frame = false;
	bool reload_requested = false;
	Vector<ProfilingFrameData> frame_data;

	// ---- Connection ----
	Ref<StreamPeerTCP> tcp_client;
	Ref<PacketPeerStream> packet_stream;
	// Every use of packet_stream: a command's read, its execution and its replies, and the
	// flush of the queues. Taken before queue_mutex, never after it, and released around a
	// nested break so the main thread keeps polling meanwhile.
	Mutex stream_mutex;
	// Set when a malformed packet ended the session: nothing more is read from it, so the
	// stale header that ended it is not reported again on every poll.
	bool session_closed = false;
	// The thread stopped in the break loop, under stream_mutex. While one is stopped, the
	// commands are its own: a poll on another thread reads none of them, or it would eat
	// the "continue" that lets the stopped thread go on.
	bool break_active = false;
	uint64_t break_thread = 0;

	uint64_t last_monitor_msec = 0;
	uint64_t last_network_profile_msec = 0;
	uint64_t last_bandwidth_msec = 0;

	Object *performance = nullptr;
	bool quit_requested = false;

	// ---- Queues and their limits; everything below up to the hooks under queue_mutex ----
	Mutex queue_mutex;
	List<OutputLine> output_queue;
	List<PendingMessage> pending_messages;
	List<OutputError> error_queue;
	int max_messages_per_frame = 10;
	int max_errors_per_second = 100;
	int max_warnings_per_second = 100;
	int max_chars_per_second = 2048;
	int dropped_messages = 0;
	int dropped_errors = 0;
	int dropped_warnings = 0;
	int chars_this_second = 0;
	int errors_this_second = 0;
	int warnings_this_second = 0;
	// One notice per window and kind once something was dropped in it.
	bool error_notice_sent = false;
	bool warning_notice_sent = false;
	uint64_t last_window_msec = 0;
	uint64_t window_msec = 0;
	bool flushing = false;

	int64_t focus_steal_pid = 0;

	PrintHandlerEntry print_hook;
	ErrorHandlerEntry error_hook;

	int line_poll_count = 0;
	SceneTree *scene_tree = nullptr;
	Ref<MultiplayerAPI> multiplayer;
	bool skip_breakpoints = false;

	static void _print_handler(void *p_this, const String &p_string, bool p_error);
	static void _err_handler(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err,
			const char *p_descr, ErrorKind p_type);

	// Under queue_mutex: starts a new one-second window for prints and errors alike when
	// the current one has run out.
	void _update_window();
	void _get_output();
	void _poll_events();
	// One waiting command, checked; false when there was none or it was malformed. A packet
	// that breaks the framing ends the session.
	bool _read_command(Array &r_cmd, const char *p_function);
	// Commands both places accept; true when p_cmd was one of them.
	bool _common_command(const String &p_name, const Array &p_cmd, const char *p_function);
	void _send_stack_dump(ScriptLanguage *p_lang);
	void _send_stack_frame_vars(ScriptLanguage *p_lang, const Array &p_cmd);
	void _put_variable(const String &p_name, const Variant &p_variable);
	void _put_message(const String &p_name, int p_count);
	void _save_node(ObjectID p_id, const String &p_path);
	void _send_object_id(ObjectID p_id);
	void _set_object_property(ObjectID p_id, const String &p_property, const Variant &p_value);
	void _send_video_memory();
	void _send_profiling_data(bool p_for_frame);
	void _send_network_bandwidth_usage();
	void _send_network_profiling_data();
	void _end_session(const char *p_function);
	bool _is_connected() const;

public:
	Error connect_to_host(const String &p_host, uint16_t p_port);
	void set_skip_breakpoints(bool p_skip) { skip_breakpoints = p_skip; }
	bool is_skipping_breakpoints() const { return skip_breakpoints; }
	void set_focus_steal_pid(int64_t p_pid) { focus_steal_pid = p_pid; }
	void set_scene_tree(SceneTree *p_tree) { scene_tree = p_tree; }

	virtual void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) override;
	virtual void idle_poll() override;
	virtual void line_poll() override;
	virtual void send_message(const String &p_message, const Array &p_args) override;
	virtual void send_error(const String &p_func, const String &p_file, int p_line, const String &p_err,
			const String &p_descr, ErrorKind p_type, const Vector<ScriptLanguage::StackInfo> &p_stack_info) override;
	virtual bool is_remote() const override { return true; }
	virtual void request_quit() override { quit_requested = true; }
	virtual void set_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer) override;
	virtual bool is_profiling() const override { return profiling; }
	virtual void add_profiling_frame_data(const StringName &p_name, const Array &p_data) override;
	virtual void profiling_start() override {}
	virtual void profiling_end() override {}
	virtual void profiling_set_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
			float p_physics_frame_time) override;

	ScriptDebuggerRemote();
	virtual ~ScriptDebuggerRemote();
};

#endif // ZARVO_SCRIPT_DEBUGGER_REMOTE_H
