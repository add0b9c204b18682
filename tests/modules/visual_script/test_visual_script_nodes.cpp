// The general node catalogue run in small graphs on the executor: port lists and array
// composition, operators and choosing a value, member and local variables, indexing,
// building and splitting values, input actions, comments, custom and sub-call nodes.

#include <algorithm>
#include <set>

#include "core/engine.h"
#include "core/global_constants.h"
#include "core/message_queue.h"
#include "core/os/input.h"
#include "core/project_settings.h"
#include "main/input_default.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/zvscript/zvscript.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"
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
	// Besides counting, objects of this class serve below as an owner that is not a Node and as
	// the target of an engine singleton.
	int count = 0;
	void changed() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("changed", &VisualScriptNodesWatch::changed); }
};

// What one run of a node gave: the values its outputs carried to a reader, and how the
// call ended.
struct Outcome {
	// Filled by the reader node, so it stays empty when the run fails before the reader is
	// stepped. Check the size before indexing. The values also hold references to objects, so
	// clear them before looking at a reference count.
	std::vector<Variant> outputs;
	Variant::CallError::Error error = Variant::CallError::CALL_OK;
	std::string text; // the reported error, empty when none
	// Taken from the last report. For an error raised while stepping a node this is the node's id,
	// which is 3 for the node that run was given.
	int line = -1;
};

