#ifndef ZARVO_VISUAL_SCRIPT_FLOW_CONTROL_H
#define ZARVO_VISUAL_SCRIPT_FLOW_CONTROL_H

// The nodes that steer a function's sequence flow: leaving the function, branching on a
// condition, loops (while and for-each), running several outputs in turn, choosing a
// branch by value and by the kind of an object. A node that must be come back to when
// the flow it sent out ends asks for it with the push bit; in a function without a flow
// stack that bit has no effect.

#include "modules/visual_script/visual_script_node.h"

class VisualScriptLanguage;

class VisualScriptReturn : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptReturn, VisualScriptNode);

	Variant::Type type = Variant::NIL;
	bool with_value = false;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return with_value ? 1 : 0; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Return"; }
	String get_text() const override { return get_name(); }
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_return_type(int p_type);
	int get_return_type() const { return type; }
	void set_enable_return_value(bool p_enable);
	bool is_return_value_enabled() const { return with_value; }

	VisualScriptReturn() = default;
};

class VisualScriptNodeInstanceReturn : public VisualScriptNodeInstance {
public:
	VisualScriptReturn *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	bool with_value = false;

	int get_working_memory_size() const override { return 1; }
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptCondition : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptCondition, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 3; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 1; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Condition"; }
	String get_text() const override { return "if (cond) is:  "; }
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	VisualScriptCondition() = default;
};

class VisualScriptNodeInstanceCondition : public VisualScriptNodeInstance {
public:
	VisualScriptCondition *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptWhile : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptWhile, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 2; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 1; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "While"; }
	String get_text() const override { return "while (cond): "; }
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	VisualScriptWhile() = default;
};

class VisualScriptNodeInstanceWhile : public VisualScriptNodeInstance {
public:
	VisualScriptWhile *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// For each element of any value the engine's values iterate: counts, ranges, texts,
// containers and objects with iteration methods.
class VisualScriptIterator : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptIterator, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 2; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 1; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Iterator"; }
	String get_text() const override { return "for (elem) in (input): "; }
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	VisualScriptIterator() = default;
};

// Working memory: cell 0 the value iterated, fixed when the loop starts; cell 1 the
// iteration state.
class VisualScriptNodeInstanceIterator : public VisualScriptNodeInstance {
public:
	VisualScriptIterator *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;

	int get_working_memory_size() const override { return 2; }
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptSequence : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptSequence, VisualScriptNode);

	int32_t steps = 1;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return steps; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Sequence"; }
	String get_text() const override { return "in order: "; }
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_steps(int p_steps);
	int get_steps() const { return steps; }

	VisualScriptSequence() = default;
};

// Working memory: cell 0 the index of the port to run next.
class VisualScriptNodeInstanceSequence : public VisualScriptNodeInstance {
public:
	VisualScriptSequence *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	int steps = 1;

	int get_working_memory_size() const override { return 1; }
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Sends the flow through the first case whose value has the input's type and equals it.
// The cases' types are the node's settings ("case_count", "case/N"); their values arrive
// on input ports, one per case, before the tested "input".
class VisualScriptSwitch : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptSwitch, VisualScriptNode);

	Vector<int32_t> case_values; // Variant::Type of each case

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	int get_output_sequence_port_count() const override { return case_values.size() + 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	bool has_mixed_ports() const override { return true; }
	int get_input_value_port_count() const override { return case_values.size() + 1; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Switch"; }
	String get_text() const override { return "'input' is:"; }
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	VisualScriptSwitch() = default;
};

class VisualScriptNodeInstanceSwitch : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	int case_count = 0;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// "yes" when the object is of a native class or carries a script (or one extending it);
// "no" otherwise. A script is compared only with the loaded one at its path: the node
// never loads it.
class VisualScriptTypeCast : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptTypeCast, VisualScriptNode);

	StringName base_type = "Object";
	String script;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 2; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 1; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Type Cast"; }
	String get_text() const override;
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_base_script(const String &p_path);
	String get_base_script() const { return script; }

	VisualScriptTypeCast() = default;
};

class VisualScriptNodeInstanceTypeCast : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName base_type;
	String script;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Adds the "flow_control/" node paths to the language's creators.
// Null stands for the language singleton.
void register_flow_control_nodes(VisualScriptLanguage *p_language = nullptr);

#endif // ZARVO_VISUAL_SCRIPT_FLOW_CONTROL_H
