#ifndef ZARVO_VISUAL_SHADER_NODES_H
#define ZARVO_VISUAL_SHADER_NODES_H

#include "core/color.h"
#include "core/math/transform.h"
#include "scene/resources/visual_shader.h"

// The node catalogue: constants, operators, compose and decompose, functions, vector
// geometry, conditions and selections, interpolation and ranges.
//
// Most of these classes differ only in data: caption, ports with their defaults, an
// optional choice (operator or function) with its labels and constant names, and a code
// template per choice. That data is one row per class (visual_shader_nodes.cpp), read by
// one generic node; each class is declared by one macro line below, and only the classes
// whose code follows a rule rather than a template override anything.
//
// Templates: lines separated by '\n', each written with one leading tab and a trailing
// newline; further tabs at a line's start indent it deeper. {iN} and {oN} stand for the
// text of input port N and the variable of output port N, {kN} for a node's own literal
// N (a constant's number, a colour component letter).

struct VisualShaderTableRow;

// Not a class of the registry (its classes name VisualShaderNode as their parent), so it
// is never reached through Object::cast_to.
class VisualShaderTableNode : public VisualShaderNode {
	const VisualShaderTableRow *row;
	int32_t choice;

protected:
	explicit VisualShaderTableNode(const VisualShaderTableRow *p_row);

	// The script API of a row's choice: an enumerated integer property and one constant
	// per value; the class binds its setter and getter first.
	static void register_choice(const StringName &p_class, const VisualShaderTableRow &p_row, const char *p_setter,
			const char *p_getter);
	static void register_constant(const StringName &p_class, Variant::Type p_type);

	// Stores any value: stored files are not checked against the table, so every read of
	// the table is bounded instead.
	void set_choice(int p_value);
	int get_choice() const { return choice; }
	// The template of the current choice, of the value outside the table, or of a row
	// without a choice; null when the node writes nothing.
	const char *choice_code() const;
	const VisualShaderTableRow &get_row() const { return *row; }

	String render(const char *p_template, const String *p_in, const String *p_out, const String *p_values = nullptr,
			int p_value_count = 0) const;
	// The code of a constant: the row's template with the value's "%.6f" numbers (or
	// "true"/"false") as {k0}, {k1}, ...; a transform gives its basis rows, then origin.
	String constant_code(const Variant &p_value, const String *p_out) const;

public:
	String get_caption() const override;
	int get_input_port_count() const override;
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override;
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	Vector<StringName> get_editable_properties() const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

// The head of a catalogue class: identity and registration (ZARVO_CLASS), its row, the
// factory's constructor and one for classes derived from it. register_methods and the
// row are defined by the row's line in visual_shader_nodes.cpp.
#define VISUAL_SHADER_TABLE_HEAD(m_class, m_base, m_parent)              \
	ZARVO_CLASS(m_class, m_parent);                                     \
                                                                        \
protected:                                                              \
	static void register_methods();                                     \
	explicit m_class(const VisualShaderTableRow *p_row) : m_base(p_row) {} \
                                                                        \
public:                                                                 \
	static const VisualShaderTableRow row;                              \
	m_class() : m_base(&row) {}                                         \
                                                                        \
private:

// A choice named m_choice ("operator", "function"): set_<m_choice> and get_<m_choice>.
#define VISUAL_SHADER_CHOICE_HEAD(m_class, m_base, m_parent, m_choice) \
	VISUAL_SHADER_TABLE_HEAD(m_class, m_base, m_parent)               \
public:                                                               \
	void set_##m_choice(int p_value) { set_choice(p_value); }         \
	int get_##m_choice() const { return get_choice(); }               \
                                                                      \
private:

#define VISUAL_SHADER_TABLE_CLASS(m_class, m_base, m_parent)  \
	class m_class : public m_base {                           \
		VISUAL_SHADER_TABLE_HEAD(m_class, m_base, m_parent) \
	};

#define VISUAL_SHADER_CHOICE_CLASS(m_class, m_choice)                                      \
	class m_class : public VisualShaderTableNode {                                         \
		VISUAL_SHADER_CHOICE_HEAD(m_class, VisualShaderTableNode, VisualShaderNode, m_choice) \
	};

// A constant of type m_type, initially m_type(...), in the property "constant".
#define VISUAL_SHADER_CONSTANT_CLASS(m_class, m_type, ...)                                                  \
	class m_class : public VisualShaderTableNode {                                                         \
		VISUAL_SHADER_TABLE_HEAD(m_class, VisualShaderTableNode, VisualShaderNode)                         \
		m_type constant = m_type(__VA_ARGS__);                                                             \
                                                                                                           \
	public:                                                                                                \
		void set_constant(const m_type &p_constant) {                                                      \
			constant = p_constant;                                                                         \
			emit_changed();                                                                                \
		}                                                                                                  \
		m_type get_constant() const { return constant; }                                                   \
		String generate_code(Shader::Mode, int, int, const String *, const String *p_output_vars,          \
				bool = false) const override { return constant_code(Variant(constant), p_output_vars); } \
	};

// ---- The node catalogue ----

VISUAL_SHADER_CONSTANT_CLASS(VisualShaderNodeScalarConstant, float, 0.0f)
VISUAL_SHADER_CONSTANT_CLASS(VisualShaderNodeBooleanConstant, bool, false)
VISUAL_SHADER_CONSTANT_CLASS(VisualShaderNodeColorConstant, Color, 1, 1, 1, 1)
VISUAL_SHADER_CONSTANT_CLASS(VisualShaderNodeVec3Constant, Vector3, 0, 0, 0)
VISUAL_SHADER_CONSTANT_CLASS(VisualShaderNodeTransformConstant, Transform, )

VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeScalarOp, operator)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeVectorOp, operator)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeTransformMult, operator)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeTransformVecMult, operator)

