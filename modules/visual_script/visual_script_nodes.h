/*
 * Describes graph nodes and the small runtime objects that execute them. A node class holds what
 * the user sets and answers questions about its ports and texts, and its create_instance makes a
 * VisualScriptNodeInstance subclass whose step reads p_inputs, writes p_outputs and reports
 * failure through r_error and r_error_str. Many settings are copied or resolved into the runtime
 * object at that moment, so a later edit of the graph does not disturb an instance already built.
 * Nodes with sequence ports act at a definite point in the flow, while those without contribute
 * through their values. Path names become usable once register_visual_script_nodes has bound them
 * to node creators.
 */
#ifndef ZARVO_VISUAL_SCRIPT_NODES_H
#define ZARVO_VISUAL_SCRIPT_NODES_H

// The general node catalogue of visual scripts: the function entry node, at which every
// function starts and which carries the function's arguments and settings; editable port
// lists and array composition; operators and choosing a value; member and local
// variables; indexing, building and splitting values; input actions, comments, and nodes
// whose behaviour comes from a script attached to the node itself.

#include "core/map.h"
#include "core/node_path.h"
#include "modules/visual_script/visual_script_node.h"

// A forward declaration is enough because the language class appears below only as a pointer
// parameter, which keeps its header out of this one.
class VisualScriptLanguage;

// p_nil_name for NIL, then every other value type's name: entry n of the list is type n.
String visual_script_type_list_hint(const char *p_nil_name = "Any");

// The position of an entry in arguments is also the number of its output port, so inserting,
// removing or reordering arguments renumbers the ports that wires are attached to. The class
// declares no register_methods; its arguments and settings are exposed as properties through _set,
// _get and _get_property_list.
class VisualScriptFunction : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptFunction, VisualScriptNode);

public:
	enum {
		// The most arguments a function may declare; a count outside 0 to this is refused.
		MAX_ARGUMENTS = 256,
	};

	// Carries the hint and its string besides name and type, so that an argument can be described
	// to the editor as fully as a property. The index is not stored: it follows from the place in
	// the vector.
	struct Argument {
		String name;
		Variant::Type type = Variant::NIL; // NIL: any type
		PropertyHint hint = PROPERTY_HINT_NONE;
		String hint_string;
	};

	// Read directly by the script instance when it builds its function records.
	Vector<Argument> arguments;
	// This and the three settings after it are public like arguments, so code that assigns them
	// directly bypasses whatever _set does on a change.
	bool stack_less = false;
	int stack_size = 256;
	int rpc_mode = 0; // MultiplayerAPI::RPCMode, disabled
	bool sequenced = true;

protected:
	// These three have to agree on the property names. A name listed by _get_property_list but not
	// answered by _get or accepted by _set would show in the editor or be stored without surviving
	// a round trip.
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	// One way out and no way in: a call begins here, and no other node can lead the flow back to
	// the entry.
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	// Arguments arrive from the caller rather than over wires, so the node has outputs for them
	// and no inputs.
	int get_input_value_port_count() const override { return 0; }
	// Computed from the list at each query. Declaring three arguments gives output ports 0, 1 and
	// 2 without a separate count that could fall out of step.
	int get_output_value_port_count() const override { return arguments.size(); }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Function"; }
	// Shows the node's own name, which is not a member declared here but comes from a base class.
	String get_text() const override { return get_name(); }
	String get_category() const override { return "flow_control"; }
	// Must copy the number of arguments into the runtime object while it still matches the call
	// layout being built; the step depends on that copy and not on the live list.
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

	// Has to loop to argument_count and not to node->arguments.size(). If the function had two
	// arguments when the instance was made and a third is added in the editor, the arrays still
	// hold two entries, and reading index 2 would run past them.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};


// ---- Editable port lists ----

// A node whose value ports are lists the user edits, as far as the subclass's flags allow.
// Ports are numbered from 1 in the property names ("input_1/type").
class VisualScriptLists : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptLists, VisualScriptNode);

public:
	enum {
		// The most ports a list may hold; a count outside 0 to this is refused.
		MAX_PORTS = 256,
	};

	// Holds less than a function's Argument: a list port has no hint, so its editor description
	// rests on name and type.
	struct Port {
		String name;
		Variant::Type type = Variant::NIL; // NIL: any type
	};

