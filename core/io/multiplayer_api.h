#ifndef ZARVO_MULTIPLAYER_API_H
#define ZARVO_MULTIPLAYER_API_H

// The high-level multiplayer layer: which network peer a game talks through and the node
// its remote-call paths start from. Remote calls and replicated properties are not built
// yet: a peer can be installed and asked about itself, and is polled once per frame, but
// no packet is read from it.

#include "core/reference.h"
#include "core/vector.h"

class NetworkedMultiplayerPeer;

class MultiplayerAPI : public Reference {
	ZARVO_CLASS(MultiplayerAPI, Reference);

	Ref<NetworkedMultiplayerPeer> network_peer;
	// Where remote-call paths start; not owned (the tree's root).
	ObjectID root_node_id = 0;
	int rpc_sender_id = 0;
	Vector<int> connected_peers;

protected:
	static void register_methods();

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

	void poll();
	void set_root_node(Object *p_node);
	Object *get_root_node() const;

	void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_peer);
	Ref<NetworkedMultiplayerPeer> get_network_peer() const;
	bool has_network_peer() const;
	Vector<int> get_network_connected_peers() const { return connected_peers; }
	int get_network_unique_id() const;
	bool is_network_server() const;
	int get_rpc_sender_id() const { return rpc_sender_id; }
	void set_refuse_new_network_connections(bool p_refuse);
	bool is_refusing_new_network_connections() const;

	MultiplayerAPI();
	~MultiplayerAPI() override;
};

#endif // ZARVO_MULTIPLAYER_API_H
