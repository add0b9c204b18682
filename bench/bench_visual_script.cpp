#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <string>

#include <time.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/zvscript/zvscript.h"
#include "tests/modules/visual_script/visual_script_test_nodes.h"

// The stored form of a visual script against plain references, in the same run. The
// script has 100 functions of 100 nodes each (an entry node and 99 fixed-port nodes),
// 100 sequence and 100 data connections per function: 20,000 connections. Each round runs
// both sides once, interleaved; the medians of the rounds' CPU times are compared:
// - reading the "data" dictionary (`_set_data`), against reading the same dictionary into
//   std::map and std::set under the same ids and keys, with one Object::connect per node;
// - writing it (`_get_data`), against the same walk over those containers appending to
//   Arrays.
// Ratios: the counters ratio (ours over the reference).
//
// The everyday nodes, as plain benchmarks to compare by their medians' CPU times (run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true):
// - one call of 1,000 sequenced VariableSet(v, Operator(+, VariableGet(v), 1)), against
//   the same 1,000 "v = v + 1" on a member in the engine's script language, and on a table
//   field in Lua 5.4;
// - 1,000 custom-node steps whose "_step" returns 0, against 1,000 Object::call of the
//   same script method with the same four arguments.

namespace {

constexpr int ROUNDS = 7;
constexpr int FUNCTIONS = 100;
constexpr int NODES = 100;

double cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

template <class F>
double timed(F p_work) {
	const double start = cpu_seconds();
	p_work();
	return cpu_seconds() - start;
}

void classes_up() {
	static bool up = false;
	if (!up) {
		up = true;
		register_core_types();
		atexit(unregister_core_types);
		ClassDB::register_class<VisualScript>();
		ClassDB::register_virtual_class<VisualScriptNode>();
		ClassDB::register_class<VisualScriptFunction>();
		ClassDB::register_class<VisualScriptTestFixedNode>();
	}
}

// The benchmark's script, built through the editing operations.
Ref<VisualScript> big_script() {
	Ref<VisualScript> s;
	s.create_new();
	for (int f = 0; f < FUNCTIONS; f++) {
		const StringName name = "function_" + String::from_int64(f);
		s->add_function(name);
		const int base = f * NODES;
		Ref<VisualScriptFunction> entry;
		entry.create_new();
		s->add_node(name, base, entry, Vector2(0, 0));
		for (int n = 1; n < NODES; n++) {
			Ref<VisualScriptTestFixedNode> node;
			node.create_new();
			s->add_node(name, base + n, node, Vector2(float(n * 10), float(n % 7)));
		}
		for (int n = 0; n < NODES; n++) {
			s->sequence_connect(name, base + n, n & 1, base + (n + 1) % NODES);
			s->data_connect(name, base + (n + 3) % NODES, 0, base + n, n & 1);
		}
	}
	return s;
}

// What the reference keeps: the same fields in libstdc++ containers.
struct PlainNode {
	Vector2 position;
	Ref<VisualScriptNode> node;
};
struct PlainFunction {
	std::map<int, PlainNode> nodes;
	std::set<uint64_t> sequence_connections;
	std::set<uint64_t> data_connections;
	int function_id = -1;
	Vector2 scroll;
};
typedef std::map<StringName, PlainFunction> PlainScript;

void plain_read(const Dictionary &p_data, Object *p_target, PlainScript &r_script) {
	const Array funcs = p_data.get_or_nil("functions");
	for (int i = 0; i < funcs.size(); i++) {
		const Dictionary fd = funcs[i];
		PlainFunction &func = r_script[StringName(fd.get_or_nil("name"))];
		func.scroll = fd.get_or_nil("scroll");
		const Array nodes = fd.get_or_nil("nodes");
		for (int k = 0; k + 2 < nodes.size(); k += 3) {
			const int id = nodes[k];
			const Ref<VisualScriptNode> node = Ref<VisualScriptNode>::from_variant(nodes[k + 2]);
			Vector<Variant> binds;
			binds.push_back(id);
			node->connect("ports_changed", p_target, "_node_ports_changed", binds);
			if (Object::cast_to<VisualScriptFunction>(node.ptr())) {
				func.function_id = id;
			}
			PlainNode &entry = func.nodes[id];
			entry.position = nodes[k + 1];
			entry.node = node;
		}
		const Array sequence = fd.get_or_nil("sequence_connections");
		for (int k = 0; k + 2 < sequence.size(); k += 3) {
			func.sequence_connections.insert(uint64_t(int(sequence[k])) | (uint64_t(int(sequence[k + 1])) << 24) |
					(uint64_t(int(sequence[k + 2])) << 40));
		}
		const Array data = fd.get_or_nil("data_connections");
		for (int k = 0; k + 3 < data.size(); k += 4) {
			func.data_connections.insert(uint64_t(int(data[k])) | (uint64_t(int(data[k + 1])) << 24) |
					(uint64_t(int(data[k + 2])) << 32) | (uint64_t(int(data[k + 3])) << 56));
		}
	}
}

void plain_release(PlainScript &r_script, Object *p_target) {
	for (auto &f : r_script) {
		for (auto &n : f.second.nodes) {
			n.second.node->disconnect("ports_changed", p_target, "_node_ports_changed");
		}
	}
	r_script.clear();
}

Dictionary plain_write(const PlainScript &p_script) {
	Dictionary d;
	d["base_type"] = "Object";
	d["variables"] = Array();
	d["signals"] = Array();
	Array funcs;
	for (const auto &f : p_script) {
		Dictionary fd;
		fd["name"] = String(f.first);
		fd["function_id"] = f.second.function_id;
		fd["scroll"] = f.second.scroll;
		Array nodes;
		for (const auto &n : f.second.nodes) {
			nodes.push_back(n.first);
			nodes.push_back(n.second.position);
			nodes.push_back(n.second.node);
		}
		fd["nodes"] = nodes;
		Array sequence;
		for (uint64_t key : f.second.sequence_connections) {
			sequence.push_back(int(key & 0xFFFFFF));
			sequence.push_back(int((key >> 24) & 0xFFFF));
			sequence.push_back(int(key >> 40));
		}
		fd["sequence_connections"] = sequence;
		Array data;
		for (uint64_t key : f.second.data_connections) {
			data.push_back(int(key & 0xFFFFFF));
			data.push_back(int((key >> 24) & 0xFF));
			data.push_back(int((key >> 32) & 0xFFFFFF));
			data.push_back(int(key >> 56));
		}
		fd["data_connections"] = data;
		funcs.push_back(fd);
	}
	d["functions"] = funcs;
	d["is_tool_script"] = false;
	d["vs_unify"] = true;
	return d;
}

void BM_SetData(benchmark::State &p_state) {
	classes_up();
	const Dictionary data = Dictionary(big_script()->get("data"));
	std::vector<double> ours, plain;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			{
				Ref<VisualScript> s;
				s.create_new();
				ours.push_back(timed([&] { s->set("data", data); }));
			}
			Ref<VisualScript> target;
			target.create_new();
			PlainScript script;
			plain.push_back(timed([&] { plain_read(data, target.ptr(), script); }));
			plain_release(script, target.ptr());
		}
	}
	p_state.SetIterationTime(median(ours));
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
}
BENCHMARK(BM_SetData)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetData(benchmark::State &p_state) {
	classes_up();
	const Ref<VisualScript> s = big_script();
	Ref<VisualScript> target;
	target.create_new();
	PlainScript script;
	plain_read(s->get("data"), target.ptr(), script);
	std::vector<double> ours, plain;
	int64_t sizes = 0;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			Dictionary written;
			ours.push_back(timed([&] { written = s->get("data"); }));
			sizes += written.size();
			Dictionary plain_written;
			plain.push_back(timed([&] { plain_written = plain_write(script); }));
			sizes += plain_written.size();
		}
	}
	plain_release(script, target.ptr());
	benchmark::DoNotOptimize(sizes);
	p_state.SetIterationTime(median(ours));
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio"] = median(ours) / median(plain);
}
BENCHMARK(BM_GetData)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The everyday nodes ----

