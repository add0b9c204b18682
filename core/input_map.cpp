/*
 * Stores named actions, each with a dead zone and trigger events, and decides whether an incoming
 * event belongs to one. Adding, testing, erasing and querying an event share _find_event, so they
 * agree on what counts as the same event. An action has to be added before its dead zone or events
 * can be changed; an unknown name is reported there. Erasing an action or its events also lets go
 * of it in Input. The map is filled from the project settings, from a built-in key table or by
 * single calls.
 */
#include "core/input_map.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/project_settings.h"

#include <cstring>

InputMap *InputMap::singleton = nullptr;

// Creation numbers of actions; never reset, so a number is never given twice in a run.
static int last_action_id = 0;

void InputMap::register_methods() {
	// Scripts get the underscore variants of the two list getters, which return an Array instead
	// of a List. The 0.5f default of add_action repeats the one in the header, so the two must
	// change together.
	ClassDB::bind_method("has_action", &InputMap::has_action);
	ClassDB::bind_method("get_actions", &InputMap::_get_actions);
	ClassDB::bind_method("add_action", &InputMap::add_action, 0.5f);
	ClassDB::bind_method("erase_action", &InputMap::erase_action);
	ClassDB::bind_method("action_set_deadzone", &InputMap::action_set_deadzone);
	ClassDB::bind_method("action_add_event", &InputMap::action_add_event);
	ClassDB::bind_method("action_has_event", &InputMap::action_has_event);
	ClassDB::bind_method("action_erase_event", &InputMap::action_erase_event);
	ClassDB::bind_method("action_erase_events", &InputMap::action_erase_events);
	ClassDB::bind_method("get_action_list", &InputMap::_get_action_list);
	ClassDB::bind_method("event_is_action", &InputMap::event_is_action);
	ClassDB::bind_method("load_from_globals", &InputMap::load_from_globals);
}

// Returns the first stored event, in the order added, that answers p_event, or null. The result is
// a mutable list element so that action_erase_event can remove it.
List<Ref<InputEvent>>::Element *InputMap::_find_event(Action &p_action, const Ref<InputEvent> &p_event, bool *r_pressed,
		float *r_strength) const {
	ERR_FAIL_COND_V(!p_event.is_valid(), nullptr);
	for (List<Ref<InputEvent>>::Element *e = p_action.events.front(); e; e = e->next()) {
		const Ref<InputEvent> &stored = e->get();
		const int device = stored->get_device();
		// A stored device of -1 accepts any device. Stored 0 against an incoming 1 is skipped, and
		// so is stored 0 against an incoming -1, because only the stored side is a wildcard.
		if (device != -1 && device != p_event->get_device()) {
			continue;
		}
		if (stored->matches_action(p_event, r_pressed, r_strength, p_action.deadzone)) {
			return e;
		}
	}
	return nullptr;
}

void InputMap::_release_in_input(const StringName &p_action) {
	Input *input = Input::get_singleton();
	// Input may not exist yet or any more, and an action that is not held needs no release.
	if (input && input->is_action_pressed(p_action)) {
		input->action_release(p_action);
	}
}

bool InputMap::has_action(const StringName &p_action) const {
	return input_map.getptr(p_action) != nullptr;
}

List<StringName> InputMap::get_actions() const {
	List<StringName> actions;
	for (ActionMap::Element e = input_map.front(); e; e = e.next()) {
		actions.push_back(e.key());
	}
	return actions;
}

Array InputMap::_get_actions() {
	Array result;
	for (ActionMap::Element e = input_map.front(); e; e = e.next()) {
		result.push_back(String(e.key()));
	}
	return result;
}

void InputMap::add_action(const StringName &p_action, float p_deadzone) {
	ERR_FAIL_COND(input_map.has(p_action));
	Action action;
	// The increment comes first, so the first action gets 1. Clearing the map does not restart the
	// count.
	action.id = ++last_action_id;
	action.deadzone = p_deadzone;
	input_map.insert(p_action, action);
}

void InputMap::erase_action(const StringName &p_action) {
	ERR_FAIL_COND(!input_map.has(p_action));
	input_map.erase(p_action);
	_release_in_input(p_action);
}

// Takes effect from the next lookup, since _find_event reads the dead zone each time. The value is
// stored as given, without a range check.
void InputMap::action_set_deadzone(const StringName &p_action, float p_deadzone) {
	ERR_FAIL_COND(!input_map.has(p_action));
	input_map.getptr(p_action)->deadzone = p_deadzone;
}

float InputMap::action_get_deadzone(const StringName &p_action) const {
	ERR_FAIL_COND_V(!input_map.has(p_action), 0.0f);
	return input_map.getptr(p_action)->deadzone;
}

void InputMap::action_add_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	ERR_FAIL_COND(!input_map.has(p_action));
	Action *action = input_map.getptr(p_action);
	// Presence is judged by matching: an event that a stored one already answers adds
	// nothing.
	if (_find_event(*action, p_event)) {
		return;
	}
	action->events.push_back(p_event);
}

bool InputMap::action_has_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND_V(!input_map.has(p_action), false);
	return _find_event(*input_map.getptr(p_action), p_event) != nullptr;
}

// Removes one event per call: the first that matches, which need not be the same object as
// p_event.
void InputMap::action_erase_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(!input_map.has(p_action));
	Action *action = input_map.getptr(p_action);
	List<Ref<InputEvent>>::Element *e = _find_event(*action, p_event);
	if (!e) {
		return;
	}
	action->events.erase(e);
	// The action is released even if other events remain that could be holding it.
	_release_in_input(p_action);
}

