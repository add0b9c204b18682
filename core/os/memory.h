#ifndef ZARVO_MEMORY_H
#define ZARVO_MEMORY_H

// The engine allocator. Every heap block of the engine comes from here, on top of the
// run-time library's heap. A block may carry a header of two 64-bit words in front of the
// user data: the size last requested, then an owner word that belongs to the block's user
// (the element count of new_array, the reference and element counts of CowBuffer).
// One atomic counter tracks live blocks, so tests can check that nothing leaks.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/error_macros.h"

class Memory {
public:
	// Two 64-bit words in front of headered blocks. Keeps the system heap's 16-byte alignment.
	static constexpr size_t HEADER_SIZE = 16;

	static void *alloc_static(size_t p_bytes, bool p_pad_align = false);
	static void *realloc_static(void *p_memory, size_t p_bytes, bool p_pad_align = false);
	// A block without a header whose bytes are all zero. Large blocks come straight from
	// fresh pages, which are not touched until used.
	static void *alloc_static_zeroed(size_t p_bytes);
	// A block without a header whose address is a multiple of p_alignment (a power of two
	// above the heap's own 16 bytes), for types that ask for more. Freed by free_static.
	static void *alloc_static_aligned(size_t p_bytes, size_t p_alignment);
	static void free_static(void *p_ptr, bool p_pad_align = false);

	// Number of blocks currently allocated (diagnostic; nothing in the engine depends on it).
	static uint64_t get_live_blocks();

	// The size word of a headered block.
	static _FORCE_INLINE_ uint64_t *get_size_word(void *p_ptr) { return reinterpret_cast<uint64_t *>(p_ptr) - 2; }
	// The owner word of a headered block.
	static _FORCE_INLINE_ uint64_t *get_owner_word(void *p_ptr) { return reinterpret_cast<uint64_t *>(p_ptr) - 1; }
};

// Called before an object made by new_object is destroyed. Classes of the object model
// provide an overload that may cancel the deletion by returning false.
_FORCE_INLINE_ bool predelete_handler(void *) {
	return true;
}

// Creates an object on the engine heap. An allocation failure has already been reported
// by the allocator and stops the process: no null object is ever handed back.
template <class T, class... Args>
T *new_object(Args &&...p_args) {
	void *mem;
	if constexpr (alignof(T) > alignof(std::max_align_t)) {
		mem = Memory::alloc_static_aligned(sizeof(T), alignof(T));
	} else {
		mem = Memory::alloc_static(sizeof(T), false);
	}
	if (unlikely(!mem)) {
		GENERATE_TRAP();
	}
	return new (mem) T(std::forward<Args>(p_args)...);
}

template <class T>
_FORCE_INLINE_ void *complete_object_address(T *p_object) {
	if constexpr (std::is_polymorphic<T>::value) {
		return dynamic_cast<void *>(p_object);
	} else {
		return static_cast<void *>(const_cast<std::remove_cv_t<T> *>(p_object));
	}
}

// Destroys an object made by new_object (not null).
template <class T>
void free_object(T *p_object) {
	if (!predelete_handler(p_object)) {
		return; // The object model cancelled the deletion.
	}
	// Through a base pointer the block starts at the complete object, not at the base.
	void *block = complete_object_address(p_object);
	p_object->~T();
	Memory::free_static(block, false);
}

// An array of plain elements, with the element count in the owner word. The caller
// initialises the elements.
template <class T>
T *new_array(size_t p_count) {
	static_assert(std::is_trivially_destructible<T>::value, "new_array holds plain elements");
	size_t bytes;
	// A count whose byte size wraps would give a block far smaller than the array.
	bool overflow = __builtin_mul_overflow(sizeof(T), p_count, &bytes);
	void *mem = overflow ? nullptr : Memory::alloc_static(bytes, true);
	if (unlikely(!mem)) {
		report_error("memnew_arr_template", "core/os/memory", 152, "Condition \"!mem\" is true. Returned: failptr");
		return nullptr;
	}
	*Memory::get_owner_word(mem) = p_count;
	return static_cast<T *>(mem);
}

template <class T>
size_t get_array_len(const T *p_array) {
	return *Memory::get_owner_word(const_cast<T *>(p_array));
}

template <class T>
void free_array(T *p_array) {
	Memory::free_static(p_array, true);
}

#endif // ZARVO_MEMORY_H
