/*
 * Times pairs of loops that do the same job, one side through the engine's native API and the
 * other through Lua, plain C or a C++ twin, so a figure means something only beside its partner.
 * Engine state is built on first use by helpers that keep it in static storage and lean on one
 * another: native_counter calls bench_language, which calls set_up_engine. Benchmarks that run
 * later reuse those objects, so registrations and counter values carry over from one to the next.
 * Most loops repeat a fixed count of operations per iteration, so the printed time covers the
 * whole batch. When a helper cannot load its library or script, the benchmark reports it through
 * SkipWithError instead of timing.
 */
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/config_file.h"
#include "core/object.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/zvnative/native_api_table.h"
#include "modules/zvnative/nativescript/nativescript.h"
#include "modules/zvnative/nativescript/nativescript_language.h"
#include "modules/zvnative/nativescript/nativescript_rows.h"
#include "modules/zvnative/net/net_peers_zvnative.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"
#include "modules/zvnative/table_functions/table_functions.h"
#include "modules/zvnative/videodecoder/video_stream_zvnative.h"
#include "modules/zvnative/zvnative.h"
#include "modules/zvnative/zvnative_library.h"
#include "modules/zvscript/zvscript.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include <sys/socket.h>
#include <thread>

// What a native library pays for values, texts and bound method calls through the API
// table, against the same work done through Lua's C API (Debian's liblua5.4-dev) in the
// same run. Rows are called through the table's pointers, as a library compiled apart
// from the engine calls them. And opening and initializing a small library through a
// ZVNative handle, against the same cycle written directly against the C library's
// loader, and calls of a reserved row from C against libm's fabsf through a pointer.
// And the containers: filling a pooled int array from C through one write access against
// the same loop into a malloc'ed block, and arrays and dictionaries of integers through
// their rows against a Lua table through lua_rawseti/lua_rawgeti and lua_rawset/lua_rawget.
// And native scripts: a frame of the native script language with ten initialised
// libraries against calling their frame entries through cached pointers from C;
// registering 1,000 methods on one class against 1,000 lua_register calls; reading one
// object's binding data against lua_touserdata.
// And objects running the counting library's Counter: its native method called through
// Object::call against Lua calling the same C function, property sets through its native
// setter against a ClassDB-bound C++ twin, and the engine's script language (started in
// this process) calling the native method against calling the twin's bound method.

extern "C" {
// Returns zero when the cycle failed; BM_InitializeTerminateDlopen stops on that.
int zvn_bench_open_init_close(const char *p_path, const zarvo_core_api_struct *p_api);
float zvn_bench_fabsf_calls(long p_count);
long zvn_bench_reserved_calls(const zarvo_core_api_struct *p_api, long p_count);
// The fills write p_count elements and are told no other size, so the caller must have made the
// array or block at least that long. Both callers size it to COUNT first.
void zvn_bench_pool_fill(const zarvo_core_api_struct *p_api, zarvo_pool_int_array *p_array, int p_count);
void zvn_bench_block_fill(int32_t *p_block, int p_count);
void zvn_bench_call_entries(void (*const *p_entries)(void), int p_count);
float zvn_bench_cross_normalize_table(const zarvo_core_api_struct *p_api, long p_count);
float zvn_bench_cross_normalize_plain(long p_count);
float zvn_bench_xform_table(const zarvo_core_api_struct *p_api, long p_count);
float zvn_bench_xform_plain(long p_count);
float zvn_bench_slerp_table(const zarvo_core_api_struct *p_api, long p_count);
float zvn_bench_slerp_plain(long p_count);
void bench_toy_zvnative_init(zarvo_init_options *p_options);
void zvn_bench_register_video_decoder(const zarvo_core_api_struct *p_api);
void zvn_bench_copy_frames(uint8_t *p_destination, int p_count);
void zvn_bench_copy_frames_kept(uint8_t *p_first, uint8_t *p_second, int p_count);
// The size of one decoded frame; the memcpy benchmarks size their destinations from it.
int zvn_bench_frame_bytes(void);
// The descriptor still belongs to the caller: DrainedSocket closes it in its destructor.
void zvn_bench_bind_stream(const zarvo_core_api_struct *p_api, zarvo_object *p_peer, int p_fd);
int zvn_bench_send_blocks(int p_fd, const uint8_t *p_block, int p_block_bytes, long p_blocks);
}

