// WebSocket connections on 127.0.0.1: our client and server with each other, with raw
// sockets that send or expect exact bytes, and with python3-websockets as the stock peer
// (plain and TLS). Every wait is bounded.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/io/ip.h"
#include "core/io/stream_peer_tcp.h"
#include "modules/websocket/websocket_limits.h"
#include "tests/modules/websocket/websocket_test_support.h"

using namespace websocket_test;

namespace {

// The initialiser runs before main, so the environment is in place before the first test starts.
// GoogleTest takes ownership of the object.
const ::testing::Environment *const websocket_classes = ::testing::AddGlobalTestEnvironment(new WebSocketClasses);

// A plain TCP connection that writes and reads exact bytes.
struct RawSocket {
	// Either made by connect() or assigned from a connection that a listener accepted; send() and
	// read() work the same on both.
	Ref<StreamPeerTCP> tcp;

	// Gives up after 3 seconds. When the listener belongs to this process, pass its server as
	// p_poll so that it can take the connection in the same loop.
	bool connect(int p_port, WebSocketMultiplayerPeer *p_poll = nullptr) {
		tcp.create_new();
		if (tcp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(p_port)) != OK) {
			return false;
		}
		const uint64_t start = OS::get_singleton()->get_ticks_msec();
		while (OS::get_singleton()->get_ticks_msec() - start < 3000) {
			if (p_poll) {
				p_poll->poll();
			}
			if (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
				return true;
			}
			usleep(500);
		}
		return false;
	}
	void send(const std::string &p_bytes) { tcp->put_data(reinterpret_cast<const uint8_t *>(p_bytes.data()), int(p_bytes.size())); }
	// Reads what arrives while p_poll is polled, until p_count bytes, the end of the
	// stream or p_timeout_ms; r_closed tells whether the other side closed.
	std::string read(WebSocketMultiplayerPeer *p_poll, size_t p_count, int p_timeout_ms, bool *r_closed = nullptr) {
		std::string out;
		const uint64_t start = OS::get_singleton()->get_ticks_msec();
		bool closed = false;
		while (out.size() < p_count && OS::get_singleton()->get_ticks_msec() - start < uint64_t(p_timeout_ms)) {
			if (p_poll) {
				p_poll->poll();
			}
			uint8_t buffer[4096];
			int got = 0;
			// The size is capped at what is still wanted, so bytes beyond p_count stay in the
			// socket for the next read. Tests that read a handshake answer and then frames depend
			// on this. An error of any kind counts as closed.
			if (tcp->get_partial_data(buffer, int(MIN(sizeof(buffer), p_count - out.size())), got) != OK) {
				closed = true;
				break;
			}
			out.append(reinterpret_cast<const char *>(buffer), got);
			// Sleeps only when nothing arrived, so a steady stream is read at full speed.
			if (got == 0) {
				usleep(500);
			}
		}
		// Written on each exit, also on a timeout, so a flag left over from an earlier read is
		// replaced.
		if (r_closed) {
			*r_closed = closed;
		}
		return out;
	}
};

// The handshake example of RFC 6455. The accept value in RFC_ANSWER belongs to this key, so the
// two must change together.
const char *const RFC_REQUEST = "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
								"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
// Compared byte for byte, including the order and the letter case of the headers. Its length also
// tells the tests how much to read.
const char *const RFC_ANSWER = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
							   "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

class WebSocketLoopbackTest : public WebSocketTestBase {
protected:
	// A client connected to a server of this process, both logged.
	bool connect_pair(Ref<WSLServer> &r_server, WebSocketSignalLog *&r_server_log, Ref<WSLClient> &r_client, WebSocketSignalLog *&r_client_log,
			bool p_multiplayer = false) {
		// The server must be listening before the client is given its port; a port of 0 means that
		// no listener could be set up.
		r_server = make_server(&r_server_log);
		const int port = listen_on_free_port(r_server.ptr(), Vector<String>(), p_multiplayer);
		if (port == 0) {
			return false;
		}
		r_client = make_client(&r_client_log);
		if (r_client->connect_to_url(String(("ws://127.0.0.1:" + std::to_string(port) + "/").c_str()), Vector<String>(), p_multiplayer) != OK) {
			return false;
		}
		WSLServer *server = r_server.ptr();
		WSLClient *client = r_client.ptr();
		// The two ends finish the handshake in different polls, so both are waited for. In
		// multiplayer mode the client must also have its id from the relay: 0 means none yet and 1
		// is the server, hence the test for more than 1.
		return pump({ server, client }, [&]() {
			return client->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTED && server->get_pending_peer_count() == 0 &&
					(p_multiplayer ? client->get_unique_id() > 1 : r_server_log->has_prefix("client_connected"));
		});
	}

	// The blank after the event name is part of the match, so one event name that begins another
	// is not taken for it. For "client_connected 57 ..." stoi reads 57 and stops at the next
	// blank. The answer is 0 when no such event was logged.
	static int first_peer_id(WebSocketSignalLog *p_log, const std::string &p_event) {
		for (const std::string &e : p_log->events) {
			if (e.compare(0, p_event.size() + 1, p_event + " ") == 0) {
				return std::stoi(e.substr(p_event.size() + 1));
			}
		}
		return 0;
	}
};

TEST_F(WebSocketLoopbackTest, MessagesOfBothKindsTravelAndTheCloseHandshakeIsClean) {
	Ref<WSLServer> server;
	Ref<WSLClient> client;
	WebSocketSignalLog *server_log = nullptr;
	WebSocketSignalLog *client_log = nullptr;
	ASSERT_TRUE(connect_pair(server, server_log, client, client_log));
	// The blank at the end is followed by the agreed protocol, which is empty here because none
	// was offered.
	EXPECT_TRUE(client_log->has("connection_established "));
	const int id = first_peer_id(server_log, "client_connected");
	// Id 1 is the server's own and 0 means that the event was not found, so a real client is above
	// 1.
	ASSERT_GT(id, 1);
	EXPECT_EQ(server->get_peer_address(id), IP_Address("127.0.0.1"));
	EXPECT_EQ(client->get_connected_host(), IP_Address("127.0.0.1"));
	EXPECT_GT(server->get_peer_port(id), 0);

	Ref<WebSocketPeer> to_server = client->get_peer(1);
	to_server->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
	// Six bytes for five letters, since the accented one takes two in UTF-8.
	ASSERT_EQ(to_server->put_packet(reinterpret_cast<const uint8_t *>("héllo"), 6), OK);
	to_server->set_write_mode(WebSocketPeer::WRITE_MODE_BINARY);
	// The size is given by hand because the payload begins with a zero byte, where a string length
	// would stop.
	ASSERT_EQ(to_server->put_packet(reinterpret_cast<const uint8_t *>("\x00\x01"), 2), OK);
	// An empty message still counts as a message, which is why the wait below expects three.
	ASSERT_EQ(to_server->put_packet(nullptr, 0), OK);
	Ref<WebSocketPeer> to_client = server->get_peer(id);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return to_client->get_available_packet_count() == 3; }));
	const uint8_t *data = nullptr;
	int size = 0;
	ASSERT_EQ(to_client->get_packet(&data, size), OK);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), "héllo");
	// The flag describes the packet read last, so it is checked before the next get_packet.
	EXPECT_TRUE(to_client->was_string_packet());
	ASSERT_EQ(to_client->get_packet(&data, size), OK);
	EXPECT_EQ(hex(data, size), "00 01");
	EXPECT_FALSE(to_client->was_string_packet());
	ASSERT_EQ(to_client->get_packet(&data, size), OK);
	EXPECT_EQ(size, 0);
	// An empty queue answers ERR_UNAVAILABLE, which sets it apart from the empty message just
	// read: that one gave OK with size 0.
	EXPECT_EQ(to_client->get_packet(&data, size), ERR_UNAVAILABLE);

	// The client closes; the server's answering close frame makes it a clean close on
	// both ends.
	to_server->put_packet(reinterpret_cast<const uint8_t *>("unread"), 6);
	client->disconnect_from_host(4000, "done");
	// Asking for the close does not end the connection. The client stays connected until the
	// answering close frame arrives, which takes further polls.
	EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
	// While closing, the link shows nothing to read and a packet size of 0, yet a put is still
	// answered with OK.
	EXPECT_EQ(to_server->get_available_packet_count(), 0);
	EXPECT_EQ(to_server->get_max_packet_size(), 0);
	EXPECT_EQ(to_server->put_packet(reinterpret_cast<const uint8_t *>("late"), 4), OK);
	// Waits for both ends, because the client and the server learn of the end in different polls.
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return client_log->has_prefix("connection_closed") && server_log->has_prefix("client_disconnected"); }));
	EXPECT_TRUE(server_log->has("client_close_request " + std::to_string(id) + " 4000 done"));
	EXPECT_TRUE(server_log->has("client_disconnected " + std::to_string(id) + " clean"));
	EXPECT_TRUE(client_log->has("connection_closed clean"));
	EXPECT_FALSE(server->has_peer(id));
	EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

	// The peer is gone by now, so asking to disconnect it must end in a report and nothing worse.
	ReportCapture capture;
	server->disconnect_peer(id);
	EXPECT_EQ(capture.last().condition, "Condition \"!has_peer(p_peer_id)\" is true.");
}

