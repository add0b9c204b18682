// The node catalogue of the visual shaders.

#include "scene/resources/visual_shader_nodes.h"

#include <initializer_list>

#include "core/class_db.h"
#include "scene/resources/texture.h"

// Texture sampling and texture uniforms

namespace {

// The name of a node's private sampler uniform and of its default texture: the prefix,
// the graph and the node id, so that no two nodes of a shader share one.
String node_scoped_name(const char *p_prefix, int p_type, int p_id) {
	static const char *const graph_codes[VisualShader::TYPE_MAX] = { "vtx", "frg", "lgt" };
	const char *code = p_type >= 0 && p_type < VisualShader::TYPE_MAX ? graph_codes[p_type] : "";
	return String(p_prefix) + "_" + code + "_" + String::from_int64(p_id);
}

// The two assignments of a sampling block from the variable read, at the given depth.
String read_outputs(const String &p_tabs, const String &p_read, const String *p_output_vars) {
	return p_tabs + p_output_vars[0] + " = " + p_read + ".rgb;\n" + p_tabs + p_output_vars[1] + " = " + p_read +
			".a;\n";
}

// One of four texts, by whether the coordinate and the level of detail are given.
const String &by_inputs(const String *p_input_vars, const String &p_neither, const String &p_lod,
		const String &p_uv, const String &p_both) {
	const bool uv = !p_input_vars[0].empty();
	const bool lod = !p_input_vars[1].empty();
	return uv ? (lod ? p_both : p_uv) : (lod ? p_lod : p_neither);
}

const char *const TEXTURE_TYPE_HINTS = "Data,Color,Normalmap";

Vector<StringName> names_of(std::initializer_list<const char *> p_names) {
	Vector<StringName> names;
	for (const char *name : p_names) {
		names.push_back(name);
	}
	return names;
}

} // namespace

// ---- VisualShaderNodeTexture ----

VisualShaderNodeTexture::VisualShaderNodeTexture() = default;
VisualShaderNodeTexture::~VisualShaderNodeTexture() = default;

void VisualShaderNodeTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_source", &VisualShaderNodeTexture::set_source);
	ClassDB::bind_method("get_source", &VisualShaderNodeTexture::get_source);
	ClassDB::bind_method("set_texture", &VisualShaderNodeTexture::set_texture);
	ClassDB::bind_method("get_texture", &VisualShaderNodeTexture::get_texture);
	ClassDB::bind_method("set_texture_type", &VisualShaderNodeTexture::set_texture_type);
	ClassDB::bind_method("get_texture_type", &VisualShaderNodeTexture::get_texture_type);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "source", PROPERTY_HINT_ENUM, "Texture,Screen,Texture2D,NormalMap2D,Depth,SamplerPort"),
			"set_source", "get_source");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, TEXTURE_TYPE_HINTS),
			"set_texture_type", "get_texture_type");
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_TEXTURE", SOURCE_TEXTURE);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_SCREEN", SOURCE_SCREEN);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_2D_TEXTURE", SOURCE_2D_TEXTURE);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_2D_NORMAL", SOURCE_2D_NORMAL);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_DEPTH", SOURCE_DEPTH);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_PORT", SOURCE_PORT);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
}

VisualShaderNode::PortType VisualShaderNodeTexture::get_input_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : p_port == 2 ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTexture::get_input_port_name(int p_port) const {
	return p_port == 0 ? "uv" : p_port == 1 ? "lod" : p_port == 2 ? "sampler2D" : "";
}

