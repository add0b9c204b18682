#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/core_string_names.h"
#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/variant_call.h"

// String methods called by name through Variant::call on a text of 64 Ki characters,
// against the same work on std::u32string in the same run: split at ",", replace of
// "ip" by "IPX", find of a word at the very end, and to_int, which reads every digit
// before the first ".".

namespace {

const int TEXT_LENGTH = 65536;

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

// Words of 3 to 9 letters separated by ",", ending in "needle".
std::u32string reference_text() {
	std::u32string text;
	uint32_t state = 12345;
	while (int(text.size()) < TEXT_LENGTH - 8) {
		state = state * 1103515245u + 12345u;
		const int length = 3 + int((state >> 16) % 7);
		for (int i = 0; i < length; i++) {
			state = state * 1103515245u + 12345u;
			text += char32_t('a' + (state >> 16) % 26);
		}
		text += U',';
	}
	text += U"needle";
	return text;
}

String engine_text(const std::u32string &p_text) {
	return String(reinterpret_cast<const CharType *>(p_text.c_str()), int(p_text.size()));
}

// Calls p_method on p_text by name in every round of the benchmark.
void run_by_name(benchmark::State &p_state, const std::u32string &p_text, const char *p_method,
		const std::vector<Variant> &p_args) {
	setup_once();
	Variant text = engine_text(p_text);
	const StringName method(p_method);
	const Variant *args[5];
	for (size_t i = 0; i < p_args.size(); i++) {
		args[i] = &p_args[i];
	}
	Variant::CallError error;
	for (auto _ : p_state) {
		Variant result;
		text.call(method, args, int(p_args.size()), &result, error);
		benchmark::DoNotOptimize(result);
	}
}

} // namespace

static void BM_SplitReference(benchmark::State &state) {
	const std::u32string text = reference_text();
	for (auto _ : state) {
		std::vector<std::u32string> pieces;
		size_t from = 0;
		while (true) {
			const size_t at = text.find(U',', from);
			if (at == std::u32string::npos) {
				pieces.push_back(text.substr(from));
				break;
			}
			pieces.push_back(text.substr(from, at - from));
			from = at + 1;
		}
		benchmark::DoNotOptimize(pieces.data());
	}
}
BENCHMARK(BM_SplitReference);

static void BM_SplitByName(benchmark::State &state) {
	run_by_name(state, reference_text(), "split", { "," });
}
BENCHMARK(BM_SplitByName);

static void BM_ReplaceReference(benchmark::State &state) {
	const std::u32string text = reference_text();
	const std::u32string what = U"ip";
	const std::u32string with = U"IPX";
	for (auto _ : state) {
		std::u32string out;
		size_t from = 0;
		while (true) {
			const size_t at = text.find(what, from);
			if (at == std::u32string::npos) {
				out.append(text, from, std::u32string::npos);
				break;
			}
			out.append(text, from, at - from);
			out += with;
			from = at + what.size();
		}
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_ReplaceReference);

static void BM_ReplaceByName(benchmark::State &state) {
	run_by_name(state, reference_text(), "replace", { "ip", "IPX" });
}
BENCHMARK(BM_ReplaceByName);

static void BM_FindReference(benchmark::State &state) {
	const std::u32string text = reference_text();
	const std::u32string what = U"needle";
	for (auto _ : state) {
		benchmark::DoNotOptimize(text.find(what));
	}
}
BENCHMARK(BM_FindReference);

static void BM_FindByName(benchmark::State &state) {
	run_by_name(state, reference_text(), "find", { "needle" });
}
BENCHMARK(BM_FindByName);

// A text with one number at its end: every character before it is read.
static std::u32string number_text() {
	std::u32string text = reference_text();
	text += U"42";
	return text;
}

static void BM_ToIntReference(benchmark::State &state) {
	const std::u32string text = number_text();
	for (auto _ : state) {
		size_t to = text.find(U'.');
		if (to == std::u32string::npos) {
			to = text.size();
		}
		int64_t value = 0;
		int sign = 1;
		for (size_t i = 0; i < to; i++) {
			const char32_t c = text[i];
			if (c >= U'0' && c <= U'9') {
				value = value * 10 + (c - U'0');
			} else if (c == U'-' && value == 0) {
				sign = -sign;
			}
		}
		benchmark::DoNotOptimize(value * sign);
	}
}
BENCHMARK(BM_ToIntReference);

static void BM_ToIntByName(benchmark::State &state) {
	run_by_name(state, number_text(), "to_int", {});
}
BENCHMARK(BM_ToIntByName);
