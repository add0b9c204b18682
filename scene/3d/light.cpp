/*
 * Keeps the settings of a light in the node and mirrors them to a light object on the visual
 * server. The Light constructor creates the server object for its type, attaches it to the node's
 * instance and sends the starting values through the setters; DirectionalLight and OmniLight then
 * add their own. The parameter, colour and shadow setters store first and forward only when a
 * server exists, so get_param and get_aabb work from the node's copy alone. Properties are
 * registered from tables that add_properties walks, and many of them share set_param and
 * get_param, told apart by an index.
 */
#include "scene/3d/light.h"

#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"

namespace {

// Fetched at each use and null when no server is running, which is why the callers test the result
// before using it.
VisualServer *vs() {
	return VisualServer::get_singleton();
}

// Shown nowhere, still stored and readable.
const uint32_t usage_hidden = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;

// One row of a property table. The index is handed to the shared accessors set_param and get_param
// to pick the parameter; rows whose setter takes just a value carry -1.
struct Property {
	Variant::Type type;
	const char *name; // null: a group from the group list
	PropertyHint hint;
	const char *hint_string;
	const char *setter;
	const char *getter;
	int index;
};

// The heading and name prefix that one marker row in a property table stands for.
struct Group {
	const char *name;
	const char *prefix;
};

// Registers the rows in table order. A row without a name takes the next entry of p_groups, and
// the named rows after it follow that group. The group array carries no count, so it must hold at
// least as many entries as the table has marker rows: Light has four of each, the other kinds one.
void add_properties(const StringName &p_class, const Property *p_properties, size_t p_count, const Group *p_groups) {
	int group = 0;
	for (size_t i = 0; i < p_count; i++) {
		const Property &p = p_properties[i];
		if (!p.name) {
			ClassDB::add_property_group(p_class, p_groups[group].name, p_groups[group].prefix);
			group++;
			continue;
		}
		ClassDB::add_property(p_class, PropertyInfo(p.type, p.name, p.hint, p.hint_string), p.setter, p.getter, p.index);
	}
}

// The marker row for add_properties. Only its null name is read; the other fields just fill the
// struct.
const Property group_start = { Variant::NIL, nullptr, PROPERTY_HINT_NONE, "", "", "", -1 };

} // namespace

// ---- Light ----

Light::Light(VS::LightType p_type) :
		type(p_type) {
	// Without a server the light handle is left as it was declared, and the setters called below
	// fill in only the node's own copies.
	if (vs()) {
		switch (p_type) {
			case VS::LIGHT_DIRECTIONAL:
				light = vs()->directional_light_create();
				break;
			case VS::LIGHT_OMNI:
				light = vs()->omni_light_create();
				break;
			case VS::LIGHT_SPOT:
				light = vs()->spot_light_create();
				break;
		}
		// The node's own recorded base stays empty: the light is the instance's base only.
		vs()->instance_set_base(get_instance(), light);
	}

	// These calls must stay after the creation above, because each setter also sends its value to
	// the server's light. The mask has all 32 bits set, so a new light starts with no layer
	// excluded.
	set_color(Color(1, 1, 1, 1));
	set_shadow(false);
	set_negative(false);
	set_cull_mask(0xFFFFFFFF);

	// The position in this list is the Param value, so a change in the enum's order needs the same
	// change here. The array is sized by the enum, and an entry left out at the end would be sent
	// as 0 without a compile error.
	static const float defaults[PARAM_SHADOW_BIAS_SPLIT_SCALE] = { 1.0f, 1.0f, 0.5f, 5.0f, 1.0f, 45.0f, 1.0f, 0.0f,
		0.0f, 0.1f, 0.2f, 0.5f, 0.0f, 0.15f };
	for (int i = 0; i < PARAM_SHADOW_BIAS_SPLIT_SCALE; i++) {
		// Going through set_param fills the node's array and the server's light in one step, so
		// both start out equal.
		set_param(Param(i), defaults[i]);
	}
	// The directional light gives the split scale its value itself; the other kinds start
	// from the same value, so that every kind answers a defined one.
	if (p_type != VS::LIGHT_DIRECTIONAL) {
		set_param(PARAM_SHADOW_BIAS_SPLIT_SCALE, 0.25f);
	}
	set_disable_scale(true);
}

