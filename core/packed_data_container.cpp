/*
 * Packs a Variant tree into a byte buffer and answers lookups, sizes and iteration straight from
 * those bytes. pack_value works depth first: it reserves a container's table, appends the children
 * behind it and fills in their offsets as they become known. Reading starts at an offset, 0 for
 * the root, where the first word tells a container from a plain value. Plain values are decoded,
 * while a nested container becomes a PackedDataContainerRef, which passes its own offset to the
 * helpers the root uses. data and data_size must change together, since the readers check offsets
 * against data_size.
 */
#include "core/packed_data_container.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "core/map.h"
#include "core/sort_array.h"

// These tags stand where a plain value has the first word of its encoding, so no encoded value may
// begin with either of them.
static constexpr uint32_t TYPE_DICT = 0xFFFFFFFF;
static constexpr uint32_t TYPE_ARRAY = 0xFFFFFFFE;
// Offsets and counts are 32-bit: a buffer stays below what they can address.
static constexpr uint32_t HEADER_SIZE = 8;
static constexpr uint32_t DICT_ENTRY_SIZE = 12;

namespace {

// The block at an offset, with its count, when both lie inside the buffer; p_entry_size
// is the size of one entry of the table that follows.
bool block_fits(uint32_t p_offset, uint32_t p_count, uint32_t p_entry_size, int32_t p_size) {
	// Summed in 64 bits because the count may be damaged: 0x40000000 entries of 4 bytes are 2^32
	// bytes, which 32 bits would wrap to 0 and let through.
	uint64_t end = uint64_t(p_offset) + HEADER_SIZE + uint64_t(p_count) * p_entry_size;
	return end <= uint64_t(p_size);
}

bool word_fits(uint32_t p_offset, int32_t p_size) {
	// In 32 bits an offset of 0xFFFFFFFE plus 4 would wrap to 2 and seem to fit.
	return uint64_t(p_offset) + 4 <= uint64_t(p_size);
}

// Whether p_length more bytes after p_pos keep every offset of the buffer a 32-bit signed
// number, as the buffer's size is.
bool fits_offsets(uint32_t p_pos, uint64_t p_length) {
	return uint64_t(p_pos) + p_length <= uint64_t(INT32_MAX);
}

struct HashedKey {
	uint32_t hash = 0;
	Variant key;
};

// Keys with equal hashes may end up in any order among themselves, since a lookup goes through the
// whole run of them.
struct HashedKeyOrder {
	bool operator()(const HashedKey &p_a, const HashedKey &p_b) const { return p_a.hash < p_b.hash; }
};

} // namespace

// Decodes the value at an offset, or makes a view when a container starts there. r_err is raised
// on failure but never cleared, so the caller must set it to false first.
Variant PackedDataContainer::_get_at_ofs(uint32_t p_offset, const uint8_t *p_buf, bool &r_err) const {
	if (!word_fits(p_offset, data_size)) {
		r_err = true;
		return Variant();
	}
	uint32_t type = decode_uint32(p_buf + p_offset);
	if (type == TYPE_ARRAY || type == TYPE_DICT) {
		Ref<PackedDataContainerRef> view;
		view.create_new();
		// The view copies no bytes: it holds an offset and a reference that keeps the container
		// alive. The cast is there because Ref takes a non-const pointer, although this method is
		// const.
		view->offset = p_offset;
		view->container = Ref<PackedDataContainer>(const_cast<PackedDataContainer *>(this));
		return view;
	}
	Variant v;
	// The decoder is given only the bytes left after the offset. word_fits has already shown that
	// the offset lies below data_size, so the difference is positive.
	Error err = decode_variant(v, p_buf + p_offset, data_size - int32_t(p_offset), nullptr, false);
	if (err != OK) {
		r_err = true;
		ERR_FAIL_COND_V(err != OK, Variant());
	}
	return v;
}

// Gives 0 for an offset outside the buffer; that equals neither tag, so such an offset does not
// pass for a container.
uint32_t PackedDataContainer::_type_at_ofs(uint32_t p_offset) const {
	PoolVector<uint8_t>::Read rd = data.read();
	ERR_FAIL_COND_V(!rd.ptr(), 0);
	if (!word_fits(p_offset, data_size)) {
		return 0;
	}
	return decode_uint32(rd.ptr() + p_offset);
}

