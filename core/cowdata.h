#ifndef ZARVO_COWDATA_H
#define ZARVO_COWDATA_H

#include <cstring>
#include <new>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory.h"

template <class T>
class Vector;
class String;
class ByteString;

// Shared, reference-counted, copy-on-write array storage under String, ByteString and
// Vector. A value is one pointer to element 0 of a block allocated with the allocator's
// header; the header's owner word holds the 32-bit reference count, then the 32-bit
// element count. The block's byte size is the next power of two of the elements' byte
// size, so no capacity is stored: growth and shrinking compare the alloc sizes of the
// old and the new element counts.
template <class T>
class CowBuffer {
	template <class U>
	friend class Vector;
	friend class String;
	friend class ByteString;

	// Byte sizes above 2^31 cannot be expressed by the 32-bit power-of-two arithmetic of
	// the alloc size, so they are refused before anything is allocated.
	static constexpr uint64_t MAX_ALLOC_BYTES = uint64_t(1) << 31;

	mutable T *_ptr = nullptr;

	_FORCE_INLINE_ uint32_t *_get_refcount() const {
		return _ptr ? reinterpret_cast<uint32_t *>(_ptr) - 2 : nullptr;
	}

	_FORCE_INLINE_ uint32_t *_get_size() const {
		return _ptr ? reinterpret_cast<uint32_t *>(_ptr) - 1 : nullptr;
	}

	static _FORCE_INLINE_ uint32_t *_refcount_of(T *p_data) { return reinterpret_cast<uint32_t *>(p_data) - 2; }
	static _FORCE_INLINE_ uint32_t *_size_of(T *p_data) { return reinterpret_cast<uint32_t *>(p_data) - 1; }

	static _FORCE_INLINE_ uint32_t _load_refcount(T *p_data) {
		return __atomic_load_n(_refcount_of(p_data), __ATOMIC_SEQ_CST);
	}

	static _FORCE_INLINE_ size_t _get_alloc_size(size_t p_elements) {
		return next_power_of_2(uint32_t(p_elements * sizeof(T)));
	}

	static _FORCE_INLINE_ bool _get_alloc_size_checked(size_t p_elements, size_t *r_size) {
		size_t o;
		size_t p;
		if (__builtin_mul_overflow(p_elements, sizeof(T), &o)) {
			*r_size = 0;
			return false;
		}
		if (o > MAX_ALLOC_BYTES) {
			*r_size = 0;
			return false;
		}
		*r_size = next_power_of_2(uint32_t(o));
		if (__builtin_add_overflow(o, static_cast<size_t>(32), &p)) {
			return false;
		}
		return true;
	}

	// Whether a private block of p_count elements takes one more without changing its
	// alloc size.
	static _FORCE_INLINE_ bool _has_room_for_one(uint32_t p_count) {
		if constexpr ((sizeof(T) & (sizeof(T) - 1)) == 0) {
			// The block is the next power of two of the bytes in use, a multiple of the
			// element size: it is full exactly when those bytes are a power of two, that
			// is when the count is (a block never holds more than 2^31 bytes, so the
			// byte count cannot wrap).
			return (p_count & (p_count - 1)) != 0;
		} else {
			return uint64_t(p_count + 1) * sizeof(T) <= MAX_ALLOC_BYTES &&
					_get_alloc_size(p_count + 1) == _get_alloc_size(p_count);
		}
	}

	// Common case of appending: a private block whose alloc size does not change. Inline,
	// so that appends skip the general resize path.
	_FORCE_INLINE_ bool _grow_in_place(int p_current_size, int p_size) {
		if (!_ptr || p_size <= p_current_size || _load_refcount(_ptr) != 1) {
			return false;
		}
		if (p_size == p_current_size + 1) {
			if (!_has_room_for_one(uint32_t(p_current_size))) {
				return false;
			}
		} else if (uint64_t(p_size) * sizeof(T) > MAX_ALLOC_BYTES || _get_alloc_size(p_size) != _get_alloc_size(p_current_size)) {
			return false;
		}
		if (!std::is_trivially_constructible<T>::value) {
			for (int i = p_current_size; i < p_size; i++) {
				new (&_ptr[i]) T();
			}
		}
		*_get_size() = uint32_t(p_size);
		return true;
	}

