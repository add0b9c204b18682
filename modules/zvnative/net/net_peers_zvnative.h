#ifndef ZARVO_NET_PEERS_ZVNATIVE_H
#define ZARVO_NET_PEERS_ZVNATIVE_H

// Stream, packet and multiplayer peers whose transport a native library's record
// provides (see zarvo_net_stream_peer_interface and its siblings). Everything the base
// classes build on the transport works unchanged through the forwarded operations.
// Unbound, each operation reports and answers a neutral value.

#include "core/io/networked_multiplayer_peer.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer.h"
#include "modules/zvnative/zarvo_native_api.h"

class StreamPeerZVNative : public StreamPeer {
	ZARVO_CLASS(StreamPeerZVNative, StreamPeer);
	const zarvo_net_stream_peer_interface *record = nullptr;

protected:
	static void register_methods() {}

public:
	void set_record(const zarvo_net_stream_peer_interface *p_record) { record = p_record; }

	Error put_data(const uint8_t *p_data, int p_bytes) override;
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	Error get_data(uint8_t *p_buffer, int p_bytes) override;
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	int get_available_bytes() const override;
};

class PacketPeerZVNative : public PacketPeer {
	ZARVO_CLASS(PacketPeerZVNative, PacketPeer);
	const zarvo_net_packet_peer_interface *record = nullptr;

protected:
	static void register_methods() {}

public:
	void set_record(const zarvo_net_packet_peer_interface *p_record) { record = p_record; }

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;
};

class MultiplayerPeerZVNative : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(MultiplayerPeerZVNative, NetworkedMultiplayerPeer);
	const zarvo_net_multiplayer_peer_interface *record = nullptr;

protected:
	static void register_methods();

public:
	void set_record(const zarvo_net_multiplayer_peer_interface *p_record) { record = p_record; }

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;

	void set_transfer_mode(TransferMode p_mode) override;
	TransferMode get_transfer_mode() const override;
	void set_target_peer(int p_peer_id) override;
	int get_packet_peer() const override;
	bool is_server() const override;
	void poll() override;
	int get_unique_id() const override;
	void set_refuse_new_connections(bool p_enable) override;
	bool is_refusing_new_connections() const override;
	ConnectionStatus get_connection_status() const override;
};

namespace zvn_rows {
void zarvo_net_set_stream_peer_interface(zarvo_object *p_peer, const zarvo_net_stream_peer_interface *p_record);
void zarvo_net_set_packet_peer_interface(zarvo_object *p_peer, const zarvo_net_packet_peer_interface *p_record);
void zarvo_net_set_multiplayer_peer_interface(zarvo_object *p_peer, const zarvo_net_multiplayer_peer_interface *p_record);
} // namespace zvn_rows

#endif // ZARVO_NET_PEERS_ZVNATIVE_H
