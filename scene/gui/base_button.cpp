#include "scene/gui/base_button.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "scene/gui/button_group.h"
#include "scene/gui/shortcut.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

BaseButton::Names *BaseButton::shared_names = nullptr;

const BaseButton::Names &BaseButton::names() {
	init_names();
	return *shared_names;
}

void BaseButton::init_names() {
	if (!shared_names) {
		shared_names = new_object<Names>();
	}
}

void BaseButton::finish_names() {
	if (shared_names) {
		free_object(shared_names);
		shared_names = nullptr;
	}
}

BaseButton::BaseButton() :
		button_mask(BUTTON_MASK_LEFT) {
	set_focus_mode(FOCUS_ALL);
}

BaseButton::~BaseButton() {
	// The group lists its members by plain pointer: leave it before letting go of it.
	if (button_group.is_valid()) {
		button_group->_remove_member(this);
		button_group.unref();
	}
	shortcut.unref();
}

// ---- Activation ----

void BaseButton::emit_pressed() {
	const Names &n = names();
	if (ScriptInstance *si = get_script_instance()) {
		Variant::CallError error;
		si->call(SceneStringNames::get_singleton()->_pressed, nullptr, 0, error);
	}
	pressed_hook();
	emit_signal(n.pressed, static_cast<const Variant **>(nullptr), 0);
}

void BaseButton::emit_toggled(bool p_pressed) {
	const Names &n = names();
	const Variant state = p_pressed;
	const Variant *args[1] = { &state };
	if (ScriptInstance *si = get_script_instance()) {
		Variant::CallError error;
		si->call(SceneStringNames::get_singleton()->_toggled, args, 1, error);
	}
	toggled_hook(p_pressed);
	emit_signal(n.toggled, args, 1);
}

void BaseButton::_release_group_peers() {
	// The group (and this button) are held across the calls: a handler of the members'
	// "toggled" may leave the group or drop it.
	const Ref<ButtonGroup> group = button_group;
	const Vector<BaseButton *> members = group->get_members();
	for (int i = 0; i < members.size(); i++) {
		if (members[i] != this && group->get_members().find(members[i]) >= 0) {
			members[i]->set_pressed(false);
		}
	}
	const Variant self = static_cast<Object *>(this);
	const Variant *args[1] = { &self };
	group->emit_signal(names().pressed, args, 1);
}

void BaseButton::handle_press_event(const Ref<InputEvent> &p_event) {
	const bool is_press = p_event->is_pressed();
	if (is_press) {
		status.press_active = true;
		status.pointer_inside = true;
		emit_signal(names().button_down, static_cast<const Variant **>(nullptr), 0);
	}

	if (status.press_active && status.pointer_inside) {
		const bool on_press = is_press && action_mode == ACTION_MODE_BUTTON_PRESS;
		const bool on_release = !is_press && action_mode == ACTION_MODE_BUTTON_RELEASE;
		if (toggle_mode) {
			if (on_press || on_release) {
				if (on_press) {
					status.press_active = false;
					status.pointer_inside = false;
				}
				status.pressed = !status.pressed;
				if (button_group.is_valid()) {
					// A grouped toggle button is not released by clicking it again.
					status.pressed = true;
					_release_group_peers();
				}
				emit_toggled(status.pressed);
				emit_pressed();
			}
		} else if (on_press || on_release) {
			emit_pressed();
		}
	}

	if (!is_press) {
		if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
			if (!has_point(mb->get_position())) {
				status.hovered = false;
			}
		}
		emit_signal(names().button_up, static_cast<const Variant **>(nullptr), 0);
		status.press_active = false;
		status.pointer_inside = false;
	}
	update();
}

// ---- Input ----

void BaseButton::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	if (status.disabled) {
		return;
	}
	if (p_event->is_action(names().ui_accept) && !p_event->is_echo()) {
		handle_press_event(p_event);
		return;
	}
	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		// The shift of an index outside 1 to 32 is taken modulo 32, as the mask is 32 bits.
		const uint32_t bit = uint32_t(1) << (uint32_t(mb->get_button_index() - 1) & 31u);
		if (int32_t(bit & uint32_t(button_mask)) > 0) {
			handle_press_event(p_event);
		}
		return;
	}
	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (status.press_active) {
			const bool inside = has_point(mm->get_position());
			if (inside != status.pointer_inside) {
				status.pointer_inside = inside;
				update();
			}
		}
	}
}