	static _FORCE_INLINE_ bool _is_unique(T *p_data) {
		// Acquire, so that the reads of an owner that has just let the block go are over
		// before this value writes it.
		return __atomic_load_n(_refcount_of(p_data), __ATOMIC_ACQUIRE) == 1;
	}

	struct Grown {
		T *data;
		Error error;
	};

	// Appends p_elem to the block p_data (which may be null or shared) through the general
	// resize, and hands back the block that results. The block goes in and out by value so
	// that an inlined append never takes the address of its vector. A is T itself for small
	// plain elements, which then come in a register: a reference would take the address of
	// the caller's value and keep that out of registers too.
	template <class A>
	static _NO_INLINE_ Grown _append_grown(T *p_data, A p_elem);

	// The index of p_elem when it is one of this buffer's own elements, else -1. Such a
	// reference dies when the block moves and changes when the elements shift, so callers
	// that grow the buffer read the element again by its index afterwards.
	_FORCE_INLINE_ int _index_of(const T *p_elem) const {
		if (!_ptr) {
			return -1;
		}
		return _index_in(_ptr, uint32_t(size()), p_elem);
	}

	static _FORCE_INLINE_ int _index_in(const T *p_data, uint32_t p_count, const T *p_elem) {
		const uintptr_t at = reinterpret_cast<uintptr_t>(p_elem);
		const uintptr_t begin = reinterpret_cast<uintptr_t>(p_data);
		if (at < begin || at >= begin + uintptr_t(p_count) * sizeof(T)) {
			return -1;
		}
		return int((at - begin) / sizeof(T));
	}

	void _unref(void *p_data);
	static bool _take_live_count(T *p_data, uint32_t *r_before);
	void _ref(const CowBuffer *p_from);
	// The block's reference count from just before this value took its share, or 0 when
	// it took none (the same block already, an empty other value, or a block being freed).
	uint32_t _ref(const CowBuffer &p_from);

public:
	uint32_t _copy_on_write();

	void operator=(const CowBuffer<T> &p_from) { _ref(p_from); }

	_FORCE_INLINE_ T *ptrw() {
		_copy_on_write();
		return _ptr;
	}

	_FORCE_INLINE_ const T *ptr() const { return _ptr; }

	// Names the engine uses in its documentation.
	_FORCE_INLINE_ T *write_ptr() { return ptrw(); }
	_FORCE_INLINE_ const T *read_ptr() const { return _ptr; }

	_FORCE_INLINE_ int size() const {
		uint32_t *size = _get_size();
		return size ? int(*size) : 0;
	}

	_FORCE_INLINE_ void clear() { resize(0); }
	_FORCE_INLINE_ bool empty() const { return _ptr == nullptr; }

	_FORCE_INLINE_ void set(int p_index, const T &p_elem) {
		CRASH_BAD_INDEX_AT("./core/cowdata", 144, p_index, size());
		_copy_on_write();
		_ptr[p_index] = p_elem;
	}

	_FORCE_INLINE_ T &get_m(int p_index) {
		CRASH_BAD_INDEX_AT("./core/cowdata", 150, p_index, size());
		_copy_on_write();
		return _ptr[p_index];
	}

	_FORCE_INLINE_ const T &get(int p_index) const {
		CRASH_BAD_INDEX_AT("./core/cowdata", 156, p_index, size());
		return _ptr[p_index];
	}

	Error resize(int p_size);

	_FORCE_INLINE_ void remove(int p_index) {
		ERR_FAIL_INDEX_AT("./core/cowdata", 164, p_index, size());
		T *p = ptrw();
		int len = size();
		if constexpr (std::is_trivially_destructible<T>::value) {
			for (int i = p_index; i < len - 1; i++) {
				p[i] = p[i + 1];
			}
			resize(len - 1);
		} else {
			// The removed element is held here until the block is in its final state:
			// dropped by the shift, its destructor could reach this value and free the
			// block under the loop, and the elements would then be released twice. Every
			// other element stays held by a neighbour while it is shifted over.
			const T removed(p[p_index]);
			for (int i = p_index; i < len - 1; i++) {
				p[i] = p[i + 1];
			}
			resize(len - 1);
		}
	}

