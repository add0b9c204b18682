// The WebSocket pieces that need no socket: the handshake key and head rules, the buffer
// limits, the input queue, the relay's rules on both sides (over stand-in connections),
// URL and header checks of the client, and the registration.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/project_settings.h"
#include "modules/websocket/websocket_handshake.h"
#include "modules/websocket/websocket_limits.h"
#include "tests/modules/websocket/websocket_test_support.h"

using namespace websocket_test;

namespace {

// Runs the WebSocket code in memory, calling its functions and classes directly. The relay tests
// derive from the server and client classes to reach their inner processing: bytes go into a
// peer's inbox, the processing call runs at once, and the tests compare the peer's sent list, the
// packet queue and the logged signals. ReportCapture objects surround calls whose error reports
// matter, so their scope decides which reports are counted. The environment is registered by a
// static initialiser and is therefore in place before the first test; googletest takes ownership
// of the pointer.
const ::testing::Environment *const websocket_classes = ::testing::AddGlobalTestEnvironment(new WebSocketClasses);

// A connection that hands out the messages put into its inbox and keeps what is sent.
class RelayStandInPeer : public WebSocketPeer {
public:
	std::deque<std::vector<uint8_t>> inbox;
	std::vector<std::string> sent; // In hexadecimal.
	// Backs the pointer that get_packet hands out, so that pointer is good only until the next
	// successful get_packet on this peer.
	std::vector<uint8_t> current;
	// A test sets this to false to make the server see the link as gone while the peer stays in
	// its map.
	bool connected = true;

	int get_available_packet_count() const override { return int(inbox.size()); }
	// Takes the oldest message first. The copy into current has to come before the pop, because a
	// pointer into the popped element would dangle. With an empty inbox the output arguments stay
	// untouched.
	Error get_packet(const uint8_t **r_buffer, int &r_size) override {
		if (inbox.empty()) {
			return ERR_UNAVAILABLE;
		}
		current = inbox.front();
		inbox.pop_front();
		*r_buffer = current.data();
		r_size = int(current.size());
		return OK;
	}
	Error put_packet(const uint8_t *p_buffer, int p_size) override {
		sent.push_back(hex(p_buffer, p_size));
		return OK;
	}
	int get_max_packet_size() const override { return 1 << 16; }
	WriteMode get_write_mode() const override { return WRITE_MODE_BINARY; }
	void set_write_mode(WriteMode) override {}
	void close(int, String) override {}
	bool is_connected_to_host() const override { return connected; }
	IP_Address get_connected_host() const override { return IP_Address(); }
	uint16_t get_connected_port() const override { return 0; }
	bool was_string_packet() const override { return false; }
	void set_no_delay(bool) override {}
};

// A server whose map holds stand-in connections.
class RelayServerHarness : public WSLServer {
public:
	// Plain pointers that own nothing. The Ref in _peer_map keeps each peer alive, so an entry
	// here is usable only while the same id is in that map.
	std::map<int, RelayStandInPeer *> stand_ins;

	// Sets just the flag that the packet operations require; no listening socket is opened.
	void start() { _is_multiplayer = true; }
	// Puts one object under the same id in both maps. Nothing is announced, so a test can set up
	// several peers first and then look at a single announcement on its own.
	void add(int p_id) {
		Ref<RelayStandInPeer> peer;
		peer.create_new();
		stand_ins[p_id] = peer.ptr();
		_peer_map[p_id] = peer;
	}
	// Queues the message and processes it before returning. The id must have been added first:
	// operator[] would otherwise create a null pointer, which is then dereferenced.
	void receive(int p_id, const std::vector<uint8_t> &p_message) {
		stand_ins[p_id]->inbox.push_back(p_message);
		_process_multiplayer(_peer_map[p_id], p_id);
	}
	void announce_new(int p_id) { _announce_new_peer(p_id); }
	void announce_removed(int p_id) { _announce_removed_peer(p_id); }
	// Puts brackets around each message, so two messages read "[..][..]" and cannot be mistaken
	// for one long message. A peer that was sent nothing gives an empty string, and an id that was
	// not added makes at() throw.
	std::string sent_to(int p_id) const {
		std::string all;
		for (const std::string &message : stand_ins.at(p_id)->sent) {
			all += "[" + message + "]";
		}
		return all;
	}
	void forget_sent() {
		for (auto &entry : stand_ins) {
			entry.second->sent.clear();
		}
	}
	// Releases the peers before the base class destructor runs, which then finds an empty map.
	~RelayServerHarness() override { _peer_map.clear(); }
};

// Plays the client's side of the relay. The link to the server is kept outside _peer_map, so
// known_peers counts only what the client itself put there while processing messages.
class RelayClientHarness : public WSLClient {
public:
	Ref<RelayStandInPeer> server_link;

