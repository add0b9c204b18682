// Joypads of InputDefault: connection records, the raw button and axis entries, their
// translation through the mapping database, vibration requests and the name tables.

#include "main/input_default.h"

#include "core/array.h"
#include "core/os/os.h"

namespace {

// Output names of mapping lines, by engine button. "guide" has no engine button and is
// skipped like the "platform" and "hint" entries.
const char *const mapping_button_names[JOY_BUTTON_MAX] = { "a", "b", "x", "y", "leftshoulder", "rightshoulder",
	"lefttrigger", "righttrigger", "leftstick", "rightstick", "back", "start", "dpup", "dpdown", "dpleft", "dpright",
	"misc1", "paddle1", "paddle2", "paddle3", "paddle4", "touchpad" };

// The position in the table is the engine axis a mapping line's output resolves to, so the order
// must not change. The triggers are missing here because mapping lines name them as buttons;
// _joy_mapped_button and joy_button_input add the analog trigger events for them.
const char *const mapping_axis_names[4] = { "leftx", "lefty", "rightx", "righty" };

// Indexed by engine button in the same order as mapping_button_names, so both tables must change
// together: position 6 is "lefttrigger" there and "L2" here.
const char *const button_display_names[JOY_BUTTON_MAX] = { "Face Button Bottom", "Face Button Right",
	"Face Button Left", "Face Button Top", "L", "R", "L2", "R2", "L3", "R3", "Select", "Start", "DPAD Up",
	"DPAD Down", "DPAD Left", "DPAD Right", "Misc 1", "Paddle 1", "Paddle 2", "Paddle 3", "Paddle 4", "Touchpad" };

// Indexed by engine axis; get_joy_axis_string and get_joy_axis_index_from_string read it in
// opposite directions.
const char *const axis_display_names[JOY_AXIS_MAX] = { "Left Stick X", "Left Stick Y", "Right Stick X",
	"Right Stick Y", "", "", "L2", "R2", "", "" };

// Linear search for an exact match. The lowest index wins when a name occurs more than once, and
// JOY_INVALID_OPTION stands for no match, so callers must test for it before using the result as
// an index.
int find_name(const char *const *p_names, int p_count, const String &p_name) {
	for (int i = 0; i < p_count; i++) {
		if (p_name == p_names[i]) {
			return i;
		}
	}
	return JOY_INVALID_OPTION;
}

} // namespace

// Finds the record of a device or creates an empty one: not connected, no mapping, all buttons up
// and all axes at 0. Raw input may therefore arrive for a device that was never announced, and it
// then passes through unmapped. Callers hold state_lock while they use the reference.
InputDefault::JoypadRecord &InputDefault::_get_joypad(int p_device) {
	Map<int, JoypadRecord>::Element *e = joypads.find(p_device);
	if (!e) {
		e = joypads.insert(p_device, JoypadRecord());
	}
	return e->get();
}

// Builds the event and feeds it to parse_input_event, the same entry outside callers use, so
// translated buttons take the ordinary path for events. Callers here hold state_lock through a
// StateGuard, which keeps the delivery to the main loop until the lock is released.
void InputDefault::_send_button_event(int p_device, int p_button, bool p_pressed) {
	Ref<InputEventJoypadButton> ev(new_object<InputEventJoypadButton>());
	ev->set_device(p_device);
	ev->set_button_index(p_button);
	ev->set_pressed(p_pressed);
	parse_input_event(ev);
}

void InputDefault::_send_axis_event(int p_device, int p_axis, float p_value) {
	Ref<InputEventJoypadMotion> ev(new_object<InputEventJoypadMotion>());
	ev->set_device(p_device);
	ev->set_axis(p_axis);
	ev->set_axis_value(p_value);
	parse_input_event(ev);
}

// ---- Connection ----

String InputDefault::get_joy_name(int p_idx) {
	// Asking for an unknown device leaves an empty record behind in joypads. Its connected flag is
	// false, so get_connected_joypads does not list it.
	MutexLock lock(state_lock);
	return _get_joypad(p_idx).name;
}

