// The general node catalogue run in small graphs on the executor: port lists and array
// composition, operators and choosing a value, member and local variables, indexing,
// building and splitting values, input actions, comments, custom and sub-call nodes.

#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/input.h"
#include "core/project_settings.h"
#include "main/input_default.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/zvscript/zvscript.h"
#include "tests/modules/visual_script/visual_script_run_nodes.h"
#include "tests/modules/visual_script/visual_script_test_support.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"

using namespace visual_script_test;

namespace {

typedef VisualScriptNodeInstance NI;

// A Reference whose "changed" method counts the signal it is connected to.
class VisualScriptNodesWatch : public Reference {
	ZARVO_CLASS(VisualScriptNodesWatch, Reference);

public:
	int count = 0;
	void changed() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("changed", &VisualScriptNodesWatch::changed); }
};

// What one run of a node gave: the values its outputs carried to a reader, and how the
// call ended.
struct Outcome {
	std::vector<Variant> outputs;
	Variant::CallError::Error error = Variant::CallError::CALL_OK;
	std::string text; // the reported error, empty when none
	int line = -1;
};

class VisualScriptNodesTest : public VisualScriptFixture {
protected:
	static void SetUpTestSuite() {
		register_classes();
		if (!ClassDB::class_exists("VisualScriptOperator")) {
			ClassDB::register_virtual_class<VisualScriptLists>();
			ClassDB::register_class<VisualScriptComposeArray>();
			ClassDB::register_class<VisualScriptOperator>();
			ClassDB::register_class<VisualScriptSelect>();
			ClassDB::register_class<VisualScriptVariableGet>();
			ClassDB::register_class<VisualScriptVariableSet>();
			ClassDB::register_class<VisualScriptLocalVar>();
			ClassDB::register_class<VisualScriptLocalVarSet>();
			ClassDB::register_class<VisualScriptIndexGet>();
			ClassDB::register_class<VisualScriptIndexSet>();
			ClassDB::register_class<VisualScriptConstructor>();
			ClassDB::register_class<VisualScriptDeconstruct>();
			ClassDB::register_class<VisualScriptInputAction>();
			ClassDB::register_class<VisualScriptComment>();
			ClassDB::register_class<VisualScriptCustomNode>();
			ClassDB::register_class<VisualScriptSubCall>();
		}
		if (!ClassDB::class_exists("VisualScriptTestRunNode")) {
			ClassDB::register_class<VisualScriptTestRunNode>();
		}
		if (!ClassDB::class_exists("VisualScriptNodesWatch")) {
			ClassDB::register_class<VisualScriptNodesWatch>();
		}
	}

	VisualScriptLanguage *language = nullptr;
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;

	void SetUp() override {
		if (!VisualScriptLanguage::get_singleton()) {
			language = new_object<VisualScriptLanguage>();
		}
		if (!ProjectSettings::get_singleton()) {
			settings = new_object<ProjectSettings>();
		}
		if (!MessageQueue::get_singleton()) {
			queue = new_object<MessageQueue>();
		}
	}
	void TearDown() override {
		if (queue) {
			queue->flush();
			free_object(queue);
		}
		if (settings) {
			free_object(settings);
		}
		if (language) {
			free_object(language);
		}
	}

	// Runs p_node once in a function "run": a source node feeds p_inputs to its value
	// inputs, a reader after it records its outputs. A node with sequence ports sits
	// between the entry and the reader; a data node is stepped as the reader's dependency.
	// p_setup may declare variables or add nodes before the owner takes the script.
	Outcome run(const Ref<VisualScriptNode> &p_node, const std::vector<Variant> &p_inputs,
			const std::function<void(VisualScript *)> &p_setup = nullptr, Object *p_owner = nullptr) {
		Ref<VisualScript> script = make<VisualScript>();
		script->set_path("res://nodes.vs");
		script->add_function("run");
		script->add_node("run", 1, make<VisualScriptFunction>());
		Ref<VisualScriptTestRunNode> source = make<VisualScriptTestRunNode>();
		source->sequence_outputs = 0;
		source->value_outputs = int(p_inputs.size());
		source->step_func = [p_inputs](const Variant **, Variant **p_out, NI::StartMode, Variant *, Variant::CallError &,
									String &) {
			for (size_t i = 0; i < p_inputs.size(); i++) {
				*p_out[i] = p_inputs[i];
			}
			return 0;
		};
		script->add_node("run", 10, source);
		script->add_node("run", 3, p_node);
		const int outputs = p_node->get_output_value_port_count();
		Ref<VisualScriptTestRunNode> reader = make<VisualScriptTestRunNode>();
		reader->value_inputs = outputs;
		Outcome outcome;
		reader->step_func = [&outcome, outputs](const Variant **p_in, Variant **, NI::StartMode, Variant *,
									Variant::CallError &, String &) {
			for (int i = 0; i < outputs; i++) {
				outcome.outputs.push_back(*p_in[i]);
			}
			return 0;
		};
		script->add_node("run", 4, reader);
		if (p_node->has_input_sequence_port()) {
			script->sequence_connect("run", 1, 0, 3);
			if (p_node->get_output_sequence_port_count() > 0) {
				script->sequence_connect("run", 3, 0, 4);
			}
		} else {
			script->sequence_connect("run", 1, 0, 4);
		}
		for (size_t i = 0; i < p_inputs.size(); i++) {
			script->data_connect("run", 10, int(i), 3, int(i));
		}
		for (int i = 0; i < outputs; i++) {
			script->data_connect("run", 3, i, 4, i);
		}
		if (p_setup) {
			p_setup(script.ptr());
		}
		Object *owner = p_owner ? p_owner : new_object<Object>();
		if (!p_owner) {
			owner->post_initialize();
		}
		owner->set_script(RefPtr::share(script.ptr()));
		ReportCapture capture;
		Variant::CallError error;
		owner->get_script_instance()->call("run", nullptr, 0, error);
		outcome.error = error.error;
		if (capture.count()) {
			outcome.text = capture.last().condition;
			outcome.line = capture.last().line;
		}
		if (p_owner) {
			owner->set_script(RefPtr());
		} else {
			free_object(owner);
		}
		return outcome;
	}

	template <class T>
	static Ref<T> node() {
		return make<T>();
	}
};

