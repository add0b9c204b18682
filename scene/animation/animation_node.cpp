// AnimationNode: inputs, parameters, the script overrides, the filter and the blending
// operations through which a node runs the nodes below it and records animations.

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/script_language.h"
#include "core/translation.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"

namespace {

// A weight counts when it is above this, compared in double precision: the float nearest
// to 0.00001 lies just below it.
constexpr double LIVE_WEIGHT = 0.00001;

bool is_live(float p_weight) {
	return double(p_weight) > LIVE_WEIGHT;
}

} // namespace

// ---- Script overrides ----

void AnimationNode::get_parameter_list(List<PropertyInfo> *r_list) const {
	// Without a script the base node offers no parameters; with one, the script's answer is an
	// array holding one dictionary for each property.
	if (!get_script_instance()) {
		return;
	}
	const Array parameters = get_script_instance()->call("get_parameter_list");
	for (int i = 0; i < parameters.size(); i++) {
		const Dictionary d = parameters[i];
		// An empty entry is skipped and the rest of the list is still read.
		ERR_CONTINUE(d.empty());
		r_list->push_back(PropertyInfo::from_dict(d));
	}
}

Variant AnimationNode::get_parameter_default_value(const StringName &p_parameter) const {
	if (!get_script_instance()) {
		return Variant();
	}
	return get_script_instance()->call("get_parameter_default_value", p_parameter);
}

void AnimationNode::get_child_nodes(List<NamedChild> *r_child_nodes) {
	if (!get_script_instance()) {
		return;
	}
	const Dictionary children = get_script_instance()->call("get_child_nodes");
	const Array keys = children.keys();
	for (int i = 0; i < keys.size(); i++) {
		NamedChild child;
		child.name = keys[i];
		child.node = Ref<AnimationNode>(Object::cast_to<AnimationNode>(Object::cast_to<Object>(children.get(keys[i]))));
		r_child_nodes->push_back(child);
	}
}

// Does the node's work for one pass. It runs from invoke_process, which has already set the path,
// parent, connections and pass state that the parameter and blend methods read. Built-in kinds
// override it, and this base version serves scripted nodes, giving 0 when there is no script.
float AnimationNode::process(float p_time, bool p_seek) {
	if (!get_script_instance()) {
		return 0;
	}
	return get_script_instance()->call("process", p_time, p_seek);
}

String AnimationNode::get_caption() const {
	if (!get_script_instance()) {
		return "Node";
	}
	return get_script_instance()->call("get_caption");
}

Ref<AnimationNode> AnimationNode::get_child_by_name(const StringName &p_name) {
	if (!get_script_instance()) {
		return Ref<AnimationNode>();
	}
	const Variant child = get_script_instance()->call("get_child_by_name", p_name);
	return Ref<AnimationNode>(Object::cast_to<AnimationNode>(Object::cast_to<Object>(child)));
}

// ---- Inputs ----

String AnimationNode::get_input_name(int p_input) {
	ERR_FAIL_INDEX_V(p_input, inputs.size(), String());
	return inputs[p_input].name;
}

void AnimationNode::add_input(const String &p_name) {
	// Root kinds stand by themselves: nothing feeds them.
	ERR_FAIL_COND(Object::cast_to<AnimationRootNode>(this) != nullptr);
	// The name becomes part of parameter paths.
	ERR_FAIL_COND(p_name.find(".") != -1 || p_name.find("/") != -1);
	// A new input only declares a slot. What feeds it is kept by the blend tree and arrives as
	// input_connections, which is why blend_input checks its index against both arrays.
	NodeInput input;
	input.name = p_name;
	inputs.push_back(input);
	emit_changed();
}

void AnimationNode::set_input_name(int p_input, const String &p_name) {
	ERR_FAIL_INDEX(p_input, inputs.size());
	ERR_FAIL_COND(p_name.find(".") != -1 || p_name.find("/") != -1);
	inputs.ptrw()[p_input].name = p_name;
	emit_changed();
}

void AnimationNode::remove_input(int p_index) {
	ERR_FAIL_INDEX(p_index, inputs.size());
	// Later inputs move down by one: after removing input 1 of three, the old input 2 answers to
	// index 1, so code that hands fixed numbers to blend_input must be adjusted.
	inputs.remove(p_index);
	emit_changed();
}

