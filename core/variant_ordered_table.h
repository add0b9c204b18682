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
// Keys are found through an open-addressing index of (hash, entry number) slots. A key's
// first slot is its hash's low bits, so consecutive ints (and texts that differ in their
// last character) sit in consecutive slots, next to their entries' order, and walking
// them walks memory in order. After a taken slot the probe jumps: slot = slot * 5 + 1 +
// the hash shifted right by 5 more bits each time, which soon brings every bit of the hash
// in (keys whose low bits agree, multiples of a power of two, part at once) and then
// visits every slot. The index is kept at most half full, counting the marks that erased
// keys leave, so a lookup reads about one slot, comparing the stored hash before it
// touches any key, and an absent key stops at the first empty slot. Rebuilding moves
// slots only, so no key is hashed twice. Nothing walks the index: the order of the
// entries never depends on it.
//
// All storage is freed when the last entry goes. While entries remain, the blocks and the
// index keep their size: a table that shrank keeps its room for the entries to come.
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
	// Eight bytes, so that the index of a large table stays small: its memory is what
	// large tables spend most of their time waiting for. The entry is found from its
	// number through the (small, cached) block table.
	struct Slot {
		uint32_t hash;
		uint32_t entry; // entry number (index + 1); EMPTY or ERASED
	};
	static constexpr uint32_t EMPTY = 0;
	// An erased key's slot: probes go on past it, insertions may take it.
	static constexpr uint32_t ERASED = 0xFFFFFFFFu;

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
	uint32_t erased_slots = 0;
	// No entry was erased since the table was last empty: the entries are those numbered
	// from 0 to used - 1, and the order is theirs. Walking them is then a walk through
	// the blocks, with no link to wait for.
	bool in_index_order = true;

	// The probe of the index. Linear probing from the low bits would make a run of
	// consecutive keys a wall that every other key landing in it walks to its end.
	struct Probe {
		uint32_t pos;
		uint32_t perturb;
		_FORCE_INLINE_ Probe(uint32_t p_hash, uint32_t p_mask) :
				pos(p_hash & p_mask), perturb(p_hash) {}
		_FORCE_INLINE_ void next(uint32_t p_mask) {
			perturb >>= 5;
			pos = (pos * 5 + perturb + 1) & p_mask;
		}
	};
	// The block of entry number p_number (index + 1): block c holds the indexes from
	// 4 * (2^c - 1) on.
	static _FORCE_INLINE_ uint32_t _block_of_number(uint32_t p_number) {
		return uint32_t(31 ^ __builtin_clz((p_number + (1u << FIRST_BLOCK_SHIFT) - 1) >> FIRST_BLOCK_SHIFT));
	}
	static _FORCE_INLINE_ Entry &_numbered_in(const uintptr_t *p_blocks, uint32_t p_number) {
		return *reinterpret_cast<Entry *>(p_blocks[_block_of_number(p_number)] + uintptr_t(p_number) * sizeof(Entry));
	}

	static _FORCE_INLINE_ Entry &_entry_in(const uintptr_t *p_blocks, uint32_t p_index) { return _numbered_in(p_blocks, p_index + 1); }

	// Calls p_func on every entry of the storage given, in the order.
	template <class F>
	static _FORCE_INLINE_ void _walk(const uintptr_t *p_blocks, uint32_t p_used, uint32_t p_first, bool p_in_index_order, F &p_func) {
		if (!p_in_index_order) {
			for (uint32_t i = p_first; i != NONE; i = _entry_in(p_blocks, i).next) {
				p_func(_entry_in(p_blocks, i));
			}
			return;
		}
		uint32_t index = 0;
		for (uint32_t c = 0; index < p_used; c++) {
			// Block c ends before index 4 * (2^(c+1) - 1); its entries lie side by side.
			const uint32_t block_end = MIN(p_used, ((uint32_t(2) << c) - 1) << FIRST_BLOCK_SHIFT);
			Entry *e = &_entry_in(p_blocks, index);
			for (; index < block_end; index++, e++) {
				p_func(*e);
			}
		}
	}

	// The entry whose key p_equal accepts among those hashed p_hash, and its slot; null
	// when there is none.
	template <class Equal>
	_FORCE_INLINE_ Entry *_probe(uint32_t p_hash, const Equal &p_equal, uint32_t &r_pos) const {
		if (!slots) {
			return nullptr;
		}
		Probe probe(p_hash, slot_mask);
		while (true) {
			const Slot s = slots[probe.pos];
			// One test for the common case, a slot of this hash holding a key: the
			// entry numbers of keys, less one, lie below those of EMPTY and ERASED.
			if (s.hash == p_hash && s.entry - 1 < ERASED - 1) {
				Entry &e = _numbered_in(blocks, s.entry);
				if (p_equal(e.key)) {
					r_pos = probe.pos;
					return &e;
				}
			} else if (s.entry == EMPTY) {
				return nullptr;
			}
			probe.next(slot_mask);
		}
	}

	// Int keys, the most common ones, are found inline, through the hasher and comparator
	// that hash containers of values use (which take ints without a call); every other
	// key goes through Variant::hash and Variant::deep_equal, out of line.
	_FORCE_INLINE_ Entry *_find(const Variant &p_key, uint32_t &r_hash, uint32_t &r_pos) const {
		if (p_key.type == Variant::INT) {
			r_hash = VariantHasher::hash(p_key);
			return _probe(
					r_hash, [&p_key](const Variant &p_stored) { return VariantComparator::compare(p_key, p_stored); }, r_pos);
		}
		return _find_other(p_key, r_hash, r_pos);
	}
	Entry *_find_other(const Variant &p_key, uint32_t &r_hash, uint32_t &r_pos) const;
	// Text keys compare as String does, which is what Variant::deep_equal does for them
	// after its dispatch.
	struct TextEqual;
	// p_from's value goes to r_to (Nil), and p_from becomes Nil.
	static void _move(Variant &p_from, Variant &r_to);
	Entry *_insert(const Variant &p_key, uint32_t p_hash);
	// A new index with room for the next key: larger, or the same size without the
	// erased marks.
	bool _rebuild_index();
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

	// The same for a text key whose String::hash the caller already has (a reader that
	// worked it out while it read the text).
	Variant &get_or_insert_text(const Variant &p_key, uint32_t p_text_hash);

	// False, and nothing changes, when the key is absent.
	bool erase(const Variant &p_key);
	void clear();

	// Calls p_func(entry) for every entry, in the order. p_func must not add or erase
	// entries.
	template <class F>
	_FORCE_INLINE_ void for_each(F &&p_func) const {
		_walk(blocks, used, first, in_index_order, p_func);
	}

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
