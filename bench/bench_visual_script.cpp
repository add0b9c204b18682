#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include <string>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/bench_visual_script_reference_executor.h"
#include "core/class_db.h"
#include "core/math/expression.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/register_core_types.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/zvscript/zvscript.h"
#include "scene/2d/node_2d.h"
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
//
// The expression node, as plain benchmarks to compare by their medians' CPU times: one
// step of a run-time node of "a * 2 + b" with a = 3 and b = 4 (10^6 steps are 10^6 times
// the per-step time), against the core Expression's execute on the same text and inputs,
// and against a Lua 5.4 function of it called by lua_pcall.
//
// The catalogue, as plain benchmarks to compare by their medians' CPU times: registering
// every general node name (the fixed names and one per constructor) into a new language's
// registry, against inserting the same names, made once beforehand, into a libstdc++
// std::map<std::string, creator>; beside it, what registering the call family's paths
// costs (a share of every start-up).
//
// Calls and properties, as plain benchmarks to compare by their medians' CPU times:
// - a frame of 1,000 Node2D whose visual `_process` does position.x += delta * speed
//   (PropertySet with ASSIGN_OP_ADD on index x, fed by an Operator over the argument and
//   a member), against 1,000 Node2D of a C++ class doing it in `_notification`, and the
//   same `_process` in the engine's script language;
// - 1,000 calls of a function of 1,000 call nodes, each calling a C++ method of one
//   argument on the owner (10^6 calls), against the same 10^6 calls in the engine's
//   script language and against Lua 5.4 calling a registered C function.
//
// Frame waits, a process each like the loops below: 100 frames of 1,000 calls of a
// function that waits one idle frame, against the same in the engine's script language.
//
// Loops and built-in functions, each program a process of its own run by the real
// executable (Lua by lua5.4), timed by its CPU time: a while loop over members
// (While, Operator, VariableGet/Set), an iterator over an Array summing into a member,
// and the while loop calling sin, each against the same loop on members in the engine's
// script language and on table fields in Lua 5.4. Each program also runs with its loop
// switched off, everything else (start-up, building the graph or the array) the same;
// the median of those runs is taken off the median of the real ones. Five rounds,
// interleaved; the counters give each side's loop time and the ratios.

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

// Beside it, a fairer reference: the same graph run by a script instance that does only
// what a visual function's call must do by its rules
// (bench/bench_visual_script_reference_executor.h): per increment the variable read into a
// slot, the operator's output cleared and the sum made by the value operator, the sum
// stored in the variable. ReferenceGet and ReferenceOperator serve the frame's reference
// below too.
namespace reference = visual_script_reference;

class ReferenceGet : public reference::Node {
public:
	const Variant *value = nullptr;
	int step(const Variant **, Variant **p_outputs, reference::NI::StartMode, Variant *, Variant::CallError &,
			String &) override {
		*p_outputs[0] = *value;
		return 0;
	}
};

class ReferenceOperator : public reference::Node {
public:
	Variant::Operator op = Variant::OP_ADD;
	int step(const Variant **p_inputs, Variant **p_outputs, reference::NI::StartMode, Variant *, Variant::CallError &r_error,
			String &) override {
		bool valid;
		*p_outputs[0] = Variant();
		Variant::apply_operator(op, *p_inputs[0], *p_inputs[1], *p_outputs[0], valid);
		if (!valid) {
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		}
		return 0;
	}
};

class ReferenceSet : public reference::Node {
public:
	Variant *value = nullptr;
	int step(const Variant **p_inputs, Variant **, reference::NI::StartMode, Variant *, Variant::CallError &,
			String &) override {
		*value = *p_inputs[0];
		return 0;
	}
};

void BM_ReferenceExecutorIncrements(benchmark::State &p_state) {
	nodes_up();
	Ref<VisualScript> s = increments_script();
	Object *model = scripted(RefPtr::share(s.ptr()));
	const VisualScriptInstance *visual = static_cast<VisualScriptInstance *>(model->get_script_instance());
	const VisualScriptInstance::Function &f = visual->get_functions().front()->get();
	Variant v = 0;
	reference::Instance *si = new_object<reference::Instance>();
	si->function = StringName("run");
	si->lay_out_as(f);
	si->defaults.push_back(1);
	si->nodes.push_back(new reference::Entry);
	for (int i = 0; i < STEPS; i++) {
		const int read_slot = 1 + 2 * i;
		const int sum_slot = read_slot + 1;
		ReferenceGet *get = new ReferenceGet;
		get->value = &v;
		get->output_count = 1;
		get->ports[0] = read_slot;
		ReferenceOperator *add = new ReferenceOperator;
		add->input_count = 2;
		add->output_count = 1;
		add->ports[0] = read_slot;
		add->ports[1] = reference::NI::PORT_DEFAULT_VALUE_BIT | 0;
		add->ports[2] = sum_slot;
		ReferenceSet *set = new ReferenceSet;
		set->value = &v;
		set->input_count = 1;
		set->ports[0] = sum_slot;
		set->sequence_index = i + 1;
		set->reads = { get, add };
		si->nodes.back()->next = set;
		si->nodes.push_back(set);
		si->data_nodes.push_back(get);
		si->data_nodes.push_back(add);
	}
	if (f.max_stack < 1 + 2 * STEPS) {
		p_state.SkipWithError("the visual layout has fewer slots");
	}
	free_object(model);
	Object *o = new_object<Object>();
	o->post_initialize();
	o->set_script_instance(si);
	const StringName run("run");
	o->call(run);
	if (int(v) != STEPS) {
		p_state.SkipWithError("the reference did not count to 1,000");
	}
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(o->call(run));
	}
	free_object(o);
}
BENCHMARK(BM_ReferenceExecutorIncrements);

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

