/*
 * Times allocate-and-free pairs at three sizes, and one block grown by doubling, through Memory
 * and then through the C heap with the same sizes and steps.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/os/memory.h"

// The engine allocator against the plain system heap it sits on.
static void BM_MemoryAllocFree(benchmark::State &state) {
	const size_t size = size_t(state.range(0));
	for (auto _ : state) {
		void *p = Memory::alloc_static(size, true);
		benchmark::DoNotOptimize(p);
		Memory::free_static(p, true);
	}
}
BENCHMARK(BM_MemoryAllocFree)->Arg(16)->Arg(256)->Arg(4096);

static void BM_MallocFree(benchmark::State &state) {
	const size_t size = size_t(state.range(0));
	for (auto _ : state) {
		void *p = malloc(size);
		// Without this the compiler may remove a malloc and free pair whose pointer is never used.
		benchmark::DoNotOptimize(p);
		free(p);
	}
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(4096);

static void BM_MemoryRealloc(benchmark::State &state) {
	for (auto _ : state) {
		void *p = Memory::alloc_static(16, true);
		// Doubling from 32 to 4096 makes eight reallocations per iteration, on top of the first 16
		// bytes.
		for (size_t s = 32; s <= 4096; s *= 2) {
			p = Memory::realloc_static(p, s, true);
		}
		benchmark::DoNotOptimize(p);
		Memory::free_static(p, true);
	}
}
BENCHMARK(BM_MemoryRealloc);

static void BM_MallocRealloc(benchmark::State &state) {
	for (auto _ : state) {
		void *p = malloc(16);
		for (size_t s = 32; s <= 4096; s *= 2) {
			p = realloc(p, s);
		}
		benchmark::DoNotOptimize(p);
		free(p);
	}
}
BENCHMARK(BM_MallocRealloc);
