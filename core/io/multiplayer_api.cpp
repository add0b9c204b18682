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

MultiplayerAPI::NodeInsideTreeFunc MultiplayerAPI::node_inside_tree_func = nullptr;

// The checks shared by remote calls and sets, reported under the caller's name; false
// when one fails.
static bool check_remote_target(const char *p_function, int p_line, const Ref<NetworkedMultiplayerPeer> &network_peer,
		const Node *p_node) {
	if (!network_peer.is_valid()) {
		report_error(p_function, __FILE__, p_line, "Condition \"!network_peer.is_valid()\" is true.");
		return false;
	}
	if (!MultiplayerAPI::node_inside_tree_func || !MultiplayerAPI::node_inside_tree_func(p_node)) {
		report_error(p_function, __FILE__, p_line, "Condition \"!p_node->is_inside_tree()\" is true.");
		return false;
	}
	if (network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
		report_error(p_function, __FILE__, p_line,
				"Condition \"network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED\" is true.");
		return false;
	}
	return true;
}

void MultiplayerAPI::rpcp(Node *p_node, int p_peer_id, bool p_unreliable, const StringName &p_method,
		const Variant **p_arg, int p_argcount) {
	(void)p_peer_id;
	(void)p_unreliable;
	(void)p_arg;
	(void)p_argcount;
	if (!check_remote_target(FUNCTION_STR, __LINE__, network_peer, p_node)) {
		return;
	}
	ERR_FAIL_MSG("Remote calls are not available yet: \"" + String(p_method) + "\" was not called.");
}

void MultiplayerAPI::rsetp(Node *p_node, int p_peer_id, bool p_unreliable, const StringName &p_property,
		const Variant &p_value) {
	(void)p_peer_id;
	(void)p_unreliable;
	(void)p_value;
	if (!check_remote_target(FUNCTION_STR, __LINE__, network_peer, p_node)) {
		return;
	}
	ERR_FAIL_MSG("Remote sets are not available yet: \"" + String(p_property) + "\" was not set.");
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
