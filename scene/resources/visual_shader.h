#ifndef ZARVO_VISUAL_SHADER_H
#define ZARVO_VISUAL_SHADER_H

// A shader whose text is generated from three node graphs (vertex, fragment, light), the
// base class of the graphs' nodes, and the input and output nodes that tie a graph to the
// shading language's built-ins.
//
// The graph owns its nodes through references and listens to their "changed" signals;
// every edit marks the text stale and queues one deferred regeneration, and the Shader
// base regenerates synchronously whenever the code or the server object is asked for.

#include <map>
#include <vector>

#include "core/resource.h"
#include "core/set.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "scene/resources/shader.h"

class Texture;

class VisualShaderNode : public Resource {
	ZARVO_CLASS(VisualShaderNode, Resource);

public:
	enum PortType : int {
		PORT_TYPE_SCALAR,
		PORT_TYPE_VECTOR,
		PORT_TYPE_BOOLEAN,
		PORT_TYPE_TRANSFORM,
		PORT_TYPE_SAMPLER,
		PORT_TYPE_MAX,
	};

	// The texture a node gives one of its sampler uniforms: any texture resource (a 2D
	// texture, a cube map).
	struct DefaultTextureParameter {
		StringName name;
		Ref<Resource> texture;
	};

private:
	int32_t output_port_for_preview = -1;
	std::map<int32_t, Variant> default_input_values;

protected:
	// How the generator hands output variables to generate_code: with their type word
	// (the node's assignment declares them) or bare, after declaring them itself.
	bool inline_output_declarations = true;

	static void register_methods();

public:
	// Written by the graph only, and rebuilt by it from its connection list after every
	// change, so they never disagree with the connections.
	std::map<int32_t, bool> input_port_connected;
	std::map<int32_t, int32_t> output_port_connections;

	virtual String get_caption() const = 0;

	virtual int get_input_port_count() const = 0;
	virtual PortType get_input_port_type(int p_port) const = 0;
	virtual String get_input_port_name(int p_port) const = 0;

	virtual void set_input_port_default_value(int p_port, const Variant &p_value);
	Variant get_input_port_default_value(int p_port) const;
	virtual void set_default_input_values(const Array &p_values);
	Array get_default_input_values() const;

	virtual int get_output_port_count() const = 0;
	virtual PortType get_output_port_type(int p_port) const = 0;
	virtual String get_output_port_name(int p_port) const = 0;

	void set_output_port_for_preview(int p_port) { output_port_for_preview = p_port; }
	int get_output_port_for_preview() const { return output_port_for_preview; }

	bool is_output_port_connected(int p_port) const;
	bool get_inline_output_declarations() const { return inline_output_declarations; }

	virtual String get_input_port_default_hint(int p_port) const;
	virtual bool is_port_separator(int p_port) const;
	virtual bool is_generate_input_var(int p_port) const;
	virtual bool is_code_generated() const;
	virtual Vector<StringName> get_editable_properties() const;

	virtual Vector<DefaultTextureParameter> get_default_texture_parameters(int p_type, int p_id) const;
	virtual String generate_global(Shader::Mode p_mode, int p_type, int p_id) const;
	virtual String generate_global_per_node(Shader::Mode p_mode, int p_type, int p_id) const;
	virtual String generate_global_per_func(Shader::Mode p_mode, int p_type, int p_id) const;
	// p_input_vars and p_output_vars hold one text per port, built by the generator.
	virtual String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const = 0;

	virtual String get_warning(Shader::Mode p_mode, int p_type) const;

	VisualShaderNode() = default;
};

// One record of the input or output table: a built-in of one shader mode and graph.
struct VisualShaderPortEntry {
	int32_t mode;
	int32_t graph_type;
	VisualShaderNode::PortType port_type;
	const char *name;
	const char *expression; // the value's expression (inputs) or the target (outputs)
};

class VisualShaderNodeInput : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeInput, VisualShaderNode);

	friend class VisualShader;
	int32_t shader_type = 3; // 3: in no graph
	int32_t shader_mode = 3;
	String input_name = "[None]";

	const VisualShaderPortEntry *find_entry(const String &p_name) const;
	PortType type_of(const String &p_name) const;

protected:
	static void register_methods();

public:
	static const VisualShaderPortEntry ports[];

	void validate_property(PropertyInfo &p_property) const override;

	String get_caption() const override { return "Input"; }
	int get_input_port_count() const override { return 0; }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override { return 1; }
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	Vector<StringName> get_editable_properties() const override;

	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;

	void set_input_name(const String &p_name);
	String get_input_name() const { return input_name; }
	String get_input_real_name() const;

	int get_shader_type() const { return shader_type; }
	int get_shader_mode() const { return shader_mode; }

	VisualShaderNodeInput() = default;
};

