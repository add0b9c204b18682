#include <benchmark/benchmark.h>

#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/bench_visual_script_reference_executor.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/zvscript/zvscript.h"
#include "scene/scene_string_names.h"

// Calls of visual script functions through Object::call against Lua 5.4 doing the same
// work through lua_pcall, in the same run: an empty function (also against an empty
// function of the engine's own script language), a chain of 100 sequenced
// nodes that do nothing, and a frame of 1,000 objects whose "_process" steps five such
// nodes, against the same objects making five plain C++ calls. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// medians' CPU times.

namespace {

// A sequenced node whose step does nothing and leaves by its one output.
class BenchNoOpNode : public VisualScriptNode {
	ZARVO_CLASS(BenchNoOpNode, VisualScriptNode);

public:
	class Instance : public VisualScriptNodeInstance {
	public:
		int step(const Variant **, Variant **, StartMode, Variant *, Variant::CallError &, String &) override { return 0; }
	};

	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int) const override { return String(); }
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
	PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
	String get_caption() const override { return "NoOp"; }
	String get_category() const override { return "bench"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *) override { return new_object<Instance>(); }
};

struct Engine {
	VisualScriptLanguage *language = nullptr;
	Engine() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<VisualScript>();
		ClassDB::register_virtual_class<VisualScriptNode>();
		ClassDB::register_class<VisualScriptFunctionState>();
		ClassDB::register_class<VisualScriptFunction>();
		ClassDB::register_class<BenchNoOpNode>();
		language = new_object<VisualScriptLanguage>();
		register_zvscript_types();
		ZVScriptLanguage::get_singleton()->init();
	}
};

Engine &engine() {
	static Engine e;
	return e;
}

// A script whose function p_name runs its entry node and then p_nodes no-op nodes.
Ref<VisualScript> chain_script(const char *p_name, int p_nodes, int p_arguments) {
	engine();
	Ref<VisualScript> script;
	script.create_new();
	script->add_function(p_name);
	Ref<VisualScriptFunction> entry;
	entry.create_new();
	entry->set("argument_count", p_arguments);
	script->add_node(p_name, 1, entry);
	for (int i = 0; i < p_nodes; i++) {
		Ref<BenchNoOpNode> n;
		n.create_new();
		script->add_node(p_name, i + 2, n);
		script->sequence_connect(p_name, i + 1, 0, i + 2);
	}
	return script;
}

Object *owner_of(const Ref<VisualScript> &p_script) {
	Object *o = new_object<Object>();
	o->post_initialize();
	o->set_script(RefPtr::share(p_script.ptr()));
	return o;
}

void BM_VisualEmptyFunction(benchmark::State &state) {
	Ref<VisualScript> script = chain_script("run", 0, 0);
	Object *o = owner_of(script);
	const StringName run("run");
	for (auto _ : state) {
		benchmark::DoNotOptimize(o->call(run));
	}
	free_object(o);
}
BENCHMARK(BM_VisualEmptyFunction);

void BM_ZVScriptEmptyFunction(benchmark::State &state) {
	engine();
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code("extends Object\n\nfunc run():\n\tpass\n");
	if (script->reload() != OK) {
		state.SkipWithError("the script did not compile");
		return;
	}
	Object *o = new_object<Object>();
	o->post_initialize();
	o->set_script(RefPtr::share(script.ptr()));
	const StringName run("run");
	for (auto _ : state) {
		benchmark::DoNotOptimize(o->call(run));
	}
	free_object(o);
}
BENCHMARK(BM_ZVScriptEmptyFunction);

void BM_VisualHundredNodes(benchmark::State &state) {
	Ref<VisualScript> script = chain_script("run", 100, 0);
	Object *o = owner_of(script);
	const StringName run("run");
	for (auto _ : state) {
		benchmark::DoNotOptimize(o->call(run));
	}
	free_object(o);
}
BENCHMARK(BM_VisualHundredNodes);

int lua_noop(lua_State *) {
	return 0;
}

lua_State *lua_with(const std::string &p_source) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	lua_register(L, "f", &lua_noop);
	luaL_dostring(L, p_source.c_str());
	return L;
}

void BM_LuaEmptyFunction(benchmark::State &state) {
	lua_State *L = lua_with("function run() end");
	for (auto _ : state) {
		lua_getglobal(L, "run");
		benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
	}
	lua_close(L);
}
BENCHMARK(BM_LuaEmptyFunction);

