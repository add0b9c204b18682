#include "modules/zvnative/net/net_webrtc_rows.h"

#include "modules/webrtc/webrtc_library.h"

namespace zvn_rows {

zarvo_error zarvo_net_set_webrtc_library(const void *p_library) {
	return webrtc_install_default_library(static_cast<const WebRTCLibraryRecord *>(p_library));
}

// The bridges check that the address is a live object of their class before they bind.
void zarvo_net_set_webrtc_peer_connection_interface(zarvo_object *p_object, const void *p_record) {
	webrtc_attach_peer_connection_interface(p_object, static_cast<const WebRTCPeerConnectionInterface *>(p_record));
}

void zarvo_net_set_webrtc_data_channel_interface(zarvo_object *p_object, const void *p_record) {
	webrtc_attach_data_channel_interface(p_object, static_cast<const WebRTCDataChannelInterface *>(p_record));
}

} // namespace zvn_rows
