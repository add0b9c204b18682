/*
 * Declares a class tree rooted in InputEvent, whose virtual methods form the contract: the
 * defaults refuse or answer with nothing, and a derived class overrides what it supports.
 * InputEventWithModifiers stands between the root and the key, mouse and gesture events and adds
 * the modifier flags. An event is filled in through setters, of which only set_strength limits its
 * value, and read through getters or the action queries. The same classes serve as stored bindings
 * and as arrived input, so a matching method always has one event in each role.
 */
#ifndef ZARVO_INPUT_EVENT_H
#define ZARVO_INPUT_EVENT_H

// The input events: keys, mouse buttons and motion, joypad buttons and axes, touches and
// drags, gestures, MIDI messages and named actions. Events are counted resources, shared
// through Ref and plain data otherwise. The action map asks the event stored in an action
// (through matches_action) whether an arrived event triggers it.

#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/resource.h"
#include "core/string_name.h"

// Numbers start at 1, so 0, the default button_index of a mouse button event, names no button. The
// as_text table of InputEventMouseButton relies on the values 1 to 9 having no gaps.
enum ButtonList {
	BUTTON_LEFT = 1,
	BUTTON_RIGHT = 2,
	BUTTON_MIDDLE = 3,
	BUTTON_WHEEL_UP = 4,
	BUTTON_WHEEL_DOWN = 5,
	BUTTON_WHEEL_LEFT = 6,
	BUTTON_WHEEL_RIGHT = 7,
	BUTTON_XBUTTON1 = 8,
	BUTTON_XBUTTON2 = 9,
	// Button n has bit n - 1, which gives 1, 2 and 4 for left, right and middle, and 128 and 256
	// for the two extra buttons. The wheel directions have button numbers but no mask names here.
	BUTTON_MASK_LEFT = 1 << (BUTTON_LEFT - 1),
	BUTTON_MASK_RIGHT = 1 << (BUTTON_RIGHT - 1),
	BUTTON_MASK_MIDDLE = 1 << (BUTTON_MIDDLE - 1),
	BUTTON_MASK_XBUTTON1 = 1 << (BUTTON_XBUTTON1 - 1),
	BUTTON_MASK_XBUTTON2 = 1 << (BUTTON_XBUTTON2 - 1),
};

// Buttons and axes share this enum but are numbered separately, so values repeat: JOY_L2 and
// JOY_ANALOG_L2 are both 6. Whether a 6 means a button or an axis depends on the event class that
// carries it.
enum JoystickList {
	JOY_INVALID_OPTION = -1,
	JOY_BUTTON_0 = 0,
	JOY_L2 = 6,
	JOY_R2 = 7,
	JOY_DPAD_UP = 12,
	JOY_DPAD_DOWN = 13,
	JOY_DPAD_LEFT = 14,
	JOY_DPAD_RIGHT = 15,
	JOY_MISC1 = 16,
	JOY_PADDLE1 = 17,
	JOY_PADDLE2 = 18,
	JOY_PADDLE3 = 19,
	JOY_PADDLE4 = 20,
	JOY_TOUCHPAD = 21,
	// One past JOY_TOUCHPAD, the highest button listed, so valid button numbers lie below it. It
	// has to grow when a button is added.
	JOY_BUTTON_MAX = 22,
	JOY_ANALOG_L2 = 6,
	JOY_ANALOG_R2 = 7,
	JOY_AXIS_MAX = 10,
};

// The root of the tree. It holds only the device number and answers the action queries for all
// derived classes; these shape the result by overriding matches_action, not the queries, which
// aren't virtual.
class InputEvent : public Resource {
	ZARVO_CLASS(InputEvent, Resource);

	// The transforms that build a new event copy this by hand. The matching methods declared here
	// don't compare it.
	int device = 0;

protected:
	static void register_methods();

public:
	void set_device(int p_device) { device = p_device; }
	int get_device() const { return device; }

	// The action queries ask the action map about this event.
	bool is_action(const StringName &p_action) const;
	// A pressed echo counts only when asked for. The default is repeated where the method is
	// bound, so change both together.
	bool is_action_pressed(const StringName &p_action, bool p_allow_echo = false) const;
	bool is_action_released(const StringName &p_action) const;
	float get_action_strength(const StringName &p_action) const;

