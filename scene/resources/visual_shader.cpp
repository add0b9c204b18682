// The visual shader resource and its graphs, their stored form and the generator of
// their shader text; the node base class, the input and output nodes with their constant
// tables of the shading language's built-ins, and the base of the uniform nodes.

#include "scene/resources/visual_shader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/key_index.h"
#include "core/os/thread.h"
#include "core/script_language.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"
#include "servers/visual/shader_builtin_table.h"

namespace {

// Short names for the port types, so that one built-in fits on one row of the tables below.
constexpr VisualShaderNode::PortType SCALAR = VisualShaderNode::PORT_TYPE_SCALAR;
constexpr VisualShaderNode::PortType VECTOR = VisualShaderNode::PORT_TYPE_VECTOR;
constexpr VisualShaderNode::PortType BOOLEAN = VisualShaderNode::PORT_TYPE_BOOLEAN;
constexpr VisualShaderNode::PortType TRANSFORM = VisualShaderNode::PORT_TYPE_TRANSFORM;
constexpr VisualShaderNode::PortType SAMPLER = VisualShaderNode::PORT_TYPE_SAMPLER;

// Plain ints, to be compared with the int shader_mode and shader_type of the nodes. Modes and
// graph types run from 0 to 2, which leaves 3 free to mark the last row of the port tables.
constexpr int SPATIAL = Shader::MODE_SPATIAL;
constexpr int CANVAS = Shader::MODE_CANVAS_ITEM;
constexpr int PARTICLES = Shader::MODE_PARTICLES;
constexpr int VERTEX = VisualShader::TYPE_VERTEX;
constexpr int FRAGMENT = VisualShader::TYPE_FRAGMENT;
constexpr int LIGHT = VisualShader::TYPE_LIGHT;

} // namespace

// ---- VisualShaderNode ----

void VisualShaderNode::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_output_port_for_preview", &VisualShaderNode::set_output_port_for_preview);
	ClassDB::bind_method("get_output_port_for_preview", &VisualShaderNode::get_output_port_for_preview);
	ClassDB::bind_method("set_input_port_default_value", &VisualShaderNode::set_input_port_default_value);
	ClassDB::bind_method("get_input_port_default_value", &VisualShaderNode::get_input_port_default_value);
	ClassDB::bind_method("set_default_input_values", &VisualShaderNode::set_default_input_values);
	ClassDB::bind_method("get_default_input_values", &VisualShaderNode::get_default_input_values);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "output_port_for_preview"), "set_output_port_for_preview",
			"get_output_port_for_preview");
	// Saved with the resource but kept out of the inspector, in the flat form that
	// get_default_input_values builds.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::ARRAY, "default_input_values", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"set_default_input_values", "get_default_input_values");
	ClassDB::add_signal(cls, MethodSignature("editor_refresh_request"));

	ClassDB::bind_integer_constant(cls, StringName(), "PORT_TYPE_SCALAR", PORT_TYPE_SCALAR);
	ClassDB::bind_integer_constant(cls, StringName(), "PORT_TYPE_VECTOR", PORT_TYPE_VECTOR);
	ClassDB::bind_integer_constant(cls, StringName(), "PORT_TYPE_BOOLEAN", PORT_TYPE_BOOLEAN);
	ClassDB::bind_integer_constant(cls, StringName(), "PORT_TYPE_TRANSFORM", PORT_TYPE_TRANSFORM);
	ClassDB::bind_integer_constant(cls, StringName(), "PORT_TYPE_SAMPLER", PORT_TYPE_SAMPLER);
	ClassDB::bind_integer_constant(cls, StringName(), "PORT_TYPE_MAX", PORT_TYPE_MAX);
}

// Stores the constant an unconnected port uses; the port number is not checked against the port
// count. The "changed" signal is what makes the owning shader regenerate, since add_node connects
// it to _queue_update.
void VisualShaderNode::set_input_port_default_value(int p_port, const Variant &p_value) {
	default_input_values[p_port] = p_value;
	emit_changed();
}

// A port without a stored value gives an empty Variant, which _write_node turns into an empty
// input text instead of a constant.
Variant VisualShaderNode::get_input_port_default_value(int p_port) const {
	const auto it = default_input_values.find(p_port);
	return it == default_input_values.end() ? Variant() : it->second;
}

void VisualShaderNode::set_default_input_values(const Array &p_values) {
	// An odd list pairs nothing reliably, so it stores nothing.
	if (p_values.size() % 2 == 0) {
		for (int i = 0; i < p_values.size(); i += 2) {
			// Pairs of port and value: [0, 1.5, 2, true] sets port 0 to 1.5 and port 2 to true.
			// Ports that the list does not name keep their present value, because the map is not
			// cleared first.
			default_input_values[int(p_values[i])] = p_values[i + 1];
		}
	}
	// Sent once after the whole list, so loading many defaults asks for a single update.
	emit_changed();
}

Array VisualShaderNode::get_default_input_values() const {
	Array values;
	for (const auto &entry : default_input_values) {
		values.push_back(entry.first);
		values.push_back(entry.second);
	}
	return values;
}

// The counts are written by VisualShader, in _count_connection and _rebuild_port_bookkeeping; the
// node just reads them. A port that never had a connection has no entry, hence the lookup with
// find, which adds none.
bool VisualShaderNode::is_output_port_connected(int p_port) const {
	const auto it = output_port_connections.find(p_port);
	return it != output_port_connections.end() && it->second > 0;
}

String VisualShaderNode::get_input_port_default_hint(int p_port) const {
	(void)p_port;
	return String();
}

bool VisualShaderNode::is_port_separator(int p_port) const {
	(void)p_port;
	return false;
}

// Asked by _write_node for ports without a connection. True gives the port a constant variable
// from its default value; an override that returns false leaves the port's text empty, and the
// node's generate_code has to cope with that.
bool VisualShaderNode::is_generate_input_var(int p_port) const {
	(void)p_port;
	return true;
}

// False makes _write_node stop after the globals and textures, so the node adds nothing to the
// function body.
bool VisualShaderNode::is_code_generated() const {
	return true;
}

Vector<StringName> VisualShaderNode::get_editable_properties() const {
	return Vector<StringName>();
}

// The textures listed here are gathered by _write_node and set on the shader by _update_shader,
// which also removes them again once no written node lists them.
Vector<VisualShaderNode::DefaultTextureParameter> VisualShaderNode::get_default_texture_parameters(int p_type,
		int p_id) const {
	(void)p_type;
	(void)p_id;
	return Vector<DefaultTextureParameter>();
}

// Text for the top of the shader, requested for each node the walk reaches. The two variants below
// are requested once per node class instead.
String VisualShaderNode::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	return String();
}

// Runs once per class and generation, for the first node of the class that is written, so helper
// functions shared by a class are not defined twice. Custom nodes count per script.
String VisualShaderNode::generate_global_per_node(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	return String();
}

// Called for each of the three functions when a class is first met, with p_type naming the
// function. The text ends up at the end of that function's body, behind the nodes' code.
String VisualShaderNode::generate_global_per_func(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	return String();
}

String VisualShaderNode::get_warning(Shader::Mode p_mode, int p_type) const {
	(void)p_mode;
	(void)p_type;
	return String();
}

// ---- VisualShaderNodeInput ----

const VisualShaderPortEntry VisualShaderNodeInput::ports[] = {
	{ SPATIAL, VERTEX, VECTOR, "vertex", "VERTEX" },
	{ SPATIAL, VERTEX, VECTOR, "normal", "NORMAL" },
	{ SPATIAL, VERTEX, VECTOR, "tangent", "TANGENT" },
	{ SPATIAL, VERTEX, VECTOR, "binormal", "BINORMAL" },
	{ SPATIAL, VERTEX, VECTOR, "uv", "vec3(UV, 0.0)" },
	{ SPATIAL, VERTEX, VECTOR, "uv2", "vec3(UV2, 0.0)" },
	{ SPATIAL, VERTEX, VECTOR, "color", "COLOR.rgb" },
	{ SPATIAL, VERTEX, SCALAR, "alpha", "COLOR.a" },
	{ SPATIAL, VERTEX, SCALAR, "point_size", "POINT_SIZE" },
	{ SPATIAL, VERTEX, TRANSFORM, "world", "WORLD_MATRIX" },
	{ SPATIAL, VERTEX, TRANSFORM, "modelview", "MODELVIEW_MATRIX" },
	{ SPATIAL, VERTEX, TRANSFORM, "camera", "CAMERA_MATRIX" },
	{ SPATIAL, VERTEX, TRANSFORM, "inv_camera", "INV_CAMERA_MATRIX" },
	{ SPATIAL, VERTEX, TRANSFORM, "projection", "PROJECTION_MATRIX" },
	{ SPATIAL, VERTEX, TRANSFORM, "inv_projection", "INV_PROJECTION_MATRIX" },
	{ SPATIAL, VERTEX, SCALAR, "time", "TIME" },
	{ SPATIAL, VERTEX, VECTOR, "viewport_size", "vec3(VIEWPORT_SIZE, 0)" },
	{ SPATIAL, VERTEX, BOOLEAN, "output_is_srgb", "OUTPUT_IS_SRGB" },

	{ SPATIAL, FRAGMENT, VECTOR, "fragcoord", "FRAGCOORD.xyz" },
	{ SPATIAL, FRAGMENT, VECTOR, "vertex", "VERTEX" },
	{ SPATIAL, FRAGMENT, VECTOR, "normal", "NORMAL" },
	{ SPATIAL, FRAGMENT, VECTOR, "tangent", "TANGENT" },
	{ SPATIAL, FRAGMENT, VECTOR, "binormal", "BINORMAL" },
	{ SPATIAL, FRAGMENT, VECTOR, "view", "VIEW" },
	{ SPATIAL, FRAGMENT, VECTOR, "uv", "vec3(UV, 0.0)" },
	{ SPATIAL, FRAGMENT, VECTOR, "uv2", "vec3(UV2, 0.0)" },
	{ SPATIAL, FRAGMENT, VECTOR, "color", "COLOR.rgb" },
	{ SPATIAL, FRAGMENT, SCALAR, "alpha", "COLOR.a" },
	{ SPATIAL, FRAGMENT, VECTOR, "point_coord", "vec3(POINT_COORD, 0.0)" },
	{ SPATIAL, FRAGMENT, VECTOR, "screen_uv", "vec3(SCREEN_UV, 0.0)" },
	{ SPATIAL, FRAGMENT, SCALAR, "side", "float(FRONT_FACING ? 1.0 : 0.0)" },
	{ SPATIAL, FRAGMENT, TRANSFORM, "world", "WORLD_MATRIX" },
	{ SPATIAL, FRAGMENT, TRANSFORM, "inv_camera", "INV_CAMERA_MATRIX" },
	{ SPATIAL, FRAGMENT, TRANSFORM, "camera", "CAMERA_MATRIX" },
	{ SPATIAL, FRAGMENT, TRANSFORM, "projection", "PROJECTION_MATRIX" },
	{ SPATIAL, FRAGMENT, TRANSFORM, "inv_projection", "INV_PROJECTION_MATRIX" },
	{ SPATIAL, FRAGMENT, SCALAR, "time", "TIME" },
	{ SPATIAL, FRAGMENT, VECTOR, "viewport_size", "vec3(VIEWPORT_SIZE, 0.0)" },
	{ SPATIAL, FRAGMENT, BOOLEAN, "output_is_srgb", "OUTPUT_IS_SRGB" },
	{ SPATIAL, FRAGMENT, BOOLEAN, "front_facing", "FRONT_FACING" },
	{ SPATIAL, FRAGMENT, SAMPLER, "screen_texture", "SCREEN_TEXTURE" },
	{ SPATIAL, FRAGMENT, SAMPLER, "depth_texture", "DEPTH_TEXTURE" },

	{ SPATIAL, LIGHT, VECTOR, "fragcoord", "FRAGCOORD.xyz" },
	{ SPATIAL, LIGHT, VECTOR, "normal", "NORMAL" },
	{ SPATIAL, LIGHT, VECTOR, "view", "VIEW" },
	{ SPATIAL, LIGHT, VECTOR, "light", "LIGHT" },
	{ SPATIAL, LIGHT, VECTOR, "light_color", "LIGHT_COLOR" },
	{ SPATIAL, LIGHT, VECTOR, "attenuation", "ATTENUATION" },
	{ SPATIAL, LIGHT, VECTOR, "albedo", "ALBEDO" },
	{ SPATIAL, LIGHT, VECTOR, "transmission", "TRANSMISSION" },
	{ SPATIAL, LIGHT, VECTOR, "diffuse", "DIFFUSE_LIGHT" },
	{ SPATIAL, LIGHT, VECTOR, "specular", "SPECULAR_LIGHT" },
	{ SPATIAL, LIGHT, SCALAR, "roughness", "ROUGHNESS" },
	{ SPATIAL, LIGHT, SCALAR, "metallic", "METALLIC" },
	{ SPATIAL, LIGHT, TRANSFORM, "world", "WORLD_MATRIX" },
	{ SPATIAL, LIGHT, TRANSFORM, "inv_camera", "INV_CAMERA_MATRIX" },
	{ SPATIAL, LIGHT, TRANSFORM, "camera", "CAMERA_MATRIX" },
	{ SPATIAL, LIGHT, TRANSFORM, "projection", "PROJECTION_MATRIX" },
	{ SPATIAL, LIGHT, TRANSFORM, "inv_projection", "INV_PROJECTION_MATRIX" },
	{ SPATIAL, LIGHT, SCALAR, "time", "TIME" },
	{ SPATIAL, LIGHT, VECTOR, "viewport_size", "vec3(VIEWPORT_SIZE, 0.0)" },
	{ SPATIAL, LIGHT, BOOLEAN, "output_is_srgb", "OUTPUT_IS_SRGB" },

	{ CANVAS, VERTEX, VECTOR, "vertex", "vec3(VERTEX, 0.0)" },
	{ CANVAS, VERTEX, VECTOR, "uv", "vec3(UV,0.0)" },
	{ CANVAS, VERTEX, VECTOR, "color", "COLOR.rgb" },
	{ CANVAS, VERTEX, SCALAR, "alpha", "COLOR.a" },
	{ CANVAS, VERTEX, VECTOR, "modulate_color", "MODULATE.rgb" },
	{ CANVAS, VERTEX, SCALAR, "modulate_alpha", "MODULATE.a" },
	{ CANVAS, VERTEX, SCALAR, "point_size", "POINT_SIZE" },
	{ CANVAS, VERTEX, VECTOR, "texture_pixel_size", "vec3(TEXTURE_PIXEL_SIZE, 1.0)" },
	{ CANVAS, VERTEX, TRANSFORM, "world", "WORLD_MATRIX" },
	{ CANVAS, VERTEX, TRANSFORM, "projection", "PROJECTION_MATRIX" },
	{ CANVAS, VERTEX, TRANSFORM, "extra", "EXTRA_MATRIX" },
	{ CANVAS, VERTEX, SCALAR, "time", "TIME" },
	{ CANVAS, VERTEX, SCALAR, "light_pass", "float(AT_LIGHT_PASS ? 1.0 : 0.0)" },

	{ CANVAS, FRAGMENT, VECTOR, "fragcoord", "FRAGCOORD.xyz" },
	{ CANVAS, FRAGMENT, VECTOR, "uv", "vec3(UV, 0.0)" },
	{ CANVAS, FRAGMENT, VECTOR, "color", "COLOR.rgb" },
	{ CANVAS, FRAGMENT, SCALAR, "alpha", "COLOR.a" },
	{ CANVAS, FRAGMENT, VECTOR, "modulate_color", "MODULATE.rgb" },
	{ CANVAS, FRAGMENT, SCALAR, "modulate_alpha", "MODULATE.a" },
	{ CANVAS, FRAGMENT, VECTOR, "screen_uv", "vec3(SCREEN_UV, 0.0)" },
	{ CANVAS, FRAGMENT, VECTOR, "texture_pixel_size", "vec3(TEXTURE_PIXEL_SIZE, 1.0)" },
	{ CANVAS, FRAGMENT, VECTOR, "screen_pixel_size", "vec3(SCREEN_PIXEL_SIZE, 1.0)" },
	{ CANVAS, FRAGMENT, VECTOR, "point_coord", "vec3(POINT_COORD, 0.0)" },
	{ CANVAS, FRAGMENT, SCALAR, "time", "TIME" },
	{ CANVAS, FRAGMENT, SCALAR, "light_pass", "float(AT_LIGHT_PASS ? 1.0 : 0.0)" },
	{ CANVAS, FRAGMENT, SAMPLER, "texture", "TEXTURE" },
	{ CANVAS, FRAGMENT, SAMPLER, "normal_texture", "NORMAL_TEXTURE" },
	{ CANVAS, FRAGMENT, SAMPLER, "screen_texture", "SCREEN_TEXTURE" },

	{ CANVAS, LIGHT, VECTOR, "fragcoord", "FRAGCOORD.xyz" },
	{ CANVAS, LIGHT, VECTOR, "uv", "vec3(UV, 0.0)" },
	{ CANVAS, LIGHT, VECTOR, "normal", "NORMAL" },
	{ CANVAS, LIGHT, VECTOR, "color", "COLOR.rgb" },
	{ CANVAS, LIGHT, SCALAR, "alpha", "COLOR.a" },
	{ CANVAS, LIGHT, VECTOR, "modulate_color", "MODULATE.rgb" },
	{ CANVAS, LIGHT, SCALAR, "modulate_alpha", "MODULATE.a" },
	{ CANVAS, LIGHT, VECTOR, "light_vec", "vec3(LIGHT_VEC, 0.0)" },
	{ CANVAS, LIGHT, SCALAR, "light_height", "LIGHT_HEIGHT" },
	{ CANVAS, LIGHT, VECTOR, "light_color", "LIGHT_COLOR.rgb" },
	{ CANVAS, LIGHT, SCALAR, "light_alpha", "LIGHT_COLOR.a" },
	{ CANVAS, LIGHT, VECTOR, "light_uv", "vec3(LIGHT_UV, 0.0)" },
	{ CANVAS, LIGHT, VECTOR, "shadow_color", "SHADOW_COLOR.rgb" },
	{ CANVAS, LIGHT, SCALAR, "shadow_alpha", "SHADOW_COLOR.a" },
	{ CANVAS, LIGHT, VECTOR, "shadow_vec", "vec3(SHADOW_VEC, 0.0)" },
	{ CANVAS, LIGHT, VECTOR, "screen_uv", "vec3(SCREEN_UV, 0.0)" },
	{ CANVAS, LIGHT, VECTOR, "texture_pixel_size", "vec3(TEXTURE_PIXEL_SIZE, 1.0)" },
	{ CANVAS, LIGHT, VECTOR, "point_coord", "vec3(POINT_COORD, 0.0)" },
	{ CANVAS, LIGHT, SCALAR, "time", "TIME" },
	{ CANVAS, LIGHT, SAMPLER, "texture", "TEXTURE" },

	{ PARTICLES, VERTEX, VECTOR, "color", "COLOR.rgb" },
	{ PARTICLES, VERTEX, SCALAR, "alpha", "COLOR.a" },
	{ PARTICLES, VERTEX, VECTOR, "velocity", "VELOCITY" },
	{ PARTICLES, VERTEX, SCALAR, "restart", "float(RESTART ? 1.0 : 0.0)" },
	{ PARTICLES, VERTEX, SCALAR, "active", "float(ACTIVE ? 1.0 : 0.0)" },
	{ PARTICLES, VERTEX, VECTOR, "custom", "CUSTOM.rgb" },
	{ PARTICLES, VERTEX, SCALAR, "custom_alpha", "CUSTOM.a" },
	{ PARTICLES, VERTEX, TRANSFORM, "transform", "TRANSFORM" },
	{ PARTICLES, VERTEX, SCALAR, "delta", "DELTA" },
	{ PARTICLES, VERTEX, SCALAR, "lifetime", "LIFETIME" },
	{ PARTICLES, VERTEX, SCALAR, "index", "float(INDEX)" },
	{ PARTICLES, VERTEX, TRANSFORM, "emission_transform", "EMISSION_TRANSFORM" },
	{ PARTICLES, VERTEX, SCALAR, "time", "TIME" },

	{ 3, 3, TRANSFORM, nullptr, nullptr },
};

