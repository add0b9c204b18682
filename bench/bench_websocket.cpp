/*
 * Runs the same batched traffic through the engine's WebSocket classes and through bare wslay
 * contexts on loopback sockets, and starts a Python process for a third reference. The engine
 * cases call setup_engine, listen on a port from free_port and poll until connected, all before
 * the timed loop. On the wslay side, plain_init ties a socket from tcp_pair to a PlainEnd,
 * plain_poll moves the bytes and on_message counts or forwards. Both ends of those connections
 * live in one thread, so their wait loops must keep polling both sides or they would not end.
 */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wslay/wslay.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "modules/mbedtls/register_types.h"
#include "modules/websocket/register_types.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_server.h"
#include "scene/scene_string_names.h"

// The WebSocket classes on 127.0.0.1 against references in the same run, CPU time:
// - 100,000 binary messages of 1 KiB echoed, client and server in this thread, against a
//   plain wslay event loop (libwslay-dev) on a TCP pair of its own, the same batches;
// - the same echo (10,000 messages: the reference is slow) against python3-websockets'
//   server and client in one process, whose CPU time the kernel accounts;
// - 8 relay clients, one sending 10,000 broadcasts that the server relays to the 7 others
//   and keeps itself, against a plain wslay relay of 8 connections.
// Every sender waits for a batch of 32 to arrive before the next.

namespace {

const int MESSAGE_SIZE = 1024;
// Half of what an input buffer of the default 64 KiB holds, so nothing is dropped.
const int BATCH = 32;
// At 32 a batch this is 3125 full batches. The 10,000 of the smaller runs gives 312 full ones,
// 9984 messages, and a last batch of 16, hence the minimum of BATCH and what is left in each
// sender.
const int ECHOES = 100000;
const int PYTHON_ECHOES = 10000;
const int BROADCASTS = 10000;
const int RELAY_CLIENTS = 8;

// Receives the server's client_connected signal and keeps the ids in order of arrival. ours_echo
// needs the id to ask the server for its peer, and takes a non-empty list as the sign that the
// server has accepted the client.
class BenchWebSocketIds : public Object {
	ZARVO_CLASS(BenchWebSocketIds, Object);

public:
	std::vector<int> ids;
	void on_client_connected(int p_id, const String &) { ids.push_back(p_id); }
	// The signal finds its target by name, so this string must match the one given to connect in
	// ours_echo.
	static void register_methods() { ClassDB::bind_method("on_client_connected", &BenchWebSocketIds::on_client_connected); }
};

// Google Benchmark may call a benchmark function several times while it settles on an iteration
// count, so the flag lets only the first call do the work. The name tables come before class
// registration, which files classes and methods under names.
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
	ClassDB::class_exists("Object");
	register_mbedtls_types();
	register_websocket_classes();
	ClassDB::register_class<BenchWebSocketIds>();
}

// Derives a port from the process id without testing it; listen_on_loopback finds out by trying. A
// process cycles through a block of four: for pid 1234, 1234 % 500 is 234, which gives 30936 to
// 30939. Results stay within 30000 to 31999.
int free_port() {
	static int step = 0;
	return 30000 + int(getpid() % 500) * 4 + step++ % 4;
}

// ---- Ours ----

// The port the server listens on, on 127.0.0.1.
int listen_on_loopback(WSLServer *p_server, bool p_multiplayer) {
	p_server->set_bind_ip(IP_Address("127.0.0.1"));
	// Eight attempts go twice round the four ports that free_port cycles through. A result of 0
	// means that none could be opened.
	for (int attempt = 0; attempt < 8; attempt++) {
		const int candidate = free_port();
		if (p_server->listen(candidate, Vector<String>(), p_multiplayer) == OK) {
			return candidate;
		}
	}
	return 0;
}

