#ifndef ZARVO_PACKED_SCENE_H
#define ZARVO_PACKED_SCENE_H

// A saved node tree and the resource that holds it.
//
// SceneState is the compiled form of one scene: node records in tree order (parents
// before children), persistent signal connections, and four shared tables (names,
// values, node paths, editable-instance paths) into which the records point by index.
// It is filled in one pass by the text reader, the bundle setter or the packer, and
// then only read: by the text writer, the bundle getter, the queries and instancing.
//
// PackedScene is the resource form: it owns one SceneState, stores it through the one
// dictionary property "_bundled" in the binary format, and instances it into nodes.
//
// Records come from files, so nothing that reads them trusts an index: the bundle setter
// refuses a bundle whose records overrun their arrays or point outside their tables, and
// the queries and instancing check every index they follow.

#include "core/hash_map.h"
#include "core/map.h"
#include "core/node_path.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/string_name.h"
#include "core/vector.h"

class Dictionary;
class Node;
class PackedScene;

class SceneState : public Reference {
	ZARVO_CLASS(SceneState, Reference);

public:
	enum {
		// In node references (parent, owner, connection ends): the low 24 bits index
		// node_paths instead of the records.
		FLAG_NODE_PATH = 1 << 30,
		// In `instance`: the value is the path of a scene a placeholder loads later.
		FLAG_PLACEHOLDER = 1 << 30,
		FLAG_MASK = (1 << 24) - 1,
		// In `type`: the node exists inside an instanced or inherited scene.
		TYPE_FROM_INSTANCE = 0x7FFFFFFF,
		// The packer's marker for a parent without a record; never stored.
		PARENT_NOT_SAVED = 0x7FFFFFFF,
	};

	enum GenEditState : int {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

	// Sub-scenes instanced inside sub-scenes deeper than this fail the instance: a scene
	// that contains itself would otherwise recurse until the stack runs out.
	static constexpr int MAX_INSTANCE_DEPTH = 64;

	struct NodeData {
		struct Property {
			int32_t name = 0;
			int32_t value = 0;
		};

		int32_t parent = -1;
		int32_t owner = -1;
		int32_t type = TYPE_FROM_INSTANCE;
		int32_t name = -1;
		int32_t instance = -1;
		int32_t index = -1;
		Vector<Property> properties;
		Vector<int32_t> groups;
	};

	struct ConnectionData {
		int32_t from = 0;
		int32_t to = 0;
		int32_t signal = 0;
		int32_t method = 0;
		int32_t flags = 0;
		Vector<int32_t> binds;
	};

private:
	Vector<StringName> names;
	Vector<Variant> variants;
	Vector<NodePath> node_paths;
	Vector<NodePath> editable_instances;
	HashMap<NodePath, int32_t> path_cache;
	Map<int32_t, int32_t> base_node_remap;
	int32_t base_scene_idx = -1;
	Vector<NodeData> nodes;
	Vector<ConnectionData> connections;
	String path;
	uint64_t last_modified_time = 0;

	// The packer's working tables, alive for one pack call.
	struct PackContext;

	Ref<SceneState> _get_base_scene_state() const;
	bool _is_root_like(int32_t p_parent) const { return uint32_t(p_parent) >= uint32_t(PARENT_NOT_SAVED); }
	// The path of a node reference (record index or node_paths index); empty when it
	// points nowhere.
	NodePath _reference_path(int32_t p_ref) const;
	NodePath _node_path_unchecked(int p_idx, bool p_for_parent) const;
	StringName _name_at(int32_t p_idx) const;

	Error _pack_node(Node *p_owner, Node *p_node, int p_parent_idx, PackContext &p_context);
	Error _parse_connections(Node *p_owner, Node *p_node, PackContext &p_context);

	Node *_instance(GenEditState p_edit_state) const;

protected:
	static void register_methods();

public:
	// ---- Building (text reader, bundle setter, packer); duplicates are the caller's ----

	int add_name(const StringName &p_name);
	int add_value(const Variant &p_value);
	// The index with FLAG_NODE_PATH set, ready to be stored as a node reference.
	int add_node_path(const NodePath &p_path);
	int add_node(int p_parent, int p_owner, int p_type, int p_name, int p_instance, int p_index);
	void add_node_property(int p_node, int p_name, int p_value);
	// The same for a node's whole run of properties, appended in order with one growth of
	// its list; a pair with an index out of range is reported and left out.
	void add_node_properties(int p_node, const NodeData::Property *p_properties, int p_count);
	// Takes away every node's "script" property that a file loaded from p_file may not set
	// (see ResourceLoader::may_set_from_untrusted): such a node is made without it.
	void drop_refused_scripts(const String &p_file, const Set<ObjectID> &p_made_by_file);
	void add_node_group(int p_node, int p_group);
	void set_base_scene(int p_idx);
	void add_connection(int p_from, int p_to, int p_signal, int p_method, int p_flags, const Vector<int> &p_binds);
	void add_editable_instance(const NodePath &p_path);