class VisualScriptNodesTest : public VisualScriptFixture {
protected:
	// One class name stands for its whole group in each guard, so a class added to a group is
	// registered together with it or not at all. VisualScriptLists comes before
	// VisualScriptComposeArray, which derives from it.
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
		if (!ClassDB::class_exists("VisualScriptPreload")) {
			ClassDB::register_class<VisualScriptConstant>();
			ClassDB::register_class<VisualScriptGlobalConstant>();
			ClassDB::register_class<VisualScriptClassConstant>();
			ClassDB::register_class<VisualScriptMathConstant>();
			ClassDB::register_class<VisualScriptBasicTypeConstant>();
			ClassDB::register_class<VisualScriptEngineSingleton>();
			ClassDB::register_class<VisualScriptSceneNode>();
			ClassDB::register_class<VisualScriptSceneTree>();
			ClassDB::register_class<VisualScriptResourcePath>();
			ClassDB::register_class<VisualScriptSelf>();
			ClassDB::register_class<VisualScriptPreload>();
		}
		if (!ClassDB::class_exists("VisualScriptTestRunNode")) {
			ClassDB::register_class<VisualScriptTestRunNode>();
		}
		if (!ClassDB::class_exists("VisualScriptNodesWatch")) {
			ClassDB::register_class<VisualScriptNodesWatch>();
		}
	}

	// These three stay null when the singleton already existed. TearDown therefore frees just what
	// this fixture created and leaves a process-wide singleton alone.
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
		// Deferred calls are delivered before the queue goes away, while settings and language
		// still exist. The objects are then freed in the reverse of the order in which SetUp made
		// them.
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
		// The node ids are part of the contract with the tests: 1 is the entry, 10 the source, 3
		// the node under test and 4 the reader. Setup callbacks hook further nodes onto 3 and 4,
		// so renumbering breaks them, and ids they add must avoid these four.
		Ref<VisualScript> script = make<VisualScript>();
		script->set_path("res://nodes.vs");
		script->add_function("run");
		script->add_node("run", 1, make<VisualScriptFunction>());
		Ref<VisualScriptTestRunNode> source = make<VisualScriptTestRunNode>();
		// Without sequence outputs and without a sequence connection the source is not part of the
		// flow. It is stepped because the node under test needs its values.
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
		// Read once, here, and then used for the reader's inputs, its loop and the connections.
		// The node must have its final ports before run is called; a type or count changed in
		// p_setup would not be followed.
		const int outputs = p_node->get_output_value_port_count();
		Ref<VisualScriptTestRunNode> reader = make<VisualScriptTestRunNode>();
		reader->value_inputs = outputs;
		Outcome outcome;
		// The lambda writes to the local outcome by reference. That holds because the one call to
		// the script ends before run returns.
		reader->step_func = [&outcome, outputs](const Variant **p_in, Variant **, NI::StartMode, Variant *,
									Variant::CallError &, String &) {
			for (int i = 0; i < outputs; i++) {
				outcome.outputs.push_back(*p_in[i]);
			}
			return 0;
		};
		script->add_node("run", 4, reader);
		// The wiring depends on the node's kind. With an input sequence port it is placed as 1 to
		// 3 to 4. If it has no sequence output, the flow ends at 3, the reader is not stepped and
		// the outputs stay empty.
		if (p_node->has_input_sequence_port()) {
			script->sequence_connect("run", 1, 0, 3);
			if (p_node->get_output_sequence_port_count() > 0) {
				script->sequence_connect("run", 3, 0, 4);
			}
		} else {
			// A data node is left out of the flow. The value connections made below cause it to be
			// stepped when the reader asks for its inputs.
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
		// A caller's own object is used as it is and must be initialised already. Without one, a
		// plain Object is made, set up here and freed at the end.
		Object *owner = p_owner ? p_owner : new_object<Object>();
		if (!p_owner) {
			owner->post_initialize();
		}
		owner->set_script(RefPtr::share(script.ptr()));
		// Capturing starts after the script was set, so reports made while the node instances are
		// built do not reach the outcome. A test that wants those has to build its graph by hand
		// and capture earlier.
		ReportCapture capture;
		Variant::CallError error;
		owner->get_script_instance()->call("run", nullptr, 0, error);
		outcome.error = error.error;
		if (capture.count()) {
			// The last report wins. When a lookup complains first and the failed step is reported
			// after it, this is the text of the step.
			outcome.text = capture.last().condition;
			outcome.line = capture.last().line;
		}
		// The script is taken off a borrowed owner, so that the same object can be used for
		// another run and is not left holding this script.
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

// Counts from the moment of the call, so edits made before it do not show. Keep the returned
// reference for as long as the count is needed.
Ref<VisualScriptNodesWatch> watch(const Ref<VisualScriptNode> &p_node) {
	Ref<VisualScriptNodesWatch> w = make<VisualScriptNodesWatch>();
	p_node->connect("ports_changed", w.ptr(), "changed");
	return w;
}

// The names come in list order and include the category entries, which carry class names. That is
// what lets a test check that a class's category appears once.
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
	// An unknown name gives an empty description and not a failure. A misspelled name in a test
	// can therefore pass for a property with no hint.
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
	// Going from 3 to 2 notifies and repeating 2 does not, so three sets in all leave the count at
	// 2.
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
	// The property names count from 1 and the ports from 0: input_2 is port 1.
	EXPECT_EQ(n->get_input_value_port_info(1).type, Variant::INT);
	EXPECT_EQ(int(n->get("input_2/type")), int(Variant::INT));
	{
		// A field that is neither type nor name is not handled, nor is a port past the end.
		ReportCapture capture;
		const int before = w->count;
		bool valid = true;
		// The two refusals differ. An unknown field is just not handled, while a port number past
		// the end is also reported, which is why exactly one report is expected for the two calls.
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
	// A position equal to the port count appends, and so does -1 on the next line. From arg1 and
	// arg2 the steps give first, arg1, arg2, then last at position 3, then end.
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
	// Five inputs less the removed "first" leave four, so input_4 is the highest number listed.
	EXPECT_NE(std::find(listed.begin(), listed.end(), "input_4/name"), listed.end());
	EXPECT_NE(std::find(listed.begin(), listed.end(), "sequenced/sequenced"), listed.end());
	// The outputs of this node cannot be edited, so the list must not offer a count for them.
	EXPECT_EQ(std::find(listed.begin(), listed.end(), "output_count"), listed.end());
	EXPECT_EQ(text(property(n.ptr(), "input_1/type").hint_string).substr(0, 13), "Any,bool,int,");
	EXPECT_EQ(int(std::count(listed.begin(), listed.end(), "VisualScriptLists")), 1);
	EXPECT_EQ(int(std::count(listed.begin(), listed.end(), "VisualScriptComposeArray")), 1);
}

TEST_F(VisualScriptNodesTest, CountsOutsideTheRangeAreRefusedWithoutANotification) {
	Ref<VisualScriptComposeArray> n = node<VisualScriptComposeArray>();
	n->set("input_count", 2);
	// Attached after the valid count was set, so that the expected notification count for the
	// refused values is plainly 0.
	Ref<VisualScriptNodesWatch> w = watch(n);
	for (int count : { -1, 257, 1 << 30 }) {
		ReportCapture capture;
		bool valid = false;
		n->set("input_count", count, &valid);
		// As with the function entry node, the property counts as handled although the value is
		// refused. The report and the unchanged port count are the signs of the refusal.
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
	// This switch turns the data node into one with sequence ports, and run then places it between
	// the entry and the reader without further changes to the test.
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
	// The last column separates operators with one input from those with two. Negate, bit negate
	// and not have one; the rest of the table has two.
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
	// The chosen type shows on input A, while the output of "in" is a bool whatever that type is.
	EXPECT_EQ(n->get_input_value_port_info(0).type, Variant::INT);
	EXPECT_EQ(n->get_output_value_port_info(0).type, Variant::BOOL);
	n->set_operator(Variant::OP_STRING_CONCAT);
	// The node's type is still INT from above, yet B is announced as String: for concatenation the
	// operator decides.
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
		// There are 25 operators, numbered 0 to 24, so 25 is the first value past the end.
		ReportCapture capture;
		n->set("operator", op);
		EXPECT_EQ(capture.count(), 1u) << op;
		EXPECT_EQ(n->get_operator(), int(Variant::OP_AND));
	}
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(text(property(n.ptr(), "operator").hint_string).substr(0, 28), "Are Equal,Are Not Equal,Less");
}

TEST_F(VisualScriptNodesTest, EveryOperatorMatchesTheEvaluatorOnIntsFloatsStringsAndVectors) {
	// Eight values of four types give 64 pairs for an operator with two inputs. They include both
	// zeros and empties, where division and truth tests behave differently, and pairs of unlike
	// types, which mostly exist to make the evaluator refuse.
	const Variant values[] = { 7, -3, 2.5, 0.0, "ab", "", Vector2(1, 2), Vector2(0, -4) };
	int failures_seen = 0;
	for (int op = 0; op < Variant::OP_MAX; op++) {
		Ref<VisualScriptOperator> n = node<VisualScriptOperator>();
		n->set_operator(op);
		const bool unary = n->get_input_value_port_count() == 1;
		for (const Variant &a : values) {
			for (const Variant &b : values) {
				// An operator with one input is evaluated with nil on the right, so b has no part
				// in the expected value.
				const Variant right = unary ? Variant() : b;
				bool valid;
				const Variant expected = Variant::evaluate(Variant::Operator(op), a, right, &valid);
				Outcome o = unary ? run(n, { a }) : run(n, { a, b });
				const std::string where = text(VisualScriptOperator::get_display_name(Variant::Operator(op))) + " " +
						text(a.operator String()) + " " + text(b.operator String());
				// The evaluator itself decides whether this pair should work, so the test needs no
				// table of allowed types and follows the value type when that changes.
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
				// An evaluator that fails with a String has given its own message, and that is
				// what the node must report. Otherwise the node words the error itself, from the
				// operator's display name and the types of its inputs.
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
				// The failure would be the same for each b, so the first one is enough for this a.
				// A valid result takes the continue above and is merely checked again.
				if (unary) {
					break;
				}
			}
		}
	}
	// Without at least one refused pair the whole error branch of the loop would pass untested.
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
	// Trace: with pass 0 the source gives "a" and "b", and the operator stores "ab". The first
	// reader raises pass to 1, so for the second reader the source gives 1 and a Vector2, which
	// cannot be added.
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
	// The reader's inputs are computed before its step runs, so raising the counter here changes
	// what the source gives to the next reader and not to this one.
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
	// The leftover "ab" is a String too, so a node that took its old slot value for the
	// evaluator's message would report "ab" here.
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
	// The connection that closes the loop. The first step computes not nil, which is true, and the
	// second computes not true, which is false.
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
	// The node has three inputs, and an index past them is answered like the last one, not with an
	// empty description.
	EXPECT_EQ(text(n->get_input_value_port_info(7).name), "b");
	EXPECT_EQ(n->get_input_value_port_info(0).type, Variant::BOOL);
	// The text "false" picks a because a String counts as false only when empty. The number -1
	// also picks a, since anything other than zero is true.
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
	// Not yet in a script, the node has no declared variables to offer, so the name is a free text
	// field.
	EXPECT_EQ(property(get.ptr(), "var_name").hint, PROPERTY_HINT_NONE);

	Ref<VisualScript> script = make<VisualScript>();
	script->add_function("f");
	script->add_variable("speed", 1);
	script->add_variable("alpha", 2);
	// Gives the variable a type and a range hint. The ports pick these up further down through the
	// script that the nodes have been added to.
	script->set_variable_info("speed", PropertyInfo(Variant::INT, "speed", PROPERTY_HINT_RANGE, "0,10").to_dict());
	Ref<VisualScriptVariableSet> set = node<VisualScriptVariableSet>();
	script->add_node("f", 1, get);
	script->add_node("f", 2, set);
	Ref<VisualScriptNodesWatch> w = watch(get);
	get->set("var_name", "speed");
	get->set("var_name", "speed");
	// Two sets of the same name, one notification.
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(get->get("var_name"), Variant("speed"));
	set->set_variable("speed");
	const PropertyInfo out = get->get_output_value_port_info(0);
	EXPECT_EQ(out.type, Variant::INT);
	EXPECT_EQ(out.hint, PROPERTY_HINT_RANGE);
	EXPECT_EQ(text(out.hint_string), "0,10");
	// Type and hint come from the declaration, but the name does not: the getter's port stays
	// "value" and the setter's stays "set".
	EXPECT_EQ(text(out.name), "value");
	EXPECT_EQ(text(set->get_input_value_port_info(0).name), "set");
	EXPECT_EQ(set->get_input_value_port_info(0).type, Variant::INT);
	const PropertyInfo offered = property(set.ptr(), "var_name");
	EXPECT_EQ(offered.hint, PROPERTY_HINT_ENUM);
	// The names are offered sorted, although speed was added before alpha.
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
		// Extends the flow to 1, 3, 4, 21. The getter, node 20, is stepped when 21 asks for its
		// input, which is after the setter at 3 has stored the text.
		p_script->sequence_connect("run", 4, 0, 21);
		p_script->data_connect("run", 20, 0, 21, 0);
	});
	EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << o.text;

	Ref<VisualScriptVariableGet> missing = node<VisualScriptVariableGet>();
	missing->set_variable("x");
	// No variable was declared for this run. The name is not checked when it is set; the failure
	// comes at the step and carries the node's id, 3.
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
	// The setter's name has spaces around it and the getter below keeps the default name without
	// them. They share a slot only if the name is trimmed when the slot is chosen.
	set->set_var_name(" new_local ");
	set->set_var_type(Variant::STRING);
	Ref<VisualScriptNodesWatch> w = watch(set);
	set->set_var_type(Variant::STRING);
	set->set_var_name(" new_local ");
	// Two repeated values, one notification: the two setters do not treat an unchanged value
	// alike.
	EXPECT_EQ(w->count, 1);
	// The name itself is kept as typed, spaces included. Trimming applies to the choice of slot.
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
		// Node 21 runs after the setter and the first reader. The getter is thus stepped in the
		// same call as the setter, which is what sharing a slot requires.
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
	// This run has its own call and no setter in it, so nothing of the 42 stored above may show up
	// here.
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
	// A failed read names the container and not the index, while a failed write, checked below as
	// "Invalid set: w", names the key.
	EXPECT_EQ(past.text, "Invalid get: " + text(Variant(array).operator String()));

	Dictionary d;
	Outcome set = run(node<VisualScriptIndexSet>(), { d, "k", 3 });
	EXPECT_EQ(set.error, Variant::CallError::CALL_OK);
	// A Dictionary is shared by reference, so the entry written during the run can be seen through
	// d. The Vector2 in the next run is a plain value, and there the missing error is all that is
	// checked.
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
	// Setting the same type a second time is silent and leaves the element list as it is.
	EXPECT_EQ(w->count, 1);
	const Array cache = n->_get_elem_cache();
	// The stored list is flat, with name and type taking turns: 11 members of a Color make 22
	// entries. The loop below therefore moves in steps of 2 and reads the type at i + 1.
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
	// Output 7 is r8, and a red of 1 is 255 on its scale.
	EXPECT_EQ(colour.outputs[7], Variant(255));
	// The expected green is asked of the value type itself, so the rounding of 0.5 to a whole
	// number is not fixed by this test.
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
		// Three entries cannot be split into pairs, so the list is refused with a report and the
		// two old outputs stay.
		v->_set_elem_cache(odd);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(v->get_output_value_port_count(), 2);
		odd.push_back(2);
		v->_set_elem_cache(odd);
		// With a fourth entry the list is accepted and y becomes an int. Restoring a stored list
		// gives no notification in either case.
		EXPECT_EQ(v->get_output_value_port_info(1).type, Variant::INT);
		EXPECT_EQ(vw->count, 0);
	}

	Ref<VisualScriptDeconstruct> rect = node<VisualScriptDeconstruct>();
	rect->set_deconstruct_type(Variant::RECT2);
	// The node is set to Rect2 but receives a Vector2. The first member it tries to read is
	// missing, and the error names that member and the type that arrived.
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
	// The constructor map is static and shared by all tests in the process, so it is emptied
	// before it is filled here and again at the end.
	VisualScriptConstructor::clear_constructor_map();
	VisualScriptConstructor::fill_constructor_map(&names);
	ASSERT_GT(names.size(), 20);
	EXPECT_TRUE(VisualScriptConstructor::constructor_map.has("functions/constructors/Vector2(x, y)"));
	EXPECT_TRUE(VisualScriptConstructor::constructor_map.has("functions/constructors/Vector2(String)") ||
			!VisualScriptConstructor::constructor_map.has("functions/constructors/Vector2(Vector2)"));

	// The node returned by create_constructor_node is a temporary. It lives to the end of this
	// statement, long enough for the new reference to take hold of the cast pointer.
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
		// A reference into the static map, so the map must not be cleared inside this loop.
		const VisualScriptConstructor::ConstructorEntry &entry = VisualScriptConstructor::constructor_map[E->get()];
		Ref<VisualScriptNode> n = create_constructor_node(E->get());
		ASSERT_TRUE(n.is_valid()) << text(E->get());
		std::vector<Variant> args;
		std::vector<const Variant *> pointers;
		for (const List<PropertyInfo>::Element *A = entry.constructor.arguments.front(); A; A = A->next()) {
			Variant::CallError ignored;
			// Constructing a type without arguments gives its default value, for example 0.0 for a
			// float, which makes valid input for entries of any signature without a table.
			args.push_back(Variant::construct(A->get().type, nullptr, 0, ignored));
		}
		// The addresses are taken in a second pass because args may move its elements while it
		// grows. Pointers collected in the loop above could be left dangling.
		for (const Variant &a : args) {
			pointers.push_back(&a);
		}
		Variant::CallError error;
		const Variant expected = Variant::construct(entry.type, pointers.data(), int(pointers.size()), error);
		Outcome o = run(n, args);
		// Both sides must agree on the error as well. A constructor that refuses default values is
		// accepted here as long as the node refuses them in the same way.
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
	// An unknown name gives a null reference together with a report, so a caller must check the
	// result before using it.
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
		// The valid modes are 0 to 3. Both calls are refused with a report and without a
		// notification, so the mode stays 0.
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
	// Added after ui_accept, although it must be listed before it. The check searches for the pair
	// inside the hint and does not compare the whole text, so other actions in the project do no
	// harm.
	project->set("input/jump", Dictionary());
	const String offered = property(n.ptr(), "action").hint_string;
	EXPECT_NE(text(offered).find("jump,ui_accept"), std::string::npos) << text(offered);
	EXPECT_EQ(property(n.ptr(), "action").hint, PROPERTY_HINT_ENUM);

	if (!ClassDB::class_exists("InputDefault")) {
		ClassDB::register_class<InputDefault>();
	}
	// Just pressed and just released compare the engine's frame counts.
	Engine *engine = Engine::get_singleton() ? nullptr : new_object<Engine>();
	// Null means that an Input already existed. Like the engine above, the object is freed at the
	// end only if this test made it, with the input going before the engine.
	InputDefault *input = Input::get_singleton() ? nullptr : new_object<InputDefault>();
	Input *in = Input::get_singleton();
	ASSERT_NE(in, nullptr);
	// Nothing advances the engine's frames between this press and the runs below, so the action is
	// both pressed and just pressed in the same frame. For the same reason it counts as just
	// released after the release.
	in->action_press("jump");
	const char *const names[] = { "pressed", "not pressed", "just pressed", "just released" };
	// The answers follow the mode order in names: pressed, not pressed, just pressed, just
	// released.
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
	// Title and size are set to the values they already have, so neither may notify.
	n->set_title("Comment");
	n->set_size(Size2(150, 150));
	EXPECT_EQ(w->count, 0);
	n->set("description", "note");
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(property(n.ptr(), "description").hint, PROPERTY_HINT_MULTILINE_TEXT);
}