Light::~Light() {
	if (vs()) {
		// The instance lets go of the light before the light is freed, so that it does not keep a
		// base that no longer exists.
		vs()->instance_set_base(get_instance(), RID());
		if (light.is_valid()) {
			vs()->free(light);
		}
	}
}

// The index is compared as an unsigned number, so a negative one fails as well.
#define LIGHT_PARAM_CHECK(m_retval)                                                                  \
	if (unlikely(uint32_t(p_param) >= uint32_t(PARAM_MAX))) {                                         \
		report_index_error(FUNCTION_STR, __FILE__, __LINE__, p_param, PARAM_MAX, "p_param", "PARAM_MAX"); \
		return m_retval;                                                                             \
	}

// A bad index is reported and returns before anything is stored or sent. The value itself is not
// limited here; the ranges in the property tables are only hints. The cast to VS::LightParam goes
// by number, so both enums must list the parameters in the same order.
void Light::set_param(Param p_param, float p_value) {
	LIGHT_PARAM_CHECK();
	param[p_param] = p_value;
	if (vs()) {
		vs()->light_set_param(light, VS::LightParam(p_param), p_value);
	}
}

// Reads the node's copy and does not ask the server. An index out of range is reported and gives
// 0, which a caller cannot tell from a stored 0.
float Light::get_param(Param p_param) const {
	LIGHT_PARAM_CHECK(0.0f);
	return param[p_param];
}

#undef LIGHT_PARAM_CHECK

void Light::set_shadow(bool p_enable) {
	shadow = p_enable;
	if (vs()) {
		vs()->light_set_shadow(light, p_enable);
	}
}

void Light::set_negative(bool p_enable) {
	negative = p_enable;
	if (vs()) {
		vs()->light_set_negative(light, p_enable);
	}
}

void Light::set_cull_mask(uint32_t p_cull_mask) {
	cull_mask = p_cull_mask;
	if (vs()) {
		vs()->light_set_cull_mask(light, p_cull_mask);
	}
}

void Light::set_color(const Color &p_color) {
	color = p_color;
	if (vs()) {
		vs()->light_set_color(light, p_color);
	}
}

// The constructors call neither this setter nor set_shadow_color nor set_bake_mode. Until the
// first call the server's light therefore has the value it was created with, and only the node's
// member has the declared one.
void Light::set_shadow_reverse_cull_face(bool p_enable) {
	reverse_cull = p_enable;
	if (vs()) {
		vs()->light_set_reverse_cull_face_mode(light, p_enable);
	}
}

void Light::set_shadow_color(const Color &p_shadow_color) {
	shadow_color = p_shadow_color;
	if (vs()) {
		vs()->light_set_shadow_color(light, p_shadow_color);
	}
}

// The mode is cast by number, so BakeMode and VS::LightBakeMode have to agree value by value. The
// hint list of light_bake_mode follows the same order.
void Light::set_bake_mode(BakeMode p_mode) {
	bake_mode = p_mode;
	if (vs()) {
		vs()->light_set_bake_mode(light, VS::LightBakeMode(p_mode));
	}
}

void Light::set_editor_only(bool p_editor_only) {
	editor_only = p_editor_only;
	// Outside the tree only the flag is stored; the enter-tree notification applies it later.
	if (is_inside_tree()) {
		_update_visibility();
	}
}

// Beside the instance's own visibility update: an editor-only light is always hidden in
// this runtime. The instance's shown state and its transforms stay those of the base.
void Light::_update_visibility() {
	if (vs()) {
		vs()->instance_set_visible(get_instance(), is_visible_in_tree() && !editor_only);
	}
}

void Light::_notification(int p_what) {
	// A visibility change that arrives while the node is outside the tree is skipped, since
	// entering the tree works out the state again.
	if ((p_what == NOTIFICATION_VISIBILITY_CHANGED || p_what == NOTIFICATION_ENTER_TREE) && is_inside_tree()) {
		_update_visibility();
	}
}

