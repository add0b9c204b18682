#ifndef ZARVO_INSERTION_ORDERED_MAP_H
#define ZARVO_INSERTION_ORDERED_MAP_H

// A hash map that remembers the order in which keys were first inserted. It combines a
// List of {key pointer, value} pairs in insertion order with a HashMap from each key to
// its list element. The key itself lives once, in the hash entry; the list element points
// at it. Hash entries are allocated one by one and never move, also when the bucket array
// is rebuilt, so those pointers stay valid while the entry lives.
//
// Replacing the value of a present key keeps its place in the order.

#include "core/hash_map.h"
#include "core/list.h"

template <class K, class V, class Hasher = HashMapHasherDefault, class KeyComparator = HashMapComparatorDefault<K>>
class InsertionOrderedMap {
public:
	struct Pair {
		const K *key = nullptr; // the key of the hash entry that points at this pair
		V value;

		Pair() {}
		Pair(const K *p_key, const V &p_value) :
				key(p_key), value(p_value) {}
	};

private:
	typedef typename List<Pair>::Element ListElement;

	List<Pair> list;
	HashMap<K, ListElement *, Hasher, KeyComparator> map;

public:
	// A handle to one entry, with its neighbours in insertion order for stepping; null
	// past the ends.
	class Element {
		friend class InsertionOrderedMap;
		ListElement *list_element = nullptr;

		explicit Element(ListElement *p_element) :
				list_element(p_element) {}

	public:
		Element() {}

		_FORCE_INLINE_ Element next() const { return Element(list_element ? list_element->next() : nullptr); }
		_FORCE_INLINE_ Element prev() const { return Element(list_element ? list_element->prev() : nullptr); }
		_FORCE_INLINE_ const K &key() const { return *list_element->get().key; }
		_FORCE_INLINE_ V &value() const { return list_element->get().value; }
		_FORCE_INLINE_ V &get() const { return list_element->get().value; }

		_FORCE_INLINE_ explicit operator bool() const { return list_element != nullptr; }
		_FORCE_INLINE_ bool operator==(const Element &p_other) const { return list_element == p_other.list_element; }
		_FORCE_INLINE_ bool operator!=(const Element &p_other) const { return list_element != p_other.list_element; }
	};

	// Sets the key's value; a new key goes last. Returns the key's entry.
	Element insert(const K &p_key, const V &p_value) {
		ListElement **present = map.getptr(p_key);
		if (present) {
			(*present)->get().value = p_value;
			return Element(*present);
		}
		ListElement *element = list.push_back(Pair(nullptr, p_value));
		typename HashMap<K, ListElement *, Hasher, KeyComparator>::Element *entry = map.set(p_key, element);
		element->get().key = &entry->key;
		return Element(element);
	}

	Element find(const K &p_key) const {
		ListElement *const *present = map.getptr(p_key);
		return Element(present ? *present : nullptr);
	}

	_FORCE_INLINE_ bool has(const K &p_key) const { return map.has(p_key); }

	V *getptr(const K &p_key) {
		ListElement **present = map.getptr(p_key);
		return present ? &(*present)->get().value : nullptr;
	}

	const V *getptr(const K &p_key) const {
		ListElement *const *present = map.getptr(p_key);
		return present ? &(*present)->get().value : nullptr;
	}

	// A missing key is first inserted, last, with a default-constructed value.
	V &operator[](const K &p_key) {
		ListElement **present = map.getptr(p_key);
		if (present) {
			return (*present)->get().value;
		}
		return insert(p_key, V()).value();
	}

	bool erase(const K &p_key) {
		ListElement **present = map.getptr(p_key);
		if (!present) {
			return false;
		}
		list.erase(*present);
		map.erase(p_key);
		return true;
	}

	void erase(const Element &p_element) {
		if (p_element) {
			// Copy the key first: erasing the entry frees the key the pair points at.
			const K key = p_element.key();
			erase(key);
		}
	}

	_FORCE_INLINE_ Element front() const { return Element(const_cast<ListElement *>(list.front())); }
	_FORCE_INLINE_ Element back() const { return Element(const_cast<ListElement *>(list.back())); }
	_FORCE_INLINE_ int size() const { return list.size(); }
	_FORCE_INLINE_ bool empty() const { return list.empty(); }

	void clear() {
		list.clear();
		map.clear();
	}

	// Copies entry by entry in order: the pairs of the other map point at its own keys.
	InsertionOrderedMap &operator=(const InsertionOrderedMap &p_other) {
		if (this != &p_other) {
			clear();
			for (Element e = p_other.front(); e; e = e.next()) {
				insert(e.key(), e.value());
			}
		}
		return *this;
	}

	InsertionOrderedMap() {}
	InsertionOrderedMap(const InsertionOrderedMap &p_other) { *this = p_other; }
};

#endif // ZARVO_INSERTION_ORDERED_MAP_H