void ours_echo(benchmark::State &p_state) {
	setup_engine();
	Ref<WSLServer> server = Ref<WSLServer>(static_cast<WSLServer *>(WSLServer::create()));
	const int port = listen_on_loopback(server.ptr(), false);
	BenchWebSocketIds *ids = new_object<BenchWebSocketIds>();
	server->connect("client_connected", ids, "on_client_connected");
	Ref<WSLClient> client = Ref<WSLClient>(static_cast<WSLClient *>(WSLClient::create()));
	client->connect_to_url(String(("ws://127.0.0.1:" + std::to_string(port) + "/").c_str()));
	// The handshake advances only while both sides are polled in turn. Both conditions are tested
	// because the two ends need not learn of the connection in the same round.
	while (ids->ids.empty() || client->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
		server->poll();
		client->poll();
	}
	// Seen from the client, the server is peer 1; the server knows the client by the id that the
	// signal reported.
	Ref<WebSocketPeer> to_server = client->get_peer(1);
	Ref<WebSocketPeer> to_client = server->get_peer(ids->ids[0]);
	const int count = int(p_state.range(0));
	const std::vector<uint8_t> payload(MESSAGE_SIZE, 7);
	for (auto _ : p_state) {
		int sent = 0;
		while (sent < count) {
			const int batch = std::min(BATCH, count - sent);
			for (int i = 0; i < batch; i++) {
				to_server->put_packet(payload.data(), MESSAGE_SIZE);
			}
			// A batch ends when its echoes are back, not when it is sent. The server returns each
			// packet straight from the buffer get_packet handed out, before it asks for the next.
			// A dropped message would keep this loop running, which is why the size of BATCH
			// matters.
			int echoed = 0;
			while (echoed < batch) {
				server->poll();
				const uint8_t *data = nullptr;
				int size = 0;
				while (to_client->get_packet(&data, size) == OK) {
					to_client->put_packet(data, size);
				}
				client->poll();
				while (to_server->get_packet(&data, size) == OK) {
					echoed++;
				}
			}
			sent += batch;
		}
	}
	// Both ends are shut down first, so the signal's receiver is freed only after the server has
	// stopped.
	client->disconnect_from_host();
	server->stop();
	free_object(ids);
	p_state.SetItemsProcessed(p_state.iterations() * count);
}

// Multiplayer mode is on at both ends, so the forwarding happens inside the server's own polling;
// this function only sends from client 0 and counts what arrives.
void ours_relay(benchmark::State &p_state) {
	setup_engine();
	Ref<WSLServer> server = Ref<WSLServer>(static_cast<WSLServer *>(WSLServer::create()));
	const int port = listen_on_loopback(server.ptr(), true);
	std::vector<Ref<WSLClient>> clients;
	for (int i = 0; i < RELAY_CLIENTS; i++) {
		Ref<WSLClient> client = Ref<WSLClient>(static_cast<WSLClient *>(WSLClient::create()));
		client->connect_to_url(String(("ws://127.0.0.1:" + std::to_string(port) + "/").c_str()), Vector<String>(), true);
		clients.push_back(client);
	}
	bool ready = false;
	while (!ready) {
		server->poll();
		ready = true;
		for (Ref<WSLClient> &client : clients) {
			client->poll();
			// An id above 1 shows that the client has been given its own, 1 being the server's.
			// The poll stands apart from this test, so one late client doesn't keep the others
			// from being polled.
			ready = ready && client->get_unique_id() > 1;
		}
	}
	// Every client hears of every other before the sends start.
	for (int i = 0; i < 200; i++) {
		server->poll();
		for (Ref<WSLClient> &client : clients) {
			client->poll();
		}
	}
	const std::vector<uint8_t> payload(MESSAGE_SIZE, 3);
	// Target 0 means everybody, the server included, so the server's copies are awaited below as
	// well.
	clients[0]->set_target_peer(0);
	for (auto _ : p_state) {
		int sent = 0;
		while (sent < BROADCASTS) {
			const int batch = std::min(BATCH, BROADCASTS - sent);
			for (int i = 0; i < batch; i++) {
				clients[0]->put_packet(payload.data(), MESSAGE_SIZE);
			}
			// Slots 1 to 7 count the receiving clients and slot 8 the server; slot 0, the
			// sender's, stays at zero. A full batch is over when these eight counts have each
			// reached 32, 256 arrivals in total.
			std::vector<int> got(RELAY_CLIENTS + 1, 0);
			bool all = false;
			while (!all) {
				server->poll();
				const uint8_t *data = nullptr;
				int size = 0;
				while (server->get_available_packet_count() > 0 && server->get_packet(&data, size) == OK) {
					got[RELAY_CLIENTS]++;
				}
				all = got[RELAY_CLIENTS] >= batch;
				for (int c = 1; c < RELAY_CLIENTS; c++) {
					clients[c]->poll();
					while (clients[c]->get_available_packet_count() > 0 && clients[c]->get_packet(&data, size) == OK) {
						got[c]++;
					}
					all = all && got[c] >= batch;
				}
				clients[0]->poll();
			}
			sent += batch;
		}
	}
	for (Ref<WSLClient> &client : clients) {
		client->disconnect_from_host();
	}
	server->stop();
	// Counts broadcasts sent, not the eight deliveries each one causes; plain_relay does the same,
	// so the rates compare.
	p_state.SetItemsProcessed(p_state.iterations() * BROADCASTS);
}

