#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "drivers/png/image_loader_png.h"

// The CRC-32 pass over a 64 MiB pack, as a ZIP reader checks its members, against zlib's
// crc32 over the same bytes; and the Adler-32 sum of zlib streams against zlib's adler32.
// One thread. Run with --benchmark_enable_random_interleaving=true so that the engine
// and the reference take turns.

namespace {

const std::vector<uint8_t> &pack_bytes() {
	static const std::vector<uint8_t> bytes = [] {
		std::vector<uint8_t> b(size_t(64) << 20);
		uint32_t seed = 12345;
		for (uint8_t &c : b) {
			seed = seed * 1103515245u + 12345u;
			c = uint8_t(seed >> 20);
		}
		return b;
	}();
	return bytes;
}

void BM_PackCrc32(benchmark::State &p_state) {
	const std::vector<uint8_t> &bytes = pack_bytes();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(png_crc32(0, bytes.data(), bytes.size()));
	}
	p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PackCrc32)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ZlibCrc32(benchmark::State &p_state) {
	const std::vector<uint8_t> &bytes = pack_bytes();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
	}
	p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PackAdler32(benchmark::State &p_state) {
	const std::vector<uint8_t> &bytes = pack_bytes();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(deflate_adler32(1, bytes.data(), bytes.size()));
	}
	p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PackAdler32)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ZlibAdler32(benchmark::State &p_state) {
	const std::vector<uint8_t> &bytes = pack_bytes();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(adler32_z(1, bytes.data(), bytes.size()));
	}
	p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ZlibAdler32)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
