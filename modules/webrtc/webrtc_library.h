#ifndef ZARVO_WEBRTC_LIBRARY_H
#define ZARVO_WEBRTC_LIBRARY_H

// The binary records a native WebRTC library shares with the engine. Every field is 8 bytes
// (a pointer or a function pointer of the platform's C calling convention); int is 32-bit,
// an error is an int holding an engine Error code; strings are NUL-terminated UTF-8, those
// the engine passes live for the call only. A Dictionary pointer is the engine's
// Dictionary, valid during the call; an object pointer is the engine's Object address.

#include <cstdint>

extern "C" {

// Installed by the library as the process-wide default.
struct WebRTCLibraryRecord {
	const void *leading; // Not read by the engine.
	// Called when another record, or none, takes this one's place.
	void (*on_replaced)();
	// Asked to attach a peer connection interface to a new bridge object.
	int32_t (*make_peer_connection)(void *p_object);
};

// One peer connection of the library, attached to one bridge object.
struct WebRTCPeerConnectionInterface {
	const void *leading;
	void *context;
	int32_t (*get_connection_state)(void *p_context);
	int32_t (*initialize)(void *p_context, const void *p_configuration);
	void *(*create_data_channel)(void *p_context, const char *p_label, const void *p_options);
	int32_t (*create_offer)(void *p_context);
	void *reserved; // Never called.
	int32_t (*set_remote_description)(void *p_context, const char *p_type, const char *p_sdp);
	int32_t (*set_local_description)(void *p_context, const char *p_type, const char *p_sdp);
	int32_t (*add_ice_candidate)(void *p_context, const char *p_media, int32_t p_index, const char *p_name);
	int32_t (*poll)(void *p_context);
	void (*close)(void *p_context);
};

// One data channel of the library, attached to one bridge object. Strings it returns stay
// the library's; the engine copies them at once.
struct WebRTCDataChannelInterface {
	const void *leading;
	void *context;
	int32_t (*get_packet)(void *p_context, const uint8_t **r_buffer, int32_t *r_size);
	int32_t (*put_packet)(void *p_context, const uint8_t *p_buffer, int32_t p_size);
	int32_t (*get_available_packet_count)(void *p_context);
	int32_t (*get_max_packet_size)(void *p_context);
	void (*set_write_mode)(void *p_context, int32_t p_mode);
	int32_t (*get_write_mode)(void *p_context);
	bool (*was_string_packet)(void *p_context);
	int32_t (*get_ready_state)(void *p_context);
	const char *(*get_label)(void *p_context);
	bool (*is_ordered)(void *p_context);
	int32_t (*get_id)(void *p_context);
	int32_t (*get_max_packet_life_time)(void *p_context);
	int32_t (*get_max_retransmits)(void *p_context);
	const char *(*get_protocol)(void *p_context);
	bool (*is_negotiated)(void *p_context);
	int32_t (*poll)(void *p_context);
	void (*close)(void *p_context);
};

} // extern "C"

static_assert(sizeof(void *) == 8, "the records are laid out for 64-bit pointers");
static_assert(sizeof(WebRTCLibraryRecord) == 24, "library record layout");
static_assert(sizeof(WebRTCPeerConnectionInterface) == 96, "peer connection record layout");
static_assert(sizeof(WebRTCDataChannelInterface) == 152, "data channel record layout");

// The three entry points a native library reaches through the native extension table.
// Makes the record the default library (null uninstalls); the record it replaces is told
// after the default is cleared. Always OK.
int32_t webrtc_install_default_library(const WebRTCLibraryRecord *p_record);
// Binds a library record to a bridge object. An address that is not a live object of the
// bridge's class is reported and refused: the address comes from outside the engine.
void webrtc_attach_peer_connection_interface(void *p_object, const WebRTCPeerConnectionInterface *p_interface);
void webrtc_attach_data_channel_interface(void *p_object, const WebRTCDataChannelInterface *p_interface);

#endif // ZARVO_WEBRTC_LIBRARY_H