void BM_LuaHundredCFunctions(benchmark::State &state) {
	std::string source = "function run()\n";
	for (int i = 0; i < 100; i++) {
		source += " f()\n";
	}
	source += "end";
	lua_State *L = lua_with(source);
	for (auto _ : state) {
		lua_getglobal(L, "run");
		benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
	}
	lua_close(L);
}
BENCHMARK(BM_LuaHundredCFunctions);

const int FRAME_OBJECTS = 1000;

void BM_VisualProcessFrame(benchmark::State &state) {
	Ref<VisualScript> script = chain_script("_process", 5, 1);
	std::vector<Object *> objects;
	for (int i = 0; i < FRAME_OBJECTS; i++) {
		objects.push_back(owner_of(script));
	}
	const StringName process("_process");
	const Variant delta = 0.016;
	for (auto _ : state) {
		for (Object *o : objects) {
			benchmark::DoNotOptimize(o->call(process, delta));
		}
	}
	for (Object *o : objects) {
		free_object(o);
	}
}
BENCHMARK(BM_VisualProcessFrame);

// Beside it, a fairer reference: the same 1,000 objects called through Object::call, each
// with a script instance whose "_process" does only what the visual function's call must do
// by its rules (bench/bench_visual_script_reference_executor.h), over six nodes laid out as the
// visual graph's: the entry and five no-op nodes.
void BM_ReferenceExecutorProcessFrame(benchmark::State &state) {
	Ref<VisualScript> script = chain_script("_process", 5, 1);
	// The visual function's own sizes, so that both calls lay out and clear the same memory.
	Object *model = owner_of(script);
	const VisualScriptInstance *visual = static_cast<VisualScriptInstance *>(model->get_script_instance());
	const VisualScriptInstance::Function &f = visual->get_functions().front()->get();
	std::vector<Object *> objects;
	for (int i = 0; i < FRAME_OBJECTS; i++) {
		Object *o = new_object<Object>();
		o->post_initialize();
		visual_script_reference::Instance *si = new_object<visual_script_reference::Instance>();
		si->function = StringName("_process");
		si->lay_out_as(f);
		for (int n = 0; n < 6; n++) {
			visual_script_reference::Node *step = n == 0 ? static_cast<visual_script_reference::Node *>(new visual_script_reference::Entry)
														 : new visual_script_reference::NoOp;
			step->sequence_index = n;
			if (n == 0) {
				// The argument goes to the slot of unconnected outputs.
				step->output_count = f.argument_count;
				step->ports[0] = f.trash_pos;
			}
			if (!si->nodes.empty()) {
				si->nodes.back()->next = step;
			}
			si->nodes.push_back(step);
		}
		o->set_script_instance(si);
		objects.push_back(o);
	}
	free_object(model);
	const StringName process("_process");
	const Variant delta = 0.016;
	for (auto _ : state) {
		for (Object *o : objects) {
			benchmark::DoNotOptimize(o->call(process, delta));
		}
	}
	for (Object *o : objects) {
		free_object(o);
	}
}
BENCHMARK(BM_ReferenceExecutorProcessFrame);

// The reference: objects of a C++ class whose bound "_process" makes the five calls,
// reached the same way, through Object::call, and calling through a virtual function as
// the executor calls the nodes' steps.
class Step {
public:
	virtual int run() { return 0; }
	virtual ~Step() {}
};

class BenchCppProcessor : public Object {
	ZARVO_CLASS(BenchCppProcessor, Object);

public:
	Step *steps[5] = {};
	void _process(double p_delta) {
		(void)p_delta;
		for (Step *s : steps) {
			benchmark::DoNotOptimize(s->run());
		}
	}

protected:
	static void register_methods() { ClassDB::bind_method("_process", &BenchCppProcessor::_process); }
};

void BM_CppProcessFrame(benchmark::State &state) {
	engine();
	ClassDB::register_class<BenchCppProcessor>();
	std::vector<Step *> steps;
	std::vector<BenchCppProcessor *> objects;
	for (int i = 0; i < FRAME_OBJECTS; i++) {
		BenchCppProcessor *o = new_object<BenchCppProcessor>();
		o->post_initialize();
		for (Step *&s : o->steps) {
			s = new Step;
			steps.push_back(s);
		}
		objects.push_back(o);
	}
	const StringName process("_process");
	const Variant delta = 0.016;
	for (auto _ : state) {
		for (BenchCppProcessor *o : objects) {
			benchmark::DoNotOptimize(o->call(process, delta));
		}
	}
	for (BenchCppProcessor *o : objects) {
		free_object(o);
	}
	for (Step *s : steps) {
		delete s;
	}
}
BENCHMARK(BM_CppProcessFrame);

} // namespace
