/*
 * Compares the engine's ordered map and linked list with the standard ones at 1,000 and 100,000
 * elements. Both maps get the same distinct keys in the same shuffled order from shuffled_keys,
 * and the lists get ascending integers. The insert and list benchmarks build their container
 * inside each iteration, so its destruction is timed too, while the find and iterate benchmarks
 * build it once beforehand. Sums go to DoNotOptimize so that the reads are not removed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <list>
#include <map>
#include <random>
#include <vector>

#include "core/list.h"
#include "core/map.h"

// Map against std::map, and List against std::list, on the same keys in the same run.

static std::vector<int> shuffled_keys(int p_count) {
	std::vector<int> keys(p_count);
	for (int i = 0; i < p_count; i++) {
		// Multiples of 7 are distinct, so every insert adds an element: 1,000 keys run from 0 to
		// 6993, and 100,000 keys reach 699,993, well within int.
		keys[i] = i * 7;
	}
	// The fixed seed makes each call with the same count return the same order, which keeps the
	// engine and standard runs comparable.
	std::mt19937 rng(42);
	std::shuffle(keys.begin(), keys.end(), rng);
	return keys;
}

static void BM_MapInsert(benchmark::State &state) {
	const std::vector<int> keys = shuffled_keys(int(state.range(0)));
	for (auto _ : state) {
		Map<int, int> map;
		for (int k : keys) {
			map.insert(k, k);
		}
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapInsert)->Arg(1000)->Arg(100000);

static void BM_StdMapInsert(benchmark::State &state) {
	const std::vector<int> keys = shuffled_keys(int(state.range(0)));
	for (auto _ : state) {
		std::map<int, int> map;
		for (int k : keys) {
			map.emplace(k, k);
		}
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapInsert)->Arg(1000)->Arg(100000);

static void BM_MapFind(benchmark::State &state) {
	const std::vector<int> keys = shuffled_keys(int(state.range(0)));
	Map<int, int> map;
	for (int k : keys) {
		map.insert(k, k);
	}
	for (auto _ : state) {
		// 64 bits are needed: with 100,000 keys the values add up to 34,999,650,000.
		int64_t sum = 0;
		for (int k : keys) {
			// Every key looked up was inserted above, so find never returns null here. Lookups
			// follow the shuffled insertion order.
			sum += map.find(k)->value();
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapFind)->Arg(1000)->Arg(100000);

static void BM_StdMapFind(benchmark::State &state) {
	const std::vector<int> keys = shuffled_keys(int(state.range(0)));
	std::map<int, int> map;
	for (int k : keys) {
		map.emplace(k, k);
	}
	for (auto _ : state) {
		int64_t sum = 0;
		for (int k : keys) {
			sum += map.find(k)->second;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapFind)->Arg(1000)->Arg(100000);

static void BM_MapIterate(benchmark::State &state) {
	const std::vector<int> keys = shuffled_keys(int(state.range(0)));
	Map<int, int> map;
	for (int k : keys) {
		map.insert(k, k);
	}
	for (auto _ : state) {
		int64_t sum = 0;
		// Elements come in ascending key order although they were inserted shuffled, so the walk
		// does not follow the order of insertion; front gives the first one and next gives null
		// after the last.
		for (const Map<int, int>::Element *e = map.front(); e; e = e->next()) {
			sum += e->value();
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapIterate)->Arg(1000)->Arg(100000);

static void BM_StdMapIterate(benchmark::State &state) {
	const std::vector<int> keys = shuffled_keys(int(state.range(0)));
	std::map<int, int> map;
	for (int k : keys) {
		map.emplace(k, k);
	}
	for (auto _ : state) {
		int64_t sum = 0;
		for (const auto &kv : map) {
			sum += kv.second;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapIterate)->Arg(1000)->Arg(100000);

static void BM_ListPushIterate(benchmark::State &state) {
	const int count = int(state.range(0));
	for (auto _ : state) {
		List<int> list;
		for (int i = 0; i < count; i++) {
			list.push_back(i);
		}
		// The values 0 to 99,999 add up to 4,999,950,000, more than 32 bits hold.
		int64_t sum = 0;
		for (const List<int>::Element *e = list.front(); e; e = e->next()) {
			sum += e->get();
		}
		benchmark::DoNotOptimize(sum);
	}
	// Each element is pushed and read but counted as one item, so the rate covers both steps plus
	// freeing the list.
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListPushIterate)->Arg(1000)->Arg(100000);

static void BM_StdListPushIterate(benchmark::State &state) {
	const int count = int(state.range(0));
	for (auto _ : state) {
		std::list<int> list;
		for (int i = 0; i < count; i++) {
			list.push_back(i);
		}
		int64_t sum = 0;
		for (int v : list) {
			sum += v;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StdListPushIterate)->Arg(1000)->Arg(100000);