TEST_F(WebSocketLoopbackTest, AServerCloseIsAskedOfTheClientAndBuffersAreFixedWhileConnected) {
	Ref<WSLServer> server;
	Ref<WSLClient> client;
	WebSocketSignalLog *server_log = nullptr;
	WebSocketSignalLog *client_log = nullptr;
	ASSERT_TRUE(connect_pair(server, server_log, client, client_log));
	{
		// The reports are checked by position: the client's refusal comes first and the server's
		// second, in the order of the two calls.
		ReportCapture capture;
		EXPECT_EQ(client->set_buffers(1, 1, 1, 1), FAILED);
		EXPECT_EQ(server->set_buffers(1, 1, 1, 1), FAILED);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"_connection.is_valid()\" is true. Returned: FAILED");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"_server->is_listening()\" is true. Returned: FAILED");
		// The address is of no matter here, since the call is refused while the first connection
		// is up.
		EXPECT_EQ(client->connect_to_url("ws://127.0.0.1:1/"), ERR_ALREADY_IN_USE);
		client->set_trusted_ssl_certificate(Ref<X509Certificate>());
		EXPECT_EQ(capture.last().condition, "Condition \"get_connection_status() != CONNECTION_DISCONNECTED\" is true.");
	}
	const int id = first_peer_id(server_log, "client_connected");
	// A reason longer than a close frame holds is cut at a character, not dropped with
	// the whole frame.
	std::string reason = "bye now ";
	// Grows the reason from 8 to 200 bytes, two at a time. A close frame carries at most 125
	// bytes, of which 2 are the code, leaving 123 for the reason. Byte 123 would be the first half
	// of a character, so 122 remain: the 8 plain bytes and 57 characters of 2 bytes.
	while (reason.size() < 200) {
		reason += "\xc3\xa9";
	}
	server->disconnect_peer(id, 4100, mbedtls_test::str(reason));
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return client_log->has_prefix("connection_closed") && server_log->has_prefix("client_disconnected"); }));
	EXPECT_TRUE(client_log->has("server_close_request 4100 " + reason.substr(0, 122)));
	EXPECT_TRUE(client_log->has("connection_closed clean"));
	EXPECT_TRUE(server_log->has("client_disconnected " + std::to_string(id) + " clean"));
	// The same call that failed above succeeds once the connection is gone, so the earlier refusal
	// was about the state and not about the values.
	EXPECT_EQ(client->set_buffers(1, 1, 1, 1), OK);
}

TEST_F(WebSocketLoopbackTest, TheInputBufferTakesOneByteLessThanItsSizeAndTheLibraryRefusesMore) {
	Ref<WSLServer> server;
	Ref<WSLClient> client;
	WebSocketSignalLog *server_log = nullptr;
	WebSocketSignalLog *client_log = nullptr;
	ASSERT_TRUE(connect_pair(server, server_log, client, client_log));
	const int id = first_peer_id(server_log, "client_connected");
	Ref<WebSocketPeer> to_server = client->get_peer(1);
	Ref<WebSocketPeer> to_client = server->get_peer(id);
	// The default input buffer of 64 KiB. The test walks its edge: 65535 bytes fit, 65536 pass the
	// library but find no room in the buffer, and 65537 are refused by the library.
	EXPECT_EQ(to_client->get_max_packet_size(), 65536);
	const std::vector<uint8_t> big(65537, 0x5A);

	ASSERT_EQ(to_server->put_packet(big.data(), 65535), OK);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return to_client->get_available_packet_count() == 1; }));
	const uint8_t *data = nullptr;
	int size = 0;
	ASSERT_EQ(to_client->get_packet(&data, size), OK);
	EXPECT_EQ(size, 65535);

	// Cleared so that the wait below sees the event of the second message and not that of the
	// first.
	server_log->events.clear();
	{
		ReportCapture capture;
		ASSERT_EQ(to_server->put_packet(big.data(), 65536), OK);
		// data_received is emitted even though the payload could not be stored. Waiting for it
		// shows that the server has dealt with the message, so the count of 0 below is not just
		// early.
		ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return server_log->has("data_received " + std::to_string(id)); }));
		EXPECT_TRUE(capture.has_condition("Condition \"p_payload && (uint32_t)_payload.space_left() < p_size\" is true. Returned: ERR_OUT_OF_MEMORY"));
	}
	EXPECT_EQ(to_client->get_available_packet_count(), 0);
	// A message that does not fit is lost on its own; the connection goes on.
	EXPECT_TRUE(to_client->is_connected_to_host());

	ASSERT_EQ(to_server->put_packet(big.data(), 65537), OK);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return client_log->has_prefix("connection_closed") && server_log->has_prefix("client_disconnected"); }));
	// 1009 is the protocol's status for a message that is too big. Nothing follows the last blank
	// because the reason is empty.
	EXPECT_TRUE(client_log->has("server_close_request 1009 "));
	// The library refused the message and stopped reading: the server's end goes once its
	// close is out, without a close of the client's, so not cleanly.
	EXPECT_FALSE(server_log->has_prefix("client_close_request"));
	EXPECT_TRUE(server_log->has("client_disconnected " + std::to_string(id) + " unclean"));
	EXPECT_FALSE(server->has_peer(id));
}

