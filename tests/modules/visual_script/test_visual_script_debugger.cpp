// What a script debugger sees of a visual script that broke: the error, the levels of
// the running calls with their node, ports and working memory, the script's variables,
// and the single level of a graph that cannot run.

#include "modules/visual_script/visual_script_language.h"
#include "tests/core/script_debugger_stub.h"
#include "tests/modules/visual_script/visual_script_run_nodes.h"
#include "tests/modules/visual_script/visual_script_test_support.h"

using namespace visual_script_test;

namespace {

// Checks what a script debugger can ask the visual script language while a script is stopped.
// BreakWatcher stands in for the debugger: the language calls its debug() at a break, and it
// copies the answers into plain strings that the test compares afterwards. One test fails inside a
// nested call and expects two levels, the other attaches a script whose function has no entry node
// and expects a single level without a function or node. The fixture builds the graphs from run
// nodes whose step is a lambda.
typedef VisualScriptNodeInstance NI;

// Reads everything the language answers while stopped.
class BreakWatcher : public QuietScriptDebugger {
public:
	int breaks = 0;
	bool can_continue = true;
	std::string error;
	std::vector<std::string> levels; // "function@source:line"
	std::vector<std::string> locals; // of level 0, "name=value"
	std::vector<std::string> members;

	// Runs while the broken call is still on the stack. The answers have to be copied now, because
	// the language drops the levels once the calls return.
	void debug(ScriptLanguage *p_lang, bool p_can_continue, bool) override {
		breaks++;
		can_continue = p_can_continue;
		error = text(p_lang->debug_get_error());
		levels.clear();
		for (int i = 0; i < p_lang->debug_get_stack_level_count(); i++) {
			levels.push_back(text(p_lang->debug_get_stack_level_function(i)) + "@" +
					text(p_lang->debug_get_stack_level_source(i)) + ":" + std::to_string(p_lang->debug_get_stack_level_line(i)));
		}
		locals.clear();
		members.clear();
		List<String> names;
		List<Variant> values;
		p_lang->debug_get_stack_level_locals(0, &names, &values);
		const List<Variant>::Element *value = values.front();
		// Walks the two lists in step and stops at the shorter one, so a length mismatch does no
		// harm here and is caught by the size check below.
		for (const List<String>::Element *n = names.front(); n && value; n = n->next(), value = value->next()) {
			locals.push_back(text(n->get()) + "=" + text(String(value->get())));
		}
		EXPECT_EQ(names.size(), values.size());
		names.clear();
		values.clear();
		p_lang->debug_get_stack_level_members(0, &names, &values);
		const List<Variant>::Element *v = values.front();
		for (const List<String>::Element *n = names.front(); n && v; n = n->next(), v = v->next()) {
			members.push_back(text(n->get()) + "=" + text(String(v->get())));
		}
	}
};

class VisualScriptDebuggerTest : public VisualScriptFixture {
protected:
	static void SetUpTestSuite() {
		register_classes();
		ClassDB::register_class<VisualScriptTestRunNode>();
	}

	BreakWatcher *debugger = nullptr;
	VisualScriptLanguage *language = nullptr;
	Ref<VisualScript> script = make<VisualScript>();
	Object *owner = nullptr;

	void SetUp() override {
		// The debugger has to exist before the language, which sets up its call stack at
		// construction only when there is a debugger. TearDown undoes this in reverse, freeing the
		// owner with its script instance before the language.
		debugger = new BreakWatcher;
		language = new_object<VisualScriptLanguage>();
		owner = new_object<Object>();
		owner->post_initialize();
		// This path is what the levels report as their source.
		script->set_path("res://t.vs");
	}
	void TearDown() override {
		free_object(owner);
		script = Ref<VisualScript>();
		free_object(language);
		delete debugger;
	}

