#ifndef ZARVO_NETWORKED_MULTIPLAYER_PEER_H
#define ZARVO_NETWORKED_MULTIPLAYER_PEER_H

// A packet connection to the other peers of a networked game, as the high-level
// multiplayer layer sees it: where the next packets go and how reliably, who sent the
// next packet to be read, its own id, its state, and whether it takes new connections.
// Transports derive from it.

#include "core/io/packet_peer.h"

class NetworkedMultiplayerPeer : public PacketPeer {
	ZARVO_CLASS(NetworkedMultiplayerPeer, PacketPeer);

protected:
	static void register_methods();

public:
	enum {
		TARGET_PEER_BROADCAST = 0,
		TARGET_PEER_SERVER = 1,
	};

	enum TransferMode : int {
		TRANSFER_MODE_UNRELIABLE = 0,
		TRANSFER_MODE_UNRELIABLE_ORDERED = 1,
		TRANSFER_MODE_RELIABLE = 2,
	};

	enum ConnectionStatus : int {
		CONNECTION_DISCONNECTED = 0,
		CONNECTION_CONNECTING = 1,
		CONNECTION_CONNECTED = 2,
	};

	virtual void set_transfer_mode(TransferMode p_mode) = 0;
	virtual TransferMode get_transfer_mode() const = 0;
	// 0: every connected peer; a negative id: every peer but the one with its absolute value.
	virtual void set_target_peer(int p_peer_id) = 0;
	// The sender of the packet the next get_packet returns.
	virtual int get_packet_peer() const = 0;
	virtual bool is_server() const = 0;
	virtual void poll() = 0;
	virtual int get_unique_id() const = 0;
	virtual void set_refuse_new_connections(bool p_enable) = 0;
	virtual bool is_refusing_new_connections() const = 0;
	virtual ConnectionStatus get_connection_status() const = 0;

	NetworkedMultiplayerPeer() = default;
};

#endif // ZARVO_NETWORKED_MULTIPLAYER_PEER_H
