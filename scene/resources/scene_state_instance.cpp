// Instancing a SceneState: its records become a new, detached tree of live nodes, built
// strictly in record order so that a parent always exists before its children. Sub-scenes
// and the inherited scene are instanced through their own PackedScene first.

#include "scene/resources/packed_scene.h"

#include "core/class_db.h"
#include "core/script_language.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"

namespace {

// How deep sub-scenes are being instanced on this thread.
thread_local int instance_depth = 0;

struct PropertyValue {
	StringName name;
	Variant value;
};

// Counts one instance() call for as long as it is on the stack. The destructor lowers the count
// again on every return, the early ones inside the ERR_FAIL macros included.
struct DepthScope {
	DepthScope() { instance_depth++; }
	~DepthScope() { instance_depth--; }
};

// The nodes one call made that no other node holds yet. A call that fails frees them, so
// a broken scene costs nothing but its report; a call that succeeds hands the root over.
struct BuildGuard {
	Node *root = nullptr;
	// The node made for the current record, until a parent or the stray list takes it. At most one
	// exists at a time.
	Node *pending = nullptr;
	// Nodes whose parent could not be resolved. They stay alive until the connections are made,
	// because node_table still points to them.
	Vector<Node *> stray;

	Node *release() {
		Node *r = root;
		root = nullptr;
		return r;
	}

	~BuildGuard() {
		if (pending) {
			free_object(pending);
		}
		for (int i = 0; i < stray.size(); i++) {
			free_object(stray[i]);
		}
		if (root) {
			free_object(root);
		}
	}
};

// Marks the resource itself, not a copy, as belonging to p_base and walks down through its stored
// properties. The caller enters p_resource in the map first, since only the resources below it are
// checked here. A sub-resource that is not local to the scene ends the walk on that branch.
void prepare_for_local_scene(const Ref<Resource> &p_resource, Node *p_base, Map<Ref<Resource>, Ref<Resource>> &r_map) {
	List<PropertyInfo> plist;
	p_resource->get_property_list(&plist);
	p_resource->set_local_scene(p_base);
	for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
			continue;
		}
		const Ref<Resource> sub = Ref<Resource>::from_variant(p_resource->get(E->get().name));
		if (sub.is_valid() && sub->is_local_to_scene() && !r_map.has(sub)) {
			// Entered before the walk goes down, so that resources that refer to each other
			// are prepared once.
			r_map[sub] = sub;
			prepare_for_local_scene(sub, p_base, r_map);
		}
	}
}

Node *new_fallback_node(Node *p_parent) {
	// Until the 2D, 3D and GUI node classes exist, every fallback is a plain Node.
	(void)p_parent;
	Node *node = new_object<Node>();
	node->post_initialize();
	return node;
}

} // namespace

