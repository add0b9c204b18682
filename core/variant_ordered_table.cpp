#include "core/variant_ordered_table.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/os/memory.h"
#include "core/ustring.h"

namespace {

// Large tables touch their index and their last blocks page after page as they fill, and
// on small pages the faults that back them cost more than the writes. Their whole huge
// pages are offered to the system as such: the same bytes, backed in fewer, larger steps.
// Smaller blocks are left alone, so that small tables take no more memory than they use.
void advise_large_block(void *p_block, size_t p_bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
	constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
	if (p_bytes < 2 * HUGE_PAGE) {
		return;
	}
	const uintptr_t begin = (uintptr_t(p_block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
	const uintptr_t end = (uintptr_t(p_block) + p_bytes) & ~(HUGE_PAGE - 1);
	if (end > begin) {
		// Advice only: a refusal leaves the block as it is.
		madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_HUGEPAGE);
	}
#else
	(void)p_block;
	(void)p_bytes;
#endif
}

} // namespace

void VariantOrderedTable::_move(Variant &p_from, Variant &r_to) {
	// A payload is plain bytes that own what they point at (the value's own release
	// works on a copy of them): moving the bytes moves the ownership, with no count
	// taken or given back.
	r_to.type = p_from.type;
	r_to._data = p_from._data;
	p_from.type = Variant::NIL;
	p_from._data = Variant::Payload();
}

struct VariantOrderedTable::TextEqual {
	const String &text;
	_FORCE_INLINE_ bool operator()(const Variant &p_stored) const { return p_stored.type == Variant::STRING && *p_stored._payload<String>() == text; }
};

VariantOrderedTable::Entry *VariantOrderedTable::_find_other(const Variant &p_key, uint32_t &r_hash, uint32_t &r_pos) const {
	if (p_key.type == Variant::STRING) {
		// Text keys, the next most common, hash as String does, which is what
		// Variant::hash does for them after its dispatch.
		const String &text = *p_key._payload<String>();
		r_hash = text.hash();
		return _probe(r_hash, TextEqual{ text }, r_pos);
	}
	r_hash = p_key.hash();
	return _probe(
			r_hash, [&p_key](const Variant &p_stored) { return p_stored.deep_equal(p_key); }, r_pos);
}

Variant &VariantOrderedTable::get_or_insert_text(const Variant &p_key, uint32_t p_text_hash) {
	uint32_t pos;
	Entry *e = _probe(p_text_hash, TextEqual{ *p_key._payload<String>() }, pos);
	return e ? e->value : _insert(p_key, p_text_hash)->value;
}

VariantOrderedTable::Entry *VariantOrderedTable::_insert(const Variant &p_key, uint32_t p_hash) {
	// Room first, so that a failed allocation leaves the table as it was.
	if (!slots || uint64_t(count + erased_slots + 1) * 2 > uint64_t(slot_mask) + 1) {
		// Without a new index the old one still serves while one slot stays empty, which
		// is what ends every probe; the allocator has reported the failure.
		if (!_rebuild_index() && (!slots || count + erased_slots + 1 >= slot_mask + 1)) {
			fatal_stop();
		}
	}
	const uint32_t index = _take_entry();
	Entry &e = entry(index);
	e.key = p_key;
	e.prev = last;
	e.next = NONE;
	if (last != NONE) {
		entry(last).next = index;
	} else {
		first = index;
	}
	last = index;

	// The key is absent: the first slot free of a key takes it.
	Probe probe(p_hash, slot_mask);
	while (slots[probe.pos].entry != EMPTY && slots[probe.pos].entry != ERASED) {
		probe.next(slot_mask);
	}
	if (slots[probe.pos].entry == ERASED) {
		erased_slots--;
	}
	slots[probe.pos].hash = p_hash;
	slots[probe.pos].entry = index + 1;
	count++;
	return &e;
}

bool VariantOrderedTable::_rebuild_index() {
	// Twice the size while the keys fill more than a quarter of it; otherwise the same
	// size, rid of the erased marks that filled it. Either way the index is at most a
	// quarter full again, and as many insertions or erasures as it then has free half
	// slots pass before the next rebuild.
	const uint64_t old_size = slots ? uint64_t(slot_mask) + 1 : 0;
	uint64_t new_size = uint64_t(1) << MIN_SLOT_POWER;
	if (slots) {
		new_size = (uint64_t(count) + 1) * 4 > old_size ? old_size * 2 : old_size;
	}
	if (new_size > (uint64_t(1) << 31)) {
		return false; // Entry numbers are 32-bit: the index is as large as it gets.
	}
	Slot *new_slots = new_array<Slot>(size_t(new_size));
	if (unlikely(!new_slots)) {
		return false;
	}
	advise_large_block(new_slots, size_t(new_size) * sizeof(Slot));
	for (uint64_t i = 0; i < new_size; i++) {
		new_slots[i].hash = 0;
		new_slots[i].entry = EMPTY;
	}
	const uint32_t new_mask = uint32_t(new_size - 1);
	// The stored hashes place the slots again: no key is read.
	for (uint64_t i = 0; i < old_size; i++) {
		const Slot s = slots[i];
		if (s.entry == EMPTY || s.entry == ERASED) {
			continue;
		}
		Probe probe(s.hash, new_mask);
		while (new_slots[probe.pos].entry != EMPTY) {
			probe.next(new_mask);
		}
		new_slots[probe.pos] = s;
	}
	if (slots) {
		free_array(slots);
	}
	slots = new_slots;
	slot_mask = new_mask;
	erased_slots = 0;
	return true;
}

uint32_t VariantOrderedTable::_take_entry() {
	if (free_head != NONE) {
		const uint32_t index = free_head;
		free_head = entry(index).next;
		return index;
	}
	const uint32_t capacity = ((uint32_t(1) << block_count) - 1) << FIRST_BLOCK_SHIFT;
	if (used == capacity) {
		if (block_count == block_capacity) {
			const uint32_t new_capacity = block_capacity ? block_capacity * 2 : 4;
			uintptr_t *new_blocks = new_array<uintptr_t>(size_t(new_capacity) * 2);
			if (unlikely(!new_blocks)) {
				fatal_stop(); // Reported by the allocator; the entry has nowhere to go.
			}
			for (uint32_t i = 0; i < block_count; i++) {
				new_blocks[i] = blocks[i];
				new_blocks[new_capacity + i] = blocks[block_capacity + i];
			}
			if (blocks) {
				free_array(blocks);
			}
			blocks = new_blocks;
			block_capacity = new_capacity;
		}
		const size_t entries = size_t(1) << (FIRST_BLOCK_SHIFT + block_count);
		// Room to start the entries on a cache line, so that each entry is one line.
		void *raw = Memory::alloc_static(entries * sizeof(Entry) + alignof(Entry) - 1, false);
		if (unlikely(!raw)) {
			fatal_stop();
		}
		advise_large_block(raw, entries * sizeof(Entry) + alignof(Entry) - 1);
		const uintptr_t aligned = (uintptr_t(raw) + alignof(Entry) - 1) & ~uintptr_t(alignof(Entry) - 1);
		const uintptr_t first_number = used + 1;
		blocks[block_count] = aligned - first_number * sizeof(Entry);
		blocks[block_capacity + block_count] = uintptr_t(raw);
		block_count++;
	}
	const uint32_t index = used++;
	new (&entry(index)) Entry();
	return index;
}

bool VariantOrderedTable::erase(const Variant &p_key) {
	uint32_t hash;
	uint32_t pos;
	Entry *found = _find(p_key, hash, pos);
	if (!found) {
		return false;
	}
	const uint32_t index = slots[pos].entry - 1;
	slots[pos].entry = ERASED;
	erased_slots++;
	Entry &e = *found;
	if (e.prev != NONE) {
		entry(e.prev).next = e.next;
	} else {
		first = e.next;
	}
	if (e.next != NONE) {
		entry(e.next).prev = e.prev;
	} else {
		last = e.prev;
	}
	// Moved out and held here until the table is consistent (p_key may be this very
	// key); the value goes first, then the key.
	Variant old_key;
	Variant old_value;
	_move(e.key, old_key);
	_move(e.value, old_value);
	e.next = free_head;
	free_head = index;
	in_index_order = false;
	count--;
	if (count == 0) {
		clear();
	}
	return true;
}

void VariantOrderedTable::clear() {
	if (!blocks && !slots) {
		return;
	}
	// The storage is taken out first: a key or value whose destruction reaches back into
	// this table finds it empty and usable.
	uintptr_t *old_blocks = blocks;
	const uint32_t old_block_count = block_count;
	const uint32_t old_block_capacity = block_capacity;
	const uint32_t old_used = used;
	const uint32_t old_first = first;
	const bool old_in_index_order = in_index_order;
	Slot *old_slots = slots;
	blocks = nullptr;
	block_count = 0;
	block_capacity = 0;
	used = 0;
	count = 0;
	free_head = NONE;
	first = NONE;
	last = NONE;
	slots = nullptr;
	slot_mask = 0;
	erased_slots = 0;
	in_index_order = true;

	if (old_slots) {
		free_array(old_slots);
	}
	// The keys, then the values, each in insertion order.
	auto clear_key = [](Entry &p_entry) { p_entry.key.clear(); };
	_walk(old_blocks, old_used, old_first, old_in_index_order, clear_key);
	auto clear_value = [](Entry &p_entry) { p_entry.value.clear(); };
	_walk(old_blocks, old_used, old_first, old_in_index_order, clear_value);
	for (uint32_t i = 0; i < old_used; i++) {
		_entry_in(old_blocks, i).~Entry();
	}
	for (uint32_t b = 0; b < old_block_count; b++) {
		Memory::free_static(reinterpret_cast<void *>(old_blocks[old_block_capacity + b]), false);
	}
	if (old_blocks) {
		free_array(old_blocks);
	}
}