VisualShaderNode::PortType VisualShaderNodeTexture::get_output_port_type(int p_port) const {
	return p_port == 0 && source != SOURCE_DEPTH ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTexture::get_output_port_name(int p_port) const {
	return p_port == 0 ? (source == SOURCE_DEPTH ? "depth" : "rgb") : "alpha";
}

String VisualShaderNodeTexture::get_input_port_default_hint(int p_port) const {
	return p_port == 0 ? "UV.xy" : "";
}

Vector<StringName> VisualShaderNodeTexture::get_editable_properties() const {
	return source == SOURCE_TEXTURE ? names_of({ "source", "texture", "texture_type" }) : names_of({ "source" });
}

Vector<VisualShaderNode::DefaultTextureParameter> VisualShaderNodeTexture::get_default_texture_parameters(int p_type,
		int p_id) const {
	Vector<DefaultTextureParameter> list;
	list.push_back({ node_scoped_name("tex", p_type, p_id), texture });
	return list;
}

String VisualShaderNodeTexture::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	if (source != SOURCE_TEXTURE) {
		return String();
	}
	const char *hint = texture_type == TYPE_COLOR ? " : hint_albedo" : texture_type == TYPE_NORMALMAP ? " : hint_normal" : "";
	return "uniform sampler2D " + node_scoped_name("tex", p_type, p_id) + hint + ";\n";
}

String VisualShaderNodeTexture::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_for_preview;
	const String &uv = p_input_vars[0];
	const String &lod = p_input_vars[1];
	const bool fragment = p_type == VisualShader::TYPE_FRAGMENT;
	// The braced forms read one of the engine's own textures into a local variable.
	auto block = [&](const String &p_read_line) {
		return "\t{\n\t\t" + p_read_line + "\n" + read_outputs("\t\t", "_tex_read", p_output_vars) + "\t}\n";
	};
	switch (source) {
		case SOURCE_TEXTURE: {
			const String name = node_scoped_name("tex", p_type, p_id);
			const String read = "\tvec4 " + name + "_read = ";
			return read +
					by_inputs(p_input_vars, "texture(" + name + ", UV.xy);\n", "textureLod(" + name + ", UV.xy, " + lod + ");\n",
							"texture(" + name + ", " + uv + ".xy);\n", "textureLod(" + name + ", " + uv + ".xy, " + lod + ");\n") +
					read_outputs("\t", name + "_read", p_output_vars);
		}
		case SOURCE_SCREEN:
			if ((p_mode == Shader::MODE_SPATIAL || p_mode == Shader::MODE_CANVAS_ITEM) && fragment) {
				return block("vec4 _tex_read = " +
						by_inputs(p_input_vars, "textureLod(SCREEN_TEXTURE, UV.xy, 0.0 );",
								"textureLod(SCREEN_TEXTURE, UV.xy, " + lod + ");",
								"textureLod(SCREEN_TEXTURE, " + uv + ".xy, 0.0);",
								"textureLod(SCREEN_TEXTURE, " + uv + ".xy, " + lod + ");"));
			}
			break;
		case SOURCE_2D_TEXTURE:
		case SOURCE_2D_NORMAL:
			if (p_mode == Shader::MODE_CANVAS_ITEM && fragment) {
				const String sampler = source == SOURCE_2D_TEXTURE ? "TEXTURE" : "NORMAL_TEXTURE";
				const String plain = source == SOURCE_2D_TEXTURE ? "texture(TEXTURE , UV.xy);" : "texture(NORMAL_TEXTURE, UV.xy);";
				return block("vec4 _tex_read = " +
						by_inputs(p_input_vars, plain, "textureLod(" + sampler + ", UV.xy, " + lod + ");",
								"texture(" + sampler + ", " + uv + ".xy);",
								"textureLod(" + sampler + ", " + uv + ".xy, " + lod + ");"));
			}
			break;
		case SOURCE_DEPTH:
			if (p_mode == Shader::MODE_SPATIAL && fragment) {
				return "\t{\n\t\tfloat _depth = " +
						by_inputs(p_input_vars, "texture(DEPTH_TEXTURE, UV.xy).r;", "textureLod(DEPTH_TEXTURE, UV.xy, " + lod + ").r;",
								"texture(DEPTH_TEXTURE, " + uv + ".xy).r;",
								"textureLod(DEPTH_TEXTURE, " + uv + ".xy, " + lod + ").r;") +
						"\n\t\t" + p_output_vars[0] + " = _depth;\n\t\t" + p_output_vars[1] + " = 1.0;\n\t}\n";
			}
			return "\t" + p_output_vars[0] + " = 0.0;\n\t" + p_output_vars[1] + " = 1.0;\n";
		case SOURCE_PORT: {
			const String &sampler = p_input_vars[2];
			// Without a sampler the outputs read zeros through the same variable name.
			const String line = sampler.empty()
					? String("vec4 _tex_read = vec4(0.0);")
					: "vec4 " + sampler + "_tex_read = " +
							by_inputs(p_input_vars, "texture(" + sampler + ", UV.xy);",
									"textureLod(" + sampler + ", UV.xy, " + lod + ");",
									"texture(" + sampler + ", " + uv + ".xy);",
									"textureLod(" + sampler + ", " + uv + ".xy, " + lod + ");");
			return "\t{\n\t\t" + line + "\n" + read_outputs("\t\t", sampler + "_tex_read", p_output_vars) + "\t}\n";
		}
		default:
			break;
	}
	return "\t" + p_output_vars[0] + " = vec3(0.0);\n\t" + p_output_vars[1] + " = 1.0;\n";
}

