/*
 * Runs a graph of animation states and the transitions between them. The state machine node owns
 * the graph and checks each edit, while the playback object holds what changes as it runs: current
 * state, fade, pending request and travel path. Requests such as travel and start are only noted
 * down; the next process call carries them out, plays the current state, then looks for a
 * transition to follow. The machine fetches its playback from a parameter and passes itself in, so
 * the playback reads states and transitions straight from the graph. Edits that change children or
 * condition parameters are announced through tree_changed, which also relays the changes of nested
 * nodes.
 */
#include "scene/animation/animation_node_state_machine.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/set.h"

namespace {

// A graph deeper than this is treated as reaching the target: it cannot be run anyway.
constexpr int REACH_DEPTH_LIMIT = 1024;

// Depth-first search through the child nodes. r_seen holds the nodes already entered, so a node
// shared by several parents is searched once and a loop that misses the target still ends.
bool reaches(AnimationNode *p_node, const AnimationNode *p_target, Set<AnimationNode *> &r_seen, int p_depth) {
	if (p_node == p_target || p_depth > REACH_DEPTH_LIMIT) {
		return true;
	}
	if (r_seen.has(p_node)) {
		return false;
	}
	r_seen.insert(p_node);
	List<AnimationNode::NamedChild> children;
	p_node->get_child_nodes(&children);
	for (const List<AnimationNode::NamedChild>::Element *e = children.front(); e; e = e->next()) {
		if (e->get().node.is_valid() && reaches(e->get().node.ptr(), p_target, r_seen, p_depth + 1)) {
			return true;
		}
	}
	return false;
}

} // namespace

// A node reaches itself, since the first comparison is made before any child is looked at. That is
// how add_node refuses a machine as its own state, and a null start reaches nothing.
bool animation_node_reaches(const Ref<AnimationNode> &p_from, const AnimationNode *p_target) {
	if (p_from.is_null()) {
		return false;
	}
	Set<AnimationNode *> seen;
	return reaches(p_from.ptr(), p_target, seen, 0);
}

// ---- AnimationNodeStateMachineTransition ----

void AnimationNodeStateMachineTransition::set_advance_condition(const StringName &p_condition) {
	const String cs = p_condition;
	// The name becomes the last part of a parameter name, so the path separators are kept out of
	// it. For example, "jump" gives "conditions/jump".
	ERR_FAIL_COND(cs.find("/") != -1 || cs.find(":") != -1);
	advance_condition = p_condition;
	// An empty name means no condition. The parameter has to stay empty as well, because process
	// and get_parameter_list test it for that and would otherwise use a bare "conditions/".
	if (cs.empty()) {
		condition_parameter = StringName();
	} else {
		condition_parameter = StringName("conditions/" + cs);
	}
	// Each machine holding this transition listens here, since its list of parameters follows from
	// the condition names.
	emit_signal("advance_condition_changed");
}

void AnimationNodeStateMachineTransition::set_switch_mode(SwitchMode p_mode) {
	// A mode from a file or a script outside the list is refused, never stored.
	ERR_FAIL_INDEX(int(p_mode), SWITCH_MODE_AT_END + 1);
	switch_mode = p_mode;
}

void AnimationNodeStateMachineTransition::set_xfade_time(float p_xfade) {
	// Zero is allowed and means a cut: process then starts no fade and never divides by this time.
	ERR_FAIL_COND(p_xfade < 0);
	xfade = p_xfade;
	emit_changed();
}

void AnimationNodeStateMachineTransition::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	emit_changed();
}

// The value is stored without a range check, and lower numbers are preferred: process picks the
// smallest among the transitions ready to advance, and _travel multiplies distances by it.
void AnimationNodeStateMachineTransition::set_priority(int p_priority) {
	priority = p_priority;
	emit_changed();
}

void AnimationNodeStateMachineTransition::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_switch_mode", &AnimationNodeStateMachineTransition::set_switch_mode);
	ClassDB::bind_method("get_switch_mode", &AnimationNodeStateMachineTransition::get_switch_mode);
	ClassDB::bind_method("set_auto_advance", &AnimationNodeStateMachineTransition::set_auto_advance);
	ClassDB::bind_method("has_auto_advance", &AnimationNodeStateMachineTransition::has_auto_advance);
	ClassDB::bind_method("set_advance_condition", &AnimationNodeStateMachineTransition::set_advance_condition);
	ClassDB::bind_method("get_advance_condition", &AnimationNodeStateMachineTransition::get_advance_condition);
	ClassDB::bind_method("set_xfade_time", &AnimationNodeStateMachineTransition::set_xfade_time);
	ClassDB::bind_method("get_xfade_time", &AnimationNodeStateMachineTransition::get_xfade_time);
	ClassDB::bind_method("set_disabled", &AnimationNodeStateMachineTransition::set_disabled);
	ClassDB::bind_method("is_disabled", &AnimationNodeStateMachineTransition::is_disabled);
	ClassDB::bind_method("set_priority", &AnimationNodeStateMachineTransition::set_priority);
	ClassDB::bind_method("get_priority", &AnimationNodeStateMachineTransition::get_priority);

	// The hint names the values by position, so its order has to follow the numbers of SwitchMode.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "switch_mode", PROPERTY_HINT_ENUM, "Immediate,Sync,AtEnd"),
			"set_switch_mode", "get_switch_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "auto_advance"), "set_auto_advance", "has_auto_advance");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "advance_condition"), "set_advance_condition",
			"get_advance_condition");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "xfade_time", PROPERTY_HINT_RANGE, "0,240,0.01"),
			"set_xfade_time", "get_xfade_time");
	// The range is a hint for the editor. Calls to the setter can go outside it, which is why
	// _travel has to cope with negative weights.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,32,1"), "set_priority",
			"get_priority");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");

	ClassDB::add_signal(cls, MethodSignature("advance_condition_changed"));

	ClassDB::bind_integer_constant(cls, "SwitchMode", "SWITCH_MODE_IMMEDIATE", SWITCH_MODE_IMMEDIATE);
	ClassDB::bind_integer_constant(cls, "SwitchMode", "SWITCH_MODE_SYNC", SWITCH_MODE_SYNC);
	ClassDB::bind_integer_constant(cls, "SwitchMode", "SWITCH_MODE_AT_END", SWITCH_MODE_AT_END);
}