	// Empties every table but base_node_remap, the path and the modified time.
	void clear();
	void reset_tables() { clear(); }

	// ---- Queries (read-only; a bad index is reported and answered with a neutral value) ----

	int get_node_count() const { return nodes.size(); }
	StringName get_node_type(int p_idx) const;
	StringName get_node_name(int p_idx) const;
	NodePath get_node_path(int p_idx, bool p_for_parent = false) const;
	NodePath get_node_owner_path(int p_idx) const;
	bool is_node_instance_placeholder(int p_idx) const;
	String get_node_instance_placeholder(int p_idx) const;
	Ref<PackedScene> get_node_instance(int p_idx) const;
	PoolStringArray get_node_groups(int p_idx) const;
	int get_node_index(int p_idx) const;
	int get_node_property_count(int p_idx) const;
	StringName get_node_property_name(int p_idx, int p_prop) const;
	Variant get_node_property_value(int p_idx, int p_prop) const;

	int get_connection_count() const { return connections.size(); }
	NodePath get_connection_source(int p_idx) const;
	StringName get_connection_signal(int p_idx) const;
	NodePath get_connection_target(int p_idx) const;
	StringName get_connection_method(int p_idx) const;
	int get_connection_flags(int p_idx) const;
	Array get_connection_binds(int p_idx) const;

	// ---- Lookups in this state and its base states, for packing ----

	int lookup_node_by_path(const NodePath &p_path);
	Variant get_property_value(int p_node, const StringName &p_property, bool &r_found) const;
	bool is_node_in_group(int p_node, const StringName &p_group) const;
	bool is_connection(int p_node, const StringName &p_signal, int p_to_node, const StringName &p_to_method) const;
	bool has_path_connection(const NodePath &p_node_from, const StringName &p_signal, const NodePath &p_node_to,
			const StringName &p_method) const;

	// ---- Packing, bundles, instancing ----

	Error pack(Node *p_scene);

	Dictionary get_scene_bundle() const;
	// Refuses (with a report, the state unchanged) a bundle that is malformed.
	void set_bundled_scene(const Dictionary &p_dictionary);

	bool can_instance() const { return nodes.size() > 0; }
	Node *instance(GenEditState p_edit_state) const;

	// Direct table access for the writer and the tests.
	const Vector<StringName> &get_names() const { return names; }
	const Vector<Variant> &get_variants() const { return variants; }
	const Vector<NodePath> &get_node_paths() const { return node_paths; }
	const Vector<NodePath> &get_editable_instances() const { return editable_instances; }
	const Vector<NodeData> &get_nodes() const { return nodes; }
	const Vector<ConnectionData> &get_connections() const { return connections; }
	int get_base_scene() const { return base_scene_idx; }
	const HashMap<NodePath, int32_t> &get_path_cache() const { return path_cache; }
	void set_path_cache_entry(const NodePath &p_path, int p_idx) { path_cache.set(p_path, p_idx); }

	void set_path(const String &p_path) { path = p_path; }
	String get_path() const { return path; }
	virtual void set_last_modified_time(uint64_t p_time) { last_modified_time = p_time; }
	uint64_t get_last_modified_time() const { return last_modified_time; }

	SceneState() = default;
};

class PackedScene : public Resource {
	ZARVO_CLASS(PackedScene, Resource);

	Ref<SceneState> state;

	// The script-facing forms.
	Node *_instance_bind(int p_edit_state) const { return instance(GenEditState(p_edit_state)); }
	bool _can_instance_bind() const { return can_instance(); }

protected:
	static void register_methods();

public:
	enum GenEditState : int {
		GEN_EDIT_STATE_DISABLED,
		GEN_EDIT_STATE_INSTANCE,
		GEN_EDIT_STATE_MAIN,
	};

	// Binary scene files are "scn" files.
	static void register_base_extension();

	Error pack(Node *p_scene);
	// The root of a new, detached copy of the scene; null, with a report, when the scene
	// cannot be instanced. Virtual, so that a scene made by code can build its own tree.
	virtual Node *instance(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;
	bool can_instance() const;

	void _set_bundled_scene(const Dictionary &p_dictionary);
	Dictionary _get_bundled_scene() const;

	Ref<SceneState> get_state() const { return state; }

	void drop_refused_scripts(const String &p_file, const Set<ObjectID> &p_made_by_file) override;

	// Mirrors the path into the state before the resource takes it.
	void set_path(const String &p_path, bool p_take_over = false) override;
	String base_extension() const override { return "scn"; }

	PackedScene();
};

#endif // ZARVO_PACKED_SCENE_H
