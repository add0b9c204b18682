#ifndef ZARVO_WSL_PEER_H
#define ZARVO_WSL_PEER_H

// The WebSocket connection after its opening handshake, on wslay's event interface: wslay
// frames, masks, answers pings and closes, checks UTF-8 and message lengths; around it
// this peer keeps received messages in a bounded queue, reads no more while the library's
// send queue is at its output limits, and tells its owner (the client or server that made
// the handshake) of messages and close requests.
//
// Library callbacks run inside the poll step and may reach scripts that close, drop or
// delete the peer, so the connection record is freed only when the step ends, and a
// deleted peer is never written through it.

#include <cstdint>
#include <vector>

#include <wslay/wslay.h>

#include "core/crypto/crypto.h"
#include "core/io/stream_peer_tcp.h"
#include "core/ring_buffer.h"
#include "modules/websocket/websocket_peer.h"

// What a peer tells the client or server that owns it. A client's peer has id 1.
class WSLOwner {
public:
	virtual void _on_peer_packet(int32_t p_peer_id) = 0;
	virtual void _on_close_request(int32_t p_peer_id, int p_code, const String &p_reason) = 0;

protected:
	~WSLOwner() = default;
};

class WSLPeer : public WebSocketPeer {
public:
	// The connection, handed to every library callback.
	struct PeerRecord {
		bool in_poll = false;
		bool destroy_requested = false;
		bool peer_alive = false;
		bool server_side = false;
		// After a local close every message but the answering close frame is ignored.
		bool close_started = false;
		WSLOwner *owner = nullptr;
		WSLPeer *ws_peer = nullptr;
		Ref<StreamPeer> stream;
		Ref<StreamPeerTCP> tcp;
		int32_t id = 1;
		wslay_event_context_ptr library_context = nullptr;
		// The output limits: what the library may hold queued to send, in payload bytes
		// and in messages.
		size_t out_byte_limit = 0;
		size_t out_packet_limit = 0;
		// Masking keys: drawn from the generator in batches.
		Ref<Crypto> random;
		uint8_t mask_pool[256];
		int mask_left = 0;
	};

	// Received messages in two rings: records {size, text?} and the bytes back to back.
	class PacketBuffer {
		struct Info {
			uint32_t size = 0;
			uint8_t info = 0;
		};
		RingQueue<Info> _packets;
		RingQueue<uint8_t> _payload;

	public:
		// p_info: 1 for a text message, 0 for a binary one.
		Error write_packet(const uint8_t *p_payload, uint32_t p_size, const uint8_t *p_info);
		Error read_packet(uint8_t *p_buffer, int p_bytes, uint8_t &r_info, int &r_read);
		int packet_count() const { return _packets.data_left(); }
		int payload_space() const { return _payload.space_left(); }
		int packet_space() const { return _packets.space_left(); }
		void resize(int p_packet_shift, int p_byte_shift);
		void clear();
	};

private:
	PeerRecord *_data = nullptr;
	uint8_t _last_was_text = 0;
	PacketBuffer _received;
	std::vector<uint8_t> _read_buffer;
	WriteMode write_mode = WRITE_MODE_BINARY;

	static bool poll_record(PeerRecord *p_record);
	static void destroy_record(PeerRecord *p_record);
	void take_message(const wslay_event_on_msg_recv_arg *p_message);

	static ssize_t _on_wslay_recv(wslay_event_context_ptr p_context, uint8_t *p_buffer, size_t p_length, int p_flags, void *p_user);
	static ssize_t _on_wslay_send(wslay_event_context_ptr p_context, const uint8_t *p_bytes, size_t p_length, int p_flags,
			void *p_user);
	static int _on_wslay_genmask(wslay_event_context_ptr p_context, uint8_t *p_buffer, size_t p_length, void *p_user);
	static void _on_wslay_message(wslay_event_context_ptr p_context, const wslay_event_on_msg_recv_arg *p_message, void *p_user);

public:
	// The reason bytes a close frame has room for (125 less the status code).
	static constexpr size_t MAX_CLOSE_REASON = 123;

	int received_close_code = -1;
	String received_close_reason;

	static WebSocketPeer *create();

	// A record for a finished handshake; the caller hands it to make_context.
	static PeerRecord *new_record(WSLOwner *p_owner, bool p_server_side, int32_t p_id, Ref<StreamPeer> p_stream,
			Ref<StreamPeerTCP> p_tcp, Ref<Crypto> p_random);
	// The limits as shifts: 2^n bytes and 2^n messages, received and queued to send.
	void make_context(PeerRecord *p_data, int p_in_buf, int p_in_pkt, int p_out_buf, int p_out_pkt);
	// The poll step, run by the owner.
	void poll();
	void close_immediately();
	void orphan_record();

	// What the library holds queued to send (messages and their payload bytes, control
	// frames included); 0 when not connected.
	int get_queued_out_packets() const;
	int64_t get_queued_out_bytes() const;

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;
	WriteMode get_write_mode() const override { return write_mode; }
	void set_write_mode(WriteMode p_mode) override { write_mode = p_mode; }
	void close(int p_code = 1000, String p_reason = String()) override;
	bool is_connected_to_host() const override { return _data != nullptr; }
	IP_Address get_connected_host() const override;
	uint16_t get_connected_port() const override;
	bool was_string_packet() const override { return _last_was_text != 0; }
	void set_no_delay(bool p_enabled) override;

	WSLPeer();
	~WSLPeer() override;
};

#endif // ZARVO_WSL_PEER_H