Array InputDefault::get_connected_joypads() {
	MutexLock lock(state_lock);
	Array result;
	for (const Map<int, JoypadRecord>::Element *e = joypads.front(); e; e = e->next()) {
		if (e->get().connected) {
			result.push_back(e->key());
		}
	}
	return result;
}

// Replaces the whole record of the device, on connection as well as on disconnection, so raw
// button and axis states start afresh. On disconnection, release events go out first, while the
// held state can still be read.
void InputDefault::joy_connection_changed(int p_idx, bool p_connected, String p_name, String p_guid) {
	{
		StateGuard guard(this);
		JoypadRecord js;
		if (p_connected) {
			String guid = p_guid;
			if (guid.empty()) {
				// A stable id from the name, for devices that report none.
				static const char hex[] = "0123456789abcdef";
				// Each of the first 16 characters gives two hex digits of its low byte, at most 32
				// digits in all: "Pad" becomes "506164". Devices whose names agree in those
				// characters share the id, and with it any mapping made for it.
				const int count = MIN(p_name.length(), 16);
				for (int i = 0; i < count; i++) {
					const uint32_t byte = uint32_t(p_name[i]) & 0xFF;
					guid += CharType(hex[byte >> 4]);
					guid += CharType(hex[byte & 0xF]);
				}
			}
			js.name = p_name;
			js.guid = guid;
			js.connected = true;
			// The default mapping holds unless an entry matches the guid below. The search does
			// not stop at a match, so among entries with the same guid the one added last wins,
			// and its name replaces the one the device reported.
			js.mapping_index = default_mapping_index;
			for (int i = 0; i < mappings.size(); i++) {
				if (mappings[i].guid == guid) {
					js.mapping_index = i;
					js.name = mappings[i].name;
				}
			}
		} else {
			// Whatever the device held is let go, so that no button, axis or action stays
			// held by a device that is gone.
			const int64_t low = device_key(0, p_idx);
			// device_key keeps the index in the low 32 bits, so all keys of one device form one
			// range: device 1 covers 4294967296 to 8589934591.
			const int64_t high = low | 0xFFFFFFFFll;
			Vector<int> held;
			// The indices are collected before any event is sent, because parsing events and
			// erasing keys can change the set while it is being walked. The cast to uint32_t
			// strips the device part off the key again.
			for (Set<int64_t>::Element *e = pressed_joy_buttons.front(); e; e = e->next()) {
				if (e->get() >= low && e->get() <= high) {
					held.push_back(int(uint32_t(e->get())));
				}
			}
			for (int i = 0; i < held.size(); i++) {
				_send_button_event(p_idx, held[i], false);
				// Erased directly as well, so the key is gone when this loop ends, whatever the
				// handling of the event did with it.
				pressed_joy_buttons.erase(device_key(held[i], p_idx));
			}
			Vector<int> moved;
			for (Map<int64_t, float>::Element *e = joy_axis_values.front(); e; e = e->next()) {
				if (e->key() >= low && e->key() <= high && e->get() != 0.0f) {
					moved.push_back(int(uint32_t(e->key())));
				}
			}
			for (int i = 0; i < moved.size(); i++) {
				_send_axis_event(p_idx, moved[i], 0.0f);
			}
			// Every axis is stored as 0, including those that needed no event above.
			for (int i = 0; i < JOY_AXIS_MAX; i++) {
				store_joy_axis_value(p_idx, i, 0.0f);
			}
		}
		joypads[p_idx] = js;
	}
	// Emitted outside the guarded block, so this call no longer holds its lock when the handlers
	// run and they may query or change joypads.
	emit_signal(StringName("joy_connection_changed"), p_idx, p_connected);
}

bool InputDefault::is_joy_known(int p_device) {
	// The platform answers this, not the joypads map, so a record created by _get_joypad has no
	// influence on the result.
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL_V(os, false);
	return os->is_joy_known(p_device);
}