// ---- The expression node ----

void BM_ExpressionNodeSteps(benchmark::State &p_state) {
	classes_up();
	Ref<VisualScriptExpression> e;
	e.create_new();
	e->set("input_count", 2);
	e->set("expression", "a * 2 + b");
	VisualScriptNodeInstance *instance = e->create_instance(nullptr);
	instance->input_port_count = 2;
	const Variant a = 3, b = 4;
	const Variant *inputs[2] = { &a, &b };
	Variant result;
	Variant *outputs[1] = { &result };
	Variant::CallError error;
	String text;
	instance->step(inputs, outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, error, text);
	if (int(result) != 10) {
		p_state.SkipWithError("the expression did not give 10");
	}
	for (auto _ : p_state) {
		instance->step(inputs, outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, error, text);
		benchmark::DoNotOptimize(result);
	}
	free_object(instance);
}
BENCHMARK(BM_ExpressionNodeSteps);

void BM_CoreExpressionExecute(benchmark::State &p_state) {
	classes_up();
	Ref<Expression> e;
	e.create_new();
	Vector<String> names;
	names.push_back("a");
	names.push_back("b");
	e->parse("a * 2 + b", names);
	Array inputs;
	inputs.push_back(3);
	inputs.push_back(4);
	if (int(e->execute(inputs)) != 10) {
		p_state.SkipWithError("the expression did not give 10");
	}
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(e->execute(inputs));
	}
}
BENCHMARK(BM_CoreExpressionExecute);

void BM_LuaExpression(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	if (luaL_dostring(L, "function f(a, b) return a * 2 + b end") != 0) {
		p_state.SkipWithError("the Lua chunk did not load");
		lua_close(L);
		return;
	}
	for (auto _ : p_state) {
		lua_getglobal(L, "f");
		lua_pushinteger(L, 3);
		lua_pushinteger(L, 4);
		lua_pcall(L, 2, 1, 0);
		benchmark::DoNotOptimize(lua_tointeger(L, -1));
		lua_pop(L, 1);
	}
	lua_close(L);
}
BENCHMARK(BM_LuaExpression);

// ---- Loops and built-in functions, a process each ----

constexpr int LOOP_ROUNDS = 5;
constexpr long LOOP_N = 1000000;

double children_cpu() {
	rusage usage;
	getrusage(RUSAGE_CHILDREN, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
			double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The folder the programs are written to; removed with its files when the program ends.
struct LoopDir {
	std::string path;
	LoopDir() {
		char tmpl[] = "/tmp/zarvo_bench_visual_script_XXXXXX";
		if (mkdtemp(tmpl)) {
			path = tmpl;
			std::ofstream(path + "/project.zarvo") << "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n";
		}
	}
	~LoopDir() {
		std::error_code ignored;
		std::filesystem::remove_all(path, ignored);
	}
};

const std::string &loop_dir() {
	static LoopDir dir;
	return dir.path;
}

struct ProcessRun {
	double cpu = 0.0;
	std::string last_line;
};

// Runs one program file through its interpreter: CPU time and the last line printed.
ProcessRun run_program(const std::string &p_file, const std::string &p_text) {
	std::ofstream(loop_dir() + "/" + p_file) << p_text;
	const bool lua = p_file.size() > 4 && p_file.compare(p_file.size() - 4, 4, ".lua") == 0;
	const std::string command = "cd " + loop_dir() + " && " +
			(lua ? std::string("lua5.4 ") : std::string(ZARVO_EXECUTABLE) + " -s ") + p_file + " 2>/dev/null";
	ProcessRun run;
	const double start = children_cpu();
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) {
		return run;
	}
	std::string out;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
		out.append(buf, n);
	}
	pclose(pipe);
	run.cpu = children_cpu() - start;
	const size_t end = out.find_last_not_of(" \n");
	if (end != std::string::npos) {
		const size_t begin = out.rfind('\n', end);
		run.last_line = out.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
	}
	return run;
}

// p_text with every "$N" replaced by the count and every "$RUN" by the loop switch.
std::string program_text(const char *p_text, bool p_run) {
	std::string text = p_text;
	const std::pair<std::string, std::string> keys[2] = { { "$N", std::to_string(LOOP_N) },
		{ "$RUN", p_run ? "true" : "false" } };
	for (const auto &key : keys) {
		for (size_t at = text.find(key.first); at != std::string::npos; at = text.find(key.first, at)) {
			text.replace(at, key.first.size(), key.second);
		}
	}
	return text;
}