void BaseButton::_unhandled_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	// The cheap questions first: most events match no button's shortcut. The event is the
	// same for every button that hears it, so its echo flag is read before anything of the
	// shortcut (a line or two of other objects per button).
	if (status.disabled || p_event->is_echo() || shortcut.is_null() || !shortcut->is_shortcut(p_event) ||
			!is_visible_in_tree()) {
		return;
	}
	// A modal window blocks the shortcuts of the buttons outside it.
	const Control *modal_top = get_viewport()->get_modal_stack_top();
	if (modal_top && !modal_top->is_a_parent_of(this)) {
		return;
	}
	// Not accepted: every button with the same shortcut fires.
	handle_press_event(p_event);
}

// ---- State ----

void BaseButton::_reset_status() {
	if (!toggle_mode) {
		status.pressed = false;
	}
	status.hovered = false;
	status.press_active = false;
	status.pointer_inside = false;
}

void BaseButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_MOUSE_ENTER:
		case NOTIFICATION_FOCUS_ENTER:
			status.hovered = true;
			update();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			status.hovered = false;
			update();
			break;
		case NOTIFICATION_DRAG_BEGIN:
		case NOTIFICATION_SCROLL_BEGIN:
			if (status.press_active) {
				status.press_active = false;
				update();
			}
			break;
		case NOTIFICATION_FOCUS_EXIT:
			if (status.press_active) {
				status.press_active = false;
				status.hovered = false;
				update();
			} else if (status.hovered) {
				status.hovered = false;
				update();
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			_reset_status();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (!is_visible_in_tree()) {
				_reset_status();
			}
			break;
		default:
			break;
	}
}

void BaseButton::set_pressed(bool p_pressed) {
	if (!toggle_mode || status.pressed == p_pressed) {
		return;
	}
	status.pressed = p_pressed;
	if (p_pressed && button_group.is_valid()) {
		_release_group_peers();
	}
	emit_toggled(status.pressed);
	update();
}

void BaseButton::set_disabled(bool p_disabled) {
	if (status.disabled == p_disabled) {
		return;
	}
	status.disabled = p_disabled;
	if (p_disabled) {
		if (!toggle_mode) {
			status.pressed = false;
		}
		status.press_active = false;
		status.pointer_inside = false;
	}
	disabled_changed();
	update();
}

void BaseButton::set_enabled_focus_mode(FocusMode p_mode) {
	// Refused before it is stored: the stored mode is applied again on enabling.
	ERR_FAIL_INDEX((int)p_mode, 3);
	enabled_focus_mode = p_mode;
	if (!status.disabled) {
		set_focus_mode(p_mode);
	}
	WARN_DEPRECATED_MSG("BaseButton's Enabled Focus Mode property has been deprecated due to redundancy and will be removed "
						"in Zarvo 4.0. Please use Control.set_focus_mode instead.");
}

void BaseButton::set_shortcut(const Ref<ShortCut> &p_shortcut) {
	if (shortcut != p_shortcut) {
		shortcut = p_shortcut;
	}
	set_process_unhandled_input(shortcut.is_valid());
}

Ref<ShortCut> BaseButton::get_shortcut() const {
	return shortcut;
}

void BaseButton::set_button_group(const Ref<ButtonGroup> &p_group) {
	if (button_group.is_valid()) {
		button_group->_remove_member(this);
	}
	button_group = p_group;
	if (button_group.is_valid()) {
		button_group->_add_member(this);
	}
	// Check boxes take the radio look in a group.
	update();
}

Ref<ButtonGroup> BaseButton::get_button_group() const {
	return button_group;
}

String BaseButton::get_tooltip(const Point2 & /*p_point*/) const {
	const String tooltip = _get_tooltip();
	if (!shortcut_in_tooltip || shortcut.is_null() || !shortcut->is_valid()) {
		return tooltip;
	}
	String text = shortcut->get_name() + " (" + shortcut->get_as_text() + ")";
	if (shortcut->get_name().nocasecmp_to(tooltip) != 0) {
		text += "\n" + tooltip;
	}
	return text;
}

// ---- Script interface ----

