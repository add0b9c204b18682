/*
 * Ties a network peer to this object and sorts what arrives through it. set_network_peer hooks the
 * peer's signals to the handlers here, which keep connected_peers and the path tables in step and
 * pass the event on as a signal of this object. poll drains the peer's queue into _process_packet,
 * which branches on the first byte; for calls and sets it finds the node and reads the name before
 * the payload is decoded. A root node has to be set before polling, since packets that arrive
 * without one are dropped. Outgoing raw bytes are built in packet_cache, a buffer shared with
 * _send_rpc.
 */
#include "core/io/multiplayer_api.h"

#include <cstring>

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/script_language.h"

// Until the scene layer fills this in, is_inside_tree answers false, so rpcp and rsetp report an
// error and send nothing.
MultiplayerAPI::NodeAccess MultiplayerAPI::node_access;

MultiplayerAPI::MultiplayerAPI() {
	clear();
}

MultiplayerAPI::~MultiplayerAPI() {
	clear();
}

// Looked up afresh on each use: a node freed in the meantime gives null, which callers have to
// handle.
Object *MultiplayerAPI::_get_root() const {
	return root_node_id ? ObjectDB::get_instance(root_node_id) : nullptr;
}

void MultiplayerAPI::set_root_node(Object *p_node) {
	root_node_id = p_node ? p_node->get_instance_id() : 0;
}

// Either switch is enough, so clearing allow_object_decoding does not forbid objects while the
// peer's own flag is set. The same answer decides how _send_rpc encodes objects.
bool MultiplayerAPI::_objects_allowed() const {
	return allow_object_decoding || (network_peer.is_valid() && network_peer->is_object_decoding_allowed());
}

// ---- Peer and connected peers ----

static const struct {
	const char *signal;
	// Must match a name bound in register_methods, since connect and disconnect are given the
	// handler as text.
	const char *handler;
} peer_signals[] = {
	{ "peer_connected", "_add_peer" },
	{ "peer_disconnected", "_del_peer" },
	{ "connection_succeeded", "_connected_to_server" },
	{ "connection_failed", "_connection_failed" },
	{ "server_disconnected", "_server_disconnected" },
};

void MultiplayerAPI::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer) {
	if (p_peer == network_peer) {
		return;
	}
	// A peer that is already disconnected is refused before anything changes, so the old one stays
	// attached.
	ERR_FAIL_COND(p_peer.is_valid() &&
			p_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);

	if (network_peer.is_valid()) {
		for (const auto &s : peer_signals) {
			network_peer->disconnect(s.signal, this, s.handler);
		}
		// Path numbers and confirmations were agreed over the old connection and mean nothing on
		// the next. The signals are cut first, so the old peer cannot refill the tables.
		clear();
	}

	network_peer = p_peer;

	if (network_peer.is_valid()) {
		for (const auto &s : peer_signals) {
			network_peer->connect(s.signal, this, s.handler);
		}
	}
}

void MultiplayerAPI::_add_peer(int p_id) {
	connected_peers.insert(p_id);
	// An empty table, so numbers announced by an earlier holder of this id are forgotten.
	path_get_cache[p_id] = Map<int, NodePath>();
	emit_signal("network_peer_connected", p_id);
}

void MultiplayerAPI::_del_peer(int p_id) {
	connected_peers.erase(p_id);
	path_get_cache.erase(p_id);
	// Confirmations must go too: if the id comes back, its new holder knows no paths and _send_rpc
	// has to announce them again. next(nullptr) yields the first key.
	for (const NodePath *E = path_send_cache.next(nullptr); E; E = path_send_cache.next(E)) {
		path_send_cache[*E].confirmed_peers.erase(p_id);
	}
	// Emitted last, so a handler that asks for the connected peers no longer finds this one.
	emit_signal("network_peer_disconnected", p_id);
}

void MultiplayerAPI::_connected_to_server() {
	emit_signal("connected_to_server");
}

void MultiplayerAPI::_connection_failed() {
	emit_signal("connection_failed");
}

void MultiplayerAPI::_server_disconnected() {
	emit_signal("server_disconnected");
}

void MultiplayerAPI::clear() {
	connected_peers.clear();
	path_get_cache.clear();
	path_send_cache.clear();
	packet_cache.clear();
	// Numbering can restart because path_send_cache was emptied as well; otherwise a new path
	// could get a number still in use.
	last_send_cache_id = 1;
}