void VisualShaderNodeInput::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_input_name", &VisualShaderNodeInput::set_input_name);
	ClassDB::bind_method("get_input_name", &VisualShaderNodeInput::get_input_name);
	ClassDB::bind_method("get_input_real_name", &VisualShaderNodeInput::get_input_real_name);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "input_name", PROPERTY_HINT_ENUM, ""), "set_input_name",
			"get_input_name");
	ClassDB::add_signal(cls, MethodSignature("input_type_changed"));
}

// Finds the row for a name in the node's present mode and graph. All three must match, because
// names repeat: "vertex" is VERTEX in a spatial vertex graph but vec3(VERTEX, 0.0) in a canvas
// one. Null means the built-in does not exist there, which can happen to a stored name after a
// mode change. The loop ends at the row with mode 3, whose name is null and must not be compared.
const VisualShaderPortEntry *VisualShaderNodeInput::find_entry(const String &p_name) const {
	for (const VisualShaderPortEntry *e = ports; e->mode != 3; e++) {
		if (e->mode == shader_mode && e->graph_type == shader_type && p_name == e->name) {
			return e;
		}
	}
	return nullptr;
}

VisualShaderNode::PortType VisualShaderNodeInput::type_of(const String &p_name) const {
	const VisualShaderPortEntry *e = find_entry(p_name);
	// An unknown name counts as a scalar, in step with the "0.0" that generate_code writes for it.
	return e ? e->port_type : PORT_TYPE_SCALAR;
}

// Fills the enum hint of "input_name" with the names that exist in the node's current graph, in
// table order and separated by commas. For a particles vertex graph it starts
// "color,alpha,velocity". It has to be built on request because mode and graph are set when the
// node joins a shader.
void VisualShaderNodeInput::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "input_name") {
		return;
	}
	String names;
	for (const VisualShaderPortEntry *e = ports; e->mode != 3; e++) {
		if (e->mode == shader_mode && e->graph_type == shader_type) {
			if (!names.empty()) {
				names += ",";
			}
			names += e->name;
		}
	}
	p_property.hint_string = names;
}

VisualShaderNode::PortType VisualShaderNodeInput::get_input_port_type(int p_port) const {
	(void)p_port;
	return PORT_TYPE_SCALAR;
}

String VisualShaderNodeInput::get_input_port_name(int p_port) const {
	(void)p_port;
	return String();
}

VisualShaderNode::PortType VisualShaderNodeInput::get_output_port_type(int p_port) const {
	(void)p_port;
	// The type follows the chosen name, so it may change while connections exist; set_input_name
	// signals that case.
	return type_of(input_name);
}

String VisualShaderNodeInput::get_output_port_name(int p_port) const {
	(void)p_port;
	return String();
}

Vector<StringName> VisualShaderNodeInput::get_editable_properties() const {
	Vector<StringName> props;
	props.push_back("input_name");
	return props;
}

String VisualShaderNodeInput::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_input_vars;
	(void)p_for_preview;
	// Copies the built-in's expression into the output variable. For "uv" in a spatial graph the
	// text is the variable, then " = vec3(UV, 0.0);", which widens the two components to the vec3
	// of a vector port. When declarations are inline the variable text already carries its type
	// word.
	const VisualShaderPortEntry *e = find_entry(input_name);
	if (e && e->port_type == PORT_TYPE_SAMPLER) {
		// The sampler's name goes straight to the port it feeds.
		return String();
	}
	return "\t" + p_output_vars[0] + " = " + (e ? String(e->expression) : String("0.0")) + ";\n";
}

void VisualShaderNodeInput::set_input_name(const String &p_name) {
	// Read before the name changes, since the type is derived from the name.
	const PortType previous = type_of(input_name);
	input_name = p_name;
	emit_changed();
	// Going from "vertex" to "normal" keeps a vector and leaves connections alone. Going to "time"
	// makes the port a scalar, and the signal lets the shader drop the connections that leave this
	// node.
	if (type_of(input_name) != previous) {
		emit_signal("input_type_changed");
	}
}

// The expression text of the built-in, such as SCREEN_TEXTURE. converted_input calls this by its
// bound name when a sampler output feeds a sampler input, because samplers get no variable.
String VisualShaderNodeInput::get_input_real_name() const {
	const VisualShaderPortEntry *e = find_entry(input_name);
	return e ? String(e->expression) : String();
}

// ---- VisualShaderNodeOutput ----

const VisualShaderPortEntry VisualShaderNodeOutput::ports[] = {
	{ SPATIAL, VERTEX, VECTOR, "vertex", "VERTEX" },
	{ SPATIAL, VERTEX, VECTOR, "normal", "NORMAL" },
	{ SPATIAL, VERTEX, VECTOR, "tangent", "TANGENT" },
	{ SPATIAL, VERTEX, VECTOR, "binormal", "BINORMAL" },
	{ SPATIAL, VERTEX, VECTOR, "uv", "UV:xy" },
	{ SPATIAL, VERTEX, VECTOR, "uv2", "UV2:xy" },
	{ SPATIAL, VERTEX, VECTOR, "color", "COLOR.rgb" },
	{ SPATIAL, VERTEX, SCALAR, "alpha", "COLOR.a" },
	{ SPATIAL, VERTEX, SCALAR, "roughness", "ROUGHNESS" },

	{ SPATIAL, FRAGMENT, VECTOR, "albedo", "ALBEDO" },
	{ SPATIAL, FRAGMENT, SCALAR, "alpha", "ALPHA" },
	{ SPATIAL, FRAGMENT, SCALAR, "metallic", "METALLIC" },
	{ SPATIAL, FRAGMENT, SCALAR, "roughness", "ROUGHNESS" },
	{ SPATIAL, FRAGMENT, SCALAR, "specular", "SPECULAR" },
	{ SPATIAL, FRAGMENT, VECTOR, "emission", "EMISSION" },
	{ SPATIAL, FRAGMENT, SCALAR, "ao", "AO" },
	{ SPATIAL, FRAGMENT, VECTOR, "normal", "NORMAL" },
	{ SPATIAL, FRAGMENT, VECTOR, "normalmap", "NORMALMAP" },
	{ SPATIAL, FRAGMENT, SCALAR, "normalmap_depth", "NORMALMAP_DEPTH" },
	{ SPATIAL, FRAGMENT, SCALAR, "rim", "RIM" },
	{ SPATIAL, FRAGMENT, SCALAR, "rim_tint", "RIM_TINT" },
	{ SPATIAL, FRAGMENT, SCALAR, "clearcoat", "CLEARCOAT" },
	{ SPATIAL, FRAGMENT, SCALAR, "clearcoat_gloss", "CLEARCOAT_GLOSS" },
	{ SPATIAL, FRAGMENT, SCALAR, "anisotropy", "ANISOTROPY" },
	{ SPATIAL, FRAGMENT, VECTOR, "anisotropy_flow", "ANISOTROPY_FLOW:xy" },
	{ SPATIAL, FRAGMENT, SCALAR, "subsurf_scatter", "SSS_STRENGTH" },
	{ SPATIAL, FRAGMENT, VECTOR, "transmission", "TRANSMISSION" },
	{ SPATIAL, FRAGMENT, SCALAR, "alpha_scissor", "ALPHA_SCISSOR" },
	{ SPATIAL, FRAGMENT, SCALAR, "ao_light_affect", "AO_LIGHT_AFFECT" },

	{ SPATIAL, LIGHT, VECTOR, "diffuse", "DIFFUSE_LIGHT" },
	{ SPATIAL, LIGHT, VECTOR, "specular", "SPECULAR_LIGHT" },

	{ CANVAS, VERTEX, VECTOR, "vertex", "VERTEX:xy" },
	{ CANVAS, VERTEX, VECTOR, "uv", "UV:xy" },
	{ CANVAS, VERTEX, VECTOR, "color", "COLOR.rgb" },
	{ CANVAS, VERTEX, SCALAR, "alpha", "COLOR.a" },

	{ CANVAS, FRAGMENT, VECTOR, "color", "COLOR.rgb" },
	{ CANVAS, FRAGMENT, SCALAR, "alpha", "COLOR.a" },
	{ CANVAS, FRAGMENT, VECTOR, "normal", "NORMAL" },
	{ CANVAS, FRAGMENT, VECTOR, "normalmap", "NORMALMAP" },
	{ CANVAS, FRAGMENT, SCALAR, "normalmap_depth", "NORMALMAP_DEPTH" },

	{ CANVAS, LIGHT, VECTOR, "light", "LIGHT.rgb" },
	{ CANVAS, LIGHT, SCALAR, "light_alpha", "LIGHT.a" },

	{ PARTICLES, VERTEX, VECTOR, "color", "COLOR.rgb" },
	{ PARTICLES, VERTEX, SCALAR, "alpha", "COLOR.a" },
	{ PARTICLES, VERTEX, VECTOR, "velocity", "VELOCITY" },
	{ PARTICLES, VERTEX, VECTOR, "custom", "CUSTOM.rgb" },
	{ PARTICLES, VERTEX, SCALAR, "custom_alpha", "CUSTOM.a" },
	{ PARTICLES, VERTEX, TRANSFORM, "transform", "TRANSFORM" },

	{ 3, 3, TRANSFORM, nullptr, nullptr },
};

// A port number is the position of a row among the rows of the current mode and graph. In a canvas
// fragment graph port 0 is "color" and port 3 is "normalmap". Stored connections hold these
// numbers, so inserting or moving rows in the table would attach saved graphs to other built-ins.
const VisualShaderPortEntry *VisualShaderNodeOutput::port_entry(int p_port) const {
	if (p_port < 0) {
		return nullptr;
	}
	int index = 0;
	for (const VisualShaderPortEntry *e = ports; e->mode != 3; e++) {
		if (e->mode == shader_mode && e->graph_type == shader_type) {
			if (index == p_port) {
				return e;
			}
			index++;
		}
	}
	return nullptr;
}

// Counts the same rows that port_entry numbers, so the valid ports are 0 to the count minus 1. A
// canvas fragment graph has five; a particles fragment graph has no rows and gives 0.
int VisualShaderNodeOutput::get_input_port_count() const {
	int count = 0;
	for (const VisualShaderPortEntry *e = ports; e->mode != 3; e++) {
		if (e->mode == shader_mode && e->graph_type == shader_type) {
			count++;
		}
	}
	return count;
}

VisualShaderNode::PortType VisualShaderNodeOutput::get_input_port_type(int p_port) const {
	const VisualShaderPortEntry *e = port_entry(p_port);
	return e ? e->port_type : PORT_TYPE_SCALAR;
}

String VisualShaderNodeOutput::get_input_port_name(int p_port) const {
	const VisualShaderPortEntry *e = port_entry(p_port);
	// Turns the table name into a label: "alpha_scissor" becomes "Alpha Scissor".
	// is_port_separator compares against these labels, not the table names.
	return e ? String(e->name).capitalize() : String();
}

VisualShaderNode::PortType VisualShaderNodeOutput::get_output_port_type(int p_port) const {
	(void)p_port;
	return PORT_TYPE_SCALAR;
}

String VisualShaderNodeOutput::get_output_port_name(int p_port) const {
	(void)p_port;
	return String();
}

bool VisualShaderNodeOutput::is_port_separator(int p_port) const {
	if (shader_mode != Shader::MODE_SPATIAL || shader_type != VisualShader::TYPE_FRAGMENT) {
		return false;
	}
	// Out of range ports have an empty name and so are no separators. Renaming one of these three
	// rows in the table needs the same change here.
	const String name = get_input_port_name(p_port);
	return name == "Normal" || name == "Rim" || name == "Alpha Scissor";
}

// Assigns each connected input to its built-in. It walks the rows in the order port_entry numbers
// them, so the running port and p_input_vars stay in step.
String VisualShaderNodeOutput::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_output_vars;
	(void)p_for_preview;
	String code;
	int port = 0;
	for (const VisualShaderPortEntry *e = ports; e->mode != 3; e++) {
		if (e->mode != shader_mode || e->graph_type != shader_type) {
			continue;
		}
		// The port advances before the empty test: an unused port takes up its position too, and
		// skipping the increment would shift the inputs behind it.
		const String &input = p_input_vars[port++];
		// No text means nothing feeds the port. Leaving out the assignment lets the built-in keep
		// the value the renderer gives it.
		if (input.empty()) {
			continue;
		}
		const String target = e->expression;
		// Example without a colon: "ALBEDO = n_out3p0;". With "UV:xy" the same input becomes "UV =
		// n_out3p0.xy;", since UV has two components and the port's value three.
		if (target.find(":") == -1) {
			code += "\t" + target + " = " + input + ";\n";
		} else {
			// "UV:xy": a three-component value narrowed by the swizzle after the colon.
			code += "\t" + target.field_at_char(':', 0) + " = " + input + "." + target.field_at_char(':', 1) + ";\n";
		}
	}
	return code;
}

// ---- VisualShaderNodeUniform ----

void VisualShaderNodeUniform::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_uniform_name", &VisualShaderNodeUniform::set_uniform_name);
	ClassDB::bind_method("get_uniform_name", &VisualShaderNodeUniform::get_uniform_name);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "uniform_name"), "set_uniform_name", "get_uniform_name");
}

// "changed" reaches two handlers of the owning shader: _uniform_changed, which records the new
// name for references, and _queue_update, which regenerates the text. The name is stored as given;
// making it valid and unique is the work of VisualShader::validate_uniform_name.
void VisualShaderNodeUniform::set_uniform_name(const String &p_name) {
	uniform_name = p_name;
	emit_signal("name_changed");
	emit_changed();
}

// Gives each output a neutral value, for nodes that have nothing to read yet and as a starting
// value in expressions. p_output_vars must hold one text per output port.
String VisualShaderNodeUniform::zero_outputs(const VisualShaderNode *p_node, const String *p_output_vars) {
	// Indexed by port type, so the order has to follow the PortType enum. A transform starts as
	// the identity matrix, not as zeros, and a sampler has no entry because it is passed by name
	// and cannot be assigned.
	static const char *const zeros[PORT_TYPE_MAX] = { "0.0", "vec3(0.0, 0.0, 0.0)", "false", "mat4(1.0)", nullptr };
	String code;
	for (int i = 0; i < p_node->get_output_port_count(); i++) {
		const int type = p_node->get_output_port_type(i);
		if (type >= 0 && type < PORT_TYPE_MAX && zeros[type]) {
			code += "\t" + p_output_vars[i] + " = " + zeros[type] + ";\n";
		}
	}
	return code;
}

// ---- The value uniforms ----

struct VisualShaderValueUniformRow {
	// Besides being the node's title, the caption is the name a uniform falls back to in
	// validate_uniform_name when nothing usable is left of the given one, so it should be a valid
	// identifier.
	const char *caption;
	const char *declaration; // the declaration up to the name
	const char *ending; // after the name, with the terminator and newline
	VisualShaderNodeUniformRef::UniformKind kind;
	VisualShaderNode::PortType type; // of the one output, or of "color" for the colour
};

