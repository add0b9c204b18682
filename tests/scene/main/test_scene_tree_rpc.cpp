// Remote calls and sets between two multiplayer layers joined by a loopback peer pair:
// the packet layouts, the path cache, the fan-out, the receive modes and the local calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/scene/main/test_scene_tree_probe.h"
#include "tests/test_utils.h"

// One end of a loopback link: what it sends lands in the queue of the peer with the
// target id (all linked peers for 0 or a negative target), and every send is logged.
class LoopPeer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(LoopPeer, NetworkedMultiplayerPeer);

public:
	// One put_packet call as it was made: target and mode are copied at that moment, so a test can
	// check what the layer set for each packet.
	struct Sent {
		int target;
		TransferMode mode;
		std::string bytes;
	};
	struct Packet {
		int from;
		std::string bytes;
	};

	int id = 1;
	ConnectionStatus status = CONNECTION_CONNECTED;
	TransferMode mode = TRANSFER_MODE_RELIABLE;
	int target = 0;
	// Plain pointers, because two linked peers that counted each other would never be freed. They
	// must be dropped before the peer they point to goes.
	std::vector<LoopPeer *> links;
	std::vector<Sent> sent;
	std::deque<Packet> incoming;
	// Owns the bytes get_packet last handed out, since the packet itself has left the queue; they
	// hold until the next get_packet.
	std::string current;
	int polls = 0;

	void set_transfer_mode(TransferMode p_mode) override { mode = p_mode; }
	TransferMode get_transfer_mode() const override { return mode; }
	void set_target_peer(int p_peer_id) override { target = p_peer_id; }
	// Answers for the packet at the front, so the layer has to ask before get_packet removes it.
	// An empty queue gives 0.
	int get_packet_peer() const override { return incoming.empty() ? 0 : incoming.front().from; }
	bool is_server() const override { return id == 1; }
	void poll() override { polls++; }
	int get_unique_id() const override { return id; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	ConnectionStatus get_connection_status() const override { return status; }
	int get_available_packet_count() const override { return int(incoming.size()); }
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override {
		if (incoming.empty()) {
			return ERR_UNAVAILABLE;
		}
		current = incoming.front().bytes;
		incoming.pop_front();
		*r_buffer = reinterpret_cast<const uint8_t *>(current.data());
		r_buffer_size = int(current.size());
		return OK;
	}
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override {
		// Copied by length: packets contain zero bytes, at which a C string would end.
		const std::string bytes(reinterpret_cast<const char *>(p_buffer), size_t(p_buffer_size));
		sent.push_back({ target, mode, bytes });
		for (LoopPeer *link : links) {
			// 0 reaches every link, a positive target one link, and a negative one everybody but
			// its opposite: with links 2 and 3, target -3 delivers to 2 alone.
			if (target == 0 || target == link->id || (target < 0 && -target != link->id)) {
				// The packet only waits here until the receiver's layer polls, so the tests decide
				// when each side reads.
				link->incoming.push_back({ id, bytes });
			}
		}
		return OK;
	}
	int get_max_packet_size() const override { return 1 << 20; }
};

// A plain object (no reference counting) that counts its living instances.
class RPCCargo : public Object {
	ZARVO_CLASS(RPCCargo, Object);

public:
	// A static count, because the objects the receiver decodes are never handed to the test and
	// could not be tracked by pointer.
	static int alive;
	RPCCargo() { alive++; }
	~RPCCargo() override { alive--; }
};

int RPCCargo::alive = 0;

namespace {

class RPCEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<LoopPeer>();
		ClassDB::register_class<RPCCargo>();
	}
};

const ::testing::Environment *const rpc_environment = ::testing::AddGlobalTestEnvironment(new RPCEnvironment);

std::string u32(uint32_t p_value) {
	uint8_t b[4];
	encode_uint32(p_value, b);
	return std::string(reinterpret_cast<const char *>(b), 4);
}

// Encodes twice: the first pass has no buffer and just measures, the second writes into a string
// of that length.
std::string encoded(const Variant &p_value) {
	int len = 0;
	encode_variant(p_value, nullptr, 0, len);
	std::string out(size_t(len), '\0');
	encode_variant(p_value, reinterpret_cast<uint8_t *>(&out[0]), len, len);
	return out;
}

