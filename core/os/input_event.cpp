/*
 * Decides how input events relate to actions and shortcuts, and how they read as text, merge or
 * move into another coordinate space. The action queries hand the event to the InputMap singleton,
 * which puts it to stored events through matches_action; the answer returns as a match result, a
 * pressed flag and a strength. InputEvent supplies defaults that refuse, and derived classes
 * replace those that apply to them. Events with a position are transformed into a new object,
 * leaving the source as it was. The register_methods functions expose methods and properties by
 * name, so their strings must stay in step with each other.
 */
#include "core/os/input_event.h"

#include "core/class_db.h"
#include "core/input_map.h"
#include "core/os/keyboard.h"

namespace {

// The unnamed namespace keeps these helpers local to this translation unit, so their short names
// can't clash at link time. The wide parameter takes the int fields and masks without loss.
String itos(int64_t p_value) {
	return String::from_int64(p_value);
}

String rtos(double p_value) {
	return String::from_real(p_value);
}

// Returns a string literal, so there is nothing to free. Two char pointers can't be added, which
// is why callers have a String on the left before they append the result.
const char *btos(bool p_value) {
	return p_value ? "true" : "false";
}

// Writes the outs of a digital match: strength 1.0 only when the pressed out was asked
// for too and the event is pressed.
void write_digital_outs(bool p_pressed, bool *r_pressed, float *r_strength) {
	// Either out may be null, but they aren't independent: a caller that passes only r_strength
	// reads 0.0 even for a held button.
	if (r_pressed) {
		*r_pressed = p_pressed;
	}
	if (r_strength) {
		*r_strength = (r_pressed && p_pressed) ? 1.0f : 0.0f;
	}
}

// Builds a PropertyInfo without a hint. Setter and getter are passed by name, so a misspelt one
// still compiles; each has to equal a bind_method string of the class or of one of its bases.
void add_prop(const char *p_class, Variant::Type p_type, const char *p_name, const char *p_setter, const char *p_getter) {
	ClassDB::add_property(p_class, PropertyInfo(p_type, p_name), p_setter, p_getter);
}

} // namespace

// ---- InputEvent ----

bool InputEvent::is_action(const StringName &p_action) const {
	// Without an InputMap the query reports an error and answers false. The const cast is there
	// because Ref<InputEvent> holds a mutable pointer. No outs are asked for, so presses and
	// releases of the action both answer true.
	InputMap *map = InputMap::get_singleton();
	ERR_FAIL_NULL_V(map, false);
	return map->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action);
}

// True when the event belongs to the action, is pressed and isn't an echo, unless p_allow_echo
// lets echoes through. With the default, a held key that sends one press and then five echoes
// answers true once.
bool InputEvent::is_action_pressed(const StringName &p_action, bool p_allow_echo) const {
	InputMap *map = InputMap::get_singleton();
	ERR_FAIL_NULL_V(map, false);
	// Starts as false because matches_action leaves its outs unwritten when there is no match.
	bool pressed = false;
	const bool valid = map->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action, &pressed);
	return valid && pressed && (p_allow_echo || !is_echo());
}

// Not the plain opposite of is_action_pressed: both are false for an event outside the action. An
// axis that is inside the deadzone, or on the other side of the centre, still matches its action
// and so counts as released.
bool InputEvent::is_action_released(const StringName &p_action) const {
	InputMap *map = InputMap::get_singleton();
	ERR_FAIL_NULL_V(map, false);
	bool pressed = false;
	const bool valid = map->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action, &pressed);
	return valid && !pressed;
}

// Gives 0.0 both for an event outside the action and for a release, so use is_action_released to
// tell the two apart.
float InputEvent::get_action_strength(const StringName &p_action) const {
	InputMap *map = InputMap::get_singleton();
	ERR_FAIL_NULL_V(map, 0.0f);
	bool pressed = false;
	float strength = 0.0f;
	// The pressed flag is requested although it isn't returned, since write_digital_outs gives
	// strength 0.0 to a caller that leaves it out.
	const bool valid = map->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action, &pressed, &strength);
	return valid ? strength : 0.0f;
}

// Returns this same object, not a copy, so changing the result of this default also changes the
// source event.
Ref<InputEvent> InputEvent::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs) const {
	(void)p_xform;
	(void)p_local_ofs;
	return Ref<InputEvent>(const_cast<InputEvent *>(this));
}

// The default for events that can't trigger an action, such as mouse motion, touches, gestures and
// MIDI. The outs stay unwritten, so look at the return value before reading them.
bool InputEvent::matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	(void)p_event;
	(void)r_pressed;
	(void)r_strength;
	(void)p_deadzone;
	return false;
}

// Mouse buttons and joypad axes keep this refusal although they override matches_action. Keys,
// joypad buttons and named actions replace it.
bool InputEvent::shortcut_match(const Ref<InputEvent> &p_event) const {
	(void)p_event;
	return false;
}