namespace {

using Ref_ = VisualShaderNodeUniformRef;

// The declaration is the three texts joined: a uniform named speed gives "uniform float speed;"
// and a newline. Each row serves one node class through the macro below.
const VisualShaderValueUniformRow SCALAR_UNIFORM = { "ScalarUniform", "uniform float ", ";\n",
	Ref_::UNIFORM_KIND_SCALAR, SCALAR };
const VisualShaderValueUniformRow BOOLEAN_UNIFORM = { "BooleanUniform", "uniform bool ", ";\n",
	Ref_::UNIFORM_KIND_BOOLEAN, BOOLEAN };
// Declared as a vec4 but offered as two ports, a vector with the rgb part and a scalar with the
// alpha.
const VisualShaderValueUniformRow COLOR_UNIFORM = { "ColorUniform", "uniform vec4 ", " : hint_color;\n",
	Ref_::UNIFORM_KIND_COLOR, VECTOR };
const VisualShaderValueUniformRow VEC3_UNIFORM = { "VectorUniform", "uniform vec3 ", ";\n",
	Ref_::UNIFORM_KIND_VECTOR, VECTOR };
const VisualShaderValueUniformRow TRANSFORM_UNIFORM = { "TransformUniform", "uniform mat4 ", ";\n",
	Ref_::UNIFORM_KIND_TRANSFORM, TRANSFORM };

bool is_color_row(const VisualShaderValueUniformRow &p_row) {
	// Compares addresses, so the rows must be passed by reference; a copy of COLOR_UNIFORM would
	// not be recognised.
	return &p_row == &COLOR_UNIFORM;
}

// The read of a value uniform or a reference: one output, or the colour's two.
String value_read(const String &p_name, bool p_color, const String *p_output_vars) {
	// A colour named tint gives two lines, one that reads tint.rgb into output 0 and one that
	// reads tint.a into output 1. The port types reported for the colour follow the same order.
	if (p_color) {
		return "\t" + p_output_vars[0] + " = " + p_name + ".rgb;\n\t" + p_output_vars[1] + " = " + p_name + ".a;\n";
	}
	return "\t" + p_output_vars[0] + " = " + p_name + ";\n";
}

} // namespace

// Writes the members of one value uniform class from its row. The two generators depend on each
// other: without a name generate_global declares nothing, and generate_code then writes zeros,
// because reading an undeclared uniform would stop the shader from compiling. A further value
// uniform needs a row, one expansion and a kind that VisualShaderNodeUniformRef handles.
#define ZARVO_VALUE_UNIFORM_BODY(m_class, m_row)                                                                    \
	String m_class::get_caption() const { return m_row.caption; }                                                 \
	VisualShaderNode::PortType m_class::get_input_port_type(int) const { return PORT_TYPE_SCALAR; }               \
	String m_class::get_input_port_name(int) const { return String(); }                                           \
	int m_class::get_output_port_count() const { return is_color_row(m_row) ? 2 : 1; }                            \
	VisualShaderNode::PortType m_class::get_output_port_type(int p_port) const {                                  \
		return is_color_row(m_row) && p_port != 0 ? PORT_TYPE_SCALAR : m_row.type;                                \
	}                                                                                                             \
	String m_class::get_output_port_name(int p_port) const {                                                      \
		return is_color_row(m_row) ? String(p_port == 0 ? "color" : "alpha") : String();                          \
	}                                                                                                             \
	int m_class::get_uniform_kind() const { return m_row.kind; }                                                  \
	String m_class::generate_global(Shader::Mode, int, int) const {                                               \
		return get_uniform_name().empty() ? String() : m_row.declaration + get_uniform_name() + m_row.ending;     \
	}                                                                                                             \
	String m_class::generate_code(Shader::Mode, int, int, const String *, const String *p_output_vars, bool) const { \
		return get_uniform_name().empty() ? zero_outputs(this, p_output_vars)                                     \
										  : value_read(get_uniform_name(), is_color_row(m_row), p_output_vars);   \
	}

ZARVO_VALUE_UNIFORM_BODY(VisualShaderNodeScalarUniform, SCALAR_UNIFORM)
ZARVO_VALUE_UNIFORM_BODY(VisualShaderNodeBooleanUniform, BOOLEAN_UNIFORM)
ZARVO_VALUE_UNIFORM_BODY(VisualShaderNodeColorUniform, COLOR_UNIFORM)
ZARVO_VALUE_UNIFORM_BODY(VisualShaderNodeVec3Uniform, VEC3_UNIFORM)
ZARVO_VALUE_UNIFORM_BODY(VisualShaderNodeTransformUniform, TRANSFORM_UNIFORM)
#undef ZARVO_VALUE_UNIFORM_BODY

// ---- VisualShaderNodeUniformRef ----

namespace {

// Kept in the standard allocator's memory: the registry lives as long as the process,
// beyond any one engine session.
struct KnownUniformRecord {
	std::u32string name;
	int32_t kind;
};

// The process-wide list of uniform names and their kinds, from which a reference learns what its
// name stands for. A name may have several records; "first" maps it to the earliest. Indices stay
// valid because records are appended or dropped together, not erased one by one. The lock guards
// both containers, since shaders may be built on worker threads.
struct KnownUniforms {
	std::mutex lock;
	std::vector<KnownUniformRecord> records; // in insertion order
	std::unordered_map<std::u32string, size_t> first; // a name's first record
};

KnownUniforms &known_uniforms() {
	// A function-local static is built on first use, and C++ makes that safe when two threads
	// arrive together.
	static KnownUniforms registry;
	return registry;
}

std::u32string registry_name(const String &p_name) {
	std::u32string name(size_t(p_name.length()), U'\0');
	for (int i = 0; i < p_name.length(); i++) {
		// Copied character by character into standard memory, so that no engine string outlives
		// the engine's own allocator.
		name[i] = char32_t(p_name[i]);
	}
	return name;
}

// Appends a record; returns the index of the name's first record.
size_t append_known_uniform(KnownUniforms &p_registry, std::u32string p_name, int p_kind) {
	// The index is taken before push_back, so it is the place the new record is about to fill.
	// With three records a new name maps to 3. If the name is known, emplace changes nothing and
	// its old index is returned, though a further record is still appended. The name is copied
	// here because the next line moves it away.
	const auto found = p_registry.first.emplace(p_name, p_registry.records.size());
	p_registry.records.push_back({ std::move(p_name), p_kind });
	return found.first->second;
}

} // namespace

void VisualShaderNodeUniformRef::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_uniform_name", &VisualShaderNodeUniformRef::set_uniform_name);
	ClassDB::bind_method("get_uniform_name", &VisualShaderNodeUniformRef::get_uniform_name);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "uniform_name", PROPERTY_HINT_ENUM, ""),
			"set_uniform_name", "get_uniform_name");
}

// Appends without looking for the name, so adding one twice gives two records. Lookups by name go
// on using the first of them.
void VisualShaderNodeUniformRef::add_uniform(const String &p_name, int p_kind) {
	KnownUniforms &registry = known_uniforms();
	std::lock_guard<std::mutex> lock(registry.lock);
	append_known_uniform(registry, registry_name(p_name), p_kind);
}

// Changes the kind in place when the name is known and appends it otherwise, so the many updates
// sent while a shader is edited do not grow the list. Just the name's first record changes, which
// is the one set_uniform_name reads.
void VisualShaderNodeUniformRef::update_uniform(const String &p_name, int p_kind) {
	KnownUniforms &registry = known_uniforms();
	std::lock_guard<std::mutex> lock(registry.lock);
	std::u32string name = registry_name(p_name);
	const auto it = registry.first.find(name);
	if (it != registry.first.end()) {
		registry.records[it->second].kind = p_kind;
		return;
	}
	append_known_uniform(registry, std::move(name), p_kind);
}

void VisualShaderNodeUniformRef::clear_uniforms() {
	KnownUniforms &registry = known_uniforms();
	std::lock_guard<std::mutex> lock(registry.lock);
	// Swapping with empty containers gives their memory back, where clear() would keep the
	// vector's capacity.
	std::vector<KnownUniformRecord>().swap(registry.records);
	std::unordered_map<std::u32string, size_t>().swap(registry.first);
}

std::vector<VisualShaderNodeUniformRef::KnownUniform> VisualShaderNodeUniformRef::get_uniforms() {
	KnownUniforms &registry = known_uniforms();
	std::lock_guard<std::mutex> lock(registry.lock);
	// A copy with freshly made strings, so the caller can walk it without the lock. It can be out
	// of date as soon as the lock is released.
	std::vector<KnownUniform> list;
	for (const KnownUniformRecord &record : registry.records) {
		String name;
		for (char32_t c : record.name) {
			name += CharType(c);
		}
		list.push_back({ name, record.kind });
	}
	return list;
}

// Looks the kind up once, when the name is set. If the uniform's kind is recorded or changed
// later, this node keeps the old one until the name is set again. A name the registry lacks counts
// as a scalar. The kind decides the number and types of the output ports.
void VisualShaderNodeUniformRef::set_uniform_name(const String &p_name) {
	uniform_name = p_name;
	uniform_kind = UNIFORM_KIND_SCALAR;
	// The lock lives in this block, so it is released before "changed" runs handlers that may use
	// the registry themselves; locking a std::mutex twice on one thread is not allowed.
	if (p_name != "[None]") {
		KnownUniforms &registry = known_uniforms();
		std::lock_guard<std::mutex> lock(registry.lock);
		const auto it = registry.first.find(registry_name(p_name));
		if (it != registry.first.end()) {
			uniform_kind = registry.records[it->second].kind;
		}
	}
	emit_changed();
}

bool VisualShaderNodeUniformRef::names_nothing() const {
	return uniform_name.empty() || uniform_name == "[None]";
}

VisualShaderNode::PortType VisualShaderNodeUniformRef::get_input_port_type(int p_port) const {
	(void)p_port;
	return PORT_TYPE_SCALAR;
}

String VisualShaderNodeUniformRef::get_input_port_name(int p_port) const {
	(void)p_port;
	return String();
}

int VisualShaderNodeUniformRef::get_output_port_count() const {
	switch (uniform_kind) {
		case UNIFORM_KIND_COLOR:
			// Two for a colour, matching the rgb and alpha lines of value_read.
			return 2;
		case UNIFORM_KIND_SCALAR:
		case UNIFORM_KIND_BOOLEAN:
		case UNIFORM_KIND_VECTOR:
		case UNIFORM_KIND_TRANSFORM:
		case UNIFORM_KIND_SAMPLER:
			return 1;
		default:
			return 0;
	}
}

VisualShaderNode::PortType VisualShaderNodeUniformRef::get_output_port_type(int p_port) const {
	switch (uniform_kind) {
		case UNIFORM_KIND_BOOLEAN:
			return PORT_TYPE_BOOLEAN;
		case UNIFORM_KIND_VECTOR:
			return PORT_TYPE_VECTOR;
		case UNIFORM_KIND_TRANSFORM:
			return PORT_TYPE_TRANSFORM;
		case UNIFORM_KIND_COLOR:
			// Port 0 is the rgb part, the other one the alpha.
			return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
		case UNIFORM_KIND_SAMPLER:
			return PORT_TYPE_SAMPLER;
		default:
			return PORT_TYPE_SCALAR;
	}
}

String VisualShaderNodeUniformRef::get_output_port_name(int p_port) const {
	if (uniform_kind == UNIFORM_KIND_COLOR) {
		return p_port == 0 ? "rgb" : p_port == 1 ? "alpha" : "";
	}
	return String();
}

Vector<StringName> VisualShaderNodeUniformRef::get_editable_properties() const {
	Vector<StringName> props;
	props.push_back("uniform_name");
	return props;
}

String VisualShaderNodeUniformRef::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_input_vars;
	(void)p_for_preview;
	switch (uniform_kind) {
		case UNIFORM_KIND_SCALAR:
			// A reference that names no uniform reads a zero rather than an undeclared name.
			return names_nothing() ? "\t" + p_output_vars[0] + " = 0.0;\n" : value_read(uniform_name, false, p_output_vars);
		case UNIFORM_KIND_BOOLEAN:
		// These kinds come from a registry record alone: set_uniform_name goes back to the scalar
		// kind for "[None]" and for unknown names, which is why the test for an empty reference
		// sits in the scalar case.
		case UNIFORM_KIND_VECTOR:
		case UNIFORM_KIND_TRANSFORM:
			return value_read(uniform_name, false, p_output_vars);
		case UNIFORM_KIND_COLOR:
			return value_read(uniform_name, true, p_output_vars);
		// A sampler writes no line. converted_input puts the uniform's name straight into the text
		// of the port it feeds.
		default:
			return String();
	}
}

// ---- VisualShaderNodeGroupBase ----

namespace {

// The entries of a port list: the pieces between ";", empty ones dropped.
Vector<String> port_entries(const String &p_text) {
	// A port list is text of the form "id,type,name;id,type,name;". "0,1,uv;1,0,w;" describes a
	// vector port uv and a scalar port w.
	return p_text.split(";", false);
}

String join_entries(const Vector<String> &p_entries) {
	String text;
	for (int i = 0; i < p_entries.size(); i++) {
		// The separator follows the last entry too, which the reading side drops again as an empty
		// piece.
		text += p_entries[i] + ";";
	}
	return text;
}

// The entry with its id field (the text before its first ",") replaced.
String with_id(const String &p_entry, int p_id) {
	// Cuts at the first comma and keeps the rest as it is: "7,1,uv" with id 2 becomes "2,1,uv". An
	// entry without a comma becomes the bare number.
	const int comma = p_entry.find(",");
	return String::from_int64(p_id) + (comma < 0 ? String() : p_entry.substr(comma, p_entry.length() - comma));
}

const char *port_function(bool p_output, const char *p_input, const char *p_output_name) {
	return p_output ? p_output_name : p_input;
}

// A field read as the string-to-integer conversion reads it, without a String of its own.
int field_int(const CharType *p_field, int p_length) {
	char digits[64];
	// A field that would not fit the buffer takes the slower way through a String. Port ids and
	// types are short, so the usual list is read without an allocation per number.
	if (p_length >= int(sizeof(digits))) {
		return String(p_field, p_length).to_int();
	}
	for (int i = 0; i < p_length; i++) {
		// Characters outside ASCII become "?", because cutting them to eight bits could turn one
		// into a digit.
		digits[i] = p_field[i] < 128 ? char(p_field[i]) : '?';
	}
	return String::to_int(digits, p_length);
}

// Walks the entries of a port list (the pieces between ";", empty ones dropped), at most
// p_limit of them, and hands each well-formed one to p_visit(position, id, type, name).
// Returns false at the first entry that does not give exactly three fields.
template <class F>
bool scan_port_list(const String &p_text, int p_limit, F p_visit) {
	const CharType *text = p_text.c_str();
	const int length = p_text.length();
	int position = 0;
	// One pass per piece between semicolons. The limit counts entries handed on, so empty pieces
	// use up none of it.
	for (int from = 0; from < length && position < p_limit;) {
		int end = from;
		int commas[2] = { -1, -1 };
		int comma_count = 0;
		for (; end < length && text[end] != ';'; end++) {
			if (text[end] == ',') {
				// The first two commas are remembered, while the count goes on, so that an entry
				// with three commas is refused and not read as a name with a comma in it.
				if (comma_count < 2) {
					commas[comma_count] = end;
				}
				comma_count++;
			}
		}
		if (end > from) {
			if (comma_count != 2) {
				// Entries visited before the bad one stay visited: the caller keeps the ports read
				// so far and learns from false that the list was cut short.
				return false;
			}
			// For "3,1,uv" the fields are the text before the first comma (3), between the commas
			// (1) and behind the second (uv). The position counts entries and need not equal the
			// id.
			const int id = field_int(text + from, commas[0] - from);
			const int type = field_int(text + commas[0] + 1, commas[1] - commas[0] - 1);
			p_visit(position, id, type, String(text + commas[1] + 1, end - commas[1] - 1));
			position++;
		}
		from = end + 1;
	}
	return true;
}

// The number of entries of a port list.
int count_port_entries(const String &p_text) {
	const CharType *text = p_text.c_str();
	const int length = p_text.length();
	int count = 0;
	for (int i = 0; i < length; i++) {
		// Counts the last character of each run without a semicolon, which is the number of
		// non-empty pieces: "a;;b" gives 2. This agrees with scan_port_list, which skips empty
		// pieces as well.
		if (text[i] != ';' && (i + 1 == length || text[i + 1] == ';')) {
			count++;
		}
	}
	return count;
}

} // namespace

VisualShaderNodeGroupBase::VisualShaderNodeGroupBase() {
	// The generator then declares the outputs before this node's code. It has to, because
	// subclasses such as the expression write a block in braces, and a variable declared inside
	// would be gone when the next node reads it.
	inline_output_declarations = false;
}

void VisualShaderNodeGroupBase::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_size", &VisualShaderNodeGroupBase::set_size);
	ClassDB::bind_method("get_size", &VisualShaderNodeGroupBase::get_size);
	ClassDB::bind_method("set_inputs", &VisualShaderNodeGroupBase::set_inputs);
	ClassDB::bind_method("get_inputs", &VisualShaderNodeGroupBase::get_inputs);
	ClassDB::bind_method("set_outputs", &VisualShaderNodeGroupBase::set_outputs);
	ClassDB::bind_method("get_outputs", &VisualShaderNodeGroupBase::get_outputs);
	ClassDB::bind_method("is_valid_port_name", &VisualShaderNodeGroupBase::is_valid_port_name);
	ClassDB::bind_method("add_input_port", &VisualShaderNodeGroupBase::add_input_port);
	ClassDB::bind_method("remove_input_port", &VisualShaderNodeGroupBase::remove_input_port);
	ClassDB::bind_method("get_input_port_count", &VisualShaderNodeGroupBase::_get_input_port_count);
	ClassDB::bind_method("has_input_port", &VisualShaderNodeGroupBase::has_input_port);
	ClassDB::bind_method("clear_input_ports", &VisualShaderNodeGroupBase::clear_input_ports);
	ClassDB::bind_method("add_output_port", &VisualShaderNodeGroupBase::add_output_port);
	ClassDB::bind_method("remove_output_port", &VisualShaderNodeGroupBase::remove_output_port);
	ClassDB::bind_method("get_output_port_count", &VisualShaderNodeGroupBase::_get_output_port_count);
	ClassDB::bind_method("has_output_port", &VisualShaderNodeGroupBase::has_output_port);
	ClassDB::bind_method("clear_output_ports", &VisualShaderNodeGroupBase::clear_output_ports);
	ClassDB::bind_method("set_input_port_name", &VisualShaderNodeGroupBase::set_input_port_name);
	ClassDB::bind_method("set_input_port_type", &VisualShaderNodeGroupBase::set_input_port_type);
	ClassDB::bind_method("set_output_port_name", &VisualShaderNodeGroupBase::set_output_port_name);
	ClassDB::bind_method("set_output_port_type", &VisualShaderNodeGroupBase::set_output_port_type);
	ClassDB::bind_method("get_free_input_port_id", &VisualShaderNodeGroupBase::get_free_input_port_id);
	ClassDB::bind_method("get_free_output_port_id", &VisualShaderNodeGroupBase::get_free_output_port_id);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

