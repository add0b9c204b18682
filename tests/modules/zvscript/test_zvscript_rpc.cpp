/*
 * Feeds hand-built network packets to a `MultiplayerAPI` and checks which of them reach a scripted
 * node. `packet` and `encoded` build the bytes, `QueuePeer` hands them over one at a time, and a
 * single `poll` on the API works through the queue. The outcome is read back from the script's own
 * variables and from the reports captured during the poll. Node names, the root given to the API
 * and the sender's id must agree with what the packets carry, or nothing would be delivered.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "modules/zvscript/zvscript.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"
#include "tests/test_utils.h"

// The remote modes a script gives its functions and variables, as the multiplayer layer
// reads them when packets arrive for a scripted node.

namespace {

// Packets handed to the layer from a queue, all from peer 1; sends are counted.
class QueuePeer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(QueuePeer, NetworkedMultiplayerPeer);

public:
	std::deque<std::string> incoming;
	std::string current;

	void set_transfer_mode(TransferMode) override {}
	TransferMode get_transfer_mode() const override { return TRANSFER_MODE_RELIABLE; }
	void set_target_peer(int) override {}
	int get_packet_peer() const override { return 1; }
	bool is_server() const override { return false; }
	void poll() override {}
	// Id 2 with `is_server` false makes this side a client, distinct from the sender, peer 1.
	int get_unique_id() const override { return 2; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	ConnectionStatus get_connection_status() const override { return CONNECTION_CONNECTED; }
	int get_available_packet_count() const override { return int(incoming.size()); }
	// The caller gets a pointer into `current`, so the bytes outlive the pop but last only until
	// the next call. `front` needs a non-empty queue, so `get_available_packet_count` must be
	// above zero first.
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override {
		current = incoming.front();
		incoming.pop_front();
		*r_buffer = reinterpret_cast<const uint8_t *>(current.data());
		r_buffer_size = int(current.size());
		return OK;
	}
	Error put_packet(const uint8_t *, int) override { return OK; }
	int get_max_packet_size() const override { return 1 << 16; }
};

// Each function appends its own letter to `hits`, so one string records both which calls ran and
// in what order.
const char *const SCRIPT = "extends Node\n"
						   "var hits = \"\"\n"
						   "remote func r():\n\thits += \"r\"\n"
						   "puppet func p():\n\thits += \"p\"\n"
						   "master func m():\n\thits += \"m\"\n"
						   "remotesync func s():\n\thits += \"s\"\n"
						   "func plain():\n\thits += \"x\"\n"
						   "remotesync var synced = 0\n"
						   "var unsynced = 0\n";

// A remote call or set naming the node by its path "S" under the root.
std::string packet(bool p_set, const char *p_name, const std::string &p_payload) {
	std::string name(p_name);
	// Offset of the node path: one type byte, four reference bytes, the name with its terminator,
	// then the payload. For name "r" and a one-byte payload that is 5 + 1 + 1 + 1 = 8, the index
	// of "S".
	const uint32_t ofs = uint32_t(5 + name.size() + 1 + p_payload.size());
	uint8_t ref[4];
	encode_uint32(0x80000000u | ofs, ref);
	// The explicit lengths keep the zero bytes, which building a string from a plain literal would
	// drop.
	return std::string(1, p_set ? '\x01' : '\0') + std::string(reinterpret_cast<char *>(ref), 4) + name +
			std::string("\0", 1) + p_payload + std::string("S\0", 2);
}

// Encodes twice: the first pass has no buffer and only measures the length, the second writes into
// a string of that size.
std::string encoded(const Variant &p_value) {
	int len = 0;
	encode_variant(p_value, nullptr, 0, len);
	std::string out(size_t(len), '\0');
	encode_variant(p_value, reinterpret_cast<uint8_t *>(&out[0]), len, len);
	return out;
}

// Class records are made once for the run, before any test counts blocks.
class RPCScriptEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ZVScriptTestEnvironment::ensure();
		install_multiplayer_node_access();
		QueuePeer::register_class_entry();
		NetworkedMultiplayerPeer::register_class_entry();
		MultiplayerAPI::register_class_entry();
	}
};

// The initializer runs before main, which registers the environment in time for the test run.
// GoogleTest takes ownership of it, so it must not be deleted here.
const ::testing::Environment *const rpc_script_environment =
		::testing::AddGlobalTestEnvironment(new RPCScriptEnvironment);

class ZVScriptRPCTest : public ::testing::Test {
protected:
	void SetUp() override { ZVScriptTestEnvironment::ensure(); }
};

} // namespace

TEST_F(ZVScriptRPCTest, ScriptModesDecideWhichRemoteCallsAndSetsRun) {
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(String::utf8(SCRIPT));
	ASSERT_EQ(script->reload(), OK);

	Node *root = new_object<Node>();
	root->set_name("R");
	Node *scripted = new_object<Node>();
	// Must match the path that `packet` writes, which is resolved from the API's root node.
	scripted->set_name("S");
	root->add_child(scripted);
	scripted->set_script(RefPtr::share(script.ptr()));
	ScriptInstance *instance = scripted->get_script_instance();
	ASSERT_NE(instance, nullptr);

	// Through the common script instance interface.
	EXPECT_EQ(instance->get_rpc_mode("r"), MultiplayerAPI::RPC_MODE_REMOTE);
	EXPECT_EQ(instance->get_rpc_mode("p"), MultiplayerAPI::RPC_MODE_PUPPET);
	EXPECT_EQ(instance->get_rpc_mode("m"), MultiplayerAPI::RPC_MODE_MASTER);
	EXPECT_EQ(instance->get_rpc_mode("plain"), MultiplayerAPI::RPC_MODE_DISABLED);
	EXPECT_EQ(instance->get_rset_mode("synced"), MultiplayerAPI::RPC_MODE_REMOTESYNC);
	EXPECT_EQ(instance->get_rset_mode("unsynced"), MultiplayerAPI::RPC_MODE_DISABLED);

	Ref<MultiplayerAPI> api;
	api.create_new();
	api->set_root_node(root);
	Ref<QueuePeer> peer;
	peer.create_new();
	api->set_network_peer(peer);
	// `QueuePeer` announces no connections, so the sender is added by hand.
	api->_add_peer(1);

	{
		// The node is outside a tree, so it is not its own master: "master" is refused
		// and "puppet" accepted from its master, peer 1.
		ReportCapture capture;
		for (const char *method : { "r", "p", "m", "s", "plain" }) {
			// The payload is a single zero byte, an argument count of none.
			peer->incoming.push_back(packet(false, method, std::string("\0", 1)));
		}
		peer->incoming.push_back(packet(true, "synced", encoded(7)));
		peer->incoming.push_back(packet(true, "unsynced", encoded(8)));
		api->poll();
		size_t refused = 0;
		for (const ReportCapture::Report &r : capture.reports) {
			refused += r.condition == "Condition \"!can_call\" is true." ? 1 : 0;
		}
		EXPECT_EQ(refused, 3u); // m, plain, unsynced
	}
	// Accepted calls run in queue order: r, p and s leave their letters, while m and plain leave
	// none.
	EXPECT_EQ(String(scripted->get("hits")), "rps");
	EXPECT_EQ(scripted->get("synced"), Variant(7));
	// The refused set carried 8, so the initial 0 shows that it was not applied.
	EXPECT_EQ(scripted->get("unsynced"), Variant(0));

	api->set_network_peer(Ref<NetworkedMultiplayerPeer>());
	scripted->set_script(RefPtr());
	// Frees `scripted` too, as a child of the root.
	free_object(root);
}
