#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/compression.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "scene/scene_string_names.h"

// The ENet multiplayer peer on the loopback against plain ENet (Debian's libenet with
// its own platform layer) in the same run, each side in processes of its own, as CPU
// time (user + system) from the kernel's accounting of each process:
// - 100,000 reliable packets of 64 payload bytes from a client to a server, against two
//   plain ENet programs that send the same 72-byte packets in the same loop shapes;
// - 8 stock clients (python3-enet), one of them sending 10,000 reliable broadcasts that
//   the server relays to the 7 others, against a plain ENet relay loop;
// - the peer's compressor on one datagram, against Compression on the same bytes;
// - a busy server: 32 stock clients, one of them sending 2,000 reliable broadcasts that
//   the server relays to the 31 others, whose acknowledgements come back in bursts: the
//   datagrams the kernel dropped for a full receive queue (RcvbufErrors of
//   /proc/net/snmp, counted for the whole machine, so other programs' drops count too)
//   during the session, against the plain ENet relay loop.
// Medians of five interleaved rounds (three for the busy server); the ratios are ours
// over the reference.

namespace {

const int PACKETS = 100000;
const int BROADCASTS = 10000;
const int RECEIVERS = 7;
const int ROUNDS = 5;
const int BUSY_CLIENTS = 32;
const int BUSY_BROADCASTS = 2000;
const int BUSY_ROUNDS = 3;

class RelayCounter : public Object {
	ZARVO_CLASS(RelayCounter, Object);

public:
	int came = 0;
	int went = 0;
	void on_connected(int) { came++; }
	void on_disconnected(int) { went++; }
	static void register_methods() {
		ClassDB::bind_method("on_connected", &RelayCounter::on_connected);
		ClassDB::bind_method("on_disconnected", &RelayCounter::on_disconnected);
	}
};

void setup_engine() {
	static bool done = false;
	if (done) {
		return;
	}
	done = true;
	StringName::setup();
	CoreNameTable::create();
	SceneStringNames::create();
	PoolAllocationTable::create();
	ClassDB::register_class<NetworkedMultiplayerENet>();
	ClassDB::register_class<RelayCounter>();
}

double cpu_seconds(const rusage &p_usage) {
	return double(p_usage.ru_utime.tv_sec + p_usage.ru_stime.tv_sec) + double(p_usage.ru_utime.tv_usec + p_usage.ru_stime.tv_usec) / 1e6;
}

pid_t fork_role(const std::function<int()> &p_role) {
	const pid_t pid = fork();
	if (pid == 0) {
		_exit(p_role());
	}
	return pid;
}

pid_t spawn(const std::vector<std::string> &p_args) {
	const pid_t pid = fork();
	if (pid == 0) {
		std::vector<char *> argv;
		for (const std::string &a : p_args) {
			argv.push_back(const_cast<char *>(a.c_str()));
		}
		argv.push_back(nullptr);
		execv(argv[0], argv.data());
		_exit(127);
	}
	return pid;
}

// The child's CPU seconds, or a negative value when it failed.
double wait_cpu(pid_t p_pid) {
	int status = 0;
	rusage usage;
	if (wait4(p_pid, &status, 0, &usage) != p_pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		return -1;
	}
	return cpu_seconds(usage);
}

double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

int next_port() {
	static int step = 0;
	return 10000 + int(getpid() % 1000) * 8 + step++ % 8;
}

// Our side: the same loops as the reference programs, through the multiplayer peer.
int ours_sink(int p_port, int p_count) {
	Ref<NetworkedMultiplayerENet> server;
	server.create_new();
	if (server->create_server(p_port, 4) != OK) {
		return 1;
	}
	int got = 0;
	while (got < p_count) {
		server->poll();
		const bool any = server->get_available_packet_count() > 0;
		while (server->get_available_packet_count() > 0) {
			const uint8_t *buffer;
			int size;
			server->get_packet(&buffer, size);
			got++;
		}
		if (!any) {
			usleep(100);
		}
	}
	server->close_connection(0);
	return 0;
}

int ours_source(int p_port, int p_count) {
	Ref<NetworkedMultiplayerENet> client;
	client.create_new();
	if (client->create_client("127.0.0.1", p_port) != OK) {
		return 1;
	}
	while (client->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
		client->poll();
		usleep(100);
	}
	uint8_t payload[64];
	memset(payload, 7, sizeof(payload));
	client->set_target_peer(1);
	for (int i = 0; i < p_count && client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED; i++) {
		client->put_packet(payload, sizeof(payload));
		if (i % 16 == 15) {
			client->poll();
		}
	}
	while (client->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
		client->poll();
		usleep(100);
	}
	return 0;
}

int ours_relay(int p_port, int p_clients) {
	Ref<NetworkedMultiplayerENet> server;
	server.create_new();
	if (server->create_server(p_port, p_clients) != OK) {
		return 1;
	}
	RelayCounter *counter = new_object<RelayCounter>();
	server->connect("peer_connected", counter, "on_connected");
	server->connect("peer_disconnected", counter, "on_disconnected");
	while (counter->came < p_clients || counter->went < counter->came) {
		server->poll();
		const bool any = server->get_available_packet_count() > 0;
		while (server->get_available_packet_count() > 0) {
			const uint8_t *buffer;
			int size;
			server->get_packet(&buffer, size);
		}
		if (!any) {
			usleep(100);
		}
	}
	server->close_connection(0);
	return 0;
}

std::string reference_program() {
	return ZARVO_ENET_BENCH_REFERENCE;
}

std::string relay_client_script() {
	return std::string(ZARVO_ENET_BENCH_DIR) + "/enet_bench_relay_client.py";
}

// One transfer; the CPU seconds of both processes, negative on failure.
double run_transfer(bool p_ours) {
	const int port = next_port();
	pid_t server, client;
	if (p_ours) {
		server = fork_role([&]() { return ours_sink(port, PACKETS); });
		usleep(50000);
		client = fork_role([&]() { return ours_source(port, PACKETS); });
	} else {
		server = spawn({ reference_program(), "sink", std::to_string(port), std::to_string(PACKETS) });
		usleep(50000);
		client = spawn({ reference_program(), "source", std::to_string(port), std::to_string(PACKETS) });
	}
	const double c = wait_cpu(client);
	const double s = wait_cpu(server);
	return c < 0 || s < 0 ? -1 : c + s;
}

// The kernel's count of UDP datagrams dropped for a full receive queue; -1 when unknown.
long long udp_receive_buffer_errors() {
	FILE *f = fopen("/proc/net/snmp", "r");
	if (!f) {
		return -1;
	}
	// Two "Udp:" lines: the column names, then the values.
	char names[1024] = { 0 }, line[1024];
	long long result = -1;
	while (fgets(line, sizeof(line), f)) {
		if (strncmp(line, "Udp:", 4) != 0) {
			continue;
		}
		if (!names[0]) {
			memcpy(names, line, sizeof(names));
			continue;
		}
		char *name_save = nullptr, *value_save = nullptr;
		char *name = strtok_r(names, " \n", &name_save);
		char *value = strtok_r(line, " \n", &value_save);
		while (name && value) {
			if (strcmp(name, "RcvbufErrors") == 0) {
				result = atoll(value);
				break;
			}
			name = strtok_r(nullptr, " \n", &name_save);
			value = strtok_r(nullptr, " \n", &value_save);
		}
		break;
	}
	fclose(f);
	return result;
}

// One relay session of p_receivers receivers and one sender of p_broadcasts; the relay's
// CPU seconds in r_relay, every process's in the result.
double run_relay(bool p_ours, double &r_relay, int p_receivers = RECEIVERS, int p_broadcasts = BROADCASTS) {
	const int port = next_port();
	const int clients = p_receivers + 1;
	pid_t relay;
	if (p_ours) {
		relay = fork_role([&]() { return ours_relay(port, clients); });
	} else {
		relay = spawn({ reference_program(), "relay", std::to_string(port), std::to_string(clients) });
	}
	usleep(50000);
	std::vector<pid_t> receivers;
	for (int i = 0; i < p_receivers; i++) {
		receivers.push_back(spawn({ "/usr/bin/python3", relay_client_script(), "recv", std::to_string(port), std::to_string(3 + i),
				std::to_string(p_broadcasts) }));
	}
	usleep(500000 + 20000 * p_receivers);
	const pid_t sender = spawn({ "/usr/bin/python3", relay_client_script(), "send", std::to_string(port), "2", std::to_string(p_broadcasts) });
	double total = 0;
	bool failed = false;
	for (pid_t pid : receivers) {
		const double t = wait_cpu(pid);
		failed = failed || t < 0;
		total += t;
	}
	const double t = wait_cpu(sender);
	failed = failed || t < 0;
	total += t;
	r_relay = wait_cpu(relay);
	failed = failed || r_relay < 0;
	return failed ? -1 : total + r_relay;
}

void report(benchmark::State &p_state, const char *p_name, const std::vector<double> &p_ours, const std::vector<double> &p_reference) {
	const double ours = median(p_ours), reference = median(p_reference);
	p_state.counters[std::string(p_name) + "_ours_s"] = ours;
	p_state.counters[std::string(p_name) + "_ref_s"] = reference;
	p_state.counters[std::string(p_name) + "_ratio"] = ours / reference;
}

void BM_ReliableTransfer(benchmark::State &p_state) {
	setup_engine();
	for (auto _ : p_state) {
		std::vector<double> ours, reference;
		for (int round = 0; round < ROUNDS; round++) {
			// Interleaved, the first of each pair alternating.
			for (int side = 0; side < 2; side++) {
				const bool is_ours = (side + round) % 2 == 0;
				const double t = run_transfer(is_ours);
				if (t < 0) {
					p_state.SkipWithError("a transfer failed");
					return;
				}
				(is_ours ? ours : reference).push_back(t);
			}
		}
		report(p_state, "transfer", ours, reference);
	}
}

void BM_RelayedBroadcasts(benchmark::State &p_state) {
	setup_engine();
	if (system("/usr/bin/python3 -c 'import enet' >/dev/null 2>&1") != 0) {
		p_state.SkipWithError("python3-enet is not installed");
		return;
	}
	for (auto _ : p_state) {
		std::vector<double> ours, reference, ours_all, reference_all;
		for (int round = 0; round < ROUNDS; round++) {
			for (int side = 0; side < 2; side++) {
				const bool is_ours = (side + round) % 2 == 0;
				double relay = 0;
				const double all = run_relay(is_ours, relay);
				if (all < 0) {
					p_state.SkipWithError("a relay session failed");
					return;
				}
				(is_ours ? ours : reference).push_back(relay);
				(is_ours ? ours_all : reference_all).push_back(all);
			}
		}
		report(p_state, "relay", ours, reference);
		report(p_state, "all_processes", ours_all, reference_all);
	}
}

void BM_BusyServerKernelDrops(benchmark::State &p_state) {
	setup_engine();
	if (system("/usr/bin/python3 -c 'import enet' >/dev/null 2>&1") != 0) {
		p_state.SkipWithError("python3-enet is not installed");
		return;
	}
	if (udp_receive_buffer_errors() < 0) {
		p_state.SkipWithError("/proc/net/snmp has no UDP receive buffer errors to read");
		return;
	}
	for (auto _ : p_state) {
		std::vector<double> ours, reference, ours_relay, reference_relay;
		for (int round = 0; round < BUSY_ROUNDS; round++) {
			for (int side = 0; side < 2; side++) {
				const bool is_ours = (side + round) % 2 == 0;
				const long long before = udp_receive_buffer_errors();
				double relay = 0;
				const double all = run_relay(is_ours, relay, BUSY_CLIENTS - 1, BUSY_BROADCASTS);
				const long long after = udp_receive_buffer_errors();
				if (all < 0) {
					p_state.SkipWithError("a busy relay session failed");
					return;
				}
				(is_ours ? ours : reference).push_back(double(after - before));
				(is_ours ? ours_relay : reference_relay).push_back(relay);
			}
		}
		p_state.counters["drops_ours"] = median(ours);
		p_state.counters["drops_ref"] = median(reference);
		report(p_state, "busy_relay", ours_relay, reference_relay);
	}
}

double thread_cpu_now() {
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A datagram as ENet hands it to the compressor: a command header and a payload with
// the repetition of game state (positions that change little), in three buffers.
void BM_DatagramCompression(benchmark::State &p_state) {
	setup_engine();
	const NetworkedMultiplayerENet::CompressionMode mode = NetworkedMultiplayerENet::CompressionMode(p_state.range(0));
	const int compression_mode = mode == NetworkedMultiplayerENet::COMPRESS_ZSTD ? Compression::MODE_ZSTD : Compression::MODE_FASTLZ;
	std::vector<uint8_t> bytes(1200);
	for (size_t i = 0; i < bytes.size(); i++) {
		bytes[i] = uint8_t((i % 16 < 8) ? i / 16 : (i * 7) % 5);
	}
	const ENetBuffer buffers[] = { { bytes.data(), 12 }, { bytes.data() + 12, 36 }, { bytes.data() + 48, bytes.size() - 48 } };
	Ref<NetworkedMultiplayerENet> peer;
	peer.create_new();
	peer->set_compression_mode(mode);
	if (peer->create_server(0) != OK) {
		p_state.SkipWithError("no session");
		return;
	}
	ENetCompressor compressor = peer->get_host()->compressor;
	std::vector<uint8_t> out(4096), dst(size_t(Compression::get_max_compressed_buffer_size(int(bytes.size()), compression_mode)));
	const int CALLS = 20000;
	for (auto _ : p_state) {
		std::vector<double> ours, reference;
		size_t sizes = 0;
		for (int round = 0; round < ROUNDS; round++) {
			for (int side = 0; side < 2; side++) {
				const bool is_ours = (side + round) % 2 == 0;
				const double start = thread_cpu_now();
				for (int i = 0; i < CALLS; i++) {
					if (is_ours) {
						sizes += compressor.compress(compressor.context, buffers, 3, bytes.size(), out.data(), out.size());
					} else {
						sizes += size_t(Compression::compress(dst.data(), bytes.data(), int(bytes.size()), compression_mode));
					}
				}
				(is_ours ? ours : reference).push_back((thread_cpu_now() - start) / CALLS);
			}
		}
		benchmark::DoNotOptimize(sizes);
		report(p_state, "per_datagram", ours, reference);
	}
	peer->close_connection(0);
}

} // namespace

BENCHMARK(BM_ReliableTransfer)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RelayedBroadcasts)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BusyServerKernelDrops)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DatagramCompression)->Arg(NetworkedMultiplayerENet::COMPRESS_ZSTD)->Arg(NetworkedMultiplayerENet::COMPRESS_FASTLZ)->Iterations(1);
