#ifndef ZARVO_VHACD_INLINE_ARRAY_H
#define ZARVO_VHACD_INLINE_ARRAY_H

// The decomposer's own growable array: the first N elements live inside the object, so
// the many small hulls and point lists of a run need no heap block. A push onto a full
// array doubles the capacity. Elements must be trivially copyable (points, index triples,
// planes, pointers): they move by plain copies.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace VHACD {

template <typename T, uint64_t N>
class InlineArray {
	static_assert(std::is_trivially_copyable<T>::value, "InlineArray holds plain records");

	T inline_data[N];
	T *data_ptr = inline_data;
	uint64_t count = 0;
	uint64_t capacity = N;

	void grow(uint64_t p_capacity) {
		T *block = static_cast<T *>(::operator new(sizeof(T) * p_capacity));
		if (count) {
			std::memcpy(static_cast<void *>(block), data_ptr, sizeof(T) * count);
		}
		if (data_ptr != inline_data) {
			::operator delete(data_ptr);
		}
		data_ptr = block;
		capacity = p_capacity;
	}

public:
	InlineArray() {}
	InlineArray(const InlineArray &p_other) { *this = p_other; }
	InlineArray &operator=(const InlineArray &p_other) {
		if (this != &p_other) {
			count = 0;
			reserve(p_other.count);
			if (p_other.count) {
				std::memcpy(static_cast<void *>(data_ptr), p_other.data_ptr, sizeof(T) * p_other.count);
			}
			count = p_other.count;
		}
		return *this;
	}
	~InlineArray() { release(); }

	// Frees the heap block, if any, and empties the array.
	void release() {
		if (data_ptr != inline_data) {
			::operator delete(data_ptr);
		}
		data_ptr = inline_data;
		count = 0;
		capacity = N;
	}

	void reserve(uint64_t p_capacity) {
		if (p_capacity > capacity) {
			grow(p_capacity);
		}
	}
	void push_back(const T &p_value) {
		if (count == capacity) {
			// p_value may live in this array: copy it before the block moves.
			const T value = p_value;
			grow(capacity * 2);
			data_ptr[count++] = value;
			return;
		}
		data_ptr[count++] = p_value;
	}
	// Sets the length; new elements are left as they were (callers overwrite them).
	void resize(uint64_t p_count) {
		reserve(p_count);
		count = p_count;
	}
	void clear() { count = 0; }
	void pop_back() { count--; }

	uint64_t size() const { return count; }
	bool empty() const { return count == 0; }
	uint64_t get_capacity() const { return capacity; }
	bool is_inline() const { return data_ptr == inline_data; }

	T *data() { return data_ptr; }
	const T *data() const { return data_ptr; }
	T &operator[](uint64_t p_index) { return data_ptr[p_index]; }
	const T &operator[](uint64_t p_index) const { return data_ptr[p_index]; }
	T &back() { return data_ptr[count - 1]; }
	T *begin() { return data_ptr; }
	T *end() { return data_ptr + count; }
	const T *begin() const { return data_ptr; }
	const T *end() const { return data_ptr + count; }
};

} // namespace VHACD

#endif // ZARVO_VHACD_INLINE_ARRAY_H