TEST_F(WebSocketLoopbackTest, TextThatIsNotUTF8ClosesWith1007) {
	Ref<WSLServer> server;
	Ref<WSLClient> client;
	WebSocketSignalLog *server_log = nullptr;
	WebSocketSignalLog *client_log = nullptr;
	ASSERT_TRUE(connect_pair(server, server_log, client, client_log));
	Ref<WebSocketPeer> to_server = client->get_peer(1);
	to_server->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
	// The bytes ff and fe do not occur in UTF-8 at all, so this text is invalid from its first
	// byte.
	ASSERT_EQ(to_server->put_packet(reinterpret_cast<const uint8_t *>("\xff\xfe"), 2), OK);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return client_log->has_prefix("connection_closed"); }));
	// 1007 is the protocol's status for payload that does not match its message type. The handler
	// on the server must not hear of the message.
	EXPECT_TRUE(client_log->has_prefix("server_close_request 1007"));
	EXPECT_FALSE(server_log->has_prefix("data_received"));
	// The client may see the end some polls before the server does, so the server's side gets a
	// wait of its own.
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return server_log->has_prefix("client_disconnected"); }));
}

TEST_F(WebSocketLoopbackTest, TheServerAnswersTheProtocolsExampleWithItsExactBytes) {
	Ref<WSLServer> server = make_server();
	const int port = listen_on_free_port(server.ptr());
	ASSERT_NE(port, 0);
	RawSocket raw;
	ASSERT_TRUE(raw.connect(port, server.ptr()));
	raw.send(RFC_REQUEST);
	// The read ends as soon as the expected length is there, so a right answer does not cost the 3
	// seconds.
	EXPECT_EQ(raw.read(server.ptr(), strlen(RFC_ANSWER), 3000), RFC_ANSWER);
}

TEST_F(WebSocketLoopbackTest, RequestsThatFailTheirChecksAreClosedUnanswered) {
	Ref<WSLServer> server = make_server();
	// The blanks around "b" must be trimmed for the row that is answered with a plain "b".
	const int port = listen_on_free_port(server.ptr(), strings({ " b ", "a" }));
	ASSERT_NE(port, 0);
	// Headers shared by most rows, without the closing blank line, so that a row can add its own
	// headers before ending the request.
	const std::string base = "Host: x\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\nSec-WebSocket-Version: 13\r\n";
	// A row spoils the request in one respect, or asks for protocols that must be matched. The
	// last row is 5000 bytes with no end of headers, more than the 4096 that the server holds for
	// a request.
	const struct {
		std::string request;
		const char *answer_protocol; // Null: closed unanswered.
		// Null where the row expects no particular report.
		const char *report;
	} rows[] = {
		{ "GET / HTTP/1.1\r\n" + base + "\r\n", nullptr, nullptr }, // no Connection header
		{ "GET / HTTP/1.1\r\n" + base + "Connection: keep-alive\r\nSec-WebSocket-Protocol: x, a\r\n\r\n", "a", nullptr },
		{ "GET / HTTP/1.1\r\n" + base + "Connection: Upgrade\r\nSec-WebSocket-Protocol: b,a\r\n\r\n", "b", nullptr },
		{ "GET / HTTP/1.1\r\n" + base + "Connection: Upgrade\r\n\r\n", nullptr, nullptr }, // protocols offered, none asked
		{ "GET /\r\n" + base + "Connection: Upgrade\r\n\r\n", nullptr, "Condition \"req.size() < 3\" is true. Returned: false" },
		{ "POST / HTTP/1.1\r\n" + base + "Connection: Upgrade\r\n\r\n", nullptr,
				"Condition \"req[0] != \"GET\" || req[2] != \"HTTP/1.1\"\" is true. Returned: false" },
		{ "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n", nullptr,
				"Condition \"!headers.has(\"sec-websocket-key\")\" is true. Returned: false" },
		{ "GET / HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, "Condition \"len < 4\" is true. Returned: false" },
		{ std::string(5000, 'A'), nullptr, "Condition \"req_pos >= 4096\" is true. Returned: ERR_OUT_OF_MEMORY" },
	};
	for (const auto &row : rows) {
		// One capture for each row, so that a report from an earlier row cannot satisfy a later
		// one.
		ReportCapture capture;
		RawSocket raw;
		ASSERT_TRUE(raw.connect(port, server.ptr()));
		raw.send(row.request);
		bool closed = false;
		// An accepted connection stays open, so those rows run for the whole 1200 ms; a refused
		// one ends the read as soon as the server closes it.
		const std::string answer = raw.read(server.ptr(), 4096, 1200, &closed);
		if (row.answer_protocol) {
			// The blank line is part of the match, so the header must be the last one and must
			// name exactly one protocol.
			EXPECT_NE(answer.find(std::string("Sec-WebSocket-Protocol: ") + row.answer_protocol + "\r\n\r\n"), std::string::npos) << row.request;
		} else {
			EXPECT_EQ(answer, "") << row.request;
			EXPECT_TRUE(closed) << row.request;
		}
		if (row.report) {
			EXPECT_TRUE(capture.has_condition(row.report)) << row.request;
		}
	}
	// None of the bad requests may take the listener down with it.
	EXPECT_TRUE(server->is_listening());
}

TEST_F(WebSocketLoopbackTest, SilentPendingAndRefusedConnectionsAreDropped) {
	Ref<WSLServer> server = make_server();
	const int port = listen_on_free_port(server.ptr());
	ASSERT_NE(port, 0);
	RawSocket silent;
	ASSERT_TRUE(silent.connect(port, server.ptr()));
	const uint64_t start = OS::get_singleton()->get_ticks_msec();
	bool closed = false;
	// Asks for one byte that does not come, so the read ends when the server closes the connection
	// or after 3 seconds.
	silent.read(server.ptr(), 1, 3000, &closed);
	const uint64_t waited = OS::get_singleton()->get_ticks_msec() - start;
	EXPECT_TRUE(closed);
	// A connection that sends nothing is given about one second. The upper bound leaves half a
	// second for slow polling.
	EXPECT_GE(waited, 1000u);
	EXPECT_LE(waited, 1500u);

	// Pending handshakes are capped: the one past the cap is closed with a report.
	std::vector<RawSocket> crowd(WSLServer::MAX_PENDING_PEERS + 1);
	ReportCapture capture;
	// Every connect polls the server, which takes the connections as they come. The exact count
	// checked below holds only while the oldest of them is younger than the handshake time of
	// about a second.
	for (RawSocket &raw : crowd) {
		ASSERT_TRUE(raw.connect(port, server.ptr()));
	}
	pump(
			{ server.ptr() }, [&]() { return capture.count() > 0; }, 1000);
	EXPECT_EQ(server->get_pending_peer_count(), WSLServer::MAX_PENDING_PEERS);
	EXPECT_EQ(capture.last().message, "");
	// The text arrives as the condition and the message stays empty. 128 is MAX_PENDING_PEERS, and
	// 129 sockets were opened.
	EXPECT_EQ(capture.last().condition, "Too many WebSocket handshakes pending (128): a new connection is closed.");
	// Destroying the sockets gives up their connections. The wait empties the pending list, so
	// that the refusal tested next is not caused by the cap.
	crowd.clear();
	pump(
			{ server.ptr() }, [&]() { return server->get_pending_peer_count() == 0; }, 2000);

	server->set_refuse_new_connections(true);
	RawSocket refused;
	// The TCP connect still succeeds while the server refuses, because the system completes it for
	// a listening socket. The refusal shows afterwards, as a close without an answer.
	ASSERT_TRUE(refused.connect(port, server.ptr()));
	refused.send(RFC_REQUEST);
	// The flag is still true from the first read, but this read writes it again.
	EXPECT_EQ(refused.read(server.ptr(), 1, 1000, &closed), "");
	EXPECT_TRUE(closed);
}

