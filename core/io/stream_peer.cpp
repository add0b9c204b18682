/*
 * Turns typed values into bytes and back over a stream, with StreamPeerBuffer as a stream held in
 * memory. The typed calls of StreamPeer end in put_data and get_data, which a concrete stream
 * supplies; multi-byte numbers pass through one pair of ordering helpers governed by big_endian,
 * so both ends must agree on that setting. Strings and variants travel as a 32-bit byte count
 * followed by their bytes, and a count is checked before memory is set aside for it.
 * StreamPeerBuffer reads and writes at a single shared cursor, so data just written is read back
 * only after a seek.
 */
#include "core/io/stream_peer.h"

#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/marshalls.h"

// The n bytes of a value in stream order.
static void encode_ordered(uint64_t p_value, int p_bytes, bool p_big_endian, uint8_t *r_buf) {
	// Built from shifts, so the result does not depend on the machine's own byte order. The
	// two-byte value 0x1234 gives 0x12, 0x34 in big-endian order (shifts 8, 0) and 0x34, 0x12 in
	// little-endian order (shifts 0, 8).
	for (int i = 0; i < p_bytes; i++) {
		const int shift = 8 * (p_big_endian ? p_bytes - 1 - i : i);
		r_buf[i] = uint8_t(p_value >> shift);
	}
}

static uint64_t decode_ordered(const uint8_t *p_buf, int p_bytes, bool p_big_endian) {
	uint64_t value = 0;
	for (int i = 0; i < p_bytes; i++) {
		// The same shifts as in encode_ordered; the two must change together or values will not
		// survive a round trip.
		const int shift = 8 * (p_big_endian ? p_bytes - 1 - i : i);
		value |= uint64_t(p_buf[i]) << shift;
	}
	return value;
}

Error StreamPeer::_put_data(const PoolByteArray &p_data) {
	const int len = p_data.size();
	// An empty array succeeds without reaching the stream, so no pointer into empty storage is
	// passed on.
	if (len == 0) {
		return OK;
	}
	PoolByteArray::Read r = p_data.read();
	return put_data(r.ptr(), len);
}

Array StreamPeer::_put_partial_data(const PoolByteArray &p_data) {
	// Scripts get a pair, the error code and then the count of bytes sent, in place of the C++
	// output parameter.
	Array ret;
	const int len = p_data.size();
	if (len == 0) {
		ret.push_back(OK);
		ret.push_back(0);
		return ret;
	}
	PoolByteArray::Read r = p_data.read();
	int sent = 0;
	const Error err = put_partial_data(r.ptr(), len, sent);
	if (err != OK) {
		// Whatever count the stream left behind, a script sees 0 next to an error.
		sent = 0;
	}
	ret.push_back(err);
	ret.push_back(sent);
	return ret;
}