namespace {

// Casts the table's pointer to the type of the function with the same name in zvn_rows. That
// function only lends its signature through decltype; the call still goes through the pointer
// stored in the table. A row has to exist under the same name in both places, and since
// reinterpret_cast accepts unrelated function types, the compiler does not compare the two
// signatures.
#define ZVN_ROW_OF(m_table, m_name) reinterpret_cast<decltype(&zvn_rows::m_name)>((m_table)->m_name)

// Operations per iteration in the loops that use it. At a million, a printed 1 ms per iteration is
// 1 ns per operation. The script texts further down spell out their own 1000000, so changing this
// value does not change them.
const int COUNT = 1000000;

// The interned names, the class registry's base and the pooled arrays the rows and the
// library description use, set up once for the whole run.
void set_up_engine() {
	// Several helpers and benchmarks call this, in an order that depends on which benchmarks are
	// selected, so the flag turns repeated calls into no-ops. It is a plain bool without a lock:
	// call it from one thread.
	static bool set_up = false;
	if (!set_up) {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		set_up = true;
	}
}

// The rows are fetched before the timed loop, so reading the table is not counted, only the calls
// through the pointers. Summing the values read back gives the loop a result that DoNotOptimize
// can keep alive.
void BM_Native_VariantIntRoundTrip(benchmark::State &p_state) {
	const zarvo_core_api_struct *api = NativeApiTable::get_core_api();
	auto new_int = ZVN_ROW_OF(api, zarvo_variant_new_int);
	auto as_int = ZVN_ROW_OF(api, zarvo_variant_as_int);
	auto destroy = ZVN_ROW_OF(api, zarvo_variant_destroy);
	benchmark::DoNotOptimize(new_int);
	for (auto _ : p_state) {
		int64_t sum = 0;
		for (int i = 0; i < COUNT; i++) {
			// Left uninitialised on purpose of the API's shape: new_int fills the storage and
			// destroy ends its use, so the two calls must stay paired within the pass.
			zarvo_variant v;
			new_int(&v, i);
			sum += as_int(&v);
			destroy(&v);
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_Native_VariantIntRoundTrip)->Unit(benchmark::kMillisecond);

// The push, read and pop of one pass leave the Lua stack at the height it had before. Without the
// pop it would grow by one slot per pass, and Lua promises a C function only 20 free slots unless
// more are requested.
void BM_Lua_IntegerRoundTrip(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	for (auto _ : p_state) {
		int64_t sum = 0;
		for (int i = 0; i < COUNT; i++) {
			lua_pushinteger(L, i);
			sum += lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(sum);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_IntegerRoundTrip)->Unit(benchmark::kMillisecond);

// Sixteen letters and a terminator, so sizeof is 17; the callers pass 16 explicitly to keep the
// terminator out of the text.
const char SIXTEEN[] = "abcdefghijklmnop";

// The tail is built once outside the loop, so a pass times one conversion from UTF-8, one join
// into 32 characters and two destroys. The joined text is a value of its own and needs its own
// destroy beside that of its operand.
void BM_Native_TextConcat(benchmark::State &p_state) {
	const zarvo_core_api_struct *api = NativeApiTable::get_core_api();
	auto from_utf8 = ZVN_ROW_OF(api, zarvo_string_from_utf8_with_length);
	auto plus = ZVN_ROW_OF(api, zarvo_string_operator_plus);
	auto destroy = ZVN_ROW_OF(api, zarvo_string_destroy);
	zarvo_string tail = from_utf8(SIXTEEN, 16);
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			zarvo_string text = from_utf8(SIXTEEN, 16);
			zarvo_string joined = plus(&text, &tail);
			benchmark::DoNotOptimize(joined);
			destroy(&joined);
			destroy(&text);
		}
	}
	destroy(&tail);
}
BENCHMARK(BM_Native_TextConcat)->Unit(benchmark::kMillisecond);

// Both operands are pushed in each pass. Lua interns strings of up to 40 bytes by default, so the
// second push of the same 16 bytes finds the first string, and the 32-byte result is interned as
// well.
void BM_Lua_TextConcat(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			lua_pushlstring(L, SIXTEEN, 16);
			lua_pushlstring(L, SIXTEEN, 16);
			lua_concat(L, 2);
			benchmark::DoNotOptimize(lua_tostring(L, -1));
			lua_pop(L, 1);
		}
		// Collecting inside the timed loop charges an iteration for the garbage it made, as the
		// native side pays for its destroys. Without it, the cost would fall on later iterations
		// or on lua_close.
		lua_gc(L, LUA_GCCOLLECT);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_TextConcat)->Unit(benchmark::kMillisecond);

// Only set_value is bound, under the name that the benchmark looks up. get_value is called
// directly from C++, to read the stored number after a batch.
class NativeBenchTarget : public Object {
	ZARVO_CLASS(NativeBenchTarget, Object);

	int value = 0;

protected:
	static void register_methods() { ClassDB::bind_method("set_value", &NativeBenchTarget::set_value); }

public:
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
};

// The class the call reaches, registered once for the whole run.
NativeBenchTarget *target() {
	// The initialiser runs once, on the first call. Names are set up before classes are
	// registered, the base class is registered before the derived one, and the class is registered
	// before ClassDB is asked for an instance by name. The object is kept for the rest of the run.
	static NativeBenchTarget *instance = []() {
		set_up_engine();
		ClassDB::register_class<Object>();
		ClassDB::register_class<NativeBenchTarget>();
		return static_cast<NativeBenchTarget *>(ClassDB::instance("NativeBenchTarget"));
	}();
	return instance;
}

// The method is looked up by name once, before timing, so the loop measures the call alone. A
// failed lookup skips the benchmark rather than calling through a null method.
void BM_Native_MethodBindPtrcall(benchmark::State &p_state) {
	const zarvo_core_api_struct *api = NativeApiTable::get_core_api();
	NativeBenchTarget *object = target();
	auto get_method = ZVN_ROW_OF(api, zarvo_method_bind_get_method);
	auto ptrcall = ZVN_ROW_OF(api, zarvo_method_bind_ptrcall);
	zarvo_method_bind *method = get_method("NativeBenchTarget", "set_value");
	if (!method) {
		p_state.SkipWithError("NativeBenchTarget.set_value is not bound");
		return;
	}
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			// ptrcall takes raw addresses, not Variants: args[0] points at an int because
			// set_value takes an int. The array holds untyped pointers, so if the parameter type
			// changes, this variable has to change by hand. The null last argument matches a
			// method that returns nothing.
			const int argument = i;
			const void *args[1] = { &argument };
			ptrcall(method, object, args, nullptr);
		}
		benchmark::DoNotOptimize(object->get_value());
	}
}
BENCHMARK(BM_Native_MethodBindPtrcall)->Unit(benchmark::kMillisecond);

// Expects the address of a bool as light userdata in its first upvalue and does not check for it,
// so it must be pushed as a closure with that value. Returning 0 tells Lua that there are no
// results on the stack.
int lua_set_flag(lua_State *L) {
	bool *flag = static_cast<bool *>(lua_touserdata(L, lua_upvalueindex(1)));
	*flag = lua_toboolean(L, 1);
	return 0;
}

// The flag lives on this function's stack and the closure keeps its address, so the state is
// closed before the function returns. Passing i & 1 alternates false and true, and the last pass,
// i = 999999, leaves true.
void BM_Lua_CFunctionCall(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	bool flag = false;
	lua_pushlightuserdata(L, &flag);
	lua_pushcclosure(L, &lua_set_flag, 1);
	lua_setglobal(L, "set_flag");
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			// lua_call consumes the function, so it has to be pushed again for the next pass. The
			// lookup by global name is therefore part of the time, while the ptrcall benchmark
			// resolves its method once beforehand.
			lua_getglobal(L, "set_flag");
			lua_pushboolean(L, i & 1);
			lua_call(L, 1, 0);
		}
		benchmark::DoNotOptimize(flag);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_CFunctionCall)->Unit(benchmark::kMillisecond);

// ---- Loading a library, and the reserved rows ----

const long CALLS = 10000000;

// Builds the library description in memory instead of reading a file. This is the one description
// here that sets load_once; those in bench_language and native_counter leave it at its default.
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

// The handle and the library description are made once, so an iteration is one initialize followed
// by one terminate. If initialize fails, the || stops there and terminate is not called.
void BM_InitializeTerminateHandle(benchmark::State &p_state) {
	set_up_engine();
	Ref<ZVNative> handle;
	handle.create_new();
	handle->set_library(bench_library());
	for (auto _ : p_state) {
		if (!handle->initialize() || !handle->terminate()) {
			p_state.SkipWithError("the library did not open");
			// SkipWithError records the failure but does not leave the loop by itself.
			break;
		}
	}
}
BENCHMARK(BM_InitializeTerminateHandle)->Unit(benchmark::kMicrosecond);

