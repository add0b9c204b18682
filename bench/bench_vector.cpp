#include <benchmark/benchmark.h>

#include <vector>

#include "core/vector.h"

// Vector against std::vector in the same run: appending one element at a time, and the
// copy-on-write path (copy a vector, then write one element, which makes the copy private).

static void BM_VectorPushBack(benchmark::State &state) {
	const int n = int(state.range(0));
	for (auto _ : state) {
		Vector<int> v;
		for (int i = 0; i < n; i++) {
			v.push_back(i);
		}
		benchmark::DoNotOptimize(v.ptr());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_VectorPushBack)->Arg(1 << 10)->Arg(1 << 16);

static void BM_StdVectorPushBack(benchmark::State &state) {
	const int n = int(state.range(0));
	for (auto _ : state) {
		std::vector<int> v;
		for (int i = 0; i < n; i++) {
			v.push_back(i);
		}
		benchmark::DoNotOptimize(v.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_StdVectorPushBack)->Arg(1 << 10)->Arg(1 << 16);

// Appends with a copy taken and let go every 16 elements: the first append after each
// copy finds the block private again and goes on in place.
static void BM_VectorPushBackCopiedBetween(benchmark::State &state) {
	const int n = int(state.range(0));
	for (auto _ : state) {
		Vector<int> v;
		for (int i = 0; i < n; i++) {
			v.push_back(i);
			if ((i & 15) == 15) {
				Vector<int> copy = v;
				benchmark::DoNotOptimize(copy.ptr());
			}
		}
		benchmark::DoNotOptimize(v.ptr());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_VectorPushBackCopiedBetween)->Arg(1 << 10);

static void BM_VectorCopyThenWrite(benchmark::State &state) {
	const int n = int(state.range(0));
	Vector<int> source;
	source.resize(n);
	for (int i = 0; i < n; i++) {
		source.write_access[i] = i;
	}
	for (auto _ : state) {
		Vector<int> copy = source;
		copy.write_access[n / 2] = -1;
		benchmark::DoNotOptimize(copy.ptr());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * n * int64_t(sizeof(int)));
}
BENCHMARK(BM_VectorCopyThenWrite)->Arg(1 << 10)->Arg(1 << 16);

static void BM_StdVectorCopyThenWrite(benchmark::State &state) {
	const int n = int(state.range(0));
	std::vector<int> source(static_cast<size_t>(n));
	for (int i = 0; i < n; i++) {
		source[size_t(i)] = i;
	}
	for (auto _ : state) {
		std::vector<int> copy = source;
		copy[size_t(n / 2)] = -1;
		benchmark::DoNotOptimize(copy.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * n * int64_t(sizeof(int)));
}
BENCHMARK(BM_StdVectorCopyThenWrite)->Arg(1 << 10)->Arg(1 << 16);

// A copy that is only read costs one reference count, where std::vector copies.
static void BM_VectorCopyThenRead(benchmark::State &state) {
	const int n = int(state.range(0));
	Vector<int> source;
	source.resize(n);
	for (auto _ : state) {
		Vector<int> copy = source;
		benchmark::DoNotOptimize(copy[n / 2]);
	}
}
BENCHMARK(BM_VectorCopyThenRead)->Arg(1 << 10)->Arg(1 << 16);

static void BM_StdVectorCopyThenRead(benchmark::State &state) {
	const int n = int(state.range(0));
	std::vector<int> source(static_cast<size_t>(n));
	for (auto _ : state) {
		std::vector<int> copy = source;
		benchmark::DoNotOptimize(copy[size_t(n / 2)]);
	}
}
BENCHMARK(BM_StdVectorCopyThenRead)->Arg(1 << 10)->Arg(1 << 16);

// The same appending loops with their heads on 64-byte lines. Where the linker happens to
// put a loop this short moves its speed by half when it straddles a line; here no loop
// gains or loses by its place, so the ratio of the rows is the loops' own.
#if defined(__GNUC__) && !defined(__clang__)
#define SAME_LAYOUT __attribute__((optimize("align-loops=64")))
#else
#define SAME_LAYOUT
#endif

// A fresh vector of n appends per iteration. With a count word, the count is also left in
// that word after every append, as a block's header holds it after each of ours: then
// std::vector makes the same two stores an append as Vector.
template <class V, bool COUNT_STORED>
static void SAME_LAYOUT append_fresh(benchmark::State &state) {
	const int n = int(state.range(0));
	volatile uint32_t count_word = 0;
	for (auto _ : state) {
		V v;
		for (int i = 0; i < n; i++) {
			v.push_back(i);
			if (COUNT_STORED) {
				count_word = uint32_t(i + 1);
			}
		}
		if constexpr (std::is_same<V, std::vector<int>>::value) {
			benchmark::DoNotOptimize(v.data());
		} else {
			benchmark::DoNotOptimize(v.ptr());
		}
	}
	(void)count_word;
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

static void BM_VectorPushBackAligned(benchmark::State &state) {
	append_fresh<Vector<int>, false>(state);
}
BENCHMARK(BM_VectorPushBackAligned)->Arg(1 << 10);

static void BM_StdVectorPushBackAligned(benchmark::State &state) {
	append_fresh<std::vector<int>, false>(state);
}
BENCHMARK(BM_StdVectorPushBackAligned)->Arg(1 << 10);

static void BM_StdVectorPushBackCountStored(benchmark::State &state) {
	append_fresh<std::vector<int>, true>(state);
}
BENCHMARK(BM_StdVectorPushBackCountStored)->Arg(1 << 10);
