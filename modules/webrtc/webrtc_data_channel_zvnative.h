#ifndef ZARVO_WEBRTC_DATA_CHANNEL_ZVNATIVE_H
#define ZARVO_WEBRTC_DATA_CHANNEL_ZVNATIVE_H

// A data channel that forwards every operation to the record a native library attached to
// it. Unbound, each operation reports and returns a fixed fallback; it reads as closed.

#include "modules/webrtc/webrtc_data_channel.h"
#include "modules/webrtc/webrtc_library.h"

// Final, and its packet operations defined here: a caller that holds the bridge itself
// (the multiplayer peer, once per packet and channel) reaches the library's record with no
// virtual call in between.
class WebRTCDataChannelZVNative final : public WebRTCDataChannel {
	ZARVO_CLASS(WebRTCDataChannelZVNative, WebRTCDataChannel);

	const WebRTCDataChannelInterface *interface = nullptr;

	// The reports and fallbacks of the packet operations without a record.
	int _unbound_packet_count() const;
	Error _unbound_get_packet() const;
	Error _unbound_put_packet() const;

protected:
	static void register_methods();

public:
	// Counts every change of any bridge's record: a caller that keeps a bridge's record
	// pointer for speed reads it again once this moved.
	static uint32_t interface_changes;

	void set_native_interface(const WebRTCDataChannelInterface *p_interface) {
		interface = p_interface;
		interface_changes++;
	}
	const WebRTCDataChannelInterface *get_native_interface() const { return interface; }

	int get_available_packet_count() const override {
		return likely(interface) ? interface->get_available_packet_count(interface->context) : _unbound_packet_count();
	}
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override {
		if (unlikely(!interface)) {
			return _unbound_get_packet();
		}
		int32_t size = 0;
		const Error err = Error(interface->get_packet(interface->context, r_buffer, &size));
		r_buffer_size = size;
		return err;
	}
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override {
		return likely(interface) ? Error(interface->put_packet(interface->context, p_buffer, p_buffer_size)) : _unbound_put_packet();
	}
	int get_max_packet_size() const override;

	void set_write_mode(WriteMode p_mode) override;
	WriteMode get_write_mode() const override;
	bool was_string_packet() const override;
	ChannelState get_ready_state() const override;
	String get_label() const override;
	bool is_ordered() const override;
	int get_id() const override;
	int get_max_packet_life_time() const override;
	int get_max_retransmits() const override;
	String get_protocol() const override;
	bool is_negotiated() const override;
	Error poll() override;
	void close() override;

	WebRTCDataChannelZVNative() = default;
	// Closes the library's channel, so the library knows the object is gone.
	~WebRTCDataChannelZVNative();
};

#endif // ZARVO_WEBRTC_DATA_CHANNEL_ZVNATIVE_H
