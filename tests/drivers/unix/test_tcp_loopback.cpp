#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/class_db.h"
#include "core/project_settings.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/test_utils.h"

namespace {

class TCPEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		NetSocketPosix::make_default();
		StreamPeerTCP::register_class_entry();
		TCP_Server::register_class_entry();
		PacketPeerStream::register_class_entry();
	}
	// The registry is built for this run only; nothing else in it outlives the tests.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// Googletest owns the environment from here and deletes it, so nothing in this file may. The
// initialiser of this constant does the registering, which puts SetUp ahead of the first test and
// TearDown after the last.
const ::testing::Environment *const tcp_environment = ::testing::AddGlobalTestEnvironment(new TCPEnvironment);

const IP_Address loopback(String("127.0.0.1"));

// A listening server on a free loopback port and a client connected to it, both
// confirmed, each wait bounded to about two seconds.
struct Pair {
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> client;
	Ref<StreamPeerTCP> accepted;
	uint16_t port = 0;

	bool open(const IP_Address &p_host = loopback) {
		server.create_new();
		// A port held by another process costs one failed listen, and the next is tried. If all
		// hundred fail, port ends at 41100, so is_listening() decides the outcome and not the port
		// number.
		for (port = 41000; port < 41100; port++) {
			if (server->listen(port, p_host) == OK) {
				break;
			}
		}
		if (!server->is_listening()) {
			return false;
		}
		client.create_new();
		if (client->connect_to_host(p_host, port) != OK) {
			return false;
		}
		// One thread drives both ends, so each round polls the client and then asks the server.
		// take_connection() gives a null reference while nobody waits, and the sleep is skipped
		// once a peer is there.
		for (int i = 0; i < 2000 && accepted.is_null(); i++) {
			client->get_status();
			accepted = server->take_connection();
			if (accepted.is_null()) {
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		}
		if (accepted.is_null()) {
			return false;
		}
		// The server may hand out its end before the client has seen its own handshake finish. The
		// get_status() in the condition is the only call on the client here, so it is also what
		// moves the state on.
		for (int i = 0; i < 2000 && client->get_status() != StreamPeerTCP::STATUS_CONNECTED; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return client->get_status() == StreamPeerTCP::STATUS_CONNECTED &&
				accepted->get_status() == StreamPeerTCP::STATUS_CONNECTED;
	}
};

} // namespace

TEST(TCPLoopback, TypedValuesTravelInBothByteOrders) {
	Pair p;
	ASSERT_TRUE(p.open());
	EXPECT_EQ(p.accepted->get_connected_host(), loopback);
	for (bool big : { false, true }) {
		// Both ends need the same order, as the stream does not say which one was used. -123456 is
		// FF FE 1D C0 with the high byte first, so a mismatch would read back as another number.
		p.client->set_big_endian(big);
		p.accepted->set_big_endian(big);
		p.client->put_32(-123456);
		p.client->put_double(2.5);
		// The accented letter takes two bytes in UTF-8, so this text has 5 characters but 6 bytes.
		// A length counted in characters would cut it short and shift the value after it.
		p.client->put_utf8_string(String::utf8("h\xc3\xa9llo"));
		p.client->put_var(Variant(int64_t(77)));
		EXPECT_EQ(p.accepted->get_32(), -123456);
		EXPECT_EQ(p.accepted->get_double(), 2.5);
		EXPECT_EQ(p.accepted->get_utf8_string(), String::utf8("h\xc3\xa9llo"));
		EXPECT_EQ(int64_t(p.accepted->get_var()), 77);
	}
	// A null buffer is accepted as long as the length is zero.
	EXPECT_EQ(p.client->put_data(nullptr, 0), OK);
	EXPECT_EQ(p.accepted->get_data(nullptr, 0), OK);
}

TEST(TCPLoopback, BulkTransferArrivesWhole) {
	Pair p;
	ASSERT_TRUE(p.open());
	std::vector<uint8_t> data(1 << 20);
	for (size_t i = 0; i < data.size(); i++) {
		// The first term repeats every 256 bytes and the second adds one per block of 256: index 0
		// gives 0, index 256 gives 1. A block that is lost, doubled or swapped with its neighbour
		// therefore shows up in the comparison.
		data[i] = uint8_t(i * 31 + (i >> 8));
	}
	std::vector<uint8_t> got(data.size());
	// A megabyte can be more than the socket buffers hold, so the write may have to wait for a
	// reader. Reading on a second thread lets both calls finish. The join must come before the
	// comparison, which reads the buffer that thread fills.
	std::thread reader([&] { EXPECT_EQ(p.accepted->get_data(got.data(), int(got.size())), OK); });
	EXPECT_EQ(p.client->put_data(data.data(), int(data.size())), OK);
	reader.join();
	EXPECT_EQ(got, data);
}

TEST(TCPLoopback, PacketsFramedOverTheStream) {
	Pair p;
	ASSERT_TRUE(p.open());
	Ref<PacketPeerStream> out;
	out.create_new();
	out->set_stream_peer(p.client);
	Ref<PacketPeerStream> in;
	in.create_new();
	in->set_stream_peer(p.accepted);
	ASSERT_EQ(out->put_var(String("first")), OK);
	ASSERT_EQ(out->put_var(Variant(int64_t(2))), OK);
	// Waits for both packets, so the reads below also show that the frames are split correctly
	// when they lie back to back in the stream.
	for (int i = 0; i < 2000 && in->get_available_packet_count() < 2; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	Variant v;
	ASSERT_EQ(in->get_var(v), OK);
	EXPECT_EQ(v, Variant(String("first")));
	ASSERT_EQ(in->get_var(v), OK);
	EXPECT_EQ(int64_t(v), 2);
}

TEST(TCPLoopback, ClosedByTheOtherSide) {
	{
		Pair p;
		ASSERT_TRUE(p.open());
		// An explicit disconnect on one side, noticed on the other by get_status() alone, without
		// any read.
		p.accepted->disconnect_from_host();
		StreamPeerTCP::Status s = StreamPeerTCP::STATUS_CONNECTED;
		for (int i = 0; i < 2000 && s == StreamPeerTCP::STATUS_CONNECTED; i++) {
			s = p.client->get_status();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		EXPECT_EQ(s, StreamPeerTCP::STATUS_NONE);
		EXPECT_FALSE(p.client->get_connected_host().is_valid());
	}
	{
		Pair p;
		ASSERT_TRUE(p.open());
		p.accepted.unref(); // freeing the peer closes its connection
		uint8_t buf[4];
		int received = 0;
		Error err = OK;
		// Nothing asks for the status in this loop, so the end of the stream has to surface
		// through the read. OK only means that no end was seen yet. After ERR_FILE_EOF the client
		// has closed itself, and a further read gives FAILED.
		for (int i = 0; i < 2000 && err == OK; i++) {
			err = p.client->get_partial_data(buf, 4, received);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		EXPECT_EQ(err, ERR_FILE_EOF);
		EXPECT_EQ(p.client->get_status(), StreamPeerTCP::STATUS_NONE);
		EXPECT_EQ(p.client->get_partial_data(buf, 4, received), FAILED);
	}
}

TEST(TCPLoopback, RefusedConnectionEndsInError) {
	// A port nobody listens on: bind and close a server to find one.
	Ref<TCP_Server> probe;
	probe.create_new();
	uint16_t port = 41200;
	while (probe->listen(port, loopback) != OK && port < 41300) {
		port++;
	}
	probe->stop();

	Ref<StreamPeerTCP> client;
	client.create_new();
	const Error err = client->connect_to_host(loopback, port);
	// The refusal may come back from connect_to_host() itself or only while polling, so both
	// endings are accepted: OK followed by STATUS_ERROR, or FAILED with STATUS_NONE.
	if (err == OK) {
		StreamPeerTCP::Status s = StreamPeerTCP::STATUS_CONNECTING;
		ReportCapture capture;
		for (int i = 0; i < 2000 && s == StreamPeerTCP::STATUS_CONNECTING; i++) {
			s = client->get_status();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		EXPECT_EQ(s, StreamPeerTCP::STATUS_ERROR);
		EXPECT_EQ(String(client->get_connected_host()), String());
		EXPECT_EQ(client->get_connected_port(), 0);
	} else {
		EXPECT_EQ(err, FAILED);
		EXPECT_EQ(client->get_status(), StreamPeerTCP::STATUS_NONE);
	}
	// The socket is closed again, so a new attempt is allowed.
	ReportCapture capture;
	EXPECT_NE(client->connect_to_host(loopback, port), ERR_ALREADY_IN_USE);
}

TEST(TCPLoopback, AConnectionThatIsNeverAnsweredEndsAtTheDeadline) {
	// A listener whose accept queue is full drops further handshakes: a client to it
	// stays connecting until the deadline of "network/limits/tcp/connect_timeout_seconds".
	const int listener = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(listener, 0);
	sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port in addr is still zero, so the system picks a free one. getsockname() then writes it
	// back into addr for the connects below.
	ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
	socklen_t len = sizeof(addr);
	getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
	ASSERT_EQ(listen(listener, 0), 0);
	std::vector<int> fillers;
	for (int i = 0; i < 4; i++) {
		const int fd = socket(AF_INET, SOCK_STREAM, 0);
		// Non-blocking, because a connect that gets no answer would otherwise hold up the test
		// here. The result is ignored, since "in progress" is the expected one.
		fcntl(fd, F_SETFL, O_NONBLOCK);
		connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
		fillers.push_back(fd);
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(100));

	// The settings object stays alive until the polling is over, so the one-second limit holds for
	// the whole attempt.
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("network/limits/tcp/connect_timeout_seconds", 1);
	Ref<StreamPeerTCP> client;
	client.create_new();
	ASSERT_EQ(client->connect_to_host(loopback, ntohs(addr.sin_port)), OK);
	const auto start = std::chrono::steady_clock::now();
	StreamPeerTCP::Status s = StreamPeerTCP::STATUS_CONNECTING;
	while (s == StreamPeerTCP::STATUS_CONNECTING && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
		s = client->get_status();
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	const auto took = std::chrono::steady_clock::now() - start;
	free_object(settings);
	for (int fd : fillers) {
		close(fd);
	}
	close(listener);
	EXPECT_EQ(s, StreamPeerTCP::STATUS_ERROR);
	// The lower bound rules out an early refusal, with some slack for timing. The upper one shows
	// that the deadline ended the wait and not the ten-second cap of the loop.
	EXPECT_GE(took, std::chrono::milliseconds(900));
	EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(TCPLoopback, ScriptArgumentsAreChecked) {
	Ref<StreamPeerTCP> client;
	client.create_new();
	Ref<TCP_Server> server;
	server.create_new();
	Variant::CallError ce;
	ReportCapture capture;
	// Arguments go through call() as Variants, so the full integer reaches the check. Cut to 16
	// bits first, 65537 would pass as port 1, 70000 as 4464 and -1 as 65535.
	struct Case {
		Object *obj;
		const char *method;
		Variant a;
		Variant b;
		Error expected;
	};
	const Case cases[] = {
		{ client.ptr(), "connect_to_host", String("127.0.0.1"), 65537, ERR_INVALID_PARAMETER },
		{ client.ptr(), "connect_to_host", String("127.0.0.1"), -1, ERR_INVALID_PARAMETER },
		{ server.ptr(), "listen", 70000, String("*"), ERR_INVALID_PARAMETER },
		{ server.ptr(), "listen", 41400, String("not an address"), ERR_INVALID_PARAMETER },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		const Variant *args[] = { &c.a, &c.b };
		EXPECT_EQ(int(c.obj->call(c.method, args, 2, ce)), c.expected);
	}
	// Rejected arguments must leave both objects as they were: no connection begun, no port bound.
	EXPECT_EQ(client->get_status(), StreamPeerTCP::STATUS_NONE);
	EXPECT_FALSE(server->is_listening());
	EXPECT_TRUE(server->take_connection().is_null());

	client->set_no_delay(true);
	EXPECT_TRUE(capture.has_condition("Condition \"!is_connected_to_host()\" is true."));
}

TEST(TCPLoopback, ListenTwiceAndPortInUse) {
	Pair p;
	ASSERT_TRUE(p.open());
	ReportCapture capture;
	// Three conflicts give the same error: a server that already listens, a second server on a
	// taken port, and a client that is already connected.
	EXPECT_EQ(p.server->listen(p.port, loopback), ERR_ALREADY_IN_USE);
	Ref<TCP_Server> other;
	other.create_new();
	EXPECT_EQ(other->listen(p.port, loopback), ERR_ALREADY_IN_USE);
	EXPECT_FALSE(other->is_listening());
	EXPECT_EQ(p.client->connect_to_host(loopback, p.port), ERR_ALREADY_IN_USE);
}

// An outside client: python3's socket module writes typed values and framed packets in
// both byte orders, split into small writes, and reads back what we send.
TEST(TCPLoopback, Python3ClientReadsAndWritesOurEncoding) {
	if (system("python3 -c 'import socket, struct' 2>/dev/null") != 0) {
		GTEST_SKIP() << "python3 is not available";
	}
	Ref<TCP_Server> server;
	server.create_new();
	uint16_t port = 41500;
	while (server->listen(port, loopback) != OK && port < 41600) {
		port++;
	}
	ASSERT_TRUE(server->is_listening());
	// The 21 bytes go out one at a time, so the values arrive in pieces and the reads have to
	// gather them. The script then waits for 12 bytes and exits with 0 only if they match exactly.
	const std::string script = "import socket, struct, sys, time\n"
							   "s = socket.create_connection(('127.0.0.1', " +
			std::to_string(port) +
			"), timeout=5)\n"
			"data = struct.pack('<i', -5) + struct.pack('>i', -5) + struct.pack('<I', 3) + b'abc'"
			" + struct.pack('<I', 2) + b'\\x01\\x02'\n"
			"for b in data:\n"
			"    s.sendall(bytes([b]))\n"
			"    time.sleep(0.001)\n"
			"got = b''\n"
			"while len(got) < 12:\n"
			"    got += s.recv(64)\n"
			"sys.exit(0 if got == struct.pack('>q', 1234567890123) + struct.pack('<I', 0) else 1)\n";
	// The quoted here-document keeps the shell from touching quotes and backslashes in the script.
	// The timeout ends a stuck child, so pclose() cannot wait forever.
	FILE *child = popen(("timeout 10 python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\"").c_str(), "w");
	ASSERT_NE(child, nullptr);

	Ref<StreamPeerTCP> conn;
	for (int i = 0; i < 5000 && conn.is_null(); i++) {
		conn = server->take_connection();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ASSERT_TRUE(conn.is_valid());
	for (int i = 0; i < 2000 && conn->get_status() != StreamPeerTCP::STATUS_CONNECTED; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	// The same -5 arrives first as FB FF FF FF and then as FF FF FF FB, so the order is switched
	// between the two reads.
	EXPECT_EQ(conn->get_32(), -5);
	conn->set_big_endian(true);
	EXPECT_EQ(conn->get_32(), -5);
	conn->set_big_endian(false);
	EXPECT_EQ(conn->get_string(), String("abc"));
	Ref<PacketPeerStream> pps;
	pps.create_new();
	pps->set_stream_peer(conn);
	for (int i = 0; i < 2000 && pps->get_available_packet_count() == 0; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	const uint8_t *buf = nullptr;
	int size = 0;
	ASSERT_EQ(pps->get_packet(&buf, size), OK);
	ASSERT_EQ(size, 2);
	EXPECT_EQ(buf[1], 2);

	// Eight bytes in big-endian order and four in little-endian make up the 12 the script
	// compares.
	conn->set_big_endian(true);
	conn->put_64(1234567890123);
	conn->set_big_endian(false);
	conn->put_u32(0);
	EXPECT_EQ(pclose(child), 0);
}