// Given the same library path and API table as the handle benchmark, so the difference between the
// two is what the engine's handle adds to the cycle.
void BM_InitializeTerminateDlopen(benchmark::State &p_state) {
	for (auto _ : p_state) {
		if (!zvn_bench_open_init_close(ZARVO_ZVNATIVE_BENCH_LIBRARY, NativeApiTable::get_core_api())) {
			p_state.SkipWithError("the library did not open");
			break;
		}
	}
}
BENCHMARK(BM_InitializeTerminateDlopen)->Unit(benchmark::kMicrosecond);

// The loop over CALLS runs on the C side, so this function makes one call per iteration. With ten
// million calls in a batch, a printed 10 ms is 1 ns per call. BM_FabsfCalls uses the same count
// and can be read directly against it.
void BM_ReservedRowCalls(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_reserved_calls(NativeApiTable::get_core_api(), CALLS));
	}
}
BENCHMARK(BM_ReservedRowCalls)->Unit(benchmark::kMillisecond);

void BM_FabsfCalls(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_fabsf_calls(CALLS));
	}
}
BENCHMARK(BM_FabsfCalls)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Both blocks are made once, outside the timed loop: what is measured is the fill.
void BM_Native_PoolIntFillThroughWriteAccess(benchmark::State &p_state) {
	set_up_engine();
	const zarvo_core_api_struct *api = NativeApiTable::get_core_api();
	zarvo_pool_int_array pool;
	// The macro yields a function pointer, and the parenthesised argument on the next line calls
	// it; the two lines are one statement. The array must be constructed by this row before it is
	// resized.
	ZVN_ROW_OF(api, zarvo_pool_int_array_new)
	(&pool);
	// Sized before timing because the fill writes COUNT elements and is handed no other limit.
	ZVN_ROW_OF(api, zarvo_pool_int_array_resize)
	(&pool, COUNT);
	for (auto _ : p_state) {
		zvn_bench_pool_fill(api, &pool, COUNT);
		benchmark::ClobberMemory();
	}
	ZVN_ROW_OF(api, zarvo_pool_int_array_destroy)
	(&pool);
}
BENCHMARK(BM_Native_PoolIntFillThroughWriteAccess)->Unit(benchmark::kMicrosecond);

// The memset writes the 4,000,000 bytes once before timing, so the first iteration does not also
// pay for the system mapping in pages that were never touched. ClobberMemory then makes the
// compiler treat the filled memory as read.
void BM_Malloc_IntFill(benchmark::State &p_state) {
	int32_t *block = static_cast<int32_t *>(malloc(sizeof(int32_t) * COUNT));
	memset(block, 0, sizeof(int32_t) * COUNT);
	for (auto _ : p_state) {
		zvn_bench_block_fill(block, COUNT);
		benchmark::ClobberMemory();
	}
	free(block);
}
BENCHMARK(BM_Malloc_IntFill)->Unit(benchmark::kMicrosecond);

// Building, filling, reading and destroying the array are all inside the timed loop, so growth
// during push_back counts too. The Lua partner likewise makes and drops its table within the
// iteration.
void BM_Native_ArrayPushBackThenSum(benchmark::State &p_state) {
	set_up_engine();
	const zarvo_core_api_struct *api = NativeApiTable::get_core_api();
	auto array_new = ZVN_ROW_OF(api, zarvo_array_new);
	auto push_back = ZVN_ROW_OF(api, zarvo_array_push_back);
	auto get = ZVN_ROW_OF(api, zarvo_array_get);
	auto array_destroy = ZVN_ROW_OF(api, zarvo_array_destroy);
	auto new_int = ZVN_ROW_OF(api, zarvo_variant_new_int);
	auto as_int = ZVN_ROW_OF(api, zarvo_variant_as_int);
	auto destroy = ZVN_ROW_OF(api, zarvo_variant_destroy);
	for (auto _ : p_state) {
		zarvo_array array;
		array_new(&array);
		for (int i = 0; i < COUNT; i++) {
			zarvo_variant v;
			new_int(&v, i);
			push_back(&array, &v);
			// Pushing does not hand over the local value: it is destroyed here although the array
			// goes on being used.
			destroy(&v);
		}
		// The values 0 to 999999 add up to 499,999,500,000, which does not fit in 32 bits.
		int64_t sum = 0;
		for (int i = 0; i < COUNT; i++) {
			// get returns a value that this loop owns, so it needs a destroy of its own, apart
			// from the one that ends the array.
			zarvo_variant v = get(&array, i);
			sum += as_int(&v);
			destroy(&v);
		}
		benchmark::DoNotOptimize(sum);
		array_destroy(&array);
	}
}
BENCHMARK(BM_Native_ArrayPushBackThenSum)->Unit(benchmark::kMillisecond);

