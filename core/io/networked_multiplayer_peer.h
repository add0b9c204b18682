#ifndef ZARVO_NETWORKED_MULTIPLAYER_PEER_H
#define ZARVO_NETWORKED_MULTIPLAYER_PEER_H

// A connection to the other peers of a networked game, as the high-level multiplayer
// layer sees it: its state, its own id, whether it is the server, and whether it takes
// new connections. Transports derive from it; none is built in yet.

#include "core/reference.h"

class NetworkedMultiplayerPeer : public Reference {
	ZARVO_CLASS(NetworkedMultiplayerPeer, Reference);

protected:
	static void register_methods();

public:
	enum ConnectionStatus {
		CONNECTION_DISCONNECTED = 0,
		CONNECTION_CONNECTING = 1,
		CONNECTION_CONNECTED = 2,
	};

	virtual void poll() = 0;
	virtual ConnectionStatus get_connection_status() const = 0;
	virtual int get_unique_id() const = 0;
	virtual bool is_server() const = 0;
	virtual void set_refuse_new_connections(bool p_enable) = 0;
	virtual bool is_refusing_new_connections() const = 0;

	NetworkedMultiplayerPeer() = default;
};

#endif // ZARVO_NETWORKED_MULTIPLAYER_PEER_H