class VisualShaderNodeOutput : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeOutput, VisualShaderNode);

	friend class VisualShader;
	int32_t shader_type = 3;
	int32_t shader_mode = 3;

	const VisualShaderPortEntry *port_entry(int p_port) const;

public:
	static const VisualShaderPortEntry ports[];

	String get_caption() const override { return "Output"; }
	int get_input_port_count() const override;
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override { return 0; }
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	bool is_port_separator(int p_port) const override;

	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;

	int get_shader_type() const { return shader_type; }
	int get_shader_mode() const { return shader_mode; }

	VisualShaderNodeOutput() = default;
};

// The base of the uniform nodes: the graph keeps their names valid and unique, and the
// generator declares a uniform read only through references once, before the code.
class VisualShaderNodeUniform : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeUniform, VisualShaderNode);

	String uniform_name;

protected:
	static void register_methods();

public:
	bool declared_for_references = false;

	void set_uniform_name(const String &p_name);
	String get_uniform_name() const { return uniform_name; }

	// The VisualShaderNodeUniformRef::UniformKind a reference to this uniform takes, or
	// -1 for a uniform no reference can read.
	virtual int get_uniform_kind() const { return -1; }

	// "{oN} = <zero of its type>;" for every output but samplers: what a node writes in
	// place of a read it cannot make (a uniform renamed to nothing after joining a graph).
	static String zero_outputs(const VisualShaderNode *p_node, const String *p_output_vars);

	VisualShaderNodeUniform() = default;
};

// The value uniforms: one declaration and one read for one value type each, all written
// from one table (visual_shader.cpp) whose row gives the caption, the declaration's type
// word and hint, and the output ports.
#define ZARVO_VALUE_UNIFORM(m_class)                                                                 \
	class m_class : public VisualShaderNodeUniform {                                                 \
		ZARVO_CLASS(m_class, VisualShaderNodeUniform);                                               \
                                                                                                     \
	public:                                                                                          \
		String get_caption() const override;                                                        \
		int get_input_port_count() const override { return 0; }                                      \
		PortType get_input_port_type(int p_port) const override;                                     \
		String get_input_port_name(int p_port) const override;                                       \
		int get_output_port_count() const override;                                                  \
		PortType get_output_port_type(int p_port) const override;                                    \
		String get_output_port_name(int p_port) const override;                                      \
		int get_uniform_kind() const override;                                                       \
		String generate_global(Shader::Mode p_mode, int p_type, int p_id) const override;            \
		String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,  \
				const String *p_output_vars, bool p_for_preview = false) const override;             \
	};

ZARVO_VALUE_UNIFORM(VisualShaderNodeScalarUniform)
ZARVO_VALUE_UNIFORM(VisualShaderNodeBooleanUniform)
ZARVO_VALUE_UNIFORM(VisualShaderNodeColorUniform)
ZARVO_VALUE_UNIFORM(VisualShaderNodeVec3Uniform)
ZARVO_VALUE_UNIFORM(VisualShaderNodeTransformUniform)
#undef ZARVO_VALUE_UNIFORM

// Reads a uniform declared elsewhere by its name. Its ports follow the kind of the
// uniform, looked up in the process-wide registry when the name is set.
class VisualShaderNodeUniformRef : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeUniformRef, VisualShaderNode);

public:
	enum UniformKind {
		UNIFORM_KIND_SCALAR,
		UNIFORM_KIND_BOOLEAN,
		UNIFORM_KIND_VECTOR,
		UNIFORM_KIND_TRANSFORM,
		UNIFORM_KIND_COLOR,
		UNIFORM_KIND_SAMPLER,
	};

	// Kinds are kept as integers: a record may carry a value outside the enumeration,
	// which gives a reference no ports.
	struct KnownUniform {
		String name;
		int32_t kind;
	};

private:
	String uniform_name = "[None]";
	int32_t uniform_kind = UNIFORM_KIND_SCALAR;

	bool names_nothing() const;

protected:
	static void register_methods();

public:
	// The registry of known uniforms, shared by the whole process and locked: shaders
	// may be edited on more than one thread. The first record of a name gives its kind.
	static void add_uniform(const String &p_name, int p_kind);
	// Sets the kind of the first record of the name, or appends one.
	static void update_uniform(const String &p_name, int p_kind);
	static void clear_uniforms();
	static std::vector<KnownUniform> get_uniforms();

	void set_uniform_name(const String &p_name);
	String get_uniform_name() const { return uniform_name; }
	int get_uniform_kind() const { return uniform_kind; }

	String get_caption() const override { return "UniformRef"; }
	int get_input_port_count() const override { return 0; }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override;
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	Vector<StringName> get_editable_properties() const override;

	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

// A node whose ports are listed as text ("id,type,name;" each) and edited at run time.
// The texts are what is stored; the tables, rebuilt from them, answer the port queries.
class VisualShaderNodeGroupBase : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeGroupBase, VisualShaderNode);

