#ifndef ZARVO_VISUAL_SCRIPT_FUNC_NODES_H
#define ZARVO_VISUAL_SCRIPT_FUNC_NODES_H

// The nodes through which a visual script reaches the game: calling a method (on the
// object running the script, a node on a path from it, an object or value handed in, an
// engine singleton, or over the network), writing and reading properties, and emitting
// the script's own signals.

#include "core/node_path.h"
#include "modules/visual_script/visual_script_node.h"

class VisualScriptLanguage;

class MethodBind;
class Node;

class VisualScriptFunctionCall : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptFunctionCall, VisualScriptNode);

public:
	enum CallMode {
		CALL_MODE_SELF,
		CALL_MODE_NODE_PATH,
		CALL_MODE_INSTANCE,
		CALL_MODE_BASIC_TYPE,
		CALL_MODE_SINGLETON,
		CALL_MODE_MAX,
	};

	enum RPCCallMode {
		RPC_DISABLED,
		RPC_RELIABLE,
		RPC_UNRELIABLE,
		RPC_RELIABLE_TO_ID,
		RPC_UNRELIABLE_TO_ID,
		RPC_MAX,
	};

private:
	int32_t call_mode = CALL_MODE_SELF;
	StringName base_type = "Object";
	String base_script;
	Variant::Type basic_type = Variant::NIL;
	NodePath base_path;
	StringName function;
	int use_default_args = 0;
	int32_t rpc_call_mode = RPC_DISABLED;
	StringName singleton;
	bool validate = true;
	// What the method looked like when it was last found, so that the ports survive a
	// method that can no longer be looked up.
	MethodSignature method_cache;

	StringName resolve_base_type() const;
	void rebuild_argument_cache();
	// The class method the ports follow, outside the basic-type mode; null when none.
	MethodBind *class_method() const;
	int argument_count() const;
	int defaulted_count(int p_argc) const;
	bool has_peer_port() const { return rpc_call_mode == RPC_RELIABLE_TO_ID || rpc_call_mode == RPC_UNRELIABLE_TO_ID; }

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override;
	bool has_input_sequence_port() const override;
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override;
	int get_output_value_port_count() const override;
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override;
	String get_text() const override;
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_base_script(const String &p_path);
	String get_base_script() const { return base_script; }
	void set_basic_type(int p_type);
	int get_basic_type() const { return basic_type; }
	void set_singleton(const StringName &p_name);
	StringName get_singleton() const { return singleton; }
	void set_function(const StringName &p_name);
	StringName get_function() const { return function; }
	void set_call_mode(int p_mode);
	int get_call_mode() const { return call_mode; }
	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const { return base_path; }
	void set_use_default_args(int p_amount);
	int get_use_default_args() const { return use_default_args; }
	void _set_argument_cache(const Dictionary &p_cache);
	Dictionary _get_argument_cache() const;
	void set_rpc_call_mode(int p_mode);
	int get_rpc_call_mode() const { return rpc_call_mode; }
	void set_validate(bool p_validate) { validate = p_validate; }
	bool get_validate() const { return validate; }

	VisualScriptFunctionCall() = default;
};

class VisualScriptNodeInstanceFunctionCall : public VisualScriptNodeInstance {
public:
	int32_t call_mode = VisualScriptFunctionCall::CALL_MODE_SELF;
	NodePath base_path;
	int input_args = 0; // the value inputs after the base port
	bool validate = true;
	int returns = 0;
	int32_t rpc_call_mode = VisualScriptFunctionCall::RPC_DISABLED;
	StringName function;
	StringName singleton;
	VisualScriptFunctionCall *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;

private:
	// Sends the call to the peers through p_target; p_values start at the peer id port
	// when there is one.
	void send(Node *p_target, const Variant **p_values) const;
};

// ---- Properties ----

// What the setter and getter share: where the property is, and how that is shown. Not a
// class of its own to scripts: both nodes stand directly under VisualScriptNode.
class VisualScriptPropertyNode : public VisualScriptNode {
public:
	enum CallMode {
		CALL_MODE_SELF,
		CALL_MODE_NODE_PATH,
		CALL_MODE_INSTANCE,
		CALL_MODE_BASIC_TYPE,
		CALL_MODE_MAX,
	};

protected:
	int32_t call_mode = CALL_MODE_SELF;
	Variant::Type basic_type = Variant::NIL;
	StringName base_type = "Object";
	String base_script;
	NodePath base_path;
	StringName property;
	StringName index;

	bool has_base_port() const { return call_mode == CALL_MODE_INSTANCE || call_mode == CALL_MODE_BASIC_TYPE; }
	StringName resolve_base_type() const;
	void refresh_base_type();
	PropertyInfo base_port_info() const;
	// The hints of the shared properties; p_index_type is the type whose members the
	// "index" property offers.
	void validate_shared_property(PropertyInfo &p_property, Variant::Type p_index_type) const;
	// The script at base_script when it is loaded; r_loaded false when nothing is cached there.
	Ref<Script> loaded_base_script(bool &r_loaded) const;

public:
	String get_output_sequence_port_text(int p_port) const override;
	String get_text() const override;
	String get_category() const override { return "functions"; }

	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }
	void set_base_script(const String &p_path);
	String get_base_script() const { return base_script; }
	void set_call_mode(int p_mode);
	int get_call_mode() const { return call_mode; }
	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const { return base_path; }
	StringName get_property() const { return property; }
	StringName get_index() const { return index; }
	int get_basic_type() const { return basic_type; }

	VisualScriptPropertyNode() = default;
};