void BaseButton::register_methods() {
	names();
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &BaseButton::_gui_input_bind);
	ClassDB::bind_method("_unhandled_input", &BaseButton::_unhandled_input_bind);
	ClassDB::bind_method("set_pressed", &BaseButton::set_pressed);
	ClassDB::bind_method("is_pressed", &BaseButton::is_pressed);
	ClassDB::bind_method("is_hovered", &BaseButton::is_hovered);
	ClassDB::bind_method("set_toggle_mode", &BaseButton::set_toggle_mode);
	ClassDB::bind_method("is_toggle_mode", &BaseButton::is_toggle_mode);
	ClassDB::bind_method("set_shortcut_in_tooltip", &BaseButton::set_shortcut_in_tooltip);
	ClassDB::bind_method("is_shortcut_in_tooltip_enabled", &BaseButton::is_shortcut_in_tooltip_enabled);
	ClassDB::bind_method("set_disabled", &BaseButton::set_disabled);
	ClassDB::bind_method("is_disabled", &BaseButton::is_disabled);
	ClassDB::bind_method("set_action_mode", &BaseButton::set_action_mode);
	ClassDB::bind_method("get_action_mode", &BaseButton::get_action_mode);
	ClassDB::bind_method("set_button_mask", &BaseButton::set_button_mask);
	ClassDB::bind_method("get_button_mask", &BaseButton::get_button_mask);
	ClassDB::bind_method("get_draw_mode", &BaseButton::get_draw_mode);
	ClassDB::bind_method("set_enabled_focus_mode", &BaseButton::set_enabled_focus_mode);
	ClassDB::bind_method("get_enabled_focus_mode", &BaseButton::get_enabled_focus_mode);
	ClassDB::bind_method("set_keep_pressed_outside", &BaseButton::set_keep_pressed_outside);
	ClassDB::bind_method("is_keep_pressed_outside", &BaseButton::is_keep_pressed_outside);
	ClassDB::bind_method("set_shortcut", &BaseButton::set_shortcut);
	ClassDB::bind_method("get_shortcut", &BaseButton::get_shortcut);
	ClassDB::bind_method("set_button_group", &BaseButton::set_button_group);
	ClassDB::bind_method("get_button_group", &BaseButton::get_button_group);

	ClassDB::add_signal(cls, MethodSignature("pressed"));
	ClassDB::add_signal(cls, MethodSignature("button_up"));
	ClassDB::add_signal(cls, MethodSignature("button_down"));
	ClassDB::add_signal(cls, MethodSignature("toggled", PropertyInfo(Variant::BOOL, "button_pressed")));

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "toggle_mode"), "set_toggle_mode", "is_toggle_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shortcut_in_tooltip"), "set_shortcut_in_tooltip",
			"is_shortcut_in_tooltip_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "action_mode", PROPERTY_HINT_ENUM, "Button Press,Button Release"),
			"set_action_mode", "get_action_mode");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "button_mask", PROPERTY_HINT_FLAGS, "Mouse Left, Mouse Right, Mouse Middle"),
			"set_button_mask", "get_button_mask");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "enabled_focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"),
			"set_enabled_focus_mode", "get_enabled_focus_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "keep_pressed_outside"), "set_keep_pressed_outside",
			"is_keep_pressed_outside");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shortcut", PROPERTY_HINT_RESOURCE_TYPE, "ShortCut"),
			"set_shortcut", "get_shortcut");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "group", PROPERTY_HINT_RESOURCE_TYPE, "ButtonGroup"),
			"set_button_group", "get_button_group");

	struct Constant {
		const char *enum_name;
		const char *name;
		int32_t value;
	};
	const Constant constants[] = {
		{ "DrawMode", "DRAW_NORMAL", DRAW_NORMAL },
		{ "DrawMode", "DRAW_PRESSED", DRAW_PRESSED },
		{ "DrawMode", "DRAW_HOVER", DRAW_HOVER },
		{ "DrawMode", "DRAW_DISABLED", DRAW_DISABLED },
		{ "DrawMode", "DRAW_HOVER_PRESSED", DRAW_HOVER_PRESSED },
		{ "ActionMode", "ACTION_MODE_BUTTON_PRESS", ACTION_MODE_BUTTON_PRESS },
		{ "ActionMode", "ACTION_MODE_BUTTON_RELEASE", ACTION_MODE_BUTTON_RELEASE },
	};
	for (const Constant &c : constants) {
		ClassDB::bind_integer_constant(cls, c.enum_name, c.name, c.value);
	}
}
