#ifndef ZARVO_NODE_H
#define ZARVO_NODE_H

// The element of every scene: a named object with one parent, an ordered list of owned
// children, an optional owner (the root of the saved scene it belongs to), group
// memberships and per-frame processing switches.
//
// A node belongs to at most one SceneTree: it is inside the tree when its topmost ancestor
// is the root a tree has attached to itself. Detached subtrees are plain data and can be
// built, reshaped and freed without a tree. Everything here runs on the main thread,
// except queue_delete, which only touches the tree's locked deletion queue.
//
// A node's child list is walked with its `blocked` counter raised; while it is raised,
// add_child, remove_child and move_child on that node refuse and change nothing, so that
// no walk ever sees its list change under it.

#include <atomic>

#include "core/list.h"
#include "core/map.h"
#include "core/node_path.h"
#include "core/object.h"
#include "core/os/main_loop.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/vector.h"

class Array;
class MultiplayerAPI;
class Resource;
class SceneState;
class SceneTree;
class Viewport;
struct SceneGroup;

class Node : public Object {
	ZARVO_CLASS(Node, Object);

public:
	enum PauseMode : int {
		PAUSE_MODE_INHERIT = 0,
		PAUSE_MODE_STOP = 1,
		PAUSE_MODE_PROCESS = 2,
	};

	enum DuplicateFlags {
		DUPLICATE_SIGNALS = 1,
		DUPLICATE_GROUPS = 2,
		DUPLICATE_SCRIPTS = 4,
		DUPLICATE_USE_INSTANCING = 8,
	};

	enum {
		// 0 and 1 are Object's.
		NOTIFICATION_ENTER_TREE = 10,
		NOTIFICATION_EXIT_TREE = 11,
		NOTIFICATION_MOVED_IN_PARENT = 12,
		NOTIFICATION_READY = 13,
		NOTIFICATION_PAUSED = 14,
		NOTIFICATION_UNPAUSED = 15,
		NOTIFICATION_PHYSICS_PROCESS = 16,
		NOTIFICATION_PROCESS = 17,
		NOTIFICATION_PARENTED = 18,
		NOTIFICATION_UNPARENTED = 19,
		NOTIFICATION_INSTANCED = 20,
		NOTIFICATION_DRAG_BEGIN = 21,
		NOTIFICATION_DRAG_END = 22,
		NOTIFICATION_PATH_CHANGED = 23,
		// There is no 24.
		NOTIFICATION_INTERNAL_PROCESS = 25,
		NOTIFICATION_INTERNAL_PHYSICS_PROCESS = 26,
		NOTIFICATION_POST_ENTER_TREE = 27,

		// Relayed by the tree from the platform to every node.
		NOTIFICATION_WM_MOUSE_ENTER = MainLoop::NOTIFICATION_WM_MOUSE_ENTER,
		NOTIFICATION_WM_MOUSE_EXIT = MainLoop::NOTIFICATION_WM_MOUSE_EXIT,
		NOTIFICATION_WM_FOCUS_IN = MainLoop::NOTIFICATION_WM_FOCUS_IN,
		NOTIFICATION_WM_FOCUS_OUT = MainLoop::NOTIFICATION_WM_FOCUS_OUT,
		NOTIFICATION_WM_QUIT_REQUEST = MainLoop::NOTIFICATION_WM_QUIT_REQUEST,
		NOTIFICATION_WM_GO_BACK_REQUEST = MainLoop::NOTIFICATION_WM_GO_BACK_REQUEST,
		NOTIFICATION_WM_UNFOCUS_REQUEST = MainLoop::NOTIFICATION_WM_UNFOCUS_REQUEST,
		NOTIFICATION_OS_MEMORY_WARNING = MainLoop::NOTIFICATION_OS_MEMORY_WARNING,
		NOTIFICATION_TRANSLATION_CHANGED = MainLoop::NOTIFICATION_TRANSLATION_CHANGED,
		NOTIFICATION_WM_ABOUT = MainLoop::NOTIFICATION_WM_ABOUT,
		NOTIFICATION_CRASH = MainLoop::NOTIFICATION_CRASH,
		NOTIFICATION_OS_IME_UPDATE = MainLoop::NOTIFICATION_OS_IME_UPDATE,
		NOTIFICATION_APP_RESUMED = MainLoop::NOTIFICATION_APP_RESUMED,
		NOTIFICATION_APP_PAUSED = MainLoop::NOTIFICATION_APP_PAUSED,
	};