// ---- Plain wslay ----

struct PlainEnd {
	// A PlainEnd must keep its address after plain_init, because wslay holds a pointer to it and
	// passes it to the callbacks as p_user. From then on it owns the socket, which plain_free
	// closes.
	int fd = -1;
	wslay_event_context_ptr ctx = nullptr;
	// Must not be zero: the shifts and xors in plain_genmask would then yield nothing but zeros.
	uint32_t mask_state = 0x9E3779B9u;
	std::function<void(const uint8_t *, size_t)> on_message;
};

// wslay expects -1 together with an error code. WOULDBLOCK merely ends the current receive and
// leaves the context usable, so an empty socket must report that and not a failure.
ssize_t plain_recv(wslay_event_context_ptr p_ctx, uint8_t *p_buf, size_t p_len, int, void *p_user) {
	PlainEnd *end = static_cast<PlainEnd *>(p_user);
	const ssize_t got = recv(end->fd, p_buf, p_len, 0);
	if (got < 0) {
		wslay_event_set_error(p_ctx, (errno == EAGAIN || errno == EWOULDBLOCK) ? WSLAY_ERR_WOULDBLOCK : WSLAY_ERR_CALLBACK_FAILURE);
		return -1;
	}
	// Zero from recv means the peer has closed its side; no more bytes will come, so this is a
	// failure and not a reason to wait.
	if (got == 0) {
		wslay_event_set_error(p_ctx, WSLAY_ERR_CALLBACK_FAILURE);
		return -1;
	}
	return got;
}

// The socket may take fewer bytes than offered; the returned count tells wslay where to resume.
// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
// the process.
ssize_t plain_send(wslay_event_context_ptr p_ctx, const uint8_t *p_data, size_t p_len, int, void *p_user) {
	PlainEnd *end = static_cast<PlainEnd *>(p_user);
	const ssize_t sent = send(end->fd, p_data, p_len, MSG_NOSIGNAL);
	if (sent < 0) {
		wslay_event_set_error(p_ctx, (errno == EAGAIN || errno == EWOULDBLOCK) ? WSLAY_ERR_WOULDBLOCK : WSLAY_ERR_CALLBACK_FAILURE);
		return -1;
	}
	return sent;
}

// Used by the client ends only, since the protocol masks frames from client to server and not the
// other way. Each byte takes one step of the state and keeps its low 8 bits, so a 4-byte masking
// key costs four steps.
int plain_genmask(wslay_event_context_ptr, uint8_t *p_buf, size_t p_len, void *p_user) {
	// xorshift: far cheaper than a cryptographic generator, so the reference is favoured.
	PlainEnd *end = static_cast<PlainEnd *>(p_user);
	for (size_t i = 0; i < p_len; i++) {
		end->mask_state ^= end->mask_state << 13;
		end->mask_state ^= end->mask_state >> 17;
		end->mask_state ^= end->mask_state << 5;
		p_buf[i] = uint8_t(end->mask_state);
	}
	return 0;
}

// Text and control messages are passed over, as is a binary one that arrives while no handler is
// set.
void plain_message(wslay_event_context_ptr, const wslay_event_on_msg_recv_arg *p_arg, void *p_user) {
	PlainEnd *end = static_cast<PlainEnd *>(p_user);
	if (p_arg->opcode == WSLAY_BINARY_FRAME && end->on_message) {
		end->on_message(p_arg->msg, p_arg->msg_length);
	}
}

