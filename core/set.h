/*
 * Keeps values sorted and unique under one comparator, while RBTree links and unlinks the nodes.
 * The tree hangs from the left link of a root element that holds no stored value; the first insert
 * makes it and removing the last value frees it, so a null root means an empty set. Searches walk
 * down from that left link, and iteration follows the next links until they give null. The set
 * owns its elements: a pointer to one is good until that element is erased or the set is cleared,
 * overwritten or destroyed.
 */
#ifndef ZARVO_SET_H
#define ZARVO_SET_H

// Ordered set of unique values: the red-black tree of Map (core/rb_tree.h) with the
// stored value in the key position and nothing mapped. Elements never move while in the
// set; an empty set allocates nothing.

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/rb_tree.h"

template <class T, class C = MapComparator<T>>
class Set {
public:
	class Element : private RBElement {
		friend class Set<T, C>;

		T value;

	public:
		_FORCE_INLINE_ const Element *next() const { return static_cast<const Element *>(_next); }
		_FORCE_INLINE_ Element *next() { return static_cast<Element *>(_next); }
		_FORCE_INLINE_ const Element *prev() const { return static_cast<const Element *>(_prev); }
		_FORCE_INLINE_ Element *prev() { return static_cast<Element *>(_prev); }
		// Read-only: changing a stored value could break the set's order.
		_FORCE_INLINE_ const T &get() const { return value; }

		Element() :
				RBElement{ { RBTree::BLACK, nullptr, nullptr, nullptr }, nullptr, nullptr }, value() {}
		explicit Element(const T &p_value) :
				RBElement{ { RBTree::RED, nullptr, nullptr, nullptr }, nullptr, nullptr }, value(p_value) {}
		Element(const Element &) = delete;
		Element &operator=(const Element &) = delete;
	};

private:
	static constexpr RBReportSite SITE = { "core/set", 130, 405, 429, 458 };

	RBTree::Data _data;

	// Rule out _nil before calling this, as the callers here do: it ends a branch and holds no
	// value.
	static _FORCE_INLINE_ Element *_element(RBNode *p_node) { return static_cast<Element *>(static_cast<RBElement *>(p_node)); }

	// The root is built with the default constructor, so T needs one even though that value is
	// never compared.
	void _create_root() { RBTree::init_root(_data, new_object<Element>()); }

	void _free_root() {
		free_object(static_cast<Element *>(_data._root));
		_data._root = nullptr;
	}

	// Equality is never asked for: two values are the same when neither is less than the other, so
	// C must be a strict ordering.
	Element *_find(const T &p_value) const {
		if (!_data._root) {
			return nullptr;
		}
		RBNode *node = _data._root->left;
		while (node != _data._nil) {
			Element *e = _element(node);
			if (C::less(p_value, e->value)) {
				node = node->left;
			} else if (C::less(e->value, p_value)) {
				node = node->right;
			} else {
				return e;
			}
		}
		return nullptr;
	}

	void _free_subtree(RBNode *p_node) {
		if (p_node == _data._nil) {
			return;
		}
		// Both branches go first, because the node's links cannot be read once it is freed.
		_free_subtree(p_node->left);
		_free_subtree(p_node->right);
		free_object(_element(p_node));
	}

	void _copy_from(const Set &p_set) {
		clear();
		for (const Element *e = p_set.front(); e; e = e->next()) {
			insert(e->value);
		}
	}

public:
	_FORCE_INLINE_ const Element *find(const T &p_value) const { return _find(p_value); }
	_FORCE_INLINE_ Element *find(const T &p_value) { return _find(p_value); }
	_FORCE_INLINE_ bool has(const T &p_value) const { return _find(p_value) != nullptr; }

	// The element holding the value: a new one, or the existing one, unchanged.
	Element *insert(const T &p_value) {
		if (!_data._root) {
			_create_root();
		}
		RBNode *parent = _data._root;
		RBNode *node = _data._root->left;
		// The first value of an empty set goes to the root's left. With 3 on top and 8 to its
		// right, inserting 5 goes right at 3, then left at 8, and ends with parent 8 and as_left
		// true.
		bool as_left = true;
		while (node != _data._nil) {
			parent = node;
			Element *e = _element(node);
			if (C::less(p_value, e->value)) {
				node = node->left;
				as_left = true;
			} else if (C::less(e->value, p_value)) {
				node = node->right;
				as_left = false;
			} else {
				return e;
			}
		}
		Element *new_node = new_object<Element>(p_value);
		RBTree::insert(_data, new_node, parent, as_left, SITE);
		return new_node;
	}

	// p_element must belong to this set and dangles afterwards, so a loop that erases has to fetch
	// next() first.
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

	bool erase(const T &p_value) {
		Element *e = _find(p_value);
		if (!e) {
			return false;
		}
		// p_value may refer to the value inside this element, so it must not be read after this
		// call.
		erase(e);
		return true;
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

	Set &operator=(const Set &p_set) {
		// Copying begins by clearing the target, which would destroy the source in a
		// self-assignment.
		if (this != &p_set) {
			_copy_from(p_set);
		}
		return *this;
	}

	Set() {}
	Set(const Set &p_set) { _copy_from(p_set); }
	~Set() { clear(); }
};

#endif // ZARVO_SET_H
