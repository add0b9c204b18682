#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <libnoise/noise.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "modules/opensimplex/open_simplex_noise.h"
#include "modules/regex/regex.h"
#include "scene/scene_string_names.h"

// Noise images and regular-expression searches against their references, in one run:
// - get_image(512, 512) with 3 octaves against libnoise's Perlin module (3 octaves) over
//   the same grid, and a seamless 256 x 256 image (4D noise) against the same Perlin run
//   at 256 x 256 x 4 samples;
// - 100,000 RegEx::search calls over five patterns against PCRE2 called directly, once
//   making its match context and match data per call (as search does) and once reusing
//   them; and a third row that makes them per call through the engine allocator and heap
//   limit, as search must, to tell the allocator's share of the gap from search's own.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and
// compare the medians of CPU time.

namespace {

struct Registered {
	Registered() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Image>();
		ClassDB::register_class<OpenSimplexNoise>();
		ClassDB::register_class<RegExMatch>();
		ClassDB::register_class<RegEx>();
	}
};

void ensure_registered() {
	static Registered registered;
}

void BM_NoiseImage(benchmark::State &state) {
	ensure_registered();
	Ref<OpenSimplexNoise> noise;
	noise.create_new();
	for (auto _ : state) {
		Ref<Image> image = noise->get_image(512, 512);
		benchmark::DoNotOptimize(image.ptr());
	}
}
BENCHMARK(BM_NoiseImage)->Unit(benchmark::kMillisecond);

void perlin_grid(benchmark::State &state, int p_side, int p_samples_per_pixel) {
	noise::module::Perlin perlin;
	perlin.SetOctaveCount(3);
	perlin.SetFrequency(1.0 / 64.0);
	perlin.SetPersistence(0.5);
	perlin.SetLacunarity(2.0);
	std::vector<uint8_t> bytes(size_t(p_side) * size_t(p_side));
	for (auto _ : state) {
		for (int r = 0; r < p_side; r++) {
			for (int c = 0; c < p_side; c++) {
				double sum = 0;
				for (int s = 0; s < p_samples_per_pixel; s++) {
					sum += perlin.GetValue(r, c, s * 0.5);
				}
				bytes[size_t(r) * size_t(p_side) + size_t(c)] = uint8_t(sum * 16 + 128);
			}
		}
		benchmark::DoNotOptimize(bytes.data());
	}
}

void BM_NoiseImage_LibnoisePerlin(benchmark::State &state) {
	perlin_grid(state, 512, 1);
}
BENCHMARK(BM_NoiseImage_LibnoisePerlin)->Unit(benchmark::kMillisecond);

void BM_SeamlessImage(benchmark::State &state) {
	ensure_registered();
	Ref<OpenSimplexNoise> noise;
	noise.create_new();
	for (auto _ : state) {
		Ref<Image> image = noise->get_seamless_image(256);
		benchmark::DoNotOptimize(image.ptr());
	}
}
BENCHMARK(BM_SeamlessImage)->Unit(benchmark::kMillisecond);

void BM_SeamlessImage_LibnoisePerlin4(benchmark::State &state) {
	perlin_grid(state, 256, 4);
}
BENCHMARK(BM_SeamlessImage_LibnoisePerlin4)->Unit(benchmark::kMillisecond);

const char *const PATTERNS[5] = { "b+", "(\\d+)-(\\d+)", "(?<word>[a-z]+)\\s", "^\\s*#", "colou?r" };

struct Subjects {
	std::vector<String> texts;
	Subjects() {
		const char *const base[] = { "aaabbbccc 12-345 the colour", "no digits here, just words ", "   # a comment",
			"mixed 9-9 color and more text to scan", "" };
		for (const char *b : base) {
			texts.push_back(String(b));
		}
	}
};

const Subjects &subjects() {
	static Subjects s;
	return s;
}

void BM_RegExSearch(benchmark::State &state) {
	ensure_registered();
	std::vector<Ref<RegEx>> expressions;
	for (const char *pattern : PATTERNS) {
		Ref<RegEx> re;
		re.create_new();
		re->compile(pattern);
		expressions.push_back(re);
	}
	const std::vector<String> &texts = subjects().texts;
	for (auto _ : state) {
		int found = 0;
		for (int i = 0; i < 100000; i++) {
			found += expressions[size_t(i % 5)]->search(texts[size_t((i / 5) % 5)]).is_valid() ? 1 : 0;
		}
		benchmark::DoNotOptimize(found);
	}
}
BENCHMARK(BM_RegExSearch)->Unit(benchmark::kMillisecond);

