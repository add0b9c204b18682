/*
 * Connects script code to the input object. Registration publishes the query, joypad, cursor and
 * event calls, which are bound through this base class but run in whichever subclass was
 * constructed. Mouse mode is the exception: it is handled here by passing it to the OS object, and
 * no copy is kept. One static pointer, set on construction and cleared on destruction, is how the
 * rest of the program reaches the current object.
 */
#include "core/os/input.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/os/os.h"

// Null until an Input is constructed and again after the current one is destroyed, so callers of
// get_singleton can receive null at start-up and shutdown.
Input *Input::singleton = nullptr;

void Input::set_mouse_mode(MouseMode p_mode) {
	// The enum has a plain int underneath, so a cast can carry any number. The check lets 0 to 3
	// through and stops 4 or -1 before it reaches the platform.
	ERR_FAIL_INDEX((int)p_mode, 4);
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL(os);
	os->set_mouse_mode(p_mode);
}

Input::MouseMode Input::get_mouse_mode() const {
	OS *os = OS::get_singleton();
	// Without an OS object the answer falls back to the visible mode.
	ERR_FAIL_NULL_V(os, MOUSE_MODE_VISIBLE);
	return MouseMode(os->get_mouse_mode());
}

// Most of the pointers bound here name pure virtual methods; calling through them dispatches
// virtually, so a subclass override needs no binding of its own.
void Input::register_methods() {
	ClassDB::bind_method("is_key_pressed", &Input::is_key_pressed);
	ClassDB::bind_method("is_mouse_button_pressed", &Input::is_mouse_button_pressed);
	ClassDB::bind_method("is_joy_button_pressed", &Input::is_joy_button_pressed);
	ClassDB::bind_method("is_action_pressed", &Input::is_action_pressed);
	ClassDB::bind_method("is_action_just_pressed", &Input::is_action_just_pressed);
	ClassDB::bind_method("is_action_just_released", &Input::is_action_just_released);
	ClassDB::bind_method("get_action_strength", &Input::get_action_strength);
	// Values after the method pointer are defaults for its last parameters. They repeat those in
	// the header, since a member pointer carries no default arguments, so change both together.
	ClassDB::bind_method("add_joy_mapping", &Input::add_joy_mapping, false);
	ClassDB::bind_method("remove_joy_mapping", &Input::remove_joy_mapping);
	ClassDB::bind_method("joy_connection_changed", &Input::joy_connection_changed);
	ClassDB::bind_method("is_joy_known", &Input::is_joy_known);
	ClassDB::bind_method("get_joy_axis", &Input::get_joy_axis);
	ClassDB::bind_method("get_joy_name", &Input::get_joy_name);
	ClassDB::bind_method("get_joy_guid", &Input::get_joy_guid);
	ClassDB::bind_method("get_connected_joypads", &Input::get_connected_joypads);
	ClassDB::bind_method("get_joy_vibration_strength", &Input::get_joy_vibration_strength);
	ClassDB::bind_method("get_joy_vibration_duration", &Input::get_joy_vibration_duration);
	ClassDB::bind_method("get_joy_button_string", &Input::get_joy_button_string);
	ClassDB::bind_method("get_joy_button_index_from_string", &Input::get_joy_button_index_from_string);
	ClassDB::bind_method("get_joy_axis_string", &Input::get_joy_axis_string);
	ClassDB::bind_method("get_joy_axis_index_from_string", &Input::get_joy_axis_index_from_string);
	ClassDB::bind_method("start_joy_vibration", &Input::start_joy_vibration, 0.0f);
	ClassDB::bind_method("stop_joy_vibration", &Input::stop_joy_vibration);
	ClassDB::bind_method("vibrate_handheld", &Input::vibrate_handheld, 500);
	ClassDB::bind_method("get_gravity", &Input::get_gravity);
	ClassDB::bind_method("get_accelerometer", &Input::get_accelerometer);
	ClassDB::bind_method("get_magnetometer", &Input::get_magnetometer);
	ClassDB::bind_method("get_gyroscope", &Input::get_gyroscope);
	ClassDB::bind_method("get_last_mouse_speed", &Input::get_last_mouse_speed);
	ClassDB::bind_method("get_mouse_button_mask", &Input::get_mouse_button_mask);
	ClassDB::bind_method("set_mouse_mode", &Input::set_mouse_mode);
	ClassDB::bind_method("get_mouse_mode", &Input::get_mouse_mode);
	ClassDB::bind_method("warp_mouse_position", &Input::warp_mouse_position);
	ClassDB::bind_method("action_press", &Input::action_press, 1.0f);
	ClassDB::bind_method("action_release", &Input::action_release);
	ClassDB::bind_method("set_default_cursor_shape", &Input::set_default_cursor_shape, CURSOR_ARROW);
	ClassDB::bind_method("get_current_cursor_shape", &Input::get_current_cursor_shape);
	// Two defaults fill the last two parameters in order: the shape, then the hotspot. The cursor
	// itself must be given.
	ClassDB::bind_method("set_custom_mouse_cursor", &Input::set_custom_mouse_cursor, CURSOR_ARROW, Vector2());
	ClassDB::bind_method("parse_input_event", &Input::parse_input_event);
	ClassDB::bind_method("set_use_accumulated_input", &Input::set_use_accumulated_input);

	// The position in the table is the constant's value, so the order must follow MouseMode:
	// "MOUSE_MODE_CAPTURED" is at index 2 and is registered as 2.
	static const char *const mouse_modes[] = { "MOUSE_MODE_VISIBLE", "MOUSE_MODE_HIDDEN", "MOUSE_MODE_CAPTURED",
		"MOUSE_MODE_CONFINED" };
	for (int i = 0; i < 4; i++) {
		ClassDB::bind_integer_constant("Input", StringName(), StringName(mouse_modes[i]), i);
	}
	static const char *const cursors[] = { "CURSOR_ARROW", "CURSOR_IBEAM", "CURSOR_POINTING_HAND", "CURSOR_CROSS",
		"CURSOR_WAIT", "CURSOR_BUSY", "CURSOR_DRAG", "CURSOR_CAN_DROP", "CURSOR_FORBIDDEN", "CURSOR_VSIZE",
		"CURSOR_HSIZE", "CURSOR_BDIAGSIZE", "CURSOR_FDIAGSIZE", "CURSOR_MOVE", "CURSOR_VSPLIT", "CURSOR_HSPLIT",
		"CURSOR_HELP" };
	// The bound comes from the enum, not the table. A shape added before CURSOR_MAX needs its name
	// at the same position above, or the loop reads past the end.
	for (int i = 0; i < CURSOR_MAX; i++) {
		ClassDB::bind_integer_constant("Input", StringName(), StringName(cursors[i]), i);
	}
	// The signal shares its name with the bound method but carries just the device and its
	// connected state, not the name or GUID.
	ClassDB::add_signal("Input", MethodSignature("joy_connection_changed", PropertyInfo(Variant::INT, "device"),
										PropertyInfo(Variant::BOOL, "connected")));
}

Input::Input() {
	// This runs before the subclass's own constructor, so the pointer is already visible while the
	// subclass part is still unbuilt.
	singleton = this;
}

Input::~Input() {
	// With A created and then B, the pointer holds B: destroying A leaves it alone, while
	// destroying B sets it to null and does not bring A back.
	if (singleton == this) {
		singleton = nullptr;
	}
}
