/*
 * Finds a translation by hashing the source text's UTF-8 bytes twice: get_message calls
 * message_hash with the default seed to pick a slot, then with the bucket's own seed to pick an
 * entry. The entry's bytes are converted directly or go through smaz_decompress first. The arrays
 * arrive through _set one property at a time, so sizes are compared anew in each lookup. A miss
 * and an entry that points outside the arrays both give an empty StringName.
 */
#include "core/compressed_translation.h"

#include <cstring>

#include "core/class_db.h"
#include "core/local_vector.h"
#include "core/smaz_codebook.h"

uint32_t PHashTranslation::message_hash(uint32_t p_seed, const char *p_bytes, int p_len) {
	// Seed 0 selects the default, so a bucket with a stored seed of 0 compares against the
	// first-level hash itself. With seed 1, the text "A" (0x41) gives 0x01000193 ^ 0x41 =
	// 0x010001D2.
	uint32_t d = p_seed ? p_seed : 0x01000193u;
	for (int i = 0; i < p_len; i++) {
		// Byte 0xC3 enters as 0xFFFFFFC3 and flips the upper 24 bits too; tables hashed with
		// unsigned bytes would miss non-ASCII texts.
		d = (d * 0x01000193u) ^ uint32_t(int32_t(int8_t(p_bytes[i])));
	}
	return d;
}

int PHashTranslation::smaz_decompress(const uint8_t *p_in, int p_in_len, uint8_t *p_out, int p_capacity) {
	int in = 0;
	int out = 0;
	while (in < p_in_len) {
		const int c = p_in[in];
		if (c == 254) {
			if (in + 1 >= p_in_len || out >= p_capacity) {
				break;
			}
			p_out[out++] = p_in[in + 1];
			in += 2;
		} else if (c == 255) {
			if (in + 1 >= p_in_len) {
				break;
			}
			// The length byte holds the count less one: 255, 2, a, b, c copies three bytes and
			// advances five.
			const int len = p_in[in + 1] + 1;
			// A run that does not fit whole is dropped, not cut, and ends the decoding.
			if (in + 2 + len > p_in_len || p_capacity - out < len) {
				break;
			}
			memcpy(p_out + out, p_in + in + 2, len);
			out += len;
			in += 2 + len;
		} else {
			const SmazEntry &entry = smaz_codebook[c];
			if (p_capacity - out < entry.length) {
				break;
			}
			memcpy(p_out + out, entry.text, entry.length);
			out += entry.length;
			in++;
		}
	}
	return out;
}

StringName PHashTranslation::get_message(const StringName &p_src_text) const {
	const int slots = hash_table.size();
	// Also keeps the modulo below from dividing by zero.
	if (slots == 0) {
		return StringName();
	}
	const ByteString text = String(p_src_text).utf8();
	const char *bytes = text.get_data();
	const int len = text.length();

	PoolIntArray::Read ht = hash_table.read();
	PoolIntArray::Read bt = bucket_table.read();
	PoolByteArray::Read st = strings.read();

	// An element of -1 reads as 0xFFFFFFFF, the mark of an unused slot.
	const uint32_t slot = uint32_t(ht[message_hash(0, bytes, len) % uint32_t(slots)]);
	if (slot == 0xFFFFFFFFu) {
		return StringName();
	}
	const uint64_t buckets = uint64_t(bucket_table.size());
	// Both header elements must exist: of 10 elements, slot 8 passes and slot 9 does not. The sum
	// is 64-bit so that a large slot cannot wrap.
	if (uint64_t(slot) + 2 > buckets) {
		return StringName();
	}
	// A negative count skips the loop; one that is too large is stopped by the check on each
	// entry.
	const int32_t entries = bt[slot];
	const uint32_t h2 = message_hash(uint32_t(bt[slot + 1]), bytes, len);
	for (int32_t k = 0; k < entries; k++) {
		const uint64_t at = uint64_t(slot) + 2 + 4 * uint64_t(k);
		if (at + 4 > buckets) {
			break;
		}
		if (uint32_t(bt[at]) != h2) {
			continue;
		}
		const uint64_t offset = uint32_t(bt[at + 1]);
		const uint64_t stored_size = uint32_t(bt[at + 2]);
		const uint64_t text_size = uint32_t(bt[at + 3]);
		if (offset + stored_size > uint64_t(strings.size())) {
			return StringName();
		}
		if (stored_size == 0) {
			return StringName();
		}
		const uint8_t *stored = st.ptr() + offset;
		// Equal sizes are the only mark of plain text, so a compressed form must differ in size
		// from its text.
		if (stored_size == text_size) {
			// Decoding stops at a zero byte as well.
			const void *zero = memchr(stored, 0, stored_size);
			const int plain = zero ? int(static_cast<const uint8_t *>(zero) - stored) : int(stored_size);
			return StringName(String::utf8(reinterpret_cast<const char *>(stored), plain));
		}
		// The stated size bounds the output, and so does what the input can decode to.
		const uint64_t capacity = text_size < stored_size * SMAZ_LONGEST_ENTRY ? text_size : stored_size * SMAZ_LONGEST_ENTRY;
		LocalArray<uint8_t> decoded;
		// The extra element gives the array storage even when the stated size is 0.
		decoded.resize(uint32_t(capacity) + 1);
		const int written = smaz_decompress(stored, int(stored_size), decoded.ptr(), int(capacity));
		// Only the written bytes are searched; decoding may have stopped short of the capacity.
		const void *zero = memchr(decoded.ptr(), 0, written);
		const int used = zero ? int(static_cast<const uint8_t *>(zero) - decoded.ptr()) : written;
		return StringName(String::utf8(reinterpret_cast<const char *>(decoded.ptr()), used));
	}
	return StringName();
}

void PHashTranslation::generate(const Ref<Translation> &p_from) {
	(void)p_from;
}

bool PHashTranslation::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "hash_table") {
		hash_table = p_value;
	} else if (name == "bucket_table") {
		bucket_table = p_value;
	} else if (name == "strings") {
		strings = p_value;
	} else if (name != "load_from") {
		// load_from is accepted without effect; other names are refused.
		return false;
	}
	return true;
}

bool PHashTranslation::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "hash_table") {
		r_ret = hash_table;
	} else if (name == "bucket_table") {
		r_ret = bucket_table;
	} else if (name == "strings") {
		r_ret = strings;
	} else {
		return false;
	}
	return true;
}

void PHashTranslation::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, "hash_table"));
	p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, "bucket_table"));
	p_list->push_back(PropertyInfo(Variant::POOL_BYTE_ARRAY, "strings"));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "load_from", PROPERTY_HINT_RESOURCE_TYPE, "Translation", PROPERTY_USAGE_EDITOR));
}

void PHashTranslation::register_methods() {
	ClassDB::bind_method("generate", &PHashTranslation::generate);
}
