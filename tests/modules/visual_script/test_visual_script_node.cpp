// The node interface: default input values and their stored property, the port-change
// signal, and the function entry node with its dynamic properties and its step.

#include "core/os/memory.h"
#include "tests/modules/visual_script/visual_script_test_support.h"

using namespace visual_script_test;

namespace {

// Counts the announcements of a node's port changes.
class VisualScriptTestListener : public Object {
	ZARVO_CLASS(VisualScriptTestListener, Object);

public:
	// Tests read this before and after an edit: a count that has not moved shows that the edit was
	// silent.
	int heard = 0;
	void hear() { heard++; }

protected:
	static void register_methods() { ClassDB::bind_method("hear", &VisualScriptTestListener::hear); }
};

class VisualScriptNodeTest : public VisualScriptFixture {
protected:
	// The base suite setup comes first, then the listener class is added. The guard skips the
	// registration when the class is already known, so running this setup again does not register
	// it twice.
	static void SetUpTestSuite() {
		VisualScriptFixture::SetUpTestSuite();
		if (!ClassDB::class_exists("VisualScriptTestListener")) {
			ClassDB::register_class<VisualScriptTestListener>();
		}
	}

	// The entries after the class's own category but the object's script, as "name type
	// hint hint_string usage"; the type list hint shows as "<types>".
	static std::vector<std::string> own_properties(const Object *p_object, const char *p_category) {
		// Builds one line of text for each property of a single class, so that a test can compare
		// the whole list, order included, with plain strings.
		List<PropertyInfo> list;
		p_object->get_property_list(&list);
		std::vector<std::string> out;
		bool own = false;
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			const PropertyInfo &p = e->get();
			if (p.usage & PROPERTY_USAGE_CATEGORY) {
				// Each category entry switches collecting on or off, so the entries kept are those
				// between the wanted category and the next one. The category entry itself is left
				// out by the continue.
				own = p.name == p_category;
				continue;
			}
			if (own && p.name != "script") {
				// For example an int property with a range hint gives "argument_count 2 1 0,256
				// 7". An empty hint string leaves two spaces in a row, as in "sequenced/sequenced
				// 1 0  7", and expected strings must keep both.
				out.push_back(text(p.name) + " " + std::to_string(int(p.type)) + " " + std::to_string(int(p.hint)) + " " +
						(p.hint_string.begins_with("Any,") ? "<types>" : text(p.hint_string)) + " " + std::to_string(p.usage));
			}
		}
		return out;
	}
};

TEST_F(VisualScriptNodeTest, DefaultInputValuesAreSharedAndFollowThePortCount) {
	const Ref<VisualScriptTestPortsNode> node = ports_node(1, 3, 0);
	// The node has three value inputs but is given one value here and a second below, so the
	// property read further down has to add a nil third entry.
	Array given;
	given.push_back(1);
	node->set("_default_input_values", given);
	given.push_back(2); // shared with the node, not copied
	EXPECT_EQ(int(node->get_default_input_value(1)), 2);

	// Reading the property trims or grows the node's own array in place, still shared.
	Array read = node->get("_default_input_values");
	EXPECT_EQ(read.size(), 3);
	EXPECT_EQ(given.size(), 3);
	EXPECT_EQ(read[2], Variant());
	// This assignment changes the count alone. The array is cut by the property read on the next
	// line, which is why the size is checked after it and not before.
	node->value_inputs = 1;
	read = node->get("_default_input_values");
	EXPECT_EQ(read.size(), 1);
	EXPECT_EQ(node->get_default_input_values().size(), 1);
	read[0] = "changed";
	EXPECT_EQ(String(node->get_default_input_value(0)), "changed");

	// Declared after the valid edits so that it gathers reports from the two bad indexes only.
	// With one entry left, 1 is the first index past the end and -1 the one below the start.
	ReportCapture capture;
	node->set_default_input_value(1, 9);
	EXPECT_EQ(node->get_default_input_value(-1), Variant());
	EXPECT_EQ(reports(capture),
			(std::vector<std::string>{ "set_default_input_value: Index p_port = 1 is out of bounds (default_input_values.size() = 1).",
					"get_default_input_value: Index p_port = -1 is out of bounds (default_input_values.size() = 1)." }));

	List<PropertyInfo> list;
	node->get_property_list(&list);
	bool found = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "_default_input_values") {
			found = true;
			EXPECT_EQ(e->get().usage, 0x100005u);
			EXPECT_EQ(e->get().type, Variant::ARRAY);
		}
	}
	EXPECT_TRUE(found);
	EXPECT_TRUE(node->is_class("VisualScriptNode"));
	EXPECT_TRUE(node->is_class("Resource"));
	EXPECT_TRUE(node->has_signal("ports_changed"));
}

