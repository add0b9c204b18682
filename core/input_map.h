#ifndef ZARVO_INPUT_MAP_H
#define ZARVO_INPUT_MAP_H

#include "core/map.h"
#include "core/object.h"

// The named input actions of a project, each with its dead zone. The events that
// trigger an action come with the input event classes; until they exist an action holds
// no events and none is ever pressed.
class InputMap : public Object {
	ZARVO_CLASS(InputMap, Object);

	static InputMap *singleton;

	struct Action {
		float deadzone = 0.5f;
	};
	Map<StringName, Action> input_map;

protected:
	static void register_methods();

public:
	static InputMap *get_singleton() { return singleton; }

	bool has_action(const StringName &p_action) const;
	// The actions in name order.
	List<StringName> get_actions() const;
	// An action already present is refused with a report.
	void add_action(const StringName &p_action, float p_deadzone = 0.5f);
	// An unknown action is refused with a report.
	void erase_action(const StringName &p_action);
	void action_set_deadzone(const StringName &p_action, float p_deadzone);
	float action_get_deadzone(const StringName &p_action) const;

	// Rebuilds the actions from the "input/" settings. Every action setting lists its
	// events, and events cannot be read yet, so this only clears the map: no action is
	// loaded until the input event classes exist.
	void load_from_globals();

	// The first map becomes the singleton.
	InputMap();
	~InputMap() override;
};

#endif // ZARVO_INPUT_MAP_H