class VisualScriptScriptedNodesTest : public VisualScriptNodesTest {
protected:
	// The node classes are registered first, then the script language environment, which the tests
	// with real script sources depend on.
	static void SetUpTestSuite() {
		VisualScriptNodesTest::SetUpTestSuite();
		ZVScriptTestEnvironment::ensure();
	}

	static Ref<ZVScript> compiled(const char *p_source) {
		Ref<ZVScript> s;
		s.create_new();
		s->set_source_code(String::utf8(p_source));
		// A non-fatal check is used because the function returns a value, which the fatal kind
		// does not allow. After a failed compile the test continues with a script that does not
		// work, so read this failure first.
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
		// The notification was put on the message queue when the script changed. It arrives when
		// the queue is flushed, by which time the new script can already answer for its ports.
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(w->count, 1);
		EXPECT_EQ(text(bare->get_caption()), "A");
		bare->set_script(RefPtr());
		// Taking the script away queues a notification too. It is delivered while the counter is
		// still alive, leaving nothing behind for later.
		MessageQueue::get_singleton()->flush();
	}

	struct Case {
		const char *result;
		Variant::CallError::Error error;
		const char *text;
	};
	// Each result is a script expression that is pasted after "return" in _step. A String is an
	// error message, a number picks the output port after truncation, and anything else is a wrong
	// return type.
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
		// The script doubles its input, then shrinks its outputs array to one entry before
		// returning. The node has announced two outputs, so the copy back must cope with the
		// shorter array.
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
			// The input 21 doubled.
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
	// Records the first input alone. The second input is connected to the same output and is there
	// to show that it does not cause another step.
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
	// The first reader's request was step 1. The second reader asks twice within one step and gets
	// step 2 for both, so seen holds 2 and the script's own counter ends at 2.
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
	// The first step gets mode 0 and returns port 0 with the push flag, so the node is visited
	// again once the flow behind it has ended. That visit gets mode 1 and returns without the
	// flag. A script that pushed on both would not come to an end.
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
	// The script answers each count with a negative number, among them the lowest 32-bit int. Each
	// of the three queries below must give 0 and one report.
	ReportCapture capture;
	EXPECT_EQ(n->get_input_value_port_count(), 0);
	EXPECT_EQ(n->get_output_value_port_count(), 0);
	EXPECT_EQ(n->get_output_sequence_port_count(), 0);
	EXPECT_EQ(capture.count(), 3u);
	// The executor builds and steps it without tables of negative size.
	Outcome o = run(n, {});
	// The node has an input sequence port and no outputs, so the flow ends there. The working
	// memory size of -3 must not upset the call either.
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
		// Without a script there are no arguments, so an index of 4 gives an empty description.
		// Whether a report is made is left open here; the capture is not checked.
		EXPECT_EQ(none.type, Variant::NIL);
	}
	Outcome failed = run(bare, {});
	EXPECT_EQ(failed.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(failed.text, "Node requires a script with a _subcall(<args>) method to work.");

	Ref<VisualScriptSubCall> n = node<VisualScriptSubCall>();
	Ref<ZVScript> script = compiled("extends Resource\nfunc _subcall(a, b):\n\treturn a * 10 + b\n");
	// The node's text is the file name of this path, so the path has to be set before get_text is
	// checked.
	script->set_path("res://sub/adder.zv", true);
	n->set_script(RefPtr::share(script.ptr()));
	ASSERT_EQ(n->get_input_value_port_count(), 2);
	const MethodSignature method = script->get_method_info("_subcall");
	// Compared with the script's own signature, so the test does not fix how arguments are named.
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
	// 4 * 10 + 2. Swapped arguments would give 24, so the order is tested as well.
	EXPECT_EQ(o.outputs[0], Variant(42));
}

} // namespace

