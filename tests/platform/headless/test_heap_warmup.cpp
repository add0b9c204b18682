#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/headless/heap_warmup.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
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

const uintptr_t LARGE_PAGE = uintptr_t(2) << 20;

// Whether this kernel makes a 2 MB span of anonymous memory one large page on request.
bool kernel_collapses() {
	if (sysconf(_SC_PAGESIZE) != 4096) {
		return false;
	}
	char *mapped = static_cast<char *>(mmap(nullptr, 2 * LARGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	if (mapped == MAP_FAILED) {
		return false;
	}
	char *aligned = reinterpret_cast<char *>((uintptr_t(mapped) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1));
	aligned[0] = 1;
	const bool collapses = madvise(aligned, LARGE_PAGE, MADV_COLLAPSE) == 0;
	munmap(mapped, 2 * LARGE_PAGE);
	return collapses;
}

// The "AnonHugePages" of the mapping that holds p_address, in KB; -1 when not found.
long large_page_kb_of_mapping(const void *p_address) {
	FILE *maps = fopen("/proc/self/smaps", "r");
	if (!maps) {
		return -1;
	}
	char line[512];
	bool in_mapping = false;
	long found = -1;
	while (found < 0 && fgets(line, sizeof(line), maps)) {
		unsigned long from = 0;
		unsigned long to = 0;
		long kb = 0;
		// A mapping's first line starts with its range; the lines after it name a field.
		if (sscanf(line, "%lx-%lx ", &from, &to) == 2) {
			in_mapping = uintptr_t(p_address) >= from && uintptr_t(p_address) < to;
		} else if (in_mapping && sscanf(line, "AnonHugePages: %ld kB", &kb) == 1) {
			found = kb;
		}
	}
	fclose(maps);
	return found;
}

// Whether malloc carves blocks from the main heap; an allocator of its own (a sanitizer's)
// does not, and there is nothing to warm.
bool allocator_uses_main_heap() {
	void *probe = malloc(64);
	const bool from_heap = uintptr_t(probe) < uintptr_t(sbrk(0));
	free(probe);
	return from_heap;
}

bool inside(const void *p_block, void *p_begin, void *p_end) {
	return uintptr_t(p_block) >= uintptr_t(p_begin) && uintptr_t(p_block) < uintptr_t(p_end);
}

bool overlaps(const void *p_block, size_t p_bytes, void *p_begin, void *p_end) {
	return uintptr_t(p_block) < uintptr_t(p_end) && uintptr_t(p_block) + p_bytes > uintptr_t(p_begin);
}

// A warming changes the main heap for the rest of its process, and a second one in the
// same process finds it changed: each runs in a child process of its own, whose checks
// decide its exit status.
template <typename Body>
void warm_in_child(Body p_body) {
	EXPECT_EXIT(
			{
				p_body();
				fflush(stdout);
				_exit(::testing::Test::HasFailure() ? 1 : 0);
			},
			::testing::ExitedWithCode(0), "");
}

} // namespace

// One warming: the range is filled at once, the next small blocks come from it, a block
// larger than a slice does not take it, and freeing what was allocated gives none of its
// pages back.
TEST(HeapWarmup, FilledRangeServesSmallBlocksAndStays) {
	if (!kernel_fills_pages()) {
		GTEST_SKIP() << "the kernel does not fill pages on request";
	}
	if (!allocator_uses_main_heap()) {
		GTEST_SKIP() << "a sanitizer build's allocator does not carve blocks from the main heap";
	}
	warm_in_child([] {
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
	});
}

// Asked for more than one large page's worth, the range reaches past a 2 MB boundary so that
// it holds a whole large page, and where the kernel can, that span is one.
TEST(HeapWarmup, RangeHoldsAWholeLargePage) {
	if (!kernel_fills_pages()) {
		GTEST_SKIP() << "the kernel does not fill pages on request";
	}
	if (!allocator_uses_main_heap()) {
		GTEST_SKIP() << "a sanitizer build's allocator does not carve blocks from the main heap";
	}
	warm_in_child([] {
		void *begin = nullptr;
		void *end = nullptr;
		warm_heap(2816 * 1024, &begin, &end);
		ASSERT_NE(begin, nullptr);
		const uintptr_t span = (uintptr_t(begin) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
		ASSERT_LE(span + LARGE_PAGE, uintptr_t(end)) << "no whole 2 MB span in the warmed range";
		EXPECT_EQ(pages_not_resident(begin, end), 0u);
		if (kernel_collapses() && large_page_kb_of_mapping(reinterpret_cast<void *>(span)) < 2048) {
			// A collapse can fail for a moment when the machine has no free large page; the span
			// must then be one that the kernel cannot collapse now either, not one never asked.
			EXPECT_NE(madvise(reinterpret_cast<void *>(span), LARGE_PAGE, MADV_COLLAPSE), 0)
					<< "the warmed span was not made one large page though the kernel can";
		}
	});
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
