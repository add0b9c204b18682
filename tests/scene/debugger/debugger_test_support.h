#ifndef ZARVO_DEBUGGER_TEST_SUPPORT_H
#define ZARVO_DEBUGGER_TEST_SUPPORT_H

// A script language that answers the debuggers from tables the test fills, and the
// debugging tool's end of a loopback connection to a remote debugger.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/os/memory.h"
#include "core/script_language.h"
#include "scene/debugger/script_debugger_remote.h"

class FakeLanguage : public ScriptLanguage {
public:
	struct Frame {
		String source;
		int line = 0;
		String function;
	};
	String error = "Breakpoint";
	std::vector<Frame> frames;
	List<String> local_names, member_names, global_names;
	List<Variant> local_values, member_values, global_values;
	ScriptInstance *instance = nullptr;
	std::vector<ProfilingInfo> profile;
	int profile_requests = 0;

	String get_name() const override { return "Fake"; }
	void init() override {}
	String get_type() const override { return "FakeScript"; }
	String get_extension() const override { return "fake"; }
	void finish() override {}

	String debug_get_error() const override { return error; }
	int debug_get_stack_level_count() const override { return int(frames.size()); }
	int debug_get_stack_level_line(int p_level) const override { return frames[p_level].line; }
	String debug_get_stack_level_function(int p_level) const override { return frames[p_level].function; }
	String debug_get_stack_level_source(int p_level) const override { return frames[p_level].source; }
	void debug_get_stack_level_locals(int, List<String> *p_names, List<Variant> *p_values, int, int) override {
		append(local_names, local_values, p_names, p_values);
	}
	void debug_get_stack_level_members(int, List<String> *p_names, List<Variant> *p_values, int, int) override {
		append(member_names, member_values, p_names, p_values);
	}
	ScriptInstance *debug_get_stack_level_instance(int) override { return instance; }
	void debug_get_globals(List<String> *p_names, List<Variant> *p_values, int, int) override {
		append(global_names, global_values, p_names, p_values);
	}
	String debug_parse_stack_level_expression(int p_level, const String &p_expression, int, int) override {
		return "eval(" + String::num(p_level) + "," + p_expression + ")";
	}
	int profiling_get_frame_data(ProfilingInfo *p_info, int p_max) override { return fill(p_info, p_max); }
	int profiling_get_accumulated_data(ProfilingInfo *p_info, int p_max) override { return fill(p_info, p_max); }

	static void append(const List<String> &p_from_names, const List<Variant> &p_from_values, List<String> *r_names,
			List<Variant> *r_values) {
		for (const List<String>::Element *e = p_from_names.front(); e; e = e->next()) {
			r_names->push_back(e->get());
		}
		for (const List<Variant>::Element *e = p_from_values.front(); e; e = e->next()) {
			r_values->push_back(e->get());
		}
	}

private:
	int fill(ProfilingInfo *p_info, int p_max) {
		profile_requests++;
		int n = 0;
		for (; n < int(profile.size()) && n < p_max; n++) {
			p_info[n] = profile[n];
		}
		return n;
	}
};

// A profiler that takes all the room it is given.
class GreedyLanguage : public FakeLanguage {
public:
	int profiling_get_frame_data(ProfilingInfo *p_info, int p_max) override { return take(p_info, p_max); }
	int profiling_get_accumulated_data(ProfilingInfo *p_info, int p_max) override { return take(p_info, p_max); }

private:
	int take(ProfilingInfo *p_info, int p_max) {
		profile_requests++;
		for (int i = 0; i < p_max; i++) {
			p_info[i].signature = "f";
			p_info[i].total_time = uint64_t(i);
		}
		return p_max;
	}
};

// One message from the game: its name and the values after the count.
struct ToolMessage {
	std::string name;
	std::vector<Variant> values;
};

// The tool's side: listens on a loopback port, lets a new remote debugger connect, and
// reads its messages back.
struct ToolSide {
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> peer;
	Ref<PacketPeerStream> packets;
	ScriptDebuggerRemote *debugger = nullptr;
	uint16_t port = 0;
	std::vector<Variant> pending;

	bool open() {
		server.create_new();
		const IP_Address loopback(String("127.0.0.1"));
		for (port = 42600; port < 42800; port++) {
			if (server->listen(port, loopback) == OK) {
				break;
			}
		}
		if (!server->is_listening()) {
			return false;
		}
		debugger = new_object<ScriptDebuggerRemote>();
		if (debugger->connect_to_host("127.0.0.1", port) != OK) {
			return false;
		}
		for (int i = 0; i < 2000 && peer.is_null(); i++) {
			peer = server->take_connection();
			if (peer.is_null()) {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		}
		if (peer.is_null()) {
			return false;
		}
		for (int i = 0; i < 2000 && peer->get_status() != StreamPeerTCP::STATUS_CONNECTED; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		// Commands reach the game at once, not after an acknowledgement delay.
		peer->set_no_delay(true);
		packets.create_new();
		packets->set_input_buffer_max_size(ScriptDebuggerRemote::PACKET_BUFFER_SIZE);
		packets->set_stream_peer(peer);
		return true;
	}

	void close() {
		if (debugger) {
			free_object(debugger);
			debugger = nullptr;
		}
	}
	~ToolSide() { close(); }

	void send(const Array &p_cmd) { packets->put_var(p_cmd); }
	void send(std::initializer_list<Variant> p_cmd) {
		Array cmd;
		for (const Variant &v : p_cmd) {
			cmd.push_back(v);
		}
		send(cmd);
	}
	// Every value that arrives within p_quiet_ms of the last one.
	void pull(int p_quiet_ms = 100) {
		int quiet = 0;
		while (quiet < p_quiet_ms) {
			if (packets->get_available_packet_count() > 0) {
				Variant v;
				if (packets->get_var(v) != OK) {
					return;
				}
				pending.push_back(v);
				quiet = 0;
			} else {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				quiet++;
			}
		}
	}
	// The whole messages read so far; a message still arriving stays for the next call.
	// Loopback traffic can pause for a delayed acknowledgement, hence the long quiet time.
	std::vector<ToolMessage> messages(int p_quiet_ms = 100) {
		pull(p_quiet_ms);
		std::vector<ToolMessage> result;
		size_t i = 0;
		while (i + 1 < pending.size()) {
			const int count = pending[i + 1];
			if (i + 2 + size_t(count) > pending.size()) {
				break;
			}
			ToolMessage m;
			m.name = String(pending[i]).utf8().get_data();
			m.values.assign(pending.begin() + i + 2, pending.begin() + i + 2 + count);
			i += 2 + count;
			result.push_back(m);
		}
		pending.erase(pending.begin(), pending.begin() + i);
		return result;
	}
	// The messages less the ones the game sends on its own (output, errors).
	static std::vector<ToolMessage> without_output(const std::vector<ToolMessage> &p_messages) {
		std::vector<ToolMessage> result;
		for (const ToolMessage &m : p_messages) {
			if (m.name != "output" && m.name != "error") {
				result.push_back(m);
			}
		}
		return result;
	}
	static std::vector<std::string> names(const std::vector<ToolMessage> &p_messages) {
		std::vector<std::string> result;
		for (const ToolMessage &m : p_messages) {
			result.push_back(m.name);
		}
		return result;
	}
};

#endif // ZARVO_DEBUGGER_TEST_SUPPORT_H
