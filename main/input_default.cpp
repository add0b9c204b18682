/*
 * Keeps the current state of keys, mouse, touches, joypads and actions, and passes input events on
 * to the main loop. An event may wait in pending_events, then goes through parse_input_event,
 * which moves it to the main thread when a message queue exists, and into process_input_event,
 * which updates the state, derives emulated mouse or touch events and queues the deliveries. One
 * lock guards the state and is taken again by nested calls, so it has to be recursive. The
 * outermost StateGuard hands the queued events over after unlocking, so main loop code does not
 * run under that guard's lock.
 */
#include "main/input_default.h"

#include "core/array.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "modules/zvnative/arvr/arvr_joypad_feed.h"

#include <cmath>

// ---- Locking and delivery ----

InputDefault::StateGuard::StateGuard(InputDefault *p_input) :
		input(p_input) {
	// The depth is changed while the lock is held, so it counts the nested guards of one thread.
	input->state_lock.lock();
	input->lock_depth++;
}

// An inner guard just unlocks and leaves its events for the outermost one. That one moves the
// queue into a local list, remembers the main loop, unlocks and then delivers. Delivering under
// the lock would make other threads wait for whatever the main loop's handlers do. Code that holds
// state_lock through a plain MutexLock should release it before processing an event, or delivery
// happens while the lock is still held.
InputDefault::StateGuard::~StateGuard() {
	input->lock_depth--;
	if (input->lock_depth > 0 || input->deliveries.empty()) {
		input->state_lock.unlock();
		return;
	}
	List<Ref<InputEvent>> out;
	// The shared queue is emptied before the first handler runs, so a handler that feeds in
	// another event starts with a fresh queue and nothing is delivered twice.
	while (input->deliveries.front()) {
		out.push_back(input->deliveries.front()->get());
		input->deliveries.pop_front();
	}
	MainLoop *loop = input->main_loop;
	input->state_lock.unlock();
	if (!loop) {
		return;
	}
	for (const List<Ref<InputEvent>>::Element *e = out.front(); e; e = e->next()) {
		loop->input_event(e->get());
	}
}

// Expects the lock to be held and a StateGuard to be alive, since the guard's destructor is what
// sends the queue out. Without a main loop the event is dropped, not saved for a later one.
void InputDefault::_deliver(const Ref<InputEvent> &p_event) {
	if (main_loop) {
		deliveries.push_back(p_event);
	}
}

// ---- Speed tracking ----

void InputDefault::MotionSpeedTracker::reset() {
	last_tick = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	speed = Vector2();
	accumulated_time = 0;
}

// Smooths the speed over fixed slices of time. Distance and time add up until at least
// min_reference_frame has passed; each slice then takes its share of the distance and is blended
// into the speed. If the minimum were 0.1 s and the maximum 0.3 s, 30 units over 0.2 s would give
// two slices of 15 units, each a sample of 150 per second, and a speed starting at 0 would go to
// 100 and then to about 133.
void InputDefault::MotionSpeedTracker::update(const Vector2 &p_delta) {
	const uint64_t tick = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	const uint32_t tdiff = uint32_t(tick - last_tick);
	const float delta_t = float(tdiff / 1000000.0);
	last_tick = tick;

	accumulated += p_delta;
	accumulated_time += delta_t;
	// Bounds the loop below after a long pause: it runs at most about 10 * max_reference_frame /
	// min_reference_frame times.
	if (accumulated_time > max_reference_frame * 10) {
		accumulated_time = max_reference_frame * 10;
	}
	while (accumulated_time >= min_reference_frame) {
		// The loop condition keeps this ratio at 1 or less, so a slice cannot take more distance
		// than has been gathered.
		const float slice_t = min_reference_frame / accumulated_time;
		const Vector2 slice = accumulated * slice_t;
		accumulated = accumulated - slice;
		accumulated_time -= min_reference_frame;
		const Vector2 sample = slice / min_reference_frame;
		speed = sample + (speed - sample) * (min_reference_frame / max_reference_frame);
	}
}

// ---- Queries ----

bool InputDefault::is_key_pressed(int p_scancode) const {
	MutexLock lock(state_lock);
	return pressed_keys.has(p_scancode);
}

