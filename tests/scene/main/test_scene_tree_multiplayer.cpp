// The tree's relay of the multiplayer layer: its five connection signals, the forwarders
// and the per-frame poll.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

namespace {

// Gives the expected lists a short name inside the EXPECT_EQ macros.
typedef std::vector<std::string> Trace;

} // namespace

// A peer that answers what it is told and counts its polls.
class SceneTreeTestPeer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(SceneTreeTestPeer, NetworkedMultiplayerPeer);

public:
	int polls = 0;
	// Open to the tests, which change it to see when the layer polls or refuses to send. It starts
	// as connected, so a new peer is usable at once.
	ConnectionStatus status = CONNECTION_CONNECTED;
	bool refusing = false;

	void poll() override { polls++; }
	void set_transfer_mode(TransferMode) override {}
	TransferMode get_transfer_mode() const override { return TRANSFER_MODE_RELIABLE; }
	void set_target_peer(int) override {}
	int get_packet_peer() const override { return 0; }
	// With no packet ever waiting, a poll has nothing to fetch and get_packet can simply answer
	// with an error.
	int get_available_packet_count() const override { return 0; }
	Error get_packet(const uint8_t **, int &) override { return ERR_UNAVAILABLE; }
	// Drops the data and reports success, so a test can tell how many packets went out but not
	// what they held.
	Error put_packet(const uint8_t *, int) override {
		sent++;
		return OK;
	}
	int get_max_packet_size() const override { return 1 << 16; }
	int sent = 0;
	ConnectionStatus get_connection_status() const override { return status; }
	// Differs from the 0 that the tree answers without a peer, so a 42 must have come from here.
	int get_unique_id() const override { return 42; }
	bool is_server() const override { return true; }
	void set_refuse_new_connections(bool p_enable) override { refusing = p_enable; }
	bool is_refusing_new_connections() const override { return refusing; }

	SceneTreeTestPeer() = default;
};

namespace {

class MultiplayerEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<SceneTreeTestPeer>(); }
};

// googletest takes ownership of the environment and runs its SetUp once, before the first test, so
// the peer class is registered by then.
const ::testing::Environment *const multiplayer_environment =
		::testing::AddGlobalTestEnvironment(new MultiplayerEnvironment);

} // namespace

class SceneTreeMultiplayerTest : public SceneTreeFixture {
protected:
	TreeProbe *listener = nullptr;

	void SetUp() override {
		SceneTreeFixture::SetUp();
		listener = add_probe("L");
		// All five signals end in the same method, and the trace shows the arguments but not the
		// signal's name. Tests tell signals apart by argument or by the order in which they emit
		// them.
		for (const char *signal : { "network_peer_connected", "network_peer_disconnected", "connected_to_server",
					 "connection_failed", "server_disconnected" }) {
			tree->connect(signal, listener, "on_signal");
		}
		// Adding the probe may leave lines of its own in the trace; the tests compare whole traces
		// and need it empty.
		clear_tree_trace();
	}
};

TEST_F(SceneTreeMultiplayerTest, WithoutAPeerTheForwardersReportAndAnswerNeutrally) {
	EXPECT_FALSE(tree->has_network_peer());
	EXPECT_TRUE(tree->get_network_peer().is_null());
	EXPECT_TRUE(tree->get_network_connected_peers().empty());
	EXPECT_EQ(tree->get_rpc_sender_id(), 0);

	// The capture starts after the four queries above, so its count covers just the calls below.
	ReportCapture capture;
	EXPECT_EQ(tree->get_network_unique_id(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!network_peer.is_valid()\" is true. Returned: 0");
	EXPECT_FALSE(tree->is_network_server());
	EXPECT_EQ(capture.last().condition, "Condition \"!network_peer.is_valid()\" is true. Returned: false");
	EXPECT_FALSE(tree->is_refusing_new_network_connections());
	EXPECT_EQ(capture.last().condition, "Condition \"!network_peer.is_valid()\" is true. Returned: false");
	tree->set_refuse_new_network_connections(true);
	EXPECT_EQ(capture.last().condition, "Condition \"!network_peer.is_valid()\" is true.");
	// The two checks for "Returned: false" expect the same text, so last() alone couldn't show
	// that the second call reported anything. The total of four, one for each call, does.
	EXPECT_EQ(capture.count(), 4u);

	// Polling a peer-less layer every frame is silent.
	tree->idle(0.1f);
	EXPECT_EQ(capture.count(), 4u);
}

TEST_F(SceneTreeMultiplayerTest, TheFiveSignalsAreRelayed) {
	// The signals are emitted on the layer itself, so the relay is tested without a peer or a real
	// connection.
	Ref<MultiplayerAPI> api = tree->get_multiplayer();
	api->emit_signal("network_peer_connected", 3);
	api->emit_signal("network_peer_disconnected", 4);
	api->emit_signal("connected_to_server");
	api->emit_signal("connection_failed");
	api->emit_signal("server_disconnected");
	EXPECT_EQ(tree_trace(), (Trace{ "L signal 3", "L signal 4", "L signal", "L signal", "L signal" }));
}

TEST_F(SceneTreeMultiplayerTest, ReplacingTheLayerMovesTheRelays) {
	Ref<MultiplayerAPI> first = tree->get_multiplayer();
	Ref<MultiplayerAPI> second;
	second.create_new();
	tree->set_multiplayer(second);
	EXPECT_EQ(tree->get_multiplayer(), second);
	EXPECT_EQ(second->get_root_node(), tree->get_root());

	// The replaced layer still exists, held by this reference, but its signals must no longer
	// reach the listener.
	first->emit_signal("network_peer_connected", 7);
	EXPECT_TRUE(tree_trace().empty());
	second->emit_signal("network_peer_connected", 7);
	EXPECT_EQ(tree_trace(), (Trace{ "L signal 7" }));

	// Installing the same layer again leaves one connection per signal.
	clear_tree_trace();
	// A second connection would show up as "L signal 8" twice in the trace.
	tree->set_multiplayer(second);
	second->emit_signal("network_peer_connected", 8);
	EXPECT_EQ(tree_trace(), (Trace{ "L signal 8" }));

	ReportCapture capture;
	// A null layer is refused and the installed one stays, unlike a null peer, which
	// set_network_peer accepts as a way to remove the current one.
	tree->set_multiplayer(Ref<MultiplayerAPI>());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_multiplayer.is_valid()\" is true.");
	EXPECT_EQ(tree->get_multiplayer(), second);
}