TEST_F(WebSocketLoopbackTest, TheClientSendsItsRequestInOrderAndChecksTheAnswer) {
	// A bare listener plays the server, so that the test chooses the exact bytes of the answer.
	Ref<TCP_Server> listener;
	listener.create_new();
	const int port = listen_raw_on_free_port(listener.ptr());
	ASSERT_NE(port, 0);
	const std::string accept_for = "Sec-WebSocket-Accept: ";
	// Each row: the answer with KEY standing for the right accept value; the outcome.
	const struct {
		// The good rows show that header names and the upgrade words match in any letter case and
		// that Connection may be a list. The bad rows have a repeated or missing protocol, one
		// that was not asked for, no upgrade in Connection, a status other than 101, a changed
		// accept value, and headers that run on past the limit.
		std::string answer;
		// A list split at commas; an empty string offers no protocols.
		const char *protocols;
		// The single event expected in the log. After "connection_established " comes the agreed
		// protocol, if any.
		const char *outcome;
	} rows[] = {
		{ "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: KEY\r\n\r\n", "", "connection_established " },
		{ "HTTP/1.1 101 OK\r\nupgrade: WebSocket\r\nconnection: keep-alive, UPGRADE\r\nSec-WebSocket-Accept: KEY\r\nX-Empty:\r\n\r\n", "", "connection_established " },
		{ "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: KEY\r\nSec-WebSocket-Protocol: b\r\n\r\n", "a,b", "connection_established b" },
		{ "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: KEY\r\nSec-WebSocket-Protocol: b\r\nSec-WebSocket-Protocol: b\r\n\r\n", "a,b", "connection_error" },
		{ "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: KEY\r\n\r\n", "a", "connection_error" },
		{ "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: KEY\r\nSec-WebSocket-Protocol: a\r\n\r\n", "", "connection_error" },
		{ "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: keep-alive\r\nSec-WebSocket-Accept: KEY\r\n\r\n", "", "connection_error" },
		{ "HTTP/1.1 200 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: KEY\r\n\r\n", "", "connection_error" },
		{ "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: LOWERKEY\r\n\r\n", "", "connection_error" },
		{ "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + std::string(4200, 'x'), "", "connection_error" },
	};
	// The full request is compared once, on the first row that asks for protocols; the check after
	// the loop makes sure that such a row was met.
	bool checked_request = false;
	for (const auto &row : rows) {
		WebSocketSignalLog *log = nullptr;
		Ref<WSLClient> client = make_client(&log);
		Vector<String> protocols;
		if (row.protocols[0]) {
			protocols = String(row.protocols).split(",");
		}
		ASSERT_EQ(client->connect_to_url(String(("ws://127.0.0.1:" + std::to_string(port) + "/chat").c_str()), protocols), OK);
		Ref<StreamPeerTCP> conn;
		// Connecting and accepting go on in the same loop: the client needs its polls, and the
		// listener may have nothing to give for some rounds.
		ASSERT_TRUE(pump({ client.ptr() }, [&]() {
			if (conn.is_null() && listener->is_connection_available()) {
				conn = listener->take_connection();
			}
			return conn.is_valid();
		}));
		RawSocket raw;
		raw.tcp = conn;
		// The request is shorter than 4096 bytes and the client then waits for an answer, so this
		// read lasts its full 300 ms in every row.
		const std::string request = raw.read(client.ptr(), 4096, 300);
		std::smatch key;
		// The key is 16 bytes in base64, which makes 24 characters with the padding. The right
		// accept value can only be computed once it has been read.
		ASSERT_TRUE(std::regex_search(request, key, std::regex("Sec-WebSocket-Key: ([A-Za-z0-9+/=]{24})\r\n")));
		if (!checked_request && row.protocols[0]) {
			checked_request = true;
			EXPECT_EQ(request, "GET /chat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key[1].str() + "\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: a,b\r\n\r\n");
		}
		std::string accept = mbedtls_test::std_str(websocket_handshake::compute_key_response(String(key[1].str().c_str())));
		std::string answer = row.answer;
		// Looked for first because LOWERKEY contains KEY: a plain replacement would leave "LOWER"
		// in front of a right value.
		const size_t lower = answer.find("LOWERKEY");
		if (lower != std::string::npos) {
			// Base64 tells upper from lower case, so the lowered value is a different one and must
			// be refused.
			for (char &c : accept) {
				c = char(tolower(c));
			}
			answer.replace(lower, 8, accept);
		} else if (answer.find("KEY") != std::string::npos) {
			answer.replace(answer.find("KEY"), 3, accept);
		}
		raw.send(answer);
		ReportCapture quiet;
		EXPECT_TRUE(pump({ client.ptr() }, [&]() { return !log->events.empty(); })) << row.answer;
		// The whole list is compared, so a second event beside the expected one fails the row too.
		EXPECT_EQ(log->events, std::vector<std::string>{ row.outcome }) << row.answer;
		if (std::string(row.outcome) == "connection_error") {
			EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
		}
	}
	EXPECT_TRUE(checked_request);
	listener->stop();
}

TEST_F(WebSocketLoopbackTest, TheRelayJoinsClientsAndAReconnectStartsAfresh) {
	Ref<WSLServer> server = make_server();
	WebSocketSignalLog *server_log = make_log();
	server_log->watch_server(server.ptr());
	const int port = listen_on_free_port(server.ptr(), Vector<String>(), true);
	ASSERT_NE(port, 0);
	const String url = String(("ws://127.0.0.1:" + std::to_string(port)).c_str());
	WebSocketSignalLog *a_log = nullptr;
	Ref<WSLClient> a = make_client(&a_log);
	ASSERT_EQ(a->connect_to_url(url, Vector<String>(), true), OK);
	ASSERT_TRUE(pump({ server.ptr(), a.ptr() }, [&]() { return a_log->has("connection_succeeded"); }));
	// A plain client sees the relay's bytes as they are.
	WebSocketSignalLog *raw_log = nullptr;
	Ref<WSLClient> raw = make_client(&raw_log);
	ASSERT_EQ(raw->connect_to_url(url), OK);
	Ref<WebSocketPeer> raw_link;
	// The plain client is sent three messages by the relay, and A logs three events: the server,
	// its own success and the new client. Waiting for both counts keeps the checks below free of
	// timing.
	ASSERT_TRUE(pump({ server.ptr(), a.ptr(), raw.ptr() }, [&]() {
		raw_link = raw->get_peer(1);
		return raw_link->get_available_packet_count() >= 3 && a_log->events.size() >= 3;
	}));
	const uint8_t *data = nullptr;
	int size = 0;
	// Relay messages begin with 9 bytes of header. This one carries a 4-byte id behind it, 13 in
	// all, and tells the client its own id.
	ASSERT_EQ(raw_link->get_packet(&data, size), OK);
	ASSERT_EQ(size, 13);
	int32_t raw_id = 0;
	// Copied because offset 9 is not aligned for an int32_t, and because the id is still needed
	// after later reads replace the packet.
	memcpy(&raw_id, data + 9, 4);
	EXPECT_EQ(hex(data, 9), "03 01 00 00 00 00 00 00 00");
	// The next two messages announce the peers already present: first the server with id 1, then
	// A.
	ASSERT_EQ(raw_link->get_packet(&data, size), OK);
	EXPECT_EQ(hex(data, size), "01 01 00 00 00 00 00 00 00 01 00 00 00");
	ASSERT_EQ(raw_link->get_packet(&data, size), OK);
	int32_t a_id = 0;
	memcpy(&a_id, data + 9, 4);
	EXPECT_EQ(a_id, a->get_unique_id());
	EXPECT_TRUE(a_log->has("peer_connected " + std::to_string(raw_id)));
	EXPECT_TRUE(server_log->has("peer_connected " + std::to_string(raw_id)));

	// A's broadcast reaches the server and the other client, with A as the sender.
	a->set_target_peer(0);
	ASSERT_EQ(a->put_packet(reinterpret_cast<const uint8_t *>("to all"), 6), OK);
	// The server takes the relay header off and shows the sender through get_packet_peer. The
	// plain client gets the header as it is, so its text starts at byte 9.
	ASSERT_TRUE(pump({ server.ptr(), a.ptr(), raw.ptr() }, [&]() { return server->get_available_packet_count() == 1 && raw_link->get_available_packet_count() == 1; }));
	EXPECT_EQ(server->get_packet_peer(), a_id);
	ASSERT_EQ(raw_link->get_packet(&data, size), OK);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(data + 9), size - 9), "to all");
	// The plain client's forged system message is refused by the server.
	{
		ReportCapture capture;
		// Shaped like the server's announcement above but naming a peer 5. A client may send only
		// messages of type SYS_NONE, so the server must report it.
		const uint8_t forged[13] = { 1, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0 };
		raw_link->put_packet(forged, 13);
		EXPECT_TRUE(pump({ server.ptr(), a.ptr(), raw.ptr() }, [&]() { return capture.has_condition("Condition \"type != SYS_NONE\" is true."); }));
	}

	// The plain client leaves: A hears of it; A reconnects and starts with a clean slate.
	raw->disconnect_from_host();
	ASSERT_TRUE(pump({ server.ptr(), a.ptr(), raw.ptr() }, [&]() { return a_log->has("peer_disconnected " + std::to_string(raw_id)); }));
	a->disconnect_from_host();
	ASSERT_TRUE(pump({ server.ptr(), a.ptr() }, [&]() { return a_log->has("connection_failed"); }));
	// Cleared so that the comparison at the end holds only events of the second connection.
	a_log->events.clear();
	ASSERT_EQ(a->connect_to_url(url, Vector<String>(), true), OK);
	// Read before any poll: the old id and any old packets must be gone as soon as connect_to_url
	// returns.
	EXPECT_EQ(a->get_unique_id(), 0);
	EXPECT_EQ(a->get_available_packet_count(), 0);
	ASSERT_TRUE(pump({ server.ptr(), a.ptr() }, [&]() { return a_log->has("connection_succeeded"); }));
	EXPECT_NE(a->get_unique_id(), a_id);
	// The order counts: the server is announced as peer 1 before the success is.
	EXPECT_EQ(a_log->events, (std::vector<std::string>{ "peer_connected 1", "connection_succeeded" }));
}

