#include <benchmark/benchmark.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/class_db.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "core/variant_call.h"
#include "core/ustring.h"
#include "modules/zvscript/zvscript_parser.h"
#include "modules/zvscript/zvscript_tokenizer.h"

// Parsing a generated script of a few thousand lines into its syntax tree (with constant
// folding and inheritance resolution) against Lua's luaL_loadbuffer on a Lua program of
// the same shape, in the same run. Lua compiles to bytecode in that one call, so the
// reference does at least the work of the parse. The same script is also parsed from
// its compiled token stream, which skips the text scanner.

namespace {

const int FUNCTIONS = 300;

std::string make_zvscript() {
	std::string s = "const LIMIT = 10 * 4 + 2\nvar counter = 0\nvar names = [\"a\", \"b\", \"c\"]\n\n";
	for (int i = 0; i < FUNCTIONS; i++) {
		const std::string n = std::to_string(i);
		s += "func step_" + n + "(a, b = 2):\n";
		s += "\tvar total = a * " + n + " + b - 3\n";
		s += "\tvar table = {\"key\": total, \"other\": [a, b, " + n + "]}\n";
		s += "\tfor k in range(a):\n";
		s += "\t\tif k % 2 == 0 and total > LIMIT:\n";
		s += "\t\t\ttotal += k * 2\n";
		s += "\t\telif k > 5:\n";
		s += "\t\t\ttotal -= helper(k, total)\n";
		s += "\t\telse:\n";
		s += "\t\t\tcounter = counter + 1\n";
		s += "\twhile total > 100:\n";
		s += "\t\ttotal = total / 2\n";
		s += "\treturn table[\"key\"] + total\n\n";
	}
	return s;
}

std::string make_lua() {
	std::string s = "local LIMIT = 10 * 4 + 2\nlocal counter = 0\nlocal names = {\"a\", \"b\", \"c\"}\n\n";
	for (int i = 0; i < FUNCTIONS; i++) {
		const std::string n = std::to_string(i);
		s += "function step_" + n + "(a, b)\n";
		s += "\tb = b or 2\n";
		s += "\tlocal total = a * " + n + " + b - 3\n";
		s += "\tlocal tbl = {key = total, other = {a, b, " + n + "}}\n";
		s += "\tfor k = 0, a - 1 do\n";
		s += "\t\tif k % 2 == 0 and total > LIMIT then\n";
		s += "\t\t\ttotal = total + k * 2\n";
		s += "\t\telseif k > 5 then\n";
		s += "\t\t\ttotal = total - helper(k, total)\n";
		s += "\t\telse\n";
		s += "\t\t\tcounter = counter + 1\n";
		s += "\t\tend\n";
		s += "\tend\n";
		s += "\twhile total > 100 do\n";
		s += "\t\ttotal = total / 2\n";
		s += "\tend\n";
		s += "\treturn tbl[\"key\"] + total\n";
		s += "end\n\n";
	}
	return s;
}

// What the type checks ask of the engine: the value types' methods and the base class,
// set up once for the whole run.
void ensure_engine() {
	static bool engine_ready = false;
	if (!engine_ready) {
		StringName::setup();
		register_variant_methods();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		engine_ready = true;
	}
}

void BM_ZVScriptParse(benchmark::State &p_state) {
	ensure_engine();
	String source;
	const std::string text = make_zvscript();
	source.parse_utf8(text.c_str());
	int lines = 0;
	for (char c : text) {
		lines += c == '\n';
	}
	{
		ZVScriptParser parser;
		for (auto _ : p_state) {
			const Error err = parser.parse(source, "res://");
			if (err != OK) {
				p_state.SkipWithError(parser.get_error().utf8().get_data());
				break;
			}
			benchmark::DoNotOptimize(parser.get_parse_tree());
		}
	}
	p_state.counters["lines"] = lines;
	p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ZVScriptParse)->Unit(benchmark::kMicrosecond);

void BM_ZVScriptParseStream(benchmark::State &p_state) {
	ensure_engine();
	String source;
	const std::string text = make_zvscript();
	source.parse_utf8(text.c_str());
	const Vector<uint8_t> stream = ZVScriptTokenizerBuffer::parse_code_string(source);
	if (stream.empty()) {
		p_state.SkipWithError("the script does not scan");
		return;
	}
	{
		ZVScriptParser parser;
		for (auto _ : p_state) {
			const Error err = parser.parse_bytecode(stream, "res://");
			if (err != OK) {
				p_state.SkipWithError(parser.get_error().utf8().get_data());
				break;
			}
			benchmark::DoNotOptimize(parser.get_parse_tree());
		}
	}
	p_state.counters["stream_bytes"] = stream.size();
	p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ZVScriptParseStream)->Unit(benchmark::kMicrosecond);

void BM_LuaLoadBuffer(benchmark::State &p_state) {
	const std::string text = make_lua();
	int lines = 0;
	for (char c : text) {
		lines += c == '\n';
	}
	lua_State *L = luaL_newstate();
	for (auto _ : p_state) {
		if (luaL_loadbuffer(L, text.data(), text.size(), "bench") != LUA_OK) {
			p_state.SkipWithError(lua_tostring(L, -1));
			break;
		}
		lua_pop(L, 1);
	}
	lua_close(L);
	p_state.counters["lines"] = lines;
	p_state.SetBytesProcessed(int64_t(p_state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LuaLoadBuffer)->Unit(benchmark::kMicrosecond);

} // namespace
