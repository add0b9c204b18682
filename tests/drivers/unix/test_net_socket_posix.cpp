/*
 * Drives NetSocketPosix over the loopback interface with real system sockets, checking returned
 * errors together with the exact text of the reports. The fixture supplies two closed sockets, a
 * helper that finds a free port and another that builds a connected TCP pair. Tests usually bind
 * or listen on one socket first, then connect or send from the other, and poll with a time limit
 * before they receive. The last tests add a signal handler and a second thread, to interrupt calls
 * that are waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <random>
#include <sys/socket.h>
#include <thread>

#include "drivers/unix/ip_unix.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/test_utils.h"

namespace {

IP_Address ipv4(uint8_t p_a, uint8_t p_b, uint8_t p_c, uint8_t p_d) {
	uint8_t bytes[4] = { p_a, p_b, p_c, p_d };
	IP_Address ip;
	ip.assign_ipv4(bytes);
	return ip;
}

IP_Address loopback4() {
	return ipv4(127, 0, 0, 1);
}

// Builds ::1, fifteen zero bytes and a final one.
IP_Address loopback6() {
	uint8_t bytes[16] = { 0 };
	bytes[15] = 1;
	IP_Address ip;
	ip.assign_ipv6(bytes);
	return ip;
}

// Sockets are freed through the allocator, so every test frees what it opens.
class NetSocketPosixTest : public ::testing::Test {
protected:
	// Both start closed. A test may leave them open, closed or connected, since TearDown frees
	// them in any state.
	NetSocketPosix *a = nullptr;
	NetSocketPosix *b = nullptr;

	void SetUp() override {
		a = new_object<NetSocketPosix>();
		b = new_object<NetSocketPosix>();
	}

	void TearDown() override {
		free_object(a);
		free_object(b);
	}

	// Binds p_sock to a free port of p_ip, trying a bounded number of random ports.
	static uint16_t bind_somewhere(NetSocketPosix *p_sock, NetSocket::Type p_type, IP::Type p_ip_type, const IP_Address &p_ip) {
		// Seeding from the clock makes runs that overlap unlikely to try the same ports in the
		// same order.
		std::mt19937 rng(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
		for (int attempt = 0; attempt < 50; attempt++) {
			// The range is 20000 to 59999, which fits 16 bits and stays above the privileged
			// ports. Zero is never drawn, so it can stand for failure in the return value.
			uint16_t port = uint16_t(20000 + rng() % 40000);
			// A failed bind closes the socket, so it is opened again before the next attempt. A
			// socket that arrives open is used as it is, and then p_type and p_ip_type matter only
			// after a failed bind.
			if (!p_sock->is_open()) {
				// A fresh copy for each attempt gives open the caller's type even if it changes
				// its argument.
				IP::Type t = p_ip_type;
				if (p_sock->open(p_type, t) != OK) {
					return 0;
				}
			}
			if (p_sock->bind(p_ip, port) == OK) {
				return port;
			}
		}
		return 0;
	}

	// A listening TCP socket on loopback, a client connected to it, and the accepted
	// server side, or nulls.
	Ref<NetSocket> connect_pair(NetSocketPosix *p_listener, NetSocketPosix *p_client, uint16_t *r_port = nullptr) {
		uint16_t port = bind_somewhere(p_listener, NetSocket::SOCKET_TCP, IP::TYPE_IPV4, loopback4());
		// A port of 0 means that no bind succeeded, and listen is then not tried.
		if (!port || p_listener->listen(4) != OK) {
			return Ref<NetSocket>();
		}
		IP::Type t = IP::TYPE_IPV4;
		// One thread is enough for both ends: the system completes the handshake into the listen
		// queue, so a blocking connect returns before accept is called. The listener must
		// therefore be listening already.
		if (p_client->open(NetSocket::SOCKET_TCP, t) != OK || p_client->connect_to_host(loopback4(), port) != OK) {
			return Ref<NetSocket>();
		}
		if (r_port) {
			*r_port = port;
		}
		IP_Address peer;
		uint16_t peer_port = 0;
		// The caller gets the server side and must hold the handle to keep the connection open.
		// The client's address is dropped.
		return p_listener->accept(peer, peer_port);
	}
};

// Opening twice is refused and changes nothing, while closing lets the same object be opened
// again, even as another kind of socket.
TEST_F(NetSocketPosixTest, OpenOnceUntilClosed) {
	IP::Type t = IP::TYPE_IPV4;
	EXPECT_FALSE(a->is_open());
	ASSERT_EQ(a->open(NetSocket::SOCKET_TCP, t), OK);
	EXPECT_TRUE(a->is_open());

	ReportCapture capture;
	EXPECT_EQ(a->open(NetSocket::SOCKET_TCP, t), ERR_ALREADY_IN_USE);
	EXPECT_EQ(capture.last().condition, "Condition \"is_open()\" is true. Returned: ERR_ALREADY_IN_USE");

	a->close();
	EXPECT_FALSE(a->is_open());
	a->close(); // Closing twice is harmless.
	EXPECT_EQ(a->open(NetSocket::SOCKET_UDP, t), OK);

	// The value 7 lies above TYPE_ANY, so the range check refuses it and the socket stays closed.
	IP::Type bad = IP::Type(7);
	EXPECT_EQ(b->open(NetSocket::SOCKET_TCP, bad), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition,
			"Condition \"ip_type > IP::TYPE_ANY || ip_type < IP::TYPE_NONE\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_FALSE(b->is_open());
}

// Every operation on a closed socket must stop at its own check with one report. The arguments are
// otherwise plausible, so that the closed state is the reason for the refusal.
TEST_F(NetSocketPosixTest, ClosedSocketsRefuseEveryOperation) {
	ReportCapture capture;
	uint8_t buf[4] = { 0 };
	int n = 0;
	IP_Address ip;
	uint16_t port = 0;

	const std::string unconfigured = "Condition \"!is_open()\" is true. Returned: ERR_UNCONFIGURED";
	EXPECT_EQ(a->bind(loopback4(), 1), ERR_UNCONFIGURED);
	EXPECT_EQ(capture.last().condition, unconfigured);
	EXPECT_EQ(a->listen(1), ERR_UNCONFIGURED);
	EXPECT_EQ(a->connect_to_host(loopback4(), 1), ERR_UNCONFIGURED);
	EXPECT_EQ(a->poll(NetSocket::POLL_READ, 0), ERR_UNCONFIGURED);
	EXPECT_EQ(a->recv(buf, 4, n), ERR_UNCONFIGURED);
	EXPECT_EQ(a->recvfrom(buf, 4, n, ip, port), ERR_UNCONFIGURED);
	EXPECT_EQ(a->send(buf, 4, n), ERR_UNCONFIGURED);
	EXPECT_EQ(a->sendto(buf, 4, n, loopback4(), 1), ERR_UNCONFIGURED);
	EXPECT_EQ(a->set_broadcasting_enabled(true), ERR_UNCONFIGURED);
	EXPECT_EQ(a->join_multicast_group(ipv4(224, 0, 0, 1), "lo"), ERR_UNCONFIGURED);
	EXPECT_EQ(a->leave_multicast_group(ipv4(224, 0, 0, 1), "lo"), ERR_UNCONFIGURED);
	EXPECT_EQ(a->set_receive_buffer_size(4096), ERR_UNCONFIGURED);
	EXPECT_EQ(a->set_send_buffer_size(4096), ERR_UNCONFIGURED);
	// Thirteen calls have been made above, one report for each.
	EXPECT_EQ(capture.count(), 13u);
	for (const ReportCapture::Report &r : capture.reports) {
		EXPECT_EQ(r.condition, unconfigured) << r.function;
	}

	// These two do not return an Error, so their reports end in the value they give back instead:
	// -1, or the null handle.
	EXPECT_EQ(a->get_available_bytes(), -1);
	EXPECT_EQ(capture.last().condition, "Condition \"!is_open()\" is true. Returned: -1");
	EXPECT_TRUE(a->accept(ip, port).is_null());
	EXPECT_EQ(capture.last().condition, "Condition \"!is_open()\" is true. Returned: out");

	// The setters return nothing, so the reports are the one sign of a refusal: five calls must
	// add five.
	size_t before = capture.count();
	a->set_blocking_enabled(false);
	a->set_ipv6_only_enabled(true);
	a->set_tcp_no_delay_enabled(true);
	a->set_reuse_address_enabled(true);
	a->set_reuse_port_enabled(true);
	EXPECT_EQ(capture.count(), before + 5);
	EXPECT_EQ(capture.last().condition, "Condition \"!is_open()\" is true.");
}

// The system's own limit on a socket's queue, from /proc; 0 when it cannot be read.
int system_buffer_limit(const char *p_file) {
	FILE *f = fopen(p_file, "r");
	if (!f) {
		return 0;
	}
	long value = 0;
	// The outcome is kept so that the file can be closed before the value is judged.
	const bool read = fscanf(f, "%ld", &value) == 1;
	fclose(f);
	// A limit of 2^30 or more also counts as unreadable. The caller adds 65536 to the result, and
	// below 2^30 that sum stays well inside an int.
	return read && value > 0 && value < (1 << 30) ? int(value) : 0;
}

// Covers the three outcomes of a buffer request: granted in silence, refused for a size below 1,
// and cut to the system's limit with a warning.
TEST_F(NetSocketPosixTest, BufferSizesAreGrantedOrTheSystemsLimitIsReported) {
	IP::Type t = IP::TYPE_IPV4;
	ASSERT_EQ(a->open(NetSocket::SOCKET_UDP, t), OK);
	ReportCapture capture;
	EXPECT_EQ(a->set_receive_buffer_size(65536), OK);
	EXPECT_EQ(a->set_send_buffer_size(65536), OK);
	EXPECT_EQ(capture.count(), 0u);

	EXPECT_EQ(a->set_receive_buffer_size(0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"p_bytes < 1\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(a->set_send_buffer_size(-5), ERR_INVALID_PARAMETER);
	// The loop below expects exactly one report per row, so those of the refused sizes are dropped
	// first.
	capture.reports.clear();

	// Asked for more than the system allows, the socket gets the limit without the system
	// failing the call: the shortfall is reported, and the caller learns it.
	const struct {
		const char *limit_file;
		const char *what;
		// A pointer to the setter lets the same checks run for both directions.
		Error (NetSocketPosix::*set)(int);
	} rows[] = {
		{ "/proc/sys/net/core/rmem_max", "receive", &NetSocketPosix::set_receive_buffer_size },
		{ "/proc/sys/net/core/wmem_max", "send", &NetSocketPosix::set_send_buffer_size },
	};
	for (const auto &row : rows) {
		const int limit = system_buffer_limit(row.limit_file);
		if (limit == 0) {
			GTEST_SKIP() << "the system's buffer limits cannot be read from " << row.limit_file;
		}
		// The request always exceeds the limit: with a limit of 212992 bytes, 278528 are asked
		// for.
		const int asked = limit + 65536;
		EXPECT_EQ((a->*row.set)(asked), ERR_UNAVAILABLE) << row.what;
		ASSERT_EQ(capture.count(), 1u) << row.what;
		// A warning and not an error, because the socket still has a usable buffer of the size the
		// system allows.
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		EXPECT_EQ(capture.last().condition, std::string("The system limits the socket's ") + row.what + " buffer to " + std::to_string(limit) + " bytes, below the " + std::to_string(asked) + " asked for.");
		capture.reports.clear();
	}
}

// Compares a socket limited to IPv6 with a dual-stack one. The second argument of _can_use_ip says
// whether the address is meant for binding.
TEST_F(NetSocketPosixTest, AddressesMustSuitTheSocketsFamily) {
	IP::Type t6 = IP::TYPE_IPV6;
	ASSERT_EQ(a->open(NetSocket::SOCKET_TCP, t6), OK);
	IP::Type tany = IP::TYPE_ANY;
	ASSERT_EQ(b->open(NetSocket::SOCKET_TCP, tany), OK);

	// For binding the wildcard is fine; for connecting it is not an address.
	EXPECT_TRUE(a->_can_use_ip(IP_Address::wildcard_address(), true));
	EXPECT_FALSE(a->_can_use_ip(IP_Address::wildcard_address(), false));
	EXPECT_FALSE(a->_can_use_ip(IP_Address(), true));
	EXPECT_FALSE(a->_can_use_ip(loopback4(), false)); // IPv6 only.
	EXPECT_TRUE(a->_can_use_ip(loopback6(), false));
	EXPECT_TRUE(b->_can_use_ip(loopback4(), false)); // Dual stack.
	EXPECT_TRUE(b->_can_use_ip(loopback6(), false));

	ReportCapture capture;
	// The report tells which rule applied: connecting passes false to _can_use_ip and so refuses
	// the wildcard too, while binding passes true.
	EXPECT_EQ(a->connect_to_host(loopback4(), 9), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"!_can_use_ip(p_host, false)\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(a->connect_to_host(IP_Address::wildcard_address(), 9), ERR_INVALID_PARAMETER);
	EXPECT_EQ(a->bind(loopback4(), 9), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"!_can_use_ip(p_addr, true)\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_TRUE(a->is_open()); // Refusals leave the socket open.

	// The wildcard binds as the all-zero address of either family.
	NetSocketPosix *c = new_object<NetSocketPosix>();
	// Socket a is still open as IPv6 from the start of the test, so the helper binds it directly;
	// c is closed and gets opened as IPv4.
	EXPECT_NE(bind_somewhere(a, NetSocket::SOCKET_TCP, IP::TYPE_IPV6, IP_Address::wildcard_address()), 0);
	EXPECT_NE(bind_somewhere(c, NetSocket::SOCKET_TCP, IP::TYPE_IPV4, IP_Address::wildcard_address()), 0);
	// TearDown knows only a and b, so a third socket is freed by the test itself.
	free_object(c);
}

TEST_F(NetSocketPosixTest, AddressStorageRefusesWhatTheFamilyCannotCarry) {
	sockaddr_storage addr;
	EXPECT_EQ(NetSocketPosix::_set_addr_storage(&addr, loopback4(), 80, IP::TYPE_IPV4), sizeof(sockaddr_in));
	EXPECT_EQ(NetSocketPosix::_set_addr_storage(&addr, loopback4(), 80, IP::TYPE_ANY), sizeof(sockaddr_in6));
	EXPECT_EQ(NetSocketPosix::_set_addr_storage(&addr, loopback6(), 80, IP::TYPE_IPV6), sizeof(sockaddr_in6));
	EXPECT_EQ(NetSocketPosix::_set_addr_storage(&addr, IP_Address::wildcard_address(), 80, IP::TYPE_IPV6), sizeof(sockaddr_in6));

	ReportCapture capture;
	EXPECT_EQ(NetSocketPosix::_set_addr_storage(&addr, loopback4(), 80, IP::TYPE_IPV6), 0u);
	EXPECT_EQ(capture.last().condition,
			"Condition \"!p_ip.is_wildcard() && p_ip_type == IP::TYPE_IPV6 && p_ip.is_ipv4()\" is true. Returned: 0");
	EXPECT_EQ(NetSocketPosix::_set_addr_storage(&addr, loopback6(), 80, IP::TYPE_IPV4), 0u);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_ip.is_wildcard() && !p_ip.is_ipv4()\" is true. Returned: 0");

	// Ports travel in network order and come back in host order.
	EXPECT_EQ(NetSocketPosix::_set_addr_storage(&addr, loopback4(), 0x1234, IP::TYPE_IPV4), sizeof(sockaddr_in));
	IP_Address back;
	uint16_t port = 0;
	NetSocketPosix::_set_ip_port(&addr, &back, &port);
	// The two bytes of this port differ, so a missing swap on a little-endian machine would show
	// up as 0x3412.
	EXPECT_EQ(port, 0x1234);
	EXPECT_TRUE(back == loopback4());
}

// Follows one connection from a non-blocking connect to the peer's close. Each poll makes sure
// that the event has happened before the call that depends on it.
TEST_F(NetSocketPosixTest, TcpConnectionCarriesDataAndEnds) {
	uint16_t port = bind_somewhere(a, NetSocket::SOCKET_TCP, IP::TYPE_IPV4, loopback4());
	ASSERT_NE(port, 0);
	ASSERT_EQ(a->listen(4), OK);

	IP::Type t = IP::TYPE_IPV4;
	ASSERT_EQ(b->open(NetSocket::SOCKET_TCP, t), OK);
	b->set_blocking_enabled(false);
	Error first = b->connect_to_host(loopback4(), port);
	// A non-blocking connect may still be under way, giving ERR_BUSY, or already be finished on
	// loopback; both are correct.
	EXPECT_TRUE(first == ERR_BUSY || first == OK);
	// The socket becomes writable once the attempt has ended, so the second connect below can
	// report its outcome.
	ASSERT_EQ(b->poll(NetSocket::POLL_WRITE, 2000), OK);
	EXPECT_EQ(b->connect_to_host(loopback4(), port), OK); // Already connected.

	// A listener is readable when a connection waits in its queue, so the blocking accept below
	// returns at once.
	ASSERT_EQ(a->poll(NetSocket::POLL_READ, 2000), OK);
	IP_Address peer;
	uint16_t peer_port = 0;
	Ref<NetSocket> server = a->accept(peer, peer_port);
	ASSERT_TRUE(server.is_valid());
	EXPECT_TRUE(peer == loopback4());
	EXPECT_NE(peer_port, 0);

	// Accepted sockets do not block, even though the listener does.
	uint8_t buf[64];
	int n = 0;
	EXPECT_EQ(server->recv(buf, sizeof(buf), n), ERR_BUSY);
	// An empty queue gives -1, which keeps it apart from the 0 that marks the peer's close further
	// down.
	EXPECT_EQ(n, -1);
	EXPECT_EQ(server->poll(NetSocket::POLL_READ, 0), ERR_BUSY);

	int sent = 0;
	ASSERT_EQ(b->send(reinterpret_cast<const uint8_t *>("hello"), 5, sent), OK);
	EXPECT_EQ(sent, 5);
	ASSERT_EQ(server->poll(NetSocket::POLL_READ, 2000), OK);
	// The poll before this is needed: send returns once the system has taken the bytes, which need
	// not mean that they can be read yet.
	EXPECT_EQ(server->get_available_bytes(), 5);
	ASSERT_EQ(server->recv(buf, sizeof(buf), n), OK);
	ASSERT_EQ(n, 5);
	EXPECT_EQ(memcmp(buf, "hello", 5), 0);

	b->set_tcp_no_delay_enabled(true);
	b->close();
	// A close by the peer also makes the socket readable, although no data follows.
	ASSERT_EQ(server->poll(NetSocket::POLL_READ, 2000), OK);
	EXPECT_EQ(server->recv(buf, sizeof(buf), n), OK); // The peer's close: 0 bytes.
	EXPECT_EQ(n, 0);

	// Sending to a peer that has gone fails instead of raising a signal.
	Error err = OK;
	// The first send can still succeed, because the peer's reset arrives only in answer to it. Up
	// to 50 tries with 5 ms between them allow about a quarter of a second for the error to
	// appear.
	for (int i = 0; i < 50 && err == OK; i++) {
		err = server->send(reinterpret_cast<const uint8_t *>("x"), 1, sent);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_EQ(err, FAILED);
}

// The helper bind_somewhere relies on this behaviour when it reopens the socket between attempts.
TEST_F(NetSocketPosixTest, FailedBindClosesTheSocket) {
	uint16_t port = bind_somewhere(a, NetSocket::SOCKET_TCP, IP::TYPE_IPV4, loopback4());
	ASSERT_NE(port, 0);
	ASSERT_EQ(a->listen(1), OK);

	IP::Type t = IP::TYPE_IPV4;
	ASSERT_EQ(b->open(NetSocket::SOCKET_TCP, t), OK);
	EXPECT_EQ(b->bind(loopback4(), port), ERR_UNAVAILABLE);
	EXPECT_FALSE(b->is_open());
}

TEST_F(NetSocketPosixTest, RefusedConnectionFailsAndCloses) {
	// A port nobody listens on: bind one, close it, connect there.
	uint16_t port = bind_somewhere(a, NetSocket::SOCKET_TCP, IP::TYPE_IPV4, loopback4());
	ASSERT_NE(port, 0);
	a->close();
	IP::Type t = IP::TYPE_IPV4;
	ASSERT_EQ(b->open(NetSocket::SOCKET_TCP, t), OK);
	// Socket b blocks, so the refusal comes back from this call and no poll is needed.
	EXPECT_EQ(b->connect_to_host(loopback4(), port), FAILED);
	EXPECT_FALSE(b->is_open());
}

// Both sockets are bound, so the sender's port is known beforehand and can be compared with the
// one received.
TEST_F(NetSocketPosixTest, UdpDatagramsKeepTheirSender) {
	uint16_t port = bind_somewhere(a, NetSocket::SOCKET_UDP, IP::TYPE_IPV4, loopback4());
	ASSERT_NE(port, 0);
	uint16_t bport = bind_somewhere(b, NetSocket::SOCKET_UDP, IP::TYPE_IPV4, loopback4());
	ASSERT_NE(bport, 0);
	// With blocking off, an empty queue gives ERR_BUSY; otherwise the first receive below would
	// wait for ever.
	a->set_blocking_enabled(false);

	uint8_t buf[32];
	int n = 0;
	IP_Address from;
	uint16_t from_port = 0;
	EXPECT_EQ(a->recvfrom(buf, sizeof(buf), n, from, from_port), ERR_BUSY);

	int sent = 0;
	ASSERT_EQ(b->sendto(reinterpret_cast<const uint8_t *>("ping"), 4, sent, loopback4(), port), OK);
	ASSERT_EQ(a->poll(NetSocket::POLL_READ, 2000), OK);

	// A peek leaves the datagram queued.
	ASSERT_EQ(a->recvfrom(buf, sizeof(buf), n, from, from_port, true), OK);
	EXPECT_EQ(n, 4);
	ASSERT_EQ(a->recvfrom(buf, sizeof(buf), n, from, from_port), OK);
	EXPECT_EQ(n, 4);
	EXPECT_EQ(memcmp(buf, "ping", 4), 0);
	EXPECT_TRUE(from == loopback4());
	EXPECT_EQ(from_port, bport);
	// The peek did not remove the datagram but the plain receive did, so the queue is empty again.
	EXPECT_EQ(a->recvfrom(buf, sizeof(buf), n, from, from_port), ERR_BUSY);

	EXPECT_EQ(a->set_broadcasting_enabled(true), OK);
	ReportCapture capture;
	// Options that do not fit are reported: no-delay needs a stream socket, and the IPv6-only
	// switch has no meaning on an IPv4 one.
	a->set_tcp_no_delay_enabled(true);
	EXPECT_EQ(capture.last().condition, "Condition \"!_is_stream\" is true.");
	a->set_ipv6_only_enabled(true);
	EXPECT_EQ(capture.last().condition, "Condition \"_ip_type == IP::TYPE_IPV4\" is true.");
}

TEST_F(NetSocketPosixTest, NegativeLengthsAreRefusedBeforeTheSystemSeesThem) {
	uint16_t port = bind_somewhere(a, NetSocket::SOCKET_UDP, IP::TYPE_IPV4, loopback4());
	ASSERT_NE(port, 0);
	uint16_t bport = bind_somewhere(b, NetSocket::SOCKET_UDP, IP::TYPE_IPV4, loopback4());
	ASSERT_NE(bport, 0);
	// A connected UDP socket has a default destination, so the plain send below can fail only for
	// its length and not for want of an address.
	ASSERT_EQ(b->connect_to_host(loopback4(), port), OK);
	// Never blocking, so that a wrong outcome fails instead of waiting.
	a->set_blocking_enabled(false);

	uint8_t payload[64];
	memset(payload, 'p', sizeof(payload));
	int sent = 0;
	// The 64 bytes sent are more than the 48 of the buffer below. Taken as an unsigned size, -1
	// would be the largest length there is, and the whole datagram would be written past the
	// buffer's end.
	ASSERT_EQ(b->sendto(payload, sizeof(payload), sent, loopback4(), port), OK);
	ASSERT_EQ(a->poll(NetSocket::POLL_READ, 2000), OK);

	// A short buffer with a guard behind it: a length of -1 must not let the datagram in.
	uint8_t buf[48];
	memset(buf, 'g', sizeof(buf));
	int n = 0;
	IP_Address from;
	uint16_t from_port = 0;
	ReportCapture capture;
	EXPECT_EQ(a->recvfrom(buf, -1, n, from, from_port), ERR_INVALID_PARAMETER);
	// The count is set to -1 on a refusal too, so a caller never sees a stale length.
	EXPECT_EQ(n, -1);
	EXPECT_EQ(a->recv(buf, -1, n), ERR_INVALID_PARAMETER);
	EXPECT_EQ(n, -1);
	EXPECT_EQ(b->send(payload, -1, sent), ERR_INVALID_PARAMETER);
	EXPECT_EQ(sent, -1);
	EXPECT_EQ(b->sendto(payload, -1, sent, loopback4(), port), ERR_INVALID_PARAMETER);
	// One report for each of the four refused calls.
	EXPECT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_INVALID_PARAMETER");
	for (uint8_t c : buf) {
		EXPECT_EQ(c, 'g');
	}

	// The datagram is still queued, whole.
	ASSERT_EQ(a->recvfrom(payload, sizeof(payload), n, from, from_port), OK);
	// The full length shows that the refused calls neither consumed nor shortened the datagram.
	EXPECT_EQ(n, 64);
}

TEST_F(NetSocketPosixTest, Ipv6SocketsHaveNoBroadcast) {
	IP::Type t = IP::TYPE_IPV6;
	ASSERT_EQ(a->open(NetSocket::SOCKET_UDP, t), OK);
	// IPv6 has no broadcast addresses, so the option is reported as unavailable even though the
	// socket is open.
	EXPECT_EQ(a->set_broadcasting_enabled(true), ERR_UNAVAILABLE);

	// Dual stack carries both families on one socket.
	IP::Type any = IP::TYPE_ANY;
	// The dual-stack socket binds the wildcard so that datagrams sent to the IPv4 loopback address
	// can reach it.
	uint16_t port = bind_somewhere(b, NetSocket::SOCKET_UDP, any, IP_Address::wildcard_address());
	ASSERT_NE(port, 0);
	NetSocketPosix *c = new_object<NetSocketPosix>();
	IP::Type t4 = IP::TYPE_IPV4;
	// The sender is not bound; the system gives it a port at its first sendto.
	ASSERT_EQ(c->open(NetSocket::SOCKET_UDP, t4), OK);
	int sent = 0;
	EXPECT_EQ(c->sendto(reinterpret_cast<const uint8_t *>("v4"), 2, sent, loopback4(), port), OK);
	ASSERT_EQ(b->poll(NetSocket::POLL_READ, 2000), OK);
	uint8_t buf[8];
	int n = 0;
	IP_Address from;
	uint16_t from_port = 0;
	ASSERT_EQ(b->recvfrom(buf, sizeof(buf), n, from, from_port), OK);
	EXPECT_EQ(n, 2);
	EXPECT_TRUE(from.is_ipv4()); // Mapped back to the IPv4 form.
	EXPECT_TRUE(from == loopback4());
	free_object(c);
}

TEST_F(NetSocketPosixTest, MulticastNeedsAKnownInterfaceForIpv4Groups) {
	// Made before the first join and freed after the last call, so that a resolver exists whenever
	// an interface name is passed.
	IP_Unix *ip = new_object<IP_Unix>();
	IP::Type t = IP::TYPE_IPV4;
	ASSERT_EQ(a->open(NetSocket::SOCKET_UDP, t), OK);

	ReportCapture capture;
	EXPECT_EQ(a->join_multicast_group(ipv4(239, 1, 2, 3), "no-such-interface0"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"!if_ip.is_valid()\" is true. Returned: ERR_INVALID_PARAMETER");
	// An IPv6 address on an IPv4 socket fails the family check, although the interface named here
	// is a real one.
	EXPECT_EQ(a->join_multicast_group(loopback6(), "lo"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"!_can_use_ip(p_ip, false)\" is true. Returned: ERR_INVALID_PARAMETER");

	// On the loopback interface, which has an IPv4 address, the group is joined and left.
	if (a->join_multicast_group(ipv4(239, 1, 2, 3), "lo") == OK) {
		// Leaving is checked only after a successful join, because the system may refuse multicast
		// on the loopback interface.
		EXPECT_EQ(a->leave_multicast_group(ipv4(239, 1, 2, 3), "lo"), OK);
	}

	// An IPv6 group on an unknown name lets the system choose the interface (index 0):
	// whatever the system answers, the name itself is no reason to refuse.
	IP::Type t6 = IP::TYPE_IPV6;
	ASSERT_EQ(b->open(NetSocket::SOCKET_UDP, t6), OK);
	// The remaining bytes are zero, which with the last one set below gives ff02::77, a link-local
	// multicast group.
	uint8_t group[16] = { 0xff, 0x02 };
	group[15] = 0x77;
	IP_Address g6;
	g6.assign_ipv6(group);
	EXPECT_NE(b->join_multicast_group(g6, "no-such-interface0"), ERR_INVALID_PARAMETER);
	free_object(ip);
}

// ---- Calls cut short by a signal ----

void ignore_signal(int) {
}

// Adds a SIGUSR1 handler to the fixture, so that a test can interrupt a thread that waits in a
// system call. The base class sets up first and tears down last.
class NetSocketPosixSignalTest : public NetSocketPosixTest {
protected:
	// The action found before the test, put back in TearDown because signal actions belong to the
	// whole process.
	struct sigaction saved;

	void SetUp() override {
		NetSocketPosixTest::SetUp();
		// No restart flag: blocking calls return early with EINTR, as under the
		// debugger's interrupt handler.
		struct sigaction sa;
		memset(&sa, 0, sizeof(sa));
		// The handler does nothing but must exist: the default action would end the process, and
		// an ignored signal would not interrupt the call.
		sa.sa_handler = ignore_signal;
		sigemptyset(&sa.sa_mask);
		sigaction(SIGUSR1, &sa, &saved);
	}

	void TearDown() override {
		sigaction(SIGUSR1, &saved, nullptr);
		NetSocketPosixTest::TearDown();
	}
};

TEST_F(NetSocketPosixSignalTest, AnInterruptedReceiveGoesOnReceiving) {
	Ref<NetSocket> server = connect_pair(a, b);
	ASSERT_TRUE(server.is_valid());
	// Accepted sockets start as non-blocking, and the receive would then return ERR_BUSY at once
	// instead of waiting for the signal.
	server->set_blocking_enabled(true);

	// Starts as a value that no correct outcome gives, so a result that was never written fails
	// the check.
	Error result = ERR_BUG;
	int n = 0;
	uint8_t buf[16];
	std::thread reader([&]() { result = server->recv(buf, sizeof(buf), n); });
	// The first pause lets the reader enter recv, and the one after the signal gives a wrongly
	// ended call time to return. The data is sent only then, so OK with 4 bytes means that the
	// receive carried on.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	// The signal is aimed at the reading thread; one sent to the process could be handled by the
	// main thread and interrupt nothing.
	pthread_kill(reader.native_handle(), SIGUSR1);
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	int sent = 0;
	EXPECT_EQ(b->send(reinterpret_cast<const uint8_t *>("late"), 4, sent), OK);
	// The thread writes result and n, so they may be read only after the join.
	reader.join();

	EXPECT_EQ(result, OK);
	EXPECT_EQ(n, 4);
}

// The signal arrives after about 100 ms of a 400 ms wait, and poll must still wait for the rest.
TEST_F(NetSocketPosixSignalTest, AnInterruptedPollWaitsOutItsTime) {
	Ref<NetSocket> server = connect_pair(a, b);
	ASSERT_TRUE(server.is_valid());

	Error result = ERR_BUG;
	auto start = std::chrono::steady_clock::now();
	std::thread waiter([&]() { result = server->poll(NetSocket::POLL_READ, 400); });
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	pthread_kill(waiter.native_handle(), SIGUSR1);
	waiter.join();
	auto waited = std::chrono::steady_clock::now() - start;

	EXPECT_EQ(result, ERR_BUSY); // Timed out, not failed.
	// The bound is 50 ms under the full time to allow for coarse timers, yet far above the roughly
	// 100 ms at which a poll ended by the signal would return.
	EXPECT_GE(waited, std::chrono::milliseconds(350));
}

} // namespace