// False tells the caller that the newer event wasn't absorbed and still has to be handled by
// itself. Only mouse motion overrides this.
bool InputEvent::accumulate(const Ref<InputEvent> &p_event) {
	(void)p_event;
	return false;
}

void InputEvent::register_methods() {
	ClassDB::bind_method("set_device", &InputEvent::set_device);
	ClassDB::bind_method("get_device", &InputEvent::get_device);
	ClassDB::bind_method("is_action", &InputEvent::is_action);
	// The trailing false is the default for p_allow_echo. It repeats the default in the class
	// declaration; if the two differed, bound calls and C++ calls would treat echoes differently.
	ClassDB::bind_method("is_action_pressed", &InputEvent::is_action_pressed, false);
	ClassDB::bind_method("is_action_released", &InputEvent::is_action_released);
	ClassDB::bind_method("get_action_strength", &InputEvent::get_action_strength);
	// These are virtual, so one binding here reaches the overrides. Derived classes name
	// is_pressed and is_echo as property getters without binding them again.
	ClassDB::bind_method("is_pressed", &InputEvent::is_pressed);
	ClassDB::bind_method("is_echo", &InputEvent::is_echo);
	ClassDB::bind_method("as_text", &InputEvent::as_text);
	ClassDB::bind_method("shortcut_match", &InputEvent::shortcut_match);
	ClassDB::bind_method("is_action_type", &InputEvent::is_action_type);
	ClassDB::bind_method("accumulate", &InputEvent::accumulate);
	// Vector2() stands for p_local_ofs, the last parameter; p_xform has no default and must be
	// given.
	ClassDB::bind_method("xformed_by", &InputEvent::xformed_by, Vector2());
	add_prop("InputEvent", Variant::INT, "device", "set_device", "get_device");
}

// ---- InputEventWithModifiers ----

void InputEventWithModifiers::copy_modifiers_from(const InputEventWithModifiers &p_other) {
	// Used for the transformed copies of mouse and gesture events. The command flag needs no line
	// because it is stored in control. A new modifier has to be added here, in get_modifiers_mask
	// and in the comparison in InputEventMouseMotion::accumulate.
	shift = p_other.shift;
	alt = p_other.alt;
	control = p_other.control;
	meta = p_other.meta;
}

// Each flag converts to 0 or 1, so its product is either the whole mask or 0. Control and Shift
// held together give KEY_MASK_CTRL | KEY_MASK_SHIFT; no modifier gives 0, which leaves a key code
// unchanged when the two are joined.
uint32_t InputEventWithModifiers::get_modifiers_mask() const {
	// Without branches: a shortcut match works this out for the stored and the arrived
	// event, whose modifiers differ from one shortcut to the next.
	return uint32_t(control) * uint32_t(KEY_MASK_CTRL) | uint32_t(alt) * uint32_t(KEY_MASK_ALT) |
			uint32_t(shift) * uint32_t(KEY_MASK_SHIFT) | uint32_t(meta) * uint32_t(KEY_MASK_META);
}

void InputEventWithModifiers::register_methods() {
	ClassDB::bind_method("set_alt", &InputEventWithModifiers::set_alt);
	ClassDB::bind_method("get_alt", &InputEventWithModifiers::get_alt);
	ClassDB::bind_method("set_shift", &InputEventWithModifiers::set_shift);
	ClassDB::bind_method("get_shift", &InputEventWithModifiers::get_shift);
	ClassDB::bind_method("set_control", &InputEventWithModifiers::set_control);
	ClassDB::bind_method("get_control", &InputEventWithModifiers::get_control);
	ClassDB::bind_method("set_metakey", &InputEventWithModifiers::set_metakey);
	ClassDB::bind_method("get_metakey", &InputEventWithModifiers::get_metakey);
	ClassDB::bind_method("set_command", &InputEventWithModifiers::set_command);
	ClassDB::bind_method("get_command", &InputEventWithModifiers::get_command);
	const char *cls = "InputEventWithModifiers";
	add_prop(cls, Variant::BOOL, "alt", "set_alt", "get_alt");
	add_prop(cls, Variant::BOOL, "shift", "set_shift", "get_shift");
	add_prop(cls, Variant::BOOL, "control", "set_control", "get_control");
	// The property is called meta while its accessors say metakey, so the last two strings follow
	// the bound names and not the property name.
	add_prop(cls, Variant::BOOL, "meta", "set_metakey", "get_metakey");
	// A second property over the same field as control. Writing either one changes both, and when
	// both are written in turn the later value stays.
	add_prop(cls, Variant::BOOL, "command", "set_command", "get_command");
}

// ---- InputEventKey ----

String InputEventKey::as_text() const {
	// The name comes from scancode alone; physical_scancode plays no part in the text.
	String text = key_code_to_text(scancode);
	// Without a key name the modifiers are left out too, so the result is empty and never a
	// dangling "Control+".
	if (text.empty()) {
		return text;
	}
	// Each modifier goes in front of what is there, so the text reads
	// Control+Shift+Alt+Meta+key.
	if (get_metakey()) {
		text = "Meta+" + text;
	}
	if (get_alt()) {
		text = "Alt+" + text;
	}
	if (get_shift()) {
		text = "Shift+" + text;
	}
	// This test stays last because the last prefix added ends up first. With Control and Shift
	// held on a key whose text is "A", the string grows from "A" to "Shift+A" to
	// "Control+Shift+A".
	if (get_control()) {
		text = "Control+" + text;
	}
	return text;
}

