#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/insertion_ordered_map.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace {

template <class K, class V, class H>
std::vector<K> ordered_keys(const InsertionOrderedMap<K, V, H> &p_map) {
	std::vector<K> keys;
	typename InsertionOrderedMap<K, V, H>::Element prev;
	for (typename InsertionOrderedMap<K, V, H>::Element e = p_map.front(); e; e = e.next()) {
		EXPECT_TRUE(e.prev() == prev);
		keys.push_back(e.key());
		prev = e;
	}
	EXPECT_TRUE(p_map.back() == prev);
	EXPECT_EQ(p_map.size(), int(keys.size()));
	return keys;
}

// Every key lands in one bucket, so entries are told apart by the stored hash, then by
// the key itself.
struct OneBucketHasher {
	static uint32_t hash(int p_key) { return uint32_t(p_key % 4) << 3; }
};

} // namespace

TEST(InsertionOrderedMapTest, KeepsTheOrderOfFirstInsertion) {
	InsertionOrderedMap<char, int> map;
	map.insert('b', 1);
	map.insert('a', 2);
	map.insert('c', 3);
	InsertionOrderedMap<char, int>::Element a = map.insert('a', 20);
	EXPECT_EQ(ordered_keys(map), (std::vector<char>{ 'b', 'a', 'c' }));
	EXPECT_EQ(a.value(), 20);
	EXPECT_TRUE(map.find('a') == a);
	EXPECT_EQ(*map.getptr('c'), 3);
	EXPECT_EQ(map.getptr('d'), nullptr);
	EXPECT_FALSE(map.find('d'));

	map['d'] = 4; // a new key goes last
	map['b'] = 10; // a present one stays where it is
	EXPECT_EQ(ordered_keys(map), (std::vector<char>{ 'b', 'a', 'c', 'd' }));
	EXPECT_EQ(map.front().value(), 10);

	EXPECT_TRUE(map.erase('a'));
	EXPECT_FALSE(map.erase('a'));
	map.erase(map.front());
	EXPECT_EQ(ordered_keys(map), (std::vector<char>{ 'c', 'd' }));
	map.insert('a', 5); // re-inserted keys go last
	EXPECT_EQ(ordered_keys(map), (std::vector<char>{ 'c', 'd', 'a' }));
}

TEST(InsertionOrderedMapTest, FirstInsertionBuildsListTableAndEntry) {
	uint64_t blocks = Memory::get_live_blocks();
	{
		InsertionOrderedMap<int, int> map;
		EXPECT_TRUE(map.empty());
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
		InsertionOrderedMap<int, int>::Element e = map.insert(7, 70);
		// The list header, the list element, the bucket array and the hash entry.
		EXPECT_EQ(Memory::get_live_blocks(), blocks + 4);
		EXPECT_EQ(e.key(), 7);
		map.erase(7);
		EXPECT_EQ(Memory::get_live_blocks(), blocks);
	}
	EXPECT_EQ(Memory::get_live_blocks(), blocks);
}

TEST(InsertionOrderedMapTest, KeysSurviveRehashingAndCollisions) {
	ReportCapture capture;
	InsertionOrderedMap<int, int> map;
	std::vector<int> expected;
	// Enough keys to grow the bucket array several times; the key pointers of the list
	// must still name the entries' keys afterwards.
	for (int i = 0; i < 1000; i++) {
		int key = (i * 7919) % 1009;
		map.insert(key, i);
		expected.push_back(key);
	}
	EXPECT_EQ(ordered_keys(map), expected);
	for (int i = 0; i < 1000; i += 3) {
		EXPECT_TRUE(map.erase(expected[i]));
	}
	std::vector<int> rest;
	for (int i = 0; i < 1000; i++) {
		if (i % 3) {
			rest.push_back(expected[i]);
			EXPECT_EQ(*map.getptr(expected[i]), i);
		}
	}
	EXPECT_EQ(ordered_keys(map), rest);

	InsertionOrderedMap<int, int, OneBucketHasher> crowded;
	for (int key : { 5, 1, 9, 2, 13 }) {
		crowded.insert(key, key * 10);
	}
	EXPECT_EQ(ordered_keys(crowded), (std::vector<int>{ 5, 1, 9, 2, 13 }));
	for (int key : { 5, 1, 9, 2, 13 }) {
		EXPECT_EQ(*crowded.getptr(key), key * 10);
	}
	EXPECT_FALSE(crowded.has(17));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(InsertionOrderedMapTest, CopiesOwnTheirKeys) {
	InsertionOrderedMap<int, int> source;
	source.insert(3, 30);
	source.insert(1, 10);
	InsertionOrderedMap<int, int> copy(source);
	InsertionOrderedMap<int, int> target;
	target.insert(9, 90);
	target = source;
	source.clear();
	EXPECT_TRUE(source.empty());
	EXPECT_EQ(ordered_keys(copy), (std::vector<int>{ 3, 1 }));
	EXPECT_EQ(ordered_keys(target), (std::vector<int>{ 3, 1 }));
	EXPECT_EQ(*target.getptr(1), 10);

	InsertionOrderedMap<int, int> &alias = target;
	target = alias;
	EXPECT_EQ(ordered_keys(target), (std::vector<int>{ 3, 1 }));
}

TEST(InsertionOrderedMapTest, StringKeysOfASection) {
	InsertionOrderedMap<String, int> section;
	section.insert("b", 1);
	section.insert("a", 2);
	section.insert("c", 3);
	section.insert("a", 4);
	std::vector<std::string> keys;
	for (InsertionOrderedMap<String, int>::Element e = section.front(); e; e = e.next()) {
		keys.push_back(e.key().utf8().get_data());
	}
	EXPECT_EQ(keys, (std::vector<std::string>{ "b", "a", "c" }));
	EXPECT_EQ(*section.getptr("a"), 4);
	// The handle's key is the map's own copy, not the caller's text.
	String d = "d";
	InsertionOrderedMap<String, int>::Element e = section.insert(d, 5);
	EXPECT_NE(&e.key(), &d);
	EXPECT_TRUE(e.key() == "d");
	EXPECT_TRUE(section.erase("b"));
	EXPECT_TRUE(section.front().key() == "a");
}
