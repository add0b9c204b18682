#ifndef ZARVO_TESTS_VISUAL_SCRIPT_TEST_NODES_H
#define ZARVO_TESTS_VISUAL_SCRIPT_TEST_NODES_H

// Two small graph nodes for the visual script tests and the fuzz target, one with fixed
// ports and one whose ports a test sets, and a script that can be given stand-in
// instances.

#include <vector>

#include "core/class_db.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_nodes.h"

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

#endif // ZARVO_TESTS_VISUAL_SCRIPT_TEST_NODES_H
