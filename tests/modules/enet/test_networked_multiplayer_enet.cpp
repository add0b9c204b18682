// The ENet multiplayer peer: option checks, sessions between peers of this process on
// 127.0.0.1 (signals, announcements, relay, packets), compression modes, and sessions
// with stock ENet peers (python3-enet on Debian's libenet).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/ip_address.h"
#include "modules/enet/enet_socket.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "tests/modules/enet/enet_test_support.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"
#include "tests/test_utils.h"

using namespace enet_test;

namespace {

// Runs NetworkedMultiplayerENet through its public calls and compares reports, signals and packets
// with exact expected values. The fixture owns the peers and pairs each with a log that watches
// its signals, while tests work on borrowed pointers. start_session joins clients to a server one
// by one, and from there a test names the peers to pump and the condition to wait for. Checks that
// something must not happen pump for a fixed time instead. The stock tests start a separate
// process and compare its printed hex with the wire bytes, so header layout and channel numbers
// are fixed here too.
class ENetClasses : public ::testing::Environment {
public:
	// GoogleTest runs this once before the first test, so both classes are in ClassDB before any
	// fixture creates objects of them.
	void SetUp() override {
		ClassDB::register_class<NetworkedMultiplayerENet>();
		ClassDB::register_class<ENetSignalLog>();
	}
};

// The constant exists to make the call during static initialization, ahead of RUN_ALL_TESTS.
// GoogleTest takes ownership of the environment and deletes it, so nothing here may free it.
const ::testing::Environment *const enet_classes = ::testing::AddGlobalTestEnvironment(new ENetClasses);

// Tests hold raw pointers into these two lists, so an entry has to stay in place until TearDown.
// Both lists grow together in make_peer: a peer and its log share one index.
class ENetPeerTest : public ::testing::Test {
protected:
	std::vector<Ref<NetworkedMultiplayerENet>> peers;
	// Owned here and freed by hand in TearDown. A test that did not ask make_peer for the log can
	// take logs.back() right after creating its peer.
	std::vector<ENetSignalLog *> logs;

	// Returns a borrowed pointer; the Ref stored in the fixture keeps the peer alive until
	// TearDown, so callers must not free it.
	NetworkedMultiplayerENet *make_peer(ENetSignalLog **r_log = nullptr) {
		Ref<NetworkedMultiplayerENet> peer;
		peer.create_new();
		ENetSignalLog *log = new_object<ENetSignalLog>();
		// Watching starts before any session exists. Tests compare whole event lists, so a signal
		// missed at the start would make them fail.
		log->watch(peer.ptr());
		peers.push_back(peer);
		logs.push_back(log);
		if (r_log) {
			*r_log = log;
		}
		return peer.ptr();
	}

	void TearDown() override {
		for (Ref<NetworkedMultiplayerENet> &peer : peers) {
			// close_connection on an inactive peer makes a report, and many tests have closed
			// their peers already, so only peers that are still connecting or connected are closed
			// here.
			if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
				peer->close_connection(0);
			}
		}
		// Peers go before the logs that watch them: a peer released later could still hold a
		// connection to a freed log.
		peers.clear();
		for (ENetSignalLog *log : logs) {
			free_object(log);
		}
	}

	// A server on a fresh port and p_count clients connected to it.
	int start_session(NetworkedMultiplayerENet *p_server, std::vector<NetworkedMultiplayerENet *> p_clients) {
		const int port = create_server_on_free_port(p_server);
		// EXPECT rather than ASSERT, because fatal assertions need a function returning void and
		// this one returns the port. A failed session therefore runs on, and callers that depend
		// on it check the status themselves.
		EXPECT_NE(port, 0);
		// Clients join strictly in list order, each one known to the server before the next
		// starts. The tests that compare the order of announcements rely on this.
		for (NetworkedMultiplayerENet *client : p_clients) {
			EXPECT_EQ(client->create_client("127.0.0.1", port), OK);
			// Connected on both ends: the server has taken the client into its map.
			EXPECT_TRUE(pump({ p_server, client }, [&]() {
				if (client->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
					return false;
				}
				// get_peer_port makes a report and returns 0 while the id is not in the map yet.
				// The capture takes those reports, which are a normal part of waiting here.
				ReportCapture quiet;
				return p_server->get_peer_port(client->get_unique_id()) != 0;
			}));
		}
		return port;
	}
};