// Returns the element count of a container, 0xFFFFFFFF for a plain value, and 0 for a container
// that is empty or cannot be read. Callers that cast the result to a signed int see -1 for a plain
// value.
uint32_t PackedDataContainer::_size(uint32_t p_offset) const {
	PoolVector<uint8_t>::Read rd = data.read();
	ERR_FAIL_COND_V(!rd.ptr(), 0);
	const uint8_t *r = rd.ptr();
	if (!word_fits(p_offset, data_size)) {
		return 0;
	}
	uint32_t type = decode_uint32(r + p_offset);
	if (type != TYPE_ARRAY && type != TYPE_DICT) {
		return 0xFFFFFFFF;
	}
	// Adding 4 cannot wrap here, because the check above has shown that p_offset + 4 is at most
	// data_size.
	if (!word_fits(p_offset + 4, data_size)) {
		return 0;
	}
	uint32_t count = decode_uint32(r + p_offset + 4);
	// A count whose table does not fit in the buffer has nothing to show.
	if (!block_fits(p_offset, count, type == TYPE_ARRAY ? 4 : DICT_ENTRY_SIZE, data_size)) {
		return 0;
	}
	return count;
}

// Finds an array element by position or a dictionary value by key. The result comes from
// _get_at_ofs, so a nested container is returned as a view, and r_err follows the same rule:
// raised, never cleared.
Variant PackedDataContainer::_key_at_ofs(uint32_t p_offset, const Variant &p_key, bool &r_err) const {
	PoolVector<uint8_t>::Read rd = data.read();
	if (!rd.ptr()) {
		r_err = true;
		ERR_FAIL_COND_V(!rd.ptr(), Variant());
	}
	const uint8_t *r = rd.ptr();
	if (!word_fits(p_offset, data_size)) {
		r_err = true;
		return Variant();
	}
	uint32_t type = decode_uint32(r + p_offset);
	if (type != TYPE_ARRAY && type != TYPE_DICT) {
		r_err = true;
		return Variant();
	}
	// The 0 used when the count word is cut off is not taken for an empty container: block_fits
	// still asks for the full 8-byte header and fails.
	uint32_t count = word_fits(p_offset + 4, data_size) ? decode_uint32(r + p_offset + 4) : 0;
	if (!block_fits(p_offset, count, type == TYPE_ARRAY ? 4 : DICT_ENTRY_SIZE, data_size)) {
		r_err = true;
		return Variant();
	}

	if (type == TYPE_ARRAY) {
		// Only numbers can index an array, and a negative index is an error rather than a position
		// counted from the end.
		if (p_key.get_type() != Variant::INT && p_key.get_type() != Variant::REAL) {
			r_err = true;
			return Variant();
		}
		int32_t index = int32_t(int64_t(p_key));
		if (index < 0 || uint32_t(index) >= count) {
			r_err = true;
			return Variant();
		}
		uint32_t element = decode_uint32(r + p_offset + HEADER_SIZE + 4 * uint32_t(index));
		return _get_at_ofs(element, r, r_err);
	}

	uint32_t hash = p_key.hash();
	if (count == 0) {
		r_err = true;
		return Variant();
	}
	bool hash_seen = false;
	// With stored hashes 3, 7, 7, 9 and a key hashing to 7, the loop skips 3, compares both keys
	// under 7 and stops at 9. Keys are decoded only when their hash matches. A hash that is not in
	// the table costs a pass over all entries.
	for (uint32_t i = 0; i < count; i++) {
		const uint8_t *entry = r + p_offset + HEADER_SIZE + i * DICT_ENTRY_SIZE;
		uint32_t entry_hash = decode_uint32(entry);
		if (entry_hash != hash) {
			if (hash_seen) {
				break; // entries are sorted by hash: the run of equal hashes is over
			}
			continue;
		}
		hash_seen = true;
		bool err = false;
		Variant stored_key = _get_at_ofs(decode_uint32(entry + 4), r, err);
		if (err) {
			r_err = true;
			return Variant();
		}
		// Different keys can share a hash, so the stored key itself has the last word.
		if (stored_key == p_key) {
			return _get_at_ofs(decode_uint32(entry + 8), r, r_err);
		}
	}
	r_err = true;
	return Variant();
}

