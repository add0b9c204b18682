#ifndef ZARVO_TESTS_VISUAL_SCRIPT_TEST_SUPPORT_H
#define ZARVO_TESTS_VISUAL_SCRIPT_TEST_SUPPORT_H

// Two small graph nodes for the visual script tests, one with fixed ports and one whose
// ports a test sets, and a fixture that registers the classes (the module does not yet).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/test_utils.h"

// One input sequence port, two output sequence ports, an int and a real input, one output.
class VisualScriptTestFixedNode : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptTestFixedNode, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 2; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override { return "out" + String::from_int64(p_port); }
	int get_input_value_port_count() const override { return 2; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override {
		return PropertyInfo(p_idx == 0 ? Variant::INT : Variant::REAL, "in" + String::from_int64(p_idx));
	}
	PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(Variant::INT, "value"); }
	String get_caption() const override { return "Fixed"; }
	String get_category() const override { return "test"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *) override { return nullptr; }
};

// Ports set through its properties, each setter announcing the change; input port i has
// the type input_types[i] (NIL past the list).
class VisualScriptTestPortsNode : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptTestPortsNode, VisualScriptNode);

public:
	int sequence_outputs = 1;
	bool sequence_input = true;
	int value_inputs = 0;
	int value_outputs = 0;
	std::vector<Variant::Type> input_types;

	void set_sequence_outputs(int p_count) {
		sequence_outputs = p_count;
		ports_changed_notify();
	}
	int get_sequence_outputs() const { return sequence_outputs; }
	void set_sequence_input(bool p_has) {
		sequence_input = p_has;
		ports_changed_notify();
	}
	bool get_sequence_input() const { return sequence_input; }
	void set_value_inputs(int p_count) {
		value_inputs = p_count;
		ports_changed_notify();
	}
	int get_value_inputs() const { return value_inputs; }
	void set_value_outputs(int p_count) {
		value_outputs = p_count;
		ports_changed_notify();
	}
	int get_value_outputs() const { return value_outputs; }

	int get_output_sequence_port_count() const override { return sequence_outputs; }
	bool has_input_sequence_port() const override { return sequence_input; }
	String get_output_sequence_port_text(int) const override { return String(); }
	int get_input_value_port_count() const override { return value_inputs; }
	int get_output_value_port_count() const override { return value_outputs; }
	PropertyInfo get_input_value_port_info(int p_idx) const override {
		const Variant::Type type = size_t(p_idx) < input_types.size() ? input_types[p_idx] : Variant::NIL;
		return PropertyInfo(type, "in" + String::from_int64(p_idx));
	}
	PropertyInfo get_output_value_port_info(int p_idx) const override {
		return PropertyInfo(Variant::NIL, "out" + String::from_int64(p_idx));
	}
	String get_caption() const override { return "Ports"; }
	String get_category() const override { return "test"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *) override { return nullptr; }

protected:
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_sequence_outputs", &VisualScriptTestPortsNode::set_sequence_outputs);
		ClassDB::bind_method("get_sequence_outputs", &VisualScriptTestPortsNode::get_sequence_outputs);
		ClassDB::bind_method("set_sequence_input", &VisualScriptTestPortsNode::set_sequence_input);
		ClassDB::bind_method("get_sequence_input", &VisualScriptTestPortsNode::get_sequence_input);
		ClassDB::bind_method("set_value_inputs", &VisualScriptTestPortsNode::set_value_inputs);
		ClassDB::bind_method("get_value_inputs", &VisualScriptTestPortsNode::get_value_inputs);
		ClassDB::bind_method("set_value_outputs", &VisualScriptTestPortsNode::set_value_outputs);
		ClassDB::bind_method("get_value_outputs", &VisualScriptTestPortsNode::get_value_outputs);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "sequence_outputs"), "set_sequence_outputs", "get_sequence_outputs");
		ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sequence_input"), "set_sequence_input", "get_sequence_input");
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value_inputs"), "set_value_inputs", "get_value_inputs");
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "value_outputs"), "set_value_outputs", "get_value_outputs");
	}
};

// A script that can be given stand-in instances, so the refusals made while instances
// exist can be seen before scripts can run.
class VisualScriptWithInstances : public VisualScript {
public:
	void pretend_instance(Object *p_owner) { instances[p_owner] = nullptr; }
	void drop_instances() { instances.clear(); }
};

namespace visual_script_test {

inline std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

inline void register_classes() {
	if (!ClassDB::class_exists("VisualScript")) {
		ClassDB::register_class<VisualScript>();
		ClassDB::register_virtual_class<VisualScriptNode>();
		ClassDB::register_class<VisualScriptFunction>();
		ClassDB::register_class<VisualScriptTestFixedNode>();
		ClassDB::register_class<VisualScriptTestPortsNode>();
	}
}

template <class T>
Ref<T> make() {
	Ref<T> r;
	r.create_new();
	return r;
}

inline Ref<VisualScriptTestPortsNode> ports_node(int p_sequence_outputs, int p_value_inputs, int p_value_outputs) {
	Ref<VisualScriptTestPortsNode> n = make<VisualScriptTestPortsNode>();
	n->sequence_outputs = p_sequence_outputs;
	n->value_inputs = p_value_inputs;
	n->value_outputs = p_value_outputs;
	return n;
}

// The reports' conditions, in order.
inline std::vector<std::string> conditions(const ReportCapture &p_capture) {
	std::vector<std::string> out;
	for (const ReportCapture::Report &r : p_capture.reports) {
		out.push_back(r.condition);
	}
	return out;
}

// The reports as "function: condition".
inline std::vector<std::string> reports(const ReportCapture &p_capture) {
	std::vector<std::string> out;
	for (const ReportCapture::Report &r : p_capture.reports) {
		out.push_back(r.function + ": " + r.condition);
	}
	return out;
}

inline std::vector<int> ints(const Array &p_array) {
	std::vector<int> out;
	for (int i = 0; i < p_array.size(); i++) {
		out.push_back(int(p_array[i]));
	}
	return out;
}

class Fixture : public ::testing::Test {
protected:
	static void SetUpTestSuite() { register_classes(); }
};

} // namespace visual_script_test

#endif // ZARVO_TESTS_VISUAL_SCRIPT_TEST_SUPPORT_H
