#ifndef ZARVO_WEBRTC_DATA_CHANNEL_ZVNATIVE_H
#define ZARVO_WEBRTC_DATA_CHANNEL_ZVNATIVE_H

// A data channel that forwards every operation to the record a native library attached to
// it. Unbound, each operation reports and returns a fixed fallback; it reads as closed.

#include "modules/webrtc/webrtc_data_channel.h"

struct WebRTCDataChannelInterface;

class WebRTCDataChannelZVNative : public WebRTCDataChannel {
	ZARVO_CLASS(WebRTCDataChannelZVNative, WebRTCDataChannel);

	const WebRTCDataChannelInterface *interface = nullptr;

protected:
	static void register_methods();

public:
	void set_native_interface(const WebRTCDataChannelInterface *p_interface) { interface = p_interface; }
	const WebRTCDataChannelInterface *get_native_interface() const { return interface; }

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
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