struct LoopProgram {
	const char *visual; // a script of the engine's language that builds and calls the graph
	const char *script;
	const char *lua;
};

// What the three visual programs share: graph-building helpers and the host.
const char *const VISUAL_HELPERS = R"ZV(
var vs = VisualScript.new()
func node(id, n):
	vs.add_node("run", id, n)
	return n
func getter(id, name):
	var g = VisualScriptVariableGet.new()
	g.set_variable(name)
	return node(id, g)
func setter(id, name):
	var g = VisualScriptVariableSet.new()
	g.set_variable(name)
	return node(id, g)
func operator(id, op):
	var o = VisualScriptOperator.new()
	o.set_operator(op)
	return node(id, o)
func host(setup):
	var o = Reference.new()
	o.set_script(vs)
	for k in setup:
		o.set(k, setup[k])
	if $RUN:
		o.call("run")
	return o.get("s")
)ZV";

// while i < n: s += i (or sin(i)); i += 1
const char *const VISUAL_WHILE = R"ZV(
func while_graph(with_sin):
	vs.add_function("run")
	vs.add_variable("i", 0)
	vs.add_variable("s", 0.0 if with_sin else 0)
	vs.add_variable("n", 0)
	node(1, VisualScriptFunction.new())
	node(2, VisualScriptWhile.new())
	operator(3, 2)
	getter(4, "i")
	getter(5, "n")
	setter(6, "s")
	operator(7, 6)
	getter(8, "s")
	getter(9, "i")
	setter(10, "i")
	operator(11, 6)
	getter(12, "i")
	vs.sequence_connect("run", 1, 0, 2)
	vs.sequence_connect("run", 2, 0, 6)
	vs.sequence_connect("run", 6, 0, 10)
	vs.data_connect("run", 4, 0, 3, 0)
	vs.data_connect("run", 5, 0, 3, 1)
	vs.data_connect("run", 3, 0, 2, 0)
	vs.data_connect("run", 8, 0, 7, 0)
	vs.data_connect("run", 7, 0, 6, 0)
	vs.data_connect("run", 12, 0, 11, 0)
	vs.data_connect("run", 11, 0, 10, 0)
	vs.get_node("run", 11).set_default_input_value(1, 1)
	if with_sin:
		var f = VisualScriptBuiltinFunc.new()
		node(13, f)
		vs.data_connect("run", 9, 0, 13, 0)
		vs.data_connect("run", 13, 0, 7, 1)
	else:
		vs.data_connect("run", 9, 0, 7, 1)
)ZV";

const LoopProgram WHILE_PROGRAM = {
	R"ZV(extends SceneTree
__HELPERS__
__WHILE__
func _init():
	while_graph(false)
	print(host({ "n": $N }))
	quit()
)ZV",
	R"ZV(extends SceneTree
var i = 0
var s = 0
var n = $N
func _init():
	if $RUN:
		while i < n:
			s += i
			i += 1
	print(s)
	quit()
)ZV",
	R"LUA(local t = { i = 0, s = 0, n = $N }
if $RUN then
	while t.i < t.n do
		t.s = t.s + t.i
		t.i = t.i + 1
	end
end
print(t.s)
)LUA",
};

const LoopProgram SIN_PROGRAM = {
	R"ZV(extends SceneTree
__HELPERS__
__WHILE__
func _init():
	while_graph(true)
	print("%.6f" % host({ "n": $N }))
	quit()
)ZV",
	R"ZV(extends SceneTree
var i = 0
var s = 0.0
var n = $N
func _init():
	if $RUN:
		while i < n:
			s += sin(i)
			i += 1
	print("%.6f" % s)
	quit()
)ZV",
	R"LUA(local t = { i = 0, s = 0.0, n = $N }
if $RUN then
	while t.i < t.n do
		t.s = t.s + math.sin(t.i)
		t.i = t.i + 1
	end
end
print(string.format("%.6f", t.s))
)LUA",
};

const LoopProgram ITERATOR_PROGRAM = {
	R"ZV(extends SceneTree
__HELPERS__
func _init():
	vs.add_function("run")
	vs.add_variable("s", 0)
	vs.add_variable("a", [])
	node(1, VisualScriptFunction.new())
	node(2, VisualScriptIterator.new())
	getter(3, "a")
	setter(4, "s")
	operator(5, 6)
	getter(6, "s")
	vs.sequence_connect("run", 1, 0, 2)
	vs.sequence_connect("run", 2, 0, 4)
	vs.data_connect("run", 3, 0, 2, 0)
	vs.data_connect("run", 6, 0, 5, 0)
	vs.data_connect("run", 2, 0, 5, 1)
	vs.data_connect("run", 5, 0, 4, 0)
	var a = []
	a.resize($N)
	for k in range($N):
		a[k] = k
	print(host({ "a": a }))
	quit()
)ZV",
	R"ZV(extends SceneTree
var s = 0
func _init():
	var a = []
	a.resize($N)
	for k in range($N):
		a[k] = k
	if $RUN:
		for x in a:
			s += x
	print(s)
	quit()
)ZV",
	R"LUA(local a = {}