Array StreamPeer::_get_data(int p_bytes) {
	Array ret;
	PoolByteArray data;
	// A negative count and a failed allocation share one answer, the error with an empty array, so
	// the pair keeps its shape.
	if (p_bytes < 0 || data.resize(p_bytes) != OK || data.size() != p_bytes) {
		ret.push_back(ERR_OUT_OF_MEMORY);
		ret.push_back(PoolByteArray());
		return ret;
	}
	Error err;
	{
		// The block ends the write access before the array is handed out. On an error the array
		// still has p_bytes entries, so the code in the first element must be looked at before the
		// data.
		PoolByteArray::Write w = data.write();
		err = get_data(w.ptr(), p_bytes);
	}
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

Array StreamPeer::_get_partial_data(int p_bytes) {
	Array ret;
	PoolByteArray data;
	if (p_bytes < 0 || data.resize(p_bytes) != OK || data.size() != p_bytes) {
		ret.push_back(ERR_OUT_OF_MEMORY);
		ret.push_back(PoolByteArray());
		return ret;
	}
	int received = 0;
	Error err;
	{
		PoolByteArray::Write w = data.write();
		err = get_partial_data(w.ptr(), p_bytes, received);
	}
	// Trims the array to what arrived: asking for 10 and receiving 4 returns 4 bytes, and an error
	// returns none. This has to follow the block above, which ends the write access before the
	// resize.
	if (err != OK) {
		data.resize(0);
	} else if (received != data.size()) {
		data.resize(received);
	}
	ret.push_back(err);
	ret.push_back(data);
	return ret;
}

bool StreamPeer::_check_length(int64_t p_length, const char *p_function, const char *p_returned) {
	// Judges a byte count, often one just read from the stream, before a buffer of that size is
	// allocated. The caller passes its own name and return text so that the report points at the
	// reading method.
	if (p_length < 0) {
		report_error(p_function, __FILE__, __LINE__, String("Condition \"p_bytes < 0\" is true. Returned: ") + p_returned);
		return false;
	}
	if (p_length > MAX_DECODE_LENGTH) {
		report_error(p_function, __FILE__, __LINE__, String("Condition \"p_bytes > MAX_DECODE_LENGTH\" is true. Returned: ") + p_returned);
		return false;
	}
	const int known = _get_known_remaining_bytes();
	// A negative answer means the stream cannot tell how much is left, and then only the fixed
	// limit applies. With 6 bytes known to remain, a count of 7 is refused and 6 passes.
	if (known >= 0 && p_length > known) {
		report_error(p_function, __FILE__, __LINE__, String("Condition \"p_bytes > get_available_bytes()\" is true. Returned: ") + p_returned);
		return false;
	}
	return true;
}

void StreamPeer::put_u8(uint8_t p_val) {
	put_data(&p_val, 1);
}

void StreamPeer::put_8(int8_t p_val) {
	// Signed writers cast to the unsigned type of the same width, which keeps the bit pattern: -1
	// is sent as 0xFF, and get_8 casts it back to -1.
	put_u8(uint8_t(p_val));
}

// Declares buf in the enclosing scope, so it can be used once per function body.
#define STREAM_PEER_PUT(m_bytes, m_value)                     \
	uint8_t buf[m_bytes];                                     \
	encode_ordered(uint64_t(m_value), m_bytes, big_endian, buf); \
	put_data(buf, m_bytes)

void StreamPeer::put_u16(uint16_t p_val) {
	STREAM_PEER_PUT(2, p_val);
}

void StreamPeer::put_16(int16_t p_val) {
	put_u16(uint16_t(p_val));
}

void StreamPeer::put_u32(uint32_t p_val) {
	STREAM_PEER_PUT(4, p_val);
}

void StreamPeer::put_32(int32_t p_val) {
	put_u32(uint32_t(p_val));
}

void StreamPeer::put_u64(uint64_t p_val) {
	STREAM_PEER_PUT(8, p_val);
}

void StreamPeer::put_64(int64_t p_val) {
	put_u64(uint64_t(p_val));
}

void StreamPeer::put_float(float p_val) {
	uint32_t bits;
	// Copies the bit pattern rather than converting the number, so the float goes through the same
	// byte ordering as a 32-bit integer and returns bit for bit in get_float.
	memcpy(&bits, &p_val, 4);
	put_u32(bits);
}

void StreamPeer::put_double(double p_val) {
	uint64_t bits;
	memcpy(&bits, &p_val, 8);
	put_u64(bits);
}

void StreamPeer::put_string(const String &p_string) {
	const int len = p_string.length();
	Vector<uint8_t> bytes;
	bytes.resize(len);
	const CharType *src = p_string.c_str();
	for (int i = 0; i < len; i++) {
		// One byte per character, so only characters 0 to 255 keep their value; put_utf8_string is
		// the form for other text.
		bytes.ptrw()[i] = uint8_t(src[i]);
	}
	put_u32(uint32_t(len));
	put_data(bytes.ptr(), len);
}

void StreamPeer::put_utf8_string(const String &p_string) {
	const ByteString cs = p_string.utf8();
	// The prefix counts encoded bytes, not characters: "é" is one character but is sent with a
	// length of 2.
	put_u32(uint32_t(cs.length()));
	put_data(reinterpret_cast<const uint8_t *>(cs.get_data()), cs.length());
}

void StreamPeer::put_var(const Variant &p_variant, bool p_full_objects) {
	int len = 0;
	// Two passes: the first, without a buffer, only measures into len; the second fills a buffer
	// of just that size. Both need the same p_full_objects, or the measured length would not fit
	// the bytes.
	encode_variant(p_variant, nullptr, 0, len, p_full_objects);
	Vector<uint8_t> buf;
	buf.resize(len);
	put_u32(uint32_t(len));
	encode_variant(p_variant, buf.ptrw(), len, len, p_full_objects);
	put_data(buf.ptr(), len);
}

// Zeroed first because get_data's result is not looked at: bytes that did not arrive count as 0.
// The macro contains the return, so it forms the whole body of a getter.
#define STREAM_PEER_GET(m_bytes)    \
	uint8_t buf[m_bytes] = {};      \
	get_data(buf, m_bytes);         \
	return decode_ordered(buf, m_bytes, big_endian)

uint8_t StreamPeer::get_u8() {
	uint8_t buf = 0;
	get_data(&buf, 1);
	return buf;
}

int8_t StreamPeer::get_8() {
	return int8_t(get_u8());
}

uint16_t StreamPeer::get_u16() {
	STREAM_PEER_GET(2);
}

int16_t StreamPeer::get_16() {
	return int16_t(get_u16());
}

uint32_t StreamPeer::get_u32() {
	STREAM_PEER_GET(4);
}

int32_t StreamPeer::get_32() {
	return int32_t(get_u32());
}

uint64_t StreamPeer::get_u64() {
	STREAM_PEER_GET(8);
}

int64_t StreamPeer::get_64() {
	return int64_t(get_u64());
}

float StreamPeer::get_float() {
	const uint32_t bits = get_u32();
	float ret;
	memcpy(&ret, &bits, 4);
	return ret;
}

double StreamPeer::get_double() {
	const uint64_t bits = get_u64();
	double ret;
	memcpy(&ret, &bits, 8);
	return ret;
}

String StreamPeer::get_string(int p_bytes) {
	if (p_bytes < 0) {
		// A negative argument, the default for scripts, means that the length comes from the
		// stream, as put_string writes it. Given a count of 0 or more, no prefix is read.
		p_bytes = get_32();
	}
	if (!_check_length(p_bytes, __FUNCTION__, "String()")) {
		return String();
	}
	Vector<uint8_t> buf;
	// One byte more than is read, for the zero that stops the scan below when the data holds none.
	Error err = buf.resize(p_bytes + 1);
	ERR_FAIL_COND_V(err != OK, String());
	err = get_data(buf.ptrw(), p_bytes);
	ERR_FAIL_COND_V(err != OK, String());
	buf.ptrw()[p_bytes] = 0;
	// One character per byte, up to the first zero byte; bytes above 127 are the
	// characters 128 to 255, never negative code points.
	int len = 0;
	while (buf[len]) {
		len++;
	}
	String ret;
	// The extra element is the string's terminator. An empty result returns here, before any
	// storage is made for it.
	if (len == 0 || ret.resize(len + 1) != OK) {
		return String();
	}
	CharType *dst = ret.ptrw();
	for (int i = 0; i < len; i++) {
		dst[i] = CharType(buf[i]);
	}
	dst[len] = 0;
	return ret;
}

String StreamPeer::get_utf8_string(int p_bytes) {
	if (p_bytes < 0) {
		// Reads the prefix of put_utf8_string as signed, so a stored 0xFFFFFFFF becomes -1 and
		// _check_length turns it down.
		p_bytes = get_32();
	}
	if (!_check_length(p_bytes, __FUNCTION__, "String()")) {
		return String();
	}
	Vector<uint8_t> buf;
	Error err = buf.resize(p_bytes);
	ERR_FAIL_COND_V(err != OK, String());
	err = get_data(buf.ptrw(), p_bytes);
	ERR_FAIL_COND_V(err != OK, String());
	String ret;
	// The length is passed along because this buffer, unlike the one in get_string, has no
	// terminating zero.
	ret.parse_utf8(reinterpret_cast<const char *>(buf.ptr()), p_bytes);
	return ret;
}

Variant StreamPeer::get_var(bool p_allow_objects) {
	// Takes the prefix written by put_var; there is no argument to override it. A failure from
	// here on gives a null Variant, which looks the same as a stored null.
	const int len = get_32();
	if (!_check_length(len, __FUNCTION__, "Variant()")) {
		return Variant();
	}
	Vector<uint8_t> buf;
	Error err = buf.resize(len);
	ERR_FAIL_COND_V(err != OK, Variant());
	err = get_data(buf.ptrw(), len);
	ERR_FAIL_COND_V(err != OK, Variant());
	Variant ret;
	// Decoding is bounded by len, the bytes really read. Whether objects may be decoded is the
	// caller's choice, and scripts get false unless they ask for it.
	err = decode_variant(ret, buf.ptr(), len, nullptr, p_allow_objects, false);
	ERR_FAIL_COND_V(err != OK, Variant());
	return ret;
}

void StreamPeer::register_methods() {
	// Scripts reach the underscore forms under the plain names, since the C++ versions work on raw
	// pointers and output parameters. The trailing values further down are the defaults for
	// arguments a script leaves out.
	ClassDB::bind_method("put_data", &StreamPeer::_put_data);
	ClassDB::bind_method("put_partial_data", &StreamPeer::_put_partial_data);
	ClassDB::bind_method("get_data", &StreamPeer::_get_data);
	ClassDB::bind_method("get_partial_data", &StreamPeer::_get_partial_data);
	ClassDB::bind_method("get_available_bytes", &StreamPeer::get_available_bytes);
	ClassDB::bind_method("set_big_endian", &StreamPeer::set_big_endian);
	ClassDB::bind_method("is_big_endian_enabled", &StreamPeer::is_big_endian_enabled);
	ClassDB::bind_method("put_8", &StreamPeer::put_8);
	ClassDB::bind_method("put_u8", &StreamPeer::put_u8);
	ClassDB::bind_method("put_16", &StreamPeer::put_16);
	ClassDB::bind_method("put_u16", &StreamPeer::put_u16);
	ClassDB::bind_method("put_32", &StreamPeer::put_32);
	ClassDB::bind_method("put_u32", &StreamPeer::put_u32);
	ClassDB::bind_method("put_64", &StreamPeer::put_64);
	ClassDB::bind_method("put_u64", &StreamPeer::put_u64);
	ClassDB::bind_method("put_float", &StreamPeer::put_float);
	ClassDB::bind_method("put_double", &StreamPeer::put_double);
	ClassDB::bind_method("put_string", &StreamPeer::put_string);
	ClassDB::bind_method("put_utf8_string", &StreamPeer::put_utf8_string);
	ClassDB::bind_method("put_var", &StreamPeer::put_var, false);
	ClassDB::bind_method("get_8", &StreamPeer::get_8);
	ClassDB::bind_method("get_u8", &StreamPeer::get_u8);
	ClassDB::bind_method("get_16", &StreamPeer::get_16);
	ClassDB::bind_method("get_u16", &StreamPeer::get_u16);
	ClassDB::bind_method("get_32", &StreamPeer::get_32);
	ClassDB::bind_method("get_u32", &StreamPeer::get_u32);
	ClassDB::bind_method("get_64", &StreamPeer::get_64);
	ClassDB::bind_method("get_u64", &StreamPeer::get_u64);
	ClassDB::bind_method("get_float", &StreamPeer::get_float);
	ClassDB::bind_method("get_double", &StreamPeer::get_double);
	ClassDB::bind_method("get_string", &StreamPeer::get_string, -1);
	ClassDB::bind_method("get_utf8_string", &StreamPeer::get_utf8_string, -1);
	ClassDB::bind_method("get_var", &StreamPeer::get_var, false);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::BOOL, "big_endian"), "set_big_endian", "is_big_endian_enabled");
}