// Takes over a whole port list, as when a node is loaded. Unlike _apply_port_changes it keys the
// table by the ids in the text, so a loaded list keeps its numbering until the first edit. Of two
// entries with the same id the later one stays.
void VisualShaderNodeGroupBase::_set_ports(bool p_output, const String &p_text) {
	String &list = p_output ? outputs : inputs;
	std::map<int32_t, Port> &ports = p_output ? output_ports : input_ports;
	// An unchanged text sends no signal, so setting the same list again does not make the shader
	// regenerate.
	if (p_text == list) {
		return;
	}
	ports.clear();
	list = p_text;
	const char *function = port_function(p_output, "set_inputs", "set_outputs");
	const int count = count_port_entries(p_text);
	if (count > MAX_PORTS) {
		report_error(function, __FILE__, __LINE__,
				"The port list has " + String::from_int64(count) + " entries: only the first " +
						String::from_int64(MAX_PORTS) + " are read.");
	}
	const bool complete = scan_port_list(p_text, MAX_PORTS, [&](int, int p_id, int p_type, const String &p_name) {
		if (p_type < 0 || p_type >= PORT_TYPE_MAX) {
			// A port of no known type could not be declared or converted: it is left out.
			report_error(function, __FILE__, __LINE__,
					"The port '" + p_name + "' has the unknown type " + String::from_int64(p_type) + ": it is skipped.");
			return;
		}
		ports[p_id] = { PortType(p_type), p_name };
	});
	if (!complete) {
		report_error(function, __FILE__, __LINE__, "Condition \"arr.size() != 3\" is true.");
	}
	emit_changed();
}

// Rebuilds both tables from the two texts after an edit. The text is the master: the editing
// methods change it first and then call this. The tables are keyed by position, so the callers
// renumber the ids in the text before they store it.
void VisualShaderNodeGroupBase::_apply_port_changes() {
	input_ports.clear();
	output_ports.clear();
	for (int side = 0; side < 2; side++) {
		std::map<int32_t, Port> &ports = side ? output_ports : input_ports;
		const bool complete = scan_port_list(side ? outputs : inputs, MAX_PORTS,
				[&ports](int p_position, int, int p_type, const String &p_name) {
					// An unknown type becomes a scalar here instead of being left out, so the key
					// stays equal to the position for the ports behind it.
					ports[p_position] = { p_type >= 0 && p_type < PORT_TYPE_MAX ? PortType(p_type) : PORT_TYPE_SCALAR,
						p_name };
				});
		if (!complete) {
			report_error("_apply_port_changes", __FILE__, __LINE__, "Condition \"arr.size() != 3\" is true.");
			return;
		}
	}
}

// Inserts a port at position p_id. With ports 0 to 2, adding at 1 moves the old 1 and 2 to 2 and
// 3, while an id of 5 appends the port as number 3. A negative id adds no entry.
void VisualShaderNodeGroupBase::_add_port(bool p_output, int p_id, int p_type, const String &p_name) {
	const char *function = port_function(p_output, "add_input_port", "add_output_port");
	// Checked before the text is touched, so a refused port leaves the list as it was.
	if (p_type < 0 || p_type >= PORT_TYPE_MAX) {
		report_error(function, __FILE__, __LINE__, "Condition \"p_type < 0 || p_type >= PORT_TYPE_MAX\" is true.");
		return;
	}
	String &list = p_output ? outputs : inputs;
	Vector<String> entries = port_entries(list);
	if (entries.size() >= MAX_PORTS) {
		report_error(function, __FILE__, __LINE__,
				"The node has " + String::from_int64(entries.size()) + " ports already: no port is added.");
		return;
	}
	const String entry = String::from_int64(p_id) + "," + String::from_int64(p_type) + "," + p_name;
	if (p_id >= entries.size()) {
		entries.push_back(entry);
	} else if (p_id >= 0) {
		entries.insert(p_id, entry);
	}
	// The ids are written anew from the positions, since an insertion shifts the ones behind it.
	for (int i = 0; i < entries.size(); i++) {
		entries.set(i, with_id(entries[i], i));
	}
	list = join_entries(entries);
	_apply_port_changes();
	emit_changed();
}

void VisualShaderNodeGroupBase::_remove_port(bool p_output, int p_id) {
	// Looks in the table, so an id that exists there can be expected in the text, from which the
	// table was built.
	if (!(p_output ? has_output_port(p_id) : has_input_port(p_id))) {
		report_error(port_function(p_output, "remove_input_port", "remove_output_port"), __FILE__, __LINE__,
				p_output ? "Condition \"!has_output_port(p_id)\" is true." : "Condition \"!has_input_port(p_id)\" is true.");
		return;
	}
	String &list = p_output ? outputs : inputs;
	Vector<String> entries = port_entries(list);
	for (int i = 0; i < entries.size(); i++) {
		// Removes the first entry whose id field matches and stops, because positions behind it
		// have shifted.
		if (entries[i].field_at_char(',', 0).to_int() == p_id) {
			entries.remove(i);
			break;
		}
	}
	// Every entry keyed by its position: the tables and the text agree again, whatever
	// ids a loaded text carried.
	for (int i = 0; i < entries.size(); i++) {
		entries.set(i, with_id(entries[i], i));
	}
	list = join_entries(entries);
	_apply_port_changes();
	emit_changed();
}

// Field 1 (the type) or 2 (the name) of the entry whose id field reads p_id.
void VisualShaderNodeGroupBase::_set_port_field(bool p_output, int p_id, int p_field, const String &p_value) {
	const char *function = p_field == 1 ? port_function(p_output, "set_input_port_type", "set_output_port_type")
										: port_function(p_output, "set_input_port_name", "set_output_port_name");
	String &list = p_output ? outputs : inputs;
	Vector<String> entries = port_entries(list);
	for (int i = 0; i < entries.size(); i++) {
		Vector<String> fields = entries[i].split(",");
		// A damaged entry ahead of the wanted one stops the edit before the list is stored, so the
		// text stays unchanged.
		if (fields.size() != 3) {
			report_error(function, __FILE__, __LINE__, "Condition \"arr.size() != 3\" is true.");
			return;
		}
		if (fields[0].to_int() != p_id) {
			continue;
		}
		// The value goes into the text unescaped, so it must hold no comma or semicolon. The
		// callers see to that: names have passed is_valid_port_name and types are numbers.
		fields.set(p_field, p_value);
		entries.set(i, fields[0] + "," + fields[1] + "," + fields[2]);
		break;
	}
	// The ids follow the positions again, as the rebuilt tables do: a later edit that
	// looks an entry up by its id finds the port the tables show under that id.
	for (int i = 0; i < entries.size(); i++) {
		entries.set(i, with_id(entries[i], i));
	}
	list = join_entries(entries);
	_apply_port_changes();
	emit_changed();
}

void VisualShaderNodeGroupBase::set_input_port_name(int p_id, const String &p_name) {
	ERR_FAIL_COND(!has_input_port(p_id));
	// Must come before the validity test: is_valid_port_name refuses names already in use, and the
	// port's present name is one of them.
	if (input_ports[p_id].name == p_name) {
		return;
	}
	ERR_FAIL_COND(!is_valid_port_name(p_name));
	_set_port_field(false, p_id, 2, p_name);
}

void VisualShaderNodeGroupBase::set_output_port_name(int p_id, const String &p_name) {
	ERR_FAIL_COND(!has_output_port(p_id));
	if (output_ports[p_id].name == p_name) {
		return;
	}
	ERR_FAIL_COND(!is_valid_port_name(p_name));
	_set_port_field(true, p_id, 2, p_name);
}

void VisualShaderNodeGroupBase::set_input_port_type(int p_id, int p_type) {
	ERR_FAIL_COND(!has_input_port(p_id));
	ERR_FAIL_COND(p_type < 0 || p_type >= PORT_TYPE_MAX);
	// Setting the type a port already has ends here, without a rebuild or a signal.
	if (input_ports[p_id].type == p_type) {
		return;
	}
	_set_port_field(false, p_id, 1, String::from_int64(p_type));
}

void VisualShaderNodeGroupBase::set_output_port_type(int p_id, int p_type) {
	ERR_FAIL_COND(!has_output_port(p_id));
	ERR_FAIL_COND(p_type < 0 || p_type >= PORT_TYPE_MAX);
	if (output_ports[p_id].type == p_type) {
		return;
	}
	_set_port_field(true, p_id, 1, String::from_int64(p_type));
}

void VisualShaderNodeGroupBase::_clear_ports(bool p_output) {
	// The text goes too: a table emptied under its text would come back on the next
	// rebuild, and a store of the node would keep ports the node no longer shows.
	(p_output ? output_ports : input_ports).clear();
	(p_output ? outputs : inputs) = String();
	emit_changed();
}

// A port name must be an identifier and must differ from the names of both inputs and outputs.
// VisualShaderNodeExpression replaces names in one text, inputs first, so an output that shared an
// input's name would not be found any more.
bool VisualShaderNodeGroupBase::is_valid_port_name(const String &p_name) const {
	if (!p_name.is_valid_identifier()) {
		return false;
	}
	for (int k = 0; k < get_input_port_count(); k++) {
		if (get_input_port_name(k) == p_name) {
			return false;
		}
	}
	for (int k = 0; k < get_output_port_count(); k++) {
		if (get_output_port_name(k) == p_name) {
			return false;
		}
	}
	return true;
}

VisualShaderNode::PortType VisualShaderNodeGroupBase::_port_type(bool p_output, int p_id) const {
	const std::map<int32_t, Port> &ports = p_output ? output_ports : input_ports;
	const auto it = ports.find(p_id);
	// A missing id is reported and read as a scalar, so callers that walk the ports still get a
	// usable type.
	if (it == ports.end()) {
		report_error(port_function(p_output, "get_input_port_type", "get_output_port_type"), __FILE__, __LINE__,
				p_output ? "Condition \"!output_ports.has(p_id)\" is true. Returned: (PortType)0"
						 : "Condition \"!input_ports.has(p_id)\" is true. Returned: (PortType)0");
		return PORT_TYPE_SCALAR;
	}
	return it->second.type;
}

String VisualShaderNodeGroupBase::_port_name(bool p_output, int p_id) const {
	const std::map<int32_t, Port> &ports = p_output ? output_ports : input_ports;
	const auto it = ports.find(p_id);
	if (it == ports.end()) {
		report_error(port_function(p_output, "get_input_port_name", "get_output_port_name"), __FILE__, __LINE__,
				p_output ? "Condition \"!output_ports.has(p_id)\" is true. Returned: \"\""
						 : "Condition \"!input_ports.has(p_id)\" is true. Returned: \"\"");
		return String();
	}
	return it->second.name;
}

String VisualShaderNodeGroupBase::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_input_vars;
	(void)p_output_vars;
	(void)p_for_preview;
	return String();
}

// ---- VisualShaderNodeExpression ----

namespace {

// The characters that may stand just before and just after a port name in an expression.
bool is_leading_symbol(CharType c) {
	// A newline is missing here because generate_code follows each one with two tabs: a name at
	// the start of a line is preceded by a tab. The dot is left out too, so the member in "v.a" is
	// not taken for the port a.
	switch (c) {
		case '\t': case ',': case ';': case '{': case '[': case ']': case '(': case ' ':
		case '-': case '*': case '/': case '+': case '=': case '&': case '|': case '!':
			return true;
		default:
			return false;
	}
}

bool is_trailing_symbol(CharType c) {
	switch (c) {
		// The dot belongs here, so that "uv.x" still has its uv replaced.
		case '\t': case '\n': case ',': case ';': case '}': case '[': case ']': case ')': case ' ':
		case '.': case '-': case '*': case '/': case '+': case '=': case '&': case '|': case '!':
			return true;
		default:
			return false;
	}
}

} // namespace

void VisualShaderNodeExpression::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_expression", &VisualShaderNodeExpression::set_expression);
	ClassDB::bind_method("get_expression", &VisualShaderNodeExpression::get_expression);
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "expression"), "set_expression", "get_expression");
}

void VisualShaderNodeExpression::set_expression(const String &p_expression) {
	expression = p_expression;
	// The owning shader regenerates on "changed": without it a new text would reach the
	// shader only with some later edit.
	emit_changed();
}

// Replaces p_name where it stands as a word of its own. With a replaced by x, "b = a+a;" becomes
// "b = x+x;", while "alpha" stays, since the a in it is followed by a letter that is no trailing
// symbol.
String VisualShaderNodeExpression::replace_port_name(const String &p_text, const String &p_name, const String &p_with) {
	const int name_length = p_name.length();
	// An empty name matches everywhere and nowhere: there is nothing to replace.
	if (name_length == 0) {
		return p_text;
	}
	const CharType *text = p_text.c_str();
	const CharType *name = p_name.c_str();
	const int length = p_text.length();
	String result;
	int copied = 0;
	// Each candidate is judged against the original text, so neighbours that share one
	// symbol ("a+a") are both replaced.
	for (int at = 1; at + name_length < length;) {
		// The position starts at 1 and stops short of the end, so both neighbours can be read. The
		// cheap first-letter test comes first and keeps memcmp for the few likely places.
		if (text[at] != name[0] || !is_leading_symbol(text[at - 1]) || !is_trailing_symbol(text[at + name_length]) ||
				memcmp(text + at, name, name_length * sizeof(CharType)) != 0) {
			at++;
			continue;
		}
		// Copies the untouched stretch since the last replacement, then the new text, and moves
		// "copied" behind the old name. The search runs on the original, so inserted text is not
		// searched again for the same name.
		result += String(text + copied, at - copied);
		result += p_with;
		at += name_length;
		copied = at;
	}
	// Still 0 means that nothing matched, since the earliest match leaves "copied" at 2 or more;
	// the original is returned without a copy being built.
	if (copied == 0) {
		return p_text;
	}
	result += String(text + copied, length - copied);
	return result;
}

String VisualShaderNodeExpression::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	(void)p_for_preview;
	// The added newline and the tabs put a symbol before the first word of the expression, which
	// replace_port_name needs to recognise a port name there, and they indent the lines inside the
	// block.
	String text = ("\n" + expression).replace("\n", "\n\t\t");
	const int input_count = get_input_port_count();
	for (int i = 0; i < input_count; i++) {
		// Port by port, each pass works on the result of the one before. Inputs become variables
		// such as n_out3p0 or n_in5p1.
		text = replace_port_name(text, get_input_port_name(i), p_input_vars[i]);
	}
	const int output_count = get_output_port_count();
	for (int i = 0; i < output_count; i++) {
		text = replace_port_name(text, get_output_port_name(i), p_output_vars[i]);
	}
	// The outputs get neutral values first, so a branch that assigns nothing still leaves them
	// defined. The braces keep the expression's local variables apart from those of other nodes.
	return VisualShaderNodeUniform::zero_outputs(this, p_output_vars) + "\t{" + text + "\n\t}\n";
}

String VisualShaderNodeGlobalExpression::generate_global(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_mode;
	(void)p_type;
	(void)p_id;
	// The expression is returned as written, without port replacement. _update_shader collects it
	// from each graph, and _write_node skips these nodes, so it appears once and outside the
	// functions.
	return get_expression();
}

// ---- VisualShaderNodeCustom ----

namespace {

// Reports an operation that needs the node's script instance and finds none.
bool lacks_script(const Object *p_node, const char *p_function) {
	// The caller returns an empty text after a true answer, so a node whose script is gone adds
	// nothing instead of calling a null instance.
	if (p_node->get_script_instance()) {
		return false;
	}
	report_error(p_function, __FILE__, __LINE__, "Condition \"!get_script_instance()\" is true. Returned: \"\"");
	return true;
}

} // namespace

VisualShaderNodeCustom::VisualShaderNodeCustom() {
	// As in the group nodes, generate_code writes a block in braces, so the outputs have to be
	// declared in front of it.
	inline_output_declarations = false;
}

void VisualShaderNodeCustom::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_set_initialized", &VisualShaderNodeCustom::_set_initialized);
	ClassDB::bind_method("_is_initialized", &VisualShaderNodeCustom::_is_initialized);
	ClassDB::bind_method("_set_input_port_default_value", &VisualShaderNodeCustom::_set_input_port_default_value);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::BOOL, "initialized", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_initialized", "_is_initialized");
}

// Asks the script for one side's ports and keeps the answers, so that the port getters need no
// script call. The script's methods are optional: without a count there are no ports, without
// names they are in0, in1 and so on, and without types they are scalars.
void VisualShaderNodeCustom::_read_ports(Vector<Port> &r_ports, const char *p_count, const char *p_name,
		const char *p_type, const char *p_default) const {
	ScriptInstance *script = get_script_instance();
	r_ports.clear();
	if (!script->has_method(p_count)) {
		return;
	}
	int count = script->call(p_count);
	// Capped before the loop, since the number comes from a script and each port costs up to two
	// calls. A negative count makes no ports.
	if (count > VisualShaderNodeGroupBase::MAX_PORTS) {
		report_error("update_ports", __FILE__, __LINE__,
				String("The script's ") + p_count + " answered " + String::from_int64(count) + ": only " +
						String::from_int64(VisualShaderNodeGroupBase::MAX_PORTS) + " ports are made.");
		count = VisualShaderNodeGroupBase::MAX_PORTS;
	}
	const bool has_name = script->has_method(p_name);
	const bool has_type = script->has_method(p_type);
	for (int i = 0; i < count; i++) {
		Port port;
		port.name = has_name ? String(script->call(p_name, i)) : p_default + String::from_int64(i);
		const int type = has_type ? int(script->call(p_type, i)) : 0;
		if (type < 0 || type >= PORT_TYPE_MAX) {
			// A port of no known type could not be declared: it is kept, as a scalar, so
			// that the script's port positions stay as it counts them.
			report_error("update_ports", __FILE__, __LINE__,
					String("The script's ") + p_type + " answered " + String::from_int64(type) + " for port " +
							String::from_int64(i) + ": the port is a scalar.");
		} else {
			port.type = PortType(type);
		}
		r_ports.push_back(port);
	}
}