bool InputDefault::is_mouse_button_pressed(int p_button) const {
	MutexLock lock(state_lock);
	// Button 1 is bit 0 and button 32 is bit 31, so button 3 tests the value 4. Numbers outside
	// that range must be turned away before the shift, which would be undefined for them.
	if (p_button < 1 || p_button > 32) {
		return false;
	}
	return (uint32_t(mouse_button_mask) & (1u << (p_button - 1))) != 0;
}

bool InputDefault::is_joy_button_pressed(int p_device, int p_button) const {
	MutexLock lock(state_lock);
	// device_key takes the index first and the device second, the reverse of this method's
	// parameters. Swapped arguments would still compile and look up another entry.
	return pressed_joy_buttons.has(device_key(p_button, p_device));
}

bool InputDefault::is_action_pressed(const StringName &p_action) const {
	MutexLock lock(state_lock);
	const ActionState *state = action_states.getptr(p_action);
	return state && state->pressed;
}

// True during the frame whose number was stamped when the action was pressed. An action pressed in
// idle frame 120 answers true throughout frame 120 and false from 121 on, while is_action_pressed
// stays true. Physics code compares the physics counter instead, because the two counters advance
// separately.
bool InputDefault::is_action_just_pressed(const StringName &p_action) const {
	MutexLock lock(state_lock);
	const ActionState *state = action_states.getptr(p_action);
	if (!state) {
		return false;
	}
	const Engine *engine = Engine::get_singleton();
	ERR_FAIL_NULL_V(engine, false);
	if (engine->is_in_physics_frame()) {
		return state->pressed && state->physics_frame == engine->get_physics_frames();
	}
	return state->pressed && state->idle_frame == engine->get_idle_frames();
}

// An action with no recorded state answers false: it has to have been recorded as released in the
// current frame.
bool InputDefault::is_action_just_released(const StringName &p_action) const {
	MutexLock lock(state_lock);
	const ActionState *state = action_states.getptr(p_action);
	if (!state) {
		return false;
	}
	const Engine *engine = Engine::get_singleton();
	ERR_FAIL_NULL_V(engine, false);
	if (engine->is_in_physics_frame()) {
		return !state->pressed && state->physics_frame == engine->get_physics_frames();
	}
	return !state->pressed && state->idle_frame == engine->get_idle_frames();
}

float InputDefault::get_action_strength(const StringName &p_action) const {
	MutexLock lock(state_lock);
	const ActionState *state = action_states.getptr(p_action);
	return state ? state->strength : 0.0f;
}

float InputDefault::get_joy_axis(int p_device, int p_axis) const {
	MutexLock lock(state_lock);
	// An axis that has not reported yet has no entry and reads as 0, the same as one at rest.
	const Map<int64_t, float>::Element *e = joy_axis_values.find(device_key(p_axis, p_device));
	return e ? e->get() : 0.0f;
}

Vector3 InputDefault::get_gravity() const {
	MutexLock lock(state_lock);
	// The lock covers the copy of all three components, so a writer taking the same lock cannot
	// change the vector halfway; the other sensors are read the same way.
	return gravity;
}

Vector3 InputDefault::get_accelerometer() const {
	MutexLock lock(state_lock);
	return accelerometer;
}

Vector3 InputDefault::get_magnetometer() const {
	MutexLock lock(state_lock);
	return magnetometer;
}

Vector3 InputDefault::get_gyroscope() const {
	MutexLock lock(state_lock);
	return gyroscope;
}

Point2 InputDefault::get_mouse_position() const {
	MutexLock lock(state_lock);
	return mouse_position;
}

Point2 InputDefault::get_last_mouse_speed() const {
	MutexLock lock(state_lock);
	// The speed is updated when an event moves the mouse, so it keeps its last value while the
	// pointer rests.
	return mouse_speed.speed;
}

int InputDefault::get_mouse_button_mask() const {
	MutexLock lock(state_lock);
	return mouse_button_mask;
}

void InputDefault::warp_mouse_position(const Vector2 &p_to) {
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL(os);
	// mouse_position is not touched here; it follows when an event with the new position is
	// processed.
	os->warp_mouse_position(p_to);
}

