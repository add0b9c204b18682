/*
 * Measures what calling a method by name adds to the method's own work, by pairing each direct
 * call with a Variant::call of the same method. Every benchmark first runs setup_once, then builds
 * its input, and the by-name side also builds its StringName and argument array before the timed
 * loop. What remains in the loop is the dispatch, the method and the handling of its result.
 * Paired benchmarks use the same sizes and seeds, so both work on equal data.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "core/array.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "core/variant_call.h"

// Built-in methods called by name through Variant::call against the direct C++ call of
// the same work in the same run: trivial calls (Array.size, Dictionary.has), a small one
// (Array.push_back) and real work (Array.find over 4,096 ints, Array.sort of 1,000 ints,
// PoolByteArray.hex_encode of 64 KiB).

namespace {

// The static's initializer runs on the first call only, so each benchmark can call this whichever
// of them are selected and in whatever order. The name setup comes before the tables and the
// method registration.
void setup_once() {
	static bool done = []() {
		StringName::setup();
		CoreNameTable::create();
		PoolAllocationTable::create();
		register_variant_methods();
		return true;
	}();
	(void)done;
}

// The generator's sequence is fixed by its seed, so equal arguments give equal arrays on both
// sides of a pair. Values lie in 0 to 99999.
Array int_array(int p_count, uint32_t p_seed) {
	Array array;
	std::mt19937 rng(p_seed);
	for (int i = 0; i < p_count; i++) {
		array.push_back(int(rng() % 100000));
	}
	return array;
}

} // namespace

// ---- Trivial ----

static void BM_ArraySizeDirect(benchmark::State &state) {
	setup_once();
	Array array = int_array(16, 1);
	for (auto _ : state) {
		// Makes the compiler assume the array may have changed, so that size() is evaluated in
		// every round and not once before the loop.
		benchmark::DoNotOptimize(array);
		// Wrapped in a Variant because the by-name call also delivers its result as one.
		benchmark::DoNotOptimize(Variant(array.size()));
	}
}
BENCHMARK(BM_ArraySizeDirect);

static void BM_ArraySizeByName(benchmark::State &state) {
	setup_once();
	Variant value = int_array(16, 1);
	const StringName method("size");
	Variant::CallError error;
	Variant result;
	for (auto _ : state) {
		value.call(method, nullptr, 0, &result, error);
		benchmark::DoNotOptimize(result);
	}
}
BENCHMARK(BM_ArraySizeByName);

static void BM_DictionaryHasDirect(benchmark::State &state) {
	setup_once();
	Dictionary dictionary;
	for (int i = 0; i < 64; i++) {
		dictionary[i] = i;
	}
	// 17 is among the keys 0 to 63, so both sides time a successful lookup.
	const Variant key = 17;
	for (auto _ : state) {
		benchmark::DoNotOptimize(dictionary);
		benchmark::DoNotOptimize(Variant(dictionary.has(key)));
	}
}
BENCHMARK(BM_DictionaryHasDirect);

static void BM_DictionaryHasByName(benchmark::State &state) {
	setup_once();
	Dictionary dictionary;
	for (int i = 0; i < 64; i++) {
		dictionary[i] = i;
	}
	Variant value = dictionary;
	const StringName method("has");
	const Variant key = 17;
	// Arguments are passed as pointers, with their number given separately, so key has to outlive
	// the loop.
	const Variant *args[] = { &key };
	Variant::CallError error;
	Variant result;
	for (auto _ : state) {
		value.call(method, args, 1, &result, error);
		benchmark::DoNotOptimize(result);
	}
}
BENCHMARK(BM_DictionaryHasByName);

// ---- Small: 256 appends to a fresh array ----

static void BM_ArrayPushBackDirect(benchmark::State &state) {
	setup_once();
	const Variant element = 5;
	for (auto _ : state) {
		Array array;
		for (int i = 0; i < 256; i++) {
			array.push_back(element);
		}
		benchmark::DoNotOptimize(array.size());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 256);
}
BENCHMARK(BM_ArrayPushBackDirect);

static void BM_ArrayPushBackByName(benchmark::State &state) {
	setup_once();
	const StringName method("push_back");
	const Variant element = 5;
	const Variant *args[] = { &element };
	Variant::CallError error;
	for (auto _ : state) {
		Variant value = Array();
		for (int i = 0; i < 256; i++) {
			// The null result pointer means that no return value is asked for; the appended
			// elements stay in the array held by value.
			value.call(method, args, 1, nullptr, error);
		}
		benchmark::DoNotOptimize(value);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 256);
}
BENCHMARK(BM_ArrayPushBackByName);

// ---- Real work ----

static void BM_ArrayFindDirect(benchmark::State &state) {
	setup_once();
	Array array = int_array(4096, 2);
	// int_array makes no negative numbers, so -1 is never found and the search has to go through
	// all 4096 elements.
	const Variant missing = -1;
	for (auto _ : state) {
		benchmark::DoNotOptimize(Variant(array.find(missing, 0)));
	}
}
BENCHMARK(BM_ArrayFindDirect);

static void BM_ArrayFindByName(benchmark::State &state) {
	setup_once();
	Variant value = int_array(4096, 2);
	const StringName method("find");
	const Variant missing = -1;
	const Variant *args[] = { &missing };
	Variant::CallError error;
	Variant result;
	for (auto _ : state) {
		value.call(method, args, 1, &result, error);
		benchmark::DoNotOptimize(result);
	}
}
BENCHMARK(BM_ArrayFindByName);

// Both sides sort a fresh copy of the same shuffled array.
static void BM_ArraySortDirect(benchmark::State &state) {
	setup_once();
	const Array source = int_array(1000, 3);
	for (auto _ : state) {
		// Sorting works in place, so without a new copy every round after the first would get
		// sorted input. The copy is timed on both sides.
		Array array = source.duplicate();
		array.sort();
		benchmark::DoNotOptimize(array.size());
	}
}
BENCHMARK(BM_ArraySortDirect);

static void BM_ArraySortByName(benchmark::State &state) {
	setup_once();
	const Array source = int_array(1000, 3);
	const StringName method("sort");
	Variant::CallError error;
	for (auto _ : state) {
		Variant value = source.duplicate();
		value.call(method, nullptr, 0, nullptr, error);
		benchmark::DoNotOptimize(value);
	}
}
BENCHMARK(BM_ArraySortByName);

PoolByteArray bytes_64k() {
	PoolByteArray bytes;
	bytes.resize(65536);
	PoolByteArray::Write w = bytes.write();
	for (int i = 0; i < 65536; i++) {
		// The cast keeps the low 8 bits, so i = 37 gives 259 and stores 3. As 7 is odd, each run
		// of 256 bytes holds every byte value once.
		w[i] = uint8_t(i * 7);
	}
	return bytes;
}

// The same loop as the method's, written out here.
static void BM_HexEncodeDirect(benchmark::State &state) {
	setup_once();
	const PoolByteArray bytes = bytes_64k();
	static const char digits[] = "0123456789abcdef";
	for (auto _ : state) {
		const int count = bytes.size();
		String text;
		// Two digits per byte and one place for the terminator: 65536 bytes need 131073
		// characters.
		text.resize(count * 2 + 1);
		PoolByteArray::Read r = bytes.read();
		CharType *w = text.ptrw();
		for (int i = 0; i < count; i++) {
			// High half first: the byte 28, at i = 4, is 0x1C and becomes '1' at index 8 and 'c'
			// at index 9.
			w[i * 2] = digits[r[i] >> 4];
			w[i * 2 + 1] = digits[r[i] & 0xF];
		}
		w[count * 2] = 0;
		Variant result = text;
		benchmark::DoNotOptimize(result);
	}
	// Counts the input bytes, not the twice as many characters written; the by-name side counts
	// the same way.
	state.SetBytesProcessed(int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_HexEncodeDirect);

static void BM_HexEncodeByName(benchmark::State &state) {
	setup_once();
	Variant value = bytes_64k();
	const StringName method("hex_encode");
	Variant::CallError error;
	for (auto _ : state) {
		// Released every round as on the direct side, so that both reuse the same block.
		Variant result;
		value.call(method, nullptr, 0, &result, error);
		benchmark::DoNotOptimize(result);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_HexEncodeByName);
