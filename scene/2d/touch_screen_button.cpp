#include "scene/2d/touch_screen_button.h"

#include "core/class_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "scene/main/scene_tree.h"
#include "scene/scene_string_names.h"

TouchScreenButton::TouchScreenButton() {
	touch_probe.create_new();
	touch_probe->set_extents(Vector2(0.5f, 0.5f));
}

bool TouchScreenButton::is_hidden_by_mode() const {
	const bool touch_hint = OS::get_singleton() && OS::get_singleton()->has_touchscreen_ui_hint();
	return visibility_mode == VISIBILITY_TOUCHSCREEN_ONLY && !touch_hint;
}

// A button hidden by its mode draws nothing, and so it must not take touches either.
void TouchScreenButton::update_input_processing() {
	set_process_input(is_visible_in_tree() && !is_hidden_by_mode());
}

void TouchScreenButton::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void TouchScreenButton::set_texture_pressed(const Ref<Texture> &p_texture) {
	texture_pressed = p_texture;
	update();
}

void TouchScreenButton::set_shape(const Ref<Shape2D> &p_shape) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (shape.is_valid()) {
		shape->disconnect(sn->changed, this, sn->update);
	}
	shape = p_shape;
	if (shape.is_valid()) {
		shape->connect(sn->changed, this, sn->update);
	}
	update();
}

void TouchScreenButton::set_shape_centered(bool p_centered) {
	shape_centered = p_centered;
	update();
}

void TouchScreenButton::set_shape_visible(bool p_visible) {
	shape_visible = p_visible;
	update();
}

void TouchScreenButton::set_action(const String &p_action) {
	// A held press would otherwise leave the old action pressed for good: the release
	// only knows the name set at that time.
	if (is_pressed() && action != StringName()) {
		if (Input *input = Input::get_singleton()) {
			input->action_release(action);
		}
		if (is_inside_tree()) {
			send_action(action, false);
		}
	}
	action = p_action;
}

String TouchScreenButton::get_action() const {
	return action;
}

void TouchScreenButton::set_visibility_mode(int p_mode) {
	visibility_mode = p_mode;
	if (is_inside_tree()) {
		update_input_processing();
	}
	update();
}

Rect2 TouchScreenButton::get_local_rect() const {
	if (texture.is_null()) {
		return Rect2();
	}
	return Rect2(Vector2(), texture->get_size());
}

bool TouchScreenButton::is_point_inside(const Vector2 &p_point) const {
	const Vector2 p = get_global_transform_with_canvas().affine_inverse().xform(p_point);
	if (shape.is_valid()) {
		const Size2 size = texture.is_valid() ? texture->get_size() : shape->get_edit_rect().size;
		Transform2D shape_xform;
		if (shape_centered) {
			shape_xform.elements[2] = size * 0.5f;
		}
		const Transform2D probe_xform(0, p + Vector2(0.5f, 0.5f));
		const bool touched = shape->collide(shape_xform, touch_probe, probe_xform);
		if (touched || bitmask.is_null()) {
			return touched;
		}
	}
	if (bitmask.is_valid()) {
		const Size2 size = bitmask->get_size();
		if (p.x < 0 || p.x >= size.x || p.y < 0 || p.y >= size.y) {
			return false;
		}
		return bitmask->get_bit(p);
	}
	if (texture.is_null()) {
		return false;
	}
	const Size2 size = texture->get_size();
	return p.x >= 0 && p.x < size.x && p.y >= 0 && p.y < size.y;
}

void TouchScreenButton::send_action(const StringName &p_action, bool p_pressed) {
	Ref<InputEventAction> event;
	event.create_new();
	event->set_action(p_action);
	event->set_pressed(p_pressed);
	get_tree()->input_event(event);
}

void TouchScreenButton::press(int p_index) {
	pressing_index = p_index;
	if (action != StringName()) {
		if (Input *input = Input::get_singleton()) {
			input->action_press(action, 1.0f);
		}
		send_action(action, true);
	}
	emit_signal("pressed");
	update();
}

void TouchScreenButton::release(bool p_exiting_tree) {
	pressing_index = -1;
	if (action != StringName()) {
		if (Input *input = Input::get_singleton()) {
			input->action_release(action);
		}
		if (!p_exiting_tree) {
			send_action(action, false);
		}
	}
	if (!p_exiting_tree) {
		emit_signal("released");
		update();
	}
}

