/*
 * Mirrors the settings of a 2D light node onto a canvas light owned by the visual server. The
 * constructor creates the server light and the destructor frees it; in between, the plain setters
 * store a value in the node and send it on at once. Whether the light is on also depends on the
 * tree, so that decision is kept in update_light_visibility(), which the tree notifications and
 * two setters call. register_methods() then exposes the setters as properties, with hints for the
 * editor.
 */
#include "scene/2d/light_2d.h"

#include "core/class_db.h"
#include "servers/visual_server.h"

// Skips the call when there is no visual server, so a node can still store its settings without
// one. It expands to a braced if, and the semicolon written after it is an extra empty statement,
// so it cannot stand unbraced before an else. Commas in the argument are fine only inside
// parentheses, as in a normal call.
#define LIGHT_CALL(m_call)                                              \
	if (VisualServer *server = VisualServer::get_singleton()) {         \
		server->m_call;                                                 \
	}

Light2D::Light2D() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		canvas_light = server->canvas_light_create();
	}
	// Asks for NOTIFICATION_TRANSFORM_CHANGED, which is not sent by default; without it the server
	// light would not follow the node.
	set_notify_transform(true);
}

// The server light is not freed with its handle, so it has to be released here. The macro covers
// the case where the server is already gone at shutdown.
Light2D::~Light2D() {
	LIGHT_CALL(free(canvas_light));
}

// Does nothing outside the tree, where visibility has no meaning yet. A value set earlier is kept
// in its field and takes effect when NOTIFICATION_ENTER_TREE calls this again.
void Light2D::update_light_visibility() {
	if (!is_inside_tree()) {
		return;
	}
	// All three conditions must hold: a light that is enabled and visible but marked editor_only
	// is still switched off.
	const bool on = enabled && is_visible_in_tree() && !editor_only;
	LIGHT_CALL(canvas_light_set_enabled(canvas_light, on));
}

void Light2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// Attached before the visibility is worked out, so the light already belongs to the
			// right canvas when it is switched on.
			LIGHT_CALL(canvas_light_attach_to_canvas(canvas_light, get_canvas()));
			update_light_visibility();
			break;
		case NOTIFICATION_EXIT_TREE:
			// An empty RID detaches the light from its canvas; the server light itself lives on
			// and can be attached again on the next entry.
			LIGHT_CALL(canvas_light_attach_to_canvas(canvas_light, RID()));
			update_light_visibility();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			update_light_visibility();
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			// The global transform is sent, so moving a parent moves the light as well.
			LIGHT_CALL(canvas_light_set_transform(canvas_light, get_global_transform()));
			break;
	}
}

void Light2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	update_light_visibility();
}

void Light2D::set_editor_only(bool p_editor_only) {
	editor_only = p_editor_only;
	update_light_visibility();
}

void Light2D::set_texture(const Ref<Texture> &p_texture) {
	if (texture != p_texture) {
		texture = p_texture;
	}
	// Sent even when the texture is the same as before. Without a texture an empty RID clears the
	// one the server had.
	LIGHT_CALL(canvas_light_set_texture(canvas_light, texture.is_valid() ? texture->get_rid() : RID()));
}

void Light2D::set_texture_offset(const Vector2 &p_offset) {
	texture_offset = p_offset;
	LIGHT_CALL(canvas_light_set_texture_offset(canvas_light, texture_offset));
	// The offset moves the rectangle that get_local_rect() returns, so whoever relies on that
	// rectangle has to be told.
	notify_item_rect_changed(true);
}

// The replacement value is stored too, so after a call with 0 both the field and the server hold
// 0.00001. Other values, negative ones included, pass unchanged.
void Light2D::set_texture_scale(float p_scale) {
	// A zero scale would make the light's rectangle empty for good.
	texture_scale = p_scale == 0 ? 0.00001f : p_scale;
	LIGHT_CALL(canvas_light_set_scale(canvas_light, texture_scale));
	notify_item_rect_changed(true);
}

void Light2D::set_color(const Color &p_color) {
	color = p_color;
	LIGHT_CALL(canvas_light_set_color(canvas_light, color));
}

void Light2D::set_height(float p_height) {
	height = p_height;
	LIGHT_CALL(canvas_light_set_height(canvas_light, height));
}