// Called on the stored key event. It compares the key first and the modifiers second, and writes
// the outs only on a match. The deadzone is ignored because a key is either down or up.
bool InputEventKey::matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	(void)p_deadzone;
	// The conversion to the derived Ref comes out null for an event of another class, so other
	// kinds of input are refused here.
	Ref<InputEventKey> key = p_event;
	if (key.is_null()) {
		return false;
	}
	// For a stored Control+S, a press of Control+Shift+S matches, since the AND gives back the
	// stored code; a press of plain S lacks the Control bit and fails. A release of S matches
	// whatever modifiers are held, so letting go of Control first doesn't hide the release from
	// the action.
	bool match;
	uint32_t code;
	uint32_t event_code;
	// A stored event without a key code stands for the physical key.
	if (scancode != 0) {
		// The stored event alone decides which field is compared. Once it has a scancode, its
		// physical_scancode is ignored, even if the arrived event carries an equal one.
		match = scancode == key->scancode;
		code = get_scancode_with_modifiers();
		event_code = key->get_scancode_with_modifiers();
	} else {
		// Both branches leave codes built in the same way, key plus modifier bits, so the one
		// modifier test below serves them both.
		match = physical_scancode == key->physical_scancode;
		code = get_physical_scancode_with_modifiers();
		event_code = key->get_physical_scancode_with_modifiers();
	}
	// Modifiers count for presses only, and extra ones held with the key are allowed.
	match = match && (!key->is_pressed() || (code & event_code) == code);
	// An echo passes as an ordinary press at this point; is_action_pressed sorts echoes out
	// afterwards.
	if (match) {
		write_digital_outs(key->is_pressed(), r_pressed, r_strength);
	}
	return match;
}

bool InputEventKey::shortcut_match(const Ref<InputEvent> &p_event) const {
	// Read through the caller's reference: no count of its own.
	const InputEventKey *key = Object::cast_to<InputEventKey>(p_event.ptr());
	if (!key) {
		return false;
	}
	// Equality makes this stricter than matches_action: a Control+S shortcut refuses
	// Control+Shift+S. The pressed state isn't compared, so a release fits as well, and a caller
	// that wants presses only has to check is_pressed.
	return get_scancode_with_modifiers() == key->get_scancode_with_modifiers();
}

void InputEventKey::register_methods() {
	ClassDB::bind_method("set_pressed", &InputEventKey::set_pressed);
	ClassDB::bind_method("set_scancode", &InputEventKey::set_scancode);
	ClassDB::bind_method("get_scancode", &InputEventKey::get_scancode);
	ClassDB::bind_method("set_physical_scancode", &InputEventKey::set_physical_scancode);
	ClassDB::bind_method("get_physical_scancode", &InputEventKey::get_physical_scancode);
	ClassDB::bind_method("set_unicode", &InputEventKey::set_unicode);
	ClassDB::bind_method("get_unicode", &InputEventKey::get_unicode);
	ClassDB::bind_method("set_echo", &InputEventKey::set_echo);
	ClassDB::bind_method("get_scancode_with_modifiers", &InputEventKey::get_scancode_with_modifiers);
	ClassDB::bind_method("get_physical_scancode_with_modifiers", &InputEventKey::get_physical_scancode_with_modifiers);
	const char *cls = "InputEventKey";
	add_prop(cls, Variant::BOOL, "pressed", "set_pressed", "is_pressed");
	add_prop(cls, Variant::INT, "scancode", "set_scancode", "get_scancode");
	add_prop(cls, Variant::INT, "physical_scancode", "set_physical_scancode", "get_physical_scancode");
	add_prop(cls, Variant::INT, "unicode", "set_unicode", "get_unicode");
	add_prop(cls, Variant::BOOL, "echo", "set_echo", "is_echo");
}

// ---- InputEventMouse ----

void InputEventMouse::copy_mouse_from(const InputEventMouse &p_other, const Transform2D &p_xform, const Vector2 &p_local_ofs) {
	set_device(p_other.get_device());
	copy_modifiers_from(p_other);
	// The offset belongs to the source space, so it is added before the transform. With an offset
	// of (5, 0) and a transform that scales by 2 and then moves by (100, 0), position (10, 0)
	// becomes (15, 0) and then (130, 0).
	pos = p_xform.xform(p_other.pos + p_local_ofs);
	// Carried over untransformed, so a receiver working in a local space can still read the global
	// position.
	global_pos = p_other.global_pos;
	button_mask = p_other.button_mask;
}

