/*
 * Keeps the settings of a nine-patch and hands them to the canvas server as one draw command. The
 * setters store a value and notify the control; the drawing happens later, when NOTIFICATION_DRAW
 * reaches _draw(). The margins serve twice: _draw() passes them on as the cuts through the
 * texture, and get_minimum_size() adds them up to the smallest size.
 */
#include "scene/gui/nine_patch_rect.h"

#include "core/class_db.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

NinePatchRect::NinePatchRect() {
	set_mouse_filter(MOUSE_FILTER_IGNORE);
}

NinePatchRect::~NinePatchRect() {
	texture.unref();
}

void NinePatchRect::set_texture(const Ref<Texture> &p_texture) {
	// Setting the same texture again ends here, so "texture_changed" is emitted only for a real
	// change.
	if (texture == p_texture) {
		return;
	}
	// Stored before the signal goes out, so a handler that calls get_texture() sees the new
	// texture. Null is accepted and makes _draw() draw nothing.
	texture = p_texture;
	update();
	minimum_size_changed();
	emit_signal("texture_changed");
}

void NinePatchRect::set_patch_margin(Margin p_margin, int p_size) {
	// Checked before it indexes the four-element array; a bad side leaves the margins untouched.
	ERR_FAIL_INDEX((int)p_margin, 4);
	margin[p_margin] = p_size;
	update();
	// get_minimum_size() is built from the margins, so the layout has to ask for it again.
	minimum_size_changed();
}

int NinePatchRect::get_patch_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return margin[p_margin];
}

void NinePatchRect::set_region_rect(const Rect2 &p_region) {
	if (region_rect == p_region) {
		return;
	}
	region_rect = p_region;
	notify_item_rect_changed();
}

void NinePatchRect::set_draw_center(bool p_enabled) {
	draw_center = p_enabled;
	update();
}

void NinePatchRect::set_h_axis_stretch_mode(AxisStretchMode p_mode) {
	axis_h = p_mode;
	update();
}

void NinePatchRect::set_v_axis_stretch_mode(AxisStretchMode p_mode) {
	axis_v = p_mode;
	update();
}

// The control may not get smaller than its fixed corners: margins of 8 left, 12 right, 4 top and 6
// bottom give 20 x 10. The 64-bit sum keeps two very large int margins from overflowing.
Size2 NinePatchRect::get_minimum_size() const {
	// The sums in integers first, as the margins are whole texture pixels.
	return Size2(float(int64_t(margin[MARGIN_LEFT]) + margin[MARGIN_RIGHT]),
			float(int64_t(margin[MARGIN_TOP]) + margin[MARGIN_BOTTOM]));
}

void NinePatchRect::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		_draw();
	}
}

void NinePatchRect::_draw() {
	VisualServer *vs = VisualServer::get_singleton();
	if (texture.is_null() || !vs) {
		return;
	}
	Rect2 rect(Point2(), get_size());
	Rect2 source = region_rect;
	// Both start as the unmapped rectangles, so the draw call has usable values even when the
	// texture leaves them alone.
	Rect2 mapped_rect = rect;
	Rect2 mapped_source = source;
	// An atlas maps both rectangles into its atlas; whether it could is not needed here.
	texture->map_rect_region(rect, source, mapped_rect, mapped_source);
	// The margins travel as two corner vectors, left with top and right with bottom. The white
	// colour leaves the texture's own colours unchanged.
	vs->canvas_item_add_nine_patch(get_canvas_item(), mapped_rect, mapped_source,
			texture->get_rid(), Vector2(float(margin[MARGIN_LEFT]), float(margin[MARGIN_TOP])),
			Vector2(float(margin[MARGIN_RIGHT]), float(margin[MARGIN_BOTTOM])), VS::NinePatchAxisMode(axis_h),
			VS::NinePatchAxisMode(axis_v), draw_center, Color(1, 1, 1, 1), RID());
}

void NinePatchRect::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture", &NinePatchRect::set_texture);
	ClassDB::bind_method("get_texture", &NinePatchRect::get_texture);
	ClassDB::bind_method("set_patch_margin", &NinePatchRect::set_patch_margin);
	ClassDB::bind_method("get_patch_margin", &NinePatchRect::get_patch_margin);
	ClassDB::bind_method("set_region_rect", &NinePatchRect::set_region_rect);
	ClassDB::bind_method("get_region_rect", &NinePatchRect::get_region_rect);
	ClassDB::bind_method("set_draw_center", &NinePatchRect::set_draw_center);
	ClassDB::bind_method("is_draw_center_enabled", &NinePatchRect::is_draw_center_enabled);
	ClassDB::bind_method("set_h_axis_stretch_mode", &NinePatchRect::set_h_axis_stretch_mode);
	ClassDB::bind_method("get_h_axis_stretch_mode", &NinePatchRect::get_h_axis_stretch_mode);
	ClassDB::bind_method("set_v_axis_stretch_mode", &NinePatchRect::set_v_axis_stretch_mode);
	ClassDB::bind_method("get_v_axis_stretch_mode", &NinePatchRect::get_v_axis_stretch_mode);

	ClassDB::add_signal(cls, MethodSignature("texture_changed"));

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_texture",
			"get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "is_draw_center_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
	ClassDB::add_property_group(cls, "Patch Margin", "patch_margin_");
	const char *const margins[] = { "patch_margin_left", "patch_margin_top", "patch_margin_right", "patch_margin_bottom" };
	// The loop index becomes the Margin argument of the shared setter and getter, so the names
	// must stay in the order of that enum: "patch_margin_right" is entry 2 and reads and writes
	// margin[2].
	for (int i = 0; i < 4; i++) {
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, margins[i], PROPERTY_HINT_RANGE, "0,16384,1"), "set_patch_margin",
				"get_patch_margin", i);
	}
	ClassDB::add_property_group(cls, "Axis Stretch", "axis_stretch_");
	// The hint names follow the order of AxisStretchMode, so choosing "Tile", the second one,
	// stores 1.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis_stretch_horizontal", PROPERTY_HINT_ENUM, "Stretch,Tile,Tile Fit"),
			"set_h_axis_stretch_mode", "get_h_axis_stretch_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis_stretch_vertical", PROPERTY_HINT_ENUM, "Stretch,Tile,Tile Fit"),
			"set_v_axis_stretch_mode", "get_v_axis_stretch_mode");

	ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_STRETCH", AXIS_STRETCH_MODE_STRETCH);
	ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE", AXIS_STRETCH_MODE_TILE);
	ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE_FIT", AXIS_STRETCH_MODE_TILE_FIT);
}