void VisualShaderNodeTexture::set_source(int p_source) {
	source = p_source;
	if (p_source >= SOURCE_TEXTURE && p_source <= SOURCE_PORT) {
		// Only the plain read assigns each output once, outside braces, where it can be
		// declared.
		inline_output_declarations = p_source == SOURCE_TEXTURE;
	}
	emit_changed();
	emit_signal("editor_refresh_request");
}

void VisualShaderNodeTexture::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	emit_changed();
}

Ref<Texture> VisualShaderNodeTexture::get_texture() const {
	return texture;
}

void VisualShaderNodeTexture::set_texture_type(int p_type) {
	texture_type = p_type;
	emit_changed();
}

// ---- VisualShaderNodeCubeMap ----

VisualShaderNodeCubeMap::VisualShaderNodeCubeMap() {
	inline_output_declarations = false;
}

VisualShaderNodeCubeMap::~VisualShaderNodeCubeMap() = default;

void VisualShaderNodeCubeMap::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_source", &VisualShaderNodeCubeMap::set_source);
	ClassDB::bind_method("get_source", &VisualShaderNodeCubeMap::get_source);
	ClassDB::bind_method("set_cube_map", &VisualShaderNodeCubeMap::set_cube_map);
	ClassDB::bind_method("get_cube_map", &VisualShaderNodeCubeMap::get_cube_map);
	ClassDB::bind_method("set_texture_type", &VisualShaderNodeCubeMap::set_texture_type);
	ClassDB::bind_method("get_texture_type", &VisualShaderNodeCubeMap::get_texture_type);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "source", PROPERTY_HINT_ENUM, "Texture,SamplerPort"),
			"set_source", "get_source");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "cube_map", PROPERTY_HINT_RESOURCE_TYPE, "CubeMap"),
			"set_cube_map", "get_cube_map");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, TEXTURE_TYPE_HINTS),
			"set_texture_type", "get_texture_type");
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_TEXTURE", SOURCE_TEXTURE);
	ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_PORT", SOURCE_PORT);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
}

VisualShaderNode::PortType VisualShaderNodeCubeMap::get_input_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : p_port == 2 ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR;
}

String VisualShaderNodeCubeMap::get_input_port_name(int p_port) const {
	return p_port == 0 ? "uv" : p_port == 1 ? "lod" : p_port == 2 ? "samplerCube" : "";
}

VisualShaderNode::PortType VisualShaderNodeCubeMap::get_output_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeCubeMap::get_output_port_name(int p_port) const {
	return p_port == 0 ? "rgb" : "alpha";
}