protected:
	// The vector counts from 0 while the property names count from 1, so "input_1/type" refers to
	// inputports[0] and "input_3/name" to inputports[2]. Code that parses or builds these names
	// must shift by one.
	Vector<Port> inputports;
	Vector<Port> outputports;
	// A bit set read by the six is_..._editable tests below. At the default 0 each of them answers
	// false, so a subclass that wants editable ports has to set bits itself; no setter is
	// declared.
	int32_t flags = 0;
	// Switches the sequence input and the sequence output together, so a list node is either fully
	// part of the flow or not in it at all.
	bool sequenced = false;

	static void register_methods();

	// Serves the numbered port properties, whose set of names depends on the current list lengths.
	// When stored data is read back, a count has to be applied before the properties of the ports
	// it makes room for.
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	// Bit 1 opens the output list and bit 8 the input list, independently of each other. With
	// flags at 8 the inputs can be edited and the outputs cannot; with 9 both can.
	virtual bool is_output_port_editable() const { return flags & 1; }
	// Needs all four low bits, not just one, and the input test uses the same condition. Flags of
	// 9 open both lists yet leave names fixed, because 9 & 15 is 9; flags of 15 allow names on
	// both sides.
	virtual bool is_output_port_name_editable() const { return (flags & 15) == 15; }
	// Bit 16 lies outside the mask used for names and is shared by both sides. Flags of 24, which
	// is 8 + 16, give an input list whose types can be changed while its names cannot.
	virtual bool is_output_port_type_editable() const { return flags & 16; }
	virtual bool is_input_port_editable() const { return flags & 8; }
	virtual bool is_input_port_name_editable() const { return (flags & 15) == 15; }
	virtual bool is_input_port_type_editable() const { return flags & 16; }

	// The count and has_input_sequence_port both read sequenced, which keeps them from disagreeing
	// about whether the node sits in the flow.
	int get_output_sequence_port_count() const override { return sequenced ? 1 : 0; }
	bool has_input_sequence_port() const override { return sequenced; }
	String get_output_sequence_port_text(int p_port) const override;
	// Subclasses may override these counts, as the array composer does for outputs, so callers
	// should ask the method and not measure the vector.
	int get_input_value_port_count() const override { return inputports.size(); }
	int get_output_value_port_count() const override { return outputports.size(); }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;

	// The type is passed as a plain int, the form in which script bindings hand over enums, so it
	// needs a range check before it is treated as a Variant::Type. Adding also has to respect
	// MAX_PORTS, and inserting before existing ports moves them up by one.
	void add_input_data_port(int p_type, const String &p_name, int p_index);
	void set_input_data_port_name(int p_idx, const String &p_name);
	void set_input_data_port_type(int p_idx, int p_type);
	// Ports behind the removed one move down: with four ports, removing index 1 turns the former 2
	// and 3 into 1 and 2. Listeners need to hear of the change, since wires are attached by
	// number.
	void remove_input_data_port(int p_argidx);
	void add_output_data_port(int p_type, const String &p_name, int p_index);
	void set_output_data_port_name(int p_idx, const String &p_name);
	void set_output_data_port_type(int p_idx, int p_type);
	void remove_output_data_port(int p_argidx);

	bool is_sequenced() const { return sequenced; }
	int32_t get_flags() const { return flags; }

	VisualScriptLists() = default;
};

// Packs its inputs into a new Array.
class VisualScriptComposeArray : public VisualScriptLists {
	ZARVO_CLASS(VisualScriptComposeArray, VisualScriptLists);

public:
	// Replaces the base's answer, which would be the size of outputports. The result is one array
	// however many inputs there are, so the output side is fixed here and anything in outputports
	// has no effect on the count.
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Compose Array"; }
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	// Not defaulted like the base constructor, because the base leaves flags at 0, under which the
	// input list would not be editable.
	VisualScriptComposeArray();
};

// The runtime half of the array composer despite the ending of its name: it derives from
// VisualScriptNodeInstance and is not a graph node.
class VisualScriptComposeArrayNode : public VisualScriptNodeInstance {
public:
	int input_count = 0; // the port count when made: later edits do not reach it

	// The array has to be a fresh one at each step. Arrays are shared by reference when a Variant
	// is copied, so refilling a kept array would also change the results that earlier steps had
	// already handed out.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- Operators and choosing a value ----

class VisualScriptOperator : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptOperator, VisualScriptNode);

	// Describes the value type the ports present in the editor; the runtime object has no copy of
	// it, so it does not take part in the calculation.
	Variant::Type typed = Variant::NIL;
	Variant::Operator op = Variant::OP_ADD;

protected:
	static void register_methods();