Ref<VisualScriptNodesWatch> watch(const Ref<VisualScriptNode> &p_node) {
	Ref<VisualScriptNodesWatch> w = make<VisualScriptNodesWatch>();
	p_node->connect("ports_changed", w.ptr(), "changed");
	return w;
}

std::vector<std::string> property_names(const Object *p_object) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		names.push_back(text(E->get().name));
	}
	return names;
}

PropertyInfo property(const Object *p_object, const char *p_name) {
	List<PropertyInfo> list;
	p_object->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return E->get();
		}
	}
	return PropertyInfo();
}

// ---- Port lists and array composition ----

TEST_F(VisualScriptNodesTest, ComposeArrayEditsInputsOnlyThroughMethodsAndNumberedProperties) {
	Ref<VisualScriptComposeArray> n = node<VisualScriptComposeArray>();
	EXPECT_EQ(n->get_flags(), 8);
	EXPECT_TRUE(n->is_class("VisualScriptLists"));
	EXPECT_EQ(text(n->get_category()), "functions");
	EXPECT_EQ(text(n->get_caption()), "Compose Array");
	Ref<VisualScriptNodesWatch> w = watch(n);

	n->set("input_count", 3);
	EXPECT_EQ(w->count, 1);
	ASSERT_EQ(n->get_input_value_port_count(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(text(n->get_input_value_port_info(i).name), "arg" + std::to_string(i + 1));
		EXPECT_EQ(n->get_input_value_port_info(i).type, Variant::NIL);
	}
	n->set("input_count", 2);
	n->set("input_count", 2);
	EXPECT_EQ(w->count, 2);
	EXPECT_EQ(n->get_input_value_port_count(), 2);

	// Names and types are not editable here: the methods do nothing, not even notify.
	n->call("set_input_data_port_name", 0, "z");
	n->call("set_input_data_port_type", 0, int(Variant::INT));
	n->call("add_output_data_port", int(Variant::INT), "o", -1);
	EXPECT_EQ(w->count, 2);
	EXPECT_EQ(text(n->get_input_value_port_info(0).name), "arg1");
	// The numbered properties do edit them.
	n->set("input_2/type", int(Variant::INT));
	EXPECT_EQ(n->get_input_value_port_info(1).type, Variant::INT);
	EXPECT_EQ(int(n->get("input_2/type")), int(Variant::INT));
	{
		// A field that is neither type nor name is not handled, nor is a port past the end.
		ReportCapture capture;
		const int before = w->count;
		bool valid = true;
		n->set("input_1/colour", 1, &valid);
		EXPECT_FALSE(valid);
		n->set("input_3/name", "x", &valid);
		EXPECT_FALSE(valid);
		EXPECT_EQ(w->count, before);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "_set");
		EXPECT_NE(capture.last().condition.find("inputports.size()"), std::string::npos) << capture.last().condition;
	}

	n->call("add_input_data_port", int(Variant::STRING), "first", 0);
	n->call("add_input_data_port", int(Variant::BOOL), "last", n->get_input_value_port_count());
	n->call("add_input_data_port", int(Variant::REAL), "end", -1);
	std::vector<std::string> names;
	for (int i = 0; i < n->get_input_value_port_count(); i++) {
		names.push_back(text(n->get_input_value_port_info(i).name));
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "first", "arg1", "arg2", "last", "end" }));
	{
		ReportCapture capture;
		n->call("remove_input_data_port", 9);
		EXPECT_EQ(conditions(capture).size(), 1u);
		EXPECT_EQ(capture.last().function, "remove_input_data_port");
	}
	n->call("remove_input_data_port", 0);
	EXPECT_EQ(text(n->get_input_value_port_info(0).name), "arg1");

	const std::vector<std::string> listed = property_names(n.ptr());
	EXPECT_NE(std::find(listed.begin(), listed.end(), "input_count"), listed.end());
	EXPECT_NE(std::find(listed.begin(), listed.end(), "input_4/name"), listed.end());
	EXPECT_NE(std::find(listed.begin(), listed.end(), "sequenced/sequenced"), listed.end());
	EXPECT_EQ(std::find(listed.begin(), listed.end(), "output_count"), listed.end());
	EXPECT_EQ(text(property(n.ptr(), "input_1/type").hint_string).substr(0, 13), "Any,bool,int,");
	EXPECT_EQ(int(std::count(listed.begin(), listed.end(), "VisualScriptLists")), 1);
	EXPECT_EQ(int(std::count(listed.begin(), listed.end(), "VisualScriptComposeArray")), 1);
}

