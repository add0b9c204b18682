#include "core/io/multiplayer_api.h"

#include "core/class_db.h"
#include "core/io/networked_multiplayer_peer.h"

void MultiplayerAPI::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("poll", &MultiplayerAPI::poll);
	ClassDB::bind_method("set_network_peer", &MultiplayerAPI::set_network_peer);
	ClassDB::bind_method("get_network_peer", &MultiplayerAPI::get_network_peer);
	ClassDB::bind_method("has_network_peer", &MultiplayerAPI::has_network_peer);
	ClassDB::bind_method("get_network_unique_id", &MultiplayerAPI::get_network_unique_id);
	ClassDB::bind_method("is_network_server", &MultiplayerAPI::is_network_server);
	ClassDB::bind_method("get_rpc_sender_id", &MultiplayerAPI::get_rpc_sender_id);
	ClassDB::bind_method("set_refuse_new_network_connections", &MultiplayerAPI::set_refuse_new_network_connections);
	ClassDB::bind_method("is_refusing_new_network_connections", &MultiplayerAPI::is_refusing_new_network_connections);

	ClassDB::add_signal(cls, MethodSignature("network_peer_connected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("connected_to_server"));
	ClassDB::add_signal(cls, MethodSignature("connection_failed"));
	ClassDB::add_signal(cls, MethodSignature("server_disconnected"));

	static const struct {
		const char *name;
		int32_t value;
	} modes[] = {
		{ "RPC_MODE_DISABLED", RPC_MODE_DISABLED },
		{ "RPC_MODE_REMOTE", RPC_MODE_REMOTE },
		{ "RPC_MODE_MASTER", RPC_MODE_MASTER },
		{ "RPC_MODE_PUPPET", RPC_MODE_PUPPET },
		{ "RPC_MODE_SLAVE", RPC_MODE_SLAVE },
		{ "RPC_MODE_REMOTESYNC", RPC_MODE_REMOTESYNC },
		{ "RPC_MODE_SYNC", RPC_MODE_SYNC },
		{ "RPC_MODE_MASTERSYNC", RPC_MODE_MASTERSYNC },
		{ "RPC_MODE_PUPPETSYNC", RPC_MODE_PUPPETSYNC },
	};
	for (const auto &mode : modes) {
		ClassDB::bind_integer_constant(cls, "RPCMode", mode.name, mode.value);
	}
}

void MultiplayerAPI::poll() {
	if (network_peer.is_null() ||
			network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
		return;
	}
	network_peer->poll();
}

void MultiplayerAPI::set_root_node(Object *p_node) {
	root_node_id = p_node ? p_node->get_instance_id() : 0;
}

Object *MultiplayerAPI::get_root_node() const {
	return ObjectDB::get_instance(root_node_id);
}

void MultiplayerAPI::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer) {
	network_peer = p_peer;
	connected_peers.clear();
}

Ref<NetworkedMultiplayerPeer> MultiplayerAPI::get_network_peer() const {
	return network_peer;
}

bool MultiplayerAPI::has_network_peer() const {
	return network_peer.is_valid();
}

int MultiplayerAPI::get_network_unique_id() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), 0);
	return network_peer->get_unique_id();
}

bool MultiplayerAPI::is_network_server() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), false);
	return network_peer->is_server();
}

void MultiplayerAPI::set_refuse_new_network_connections(bool p_refuse) {
	ERR_FAIL_COND(!network_peer.is_valid());
	network_peer->set_refuse_new_connections(p_refuse);
}

bool MultiplayerAPI::is_refusing_new_network_connections() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), false);
	return network_peer->is_refusing_new_connections();
}

MultiplayerAPI::MultiplayerAPI() {
}

MultiplayerAPI::~MultiplayerAPI() {
}
