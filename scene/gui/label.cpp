#include "scene/gui/label.h"

#include "core/class_db.h"

Label::Label() {
	set_mouse_filter(MOUSE_FILTER_IGNORE);
}

void Label::set_text(const String &p_text) {
	if (text == p_text) {
		return;
	}
	text = p_text;
	update();
}

void Label::register_methods() {
	ClassDB::bind_method("set_text", &Label::set_text);
	ClassDB::bind_method("get_text", &Label::get_text);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
}
