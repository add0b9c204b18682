#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/hash_map.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace {

// Puts key k into bucket k mod bucket count, so tests can name the chains.
struct IdentityHasher {
	static uint32_t hash(uint32_t p_key) { return p_key; }
};

// Every key in one chain.
struct ConstantHasher {
	static uint32_t hash(int p_key) {
		(void)p_key;
		return 7;
	}
};

typedef HashMap<uint32_t, int, IdentityHasher> IdentityMap;

template <class M, class K>
std::vector<K> keys_in_order(const M &p_map) {
	std::vector<K> keys;
	for (const K *k = p_map.next(nullptr); k; k = p_map.next(k)) {
		keys.push_back(*k);
	}
	return keys;
}

// Counts constructions and destructions, to see each value destroyed exactly once.
struct Tracked {
	static int live;
	static int destroyed;
	int value = 0;
	Tracked() { live++; }
	Tracked(const Tracked &p_other) :
			value(p_other.value) { live++; }
	Tracked &operator=(const Tracked &p_other) {
		value = p_other.value;
		return *this;
	}
	~Tracked() {
		live--;
		destroyed++;
	}
};
int Tracked::live = 0;
int Tracked::destroyed = 0;

// The 64-bit mixing hash written the other way round ((v << 18) - v - 1 instead of
// ~v + (v << 18), and v * 65 instead of v + (v << 6)), as an independent reference.
uint32_t reference_mix(uint64_t v) {
	v = (v << 18) - v - 1;
	v = v ^ (v >> 31);
	v = v * 21;
	v = v ^ (v >> 11);
	v = v * 65;
	v = v ^ (v >> 22);
	return uint32_t(v);
}

} // namespace

