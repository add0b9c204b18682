/*
 * Mirrors node state into the visual server: each node creates one server instance when
 * constructed, frees it when destroyed, and in between forwards its scenario, visibility,
 * transform, base and drawing settings. Setters keep a local copy where the node has a getter to
 * answer, and talk to the server only if one exists, so the nodes also work without it. Moves
 * arrive through the inline handler in the header and are dropped while server_visible is false;
 * the visibility update makes up for them when the node is shown again.
 */
#include "scene/3d/visual_instance.h"

#include "core/class_db.h"
#include "scene/resources/world.h"
#include "servers/visual_server.h"

namespace {
// Null when no server exists, so callers test it before use, or rely on a caller that has.
VisualServer *vs() {
	return VisualServer::get_singleton();
}
} // namespace

// ---- VisualInstance ----

VisualInstance::VisualInstance() {
	// Without a server the instance RID stays invalid, which the destructor checks before freeing.
	if (vs()) {
		instance = vs()->instance_create();
		vs()->instance_attach_object_instance_id(instance, get_instance_id());
	}
	// A new server instance already has layer mask 1: nothing to send.
	set_notify_transform(true);
}

VisualInstance::~VisualInstance() {
	if (vs() && instance.is_valid()) {
		vs()->free(instance);
	}
}

AABB VisualInstance::get_transformed_aabb() const {
	return get_global_transform().xform(get_aabb());
}

// Called only from _world_notification, which has already made sure that there is a server.
// Besides telling the server, it keeps server_visible, the flag that lets moves through.
void VisualInstance::_update_visibility() {
	const bool visible = is_visible_in_tree();
	if (!visible) {
		server_visible = false;
	} else {
		// A node hidden while it moved is shown at its current place.
		if (!server_visible) {
			// Moves were not sent while the flag was false, so the server may hold an old place.
			// The transform goes out before the instance is made visible, so that it does not
			// appear there first.
			vs()->instance_set_transform(instance, get_global_transform());
		}
		server_visible = true;
	}
	vs()->instance_set_visible(instance, visible);
}

// Relies on the inline _notification having checked the server and server_visible; it tests
// neither itself.
void VisualInstance::_send_global_transform(VisualServer *p_server) {
	p_server->instance_set_transform(instance, get_global_transform_ref());
}

// Takes every notification except transform changes, which the inline handler in the header deals
// with and returns from.
void VisualInstance::_world_notification(int p_what) {
	if (!vs()) {
		return;
	}
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// Without a world there is no scenario to join, so neither the scenario nor the
			// visibility is sent.
			ERR_FAIL_COND(get_world().is_null());
			vs()->instance_set_scenario(instance, get_world()->get_scenario());
			if (is_inside_tree()) {
				_update_visibility();
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (is_inside_tree()) {
				_update_visibility();
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// Invalid RIDs take the instance out of its scenario and drop its skeleton; the base
			// and layers stay. Entering a world again restores the scenario, but the enter case
			// attaches no skeleton.
			vs()->instance_set_scenario(instance, RID());
			vs()->instance_attach_skeleton(instance, RID());
			// Stops moves from being sent while outside a world, and makes the next visible entry
			// send the current transform.
			server_visible = false;
		} break;
		default:
			break;
	}
}

void VisualInstance::set_base(const RID &p_base) {
	if (vs()) {
		vs()->instance_set_base(instance, p_base);
	}
	// Stored even without a server, so get_base() still answers with the last base given.
	base = p_base;
}

void VisualInstance::set_layer_mask(uint32_t p_mask) {
	layers = p_mask;
	if (vs()) {
		vs()->instance_set_layer_mask(instance, p_mask);
	}
}

void VisualInstance::set_layer_mask_bit(int p_layer, bool p_enable) {
	// Keeps the shift within 0 to 31; shifting a 32-bit value by 32 or more is undefined.
	ERR_FAIL_INDEX(p_layer, 32);
	if (p_enable) {
		// Goes through set_layer_mask so that the copy and the server change together. From mask
		// 1, enabling bit 2 gives 1 | 4 = 5; disabling bit 0 then gives 4. The unsigned 1u keeps
		// bit 31 well defined.
		set_layer_mask(layers | (1u << p_layer));
	} else {
		set_layer_mask(layers & ~(1u << p_layer));
	}
}

bool VisualInstance::get_layer_mask_bit(int p_layer) const {
	ERR_FAIL_INDEX_V(p_layer, 32, false);
	return (layers & (1u << p_layer)) != 0;
}

void VisualInstance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_get_visual_instance_rid", &VisualInstance::_get_visual_instance_rid);
	ClassDB::bind_method("set_base", &VisualInstance::set_base);
	ClassDB::bind_method("get_base", &VisualInstance::get_base);
	ClassDB::bind_method("get_instance", &VisualInstance::get_instance);
	ClassDB::bind_method("set_layer_mask", &VisualInstance::set_layer_mask);
	ClassDB::bind_method("get_layer_mask", &VisualInstance::get_layer_mask);
	ClassDB::bind_method("set_layer_mask_bit", &VisualInstance::set_layer_mask_bit);
	ClassDB::bind_method("get_layer_mask_bit", &VisualInstance::get_layer_mask_bit);
	ClassDB::bind_method("get_transformed_aabb", &VisualInstance::get_transformed_aabb);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_LAYERS_3D_RENDER), "set_layer_mask",
			"get_layer_mask");
}

