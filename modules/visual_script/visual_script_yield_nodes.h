#ifndef ZARVO_VISUAL_SCRIPT_YIELD_NODES_H
#define ZARVO_VISUAL_SCRIPT_YIELD_NODES_H

// Nodes that suspend a function: until the scene tree's next frame or physics frame, a
// timer, or a signal of the owner, of a node on a path from it or of an object handed in.
// Each suspension is a fresh function state connected once to what it waits for; when
// that fires the call goes on from the node's one output.

#include "core/node_path.h"
#include "modules/visual_script/visual_script_node.h"

class VisualScriptLanguage;

class VisualScriptYield : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptYield, VisualScriptNode);

public:
	enum YieldMode : int {
		YIELD_EXIT_FUNCTION,
		YIELD_FRAME,
		YIELD_PHYSICS_FRAME,
		YIELD_WAIT,
		YIELD_MODE_MAX
	};

private:
	YieldMode yield_mode = YIELD_FRAME;
	float wait_time = 1.0f;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return yield_mode == YIELD_EXIT_FUNCTION ? "Yield" : "Wait"; }
	String get_text() const override;
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	void validate_property(PropertyInfo &p_property) const override;

	void set_yield_mode(int p_mode);
	int get_yield_mode() const { return yield_mode; }
	void set_wait_time(float p_time);
	float get_wait_time() const { return wait_time; }

	VisualScriptYield() = default;
};

// Working memory: cell 0 the state the executor saves the call into.
class VisualScriptNodeInstanceYield : public VisualScriptNodeInstance {
public:
	int mode = VisualScriptYield::YIELD_FRAME;
	float wait_time = 1.0f;

	int get_working_memory_size() const override { return 1; }
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptYieldSignal : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptYieldSignal, VisualScriptNode);

public:
	enum CallMode : int {
		CALL_MODE_SELF,
		CALL_MODE_NODE_PATH,
		CALL_MODE_INSTANCE,
		CALL_MODE_MAX
	};

private:
	CallMode call_mode = CALL_MODE_SELF;
	StringName base_type = "Object";
	NodePath base_path;
	StringName signal;

	StringName _get_base_type() const;
	// The signal's description in the class database; false when it has none.
	bool _find_signal(MethodSignature &r_signal) const;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return call_mode == CALL_MODE_INSTANCE ? 1 : 0; }
	int get_output_value_port_count() const override;
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override;
	String get_text() const override;
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	void validate_property(PropertyInfo &p_property) const override;

	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_signal(const StringName &p_signal);
	StringName get_signal() const { return signal; }
	void set_call_mode(int p_mode);
	int get_call_mode() const { return call_mode; }
	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const { return base_path; }

	VisualScriptYieldSignal() = default;
};

// Working memory: cell 0 the state, and on resumption the signal's arguments.
class VisualScriptNodeInstanceYieldSignal : public VisualScriptNodeInstance {
public:
	int call_mode = VisualScriptYieldSignal::CALL_MODE_SELF;
	NodePath node_path;
	StringName signal;
	VisualScriptInstance *instance = nullptr;

	int get_working_memory_size() const override { return 1; }
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Adds the "functions/wait/..." and "functions/yield..." node paths to the language's creators.
// Null stands for the language singleton.
void register_visual_script_yield_nodes(VisualScriptLanguage *p_language = nullptr);

#endif // ZARVO_VISUAL_SCRIPT_YIELD_NODES_H
