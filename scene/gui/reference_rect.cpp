/*
 * Draws the unfilled outline of a control's rectangle from three stored properties. Each setter
 * stores its value and queues a redraw, and the draw notification later reads whatever is stored
 * then, so several changes in a row simply end in the last one being painted.
 */
#include "scene/gui/reference_rect.h"

#include "core/class_db.h"

void ReferenceRect::set_border_color(const Color &p_color) {
	border_color = p_color;
	update();
}

void ReferenceRect::set_border_width(float p_width) {
	// A negative width is stored as 0; there is no upper bound, in line with the or_greater hint
	// on the property.
	border_width = MAX(0.0f, p_width);
	update();
}

void ReferenceRect::set_editor_only(bool p_enabled) {
	editor_only = p_enabled;
	update();
}

void ReferenceRect::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW && is_inside_tree() && !editor_only) {
		// The rectangle starts at the origin because drawing uses the control's own coordinates.
		draw_rect(Rect2(Point2(), get_size()), border_color, false, border_width, false);
	}
}

void ReferenceRect::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_border_color", &ReferenceRect::get_border_color);
	ClassDB::bind_method("set_border_color", &ReferenceRect::set_border_color);
	ClassDB::bind_method("get_border_width", &ReferenceRect::get_border_width);
	ClassDB::bind_method("set_border_width", &ReferenceRect::set_border_width);
	ClassDB::bind_method("get_editor_only", &ReferenceRect::get_editor_only);
	ClassDB::bind_method("set_editor_only", &ReferenceRect::set_editor_only);
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "border_color"), "set_border_color", "get_border_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "border_width", PROPERTY_HINT_RANGE, "0.0,5.0,0.1,or_greater"),
			"set_border_width", "get_border_width");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_only"), "set_editor_only", "get_editor_only");
}