class VisualScriptPropertySet : public VisualScriptPropertyNode {
	ZARVO_CLASS(VisualScriptPropertySet, VisualScriptPropertyNode);

public:
	enum AssignOp {
		ASSIGN_OP_NONE,
		ASSIGN_OP_ADD,
		ASSIGN_OP_SUB,
		ASSIGN_OP_MUL,
		ASSIGN_OP_DIV,
		ASSIGN_OP_MOD,
		ASSIGN_OP_SHIFT_LEFT,
		ASSIGN_OP_SHIFT_RIGHT,
		ASSIGN_OP_BIT_AND,
		ASSIGN_OP_BIT_OR,
		ASSIGN_OP_BIT_XOR,
		ASSIGN_OP_MAX,
	};

	// The operator an assignment applies, old value on the left; OP_MAX for none.
	static Variant::Operator assign_operator(int p_op);

private:
	PropertyInfo type_cache;
	int32_t assign_op = ASSIGN_OP_NONE;

	void adjust_index_type(PropertyInfo &r_info) const;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return call_mode == CALL_MODE_BASIC_TYPE ? 0 : 1; }
	bool has_input_sequence_port() const override { return call_mode != CALL_MODE_BASIC_TYPE; }
	int get_input_value_port_count() const override { return has_base_port() ? 2 : 1; }
	int get_output_value_port_count() const override { return has_base_port() ? 1 : 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override;
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	void set_basic_type(int p_type);
	void set_property(const StringName &p_name);
	void set_index(const StringName &p_name);
	void set_assign_op(int p_op);
	int get_assign_op() const { return assign_op; }
	void _set_type_cache(const Dictionary &p_cache) { type_cache = PropertyInfo::from_dict(p_cache); }
	Dictionary _get_type_cache() const { return type_cache.to_dict(); }

	VisualScriptPropertySet() = default;
};

class VisualScriptNodeInstancePropertySet : public VisualScriptNodeInstance {
public:
	int32_t call_mode = VisualScriptPropertyNode::CALL_MODE_SELF;
	NodePath node_path;
	StringName property;
	VisualScriptInstance *instance = nullptr;
	int32_t assign_op = VisualScriptPropertySet::ASSIGN_OP_NONE;
	StringName index;
	bool needs_read = false;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;

private:
	// The read-modify-write of one value; false, with the error set, when the assignment's
	// operator does not apply to the pair.
	bool modify(Variant &r_value, const Variant &p_arg, bool &r_valid, Variant::CallError &r_error,
			String &r_error_str) const;
	int set_on_object(Object *p_target, const Variant &p_arg, Variant::CallError &r_error, String &r_error_str) const;
};

class VisualScriptPropertyGet : public VisualScriptPropertyNode {
	ZARVO_CLASS(VisualScriptPropertyGet, VisualScriptPropertyNode);

	Variant::Type type_cache = Variant::NIL;

	void refresh_type_cache();

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	int get_input_value_port_count() const override { return has_base_port() ? 1 : 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Get " + String(property); }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_basic_type(int p_type);
	void set_property(const StringName &p_name);
	void set_index(const StringName &p_name);
	void _set_type_cache(int p_type) { type_cache = Variant::Type(p_type); }
	int _get_type_cache() const { return type_cache; }

	VisualScriptPropertyGet() = default;
};

class VisualScriptNodeInstancePropertyGet : public VisualScriptNodeInstance {
public:
	int32_t call_mode = VisualScriptPropertyNode::CALL_MODE_SELF;
	NodePath node_path;
	StringName property;
	StringName index;
	VisualScriptInstance *instance = nullptr;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- Signals ----

// Emits one of the script's custom signals on the object running it.
class VisualScriptEmitSignal : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptEmitSignal, VisualScriptNode);

	StringName name;

	// The script declaring the signal, or null.
	Ref<VisualScript> declaring_script() const;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override;
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Emit " + String(name); }
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_signal(const StringName &p_name);
	StringName get_signal() const { return name; }

	VisualScriptEmitSignal() = default;
};

class VisualScriptNodeInstanceEmitSignal : public VisualScriptNodeInstance {
public:
	VisualScriptEmitSignal *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	int argcount = 0;
	StringName name;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// "functions/call", "functions/set", "functions/get", "functions/emit_signal", and a
// "functions/by_type/<Type>/<method>" call node for every built-in method of every value type.
// Null stands for the language singleton.
void register_visual_script_func_nodes(VisualScriptLanguage *p_language = nullptr);
Ref<VisualScriptNode> create_basic_type_call_node(const String &p_name);

#endif // ZARVO_VISUAL_SCRIPT_FUNC_NODES_H