public:
	// The operator's name as the editor lists it ("Add", "Bit Negate").
	static String get_display_name(Variant::Operator p_op);
	// Static, so the port count can be derived from an operator without a node, and
	// create_instance can use the same rule for the runtime flag. A disagreement between the two
	// would make the step read a different number of inputs than the node declares.
	static bool is_unary(Variant::Operator p_op);

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	// Follows the operator, so the default OP_ADD gives two inputs, while a negation gives one.
	// The second port disappears when the operator changes from binary to unary.
	int get_input_value_port_count() const override { return is_unary(op) ? 1 : 2; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override;
	String get_category() const override { return "operators"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	// Takes an int and so has to reject values that are not a Variant::Operator. A change can
	// alter the caption and the number of inputs, which is why the graph must be told about it.
	void set_operator(int p_op);
	int get_operator() const { return op; }
	// Changes how the ports are described and not how many there are, in contrast to set_operator.
	void set_typed(int p_type);
	int get_typed() const { return typed; }

	VisualScriptOperator() = default;
};

class VisualScriptNodeInstanceOperator : public VisualScriptNodeInstance {
public:
	// Decided once from the operator so that a step does not have to classify it again. When it is
	// true there is one input, and p_inputs[1] must not be touched.
	bool unary = false;
	Variant::Operator op = Variant::OP_ADD;

	// An operator may not be defined for the types that actually arrive, because typed only
	// describes the ports. The step therefore needs the error outputs for a pair of operands that
	// cannot be combined.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Picks one of two values by a condition and stays outside the sequence. The three inputs are the
// condition and both candidates, which share the one chosen type.
class VisualScriptSelect : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptSelect, VisualScriptNode);

	Variant::Type typed = Variant::NIL;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 3; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Select"; }
	String get_text() const override { return "a if cond, else b"; }
	String get_category() const override { return "operators"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_typed(int p_type);
	int get_typed() const { return typed; }

	VisualScriptSelect() = default;
};

// Has no fields, as the choice depends on nothing but the inputs. Both candidates reach the step
// as ready values, so selecting one does not save the work of computing the other; a branch in the
// flow is needed for that.
class VisualScriptNodeInstanceSelect : public VisualScriptNodeInstance {
public:
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- Member and local variables ----

// The getter and the setter of a member variable name it; their port types follow the
// script's declaration of it.
class VisualScriptVariableGet : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptVariableGet, VisualScriptNode);

	// Just a name: the declaration stays with the script. Renaming or removing the member there
	// leaves this name pointing at nothing until it is set again.
	StringName variable;

protected:
	static void register_methods();

public:
	// Receives the description by reference and may alter it, for example to narrow what the
	// editor offers for a property. Being const, it changes how the property is presented and not
	// the node's state.
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	// The caption contains the name, so two getters can be told apart in the graph, and it changes
	// whenever set_variable does.
	String get_caption() const override { return "Get " + String(variable); }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_variable(const StringName &p_variable);
	StringName get_variable() const { return variable; }

	VisualScriptVariableGet() = default;
};

// Unlike the getter it takes part in the sequence, because the moment of an assignment matters:
// nodes before it see the old value and nodes after it the new one. It has one value input and no
// value output.
class VisualScriptVariableSet : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptVariableSet, VisualScriptNode);

	StringName variable;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 1; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Set " + String(variable); }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_variable(const StringName &p_variable);
	StringName get_variable() const { return variable; }

	VisualScriptVariableSet() = default;
};

class VisualScriptNodeInstanceVariableGet : public VisualScriptNodeInstance {
public:
	VisualScriptVariableGet *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	// Copied from the node. Since the pointer below is found when the object is made, changing the
	// node's variable afterwards redirects neither the name nor the pointer.
	StringName variable;
	// The member's value in the instance, found once: an instance's members are all made
	// with it and never removed. Null when the script has no such member.
	Variant *value = nullptr;

	// A null value is an expected state here, as a node may name a member the script lacks, so the
	// pointer has to be tested before it is read through.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Mirrors the getter's runtime object. A getter and a setter of the same member in one script
// instance point at the same Variant, which is how a write becomes visible to later reads without
// passing through the node.
class VisualScriptNodeInstanceVariableSet : public VisualScriptNodeInstance {
public:
	VisualScriptVariableSet *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	StringName variable;
	// The member's value in the instance, found once: an instance's members are all made
	// with it and never removed. Null when the script has no such member.
	Variant *value = nullptr;

	// Writes through the cached pointer, so the same null test applies as in the getter. The
	// member belongs to the script instance and keeps the new value after the call ends, unlike a
	// local variable.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// The reader and the writer of a local variable. The instance builder gives every
// local-variable node of one function with the same trimmed name one slot of the call's
// working memory: that slot is the variable.
class VisualScriptLocalVar : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptLocalVar, VisualScriptNode);