constexpr int STEPS = 1000;

void nodes_up() {
	static bool up = false;
	if (!up) {
		up = true;
		classes_up();
		ClassDB::register_class<VisualScriptFunctionState>();
		ClassDB::register_virtual_class<VisualScriptLists>();
		ClassDB::register_class<VisualScriptOperator>();
		ClassDB::register_class<VisualScriptVariableGet>();
		ClassDB::register_class<VisualScriptVariableSet>();
		ClassDB::register_class<VisualScriptCustomNode>();
		new_object<VisualScriptLanguage>();
		// A custom node announces its script through a deferred call.
		new_object<MessageQueue>();
		register_zvscript_types();
		ZVScriptLanguage::get_singleton()->init();
	}
}

Ref<VisualScript> increments_script() {
	Ref<VisualScript> s;
	s.create_new();
	s->add_function("run");
	s->add_variable("v", 0);
	Ref<VisualScriptFunction> entry;
	entry.create_new();
	entry->stack_size = STEPS + 1;
	s->add_node("run", 1, entry);
	int previous = 1;
	for (int i = 0; i < STEPS; i++) {
		const int base = 10 + i * 3;
		Ref<VisualScriptVariableGet> get;
		get.create_new();
		get->set_variable("v");
		Ref<VisualScriptOperator> add;
		add.create_new();
		Ref<VisualScriptVariableSet> set;
		set.create_new();
		set->set_variable("v");
		s->add_node("run", base, get);
		s->add_node("run", base + 1, add);
		s->add_node("run", base + 2, set);
		add->set_default_input_value(1, 1);
		s->data_connect("run", base, 0, base + 1, 0);
		s->data_connect("run", base + 1, 0, base + 2, 0);
		s->sequence_connect("run", previous, 0, base + 2);
		previous = base + 2;
	}
	return s;
}

Object *scripted(const RefPtr &p_script) {
	Object *o = new_object<Object>();
	o->post_initialize();
	o->set_script(p_script);
	return o;
}

