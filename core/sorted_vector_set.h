#ifndef ZARVO_SORTED_VECTOR_SET_H
#define ZARVO_SORTED_VECTOR_SET_H

// A small set kept as a Vector sorted ascending by the element type's less-than, without
// duplicates. Lookups are binary searches over contiguous elements; insertion and removal
// shift the tail, which is fine for the small sets this serves. Copies share the buffer
// until one of them changes.

#include "core/vector.h"

template <class T>
class SortedVectorSet {
	Vector<T> elements;

	// Where the value belongs; r_exists tells whether an equal element is already there.
	int _find_position(const T &p_value, bool &r_exists) const {
		r_exists = false;
		int size = elements.size();
		if (size == 0) {
			return 0;
		}
		const T *a = &elements[0];
		int low = 0;
		int high = size - 1;
		int middle = 0;
		while (low <= high) {
			middle = (low + high) / 2;
			if (p_value < a[middle]) {
				high = middle - 1;
			} else if (a[middle] < p_value) {
				low = middle + 1;
			} else {
				r_exists = true;
				return middle;
			}
		}
		if (a[middle] < p_value) {
			middle++;
		}
		return middle;
	}

public:
	// The index of the element equal to the value, or -1.
	int find(const T &p_value) const {
		int size = elements.size();
		if (size == 0) {
			return -1;
		}
		const T *a = &elements[0];
		int low = 0;
		int high = size - 1;
		while (low <= high) {
			int middle = (low + high) / 2;
			if (p_value < a[middle]) {
				high = middle - 1;
			} else if (a[middle] < p_value) {
				low = middle + 1;
			} else {
				return middle;
			}
		}
		return -1;
	}

	_FORCE_INLINE_ bool has(const T &p_value) const { return find(p_value) != -1; }

	// Adds the value at its sorted position unless an equal element is present.
	void insert(const T &p_value) {
		bool exists;
		int pos = _find_position(p_value, exists);
		if (!exists) {
			elements.insert(pos, p_value);
		}
	}

	void erase(const T &p_value) {
		int pos = find(p_value);
		if (pos != -1) {
			elements.remove(pos);
		}
	}

	_FORCE_INLINE_ void clear() { elements.clear(); }
	_FORCE_INLINE_ int size() const { return elements.size(); }
	_FORCE_INLINE_ bool empty() const { return elements.empty(); }
	_FORCE_INLINE_ const T &operator[](int p_index) const { return elements[p_index]; }
	_FORCE_INLINE_ const Vector<T> &get_elements() const { return elements; }
	_FORCE_INLINE_ const T *begin() const { return elements.begin(); }
	_FORCE_INLINE_ const T *end() const { return elements.end(); }
};

#endif // ZARVO_SORTED_VECTOR_SET_H