// ---- StreamPeerBuffer ----

int StreamPeerBuffer::_get_known_remaining_bytes() const {
	// Clamped because resize can shrink the data below the cursor, and _check_length would read a
	// negative result as "unknown" and skip its test.
	const int left = data.size() - pointer;
	return left > 0 ? left : 0;
}

Error StreamPeerBuffer::put_data(const uint8_t *p_data, int p_bytes) {
	if (p_bytes <= 0) {
		return OK;
	}
	// Summed in 64 bits: the cursor may stand anywhere up to the largest size, and a sum
	// that wrapped would skip the growth and write past the end.
	const int64_t end = int64_t(pointer) + p_bytes;
	// Bytes already there are overwritten, and the array grows only for the part beyond its end.
	// With size 10 and the cursor at 8, writing 5 bytes gives an end of 13, so the size becomes 13
	// and the cursor stops there.
	if (end > data.size()) {
		ERR_FAIL_COND_V_MSG(end > INT32_MAX, ERR_OUT_OF_MEMORY, "A write past the largest size a stream peer buffer can hold.");
		const Error err = data.resize(int(end));
		ERR_FAIL_COND_V_MSG(err != OK, err, "The stream peer buffer could not grow to take the write.");
	}
	// Taken after the resize, which may move the storage.
	PoolByteArray::Write w = data.write();
	memcpy(&w[pointer], p_data, p_bytes);
	pointer += p_bytes;
	return OK;
}