// ---- Running and parameters ----

float AnimationNode::invoke_process(const StringName &p_base_path, AnimationNode *p_parent, ProcessState *p_state,
		float p_time, bool p_seek, const Vector<StringName> &p_connections) {
	// A non-null state means the node is in the middle of a run, since the ordinary path below
	// clears it when process returns.
	if (unlikely(state)) {
		// Run again inside its own run (a graph that holds itself): the outer run gets its
		// place back afterwards.
		const StringName outer_path = base_path;
		AnimationNode *const outer_parent = parent;
		const Vector<StringName> outer_connections = input_connections;
		ProcessState *const outer_state = state;
		base_path = p_base_path;
		parent = p_parent;
		input_connections = p_connections;
		state = p_state;
		const float result = process(p_time, p_seek);
		// Without this the rest of the outer process would look up its parameters under the inner
		// path and resolve its inputs through the inner connections.
		base_path = outer_path;
		parent = outer_parent;
		input_connections = outer_connections;
		state = outer_state;
		return result;
	}

	// The context must be complete before process starts: base_path selects the parameters, parent
	// and input_connections resolve the inputs, and state collects the results.
	base_path = p_base_path;
	parent = p_parent;
	input_connections = p_connections;
	state = p_state;

	const float result = process(p_time, p_seek);

	// Clearing state makes parameter and blending calls from outside a run stop at their checks,
	// and lets the next invoke_process take the ordinary path.
	state = nullptr;
	parent = nullptr;
	base_path = StringName();
	if (!input_connections.empty()) {
		input_connections.clear();
	}
	return result;
}

// Values live in the tree, not in the node: base_path selects the map for this place in the graph,
// and p_name the full path under which the value is stored. One node object used in two places
// therefore keeps separate values for each path. It works only during a run.
void AnimationNode::set_parameter(const StringName &p_name, const Variant &p_value) {
	ERR_FAIL_COND(!state);
	ERR_FAIL_COND(!state->tree->property_parent_map.has(base_path));
	ERR_FAIL_COND(!state->tree->property_parent_map[base_path].has(p_name));
	const StringName &path = state->tree->property_parent_map[base_path][p_name];
	state->tree->parameter_values[path] = p_value;
}

// Uses the same two-step lookup as set_parameter. Outside a run, or for a name the tree has not
// registered at this path, the result is an empty Variant.
Variant AnimationNode::get_parameter(const StringName &p_name) const {
	ERR_FAIL_COND_V(!state, Variant());
	ERR_FAIL_COND_V(!state->tree->property_parent_map.has(base_path), Variant());
	ERR_FAIL_COND_V(!state->tree->property_parent_map[base_path].has(p_name), Variant());
	const StringName &path = state->tree->property_parent_map[base_path][p_name];
	return state->tree->parameter_values[path];
}

// ---- Blending ----

void AnimationNode::make_invalid(const String &p_reason) {
	ERR_FAIL_COND(!state);
	// Set before the limit on reasons is tested, so the pass is marked invalid even when the text
	// is dropped. Nothing is interrupted here: callers return by themselves and the other branches
	// go on running.
	state->graph_valid = false;
	if (state->reason_count >= MAX_FAILURE_REASONS) {
		return;
	}
	state->reason_count++;
	if (!state->failure_reasons.empty()) {
		state->failure_reasons += "\n";
	}
	state->failure_reasons += "- " + p_reason;
}

void AnimationNode::blend_animation(const StringName &p_animation, float p_time, float p_delta, bool p_seeked,
		float p_blend) {
	ERR_FAIL_COND(!state);
	ERR_FAIL_COND(!state->player->has_animation(p_animation));

	Ref<Animation> animation = state->player->get_animation(p_animation);
	// The player knows the name but holds no animation under it. This invalidates the pass, and
	// inside a blend tree the message also names the node so that it can be found.
	if (animation.is_null()) {
		AnimationNodeBlendTree *btree = Object::cast_to<AnimationNodeBlendTree>(parent);
		if (btree) {
			const String name = btree->get_node_name(Ref<AnimationNodeAnimation>(Object::cast_to<AnimationNodeAnimation>(this)));
			make_invalid(vformat(tool_tr("In node '%s', invalid animation: '%s'."), name, p_animation));
		} else {
			make_invalid(vformat(tool_tr("Invalid animation: '%s'."), p_animation));
		}
		return;
	}

	// Only a record is made; no track is changed here. The entry points at this node's own weight
	// array instead of copying it, so the node and the array must outlive the use of the entry.
	// The per-track weights and the overall p_blend are passed on separately.
	BlendedAnimation entry;
	entry.animation = animation;
	entry.time = p_time;
	entry.delta = p_delta;
	entry.blend_weights = &blend_weights;
	entry.blend = p_blend;
	entry.is_seek = p_seeked;
	state->blended_animations.push_back(entry);
}

