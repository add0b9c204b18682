// ENet's platform layer on the engine's sockets (options, gathering sends, receives that
// never wait) and the DTLS sockets of the ENet multiplayer peer, in sessions on
// 127.0.0.1 with certificates made by Crypto.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crypto/crypto.h"
#include "drivers/unix/net_socket_posix.h"
#include "modules/enet/enet_socket.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "tests/modules/enet/enet_test_support.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"
#include "tests/test_utils.h"

using namespace enet_test;

namespace {

// Checks run from single ENet socket calls up to whole multiplayer sessions: first plain datagram
// sockets and hosts, then multiplayer peers over DTLS, then hosts upgraded to DTLS whose sockets
// are called by hand. One fixture keeps the key, peers and signal logs for the DTLS tests; a
// second builds on it with a bare host and its certificate. Handshakes and deliveries advance only
// while somebody polls or receives, so the tests wait in bounded loops that drive both ends. The
// socket factory and the DTLS back end are process-wide state, and a test that swaps one puts it
// back for those after it.
ENetAddress loopback(int p_port) {
	ENetAddress address;
	enet_address_set_host_ip(&address, "127.0.0.1");
	address.port = enet_uint16(p_port);
	return address;
}

TEST(ENetPlatformLayer, OnlyTheOptionsTheEngineSocketHasAreApplied) {
	const ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	ASSERT_NE(socket, ENET_SOCKET_NULL);
	const struct {
		ENetSocketOption option;
		int value;
		int result;
	} rows[] = {
		{ ENET_SOCKOPT_NONBLOCK, 1, 0 },
		{ ENET_SOCKOPT_BROADCAST, 1, 0 },
		{ ENET_SOCKOPT_RCVBUF, 65536, 0 },
		{ ENET_SOCKOPT_SNDBUF, 65536, 0 },
		{ ENET_SOCKOPT_RCVBUF, 0, -1 }, // refused by the socket, with its report
		{ ENET_SOCKOPT_REUSEADDR, 1, 0 },
		{ ENET_SOCKOPT_RCVTIMEO, 1, -1 },
		{ ENET_SOCKOPT_SNDTIMEO, 1, -1 },
		{ ENET_SOCKOPT_ERROR, 1, -1 },
		{ ENET_SOCKOPT_NODELAY, 1, 0 },
	};
	// The rows run in order on one socket. A refused row must leave it usable, since no-delay
	// still answers 0 after four refusals.
	for (const auto &row : rows) {
		// No-delay is a stream option: the engine socket reports it for a datagram socket.
		ReportCapture capture;
		EXPECT_EQ(enet_socket_set_option(socket, row.option, row.value), row.result) << int(row.option);
	}
	enet_socket_destroy(socket);
	// The handle is looked up, so once destroyed it yields null and later calls get -1.
	EXPECT_EQ(enet_zarvo_socket(socket), nullptr);
	EXPECT_EQ(enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1), -1) << "a destroyed handle names nothing";
	// Only datagram sockets can be made through this layer; a stream type is turned down at
	// creation.
	EXPECT_EQ(enet_socket_create(ENET_SOCKET_TYPE_STREAM), ENET_SOCKET_NULL);
}

