/*
 * Hooks the native bridge in as the maker of peer connections and then puts the WebRTC classes
 * into ClassDB; with the hook set first, no class is registered while creation_hook is still
 * empty.
 */
#include "modules/webrtc/register_types.h"

#include "core/class_db.h"
#include "modules/webrtc/webrtc_data_channel_zvnative.h"
#include "modules/webrtc/webrtc_multiplayer.h"
#include "modules/webrtc/webrtc_peer_connection_zvnative.h"

void register_webrtc_classes() {
	WebRTCPeerConnection::creation_hook = &WebRTCPeerConnectionZVNative::_create;
	ClassDB::register_custom_instance_class<WebRTCPeerConnection>();
	ClassDB::register_class<WebRTCPeerConnectionZVNative>();
	ClassDB::register_class<WebRTCDataChannelZVNative>();
	ClassDB::register_virtual_class<WebRTCDataChannel>();
	ClassDB::register_class<WebRTCMultiplayer>();
}
