#ifndef ZARVO_SCENE_TREE_H
#define ZARVO_SCENE_TREE_H

// The engine's default main loop. The platform's frame loop drives it once per fixed
// physics step (iteration) and once per frame (idle); it owns the node tree through its
// root Viewport, keeps the index of groups with their cached member order, the queues
// flushed at fixed points of every frame (deferred deletions, unique group calls,
// transform notifications), the one-shot timers scripts create, the screen-stretch
// settings of the root, the current scene and the high-level multiplayer object.
//
// Everything runs on the main thread except queue_delete, which may be called from any
// thread: the tree's recursive mutex guards the deletion queue and nothing else.

#include <atomic>

#include "core/color.h"
#include "core/hash_map.h"
#include "core/intrusive_list.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/vector2.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/set.h"
#include "core/string_name.h"
#include "core/vector.h"

class Array;
class Material;
class MultiplayerAPI;
class NetworkedMultiplayerPeer;
class Node;
class PackedScene;
class Resource;
class Viewport;

// A one-shot timer counted down by the tree once per frame; it emits "timeout" once, when
// its time falls below zero, and the tree forgets it then.
class SceneTreeTimer : public Reference {
	ZARVO_CLASS(SceneTreeTimer, Reference);

	float time_left = 0.0f;
	bool process_in_pause = true;

protected:
	static void register_methods();

public:
	void set_time_left(float p_time) { time_left = p_time; }
	float get_time_left() const { return time_left; }

	void set_pause_mode_process(bool p_process_in_pause) { process_in_pause = p_process_in_pause; }
	bool is_pause_mode_process() const { return process_in_pause; }

	SceneTreeTimer() = default;
};

// The members of a group: a packed list, each member's slot kept in that member's own
// record of the group (Node's), so that finding, adding and removing a member cost O(1)
// without a table (and an allocation per member) of their own. A member registered
// without such a record has its slot in `loose_slots` instead.
// Removing moves the last member into the freed slot; the owner re-sorts before the next
// walk, and calls reindex() after reordering the list through ptrw().
class SceneGroupMembers {
	Vector<Node *> list;
	HashMap<Node *, int> loose_slots;
	StringName name;

	void _store_slot(Node *p_node, int p_slot);

public:
	_FORCE_INLINE_ int size() const { return list.size(); }
	_FORCE_INLINE_ bool empty() const { return list.empty(); }
	_FORCE_INLINE_ Node *const *ptr() const { return list.ptr(); }
	_FORCE_INLINE_ Node **ptrw() { return list.ptrw(); }
	_FORCE_INLINE_ Node *operator[](int p_index) const { return list[p_index]; }
	_FORCE_INLINE_ operator const Vector<Node *> &() const { return list; }

	// The group's name, under which members keep their records; set once, before the
	// first member joins.
	void set_name(const StringName &p_name) { name = p_name; }

	// The member's slot, or -1.
	int find(Node *p_node) const;
	void push_back(Node *p_node);
	// False when p_node is not a member. Changes the order of the others.
	bool erase(Node *p_node);
	void reindex();
};

// The tree's record of one group: its members inside this tree, in the order of the last
// sort. Exists only while it has a member.
struct SceneGroup {
	enum Order {
		ORDER_TREE,
		ORDER_PRIORITY,
	};

	SceneGroupMembers nodes;
	// The order of `nodes` is stale and must be rebuilt before the next use.
	bool changed = false;
	// The order the last sort left `nodes` in. Processing wants priority order and every
	// other walk tree order, so a group sorted one way is re-sorted when used the other
	// way, whatever `changed` says.
	Order order = ORDER_TREE;
};

class SceneTree : public MainLoop {
	ZARVO_CLASS(SceneTree, MainLoop);

public:
	enum GroupCallFlags {
		GROUP_CALL_DEFAULT = 0,
		GROUP_CALL_REVERSE = 1,
		GROUP_CALL_REALTIME = 2,
		GROUP_CALL_UNIQUE = 4,
		// With GROUP_CALL_REALTIME: call every level of the member's script and class.
		GROUP_CALL_MULTILEVEL = 8,
	};

