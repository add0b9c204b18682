#ifndef ZARVO_ROBIN_HOOD_HASH_MAP_H
#define ZARVO_ROBIN_HOOD_HASH_MAP_H

// Open-addressing hash table: keys, values and 32-bit hashes in three parallel arrays,
// linear probing with Robin Hood displacement on insertion and backward-shift removal,
// so that no slot is ever a tombstone.
//
// Iteration runs over the slots in ascending order, and scripts see that order (the
// path finder lists points and expands neighbours in it), so every step below is fixed:
// the same operations on the same keys leave every entry in the same slot.
//
// Keys and values are plain data (ids, pointers): slots are copied, never constructed.

#include <type_traits>
#include <utility>

#include "core/os/memory.h"
#include "core/typedefs.h"

// The default hasher: an integer key hashes to its own bit pattern.
struct RobinHoodHasherDefault {
	static _FORCE_INLINE_ uint32_t hash(int32_t p_key) { return uint32_t(p_key); }
	static _FORCE_INLINE_ uint32_t hash(uint32_t p_key) { return p_key; }
};

template <class K, class V, class Hasher = RobinHoodHasherDefault>
class RobinHoodHashMap {
	static_assert(std::is_trivially_copyable<K>::value && std::is_trivially_copyable<V>::value,
			"the table copies slots as plain data");

	static constexpr uint32_t EMPTY_HASH = 0;
	static constexpr double MAX_OCCUPANCY = 0.9;

	V *values = nullptr;
	K *keys = nullptr;
	uint32_t *hashes = nullptr;
	uint32_t capacity = 0;
	uint32_t count = 0;

	static _FORCE_INLINE_ uint32_t _hash(const K &p_key) {
		uint32_t h = Hasher::hash(p_key);
		return h == EMPTY_HASH ? EMPTY_HASH + 1 : h;
	}

	_FORCE_INLINE_ uint32_t _probe_length(uint32_t p_pos, uint32_t p_hash) const {
		return (p_pos + capacity - (p_hash % capacity)) % capacity;
	}

	bool _find_slot(const K &p_key, uint32_t &r_pos) const {
		uint32_t h = _hash(p_key);
		uint32_t pos = h % capacity;
		uint32_t distance = 0;
		while (true) {
			if (hashes[pos] == EMPTY_HASH) {
				return false;
			}
			if (distance > _probe_length(pos, hashes[pos])) {
				return false;
			}
			if (hashes[pos] == h && keys[pos] == p_key) {
				r_pos = pos;
				return true;
			}
			pos = (pos + 1) % capacity;
			distance++;
		}
	}

	void _insert_with_hash(uint32_t p_hash, const K &p_key, const V &p_value) {
		uint32_t hash = p_hash;
		K key = p_key;
		V value = p_value;
		uint32_t distance = 0;
		uint32_t pos = hash % capacity;
		while (true) {
			if (hashes[pos] == EMPTY_HASH) {
				hashes[pos] = hash;
				keys[pos] = key;
				values[pos] = value;
				count++;
				return;
			}
			uint32_t existing = _probe_length(pos, hashes[pos]);
			if (existing < distance) {
				std::swap(hash, hashes[pos]);
				std::swap(key, keys[pos]);
				std::swap(value, values[pos]);
				distance = existing;
			}
			pos = (pos + 1) % capacity;
			distance++;
		}
	}

	// Allocates the three arrays of p_capacity slots, all empty; on failure (already
	// reported by the allocator) nothing is kept and false comes back.
	static bool _allocate(uint32_t p_capacity, V *&r_values, K *&r_keys, uint32_t *&r_hashes) {
		r_values = new_array<V>(p_capacity);
		r_keys = new_array<K>(p_capacity);
		r_hashes = new_array<uint32_t>(p_capacity);
		if (!r_values || !r_keys || !r_hashes) {
			_free(r_values, r_keys, r_hashes);
			return false;
		}
		for (uint32_t i = 0; i < p_capacity; i++) {
			r_hashes[i] = EMPTY_HASH;
		}
		return true;
	}

	static void _free(V *&r_values, K *&r_keys, uint32_t *&r_hashes) {
		if (r_values) {
			free_array(r_values);
		}
		if (r_keys) {
			free_array(r_keys);
		}
		if (r_hashes) {
			free_array(r_hashes);
		}
		r_values = nullptr;
		r_keys = nullptr;
		r_hashes = nullptr;
	}