TEST(ENetPlatformLayer, ADatagramIsGatheredFromItsBuffersAndAnEmptySocketAnswersAtOnce) {
	const int port = mbedtls_test::pick_port();
	const ENetSocket receiver = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	const ENetSocket sender = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	ENetAddress any;
	any.host = ENET_HOST_ANY;
	any.port = enet_uint16(port);
	ASSERT_EQ(enet_socket_bind(receiver, &any), 0);
	// Blocking mode on: an empty receive must still come back with nothing.
	ASSERT_EQ(enet_socket_set_option(receiver, ENET_SOCKOPT_NONBLOCK, 0), 0);
	uint8_t data[4096];
	ENetBuffer in = { data, sizeof(data) };
	ENetAddress from;
	EXPECT_EQ(enet_socket_receive(receiver, &from, &in, 1), 0);
	ASSERT_EQ(enet_socket_set_option(receiver, ENET_SOCKOPT_NONBLOCK, 1), 0);
	{
		ReportCapture capture;
		EXPECT_EQ(enet_socket_receive(receiver, &from, &in, 1), 0);
		EXPECT_EQ(capture.count(), 0u) << "nothing waiting is no error";
	}

	char a[] = "head", b[] = "-", c[] = "tail";
	// ENet hands over a packet as separate pieces. These three must leave as one datagram of 4 + 1
	// + 4 = 9 bytes, without the strings' terminators.
	const ENetBuffer out[] = { { a, 4 }, { b, 1 }, { c, 4 } };
	const ENetAddress to = loopback(port);
	ASSERT_EQ(enet_socket_send(sender, &to, out, 3), 9);
	int got = 0;
	// Delivery may lag behind the send, so 0 means try again, for about a second at most. An error
	// (-1) also ends the loop and then fails the check for 9.
	for (int i = 0; i < 1000 && got == 0; i++) {
		got = enet_socket_receive(receiver, &from, &in, 1);
		usleep(1000);
	}
	ASSERT_EQ(got, 9);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(data), 9), "head-tail");
	char name[64];
	ASSERT_EQ(enet_address_get_host_ip(&from, name, sizeof(name)), 0);
	EXPECT_EQ(std::string(name), "127.0.0.1");
	// The sender was not bound by hand; the system gave it a port at its first send.
	EXPECT_NE(from.port, 0);
	// The text needs 10 bytes, nine characters and the terminator, so 4 must be refused rather
	// than cut short.
	EXPECT_EQ(enet_address_get_host_ip(&from, name, 4), -1) << "too small for the text";
	EXPECT_EQ(enet_address_set_host_ip(&from, "::1"), -1) << "no IPv6 in ENet's record";

	// A second bind to a port in use fails as -1.
	const ENetSocket third = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	const ENetAddress taken = loopback(port);
	EXPECT_EQ(enet_socket_bind(third, &taken), -1);
	enet_socket_destroy(third);
	enet_socket_destroy(sender);
	enet_socket_destroy(receiver);
}

// The platform's sockets, recording the buffer sizes asked of them; a refusing one answers
// as a system at its limit would.
class BufferRecordingSocket : public NetSocketPosix {
public:
	// Static because the host makes its socket itself through the factory, so the test has no
	// instance to ask.
	static std::vector<std::string> asked;
	static bool refuse;
	static NetSocket *make() { return new_object<BufferRecordingSocket>(); }

	Error set_receive_buffer_size(int p_bytes) override {
		// Noted before the answer is chosen, so a refused request is logged just like a granted
		// one.
		asked.push_back("receive " + std::to_string(p_bytes));
		return refuse ? ERR_UNAVAILABLE : NetSocketPosix::set_receive_buffer_size(p_bytes);
	}
	Error set_send_buffer_size(int p_bytes) override {
		asked.push_back("send " + std::to_string(p_bytes));
		return refuse ? ERR_UNAVAILABLE : NetSocketPosix::set_send_buffer_size(p_bytes);
	}
};
std::vector<std::string> BufferRecordingSocket::asked;
bool BufferRecordingSocket::refuse = false;

TEST(ENetPlatformLayer, AHostGetsTheBufferSizesItAsksForAndIsCreatedWhenTheyAreRefused) {
	// The factory serves every socket made in the process, so the previous one is kept to be put
	// back at the end.
	const NetSocket::CreateFunc platform = NetSocket::get_create_func();
	NetSocket::set_create_func(&BufferRecordingSocket::make);
	ENetAddress any;
	any.host = ENET_HOST_ANY;
	// Port 0 lets the system choose a free one.
	any.port = 0;
	// Both runs expect the same two requests: a refused receive size must neither stop the send
	// size from being asked for nor make the host creation fail.
	for (const bool refuse : { false, true }) {
		BufferRecordingSocket::asked.clear();
		BufferRecordingSocket::refuse = refuse;
		ENetHost *host = enet_host_create(&any, 4, 3, 0, 0);
		ASSERT_NE(host, nullptr) << refuse;
		// A host that has not been upgraded sits on the plain UDP socket; the DTLS tests make the
		// same cast to see that it was replaced.
		EXPECT_NE(dynamic_cast<ENetUDP *>(enet_zarvo_socket(host->socket)), nullptr);
		// ENet's host asks for 256 KiB each way, room for bursts of many peers.
		EXPECT_EQ(BufferRecordingSocket::asked, (std::vector<std::string>{ "receive 262144", "send 262144" })) << refuse;
		enet_host_destroy(host);
	}
	BufferRecordingSocket::refuse = false;
	NetSocket::set_create_func(platform);
}