// Runs in passes: nodes, local resources, connections, then editable instances. A bad index
// anywhere returns null and leaves the clean-up to the guard, while a node that merely no longer
// exists is skipped.
Node *SceneState::instance(GenEditState p_edit_state) const {
	const int nc = nodes.size();
	ERR_FAIL_COND_V(nc == 0, nullptr);
	// Tested before this call is counted, so the outermost call sees 0. The null returned at the
	// limit makes each enclosing call fail in turn, as they refuse a sub-scene without a root.
	ERR_FAIL_COND_V_MSG(instance_depth >= MAX_INSTANCE_DEPTH, nullptr,
			"Sub-scenes are nested too deeply (or a scene contains itself): instancing stops here.");
	DepthScope depth;

	const int sname_count = names.size();
	const int prop_count = variants.size();
	const int path_count = node_paths.size();

	Vector<Node *> ret_nodes;
	ret_nodes.resize(nc);
	Node **node_table = ret_nodes.ptrw();
	for (int i = 0; i < nc; i++) {
		// Null stands for "not built". A reference to a later record, or to one that was skipped,
		// then resolves to nothing instead of to a stray pointer.
		node_table[i] = nullptr;
	}

	const bool gen_node_path_cache = p_edit_state != GEN_EDIT_STATE_DISABLED && path_cache.empty();
	// Sub-scenes never get the main edit state, even when this scene does: only the scene being
	// edited works on its original resources.
	const PackedScene::GenEditState sub_state = p_edit_state == GEN_EDIT_STATE_DISABLED ?
			PackedScene::GEN_EDIT_STATE_DISABLED :
			PackedScene::GEN_EDIT_STATE_INSTANCE;
	// Maps each original resource to the one this instance uses, so that two nodes sharing a
	// resource still share it afterwards.
	Map<Ref<Resource>, Ref<Resource>> resources_local_to_scene;
	BuildGuard guard;

	// A node reference resolved to the node it names, which may not exist.
	auto resolve = [&](int32_t p_ref) -> Node * {
		const int idx = p_ref & FLAG_MASK;
		if (p_ref & FLAG_NODE_PATH) {
			// Paths start at the root and are followed in the tree as built so far. This reaches
			// nodes that came with a sub-scene and have no record here.
			return node_table[0] && idx < path_count ? node_table[0]->get_node_or_null(node_paths[idx]) : nullptr;
		}
		return node_table[idx];
	};

	for (int i = 0; i < nc; i++) {
		const NodeData &n = nodes[i];

		Node *parent = nullptr;
		if (i > 0) {
			ERR_FAIL_COND_V(n.parent == -1, nullptr);
			if (n.parent & FLAG_NODE_PATH) {
				// A small negative number such as -2 has its high bits set and would otherwise
				// pass for a flagged path.
				ERR_FAIL_COND_V(n.parent < 0, nullptr);
				ERR_FAIL_INDEX_V(n.parent &FLAG_MASK, path_count, nullptr);
			} else {
				ERR_FAIL_INDEX_V(n.parent &FLAG_MASK, nc, nullptr);
			}
			parent = resolve(n.parent);
		} else {
			ERR_FAIL_COND_V(n.parent != -1, nullptr);
		}
		ERR_FAIL_INDEX_V(n.name, sname_count, nullptr);
		const StringName node_name = names[n.name];

		Node *node = nullptr;
		bool created = false;
		// With an inherited scene, the root is that scene's whole tree. Later records of
		// TYPE_FROM_INSTANCE then find their nodes in it by name.
		if (i == 0 && base_scene_idx >= 0) {
			ERR_FAIL_INDEX_V(base_scene_idx, prop_count, nullptr);
			const Ref<PackedScene> sdata = Ref<PackedScene>::from_variant(variants[base_scene_idx]);
			ERR_FAIL_COND_V(!sdata.is_valid(), nullptr);
			node = sdata->instance(sub_state);
			ERR_FAIL_COND_V(!node, nullptr);
			created = true;
			if (p_edit_state != GEN_EDIT_STATE_DISABLED) {
				// pack() reads this state back to tell inherited values from local changes.
				node->set_scene_inherited_state(sdata->get_state());
			}
		} else if (n.instance >= 0) {
			ERR_FAIL_INDEX_V(n.instance &FLAG_MASK, prop_count, nullptr);
			if (n.instance & FLAG_PLACEHOLDER) {
				// For a placeholder the table holds the path of the sub-scene as a string, so the
				// scene itself is not instanced here.
				const String path = variants[n.instance & FLAG_MASK];
				InstancePlaceholder *ip = new_object<InstancePlaceholder>();
				ip->post_initialize();
				ip->set_instance_path(path);
				node = ip;
				node->set_scene_instance_load_placeholder(true);
			} else {
				const Ref<PackedScene> sdata = Ref<PackedScene>::from_variant(variants[n.instance & FLAG_MASK]);
				ERR_FAIL_COND_V(!sdata.is_valid(), nullptr);
				node = sdata->instance(sub_state);
				ERR_FAIL_COND_V(!node, nullptr);
			}
			created = true;
		} else if (n.type == TYPE_FROM_INSTANCE) {
			if (parent) {
				// The node should already be there, brought in by a sub-scene. If the name is
				// gone, node stays null and the record is skipped below.
				for (int j = 0; j < parent->get_child_count(); j++) {
					if (parent->get_child(j)->get_name() == node_name) {
						node = parent->get_child(j);
						break;
					}
				}
			}
		} else {
			ERR_FAIL_INDEX_V(n.type, sname_count, nullptr);
			const StringName type = names[n.type];
			if (ClassDB::is_class_enabled(type)) {
				Object *obj = ClassDB::instance(type);
				node = Object::cast_to<Node>(obj);
				if (!node && obj) {
					free_object(obj);
				}
			}
			if (!node) {
				report_error(FUNCTION_STR, __FILE__, __LINE__,
						vformat("Node %s of type %s cannot be created. A placeholder will be created instead.", String(node_name), String(type)),
						"", ERR_KIND_WARNING);
				const bool record_parent = n.parent >= 0 && n.parent < nc && node_table[n.parent];
				node = new_fallback_node(record_parent ? node_table[n.parent] : nullptr);
			}
			created = true;
		}

		if (!node) {
			node_table[i] = nullptr;
			continue;
		}
		// Only new nodes go to the guard. One found under its parent is already held by the tree
		// and would be freed twice.
		if (created) {
			if (i == 0) {
				guard.root = node;
			} else {
				guard.pending = node;
			}
		}

		for (int j = 0; j < n.properties.size(); j++) {
			const NodeData::Property *nprops = n.properties.ptr();
			ERR_FAIL_INDEX_V(nprops[j].name, sname_count, nullptr);
			ERR_FAIL_INDEX_V(nprops[j].value, prop_count, nullptr);
			const StringName &prop_name = names[nprops[j].name];

			if (prop_name == StringName("script")) {
				// A new script keeps the values of the variables the old one shares with it.
				List<PropertyValue> old_state;
				// Read before the script is set, since the values live in the old script instance.
				// Properties that come later in the record are set after the restore and win over
				// it.
				ScriptInstance *si = node->get_script_instance();
				if (si) {
					List<PropertyInfo> plist;
					si->get_property_list(&plist);
					for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
						Variant v;
						if (si->get(E->get().name, v)) {
							PropertyValue pv;
							pv.name = E->get().name;
							pv.value = v;
							old_state.push_back(pv);
						}
					}
				}
				node->set(prop_name, variants[nprops[j].value]);
				for (const List<PropertyValue>::Element *E = old_state.front(); E; E = E->next()) {
					node->set(E->get().name, E->get().value);
				}
				continue;
			}

			Variant value = variants[nprops[j].value];
			if (value.get_type() == Variant::OBJECT) {
				const Ref<Resource> res = Ref<Resource>::from_variant(value);
				if (res.is_valid() && res->is_local_to_scene()) {
					const Map<Ref<Resource>, Ref<Resource>>::Element *E = resources_local_to_scene.find(res);
					// node_table[0] is filled at the end of the first round, so the root has to
					// stand in for itself here.
					Node *base = i == 0 ? node : node_table[0];
					if (E) {
						value = E->get();
					} else if (p_edit_state == GEN_EDIT_STATE_MAIN) {
						// Editing must change the original, so it maps to itself and value stays
						// as it is. The other states give the node a duplicate.
						resources_local_to_scene[res] = res;
						prepare_for_local_scene(res, base, resources_local_to_scene);
					} else {
						const Ref<Resource> local_dupe = res->duplicate_for_local_scene(base, resources_local_to_scene);
						resources_local_to_scene[res] = local_dupe;
						value = local_dupe;
					}
				}
			} else if (p_edit_state == GEN_EDIT_STATE_INSTANCE) {
				// Arrays and dictionaries are shared by reference. Without a deep copy, a change
				// in one instance would show in the stored state and in other instances.
				value = value.duplicate(true);
			}
			node->set(prop_name, value);
		}

		for (int j = 0; j < n.groups.size(); j++) {
			ERR_FAIL_INDEX_V(n.groups[j], sname_count, nullptr);
			node->add_to_group(names[n.groups[j]], true);
		}

		if (n.instance >= 0 || n.type != TYPE_FROM_INSTANCE || i == 0) {
			if (i > 0) {
				if (parent) {
					parent->_add_child_nocheck(node, node_name);
					// The new node sits last. With three children after adding, index 1 moves it
					// and index 2 is already its place; -1 leaves it at the end.
					if (n.index >= 0 && n.index < parent->get_child_count() - 1) {
						parent->move_child(node, n.index);
					}
				} else {
					guard.stray.push_back(node);
				}
				// Cleared once the parent or the stray list holds the node, or the guard would
				// free it a second time.
				guard.pending = nullptr;
			} else {
				node->_set_name_nocheck(node_name);
			}
		}

		// -1 leaves the owner alone, as for a node that a sub-scene already gave one. pack()
		// writes 0, the root, for nodes the scene owns.
		if (n.owner >= 0) {
			if (n.owner & FLAG_NODE_PATH) {
				ERR_FAIL_INDEX_V(n.owner &FLAG_MASK, path_count, nullptr);
			} else {
				ERR_FAIL_INDEX_V(n.owner &FLAG_MASK, nc, nullptr);
			}
			Node *owner = resolve(n.owner);
			if (owner) {
				node->_set_owner_nocheck(owner);
			}
		}

		node_table[i] = node;
		if (gen_node_path_cache && node_table[0]) {
			// Maps the path from the root to the record index, which lookup_node_by_path() reads
			// when a tree is packed.
			const_cast<SceneState *>(this)->path_cache.set(node_table[0]->get_path_to(node), i);
		}
	}

	for (Map<Ref<Resource>, Ref<Resource>>::Element *E = resources_local_to_scene.front(); E; E = E->next()) {
		E->get()->setup_local_to_scene();
	}

	// Connections wait until all records are built, since either end may be a later record than
	// the other.
	for (int i = 0; i < connections.size(); i++) {
		const ConnectionData &c = connections[i];
		if ((c.from & FLAG_NODE_PATH) && c.from >= 0) {
			ERR_FAIL_INDEX_V(c.from &FLAG_MASK, path_count, nullptr);
		} else {
			ERR_FAIL_INDEX_V(c.from &FLAG_MASK, nc, nullptr);
		}
		if ((c.to & FLAG_NODE_PATH) && c.to >= 0) {
			ERR_FAIL_INDEX_V(c.to &FLAG_MASK, path_count, nullptr);
		} else {
			ERR_FAIL_INDEX_V(c.to &FLAG_MASK, nc, nullptr);
		}
		ERR_FAIL_INDEX_V(c.signal, sname_count, nullptr);
		ERR_FAIL_INDEX_V(c.method, sname_count, nullptr);
		Node *cfrom = resolve(c.from);
		Node *cto = resolve(c.to);
		if (!cfrom || !cto) {
			continue;
		}
		Vector<Variant> binds;
		for (int j = 0; j < c.binds.size(); j++) {
			ERR_FAIL_INDEX_V(c.binds[j], prop_count, nullptr);
			binds.push_back(variants[c.binds[j]]);
		}
		// pack() drops connections without CONNECT_PERSIST, so the flag is added to let them
		// survive the next save.
		cfrom->connect(names[c.signal], cto, names[c.method], binds, CONNECT_PERSIST | c.flags);
	}

	// Nodes whose parent is gone from a changed sub-scene have no place in the tree.
	for (int i = 0; i < guard.stray.size(); i++) {
		free_object(guard.stray[i]);
	}
	// Empties the list so that the guard does not free the same nodes again.
	guard.stray.clear();

	for (int i = 0; i < editable_instances.size(); i++) {
		Node *ei = node_table[0] ? node_table[0]->get_node_or_null(editable_instances[i]) : nullptr;
		if (ei) {
			node_table[0]->set_editable_instance(ei, true);
		}
	}

	return guard.release();
}
