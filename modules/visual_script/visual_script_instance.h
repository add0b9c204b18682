#ifndef ZARVO_VISUAL_SCRIPT_INSTANCE_H
#define ZARVO_VISUAL_SCRIPT_INSTANCE_H

// Running a visual script: the per-object instance that wires every function graph into
// run-time nodes once, the executor that walks them for each call, and the state object
// that keeps a suspended call until it resumes.

#include "core/local_vector.h"
#include "core/reference.h"
#include "modules/visual_script/visual_script.h"

class VisualScriptInstance : public ScriptInstance {
	friend class VisualScript;
	friend class VisualScriptFunctionState;
	friend class VisualScriptLanguage;

public:
	// Where the parts of one call's memory block start; the block is laid out the same
	// way for every call of a function, so a suspended block can be run again as it is.
	struct CallLayout {
		size_t sequence_bits = 0;
		size_t input_args = 0;
		size_t output_args = 0;
		size_t flow_stack = 0;
		size_t pass_stack = 0;
		size_t total = 0;
	};

	// What a call of one function needs; fixed when the instance is built.
	struct Function {
		int32_t node = -1;
		int32_t max_stack = 0;
		int32_t trash_pos = 0;
		int32_t flow_stack_size = 0;
		int32_t pass_stack_size = 0;
		int32_t node_count = 0;
		int32_t argument_count = 0;
		// The entry node's run-time node, null when the graph has none.
		VisualScriptNodeInstance *entry = nullptr;
		// The function's run-time nodes by their sequence index; flow-stack entries name
		// nodes by that index.
		VisualScriptNodeInstance **nodes = nullptr;
		// False when the call memory would not fit in memory.
		bool layout_valid = false;
		CallLayout layout;
	};

	// Calls kept on the calling thread's stack up to this size; larger ones on the heap.
	static constexpr size_t MAX_STACK_CALL_MEMORY = 64 * 1024;
	// The largest flow stack a function may ask for.
	static constexpr int MAX_FLOW_STACK = 100000;

private:
	Object *owner = nullptr;
	Ref<VisualScript> script;
	Map<StringName, Variant> variables;
	Map<int, VisualScriptNodeInstance *> instances;
	Map<StringName, Function> functions;
	Vector<Variant> default_values;
	int32_t max_input_args = 0;
	int32_t max_output_args = 0;
	// The wiring blocks (one per function, for its nodes' port, sequence and dependency
	// arrays) that did not fit in the node block.
	LocalArray<void *> wiring_blocks;
	// One block for the run-time nodes and wiring blocks of every function, handed out
	// while the functions are wired; what does not fit comes from the heap.
	uint8_t *node_block = nullptr;
	size_t node_block_size = 0;
	size_t node_block_used = 0;
	// What all the requests together took, whether they fitted or not.
	size_t node_block_wanted = 0;
	bool wiring = false;

	void *_node_memory(size_t p_bytes, size_t p_align);
	bool _in_node_block(const void *p_ptr) const {
		return node_block && static_cast<const uint8_t *>(p_ptr) >= node_block &&
				static_cast<const uint8_t *>(p_ptr) < node_block + node_block_size;
	}
	friend void *visual_script_node_memory(VisualScriptInstance *p_instance, size_t p_bytes, size_t p_align);

	bool _layout(const Function &p_function, CallLayout &r_layout) const;
	// True when some node walks its dependencies at each step.
	bool _pack_wiring(Function &r_function, const LocalArray<VisualScriptNodeInstance *> &p_nodes,
			const LocalArray<LocalArray<VisualScriptNodeInstance *>> &p_dependencies);
	void _dependency_step(VisualScriptNodeInstance *p_node, int p_pass, int *p_pass_stack, const Variant **p_input_args,
			Variant **p_output_args, Variant *p_variant_stack, Variant::CallError &r_error, String &r_error_str,
			VisualScriptNodeInstance **r_error_node);
	Variant _call_internal(const Map<StringName, Function>::Element *F, void *p_stack, size_t p_stack_size, VisualScriptNodeInstance *p_node,
			int p_flow_stack_pos, int p_pass, bool p_resuming_yield, Variant::CallError &r_error);

public:
	void create(const Ref<VisualScript> &p_script, Object *p_owner);

	bool set(const StringName &p_name, const Variant &p_value) override;
	bool get(const StringName &p_name, Variant &r_ret) const override;
	void get_property_list(List<PropertyInfo> *p_properties) const override;
	Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const override;
	Object *get_owner() override { return owner; }
	void get_method_list(List<MethodSignature> *p_list) const override;
	bool has_method(const StringName &p_method) const override;
	using ScriptInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override;
	void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
	void notification(int p_notification) override;
	String to_string(bool *r_valid) override;
	RefPtr get_script() const override;
	int get_rpc_mode(const StringName &p_method) const override;
	int get_rset_mode(const StringName &p_variable) const override;
	ScriptLanguage *get_language() override;

	// Read by the debugger's queries.
	const Map<StringName, Function> &get_functions() const { return functions; }
	VisualScriptNodeInstance *get_node_instance(int p_id) const;
	const Vector<Variant> &get_default_values() const { return default_values; }
	const Map<StringName, Variant> &get_variables() const { return variables; }
	// The member variable's value, or null when the script declares no such variable.
	Variant *find_variable(const StringName &p_name) {
		Map<StringName, Variant>::Element *E = variables.find(p_name);
		return E ? &E->get() : nullptr;
	}
	const Ref<VisualScript> &get_visual_script() const { return script; }

	VisualScriptInstance() = default;
	VisualScriptInstance(const VisualScriptInstance &) = delete;
	VisualScriptInstance &operator=(const VisualScriptInstance &) = delete;
	~VisualScriptInstance() override;
};

// A call suspended by a node; resumed once, by "resume" or by the signal it waits for.
class VisualScriptFunctionState : public Reference {
	ZARVO_CLASS(VisualScriptFunctionState, Reference);

	friend class VisualScriptInstance;

	ObjectID instance_id = 0;
	ObjectID script_id = 0;
	VisualScriptInstance *instance = nullptr;
	StringName function;
	Vector<uint8_t> stack;
	int32_t working_mem_index = -1;
	int32_t variant_stack_size = 0;
	VisualScriptNodeInstance *node = nullptr;
	int32_t flow_stack_pos = 0;
	int32_t pass = 0;

	// The instance that yielded, if its owner still carries it.
	VisualScriptInstance *_live_instance() const;
	Variant _resume(const Array &p_args, Variant::CallError &r_error);
	// Destroys the saved call's Variants and makes the state invalid.
	void _release_saved();

protected:
	static void register_methods();

public:
	void connect_to_signal(Object *p_obj, const String &p_signal, const Array &p_args);
	// The same, telling whether the object took the connection.
	Error connect_to(Object *p_obj, const String &p_signal, const Array &p_args);
	Variant resume(const Array &p_args);
	bool is_valid() const { return function != StringName(); }
	Variant _signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	VisualScriptFunctionState() = default;
	~VisualScriptFunctionState() override;
};

#endif // ZARVO_VISUAL_SCRIPT_INSTANCE_H