// Gives the box in the light's own space, computed from the current parameters at each call, so a
// changed range or angle shows at once.
AABB Light::get_aabb() const {
	switch (type) {
		case VS::LIGHT_DIRECTIONAL:
			// A directional light has no range to measure, so it answers a fixed box from -1 to 1
			// on each axis.
			return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
		case VS::LIGHT_OMNI: {
			const float r = param[PARAM_RANGE];
			// The second argument is a size, not a corner: a range of 5 gives a position of -5 and
			// a size of 10 on each axis.
			return AABB(-Vector3(r, r, r), Vector3(r, r, r) * 2);
		}
		case VS::LIGHT_SPOT: {
			const float l = param[PARAM_RANGE];
			const float a = float(double(param[PARAM_SPOT_ANGLE]) * Math_PI / 180.0);
			// The angle is measured from the axis to the edge of the cone, so its tangent times
			// the range is the radius at the far end. With 45 degrees and a range of 5 the radius
			// is 5.
			const float s = std::tan(a) * l;
			// The cone opens along negative Z with its tip at the origin. The example above gives
			// a box from (-5, -5, -5) with size (10, 10, 5), which ends at z = 0.
			return AABB(Vector3(-s, -s, -l), Vector3(s * 2, s * 2, l));
		}
	}
	// Reached only if the type is none of the three handled above.
	return AABB();
}

// A light has no surface, so it offers no triangles whatever the flags ask for.
PoolVector<Face3> Light::get_faces(uint32_t) const {
	return PoolVector<Face3>();
}

void Light::validate_property(PropertyInfo &p_property) const {
	VisualInstance::validate_property(p_property);
	// The name must match the row in register_methods. The usage flags are replaced, not added to,
	// and only the listing changes: set_param still accepts the contact shadow size. With no
	// server the property stays as registered.
	if (p_property.name == "shadow_contact" && vs() && vs()->is_reduced_backend()) {
		p_property.usage = usage_hidden;
	}
}