	// The writer starts with the same default, so a freshly placed reader and writer in one
	// function already refer to the same variable. Names are compared after trimming: " hp " and
	// "hp" share a slot.
	StringName name = "new_local";
	// Belongs to this node and not to the variable. Readers and writers that share a name each
	// carry their own type, and nothing in these declarations keeps them equal.
	Variant::Type type = Variant::NIL;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Get Local Var"; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	// Renaming does not move a stored value. It makes the node join a different slot the next time
	// the instance is built, so all nodes of a variable have to be renamed to keep them together.
	void set_var_name(const StringName &p_name);
	StringName get_var_name() const { return name; }
	void set_var_type(int p_type);
	int get_var_type() const { return type; }

	VisualScriptLocalVar() = default;
};

// Sits in the sequence like the member setter but also has a value output, so a following node can
// be wired to it without a separate reader.
class VisualScriptLocalVarSet : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptLocalVarSet, VisualScriptNode);

	StringName name = "new_local";
	Variant::Type type = Variant::NIL;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 1; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Set Local Var"; }
	String get_text() const override { return String(name); }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_var_name(const StringName &p_name);
	StringName get_var_name() const { return name; }
	void set_var_type(int p_type);
	int get_var_type() const { return type; }

	VisualScriptLocalVarSet() = default;
};

// Holds no pointer to the variable, because a local lives in the call and not in the script
// instance. Two calls of the same function in progress therefore keep separate values.
class VisualScriptNodeInstanceLocalVar : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName name;

	// Asks for one slot, but equal names are merged by the instance builder: one writer and two
	// readers of "hp" use one slot together, not three. Returning 0 would leave the node without a
	// place for its variable.
	int get_working_memory_size() const override { return 1; }
	// The variable is the Variant at p_working_mem, so a read is a copy from there to the output.
	// No lookup by name happens at this point; the name did its work when the slot was assigned.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceLocalVarSet : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName name;

	// Has to match the reader's answer, since both sides are given the same slot and treat it as
	// exactly one Variant.
	int get_working_memory_size() const override { return 1; }
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- Indexing, building and splitting values ----