TEST_F(SceneTreeMultiplayerTest, APeerIsAskedAndPolledOncePerFrame) {
	Ref<SceneTreeTestPeer> peer;
	peer.create_new();
	tree->set_network_peer(peer);
	EXPECT_TRUE(tree->has_network_peer());
	EXPECT_EQ(tree->get_network_peer(), peer);
	EXPECT_EQ(tree->get_network_unique_id(), 42);
	EXPECT_TRUE(tree->is_network_server());
	tree->set_refuse_new_network_connections(true);
	EXPECT_TRUE(tree->is_refusing_new_network_connections());

	tree->idle(0.1f);
	tree->iteration(0.1f);
	// One idle and one iteration step together give one poll, not two.
	EXPECT_EQ(peer->polls, 1);

	tree->set_multiplayer_poll_enabled(false);
	tree->idle(0.1f);
	EXPECT_EQ(peer->polls, 1);

	// Polling is switched on again first, so that the disconnected status is the only thing left
	// that can keep the count at 1.
	tree->set_multiplayer_poll_enabled(true);
	peer->status = NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED;
	tree->idle(0.1f);
	EXPECT_EQ(peer->polls, 1);

	tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	EXPECT_FALSE(tree->has_network_peer());
}

TEST_F(SceneTreeMultiplayerTest, RemoteCallsCheckTheirTargetBeforeSending) {
	Ref<MultiplayerAPI> api = tree->get_multiplayer();
	TreeProbe *inside = add_probe("Inside");
	TreeProbe *outside = new_probe("Outside");
	const Variant argument = 1;
	// The call takes an array of pointers, so the argument itself has to stay alive in a local
	// variable.
	const Variant *args[1] = { &argument };

	ReportCapture capture;
	api->rpcp(inside, 0, false, "ping", args, 1);
	EXPECT_EQ(capture.last().condition, "Condition \"!network_peer.is_valid()\" is true.");
	// Both calls fail on the same condition text; the function name shows which of them reported.
	EXPECT_EQ(capture.last().function, "rpcp");
	api->rsetp(inside, 0, false, "counter", 3);
	EXPECT_EQ(capture.last().condition, "Condition \"!network_peer.is_valid()\" is true.");
	EXPECT_EQ(capture.last().function, "rsetp");

	Ref<SceneTreeTestPeer> peer;
	peer.create_new();
	tree->set_network_peer(peer);
	// The peer is connected at this point, so being outside the tree is the only reason left to
	// refuse the call.
	api->rpcp(outside, 0, false, "ping", args, 1);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_node->is_inside_tree()\" is true.");
	// Now the node is inside the tree and the status alone is at fault: a peer that is still
	// connecting doesn't count as connected.
	peer->status = NetworkedMultiplayerPeer::CONNECTION_CONNECTING;
	api->rsetp(inside, 0, false, "counter", 3);
	EXPECT_EQ(capture.last().condition,
			"Condition \"network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED\" is true.");

	peer->status = NetworkedMultiplayerPeer::CONNECTION_CONNECTED;
	const size_t before = capture.count();
	api->rpcp(inside, 0, false, "ping", args, 1);
	api->rsetp(inside, 0, false, "counter", 3);
	// Without modes both only go out, to every peer in one packet each.
	EXPECT_EQ(capture.count(), before);
	// The count covers the whole test, so 2 also shows that the refused calls above sent nothing.
	// A local run would have left a "ping" line or set the counter to 3.
	EXPECT_EQ(peer->sent, 2);
	EXPECT_TRUE(tree_trace().empty());
	EXPECT_EQ(inside->get_counter(), 0);
	// This probe never got a parent, so the test has to free it itself.
	free_object(outside);
}