// The contexts start directly on WebSocket frames, with no HTTP upgrade before them. The three
// null callbacks are the per-frame ones; only whole messages matter here.
void plain_init(PlainEnd &r_end, int p_fd, bool p_server) {
	static const wslay_event_callbacks callbacks = { plain_recv, plain_send, plain_genmask, nullptr, nullptr, nullptr, plain_message };
	r_end.fd = p_fd;
	// Without non-blocking mode, recv on an empty socket would stop the one thread that also has
	// to write to the other end.
	fcntl(p_fd, F_SETFL, fcntl(p_fd, F_GETFL) | O_NONBLOCK);
	const int one = 1;
	setsockopt(p_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
	if (p_server) {
		wslay_event_context_server_init(&r_end.ctx, &callbacks, &r_end);
	} else {
		wslay_event_context_client_init(&r_end.ctx, &callbacks, &r_end);
	}
}

void plain_free(PlainEnd &r_end) {
	wslay_event_context_free(r_end.ctx);
	close(r_end.fd);
}

// Receiving comes first, so replies that on_message queues during it go out in the same call.
void plain_poll(PlainEnd &r_end) {
	wslay_event_recv(r_end.ctx);
	wslay_event_send(r_end.ctx);
}

// Tries to send at once; whatever the socket doesn't take stays queued for a later plain_poll.
void plain_put(PlainEnd &r_end, const uint8_t *p_data, size_t p_len) {
	wslay_event_msg message = { WSLAY_BINARY_FRAME, p_data, p_len };
	wslay_event_queue_msg(r_end.ctx, &message);
	wslay_event_send(r_end.ctx);
}

// A connected TCP pair on 127.0.0.1: client end, server end.
bool tcp_pair(int &r_client, int &r_server) {
	const int listener = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	// The port in addr is 0, so bind lets the kernel pick a free one, and getsockname writes it
	// back into addr for the connect below.
	if (bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(listener, 1) != 0 ||
			getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
		close(listener);
		return false;
	}
	r_client = socket(AF_INET, SOCK_STREAM, 0);
	// One thread can play both ends because the kernel completes the handshake from the listen
	// backlog, before accept is called.
	if (connect(r_client, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
		close(listener);
		return false;
	}
	r_server = accept(listener, nullptr, nullptr);
	close(listener);
	return r_server >= 0;
}

void plain_echo(benchmark::State &p_state) {
	int client_fd = -1;
	int server_fd = -1;
	if (!tcp_pair(client_fd, server_fd)) {
		p_state.SkipWithError("no TCP pair");
		return;
	}
	PlainEnd client;
	PlainEnd server;
	plain_init(client, client_fd, false);
	plain_init(server, server_fd, true);
	int echoed = 0;
	// Runs inside the server's receive and only queues; the send half of plain_poll writes the
	// replies. wslay copies the bytes when queueing, so p_data need not outlive the callback.
	server.on_message = [&](const uint8_t *p_data, size_t p_len) {
		wslay_event_msg message = { WSLAY_BINARY_FRAME, p_data, p_len };
		wslay_event_queue_msg(server.ctx, &message);
	};
	client.on_message = [&](const uint8_t *, size_t) { echoed++; };
	const int count = int(p_state.range(0));
	const std::vector<uint8_t> payload(MESSAGE_SIZE, 7);
	for (auto _ : p_state) {
		int sent = 0;
		while (sent < count) {
			const int batch = std::min(BATCH, count - sent);
			for (int i = 0; i < batch; i++) {
				plain_put(client, payload.data(), MESSAGE_SIZE);
			}
			// Resetting after the sends loses nothing: plain_put never receives, so no echo of
			// this batch has been counted yet.
			echoed = 0;
			while (echoed < batch) {
				plain_poll(server);
				plain_poll(client);
			}
			sent += batch;
		}
	}
	plain_free(client);
	plain_free(server);
	p_state.SetItemsProcessed(p_state.iterations() * count);
}

void plain_relay(benchmark::State &p_state) {
	// Both vectors get their full size here and must not grow, as the contexts point at their
	// elements. links[i] is the server end of clients[i].
	std::vector<PlainEnd> clients(RELAY_CLIENTS);
	std::vector<PlainEnd> links(RELAY_CLIENTS);
	std::vector<int> got(RELAY_CLIENTS + 1, 0);
	for (int i = 0; i < RELAY_CLIENTS; i++) {
		int c = -1;
		int s = -1;
		if (!tcp_pair(c, s)) {
			p_state.SkipWithError("no TCP pair");
			return;
		}
		plain_init(clients[i], c, false);
		plain_init(links[i], s, true);
		clients[i].on_message = [&got, i](const uint8_t *, size_t) { got[i]++; };
		// The relay's work: read the 9-byte header and forward to every other client.
		links[i].on_message = [&links, &got, i](const uint8_t *p_data, size_t p_len) {
			if (p_len < 9) {
				return;
			}
			got[RELAY_CLIENTS]++;
			for (int j = 0; j < RELAY_CLIENTS; j++) {
				if (j != i) {
					wslay_event_msg message = { WSLAY_BINARY_FRAME, p_data, p_len };
					wslay_event_queue_msg(links[j].ctx, &message);
					wslay_event_send(links[j].ctx);
				}
			}
		};
	}
	// 9 + 1024 = 1033 bytes, which the relay forwards whole, header included.
	std::vector<uint8_t> message(9 + MESSAGE_SIZE, 3);
	message[0] = 0;
	for (auto _ : p_state) {
		int sent = 0;
		while (sent < BROADCASTS) {
			const int batch = std::min(BATCH, BROADCASTS - sent);
			for (int i = 0; i < batch; i++) {
				plain_put(clients[0], message.data(), message.size());
			}
			std::fill(got.begin(), got.end(), 0);
			bool all = false;
			while (!all) {
				for (PlainEnd &link : links) {
					plain_poll(link);
				}
				all = got[RELAY_CLIENTS] >= batch;
				for (int c = 1; c < RELAY_CLIENTS; c++) {
					plain_poll(clients[c]);
					all = all && got[c] >= batch;
				}
				plain_poll(clients[0]);
			}
			sent += batch;
		}
	}
	for (int i = 0; i < RELAY_CLIENTS; i++) {
		plain_free(clients[i]);
		plain_free(links[i]);
	}
	p_state.SetItemsProcessed(p_state.iterations() * BROADCASTS);
}

// ---- python3-websockets ----

void python_echo(benchmark::State &p_state) {
	const int count = int(p_state.range(0));
	for (auto _ : p_state) {
		const std::string port = std::to_string(free_port() + 2000);
		const std::string count_text = std::to_string(count);
		const std::string size_text = std::to_string(MESSAGE_SIZE);
		// The strings are built before the fork, so the child has nothing to do but exec.
		const std::string script = std::string(ZARVO_WEBSOCKET_BENCH_DIR) + "/websocket_bench_echo.py";
		const pid_t pid = fork();
		if (pid == 0) {
			execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), count_text.c_str(), size_text.c_str(),
					static_cast<char *>(nullptr));
			// Reached only if execl fails. _exit skips the exit handlers and stream flushing
			// inherited from the parent, and the non-zero status makes the parent report the
			// error.
			_exit(127);
		}
		int status = 0;
		rusage usage;
		if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			p_state.SkipWithError("the python3-websockets reference failed");
			return;
		}
		// User plus system time of the child's whole life, interpreter start included. With 2 s
		// and 300,000 us of user time and 0 s and 150,000 us of system time, this gives 2.45 s.
		p_state.SetIterationTime(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
				double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
	}
	p_state.SetItemsProcessed(p_state.iterations() * count);
}

} // namespace

// Arg sets the message count that the echo functions read through range(0). ours_echo is
// registered twice, once for each reference's count.
BENCHMARK(ours_echo)->Arg(ECHOES)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(plain_echo)->Arg(ECHOES)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(ours_echo)->Arg(PYTHON_ECHOES)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// The child's CPU time, reported as the iteration's time.
BENCHMARK(python_echo)->Arg(PYTHON_ECHOES)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// The relays take no Arg; their load is fixed by BROADCASTS.
BENCHMARK(ours_relay)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(plain_relay)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