TEST_F(VisualScriptNodesTest, CountsOutsideTheRangeAreRefusedWithoutANotification) {
	Ref<VisualScriptComposeArray> n = node<VisualScriptComposeArray>();
	n->set("input_count", 2);
	Ref<VisualScriptNodesWatch> w = watch(n);
	for (int count : { -1, 257, 1 << 30 }) {
		ReportCapture capture;
		bool valid = false;
		n->set("input_count", count, &valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(capture.count(), 1u) << count;
		EXPECT_EQ(n->get_input_value_port_count(), 2);
	}
	EXPECT_EQ(w->count, 0);
	n->set("input_count", 256);
	EXPECT_EQ(n->get_input_value_port_count(), 256);
}

TEST_F(VisualScriptNodesTest, ComposeArrayPacksItsInputsAndAnEmptyOneStillWrites) {
	Ref<VisualScriptComposeArray> n = node<VisualScriptComposeArray>();
	n->set("input_count", 3);
	Outcome o = run(n, { 1, "two", Variant() });
	ASSERT_EQ(o.outputs.size(), 1u);
	Array a = o.outputs[0];
	ASSERT_EQ(a.size(), 3);
	EXPECT_EQ(a[0], Variant(1));
	EXPECT_EQ(a[1], Variant("two"));
	EXPECT_EQ(a[2].get_type(), Variant::NIL);

	// Without inputs: an empty Array, not the slot's earlier value.
	Outcome empty = run(node<VisualScriptComposeArray>(), {});
	ASSERT_EQ(empty.outputs.size(), 1u);
	EXPECT_EQ(empty.outputs[0].get_type(), Variant::ARRAY);
	EXPECT_EQ(Array(empty.outputs[0]).size(), 0);

	// Sequenced: it takes part in the flow and leaves by its one port.
	Ref<VisualScriptComposeArray> flow = node<VisualScriptComposeArray>();
	flow->set("input_count", 1);
	flow->set("sequenced/sequenced", true);
	EXPECT_TRUE(flow->has_input_sequence_port());
	EXPECT_EQ(flow->get_output_sequence_port_count(), 1);
	Outcome sequenced = run(flow, { 5 });
	ASSERT_EQ(sequenced.outputs.size(), 1u);
	EXPECT_EQ(Array(sequenced.outputs[0]).size(), 1);
}

// ---- Operators and choosing a value ----

TEST_F(VisualScriptNodesTest, OperatorPortsCaptionsAndRefusals) {
	Ref<VisualScriptOperator> n = node<VisualScriptOperator>();
	EXPECT_EQ(n->get_operator(), int(Variant::OP_ADD));
	EXPECT_EQ(n->get_typed(), int(Variant::NIL));
	EXPECT_EQ(text(n->get_caption()), "A + B");
	EXPECT_EQ(n->get_input_value_port_count(), 2);
	EXPECT_EQ(text(n->get_input_value_port_info(1).name), "B");

	struct Case {
		Variant::Operator op;
		const char *caption;
		int inputs;
	};
	const Case cases[] = {
		{ Variant::OP_NOT_EQUAL, "A \u2260 B", 2 },
		{ Variant::OP_LESS_EQUAL, "A \u2264 B", 2 },
		{ Variant::OP_GREATER_EQUAL, "A \u2265 B", 2 },
		{ Variant::OP_MULTIPLY, "A \u00D7 B", 2 },
		{ Variant::OP_DIVIDE, "A \u00F7 B", 2 },
		{ Variant::OP_NEGATE, "\u00AC A", 1 },
		{ Variant::OP_BIT_NEGATE, "~A", 1 },
		{ Variant::OP_NOT, "not A", 1 },
		{ Variant::OP_IN, "A in B", 2 },
	};
	for (const Case &c : cases) {
		n->set_operator(c.op);
		EXPECT_EQ(text(n->get_caption()), c.caption);
		EXPECT_EQ(n->get_input_value_port_count(), c.inputs) << c.caption;
	}

	n->set_operator(Variant::OP_IN);
	n->set_typed(Variant::INT);
	EXPECT_EQ(n->get_input_value_port_info(0).type, Variant::INT);
	EXPECT_EQ(n->get_output_value_port_info(0).type, Variant::BOOL);
	n->set_operator(Variant::OP_STRING_CONCAT);
	EXPECT_EQ(n->get_input_value_port_info(1).type, Variant::STRING);

	// A one-input operator still answers B; indexes outside 0 and 1 do not.
	n->set_operator(Variant::OP_NOT);
	EXPECT_EQ(text(n->get_input_value_port_info(1).name), "B");
	EXPECT_EQ(n->get_input_value_port_info(1).type, Variant::BOOL);
	for (int idx : { 2, -1 }) {
		ReportCapture capture;
		const PropertyInfo info = n->get_input_value_port_info(idx);
		EXPECT_EQ(info.type, Variant::NIL);
		EXPECT_TRUE(info.name.empty());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "get_input_value_port_info");
	}

	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_operator(Variant::OP_NOT);
	EXPECT_EQ(w->count, 0);
	n->set_operator(Variant::OP_AND);
	EXPECT_EQ(w->count, 1);
	// Outside the operators: refused, so no table is read past its end.
	for (int op : { -1, 25, 1000 }) {
		ReportCapture capture;
		n->set("operator", op);
		EXPECT_EQ(capture.count(), 1u) << op;
		EXPECT_EQ(n->get_operator(), int(Variant::OP_AND));
	}
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(text(property(n.ptr(), "operator").hint_string).substr(0, 28), "Are Equal,Are Not Equal,Less");
}

TEST_F(VisualScriptNodesTest, EveryOperatorMatchesTheEvaluatorOnIntsFloatsStringsAndVectors) {
	const Variant values[] = { 7, -3, 2.5, 0.0, "ab", "", Vector2(1, 2), Vector2(0, -4) };
	int failures_seen = 0;
	for (int op = 0; op < Variant::OP_MAX; op++) {
		Ref<VisualScriptOperator> n = node<VisualScriptOperator>();
		n->set_operator(op);
		const bool unary = n->get_input_value_port_count() == 1;
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				const Variant right = unary ? Variant() : b;
				bool valid;
				const Variant expected = Variant::evaluate(Variant::Operator(op), a, right, &valid);
				Outcome o = unary ? run(n, { a }) : run(n, { a, b });
				const std::string where = text(VisualScriptOperator::get_display_name(Variant::Operator(op))) + " " +
						text(a.operator String()) + " " + text(b.operator String());
				if (valid) {
					EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << where;
					ASSERT_EQ(o.outputs.size(), 1u) << where;
					EXPECT_EQ(o.outputs[0].get_type(), expected.get_type()) << where;
					// NaN results compare by their text.
					EXPECT_TRUE(o.outputs[0] == expected || o.outputs[0].operator String() == expected.operator String())
							<< where;
					continue;
				}
				failures_seen++;
				EXPECT_EQ(o.error, Variant::CallError::CALL_INVALID_METHOD) << where;
				std::string want;
				if (expected.get_type() == Variant::STRING) {
					want = text(expected);
				} else if (unary) {
					want = text(VisualScriptOperator::get_display_name(Variant::Operator(op)) +
							": Invalid argument of type: " + Variant::get_type_name(a.get_type()));
				} else {
					want = text(VisualScriptOperator::get_display_name(Variant::Operator(op)) + ": Invalid arguments: A: " +
							Variant::get_type_name(a.get_type()) + "  B: " + Variant::get_type_name(b.get_type()));
				}
				EXPECT_EQ(o.text, want) << where;
				EXPECT_EQ(o.line, 3) << where;
				if (unary) {
					break;
				}
			}
		}
	}
	EXPECT_GT(failures_seen, 0);
	// The shapes, spelled out once.
	Ref<VisualScriptOperator> add = node<VisualScriptOperator>();
	EXPECT_EQ(run(add, { 1, "x" }).text, "Add: Invalid arguments: A: int  B: String");
	Ref<VisualScriptOperator> negate = node<VisualScriptOperator>();
	negate->set_operator(Variant::OP_NEGATE);
	EXPECT_EQ(run(negate, { "x" }).text, "Negate: Invalid argument of type: String");
}

