#ifndef ZARVO_VARIANT_ORDERED_TABLE_H
#define ZARVO_VARIANT_ORDERED_TABLE_H

// The entries of a Dictionary: values keyed by values, kept in the order in which their
// keys were first inserted. Keys are told apart by Variant::hash and Variant::deep_equal.
//
// Entries live in blocks that never move. Block c holds 4 << c entries, so a table of n
// entries needs about log2(n) allocations instead of one per entry, and the address of a
// key or value stays valid until its entry is erased or the table is cleared, however
// many entries come after it. Each entry is one cache line. The order is a doubly linked
// list through the entries; an erased entry goes on a free list and is reused by a later
// insertion, which still goes last in the order.
//
// Keys are found through an open-addressing index of (hash, entry number) slots, probed
// linearly from a position taken from the top bits of hash * 2^32/phi, so that keys with
// regular hashes (consecutive ints, multiples of a power of two) spread over the whole
// index. The index is kept at most half full: a lookup reads about one slot, comparing
// the stored hash before it touches any key, and an absent key stops at the first empty
// slot. Erasure shifts the slots that follow back instead of leaving tombstones, and
// growth moves slots only, so no key is hashed twice. Nothing walks the index: the order
// of the entries never depends on it.
//
// All storage is freed when the last entry goes. While entries remain, the blocks stay:
// a table that shrank keeps its room for the entries to come.
//
// Keys and values are destroyed only after the table is consistent again (erase, clear),
// so a destructor that reaches back into the same dictionary finds it in a valid state.

#include "core/variant.h"

class VariantOrderedTable {
public:
	static constexpr uint32_t NONE = 0xFFFFFFFFu;

	struct alignas(64) Entry {
		Variant key;
		Variant value;
		uint32_t prev; // the entry before this one in the order, NONE for the first
		uint32_t next; // the entry after it, NONE for the last; the next free entry when free
	};

private:
	struct Slot {
		uint32_t hash;
		uint32_t entry; // entry number + 1; 0 marks an empty slot
	};

	static constexpr uint32_t FIRST_BLOCK_SHIFT = 2; // the first block holds 4 entries
	static constexpr uint32_t MIN_SLOT_POWER = 3;

	// One array of 2 * block_capacity words. The first half holds each block's base: the
	// address entry number 0 would have if the block reached back that far, so that entry
	// number n of block c lies at blocks[c] + n * sizeof(Entry) (entry numbers are
	// indexes + 1, the numbers the slots hold). The second half holds the blocks'
	// allocations, in which the entries start on a cache line.
	uintptr_t *blocks = nullptr;
	uint32_t block_count = 0;
	uint32_t block_capacity = 0;
	uint32_t used = 0; // entries ever handed out: the constructed ones
	uint32_t count = 0;
	uint32_t free_head = NONE;
	uint32_t first = NONE;
	uint32_t last = NONE;
	Slot *slots = nullptr;
	uint32_t slot_mask = 0;
	uint8_t slot_shift = 0; // 32 - log2(slot count)

	// The top bits of hash * 2^32/phi. A home that kept close hashes close would walk
	// dense int keys in order, but their long runs of full slots would then make every
	// other key that lands in one probe to its end.
	static _FORCE_INLINE_ uint32_t _home(uint32_t p_hash, uint8_t p_shift) { return (p_hash * 0x9E3779B1u) >> p_shift; }
	// The block of entry number p_number (index + 1): block c holds the indexes from
	// 4 * (2^c - 1) on.
	static _FORCE_INLINE_ uint32_t _block_of_number(uint32_t p_number) {
		return uint32_t(31 ^ __builtin_clz((p_number + (1u << FIRST_BLOCK_SHIFT) - 1) >> FIRST_BLOCK_SHIFT));
	}
	static _FORCE_INLINE_ Entry &_numbered_in(const uintptr_t *p_blocks, uint32_t p_number) {
		return *reinterpret_cast<Entry *>(p_blocks[_block_of_number(p_number)] + uintptr_t(p_number) * sizeof(Entry));
	}

	static _FORCE_INLINE_ Entry &_entry_in(const uintptr_t *p_blocks, uint32_t p_index) { return _numbered_in(p_blocks, p_index + 1); }

	// The entry whose key p_equal accepts among those hashed p_hash, and its slot; null
	// when there is none.
	template <class Equal>
	_FORCE_INLINE_ Entry *_probe(uint32_t p_hash, const Equal &p_equal, uint32_t &r_pos) const {
		if (!slots) {
			return nullptr;
		}
		uint32_t pos = _home(p_hash, slot_shift);
		while (true) {
			const Slot s = slots[pos];
			if (s.entry == 0) {
				return nullptr;
			}
			if (s.hash == p_hash) {
				Entry &e = _numbered_in(blocks, s.entry);
				if (p_equal(e.key)) {
					r_pos = pos;
					return &e;
				}
			}
			pos = (pos + 1) & slot_mask;
		}
	}

	// Int keys, the most common ones, are hashed and compared inline, with the results of
	// Variant::hash and Variant::deep_equal; every other key goes through those two, out
	// of line.
	_FORCE_INLINE_ Entry *_find(const Variant &p_key, uint32_t &r_hash, uint32_t &r_pos) const {
		if (p_key.type == Variant::INT) {
			const int64_t key = p_key._data._int;
			r_hash = uint32_t(uint64_t(key));
			return _probe(r_hash, [key](const Variant &p_stored) { return p_stored.type == Variant::INT && p_stored._data._int == key; }, r_pos);
		}
		return _find_other(p_key, r_hash, r_pos);
	}
	Entry *_find_other(const Variant &p_key, uint32_t &r_hash, uint32_t &r_pos) const;

	// p_from's value goes to r_to (Nil), and p_from becomes Nil.
	static void _move(Variant &p_from, Variant &r_to);
	Entry *_insert(const Variant &p_key, uint32_t p_hash);
	void _remove_slot(uint32_t p_pos);
	bool _grow_index();
	uint32_t _take_entry();

public:
	_FORCE_INLINE_ Entry &entry(uint32_t p_index) const { return _entry_in(blocks, p_index); }

	_FORCE_INLINE_ Entry *find(const Variant &p_key) const {
		uint32_t hash;
		uint32_t pos;
		return _find(p_key, hash, pos);
	}

	// The value of the key; a missing key is first inserted, last, with a Nil value.
	_FORCE_INLINE_ Variant &get_or_insert(const Variant &p_key) {
		uint32_t hash;
		uint32_t pos;
		Entry *e = _find(p_key, hash, pos);
		return e ? e->value : _insert(p_key, hash)->value;
	}

	// False, and nothing changes, when the key is absent.
	bool erase(const Variant &p_key);
	void clear();

	_FORCE_INLINE_ Entry *front() const { return first == NONE ? nullptr : &entry(first); }
	_FORCE_INLINE_ Entry *next(const Entry *p_entry) const { return p_entry->next == NONE ? nullptr : &entry(p_entry->next); }

	_FORCE_INLINE_ int size() const { return int(count); }
	_FORCE_INLINE_ bool empty() const { return count == 0; }

	VariantOrderedTable() {}
	~VariantOrderedTable() { clear(); }
	VariantOrderedTable(const VariantOrderedTable &) = delete;
	VariantOrderedTable &operator=(const VariantOrderedTable &) = delete;
};

#endif // ZARVO_VARIANT_ORDERED_TABLE_H