String InputDefault::get_joy_guid(int p_device) const {
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL_V(os, String());
	// The guid comes from the platform; the one kept in the record, which may have been derived
	// from the name, is not read here.
	return os->get_joy_guid(p_device);
}

int InputDefault::get_joy_mapping_index(int p_device) const {
	MutexLock lock(state_lock);
	const Map<int, JoypadRecord>::Element *e = joypads.find(p_device);
	return e ? e->get().mapping_index : -1;
}

// ---- Vibration ----

void InputDefault::start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude, float p_duration) {
	MutexLock lock(state_lock);
	// A magnitude outside 0..1 drops the request as a whole, and an earlier request for the device
	// stays in force.
	if (p_weak_magnitude < 0.f || p_weak_magnitude > 1.f || p_strong_magnitude < 0.f || p_strong_magnitude > 1.f) {
		return;
	}
	JoyVibration vibration;
	vibration.weak_magnitude = p_weak_magnitude;
	vibration.strong_magnitude = p_strong_magnitude;
	vibration.duration = p_duration;
	// The start time lets a reader tell a new request from an old one with the same strengths.
	// Without an OS singleton it is 0, the same value get_joy_vibration_start_usec gives for a
	// device with no request.
	vibration.timestamp = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	vibrations[p_device] = vibration;
}

void InputDefault::stop_joy_vibration(int p_device) {
	MutexLock lock(state_lock);
	// Stopping stores a request with zero strengths and a new time instead of erasing the entry,
	// so a reader that compares start times notices the stop.
	JoyVibration vibration;
	vibration.timestamp = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	vibrations[p_device] = vibration;
}

Vector2 InputDefault::get_joy_vibration_strength(int p_device) {
	MutexLock lock(state_lock);
	const Map<int, JoyVibration>::Element *e = vibrations.find(p_device);
	return e ? Vector2(e->get().weak_magnitude, e->get().strong_magnitude) : Vector2();
}

float InputDefault::get_joy_vibration_duration(int p_device) {
	MutexLock lock(state_lock);
	const Map<int, JoyVibration>::Element *e = vibrations.find(p_device);
	return e ? e->get().duration : 0.0f;
}

uint64_t InputDefault::get_joy_vibration_start_usec(int p_device) {
	MutexLock lock(state_lock);
	const Map<int, JoyVibration>::Element *e = vibrations.find(p_device);
	return e ? e->get().timestamp : 0;
}

// ---- Raw input ----

void InputDefault::joy_button_input(int p_device, int p_button, bool p_pressed) {
	// Raw button numbers index button_states, whose size is JOY_RAW_BUTTON_COUNT; they are not
	// engine buttons until a mapping has translated them.
	ERR_FAIL_INDEX(p_button, (int)JOY_RAW_BUTTON_COUNT);
	StateGuard guard(this);
	JoypadRecord &joy = _get_joypad(p_device);
	// Repeated reports of the same state end here, so a driver may send its full button state at
	// every poll without causing extra events.
	if (joy.button_states[p_button] == p_pressed) {
		return;
	}
	joy.button_states[p_button] = p_pressed;

	if (joy.mapping_index == -1) {
		_send_button_event(p_device, p_button, p_pressed);
		return;
	}
	const JoyMappingRecord &mapping = mappings[joy.mapping_index];
	// The first binding with a usable output takes the button and ends the search, so the order of
	// fields in the mapping line decides between two bindings of the same raw button.
	for (int i = 0; i < mapping.bindings.size(); i++) {
		const JoyMappingBinding &binding = mapping.bindings[i];
		if (binding.input_kind != JOY_KIND_BUTTON || binding.input_index != p_button) {
			continue;
		}
		if (binding.output_kind == JOY_KIND_BUTTON) {
			const int out = binding.output_index;
			if (out == JOY_L2 || out == JOY_R2) {
				// A digital trigger also reports its analog axis, as 1 when pressed and 0 when
				// released, so code that reads only the trigger axis works with such pads. The
				// axis event goes out before the button event.
				_send_axis_event(p_device, out == JOY_L2 ? JOY_ANALOG_L2 : JOY_ANALOG_R2, p_pressed ? 1.0f : 0.0f);
			}
			_send_button_event(p_device, out, p_pressed);
			return;
		}
		if (binding.output_kind == JOY_KIND_AXIS) {
			// The button pushes the axis fully to one side: with "-leftx:b3", pressing raw button
			// 3 sends -1 and releasing it sends 0. A full output counts as the positive side.
			float value = binding.output_half == HALF_NEGATIVE ? -1.0f : 1.0f;
			if (!p_pressed) {
				value = 0.0f;
			}
			_send_axis_event(p_device, binding.output_index, value);
			return;
		}
		ERR_PRINT_ONCE("Joypad button mapping error.");
	}
}