public:
	// More ports than any graph can show: a longer list is cut here, with a report.
	static constexpr int MAX_PORTS = 1024;

	struct Port {
		PortType type = PORT_TYPE_SCALAR;
		String name;
	};

private:
	Vector2 size;
	String inputs;
	String outputs;
	std::map<int32_t, Port> input_ports;
	std::map<int32_t, Port> output_ports;

	void _set_ports(bool p_output, const String &p_text);
	void _add_port(bool p_output, int p_id, int p_type, const String &p_name);
	void _remove_port(bool p_output, int p_id);
	void _set_port_field(bool p_output, int p_id, int p_field, const String &p_value);
	void _clear_ports(bool p_output);
	PortType _port_type(bool p_output, int p_id) const;
	String _port_name(bool p_output, int p_id) const;

protected:
	static void register_methods();
	void _apply_port_changes();

public:
	String get_caption() const override { return "Group"; }

	void set_size(const Vector2 &p_size) { size = p_size; }
	Vector2 get_size() const { return size; }

	void set_inputs(const String &p_inputs) { _set_ports(false, p_inputs); }
	String get_inputs() const { return inputs; }
	void set_outputs(const String &p_outputs) { _set_ports(true, p_outputs); }
	String get_outputs() const { return outputs; }

	bool is_valid_port_name(const String &p_name) const;

	void add_input_port(int p_id, int p_type, const String &p_name) { _add_port(false, p_id, p_type, p_name); }
	void remove_input_port(int p_id) { _remove_port(false, p_id); }
	int _get_input_port_count() const { return get_input_port_count(); }
	bool has_input_port(int p_id) const { return input_ports.count(p_id) != 0; }
	void clear_input_ports() { _clear_ports(false); }

	void add_output_port(int p_id, int p_type, const String &p_name) { _add_port(true, p_id, p_type, p_name); }
	void remove_output_port(int p_id) { _remove_port(true, p_id); }
	int _get_output_port_count() const { return get_output_port_count(); }
	bool has_output_port(int p_id) const { return output_ports.count(p_id) != 0; }
	void clear_output_ports() { _clear_ports(true); }

	void set_input_port_name(int p_id, const String &p_name);
	void set_input_port_type(int p_id, int p_type);
	void set_output_port_name(int p_id, const String &p_name);
	void set_output_port_type(int p_id, int p_type);

	int get_free_input_port_id() const { return int(input_ports.size()); }
	int get_free_output_port_id() const { return int(output_ports.size()); }

	int get_input_port_count() const override { return int(input_ports.size()); }
	PortType get_input_port_type(int p_port) const override { return _port_type(false, p_port); }
	String get_input_port_name(int p_port) const override { return _port_name(false, p_port); }
	int get_output_port_count() const override { return int(output_ports.size()); }
	PortType get_output_port_type(int p_port) const override { return _port_type(true, p_port); }
	String get_output_port_name(int p_port) const override { return _port_name(true, p_port); }

	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;

	VisualShaderNodeGroupBase();
};

// Shader code written by hand, with the node's port names in it.
class VisualShaderNodeExpression : public VisualShaderNodeGroupBase {
	ZARVO_CLASS(VisualShaderNodeExpression, VisualShaderNodeGroupBase);

	String expression;

protected:
	static void register_methods();

public:
	// Replaces every occurrence of p_name that stands between a leading and a trailing
	// symbol of the expression language by p_with; the symbols stay.
	static String replace_port_name(const String &p_text, const String &p_name, const String &p_with);

	void set_expression(const String &p_expression);
	String get_expression() const { return expression; }

	String get_caption() const override { return "Expression"; }
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

// Code for the global part of the shader, handed on unchanged.
class VisualShaderNodeGlobalExpression : public VisualShaderNodeExpression {
	ZARVO_CLASS(VisualShaderNodeGlobalExpression, VisualShaderNodeExpression);

public:
	String get_caption() const override { return "GlobalExpression"; }
	String generate_global(Shader::Mode p_mode, int p_type, int p_id) const override;
};

// A node whose caption, ports and code come from its script. The ports are asked for
// once, when the node joins a graph.
class VisualShaderNodeCustom : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeCustom, VisualShaderNode);

	struct Port {
		String name;
		PortType type = PORT_TYPE_SCALAR;
	};

	bool initialized = false;
	Vector<Port> input_ports;
	Vector<Port> output_ports;

	void _read_ports(Vector<Port> &r_ports, const char *p_count, const char *p_name, const char *p_type,
			const char *p_default) const;

protected:
	static void register_methods();

