#include "core/dictionary.h"

#include "core/array.h"
#include "core/deferred_release.h"
#include "core/list.h"
#include "core/safe_refcount.h"
#include "core/variant.h"
#include "core/variant_ordered_table.h"

typedef VariantOrderedTable::Entry Entry;

// ---- Handles ----

// Gives back one count of a block; the last one destroys it, the entries with it.
static void give_back(DictionaryPrivate *p_block) {
	if (p_block->refcount.unref()) {
		DeferredRelease::destroy(p_block);
	}
}

void Dictionary::_make_block() {
	_p = new_object<DictionaryPrivate>();
	_p->refcount.init();
}

void Dictionary::_ref(const Dictionary &p_from) const {
	if (p_from._p == _p) {
		return; // Already shared: no count changes.
	}
	// A block whose count cannot be raised is being destroyed: stay as we are.
	if (!p_from._p || !p_from._p->refcount.ref()) {
		return;
	}
	// Adopt before releasing: p_from itself may live in the block given up here.
	DictionaryPrivate *old = _p;
	_p = p_from._p;
	if (old) {
		give_back(old);
	}
}

void Dictionary::_unref() const {
	ERR_FAIL_COND_AT("core/dictionary", 173, !_p);
	DictionaryPrivate *old = _p;
	// The handle is cleared first: destroying the entries may end the object this
	// handle lives in.
	_p = nullptr;
	give_back(old);
}

void Dictionary::operator=(const Dictionary &p_dictionary) {
	if (unlikely(!_p)) {
		return; // Being destroyed: a block adopted now would never be let go.
	}
	_ref(p_dictionary);
}

Dictionary::Dictionary(const Dictionary &p_from) {
	_ref(p_from);
	if (unlikely(!_p)) {
		// Every dictionary needs a block, also when sharing failed.
		_make_block();
	}
}

Dictionary::Dictionary() {
	_make_block();
}

Dictionary::~Dictionary() {
	_unref();
}

const void *Dictionary::id() const {
	return _p->table.empty() ? nullptr : _p;
}

bool Dictionary::is_shared() const {
	return _p && _p->refcount.get() > 1;
}

// ---- Entries ----

void Dictionary::clear() {
	_p->table.clear();
}

bool Dictionary::has_all(const Array &p_keys) const {
	const int count = p_keys.size();
	for (int i = 0; i < count; i++) {
		if (!has(p_keys.get(i))) {
			return false;
		}
	}
	return true;
}

bool Dictionary::erase(const Variant &p_key) {
	return _p->table.erase(p_key);
}

Variant &Dictionary::operator[](const Variant &p_key) {
	return _p->table.get_or_insert(p_key);
}

Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	const Variant *value = getptr(p_key);
	return value ? *value : p_default;
}

Variant Dictionary::get(const Variant &p_key) const {
	return get_or_nil(p_key);
}

Variant Dictionary::get_or_nil(const Variant &p_key) const {
	const Variant *value = getptr(p_key);
	return value ? *value : Variant();
}

void Dictionary::set(const Variant &p_key, const Variant &p_value) {
	operator[](p_key) = p_value;
}

// ---- Walking the entries ----

void Dictionary::_for_each_entry(EntryFunc p_func, void *p_userdata) const {
	const VariantOrderedTable &table = _p->table;
	for (const Entry *e = table.front(); e; e = table.next(e)) {
		p_func(p_userdata, e->key, e->value);
	}
}

Array Dictionary::keys() const {
	Array result;
	if (result.resize(size()) != OK) {
		return result;
	}
	int i = 0;
	const VariantOrderedTable &table = _p->table;
	for (const Entry *e = table.front(); e; e = table.next(e)) {
		result[i++] = e->key;
	}
	return result;
}

Array Dictionary::values() const {
	Array result;
	if (result.resize(size()) != OK) {
		return result;
	}
	int i = 0;
	const VariantOrderedTable &table = _p->table;
	for (const Entry *e = table.front(); e; e = table.next(e)) {
		result[i++] = e->value;
	}
	return result;
}

void Dictionary::get_key_list(List<Variant> *p_keys) const {
	const VariantOrderedTable &table = _p->table;
	for (const Entry *e = table.front(); e; e = table.next(e)) {
		p_keys->push_back(e->key);
	}
}

const Variant *Dictionary::next(const Variant *p_key) const {
	const VariantOrderedTable &table = _p->table;
	if (!p_key) {
		const Entry *first = table.front();
		return first ? &first->key : nullptr;
	}
	const Entry *e = table.find(*p_key);
	if (!e) {
		return nullptr;
	}
	const Entry *after = table.next(e);
	return after ? &after->key : nullptr;
}

// ---- Copies and hashing ----

Dictionary Dictionary::_duplicate(bool p_deep, int p_depth) const {
	Dictionary n;
	if (p_deep && p_depth >= Variant::MAX_RECURSION_DEPTH) {
		// The values at this depth are shared instead of copied.
		ERR_PRINT("Values nested too deep (or holding themselves) to be copied in full.");
		p_deep = false;
	}
	const VariantOrderedTable &table = _p->table;
	for (const Entry *e = table.front(); e; e = table.next(e)) {
		n[e->key] = p_deep ? e->value._duplicate(true, p_depth + 1) : e->value;
	}
	return n;
}

Dictionary Dictionary::duplicate(bool p_deep) const {
	return _duplicate(p_deep, 0);
}

uint32_t Dictionary::hash() const {
	return Variant(*this).hash();
}