// Turns an axis position into button events. p_value is the position after inversion and half
// selection, compared with the threshold; p_raw is the sample as the device gave it, with
// p_range_min telling its scale, and serves only the analog trigger axis.
void InputDefault::_joy_mapped_button(int p_device, int p_button, float p_value, float p_raw, int p_range_min) {
	if (p_button == JOY_L2 || p_button == JOY_R2) {
		// Sent before the pressed check below, so the trigger axis follows each sample even while
		// the button state stays the same. The result is 0..1 for both scales: a raw 0.6 from a
		// -1..1 source gives 0.5 * 0.6 + 0.5 = 0.8.
		_send_axis_event(p_device, p_button == JOY_L2 ? JOY_ANALOG_L2 : JOY_ANALOG_R2,
				p_range_min == 0 ? p_raw : 0.5f * p_raw + 0.5f);
	}
	const bool pressed = p_value > 0.5f;
	// Compared with the held set, so a run of samples such as 0.4, 0.6, 0.7 sends one press, at
	// 0.6, and nothing for 0.7.
	if (pressed == pressed_joy_buttons.has(device_key(p_button, p_device))) {
		return;
	}
	_send_button_event(p_device, p_button, pressed);

	// A d-pad direction lets go of the opposite one, which a stick crossing over may not
	// have released.
	int opposite = -1;
	switch (p_button) {
		case JOY_DPAD_UP:
			opposite = JOY_DPAD_DOWN;
			break;
		case JOY_DPAD_DOWN:
			opposite = JOY_DPAD_UP;
			break;
		case JOY_DPAD_LEFT:
			opposite = JOY_DPAD_RIGHT;
			break;
		case JOY_DPAD_RIGHT:
			opposite = JOY_DPAD_LEFT;
			break;
		default:
			break;
	}
	if (opposite != -1 && pressed_joy_buttons.has(device_key(opposite, p_device))) {
		_send_button_event(p_device, opposite, false);
	}
}