bool reported_any(const ReportCapture &p_capture, const std::string &p_text) {
	for (const ReportCapture::Report &r : p_capture.reports) {
		if (r.condition == p_text) {
			return true;
		}
	}
	return false;
}

// Keeps the closing zero that ends names and paths in a packet: str("ping") is 5 bytes long.
std::string str(const char *p_text) {
	return std::string(p_text, strlen(p_text) + 1);
}

} // namespace

// Sides 1 (the server) and 2, each a multiplayer layer rooted at a node of its own with
// a child "P" under "W": the same relative path on both sides.
class SceneTreeRPCTest : public SceneTreeFixture {
protected:
	struct Side {
		Ref<MultiplayerAPI> api;
		Ref<LoopPeer> peer;
		TreeProbe *root = nullptr;
		TreeProbe *node = nullptr;
	};
	// Slot 0 stays empty, so that the index is the peer id.
	Side side[3];

	void SetUp() override {
		SceneTreeFixture::SetUp();
		for (int i = 1; i <= 2; i++) {
			Side &s = side[i];
			s.api.create_new();
			s.peer.create_new();
			s.peer->id = i;
			s.root = add_probe(i == 1 ? "One" : "Two");
			TreeProbe *w = add_probe("W", s.root);
			s.node = add_probe("P", w);
			for (TreeProbe *n : { s.root, w, s.node }) {
				// Both sides live in one tree; tying each node to the layer of its side keeps them
				// apart.
				n->set_custom_multiplayer(s.api);
			}
			// Paths in packets are relative to this node, which makes P "W/P" on both sides
			// although the full paths run through One and Two.
			s.api->set_root_node(s.root);
			s.api->set_network_peer(s.peer);
		}
		side[1].peer->links.push_back(side[2].peer.ptr());
		side[2].peer->links.push_back(side[1].peer.ptr());
		clear_tree_trace();
	}
	void TearDown() override {
		for (int i = 1; i <= 2; i++) {
			// The layers let go of their peers and the raw links are cleared while everything
			// still exists; the base TearDown then frees the nodes the layers are rooted at.
			side[i].api->set_network_peer(Ref<NetworkedMultiplayerPeer>());
			side[i].peer->links.clear();
		}
		SceneTreeFixture::TearDown();
	}
	// Each side learns of the other.
	void join() {
		// LoopPeer emits no connection signal, so the layers are told by hand.
		side[1].api->_add_peer(2);
		side[2].api->_add_peer(1);
	}
	void call(int p_side, int p_to, const char *p_method, std::initializer_list<Variant> p_args, bool p_unreliable = false) {
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args) {
			ptrs.push_back(&v);
		}
		side[p_side].api->rpcp(side[p_side].node, p_to, p_unreliable, p_method, ptrs.data(), int(ptrs.size()));
	}
};