	Error insert(int p_pos, const T &p_val) {
		ERR_FAIL_INDEX_V_AT("./core/cowdata", 175, p_pos, size() + 1, ERR_INVALID_PARAMETER);
		const int own_index = _index_of(&p_val);
		Error err = resize(size() + 1);
		if (err != OK) {
			// Without room there is nothing to shift into.
			return err;
		}
		for (int i = (size() - 1); i > p_pos; i--) {
			set(i, get(i - 1));
		}
		if (unlikely(own_index >= 0)) {
			// The value was one of ours: it now stands one further if the shift moved it.
			set(p_pos, get(own_index >= p_pos ? own_index + 1 : own_index));
		} else {
			set(p_pos, p_val);
		}
		return OK;
	}

	int find(const T &p_val, int p_from = 0) const;

	_FORCE_INLINE_ CowBuffer() {}
	// The value is emptied before elements with destructors go: those may reach it.
	_FORCE_INLINE_ ~CowBuffer() {
		if constexpr (std::is_trivially_destructible<T>::value) {
			_unref(_ptr);
		} else {
			T *old = _ptr;
			_ptr = nullptr;
			_unref(old);
		}
	}
	_FORCE_INLINE_ CowBuffer(const CowBuffer<T> &p_from) { _ref(p_from); }
};

template <class T>
void CowBuffer<T>::_unref(void *p_data) {
	if (!p_data) {
		return;
	}
	T *data = static_cast<T *>(p_data);
	uint32_t *refc = _refcount_of(data);
	if (__atomic_sub_fetch(refc, 1, __ATOMIC_SEQ_CST) > 0) {
		return; // Still in use by other values.
	}
	if (!std::is_trivially_destructible<T>::value) {
		uint32_t count = *_size_of(data);
		for (uint32_t i = 0; i < count; ++i) {
			data[i].~T();
		}
	}
	Memory::free_static(data, true);
}

template <class T>
uint32_t CowBuffer<T>::_copy_on_write() {
	if (!_ptr) {
		return 0;
	}
	uint32_t rc = _load_refcount(_ptr);
	if (unlikely(rc > 1)) {
		// The block is shared: give this value a private copy.
		uint32_t current_size = *_get_size();
		uint32_t *mem_new = static_cast<uint32_t *>(Memory::alloc_static(_get_alloc_size(current_size), true));
		// Writing on would change the other owners' elements; without memory there is no
		// safe way on.
		CRASH_COND(!mem_new);
		T *data_new = reinterpret_cast<T *>(mem_new);
		*_refcount_of(data_new) = 1;
		*_size_of(data_new) = current_size;

		if (std::is_trivially_copyable<T>::value) {
			memcpy(static_cast<void *>(data_new), static_cast<const void *>(_ptr), current_size * sizeof(T));
		} else {
			for (uint32_t i = 0; i < current_size; i++) {
				new (&data_new[i]) T(_ptr[i]);
			}
		}
		T *old = _ptr;
		_ptr = data_new;
		_unref(old);
		rc = 1;
	}
	return rc;
}

