/*
 * Describes the abstract peer connection to ClassDB and routes its creation to an implementation.
 * register_webrtc_classes fills creation_hook with the native bridge's factory, and create_hook
 * calls whatever is stored there. The operations themselves are virtual, so the bound methods run
 * the code of the object that the factory made.
 */
#include "modules/webrtc/webrtc_peer_connection.h"

#include "core/class_db.h"
#include "modules/webrtc/webrtc_data_channel.h"

// Reads creation_hook at each call instead of copying it, so an implementation installed after
// static initialisation is still used. Without one the result is null, and no object is made.
Object *(*WebRTCPeerConnection::create_hook)() = []() -> Object * {
	return WebRTCPeerConnection::creation_hook ? WebRTCPeerConnection::creation_hook() : nullptr;
};

void WebRTCPeerConnection::register_methods() {
	const StringName cls = get_class_static();
	// The configuration may be left out by scripts here and in create_data_channel; an empty
	// Dictionary then takes its place.
	ClassDB::bind_method("initialize", &WebRTCPeerConnection::initialize, Dictionary());
	ClassDB::bind_method("create_data_channel", &WebRTCPeerConnection::create_data_channel, Dictionary());
	ClassDB::bind_method("create_offer", &WebRTCPeerConnection::create_offer);
	ClassDB::bind_method("set_local_description", &WebRTCPeerConnection::set_local_description);
	ClassDB::bind_method("set_remote_description", &WebRTCPeerConnection::set_remote_description);
	ClassDB::bind_method("add_ice_candidate", &WebRTCPeerConnection::add_ice_candidate);
	ClassDB::bind_method("poll", &WebRTCPeerConnection::poll);
	ClassDB::bind_method("close", &WebRTCPeerConnection::close);
	ClassDB::bind_method("get_connection_state", &WebRTCPeerConnection::get_connection_state);

	// The argument order is a contract with script handlers and with whatever code emits these
	// signals.
	ClassDB::add_signal(cls, MethodSignature("session_description_created", PropertyInfo(Variant::STRING, "type"), PropertyInfo(Variant::STRING, "sdp")));
	ClassDB::add_signal(cls, MethodSignature("ice_candidate_created", PropertyInfo(Variant::STRING, "media"), PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::STRING, "name")));
	ClassDB::add_signal(cls, MethodSignature("data_channel_received", PropertyInfo(Variant::OBJECT, "channel")));

	// WebRTCMultiplayer::poll waits through the first two states and removes a peer in any of the
	// last three.
	ClassDB::bind_integer_constant(cls, "ConnectionState", "STATE_NEW", STATE_NEW);
	ClassDB::bind_integer_constant(cls, "ConnectionState", "STATE_CONNECTING", STATE_CONNECTING);
	ClassDB::bind_integer_constant(cls, "ConnectionState", "STATE_CONNECTED", STATE_CONNECTED);
	ClassDB::bind_integer_constant(cls, "ConnectionState", "STATE_DISCONNECTED", STATE_DISCONNECTED);
	ClassDB::bind_integer_constant(cls, "ConnectionState", "STATE_FAILED", STATE_FAILED);
	ClassDB::bind_integer_constant(cls, "ConnectionState", "STATE_CLOSED", STATE_CLOSED);
}