void InputEventMouse::register_methods() {
	ClassDB::bind_method("set_button_mask", &InputEventMouse::set_button_mask);
	ClassDB::bind_method("get_button_mask", &InputEventMouse::get_button_mask);
	ClassDB::bind_method("set_position", &InputEventMouse::set_position);
	ClassDB::bind_method("get_position", &InputEventMouse::get_position);
	ClassDB::bind_method("set_global_position", &InputEventMouse::set_global_position);
	ClassDB::bind_method("get_global_position", &InputEventMouse::get_global_position);
	const char *cls = "InputEventMouse";
	add_prop(cls, Variant::INT, "button_mask", "set_button_mask", "get_button_mask");
	add_prop(cls, Variant::VECTOR2, "position", "set_position", "get_position");
	add_prop(cls, Variant::VECTOR2, "global_position", "set_global_position", "get_global_position");
}

// ---- InputEventMouseButton ----

String InputEventMouseButton::as_text() const {
	// Entry i names button i + 1, so the order here must follow ButtonList from BUTTON_LEFT to
	// BUTTON_XBUTTON2.
	static const char *const names[] = { "BUTTON_LEFT", "BUTTON_RIGHT", "BUTTON_MIDDLE", "BUTTON_WHEEL_UP",
		"BUTTON_WHEEL_DOWN", "BUTTON_WHEEL_LEFT", "BUTTON_WHEEL_RIGHT", "BUTTON_XBUTTON1", "BUTTON_XBUTTON2" };
	const int index = get_button_index();
	String text = "InputEventMouseButton : button_index=";
	// Index 4 reads names[3], BUTTON_WHEEL_UP. Values outside 1..9, such as the default 0, have no
	// entry in the table and are printed as numbers.
	text += (index >= BUTTON_LEFT && index <= BUTTON_XBUTTON2) ? String(names[index - 1]) : itos(index);
	text += String(", pressed=") + btos(pressed);
	text += ", position=(" + String(get_position()) + "), button_mask=" + itos(get_button_mask());
	text += String(", doubleclick=") + btos(doubleclick);
	return text;
}

// Works in two steps: copy_mouse_from fills in what the base classes hold, then the fields of this
// class follow. A field added to the class must be copied here too, or transformed events would
// carry its default.
Ref<InputEvent> InputEventMouseButton::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs) const {
	Ref<InputEventMouseButton> mb(new_object<InputEventMouseButton>());
	mb->copy_mouse_from(*this, p_xform, p_local_ofs);
	mb->factor = factor;
	mb->button_index = button_index;
	mb->pressed = pressed;
	mb->doubleclick = doubleclick;
	return mb;
}

// Only the button index decides. Position, modifiers and doubleclick aren't compared, so a stored
// left button matches a left click anywhere, with or without Shift held.
bool InputEventMouseButton::matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	(void)p_deadzone;
	Ref<InputEventMouseButton> mb = p_event;
	// The null test comes first, and || stops there, so the button index is read only from a real
	// mouse button event.
	if (mb.is_null() || mb->button_index != button_index) {
		return false;
	}
	write_digital_outs(mb->is_pressed(), r_pressed, r_strength);
	return true;
}

void InputEventMouseButton::register_methods() {
	ClassDB::bind_method("set_factor", &InputEventMouseButton::set_factor);
	ClassDB::bind_method("get_factor", &InputEventMouseButton::get_factor);
	ClassDB::bind_method("set_button_index", &InputEventMouseButton::set_button_index);
	ClassDB::bind_method("get_button_index", &InputEventMouseButton::get_button_index);
	ClassDB::bind_method("set_pressed", &InputEventMouseButton::set_pressed);
	ClassDB::bind_method("set_doubleclick", &InputEventMouseButton::set_doubleclick);
	ClassDB::bind_method("is_doubleclick", &InputEventMouseButton::is_doubleclick);
	const char *cls = "InputEventMouseButton";
	add_prop(cls, Variant::REAL, "factor", "set_factor", "get_factor");
	add_prop(cls, Variant::INT, "button_index", "set_button_index", "get_button_index");
	add_prop(cls, Variant::BOOL, "pressed", "set_pressed", "is_pressed");
	add_prop(cls, Variant::BOOL, "doubleclick", "set_doubleclick", "is_doubleclick");
}

// ---- InputEventMouseMotion ----

String InputEventMouseMotion::as_text() const {
	String mask;
	// Names are given only when the mask equals a single listed bit. Left and right held together
	// make 1 | 2 = 3 and print as 3; no button held prints as 0.
	switch (get_button_mask()) {
		case BUTTON_MASK_LEFT:
			mask = "BUTTON_MASK_LEFT";
			break;
		case BUTTON_MASK_RIGHT:
			mask = "BUTTON_MASK_RIGHT";
			break;
		case BUTTON_MASK_MIDDLE:
			mask = "BUTTON_MASK_MIDDLE";
			break;
		case BUTTON_MASK_XBUTTON1:
			mask = "BUTTON_MASK_XBUTTON1";
			break;
		case BUTTON_MASK_XBUTTON2:
			mask = "BUTTON_MASK_XBUTTON2";
			break;
		default:
			mask = itos(get_button_mask());
			break;
	}
	return "InputEventMouseMotion : button_mask=" + mask + ", position=(" + String(get_position()) + "), relative=(" +
			String(relative) + "), speed=(" + String(speed) + "), pressure=(" + rtos(pressure) + "), tilt=(" +
			String(tilt) + ")";
}