// The tables below name their setters and getters as strings, which the compiler cannot check. A
// method that is renamed here has to be renamed in each row that uses it, including the rows of
// the derived lights that use set_param and get_param.
void Light::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_editor_only", &Light::set_editor_only);
	ClassDB::bind_method("is_editor_only", &Light::is_editor_only);
	ClassDB::bind_method("set_param", &Light::set_param);
	ClassDB::bind_method("get_param", &Light::get_param);
	ClassDB::bind_method("set_shadow", &Light::set_shadow);
	ClassDB::bind_method("has_shadow", &Light::has_shadow);
	ClassDB::bind_method("set_negative", &Light::set_negative);
	ClassDB::bind_method("is_negative", &Light::is_negative);
	ClassDB::bind_method("set_cull_mask", &Light::set_cull_mask);
	ClassDB::bind_method("get_cull_mask", &Light::get_cull_mask);
	ClassDB::bind_method("set_color", &Light::set_color);
	ClassDB::bind_method("get_color", &Light::get_color);
	ClassDB::bind_method("set_shadow_reverse_cull_face", &Light::set_shadow_reverse_cull_face);
	ClassDB::bind_method("get_shadow_reverse_cull_face", &Light::get_shadow_reverse_cull_face);
	ClassDB::bind_method("set_shadow_color", &Light::set_shadow_color);
	ClassDB::bind_method("get_shadow_color", &Light::get_shadow_color);
	ClassDB::bind_method("set_bake_mode", &Light::set_bake_mode);
	ClassDB::bind_method("get_bake_mode", &Light::get_bake_mode);

	const PropertyHint none = PROPERTY_HINT_NONE;
	const PropertyHint range = PROPERTY_HINT_RANGE;
	const Group groups[] = { { "Light", "light_" }, { "Shadow", "shadow_" }, { "Editor", "" }, { "", "" } };
	// Rows with a PARAM_ index go through set_param and get_param, the others have accessors of
	// their own. In an enum hint the names are matched to values by position, so their order must
	// follow the enum. Each marker row uses up one entry of groups, the last marker included.
	const Property properties[] = {
		group_start,
		{ Variant::COLOR, "light_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_color", "get_color", -1 },
		{ Variant::REAL, "light_energy", range, "0,16,0.01,or_greater", "set_param", "get_param", PARAM_ENERGY },
		{ Variant::REAL, "light_indirect_energy", range, "0,16,0.01,or_greater", "set_param", "get_param", PARAM_INDIRECT_ENERGY },
		{ Variant::BOOL, "light_negative", none, "", "set_negative", "is_negative", -1 },
		{ Variant::REAL, "light_specular", range, "0,1,0.01", "set_param", "get_param", PARAM_SPECULAR },
		{ Variant::INT, "light_bake_mode", PROPERTY_HINT_ENUM, "Disable,Indirect,All", "set_bake_mode", "get_bake_mode", -1 },
		{ Variant::INT, "light_cull_mask", PROPERTY_HINT_LAYERS_3D_RENDER, "", "set_cull_mask", "get_cull_mask", -1 },
		group_start,
		{ Variant::BOOL, "shadow_enabled", none, "", "set_shadow", "has_shadow", -1 },
		{ Variant::COLOR, "shadow_color", PROPERTY_HINT_COLOR_NO_ALPHA, "", "set_shadow_color", "get_shadow_color", -1 },
		{ Variant::REAL, "shadow_bias", range, "-16,16,0.01", "set_param", "get_param", PARAM_SHADOW_BIAS },
		{ Variant::REAL, "shadow_contact", range, "0,16,0.01", "set_param", "get_param", PARAM_CONTACT_SHADOW_SIZE },
		{ Variant::BOOL, "shadow_reverse_cull_face", none, "", "set_shadow_reverse_cull_face", "get_shadow_reverse_cull_face", -1 },
		group_start,
		{ Variant::BOOL, "editor_only", none, "", "set_editor_only", "is_editor_only", -1 },
		group_start,
	};
	add_properties(cls, properties, sizeof(properties) / sizeof(properties[0]), groups);

	// Pairs the script names with the enum values. PARAM_MAX is the bound of the index check and
	// not a parameter: passing it to set_param is refused.
	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "PARAM_ENERGY", PARAM_ENERGY },
		{ "PARAM_INDIRECT_ENERGY", PARAM_INDIRECT_ENERGY },
		{ "PARAM_SPECULAR", PARAM_SPECULAR },
		{ "PARAM_RANGE", PARAM_RANGE },
		{ "PARAM_ATTENUATION", PARAM_ATTENUATION },
		{ "PARAM_SPOT_ANGLE", PARAM_SPOT_ANGLE },
		{ "PARAM_SPOT_ATTENUATION", PARAM_SPOT_ATTENUATION },
		{ "PARAM_CONTACT_SHADOW_SIZE", PARAM_CONTACT_SHADOW_SIZE },
		{ "PARAM_SHADOW_MAX_DISTANCE", PARAM_SHADOW_MAX_DISTANCE },
		{ "PARAM_SHADOW_SPLIT_1_OFFSET", PARAM_SHADOW_SPLIT_1_OFFSET },
		{ "PARAM_SHADOW_SPLIT_2_OFFSET", PARAM_SHADOW_SPLIT_2_OFFSET },
		{ "PARAM_SHADOW_SPLIT_3_OFFSET", PARAM_SHADOW_SPLIT_3_OFFSET },
		{ "PARAM_SHADOW_NORMAL_BIAS", PARAM_SHADOW_NORMAL_BIAS },
		{ "PARAM_SHADOW_BIAS", PARAM_SHADOW_BIAS },
		{ "PARAM_SHADOW_BIAS_SPLIT_SCALE", PARAM_SHADOW_BIAS_SPLIT_SCALE },
		{ "PARAM_MAX", PARAM_MAX },
		{ "BAKE_DISABLED", BAKE_DISABLED },
		{ "BAKE_INDIRECT", BAKE_INDIRECT },
		{ "BAKE_ALL", BAKE_ALL },
	};
	for (const auto &constant : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), constant.name, constant.value);
	}
}

// ---- DirectionalLight ----

DirectionalLight::DirectionalLight() :
		Light(VS::LIGHT_DIRECTIONAL) {
	// The base constructor has already run, so these calls replace the general shadow values it
	// set.
	set_param(PARAM_SHADOW_NORMAL_BIAS, 0.8f);
	set_param(PARAM_SHADOW_BIAS, 0.1f);
	set_param(PARAM_SHADOW_MAX_DISTANCE, 100.0f);
	// Not a replacement like the calls above: the base loop stops before this parameter and skips
	// it for directional lights, so this is its first value.
	set_param(PARAM_SHADOW_BIAS_SPLIT_SCALE, 0.25f);
	set_shadow_mode(SHADOW_PARALLEL_4_SPLITS);
	set_shadow_depth_range(SHADOW_DEPTH_RANGE_STABLE);
	// Assigned directly and not through set_blend_splits, so nothing is sent to the server here.
	blend_splits = false;
}

