#ifndef ZARVO_VECTOR_H
#define ZARVO_VECTOR_H

// The engine's growable array with value semantics: copies share one copy-on-write
// buffer until one of them is written.

#include <initializer_list>

#include "core/cowdata.h"
#include "core/sort_array.h"

template <class T>
class Vector;

template <class T>
class VectorWriteProxy {
public:
	_FORCE_INLINE_ T &operator[](int p_index) {
		// This object is the first member of its Vector, so both share one address.
		CRASH_BAD_INDEX_AT("./core/vector", 49, p_index, ((Vector<T> *)(this))->_cowdata.size());
		return ((Vector<T> *)(this))->_cowdata.ptrw()[p_index];
	}
};

template <class T>
class Vector {
	friend class VectorWriteProxy<T>;

public:
	VectorWriteProxy<T> write_access;

private:
	// For plain elements, the element count this vector last left in its block's header,
	// in the room the alignment of the block pointer leaves free; 0 when it does not know
	// the count or when the block may have other owners. A count here certifies that this
	// vector holds its block alone: a copy taken from it clears the count before the
	// vector can be changed again, and the count is set again only after the block was
	// seen with a reference count of 1. Appends in a row then keep count and ownership in
	// registers, where they would read both back from the header. While the vector is
	// changed through its buffer the count is 0: an error handler it reports to may
	// append meanwhile. Elements with constructors, assignments or destructors, which may
	// reach the vector in the middle of one of its methods, leave it at 0 and append by
	// the header.
	mutable uint32_t _count_hint = 0;
	CowBuffer<T> _cowdata;

	static constexpr bool PLAIN_ELEMENTS = std::is_trivially_copyable<T>::value &&
			std::is_trivially_default_constructible<T>::value && std::is_trivially_destructible<T>::value;

	_FORCE_INLINE_ void _begin_change() { _count_hint = 0; }
	_FORCE_INLINE_ void _end_change() {
		if constexpr (PLAIN_ELEMENTS) {
			T *data = _cowdata._ptr;
			_count_hint = data && CowBuffer<T>::_is_unique(data) ? *CowBuffer<T>::_size_of(data) : 0;
		}
	}
	// After this vector's block gained an owner through a copy: a block that had one
	// owner before, this vector, has its count cleared. Copies from one const vector may
	// run on several threads at once, but the reference count's compare-and-swap lets
	// only one of them see the count at 1; a later one sees it at 1 again only after the
	// copy that raised it let go, which orders the two clears.
	_FORCE_INLINE_ void _shared_out(uint32_t p_owners_before) const {
		if constexpr (PLAIN_ELEMENTS) {
			if (p_owners_before == 1) {
				_count_hint = 0;
			}
		}
	}

public:
	bool push_back(const T &p_elem) {
		T *data = _cowdata._ptr;
		if constexpr (PLAIN_ELEMENTS) {
			// A count with room after it: the block is ours and is not full.
			const uint32_t count = _count_hint;
			if (likely(CowBuffer<T>::_has_room_for_one(count))) {
				data[count] = p_elem;
				*CowBuffer<T>::_size_of(data) = count + 1;
				_count_hint = count + 1;
				return false;
			}
			// No count: the block may have become ours alone again since it was shared.
			if (count == 0 && data && CowBuffer<T>::_is_unique(data)) {
				const uint32_t header_count = *CowBuffer<T>::_size_of(data);
				if (likely(CowBuffer<T>::_has_room_for_one(header_count))) {
					data[header_count] = p_elem;
					*CowBuffer<T>::_size_of(data) = header_count + 1;
					_count_hint = header_count + 1;
					return false;
				}
			}
		} else if (likely(data && CowBuffer<T>::_is_unique(data))) {
			const uint32_t count = *CowBuffer<T>::_size_of(data);
			if (likely(CowBuffer<T>::_has_room_for_one(count))) {
				// The block stays where it is, so p_elem is still valid even when it is one
				// of our own elements.
				if (!std::is_trivially_constructible<T>::value) {
					new (&data[count]) T();
				}
				data[count] = p_elem;
				*CowBuffer<T>::_size_of(data) = count + 1;
				return false;
			}
		}
		// Growing, or copying a shared block first, goes out of line with the block by value.
		// The block leaves this vector meanwhile: an error handler reached from there sees
		// the vector empty, and cannot move or free the block under the growth. Whatever
		// such a handler put into the vector is let go when the block comes back.
		typedef std::conditional_t<std::is_trivially_copyable<T>::value && sizeof(T) <= 16, T, const T &> Arg;
		_count_hint = 0;
		_cowdata._ptr = nullptr;
		const typename CowBuffer<T>::Grown grown = CowBuffer<T>::template _append_grown<Arg>(data, p_elem);
		if (unlikely(_cowdata._ptr != nullptr)) {
			CowBuffer<T> meanwhile;
			meanwhile._ptr = _cowdata._ptr;
			_cowdata._ptr = grown.data;
			_count_hint = 0;
		} else {
			_cowdata._ptr = grown.data;
		}
		_end_change();
		const Error err = grown.error;
		ERR_FAIL_COND_V_AT("./core/vector", 153, err, true);
		return false;
	}