template <class T>
Error CowBuffer<T>::resize(int p_size) {
	ERR_FAIL_COND_V_AT("./core/cowdata", 259, p_size < 0, ERR_INVALID_PARAMETER);

	int current_size = size();
	if (p_size == current_size) {
		return OK;
	}

	if (_grow_in_place(current_size, p_size)) {
		return OK;
	}

	if (p_size == 0) {
		// Only this value's reference is dropped; no private copy is made first. The
		// value is empty before the elements go: their destructors may reach it.
		T *old = _ptr;
		_ptr = nullptr;
		_unref(old);
		return OK;
	}

	uint32_t rc = _copy_on_write();

	size_t current_alloc_size = _get_alloc_size(current_size);
	size_t alloc_size;
	ERR_FAIL_COND_V_AT("./core/cowdata", 279, !_get_alloc_size_checked(p_size, &alloc_size), ERR_OUT_OF_MEMORY);

	if (p_size > current_size) {
		if (alloc_size != current_alloc_size) {
			if (!_ptr) {
				uint32_t *ptr = static_cast<uint32_t *>(Memory::alloc_static(alloc_size, true));
				ERR_FAIL_COND_V_AT("./core/cowdata", 286, !ptr, ERR_OUT_OF_MEMORY);
				T *data = reinterpret_cast<T *>(ptr);
				*_size_of(data) = 0;
				*_refcount_of(data) = 1;
				_ptr = data;
			} else {
				void *_ptrnew = Memory::realloc_static(_ptr, alloc_size, true);
				ERR_FAIL_COND_V_AT("./core/cowdata", 294, !_ptrnew, ERR_OUT_OF_MEMORY);
				_ptr = static_cast<T *>(_ptrnew);
				*_refcount_of(_ptr) = rc;
			}
		}

		if (!std::is_trivially_constructible<T>::value) {
			for (int i = int(*_get_size()); i < p_size; i++) {
				new (&_ptr[i]) T();
			}
		}

		*_get_size() = p_size;
	} else {
		// Count the cut-off elements out at once: they are gone even if the block cannot
		// shrink. Elements with destructors are first moved out of the block, and go (in
		// order) only once it is in its final state: their destructors may read or change
		// this value.
		const uint32_t old_size = *_get_size();
		const uint32_t cut = old_size - uint32_t(p_size);
		T *moved = nullptr;
		// Small elements only: a large element type must not put its size on the stack.
		constexpr uint32_t nearby_count = sizeof(T) <= 64 ? 4 : 0;
		alignas(T) unsigned char nearby[nearby_count * sizeof(T) + 1];
		(void)nearby;
		if constexpr (!std::is_trivially_destructible<T>::value) {
			moved = cut <= nearby_count ? reinterpret_cast<T *>(nearby) : static_cast<T *>(Memory::alloc_static(cut * sizeof(T)));
			if (moved) {
				// Moved as bytes, as the block's own reallocation moves its elements.
				memcpy(static_cast<void *>(moved), static_cast<const void *>(_ptr + p_size), cut * sizeof(T));
			}
		}
		*_get_size() = p_size;
		if (!std::is_trivially_destructible<T>::value && !moved) {
			// Without room to move them to, they go in place.
			for (uint32_t i = p_size; i < old_size; i++) {
				_ptr[i].~T();
			}
		}

		Error err = OK;
		if (alloc_size != current_alloc_size) {
			void *_ptrnew = Memory::realloc_static(_ptr, alloc_size, true);
			if (_ptrnew) {
				_ptr = static_cast<T *>(_ptrnew);
				*_refcount_of(_ptr) = rc;
			} else {
				err = ERR_OUT_OF_MEMORY;
			}
		}
		if (moved) {
			for (uint32_t i = 0; i < cut; i++) {
				moved[i].~T();
			}
			if (moved != reinterpret_cast<T *>(nearby)) {
				Memory::free_static(moved);
			}
		}
		ERR_FAIL_COND_V_AT("./core/cowdata", 324, err != OK, ERR_OUT_OF_MEMORY);
	}

	return OK;
}