// ---- Constants ----

namespace {

// Sets p_key through the property list path, as a loaded file does.
std::string hint_string(const Object *p_object, const char *p_name) {
	// A property that is absent and one with an empty hint both give an empty string.
	return text(property(p_object, p_name).hint_string);
}

} // namespace

TEST_F(VisualScriptNodesTest, MathConstantsAreNarrowedToSinglePrecision) {
	// Each value narrowed to a 32-bit float and widened back, as struct.pack("f") gives.
	const struct {
		int constant;
		const char *name;
		double value;
	} cases[] = {
		{ VisualScriptMathConstant::MATH_CONSTANT_ONE, "One", 1.0 },
		{ VisualScriptMathConstant::MATH_CONSTANT_PI, "PI", 3.1415927410125732 },
		{ VisualScriptMathConstant::MATH_CONSTANT_HALF_PI, "PI/2", 1.5707963705062866 },
		{ VisualScriptMathConstant::MATH_CONSTANT_TAU, "TAU", 6.2831854820251465 },
		{ VisualScriptMathConstant::MATH_CONSTANT_E, "E", 2.7182817459106445 },
		{ VisualScriptMathConstant::MATH_CONSTANT_SQRT2, "Sqrt2", 1.4142135381698608 },
		{ VisualScriptMathConstant::MATH_CONSTANT_INF, "INF", std::numeric_limits<double>::infinity() },
	};
	Ref<VisualScriptMathConstant> n = node<VisualScriptMathConstant>();
	EXPECT_EQ(n->get_math_constant(), 0);
	for (const auto &c : cases) {
		n->set_math_constant(c.constant);
		EXPECT_EQ(text(n->get_output_value_port_info(0).name), c.name);
		EXPECT_EQ(n->get_output_value_port_info(0).type, Variant::REAL);
		Outcome o = run(n, {});
		ASSERT_EQ(o.outputs.size(), 1u);
		EXPECT_EQ(o.outputs[0].get_type(), Variant::REAL);
		// An exact comparison is right here: a float widened to double keeps its value, and the
		// table holds those widened values. A node working in double would give 3.141592653589793
		// for PI and fail.
		EXPECT_EQ(double(o.outputs[0]), c.value) << c.name;
	}
	n->set_math_constant(VisualScriptMathConstant::MATH_CONSTANT_NAN);
	Outcome nan = run(n, {});
	ASSERT_EQ(nan.outputs.size(), 1u);
	const double not_a_number = nan.outputs[0];
	// NaN is the one value that differs from itself, so it cannot be part of the table above.
	EXPECT_NE(not_a_number, not_a_number);

	EXPECT_EQ(hint_string(n.ptr(), "constant"), "One,PI,PI/2,TAU,E,Sqrt2,INF,NAN");
	bool found = false;
	// NAN is the last constant, with index 7, so the count is 8 and 8 is also the first index
	// refused below.
	EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptMathConstant", "MATH_CONSTANT_MAX", &found), 8);
	EXPECT_TRUE(found);

	// The same index notifies again; one outside the table is refused and reported.
	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_math_constant(VisualScriptMathConstant::MATH_CONSTANT_NAN);
	EXPECT_EQ(w->count, 1);
	for (int bad : { 8, -1 }) {
		ReportCapture capture;
		n->set_math_constant(bad);
		EXPECT_EQ(capture.count(), 1u) << bad;
	}
	EXPECT_EQ(w->count, 1);
	EXPECT_EQ(n->get_math_constant(), VisualScriptMathConstant::MATH_CONSTANT_NAN);
	// The property goes through the same range check as the method, so a stored index that is out
	// of range cannot get in this way.
	n->set("constant", 9);
	EXPECT_EQ(n->get_math_constant(), VisualScriptMathConstant::MATH_CONSTANT_NAN);
}