TEST_F(VisualScriptNodeTest, TheDefaultGuessIsThePortsDeclaration) {
	const Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
	entry->set("argument_count", 2);
	entry->set("argument_1/type", int(Variant::VECTOR2));
	// The argument properties cover type and name only, so the hint, its string and the object
	// type are written straight into the array. Index 1 is the second argument, the one the
	// properties call argument_2.
	entry->arguments.ptrw()[1].hint = PROPERTY_HINT_RESOURCE_TYPE;
	entry->arguments.ptrw()[1].hint_string = "Texture";
	entry->arguments.ptrw()[1].type = Variant::OBJECT;
	const TypeGuess plain = entry->guess_output_type(nullptr, 0);
	EXPECT_EQ(plain.type, Variant::VECTOR2);
	EXPECT_EQ(plain.class_name, StringName());
	const TypeGuess resource = entry->guess_output_type(nullptr, 1);
	EXPECT_EQ(resource.type, Variant::OBJECT);
	EXPECT_EQ(resource.class_name, StringName("Texture"));
	EXPECT_TRUE(resource.script.is_null());
}

// These numbers are a fixed format, not free choices. The low 24 bits of a step result carry the
// output port and the flags sit above them, so 0x1000000 is port 0 with the push flag. Custom node
// scripts may return such numbers as literals, so a changed value would alter what existing
// scripts mean. The push flag and the default value flag share one value because they mark
// different integers.
TEST_F(VisualScriptNodeTest, StepResultBits) {
	using I = VisualScriptNodeInstance;
	struct Case {
		int value;
		int expected;
	};
	const Case cases[] = {
		{ I::STEP_OUTPUT_MASK, 0xFFFFFF },
		{ I::STEP_PUSH_STACK_BIT, 0x1000000 },
		{ I::STEP_GO_BACK_BIT, 0x2000000 },
		{ I::STEP_NO_ADVANCE_BIT, 0x4000000 },
		{ I::STEP_EXIT_FUNCTION_BIT, 0x8000000 },
		{ I::STEP_YIELD_BIT, 0x10000000 },
		{ I::PORT_DEFAULT_VALUE_BIT, 0x1000000 },
		{ I::PORT_INDEX_MASK, 0xFFFFFF },
		{ I::FLOW_PUSHED_BIT, 0x40000000 },
		{ I::FLOW_NODE_MASK, 0x3FFFFFFF },
		{ I::START_MODE_BEGIN_SEQUENCE, 0 },
		{ I::START_MODE_CONTINUE_SEQUENCE, 1 },
		{ I::START_MODE_RESUME_YIELD, 2 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.value, c.expected);
	}
}

