// Native extensions: opening and initializing a small library through a ZVNative handle
// against the same cycle written directly against the C library's loader, and calls of a
// row of the engine's table from C against calls of libm's fabsf through a pointer.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for
// interleaved medians.

#include <benchmark/benchmark.h>

#include "core/core_string_names.h"
#include "core/io/config_file.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "modules/zvnative/native_api_table.h"
#include "modules/zvnative/zvnative.h"
#include "modules/zvnative/zvnative_library.h"

extern "C" {
int zvn_bench_open_init_close(const char *p_path, const zarvo_core_api_struct *p_api);
float zvn_bench_fabsf_calls(long p_count);
long zvn_bench_reserved_calls(const zarvo_core_api_struct *p_api, long p_count);
}

namespace {

const long CALLS = 10000000;

// The interned names and pooled arrays the library description uses, set up once for the
// run.
void set_up_engine() {
	static bool set_up = false;
	if (!set_up) {
		StringName::setup();
		CoreNameTable::create();
		PoolAllocationTable::create();
		set_up = true;
	}
}

Ref<ZVNativeLibrary> bench_library() {
	set_up_engine();
	Ref<ConfigFile> config;
	config.create_new();
	config->set_value("general", "load_once", false);
	config->set_value("entry", "Server", ZARVO_ZVNATIVE_BENCH_LIBRARY);
	Ref<ZVNativeLibrary> library;
	library.create_new();
	library->set_config_file(config);
	return library;
}

void BM_InitializeTerminateHandle(benchmark::State &p_state) {
	set_up_engine();
	Ref<ZVNative> handle;
	handle.create_new();
	handle->set_library(bench_library());
	for (auto _ : p_state) {
		if (!handle->initialize() || !handle->terminate()) {
			p_state.SkipWithError("the library did not open");
			break;
		}
	}
}

void BM_InitializeTerminateDlopen(benchmark::State &p_state) {
	for (auto _ : p_state) {
		if (!zvn_bench_open_init_close(ZARVO_ZVNATIVE_BENCH_LIBRARY, NativeApiTable::get_core_api())) {
			p_state.SkipWithError("the library did not open");
			break;
		}
	}
}

void BM_ReservedRowCalls(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_reserved_calls(NativeApiTable::get_core_api(), CALLS));
	}
}

void BM_FabsfCalls(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_fabsf_calls(CALLS));
	}
}

} // namespace

BENCHMARK(BM_InitializeTerminateHandle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitializeTerminateDlopen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReservedRowCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FabsfCalls)->Unit(benchmark::kMillisecond);
