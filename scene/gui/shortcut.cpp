#include "scene/gui/shortcut.h"

#include <typeinfo>

#include "core/class_db.h"

void ShortCut::set_shortcut(const Ref<InputEvent> &p_shortcut) {
	if (shortcut != p_shortcut) {
		shortcut = p_shortcut;
		// Only the class itself: a derived class may match in its own way.
		key = shortcut.is_valid() && typeid(*shortcut.ptr()) == typeid(InputEventKey) ?
				static_cast<const InputEventKey *>(shortcut.ptr()) :
				nullptr;
	}
	// Also for the same event again: holders listen for any change of the key.
	emit_changed();
}

String ShortCut::get_as_text() const {
	return shortcut.is_valid() ? shortcut->as_text() : String("None");
}

void ShortCut::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_shortcut", &ShortCut::set_shortcut);
	ClassDB::bind_method("get_shortcut", &ShortCut::get_shortcut);
	ClassDB::bind_method("is_valid", &ShortCut::is_valid);
	ClassDB::bind_method("is_shortcut", &ShortCut::is_shortcut);
	ClassDB::bind_method("get_as_text", &ShortCut::get_as_text);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shortcut", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent"),
			"set_shortcut", "get_shortcut");
}
