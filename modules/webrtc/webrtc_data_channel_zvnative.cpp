/*
 * Passes channel calls from the engine to the C function pointers of an attached record, handing
 * each one the record's context. webrtc_attach_data_channel_interface supplies that record; until
 * then the methods report an error and return a fallback. Enums and errors cross the border as
 * plain integers and are cast without a range check, so the library must use the engine's numbers.
 * The record is held by bare pointer and has to stay valid until it is replaced or the bridge is
 * destroyed.
 */
#include "modules/webrtc/webrtc_data_channel_zvnative.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "modules/webrtc/webrtc_library.h"

// The declared default is the same mode that get_write_mode falls back to without a record.
void WebRTCDataChannelZVNative::register_methods() {
	ClassDB::set_property_default_value(get_class_static(), "write_mode", int(WRITE_MODE_BINARY));
}

// Being unbound is normal here, so nothing is reported. close() keeps the pointer, so a channel
// already closed by hand is closed a second time here, and the library's close has to accept that.
WebRTCDataChannelZVNative::~WebRTCDataChannelZVNative() {
	if (interface) {
		interface->close(interface->context);
	}
}

int WebRTCDataChannelZVNative::get_available_packet_count() const {
	ERR_FAIL_COND_V(interface == nullptr, 0);
	return interface->get_available_packet_count(interface->context);
}

Error WebRTCDataChannelZVNative::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	// Starts at 0 so that a library that fails without writing a size still leaves a defined one
	// for the caller. Without a record, neither output is touched.
	int32_t size = 0;
	const Error err = Error(interface->get_packet(interface->context, r_buffer, &size));
	r_buffer_size = size;
	return err;
}

Error WebRTCDataChannelZVNative::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	return Error(interface->put_packet(interface->context, p_buffer, p_buffer_size));
}

int WebRTCDataChannelZVNative::get_max_packet_size() const {
	ERR_FAIL_COND_V(interface == nullptr, 0);
	return interface->get_max_packet_size(interface->context);
}

void WebRTCDataChannelZVNative::set_write_mode(WriteMode p_mode) {
	ERR_FAIL_COND(interface == nullptr);
	interface->set_write_mode(interface->context, p_mode);
}

WebRTCDataChannel::WriteMode WebRTCDataChannelZVNative::get_write_mode() const {
	ERR_FAIL_COND_V(interface == nullptr, WRITE_MODE_BINARY);
	return WriteMode(interface->get_write_mode(interface->context));
}

bool WebRTCDataChannelZVNative::was_string_packet() const {
	ERR_FAIL_COND_V(interface == nullptr, false);
	return interface->was_string_packet(interface->context);
}

WebRTCDataChannel::ChannelState WebRTCDataChannelZVNative::get_ready_state() const {
	// Reads as closed rather than connecting, so WebRTCMultiplayer::poll drops a peer with such a
	// channel instead of waiting for it.
	ERR_FAIL_COND_V(interface == nullptr, STATE_CLOSED);
	return ChannelState(interface->get_ready_state(interface->context));
}

// The library hands back the UTF-8 it was given; read as bytes, a label outside ASCII
// would not read back as it was set.
static String text_from_library(const char *p_text) {
	return p_text ? String::utf8(p_text) : String();
}

String WebRTCDataChannelZVNative::get_label() const {
	ERR_FAIL_COND_V(interface == nullptr, "");
	return text_from_library(interface->get_label(interface->context));
}

bool WebRTCDataChannelZVNative::is_ordered() const {
	ERR_FAIL_COND_V(interface == nullptr, false);
	return interface->is_ordered(interface->context);
}

int WebRTCDataChannelZVNative::get_id() const {
	ERR_FAIL_COND_V(interface == nullptr, -1);
	return interface->get_id(interface->context);
}

int WebRTCDataChannelZVNative::get_max_packet_life_time() const {
	ERR_FAIL_COND_V(interface == nullptr, -1);
	return interface->get_max_packet_life_time(interface->context);
}

int WebRTCDataChannelZVNative::get_max_retransmits() const {
	ERR_FAIL_COND_V(interface == nullptr, -1);
	return interface->get_max_retransmits(interface->context);
}

String WebRTCDataChannelZVNative::get_protocol() const {
	ERR_FAIL_COND_V(interface == nullptr, "");
	return text_from_library(interface->get_protocol(interface->context));
}

bool WebRTCDataChannelZVNative::is_negotiated() const {
	ERR_FAIL_COND_V(interface == nullptr, false);
	return interface->is_negotiated(interface->context);
}

Error WebRTCDataChannelZVNative::poll() {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	return Error(interface->poll(interface->context));
}

void WebRTCDataChannelZVNative::close() {
	ERR_FAIL_COND(interface == nullptr);
	interface->close(interface->context);
}

void webrtc_attach_data_channel_interface(void *p_object, const WebRTCDataChannelInterface *p_interface) {
	Object *object = static_cast<Object *>(p_object);
	// The address must be checked before the cast, because cast_to may only be given a live
	// object.
	ERR_FAIL_COND(!ObjectDB::instance_validate(object));
	WebRTCDataChannelZVNative *bridge = Object::cast_to<WebRTCDataChannelZVNative>(object);
	ERR_FAIL_COND(!bridge);
	// Replaces an earlier record without closing its channel; null detaches the bridge.
	bridge->set_native_interface(p_interface);
}
