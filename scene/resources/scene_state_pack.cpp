// Packing a live node tree into a SceneState, and the lookups packing runs against the
// states a node already comes from (an instanced sub-scene, an inherited scene), so that
// only local changes are stored.

#include "scene/resources/packed_scene.h"

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/script_language.h"
#include "core/sort_array.h"
#include "scene/main/node.h"

// Collects the tables of one pack() run. Each map answers whether an entry is known, and the
// vector beside it keeps the entries in index order. The records hold only these indexes, so the
// vectors must reach the SceneState in the same order.
struct SceneState::PackContext {
	// Indexes are handed out on first request, so the order of the requests decides the
	// layout of the tables.
	HashMap<StringName, int> name_map;
	Vector<StringName> name_order;
	HashMap<Variant, int, VariantHasher, VariantComparator> variant_map;
	Vector<Variant> variant_order;
	// Record index of each saved node. A node missing here has no record, and connections then
	// refer to it by path.
	HashMap<Node *, int> node_map;
	HashMap<Node *, int> nodepath_map;
	Vector<Node *> nodepath_order;

	// Equal names share one index: asking for "a", "b" and "a" again gives 0, 1 and 0. The size
	// before the push is the index of the new entry.
	int name_index(const StringName &p_name) {
		const int *found = name_map.getptr(p_name);
		if (found) {
			return *found;
		}
		const int idx = name_order.size();
		name_map.set(p_name, idx);
		name_order.push_back(p_name);
		return idx;
	}

	int value_index(const Variant &p_value) {
		const int *found = variant_map.getptr(p_value);
		if (found) {
			return *found;
		}
		const int idx = variant_order.size();
		variant_map.set(p_value, idx);
		variant_order.push_back(p_value);
		return idx;
	}

	// Keeps the node, not its path; pack() works out the paths at the end. The index comes back
	// bare, and callers add FLAG_NODE_PATH to set it apart from a record index.
	int path_index(Node *p_node) {
		const int *found = nodepath_map.getptr(p_node);
		if (found) {
			return *found;
		}
		const int idx = nodepath_order.size();
		nodepath_map.set(p_node, idx);
		nodepath_order.push_back(p_node);
		return idx;
	}
};

namespace {

// An earlier state together with the index by which that state knows the node. The index may lie
// past the state's own records, see lookup_node_by_path().
struct PackLevel {
	Ref<SceneState> state;
	int node = -1;
};

// Floats saved against an earlier state count as unchanged within single-precision noise,
// so that a value read back from a file does not look like a local change.
bool same_value_as_earlier(const Variant &p_value, const Variant &p_earlier) {
	if (p_value.get_type() == Variant::REAL && p_earlier.get_type() == Variant::REAL) {
		const float a = p_value;
		const float b = p_earlier;
		// Also settles equal infinities, whose difference is NaN and would fail the tolerance
		// test.
		if (a == b) {
			return true;
		}
		// The tolerance grows with the value but has a floor. For 1000 it is 0.01, so 1000.005
		// counts as unchanged; for 0.5 it would be 0.000005 and is raised to 0.00001.
		float tolerance = 1e-5f * Math::abs(a);
		if (tolerance < 1e-5f) {
			tolerance = 1e-5f;
		}
		return Math::abs(a - b) < tolerance;
	}
	bool valid = false;
	Variant result;
	Variant::apply_operator(Variant::OP_EQUAL, p_value, p_earlier, result, valid);
	// Types that cannot be compared leave valid false and count as different, so the value is
	// stored.
	return valid && result.truth_value();
}

// Exact comparison, used against class and script defaults; the float tolerance applies only to
// earlier states.
bool equals(const Variant &p_a, const Variant &p_b) {
	bool valid = false;
	Variant result;
	Variant::apply_operator(Variant::OP_EQUAL, p_a, p_b, result, valid);
	return valid && result.truth_value();
}

// Connections in an order that is the same in every run, so that a tree packs to the
// same file each time.
struct ConnectionOrder {
	bool operator()(const Object::Connection &p_a, const Object::Connection &p_b) const {
		if (p_a.signal != p_b.signal) {
			return String(p_a.signal) < String(p_b.signal);
		}
		// Connections without a target get 0 and sort first within their signal.
		const ObjectID ta = p_a.target ? p_a.target->get_instance_id() : 0;
		const ObjectID tb = p_b.target ? p_b.target->get_instance_id() : 0;
		if (ta != tb) {
			return ta < tb;
		}
		return String(p_a.method) < String(p_b.method);
	}
};

} // namespace