TEST_F(SceneTreeRPCTest, FirstCallAnnouncesThePathThenUsesItsIdOnceConfirmed) {
	join();
	// Just side 2 gets the mode. Side 1 has none for its own node, so it sends without running the
	// call itself.
	side[2].node->rpc_config("ping", MultiplayerAPI::RPC_MODE_REMOTE);
	call(1, 0, "ping", {}, true);

	// The announcement (reliable), then the call with bit 31 and the path at its end.
	const std::vector<LoopPeer::Sent> &sent = side[1].peer->sent;
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0].target, 2);
	EXPECT_EQ(sent[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	// Command 2, the id in four bytes, then the path with its zero: 1 + 4 + 4 = 9 bytes.
	EXPECT_EQ(sent[0].bytes, std::string("\x02", 1) + u32(1) + str("W/P"));
	const std::string call_body = str("ping") + std::string("\0", 1);
	EXPECT_EQ(sent[1].target, 2);
	EXPECT_EQ(sent[1].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
	// The path starts after command (1), target field (4), name with zero (5) and argument count
	// (1), so its offset is 11. Bit 31 marks the field as an offset and not an id.
	EXPECT_EQ(sent[1].bytes, std::string("\0", 1) + u32(0x80000000u | 11u) + call_body + str("W/P"));

	// Side 2 stores the path, confirms it and runs the call.
	side[2].api->poll();
	EXPECT_EQ(tree_trace_with("ping"), (std::vector<std::string>{ "P ping" }));
	ASSERT_EQ(side[2].peer->sent.size(), 1u);
	EXPECT_EQ(side[2].peer->sent[0].bytes, std::string("\x03", 1) + str("W/P"));
	EXPECT_EQ(side[2].peer->sent[0].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	// Brings the confirmation to side 1. Without this poll the next call would still carry the
	// whole path.
	side[1].api->poll();

	// Confirmed: one packet with the transport's target and the id only.
	call(1, 0, "ping", {});
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[2].target, 0);
	EXPECT_EQ(sent[2].mode, NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	EXPECT_EQ(sent[2].bytes, std::string("\0", 1) + u32(1) + call_body);
	side[2].api->poll();
	EXPECT_EQ(tree_trace_with("ping").size(), 2u);

	// A peer that leaves takes its confirmations along; ids restart after clear.
	side[1].api->_del_peer(2);
	side[1].api->_add_peer(2);
	call(1, 2, "ping", {});
	EXPECT_EQ(sent[3].bytes[0], '\x02');
	side[1].api->clear();
	side[1].api->_add_peer(2);
	call(1, 2, "ping", {});
	// After clear() the call sends the announcement and then itself, so the announcement is the
	// last but one, with id 1 again.
	EXPECT_EQ(sent[sent.size() - 2].bytes, std::string("\x02", 1) + u32(1) + str("W/P"));
}

TEST_F(SceneTreeRPCTest, FanOutPerPeerUntilEveryoneConfirmed) {
	// Side 1 with peers 2 and 3, of which only 2 answers.
	Ref<LoopPeer> third;
	third.create_new();
	third->id = 3;
	// The third peer has a link but no layer that polls it, so its packets pile up and it never
	// confirms a path.
	side[1].peer->links.push_back(third.ptr());
	join();
	side[1].api->_add_peer(3);
	side[2].node->rpc_config("record_args", MultiplayerAPI::RPC_MODE_REMOTE);
	call(1, 0, "record_args", { 7 });
	side[2].api->poll();
	side[1].api->poll();
	// From here peer 2 has confirmed and peer 3 has not, which is the mixed state under test.
	side[1].peer->sent.clear();

	call(1, 0, "record_args", { 8, "x" });
	const std::vector<LoopPeer::Sent> &sent = side[1].peer->sent;
	ASSERT_EQ(sent.size(), 2u);
	const std::string body = str("record_args") + std::string("\x02", 1) + encoded(8) + encoded("x");
	EXPECT_EQ(sent[0].target, 2);
	EXPECT_EQ(sent[0].bytes, std::string("\0", 1) + u32(1) + body);
	EXPECT_EQ(sent[1].target, 3);
	// The path follows command, field and body, so its offset is 5 plus the body's length; the
	// body is the same one peer 2 got.
	EXPECT_EQ(sent[1].bytes, std::string("\0", 1) + u32(0x80000000u | uint32_t(5 + body.size())) + body + str("W/P"));

	// All but 3: only 2 is selected, and it has confirmed: one packet, target kept.
	side[1].peer->sent.clear();
	call(1, -3, "record_args", { 9 });
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].target, -3);

	side[2].api->poll();
	EXPECT_EQ(tree_trace_with("args"),
			(std::vector<std::string>{ "P args 7 nil nil nil nil nil", "P args 8 x nil nil nil nil",
					"P args 9 nil nil nil nil nil" }));

	// Nobody connected: one broadcast packet, and the record is made.
	ReportCapture capture;
	side[1].api->_del_peer(2);
	side[1].api->_del_peer(3);
	side[1].peer->sent.clear();
	call(1, 0, "record_args", { 1 });
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].target, 0);
	EXPECT_TRUE(capture.reports.empty());
	side[1].peer->links.pop_back();
}

