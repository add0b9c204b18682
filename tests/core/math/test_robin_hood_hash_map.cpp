#include <vector>

#include <gtest/gtest.h>

#include "core/math/robin_hood_hash_map.h"

namespace {

typedef RobinHoodHashMap<int32_t, int32_t> IntMap;

std::vector<int32_t> slot_keys(const IntMap &p_map) {
	std::vector<int32_t> keys;
	for (auto it = p_map.begin(); it.valid(); it.next()) {
		keys.push_back(it.key());
	}
	return keys;
}

} // namespace

TEST(RobinHoodHashMap, GrowsWhenAnEntryWouldPassNinetyPercent) {
	struct Case {
		uint32_t capacity;
		int32_t entries_before_growth;
	};
	// Capacity 4: the fourth entry grows the table (4 > 3.6); capacity 64: the 58th.
	const Case cases[] = { { 4, 3 }, { 64, 57 }, { 1, 0 } };
	for (const Case &c : cases) {
		IntMap map(c.capacity);
		for (int32_t i = 0; i < c.entries_before_growth; i++) {
			ASSERT_TRUE(map.set(i, i));
		}
		EXPECT_EQ(map.get_capacity(), c.capacity);
		ASSERT_TRUE(map.set(1000, 1));
		EXPECT_EQ(map.get_capacity(), c.capacity * 2);
		EXPECT_EQ(map.size(), uint32_t(c.entries_before_growth + 1));
	}
}

TEST(RobinHoodHashMap, KeysZeroAndOneShareAHashButStayApart) {
	IntMap map(8);
	map.set(0, 10);
	map.set(1, 11);
	int32_t v = 0;
	EXPECT_TRUE(map.lookup(0, v));
	EXPECT_EQ(v, 10);
	EXPECT_TRUE(map.lookup(1, v));
	EXPECT_EQ(v, 11);
	// Both live at home slot 1: 0 came first, so 1 was pushed to slot 2.
	EXPECT_EQ(slot_keys(map), (std::vector<int32_t>{ 0, 1 }));
	EXPECT_TRUE(map.remove(0));
	EXPECT_FALSE(map.has(0));
	EXPECT_TRUE(map.lookup(1, v));
	EXPECT_EQ(v, 11);
	EXPECT_FALSE(map.remove(0));
}

TEST(RobinHoodHashMap, DisplacementAndBackwardShift) {
	IntMap map(8);
	// 1, 9 and 17 share home slot 1; 2 belongs in slot 2 but is displaced by the run.
	map.set(1, 0);
	map.set(2, 0);
	map.set(9, 0);
	map.set(17, 0);
	// 9 is farther from home than 2 at slot 2, so it takes the slot; 17 likewise at 3.
	EXPECT_EQ(slot_keys(map), (std::vector<int32_t>{ 1, 9, 17, 2 }));

	// Removing from the middle of the run shifts the rest back, and every key is found.
	map.remove(9);
	EXPECT_EQ(slot_keys(map), (std::vector<int32_t>{ 1, 17, 2 }));
	for (int32_t k : { 1, 17, 2 }) {
		EXPECT_TRUE(map.has(k)) << k;
	}
	EXPECT_FALSE(map.has(9));
	// 2 moved back to its home slot, so a key hashing past it is absent without a tombstone.
	map.remove(17);
	EXPECT_EQ(slot_keys(map), (std::vector<int32_t>{ 1, 2 }));
	EXPECT_FALSE(map.has(10));
}

TEST(RobinHoodHashMap, ClearKeepsTheCapacityAndRebuildReordersSlots) {
	IntMap map(4);
	map.set(3, 0);
	map.set(5, 0);
	map.set(2, 0);
	// Slots: 5 at 1, 2 at 2, 3 at 3 (capacity 4).
	EXPECT_EQ(slot_keys(map), (std::vector<int32_t>{ 5, 2, 3 }));
	map.set(7, 0); // grows to 8: the old slots are re-inserted in order.
	EXPECT_EQ(map.get_capacity(), 8u);
	EXPECT_EQ(slot_keys(map), (std::vector<int32_t>{ 2, 3, 5, 7 }));

	ASSERT_TRUE(map.reserve(16));
	EXPECT_EQ(map.get_capacity(), 16u);
	map.clear();
	EXPECT_EQ(map.size(), 0u);
	EXPECT_EQ(map.get_capacity(), 16u);
	EXPECT_TRUE(slot_keys(map).empty());
	EXPECT_FALSE(map.has(2));
}

TEST(RobinHoodHashMap, ManyKeysSurviveMixedOperations) {
	IntMap map(4);
	std::vector<bool> present(3000, false);
	uint32_t seed = 1;
	for (int round = 0; round < 20000; round++) {
		seed = seed * 1103515245u + 12345u;
		int32_t k = int32_t((seed >> 8) % 3000);
		if ((seed >> 4) & 1) {
			map.set(k, k * 2);
			present[k] = true;
		} else {
			map.remove(k);
			present[k] = false;
		}
	}
	uint32_t count = 0;
	for (int32_t k = 0; k < 3000; k++) {
		int32_t v = -1;
		ASSERT_EQ(map.lookup(k, v), bool(present[k])) << k;
		if (present[k]) {
			ASSERT_EQ(v, k * 2);
			count++;
		}
	}
	EXPECT_EQ(map.size(), count);
}