void AnimationNode::relay_tree_changed() {
	// Counts nested relays on this thread across all nodes, not per node. Graphs that hold each
	// other could otherwise pass the signal round without end; at the limit it is dropped. The
	// check comes before the increment, so a refused relay leaves the count balanced.
	static thread_local int relay_depth = 0;
	ERR_FAIL_COND(relay_depth >= MAX_GRAPH_DEPTH);
	relay_depth++;
	emit_signal("tree_changed");
	relay_depth--;
}

// Runs one child in four steps: derive its track weights from this node's, leave if it would be
// silent, work out its path and parent, then charge the pass limits and call invoke_process. Both
// blend_node and blend_input end here; a null p_new_parent marks the input case.
float AnimationNode::_blend_node(const StringName &p_subpath, const Vector<StringName> &p_connections,
		AnimationNode *p_new_parent, const Ref<AnimationNode> &p_node, float p_time, bool p_seek, float p_blend,
		FilterAction p_filter, bool p_optimize) {
	ERR_FAIL_COND_V(!p_node.is_valid(), 0);
	ERR_FAIL_COND_V(!state, 0);

	const int count = blend_weights.size();
	// Parent and child weights are matched by index, so both arrays need one slot per track. The
	// size must be settled before the write pointer is taken, as resizing may move the storage.
	if (p_node->blend_weights.size() != count) {
		p_node->blend_weights.resize(count);
	}
	const float *parent_weights = blend_weights.ptr();
	float *weights = p_node->blend_weights.ptrw();

	// With no tracks at all this stays false, so an optimized ordinary pass skips the child.
	bool any_live = false;
	// Filtering needs a kind that supports it, an action other than FILTER_IGNORE, and the filter
	// switched on. Failing any of these, every track is simply scaled by p_blend.
	if (has_filter() && p_filter != FILTER_IGNORE && filter_enabled) {
		// The child's array first serves as scratch space: filtered tracks are marked 1 and the
		// others 0, and the chosen action then turns the marks into weights.
		for (int i = 0; i < count; i++) {
			weights[i] = 0;
		}
		for (const NodePath *path = filter_paths.next(nullptr); path; path = filter_paths.next(path)) {
			// A filter path may name a track that this pass does not have; it is passed over.
			const int *slot = state->track_map.getptr(*path);
			if (slot && *slot >= 0 && *slot < count) {
				weights[*slot] = 1.0f;
			}
		}
		switch (p_filter) {
			case FILTER_PASS:
				// Filtered tracks alone reach the child: with a parent weight of 0.5 and a blend
				// of 0.4 they get 0.2, and the others keep their 0.
				for (int i = 0; i < count; i++) {
					if (weights[i] != 0) {
						weights[i] = parent_weights[i] * p_blend;
						any_live = any_live || is_live(weights[i]);
					}
				}
				break;
			case FILTER_STOP:
				// The filtered tracks are the ones stopped: they get no weight at all.
				for (int i = 0; i < count; i++) {
					if (weights[i] > 0) {
						weights[i] = 0;
					} else {
						weights[i] = parent_weights[i] * p_blend;
						any_live = any_live || is_live(weights[i]);
					}
				}
				break;
			case FILTER_BLEND:
				// Filtered tracks are scaled and the others take the parent's weight unchanged:
				// with 0.5 and a blend of 0.4, that is 0.2 against 0.5. Even a blend of 0 can thus
				// leave the child live through its unfiltered tracks.
				for (int i = 0; i < count; i++) {
					// The exact comparison holds because each slot still contains its mark of 0 or
					// 1 when read, and is overwritten only afterwards.
					if (weights[i] == 1.0f) {
						weights[i] = parent_weights[i] * p_blend;
					} else {
						weights[i] = parent_weights[i];
					}
					any_live = any_live || is_live(weights[i]);
				}
				break;
			default:
				// An action from a script outside the four: the marks stay, nothing is live.
				break;
		}
	} else {
		for (int i = 0; i < count; i++) {
			weights[i] = parent_weights[i] * p_blend;
			any_live = any_live || is_live(weights[i]);
		}
	}

	// A silent child is not run; a seek always reaches it so that it can jump.
	if (!p_seek && p_optimize && !any_live) {
		return 0;
	}

	String new_path;
	AnimationNode *new_parent;
	if (p_new_parent) {
		// The child sits below this node: from base path "a/", the subpath "b" gives "a/b/".
		new_parent = p_new_parent;
		new_path = String(base_path) + String(p_subpath) + "/";
	} else {
		// Run as a sibling of this node, under the common parent.
		ERR_FAIL_COND_V(!parent, 0);
		// The path is built from the parent's, not from this node's: a node at "a/x/" reaching "y"
		// under the parent at "a/" gives "a/y/". The fed node thus finds the same parameters
		// whichever sibling asks for it.
		new_parent = parent;
		new_path = String(parent->base_path) + String(p_subpath) + "/";
	}
	ProcessState *const pass = state;
	// Depth alone does not bound the work: where each node feeds both inputs of the next, 20 such
	// levels already mean 2^20 runs of the lowest one. Visits are therefore counted over the whole
	// pass and never given back. Silent children returned earlier and cost nothing.
	if (pass->visits >= MAX_PASS_VISITS) {
		// Reported once; the pass then unwinds without running anything more.
		if (pass->visits++ == MAX_PASS_VISITS) {
			make_invalid(vformat(tool_tr("Graph runs more than %d nodes in one pass."), MAX_PASS_VISITS));
		}
		return 0;
	}
	pass->visits++;
	// Unlike visits, depth is the current nesting and is given back after the call. It keeps a
	// graph that holds itself from exhausting the call stack.
	if (pass->depth >= MAX_GRAPH_DEPTH) {
		make_invalid(vformat(tool_tr("Graph nested deeper than %d nodes at '%s'."), MAX_GRAPH_DEPTH, new_path));
		return 0;
	}
	pass->depth++;
	const float result = p_node->invoke_process(StringName(new_path), new_parent, pass, p_time, p_seek, p_connections);
	pass->depth--;
	return result;
}