TEST_F(SceneTreeRPCTest, SendRefusals) {
	join();
	ReportCapture capture;
	call(1, 5, "ping", {});
	EXPECT_EQ(capture.last().condition, "Method failed.");
	// The own id is never a remote target; without a local mode nothing happens at all.
	call(1, 1, "ping", {});
	EXPECT_EQ(capture.last().condition, "Condition \"skip_rpc && !(call_local_native || call_local_script)\" is true.");
	// The argument count travels in one byte, so 255 is the highest a packet can state; 256 is the
	// first refused.
	std::vector<Variant> many(256, Variant(1));
	std::vector<const Variant *> ptrs;
	for (const Variant &v : many) {
		ptrs.push_back(&v);
	}
	side[1].api->rpcp(side[1].node, 0, false, "ping", ptrs.data(), 256);
	EXPECT_EQ(capture.last().condition, "Condition \"p_argcount > 255\" is true.");
	side[1].peer->status = NetworkedMultiplayerPeer::CONNECTION_CONNECTING;
	call(1, 0, "ping", {});
	EXPECT_EQ(capture.last().condition,
			"Condition \"network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED\" is true.");
	side[1].peer->status = NetworkedMultiplayerPeer::CONNECTION_CONNECTED;
	// None of the four refused calls sent anything, not even a path announcement.
	EXPECT_TRUE(side[1].peer->sent.empty());

	// A root that was freed names nothing.
	side[1].api->set_root_node(side[1].node);
	TreeProbe *gone = new_probe("Gone");
	side[1].api->set_root_node(gone);
	// The layer is not told. It has to notice that the node is gone and answer null instead of
	// using a dead pointer.
	free_object(gone);
	call(1, 0, "ping", {});
	EXPECT_EQ(capture.last().condition, "Condition \"root_node == nullptr\" is true.");
	EXPECT_EQ(side[1].api->get_root_node(), nullptr);
	EXPECT_TRUE(side[1].peer->sent.empty());
}