// Takes a raw sample, inserts a centre sample if the axis changes sides, rescales to -1..1 and
// hands the value to the first binding that accepts it, or sends it unchanged in number when no
// mapping is set. It calls itself for the centre sample, so state_lock is taken again by the same
// thread.
void InputDefault::joy_axis(int p_device, int p_axis, const JoyAxisSample &p_sample) {
	ERR_FAIL_INDEX(p_axis, JOY_AXIS_MAX);
	StateGuard guard(this);
	JoypadRecord &joy = _get_joypad(p_device);
	const float last = joy.axis_values[p_axis];
	if (p_sample.value == last) {
		return;
	}

	// On the way through the centre an extra sample lets whatever is bound to the side
	// being left go before the other side is pressed.
	if (p_sample.range_min == 0 && (last < 0.25f || last > 0.75f) &&
			(double(last) - 0.5) * (double(p_sample.value) - 0.5) < 0) {
		// For a 0..1 source the centre lies at 0.5. Going from 0.9 to 0.1 inserts 0.6, which
		// rescales to 0.2: still on the side being left, but below the 0.5 threshold, so its
		// button is released. Being on the same side as the last value, it does not trigger
		// another centre sample.
		JoyAxisSample centre;
		centre.range_min = 0;
		centre.value = p_sample.value < 0.5f ? 0.6f : 0.4f;
		joy_axis(p_device, p_axis, centre);
	} else if (Math::abs(last) > 0.5f && p_sample.value * last <= 0) {
		// Going from 0.9 to -0.7 inserts 0.1. The value must not be 0: a binding of the positive
		// half skips 0 and would never see the sample that releases its button.
		JoyAxisSample centre;
		centre.range_min = p_sample.range_min;
		centre.value = last > 0 ? 0.1f : -0.1f;
		joy_axis(p_device, p_axis, centre);
	}

	// The nested call may have taken a new record reference; look it up again.
	JoypadRecord &current = _get_joypad(p_device);
	// Stored in the device's own scale, since the next call compares its sample with it before
	// rescaling.
	current.axis_values[p_axis] = p_sample.value;
	// Maps 0..1 onto -1..1, for example 0.25 to -0.5, so the bindings below work on one scale.
	const float v = p_sample.range_min == 0 ? 2.0f * p_sample.value - 1.0f : p_sample.value;

	if (current.mapping_index == -1) {
		_send_axis_event(p_device, p_axis, v);
		return;
	}
	const JoyMappingRecord &mapping = mappings[current.mapping_index];
	for (int i = 0; i < mapping.bindings.size(); i++) {
		const JoyMappingBinding &binding = mapping.bindings[i];
		if (binding.input_kind != JOY_KIND_AXIS || binding.input_index != p_axis) {
			continue;
		}
		const float x = binding.input_inverted ? -v : v;
		float p;
		// p runs 0..1 from the lower to the upper end of the accepted part. A half binding skips
		// samples of the other half and the exact centre, so two bindings can share one axis, such
		// as "dpright:+a0" and "dpleft:-a0". A sample of -0.7 is skipped by the first; in the
		// second, p is 0.3 and along is 0.7.
		if (binding.input_half == HALF_FULL) {
			p = (x + 1.0f) * 0.5f;
		} else if (binding.input_half == HALF_POSITIVE) {
			if (!(x > 0)) {
				continue;
			}
			p = x;
		} else if (binding.input_half == HALF_NEGATIVE) {
			if (!(x < 0)) {
				continue;
			}
			p = x + 1.0f;
		} else {
			continue;
		}
		// How far the input stands along its accepted part, 0..1.
		const float along = binding.input_half == HALF_NEGATIVE ? 1.0f - p : p;

		if (binding.output_kind == JOY_KIND_BUTTON) {
			// For a full axis this gives x back, so the button needs the axis more than halfway to
			// the positive end. For a half axis it is the distance from the centre, whichever half
			// is bound.
			const float b = binding.input_half == HALF_FULL ? 2.0f * p - 1.0f : along;
			_joy_mapped_button(p_device, binding.output_index, b, p_sample.value, p_sample.range_min);
			return;
		}
		if (binding.output_kind == JOY_KIND_AXIS) {
			// The value sent follows the binding: inverted inputs flip it, a half input
			// spreads over a full output, and a half output takes the one side.
			float out;
			if (binding.output_half == HALF_FULL) {
				// A half input at 0.75 of its way gives 0.5 on a full output, and at the centre it
				// approaches -1.
				out = binding.input_half == HALF_FULL ? x : 2.0f * along - 1.0f;
			} else {
				out = binding.output_half == HALF_NEGATIVE ? -along : along;
			}
			_send_axis_event(p_device, binding.output_index, out);
			return;
		}
		ERR_PRINT_ONCE("Joypad axis mapping error.");
	}
}

// ---- Mapping database ----

void InputDefault::parse_mapping(const String &p_mapping) {
	// The lock is taken here and the work is left to _parse_mapping_locked, which add_joy_mapping
	// calls with the lock already held.
	MutexLock lock(state_lock);
	_parse_mapping_locked(p_mapping);
}

