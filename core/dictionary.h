#ifndef ZARVO_DICTIONARY_H
#define ZARVO_DICTIONARY_H

// The engine's map from values to values. A reference type like Array: a handle points to
// one shared block, copying a handle shares it, and every handle sees every change.
//
// Keys are values of any type, told apart by Variant::hash and Variant::deep_equal: the
// int 1 and the float 1.0 are two keys, two arrays with equal contents are one key, and a
// NaN key is found again with another NaN. Entries keep the order in which their keys
// were first inserted, and everything that lists or walks the entries uses that order.

#include "core/typedefs.h"

class Array;
class Variant;
class VariantOrderedTable;
struct DictionaryPrivate;

template <class T>
class List;

class Dictionary {
	mutable DictionaryPrivate *_p = nullptr;

	void _make_block();
	Dictionary _duplicate(bool p_deep, int p_depth) const;

	typedef void (*EntryFunc)(void *p_userdata, const Variant &p_key, const Variant &p_value);
	void _for_each_entry(EntryFunc p_func, void *p_userdata) const;
	template <class F>
	static void _call_entry(void *p_userdata, const Variant &p_key, const Variant &p_value) {
		(*static_cast<F *>(p_userdata))(p_key, p_value);
	}

	friend class Variant;

public:
	// Shares p_from's block; a failed increment leaves this handle as it was.
	void _ref(const Dictionary &p_from) const;
	// Gives back this handle's count; the last one destroys the entries and the block.
	void _unref() const;

	// The identity of the dictionary's contents, common to every handle sharing it; null
	// while it is empty.
	const void *id() const;
	// True when another handle shares this one's block.
	bool is_shared() const;

	_FORCE_INLINE_ int size() const;
	_FORCE_INLINE_ bool empty() const;
	void clear();

	_FORCE_INLINE_ bool has(const Variant &p_key) const;
	// True when every element of p_keys is a key (true for an empty array).
	bool has_all(const Array &p_keys) const;
	// False, and nothing changes, when the key is absent.
	bool erase(const Variant &p_key);

	// The entry's value; an absent key is first added, last, with a Nil value.
	Variant &operator[](const Variant &p_key);
	// The entry's value, or null when the key is absent. Never adds an entry. Inline, so
	// that a loop of lookups keeps the table's fields in registers.
	_FORCE_INLINE_ const Variant *getptr(const Variant &p_key) const;
	_FORCE_INLINE_ Variant *getptr(const Variant &p_key);
	// The entries themselves, for a caller that finds and stores values in place as set()
	// and getptr() do; null for a handle whose block already went (one being destroyed).
	_FORCE_INLINE_ VariantOrderedTable *entries() const;
	// A copy of the entry's value, or of p_default when the key is absent. Never adds an
	// entry.
	Variant get(const Variant &p_key, const Variant &p_default) const;
	Variant get(const Variant &p_key) const;
	Variant get_or_nil(const Variant &p_key) const;

	// Sets the value: an existing key keeps its place, a new key goes last.
	void set(const Variant &p_key, const Variant &p_value);

	// New arrays of the keys and of the values, in insertion order.
	Array keys() const;
	Array values() const;
	// Appends every key to p_keys, in insertion order.
	void get_key_list(List<Variant> *p_keys) const;
	// Walks the keys in insertion order: null gives the first key; a key gives the one
	// after it. Null past the last key, for an empty dictionary and for a key that is
	// not present.
	const Variant *next(const Variant *p_key = nullptr) const;

	// Calls p_func(key, value) for every entry in insertion order, without looking any
	// key up. p_func must not add or erase entries.
	template <class F>
	void for_each_entry(F &p_func) const {
		_for_each_entry(&_call_entry<F>, &p_func);
	}

	// A new dictionary with the same keys in the same order; with p_deep the values are
	// copied deeply (keys never are).
	Dictionary duplicate(bool p_deep = false) const;

	// 177591, then for each entry hash * 33 + the key's hash, hash * 33 + the value's.
	uint32_t hash() const;

	// Identity: true only when both handles share one block. Two dictionaries built
	// separately with the same entries are not equal.
	bool operator==(const Dictionary &p_dictionary) const { return _p == p_dictionary._p; }
	bool operator!=(const Dictionary &p_dictionary) const { return _p != p_dictionary._p; }

	void operator=(const Dictionary &p_dictionary);
	Dictionary(const Dictionary &p_from);
	Dictionary();
	~Dictionary();
};

#include "core/safe_refcount.h"
#include "core/variant_ordered_table.h"

struct DictionaryPrivate {
	SafeRefCount refcount;
	// Destroyed with the block: the keys go first, then the values.
	VariantOrderedTable table;
};

int Dictionary::size() const {
	return _p->table.size();
}

bool Dictionary::empty() const {
	return _p->table.empty();
}

bool Dictionary::has(const Variant &p_key) const {
	return _p->table.find(p_key) != nullptr;
}

const Variant *Dictionary::getptr(const Variant &p_key) const {
	const VariantOrderedTable::Entry *e = _p->table.find(p_key);
	return e ? &e->value : nullptr;
}

Variant *Dictionary::getptr(const Variant &p_key) {
	VariantOrderedTable::Entry *e = _p->table.find(p_key);
	return e ? &e->value : nullptr;
}

VariantOrderedTable *Dictionary::entries() const {
	return _p ? &_p->table : nullptr;
}

#endif // ZARVO_DICTIONARY_H