for k = 1, $N do a[k] = k - 1 end
local t = { s = 0 }
if $RUN then
	for _, x in ipairs(a) do
		t.s = t.s + x
	end
end
print(t.s)
)LUA",
};

std::string visual_text(const char *p_text) {
	std::string text = p_text;
	const std::pair<std::string, const char *> parts[2] = { { "__HELPERS__", VISUAL_HELPERS }, { "__WHILE__", VISUAL_WHILE } };
	for (const auto &part : parts) {
		const size_t at = text.find(part.first);
		if (at != std::string::npos) {
			text.replace(at, part.first.size(), part.second);
		}
	}
	return text;
}

double median_of(std::vector<double> p_values) {
	return p_values.empty() ? 0.0 : median(std::move(p_values));
}

void run_loop_program(benchmark::State &p_state, const LoopProgram &p_program, const char *p_name) {
	const std::string texts[3] = { visual_text(p_program.visual), p_program.script, p_program.lua };
	const char *const files[3] = { "visual.zv", "script.zv", "loop.lua" };
	std::vector<double> on[3], off[3];
	std::string sums[3];
	for (auto _ : p_state) {
		for (int round = 0; round < LOOP_ROUNDS; round++) {
			for (int lang = 0; lang < 3; lang++) {
				const std::string file = std::string(p_name) + "_" + files[lang];
				const ProcessRun run = run_program(file, program_text(texts[lang].c_str(), true));
				on[lang].push_back(run.cpu);
				sums[lang] = run.last_line;
				off[lang].push_back(run_program(file, program_text(texts[lang].c_str(), false)).cpu);
			}
		}
	}
	double loop[3];
	for (int lang = 0; lang < 3; lang++) {
		loop[lang] = std::max(median_of(on[lang]) - median_of(off[lang]), 1e-6);
	}
	p_state.SetIterationTime(loop[0]);
	p_state.counters["visual_ms"] = loop[0] * 1000.0;
	p_state.counters["zvscript_ms"] = loop[1] * 1000.0;
	p_state.counters["lua_ms"] = loop[2] * 1000.0;
	p_state.counters["startup_ms"] = median_of(off[0]) * 1000.0;
	p_state.counters["ratio_zvscript"] = loop[0] / loop[1];
	p_state.counters["ratio_lua"] = loop[0] / loop[2];
	const bool same = !sums[0].empty() && sums[0] == sums[1] && sums[0] == sums[2];
	p_state.counters["checksums_match"] = same ? 1 : 0;
	if (!same) {
		p_state.SetLabel("checksums differ: visual '" + sums[0] + "' script '" + sums[1] + "' lua '" + sums[2] + "'");
	}
}

void BM_VisualWhileLoop(benchmark::State &p_state) {
	run_loop_program(p_state, WHILE_PROGRAM, "while");
}
BENCHMARK(BM_VisualWhileLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VisualIteratorSum(benchmark::State &p_state) {
	run_loop_program(p_state, ITERATOR_PROGRAM, "iterator");
}
BENCHMARK(BM_VisualIteratorSum)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VisualSinLoop(benchmark::State &p_state) {
	run_loop_program(p_state, SIN_PROGRAM, "sin");
}
BENCHMARK(BM_VisualSinLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Frame waits, a process each ----

// 100 frames; in each, 1,000 calls of a function that waits for the next idle frame and
// then counts itself through a method of the host. The visual function is an entry
// node, a frame wait and an expression node calling "bump"; the script language's is
// "yield(self, \"idle_frame\")" and the same call. With $RUN false nothing is called.
const char *const VISUAL_WAITS = R"ZV(extends SceneTree

var o
var rounds = 0
var resumed = 0

func _init():
	var vs = VisualScript.new()
	vs.add_function("w")
	var e = VisualScriptFunction.new()
	e.set("argument_count", 1)
	vs.add_node("w", 1, e)
	vs.add_node("w", 2, VisualScriptYield.new())
	var x = VisualScriptExpression.new()
	x.set("input_count", 1)
	x.set("expression", "a.bump()")
	x.set("sequenced", true)
	vs.add_node("w", 3, x)
	vs.sequence_connect("w", 1, 0, 2)
	vs.sequence_connect("w", 2, 0, 3)
	vs.data_connect("w", 1, 0, 3, 0)
	o = Reference.new()
	o.set_script(vs)

func bump():
	resumed += 1

func _idle(delta):
	if rounds == 100:
		print(resumed)
		quit()
		return
	rounds += 1
	if $RUN:
		for i in range(1000):
			o.call("w", self)
)ZV";

const char *const SCRIPT_WAITS = R"ZV(extends SceneTree

var rounds = 0
var resumed = 0

func bump():
	resumed += 1

func w():
	yield(self, "idle_frame")
	bump()

func _idle(delta):
	if rounds == 100:
		print(resumed)
		quit()
		return
	rounds += 1
	if $RUN:
		for i in range(1000):
			w()
)ZV";