Ref<InputEvent> InputEventMouseMotion::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs) const {
	Ref<InputEventMouseMotion> mm(new_object<InputEventMouseMotion>());
	mm->copy_mouse_from(*this, p_xform, p_local_ofs);
	mm->tilt = tilt;
	mm->pressure = pressure;
	// Movement and speed are differences between points, so they take the basis without the
	// origin. Under a scale by 2 and a move by (100, 0), relative (3, 0) becomes (6, 0); a full
	// xform would add the 100 as movement that never happened.
	mm->relative = p_xform.basis_xform(relative);
	mm->speed = p_xform.basis_xform(speed);
	return mm;
}

// Folds a newer motion into this older one, so that several small moves can be delivered as one
// event. The checks come before the first write, so a refusal leaves this event unchanged.
bool InputEventMouseMotion::accumulate(const Ref<InputEvent> &p_event) {
	Ref<InputEventMouseMotion> motion = p_event;
	if (motion.is_null()) {
		return false;
	}
	// Motions with different buttons or modifiers stay apart, since the merged event keeps only
	// this event's flags. A drag that starts halfway through a movement would otherwise be
	// reported as if no button were held.
	if (is_pressed() != motion->is_pressed() || get_button_mask() != motion->get_button_mask() ||
			get_shift() != motion->get_shift() || get_alt() != motion->get_alt() ||
			get_control() != motion->get_control() || get_metakey() != motion->get_metakey()) {
		return false;
	}
	// Positions and speed are current readings, so the newest replaces the old one.
	set_position(motion->get_position());
	set_global_position(motion->get_global_position());
	speed = motion->speed;
	// Movement is summed so that no distance is lost: relative (3, 0) followed by (2, 1) gives (5,
	// 1).
	relative += motion->relative;
	return true;
}

void InputEventMouseMotion::register_methods() {
	ClassDB::bind_method("set_tilt", &InputEventMouseMotion::set_tilt);
	ClassDB::bind_method("get_tilt", &InputEventMouseMotion::get_tilt);
	ClassDB::bind_method("set_pressure", &InputEventMouseMotion::set_pressure);
	ClassDB::bind_method("get_pressure", &InputEventMouseMotion::get_pressure);
	ClassDB::bind_method("set_relative", &InputEventMouseMotion::set_relative);
	ClassDB::bind_method("get_relative", &InputEventMouseMotion::get_relative);
	ClassDB::bind_method("set_speed", &InputEventMouseMotion::set_speed);
	ClassDB::bind_method("get_speed", &InputEventMouseMotion::get_speed);
	const char *cls = "InputEventMouseMotion";
	add_prop(cls, Variant::VECTOR2, "tilt", "set_tilt", "get_tilt");
	add_prop(cls, Variant::REAL, "pressure", "set_pressure", "get_pressure");
	add_prop(cls, Variant::VECTOR2, "relative", "set_relative", "get_relative");
	add_prop(cls, Variant::VECTOR2, "speed", "set_speed", "get_speed");
}

// ---- InputEventJoypadMotion ----

bool InputEventJoypadMotion::is_pressed() const {
	// A fixed threshold on either side of the centre, separate from the deadzone of an action. At
	// 0.4 this answers false, while matches_action with a deadzone of 0.2 reports pressed with
	// strength (0.4 - 0.2) / 0.8 = 0.25.
	return Math::abs(axis_value) >= 0.5f;
}

String InputEventJoypadMotion::as_text() const {
	return "InputEventJoypadMotion : axis=" + itos(axis) + ", axis_value=" + rtos(axis_value);
}

// The stored event supplies the axis and, by the sign of its value, the direction; the size of the
// stored value isn't used. The arrived value then sets the pressed state and the strength against
// the deadzone.
bool InputEventJoypadMotion::matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	Ref<InputEventJoypadMotion> jm = p_event;
	if (jm.is_null() || jm->axis != axis) {
		return false;
	}
	// A value pointing the other way still matches, as a release: that is how an axis
	// action lets go when the stick crosses the centre.
	const float value = jm->axis_value;
	// A stored value of 0 counts as the positive direction. Stored -1.0 with an arrived 0.7 differ
	// in sign and give a release. An arrived 0 has no direction, so it goes on to the deadzone
	// test for either sign.
	const bool same_direction = ((axis_value < 0) == (value < 0)) || value == 0.0f;
	if (!same_direction) {
		if (r_pressed) {
			*r_pressed = false;
		}
		if (r_strength) {
			*r_strength = 0.0f;
		}
		return true;
	}
	// The direction is settled by now, so both halves of the axis share the same arithmetic.
	const float abs_value = Math::abs(value);
	if (r_pressed) {
		*r_pressed = abs_value >= p_deadzone;
	}
	// Unlike write_digital_outs, this works out the strength whether or not r_pressed was given.
	if (r_strength) {
		// The negated test also sends a NaN value to strength 0. A deadzone of 1 gets its own
		// branch because 1 - 1 would be the divisor. Otherwise the range above the deadzone is
		// stretched to 0..1: with a deadzone of 0.5, a value of 0.75 gives 0.25 / 0.5 = 0.5, and
		// the clamp holds values beyond 1 at full strength.
		if (!(abs_value >= p_deadzone)) {
			*r_strength = 0.0f;
		} else if (p_deadzone == 1.0f) {
			*r_strength = 1.0f;
		} else {
			*r_strength = CLAMP((abs_value - p_deadzone) / (1.0f - p_deadzone), 0.0f, 1.0f);
		}
	}
	return true;
}

