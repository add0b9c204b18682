// The multiplayer peer over the substitute library: the channels it negotiates, peers
// connecting and leaving with their signals, routing by target and mode, and round-robin
// reads.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "tests/modules/webrtc/webrtc_test_library.h"
#include "tests/test_utils.h"

using namespace webrtc_test;

namespace {

const ::testing::Environment *const webrtc_classes = ::testing::AddGlobalTestEnvironment(new WebRTCClasses);

// One substitute library serves all the peers of a test, so both ends of a link live in the same
// process and a packet travels without any network.
class WebRTCMultiplayerTest : public ::testing::Test {
protected:
	// As a member it outlives the references held in a test body, whose release calls back into
	// its records.
	SubstituteLibrary library;
	// Logs are plain objects without a reference count. They are collected here and freed in
	// TearDown, after the peers local to the test body are gone.
	std::vector<WebRTCSignalLog *> logs;

	// gtest builds a new fixture for each test, so the record has a new owner each time and must
	// be installed again.
	void SetUp() override { webrtc_install_default_library(&library.record); }
	void TearDown() override {
		for (WebRTCSignalLog *log : logs) {
			free_object(log);
		}
	}

	// Uses EXPECT because the ASSERT macros return without a value and do not compile in a
	// function that returns one. The log starts watching after initialize, so it holds only what
	// happens from then on.
	Ref<WebRTCMultiplayer> make_peer(int p_id, bool p_server_compatible = false, WebRTCSignalLog **r_log = nullptr) {
		Ref<WebRTCMultiplayer> mp;
		mp.create_new();
		EXPECT_EQ(mp->initialize(p_id, p_server_compatible), OK);
		if (r_log) {
			*r_log = new_object<WebRTCSignalLog>();
			logs.push_back(*r_log);
			(*r_log)->watch(mp.ptr());
		}
		return mp;
	}

	// Adds a connection to each side under the other's id and joins the two in memory.
	void link(const Ref<WebRTCMultiplayer> &p_a, int p_a_id, const Ref<WebRTCMultiplayer> &p_b, int p_b_id, bool p_join = true) {
		// Named by where it leads: to_b is held by p_a under p_b's id, and to_a the other way
		// round.
		Ref<WebRTCPeerConnection> to_b = library.make_connection();
		Ref<WebRTCPeerConnection> to_a = library.make_connection();
		// A failed ASSERT leaves only this helper, and the calling test goes on with an incomplete
		// link.
		ASSERT_EQ(p_a->add_peer(to_b, p_b_id), OK);
		ASSERT_EQ(p_b->add_peer(to_a, p_a_id), OK);
		if (p_join) {
			// Joining has to follow add_peer, which accepts only connections in STATE_NEW. With
			// p_join false both ends stay unconnected, for tests that set the state themselves or
			// join later.
			SubstituteLibrary::join(library.connection_of(to_b), library.connection_of(to_a));
		}
	}

	// Goes from the peer's dictionary to its bridge object and from there to the library's
	// connection. The pointer is borrowed from the library and belongs to whichever connection the
	// peer has at this moment, so fetch it again after a replacement.
	SubstituteConnection *native_of(const Ref<WebRTCMultiplayer> &p_mp, int p_peer) {
		return library.connection_of(Ref<WebRTCPeerConnection>(Object::cast_to<WebRTCPeerConnection>((Object *)p_mp->get_peer(p_peer).get("connection"))));
	}

	static void send(const Ref<WebRTCMultiplayer> &p_mp, int p_target, uint8_t p_byte,
			NetworkedMultiplayerPeer::TransferMode p_mode = NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE) {
		// Target and mode stay set on the peer after the call. A test that calls put_packet
		// directly afterwards sends with the values of the last send.
		p_mp->set_target_peer(p_target);
		p_mp->set_transfer_mode(p_mode);
		EXPECT_EQ(p_mp->put_packet(&p_byte, 1), OK);
	}