	// Kinds of event without a pressed state, such as mouse motion, drags and gestures, keep this
	// false.
	virtual bool is_pressed() const { return false; }
	virtual bool is_echo() const { return false; }
	virtual String as_text() const { return String(); }
	// A new event mapped into the space of p_xform; events without positions answer
	// themselves.
	virtual Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs = Vector2()) const;
	// Called on the event stored in an action with the arrived one. On a match the outs
	// that are given receive the arrived event's pressed state and strength.
	virtual bool matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const;
	// Called on the event stored in a shortcut with the arrived one. It has no outs, and the
	// overrides don't look at the pressed state, so press and release give the same answer.
	virtual bool shortcut_match(const Ref<InputEvent> &p_event) const;
	// Depends on the class and not on the event's values. The classes that return true are the
	// same five that override matches_action, and the two overrides should be kept together.
	virtual bool is_action_type() const { return false; }
	// Called on an older queued event with a newer one: true when the newer was merged in.
	virtual bool accumulate(const Ref<InputEvent> &p_event);

	InputEvent() = default;
};

// Adds the modifier flags for keys, mouse events and gestures. The flags tell what was held along
// with the event and are plain values that a setter can change at any time.
class InputEventWithModifiers : public InputEvent {
	ZARVO_CLASS(InputEventWithModifiers, InputEvent);

	bool shift = false;
	bool alt = false;
	// Also the "command" flag.
	bool control = false;
	// Reached through set_metakey and get_metakey, and exposed as the property "meta".
	bool meta = false;

protected:
	static void register_methods();

public:
	void set_shift(bool p_enabled) { shift = p_enabled; }
	bool get_shift() const { return shift; }
	void set_alt(bool p_enabled) { alt = p_enabled; }
	bool get_alt() const { return alt; }
	void set_control(bool p_enabled) { control = p_enabled; }
	bool get_control() const { return control; }
	void set_metakey(bool p_enabled) { meta = p_enabled; }
	bool get_metakey() const { return meta; }
	// Writes the control field, so get_control changes along with get_command, and clearing one
	// clears the other.
	void set_command(bool p_enabled) { control = p_enabled; }
	bool get_command() const { return control; }

	void copy_modifiers_from(const InputEventWithModifiers &p_other);
	// The mask bits of the modifiers held.
	uint32_t get_modifiers_mask() const;

	InputEventWithModifiers() = default;
};

// A key press, release or echo. As a stored binding it is matched in two ways: matches_action
// allows extra modifiers on a press, while shortcut_match wants exactly the same ones.
class InputEventKey : public InputEventWithModifiers {
	ZARVO_CLASS(InputEventKey, InputEventWithModifiers);

	bool pressed = false;
	// Zero means that no key code is set, and a stored event then matches by physical_scancode
	// instead.
	uint32_t scancode = 0;
	uint32_t physical_scancode = 0;
	// Carried for the receiver only: neither the matching methods nor as_text read it.
	uint32_t unicode = 0;
	// Set apart from pressed, because an echo is still a press; is_action_pressed uses it to drop
	// repeats.
	bool echo = false;

protected:
	static void register_methods();

public:
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	void set_scancode(uint32_t p_scancode) { scancode = p_scancode; }
	uint32_t get_scancode() const { return scancode; }
	void set_physical_scancode(uint32_t p_scancode) { physical_scancode = p_scancode; }
	uint32_t get_physical_scancode() const { return physical_scancode; }
	void set_unicode(uint32_t p_unicode) { unicode = p_unicode; }
	uint32_t get_unicode() const { return unicode; }
	void set_echo(bool p_echo) { echo = p_echo; }
	// Key and modifiers are packed into one number so that a single comparison covers both. This
	// works as long as the key code itself uses none of the modifier bits.
	uint32_t get_scancode_with_modifiers() const { return scancode | get_modifiers_mask(); }
	uint32_t get_physical_scancode_with_modifiers() const { return physical_scancode | get_modifiers_mask(); }

	bool is_pressed() const override { return pressed; }
	bool is_echo() const override { return echo; }
	String as_text() const override;
	bool matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool shortcut_match(const Ref<InputEvent> &p_event) const override;
	bool is_action_type() const override { return true; }

	InputEventKey() = default;
};

// The common part of button and motion events: the buttons held and two positions. A transform
// changes pos and leaves global_pos alone, so the two drift apart once an event is mapped into a
// local space.
class InputEventMouse : public InputEventWithModifiers {
	ZARVO_CLASS(InputEventMouse, InputEventWithModifiers);

	// A combination of BUTTON_MASK bits and not a button number: left and middle held together are
	// 1 | 4 = 5.
	int button_mask = 0;
	Vector2 pos;
	Vector2 global_pos;

protected:
	static void register_methods();
	// The fields every transformed mouse event copies.
	void copy_mouse_from(const InputEventMouse &p_other, const Transform2D &p_xform, const Vector2 &p_local_ofs);

public:
	void set_button_mask(int p_mask) { button_mask = p_mask; }
	int get_button_mask() const { return button_mask; }
	void set_position(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_position() const { return pos; }
	void set_global_position(const Vector2 &p_pos) { global_pos = p_pos; }
	Vector2 get_global_position() const { return global_pos; }

	InputEventMouse() = default;
};

// The button that changed is button_index, while the inherited button_mask holds a set of buttons.
// Matching reads only the index.
class InputEventMouseButton : public InputEventMouse {
	ZARVO_CLASS(InputEventMouseButton, InputEventMouse);