TEST_F(VisualScriptNodesTest, AFailedOperatorNeverReportsTheSlotsEarlierString) {
	// The second pass fails on ints; the first left a String in the operator's slot.
	Ref<VisualScript> script = make<VisualScript>();
	script->add_function("run");
	script->add_node("run", 1, make<VisualScriptFunction>());
	Ref<VisualScriptOperator> add = node<VisualScriptOperator>();
	script->add_node("run", 2, add);
	int pass = 0;
	Ref<VisualScriptTestRunNode> source = make<VisualScriptTestRunNode>();
	source->sequence_outputs = 0;
	source->value_outputs = 2;
	source->step_func = [&pass](const Variant **, Variant **p_out, NI::StartMode, Variant *, Variant::CallError &, String &) {
		*p_out[0] = pass == 0 ? Variant("a") : Variant(1);
		*p_out[1] = pass == 0 ? Variant("b") : Variant(Vector2());
		return 0;
	};
	script->add_node("run", 5, source);
	auto reader = [&pass](const Variant **, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		pass++;
		return 0;
	};
	Ref<VisualScriptTestRunNode> first = make<VisualScriptTestRunNode>();
	first->value_inputs = 1;
	first->step_func = reader;
	Ref<VisualScriptTestRunNode> second = make<VisualScriptTestRunNode>();
	second->value_inputs = 1;
	second->step_func = reader;
	script->add_node("run", 3, first);
	script->add_node("run", 4, second);
	script->sequence_connect("run", 1, 0, 3);
	script->sequence_connect("run", 3, 0, 4);
	script->data_connect("run", 5, 0, 2, 0);
	script->data_connect("run", 5, 1, 2, 1);
	script->data_connect("run", 2, 0, 3, 0);
	script->data_connect("run", 2, 0, 4, 0);
	Object *owner = new_object<Object>();
	owner->post_initialize();
	owner->set_script(RefPtr::share(script.ptr()));
	ReportCapture capture;
	Variant::CallError error;
	owner->get_script_instance()->call("run", nullptr, 0, error);
	free_object(owner);
	EXPECT_EQ(error.error, Variant::CallError::CALL_INVALID_METHOD);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Add: Invalid arguments: A: int  B: Vector2");
}

TEST_F(VisualScriptNodesTest, AnOperatorReadingItsOwnOutputSeesWhatItGaveLast) {
	// "not" fed by its own output and read by two sequenced nodes: each read steps it on
	// what it gave the time before (nil, then true).
	Ref<VisualScript> script = make<VisualScript>();
	script->add_function("run");
	script->add_node("run", 1, make<VisualScriptFunction>());
	Ref<VisualScriptOperator> negate = node<VisualScriptOperator>();
	negate->set_operator(Variant::OP_NOT);
	script->add_node("run", 2, negate);
	std::vector<Variant> seen;
	for (int id = 3; id <= 4; id++) {
		Ref<VisualScriptTestRunNode> reader = make<VisualScriptTestRunNode>();
		reader->value_inputs = 1;
		reader->step_func = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &,
									String &) {
			seen.push_back(*p_in[0]);
			return 0;
		};
		script->add_node("run", id, reader);
		script->data_connect("run", 2, 0, id, 0);
	}
	script->sequence_connect("run", 1, 0, 3);
	script->sequence_connect("run", 3, 0, 4);
	script->data_connect("run", 2, 0, 2, 0);
	Object *owner = new_object<Object>();
	owner->post_initialize();
	owner->set_script(RefPtr::share(script.ptr()));
	Variant::CallError error;
	owner->get_script_instance()->call("run", nullptr, 0, error);
	free_object(owner);
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(seen, (std::vector<Variant>{ true, false }));
}

TEST_F(VisualScriptNodesTest, SelectIsTrueUnlessTheConditionIsItsTypesZero) {
	Ref<VisualScriptSelect> n = node<VisualScriptSelect>();
	EXPECT_EQ(text(n->get_input_value_port_info(7).name), "b");
	EXPECT_EQ(n->get_input_value_port_info(0).type, Variant::BOOL);
	const std::pair<Variant, const char *> cases[] = {
		{ "false", "a" },
		{ true, "a" },
		{ 0.0, "b" },
		{ "", "b" },
		{ Variant(), "b" },
		{ Vector2(), "b" },
		{ -1, "a" },
	};
	for (const auto &c : cases) {
		Outcome o = run(n, { c.first, "a", "b" });
		ASSERT_EQ(o.outputs.size(), 1u);
		EXPECT_EQ(text(o.outputs[0]), c.second) << text(c.first.operator String());
	}
}

// ---- Member and local variables ----