String VisualShaderNodeCubeMap::get_input_port_default_hint(int p_port) const {
	return p_port == 0 ? "vec3(UV, 0.0)" : "";
}

Vector<StringName> VisualShaderNodeCubeMap::get_editable_properties() const {
	return source == SOURCE_TEXTURE ? names_of({ "source", "cube_map", "texture_type" }) : names_of({ "source" });
}

Vector<VisualShaderNode::DefaultTextureParameter> VisualShaderNodeCubeMap::get_default_texture_parameters(int p_type,
		int p_id) const {
	// The held cube map is the default of the node's uniform, as a texture is of a
	// texture node's: a material that sets nothing samples it.
	Vector<DefaultTextureParameter> list;
	list.push_back({ node_scoped_name("cube", p_type, p_id), cube_map });
	return list;
}

String VisualShaderNodeCubeMap::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	if (source != SOURCE_TEXTURE) {
		return String();
	}
	const char *hint = texture_type == TYPE_COLOR ? " : hint_albedo" : texture_type == TYPE_NORMALMAP ? " : hint_normal" : "";
	return "uniform samplerCube " + node_scoped_name("cube", p_type, p_id) + hint + ";\n";
}

String VisualShaderNodeCubeMap::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_for_preview;
	String sampler;
	if (source == SOURCE_TEXTURE) {
		sampler = node_scoped_name("cube", p_type, p_id);
	} else if (source == SOURCE_PORT) {
		sampler = p_input_vars[2];
	} else {
		return String();
	}
	const String &uv = p_input_vars[0];
	const String &lod = p_input_vars[1];
	const String line = sampler.empty()
			? String("vec4 _read = vec4(0.0);")
			: "vec4 " + sampler + "_read = " +
					by_inputs(p_input_vars, "texture(" + sampler + " , vec3(UV, 0.0));",
							"textureLod(" + sampler + " , vec3(UV, 0.0) , " + lod + " );",
							"texture(" + sampler + ", " + uv + ");", "textureLod(" + sampler + ", " + uv + ", " + lod + ");");
	return "\t{\n\t\t" + line + "\n" + read_outputs("\t\t", sampler + "_read", p_output_vars) + "\t}\n";
}

void VisualShaderNodeCubeMap::set_source(int p_source) {
	source = p_source;
	emit_changed();
	emit_signal("editor_refresh_request");
}

void VisualShaderNodeCubeMap::set_cube_map(const Ref<CubeMap> &p_cube_map) {
	cube_map = p_cube_map;
	emit_changed();
}

Ref<CubeMap> VisualShaderNodeCubeMap::get_cube_map() const {
	return cube_map;
}

void VisualShaderNodeCubeMap::set_texture_type(int p_type) {
	texture_type = p_type;
	emit_changed();
}

// ---- VisualShaderNodeTextureUniform ----

VisualShaderNodeTextureUniform::VisualShaderNodeTextureUniform() {
	inline_output_declarations = false;
}

void VisualShaderNodeTextureUniform::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture_type", &VisualShaderNodeTextureUniform::set_texture_type);
	ClassDB::bind_method("get_texture_type", &VisualShaderNodeTextureUniform::get_texture_type);
	ClassDB::bind_method("set_color_default", &VisualShaderNodeTextureUniform::set_color_default);
	ClassDB::bind_method("get_color_default", &VisualShaderNodeTextureUniform::get_color_default);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, "Data,Color,Normalmap,Aniso"),
			"set_texture_type", "get_texture_type");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "color_default", PROPERTY_HINT_ENUM, "White Default,Black Default"),
			"set_color_default", "get_color_default");
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_ANISO", TYPE_ANISO);
	ClassDB::bind_integer_constant(cls, StringName(), "COLOR_DEFAULT_WHITE", COLOR_DEFAULT_WHITE);
	ClassDB::bind_integer_constant(cls, StringName(), "COLOR_DEFAULT_BLACK", COLOR_DEFAULT_BLACK);
}