// Lets the pointer leave one side of the rectangle and come back on the other, and removes the
// jump from the reported motion. The rectangle needs a nonzero width and height, because fmod by
// zero gives no number.
Vector2 InputDefault::wrap_mouse_motion_in_rect(const Ref<InputEventMouseMotion> &p_motion, const Rect2 &p_rect) {
	ERR_FAIL_COND_V(p_motion.is_null(), Vector2());
	const Vector2 rel = p_motion->get_relative();
	const Vector2 size = p_rect.size;
	const Vector2 sign(rel.x < 0 ? -1 : 1, rel.y < 0 ? -1 : 1);
	const Vector2 margin(std::trunc(size.x * 0.5f), std::trunc(size.y * 0.5f));
	// Shifting by half the size before fmod and back after it folds a jump of more than half the
	// rectangle into the short way round. At width 100, a motion of -90 becomes fmod(-140, 100) =
	// -40, plus 50, which is 10; a motion of 5 becomes 55 - 50 and stays 5.
	const Vector2 result(std::trunc(std::fmod(rel.x + sign.x * margin.x, size.x) - sign.x * margin.x),
			std::trunc(std::fmod(rel.y + sign.y * margin.y, size.y) - sign.y * margin.y));

	const Vector2 local = p_motion->get_global_position() - p_rect.position;
	const Vector2 pos(std::trunc(local.x), std::trunc(local.y));
	auto posmod = [](float p_value, float p_size) {
		float r = std::fmod(p_value, p_size);
		// fmod keeps the sign of the value, so a pointer 4 left of a 100 wide rectangle gives -4,
		// and adding the width puts it at 96. A pointer at 103 gives 3 without this step.
		if (r != 0 && ((r < 0) != (p_size < 0))) {
			r += p_size;
		}
		return std::trunc(r);
	};
	const Vector2 wrapped(posmod(pos.x, size.x), posmod(pos.y, size.y));
	if (wrapped != pos) {
		warp_mouse_position(wrapped + Vector2(std::trunc(p_rect.position.x), std::trunc(p_rect.position.y)));
	}
	return result;
}

// ---- Actions ----

void InputDefault::_set_action_state(const StringName &p_action, bool p_pressed, float p_strength) {
	const Engine *engine = Engine::get_singleton();
	ActionState &state = action_states[p_action];
	state.physics_frame = engine ? engine->get_physics_frames() : 0;
	state.idle_frame = engine ? engine->get_idle_frames() : 0;
	state.pressed = p_pressed;
	state.strength = p_strength;
}

void InputDefault::action_press(const StringName &p_action, float p_strength) {
	MutexLock lock(state_lock);
	_set_action_state(p_action, true, p_strength);
}

void InputDefault::action_release(const StringName &p_action) {
	MutexLock lock(state_lock);
	_set_action_state(p_action, false, 0.0f);
}

void InputDefault::release_all_pressed() {
	// Pending events go first; left in the queue, a waiting key press would be parsed after the
	// clearing and put the key back.
	flush_pending_events();
	List<StringName> held;
	{
		MutexLock lock(state_lock);
		pressed_keys.clear();
		pressed_joy_buttons.clear();
		joy_axis_values.clear();
		for (InsertionOrderedMap<StringName, ActionState>::Element e = action_states.front(); e; e = e.next()) {
			if (e.value().pressed) {
				held.push_back(e.key());
			}
		}
	}
	// Names are gathered first and released after the walk, so the map is not written while it is
	// being iterated. Going through action_release also stamps the frame, which lets
	// is_action_just_released see these releases.
	for (const List<StringName>::Element *e = held.front(); e; e = e->next()) {
		action_release(e->get());
	}
}

// ---- Emulation switches, cursor ----

bool InputDefault::is_emulating_touch_from_mouse() const {
	MutexLock lock(state_lock);
	return emulate_touch_from_mouse;
}

bool InputDefault::is_emulating_mouse_from_touch() const {
	MutexLock lock(state_lock);
	return emulate_mouse_from_touch;
}

void InputDefault::set_emulate_touch_from_mouse(bool p_emulate) {
	MutexLock lock(state_lock);
	emulate_touch_from_mouse = p_emulate;
}

void InputDefault::set_emulate_mouse_from_touch(bool p_emulate) {
	MutexLock lock(state_lock);
	emulate_mouse_from_touch = p_emulate;
}

Input::CursorShape InputDefault::get_default_cursor_shape() const {
	MutexLock lock(state_lock);
	return default_cursor_shape;
}

