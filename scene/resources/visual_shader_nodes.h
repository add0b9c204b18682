#ifndef ZARVO_VISUAL_SHADER_NODES_H
#define ZARVO_VISUAL_SHADER_NODES_H

// The node catalogue of the visual shaders, beside the graph and its base nodes.

#include "scene/resources/visual_shader.h"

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