template <class T>
template <class A>
typename CowBuffer<T>::Grown CowBuffer<T>::_append_grown(T *p_data, A p_elem) {
	// The two growth steps of every run of appends, a first element and a private block
	// that is full, take the steps resize takes for them, with its reports, and nothing
	// of its general case.
	if (!p_data && sizeof(T) <= MAX_ALLOC_BYTES) {
		T *data = static_cast<T *>(Memory::alloc_static(_get_alloc_size(1), true));
		if (unlikely(!data)) {
			report_error("resize", "./core/cowdata", 286, "Condition \"!ptr\" is true. Returned: ERR_OUT_OF_MEMORY");
			return { nullptr, ERR_OUT_OF_MEMORY };
		}
		*_size_of(data) = 0;
		*_refcount_of(data) = 1;
		if (!std::is_trivially_constructible<T>::value) {
			new (data) T();
		}
		*_size_of(data) = 1;
		data[0] = p_elem;
		return { data, OK };
	}
	const uint32_t count = p_data ? *_size_of(p_data) : 0;
	if (likely(count != 0 && _is_unique(p_data) && !_has_room_for_one(count) &&
				uint64_t(count + 1) * sizeof(T) <= MAX_ALLOC_BYTES)) {
		// Only a reference can name one of the block's elements.
		int own_index = -1;
		if constexpr (std::is_reference<A>::value) {
			own_index = _index_in(p_data, count, &p_elem);
		}
		T *data = static_cast<T *>(Memory::realloc_static(p_data, _get_alloc_size(count + 1), true));
		if (unlikely(!data)) {
			report_error("resize", "./core/cowdata", 294, "Condition \"!_ptrnew\" is true. Returned: ERR_OUT_OF_MEMORY");
			return { p_data, ERR_OUT_OF_MEMORY };
		}
		*_refcount_of(data) = 1;
		if (!std::is_trivially_constructible<T>::value) {
			new (&data[count]) T();
		}
		*_size_of(data) = count + 1;
		data[count] = unlikely(own_index >= 0) ? data[own_index] : p_elem;
		return { data, OK };
	}

	CowBuffer<T> buffer;
	buffer._ptr = p_data;
	const int old_size = buffer.size();
	// The resize may move the block away from under a reference to our own element.
	const int own_index = buffer._index_of(&p_elem);
	Grown grown;
	grown.error = buffer.resize(old_size + 1);
	if (grown.error == OK) {
		buffer._ptr[old_size] = unlikely(own_index >= 0) ? buffer._ptr[own_index] : p_elem;
	}
	// The block belongs to the caller's value again.
	grown.data = buffer._ptr;
	buffer._ptr = nullptr;
	return grown;
}

template <class T>
int CowBuffer<T>::find(const T &p_val, int p_from) const {
	int ret = -1;
	if (p_from < 0 || size() == 0) {
		return ret;
	}
	for (int i = p_from; i < size(); i++) {
		if (get(i) == p_val) {
			ret = i;
			break;
		}
	}
	return ret;
}

template <class T>
void CowBuffer<T>::_ref(const CowBuffer *p_from) {
	_ref(*p_from);
}

// Raises a count only while it is live: 0 means the last owner is freeing the block.
// False, with the count unchanged, for such a block or a count that would wrap; true with
// the count it raised in r_before.
template <class T>
bool CowBuffer<T>::_take_live_count(T *p_data, uint32_t *r_before) {
	uint32_t *refc = _refcount_of(p_data);
	uint32_t count = __atomic_load_n(refc, __ATOMIC_SEQ_CST);
	while (true) {
		if (count == 0 || count == UINT32_MAX) {
			return false;
		}
		if (__atomic_compare_exchange_n(refc, &count, count + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
			*r_before = count;
			return true;
		}
	}
}

template <class T>
uint32_t CowBuffer<T>::_ref(const CowBuffer &p_from) {
	if (_ptr == p_from._ptr) {
		return 0; // Self-assignment, or both empty.
	}
	uint32_t before = 0;

	if constexpr (std::is_trivially_destructible<T>::value) {
		// Letting the block go runs no code: nothing can reach this value meanwhile.
		_unref(_ptr);
		_ptr = nullptr;
		if (!p_from._ptr) {
			return 0;
		}
		if (_take_live_count(p_from._ptr, &before)) {
			_ptr = p_from._ptr;
		}
	} else {
		// The other block is taken before this one is let go: p_from may live in the
		// block given up here, and the elements' destructors may reach this value.
		T *from = p_from._ptr;
		if (from && !_take_live_count(from, &before)) {
			from = nullptr; // End empty.
		}
		T *old = _ptr;
		_ptr = from;
		_unref(old);
	}
	return before;
}

#endif // ZARVO_COWDATA_H
