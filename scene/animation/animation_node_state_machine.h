#ifndef ZARVO_ANIMATION_NODE_STATE_MACHINE_H
#define ZARVO_ANIMATION_NODE_STATE_MACHINE_H

// A graph of named states joined by transitions. The machine holds configuration only;
// where it stands while a tree plays lives in a playback object, the machine's parameter
// "playback", which the machine's process steps once a pass.

#include "core/map.h"
#include "core/math/vector2.h"
#include "core/pool_vector.h"
#include "scene/animation/animation_tree.h"

// Whether p_target is p_from or lies anywhere below it in the graph. A container refuses
// a child below which it already lies: running or listing such a graph never ends.
bool animation_node_reaches(const Ref<AnimationNode> &p_from, const AnimationNode *p_target);

class AnimationNodeStateMachineTransition : public Resource {
	ZARVO_CLASS(AnimationNodeStateMachineTransition, Resource);

public:
	enum SwitchMode : int32_t {
		SWITCH_MODE_IMMEDIATE,
		SWITCH_MODE_SYNC,
		SWITCH_MODE_AT_END,
	};

private:
	SwitchMode switch_mode = SWITCH_MODE_IMMEDIATE;
	bool auto_advance = false;
	StringName advance_condition;
	// "conditions/" + advance_condition, the machine's parameter; empty without one.
	StringName condition_parameter;
	float xfade = 0;
	bool disabled = false;
	int priority = 1;

protected:
	static void register_methods();

public:
	void set_switch_mode(SwitchMode p_mode);
	SwitchMode get_switch_mode() const { return switch_mode; }
	void set_auto_advance(bool p_enable) { auto_advance = p_enable; }
	bool has_auto_advance() const { return auto_advance; }
	void set_advance_condition(const StringName &p_condition);
	StringName get_advance_condition() const { return advance_condition; }
	StringName get_condition_parameter() const { return condition_parameter; }
	void set_xfade_time(float p_xfade);
	float get_xfade_time() const { return xfade; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return disabled; }
	void set_priority(int p_priority);
	int get_priority() const { return priority; }

	AnimationNodeStateMachineTransition() {}
};

class AnimationNodeStateMachine;

class AnimationNodeStateMachinePlayback : public Resource {
	ZARVO_CLASS(AnimationNodeStateMachinePlayback, Resource);

	friend class AnimationNodeStateMachine;

	struct TravelCost {
		float cost = 0;
		int previous = -1;
	};

	float current_length = 0;
	float current_play_position = 0;
	int loop_count = 0;
	StringName current;
	StringName fade_from;
	float fade_time = 0;
	float fade_position = 0;
	Vector<StringName> travel_path;
	bool playing = false;
	StringName requested_state;
	bool request_is_travel = false;
	bool stop_requested = false;

	float _run(AnimationNodeStateMachine *p_state_machine, const StringName &p_state, float p_time, bool p_seek,
			float p_weight);
	float process(AnimationNodeStateMachine *p_state_machine, float p_time, bool p_seek);

protected:
	static void register_methods();

public:
	// The search for a way to p_travel from the current state over the enabled
	// transitions. True with the way in the travel path (empty when already there).
	bool _travel(AnimationNodeStateMachine *p_state_machine, const StringName &p_travel);

	void travel(const StringName &p_state);
	void start(const StringName &p_state);
	void stop();
	bool is_playing() const { return playing; }
	StringName get_current_node() const { return current; }
	float get_current_play_position() const { return current_play_position; }
	float get_current_length() const { return current_length; }
	PoolVector<String> get_travel_path() const;

	AnimationNodeStateMachinePlayback() {}
};

class AnimationNodeStateMachine : public AnimationRootNode {
	ZARVO_CLASS(AnimationNodeStateMachine, AnimationRootNode);

	friend class AnimationNodeStateMachinePlayback;

	struct State {
		Ref<AnimationRootNode> node;
		Vector2 position;
	};
	struct Transition {
		StringName from;
		StringName to;
		Ref<AnimationNodeStateMachineTransition> transition;
	};

	Map<StringName, State> states;
	Vector<Transition> transitions;
	// Set while "transitions" is loaded: where each pair of states has its transition, so
	// that a long list is checked for repeats without a search per entry.
	typedef Map<StringName, Map<StringName, int>> TransitionIndex;
	TransitionIndex *transition_index = nullptr;
	const StringName playback_parameter = "playback";
	StringName start_node;
	StringName end_node;
	Vector2 graph_offset;

	Ref<AnimationNode> _state_node(const StringName &p_name) const;
	void _disconnect_transition(int p_index);
	List<StringName> _sorted_state_names() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void register_methods();

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;
	void get_child_nodes(List<NamedChild> *r_child_nodes) override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "StateMachine"; }
	Ref<AnimationNode> get_child_by_name(const StringName &p_name) override;

	void add_node(const StringName &p_name, const Ref<AnimationNode> &p_node, const Vector2 &p_position = Vector2());
	void replace_node(const StringName &p_name, const Ref<AnimationNode> &p_node);
	Ref<AnimationNode> get_node(const StringName &p_name) const;
	void remove_node(const StringName &p_name);
	void rename_node(const StringName &p_name, const StringName &p_new_name);
	bool has_node(const StringName &p_name) const { return states.has(p_name); }
	StringName get_node_name(const Ref<AnimationNode> &p_node) const;
	void set_node_position(const StringName &p_name, const Vector2 &p_position);
	Vector2 get_node_position(const StringName &p_name) const;

	bool has_transition(const StringName &p_from, const StringName &p_to) const;
	void add_transition(const StringName &p_from, const StringName &p_to,
			const Ref<AnimationNodeStateMachineTransition> &p_transition);
	Ref<AnimationNodeStateMachineTransition> get_transition(int p_transition) const;
	StringName get_transition_from(int p_transition) const;
	StringName get_transition_to(int p_transition) const;
	int get_transition_count() const { return transitions.size(); }
	void remove_transition_by_index(int p_transition);
	void remove_transition(const StringName &p_from, const StringName &p_to);

	void set_start_node(const StringName &p_node);
	String get_start_node() const { return start_node; }
	void set_end_node(const StringName &p_node);
	String get_end_node() const { return end_node; }
	void set_graph_offset(const Vector2 &p_offset) { graph_offset = p_offset; }
	Vector2 get_graph_offset() const { return graph_offset; }

	void _tree_changed();

	AnimationNodeStateMachine() {}
};

#endif // ZARVO_ANIMATION_NODE_STATE_MACHINE_H