TEST_F(VisualScriptNodesTest, BasicTypeConstantsReadTheValueTypesTables) {
	Ref<VisualScriptBasicTypeConstant> n = node<VisualScriptBasicTypeConstant>();
	EXPECT_EQ(text(n->get_text()), "Nil");
	EXPECT_EQ(property(n.ptr(), "constant").usage, 0u); // NIL has no constants

	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_basic_type(Variant::VECTOR3);
	EXPECT_EQ(text(n->get_basic_type_constant()), "AXIS_X"); // the type's first
	EXPECT_EQ(text(n->get_text()), "Vector3.AXIS_X");
	// Searching backwards from position 0 can match only at the very start, so a result of 0 means
	// that the hint begins with this text. Constants that follow are not fixed by the test.
	EXPECT_EQ(hint_string(n.ptr(), "constant").rfind("AXIS_X,AXIS_Y,AXIS_Z,ZERO", 0), 0u);
	EXPECT_EQ(property(n.ptr(), "constant").usage, uint32_t(PROPERTY_USAGE_DEFAULT));
	const struct {
		Variant::Type type;
		const char *name;
	} cases[] = { { Variant::VECTOR3, "AXIS_X" }, { Variant::VECTOR3, "ONE" }, { Variant::COLOR, "red" },
		{ Variant::COLOR, "transparent" } };
	for (const auto &c : cases) {
		n->set_basic_type(c.type);
		// The type has to be set first. Changing it may replace the name with the new type's first
		// constant, which would undo a name set earlier.
		n->set_basic_type_constant(c.name);
		// The port announces the type that owns the constant. The type of the value is a separate
		// matter and is checked below against the value type's table.
		EXPECT_EQ(n->get_output_value_port_info(0).type, c.type);
		Outcome o = run(n, {});
		EXPECT_EQ(o.error, Variant::CallError::CALL_OK) << c.name;
		ASSERT_EQ(o.outputs.size(), 1u);
		bool valid = false;
		const Variant expected = Variant::get_constant_value(c.type, c.name, &valid);
		EXPECT_TRUE(valid);
		EXPECT_EQ(o.outputs[0].get_type(), expected.get_type()) << c.name;
		EXPECT_TRUE(o.outputs[0] == expected) << c.name;
	}
	// A listed name is kept across a type that has it; the same call notifies again.
	n->set_basic_type(Variant::VECTOR3);
	n->set_basic_type_constant("ZERO");
	const int before = w->count;
	n->set_basic_type(Variant::VECTOR3);
	EXPECT_EQ(text(n->get_basic_type_constant()), "ZERO");
	EXPECT_EQ(w->count, before + 1);
	// A type without constants empties the name and hides the property; going back picks
	// the first again.
	n->set_basic_type(Variant::NIL);
	EXPECT_TRUE(n->get_basic_type_constant() == StringName());
	EXPECT_EQ(property(n.ptr(), "constant").usage, 0u);
	n->set_basic_type(Variant::VECTOR3);
	// The earlier ZERO is gone: passing through a type without constants clears the name, and
	// coming back does not restore it.
	EXPECT_EQ(text(n->get_basic_type_constant()), "AXIS_X");

	// A name the type lacks fails each step, with its value still written.
	n->set_basic_type_constant("NOT_THERE");
	// The setter took the unknown name without complaint, so the mistake comes to light only when
	// the node is stepped.
	Outcome bad = run(n, {});
	EXPECT_EQ(bad.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(bad.text, "Invalid constant name, pick a valid basic type constant.");

	// Types outside the value types are refused, the node as it was.
	for (int type : { int(Variant::VARIANT_MAX), -1 }) {
		ReportCapture capture;
		const int count = w->count;
		n->set_basic_type(type);
		EXPECT_EQ(capture.count(), 1u) << type;
		EXPECT_EQ(w->count, count);
		EXPECT_EQ(n->get_basic_type(), int(Variant::VECTOR3));
	}
}

TEST_F(VisualScriptNodesTest, GlobalConstantsByIndexAndAStoredIndexTheTableNoLongerHas) {
	// Remembers whether the table was empty before the test, so that it can be left in the same
	// state at the end.
	const bool own_table = global_constant_count() == 0;
	if (own_table) {
		register_global_constants();
	}
	const int count = global_constant_count();
	ASSERT_GT(count, 2);
	Ref<VisualScriptGlobalConstant> n = node<VisualScriptGlobalConstant>();
	// First, middle and last index, which covers both ends of the table.
	for (int index : { 0, count / 2, count - 1 }) {
		n->set_global_constant(index);
		EXPECT_EQ(text(n->get_output_value_port_info(0).name), global_constant_name(index));
		Outcome o = run(n, {});
		ASSERT_EQ(o.outputs.size(), 1u);
		EXPECT_EQ(o.outputs[0].get_type(), Variant::INT);
		EXPECT_EQ(int(o.outputs[0]), global_constant_value(index)) << index;
	}
	for (int bad : { count, -1 }) {
		ReportCapture capture;
		n->set_global_constant(bad);
		EXPECT_EQ(capture.count(), 1u);
		// The refused values leave the last good index from the loop above, which is count - 1.
		EXPECT_EQ(n->get_global_constant(), count - 1);
	}

	// The table emptied under a stored index: the step fails, nothing read past it.
	unregister_global_constants();
	// The node still holds index count - 1, which was valid when it was set. The range therefore
	// has to be checked again at each step and not just in the setter.
	Outcome gone = run(n, {});
	EXPECT_EQ(gone.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(gone.text, "Invalid global constant, pick one of the listed constants.");
	EXPECT_TRUE(n->get_output_value_port_info(0).name.empty());
	// The table is filled again in either case and then emptied if it was empty at the start, so
	// later tests find what this one found.
	register_global_constants();
	if (own_table) {
		unregister_global_constants();
	}
}

TEST_F(VisualScriptNodesTest, ClassConstantsOfferOnlyTheClassesOwn) {
	Ref<VisualScriptClassConstant> n = node<VisualScriptClassConstant>();
	EXPECT_EQ(text(n->get_base_type()), "Object");
	EXPECT_TRUE(n->get_class_constant() == StringName()); // construction picks none
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "Object");

	List<String> own;
	ClassDB::get_integer_constant_list("Node", &own, true);
	// Both lists have to contain something, because their front and back entries are used below.
	ASSERT_FALSE(own.empty());
	List<String> inherited;
	ClassDB::get_integer_constant_list("Object", &inherited, true);
	ASSERT_FALSE(inherited.empty());

	n->set_base_type("Node");
	EXPECT_EQ(text(n->get_class_constant()), text(own.front()->get()));
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "Node." + text(own.front()->get()));
	const std::string hint = hint_string(n.ptr(), "constant");
	EXPECT_EQ(hint.rfind(text(own.front()->get()), 0), 0u);
	// A constant of Object must not be offered for Node, even though Node inherits it.
	EXPECT_EQ(hint.find(text(inherited.front()->get())), std::string::npos) << hint;
	Outcome o = run(n, {});
	ASSERT_EQ(o.outputs.size(), 1u);
	EXPECT_EQ(int(o.outputs[0]), ClassDB::get_integer_constant("Node", own.front()->get()));

	// A kept name stays; an inherited name is not kept; a class with none empties it.
	n->set_class_constant(StringName(own.back()->get()));
	n->set_base_type("Node");
	EXPECT_EQ(text(n->get_class_constant()), text(own.back()->get()));
	// The setter accepts an inherited name. The next set_base_type looks for it in the class's own
	// list, does not find it and picks the first entry instead.
	n->set_class_constant(StringName(inherited.front()->get()));
	n->set_base_type("Node");
	EXPECT_EQ(text(n->get_class_constant()), text(own.front()->get()));
	// Reference has no constants of its own, so the name is emptied and the hint with it.
	n->set_base_type("Reference");
	EXPECT_TRUE(n->get_class_constant() == StringName());
	EXPECT_EQ(hint_string(n.ptr(), "constant"), "");

	n->set_class_constant("NOT_THERE");
	// As with the basic type constants, the unknown name is accepted by the setter and fails when
	// the node runs.
	Outcome bad = run(n, {});
	EXPECT_EQ(bad.error, Variant::CallError::CALL_INVALID_METHOD);
	EXPECT_EQ(bad.text, "Invalid constant name, pick a valid class constant.");
}

TEST_F(VisualScriptNodesTest, ConstantNodeKeepsItsValueAsGivenAndHidesItUntilTyped) {
	Ref<VisualScriptConstant> n = node<VisualScriptConstant>();
	EXPECT_EQ(n->get_output_value_port_info(0).type, Variant::NIL);
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), text(Variant().operator String()));
	// With type Nil there is no value to edit, so the property is listed with no usage and stays
	// hidden until a type is chosen.
	EXPECT_EQ(property(n.ptr(), "value").usage, 0u);
	EXPECT_EQ(hint_string(n.ptr(), "type").rfind("Null,bool,int,float,String", 0), 0u);
	Outcome nil = run(n, {});
	ASSERT_EQ(nil.outputs.size(), 1u);
	EXPECT_EQ(nil.outputs[0].get_type(), Variant::NIL);

	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_constant_type(Variant::STRING);
	n->set_constant_value("text");
	n->set_constant_type(Variant::INT); // the text gives way to the new type's default
	EXPECT_EQ(n->get_constant_value().get_type(), Variant::INT);
	EXPECT_EQ(int(n->get_constant_value()), 0);
	EXPECT_EQ(property(n.ptr(), "value").type, Variant::INT);
	EXPECT_NE(property(n.ptr(), "value").usage, 0u);
	// One notification each for the String type, the text and the change to INT. Replacing the
	// text with 0 is part of that last change and does not notify on its own.
	EXPECT_EQ(w->count, 3);
	n->set_constant_value(0); // equal: nothing
	n->set_constant_type(Variant::INT);
	EXPECT_EQ(w->count, 3);
	// Compared by type as well as by number: the value held is the int 0, so the float 0.0 is a
	// change.
	n->set_constant_value(0.0); // another type is another value
	EXPECT_EQ(w->count, 4);
	n->set_constant_value("kept");
	// A value of another type is stored as given and does not alter the node's declared type, so
	// the run below gives a String from a node typed INT.
	EXPECT_EQ(n->get_constant_type(), int(Variant::INT));
	Outcome o = run(n, {});
	ASSERT_EQ(o.outputs.size(), 1u);
	EXPECT_EQ(o.outputs[0].get_type(), Variant::STRING);
	EXPECT_EQ(text(o.outputs[0]), "kept");
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "kept");
}

