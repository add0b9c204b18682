#ifndef ZARVO_INTRUSIVE_LIST_H
#define ZARVO_INTRUSIVE_LIST_H

// A doubly linked list whose links live inside the listed objects, so joining and
// leaving never allocates. An IntrusiveList<T> is the link record an owner of type T
// embeds (one per list it can be in), pointing back to its owner; IntrusiveList<T>::List
// is the list itself, just its two ends. Neither owns the other: the list never frees
// anything, and a link leaves its list when it is destroyed.

#include "core/error_macros.h"

template <class T>
class IntrusiveList {
public:
	class List {
		friend class IntrusiveList<T>;

		IntrusiveList<T> *_first = nullptr;
		IntrusiveList<T> *_last = nullptr;

	public:
		// Links the element at the head, so a walk from first() meets the most recently
		// added element first.
		void add(IntrusiveList<T> *p_elem) {
			ERR_FAIL_COND_AT("core/self_list", __LINE__, p_elem->_root);

			p_elem->_root = this;
			p_elem->_next = _first;
			p_elem->_prev = nullptr;
			if (_first) {
				_first->_prev = p_elem;
			} else {
				_last = p_elem;
			}
			_first = p_elem;
		}

		// Links the element at the tail: a walk from first() meets it last.
		void add_last(IntrusiveList<T> *p_elem) {
			ERR_FAIL_COND_AT("core/self_list", __LINE__, p_elem->_root);

			p_elem->_root = this;
			p_elem->_next = nullptr;
			p_elem->_prev = _last;
			if (_last) {
				_last->_next = p_elem;
			} else {
				_first = p_elem;
			}
			_last = p_elem;
		}

		void remove(IntrusiveList<T> *p_elem) {
			ERR_FAIL_COND_AT("core/self_list", __LINE__, p_elem->_root != this);

			// In this list, an element without a successor is its last and one without a
			// predecessor its first: the ends need no comparison.
			IntrusiveList<T> *next = p_elem->_next;
			IntrusiveList<T> *prev = p_elem->_prev;
			if (next) {
				next->_prev = prev;
			} else {
				_last = prev;
			}
			if (prev) {
				prev->_next = next;
			} else {
				_first = next;
			}
			p_elem->_next = nullptr;
			p_elem->_prev = nullptr;
			p_elem->_root = nullptr;
		}

		_FORCE_INLINE_ IntrusiveList<T> *first() { return _first; }
		_FORCE_INLINE_ const IntrusiveList<T> *first() const { return _first; }
		_FORCE_INLINE_ bool empty() const { return _first == nullptr; }

		List() {}
		List(const List &) = delete;
		List &operator=(const List &) = delete;

		~List() {
			if (unlikely(_first != nullptr)) {
				report_error(FUNCTION_STR, "core/self_list", __LINE__, "Condition \"_first != nullptr\" is true.");
				// Owners that outlive the list must not find it through their links.
				IntrusiveList<T> *e = _first;
				while (e) {
					IntrusiveList<T> *next = e->_next;
					e->_root = nullptr;
					e->_next = nullptr;
					e->_prev = nullptr;
					e = next;
				}
			}
		}
	};

private:
	List *_root = nullptr;
	T *_self;
	IntrusiveList<T> *_next = nullptr;
	IntrusiveList<T> *_prev = nullptr;

public:
	_FORCE_INLINE_ bool in_list() const { return _root != nullptr; }
	_FORCE_INLINE_ IntrusiveList<T> *next() { return _next; }
	_FORCE_INLINE_ const IntrusiveList<T> *next() const { return _next; }
	_FORCE_INLINE_ IntrusiveList<T> *prev() { return _prev; }
	_FORCE_INLINE_ const IntrusiveList<T> *prev() const { return _prev; }
	_FORCE_INLINE_ T *self() const { return _self; }

	// Leaves whatever list this element is in; nothing happens when it is in none.
	void remove_from_list() {
		if (_root) {
			_root->remove(this);
		}
	}

	explicit IntrusiveList(T *p_self) :
			_self(p_self) {}
	IntrusiveList(const IntrusiveList &) = delete;
	IntrusiveList &operator=(const IntrusiveList &) = delete;

	~IntrusiveList() { remove_from_list(); }
};

#endif // ZARVO_INTRUSIVE_LIST_H
