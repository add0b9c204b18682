#ifndef ZARVO_STREAM_PEER_H
#define ZARVO_STREAM_PEER_H

#include "core/array.h"
#include "core/pool_arrays.h"
#include "core/reference.h"

// A byte stream to another party. put_data and get_data block until every byte has gone
// or arrived; the partial forms move what they can without blocking.
//
// On top of the raw operations sit typed values: fixed-width numbers, length-prefixed
// strings and length-prefixed encoded values, little-endian unless big_endian is set.
// big_endian flips the numbers and the length prefixes, never an encoded value's bytes.
class StreamPeer : public Reference {
	ZARVO_CLASS(StreamPeer, Reference);

	bool big_endian = false;

	Error _put_data(const PoolByteArray &p_data);
	Array _put_partial_data(const PoolByteArray &p_data);
	Array _get_data(int p_bytes);
	Array _get_partial_data(int p_bytes);
	// A length read from the stream, refused when it is negative, above the limit or
	// above what the stream is known to hold.
	// p_returned names the empty value the caller gives back, for the report.
	bool _check_length(int64_t p_length, const char *p_function, const char *p_returned);

protected:
	static void register_methods();
	// The bytes a reader can still get, for streams that know it (a buffer); -1 when only
	// the other side knows.
	virtual int _get_known_remaining_bytes() const { return -1; }

public:
	// The largest string or encoded value a reader accepts from a length prefix, so a
	// corrupt or hostile prefix cannot make it allocate gigabytes.
	static constexpr int MAX_DECODE_LENGTH = 64 * 1024 * 1024;

	virtual Error put_data(const uint8_t *p_data, int p_bytes) = 0;
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) = 0;
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) = 0;
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) = 0;
	virtual int get_available_bytes() const = 0;

	void set_big_endian(bool p_enable) { big_endian = p_enable; }
	bool is_big_endian_enabled() const { return big_endian; }

	// Each number goes out in one put_data call; a failed write is not reported.
	void put_8(int8_t p_val);
	void put_u8(uint8_t p_val);
	void put_16(int16_t p_val);
	void put_u16(uint16_t p_val);
	void put_32(int32_t p_val);
	void put_u32(uint32_t p_val);
	void put_64(int64_t p_val);
	void put_u64(uint64_t p_val);
	void put_float(float p_val);
	void put_double(double p_val);
	// Low 8 bits of each character.
	void put_string(const String &p_string);
	void put_utf8_string(const String &p_string);
	void put_var(const Variant &p_variant, bool p_full_objects = false);

	// Each number comes in through one get_data call; after a failed read the value
	// carries no meaning.
	uint8_t get_u8();
	int8_t get_8();
	uint16_t get_u16();
	int16_t get_16();
	uint32_t get_u32();
	int32_t get_32();
	uint64_t get_u64();
	int64_t get_64();
	float get_float();
	double get_double();
	// A negative p_bytes reads a 32-bit length first.
	String get_string(int p_bytes = -1);
	String get_utf8_string(int p_bytes = -1);
	// Objects are built only when p_allow_objects is set, and never get a script.
	Variant get_var(bool p_allow_objects = false);

	StreamPeer() {}
};

// A stream over a growable byte array with one cursor: writes overwrite or append at the
// cursor, reads take bytes from the cursor to the end.
class StreamPeerBuffer : public StreamPeer {
	ZARVO_CLASS(StreamPeerBuffer, StreamPeer);

	PoolByteArray data;
	int pointer = 0;

protected:
	static void register_methods();
	virtual int _get_known_remaining_bytes() const override;

public:
	virtual Error put_data(const uint8_t *p_data, int p_bytes) override;
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) override;
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	virtual int get_available_bytes() const override;

	void seek(int p_pos);
	int get_size() const { return data.size(); }
	int get_position() const { return pointer; }
	// The cursor stays where it is, even beyond the new end.
	void resize(int p_size);
	void set_data_array(const PoolByteArray &p_data);
	PoolByteArray get_data_array() const { return data; }
	void clear();
	// Shares the bytes (copy on write); the copy starts at 0, little-endian.
	Ref<StreamPeerBuffer> duplicate() const;

	StreamPeerBuffer() {}
};

#endif // ZARVO_STREAM_PEER_H