// As with the parameters, the casts to the server's enums in this setter and the next go by
// number, so the values on both sides must match.
void DirectionalLight::set_shadow_mode(ShadowMode p_mode) {
	shadow_mode = p_mode;
	if (vs()) {
		vs()->light_directional_set_shadow_mode(get_light(), VS::LightDirectionalShadowMode(p_mode));
	}
}

void DirectionalLight::set_shadow_depth_range(ShadowDepthRange p_range) {
	shadow_depth_range = p_range;
	if (vs()) {
		vs()->light_directional_set_shadow_depth_range_mode(get_light(), VS::LightDirectionalShadowDepthRangeMode(p_range));
	}
}

void DirectionalLight::set_blend_splits(bool p_enable) {
	blend_splits = p_enable;
	if (vs()) {
		vs()->light_directional_set_blend_splits(get_light(), p_enable);
	}
}

void DirectionalLight::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_shadow_mode", &DirectionalLight::set_shadow_mode);
	ClassDB::bind_method("get_shadow_mode", &DirectionalLight::get_shadow_mode);
	ClassDB::bind_method("set_shadow_depth_range", &DirectionalLight::set_shadow_depth_range);
	ClassDB::bind_method("get_shadow_depth_range", &DirectionalLight::get_shadow_depth_range);
	ClassDB::bind_method("set_blend_splits", &DirectionalLight::set_blend_splits);
	ClassDB::bind_method("is_blend_splits_enabled", &DirectionalLight::is_blend_splits_enabled);

	const PropertyHint range = PROPERTY_HINT_RANGE;
	// One entry for the single marker row that opens the table below.
	const Group groups[] = { { "Directional Shadow", "directional_shadow_" } };
	// The split offsets, biases and maximum distance live in the parameter array of Light, so
	// their rows use the accessors bound there. The three split rows are registered whatever
	// shadow mode is chosen.
	const Property properties[] = {
		group_start,
		{ Variant::INT, "directional_shadow_mode", PROPERTY_HINT_ENUM, "Orthogonal (Fast),PSSM 2 Splits (Average),PSSM 4 Splits (Slow)", "set_shadow_mode", "get_shadow_mode", -1 },
		{ Variant::REAL, "directional_shadow_split_1", range, "0,1,0.001", "set_param", "get_param", PARAM_SHADOW_SPLIT_1_OFFSET },
		{ Variant::REAL, "directional_shadow_split_2", range, "0,1,0.001", "set_param", "get_param", PARAM_SHADOW_SPLIT_2_OFFSET },
		{ Variant::REAL, "directional_shadow_split_3", range, "0,1,0.001", "set_param", "get_param", PARAM_SHADOW_SPLIT_3_OFFSET },
		{ Variant::BOOL, "directional_shadow_blend_splits", PROPERTY_HINT_NONE, "", "set_blend_splits", "is_blend_splits_enabled", -1 },
		{ Variant::REAL, "directional_shadow_normal_bias", range, "0,16,0.01", "set_param", "get_param", PARAM_SHADOW_NORMAL_BIAS },
		{ Variant::REAL, "directional_shadow_bias_split_scale", range, "0,1,0.01", "set_param", "get_param", PARAM_SHADOW_BIAS_SPLIT_SCALE },
		{ Variant::INT, "directional_shadow_depth_range", PROPERTY_HINT_ENUM, "Stable,Optimized", "set_shadow_depth_range", "get_shadow_depth_range", -1 },
		{ Variant::REAL, "directional_shadow_max_distance", PROPERTY_HINT_EXP_RANGE, "0,8192,0.1,or_greater", "set_param", "get_param", PARAM_SHADOW_MAX_DISTANCE },
	};
	add_properties(cls, properties, sizeof(properties) / sizeof(properties[0]), groups);

	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_ORTHOGONAL", SHADOW_ORTHOGONAL);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_PARALLEL_2_SPLITS", SHADOW_PARALLEL_2_SPLITS);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_PARALLEL_4_SPLITS", SHADOW_PARALLEL_4_SPLITS);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DEPTH_RANGE_STABLE", SHADOW_DEPTH_RANGE_STABLE);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DEPTH_RANGE_OPTIMIZED", SHADOW_DEPTH_RANGE_OPTIMIZED);
}

// ---- OmniLight ----