TEST_F(ENetPeerTest, CreateServerChecksInOrderWithTheirTexts) {
	NetworkedMultiplayerENet *peer = make_peer();
	// Some rows break two rules at once to fix the order of the checks. With 4096 clients and an
	// incoming bandwidth of -1 the client count is reported; with both bandwidths at -1 the
	// incoming one is.
	const struct {
		int port, clients, in, out;
		bool dtls;
		const char *condition;
	} rows[] = {
		{ -1, 32, 0, 0, false, "Condition \"p_port < 0 || p_port > 65535\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 65536, 32, 0, 0, false, "Condition \"p_port < 0 || p_port > 65535\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 0, 0, 0, 0, false, "Condition \"p_max_clients < 1 || p_max_clients > 4095\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 0, 4096, -1, 0, false, "Condition \"p_max_clients < 1 || p_max_clients > 4095\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 0, 32, -1, -1, false, "Condition \"p_in_bandwidth < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 0, 32, 0, -1, false, "Condition \"p_out_bandwidth < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 0, 32, 0, 0, true,
				"Condition \"dtls_enabled && (dtls_key.is_null() || dtls_cert.is_null())\" is true. Returned: ERR_INVALID_PARAMETER" },
	};
	for (const auto &row : rows) {
		// The setter refuses changes during a session. It works on each pass because the row
		// before it failed and left the peer disconnected.
		peer->set_dtls_enabled(row.dtls);
		ReportCapture capture;
		EXPECT_EQ(peer->create_server(row.port, row.clients, row.in, row.out), ERR_INVALID_PARAMETER) << row.condition;
		// Exactly one report shows that the first failed check returns, without running into the
		// later ones.
		ASSERT_EQ(capture.count(), 1u) << row.condition;
		EXPECT_EQ(capture.last().condition, row.condition);
		EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	}
	// The last row left DTLS on without key or certificate, which would make the valid call below
	// fail as well.
	peer->set_dtls_enabled(false);

	// The largest session: 4095 clients.
	EXPECT_EQ(peer->create_server(0, 4095), OK);
	EXPECT_TRUE(peer->is_server());
	EXPECT_EQ(peer->get_unique_id(), 1);
	EXPECT_EQ(peer->get_max_packet_size(), 16777216);
	// The host runs on this module's platform layer: its handle names one of our sockets.
	ASSERT_NE(peer->get_host(), nullptr);
	EXPECT_NE(dynamic_cast<ENetUDP *>(enet_zarvo_socket(peer->get_host()->socket)), nullptr);
	{
		ReportCapture capture;
		EXPECT_EQ(peer->create_server(0), ERR_ALREADY_IN_USE);
		EXPECT_EQ(capture.last().condition, "Condition \"active\" is true. Returned: ERR_ALREADY_IN_USE");
	}
	peer->close_connection(0);
	EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	{
		ReportCapture capture;
		EXPECT_EQ(peer->get_unique_id(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!active\" is true. Returned: 0");
		EXPECT_FALSE(peer->is_server());
		EXPECT_EQ(capture.last().condition, "Condition \"!active\" is true. Returned: false");
		peer->close_connection();
		EXPECT_EQ(capture.last().condition, "Condition \"!active\" is true.");
		peer->poll();
		// Four calls on the inactive peer, four reports: get_unique_id, is_server,
		// close_connection and poll each make one.
		EXPECT_EQ(capture.count(), 4u);
	}
}

TEST_F(ENetPeerTest, OptionSettersRefuseWhatTheSessionCannotHold) {
	NetworkedMultiplayerENet *peer = make_peer();
	EXPECT_EQ(peer->get_channel_count(), 3);
	EXPECT_EQ(peer->get_transfer_channel(), -1);
	EXPECT_EQ(peer->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	EXPECT_TRUE(peer->is_server_relay_enabled());
	EXPECT_TRUE(peer->is_dtls_verify_enabled());
	// The rows run in order on one peer, so a refused value must leave the previous one standing:
	// 2 and 256 both leave the default 3. 255 is the largest count accepted, one below the refused
	// 256.
	const struct {
		int count;
		int expected;
		const char *condition;
	} counts[] = {
		{ 2, 3, "Condition \"p_channel < SYSCH_MAX\" is true." },
		// ENet sends channel numbers in 8 bits.
		{ 256, 3, "Condition \"p_channel > MAX_CHANNELS\" is true." },
		{ 255, 255, nullptr },
		{ 5, 5, nullptr },
	};
	for (const auto &row : counts) {
		ReportCapture capture;
		peer->set_channel_count(row.count);
		EXPECT_EQ(peer->get_channel_count(), row.expected) << row.count;
		if (row.condition) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, row.condition);
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}
	// The next table depends on this count: with 3 channels, 2 is the highest valid number and 3
	// the first one out of range.
	peer->set_channel_count(3);
	// Channel 0 is in range but reserved, so it has a condition of its own. -1 is valid and is the
	// default, which is why the last row can return to it after 2.
	const struct {
		int channel;
		int expected;
		const char *condition;
	} channels[] = {
		{ 0, -1, "Condition \"p_channel == SYSCH_CONFIG\" is true." },
		{ 3, -1, "Condition \"p_channel < -1 || p_channel >= channel_count\" is true." },
		{ -2, -1, "Condition \"p_channel < -1 || p_channel >= channel_count\" is true." },
		{ 2, 2, nullptr },
		{ -1, -1, nullptr },
	};
	for (const auto &row : channels) {
		ReportCapture capture;
		peer->set_transfer_channel(row.channel);
		EXPECT_EQ(peer->get_transfer_channel(), row.expected) << row.channel;
		if (row.condition) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, row.condition);
		}
	}
	{
		ReportCapture capture;
		// A default-constructed address is neither valid nor a wildcard, so it is refused. The "*"
		// address set afterwards passes by the wildcard half of the same condition.
		peer->set_bind_ip(IP_Address());
		EXPECT_EQ(capture.last().condition, "Condition \"!p_ip.is_valid() && !p_ip.is_wildcard()\" is true.");
	}
	peer->set_bind_ip(IP_Address(String("*")));

	ASSERT_EQ(peer->create_server(0), OK);
	{
		// All three values would be accepted without a session; the reports come from the active
		// check alone. The getters below confirm that the refused calls changed nothing.
		ReportCapture capture;
		peer->set_dtls_enabled(true);
		peer->set_server_relay_enabled(false);
		peer->set_channel_count(4);
		EXPECT_EQ(capture.count(), 3u);
		EXPECT_EQ(capture.last().condition, "Condition \"active\" is true.");
	}
	EXPECT_FALSE(peer->is_dtls_enabled());
	EXPECT_TRUE(peer->is_server_relay_enabled());
	EXPECT_EQ(peer->get_channel_count(), 3);
}

