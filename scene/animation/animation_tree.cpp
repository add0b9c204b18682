// AnimationTree: activation, process modes, the root node, the graph parameters exposed as
// properties, and the class registration. The pass and the caches are in
// animation_tree_process.cpp.

#include "scene/animation/animation_tree.h"

#include "core/class_db.h"
#include "core/message_queue.h"
#include "scene/animation/animation_player.h"

// Runs an animation graph from frame notifications and publishes the parameters of its nodes as
// properties of this node. Changes to the graph only mark the parameter list dirty; it is rebuilt
// by the next property access or by a deferred call, whichever comes first. Parameter values are
// kept apart from that list under their full path, so they survive a rebuild. Activation switches
// the internal processing that fits the mode, and deactivation also stops the targets that the
// graph set playing.
AnimationTree::AnimationTree() {
}

AnimationTree::~AnimationTree() {
	// Caches built by advance on a tree that never entered the scene tree are not freed
	// by leaving it.
	for (const NodePath *path = track_cache.next(nullptr); path; path = track_cache.next(path)) {
		// Only the values are freed during the walk. The keys must stay until clear, because next
		// finds its place by the current key.
		delete track_cache[*path];
	}
	track_cache.clear();
	playing_tracks.clear();
}

// Starting sets just_started, and stopping ends what the tracks left playing. Setting the same
// value again does neither.
void AnimationTree::set_active(bool p_active) {
	if (active == p_active) {
		return;
	}
	active = p_active;
	just_started = p_active;

	// Manual mode takes the second branch as well, but the physics notification runs the graph
	// only in physics mode, so a manual tree isn't advanced by it.
	if (process_mode == ANIMATION_PROCESS_IDLE) {
		set_process_internal(p_active);
	} else {
		set_physics_process_internal(p_active);
	}

	if (!active && is_inside_tree()) {
		// The targets are collected first: a stopped player may reach a script that
		// clears the caches, and the playing set with them.
		List<ObjectID> targets;
		for (Set<TrackCache *>::Element *e = playing_tracks.front(); e; e = e->next()) {
			targets.push_back(e->get()->target_id);
		}
		playing_tracks.clear();
		for (List<ObjectID>::Element *e = targets.front(); e; e = e->next()) {
			// Looked up one at a time, because stopping one target may free another; an id whose
			// object is gone is skipped.
			Object *target = ObjectDB::get_instance(e->get());
			if (target) {
				target->call("stop");
			}
		}
	}
}

void AnimationTree::set_process_mode(AnimationProcessMode p_mode) {
	// A mode from a file or a script outside the list is refused, never stored.
	ERR_FAIL_INDEX(int(p_mode), ANIMATION_PROCESS_MANUAL + 1);
	if (process_mode == p_mode) {
		return;
	}
	// The tree is switched off under the old mode and on under the new one, so that the processing
	// of the old mode doesn't stay enabled. As a side effect, playing targets are stopped and
	// just_started is set again.
	const bool was_active = is_active();
	if (was_active) {
		set_active(false);
	}
	process_mode = p_mode;
	if (was_active) {
		set_active(true);
	}
}

void AnimationTree::set_tree_root(const Ref<AnimationNode> &p_root) {
	// The signal is disconnected and connected again even when the same root is set, which leaves
	// one connection in either case.
	if (tree_root.is_valid()) {
		tree_root->disconnect("tree_changed", this, "_tree_changed");
	}
	if (tree_root != p_root) {
		tree_root = p_root;
	}
	if (tree_root.is_valid()) {
		tree_root->connect("tree_changed", this, "_tree_changed");
	}
	// Nothing is rebuilt here; the next access to a property does it.
	parameters_dirty = true;
}

void AnimationTree::_tree_changed() {
	// Any number of graph changes in one frame make one rebuild.
	if (parameters_dirty) {
		return;
	}
	// If a property is read before the deferred call runs, that read does the rebuild, and the
	// call then finds the flag cleared and returns.
	call_deferred("_update_properties");
	parameters_dirty = true;
}

String AnimationTree::get_configuration_warning() const {
	String warning = Node::get_configuration_warning();
	// The problems have no wording in this runtime: each adds only its separator.
	auto add = [&warning](const String &p_text) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += p_text;
	};
	if (tree_root.is_null()) {
		add(String());
	}
	if (!has_node(anim_player)) {
		add(String());
		// The remaining checks need the player, so a missing one or a node of another type ends
		// the list here.
		return warning;
	}
	AnimationPlayer *player = Object::cast_to<AnimationPlayer>(get_node(anim_player));
	if (!player) {
		add(String());
		return warning;
	}
	if (!player->has_node(player->get_root())) {
		add(String());
	}
	return warning;
}