void InputDefault::set_default_cursor_shape(CursorShape p_shape) {
	Ref<InputEventMouseMotion> mm;
	{
		MutexLock lock(state_lock);
		if (default_cursor_shape == p_shape) {
			return;
		}
		default_cursor_shape = p_shape;
		// A motion at the same place lets whoever picks the cursor from mouse motion see
		// the new default at once.
		mm = Ref<InputEventMouseMotion>(new_object<InputEventMouseMotion>());
		mm->set_position(mouse_position);
		mm->set_global_position(mouse_position);
	}
	// Sent after the inner scope has released the lock, so delivery does not happen under it. The
	// position is unchanged, so the event leaves the mouse speed alone.
	parse_input_event(mm);
}

Input::CursorShape InputDefault::get_current_cursor_shape() const {
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL_V(os, CURSOR_ARROW);
	// Asks the OS for the shape in use, which may differ from default_cursor_shape.
	return CursorShape(os->get_current_cursor_shape());
}

void InputDefault::set_custom_mouse_cursor(const Ref<Resource> &p_cursor, CursorShape p_shape, const Vector2 &p_hotspot) {
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL(os);
	os->set_custom_mouse_cursor(p_cursor, p_shape, p_hotspot);
}

void InputDefault::vibrate_handheld(int p_duration_ms) {
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL(os);
	os->vibrate_handheld(p_duration_ms);
}

void InputDefault::set_use_accumulated_input(bool p_enable) {
	MutexLock lock(state_lock);
	// Events already pending stay there until the next flush.
	use_accumulated_input = p_enable;
}

void InputDefault::set_main_loop(MainLoop *p_main_loop) {
	MutexLock lock(state_lock);
	main_loop = p_main_loop;
	// Events queued for a main loop that goes away must not reach it.
	if (!main_loop) {
		deliveries.clear();
	}
}

MainLoop *InputDefault::get_main_loop() const {
	MutexLock lock(state_lock);
	return main_loop;
}

void InputDefault::store_joy_axis_value(int p_device, int p_axis, float p_value) {
	MutexLock lock(state_lock);
	joy_axis_values[device_key(p_axis, p_device)] = p_value;
}

// ---- The event handler ----

void InputDefault::parse_input_event(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	MessageQueue *queue = MessageQueue::get_singleton();
	if (queue && !Thread::is_main_thread()) {
		// The state and the main loop belong to the main thread: the event is parsed
		// there, at the next flush of the message queue.
		const Variant arg = p_event;
		const Variant *args[1] = { &arg };
		queue->push_call(get_instance_id(), StringName("parse_input_event"), args, 1);
		return;
	}
	process_input_event(p_event, false);
}