String VisualShaderNodeTextureUniform::declaration(const char *p_words) const {
	const bool black = color_default == COLOR_DEFAULT_BLACK;
	const char *ending;
	switch (texture_type) {
		case TYPE_COLOR:
			ending = black ? " : hint_black_albedo;\n" : " : hint_albedo;\n";
			break;
		case TYPE_NORMALMAP:
			ending = " : hint_normal;\n";
			break;
		case TYPE_ANISO:
			ending = " : hint_aniso;\n";
			break;
		default:
			// A type of no hint is declared as data: an unclosed declaration would break
			// the line that follows it.
			ending = black && texture_type == TYPE_DATA ? " : hint_black;\n" : ";\n";
	}
	return p_words + get_uniform_name() + ending;
}

VisualShaderNode::PortType VisualShaderNodeTextureUniform::get_input_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniform::get_input_port_name(int p_port) const {
	return p_port == 0 ? "uv" : "lod";
}

VisualShaderNode::PortType VisualShaderNodeTextureUniform::get_output_port_type(int p_port) const {
	return p_port == 0 ? PORT_TYPE_VECTOR : p_port == 2 ? PORT_TYPE_SAMPLER : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniform::get_output_port_name(int p_port) const {
	return p_port == 0 ? "rgb" : p_port == 1 ? "alpha" : p_port == 2 ? "sampler2D" : "";
}

String VisualShaderNodeTextureUniform::get_input_port_default_hint(int p_port) const {
	return p_port == 0 ? "UV.xy" : "";
}

bool VisualShaderNodeTextureUniform::is_code_generated() const {
	// Only a sampled output needs the read; the sampler output passes the name alone.
	return is_output_port_connected(0) || is_output_port_connected(1);
}

Vector<StringName> VisualShaderNodeTextureUniform::get_editable_properties() const {
	return names_of({ "texture_type", "color_default" });
}

int VisualShaderNodeTextureUniform::get_uniform_kind() const {
	return VisualShaderNodeUniformRef::UNIFORM_KIND_SAMPLER;
}

String VisualShaderNodeTextureUniform::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	return declaration("uniform sampler2D ");
}

String VisualShaderNodeTextureUniform::generate_code(Shader::Mode p_mode, int p_type, int p_id,
		const String *p_input_vars, const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	const String name = get_uniform_name();
	const String &uv = p_input_vars[0];
	const String &lod = p_input_vars[1];
	return "\t{\n\t\tvec4 n_tex_read = " +
			by_inputs(p_input_vars, "texture(" + name + ", UV.xy);", "textureLod(" + name + ", UV.xy, " + lod + ");",
					"texture(" + name + ", " + uv + ".xy);", "textureLod(" + name + ", " + uv + ".xy, " + lod + ");") +
			"\n" + read_outputs("\t\t", "n_tex_read", p_output_vars) + "\t}\n";
}

void VisualShaderNodeTextureUniform::set_texture_type(int p_type) {
	texture_type = p_type;
	emit_changed();
}

void VisualShaderNodeTextureUniform::set_color_default(int p_default) {
	color_default = p_default;
	emit_changed();
}

// ---- VisualShaderNodeTextureUniformTriplanar ----

