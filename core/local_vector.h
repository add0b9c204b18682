#ifndef ZARVO_LOCAL_VECTOR_H
#define ZARVO_LOCAL_VECTOR_H

// LocalArray: the growable array of hot paths. One owner, no sharing, no reference count
// and no header in front of the data, so the elements sit directly at the pointer an owner
// caches. The capacity starts at 1 and doubles; shrinking never gives memory back, so an
// array reused every frame (a cull result list, a work stack) stops allocating once it
// has reached its largest size. Only the destructor and reset() release the block.
//
// Elements are constructed (value-initialised: pointers and numbers start at 0) and
// destroyed in place. With force_trivial the array skips both, even for types that have
// them; new elements then hold whatever the block held.
//
// The block is moved by realloc, so elements must survive a bitwise move (every engine
// container and handle does).

#include <new>
#include <type_traits>

#include "core/error_macros.h"
#include "core/os/memory.h"

template <class T, class U = uint32_t, bool force_trivial = false>
class LocalArray {
	static_assert(std::is_unsigned<U>::value, "counts and indexes are unsigned");

	static constexpr bool CONSTRUCT = !force_trivial;
	static constexpr bool DESTRUCT = !force_trivial && !std::is_trivially_destructible<T>::value;

	U count = 0;
	U capacity = 0;
	T *data = nullptr;

	// Stops the process: callers go on to write into the new room, and without it there
	// is no sound way on. The allocator has reported a failed reallocation first; a
	// capacity that the index type or the address space cannot express never reaches it.
	[[noreturn]] static void _growth_failed(const char *p_function, int p_line) {
		report_error(p_function, "core/local_vector", p_line, "FATAL: Condition \"!data\" is true.");
		fatal_stop();
	}

	bool _reallocate(U p_capacity) {
		size_t bytes;
		if (__builtin_mul_overflow(size_t(p_capacity), sizeof(T), &bytes)) {
			return false;
		}
		void *mem = Memory::realloc_static(data, bytes, false);
		if (!mem) {
			return false;
		}
		data = static_cast<T *>(mem);
		capacity = p_capacity;
		return true;
	}

	// Capacity for at least p_size elements: 1 when there was none, then doubling, so it
	// stays a power of two while the index type can express one.
	bool _grow_capacity(U p_size) {
		U new_capacity = capacity == 0 ? 1 : capacity;
		while (new_capacity < p_size) {
			U doubled = U(new_capacity * 2);
			new_capacity = doubled > new_capacity ? doubled : p_size;
		}
		return _reallocate(new_capacity);
	}

	void _copy_from(const LocalArray &p_from) {
		resize(0);
		if (p_from.count == 0) {
			return;
		}
		if (p_from.count > capacity && !_grow_capacity(p_from.count)) {
			_growth_failed("resize", 147);
		}
		for (U i = 0; i < p_from.count; i++) {
			if (CONSTRUCT) {
				new (&data[i]) T(p_from.data[i]);
			} else {
				data[i] = p_from.data[i];
			}
		}
		count = p_from.count;
	}

public:
	_FORCE_INLINE_ T *ptr() { return data; }
	_FORCE_INLINE_ const T *ptr() const { return data; }
	_FORCE_INLINE_ U size() const { return count; }
	_FORCE_INLINE_ U get_capacity() const { return capacity; }
	_FORCE_INLINE_ bool empty() const { return count == 0; }

	void push_back(const T &p_elem) {
		if (unlikely(count == capacity)) {
			// The element may live in this very array, whose block is about to move.
			const bool inside = data && &p_elem >= data && &p_elem < data + count;
			const U inside_index = inside ? U(&p_elem - data) : 0;
			const U new_capacity = capacity == 0 ? 1 : U(capacity * 2);
			if (unlikely(new_capacity <= capacity || !_reallocate(new_capacity))) {
				_growth_failed("push_back", 63);
			}
			const T &elem = inside ? data[inside_index] : p_elem;
			if (CONSTRUCT) {
				new (&data[count]) T(elem);
			} else {
				data[count] = elem;
			}
		} else if (CONSTRUCT) {
			new (&data[count]) T(p_elem);
		} else {
			data[count] = p_elem;
		}
		count++;
	}

	void resize(U p_size) {
		if (p_size < count) {
			if (DESTRUCT) {
				for (U i = p_size; i < count; i++) {
					data[i].~T();
				}
			}
			count = p_size;
		} else if (p_size > count) {
			if (unlikely(p_size > capacity) && !_grow_capacity(p_size)) {
				_growth_failed("resize", 147);
			}
			if (CONSTRUCT) {
				for (U i = count; i < p_size; i++) {
					new (&data[i]) T();
				}
			}
			count = p_size;
		}
	}

	// Makes room for at least p_size elements without changing the count.
	void reserve(U p_size) {
		if (p_size > capacity && !_grow_capacity(p_size)) {
			_growth_failed("resize", 147);
		}
	}

	// Count 0; the block stays for the next filling.
	_FORCE_INLINE_ void clear() { resize(0); }

	// Count 0 and the block released.
	void reset() {
		clear();
		if (data) {
			Memory::free_static(data, false);
			data = nullptr;
			capacity = 0;
		}
	}

	// Removes the element and moves the following ones down, keeping their order.
	void remove(U p_index) {
		ERR_FAIL_UNSIGNED_INDEX(p_index, count);
		for (U i = p_index + 1; i < count; i++) {
			data[i - 1] = data[i];
		}
		resize(count - 1);
	}

	// Removes the element by moving the last one into its place.
	void remove_unordered(U p_index) {
		ERR_FAIL_UNSIGNED_INDEX(p_index, count);
		count--;
		if (count > p_index) {
			data[p_index] = data[count];
		}
		if (DESTRUCT) {
			data[count].~T();
		}
	}

	// The first index at or after p_from whose element equals p_val, or -1.
	int64_t find(const T &p_val, U p_from = 0) const {
		for (U i = p_from; i < count; i++) {
			if (data[i] == p_val) {
				return int64_t(i);
			}
		}
		return -1;
	}

	_FORCE_INLINE_ const T &operator[](U p_index) const {
		if (unlikely(p_index >= count)) {
			report_index_error("operator[]", "core/local_vector", 158, int64_t(p_index), int64_t(count), "p_index", "count", true);
			fatal_stop();
		}
		return data[p_index];
	}

	_FORCE_INLINE_ T &operator[](U p_index) {
		if (unlikely(p_index >= count)) {
			report_index_error("operator[]", "core/local_vector", 162, int64_t(p_index), int64_t(count), "p_index", "count", true);
			fatal_stop();
		}
		return data[p_index];
	}

	_FORCE_INLINE_ T *begin() { return data; }
	_FORCE_INLINE_ T *end() { return data + count; }
	_FORCE_INLINE_ const T *begin() const { return data; }
	_FORCE_INLINE_ const T *end() const { return data + count; }

	void operator=(const LocalArray &p_from) {
		if (&p_from != this) {
			_copy_from(p_from);
		}
	}

	LocalArray() {}
	LocalArray(const LocalArray &p_from) { _copy_from(p_from); }

	~LocalArray() {
		if (data) {
			if (DESTRUCT) {
				for (U i = 0; i < count; i++) {
					data[i].~T();
				}
			}
			count = 0;
			Memory::free_static(data, false);
		}
	}
};

#endif // ZARVO_LOCAL_VECTOR_H
