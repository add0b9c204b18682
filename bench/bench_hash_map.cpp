/*
 * Each operation is measured by a pair of benchmarks with the same body, one per map type, at
 * 1,024, 16,384 and 1,048,576 entries. Both take their keys from keys(), and the find and erase
 * pairs also take their order from shuffled(). Fixed seeds give both maps identical work at a
 * given size. Items processed counts keys, so the rates can be compared across sizes. A change to
 * one half of a pair needs the same change in the other.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"

// HashMap against std::unordered_map on the same keys in the same run: random 64-bit keys
// (object ids and pointers look like this to the mixing hash), looked up in an order
// unrelated to their insertion.

namespace {

// Keeps one key set and regenerates it when the count changes. The returned reference is to that
// shared vector, so a call with another count rewrites what earlier callers hold; each benchmark
// asks once and finishes with it. Reseeding makes a smaller set the beginning of a larger one.
const std::vector<uint64_t> &keys(size_t p_count) {
	static std::vector<uint64_t> cached;
	if (cached.size() != p_count) {
		std::mt19937_64 rng(7);
		cached.resize(p_count);
		for (uint64_t &k : cached) {
			k = rng();
		}
	}
	return cached;
}

// Works on a copy, leaving the cached insertion order intact. The generator is new on each call,
// so equal input gives equal order.
std::vector<uint64_t> shuffled(const std::vector<uint64_t> &p_keys) {
	std::vector<uint64_t> out = p_keys;
	std::shuffle(out.begin(), out.end(), std::mt19937_64(11));
	return out;
}

} // namespace

static void BM_HashMapInsert(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	for (auto _ : state) {
		// Built and destroyed inside the timed loop without reserving room, so growth and teardown
		// count as well as the insertions.
		HashMap<uint64_t, uint64_t> map;
		for (uint64_t key : k) {
			map[key] = key;
		}
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashMapInsert)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);

static void BM_UnorderedMapInsert(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	for (auto _ : state) {
		std::unordered_map<uint64_t, uint64_t> map;
		for (uint64_t key : k) {
			map[key] = key;
		}
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapInsert)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);

static void BM_HashMapFind(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	HashMap<uint64_t, uint64_t> map;
	for (uint64_t key : k) {
		map[key] = key;
	}
	const std::vector<uint64_t> lookups = shuffled(k);
	for (auto _ : state) {
		uint64_t sum = 0;
		for (uint64_t key : lookups) {
			// The pointer is used unchecked because each lookup key was inserted above. Adding up
			// the values, with harmless unsigned wrap-around, makes the loop depend on what was
			// found.
			sum += *map.getptr(key);
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashMapFind)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);

static void BM_UnorderedMapFind(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	std::unordered_map<uint64_t, uint64_t> map;
	for (uint64_t key : k) {
		map[key] = key;
	}
	const std::vector<uint64_t> lookups = shuffled(k);
	for (auto _ : state) {
		uint64_t sum = 0;
		for (uint64_t key : lookups) {
			// As with the other map, the result is dereferenced without comparing it to end(),
			// which holds only while lookups is a permutation of the inserted keys.
			sum += map.find(key)->second;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapFind)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);

// Lookups of absent keys walk a whole chain.
static void BM_HashMapFindMissing(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	HashMap<uint64_t, uint64_t> map;
	for (uint64_t key : k) {
		map[key] = key;
	}
	for (auto _ : state) {
		int64_t found = 0;
		for (uint64_t key : k) {
			// The complement of a random key is almost surely absent: with 2^20 keys of 64 bits,
			// the chance of any match is about 2^-24. Unlike the find pair, this goes through the
			// keys in insertion order.
			found += map.has(~key);
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashMapFindMissing)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);

static void BM_UnorderedMapFindMissing(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	std::unordered_map<uint64_t, uint64_t> map;
	for (uint64_t key : k) {
		map[key] = key;
	}
	for (auto _ : state) {
		int64_t found = 0;
		for (uint64_t key : k) {
			// Keys are unique in this map, so count() gives 0 or 1 and matches what has() adds in
			// the other half.
			found += map.count(~key);
		}
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapFindMissing)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);

static void BM_HashMapErase(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	const std::vector<uint64_t> order = shuffled(k);
	for (auto _ : state) {
		// Refilling is kept out of the time, since every iteration needs a full map to empty.
		// Pausing has a cost of its own, which weighs most at 1,024 keys.
		state.PauseTiming();
		HashMap<uint64_t, uint64_t> map;
		for (uint64_t key : k) {
			map[key] = key;
		}
		state.ResumeTiming();
		for (uint64_t key : order) {
			map.erase(key);
		}
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashMapErase)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);

static void BM_UnorderedMapErase(benchmark::State &state) {
	const std::vector<uint64_t> &k = keys(size_t(state.range(0)));
	const std::vector<uint64_t> order = shuffled(k);
	for (auto _ : state) {
		state.PauseTiming();
		std::unordered_map<uint64_t, uint64_t> map;
		for (uint64_t key : k) {
			map[key] = key;
		}
		state.ResumeTiming();
		for (uint64_t key : order) {
			// Erases by key, so the lookup is included. The order covers each key, leaving the map
			// empty when it is destroyed inside the timed part.
			map.erase(key);
		}
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedMapErase)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 20);