void TouchScreenButton::_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	if (!get_tree()) {
		return;
	}
	if (p_event->get_device() != 0) {
		return;
	}
	ERR_FAIL_COND(!is_visible_in_tree());

	Ref<InputEventScreenTouch> touch = p_event;
	if (passby_press) {
		Ref<InputEventScreenDrag> drag = p_event;
		if (touch.is_valid() && !touch->is_pressed() && touch->get_index() == pressing_index) {
			release();
		}
		if (!(touch.is_valid() && touch->is_pressed()) && drag.is_null()) {
			return;
		}
		const int index = touch.is_valid() ? touch->get_index() : drag->get_index();
		const Vector2 position = touch.is_valid() ? touch->get_position() : drag->get_position();
		if (pressing_index != -1 && pressing_index != index) {
			return;
		}
		if (is_point_inside(position)) {
			if (pressing_index == -1) {
				press(index);
			}
			return;
		}
		if (pressing_index != -1) {
			release();
		}
		return;
	}
	if (touch.is_null()) {
		return;
	}
	if (touch->is_pressed()) {
		if (pressing_index == -1 && is_point_inside(touch->get_position())) {
			press(touch->get_index());
		}
	} else if (touch->get_index() == pressing_index) {
		release();
	}
}

void TouchScreenButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW: {
			if (!is_inside_tree() || is_hidden_by_mode()) {
				return;
			}
			Ref<Texture> picture = texture;
			if (is_pressed() && texture_pressed.is_valid()) {
				picture = texture_pressed;
			}
			if (picture.is_valid()) {
				draw_texture(picture, Point2());
			}
		} break;
		case NOTIFICATION_ENTER_TREE:
			if (!is_hidden_by_mode()) {
				update();
			}
			update_input_processing();
			break;
		case NOTIFICATION_EXIT_TREE:
			if (is_pressed()) {
				release(true);
			}
			break;
		case NOTIFICATION_PAUSED:
			if (is_pressed()) {
				release();
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			update_input_processing();
			if (!is_visible_in_tree() && is_pressed()) {
				release();
			}
			break;
		default:
			break;
	}
}

void TouchScreenButton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_texture", &TouchScreenButton::set_texture);
	ClassDB::bind_method("get_texture", &TouchScreenButton::get_texture);
	ClassDB::bind_method("set_texture_pressed", &TouchScreenButton::set_texture_pressed);
	ClassDB::bind_method("get_texture_pressed", &TouchScreenButton::get_texture_pressed);
	ClassDB::bind_method("set_bitmask", &TouchScreenButton::set_bitmask);
	ClassDB::bind_method("get_bitmask", &TouchScreenButton::get_bitmask);
	ClassDB::bind_method("set_shape", &TouchScreenButton::set_shape);
	ClassDB::bind_method("get_shape", &TouchScreenButton::get_shape);
	ClassDB::bind_method("set_shape_centered", &TouchScreenButton::set_shape_centered);
	ClassDB::bind_method("is_shape_centered", &TouchScreenButton::is_shape_centered);
	ClassDB::bind_method("set_shape_visible", &TouchScreenButton::set_shape_visible);
	ClassDB::bind_method("is_shape_visible", &TouchScreenButton::is_shape_visible);
	ClassDB::bind_method("set_action", &TouchScreenButton::set_action);
	ClassDB::bind_method("get_action", &TouchScreenButton::get_action);
	ClassDB::bind_method("set_visibility_mode", &TouchScreenButton::set_visibility_mode);
	ClassDB::bind_method("get_visibility_mode", &TouchScreenButton::get_visibility_mode);
	ClassDB::bind_method("set_passby_press", &TouchScreenButton::set_passby_press);
	ClassDB::bind_method("is_passby_press_enabled", &TouchScreenButton::is_passby_press_enabled);
	ClassDB::bind_method("is_pressed", &TouchScreenButton::is_pressed);
	ClassDB::bind_method("_input", &TouchScreenButton::_input);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "pressed", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture_pressed", "get_texture_pressed");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "bitmask", PROPERTY_HINT_RESOURCE_TYPE, "BitMap"),
			"set_bitmask", "get_bitmask");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"),
			"set_shape", "get_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shape_centered"), "set_shape_centered", "is_shape_centered");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shape_visible"), "set_shape_visible", "is_shape_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "passby_press"), "set_passby_press",
			"is_passby_press_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "action"), "set_action", "get_action");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "visibility_mode", PROPERTY_HINT_ENUM, "Always,TouchScreen Only"),
			"set_visibility_mode", "get_visibility_mode");

	ClassDB::add_signal(cls, MethodSignature("pressed"));
	ClassDB::add_signal(cls, MethodSignature("released"));

	ClassDB::bind_integer_constant(cls, StringName(), "VISIBILITY_ALWAYS", VISIBILITY_ALWAYS);
	ClassDB::bind_integer_constant(cls, StringName(), "VISIBILITY_TOUCHSCREEN_ONLY", VISIBILITY_TOUCHSCREEN_ONLY);
}