	enum StretchMode {
		STRETCH_MODE_DISABLED = 0,
		STRETCH_MODE_2D = 1,
		STRETCH_MODE_VIEWPORT = 2,
	};

	enum StretchAspect {
		STRETCH_ASPECT_IGNORE = 0,
		STRETCH_ASPECT_KEEP = 1,
		STRETCH_ASPECT_KEEP_WIDTH = 2,
		STRETCH_ASPECT_KEEP_HEIGHT = 3,
		STRETCH_ASPECT_EXPAND = 4,
	};

	typedef void (*IdleCallback)();
	enum {
		MAX_IDLE_CALLBACKS = 256,
	};

	// The notification a node receives when its transform changed.
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 2000,
	};

private:
	// The key of a queued unique call; ordered by the identity of the interned names.
	struct UniqueGroupCall {
		StringName group;
		StringName method;

		bool operator<(const UniqueGroupCall &p_other) const {
			return group == p_other.group ? method < p_other.method : group < p_other.group;
		}
	};

	static SceneTree *singleton;
	static IdleCallback idle_callbacks[MAX_IDLE_CALLBACKS];
	static int idle_callback_count;

	Mutex tree_mutex;
	Viewport *root = nullptr;

	float physics_step_time = 1.0f;
	float idle_step_time = 1.0f;
	bool auto_accept_quit = true;
	bool quit_on_go_back = true;
	bool paused = false;

	Map<StringName, SceneGroup> group_index;
	int call_depth = 0;
	Set<Node *> skip_nodes;
	Map<UniqueGroupCall, Vector<Variant>> unique_calls;
	bool ugc_locked = false;

	bool quit_requested = false;
	bool input_handled = false;
	Size2 last_window_size;

	StringName tree_changed_name = "tree_changed";
	StringName node_added_name = "node_added";
	StringName node_removed_name = "node_removed";
	StringName node_renamed_name = "node_renamed";

	// Interned once: every frame uses them.
	StringName physics_frame_name = "physics_frame";
	StringName idle_frame_name = "idle_frame";
	StringName physics_process_internal_group = "physics_process_internal";
	StringName physics_process_group = "physics_process";
	StringName idle_process_internal_group = "idle_process_internal";
	StringName idle_process_group = "idle_process";
	StringName viewports_group = "_viewports";
	StringName process_picking_name = "_process_picking";
	StringName update_worlds_name = "update_worlds";
	// Every redraw request of a canvas item in the tree queues it.
	StringName canvas_item_update_name = "_update_callback";

	// The pause-aware picking setting as last read, and the settings' change count then
	// (none yet: a count never reached): the physics step reads the store again only after
	// a change.
	bool pause_aware_picking = false;
	uint64_t picking_setting_read_at = UINT64_MAX;

	bool use_font_oversampling = false;
	int64_t physics_frame_count = 0;
	int node_count = 0;

	int stretch_mode = STRETCH_MODE_DISABLED;
	int stretch_aspect = STRETCH_ASPECT_IGNORE;
	int stretch_min_width = 0;
	int stretch_min_height = 0;
	float stretch_shrink = 1.0f;
	// What a headless run would hand to the visual server and the dynamic fonts, which
	// it has neither of: the black bars' margins (left, top, right, bottom) and the
	// font oversampling factor.
	int black_bar_margins[4] = { 0, 0, 0, 0 };
	float font_oversampling = 1.0f;

	List<ObjectID> deletion_queue;
	// Set under tree_mutex by every queueing, cleared by the flush that drains the queue:
	// a frame with nothing queued reads it alone and leaves the lock untaken.
	std::atomic<bool> deletion_pending{ false };
	Node *current_scene = nullptr;

	Color debug_collisions_color;
	Color debug_collision_contact_color;
	Color debug_navigation_color;
	Color debug_navigation_disabled_color;
	int max_debug_contacts = 0;
	// Debug drawing materials and meshes; nothing fills them in a headless run.
	Ref<Resource> debug_resources[4];
	// The material of the collision shapes' debug meshes, made on first request.
	Ref<Material> collision_material;

	List<Ref<SceneTreeTimer>> timer_list;

	Ref<MultiplayerAPI> multiplayer;
	bool multiplayer_poll = true;

	// Nodes join the list `transform_change_list` names, at either end; a flush hands the
	// other list to the joiners and drains the one it took, so each waiting node is
	// reached once.
	IntrusiveList<Node>::List transform_change_lists[2];
	IntrusiveList<Node>::List *transform_change_list = &transform_change_lists[0];
	bool flushing_transform_changes = false;

	void _notify_transform_changes(IntrusiveList<Node>::List &p_pending);
	void _update_root_rect();
	void _set_font_oversampling(float p_ratio);
	void _set_black_bars(int p_left, int p_top, int p_right, int p_bottom);
	void _flush_ugc();
	// Brings the group's member order up to date for a walk in tree order, or in
	// priority order for the processing notifications.
	void _update_group_order(SceneGroup &p_group, bool p_use_priority = false);
	template <class F>
	void _walk_group(const StringName &p_group, bool p_reverse, bool p_use_priority, F p_visit);
	void _detach_root();
	void _timer_pass(float p_delta);
	bool _is_pause_aware_picking();

	// The multiplayer object's connection signals, re-emitted as the tree's own.
	void _network_peer_connected(int p_id);
	void _network_peer_disconnected(int p_id);
	void _connected_to_server();
	void _connection_failed();
	void _server_disconnected();

	PoolIntArray _get_network_connected_peers_bind() const;
	Variant _call_group_flags(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	static SceneTree *get_singleton() { return singleton; }
	static void add_idle_callback(IdleCallback p_callback);
	static int get_idle_callback_count() { return idle_callback_count; }

	// ---- MainLoop ----

	void input_event(const Ref<InputEvent> &p_event) override;
	void input_text(const String &p_text) override;
	void init() override;
	bool iteration(float p_time) override;
	bool idle(float p_time) override;
	void finish() override;
	void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;
	void global_menu_action(const Variant &p_id, const Variant &p_meta) override;
	void list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	// ---- Calls nodes make on their tree ----

	void tree_changed();
	void node_added(Node *p_node);
	void node_removed(Node *p_node);
	void node_renamed(Node *p_node);
	// The enter and exit passes count the nodes inside the tree.
	void node_count_add(int p_delta) { node_count += p_delta; }

	// Registers p_node under the group and returns the group's record; only Node calls
	// these, as it joins and leaves groups while inside the tree or enters and leaves it.
	SceneGroup *add_to_group(const StringName &p_group, Node *p_node);
	void remove_from_group(const StringName &p_group, Node *p_node);
	void mark_group_changed(const StringName &p_group);

	// Nodes whose transform changed join the list, 2D nodes at the front and 3D nodes at
	// the end; each is notified once a flush, in the list's order.
	IntrusiveList<Node>::List &get_transform_change_list() { return *transform_change_list; }
	// The deferred redraw a canvas item queues, interned with the tree.
	const StringName &get_canvas_item_update_name() const { return canvas_item_update_name; }
	void flush_transform_changes();
	void call_idle_callbacks();

	// ---- Tree data ----

	Viewport *get_root() const { return root; }
	float get_physics_step_time() const { return physics_step_time; }
	float get_idle_step_time() const { return idle_step_time; }

	void set_auto_accept_quit(bool p_enable) { auto_accept_quit = p_enable; }
	bool is_auto_accept_quit() const { return auto_accept_quit; }
	void set_quit_on_go_back(bool p_enable) { quit_on_go_back = p_enable; }
	bool is_quit_on_go_back() const { return quit_on_go_back; }

	void set_pause(bool p_enabled);
	bool is_paused() const { return paused; }

	void set_input_as_handled() { input_handled = true; }
	bool is_input_handled() const { return input_handled; }

	int get_node_count() const { return node_count; }
	int64_t get_frame() const { return physics_frame_count; }

	Color get_debug_collisions_color() const { return debug_collisions_color; }
	Color get_debug_collision_contact_color() const { return debug_collision_contact_color; }
	Color get_debug_navigation_color() const { return debug_navigation_color; }
	Color get_debug_navigation_disabled_color() const { return debug_navigation_disabled_color; }
	int get_collision_debug_contact_count() const { return max_debug_contacts; }
	// One unshaded, transparent material in the collision shape colour, shared by every
	// collision shape's debug mesh of this tree.
	Ref<Material> collision_debug_material();

	// Debug drawing does not exist in a headless run: the hints stay off.
	void set_debug_collisions_hint(bool) {}
	bool is_debugging_collisions_hint() const { return false; }
	void set_debug_navigation_hint(bool) {}
	bool is_debugging_navigation_hint() const { return false; }
	void set_edited_scene_root(Node *) {}
	Node *get_edited_scene_root() const { return nullptr; }

	// ---- Groups ----

	bool has_group(const StringName &p_identifier) const;
	Array get_nodes_in_group(const StringName &p_group);
	// Appends the members to p_list, in tree order.
	void get_nodes_in_group(const StringName &p_group, List<Node *> *p_list);

	void call_group_flags(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function,
			const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
			const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void notify_group_flags(uint32_t p_call_flags, const StringName &p_group, int p_notification);
	// Input delivery to a group: members later in tree order first, stopping as soon as
	// the event is handled; members that cannot process while paused are passed over.
	void call_input_group(const StringName &p_group, const StringName &p_method, const Ref<InputEvent> &p_event);
	void set_group_flags(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value);

	void call_group(const StringName &p_group, const StringName &p_function, const Variant &p_arg1 = Variant(),
			const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
			const Variant &p_arg5 = Variant());
	void notify_group(const StringName &p_group, int p_notification);
	void set_group(const StringName &p_group, const String &p_name, const Variant &p_value);

	// The frame loop's delivery of the processing notifications, by priority.
	void notify_processing_group(const StringName &p_group, int p_notification);
	void flush_unique_group_calls();

	// ---- Deletion queue and timers ----

	void queue_delete(Object *p_object);
	void flush_deletion_queue();
	Ref<SceneTreeTimer> create_timer(float p_delay_sec, bool p_process_pause = true);

	// ---- Screen stretch ----

	void set_screen_stretch(int p_mode, int p_aspect, const Size2 &p_minsize, float p_shrink = 1.0f);
	void set_use_font_oversampling(bool p_oversampling);
	bool is_using_font_oversampling() const { return use_font_oversampling; }
	int get_stretch_mode() const { return stretch_mode; }
	int get_stretch_aspect() const { return stretch_aspect; }
	Size2 get_stretch_min_size() const { return Size2(float(stretch_min_width), float(stretch_min_height)); }
	float get_stretch_shrink() const { return stretch_shrink; }
	int get_black_bar_margin(int p_side) const { return p_side >= 0 && p_side < 4 ? black_bar_margins[p_side] : 0; }
	float get_font_oversampling() const { return font_oversampling; }

	// ---- Scenes and quitting ----

	void set_current_scene(Node *p_scene);
	Node *get_current_scene() const { return current_scene; }
	Error change_scene(const String &p_path);
	Error change_scene_to(const Ref<PackedScene> &p_scene);
	Error reload_current_scene();
	// The deferred half of a scene change.
	void _change_scene(Node *p_to);
	void quit(int p_exit_code = -1);
	bool is_quit_requested() const { return quit_requested; }

	// ---- Multiplayer ----

	void set_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer);
	Ref<MultiplayerAPI> get_multiplayer() const;
	void set_multiplayer_poll_enabled(bool p_enabled) { multiplayer_poll = p_enabled; }
	bool is_multiplayer_poll_enabled() const { return multiplayer_poll; }

	void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer);
	Ref<NetworkedMultiplayerPeer> get_network_peer() const;
	bool is_network_server() const;
	bool has_network_peer() const;
	Vector<int> get_network_connected_peers() const;
	int get_network_unique_id() const;
	int get_rpc_sender_id() const;
	void set_refuse_new_network_connections(bool p_refuse);
	bool is_refusing_new_network_connections() const;

	SceneTree();
	~SceneTree() override;
};

#endif // ZARVO_SCENE_TREE_H
