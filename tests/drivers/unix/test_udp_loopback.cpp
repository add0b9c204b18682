/*
 * Runs the UDP peer and the UDP server over loopback, all in one thread. A test binds a receiver
 * or a server to a free port, points senders at it and polls until the datagrams show up. A plain
 * peer queues what its own socket receives, whoever sent it, until it is connected to one sender.
 * A server sorts datagrams by sender and hands out a peer for each, which shares the server's
 * socket until the server stops.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/io/packet_peer_udp.h"
#include "core/class_db.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/test_utils.h"

namespace {

class UDPEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		NetSocketPosix::make_default();
		PacketPeerUDP::register_class_entry();
		UDPServer::register_class_entry();
	}
	// The registry is built for this run only; nothing else in it outlives the tests.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

const ::testing::Environment *const udp_environment = ::testing::AddGlobalTestEnvironment(new UDPEnvironment);

const IP_Address loopback(String("127.0.0.1"));

// Binds p_peer to a free loopback port and returns it; 0 when none was free.
uint16_t bind_free(PacketPeerUDP *p_peer, int p_buffer = 65536) {
	for (uint16_t port = 42000; port < 42100; port++) {
		// Lives for one attempt only, so reports about busy ports do not mix with those a test
		// captures later.
		ReportCapture quiet;
		if (p_peer->listen(port, loopback, p_buffer) == OK) {
			return port;
		}
	}
	return 0;
}

// Uses a range apart from that of bind_free(), and also returns 0 when no port was free.
uint16_t server_free(UDPServer *p_server) {
	for (uint16_t port = 42100; port < 42200; port++) {
		ReportCapture quiet;
		if (p_server->listen(port, loopback) == OK) {
			return port;
		}
	}
	return 0;
}

// Polls until p_count packets are queued, bounded to about two seconds.
bool wait_packets(PacketPeerUDP *p_peer, int p_count) {
	for (int i = 0; i < 2000; i++) {
		// A closed peer reports -1, which is below the counts asked for, so waiting on one runs
		// out and gives false.
		if (p_peer->get_available_packet_count() >= p_count) {
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

bool wait_pending(UDPServer *p_server, int p_count) {
	for (int i = 0; i < 2000; i++) {
		// The server takes datagrams from its socket in poll(), so the pending count is only worth
		// reading after it.
		p_server->poll();
		if (p_server->get_pending_count() >= p_count) {
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

// The peer is not bound to a port here. Its socket opens with the first packet sent, so each
// sender gets a port of its own and counts as a separate source.
Ref<PacketPeerUDP> sender_to(uint16_t p_port) {
	Ref<PacketPeerUDP> s;
	s.create_new();
	s->set_dest_address(loopback, p_port);
	return s;
}

} // namespace

TEST(UDPLoopback, DatagramsCarryTheirSender) {
	Ref<PacketPeerUDP> rx;
	rx.create_new();
	const uint16_t port = bind_free(rx.ptr());
	ASSERT_NE(port, 0);
	// bind_free() asks for 65536 bytes, and the ring comes out at the next power of two above
	// that.
	EXPECT_EQ(rx->get_ring_capacity(), 131072);

	Ref<PacketPeerUDP> tx;
	tx.create_new();
	{
		ReportCapture capture;
		// Without a destination there is nowhere to send, and without a socket the count is -1 and
		// not 0.
		EXPECT_EQ(tx->put_packet(reinterpret_cast<const uint8_t *>("x"), 1), ERR_UNCONFIGURED);
		EXPECT_EQ(tx->get_available_packet_count(), -1);
	}
	tx->set_dest_address(loopback, port);
	ASSERT_EQ(tx->put_var(String("hello")), OK); // opens the socket by itself
	ASSERT_EQ(tx->put_var(Variant(int64_t(5))), OK);
	ASSERT_TRUE(wait_packets(rx.ptr(), 2));
	Variant v;
	ASSERT_EQ(rx->get_var(v), OK);
	EXPECT_EQ(v, Variant(String("hello")));
	// The address and port belong to the packet taken last. The system chose the sender's port, so
	// the test can only check that it is set.
	EXPECT_EQ(rx->get_packet_address(), loopback);
	EXPECT_NE(rx->get_packet_port(), 0);
	ASSERT_EQ(rx->get_var(v), OK);
	EXPECT_EQ(int64_t(v), 5);
	const uint8_t *buf;
	int size;
	EXPECT_EQ(rx->get_packet(&buf, size), ERR_UNAVAILABLE);

	rx->close();
	EXPECT_EQ(rx->get_available_packet_count(), -1);
}

TEST(UDPLoopback, RingRecordsAndSizeLimits) {
	Ref<PacketPeerUDP> peer;
	peer.create_new();
	std::vector<uint8_t> big(65512);
	// One byte decides: 65512 is refused and 65511 fits. After that even an empty payload is
	// refused, because a record takes room in the ring beyond its payload.
	EXPECT_EQ(peer->enqueue_packet(loopback, 1, big.data(), 65512), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(peer->enqueue_packet(loopback, 1, big.data(), 65511), OK);
	EXPECT_EQ(peer->enqueue_packet(loopback, 1, big.data(), 0), ERR_OUT_OF_MEMORY);

	ReportCapture capture;
	for (int size : { -1, 1 << 30 }) {
		EXPECT_EQ(peer->listen(42300, loopback, size), ERR_INVALID_PARAMETER);
	}
	EXPECT_FALSE(peer->is_listening());
	Variant::CallError ce;
	const Variant port = 70000;
	const Variant *args[] = { &port };
	EXPECT_EQ(int(peer->call("listen", args, 1, ce)), ERR_INVALID_PARAMETER);
	// The "invalid" top-level domain is reserved and never resolves, so the lookup fails on any
	// network.
	const Variant host = String("no.such.host.invalid");
	const Variant p2 = 1;
	const Variant *args2[] = { &host, &p2 };
	EXPECT_EQ(int(peer->call("connect_to_host", args2, 2, ce)), ERR_INVALID_PARAMETER);
}

TEST(UDPLoopback, ConnectedPeerKeepsOnlyItsOwnSender) {
	Ref<PacketPeerUDP> rx;
	rx.create_new();
	const uint16_t port = bind_free(rx.ptr());
	ASSERT_NE(port, 0);
	Ref<PacketPeerUDP> friendly;
	friendly.create_new();
	const uint16_t friendly_port = bind_free(friendly.ptr());
	ASSERT_NE(friendly_port, 0);
	friendly->set_dest_address(loopback, port);

	Ref<PacketPeerUDP> early = sender_to(port);
	early->put_packet(reinterpret_cast<const uint8_t *>("old"), 3);
	ASSERT_TRUE(wait_packets(rx.ptr(), 1)); // queued, and dropped by the connect
	// Arrived but not yet read from the socket: a connected read would take it for the
	// peer's, so the connect drops it too.
	early->put_packet(reinterpret_cast<const uint8_t *>("unread"), 6);
	// Gives the datagram time to reach the socket. No call on rx may come in between, or it would
	// be read into the queue and the case would be the same as the one before.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_EQ(rx->connect_to_host(loopback, friendly_port), OK);
	EXPECT_TRUE(rx->is_connected_to_host());
	{
		ReportCapture capture;
		// The call is reported and changes nothing, yet returns OK.
		EXPECT_EQ(rx->set_dest_address(loopback, 1), OK);
		EXPECT_TRUE(capture.has_condition("Condition \"connected\" is true. Returned: OK"));
	}

	// The stranger sends first, so its packet would be there by the time "mine" is. The extra
	// pause and the count of 1 show that it was left out and not just late.
	early->put_packet(reinterpret_cast<const uint8_t *>("stranger"), 8);
	friendly->put_packet(reinterpret_cast<const uint8_t *>("mine"), 4);
	ASSERT_TRUE(wait_packets(rx.ptr(), 1));
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(rx->get_available_packet_count(), 1);
	const uint8_t *buf;
	int size;
	ASSERT_EQ(rx->get_packet(&buf, size), OK);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(buf), size), "mine");
	EXPECT_EQ(rx->get_packet_port(), friendly_port);
}

TEST(UDPLoopback, ServerHandsOutOnePeerPerSender) {
	Ref<UDPServer> server;
	server.create_new();
	const uint16_t port = server_free(server.ptr());
	ASSERT_NE(port, 0);
	server->set_max_pending_connections(2);

	Ref<PacketPeerUDP> senders[3] = { sender_to(port), sender_to(port), sender_to(port) };
	for (Ref<PacketPeerUDP> &s : senders) {
		ASSERT_EQ(s->put_packet(reinterpret_cast<const uint8_t *>("hi"), 2), OK);
	}
	ASSERT_TRUE(wait_pending(server.ptr(), 2));
	// The wait above may end before the third datagram was handled. Another pause and poll give it
	// the chance to be counted if the limit did not hold.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	server->poll();
	EXPECT_EQ(server->get_pending_count(), 2); // the third sender is dropped

	Ref<PacketPeerUDP> taken = server->take_connection();
	ASSERT_TRUE(taken.is_valid());
	// The datagram that made the server create this peer is kept as its first packet.
	EXPECT_EQ(taken->get_available_packet_count(), 1);
	EXPECT_EQ(taken->get_packet_address(), loopback);
	{
		ReportCapture capture;
		// The socket belongs to the server and its other peers too, so a taken peer may not
		// connect it or change its multicast groups.
		EXPECT_EQ(taken->connect_to_host(loopback, 1), ERR_LOCKED);
		EXPECT_EQ(taken->join_multicast_group(IP_Address(String("224.0.0.1")), "lo"), ERR_LOCKED);
		EXPECT_EQ(taken->leave_multicast_group(IP_Address(String("224.0.0.1")), "lo"), ERR_LOCKED);
	}
	// A reply goes back through the shared socket.
	ASSERT_EQ(taken->put_var(String("back")), OK);
	bool replied = false;
	// The test does not know which sender the taken peer stands for, so it asks each in turn, for
	// about 200 ms at most.
	for (Ref<PacketPeerUDP> &s : senders) {
		for (int i = 0; i < 200 && !replied; i++) {
			if (s->get_available_packet_count() > 0) {
				Variant v;
				EXPECT_EQ(s->get_var(v), OK);
				EXPECT_EQ(v, Variant(String("back")));
				replied = true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	EXPECT_TRUE(replied);

	{
		ReportCapture capture;
		// A negative limit is reported and the old one stays.
		server->set_max_pending_connections(-1);
		EXPECT_TRUE(capture.has_condition("Condition \"p_max < 0\" is true."));
	}
	EXPECT_EQ(server->get_max_pending_connections(), 2);
	// Lowering the limit also drops peers that are already waiting: one was left after the take,
	// and none is now.
	server->set_max_pending_connections(0);
	EXPECT_EQ(server->get_pending_count(), 0);

	server->stop();
	EXPECT_FALSE(server->is_listening());
	EXPECT_FALSE(taken->is_listening()); // an unbound peer with its own socket
	EXPECT_FALSE(taken->is_connected_to_host());
}

TEST(UDPLoopback, ClosingATakenPeerLetsItsSenderComeBack) {
	Ref<UDPServer> server;
	server.create_new();
	const uint16_t port = server_free(server.ptr());
	ASSERT_NE(port, 0);
	Ref<PacketPeerUDP> s = sender_to(port);
	s->put_packet(reinterpret_cast<const uint8_t *>("a"), 1);
	ASSERT_TRUE(wait_pending(server.ptr(), 1));
	Ref<PacketPeerUDP> taken = server->take_connection();
	ASSERT_TRUE(taken.is_valid());
	EXPECT_FALSE(server->is_connection_available());
	// Closing must make the server forget the sender as well. Otherwise "b" would count as
	// belonging to a known peer, and nothing new would become pending.
	taken->close();
	s->put_packet(reinterpret_cast<const uint8_t *>("b"), 1);
	EXPECT_TRUE(wait_pending(server.ptr(), 1));
	// Freeing the server with a taken peer still alive leaves that peer unbound.
	Ref<PacketPeerUDP> second = server->take_connection();
	ASSERT_TRUE(second.is_valid());
	server.unref();
	EXPECT_FALSE(second->is_listening());
}
