#include "core/input_map.h"

#include "core/class_db.h"

InputMap *InputMap::singleton = nullptr;

void InputMap::register_methods() {
	ClassDB::bind_method("has_action", &InputMap::has_action);
	ClassDB::bind_method("add_action", &InputMap::add_action, 0.5f);
	ClassDB::bind_method("erase_action", &InputMap::erase_action);
	ClassDB::bind_method("action_set_deadzone", &InputMap::action_set_deadzone);
	ClassDB::bind_method("load_from_globals", &InputMap::load_from_globals);
}

bool InputMap::has_action(const StringName &p_action) const {
	return input_map.has(p_action);
}

List<StringName> InputMap::get_actions() const {
	List<StringName> actions;
	for (const Map<StringName, Action>::Element *e = input_map.front(); e; e = e->next()) {
		actions.push_back(e->key());
	}
	return actions;
}

void InputMap::add_action(const StringName &p_action, float p_deadzone) {
	ERR_FAIL_COND_MSG(input_map.has(p_action), "InputMap already has action \"" + String(p_action) + "\".");
	Action action;
	action.deadzone = p_deadzone;
	input_map[p_action] = action;
}

void InputMap::erase_action(const StringName &p_action) {
	ERR_FAIL_COND_MSG(!input_map.has(p_action), "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	input_map.erase(p_action);
}

void InputMap::action_set_deadzone(const StringName &p_action, float p_deadzone) {
	Map<StringName, Action>::Element *e = input_map.find(p_action);
	ERR_FAIL_COND_MSG(!e, "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	e->get().deadzone = p_deadzone;
}

float InputMap::action_get_deadzone(const StringName &p_action) const {
	const Map<StringName, Action>::Element *e = input_map.find(p_action);
	ERR_FAIL_COND_V_MSG(!e, 0.0f, "Request for nonexistent InputMap action '" + String(p_action) + "'.");
	return e->get().deadzone;
}

void InputMap::load_from_globals() {
	input_map.clear();
}

InputMap::InputMap() {
	if (!singleton) {
		singleton = this;
	}
}

InputMap::~InputMap() {
	if (singleton == this) {
		singleton = nullptr;
	}
}
