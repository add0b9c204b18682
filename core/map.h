#ifndef ZARVO_MAP_H
#define ZARVO_MAP_H

// Ordered map from keys to values: a red-black tree (core/rb_tree.h) whose elements are
// also threaded in key order. Elements are allocated one by one and never move while in
// the map, so element pointers serve as iterators until that element is erased. An empty
// map allocates nothing.

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/rb_tree.h"

template <class K, class V, class C = MapComparator<K>>
class Map {
public:
	class Element : private RBElement {
		friend class Map<K, V, C>;

		K _key;
		V _value;

	public:
		_FORCE_INLINE_ const Element *next() const { return static_cast<const Element *>(_next); }
		_FORCE_INLINE_ Element *next() { return static_cast<Element *>(_next); }
		_FORCE_INLINE_ const Element *prev() const { return static_cast<const Element *>(_prev); }
		_FORCE_INLINE_ Element *prev() { return static_cast<Element *>(_prev); }
		_FORCE_INLINE_ const K &key() const { return _key; }
		_FORCE_INLINE_ V &value() { return _value; }
		_FORCE_INLINE_ const V &value() const { return _value; }
		_FORCE_INLINE_ V &get() { return _value; }
		_FORCE_INLINE_ const V &get() const { return _value; }

		Element() :
				RBElement{ { RBTree::BLACK, nullptr, nullptr, nullptr }, nullptr, nullptr }, _key(), _value() {}
		Element(const K &p_key, const V &p_value) :
				RBElement{ { RBTree::RED, nullptr, nullptr, nullptr }, nullptr, nullptr }, _key(p_key), _value(p_value) {}
		Element(const Element &) = delete;
		Element &operator=(const Element &) = delete;
	};

private:
	static constexpr RBReportSite SITE = { "core/map", 143, 420, 444, 473 };

	RBTree::Data _data;

	static _FORCE_INLINE_ Element *_element(RBNode *p_node) { return static_cast<Element *>(static_cast<RBElement *>(p_node)); }
	static _FORCE_INLINE_ const Element *_element(const RBNode *p_node) {
		return static_cast<const Element *>(static_cast<const RBElement *>(p_node));
	}

	void _create_root() { RBTree::init_root(_data, new_object<Element>()); }

	void _free_root() {
		free_object(static_cast<Element *>(_data._root));
		_data._root = nullptr;
	}

	Element *_find(const K &p_key) const {
		if (!_data._root) {
			return nullptr;
		}
		RBNode *node = _data._root->left;
		while (node != _data._nil) {
			Element *e = _element(node);
			if (C::less(p_key, e->_key)) {
				node = node->left;
			} else if (C::less(e->_key, p_key)) {
				node = node->right;
			} else {
				return e;
			}
		}
		return nullptr;
	}

	// r_made, when given, tells whether the element is new; an existing one keeps its value
	// unless p_replace.
	Element *_insert(const K &p_key, const V &p_value, bool p_replace = true, bool *r_made = nullptr) {
		if (!_data._root) {
			_create_root();
		}
		RBNode *parent = _data._root;
		RBNode *node = _data._root->left;
		bool as_left = true;
		while (node != _data._nil) {
			parent = node;
			Element *e = _element(node);
			if (C::less(p_key, e->_key)) {
				node = node->left;
				as_left = true;
			} else if (C::less(e->_key, p_key)) {
				node = node->right;
				as_left = false;
			} else {
				// The stored key stays; only the value is replaced.
				if (p_replace) {
					e->_value = p_value;
				}
				if (r_made) {
					*r_made = false;
				}
				return e;
			}
		}
		Element *new_node = new_object<Element>(p_key, p_value);
		RBTree::insert(_data, new_node, parent, as_left, SITE);
		if (r_made) {
			*r_made = true;
		}
		return new_node;
	}

	void _free_subtree(RBNode *p_node) {
		if (p_node == _data._nil) {
			return;
		}
		_free_subtree(p_node->left);
		_free_subtree(p_node->right);
		free_object(_element(p_node));
	}

	void _copy_from(const Map &p_map) {
		clear();
		for (const Element *e = p_map.front(); e; e = e->next()) {
			_insert(e->_key, e->_value);
		}
	}

public:
	_FORCE_INLINE_ const Element *find(const K &p_key) const { return _find(p_key); }
	_FORCE_INLINE_ Element *find(const K &p_key) { return _find(p_key); }
	_FORCE_INLINE_ bool has(const K &p_key) const { return _find(p_key) != nullptr; }

	// The element holding the key: a new one, or the existing one with its value replaced.
	Element *insert(const K &p_key, const V &p_value) { return _insert(p_key, p_value); }
	// The element holding the key, found or made with p_value in one walk down the tree;
	// r_made tells which. An existing element keeps its value.
	Element *find_or_insert(const K &p_key, const V &p_value, bool &r_made) { return _insert(p_key, p_value, false, &r_made); }

	void erase(Element *p_element) {
		if (!_data._root || !p_element) {
			return;
		}
		if (RBTree::_erase(_data, p_element, SITE)) {
			free_object(p_element);
		}
		if (_data.size_cache == 0) {
			_free_root();
		}
	}

	bool erase(const K &p_key) {
		Element *e = _find(p_key);
		if (!e) {
			return false;
		}
		erase(e);
		return true;
	}

	// A missing key is first inserted with a default-constructed value.
	V &operator[](const K &p_key) {
		if (!_data._root) {
			_create_root();
		}
		Element *e = _find(p_key);
		if (!e) {
			e = _insert(p_key, V());
		}
		return e->_value;
	}

	// The key must be present: reading a missing one is a fault of the caller.
	const V &operator[](const K &p_key) const {
		if (unlikely(!_data._root)) {
			report_error(FUNCTION_STR, "core/map", 584, "FATAL: Condition \"!_data._root\" is true.");
			GENERATE_TRAP();
		}
		const Element *e = _find(p_key);
		if (unlikely(!e)) {
			report_error(FUNCTION_STR, "core/map", 586, "FATAL: Condition \"!e\" is true.");
			GENERATE_TRAP();
		}
		return e->_value;
	}

	_FORCE_INLINE_ const Element *front() const { return static_cast<const Element *>(RBTree::first(_data)); }
	_FORCE_INLINE_ Element *front() { return static_cast<Element *>(RBTree::first(_data)); }
	_FORCE_INLINE_ const Element *back() const { return static_cast<const Element *>(RBTree::last(_data)); }
	_FORCE_INLINE_ Element *back() { return static_cast<Element *>(RBTree::last(_data)); }

	_FORCE_INLINE_ int size() const { return _data.size_cache; }
	_FORCE_INLINE_ bool empty() const { return _data.size_cache == 0; }

	void clear() {
		if (!_data._root) {
			return;
		}
		_free_subtree(_data._root->left);
		_data._root->left = _data._nil;
		_data.size_cache = 0;
		_free_root();
	}

	// Checks the tree's structural invariants (for tests and debugging).
	bool validate_tree() const { return RBTree::validate(_data); }

	Map &operator=(const Map &p_map) {
		if (this != &p_map) {
			_copy_from(p_map);
		}
		return *this;
	}

	Map() {}
	Map(const Map &p_map) { _copy_from(p_map); }
	~Map() { clear(); }
};

#endif // ZARVO_MAP_H