// ---- AnimationNodeStateMachinePlayback ----

void AnimationNodeStateMachinePlayback::travel(const StringName &p_state) {
	// Nothing moves until the next process call. A later travel or start replaces this request,
	// and either one lifts an earlier stop.
	request_is_travel = true;
	requested_state = p_state;
	stop_requested = false;
}

void AnimationNodeStateMachinePlayback::start(const StringName &p_state) {
	request_is_travel = false;
	requested_state = p_state;
	stop_requested = false;
}

// The flag outlives the step that stops the machine. While it is set, process does not begin again
// at the start state by itself.
void AnimationNodeStateMachinePlayback::stop() {
	stop_requested = true;
}

// Returns a copy of the states still ahead. The current state is not in it, and the first entry is
// the next one to enter.
PoolVector<String> AnimationNodeStateMachinePlayback::get_travel_path() const {
	PoolVector<String> path;
	for (int i = 0; i < travel_path.size(); i++) {
		path.push_back(travel_path[i]);
	}
	return path;
}

// Fills travel_path with the states from the one after current up to p_travel, using a best-first
// search over the enabled transitions. True with an empty path means the machine is already there;
// false means no route, and process then jumps to the state directly.
bool AnimationNodeStateMachinePlayback::_travel(AnimationNodeStateMachine *p_state_machine,
		const StringName &p_travel) {
	ERR_FAIL_COND_V(!p_state_machine->states.has(p_travel), false);
	ERR_FAIL_COND_V(!p_state_machine->states.has(current), false);

	travel_path.clear();
	if (p_travel == current) {
		return true;
	}
	// Loops finished before this request must not count, or the first at-end transition on the way
	// would fire at once without waiting for the end.
	loop_count = 0;

	// The search works on state numbers: the states in map order, each transition's ends
	// by number. Every transition names states of the machine.
	const Vector<AnimationNodeStateMachine::Transition> &transitions = p_state_machine->transitions;
	const int state_count = p_state_machine->states.size();
	HashMap<StringName, int> numbers;
	Vector<Vector2> positions;
	Vector<StringName> names;
	positions.resize(state_count);
	names.resize(state_count);
	{
		int n = 0;
		for (const Map<StringName, AnimationNodeStateMachine::State>::Element *e = p_state_machine->states.front(); e;
				e = e->next(), n++) {
			numbers[e->key()] = n;
			positions.ptrw()[n] = e->get().position;
			names.ptrw()[n] = e->key();
		}
	}
	struct Edge {
		int from;
		int to;
		float weight;
		bool enabled;
	};
	Vector<Edge> edges;
	edges.resize(transitions.size());
	for (int i = 0; i < transitions.size(); i++) {
		const AnimationNodeStateMachine::Transition &t = transitions[i];
		Edge &edge = edges.ptrw()[i];
		edge.from = *numbers.getptr(t.from);
		edge.to = *numbers.getptr(t.to);
		// The priority scales the length of a step, so a lower one makes it cheaper. Between
		// states at (0, 0) and (3, 4), priority 1 costs 5 and priority 2 costs 10, while priority
		// 0 costs nothing at any distance.
		edge.weight = float(t.transition->get_priority());
		// A disabled transition is no way anywhere, for the search as for auto-advance.
		edge.enabled = !t.transition->is_disabled();
	}
	// The enabled transitions out of each state, in index order.
	Vector<int> out_start;
	// The transitions leaving state s are out_edges[out_start[s]] up to, but not including,
	// out_edges[out_start[s + 1]]. With three states and the transitions 0 to 1, 2 to 0 and 0 to
	// 2, out_start becomes 0, 2, 2, 3 and out_edges becomes 0, 2, 1.
	Vector<int> out_edges;
	out_start.resize(state_count + 1);
	{
		int *start = out_start.ptrw();
		for (int i = 0; i <= state_count; i++) {
			start[i] = 0;
		}
		for (int i = 0; i < edges.size(); i++) {
			if (edges[i].enabled) {
				// Counted one place further on, so that the running sum below turns the counts
				// into the start of each group.
				start[edges[i].from + 1]++;
			}
		}
		for (int i = 0; i < state_count; i++) {
			start[i + 1] += start[i];
		}
		out_edges.resize(start[state_count]);
		// The write positions move forward on a copy, which leaves the group bounds in out_start
		// as they are.
		Vector<int> fill = out_start;
		int *next = fill.ptrw();
		for (int i = 0; i < edges.size(); i++) {
			if (edges[i].enabled) {
				out_edges.ptrw()[next[edges[i].from]++] = i;
			}
		}
	}
	const int from_state = *numbers.getptr(current);
	const int target = *numbers.getptr(p_travel);
	const Vector2 current_pos = positions[from_state];
	const Vector2 target_pos = positions[target];

	Vector<TravelCost> cost_map;
	Vector<bool> known;
	cost_map.resize(state_count);
	known.resize(state_count);
	for (int i = 0; i < state_count; i++) {
		known.ptrw()[i] = false;
	}
	// These pointers stay good for the whole search because neither vector is resized after this
	// point.
	TravelCost *costs = cost_map.ptrw();
	bool *has = known.ptrw();
	Vector<int> open_list;

	// Seeds the search with the steps out of the current state. The open list holds transition
	// numbers, each standing for the state at its far end.
	for (int k = out_start[from_state]; k < out_start[from_state + 1]; k++) {
		const int i = out_edges[k];
		const Edge &t = edges[i];
		open_list.push_back(i);
		costs[t.to].cost = t.weight * positions[t.to].distance_to(current_pos);
		costs[t.to].previous = from_state;
		has[t.to] = true;
		// A direct transition to the target is taken at once, whatever its cost, and the path is
		// that single state.
		if (t.to == target) {
			travel_path.push_back(p_travel);
			return true;
		}
	}

	bool found = false;
	while (!found) {
		if (open_list.empty()) {
			return false;
		}

		int chosen = -1;
		float best = 1e20f;
		for (int k = 0; k < open_list.size(); k++) {
			const int to = edges[open_list[k]].to;
			// Cost so far plus the straight distance left. The distance is not scaled by priority,
			// so this is a guide to what to expand next and no promise that the route found is the
			// cheapest.
			const float estimate = costs[to].cost + positions[to].distance_to(target_pos);
			if (estimate < best) {
				chosen = k;
				best = estimate;
			}
		}
		// Every estimate not a number, or beyond the start: nothing to expand.
		if (chosen == -1) {
			return false;
		}

		const int prev = edges[open_list[chosen]].from;
		const int here = edges[open_list[chosen]].to;

		for (int k = out_start[here]; k < out_start[here + 1]; k++) {
			const int j = out_edges[k];
			const Edge &t = edges[j];
			// Going straight back to the state this one was reached from gains nothing.
			if (t.to == prev) {
				continue;
			}
			const float d = t.weight * positions[t.from].distance_to(positions[t.to]) + costs[t.from].cost;
			// A state reached before may get a cheaper cost and a new link, but it is not listed
			// again. Since each turn also removes one entry, the list runs out and the search
			// ends.
			if (has[t.to]) {
				if (d < costs[t.to].cost) {
					costs[t.to].cost = d;
					costs[t.to].previous = t.from;
				}
				continue;
			}
			costs[t.to].cost = d;
			costs[t.to].previous = t.from;
			has[t.to] = true;
			open_list.push_back(j);
			// The search stops when the target is first reached, without waiting for it to be the
			// best entry in the list.
			if (t.to == target) {
				found = true;
				break;
			}
		}
		// New entries were added at the end, so the chosen position still points to the entry just
		// expanded.
		open_list.remove(chosen);
	}

	// Negative priorities can make the links form a loop that misses the current state:
	// no way back has more steps than there are states.
	int at = target;
	while (at != from_state) {
		if (travel_path.size() >= state_count) {
			travel_path.clear();
			return false;
		}
		travel_path.push_back(names[at]);
		at = costs[at].previous;
	}
	// The links lead from the target backwards. Going from A through B to C collects C, B, which
	// is turned into B, C; A is left out because the walk stops on it.
	travel_path.invert();
	return true;
}