void pcre2_direct(benchmark::State &state, bool p_reuse) {
	std::vector<pcre2_code_32 *> codes;
	for (const char *pattern : PATTERNS) {
		String error;
		codes.push_back(pcre2_support::compile(String(pattern), PCRE2_DUPNAMES, nullptr, error));
	}
	const std::vector<String> &texts = subjects().texts;
	std::vector<pcre2_match_data_32 *> kept_data;
	pcre2_match_context_32 *kept_context = pcre2_match_context_create_32(nullptr);
	for (pcre2_code_32 *code : codes) {
		kept_data.push_back(pcre2_match_data_create_from_pattern_32(code, nullptr));
	}
	for (auto _ : state) {
		int found = 0;
		for (int i = 0; i < 100000; i++) {
			pcre2_code_32 *code = codes[size_t(i % 5)];
			const String &subject = texts[size_t((i / 5) % 5)];
			pcre2_match_context_32 *context = p_reuse ? kept_context : pcre2_match_context_create_32(nullptr);
			pcre2_match_data_32 *data = p_reuse ? kept_data[size_t(i % 5)] : pcre2_match_data_create_from_pattern_32(code, nullptr);
			found += pcre2_match_32(code, reinterpret_cast<PCRE2_SPTR32>(subject.c_str()), PCRE2_SIZE(subject.length()), 0, 0, data,
							 context) >= 0 ?
					1 :
					0;
			if (!p_reuse) {
				pcre2_match_data_free_32(data);
				pcre2_match_context_free_32(context);
			}
		}
		benchmark::DoNotOptimize(found);
	}
	for (pcre2_match_data_32 *data : kept_data) {
		pcre2_match_data_free_32(data);
	}
	pcre2_match_context_free_32(kept_context);
	for (pcre2_code_32 *code : codes) {
		pcre2_code_free_32(code);
	}
}

void BM_RegExSearch_Pcre2PerCall(benchmark::State &state) {
	pcre2_direct(state, false);
}
BENCHMARK(BM_RegExSearch_Pcre2PerCall)->Unit(benchmark::kMillisecond);

void BM_RegExSearch_Pcre2Reused(benchmark::State &state) {
	pcre2_direct(state, true);
}
BENCHMARK(BM_RegExSearch_Pcre2Reused)->Unit(benchmark::kMillisecond);

// Beside the plain references: PCRE2 called directly, contexts and match data per call,
// but made as every RegEx search must make them, from a general context whose blocks go
// through the engine allocator and with the engine's heap limit on the match context.
// What RegEx::search costs above this row is its own work, not the allocator's.
void BM_RegExSearch_Pcre2PerCallEngineAllocator(benchmark::State &state) {
	ensure_registered();
	pcre2_general_context_32 *general = pcre2_support::create_general_context();
	std::vector<pcre2_code_32 *> codes;
	for (const char *pattern : PATTERNS) {
		String error;
		codes.push_back(pcre2_support::compile(String(pattern), PCRE2_DUPNAMES, general, error));
	}
	const std::vector<String> &texts = subjects().texts;
	for (auto _ : state) {
		int found = 0;
		for (int i = 0; i < 100000; i++) {
			pcre2_code_32 *code = codes[size_t(i % 5)];
			const String &subject = texts[size_t((i / 5) % 5)];
			pcre2_match_context_32 *context = pcre2_support::create_match_context(general);
			pcre2_match_data_32 *data = pcre2_match_data_create_from_pattern_32(code, general);
			found += pcre2_match_32(code, pcre2_support::code_units(subject), PCRE2_SIZE(subject.length()), 0, 0, data,
							 context) >= 0 ?
					1 :
					0;
			pcre2_match_data_free_32(data);
			pcre2_match_context_free_32(context);
		}
		benchmark::DoNotOptimize(found);
	}
	for (pcre2_code_32 *code : codes) {
		pcre2_code_free_32(code);
	}
	pcre2_general_context_free_32(general);
}
BENCHMARK(BM_RegExSearch_Pcre2PerCallEngineAllocator)->Unit(benchmark::kMillisecond);

} // namespace