TEST_F(VisualScriptNodesTest, EngineSingletonsAreLookedUpOnceAndTheServerAliasesAreNotOffered) {
	// Null when the process already has an engine. This decides below whether the short aliases
	// may be added, and at the end whether the engine is freed.
	Engine *own_engine = Engine::get_singleton() ? nullptr : new_object<Engine>();
	Ref<VisualScriptNodesWatch> target = make<VisualScriptNodesWatch>();
	static const char *const aliases[] = { "VS", "PS", "PS2D", "AS", "TS", "SS", "SS2D" };
	Engine::get_singleton()->add_singleton(Engine::Singleton("VisualScriptNodesSingleton", target.ptr()));
	if (own_engine) {
		// A process-wide engine's list outlives the target: only a test's own takes them.
		for (const char *alias : aliases) {
			Engine::get_singleton()->add_singleton(Engine::Singleton(alias, target.ptr()));
		}
	}
	Ref<VisualScriptEngineSingleton> n = node<VisualScriptEngineSingleton>();
	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_singleton("VisualScriptNodesSingleton");
	n->set_singleton("VisualScriptNodesSingleton");
	// Setting the same name twice notifies twice.
	EXPECT_EQ(w->count, 2);
	const PropertyInfo hint = property(n.ptr(), "constant");
	EXPECT_EQ(hint.hint, PROPERTY_HINT_ENUM);
	// Commas on both ends make it possible to search for whole names. Without them a short alias
	// such as "AS" could be found inside a longer name.
	const std::string names = "," + text(hint.hint_string) + ",";
	EXPECT_NE(names.find(",VisualScriptNodesSingleton,"), std::string::npos) << names;
	for (const char *alias : aliases) {
		EXPECT_EQ(names.find("," + std::string(alias) + ","), std::string::npos) << alias;
	}
	// The class is taken from the object registered under the name, not from a declaration.
	EXPECT_EQ(text(n->guess_output_type(nullptr, 0).class_name), "VisualScriptNodesWatch");
	Outcome o = run(n, {});
	ASSERT_EQ(o.outputs.size(), 1u);
	EXPECT_EQ(o.outputs[0].operator Object *(), target.ptr());

	// An unknown name: one report when the instance is made, a null object at each step.
	n->set_singleton("NoSuchSingleton");
	{
		ReportCapture guess_capture;
		const TypeGuess guess = n->guess_output_type(nullptr, 0);
		EXPECT_EQ(guess.type, Variant::OBJECT);
		EXPECT_TRUE(guess.class_name == StringName());
		// Guessing a type for an unknown name is quiet. The report is left to the making of the
		// instance.
		EXPECT_EQ(guess_capture.count(), 0u);
	}
	// Built by hand because run begins its capture after the script is set, which would miss the
	// report this part is about. It also lets the same instance be called twice.
	Ref<VisualScript> script = make<VisualScript>();
	script->add_function("run");
	script->add_node("run", 1, make<VisualScriptFunction>());
	script->add_node("run", 2, n);
	Ref<VisualScriptTestRunNode> reader = make<VisualScriptTestRunNode>();
	reader->value_inputs = 1;
	std::vector<Variant> seen;
	reader->step_func = [&seen](const Variant **p_in, Variant **, NI::StartMode, Variant *, Variant::CallError &,
								String &) {
		seen.push_back(*p_in[0]);
		return 0;
	};
	script->add_node("run", 3, reader);
	script->sequence_connect("run", 1, 0, 3);
	script->data_connect("run", 2, 0, 3, 0);
	Object *owner = new_object<Object>();
	owner->post_initialize();
	ReportCapture capture;
	owner->set_script(RefPtr::share(script.ptr()));
	EXPECT_EQ(conditions(capture), std::vector<std::string>{ "Condition \"!E\" is true. Returned: nullptr" });
	for (int i = 0; i < 2; i++) {
		Variant::CallError error;
		owner->get_script_instance()->call("run", nullptr, 0, error);
		EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	}
	// Still the single report from the making of the instance after two calls, so the lookup is
	// not repeated at the steps.
	EXPECT_EQ(capture.count(), 1u);
	ASSERT_EQ(seen.size(), 2u);
	for (const Variant &v : seen) {
		EXPECT_EQ(v.get_type(), Variant::OBJECT);
		EXPECT_EQ(v.operator Object *(), nullptr);
	}
	free_object(owner);
	if (own_engine) {
		free_object(own_engine);
	}
}

// ---- Scene access, resource paths and preloads ----

TEST_F(VisualScriptNodesTest, SceneNodePortsShowTheSimplifiedPathAndKeepItAsSet) {
	// A ".." removes the part before it, and "." is dropped: "x/../y/./z" becomes "y/z". With
	// nothing left to remove, ".." is kept, so "a/b/../../.." uses up a and b and ends as "..". An
	// empty result is shown as ".", while an absolute path keeps its leading slash.
	const struct {
		const char *path;
		const char *shown;
	} cases[] = {
		{ ".", "." },
		{ "x/..", "." },
		{ "x/../y/./z", "y/z" },
		{ "..", ".." },
		{ "../../a", "../../a" },
		{ "a/b/../../..", ".." },
		{ "./a:b", "a:b" },
		{ "/root/./a/..", "/root" },
	};
	Ref<VisualScriptSceneNode> n = node<VisualScriptSceneNode>();
	EXPECT_EQ(text(String(n->get_node_path())), ".");
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), ".");
	Ref<VisualScriptNodesWatch> w = watch(n);
	for (const auto &c : cases) {
		n->set_node_path(NodePath(c.path));
		EXPECT_EQ(text(n->get_output_value_port_info(0).name), c.shown) << c.path;
		// The simplified form is for display. What is stored, and later used for the lookup, is
		// the path as it was given.
		EXPECT_EQ(text(String(n->get_node_path())), c.path);
	}
	n->set_node_path(NodePath("a"));
	n->set_node_path(NodePath("a"));
	// One notification for each of the 8 rows, including the first, which sets the path the node
	// already had, and 2 for setting "a" twice: 10 in all.
	EXPECT_EQ(w->count, int(sizeof(cases) / sizeof(cases[0])) + 2);
	EXPECT_EQ(text(n->guess_output_type(nullptr, 0).class_name), "Node");
}