	// One group of a node, as scene packing and duplication read them.
	struct GroupInfo {
		StringName name;
		bool persistent = false;
	};

	// Process-wide count of nodes that exist and are not inside a tree. Nodes are made and
	// freed on any thread (a scene loaded in the background), so the count is atomic.
	static std::atomic<int> orphan_node_count;
	static inline uint64_t shape_changes = 1;

	// Numbers the fast unique names. 0 (refusing every increment) until the scene types
	// are registered, which initialises it to 1.
	static void init_node_hrcr();
	static void finish_node_hrcr();

private:
	struct GroupMembership {
		StringName name;
		// The tree's record of the group while the node is inside a tree, else null.
		SceneGroup *group = nullptr;
		// The node's place in that record's member list, kept by the record; -1 when not
		// listed.
		int slot = -1;
		bool persistent = false;
	};

	// The node's groups, ordered by their name records (the order the node lists them in).
	// Up to two, the processing groups most nodes are in, are held in the node itself, so
	// that joining them allocates nothing and a tree's nodes lie close together; a third
	// moves them all to a block of their own. Entries move on every insertion and removal:
	// a pointer to one holds only until the list next changes.
	class GroupList {
		static constexpr uint32_t OWN = 2;
		GroupMembership own[OWN];
		GroupMembership *block = nullptr;
		uint32_t count = 0;
		uint32_t capacity = OWN;

	public:
		GroupList() = default;
		GroupList(const GroupList &) = delete;
		GroupList &operator=(const GroupList &) = delete;
		~GroupList() { clear(); }

		_FORCE_INLINE_ GroupMembership *begin() { return block ? block : own; }
		_FORCE_INLINE_ GroupMembership *end() { return begin() + count; }
		_FORCE_INLINE_ const GroupMembership *begin() const { return block ? block : own; }
		_FORCE_INLINE_ const GroupMembership *end() const { return begin() + count; }
		_FORCE_INLINE_ int size() const { return int(count); }
		_FORCE_INLINE_ bool empty() const { return count == 0; }

		GroupMembership *find(const StringName &p_name) {
			GroupMembership *first = begin();
			int left = size();
			// Halved while long (the entries are in order), then scanned.
			while (left > 8) {
				const int half = left / 2;
				if (first[half].name < p_name) {
					first += half + 1;
					left -= half + 1;
				} else {
					left = half + 1;
				}
			}
			for (GroupMembership *E = first, *last = first + left; E != last; ++E) {
				if (E->name == p_name) {
					return E;
				}
			}
			return nullptr;
		}
		bool has(const StringName &p_name) const { return const_cast<GroupList *>(this)->find(p_name) != nullptr; }
		// p_name must not be in the list yet.
		GroupMembership *insert(const StringName &p_name, bool p_persistent);
		// p_entry must be one of the list's.
		void erase(GroupMembership *p_entry);
		void clear();
	};

	struct ChildNameIndex;

	// Field names are part of the reported condition texts: keep them.
	struct Data {
		// What a processing pass reads of a node when it must ask the node itself (a
		// paused tree, a group whose members changed) comes first, in one cache line:
		// the tree, the pause state, the priority and the processing switches.
		SceneTree *tree = nullptr;
		Node *pause_source = nullptr;
		PauseMode pause_mode = PAUSE_MODE_INHERIT;
		int process_priority = 0;
		bool inside_tree = false;
		bool physics_processing = false;
		bool processing = false;
		bool physics_processing_internal = false;
		bool processing_internal = false;

