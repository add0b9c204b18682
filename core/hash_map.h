#ifndef ZARVO_HASH_MAP_H
#define ZARVO_HASH_MAP_H

// The engine's unordered associative container: a chained hash table from keys to values.
//
// Every entry is its own block and keeps the full 32-bit hash of its key beside it, so a
// rehash only relinks entries (no key is hashed again and no value moves: a value's
// address stays valid until its entry is erased or the map is cleared), and lookups
// compare keys only on a hash match. The bucket array holds 2^power chains; it exists only
// while the map has entries, never has fewer than 2^MIN_HASH_TABLE_POWER buckets, and
// grows or shrinks by whole powers so that chains hold RELATIONSHIP entries on average at
// most. Shrinking waits until chains would hold half of that, so alternating insertions
// and erasures at a boundary do not rehash every time.
//
// Lookups do not walk those chains once the table has grown past its first size: the same
// block then also holds a lookup index with RELATIONSHIP times as many heads (rounded up
// to a power of two), whose chains link the same entries a second time and hold one entry
// on average at most. A find then reaches its key, or learns that it is absent, in about
// one entry instead of RELATIONSHIP / 2; the bucket chains, and so the order of
// iteration, are exactly what they would be without the index. The smallest table keeps
// no index, so that small maps stay small.
//
// Iteration (next) walks the buckets in ascending index and each chain from its head, so
// within a bucket the most recently linked entry comes first. A rehash relinks every chain
// head first into the new array, reversing the relative order of entries that stay
// together. Any insertion or erasure may therefore change the order of an iteration.
//
// No locks: owners that share a map between threads guard it themselves.

#include "core/error_macros.h"
#include "core/hashfuncs.h"
#include "core/os/memory.h"

#include <type_traits>

// Where entries live: each in a block of its own on the engine heap. An owner of many
// maps that live and die together may give them a store that hands out entries from
// larger blocks it owns; `destroy` then only ends the entry's life, and the store frees
// its blocks once every such map is cleared.
struct HashMapEntriesOnHeap {
	template <class E, class... Args>
	static E *make(Args &&...p_args) { return new_object<E>(std::forward<Args>(p_args)...); }
	template <class E>
	static void destroy(E *p_entry) { free_object(p_entry); }
};

// A store may keep the bucket arrays too: with make_table(bytes) and free_table(table,
// bytes) the map takes each array from it and gives it back there; without them the
// arrays are blocks of the engine heap.
template <class S, class = void>
struct HashMapStoreKeepsTables : std::false_type {};
template <class S>
struct HashMapStoreKeepsTables<S, std::void_t<decltype(S::make_table(size_t()))>> : std::true_type {};

template <class TKey, class TData, class Hasher = HashMapHasherDefault,
		class Comparator = HashMapComparatorDefault<TKey>, uint8_t MIN_HASH_TABLE_POWER = 3,
		uint8_t RELATIONSHIP = 8, class EntryStore = HashMapEntriesOnHeap>
class HashMap {
	static_assert(MIN_HASH_TABLE_POWER > 0, "a table needs at least two buckets");
	static_assert(RELATIONSHIP > 0, "chains must be allowed to hold entries");

public:
	struct Element {
	private:
		friend class HashMap;

		uint32_t hash;
		Element *next = nullptr;
		Element *lookup_next = nullptr; // the next entry of the lookup index's chain

	public:
		const TKey key; // Changing it would strand the entry in the wrong chain.
		TData value;

		Element(uint32_t p_hash, const TKey &p_key) :
				hash(p_hash), key(p_key), value() {}
		Element(uint32_t p_hash, const TKey &p_key, const TData &p_value) :
				hash(p_hash), key(p_key), value(p_value) {}
	};

private:
	Element **hash_table = nullptr;
	uint8_t hash_table_power = 0;
	uint32_t elements = 0;

	_FORCE_INLINE_ uint32_t _bucket_mask() const { return (uint32_t(1) << hash_table_power) - 1; }