// The blend modes that work per component write their block once for each of x, y, z.
class VisualShaderNodeColorOp : public VisualShaderTableNode {
	VISUAL_SHADER_CHOICE_HEAD(VisualShaderNodeColorOp, VisualShaderTableNode, VisualShaderNode, operator)

public:
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeScalarFunc, function)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeVectorFunc, function)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeColorFunc, function)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeTransformFunc, function)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeScalarDerivativeFunc, function)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeVectorDerivativeFunc, function)

VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorCompose, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeTransformCompose, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorDecompose, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeTransformDecompose, VisualShaderTableNode, VisualShaderNode)

VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeDotProduct, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorLen, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeDeterminant, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeFaceForward, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeOuterProduct, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorDistance, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorRefract, VisualShaderTableNode, VisualShaderNode)

// Unconnected normal and view ports read the built-ins; the invert flag is chosen in the
// shader when connected, and here from its stored default otherwise.
class VisualShaderNodeFresnel : public VisualShaderTableNode {
	VISUAL_SHADER_TABLE_HEAD(VisualShaderNodeFresnel, VisualShaderTableNode, VisualShaderNode)

public:
	String get_input_port_default_hint(int p_port) const override;
	bool is_generate_input_var(int p_port) const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeScalarClamp, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorClamp, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorScalarStep, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeScalarSmoothStep, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorSmoothStep, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorScalarSmoothStep, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeScalarInterp, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorInterp, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeVectorScalarMix, VisualShaderTableNode, VisualShaderNode)

VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeIf, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeSwitch, VisualShaderTableNode, VisualShaderNode)
VISUAL_SHADER_TABLE_CLASS(VisualShaderNodeScalarSwitch, VisualShaderNodeSwitch, VisualShaderNodeSwitch)
VISUAL_SHADER_CHOICE_CLASS(VisualShaderNodeIs, function)