// Reads a line of the form guid,name,output:input,... and appends one record. A bad field is
// reported and skipped while the rest of the line still counts, so a record may end up with few
// bindings or none. Only a line with fewer than two entries appends nothing.
void InputDefault::_parse_mapping_locked(const String &p_mapping) {
	const Vector<String> entry = p_mapping.split(",");
	if (entry.size() < 2) {
		return;
	}
	JoyMappingRecord mapping;
	mapping.guid = entry[0];
	mapping.name = entry[1];

	for (int idx = 2; idx < entry.size(); idx++) {
		const String &field = entry[idx];
		if (field.empty()) {
			continue;
		}
		String output;
		String input;
		const int colon = field.find(":");
		if (colon < 0) {
			output = field;
			input = field;
		} else {
			output = field.substr(0, colon);
			const int next = field.find(":", colon + 1);
			// Anything after a second colon is dropped.
			input = next < 0 ? field.substr(colon + 1, field.length()) : field.substr(colon + 1, next - colon - 1);
		}
		output = output.replace(" ", "");
		input = input.replace(" ", "");

		// An input needs at least a kind letter and an index, such as "b0".
		ERR_CONTINUE(output.length() < 1 || input.length() < 2);
		if (output == "platform" || output == "hint" || output == "guide") {
			continue;
		}

		JoyAxisHalf output_half = HALF_FULL;
		if (output[0] == '+' || output[0] == '-') {
			ERR_CONTINUE(output.length() < 2);
			output_half = output[0] == '+' ? HALF_POSITIVE : HALF_NEGATIVE;
			output = output.substr(1, output.length());
		}

		// The signs work alike on both sides of the colon: in "-leftx:+a2~" the output is the
		// negative half of the left stick, fed by the positive half of axis 2 after inversion. The
		// sign and the trailing '~' are cut off in turn, which leaves "a2" for the kind check.
		JoyAxisHalf input_half = HALF_FULL;
		if (input[0] == '+' || input[0] == '-') {
			input_half = input[0] == '+' ? HALF_POSITIVE : HALF_NEGATIVE;
			input = input.substr(1, input.length());
		}
		const bool invert_axis = input.length() > 0 && input[input.length() - 1] == '~';
		if (invert_axis) {
			input = input.substr(0, input.length() - 1);
		}

		const int output_button = find_name(mapping_button_names, JOY_BUTTON_MAX, output);
		const int output_axis = find_name(mapping_axis_names, 4, output);
		// Both tables are searched, and an output found in neither is refused.
		ERR_CONTINUE(output_button == JOY_INVALID_OPTION && output_axis == JOY_INVALID_OPTION);
		ERR_CONTINUE(output_button != JOY_INVALID_OPTION && output_axis != JOY_INVALID_OPTION);

		JoyMappingBinding binding;
		if (output_button != JOY_INVALID_OPTION) {
			binding.output_kind = JOY_KIND_BUTTON;
			binding.output_index = output_button;
		} else {
			binding.output_kind = JOY_KIND_AXIS;
			binding.output_index = output_axis;
		}
		binding.output_half = output_half;

		// Stripping can leave nothing, as with the input "+~"; kind is then 0 and the field is
		// refused below.
		const CharType kind = input.length() > 0 ? input[0] : 0;
		if (kind == 'b') {
			binding.input_kind = JOY_KIND_BUTTON;
			binding.input_index = input.substr(1, input.length()).to_int();
			binding.input_half = input_half;
			binding.input_inverted = invert_axis;
		} else if (kind == 'a') {
			binding.input_kind = JOY_KIND_AXIS;
			binding.input_index = input.substr(1, input.length()).to_int();
			binding.input_half = input_half;
			binding.input_inverted = invert_axis;
		} else if (kind == 'h') {
			// A hat input has the exact shape "h0.4": one digit for the hat, here 0, and one for
			// the direction mask, here 4, which is kept in input_half in place of an axis half.
			ERR_CONTINUE(input.length() != 4 || input[2] != '.');
			binding.input_kind = JOY_KIND_HAT;
			binding.input_index = input.substr(1, 1).to_int();
			binding.input_half = input.substr(3, 1).to_int();
		} else {
			ERR_CONTINUE(true);
		}
		mapping.bindings.push_back(binding);
	}
	mappings.push_back(mapping);
}

