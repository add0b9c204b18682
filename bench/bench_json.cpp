/*
 * Measures JSON parsing and writing in three libraries over one generated text. document builds
 * that text once and every benchmark starts from it: the parse benchmarks turn it into a tree in
 * each iteration, while the write benchmarks parse it once beforehand and time only the way back
 * to text. The engine benchmarks call ensure_engine before they create any engine value.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/io/json.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"

// Parsing and writing a document of a few MB (objects, arrays, integers, reals, short and
// non-ASCII strings) with the engine's JSON against nlohmann-json, which also builds a
// tree of dynamic values, and RapidJSON's DOM, the fast floor, in the same run. The
// engine reads text that is already a String; the "Bytes" variants add the UTF-8
// conversion, which the references do not need.

namespace {

// Builds the text on the first call and returns the same string afterwards, so calls inside timed
// loops cost only an emptiness test once it exists.
const std::string &document() {
	static std::string text;
	if (!text.empty()) {
		return text;
	}
	text = "[";
	char buffer[512];
	for (int i = 0; i < 12000; i++) {
		snprintf(buffer, sizeof(buffer),
				"%s{\"id\":%d,\"name\":\"Item %d \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac\",\"price\":%d.%02d,"
				"\"ratio\":%.17g,\"tags\":[\"red\",\"green\",\"blue \\\"quoted\\\"\"],\"pos\":[%d.5,%d.25,-%d.125],"
				"\"flags\":{\"active\":%s,\"hidden\":false,\"parent\":null},\"note\":\"line one\\nline two\\t\\u00e9\"}",
				i ? "," : "", i, i, i % 1000, i % 100, 1.0 / (i + 3), i, i * 2, i * 3, (i & 1) ? "true" : "false");
		text += buffer;
	}
	text += "]";
	return text;
}

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		PoolAllocationTable::create();
	}
};

// The function-local static runs the setup once, however many benchmarks call this.
void ensure_engine() {
	static EngineSetup setup;
}

void BM_ParseEngine(benchmark::State &state) {
	ensure_engine();
	// The length passed is in UTF-8 bytes, not characters. Converting here keeps that cost out of
	// the loop.
	const String text = String::utf8(document().c_str(), int(document().size()));
	for (auto _ : state) {
		// The tree is created and destroyed inside the iteration, so releasing it is timed as
		// well; the other parse benchmarks do the same.
		Variant value;
		String err;
		int line = 0;
		JSON::parse_text(text, value, err, line);
		benchmark::DoNotOptimize(value);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void BM_ParseEngineBytes(benchmark::State &state) {
	ensure_engine();
	for (auto _ : state) {
		// Unlike BM_ParseEngine, the conversion sits inside the loop, so the work starts from
		// bytes as it does for the other libraries.
		const String text = String::utf8(document().c_str(), int(document().size()));
		Variant value;
		String err;
		int line = 0;
		JSON::parse_text(text, value, err, line);
		benchmark::DoNotOptimize(value);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void BM_ParseNlohmann(benchmark::State &state) {
	for (auto _ : state) {
		nlohmann::json value = nlohmann::json::parse(document());
		benchmark::DoNotOptimize(value);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void BM_ParseRapidjson(benchmark::State &state) {
	for (auto _ : state) {
		rapidjson::Document value;
		value.Parse(document().c_str(), document().size());
		benchmark::DoNotOptimize(value);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void BM_WriteEngine(benchmark::State &state) {
	ensure_engine();
	Variant value;
	String err;
	int line = 0;
	JSON::parse_text(String::utf8(document().c_str(), int(document().size())), value, err, line);
	for (auto _ : state) {
		String text = JSON::write_value(value, "", 0, false);
		benchmark::DoNotOptimize(text);
	}
	// Throughput is counted in bytes of the source document, not of the text written, so rates
	// share one basis even where the libraries format numbers or escapes differently.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void BM_WriteEngineBytes(benchmark::State &state) {
	ensure_engine();
	Variant value;
	String err;
	int line = 0;
	JSON::parse_text(String::utf8(document().c_str(), int(document().size())), value, err, line);
	for (auto _ : state) {
		// The conversion to UTF-8 is timed here because dump and the RapidJSON writer already
		// produce bytes.
		ByteString text = JSON::write_value(value, "", 0, false).utf8();
		benchmark::DoNotOptimize(text);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void BM_WriteNlohmann(benchmark::State &state) {
	const nlohmann::json value = nlohmann::json::parse(document());
	for (auto _ : state) {
		std::string text = value.dump();
		benchmark::DoNotOptimize(text);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void BM_WriteRapidjson(benchmark::State &state) {
	rapidjson::Document value;
	value.Parse(document().c_str(), document().size());
	for (auto _ : state) {
		// A new buffer for each iteration makes its growth part of the time, like the fresh
		// strings in the other write benchmarks.
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
		// Accept walks the tree and sends each value to the writer, which appends its text to the
		// buffer.
		value.Accept(writer);
		benchmark::DoNotOptimize(buffer.GetString());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

} // namespace

BENCHMARK(BM_ParseEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEngineBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRapidjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteEngineBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidjson)->Unit(benchmark::kMillisecond);