// Each typed reference is null unless the event is of that type, so an event passes through its
// own block and then the actions. State and actions are updated before delivery, so a handler that
// asks about a key or action sees this event already counted. p_is_emulated marks a mouse event
// made from a touch; without it, with both emulations on, that event would be turned back into a
// touch.
void InputDefault::process_input_event(const Ref<InputEvent> &p_event, bool p_is_emulated) {
	ERR_FAIL_COND(p_event.is_null());
	StateGuard guard(this);

	Ref<InputEventKey> k = p_event;
	// An echo repeats a key that is already down, so it cannot change the set; a scancode of 0
	// names no key to record.
	if (k.is_valid() && !k->is_echo() && k->get_scancode() != 0) {
		if (k->is_pressed()) {
			pressed_keys.insert(k->get_scancode());
		} else {
			pressed_keys.erase(k->get_scancode());
		}
	}

	Ref<InputEventMouseButton> mb = p_event;
	if (mb.is_valid()) {
		const int index = mb->get_button_index();
		// Buttons outside 1..32 have no bit in the mask.
		if (index >= 1 && index <= 32) {
			const uint32_t bit = 1u << (index - 1);
			uint32_t mask = uint32_t(mouse_button_mask);
			mask = mb->is_pressed() ? (mask | bit) : (mask & ~bit);
			mouse_button_mask = int(mask);
		}
		const Point2 pos = mb->get_global_position();
		if (mouse_position != pos) {
			mouse_speed.update(pos - mouse_position);
			mouse_position = pos;
		}
		if (main_loop && emulate_touch_from_mouse && !p_is_emulated && index == BUTTON_LEFT) {
			Ref<InputEventScreenTouch> touch(new_object<InputEventScreenTouch>());
			touch->set_pressed(mb->is_pressed());
			touch->set_position(mb->get_position());
			// The touch is queued directly instead of being processed, so it does not start a
			// speed tracker or trigger actions of its own.
			_deliver(touch);
		}
	}

	Ref<InputEventMouseMotion> mm = p_event;
	if (mm.is_valid()) {
		const Point2 pos = mm->get_global_position();
		if (mouse_position != pos) {
			mouse_speed.update(pos - mouse_position);
			mouse_position = pos;
		}
		if (main_loop && emulate_touch_from_mouse && !p_is_emulated && (mm->get_button_mask() & 1)) {
			Ref<InputEventScreenDrag> drag(new_object<InputEventScreenDrag>());
			drag->set_position(mm->get_position());
			drag->set_relative(mm->get_relative());
			drag->set_speed(mm->get_speed());
			_deliver(drag);
		}
	}

	Ref<InputEventScreenTouch> st = p_event;
	if (st.is_valid()) {
		if (st->is_pressed()) {
			touch_speeds[st->get_index()].reset();
		} else {
			touch_speeds.erase(st->get_index());
		}
		if (emulate_mouse_from_touch) {
			bool translate = false;
			if (st->is_pressed()) {
				// The first finger down owns the emulated mouse until it lifts. If finger 0 and
				// then finger 1 go down, only finger 0 makes a press; lifting it makes the release
				// and frees the slot, and finger 1 does not take over without a new press.
				if (touch_mouse_index == -1) {
					touch_mouse_index = st->get_index();
					translate = true;
				}
			} else if (st->get_index() == touch_mouse_index) {
				touch_mouse_index = -1;
				translate = true;
			}
			if (translate) {
				Ref<InputEventMouseButton> button(new_object<InputEventMouseButton>());
				button->set_device(-1);
				button->set_position(st->get_position());
				button->set_global_position(st->get_position());
				button->set_button_index(BUTTON_LEFT);
				button->set_pressed(st->is_pressed());
				// The mask has to be worked out here, because the nested call updates
				// mouse_button_mask only after the event exists. From a mask of 0, a press carries
				// 1 and the release carries 0 again.
				button->set_button_mask(st->is_pressed() ? (mouse_button_mask | 1) : (mouse_button_mask & ~1));
				// Runs under the outer guard, so the emulated event waits in the queue and reaches
				// the main loop before the touch it came from.
				process_input_event(button, true);
			}
		}
	}

	Ref<InputEventScreenDrag> sd = p_event;
	if (sd.is_valid()) {
		Map<int, MotionSpeedTracker>::Element *e = touch_speeds.find(sd->get_index());
		if (!e) {
			// A drag can arrive without a recorded press. The reset starts the clock now, so the
			// first interval is not measured from an unset tick.
			e = touch_speeds.insert(sd->get_index(), MotionSpeedTracker());
			e->get().reset();
		}
		e->get().update(sd->get_relative());
		// Writes into the caller's event object, so the receiver of the drag and the emulated
		// motion below report the same tracked speed.
		sd->set_speed(e->get().speed);

		if (emulate_mouse_from_touch && sd->get_index() == touch_mouse_index) {
			Ref<InputEventMouseMotion> motion(new_object<InputEventMouseMotion>());
			motion->set_device(-1);
			motion->set_position(sd->get_position());
			motion->set_global_position(sd->get_position());
			motion->set_relative(sd->get_relative());
			motion->set_speed(sd->get_speed());
			motion->set_pressure(1.0f);
			motion->set_button_mask(mouse_button_mask);
			process_input_event(motion, true);
		}
	}

	Ref<InputEventJoypadButton> jb = p_event;
	if (jb.is_valid()) {
		const int64_t key = device_key(jb->get_button_index(), jb->get_device());
		if (jb->is_pressed()) {
			pressed_joy_buttons.insert(key);
		} else {
			pressed_joy_buttons.erase(key);
		}
	}

	Ref<InputEventJoypadMotion> jm = p_event;
	if (jm.is_valid()) {
		store_joy_axis_value(jm->get_device(), jm->get_axis(), jm->get_axis_value());
	}

	InputMap *map = InputMap::get_singleton();
	if (map) {
		const InputMap::ActionMap &actions = map->get_action_map();
		for (InputMap::ActionMap::Element e = actions.front(); e; e = e.next()) {
			const StringName &name = e.key();
			if (!map->event_is_action(p_event, name)) {
				continue;
			}
			// Stamps the frame on a real change alone, so a held key or an axis moving further
			// does not count as pressed again. The strength of 0 passed here is replaced a few
			// lines down.
			if (!p_event->is_echo() && is_action_pressed(name) != p_event->is_action_pressed(name)) {
				_set_action_state(name, p_event->is_action_pressed(name), 0.0f);
			}
			bool pressed = false;
			float strength = 0.0f;
			const bool matched = map->event_get_action_status(p_event, name, &pressed, &strength);
			// Updated for each matching event, even when the pressed state stays: a trigger going
			// from 0.6 to 0.8 changes the strength and keeps its frame stamps.
			action_states[name].strength = matched ? strength : 0.0f;
		}
	}

	_deliver(p_event);
}

