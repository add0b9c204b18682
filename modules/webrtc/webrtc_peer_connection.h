#ifndef ZARVO_WEBRTC_PEER_CONNECTION_H
#define ZARVO_WEBRTC_PEER_CONNECTION_H

// The script-facing handle of one WebRTC peer connection. The engine has no WebRTC stack:
// the implementation comes from a native library (WebRTCPeerConnectionZVNative), created
// through creation_hook when a script makes a WebRTCPeerConnection by name.

#include "core/reference.h"
#include "core/variant.h"

class WebRTCDataChannel;
struct WebRTCLibraryRecord;

class WebRTCPeerConnection : public Reference {
	ZARVO_CLASS(WebRTCPeerConnection, Reference);

public:
	enum ConnectionState : int {
		STATE_NEW = 0,
		STATE_CONNECTING = 1,
		STATE_CONNECTED = 2,
		STATE_DISCONNECTED = 3,
		STATE_FAILED = 4,
		STATE_CLOSED = 5,
	};

	// Makes the object a script instantiation by name gives; null until the module sets it.
	inline static WebRTCPeerConnection *(*creation_hook)() = nullptr;
	static Object *(*create_hook)();
	// The library installed as the default; null when there is none.
	inline static const WebRTCLibraryRecord *default_library = nullptr;

protected:
	static void register_methods();

public:
	virtual ConnectionState get_connection_state() const = 0;
	virtual Error initialize(const Dictionary &p_configuration) = 0;
	// Null when the implementation gave no channel.
	virtual Ref<WebRTCDataChannel> create_data_channel(const String &p_label, const Dictionary &p_options) = 0;
	virtual Error create_offer() = 0;
	virtual Error set_remote_description(const String &p_type, const String &p_sdp) = 0;
	virtual Error set_local_description(const String &p_type, const String &p_sdp) = 0;
	virtual Error add_ice_candidate(const String &p_media, int p_index, const String &p_name) = 0;
	virtual Error poll() = 0;
	virtual void close() = 0;

	WebRTCPeerConnection() = default;
};

#endif // ZARVO_WEBRTC_PEER_CONNECTION_H
