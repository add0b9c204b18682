#ifndef ZARVO_PACKET_PEER_H
#define ZARVO_PACKET_PEER_H

#include "core/io/net_socket.h"
#include "core/reference.h"

// A connection that carries whole packets.
class PacketPeer : public Reference {
	ZARVO_CLASS(PacketPeer, Reference);

public:
	virtual int get_available_packet_count() const = 0;
	// The packet stays valid until the next call on this peer.
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) = 0;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) = 0;
	virtual int get_max_packet_size() const = 0;

	PacketPeer() {}
};

// A UDP endpoint. Binding and sending arrive with the networking layer; until then a peer
// is never bound, holds no packets and refuses to send.
class PacketPeerUDP : public PacketPeer {
	ZARVO_CLASS(PacketPeerUDP, PacketPeer);

public:
	bool is_listening() const { return false; }

	virtual int get_available_packet_count() const override { return 0; }
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	// The largest UDP payload over IPv4.
	virtual int get_max_packet_size() const override { return 65507; }

	PacketPeerUDP() {}
};

#endif // ZARVO_PACKET_PEER_H
