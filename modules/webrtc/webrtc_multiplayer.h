/*
 * Holds the state of a session: the peers by id, the peer to read from next, the target and mode
 * for sending, and the overall status. The setters only store values, which take effect at the
 * next put_packet or add_peer. poll does the actual work and is what moves peers and status
 * forward.
 */
#ifndef ZARVO_WEBRTC_MULTIPLAYER_H
#define ZARVO_WEBRTC_MULTIPLAYER_H

// The multiplayer transport over WebRTC: one peer connection per remote peer, added by the
// application (which does the signalling), with three pre-negotiated data channels each, one
// per transfer mode. Packets are read peer by peer in round-robin order.

#include "core/io/networked_multiplayer_peer.h"
#include "core/map.h"
#include "core/vector.h"
#include "modules/webrtc/webrtc_data_channel.h"
#include "modules/webrtc/webrtc_peer_connection.h"

class WebRTCMultiplayer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(WebRTCMultiplayer, NetworkedMultiplayerPeer);

public:
	// Indices into ConnectedPeer::channels; CH_RESERVED_MAX is the number of slots.
	enum {
		CH_RELIABLE = 0,
		CH_ORDERED = 1,
		CH_UNRELIABLE = 2,
		CH_RESERVED_MAX = 3,
	};

	// Reference counted so that a peer already taken out of the map can still be used while its
	// signals are sent.
	class ConnectedPeer : public Reference {
	public:
		Ref<WebRTCPeerConnection> connection;
		Vector<Ref<WebRTCDataChannel>> channels;
		// Set by poll once all channels are open and cleared by _peer_left, which makes each
		// connect pair with at most one disconnect.
		bool connected = false;

		// The slots exist from the start but are null until add_peer fills them.
		ConnectedPeer() { channels.resize(CH_RESERVED_MAX); }
	};

private:
	int32_t unique_id = 0;
	// Positive for one peer, 0 for all, negative for all but one.
	int32_t target_peer = 0;
	bool refuse_connections = false;
	ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
	TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
	// The sender of the packet that get_packet returns next, or 0 for none.
	int32_t current_packet_peer = 0;
	// When set, the peer TARGET_PEER_SERVER decides whether the session is up.
	bool server_compatible = false;
	Map<int, Ref<ConnectedPeer>> peer_map;

	void _find_next_peer();
	static bool _has_packets(const ConnectedPeer &p_peer);
	// The signals of a connected peer that leaves, by removal or by replacement.
	void _peer_left(int p_peer_id, ConnectedPeer &p_peer);
	static void _make_peer_dictionary(const ConnectedPeer &p_peer, Dictionary &r_dict);

protected:
	static void register_methods();

public:
	Error initialize(int p_self_id, bool p_server_compatible = false);
	Error add_peer(const Ref<WebRTCPeerConnection> &p_peer, int p_peer_id, int p_unreliable_lifetime = 1);
	void remove_peer(int p_peer_id);
	bool has_peer(int p_peer_id) const { return peer_map.has(p_peer_id); }
	Dictionary get_peer(int p_peer_id) const;
	Dictionary get_peers() const;
	void close();

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override { return 1200; }

	void set_transfer_mode(TransferMode p_mode) override { transfer_mode = p_mode; }
	TransferMode get_transfer_mode() const override { return transfer_mode; }
	void set_target_peer(int p_peer_id) override { target_peer = p_peer_id; }
	int get_packet_peer() const override { return current_packet_peer; }
	bool is_server() const override { return unique_id == TARGET_PEER_SERVER; }
	void poll() override;
	int get_unique_id() const override;
	void set_refuse_new_connections(bool p_enable) override { refuse_connections = p_enable; }
	bool is_refusing_new_connections() const override { return refuse_connections; }
	ConnectionStatus get_connection_status() const override { return connection_status; }

	WebRTCMultiplayer() = default;
	~WebRTCMultiplayer() { close(); }
};

#endif // ZARVO_WEBRTC_MULTIPLAYER_H