void BM_Lua_TableRawsetiThenSum(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	for (auto _ : p_state) {
		// Zero size hints make the table grow as it fills, as the native array does from empty.
		lua_createtable(L, 0, 0);
		for (int i = 0; i < COUNT; i++) {
			lua_pushinteger(L, i);
			// Lua sequences start at 1, so value i goes to index i + 1. The pushed value is on top
			// and the table below it, hence -2; rawseti pops the value, which puts the table back
			// at -1 for the reading loop.
			lua_rawseti(L, -2, i + 1);
		}
		int64_t sum = 0;
		for (int i = 0; i < COUNT; i++) {
			lua_rawgeti(L, -1, i + 1);
			sum += lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(sum);
		// Popping drops the last reference to the table, and the full collection after it frees
		// the table within the same iteration, as array_destroy does for the native array.
		lua_pop(L, 1);
		lua_gc(L, LUA_GCCOLLECT);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_TableRawsetiThenSum)->Unit(benchmark::kMillisecond);

// A tenth of COUNT. An iteration does this many sets and then as many gets, so a printed 1 ms is
// 10 ns for one set together with one get.
const int DICTIONARY_COUNT = 100000;

// Key and value are separate values that the caller still owns after the set, so both are
// destroyed in each pass. The reading loop builds its key afresh, which counts the cost of making
// a key on both halves, as Lua's pushes do.
void BM_Native_DictionarySetThenGet(benchmark::State &p_state) {
	set_up_engine();
	const zarvo_core_api_struct *api = NativeApiTable::get_core_api();
	auto dictionary_new = ZVN_ROW_OF(api, zarvo_dictionary_new);
	auto set = ZVN_ROW_OF(api, zarvo_dictionary_set);
	auto get = ZVN_ROW_OF(api, zarvo_dictionary_get);
	auto dictionary_destroy = ZVN_ROW_OF(api, zarvo_dictionary_destroy);
	auto new_int = ZVN_ROW_OF(api, zarvo_variant_new_int);
	auto as_int = ZVN_ROW_OF(api, zarvo_variant_as_int);
	auto destroy = ZVN_ROW_OF(api, zarvo_variant_destroy);
	for (auto _ : p_state) {
		zarvo_dictionary dictionary;
		dictionary_new(&dictionary);
		for (int i = 0; i < DICTIONARY_COUNT; i++) {
			zarvo_variant key;
			zarvo_variant value;
			new_int(&key, i);
			new_int(&value, i * 3);
			set(&dictionary, &key, &value);
			destroy(&value);
			destroy(&key);
		}
		int64_t sum = 0;
		for (int i = 0; i < DICTIONARY_COUNT; i++) {
			zarvo_variant key;
			new_int(&key, i);
			zarvo_variant v = get(&dictionary, &key);
			sum += as_int(&v);
			destroy(&v);
			destroy(&key);
		}
		benchmark::DoNotOptimize(sum);
		dictionary_destroy(&dictionary);
	}
}
BENCHMARK(BM_Native_DictionarySetThenGet)->Unit(benchmark::kMillisecond);

void BM_Lua_TableRawsetThenRawget(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	for (auto _ : p_state) {
		lua_createtable(L, 0, 0);
		for (int i = 0; i < DICTIONARY_COUNT; i++) {
			lua_pushinteger(L, i);
			lua_pushinteger(L, i * 3);
			// Expects the key at -2 and the value on top, which puts the table at -3, and pops
			// both. For i = 5 the stack is table, 5, 15 before the call and just the table after
			// it.
			lua_rawset(L, -3);
		}
		int64_t sum = 0;
		for (int i = 0; i < DICTIONARY_COUNT; i++) {
			lua_pushinteger(L, i);
			// Replaces the key on top with the value found, so a single pop restores the stack.
			// Lua can move dense integer keys into a table's array part, so this side need not be
			// timing hash lookups.
			lua_rawget(L, -2);
			sum += lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(sum);
		lua_pop(L, 1);
		lua_gc(L, LUA_GCCOLLECT);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_TableRawsetThenRawget)->Unit(benchmark::kMillisecond);

// ---- Native scripts ----

const int LIBRARIES = 10;

// The language with LIBRARIES copies of the bench library initialised, made once.
NativeScriptLanguage *bench_language() {
	// Tested by hand rather than through an initialiser, so the body runs on the first call and
	// later calls return the same language. Its libraries stay initialised for the rest of the
	// run, which is why the frame benchmarks can rely on them.
	static NativeScriptLanguage *language = nullptr;
	if (!language) {
		set_up_engine();
		language = new_object<NativeScriptLanguage>();
		// The current count is the index the next registered language will get, so it has to be
		// read before register_language adds this one.
		language->set_language_index(ScriptLanguageRegistry::get_language_count());
		ScriptLanguageRegistry::register_language(language);
		for (int i = 0; i < LIBRARIES; i++) {
			// The loader gives back the library it already has when the same file is opened twice,
			// so ten separate libraries need ten files. The process id keeps two runs on one
			// machine from overwriting each other's copies. BM_C_TenCachedFrameEntries builds the
			// same string to find the handles, so both must change together.
			const std::string copy = std::filesystem::temp_directory_path().string() + "/zvn_bench_frame_" +
					std::to_string(getpid()) + "_" + std::to_string(i) + ".so";
			std::filesystem::copy_file(ZARVO_ZVNATIVE_BENCH_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
			Ref<ConfigFile> config;
			config.create_new();
			config->set_value("entry", "Server", String::utf8(copy.c_str()));
			Ref<ZVNativeLibrary> library;
			library.create_new();
			library->set_config_file(config);
			language->init_library(library);
			std::filesystem::remove(copy); // open already; the mapping stays
		}
	}
	return language;
}

// One iteration is one frame over all ten libraries. No unit is set, so the time is in
// nanoseconds; divide by ten for the share of one library.
void BM_NativeScript_FrameOfTenLibraries(benchmark::State &p_state) {
	NativeScriptLanguage *language = bench_language();
	for (auto _ : p_state) {
		language->frame();
	}
}
BENCHMARK(BM_NativeScript_FrameOfTenLibraries);

// Finds the frame entry of each library before timing, so the loop holds nothing but the ten calls
// made from C. The early return on failure means that entries has exactly LIBRARIES pointers when
// the loop starts.
void BM_C_TenCachedFrameEntries(benchmark::State &p_state) {
	NativeScriptLanguage *language = bench_language();
	std::vector<void (*)(void)> entries;
	for (int i = 0; i < LIBRARIES; i++) {
		const std::string copy = std::filesystem::temp_directory_path().string() + "/zvn_bench_frame_" +
				std::to_string(getpid()) + "_" + std::to_string(i) + ".so";
		// The copy was deleted once its library was open, so this path no longer names a file; it
		// serves as the key under which the language knows the handle.
		Ref<ZVNative> handle = language->get_library_handle(String::utf8(copy.c_str()));
		void *entry = nullptr;
		// The null test has to come first: the || then keeps get_symbol from being called on an
		// empty reference.
		if (handle.is_null() || handle->get_symbol("zarvo_nativescript_frame", entry, true) != OK || !entry) {
			p_state.SkipWithError("a library did not open");
			return;
		}
		entries.push_back(reinterpret_cast<void (*)(void)>(entry));
	}
	for (auto _ : p_state) {
		zvn_bench_call_entries(entries.data(), LIBRARIES);
	}
}
BENCHMARK(BM_C_TenCachedFrameEntries);

const int METHODS = 1000;

// Gives "method_0" to "method_999". Both registration benchmarks call it before timing, so
// building the texts is not counted, and the vector has to outlive the loop because they pass
// c_str pointers into it.
std::vector<std::string> method_names() {
	std::vector<std::string> names;
	for (int i = 0; i < METHODS; i++) {
		names.push_back("method_" + std::to_string(i));
	}
	return names;
}

// Registered but not called by the benchmark, so its body adds nothing to the time. The signature
// returns a variant by value, and that has to be constructed, here as nil, before it is returned.
zarvo_variant bench_method(zarvo_object *, void *, void *, int, zarvo_variant **) {
	zarvo_variant nil;
	zvn_rows::zarvo_variant_new_nil(&nil);
	return nil;
}

// bench_language is called for its effect, since the rows below register into the language it
// creates. Here the rows are called directly in zvn_rows, not through the API table. An iteration
// covers registering the class as well as its 1,000 methods.
void BM_NativeScript_RegisterThousandMethods(benchmark::State &p_state) {
	NativeScriptLanguage *language = bench_language();
	(void)language;
	const std::vector<std::string> names = method_names();
	String path = "res://bench_methods.so";
	const zarvo_instance_create_func create = {};
	const zarvo_instance_destroy_func destroy = {};
	const zarvo_instance_method method = { &bench_method, nullptr, nullptr };
	for (auto _ : p_state) {
		// Registering the class again starts it without methods.
		zvn_rows::zarvo_nativescript_register_class(&path, "Bench", "Reference", create, destroy);
		for (int i = 0; i < METHODS; i++) {
			zvn_rows::zarvo_nativescript_register_method(&path, "Bench", names[i].c_str(), { 0 }, method);
		}
	}
}
BENCHMARK(BM_NativeScript_RegisterThousandMethods)->Unit(benchmark::kMicrosecond);

int bench_lua_function(lua_State *) {
	return 0;
}

// The state outlives the iterations, so the first one creates the 1,000 globals and later ones
// overwrite them. lua_register pushes the function and assigns it to the named global, leaving the
// stack as it was.
void BM_Lua_RegisterThousandFunctions(benchmark::State &p_state) {
	const std::vector<std::string> names = method_names();
	lua_State *L = luaL_newstate();
	for (auto _ : p_state) {
		for (int i = 0; i < METHODS; i++) {
			lua_register(L, names[i].c_str(), &bench_lua_function);
		}
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_RegisterThousandFunctions)->Unit(benchmark::kMicrosecond);

// Hands back the pointer it was given, so making a binding allocates nothing and there is nothing
// to release.
void *bench_allocate(void *p_data, const void *, zarvo_object *) {
	return p_data;
}

// The index returned by the registration selects these functions in the lookup. data must stay
// valid while they are registered, so they are removed before it goes out of scope, and the object
// is freed before that.
void BM_NativeScript_InstanceBindingData(benchmark::State &p_state) {
	NativeScriptLanguage *language = bench_language();
	int data = 0;
	const zarvo_nativescript_binding_functions functions = { &bench_allocate, nullptr, nullptr, nullptr, &data, nullptr };
	const int index = language->register_binding_functions(functions);
	Object *object = new_object<Object>();
	for (auto _ : p_state) {
		void *sum = nullptr;
		for (int i = 0; i < COUNT; i++) {
			sum = language->get_instance_binding_data(index, object);
			// Kept inside the inner loop because the answer is the same in each pass; with one use
			// after the loop, the compiler would have more room to merge the lookups.
			benchmark::DoNotOptimize(sum);
		}
	}
	free_object(object);
	language->unregister_binding_functions(index);
}
BENCHMARK(BM_NativeScript_InstanceBindingData)->Unit(benchmark::kMillisecond);

void BM_Lua_ToUserdata(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	// A 16-byte block without user values. It stays on the stack for the whole run, which keeps it
	// from being collected and leaves it at -1 for each lookup.
	lua_newuserdatauv(L, 16, 0);
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			void *data = lua_touserdata(L, -1);
			benchmark::DoNotOptimize(data);
		}
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_ToUserdata)->Unit(benchmark::kMillisecond);

} // namespace

// ---- Geometry through the table against plain C ----

namespace {

// The count is ten million here and one million for the transform and slerp pairs below, so
// compare times within a pair, not across them. Both sides of a pair repeat the literal, and a
// change has to be made in both.
void BM_Native_Vector3CrossNormalized(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_cross_normalize_table(NativeApiTable::get_core_api(), 10000000));
	}
}
BENCHMARK(BM_Native_Vector3CrossNormalized)->Unit(benchmark::kMillisecond);

void BM_C_Vector3CrossNormalized(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_cross_normalize_plain(10000000));
	}
}
BENCHMARK(BM_C_Vector3CrossNormalized)->Unit(benchmark::kMillisecond);

// The loop runs in C and takes its rows from the table passed in; the partner below gets the same
// count and no table.
void BM_Native_TransformXformVector3(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_xform_table(NativeApiTable::get_core_api(), 1000000));
	}
}
BENCHMARK(BM_Native_TransformXformVector3)->Unit(benchmark::kMillisecond);

