#ifndef ZARVO_VISUAL_SCRIPT_H
#define ZARVO_VISUAL_SCRIPT_H

// The script resource of the visual scripting language: named functions, each a graph of
// nodes joined by sequence connections (which node runs next) and data connections (which
// output feeds which input), member variables and custom signals. The whole content is
// stored as one dictionary property, "data".
//
// Every node of the script keeps the script in its `scripts_used` and has its
// "ports_changed" signal connected to the script with its id bound; the script undoes
// both whenever it lets go of a node, so neither can outlive the script.

#include <atomic>

#include "core/dictionary.h"
#include "core/map.h"
#include "core/math/vector2.h"
#include "core/script_language.h"
#include "core/set.h"
#include "modules/visual_script/visual_script_node.h"

class VisualScriptInstance;

class VisualScript : public Script {
	ZARVO_CLASS(VisualScript, Script);

	friend class VisualScriptInstance;

public:
	// Node ids keep 24 bits in a connection key; ports 16 (sequence) and 8 (data) bits.
	enum {
		NODE_ID_MAX = (1 << 24) - 1,
		SEQUENCE_PORT_MAX = (1 << 16) - 1,
		DATA_PORT_MAX = (1 << 8) - 1,
	};

	// One unsigned 64-bit key: from_node bits 0-23, from_output 24-39, to_node 40-63.
	// Keys order as unsigned numbers: by to_node, then from_output, then from_node.
	struct SequenceConnection {
		uint64_t id = 0;

		uint32_t from_node() const { return uint32_t(id & 0xFFFFFF); }
		uint32_t from_output() const { return uint32_t((id >> 24) & 0xFFFF); }
		uint32_t to_node() const { return uint32_t(id >> 40); }

		static SequenceConnection make(uint32_t p_from_node, uint32_t p_from_output, uint32_t p_to_node) {
			SequenceConnection sc;
			sc.id = uint64_t(p_from_node & 0xFFFFFF) | (uint64_t(p_from_output & 0xFFFF) << 24) |
					(uint64_t(p_to_node & 0xFFFFFF) << 40);
			return sc;
		}
		bool operator<(const SequenceConnection &p_other) const { return id < p_other.id; }
		bool operator==(const SequenceConnection &p_other) const { return id == p_other.id; }
	};

	// One unsigned 64-bit key: from_node bits 0-23, from_port 24-31, to_node 32-55,
	// to_port 56-63. Keys order by to_port, then to_node, then from_port, then from_node.
	struct DataConnection {
		uint64_t id = 0;

		uint32_t from_node() const { return uint32_t(id & 0xFFFFFF); }
		uint32_t from_port() const { return uint32_t((id >> 24) & 0xFF); }
		uint32_t to_node() const { return uint32_t((id >> 32) & 0xFFFFFF); }
		uint32_t to_port() const { return uint32_t(id >> 56); }

		static DataConnection make(uint32_t p_from_node, uint32_t p_from_port, uint32_t p_to_node, uint32_t p_to_port) {
			DataConnection dc;
			dc.id = uint64_t(p_from_node & 0xFFFFFF) | (uint64_t(p_from_port & 0xFF) << 24) |
					(uint64_t(p_to_node & 0xFFFFFF) << 32) | (uint64_t(p_to_port & 0xFF) << 56);
			return dc;
		}
		bool operator<(const DataConnection &p_other) const { return id < p_other.id; }
		bool operator==(const DataConnection &p_other) const { return id == p_other.id; }
	};

	struct NodeData {
		Point2 position;
		Ref<VisualScriptNode> node;
	};

	struct Function {
		Map<int, NodeData> nodes;
		Set<SequenceConnection> sequence_connections;
		Set<DataConnection> data_connections;
		int function_id = -1;
		Vector2 scroll;
	};

	struct Variable {
		PropertyInfo info;
		Variant default_value;
		bool _export = false;
	};

	// An argument of a custom signal.
	struct Argument {
		String name;
		Variant::Type type = Variant::NIL;
	};

private:
	StringName base_type;
	Map<StringName, Function> functions;
	Map<StringName, Variable> variables;
	Map<StringName, Vector<Argument>> custom_signals;
	bool is_tool_script = false;
	// The ids of every function's nodes together: ids are unique across the script, and
	// a large script would otherwise walk every function for each node it adds.
	Set<int> node_ids;

	// Whether a renamed function, variable or signal may take the name: a valid identifier
	// that no function, variable or signal holds. A refusal is reported as p_operation's.
	bool _is_free_for_rename(const char *p_operation, const StringName &p_new_name) const;
	// Disconnects and forgets every node of the function, in ascending id order.
	void _detach_nodes(Function &p_function);
	// Reads one stored function through the editing operations, so that each refusal is
	// theirs and names them.
	void _add_stored_function(const Dictionary &p_function, bool p_legacy_layout, Vector2 &r_offset, Vector2 &r_previous);

protected:
	// Live instances of this script by owner; kept by the instances themselves.
	Map<Object *, VisualScriptInstance *> instances;
	// The bytes the last instance's run-time nodes and wiring took: the next instance
	// takes one block of that size for them.
	std::atomic<size_t> node_block_hint{ 0 };

