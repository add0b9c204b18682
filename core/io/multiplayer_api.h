#ifndef ZARVO_MULTIPLAYER_API_H
#define ZARVO_MULTIPLAYER_API_H

// The high-level multiplayer layer: it owns the network peer, keeps the set of connected
// peers, polls the peer once per frame and dispatches each packet, and carries remote
// method calls and property sets between the nodes at the same place under each side's
// root node. Nodes are named on the wire by their path relative to the root; each side
// numbers the paths it sends and, once a peer has confirmed a number, sends only that.

#include "core/hash_map.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/map.h"
#include "core/node_path.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "core/set.h"
#include "core/vector.h"

class MultiplayerAPI : public Reference {
	ZARVO_CLASS(MultiplayerAPI, Reference);

public:
	enum RPCMode {
		RPC_MODE_DISABLED = 0,
		RPC_MODE_REMOTE = 1,
		RPC_MODE_MASTER = 2,
		RPC_MODE_PUPPET = 3,
		RPC_MODE_SLAVE = RPC_MODE_PUPPET,
		RPC_MODE_REMOTESYNC = 4,
		RPC_MODE_SYNC = RPC_MODE_REMOTESYNC,
		RPC_MODE_MASTERSYNC = 5,
		RPC_MODE_PUPPETSYNC = 6,
	};

	enum NetworkCommands {
		NETWORK_COMMAND_REMOTE_CALL,
		NETWORK_COMMAND_REMOTE_SET,
		NETWORK_COMMAND_SIMPLIFY_PATH,
		NETWORK_COMMAND_CONFIRM_PATH,
		NETWORK_COMMAND_RAW,
	};

	// A peer that announces more paths than this is refused the rest: the table of
	// announced paths is kept per sender and would otherwise grow without bound.
	static constexpr int MAX_RECEIVED_PATHS_PER_PEER = 4096;

	// What this layer needs of nodes, which it cannot see: the scene layer installs it
	// when it registers. Nodes are passed as objects. Until then no object is a node.
	struct NodeAccess {
		bool (*is_inside_tree)(const Object *p_node) = [](const Object *) { return false; };
		// The absolute path of a node inside a tree.
		NodePath (*get_path)(const Object *p_node) = [](const Object *) { return NodePath(); };
		// The node at p_path from p_from, or null (the lookup reports a missing node).
		Object *(*get_node)(Object *p_from, const NodePath &p_path) = [](Object *, const NodePath &) -> Object * {
			return nullptr;
		};
		bool (*get_rpc_method_mode)(const Object *p_node, const StringName &p_method, int *r_mode) =
				[](const Object *, const StringName &, int *) { return false; };
		bool (*get_rpc_property_mode)(const Object *p_node, const StringName &p_property, int *r_mode) =
				[](const Object *, const StringName &, int *) { return false; };
		bool (*is_network_master)(const Object *p_node) = [](const Object *) { return false; };
		int (*get_network_master)(const Object *p_node) = [](const Object *) { return 0; };
	};
	static NodeAccess node_access;

private:
	struct PathSentCache {
		Map<int, bool> confirmed_peers;
		int id = 0;
	};

	Ref<NetworkedMultiplayerPeer> network_peer;
	int rpc_sender_id = 0;
	Set<int> connected_peers;
	HashMap<NodePath, PathSentCache> path_send_cache;
	Map<int, Map<int, NodePath>> path_get_cache;
	int last_send_cache_id = 1;
	Vector<uint8_t> packet_cache;
	// The node the wire paths start from, held by id: it belongs to the tree and may go.
	ObjectID root_node_id = 0;
	bool allow_object_decoding = false;

	Object *_get_root() const;
	bool _objects_allowed() const;

	void _process_packet(int p_from, const uint8_t *p_packet, int p_packet_len);
	void _process_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len);
	void _process_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len);
	Object *_process_get_node(int p_from, const uint8_t *p_packet, int p_packet_len);
	void _process_rpc(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet, int p_packet_len,
			int p_offset);
	void _process_rset(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet, int p_packet_len,
			int p_offset);
	void _process_raw(int p_from, const uint8_t *p_packet, int p_packet_len);

	void _send_rpc(Object *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name,
			const Variant **p_arg, int p_argcount);
	bool _can_receive(Object *p_node, int p_mode, int p_from) const;

	PoolVector<int> _get_network_connected_peers() const;

protected:
	static void register_methods();

public:
	void poll();
	void clear();
	void set_root_node(Object *p_node);
	Object *get_root_node() const { return _get_root(); }
	void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer);
	Ref<NetworkedMultiplayerPeer> get_network_peer() const { return network_peer; }
	Error send_bytes(const PoolByteArray &p_data, int p_to = NetworkedMultiplayerPeer::TARGET_PEER_BROADCAST,
			NetworkedMultiplayerPeer::TransferMode p_mode = NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);

	// Remote calls and sets that nodes start: p_peer_id 0 for every peer, a peer's id, or
	// minus a peer's id for every peer but that one.
	void rpcp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_arg,
			int p_argcount);
	void rsetp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);

	void _add_peer(int p_id);
	void _del_peer(int p_id);
	void _connected_to_server();
	void _connection_failed();
	void _server_disconnected();

	bool has_network_peer() const { return network_peer.is_valid(); }
	Vector<int> get_network_connected_peers() const;
	int get_rpc_sender_id() const { return rpc_sender_id; }
	int get_network_unique_id() const;
	bool is_network_server() const;
	void set_refuse_new_network_connections(bool p_refuse);
	bool is_refusing_new_network_connections() const;

	void set_allow_object_decoding(bool p_enable) { allow_object_decoding = p_enable; }
	bool is_object_decoding_allowed() const { return allow_object_decoding; }

	MultiplayerAPI();
	~MultiplayerAPI() override;
};

#endif // ZARVO_MULTIPLAYER_API_H
