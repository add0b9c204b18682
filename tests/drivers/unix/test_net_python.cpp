// Outside peers: python3's socket module on the other end of our UDP and TCP peers, on
// loopback only, every wait bounded. Each script prints what it saw, one line at a time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer_tcp.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

const IP_Address loopback(String("127.0.0.1"));

// A python3 script running beside the test, its standard output read line by line.
class PythonPeer {
	FILE *pipe = nullptr;
	std::string path;

public:
	explicit PythonPeer(const std::string &p_script) {
		static int count = 0;
		path = testing::TempDir() + "/zarvo_peer_" + std::to_string(getpid()) + "_" + std::to_string(count++) + ".py";
		FILE *f = fopen(path.c_str(), "wb");
		if (!f) {
			return;
		}
		const std::string script = "import socket, struct, sys, time\n"
								   "def say(*a):\n"
								   "    print(*a, flush=True)\n" +
				p_script;
		fwrite(script.data(), 1, script.size(), f);
		fclose(f);
		pipe = popen(("timeout 20 " + std::string(python_path()) + " " + path).c_str(), "r");
	}
	~PythonPeer() {
		finish();
		remove(path.c_str());
	}
	bool running() const { return pipe != nullptr; }
	// The next line without its end; "" at the end of the output.
	std::string line() {
		char buffer[512];
		if (!pipe || !fgets(buffer, sizeof(buffer), pipe)) {
			return "";
		}
		std::string s(buffer);
		while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
			s.pop_back();
		}
		return s;
	}
	int port() { return atoi(line().c_str()); }
	// The script's exit status (0 when it ended well).
	int finish() {
		if (!pipe) {
			return -1;
		}
		const int status = pclose(pipe);
		pipe = nullptr;
		return status;
	}
};