public:
	void update_ports();

	void _set_initialized(bool p_initialized) { initialized = p_initialized; }
	bool _is_initialized() const { return initialized; }
	void _set_input_port_default_value(int p_port, const Variant &p_value);

	String get_caption() const override;
	int get_input_port_count() const override { return input_ports.size(); }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override { return output_ports.size(); }
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;

	void set_input_port_default_value(int p_port, const Variant &p_value) override;
	void set_default_input_values(const Array &p_values) override;

	String generate_global_per_node(Shader::Mode p_mode, int p_type, int p_id) const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;

	VisualShaderNodeCustom();
};

class VisualShader : public Shader {
	ZARVO_CLASS(VisualShader, Shader);

public:
	enum Type {
		TYPE_VERTEX,
		TYPE_FRAGMENT,
		TYPE_LIGHT,
		TYPE_MAX,
	};

	enum {
		NODE_ID_INVALID = -1,
		NODE_ID_OUTPUT = 0,
	};

	struct Connection {
		int32_t from_node = 0;
		int32_t from_port = 0;
		int32_t to_node = 0;
		int32_t to_port = 0;
	};

private:
	// What the generator treats apart, told once when the node joins the graph.
	enum NodeKind : uint8_t {
		NODE_KIND_PLAIN,
		NODE_KIND_GLOBAL_EXPRESSION,
		NODE_KIND_UNIFORM_REF,
		NODE_KIND_UNIFORM,
	};

	struct NodeEntry {
		Ref<VisualShaderNode> node;
		Vector2 position;
		std::vector<int32_t> incoming_from;
		NodeKind kind = NODE_KIND_PLAIN;
	};
	static NodeKind kind_of(const VisualShaderNode *p_node);

	struct NodeMap : std::map<int32_t, NodeEntry> {
		bool has(int32_t p_id) const { return find(p_id) != end(); }
	};

	struct Graph {
		NodeMap nodes;
		std::vector<Connection> connections;
	};

	Graph graph[TYPE_MAX];
	Shader::Mode shader_mode = Shader::MODE_SPATIAL;
	mutable String previous_code;
	// The default-texture names the last generation set, so that the next one can clear
	// those whose node is gone.
	mutable std::vector<StringName> generated_texture_params;
	Vector2 graph_offset;
	std::map<String, int32_t> modes;
	Set<StringName> flags;
	mutable bool code_stale = false;

	// A render-mode group of the current mode: its name and its options, comma-joined.
	struct RenderModeGroup {
		String name;
		String options;
	};
	void _render_mode_groups(Vector<RenderModeGroup> *r_groups, Vector<String> *r_flags) const;

	void _count_connection(Graph &p_graph, const Connection &p_connection);
	void _rebuild_port_bookkeeping();
	void _remove_incoming(Graph &p_graph, int32_t p_to_node, int32_t p_from_node);
	Ref<VisualShaderNode> _stored_node(int p_type, int p_id, const char *p_class) const;
	static void _register_uniform(const VisualShaderNodeUniform *p_uniform);

	// Generation of one function: the walk from the output node.
	struct Generation;
	void _write_function(Generation &p_gen, int p_type) const;
	void _write_node(Generation &p_gen, int p_type, int p_id, const NodeEntry &p_entry, size_t p_inputs_from) const;

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	String get_saved_class() const override { return "VisualShader"; }
	Mode get_mode() const override { return shader_mode; }
	bool is_text_shader() const override { return false; }
	void _update_shader() const override;

	void set_mode(int p_mode);

	void add_node(int p_type, const Ref<VisualShaderNode> &p_node, const Vector2 &p_position, int p_id);
	void remove_node(int p_type, int p_id);
	Ref<VisualShaderNode> get_node(int p_type, int p_id) const;
	void set_node_position(int p_type, int p_id, const Vector2 &p_position);
	Vector2 get_node_position(int p_type, int p_id) const;
	PoolVector<int> get_node_list(int p_type) const;
	int get_valid_node_id(int p_type) const;

	static bool is_port_types_compatible(int p_a, int p_b);
	Error connect_nodes(int p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	void connect_nodes_forced(int p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	void disconnect_nodes(int p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
	bool is_node_connection(int p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const;
	Array _get_node_connections(int p_type) const;
	const std::vector<Connection> &get_connections(int p_type) const { return graph[p_type].connections; }

	void set_graph_offset(const Vector2 &p_offset) { graph_offset = p_offset; }
	Vector2 get_graph_offset() const { return graph_offset; }

	String validate_uniform_name(const String &p_name, const Ref<VisualShaderNodeUniform> &p_uniform) const;

	void _queue_update();
	void _input_type_changed(int p_type, int p_id);
	// Every uniform of a graph is known to the references by its name and kind, from
	// when it joins the graph and after each of its changes (a rename among them).
	void _uniform_changed(int p_type, int p_id);
	bool is_code_stale() const { return code_stale; }

	VisualShader();
	~VisualShader() override;
};

#endif // ZARVO_VISUAL_SHADER_H
