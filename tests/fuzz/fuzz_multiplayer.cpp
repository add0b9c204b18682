// Arbitrary packets from a fake network peer into a multiplayer layer whose root holds a
// few nodes with remote modes configured. The input is a run of records: the sender id
// (one byte), a 16-bit little-endian length and the packet's bytes. Every packet must be
// dispatched or dropped with a report: no crash, no node reached outside the root, and
// nothing leaked.

#include <cstring>
#include <deque>
#include <string>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"

class FuzzPeer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(FuzzPeer, NetworkedMultiplayerPeer);

public:
	struct Packet {
		int from;
		std::string bytes;
	};
	std::deque<Packet> incoming;
	std::string current;
	int sent = 0;

	void set_transfer_mode(TransferMode) override {}
	TransferMode get_transfer_mode() const override { return TRANSFER_MODE_RELIABLE; }
	void set_target_peer(int) override {}
	int get_packet_peer() const override { return incoming.empty() ? 0 : incoming.front().from; }
	bool is_server() const override { return false; }
	void poll() override {}
	int get_unique_id() const override { return 2; }
	void set_refuse_new_connections(bool) override {}
	bool is_refusing_new_connections() const override { return false; }
	ConnectionStatus get_connection_status() const override { return CONNECTION_CONNECTED; }
	int get_available_packet_count() const override { return int(incoming.size()); }
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override {
		current = incoming.front().bytes;
		incoming.pop_front();
		*r_buffer = reinterpret_cast<const uint8_t *>(current.data());
		r_buffer_size = int(current.size());
		return OK;
	}
	Error put_packet(const uint8_t *, int) override {
		sent++;
		return OK;
	}
	int get_max_packet_size() const override { return 1 << 16; }
};

static void release_engine() {
	Node::finish_node_hrcr();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
	StringName::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	atexit(release_engine);
	Node::init_node_hrcr();
	ClassDB::register_class<Node>();
	ClassDB::register_virtual_class<NetworkedMultiplayerPeer>();
	ClassDB::register_class<MultiplayerAPI>();
	ClassDB::register_class<FuzzPeer>();
	// Objects in packets decode as ids; the record of that class is kept for the run.
	EncodedObjectAsID::register_class();
	install_multiplayer_node_access();
	return 0;
}

static Node *add(Node *p_parent, const char *p_name) {
	Node *n = new_object<Node>();
	n->set_name(p_name);
	if (p_parent) {
		p_parent->add_child(n);
	}
	return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// "Outside" sits beside the root: no packet may reach it.
		Node *top = add(nullptr, "Top");
		Node *outside = add(top, "Outside");
		Node *root = add(top, "R");
		Node *a = add(root, "A");
		Node *b = add(a, "B");
		outside->rpc_config("set_name", MultiplayerAPI::RPC_MODE_REMOTE);
		outside->rset_config("pause_mode", MultiplayerAPI::RPC_MODE_REMOTE);
		a->rpc_config("set_name", MultiplayerAPI::RPC_MODE_REMOTE);
		a->rset_config("pause_mode", MultiplayerAPI::RPC_MODE_REMOTE);
		b->rpc_config("set_process", MultiplayerAPI::RPC_MODE_REMOTESYNC);
		b->rpc_config("add_to_group", MultiplayerAPI::RPC_MODE_PUPPET);
		b->rset_config("name", MultiplayerAPI::RPC_MODE_PUPPET);
		root->rpc_config("set_network_master", MultiplayerAPI::RPC_MODE_MASTER);

		Ref<MultiplayerAPI> api;
		api.create_new();
		api->set_root_node(root);
		Ref<FuzzPeer> peer;
		peer.create_new();
		api->set_network_peer(peer);
		api->_add_peer(1);
		api->_add_peer(3);

		size_t pos = 0;
		while (pos + 3 <= p_size) {
			const int from = p_data[pos];
			size_t len = size_t(p_data[pos + 1]) | (size_t(p_data[pos + 2]) << 8);
			pos += 3;
			len = len < p_size - pos ? len : p_size - pos;
			peer->incoming.push_back({ from, std::string(reinterpret_cast<const char *>(p_data + pos), len) });
			pos += len;
		}
		api->poll();
		FUZZ_CHECK(peer->incoming.empty());
		FUZZ_CHECK(api->get_rpc_sender_id() == 0);
		FUZZ_CHECK(String(outside->get_name()) == "Outside");
		FUZZ_CHECK(outside->get_pause_mode() == Node::PAUSE_MODE_INHERIT);

		api->set_network_peer(Ref<NetworkedMultiplayerPeer>());
		free_object(top);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
