/*
 * Fills the lookup tables that say what a shader of each mode may contain. All the work happens in
 * the constructor: for each mode it registers the functions with their variables and discard
 * permission, then appends the render mode names, and last it records the shader type names. The
 * same variable name can differ in type or access between modes and functions, so a lookup needs
 * mode, function and name together. Readers reach the finished table through the singleton
 * pointer, which the destructor takes back.
 */
#include "servers/visual/shader_builtin_table.h"

#include "servers/visual_server.h"

// Does not own the table; it is null before construction and after the current instance is
// destroyed.
ShaderBuiltinTable *ShaderBuiltinTable::singleton = nullptr;

// Stores one variable under its interned name. Indexing the map creates a missing entry and
// overwrites an existing one, so a name added twice to the same function keeps the later type and
// flag. Leaving out the last argument makes the variable writable: add(function, "UV", TYPE_VEC2)
// stores type 14 with constant false.
void ShaderBuiltinTable::add(ShaderFunctionInfo &r_function, const char *p_name, DataType p_type, bool p_constant) {
	ShaderBuiltinInfo info;
	info.type = p_type;
	info.constant = p_constant;
	r_function.built_ins[StringName(p_name)] = info;
}

// The singleton is set before the tables are filled, so nothing should read through it until the
// constructor has returned. The nested blocks limit each function reference to its own block,
// which keeps an entry from landing in the wrong function.
ShaderBuiltinTable::ShaderBuiltinTable() {
	singleton = this;

	// spatial
	{
		// Indexing creates the mode's entry on first use. The enum value becomes the int key that
		// get_functions and get_modes look up.
		ShaderModeInfo &mode = shader_modes[VS::SHADER_SPATIAL];
		{
			// WORLD_MATRIX, PROJECTION_MATRIX and MODELVIEW_MATRIX are writable here, while the
			// camera matrices and the inverse projection are read-only. In the fragment function
			// the first two become read-only and MODELVIEW_MATRIX is not offered.
			ShaderFunctionInfo &function = mode.functions[StringName("vertex")];
			add(function, "VERTEX", TYPE_VEC3);
			add(function, "NORMAL", TYPE_VEC3);
			add(function, "TANGENT", TYPE_VEC3);
			add(function, "BINORMAL", TYPE_VEC3);
			add(function, "POSITION", TYPE_VEC4);
			add(function, "UV", TYPE_VEC2);
			add(function, "UV2", TYPE_VEC2);
			add(function, "COLOR", TYPE_VEC4);
			add(function, "POINT_SIZE", TYPE_FLOAT);
			add(function, "INSTANCE_ID", TYPE_INT, true);
			add(function, "INSTANCE_CUSTOM", TYPE_VEC4, true);
			add(function, "ROUGHNESS", TYPE_FLOAT);
			add(function, "WORLD_MATRIX", TYPE_MAT4);
			add(function, "INV_CAMERA_MATRIX", TYPE_MAT4, true);
			add(function, "CAMERA_MATRIX", TYPE_MAT4, true);
			add(function, "PROJECTION_MATRIX", TYPE_MAT4);
			add(function, "MODELVIEW_MATRIX", TYPE_MAT4);
			add(function, "INV_PROJECTION_MATRIX", TYPE_MAT4, true);
			add(function, "TIME", TYPE_FLOAT, true);
			add(function, "VIEW_INDEX", TYPE_INT, true);
			add(function, "VIEW_MONO_LEFT", TYPE_INT, true);
			add(function, "VIEW_RIGHT", TYPE_INT, true);
			add(function, "VIEWPORT_SIZE", TYPE_VEC2, true);
			add(function, "OUTPUT_IS_SRGB", TYPE_BOOL, true);
			// Discarding drops a fragment, and at the vertex stage there is none to drop.
			function.can_discard = false;
		}
		{
			// VERTEX, UV, UV2 and COLOR were writable in the vertex function and are read-only
			// from here on, whereas NORMAL, TANGENT and BINORMAL stay writable. The surface
			// properties, such as ALBEDO and METALLIC, are writable because this function is where
			// a shader sets them.
			ShaderFunctionInfo &function = mode.functions[StringName("fragment")];
			add(function, "VERTEX", TYPE_VEC3, true);
			add(function, "FRAGCOORD", TYPE_VEC4, true);
			add(function, "FRONT_FACING", TYPE_BOOL, true);
			add(function, "NORMAL", TYPE_VEC3);
			add(function, "TANGENT", TYPE_VEC3);
			add(function, "BINORMAL", TYPE_VEC3);
			add(function, "VIEW", TYPE_VEC3, true);
			add(function, "NORMALMAP", TYPE_VEC3);
			add(function, "NORMALMAP_DEPTH", TYPE_FLOAT);
			add(function, "UV", TYPE_VEC2, true);
			add(function, "UV2", TYPE_VEC2, true);
			add(function, "COLOR", TYPE_VEC4, true);
			add(function, "ALBEDO", TYPE_VEC3);
			add(function, "ALPHA", TYPE_FLOAT);
			add(function, "METALLIC", TYPE_FLOAT);
			add(function, "SPECULAR", TYPE_FLOAT);
			add(function, "ROUGHNESS", TYPE_FLOAT);
			add(function, "RIM", TYPE_FLOAT);
			add(function, "RIM_TINT", TYPE_FLOAT);
			add(function, "CLEARCOAT", TYPE_FLOAT);
			add(function, "CLEARCOAT_GLOSS", TYPE_FLOAT);
			add(function, "ANISOTROPY", TYPE_FLOAT);
			add(function, "ANISOTROPY_FLOW", TYPE_VEC2);
			add(function, "SSS_STRENGTH", TYPE_FLOAT);
			add(function, "TRANSMISSION", TYPE_VEC3);
			add(function, "AO", TYPE_FLOAT);
			add(function, "AO_LIGHT_AFFECT", TYPE_FLOAT);
			add(function, "EMISSION", TYPE_VEC3);
			add(function, "SCREEN_TEXTURE", TYPE_SAMPLER2D);
			add(function, "DEPTH_TEXTURE", TYPE_SAMPLER2D);
			add(function, "DEPTH", TYPE_FLOAT);
			add(function, "SCREEN_UV", TYPE_VEC2);
			add(function, "POINT_COORD", TYPE_VEC2, true);
			add(function, "ALPHA_SCISSOR", TYPE_FLOAT);
			add(function, "VIEW_INDEX", TYPE_INT, true);
			add(function, "VIEW_MONO_LEFT", TYPE_INT, true);
			add(function, "VIEW_RIGHT", TYPE_INT, true);
			add(function, "OUTPUT_IS_SRGB", TYPE_BOOL, true);
			add(function, "WORLD_MATRIX", TYPE_MAT4, true);
			add(function, "INV_CAMERA_MATRIX", TYPE_MAT4, true);
			add(function, "CAMERA_MATRIX", TYPE_MAT4, true);
			add(function, "PROJECTION_MATRIX", TYPE_MAT4, true);
			add(function, "INV_PROJECTION_MATRIX", TYPE_MAT4, true);
			add(function, "TIME", TYPE_FLOAT, true);
			add(function, "VIEWPORT_SIZE", TYPE_VEC2, true);
			function.can_discard = true;
		}
		{
			// A light function delivers its result through DIFFUSE_LIGHT, SPECULAR_LIGHT and
			// ALPHA, the only writable entries. ALBEDO, TRANSMISSION, METALLIC and ROUGHNESS
			// change from writable in the fragment function to read-only here.
			ShaderFunctionInfo &function = mode.functions[StringName("light")];
			add(function, "WORLD_MATRIX", TYPE_MAT4, true);
			add(function, "INV_CAMERA_MATRIX", TYPE_MAT4, true);
			add(function, "CAMERA_MATRIX", TYPE_MAT4, true);
			add(function, "PROJECTION_MATRIX", TYPE_MAT4, true);
			add(function, "INV_PROJECTION_MATRIX", TYPE_MAT4, true);
			add(function, "TIME", TYPE_FLOAT, true);
			add(function, "VIEWPORT_SIZE", TYPE_VEC2, true);
			add(function, "FRAGCOORD", TYPE_VEC4, true);
			add(function, "NORMAL", TYPE_VEC3, true);
			add(function, "UV", TYPE_VEC2, true);
			add(function, "UV2", TYPE_VEC2, true);
			add(function, "VIEW", TYPE_VEC3, true);
			add(function, "LIGHT", TYPE_VEC3, true);
			add(function, "LIGHT_COLOR", TYPE_VEC3, true);
			add(function, "ATTENUATION", TYPE_VEC3, true);
			add(function, "ALBEDO", TYPE_VEC3, true);
			add(function, "TRANSMISSION", TYPE_VEC3, true);
			add(function, "METALLIC", TYPE_FLOAT, true);
			add(function, "ROUGHNESS", TYPE_FLOAT, true);
			add(function, "DIFFUSE_LIGHT", TYPE_VEC3);
			add(function, "SPECULAR_LIGHT", TYPE_VEC3);
			add(function, "OUTPUT_IS_SRGB", TYPE_BOOL, true);
			add(function, "ALPHA", TYPE_FLOAT);
			function.can_discard = true;
		}
		// The order of these calls is the order in which get_modes returns the names, so a new
		// name belongs where users should see it. The vector does not filter duplicates. Names
		// with a common prefix, such as blend_ or cull_, are alternatives to one another, but the
		// table does not record that.
		mode.modes.push_back(StringName("blend_mix"));
		mode.modes.push_back(StringName("blend_add"));
		mode.modes.push_back(StringName("blend_sub"));
		mode.modes.push_back(StringName("blend_mul"));
		mode.modes.push_back(StringName("depth_draw_opaque"));
		mode.modes.push_back(StringName("depth_draw_always"));
		mode.modes.push_back(StringName("depth_draw_never"));
		mode.modes.push_back(StringName("depth_draw_alpha_prepass"));
		mode.modes.push_back(StringName("depth_test_disable"));
		mode.modes.push_back(StringName("cull_back"));
		mode.modes.push_back(StringName("cull_front"));
		mode.modes.push_back(StringName("cull_disabled"));
		mode.modes.push_back(StringName("unshaded"));
		mode.modes.push_back(StringName("diffuse_lambert"));
		mode.modes.push_back(StringName("diffuse_lambert_wrap"));
		mode.modes.push_back(StringName("diffuse_oren_nayar"));
		mode.modes.push_back(StringName("diffuse_burley"));
		mode.modes.push_back(StringName("diffuse_toon"));
		mode.modes.push_back(StringName("specular_schlick_ggx"));
		mode.modes.push_back(StringName("specular_blinn"));
		mode.modes.push_back(StringName("specular_phong"));
		mode.modes.push_back(StringName("specular_toon"));
		mode.modes.push_back(StringName("specular_disabled"));
		mode.modes.push_back(StringName("skip_vertex_transform"));
		mode.modes.push_back(StringName("world_vertex_coords"));
		mode.modes.push_back(StringName("ensure_correct_normals"));
		mode.modes.push_back(StringName("shadows_disabled"));
		mode.modes.push_back(StringName("ambient_light_disabled"));
		mode.modes.push_back(StringName("shadow_to_opacity"));
		mode.modes.push_back(StringName("vertex_lighting"));
	}

	// canvas item
	{
		// Uses the same three function names as the spatial mode, but they live in this mode's own
		// map and share nothing with it.
		ShaderModeInfo &mode = shader_modes[VS::SHADER_CANVAS_ITEM];
		{
			// VERTEX is a vec2 here and a vec3 in the spatial mode. WORLD_MATRIX is read-only
			// here, though the spatial vertex function may write it.
			ShaderFunctionInfo &function = mode.functions[StringName("vertex")];
			add(function, "VERTEX", TYPE_VEC2);
			add(function, "UV", TYPE_VEC2);
			add(function, "COLOR", TYPE_VEC4);
			// Writable only in this function; the fragment and light functions below register it
			// as read-only.
			add(function, "MODULATE", TYPE_VEC4);
			add(function, "POINT_SIZE", TYPE_FLOAT);
			add(function, "WORLD_MATRIX", TYPE_MAT4, true);
			add(function, "PROJECTION_MATRIX", TYPE_MAT4, true);
			add(function, "EXTRA_MATRIX", TYPE_MAT4, true);
			add(function, "TIME", TYPE_FLOAT, true);
			add(function, "INSTANCE_CUSTOM", TYPE_VEC4, true);
			add(function, "AT_LIGHT_PASS", TYPE_BOOL, true);
			add(function, "TEXTURE_PIXEL_SIZE", TYPE_VEC2, true);
			function.can_discard = false;
		}
		{
			// There is no ALBEDO or ALPHA in this mode: a shader writes colour and opacity
			// together through the vec4 COLOR. Besides that, only NORMAL, NORMALMAP and
			// NORMALMAP_DEPTH can be assigned.
			ShaderFunctionInfo &function = mode.functions[StringName("fragment")];
			add(function, "FRAGCOORD", TYPE_VEC4, true);
			add(function, "NORMAL", TYPE_VEC3);
			add(function, "NORMALMAP", TYPE_VEC3);
			add(function, "NORMALMAP_DEPTH", TYPE_FLOAT);
			add(function, "UV", TYPE_VEC2, true);
			add(function, "COLOR", TYPE_VEC4);
			add(function, "MODULATE", TYPE_VEC4, true);
			add(function, "TEXTURE", TYPE_SAMPLER2D, true);
			add(function, "TEXTURE_PIXEL_SIZE", TYPE_VEC2, true);
			add(function, "NORMAL_TEXTURE", TYPE_SAMPLER2D, true);
			add(function, "SCREEN_UV", TYPE_VEC2, true);
			add(function, "SCREEN_PIXEL_SIZE", TYPE_VEC2, true);
			add(function, "POINT_COORD", TYPE_VEC2, true);
			add(function, "TIME", TYPE_FLOAT, true);
			add(function, "AT_LIGHT_PASS", TYPE_BOOL, true);
			add(function, "SCREEN_TEXTURE", TYPE_SAMPLER2D, true);
			function.can_discard = true;
		}
		{
			// Here a shader may change the light itself, so its vector, height and colour are
			// writable, as are the shadow's vector and colour. LIGHT is a writable vec4, while in
			// the spatial light function the same name is a read-only vec3.
			ShaderFunctionInfo &function = mode.functions[StringName("light")];
			add(function, "FRAGCOORD", TYPE_VEC4, true);
			add(function, "NORMAL", TYPE_VEC3, true);
			add(function, "UV", TYPE_VEC2, true);
			add(function, "COLOR", TYPE_VEC4, true);
			add(function, "MODULATE", TYPE_VEC4, true);
			add(function, "TEXTURE", TYPE_SAMPLER2D, true);
			add(function, "TEXTURE_PIXEL_SIZE", TYPE_VEC2, true);
			add(function, "SCREEN_UV", TYPE_VEC2, true);
			add(function, "LIGHT_VEC", TYPE_VEC2);
			add(function, "SHADOW_VEC", TYPE_VEC2);
			add(function, "LIGHT_HEIGHT", TYPE_FLOAT);
			add(function, "LIGHT_COLOR", TYPE_VEC4);
			add(function, "LIGHT_UV", TYPE_VEC2, true);
			add(function, "LIGHT", TYPE_VEC4);
			add(function, "SHADOW_COLOR", TYPE_VEC4);
			add(function, "POINT_COORD", TYPE_VEC2, true);
			add(function, "TIME", TYPE_FLOAT, true);
			function.can_discard = true;
		}
		// The four blend modes shared with the spatial list are repeated because each mode keeps
		// its own list. blend_premul_alpha, blend_disabled and light_only are offered in this mode
		// alone.
		mode.modes.push_back(StringName("skip_vertex_transform"));
		mode.modes.push_back(StringName("blend_mix"));
		mode.modes.push_back(StringName("blend_add"));
		mode.modes.push_back(StringName("blend_sub"));
		mode.modes.push_back(StringName("blend_mul"));
		mode.modes.push_back(StringName("blend_premul_alpha"));
		mode.modes.push_back(StringName("blend_disabled"));
		mode.modes.push_back(StringName("unshaded"));
		mode.modes.push_back(StringName("light_only"));
	}

	// particles
	{
		// Particles have a single function, named vertex like the others, but with a different set
		// of variables.
		ShaderModeInfo &mode = shader_modes[VS::SHADER_PARTICLES];
		{
			// The writable entries are the particle's own state: colour, velocity, mass, active
			// flag, custom data and transform. Timing, numbering, the restart flag, the seed and
			// the emission transform are inputs.
			ShaderFunctionInfo &function = mode.functions[StringName("vertex")];
			add(function, "COLOR", TYPE_VEC4);
			add(function, "VELOCITY", TYPE_VEC3);
			add(function, "MASS", TYPE_FLOAT);
			add(function, "ACTIVE", TYPE_BOOL);
			add(function, "RESTART", TYPE_BOOL, true);
			add(function, "CUSTOM", TYPE_VEC4);
			add(function, "TRANSFORM", TYPE_MAT4);
			add(function, "TIME", TYPE_FLOAT, true);
			add(function, "LIFETIME", TYPE_FLOAT, true);
			add(function, "DELTA", TYPE_FLOAT, true);
			// NUMBER and RANDOM_SEED are the only unsigned built-ins in the table. INDEX below is
			// signed, so an expression using both mixes the two integer types.
			add(function, "NUMBER", TYPE_UINT, true);
			add(function, "INDEX", TYPE_INT, true);
			add(function, "EMISSION_TRANSFORM", TYPE_MAT4, true);
			add(function, "RANDOM_SEED", TYPE_UINT, true);
			function.can_discard = false;
		}
		mode.modes.push_back(StringName("disable_force"));
		mode.modes.push_back(StringName("disable_velocity"));
		mode.modes.push_back(StringName("keep_data"));
	}

	// This set is filled separately from shader_modes, so a new mode needs an entry in both. Being
	// a set, it ignores a repeated insert and does not keep this order.
	shader_types.insert("spatial");
	shader_types.insert("canvas_item");
	shader_types.insert("particles");
}

// The pointer is cleared only if it still names this instance. If a second table has been built
// meanwhile, destroying the first leaves the second one reachable.
ShaderBuiltinTable::~ShaderBuiltinTable() {
	shader_types.clear();
	shader_modes.clear();
	if (singleton == this) {
		singleton = nullptr;
	}
}