void InputDefault::add_joy_mapping(String p_mapping, bool p_update_existing) {
	MutexLock lock(state_lock);
	const int before = mappings.size();
	_parse_mapping_locked(p_mapping);
	// An unchanged size means the line was refused, and the last record is then not the one asked
	// for.
	if (!p_update_existing || mappings.size() == before) {
		return;
	}
	const String guid = p_mapping.split(",")[0];
	for (Map<int, JoypadRecord>::Element *e = joypads.front(); e; e = e->next()) {
		if (String(e->get().guid) == guid) {
			// The new record is the last one, so joypads with this guid switch to it at once.
			// Without p_update_existing they keep their present mapping until they connect again.
			e->get().mapping_index = mappings.size() - 1;
		}
	}
}

void InputDefault::remove_joy_mapping(String p_guid) {
	MutexLock lock(state_lock);
	// Walked from the end, so that a removal does not shift entries still to be visited. With
	// entries 0 to 3 and entry 1 removed, a joypad on 3 moves to 2 and one on 1 gets -1.
	for (int i = mappings.size() - 1; i >= 0; i--) {
		if (mappings[i].guid != p_guid) {
			continue;
		}
		mappings.remove(i);
		// Every joypad keeps the entry it used: indices above the removed one move down
		// with their entries, and one that used the removed entry is unmapped.
		for (Map<int, JoypadRecord>::Element *e = joypads.front(); e; e = e->next()) {
			int &index = e->get().mapping_index;
			if (index == i) {
				index = -1;
			} else if (index > i) {
				index--;
			}
		}
	}
	// A joypad with this guid may have been using an entry of another guid, such as the default;
	// it is unmapped too and sends raw indices from then on.
	for (Map<int, JoypadRecord>::Element *e = joypads.front(); e; e = e->next()) {
		if (String(e->get().guid) == p_guid) {
			e->get().mapping_index = -1;
		}
	}
}

int InputDefault::get_joy_mapping_count() const {
	MutexLock lock(state_lock);
	return mappings.size();
}

InputDefault::JoyMappingRecord InputDefault::get_joy_mapping(int p_index) const {
	MutexLock lock(state_lock);
	ERR_FAIL_INDEX_V(p_index, mappings.size(), JoyMappingRecord());
	// Returned by value, so the caller's record stays valid after the lock is released and the
	// database changes.
	return mappings[p_index];
}

String InputDefault::get_joy_button_string(int p_button) {
	ERR_FAIL_INDEX_V(p_button, JOY_BUTTON_MAX, String());
	return button_display_names[p_button];
}

String InputDefault::get_joy_axis_string(int p_axis) {
	ERR_FAIL_INDEX_V(p_axis, JOY_AXIS_MAX, String());
	return axis_display_names[p_axis];
}

int InputDefault::get_joy_button_index_from_string(String p_button) {
	// Expects the display names, such as "L2", not the mapping names, such as "lefttrigger". An
	// unknown name reports an error and gives -1.
	const int index = find_name(button_display_names, JOY_BUTTON_MAX, p_button);
	if (index == JOY_INVALID_OPTION) {
		ERR_FAIL_V(-1);
	}
	return index;
}

int InputDefault::get_joy_axis_index_from_string(String p_axis) {
	// The search covers all JOY_AXIS_MAX entries, and an axis whose display string is shared with
	// a lower one yields the lower index.
	const int index = find_name(axis_display_names, JOY_AXIS_MAX, p_axis);
	if (index == JOY_INVALID_OPTION) {
		ERR_FAIL_V(-1);
	}
	return index;
}
