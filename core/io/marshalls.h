#ifndef ZARVO_MARSHALLS_H
#define ZARVO_MARSHALLS_H

// The binary encoding of values: one self-describing run of little-endian bytes per value,
// shared by the binary project settings, stream and packet peers, stored files, the
// multiplayer layer and the remote debugger. Every value, nested ones included, takes a
// multiple of 4 bytes and starts with a header word: the type number in bits 0-7, and in
// bit 16 the flag of the wide int, the double, or an object sent by id.
//
// Bytes from outside are trusted for nothing: every length, count and offset is checked
// against the bytes left before it is used, nesting is limited, and whole objects are
// built only when the caller allows it (and get a script only when it asks for that too).

#include <cstring>

#include "core/reference.h"
#include "core/variant.h"

// ---- Little-endian byte helpers ----

static inline unsigned int encode_uint16(uint16_t p_uint, uint8_t *p_arr) {
	p_arr[0] = uint8_t(p_uint & 0xFF);
	p_arr[1] = uint8_t(p_uint >> 8);
	return sizeof(uint16_t);
}

static inline unsigned int encode_uint32(uint32_t p_uint, uint8_t *p_arr) {
	for (int i = 0; i < 4; i++) {
		p_arr[i] = uint8_t((p_uint >> (i * 8)) & 0xFF);
	}
	return sizeof(uint32_t);
}

static inline unsigned int encode_uint64(uint64_t p_uint, uint8_t *p_arr) {
	for (int i = 0; i < 8; i++) {
		p_arr[i] = uint8_t((p_uint >> (i * 8)) & 0xFF);
	}
	return sizeof(uint64_t);
}

static inline unsigned int encode_float(float p_float, uint8_t *p_arr) {
	uint32_t bits;
	memcpy(&bits, &p_float, sizeof(bits));
	return encode_uint32(bits, p_arr);
}

static inline unsigned int encode_double(double p_double, uint8_t *p_arr) {
	uint64_t bits;
	memcpy(&bits, &p_double, sizeof(bits));
	return encode_uint64(bits, p_arr);
}

static inline uint16_t decode_uint16(const uint8_t *p_arr) {
	return uint16_t(p_arr[0] | (uint16_t(p_arr[1]) << 8));
}

static inline uint32_t decode_uint32(const uint8_t *p_arr) {
	uint32_t u = 0;
	for (int i = 3; i >= 0; i--) {
		u = (u << 8) | p_arr[i];
	}
	return u;
}

static inline uint64_t decode_uint64(const uint8_t *p_arr) {
	uint64_t u = 0;
	for (int i = 7; i >= 0; i--) {
		u = (u << 8) | p_arr[i];
	}
	return u;
}

static inline float decode_float(const uint8_t *p_arr) {
	const uint32_t bits = decode_uint32(p_arr);
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

static inline double decode_double(const uint8_t *p_arr) {
	const uint64_t bits = decode_uint64(p_arr);
	double d;
	memcpy(&d, &bits, sizeof(d));
	return d;
}

// What the decoder hands over for an object that arrived as an id: the receiver decides
// whether and how that id is looked up.
// Registered with the class registry as "EncodedObjectAsID" (register_class).
class EncodedObjectAsID : public Reference {
	ZARVO_CLASS(EncodedObjectAsID, Reference);

	ObjectID id = 0;

protected:
	// Binds the two methods and the one property, "object_id", over them.
	static void register_methods();

public:
	void set_object_id(ObjectID p_id);
	ObjectID get_object_id() const;

	// Adds the class to the class registry, once the registry knows Reference.
	static void register_class();
};

// Values nested deeper than this (containers, whole objects) are refused.
static constexpr int ENCODE_MAX_NESTING_DEPTH = 256;

// Reads one value from p_len bytes. On OK, r_variant holds it and r_len (when given) the
// bytes it took; on failure r_variant is unchanged. p_allow_objects lets whole objects be
// built from the bytes; p_allow_script lets such an object's "script" property be set. A
// whole object that is not counted (not a Reference) belongs to the receiver of the value.
Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len = nullptr,
		bool p_allow_objects = false, bool p_allow_script = false);

// Writes p_variant into r_buffer, which holds p_buffer_len bytes, or, with a null r_buffer,
// only measures it. r_len receives the encoded length in both modes. p_full_objects sends
// objects whole (class name and stored properties) instead of by id. A buffer too small
// for the value gives ERR_INVALID_PARAMETER and no byte past its end.
Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int p_buffer_len, int &r_len, bool p_full_objects = false);

#endif // ZARVO_MARSHALLS_H
