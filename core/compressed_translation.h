#ifndef ZARVO_COMPRESSED_TRANSLATION_H
#define ZARVO_COMPRESSED_TRANSLATION_H

// A translation whose messages live in three flat arrays made elsewhere: a first-level
// hash table, a table of buckets and one byte array of translated texts, each plain
// UTF-8 or Smaz-compressed. A lookup hashes the source text once, follows one slot to a
// bucket and compares 32-bit hashes there: source texts are not stored, so a message is
// recognised by its hashes alone.
//
// A bucket, starting at the element a slot names: its entry count, the seed of its
// second hash (0: the default), then per entry the second hash of the source text, the
// text's byte offset in strings, the bytes it occupies there, and the bytes of its UTF-8
// form (equal to the stored size for plain text).
//
// The arrays come from stored resources: every index, count and offset in them is
// checked before it is followed, and a lookup that would leave an array finds nothing.

#include "core/pool_arrays.h"
#include "core/translation.h"

class PHashTranslation : public Translation {
	ZARVO_CLASS(PHashTranslation, Translation);

	PoolIntArray hash_table;
	PoolIntArray bucket_table;
	PoolByteArray strings;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void register_methods();

public:
	// FNV-style hash of the bytes, each byte sign-extended.
	static uint32_t message_hash(uint32_t p_seed, const char *p_bytes, int p_len);
	// Decodes Smaz codes into at most p_capacity bytes; returns the count written.
	static int smaz_decompress(const uint8_t *p_in, int p_in_len, uint8_t *p_out, int p_capacity);

	StringName get_message(const StringName &p_src_text) const override;
	// The arrays are made elsewhere; this leaves them as they are.
	void generate(const Ref<Translation> &p_from);

	PHashTranslation() {}
};

#endif // ZARVO_COMPRESSED_TRANSLATION_H