// Walks the tree twice, first for nodes and then for connections, because a connection may lead to
// a node that comes later in the tree. The walks fill nodes, connections and editable_instances
// directly, while names, values and paths gather in the context until both are done.
Error SceneState::pack(Node *p_scene) {
	ERR_FAIL_NULL_V(p_scene, ERR_INVALID_PARAMETER);

	clear();
	PackContext context;

	Node *scene = p_scene;
	const Ref<SceneState> inherited = scene->get_scene_inherited_state();
	if (inherited.is_valid()) {
		const Ref<PackedScene> instance = ResourceLoader::load(inherited->get_path());
		if (instance.is_valid()) {
			// The first value asked for, so the inherited scene takes index 0 of the variants.
			base_scene_idx = context.value_index(instance);
		}
	}

	Error err = _pack_node(scene, scene, -1, context);
	if (err == OK) {
		err = _parse_connections(scene, scene, context);
	}
	if (err != OK) {
		// The walks may have stored part of the tree already; a failed pack leaves the state empty
		// instead.
		clear();
		ERR_FAIL_V(err);
	}

	// Copied only now, because the connection walk still adds names, values and paths.
	names = context.name_order;
	variants = context.variant_order;
	node_paths.resize(context.nodepath_order.size());
	for (int i = 0; i < context.nodepath_order.size(); i++) {
		// Paths start at the scene root, which is where instance() resolves them from.
		node_paths.write_access[i] = scene->get_path_to(context.nodepath_order[i]);
	}
	return OK;
}