TEST_F(VisualScriptNodeTest, EntryNodeDefaultsAndPropertyList) {
	const Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
	EXPECT_EQ(entry->get_output_sequence_port_count(), 1);
	EXPECT_FALSE(entry->has_input_sequence_port());
	EXPECT_EQ(entry->get_input_value_port_count(), 0);
	EXPECT_EQ(entry->get_output_value_port_count(), 0);
	EXPECT_EQ(entry->stack_size, 256);
	EXPECT_FALSE(entry->stack_less);
	EXPECT_EQ(entry->rpc_mode, 0);
	EXPECT_TRUE(entry->sequenced);
	EXPECT_EQ(entry->get_caption(), "Function");
	EXPECT_EQ(entry->get_category(), "flow_control");
	entry->set_name("start");
	EXPECT_EQ(entry->get_text(), "start");
	EXPECT_TRUE(entry->is_class("VisualScriptFunction"));
	EXPECT_TRUE(entry->is_class("VisualScriptNode"));

	const std::vector<std::string> fresh = { "argument_count 2 1 0,256 7", "sequenced/sequenced 1 0  7",
		"stack/size 2 1 1,100000 7", "stack/stackless 1 0  7",
		"rpc/mode 2 3 Disabled,Remote,Master,Puppet,Remote Sync,Master Sync,Puppet Sync 7" };
	EXPECT_EQ(own_properties(entry.ptr(), "VisualScriptFunction"), fresh);

	entry->set("argument_count", 2);
	// Zero lies below the hinted range of 1 to 100000. The hint does not limit the setter, and the
	// check after stackless is switched off again relies on this zero having survived.
	entry->set("stack/size", 0);
	entry->set("stack/stackless", true);
	EXPECT_EQ(own_properties(entry.ptr(), "VisualScriptFunction"),
			(std::vector<std::string>{ "argument_count 2 1 0,256 7", "argument_1/type 2 3 <types> 7", "argument_1/name 4 0  7",
					"argument_2/type 2 3 <types> 7", "argument_2/name 4 0  7", "sequenced/sequenced 1 0  7",
					"stack/stackless 1 0  7",
					"rpc/mode 2 3 Disabled,Remote,Master,Puppet,Remote Sync,Master Sync,Puppet Sync 7" }));
	entry->set("stack/stackless", false);
	EXPECT_EQ(int(entry->get("stack/size")), 0); // kept while hidden, stored unclamped
	entry->set("stack/size", 200000);
	EXPECT_EQ(entry->stack_size, 200000);

	// The type enumeration: "Any", then one entry per value type, index = type.
	List<PropertyInfo> list;
	entry->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (e->get().name == "argument_1/type") {
			const Vector<String> types = e->get().hint_string.split(",");
			// "Any" takes the place of type 0, and 26 types follow, which makes 27. Because of
			// that the chosen position can be stored as the type without an offset, and a new
			// value type has to raise this number.
			ASSERT_EQ(types.size(), 27);
			EXPECT_EQ(types[0], "Any");
			EXPECT_EQ(types[Variant::INT], Variant::get_type_name(Variant::INT));
			EXPECT_EQ(types[26], Variant::get_type_name(26));
		}
	}
}

