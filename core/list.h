#ifndef ZARVO_LIST_H
#define ZARVO_LIST_H

// The engine's doubly linked list. The object itself is one pointer: the header with the
// ends and the count exists only while the list holds elements, so empty lists (the
// common case) cost no allocation. Elements are allocated one by one and never move, so
// element pointers serve as positions until that element is erased; each element knows
// the header of its list, which is how foreign elements are refused.

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/sort_array.h"

template <class T>
class List {
	struct _Data;

public:
	class Element {
		friend class List<T>;

		// The value comes first, so an element's address is also its value's address.
		T value;
		Element *next_ptr = nullptr;
		Element *prev_ptr = nullptr;
		_Data *data = nullptr;

	public:
		_FORCE_INLINE_ const Element *next() const { return next_ptr; }
		_FORCE_INLINE_ Element *next() { return next_ptr; }
		_FORCE_INLINE_ const Element *prev() const { return prev_ptr; }
		_FORCE_INLINE_ Element *prev() { return prev_ptr; }
		_FORCE_INLINE_ const T &get() const { return value; }
		_FORCE_INLINE_ T &get() { return value; }
		_FORCE_INLINE_ const T &operator*() const { return value; }
		_FORCE_INLINE_ T &operator*() { return value; }

		explicit Element(const T &p_value) :
				value(p_value) {}
		Element(const Element &) = delete;
		Element &operator=(const Element &) = delete;
	};

private:
	struct _Data {
		Element *first = nullptr;
		Element *last = nullptr;
		int size_cache = 0;

		bool erase(const Element *p_I) {
			ERR_FAIL_COND_V_AT("core/list", 149, !p_I, false);
			ERR_FAIL_COND_V_AT("core/list", 150, p_I->data != this, false);

			if (first == p_I) {
				first = p_I->next_ptr;
			}
			if (last == p_I) {
				last = p_I->prev_ptr;
			}
			if (p_I->prev_ptr) {
				p_I->prev_ptr->next_ptr = p_I->next_ptr;
			}
			if (p_I->next_ptr) {
				p_I->next_ptr->prev_ptr = p_I->prev_ptr;
			}
			free_object(const_cast<Element *>(p_I));
			size_cache--;
			return true;
		}
	};

	_Data *_data = nullptr;

	_FORCE_INLINE_ void _create_header() {
		if (!_data) {
			_data = new_object<_Data>();
		}
	}

	template <class C>
	struct AuxiliaryComparator {
		C compare;
		_FORCE_INLINE_ bool operator()(const Element *p_a, const Element *p_b) const {
			return compare(p_a->value, p_b->value);
		}
	};

public:
	_FORCE_INLINE_ const Element *front() const { return _data ? _data->first : nullptr; }
	_FORCE_INLINE_ Element *front() { return _data ? _data->first : nullptr; }
	_FORCE_INLINE_ const Element *back() const { return _data ? _data->last : nullptr; }
	_FORCE_INLINE_ Element *back() { return _data ? _data->last : nullptr; }

	Element *push_back(const T &p_value) {
		_create_header();
		Element *n = new_object<Element>(p_value);
		n->prev_ptr = _data->last;
		n->next_ptr = nullptr;
		n->data = _data;
		if (_data->last) {
			_data->last->next_ptr = n;
		}
		_data->last = n;
		if (!_data->first) {
			_data->first = n;
		}
		_data->size_cache++;
		return n;
	}

	Element *push_front(const T &p_value) {
		_create_header();
		Element *n = new_object<Element>(p_value);
		n->next_ptr = _data->first;
		n->prev_ptr = nullptr;
		n->data = _data;
		if (_data->first) {
			_data->first->prev_ptr = n;
		}
		_data->first = n;
		if (!_data->last) {
			_data->last = n;
		}
		_data->size_cache++;
		return n;
	}

	// With a null position the value is appended.
	Element *insert_after(Element *p_element, const T &p_value) {
		if (unlikely(p_element && (!_data || p_element->data != _data))) {
			report_error(FUNCTION_STR, "core/list", 284,
					"FATAL: Condition \"p_element && (!_data || p_element->data != _data)\" is true.");
			GENERATE_TRAP();
		}
		if (!p_element) {
			return push_back(p_value);
		}
		Element *n = new_object<Element>(p_value);
		n->prev_ptr = p_element;
		n->next_ptr = p_element->next_ptr;
		n->data = _data;
		if (!p_element->next_ptr) {
			_data->last = n;
		} else {
			p_element->next_ptr->prev_ptr = n;
		}
		p_element->next_ptr = n;
		_data->size_cache++;
		return n;
	}

	// False, with a report, for a null element or one of another list; silently false on
	// an empty list.
	bool erase(const Element *p_I) {
		if (!_data) {
			return false;
		}
		bool ret = _data->erase(p_I);
		if (_data->size_cache == 0) {
			free_object(_data);
			_data = nullptr;
		}
		return ret;
	}