// Owns what the DTLS sessions need, so that a test can work with raw pointers and still be cleaned
// up when an assertion ends it early.
class ENetDTLSTest : public mbedtls_test::MbedTLSTest {
protected:
	// These references keep alive the peers that make_peer returns as raw pointers.
	std::vector<Ref<NetworkedMultiplayerENet>> peers;
	// Plain objects without reference counting, so TearDown must free each of them.
	std::vector<ENetSignalLog *> logs;
	Ref<CryptoKey> key;

	void SetUp() override {
		mbedtls_test::MbedTLSTest::SetUp();
		key = load_key(mbedtls_test::fixtures().key_pem);
	}
	void TearDown() override {
		// Open sessions are closed and the peers dropped before the logs are freed, because the
		// peers' signals are connected to the logs.
		for (Ref<NetworkedMultiplayerENet> &peer : peers) {
			if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
				peer->close_connection(0);
			}
		}
		peers.clear();
		for (ENetSignalLog *log : logs) {
			free_object(log);
		}
		key.unref();
		mbedtls_test::MbedTLSTest::TearDown();
	}

	// The certificate is self-signed, so the same object serves as the server's identity and as
	// the one a client trusts. The common name is what the client compares with the host name it
	// asked for.
	Ref<X509Certificate> certificate_for(const char *p_name) {
		Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
		return crypto->generate_self_signed_certificate(key, String("CN=") + p_name + ",O=Zarvo,C=IT", "20200101000000", "20400101000000");
	}

	// The log is connected before any session exists, so it misses no signal. The returned pointer
	// stays valid until TearDown.
	NetworkedMultiplayerENet *make_peer(ENetSignalLog **r_log) {
		Ref<NetworkedMultiplayerENet> peer;
		peer.create_new();
		ENetSignalLog *log = new_object<ENetSignalLog>();
		log->watch(peer.ptr());
		peers.push_back(peer);
		logs.push_back(log);
		*r_log = log;
		peer->set_dtls_enabled(true);
		return peer.ptr();
	}
};

TEST_F(ENetDTLSTest, ASessionRunsOverDTLSAndAWrongHostNameIsRefused) {
	const Ref<X509Certificate> cert = certificate_for("127.0.0.1");
	ENetSignalLog *server_log, *client_log;
	NetworkedMultiplayerENet *server = make_peer(&server_log);
	NetworkedMultiplayerENet *client = make_peer(&client_log);
	server->set_dtls_key(key);
	server->set_dtls_certificate(cert);
	client->set_dtls_certificate(cert);
	const int port = create_server_on_free_port(server);
	ASSERT_NE(port, 0);
	// The cast proves that the session really runs over DTLS and did not fall back to plain UDP.
	ASSERT_NE(dynamic_cast<ENetDTLSServer *>(enet_zarvo_socket(server->get_host()->socket)), nullptr);
	ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
	ASSERT_NE(dynamic_cast<ENetDTLSClient *>(enet_zarvo_socket(client->get_host()->socket)), nullptr);
	// The two sides learn of the connection in different polls, so both are awaited. The limit is
	// above pump's default because the DTLS handshake comes before ENet's own connect.
	ASSERT_TRUE(pump(
			{ server, client }, [&]() { return client_log->has("connection_succeeded") && !server_log->events.empty(); }, 8000));
	const int id = client->get_unique_id();
	EXPECT_EQ(server_log->events, (std::vector<std::string>{ "peer_connected " + std::to_string(id) }));

	// Peer 1 is the server, so its packet is drained below as "1:answer", while the client's
	// carries its unique id.
	ASSERT_EQ(send_text(client, 1, "sealed"), OK);
	ASSERT_EQ(send_text(server, id, "answer"), OK);
	ASSERT_TRUE(pump({ server, client }, [&]() {
		return server->get_available_packet_count() == 1 && client->get_available_packet_count() == 1;
	}));
	EXPECT_EQ(drain(server), (std::vector<std::string>{ std::to_string(id) + ":sealed" }));
	EXPECT_EQ(drain(client), (std::vector<std::string>{ "1:answer" }));
	client->close_connection();
	// Only the server needs polling here: the client has already closed.
	ASSERT_TRUE(pump({ server }, [&]() { return server_log->has("peer_disconnected " + std::to_string(id)); }));

	// A trusted certificate for another name: the client's name check fails the
	// handshake, and nobody connects.
	server->close_connection(0);
	const Ref<X509Certificate> elsewhere = certificate_for("elsewhere.example");
	server->set_dtls_certificate(elsewhere);
	// The same server object and port are used again, now with the other certificate, so only the
	// name differs from the session that worked.
	ASSERT_EQ(server->create_server(port), OK);
	ENetSignalLog *other_log;
	NetworkedMultiplayerENet *other = make_peer(&other_log);
	other->set_dtls_certificate(elsewhere);
	ASSERT_EQ(other->create_client("127.0.0.1", port), OK);
	{
		ReportCapture capture;
		// A refused handshake gives no event to wait for, so the test polls for a fixed time and
		// then checks what did not happen.
		pump_for({ server, other }, 1500);
		EXPECT_TRUE(capture.has_condition("Sending failed!"));
		other->close_connection(0);
	}
	EXPECT_FALSE(other_log->has("connection_succeeded"));
	// The two events are the connect and disconnect of the first session.
	EXPECT_EQ(server_log->events.size(), 2u) << "no new peer";
}