void AnimationTree::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// A pass run before the tree entered may have connected it already.
			Object *player = last_player_id ? ObjectDB::get_instance(last_player_id) : nullptr;
			if (player && !player->is_connected("caches_cleared", this, "_clear_caches")) {
				player->connect("caches_cleared", this, "_clear_caches");
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Caches are cleared while the node is leaving, and the player's signal is dropped so
			// that it no longer calls a tree outside the scene. Entering again restores the
			// connection.
			_clear_caches();
			Object *player = last_player_id ? ObjectDB::get_instance(last_player_id) : nullptr;
			if (player && player->is_connected("caches_cleared", this, "_clear_caches")) {
				player->disconnect("caches_cleared", this, "_clear_caches");
			}
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			// The mode is compared as well as the flag, so a notification that belongs to another
			// mode doesn't advance the graph.
			if (active && process_mode == ANIMATION_PROCESS_IDLE) {
				_process_graph(get_process_delta_time());
			}
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			if (active && process_mode == ANIMATION_PROCESS_PHYSICS) {
				_process_graph(get_physics_process_delta_time());
			}
		} break;
	}
}

// ---- Parameters ----

void AnimationTree::_update_properties_for_node(const String &p_base, const Ref<AnimationNode> &p_node, int p_depth,
		ParameterWalk &r_walk) {
	ERR_FAIL_COND(p_node.is_null());
	// The depth limit ends the recursion if a graph contains itself. The flag in the walk makes
	// the report appear once, and deeper nodes after that are left out silently.
	if (p_depth > AnimationNode::MAX_GRAPH_DEPTH) {
		if (!r_walk.too_deep) {
			r_walk.too_deep = true;
			ERR_FAIL_COND(p_depth > AnimationNode::MAX_GRAPH_DEPTH);
		}
		return;
	}
	if (r_walk.visited >= AnimationNode::MAX_PARAMETER_NODES) {
		return;
	}
	// The node that brings the count to the limit is reported and left out, and those after it
	// return above without a message. With a limit of 3, two nodes would be listed.
	ERR_FAIL_COND(++r_walk.visited == AnimationNode::MAX_PARAMETER_NODES);

	const StringName base = p_base;
	// For each node's base path, maps the short parameter name to its full one, so a node can find
	// its value without joining strings.
	if (!property_parent_map.has(base)) {
		property_parent_map[base] = HashMap<StringName, StringName>();
	}

	List<PropertyInfo> parameters;
	p_node->get_parameter_list(&parameters);
	for (List<PropertyInfo>::Element *e = parameters.front(); e; e = e->next()) {
		PropertyInfo info = e->get();
		const StringName key = info.name;
		// Base "parameters/" and key "blend" give "parameters/blend"; a child named "walk"
		// continues with the base "parameters/walk/".
		const StringName full = p_base + String(key);
		// The default is stored only for a path not seen before, otherwise each rebuild would undo
		// the values that were set.
		if (!parameter_values.has(full)) {
			parameter_values[full] = p_node->get_parameter_default_value(key);
		}
		property_parent_map[base][key] = full;
		info.name = full;
		parameter_properties.push_back(info);
	}

	List<AnimationNode::NamedChild> children;
	p_node->get_child_nodes(&children);
	for (const List<AnimationNode::NamedChild>::Element *e = children.front(); e; e = e->next()) {
		_update_properties_for_node(p_base + String(e->get().name) + "/", e->get().node, p_depth + 1, r_walk);
	}
}

void AnimationTree::_update_properties() {
	if (!parameters_dirty) {
		return;
	}
	// Both are derived from the graph and built anew, so paths of removed nodes drop out of the
	// property list.
	parameter_properties.clear();
	property_parent_map.clear();
	// Values outlive graph changes: a node that comes back under the same path finds them.
	if (tree_root.is_valid()) {
		ParameterWalk walk;
		_update_properties_for_node("parameters/", tree_root, 0, walk);
	}
	parameters_dirty = false;
}

bool AnimationTree::_set(const StringName &p_name, const Variant &p_value) {
	if (parameters_dirty) {
		_update_properties();
	}
	// Only names that a rebuild has already entered are accepted; false tells the caller that the
	// property isn't one of these.
	Variant *value = parameter_values.getptr(p_name);
	if (!value) {
		return false;
	}
	*value = p_value;
	return true;
}

