/*
 * Carries values and byte arrays as packets, and frames packets over a byte stream. The base class
 * turns values into bytes and back and leaves transport to the virtual get_packet and put_packet.
 * The stream version pulls ready bytes through a staging buffer into a ring, cuts packets out of
 * the ring by their length prefix, and sends each packet behind a prefix of its own. That staging
 * buffer also holds the packet handed to the caller, so a later call that polls may overwrite it.
 */
#include "core/io/packet_peer.h"

#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/marshalls.h"
#include "core/project_settings.h"

// ---- PacketPeer ----

Error PacketPeer::get_packet_array(PoolByteArray &r_buffer) {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	const Error err = get_packet(&buffer, buffer_size);
	if (err != OK) {
		return err;
	}
	// Sized before the empty case returns, so an empty packet also clears what the caller's array
	// held.
	r_buffer.resize(buffer_size);
	if (buffer_size == 0) {
		return OK;
	}
	PoolByteArray::Write w = r_buffer.write();
	memcpy(w.ptr(), buffer, buffer_size);
	return OK;
}

Error PacketPeer::put_packet_array(const PoolByteArray &p_buffer) {
	const int len = p_buffer.size();
	// An empty array counts as sent, but nothing reaches put_packet.
	if (len == 0) {
		return OK;
	}
	PoolByteArray::Read r = p_buffer.read();
	return put_packet(r.ptr(), len);
}

Error PacketPeer::get_var(Variant &r_variant, bool p_allow_objects) {
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	const Error err = get_packet(&buffer, buffer_size);
	if (err != OK) {
		return err;
	}
	// Decoded at once, while the packet's bytes are still valid.
	return decode_variant(r_variant, buffer, buffer_size, nullptr, p_allow_objects || allow_object_decoding, false);
}

Error PacketPeer::put_var(const Variant &p_packet, bool p_full_objects) {
	const bool full = p_full_objects || allow_object_decoding;
	int len = 0;
	// The first pass has no buffer and only measures the encoded length, so the bound is checked
	// before memory is taken.
	Error err = encode_variant(p_packet, nullptr, 0, len, full);
	if (err != OK) {
		return err;
	}
	ERR_FAIL_COND_V(len > encode_buffer_max_size, ERR_OUT_OF_MEMORY);
	if (encode_buffer.size() < len) {
		// Emptied first, since the old bytes are about to be overwritten anyway. A 300-byte value
		// makes the buffer 512 bytes, a later one of 400 reuses it, and one of 600 grows it to
		// 1024.
		encode_buffer.resize(0);
		err = encode_buffer.resize(int(next_power_of_2(uint32_t(len))));
		ERR_FAIL_COND_V(err != OK, ERR_OUT_OF_MEMORY);
	}
	PoolByteArray::Write w = encode_buffer.write();
	err = encode_variant(p_packet, w.ptr(), len, len, full);
	ERR_FAIL_COND_V(err != OK, err);
	// Sends len bytes, not the whole buffer, which is often larger than the value.
	return put_packet(w.ptr(), len);
}

void PacketPeer::set_encode_buffer_max_size(int p_max_size) {
	ERR_FAIL_COND(p_max_size < 1024);
	ERR_FAIL_COND(p_max_size > 256 * 1024 * 1024);
	// As the bound is itself a power of two, rounding an accepted length up in put_var cannot
	// exceed it. A request for 1025 gives 2048.
	encode_buffer_max_size = int(next_power_of_2(uint32_t(p_max_size)));
	encode_buffer.resize(0);
}

Variant PacketPeer::_bnd_get_var(bool p_allow_objects) {
	Variant var;
	const Error err = get_var(var, p_allow_objects);
	// A script gets a null value on failure. last_get_error is left alone, so get_packet_error
	// does not tell about this call.
	ERR_FAIL_COND_V(err != OK, Variant());
	return var;
}

PoolByteArray PacketPeer::_get_packet() {
	PoolByteArray raw;
	// Keeps the error aside because the return value is the array: an empty one may mean an empty
	// packet or a failure, and get_packet_error tells which.
	last_get_error = get_packet_array(raw);
	return raw;
}

Error PacketPeer::_put_packet(const PoolByteArray &p_buffer) {
	return put_packet_array(p_buffer);
}