TEST_F(VisualScriptNodesTest, SceneAccessStepsFindTheOwnerItsNodesAndReportWhatIsMissing) {
	Node *owner = new_object<Node>();
	owner->post_initialize();
	Node *child = new_object<Node>();
	child->post_initialize();
	child->set_name("child");
	// The child now belongs to the owner, which is why only the owner is freed further down.
	owner->add_child(child);

	Ref<VisualScriptSceneNode> scene_node = node<VisualScriptSceneNode>();
	Outcome self = run(scene_node, {}, nullptr, owner);
	ASSERT_EQ(self.outputs.size(), 1u);
	// The default path "." leads from the owner to itself.
	EXPECT_EQ(self.outputs[0].operator Object *(), owner);
	// Looked up as set: the simplified form is only what the port shows.
	scene_node->set_node_path(NodePath("./child"));
	Outcome found = run(scene_node, {}, nullptr, owner);
	ASSERT_EQ(found.outputs.size(), 1u);
	EXPECT_EQ(found.outputs[0].operator Object *(), child);
	scene_node->set_node_path(NodePath("missing"));
	{
		// Two reports are made for a missing node: the lookup's own and then the failed step's.
		// The outcome keeps the last, so this outer capture is needed to see the first.
		ReportCapture capture;
		Outcome missing = run(scene_node, {}, nullptr, owner);
		EXPECT_EQ(missing.error, Variant::CallError::CALL_INVALID_METHOD);
		EXPECT_EQ(missing.text, "Path does not lead Node!");
		EXPECT_TRUE(capture.has_condition("Condition \"!node\" is true. Returned: nullptr"));
	}

	// Outside any tree.
	{
		ReportCapture capture;
		// The owner is a Node, so the step gets past the check for the base object and fails
		// because no tree holds it.
		Outcome outside = run(node<VisualScriptSceneTree>(), {}, nullptr, owner);
		EXPECT_EQ(outside.error, Variant::CallError::CALL_INVALID_METHOD);
		EXPECT_EQ(outside.text, "Attempt to get SceneTree while node is not in the active tree.");
		EXPECT_TRUE(capture.has_condition("Condition \"!data.tree\" is true. Returned: nullptr"));
	}
	free_object(owner);

	// An owner that is no Node: self gives it, the two others fail.
	Ref<VisualScriptNodesWatch> reference = make<VisualScriptNodesWatch>();
	Outcome plain_self = run(node<VisualScriptSelf>(), {}, nullptr, reference.ptr());
	ASSERT_EQ(plain_self.outputs.size(), 1u);
	EXPECT_EQ(plain_self.outputs[0].operator Object *(), reference.ptr());
	// Both nodes need an owner that is a Node and must give the same text when it is not.
	for (const Ref<VisualScriptNode> &n :
			{ Ref<VisualScriptNode>(node<VisualScriptSceneTree>()), Ref<VisualScriptNode>(node<VisualScriptSceneNode>()) }) {
		Outcome o = run(n, {}, nullptr, reference.ptr());
		EXPECT_EQ(o.error, Variant::CallError::CALL_INVALID_METHOD);
		EXPECT_EQ(o.text, "Base object is not a Node!") << text(n->get_class());
	}
	// The recorded output holds a reference to the owner and has to be dropped before the count is
	// read.
	plain_self.outputs.clear();
	EXPECT_EQ(reference->get_reference_count(), 1); // the run kept no hold on its owner
}

TEST_F(VisualScriptNodesTest, SelfNamesItsPortAfterTheScriptsBaseType) {
	Ref<VisualScriptSelf> n = node<VisualScriptSelf>();
	// Not in a script yet, so there is no base type to take a name from and the port falls back to
	// a fixed one.
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "instance");
	EXPECT_TRUE(n->get_output_value_port_info(0).class_name == StringName());
	EXPECT_EQ(text(n->guess_output_type(nullptr, 0).class_name), "Object");
	Ref<VisualScript> script = make<VisualScript>();
	script->set_instance_base_type("Node2D");
	script->add_function("f");
	script->add_node("f", 1, n);
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "Node2D");
	EXPECT_EQ(text(n->get_output_value_port_info(0).class_name), "Node2D");
	const TypeGuess guess = n->guess_output_type(nullptr, 0);
	EXPECT_EQ(guess.type, Variant::OBJECT);
	EXPECT_EQ(text(guess.class_name), "Node2D");
	// The guess carries the script as well as the class, so that members declared in the script
	// can be found through it. The cast turns the pointer into the base type that the guess
	// stores.
	EXPECT_EQ(guess.script.ptr(), static_cast<Script *>(script.ptr()));
	script->remove_node("f", 1);
}

TEST_F(VisualScriptNodesTest, PreloadNamesItsPortByPathNameOrClassAndAnEmptyOneGivesAnObject) {
	Ref<VisualScriptPreload> n = node<VisualScriptPreload>();
	const PropertyInfo empty = n->get_output_value_port_info(0);
	EXPECT_EQ(text(empty.name), "<empty>");
	EXPECT_EQ(empty.hint, PROPERTY_HINT_NONE);
	Outcome none = run(n, {});
	ASSERT_EQ(none.outputs.size(), 1u);
	EXPECT_EQ(none.outputs[0].get_type(), Variant::OBJECT);
	EXPECT_EQ(none.outputs[0].operator Object *(), nullptr);

	Ref<ImageTexture> texture = make<ImageTexture>();
	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_preload(texture);
	n->set_preload(texture);
	// Setting the same resource again is silent, unlike the singleton and resource path nodes,
	// which notify each time.
	EXPECT_EQ(w->count, 1);
	const struct {
		const char *path;
		const char *name;
		const char *shown;
	} cases[] = {
		{ "res://icon.png", "ignored", "res://icon.png" },
		{ "res://scene.tscn::2", "embedded", "embedded" },
		{ "res://scene.tscn::3", "", "ImageTexture" },
		{ "", "", "ImageTexture" },
		{ "user://saved.res", "named", "named" },
	};
	for (const auto &c : cases) {
		texture->set_path(c.path, true);
		texture->set_name(c.name);
		const PropertyInfo port = n->get_output_value_port_info(0);
		EXPECT_EQ(text(port.name), c.shown) << c.path;
		EXPECT_EQ(port.hint, PROPERTY_HINT_RESOURCE_TYPE);
		EXPECT_EQ(text(port.hint_string), "ImageTexture");
	}
	texture->set_path("", true);
	Outcome held = run(n, {});
	ASSERT_EQ(held.outputs.size(), 1u);
	EXPECT_EQ(held.outputs[0].operator Object *(), texture.ptr());
	EXPECT_EQ(text(n->guess_output_type(nullptr, 0).class_name), "ImageTexture");
	EXPECT_EQ(text(property(n.ptr(), "resource").class_name), "Resource");
	n->set_preload(Ref<Resource>());
	EXPECT_EQ(w->count, 2);
	held.outputs.clear();
	// The run's output and the node have both let go of the texture, so the test's own reference
	// is the last one.
	EXPECT_EQ(texture->get_reference_count(), 1);
}

TEST_F(VisualScriptNodesTest, ResourcePathGivesItsTextWithoutLoading) {
	Ref<VisualScriptResourcePath> n = node<VisualScriptResourcePath>();
	Ref<VisualScriptNodesWatch> w = watch(n);
	n->set_resource_path("res://no/such/file.tres");
	n->set_resource_path("res://no/such/file.tres");
	// The setter does not compare with the old path, so the second, equal call notifies too.
	EXPECT_EQ(w->count, 2);
	EXPECT_EQ(text(n->get_output_value_port_info(0).name), "res://no/such/file.tres");
	EXPECT_EQ(property(n.ptr(), "path").hint, PROPERTY_HINT_FILE);
	// The path leads nowhere, so an attempt to load it would be expected to leave a report. None
	// may appear.
	ReportCapture capture;
	Outcome o = run(n, {});
	EXPECT_EQ(capture.count(), 0u);
	ASSERT_EQ(o.outputs.size(), 1u);
	EXPECT_EQ(o.outputs[0].get_type(), Variant::STRING);
	EXPECT_EQ(text(o.outputs[0]), "res://no/such/file.tres");
}

// ---- The catalogue ----