void BM_C_TransformXformVector3(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_xform_plain(1000000));
	}
}
BENCHMARK(BM_C_TransformXformVector3)->Unit(benchmark::kMillisecond);

void BM_Native_QuatSlerp(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_slerp_table(NativeApiTable::get_core_api(), 1000000));
	}
}
BENCHMARK(BM_Native_QuatSlerp)->Unit(benchmark::kMillisecond);

void BM_C_QuatSlerp(benchmark::State &p_state) {
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(zvn_bench_slerp_plain(1000000));
	}
}
BENCHMARK(BM_C_QuatSlerp)->Unit(benchmark::kMillisecond);

} // namespace

// ---- Objects running a native script class ----

namespace {

// The C++ twin of the library's Counter: a bound method and a bound property.
class BenchCounter : public Object {
	ZARVO_CLASS(BenchCounter, Object);

	int64_t count = 0;

protected:
	// The accessors are bound before add_property refers to them by name. The property is called
	// "count", the name that the setter benchmark and the check in run_add_loop use.
	static void register_methods() {
		ClassDB::bind_method("add", &BenchCounter::add);
		ClassDB::bind_method("set_count", &BenchCounter::set_count);
		ClassDB::bind_method("get_count", &BenchCounter::get_count);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
	}

public:
	// Returns the new total, not the old one: with count at 5, add(3) stores and returns 8.
	int64_t add(int64_t p_n) { return count += p_n; }
	void set_count(int64_t p_count) { count = p_count; }
	int64_t get_count() const { return count; }
};

// An object running the library's Counter, made once; the library stays open for the run.
Object *native_counter() {
	// A failed start is remembered as well: the initialiser runs once, so later callers get the
	// same null and have to test for it. bench_language comes first because it creates and
	// registers the language that the script runs in.
	static Object *object = []() -> Object * {
		bench_language();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<BenchCounter>();
		const std::string copy = std::filesystem::temp_directory_path().string() + "/zvn_bench_counter_" +
				std::to_string(getpid()) + ".so";
		std::filesystem::copy_file(ZARVO_ZVNATIVE_BENCH_COUNTER, copy, std::filesystem::copy_options::overwrite_existing);
		Ref<ConfigFile> config;
		config.create_new();
		config->set_value("entry", "Server", String::utf8(copy.c_str()));
		config->set_value("general", "reloadable", false);
		Ref<ZVNativeLibrary> library;
		library.create_new();
		library->set_config_file(config);
		// Static so that the script outlives this initialiser and stays available to the object
		// made from it.
		static Ref<NativeScript> script;
		script.create_new();
		script->set_class_name("Counter");
		script->set_library(library);
		std::filesystem::remove(copy);
		// Held by a raw pointer at first, so when no instance can be made, it has to be freed by
		// hand before giving up.
		Reference *counter = new_object<Reference>();
		ScriptInstance *instance = script->instance_create(counter);
		if (!instance) {
			free_object(counter);
			return nullptr;
		}
		counter->set_script_instance(instance);
		return counter;
	}();
	return object;
}

// The name and the argument are built once, so the loop times the dispatch through Object::call.
// The counter is shared and goes up by a million per iteration, carrying its total into the
// benchmarks that follow.
void BM_NativeScript_ObjectCallNativeMethod(benchmark::State &p_state) {
	Object *counter = native_counter();
	if (!counter) {
		p_state.SkipWithError("the counter library did not load");
		return;
	}
	const StringName add("add");
	const Variant one = 1;
	const Variant *args[1] = { &one };
	for (auto _ : p_state) {
		Variant last;
		for (int i = 0; i < COUNT; i++) {
			Variant::CallError error;
			last = counter->call(add, args, 1, error);
		}
		benchmark::DoNotOptimize(last);
	}
}
BENCHMARK(BM_NativeScript_ObjectCallNativeMethod)->Unit(benchmark::kMillisecond);

// Expects the address of an int64_t in its first upvalue and does not check for it. It pushes the
// new total and returns 1, the number of results, to match a native add that gives its result
// back.
int lua_counter_add(lua_State *L) {
	int64_t *count = static_cast<int64_t *>(lua_touserdata(L, lua_upvalueindex(1)));
	*count += lua_tointeger(L, 1);
	lua_pushinteger(L, *count);
	return 1;
}

void BM_Lua_CallCounterAdd(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	int64_t count = 0;
	lua_pushlightuserdata(L, &count);
	lua_pushcclosure(L, &lua_counter_add, 1);
	lua_setglobal(L, "add");
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			lua_getglobal(L, "add");
			lua_pushinteger(L, 1);
			lua_call(L, 1, 1);
			// The call asked for one result, so that result has to be popped to keep the stack
			// level.
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(count);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_CallCounterAdd)->Unit(benchmark::kMillisecond);

// The int is turned into a Variant on each pass, on this side and in the C++ twin alike. The last
// pass leaves the counter at 999999, which is why run_add_loop compares a difference and not a
// total.
void BM_NativeScript_PropertySetThroughNativeSetter(benchmark::State &p_state) {
	Object *counter = native_counter();
	if (!counter) {
		p_state.SkipWithError("the counter library did not load");
		return;
	}
	const StringName count("count");
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			counter->set(count, i);
		}
		benchmark::DoNotOptimize(counter);
	}
}
BENCHMARK(BM_NativeScript_PropertySetThroughNativeSetter)->Unit(benchmark::kMillisecond);

