#ifndef ZARVO_NET_WEBRTC_ROWS_H
#define ZARVO_NET_WEBRTC_ROWS_H

// The network table's WebRTC rows: a native WebRTC library installs itself as the default
// library and binds its peer connection and data channel records to the engine's objects.

#include "modules/zvnative/zarvo_native_api.h"

namespace zvn_rows {
zarvo_error zarvo_net_set_webrtc_library(const void *p_library);
void zarvo_net_set_webrtc_peer_connection_interface(zarvo_object *p_object, const void *p_record);
void zarvo_net_set_webrtc_data_channel_interface(zarvo_object *p_object, const void *p_record);
} // namespace zvn_rows

#endif // ZARVO_NET_WEBRTC_ROWS_H
