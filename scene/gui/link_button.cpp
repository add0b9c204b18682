#include "scene/gui/link_button.h"

#include "core/class_db.h"
#include "scene/gui/gui_int.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

LinkButton::LinkButton() {
	// Links are followed with the pointer, never reached by the keyboard.
	set_focus_mode(FOCUS_NONE);
	set_default_cursor_shape(CURSOR_POINTING_HAND);
}

void LinkButton::set_text(const String &p_text) {
	text = p_text;
	update();
	minimum_size_changed();
}

void LinkButton::set_underline_mode(UnderlineMode p_mode) {
	underline_mode = p_mode;
	update();
}

Size2 LinkButton::get_minimum_size() const {
	const Ref<Font> font = get_font(names().font);
	return font.is_valid() ? font->get_string_size(text) : Size2();
}

void LinkButton::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		_draw();
	}
}

void LinkButton::_draw() {
	const Names &n = names();
	Color color(0, 0, 0, 1);
	bool underline = false;
	switch (get_draw_mode()) {
		case DRAW_NORMAL:
			color = get_color(n.font_color);
			underline = underline_mode == UNDERLINE_MODE_ALWAYS;
			break;
		case DRAW_HOVER:
			color = get_color(n.font_color_hover);
			underline = underline_mode != UNDERLINE_MODE_NEVER;
			break;
		case DRAW_PRESSED:
		case DRAW_HOVER_PRESSED:
			color = get_color(has_color(n.font_color_pressed) ? n.font_color_pressed : n.font_color);
			underline = underline_mode != UNDERLINE_MODE_NEVER;
			break;
		case DRAW_DISABLED:
			color = get_color(n.font_color_disabled);
			underline = underline_mode == UNDERLINE_MODE_ALWAYS;
			break;
	}

	if (has_focus()) {
		const Ref<StyleBox> focus = get_stylebox(n.focus);
		if (focus.is_valid()) {
			draw_style_box(focus, Rect2(Point2(), get_size()));
		}
	}

	const Ref<Font> font = get_font(n.font);
	if (font.is_null()) {
		return;
	}
	draw_string(font, Point2(0, font->get_ascent()), text, color);
	if (underline) {
		const int spacing = get_constant(n.underline_spacing);
		const int width = gui_int(font->get_string_size(text).width);
		const int y = gui_int(font->get_ascent() + float(spacing));
		draw_line(Vector2(0, float(y)), Vector2(float(width), float(y)), color, 1.0f, false);
	}
}

void LinkButton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_text", &LinkButton::set_text);
	ClassDB::bind_method("get_text", &LinkButton::get_text);
	ClassDB::bind_method("set_underline_mode", &LinkButton::set_underline_mode);
	ClassDB::bind_method("get_underline_mode", &LinkButton::get_underline_mode);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "underline", PROPERTY_HINT_ENUM, "Always,On Hover,Never"),
			"set_underline_mode", "get_underline_mode");

	ClassDB::bind_integer_constant(cls, "UnderlineMode", "UNDERLINE_MODE_ALWAYS", UNDERLINE_MODE_ALWAYS);
	ClassDB::bind_integer_constant(cls, "UnderlineMode", "UNDERLINE_MODE_ON_HOVER", UNDERLINE_MODE_ON_HOVER);
	ClassDB::bind_integer_constant(cls, "UnderlineMode", "UNDERLINE_MODE_NEVER", UNDERLINE_MODE_NEVER);
}