void BM_VisualFrameWaits(benchmark::State &p_state) {
	const char *const texts[2] = { VISUAL_WAITS, SCRIPT_WAITS };
	const char *const files[2] = { "waits_visual.zv", "waits_script.zv" };
	std::vector<double> on[2], off[2];
	std::string counts[2];
	for (auto _ : p_state) {
		for (int round = 0; round < LOOP_ROUNDS; round++) {
			for (int lang = 0; lang < 2; lang++) {
				const ProcessRun run = run_program(files[lang], program_text(texts[lang], true));
				on[lang].push_back(run.cpu);
				counts[lang] = run.last_line;
				off[lang].push_back(run_program(files[lang], program_text(texts[lang], false)).cpu);
			}
		}
	}
	double waits[2];
	for (int lang = 0; lang < 2; lang++) {
		waits[lang] = std::max(median_of(on[lang]) - median_of(off[lang]), 1e-6);
	}
	p_state.SetIterationTime(waits[0]);
	p_state.counters["visual_ms"] = waits[0] * 1000.0;
	p_state.counters["zvscript_ms"] = waits[1] * 1000.0;
	p_state.counters["ratio_zvscript"] = waits[0] / waits[1];
	const bool same = counts[0] == "100000" && counts[1] == "100000";
	p_state.counters["counts_match"] = same ? 1 : 0;
	if (!same) {
		p_state.SetLabel("resumptions: visual '" + counts[0] + "' script '" + counts[1] + "'");
	}
}
BENCHMARK(BM_VisualFrameWaits)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The catalogue ----

void BM_CatalogueRegistration(benchmark::State &p_state) {
	nodes_up();
	VisualScriptLanguage *kept = VisualScriptLanguage::get_singleton();
	(void)kept;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		VisualScriptLanguage *language = new_object<VisualScriptLanguage>();
		p_state.ResumeTiming();
		register_visual_script_nodes();
		p_state.PauseTiming();
		free_object(language);
		VisualScriptConstructor::clear_constructor_map();
		p_state.ResumeTiming();
	}
	// The other rows read the language singleton: one stays for them.
	if (!VisualScriptLanguage::get_singleton()) {
		new_object<VisualScriptLanguage>();
	}
}
BENCHMARK(BM_CatalogueRegistration);

// What the start of every process pays for the call family's paths (one per built-in
// method of every value type), beside the catalogue's.
void BM_CallPathRegistration(benchmark::State &p_state) {
	nodes_up();
	for (auto _ : p_state) {
		p_state.PauseTiming();
		VisualScriptLanguage *language = new_object<VisualScriptLanguage>();
		p_state.ResumeTiming();
		register_visual_script_func_nodes();
		p_state.PauseTiming();
		free_object(language);
		p_state.ResumeTiming();
	}
	if (!VisualScriptLanguage::get_singleton()) {
		new_object<VisualScriptLanguage>();
	}
}
BENCHMARK(BM_CallPathRegistration);

void BM_CatalogueNamesInStdMap(benchmark::State &p_state) {
	nodes_up();
	std::vector<std::string> names;
	{
		VisualScriptLanguage *language = new_object<VisualScriptLanguage>();
		register_visual_script_nodes();
		List<String> registered;
		language->get_registered_node_names(&registered);
		for (const List<String>::Element *E = registered.front(); E; E = E->next()) {
			names.push_back(E->get().utf8().get_data());
		}
		free_object(language);
		VisualScriptConstructor::clear_constructor_map();
		if (!VisualScriptLanguage::get_singleton()) {
			new_object<VisualScriptLanguage>();
		}
	}
	// In the registration's order: the fixed names first, then the constructors'.
	std::stable_partition(names.begin(), names.end(),
			[](const std::string &p_name) { return p_name.rfind("functions/constructors/", 0) != 0; });
	typedef Ref<VisualScriptNode> (*Creator)(const String &);
	for (auto _ : p_state) {
		std::map<std::string, Creator> map;
		for (const std::string &name : names) {
			map.emplace(name, &create_constructor_node);
		}
		benchmark::DoNotOptimize(map.size());
	}
	p_state.counters["names"] = double(names.size());
}
BENCHMARK(BM_CatalogueNamesInStdMap);

