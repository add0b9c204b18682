#ifndef ZARVO_HASHFUNCS_H
#define ZARVO_HASHFUNCS_H

// Hash functions shared by the hash tables, the string types and the value layer, and the
// default hasher and comparator of HashMap.

#include <type_traits>

#include "core/typedefs.h"

// djb2 over 8-bit text: each byte enters as a signed value, the way text is widened into
// String, so that a text and the String made from it hash alike.
static _FORCE_INLINE_ uint32_t hash_djb2(const char *p_cstr) {
	uint32_t hash = 5381;
	if (!p_cstr) {
		return hash;
	}
	const signed char *chr = reinterpret_cast<const signed char *>(p_cstr);
	int32_t c;
	while ((c = *chr++)) {
		hash = ((hash << 5) + hash) + uint32_t(c); // hash * 33 + c
	}
	return hash;
}

static _FORCE_INLINE_ uint32_t hash_djb2_buffer(const uint8_t *p_buff, int p_len, uint32_t p_prev = 5381) {
	uint32_t hash = p_prev;
	for (int i = 0; i < p_len; i++) {
		hash = ((hash << 5) + hash) + p_buff[i];
	}
	return hash;
}

static _FORCE_INLINE_ uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
	return ((p_prev << 5) + p_prev) + p_in;
}

static _FORCE_INLINE_ uint32_t hash_djb2_one_64(uint64_t p_in, uint32_t p_prev = 5381) {
	return uint32_t(((uint64_t(p_prev) << 5) + p_prev) + p_in);
}

// The 64-bit mixing hash of integers, object ids and object pointers. The bucket of a key
// is the low bits of its hash, so every input bit must reach them: keys that differ only
// in high bits (ids, aligned addresses) would otherwise share one chain.
static _FORCE_INLINE_ uint32_t hash_one_uint64(uint64_t p_int) {
	uint64_t v = p_int;
	v = (~v) + (v << 18); // v = (v << 18) - v - 1
	v = v ^ (v >> 31);
	v = v * 21; // v = (v + (v << 2)) + (v << 4)
	v = v ^ (v >> 11);
	v = v + (v << 6);
	v = v ^ (v >> 22);
	return uint32_t(v);
}

// The same 64-to-32-bit mix under the name the value hashes use.
static _FORCE_INLINE_ uint32_t hash_mix64(uint64_t p_int) {
	return hash_one_uint64(p_int);
}

// One step of a value hash over a floating-point number (32-bit floats are widened
// exactly first): p_prev * 33 plus the mix of the number's bits. Both zeros hash alike,
// and so does every NaN, so that keys equal under the value key equality (which holds
// +0.0 equal to -0.0 and NaN equal to NaN) hash alike.
static _FORCE_INLINE_ uint32_t hash_one_float(double p_value, uint32_t p_prev = 5381) {
	uint64_t bits;
	if (p_value == 0.0) {
		bits = 0;
	} else if (p_value != p_value) {
		bits = 0x7FF8000000000000ULL;
	} else {
		__builtin_memcpy(&bits, &p_value, sizeof(bits));
	}
	return ((p_prev << 5) + p_prev) + hash_mix64(bits);
}

// Hashes of the key types. Every integer goes through the 64-bit mixing hash; pointers
// hash their address, matching the identity comparison of the default comparator; types
// with a hash() of their own use it (String: djb2 of its characters; StringName: the hash
// stored in its interned record, 0 for the empty name), which keeps this header free of
// their includes.
struct HashMapHasherDefault {
	template <class T>
	static _FORCE_INLINE_ uint32_t hash(T *p_pointer) { return hash_one_uint64(uint64_t(uintptr_t(p_pointer))); }

	// Signed values are sign-extended first, so -1 hashes alike at every width.
	template <class T, typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value, int>::type = 0>
	static _FORCE_INLINE_ uint32_t hash(T p_int) { return hash_one_uint64(uint64_t(p_int)); }

	template <class T>
	static _FORCE_INLINE_ auto hash(const T &p_value) -> decltype(uint32_t(p_value.hash())) { return p_value.hash(); }
};

template <class T>
struct HashMapComparatorDefault {
	static _FORCE_INLINE_ bool compare(const T &p_lhs, const T &p_rhs) { return p_lhs == p_rhs; }
};

#endif // ZARVO_HASHFUNCS_H