VisualShaderNode::PortType VisualShaderNodeTextureUniformTriplanar::get_input_port_type(int p_port) const {
	return p_port == 0 || p_port == 1 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniformTriplanar::get_input_port_name(int p_port) const {
	return p_port == 0 ? "weights" : p_port == 1 ? "pos" : "";
}

String VisualShaderNodeTextureUniformTriplanar::get_input_port_default_hint(int p_port) const {
	return p_port == 0 || p_port == 1 ? "default" : "";
}

String VisualShaderNodeTextureUniformTriplanar::generate_global_per_node(Shader::Mode p_mode, int p_type,
		int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	return "// TRIPLANAR FUNCTION GLOBAL CODE\n"
		   "\tvec4 triplanar_texture(sampler2D p_sampler, vec3 p_weights, vec3 p_triplanar_pos) {\n"
		   "\t\tvec4 samp = vec4(0.0);\n"
		   "\t\tsamp += texture(p_sampler, p_triplanar_pos.xy) * p_weights.z;\n"
		   "\t\tsamp += texture(p_sampler, p_triplanar_pos.xz) * p_weights.y;\n"
		   "\t\tsamp += texture(p_sampler, p_triplanar_pos.zy * vec2(-1.0, 1.0)) * p_weights.x;\n"
		   "\t\treturn samp;\n"
		   "\t}\n"
		   "\n"
		   "\tuniform vec3 triplanar_scale = vec3(1.0, 1.0, 1.0);\n"
		   "\tuniform vec3 triplanar_offset;\n"
		   "\tuniform float triplanar_sharpness = 0.5;\n"
		   "\n"
		   "\tvarying vec3 triplanar_power_normal;\n"
		   "\tvarying vec3 triplanar_pos;\n";
}

String VisualShaderNodeTextureUniformTriplanar::generate_global_per_func(Shader::Mode p_mode, int p_type,
		int p_id) const {
	(void)p_mode;
	(void)p_id;
	if (p_type != VisualShader::TYPE_VERTEX) {
		return String();
	}
	return "\t// TRIPLANAR FUNCTION VERTEX CODE\n"
		   "\t\ttriplanar_power_normal = pow(abs(NORMAL), vec3(triplanar_sharpness));\n"
		   "\t\ttriplanar_power_normal /= dot(triplanar_power_normal, vec3(1.0));\n"
		   "\t\ttriplanar_pos = VERTEX * triplanar_scale + triplanar_offset;\n"
		   "\t\ttriplanar_pos *= vec3(1.0, -1.0, 1.0);\n";
}

String VisualShaderNodeTextureUniformTriplanar::generate_code(Shader::Mode p_mode, int p_type, int p_id,
		const String *p_input_vars, const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	const String call = "triplanar_texture( " + get_uniform_name() + ", ";
	const String &weights = p_input_vars[0];
	const String &pos = p_input_vars[1];
	return "\t{\n\t\tvec4 n_tex_read = " + call +
			by_inputs(p_input_vars, "triplanar_power_normal, triplanar_pos );", "triplanar_power_normal," + pos + " );",
					weights + ", triplanar_pos );", weights + ", " + pos + " );") +
			"\n" + read_outputs("\t\t", "n_tex_read", p_output_vars) + "\t}\n";
}

// ---- VisualShaderNodeCubeMapUniform ----

VisualShaderNode::PortType VisualShaderNodeCubeMapUniform::get_input_port_type(int p_port) const {
	(void)p_port;
	return PORT_TYPE_SCALAR;
}

String VisualShaderNodeCubeMapUniform::get_input_port_name(int p_port) const {
	(void)p_port;
	return String();
}

VisualShaderNode::PortType VisualShaderNodeCubeMapUniform::get_output_port_type(int p_port) const {
	(void)p_port;
	return PORT_TYPE_SAMPLER;
}

String VisualShaderNodeCubeMapUniform::get_output_port_name(int p_port) const {
	(void)p_port;
	return "samplerCube";
}

String VisualShaderNodeCubeMapUniform::get_input_port_default_hint(int p_port) const {
	(void)p_port;
	return String();
}

String VisualShaderNodeCubeMapUniform::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	return declaration("uniform samplerCube ");
}

String VisualShaderNodeCubeMapUniform::generate_code(Shader::Mode p_mode, int p_type, int p_id,
		const String *p_input_vars, const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_input_vars;
	(void)p_output_vars;
	(void)p_for_preview;
	return String();
}