void InputEventJoypadMotion::register_methods() {
	ClassDB::bind_method("set_axis", &InputEventJoypadMotion::set_axis);
	ClassDB::bind_method("get_axis", &InputEventJoypadMotion::get_axis);
	ClassDB::bind_method("set_axis_value", &InputEventJoypadMotion::set_axis_value);
	ClassDB::bind_method("get_axis_value", &InputEventJoypadMotion::get_axis_value);
	const char *cls = "InputEventJoypadMotion";
	add_prop(cls, Variant::INT, "axis", "set_axis", "get_axis");
	add_prop(cls, Variant::REAL, "axis_value", "set_axis_value", "get_axis_value");
}

// ---- InputEventJoypadButton ----

String InputEventJoypadButton::as_text() const {
	return "InputEventJoypadButton : button_index=" + itos(button_index) + ", pressed=" + btos(pressed) +
			", pressure=" + rtos(pressure);
}

// Matches on the button index alone; the device isn't compared here. The strength written is 0 or
// 1 from the pressed flag, and the event's pressure isn't used.
bool InputEventJoypadButton::matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	(void)p_deadzone;
	Ref<InputEventJoypadButton> jb = p_event;
	if (jb.is_null() || jb->button_index != button_index) {
		return false;
	}
	write_digital_outs(jb->is_pressed(), r_pressed, r_strength);
	return true;
}

// Pressed state and pressure aren't compared, so the release of the button fits the shortcut just
// as its press does.
bool InputEventJoypadButton::shortcut_match(const Ref<InputEvent> &p_event) const {
	Ref<InputEventJoypadButton> jb = p_event;
	return jb.is_valid() && jb->button_index == button_index;
}

void InputEventJoypadButton::register_methods() {
	ClassDB::bind_method("set_button_index", &InputEventJoypadButton::set_button_index);
	ClassDB::bind_method("get_button_index", &InputEventJoypadButton::get_button_index);
	ClassDB::bind_method("set_pressure", &InputEventJoypadButton::set_pressure);
	ClassDB::bind_method("get_pressure", &InputEventJoypadButton::get_pressure);
	ClassDB::bind_method("set_pressed", &InputEventJoypadButton::set_pressed);
	const char *cls = "InputEventJoypadButton";
	add_prop(cls, Variant::INT, "button_index", "set_button_index", "get_button_index");
	add_prop(cls, Variant::REAL, "pressure", "set_pressure", "get_pressure");
	add_prop(cls, Variant::BOOL, "pressed", "set_pressed", "is_pressed");
}

// ---- InputEventScreenTouch ----

String InputEventScreenTouch::as_text() const {
	return "InputEventScreenTouch : index=" + itos(index) + ", pressed=" + btos(pressed) + ", position=(" +
			String(pos) + ")";
}

// Touches have no common base with drags below InputEvent, so device, index and position are
// copied here field by field. The position gets the offset first and the transform second, as
// mouse positions do.
Ref<InputEvent> InputEventScreenTouch::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs) const {
	Ref<InputEventScreenTouch> st(new_object<InputEventScreenTouch>());
	st->set_device(get_device());
	st->index = index;
	st->pos = p_xform.xform(pos + p_local_ofs);
	st->pressed = pressed;
	return st;
}

void InputEventScreenTouch::register_methods() {
	ClassDB::bind_method("set_index", &InputEventScreenTouch::set_index);
	ClassDB::bind_method("get_index", &InputEventScreenTouch::get_index);
	ClassDB::bind_method("set_position", &InputEventScreenTouch::set_position);
	ClassDB::bind_method("get_position", &InputEventScreenTouch::get_position);
	ClassDB::bind_method("set_pressed", &InputEventScreenTouch::set_pressed);
	const char *cls = "InputEventScreenTouch";
	add_prop(cls, Variant::INT, "index", "set_index", "get_index");
	add_prop(cls, Variant::VECTOR2, "position", "set_position", "get_position");
	add_prop(cls, Variant::BOOL, "pressed", "set_pressed", "is_pressed");
}

// ---- InputEventScreenDrag ----

String InputEventScreenDrag::as_text() const {
	return "InputEventScreenDrag : index=" + itos(index) + ", position=(" + String(pos) + "), relative=(" +
			String(relative) + "), speed=(" + String(speed) + ")";
}

