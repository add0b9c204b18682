#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/io/json.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "modules/jsonrpc/jsonrpc.h"
#include "modules/jsonrpc/register_types.h"
#include "modules/upnp/register_types.h"
#include "modules/upnp/upnp.h"
#include "modules/webrtc/register_types.h"
#include "modules/webrtc/webrtc_data_channel_zvnative.h"
#include "modules/webrtc/webrtc_library.h"
#include "modules/webrtc/webrtc_multiplayer.h"
#include "modules/webrtc/webrtc_peer_connection_zvnative.h"
#include "modules/zvscript/zvscript.h"
#include "scene/scene_string_names.h"

// The network modules against their references, CPU time:
// - JSON-RPC: process_string of a 100-request batch to a script's handler, 1000 times,
//   against python3 (json.loads, a dict of functions, json.dumps(sort_keys=True)) on the
//   same batch, run by bench_net_modules.py in the same run;
// - WebRTC: 100,000 packets from one WebRTCMultiplayer to another over a substitute
//   library joined in memory, 100 a frame (one poll, then every waiting packet read),
//   against the same record calls (put, count, get) made directly on the substitute's
//   records;
// - UPnP: discovery and one port mapping on a miniupnpd gateway in a private namespace
//   pair, against "upnpc -a" on the same gateway (its CPU time from the child's usage).
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

namespace {

// ---- Engine ----

void setup_engine() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	ClassDB::register_class<Reference>();
	ClassDB::register_class<Resource>();
	register_jsonrpc_types();
	register_upnp_types();
	register_webrtc_classes();
	new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
}

// ---- JSON-RPC ----

std::string batch_text() {
	std::string text = "[";
	for (int i = 0; i < 100; i++) {
		text += std::string(i ? "," : "") + "{\"jsonrpc\":\"2.0\",\"method\":\"add\",\"params\":[" + std::to_string(i) + "," +
				std::to_string(i * 3) + "],\"id\":" + std::to_string(i) + "}";
	}
	return text + "]";
}

void BM_JSONRPCBatch100x1000(benchmark::State &p_state) {
	setup_engine();
	JSONRPC *rpc = new_object<JSONRPC>();
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code("extends JSONRPC\nfunc add(a, b):\n\treturn a + b\n");
	if (script->reload() != OK) {
		p_state.SkipWithError("handler script did not compile");
		free_object(rpc);
		return;
	}
	rpc->set_script(RefPtr::share(script.ptr()));
	const String batch = String::utf8(batch_text().c_str());
	size_t length = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < 1000; i++) {
			length += rpc->process_string(batch).length();
		}
	}
	benchmark::DoNotOptimize(length);
	free_object(rpc);
}
BENCHMARK(BM_JSONRPCBatch100x1000)->Unit(benchmark::kMillisecond);

// A fairer reference: the values the dispatch must hold, with no text read or written.
// The request values the reader must give (a batch Array of 100 Dictionaries of four
// members, each with a params Array of two ints), the method check and the script call
// ("call the method with the argument list as positional arguments (callv)"), and the
// response Dictionaries of three members in a batch Array ("append each response to a new
// array"), all freed again, 1000 times. The key texts and "2.0" are made once, as a reader
// that interns them would.
void BM_JSONRPCValuesAndCallsOnly100x1000(benchmark::State &p_state) {
	setup_engine();
	JSONRPC *rpc = new_object<JSONRPC>();
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code("extends JSONRPC\nfunc add(a, b):\n\treturn a + b\n");
	if (script->reload() != OK) {
		p_state.SkipWithError("handler script did not compile");
		free_object(rpc);
		return;
	}
	rpc->set_script(RefPtr::share(script.ptr()));
	const Variant k_jsonrpc = String("jsonrpc");
	const Variant k_method = String("method");
	const Variant k_params = String("params");
	const Variant k_id = String("id");
	const Variant k_result = String("result");
	const Variant version = String("2.0");
	const Variant add = String("add");
	int64_t results = 0;
	for (auto _ : p_state) {
		for (int n = 0; n < 1000; n++) {
			Array batch;
			for (int i = 0; i < 100; i++) {
				Dictionary request;
				request[k_jsonrpc] = version;
				request[k_method] = add;
				Array params;
				params.push_back(double(i));
				params.push_back(double(i * 3));
				request[k_params] = params;
				request[k_id] = double(i);
				batch.push_back(request);
			}
			Array responses;
			responses.resize(batch.size());
			for (int i = 0; i < batch.size(); i++) {
				const Dictionary request = batch[i];
				const StringName method(String(*request.getptr(k_method)));
				ScriptInstance *instance = rpc->get_script_instance();
				if (!instance || !instance->has_method(method)) {
					continue;
				}
				const Variant result = rpc->callv(method, *request.getptr(k_params));
				Dictionary response;
				response[k_jsonrpc] = version;
				response[k_id] = *request.getptr(k_id);
				response[k_result] = result;
				results += int64_t(double(result));
				responses[i] = response;
			}
		}
	}
	benchmark::DoNotOptimize(results);
	free_object(rpc);
}
BENCHMARK(BM_JSONRPCValuesAndCallsOnly100x1000)->Unit(benchmark::kMillisecond);