	// Returns the added node so that the test can still give it a step and default inputs.
	Ref<VisualScriptTestRunNode> node(const char *p_function, int p_id, int p_sequence_outputs, int p_inputs,
			int p_outputs, int p_working_memory) {
		Ref<VisualScriptTestRunNode> n = make<VisualScriptTestRunNode>();
		n->sequence_outputs = p_sequence_outputs;
		n->value_inputs = p_inputs;
		n->value_outputs = p_outputs;
		n->working_memory = p_working_memory;
		script->add_node(p_function, p_id, n);
		return n;
	}
};

TEST_F(VisualScriptDebuggerTest, ARunTimeErrorBreaksWithEveryRunningLevel) {
	ASSERT_NE(language->_call_stack, nullptr);
	script->add_variable("hp", 3);
	script->add_variable("armor", 1);
	for (const char *function : { "outer", "inner" }) {
		script->add_function(function);
		// The entries get ids 1 and 100 so that no id is used in both functions of the script.
		script->add_node(function, function[0] == 'o' ? 1 : 100, make<VisualScriptFunction>());
	}
	// outer: entry -> node 2, which calls inner. inner: entry -> node 102, which fails
	// with a data input from node 110, a stored default, and unnamed ports.
	node("outer", 2, 1, 0, 0, 0)->step_func = [this](const Variant **, Variant **, NI::StartMode, Variant *,
													 Variant::CallError &, String &) {
		// The inner call runs within this step, so outer is still at node 2 when inner breaks. Its
		// error goes into a variable of its own and outer itself ends normally.
		Variant::CallError inner;
		owner->get_script_instance()->call("inner", nullptr, 0, inner);
		return 0;
	};
	script->sequence_connect("outer", 1, 0, 2);
	// Has no sequence output and is not part of the sequence. It runs because node 102 needs its
	// value 11 for input 0.
	Ref<VisualScriptTestRunNode> source = node("inner", 110, 0, 0, 1, 0);
	source->step_func = [](const Variant **, Variant **p_out, NI::StartMode, Variant *, Variant::CallError &, String &) {
		*p_out[0] = 11;
		return 0;
	};
	// The four inputs cover one connected, one with a default, and two with neither, which show as
	// Null. A port without a name is listed by its index, as in in_3.
	Ref<VisualScriptTestRunNode> failing = node("inner", 102, 1, 4, 1, 1);
	failing->set_default_input_value(1, 5);
	failing->step_func = [](const Variant **, Variant **p_out, NI::StartMode, Variant *p_mem, Variant::CallError &r_error,
								 String &r_text) {
		*p_out[0] = 8;
		*p_mem = 9;
		// The output and the working memory are written before the error is raised, so the
		// debugger finds 8 and 9 in them.
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		r_text = "boom";
		return 0;
	};
	script->sequence_connect("inner", 100, 0, 102);
	script->data_connect("inner", 110, 0, 102, 0);
	owner->set_script(RefPtr::share(script.ptr()));
	// Changes the value in the instance only. The members must then show 4 and not the default 3,
	// while armor keeps its default 1.
	owner->get_script_instance()->set("hp", 4);

	ReportCapture capture;
	Variant::CallError error;
	owner->get_script_instance()->call("outer", nullptr, 0, error);
	EXPECT_EQ(capture.count(), 0u); // the debugger took the error
	EXPECT_EQ(debugger->breaks, 1);
	EXPECT_FALSE(debugger->can_continue);
	EXPECT_EQ(debugger->error, "boom");
	// The innermost call is level 0, and the id of the node being run takes the place of a line
	// number.
	EXPECT_EQ(debugger->levels, (std::vector<std::string>{ "inner@res://t.vs:102", "outer@res://t.vs:2" }));
	EXPECT_EQ(debugger->locals, (std::vector<std::string>{ "node_name=run node", "input/in0=11", "input/in1=5",
										"input/in2=Null", "input/in_3=Null", "output/out_0=8", "working_mem/mem_0=9" }));
	EXPECT_EQ(debugger->members, (std::vector<std::string>{ "variables/armor=1", "variables/hp=4" }));
	// Levels last as long as their calls.
	EXPECT_EQ(language->debug_get_stack_level_count(), 0);
}

TEST_F(VisualScriptDebuggerTest, AGraphThatCannotRunBreaksWithOneLevel) {
	script->add_function("broken");
	ReportCapture capture;
	// Attaching the script creates the instance, which checks the graph, so the break comes here
	// without a call.
	owner->set_script(RefPtr::share(script.ptr()));
	// The engine error is reported all the same.
	EXPECT_EQ(reports(capture), (std::vector<std::string>{ "create: Condition \"function.node < 0\" is true. Continuing." }));
	EXPECT_EQ(debugger->breaks, 1);
	EXPECT_FALSE(debugger->can_continue);
	EXPECT_EQ(debugger->error, "No start node in function: broken");
	EXPECT_EQ(debugger->levels, (std::vector<std::string>{ "@res://t.vs:0" }));
	EXPECT_TRUE(debugger->locals.empty());
	// Level 7 gets the same answers as level 0, as there is no recorded call behind this break.
	EXPECT_EQ(language->debug_get_stack_level_line(7), 0);
	EXPECT_EQ(text(language->debug_get_stack_level_source(7)), "res://t.vs");

	// A run-time break after it counts the recorded levels again.
	EXPECT_TRUE(language->debug_break("later"));
	// No call is running, so the count is 0. Asking for level 0 is now out of bounds, which is
	// reported and answered with an empty text.
	EXPECT_EQ(language->debug_get_stack_level_count(), 0);
	EXPECT_EQ(text(language->debug_get_stack_level_source(0)), "");
	EXPECT_TRUE(capture.has_condition("Index p_level = 0 is out of bounds (_debug_call_stack_pos = 0)."));
}

} // namespace