// Plays one state under its own name. The result is read by process as the time left, so a seek to
// 0 yields the full length, and a weight of 0 runs the state without letting it show in the blend.
float AnimationNodeStateMachinePlayback::_run(AnimationNodeStateMachine *p_state_machine, const StringName &p_state,
		float p_time, bool p_seek, float p_weight) {
	return p_state_machine->blend_node(p_state, p_state_machine->_state_node(p_state), p_time, p_seek, p_weight,
			AnimationNode::FILTER_IGNORE, false);
}

// One step, in a fixed order: settle the pending request, start or restart if needed, advance the
// fade, play the current state, and last pick a transition. A switch made here shows in the blend
// from the next step on, because the new state is run with weight 0 in this one. Returns the time
// left.
float AnimationNodeStateMachinePlayback::process(AnimationNodeStateMachine *p_state_machine, float p_time,
		bool p_seek) {
	AnimationNodeStateMachine *sm = p_state_machine;

	// Idle with nothing asked for: the machine starts by itself at its start state, unless it was
	// stopped or has none.
	if (!playing && requested_state == StringName()) {
		if (stop_requested || sm->start_node == StringName()) {
			return 0;
		}
		request_is_travel = false;
		requested_state = sm->start_node;
	} else if (playing && stop_requested) {
		// The request stays: a stopped machine waits for a start or a travel.
		playing = false;
		return 0;
	}

	bool play_start = false;
	if (requested_state != StringName()) {
		// A start drops any path left over from a travel and enters the state directly, without a
		// transition.
		if (!request_is_travel) {
			travel_path.clear();
			current = requested_state;
			playing = true;
			requested_state = StringName();
			play_start = true;
		} else if (!playing) {
			// requested_state is left set on purpose here, so the next call finds the machine
			// playing and searches for a route from the start state.
			if (!stop_requested && sm->start_node != StringName()) {
				// Begin at the start state; the travel is carried out by the next step.
				travel_path.clear();
				current = sm->start_node;
				playing = true;
				play_start = true;
			} else {
				// With nowhere to begin the travel is given up. Clearing the request keeps the
				// same error from coming back on each step.
				requested_state = StringName();
				ERR_FAIL_V(0);
			}
		} else {
			// Without a route the machine jumps. If the requested state does not exist, the check
			// on current further down stops the playback.
			if (!_travel(sm, requested_state)) {
				travel_path.clear();
				current = requested_state;
			}
			requested_state = StringName();
		}
	}

	if (play_start || (p_seek && p_time == 0) || current == StringName()) {
		// A seek to 0 rewinds the whole machine and not just the state it is in, so it goes back
		// to the start state when there is one.
		if (p_seek && p_time == 0 && sm->start_node != StringName()) {
			current = sm->start_node;
		}
		// At position 0 the time left is the whole length, which the play position below is
		// measured against.
		current_length = _run(sm, current, 0, true, 1.0f);
		current_play_position = 0;
		loop_count = 0;
	}

	// The playback knows its state by name, so one that was removed or renamed between two steps
	// is no longer found. Playing ends here and the name is cleared.
	if (!sm->states.has(current)) {
		playing = false;
		current = StringName();
		return 0;
	}

	float fade_weight = 1.0f;
	// A name in fade_from means a fade is under way, and fade_time is then not zero because the
	// switch below sets both together.
	if (fade_from != StringName()) {
		if (!sm->states.has(fade_from)) {
			fade_from = StringName();
		} else {
			// A seek moves the states but not the fade, which counts only time actually played.
			if (!p_seek) {
				fade_position += p_time;
			}
			// With 0.1 of a 0.4 fade played, the new state gets 0.25 and the old one 0.75. Once
			// the weight reaches 1 the old state is dropped and no longer run.
			fade_weight = fade_position / fade_time;
			if (fade_weight > 1.0f) {
				fade_weight = 1.0f;
			}
			if (fade_weight >= 1.0f) {
				fade_from = StringName();
			}
		}
	}

	// Only the current state's time left is kept; the result of the state fading out is ignored.
	float remaining = _run(sm, current, p_time, p_seek, fade_weight);
	if (fade_from != StringName()) {
		_run(sm, fade_from, p_time, p_seek, 1.0f - fade_weight);
	}

	// The length may turn out longer than first measured. Raising it keeps the position below from
	// going negative.
	if (remaining > current_length) {
		current_length = remaining;
	}
	const float position = current_length - remaining;
	// A position that moves backwards is taken as a new loop. With length 2, time left going from
	// 0.1 to 1.9 moves the position from 1.9 to 0.1, and the count goes up; a seek backwards
	// counts too.
	if (position < current_play_position) {
		loop_count++;
	}
	current_play_position = position;

	StringName next;
	float next_fade_time = 0;
	AnimationNodeStateMachineTransition::SwitchMode mode = AnimationNodeStateMachineTransition::SWITCH_MODE_IMMEDIATE;

	// While a path is left, only the transition to its first state matters; auto-advance and
	// conditions play no part. If that transition is gone, next stays empty and the machine
	// remains where it is.
	if (!travel_path.empty()) {
		for (int i = 0; i < sm->transitions.size(); i++) {
			const AnimationNodeStateMachine::Transition &t = sm->transitions[i];
			if (t.from == current && t.to == travel_path[0]) {
				next_fade_time = t.transition->get_xfade_time();
				mode = t.transition->get_switch_mode();
				next = travel_path[0];
			}
		}
	} else {
		float best = 1e20f;
		int chosen = -1;
		for (int i = 0; i < sm->transitions.size(); i++) {
			const AnimationNodeStateMachine::Transition &t = sm->transitions[i];
			// Either auto-advance or a condition that is true is enough to make the transition
			// ready.
			bool advance = t.transition->has_auto_advance();
			const StringName condition = t.transition->get_condition_parameter();
			if (condition != StringName() && bool(sm->get_parameter(condition))) {
				advance = true;
			}
			if (t.transition->is_disabled()) {
				continue;
			}
			const float priority = float(t.transition->get_priority());
			// The smallest priority wins, and on a tie the later transition does, because equal
			// values replace the choice. Priorities 2, 1, 1 pick the third.
			if (t.from == current && advance && priority <= best) {
				best = priority;
				chosen = i;
			}
		}
		if (chosen != -1) {
			const AnimationNodeStateMachine::Transition &t = sm->transitions[chosen];
			next = t.to;
			next_fade_time = t.transition->get_xfade_time();
			mode = t.transition->get_switch_mode();
		}
	}

	if (next != StringName()) {
		bool go;
		if (mode == AnimationNodeStateMachineTransition::SWITCH_MODE_AT_END) {
			// Starts as soon as the fade would fill the time left: at position 1.8 of 2, a fade of
			// 0.3 goes and one of 0.1 still waits. If the state has already looped, the end was
			// missed and the switch becomes a cut.
			go = next_fade_time >= current_length - current_play_position || loop_count > 0;
			if (loop_count > 0) {
				next_fade_time = 0;
			}
		} else {
			// The other modes wait for a running fade to finish, so that its old state does not
			// vanish halfway. The transition is looked up afresh on each step until then.
			go = fade_from == StringName();
		}

		if (go) {
			// A time of 0 has to leave fade_from empty, both to end any older fade and because the
			// weight above divides by fade_time.
			if (next_fade_time != 0) {
				fade_from = current;
				fade_time = next_fade_time;
			} else {
				fade_from = StringName();
			}
			fade_position = 0;
			// The first entry is the state being entered now. Once the path is empty, the next
			// step goes back to auto-advance and conditions.
			if (!travel_path.empty()) {
				travel_path.remove(0);
			}
			current = next;
			current_length = _run(sm, current, 0, true, 0);
			if (mode == AnimationNodeStateMachineTransition::SWITCH_MODE_SYNC) {
				// A synced state carries on from the old position, held within its own length: 1.5
				// into a state of length 1 becomes 1. Measuring the length left it at 0, so it is
				// run again to seek there.
				if (current_play_position > current_length) {
					current_play_position = current_length;
				}
				_run(sm, current, current_play_position, true, 0);
			} else {
				current_play_position = 0;
			}
			remaining = current_length;
			loop_count = 0;
		}
	}

	// Until the end state is current, the caller is given that state's full length in place of the
	// current state's time left. Weight 0 keeps the measuring out of the blend.
	if (sm->end_node != StringName() && sm->end_node != current) {
		remaining = _run(sm, sm->end_node, 0, true, 0);
	}
	return remaining;
}