// The two halves of the JSON work of the row above, for the profile: the batch read into
// values (and freed), and the batch's responses written with sorted keys.
void BM_JSONReadBatch100x1000(benchmark::State &p_state) {
	setup_engine();
	const String batch = String::utf8(batch_text().c_str());
	int64_t size = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < 1000; i++) {
			Variant parsed;
			String err;
			int line = 0;
			JSON::parse_text(batch, parsed, err, line);
			size += Array(parsed).size();
		}
	}
	benchmark::DoNotOptimize(size);
}
BENCHMARK(BM_JSONReadBatch100x1000)->Unit(benchmark::kMillisecond);

void BM_JSONWriteResponses100x1000(benchmark::State &p_state) {
	setup_engine();
	JSONRPC *rpc = new_object<JSONRPC>();
	Array responses;
	for (int i = 0; i < 100; i++) {
		responses.push_back(rpc->make_response(double(i * 4), double(i)));
	}
	size_t length = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < 1000; i++) {
			length += JSON::write_value(responses, String(), 0, true).length();
		}
	}
	benchmark::DoNotOptimize(length);
	free_object(rpc);
}
BENCHMARK(BM_JSONWriteResponses100x1000)->Unit(benchmark::kMillisecond);

void BM_PythonJSONRPCBatch100x1000(benchmark::State &p_state) {
	const std::string path = "/tmp/zarvo_bench_jsonrpc_batch_" + std::to_string(getpid()) + ".json";
	FILE *f = fopen(path.c_str(), "w");
	fputs(batch_text().c_str(), f);
	fclose(f);
	double ms = 0;
	for (auto _ : p_state) {
		const std::string command = "/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_net_modules.py < " + path;
		FILE *p = popen(command.c_str(), "r");
		if (!p || fscanf(p, "%lf", &ms) != 1) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_net_modules.py did not run");
			break;
		}
		pclose(p);
		p_state.SetIterationTime(ms / 1000.0);
	}
	unlink(path.c_str());
	p_state.counters["python_cpu_ms"] = ms;
}
BENCHMARK(BM_PythonJSONRPCBatch100x1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- WebRTC ----

// One end of a channel: packets put on it land in its peer's queue.
struct BenchChannel {
	WebRTCDataChannelInterface record = {};
	std::deque<std::vector<uint8_t>> queue;
	std::vector<uint8_t> current;
	BenchChannel *peer = nullptr;
	int id = 0;

	static BenchChannel *of(void *p_context) { return static_cast<BenchChannel *>(p_context); }

	BenchChannel() {
		record.context = this;
		record.get_packet = [](void *c, const uint8_t **r_buffer, int32_t *r_size) -> int32_t {
			BenchChannel *self = of(c);
			if (self->queue.empty()) {
				return ERR_UNAVAILABLE;
			}
			self->current.swap(self->queue.front());
			self->queue.pop_front();
			*r_buffer = self->current.data();
			*r_size = int32_t(self->current.size());
			return OK;
		};
		record.put_packet = [](void *c, const uint8_t *p_buffer, int32_t p_size) -> int32_t {
			of(c)->peer->queue.emplace_back(p_buffer, p_buffer + p_size);
			return OK;
		};
		record.get_available_packet_count = [](void *c) -> int32_t { return int32_t(of(c)->queue.size()); };
		record.get_ready_state = [](void *) -> int32_t { return WebRTCDataChannel::STATE_OPEN; };
		record.close = [](void *) {};
	}
};

struct BenchConnection {
	WebRTCPeerConnectionInterface record = {};
	std::vector<BenchChannel *> channels;

	BenchConnection() {
		record.context = this;
		record.get_connection_state = [](void *) -> int32_t { return WebRTCPeerConnection::STATE_NEW; };
		record.create_data_channel = [](void *c, const char *, const void *p_options) -> void * {
			BenchConnection *self = static_cast<BenchConnection *>(c);
			BenchChannel *channel = new BenchChannel;
			channel->id = int(static_cast<const Dictionary *>(p_options)->get("id", 0));
			self->channels.push_back(channel);
			Object *object = ClassDB::instance("WebRTCDataChannelZVNative");
			webrtc_attach_data_channel_interface(object, &channel->record);
			return object;
		};
		record.poll = [](void *) -> int32_t { return OK; };
		record.close = [](void *) {};
	}
};

std::vector<BenchConnection *> made_connections;

WebRTCLibraryRecord bench_library = {
	nullptr,
	[]() {},
	[](void *p_object) -> int32_t {
		BenchConnection *connection = new BenchConnection;
		made_connections.push_back(connection);
		webrtc_attach_peer_connection_interface(p_object, &connection->record);
		return OK;
	},
};

void join(BenchConnection *p_a, BenchConnection *p_b) {
	p_a->record.get_connection_state = [](void *) -> int32_t { return WebRTCPeerConnection::STATE_CONNECTED; };
	p_b->record.get_connection_state = p_a->record.get_connection_state;
	for (size_t i = 0; i < p_a->channels.size(); i++) {
		p_a->channels[i]->peer = p_b->channels[i];
		p_b->channels[i]->peer = p_a->channels[i];
	}
}

const int PACKETS = 100000;
// Packets sent in one frame, between two polls of the receiver.
const int PER_FRAME = 100;

void BM_WebRTCPeer100kPackets(benchmark::State &p_state) {
	setup_engine();
	webrtc_install_default_library(&bench_library);
	Ref<WebRTCMultiplayer> a;
	a.create_new();
	Ref<WebRTCMultiplayer> b;
	b.create_new();
	a->initialize(1);
	b->initialize(2);
	Ref<WebRTCPeerConnection> to_b(Object::cast_to<WebRTCPeerConnection>(ClassDB::instance("WebRTCPeerConnection")));
	BenchConnection *native_b = made_connections.back();
	Ref<WebRTCPeerConnection> to_a(Object::cast_to<WebRTCPeerConnection>(ClassDB::instance("WebRTCPeerConnection")));
	BenchConnection *native_a = made_connections.back();
	a->add_peer(to_b, 2);
	b->add_peer(to_a, 1);
	join(native_b, native_a);
	a->poll();
	b->poll();
	a->set_target_peer(2);
	const uint8_t payload[64] = {};
	int64_t bytes = 0;
	for (auto _ : p_state) {
		for (int frame = 0; frame < PACKETS / PER_FRAME; frame++) {
			for (int i = 0; i < PER_FRAME; i++) {
				a->put_packet(payload, sizeof(payload));
			}
			// As the multiplayer layer does once a frame: poll, then read all that waits.
			b->poll();
			while (b->get_available_packet_count() > 0) {
				const uint8_t *buffer = nullptr;
				int size = 0;
				if (b->get_packet(&buffer, size) == OK) {
					bytes += size;
				}
			}
		}
	}
	benchmark::DoNotOptimize(bytes);
	if (bytes != int64_t(p_state.iterations()) * PACKETS * int64_t(sizeof(payload))) {
		p_state.SkipWithError("packets were lost");
	}
	a->close();
	b->close();
	webrtc_install_default_library(nullptr);
}
BENCHMARK(BM_WebRTCPeer100kPackets)->Unit(benchmark::kMillisecond);

void BM_WebRTCRecordCalls100kPackets(benchmark::State &p_state) {
	BenchChannel sender;
	BenchChannel receiver;
	sender.peer = &receiver;
	receiver.peer = &sender;
	const WebRTCDataChannelInterface &out = sender.record;
	const WebRTCDataChannelInterface &in = receiver.record;
	const uint8_t payload[64] = {};
	int64_t bytes = 0;
	for (auto _ : p_state) {
		for (int frame = 0; frame < PACKETS / PER_FRAME; frame++) {
			for (int i = 0; i < PER_FRAME; i++) {
				out.put_packet(out.context, payload, sizeof(payload));
			}
			while (in.get_available_packet_count(in.context) > 0) {
				const uint8_t *buffer = nullptr;
				int32_t size = 0;
				if (in.get_packet(in.context, &buffer, &size) == OK) {
					bytes += size;
				}
			}
		}
	}
	benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_WebRTCRecordCalls100kPackets)->Unit(benchmark::kMillisecond);

// A fairer reference: the record calls that the round-robin read itself asks for, made
// directly. With one peer of three channels, a frame is one connection poll and state, a
// ready state per channel, then per packet the total (every channel's count), the
// channel walk (the first non-empty channel), the read, and the search for the next
// peer (the counts up to the first non-empty channel; all three after the last packet).
void BM_WebRTCRoundRobinRecordCalls100kPackets(benchmark::State &p_state) {
	BenchChannel sender;
	BenchChannel receivers[3];
	sender.peer = &receivers[0];
	BenchConnection connection;
	const WebRTCPeerConnectionInterface &conn = connection.record;
	const WebRTCDataChannelInterface &out = sender.record;
	const uint8_t payload[64] = {};
	int64_t bytes = 0;
	auto first_waiting = [&]() -> int {
		for (int c = 0; c < 3; c++) {
			if (receivers[c].record.get_available_packet_count(receivers[c].record.context)) {
				return c;
			}
		}
		return -1;
	};
	for (auto _ : p_state) {
		for (int frame = 0; frame < PACKETS / PER_FRAME; frame++) {
			for (int i = 0; i < PER_FRAME; i++) {
				out.put_packet(out.context, payload, sizeof(payload));
			}
			conn.poll(conn.context);
			int ready = conn.get_connection_state(conn.context);
			for (int c = 0; c < 3; c++) {
				ready += receivers[c].record.get_ready_state(receivers[c].record.context);
			}
			benchmark::DoNotOptimize(ready);
			bool current = first_waiting() >= 0;
			while (current) {
				int total = 0;
				for (int c = 0; c < 3; c++) {
					total += receivers[c].record.get_available_packet_count(receivers[c].record.context);
				}
				if (total <= 0) {
					break;
				}
				const int c = first_waiting();
				const uint8_t *buffer = nullptr;
				int32_t size = 0;
				if (receivers[c].record.get_packet(receivers[c].record.context, &buffer, &size) == OK) {
					bytes += size;
				}
				current = first_waiting() >= 0;
			}
		}
	}
	benchmark::DoNotOptimize(bytes);
	if (bytes != int64_t(p_state.iterations()) * PACKETS * int64_t(sizeof(payload))) {
		p_state.SkipWithError("packets were lost");
	}
}
BENCHMARK(BM_WebRTCRoundRobinRecordCalls100kPackets)->Unit(benchmark::kMillisecond);

// ---- UPnP ----

std::string gateway_ns;
bool gateway_up = false;

bool start_gateway() {
	static bool tried = false;
	if (tried) {
		return gateway_up;
	}
	tried = true;
	if (unshare(CLONE_NEWNET) != 0 || system("ip link set lo up") != 0) {
		return false;
	}
	gateway_ns = "zarvo_bench_upnp_" + std::to_string(getpid());
	const std::string dir = "/tmp/" + gateway_ns;
	const std::string script = "sh " ZARVO_UPNP_GATEWAY_SCRIPT " ";
	gateway_up = system(("mkdir -p " + dir + " && " + script + "start " + gateway_ns + " " + dir + " >/dev/null 2>&1").c_str()) == 0;
	atexit([]() {
		system(("sh " ZARVO_UPNP_GATEWAY_SCRIPT " stop " + gateway_ns + " >/dev/null 2>&1; rm -rf /tmp/" + gateway_ns).c_str());
	});
	return gateway_up;
}

void BM_UPNPDiscoverAndMap(benchmark::State &p_state) {
	setup_engine();
	if (!start_gateway()) {
		p_state.SkipWithError("no miniupnpd gateway (needs root for the namespaces)");
		return;
	}
	for (auto _ : p_state) {
		Ref<UPNP> upnp;
		upnp.create_new();
		upnp->set_discover_multicast_if("192.168.77.2");
		if (upnp->discover(2000) != UPNP::UPNP_RESULT_SUCCESS || upnp->add_port_mapping(40002, 0, "", "UDP") != UPNP::UPNP_RESULT_SUCCESS) {
			p_state.SkipWithError("mapping failed");
			break;
		}
		p_state.PauseTiming();
		upnp->delete_port_mapping(40002);
		p_state.ResumeTiming();
	}
}
BENCHMARK(BM_UPNPDiscoverAndMap)->Iterations(1)->Unit(benchmark::kMillisecond);

// upnpc runs as a child: its CPU time is the child's usage, reported as the manual time.
double child_cpu_seconds(const std::string &p_command) {
	rusage before = {};
	getrusage(RUSAGE_CHILDREN, &before);
	if (system(p_command.c_str()) != 0) {
		return -1;
	}
	rusage after = {};
	getrusage(RUSAGE_CHILDREN, &after);
	auto seconds = [](const timeval &p_tv) { return double(p_tv.tv_sec) + double(p_tv.tv_usec) / 1e6; };
	return seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
}

void BM_UpnpcAdd(benchmark::State &p_state) {
	if (!start_gateway()) {
		p_state.SkipWithError("no miniupnpd gateway (needs root for the namespaces)");
		return;
	}
	double cpu = 0;
	for (auto _ : p_state) {
		cpu = child_cpu_seconds("upnpc -m 192.168.77.2 -a 192.168.77.2 40003 40003 UDP >/dev/null 2>&1");
		if (cpu < 0) {
			p_state.SkipWithError("upnpc failed");
			break;
		}
		p_state.SetIterationTime(cpu);
		system("upnpc -m 192.168.77.2 -d 40003 UDP >/dev/null 2>&1");
	}
	p_state.counters["upnpc_cpu_ms"] = cpu * 1000.0;
}
BENCHMARK(BM_UpnpcAdd)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
