#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/os/memory.h"
#include "tests/test_utils.h"

TEST(Memory, FreeOfNullReportsAndKeepsCount) {
	ReportCapture capture;
	uint64_t before = Memory::get_live_blocks();
	Memory::free_static(nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "free_static");
	EXPECT_EQ(capture.last().condition, "Condition \"p_ptr == nullptr\" is true.");
}

TEST(Memory, HeaderedBlockLifecycle) {
	uint64_t before = Memory::get_live_blocks();

	// realloc of null behaves as alloc.
	void *p = Memory::realloc_static(nullptr, 40, true);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(*Memory::get_size_word(p), 40u);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);

	// Growing keeps contents and the owner word; the size word follows.
	p = Memory::realloc_static(p, 16, true);
	memset(p, 0xAB, 16);
	*Memory::get_owner_word(p) = 0x1122334455667788ull;
	p = Memory::realloc_static(p, 4096, true);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(*Memory::get_size_word(p), 4096u);
	EXPECT_EQ(*Memory::get_owner_word(p), 0x1122334455667788ull);
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(static_cast<uint8_t *>(p)[i], 0xAB);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);

	// A resize to zero releases.
	EXPECT_EQ(Memory::realloc_static(p, 0, true), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before);

	void *q = Memory::alloc_static(8);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	EXPECT_EQ(Memory::realloc_static(q, 0, false), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(Memory, FailedAllocationsReportAndKeepTheOldBlock) {
	ReportCapture capture;
	uint64_t before = Memory::get_live_blocks();
	const size_t huge = size_t(1) << 62;

	EXPECT_EQ(Memory::alloc_static(huge, true), nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "alloc_static");
	EXPECT_EQ(capture.last().condition, "Condition \"!mem\" is true. Returned: nullptr");
	EXPECT_EQ(Memory::get_live_blocks(), before);

	void *p = Memory::alloc_static(16, true);
	memset(p, 7, 16);
	EXPECT_EQ(Memory::realloc_static(p, huge, true), nullptr);
	EXPECT_EQ(capture.last().function, "realloc_static");
	EXPECT_EQ(capture.last().condition, "Condition \"!mem\" is true. Returned: nullptr");
	EXPECT_EQ(static_cast<uint8_t *>(p)[15], 7);

	void *q = Memory::alloc_static(16, false);
	EXPECT_EQ(Memory::realloc_static(q, huge, false), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"mem == nullptr && p_bytes > 0\" is true. Returned: nullptr");

	Memory::free_static(p, true);
	Memory::free_static(q, false);
	EXPECT_EQ(Memory::get_live_blocks(), before);

	EXPECT_EQ(new_array<uint64_t>(huge), nullptr);
	EXPECT_EQ(capture.last().function, "memnew_arr_template");
	EXPECT_EQ(capture.last().condition, "Condition \"!mem\" is true. Returned: failptr");
}

namespace {
struct Base {
	static int destroyed;
	virtual ~Base() { destroyed++; }
	int a = 1;
};
int Base::destroyed = 0;
struct Other {
	virtual ~Other() {}
	int b = 2;
};
// The Base part does not start the block: freeing through it must still free the block.
struct Derived : Other, Base {
	explicit Derived(int p_c) :
			c(p_c) {}
	~Derived() override { destroyed++; }
	int c;
};
} // namespace

TEST(Memory, ObjectsAndArrays) {
	uint64_t before = Memory::get_live_blocks();
	Base::destroyed = 0;
	Base *obj = new_object<Derived>(5);
	EXPECT_EQ(static_cast<Derived *>(obj)->c, 5);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	free_object(obj);
	EXPECT_EQ(Base::destroyed, 2);
	EXPECT_EQ(Memory::get_live_blocks(), before);

	uint32_t *arr = new_array<uint32_t>(10);
	ASSERT_NE(arr, nullptr);
	EXPECT_EQ(get_array_len(arr), 10u);
	EXPECT_EQ(*Memory::get_size_word(arr), 40u);
	free_array(arr);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(Memory, CountIsExactAcrossThreads) {
	uint64_t before = Memory::get_live_blocks();
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([t]() {
			for (int i = 0; i < 2000; i++) {
				void *p = Memory::alloc_static(16 + i % 64, (i + t) % 2 == 0);
				p = Memory::realloc_static(p, 128, (i + t) % 2 == 0);
				Memory::free_static(p, (i + t) % 2 == 0);
			}
		});
	}
	for (std::thread &t : threads) {
		t.join();
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

namespace {
struct RunBase {
	static constexpr bool RUN_ALLOCATED = true;
	static int destroyed;
	virtual ~RunBase() { destroyed++; }
	char base_bytes[200] = {};
};
int RunBase::destroyed = 0;
struct RunDerived : RunBase {
	~RunDerived() override { destroyed++; }
	char more_bytes[300] = {};
};
struct TooLargeForRuns : RunBase {
	char bulk[Memory::RUN_BLOCK_MAX] = {};
};
} // namespace

TEST(Memory, RunBlocksLieBackToBackAwayFromOtherBlocks) {
	void *probe = Memory::alloc_run_block(64);
	if (!probe) {
		GTEST_SKIP() << "no run area in this build (sanitizers watch every block of the general heap)";
	}
	Memory::free_static(probe);
	EXPECT_EQ(Memory::alloc_run_block(0), nullptr);
	EXPECT_EQ(Memory::alloc_run_block(Memory::RUN_BLOCK_MAX + 1), nullptr);

	const uint64_t before = Memory::get_live_blocks();
	// Sizes, each with the block spacing it gets: rounded up to 16 bytes. (The other tests
	// here use other sizes, so that the blocks they free are not taken here.)
	const size_t sizes[][2] = { { 1, 16 }, { 16, 16 }, { 17, 32 }, { 520, 528 }, { 600, 608 }, { 2048, 2048 } };
	const int count = 60;
	for (const auto &size : sizes) {
		std::vector<uint8_t *> runs;
		std::vector<void *> others;
		for (int i = 0; i < count; i++) {
			runs.push_back(static_cast<uint8_t *>(Memory::alloc_run_block(size[0])));
			ASSERT_NE(runs.back(), nullptr);
			// Small blocks made in between go elsewhere.
			others.push_back(Memory::alloc_static(56));
			EXPECT_FALSE(Memory::is_run_block(others.back()));
			EXPECT_TRUE(Memory::is_run_block(runs.back()));
			memset(runs.back(), i + 1, size[0]);
		}
		EXPECT_EQ(Memory::get_live_blocks(), before + 2 * count);
		// Back to back, but for at most one move to a fresh chunk (in address order: blocks
		// freed before are taken again first, last freed first).
		std::vector<uint8_t *> sorted = runs;
		std::sort(sorted.begin(), sorted.end());
		int side_by_side = 0;
		for (int i = 1; i < count; i++) {
			side_by_side += sorted[size_t(i)] - sorted[size_t(i) - 1] == ptrdiff_t(size[1]);
		}
		EXPECT_GE(side_by_side, count - 2) << size[0];
		// No block overlaps another.
		for (int i = 0; i < count; i++) {
			for (size_t b = 0; b < size[0]; b++) {
				ASSERT_EQ(runs[i][b], uint8_t(i + 1)) << size[0];
			}
		}
		// Freed blocks are taken again before fresh ones.
		std::vector<uint8_t *> freed(runs.begin(), runs.begin() + 10);
		for (uint8_t *block : freed) {
			Memory::free_static(block);
		}
		for (int i = 0; i < 10; i++) {
			uint8_t *again = static_cast<uint8_t *>(Memory::alloc_run_block(size[0]));
			EXPECT_NE(std::find(freed.begin(), freed.end(), again), freed.end()) << size[0];
			runs[size_t(i)] = again;
		}
		for (uint8_t *block : runs) {
			Memory::free_static(block);
		}
		for (void *block : others) {
			Memory::free_static(block);
		}
		EXPECT_EQ(Memory::get_live_blocks(), before);
	}
}

TEST(Memory, ObjectsThatAskForRunsGetThemAndFreeThroughTheirBase) {
	const uint64_t before = Memory::get_live_blocks();
	RunBase::destroyed = 0;
	RunBase *first = new_object<RunDerived>();
	RunBase *second = new_object<RunDerived>();
	RunBase *large = new_object<TooLargeForRuns>();
	const bool runs = Memory::is_run_block(first);
	if (runs) {
		// Side by side (in either order: places freed earlier are taken last freed first).
		const ptrdiff_t apart = reinterpret_cast<uint8_t *>(second) - reinterpret_cast<uint8_t *>(first);
		EXPECT_TRUE(apart == 512 || apart == -512) << apart;
	}
	// Too large for a run: the general heap.
	EXPECT_FALSE(Memory::is_run_block(large));
	EXPECT_EQ(Memory::get_live_blocks(), before + 3);
	free_object(first);
	free_object(large);
	EXPECT_EQ(RunBase::destroyed, 3); // two levels of the one, one of the other
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	// The freed place is the next one's.
	RunBase *third = new_object<RunDerived>();
	if (runs) {
		EXPECT_EQ(third, first);
	}
	free_object(second);
	free_object(third);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

namespace {
// Types that ask for a cache line of alignment: from runs, from the heap, too large for runs.
struct AlignedRun : RunBase {
	alignas(64) char line[64] = {};
};
struct AlignedHeap {
	char before[24] = {};
	alignas(64) char line[40] = {};
};
struct AlignedTooLargeForRuns : RunBase {
	alignas(64) char bulk[Memory::RUN_BLOCK_MAX] = {};
};
} // namespace

TEST(Memory, ObjectsThatAskForMoreAlignmentGetIt) {
	const uint64_t before = Memory::get_live_blocks();
	std::vector<AlignedRun *> runs;
	std::vector<AlignedHeap *> heaps;
	std::vector<AlignedTooLargeForRuns *> large;
	std::vector<void *> odd;
	for (int i = 0; i < 40; i++) {
		runs.push_back(new_object<AlignedRun>());
		heaps.push_back(new_object<AlignedHeap>());
		large.push_back(new_object<AlignedTooLargeForRuns>());
		// Blocks of other sizes in between move the heap's next address around.
		odd.push_back(Memory::alloc_static(size_t(8 + 24 * (i % 5))));
		EXPECT_EQ(uintptr_t(runs.back()) % 64, 0u) << i;
		EXPECT_EQ(uintptr_t(heaps.back()) % 64, 0u) << i;
		EXPECT_EQ(uintptr_t(large.back()) % 64, 0u) << i;
		EXPECT_FALSE(Memory::is_run_block(heaps.back()));
		EXPECT_FALSE(Memory::is_run_block(large.back()));
	}
	EXPECT_EQ(Memory::get_live_blocks(), before + 4 * 40);
	for (size_t i = 0; i < runs.size(); i++) {
		free_object(runs[i]);
		free_object(heaps[i]);
		free_object(large[i]);
		Memory::free_static(odd[i]);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
	// A freed run block taken again keeps the alignment.
	AlignedRun *again = new_object<AlignedRun>();
	EXPECT_EQ(uintptr_t(again) % 64, 0u);
	free_object(again);
}

TEST(Memory, RunBlocksAcrossThreads) {
	const uint64_t before = Memory::get_live_blocks();
	std::vector<std::thread> threads;
	std::atomic<int> damaged{ 0 };
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([t, &damaged]() {
			std::vector<std::pair<uint8_t *, size_t>> held;
			for (int i = 0; i < 3000; i++) {
				const size_t bytes = 1040 + size_t((i * 7 + t) % 40) * 16;
				uint8_t *block = static_cast<uint8_t *>(Memory::alloc_run_block(bytes));
				if (!block) {
					block = static_cast<uint8_t *>(Memory::alloc_static(bytes));
				}
				memset(block, t + 1, bytes);
				held.emplace_back(block, bytes);
				if (i % 3 == 2) {
					// Free one of the older blocks, checking nobody wrote into it.
					const size_t at = size_t(i * 13) % held.size();
					for (size_t b = 0; b < held[at].second; b++) {
						if (held[at].first[b] != uint8_t(t + 1)) {
							damaged++;
							break;
						}
					}
					Memory::free_static(held[at].first);
					held.erase(held.begin() + long(at));
				}
			}
			for (const auto &block : held) {
				Memory::free_static(block.first);
			}
		});
	}
	for (std::thread &t : threads) {
		t.join();
	}
	EXPECT_EQ(damaged.load(), 0);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

#if defined(__linux__)
// Under an address-space limit the run area must not take a share of it: a limit a little
// above 16 GiB left the process, once its first node was made, too little for a block of
// 1 GiB that it had room for before.
TEST(MemoryDeathTest, RunAreaLeavesAnAddressSpaceLimitToTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "a sanitizer build keeps no run area and maps its own shadow under the limit";
#else
	EXPECT_EXIT(
			{
				long pages = 0;
				if (FILE *statm = fopen("/proc/self/statm", "r")) {
					if (fscanf(statm, "%ld", &pages) != 1) {
						pages = 0;
					}
					fclose(statm);
				}
				const rlim_t in_use = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
				struct rlimit limit;
				if (pages <= 0 || getrlimit(RLIMIT_AS, &limit) != 0) {
					_exit(3);
				}
				limit.rlim_cur = in_use + (rlim_t(33) << 29); // 16.5 GiB above what is mapped
				if (setrlimit(RLIMIT_AS, &limit) != 0) {
					_exit(3);
				}
				void *run = Memory::alloc_run_block(64);
				void *big = malloc(size_t(1) << 30);
				_exit(big && !run ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "");
#endif
}
#endif