// Stores a node before its children, which gives the record order instance() depends on.
// p_parent_idx is the parent's record index, -1 for the root, or PARENT_NOT_SAVED when the parent
// left no record.
Error SceneState::_pack_node(Node *p_owner, Node *p_node, int p_parent_idx, PackContext &p_context) {
	if (p_node != p_owner && p_node->get_owner() != p_owner && !p_owner->is_editable_instance(p_node->get_owner())) {
		return OK; // Not part of this scene, nor of an instance opened for editing in it.
	}

	if (p_node != p_owner && !p_node->get_filename().empty() && p_owner->is_editable_instance(p_node)) {
		editable_instances.push_back(p_owner->get_path_to(p_node));
	}

	NodeData nd;
	nd.name = p_context.name_index(p_node->get_name());
	nd.instance = -1;

	const bool inherits = p_owner->get_scene_inherited_state().is_valid();
	// Where the parent belongs to the scene itself, appending the records in order rebuilds the
	// child order. A node added beneath an instanced sub-scene, or in an inheriting scene, mixes
	// with children from elsewhere and needs its index.
	if (!inherits && (p_node == p_owner || (p_node->get_owner() == p_owner && (p_node->get_parent() == p_owner || p_node->get_parent()->get_owner() == p_owner)))) {
		nd.index = -1; // The child order of the scene itself restores the position.
	} else if (p_node == p_owner) {
		nd.index = -1;
	} else {
		nd.index = p_node->get_index();
	}

	// Where the node already exists in an earlier state: its own instanced scene first,
	// then those of its owners going outward, the inherited scene last.
	Vector<PackLevel> pack_state_stack;
	// Turns false once the inherited scene is found to contain the node. Such a node needs a
	// record only for its changes.
	bool instanced_by_owner = true;
	{
		Node *n = p_node;
		while (n) {
			// Tested before the filename, so that the scene being packed is not taken for an
			// instance of itself; only its inherited state counts.
			if (n == p_owner) {
				const Ref<SceneState> state = n->get_scene_inherited_state();
				if (state.is_valid()) {
					const int node = state->lookup_node_by_path(n->get_path_to(p_node));
					if (node >= 0) {
						PackLevel level;
						level.state = state;
						level.node = node;
						pack_state_stack.push_back(level);
						instanced_by_owner = false;
					}
				}
				// Only a sub-scene placed by this scene is referenced. One nested inside an
				// editable instance comes back with that instance.
				if (!p_node->get_filename().empty() && p_node->get_owner() == p_owner && instanced_by_owner) {
					if (p_node->get_scene_instance_load_placeholder()) {
						nd.instance = p_context.value_index(p_node->get_filename()) | FLAG_PLACEHOLDER;
					} else {
						const Ref<PackedScene> instance = ResourceLoader::load(p_node->get_filename());
						if (instance.is_valid()) {
							nd.instance = p_context.value_index(instance);
						} else {
							// Without the sub-scene its nodes could not be restored, so the whole
							// pack fails.
							return ERR_CANT_OPEN;
						}
					}
				}
				break;
			}
			if (!n->get_filename().empty()) {
				const Ref<SceneState> state = n->get_scene_instance_state();
				if (state.is_valid()) {
					const int node = state->lookup_node_by_path(n->get_path_to(p_node));
					if (node >= 0) {
						PackLevel level;
						level.state = state;
						level.node = node;
						pack_state_stack.push_back(level);
					}
				}
			}
			n = n->get_owner();
		}
	}

	List<PropertyInfo> plist;
	p_node->get_property_list(&plist);
	const StringName type = p_node->get_class();
	Ref<Script> script = Ref<Script>::from_variant(p_node->get_script());
	if (script.is_valid()) {
		script->update_exports();
	}

	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		const PropertyInfo &info = E->get();
		if (!(info.usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		const StringName name = info.name;
		const Variant value = p_node->get(name);

		bool isdefault = false;
		const Variant default_value = ClassDB::get_property_default_value(type, name);
		if (default_value.get_type() != Variant::NIL) {
			isdefault = equals(value, default_value);
		} else {
			// A new object reads Nil as well (the "script" of an object without one): there
			// is nothing that instancing would not give back.
			isdefault = value.get_type() == Variant::NIL;
		}
		// A script may give a property its own default, so a value that differs from the class
		// default gets a second chance here.
		if (!isdefault && script.is_valid()) {
			Variant script_default;
			if (script->get_property_default_value(name, script_default)) {
				isdefault = equals(value, script_default);
			}
		}

		if (pack_state_stack.size()) {
			if ((info.usage & PROPERTY_USAGE_NO_INSTANCE_STATE) || info.name == "__meta__") {
				continue;
			}
			bool found = false;
			Variant earlier;
			// Goes from the outermost state inward, since outer scenes override inner ones. If the
			// inner scene sets 1 and the outer sets 2, a live 2 is unchanged, while a live 1 is
			// stored.
			for (int i = pack_state_stack.size() - 1; i >= 0 && !found; i--) {
				earlier = pack_state_stack[i].state->get_property_value(pack_state_stack[i].node, name, found);
			}
			if (found) {
				// An earlier value takes the place of the default. With an earlier 5, a default of
				// 0 and a live 0, the 0 has to be stored or instancing would bring back the 5.
				if (same_value_as_earlier(value, earlier)) {
					continue;
				}
			} else if (isdefault) {
				continue;
			}
		} else if (isdefault) {
			continue;
		}

		NodeData::Property prop;
		prop.name = p_context.name_index(name);
		prop.value = p_context.value_index(value);
		nd.properties.push_back(prop);
	}

	List<Node::GroupInfo> groups;
	p_node->list_groups(&groups);
	for (const List<Node::GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
		const Node::GroupInfo &gi = E->get();
		if (!gi.persistent) {
			continue;
		}
		bool skip = false;
		// One earlier state that lists the group is enough, as instancing that state adds the node
		// to it.
		for (int i = 0; i < pack_state_stack.size() && !skip; i++) {
			skip = pack_state_stack[i].state->is_node_in_group(pack_state_stack[i].node, gi.name);
		}
		if (!skip) {
			nd.groups.push_back(p_context.name_index(gi.name));
		}
	}

	// 0 is the record of the root. -1 leaves the owner to whichever scene brings the node in.
	nd.owner = (p_node != p_owner && p_node->get_owner() == p_owner) ? 0 : -1;
	// A node known to an earlier state is found, not created. For the root of a sub-scene the
	// instance index decides, as instance() looks at it before the type.
	nd.type = pack_state_stack.empty() ? p_context.name_index(type) : int(TYPE_FROM_INSTANCE);

	// A node from an earlier state without local changes leaves no record. The root and the nodes
	// this scene adds itself are stored even when they are all defaults.
	const bool save_node = nd.properties.size() || nd.groups.size() || p_node == p_owner ||
			(p_node->get_owner() == p_owner && instanced_by_owner);
	int parent_node = PARENT_NOT_SAVED;
	if (save_node) {
		const int idx = nodes.size();
		p_context.node_map.set(p_node, idx);
		if (p_parent_idx == PARENT_NOT_SAVED) {
			// The parent has no record to point to, so it is named by its path, which instance()
			// follows into the sub-scene already built.
			nd.parent = p_context.path_index(p_node->get_parent()) | FLAG_NODE_PATH;
		} else {
			nd.parent = p_parent_idx;
		}
		parent_node = idx;
		nodes.push_back(nd);
	}

	// Children are visited even when this node was not stored, since a change may lie deeper.
	for (int i = 0; i < p_node->get_child_count(); i++) {
		const Error err = _pack_node(p_owner, p_node->get_child(i), parent_node, p_context);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// Runs after _pack_node() has covered the whole tree, because node_map must already know both ends
// of each connection. A connection that an earlier state would restore is left out, or instancing
// would make it twice.
Error SceneState::_parse_connections(Node *p_owner, Node *p_node, PackContext &p_context) {
	if (p_node != p_owner && p_node->get_owner() && p_node->get_owner() != p_owner &&
			!p_owner->is_editable_instance(p_node->get_owner())) {
		return OK;
	}

	List<Object::Connection> all;
	p_node->list_all_connections(&all);
	Vector<Object::Connection> conns;
	for (const List<Object::Connection>::Element *E = all.front(); E; E = E->next()) {
		conns.push_back(E->get());
	}
	conns.sort_custom<ConnectionOrder>();

	for (int i = 0; i < conns.size(); i++) {
		const Object::Connection &c = conns[i];
		if (!(c.flags & Object::CONNECT_PERSIST)) {
			continue;
		}
		Node *target = Object::cast_to<Node>(c.target);
		// Both ends are stored as nodes, so a target of another kind cannot be written.
		if (!target) {
			continue;
		}

		Node *common_parent = target == p_node ? p_node : target->find_common_ancestor(p_node);
		ERR_CONTINUE(!common_parent);
		// Moves up to the root of the scene that holds the common ancestor, since only scene roots
		// have a state to ask.
		if (common_parent != p_owner && common_parent->get_filename().empty()) {
			common_parent = common_parent->get_owner();
		}

		// Made already by a scene that encloses both ends?
		bool exists = false;
		while (common_parent) {
			Ref<SceneState> ps = common_parent == p_owner ? common_parent->get_scene_inherited_state() :
															 common_parent->get_scene_instance_state();
			// Compared by path from the scene root, which also matches connections whose ends have
			// no record in that state.
			if (ps.is_valid() && ps->has_path_connection(common_parent->get_path_to(p_node), c.signal,
										 common_parent->get_path_to(target), c.method)) {
				exists = true;
				break;
			}
			if (common_parent == p_owner) {
				break;
			}
			common_parent = common_parent->get_owner();
		}
		if (exists) {
			continue;
		}

		// Made already by an earlier state the node comes from?
		Node *nl = p_node;
		// The second search starts at the node's own scene and goes outward. It compares node
		// indexes, which lookup_node_by_path() can translate into inherited scenes.
		while (nl) {
			Ref<SceneState> state;
			if (nl == p_owner) {
				state = nl->get_scene_inherited_state();
			} else if (!nl->get_filename().empty()) {
				state = nl->get_scene_instance_state();
			}
			if (state.is_valid()) {
				const int from_node = state->lookup_node_by_path(nl->get_path_to(p_node));
				const int to_node = state->lookup_node_by_path(nl->get_path_to(target));
				if (from_node >= 0 && to_node >= 0 && state->is_connection(from_node, c.signal, to_node, c.method)) {
					exists = true;
					break;
				}
			}
			if (nl == p_owner) {
				break;
			}
			nl = nl->get_owner();
		}
		if (exists) {
			continue;
		}

		ConnectionData cd;
		const int *from = p_context.node_map.getptr(p_node);
		// A node of a sub-scene without local changes has no record, so this end is written as a
		// flagged path.
		cd.from = from ? *from : (p_context.path_index(p_node) | FLAG_NODE_PATH);
		const int *to = p_context.node_map.getptr(target);
		cd.to = to ? *to : (p_context.path_index(target) | FLAG_NODE_PATH);
		cd.method = p_context.name_index(c.method);
		cd.signal = p_context.name_index(c.signal);
		cd.flags = c.flags;
		for (int j = 0; j < c.binds.size(); j++) {
			cd.binds.push_back(p_context.value_index(c.binds[j]));
		}
		connections.push_back(cd);
	}

	for (int i = 0; i < p_node->get_child_count(); i++) {
		const Error err = _parse_connections(p_owner, p_node->get_child(i), p_context);
		if (err != OK) {
			return err;
		}
	}
	return OK;
}

// ---- Lookups in earlier states ----

int SceneState::lookup_node_by_path(const NodePath &p_path) {
	// instance() fills the cache in its edit states. A path missing here may still belong to a
	// node that only the inherited scene knows.
	const int32_t *cached = path_cache.getptr(p_path);
	if (cached) {
		const int nid = *cached;
		const Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid() && !base_node_remap.has(nid)) {
			const int base_nid = base->lookup_node_by_path(p_path);
			if (base_nid != -1) {
				// Links the record to its counterpart in the inherited scene, so that the lookups
				// below can continue there when the record has no answer.
				base_node_remap[nid] = base_nid;
			}
		}
		return nid;
	}
	const Ref<SceneState> base = _get_base_scene_state();
	if (base.is_valid()) {
		const int base_nid = base->lookup_node_by_path(p_path);
		if (base_nid >= 0) {
			// A node that was looked up before keeps the index it got then.
			for (Map<int32_t, int32_t>::Element *E = base_node_remap.front(); E; E = E->next()) {
				if (E->get() == base_nid && E->key() != -1) {
					return E->key();
				}
			}
			// Makes up an index past the real records: with 4 records and 2 links it is 6. Links
			// are only added here, so each made-up index is larger than the last and never
			// collides with a record.
			const int key = nodes.size() + base_node_remap.size();
			base_node_remap[key] = base_nid;
			return key;
		}
	}
	return -1;
}

// r_found tells a stored Nil from a property that is not stored. The own record is asked first and
// the inherited scene after it, so a local change hides the inherited value.
Variant SceneState::get_property_value(int p_node, const StringName &p_property, bool &r_found) const {
	r_found = false;
	ERR_FAIL_COND_V(p_node < 0, Variant());
	if (p_node < nodes.size()) {
		const Vector<NodeData::Property> &props = nodes[p_node].properties;
		for (int i = 0; i < props.size(); i++) {
			if (_name_at(props[i].name) == p_property) {
				r_found = true;
				return props[i].value >= 0 && props[i].value < variants.size() ? variants[props[i].value] : Variant();
			}
		}
	}
	const Map<int32_t, int32_t>::Element *E = base_node_remap.find(p_node);
	if (E) {
		const Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid()) {
			return base->get_property_value(E->get(), p_property, r_found);
		}
	}
	return Variant();
}

// Groups add up along the chain: membership in the own record or in any inherited one counts.
bool SceneState::is_node_in_group(int p_node, const StringName &p_group) const {
	ERR_FAIL_COND_V(p_node < 0, false);
	if (p_node < nodes.size()) {
		const Vector<int32_t> &groups = nodes[p_node].groups;
		for (int i = 0; i < groups.size(); i++) {
			if (_name_at(groups[i]) == p_group) {
				return true;
			}
		}
	}
	const Map<int32_t, int32_t>::Element *E = base_node_remap.find(p_node);
	if (E) {
		const Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid()) {
			return base->is_node_in_group(E->get(), p_group);
		}
	}
	return false;
}