// ---- GeometryInstance ----

void GeometryInstance::set_material_override(const Ref<Material> &p_material) {
	// The held reference keeps the material alive while the server knows it only by RID. A null
	// material sends an invalid RID, which clears the override.
	material_override = p_material;
	if (vs()) {
		vs()->instance_geometry_set_material_override(get_instance(),
				p_material.is_valid() ? p_material->get_rid() : RID());
	}
}

// The server takes the whole range in one call, so changing one value resends all four. On a new
// node, set_lod_min_distance(10) sends 10, 0, 0, 0. The order is both distances, then both
// hystereses.
void GeometryInstance::_send_draw_range() {
	if (vs()) {
		vs()->instance_geometry_set_draw_range(get_instance(), lod_min_distance, lod_max_distance, lod_min_hysteresis,
				lod_max_hysteresis);
	}
}

void GeometryInstance::set_lod_min_distance(float p_dist) {
	lod_min_distance = p_dist;
	_send_draw_range();
}

void GeometryInstance::set_lod_max_distance(float p_dist) {
	lod_max_distance = p_dist;
	_send_draw_range();
}

void GeometryInstance::set_lod_min_hysteresis(float p_dist) {
	lod_min_hysteresis = p_dist;
	_send_draw_range();
}

void GeometryInstance::set_lod_max_hysteresis(float p_dist) {
	lod_max_hysteresis = p_dist;
	_send_draw_range();
}

void GeometryInstance::set_flag(Flags p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	// An unchanged flag costs no server call.
	if (flags[p_flag] == p_value) {
		return;
	}
	flags[p_flag] = p_value;
	if (vs()) {
		// Converted by number, not by name: Flags must keep the same values as
		// VisualServer::InstanceFlags.
		vs()->instance_geometry_set_flag(get_instance(), VisualServer::InstanceFlags(p_flag), p_value);
	}
}

bool GeometryInstance::get_flag(Flags p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	return flags[p_flag];
}

void GeometryInstance::set_cast_shadows_setting(ShadowCastingSetting p_shadow_casting_setting) {
	shadow_casting_setting = p_shadow_casting_setting;
	if (vs()) {
		// Also converted by number, so the two enums must list the shadow modes in the same order.
		vs()->instance_geometry_set_cast_shadows_setting(get_instance(),
				VisualServer::ShadowCastingSetting(p_shadow_casting_setting));
	}
}

// Kept on the node only, like generate_lightmap; the server is not told. An index out of range
// leaves the old scale.
void GeometryInstance::set_lightmap_scale(LightmapScale p_scale) {
	ERR_FAIL_INDEX(p_scale, LIGHTMAP_SCALE_MAX);
	lightmap_scale = p_scale;
}

void GeometryInstance::set_extra_cull_margin(float p_margin) {
	// A negative margin is refused and the previous one stays in force.
	ERR_FAIL_COND(p_margin < 0);
	extra_cull_margin = p_margin;
	if (vs()) {
		vs()->instance_set_extra_visibility_margin(get_instance(), extra_cull_margin);
	}
}

// The box is handed straight to the server with no copy on the node, so it cannot be read back
// from here.
void GeometryInstance::set_custom_aabb(AABB p_aabb) {
	if (vs()) {
		vs()->instance_set_custom_aabb(get_instance(), p_aabb);
	}
}