// A fairer reference beside the one above: the work the registration must do, with the
// standard library's containers. The value type is asked for each type's constructor
// list, the names are built as std::string, each signature is copied into a std::map
// entry, and every name (fixed and built) goes into a std::map of creators.
void BM_CatalogueWorkInStdMap(benchmark::State &p_state) {
	nodes_up();
	std::vector<std::string> fixed;
	{
		VisualScriptLanguage *language = new_object<VisualScriptLanguage>();
		register_visual_script_nodes();
		List<String> registered;
		language->get_registered_node_names(&registered);
		for (const List<String>::Element *E = registered.front(); E; E = E->next()) {
			const std::string name = E->get().utf8().get_data();
			if (name.rfind("functions/constructors/", 0) != 0) {
				fixed.push_back(name);
			}
		}
		free_object(language);
		VisualScriptConstructor::clear_constructor_map();
		if (!VisualScriptLanguage::get_singleton()) {
			new_object<VisualScriptLanguage>();
		}
	}
	typedef Ref<VisualScriptNode> (*Creator)(const String &);
	size_t names = 0;
	std::map<std::string, Creator> registry;
	std::map<std::string, VisualScriptConstructor::ConstructorEntry> constructors;
	for (auto _ : p_state) {
		// Timed as the registration row times itself: making and freeing the tables are
		// left out, as its language object's are.
		p_state.PauseTiming();
		registry.clear();
		constructors.clear();
		p_state.ResumeTiming();
		for (const std::string &name : fixed) {
			registry.emplace(name, &create_constructor_node);
		}
		std::string type_names[Variant::VARIANT_MAX];
		for (int t = 0; t < Variant::VARIANT_MAX; t++) {
			type_names[t] = Variant::get_type_name(t).utf8().get_data();
		}
		for (int t = 1; t < Variant::VARIANT_MAX; t++) {
			List<MethodSignature> list;
			Variant::get_constructor_list(Variant::Type(t), &list);
			const std::string type_prefix = "functions/constructors/" + type_names[t] + "(";
			for (const List<MethodSignature>::Element *E = list.front(); E; E = E->next()) {
				const List<PropertyInfo> &arguments = E->get().arguments;
				if (arguments.size() == 0) {
					continue;
				}
				std::string name = type_prefix;
				if (arguments.size() == 1) {
					name += type_names[arguments.front()->get().type];
				} else {
					for (const List<PropertyInfo>::Element *A = arguments.front(); A; A = A->next()) {
						if (A != arguments.front()) {
							name += ", ";
						}
						name += A->get().name.utf8().get_data();
					}
				}
				name += ")";
				VisualScriptConstructor::ConstructorEntry &entry = constructors[name];
				entry.type = Variant::Type(t);
				entry.constructor = E->get();
				registry.emplace(name, &create_constructor_node);
			}
		}
		names = registry.size();
		benchmark::DoNotOptimize(constructors.size());
	}
	p_state.counters["names"] = double(names);
}
BENCHMARK(BM_CatalogueWorkInStdMap);

// ---- Calls and properties ----

constexpr int FRAME_NODES = 1000;
constexpr double FRAME_DELTA = 1.0 / 60.0;

// Moves itself by delta * speed along x in its own notification.
class BenchMover : public Node2D {
	ZARVO_CLASS(BenchMover, Node2D);

public:
	// As the tree would hand it each frame.
	double delta = FRAME_DELTA;
	double speed = 3.0;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			Vector2 position = get_position();
			position.x += real_t(delta * speed);
			set_position(position);
		}
	}
};

// Beside it, a fairer reference: the same move made by name with values, as the visual
// nodes must make it and nothing more: the speed read as a value, delta * speed by the
// value operator, the property read with Object::get, its member x read with get_named,
// the sum by the value operator, x written back with set_named and the property with
// Object::set. Reached as the native mover is, in its own notification.
class BenchByNameMover : public Node2D {
	ZARVO_CLASS(BenchByNameMover, Node2D);

public:
	double delta = FRAME_DELTA;
	Variant speed = 3.0;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PROCESS) {
			return;
		}
		static const StringName position_name("position");
		static const StringName x_name("x");
		const Variant step = delta;
		const Variant factor = speed;
		bool valid;
		Variant amount;
		Variant::apply_operator(Variant::OP_MULTIPLY, step, factor, amount, valid);
		Variant current = get(position_name, &valid);
		const Variant part = current.get_named(x_name, &valid);
		Variant sum;
		Variant::apply_operator(Variant::OP_ADD, part, amount, sum, valid);
		current.set_named(x_name, sum, &valid);
		set(position_name, current, &valid);
	}
};

// A counter's method of one argument, for the call rows.
class BenchCallTarget : public Node2D {
	ZARVO_CLASS(BenchCallTarget, Node2D);

public:
	int64_t total = 0;
	void take(int64_t p_value) { total += p_value; }

protected:
	static void register_methods() { ClassDB::bind_method("take", &BenchCallTarget::take); }
};

void calls_up() {
	static bool up = false;
	if (!up) {
		up = true;
		nodes_up();
		ClassDB::register_class<VisualScriptFunctionCall>();
		ClassDB::register_class<VisualScriptPropertySet>();
		// The script language resolves the base classes by name.
		ClassDB::register_class<Node>();
		ClassDB::register_virtual_class<CanvasItem>();
		ClassDB::register_class<Node2D>();
		ClassDB::register_class<BenchMover>();
		ClassDB::register_class<BenchByNameMover>();
		ClassDB::register_class<BenchCallTarget>();
		// The language named the classes it knew at its start: again for these.
		ZVScriptLanguage::get_singleton()->init();
	}
}