// Compares two values of the chosen type; its ports and code follow the type, the
// function and (for vectors) the condition.
class VisualShaderNodeCompare : public VisualShaderTableNode {
	VISUAL_SHADER_TABLE_HEAD(VisualShaderNodeCompare, VisualShaderTableNode, VisualShaderNode)

public:
	enum ComparisonType {
		CTYPE_SCALAR,
		CTYPE_VECTOR,
		CTYPE_BOOLEAN,
		CTYPE_TRANSFORM,
	};
	enum Function {
		FUNC_EQUAL,
		FUNC_NOT_EQUAL,
		FUNC_GREATER_THAN,
		FUNC_GREATER_THAN_EQUAL,
		FUNC_LESS_THAN,
		FUNC_LESS_THAN_EQUAL,
	};
	enum Condition {
		COND_ALL,
		COND_ANY,
	};

private:
	int32_t ctype = CTYPE_SCALAR;
	int32_t func = FUNC_EQUAL;
	int32_t condition = COND_ALL;

	// Sets the defaults of ports 0 and 1 to the type's zero; with p_keep_fitting, a
	// default already of the type's value kind stays.
	void _apply_comparison_type(int p_type, bool p_keep_fitting);

public:
	// The defaults of the two compared ports.
	void set_default_a(const Variant &p_value) { set_input_port_default_value(0, p_value); }
	void set_default_b(const Variant &p_value) { set_input_port_default_value(1, p_value); }

	void set_comparison_type(int p_type) { _apply_comparison_type(p_type, false); }
	// The stored property's setter: a loaded or duplicated node keeps the a and b defaults
	// it was saved with, which its stored form restores before the type.
	void _restore_comparison_type(int p_type) { _apply_comparison_type(p_type, true); }
	int get_comparison_type() const { return ctype; }
	void set_function(int p_function);
	int get_function() const { return func; }
	void set_condition(int p_condition);
	int get_condition() const { return condition; }

	int get_input_port_count() const override;
	PortType get_input_port_type(int p_port) const override;
	Vector<StringName> get_editable_properties() const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

// Texture sampling and texture uniforms

class CubeMap;

// Samples a 2D source: a texture of its own, the screen, the canvas item's texture or
// normal map, the depth buffer, or a sampler arriving on a port.
class VisualShaderNodeTexture : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeTexture, VisualShaderNode);

public:
	enum Source {
		SOURCE_TEXTURE,
		SOURCE_SCREEN,
		SOURCE_2D_TEXTURE,
		SOURCE_2D_NORMAL,
		SOURCE_DEPTH,
		SOURCE_PORT,
	};
	enum TextureType {
		TYPE_DATA,
		TYPE_COLOR,
		TYPE_NORMALMAP,
	};

private:
	Ref<Texture> texture;
	int32_t source = SOURCE_TEXTURE;
	int32_t texture_type = TYPE_DATA;

protected:
	static void register_methods();

public:
	String get_caption() const override { return "Texture"; }
	int get_input_port_count() const override { return 3; }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override { return 2; }
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	String get_input_port_default_hint(int p_port) const override;
	Vector<StringName> get_editable_properties() const override;
	Vector<DefaultTextureParameter> get_default_texture_parameters(int p_type, int p_id) const override;
	String generate_global(Shader::Mode p_mode, int p_type, int p_id) const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;

	void set_source(int p_source);
	int get_source() const { return source; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const;
	void set_texture_type(int p_type);
	int get_texture_type() const { return texture_type; }

	VisualShaderNodeTexture();
	~VisualShaderNodeTexture() override;
};

// Samples a cube map of its own or one arriving on a port, in a direction.
class VisualShaderNodeCubeMap : public VisualShaderNode {
	ZARVO_CLASS(VisualShaderNodeCubeMap, VisualShaderNode);

public:
	enum Source {
		SOURCE_TEXTURE,
		SOURCE_PORT,
	};
	enum TextureType {
		TYPE_DATA,
		TYPE_COLOR,
		TYPE_NORMALMAP,
	};

private:
	Ref<CubeMap> cube_map;
	int32_t source = SOURCE_TEXTURE;
	int32_t texture_type = TYPE_DATA;

protected:
	static void register_methods();

public:
	String get_caption() const override { return "CubeMap"; }
	int get_input_port_count() const override { return 3; }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override { return 2; }
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	String get_input_port_default_hint(int p_port) const override;
	Vector<StringName> get_editable_properties() const override;
	Vector<DefaultTextureParameter> get_default_texture_parameters(int p_type, int p_id) const override;
	String generate_global(Shader::Mode p_mode, int p_type, int p_id) const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;