OmniLight::OmniLight() :
		Light(VS::LIGHT_OMNI) {
	// Sent through the setters so that the node and the server's light agree from the start.
	set_shadow_mode(SHADOW_CUBE);
	set_shadow_detail(SHADOW_DETAIL_HORIZONTAL);
}

void OmniLight::set_shadow_mode(ShadowMode p_mode) {
	shadow_mode = p_mode;
	if (vs()) {
		vs()->light_omni_set_shadow_mode(get_light(), VS::LightOmniShadowMode(p_mode));
	}
}

void OmniLight::set_shadow_detail(ShadowDetail p_detail) {
	shadow_detail = p_detail;
	if (vs()) {
		vs()->light_omni_set_shadow_detail(get_light(), VS::LightOmniShadowDetail(p_detail));
	}
}

void OmniLight::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_shadow_mode", &OmniLight::set_shadow_mode);
	ClassDB::bind_method("get_shadow_mode", &OmniLight::get_shadow_mode);
	ClassDB::bind_method("set_shadow_detail", &OmniLight::set_shadow_detail);
	ClassDB::bind_method("get_shadow_detail", &OmniLight::get_shadow_detail);

	const Group groups[] = { { "Omni", "omni_" } };
	// The omni_range row writes PARAM_RANGE, the value get_aabb uses as the radius of the box.
	const Property properties[] = {
		group_start,
		{ Variant::REAL, "omni_range", PROPERTY_HINT_EXP_RANGE, "0,4096,0.1,or_greater", "set_param", "get_param", PARAM_RANGE },
		{ Variant::REAL, "omni_attenuation", PROPERTY_HINT_EXP_EASING, "attenuation", "set_param", "get_param", PARAM_ATTENUATION },
		{ Variant::INT, "omni_shadow_mode", PROPERTY_HINT_ENUM, "Dual Paraboloid,Cube", "set_shadow_mode", "get_shadow_mode", -1 },
		{ Variant::INT, "omni_shadow_detail", PROPERTY_HINT_ENUM, "Vertical,Horizontal", "set_shadow_detail", "get_shadow_detail", -1 },
	};
	add_properties(cls, properties, sizeof(properties) / sizeof(properties[0]), groups);

	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DUAL_PARABOLOID", SHADOW_DUAL_PARABOLOID);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_CUBE", SHADOW_CUBE);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DETAIL_VERTICAL", SHADOW_DETAIL_VERTICAL);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_DETAIL_HORIZONTAL", SHADOW_DETAIL_HORIZONTAL);
}

// ---- SpotLight ----

SpotLight::SpotLight() :
		Light(VS::LIGHT_SPOT) {
}

String SpotLight::get_configuration_warning() const {
	// Calls the version in Node by name, so an override in a class between Node and SpotLight
	// would be passed over.
	String warning = Node::get_configuration_warning();
	if (has_shadow() && get_param(PARAM_SPOT_ANGLE) >= 90.0f) {
		if (warning != String()) {
			warning += "\n\n";
		}
		// The message itself is meant for an editor; this runtime has none.
	}
	return warning;
}

void SpotLight::register_methods() {
	const StringName cls = get_class_static();
	const Group groups[] = { { "Spot", "spot_" } };
	// The similar names lead to different parameters: spot_attenuation writes PARAM_ATTENUATION,
	// the same slot omni_attenuation uses, while spot_angle_attenuation writes
	// PARAM_SPOT_ATTENUATION. The rows for range and angle set the two values from which get_aabb
	// builds the cone's box.
	const Property properties[] = {
		group_start,
		{ Variant::REAL, "spot_range", PROPERTY_HINT_EXP_RANGE, "0,4096,0.1,or_greater", "set_param", "get_param", PARAM_RANGE },
		{ Variant::REAL, "spot_attenuation", PROPERTY_HINT_EXP_EASING, "attenuation", "set_param", "get_param", PARAM_ATTENUATION },
		{ Variant::REAL, "spot_angle", PROPERTY_HINT_RANGE, "0,180,0.1", "set_param", "get_param", PARAM_SPOT_ANGLE },
		{ Variant::REAL, "spot_angle_attenuation", PROPERTY_HINT_EXP_EASING, "attenuation", "set_param", "get_param", PARAM_SPOT_ATTENUATION },
	};
	add_properties(cls, properties, sizeof(properties) / sizeof(properties[0]), groups);
}