// Called by add_node when the node joins a shader. A script that later answers differently has no
// effect until this runs again.
void VisualShaderNodeCustom::update_ports() {
	ERR_FAIL_COND(!get_script_instance());
	_read_ports(input_ports, "_get_input_port_count", "_get_input_port_name", "_get_input_port_type", "in");
	_read_ports(output_ports, "_get_output_port_count", "_get_output_port_name", "_get_output_port_type", "out");
}

// Writes a default even after the node was initialized, which the public setter below does not.
void VisualShaderNodeCustom::_set_input_port_default_value(int p_port, const Variant &p_value) {
	VisualShaderNode::set_input_port_default_value(p_port, p_value);
}

// Once the node is marked initialized, its port defaults are frozen for this setter, so values
// already adjusted are not overwritten.
void VisualShaderNodeCustom::set_input_port_default_value(int p_port, const Variant &p_value) {
	if (!initialized) {
		VisualShaderNode::set_input_port_default_value(p_port, p_value);
	}
}

void VisualShaderNodeCustom::set_default_input_values(const Array &p_values) {
	if (!initialized) {
		VisualShaderNode::set_default_input_values(p_values);
	}
}

String VisualShaderNodeCustom::get_caption() const {
	if (lacks_script(this, FUNCTION_STR)) {
		return String();
	}
	if (!get_script_instance()->has_method("_get_name")) {
		return "Unnamed";
	}
	return get_script_instance()->call("_get_name");
}

VisualShaderNode::PortType VisualShaderNodeCustom::get_input_port_type(int p_port) const {
	// The port number is checked against the ports stored by update_ports, not against what the
	// script would answer now.
	ERR_FAIL_INDEX_V(p_port, input_ports.size(), PORT_TYPE_SCALAR);
	return input_ports[p_port].type;
}

String VisualShaderNodeCustom::get_input_port_name(int p_port) const {
	ERR_FAIL_INDEX_V(p_port, input_ports.size(), String());
	return input_ports[p_port].name;
}

VisualShaderNode::PortType VisualShaderNodeCustom::get_output_port_type(int p_port) const {
	ERR_FAIL_INDEX_V(p_port, output_ports.size(), PORT_TYPE_SCALAR);
	return output_ports[p_port].type;
}

String VisualShaderNodeCustom::get_output_port_name(int p_port) const {
	ERR_FAIL_INDEX_V(p_port, output_ports.size(), String());
	return output_ports[p_port].name;
}

// Called once per script and generation, because _write_node uses the script's path as the class
// key. The script's global code therefore must not depend on one particular node.
String VisualShaderNodeCustom::generate_global_per_node(Shader::Mode p_mode, int p_type, int p_id) const {
	(void)p_type;
	(void)p_id;
	if (lacks_script(this, FUNCTION_STR)) {
		return String();
	}
	if (!get_script_instance()->has_method("_get_global_code")) {
		return String();
	}
	const String code = get_script_instance()->call("_get_global_code", int(p_mode));
	return "// " + get_caption() + "\n" + code + "\n";
}

String VisualShaderNodeCustom::generate_code(Shader::Mode p_mode, int p_type, int p_id, const String *p_input_vars,
		const String *p_output_vars, bool p_for_preview) const {
	(void)p_id;
	(void)p_for_preview;
	if (lacks_script(this, FUNCTION_STR)) {
		return String();
	}
	// Unlike the other script methods this one is required, so its absence is reported.
	if (!get_script_instance()->has_method("_get_code")) {
		report_error(FUNCTION_STR, __FILE__, __LINE__,
				"Condition \"!get_script_instance()->has_method(\"_get_code\")\" is true. Returned: \"\"");
		return String();
	}
	// The script receives the finished variable names, inputs and outputs in port order, together
	// with mode and graph type, and returns the statements that assign the outputs.
	Array inputs;
	for (int i = 0; i < get_input_port_count(); i++) {
		inputs.push_back(p_input_vars[i]);
	}
	Array outputs;
	for (int i = 0; i < get_output_port_count(); i++) {
		outputs.push_back(p_output_vars[i]);
	}
	String body = get_script_instance()->call("_get_code", inputs, outputs, int(p_mode), p_type);
	const bool ends_with_newline = body.ends_with("\n");
	// Each newline is followed by two tabs, so a body that ends in a newline now ends in "\n\t\t".
	body = "\t\t" + body.replace("\n", "\n\t\t");
	String code = "\t{\n" + body;
	if (ends_with_newline) {
		// Example: the body "a;\n" has become "\t\ta;\n\t\t" inside the block. Dropping the last
		// tab and adding the brace puts it on its own line with one tab. A body without a final
		// newline gets the newline and tab in the other branch.
		code = code.substr(0, code.length() - 1) + "}";
	} else {
		code += "\n\t}";
	}
	return code + "\n";
}

// ---- VisualShader: the graphs ----

namespace {

// Indexed by graph type. The words serve twice, as function names in the generated text and as the
// second part of stored keys such as "nodes/vertex/2/node", so changing one would make saved
// shaders unreadable.
const char *const GRAPH_WORDS[VisualShader::TYPE_MAX] = { "vertex", "fragment", "light" };
// Indexed by shader mode and written behind "shader_type", so the words belong to the shading
// language.
const char *const MODE_WORDS[3] = { "spatial", "canvas_item", "particles" };

// Render-mode groups: the mode they belong to and the prefix of their names, which is
// also the group's key among the stored choices.
struct RenderModePrefix {
	int mode;
	const char *prefix;
};
// Row order is the order in which chosen render modes are written. The loops stop at the null
// prefix; the 0 in the last row is not looked at.
const RenderModePrefix RENDER_MODE_PREFIXES[] = {
	{ Shader::MODE_SPATIAL, "blend" },
	{ Shader::MODE_SPATIAL, "depth_draw" },
	{ Shader::MODE_SPATIAL, "cull" },
	{ Shader::MODE_SPATIAL, "diffuse" },
	{ Shader::MODE_SPATIAL, "specular" },
	{ Shader::MODE_CANVAS_ITEM, "blend" },
	{ 0, nullptr },
};

const Vector<StringName> &render_mode_names(int p_mode) {
	static const Vector<StringName> none;
	ShaderBuiltinTable *table = ShaderBuiltinTable::get_singleton();
	// Without the table, the shader gets no render modes and an empty list to walk, not an error.
	return table ? table->get_modes(p_mode) : none;
}

bool is_ascii_letter(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(CharType c) {
	return c >= '0' && c <= '9';
}

} // namespace

void VisualShader::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mode", &VisualShader::set_mode);
	ClassDB::bind_method("add_node", &VisualShader::add_node);
	ClassDB::bind_method("get_node", &VisualShader::get_node);
	ClassDB::bind_method("set_node_position", &VisualShader::set_node_position);
	ClassDB::bind_method("get_node_position", &VisualShader::get_node_position);
	ClassDB::bind_method("get_node_list", &VisualShader::get_node_list);
	ClassDB::bind_method("get_valid_node_id", &VisualShader::get_valid_node_id);
	ClassDB::bind_method("remove_node", &VisualShader::remove_node);
	ClassDB::bind_method("is_node_connection", &VisualShader::is_node_connection);
	// Asks whether the connection exists, like is_node_connection, not whether
	// connect_nodes would accept it.
	ClassDB::bind_method("can_connect_nodes", &VisualShader::is_node_connection);
	ClassDB::bind_method("connect_nodes", &VisualShader::connect_nodes);
	ClassDB::bind_method("disconnect_nodes", &VisualShader::disconnect_nodes);
	ClassDB::bind_method("connect_nodes_forced", &VisualShader::connect_nodes_forced);
	ClassDB::bind_method("get_node_connections", &VisualShader::_get_node_connections);
	ClassDB::bind_method("set_graph_offset", &VisualShader::set_graph_offset);
	ClassDB::bind_method("get_graph_offset", &VisualShader::get_graph_offset);
	// Signals and deferred calls find these four by name, so they have to be bound although no
	// script needs them.
	ClassDB::bind_method("_queue_update", &VisualShader::_queue_update);
	ClassDB::bind_method("_update_shader", &VisualShader::_update_shader);
	ClassDB::bind_method("_input_type_changed", &VisualShader::_input_type_changed);
	ClassDB::bind_method("_uniform_changed", &VisualShader::_uniform_changed);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::VECTOR2, "graph_offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_graph_offset", "get_graph_offset");
	ClassDB::set_property_default_value(cls, "code", String());

	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_VERTEX", TYPE_VERTEX);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_FRAGMENT", TYPE_FRAGMENT);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_LIGHT", TYPE_LIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "TYPE_MAX", TYPE_MAX);
	ClassDB::bind_integer_constant(cls, StringName(), "NODE_ID_INVALID", NODE_ID_INVALID);
	ClassDB::bind_integer_constant(cls, StringName(), "NODE_ID_OUTPUT", NODE_ID_OUTPUT);
}

// Moves the shader to another mode and drops what belonged to the old one: render mode choices,
// flags, and connections that touch an input or output node, whose ports are different built-ins
// now.
void VisualShader::set_mode(int p_mode) {
	if (p_mode < 0 || p_mode > MODE_PARTICLES) {
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_mode, MODE_PARTICLES + 1, "p_mode", "Mode::MODE_MAX");
		return;
	}
	if (p_mode == shader_mode) {
		return;
	}
	modes.clear();
	flags.clear();
	shader_mode = Mode(p_mode);
	for (int t = 0; t < TYPE_MAX; t++) {
		Graph &g = graph[t];
		for (auto &entry : g.nodes) {
			VisualShaderNodeInput *input = Object::cast_to<VisualShaderNodeInput>(entry.second.node.ptr());
			if (input) {
				// The input node looks its name up by this mode, so it switches to the new rows at
				// once.
				input->shader_mode = p_mode;
			}
		}
		VisualShaderNodeOutput *output = Object::cast_to<VisualShaderNodeOutput>(g.nodes[NODE_ID_OUTPUT].node.ptr());
		if (output) {
			output->shader_mode = p_mode;
		}
		// The built-ins of the old mode are gone: only connections between two other
		// nodes survive.
		std::vector<Connection> kept;
		for (const Connection &c : g.connections) {
			const auto from = g.nodes.find(c.from_node);
			const auto to = g.nodes.find(c.to_node);
			// A connection with a missing end is dropped here as well, which also protects the
			// lookups that follow.
			if (from == g.nodes.end() || to == g.nodes.end()) {
				continue;
			}
			const VisualShaderNode *a = from->second.node.ptr();
			const VisualShaderNode *b = to->second.node.ptr();
			if (a->is_class("VisualShaderNodeOutput") || a->is_class("VisualShaderNodeInput") ||
					b->is_class("VisualShaderNodeOutput") || b->is_class("VisualShaderNodeInput")) {
				continue;
			}
			kept.push_back(c);
		}
		g.connections.swap(kept);
	}
	// Needed because connections were dropped above; the counts in the nodes would otherwise still
	// include them.
	_rebuild_port_bookkeeping();
	_queue_update();
}

// Makes a legal and unique uniform name. "2_my var!" loses its start up to the first letter, the
// space becomes an underscore and the exclamation mark goes, which leaves "my_var".
String VisualShader::validate_uniform_name(const String &p_name, const Ref<VisualShaderNodeUniform> &p_uniform) const {
	String name = p_name;
	while (name.length() && !is_ascii_letter(name[0])) {
		name = name.substr(1, name.length() - 1);
	}
	if (!name.empty()) {
		String cleaned;
		for (int i = 0; i < name.length(); i++) {
			const CharType c = name[i];
			if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_') {
				cleaned += c;
			} else if (c == ' ') {
				cleaned += '_';
			}
		}
		name = cleaned;
	}
	if (name.empty()) {
		// Nothing usable was left, so the caption, such as ScalarUniform, takes its place and goes
		// through the uniqueness test below.
		name = p_uniform->get_caption();
	}

	// Every name taken by another uniform, gathered once so that each candidate costs
	// one lookup.
	struct NameHash {
		size_t operator()(const String &p_name) const { return p_name.hash(); }
	};
	std::unordered_set<String, NameHash> taken;
	for (int t = 0; t < TYPE_MAX; t++) {
		for (const auto &entry : graph[t].nodes) {
			const VisualShaderNodeUniform *other = Object::cast_to<VisualShaderNodeUniform>(entry.second.node.ptr());
			// The uniform itself is left out, so validating its present name does not count as a
			// clash.
			if (other && other != p_uniform.ptr()) {
				taken.insert(other->get_uniform_name());
			}
		}
	}
	auto is_taken = [&taken](const String &p_candidate) { return taken.count(p_candidate) != 0; };
	int k = 2;
	while (is_taken(name)) {
		// Strips trailing digits before the new number is added. If "speed" is taken, "speed2" is
		// tried, then "speed3", not "speed23". A taken "light12" continues with "light2". Since k
		// grows with each try, the loop ends once a number is free.
		int end = name.length();
		while (end > 0 && is_ascii_digit(name[end - 1])) {
			end--;
		}
		name = name.substr(0, end);
		// A name made of digits alone would be empty at this point and could not become an
		// identifier.
		ERR_FAIL_COND_V(name == String(), String());
		name += String::from_int64(k);
		k++;
	}
	return name;
}

// Puts a node into a graph and connects its signals. The checks run before anything is changed, so
// a refused node is left untouched.
void VisualShader::add_node(int p_type, const Ref<VisualShaderNode> &p_node, const Vector2 &p_position, int p_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(p_node.is_null());
	// Id 0 belongs to the output node, which the constructor creates; ids for added nodes start at
	// 2, as get_valid_node_id hands them out.
	ERR_FAIL_COND(p_id < 2);
	ERR_FAIL_INDEX(p_type, TYPE_MAX);
	Graph *g = &graph[p_type];
	ERR_FAIL_COND(g->nodes.has(p_id));

	NodeEntry entry;
	entry.node = p_node;
	entry.position = p_position;
	// The kind is worked out once and kept beside the node, so the generator need not try casts on
	// each run.
	entry.kind = kind_of(p_node.ptr());

	Ref<VisualShaderNodeUniform> uniform = p_node;
	if (uniform.is_valid()) {
		// Done before the signals are connected, so this renaming does not call back into a shader
		// that does not hold the node yet. The unique name is then recorded for references.
		uniform->set_uniform_name(validate_uniform_name(uniform->get_uniform_name(), uniform));
		_register_uniform(uniform.ptr());
		Vector<Variant> binds;
		// The graph type and the id travel with the signal: they are the arguments
		// _uniform_changed uses to find the node again.
		binds.push_back(p_type);
		binds.push_back(p_id);
		uniform->connect(sn->changed, this, "_uniform_changed", binds);
	}
	VisualShaderNodeInput *input = Object::cast_to<VisualShaderNodeInput>(p_node.ptr());
	if (input) {
		// An input node finds its built-ins by mode and graph, so both have to be set before it is
		// asked for ports or code.
		input->shader_type = p_type;
		input->shader_mode = shader_mode;
		Vector<Variant> binds;
		binds.push_back(p_type);
		binds.push_back(p_id);
		input->connect("input_type_changed", this, "_input_type_changed", binds);
	}
	p_node->connect(sn->changed, this, sn->_queue_update);
	if (VisualShaderNodeCustom *custom = Object::cast_to<VisualShaderNodeCustom>(p_node.ptr())) {
		// The ports must be known before a connection can be checked against the node's port
		// counts.
		custom->update_ports();
	}
	g->nodes[p_id] = entry;
	_queue_update();
}

void VisualShader::remove_node(int p_type, int p_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_INDEX(p_type, TYPE_MAX);
	ERR_FAIL_COND(p_id < 2);
	Graph *g = &graph[p_type];
	ERR_FAIL_COND(!g->nodes.has(p_id));

	// This reference keeps the node alive while it is disconnected and erased from the map.
	Ref<VisualShaderNode> node = g->nodes[p_id].node;
	if (Object::cast_to<VisualShaderNodeInput>(node.ptr())) {
		node->_disconnect("input_type_changed", this, "_input_type_changed");
	}
	node->_disconnect(sn->changed, this, sn->_queue_update);
	// Undoes the connections add_node made for this class of node. One left behind would let a
	// removed node go on triggering updates.
	if (Object::cast_to<VisualShaderNodeUniform>(node.ptr())) {
		node->_disconnect(sn->changed, this, "_uniform_changed");
	}
	g->nodes.erase(p_id);

	std::vector<Connection> kept;
	for (const Connection &c : g->connections) {
		if (c.from_node != p_id && c.to_node != p_id) {
			kept.push_back(c);
			continue;
		}
		// A connection from the node to itself needs no clean-up, because its entry is already
		// erased along with its incoming list.
		if (c.from_node == p_id && c.to_node != p_id) {
			_remove_incoming(*g, c.to_node, p_id);
		}
	}
	g->connections.swap(kept);
	_rebuild_port_bookkeeping();
	_queue_update();
}

Ref<VisualShaderNode> VisualShader::get_node(int p_type, int p_id) const {
	ERR_FAIL_INDEX_V(p_type, TYPE_MAX, Ref<VisualShaderNode>());
	const Graph *g = &graph[p_type];
	ERR_FAIL_COND_V(!g->nodes.has(p_id), Ref<VisualShaderNode>());
	return g->nodes.at(p_id).node;
}

void VisualShader::set_node_position(int p_type, int p_id, const Vector2 &p_position) {
	ERR_FAIL_INDEX(p_type, TYPE_MAX);
	Graph *g = &graph[p_type];
	ERR_FAIL_COND(!g->nodes.has(p_id));
	// Sends no signal and queues no update: positions concern the graph editor and do not appear
	// in the shader text.
	g->nodes[p_id].position = p_position;
}

Vector2 VisualShader::get_node_position(int p_type, int p_id) const {
	ERR_FAIL_INDEX_V(p_type, TYPE_MAX, Vector2());
	const Graph *g = &graph[p_type];
	ERR_FAIL_COND_V(!g->nodes.has(p_id), Vector2());
	return g->nodes.at(p_id).position;
}

