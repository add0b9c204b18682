/*
 * Gives data channels their script interface and works out the size of their inbound buffer. The
 * constructor reads the buffer setting once, turns it into an exponent through
 * buffer_exponent_for_kb and stores it, so a later change of the setting reaches only channels
 * made afterwards. The remaining behaviour is pure virtual and comes from the subclass.
 */
#include "modules/webrtc/webrtc_data_channel.h"

#include "core/class_db.h"
#include "core/project_settings.h"

// Counts the bits of p_kb - 1, so an exact power of two is not rounded up to the next one: 64
// gives 63, 6 bits, exponent 16 (64 KiB), while 65 gives 64, 7 bits, exponent 17 (128 KiB). Values
// of 1 or less, negative ones included, give 10, which is 1 KiB.
int32_t WebRTCDataChannel::buffer_exponent_for_kb(int64_t p_kb) {
	int32_t bits = 0;
	for (uint64_t rest = uint64_t(p_kb > 1 ? p_kb - 1 : 0); rest; rest >>= 1) {
		bits++;
	}
	return bits + 10;
}

WebRTCDataChannel::WebRTCDataChannel() {
	// Stays in force when there are no project settings or the value is not a number.
	int64_t kb = 64;
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		const Variant value = settings->get_setting("network/limits/webrtc/max_channel_in_buffer_kb");
		if (value.get_type() == Variant::INT || value.get_type() == Variant::REAL) {
			kb = int64_t(value);
		}
	}
	receive_buffer_exponent = buffer_exponent_for_kb(kb);
}

// The pointers name virtual methods, so a call from a script lands in the override of the actual
// object.
void WebRTCDataChannel::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("poll", &WebRTCDataChannel::poll);
	ClassDB::bind_method("close", &WebRTCDataChannel::close);
	ClassDB::bind_method("was_string_packet", &WebRTCDataChannel::was_string_packet);
	ClassDB::bind_method("set_write_mode", &WebRTCDataChannel::set_write_mode);
	ClassDB::bind_method("get_write_mode", &WebRTCDataChannel::get_write_mode);
	ClassDB::bind_method("get_ready_state", &WebRTCDataChannel::get_ready_state);
	ClassDB::bind_method("get_label", &WebRTCDataChannel::get_label);
	ClassDB::bind_method("is_ordered", &WebRTCDataChannel::is_ordered);
	ClassDB::bind_method("get_id", &WebRTCDataChannel::get_id);
	ClassDB::bind_method("get_max_packet_life_time", &WebRTCDataChannel::get_max_packet_life_time);
	ClassDB::bind_method("get_max_retransmits", &WebRTCDataChannel::get_max_retransmits);
	ClassDB::bind_method("get_protocol", &WebRTCDataChannel::get_protocol);
	ClassDB::bind_method("is_negotiated", &WebRTCDataChannel::is_negotiated);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "write_mode", PROPERTY_HINT_ENUM), "set_write_mode", "get_write_mode");

	ClassDB::bind_integer_constant(cls, "WriteMode", "WRITE_MODE_TEXT", WRITE_MODE_TEXT);
	ClassDB::bind_integer_constant(cls, "WriteMode", "WRITE_MODE_BINARY", WRITE_MODE_BINARY);
	ClassDB::bind_integer_constant(cls, "ChannelState", "STATE_CONNECTING", STATE_CONNECTING);
	ClassDB::bind_integer_constant(cls, "ChannelState", "STATE_OPEN", STATE_OPEN);
	ClassDB::bind_integer_constant(cls, "ChannelState", "STATE_CLOSING", STATE_CLOSING);
	ClassDB::bind_integer_constant(cls, "ChannelState", "STATE_CLOSED", STATE_CLOSED);
}