		String filename;

		Node *parent = nullptr;
		Node *owner = nullptr;
		Vector<Node *> children;
		int index_in_parent = -1;
		int depth = -1;
		int blocked = 0;
		StringName name;
		// How many of the children bear each name, kept once a node has many children, so
		// that a child's name is checked without a walk over all its siblings.
		mutable ChildNameIndex *child_names = nullptr;
		bool ready_propagated = false;
		// Set while the node runs its own exit steps: a child added then stays outside the
		// tree the node is leaving.
		bool exiting = false;
		// Set once Node's own part of the exit notification ran; a node freed by an exit
		// handler before that still has that bookkeeping done.
		bool exit_notified = false;
		bool ready_pending = true;
		Viewport *viewport = nullptr;

		GroupList grouped;
		List<Node *>::Element *owner_link = nullptr;
		List<Node *> owned_nodes;

		int network_master = 1;
		Ref<MultiplayerAPI> custom_multiplayer;
		Map<StringName, int> rpc_method_modes;
		Map<StringName, int> rpc_property_modes;

		bool processing_input = false;
		bool processing_unhandled_input = false;
		bool processing_unhandled_key_input = false;

		bool created_by_parent = false;
		bool constructing = true;
		bool load_as_placeholder = false;
		bool display_folded = false;
		bool instance_editable = false;

		// The state this node's scene was instanced from, and the one its scene inherits
		// (both set only by instancing in the editing states).
		Ref<SceneState> instance_state;
		Ref<SceneState> inherited_state;

		// Owned; the absolute path while inside the tree, built on first use.
		mutable NodePath *cached_path = nullptr;
		// Owned; the calls queue_deferred_call kept for the node's entry into the tree.
		Vector<StringName> *held_calls = nullptr;
	} data;

	// The scene instancer names, parents and owns nodes without the checks of the public
	// forms: the names come from a scene that was valid when it was saved.
	friend class SceneState;

	void _propagate_pause_source(Node *p_source);
	void _clear_foreign_owners(Node *p_root);
	// Each processing switch is a flag and the group that carries it; flipping one moves
	// the node in or out of that group.
	void _switch_process_group(bool &r_flag, bool p_enable, const char *p_group);
	void _switch_input_group(bool &r_flag, bool p_enable, const char *p_prefix);
	// Joins (or leaves) the viewport groups of every input switch that is on.
	void _update_input_groups(bool p_join);
	void _put_in_input_group(const char *p_prefix, bool p_in);
	StringName _input_group_name(const char *p_prefix) const;
	void _add_child_nocheck(Node *p_child, const StringName &p_name);
	void _remove_child(Node *p_child, bool p_freeing);
	// The tree's side of leaving it, after the exit callbacks.
	void _finish_leaving_tree();
	String _unique_readable_name(const Node *p_child, const String &p_name) const;
	bool _child_name_exists(const Node *p_child, const StringName &p_name) const;
	// Whether p_child is in this node's list of children (and so counted by its name).
	bool _lists_child(const Node *p_child) const;
	// Keeps the name index, when there is one, in step with a listed child's name.
	void _count_child_name(const StringName &p_name, int p_delta);
	void _rename_listed_child(Node *p_child, const StringName &p_name);
	void _free_subtree_children();
	void _duplicate_signals(const Node *p_original, Node *p_copy) const;

protected:
	static void register_methods();
	// Every processing node gets two processing notifications a frame, and all they do
	// here is call the script: a node without one answers them inline.
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS || p_what == NOTIFICATION_PHYSICS_PROCESS) {
			if (get_script_instance()) {
				_call_script_process(p_what);
			}
			return;
		}
		_node_notification(p_what);
	}
	void _node_notification(int p_what);
	// The script's "_process" or "_physics_process" with the step: a function of its own,
	// apart from the large handler of every other notification.
	void _call_script_process(int p_what);

	// The root of a tree is its tree's: a script ends the game with quit() instead.
	bool _refuses_free_by_script() override;
	// Whether p_match holds for this node or one of its branch, walked without recursion.
	bool _any_in_branch(bool (*p_match)(const Node *p_node, int p_context), int p_context) const;

	// Called by add_child after the child is linked and has entered the tree.
	virtual void child_added_notify(Node *p_child);
	// Called by remove_child after the child left the tree, before it is unlinked.
	virtual void child_removed_notify(Node *p_child);
	// Called by move_child after the new positions are stored.
	virtual void child_moved_notify(Node *p_child);

	// Makes the child's name unique among this node's children, by the fast scheme
	// ("@name@N") or, when p_legible, the readable one ("Name2").
	void _validate_child_name(Node *p_child, bool p_legible = false);

	// The script-facing forms.
	Array _get_node_and_resource(const NodePath &p_path);
	// "propagate_notification" as scripts call it: refused, with one report, when the number
	// is one of the engine's own lifecycle notifications for any node of the branch.
	void _propagate_notification_bind(int p_notification);
	Variant _rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	NodePath _get_import_path() const { return NodePath(); }
	void _set_import_path(const NodePath &) {}

