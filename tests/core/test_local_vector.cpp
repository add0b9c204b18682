/*
 * Checks how the growable array sizes its block, when it moves it, and how it treats the elements
 * inside. Growth goes by powers of two, shrinking and clear keep the block, and reset or
 * destruction gives it back, which the tests follow through get_capacity, ptr and Memory's live
 * block count. Counted shows whether constructions and destructions balance. A bad index is
 * reported and ignored by the remove calls, but is fatal when indexing, as is a failed allocation;
 * those fatal cases run in small functions called by the death tests.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "core/local_vector.h"
#include "core/os/memory.h"
#include "tests/test_utils.h"

namespace {

// Counts constructions and destructions, to see each element destroyed exactly once.
struct Counted {
	static int live;
	int value = 0;
	Counted() { live++; }
	Counted(int p_value) :
			value(p_value) { live++; }
	Counted(const Counted &p_other) :
			value(p_other.value) { live++; }
	// Assigning over a live element creates and destroys nothing, so the count must not change
	// here.
	Counted &operator=(const Counted &p_other) {
		value = p_other.value;
		return *this;
	}
	~Counted() { live--; }
};
int Counted::live = 0;

} // namespace

TEST(LocalArrayTest, CapacityStartsAtOneAndDoubles) {
	LocalArray<uint32_t> array;
	EXPECT_EQ(array.ptr(), nullptr);
	EXPECT_EQ(array.get_capacity(), 0u);

	// Capacity after each push_back: 1, 2, 4, 4, 8, ...
	const uint32_t expected[] = { 1, 2, 4, 4, 8, 8, 8, 8, 16 };
	for (uint32_t i = 0; i < sizeof(expected) / sizeof(expected[0]); i++) {
		array.push_back(i * 10);
		EXPECT_EQ(array.size(), i + 1);
		EXPECT_EQ(array.get_capacity(), expected[i]) << "after push_back " << i + 1;
	}
	for (uint32_t i = 0; i < array.size(); i++) {
		EXPECT_EQ(array[i], i * 10);
	}
}

TEST(LocalArrayTest, ResizeGrowsToAPowerOfTwoAndShrinkingKeepsTheBlock) {
	uint64_t before = Memory::get_live_blocks();
	{
		LocalArray<void *> array;
		array.resize(5);
		EXPECT_EQ(array.get_capacity(), 8u);
		EXPECT_EQ(array.size(), 5u);
		// New elements are value-initialised.
		for (uint32_t i = 0; i < 5; i++) {
			EXPECT_EQ(array[i], nullptr);
		}
		EXPECT_EQ(Memory::get_live_blocks(), before + 1);

		void *block = array.ptr();
		array.resize(2);
		EXPECT_EQ(array.get_capacity(), 8u);
		EXPECT_EQ(array.size(), 2u);
		EXPECT_EQ(array.ptr(), block);
		array.clear();
		EXPECT_EQ(array.size(), 0u);
		EXPECT_EQ(array.ptr(), block);

		// Growing within the capacity does not move the block; beyond it doubles from 8.
		array.resize(8);
		EXPECT_EQ(array.ptr(), block);
		array.resize(9);
		EXPECT_EQ(array.get_capacity(), 16u);
		// From 16 the capacity passes 32 and 64 and stops at 128, the first power of two that
		// holds 100.
		array.resize(100);
		EXPECT_EQ(array.get_capacity(), 128u);

		array.reset();
		EXPECT_EQ(array.ptr(), nullptr);
		EXPECT_EQ(array.get_capacity(), 0u);
		EXPECT_EQ(Memory::get_live_blocks(), before);
		// Gives the array a block again after reset, so that the destructor has something to
		// release.
		array.push_back(nullptr);
	}
	// The destructor released the block.
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(LocalArrayTest, ElementsAreConstructedAndDestroyedExactlyOnce) {
	// Starting from zero lets the checks below use absolute counts.
	Counted::live = 0;
	{
		LocalArray<Counted> array;
		for (int i = 0; i < 5; i++) {
			array.push_back(Counted(i));
		}
		EXPECT_EQ(Counted::live, 5);
		array.resize(2);
		EXPECT_EQ(Counted::live, 2);
		// The two new elements are default-constructed, giving [0, 1, 0, 0]; the slots must not
		// show the values destroyed by the shrink.
		array.resize(4);
		EXPECT_EQ(Counted::live, 4);
		EXPECT_EQ(array[3].value, 0);
		EXPECT_EQ(array[1].value, 1);

		array.remove(0); // [1, 0, 0]
		EXPECT_EQ(Counted::live, 3);
		EXPECT_EQ(array[0].value, 1);
		array.push_back(Counted(7)); // [1, 0, 0, 7]
		// The last element fills the gap instead of the others moving down, so this is quicker
		// than remove but loses the order.
		array.remove_unordered(0); // [7, 0, 0]
		EXPECT_EQ(Counted::live, 3);
		EXPECT_EQ(array[0].value, 7);
		EXPECT_EQ(array.size(), 3u);

		LocalArray<Counted> copy(array);
		EXPECT_EQ(Counted::live, 6);
		copy[0].value = 70;
		EXPECT_EQ(array[0].value, 7);
		// Self-assignment must neither drop the elements nor leave extra ones alive: three in each
		// array still make 6.
		copy = copy;
		EXPECT_EQ(copy.size(), 3u);
		EXPECT_EQ(Counted::live, 6);
	}
	EXPECT_EQ(Counted::live, 0);

	// With force_trivial nothing is constructed or destroyed.
	{
		// The third argument switches construction off. Constructors would raise the count to 4,
		// and destroying on the later shrink to 1 would take it to -3.
		LocalArray<Counted, uint32_t, true> raw;
		raw.resize(4);
		EXPECT_EQ(Counted::live, 0);
		raw.resize(1);
	}
	EXPECT_EQ(Counted::live, 0);
}

TEST(LocalArrayTest, PushBackOfItsOwnElementWhileGrowing) {
	LocalArray<uint64_t> array;
	array.push_back(11);
	array.push_back(22);
	// Full (capacity 2): the block moves while the argument points into it.
	array.push_back(array[0]);
	array.push_back(array[2]);
	// The array is full again at capacity 4, so this push also moves the block while its argument
	// refers to an element in it.
	array.push_back(array[3]);
	EXPECT_EQ(array.size(), 5u);
	EXPECT_EQ(array[2], 11u);
	EXPECT_EQ(array[4], 11u);
	EXPECT_EQ(array.find(22), 1);
	// The second argument is the start of the search, so the match at 0 is skipped and the one at
	// 2 found.
	EXPECT_EQ(array.find(11, 1), 2);
	EXPECT_EQ(array.find(99), -1);
}

TEST(LocalArrayTest, RemovingABadIndexIsReportedAndChangesNothing) {
	LocalArray<int> array;
	array.push_back(1);
	ReportCapture capture;
	// The count is 1, so index 1 is the first one out of range.
	array.remove(1);
	array.remove_unordered(5);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Index p_index = 5 is out of bounds (count = 1).");
	EXPECT_EQ(array.size(), 1u);
	EXPECT_EQ(array[0], 1);
}

namespace {

void index_at_count() {
	LocalArray<int> array;
	array.resize(3); // capacity 4
	// The slot lies inside the allocated block, but the check goes by the count of 3 and not the
	// capacity of 4.
	array[3] = 1;
}

void read_at_count() {
	LocalArray<int> array;
	array.push_back(1);
	const LocalArray<int> &view = array;
	printf("%d\n", view[1]);
}

} // namespace

TEST(LocalArrayDeathTest, IndexingAtTheCountIsFatalEvenWithRoomLeft) {
	EXPECT_DEATH(index_at_count(), "FATAL: Index p_index = 3 is out of bounds \\(count = 3\\)\\.");
	EXPECT_DEATH(read_at_count(), "FATAL: Index p_index = 1 is out of bounds \\(count = 1\\)\\.");
}

namespace {

void grow_too_far() {
	// 2^50 elements of 8 bytes are beyond the address space.
	LocalArray<uint64_t, uint64_t> array;
	// That makes 2^53 bytes. The uint64_t argument is needed to carry the count, as 2^50 doesn't
	// fit in 32 bits.
	array.resize(uint64_t(1) << 50);
}

} // namespace

TEST(LocalArrayDeathTest, FailedGrowthIsFatal) {
	EXPECT_DEATH(grow_too_far(), "FATAL: Condition \"!data\" is true\\.");
}