void AnimationNodeStateMachinePlayback::register_methods() {
	ClassDB::bind_method("travel", &AnimationNodeStateMachinePlayback::travel);
	ClassDB::bind_method("start", &AnimationNodeStateMachinePlayback::start);
	ClassDB::bind_method("stop", &AnimationNodeStateMachinePlayback::stop);
	ClassDB::bind_method("is_playing", &AnimationNodeStateMachinePlayback::is_playing);
	ClassDB::bind_method("get_current_node", &AnimationNodeStateMachinePlayback::get_current_node);
	ClassDB::bind_method("get_current_play_position", &AnimationNodeStateMachinePlayback::get_current_play_position);
	ClassDB::bind_method("get_current_length", &AnimationNodeStateMachinePlayback::get_current_length);
	ClassDB::bind_method("get_travel_path", &AnimationNodeStateMachinePlayback::get_travel_path);
}

// ---- AnimationNodeStateMachine: graph ----

Ref<AnimationNode> AnimationNodeStateMachine::_state_node(const StringName &p_name) const {
	// An unknown state gives a null reference without an error, unlike get_node, so callers have
	// to check for it.
	const Map<StringName, State>::Element *e = states.find(p_name);
	if (!e || e->get().node.is_null()) {
		return Ref<AnimationNode>();
	}
	return Ref<AnimationNode>(e->get().node.ptr());
}