void InputDefault::accumulate_input_event(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	{
		MutexLock lock(state_lock);
		if (use_accumulated_input) {
			// Merges with the newest pending event alone, so different kinds of events keep their
			// order. When the merge is refused, the event gets its own place at the end.
			if (pending_events.back() && pending_events.back()->get()->accumulate(p_event)) {
				return;
			}
			pending_events.push_back(p_event);
			return;
		}
	}
	parse_input_event(p_event);
}

// Takes one event at a time and parses it without the lock held here. Events added while another
// is being parsed are picked up by the same loop.
void InputDefault::flush_pending_events() {
	while (true) {
		Ref<InputEvent> event;
		{
			MutexLock lock(state_lock);
			if (!pending_events.front()) {
				return;
			}
			event = pending_events.front()->get();
			pending_events.pop_front();
		}
		parse_input_event(event);
	}
}

// Ends an emulated mouse press without waiting for the finger to lift. Clearing the index makes a
// second call do nothing, and the finger's own lift later no longer matches, so the button is
// released once.
void InputDefault::release_emulated_touch_mouse() {
	Ref<InputEventMouseButton> button;
	{
		MutexLock lock(state_lock);
		if (touch_mouse_index == -1) {
			return;
		}
		touch_mouse_index = -1;
		button = Ref<InputEventMouseButton>(new_object<InputEventMouseButton>());
		button->set_device(-1);
		button->set_position(mouse_position);
		button->set_global_position(mouse_position);
		button->set_pressed(false);
		button->set_button_index(BUTTON_LEFT);
		button->set_button_mask(mouse_button_mask & ~1);
	}
	process_input_event(button, true);
}

namespace {

// p_target has to be the InputDefault that the constructor stored in the feed, since the cast from
// void * is not checked.
void feed_button(void *p_target, int p_device, int p_button, bool p_pressed) {
	static_cast<InputDefault *>(p_target)->joy_button_input(p_device, p_button, p_pressed);
}

void feed_axis(void *p_target, int p_device, int p_axis, float p_value, bool p_can_be_negative) {
	InputDefault::JoyAxisSample sample;
	// The value alone does not show its range: 0.5 is halfway out on an axis that starts at 0, but
	// three quarters of the way along one that starts at -1.
	sample.range_min = p_can_be_negative ? -1 : 0;
	sample.value = p_value;
	static_cast<InputDefault *>(p_target)->joy_axis(p_device, p_axis, sample);
}

// The XR controllers' joypad feed, aimed like the input singleton at the newest input.
ARVRJoypadFeed xr_joypad_feed = { nullptr, InputDefault::JOY_RAW_BUTTON_COUNT, feed_button, feed_axis };

} // namespace

InputDefault::InputDefault() {
	mouse_speed.reset();
	// The feed is one shared record, so the newest input takes it over from an older one. The
	// target is set before the feed is registered, so a registered feed has somewhere to send its
	// input.
	xr_joypad_feed.target = this;
	arvr_zvnative_set_joypad_feed(&xr_joypad_feed);
	OS *os = OS::get_singleton();
	if (!os) {
		return;
	}
	const String env_mapping = os->get_environment("SDL_GAMECONTROLLERCONFIG");
	if (env_mapping.empty()) {
		return;
	}
	// The variable may hold several mappings, one to a line; blank lines, such as the one after a
	// final line break, are skipped.
	const Vector<String> lines = env_mapping.split("\n");
	for (int i = 0; i < lines.size(); i++) {
		if (!lines[i].empty()) {
			parse_mapping(lines[i]);
		}
	}
}

InputDefault::~InputDefault() {
	// An older input destroyed after a newer one was made finds another target here and leaves the
	// feed alone. The feed is unregistered before its target is cleared, so it is not registered
	// with a null target in between.
	if (xr_joypad_feed.target == this) {
		arvr_zvnative_set_joypad_feed(nullptr);
		xr_joypad_feed.target = nullptr;
	}
}