TEST_F(VisualScriptNodeTest, EntryNodeArguments) {
	const Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
	VisualScriptTestListener *listener = new_object<VisualScriptTestListener>();
	entry->connect("ports_changed", listener, "hear");

	entry->set("argument_count", 2);
	EXPECT_EQ(listener->heard, 1);
	entry->set("argument_count", 2); // unchanged: no announcement
	EXPECT_EQ(listener->heard, 1);
	EXPECT_EQ(text(entry->get("argument_1/name")), "arg1");
	EXPECT_EQ(text(entry->get_argument_name(1)), "arg2");
	EXPECT_EQ(entry->get_argument_type(0), Variant::NIL);
	entry->set("argument_2/type", int(Variant::STRING));
	entry->set("argument_2/name", "who");
	entry->set("sequenced/sequenced", false);
	entry->set("rpc/mode", 4);
	entry->set("stack/size", 12);
	// The first count change gave 1, then one each for type, name and sequenced makes 4. The
	// settings that leave the ports as they are stay silent.
	EXPECT_EQ(listener->heard, 4); // type, name, sequenced; not rpc or stack
	EXPECT_EQ(entry->rpc_mode, 4);
	EXPECT_FALSE(bool(entry->get("sequenced/sequenced")));
	// Ports count from 0 and the property names from 1, so port 1 is the argument edited above as
	// argument_2.
	const PropertyInfo port = entry->get_output_value_port_info(1);
	EXPECT_EQ(port.type, Variant::STRING);
	EXPECT_EQ(text(port.name), "who");
	EXPECT_EQ(port.usage, 7u);

	// Shrinking drops arguments from the end; growing names the new ones by position.
	entry->set("argument_count", 1);
	// Argument 2 was a String called "who" before the cut to one argument. After growing to three
	// it is "arg2" with type Nil again, which shows that dropped arguments are not remembered.
	entry->set("argument_count", 3);
	EXPECT_EQ(text(entry->get_argument_name(1)), "arg2");
	EXPECT_EQ(entry->get_argument_type(1), Variant::NIL);
	EXPECT_EQ(text(entry->get_argument_name(2)), "arg3");

	// Counts outside the property's range are refused whole.
	const int heard = listener->heard;
	struct Case {
		int count;
	};
	// The values are one below the range, one above it, and one so large that accepting it would
	// mean a huge allocation.
	for (const Case c : { Case{ -1 }, Case{ 257 }, Case{ 1 << 30 } }) {
		ReportCapture capture;
		bool valid = false;
		entry->set("argument_count", c.count, &valid);
		// The property name was recognised, so the set counts as handled even though the value was
		// refused. A caller learns of the refusal from the report and not from this flag.
		EXPECT_TRUE(valid);
		EXPECT_EQ(conditions(capture),
				(std::vector<std::string>{ "Condition \"new_count < 0 || new_count > MAX_ARGUMENTS\" is true." }));
		EXPECT_EQ(entry->get_output_value_port_count(), 3);
	}
	EXPECT_EQ(listener->heard, heard);
	entry->set("argument_count", 256);
	EXPECT_EQ(entry->get_output_value_port_count(), 256);
	entry->set("argument_count", 2);

	ReportCapture capture;
	bool valid = true;
	const Variant missing = entry->get("argument_3/name", &valid);
	EXPECT_FALSE(valid);
	// The number in the name has 1 taken off to get the index, so argument_0 becomes -1 and
	// argument_3 above becomes 2, one past the end of two arguments.
	entry->set("argument_0/type", 1, &valid);
	EXPECT_FALSE(valid);
	entry->get_input_value_port_info(0);
	entry->get_output_value_port_info(2);
	entry->get_argument_name(5);
	entry->get_argument_type(-1);
	EXPECT_EQ(reports(capture), (std::vector<std::string>{ "_get: Index idx = 2 is out of bounds (arguments.size() = 2).", "_set: Index idx = -1 is out of bounds (arguments.size() = 2).", "get_input_value_port_info: Method failed. Returning: PropertyInfo()", "get_output_value_port_info: Index p_idx = 2 is out of bounds (arguments.size() = 2).", "get_argument_name: Index p_argidx = 5 is out of bounds (arguments.size() = 2).", "get_argument_type: Index p_argidx = -1 is out of bounds (arguments.size() = 2)." }));
	free_object(listener);
}

TEST_F(VisualScriptNodeTest, EntryStepCopiesTheArguments) {
	const Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
	entry->set("argument_count", 2);
	VisualScriptNodeInstance *instance = entry->create_instance(nullptr);
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(instance->get_working_memory_size(), 0);
	// The port tables are still null at this point. The step below works without them because it
	// is handed its inputs and outputs directly, and without working memory because it asked for
	// none.
	EXPECT_EQ(instance->sequence_outputs, nullptr);
	EXPECT_EQ(instance->input_ports, nullptr);

	const Variant in0 = 7;
	const Variant in1 = "seven";
	const Variant *inputs[2] = { &in0, &in1 };
	Variant out0, out1;
	Variant *outputs[2] = { &out0, &out1 };
	Variant::CallError error;
	String error_text;
	// The result 0 means output port 0 with no flag set.
	EXPECT_EQ(instance->step(inputs, outputs, VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE, nullptr, error, error_text), 0);
	EXPECT_EQ(int(out0), 7);
	EXPECT_EQ(String(out1), "seven");
	EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
	// The instance was created for this test alone, without an executor to own it, so it has to be
	// freed here.
	free_object(instance);
}

} // namespace