public:
	// A count that moves whenever any node's children, name or place in a tree, or a canvas
	// item's top-level flag changes. A result derived from those alone and kept with the
	// count it was made at stays right while the count has not moved; it is never 0.
	static uint64_t get_shape_changes() { return __atomic_load_n(&shape_changes, __ATOMIC_RELAXED); }
	static void note_shape_change() { __atomic_fetch_add(&shape_changes, 1, __ATOMIC_RELAXED); }

	// A text shown to designers about a misconfigured node; empty when all is well.
	virtual String get_configuration_warning() const;

	// Also while this node or one in its branch walks its children, and while the engine
	// works on a node in the branch: freeing the branch would destroy that node too.
	bool is_busy() const override;

	// ---- Tree shape ----

	void add_child(Node *p_child, bool p_legible_unique_name = false);
	// Queues the node's method p_method for the main thread's next flush, as call_deferred
	// does. A node outside the tree changed on another thread (a level built on a loading
	// thread) keeps the call instead, once, and queues it when it enters the tree, on the
	// main thread: queued at once, the flush would run it on the main thread while the
	// loading thread still builds the node, or after that thread freed it.
	void queue_deferred_call(const StringName &p_method);
	void add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name = false);
	void remove_child(Node *p_child);
	void move_child(Node *p_child, int p_pos);
	void raise();
	void remove_and_skip();

	int get_child_count() const { return data.children.size(); }
	Node *get_child(int p_index) const;
	// The child at p_index, or null past the ends, without a report.
	_FORCE_INLINE_ Node *child_or_null(int p_index) const {
		return p_index >= 0 && p_index < data.children.size() ? data.children[p_index] : nullptr;
	}
	Array get_children() const;
	int get_index() const { return data.index_in_parent; }
	int get_position_in_parent() const { return data.index_in_parent; }
	Node *get_parent() const { return data.parent; }
	bool is_a_parent_of(const Node *p_node) const;
	// Whether this node comes after p_node in a depth-first pre-order walk of the tree.
	bool is_greater_than(const Node *p_node) const;

	void set_owner(Node *p_owner);
	Node *get_owner() const { return data.owner; }
	// The scene instancer's form: no ancestor test.
	void _set_owner_nocheck(Node *p_owner);

	bool is_inside_tree() const { return data.inside_tree; }
	SceneTree *get_tree() const;
	Viewport *get_viewport() const { return data.viewport; }

	void set_filename(const String &p_filename) { data.filename = p_filename; }
	String get_filename() const { return data.filename; }
	void request_ready() { data.ready_pending = true; }

	void set_display_folded(bool p_folded) { data.display_folded = p_folded; }
	bool is_displayed_folded() const { return data.display_folded; }
	void set_scene_instance_load_placeholder(bool p_enable) { data.load_as_placeholder = p_enable; }
	bool get_scene_instance_load_placeholder() const { return data.load_as_placeholder; }
	// Marks a descendant, the root of an instanced sub-scene, as open for editing: its own
	// nodes are then packed with this node's scene.
	void set_editable_instance(Node *p_node, bool p_editable);
	bool is_editable_instance(const Node *p_node) const;
	void set_scene_instance_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_instance_state() const;
	Ref<SceneState> get_instance_state() const;
	void set_scene_inherited_state(const Ref<SceneState> &p_state);
	Ref<SceneState> get_scene_inherited_state() const;
	Ref<SceneState> get_inherited_state() const;
	bool is_created_by_parent() const { return data.created_by_parent; }

	// Kept for scene files and scripts; they do nothing here.
	void update_configuration_warning() {}
	void print_stray_nodes() {}

	// ---- Names and paths ----

	void set_name(const String &p_name);
	StringName get_name() const { return data.name; }
	// The name itself, for comparing it where a copy's reference counting would dominate.
	_FORCE_INLINE_ const StringName &name_ref() const { return data.name; }
	// Sets the name as it is: no validation, no uniqueness, no rename notification.
	void _set_name_nocheck(const StringName &p_name);
	// p_node itself when it is this node, else the first node on p_node's chain of parents
	// (itself included) that is this node or one of its ancestors; null when none is.
	Node *find_common_ancestor(const Node *p_node) const;
	NodePath get_path() const;
	NodePath get_path_to(const Node *p_node) const;
	Node *get_node_or_null(const NodePath &p_path) const;
	Node *get_node(const NodePath &p_path) const;
	bool has_node(const NodePath &p_path) const;
	Node *find_node(const String &p_mask, bool p_recursive = true, bool p_owned = true) const;
	Node *find_parent(const String &p_mask) const;
	// The node at the path, the last resource its sub-names reach (r_res) and the
	// sub-names left over for properties (r_leftover).
	Node *get_node_and_resource(const NodePath &p_path, Ref<Resource> &r_res, Vector<StringName> &r_leftover,
			bool p_last_is_property = true) const;
	bool has_node_and_resource(const NodePath &p_path) const;
	void print_tree();
	void print_tree_pretty();
	void print_tree_pretty_step(const String &p_prefix, bool p_last);

	// ---- Lifecycle ----

	// Moves the subtree from its tree (or none) to p_tree (or none).
	void move_to_tree(SceneTree *p_tree);
	void enter_tree_pass();
	void ready_pass();
	void exit_tree_pass();
	void after_exit_pass();
	void propagate_notification(int p_notification);
	void propagate_call(const StringName &p_method, const Array &p_args, bool p_parent_first = false);
	void propagate_call(const StringName &p_method);

	// Schedules the node to be freed by its tree at the end of the frame.
	void queue_delete();

	// ---- Processing and pausing ----

	void set_process(bool p_enable);
	bool is_processing() const { return data.processing; }
	void set_physics_process(bool p_enable);
	bool is_physics_processing() const { return data.physics_processing; }
	void set_process_internal(bool p_enable);
	bool is_processing_internal() const { return data.processing_internal; }
	void set_physics_process_internal(bool p_enable);
	bool is_physics_processing_internal() const { return data.physics_processing_internal; }
	void set_process_input(bool p_enable);
	bool is_processing_input() const { return data.processing_input; }
	void set_process_unhandled_input(bool p_enable);
	bool is_processing_unhandled_input() const { return data.processing_unhandled_input; }
	void set_process_unhandled_key_input(bool p_enable);
	bool is_processing_unhandled_key_input() const { return data.processing_unhandled_key_input; }
	void set_process_priority(int p_priority);
	int get_process_priority() const { return data.process_priority; }
	float get_process_delta_time() const;
	float get_physics_process_delta_time() const;
	void set_pause_mode(int p_mode);
	int get_pause_mode() const { return data.pause_mode; }
	Node *get_pause_source() const { return data.pause_source; }
	bool can_process() const;
	// The switch that lets the node receive a processing notification; true for any
	// other notification.
	_FORCE_INLINE_ bool is_switched_on_for(int p_notification) const {
		switch (p_notification) {
			case NOTIFICATION_INTERNAL_PROCESS:
				return data.processing_internal;
			case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
				return data.physics_processing_internal;
			case NOTIFICATION_PHYSICS_PROCESS:
				return data.physics_processing;
			case NOTIFICATION_PROCESS:
				return data.processing;
			default:
				return true;
		}
	}
	// The tree the node is in, null outside one; without the report get_tree makes.
	_FORCE_INLINE_ SceneTree *get_tree_if_any() const { return data.tree; }
	// ---- Duplication and replacement ----

	// A detached copy of the subtree; with DUPLICATE_SIGNALS also its persistent
	// connections, re-targeted inside the copy. Null on failure.
	Node *duplicate(int p_flags = DUPLICATE_SIGNALS | DUPLICATE_GROUPS | DUPLICATE_SCRIPTS | DUPLICATE_USE_INSTANCING) const;
	// The recursive copy, without the connections.
	Node *_duplicate(int p_flags) const;
	// Puts p_node in this node's place; this node ends detached and unfreed, keeping only the
	// children its own constructor made.
	void replace_by(Node *p_node, bool p_keep_data = false);

	// Suggests, for the first argument of "has_node" and "get_node", the quoted paths of
	// this node and of the owned nodes below it.
	void list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;
	// Appends the quoted path from p_base of p_node and of its subtree, depth-first; a node
	// without an owner (other than p_base) is left out together with its subtree.
	static void collect_node_path_options(const Node *p_base, const Node *p_node, List<String> *r_options);

	// ---- Groups ----

	void add_to_group(const StringName &p_identifier, bool p_persistent = false);
	void remove_from_group(const StringName &p_identifier);
	bool is_in_group(const StringName &p_identifier) const { return data.grouped.has(p_identifier); }
	// Where the tree's member list of the group keeps this node's place: in the node's own
	// record of the group. Null when the node has none.
	int *_group_slot(const StringName &p_group);
	void list_groups(List<GroupInfo> *p_groups) const;
	Array get_groups() const;

	// ---- Network hooks ----

	void set_network_master(int p_peer_id, bool p_recursive = true);
	int get_network_master() const { return data.network_master; }
	bool is_network_master() const;
	// The node's own multiplayer API when it has one, else its tree's (null outside a tree).
	Ref<MultiplayerAPI> get_multiplayer() const;
	Ref<MultiplayerAPI> get_custom_multiplayer() const;
	void set_custom_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer);
	// A mode of RPC_MODE_DISABLED (0) erases the entry.
	void rpc_config(const StringName &p_method, int p_mode);
	void rset_config(const StringName &p_property, int p_mode);
	// The mode configured for the name; false when none is.
	bool get_rpc_method_mode(const StringName &p_method, int *r_mode) const;
	bool get_rpc_property_mode(const StringName &p_property, int *r_mode) const;
	// Peer 0 addresses every peer, a negative id every peer but that one.
	void rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount);
	void rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value);
	void rset(const StringName &p_property, const Variant &p_value) { rsetp(0, false, p_property, p_value); }
	void rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
		rsetp(p_peer_id, false, p_property, p_value);
	}
	void rset_unreliable(const StringName &p_property, const Variant &p_value) { rsetp(0, true, p_property, p_value); }
	void rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
		rsetp(p_peer_id, true, p_property, p_value);
	}

	// The editor's note on the node, kept in its metadata.
	void _set_editor_description(const String &p_description);
	String _get_editor_description() const;

	Node();
	~Node() override;
};

#endif // ZARVO_NODE_H
