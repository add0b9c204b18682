#ifndef ZARVO_WEBRTC_DATA_CHANNEL_H
#define ZARVO_WEBRTC_DATA_CHANNEL_H

// The packet peer of one WebRTC data channel, with the channel's properties, its ready
// state and its write mode. The implementation comes from a native library
// (WebRTCDataChannelZVNative).

#include "core/io/packet_peer.h"

class WebRTCDataChannel : public PacketPeer {
	ZARVO_CLASS(WebRTCDataChannel, PacketPeer);

public:
	enum WriteMode : int {
		WRITE_MODE_TEXT = 0,
		WRITE_MODE_BINARY = 1,
	};

	enum ChannelState : int {
		STATE_CONNECTING = 0,
		STATE_OPEN = 1,
		STATE_CLOSING = 2,
		STATE_CLOSED = 3,
	};

	// The inbound buffer an implementation in the engine would size: 2^exponent bytes,
	// the smallest power of two not below the buffer setting in KiB.
	int32_t receive_buffer_exponent = 0;

	// The exponent for a setting in KiB (1 or more): bit length of (setting - 1), plus 10.
	static int32_t buffer_exponent_for_kb(int64_t p_kb);

protected:
	static void register_methods();

public:
	virtual void set_write_mode(WriteMode p_mode) = 0;
	virtual WriteMode get_write_mode() const = 0;
	virtual bool was_string_packet() const = 0;
	virtual ChannelState get_ready_state() const = 0;
	virtual String get_label() const = 0;
	virtual bool is_ordered() const = 0;
	virtual int get_id() const = 0;
	virtual int get_max_packet_life_time() const = 0;
	virtual int get_max_retransmits() const = 0;
	virtual String get_protocol() const = 0;
	virtual bool is_negotiated() const = 0;
	virtual Error poll() = 0;
	virtual void close() = 0;

	WebRTCDataChannel();
};

#endif // ZARVO_WEBRTC_DATA_CHANNEL_H