Ref<InputEvent> InputEventScreenDrag::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs) const {
	Ref<InputEventScreenDrag> sd(new_object<InputEventScreenDrag>());
	sd->set_device(get_device());
	sd->index = index;
	sd->pos = p_xform.xform(pos + p_local_ofs);
	// As with mouse motion, movement and speed turn and scale with the basis but don't shift with
	// the origin, which only the position above takes.
	sd->relative = p_xform.basis_xform(relative);
	sd->speed = p_xform.basis_xform(speed);
	return sd;
}

void InputEventScreenDrag::register_methods() {
	ClassDB::bind_method("set_index", &InputEventScreenDrag::set_index);
	ClassDB::bind_method("get_index", &InputEventScreenDrag::get_index);
	ClassDB::bind_method("set_position", &InputEventScreenDrag::set_position);
	ClassDB::bind_method("get_position", &InputEventScreenDrag::get_position);
	ClassDB::bind_method("set_relative", &InputEventScreenDrag::set_relative);
	ClassDB::bind_method("get_relative", &InputEventScreenDrag::get_relative);
	ClassDB::bind_method("set_speed", &InputEventScreenDrag::set_speed);
	ClassDB::bind_method("get_speed", &InputEventScreenDrag::get_speed);
	const char *cls = "InputEventScreenDrag";
	add_prop(cls, Variant::INT, "index", "set_index", "get_index");
	add_prop(cls, Variant::VECTOR2, "position", "set_position", "get_position");
	add_prop(cls, Variant::VECTOR2, "relative", "set_relative", "get_relative");
	add_prop(cls, Variant::VECTOR2, "speed", "set_speed", "get_speed");
}

// ---- InputEventAction ----

void InputEventAction::set_strength(float p_strength) {
	// Out-of-range input is limited and not refused: 1.5 is stored as 1.0 and -0.2 as 0.0.
	strength = CLAMP(p_strength, 0.0f, 1.0f);
}

String InputEventAction::as_text() const {
	// The form ends without a closing parenthesis; saved texts and tests rely on it.
	return "InputEventAction : action=" + String(action) + ", pressed=(" + btos(pressed);
}

// Compares action names directly and doesn't go through the InputMap, so a stored action event
// answers only to an event that carries the same name.
bool InputEventAction::matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const {
	(void)p_deadzone;
	Ref<InputEventAction> act = p_event;
	if (act.is_null() || act->action != action) {
		return false;
	}
	write_digital_outs(act->is_pressed(), r_pressed, r_strength);
	return true;
}

bool InputEventAction::shortcut_match(const Ref<InputEvent> &p_event) const {
	// Tested first because the next step calls a method on the arrived event.
	if (p_event.is_null()) {
		return false;
	}
	// The roles turn round here: the arrived event is asked whether it belongs to this action. A
	// shortcut that holds an action therefore accepts whatever input the InputMap ties to that
	// action, not just InputEventAction objects.
	return p_event->is_action(action);
}

void InputEventAction::register_methods() {
	ClassDB::bind_method("set_action", &InputEventAction::set_action);
	ClassDB::bind_method("get_action", &InputEventAction::get_action);
	ClassDB::bind_method("set_pressed", &InputEventAction::set_pressed);
	ClassDB::bind_method("set_strength", &InputEventAction::set_strength);
	ClassDB::bind_method("get_strength", &InputEventAction::get_strength);
	const char *cls = "InputEventAction";
	add_prop(cls, Variant::STRING, "action", "set_action", "get_action");
	add_prop(cls, Variant::BOOL, "pressed", "set_pressed", "is_pressed");
	// Registered directly because add_prop can't pass a hint. The 0 to 1 range in the hint agrees
	// with the clamp in set_strength, so change both together.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "strength", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_strength", "get_strength");
}

// ---- Gestures ----

void InputEventGesture::register_methods() {
	// The two gesture classes inherit these bindings and register only the field that each adds.
	ClassDB::bind_method("set_position", &InputEventGesture::set_position);
	ClassDB::bind_method("get_position", &InputEventGesture::get_position);
	add_prop("InputEventGesture", Variant::VECTOR2, "position", "set_position", "get_position");
}

String InputEventMagnifyGesture::as_text() const {
	return "InputEventMagnifyGesture : factor=" + rtos(factor) + ", position=(" + String(get_position()) + ")";
}

// Only the position goes through the transform; factor is carried over as it is. The base fields
// are copied here and again in the pan gesture, so a field added to InputEventGesture needs a line
// in both.
Ref<InputEvent> InputEventMagnifyGesture::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs) const {
	Ref<InputEventMagnifyGesture> ev(new_object<InputEventMagnifyGesture>());
	ev->set_device(get_device());
	ev->copy_modifiers_from(*this);
	ev->set_position(p_xform.xform(get_position() + p_local_ofs));
	ev->factor = factor;
	return ev;
}

