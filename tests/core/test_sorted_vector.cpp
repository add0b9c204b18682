/*
 * Checks the sorted vector set and map through lookups, positions, buffer pointers and live block
 * counts. Both containers keep their elements in order and share one buffer between copies until a
 * copy really changes. The set is also run beside a std::set as a model. The death test at the end
 * covers reads through a const map, where a missing key or index ends the process.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "core/sorted_vector_map.h"
#include "core/sorted_vector_set.h"
#include "tests/test_utils.h"

namespace {

// A contact shape pair: ordered by the two indices; the flag takes no part in the order.
struct ShapePair {
	int local = 0;
	int body = 0;
	bool tagged = false;

	// The second index decides only when the first ones tie, so { 1, 9 } comes before { 2, 5 }.
	bool operator<(const ShapePair &p_other) const {
		return local != p_other.local ? local < p_other.local : body < p_other.body;
	}
};

template <class T>
std::vector<T> set_values(const SortedVectorSet<T> &p_set) {
	std::vector<T> values;
	for (const T &v : p_set) {
		values.push_back(v);
	}
	return values;
}

} // namespace

TEST(SortedVectorSetTest, KeepsOneSortedCopyOfEachValue) {
	SortedVectorSet<ShapePair> set;
	EXPECT_FALSE(set.has({ 1, 1 }));
	EXPECT_EQ(set.find({ 1, 1 }), -1);

	set.insert({ 1, 9 });
	set.insert({ 2, 7 });
	// Inserted after { 2, 7 } but sorts ahead of it, so it takes index 1 and moves { 2, 7 } to
	// index 2.
	set.insert({ 2, 5 });
	set.insert({ 2, 7, true }); // equal under the order: nothing changes
	ASSERT_EQ(set.size(), 3);
	EXPECT_EQ(set[0].body, 9);
	EXPECT_EQ(set[1].body, 5);
	EXPECT_EQ(set[2].body, 7);
	EXPECT_FALSE(set[2].tagged);
	EXPECT_EQ(set.find({ 2, 5 }), 1);
	EXPECT_TRUE(set.has({ 1, 9 }));
	EXPECT_FALSE(set.has({ 1, 8 }));
}

TEST(SortedVectorSetTest, EraseKeepsSharingUnlessSomethingIsRemoved) {
	SortedVectorSet<int> set;
	set.insert(4);
	set.insert(2);
	SortedVectorSet<int> copy = set;
	EXPECT_EQ(copy.get_elements().ptr(), set.get_elements().ptr());
	copy.erase(3); // absent: the buffer stays shared
	EXPECT_EQ(copy.get_elements().ptr(), set.get_elements().ptr());
	copy.erase(2);
	EXPECT_NE(copy.get_elements().ptr(), set.get_elements().ptr());
	EXPECT_EQ(set_values(set), (std::vector<int>{ 2, 4 }));
	EXPECT_EQ(set_values(copy), (std::vector<int>{ 4 }));

	// Counted after the copy has its own buffer, so the one block that goes is the copy's and not
	// the set's.
	uint64_t blocks = Memory::get_live_blocks();
	copy.erase(4); // the only element: the buffer goes
	EXPECT_TRUE(copy.empty());
	EXPECT_EQ(copy.get_elements().ptr(), nullptr);
	EXPECT_EQ(Memory::get_live_blocks(), blocks - 1);
}

TEST(SortedVectorSetTest, MatchesAnOrderedSetUnderRandomUse) {
	ReportCapture capture;
	std::mt19937 rng(99);
	SortedVectorSet<int> set;
	std::set<int> model;
	for (int step = 0; step < 2000; step++) {
		// Values run from -100 to 99, few enough for 2000 steps to hit duplicates and present
		// values often. The fixed seed repeats the same sequence on each run.
		int v = int(rng() % 200) - 100;
		if (rng() % 3) {
			set.insert(v);
			model.insert(v);
		} else {
			set.erase(v);
			model.erase(v);
		}
		ASSERT_EQ(set.has(v), model.count(v) > 0);
	}
	EXPECT_EQ(set_values(set), std::vector<int>(model.begin(), model.end()));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(SortedVectorMapTest, InsertReplacesAndKeepsKeysSorted) {
	SortedVectorMap<uint64_t, int> map;
	EXPECT_EQ(map.find(1), -1);
	EXPECT_EQ(map.insert(30, 3), 0);
	EXPECT_EQ(map.insert(10, 1), 0);
	EXPECT_EQ(map.insert(20, 2), 1);
	// As a signed number this key would be -1 and land at index 0.
	EXPECT_EQ(map.insert(UINT64_MAX, 9), 3); // compared unsigned
	EXPECT_EQ(map.insert(20, 22), 1); // replaced in place
	ASSERT_EQ(map.size(), 4);
	EXPECT_EQ(map.getk(0), 10u);
	EXPECT_EQ(map.getv(1), 22);
	EXPECT_EQ(map.getk(3), UINT64_MAX);
	EXPECT_TRUE(map.has(30));

	map.erase(20);
	map.erase(25); // absent: nothing happens
	EXPECT_EQ(map.size(), 3);
	// Key 30 was at index 2 and moves down when 20 goes.
	EXPECT_EQ(map.find(30), 1);

	map[40] = 4; // inserted with a default value first
	EXPECT_EQ(map.find(40), 2);
	EXPECT_EQ(map[40], 4);
	const SortedVectorMap<uint64_t, int> &read_only = map;
	EXPECT_EQ(read_only[10], 1);
}

TEST(SortedVectorMapTest, CopiesShareUntilTheFirstWrite) {
	SortedVectorMap<int, int> map;
	map.insert(1, 10);
	map.insert(2, 20);
	SortedVectorMap<int, int> copy = map;
	EXPECT_EQ(copy.get_array(), map.get_array());
	// The non-const getv hands out a writable reference, so the copy must leave the shared buffer
	// before the assignment lands.
	copy.getv(0) = 11;
	EXPECT_NE(copy.get_array(), map.get_array());
	EXPECT_EQ(map.getv(0), 10);
	EXPECT_EQ(copy.getv(0), 11);
}

TEST(SortedVectorMapDeathTest, MissingKeysAndIndexesAreFatal) {
	SortedVectorMap<int, int> map;
	map.insert(1, 10);
	// The const reference matters: on the map itself, [2] would insert the key instead of failing.
	const SortedVectorMap<int, int> &read_only = map;
	EXPECT_DEATH(read_only[2], "FATAL: Condition \"pos < 0\" is true\\.");
	EXPECT_DEATH(read_only.getv(1), "FATAL: Index p_index = 1 is out of bounds");
}