void InputMap::action_erase_events(const StringName &p_action) {
	ERR_FAIL_COND(!input_map.has(p_action));
	input_map.getptr(p_action)->events.clear();
	_release_in_input(p_action);
}

// The pointer leads into the map and is valid only while the action stays there. An unknown action
// gives null without a report.
const List<Ref<InputEvent>> *InputMap::get_action_list(const StringName &p_action) const {
	const Action *action = input_map.getptr(p_action);
	return action ? &action->events : nullptr;
}

Array InputMap::_get_action_list(const StringName &p_action) {
	Array result;
	const List<Ref<InputEvent>> *events = get_action_list(p_action);
	if (events) {
		for (const List<Ref<InputEvent>>::Element *e = events->front(); e; e = e->next()) {
			result.push_back(e->get());
		}
	}
	return result;
}

bool InputMap::event_is_action(const Ref<InputEvent> &p_event, const StringName &p_action) const {
	return event_get_action_status(p_event, p_action);
}

// Returns whether the event belongs to the action, pressed or not. Either out pointer may be null.
bool InputMap::event_get_action_status(const Ref<InputEvent> &p_event, const StringName &p_action, bool *r_pressed,
		float *r_strength) const {
	const Action *E = input_map.getptr(p_action);
	ERR_FAIL_COND_V(!E, false);

	Ref<InputEventAction> action_event = p_event;
	if (action_event.is_valid()) {
		// An action event names its action: the stored events play no part, and the outs
		// are written whatever the name.
		if (r_pressed) {
			*r_pressed = action_event->is_pressed();
		}
		// The press state is read back through r_pressed, so that must be written first; without
		// r_pressed the strength is 0.
		if (r_strength) {
			*r_strength = (r_pressed && *r_pressed) ? action_event->get_strength() : 0.0f;
		}
		return action_event->get_action() == p_action;
	}

	// Matching writes to locals, so the caller's outs stay untouched when no stored event answers.
	// The const_cast only satisfies _find_event's signature; the action is not changed here.
	bool pressed = false;
	float strength = 0.0f;
	if (!_find_event(*const_cast<Action *>(E), p_event, &pressed, &strength)) {
		return false;
	}
	if (r_pressed) {
		*r_pressed = pressed;
	}
	if (r_strength) {
		*r_strength = strength;
	}
	return true;
}

void InputMap::load_from_globals() {
	// Cleared before the settings are looked up, so the map ends up empty if there are none.
	input_map.clear();
	ProjectSettings *settings = ProjectSettings::get_singleton();
	ERR_FAIL_NULL(settings);

	List<PropertyInfo> props;
	settings->get_property_list(&props);
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		const String &name = e->get().name;
		if (!name.begins_with("input/")) {
			continue;
		}
		// For "input/jump" the slash is at 5, so the name starts at 6 and is "jump".
		const String action_name = name.substr(name.find("/") + 1, name.length());
		const Dictionary action = settings->get(StringName(name));
		const float deadzone = action.has("deadzone") ? float(action.get("deadzone")) : 0.5f;
		const Array events = action.has("events") ? Array(action.get("events")) : Array();

		const StringName action_key(action_name);
		add_action(action_key, deadzone);
		for (int i = 0; i < events.size(); i++) {
			Ref<InputEvent> event = Ref<InputEvent>::from_variant(events[i]);
			// Entries that are not input events are skipped; the action is kept even if none
			// remain.
			if (event.is_null()) {
				continue;
			}
			action_add_event(action_key, event);
		}
	}
}

void InputMap::load_default() {
	struct DefaultKey {
		const char *action;
		uint32_t scancode;
		bool shift;
	};
	// Rows of one action must be adjacent, because the loop below adds an action whenever the name
	// differs from the previous row. A split group would make add_action report a duplicate.
	static const DefaultKey keys[] = {
		{ "ui_accept", KEY_ENTER, false },
		{ "ui_accept", KEY_KP_ENTER, false },
		{ "ui_accept", KEY_SPACE, false },
		{ "ui_select", KEY_SPACE, false },
		{ "ui_cancel", KEY_ESCAPE, false },
		{ "ui_focus_next", KEY_TAB, false },
		{ "ui_focus_prev", KEY_TAB, true },
		{ "ui_left", KEY_LEFT, false },
		{ "ui_right", KEY_RIGHT, false },
		{ "ui_up", KEY_UP, false },
		{ "ui_down", KEY_DOWN, false },
		{ "ui_page_up", KEY_PAGEUP, false },
		{ "ui_page_down", KEY_PAGEDOWN, false },
		{ "ui_home", KEY_HOME, false },
		{ "ui_end", KEY_END, false },
	};
	const char *previous = nullptr;
	for (const DefaultKey &key : keys) {
		const StringName action(key.action);
		if (!previous || strcmp(previous, key.action) != 0) {
			add_action(action);
			previous = key.action;
		}
		// The key is filled in before it is added, since action_add_event compares it with the
		// events already stored.
		Ref<InputEventKey> event(new_object<InputEventKey>());
		event->set_scancode(key.scancode);
		event->set_shift(key.shift);
		action_add_event(action, event);
	}
}

InputMap::InputMap() {
	ERR_FAIL_COND(singleton);
	singleton = this;
}

InputMap::~InputMap() {
	// Destroying a map that never became the singleton leaves the registered one in place.
	if (singleton == this) {
		singleton = nullptr;
	}
}