float AnimationNode::blend_node(const StringName &p_sub_path, const Ref<AnimationNode> &p_node, float p_time,
		bool p_seek, float p_blend, FilterAction p_filter, bool p_optimize) {
	// The child receives no connections, so it cannot use blend_input itself; this route is for
	// nodes that own their children.
	return _blend_node(p_sub_path, Vector<StringName>(), this, p_node, p_time, p_seek, p_blend, p_filter, p_optimize);
}

// Resolves the input to a sibling by name and runs it. This works only while the parent is a blend
// tree, because that tree holds the named nodes.
float AnimationNode::blend_input(int p_input, float p_time, bool p_seek, float p_blend, FilterAction p_filter,
		bool p_optimize) {
	ERR_FAIL_INDEX_V(p_input, inputs.size(), 0);
	ERR_FAIL_COND_V(!state, 0);

	AnimationNodeBlendTree *blend_tree = Object::cast_to<AnimationNodeBlendTree>(parent);
	ERR_FAIL_COND_V(!blend_tree, 0);

	ERR_FAIL_INDEX_V(p_input, input_connections.size(), 0);
	const StringName node_name = input_connections[p_input];

	// An empty slot is unconnected even when a node has the empty name: read as that node,
	// every unconnected input of it would run it again.
	if (node_name == StringName() || !blend_tree->has_node(node_name)) {
		const String name = blend_tree->get_node_name(Ref<AnimationNode>(this));
		make_invalid(vformat(tool_tr("Nothing connected to input '%s' of node '%s'."), get_input_name(p_input), name));
		return 0;
	}

	Ref<AnimationNode> node = blend_tree->get_node(node_name);
	// The fed node's own connections go along, so it can resolve its inputs in the same way one
	// level further down. The null parent asks for it to be run as a sibling.
	return _blend_node(node_name, blend_tree->get_node_connection_array(node_name), nullptr, node, p_time, p_seek,
			p_blend, p_filter, p_optimize);
}