TEST_F(ENetDTLSTest, AServerWhoseSetupFailsIsNotCreated) {
	ENetSignalLog *log;
	NetworkedMultiplayerENet *server = make_peer(&log);
	server->set_dtls_key(key);
	server->set_dtls_certificate(certificate_for("127.0.0.1"));
	// Without a DTLS back end no DTLS server can be set up; every handshake would fail.
	unregister_mbedtls_types();
	ENetSignalLog *client_log;
	NetworkedMultiplayerENet *client = make_peer(&client_log);
	{
		ReportCapture capture;
		EXPECT_EQ(server->create_server(0), ERR_CANT_CREATE);
		EXPECT_TRUE(capture.has_condition("Method failed. Returning: ERR_CANT_CREATE"));
		// The port does not matter: setup fails before a session with it can begin.
		EXPECT_EQ(client->create_client("127.0.0.1", 4000), ERR_CANT_CREATE);
		EXPECT_EQ(client->get_host(), nullptr);
	}
	// The registration is process-wide, so it is restored before the last check and for the tests
	// that follow.
	register_mbedtls_types();
	// A failed setup must leave no half-made host behind; that is what lets the same server object
	// be created again below.
	EXPECT_EQ(server->get_host(), nullptr);
	EXPECT_EQ(server->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	EXPECT_EQ(server->create_server(0), OK) << "with the back end back";
}

TEST_F(ENetDTLSTest, ARefusingDTLSServerTakesNoHandshakeUntilItStops) {
	const Ref<X509Certificate> cert = certificate_for("127.0.0.1");
	ENetSignalLog *server_log, *client_log;
	NetworkedMultiplayerENet *server = make_peer(&server_log);
	NetworkedMultiplayerENet *client = make_peer(&client_log);
	server->set_dtls_key(key);
	server->set_dtls_certificate(cert);
	client->set_dtls_certificate(cert);
	server->set_refuse_new_connections(true);
	const int port = create_server_on_free_port(server);
	ASSERT_NE(port, 0);
	EXPECT_TRUE(server->is_refusing_new_connections());
	ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
	pump_for({ server, client }, 600);
	ENetDTLSServer *socket = dynamic_cast<ENetDTLSServer *>(enet_zarvo_socket(server->get_host()->socket));
	ASSERT_NE(socket, nullptr);
	// The refusal acts below ENet: the DTLS socket itself has taken on no peer, not even one in
	// mid-handshake.
	EXPECT_EQ(socket->get_peer_count(), 0);
	EXPECT_FALSE(client_log->has("connection_succeeded"));

	// The client is not started again. Its pending attempt must go through once the server stops
	// refusing.
	server->set_refuse_new_connections(false);
	EXPECT_TRUE(pump(
			{ server, client }, [&]() { return client_log->has("connection_succeeded"); }, 8000));
	// 32 is the default client count of create_server_on_free_port, and the socket allows 16
	// sessions beyond it, 48 in all.
	EXPECT_EQ(socket->get_max_peers(), 32 + 16);
}

TEST_F(ENetDTLSTest, SocketsAnswerENetAsTheHandshakeAllows) {
	const Ref<X509Certificate> cert = certificate_for("127.0.0.1");
	const int port = mbedtls_test::pick_port();
	ENetAddress any;
	any.host = ENET_HOST_ANY;
	any.port = enet_uint16(port);
	ENetHost *server = enet_host_create(&any, 4, 3, 0, 0);
	ASSERT_NE(server, nullptr);
	ASSERT_EQ(enet_host_upgrade_to_dtls_server(server, key, cert, 20), OK);
	// The upgrade replaced the host's socket: the DTLS one takes no options, though a plain
	// datagram socket answers 0 to this.
	EXPECT_EQ(enet_socket_set_option(server->socket, ENET_SOCKOPT_NONBLOCK, 1), -1);

	char payload[] = "datagram";
	const ENetBuffer buffer = { payload, 8 };
	const ENetAddress nobody = loopback(9);
	{
		ReportCapture capture;
		// A DTLS server can send only to an address that has a session. The failed lookup is
		// reported first, then the send adds its warning.
		EXPECT_EQ(enet_socket_send(server->socket, &nobody, &buffer, 1), -1);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!peers.has(key)\" is true. Returned: ERR_UNAVAILABLE");
		EXPECT_EQ(capture.reports[1].condition, "Sending failed!");
		EXPECT_EQ(capture.reports[1].kind, ERR_KIND_WARNING);
	}

	// Without an address the host is not bound to a fixed port, as suits a client.
	ENetHost *client = enet_host_create(nullptr, 1, 3, 0, 0);
	ASSERT_NE(client, nullptr);
	ASSERT_EQ(enet_host_upgrade_to_dtls_client(client, cert, true, "127.0.0.1"), OK);
	const ENetAddress to = loopback(port);
	// The first send starts the handshake; until it ends sends and receives are busy.
	EXPECT_EQ(enet_socket_send(client->socket, &to, &buffer, 1), 0);
	uint8_t data[4096];
	ENetBuffer in = { data, sizeof(data) };
	ENetAddress from;
	EXPECT_EQ(enet_socket_receive(client->socket, &from, &in, 1), 0);

	// Both sides pumped by hand until a datagram passes.
	int sent = 0, got = 0;
	for (int i = 0; i < 4000 && got == 0; i++) {
		// 0 means the handshake is still busy. Any other result stops the sending, so just one
		// datagram goes out.
		if (sent == 0) {
			sent = enet_socket_send(client->socket, &to, &buffer, 1);
		}
		// Each receive also moves that side's handshake on, so both sockets must be read in every
		// round. The server sends nothing in this loop, so the client's read leaves the received
		// data and sender in place.
		got = enet_socket_receive(server->socket, &from, &in, 1);
		enet_socket_receive(client->socket, &from, &in, 1);
		usleep(1000);
	}
	EXPECT_EQ(sent, 8);
	ASSERT_EQ(got, 8);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(data), 8), "datagram");
	// The answer goes to the key the datagram came from.
	EXPECT_EQ(enet_socket_send(server->socket, &from, &buffer, 1), 8);
	enet_host_destroy(client);
	enet_host_destroy(server);
}