	void start() {
		_is_multiplayer = true;
		server_link.create_new();
	}
	void receive(const std::vector<uint8_t> &p_message) {
		server_link->inbox.push_back(p_message);
		// The second argument is the id of the connection's far end; the server is 1.
		_process_multiplayer(server_link, 1);
	}
	int known_peers() const { return int(_peer_map.size()); }
};

// Builds a relay message: one type byte, the sender in four bytes, the target in four bytes, both
// lowest byte first, then the payload. The header is thus 9 bytes long. Type 0 from 1 to -5 with
// payload ab gives 00, 01 00 00 00, fb ff ff ff, ab.
std::vector<uint8_t> relay_message(uint8_t p_type, uint32_t p_from, int32_t p_to, const std::string &p_payload) {
	std::vector<uint8_t> out = { p_type };
	for (int i = 0; i < 4; i++) {
		out.push_back(uint8_t(p_from >> (8 * i)));
	}
	for (int i = 0; i < 4; i++) {
		// The cast to unsigned comes before the shift so that negative targets give their two's
		// complement bytes: -5 becomes 0xFFFFFFFB, sent as fb ff ff ff.
		out.push_back(uint8_t(uint32_t(p_to) >> (8 * i)));
	}
	out.insert(out.end(), p_payload.begin(), p_payload.end());
	return out;
}

// Gives the text that sent_to shows for one system message from the server (sender 1, target 0)
// whose payload is an id. The id's bytes are taken in the machine's memory order, which on a
// little-endian machine makes 7 into 07 00 00 00.
std::string sys_hex(uint8_t p_type, int32_t p_id) {
	const std::string id(reinterpret_cast<const char *>(&p_id), 4);
	const std::vector<uint8_t> message = relay_message(p_type, 1, 0, id);
	return "[" + hex(message.data(), int(message.size())) + "]";
}

// Calls post_initialize on the new object before a Ref takes hold of it, so the harness is fully
// set up by the time a test sees it.
template <class T>
Ref<T> make_harness() {
	T *object = new_object<T>();
	object->post_initialize();
	return Ref<T>(object);
}

class WebSocketUnitTest : public WebSocketTestBase {};

TEST_F(WebSocketUnitTest, TheKeyAnswerIsTheProtocolsAndKeysAreFreshAndRandom) {
	EXPECT_EQ(mbedtls_test::std_str(websocket_handshake::compute_key_response("dGhlIHNhbXBsZSBub25jZQ==")),
			"s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
	Ref<Crypto> random = Ref<Crypto>(Crypto::create());
	const String a = websocket_handshake::make_handshake_key(random.ptr());
	const String b = websocket_handshake::make_handshake_key(random.ptr());
	// 16 bytes in Base64 take six groups of four characters, padding included, which makes 24.
	EXPECT_EQ(a.length(), 24);
	EXPECT_NE(a, b);
	// Without a generator there is no key, never a predictable one.
	EXPECT_TRUE(websocket_handshake::make_handshake_key(nullptr).empty());
}

TEST_F(WebSocketUnitTest, AHeadSplitsIntoLinesNamesAndValues) {
	using websocket_handshake::Head;
	using websocket_handshake::HeadResult;
	// A null name marks a row whose head must be refused; the loop then checks only the result
	// code and does not look up a header.
	const struct {
		const char *text;
		HeadResult result;
		const char *name;
		const char *value;
	} rows[] = {
		{ "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3", websocket_handshake::HEAD_OK, "a", "1" },
		// Names are lower-cased, not trimmed; values stripped at both ends.
		{ "GET / HTTP/1.1\r\nUpGrade :  x  \r\nB: 2\r\nC: 3", websocket_handshake::HEAD_OK, "upgrade ", "x" },
		// Repeats join with ",", later pieces after the first ":" stay in the value.
		{ "GET / HTTP/1.1\r\nX: a\r\nx: b:c\r\nC: 3", websocket_handshake::HEAD_OK, "x", "a,b:c" },
		// An empty value is a value.
		{ "GET / HTTP/1.1\r\nEmpty:\r\nB: 2\r\nC: 3", websocket_handshake::HEAD_OK, "empty", "" },
		{ "GET / HTTP/1.1\r\nA: 1\r\nB: 2", websocket_handshake::HEAD_TOO_FEW_LINES, nullptr, nullptr },
		{ "GET / HTTP/1.1\r\nA: 1\r\nno colon\r\nC: 3", websocket_handshake::HEAD_BAD_HEADER, nullptr, nullptr },
		{ "GET / HTTP/1.1\r\nA: 1\r\n: nameless\r\nC: 3", websocket_handshake::HEAD_BAD_HEADER, nullptr, nullptr },
	};
	for (const auto &row : rows) {
		Head head;
		EXPECT_EQ(websocket_handshake::parse_head(row.text, head), row.result) << row.text;
		if (row.name) {
			ASSERT_TRUE(head.has(row.name)) << row.text;
			EXPECT_EQ(mbedtls_test::std_str(head.get(row.name)), row.value) << row.text;
		}
	}
	Head head;
	websocket_handshake::parse_head("HTTP/1.1   101  Switching\r\nA: 1\r\nB: 2\r\nC: 3", head);
	// Runs of spaces count as one separator. If they produced empty pieces, index 1 would be empty
	// instead of "101".
	ASSERT_EQ(head.first_line.size(), 3);
	EXPECT_EQ(mbedtls_test::std_str(head.first_line[1]), "101");

	// The head ends at the byte that completes "\r\n\r\n" past index 3.
	uint8_t early[] = { '\r', '\n', '\r', '\n' };
	// Index 3 completes the terminator here, but nothing stands before it, so it does not count as
	// the end of a head.
	EXPECT_FALSE(websocket_handshake::head_ends_at(early, 3));
	uint8_t head_bytes[] = { 'A', '\r', '\n', '\r', '\n' };
	EXPECT_TRUE(websocket_handshake::head_ends_at(head_bytes, 4));
	// The check also changes the buffer: on a match it writes a zero over the first byte of the
	// terminator, so the bytes can be read as the C string "A".
	EXPECT_EQ(head_bytes[1], 0);
	EXPECT_TRUE(websocket_handshake::has_token("keep-alive, UPGRADE", "upgrade"));
	// Tokens are compared whole, without regard to case; a token that merely begins with the
	// wanted word does not match.
	EXPECT_FALSE(websocket_handshake::has_token("keep-alive, upgraded", "upgrade"));
}

TEST_F(WebSocketUnitTest, LimitsRoundUpToPowersOfTwoWithinTheirRange) {
	// The value is rounded up to a power of two and its exponent is returned. Buffer sizes are in
	// KiB, which adds 10: 100 rounds up to 128, or 2^7, so the packet shift is 7 and the buffer
	// shift 17. An exact power such as 1024 stays as it is.
	const struct {
		int value;
		int buffer_shift;
		int packet_shift;
	} rows[] = {
		{ 1, 10, 0 },
		{ 2, 11, 1 },
		{ 64, 16, 6 },
		{ 100, 17, 7 },
		{ 1000, 20, 10 },
		{ 1024, 20, 10 },
		{ 1 << 20, 30, 20 },
	};
	for (const auto &row : rows) {
		EXPECT_EQ(websocket_limits::buffer_shift(row.value), row.buffer_shift) << row.value;
		EXPECT_EQ(websocket_limits::packet_shift(row.value), row.packet_shift) << row.value;
	}

	Ref<WSLClient> client = make_client();
	// The defaults without settings: 64 KiB and 1024 messages each way.
	EXPECT_EQ(client->get_shifts().in_buffer, 16);
	EXPECT_EQ(client->get_shifts().in_packets, 10);
	// The 64 KiB output buffer, 65536 bytes, less the 9 bytes of the relay header.
	EXPECT_EQ(client->get_max_packet_size(), 65527);

	// Each row has one argument outside 1 to 1 << 20 and the rest valid, so every refusal comes
	// from that one value.
	const struct {
		int in_kib, in_packets, out_kib, out_packets;
	} refused[] = {
		{ 0, 1, 1, 1 },
		{ 1, 0, 1, 1 },
		{ 1, 1, -5, 1 },
		{ 1, 1, 1, (1 << 20) + 1 },
		{ (1 << 20) + 1, 1, 1, 1 },
	};
	for (const auto &row : refused) {
		ReportCapture capture;
		EXPECT_EQ(client->set_buffers(row.in_kib, row.in_packets, row.out_kib, row.out_packets), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.count(), 1u);
	}
	// A refused call changes nothing. Had the rows with a valid input size of 1 KiB been applied
	// in part, this would be 10.
	EXPECT_EQ(client->get_shifts().in_buffer, 16);

	// The input takes 100 KiB up to 128 KiB (shift 17) and 1000 messages up to 1024 (shift 10).
	// The largest packet follows the output size instead: 2 KiB is 2048 bytes, less the header.
	ASSERT_EQ(client->set_buffers(100, 1000, 2, 1), OK);
	EXPECT_EQ(client->get_shifts().in_buffer, 17);
	EXPECT_EQ(client->get_shifts().in_packets, 10);
	EXPECT_EQ(client->get_max_packet_size(), 2048 - 9);
}

TEST_F(WebSocketUnitTest, SettingsAreReadAtCreationAndClampedWithAWarning) {
	// Has to exist before the client and server are made, because they read their limits while
	// being created.
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("network/limits/websocket_client/max_in_buffer_kb", 100);
	settings->set_setting("network/limits/websocket_client/max_in_packets", 0);
	settings->set_setting("network/limits/websocket_server/max_out_buffer_kb", 1 << 22);
	Ref<WSLClient> client;
	Ref<WSLServer> server;
	{
		ReportCapture capture;
		client = make_client();
		server = make_server();
		// One warning for the 0 and one for 1 << 22, which is above the upper bound. The 100 is in
		// range and is rounded up without a warning.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].kind, ERR_KIND_WARNING);
		EXPECT_EQ(capture.reports[0].condition,
				"\"network/limits/websocket_client/max_in_packets\" is 0, outside 1 to 1048576; 1 is used.");
	}
	EXPECT_EQ(client->get_shifts().in_buffer, 17);
	// 0 is raised to 1, and 1 is 2^0.
	EXPECT_EQ(client->get_shifts().in_packets, 0);
	// 1 << 22 is lowered to 1 << 20 KiB, which is 2^30 bytes.
	EXPECT_EQ(server->get_shifts().out_buffer, 30);
	// A later change leaves the existing objects as they are.
	settings->set_setting("network/limits/websocket_client/max_in_buffer_kb", 2);
	EXPECT_EQ(client->get_shifts().in_buffer, 17);
	free_object(settings);
}

TEST_F(WebSocketUnitTest, TheInputQueueHoldsOneLessThanItsSlots) {
	WSLPeer::PacketBuffer buffer;
	const uint8_t bytes[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
	const uint8_t text = 1;
	const uint8_t binary = 0;
	// The arguments are exponents: 4 record slots and 16 payload bytes. One slot of each stays
	// free, which leaves the usable sizes given here.
	buffer.resize(2, 4); // 3 records, 15 bytes.
	{
		ReportCapture capture;
		EXPECT_EQ(buffer.write_packet(bytes, 16, &binary), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(capture.last().condition,
				"Condition \"p_payload && (uint32_t)_payload.space_left() < p_size\" is true. Returned: ERR_OUT_OF_MEMORY");
	}
	EXPECT_EQ(buffer.write_packet(bytes, 15, &text), OK);
	// An empty message needs a record but no payload space, so it still fits although the 15 bytes
	// before it have filled the payload.
	EXPECT_EQ(buffer.write_packet(nullptr, 0, &binary), OK);
	EXPECT_EQ(buffer.write_packet(nullptr, 0, &binary), OK);
	{
		// A binary message is refused like a text one when the records run out.
		ReportCapture capture;
		EXPECT_EQ(buffer.write_packet(nullptr, 0, &binary), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(capture.last().condition, "Condition \"p_info && _packets.space_left() < 1\" is true. Returned: ERR_OUT_OF_MEMORY");
	}
	EXPECT_EQ(buffer.packet_count(), 3);
	uint8_t out[16];
	uint8_t info = 9;
	int read = 0;
	{
		ReportCapture capture;
		// The first message has 15 bytes and the caller offers 8. The refusal takes nothing out,
		// so the next read, with enough room, gets the same message whole.
		EXPECT_EQ(buffer.read_packet(out, 8, info, read), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(capture.last().condition, "Condition \"p_bytes < (int)p.size\" is true. Returned: ERR_OUT_OF_MEMORY");
	}
	ASSERT_EQ(buffer.read_packet(out, 16, info, read), OK);
	EXPECT_EQ(read, 15);
	EXPECT_EQ(info, 1);
	// The last of the 15 bytes, showing that the payload came through to its end.
	EXPECT_EQ(out[14], 15);
	ASSERT_EQ(buffer.read_packet(out, 16, info, read), OK);
	EXPECT_EQ(read, 0);
	EXPECT_EQ(info, 0);

	// One slot holds nothing.
	buffer.resize(0, 4);
	ReportCapture capture;
	EXPECT_EQ(buffer.write_packet(bytes, 1, &text), ERR_OUT_OF_MEMORY);
	buffer.clear();
	// Clearing does not help: 2^0 is a single record slot, and the one that must stay free is that
	// slot. Even a message without payload is refused.
	EXPECT_EQ(buffer.write_packet(nullptr, 0, &text), ERR_OUT_OF_MEMORY);
}

TEST_F(WebSocketUnitTest, TheServerRelaysByDestinationAndRefusesWhatClientsMayNotSend) {
	// Each message arrives on connection 7. An "x" means that peer is sent a copy, and kept means
	// the server queues the message for itself. Target 0 reaches everyone but the sender, a
	// positive id just that peer, and a negative id everyone but the sender and that peer. So -5
	// skips peer 5 and -1 skips the server. A sender field other than 7 is refused, which keeps a
	// client from speaking as another.
	const struct {
		uint8_t type;
		uint32_t from;
		int32_t to;
		bool kept;
		const char *to5;
		const char *to9;
		const char *report;
	} rows[] = {
		{ 0, 7, 0, true, "x", "x", nullptr },
		{ 0, 7, -5, true, "", "x", nullptr },
		{ 0, 7, -1, false, "x", "x", nullptr },
		{ 0, 7, 1, true, "", "", nullptr },
		{ 0, 7, 9, false, "", "x", nullptr },
		{ 0, 7, 7, false, "", "", "Condition \"p_to == p_from\" is true. Returned: FAILED" },
		{ 0, 7, 42, false, "", "", "Condition \"peer_to.is_null()\" is true. Returned: FAILED" },
		{ 1, 7, 0, false, "", "", "Condition \"type != SYS_NONE\" is true." },
		{ 0, 5, 0, false, "", "", "Condition \"from != p_peer_id\" is true." },
		{ 0, 0, 0, false, "", "", "Condition \"from != p_peer_id\" is true." },
	};
	for (const auto &row : rows) {
		// A new server for each row, so queued packets and sent messages cannot leak from one row
		// into the next.
		Ref<RelayServerHarness> server = make_harness<RelayServerHarness>();
		WebSocketSignalLog *log = make_log();
		log->watch_server(server.ptr());
		server->start();
		server->add(5);
		server->add(7);
		server->add(9);
		const std::vector<uint8_t> message = relay_message(row.type, row.from, row.to, "hi");
		// A forwarded message must equal the received one byte for byte, header included.
		const std::string wire = "[" + hex(message.data(), int(message.size())) + "]";
		ReportCapture capture;
		server->receive(7, message);
		const std::string label = std::to_string(row.type) + " " + std::to_string(row.from) + "->" + std::to_string(row.to);
		EXPECT_EQ(server->sent_to(5), row.to5[0] ? wire : "") << label;
		EXPECT_EQ(server->sent_to(9), row.to9[0] ? wire : "") << label;
		// The sender gets no copy of its own message in any row, not even for target 0.
		EXPECT_EQ(server->sent_to(7), "") << label;
		EXPECT_EQ(server->get_available_packet_count(), row.kept ? 1 : 0) << label;
		EXPECT_EQ(log->has("peer_packet 7"), row.kept) << label;
		if (row.report) {
			// An unknown id is reported by the look-up too.
			EXPECT_TRUE(capture.has_condition(row.report)) << label;
		} else {
			EXPECT_EQ(capture.count(), 0u) << label;
		}
		if (row.kept) {
			// Asked before get_packet, since it tells the sender of the packet that is next in the
			// queue.
			EXPECT_EQ(server->get_packet_peer(), 7);
			const uint8_t *data = nullptr;
			int size = 0;
			ASSERT_EQ(server->get_packet(&data, size), OK);
			// The header is gone from what the server's user reads; only the payload is left.
			EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), "hi");
		}
	}
}

TEST_F(WebSocketUnitTest, ShortMessagesEmptyPayloadsAndTheServersOwnSends) {
	Ref<RelayServerHarness> server = make_harness<RelayServerHarness>();
	server->start();
	server->add(5);
	server->add(9);
	{
		ReportCapture capture;
		std::vector<uint8_t> eight = relay_message(0, 5, 1, "");
		// An empty payload gives exactly the 9 header bytes; removing one leaves 8, the longest
		// message that is still too short.
		eight.pop_back();
		server->receive(5, eight);
		EXPECT_EQ(capture.last().condition, "Condition \"size < PROTO_SIZE\" is true.");
	}
	server->receive(5, relay_message(0, 5, 1, ""));
	ASSERT_EQ(server->get_available_packet_count(), 1);
	const uint8_t *data = nullptr;
	// Starts at -1 so that the 0 checked below must have been written by get_packet.
	int size = -1;
	ASSERT_EQ(server->get_packet(&data, size), OK);
	EXPECT_EQ(size, 0);
	{
		ReportCapture capture;
		EXPECT_EQ(server->get_packet(&data, size), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.last().condition, "Condition \"_incoming_packets.size() == 0\" is true. Returned: ERR_UNAVAILABLE");
		// With an empty queue the answer falls back to 1, the server's own id.
		EXPECT_EQ(server->get_packet_peer(), 1);
	}

	// The server speaks as 1: to itself nothing goes out, to 0 everybody hears it.
	const uint8_t payload[] = { 0xAB };
	server->set_target_peer(1);
	EXPECT_EQ(server->put_packet(payload, 1), OK);
	EXPECT_EQ(server->sent_to(5) + server->sent_to(9), "");
	server->set_target_peer(0);
	EXPECT_EQ(server->put_packet(payload, 1), OK);
	EXPECT_EQ(server->sent_to(5), "[00 01 00 00 00 00 00 00 00 ab]");
	EXPECT_EQ(server->sent_to(9), "[00 01 00 00 00 00 00 00 00 ab]");
	server->forget_sent();
	// Peer 5 is left out, and the negative target still travels in the header, where fb ff ff ff
	// is -5.
	server->set_target_peer(-5);
	EXPECT_EQ(server->put_packet(payload, 1), OK);
	EXPECT_EQ(server->sent_to(5), "");
	EXPECT_EQ(server->sent_to(9), "[00 01 00 00 00 fb ff ff ff ab]");
}

TEST_F(WebSocketUnitTest, ANewPeerLearnsItsIdTheServerAndTheOthersInIdOrder) {
	Ref<RelayServerHarness> server = make_harness<RelayServerHarness>();
	server->start();
	server->add(5);
	server->add(9);
	// Added out of order on purpose: the announcements follow the map's sorted keys, not the order
	// of joining.
	server->add(7);
	server->announce_new(7);
	// First a type 3 message with the peer's own id, then type 1 messages for the server and for
	// each other peer. The new peer is not announced to itself.
	EXPECT_EQ(server->sent_to(7), sys_hex(3, 7) + sys_hex(1, 1) + sys_hex(1, 5) + sys_hex(1, 9));
	EXPECT_EQ(server->sent_to(5), sys_hex(1, 7));
	EXPECT_EQ(server->sent_to(9), sys_hex(1, 7));
	// Fixes the actual bytes once, since the other expectations in this test are built by the same
	// helper and would share a mistake in it.
	EXPECT_EQ(sys_hex(3, 7), "[03 01 00 00 00 00 00 00 00 07 00 00 00]");

	server->forget_sent();
	// A connection that is gone gets nothing, with a report; the others still hear.
	server->stand_ins[5]->connected = false;
	ReportCapture capture;
	// Peer 7 is still in the map at this point, yet it is not told of its own removal.
	server->announce_removed(7);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_peer->is_connected_to_host()\" is true.");
	EXPECT_EQ(server->sent_to(5), "");
	EXPECT_EQ(server->sent_to(9), sys_hex(2, 7));
	EXPECT_EQ(server->sent_to(7), "");
}

TEST_F(WebSocketUnitTest, AClientFollowsTheServersSystemMessages) {
	Ref<RelayClientHarness> client = make_harness<RelayClientHarness>();
	WebSocketSignalLog *log = make_log();
	log->watch_client(client.ptr());
	client->start();
	// The length is given because the bytes contain zeros; without it the string would end after
	// the first byte.
	const std::string id7("\x07\x00\x00\x00", 4);
	client->receive(relay_message(3, 1, 0, id7));
	EXPECT_EQ(client->get_unique_id(), 7);
	// Learning its own id raises no signal. The connection counts as made only when the server, id
	// 1, is announced.
	EXPECT_TRUE(log->events.empty());
	client->receive(relay_message(1, 1, 0, std::string("\x01\x00\x00\x00", 4)));
	client->receive(relay_message(1, 1, 0, std::string("\x05\x00\x00\x00", 4)));
	// A repeated announcement is signalled again, but the map keeps a single entry for 5. With the
	// server that makes the two known peers checked below.
	client->receive(relay_message(1, 1, 0, std::string("\x05\x00\x00\x00", 4)));
	// 0x0c is 12, an id that was not announced before; its removal is signalled all the same.
	client->receive(relay_message(2, 1, 0, std::string("\x0c\x00\x00\x00", 4)));
	// Any sender and target are taken as they come.
	client->receive(relay_message(0, 5, -3, "data"));
	EXPECT_EQ(log->events, (std::vector<std::string>{ "peer_connected 1", "connection_succeeded", "peer_connected 5", "peer_connected 5", "peer_disconnected 12", "peer_packet 5" }));
	EXPECT_EQ(client->known_peers(), 2);
	{
		ReportCapture capture;
		client->receive(relay_message(1, 1, 0, "abc"));
		EXPECT_EQ(capture.last().condition, "Condition \"data_size < 4\" is true.");
		client->receive(relay_message(9, 1, 0, id7));
		EXPECT_EQ(capture.last().condition, "Method failed.");
	}
	// Neither bad message disturbed the queue: the packet from 5 is still at its front.
	EXPECT_EQ(client->get_packet_peer(), 5);

	// Outside multiplayer mode the packet operations refuse to work.
	Ref<WSLClient> plain = make_client();
	ReportCapture capture;
	const uint8_t *data = nullptr;
	int size = 0;
	EXPECT_EQ(plain->get_packet(&data, size), ERR_UNCONFIGURED);
	EXPECT_EQ(plain->put_packet(data, 0), ERR_UNCONFIGURED);
	// The return value alone cannot tell an empty queue from the wrong mode; the report checked
	// below makes the difference.
	EXPECT_EQ(plain->get_available_packet_count(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!_is_multiplayer\" is true. Returned: 0");
	EXPECT_EQ(plain->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
}

TEST_F(WebSocketUnitTest, URLsAndHeaderTextAreCheckedBeforeAnyConnection) {
	Ref<WSLClient> client = make_client();
	// In order: a bracket that is not closed, a port one above the 16-bit range, no host, port 0,
	// a port that is not a number, and an IPv6 address without the brackets that separate it from
	// its port.
	const char *refused[] = { "ws://[::1/", "ws://127.0.0.1:65536", "ws://", "ws://127.0.0.1:0", "ws://127.0.0.1:abc", "ws://::1:80" };
	for (const char *url : refused) {
		ReportCapture capture;
		EXPECT_EQ(client->connect_to_url(url, Vector<String>(), true), ERR_INVALID_PARAMETER) << url;
		EXPECT_EQ(capture.last().condition, "Condition \"err != OK\" is true. Returned: err") << url;
		// The multiplayer flag is set first and stays.
		EXPECT_TRUE(client->is_multiplayer());
	}
	EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

	// Text that would end the request line or a header line adds lines of its own.
	const struct {
		const char *host;
		const char *path;
		const char *protocol;
		const char *header;
	} injected[] = {
		{ "127.0.0.1\r\nX-Evil: 1", "/", "a", "X-A: 1" },
		{ "127.0.0.1", "/ HTTP/1.1\r\nX-Evil: 1\r\n", "a", "X-A: 1" },
		{ "127.0.0.1", "/", "a\nX-Evil: 1", "X-A: 1" },
		{ "127.0.0.1", "/", "a", "X-A: 1\r\n\r\nGET /other HTTP/1.1" },
	};
	// Only one field in each row holds a line break, so host, path, protocol and header are each
	// tested on their own.
	for (const auto &row : injected) {
		ReportCapture capture;
		EXPECT_EQ(client->connect_to_host(row.host, row.path, 80, false, strings({ row.protocol }), strings({ row.header })),
				ERR_INVALID_PARAMETER)
				<< row.path;
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	}
	ReportCapture capture;
	// A client has one peer, the server with id 1; any other id gives an empty reference and a
	// report.
	EXPECT_FALSE(client->get_peer(2).is_valid());
	EXPECT_EQ(capture.last().condition, "Condition \"p_peer_id != 1\" is true. Returned: nullptr");
}

// Records what connect_to_url hands to the connection.
class URLRecordingClient : public WSLClient {
public:
	std::string host, path;
	// No 16-bit port can be -1, so this value staying would show that connect_to_host was not
	// reached.
	int port = -1;
	bool ssl = false;
	// Overrides the virtual call in which connect_to_url ends and returns OK without connecting,
	// so the parsed parts can be checked without a network.
	Error connect_to_host(String p_host, String p_path, uint16_t p_port, bool p_ssl, const Vector<String> &, const Vector<String> &) override {
		host = mbedtls_test::std_str(p_host);
		path = mbedtls_test::std_str(p_path);
		port = p_port;
		ssl = p_ssl;
		return OK;
	}
};

TEST_F(WebSocketUnitTest, URLsBecomeHostPathPortAndTLS) {
	// Without a scheme the port is 80 and TLS is off; wss turns TLS on and makes 443 the default,
	// in upper case too. An explicit port wins over the default. Brackets are stripped from an
	// IPv6 host, user and password are dropped, the host is lower-cased, and a missing path
	// becomes "/".
	const struct {
		const char *url;
		const char *host;
		int port;
		const char *path;
		bool ssl;
	} rows[] = {
		{ "127.0.0.1", "127.0.0.1", 80, "/", false },
		{ "WSS://127.0.0.1/chat", "127.0.0.1", 443, "/chat", true },
		{ "ws://[::1]:8080", "::1", 8080, "/", false },
		{ "wss://127.0.0.1:8443/a/b", "127.0.0.1", 8443, "/a/b", true },
		{ "ws://user:secret@Example.org:81/x", "example.org", 81, "/x", false },
		{ "https://127.0.0.1", "127.0.0.1", 80, "/", false },
	};
	for (const auto &row : rows) {
		Ref<URLRecordingClient> client = make_harness<URLRecordingClient>();
		ASSERT_EQ(client->connect_to_url(row.url), OK) << row.url;
		EXPECT_EQ(client->host, row.host) << row.url;
		EXPECT_EQ(client->port, row.port) << row.url;
		EXPECT_EQ(client->path, row.path) << row.url;
		EXPECT_EQ(client->ssl, row.ssl) << row.url;
	}

	// The Host line names the port unless it is the scheme's own.
	const struct {
		int port;
		bool ssl;
		const char *host_line;
	} hosts[] = {
		{ 80, false, "Host: 127.0.0.1\r\n" },
		{ 443, true, "Host: 127.0.0.1\r\n" },
		{ 443, false, "Host: 127.0.0.1:443\r\n" },
		{ 80, true, "Host: 127.0.0.1:80\r\n" },
	};
	for (const auto &row : hosts) {
		Ref<WSLClient> client = make_client();
		ASSERT_EQ(client->connect_to_host("127.0.0.1", "/", uint16_t(row.port), row.ssl), OK);
		// The request text can be read right after connect_to_host returns, so nothing has to
		// answer on these ports. The length is passed along to copy exactly the request's bytes.
		const std::string request(client->get_request_bytes().get_data(), client->get_request_bytes().length());
		// The line break in front ties the match to the start of a line, and the one that ends
		// host_line rules out an unexpected port after the address.
		EXPECT_NE(request.find(std::string("\r\n") + row.host_line), std::string::npos) << request;
		// No protocols were asked for, so the header must be missing altogether rather than sent
		// empty.
		EXPECT_EQ(request.find("Sec-WebSocket-Protocol"), std::string::npos);
		client->disconnect_from_host();
	}
}

TEST_F(WebSocketUnitTest, ScriptsCreateTheImplementationsByTheAbstractNames) {
	Object *client = ClassDB::instance("WebSocketClient");
	ASSERT_NE(client, nullptr);
	EXPECT_EQ(mbedtls_test::std_str(client->get_class()), "WebSocketClient");
	EXPECT_NE(dynamic_cast<WSLClient *>(client), nullptr);
	// Takes ownership of the object, which is otherwise held only by a plain pointer; it is
	// released when the test ends.
	Ref<Reference> client_ref = Ref<Reference>(Object::cast_to<Reference>(client));
	Object *server = ClassDB::instance("WebSocketServer");
	ASSERT_NE(server, nullptr);
	// Must stay alive to the end of the test, because the plain server pointer is used until the
	// last lines.
	Ref<Reference> server_ref = Ref<Reference>(Object::cast_to<Reference>(server));
	EXPECT_EQ(mbedtls_test::std_str(server->get_class()), "WebSocketServer");
	EXPECT_EQ(static_cast<WebSocketServer *>(server)->get_unique_id(), 1);
	EXPECT_EQ(mbedtls_test::std_str(String(static_cast<WebSocketServer *>(server)->get_bind_ip())), "*");
	EXPECT_FALSE(ClassDB::can_instance("WebSocketMultiplayerPeer"));
	EXPECT_TRUE(ClassDB::is_parent_class("WebSocketClient", "NetworkedMultiplayerPeer"));

	ReportCapture capture;
	// A default-built address is neither valid nor the wildcard, so it is refused with a report.
	static_cast<WebSocketServer *>(server)->set_bind_ip(IP_Address());
	EXPECT_EQ(capture.last().condition, "Condition \"!p_bind_ip.is_valid() && !p_bind_ip.is_wildcard()\" is true.");
}

} // namespace