// Offsets in r_string_cache refer to r_buffer, so the two must be started empty and passed on
// together. A value that cannot be packed is replaced by nil, and the offset returned is then that
// of the nil.
uint32_t PackedDataContainer::pack_value(const Variant &p_value, Vector<uint8_t> &r_buffer,
		Map<String, uint32_t> &r_string_cache, int p_depth) {
	// The encoder refuses values nested deeper than this, and so does packing.
	if (p_depth > ENCODE_MAX_NESTING_DEPTH) {
		ERR_PRINT("Values are nested too deeply to be packed.");
		// Restarting at depth 0 lets the nil pass the depth check, which would otherwise refuse it
		// again and recurse without end.
		return pack_value(Variant(), r_buffer, r_string_cache, 0);
	}
	switch (p_value.get_type()) {
		case Variant::STRING: {
			String s = p_value;
			const Map<String, uint32_t>::Element *cached = r_string_cache.find(s);
			if (cached) {
				return cached->value();
			}
			// Recorded before the bytes are written: the current end of the buffer is where the
			// code below places the string. Should encoding fail, the nil takes that same offset,
			// and later equal strings share it.
			r_string_cache.insert(s, uint32_t(r_buffer.size()));
			[[fallthrough]];
		}
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
		case Variant::VECTOR2:
		case Variant::RECT2:
		case Variant::VECTOR3:
		case Variant::TRANSFORM2D:
		case Variant::PLANE:
		case Variant::QUAT:
		case Variant::AABB:
		case Variant::BASIS:
		case Variant::TRANSFORM:
		case Variant::COLOR:
		case Variant::NODE_PATH:
		case Variant::POOL_BYTE_ARRAY:
		case Variant::POOL_INT_ARRAY:
		case Variant::POOL_REAL_ARRAY:
		case Variant::POOL_STRING_ARRAY:
		case Variant::POOL_VECTOR2_ARRAY:
		case Variant::POOL_VECTOR3_ARRAY:
		case Variant::POOL_COLOR_ARRAY: {
			uint32_t pos = uint32_t(r_buffer.size());
			int len = 0;
			// The first call has no output buffer and only measures the length; the second, after
			// the buffer has grown, writes the bytes.
			Error err = encode_variant(p_value, nullptr, 0, len, false);
			if (err != OK || !fits_offsets(pos, uint64_t(len)) || r_buffer.resize(r_buffer.size() + len) != OK) {
				// Keeps the buffer consistent: the value that cannot be stored is nil.
				ERR_PRINT("A value could not be packed; nil is stored in its place.");
				r_buffer.resize(int(pos));
				return pack_value(Variant(), r_buffer, r_string_cache, 0);
			}
			encode_variant(p_value, r_buffer.ptrw() + pos, len, len, false);
			return pos;
		}
		case Variant::_RID:
		case Variant::OBJECT: {
			return pack_value(Variant(), r_buffer, r_string_cache, 0);
		}
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			uint32_t count = uint32_t(d.size());
			uint32_t pos = uint32_t(r_buffer.size());
			uint64_t table = HEADER_SIZE + uint64_t(count) * DICT_ENTRY_SIZE;
			// The range check comes first, so that the cast to int in the resize cannot lose bits.
			if (!fits_offsets(pos, table) || r_buffer.resize(int(pos + table)) != OK) {
				ERR_PRINT("A dictionary could not be packed; nil is stored in its place.");
				return pack_value(Variant(), r_buffer, r_string_cache, 0);
			}
			encode_uint32(TYPE_DICT, r_buffer.ptrw() + pos);
			encode_uint32(count, r_buffer.ptrw() + pos + 4);

			Vector<HashedKey> keys;
			keys.resize(int(count));
			List<Variant> key_list;
			d.get_key_list(&key_list);
			int i = 0;
			for (const List<Variant>::Element *e = key_list.front(); e; e = e->next()) {
				HashedKey &k = keys.ptrw()[i++];
				k.hash = e->get().hash();
				k.key = e->get();
			}
			// _key_at_ofs relies on this order to know where a run of equal hashes ends. It also
			// means that iterating a packed dictionary follows the hashes, not the order of the
			// original keys.
			if (keys.size() > 1) {
				IntroSorter<HashedKey, HashedKeyOrder> sorter;
				sorter.sort(keys.ptrw(), keys.size());
			}
			for (int j = 0; j < keys.size(); j++) {
				uint32_t entry = pos + HEADER_SIZE + uint32_t(j) * DICT_ENTRY_SIZE;
				encode_uint32(keys[j].hash, r_buffer.ptrw() + entry);
				// Packing a child can grow the buffer and move it. The offset is therefore kept in
				// a local first, and ptrw() is called again for each write instead of holding a
				// pointer across the recursion.
				uint32_t key_offset = pack_value(keys[j].key, r_buffer, r_string_cache, p_depth + 1);
				encode_uint32(key_offset, r_buffer.ptrw() + entry + 4);
				uint32_t value_offset = pack_value(d[keys[j].key], r_buffer, r_string_cache, p_depth + 1);
				encode_uint32(value_offset, r_buffer.ptrw() + entry + 8);
			}
			return pos;
		}
		case Variant::ARRAY: {
			Array a = p_value;
			uint32_t count = uint32_t(a.size());
			uint32_t pos = uint32_t(r_buffer.size());
			uint64_t table = HEADER_SIZE + uint64_t(count) * 4;
			if (!fits_offsets(pos, table) || r_buffer.resize(int(pos + table)) != OK) {
				ERR_PRINT("An array could not be packed; nil is stored in its place.");
				return pack_value(Variant(), r_buffer, r_string_cache, 0);
			}
			encode_uint32(TYPE_ARRAY, r_buffer.ptrw() + pos);
			encode_uint32(count, r_buffer.ptrw() + pos + 4);
			// For an array holding the string "a" twice, packed at 0, the table takes 8 + 2 * 4 =
			// 16 bytes. The first "a" is written at 16, the second is found in the cache, and both
			// table slots hold 16.
			for (uint32_t i = 0; i < count; i++) {
				uint32_t element = pack_value(a[int(i)], r_buffer, r_string_cache, p_depth + 1);
				encode_uint32(element, r_buffer.ptrw() + pos + HEADER_SIZE + i * 4);
			}
			return pos;
		}
		default: {
		}
	}
	return pack_value(Variant(), r_buffer, r_string_cache, 0);
}

