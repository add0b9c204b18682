#include "platform/headless/heap_warmup.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

// Linux 5.14 and later; older kernels refuse it, and the pages fault in one by one.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
// Linux 6.1 and later; older kernels refuse it, and the range is filled with small pages.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace {

// Below the smallest size the allocator serves by a mapping of its own, so that every
// slice is carved from the main heap, each right after the fence before it. The slices
// stay apart once freed: a large request (the tables of a few megabytes that setup makes
// and mostly never writes) finds none big enough and is mapped on its own as it was
// without the warming, instead of taking the warmed pages.
const size_t SLICE_BYTES = 120 * 1024;
const size_t MAX_SLICES = 128;
// Larger than any block the allocator keeps in its per-thread caches or its small bins,
// so that a fence is carved right after its slice rather than taken from a block freed
// earlier elsewhere.
const size_t FENCE_BYTES = 1040;

// Kept reachable, so that leak checkers do not take them for lost.
void *heap_fences[MAX_SLICES];

// The size of the large pages the kernel maps a page table's span with, where pages are
// 4 KB. A large page costs the kernel one zero fill and one mapping instead of 512 of each:
// a fifth of the time of filling its span with small pages.
const uintptr_t LARGE_PAGE_BYTES = uintptr_t(2) << 20;

} // namespace

void warm_heap(size_t p_bytes, void **r_begin, void **r_end) {
	if (r_begin) {
		*r_begin = nullptr;
	}
	if (r_end) {
		*r_end = nullptr;
	}
	const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
	const bool large_pages = page == 4096 && p_bytes >= LARGE_PAGE_BYTES;
	if (large_pages) {
		// Up to the next large-page boundary, so that the range ends with whole large
		// pages rather than with a remainder of small ones. The slices start a little below
		// the heap's end (in the room the allocator holds already), hence one slice more.
		const uintptr_t heap_top = uintptr_t(sbrk(0));
		p_bytes = ((heap_top + p_bytes + LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1)) - heap_top + SLICE_BYTES;
	}
	size_t count = (p_bytes + SLICE_BYTES - 1) / SLICE_BYTES;
	if (count > MAX_SLICES) {
		count = MAX_SLICES;
	}
	void *slices[MAX_SLICES];
	void *fences[MAX_SLICES];
	size_t made = 0;
	while (made < count) {
		void *slice = malloc(SLICE_BYTES);
		void *fence = slice ? malloc(FENCE_BYTES) : nullptr;
		if (!fence) {
			free(slice);
			break;
		}
		slices[made] = slice;
		fences[made] = fence;
		made++;
	}
	// The slices must lie in the main heap, in order and close together: the fill then
	// touches nothing but heap the allocator already holds. Slices served by mappings are
	// given back untouched. A fence found elsewhere only lets two slices merge when freed.
	const uintptr_t heap_end = uintptr_t(sbrk(0));
	bool in_one_run = made > 0;
	for (size_t i = 0; in_one_run && i < made; i++) {
		const uintptr_t slice_end = uintptr_t(slices[i]) + SLICE_BYTES;
		in_one_run = slice_end <= heap_end && (i == 0 || uintptr_t(slices[i]) > uintptr_t(slices[i - 1]));
	}
	in_one_run = in_one_run &&
			uintptr_t(slices[made - 1]) - uintptr_t(slices[0]) <= (made - 1) * (SLICE_BYTES + FENCE_BYTES + 64);
	const uintptr_t begin = made ? (uintptr_t(slices[0]) + page - 1) & ~(page - 1) : 0;
	const uintptr_t end = made ? (uintptr_t(slices[made - 1]) + SLICE_BYTES) & ~(page - 1) : 0;
	bool filled = false;
	if (in_one_run && large_pages) {
		// Each whole large page of the range, in one piece: the few small pages the slices'
		// headers touched already are copied in. A kernel that refuses leaves them small.
		for (uintptr_t at = (begin + LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1); at + LARGE_PAGE_BYTES <= end;
				at += LARGE_PAGE_BYTES) {
			madvise(reinterpret_cast<void *>(at), LARGE_PAGE_BYTES, MADV_COLLAPSE);
		}
	}
	if (in_one_run && begin < end) {
		filled = madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
	}
	for (size_t i = made; i-- > 0;) {
		free(slices[i]);
		if (!filled) {
			free(fences[i]);
		}
	}
	if (!filled) {
		return;
	}
	// The fences are never freed: they are the allocator's own blocks, not ones the engine
	// counts.
	for (size_t i = 0; i < made; i++) {
		heap_fences[i] = fences[i];
	}
	if (r_begin) {
		*r_begin = reinterpret_cast<void *>(begin);
	}
	if (r_end) {
		*r_end = reinterpret_cast<void *>(end);
	}
}