Error StreamPeerBuffer::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	const Error err = put_data(p_data, p_bytes);
	r_sent = err == OK ? p_bytes : 0;
	return err;
}

Error StreamPeerBuffer::get_data(uint8_t *p_buffer, int p_bytes) {
	int received = 0;
	get_partial_data(p_buffer, p_bytes, received);
	// A short read has still copied what was left and moved the cursor: with 2 bytes left and 5
	// asked for, 2 are consumed and the error is returned.
	if (received != p_bytes) {
		return ERR_INVALID_PARAMETER;
	}
	return OK;
}

Error StreamPeerBuffer::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	// The smaller of what is left and what was asked for. With size 10, the cursor at 8 and 5
	// asked for, count is 2.
	int count = data.size() - pointer;
	if (p_bytes < count) {
		count = p_bytes;
	}
	// Covers the end of the data, a cursor beyond it and a request for nothing. It is not an error
	// here: the caller tells by r_received being 0.
	if (count < 1) {
		r_received = 0;
		return OK;
	}
	PoolByteArray::Read r = data.read();
	memcpy(p_buffer, r.ptr() + pointer, count);
	pointer += count;
	r_received = count;
	return OK;
}

int StreamPeerBuffer::get_available_bytes() const {
	return data.size() - pointer;
}