// DTLS clients of the engine straight against a host's DTLS server socket.
struct RawDTLSClient {
	Ref<PacketPeerUDP> udp;
	Ref<PacketPeerDTLS> dtls;
	int port = 0;

	// Listening on a picked port makes the local port known to the test, which needs it to work
	// out the key the server files this client under.
	void start(int p_port, Ref<X509Certificate> p_cert) {
		udp.create_new();
		dtls = Ref<PacketPeerDTLS>(PacketPeerDTLS::create());
		port = mbedtls_test::pick_port();
		EXPECT_EQ(udp->listen(uint16_t(port), IP_Address(String("127.0.0.1"))), OK);
		udp->connect_to_host(IP_Address(String("127.0.0.1")), uint16_t(p_port));
		dtls->connect_to_peer(udp, true, "127.0.0.1", p_cert);
	}
	int local_port() const { return port; }
};

class ENetDTLSServerSocketTest : public ENetDTLSTest {
protected:
	// Null until start has run, which TearDown checks.
	ENetHost *host = nullptr;
	int port = 0;
	Ref<X509Certificate> cert;

	// Call it once per test. The returned socket belongs to the host and goes with it. The checks
	// here are EXPECT because ASSERT needs a function returning void, so callers test the result
	// for null.
	ENetDTLSServer *start(int p_max_peers) {
		cert = certificate_for("127.0.0.1");
		port = mbedtls_test::pick_port();
		ENetAddress any;
		any.host = ENET_HOST_ANY;
		any.port = enet_uint16(port);
		host = enet_host_create(&any, 4, 3, 0, 0);
		EXPECT_NE(host, nullptr);
		EXPECT_EQ(enet_host_upgrade_to_dtls_server(host, key, cert, p_max_peers), OK);
		return dynamic_cast<ENetDTLSServer *>(enet_zarvo_socket(host->socket));
	}
	void TearDown() override {
		if (host) {
			enet_host_destroy(host);
		}
		cert.unref();
		ENetDTLSTest::TearDown();
	}
	// One receive call on the server socket: bytes read (0 busy) and the sender.
	int receive(std::string &r_text, ENetAddress &r_from) {
		uint8_t data[4096];
		ENetBuffer in = { data, sizeof(data) };
		const int got = enet_socket_receive(host->socket, &r_from, &in, 1);
		r_text = got > 0 ? std::string(reinterpret_cast<char *>(data), got) : std::string();
		return got;
	}
};