class VisualScriptIndexGet : public VisualScriptNode {
	// The inputs are the container and the index. Both are Variants, so whether the pair makes
	// sense is known only at the step.
	ZARVO_CLASS(VisualScriptIndexGet, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 2; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Get Index"; }
	String get_category() const override { return "operators"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	VisualScriptIndexGet() = default;
};

// Keeps no state, so the outcome rests on the two inputs alone. A missing key or an index beyond
// the end shows up here and not while the graph is being built.
class VisualScriptNodeInstanceIndexGet : public VisualScriptNodeInstance {
public:
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Takes container, index and value, and sits in the sequence because it acts by changing something
// rather than by producing a value; it has no output port.
class VisualScriptIndexSet : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptIndexSet, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 3; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Set Index"; }
	String get_category() const override { return "operators"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	VisualScriptIndexSet() = default;
};

class VisualScriptNodeInstanceIndexSet : public VisualScriptNodeInstance {
public:
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Builds a value of a built-in type through one of the type's constructors.
class VisualScriptConstructor : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptConstructor, VisualScriptNode);

	// Says which type is built, while constructor says by which of its signatures. They are set
	// separately, so code that changes one has to make sure the other still belongs to it.
	Variant::Type type = Variant::NIL;
	MethodSignature constructor;
	// Supplies the port count and the port descriptions by index. It has to be rebuilt whenever
	// constructor changes, or the node would show the ports of the previous signature.
	Vector<PropertyInfo> arguments; // constructor's arguments, indexed

protected:
	static void register_methods();

public:
	// Pairs a type with one signature because the type alone is not enough: a type with three
	// constructors that take arguments yields three entries, each under its own path name.
	struct ConstructorEntry {
		Variant::Type type = Variant::NIL;
		MethodSignature constructor;
	};

	// The catalogue's constructor entries by path name.
	static Map<String, ConstructorEntry> constructor_map;
	// One entry per constructor with arguments of each type 1 to 26, named
	// "functions/constructors/Vector2(x, y)" or, with one argument, after its type
	// ("functions/constructors/Vector2(String)"). Appends the names to r_names.
	static void fill_constructor_map(List<String> *r_names = nullptr);
	// The map is static and would otherwise keep its strings and signatures until the program's
	// static destruction. After clearing, create_constructor_node finds no entry for a name until
	// the map is filled again.
	static void clear_constructor_map();

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	// A signature such as Vector2(x, y) gives two ports and Vector2(String) one. Constructors
	// without arguments are not in the catalogue, so its entries have at least one input.
	int get_input_value_port_count() const override { return arguments.size(); }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Construct " + Variant::get_type_name(type); }
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_constructor_type(int p_type);
	int get_constructor_type() const { return type; }
	// A signature is not a type that a Variant can hold, so it travels as a Dictionary for storage
	// and for the editor. get_constructor has to write the same form that this method reads, or
	// stored nodes would lose their ports.
	void set_constructor(const Dictionary &p_constructor);
	Dictionary get_constructor() const;

	VisualScriptConstructor() = default;
};

// The node creator of the catalogue's constructor entries.
Ref<VisualScriptNode> create_constructor_node(const String &p_name);

class VisualScriptNodeInstanceConstructor : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	Variant::Type type = Variant::NIL;
	// The number of input pointers the step may hand to the constructor. It is taken from the
	// node's arguments when the object is made.
	int argcount = 0;

	// The signature is not kept here: type, argument count and the values themselves select the
	// constructor. Values that fit no constructor of the type have to be reported through r_error.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Splits a value into its named members, one output per member.
class VisualScriptDeconstruct : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptDeconstruct, VisualScriptNode);

public:
	// One output port: its label and its type. The order in the vector is the port order.
	struct Element {
		StringName name;
		Variant::Type type = Variant::NIL;
	};

private:
	// Kept as data instead of being asked of the type at each query, so the port numbers of a
	// stored node remain what they were when it was saved.
	Vector<Element> elements;
	Variant::Type type = Variant::NIL;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 1; }
	int get_output_value_port_count() const override { return elements.size(); }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Deconstruct " + Variant::get_type_name(type); }
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	// Replaces the whole member list, so the outputs change in number, name and type together, and
	// wires to the former ports may no longer fit.
	void set_deconstruct_type(int p_type);
	int get_deconstruct_type() const { return type; }
	// The stored member list, name and type in turn, so that a stored node does not
	// depend on the member list of the running program.
	void _set_elem_cache(const Array &p_elements);
	// Two entries per member, so a value with members x and y gives four: name and type of x at 0
	// and 1, of y at 2 and 3. Port n is found at 2n and 2n + 1, and a well-formed list has an even
	// length.
	Array _get_elem_cache() const;

	VisualScriptDeconstruct() = default;
};

class VisualScriptNodeInstanceDeconstruct : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	// Only the member names are needed to read a value apart; the types serve the editor. Entry n
	// fills output n, so the order must be that of the node's elements.
	Vector<StringName> outputs;

	// The input port can receive a value of another type than the chosen one, in which case the
	// named members may not exist. Each read has to be checked before its output is relied on.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- Constants ----

// A value stored in the node, of a chosen type.
class VisualScriptConstant : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptConstant, VisualScriptNode);

	// Stored beside the value because a Variant can hold anything: this is the type the user
	// chose, and value is expected to be of it. Changing the type without converting the value
	// would break that pairing.
	Variant::Type type = Variant::NIL;
	Variant value;

protected:
	static void register_methods();

public:
	// The value property has no fixed type of its own, so its description depends on the chosen
	// constant type for the editor to show a suitable field.
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Constant"; }
	String get_category() const override { return "constants"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_constant_type(int p_type);
	int get_constant_type() const { return type; }
	void set_constant_value(const Variant &p_value);
	Variant get_constant_value() const { return value; }

	VisualScriptConstant() = default;
};

// A named constant of a built-in value type ("Vector3.AXIS_X").
class VisualScriptBasicTypeConstant : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptBasicTypeConstant, VisualScriptNode);

	Variant::Type type = Variant::NIL;
	// Meaningful only together with type, since constants are looked up within a type and another
	// type may lack the name.
	StringName name;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Basic Constant"; }
	String get_text() const override;
	String get_category() const override { return "constants"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	// Keeps the chosen name when the new type has it, else takes the type's first.
	void set_basic_type(int p_type);
	int get_basic_type() const { return type; }
	void set_basic_type_constant(const StringName &p_name);
	StringName get_basic_type_constant() const { return name; }

	VisualScriptBasicTypeConstant() = default;
};

class VisualScriptMathConstant : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptMathConstant, VisualScriptNode);