	// Rebuilds at exactly p_capacity slots, re-inserting the old slots in ascending order.
	// A failed allocation leaves the table as it was.
	bool _rebuild(uint32_t p_capacity) {
		V *new_values;
		K *new_keys;
		uint32_t *new_hashes;
		ERR_FAIL_COND_V(p_capacity == 0, false);
		if (!_allocate(p_capacity, new_values, new_keys, new_hashes)) {
			return false;
		}
		V *old_values = values;
		K *old_keys = keys;
		uint32_t *old_hashes = hashes;
		uint32_t old_capacity = capacity;
		values = new_values;
		keys = new_keys;
		hashes = new_hashes;
		capacity = p_capacity;
		count = 0;
		for (uint32_t i = 0; i < old_capacity; i++) {
			if (old_hashes[i] != EMPTY_HASH) {
				_insert_with_hash(old_hashes[i], old_keys[i], old_values[i]);
			}
		}
		_free(old_values, old_keys, old_hashes);
		return true;
	}

public:
	_FORCE_INLINE_ uint32_t size() const { return count; }
	_FORCE_INLINE_ uint32_t get_capacity() const { return capacity; }
	// False only when the arrays could not be allocated; such a table holds nothing and
	// refuses every insertion.
	_FORCE_INLINE_ bool is_valid() const { return hashes != nullptr; }

	bool lookup(const K &p_key, V &r_value) const {
		uint32_t pos = 0;
		if (!hashes || !_find_slot(p_key, pos)) {
			return false;
		}
		r_value = values[pos];
		return true;
	}

	bool has(const K &p_key) const {
		uint32_t pos = 0;
		return hashes && _find_slot(p_key, pos);
	}

	// Replaces the value of a present key, else inserts, doubling the table first when
	// the entry would pass 0.9 of the slots. False when the table could not grow.
	bool set(const K &p_key, const V &p_value) {
		ERR_FAIL_COND_V(!hashes, false);
		uint32_t pos = 0;
		if (_find_slot(p_key, pos)) {
			values[pos] = p_value;
			return true;
		}
		if (count + 1 > MAX_OCCUPANCY * capacity) {
			ERR_FAIL_COND_V(capacity > UINT32_MAX / 2, false);
			if (!_rebuild(capacity * 2)) {
				return false;
			}
		}
		_insert_with_hash(_hash(p_key), p_key, p_value);
		return true;
	}

	bool remove(const K &p_key) {
		uint32_t pos = 0;
		if (!hashes || !_find_slot(p_key, pos)) {
			return false;
		}
		uint32_t next = (pos + 1) % capacity;
		while (hashes[next] != EMPTY_HASH && _probe_length(next, hashes[next]) != 0) {
			std::swap(hashes[next], hashes[pos]);
			std::swap(keys[next], keys[pos]);
			std::swap(values[next], values[pos]);
			pos = next;
			next = (pos + 1) % capacity;
		}
		hashes[pos] = EMPTY_HASH;
		count--;
		return true;
	}

	// Rebuilds at exactly p_new_capacity slots; the caller makes sure it is not smaller
	// than the number of entries.
	bool reserve(uint32_t p_new_capacity) {
		ERR_FAIL_COND_V(p_new_capacity < count, false);
		return _rebuild(p_new_capacity);
	}

	void clear() {
		for (uint32_t i = 0; hashes && i < capacity; i++) {
			hashes[i] = EMPTY_HASH;
		}
		count = 0;
	}

	// Slot-order iteration: for (auto it = map.begin(); it.valid(); it.next()).
	class Iterator {
		friend class RobinHoodHashMap;
		const RobinHoodHashMap *map;
		uint32_t pos;

		void _skip_empty() {
			while (pos < map->capacity && map->hashes[pos] == EMPTY_HASH) {
				pos++;
			}
		}
		Iterator(const RobinHoodHashMap *p_map, uint32_t p_pos) :
				map(p_map), pos(p_pos) { _skip_empty(); }

	public:
		_FORCE_INLINE_ bool valid() const { return pos < map->capacity; }
		_FORCE_INLINE_ void next() {
			pos++;
			_skip_empty();
		}
		_FORCE_INLINE_ const K &key() const { return map->keys[pos]; }
		_FORCE_INLINE_ const V &value() const { return map->values[pos]; }
	};

	Iterator begin() const { return Iterator(this, 0); }

	explicit RobinHoodHashMap(uint32_t p_initial_capacity) {
		uint32_t initial = p_initial_capacity == 0 ? 1 : p_initial_capacity;
		if (_allocate(initial, values, keys, hashes)) {
			capacity = initial;
		} else {
			capacity = 0;
		}
	}
	RobinHoodHashMap(const RobinHoodHashMap &) = delete;
	RobinHoodHashMap &operator=(const RobinHoodHashMap &) = delete;
	~RobinHoodHashMap() { _free(values, keys, hashes); }
};

#endif // ZARVO_ROBIN_HOOD_HASH_MAP_H
