/*
 * Keeps one colour and paints it over the control's rectangle, the setter requesting the redraw
 * that shows it.
 */
#include "scene/gui/color_rect.h"

#include "core/class_db.h"

void ColorRect::set_frame_color(const Color &p_color) {
	color = p_color;
	update();
}

void ColorRect::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		// Drawn in local coordinates, so the rectangle starts at zero wherever the control sits.
		draw_rect(Rect2(Point2(), get_size()), color);
	}
}

void ColorRect::register_methods() {
	ClassDB::bind_method("set_frame_color", &ColorRect::set_frame_color);
	ClassDB::bind_method("get_frame_color", &ColorRect::get_frame_color);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::COLOR, "color"), "set_frame_color", "get_frame_color");
}
