#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/http_client.h"
#include "core/message_queue.h"
#include "core/os/main_loop.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "drivers/unix/net_socket_posix.h"
#include "scene/main/http_request.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"
#include "tests/core/io/python_server.h"

// The HTTP client against curl, both fetching from the same loopback python3 server in
// the same run: one large body (64 MiB), and many small responses on one kept-alive
// connection (curl given every URL on one command line reuses its connection too).
// curl's times include starting its process, once per iteration.
//
// The HTTPRequest node fetches the same 64 MiB with use_threads on, its body kept in
// memory as a script receives it, while the main thread runs idle frames of about a
// millisecond until "request_completed" arrives; compare it with BM_LargeBodyCurl. Run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare
// the medians of bytes per second.

namespace {

const int LARGE = 64 << 20;
const int SMALL_COUNT = 500;

// Answers "/big" with LARGE bytes and anything else with a short body, keeping each
// connection open; one thread per connection.
const char *const SERVER = R"PY(
import socket, sys, threading
big = bytes(range(256)) * (int(sys.argv[1]) // 256)
small = b"small response"
def serve(c):
    data = b""
    try:
        while True:
            while b"\r\n\r\n" not in data:
                more = c.recv(65536)
                if not more:
                    return
                data += more
            head, _, data = data.partition(b"\r\n\r\n")
            body = big if head.split(b" ")[1] == b"/big" else small
            c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    finally:
        c.close()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1])
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";

// Started on first use; stopped when the program ends.
PythonServer &server() {
	static PythonServer s;
	if (s.port == 0) {
		StringName::setup();
		PoolAllocationTable::create();
		NetSocketPosix::make_default();
		HTTPClient::register_class_entry();
		StreamPeerTCP::register_class_entry();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<MainLoop>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Timer>();
		ClassDB::register_class<HTTPRequest>();
		Node::init_node_hrcr();
		if (!s.start(SERVER, { std::to_string(LARGE) })) {
			fprintf(stderr, "the python3 server did not start\n");
			exit(1);
		}
	}
	return s;
}

bool connect(const Ref<HTTPClient> &p_client) {
	if (p_client->connect_to_host("127.0.0.1", server().port) != OK) {
		return false;
	}
	for (int i = 0; i < 100000 && p_client->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
		p_client->poll();
		std::this_thread::sleep_for(std::chrono::microseconds(50));
	}
	return p_client->get_status() == HTTPClient::STATUS_CONNECTED;
}

// One request read in blocking mode, as a game thread that only downloads would.
int64_t fetch(const Ref<HTTPClient> &p_client, const char *p_url) {
	if (p_client->request(HTTPClient::METHOD_GET, p_url, Vector<String>()) != OK) {
		return -1;
	}
	while (p_client->get_status() == HTTPClient::STATUS_REQUESTING) {
		p_client->poll();
	}
	int64_t total = 0;
	while (p_client->get_status() == HTTPClient::STATUS_BODY) {
		total += p_client->read_response_body_chunk().size();
	}
	return total;
}

void BM_LargeBodyEngine(benchmark::State &state) {
	for (auto _ : state) {
		Ref<HTTPClient> client;
		client.create_new();
		client->set_blocking_mode(true);
		client->set_read_chunk_size(1 << 20);
		if (!connect(client) || fetch(client, "/big") != LARGE) {
			state.SkipWithError("fetch failed");
			return;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * LARGE);
}

void BM_LargeBodyCurl(benchmark::State &state) {
	const std::string command = "curl -s -o /dev/null http://127.0.0.1:" + std::to_string(server().port) + "/big";
	for (auto _ : state) {
		if (system(command.c_str()) != 0) {
			state.SkipWithError("curl failed");
			return;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * LARGE);
}

void BM_SmallRequestsEngine(benchmark::State &state) {
	for (auto _ : state) {
		Ref<HTTPClient> client;
		client.create_new();
		client->set_blocking_mode(true);
		if (!connect(client)) {
			state.SkipWithError("connect failed");
			return;
		}
		for (int i = 0; i < SMALL_COUNT; i++) {
			if (fetch(client, "/small") != 14) {
				state.SkipWithError("fetch failed");
				return;
			}
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * SMALL_COUNT);
}

void BM_SmallRequestsCurl(benchmark::State &state) {
	const std::string url = " http://127.0.0.1:" + std::to_string(server().port) + "/small";
	std::string command = "curl -s -o /dev/null";
	for (int i = 0; i < SMALL_COUNT; i++) {
		command += url;
	}
	command += " > /dev/null";
	for (auto _ : state) {
		if (system(command.c_str()) != 0) {
			state.SkipWithError("curl failed");
			return;
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * SMALL_COUNT);
}

class DownloadDone : public Object {
	ZARVO_CLASS(DownloadDone, Object);

public:
	bool done = false;
	int result = -1;
	int64_t size = 0;
	void on_done(int p_result, int, const PoolStringArray &, const PoolByteArray &p_body) {
		done = true;
		result = p_result;
		size = p_body.size();
	}

protected:
	static void register_methods() { ClassDB::bind_method("on_done", &DownloadDone::on_done); }
};

void BM_LargeBodyRequestNodeThreads(benchmark::State &state) {
	const std::string url = "http://127.0.0.1:" + std::to_string(server().port) + "/big";
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	HTTPRequest *http = new_object<HTTPRequest>();
	http->post_initialize();
	http->set_use_threads(true);
	http->set_download_chunk_size(int(state.range(0)));
	tree->get_root()->add_child(http);
	DownloadDone::register_class_entry();
	DownloadDone done;
	http->connect("request_completed", &done, "on_done");
	bool failed = false;
	for (auto _ : state) {
		done.done = false;
		if (http->request(url.c_str()) != OK) {
			failed = true;
			break;
		}
		// A game's frames: at most about a minute of them before giving up.
		for (int frame = 0; frame < 60000 && !done.done; frame++) {
			tree->idle(0.001f);
			queue->flush();
			std::this_thread::sleep_for(std::chrono::microseconds(1000));
		}
		if (!done.done || done.result != HTTPRequest::RESULT_SUCCESS || done.size != LARGE) {
			failed = true;
			break;
		}
	}
	tree->finish();
	free_object(tree);
	queue->flush();
	free_object(queue);
	free_object(settings);
	if (failed) {
		state.SkipWithError("download failed");
		return;
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * LARGE);
}

} // namespace

BENCHMARK(BM_LargeBodyEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeBodyCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
// The default download_chunk_size, and the 1 MiB reads the client row above uses.
BENCHMARK(BM_LargeBodyRequestNodeThreads)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallRequestsEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallRequestsCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
