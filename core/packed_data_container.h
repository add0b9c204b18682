#ifndef ZARVO_PACKED_DATA_CONTAINER_H
#define ZARVO_PACKED_DATA_CONTAINER_H

// A tree of arrays and dictionaries packed into one flat byte buffer, read back by offset
// without unpacking: nested arrays and dictionaries come back as light views into the
// same buffer.
//
// Layout (little-endian, offsets from the start of the buffer, the root at 0): an array
// block is the tag 0xFFFFFFFE, a count n and n element offsets; a dictionary block is the
// tag 0xFFFFFFFF, a count n and n entries of (key hash, key offset, value offset) in
// ascending order of the unsigned hash; anything else is one value in the binary encoding
// of values. Equal strings are stored once.
//
// The buffer may come from a resource file: every offset and count read from it is
// checked against its size, so a damaged buffer only gives invalid keys and nil values.

#include "core/pool_vector.h"
#include "core/resource.h"

class PackedDataContainer : public Resource {
	ZARVO_CLASS(PackedDataContainer, Resource);

	friend class PackedDataContainerRef;

	PoolVector<uint8_t> data;
	int32_t data_size = 0;

	Variant _iter_init_ofs(const Array &p_iter, uint32_t p_offset);
	Variant _iter_next_ofs(const Array &p_iter, uint32_t p_offset);
	Variant _iter_get_ofs(const Variant &p_iter, uint32_t p_offset);

	Variant _get_at_ofs(uint32_t p_offset, const uint8_t *p_buf, bool &r_err) const;
	uint32_t _type_at_ofs(uint32_t p_offset) const;
	uint32_t _size(uint32_t p_offset) const;
	Variant _key_at_ofs(uint32_t p_offset, const Variant &p_key, bool &r_err) const;

protected:
	static void register_methods();

	void _set_data(const PoolVector<uint8_t> &p_data);
	PoolVector<uint8_t> _get_data() const;

	Variant _iter_init(const Array &p_iter);
	Variant _iter_next(const Array &p_iter);
	Variant _iter_get(const Variant &p_iter);

public:
	// Appends one value to the buffer and returns its offset.
	static uint32_t pack_value(const Variant &p_value, Vector<uint8_t> &r_buffer, Map<String, uint32_t> &r_string_cache,
			int p_depth = 0);

	Variant get_keyed(const Variant &p_key, bool *r_valid = nullptr) const override;

	// Replaces the buffer with the packing of p_data. Objects and server handles are
	// stored as nil.
	Error pack(const Variant &p_data);
	// The element count of the root, or -1 when the root is a plain value.
	int size() const;

	PackedDataContainer() = default;
};

class PackedDataContainerRef : public Reference {
	ZARVO_CLASS(PackedDataContainerRef, Reference);

	friend class PackedDataContainer;

	uint32_t offset = 0;
	Ref<PackedDataContainer> container;

protected:
	static void register_methods();

	Variant _iter_init(const Array &p_iter);
	Variant _iter_next(const Array &p_iter);
	Variant _iter_get(const Variant &p_iter);
	bool _is_dictionary() const;

public:
	Variant get_keyed(const Variant &p_key, bool *r_valid = nullptr) const override;
	int size() const;

	PackedDataContainerRef() = default;
};

#endif // ZARVO_PACKED_DATA_CONTAINER_H