Vector<int> MultiplayerAPI::get_network_connected_peers() const {
	ERR_FAIL_COND_V(!network_peer.is_valid(), Vector<int>());
	Vector<int> ret;
	for (const Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

// Bound for scripts under the name get_network_connected_peers. Without a peer it reports an error
// and gives an empty array.
PoolVector<int> MultiplayerAPI::_get_network_connected_peers() const {
	const Vector<int> peers = get_network_connected_peers();
	PoolVector<int> ret;
	for (int i = 0; i < peers.size(); i++) {
		ret.push_back(peers[i]);
	}
	return ret;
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

// ---- Polling and raw packets ----

void MultiplayerAPI::poll() {
	if (!network_peer.is_valid() ||
			network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
		return;
	}

	network_peer->poll();

	// Signal handlers during the poll, and remote calls below, may replace or drop the
	// peer: it is read again after each.
	if (!network_peer.is_valid()) {
		return;
	}

	while (network_peer->get_available_packet_count()) {
		const int sender = network_peer->get_packet_peer();
		const uint8_t *packet;
		int len;

		const Error err = network_peer->get_packet(&packet, len);
		if (err != OK) {
			ERR_PRINT("Error getting packet!");
			break;
		}

		// Holds for the time of the dispatch, so a method called by the packet can ask who sent
		// it; afterwards it goes back to 0.
		rpc_sender_id = sender;
		_process_packet(sender, packet, len);
		rpc_sender_id = 0;

		if (!network_peer.is_valid()) {
			break;
		}
	}
}

void MultiplayerAPI::_process_packet(int p_from, const uint8_t *p_packet, int p_packet_len) {
	const Object *root_node = _get_root();
	ERR_FAIL_COND(root_node == nullptr);
	ERR_FAIL_COND(p_packet_len < 1);

	const uint8_t packet_type = p_packet[0];
	switch (packet_type) {
		case NETWORK_COMMAND_SIMPLIFY_PATH:
			_process_simplify_path(p_from, p_packet, p_packet_len);
			break;
		case NETWORK_COMMAND_CONFIRM_PATH:
			_process_confirm_path(p_from, p_packet, p_packet_len);
			break;
		case NETWORK_COMMAND_REMOTE_CALL:
		case NETWORK_COMMAND_REMOTE_SET: {
			// One command byte, four for the node and at least one for the name: the reads at
			// offsets 1 to 5 stay inside the packet.
			ERR_FAIL_COND(p_packet_len < 6);

			Object *node = _process_get_node(p_from, p_packet, p_packet_len);
			ERR_FAIL_COND(node == nullptr);

			// The name runs from offset 5 to its zero byte.
			int len_end = 5;
			// With the name "hit" in bytes 5 to 7 and its zero in byte 8, len_end is 8 and the
			// payload starts at 9. Without a zero byte the loop runs to p_packet_len and the
			// packet is refused below.
			for (; len_end < p_packet_len; len_end++) {
				if (p_packet[len_end] == 0) {
					break;
				}
			}
			ERR_FAIL_COND(len_end >= p_packet_len);

			String text;
			text.parse_utf8(reinterpret_cast<const char *>(&p_packet[5]), len_end - 5);
			const StringName name = text;

			if (packet_type == NETWORK_COMMAND_REMOTE_CALL) {
				_process_rpc(node, name, p_from, p_packet, p_packet_len, len_end + 1);
			} else {
				_process_rset(node, name, p_from, p_packet, p_packet_len, len_end + 1);
			}
			break;
		}
		case NETWORK_COMMAND_RAW:
			_process_raw(p_from, p_packet, p_packet_len);
			break;
		default:
			// Commands of later protocol versions are not this side's business.
			break;
	}
}

void MultiplayerAPI::_process_raw(int p_from, const uint8_t *p_packet, int p_packet_len) {
	ERR_FAIL_COND(p_packet_len < 2);
	PoolByteArray out;
	const int len = p_packet_len - 1;
	out.resize(len);
	{
		// The block ends the write access before the array goes out with the signal.
		PoolByteArray::Write w = out.write();
		memcpy(w.ptr(), &p_packet[1], size_t(len));
	}
	emit_signal("network_peer_packet", p_from, out);
}

Error MultiplayerAPI::send_bytes(const PoolByteArray &p_data, int p_to, NetworkedMultiplayerPeer::TransferMode p_mode) {
	ERR_FAIL_COND_V(p_data.size() < 1, ERR_INVALID_DATA);
	ERR_FAIL_COND_V(!network_peer.is_valid(), ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED,
			ERR_UNCONFIGURED);

	// The buffer grows and is kept for later sends, so it may be longer than this packet;
	// put_packet is given the length instead of packet_cache.size().
	if (packet_cache.size() < p_data.size() + 1) {
		packet_cache.resize(p_data.size() + 1);
	}
	{
		PoolByteArray::Read r = p_data.read();
		memcpy(&packet_cache.ptrw()[1], r.ptr(), size_t(p_data.size()));
	}
	packet_cache.ptrw()[0] = NETWORK_COMMAND_RAW;

	// Target and mode are settings of the peer that _send_rpc changes too, so both are set anew
	// before the packet goes out.
	network_peer->set_target_peer(p_to);
	network_peer->set_transfer_mode(p_mode);
	return network_peer->put_packet(packet_cache.ptr(), p_data.size() + 1);
}

void MultiplayerAPI::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_root_node", &MultiplayerAPI::set_root_node);
	ClassDB::bind_method("get_root_node", &MultiplayerAPI::get_root_node);
	ClassDB::bind_method("send_bytes", &MultiplayerAPI::send_bytes,
			int(NetworkedMultiplayerPeer::TARGET_PEER_BROADCAST), NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	ClassDB::bind_method("has_network_peer", &MultiplayerAPI::has_network_peer);
	ClassDB::bind_method("get_network_peer", &MultiplayerAPI::get_network_peer);
	ClassDB::bind_method("get_network_unique_id", &MultiplayerAPI::get_network_unique_id);
	ClassDB::bind_method("is_network_server", &MultiplayerAPI::is_network_server);
	ClassDB::bind_method("get_rpc_sender_id", &MultiplayerAPI::get_rpc_sender_id);
	ClassDB::bind_method("_add_peer", &MultiplayerAPI::_add_peer);
	ClassDB::bind_method("_del_peer", &MultiplayerAPI::_del_peer);
	ClassDB::bind_method("set_network_peer", &MultiplayerAPI::set_network_peer);
	ClassDB::bind_method("poll", &MultiplayerAPI::poll);
	ClassDB::bind_method("clear", &MultiplayerAPI::clear);
	ClassDB::bind_method("_connected_to_server", &MultiplayerAPI::_connected_to_server);
	ClassDB::bind_method("_connection_failed", &MultiplayerAPI::_connection_failed);
	ClassDB::bind_method("_server_disconnected", &MultiplayerAPI::_server_disconnected);
	ClassDB::bind_method("get_network_connected_peers", &MultiplayerAPI::_get_network_connected_peers);
	ClassDB::bind_method("set_refuse_new_network_connections", &MultiplayerAPI::set_refuse_new_network_connections);
	ClassDB::bind_method("is_refusing_new_network_connections", &MultiplayerAPI::is_refusing_new_network_connections);
	ClassDB::bind_method("set_allow_object_decoding", &MultiplayerAPI::set_allow_object_decoding);
	ClassDB::bind_method("is_object_decoding_allowed", &MultiplayerAPI::is_object_decoding_allowed);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_object_decoding"), "set_allow_object_decoding",
			"is_object_decoding_allowed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_network_connections"),
			"set_refuse_new_network_connections", "is_refusing_new_network_connections");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "network_peer", PROPERTY_HINT_RESOURCE_TYPE, "NetworkedMultiplayerPeer", 0),
			"set_network_peer", "get_network_peer");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "root_node", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
			"set_root_node", "get_root_node");
	// The getter reports an error while no peer is set, so the default is stated outright.
	ClassDB::set_property_default_value(cls, "refuse_new_network_connections", false);

	ClassDB::add_signal(cls, MethodSignature("network_peer_connected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("network_peer_packet", PropertyInfo(Variant::INT, "id"),
									 PropertyInfo(Variant::POOL_BYTE_ARRAY, "packet")));
	ClassDB::add_signal(cls, MethodSignature("connected_to_server"));
	ClassDB::add_signal(cls, MethodSignature("connection_failed"));
	ClassDB::add_signal(cls, MethodSignature("server_disconnected"));

	// SLAVE and SYNC are second names for PUPPET (3) and REMOTESYNC (4): nine names cover seven
	// values.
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