	static Element **_alloc_table(size_t p_slots) {
		if constexpr (HashMapStoreKeepsTables<EntryStore>::value) {
			return static_cast<Element **>(EntryStore::make_table(p_slots * sizeof(Element *)));
		} else {
			return new_array<Element *>(p_slots);
		}
	}
	static void _free_table(Element **p_table, size_t p_slots) {
		if constexpr (HashMapStoreKeepsTables<EntryStore>::value) {
			EntryStore::free_table(p_table, p_slots * sizeof(Element *));
		} else {
			(void)p_slots;
			free_array(p_table);
		}
	}

	static constexpr uint8_t _lookup_shift() {
		uint8_t shift = 0;
		while ((uint32_t(1) << shift) < RELATIONSHIP) {
			shift++;
		}
		return shift;
	}
	static constexpr uint8_t LOOKUP_SHIFT = _lookup_shift();

	// Heads of the bucket array and, past the smallest table, of the lookup index after it.
	static size_t _table_slots(int p_power) {
		size_t slots = size_t(1) << p_power;
		if (p_power > MIN_HASH_TABLE_POWER) {
			slots += size_t(1) << (p_power + LOOKUP_SHIFT);
		}
		return slots;
	}
	_FORCE_INLINE_ bool _has_lookup() const { return hash_table_power > MIN_HASH_TABLE_POWER; }
	_FORCE_INLINE_ Element **_lookup_heads() const { return hash_table + (size_t(1) << hash_table_power); }
	_FORCE_INLINE_ uint32_t _lookup_mask() const { return uint32_t((uint64_t(1) << (hash_table_power + LOOKUP_SHIFT)) - 1); }

	// Links every entry of the bucket chains into the (cleared) lookup index.
	void _build_lookup() {
		Element **heads = _lookup_heads();
		const uint32_t mask = _lookup_mask();
		const uint32_t size = uint32_t(1) << hash_table_power;
		for (uint32_t i = 0; i < size; i++) {
			for (Element *e = hash_table[i]; e; e = e->next) {
				Element **head = &heads[e->hash & mask];
				e->lookup_next = *head;
				*head = e;
			}
		}
	}

	// The first table. Without it the map cannot hold the entry being inserted; the
	// allocator has already reported, and going on would write through a null array.
	void make_hash_table() {
		Element **table = _alloc_table(size_t(1) << MIN_HASH_TABLE_POWER);
		if (unlikely(!table)) {
			fatal_stop();
		}
		for (int i = 0; i < (1 << MIN_HASH_TABLE_POWER); i++) {
			table[i] = nullptr;
		}
		hash_table = table;
		hash_table_power = MIN_HASH_TABLE_POWER;
		elements = 0;
	}

	void erase_hash_table() {
		_free_table(hash_table, _table_slots(hash_table_power));
		hash_table = nullptr;
		hash_table_power = 0;
		elements = 0;
	}

	// Resizes the bucket array to fit the element count.
	void check_hash_table() {
		const int64_t n = int32_t(elements);
		const int p = hash_table_power;
		int new_power;

		if (n > (int64_t(RELATIONSHIP) << p)) {
			new_power = p + 1;
			while (n > (int64_t(RELATIONSHIP) << new_power)) {
				new_power++;
			}
		} else if (p > MIN_HASH_TABLE_POWER && n < (int64_t(RELATIONSHIP) << (p - 1))) {
			new_power = p - 1;
			while (new_power > MIN_HASH_TABLE_POWER && n < (int64_t(RELATIONSHIP) << (new_power - 1))) {
				new_power--;
			}
		} else {
			return;
		}

		const uint32_t new_size = uint32_t(1) << new_power;
		const size_t new_slots = _table_slots(new_power);
		Element **new_hash_table = _alloc_table(new_slots);
		if (unlikely(!new_hash_table)) {
			// The old table stays: chains get longer or stay longer, and every key is
			// still found.
			report_error("check_hash_table", "core/hash_map", 150, "Condition \"!new_hash_table\" is true.");
			return;
		}
		for (size_t i = 0; i < new_slots; i++) {
			new_hash_table[i] = nullptr;
		}

		const uint32_t old_size = uint32_t(1) << p;
		const uint32_t new_mask = new_size - 1;
		for (uint32_t i = 0; i < old_size; i++) {
			while (hash_table[i]) {
				Element *e = hash_table[i];
				hash_table[i] = e->next;
				uint32_t idx = e->hash & new_mask;
				e->next = new_hash_table[idx];
				new_hash_table[idx] = e;
			}
		}

		_free_table(hash_table, _table_slots(p));
		hash_table = new_hash_table;
		hash_table_power = uint8_t(new_power);
		if (_has_lookup()) {
			_build_lookup();
		}
	}