bool wait_packets(PacketPeerUDP *p_peer, int p_count) {
	for (int i = 0; i < 3000; i++) {
		if (p_peer->get_available_packet_count() >= p_count) {
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return false;
}

uint16_t bind_free(PacketPeerUDP *p_peer) {
	for (uint16_t port = 42400; port < 42500; port++) {
		ReportCapture quiet;
		if (p_peer->listen(port, loopback) == OK) {
			return port;
		}
	}
	return 0;
}

std::string packet_text(PacketPeerUDP *p_peer) {
	const uint8_t *buf = nullptr;
	int size = 0;
	if (p_peer->get_packet(&buf, size) != OK) {
		return "<none>";
	}
	return std::string(reinterpret_cast<const char *>(buf), size);
}

#define NEED_PYTHON()                                       \
	if (!python_available()) {                              \
		GTEST_SKIP() << "the system's python3 is missing"; \
	}

} // namespace

// The sender's address and port as the other side sees them, both ways.
TEST(NetPython, UdpDatagramsCarryTheirSenderBothWays) {
	NEED_PYTHON();
	Ref<PacketPeerUDP> peer;
	peer.create_new();
	const uint16_t our_port = bind_free(peer.ptr());
	ASSERT_NE(our_port, 0);
	PythonPeer py("s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
				  "s.settimeout(5)\n"
				  "s.bind(('127.0.0.1', 0))\n"
				  "say(s.getsockname()[1])\n"
				  "data, addr = s.recvfrom(2048)\n"
				  "say(data.decode(), addr[0], addr[1])\n"
				  "s.sendto(b'pong', addr)\n"
				  "s.sendto(b'', addr)\n");
	ASSERT_TRUE(py.running());
	const int py_port = py.port();
	ASSERT_GT(py_port, 0);
	ASSERT_EQ(peer->set_dest_address(loopback, py_port), OK);
	ASSERT_EQ(peer->put_packet(reinterpret_cast<const uint8_t *>("ping"), 4), OK);
	EXPECT_EQ(py.line(), "ping 127.0.0.1 " + std::to_string(our_port));

	ASSERT_TRUE(wait_packets(peer.ptr(), 1));
	EXPECT_EQ(packet_text(peer.ptr()), "pong");
	EXPECT_EQ(peer->get_packet_address(), loopback);
	EXPECT_EQ(peer->get_packet_port(), py_port);
	EXPECT_EQ(py.finish(), 0);
}

// A connected peer keeps the datagrams of its own host and port, not a stranger's from
// the same machine.
TEST(NetPython, UdpConnectedPeerDropsOtherSenders) {
	NEED_PYTHON();
	PythonPeer py("a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
				  "b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
				  "a.bind(('127.0.0.1', 0)); b.bind(('127.0.0.1', 0))\n"
				  "say(a.getsockname()[1])\n"
				  "a.settimeout(5)\n"
				  "data, addr = a.recvfrom(64)\n"
				  "b.sendto(b'stranger', addr)\n"
				  "time.sleep(0.05)\n"
				  "a.sendto(b'mine', addr)\n"
				  "say('sent')\n");
	ASSERT_TRUE(py.running());
	const int py_port = py.port();
	ASSERT_GT(py_port, 0);
	Ref<PacketPeerUDP> peer;
	peer.create_new();
	ASSERT_EQ(peer->connect_to_host(loopback, py_port), OK);
	ASSERT_EQ(peer->put_packet(reinterpret_cast<const uint8_t *>("hello"), 5), OK);
	EXPECT_EQ(py.line(), "sent");
	ASSERT_TRUE(wait_packets(peer.ptr(), 1));
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(peer->get_available_packet_count(), 1);
	EXPECT_EQ(packet_text(peer.ptr()), "mine");
	EXPECT_EQ(peer->get_packet_port(), py_port);
	EXPECT_EQ(py.finish(), 0);
}

// Three outside senders against a server that keeps two pending: two peers are handed
// out, each answering its own sender only.
TEST(NetPython, UdpServerKeepsItsPendingLimit) {
	NEED_PYTHON();
	Ref<UDPServer> server;
	server.create_new();
	uint16_t port = 42500;
	{
		ReportCapture quiet;
		while (server->listen(port, loopback) != OK && port < 42600) {
			port++;
		}
	}
	ASSERT_TRUE(server->is_listening());
	server->set_max_pending_connections(2);
	PythonPeer py("socks = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for i in range(3)]\n"
				  "for i, s in enumerate(socks):\n"
				  "    s.sendto(b'hi%d' % i, ('127.0.0.1', " +
			std::to_string(port) +
			"))\n"
			"    time.sleep(0.02)\n"
			"say('sent')\n"
			"got = []\n"
			"for i, s in enumerate(socks):\n"
			"    s.settimeout(1 if i < 2 else 0.3)\n"
			"    try:\n"
			"        got.append(s.recv(64).decode())\n"
			"    except socket.timeout:\n"
			"        got.append('-')\n"
			"say(' '.join(got))\n");
	ASSERT_TRUE(py.running());
	EXPECT_EQ(py.line(), "sent");
	for (int i = 0; i < 2000 && server->get_pending_count() < 2; i++) {
		server->poll();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	server->poll();
	EXPECT_EQ(server->get_pending_count(), 2);
	for (int i = 0; i < 2; i++) {
		Ref<PacketPeerUDP> taken = server->take_connection();
		ASSERT_TRUE(taken.is_valid());
		const std::string text = packet_text(taken.ptr());
		EXPECT_EQ(text, "hi" + std::to_string(i));
		const std::string reply = "re" + text;
		ASSERT_EQ(taken->put_packet(reinterpret_cast<const uint8_t *>(reply.data()), reply.size()), OK);
	}
	EXPECT_EQ(py.line(), "rehi0 rehi1 -");
	EXPECT_EQ(py.finish(), 0);
}

// A python3 server sends typed values in both byte orders in one write, reads ours and
// closes: the values arrive, and the close disconnects our peer.
TEST(NetPython, TcpClientAgainstAnOutsideServer) {
	NEED_PYTHON();
	PythonPeer py("srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
				  "srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
				  "srv.bind(('127.0.0.1', 0)); srv.listen(1); srv.settimeout(5)\n"
				  "say(srv.getsockname()[1])\n"
				  "c, addr = srv.accept(); c.settimeout(5)\n"
				  "c.sendall(struct.pack('<h', -2) + struct.pack('>q', -3) + struct.pack('<d', 0.5)"
				  " + struct.pack('<I', 5) + 'héllo'.encode()[:5])\n"
				  "got = b''\n"
				  "while len(got) < 12:\n"
				  "    part = c.recv(64)\n"
				  "    if not part: break\n"
				  "    got += part\n"
				  "say(struct.unpack('<I', got[:4])[0], struct.unpack('>d', got[4:12])[0])\n"
				  "c.close(); srv.close()\n");
	ASSERT_TRUE(py.running());
	const int py_port = py.port();
	ASSERT_GT(py_port, 0);
	Ref<StreamPeerTCP> tcp;
	tcp.create_new();
	ASSERT_EQ(tcp->connect_to_host(loopback, py_port), OK);
	for (int i = 0; i < 3000 && tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ASSERT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	EXPECT_EQ(tcp->get_16(), -2);
	tcp->set_big_endian(true);
	EXPECT_EQ(tcp->get_64(), -3);
	tcp->set_big_endian(false);
	EXPECT_EQ(tcp->get_double(), 0.5);
	uint8_t text[9] = {};
	ASSERT_EQ(tcp->get_data(text, 9), OK);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(text) + 4, 5), std::string("h\xc3\xa9ll"));

	tcp->put_u32(77);
	tcp->set_big_endian(true);
	tcp->put_double(-1.25);
	EXPECT_EQ(py.line(), "77 -1.25");
	EXPECT_EQ(py.finish(), 0);

	// The server has closed: a read fails and the peer is no longer connected.
	uint8_t byte;
	{
		ReportCapture quiet;
		EXPECT_NE(tcp->get_data(&byte, 1), OK);
	}
	EXPECT_NE(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);
}

// A port that python3 bound and released has no listener: the attempt ends in an error.
TEST(NetPython, TcpConnectionRefusedByTheSystem) {
	NEED_PYTHON();
	PythonPeer py("s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
				  "s.bind(('127.0.0.1', 0))\n"
				  "say(s.getsockname()[1])\n"
				  "s.close()\n");
	ASSERT_TRUE(py.running());
	const int py_port = py.port();
	ASSERT_GT(py_port, 0);
	EXPECT_EQ(py.finish(), 0);
	Ref<StreamPeerTCP> tcp;
	tcp.create_new();
	ASSERT_EQ(tcp->connect_to_host(loopback, py_port), OK);
	for (int i = 0; i < 3000 && tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_ERROR);
}