bool SceneState::is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const {
	ERR_FAIL_COND_V(p_node < 0, false);
	ERR_FAIL_COND_V(p_to_node < 0, false);

	// Made-up indexes fail this test and are answered through the inherited scene alone.
	if (p_node < nodes.size() && p_to_node < nodes.size()) {
		// The signal and the method are looked up on their own: one name can be both.
		int signal_idx = -1;
		int method_idx = -1;
		for (int i = 0; i < names.size(); i++) {
			if (signal_idx == -1 && names[i] == p_signal) {
				signal_idx = i;
			}
			if (method_idx == -1 && names[i] == p_to_method) {
				method_idx = i;
			}
		}
		// A name that is not in the table cannot be used by a connection of this state, so the
		// scan is skipped.
		if (signal_idx >= 0 && method_idx >= 0) {
			for (int i = 0; i < connections.size(); i++) {
				const ConnectionData &c = connections[i];
				if (c.from == p_node && c.to == p_to_node && c.signal == signal_idx && c.method == method_idx) {
					return true;
				}
			}
		}
	}

	const Map<int32_t, int32_t>::Element *from = base_node_remap.find(p_node);
	const Map<int32_t, int32_t>::Element *to = base_node_remap.find(p_to_node);
	// Both ends must exist in the inherited scene; each is translated to its index there before
	// asking.
	if (from && to) {
		const Ref<SceneState> base = _get_base_scene_state();
		if (base.is_valid()) {
			return base->is_connection(from->get(), p_signal, to->get(), p_to_method);
		}
	}
	return false;
}

bool SceneState::has_path_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to,
		const StringName &p_method) const {
	const SceneState *ss = this;
	// Keeps the inherited state alive while ss points into it; the first round uses this object,
	// which needs no holding.
	Ref<SceneState> held;
	// Each step goes one inherited scene down; a chain that loops back is not followed again.
	for (int depth = 0; ss && depth < MAX_INSTANCE_DEPTH; depth++) {
		for (int i = 0; i < ss->connections.size(); i++) {
			const ConnectionData &c = ss->connections[i];
			// Record indexes and flagged paths are both turned into paths first, so it does not
			// matter which way an end was stored.
			if (ss->_reference_path(c.from) == p_node_from && ss->_name_at(c.signal) == p_signal &&
					ss->_reference_path(c.to) == p_node_to && ss->_name_at(c.method) == p_method) {
				return true;
			}
		}
		held = ss->_get_base_scene_state();
		ss = held.ptr();
	}
	return false;
}