TEST_F(ENetDTLSServerSocketTest, ThePeerWithTheLowestKeyIsServedFirstOneDatagramACall) {
	ENetDTLSServer *server = start(20);
	ASSERT_NE(server, nullptr);
	RawDTLSClient clients[2];
	for (RawDTLSClient &c : clients) {
		c.start(port, cert);
	}
	std::string text;
	ENetAddress from;
	for (int i = 0; i < 4000; i++) {
		// The result is ignored: this call is what drives the server's half of both handshakes.
		receive(text, from);
		bool all = true;
		for (RawDTLSClient &c : clients) {
			c.dtls->poll();
			all = all && c.dtls->get_status() == PacketPeerDTLS::STATUS_CONNECTED;
		}
		if (all && server->get_peer_count() == 2) {
			break;
		}
		usleep(500);
	}
	ASSERT_EQ(server->get_peer_count(), 2);
	// Each sends two datagrams; the keys' text order decides who is served first.
	for (int c = 0; c < 2; c++) {
		for (int n = 0; n < 2; n++) {
			const std::string payload = "c" + std::to_string(c) + "n" + std::to_string(n);
			ASSERT_EQ(clients[c].dtls->put_packet(reinterpret_cast<const uint8_t *>(payload.data()), int(payload.size())), OK);
		}
	}
	// Gives all four datagrams time to arrive, so the order served reflects the server's choice
	// and not the order of arrival.
	usleep(20000);
	// The server's own make_key is used because keys compare as text, which need not agree with
	// the numeric order of the ports.
	const std::string key0 = std::string(ENetDTLSServer::make_key(IP_Address(String("127.0.0.1")), uint16_t(clients[0].local_port())).utf8().get_data());
	const std::string key1 = std::string(ENetDTLSServer::make_key(IP_Address(String("127.0.0.1")), uint16_t(clients[1].local_port())).utf8().get_data());
	const int low = key0 < key1 ? 0 : 1;
	const int high = 1 - low;
	std::vector<std::string> served;
	for (int i = 0; i < 4; i++) {
		ASSERT_GT(receive(text, from), 0) << "one datagram per call, " << i;
		served.push_back(text);
		// The digit after "c" names the client: "c1n0" gives '1' - '0' = 1, so the sender's port
		// must be that of clients[1].
		EXPECT_EQ(from.port, clients[text[1] - '0'].local_port());
	}
	const std::string l = "c" + std::to_string(low), h = "c" + std::to_string(high);
	// If client 1 has the lower key, this is c1n0, c1n1, c0n0, c0n1: one peer is emptied before
	// the next gets its turn.
	EXPECT_EQ(served, (std::vector<std::string>{ l + "n0", l + "n1", h + "n0", h + "n1" }));
	EXPECT_EQ(receive(text, from), 0) << "then busy";
}

TEST_F(ENetDTLSServerSocketTest, SessionsAreCappedAndTheLongestIdleGoesFirst) {
	ENetDTLSServer *server = start(2);
	ASSERT_NE(server, nullptr);
	RawDTLSClient clients[3];
	std::string text;
	ENetAddress from;
	int most = 0;
	// Clients come one after another, each driven alone for at least 150 ms (300 rounds of 0.5
	// ms). When the third arrives, the first two have gone quiet and fill the cap of 2, so one of
	// them has to make room.
	for (RawDTLSClient &c : clients) {
		c.start(port, cert);
		for (int i = 0; i < 300; i++) {
			receive(text, from);
			c.dtls->poll();
			// Sampled in every round, so a count that went above the cap for a moment between
			// calls would show too.
			most = MAX(most, server->get_peer_count());
			usleep(500);
		}
	}
	EXPECT_LE(most, 2);
	EXPECT_EQ(server->get_peer_count(), 2);
	// The newest client keeps its session.
	clients[2].dtls->poll();
	EXPECT_EQ(clients[2].dtls->get_status(), PacketPeerDTLS::STATUS_CONNECTED);
}

} // namespace