void Light2D::set_energy(float p_energy) {
	energy = p_energy;
	LIGHT_CALL(canvas_light_set_energy(canvas_light, energy));
}

// The server takes both ends in one call, so the stored maximum goes along. The ends are not
// compared: moving the range 0 to 10 up to 20 to 30, minimum first, sends 20 and 10 before the
// second setter completes it.
void Light2D::set_z_range_min(int p_z) {
	z_min = p_z;
	LIGHT_CALL(canvas_light_set_z_range(canvas_light, z_min, z_max));
}

void Light2D::set_z_range_max(int p_z) {
	z_max = p_z;
	LIGHT_CALL(canvas_light_set_z_range(canvas_light, z_min, z_max));
}

// Works like the z range, with the other end resent from its field.
void Light2D::set_layer_range_min(int p_layer) {
	layer_min = p_layer;
	LIGHT_CALL(canvas_light_set_layer_range(canvas_light, layer_min, layer_max));
}

void Light2D::set_layer_range_max(int p_layer) {
	layer_max = p_layer;
	LIGHT_CALL(canvas_light_set_layer_range(canvas_light, layer_min, layer_max));
}

// A bit mask with one bit per 2D render layer. It is kept apart from item_shadow_mask, so changing
// one leaves the other alone.
void Light2D::set_item_cull_mask(int p_mask) {
	item_mask = p_mask;
	LIGHT_CALL(canvas_light_set_item_cull_mask(canvas_light, item_mask));
}

void Light2D::set_item_shadow_cull_mask(int p_mask) {
	item_shadow_mask = p_mask;
	LIGHT_CALL(canvas_light_set_item_shadow_cull_mask(canvas_light, item_shadow_mask));
}

// The number is cast straight to the server's enum, so the Mode constants must keep the same
// values as VisualServer::CanvasLightMode.
void Light2D::set_mode(int p_mode) {
	mode = p_mode;
	LIGHT_CALL(canvas_light_set_mode(canvas_light, VisualServer::CanvasLightMode(p_mode)));
}

void Light2D::set_shadow_enabled(bool p_enabled) {
	shadow = p_enabled;
	LIGHT_CALL(canvas_light_set_shadow_enabled(canvas_light, shadow));
}

// Both limits are allowed: 32 and 16384 pass, while 31 and 16385 report an error and change
// nothing.
void Light2D::set_shadow_buffer_size(int p_size) {
	// The server refuses these sizes and keeps its own; the node keeps the same value, so
	// that its getter and the server agree.
	ERR_FAIL_COND(p_size < 32 || p_size > 16384);
	shadow_buffer_size = p_size;
	LIGHT_CALL(canvas_light_set_shadow_buffer_size(canvas_light, shadow_buffer_size));
}

void Light2D::set_shadow_gradient_length(float p_length) {
	shadow_gradient_length = p_length;
	LIGHT_CALL(canvas_light_set_shadow_gradient_length(canvas_light, shadow_gradient_length));
}

// Cast like the mode, so the ShadowFilter constants must match the server's enum value for value.
void Light2D::set_shadow_filter(int p_filter) {
	shadow_filter = p_filter;
	LIGHT_CALL(canvas_light_set_shadow_filter(canvas_light, VisualServer::CanvasLightShadowFilter(p_filter)));
}

void Light2D::set_shadow_color(const Color &p_color) {
	shadow_color = p_color;
	LIGHT_CALL(canvas_light_set_shadow_color(canvas_light, shadow_color));
}

void Light2D::set_shadow_smooth(float p_smooth) {
	shadow_smooth = p_smooth;
	LIGHT_CALL(canvas_light_set_shadow_smooth(canvas_light, shadow_smooth));
}

// Centres the scaled texture on the offset. A 128 by 64 texture at scale 2 with offset (10, 0) has
// size (256, 128) and starts at (-118, -64). Without a texture the rectangle is empty.
Rect2 Light2D::get_local_rect() const {
	if (texture.is_null()) {
		return Rect2();
	}
	const Size2 s = texture->get_size() * texture_scale;
	return Rect2(texture_offset - s * 0.5f, s);
}