void BM_Cpp_PropertySetThroughBoundSetter(benchmark::State &p_state) {
	// Called for its side effect, the registration of BenchCounter, which must precede the
	// instance made by name below. The result is ignored because the twin does not use the native
	// library.
	native_counter();
	static BenchCounter *object = static_cast<BenchCounter *>(ClassDB::instance("BenchCounter"));
	const StringName count("count");
	for (auto _ : p_state) {
		for (int i = 0; i < COUNT; i++) {
			object->set(count, i);
		}
		benchmark::DoNotOptimize(object->get_count());
	}
}
BENCHMARK(BM_Cpp_PropertySetThroughBoundSetter)->Unit(benchmark::kMillisecond);

} // namespace

// ---- Native methods called from the engine's own script language ----

namespace {

// The script language started in this process beside the native one, once; its
// function run(obj) calls obj.add(1) a million times.
Ref<ZVScript> add_loop_script(const char *p_source) {
	native_counter();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(p_source);
	// reload compiles the source set just before. An empty reference tells run_add_loop that it
	// failed, and the benchmark is then skipped.
	if (script->reload() != OK) {
		return Ref<ZVScript>();
	}
	return script;
}

// The range is written out in the script and has to equal the p_adds that the callers pass, or the
// check in run_add_loop stops the benchmark.
const char ADD_LOOP[] = "extends Object\n\nfunc run(obj):\n\tfor i in range(1000000):\n\t\tobj.add(1)\n";
// The same loop without the call, to show what the loop alone costs.
const char EMPTY_LOOP[] = "extends Object\n\nfunc run(obj):\n\tfor i in range(1000000):\n\t\tpass\n";

// The objects are passed as values held for the whole run: the counted counter's first
// owner is that value, so a value made per row would free it at the row's end.
void run_add_loop(benchmark::State &p_state, const char *p_source, const Variant &p_counter, int64_t p_adds) {
	// Runs the script's run function once per iteration on a separate runner object, with the
	// counter as its argument. A counter that failed to load arrives as a nil value, so the type
	// test catches it before it is read as an object.
	Ref<ZVScript> script = add_loop_script(p_source);
	if (script.is_null() || p_counter.get_type() != Variant::OBJECT) {
		p_state.SkipWithError("the script did not compile or the counter did not load");
		return;
	}
	Object *runner = new_object<Object>();
	runner->post_initialize();
	runner->set_script(RefPtr::share(script.ptr()));
	const StringName run("run");
	const Variant *args[1] = { &p_counter };
	Object *counter = p_counter;
	const StringName count("count");
	for (auto _ : p_state) {
		// The counter is shared and keeps its total, so the check uses the difference: 2,000,000
		// before and 3,000,000 after gives the expected 1,000,000. It catches a run that reports
		// success without reaching this counter. Both reads are timed, but happen once per million
		// calls.
		const int64_t before = counter->get(count);
		Variant::CallError error;
		benchmark::DoNotOptimize(runner->call(run, args, 1, error));
		if (error.error != Variant::CallError::CALL_OK || int64_t(counter->get(count)) - before != p_adds) {
			p_state.SkipWithError("run failed or did not reach the counter");
			// Leaves the loop, not the function, so the runner is still freed below.
			break;
		}
	}
	free_object(runner);
}

// Nil when the library did not load. The second call of native_counter returns the same stored
// pointer, not a new object.
const Variant &native_counter_value() {
	static const Variant value = native_counter() ? Variant(native_counter()) : Variant();
	return value;
}

const Variant &cpp_counter_value() {
	static const Variant value = [] {
		// Makes sure BenchCounter is registered before it is created by name. This is a different
		// object from the one in BM_Cpp_PropertySetThroughBoundSetter.
		native_counter();
		return Variant(ClassDB::instance("BenchCounter"));
	}();
	return value;
}

void BM_ZVScript_CallNativeScriptMethod(benchmark::State &p_state) {
	run_add_loop(p_state, ADD_LOOP, native_counter_value(), 1000000);
}
BENCHMARK(BM_ZVScript_CallNativeScriptMethod)->Unit(benchmark::kMillisecond);

void BM_ZVScript_CallClassDBMethod(benchmark::State &p_state) {
	run_add_loop(p_state, ADD_LOOP, cpp_counter_value(), 1000000);
}
BENCHMARK(BM_ZVScript_CallClassDBMethod)->Unit(benchmark::kMillisecond);

// With no calls in the loop, the counter must not move, so p_adds is 0. Subtracting this time from
// the two above leaves the cost of the calls: 30 ms with calls and 10 ms without would be 20 ns
// per call.
void BM_ZVScript_LoopWithoutCall(benchmark::State &p_state) {
	run_add_loop(p_state, EMPTY_LOOP, cpp_counter_value(), 0);
}
BENCHMARK(BM_ZVScript_LoopWithoutCall)->Unit(benchmark::kMillisecond);

// ---- Plug-in script language ----
// An object running a script of the toy language (tests/modules/zvnative/libs), whose
// "add" sums its integer arguments and whose instances keep properties in a table: the
// engine's share is the lookup through the object, the script instance and the value
// records handed to the library. Lua calls a C function that sums its arguments in the
// same way, and reads a field of a table from C.

Object *toy_object() {
	// Runs once and keeps its outcome, a null included, so callers test for it. The order matters:
	// the library's init function receives the API table and registers its language, the language
	// is initialised, and only then does it create a script, which must have its source before
	// reload.
	static Object *object = []() -> Object * {
		set_up_engine();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<PluginScript>();
		// Value-initialised, so the fields not set below are zero or null.
		zarvo_init_options options = {};
		options.api_table = NativeApiTable::get_core_api();
		bench_toy_zvnative_init(&options);
		// Without this test, index 0 would be read from an empty list if the init function
		// registered nothing.
		if (pluginscript_language_count() < 1) {
			return nullptr;
		}
		PluginScriptLanguage *language = pluginscript_get_language(0);
		language->init();
		static Ref<PluginScript> script;
		script = Ref<PluginScript>(static_cast<PluginScript *>(language->create_script()));
		script->set_source_code("method add\nproperty hp 2\n");
		if (script->reload() != OK) {
			return nullptr;
		}
		Variant::CallError error;
		// Static so that the value holds the created object for the whole run; the function passes
		// on a plain pointer.
		static Variant made;
		made = script->call("new", nullptr, 0, error);
		Object *made_object = made;
		if (made_object) {
			// Changes hp from its declared 2 to 3, the number that BM_Lua_GetField stores in its
			// table.
			made_object->set("hp", 3);
		}
		return made_object;
	}();
	return object;
}

// Passes a single 1, so the sum is 1 on each pass and, unlike with Counter, nothing accumulates
// from one call to the next.
void BM_PluginScript_ObjectCallMethod(benchmark::State &p_state) {
	Object *toy = toy_object();
	if (!toy) {
		p_state.SkipWithError("the toy language did not register");
		return;
	}
	const StringName add("add");
	const Variant one = 1;
	const Variant *args[1] = { &one };
	for (auto _ : p_state) {
		Variant last;
		for (int i = 0; i < COUNT; i++) {
			Variant::CallError error;
			last = toy->call(add, args, 1, error);
		}
		benchmark::DoNotOptimize(last);
	}
}
BENCHMARK(BM_PluginScript_ObjectCallMethod)->Unit(benchmark::kMillisecond);

// Adds up however many arguments it got: none gives 0, and 2 and 3 give 5. An argument that cannot
// be converted to an integer counts as 0.
int lua_toy_add(lua_State *L) {
	lua_Integer sum = 0;
	const int count = lua_gettop(L);
	for (int i = 1; i <= count; i++) {
		sum += lua_tointeger(L, i);
	}
	lua_pushinteger(L, sum);
	return 1;
}

void BM_Lua_CallToyAdd(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	lua_pushcfunction(L, &lua_toy_add);
	lua_setglobal(L, "add");
	for (auto _ : p_state) {
		lua_Integer last = 0;
		for (int i = 0; i < COUNT; i++) {
			lua_getglobal(L, "add");
			lua_pushinteger(L, 1);
			lua_call(L, 1, 1);
			// The result is read back before it is popped, as the native loop receives its result
			// in last.
			last = lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(last);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_CallToyAdd)->Unit(benchmark::kMillisecond);

void BM_PluginScript_GetProp(benchmark::State &p_state) {
	Object *toy = toy_object();
	if (!toy) {
		p_state.SkipWithError("the toy language did not register");
		return;
	}
	// Fetched once, so the loop calls the script instance directly and leaves out the step through
	// the object.
	ScriptInstance *instance = toy->get_script_instance();
	const StringName hp("hp");
	for (auto _ : p_state) {
		Variant value;
		for (int i = 0; i < COUNT; i++) {
			instance->get(hp, value);
		}
		benchmark::DoNotOptimize(value);
	}
}
BENCHMARK(BM_PluginScript_GetProp)->Unit(benchmark::kMillisecond);

// setfield pops the 3 and leaves the table on top, where it stays for the run. In the loop,
// getfield pushes the field's value above it, and the pop uncovers the table again.
void BM_Lua_GetField(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	lua_newtable(L);
	lua_pushinteger(L, 3);
	lua_setfield(L, -2, "hp");
	for (auto _ : p_state) {
		lua_Integer value = 0;
		for (int i = 0; i < COUNT; i++) {
			lua_getfield(L, -1, "hp");
			value = lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(value);
	}
	lua_close(L);
}
BENCHMARK(BM_Lua_GetField)->Unit(benchmark::kMillisecond);

// ---- Native bridges ----
// 1,000 full-HD frames from a native decoder (each one a copy of the same picture into its
// pooled array) into a playback's texture, on the headless visual server, against a
// memcpy of each frame; 1 GiB in 64 KiB writes through a native stream peer over a
// socketpair against send from C. A second thread drains the socket for both.

const int FRAMES = 1000;

// The playback is made once and returned by reference, so the benchmarks share one decoder and one
// source picture. Base classes are registered ahead of the classes derived from them, and the
// decoder is registered before a playback is requested. An empty reference is stored too, and
// BM_VideoDecoder_FramesIntoTexture tests for it.
Ref<VideoStreamPlayback> &bench_video_playback() {
	static Ref<VideoStreamPlayback> playback = []() {
		set_up_engine();
		ClassDB::register_class<Reference>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_class<VideoStreamZVNative>();
		RasterizerDummy::make_current();
		new_object<VisualServerRaster>(); // the texture's server, kept for the run
		zvn_bench_register_video_decoder(NativeApiTable::get_core_api());
		// The playback opens the file and hands it to the decoder, which reads nothing.
		const std::string path = std::filesystem::temp_directory_path().string() + "/zvn_bench_" +
				std::to_string(getpid()) + ".bvid";
		FILE *f = fopen(path.c_str(), "wb");
		if (f) {
			fputs("bench", f);
			fclose(f);
		}
		Ref<VideoStreamZVNative> stream;
		stream.create_new();
		stream->set_file(String::utf8(path.c_str()));
		Ref<VideoStreamPlayback> made = stream->instance_playback();
		// Removed only after the playback has been made, since making it is what opens the file.
		std::filesystem::remove(path);
		return made;
	}();
	return playback;
}

void BM_VideoDecoder_FramesIntoTexture(benchmark::State &p_state) {
	Ref<VideoStreamPlayback> &playback = bench_video_playback();
	if (playback.is_null()) {
		p_state.SkipWithError("the bench decoder gave no playback");
		return;
	}
	// Play and stop stand outside the timed loop, so an iteration is just 1,000 updates; a printed
	// 1 ms is 1 µs per frame.
	playback->play();
	for (auto _ : p_state) {
		for (int i = 0; i < FRAMES; i++) {
			playback->update(1.0f); // one frame due each time
		}
		benchmark::DoNotOptimize(playback->get_texture().ptr());
	}
	playback->stop();
}
BENCHMARK(BM_VideoDecoder_FramesIntoTexture)->Unit(benchmark::kMillisecond);

// Writes the frames over one another in a single buffer, so the destination stays one frame long
// whatever FRAMES is.
void BM_Memcpy_Frames(benchmark::State &p_state) {
	bench_video_playback(); // the source picture
	std::vector<uint8_t> destination(static_cast<size_t>(zvn_bench_frame_bytes()));
	for (auto _ : p_state) {
		zvn_bench_copy_frames(destination.data(), FRAMES);
		benchmark::DoNotOptimize(destination.data());
	}
}
BENCHMARK(BM_Memcpy_Frames)->Unit(benchmark::kMillisecond);

// Beside it, a fairer reference: the texture keeps its own picture of each frame while the
// decoder writes the next one into its buffer, so every frame is copied twice.
void BM_Memcpy_FramesKeptByTheTexture(benchmark::State &p_state) {
	bench_video_playback(); // the source picture
	std::vector<uint8_t> first(static_cast<size_t>(zvn_bench_frame_bytes()));
	std::vector<uint8_t> second(first.size());
	for (auto _ : p_state) {
		zvn_bench_copy_frames_kept(first.data(), second.data(), FRAMES);
		benchmark::DoNotOptimize(first.data());
		benchmark::DoNotOptimize(second.data());
	}
}
BENCHMARK(BM_Memcpy_FramesKeptByTheTexture)->Unit(benchmark::kMillisecond);

const int BLOCK_BYTES = 64 * 1024;
// 1,073,741,824 / 65,536 = 16,384 blocks, with no remainder, so full blocks add up to exactly 1
// GiB.
const long GIB_BLOCKS = (1024L * 1024L * 1024L) / BLOCK_BYTES;

// A socketpair whose far end a thread drains until it closes.
struct DrainedSocket {
	// If socketpair fails, the constructor returns without starting the thread, which is why the
	// destructor asks whether it can be joined.
	int fds[2] = { -1, -1 };
	std::thread drain;
	DrainedSocket() {
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
			return;
		}
		// Copied into a local and captured by value, so the thread does not read the object's
		// members while it runs.
		const int far = fds[1];
		drain = std::thread([far] {
			std::vector<uint8_t> buffer(BLOCK_BYTES);
			// recv gives 0 once the other side has shut down and the queue is empty, and -1 on an
			// error; either ends the thread. The bytes are thrown away.
			while (recv(far, buffer.data(), buffer.size(), 0) > 0) {
			}
		});
	}
	~DrainedSocket() {
		// The order is what lets this finish. Shutting down the writing side makes the thread's
		// recv return 0, so the join can complete; joining first would wait forever. The
		// descriptors are closed last, when the thread no longer uses them.
		shutdown(fds[0], SHUT_WR);
		if (drain.joinable()) {
			drain.join();
		}
		close(fds[0]);
		close(fds[1]);
	}
};

void BM_StreamPeer_GiBInBlocks(benchmark::State &p_state) {
	set_up_engine();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<StreamPeerZVNative>();
	// Declared before the peer, so it is destroyed after it: the descriptor stays open while the
	// peer lets go of it.
	DrainedSocket socket;
	Ref<StreamPeerZVNative> peer;
	peer.create_new();
	zvn_bench_bind_stream(NativeApiTable::get_core_api(), peer.ptr(), socket.fds[0]);
	std::vector<uint8_t> block(BLOCK_BYTES, 0x5a);
	for (auto _ : p_state) {
		for (long b = 0; b < GIB_BLOCKS; b++) {
			// One call through the peer per block, 16,384 per iteration. The time is that of the
			// writes: an iteration can end while the last bytes still wait in the socket for the
			// drain thread.
			peer->put_data(block.data(), BLOCK_BYTES);
		}
	}
}
BENCHMARK(BM_StreamPeer_GiBInBlocks)->Unit(benchmark::kMillisecond);

// Uses the same kind of socket, block size and block count as the peer benchmark, but the loop
// over the blocks runs inside the C function.
void BM_Send_GiBInBlocks(benchmark::State &p_state) {
	DrainedSocket socket;
	std::vector<uint8_t> block(BLOCK_BYTES, 0x5a);
	for (auto _ : p_state) {
		zvn_bench_send_blocks(socket.fds[0], block.data(), BLOCK_BYTES, GIB_BLOCKS);
	}
}
BENCHMARK(BM_Send_GiBInBlocks)->Unit(benchmark::kMillisecond);

} // namespace