// _process(delta): position.x += delta * speed.
Ref<VisualScript> mover_script() {
	Ref<VisualScript> s;
	s.create_new();
	s->set_instance_base_type("Node2D");
	s->add_variable("speed", 3.0);
	s->add_function("_process");
	Ref<VisualScriptFunction> entry;
	entry.create_new();
	s->add_node("_process", 1, entry);
	entry->set("argument_count", 1);
	Ref<VisualScriptVariableGet> speed;
	speed.create_new();
	speed->set_variable("speed");
	Ref<VisualScriptOperator> times;
	times.create_new();
	times->set_operator(Variant::OP_MULTIPLY);
	Ref<VisualScriptPropertySet> move;
	move.create_new();
	move->set_property("position");
	move->set_index("x");
	move->set_assign_op(VisualScriptPropertySet::ASSIGN_OP_ADD);
	s->add_node("_process", 2, speed);
	s->add_node("_process", 3, times);
	s->add_node("_process", 4, move);
	s->sequence_connect("_process", 1, 0, 4);
	s->data_connect("_process", 1, 0, 3, 0);
	s->data_connect("_process", 2, 0, 3, 1);
	s->data_connect("_process", 3, 0, 4, 0);
	return s;
}

// 1,000 nodes of class T given p_script (none: a native mover), stepped one frame per
// iteration; checks that the first moved by delta * speed per frame.
template <class T>
void run_frames(benchmark::State &p_state, const RefPtr &p_script) {
	std::vector<T *> nodes;
	for (int i = 0; i < FRAME_NODES; i++) {
		T *node = new_object<T>();
		node->post_initialize();
		if (p_script.get()) {
			node->set_script(p_script);
		}
		nodes.push_back(node);
	}
	int64_t frames = 0;
	for (auto _ : p_state) {
		for (T *node : nodes) {
			// A script gets delta as a node's process notification hands it on; outside a
			// tree there is no frame time to read.
			ScriptInstance *si = node->get_script_instance();
			if (si) {
				si->call_process_levels(false, FRAME_DELTA);
			} else {
				node->notification(Node::NOTIFICATION_PROCESS);
			}
		}
		frames++;
	}
	const double expected = double(frames) * FRAME_DELTA * 3.0;
	const double moved = nodes[0]->get_position().x;
	if (std::abs(moved - expected) > 1e-3 * std::max(1.0, expected)) {
		p_state.SkipWithError("the nodes did not move by delta * speed");
	}
	for (T *node : nodes) {
		free_object(node);
	}
}

void BM_VisualProcessFrame(benchmark::State &p_state) {
	calls_up();
	Ref<VisualScript> s = mover_script();
	run_frames<Node2D>(p_state, RefPtr::share(s.ptr()));
}
BENCHMARK(BM_VisualProcessFrame);

void BM_NativeProcessFrame(benchmark::State &p_state) {
	calls_up();
	run_frames<BenchMover>(p_state, RefPtr());
}
BENCHMARK(BM_NativeProcessFrame);

void BM_ByNameProcessFrame(benchmark::State &p_state) {
	calls_up();
	run_frames<BenchByNameMover>(p_state, RefPtr());
}
BENCHMARK(BM_ByNameProcessFrame);

// And a fairer reference for the whole visual frame: the mover's graph (the entry, the
// speed read, delta * speed, the move) run by the reference executor, the move made by name
// as BenchByNameMover makes it, on the script instance's owner.
class ReferenceMoveX : public reference::Node {
public:
	Object *owner = nullptr;
	int step(const Variant **p_inputs, Variant **, reference::NI::StartMode, Variant *, Variant::CallError &,
			String &) override {
		static const StringName position_name("position");
		static const StringName x_name("x");
		bool valid;
		Variant current = owner->get(position_name, &valid);
		const Variant part = current.get_named(x_name, &valid);
		Variant sum;
		Variant::apply_operator(Variant::OP_ADD, part, *p_inputs[0], sum, valid);
		current.set_named(x_name, sum, &valid);
		owner->set(position_name, current, &valid);
		return 0;
	}
};