// Alphabetical order gives children and stored properties a steady sequence that does not depend
// on how the map orders its keys.
List<StringName> AnimationNodeStateMachine::_sorted_state_names() const {
	List<StringName> names;
	for (const Map<StringName, State>::Element *e = states.front(); e; e = e->next()) {
		names.push_back(e->key());
	}
	names.sort_custom<StringName::AlphabeticalLess>();
	return names;
}

void AnimationNodeStateMachine::add_node(const StringName &p_name, const Ref<AnimationNode> &p_node,
		const Vector2 &p_position) {
	ERR_FAIL_COND(states.has(p_name));
	ERR_FAIL_COND(p_node.is_null());
	// Stored properties are named like "states/idle/node" and split at the slashes, so a slash in
	// the name would shift the parts.
	ERR_FAIL_COND(String(p_name).find("/") != -1);
	// A state plays a node that stands by itself; a machine holding itself never ends.
	ERR_FAIL_COND(!Object::cast_to<AnimationRootNode>(p_node.ptr()));
	ERR_FAIL_COND(animation_node_reaches(p_node, this));

	State entry;
	entry.node = Ref<AnimationRootNode>(Object::cast_to<AnimationRootNode>(p_node.ptr()));
	entry.position = p_position;
	states[p_name] = entry;

	emit_changed();
	emit_signal("tree_changed");
	// Counted connections let the same node serve several states. Each state adds one, and
	// remove_node or replace_node takes one away, so the node stays connected while another state
	// uses it.
	p_node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
}

// Swaps the node and keeps everything else about the state: position, transitions, and its role as
// start or end.
void AnimationNodeStateMachine::replace_node(const StringName &p_name, const Ref<AnimationNode> &p_node) {
	ERR_FAIL_COND(states.has(p_name) == false);
	ERR_FAIL_COND(p_node.is_null());
	ERR_FAIL_COND(String(p_name).find("/") != -1);
	ERR_FAIL_COND(!Object::cast_to<AnimationRootNode>(p_node.ptr()));
	ERR_FAIL_COND(animation_node_reaches(p_node, this));

	State &entry = states[p_name];
	// The old node has to be released while it is still in the entry, or its changes would go on
	// being relayed by this machine.
	if (entry.node.is_valid()) {
		entry.node->disconnect("tree_changed", this, "_tree_changed");
	}
	entry.node = Ref<AnimationRootNode>(Object::cast_to<AnimationRootNode>(p_node.ptr()));

	emit_changed();
	emit_signal("tree_changed");
	p_node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
}

Ref<AnimationNode> AnimationNodeStateMachine::get_node(const StringName &p_name) const {
	ERR_FAIL_COND_V(!states.has(p_name), Ref<AnimationNode>());
	return _state_node(p_name);
}

Ref<AnimationNode> AnimationNodeStateMachine::get_child_by_name(const StringName &p_name) {
	return get_node(p_name);
}