	static void register_methods();

	Dictionary _get_variable_info(const StringName &p_name) const;
	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

public:
	static void register_base_extension();
	String base_extension() const override { return "vs"; }

	// ---- Functions ----
	void add_function(const StringName &p_name);
	bool has_function(const StringName &p_name) const;
	void remove_function(const StringName &p_name);
	void rename_function(const StringName &p_name, const StringName &p_new_name);
	void set_function_scroll(const StringName &p_name, const Vector2 &p_scroll);
	Vector2 get_function_scroll(const StringName &p_name) const;
	int get_function_node_id(const StringName &p_name) const;

	// ---- Nodes ----
	void add_node(const StringName &p_func, int p_id, const Ref<VisualScriptNode> &p_node,
			const Point2 &p_position = Point2());
	void remove_node(const StringName &p_func, int p_id);
	bool has_node(const StringName &p_func, int p_id) const;
	Ref<VisualScriptNode> get_node(const StringName &p_func, int p_id) const;
	void set_node_position(const StringName &p_func, int p_id, const Point2 &p_position);
	Point2 get_node_position(const StringName &p_func, int p_id) const;
	void _node_ports_changed(int p_id);

	// ---- Connections ----
	void sequence_connect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
	void sequence_disconnect(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node);
	bool has_sequence_connection(const StringName &p_func, int p_from_node, int p_from_output, int p_to_node) const;

	void data_connect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	void data_disconnect(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	bool has_data_connection(const StringName &p_func, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const;

	// ---- Variables ----
	void add_variable(const StringName &p_name, const Variant &p_default_value = Variant(), bool p_export = false);
	bool has_variable(const StringName &p_name) const;
	void remove_variable(const StringName &p_name);
	void rename_variable(const StringName &p_name, const StringName &p_new_name);
	void set_variable_default_value(const StringName &p_name, const Variant &p_value);
	Variant get_variable_default_value(const StringName &p_name) const;
	void set_variable_info(const StringName &p_name, const Dictionary &p_info);
	PropertyInfo get_variable_info(const StringName &p_name) const;
	void set_variable_export(const StringName &p_name, bool p_enable);
	bool get_variable_export(const StringName &p_name) const;
	// Every variable's name, sorted by text.
	void get_variable_list(List<StringName> *r_variables) const;

	// ---- Custom signals ----
	void add_custom_signal(const StringName &p_name);
	bool has_custom_signal(const StringName &p_name) const;
	void remove_custom_signal(const StringName &p_name);
	void rename_custom_signal(const StringName &p_name, const StringName &p_new_name);
	void custom_signal_add_argument(const StringName &p_func, Variant::Type p_type, const String &p_argname,
			int p_index = -1);
	void custom_signal_set_argument_type(const StringName &p_func, int p_argidx, Variant::Type p_type);
	Variant::Type custom_signal_get_argument_type(const StringName &p_func, int p_argidx) const;
	void custom_signal_set_argument_name(const StringName &p_func, int p_argidx, const String &p_name);
	String custom_signal_get_argument_name(const StringName &p_func, int p_argidx) const;
	void custom_signal_remove_argument(const StringName &p_func, int p_argidx);
	int custom_signal_get_argument_count(const StringName &p_func) const;
	void custom_signal_swap_argument(const StringName &p_func, int p_argidx, int p_with_argidx);

	void set_instance_base_type(const StringName &p_type);

	// ---- The Script interface, as far as it reads the resource ----
	StringName get_instance_base_type() const override { return base_type; }
	bool has_source_code() const override { return false; }
	String get_source_code() const override { return String(); }
	bool has_method(const StringName &p_method) const override { return functions.has(p_method); }
	bool is_tool() const override { return is_tool_script; }
	bool has_script_signal(const StringName &p_signal) const override { return custom_signals.has(p_signal); }
	void get_script_signal_list(List<MethodSignature> *r_signals) const override;
	bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
	void get_script_property_list(List<PropertyInfo> *r_list) const override;

	// ---- Instancing and methods ----
	bool can_instance() const override { return true; }
	bool is_valid() const override { return true; }
	ScriptInstance *instance_create(Object *p_this) override;
	bool instance_has(const Object *p_this) const override;
	Error reload(bool p_keep_state = false) override;
	ScriptLanguage *get_language() const override;
	MethodSignature get_method_info(const StringName &p_method) const override;
	void get_script_method_list(List<MethodSignature> *r_methods) const override;
	// A function as a method: its name, and with an entry node its arguments; flagged
	// const when p_mark_const and the entry node is not sequenced.
	MethodSignature _function_signature(const StringName &p_name, bool p_mark_const) const;

	VisualScript();
	~VisualScript() override;
};

#endif // ZARVO_VISUAL_SCRIPT_H