// Adds to the warning of the base class instead of replacing it, with a blank line between the two
// when both are present.
String Light2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	if (texture.is_null()) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += "This light has no texture, so it lights nothing: set its \"texture\" property.";
	}
	return warning;
}

void Light2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_enabled", &Light2D::set_enabled);
	ClassDB::bind_method("is_enabled", &Light2D::is_enabled);
	ClassDB::bind_method("set_editor_only", &Light2D::set_editor_only);
	ClassDB::bind_method("is_editor_only", &Light2D::is_editor_only);
	ClassDB::bind_method("set_texture", &Light2D::set_texture);
	ClassDB::bind_method("get_texture", &Light2D::get_texture);
	ClassDB::bind_method("set_texture_offset", &Light2D::set_texture_offset);
	ClassDB::bind_method("get_texture_offset", &Light2D::get_texture_offset);
	ClassDB::bind_method("set_color", &Light2D::set_color);
	ClassDB::bind_method("get_color", &Light2D::get_color);
	ClassDB::bind_method("set_height", &Light2D::set_height);
	ClassDB::bind_method("get_height", &Light2D::get_height);
	ClassDB::bind_method("set_energy", &Light2D::set_energy);
	ClassDB::bind_method("get_energy", &Light2D::get_energy);
	ClassDB::bind_method("set_texture_scale", &Light2D::set_texture_scale);
	ClassDB::bind_method("get_texture_scale", &Light2D::get_texture_scale);
	ClassDB::bind_method("set_z_range_min", &Light2D::set_z_range_min);
	ClassDB::bind_method("get_z_range_min", &Light2D::get_z_range_min);
	ClassDB::bind_method("set_z_range_max", &Light2D::set_z_range_max);
	ClassDB::bind_method("get_z_range_max", &Light2D::get_z_range_max);
	ClassDB::bind_method("set_layer_range_min", &Light2D::set_layer_range_min);
	ClassDB::bind_method("get_layer_range_min", &Light2D::get_layer_range_min);
	ClassDB::bind_method("set_layer_range_max", &Light2D::set_layer_range_max);
	ClassDB::bind_method("get_layer_range_max", &Light2D::get_layer_range_max);
	ClassDB::bind_method("set_item_cull_mask", &Light2D::set_item_cull_mask);
	ClassDB::bind_method("get_item_cull_mask", &Light2D::get_item_cull_mask);
	ClassDB::bind_method("set_item_shadow_cull_mask", &Light2D::set_item_shadow_cull_mask);
	ClassDB::bind_method("get_item_shadow_cull_mask", &Light2D::get_item_shadow_cull_mask);
	ClassDB::bind_method("set_mode", &Light2D::set_mode);
	ClassDB::bind_method("get_mode", &Light2D::get_mode);
	ClassDB::bind_method("set_shadow_enabled", &Light2D::set_shadow_enabled);
	ClassDB::bind_method("is_shadow_enabled", &Light2D::is_shadow_enabled);
	ClassDB::bind_method("set_shadow_buffer_size", &Light2D::set_shadow_buffer_size);
	ClassDB::bind_method("get_shadow_buffer_size", &Light2D::get_shadow_buffer_size);
	ClassDB::bind_method("set_shadow_smooth", &Light2D::set_shadow_smooth);
	ClassDB::bind_method("get_shadow_smooth", &Light2D::get_shadow_smooth);
	ClassDB::bind_method("set_shadow_gradient_length", &Light2D::set_shadow_gradient_length);
	ClassDB::bind_method("get_shadow_gradient_length", &Light2D::get_shadow_gradient_length);
	ClassDB::bind_method("set_shadow_filter", &Light2D::set_shadow_filter);
	ClassDB::bind_method("get_shadow_filter", &Light2D::get_shadow_filter);
	ClassDB::bind_method("set_shadow_color", &Light2D::set_shadow_color);
	ClassDB::bind_method("get_shadow_color", &Light2D::get_shadow_color);

	// Builds the hint "min,max,1" from the server's own limits, so the editor's range follows if
	// those constants change.
	const String z_range = String::from_int64(VisualServer::CANVAS_ITEM_Z_MIN) + "," +
			String::from_int64(VisualServer::CANVAS_ITEM_Z_MAX) + ",1";
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_only"), "set_editor_only", "is_editor_only");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	// The property name is shorter than its accessors' names, so renaming either means checking
	// this line.
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_texture_offset", "get_texture_offset");
	// The editor starts at 0.01, so the replacement for 0 in set_texture_scale() matters mainly
	// for calls from code.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "texture_scale", PROPERTY_HINT_RANGE, "0.01,50,0.01"),
			"set_texture_scale", "get_texture_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	// The hint guides the editor only; or_greater lets it go beyond 16, and set_energy() itself
	// does not clamp.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater"),
			"set_energy", "get_energy");
	// The editor numbers the names from 0 in this order, so the list must follow the values of the
	// Mode constants.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Add,Sub,Mix,Mask"), "set_mode",
			"get_mode");
	// Gathers the properties that follow and whose names begin with the prefix, which is why the
	// height and both masks do not simply carry their accessors' names.
	ClassDB::add_property_group(cls, "Range", "range_");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "range_height", PROPERTY_HINT_RANGE, "-2048,2048,0.1,or_lesser,or_greater"),
			"set_height", "get_height");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "range_z_min", PROPERTY_HINT_RANGE, z_range),
			"set_z_range_min", "get_z_range_min");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "range_z_max", PROPERTY_HINT_RANGE, z_range),
			"set_z_range_max", "get_z_range_max");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "range_layer_min", PROPERTY_HINT_RANGE, "-512,512,1"),
			"set_layer_range_min", "get_layer_range_min");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "range_layer_max", PROPERTY_HINT_RANGE, "-512,512,1"),
			"set_layer_range_max", "get_layer_range_max");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "range_item_cull_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
			"set_item_cull_mask", "get_item_cull_mask");
	ClassDB::add_property_group(cls, "Shadow", "shadow_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shadow_enabled"), "set_shadow_enabled", "is_shadow_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "shadow_color"), "set_shadow_color", "get_shadow_color");
	// These limits repeat the check in set_shadow_buffer_size() and have to be changed together
	// with it.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "shadow_buffer_size", PROPERTY_HINT_RANGE, "32,16384,1"),
			"set_shadow_buffer_size", "get_shadow_buffer_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow_gradient_length", PROPERTY_HINT_RANGE, "0,4096,0.1"),
			"set_shadow_gradient_length", "get_shadow_gradient_length");
	// Another list numbered from 0: PCF5 is the third name and so stores 2, which must equal
	// SHADOW_FILTER_PCF5.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "shadow_filter", PROPERTY_HINT_ENUM, "None,PCF3,PCF5,PCF7,PCF9,PCF13"),
			"set_shadow_filter", "get_shadow_filter");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "shadow_filter_smooth", PROPERTY_HINT_RANGE, "0,64,0.1"),
			"set_shadow_smooth", "get_shadow_smooth");
	// Starts with shadow_ to fall into this group, though its accessors put item first.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "shadow_item_cull_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
			"set_item_shadow_cull_mask", "get_item_shadow_cull_mask");

	// Makes the enum values available to scripts by name, grouped under the enum, so that they
	// need not pass bare numbers to set_mode() and set_shadow_filter().
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_ADD", MODE_ADD);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_SUB", MODE_SUB);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_MIX", MODE_MIX);
	ClassDB::bind_integer_constant(cls, "Mode", "MODE_MASK", MODE_MASK);
	ClassDB::bind_integer_constant(cls, "ShadowFilter", "SHADOW_FILTER_NONE", SHADOW_FILTER_NONE);
	ClassDB::bind_integer_constant(cls, "ShadowFilter", "SHADOW_FILTER_PCF3", SHADOW_FILTER_PCF3);
	ClassDB::bind_integer_constant(cls, "ShadowFilter", "SHADOW_FILTER_PCF5", SHADOW_FILTER_PCF5);
	ClassDB::bind_integer_constant(cls, "ShadowFilter", "SHADOW_FILTER_PCF7", SHADOW_FILTER_PCF7);
	ClassDB::bind_integer_constant(cls, "ShadowFilter", "SHADOW_FILTER_PCF9", SHADOW_FILTER_PCF9);
	ClassDB::bind_integer_constant(cls, "ShadowFilter", "SHADOW_FILTER_PCF13", SHADOW_FILTER_PCF13);
}