TEST_F(VisualScriptNodesTest, TheCatalogueNamesEveryNodeOnceAndEachNameMakesANewNode) {
	VisualScriptLanguage *lang = VisualScriptLanguage::get_singleton();
	// The fixture's language is new for each test; one that the module registration left
	// behind holds the catalogue already.
	const bool fresh = !lang->has_register_func("data/self");
	if (fresh) {
		// Registering the nodes fills this static map, and leftovers from another test would spoil
		// the comparison of its size with the registered names below.
		VisualScriptConstructor::clear_constructor_map();
		ReportCapture capture;
		register_visual_script_nodes();
		EXPECT_EQ(capture.count(), 0u);
	}
	// The other families' names, which the same registry may hold.
	const auto in_catalogue = [](const String &p_name) {
		// This name shares the operators/ prefix but is not counted in the catalogue, so it is
		// sorted out before the prefixes are tried.
		if (p_name == "operators/expression") {
			return false;
		}
		for (const char *prefix : { "data/", "constants/", "custom/", "index/", "operators/", "functions/deconstruct/",
					 "functions/constructors/", "functions/compose_array" }) {
			if (p_name.begins_with(prefix)) {
				return true;
			}
		}
		return false;
	};
	List<String> names;
	lang->get_registered_node_names(&names);
	std::set<std::string> constructors;
	std::vector<std::string> in_order;
	int catalogue = 0;
	for (const List<String>::Element *E = names.front(); E; E = E->next()) {
		in_order.push_back(text(E->get()));
		catalogue += in_catalogue(E->get()) ? 1 : 0;
		if (E->get().begins_with("functions/constructors/")) {
			constructors.insert(text(E->get()));
			// Constructors without arguments are not offered.
			EXPECT_FALSE(E->get().ends_with("()")) << text(E->get());
		}
	}
	EXPECT_TRUE(std::is_sorted(in_order.begin(), in_order.end()));
	EXPECT_EQ(constructors.size(), size_t(VisualScriptConstructor::constructor_map.size()));
	// The fixed part is 23 single nodes, 25 operators and 10 splits, which makes 58. All three
	// groups are listed below, so a node added to the catalogue needs an entry there and a higher
	// number here.
	EXPECT_EQ(catalogue, 58 + int(constructors.size()));
	EXPECT_TRUE(constructors.count("functions/constructors/Vector2(x, y)"));
	EXPECT_TRUE(constructors.count("functions/constructors/Color(r, g, b, a)"));

	const struct {
		const char *path;
		const char *cls;
	} cases[] = {
		{ "data/set_variable", "VisualScriptVariableSet" }, { "data/get_variable", "VisualScriptVariableGet" },
		{ "data/engine_singleton", "VisualScriptEngineSingleton" }, { "data/scene_node", "VisualScriptSceneNode" },
		{ "data/scene_tree", "VisualScriptSceneTree" }, { "data/resource_path", "VisualScriptResourcePath" },
		{ "data/self", "VisualScriptSelf" }, { "data/comment", "VisualScriptComment" },
		{ "data/get_local_variable", "VisualScriptLocalVar" }, { "data/set_local_variable", "VisualScriptLocalVarSet" },
		{ "data/preload", "VisualScriptPreload" }, { "data/action", "VisualScriptInputAction" },
		{ "constants/constant", "VisualScriptConstant" }, { "constants/math_constant", "VisualScriptMathConstant" },
		{ "constants/class_constant", "VisualScriptClassConstant" },
		{ "constants/global_constant", "VisualScriptGlobalConstant" },
		{ "constants/basic_type_constant", "VisualScriptBasicTypeConstant" },
		{ "custom/custom_node", "VisualScriptCustomNode" }, { "custom/sub_call", "VisualScriptSubCall" },
		{ "index/get_index", "VisualScriptIndexGet" }, { "index/set_index", "VisualScriptIndexSet" },
		{ "operators/logic/select", "VisualScriptSelect" }, { "functions/compose_array", "VisualScriptComposeArray" },
	};
	for (const auto &c : cases) {
		VisualScriptNodeRegisterFunc creator = lang->get_register_func(c.path);
		ASSERT_NE(creator, nullptr) << c.path;
		Ref<VisualScriptNode> first = creator(c.path);
		// Calling the creator twice must give two separate nodes. The reference count of 1 checked
		// below shows that the creator keeps no hold on what it made.
		Ref<VisualScriptNode> second = creator(c.path);
		ASSERT_TRUE(first.is_valid() && second.is_valid()) << c.path;
		EXPECT_NE(first.ptr(), second.ptr());
		EXPECT_EQ(text(first->get_class()), c.cls);
		EXPECT_EQ(first->get_reference_count(), 1);
	}

	// The 25 operators in the operator order, and the ten splits.
	const char *const operators[] = { "compare/equal", "compare/not_equal", "compare/less", "compare/less_equal",
		"compare/greater", "compare/greater_equal", "math/add", "math/subtract", "math/multiply", "math/divide",
		"math/negate", "math/positive", "math/remainder", "math/string_concat", "bitwise/shift_left",
		"bitwise/shift_right", "bitwise/bit_and", "bitwise/bit_or", "bitwise/bit_xor", "bitwise/bit_negate",
		"logic/and", "logic/or", "logic/xor", "logic/not", "logic/in" };
	for (int op = 0; op < 25; op++) {
		const String path = String("operators/") + operators[op];
		ASSERT_TRUE(lang->has_register_func(path)) << operators[op];
		// The creator is handed the name it was found under. The position in the table has to
		// equal the operator's number, so the order of the names above matters.
		Ref<VisualScriptOperator> made = lang->get_register_func(path)(path);
		ASSERT_TRUE(made.is_valid());
		EXPECT_EQ(made->get_operator(), op) << operators[op];
	}
	const struct {
		const char *type;
		Variant::Type value;
	} splits[] = { { "Vector2", Variant::VECTOR2 }, { "Vector3", Variant::VECTOR3 }, { "Color", Variant::COLOR },
		{ "Rect2", Variant::RECT2 }, { "Transform2D", Variant::TRANSFORM2D }, { "Plane", Variant::PLANE },
		{ "Quat", Variant::QUAT }, { "AABB", Variant::AABB }, { "Basis", Variant::BASIS },
		{ "Transform", Variant::TRANSFORM } };
	for (const auto &split : splits) {
		const String path = String("functions/deconstruct/") + split.type;
		ASSERT_TRUE(lang->has_register_func(path)) << split.type;
		Ref<VisualScriptDeconstruct> made = lang->get_register_func(path)(path);
		ASSERT_TRUE(made.is_valid());
		EXPECT_EQ(made->get_deconstruct_type(), int(split.value));
	}
	Ref<VisualScriptNode> color = lang->get_register_func("functions/deconstruct/Color")("functions/deconstruct/Color");
	// The same 11 members that the Color test above lists, present as soon as the node is made.
	EXPECT_EQ(color->get_output_value_port_count(), 11);

	// A constructor name builds its entry; an unknown one is reported and builds nothing.
	for (const std::string &name : constructors) {
		const String path = name.c_str();
		Ref<VisualScriptConstructor> made = lang->get_register_func(path)(path);
		ASSERT_TRUE(made.is_valid()) << name;
		// The map is read by registered name, so it must still be filled here. Clearing it has to
		// wait until the end of the test.
		EXPECT_EQ(made->get_constructor_type(), int(VisualScriptConstructor::constructor_map[path].type));
	}
	{
		ReportCapture capture;
		// A valid name finds the creator, but the name passed to it decides what is built. An
		// unknown one gives null and a report.
		EXPECT_TRUE(lang->get_register_func("functions/constructors/Vector2(x, y)")("functions/constructors/Nope(a)").is_null());
		EXPECT_EQ(capture.count(), 1u);
	}

	// Registered again, every name is refused and the first creators stay.
	{
		ReportCapture capture;
		register_visual_script_nodes();
		// One report for each catalogue name. Names of other families in the registry are not
		// registered again by this call and do not add to the count.
		EXPECT_EQ(capture.count(), size_t(catalogue));
	}
	List<String> again;
	lang->get_registered_node_names(&again);
	EXPECT_EQ(again.size(), names.size());
	// The map is emptied only if this test filled it. Otherwise it belongs to the earlier
	// registration, whose creators still look up their constructors in it.
	if (fresh) {
		VisualScriptConstructor::clear_constructor_map();
	}
}