// ---- Filter ----

void AnimationNode::set_filter_path(const NodePath &p_path, bool p_enable) {
	// The map serves as a set: being present is what counts as filtered, so disabling a path
	// erases it instead of storing false.
	if (p_enable) {
		filter_paths[p_path] = true;
	} else {
		filter_paths.erase(p_path);
	}
}

bool AnimationNode::is_path_filtered(const NodePath &p_path) const {
	return filter_paths.has(p_path);
}

void AnimationNode::_set_filters(const Array &p_filters) {
	// The given list replaces the whole filter, and repeated paths collapse into one key.
	filter_paths.clear();
	for (int i = 0; i < p_filters.size(); i++) {
		const Variant &v = p_filters[i];
		NodePath path;
		if (v.get_type() == Variant::NODE_PATH || v.get_type() == Variant::STRING) {
			path = v;
		}
		set_filter_path(path, true);
	}
}

Array AnimationNode::_get_filters() const {
	Array paths;
	for (const NodePath *path = filter_paths.next(nullptr); path; path = filter_paths.next(path)) {
		paths.push_back(String(*path));
	}
	// Sorting makes the resulting list independent of the map's iteration order. The paths leave
	// as strings, which _set_filters accepts as well as node paths.
	paths.sort();
	return paths;
}

void AnimationNode::validate_property(PropertyInfo &p_property) const {
	// Kinds without filter support, such as Blend3, have the usage flags of both filter properties
	// cleared.
	if (!has_filter() && (p_property.name == "filter_enabled" || p_property.name == "filters")) {
		p_property.usage = 0;
	}
}

void AnimationNode::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_input_count", &AnimationNode::get_input_count);
	ClassDB::bind_method("get_input_name", &AnimationNode::get_input_name);
	ClassDB::bind_method("add_input", &AnimationNode::add_input);
	ClassDB::bind_method("remove_input", &AnimationNode::remove_input);
	ClassDB::bind_method("set_filter_path", &AnimationNode::set_filter_path);
	ClassDB::bind_method("is_path_filtered", &AnimationNode::is_path_filtered);
	ClassDB::bind_method("set_filter_enabled", &AnimationNode::set_filter_enabled);
	ClassDB::bind_method("is_filter_enabled", &AnimationNode::is_filter_enabled);
	ClassDB::bind_method("_set_filters", &AnimationNode::_set_filters);
	ClassDB::bind_method("_get_filters", &AnimationNode::_get_filters);
	ClassDB::bind_method("blend_animation", &AnimationNode::blend_animation);
	// The two bound defaults let scripts leave out the last arguments, giving no filtering and
	// skipping of silent children. blend_input is bound the same way.
	ClassDB::bind_method("blend_node", &AnimationNode::blend_node, FILTER_IGNORE, true);
	ClassDB::bind_method("blend_input", &AnimationNode::blend_input, FILTER_IGNORE, true);
	ClassDB::bind_method("set_parameter", &AnimationNode::set_parameter);
	ClassDB::bind_method("get_parameter", &AnimationNode::get_parameter);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "filter_enabled", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_filter_enabled", "is_filter_enabled");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::ARRAY, "filters", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_filters", "_get_filters");

	ClassDB::add_signal(cls, MethodSignature("removed_from_graph"));
	// This is the signal that relay_tree_changed emits.
	ClassDB::add_signal(cls, MethodSignature("tree_changed"));

	ClassDB::bind_integer_constant(cls, "FilterAction", "FILTER_IGNORE", FILTER_IGNORE);
	ClassDB::bind_integer_constant(cls, "FilterAction", "FILTER_PASS", FILTER_PASS);
	ClassDB::bind_integer_constant(cls, "FilterAction", "FILTER_STOP", FILTER_STOP);
	ClassDB::bind_integer_constant(cls, "FilterAction", "FILTER_BLEND", FILTER_BLEND);
}
