/*
 * Measures loopback throughput with four benchmarks, each of which opens its own sockets before
 * the timed loop, so only the transfer is timed. Sender and receiver share one thread: an
 * iteration sends, then spins on reads until the expected amount has arrived, and the stream
 * versions interleave the two. The peer versions probe a fixed range of ports, while the plain
 * ones bind port 0 and ask the kernel which port it chose. Byte counts come from the same
 * constants on both sides, so the reported rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer_tcp.h"
#include "core/os/memory.h"

// The UDP and TCP peers on loopback against the same traffic through plain BSD sockets,
// in the same run: batches of 512-byte datagrams sent and then all received, and a bulk
// transfer in 64 KiB writes, each read whole on the other side. Both sides poll
// non-blocking sockets the same way, so the difference is the peers' own work.

namespace {

const int DATAGRAM = 512;
// A batch is 32 * 512 = 16384 bytes of payload, far below the 1 << 20 asked for as receive buffer.
// Keep it that way when raising either number: the receive loops end only once BATCH datagrams
// have arrived.
const int BATCH = 32;
const int CHUNK = 64 * 1024;

const IP_Address loopback(String("127.0.0.1"));

sockaddr_in loopback_addr(uint16_t p_port) {
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_port = htons(p_port);
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	return a;
}

// Gives the port the kernel assigned after a bind to port 0, converted from network to host order,
// ready to pass back to loopback_addr.
uint16_t bound_port(int p_fd) {
	sockaddr_in a;
	socklen_t len = sizeof(a);
	getsockname(p_fd, reinterpret_cast<sockaddr *>(&a), &len);
	return ntohs(a.sin_port);
}

void BM_PacketPeerUDP(benchmark::State &state) {
	Ref<PacketPeerUDP> rx;
	rx.create_new();
	uint16_t port = 43000;
	// Moves up one port for each failed listen; 43100 is the last one tried, and the check after
	// the loop catches the case where that fails too.
	while (rx->listen(port, loopback, 1 << 20) != OK && port < 43100) {
		port++;
	}
	if (!rx->is_listening()) {
		state.SkipWithError("no free loopback port");
		return;
	}
	Ref<PacketPeerUDP> tx;
	tx.create_new();
	tx->set_dest_address(loopback, port);
	std::vector<uint8_t> payload(DATAGRAM, 0x5a);
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			tx->put_packet(payload.data(), DATAGRAM);
		}
		for (int got = 0; got < BATCH;) {
			const uint8_t *buf;
			int size;
			if (rx->get_available_packet_count() > 0 && rx->get_packet(&buf, size) == OK) {
				benchmark::DoNotOptimize(buf[size - 1]);
				got++;
			}
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * BATCH * DATAGRAM);
}
BENCHMARK(BM_PacketPeerUDP);

void BM_PlainUDP(benchmark::State &state) {
	const int rx = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
	const int tx = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
	sockaddr_in any = loopback_addr(0);
	bind(rx, reinterpret_cast<sockaddr *>(&any), sizeof(any));
	int size = 1 << 20;
	setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
	const sockaddr_in to = loopback_addr(bound_port(rx));
	std::vector<uint8_t> payload(DATAGRAM, 0x5a);
	std::vector<uint8_t> in(65536);
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			sendto(tx, payload.data(), DATAGRAM, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
		}
		for (int got = 0; got < BATCH;) {
			sockaddr_in from;
			socklen_t len = sizeof(from);
			// With nothing waiting, the non-blocking socket returns -1 and the loop simply tries
			// again. The 65536-byte buffer is larger than any UDP payload, so no datagram is cut
			// short.
			const ssize_t n = recvfrom(rx, in.data(), in.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
			if (n > 0) {
				benchmark::DoNotOptimize(in[n - 1]);
				got++;
			}
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * BATCH * DATAGRAM);
	close(rx);
	close(tx);
}
BENCHMARK(BM_PlainUDP);

void BM_StreamPeerTCP(benchmark::State &state) {
	Ref<TCP_Server> server;
	server.create_new();
	uint16_t port = 43100;
	while (server->listen(port, loopback) != OK && port < 43200) {
		port++;
	}
	Ref<StreamPeerTCP> client;
	client.create_new();
	client->connect_to_host(loopback, port);
	Ref<StreamPeerTCP> accepted;
	// The client's status is queried for its effect on the pending connection, as the result is
	// dropped here. The attempt limit keeps a connection that never arrives from hanging the run.
	for (int i = 0; i < 100000 && accepted.is_null(); i++) {
		client->get_status();
		accepted = server->take_connection();
	}
	while (client->get_status() == StreamPeerTCP::STATUS_CONNECTING) {
	}
	if (accepted.is_null() || client->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		state.SkipWithError("no loopback connection");
		return;
	}
	accepted->get_status();
	client->set_no_delay(true);
	std::vector<uint8_t> out(CHUNK, 0x33);
	std::vector<uint8_t> in(CHUNK);
	for (auto _ : state) {
		// One writer and one reader on the same thread: each writes as far as the socket
		// takes it, the other reads what has arrived, until the chunk is across.
		int sent = 0;
		int received = 0;
		while (received < CHUNK) {
			if (sent < CHUNK) {
				int n = 0;
				// Offers only the unsent rest: if the first call takes 40000 bytes, the next one
				// offers 65536 - 40000 = 25536.
				client->put_partial_data(out.data() + sent, CHUNK - sent, n);
				sent += n;
			}
			int got = 0;
			accepted->get_partial_data(in.data() + received, CHUNK - received, got);
			received += got;
		}
		benchmark::DoNotOptimize(in[CHUNK - 1]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * CHUNK);
}
BENCHMARK(BM_StreamPeerTCP);

void BM_PlainTCP(benchmark::State &state) {
	const int listener = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in any = loopback_addr(0);
	bind(listener, reinterpret_cast<sockaddr *>(&any), sizeof(any));
	listen(listener, 1);
	const int client = socket(AF_INET, SOCK_STREAM, 0);
	const sockaddr_in to = loopback_addr(bound_port(listener));
	// A blocking connect can finish before accept is called, because the kernel completes the
	// handshake for a listening socket and queues the connection. That lets one thread play both
	// ends.
	if (connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) != 0) {
		state.SkipWithError("no loopback connection");
		return;
	}
	const int accepted = accept(listener, nullptr, nullptr);
	int one = 1;
	// Matches set_no_delay in the peer version, so Nagle's algorithm delays neither side.
	setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
	std::vector<uint8_t> out(CHUNK, 0x33);
	std::vector<uint8_t> in(CHUNK);
	for (auto _ : state) {
		int sent = 0;
		int received = 0;
		while (received < CHUNK) {
			if (sent < CHUNK) {
				// These sockets are blocking, so MSG_DONTWAIT is needed on each call: a send stuck
				// on a full buffer would wait for a reader that is this same thread.
				const ssize_t n = send(client, out.data() + sent, CHUNK - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
				if (n > 0) {
					sent += int(n);
				}
			}
			const ssize_t got = recv(accepted, in.data() + received, CHUNK - received, MSG_DONTWAIT);
			if (got > 0) {
				received += int(got);
			}
		}
		benchmark::DoNotOptimize(in[CHUNK - 1]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * CHUNK);
	close(accepted);
	close(client);
	close(listener);
}
BENCHMARK(BM_PlainTCP);

} // namespace
