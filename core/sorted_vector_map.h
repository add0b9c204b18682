#ifndef ZARVO_SORTED_VECTOR_MAP_H
#define ZARVO_SORTED_VECTOR_MAP_H

// A small map kept as a Vector of key and value pairs sorted ascending by the key's
// less-than, without duplicate keys. Lookups are binary searches; inserting and erasing
// shift the later pairs. Copies share the buffer until the first write access, which
// duplicates it. Pairs are addressed by index for ordered walks; indexes change when
// pairs are inserted or erased before them.

#include "core/vector.h"

template <class K, class V>
class SortedVectorMap {
public:
	struct Pair {
		K key;
		V value;

		Pair() {}
		Pair(const K &p_key, const V &p_value) :
				key(p_key), value(p_value) {}
	};

private:
	Vector<Pair> _data;

	// Where the key belongs; r_exists tells whether it is already there.
	int _find_position(const K &p_key, bool &r_exists) const {
		r_exists = false;
		int size = _data.size();
		if (size == 0) {
			return 0;
		}
		const Pair *a = _data.ptr();
		int low = 0;
		int high = size - 1;
		int middle = 0;
		while (low <= high) {
			middle = (low + high) / 2;
			if (p_key < a[middle].key) {
				high = middle - 1;
			} else if (a[middle].key < p_key) {
				low = middle + 1;
			} else {
				r_exists = true;
				return middle;
			}
		}
		if (a[middle].key < p_key) {
			middle++;
		}
		return middle;
	}

public:
	// The index of the key's pair, or -1.
	int find(const K &p_key) const {
		bool exists;
		int pos = _find_position(p_key, exists);
		return exists ? pos : -1;
	}

	_FORCE_INLINE_ bool has(const K &p_key) const { return find(p_key) != -1; }

	// Inserts the pair at its sorted position, or replaces the value of an existing key.
	// Returns the pair's index, or -1 when the buffer could not grow.
	int insert(const K &p_key, const V &p_value) {
		bool exists;
		int pos = _find_position(p_key, exists);
		if (exists) {
			_data.write_access[pos].value = p_value;
			return pos;
		}
		if (_data.insert(pos, Pair(p_key, p_value)) != OK) {
			return -1;
		}
		return pos;
	}

	void erase(const K &p_key) {
		int pos = find(p_key);
		if (pos != -1) {
			_data.remove(pos);
		}
	}

	_FORCE_INLINE_ void clear() { _data.clear(); }
	_FORCE_INLINE_ int size() const { return _data.size(); }
	_FORCE_INLINE_ bool empty() const { return _data.empty(); }

	// Ordered access by index, with the fatal index checks of Vector.
	_FORCE_INLINE_ const K &getk(int p_index) const { return _data[p_index].key; }
	_FORCE_INLINE_ const V &getv(int p_index) const { return _data[p_index].value; }
	_FORCE_INLINE_ V &getv(int p_index) { return _data.write_access[p_index].value; }
	_FORCE_INLINE_ const Pair *get_array() const { return _data.ptr(); }

	// The key must be present.
	const V &operator[](const K &p_key) const {
		int pos = find(p_key);
		CRASH_COND(pos < 0);
		return _data[pos].value;
	}

	// A missing key is first inserted with a default-constructed value.
	V &operator[](const K &p_key) {
		int pos = find(p_key);
		if (pos < 0) {
			pos = insert(p_key, V());
			// Without room for the pair there is no value to hand out.
			CRASH_COND(pos < 0);
		}
		return _data.write_access[pos].value;
	}
};

#endif // ZARVO_SORTED_VECTOR_MAP_H