TEST_F(WebSocketLoopbackTest, HandlersMayCloseOrStopInsideThePoll) {
	Ref<WSLServer> server;
	Ref<WSLClient> client;
	WebSocketSignalLog *server_log = nullptr;
	WebSocketSignalLog *client_log = nullptr;
	ASSERT_TRUE(connect_pair(server, server_log, client, client_log));
	const int id = first_peer_id(server_log, "client_connected");
	// The server's peer is closed at once and dropped from inside its own message.
	server_log->hook_event = "data_received";
	// The lambda holds references to locals of this test, so it may run only while the test does.
	// Its own reference to the peer keeps that object alive across stop(), which drops it from the
	// server.
	server_log->hook = [&]() {
		Ref<WSLPeer> peer = server->get_peer(id);
		peer->close_immediately();
		server->stop();
	};
	client->get_peer(1)->put_packet(reinterpret_cast<const uint8_t *>("a"), 1);
	// A second message, so that more input may still be waiting when the handler of the first one
	// tears everything down.
	client->get_peer(1)->put_packet(reinterpret_cast<const uint8_t *>("b"), 1);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return client_log->has_prefix("connection_closed"); }));
	EXPECT_FALSE(server->is_listening());
	// Stopping emits nothing, also from inside the walk.
	EXPECT_FALSE(server_log->has_prefix("client_disconnected"));
}

// One end of a connection that pings (125 bytes of payload, masked from a client) as fast
// as its socket takes the pings and reads nothing. A ping the socket took in part is
// finished before the next one.
struct PingFlood {
	RawSocket raw;
	// True when this end plays the client: the protocol has clients mask their frames and servers
	// send them plain.
	bool masked = true;
	// Bytes of whole pings that the socket has not taken yet; it may begin in the middle of a
	// frame.
	std::string unsent;
	// Counted when the pings are added to unsent, not when they leave. drain() therefore sends the
	// rest before it compares totals.
	size_t pings = 0;

	std::string ping() const {
		const uint8_t mask[4] = { 0x11, 0x22, 0x33, 0x44 };
		// The first byte marks a final ping frame. The second holds the length of 125, the most a
		// control frame may carry, and the mask bit if there is one. A frame is 131 bytes with the
		// mask and 127 without.
		std::string frame = masked ? "\x89\xfd" : "\x89\x7d";
		if (masked) {
			frame.append(reinterpret_cast<const char *>(mask), 4);
		}
		for (int i = 0; i < 125; i++) {
			// The 4-byte mask repeats over the payload. Unmasked it reads as 125 times 'p', which
			// is what the pong has to bring back.
			frame += char(masked ? 'p' ^ mask[i & 3] : 'p');
		}
		return frame;
	}

	// Adds p_count pings when the last ones are out; the bytes the socket took.
	size_t push(size_t p_count) {
		// New pings are added only when the last batch is out, so frames are not cut into each
		// other. push(0) therefore just sends the rest.
		if (unsent.empty()) {
			const std::string frame = ping();
			for (size_t i = 0; i < p_count; i++) {
				unsent += frame;
			}
			pings += p_count;
		}
		int sent = 0;
		// The socket may take only a part. What it took is removed from the front, and a result of
		// 0 tells the caller that the transport is full.
		if (!unsent.empty() && raw.tcp->put_partial_data(reinterpret_cast<const uint8_t *>(unsent.data()), int(unsent.size()), sent) == OK) {
			unsent.erase(0, size_t(sent));
		}
		return size_t(sent);
	}