// Undoes the connection made by add_transition. Later transitions move down by one, so any index
// held by a caller is stale afterwards, and announcing the change is left to the caller.
void AnimationNodeStateMachine::_disconnect_transition(int p_index) {
	transitions[p_index].transition->disconnect("advance_condition_changed", this, "_tree_changed");
	transitions.remove(p_index);
}

void AnimationNodeStateMachine::remove_node(const StringName &p_name) {
	ERR_FAIL_COND(!states.has(p_name));
	{
		// The node is fetched and disconnected before the state is erased, since it cannot be
		// looked up by name afterwards.
		Ref<AnimationNode> node = _state_node(p_name);
		ERR_FAIL_COND(node.is_null());
		node->disconnect("tree_changed", this, "_tree_changed");
	}
	states.erase(p_name);

	// After a removal the next transition sits at the same index, so the counter moves only when
	// nothing was removed. Transitions without both ends would break the lookups in _travel.
	for (int i = 0; i < transitions.size();) {
		if (transitions[i].from == p_name || transitions[i].to == p_name) {
			_disconnect_transition(i);
		} else {
			i++;
		}
	}
	if (start_node == p_name) {
		start_node = StringName();
	}
	if (end_node == p_name) {
		end_node = StringName();
	}

	emit_changed();
	emit_signal("tree_changed");
}

void AnimationNodeStateMachine::rename_node(const StringName &p_name, const StringName &p_new_name) {
	ERR_FAIL_COND(!states.has(p_name));
	// This also refuses renaming a state to the name it already has, where the erase below would
	// delete the entry just written.
	ERR_FAIL_COND(states.has(p_new_name));
	// A state's name is part of its node's parameter paths.
	ERR_FAIL_COND(String(p_new_name).find("/") != -1);

	const State entry = states[p_name];
	// A key in the map cannot be changed, so the entry is copied to the new name first. The node
	// itself is the same and its connection stays as it is.
	states[p_new_name] = entry;
	states.erase(p_name);

	for (int i = 0; i < transitions.size(); i++) {
		Transition &t = transitions.ptrw()[i];
		if (t.from == p_name) {
			t.from = p_new_name;
		}
		if (t.to == p_name) {
			t.to = p_new_name;
		}
	}
	if (start_node == p_name) {
		start_node = p_new_name;
	}
	if (end_node == p_name) {
		end_node = p_new_name;
	}
	emit_signal("tree_changed");
}

StringName AnimationNodeStateMachine::get_node_name(const Ref<AnimationNode> &p_node) const {
	const AnimationRootNode *root = Object::cast_to<AnimationRootNode>(p_node.ptr());
	for (const Map<StringName, State>::Element *e = states.front(); e; e = e->next()) {
		// Compares identity, not content. A node used by several states gives the first of them in
		// map order.
		if (e->get().node.ptr() == root) {
			return e->key();
		}
	}
	ERR_FAIL_V(StringName());
}

void AnimationNodeStateMachine::set_node_position(const StringName &p_name, const Vector2 &p_position) {
	ERR_FAIL_COND(!states.has(p_name));
	// Positions are more than layout: _travel measures its distances between them, so moving a
	// state can change which route is taken.
	states[p_name].position = p_position;
}

Vector2 AnimationNodeStateMachine::get_node_position(const StringName &p_name) const {
	ERR_FAIL_COND_V(!states.has(p_name), Vector2());
	return states[p_name].position;
}

bool AnimationNodeStateMachine::has_transition(const StringName &p_from, const StringName &p_to) const {
	for (int i = 0; i < transitions.size(); i++) {
		if (transitions[i].from == p_from && transitions[i].to == p_to) {
			return true;
		}
	}
	return false;
}

// Allows one transition for each ordered pair of different states, so A to B and B to A may both
// exist. Both ends must exist already, which _travel relies on when it turns names into numbers.
void AnimationNodeStateMachine::add_transition(const StringName &p_from, const StringName &p_to,
		const Ref<AnimationNodeStateMachineTransition> &p_transition) {
	ERR_FAIL_COND(p_from == p_to);
	ERR_FAIL_COND(!states.has(p_from));
	ERR_FAIL_COND(!states.has(p_to));
	ERR_FAIL_COND(p_transition.is_null());
	// The index is set only while _set loads a stored list. It replaces a scan of all transitions
	// for each one added with a lookup.
	if (transition_index) {
		const Map<StringName, Map<StringName, int>>::Element *from = transition_index->find(p_from);
		const Map<StringName, int>::Element *to = from ? from->get().find(p_to) : nullptr;
		// A handler of "tree_changed" may have removed transitions since: the condition
		// below looks again.
		if (to && to->get() < transitions.size()) {
			const int i = to->get();
			ERR_FAIL_COND(transitions[i].from == p_from && transitions[i].to == p_to);
		}
	} else {
		for (int i = 0; i < transitions.size(); i++) {
			ERR_FAIL_COND(transitions[i].from == p_from && transitions[i].to == p_to);
		}
	}

	p_transition->connect("advance_condition_changed", this, "_tree_changed", Vector<Variant>(),
			CONNECT_REFERENCE_COUNTED);
	Transition entry;
	entry.from = p_from;
	entry.to = p_to;
	entry.transition = p_transition;
	transitions.push_back(entry);
	// Entered at once, so that a repeated pair later in the same stored list is found and refused.
	if (transition_index) {
		(*transition_index)[p_from][p_to] = transitions.size() - 1;
	}
	// Its condition is a parameter of this machine from now on.
	emit_signal("tree_changed");
}

