#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/headless/heap_warmup.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Whether this kernel fills pages on request; without it the warming is a no-op.
bool kernel_fills_pages() {
	const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
	void *probe = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (probe == MAP_FAILED) {
		return false;
	}
	const bool fills = madvise(probe, bytes, MADV_POPULATE_WRITE) == 0;
	munmap(probe, bytes);
	return fills;
}

// The pages of [p_begin, p_end) that are not in memory.
size_t pages_not_resident(void *p_begin, void *p_end) {
	const size_t page = size_t(sysconf(_SC_PAGESIZE));
	const size_t count = (uintptr_t(p_end) - uintptr_t(p_begin)) / page;
	std::vector<unsigned char> resident(count);
	if (mincore(p_begin, count * page, resident.data()) != 0) {
		return count;
	}
	size_t missing = 0;
	for (unsigned char r : resident) {
		missing += (r & 1) ? 0 : 1;
	}
	return missing;
}

bool inside(const void *p_block, void *p_begin, void *p_end) {
	return uintptr_t(p_block) >= uintptr_t(p_begin) && uintptr_t(p_block) < uintptr_t(p_end);
}

bool overlaps(const void *p_block, size_t p_bytes, void *p_begin, void *p_end) {
	return uintptr_t(p_block) < uintptr_t(p_end) && uintptr_t(p_block) + p_bytes > uintptr_t(p_begin);
}

} // namespace

// One process-wide warming (each test runs in a process of its own): the range is filled
// at once, the next small blocks come from it, a block larger than a slice does not take
// it, and freeing what was allocated gives none of its pages back.
TEST(HeapWarmup, FilledRangeServesSmallBlocksAndStays) {
	if (!kernel_fills_pages()) {
		GTEST_SKIP() << "the kernel does not fill pages on request";
	}
	// Small blocks freed before, as any start frees some: the allocator keeps them for the
	// next requests of their size, which must not stop the warming.
	std::vector<void *> freed_before;
	for (size_t size = 1; size <= 1024; size *= 2) {
		for (int i = 0; i < 3; i++) {
			freed_before.push_back(malloc(size));
		}
	}
	for (void *block : freed_before) {
		free(block);
	}
	void *begin = nullptr;
	void *end = nullptr;
	const size_t bytes = 4 * 1024 * 1024;
	warm_heap(bytes, &begin, &end);
	if (!begin) {
		// An allocator of its own (a sanitizer's) does not carve blocks from the main heap.
		void *probe = malloc(64);
		const bool from_heap = uintptr_t(probe) < uintptr_t(sbrk(0));
		free(probe);
		if (!from_heap) {
			GTEST_SKIP() << "a sanitizer build's allocator does not carve blocks from the main heap";
		}
	}
	ASSERT_NE(begin, nullptr);
	ASSERT_NE(end, nullptr);
	EXPECT_GE(uintptr_t(end) - uintptr_t(begin), bytes - 2 * size_t(sysconf(_SC_PAGESIZE)));
	EXPECT_EQ(pages_not_resident(begin, end), 0u);

	// Larger than any slice: served as without the warming, outside the range.
	const size_t large_bytes = 2 * 1024 * 1024;
	void *large = malloc(large_bytes);
	ASSERT_NE(large, nullptr);
	EXPECT_FALSE(overlaps(large, large_bytes, begin, end));

	const int small_count = 2000;
	std::vector<void *> small;
	int in_range = 0;
	for (int i = 0; i < small_count; i++) {
		void *block = malloc(size_t(16 + (i * 37) % 400));
		ASSERT_NE(block, nullptr);
		in_range += inside(block, begin, end) ? 1 : 0;
		small.push_back(block);
	}
	// A few may come from blocks the process freed before.
	EXPECT_GE(in_range, small_count * 9 / 10);

	for (void *block : small) {
		free(block);
	}
	free(large);
	EXPECT_EQ(pages_not_resident(begin, end), 0u);
}

// Nothing to warm: no range, and the heap works as before.
TEST(HeapWarmup, ZeroBytesWarmsNothing) {
	void *begin = &begin;
	void *end = &end;
	warm_heap(0, &begin, &end);
	EXPECT_EQ(begin, nullptr);
	EXPECT_EQ(end, nullptr);
	void *block = malloc(100);
	EXPECT_NE(block, nullptr);
	free(block);
}