public:
	// The numbers are stored in scripts and index the name and value lookups, so the order is part
	// of the saved format. A new constant belongs directly before MATH_CONSTANT_MAX; inserting it
	// earlier would turn saved constants into their neighbours. MATH_CONSTANT_MAX is 8, so valid
	// choices are 0 to 7.
	enum MathConstant {
		MATH_CONSTANT_ONE,
		MATH_CONSTANT_PI,
		MATH_CONSTANT_HALF_PI,
		MATH_CONSTANT_TAU,
		MATH_CONSTANT_E,
		MATH_CONSTANT_SQRT2,
		MATH_CONSTANT_INF,
		MATH_CONSTANT_NAN,
		MATH_CONSTANT_MAX,
	};

	static const char *get_constant_name(int p_constant);
	// Returns double, whereas the runtime object keeps a float: pi goes in as 3.141592653589793
	// and comes out as roughly 3.1415927. Comparisons with values computed in double precision
	// should allow for that difference.
	static double get_constant_value(int p_constant);

private:
	int32_t constant = MATH_CONSTANT_ONE;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Math Constant"; }
	String get_category() const override { return "constants"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_math_constant(int p_constant);
	int get_math_constant() const { return constant; }

	VisualScriptMathConstant() = default;
};

// An entry of the engine's global constant table, by position.
class VisualScriptGlobalConstant : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptGlobalConstant, VisualScriptNode);

	// A position and not a name or value. Constant 5 is whatever stands sixth in the table, so an
	// entry inserted ahead of it changes what a stored node means.
	int32_t index = 0;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Global Constant"; }
	String get_category() const override { return "constants"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_global_constant(int p_index);
	int get_global_constant() const { return index; }

	VisualScriptGlobalConstant() = default;
};

// An integer constant of a registered class.
class VisualScriptClassConstant : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptClassConstant, VisualScriptNode);

	// The class is chosen first and limits the names that make sense for name. The two are
	// separate properties, so a changed class needs the check that set_base_type makes.
	StringName base_type = "Object";
	StringName name;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Class Constant"; }
	String get_category() const override { return "constants"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_class_constant(const StringName &p_name);
	StringName get_class_constant() const { return name; }
	// Keeps the chosen name when the class declares it itself, else takes its first.
	void set_base_type(const StringName &p_type);
	StringName get_base_type() const { return base_type; }

	VisualScriptClassConstant() = default;
};

// One of the engine's singletons, by name, looked up once per script instance.
class VisualScriptEngineSingleton : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptEngineSingleton, VisualScriptNode);

	// Kept as a name, because a pointer would mean nothing in a stored script. The object is
	// looked up again for each script instance.
	String singleton;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Get Engine Singleton"; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	// Tells the editor what object to expect before anything runs, so that nodes wired to the
	// output can offer fitting members. The node has no value inputs, so p_inputs carries nothing
	// for it.
	TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	void set_singleton(const String &p_name);
	String get_singleton() const { return singleton; }

	VisualScriptEngineSingleton() = default;
};