	// Reads every waiting packet as "sender:byte".
	static std::vector<std::string> drain(const Ref<WebRTCMultiplayer> &p_mp) {
		std::vector<std::string> read;
		while (p_mp->get_available_packet_count() > 0) {
			// Asked before the read, while the packet is still the next one. After get_packet the
			// current peer may be another.
			const int from = p_mp->get_packet_peer();
			const uint8_t *buffer = nullptr;
			int size = 0;
			EXPECT_EQ(p_mp->get_packet(&buffer, size), OK);
			// An empty packet is written as -1, without looking into the buffer.
			read.push_back(std::to_string(from) + ":" + std::to_string(size ? buffer[0] : -1));
		}
		return read;
	}
};

// With server compatibility a client such as 5 has to wait for the server and starts as
// connecting, while id 1 is the server itself and is connected at once. Without it there is no
// server to wait for, so the peer is connected right away.
TEST_F(WebRTCMultiplayerTest, InitializeSetsTheStatusByTopology) {
	ReportCapture capture;
	Ref<WebRTCMultiplayer> mp;
	mp.create_new();
	EXPECT_EQ(mp->get_max_packet_size(), 1200);
	EXPECT_EQ(mp->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	EXPECT_EQ(mp->initialize(5, true), OK);
	EXPECT_EQ(mp->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
	// The same object is initialized again without a close in between, and this has to work
	// without a report, as the count of 0 further down confirms.
	EXPECT_EQ(mp->initialize(1, true), OK);
	EXPECT_EQ(mp->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
	EXPECT_TRUE(mp->is_server());
	// Id 0 is accepted for the peer itself, although add_peer refuses it for others.
	EXPECT_EQ(mp->initialize(0), OK);
	EXPECT_EQ(mp->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
	EXPECT_EQ(mp->get_unique_id(), 0);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(mp->initialize(-1), ERR_INVALID_PARAMETER);
	// The upper bound ~(1 << 31) is 2147483647, the largest int, so the accepted ids run from 0 to
	// there.
	EXPECT_EQ(capture.last().condition, "Condition \"p_self_id < 0 || p_self_id > ~(1 << 31)\" is true. Returned: ERR_INVALID_PARAMETER");
	mp->close();
	// A closed peer has no id to give. It answers with the fallback 1 and a report, so 1 alone
	// does not prove that this is the server.
	EXPECT_EQ(mp->get_unique_id(), 1);
	EXPECT_EQ(capture.last().condition, "Condition \"connection_status == CONNECTION_DISCONNECTED\" is true. Returned: 1");
	uint8_t byte = 0;
	EXPECT_EQ(mp->put_packet(&byte, 1), ERR_UNCONFIGURED);
}

// Both sides ask for the same three fixed ids, which is how their channels find each other. The
// reliable channel carries no lifetime, while the other two get the one passed to add_peer.
TEST_F(WebRTCMultiplayerTest, AddPeerNegotiatesThreeChannels) {
	Ref<WebRTCMultiplayer> mp = make_peer(1);
	Ref<WebRTCPeerConnection> pc = library.make_connection();
	// A lifetime of 0 is the lowest one accepted. It has to reach the library as
	// maxPacketLifetime=0 and not be dropped as if it were unset.
	ASSERT_EQ(mp->add_peer(pc, 2, 0), OK);
	const std::vector<std::string> expected = {
		"reliable negotiated=true ordered=true id=1",
		"ordered negotiated=true ordered=true id=2 maxPacketLifetime=0",
		"unreliable negotiated=true ordered=false id=3 maxPacketLifetime=0",
	};
	EXPECT_EQ(library.connection_of(pc)->requests, expected);
	const Dictionary peer = mp->get_peer(2);
	EXPECT_EQ(peer.keys().size(), 3);
	// Nothing has been joined or polled yet, so the peer is known but not connected.
	EXPECT_FALSE(bool(peer.get("connected")));
	EXPECT_EQ(Array(peer.get("channels")).size(), 3);
	EXPECT_TRUE(mp->has_peer(2));
	EXPECT_EQ(mp->get_peers().size(), 1);
}

TEST_F(WebRTCMultiplayerTest, AddPeerRefusals) {
	Ref<WebRTCMultiplayer> mp = make_peer(1);
	Ref<WebRTCPeerConnection> pc = library.make_connection();
	ReportCapture capture;
	const std::string bad_id = "Condition \"p_peer_id < 0 || p_peer_id > ~(1 << 31)\" is true. Returned: ERR_INVALID_PARAMETER";
	const struct {
		int id;
		int lifetime;
		Error result;
		std::string report;
	} cases[] = {
		{ -1, 1, ERR_INVALID_PARAMETER, bad_id },
		// 0 stands for "no current peer": such a peer's packets could never be read.
		{ 0, 1, ERR_INVALID_PARAMETER, "Condition \"p_peer_id == 0\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ 2, -1, ERR_INVALID_PARAMETER, "Condition \"p_unreliable_lifetime < 0\" is true. Returned: ERR_INVALID_PARAMETER" },
	};
	// The same connection serves each row, because a refused call leaves it untouched and still in
	// STATE_NEW.
	for (const auto &c : cases) {
		EXPECT_EQ(mp->add_peer(pc, c.id, c.lifetime), c.result) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
	}
	EXPECT_EQ(mp->add_peer(Ref<WebRTCPeerConnection>(), 2), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_peer.is_valid()\" is true. Returned: ERR_INVALID_PARAMETER");
	mp->set_refuse_new_connections(true);
	EXPECT_EQ(mp->add_peer(pc, 2), ERR_UNAUTHORIZED);
	// Lifted again so that the next refusal can only come from the connection's state.
	mp->set_refuse_new_connections(false);
	library.connection_of(pc)->state = WebRTCPeerConnection::STATE_CONNECTING;
	EXPECT_EQ(mp->add_peer(pc, 2), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"p_peer->get_connection_state() != WebRTCPeerConnection::STATE_NEW\" is true. Returned: ERR_INVALID_PARAMETER");

	// A channel the library does not make ends the call; nothing is added.
	Ref<WebRTCPeerConnection> failing = library.make_connection();
	// Counted from 0: the reliable channel is made and the second request, the ordered one, fails.
	library.connection_of(failing)->fail_channel_at = 1;
	EXPECT_EQ(mp->add_peer(failing, 3), FAILED);
	EXPECT_EQ(capture.last().condition, "Condition \"!peer->channels[CH_ORDERED].is_valid()\" is true. Returned: FAILED");
	EXPECT_EQ(mp->get_peers().size(), 0);
	// The one channel is the reliable one of the failing connection. The calls refused before it
	// never got as far as asking for a channel.
	EXPECT_EQ(library.channels.size(), 1u);
}

TEST_F(WebRTCMultiplayerTest, MeshPeersConnectExchangeAndLeave) {
	WebRTCSignalLog *log_a = nullptr;
	WebRTCSignalLog *log_b = nullptr;
	Ref<WebRTCMultiplayer> a = make_peer(1, false, &log_a);
	Ref<WebRTCMultiplayer> b = make_peer(2, false, &log_b);
	link(a, 1, b, 2, false);
	// Both sides know each other by now, but the connections are not joined, so a poll has nothing
	// to announce.
	a->poll();
	EXPECT_TRUE(log_a->events.empty());
	SubstituteLibrary::join(native_of(a, 2), native_of(b, 1));
	a->poll();
	b->poll();
	// A second poll after the connection is up must not repeat the signal, and the log still holds
	// it once.
	a->poll();
	EXPECT_EQ(log_a->events, std::vector<std::string>{ "peer_connected 2" });
	EXPECT_EQ(log_b->events, std::vector<std::string>{ "peer_connected 1" });

	// Each mode on its own channel, read reliable first, then ordered, then unreliable.
	send(a, 2, 30, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
	// The bytes go out as 30, 20, 10 and are read as 10, 20, 30, so the order of reading comes
	// from the channels and not from the time of sending.
	send(a, 2, 20, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED);
	// Target 0 means every peer, which here is only peer 2.
	send(a, 0, 10);
	EXPECT_EQ(b->get_available_packet_count(), 0); // No current peer until a poll.
	b->poll();
	EXPECT_EQ(drain(b), (std::vector<std::string>{ "1:10", "1:20", "1:30" }));

	// The connection closes: the peer goes at the next poll, with its signal.
	native_of(a, 2)->state = WebRTCPeerConnection::STATE_CLOSED;
	a->poll();
	EXPECT_FALSE(a->has_peer(2));
	EXPECT_EQ(log_a->events.back(), "peer_disconnected 2");
}

// peer_disconnected is given only for a peer that was announced before, so listeners can pair the
// two signals.
TEST_F(WebRTCMultiplayerTest, APeerThatFailsBeforeConnectingGoesSilently) {
	WebRTCSignalLog *log = nullptr;
	Ref<WebRTCMultiplayer> a = make_peer(1, false, &log);
	Ref<WebRTCMultiplayer> b = make_peer(2);
	link(a, 1, b, 2, false);
	native_of(a, 2)->state = WebRTCPeerConnection::STATE_FAILED;
	a->poll();
	EXPECT_FALSE(a->has_peer(2));
	EXPECT_TRUE(log->events.empty());

	// A channel that closes on a connected link removes the peer too.
	Ref<WebRTCMultiplayer> c = make_peer(3);
	link(a, 1, c, 3);
	a->poll();
	// Index 2 is the unreliable channel, the last of the three. The connection itself stays up,
	// and CLOSING is enough, without waiting for CLOSED.
	native_of(a, 3)->channels[2]->state = WebRTCDataChannel::STATE_CLOSING;
	a->poll();
	EXPECT_FALSE(a->has_peer(3));
	// The log has watched from the start, so the absence of peer 2 shows that its removal stayed
	// silent.
	EXPECT_EQ(log->events, (std::vector<std::string>{ "peer_connected 3", "peer_disconnected 3" }));
}

TEST_F(WebRTCMultiplayerTest, ServerCompatibleClientAnnouncesAllAtOnce) {
	WebRTCSignalLog *log = nullptr;
	Ref<WebRTCMultiplayer> me = make_peer(4, true, &log);
	Ref<WebRTCMultiplayer> others[3] = { make_peer(1, true), make_peer(2, true), make_peer(3, true) };
	for (int i = 0; i < 3; i++) {
		// The other peers get the ids 1 to 3, which makes the first of them the server.
		link(me, 4, others[i], i + 1);
	}
	me->poll();
	EXPECT_EQ(me->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
	// One poll finds all three links up. The server is announced first, its own signal follows
	// directly, and then come the other peers in id order.
	EXPECT_EQ(log->events, (std::vector<std::string>{ "peer_connected 1", "connection_succeeded", "peer_connected 2", "peer_connected 3" }));
	log->events.clear();
	me->poll();
	EXPECT_TRUE(log->events.empty());

	me->remove_peer(1);
	// Losing the server disconnects the client at once, without waiting for a poll, and peers 2
	// and 3 get no signal of their own.
	EXPECT_EQ(log->events, (std::vector<std::string>{ "peer_disconnected 1", "server_disconnected" }));
	EXPECT_EQ(me->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	ReportCapture capture;
	me->remove_peer(1);
	// The first call already took the peer out, so the second finds nothing to remove and gives no
	// further signal.
	EXPECT_EQ(capture.last().condition, "Condition \"!peer_map.has(p_peer_id)\" is true.");
}

// A client whose server left is disconnected: its sends are refused, to a peer it sent to
// before as well, also once the server is added again, until that connection is up.
TEST_F(WebRTCMultiplayerTest, SendsWaitForTheServerAfterItLeft) {
	Ref<WebRTCMultiplayer> me = make_peer(4, true);
	Ref<WebRTCMultiplayer> server = make_peer(1, true);
	Ref<WebRTCMultiplayer> two = make_peer(2, true);
	link(me, 4, server, 1);
	link(me, 4, two, 2);
	me->poll();
	ASSERT_EQ(me->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
	// Sent twice, so that anything the peer keeps from one send to the next is in use when the
	// server leaves.
	send(me, 2, 1);
	send(me, 2, 2);

	me->remove_peer(1);
	// This connection is never joined, so the client has a server entry again but no server.
	ASSERT_EQ(me->add_peer(library.make_connection(), 1), OK);
	ASSERT_EQ(me->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	{
		ReportCapture capture;
		uint8_t byte = 3;
		// Target 2 and the reliable mode are left over from the last send. The link to that peer
		// still works, so the refusal comes from the status alone.
		EXPECT_EQ(me->put_packet(&byte, 1), ERR_UNCONFIGURED);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "put_packet");
		EXPECT_EQ(capture.last().condition, "Condition \"connection_status == CONNECTION_DISCONNECTED\" is true. Returned: ERR_UNCONFIGURED");
	}
	two->poll();
	// Byte 3 is missing, so the refused packet did not go out after all.
	EXPECT_EQ(drain(two), (std::vector<std::string>{ "4:1", "4:2" }));
}

// One sender going from target to target and mode to mode: each packet reaches the
// channel of its own target and mode, whatever the send before it was.
TEST_F(WebRTCMultiplayerTest, EachSendFollowsItsTargetAndMode) {
	const NetworkedMultiplayerPeer::TransferMode R = NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE;
	const NetworkedMultiplayerPeer::TransferMode O = NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED;
	const NetworkedMultiplayerPeer::TransferMode U = NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE;
	Ref<WebRTCMultiplayer> hub = make_peer(1);
	Ref<WebRTCMultiplayer> two = make_peer(2);
	Ref<WebRTCMultiplayer> three = make_peer(3);
	link(hub, 1, two, 2);
	link(hub, 1, three, 3);
	const struct {
		int target;
		NetworkedMultiplayerPeer::TransferMode mode;
	} sends[] = {
		{ 2, R }, { 2, R }, { 3, R }, { 2, U }, { 2, U }, { 2, R }, { 3, O }, { -3, R }, { 2, R }, { 3, O }, { 3, U }, { 0, O },
	};
	for (size_t i = 0; i < sizeof(sends) / sizeof(sends[0]); i++) {
		// The byte is the row number counted from 1, which lets the expected lists name the rows.
		// Row 8 has target -3 and reaches only peer 2; row 12 has target 0 and reaches both.
		send(hub, sends[i].target, uint8_t(i + 1), sends[i].mode);
	}
	// Each peer reads its reliable channel first, then the ordered one, then the
	// unreliable one.
	two->poll();
	// Rows 1, 2, 6, 8 and 9 came over the reliable channel, 12 over the ordered one, and 4 and 5
	// over the unreliable one.
	EXPECT_EQ(drain(two), (std::vector<std::string>{ "1:1", "1:2", "1:6", "1:8", "1:9", "1:12", "1:4", "1:5" }));
	three->poll();
	EXPECT_EQ(drain(three), (std::vector<std::string>{ "1:3", "1:7", "1:10", "1:12", "1:11" }));
}

TEST_F(WebRTCMultiplayerTest, ReadsGoRoundRobinOverPeers) {
	Ref<WebRTCMultiplayer> hub = make_peer(1);
	Ref<WebRTCMultiplayer> two = make_peer(2);
	Ref<WebRTCMultiplayer> five = make_peer(5);
	link(hub, 1, two, 2);
	link(hub, 1, five, 5);
	// Lets the hub notice that both links are up before packets arrive.
	hub->poll();
	for (uint8_t i = 0; i < 3; i++) {
		send(two, 1, uint8_t(20 + i));
		send(five, 1, uint8_t(50 + i));
	}
	send(five, 1, 60, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
	hub->poll();
	// Counts over all peers and channels: three from peer 2 and four from peer 5.
	EXPECT_EQ(hub->get_available_packet_count(), 7);
	// The turn passes to the next id after each packet. Once peer 2 is empty, peer 5 is read
	// alone, and its 60 comes last because it lies in the unreliable channel.
	EXPECT_EQ(drain(hub), (std::vector<std::string>{ "2:20", "5:50", "2:21", "5:51", "2:22", "5:52", "5:60" }));
	ReportCapture capture;
	const uint8_t *buffer = nullptr;
	int size = 0;
	EXPECT_EQ(hub->get_packet(&buffer, size), ERR_UNAVAILABLE);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_UNAVAILABLE");
}

TEST_F(WebRTCMultiplayerTest, BroadcastSkipsTheExcludedPeerAndTargetsMustExist) {
	Ref<WebRTCMultiplayer> hub = make_peer(1);
	Ref<WebRTCMultiplayer> peers[3] = { make_peer(2), make_peer(3), make_peer(4) };
	for (int i = 0; i < 3; i++) {
		link(hub, 1, peers[i], i + 2);
	}
	// A negative target means everyone except that id, so -3 leaves out peer 3.
	send(hub, -3, 7);
	for (int i = 0; i < 3; i++) {
		peers[i]->poll();
		// The ids start at 2, so index 1 is the excluded peer 3.
		EXPECT_EQ(drain(peers[i]).size(), i == 1 ? 0u : 1u) << i;
	}
	ReportCapture capture;
	// Setting an unknown target is not refused. The error comes only with the packet.
	hub->set_target_peer(7);
	uint8_t byte = 1;
	EXPECT_EQ(hub->put_packet(&byte, 1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Returned: ERR_INVALID_PARAMETER");
}

TEST_F(WebRTCMultiplayerTest, ReplacingAConnectedPeerSignalsItsDeparture) {
	WebRTCSignalLog *log = nullptr;
	Ref<WebRTCMultiplayer> a = make_peer(1, false, &log);
	Ref<WebRTCMultiplayer> b = make_peer(2);
	link(a, 1, b, 2);
	a->poll();
	// The library keeps its connection after the bridge is released, so the pointer can still be
	// read once the peer has been replaced.
	SubstituteConnection *old = native_of(a, 2);
	// The new connection is passed as a temporary, which leaves the peer as its only holder.
	ASSERT_EQ(a->add_peer(library.make_connection(), 2), OK);
	EXPECT_EQ(log->events, (std::vector<std::string>{ "peer_connected 2", "peer_disconnected 2" }));
	// The old connection was released, and so closed by its bridge.
	EXPECT_EQ(old->close_calls, 1);
	EXPECT_NE(native_of(a, 2), old);

	// Replacing one never connected says nothing.
	ASSERT_EQ(a->add_peer(library.make_connection(), 2), OK);
	EXPECT_EQ(log->events.size(), 2u);
}

// Reads and sends follow the peers present, in id order, through additions out of order,
// removals and replacements.
TEST_F(WebRTCMultiplayerTest, PacketsFollowThePeersThroughChanges) {
	Ref<WebRTCMultiplayer> hub = make_peer(1);
	Ref<WebRTCMultiplayer> five = make_peer(5);
	Ref<WebRTCMultiplayer> two = make_peer(2);
	Ref<WebRTCMultiplayer> nine = make_peer(9);
	link(hub, 1, five, 5);
	link(hub, 1, two, 2);
	link(hub, 1, nine, 9);
	hub->poll();
	send(nine, 1, 90);
	send(five, 1, 50);
	send(two, 1, 20);
	hub->poll();
	// The peers were added as 5, 2, 9 and sent as 9, 5, 2. Reading follows the ids and neither of
	// those orders.
	EXPECT_EQ(drain(hub), (std::vector<std::string>{ "2:20", "5:50", "9:90" }));

	hub->remove_peer(5);
	ReportCapture capture;
	hub->set_target_peer(5);
	uint8_t byte = 1;
	EXPECT_EQ(hub->put_packet(&byte, 1), ERR_INVALID_PARAMETER);
	send(hub, 0, 7);
	for (const Ref<WebRTCMultiplayer> &peer : { two, nine }) {
		peer->poll();
		EXPECT_EQ(drain(peer), std::vector<std::string>{ "1:7" });
	}
	// This peer still has its own end of the link, so the broadcast would show here if the hub had
	// kept the removed connection in use.
	five->poll();
	EXPECT_EQ(five->get_available_packet_count(), 0);

	// A replaced peer's packets go to its new connection, also right after a send to
	// the old one.
	send(hub, 9, 6);
	nine->poll();
	EXPECT_EQ(drain(nine), std::vector<std::string>{ "1:6" });
	ASSERT_EQ(hub->add_peer(library.make_connection(), 9), OK);
	send(hub, 9, 8);
	nine->poll();
	EXPECT_EQ(nine->get_available_packet_count(), 0);
	// The new connection is joined to nobody, so the packet stays where it can be counted: on
	// channel 1, the reliable one.
	EXPECT_EQ(native_of(hub, 9)->channel_with_id(1)->sent.size(), 1u);
	send(two, 1, 21);
	hub->poll();
	// Peer 9 is present but not connected, and must not hold up reading from peer 2.
	EXPECT_EQ(drain(hub), std::vector<std::string>{ "2:21" });
}

// A library may attach another record to a channel of a connected peer, or take its
// record away: sends and reads follow the channel's record of the moment.
TEST_F(WebRTCMultiplayerTest, PacketsFollowARecordAttachedLater) {
	Ref<WebRTCMultiplayer> hub = make_peer(1);
	Ref<WebRTCMultiplayer> two = make_peer(2);
	link(hub, 1, two, 2);
	hub->poll();
	// A borrowed pointer to the reliable channel's bridge. The peer holds the reference, so it
	// stays valid while peer 2 remains.
	Object *reliable = (Object *)Array(hub->get_peer(2).get("channels"))[0];
	// The record joined to the other side, kept so that it can be attached again at the end.
	SubstituteChannel *joined = native_of(hub, 2)->channel_with_id(1);

	// Packets read and sent once before, so that whatever the peer keeps is in use.
	send(two, 1, 20);
	hub->poll();
	EXPECT_EQ(drain(hub), std::vector<std::string>{ "2:20" });
	send(hub, 2, 10);
	two->poll();
	EXPECT_EQ(drain(two), std::vector<std::string>{ "1:10" });

	library.channels.push_back(std::make_unique<SubstituteChannel>());
	SubstituteChannel *other = library.channels.back().get();
	// Set by hand, since this channel is never joined to another one.
	other->state = WebRTCDataChannel::STATE_OPEN;
	webrtc_attach_data_channel_interface(reliable, &other->record);
	send(hub, 2, 11);
	// The packet stays in the new record, which leads nowhere, and so the other side reads nothing
	// below.
	EXPECT_EQ(other->sent.size(), 1u);
	two->poll();
	EXPECT_EQ(two->get_available_packet_count(), 0);
	other->inbox.push_back({ 21 });
	send(two, 1, 22); // Into the record no longer attached.
	hub->poll();
	EXPECT_EQ(drain(hub), std::vector<std::string>{ "2:21" });

	// Without a record: the bridge's own reports and fallbacks.
	webrtc_attach_data_channel_interface(reliable, nullptr);
	{
		ReportCapture capture;
		hub->set_target_peer(2);
		uint8_t byte = 12;
		// The peer itself is found, so this refusal comes from the channel bridge, as its
		// condition shows.
		EXPECT_EQ(hub->put_packet(&byte, 1), ERR_UNCONFIGURED);
		EXPECT_EQ(capture.last().function, "put_packet");
		EXPECT_EQ(capture.last().condition, "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED");
	}
	webrtc_attach_data_channel_interface(reliable, &joined->record);
	hub->poll();
	// Byte 22 had been waiting in this record since before it was taken away, and attaching it
	// again makes it readable.
	EXPECT_EQ(drain(hub), std::vector<std::string>{ "2:22" });
}

TEST_F(WebRTCMultiplayerTest, CloseDropsPeersWithoutSignals) {
	WebRTCSignalLog *log = nullptr;
	Ref<WebRTCMultiplayer> a = make_peer(1, false, &log);
	Ref<WebRTCMultiplayer> b = make_peer(2);
	link(a, 1, b, 2);
	a->poll();
	send(a, 2, 1);
	a->set_target_peer(-2);
	a->close();
	// Unlike remove_peer, closing gives no peer_disconnected, so listeners must not rely on that
	// signal to clean up after a close.
	EXPECT_EQ(log->events, std::vector<std::string>{ "peer_connected 2" });
	EXPECT_EQ(a->get_peers().size(), 0);
	EXPECT_EQ(a->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

	// Started again, it has no peer 2 to send to.
	ASSERT_EQ(a->initialize(1), OK);
	a->set_target_peer(2);
	ReportCapture capture;
	uint8_t byte = 2;
	EXPECT_EQ(a->put_packet(&byte, 1), ERR_INVALID_PARAMETER);
	// One report, so the send fails only for the missing peer.
	EXPECT_EQ(capture.count(), 1u);
	b->poll();
	// The packet sent before the close still arrives, and the refused byte 2 does not.
	EXPECT_EQ(drain(b), std::vector<std::string>{ "1:1" });
}

// Calls by name take their arguments and results through Variant, which checks that the methods
// are bound and that the types convert.
TEST_F(WebRTCMultiplayerTest, ScriptsReachTheMethods) {
	Object *object = ClassDB::instance("WebRTCMultiplayer");
	ASSERT_NE(object, nullptr);
	Ref<WebRTCMultiplayer> mp(Object::cast_to<WebRTCMultiplayer>(object));
	EXPECT_EQ(int(mp->call("initialize", 5, true)), OK);
	EXPECT_EQ(int(mp->call("get_connection_status")), NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
	// The lifetime is left out, so the binding has to supply its default.
	EXPECT_EQ(int(mp->call("add_peer", Variant(library.make_connection()), 3)), OK);
	EXPECT_TRUE(bool(mp->call("has_peer", 3)));
}

} // namespace