void BM_ReferenceExecutorMoveFrame(benchmark::State &p_state) {
	calls_up();
	Ref<VisualScript> s = mover_script();
	Node2D *model = new_object<Node2D>();
	model->post_initialize();
	model->set_script(RefPtr::share(s.ptr()));
	const VisualScriptInstance *visual = static_cast<VisualScriptInstance *>(model->get_script_instance());
	const VisualScriptInstance::Function &f = visual->get_functions().front()->get();
	if (f.max_stack < 4) {
		p_state.SkipWithError("the visual layout has fewer slots");
	}
	// Slots: 0 the argument, 1 delta passed on, 2 the speed, 3 the product.
	std::vector<Node2D *> nodes;
	std::vector<Variant> speeds(FRAME_NODES, Variant(3.0));
	for (int i = 0; i < FRAME_NODES; i++) {
		Node2D *node = new_object<Node2D>();
		node->post_initialize();
		reference::Instance *si = new_object<reference::Instance>();
		si->owner = node;
		si->function = StringName("_process");
		si->lay_out_as(f);
		reference::Entry *entry = new reference::Entry;
		entry->output_count = 1;
		entry->ports[0] = 1;
		ReferenceGet *speed = new ReferenceGet;
		speed->value = &speeds[size_t(i)];
		speed->output_count = 1;
		speed->ports[0] = 2;
		ReferenceOperator *times = new ReferenceOperator;
		times->op = Variant::OP_MULTIPLY;
		times->input_count = 2;
		times->output_count = 1;
		times->ports[0] = 1;
		times->ports[1] = 2;
		times->ports[2] = 3;
		ReferenceMoveX *move = new ReferenceMoveX;
		move->owner = node;
		move->sequence_index = 1;
		move->input_count = 1;
		move->ports[0] = 3;
		move->reads = { speed, times };
		entry->next = move;
		si->nodes = { entry, move };
		si->data_nodes = { speed, times };
		node->set_script_instance(si);
		nodes.push_back(node);
	}
	free_object(model);
	int64_t frames = 0;
	for (auto _ : p_state) {
		for (Node2D *node : nodes) {
			node->get_script_instance()->call_process_levels(false, FRAME_DELTA);
		}
		frames++;
	}
	const double expected = double(frames) * FRAME_DELTA * 3.0;
	const double moved = nodes[0]->get_position().x;
	if (std::abs(moved - expected) > 1e-3 * std::max(1.0, expected)) {
		p_state.SkipWithError("the nodes did not move by delta * speed");
	}
	for (Node2D *node : nodes) {
		free_object(node);
	}
}
BENCHMARK(BM_ReferenceExecutorMoveFrame);

void BM_ZVScriptProcessFrame(benchmark::State &p_state) {
	calls_up();
	Ref<ZVScript> script = zv_compiled("extends Node2D\nvar speed = 3.0\nfunc _process(delta):\n\tposition.x += delta * speed\n");
	if (script.is_null()) {
		p_state.SkipWithError("the script did not compile");
		return;
	}
	run_frames<Node2D>(p_state, RefPtr::share(script.ptr()));
}
BENCHMARK(BM_ZVScriptProcessFrame);

constexpr int CALLS = 1000;

void BM_VisualCallNodes(benchmark::State &p_state) {
	calls_up();
	Ref<VisualScript> s;
	s.create_new();
	s->set_instance_base_type("BenchCallTarget");
	s->add_function("run");
	Ref<VisualScriptFunction> entry;
	entry.create_new();
	entry->stack_size = CALLS + 1;
	s->add_node("run", 1, entry);
	for (int i = 0; i < CALLS; i++) {
		Ref<VisualScriptFunctionCall> call;
		call.create_new();
		s->add_node("run", i + 2, call);
		call->set_function("take");
		call->set_default_input_value(0, 1);
		s->sequence_connect("run", i + 1, 0, i + 2);
	}
	BenchCallTarget *o = new_object<BenchCallTarget>();
	o->post_initialize();
	o->set_script(RefPtr::share(s.ptr()));
	const StringName run("run");
	int64_t rounds = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < CALLS; i++) {
			benchmark::DoNotOptimize(o->call(run));
		}
		rounds++;
	}
	if (o->total != rounds * CALLS * CALLS) {
		p_state.SkipWithError("the call nodes did not make every call");
	}
	free_object(o);
}
BENCHMARK(BM_VisualCallNodes)->Unit(benchmark::kMillisecond);

void BM_ZVScriptCalls(benchmark::State &p_state) {
	calls_up();
	std::string source = "extends BenchCallTarget\nfunc run():\n";
	for (int i = 0; i < CALLS; i++) {
		source += "\ttake(1)\n";
	}
	Ref<ZVScript> script = zv_compiled(source);
	if (script.is_null()) {
		p_state.SkipWithError("the script did not compile");
		return;
	}
	BenchCallTarget *o = new_object<BenchCallTarget>();
	o->post_initialize();
	o->set_script(RefPtr::share(script.ptr()));
	const StringName run("run");
	int64_t rounds = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < CALLS; i++) {
			benchmark::DoNotOptimize(o->call(run));
		}
		rounds++;
	}
	if (o->total != rounds * CALLS * CALLS) {
		p_state.SkipWithError("the script did not make every call");
	}
	free_object(o);
}
BENCHMARK(BM_ZVScriptCalls)->Unit(benchmark::kMillisecond);

int64_t lua_total = 0;

int lua_take(lua_State *L) {
	lua_total += lua_tointeger(L, 1);
	return 0;
}

void BM_LuaCCalls(benchmark::State &p_state) {
	std::string source = "function run()\n";
	for (int i = 0; i < CALLS; i++) {
		source += "take(1)\n";
	}
	source += "end\n";
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	lua_register(L, "take", lua_take);
	if (luaL_dostring(L, source.c_str()) != 0) {
		p_state.SkipWithError("the Lua chunk did not load");
		lua_close(L);
		return;
	}
	lua_total = 0;
	int64_t rounds = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < CALLS; i++) {
			lua_getglobal(L, "run");
			benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
		}
		rounds++;
	}
	if (lua_total != rounds * CALLS * CALLS) {
		p_state.SkipWithError("Lua did not make every call");
	}
	lua_close(L);
}
BENCHMARK(BM_LuaCCalls)->Unit(benchmark::kMillisecond);

} // namespace