// Each outputs one value it resolved when it was made: a step is a copy.
class VisualScriptNodeInstanceConstant : public VisualScriptNodeInstance {
public:
	// Holds its own Variant, but a Variant containing an Array or Dictionary shares the contents.
	// A step hands out the same container each time, and a change made to it downstream is seen by
	// later steps.
	Variant constant;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceBasicTypeConstant : public VisualScriptNodeInstance {
public:
	Variant value;
	// Needed as a separate flag because an empty or zero Variant can be a proper constant; value
	// alone could not show that the name was not found.
	bool valid = false;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceMathConstant : public VisualScriptNodeInstance {
public:
	float constant = 0; // the table's value narrowed to single precision
	bool valid = false;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Differs from its neighbours in keeping a position, not a resolved value, so its step still has
// to read the table and depends on the index being within it.
class VisualScriptNodeInstanceGlobalConstant : public VisualScriptNodeInstance {
public:
	int32_t index = 0;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceClassConstant : public VisualScriptNodeInstance {
public:
	// Zero is a legitimate class constant, so a failed lookup is marked in valid and cannot be
	// recognised from this number.
	int32_t value = 0;
	bool valid = false;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceEngineSingleton : public VisualScriptNodeInstance {
public:
	// Resolved from the name when the object is made and null until then. A name without a
	// registered singleton leaves nothing to point at, so the step has to allow for null.
	Object *singleton = nullptr; // not counted: singletons outlive every script

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- Scene access, resource paths and preloads ----

// The object that runs the script.
class VisualScriptSelf : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptSelf, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Get Self"; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	// What self is depends on the script the node sits in and not on any input, so the guess comes
	// from the script's context.
	TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	VisualScriptSelf() = default;
};

// The node at a path from the object that runs the script, looked up at every step.
class VisualScriptSceneNode : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptSceneNode, VisualScriptNode);

	// The path "." means the starting node itself, so a newly placed node refers to the object
	// that runs the script until another path is chosen.
	NodePath node_path = NodePath(".");

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Get Scene Node"; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	// The path can be followed in the edited scene, if one is at hand, to find a more exact class
	// than a general node. It remains a guess, as the scene may look different when the script
	// runs.
	TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	void set_node_path(const NodePath &p_path);
	NodePath get_node_path() const { return node_path; }

	VisualScriptSceneNode() = default;
};

// The scene tree that the object running the script is in.
class VisualScriptSceneTree : public VisualScriptNode {
	// Has no settings of its own. The result depends on the running object being a node that is
	// inside a tree at the time, which holds neither before it is added nor after it is removed.
	ZARVO_CLASS(VisualScriptSceneTree, VisualScriptNode);

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Get Scene Tree"; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
	TypeGuess guess_output_type(TypeGuess *p_inputs, int p_output) const override;

	VisualScriptSceneTree() = default;
};

// A resource path as text; nothing is loaded.
class VisualScriptResourcePath : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptResourcePath, VisualScriptNode);

	// Plain text, so nothing here makes sure that the resource exists; a wrong path comes to light
	// where it is used. The preload node below is the one that brings the resource along.
	String path;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Resource Path"; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_resource_path(const String &p_path);
	String get_resource_path() const { return path; }

	VisualScriptResourcePath() = default;
};

// A resource the node holds, stored and loaded with the script.
class VisualScriptPreload : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptPreload, VisualScriptNode);

	// A counted reference, so the resource stays in memory as long as the node does, whether or
	// not the output is ever used.
	Ref<Resource> preload;

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Preload"; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_preload(const Ref<Resource> &p_resource);
	Ref<Resource> get_preload() const { return preload; }

	VisualScriptPreload() = default;
};

class VisualScriptNodeInstanceSelf : public VisualScriptNodeInstance {
public:
	// Leads to the object the script runs on; one is needed per script instance, since two objects
	// with the same script have different selves.
	VisualScriptInstance *instance = nullptr;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceSceneNode : public VisualScriptNodeInstance {
public:
	VisualScriptSceneNode *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	NodePath node_path; // the path when made: later edits do not reach it

	// The node is searched anew at each step because scenes change while running: a pointer kept
	// from an earlier step could refer to a node that has been freed or moved. The price is a
	// lookup per step.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceSceneTree : public VisualScriptNodeInstance {
public:
	VisualScriptSceneTree *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;

	// Asks the running object at each step and keeps no tree pointer, since the object can enter
	// or leave a tree between two steps.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstanceResourcePath : public VisualScriptNodeInstance {
public:
	String path;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

class VisualScriptNodeInstancePreload : public VisualScriptNodeInstance {
public:
	// A second counted reference beside the node's. If the node is given another resource later,
	// the old one stays alive for this instance and continues to be its output.
	Ref<Resource> preload;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- Input actions, comments, custom nodes and sub-calls ----

class VisualScriptInputAction : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptInputAction, VisualScriptNode);

public:
	// The modes are numbered 0 to 3 and stored by number, so their order must be kept. MODE_MAX,
	// at 4, is the bound for checking and not a mode.
	enum Mode {
		MODE_PRESSED,
		MODE_RELEASED,
		MODE_JUST_PRESSED,
		MODE_JUST_RELEASED,
		MODE_MAX,
	};

private:
	// A name looked up among the project's input actions, which may change independently of the
	// script, so the name can outlive the action it stands for.
	StringName action;
	int32_t mode = MODE_PRESSED;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;

	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Action " + String(action); }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_action_name(const StringName &p_name);
	StringName get_action_name() const { return action; }
	// Accepts an int from the bindings and needs the range 0 to MODE_MAX - 1 enforced. A value of
	// 4 would match none of the cases a step distinguishes.
	void set_action_mode(int p_mode);
	int get_action_mode() const { return mode; }

	VisualScriptInputAction() = default;
};

// Keeps the action and the mode but no result: the input state differs from one step to the next,
// so it has to be asked for each time.
class VisualScriptNodeInstanceInputAction : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	StringName action;
	int32_t mode = VisualScriptInputAction::MODE_PRESSED;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Has neither sequence nor value ports, so no wire can be attached and it has no influence on what
// the script does. Its title and description double as caption and text.
class VisualScriptComment : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptComment, VisualScriptNode);

	String title = "Comment";
	String description;
	// The extent of the box in the graph editor, saved with the script; it means nothing while the
	// script runs.
	Size2 size = Size2(150, 150);