	const Element *get_element(const TKey &p_key) const {
		if (!hash_table) {
			return nullptr;
		}
		const uint32_t hash = Hasher::hash(p_key);
		// The stored hash first: most key comparisons are skipped.
		if (_has_lookup()) {
			const Element *e = _lookup_heads()[hash & _lookup_mask()];
			while (e) {
				if (e->hash == hash && Comparator::compare(e->key, p_key)) {
					return e;
				}
				e = e->lookup_next;
			}
			return nullptr;
		}
		const Element *e = hash_table[hash & _bucket_mask()];
		while (e) {
			if (e->hash == hash && Comparator::compare(e->key, p_key)) {
				return e;
			}
			e = e->next;
		}
		return nullptr;
	}

	Element *get_element(const TKey &p_key) {
		return const_cast<Element *>(static_cast<const HashMap *>(this)->get_element(p_key));
	}

	Element *link_element(Element *p_element) {
		uint32_t idx = p_element->hash & _bucket_mask();
		p_element->next = hash_table[idx];
		hash_table[idx] = p_element;
		if (_has_lookup()) {
			Element **head = &_lookup_heads()[p_element->hash & _lookup_mask()];
			p_element->lookup_next = *head;
			*head = p_element;
		}
		elements++;
		check_hash_table();
		return p_element;
	}

	void copy_from(const HashMap &p_other) {
		if (&p_other == this) {
			return;
		}
		clear();
		if (!p_other.hash_table) {
			return;
		}
		const uint32_t size = uint32_t(1) << p_other.hash_table_power;
		const size_t slots = _table_slots(p_other.hash_table_power);
		Element **table = _alloc_table(slots);
		if (unlikely(!table)) {
			fatal_stop(); // Reported by the allocator; the copy cannot be made.
		}
		// Same power and same chain order, so a copy iterates exactly like its original.
		for (uint32_t i = 0; i < size; i++) {
			table[i] = nullptr;
			Element **tail = &table[i];
			for (const Element *e = p_other.hash_table[i]; e; e = e->next) {
				Element *copy = EntryStore::template make<Element>(e->hash, e->key, e->value);
				*tail = copy;
				tail = &copy->next;
			}
		}
		for (size_t i = size; i < slots; i++) {
			table[i] = nullptr;
		}
		hash_table = table;
		hash_table_power = p_other.hash_table_power;
		elements = p_other.elements;
		if (_has_lookup()) {
			_build_lookup();
		}
	}

public:
	// Inserts the key with the value, or replaces the value of a present key.
	Element *set(const TKey &p_key, const TData &p_data) {
		if (!hash_table) {
			make_hash_table();
		} else {
			Element *e = get_element(p_key);
			if (e) {
				e->value = p_data;
				return e;
			}
		}
		return link_element(EntryStore::template make<Element>(Hasher::hash(p_key), p_key, p_data));
	}

	bool has(const TKey &p_key) const { return get_element(p_key) != nullptr; }