Ref<AnimationNodeStateMachineTransition> AnimationNodeStateMachine::get_transition(int p_transition) const {
	ERR_FAIL_INDEX_V(p_transition, transitions.size(), Ref<AnimationNodeStateMachineTransition>());
	return transitions[p_transition].transition;
}

StringName AnimationNodeStateMachine::get_transition_from(int p_transition) const {
	ERR_FAIL_INDEX_V(p_transition, transitions.size(), StringName());
	return transitions[p_transition].from;
}

StringName AnimationNodeStateMachine::get_transition_to(int p_transition) const {
	ERR_FAIL_INDEX_V(p_transition, transitions.size(), StringName());
	return transitions[p_transition].to;
}

void AnimationNodeStateMachine::remove_transition_by_index(int p_transition) {
	ERR_FAIL_INDEX(p_transition, transitions.size());
	_disconnect_transition(p_transition);
	emit_signal("tree_changed");
}

// A pair without a transition is passed over silently, with no error and no signal.
void AnimationNodeStateMachine::remove_transition(const StringName &p_from, const StringName &p_to) {
	for (int i = 0; i < transitions.size(); i++) {
		if (transitions[i].from == p_from && transitions[i].to == p_to) {
			_disconnect_transition(i);
			emit_signal("tree_changed");
			return;
		}
	}
}

void AnimationNodeStateMachine::set_start_node(const StringName &p_node) {
	// An empty name is accepted and clears the start state; any other has to exist already.
	ERR_FAIL_COND(p_node != StringName() && !states.has(p_node));
	start_node = p_node;
}

void AnimationNodeStateMachine::set_end_node(const StringName &p_node) {
	ERR_FAIL_COND(p_node != StringName() && !states.has(p_node));
	end_node = p_node;
}

// Receives both the changes of child nodes and the condition changes of transitions, and hands
// them on as a change of this machine.
void AnimationNodeStateMachine::_tree_changed() {
	relay_tree_changed();
}

// ---- AnimationNodeStateMachine: parameters, children, stored form ----

void AnimationNodeStateMachine::get_parameter_list(List<PropertyInfo> *r_list) const {
	// The playback is a parameter and not a member of the node, so what is playing is kept apart
	// from the graph. The copy flag asks for a copy of its own when the holder is duplicated.
	r_list->push_back(PropertyInfo(Variant::OBJECT, playback_parameter, PROPERTY_HINT_RESOURCE_TYPE,
			"AnimationNodeStateMachinePlayback", PROPERTY_USAGE_DEFAULT | Resource::PROPERTY_USAGE_COPY_ON_DUPLICATE));

	// Transitions may share a condition, and then one parameter drives them all, so each name is
	// listed once.
	List<StringName> conditions;
	Set<StringName> seen;
	for (int i = 0; i < transitions.size(); i++) {
		const StringName condition = transitions[i].transition->get_condition_parameter();
		if (condition != StringName() && !seen.has(condition)) {
			seen.insert(condition);
			conditions.push_back(condition);
		}
	}
	conditions.sort_custom<StringName::AlphabeticalLess>();
	for (const List<StringName>::Element *e = conditions.front(); e; e = e->next()) {
		r_list->push_back(PropertyInfo(Variant::BOOL, e->get()));
	}
}

Variant AnimationNodeStateMachine::get_parameter_default_value(const StringName &p_parameter) const {
	if (p_parameter == playback_parameter) {
		// A new object for each request, because a shared one would tie the users of this machine
		// to the same current state.
		Ref<AnimationNodeStateMachinePlayback> playback;
		playback.create_new();
		return playback;
	}
	return false;
}

// The state name serves as the child name. The reachability search at the top also gets its
// children through this call.
void AnimationNodeStateMachine::get_child_nodes(List<NamedChild> *r_child_nodes) {
	const List<StringName> names = _sorted_state_names();
	for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
		NamedChild child;
		child.name = e->get();
		child.node = _state_node(e->get());
		r_child_nodes->push_back(child);
	}
}

float AnimationNodeStateMachine::process(float p_time, bool p_seek) {
	Ref<AnimationNodeStateMachinePlayback> playback =
			Ref<AnimationNodeStateMachinePlayback>::from_variant(get_parameter(playback_parameter));
	ERR_FAIL_COND_V(playback.is_null(), 0.0);
	return playback->process(this, p_time, p_seek);
}

bool AnimationNodeStateMachine::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	// In "states/idle/node" field 1 is the state and field 2 the value asked for. Setting the node
	// creates the state, so it has to come before the position; a position for an unknown state is
	// dropped but still reported as handled.
	if (name.begins_with("states/")) {
		const StringName state_name = name.field_at_char('/', 1);
		const String what = name.field_at_char('/', 2);
		if (what == "node") {
			Ref<AnimationNode> node = Ref<AnimationNode>::from_variant(p_value);
			if (node.is_valid()) {
				add_node(state_name, node);
			}
			return true;
		}
		if (what == "position") {
			if (states.has(state_name)) {
				states[state_name].position = p_value;
			}
			return true;
		}
		return false;
	}
	if (name == "transitions") {
		const Array trans = p_value;
		// The list is flat, with from, to and transition for each entry, so 6 values describe two
		// transitions. They are added to those already present, which is why the index starts out
		// with the existing ones.
		ERR_FAIL_COND_V(trans.size() % 3 != 0, false);
		TransitionIndex index;
		for (int i = 0; i < transitions.size(); i++) {
			index[transitions[i].from][transitions[i].to] = i;
		}
		transition_index = &index;
		for (int i = 0; i < trans.size(); i += 3) {
			// An entry that add_transition refuses is skipped, and the loop goes on with the rest.
			add_transition(trans[i], trans[i + 1],
					Ref<AnimationNodeStateMachineTransition>::from_variant(trans[i + 2]));
		}
		// The index lives on this function's stack, so the pointer must not outlast it. Later
		// calls go back to scanning the list.
		transition_index = nullptr;
		return true;
	}
	if (name == "start_node") {
		set_start_node(p_value);
		return true;
	}
	if (name == "end_node") {
		set_end_node(p_value);
		return true;
	}
	if (name == "graph_offset") {
		graph_offset = p_value;
		return true;
	}
	return false;
}