protected:
	static void register_methods();

public:
	int get_output_sequence_port_count() const override { return 0; }
	bool has_input_sequence_port() const override { return false; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return 0; }
	int get_output_value_port_count() const override { return 0; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return title; }
	String get_text() const override { return description; }
	String get_category() const override { return "data"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_title(const String &p_title);
	String get_title() const { return title; }
	void set_description(const String &p_description);
	String get_description() const { return description; }
	void set_size(const Size2 &p_size);
	Size2 get_size() const { return size; }

	VisualScriptComment() = default;
};

// Exists so that a comment can be treated like any other node when an instance is built. Without
// ports, nothing leads the flow to its step.
class VisualScriptNodeInstanceComment : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// A node whose ports, texts and step come from the script attached to the node object:
// each query asks the script anew, with a fixed answer where it has no such method.
class VisualScriptCustomNode : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptCustomNode, VisualScriptNode);

protected:
	static void register_methods();

public:
	// Runs user code at each query, so two calls in a row may give different answers. A caller
	// that loops over ports should read the count once and not assume that it matches an earlier
	// result.
	int get_output_sequence_port_count() const override;
	bool has_input_sequence_port() const override;
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override;
	int get_output_value_port_count() const override;
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override;
	String get_text() const override;
	String get_category() const override;
	// The place where the script's answers are pinned down: port counts and working memory size
	// are stored in the runtime object, because the call's arrays are laid out from them and must
	// not change during a run.
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	// A new script may bring new ports: announced once the change is complete.
	void _script_changed();

	VisualScriptCustomNode();
};

class VisualScriptNodeInstanceCustomNode : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	VisualScriptCustomNode *node = nullptr; // not counted: the graph keeps it
	// Kept here so that a step passes the name without counting it again.
	StringName method;
	// The lengths of the arrays given to step. Output written by the script has to be fitted to
	// output_count: if it was 2 and the script now supplies 3 values, the third has no slot.
	int input_count = 0;
	int output_count = 0;
	// Reserved before the first step, so the script cannot ask for more later. At 0 there is no
	// memory that could carry a value from one step to the next.
	int working_memory_size = 0;

	int get_working_memory_size() const override { return working_memory_size; }
	// Calls into the attached script, so failure can come from the call itself or from what it
	// returns, and both have to be turned into r_error and r_error_str for the running script to
	// stop with a useful message.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Calls "_subcall" of the script attached to the node object; its ports follow that
// method's signature.
class VisualScriptSubCall : public VisualScriptNode {
	// Simpler than the custom node: caption, category, sequence ports and the single output are
	// fixed, and only the inputs and their descriptions vary with the script.
	ZARVO_CLASS(VisualScriptSubCall, VisualScriptNode);

	// The attached script when it offers the method, else null.
	Ref<Script> subcall_script() const;

public:
	int get_output_sequence_port_count() const override { return 1; }
	bool has_input_sequence_port() const override { return true; }
	String get_output_sequence_port_text(int p_port) const override;
	// Needs subcall_script to find a method first. Without one there is no signature to count, so
	// a node whose script is missing or lacks the method has no arguments to offer.
	int get_input_value_port_count() const override;
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "SubCall"; }
	String get_text() const override;
	String get_category() const override { return "custom"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	VisualScriptSubCall() = default;
};

class VisualScriptNodeInstanceSubCall : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	VisualScriptSubCall *subcall = nullptr; // not counted
	StringName method; // as the custom node's
	// The number of arguments passed on, taken from the signature when the object was made. It has
	// to equal the number of input ports, since the p_inputs entries are handed over as the
	// arguments.
	int input_args = 0;
	// Starts false and becomes true once a callable method has been found. The step relies on it
	// instead of searching the script again.
	bool valid = false;

	// The method's result goes to the node's one output, and an error of the inner call has to be
	// passed on through r_error, or the outer script would continue with a value that was never
	// produced.
	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// ---- The catalogue ----

// Binds every path name of the general catalogue ("data/set_variable",
// "operators/math/add", "functions/deconstruct/Color", one "functions/constructors/" name
// per constructor with arguments) to its node creator in the language's registry, and
// fills the constructor table the constructor names are read from.
// Null stands for the language singleton.
void register_visual_script_nodes(VisualScriptLanguage *p_language = nullptr);

#endif // ZARVO_VISUAL_SCRIPT_NODES_H
