#include "core/os/memory.h"
#include "core/os/memory_pool_count.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

// Zero-initialised before any constructor runs, so allocations made during static
// initialisation are counted too.
static std::atomic<uint64_t> live_blocks{ 0 };

void *Memory::alloc_static(size_t p_bytes, bool p_pad_align) {
	void *mem = malloc(p_bytes + (p_pad_align ? HEADER_SIZE : 0));
	if (unlikely(!mem)) {
		report_error("alloc_static", __FILE__, __LINE__, "Condition \"!mem\" is true. Returned: nullptr", "");
		return nullptr;
	}
	live_blocks.fetch_add(1);
	if (p_pad_align) {
		uint64_t *header = static_cast<uint64_t *>(mem);
		header[0] = p_bytes;
		return static_cast<uint8_t *>(mem) + HEADER_SIZE;
	}
	return mem;
}

void *Memory::alloc_static_zeroed(size_t p_bytes) {
	void *mem = calloc(1, p_bytes);
	if (unlikely(!mem)) {
		report_error("alloc_static_zeroed", __FILE__, __LINE__, "Condition \"!mem\" is true. Returned: nullptr", "");
		return nullptr;
	}
	live_blocks.fetch_add(1);
	return mem;
}

void *Memory::alloc_static_aligned(size_t p_bytes, size_t p_alignment) {
	void *mem = nullptr;
	if (unlikely(posix_memalign(&mem, p_alignment, p_bytes ? p_bytes : 1) != 0)) {
		report_error("alloc_static_aligned", __FILE__, __LINE__, "Condition \"!mem\" is true. Returned: nullptr", "");
		return nullptr;
	}
	live_blocks.fetch_add(1);
	return mem;
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes, bool p_pad_align) {
	if (p_memory == nullptr) {
		return alloc_static(p_bytes, p_pad_align);
	}

	if (p_pad_align) {
		uint8_t *mem = static_cast<uint8_t *>(p_memory) - HEADER_SIZE;
		if (p_bytes == 0) {
			live_blocks.fetch_sub(1);
			free(mem);
			return nullptr;
		}
		*reinterpret_cast<uint64_t *>(mem) = p_bytes;
		uint8_t *moved = static_cast<uint8_t *>(realloc(mem, p_bytes + HEADER_SIZE));
		if (unlikely(!moved)) {
			report_error("realloc_static", __FILE__, __LINE__, "Condition \"!mem\" is true. Returned: nullptr", "");
			return nullptr;
		}
		*reinterpret_cast<uint64_t *>(moved) = p_bytes;
		return moved + HEADER_SIZE;
	}

	if (p_bytes == 0) {
		live_blocks.fetch_sub(1);
		free(p_memory);
		return nullptr;
	}
	void *mem = realloc(p_memory, p_bytes);
	if (unlikely(mem == nullptr && p_bytes > 0)) {
		report_error("realloc_static", __FILE__, __LINE__, "Condition \"mem == nullptr && p_bytes > 0\" is true. Returned: nullptr", "");
		return nullptr;
	}
	return mem;
}

void Memory::free_static(void *p_ptr, bool p_pad_align) {
	if (unlikely(p_ptr == nullptr)) {
		report_error("free_static", __FILE__, __LINE__, "Condition \"p_ptr == nullptr\" is true.", "");
		return;
	}
	live_blocks.fetch_sub(1);
	if (p_pad_align) {
		free(static_cast<uint8_t *>(p_ptr) - HEADER_SIZE);
	} else {
		free(p_ptr);
	}
}

void memory_count_pool_blocks(int64_t p_delta) {
	live_blocks.fetch_add(uint64_t(p_delta));
}

uint64_t Memory::get_live_blocks() {
	return live_blocks.load();
}