	struct Outcome {
		// The highest values seen for the output queue, sampled once after each poll.
		int64_t most_bytes = 0;
		int most_packets = 0;
		// The transport held the flood back: the socket took nothing for a while.
		bool held = false;
	};
	// Floods p_peer's other end, polling p_owner and running p_each_round, until the flood
	// is held, within a bound of pings and time; also stops once the queue is four
	// times over p_byte_limit or p_packet_limit, which shows enough.
	Outcome flood(WebSocketMultiplayerPeer *p_owner, WSLPeer *p_peer, int64_t p_byte_limit, int p_packet_limit,
			const std::function<void()> &p_each_round) {
		Outcome out;
		uint64_t last_progress = OS::get_singleton()->get_ticks_msec();
		const uint64_t start = last_progress;
		// Bounds for a peer that keeps taking the flood: the loop then ends with held still false.
		while (pings < 200000 && OS::get_singleton()->get_ticks_msec() - start < 10000) {
			const uint64_t now = OS::get_singleton()->get_ticks_msec();
			// A batch is 256 pings, 33536 bytes when masked. The flood counts as held when the
			// socket has taken nothing for over 300 ms although the owner was polled all that
			// time.
			if (push(256) > 0) {
				last_progress = now;
			} else if (now - last_progress > 300) {
				out.held = true;
				break;
			}
			p_owner->poll();
			p_each_round();
			out.most_bytes = MAX(out.most_bytes, p_peer->get_queued_out_bytes());
			out.most_packets = MAX(out.most_packets, p_peer->get_queued_out_packets());
			// Far past the limit already, so there is no point in filling memory further; held
			// stays false.
			if (out.most_bytes > 4 * p_byte_limit || out.most_packets > 4 * p_packet_limit) {
				break;
			}
		}
		return out;
	}

	// Reads while the rest of the flood goes out and p_owner is polled, until a pong came
	// for every ping and p_peer's queue is empty, within a bound of time; the bytes read,
	// checked against p_pong where it is given (pongs of a client are masked afresh).
	size_t drain(WebSocketMultiplayerPeer *p_owner, WSLPeer *p_peer, size_t p_pong_size, const std::string &p_pong, bool &r_intact) {
		size_t received = 0;
		r_intact = true;
		const uint64_t start = OS::get_singleton()->get_ticks_msec();
		while (OS::get_singleton()->get_ticks_msec() - start < 10000) {
			// Pings left over from the flood still have to go out, or their pongs would not come
			// and the totals could not meet.
			push(0);
			// A short read of 5 ms, which also polls the owner, so that sending and receiving take
			// turns on the one socket.
			const std::string got = raw.read(p_owner, 1 << 16, 5);
			for (size_t i = 0; i < got.size() && !p_pong.empty(); i++) {
				// The pongs follow each other without gaps, so the position in the stream gives
				// the expected byte: with pongs of 127 bytes, byte 127 must be the first byte of a
				// pong again. An empty p_pong skips the loop and with it the division by zero.
				r_intact = r_intact && got[i] == p_pong[(received + i) % p_pong.size()];
			}
			received += got.size();
			// Enough bytes alone would not do: the flood must be out completely and the peer's
			// queue empty as well.
			if (unsent.empty() && received >= pings * p_pong_size && p_peer->get_queued_out_packets() == 0) {
				break;
			}
		}
		return received;
	}
};

TEST_F(WebSocketLoopbackTest, APeerThatPingsAndNeverReadsIsHeldWithinTheOutputLimits) {
	// The output limits from set_buffers' KiB and message counts, rounded up: one row
	// where the bytes bind first, one where the message count does.
	const struct {
		// A pong from the server is 127 bytes. In the first row about 32 of them fill the 4096
		// bytes, far below 1024 messages. In the second the 32 messages make about 4 KiB, far
		// below 65536 bytes.
		int out_kib, out_packets;
		int64_t byte_limit;
		int packet_limit;
	} rows[] = {
		{ 3, 1000, 4096, 1024 },
		{ 64, 20, 65536, 32 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.out_kib);
		WebSocketSignalLog *server_log = nullptr;
		Ref<WSLServer> server = make_server(&server_log);
		// Set before listening, since a listening server refuses to change its buffers.
		ASSERT_EQ(server->set_buffers(64, 1024, row.out_kib, row.out_packets), OK);
		const int port = listen_on_free_port(server.ptr());
		ASSERT_NE(port, 0);
		WebSocketSignalLog *good_log = nullptr;
		Ref<WSLClient> good = make_client(&good_log);
		ASSERT_EQ(good->connect_to_url(String(("ws://127.0.0.1:" + std::to_string(port) + "/").c_str())), OK);
		ASSERT_TRUE(pump({ server.ptr(), good.ptr() }, [&]() { return server_log->has_prefix("client_connected"); }));
		const int good_id = first_peer_id(server_log, "client_connected");
		// Forgets the good client, so that the next client_connected in the log is the flooder's.
		server_log->events.clear();

		PingFlood flood;
		ASSERT_TRUE(flood.raw.connect(port, server.ptr()));
		flood.raw.send(RFC_REQUEST);
		// Reads exactly the answer and no more, so the first byte that drain() sees is the first
		// byte of a pong.
		ASSERT_EQ(flood.raw.read(server.ptr(), strlen(RFC_ANSWER), 3000), RFC_ANSWER);
		ASSERT_TRUE(pump({ server.ptr() }, [&]() { return server_log->has_prefix("client_connected"); }));
		Ref<WSLPeer> flood_peer = server->get_peer(first_peer_id(server_log, "client_connected"));
		ASSERT_TRUE(flood_peer.is_valid());

		// The good client has its messages echoed all along.
		Ref<WebSocketPeer> good_link = good->get_peer(1);
		Ref<WebSocketPeer> good_peer = server->get_peer(good_id);
		int echoes = 0;
		uint64_t longest_echo_ms = 0;
		uint64_t echo_sent_at = 0;
		bool waiting_echo = false;
		const PingFlood::Outcome outcome = flood.flood(server.ptr(), flood_peer.ptr(), row.byte_limit, row.packet_limit, [&]() {
			// One message is under way at a time, and its text is the number of echoes so far, so
			// a lost or repeated echo shows as a wrong number.
			if (!waiting_echo) {
				const std::string text = std::to_string(echoes);
				EXPECT_EQ(good_link->put_packet(reinterpret_cast<const uint8_t *>(text.data()), int(text.size())), OK);
				waiting_echo = true;
				echo_sent_at = OS::get_singleton()->get_ticks_msec();
			}
			good->poll();
			const uint8_t *data = nullptr;
			int size = 0;
			// Plays the server's handler: whatever the good client sent goes straight back.
			while (good_peer->get_packet(&data, size) == OK) {
				good_peer->put_packet(data, size);
			}
			if (good_link->get_packet(&data, size) == OK) {
				EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), std::to_string(echoes));
				// Keeps the worst delay, since an average would hide one long stall caused by the
				// flood.
				longest_echo_ms = MAX(longest_echo_ms, OS::get_singleton()->get_ticks_msec() - echo_sent_at);
				echoes++;
				waiting_echo = false;
			}
		});
		// The limits hold for the flooder's queue at every sample taken during the flood.
		EXPECT_LE(outcome.most_bytes, row.byte_limit);
		EXPECT_LE(outcome.most_packets, row.packet_limit);
		// The queue did come up to a limit: the flood reached the server's output.
		EXPECT_TRUE(outcome.most_bytes > row.byte_limit - 256 || outcome.most_packets > row.packet_limit - 2)
				<< outcome.most_bytes << " " << outcome.most_packets;
		EXPECT_TRUE(outcome.held);
		// The flooder is slowed down, not thrown out.
		EXPECT_TRUE(flood_peer->is_connected_to_host());
		EXPECT_FALSE(server_log->has_prefix("client_disconnected"));
		// The server went on serving its other client while the flood was held.
		EXPECT_GE(echoes, 3);
		EXPECT_LT(longest_echo_ms, 2000u);

		// Once the flooder reads, the queue drains, reading resumes and every ping is
		// answered, in order.
		const std::string pong = "\x8a\x7d" + std::string(125, 'p');
		bool intact = false;
		// Equality of the totals rules out both lost and surplus pongs.
		EXPECT_EQ(flood.drain(server.ptr(), flood_peer.ptr(), pong.size(), pong, intact), flood.pings * pong.size());
		EXPECT_TRUE(intact);
		EXPECT_EQ(flood_peer->get_queued_out_bytes(), 0);
		server->stop();
	}
}