	void remove(int p_index) {
		_begin_change();
		_cowdata.remove(p_index);
		_end_change();
	}

	// Removes the first element equal to p_val, if any.
	void erase(const T &p_val) {
		int idx = find(p_val);
		if (idx >= 0) {
			remove(idx);
		}
	}

	void invert();

	_FORCE_INLINE_ T *ptrw() { return _cowdata.ptrw(); }
	// The elements to write in place when this vector alone holds its block, else null (a
	// write through ptrw() would first give it a block of its own).
	_FORCE_INLINE_ T *ptrw_if_unique() {
		T *data = _cowdata._ptr;
		return data && CowBuffer<T>::_is_unique(data) ? data : nullptr;
	}
	_FORCE_INLINE_ const T *ptr() const { return _cowdata.ptr(); }
	_FORCE_INLINE_ void clear() { resize(0); }
	_FORCE_INLINE_ bool empty() const { return _cowdata.empty(); }

	_FORCE_INLINE_ const T &get(int p_index) const { return _cowdata.get(p_index); }
	_FORCE_INLINE_ void set(int p_index, const T &p_elem) { _cowdata.set(p_index, p_elem); }
	_FORCE_INLINE_ int size() const { return _cowdata.size(); }
	Error resize(int p_size) {
		_begin_change();
		const Error err = _cowdata.resize(p_size);
		_end_change();
		return err;
	}
	_FORCE_INLINE_ const T &operator[](int p_index) const { return _cowdata.get(p_index); }
	Error insert(int p_pos, const T &p_val) {
		_begin_change();
		const Error err = _cowdata.insert(p_pos, p_val);
		_end_change();
		return err;
	}
	int find(const T &p_val, int p_from = 0) const { return _cowdata.find(p_val, p_from); }
	bool has(const T &p_val) const { return find(p_val) != -1; }

	void append_array(const Vector<T> &p_other);

	template <class C>
	void sort_custom() {
		int len = _cowdata.size();
		if (len == 0) {
			return;
		}
		T *data = ptrw();
		IntroSorter<T, C> sorter;
		sorter.sort(data, len);
	}

	void sort() { sort_custom<Comparator<T>>(); }

	void ordered_insert(const T &p_val) {
		int i;
		for (i = 0; i < _cowdata.size(); i++) {
			if (p_val < operator[](i)) {
				break;
			}
		}
		insert(i, p_val);
	}

	bool operator==(const Vector<T> &p_other) const {
		int s = size();
		if (s != p_other.size()) {
			return false;
		}
		for (int i = 0; i < s; i++) {
			if (!(operator[](i) == p_other[i])) {
				return false;
			}
		}
		return true;
	}
	bool operator!=(const Vector<T> &p_other) const { return !operator==(p_other); }

	// Read-only iteration; never copies the block.
	const T *begin() const { return _cowdata.ptr(); }
	const T *end() const { return _cowdata.ptr() + _cowdata.size(); }

	// Either way the block ends up shared, or this vector empty: the count stays 0.
	void operator=(const Vector &p_from) {
		_begin_change();
		p_from._shared_out(_cowdata._ref(p_from._cowdata));
	}

	Vector() {}
	Vector(const Vector &p_from) { p_from._shared_out(_cowdata._ref(p_from._cowdata)); }
	Vector(std::initializer_list<T> p_init) {
		Error err = _cowdata.resize(int(p_init.size()));
		_end_change();
		// The line this report has always named.
		ERR_FAIL_COND_AT("core/vector.h", 141, err);
		int i = 0;
		for (const T &element : p_init) {
			_cowdata.set(i++, element);
		}
	}
	~Vector() {}
};

template <class T>
void Vector<T>::invert() {
	for (int i = 0; i < size() / 2; i++) {
		T *p = ptrw();
		T tmp = p[i];
		p[i] = p[size() - i - 1];
		p[size() - i - 1] = tmp;
	}
}

template <class T>
void Vector<T>::append_array(const Vector<T> &p_other) {
	const int ds = p_other.size();
	if (ds == 0) {
		return;
	}
	const int bs = size();
	if (resize(bs + ds) != OK) {
		return;
	}
	for (int i = 0; i < ds; ++i) {
		ptrw()[bs + i] = p_other[i];
	}
}

#endif // ZARVO_VECTOR_H