void GeometryInstance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_material_override", &GeometryInstance::set_material_override);
	ClassDB::bind_method("get_material_override", &GeometryInstance::get_material_override);
	ClassDB::bind_method("set_flag", &GeometryInstance::set_flag);
	ClassDB::bind_method("get_flag", &GeometryInstance::get_flag);
	ClassDB::bind_method("set_cast_shadows_setting", &GeometryInstance::set_cast_shadows_setting);
	ClassDB::bind_method("get_cast_shadows_setting", &GeometryInstance::get_cast_shadows_setting);
	ClassDB::bind_method("set_generate_lightmap", &GeometryInstance::set_generate_lightmap);
	ClassDB::bind_method("get_generate_lightmap", &GeometryInstance::get_generate_lightmap);
	ClassDB::bind_method("set_lightmap_scale", &GeometryInstance::set_lightmap_scale);
	ClassDB::bind_method("get_lightmap_scale", &GeometryInstance::get_lightmap_scale);
	ClassDB::bind_method("set_lod_max_hysteresis", &GeometryInstance::set_lod_max_hysteresis);
	ClassDB::bind_method("get_lod_max_hysteresis", &GeometryInstance::get_lod_max_hysteresis);
	ClassDB::bind_method("set_lod_max_distance", &GeometryInstance::set_lod_max_distance);
	ClassDB::bind_method("get_lod_max_distance", &GeometryInstance::get_lod_max_distance);
	ClassDB::bind_method("set_lod_min_hysteresis", &GeometryInstance::set_lod_min_hysteresis);
	ClassDB::bind_method("get_lod_min_hysteresis", &GeometryInstance::get_lod_min_hysteresis);
	ClassDB::bind_method("set_lod_min_distance", &GeometryInstance::set_lod_min_distance);
	ClassDB::bind_method("get_lod_min_distance", &GeometryInstance::get_lod_min_distance);
	ClassDB::bind_method("set_extra_cull_margin", &GeometryInstance::set_extra_cull_margin);
	ClassDB::bind_method("get_extra_cull_margin", &GeometryInstance::get_extra_cull_margin);
	ClassDB::bind_method("set_custom_aabb", &GeometryInstance::set_custom_aabb);
	// get_aabb is pure virtual in VisualInstance; calling through this pointer still reaches the
	// override of the concrete node.
	ClassDB::bind_method("get_aabb", &GeometryInstance::get_aabb);

	ClassDB::add_property_group(cls, "Geometry", "");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "material_override", PROPERTY_HINT_RESOURCE_TYPE,
					"ShaderMaterial,SpatialMaterial"),
			"set_material_override", "get_material_override");
	// The hint names follow the enum's values by position, Off being 0 and Shadows Only 3, so a
	// reordering must be made in both places.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "cast_shadow", PROPERTY_HINT_ENUM, "Off,On,Double-Sided,Shadows Only"),
			"set_cast_shadows_setting", "get_cast_shadows_setting");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "extra_cull_margin", PROPERTY_HINT_RANGE, "0,16384,0.01"),
			"set_extra_cull_margin", "get_extra_cull_margin");
	ClassDB::add_property_group(cls, "Baked Light", "");
	// The trailing index is handed to set_flag and get_flag as p_flag.
	// FLAG_DRAW_NEXT_FRAME_IF_VISIBLE has no such property and is reached through the methods
	// alone.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_in_baked_light"), "set_flag", "get_flag",
			FLAG_USE_BAKED_LIGHT);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "generate_lightmap"), "set_generate_lightmap",
			"get_generate_lightmap");
	// The stored number is the position in this list, not the factor: 4x is stored as 2 and 8x as
	// 3.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "lightmap_scale", PROPERTY_HINT_ENUM, "1x,2x,4x,8x"),
			"set_lightmap_scale", "get_lightmap_scale");
	// The names of the four properties that follow start with the group's prefix; one added to
	// this group should too.
	ClassDB::add_property_group(cls, "LOD", "lod_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lod_min_distance", PROPERTY_HINT_RANGE, "0,32768,0.01"),
			"set_lod_min_distance", "get_lod_min_distance");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lod_min_hysteresis", PROPERTY_HINT_RANGE, "0,32768,0.01"),
			"set_lod_min_hysteresis", "get_lod_min_hysteresis");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lod_max_distance", PROPERTY_HINT_RANGE, "0,32768,0.01"),
			"set_lod_max_distance", "get_lod_max_distance");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lod_max_hysteresis", PROPERTY_HINT_RANGE, "0,32768,0.01"),
			"set_lod_max_hysteresis", "get_lod_max_hysteresis");

	ClassDB::bind_integer_constant(cls, StringName(), "LIGHTMAP_SCALE_1X", LIGHTMAP_SCALE_1X);
	ClassDB::bind_integer_constant(cls, StringName(), "LIGHTMAP_SCALE_2X", LIGHTMAP_SCALE_2X);
	ClassDB::bind_integer_constant(cls, StringName(), "LIGHTMAP_SCALE_4X", LIGHTMAP_SCALE_4X);
	ClassDB::bind_integer_constant(cls, StringName(), "LIGHTMAP_SCALE_8X", LIGHTMAP_SCALE_8X);
	ClassDB::bind_integer_constant(cls, StringName(), "LIGHTMAP_SCALE_MAX", LIGHTMAP_SCALE_MAX);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_CASTING_SETTING_OFF", SHADOW_CASTING_SETTING_OFF);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_CASTING_SETTING_ON", SHADOW_CASTING_SETTING_ON);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_CASTING_SETTING_DOUBLE_SIDED",
			SHADOW_CASTING_SETTING_DOUBLE_SIDED);
	ClassDB::bind_integer_constant(cls, StringName(), "SHADOW_CASTING_SETTING_SHADOWS_ONLY",
			SHADOW_CASTING_SETTING_SHADOWS_ONLY);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_USE_BAKED_LIGHT", FLAG_USE_BAKED_LIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_DRAW_NEXT_FRAME_IF_VISIBLE", FLAG_DRAW_NEXT_FRAME_IF_VISIBLE);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MAX", FLAG_MAX);
}