void StreamPeerBuffer::seek(int p_pos) {
	ERR_FAIL_COND(p_pos < 0);
	// A position equal to the size is allowed; it is where a following write appends.
	ERR_FAIL_COND(p_pos > data.size());
	pointer = p_pos;
}

void StreamPeerBuffer::resize(int p_size) {
	// The cursor stays where it is, even when the new size lies below it.
	data.resize(p_size);
}

void StreamPeerBuffer::set_data_array(const PoolByteArray &p_data) {
	data = p_data;
	// Reading starts over, as the old position has no meaning in the new data.
	pointer = 0;
}

void StreamPeerBuffer::clear() {
	data.resize(0);
	pointer = 0;
}

Ref<StreamPeerBuffer> StreamPeerBuffer::duplicate() const {
	Ref<StreamPeerBuffer> spb;
	spb.create_new();
	// Only the bytes are passed on; this buffer's cursor and byte order are not, so a caller that
	// needs them must set them on the new one.
	spb->data = data;
	return spb;
}

void StreamPeerBuffer::register_methods() {
	ClassDB::bind_method("seek", &StreamPeerBuffer::seek);
	ClassDB::bind_method("get_size", &StreamPeerBuffer::get_size);
	ClassDB::bind_method("get_position", &StreamPeerBuffer::get_position);
	ClassDB::bind_method("resize", &StreamPeerBuffer::resize);
	ClassDB::bind_method("set_data_array", &StreamPeerBuffer::set_data_array);
	ClassDB::bind_method("get_data_array", &StreamPeerBuffer::get_data_array);
	ClassDB::bind_method("clear", &StreamPeerBuffer::clear);
	ClassDB::bind_method("duplicate", &StreamPeerBuffer::duplicate);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::POOL_BYTE_ARRAY, "data_array"), "set_data_array", "get_data_array");
}
