#ifndef ZARVO_VISUAL_SCRIPT_NODES_H
#define ZARVO_VISUAL_SCRIPT_NODES_H

// The general node catalogue of visual scripts. So far: the function entry node, at which
// every function starts and which carries the function's arguments and settings.

#include "modules/visual_script/visual_script_node.h"

class VisualScriptFunction : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptFunction, VisualScriptNode);

public:
	enum {
		// The most arguments a function may declare; a count outside 0 to this is refused.
		MAX_ARGUMENTS = 256,
	};

	struct Argument {
		String name;
		Variant::Type type = Variant::NIL; // NIL: any type
		PropertyHint hint = PROPERTY_HINT_NONE;
		String hint_string;
	};

	// Read directly by the script instance when it builds its function records.
	Vector<Argument> arguments;
	bool stack_less = false;
	int stack_size = 256;
	int rpc_mode = 0; // MultiplayerAPI::RPCMode, disabled
	bool sequenced = true;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return arguments.size(); }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Function"; }
	String get_text() const override { return get_name(); }
	String get_category() const override { return "flow_control"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	String get_argument_name(int p_argidx) const;
	Variant::Type get_argument_type(int p_argidx) const;

	VisualScriptFunction() = default;
};

// Copies the call's arguments to the entry node's outputs and leaves by its one port.
class VisualScriptNodeInstanceFunction : public VisualScriptNodeInstance {
public:
	VisualScriptFunction *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	// Copied when made: the script may be edited later, and a call's argument and output
	// arrays are only as long as they were then.
	int argument_count = 0;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

#endif // ZARVO_VISUAL_SCRIPT_NODES_H
