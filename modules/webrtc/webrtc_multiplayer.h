#ifndef ZARVO_WEBRTC_MULTIPLAYER_H
#define ZARVO_WEBRTC_MULTIPLAYER_H

// The multiplayer transport over WebRTC: one peer connection per remote peer, added by the
// application (which does the signalling), with three pre-negotiated data channels each, one
// per transfer mode. Packets are read peer by peer in round-robin order.

#include "core/io/networked_multiplayer_peer.h"
#include "core/local_vector.h"
#include "core/map.h"
#include "core/vector.h"
#include "modules/webrtc/webrtc_data_channel.h"
#include "modules/webrtc/webrtc_data_channel_zvnative.h"
#include "modules/webrtc/webrtc_peer_connection.h"

class WebRTCMultiplayer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(WebRTCMultiplayer, NetworkedMultiplayerPeer);

public:
	enum {
		CH_RELIABLE = 0,
		CH_ORDERED = 1,
		CH_UNRELIABLE = 2,
		CH_RESERVED_MAX = 3,
	};

	class ConnectedPeer : public Reference {
	public:
		// Always one entry per transfer mode, held inline. Entries change only through
		// set(), and only before the peer enters peer_map.
		struct ChannelList {
			Ref<WebRTCDataChannel> entries[CH_RESERVED_MAX];

			constexpr int size() const { return CH_RESERVED_MAX; }
			const Ref<WebRTCDataChannel> &operator[](int p_index) const { return entries[p_index]; }
			void set(int p_index, const Ref<WebRTCDataChannel> &p_channel) { entries[p_index] = p_channel; }
		};

		Ref<WebRTCPeerConnection> connection;
		ChannelList channels;
		bool connected = false;
	};

private:
	int32_t unique_id = 0;
	int32_t target_peer = 0;
	bool refuse_connections = false;
	ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
	TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
	int32_t current_packet_peer = 0;
	bool server_compatible = false;
	Map<int, Ref<ConnectedPeer>> peer_map;

	// The entries of peer_map in its order, held flat for the packet operations, which
	// walk or search it on every packet. Made again at each change of peer_map, before
	// anything that may run a script (a signal) can see the change.
	//
	// A slot holds the peer's channels, fixed while it is in peer_map (held by its
	// record), so that a packet reaches its channel without going through the record.
	// For a channel that is the native bridge, the library record the bridge forwards to
	// is kept beside it: a packet operation reaches the library without a virtual call
	// or a read through the bridge. The kept record is null for other channels and for a
	// bridge without one, which go through the channel itself (with its reports).
	struct ChannelRef {
		const WebRTCDataChannelInterface *record;
		WebRTCDataChannel *channel;
	};
	struct PeerSlot {
		int id;
		ConnectedPeer *peer; // held by peer_map
		ChannelRef channels[CH_RESERVED_MAX];

		_FORCE_INLINE_ int key() const { return id; }
		_FORCE_INLINE_ ConnectedPeer *value() const { return peer; }

		// The packet operations of a valid channel.
		_FORCE_INLINE_ int available(int p_index) const {
			const WebRTCDataChannelInterface *r = channels[p_index].record;
			return likely(r) ? r->get_available_packet_count(r->context) : _channel_packet_count(channels[p_index].channel);
		}
		_FORCE_INLINE_ bool has_packets() const {
			return available(CH_RELIABLE) || available(CH_ORDERED) || available(CH_UNRELIABLE);
		}
		_FORCE_INLINE_ Error get_packet(int p_index, const uint8_t **r_buffer, int &r_buffer_size) const {
			const WebRTCDataChannelInterface *r = channels[p_index].record;
			if (unlikely(!r)) {
				return _channel_get_packet(channels[p_index].channel, r_buffer, r_buffer_size);
			}
			int32_t size = 0;
			const Error err = Error(r->get_packet(r->context, r_buffer, &size));
			r_buffer_size = size;
			return err;
		}
		_FORCE_INLINE_ Error put_packet(int p_index, const uint8_t *p_buffer, int p_buffer_size) const {
			const WebRTCDataChannelInterface *r = channels[p_index].record;
			return likely(r) ? Error(r->put_packet(r->context, p_buffer, p_buffer_size)) : _channel_put_packet(channels[p_index].channel, p_buffer, p_buffer_size);
		}
	};
	// The channel's own operations, out of line: the packet loops stay small for the
	// common case of a kept record.
	_NO_INLINE_ static int _channel_packet_count(const WebRTCDataChannel *p_channel);
	_NO_INLINE_ static Error _channel_get_packet(WebRTCDataChannel *p_channel, const uint8_t **r_buffer, int &r_buffer_size);
	_NO_INLINE_ static Error _channel_put_packet(WebRTCDataChannel *p_channel, const uint8_t *p_buffer, int p_buffer_size);

	// Mutable for the kept records, read again by the packet operations (const ones
	// among them) when a bridge's record changed since.
	mutable LocalArray<PeerSlot, uint32_t, true> peer_order;
	mutable uint32_t records_seen = 0;
	_FORCE_INLINE_ void _check_records() const {
		if (unlikely(records_seen != WebRTCDataChannelZVNative::interface_changes)) {
			_read_records();
		}
	}
	_NO_INLINE_ void _read_records() const;
	void _peer_map_changed();
	// The slot of a peer id, null when it is absent.
	const PeerSlot *_find_slot(int p_peer_id) const;

	void _find_next_peer();
	// The same search from the slot of current_packet_peer (null when it is absent).
	void _find_next_peer_after(const PeerSlot *p_current);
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