bool AnimationNodeStateMachine::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name.begins_with("states/")) {
		const StringName state_name = name.field_at_char('/', 1);
		const String what = name.field_at_char('/', 2);
		// Looks the state up without reporting an error, since false is the normal answer for a
		// property that does not exist.
		const Map<StringName, State>::Element *found = states.find(state_name);
		if (!found) {
			return false;
		}
		const State *entry = &found->get();
		if (what == "node") {
			r_ret = Ref<AnimationNode>(entry->node.ptr());
			return true;
		}
		if (what == "position") {
			r_ret = entry->position;
			return true;
		}
		return false;
	}
	if (name == "transitions") {
		Array trans;
		for (int i = 0; i < transitions.size(); i++) {
			// Written in the same order of three that _set reads back.
			trans.push_back(String(transitions[i].from));
			trans.push_back(String(transitions[i].to));
			trans.push_back(transitions[i].transition);
		}
		r_ret = trans;
		return true;
	}
	if (name == "start_node") {
		r_ret = get_start_node();
		return true;
	}
	if (name == "end_node") {
		r_ret = get_end_node();
		return true;
	}
	if (name == "graph_offset") {
		r_ret = graph_offset;
		return true;
	}
	return false;
}

// The order matters when values are set back in turn: a node creates its state before the position
// needs it, and all states are there before transitions, start and end refer to them by name.
void AnimationNodeStateMachine::_get_property_list(List<PropertyInfo> *p_list) const {
	const List<StringName> names = _sorted_state_names();
	for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
		const String base = "states/" + String(e->get());
		p_list->push_back(PropertyInfo(Variant::OBJECT, base + "/node", PROPERTY_HINT_RESOURCE_TYPE, "AnimationNode",
				PROPERTY_USAGE_NOEDITOR));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, base + "/position", PROPERTY_HINT_NONE, "",
				PROPERTY_USAGE_NOEDITOR));
	}
	p_list->push_back(PropertyInfo(Variant::ARRAY, "transitions", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	p_list->push_back(PropertyInfo(Variant::STRING, "start_node", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	p_list->push_back(PropertyInfo(Variant::STRING, "end_node", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	p_list->push_back(PropertyInfo(Variant::VECTOR2, "graph_offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

void AnimationNodeStateMachine::register_methods() {
	// The extra argument is the default for the last parameter, so a script may leave out the
	// position.
	ClassDB::bind_method("add_node", &AnimationNodeStateMachine::add_node, Vector2());
	ClassDB::bind_method("replace_node", &AnimationNodeStateMachine::replace_node);
	ClassDB::bind_method("get_node", &AnimationNodeStateMachine::get_node);
	ClassDB::bind_method("remove_node", &AnimationNodeStateMachine::remove_node);
	ClassDB::bind_method("rename_node", &AnimationNodeStateMachine::rename_node);
	ClassDB::bind_method("has_node", &AnimationNodeStateMachine::has_node);
	ClassDB::bind_method("get_node_name", &AnimationNodeStateMachine::get_node_name);
	ClassDB::bind_method("set_node_position", &AnimationNodeStateMachine::set_node_position);
	ClassDB::bind_method("get_node_position", &AnimationNodeStateMachine::get_node_position);
	ClassDB::bind_method("has_transition", &AnimationNodeStateMachine::has_transition);
	ClassDB::bind_method("add_transition", &AnimationNodeStateMachine::add_transition);
	ClassDB::bind_method("get_transition", &AnimationNodeStateMachine::get_transition);
	ClassDB::bind_method("get_transition_from", &AnimationNodeStateMachine::get_transition_from);
	ClassDB::bind_method("get_transition_to", &AnimationNodeStateMachine::get_transition_to);
	ClassDB::bind_method("get_transition_count", &AnimationNodeStateMachine::get_transition_count);
	ClassDB::bind_method("remove_transition_by_index", &AnimationNodeStateMachine::remove_transition_by_index);
	ClassDB::bind_method("remove_transition", &AnimationNodeStateMachine::remove_transition);
	ClassDB::bind_method("set_start_node", &AnimationNodeStateMachine::set_start_node);
	ClassDB::bind_method("get_start_node", &AnimationNodeStateMachine::get_start_node);
	ClassDB::bind_method("set_end_node", &AnimationNodeStateMachine::set_end_node);
	ClassDB::bind_method("get_end_node", &AnimationNodeStateMachine::get_end_node);
	ClassDB::bind_method("set_graph_offset", &AnimationNodeStateMachine::set_graph_offset);
	ClassDB::bind_method("get_graph_offset", &AnimationNodeStateMachine::get_graph_offset);
	// The signals are connected to this method by name, so it has to be registered although it is
	// not meant to be called by hand.
	ClassDB::bind_method("_tree_changed", &AnimationNodeStateMachine::_tree_changed);
}
