/*
 * Checks the counted heap allocator and the object and array helpers built on it by what they
 * leave behind: returned pointers, the size and owner words, captured reports and the live block
 * count. The count is shared by the whole process, so tests save it near their start and compare
 * against that value, not against zero. Where a test passes the flag that asks for the size and
 * owner words, it keeps the same flag for that block through resizing and release. Tests that
 * provoke failures create a ReportCapture first, so the reports can be counted and compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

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
	// The size word belongs to the block, so reading it after a failed allocation would touch
	// invalid memory; the test stops here instead.
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(*Memory::get_size_word(p), 40u);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);

	// Growing keeps contents and the owner word; the size word follows.
	p = Memory::realloc_static(p, 16, true);
	memset(p, 0xAB, 16);
	*Memory::get_owner_word(p) = 0x1122334455667788ull;
	// Growing from 16 to 4096 bytes may move the block, so p takes the new address and the old one
	// is not used again.
	p = Memory::realloc_static(p, 4096, true);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(*Memory::get_size_word(p), 4096u);
	EXPECT_EQ(*Memory::get_owner_word(p), 0x1122334455667788ull);
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(static_cast<uint8_t *>(p)[i], 0xAB);
	}
	// A resize replaces a block and does not add one, so the count is still one above the start.
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);

	// A resize to zero releases.
	EXPECT_EQ(Memory::realloc_static(p, 0, true), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before);

	void *q = Memory::alloc_static(8);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	// The same release by zero size, this time for a block without the size and owner words.
	EXPECT_EQ(Memory::realloc_static(q, 0, false), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(Memory, FailedAllocationsReportAndKeepTheOldBlock) {
	ReportCapture capture;
	uint64_t before = Memory::get_live_blocks();
	// 2^62 bytes is more than a 64-bit process can map, yet adding a few bytes to it does not wrap
	// size_t, so the request fails for its size and not through overflow.
	const size_t huge = size_t(1) << 62;

	EXPECT_EQ(Memory::alloc_static(huge, true), nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "alloc_static");
	EXPECT_EQ(capture.last().condition, "Condition \"!mem\" is true. Returned: nullptr");
	EXPECT_EQ(Memory::get_live_blocks(), before);

	void *p = Memory::alloc_static(16, true);
	memset(p, 7, 16);
	// The result is not stored in p: a failed resize leaves the old block with the caller, and
	// overwriting p would lose its only address.
	EXPECT_EQ(Memory::realloc_static(p, huge, true), nullptr);
	EXPECT_EQ(capture.last().function, "realloc_static");
	EXPECT_EQ(capture.last().condition, "Condition \"!mem\" is true. Returned: nullptr");
	EXPECT_EQ(static_cast<uint8_t *>(p)[15], 7);

	void *q = Memory::alloc_static(16, false);
	EXPECT_EQ(Memory::realloc_static(q, huge, false), nullptr);
	// The plain path also tests p_bytes > 0, because a null from a zero-byte resize is the normal
	// release and no failure.
	EXPECT_EQ(capture.last().condition, "Condition \"mem == nullptr && p_bytes > 0\" is true. Returned: nullptr");

	// Both blocks outlived their failed resizes, so both still count and must be released to get
	// back to the start.
	Memory::free_static(p, true);
	Memory::free_static(q, false);
	EXPECT_EQ(Memory::get_live_blocks(), before);

	// 2^62 elements of 8 bytes would be 2^65 bytes, which is 0 modulo 2^64; null is expected here,
	// not a tiny block passed off as a huge array.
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
	// Destroying a Derived runs this body and then the one of Base, so a single object adds 2 to
	// the counter.
	~Derived() override { destroyed++; }
	int c;
};
} // namespace

TEST(Memory, ObjectsAndArrays) {
	uint64_t before = Memory::get_live_blocks();
	// The counter is static and would carry over if the test ran again in the same process.
	Base::destroyed = 0;
	Base *obj = new_object<Derived>(5);
	// The cast moves the pointer from the Base part back to the start of the Derived object.
	EXPECT_EQ(static_cast<Derived *>(obj)->c, 5);
	EXPECT_EQ(Memory::get_live_blocks(), before + 1);
	free_object(obj);
	EXPECT_EQ(Base::destroyed, 2);
	EXPECT_EQ(Memory::get_live_blocks(), before);

	uint32_t *arr = new_array<uint32_t>(10);
	ASSERT_NE(arr, nullptr);
	EXPECT_EQ(get_array_len(arr), 10u);
	// The size word holds bytes, not elements: 10 * 4 = 40.
	EXPECT_EQ(*Memory::get_size_word(arr), 40u);
	free_array(arr);
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(Memory, CountIsExactAcrossThreads) {
	uint64_t before = Memory::get_live_blocks();
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++) {
		// t is captured by value because the loop changes it while earlier threads are still
		// running.
		threads.emplace_back([t]() {
			for (int i = 0; i < 2000; i++) {
				// Sizes run from 16 to 79, and the flag alternates with i + t, so at the same i
				// half the threads use blocks with the extra words and half without. Each round
				// releases what it took, so a single lost update of the count would show at the
				// end.
				void *p = Memory::alloc_static(16 + i % 64, (i + t) % 2 == 0);
				p = Memory::realloc_static(p, 128, (i + t) % 2 == 0);
				Memory::free_static(p, (i + t) % 2 == 0);
			}
		});
	}
	// The count is only compared after every thread has ended, when no block is in flight.
	for (std::thread &t : threads) {
		t.join();
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

namespace {
// Types that ask for a cache line of alignment: polymorphic, plain, and a large one built
// on the first.
struct AlignedBase {
	virtual ~AlignedBase() {}
	char base_bytes[200] = {};
	// An aligned member raises the alignment of the whole type to 64, so the start of the object
	// must lie on a multiple of 64 for this line to do so.
	alignas(64) char line[64] = {};
};
struct AlignedPlain {
	char before[24] = {};
	alignas(64) char line[40] = {};
};
struct AlignedLarge : AlignedBase {
	alignas(64) char bulk[2048] = {};
};
} // namespace

TEST(Memory, ObjectsThatAskForMoreAlignmentGetIt) {
	const uint64_t before = Memory::get_live_blocks();
	std::vector<AlignedBase *> bases;
	std::vector<AlignedPlain *> plains;
	std::vector<AlignedBase *> large;
	std::vector<void *> odd;
	// All blocks stay alive until the loop ends, so each round gets new addresses. The sizes in
	// between cycle through 8, 32, 56, 80 and 104 bytes.
	for (int i = 0; i < 40; i++) {
		bases.push_back(new_object<AlignedBase>());
		plains.push_back(new_object<AlignedPlain>());
		large.push_back(new_object<AlignedLarge>());
		// Blocks of other sizes in between move the heap's next address around.
		odd.push_back(Memory::alloc_static(size_t(8 + 24 * (i % 5))));
		EXPECT_EQ(uintptr_t(bases.back()) % 64, 0u) << i;
		EXPECT_EQ(uintptr_t(plains.back()) % 64, 0u) << i;
		EXPECT_EQ(uintptr_t(large.back()) % 64, 0u) << i;
	}
	// Each round takes four blocks, one per vector, and an aligned object counts as one block like
	// the others.
	EXPECT_EQ(Memory::get_live_blocks(), before + 4 * 40);
	for (size_t i = 0; i < bases.size(); i++) {
		free_object(bases[i]);
		free_object(plains[i]);
		// Through its base: the aligned block is freed whole.
		free_object(large[i]);
		Memory::free_static(odd[i]);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
	// A block freed and taken again keeps the alignment.
	AlignedBase *again = new_object<AlignedBase>();
	EXPECT_EQ(uintptr_t(again) % 64, 0u);
	free_object(again);
}
