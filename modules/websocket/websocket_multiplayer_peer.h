#ifndef ZARVO_WEBSOCKET_MULTIPLAYER_PEER_H
#define ZARVO_WEBSOCKET_MULTIPLAYER_PEER_H

// The multiplayer transport over WebSocket, a star around the server (id 1). In
// multiplayer mode every message carries a 9-byte relay header: type (u8), from (u32),
// to (i32), little-endian. The server relays what names another peer and tells each
// client its id and who else is there with 13-byte system messages (type, from 1, to 0,
// an id). Outside multiplayer mode the packet operations refuse to work.

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "core/io/networked_multiplayer_peer.h"
#include "modules/websocket/websocket_peer.h"

class WebSocketMultiplayerPeer : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(WebSocketMultiplayerPeer, NetworkedMultiplayerPeer);

public:
	enum {
		SYS_NONE = 0,
		SYS_ADD_PEER = 1,
		SYS_REMOVE_PEER = 2,
		SYS_ASSIGN_ID = 3,
	};

	static constexpr int PROTO_SIZE = 9;
	static constexpr int SYS_MESSAGE_SIZE = PROTO_SIZE + 4;

protected:
	struct Packet {
		int32_t source = 0;
		int32_t destination = 0;
		std::vector<uint8_t> data;
	};

	std::deque<Packet> _incoming_packets;
	std::map<int32_t, Ref<WebSocketPeer>> _peer_map;
	Packet _current_packet;
	bool _is_multiplayer = false;
	int32_t _target_peer = 0;
	int32_t _peer_id = 0;
	bool _refusing = false;
	// The message put_packet builds, reused.
	std::vector<uint8_t> _out_message;
	// The message the server relays, copied out of its connection's buffer.
	std::vector<uint8_t> _relay_message;

	static void register_methods();

	void _clear_state();
	// Called for every data message a connection stored while in multiplayer mode.
	void _process_multiplayer(Ref<WebSocketPeer> p_peer, int32_t p_peer_id);
	void _send_sys(Ref<WebSocketPeer> p_peer, uint8_t p_type, int32_t p_id);
	Error _server_relay(int32_t p_from, int32_t p_to, const uint8_t *p_message, int p_size);
	void _queue_packet(int32_t p_from, int32_t p_to, const uint8_t *p_message, uint32_t p_payload_size);
	static void _build_packet(std::vector<uint8_t> &r_message, uint8_t p_type, int32_t p_from, int32_t p_to, const uint8_t *p_payload,
			uint32_t p_size);
	// The ids in the map but these two, in ascending order: the map may change under
	// the sends that walk them.
	std::vector<int32_t> _ids_except(int32_t p_from, int32_t p_excluded) const;
	void _announce_new_peer(int32_t p_id);
	void _announce_removed_peer(int32_t p_id);

public:
	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;

	void set_transfer_mode(TransferMode p_mode) override;
	TransferMode get_transfer_mode() const override;
	void set_target_peer(int p_target_peer) override;
	int get_packet_peer() const override;
	int get_unique_id() const override;
	void set_refuse_new_connections(bool p_enable) override;
	bool is_refusing_new_connections() const override;

	virtual Error set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) = 0;
	virtual Ref<WebSocketPeer> get_peer(int p_peer_id) const = 0;

	bool is_multiplayer() const { return _is_multiplayer; }

	WebSocketMultiplayerPeer() {}
	~WebSocketMultiplayerPeer() override;
};

#endif // ZARVO_WEBSOCKET_MULTIPLAYER_PEER_H