	float factor = 1.0f;
	int button_index = 0;
	bool pressed = false;
	bool doubleclick = false;

protected:
	static void register_methods();

public:
	void set_factor(float p_factor) { factor = p_factor; }
	float get_factor() const { return factor; }
	void set_button_index(int p_index) { button_index = p_index; }
	int get_button_index() const { return button_index; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	void set_doubleclick(bool p_doubleclick) { doubleclick = p_doubleclick; }
	bool is_doubleclick() const { return doubleclick; }

	bool is_pressed() const override { return pressed; }
	String as_text() const override;
	Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs = Vector2()) const override;
	bool matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool is_action_type() const override { return true; }

	InputEventMouseButton() = default;
};

// Can't trigger an action, since it keeps the refusing matches_action. It is the one class here
// that can absorb a newer event through accumulate.
class InputEventMouseMotion : public InputEventMouse {
	ZARVO_CLASS(InputEventMouseMotion, InputEventMouse);

	Vector2 tilt;
	float pressure = 0.0f;
	// The movement carried by this event. It grows when later motions are merged in, so it can
	// cover more than one reported move.
	Vector2 relative;
	Vector2 speed;

protected:
	static void register_methods();

public:
	void set_tilt(const Vector2 &p_tilt) { tilt = p_tilt; }
	Vector2 get_tilt() const { return tilt; }
	void set_pressure(float p_pressure) { pressure = p_pressure; }
	float get_pressure() const { return pressure; }
	void set_relative(const Vector2 &p_relative) { relative = p_relative; }
	Vector2 get_relative() const { return relative; }
	void set_speed(const Vector2 &p_speed) { speed = p_speed; }
	Vector2 get_speed() const { return speed; }

	String as_text() const override;
	Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs = Vector2()) const override;
	bool accumulate(const Ref<InputEvent> &p_event) override;

	InputEventMouseMotion() = default;
};

// One axis reading. is_pressed applies a fixed threshold of 0.5, while matches_action uses the
// deadzone it is given, so the two can disagree about the same value.
class InputEventJoypadMotion : public InputEvent {
	ZARVO_CLASS(InputEventJoypadMotion, InputEvent);

	int axis = 0;
	// In a stored binding only the sign counts: -1.0 and -0.3 both bind the negative direction,
	// and 0 binds the positive one.
	float axis_value = 0.0f;

protected:
	static void register_methods();

public:
	void set_axis(int p_axis) { axis = p_axis; }
	int get_axis() const { return axis; }
	void set_axis_value(float p_value) { axis_value = p_value; }
	float get_axis_value() const { return axis_value; }

	bool is_pressed() const override;
	String as_text() const override;
	bool matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool is_action_type() const override { return true; }

	InputEventJoypadMotion() = default;
};

// The default button_index 0 equals JOY_BUTTON_0, so an event whose index was never set still
// names a button, unlike a mouse button event.
class InputEventJoypadButton : public InputEvent {
	ZARVO_CLASS(InputEventJoypadButton, InputEvent);

	int button_index = 0;
	bool pressed = false;
	// Independent of pressed: setting one doesn't change the other, and matching ignores the
	// pressure.
	float pressure = 0.0f;

protected:
	static void register_methods();

public:
	void set_button_index(int p_index) { button_index = p_index; }
	int get_button_index() const { return button_index; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	void set_pressure(float p_pressure) { pressure = p_pressure; }
	float get_pressure() const { return pressure; }

	bool is_pressed() const override { return pressed; }
	String as_text() const override;
	bool matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool shortcut_match(const Ref<InputEvent> &p_event) const override;
	bool is_action_type() const override { return true; }

	InputEventJoypadButton() = default;
};

// Has a pressed state but no action matching, so a touch reaches its receiver as an event and not
// as an action. The index is kept through a transform.
class InputEventScreenTouch : public InputEvent {
	ZARVO_CLASS(InputEventScreenTouch, InputEvent);

	int index = 0;
	Vector2 pos;
	bool pressed = false;

protected:
	static void register_methods();

public:
	void set_index(int p_index) { index = p_index; }
	int get_index() const { return index; }
	void set_position(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_position() const { return pos; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }

	bool is_pressed() const override { return pressed; }
	String as_text() const override;
	Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs = Vector2()) const override;