TEST_F(VisualScriptNodesTest, VariableNodesFollowTheScriptsDeclaration) {
	Ref<VisualScriptVariableGet> get = node<VisualScriptVariableGet>();
	EXPECT_EQ(text(get->get_caption()), "Get ");
	EXPECT_EQ(text(get->get_output_value_port_info(0).name), "value");
	EXPECT_EQ(get->get_output_value_port_info(0).type, Variant::NIL);
	EXPECT_EQ(property(get.ptr(), "var_name").hint, PROPERTY_HINT_NONE);

	Ref<VisualScript> script = make<VisualScript>();
	script->add_function("f");
	script->add_variable("speed", 1);
	script->add_variable("alpha", 2);
	script->set_variable_info("speed", PropertyInfo(Variant::INT, "speed", PROPERTY_HINT_RANGE, "0,10").to_dict());
	Ref<VisualScriptVariableSet> set = node<VisualScriptVariableSet>();
	script->add_node("f", 1, get);
	script->add_node("f", 2, set);
	Ref<VisualScriptNodesWatch> w = watch(get);
	get->set("var_name", "speed");
	get->set("var_name", "speed");
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(get->get("var_name"), Variant("speed"));
	set->set_variable("speed");
	const PropertyInfo out = get->get_output_value_port_info(0);
	EXPECT_EQ(out.type, Variant::INT);
	EXPECT_EQ(out.hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(text(out.hint_string), "0,10");
	EXPECT_EQ(text(out.name), "value");
	EXPECT_EQ(text(set->get_input_value_port_info(0).name), "set");
	EXPECT_EQ(set->get_input_value_port_info(0).type, Variant::INT);
	const PropertyInfo offered = property(set.ptr(), "var_name");
	EXPECT_EQ(offered.hint, PROPERTY_HINT_ENUM);
	EXPECT_EQ(text(offered.hint_string), "alpha,speed");
}

TEST_F(VisualScriptNodesTest, VariableGetAndSetRunOnTheInstancesValues) {
	Ref<VisualScriptVariableSet> set = node<VisualScriptVariableSet>();
	set->set_variable("v");
	Ref<VisualScriptVariableGet> get = node<VisualScriptVariableGet>();
	get->set_variable("v");
	Outcome o = run(set, { "text" }, [&get](VisualScript *p_script) {
		p_script->add_variable("v", 5);
		// A second reader after the setter sees the stored value.
		p_script->add_node("run", 20, get);
		Ref<VisualScriptTestRunNode> after = make<VisualScriptTestRunNode>();
		after->value_inputs = 1;
		after->step_func = [](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
			EXPECT_EQ(*p_in[0], Variant("text")); // stored as given: no conversion to the declared int
			return 0;
		};
		p_script->add_node("run", 21, after);
		p_script->sequence_connect("run", 4, 0, 21);
		p_script->data_connect("run", 20, 0, 21, 0);
	});
	EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << o.text;

	Ref<VisualScriptVariableGet> missing = node<VisualScriptVariableGet>();
	missing->set_variable("x");
	Outcome failed = run(missing, {});
	EXPECT_EQ(failed.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(failed.text, "VariableGet not found in script: 'x'");
	EXPECT_EQ(failed.line, 3);
	Ref<VisualScriptVariableSet> missing_set = node<VisualScriptVariableSet>();
	missing_set->set_variable("y");
	EXPECT_EQ(run(missing_set, { 1 }).text, "VariableSet not found in script: 'y'");
}

TEST_F(VisualScriptNodesTest, LocalVariablesShareASlotPerTrimmedNameWithinOneCall) {
	Ref<VisualScriptLocalVarSet> set = node<VisualScriptLocalVarSet>();
	EXPECT_EQ(text(set->get_var_name()), "new_local");
	EXPECT_EQ(set->get_var_type(), int(Variant::NIL));
	set->set_var_name(" new_local ");
	set->set_var_type(Variant::STRING);
	Ref<VisualScriptNodesWatch> w = watch(set);
	set->set_var_type(Variant::STRING);
	set->set_var_name(" new_local ");
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(text(set->get_text()), " new_local ");

	Ref<VisualScriptLocalVar> get = node<VisualScriptLocalVar>();
	std::vector<Variant> seen;
	Outcome o = run(set, { 42 }, [&](VisualScript *p_script) {
		p_script->add_node("run", 20, get);
		Ref<VisualScriptTestRunNode> after = make<VisualScriptTestRunNode>();
		after->value_inputs = 1;
		after->step_func = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
			seen.push_back(*p_in[0]);
			return 0;
		};
		p_script->add_node("run", 21, after);
		p_script->sequence_connect("run", 4, 0, 21);
		p_script->data_connect("run", 20, 0, 21, 0);
	});
	// The setter passes its value on unchanged (an int although the type says String),
	// and the reader of the same name sees it.
	ASSERT_EQ(o.outputs.size(), 1u);
	EXPECT_EQ(o.outputs[0], Variant(42));
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0], Variant(42));

	// A reader stepped before any setter in the call reads nil.
	Outcome first = run(node<VisualScriptLocalVar>(), {});
	ASSERT_EQ(first.outputs.size(), 1u);
	EXPECT_EQ(first.outputs[0].get_type(), Variant::NIL);
}

// ---- Indexing, building and splitting values ----