TEST_F(ENetPeerTest, IPv6AddressesAreRefusedWithAClearReport) {
	// Stock ENet's address record holds an IPv4 address only.
	NetworkedMultiplayerENet *peer = make_peer();
	peer->set_bind_ip(IP_Address(String("::")));
	{
		ReportCapture capture;
		EXPECT_EQ(peer->create_server(0), ERR_UNAVAILABLE);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_NE(capture.last().message.find("IPv4"), std::string::npos);
		// A refused call must leave no host behind, since the same peer goes on to try
		// create_client.
		EXPECT_EQ(peer->get_host(), nullptr);
	}
	// Takes back the IPv6 bind address, so that the next refusal can only come from the address of
	// the server.
	peer->set_bind_ip(IP_Address::wildcard_address());
	{
		ReportCapture capture;
		EXPECT_EQ(peer->create_client("::1", 4000), ERR_UNAVAILABLE);
		EXPECT_NE(capture.last().message.find("IPv4"), std::string::npos);
		EXPECT_EQ(peer->get_host(), nullptr);
		EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	}
}

TEST_F(ENetPeerTest, ClientIdsAreThirtyOneBitsAndNeverTheServers) {
	NetworkedMultiplayerENet *peer = make_peer();
	{
		ReportCapture capture;
		EXPECT_EQ(peer->create_client("127.0.0.1", 65536), ERR_INVALID_PARAMETER);
		// The server port is valid here, so the call gets as far as the check of the client's own
		// port.
		EXPECT_EQ(peer->create_client("127.0.0.1", 4000, 0, 0, -1), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.last().condition, "Condition \"p_client_port < 0 || p_client_port > 65535\" is true. Returned: ERR_INVALID_PARAMETER");
	}
	// Twenty sessions on one peer, as a single id would say little about the range. As a signed
	// int, an id of at least 2 rules out 0 (everyone), 1 (the server) and negative numbers, which
	// as targets mean "everyone except".
	for (int i = 0; i < 20; i++) {
		ASSERT_EQ(peer->create_client("127.0.0.1", 9), OK);
		const int id = peer->get_unique_id();
		EXPECT_GE(id, 2);
		// Nothing is polled inside this loop, so the session stays in CONNECTING whether or not
		// something answers at that port.
		EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
		EXPECT_FALSE(peer->is_server());
		{
			ReportCapture capture;
			// An active session is not enough for sending: while the handshake is still open,
			// put_packet refuses.
			EXPECT_EQ(peer->put_packet(reinterpret_cast<const uint8_t *>("x"), 1), ERR_UNCONFIGURED);
			EXPECT_EQ(capture.last().condition,
					"Condition \"connection_status != CONNECTION_CONNECTED\" is true. Returned: ERR_UNCONFIGURED");
			EXPECT_EQ(peer->create_server(0), ERR_ALREADY_IN_USE);
		}
		EXPECT_FALSE(peer->is_server()) << "the client session is untouched";
		peer->close_connection(0);
		EXPECT_EQ(peer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	}
}

TEST_F(ENetPeerTest, ClientsAndServerMeetAndLearnOfEachOtherInIdOrder) {
	ENetSignalLog *server_log, *a_log, *b_log;
	NetworkedMultiplayerENet *server = make_peer(&server_log);
	NetworkedMultiplayerENet *a = make_peer(&a_log);
	NetworkedMultiplayerENet *b = make_peer(&b_log);
	start_session(server, { a, b });
	const int ida = a->get_unique_id(), idb = b->get_unique_id();
	// start_session waits only for each client and the server to know each other. The news of b
	// has to travel from the server to a, which takes more pumping.
	ASSERT_TRUE(pump({ server, a, b }, [&]() { return a_log->has("peer_connected " + std::to_string(idb)); }));

	EXPECT_EQ(server_log->events, (std::vector<std::string>{ "peer_connected " + std::to_string(ida), "peer_connected " + std::to_string(idb) }));
	// A client hears of the server first, then of its own success, then of other clients. a joined
	// before b, so b comes last in its list.
	EXPECT_EQ(a_log->events, (std::vector<std::string>{ "peer_connected 1", "connection_succeeded", "peer_connected " + std::to_string(idb) }));
	// Fatal, because the next lines index the first three events.
	ASSERT_GE(b_log->events.size(), 3u);
	EXPECT_EQ(b_log->events[0], "peer_connected 1");
	EXPECT_EQ(b_log->events[1], "connection_succeeded");
	EXPECT_EQ(b_log->events[2], "peer_connected " + std::to_string(ida));

	// Addresses: the server knows each client's, a client only the server's.
	EXPECT_EQ(String(server->get_peer_address(ida)), String("127.0.0.1"));
	EXPECT_EQ(server->get_peer_port(ida) > 0, true);
	EXPECT_EQ(String(a->get_peer_address(1)), String("127.0.0.1"));
	{
		ReportCapture capture;
		// a has learned of b by announcement but has no link to it, so it can give no address for
		// b. The id 12345 below is unknown altogether and fails on the map check instead.
		EXPECT_FALSE(a->get_peer_address(idb).is_valid());
		EXPECT_EQ(capture.last().condition, "Condition \"!is_server() && p_peer_id != 1\" is true. Returned: IP_Address()");
		EXPECT_EQ(a->get_peer_port(12345), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"!peer_map.has(p_peer_id)\" is true. Returned: 0");
		// The limit may not exceed the minimum, nor the minimum the maximum: 10 > 5 breaks the
		// first rule. Both comparisons are strict, so three zeros pass without a report.
		server->set_peer_timeout(ida, 10, 5, 100);
		EXPECT_EQ(capture.last().condition,
				"Condition \"p_timeout_limit > p_timeout_min || p_timeout_min > p_timeout_max\" is true.");
		const size_t before = capture.count();
		server->set_peer_timeout(ida, 0, 0, 0);
		EXPECT_EQ(capture.count(), before);
	}

	// A leaves: the others hear of it first, then the server's signal.
	a->close_connection();
	ASSERT_TRUE(pump({ server, b }, [&]() { return server_log->has("peer_disconnected " + std::to_string(ida)); }));
	ASSERT_TRUE(pump({ server, b }, [&]() { return b_log->has("peer_disconnected " + std::to_string(ida)); }));
	EXPECT_EQ(a->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	// Still the three events from joining: the closing side gets no signal for its own call, so
	// code that closes a peer has to do its own cleanup.
	EXPECT_EQ(a_log->events.size(), 3u) << "closing emits nothing";

	// The server goes: its client is told and closed when poll returns.
	server->close_connection();
	ASSERT_TRUE(pump({ b }, [&]() { return b_log->has("server_disconnected"); }));
	EXPECT_EQ(b->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
}

TEST_F(ENetPeerTest, PacketsReachTheirTargetsThroughTheRelay) {
	ENetSignalLog *a_log;
	NetworkedMultiplayerENet *server = make_peer();
	NetworkedMultiplayerENet *a = make_peer(&a_log);
	NetworkedMultiplayerENet *b = make_peer();
	NetworkedMultiplayerENet *c = make_peer();
	start_session(server, { a, b, c });
	const int ida = a->get_unique_id(), idb = b->get_unique_id(), idc = c->get_unique_id();
	// a can address only peers it has heard of; an unknown target is refused, as with 7 further
	// down. c joined last, so its announcement is the one to wait for.
	ASSERT_TRUE(pump({ server, a, b, c }, [&]() { return a_log->has("peer_connected " + std::to_string(idc)); }));

	const std::string fa = std::to_string(ida);
	// Target 0 is everyone, a positive id is that one peer, and a negative id is everyone except
	// that peer. So -1 leaves out the server, and -idb reaches the server and c.
	const struct {
		int target;
		bool server, b, c;
	} rows[] = {
		{ 0, true, true, true },
		{ 1, true, false, false },
		{ idb, false, true, false },
		{ -1, false, true, true },
		{ -idb, true, false, true },
	};
	for (const auto &row : rows) {
		// The text carries the target, so a packet that arrives late shows up in the next row as
		// wrong text.
		ASSERT_EQ(send_text(a, row.target, "t" + std::to_string(row.target)), OK);
		// A fixed time instead of a condition, because each row also checks who receives nothing.
		pump_for({ server, a, b, c }, 150);
		const std::vector<std::string> expected = { fa + ":t" + std::to_string(row.target) };
		const std::vector<std::string> none;
		// The prefix is the sender's id. Packets relayed by the server still carry the id of a,
		// not 1.
		EXPECT_EQ(drain(server), row.server ? expected : none) << row.target;
		EXPECT_EQ(drain(b), row.b ? expected : none) << row.target;
		EXPECT_EQ(drain(c), row.c ? expected : none) << row.target;
		EXPECT_EQ(drain(a), none) << "never back to the sender, target " << row.target;
	}
	{
		ReportCapture capture;
		EXPECT_EQ(send_text(a, 7, "x"), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Returned: ERR_INVALID_PARAMETER");
	}

	// The server's own sends, on an unreliable channel; the channel is read back.
	server->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
	ASSERT_EQ(send_text(server, -idc, "from server"), OK);
	// The target -idc selects a and b. This wait ends as soon as b has its packet, so a and c are
	// pumped a little longer below: a to receive its copy, c to show that none comes.
	ASSERT_TRUE(pump({ server, a, b, c }, [&]() { return b->get_available_packet_count() == 1; }));
	// Must be read before the drain: get_packet_channel looks at the next packet in the queue,
	// get_last_packet_channel at the one taken last. With no transfer channel set, unreliable
	// packets arrive on channel 2.
	EXPECT_EQ(b->get_packet_channel(), 2);
	EXPECT_EQ(drain(b), (std::vector<std::string>{ "1:from server" }));
	EXPECT_EQ(b->get_last_packet_channel(), 2);
	pump_for({ a, c }, 50);
	EXPECT_EQ(drain(a), (std::vector<std::string>{ "1:from server" }));
	EXPECT_EQ(drain(c), std::vector<std::string>());

	// An empty payload travels as the bare header.
	ASSERT_EQ(send_text(a, 1, ""), OK);
	ASSERT_TRUE(pump({ server, a }, [&]() { return server->get_available_packet_count() == 1; }));
	EXPECT_EQ(drain(server), (std::vector<std::string>{ fa + ":" }));
	{
		ReportCapture capture;
		const uint8_t *buffer;
		int size;
		EXPECT_EQ(server->get_packet(&buffer, size), ERR_UNAVAILABLE);
		EXPECT_EQ(capture.last().condition, "Condition \"incoming_packets.size() == 0\" is true. Returned: ERR_UNAVAILABLE");
		// With an empty queue the call still answers 1, so a caller must look at the packet count
		// before trusting the sender.
		EXPECT_EQ(server->get_packet_peer(), 1);
		// After a poll with nothing new, no packet counts as the current one, and asking for its
		// channel gives -1 and a report.
		server->poll();
		EXPECT_EQ(server->get_last_packet_channel(), -1);
		EXPECT_EQ(capture.last().condition, "Condition \"!current_packet.packet\" is true. Returned: -1");
	}
}

TEST_F(ENetPeerTest, WithoutTheRelayClientsReachOnlyTheServer) {
	ENetSignalLog *a_log;
	NetworkedMultiplayerENet *server = make_peer();
	NetworkedMultiplayerENet *a = make_peer(&a_log);
	NetworkedMultiplayerENet *b = make_peer();
	// Has to come before start_session, since the setter refuses changes during a session.
	server->set_server_relay_enabled(false);
	start_session(server, { a, b });
	// Time for an announcement to arrive if one were sent; without it the comparison below could
	// pass too early.
	pump_for({ server, a, b }, 100);
	EXPECT_EQ(a_log->events, (std::vector<std::string>{ "peer_connected 1", "connection_succeeded" })) << "nobody is announced";
	const std::string fa = std::to_string(a->get_unique_id());

	// Starts after the session is set up, so the count covers the three sends and their handling
	// only.
	ReportCapture capture;
	// Target 0 from a client is the server's only; -1 reaches nobody.
	ASSERT_EQ(send_text(a, 0, "all"), OK);
	ASSERT_EQ(send_text(a, -1, "others"), OK);
	ASSERT_EQ(send_text(a, 1, "server"), OK);
	pump_for({ server, a, b }, 200);
	// Only the packet for target 1 is expected in the queue. The sends to 0 and -1 returned OK at
	// the client all the same, so a sender cannot tell that they were dropped.
	EXPECT_EQ(drain(server), (std::vector<std::string>{ fa + ":server" }));
	EXPECT_EQ(drain(b), std::vector<std::string>());
	EXPECT_EQ(capture.count(), 0u) << "dropped silently";
}

TEST_F(ENetPeerTest, DisconnectingAPeerNowTellsTheOthersAtOnce) {
	ENetSignalLog *server_log, *b_log;
	NetworkedMultiplayerENet *server = make_peer(&server_log);
	NetworkedMultiplayerENet *a = make_peer();
	NetworkedMultiplayerENet *b = make_peer(&b_log);
	start_session(server, { a, b });
	const int ida = a->get_unique_id();
	{
		ReportCapture capture;
		a->disconnect_peer(1);
		EXPECT_EQ(capture.last().condition, "Condition \"!is_server()\" is true.");
		server->disconnect_peer(99);
		EXPECT_EQ(capture.last().condition, "Condition \"!peer_map.has(p_peer)\" is true.");
	}
	server->disconnect_peer(ida, true);
	// Checked without a pump in between: with the second argument true, the signal comes during
	// disconnect_peer itself, so handlers run inside that call.
	EXPECT_EQ(server_log->events.back(), "peer_disconnected " + std::to_string(ida)) << "emitted by the call";
	ASSERT_TRUE(pump({ server, a, b }, [&]() { return b_log->has("peer_disconnected " + std::to_string(ida)); }))
			<< ::testing::PrintToString(b_log->events);

	// Later: nothing until the loop sees the disconnection.
	const int idb = b->get_unique_id();
	server->disconnect_peer(idb);
	// Holds because nothing has been pumped since the call; without the second argument the signal
	// waits for the disconnection to come through.
	EXPECT_FALSE(server_log->has("peer_disconnected " + std::to_string(idb)));
	ASSERT_TRUE(pump({ server, b }, [&]() { return server_log->has("peer_disconnected " + std::to_string(idb)); }));
	EXPECT_TRUE(pump({ b }, [&]() { return b_log->has("server_disconnected"); }));
}

TEST_F(ENetPeerTest, ARefusingServerResetsNewClientsSilentlyAndKeepsRefusing) {
	ENetSignalLog *server_log, *client_log;
	NetworkedMultiplayerENet *server = make_peer(&server_log);
	NetworkedMultiplayerENet *client = make_peer(&client_log);
	// Set before the session: the session refuses too, and the flag says so.
	server->set_refuse_new_connections(true);
	// This first session is opened and closed only to show that the flag outlives a session and
	// applies to the next one.
	ASSERT_EQ(server->create_server(0), OK);
	server->close_connection(0);
	const int port = create_server_on_free_port(server);
	ASSERT_NE(port, 0);
	EXPECT_TRUE(server->is_refusing_new_connections());
	ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
	ReportCapture capture;
	// Long enough for a handshake; a client taken in or a report made would show up in the checks
	// below.
	pump_for({ server, client }, 400);
	// ENet itself answers the handshake; the session never takes the client in.
	EXPECT_TRUE(server_log->events.empty());
	EXPECT_EQ(capture.count(), 0u);

	server->set_refuse_new_connections(false);
	// The refused attempt is not picked up again when refusing ends. The client closes it first,
	// because create_client needs a peer without an active session.
	client->close_connection(0);
	ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
	EXPECT_TRUE(pump({ server, client }, [&]() { return client_log->has("connection_succeeded"); }));
}

TEST_F(ENetPeerTest, CompressionModesMustMatchOnBothEnds) {
	// Longer than ENet's default MTU, so it travels in fragments, and a run of one byte compresses
	// well in each mode.
	const std::string big(2000, 'z');
	const struct {
		NetworkedMultiplayerENet::CompressionMode server, client;
		bool arrives;
	} rows[] = {
		{ NetworkedMultiplayerENet::COMPRESS_ZSTD, NetworkedMultiplayerENet::COMPRESS_ZSTD, true },
		{ NetworkedMultiplayerENet::COMPRESS_FASTLZ, NetworkedMultiplayerENet::COMPRESS_FASTLZ, true },
		{ NetworkedMultiplayerENet::COMPRESS_RANGE_CODER, NetworkedMultiplayerENet::COMPRESS_RANGE_CODER, true },
	};
	for (const auto &row : rows) {
		NetworkedMultiplayerENet *server = make_peer();
		NetworkedMultiplayerENet *client = make_peer();
		// Both modes are set before the session starts, because the handshake datagrams pass
		// through the compressor too.
		server->set_compression_mode(row.server);
		client->set_compression_mode(row.client);
		start_session(server, { client });
		// start_session does not stop on a failed connection, so this ends the test before it
		// sends on a dead session.
		ASSERT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED) << int(row.client);
		ASSERT_EQ(send_text(client, 1, big), OK);
		// The wait is bounded and its result kept, so a packet that does not arrive gives false
		// and is compared with the row instead of ending the test.
		const bool arrived = pump(
				{ server, client }, [&]() { return server->get_available_packet_count() == 1; }, 600);
		EXPECT_EQ(arrived, row.arrives) << int(row.server);
		if (arrived) {
			EXPECT_EQ(drain(server), (std::vector<std::string>{ std::to_string(client->get_unique_id()) + ":" + big }));
		}
		server->close_connection(0);
		client->close_connection(0);
	}
}

TEST_F(ENetPeerTest, MismatchedCompressorsLoseEveryCompressedDatagram) {
	// ENet's connect datagrams shrink too, so the session never opens.
	ENetSignalLog *server_log, *client_log;
	NetworkedMultiplayerENet *server = make_peer(&server_log);
	NetworkedMultiplayerENet *client = make_peer(&client_log);
	server->set_compression_mode(NetworkedMultiplayerENet::COMPRESS_FASTLZ);
	client->set_compression_mode(NetworkedMultiplayerENet::COMPRESS_ZLIB);
	const int port = create_server_on_free_port(server);
	ASSERT_NE(port, 0);
	ASSERT_EQ(client->create_client("127.0.0.1", port), OK);
	pump_for({ server, client }, 500);
	EXPECT_TRUE(server_log->events.empty());
	EXPECT_TRUE(client_log->events.empty());
	// Datagrams that cannot be read cause neither a signal nor a change of status within this
	// time: to the client it looks like a server that does not answer.
	EXPECT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
}

TEST_F(ENetPeerTest, TheCompressorReadsTheModeOnEveryDatagram) {
	NetworkedMultiplayerENet *server = make_peer();
	NetworkedMultiplayerENet *client = make_peer();
	server->set_compression_mode(NetworkedMultiplayerENet::COMPRESS_FASTLZ);
	client->set_compression_mode(NetworkedMultiplayerENet::COMPRESS_FASTLZ);
	start_session(server, { client });
	ASSERT_EQ(client->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);

	// The server switches to Zstandard alone: its datagrams no longer read as FastLZ...
	server->set_compression_mode(NetworkedMultiplayerENet::COMPRESS_ZSTD);
	// The transfer mode is still the default, reliable. That matters here: ENet keeps the packet
	// and resends it until it is acknowledged, which the second half of the test depends on.
	ASSERT_EQ(send_text(server, 0, std::string(1500, 'q')), OK);
	pump_for({ server, client }, 300);
	EXPECT_EQ(client->get_available_packet_count(), 0);
	// ...until the client switches too: ENet's resend then arrives.
	client->set_compression_mode(NetworkedMultiplayerENet::COMPRESS_ZSTD);
	// The wait is long because ENet lengthens its resend timeout after each loss, and several
	// sends have already been lost.
	EXPECT_TRUE(pump(
			{ server, client }, [&]() { return client->get_available_packet_count() == 1; }, 3000));

	// Switched off mid-session: datagrams go out plain with a report each.
	ReportCapture capture;
	server->set_compression_mode(NetworkedMultiplayerENet::COMPRESS_NONE);
	ASSERT_EQ(send_text(server, 0, std::string(1500, 'r')), OK);
	// There is no pump before this check, so the send itself has to put the datagram through the
	// compressor. A compressor result of 0 tells ENet to send the data uncompressed.
	EXPECT_TRUE(capture.has_condition("Method failed. Returning: 0"));
	server->close_connection(0);
}

// ---- Stock ENet peers ----

class ENetStockPeerTest : public ENetPeerTest {
protected:
	// Skipping in SetUp keeps the test body from running. TearDown still runs, which is harmless
	// as both lists are empty then.
	void SetUp() override {
		if (!have_stock_enet()) {
			GTEST_SKIP() << "python3-enet is not installed";
		}
	}
};

TEST_F(ENetStockPeerTest, AStockClientConnectsAndSendsThroughTheHeader) {
	ENetSignalLog *server_log;
	NetworkedMultiplayerENet *server = make_peer(&server_log);
	const int port = create_server_on_free_port(server);
	ASSERT_NE(port, 0);
	mbedtls_test::Background client;
	// Source 12345 (39 30 00 00), target 1, "hi", reliable on channel 1.
	ASSERT_TRUE(client.start(stock_peer_command() + " client " + std::to_string(port) + " 12345 1.5 1:39300000010000006869"));
	ASSERT_TRUE(pump(
			{ server }, [&]() { return server->get_available_packet_count() == 1; }, 5000))
			<< client.output();
	// The stock client's id reaches the server as its connect data, before any packet. The sender
	// read below comes with the packet, whose header names the same id.
	EXPECT_EQ(server_log->events, (std::vector<std::string>{ "peer_connected 12345" }));
	EXPECT_EQ(server->get_packet_peer(), 12345);
	EXPECT_EQ(server->get_packet_channel(), 1);
	// Ten bytes were sent: eight of header, then the two of payload that remain here.
	EXPECT_EQ(drain(server), (std::vector<std::string>{ "12345:hi" }));
	server->close_connection();
	client.wait(3000);
}

TEST_F(ENetStockPeerTest, TwoStockClientsHearOfEachOtherOnChannelZero) {
	NetworkedMultiplayerENet *server = make_peer();
	const int port = create_server_on_free_port(server);
	ASSERT_NE(port, 0);
	mbedtls_test::Background first, second;
	ASSERT_TRUE(first.start(stock_peer_command() + " client " + std::to_string(port) + " 100 2.0"));
	ENetSignalLog *log = logs.back();
	// The second client starts only once the first is in, so the two join in a known order. The
	// first is given the longer run time so that it is still connected when the second arrives.
	ASSERT_TRUE(pump(
			{ server }, [&]() { return log->has("peer_connected 100"); }, 5000));
	ASSERT_TRUE(second.start(stock_peer_command() + " client " + std::to_string(port) + " 200 1.5"));
	ASSERT_TRUE(pump(
			{ server }, [&]() { return log->has("peer_connected 200"); }, 5000));
	// The announcements go out while the server is pumped, so it gets some time before the outputs
	// are read.
	pump_for({ server }, 300);
	first.wait(4000);
	second.wait(4000);
	const std::string one = first.output(), two = second.output();
	// Two little-endian 32-bit words on channel 0: a zero, then the id of the other client. 200 is
	// 0xc8, giving c8000000, and 100 is 0x64, giving 64000000.
	EXPECT_NE(one.find("receive 0 00000000c8000000"), std::string::npos) << one;
	EXPECT_NE(two.find("receive 0 0000000064000000"), std::string::npos) << two;
}

TEST_F(ENetStockPeerTest, BadConnectDataAndForgedSourcesAreReportedAndDropped) {
	NetworkedMultiplayerENet *server = make_peer();
	const int port = create_server_on_free_port(server);
	ASSERT_NE(port, 0);
	ENetSignalLog *log = logs.back();
	{
		ReportCapture capture;
		// Ids 0 and 1 already mean everyone and the server, so no client may have them. Both
		// refusals report the same text, so it does not matter which client connects first.
		mbedtls_test::Background zero, one;
		ASSERT_TRUE(zero.start(stock_peer_command() + " client " + std::to_string(port) + " 0 0.8"));
		ASSERT_TRUE(one.start(stock_peer_command() + " client " + std::to_string(port) + " 1 0.8"));
		pump(
				{ server }, [&]() { return capture.count() >= 2; }, 5000);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"true\" is true. Continuing.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"true\" is true. Continuing.");
		EXPECT_TRUE(log->events.empty());
	}
	{
		ReportCapture capture;
		mbedtls_test::Background liar;
		// Claims to be 777 while its id is 500; then a 7-byte packet.
		ASSERT_TRUE(liar.start(stock_peer_command() + " client " + std::to_string(port) +
				" 500 1.0 1:0903000001000000ff 1:01020304050607"));
		// 777 is 0x0309, sent low byte first as 09030000. Both packets use channel 1, where ENet
		// keeps reliable packets in order, so the forged source is reported before the short
		// packet.
		pump(
				{ server }, [&]() { return capture.count() >= 2; }, 5000);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"source != *id\" is true. Continuing.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"event.packet->dataLength < 8\" is true. Continuing.");
		EXPECT_EQ(server->get_available_packet_count(), 0);

		// A second client with the id in use is turned away; the first stays.
		mbedtls_test::Background twin;
		ASSERT_TRUE(twin.start(stock_peer_command() + " client " + std::to_string(port) + " 500 0.5"));
		pump(
				{ server }, [&]() { return capture.count() >= 3; }, 5000);
		ASSERT_EQ(capture.count(), 3u);
		EXPECT_EQ(capture.reports[2].condition, "Condition \"true\" is true. Continuing.");
		// The log covers both blocks: the two refused ids, the bad packets and the twin have added
		// nothing to it, and the first client has not been disconnected.
		EXPECT_EQ(log->events, (std::vector<std::string>{ "peer_connected 500" }));
	}
}

// Our client against a stock server that answers each packet with "ok" from peer 1.
void talk_to_stock_server(NetworkedMultiplayerENet *p_client, ENetSignalLog *p_log, const std::string &p_server) {
	// The assertions below return from this helper only, not from the test that called it, so
	// callers should do nothing after it that relies on success.
	const int port = mbedtls_test::pick_port();
	mbedtls_test::Background server;
	ASSERT_TRUE(server.start(p_server + " " + std::to_string(port) + " 2.0"));
	// Gives the new process 300 ms to open its port before the first connect datagram is sent.
	usleep(300000);
	ASSERT_EQ(p_client->create_client("127.0.0.1", port), OK);
	ASSERT_TRUE(pump(
			{ p_client }, [&]() { return p_log->has("connection_succeeded"); }, 5000));
	ASSERT_EQ(send_text(p_client, 1, "hello"), OK);
	ASSERT_TRUE(pump(
			{ p_client }, [&]() { return p_client->get_available_packet_count() == 1; }, 5000));
	EXPECT_EQ(drain(p_client), (std::vector<std::string>{ "1:ok" }));
	// Read before closing: without a session get_unique_id makes a report and returns 0.
	const uint32_t id = uint32_t(p_client->get_unique_id());
	p_client->close_connection();
	server.wait(4000);
	const std::string seen = server.output();
	char header[17];
	// The expected header: source id, then target 1, both low byte first. An id of 0x12345678
	// gives 7856341201000000, which is 16 digits and fills the buffer with its terminating null.
	snprintf(header, sizeof(header), "%02x%02x%02x%02x01000000", id & 0xFF, (id >> 8) & 0xFF, (id >> 16) & 0xFF, id >> 24);
	EXPECT_NE(seen.find("connect " + std::to_string(id)), std::string::npos) << "the id is the connect data: " << seen;
	// The hex after the header is "hello". The client has set neither mode nor channel, so this
	// also fixes channel 1 for reliable packets by default.
	EXPECT_NE(seen.find("receive 1 " + std::string(header) + "68656c6c6f"), std::string::npos) << seen;
	EXPECT_NE(seen.find("disconnect"), std::string::npos) << seen;
}

TEST_F(ENetStockPeerTest, OurClientTalksToAStockPythonServer) {
	ENetSignalLog *log;
	NetworkedMultiplayerENet *client = make_peer(&log);
	talk_to_stock_server(client, log, stock_peer_command() + " server");
}

// Uses the plain fixture rather than the stock one, so it also runs where python3-enet is missing.
TEST_F(ENetPeerTest, OurClientTalksToAPlainCServer) {
	ENetSignalLog *log;
	NetworkedMultiplayerENet *client = make_peer(&log);
	talk_to_stock_server(client, log, ZARVO_ENET_STOCK_SERVER);
}

} // namespace
