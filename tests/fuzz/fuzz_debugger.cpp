// Bytes from a debugging tool: the input is the stream a tool sends to the remote
// debugger over a loopback connection, read by the running game's poll, by a stop's break
// loop and by the line poll; and the same bytes are typed line by line at the local
// debugger's prompt. Any input must end in a clean state: no crash, no hang (the tool
// hangs up after sending), nothing leaked.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "platform/headless/os_server.h"
#include "scene/debugger/script_debugger_local.h"
#include "scene/debugger/script_debugger_remote.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A language stopped three calls deep, with a few variables of each kind.
class StoppedLanguage : public ScriptLanguage {
public:
	String get_name() const override { return "Fuzz"; }
	void init() override {}
	String get_type() const override { return "FuzzScript"; }
	String get_extension() const override { return "fz"; }
	void finish() override {}
	String debug_get_error() const override { return "Breakpoint"; }
	int debug_get_stack_level_count() const override { return 3; }
	int debug_get_stack_level_line(int p_level) const override { return 10 + p_level; }
	String debug_get_stack_level_function(int p_level) const override { return p_level == 2 ? "outer" : "inner"; }
	String debug_get_stack_level_source(int p_level) const override { return "res://f" + String::num(p_level) + ".zv"; }
	void debug_get_stack_level_locals(int p_level, List<String> *p_names, List<Variant> *p_values, int, int) override {
		p_names->push_back("level");
		p_values->push_back(p_level);
		p_names->push_back("text");
		p_values->push_back("two\nlines");
	}
	void debug_get_stack_level_members(int, List<String> *p_names, List<Variant> *p_values, int, int) override {
		p_names->push_back("speed");
		p_values->push_back(1.5);
	}
	void debug_get_globals(List<String> *p_names, List<Variant> *p_values, int, int) override {
		p_names->push_back("G");
		p_values->push_back(Array());
	}
	String debug_parse_stack_level_expression(int, const String &p_expression, int, int) override { return p_expression; }
};

OS_Server *fuzz_os = nullptr;
StoppedLanguage *language = nullptr;
std::string input_path;

void release_engine() {
	free_object(language);
	remove(input_path.c_str());
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
	StringName::cleanup();
	fuzz_os->finalize_core();
	free_object(fuzz_os);
}

void run_remote(const uint8_t *p_data, size_t p_size) {
	int listen_fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(listen_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
	socklen_t alen = sizeof(addr);
	getsockname(listen_fd, reinterpret_cast<sockaddr *>(&addr), &alen);
	listen(listen_fd, 1);
	const std::string bytes(reinterpret_cast<const char *>(p_data), p_size);

	// The tool sends everything, hangs up its sending side, and reads until the game
	// closes, so no reply ever waits on a full socket.
	std::thread tool([listen_fd, &bytes]() {
		int fd = accept(listen_fd, nullptr, nullptr);
		if (fd < 0) {
			return;
		}
		send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
		shutdown(fd, SHUT_WR);
		char sink[65536];
		while (recv(fd, sink, sizeof(sink), 0) > 0) {
		}
		close(fd);
	});

	ScriptDebuggerRemote *remote = new_object<ScriptDebuggerRemote>();
	if (remote->connect_to_host("127.0.0.1", ntohs(addr.sin_port)) == OK) {
		remote->set_break_language(language);
		for (int i = 0; i < 3; i++) {
			remote->line_poll();
			remote->idle_poll();
		}
		// A stop reads the rest, and ends when the tool lets it go or is gone.
		remote->debug(language, true, false);
		remote->idle_poll();
	}
	free_object(remote);
	// A game that never connected leaves the tool waiting in accept: closing the
	// listening side for reads ends that wait (an accepted connection is not touched).
	shutdown(listen_fd, SHUT_RDWR);
	tool.join();
	close(listen_fd);
}

void run_local(const uint8_t *p_data, size_t p_size) {
	FILE *f = fopen(input_path.c_str(), "wb");
	if (!f) {
		return;
	}
	fwrite(p_data, 1, p_size, f);
	fclose(f);
	if (!freopen(input_path.c_str(), "r", stdin)) {
		return;
	}
	ScriptDebuggerLocal *local = new_object<ScriptDebuggerLocal>();
	// Twice: a "finish" in the first stop decides what the second does.
	local->debug(language);
	local->debug(language);
	free_object(local);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	fuzz_os = new_object<OS_Server>();
	fuzz_os->initialize_core();
	StringName::setup();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	StreamPeerTCP::register_class_entry();
	PacketPeerStream::register_class_entry();
	EncodedObjectAsID::register_class();
	language = new_object<StoppedLanguage>();
	input_path = "/tmp/zarvo_fuzz_debugger_" + std::to_string(getpid());
	atexit(release_engine);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	run_remote(p_data, p_size);
	run_local(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	FUZZ_CHECK(ScriptDebugger::get_singleton() == nullptr);
	return 0;
}
