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
