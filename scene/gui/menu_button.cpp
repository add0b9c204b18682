#include "scene/gui/menu_button.h"

#include "core/class_db.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/viewport.h"

namespace {

Vector<Variant> bound(bool p_value) {
	Vector<Variant> binds;
	binds.push_back(p_value);
	return binds;
}

} // namespace

MenuButton::MenuButton() {
	set_flat(true);
	set_toggle_mode(true);
	set_focus_mode(FOCUS_NONE);
	set_process_unhandled_key_input(true);
	set_action_mode(ACTION_MODE_BUTTON_PRESS);
	PopupMenu *popup = new_object<PopupMenu>();
	popup_part = popup;
	popup->hide();
	add_child(popup);
	popup->set_pass_on_modal_close_click(false);
	popup->connect("about_to_show", this, "set_pressed", bound(true));
	popup->connect("popup_hide", this, "set_pressed", bound(false));
}

void MenuButton::pressed_hook() {
	emit_signal("about_to_show");
	// Looked up after the signal, whose handlers may free the popup.
	PopupMenu *popup = popup_part.get();
	if (!popup) {
		return;
	}
	const Size2 size = get_size();
	const Transform2D global = get_global_transform();
	const Point2 gp = global.get_origin();
	const Vector2 s = global.get_scale();
	popup->set_global_position(Point2(gp.x, gp.y + size.y * s.y));
	popup->set_size(Size2(size.x, 0));
	popup->set_scale(get_global_transform().get_scale());
	popup->set_opener_rect(Rect2(gp - popup->get_global_transform().get_origin(), size));
	popup->popup();
}

void MenuButton::_unhandled_key_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	if (disable_shortcuts || !p_event->is_pressed() || p_event->is_echo()) {
		return;
	}
	if (!Object::cast_to<InputEventKey>(p_event.ptr()) && !Object::cast_to<InputEventJoypadButton>(p_event.ptr()) &&
			!Object::cast_to<InputEventAction>(p_event.ptr())) {
		return;
	}
	if (!get_parent() || !is_visible_in_tree() || is_disabled()) {
		return;
	}
	// Behind a modal window that does not hold this button, only global shortcuts act.
	const Control *top = get_viewport() ? get_viewport()->get_modal_stack_top() : nullptr;
	const bool global_only = top && !top->is_a_parent_of(this);
	PopupMenu *popup = popup_part.get();
	if (popup && popup->activate_item_by_shortcut(p_event, global_only)) {
		accept_event();
	}
}

void MenuButton::_set_items(const Array &p_items) {
	if (PopupMenu *popup = popup_part.get()) {
		popup->set("items", p_items);
	}
}

Array MenuButton::_get_items() const {
	const PopupMenu *popup = popup_part.get();
	return popup ? Array(popup->get("items")) : Array();
}

void MenuButton::_notification(int p_what) {
	if (p_what == NOTIFICATION_VISIBILITY_CHANGED && !is_visible_in_tree()) {
		if (PopupMenu *popup = popup_part.get()) {
			popup->hide();
		}
	}
}

void MenuButton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_popup", &MenuButton::get_popup);
	ClassDB::bind_method("_unhandled_key_input", &MenuButton::_unhandled_key_input);
	ClassDB::bind_method("_set_items", &MenuButton::_set_items);
	ClassDB::bind_method("_get_items", &MenuButton::_get_items);
	ClassDB::bind_method("set_switch_on_hover", &MenuButton::set_switch_on_hover);
	ClassDB::bind_method("is_switch_on_hover", &MenuButton::is_switch_on_hover);
	ClassDB::bind_method("set_disable_shortcuts", &MenuButton::set_disable_shortcuts);
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", 0x100005), "_set_items", "_get_items");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "switch_on_hover"), "set_switch_on_hover", "is_switch_on_hover");
	ClassDB::add_signal(cls, MethodSignature("about_to_show"));
}

PopupMenu *MenuButton::get_popup() const {
	return popup_part.get();
}