TEST_F(WebSocketLoopbackTest, AServerThatPingsAndNeverReadsHoldsTheClientWithinItsLimits) {
	Ref<TCP_Server> listener;
	listener.create_new();
	const int port = listen_raw_on_free_port(listener.ptr());
	ASSERT_NE(port, 0);
	WebSocketSignalLog *log = nullptr;
	Ref<WSLClient> client = make_client(&log);
	// Must come before connect_to_url, because the buffers are fixed while a connection exists.
	ASSERT_EQ(client->set_buffers(64, 1024, 64, 20), OK); // 32 messages out
	ASSERT_EQ(client->connect_to_url(String(("ws://127.0.0.1:" + std::to_string(port) + "/").c_str())), OK);
	PingFlood flood;
	// This end plays the server, and a server's frames are not masked.
	flood.masked = false;
	ASSERT_TRUE(pump({ client.ptr() }, [&]() {
		if (flood.raw.tcp.is_null() && listener->is_connection_available()) {
			// The flood writes on the accepted connection instead of opening one of its own.
			flood.raw.tcp = listener->take_connection();
		}
		return flood.raw.tcp.is_valid();
	}));
	const std::string request = flood.raw.read(client.ptr(), 4096, 300);
	std::smatch key;
	ASSERT_TRUE(std::regex_search(request, key, std::regex("Sec-WebSocket-Key: ([A-Za-z0-9+/=]{24})\r\n")));
	// The answer is built by hand, so the accept value has to be computed from the key that the
	// client has just sent.
	flood.raw.send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
			mbedtls_test::std_str(websocket_handshake::compute_key_response(String(key[1].str().c_str()))) + "\r\n\r\n");
	ASSERT_TRUE(pump({ client.ptr() }, [&]() { return log->has("connection_established "); }));
	Ref<WSLPeer> link = client->get_peer(1);

	// The message count binds here: 32 pongs of 131 bytes are 4192 bytes, far below 65536. No
	// other connection needs attention, so the step run in each round is empty.
	const PingFlood::Outcome outcome = flood.flood(client.ptr(), link.ptr(), 65536, 32, []() {});
	EXPECT_LE(outcome.most_packets, 32);
	// The lower bound shows that the queue really came up to its limit, without which the upper
	// bound would prove little.
	EXPECT_GE(outcome.most_packets, 31);
	EXPECT_TRUE(outcome.held);
	EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
	// A client's pong: 2 bytes of header, 4 of mask and the payload.
	bool intact = false;
	// The pongs are masked, so their bytes cannot be known ahead. The empty string turns the
	// comparison off and only the total is checked.
	EXPECT_EQ(flood.drain(client.ptr(), link.ptr(), 131, std::string(), intact), flood.pings * 131);
	listener->stop();
}

TEST_F(WebSocketLoopbackTest, ACloseEndsAConnectionWhoseQueueIsOverItsLimits) {
	// The server's messages pile up past its 4 KiB of output while the client does not
	// poll; the close goes out ahead of them, and what it leaves queued never leaves, so
	// the client's answering close must still be read.
	WebSocketSignalLog *server_log = nullptr;
	Ref<WSLServer> server = make_server(&server_log);
	ASSERT_EQ(server->set_buffers(64, 1024, 4, 1024), OK);
	const int port = listen_on_free_port(server.ptr());
	ASSERT_NE(port, 0);
	WebSocketSignalLog *client_log = nullptr;
	Ref<WSLClient> client = make_client(&client_log);
	ASSERT_EQ(client->connect_to_url(String(("ws://127.0.0.1:" + std::to_string(port) + "/").c_str())), OK);
	ASSERT_TRUE(pump({ server.ptr(), client.ptr() }, [&]() { return server_log->has_prefix("client_connected"); }));
	const int id = first_peer_id(server_log, "client_connected");
	Ref<WSLPeer> to_client = server->get_peer(id);
	const std::vector<uint8_t> message(1000, 0x42);
	// The socket's own buffers take the first messages; only then does the queue grow, and five
	// messages of 1000 bytes bring it over 4096. The bound of 40000 ends the loop even if the
	// system takes about 40 MB.
	for (int i = 0; i < 40000 && to_client->get_queued_out_bytes() <= 4096; i++) {
		ASSERT_EQ(to_client->put_packet(message.data(), int(message.size())), OK);
	}
	// If the queue did not get over its limit, the rest of the test would show nothing.
	ASSERT_GT(to_client->get_queued_out_bytes(), 4096);
	server->disconnect_peer(id, 4001, "bye");
	ReportCapture quiet; // The client's input queue overflows with the flood.
	// The client must first read through what the socket buffers already hold before it comes to
	// the close, hence the longer wait.
	ASSERT_TRUE(pump(
			{ server.ptr(), client.ptr() }, [&]() { return client_log->has_prefix("connection_closed") && server_log->has_prefix("client_disconnected"); },
			5000));
	EXPECT_TRUE(client_log->has("server_close_request 4001 bye"));
	EXPECT_FALSE(server->has_peer(id));
}

// ---- python3-websockets ----

class WebSocketLoopbackStockTest : public WebSocketTestBase {
protected:
	void SetUp() override {
		// The base is set up first. A fatal failure in SetUp keeps the test body from running, so
		// a missing package gives one clear message.
		WebSocketTestBase::SetUp();
		// packages.txt installs it: its absence is a failure, not a reason to skip.
		ASSERT_EQ(system("/usr/bin/python3 -c 'import websockets' >/dev/null 2>&1"), 0) << "python3-websockets is missing";
	}
	// The arguments that follow choose the script's role: "server" with a port, or "client" with
	// an address, and certificate files for TLS.
	static std::string script() { return std::string("/usr/bin/python3 ") + ZARVO_WEBSOCKET_TESTS_DIR + "/websocket_outside_peer.py"; }
	// Looks through the whole output every 10 ms. Only the sleeps are counted, so the real wait
	// can be somewhat longer than p_timeout_ms.
	static bool wait_for_output(mbedtls_test::Background &p_child, const std::string &p_text, int p_timeout_ms) {
		for (int waited = 0; waited < p_timeout_ms; waited += 10) {
			if (p_child.output().find(p_text) != std::string::npos) {
				return true;
			}
			usleep(10000);
		}
		return false;
	}
	// The script gets as files the same certificate and key that our side loads from the fixtures,
	// so both ends agree without an outside authority.
	void write_tls_files(std::string &r_cert, std::string &r_key) {
		const std::string dir = mbedtls_test::temp_dir();
		r_cert = dir + "cert.pem";
		r_key = dir + "key.pem";
		mbedtls_test::write_text(r_cert, mbedtls_test::fixtures().cert_pem);
		mbedtls_test::write_text(r_key, mbedtls_test::fixtures().key_pem);
	}

