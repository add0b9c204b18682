#ifndef ZARVO_WEBRTC_PEER_CONNECTION_ZVNATIVE_H
#define ZARVO_WEBRTC_PEER_CONNECTION_ZVNATIVE_H

// A peer connection that forwards every operation to the record a native library attached
// to it. Unbound, each operation reports and returns a fixed fallback.

#include "modules/webrtc/webrtc_peer_connection.h"

struct WebRTCPeerConnectionInterface;

class WebRTCPeerConnectionZVNative : public WebRTCPeerConnection {
	ZARVO_CLASS(WebRTCPeerConnectionZVNative, WebRTCPeerConnection);

	const WebRTCPeerConnectionInterface *interface = nullptr;

protected:
	static void register_methods() {}

public:
	// A new bridge, which the default library is asked to bind. Never null.
	static WebRTCPeerConnection *_create();

	void set_native_interface(const WebRTCPeerConnectionInterface *p_interface) { interface = p_interface; }
	const WebRTCPeerConnectionInterface *get_native_interface() const { return interface; }

	ConnectionState get_connection_state() const override;
	Error initialize(const Dictionary &p_configuration) override;
	Ref<WebRTCDataChannel> create_data_channel(const String &p_label, const Dictionary &p_options) override;
	Error create_offer() override;
	Error set_remote_description(const String &p_type, const String &p_sdp) override;
	Error set_local_description(const String &p_type, const String &p_sdp) override;
	Error add_ice_candidate(const String &p_media, int p_index, const String &p_name) override;
	Error poll() override;
	void close() override;

	WebRTCPeerConnectionZVNative() = default;
	// Closes the library's connection, so the library knows the object is gone and stops
	// calling into it.
	~WebRTCPeerConnectionZVNative();
};

#endif // ZARVO_WEBRTC_PEER_CONNECTION_ZVNATIVE_H