// Returns OK even when parts of p_data were replaced by nil. On failure to allocate the final
// buffer, the previous contents stay as they were, since data is assigned last.
Error PackedDataContainer::pack(const Variant &p_data) {
	Vector<uint8_t> buffer;
	Map<String, uint32_t> string_cache;
	pack_value(p_data, buffer, string_cache);
	PoolVector<uint8_t> packed;
	if (packed.resize(buffer.size()) != OK) {
		ERR_FAIL_V(ERR_OUT_OF_MEMORY);
	}
	if (buffer.size() > 0) {
		// The inner scope ends the write access before packed is assigned to data.
		PoolVector<uint8_t>::Write w = packed.write();
		memcpy(w.ptr(), buffer.ptr(), size_t(buffer.size()));
	}
	data = packed;
	data_size = int32_t(packed.size());
	return OK;
}

// Takes the bytes without looking at them; damage shows up later, when a reader checks the offsets
// it meets.
void PackedDataContainer::_set_data(const PoolVector<uint8_t> &p_data) {
	data = p_data;
	data_size = int32_t(p_data.size());
}

PoolVector<uint8_t> PackedDataContainer::_get_data() const {
	return data;
}

Variant PackedDataContainer::get_keyed(const Variant &p_key, bool *r_valid) const {
	bool err = false;
	Variant ret = _key_at_ofs(0, p_key, err);
	// Without r_valid a caller cannot tell a failed lookup from a stored nil, as both return nil.
	if (r_valid) {
		*r_valid = !err;
	}
	return ret;
}

int PackedDataContainer::size() const {
	return int(_size(0));
}

// The iteration state is an array of one element that holds the current position. It is written
// through a local Array, so that Array must share its elements with the caller's for the position
// to last until the next call.
Variant PackedDataContainer::_iter_init_ofs(const Array &p_iter, uint32_t p_offset) {
	Array iter = p_iter;
	uint32_t size = _size(p_offset);
	// A plain value at the offset (size 0xFFFFFFFF) has no elements to visit either.
	if (size == 0 || size == 0xFFFFFFFF || iter.size() != 1) {
		return false;
	}
	iter[0] = int64_t(0);
	return true;
}

Variant PackedDataContainer::_iter_next_ofs(const Array &p_iter, uint32_t p_offset) {
	Array iter = p_iter;
	if (iter.size() != 1) {
		return false;
	}
	int32_t pos = int32_t(int64_t(iter[0]));
	// A plain value gives -1 here, so the test below refuses every position.
	int32_t size = int32_t(_size(p_offset));
	if (pos < 0 || pos >= size) {
		return false;
	}
	iter[0] = int64_t(pos + 1);
	// False marks the end: with 3 elements, the steps from 0 and 1 return true, and the step from
	// 2 stores 3 and returns false.
	return pos + 1 != size;
}