PoolVector<int> VisualShader::get_node_list(int p_type) const {
	PoolVector<int> ids;
	ERR_FAIL_INDEX_V(p_type, TYPE_MAX, ids);
	for (const auto &entry : graph[p_type].nodes) {
		ids.push_back(entry.first);
	}
	return ids;
}

int VisualShader::get_valid_node_id(int p_type) const {
	ERR_FAIL_INDEX_V(p_type, TYPE_MAX, NODE_ID_INVALID);
	const Graph &g = graph[p_type];
	if (g.nodes.empty()) {
		return 2;
	}
	// The map is sorted, so its last key is the largest id. Nodes 0, 2 and 5 give 6, and a graph
	// with just the output node gives 2. Gaps are not filled, so the id of a removed node comes
	// back only if it was the largest.
	const int largest = g.nodes.rbegin()->first;
	return largest > 0 ? MAX(2, largest + 1) : 2;
}

bool VisualShader::is_port_types_compatible(int p_a, int p_b) {
	// Raising both to at least 2 makes scalar (0), vector (1) and boolean (2) one family, whose
	// members converted_input can turn into each other. Transform (3) and sampler (4) match just
	// themselves: vector to boolean compares 2 with 2, vector to transform 2 with 3.
	return MAX(p_a, 2) == MAX(p_b, 2);
}

// Takes out a single entry, because the list has one per connection: when two connections join the
// same pair of nodes, removing one must leave the other recorded.
void VisualShader::_remove_incoming(Graph &p_graph, int32_t p_to_node, int32_t p_from_node) {
	const auto it = p_graph.nodes.find(p_to_node);
	if (it == p_graph.nodes.end()) {
		return;
	}
	std::vector<int32_t> &incoming = it->second.incoming_from;
	for (size_t i = 0; i < incoming.size(); i++) {
		if (incoming[i] == p_from_node) {
			incoming.erase(incoming.begin() + i);
			return;
		}
	}
}

// Both ends must exist in the graph. The connect methods check that beforehand, and the stored
// list is filled through them.
void VisualShader::_count_connection(Graph &p_graph, const Connection &p_connection) {
	// A new connection only adds: counting it alone keeps the totals exact.
	p_graph.nodes[p_connection.from_node].node->output_port_connections[p_connection.from_port]++;
	p_graph.nodes[p_connection.to_node].node->input_port_connected[p_connection.to_port] = true;
}

void VisualShader::_rebuild_port_bookkeeping() {
	// Recounted from the connections themselves: adjusting counts edit by edit goes stale
	// when connections are dropped by removals, mode changes and input type changes. A node
	// object may stand in more than one place, so every entry is cleared before any counts.
	for (int t = 0; t < TYPE_MAX; t++) {
		for (auto &entry : graph[t].nodes) {
			entry.second.node->input_port_connected.clear();
			entry.second.node->output_port_connections.clear();
		}
	}
	for (int t = 0; t < TYPE_MAX; t++) {
		Graph &g = graph[t];
		for (const Connection &c : g.connections) {
			_count_connection(g, c);
		}
	}
}

// The checked way to connect: both nodes and ports must exist, the types must be convertible and
// the connection must be new. Several connections into one input port are accepted; the generator
// then uses the one made last.
Error VisualShader::connect_nodes(int p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	ERR_FAIL_INDEX_V(p_type, TYPE_MAX, ERR_CANT_CONNECT);
	Graph *g = &graph[p_type];
	ERR_FAIL_COND_V(!g->nodes.has(p_from_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_INDEX_V(p_from_port, g->nodes[p_from_node].node->get_output_port_count(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!g->nodes.has(p_to_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_INDEX_V(p_to_port, g->nodes[p_to_node].node->get_input_port_count(), ERR_INVALID_PARAMETER);
	const int from_port_type = g->nodes[p_from_node].node->get_output_port_type(p_from_port);
	const int to_port_type = g->nodes[p_to_node].node->get_input_port_type(p_to_port);
	ERR_FAIL_COND_V(!is_port_types_compatible(from_port_type, to_port_type), ERR_INVALID_PARAMETER);
	for (const Connection &c : g->connections) {
		if (c.from_node == p_from_node && c.from_port == p_from_port && c.to_node == p_to_node &&
				c.to_port == p_to_port) {
			ERR_FAIL_V(ERR_ALREADY_EXISTS);
		}
	}
	g->connections.push_back({ p_from_node, p_from_port, p_to_node, p_to_port });
	// One entry per connection, the counterpart of what _remove_incoming takes away.
	g->nodes[p_to_node].incoming_from.push_back(p_from_node);
	_count_connection(*g, g->connections.back());
	_queue_update();
	return OK;
}

// Skips the type and duplicate checks of connect_nodes but still requires existing nodes and
// ports. _set uses it for stored connections. Ports of unrelated types may thus be joined, in
// which case converted_input returns an empty text.
void VisualShader::connect_nodes_forced(int p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	ERR_FAIL_INDEX(p_type, TYPE_MAX);
	Graph *g = &graph[p_type];
	ERR_FAIL_COND(!g->nodes.has(p_from_node));
	ERR_FAIL_INDEX(p_from_port, g->nodes[p_from_node].node->get_output_port_count());
	ERR_FAIL_COND(!g->nodes.has(p_to_node));
	ERR_FAIL_INDEX(p_to_port, g->nodes[p_to_node].node->get_input_port_count());
	g->connections.push_back({ p_from_node, p_from_port, p_to_node, p_to_port });
	g->nodes[p_to_node].incoming_from.push_back(p_from_node);
	_count_connection(*g, g->connections.back());
	_queue_update();
}

void VisualShader::disconnect_nodes(int p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
	ERR_FAIL_INDEX(p_type, TYPE_MAX);
	Graph &g = graph[p_type];
	for (size_t i = 0; i < g.connections.size(); i++) {
		const Connection &c = g.connections[i];
		if (c.from_node == p_from_node && c.from_port == p_from_port && c.to_node == p_to_node &&
				c.to_port == p_to_port) {
			// The reference c is no longer valid after this line, so the code below works with the
			// parameters. Without a match nothing changes and no update is queued.
			g.connections.erase(g.connections.begin() + i);
			_remove_incoming(g, p_to_node, p_from_node);
			_rebuild_port_bookkeeping();
			_queue_update();
			return;
		}
	}
}

bool VisualShader::is_node_connection(int p_type, int p_from_node, int p_from_port, int p_to_node,
		int p_to_port) const {
	ERR_FAIL_INDEX_V(p_type, TYPE_MAX, false);
	for (const Connection &c : graph[p_type].connections) {
		if (c.from_node == p_from_node && c.from_port == p_from_port && c.to_node == p_to_node &&
				c.to_port == p_to_port) {
			return true;
		}
	}
	return false;
}

Array VisualShader::_get_node_connections(int p_type) const {
	ERR_FAIL_INDEX_V(p_type, TYPE_MAX, Array());
	Array list;
	for (const Connection &c : graph[p_type].connections) {
		Dictionary d;
		// One Dictionary per connection, for scripts; the stored form uses a flat integer array
		// instead.
		d["from_node"] = c.from_node;
		d["from_port"] = c.from_port;
		d["to_node"] = c.to_node;
		d["to_port"] = c.to_port;
		list.push_back(d);
	}
	return list;
}

void VisualShader::_queue_update() {
	// Changed on another thread (a shader loading on a worker), the code is rebuilt at once
	// there: queued, the rebuild would run on the main thread while that thread still adds
	// nodes, or after it freed the shader.
	if (!Thread::is_main_thread()) {
		// Set first, because _update_shader returns at once when the text is not marked stale.
		code_stale = true;
		_update_shader();
		return;
	}
	// Many edits in one frame lead to a single deferred rebuild. A new shader starts out stale, so
	// edits made before its first use stop here too.
	if (code_stale) {
		return;
	}
	code_stale = true;
	call_deferred("_update_shader");
}

void VisualShader::_register_uniform(const VisualShaderNodeUniform *p_uniform) {
	const int kind = p_uniform->get_uniform_kind();
	// A negative kind marks a uniform that references cannot name, and it stays out of the
	// registry.
	if (kind >= 0) {
		VisualShaderNodeUniformRef::update_uniform(p_uniform->get_uniform_name(), kind);
	}
}

// Runs on each "changed" of a uniform node, renames among them. The id comes from the signal's
// bound arguments, and a node that has left the graph meanwhile is ignored.
void VisualShader::_uniform_changed(int p_type, int p_id) {
	ERR_FAIL_INDEX(p_type, TYPE_MAX);
	const auto it = graph[p_type].nodes.find(p_id);
	if (it == graph[p_type].nodes.end()) {
		return;
	}
	const VisualShaderNodeUniform *uniform = Object::cast_to<VisualShaderNodeUniform>(it->second.node.ptr());
	if (uniform) {
		_register_uniform(uniform);
	}
}

// Drops the connections leaving an input node whose port type changed, since their targets were
// checked against the old type. It queues no update itself: set_input_name has sent "changed"
// before this signal, which did so.
void VisualShader::_input_type_changed(int p_type, int p_id) {
	ERR_FAIL_INDEX(p_type, TYPE_MAX);
	Graph &g = graph[p_type];
	std::vector<Connection> kept;
	for (const Connection &c : g.connections) {
		if (c.from_node == p_id) {
			_remove_incoming(g, c.to_node, p_id);
		} else {
			kept.push_back(c);
		}
	}
	g.connections.swap(kept);
	_rebuild_port_bookkeeping();
}

VisualShader::VisualShader() {
	for (int t = 0; t < TYPE_MAX; t++) {
		Ref<VisualShaderNodeOutput> output;
		output.create_new();
		// Each graph has an output node of its own, which shows the built-ins of that graph. It is
		// created here and not through add_node, which refuses its id.
		output->shader_type = t;
		output->shader_mode = MODE_SPATIAL;
		NodeEntry entry;
		entry.node = output;
		entry.kind = kind_of(output.ptr());
		entry.position = Vector2(400, 150);
		graph[t].nodes[NODE_ID_OUTPUT] = entry;
	}
	// Filling a new shader queues nothing: its first use generates the text.
	code_stale = true;
}

VisualShader::~VisualShader() = default;

// ---- VisualShader: the stored form ----

namespace {

// The graph a "nodes/" key names (its second part), or -1, reported, for a word that
// names none.
int graph_of_key(const String &p_key) {
	// In "nodes/fragment/3/position" field 1 is "fragment", field 2 the node id and field 3 the
	// property.
	const String word = p_key.field_at_char('/', 1);
	for (int t = 0; t < VisualShader::TYPE_MAX; t++) {
		if (word == GRAPH_WORDS[t]) {
			return t;
		}
	}
	ERR_FAIL_V_MSG(-1, "Unknown graph '" + word + "' in the key '" + p_key + "'.");
}

// Node keys that belong to one family of nodes, and the methods that serve them.
struct FamilyField {
	const char *key;
	const char *setter;
	const char *getter;
	const char *owner;
};

const FamilyField *family_field(const String &p_key) {
	static const FamilyField fields[] = {
		{ "size", "set_size", "get_size", "VisualShaderNodeGroupBase" },
		{ "input_ports", "set_inputs", "get_inputs", "VisualShaderNodeGroupBase" },
		{ "output_ports", "set_outputs", "get_outputs", "VisualShaderNodeGroupBase" },
		{ "expression", "set_expression", "get_expression", "VisualShaderNodeExpression" },
	};
	for (const FamilyField &f : fields) {
		// The result points into a static table, so callers may keep it without owning it.
		if (p_key == f.key) {
			return &f;
		}
	}
	return nullptr;
}

} // namespace

// Sorts the mode's render mode names into groups with one choice each and into independent flags.
// "blend_mix" and "blend_add" become the group "blend" with the options "mix,add"; a name without
// a known prefix becomes a flag.
void VisualShader::_render_mode_groups(Vector<RenderModeGroup> *r_groups, Vector<String> *r_flags) const {
	// Sorted containers, so the properties come out in alphabetical order whatever the order of
	// the table.
	std::map<String, String> groups;
	std::set<String> flag_names;
	const Vector<StringName> &names = render_mode_names(shader_mode);
	for (int i = 0; i < names.size(); i++) {
		const String name = names[i];
		bool grouped = false;
		for (const RenderModePrefix *p = RENDER_MODE_PREFIXES; p->prefix; p++) {
			if (!name.begins_with(p->prefix)) {
				continue;
			}
			const String separator = String(p->prefix) + "_";
			// Options keep the order of the table, because the stored number is a position among
			// the names with this prefix, and _update_shader counts them in the same order.
			const int at = name.find(separator);
			const String option =
					at < 0 ? name : name.substr(0, at) + name.substr(at + separator.length(), name.length());
			String &options = groups[p->prefix];
			if (!options.empty()) {
				options += ",";
			}
			options += option;
			grouped = true;
			break;
		}
		if (!grouped) {
			flag_names.insert(name);
		}
	}
	for (const auto &group : groups) {
		r_groups->push_back({ group.first, group.second });
	}
	for (const String &flag : flag_names) {
		r_flags->push_back(flag);
	}
}

Ref<VisualShaderNode> VisualShader::_stored_node(int p_type, int p_id, const char *p_class) const {
	Ref<VisualShaderNode> node = get_node(p_type, p_id);
	if (node.is_null()) {
		return node;
	}
	// The key belongs to one family of nodes: any other node is left untouched.
	ERR_FAIL_COND_V_MSG(!node->is_class(p_class), Ref<VisualShaderNode>(),
			"Node " + String::from_int64(p_id) + " is a " + node->get_class() + ", not a " + p_class + ".");
	return node;
}

// Reads one stored property. Keys are "mode", "flags/name", "modes/group" and
// "nodes/graph/id/field", or "nodes/graph/connections". The mode should come first, since set_mode
// clears flags and choices; _get_property_list writes it first.
bool VisualShader::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "mode") {
		set_mode(p_value);
		return true;
	}
	if (name.begins_with("flags/")) {
		const StringName flag = name.field_at_char('/', 1);
		if (p_value.truth_value()) {
			flags.insert(flag);
		} else {
			flags.erase(flag);
		}
		_queue_update();
		return true;
	}
	if (name.begins_with("modes/")) {
		const String group = name.field_at_char('/', 1);
		const int value = p_value;
		// Zero is stored as no entry. The generator then writes no render mode for the group,
		// except for "specular", where the first one is written.
		if (value != 0) {
			modes[group] = value;
		} else {
			modes.erase(group);
		}
		_queue_update();
		return true;
	}
	if (!name.begins_with("nodes/")) {
		return false;
	}
	const int type = graph_of_key(name);
	if (type < 0) {
		return false;
	}
	const String field = name.field_at_char('/', 2);
	if (field == "connections") {
		const PoolVector<int> ints = p_value;
		// Groups of from node, from port, to node and to port. The length is checked before the
		// first group is used, so a damaged array connects nothing.
		ERR_FAIL_COND_V_MSG(ints.size() % 4 != 0, false,
				"The connections of the key '" + name + "' are not groups of four integers.");
		PoolVector<int>::Read r = ints.read();
		for (int i = 0; i < ints.size(); i += 4) {
			// Nodes have to be there already, so this key must follow those of the graph's nodes.
			// A group that names a missing node or port is reported and skipped, and the rest
			// still connect.
			connect_nodes_forced(type, r[i], r[i + 1], r[i + 2], r[i + 3]);
		}
		return true;
	}
	// A node id that is empty or no number names no node: read as 0 it would place a node
	// at, or move, the output node's id from a damaged key.
	int id = 0;
	if (!parse_key_integer(field, id)) {
		return false;
	}
	const String what = name.field_at_char('/', 3);
	if (what == "node") {
		// The node starts at the default position and is moved by the "position" key, which comes
		// later.
		add_node(type, Ref<VisualShaderNode>::from_variant(p_value), Vector2(), id);
		return true;
	}
	if (what == "position") {
		set_node_position(type, id, p_value);
		return true;
	}
	const FamilyField *family = family_field(what);
	const Ref<VisualShaderNode> node = family ? _stored_node(type, id, family->owner) : Ref<VisualShaderNode>();
	if (node.is_null()) {
		return false;
	}
	// The setter is called by name, so this function need not know the node classes. Size is
	// passed as it is; the other three fields are texts and are converted first.
	node->call(family->setter, what == "size" ? p_value : Variant(String(p_value)));
	return true;
}

bool VisualShader::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "mode") {
		r_ret = int(get_mode());
		return true;
	}
	if (name.begins_with("flags/")) {
		r_ret = flags.has(StringName(name.field_at_char('/', 1)));
		return true;
	}
	if (name.begins_with("modes/")) {
		const auto it = modes.find(name.field_at_char('/', 1));
		// An absent choice reads as 0, the reverse of _set erasing it.
		r_ret = it == modes.end() ? 0 : it->second;
		return true;
	}
	if (!name.begins_with("nodes/")) {
		return false;
	}
	const int type = graph_of_key(name);
	if (type < 0) {
		return false;
	}
	const String field = name.field_at_char('/', 2);
	if (field == "connections") {
		const std::vector<Connection> &list = graph[type].connections;
		PoolVector<int> ints;
		ints.resize(int(list.size() * 4));
		PoolVector<int>::Write w = ints.write();
		for (size_t i = 0; i < list.size(); i++) {
			// Four integers per connection in the order _set reads them: node 2 port 0 into node 0
			// port 1 is stored as 2, 0, 0, 1. List order is kept, because the last connection into
			// a port wins.
			w[i * 4 + 0] = list[i].from_node;
			w[i * 4 + 1] = list[i].from_port;
			w[i * 4 + 2] = list[i].to_node;
			w[i * 4 + 3] = list[i].to_port;
		}
		w.release();
		r_ret = ints;
		return true;
	}
	int id = 0;
	if (!parse_key_integer(field, id)) {
		return false;
	}
	const String what = name.field_at_char('/', 3);
	if (what == "node") {
		r_ret = get_node(type, id);
		return true;
	}
	if (what == "position") {
		r_ret = get_node_position(type, id);
		return true;
	}
	const FamilyField *family = family_field(what);
	const Ref<VisualShaderNode> node = family ? _stored_node(type, id, family->owner) : Ref<VisualShaderNode>();
	if (node.is_null()) {
		return false;
	}
	r_ret = node->call(family->getter);
	return true;
}

// Lists the properties in an order that can be read back: the mode before its choices, a node
// before its fields, and the connections of a graph after its nodes.
void VisualShader::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Spatial,CanvasItem,Particles"));
	Vector<RenderModeGroup> groups;
	Vector<String> flag_names;
	_render_mode_groups(&groups, &flag_names);
	for (int i = 0; i < groups.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::INT, "modes/" + groups[i].name, PROPERTY_HINT_ENUM, groups[i].options));
	}
	for (int i = 0; i < flag_names.size(); i++) {
		p_list->push_back(PropertyInfo(Variant::BOOL, "flags/" + flag_names[i]));
	}
	for (int t = 0; t < TYPE_MAX; t++) {
		const String prefix = String("nodes/") + GRAPH_WORDS[t] + "/";
		for (const auto &entry : graph[t].nodes) {
			const String base = prefix + String::from_int64(entry.first);
			const VisualShaderNode *node = entry.second.node.ptr();
			// The output node is made by the constructor and add_node refuses its id, so just its
			// position is saved.
			if (entry.first != NODE_ID_OUTPUT) {
				p_list->push_back(PropertyInfo(Variant::OBJECT, base + "/node", PROPERTY_HINT_RESOURCE_TYPE,
						"VisualShaderNode", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_COPY_ON_DUPLICATE));
			}
			p_list->push_back(PropertyInfo(Variant::VECTOR2, base + "/position", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR));
			if (node->is_class("VisualShaderNodeGroupBase")) {
				p_list->push_back(PropertyInfo(Variant::VECTOR2, base + "/size", PROPERTY_HINT_NONE, "",
						PROPERTY_USAGE_NOEDITOR));
				p_list->push_back(PropertyInfo(Variant::STRING, base + "/input_ports", PROPERTY_HINT_NONE, "",
						PROPERTY_USAGE_NOEDITOR));
				p_list->push_back(PropertyInfo(Variant::STRING, base + "/output_ports", PROPERTY_HINT_NONE, "",
						PROPERTY_USAGE_NOEDITOR));
			}
			if (node->is_class("VisualShaderNodeExpression")) {
				p_list->push_back(PropertyInfo(Variant::STRING, base + "/expression", PROPERTY_HINT_NONE, "",
						PROPERTY_USAGE_NOEDITOR));
			}
		}
		p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, prefix + "connections", PROPERTY_HINT_NONE, "",
				PROPERTY_USAGE_NOEDITOR));
	}
}