void PacketPeer::register_methods() {
	// Scripts get the wrappers that return their result, in place of the C++ methods with pointers
	// and output parameters.
	ClassDB::bind_method("get_var", &PacketPeer::_bnd_get_var, false);
	ClassDB::bind_method("put_var", &PacketPeer::put_var, false);
	ClassDB::bind_method("get_packet", &PacketPeer::_get_packet);
	ClassDB::bind_method("put_packet", &PacketPeer::_put_packet);
	ClassDB::bind_method("get_packet_error", &PacketPeer::get_packet_error);
	ClassDB::bind_method("get_available_packet_count", &PacketPeer::get_available_packet_count);
	ClassDB::bind_method("set_allow_object_decoding", &PacketPeer::set_allow_object_decoding);
	ClassDB::bind_method("is_object_decoding_allowed", &PacketPeer::is_object_decoding_allowed);
	ClassDB::bind_method("get_encode_buffer_max_size", &PacketPeer::get_encode_buffer_max_size);
	ClassDB::bind_method("set_encode_buffer_max_size", &PacketPeer::set_encode_buffer_max_size);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "encode_buffer_max_size"), "set_encode_buffer_max_size", "get_encode_buffer_max_size");
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::BOOL, "allow_object_decoding"), "set_allow_object_decoding", "is_object_decoding_allowed");
}

// ---- PacketPeerStream ----

// The shift of the smallest power of two at or above p_size (0 for sizes up to 1).
static int power_of_2_shift(uint32_t p_size) {
	int shift = 0;
	// For 1000 the loop stops at 10, as 1024 is the first power that suffices. The limit of 31
	// ends it for sizes above 2^31, where a shift by 32 would be undefined.
	while ((uint32_t(1) << shift) < p_size && shift < 31) {
		shift++;
	}
	return shift;
}

// The largest po2 whose doubled ring the ring type still holds.
static constexpr int PACKET_STREAM_MAX_PO2 = 29;

PacketPeerStream::PacketPeerStream() {
	int po2 = 16;
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (ps && ps->has_setting("network/limits/packet_peer_stream/max_buffer_po2")) {
		po2 = int(ps->get_setting("network/limits/packet_peer_stream/max_buffer_po2"));
	}
	// With the default of 16 both buffers take 65536 bytes, which leaves 65532 for the payload
	// after the prefix, and the ring is sized for 131072.
	po2 = CLAMP(po2, 0, PACKET_STREAM_MAX_PO2);
	ring_buffer.resize(po2 + 1);
	input_buffer.resize(1 << po2);
	output_buffer.resize(1 << po2);
}

Error PacketPeerStream::_poll_buffer() const {
	ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	int read = 0;
	int space = ring_buffer.space_left();
	// The staging area is smaller than the ring; pull at most what it holds.
	if (space > input_buffer.size()) {
		space = input_buffer.size();
	}
	const Error err = peer->get_partial_data(input_buffer.ptrw(), space, read);
	if (err != OK) {
		return err;
	}
	if (read == 0) {
		return OK;
	}
	// The read was limited to the ring's free space, so a short write means its accounting is
	// broken.
	const int w = ring_buffer.write(input_buffer.ptr(), read);
	ERR_FAIL_COND_V(w != read, ERR_BUG);
	return OK;
}

static uint32_t decode_prefix(const uint8_t *p_bytes) {
	// Each byte is widened before its shift, so the top one cannot run into an int's sign bit.
	// Bytes 44, 1, 0, 0 give 300.
	return uint32_t(p_bytes[0]) | (uint32_t(p_bytes[1]) << 8) | (uint32_t(p_bytes[2]) << 16) | (uint32_t(p_bytes[3]) << 24);
}

// Walks the prefixes by copying them, so nothing is consumed. With 12 bytes gathered, a prefix of
// 3 and its payload leave 5; the next prefix leaves 1, and if it announces 5 the walk stops with a
// count of 1.
int PacketPeerStream::get_available_packet_count() const {
	_poll_buffer();
	uint8_t lbuf[4];
	int remaining = ring_buffer.data_left();
	int offset = 0;
	int count = 0;
	while (remaining >= 4) {
		ring_buffer.copy(lbuf, offset, 4);
		const uint32_t len = decode_prefix(lbuf);
		remaining -= 4;
		offset += 4;
		if (len > uint32_t(remaining)) {
			break;
		}
		remaining -= int(len);
		offset += int(len);
		count++;
	}
	return count;
}

bool PacketPeerStream::is_next_packet_oversized() const {
	if (peer.is_null()) {
		return false;
	}
	_poll_buffer();
	if (ring_buffer.data_left() < 4) {
		return false;
	}
	uint8_t lbuf[4];
	ring_buffer.copy(lbuf, 0, 4);
	return decode_prefix(lbuf) > uint32_t(get_input_buffer_max_size());
}