	InputEventScreenTouch() = default;
};

// The moving counterpart of a touch. It has no pressed state, and unlike mouse motion it doesn't
// merge with later drags.
class InputEventScreenDrag : public InputEvent {
	ZARVO_CLASS(InputEventScreenDrag, InputEvent);

	int index = 0;
	Vector2 pos;
	Vector2 relative;
	Vector2 speed;

protected:
	static void register_methods();

public:
	void set_index(int p_index) { index = p_index; }
	int get_index() const { return index; }
	void set_position(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_position() const { return pos; }
	void set_relative(const Vector2 &p_relative) { relative = p_relative; }
	Vector2 get_relative() const { return relative; }
	void set_speed(const Vector2 &p_speed) { speed = p_speed; }
	Vector2 get_speed() const { return speed; }

	String as_text() const override;
	Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs = Vector2()) const override;

	InputEventScreenDrag() = default;
};

// Stands for a named action without a device input behind it. As a shortcut it accepts any event
// that the action map ties to the same name.
class InputEventAction : public InputEvent {
	ZARVO_CLASS(InputEventAction, InputEvent);

	StringName action;
	bool pressed = false;
	// Full strength by default, and not tied to pressed: a released event keeps whatever strength
	// was set.
	float strength = 1.0f;

protected:
	static void register_methods();

public:
	void set_action(const StringName &p_action) { action = p_action; }
	StringName get_action() const { return action; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	// Kept within 0..1.
	void set_strength(float p_strength);
	float get_strength() const { return strength; }

	bool is_pressed() const override { return pressed; }
	String as_text() const override;
	bool matches_action(const Ref<InputEvent> &p_event, bool *r_pressed, float *r_strength, float p_deadzone) const override;
	bool shortcut_match(const Ref<InputEvent> &p_event) const override;
	bool is_action_type() const override { return true; }

	InputEventAction() = default;
};

// Holds the position that both gestures share. Modifiers come from the base, so a receiver can
// tell a pinch with Control held from a plain one.
class InputEventGesture : public InputEventWithModifiers {
	ZARVO_CLASS(InputEventGesture, InputEventWithModifiers);

	Vector2 pos;

protected:
	static void register_methods();

public:
	void set_position(const Vector2 &p_pos) { pos = p_pos; }
	Vector2 get_position() const { return pos; }

	InputEventGesture() = default;
};

class InputEventMagnifyGesture : public InputEventGesture {
	ZARVO_CLASS(InputEventMagnifyGesture, InputEventGesture);

	// The default 1.0 isn't rescaled by a transform, which maps only the position.
	float factor = 1.0f;

protected:
	static void register_methods();

public:
	void set_factor(float p_factor) { factor = p_factor; }
	float get_factor() const { return factor; }

	String as_text() const override;
	Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs = Vector2()) const override;

	InputEventMagnifyGesture() = default;
};

// Its delta isn't transformed either, so after mapping, the position is in local units while the
// delta isn't.
class InputEventPanGesture : public InputEventGesture {
	ZARVO_CLASS(InputEventPanGesture, InputEventGesture);

	Vector2 delta;

protected:
	static void register_methods();

public:
	void set_delta(const Vector2 &p_delta) { delta = p_delta; }
	Vector2 get_delta() const { return delta; }

	String as_text() const override;
	Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_ofs = Vector2()) const override;

	InputEventPanGesture() = default;
};

// A plain record: the setters store any int without a range check, and fields that a given message
// doesn't use stay at 0 unless they are set.
class InputEventMIDI : public InputEvent {
	ZARVO_CLASS(InputEventMIDI, InputEvent);

	int channel = 0;
	int message = 0;
	int pitch = 0;
	int velocity = 0;
	int instrument = 0;
	int pressure = 0;
	int controller_number = 0;
	int controller_value = 0;

protected:
	static void register_methods();

public:
	void set_channel(int p_value) { channel = p_value; }
	int get_channel() const { return channel; }
	void set_message(int p_value) { message = p_value; }
	int get_message() const { return message; }
	void set_pitch(int p_value) { pitch = p_value; }
	int get_pitch() const { return pitch; }
	void set_velocity(int p_value) { velocity = p_value; }
	int get_velocity() const { return velocity; }
	void set_instrument(int p_value) { instrument = p_value; }
	int get_instrument() const { return instrument; }
	void set_pressure(int p_value) { pressure = p_value; }
	int get_pressure() const { return pressure; }
	void set_controller_number(int p_value) { controller_number = p_value; }
	int get_controller_number() const { return controller_number; }
	void set_controller_value(int p_value) { controller_value = p_value; }
	int get_controller_value() const { return controller_value; }

	String as_text() const override;

	InputEventMIDI() = default;
};

// Registers every event class, in the core's registration order.
void register_input_event_classes();

#endif // ZARVO_INPUT_EVENT_H