void InputEventMagnifyGesture::register_methods() {
	ClassDB::bind_method("set_factor", &InputEventMagnifyGesture::set_factor);
	ClassDB::bind_method("get_factor", &InputEventMagnifyGesture::get_factor);
	add_prop("InputEventMagnifyGesture", Variant::REAL, "factor", "set_factor", "get_factor");
}

String InputEventPanGesture::as_text() const {
	return "InputEventPanGesture : delta=(" + String(delta) + "), position=(" + String(get_position()) + ")";
}

Ref<InputEvent> InputEventPanGesture::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs) const {
	Ref<InputEventPanGesture> ev(new_object<InputEventPanGesture>());
	// A new event starts with device 0 and no modifiers, so both are copied explicitly; otherwise
	// a pan with Control held would lose that flag on its way to a local space.
	ev->set_device(get_device());
	ev->copy_modifiers_from(*this);
	ev->set_position(p_xform.xform(get_position() + p_local_ofs));
	// The pan distance stays in screen units.
	ev->delta = delta;
	return ev;
}

void InputEventPanGesture::register_methods() {
	ClassDB::bind_method("set_delta", &InputEventPanGesture::set_delta);
	ClassDB::bind_method("get_delta", &InputEventPanGesture::get_delta);
	add_prop("InputEventPanGesture", Variant::VECTOR2, "delta", "set_delta", "get_delta");
}

// ---- InputEventMIDI ----

String InputEventMIDI::as_text() const {
	// Shows channel and message only; pitch, velocity, instrument, pressure and the controller
	// fields don't appear in the text.
	return "InputEventMIDI : channel=(" + itos(channel) + "), message=(" + itos(message) + ")";
}

void InputEventMIDI::register_methods() {
	ClassDB::bind_method("set_channel", &InputEventMIDI::set_channel);
	ClassDB::bind_method("get_channel", &InputEventMIDI::get_channel);
	ClassDB::bind_method("set_message", &InputEventMIDI::set_message);
	ClassDB::bind_method("get_message", &InputEventMIDI::get_message);
	ClassDB::bind_method("set_pitch", &InputEventMIDI::set_pitch);
	ClassDB::bind_method("get_pitch", &InputEventMIDI::get_pitch);
	ClassDB::bind_method("set_velocity", &InputEventMIDI::set_velocity);
	ClassDB::bind_method("get_velocity", &InputEventMIDI::get_velocity);
	ClassDB::bind_method("set_instrument", &InputEventMIDI::set_instrument);
	ClassDB::bind_method("get_instrument", &InputEventMIDI::get_instrument);
	ClassDB::bind_method("set_pressure", &InputEventMIDI::set_pressure);
	ClassDB::bind_method("get_pressure", &InputEventMIDI::get_pressure);
	ClassDB::bind_method("set_controller_number", &InputEventMIDI::set_controller_number);
	ClassDB::bind_method("get_controller_number", &InputEventMIDI::get_controller_number);
	ClassDB::bind_method("set_controller_value", &InputEventMIDI::set_controller_value);
	ClassDB::bind_method("get_controller_value", &InputEventMIDI::get_controller_value);
	const char *cls = "InputEventMIDI";
	add_prop(cls, Variant::INT, "channel", "set_channel", "get_channel");
	add_prop(cls, Variant::INT, "message", "set_message", "get_message");
	add_prop(cls, Variant::INT, "pitch", "set_pitch", "get_pitch");
	add_prop(cls, Variant::INT, "velocity", "set_velocity", "get_velocity");
	add_prop(cls, Variant::INT, "instrument", "set_instrument", "get_instrument");
	add_prop(cls, Variant::INT, "pressure", "set_pressure", "get_pressure");
	add_prop(cls, Variant::INT, "controller_number", "set_controller_number", "get_controller_number");
	add_prop(cls, Variant::INT, "controller_value", "set_controller_value", "get_controller_value");
}

// Each base stands ahead of the classes derived from it, and a new class belongs below its own
// base. The four registered as virtual, InputEvent, InputEventWithModifiers, InputEventMouse and
// InputEventGesture, serve as shared bases; the others are the concrete events.
void register_input_event_classes() {
	ClassDB::register_virtual_class<InputEvent>();
	ClassDB::register_virtual_class<InputEventWithModifiers>();
	ClassDB::register_class<InputEventKey>();
	ClassDB::register_virtual_class<InputEventMouse>();
	ClassDB::register_class<InputEventMouseButton>();
	ClassDB::register_class<InputEventMouseMotion>();
	ClassDB::register_class<InputEventJoypadButton>();
	ClassDB::register_class<InputEventJoypadMotion>();
	ClassDB::register_class<InputEventScreenDrag>();
	ClassDB::register_class<InputEventScreenTouch>();
	ClassDB::register_class<InputEventAction>();
	ClassDB::register_virtual_class<InputEventGesture>();
	ClassDB::register_class<InputEventMagnifyGesture>();
	ClassDB::register_class<InputEventPanGesture>();
	ClassDB::register_class<InputEventMIDI>();
}