// Gives the element itself for an array but the key for a dictionary, whose value then takes a
// lookup by that key. A position out of range or an element that cannot be read gives nil.
Variant PackedDataContainer::_iter_get_ofs(const Variant &p_iter, uint32_t p_offset) {
	int32_t pos = int32_t(int64_t(p_iter));
	int32_t size = int32_t(_size(p_offset));
	if (pos < 0 || pos >= size) {
		return Variant();
	}
	PoolVector<uint8_t>::Read rd = data.read();
	ERR_FAIL_COND_V(!rd.ptr(), Variant());
	const uint8_t *r = rd.ptr();
	uint32_t type = decode_uint32(r + p_offset);
	bool err = false;
	// _size has checked that the whole table lies in the buffer.
	if (type == TYPE_ARRAY) {
		uint32_t element = decode_uint32(r + p_offset + HEADER_SIZE + 4 * uint32_t(pos));
		return _get_at_ofs(element, r, err);
	}
	if (type == TYPE_DICT) {
		// The extra 4 skips the hash at the start of the entry and lands on the key offset.
		uint32_t key = decode_uint32(r + p_offset + HEADER_SIZE + DICT_ENTRY_SIZE * uint32_t(pos) + 4);
		return _get_at_ofs(key, r, err);
	}
	ERR_FAIL_V(Variant());
}

Variant PackedDataContainer::_iter_init(const Array &p_iter) {
	return _iter_init_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_next(const Array &p_iter) {
	return _iter_next_ofs(p_iter, 0);
}

Variant PackedDataContainer::_iter_get(const Variant &p_iter) {
	return _iter_get_ofs(p_iter, 0);
}

void PackedDataContainer::register_methods() {
	ClassDB::bind_method("_set_data", &PackedDataContainer::_set_data);
	ClassDB::bind_method("_get_data", &PackedDataContainer::_get_data);
	ClassDB::bind_method("_iter_init", &PackedDataContainer::_iter_init);
	ClassDB::bind_method("_iter_get", &PackedDataContainer::_iter_get);
	ClassDB::bind_method("_iter_next", &PackedDataContainer::_iter_next);
	ClassDB::bind_method("pack", &PackedDataContainer::pack);
	ClassDB::bind_method("size", &PackedDataContainer::size);
	// The property carries the packed bytes as they are, so setting it restores a container
	// without packing anything again.
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::POOL_BYTE_ARRAY, "__data__"), "_set_data", "_get_data");
}

// ---- View ----

Variant PackedDataContainerRef::_iter_init(const Array &p_iter) {
	return container->_iter_init_ofs(p_iter, offset);
}

Variant PackedDataContainerRef::_iter_next(const Array &p_iter) {
	return container->_iter_next_ofs(p_iter, offset);
}

Variant PackedDataContainerRef::_iter_get(const Variant &p_iter) {
	return container->_iter_get_ofs(p_iter, offset);
}

// Tells the two kinds of view apart, since size and iteration work on both.
bool PackedDataContainerRef::_is_dictionary() const {
	return container->_type_at_ofs(offset) == TYPE_DICT;
}

int PackedDataContainerRef::size() const {
	return int(container->_size(offset));
}

Variant PackedDataContainerRef::get_keyed(const Variant &p_key, bool *r_valid) const {
	bool err = false;
	// Runs the root's search from this view's block. Offsets stored inside the block count from
	// the start of the buffer, so they need no adjustment for the view.
	Variant ret = container->_key_at_ofs(offset, p_key, err);
	if (r_valid) {
		*r_valid = !err;
	}
	return ret;
}

void PackedDataContainerRef::register_methods() {
	ClassDB::bind_method("size", &PackedDataContainerRef::size);
	ClassDB::bind_method("_iter_init", &PackedDataContainerRef::_iter_init);
	ClassDB::bind_method("_iter_get", &PackedDataContainerRef::_iter_get);
	ClassDB::bind_method("_iter_next", &PackedDataContainerRef::_iter_next);
	ClassDB::bind_method("_is_dictionary", &PackedDataContainerRef::_is_dictionary);
}