	// The key must be present: callers test has() first.
	const TData &get(const TKey &p_key) const {
		const Element *res = get_element(p_key);
		if (unlikely(!res)) {
			report_error("get", "core/hash_map", 283, "FATAL: Condition \"!res\" is true.");
			fatal_stop();
		}
		return res->value;
	}

	TData &get(const TKey &p_key) {
		Element *res = get_element(p_key);
		if (unlikely(!res)) {
			report_error("get", "core/hash_map", 289, "FATAL: Condition \"!res\" is true.");
			fatal_stop();
		}
		return res->value;
	}

	// The value, or null for a missing key.
	const TData *getptr(const TKey &p_key) const {
		const Element *e = get_element(p_key);
		return e ? &e->value : nullptr;
	}

	TData *getptr(const TKey &p_key) {
		Element *e = get_element(p_key);
		return e ? &e->value : nullptr;
	}

	// The value of the key, inserted with a default-constructed value when missing.
	TData &operator[](const TKey &p_key) {
		if (!hash_table) {
			make_hash_table();
		} else {
			Element *e = get_element(p_key);
			if (e) {
				return e->value;
			}
		}
		return link_element(EntryStore::template make<Element>(Hasher::hash(p_key), p_key))->value;
	}

	const TData &operator[](const TKey &p_key) const { return get(p_key); }

	bool erase(const TKey &p_key) {
		// Found through the lookup index, so an absent key costs no chain walk.
		Element *e = get_element(p_key);
		if (!e) {
			return false;
		}
		Element **link = &hash_table[e->hash & _bucket_mask()];
		while (*link != e) {
			link = &(*link)->next;
		}
		*link = e->next;
		if (_has_lookup()) {
			link = &_lookup_heads()[e->hash & _lookup_mask()];
			while (*link != e) {
				link = &(*link)->lookup_next;
			}
			*link = e->lookup_next;
		}
		// p_key may be this entry's own key: it is not read again.
		EntryStore::destroy(e);
		elements--;
		if (elements == 0) {
			erase_hash_table();
		} else {
			check_hash_table();
		}
		return true;
	}

	// Iteration: start with null and pass back each returned key until null comes back.
	const TKey *next(const TKey *p_key) const {
		if (!hash_table) {
			return nullptr;
		}
		const uint32_t size = uint32_t(1) << hash_table_power;
		uint32_t from = 0;
		if (p_key) {
			const Element *e = get_element(*p_key);
			if (unlikely(!e)) {
				report_error("next", "core/hash_map", 475, "Condition \"!e\" is true. Returned: nullptr");
				return nullptr;
			}
			if (e->next) {
				return &e->next->key;
			}
			from = (e->hash & _bucket_mask()) + 1;
		}
		for (uint32_t i = from; i < size; i++) {
			if (hash_table[i]) {
				return &hash_table[i]->key;
			}
		}
		return nullptr;
	}

	void clear() {
		if (hash_table) {
			const uint32_t size = uint32_t(1) << hash_table_power;
			for (uint32_t i = 0; i < size; i++) {
				while (hash_table[i]) {
					Element *e = hash_table[i];
					hash_table[i] = e->next;
					EntryStore::destroy(e);
				}
			}
			_free_table(hash_table, _table_slots(hash_table_power));
		}
		hash_table = nullptr;
		hash_table_power = 0;
		elements = 0;
	}

	_FORCE_INLINE_ int size() const { return int(elements); }
	_FORCE_INLINE_ bool empty() const { return elements == 0; }

	// Diagnostic: the number of buckets, 0 while there is no table.
	_FORCE_INLINE_ uint32_t get_bucket_count() const { return hash_table ? uint32_t(1) << hash_table_power : 0; }

	void operator=(const HashMap &p_other) { copy_from(p_other); }

	HashMap() {}
	HashMap(const HashMap &p_other) { copy_from(p_other); }
	// Most maps of short-lived objects never get a table: nothing to walk then.
	~HashMap() {
		if (hash_table) {
			clear();
		}
	}
};

#endif // ZARVO_HASH_MAP_H