bool AnimationTree::_get(const StringName &p_name, Variant &r_ret) const {
	if (parameters_dirty) {
		// The rebuild changes derived data from a const getter, so that a reader doesn't see a
		// list from before the last graph change.
		const_cast<AnimationTree *>(this)->_update_properties();
	}
	const Variant *value = parameter_values.getptr(p_name);
	if (!value) {
		return false;
	}
	r_ret = *value;
	return true;
}

void AnimationTree::_get_property_list(List<PropertyInfo> *p_list) const {
	if (parameters_dirty) {
		const_cast<AnimationTree *>(this)->_update_properties();
	}
	for (const List<PropertyInfo>::Element *e = parameter_properties.front(); e; e = e->next()) {
		p_list->push_back(e->get());
	}
}

// Carries values over to a new path prefix, as when a node is renamed. The loop relies on the list
// still holding the old names, so this must run before a rebuild has picked up the renamed graph.
void AnimationTree::rename_parameter(const String &p_base, const String &p_new_base) {
	for (const List<PropertyInfo>::Element *e = parameter_properties.front(); e; e = e->next()) {
		const String name = e->get().name;
		if (!name.begins_with(p_base)) {
			continue;
		}
		// From "parameters/a/" to "parameters/b/", the value of "parameters/a/blend" is copied to
		// "parameters/b/blend". Only the first match is replaced, which is the prefix.
		const String new_name = name.replace_once(p_base, p_new_base);
		parameter_values[new_name] = parameter_values[name];
	}
	// _update_properties returns at once unless the flag is set. The values are copied before it
	// runs, so it finds them and doesn't fill in defaults.
	parameters_dirty = true;
	_update_properties();
}

// Returns null for a path without a cache. The tree keeps ownership, so the pointer must not be
// deleted or held past a clearing of the caches.
const AnimationTree::TrackCache *AnimationTree::get_track_cache(const NodePath &p_path) const {
	TrackCache *const *cache = track_cache.getptr(p_path);
	return cache ? *cache : nullptr;
}

void AnimationTree::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_active", &AnimationTree::set_active);
	ClassDB::bind_method("is_active", &AnimationTree::is_active);
	ClassDB::bind_method("set_tree_root", &AnimationTree::set_tree_root);
	ClassDB::bind_method("get_tree_root", &AnimationTree::get_tree_root);
	ClassDB::bind_method("set_process_mode", &AnimationTree::set_process_mode);
	ClassDB::bind_method("get_process_mode", &AnimationTree::get_process_mode);
	ClassDB::bind_method("set_animation_player", &AnimationTree::set_animation_player);
	ClassDB::bind_method("get_animation_player", &AnimationTree::get_animation_player);
	ClassDB::bind_method("set_root_motion_track", &AnimationTree::set_root_motion_track);
	ClassDB::bind_method("get_root_motion_track", &AnimationTree::get_root_motion_track);
	ClassDB::bind_method("get_root_motion_transform", &AnimationTree::get_root_motion_transform);
	// This method, _update_properties and _clear_caches are reached by name, through signals and
	// the deferred call, so their bound names must match those strings.
	ClassDB::bind_method("_tree_changed", &AnimationTree::_tree_changed);
	ClassDB::bind_method("_update_properties", &AnimationTree::_update_properties);
	ClassDB::bind_method("rename_parameter", &AnimationTree::rename_parameter);
	ClassDB::bind_method("advance", &AnimationTree::advance);
	ClassDB::bind_method("_node_removed", &AnimationTree::_node_removed);
	ClassDB::bind_method("_clear_caches", &AnimationTree::_clear_caches);

	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "tree_root", PROPERTY_HINT_RESOURCE_TYPE, "AnimationRootNode"),
			"set_tree_root", "get_tree_root");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::NODE_PATH, "anim_player", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "AnimationPlayer"),
			"set_animation_player", "get_animation_player");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "active"), "set_active", "is_active");
	// The hint names are matched to values by position, so their order has to follow the enum.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle,Manual"),
			"set_process_mode", "get_process_mode");
	ClassDB::add_property_group(cls, "Root Motion", "root_motion_");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "root_motion_track"), "set_root_motion_track",
			"get_root_motion_track");

	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_PROCESS_PHYSICS", ANIMATION_PROCESS_PHYSICS);
	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_PROCESS_IDLE", ANIMATION_PROCESS_IDLE);
	ClassDB::bind_integer_constant(cls, StringName(), "ANIMATION_PROCESS_MANUAL", ANIMATION_PROCESS_MANUAL);
}