TEST_F(VisualScriptNodesTest, IndexNodesReadAndWriteThroughTheValuesKeys) {
	Array array;
	array.push_back(10);
	Outcome o = run(node<VisualScriptIndexGet>(), { array, 0 });
	EXPECT_EQ(o.outputs[0], Variant(10));
	Outcome past = run(node<VisualScriptIndexGet>(), { array, 5 });
	EXPECT_EQ(past.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(past.text, "Invalid get: " + text(Variant(array).operator String()));

	Dictionary d;
	Outcome set = run(node<VisualScriptIndexSet>(), { d, "k", 3 });
	EXPECT_EQ(set.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(d["k"], Variant(3));
	EXPECT_EQ(run(node<VisualScriptIndexSet>(), { Vector2(1, 2), "x", 9.0 }).error, Variant::CallError::CALL_OK);
	Outcome bad = run(node<VisualScriptIndexSet>(), { Vector2(1, 2), "w", 9.0 });
	EXPECT_EQ(bad.text, "Invalid set: w");
}

TEST_F(VisualScriptNodesTest, DeconstructSplitsIntoMembersAndKeepsItsStoredList) {
	Ref<VisualScriptDeconstruct> n = node<VisualScriptDeconstruct>();
	EXPECT_EQ(n->get_output_value_port_count(), 0);
	EXPECT_EQ(text(n->get_input_value_port_info(0).name), "value");
	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_deconstruct_type(Variant::COLOR);
	n->set_deconstruct_type(Variant::COLOR);
	EXPECT_EQ(w->count, 1);
	const Array cache = n->_get_elem_cache();
	ASSERT_EQ(cache.size(), 22);
	std::string listed;
	for (int i = 0; i < cache.size(); i += 2) {
		listed += text(cache[i]) + ":" + std::to_string(int(cache[i + 1])) + " ";
	}
	EXPECT_EQ(listed, "r:3 g:3 b:3 a:3 h:3 s:3 v:3 r8:2 g8:2 b8:2 a8:2 ");
	EXPECT_EQ(text(n->get_caption()), "Deconstruct Color");

	Outcome colour = run(n, { Color(1, 0.5, 0, 1) });
	ASSERT_EQ(colour.outputs.size(), 11u);
	EXPECT_EQ(colour.outputs[1], Variant(0.5));
	EXPECT_EQ(colour.outputs[7], Variant(255));
	EXPECT_EQ(colour.outputs[8], Variant(Color(1, 0.5, 0, 1)).get("g8"));

	Ref<VisualScriptDeconstruct> v = node<VisualScriptDeconstruct>();
	v->set_deconstruct_type(Variant::VECTOR2);
	Outcome vector = run(v, { Vector2(3, 4) });
	ASSERT_EQ(vector.outputs.size(), 2u);
	EXPECT_EQ(vector.outputs[0], Variant(3.0));
	EXPECT_EQ(vector.outputs[1], Variant(4.0));
	const Array vcache = v->_get_elem_cache();
	EXPECT_EQ(vcache.size(), 4);
	{
		ReportCapture capture;
		Ref<VisualScriptNodesWatch> vw = watch(v);
		Array odd;
		odd.push_back("x");
		odd.push_back(3);
		odd.push_back("y");
		v->_set_elem_cache(odd);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(v->get_output_value_port_count(), 2);
		odd.push_back(2);
		v->_set_elem_cache(odd);
		EXPECT_EQ(v->get_output_value_port_info(1).type, Variant::INT);
		EXPECT_EQ(vw->count, 0);
	}

	Ref<VisualScriptDeconstruct> rect = node<VisualScriptDeconstruct>();
	rect->set_deconstruct_type(Variant::RECT2);
	Outcome wrong = run(rect, { Vector2(1, 1) });
	EXPECT_EQ(wrong.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(wrong.text, "Can't obtain element 'position' from Vector2");

	// Port queries past the elements: a report and an empty description.
	ReportCapture capture;
	const PropertyInfo none = rect->get_output_value_port_info(3);
	EXPECT_EQ(none.type, Variant::NIL);
	EXPECT_TRUE(none.name.empty());
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(VisualScriptNodesTest, EveryListedConstructorBuildsWhatTheValueTypeBuilds) {
	List<String> names;
	VisualScriptConstructor::clear_constructor_map();
	VisualScriptConstructor::fill_constructor_map(&names);
	ASSERT_GT(names.size(), 20);
	EXPECT_TRUE(VisualScriptConstructor::constructor_map.has("functions/constructors/Vector2(x, y)"));
	EXPECT_TRUE(VisualScriptConstructor::constructor_map.has("functions/constructors/Vector2(String)") ||
			!VisualScriptConstructor::constructor_map.has("functions/constructors/Vector2(Vector2)"));

	Ref<VisualScriptConstructor> v2 = Ref<VisualScriptConstructor>(
			Object::cast_to<VisualScriptConstructor>(create_constructor_node("functions/constructors/Vector2(x, y)").ptr()));
	ASSERT_TRUE(v2.is_valid());
	EXPECT_EQ(text(v2->get_caption()), "Construct Vector2");
	ASSERT_EQ(v2->get_input_value_port_count(), 2);
	EXPECT_EQ(text(v2->get_input_value_port_info(1).name), "y");
	EXPECT_EQ(v2->get_input_value_port_info(0).type, Variant::REAL);
	EXPECT_EQ(v2->get_output_value_port_info(0).type, Variant::VECTOR2);
	EXPECT_EQ(text(v2->get_output_value_port_info(0).name), "value");
	{
		ReportCapture capture;
		const PropertyInfo none = v2->get_input_value_port_info(2);
		EXPECT_EQ(none.type, Variant::NIL);
		EXPECT_EQ(capture.count(), 1u);
	}

	// Each entry, given its arguments' default values, against the value type itself.
	for (const List<String>::Element *E = names.front(); E; E = E->next()) {
		const VisualScriptConstructor::ConstructorEntry &entry = VisualScriptConstructor::constructor_map[E->get()];
		Ref<VisualScriptNode> n = create_constructor_node(E->get());
		ASSERT_TRUE(n.is_valid()) << text(E->get());
		std::vector<Variant> args;
		std::vector<const Variant *> pointers;
		for (const List<PropertyInfo>::Element *A = entry.constructor.arguments.front(); A; A = A->next()) {
			Variant::CallError ignored;
			args.push_back(Variant::construct(A->get().type, nullptr, 0, ignored));
		}
		for (const Variant &a : args) {
			pointers.push_back(&a);
		}
		Variant::CallError error;
		const Variant expected = Variant::construct(entry.type, pointers.data(), int(pointers.size()), error);
		Outcome o = run(n, args);
		EXPECT_EQ(o.error, error.error) << text(E->get());
		if (error.error == Variant::CallError::CALL_OK) {
			ASSERT_EQ(o.outputs.size(), 1u);
			EXPECT_EQ(o.outputs[0].get_type(), entry.type) << text(E->get());
			EXPECT_TRUE(o.outputs[0] == expected) << text(E->get());
		}
	}

	// Arguments the type cannot take fail with the construction's error.
	Ref<VisualScriptNode> again = create_constructor_node("functions/constructors/Vector2(x, y)");
	Outcome bad = run(again, { "a", Array() });
	EXPECT_NE(bad.error, Variant::CallError::CALL_OK);
	// The executor adds the construction error's own detail after the node's text.
	EXPECT_EQ(bad.text.rfind("Invalid arguments for constructor", 0), 0u) << bad.text;

	ReportCapture capture;
	EXPECT_TRUE(create_constructor_node("functions/constructors/Nothing()").is_null());
	EXPECT_TRUE(capture.has_condition("Condition \"!constructor_map.has(p_name)\" is true. Returned: Ref<VisualScriptNode>()"));
	VisualScriptConstructor::clear_constructor_map();
}

// ---- Input actions, comments, custom nodes and sub-calls ----

TEST_F(VisualScriptNodesTest, InputActionReadsTheInputSingletonInFourModes) {
	Ref<VisualScriptInputAction> n = node<VisualScriptInputAction>();
	EXPECT_EQ(text(n->get_caption()), "Action ");
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "pressed");
	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_action_name("jump");
	n->set_action_name("jump");
	EXPECT_EQ(w->count, 1);
	{
		ReportCapture capture;
		n->set_action_mode(7);
		n->set_action_mode(-1);
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(n->get_action_mode(), 0);
		EXPECT_EQ(w->count, 1);
	}
	EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptInputAction", "MODE_JUST_RELEASED"), 3);

	// The project's actions, sorted.
	ProjectSettings *project = ProjectSettings::get_singleton();
	ASSERT_NE(project, nullptr);
	project->set("input/ui_accept", Dictionary());
	project->set("input/jump", Dictionary());
	const String offered = property(n.ptr(), "action").hint_string;
	EXPECT_NE(text(offered).find("jump,ui_accept"), std::string::npos) << text(offered);
	EXPECT_EQ(property(n.ptr(), "action").hint, PROPERTY_HINT_ENUM);

	if (!ClassDB::class_exists("InputDefault")) {
		ClassDB::register_class<InputDefault>();
	}
	// Just pressed and just released compare the engine's frame counts.
	Engine *engine = Engine::get_singleton() ? nullptr : new_object<Engine>();
	InputDefault *input = Input::get_singleton() ? nullptr : new_object<InputDefault>();
	Input *in = Input::get_singleton();
	ASSERT_NE(in, nullptr);
	in->action_press("jump");
	const char *const names[] = { "pressed", "not pressed", "just pressed", "just released" };
	const bool pressed_answers[] = { true, false, true, false };
	for (int mode = 0; mode < 4; mode++) {
		n->set_action_mode(mode);
		EXPECT_EQ(text(n->get_output_value_port_info(0).name), names[mode]);
		Outcome o = run(n, {});
		ASSERT_EQ(o.outputs.size(), 1u);
		EXPECT_EQ(o.outputs[0], Variant(pressed_answers[mode])) << mode;
	}
	in->action_release("jump");
	n->set_action_mode(VisualScriptInputAction::MODE_RELEASED);
	EXPECT_EQ(run(n, {}).outputs[0], Variant(true));
	n->set_action_mode(VisualScriptInputAction::MODE_JUST_RELEASED);
	EXPECT_EQ(run(n, {}).outputs[0], Variant(true));
	if (input) {
		free_object(input);
	}
	if (engine) {
		free_object(engine);
	}
}

TEST_F(VisualScriptNodesTest, CommentHasNoPortsAndNotifiesOnlyRealChanges) {
	Ref<VisualScriptComment> n = node<VisualScriptComment>();
	EXPECT_EQ(text(n->get_caption()), "Comment");
	EXPECT_TRUE(n->get_text().empty());
	EXPECT_EQ(n->get_size(), Size2(150, 150));
	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_title("Comment");
	n->set_size(Size2(150, 150));
	EXPECT_EQ(w->count, 0);
	n->set("description", "note");
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(property(n.ptr(), "description").hint, PROPERTY_HINT_MULTILINE_TEXT);
}

class VisualScriptScriptedNodesTest : public VisualScriptNodesTest {
protected:
	static void SetUpTestSuite() {
		VisualScriptNodesTest::SetUpTestSuite();
		ZVScriptTestEnvironment::ensure();
	}

	static Ref<ZVScript> compiled(const char *p_source) {
		Ref<ZVScript> s;
		s.create_new();
		s->set_source_code(String::utf8(p_source));
		EXPECT_EQ(s->reload(), OK) << p_source;
		return s;
	}
};

TEST_F(VisualScriptScriptedNodesTest, CustomNodeAsksItsScriptAndTurnsTheStepResultIntoTheFlow) {
	Ref<VisualScriptCustomNode> bare = node<VisualScriptCustomNode>();
	EXPECT_EQ(text(bare->get_caption()), "CustomNode");
	EXPECT_EQ(text(bare->get_category()), "Custom");
	EXPECT_EQ(bare->get_input_value_port_count(), 0);
	EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptCustomNode", "STEP_PUSH_STACK_BIT"), 1 << 24);
	EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptCustomNode", "START_MODE_RESUME_YIELD"), 2);
	{
		// A new script announces new ports once the change is complete, not during it.
		Ref<VisualScriptNodesWatch> w = watch(bare);
		bare->set_script(RefPtr::share(compiled("extends Resource\nfunc _get_caption():\n\treturn \"A\"\n").ptr()));
		EXPECT_EQ(w->count, 0);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(w->count, 1);
		EXPECT_EQ(text(bare->get_caption()), "A");
		bare->set_script(RefPtr());
		MessageQueue::get_singleton()->flush();
	}

	struct Case {
		const char *result;
		Variant::CallError::Error error;
		const char *text;
	};
	const Case cases[] = {
		{ "\"oops\"", Variant::CallError::CALL_INVALID_METHOD, "oops" },
		{ "null", Variant::CallError::CALL_INVALID_METHOD,
				"Invalid return value from _step(), must be integer (seq out), or string (error)." },
		{ "[1]", Variant::CallError::CALL_INVALID_METHOD,
				"Invalid return value from _step(), must be integer (seq out), or string (error)." },
		{ "0.7", Variant::CallError::CALL_OK, "" }, // truncated to port 0
		// Truncated to port 2, which this node does not have.
		{ "2.7", Variant::CallError::CALL_INVALID_METHOD, "Node returned an invalid sequence output: 2" },
		{ "0", Variant::CallError::CALL_OK, "" },
	};
	for (const Case &c : cases) {
		const std::string source = std::string("extends Resource\n"
											   "func _get_caption():\n\treturn \"Twice\"\n"
											   "func _has_input_sequence_port():\n\treturn true\n"
											   "func _get_output_sequence_port_count():\n\treturn 1\n"
											   "func _get_input_value_port_count():\n\treturn 1\n"
											   "func _get_output_value_port_count():\n\treturn 2\n"
											   "func _get_output_value_port_name(i):\n\treturn \"o\" + str(i)\n"
											   "func _get_output_value_port_type(i):\n\treturn 2\n"
											   "func _step(inputs, outputs, mode, mem):\n"
											   "\toutputs[0] = inputs[0] * 2\n"
											   "\toutputs.resize(1)\n"
											   "\treturn ") +
				c.result + "\n";
		Ref<VisualScriptCustomNode> n = node<VisualScriptCustomNode>();
		n->set_script(RefPtr::share(compiled(source.c_str()).ptr()));
		ASSERT_NE(n->get_script_instance(), nullptr);
		EXPECT_EQ(text(n->get_caption()), "Twice");
		EXPECT_EQ(text(n->get_output_value_port_info(1).name), "o1");
		EXPECT_EQ(n->get_output_value_port_info(1).type, Variant::INT);
		Outcome o = run(n, { 21 });
		EXPECT_EQ(o.error, c.error) << c.result;
		EXPECT_EQ(o.text, c.text) << c.result;
		if (c.error == Variant::CallError::CALL_OK) {
			ASSERT_EQ(o.outputs.size(), 2u);
			EXPECT_EQ(o.outputs[0], Variant(42));
			// The script dropped its second output: the slot keeps what it held.
			EXPECT_EQ(o.outputs[1].get_type(), Variant::NIL);
		}
	}
}

TEST_F(VisualScriptScriptedNodesTest, ADataOnlyCustomNodeStepsOncePerReadingStep) {
	Ref<VisualScriptCustomNode> n = node<VisualScriptCustomNode>();
	n->set_script(RefPtr::share(compiled("extends Resource\n"
										 "var steps = 0\n"
										 "func _get_output_value_port_count():\n\treturn 1\n"
										 "func _get_working_memory_size():\n\treturn 1\n"
										 "func _step(inputs, outputs, mode, mem):\n"
										 "\tsteps += 1\n"
										 "\tmem[0] = 7 if mem[0] == null else mem[0] + 1\n"
										 "\toutputs[0] = steps\n"
										 "\treturn 0\n")
										 .ptr()));
	// Two consecutive readers: two steps. Both inputs of one reader: one step.
	std::vector<int> seen;
	auto reader = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &, String &) {
		seen.push_back(int(*p_in[0]));
		return 0;
	};
	Outcome o = run(n, {}, [&](VisualScript *p_script) {
		Ref<VisualScriptTestRunNode> second = make<VisualScriptTestRunNode>();
		second->value_inputs = 2;
		second->step_func = reader;
		p_script->add_node("run", 21, second);
		p_script->sequence_connect("run", 4, 0, 21);
		p_script->data_connect("run", 3, 0, 21, 0);
		p_script->data_connect("run", 3, 0, 21, 1);
	});
	EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << o.text;
	ASSERT_EQ(o.outputs.size(), 1u);
	EXPECT_EQ(o.outputs[0], Variant(1));
	EXPECT_EQ(seen, (std::vector<int>{ 2 }));
	EXPECT_EQ(int(n->get("steps")), 2);

	// A push bit passes through: the flow comes back with the continue start mode.
	Ref<VisualScriptCustomNode> pusher = node<VisualScriptCustomNode>();
	pusher->set_script(RefPtr::share(compiled("extends Resource\n"
											  "var modes = []\n"
											  "func _has_input_sequence_port():\n\treturn true\n"
											  "func _get_output_sequence_port_count():\n\treturn 1\n"
											  "func _step(inputs, outputs, mode, mem):\n"
											  "\tmodes.append(mode)\n"
											  "\treturn 0 if mode == 1 else 0 | 16777216\n")
											  .ptr()));
	Outcome pushed = run(pusher, {});
	EXPECT_EQ(pushed.error, Variant::CallError::CALL_OK) << pushed.text;
	EXPECT_EQ(ints(pusher->get("modes")), (std::vector<int>{ 0, 1 }));
}

TEST_F(VisualScriptScriptedNodesTest, NegativeCountsFromACustomScriptReadAsNone) {
	Ref<VisualScriptCustomNode> n = node<VisualScriptCustomNode>();
	n->set_script(RefPtr::share(compiled("extends Resource\n"
										 "func _has_input_sequence_port():\n\treturn true\n"
										 "func _get_output_sequence_port_count():\n\treturn -1\n"
										 "func _get_input_value_port_count():\n\treturn -5\n"
										 "func _get_output_value_port_count():\n\treturn -2147483648\n"
										 "func _get_working_memory_size():\n\treturn -3\n"
										 "func _step(inputs, outputs, mode, mem):\n\treturn 0\n")
										 .ptr()));
	ReportCapture capture;
	EXPECT_EQ(n->get_input_value_port_count(), 0);
	EXPECT_EQ(n->get_output_value_port_count(), 0);
	EXPECT_EQ(n->get_output_sequence_port_count(), 0);
	EXPECT_EQ(capture.count(), 3u);
	// The executor builds and steps it without tables of negative size.
	Outcome o = run(n, {});
	EXPECT_EQ(o.error, Variant::CallError::CALL_OK);
}

TEST_F(VisualScriptScriptedNodesTest, SubCallPortsFollowItsScriptsMethod) {
	Ref<VisualScriptSubCall> bare = node<VisualScriptSubCall>();
	EXPECT_EQ(bare->get_input_value_port_count(), 0);
	EXPECT_EQ(bare->get_output_value_port_info(0).type, Variant::NIL);
	EXPECT_TRUE(bare->get_text().empty());
	{
		ReportCapture capture;
		const PropertyInfo none = bare->get_input_value_port_info(4);
		EXPECT_EQ(none.type, Variant::NIL);
	}
	Outcome failed = run(bare, {});
	EXPECT_EQ(failed.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(failed.text, "Node requires a script with a _subcall(<args>) method to work.");

	Ref<VisualScriptSubCall> n = node<VisualScriptSubCall>();
	Ref<ZVScript> script = compiled("extends Resource\nfunc _subcall(a, b):\n\treturn a * 10 + b\n");
	script->set_path("res://sub/adder.zv", true);
	n->set_script(RefPtr::share(script.ptr()));
	ASSERT_EQ(n->get_input_value_port_count(), 2);
	const MethodSignature method = script->get_method_info("_subcall");
	EXPECT_EQ(n->get_input_value_port_info(1).name, method.arguments.back()->get().name);
	EXPECT_EQ(text(n->get_text()), "adder.zv");
	{
		ReportCapture capture;
		const PropertyInfo none = n->get_input_value_port_info(2);
		EXPECT_TRUE(none.name.empty());
		EXPECT_EQ(capture.count(), 1u);
	}
	Outcome o = run(n, { 4, 2 });
	EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << o.text;
	ASSERT_EQ(o.outputs.size(), 1u);
	EXPECT_EQ(o.outputs[0], Variant(42));
}

} // namespace