	// Our client against the stock server: echoes, a fragmented message, the server's close.
	void talk_to_stock_server(bool p_tls) {
		std::string cert, key;
		if (p_tls) {
			write_tls_files(cert, key);
		}
		const int port = mbedtls_test::pick_port();
		mbedtls_test::Background child;
		ASSERT_TRUE(child.start(script() + " server " + std::to_string(port) + (p_tls ? " " + cert + " " + key : "")));
		// The script prints this when it is up. Connecting earlier could meet a port on which
		// nobody listens yet.
		ASSERT_TRUE(wait_for_output(child, "ready", 10000)) << child.output();
		// "localhost" is resolved, and names the certificate's host.
		IP *ip = IP::get_singleton() ? nullptr : IP::create();
		WebSocketSignalLog *log = nullptr;
		Ref<WSLClient> client = make_client(&log);
		if (p_tls) {
			// Has to come before connect_to_url, since the certificate cannot be changed while a
			// connection exists.
			client->set_trusted_ssl_certificate(load_cert(mbedtls_test::fixtures().cert_pem));
		}
		const std::string url = std::string(p_tls ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(port) + "/";
		ASSERT_EQ(client->connect_to_url(String(url.c_str())), OK);
		// Waits for any event, so a failed connection ends the wait at once and shows its own name
		// in the check that follows.
		ASSERT_TRUE(pump(
				{ client.ptr() }, [&]() { return !log->events.empty(); }, 10000));
		ASSERT_EQ(log->events[0], "connection_established ");
		Ref<WebSocketPeer> link = client->get_peer(1);
		link->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
		// This one is not echoed as sent: 8 bytes go out and 10 come back. The fragments of the
		// answer must reach the reader as a single text packet, which keeps the count at three.
		link->put_packet(reinterpret_cast<const uint8_t *>("fragment"), 8);
		link->put_packet(reinterpret_cast<const uint8_t *>("hi"), 2);
		link->set_write_mode(WebSocketPeer::WRITE_MODE_BINARY);
		link->put_packet(reinterpret_cast<const uint8_t *>("\xff\x00"), 2);
		ASSERT_TRUE(pump(
				{ client.ptr() }, [&]() { return link->get_available_packet_count() == 3; }, 5000));
		const uint8_t *data = nullptr;
		int size = 0;
		std::vector<std::string> got;
		// The kind is asked for right after each read, while it still describes that packet.
		while (link->get_packet(&data, size) == OK) {
			got.push_back(std::string(link->was_string_packet() ? "text:" : "binary:") + hex(data, size));
		}
		EXPECT_EQ(got, (std::vector<std::string>{ "text:66 72 61 67 6d 65 6e 74 65 64", "text:68 69", "binary:ff 00" }));
		link->set_write_mode(WebSocketPeer::WRITE_MODE_TEXT);
		// A request to the script, 16 bytes long: it answers by closing with the code 4002 and the
		// reason "later".
		link->put_packet(reinterpret_cast<const uint8_t *>("close:4002:later"), 16);
		ASSERT_TRUE(pump(
				{ client.ptr() }, [&]() { return log->has_prefix("connection_closed"); }, 5000));
		EXPECT_TRUE(log->has("server_close_request 4002 later"));
		EXPECT_TRUE(log->has("connection_closed clean"));
		// The script has to end by itself and without an error, so its own view of the connection
		// counts as well.
		EXPECT_EQ(child.wait(5000), 0);
		// Frees the resolver only if it was made here; the pointer is null when one existed
		// before.
		if (ip) {
			free_object(ip);
		}
	}

	// The stock client against our server, which echoes in its handler.
	void serve_stock_client(bool p_tls) {
		std::string cert, key;
		WebSocketSignalLog *log = nullptr;
		Ref<WSLServer> server = make_server(&log);
		if (p_tls) {
			write_tls_files(cert, key);
			// The key and the certificate are in place before the server listens, so the first
			// connection is already served through TLS.
			server->set_private_key(load_key(mbedtls_test::fixtures().key_pem));
			server->set_ssl_certificate(load_cert(mbedtls_test::fixtures().cert_pem));
		}
		const int port = listen_on_free_port(server.ptr());
		ASSERT_NE(port, 0);
		mbedtls_test::Background child;
		const std::string uri = std::string(p_tls ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(port) + "/";
		ASSERT_TRUE(child.start(script() + " client " + uri + (p_tls ? " " + cert : "")));
		// The condition given to pump does the work of a handler: after the polls it echoes what
		// arrived, and then tells whether the client has left.
		const bool ended = pump(
				{ server.ptr() }, [&]() {
					for (const std::string &e : log->events) {
						if (e.compare(0, 14, "data_received ") == 0) {
							// The prefix is 14 characters long and the peer's id follows it. The
							// peer may have left since the event, hence the test for a valid
							// reference below.
							Ref<WebSocketPeer> peer = server->get_peer(std::stoi(e.substr(14)));
							const uint8_t *data = nullptr;
							int size = 0;
							// Empties the whole queue at the first event, so later events of the
							// same round simply find nothing to read.
							while (peer.is_valid() && peer->get_packet(&data, size) == OK) {
								// The write mode follows the packet just read, so text goes back
								// as text and binary as binary.
								peer->set_write_mode(peer->was_string_packet() ? WebSocketPeer::WRITE_MODE_TEXT : WebSocketPeer::WRITE_MODE_BINARY);
								peer->put_packet(data, size);
							}
						}
					}
					// Handled events are taken out so that the next round does not walk over them
					// again. The other events stay for the checks after the loop.
					log->events.erase(std::remove_if(log->events.begin(), log->events.end(),
											  [](const std::string &e) { return e.compare(0, 14, "data_received ") == 0; }),
							log->events.end());
					return log->has_prefix("client_disconnected");
				},
				15000);
		ASSERT_TRUE(ended) << child.output();
		EXPECT_EQ(child.wait(5000), 0);
		// Compared after the wait, when the script has written everything. Its lines show the kind
		// and the content of each echo and the close that it saw.
		EXPECT_EQ(child.output(), "text:hello\nbinary:0001ff\nbinary:61626364\nclosed:4001:bye\n");
		EXPECT_TRUE(log->has_prefix("client_close_request"));
		bool clean = false;
		for (const std::string &e : log->events) {
			// The blank before "clean" matters: "unclean" contains the word too but would not
			// match.
			clean = clean || (e.compare(0, 20, "client_disconnected ") == 0 && e.find(" clean") != std::string::npos);
		}
		EXPECT_TRUE(clean);
	}
};

TEST_F(WebSocketLoopbackStockTest, OurClientTalksToTheStockServer) {
	talk_to_stock_server(false);
}

TEST_F(WebSocketLoopbackStockTest, OurClientTalksToTheStockServerThroughTLS) {
	talk_to_stock_server(true);
}

TEST_F(WebSocketLoopbackStockTest, OurServerServesTheStockClient) {
	serve_stock_client(false);
}

TEST_F(WebSocketLoopbackStockTest, OurServerServesTheStockClientThroughTLS) {
	serve_stock_client(true);
}

} // namespace
