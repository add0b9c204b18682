#ifndef ZARVO_INPUT_MAP_H
#define ZARVO_INPUT_MAP_H

#include "core/insertion_ordered_map.h"
#include "core/list.h"
#include "core/object.h"
#include "core/reference.h"

class InputEvent;

// The named input actions of a project: each has a dead zone and the events that trigger
// it. Game code asks for actions by name; the map answers whether an event triggers one,
// whether it counts as pressed and how strongly. Used on the main thread only.
class InputMap : public Object {
	ZARVO_CLASS(InputMap, Object);

	static InputMap *singleton;

public:
	struct Action {
		int id = 0;
		float deadzone = 0.5f;
		List<Ref<InputEvent>> events;
	};

	// Actions in creation order, so that every walk over them is the same in every run.
	typedef InsertionOrderedMap<StringName, Action> ActionMap;

private:
	ActionMap input_map;

	List<Ref<InputEvent>>::Element *_find_event(Action &p_action, const Ref<InputEvent> &p_event,
			bool *r_pressed = nullptr, float *r_strength = nullptr) const;
	// Lets go of the action in the input singleton, so that it cannot stay held once
	// nothing in the map can release it.
	static void _release_in_input(const StringName &p_action);

	Array _get_actions();
	Array _get_action_list(const StringName &p_action);

protected:
	static void register_methods();

public:
	static InputMap *get_singleton() { return singleton; }

	bool has_action(const StringName &p_action) const;
	List<StringName> get_actions() const;
	void add_action(const StringName &p_action, float p_deadzone = 0.5f);
	void erase_action(const StringName &p_action);

	void action_set_deadzone(const StringName &p_action, float p_deadzone);
	float action_get_deadzone(const StringName &p_action) const;
	void action_add_event(const StringName &p_action, const Ref<InputEvent> &p_event);
	bool action_has_event(const StringName &p_action, const Ref<InputEvent> &p_event);
	void action_erase_event(const StringName &p_action, const Ref<InputEvent> &p_event);
	void action_erase_events(const StringName &p_action);
	const List<Ref<InputEvent>> *get_action_list(const StringName &p_action) const;

	bool event_is_action(const Ref<InputEvent> &p_event, const StringName &p_action) const;
	bool event_get_action_status(const Ref<InputEvent> &p_event, const StringName &p_action,
			bool *r_pressed = nullptr, float *r_strength = nullptr) const;

	const ActionMap &get_action_map() const { return input_map; }

	// Rebuilds every action from the "input/" settings.
	void load_from_globals();
	// Adds the built-in interface actions with their keys.
	void load_default();

	// The first map becomes the singleton; a later one is reported and stays independent.
	InputMap();
	~InputMap() override;
};

#endif // ZARVO_INPUT_MAP_H
