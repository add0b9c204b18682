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
	} else if (is_run_block(p_ptr)) {
		_free_run_block(p_ptr);
	} else {
		free(p_ptr);
	}
}

// ---- Run blocks ----
//
// One area of address space is reserved on first use, without access, so that it takes
// nothing from the system's commit; each chunk is opened for reading and writing when it is
// handed out, and its pages are only backed once touched. Under an address-space limit the
// area is not reserved at all (it would take 16 GiB of the limit from every other
// allocation) and blocks come from the general heap. The area is cut into chunks, each given
// to one block size (a multiple of 16 bytes) and filled from its start; freed blocks go on a
// list of their size and are taken again first. Chunks stay with their size for the life of
// the process. Under a sanitizer the area is not used, so that the sanitizer sees every
// object's block.

#if defined(__SANITIZE_ADDRESS__)
#define ZARVO_RUN_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZARVO_RUN_BLOCKS 0
#endif
#endif
#if !defined(ZARVO_RUN_BLOCKS) && defined(__linux__)
#define ZARVO_RUN_BLOCKS 1
#endif

#if ZARVO_RUN_BLOCKS
#include <sys/mman.h>
#include <sys/resource.h>

#include <mutex>
#endif

std::atomic<uintptr_t> Memory::run_area_start{ ~uintptr_t(0) - Memory::run_area_size };

#if ZARVO_RUN_BLOCKS
namespace {

constexpr size_t RUN_GRAIN = 16;
constexpr size_t RUN_SIZES = Memory::RUN_BLOCK_MAX / RUN_GRAIN;
constexpr size_t RUN_CHUNK = size_t(1) << 18;
constexpr size_t RUN_AREA_CHUNKS = (size_t(1) << 34) / RUN_CHUNK;

struct FreeRunBlock {
	FreeRunBlock *next;
};

struct RunSize {
	uint8_t *next = nullptr; // The next unused block of the size's newest chunk.
	uint8_t *end = nullptr;
	FreeRunBlock *freed = nullptr;
};

struct RunArea {
	std::mutex lock;
	uint8_t *start = nullptr;
	size_t chunks_used = 0;
	bool failed = false;
	RunSize sizes[RUN_SIZES];
	// The size index of each chunk handed out, written as the chunk is handed out and read
	// only for chunks handed out. Left unset, so that the table's 128 KB of fresh pages are
	// touched only as far as chunks are used.
	uint16_t chunk_size[RUN_AREA_CHUNKS];
};

// Made on first use and never destroyed: blocks may be freed during process exit.
RunArea *run_area() {
	static RunArea *area = [] {
		void *mem = malloc(sizeof(RunArea));
		return mem ? new (mem) RunArea : nullptr;
	}();
	return area;
}

} // namespace

void *Memory::alloc_run_block(size_t p_bytes) {
	static_assert(RUN_AREA_CHUNKS * RUN_CHUNK == run_area_size, "the chunk table covers the area");
	if (p_bytes == 0 || p_bytes > RUN_BLOCK_MAX) {
		return nullptr;
	}
	const size_t index = (p_bytes + RUN_GRAIN - 1) / RUN_GRAIN - 1;
	const size_t block = (index + 1) * RUN_GRAIN;
	RunArea *run = run_area();
	if (!run) {
		return nullptr;
	}
	RunArea &area = *run;
	std::lock_guard<std::mutex> guard(area.lock);
	RunSize &size = area.sizes[index];
	void *mem = nullptr;
	if (size.freed) {
		mem = size.freed;
		size.freed = size.freed->next;
	} else {
		if (!size.next || size.next + block > size.end) {
			if (area.failed) {
				return nullptr;
			}
			if (!area.start) {
				struct rlimit limit;
				if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) {
					area.failed = true;
					return nullptr;
				}
				void *reserved = mmap(nullptr, run_area_size, PROT_NONE,
						MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
				if (reserved == MAP_FAILED) {
					area.failed = true;
					return nullptr;
				}
				area.start = static_cast<uint8_t *>(reserved);
				run_area_start.store(uintptr_t(reserved), std::memory_order_relaxed);
			}
			if (area.chunks_used == RUN_AREA_CHUNKS) {
				area.failed = true;
				return nullptr;
			}
			uint8_t *chunk = area.start + area.chunks_used * RUN_CHUNK;
			// Refused when the system's commit is used up: the general heap answers then.
			if (mprotect(chunk, RUN_CHUNK, PROT_READ | PROT_WRITE) != 0) {
				return nullptr;
			}
			size.next = chunk;
			size.end = chunk + RUN_CHUNK;
			area.chunk_size[area.chunks_used] = uint16_t(index);
			area.chunks_used++;
		}
		mem = size.next;
		size.next += block;
	}
	live_blocks.fetch_add(1);
	return mem;
}

void Memory::_free_run_block(void *p_ptr) {
	// A run block exists only once the area does.
	RunArea &area = *run_area();
	std::lock_guard<std::mutex> guard(area.lock);
	const size_t chunk = size_t(static_cast<uint8_t *>(p_ptr) - area.start) / RUN_CHUNK;
	RunSize &size = area.sizes[area.chunk_size[chunk]];
	FreeRunBlock *freed = static_cast<FreeRunBlock *>(p_ptr);
	freed->next = size.freed;
	size.freed = freed;
}
#else
void *Memory::alloc_run_block(size_t) {
	return nullptr;
}

void Memory::_free_run_block(void *) {}
#endif

void memory_count_pool_blocks(int64_t p_delta) {
	live_blocks.fetch_add(uint64_t(p_delta));
}

uint64_t Memory::get_live_blocks() {
	return live_blocks.load();
}