Error PacketPeerStream::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	// The result is ignored so that packets already gathered can still be read after the stream
	// fails.
	_poll_buffer();

	int remaining = ring_buffer.data_left();
	ERR_FAIL_COND_V(remaining < 4, ERR_UNAVAILABLE);
	uint8_t lbuf[4];
	ring_buffer.copy(lbuf, 0, 4);
	const uint32_t len = decode_prefix(lbuf);
	// A length no packet of these settings can have: the framing is broken, and waiting
	// for more bytes would only fill the ring for ever.
	ERR_FAIL_COND_V(len > uint32_t(get_input_buffer_max_size()), ERR_INVALID_DATA);
	remaining -= 4;
	ERR_FAIL_COND_V(remaining < (int)len, ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(input_buffer.size() < (int)len, ERR_UNAVAILABLE);

	// Consumption starts only here. The failures above leave the prefix in the ring, so a later
	// call looks at the same packet again.
	ring_buffer.advance_read(4);
	ring_buffer.read(input_buffer.ptrw(), int(len));
	*r_buffer = input_buffer.ptr();
	r_buffer_size = int(len);
	return OK;
}

Error PacketPeerStream::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(peer.is_null(), ERR_UNCONFIGURED);
	const Error err = _poll_buffer();
	if (err != OK) {
		return err;
	}
	// An empty packet is not framed: the call succeeds and the stream gets nothing.
	if (p_buffer_size == 0) {
		return OK;
	}
	ERR_FAIL_COND_V(p_buffer_size < 0, ERR_INVALID_PARAMETER);
	// Computed in 64 bits so that the sum cannot wrap; reported as the plain sum it checks.
	if (int64_t(p_buffer_size) + 4 > output_buffer.size()) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_buffer_size + 4 > output_buffer.size()\" is true. Returned: ERR_INVALID_PARAMETER");
		return ERR_INVALID_PARAMETER;
	}

	uint8_t *out = output_buffer.ptrw();
	const uint32_t len = uint32_t(p_buffer_size);
	// Lowest byte first, matching decode_prefix: a length of 300 is written as 44, 1, 0, 0.
	out[0] = uint8_t(len);
	out[1] = uint8_t(len >> 8);
	out[2] = uint8_t(len >> 16);
	out[3] = uint8_t(len >> 24);
	memcpy(&out[4], p_buffer, p_buffer_size);
	return peer->put_data(out, p_buffer_size + 4);
}

int PacketPeerStream::get_max_packet_size() const {
	return output_buffer.size();
}

void PacketPeerStream::set_stream_peer(const Ref<StreamPeer> &p_peer) {
	// Setting the same stream again must keep a partly gathered packet, or the framing would be
	// lost.
	if (p_peer == peer) {
		return;
	}
	ring_buffer.advance_read(ring_buffer.data_left());
	peer = p_peer;
}

void PacketPeerStream::set_input_buffer_max_size(int p_max_size) {
	ERR_FAIL_COND(p_max_size < 0);
	// Refused while unread bytes wait in the ring.
	ERR_FAIL_COND(ring_buffer.data_left());
	// Adds room for the prefix before rounding up: 1000 becomes 1004 and then 1024, so the getter
	// reports 1020.
	const int po2 = power_of_2_shift(uint32_t(p_max_size) + 4);
	ERR_FAIL_COND(po2 > PACKET_STREAM_MAX_PO2);
	ring_buffer.resize(po2 + 1);
	input_buffer.resize(1 << po2);
}

void PacketPeerStream::set_output_buffer_max_size(int p_max_size) {
	// Widened so that adding 4 to the largest int cannot overflow. Results of zero or less drop
	// the buffer, after which put_packet rejects every packet that is not empty.
	const int64_t wanted = int64_t(p_max_size) + 4;
	if (wanted <= 0) {
		output_buffer.resize(0);
		return;
	}
	const int po2 = power_of_2_shift(uint32_t(wanted));
	ERR_FAIL_COND(po2 > PACKET_STREAM_MAX_PO2);
	output_buffer.resize(1 << po2);
}

void PacketPeerStream::register_methods() {
	ClassDB::bind_method("set_stream_peer", &PacketPeerStream::set_stream_peer);
	ClassDB::bind_method("get_stream_peer", &PacketPeerStream::get_stream_peer);
	ClassDB::bind_method("set_input_buffer_max_size", &PacketPeerStream::set_input_buffer_max_size);
	ClassDB::bind_method("set_output_buffer_max_size", &PacketPeerStream::set_output_buffer_max_size);
	ClassDB::bind_method("get_input_buffer_max_size", &PacketPeerStream::get_input_buffer_max_size);
	ClassDB::bind_method("get_output_buffer_max_size", &PacketPeerStream::get_output_buffer_max_size);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "input_buffer_max_size"), "set_input_buffer_max_size", "get_input_buffer_max_size");
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "output_buffer_max_size"), "set_output_buffer_max_size", "get_output_buffer_max_size");
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::OBJECT, "stream_peer", PROPERTY_HINT_RESOURCE_TYPE, "StreamPeer", 0), "set_stream_peer", "get_stream_peer");
}