// ---- VisualShader: the code generator ----

namespace {

// Type word of a port's variable; null for a sampler (passed by name, no variable) and
// for a type outside the table.
const char *port_type_word(int p_type) {
	static const char *const words[VisualShaderNode::PORT_TYPE_MAX] = { "float", "vec3", "bool", "mat4", nullptr };
	return p_type >= 0 && p_type < VisualShaderNode::PORT_TYPE_MAX ? words[p_type] : nullptr;
}

// "%.5f" of a 32-bit float, as the engine's formatter writes it.
String fixed5(real_t p_value) {
	// The sign is written apart, so the digits come from a non-negative number: -0.5 gives
	// "-0.50000". Five decimals are always present, which matters because a bare "1" would be an
	// integer in the shading language.
	const double x = float(p_value);
	return (x < 0 ? "-" : "") + String::num(x < 0 ? -x : x, 5).pad_decimals(5);
}

// Writes the decimal text of a value ending just before p_end; returns where it starts.
char *decimal_text(char *p_end, int64_t p_value) {
	// Negating as an unsigned number works for the smallest 64-bit value too, which has no
	// positive counterpart in the signed type.
	uint64_t magnitude = p_value < 0 ? 0 - uint64_t(p_value) : uint64_t(p_value);
	char *at = p_end;
	// Digits come out last first, so they are written backwards from the end. The do loop writes a
	// "0" for zero. No terminator is added; the caller knows the end.
	do {
		*--at = char('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude);
	if (p_value < 0) {
		*--at = '-';
	}
	return at;
}

// "n_out5p0": the variable of a port, after its type word and a space when one is given,
// written into r_var. The generator makes several a node, so it is written in one buffer
// rather than joined from pieces, and into the block r_var already holds when no one else
// shares it (the names of the last node's ports, about the same length).
void port_variable_into(String &r_var, const char *p_kind, int p_node, int p_port, const char *p_word = nullptr) {
	// Room to spare: the longest result is a type word of 5 characters and a space, "n_out", two
	// integers of up to 11 characters, a "p" and the terminator, 35 in all. A longer prefix or
	// type word has to be weighed against the 80.
	CharType text[80];
	int len = 0;
	auto put = [&](const char *p_from) {
		for (; *p_from; p_from++) {
			text[len++] = CharType(*p_from);
		}
	};
	auto put_int = [&](int p_value) {
		char digits[24];
		char *end = digits + sizeof(digits);
		for (const char *at = decimal_text(end, p_value); at < end; at++) {
			text[len++] = CharType(*at);
		}
	};
	if (p_word) {
		put(p_word);
		text[len++] = ' ';
	}
	put(p_kind);
	put_int(p_node);
	text[len++] = 'p';
	put_int(p_port);
	// The terminator is part of the length, since String's size includes it.
	text[len++] = 0;
	if (r_var.resize(len) != OK) {
		// If the memory cannot be had, the name is empty rather than half written.
		r_var = String();
		return;
	}
	memcpy(r_var.ptrw(), text, size_t(len) * sizeof(CharType));
}

String port_variable(const char *p_kind, int p_node, int p_port, const char *p_word = nullptr) {
	String var;
	port_variable_into(var, p_kind, p_node, p_port, p_word);
	return var;
}

// The functions' text as it grows: characters with room to spare, so that each append is
// a copy into place instead of a resize of a String. The buffer of a finished generation
// waits for the next one on the same thread, so a large shader's text is not fetched from
// the kernel and returned on every generation.
class CodeText {
public:
	// The text starts out empty even with a reused buffer, because "used" is 0; the old characters
	// are simply overwritten.
	CodeText() { take_spare(); }
	~CodeText() { give_spare(); }
	CodeText(const CodeText &) = delete;
	CodeText &operator=(const CodeText &) = delete;

	size_t length() const { return used; }
	const CharType *chars() const { return data.get(); }

	void append(const char *p_text, size_t p_count) {
		// grow has already counted the characters as used, so each append must fill the place it
		// got completely.
		CharType *dst = grow(p_count);
		// Widened as signed bytes, as String does with 8-bit text.
		const signed char *src = reinterpret_cast<const signed char *>(p_text);
		for (size_t i = 0; i < p_count; i++) {
			dst[i] = CharType(src[i]);
		}
	}
	void append(const char *p_text) { append(p_text, strlen(p_text)); }
	void append(const String &p_text) {
		const size_t count = size_t(p_text.length());
		// An empty String may have no buffer at all, so there is nothing to copy from.
		if (count) {
			memcpy(grow(count), p_text.ptr(), count * sizeof(CharType));
		}
	}
	CodeText &operator+=(const char *p_text) {
		append(p_text);
		return *this;
	}
	CodeText &operator+=(const String &p_text) {
		append(p_text);
		return *this;
	}
	void append_int(int64_t p_value) {
		// Enough for a 64-bit number: at most 19 digits and a sign.
		char digits[24];
		char *end = digits + sizeof(digits);
		char *start = decimal_text(end, p_value);
		append(start, size_t(end - start));
	}

private:
	struct Spare {
		std::unique_ptr<CharType[]> data;
		size_t capacity = 0;
	};
	// One spare buffer a thread. A generation started from inside another (a custom node's
	// script asking for another shader's code) finds none and makes its own.
	static Spare &spare() {
		static thread_local Spare s;
		return s;
	}
	void take_spare() {
		Spare &s = spare();
		data = std::move(s.data);
		capacity = s.capacity;
		// A moved-from pointer is null, so the capacity has to go to 0 with it; a nested CodeText
		// would otherwise believe it had room.
		s.capacity = 0;
	}
	void give_spare() {
		Spare &s = spare();
		// The larger buffer is kept, so a small shader generated in between does not throw away
		// the one a large shader needs. The smaller one is freed with its owner.
		if (capacity > s.capacity) {
			s.data = std::move(data);
			s.capacity = capacity;
		}
	}

	// Returns the place for p_count more characters and counts them as used. The pointer holds
	// until the next call, which may move the buffer.
	CharType *grow(size_t p_count) {
		if (p_count > capacity - used) {
			// At least doubles, so building a long text copies each character a few times at most
			// on average. With 4000 of 4096 used and 5000 wanted, 8192 leaves 4192, which is too
			// little, and 16384 is taken.
			size_t wanted = MAX(capacity * 2, size_t(4096));
			while (wanted - used < p_count) {
				wanted *= 2;
			}
			std::unique_ptr<CharType[]> bigger(new CharType[wanted]);
			if (used) {
				memcpy(bigger.get(), data.get(), used * sizeof(CharType));
			}
			data = std::move(bigger);
			capacity = wanted;
		}
		CharType *at = data.get() + used;
		used += p_count;
		return at;
	}

	std::unique_ptr<CharType[]> data;
	size_t capacity = 0;
	size_t used = 0;
};


uint64_t port_key(int32_t p_node, int32_t p_port) {
	// The node fills the upper half and the port the lower, so sorting the keys sorts by node and
	// then by port. Node 3, port 2 gives 3 * 2^32 + 2 = 12884901890. Going through uint32_t keeps
	// a negative port from spreading its sign into the node's half.
	return (uint64_t(uint32_t(p_node)) << 32) | uint32_t(p_port);
}

// Whether a connected input port receives the output's variable as it is.
bool passes_unconverted(int p_in_type, int p_out_type) {
	// Lets _write_node write the variable's name straight into its reused block. Samplers are
	// excluded because they are passed by another name.
	return p_in_type == p_out_type && p_in_type != VisualShaderNode::PORT_TYPE_SAMPLER && port_type_word(p_in_type);
}

// The text a connected input port receives from an output of another type.
String converted_input(const VisualShaderNode *p_source, int p_in_type, int p_out_type, const String &p_var) {
	using N = VisualShaderNode;
	if (p_in_type == N::PORT_TYPE_SAMPLER && p_out_type == N::PORT_TYPE_SAMPLER) {
		// The getters are reached by their bound names because the source may be an input node, a
		// uniform or a reference. call is not const, hence the cast. A source with neither method
		// gives an empty text.
		VisualShaderNode *source = const_cast<VisualShaderNode *>(p_source);
		if (source->has_method("get_input_real_name")) {
			return source->call("get_input_real_name");
		}
		if (source->has_method("get_uniform_name")) {
			return source->call("get_uniform_name");
		}
		return String();
	}
	if (p_in_type == p_out_type && port_type_word(p_in_type)) {
		return p_var;
	}
	if (p_in_type == N::PORT_TYPE_SCALAR && p_out_type == N::PORT_TYPE_VECTOR) {
		// The mean of the three components, as a dot product with a third each: (0.3, 0.6, 0.9)
		// gives about 0.6.
		return "dot(" + p_var + ", vec3(0.333333, 0.333333, 0.333333))";
	}
	if (p_in_type == N::PORT_TYPE_VECTOR && p_out_type == N::PORT_TYPE_SCALAR) {
		return "vec3(" + p_var + ")";
	}
	if (p_in_type == N::PORT_TYPE_BOOLEAN && p_out_type == N::PORT_TYPE_VECTOR) {
		// True when none of the three components is 0.
		return "all(bvec3(" + p_var + "))";
	}
	if (p_in_type == N::PORT_TYPE_BOOLEAN && p_out_type == N::PORT_TYPE_SCALAR) {
		return p_var + " > 0.0 ? true : false";
	}
	if (p_in_type == N::PORT_TYPE_SCALAR && p_out_type == N::PORT_TYPE_BOOLEAN) {
		return "(" + p_var + " ? 1.0 : 0.0)";
	}
	if (p_in_type == N::PORT_TYPE_VECTOR && p_out_type == N::PORT_TYPE_BOOLEAN) {
		return "vec3(" + p_var + " ? 1.0 : 0.0)";
	}
	// Pairs that is_port_types_compatible refuses, such as vector and transform, arrive here
	// through forced or stored connections. The empty text makes the port look unfed.
	return String();
}

} // namespace

// The working state of one run of _update_shader: the pieces of the shader text, and the index of
// the graph being written. The pieces collect over the three graphs, while the index is filled
// anew for each by _write_function.
struct VisualShader::Generation {
	// Class names the generator treats apart, made once a run.
	const StringName custom_class = "VisualShaderNodeCustom";

	Mode mode = MODE_SPATIAL;
	String global;
	// Text that a class adds once, guarded by class_keys, which is shared by the three graphs: a
	// class used in two of them is still written once.
	String per_class;
	String per_func[TYPE_MAX];
	// The three functions, one after another.
	CodeText func;
	String global_expressions;
	Vector<VisualShaderNode::DefaultTextureParameter> textures;
	std::set<StringName> class_keys;
	// For each function the offset in func just before its closing brace, where the text in
	// per_func is inserted when the pieces are joined.
	size_t insertion_points[TYPE_MAX] = {};
	std::vector<String> input_vars;
	std::vector<String> output_vars;

	// The graph being written, its nodes by position among their ids (which the map keeps
	// sorted), so the walk indexes arrays instead of searching the map.
	std::vector<int32_t> ids;
	std::vector<const NodeEntry *> entries;
	struct Input {
		uint64_t key;
		const Connection *connection;
		// Position of the connection's source node; -1 when the graph has no such node.
		int32_t from;
	};
	// Connections into each input port, by port key; the last connection made into a port
	// wins.
	std::vector<Input> inputs;

	// Positions by id - first id when the ids are compact (as ids handed out one after
	// another are); empty otherwise, and the ids are searched.
	std::vector<int32_t> position_by_id;
	// Index of each node's first input, by position; inputs.size() for a node without any.
	std::vector<size_t> first_input;

	void index_positions() {
		position_by_id.clear();
		if (ids.empty()) {
			return;
		}
		const int64_t range = int64_t(ids.back()) - ids.front() + 1;
		// A direct table is used while it stays within four slots per node plus 64. Ids 0, 2 and 3
		// span 4 slots and qualify; ids 0 and 1000000 would need 1000001 against a limit of 72, so
		// they are searched instead. 64-bit arithmetic keeps the span from overflowing.
		if (range > int64_t(ids.size()) * 4 + 64) {
			return;
		}
		position_by_id.assign(size_t(range), -1);
		for (size_t i = 0; i < ids.size(); i++) {
			position_by_id[size_t(int64_t(ids[i]) - ids.front())] = int32_t(i);
		}
	}
	// Position of a node in ids and entries, or -1. An empty table means either sparse ids or no
	// ids; in both cases the search below gives the right answer and ids.front() is not touched.
	int32_t position_of(int32_t p_id) const {
		if (!position_by_id.empty()) {
			const int64_t at = int64_t(p_id) - ids.front();
			return at >= 0 && at < int64_t(position_by_id.size()) ? position_by_id[size_t(at)] : -1;
		}
		const auto it = std::lower_bound(ids.begin(), ids.end(), p_id);
		return it != ids.end() && *it == p_id ? int32_t(it - ids.begin()) : -1;
	}
	// The inputs are sorted by key, so a node's first key is its smallest: the walk of its
	// ports starts there.
	void index_first_inputs() {
		// The preset value, one past the end, makes input_at report no input for nodes without
		// connections.
		first_input.assign(ids.size(), inputs.size());
		// Running backwards, the last write for a node is its lowest index. The test and decrement
		// in one step let an unsigned index reach 0 without wrapping.
		for (size_t i = inputs.size(); i-- > 0;) {
			const int32_t to = position_of(inputs[i].connection->to_node);
			if (to >= 0) {
				first_input[size_t(to)] = i;
			}
		}
	}
	size_t inputs_of(int32_t p_position) const { return first_input[size_t(p_position)]; }
	// The input into a port, walking forward from r_at; ports are asked in rising order.
	const Input *input_at(size_t &r_at, int32_t p_node, int32_t p_port) const {
		const uint64_t key = port_key(p_node, p_port);
		// The cursor just moves forward, so asking all ports of a node costs one pass over its
		// inputs. With inputs at ports 0 and 2, asking for port 1 stops at the entry of port 2 and
		// returns null; the next question finds it there. Asking in falling order would miss
		// entries.
		while (r_at < inputs.size() && inputs[r_at].key < key) {
			r_at++;
		}
		return r_at < inputs.size() && inputs[r_at].key == key ? &inputs[r_at] : nullptr;
	}
};

// Sorts nodes into the kinds the generator handles specially. NODE_KIND_UNIFORM promises that the
// node really is a VisualShaderNodeUniform, which the static casts in _write_node and
// _update_shader depend on.
VisualShader::NodeKind VisualShader::kind_of(const VisualShaderNode *p_node) {
	if (Object::cast_to<VisualShaderNodeGlobalExpression>(p_node)) {
		return NODE_KIND_GLOBAL_EXPRESSION;
	}
	if (Object::cast_to<VisualShaderNodeUniformRef>(p_node)) {
		return NODE_KIND_UNIFORM_REF;
	}
	if (Object::cast_to<VisualShaderNodeUniform>(p_node)) {
		return NODE_KIND_UNIFORM;
	}
	return NODE_KIND_PLAIN;
}

// Appends one node's text: its globals and class-wide text to their pieces, then, into func, a
// comment, constants for unconnected inputs, output declarations and the node's own code. The
// nodes that feed it must have been written, since their variables are read here.
void VisualShader::_write_node(Generation &p_gen, int p_type, int p_id, const NodeEntry &p_entry,
		size_t p_inputs_from) const {
	const VisualShaderNode *node = p_entry.node.ptr();
	// A global expression's code already stands among the global expressions.
	if (p_entry.kind == NODE_KIND_GLOBAL_EXPRESSION) {
		return;
	}
	const Vector<VisualShaderNode::DefaultTextureParameter> textures = node->get_default_texture_parameters(p_type, p_id);
	for (int i = 0; i < textures.size(); i++) {
		p_gen.textures.push_back(textures[i]);
	}
	const VisualShaderNodeUniform *uniform =
			p_entry.kind == NODE_KIND_UNIFORM ? static_cast<const VisualShaderNodeUniform *>(node) : nullptr;
	// A uniform that a reference names has been declared by _update_shader already; declaring it
	// here again would be a redefinition.
	if (!uniform || !uniform->declared_for_references) {
		p_gen.global += node->generate_global(p_gen.mode, p_type, p_id);
	}

	StringName class_key = node->get_class_name();
	if (class_key == p_gen.custom_class) {
		// Each script is a class of its own.
		Ref<Resource> script = Ref<Resource>::from_variant(Variant(node->get_script()));
		// Two custom nodes with the same script share one key, so the script's global code is
		// written once. The path identifies the script.
		class_key = script.is_valid() ? StringName(script->get_path()) : StringName();
	}
	// insert reports whether the key is new, so lookup and marking are one step. The set lasts for
	// the whole run, across the graphs.
	if (p_gen.class_keys.insert(class_key).second) {
		p_gen.per_class += node->generate_global_per_node(p_gen.mode, p_type, p_id);
		// All three functions get the text now, even those in which no node of this class stands.
		for (int g = 0; g < TYPE_MAX; g++) {
			p_gen.per_func[g] += node->generate_global_per_func(p_gen.mode, g, p_id);
		}
	}

	if (!node->is_code_generated()) {
		return;
	}
	CodeText &func = p_gen.func;
	// A heading such as "// ScalarUniform:3" in front of the node's code, caption and id, for
	// reading the generated text.
	func.append("// ", 3);
	func.append(node->get_caption());
	func.append(":", 1);
	func.append_int(p_id);
	func.append("\n", 1);

	const int input_count = MAX(0, node->get_input_port_count());
	// Reused from node to node (most nodes have a handful of ports), so each name is written into the last node's block when no
	// one else holds it; every port below is given its text or cleared.
	std::vector<String> &input_vars = p_gen.input_vars;
	// Keeps the strings of the previous node, so stale names stand here until the loop below
	// replaces them.
	input_vars.resize(input_count);
	size_t at = p_inputs_from;
	for (int p = 0; p < input_count; p++) {
		if (const Generation::Input *in = p_gen.input_at(at, p_id, p)) {
			// The source node is missing from the graph, so there is no variable to read and the
			// port gets no text.
			if (in->from >= 0) {
				const Connection *c = in->connection;
				const VisualShaderNode *from = p_gen.entries[in->from]->node.ptr();
				const int in_type = node->get_input_port_type(p);
				const int out_type = from->get_output_port_type(c->from_port);
				// Equal types need just the name, such as n_out4p0; unequal ones an expression
				// around it, for instance vec3(n_out4p0) for a scalar that feeds a vector.
				if (passes_unconverted(in_type, out_type)) {
					port_variable_into(input_vars[p], "n_out", c->from_node, c->from_port);
				} else {
					input_vars[p] = converted_input(from, in_type, out_type, port_variable("n_out", c->from_node, c->from_port));
				}
			} else {
				input_vars[p] = String();
			}
			continue;
		}
		String &var = input_vars[p];
		// Empty text tells generate_code that nothing feeds the port.
		if (!node->is_generate_input_var(p)) {
			var = String();
			continue;
		}
		const Variant value = node->get_input_port_default_value(p);
		port_variable_into(var, "n_in", p_id, p);
		switch (value.get_type()) {
			case Variant::INT:
			case Variant::REAL:
				// The constant is declared in front of the node's code: port 1 of node 4 with the
				// default 0.5 gives "float n_in4p1 = 0.50000;". An integer default is written as a
				// float as well, since the ports have no integer type.
				func += "\tfloat " + var + " = " + fixed5(real_t(value)) + ";\n";
				break;
			case Variant::BOOL:
				func += "\tbool " + var + " = " + (bool(value) ? "true" : "false") + ";\n";
				break;
			case Variant::VECTOR3: {
				const Vector3 v = value;
				func += "\tvec3 " + var + " = vec3(" + fixed5(v.x) + ", " + fixed5(v.y) + ", " + fixed5(v.z) + ");\n";
			} break;
			case Variant::TRANSFORM: {
				const Transform xf = value;
				func += "\tmat4 " + var + " = mat4(";
				// Columns of the basis, then the origin.
				for (int col = 0; col < 3; col++) {
					func += "vec4(" + fixed5(xf.basis.elements[0][col]) + ", " + fixed5(xf.basis.elements[1][col]) +
							", " + fixed5(xf.basis.elements[2][col]) + ", 0.0), ";
				}
				func += "vec4(" + fixed5(xf.origin.x) + ", " + fixed5(xf.origin.y) + ", " + fixed5(xf.origin.z) +
						", 1.0));\n";
			} break;
			default:
				// No default was stored, or one of a type without a shader form. Nothing is
				// declared, so the name must not be used and is cleared.
				var = String();
				continue;
		}
	}

	const int output_count = MAX(0, node->get_output_port_count());
	std::vector<String> &output_vars = p_gen.output_vars;
	output_vars.resize(output_count);
	const bool inline_declarations = node->get_inline_output_declarations();
	for (int q = 0; q < output_count; q++) {
		String &var = output_vars[q];
		const int type = node->get_output_port_type(q);
		if (type == VisualShaderNode::PORT_TYPE_SAMPLER) {
			if (inline_declarations) {
				// Samplers get no variable. The array still needs an element, because
				// generate_code addresses the outputs by port number.
				var = String();
			} else {
				port_variable_into(var, "n_out", p_id, q);
			}
			continue;
		}
		const char *word = port_type_word(type);
		if (!word) {
			var = String();
			continue;
		}
		if (inline_declarations) {
			// The text includes the type, "vec3 n_out5p0", so the assignment in the node's code is
			// the declaration at the same time. Such a node has to assign each output exactly once
			// and outside inner blocks; other nodes read the name without the type.
			port_variable_into(var, "n_out", p_id, q, word);
		} else {
			port_variable_into(var, "n_out", p_id, q);
			// Declared on a line of its own, so the node may assign the variable inside a block or
			// more than once.
			func += "\t";
			func += word;
			func += " ";
			func += var;
			func += ";\n";
		}
	}

	// The pointers reach into the reused vectors and are good for this call alone; the next node
	// rewrites them.
	func += node->generate_code(p_gen.mode, p_type, p_id, input_vars.data(), output_vars.data(), false);
	func += "\n";
}

// Writes one function in three steps: it indexes the graph's nodes, sorts its connections by the
// port they enter, and then walks back from the output node. Nodes that do not lead to the output
// are not written.
void VisualShader::_write_function(Generation &p_gen, int p_type) const {
	const Graph &g = graph[p_type];
	p_gen.ids.clear();
	p_gen.entries.clear();
	p_gen.ids.reserve(g.nodes.size());
	p_gen.entries.reserve(g.nodes.size());
	for (const auto &entry : g.nodes) {
		p_gen.ids.push_back(entry.first);
		p_gen.entries.push_back(&entry.second);
	}
	// Must come before the inputs are gathered, which look up each source's position.
	p_gen.index_positions();
	p_gen.inputs.clear();
	p_gen.inputs.reserve(g.connections.size());
	for (const Connection &c : g.connections) {
		p_gen.inputs.push_back({ port_key(c.to_node, c.to_port), &c, p_gen.position_of(c.from_node) });
	}
	// Stable, so that among connections into one port the last made comes last and wins.
	std::stable_sort(p_gen.inputs.begin(), p_gen.inputs.end(),
			[](const Generation::Input &a, const Generation::Input &b) { return a.key < b.key; });
	// Squeezes the sorted list in place to one entry per port. Of equal neighbours the last is
	// kept: for the keys a, a, b the second a and b stay, so the connection made last into port a
	// is the one used.
	size_t kept = 0;
	for (size_t i = 0; i < p_gen.inputs.size(); i++) {
		if (i + 1 < p_gen.inputs.size() && p_gen.inputs[i + 1].key == p_gen.inputs[i].key) {
			continue;
		}
		p_gen.inputs[kept++] = p_gen.inputs[i];
	}
	p_gen.inputs.resize(kept);
	// After the squeeze, since the indices it records refer to the shortened list.
	p_gen.index_first_inputs();

	p_gen.func += "\nvoid ";
	p_gen.func += GRAPH_WORDS[p_type];
	p_gen.func += "() {\n";

	// Depth first from the output node, sources in port order, each node written after
	// everything that feeds it. An explicit stack keeps long chains off the call stack,
	// and the in-progress mark stops a cycle (possible in a stored file) from looping.
	enum : uint8_t { UNSEEN = 0, IN_PROGRESS = 1, DONE = 2 };
	// One mark per node, by position. DONE keeps a node that feeds several others from being
	// written twice.
	std::vector<uint8_t> marks(p_gen.ids.size(), UNSEEN);
	struct Frame {
		int32_t id;
		int32_t position;
		int next_port;
		int port_count;
		// Two copies of the same start: input_at advances while the walk visits the ports, and
		// inputs_from stays, so that _write_node can begin again at the first input.
		size_t inputs_from;
		size_t input_at;
	};
	std::vector<Frame> stack;
	auto push = [&](int32_t p_id, int32_t p_position) {
		const size_t from = p_gen.inputs_of(p_position);
		stack.push_back({ p_id, p_position, 0, p_gen.entries[p_position]->node->get_input_port_count(), from, from });
		marks[p_position] = IN_PROGRESS;
	};
	const int32_t output = p_gen.position_of(NODE_ID_OUTPUT);
	if (output >= 0) {
		push(NODE_ID_OUTPUT, output);
	}
	while (!stack.empty()) {
		// A reference into the stack, which push may move in memory. That is why the loop
		// continues right after a push and a finished frame is copied before it is popped.
		Frame &top = stack.back();
		if (top.next_port < top.port_count) {
			// Advanced before the source is visited, so on returning to this frame the walk goes
			// on with the next port.
			const int port = top.next_port++;
			const Generation::Input *in = p_gen.input_at(top.input_at, top.id, port);
			if (!in || in->from < 0) {
				continue;
			}
			const uint8_t mark = marks[in->from];
			if (mark == DONE) {
				continue;
			}
			if (mark == IN_PROGRESS) {
				ERR_PRINT("The " + String(GRAPH_WORDS[p_type]) + " graph has a cycle: the connection from node " +
						String::from_int64(in->connection->from_node) + " into port " + String::from_int64(port) +
						" of node " + String::from_int64(top.id) + " is skipped.");
				continue;
			}
			push(in->connection->from_node, in->from);
			continue;
		}
		const Frame done = top;
		stack.pop_back();
		// Reached when the ports are used up, so the sources stand in the text already. In a chain
		// 4 to 3 to the output, the frames are pushed as output, 3, 4 and written as 4, 3, output.
		_write_node(p_gen, p_type, done.id, *p_gen.entries[done.position], done.inputs_from);
		marks[done.position] = DONE;
	}

	// Taken before the brace is added, so text inserted here still belongs to the function.
	p_gen.insertion_points[p_type] = p_gen.func.length();
	p_gen.func += "}\n";
}

// Rebuilds the shader text when it is marked stale. It is const because reading the code may
// trigger it; the results go into mutable fields and through a const_cast at the end.
void VisualShader::_update_shader() const {
	if (!code_stale) {
		return;
	}
	// Cleared at the start, so a change signalled during the run marks the text stale again
	// instead of being lost.
	code_stale = false;

	Generation gen;
	gen.mode = shader_mode;
	gen.global = String("shader_type ") + MODE_WORDS[shader_mode] + ";\n";

	const Vector<StringName> &names = render_mode_names(shader_mode);
	String list;
	auto append = [&list](const String &p_name) {
		if (!list.empty()) {
			list += ", ";
		}
		list += p_name;
	};
	for (const RenderModePrefix *p = RENDER_MODE_PREFIXES; p->prefix; p++) {
		if (p->mode != shader_mode) {
			continue;
		}
		const auto chosen = modes.find(p->prefix);
		// "specular" is written even without a stored choice, with index 0 and thus the first
		// specular mode of the table. The other groups stay out of the text until something is
		// chosen.
		const bool always = shader_mode == MODE_SPATIAL && String(p->prefix) == "specular";
		if (chosen == modes.end() && !always) {
			continue;
		}
		const int index = chosen == modes.end() ? 0 : chosen->second;
		int count = 0;
		for (int i = 0; i < names.size(); i++) {
			const String name = names[i];
			if (!name.begins_with(p->prefix)) {
				continue;
			}
			// The stored number counts the names with this prefix: 2 takes the third of them. A
			// number beyond the last one matches nothing, and the group is left out.
			if (count == index) {
				append(name);
				break;
			}
			count++;
		}
	}
	for (int i = 0; i < names.size(); i++) {
		// Goes through the table's names and not through the flags, so a stored flag the mode does
		// not know is left out, and the order is fixed.
		if (flags.has(names[i])) {
			append(names[i]);
		}
	}
	if (!list.empty()) {
		gen.global += "render_mode " + list + ";\n\n";
	}

	// Global expressions, uniforms and the names uniform references read, over the whole
	// of every graph: they count whether or not the walk reaches them.
	int expression_count = 0;
	std::set<String> referenced;
	std::vector<std::pair<int, VisualShaderNodeUniform *>> uniforms;
	for (int t = 0; t < TYPE_MAX; t++) {
		for (const auto &entry : graph[t].nodes) {
			VisualShaderNode *node = entry.second.node.ptr();
			if (entry.second.kind == NODE_KIND_GLOBAL_EXPRESSION) {
				String expression = "// " + node->get_caption() + ":" + String::from_int64(expression_count++) + "\n";
				// The id -1 says that the text is asked for outside the walk, for no particular
				// place in a function.
				expression += node->generate_global(shader_mode, t, -1);
				// Indents the lines behind the first by one tab.
				expression = expression.replace("\n", "\n\t");
				gen.global_expressions += expression + "\n";
			} else if (entry.second.kind == NODE_KIND_UNIFORM_REF) {
				referenced.insert(node->call("get_uniform_name"));
			} else if (entry.second.kind == NODE_KIND_UNIFORM) {
				// Collected for a second pass, since a reference in a later graph can name a
				// uniform found earlier.
				uniforms.push_back({ t, static_cast<VisualShaderNodeUniform *>(node) });
			}
		}
	}
	for (const auto &entry : uniforms) {
		VisualShaderNodeUniform *uniform = entry.second;
		// Settled for each uniform before _write_function runs, because _write_node reads it. A
		// referenced uniform is declared here even if the walk does not reach it, as the reference
		// reads it by name.
		uniform->declared_for_references = referenced.count(uniform->get_uniform_name()) != 0;
		if (uniform->declared_for_references) {
			gen.global += uniform->generate_global(shader_mode, entry.first, -1);
		}
	}

	for (int t = 0; t < TYPE_MAX; t++) {
		_write_function(gen, t);
	}
	// Added after the functions were written, since their nodes were still appending uniform
	// declarations to the global text.
	gen.global += "\n\n";

	// The pieces in order, each function's per-function globals at its insertion point,
	// copied once into a text of their summed length.
	struct Piece {
		const CharType *chars;
		int64_t count;
	};
	std::vector<Piece> pieces;
	auto piece = [&pieces](const CharType *p_chars, size_t p_from, size_t p_to) {
		if (p_to > p_from) {
			// A piece is a bare pointer into the strings of gen, so none of them may be changed
			// before the copy below is done.
			pieces.push_back({ p_chars + p_from, int64_t(p_to - p_from) });
		}
	};
	auto whole = [&piece](const String &p_text) { piece(p_text.ptr(), 0, size_t(p_text.length())); };
	whole(gen.global);
	whole(gen.per_class);
	whole(gen.global_expressions);
	size_t from = 0;
	for (int t = 0; t < TYPE_MAX; t++) {
		// With insertion points at 100, 200 and 300 and 302 characters in all, the pieces are 0 to
		// 100, the first extra text, 100 to 200, the second, 200 to 300, the third, and the last
		// closing brace and newline.
		piece(gen.func.chars(), from, gen.insertion_points[t]);
		whole(gen.per_func[t]);
		from = gen.insertion_points[t];
	}
	piece(gen.func.chars(), from, gen.func.length());
	int64_t total = 0;
	for (const Piece &p : pieces) {
		total += p.count;
	}
	String final_code;
	// The sum is kept in 64 bits and tested together with the terminator, because a String's size
	// is an int.
	ERR_FAIL_COND(total + 1 > INT32_MAX);
	if (total > 0) {
		ERR_FAIL_COND(final_code.resize(int(total) + 1) != OK);
		CharType *dst = final_code.ptrw();
		for (const Piece &p : pieces) {
			if (p.count > 0) {
				memcpy(dst, p.chars, size_t(p.count) * sizeof(CharType));
				dst += p.count;
			}
		}
		*dst = 0;
	}

	VisualShader *self = const_cast<VisualShader *>(this);
	self->set_code(final_code);
	std::vector<StringName> texture_params;
	for (int i = 0; i < gen.textures.size(); i++) {
		// The textures of the nodes that were written become the shader's defaults; their names
		// are remembered to compare with the next run.
		self->set_default_texture_param(gen.textures[i].name, gen.textures[i].texture);
		texture_params.push_back(gen.textures[i].name);
	}
	// A removed node's default would otherwise stay in the table, holding its texture.
	for (const StringName &name : generated_texture_params) {
		if (std::find(texture_params.begin(), texture_params.end(), name) == texture_params.end()) {
			// An empty reference removes the default of a name the previous run had set and this
			// one did not.
			self->set_default_texture_param(name, Ref<Resource>());
		}
	}
	generated_texture_params.swap(texture_params);
	// Announced only when the text differs from the last one, so an edit without effect on it does
	// not make users of the shader update.
	if (final_code != previous_code) {
		self->emit_changed();
		previous_code = final_code;
	}
}
