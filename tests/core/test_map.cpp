/*
 * Tests the ordered Map and Set, both red-black trees whose elements are also threaded in key
 * order. Small cases fix the exact rules: when the dummy root exists, which element an insert
 * returns and what stays at the same address after an erase. A long random run then compares both
 * containers with a std::map, and validate_tree checks the structure along the way. Two helpers
 * walk the thread forwards and check it against the backward links, the ends and the size before
 * handing back the keys or values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/map.h"
#include "core/set.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace {

template <class K, class V>
std::vector<K> map_keys(const Map<K, V> &p_map) {
	std::vector<K> keys;
	const typename Map<K, V>::Element *prev = nullptr;
	for (const typename Map<K, V>::Element *e = p_map.front(); e; e = e->next()) {
		EXPECT_EQ(e->prev(), prev);
		keys.push_back(e->key());
		prev = e;
	}
	// With no elements prev is still null, so this also requires back() to be null on an empty
	// map.
	EXPECT_EQ(p_map.back(), prev);
	EXPECT_EQ(p_map.size(), int(keys.size()));
	return keys;
}

template <class T>
std::vector<T> set_values(const Set<T> &p_set) {
	std::vector<T> values;
	const typename Set<T>::Element *prev = nullptr;
	for (const typename Set<T>::Element *e = p_set.front(); e; e = e->next()) {
		EXPECT_EQ(e->prev(), prev);
		values.push_back(e->get());
		prev = e;
	}
	EXPECT_EQ(p_set.back(), prev);
	EXPECT_EQ(p_set.size(), int(values.size()));
	return values;
}

// A composite key ordered by handle, then shape; the tag takes no part in the order.
struct PairKey {
	int handle = 0;
	int shape = 0;
	int tag = 0;

	// Two keys are equal when neither is less than the other. So {1, 2, 100} and {1, 2, 200} are
	// one key to the containers, and {2, 9} comes before {3, 1} because the shape counts only
	// between equal handles.
	bool operator<(const PairKey &p_other) const {
		return handle != p_other.handle ? handle < p_other.handle : shape < p_other.shape;
	}
};

// The map takes its order as a type with a static less, here reversed so that the largest key
// becomes the front.
struct Descending {
	static bool less(int p_a, int p_b) { return p_a > p_b; }
};

// Counts live instances, temporaries included, so the counts are compared after whole statements,
// when those have gone.
struct Tracked {
	static int live;
	int v = 0;

	Tracked(int p_v = 0) :
			v(p_v) { live++; }
	Tracked(const Tracked &p_other) :
			v(p_other.v) { live++; }
	Tracked &operator=(const Tracked &p_other) = default;
	~Tracked() { live--; }
	bool operator<(const Tracked &p_other) const { return v < p_other.v; }
};
int Tracked::live = 0;

} // namespace

TEST(MapTest, SentinelIsBlackAndLinkedToItself) {
	// The sentinel stands in for absent children, which the red-black rules count as black. Linked
	// to itself, it can be stepped through without a null test.
	EXPECT_EQ(rb_tree_sentinel.color, int(RBTree::BLACK));
	EXPECT_EQ(rb_tree_sentinel.left, &rb_tree_sentinel);
	EXPECT_EQ(rb_tree_sentinel.right, &rb_tree_sentinel);
	EXPECT_EQ(rb_tree_sentinel.parent, &rb_tree_sentinel);
}

TEST(MapTest, NeverUsedContainersAllocateAndReportNothing) {
	ReportCapture capture;
	uint64_t blocks = Memory::get_live_blocks();
	{
		Map<int, int> map;
		EXPECT_EQ(map.find(1), nullptr);
		EXPECT_FALSE(map.has(1));
		EXPECT_FALSE(map.erase(1));
		// A null element is ignored without a report, as the capture at the end confirms.
		map.erase(static_cast<Map<int, int>::Element *>(nullptr));
		EXPECT_EQ(map.front(), nullptr);
		EXPECT_EQ(map.back(), nullptr);
		EXPECT_EQ(map.size(), 0);
		EXPECT_TRUE(map.empty());
		map.clear();
		EXPECT_TRUE(map.validate_tree());

		Set<int> set;
		EXPECT_EQ(set.find(1), nullptr);
		EXPECT_FALSE(set.has(1));
		EXPECT_FALSE(set.erase(1));
		EXPECT_EQ(set.front(), nullptr);
		EXPECT_EQ(set.size(), 0);
		set.clear();

		// Copying and assigning a map that has no dummy root must not create one in the target.
		Map<int, int> copy(map);
		copy = map;
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
	EXPECT_EQ(capture.count(), 0u);
}

TEST(MapTest, DummyRootComesWithFirstElementAndGoesWithLast) {
	uint64_t blocks = Memory::get_live_blocks();
	Map<int, int> map;
	Map<int, int>::Element *e = map.insert(1, 10);
	EXPECT_EQ(Memory::get_live_blocks(), blocks + 2); // the dummy root and the element
	EXPECT_EQ(map.size(), 1);
	EXPECT_EQ(map.front(), e);
	EXPECT_TRUE(map.validate_tree());

	EXPECT_TRUE(map.erase(1));
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
	EXPECT_TRUE(map.empty());
	EXPECT_EQ(map.front(), nullptr);

	map.insert(2, 20);
	map.insert(3, 30);
	// Two elements share one dummy root, so the count rises by three and not four.
	EXPECT_EQ(Memory::get_live_blocks(), blocks + 3);
	map.erase(map.find(2));
	map.erase(map.find(3));
	EXPECT_EQ(Memory::get_live_blocks(), blocks);

	Set<int> set;
	set.insert(5);
	EXPECT_EQ(Memory::get_live_blocks(), blocks + 2);
	set.erase(set.front());
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
	set.insert(6);
	set.insert(7);
	// Clearing two elements at once must release the dummy root just as erasing them one by one
	// does.
	set.clear();
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

TEST(MapTest, InsertingAnExistingKeyKeepsTheElementAndItsKey) {
	Map<PairKey, int> map;
	Map<PairKey, int>::Element *e = map.insert({ 1, 2, 100 }, 5);
	// The tag differs but the order ignores it, so this overwrites the value of the first element
	// and adds none.
	EXPECT_EQ(map.insert({ 1, 2, 200 }, 6), e);
	EXPECT_EQ(map.size(), 1);
	EXPECT_EQ(e->value(), 6);
	EXPECT_EQ(e->key().tag, 100); // the stored key object stays

	// Found or made in one walk: a found element keeps its value.
	bool made = true;
	EXPECT_EQ(map.find_or_insert({ 1, 2, 300 }, 7, made), e);
	// made was true before the call, so false here shows that the call sets the flag in both cases
	// and doesn't just raise it.
	EXPECT_FALSE(made);
	EXPECT_EQ(e->value(), 6);
	Map<PairKey, int>::Element *other = map.find_or_insert({ 1, 3, 0 }, 8, made);
	EXPECT_TRUE(made);
	EXPECT_EQ(other->value(), 8);
	EXPECT_EQ(map.find({ 1, 3, 0 }), other);
	EXPECT_EQ(map.size(), 2);
	map.erase(other);

	// Keys equal under the order are one key, whatever their bits.
	Map<float, int> floats;
	Map<float, int>::Element *zero = floats.insert(0.0f, 1);
	// Neither 0.0f nor -0.0f is less than the other, so the second insert finds the first element.
	// The clear sign bit shows that the stored key is still the first one.
	EXPECT_EQ(floats.insert(-0.0f, 2), zero);
	EXPECT_FALSE(std::signbit(zero->key()));
	EXPECT_EQ(floats.size(), 1);

	Set<PairKey> set;
	Set<PairKey>::Element *s = set.insert({ 3, 4, 1 });
	EXPECT_EQ(set.insert({ 3, 4, 2 }), s);
	EXPECT_EQ(s->get().tag, 1);
	EXPECT_EQ(set.size(), 1);

	// Composite keys order field by field.
	set.insert({ 3, 1, 0 });
	set.insert({ 2, 9, 0 });
	std::vector<PairKey> values = set_values(set);
	ASSERT_EQ(values.size(), 3u);
	// The order is {2, 9}, {3, 1}, {3, 4}: the lowest handle leads despite its larger shape, and
	// the shape decides between the two with handle 3.
	EXPECT_EQ(values[0].handle, 2);
	EXPECT_EQ(values[1].shape, 1);
	EXPECT_EQ(values[2].shape, 4);
}

TEST(MapTest, WritableIndexInsertsADefaultValueOnce) {
	Map<int, int> map;
	// Indexing a missing key for writing inserts it, here with the value 0. Use find or has to
	// look without adding an element.
	int &value = map[7];
	EXPECT_EQ(value, 0);
	EXPECT_EQ(map.size(), 1);
	value = 3;
	EXPECT_EQ(map[7], 3);
	// The same address shows that later lookups reach the stored value and that the reference
	// taken earlier still holds.
	EXPECT_EQ(&map[7], &value);
	EXPECT_EQ(map.size(), 1);
	const Map<int, int> &read_only = map;
	EXPECT_EQ(read_only[7], 3);
}

TEST(MapDeathTest, ReadOnlyIndexOfAMissingKeyIsFatal) {
	const Map<int, int> never_used;
	// A map never inserted into has no root to search from, so it stops at an earlier check than a
	// filled map that lacks the key.
	EXPECT_DEATH(never_used[1], "FATAL: Condition \"!_data._root\" is true\\.");

	Map<int, int> map;
	map.insert(1, 1);
	const Map<int, int> &read_only = map;
	EXPECT_DEATH(read_only[2], "FATAL: Condition \"!e\" is true\\.");

	map.erase(1); // emptied again: no dummy root
	EXPECT_DEATH(read_only[1], "FATAL: Condition \"!_data._root\" is true\\.");
}

TEST(MapTest, WalksInKeyOrderBothWays) {
	Map<int, int> map;
	for (int k : { 5, 3, 8, 1, 4 }) {
		map.insert(k, k * 10);
	}
	EXPECT_EQ(map_keys(map), (std::vector<int>{ 1, 3, 4, 5, 8 }));
	std::vector<int> backwards;
	for (const Map<int, int>::Element *e = map.back(); e; e = e->prev()) {
		backwards.push_back(e->key());
	}
	EXPECT_EQ(backwards, (std::vector<int>{ 8, 5, 4, 3, 1 }));
	EXPECT_EQ(map.front()->prev(), nullptr);
	EXPECT_EQ(map.back()->next(), nullptr);
	EXPECT_TRUE(map.validate_tree());

	// The same keys under the reversed order must come out from 8 down to 1 on a forward walk.
	Map<int, int, Descending> descending;
	for (int k : { 5, 3, 8, 1, 4 }) {
		descending.insert(k, 0);
	}
	std::vector<int> keys;
	for (const Map<int, int, Descending>::Element *e = descending.front(); e; e = e->next()) {
		keys.push_back(e->key());
	}
	EXPECT_EQ(keys, (std::vector<int>{ 8, 5, 4, 3, 1 }));
}

TEST(MapTest, ErasingMovesTheSuccessorAndNoOtherElement) {
	Map<int, int> map;
	// Remembers where each element was created, to see after the erase whether it is still there.
	std::map<int, const Map<int, int>::Element *> addresses;
	for (int k : { 5, 3, 8, 1, 4 }) {
		addresses[k] = map.insert(k, k * 10);
	}
	// 5 is the root here, with two children.
	map.erase(map.find(5));
	EXPECT_EQ(map_keys(map), (std::vector<int>{ 1, 3, 4, 8 }));
	EXPECT_TRUE(map.validate_tree());
	// The successor of 5 is 8, which takes over its place in the tree by being relinked. Were its
	// key and value copied into the erased element instead, the pointer held for 8 would no longer
	// match.
	for (int k : { 1, 3, 4, 8 }) {
		EXPECT_EQ(map.find(k), addresses[k]);
		EXPECT_EQ(map.find(k)->value(), k * 10);
	}
}

TEST(MapTest, RandomInsertsAndErasesKeepEveryInvariant) {
	ReportCapture capture;
	// The fixed seed gives the same steps on each run, so a failing step number can be reproduced.
	std::mt19937 rng(1234);
	Map<int, int> map;
	Set<int> set;
	// The model holds the expected keys and values, and addresses holds the element that belongs
	// to each key. The switch below must change them together with the map and the set.
	std::map<int, int> model;
	std::map<int, const Map<int, int>::Element *> addresses;

	for (int step = 0; step < 4000; step++) {
		// With 300 keys and 4000 steps, keys recur often, so inserts also meet existing keys and
		// erases missing ones.
		int key = int(rng() % 300);
		switch (rng() % 4) {
			case 0:
			case 1: {
				const Map<int, int>::Element *e = map.insert(key, step);
				// A key still present must come back as the same element. Erasing drops its entry,
				// because a later insert may place the new element anywhere.
				if (addresses.count(key)) {
					EXPECT_EQ(addresses[key], e);
				}
				addresses[key] = e;
				model[key] = step;
				set.insert(key);
			} break;
			case 2: {
				// std::map's erase returns how many keys it removed, which is the answer both
				// containers must give.
				bool present = model.erase(key) > 0;
				addresses.erase(key);
				EXPECT_EQ(map.erase(key), present);
				EXPECT_EQ(set.erase(key), present);
			} break;
			case 3: {
				// Erase by element, through a walk of the thread.
				Map<int, int>::Element *e = map.front();
				// Steps 0 to 7 elements on from the front. If the map is empty or the walk runs
				// off its end, e is null and nothing is erased.
				for (int i = int(rng() % 8); e && i > 0; i--) {
					e = e->next();
				}
				if (e) {
					// The key is read from the element itself, so the map erases it last; after
					// that e must not be used.
					model.erase(e->key());
					addresses.erase(e->key());
					set.erase(set.find(e->key()));
					map.erase(e);
				}
			} break;
		}
		// Checking the whole tree is slow, so it is done on each 50th step, and on each step with
		// fewer than four keys, where the dummy root comes and goes.
		if (step % 50 == 0 || model.size() < 4) {
			ASSERT_TRUE(map.validate_tree()) << "step " << step;
			ASSERT_TRUE(set.validate_tree()) << "step " << step;
		}
	}
	ASSERT_TRUE(map.validate_tree());
	std::vector<int> expected;
	for (const auto &kv : model) {
		expected.push_back(kv.first);
		EXPECT_EQ(map.find(kv.first), addresses[kv.first]);
		EXPECT_EQ(map.find(kv.first)->value(), kv.second);
	}
	EXPECT_EQ(map_keys(map), expected);
	EXPECT_EQ(set_values(set), expected);

	// Ascending and descending runs are the rebalancing's worst cases.
	Map<int, int> runs;
	// Fills 0 to 511 upwards and 10000 to 9489 downwards, 1024 keys in all.
	for (int k = 0; k < 512; k++) {
		runs.insert(k, k);
		runs.insert(10000 - k, k);
	}
	EXPECT_TRUE(runs.validate_tree());
	// Removes the 256 even keys of the low run and the 256 odd keys from 9999 down to 9489 in the
	// high run, leaving 512.
	for (int k = 0; k < 512; k += 2) {
		runs.erase(k);
		runs.erase(10000 - k - 1);
	}
	EXPECT_TRUE(runs.validate_tree());
	EXPECT_EQ(runs.size(), 512);

	// Erasing missing keys is part of normal use, so the random run must not have raised a report.
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_TRUE(map.validate_tree()); // also checks the sentinel
}

TEST(MapTest, CopiesAreIndependentAndSelfAssignmentKeepsTheMap) {
	Map<int, int> source;
	for (int k : { 1, 2, 3 }) {
		source.insert(k, k * 10);
	}
	Map<int, int> target;
	target.insert(7, 70);
	target.insert(9, 90);

	target = source;
	EXPECT_EQ(map_keys(target), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(target[2], 20);
	// The copy has elements of its own, so the write to target[2] below leaves 20 in the source.
	EXPECT_NE(target.find(2), source.find(2));
	target[2] = 21;
	EXPECT_EQ(source[2], 20);
	EXPECT_EQ(map_keys(source), (std::vector<int>{ 1, 2, 3 }));

	Map<int, int> copy(source);
	EXPECT_EQ(map_keys(copy), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_TRUE(copy.validate_tree());

	Map<int, int> &alias = source;
	source = alias;
	EXPECT_EQ(map_keys(source), (std::vector<int>{ 1, 2, 3 }));

	Set<int> set;
	set.insert(4);
	set.insert(2);
	Set<int> &set_alias = set;
	// Reads from the set it is replacing, so emptying it first would lose both values.
	set = set_alias;
	EXPECT_EQ(set_values(set), (std::vector<int>{ 2, 4 }));
	Set<int> set_copy;
	set_copy.insert(8);
	set_copy = set;
	EXPECT_EQ(set_values(set_copy), (std::vector<int>{ 2, 4 }));
}

TEST(MapTest, KeysAndValuesAreDestroyedOnce) {
	int live = Tracked::live;
	{
		Map<Tracked, Tracked> map;
		Set<Tracked> set;
		for (int i = 0; i < 20; i++) {
			map.insert(Tracked(i), Tracked(i));
			set.insert(Tracked(i));
		}
		// Each element holds a key and a value; each dummy root holds defaults too.
		EXPECT_EQ(Tracked::live, live + 20 * 2 + 2 + 20 + 1);
		map.erase(Tracked(3));
		set.erase(Tracked(3));
		// Erasing 3 destroys a key and a value in the map and one value in the set: 38 + 2 + 19 +
		// 1 is 60, down from 63.
		EXPECT_EQ(Tracked::live, live + 19 * 2 + 2 + 19 + 1);
		Map<Tracked, Tracked> other(map);
		other.clear();
		map.clear();
		// Both maps are cleared, dummy roots included, so what remains is the set's 19 values and
		// the default in its dummy root.
		EXPECT_EQ(Tracked::live, live + 19 + 1);
	}
	EXPECT_EQ(Tracked::live, live);
}

TEST(MapTest, StringKeysOrderByCharacterCode) {
	Map<String, int> map;
	const char *texts[] = { "b", "ab", "a", "B", "", "abc" };
	for (int i = 0; i < 6; i++) {
		map.insert(texts[i], i);
	}
	map.insert(String::utf8("\xc3\xa9"), 6); // U+00E9 after every 7-bit character
	map.insert(String("\xe9"), 7); // the byte 0xE9 widened as signed: -23, before all
	std::vector<String> keys = map_keys(map);
	ASSERT_EQ(keys.size(), 8u);
	// The empty string is a prefix of any other, so it comes first, even before the one that
	// starts with a negative code.
	EXPECT_TRUE(keys[0] == "");
	EXPECT_EQ(keys[1][0], -23);
	EXPECT_TRUE(keys[2] == "B");
	EXPECT_TRUE(keys[3] == "a");
	EXPECT_TRUE(keys[4] == "ab"); // a proper prefix orders first
	EXPECT_TRUE(keys[5] == "abc");
	EXPECT_TRUE(keys[6] == "b");
	// Decoded from UTF-8 the character is 233, above the 98 of "b", while the widened byte landed
	// near the front at -23.
	EXPECT_EQ(keys[7][0], 0xE9);
	EXPECT_EQ(map[String("ab")], 1);
	EXPECT_TRUE(map.erase(String("ab")));
	EXPECT_FALSE(map.has(String("ab")));
	EXPECT_TRUE(map.validate_tree());

	Set<String> set;
	set.insert("x");
	set.insert("x");
	EXPECT_EQ(set.size(), 1);
}

TEST(MapTest, StringNameKeysOrderByRecordAddress) {
	const char *texts[] = { "zebra", "apple", "mango", "kiwi", "banana" };
	Map<StringName, int> a;
	Map<StringName, int> b;
	for (int i = 0; i < 5; i++) {
		a.insert(StringName(texts[i]), i);
	}
	// Inserts the same names in reverse, so that equal walks can't come from equal insertion
	// order.
	for (int i = 4; i >= 0; i--) {
		b.insert(StringName(texts[i]), i);
	}
	// Both iterate in the order of the interned records, whatever the insertion order.
	const Map<StringName, int>::Element *eb = b.front();
	// Starting from null lets the first record pass the address comparison in the loop without a
	// special case.
	const void *previous = nullptr;
	for (const Map<StringName, int>::Element *ea = a.front(); ea; ea = ea->next(), eb = eb->next()) {
		// Stops the test if b runs out before a, since the next line reads through eb.
		ASSERT_NE(eb, nullptr);
		EXPECT_TRUE(ea->key() == eb->key());
		// Strictly rising addresses show that the order comes from the interned records and not
		// from the letters.
		EXPECT_LT(previous, ea->key().data_unique_pointer());
		previous = ea->key().data_unique_pointer();
	}
	EXPECT_EQ(eb, nullptr);
	// A StringName made anew from the same text finds the entry, as equal texts share one record;
	// "kiwi" was inserted with its position, 3.
	EXPECT_EQ(a[StringName("kiwi")], 3);
}