	void set_source(int p_source);
	int get_source() const { return source; }
	void set_cube_map(const Ref<CubeMap> &p_cube_map);
	Ref<CubeMap> get_cube_map() const;
	void set_texture_type(int p_type);
	int get_texture_type() const { return texture_type; }

	VisualShaderNodeCubeMap();
	~VisualShaderNodeCubeMap() override;
};

// A 2D sampler uniform that a material sets: sampled at a coordinate, and handed on as
// a sampler on its third output.
class VisualShaderNodeTextureUniform : public VisualShaderNodeUniform {
	ZARVO_CLASS(VisualShaderNodeTextureUniform, VisualShaderNodeUniform);

public:
	enum TextureType {
		TYPE_DATA,
		TYPE_COLOR,
		TYPE_NORMALMAP,
		TYPE_ANISO,
	};
	enum ColorDefault {
		COLOR_DEFAULT_WHITE,
		COLOR_DEFAULT_BLACK,
	};

private:
	int32_t texture_type = TYPE_DATA;
	int32_t color_default = COLOR_DEFAULT_WHITE;

protected:
	static void register_methods();
	// The declaration, from its first word: "uniform sampler2D ", "uniform samplerCube ".
	String declaration(const char *p_words) const;

public:
	String get_caption() const override { return "TextureUniform"; }
	int get_input_port_count() const override { return 2; }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override { return 3; }
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	String get_input_port_default_hint(int p_port) const override;
	bool is_code_generated() const override;
	Vector<StringName> get_editable_properties() const override;
	int get_uniform_kind() const override;
	String generate_global(Shader::Mode p_mode, int p_type, int p_id) const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;

	void set_texture_type(int p_type);
	int get_texture_type() const { return texture_type; }
	void set_color_default(int p_default);
	int get_color_default() const { return color_default; }

	VisualShaderNodeTextureUniform();
};

// A texture uniform sampled by triplanar projection; the projection's function, tuning
// uniforms, varyings and vertex code are shared by every such node of a shader.
class VisualShaderNodeTextureUniformTriplanar : public VisualShaderNodeTextureUniform {
	ZARVO_CLASS(VisualShaderNodeTextureUniformTriplanar, VisualShaderNodeTextureUniform);

public:
	String get_caption() const override { return "TextureUniformTriplanar"; }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	String get_input_port_default_hint(int p_port) const override;
	String generate_global_per_node(Shader::Mode p_mode, int p_type, int p_id) const override;
	String generate_global_per_func(Shader::Mode p_mode, int p_type, int p_id) const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

// A cube-map sampler uniform, only handed on to the nodes that sample it.
class VisualShaderNodeCubeMapUniform : public VisualShaderNodeTextureUniform {
	ZARVO_CLASS(VisualShaderNodeCubeMapUniform, VisualShaderNodeTextureUniform);

public:
	String get_caption() const override { return "CubeMapUniform"; }
	int get_input_port_count() const override { return 0; }
	PortType get_input_port_type(int p_port) const override;
	String get_input_port_name(int p_port) const override;
	int get_output_port_count() const override { return 1; }
	PortType get_output_port_type(int p_port) const override;
	String get_output_port_name(int p_port) const override;
	String get_input_port_default_hint(int p_port) const override;
	String generate_global(Shader::Mode p_mode, int p_type, int p_id) const override;
	String generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
			const String *p_output_vars, bool p_for_preview = false) const override;
};

#endif // ZARVO_VISUAL_SHADER_NODES_H
