/*
 * Routes a graph node's run-time step to a std::function stored on the node. create_instance()
 * hands the new instance pointers to the node and to the script instance; its step() records the
 * call on the node, then passes its arguments to step_func and returns that result unchanged. The
 * record sits on the node, so instances made from one node add to the same count and list.
 */
#ifndef ZARVO_TESTS_VISUAL_SCRIPT_RUN_NODES_H
#define ZARVO_TESTS_VISUAL_SCRIPT_RUN_NODES_H

// A graph node whose run-time step is a function the test gives, for driving the
// executor: counters, setters, pushers, go-backs and yielders are all this node with
// another step.

#include <functional>

#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_nodes.h"

class VisualScriptTestRunNode : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptTestRunNode, VisualScriptNode);

public:
	typedef std::function<int(const Variant **, Variant **, VisualScriptNodeInstance::StartMode, Variant *,
			Variant::CallError &, String &)>
			StepFunc;

	int sequence_outputs = 1;
	int value_inputs = 0;
	int value_outputs = 0;
	int working_memory = 0;
	StepFunc step_func;
	int steps = 0;
	std::vector<int> start_modes;

	int get_output_sequence_port_count() const override { return sequence_outputs; }
	// With sequence_outputs at 0 the input sequence port goes too, which leaves a node with value
	// ports only.
	bool has_input_sequence_port() const override { return sequence_outputs > 0; }
	String get_output_sequence_port_text(int) const override { return String(); }
	int get_input_value_port_count() const override { return value_inputs; }
	int get_output_value_port_count() const override { return value_outputs; }
	PropertyInfo get_input_value_port_info(int p_idx) const override {
		// Port 3 has an empty name among named ones: in0, in1, in2, empty, in4.
		return PropertyInfo(Variant::NIL, p_idx == 3 ? String() : "in" + String::from_int64(p_idx));
	}
	PropertyInfo get_output_value_port_info(int p_idx) const override {
		return PropertyInfo(Variant::NIL, p_idx == 0 ? String() : "out" + String::from_int64(p_idx));
	}
	String get_caption() const override { return "Run"; }
	String get_text() const override { return "run node"; }
	String get_category() const override { return "test"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

class VisualScriptTestRunNodeInstance : public VisualScriptNodeInstance {
public:
	// A plain pointer that step() follows unchecked, so the node must outlive this instance.
	VisualScriptTestRunNode *node = nullptr;
	VisualScriptInstance *instance = nullptr;
	int working_memory = 0;

	int get_working_memory_size() const override { return working_memory; }
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override {
		// Counted before step_func is tested, so a node without a function still shows its steps.
		node->steps++;
		node->start_modes.push_back(int(p_start_mode));
		if (!node->step_func) {
			return 0;
		}
		return node->step_func(p_inputs, p_outputs, p_start_mode, p_working_mem, r_error, r_error_str);
	}
};

inline VisualScriptNodeInstance *VisualScriptTestRunNode::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptTestRunNodeInstance *instance = make_node_instance<VisualScriptTestRunNodeInstance>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	// Copied once here: a later change to the node's working_memory does not reach this instance.
	instance->working_memory = working_memory;
	return instance;
}

#endif // ZARVO_TESTS_VISUAL_SCRIPT_RUN_NODES_H