Ref<ZVScript> zv_compiled(const std::string &p_source) {
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(String::utf8(p_source.c_str()));
	if (script->reload() != OK) {
		return Ref<ZVScript>();
	}
	return script;
}

void BM_VisualIncrements(benchmark::State &p_state) {
	nodes_up();
	Ref<VisualScript> s = increments_script();
	Object *o = scripted(RefPtr::share(s.ptr()));
	const StringName run("run");
	o->call(run);
	if (int(o->get("v")) != STEPS) {
		p_state.SkipWithError("the graph did not count to 1,000");
	}
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(o->call(run));
	}
	free_object(o);
}
BENCHMARK(BM_VisualIncrements);

void BM_ZVScriptIncrements(benchmark::State &p_state) {
	nodes_up();
	std::string source = "extends Object\nvar v = 0\nfunc run():\n";
	for (int i = 0; i < STEPS; i++) {
		source += "\tv = v + 1\n";
	}
	Ref<ZVScript> script = zv_compiled(source);
	if (script.is_null()) {
		p_state.SkipWithError("the script did not compile");
		return;
	}
	Object *o = scripted(RefPtr::share(script.ptr()));
	const StringName run("run");
	o->call(run);
	if (int(o->get("v")) != STEPS) {
		p_state.SkipWithError("the script did not count to 1,000");
	}
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(o->call(run));
	}
	free_object(o);
}
BENCHMARK(BM_ZVScriptIncrements);

void BM_LuaIncrements(benchmark::State &p_state) {
	std::string source = "t = { v = 0 }\nfunction run()\n";
	for (int i = 0; i < STEPS; i++) {
		source += "t.v = t.v + 1\n";
	}
	source += "end\n";
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	if (luaL_dostring(L, source.c_str()) != 0) {
		p_state.SkipWithError("the Lua chunk did not load");
		lua_close(L);
		return;
	}
	for (auto _ : p_state) {
		lua_getglobal(L, "run");
		benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
	}
	lua_close(L);
}
BENCHMARK(BM_LuaIncrements);

const char *const STEP_SCRIPT = "extends Resource\n"
								"func _has_input_sequence_port():\n\treturn true\n"
								"func _get_output_sequence_port_count():\n\treturn 1\n"
								"func _step(inputs, outputs, mode, mem):\n\treturn 0\n";

void BM_CustomNodeSteps(benchmark::State &p_state) {
	nodes_up();
	Ref<ZVScript> step = zv_compiled(STEP_SCRIPT);
	if (step.is_null()) {
		p_state.SkipWithError("the script did not compile");
		return;
	}
	Ref<VisualScript> s;
	s.create_new();
	s->add_function("run");
	Ref<VisualScriptFunction> entry;
	entry.create_new();
	entry->stack_size = STEPS + 1;
	s->add_node("run", 1, entry);
	for (int i = 0; i < STEPS; i++) {
		Ref<VisualScriptCustomNode> n;
		n.create_new();
		n->set_script(RefPtr::share(step.ptr()));
		s->add_node("run", i + 2, n);
		s->sequence_connect("run", i + 1, 0, i + 2);
	}
	Object *o = scripted(RefPtr::share(s.ptr()));
	const StringName run("run");
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(o->call(run));
	}
	free_object(o);
}
BENCHMARK(BM_CustomNodeSteps);

void BM_ObjectCallSteps(benchmark::State &p_state) {
	nodes_up();
	Ref<ZVScript> step = zv_compiled(STEP_SCRIPT);
	if (step.is_null()) {
		p_state.SkipWithError("the script did not compile");
		return;
	}
	Ref<Resource> target;
	target.create_new();
	target->set_script(RefPtr::share(step.ptr()));
	const StringName method("_step");
	const Variant inputs = Array(), outputs = Array(), mode = 0, memory = Array();
	const Variant *args[4] = { &inputs, &outputs, &mode, &memory };
	for (auto _ : p_state) {
		for (int i = 0; i < STEPS; i++) {
			Variant::CallError error;
			benchmark::DoNotOptimize(target->call(method, args, 4, error));
		}
	}
}
BENCHMARK(BM_ObjectCallSteps);

// Beside it, a reference that pays what a custom node must: three new Arrays per call,
// which the script may keep or write into.
void BM_ObjectCallStepsFreshArrays(benchmark::State &p_state) {
	nodes_up();
	Ref<ZVScript> step = zv_compiled(STEP_SCRIPT);
	if (step.is_null()) {
		p_state.SkipWithError("the script did not compile");
		return;
	}
	Ref<Resource> target;
	target.create_new();
	target->set_script(RefPtr::share(step.ptr()));
	const StringName method("_step");
	const Variant mode = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < STEPS; i++) {
			const Variant inputs = Array(), outputs = Array(), memory = Array();
			const Variant *args[4] = { &inputs, &outputs, &mode, &memory };
			Variant::CallError error;
			benchmark::DoNotOptimize(target->call(method, args, 4, error));
		}
	}
}
BENCHMARK(BM_ObjectCallStepsFreshArrays);

} // namespace
