#ifndef ZARVO_VISUAL_SCRIPT_NODE_H
#define ZARVO_VISUAL_SCRIPT_NODE_H

// The two faces of every node of a visual script graph: `VisualScriptNode`, the resource
// that describes ports, captions and default input values and is shared by every object
// using the script, and `VisualScriptNodeInstance`, the run-time node made once per node
// per script instance, which the executor steps.

#include <set>

#include "core/array.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/variant.h"

class VisualScript;
class Script;
class VisualScriptInstance;
class VisualScriptNodeInstance;

// The executor's guess of what an output port gives, from guesses of the inputs.
struct TypeGuess {
	Variant::Type type = Variant::NIL;
	StringName class_name;
	Ref<Script> script;
};

class VisualScriptNode : public Resource {
	ZARVO_CLASS(VisualScriptNode, Resource);

	friend class VisualScript;

	// Not counted: a script leaves this set before it lets go of the node, and the set
	// orders by address, which is what get_visual_script's answer depends on.
	std::set<VisualScript *> scripts_used;

	// Grows to the port count and converts each stored value to the port's declared type;
	// never shrinks, so defaults of ports that come back later are kept.
	void conform_default_input_values();

protected:
	// One default per input value port, for ports no data connection feeds. Shared with
	// the arrays handed in and out through the stored property.
	Array default_input_values;

	static void register_methods();

	void _set_default_input_values(const Array &p_values);
	Array _get_default_input_values() const;

public:
	virtual int get_output_sequence_port_count() const = 0;
	virtual bool has_input_sequence_port() const = 0;
	virtual String get_output_sequence_port_text(int p_port) const = 0;
	// Nothing reads it; only a switch node answers true.
	virtual bool has_mixed_ports() const { return false; }
	virtual int get_input_value_port_count() const = 0;
	virtual int get_output_value_port_count() const = 0;
	virtual PropertyInfo get_input_value_port_info(int p_idx) const = 0;
	virtual PropertyInfo get_output_value_port_info(int p_idx) const = 0;
	virtual String get_caption() const = 0;
	virtual String get_text() const { return String(); }
	virtual String get_category() const = 0;
	virtual VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) = 0;
	// The output port's declared type, and for a resource-typed port its class.
	virtual TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const;

	Ref<VisualScript> get_visual_script() const;
	const std::set<VisualScript *> &get_scripts_used() const { return scripts_used; }

	void set_default_input_value(int p_port, const Variant &p_value);
	Variant get_default_input_value(int p_port) const;
	const Array &get_default_input_values() const { return default_input_values; }

	void ports_changed_notify();

	VisualScriptNode() = default;
};

// Stores p_value in a node's field and announces the new ports, unless nothing changes.
template <class T, class F>
void set_notifying(T &r_field, const F &p_value, VisualScriptNode *p_node) {
	if (r_field == p_value) {
		return;
	}
	r_field = p_value;
	p_node->ports_changed_notify();
}

// A node registry creator that makes a new T with its defaults; the path name is not read.
template <class T>
Ref<VisualScriptNode> create_node_of_class(const String &p_name) {
	(void)p_name;
	Ref<T> node;
	node.create_new();
	return node;
}

// A run-time node. The instance builder fills the fields; the executor reads them and
// calls step.
class VisualScriptNodeInstance {
	friend class VisualScriptInstance;

public:
	enum StartMode {
		START_MODE_BEGIN_SEQUENCE,
		START_MODE_CONTINUE_SEQUENCE,
		START_MODE_RESUME_YIELD,
	};

	// Bits of a step's result; the low 24 bits name the output sequence port to leave by.
	enum {
		STEP_SHIFT = 1 << 24,
		STEP_MASK = STEP_SHIFT - 1,
		STEP_OUTPUT_MASK = STEP_MASK,
		STEP_PUSH_STACK_BIT = STEP_SHIFT,
		STEP_GO_BACK_BIT = STEP_SHIFT << 1,
		STEP_NO_ADVANCE_BIT = STEP_SHIFT << 2,
		STEP_EXIT_FUNCTION_BIT = STEP_SHIFT << 3,
		STEP_YIELD_BIT = STEP_SHIFT << 4,

		// In an input_ports entry: the rest indexes the instance's default values.
		PORT_DEFAULT_VALUE_BIT = 1 << 24,
		PORT_INDEX_MASK = PORT_DEFAULT_VALUE_BIT - 1,

		// In a flow-stack entry: the node there asked to be returned to.
		FLOW_PUSHED_BIT = 1 << 30,
		FLOW_NODE_MASK = FLOW_PUSHED_BIT - 1,
	};

	// The arrays below live in one block per function that the wiring instance owns; a
	// node that no instance wired has none. What the executor reads at every step comes
	// first, within the object's first 64 bytes.
	int32_t id = 0;
	int32_t sequence_index = 0;
	int32_t sequence_output_count = 0;
	int32_t input_port_count = 0;
	int32_t output_port_count = 0;
	int32_t working_memory_index = -1;
	int32_t dependency_order_count = 0;
	int32_t dependency_count = 0;
	VisualScriptNodeInstance **sequence_outputs = nullptr; // entries not owned
	// Every data node this node's step reads, in the order they are stepped; null when
	// the walk is made through the dependencies at each step instead.
	VisualScriptNodeInstance **dependency_order = nullptr;
	// Wired, a node's output ports follow its input ports in one array that input_ports
	// starts, even with no inputs.
	int32_t *input_ports = nullptr;
	int32_t *output_ports = nullptr;
	VisualScriptNodeInstance **dependencies = nullptr; // not owned
	int32_t pass_idx = -1;
	VisualScriptNode *graph_node = nullptr; // the script keeps it alive

	virtual int get_working_memory_size() const { return 0; }
	virtual int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) = 0;

	VisualScriptNodeInstance() = default;
	VisualScriptNodeInstance(const VisualScriptNodeInstance &) = delete;
	VisualScriptNodeInstance &operator=(const VisualScriptNodeInstance &) = delete;
	virtual ~VisualScriptNodeInstance();
};

// Room for a run-time node in the block of the instance that is wiring it, or null when
// the instance is not wiring or its block is full.
void *visual_script_node_memory(VisualScriptInstance *p_instance, size_t p_bytes, size_t p_align);

// Makes a run-time node of class T for p_instance. While the instance wires its functions
// the node goes into the instance's own block, so that one object's nodes lie together
// and are walked as one piece of memory; otherwise it comes from the heap.
template <class T>
T *make_node_instance(VisualScriptInstance *p_instance) {
	void *mem = p_instance ? visual_script_node_memory(p_instance, sizeof(T), alignof(T)) : nullptr;
	return mem ? new (mem) T() : new_object<T>();
}

#endif // ZARVO_VISUAL_SCRIPT_NODE_H
