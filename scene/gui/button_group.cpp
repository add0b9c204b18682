/*
 * Keeps a list of plain pointers to member buttons and answers queries by walking it. The group
 * does not own the buttons, so each must be removed before it is freed.
 */
#include "scene/gui/button_group.h"

#include "core/class_db.h"
#include "scene/gui/base_button.h"

ButtonGroup::ButtonGroup() {
	// Every instance of a scene gets a group of its own.
	set_local_to_scene(true);
}

void ButtonGroup::_add_member(BaseButton *p_button) {
	// Joining twice has no effect, and the button keeps its first place in the order.
	if (members.find(p_button) < 0) {
		members.push_back(p_button);
	}
}

void ButtonGroup::_remove_member(BaseButton *p_button) {
	members.erase(p_button);
}

// Returns the first pressed member in joining order, or null when none is pressed.
BaseButton *ButtonGroup::get_pressed_button() {
	for (int i = 0; i < members.size(); i++) {
		if (members[i]->is_pressed()) {
			return members[i];
		}
	}
	return nullptr;
}

Array ButtonGroup::get_buttons() {
	Array out;
	for (int i = 0; i < members.size(); i++) {
		out.push_back(Variant(static_cast<Object *>(members[i])));
	}
	return out;
}

void ButtonGroup::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_pressed_button", &ButtonGroup::get_pressed_button);
	ClassDB::bind_method("get_buttons", &ButtonGroup::get_buttons);
	ClassDB::add_signal(cls, MethodSignature("pressed", PropertyInfo(Variant::OBJECT, "button")));
}