TEST(HashMapTest, EmptyMapHasNoTableAndAllocatesNothing) {
	uint64_t before = Memory::get_live_blocks();
	{
		HashMap<uint64_t, int> map;
		EXPECT_FALSE(map.has(5));
		EXPECT_FALSE(map.erase(5));
		EXPECT_EQ(map.next(nullptr), nullptr);
		EXPECT_EQ(map.getptr(5), nullptr);
		map.clear();
		EXPECT_EQ(map.get_bucket_count(), 0u);
		EXPECT_EQ(map.size(), 0);
		EXPECT_EQ(Memory::get_live_blocks(), before);

		// The first insertion makes the 8-bucket table and one entry block.
		map[1] = 10;
		EXPECT_EQ(map.get_bucket_count(), 8u);
		EXPECT_EQ(Memory::get_live_blocks(), before + 2);

		// Erasing the only key gives the table up; the next insertion starts again at 8.
		EXPECT_TRUE(map.erase(1));
		EXPECT_EQ(map.get_bucket_count(), 0u);
		EXPECT_EQ(Memory::get_live_blocks(), before);
		map[2] = 20;
		EXPECT_EQ(map.get_bucket_count(), 8u);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
}

TEST(HashMapTest, TableGrowsByWholePowersWhenChainsWouldPassEight) {
	HashMap<uint64_t, int> map;
	// Count after the insertion, and the bucket count it must leave.
	const struct {
		int count;
		uint32_t buckets;
	} steps[] = { { 1, 8 }, { 64, 8 }, { 65, 16 }, { 128, 16 }, { 129, 32 }, { 256, 32 }, { 257, 64 } };
	int inserted = 0;
	for (const auto &step : steps) {
		while (inserted < step.count) {
			map[uint64_t(inserted) * 977] = inserted;
			inserted++;
		}
		EXPECT_EQ(map.get_bucket_count(), step.buckets) << "after " << step.count << " insertions";
	}
	// Every value survived the rehashes.
	for (int i = 0; i < inserted; i++) {
		ASSERT_TRUE(map.has(uint64_t(i) * 977));
		EXPECT_EQ(map.get(uint64_t(i) * 977), i);
	}
	EXPECT_EQ(map.size(), 257);
}

TEST(HashMapTest, TableShrinksOnlyBelowHalfTheLoadAndNeverBelowEight) {
	HashMap<uint64_t, int> map;
	for (int i = 0; i < 129; i++) {
		map[i] = i;
	}
	ASSERT_EQ(map.get_bucket_count(), 32u);

	// Count after the erasure, and the bucket count it must leave.
	const struct {
		int count;
		uint32_t buckets;
	} steps[] = { { 128, 32 }, { 127, 16 }, { 64, 16 }, { 63, 8 }, { 1, 8 } };
	int left = 129;
	for (const auto &step : steps) {
		while (left > step.count) {
			left--;
			ASSERT_TRUE(map.erase(left));
		}
		EXPECT_EQ(map.get_bucket_count(), step.buckets) << "at " << step.count << " entries";
	}

	// At a boundary, alternating insertions and erasures do not rehash back and forth.
	HashMap<uint64_t, int> edge;
	for (int i = 0; i < 65; i++) {
		edge[i] = i;
	}
	ASSERT_EQ(edge.get_bucket_count(), 16u);
	for (int round = 0; round < 3; round++) {
		edge.erase(64);
		EXPECT_EQ(edge.get_bucket_count(), 16u);
		edge[64] = 64;
		EXPECT_EQ(edge.get_bucket_count(), 16u);
	}
}

TEST(HashMapTest, IteratesByBucketNewestFirstAndARehashReversesChains) {
	IdentityMap map;
	// Bucket 1 gets 1, 9, 17 (in that order), bucket 3 gets 3.
	map[9] = 0;
	map[3] = 0;
	map[1] = 0;
	map[17] = 0;
	EXPECT_EQ((keys_in_order<IdentityMap, uint32_t>(map)), (std::vector<uint32_t>{ 17, 1, 9, 3 }));

	// 64 keys fill 8 buckets with 8 each: bucket b holds b + 56, b + 48, ..., b.
	IdentityMap full;
	for (uint32_t k = 0; k < 64; k++) {
		full[k] = 0;
	}
	std::vector<uint32_t> order = keys_in_order<IdentityMap, uint32_t>(full);
	ASSERT_EQ(order.size(), 64u);
	EXPECT_EQ((std::vector<uint32_t>(order.begin(), order.begin() + 9)), (std::vector<uint32_t>{ 56, 48, 40, 32, 24, 16, 8, 0, 57 }));

	// The 65th key (64, bucket 0) grows the table to 16. Bucket 0's chain 64, 56, ..., 0
	// is relinked head first, so the keys staying together come out oldest first.
	full[64] = 0;
	ASSERT_EQ(full.get_bucket_count(), 16u);
	order = keys_in_order<IdentityMap, uint32_t>(full);
	EXPECT_EQ((std::vector<uint32_t>(order.begin(), order.begin() + 6)), (std::vector<uint32_t>{ 0, 16, 32, 48, 64, 1 }));
	// New keys still go to the head of their chain.
	full[80] = 0;
	order = keys_in_order<IdentityMap, uint32_t>(full);
	EXPECT_EQ((std::vector<uint32_t>(order.begin(), order.begin() + 2)), (std::vector<uint32_t>{ 80, 0 }));
	// Bucket 8 holds 8, 24, 40, 56 in that order, after bucket 7.
	auto at8 = std::find(order.begin(), order.end(), 8u);
	ASSERT_NE(at8, order.end());
	EXPECT_EQ(*(at8 - 1), 7u + 48u); // the tail of bucket 7: 7, 23, 39, 55
	EXPECT_EQ((std::vector<uint32_t>(at8, at8 + 4)), (std::vector<uint32_t>{ 8, 24, 40, 56 }));
	EXPECT_EQ(order.size(), 66u);
}

TEST(HashMapTest, NextWithAKeyNotInTheMapReportsAndEnds) {
	HashMap<uint64_t, int> map;
	map[1] = 1;
	map[2] = 2;
	uint64_t gone = 3;
	ReportCapture capture;
	EXPECT_EQ(map.next(&gone), nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!e\" is true. Returned: nullptr");
	EXPECT_EQ(capture.last().function, "next");
	EXPECT_EQ(capture.last().file, "core/hash_map");
	EXPECT_EQ(capture.last().line, 475);
	EXPECT_EQ(capture.last().message, "");

	// A key erased in the middle of an iteration ends it the same way.
	const uint64_t *first = map.next(nullptr);
	uint64_t first_key = *first;
	map.erase(first_key);
	EXPECT_EQ(map.next(&first_key), nullptr);
	EXPECT_EQ(capture.count(), 2u);
}

TEST(HashMapTest, IndexingInsertsADefaultValueWhoseAddressSurvivesGrowth) {
	HashMap<uint64_t, int *> pointers;
	EXPECT_EQ(pointers[42], nullptr);
	EXPECT_TRUE(pointers.has(42));

	HashMap<uint64_t, int> map;
	int &first = map[7];
	EXPECT_EQ(first, 0);
	first = 70;
	for (uint64_t k = 100; k < 1100; k++) {
		map[k] = int(k);
	}
	ASSERT_EQ(map.get_bucket_count(), 128u);
	EXPECT_EQ(&map[7], &first);
	EXPECT_EQ(map.get(7), 70);
	EXPECT_EQ(map.size(), 1001);

	// An existing key returns its value unchanged; set replaces it.
	EXPECT_EQ(map[7], 70);
	map.set(7, 71);
	EXPECT_EQ(map.get(7), 71);
	EXPECT_EQ(&map.get(7), &first);
	map.set(5000, 5);
	EXPECT_EQ(*map.getptr(5000), 5);
	EXPECT_EQ(map.size(), 1002);
}

TEST(HashMapTest, KeysWithEqualHashesShareAChainAndAreAllFound) {
	HashMap<int, int, ConstantHasher> map;
	for (int k = 0; k < 10; k++) {
		map[k] = k * 10;
	}
	EXPECT_EQ(map.get_bucket_count(), 8u);
	// Erase the chain's head (newest), its tail (oldest) and one in between.
	EXPECT_TRUE(map.erase(9));
	EXPECT_TRUE(map.erase(0));
	EXPECT_TRUE(map.erase(5));
	EXPECT_FALSE(map.erase(5));
	for (int k = 0; k < 10; k++) {
		if (k == 0 || k == 5 || k == 9) {
			EXPECT_FALSE(map.has(k));
		} else {
			ASSERT_TRUE(map.has(k)) << k;
			EXPECT_EQ(map.get(k), k * 10);
		}
	}
	EXPECT_EQ((keys_in_order<HashMap<int, int, ConstantHasher>, int>(map)), (std::vector<int>{ 8, 7, 6, 4, 3, 2, 1 }));
}

// Finds past the smallest table go through a second index: it must follow every insertion,
// erasure, rehash and copy, also for keys that collide in it (equal low bits) or share
// one hash altogether.
TEST(HashMapTest, EveryKeyIsFoundThroughGrowthErasureCopyAndShrink) {
	IdentityMap map;
	HashMap<int, int, ConstantHasher> same;
	std::vector<uint32_t> keys;
	for (uint32_t i = 0; i < 600; i++) {
		keys.push_back(i % 3 == 0 ? i : (i << 20) | 5); // many keys alike in their low bits
	}
	for (size_t i = 0; i < keys.size(); i++) {
		map[keys[i]] = int(keys[i]);
		same[int(i)] = int(i);
	}
	auto check = [&](const IdentityMap &p_map, const std::vector<uint32_t> &p_present, const std::vector<uint32_t> &p_absent) {
		EXPECT_EQ(p_map.size(), int(p_present.size()));
		for (uint32_t k : p_present) {
			const int *v = p_map.getptr(k);
			ASSERT_TRUE(v) << k;
			EXPECT_EQ(*v, int(k));
		}
		for (uint32_t k : p_absent) {
			EXPECT_FALSE(p_map.has(k)) << k;
		}
	};
	check(map, keys, { 1, 2, (601u << 20) | 5, 5 });

	// Erase every other key, newest and oldest alike; then half the rest from a copy.
	std::vector<uint32_t> kept, gone;
	for (size_t i = 0; i < keys.size(); i++) {
		(i % 2 ? gone : kept).push_back(keys[i]);
		if (i % 2) {
			EXPECT_TRUE(map.erase(keys[i]));
			EXPECT_TRUE(same.erase(int(i)));
		}
	}
	EXPECT_FALSE(map.erase(gone[0]));
	check(map, kept, gone);
	for (size_t i = 0; i < keys.size(); i++) {
		const int *v = same.getptr(int(i));
		EXPECT_EQ(v != nullptr, i % 2 == 0) << i;
	}

	IdentityMap copy = map;
	check(copy, kept, gone);
	std::vector<uint32_t> few(kept.begin(), kept.begin() + 10);
	for (size_t i = 10; i < kept.size(); i++) {
		EXPECT_TRUE(copy.erase(kept[i]));
	}
	EXPECT_EQ(copy.get_bucket_count(), 8u); // back to the smallest table, without an index
	check(copy, few, gone);
	check(map, kept, gone); // the original is untouched
	for (uint32_t k : gone) {
		copy[k] = int(k);
	}
	few.insert(few.end(), gone.begin(), gone.end());
	check(copy, few, {});
}

TEST(HashMapTest, MixingHashOfIntegersIdsAndPointers) {
	EXPECT_EQ(hash_one_uint64(0), 0x2AEAA2ABu);
	const uint64_t values[] = { 0, 1, 2, 0xFF, 0x10000, 0x7FFFFFFF, 0x80000000ull, 0xFFFFFFFFull,
		0x123456789ABCDEFull, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull };
	for (uint64_t v : values) {
		EXPECT_EQ(hash_one_uint64(v), reference_mix(v)) << std::hex << v;
	}
	// Every integer width and pointers go through the same function.
	int object = 0;
	EXPECT_EQ(HashMapHasherDefault::hash(&object), hash_one_uint64(uint64_t(uintptr_t(&object))));
	EXPECT_EQ(HashMapHasherDefault::hash(uint64_t(12345)), hash_one_uint64(12345));
	EXPECT_EQ(HashMapHasherDefault::hash(int32_t(12345)), hash_one_uint64(12345));
	EXPECT_EQ(HashMapHasherDefault::hash(int32_t(-1)), hash_one_uint64(~uint64_t(0)));
	EXPECT_EQ(HashMapHasherDefault::hash(int64_t(-1)), hash_one_uint64(~uint64_t(0)));

	// Pointer keys: aligned addresses differing only above the low bits still spread.
	HashMap<const int *, int> by_pointer;
	static int objects[64];
	for (int i = 0; i < 64; i++) {
		by_pointer[&objects[i]] = i;
	}
	for (int i = 0; i < 64; i++) {
		EXPECT_EQ(by_pointer.get(&objects[i]), i);
	}
}

TEST(HashMapTest, KeysAndValuesAreDestroyedExactlyOnce) {
	Tracked::live = 0;
	Tracked::destroyed = 0;
	{
		HashMap<uint64_t, Tracked> map;
		for (int i = 0; i < 100; i++) {
			map[i].value = i;
		}
		EXPECT_EQ(Tracked::live, 100);
		int destroyed_by_growth = Tracked::destroyed;
		EXPECT_EQ(destroyed_by_growth, 0); // Rehashing relinks, it never copies values.

		EXPECT_TRUE(map.erase(10));
		EXPECT_EQ(Tracked::live, 99);
		EXPECT_EQ(Tracked::destroyed, 1);

		map.clear();
		EXPECT_EQ(Tracked::live, 0);
		EXPECT_EQ(Tracked::destroyed, 100);
		EXPECT_EQ(map.get_bucket_count(), 0u);

		for (int i = 0; i < 5; i++) {
			map[i].value = i;
		}
	}
	EXPECT_EQ(Tracked::live, 0);
	EXPECT_EQ(Tracked::destroyed, 105);
}

TEST(HashMapTest, CopiesAreIndependentAndIterateLikeTheOriginal) {
	IdentityMap map;
	for (uint32_t k = 0; k < 70; k++) {
		map[k] = int(k);
	}
	IdentityMap copy(map);
	EXPECT_EQ(copy.get_bucket_count(), map.get_bucket_count());
	EXPECT_EQ((keys_in_order<IdentityMap, uint32_t>(copy)), (keys_in_order<IdentityMap, uint32_t>(map)));

	copy[3] = 300;
	copy.erase(4);
	EXPECT_EQ(map.get(3), 3);
	EXPECT_TRUE(map.has(4));

	IdentityMap assigned;
	assigned[999] = 1;
	assigned = map;
	EXPECT_FALSE(assigned.has(999));
	EXPECT_EQ(assigned.size(), 70);

	// Self-assignment keeps everything.
	IdentityMap &alias = assigned;
	assigned = alias;
	EXPECT_EQ(assigned.size(), 70);
	EXPECT_EQ(assigned.get(69), 69);

	IdentityMap empty;
	assigned = empty;
	EXPECT_EQ(assigned.size(), 0);
	EXPECT_EQ(assigned.get_bucket_count(), 0u);
}

namespace {

void get_missing_writable() {
	HashMap<uint64_t, int> map;
	map[1] = 1;
	map.get(2) = 5;
}

void get_missing_read_only() {
	HashMap<uint64_t, int> map;
	map[1] = 1;
	const HashMap<uint64_t, int> &view = map;
	printf("%d\n", view.get(2));
}

void get_on_empty_map() {
	const HashMap<uint64_t, int> map;
	printf("%d\n", map[3]);
}

} // namespace

TEST(HashMapDeathTest, GetOfAMissingKeyIsFatal) {
	EXPECT_DEATH(get_missing_writable(), "FATAL: Condition \"!res\" is true\\.");
	EXPECT_DEATH(get_missing_read_only(), "FATAL: Condition \"!res\" is true\\.");
	EXPECT_DEATH(get_on_empty_map(), "FATAL: Condition \"!res\" is true\\.");
}

namespace {

// One entry per bucket on average, so that a table larger than the headroom is reached
// with few entries. The code path is the one of every instance.
typedef HashMap<uint64_t, int, HashMapHasherDefault, HashMapComparatorDefault<uint64_t>, 3, 1> DenseMap;

void grow_without_memory() {
	DenseMap map;
	const int full = 1 << 18; // 2^18 buckets, full: the next entry asks for a 4 MiB table.
	for (int i = 0; i < full; i++) {
		map[i] = i;
	}
	if (map.get_bucket_count() != uint32_t(full) || !limit_address_space(1 << 20)) {
		fprintf(stderr, "setup failed\n");
		_exit(2);
	}
	ReportCapture capture;
	map[full] = full;
	bool reported = capture.has_condition("Condition \"!new_hash_table\" is true.") && capture.last().function == "check_hash_table" && capture.last().line == 150;
	bool found = map.get_bucket_count() == uint32_t(full) && map.size() == full + 1;
	for (int i = 0; i <= full && found; i++) {
		const int *v = map.getptr(i);
		found = v && *v == i;
	}
	fprintf(stderr, "%s %s\n", reported ? "reported" : "silent", found ? "all-found" : "lost");
	fflush(stderr);
	_exit(reported && found ? 0 : 1);
}

} // namespace

TEST(HashMapDeathTest, FailedGrowthKeepsTheOldTableAndEveryKey) {
	EXPECT_EXIT(grow_without_memory(), ::testing::ExitedWithCode(0), "reported all-found");
}

TEST(HashMapTest, StringKeysHashTheirCharactersAndCompareByContent) {
	EXPECT_EQ(HashMapHasherDefault::hash(String()), 5381u);
	EXPECT_EQ(HashMapHasherDefault::hash(String("ab")), (5381u * 33 + 'a') * 33 + 'b');
	EXPECT_EQ(HashMapHasherDefault::hash(String("engine")), hash_djb2("engine"));
	// 8-bit text is widened as signed bytes, in the string and in the hash alike.
	EXPECT_EQ(HashMapHasherDefault::hash(String("\xe9t\xe9")), hash_djb2("\xe9t\xe9"));

	HashMap<String, int> map;
	map[String("position")] = 1;
	map[String("size")] = 2;
	String built = String("pos") + String("ition");
	ASSERT_TRUE(map.has(built));
	EXPECT_EQ(map.get(built), 1);
	EXPECT_FALSE(map.has(String("Position")));
	EXPECT_TRUE(map.erase(String("size")));
	EXPECT_EQ(map.size(), 1);
}

TEST(HashMapTest, StringNameKeysUseTheStoredHashAndIdentity) {
	StringName empty;
	EXPECT_EQ(HashMapHasherDefault::hash(empty), 0u);
	StringName name("_iter_init");
	EXPECT_EQ(HashMapHasherDefault::hash(name), name.hash());
	EXPECT_EQ(name.hash(), hash_djb2("_iter_init"));

	HashMap<StringName, int> map;
	map[name] = 3;
	map[empty] = 4;
	EXPECT_EQ(map.get(StringName(String("_iter_init"))), 3);
	EXPECT_EQ(map.get(StringName()), 4);
	EXPECT_FALSE(map.has(StringName("_iter_next")));
}

namespace {

// Entries on the heap, bucket arrays from here: every array handed out is remembered with
// its size, so a test sees each one given back once, with the size it was made with.
struct TableKeepingStore {
	static std::vector<std::pair<void *, size_t>> live_tables;
	static int mismatched_frees;

	template <class E, class... Args>
	static E *make(Args &&...p_args) { return new_object<E>(std::forward<Args>(p_args)...); }
	template <class E>
	static void destroy(E *p_entry) { free_object(p_entry); }

	static void *make_table(size_t p_bytes) {
		void *table = Memory::alloc_static(p_bytes, false);
		live_tables.push_back({ table, p_bytes });
		return table;
	}
	static void free_table(void *p_table, size_t p_bytes) {
		for (size_t i = 0; i < live_tables.size(); i++) {
			if (live_tables[i].first == p_table) {
				mismatched_frees += live_tables[i].second == p_bytes ? 0 : 1;
				live_tables.erase(live_tables.begin() + long(i));
				Memory::free_static(p_table, false);
				return;
			}
		}
		mismatched_frees++;
	}
};
std::vector<std::pair<void *, size_t>> TableKeepingStore::live_tables;
int TableKeepingStore::mismatched_frees = 0;

typedef HashMap<uint32_t, int, IdentityHasher, HashMapComparatorDefault<uint32_t>, 3, 8, TableKeepingStore> TableKeepingMap;

// The k-th key of the comparison tests: every third one far from the others, so that
// buckets collide and chains form.
uint32_t spread_key(uint32_t p_k) {
	return p_k % 3 ? p_k : (p_k << 12) | 1;
}

// Whether a map of another storage answers as the plain heap map does: size, bucket count,
// order of iteration and every lookup of the first p_keys keys and a few past them.
template <class Other>
void expect_same_as_heap_map(const IdentityMap &p_heap, const Other &p_other, uint32_t p_keys) {
	EXPECT_EQ(p_heap.size(), p_other.size());
	EXPECT_EQ(p_heap.get_bucket_count(), p_other.get_bucket_count());
	EXPECT_EQ((keys_in_order<IdentityMap, uint32_t>(p_heap)), (keys_in_order<Other, uint32_t>(p_other)));
	for (uint32_t k = 0; k < p_keys + 3; k++) {
		const uint32_t key = spread_key(k);
		const int *a = p_heap.getptr(key);
		const int *b = p_other.getptr(key);
		ASSERT_EQ(a != nullptr, b != nullptr) << key;
		if (a) {
			EXPECT_EQ(*a, *b) << key;
		}
	}
}

} // namespace

// A store that keeps the bucket arrays changes where they live, nothing else: the same
// steps give the same order of iteration, the same lookups and the same bucket counts as
// arrays on the heap, through growth, shrinking, copies and clearing, and every array goes
// back with its size.
TEST(HashMapTest, StoreKeptTablesBehaveLikeHeapTables) {
	const uint32_t sizes[] = { 0, 1, 8, 9, 64, 65, 72, 73, 600, 4100 };
	for (uint32_t n : sizes) {
		SCOPED_TRACE(n);
		{
			IdentityMap heap;
			TableKeepingMap kept;
			auto same = [&]() { expect_same_as_heap_map(heap, kept, n); };
			for (uint32_t k = 0; k < n; k++) {
				const uint32_t key = spread_key(k);
				heap[key] = int(k);
				kept.set(key, int(k));
			}
			same();
			for (uint32_t k = 0; k < n; k += 2) {
				const uint32_t key = spread_key(k);
				EXPECT_EQ(heap.erase(key), kept.erase(key));
			}
			same();
			TableKeepingMap kept_copy = kept;
			IdentityMap heap_copy = heap;
			EXPECT_EQ((keys_in_order<IdentityMap, uint32_t>(heap_copy)), (keys_in_order<TableKeepingMap, uint32_t>(kept_copy)));
			for (uint32_t k = 1; k < n; k += 2) {
				const uint32_t key = spread_key(k);
				EXPECT_EQ(heap.erase(key), kept.erase(key));
			}
			same();
			kept_copy.clear();
			EXPECT_EQ(kept_copy.size(), 0);
		}
		EXPECT_TRUE(TableKeepingStore::live_tables.empty());
		EXPECT_EQ(TableKeepingStore::mismatched_frees, 0);
	}
}