	// Erases the first element equal to the value.
	bool erase(const T &p_value) { return erase(find(p_value)); }

	void pop_front() {
		if (_data) {
			erase(_data->first);
		}
	}

	void pop_back() {
		if (_data) {
			erase(_data->last);
		}
	}

	const Element *find(const T &p_value) const {
		for (const Element *it = front(); it; it = it->next_ptr) {
			if (it->value == p_value) {
				return it;
			}
		}
		return nullptr;
	}

	Element *find(const T &p_value) {
		for (Element *it = front(); it; it = it->next_ptr) {
			if (it->value == p_value) {
				return it;
			}
		}
		return nullptr;
	}

	void clear() {
		while (front()) {
			// Only a broken list refuses its own first element; stop rather than spin.
			if (!erase(front())) {
				break;
			}
		}
	}

	_FORCE_INLINE_ int size() const { return _data ? _data->size_cache : 0; }
	_FORCE_INLINE_ bool empty() const { return !_data; }

	T &operator[](int p_index) {
		CRASH_BAD_INDEX_AT("core/list", 448, p_index, size());
		int c = 0;
		for (Element *I = front(); I; I = I->next_ptr) {
			if (c == p_index) {
				return I->value;
			}
			c++;
		}
		report_error(FUNCTION_STR, "core/list", 460, "FATAL: Method failed.");
		GENERATE_TRAP();
	}

	const T &operator[](int p_index) const {
		CRASH_BAD_INDEX_AT("core/list", 464, p_index, size());
		int c = 0;
		for (const Element *I = front(); I; I = I->next_ptr) {
			if (c == p_index) {
				return I->value;
			}
			c++;
		}
		report_error(FUNCTION_STR, "core/list", 476, "FATAL: Method failed.");
		GENERATE_TRAP();
	}

	void move_to_back(Element *p_I) {
		ERR_FAIL_COND_AT("core/list", 480, p_I->data != _data);
		if (!p_I->next_ptr) {
			return; // Already last.
		}
		if (_data->first == p_I) {
			_data->first = p_I->next_ptr;
		}
		if (p_I->prev_ptr) {
			p_I->prev_ptr->next_ptr = p_I->next_ptr;
		}
		p_I->next_ptr->prev_ptr = p_I->prev_ptr;

		_data->last->next_ptr = p_I;
		p_I->prev_ptr = _data->last;
		p_I->next_ptr = nullptr;
		_data->last = p_I;
	}

	void move_to_front(Element *p_I) {
		ERR_FAIL_COND_AT("core/list", 517, p_I->data != _data);
		if (!p_I->prev_ptr) {
			return; // Already first.
		}
		if (_data->last == p_I) {
			_data->last = p_I->prev_ptr;
		}
		p_I->prev_ptr->next_ptr = p_I->next_ptr;
		if (p_I->next_ptr) {
			p_I->next_ptr->prev_ptr = p_I->prev_ptr;
		}

		_data->first->prev_ptr = p_I;
		p_I->next_ptr = _data->first;
		p_I->prev_ptr = nullptr;
		_data->first = p_I;
	}

	// Sorts by relinking: only element pointers are moved, never values, and every
	// element keeps its address. Not stable.
	template <class C>
	void sort_custom() {
		int s = size();
		if (s < 2) {
			return;
		}
		Element **aux = new_array<Element *>(size_t(s));
		if (!aux) {
			return; // Already reported; the list stays as it was.
		}
		int idx = 0;
		for (Element *E = _data->first; E; E = E->next_ptr) {
			aux[idx++] = E;
		}

		IntroSorter<Element *, AuxiliaryComparator<C>> sorter;
		sorter.sort(aux, s);

		_data->first = aux[0];
		aux[0]->prev_ptr = nullptr;
		aux[0]->next_ptr = aux[1];
		_data->last = aux[s - 1];
		aux[s - 1]->prev_ptr = aux[s - 2];
		aux[s - 1]->next_ptr = nullptr;
		for (int i = 1; i < s - 1; i++) {
			aux[i]->prev_ptr = aux[i - 1];
			aux[i]->next_ptr = aux[i + 1];
		}

		free_array(aux);
	}

	void sort() { sort_custom<Comparator<T>>(); }

	List &operator=(const List &p_list) {
		if (this == &p_list) {
			return *this; // Clearing first would leave nothing to copy.
		}
		clear();
		for (const Element *it = p_list.front(); it; it = it->next_ptr) {
			push_back(it->value);
		}
		return *this;
	}

	List() {}

	List(const List &p_list) {
		for (const Element *it = p_list.front(); it; it = it->next_ptr) {
			push_back(it->value);
		}
	}

	~List() {
		clear();
		if (_data && !_data->first) {
			// A header without elements but with a count is a broken list: leave it be.
			ERR_FAIL_COND_AT("core/list", 694, _data->size_cache);
			free_object(_data);
			_data = nullptr;
		}
	}
};

#endif // ZARVO_LIST_H