TEST_F(SceneTreeRPCTest, ReceiveModesDecideWhoMayCall) {
	join();
	// The caller is peer 1 in each row; the receiving node's mode and master vary. Side 2 is peer
	// 2, so master 2 means "master here". A puppet call must come from the node's master: with
	// master 3, caller 1 is refused.
	struct Case {
		const char *name;
		int mode;
		int master; // network master of the receiving node (side 2)
		bool accepted;
	} cases[] = {
		{ "disabled", MultiplayerAPI::RPC_MODE_DISABLED, 1, false },
		{ "remote", MultiplayerAPI::RPC_MODE_REMOTE, 1, true },
		{ "remotesync", MultiplayerAPI::RPC_MODE_REMOTESYNC, 1, true },
		{ "master, not master here", MultiplayerAPI::RPC_MODE_MASTER, 1, false },
		{ "master, master here", MultiplayerAPI::RPC_MODE_MASTER, 2, true },
		{ "mastersync, master here", MultiplayerAPI::RPC_MODE_MASTERSYNC, 2, true },
		{ "puppet from the master", MultiplayerAPI::RPC_MODE_PUPPET, 1, true },
		{ "puppet from another peer", MultiplayerAPI::RPC_MODE_PUPPET, 3, false },
		{ "puppetsync on the master", MultiplayerAPI::RPC_MODE_PUPPETSYNC, 2, false },
		{ "unknown mode", 9, 1, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		clear_tree_trace();
		// The sender sees no mode, so it only sends.
		side[2].node->rpc_config("ping", MultiplayerAPI::RPC_MODE_DISABLED);
		if (c.mode != MultiplayerAPI::RPC_MODE_DISABLED) {
			side[2].node->rpc_config("ping", c.mode);
		}
		side[2].node->set_network_master(c.master);
		ReportCapture capture;
		call(1, 2, "ping", {});
		side[2].api->poll();
		EXPECT_EQ(tree_trace_with("ping").size(), c.accepted ? 1u : 0u);
		EXPECT_EQ(reported_any(capture, "Condition \"!can_call\" is true."), !c.accepted);
	}
}

TEST_F(SceneTreeRPCTest, RemoteSetsAndTheirFailures) {
	join();
	side[2].node->rset_config("counter", MultiplayerAPI::RPC_MODE_REMOTE);
	// Allowed by its mode but no property of TreeProbe, so the permission check passes and the set
	// itself fails.
	side[2].node->rset_config("missing", MultiplayerAPI::RPC_MODE_REMOTE);
	side[1].api->rsetp(side[1].node, 2, false, "counter", 5);
	// Byte 0 is the command: 0 a call, 1 a set, 2 a path announcement, 3 its confirmation, 4 raw
	// bytes.
	EXPECT_EQ(side[1].peer->sent.back().bytes.substr(0, 1), std::string("\x01", 1));
	side[2].api->poll();
	EXPECT_EQ(side[2].node->get_counter(), 5);

	ReportCapture capture;
	side[1].api->rsetp(side[1].node, 2, false, "missing", 1);
	side[2].api->poll();
	EXPECT_EQ(capture.last().condition,
			"Error setting remote property 'missing', not found in object of type TreeProbe.");
	// No mode at all: refused.
	side[1].api->rsetp(side[1].node, 2, false, "name", "X");
	side[2].api->poll();
	EXPECT_EQ(capture.last().condition, "Condition \"!can_call\" is true.");
	EXPECT_EQ(String(side[2].node->get_name()), "P");

	// An allowed call the node cannot take is described by the call error.
	side[2].node->rpc_config("nope", MultiplayerAPI::RPC_MODE_REMOTE);
	side[1].api->rpcp(side[1].node, 2, false, "nope", nullptr, 0);
	side[2].api->poll();
	EXPECT_EQ(capture.last().condition.rfind("RPC - ", 0), 0u) << capture.last().condition;
}

TEST_F(SceneTreeRPCTest, LocalDecisionOfCallsAndSets) {
	join();
	// local says whether side 1 runs the call itself, sent whether a packet leaves. With master 1
	// a mastersync call runs here and stays here, since this node is the master; with master 2 it
	// runs here and goes out. A target of 1 is the own id, so nothing is sent.
	struct Case {
		const char *name;
		int mode;
		int to;
		int master; // network master of the sending node (side 1)
		bool local;
		bool sent;
	} cases[] = {
		{ "remotesync to self", MultiplayerAPI::RPC_MODE_REMOTESYNC, 1, 1, true, false },
		{ "remote to self", MultiplayerAPI::RPC_MODE_REMOTE, 1, 1, false, false },
		{ "mastersync on the master", MultiplayerAPI::RPC_MODE_MASTERSYNC, 0, 1, true, false },
		{ "mastersync elsewhere", MultiplayerAPI::RPC_MODE_MASTERSYNC, 0, 2, true, true },
		{ "master on the master", MultiplayerAPI::RPC_MODE_MASTER, 0, 1, true, false },
		{ "master elsewhere", MultiplayerAPI::RPC_MODE_MASTER, 0, 2, false, true },
		{ "puppet on the master", MultiplayerAPI::RPC_MODE_PUPPET, 0, 1, false, true },
		{ "puppet elsewhere", MultiplayerAPI::RPC_MODE_PUPPET, 0, 2, true, true },
		{ "to another peer never local", MultiplayerAPI::RPC_MODE_REMOTESYNC, 2, 1, false, true },
		{ "no mode only sends", MultiplayerAPI::RPC_MODE_DISABLED, 0, 1, false, true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		clear_tree_trace();
		side[1].node->rpc_config("ping", MultiplayerAPI::RPC_MODE_DISABLED);
		if (c.mode != MultiplayerAPI::RPC_MODE_DISABLED) {
			side[1].node->rpc_config("ping", c.mode);
		}
		side[1].node->set_network_master(c.master);
		side[1].peer->sent.clear();
		int sender_seen = -1;
		// While a local call runs, the sender id is the own id 1; once it is over the id is 0
		// again.
		side[1].node->on_ping = [&](TreeProbe *) { sender_seen = side[1].api->get_rpc_sender_id(); };
		ReportCapture capture;
		call(1, c.to, "ping", {});
		EXPECT_EQ(tree_trace_with("ping").size(), c.local ? 1u : 0u);
		// Asks for some packet rather than a number, because the first call to a peer without the
		// path brings an announcement along.
		EXPECT_EQ(!side[1].peer->sent.empty(), c.sent);
		if (c.local) {
			EXPECT_EQ(sender_seen, 1);
		}
		EXPECT_EQ(side[1].api->get_rpc_sender_id(), 0);
		// The hook refers to sender_seen, which ends with this pass of the loop, so it must not
		// stay on the node.
		side[1].node->on_ping = nullptr;
	}

	// Sets: the local set comes first and a failed one sends nothing.
	ReportCapture capture;
	side[1].peer->sent.clear();
	side[1].node->rset_config("nothing_here", MultiplayerAPI::RPC_MODE_REMOTESYNC);
	side[1].api->rsetp(side[1].node, 0, false, "nothing_here", 1);
	EXPECT_EQ(capture.last().condition, "rset() aborted in local set, property not found:  - nothing_here.");
	EXPECT_TRUE(side[1].peer->sent.empty());
	// counter has no mode on side 1 yet and the target is its own id: there is neither a local set
	// to make nor a peer to send to.
	side[1].api->rsetp(side[1].node, 1, false, "counter", 1);
	EXPECT_EQ(capture.last().condition, "Condition \"!set_local\" is true.");
	side[1].node->rset_config("counter", MultiplayerAPI::RPC_MODE_REMOTESYNC);
	side[1].api->rsetp(side[1].node, 0, false, "counter", 4);
	EXPECT_EQ(side[1].node->get_counter(), 4);
	ASSERT_FALSE(side[1].peer->sent.empty());
	EXPECT_EQ(side[1].peer->sent.back().bytes[0], '\x01');
}

TEST_F(SceneTreeRPCTest, HostilePacketsAreDroppedWithAReport) {
	join();
	side[2].node->rpc_config("ping", MultiplayerAPI::RPC_MODE_REMOTE);
	side[2].root->rpc_config("ping", MultiplayerAPI::RPC_MODE_REMOTE);
	// The outsider allows the call too, so the path check is all that can keep it from running.
	TreeProbe *outsider = add_probe("Outsider");
	outsider->rpc_config("ping", MultiplayerAPI::RPC_MODE_REMOTE);
	// Side 1 announced W/P as id 1.
	side[2].peer->incoming.push_back({ 1, std::string("\x02", 1) + u32(1) + str("W/P") });
	side[2].api->poll();
	// Both prefixes are left open: by_id still lacks the argument count, and by_path lacks the
	// path that its offset of 11 points to.
	const std::string by_id = std::string("\0", 1) + u32(1) + str("ping");
	const std::string by_path = std::string("\0", 1) + u32(0x80000000u | 11u) + str("ping") + std::string("\0", 1);
	// Among the failing rows, the offset 99 lies beyond a packet of 1 + 4 + 5 + 1 = 11 bytes, the
	// short call has 4 bytes where 6 are needed, and "argument cut short" states one argument but
	// brings just two bytes of it.
	struct Case {
		const char *name;
		std::string packet;
		const char *report; // null: no report
		bool runs;
	} cases[] = {
		{ "raw without bytes", std::string("\x04", 1), "Condition \"p_packet_len < 2\" is true.", false },
		{ "later command", std::string("\x05zz", 3), nullptr, false },
		{ "short call", std::string("\0\0\0\0", 4), "Condition \"p_packet_len < 6\" is true.", false },
		{ "offset past the end", std::string("\0", 1) + u32(0x80000000u | 99u) + str("ping") + std::string("\0", 1),
				"Condition \"ofs >= p_packet_len\" is true. Returned: nullptr", false },
		{ "unknown id", std::string("\0", 1) + u32(7) + str("ping") + std::string("\0", 1),
				"Condition \"!F\" is true. Returned: nullptr", false },
		{ "climbs out of the root", by_path + str("../Outsider"),
				"Refused a remote path that leaves the root node: ../Outsider.", false },
		{ "absolute path", by_path + str("/root/Outsider"),
				"Refused a remote path that leaves the root node: /root/Outsider.", false },
		{ "the root itself", by_path + str("."), nullptr, true },
		{ "by path", by_path + str("W/P"), nullptr, true },
		{ "name without its end", std::string("\0", 1) + u32(1) + "ping",
				"Condition \"len_end >= p_packet_len\" is true.", false },
		{ "no argument count", by_id, "Condition \"p_offset >= p_packet_len\" is true.", false },
		{ "no arguments", by_id + std::string("\0", 1), nullptr, true },
		{ "argument cut short", by_id + std::string("\x01\x02\x00", 3), "Condition \"err != OK\" is true.", false },
		{ "argument missing", by_id + std::string("\x01", 1), "Condition \"p_offset >= p_packet_len\" is true.", false },
		{ "confirm never announced", std::string("\x03", 1) + str("Nope"), "Condition \"!psc\" is true.", false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		clear_tree_trace();
		ReportCapture capture;
		side[2].peer->incoming.push_back({ 1, c.packet });
		side[2].api->poll();
		if (c.report) {
			EXPECT_TRUE(reported_any(capture, c.report));
		} else if (!c.runs) {
			// Dropped silently.
			EXPECT_TRUE(capture.reports.empty());
		}
		EXPECT_EQ(tree_trace_with("ping").size(), c.runs ? 1u : 0u);
		EXPECT_TRUE(tree_trace_with("Outsider").empty());
	}
	side[2].peer->sent.clear();

	// An announcement flood is cut off at the cap; the confirmation of a path announced to
	// another peer only is refused.
	ReportCapture capture;
	// Ids 0 to the cap make one announcement too many. Id 1 is stored already, so ids 0 and 2 up
	// to the cap minus one fill the table, and the last id brings the single report; the others
	// are each confirmed.
	for (int i = 0; i <= MultiplayerAPI::MAX_RECEIVED_PATHS_PER_PEER; i++) {
		side[2].peer->incoming.push_back({ 1, std::string("\x02", 1) + u32(uint32_t(i)) + str("W/P") });
	}
	side[2].api->poll();
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(side[2].peer->sent.size(), size_t(MultiplayerAPI::MAX_RECEIVED_PATHS_PER_PEER));

	Ref<LoopPeer> third;
	third.create_new();
	third->id = 3;
	side[1].peer->links.push_back(third.ptr());
	side[1].api->_add_peer(3);
	side[2].node->rpc_config("ping", MultiplayerAPI::RPC_MODE_REMOTE);
	call(1, 3, "ping", {});
	// Side 1 has not polled in this test, so the confirmations side 2 sent for the flood wait in
	// front of this packet and come from peer 2 as well.
	side[1].peer->incoming.push_back({ 2, std::string("\x03", 1) + str("W/P") });
	side[1].api->poll();
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");
	side[1].peer->links.pop_back();
}

TEST_F(SceneTreeRPCTest, RawBytesAndTheSenderDuringProcessing) {
	join();
	TreeProbe *listener = add_probe("L");
	side[2].api->connect("network_peer_packet", listener, "on_signal");
	ReportCapture capture;
	EXPECT_EQ(side[1].api->send_bytes(PoolByteArray()), ERR_INVALID_DATA);
	PoolByteArray data;
	data.push_back(42);
	EXPECT_EQ(side[1].api->send_bytes(data, 2, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE), OK);
	// Command 4 and then the payload as it is: 42 is 0x2a.
	EXPECT_EQ(side[1].peer->sent.back().bytes, std::string("\x04\x2a", 2));
	EXPECT_EQ(side[1].peer->sent.back().mode, NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE);
	int sender_seen = -1;
	side[2].node->rpc_config("ping", MultiplayerAPI::RPC_MODE_REMOTE);
	side[2].node->on_ping = [&](TreeProbe *) { sender_seen = side[2].api->get_rpc_sender_id(); };
	call(1, 2, "ping", {});
	// One poll reads all three waiting packets: the raw bytes, the path announcement and the call.
	side[2].api->poll();
	EXPECT_EQ(tree_trace_with("L").size(), 1u);
	EXPECT_EQ(sender_seen, 1);
	EXPECT_EQ(side[2].api->get_rpc_sender_id(), 0);
	side[2].node->on_ping = nullptr;

	// A handler that drops the peer stops the reading at once.
	side[2].node->on_ping = [&](TreeProbe *) { side[2].api->set_network_peer(Ref<NetworkedMultiplayerPeer>()); };
	// Peer 2 was sent the path earlier, so each call is one packet. The first one's handler drops
	// the peer, and the second stays in the queue.
	call(1, 2, "ping", {});
	call(1, 2, "ping", {});
	side[2].api->poll();
	// The fixture's own reference keeps the peer alive after the layer let go, so its queue can
	// still be read.
	EXPECT_EQ(side[2].peer->incoming.size(), 1u);
	side[2].node->on_ping = nullptr;
	EXPECT_TRUE(capture.reports.size() == 1u);
}

TEST_F(SceneTreeRPCTest, PeerClassRegistrationAndPropertyList) {
	EXPECT_FALSE(ClassDB::can_instance("NetworkedMultiplayerPeer"));
	EXPECT_EQ(ClassDB::get_integer_constant("NetworkedMultiplayerPeer", "TARGET_PEER_SERVER"), 1);
	EXPECT_EQ(side[1].peer->get_unique_id(), 1);
	EXPECT_TRUE(side[1].peer->is_server());

	// Ancestor levels first, then this class's category and its two properties.
	for (bool reversed : { false, true }) {
		SCOPED_TRACE(reversed ? "reversed" : "in order");
		List<PropertyInfo> list;
		side[1].peer->get_property_list(&list, reversed);
		std::vector<std::string> names;
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			names.push_back(String(E->get().name).utf8().get_data());
			if (E->get().name == "transfer_mode") {
				EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
				EXPECT_EQ(E->get().hint_string, "Unreliable,Unreliable Ordered,Reliable");
				EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));
			}
		}
		// A missing name gives names.size(), which the ASSERT_LT checks below catch for the two
		// class names.
		const auto at = [&](const char *p_name) {
			return std::find(names.begin(), names.end(), p_name) - names.begin();
		};
		ASSERT_LT(size_t(at("NetworkedMultiplayerPeer")), names.size());
		// reversed turns the order of the class levels around, not the order inside one: the two
		// properties stay at +1 and +2.
		EXPECT_EQ(at("refuse_new_connections"), at("NetworkedMultiplayerPeer") + 1);
		EXPECT_EQ(at("transfer_mode"), at("NetworkedMultiplayerPeer") + 2);
		ASSERT_LT(size_t(at("PacketPeer")), names.size());
		EXPECT_EQ(at("PacketPeer") < at("NetworkedMultiplayerPeer"), !reversed);
	}
}

TEST_F(SceneTreeRPCTest, DecodedPlainObjectsInArgumentsAreFreedAfterTheCall) {
	// With object decoding on, the receiver makes new objects for the arguments; nobody
	// else holds those that are not counted references, so the call's end frees them.
	join();
	for (int i = 1; i <= 2; i++) {
		side[i].api->set_allow_object_decoding(true);
	}
	side[2].node->rpc_config("record_args", MultiplayerAPI::RPC_MODE_REMOTE);
	RPCCargo *cargo = new_object<RPCCargo>();
	// The same cargo also travels inside an array, so the cleanup after the call has to reach into
	// containers too.
	Array nested;
	nested.push_back(Variant(cargo));
	ASSERT_EQ(RPCCargo::alive, 1);
	call(1, 2, "record_args", { Variant(cargo), nested });
	side[2].api->poll();
	side[2].api->poll();
	EXPECT_EQ(tree_trace_with("args").size(), 1u);
	EXPECT_EQ(RPCCargo::alive, 1) << "only the sender's own object is left";
	// The sender's object was encoded, not handed over, so it is still the test's to free.
	free_object(cargo);
	EXPECT_EQ(RPCCargo::alive, 0);
}
