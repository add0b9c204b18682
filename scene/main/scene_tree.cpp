#include "scene/main/scene_tree.h"

#include <cmath>
#include <vector>

#include "core/array.h"
#include "core/class_db.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/resource_loader.h"
#include "core/math/saturating_int.h"
#include "core/message_queue.h"
#include "core/os/thread.h"
#include "core/os/dir_access.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/pool_arrays.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "core/sort_array.h"
#include "core/translation.h"
#include "scene/main/node.h"
#include "scene/main/viewport.h"
#include "scene/resources/environment.h"
#include "scene/resources/material.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/world.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

SceneTree *SceneTree::singleton = nullptr;
SceneTree::IdleCallback SceneTree::idle_callbacks[SceneTree::MAX_IDLE_CALLBACKS] = {};
int SceneTree::idle_callback_count = 0;

namespace {

// Settings are read through the store when there is one; a tree built without a store
// (a tool that only wants a node tree) runs on the defaults.
Variant define_setting(const String &p_name, const Variant &p_default, bool p_restart_if_changed = false) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return p_default;
	}
	return settings->define_setting_default(p_name, p_default, p_restart_if_changed);
}

void give_setting_hint(const String &p_name, Variant::Type p_type, PropertyHint p_hint, const String &p_hint_string) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return;
	}
	settings->set_custom_property_info(p_name, PropertyInfo(p_type, p_name, p_hint, p_hint_string));
}

// Nil for a setting nobody declared (start-up declares some of those the tree reads).
Variant read_setting(const String &p_name) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings && settings->has_setting(p_name) ? settings->get_setting(p_name) : Variant();
}

void flush_message_queue() {
	if (MessageQueue::get_singleton()) {
		MessageQueue::get_singleton()->flush();
	}
}

// A counted object as a value that keeps it alive; Nil for an empty handle.
template <class T>
Variant counted_value(const Ref<T> &p_ref) {
	return p_ref.is_valid() ? Variant(RefPtr::share(p_ref.ptr())) : Variant();
}

struct TreeOrder {
	_FORCE_INLINE_ bool operator()(const Node *p_a, const Node *p_b) const { return p_b->is_greater_than(p_a); }
};

struct PriorityOrder {
	_FORCE_INLINE_ bool operator()(const Node *p_a, const Node *p_b) const {
		if (p_a->get_process_priority() == p_b->get_process_priority()) {
			return p_b->is_greater_than(p_a);
		}
		return p_a->get_process_priority() < p_b->get_process_priority();
	}
};

// The leading arguments that are not Nil: a Nil ends every group call's argument list.
int leading_arguments(const Variant **p_args, int p_count) {
	int count = 0;
	while (count < p_count && p_args[count]->get_type() != Variant::NIL) {
		count++;
	}
	return count;
}

bool is_processing_notification(int p_notification) {
	return p_notification == Node::NOTIFICATION_PROCESS || p_notification == Node::NOTIFICATION_PHYSICS_PROCESS ||
			p_notification == Node::NOTIFICATION_INTERNAL_PROCESS ||
			p_notification == Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS;
}

} // namespace

// ---- SceneTreeTimer ----

void SceneTreeTimer::register_methods() {
	ClassDB::bind_method("set_time_left", &SceneTreeTimer::set_time_left);
	ClassDB::bind_method("get_time_left", &SceneTreeTimer::get_time_left);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::REAL, "time_left"), "set_time_left", "get_time_left");
	ClassDB::add_signal(get_class_static(), MethodSignature("timeout"));
}

// ---- Construction and teardown ----

void SceneTree::add_idle_callback(IdleCallback p_callback) {
	ERR_FAIL_COND(idle_callback_count >= MAX_IDLE_CALLBACKS);
	idle_callbacks[idle_callback_count++] = p_callback;
}

void SceneTree::call_idle_callbacks() {
	for (int i = 0; i < idle_callback_count; i++) {
		idle_callbacks[i]();
	}
}

// F8: the key that asks a remote debugging tool to end the game.
static const uint32_t QUIT_KEY_SCANCODE = 16777251;

SceneTree::SceneTree() {
	if (!singleton) {
		singleton = this;
	}

	debug_collisions_color = define_setting("debug/shapes/collision/shape_color", Color(0.0, 0.6, 0.7, 0.42));
	debug_collision_contact_color = define_setting("debug/shapes/collision/contact_color", Color(1.0, 0.2, 0.1, 0.8));
	debug_navigation_color = define_setting("debug/shapes/navigation/geometry_color", Color(0.1, 1.0, 0.7, 0.4));
	debug_navigation_disabled_color =
			define_setting("debug/shapes/navigation/disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4));
	max_debug_contacts = define_setting("debug/shapes/collision/max_contacts_displayed", 10000);
	give_setting_hint("debug/shapes/collision/max_contacts_displayed", Variant::INT, PROPERTY_HINT_RANGE, "0,20000,1");
	define_setting("debug/shapes/collision/draw_2d_outlines", true);

	root = new_object<Viewport>();
	root->post_initialize();
	root->set_name("root");
	root->set_handle_input_locally(false);
	if (root->get_world().is_null()) {
		Ref<World> world;
		world.create_new();
		root->set_world(world);
	}

	multiplayer_poll = true;
	Ref<MultiplayerAPI> api;
	api.create_new();
	set_multiplayer(api);
	if (ScriptDebugger::get_singleton()) {
		ScriptDebugger::get_singleton()->set_multiplayer(multiplayer);
	}

	root->set_as_audio_listener(true);
	root->set_as_audio_listener_2d(true);
	current_scene = nullptr;

	// The root world's reflection atlas.
	const int ref_atlas_size = define_setting("rendering/quality/reflections/atlas_size", 2048, true);
	give_setting_hint("rendering/quality/reflections/atlas_size", Variant::INT, PROPERTY_HINT_RANGE, "0,8192,or_greater");
	const int ref_atlas_subdiv = define_setting("rendering/quality/reflections/atlas_subdiv", 8, true);
	give_setting_hint("rendering/quality/reflections/atlas_subdiv", Variant::INT, PROPERTY_HINT_RANGE, "0,32,or_greater");
	if (VisualServer::get_singleton() && root->get_world().is_valid() && root->get_world()->get_scenario().is_valid()) {
		VisualServer::get_singleton()->scenario_set_reflection_atlas_size(root->get_world()->get_scenario(), ref_atlas_size, ref_atlas_subdiv);
	}

	const int msaa = define_setting("rendering/quality/filters/msaa", 0);
	give_setting_hint("rendering/quality/filters/msaa", Variant::INT, PROPERTY_HINT_ENUM,
			"Disabled,2x,4x,8x,16x,AndroidVR 2x,AndroidVR 4x");
	root->set_msaa(Viewport::MSAA(msaa));

	root->set_use_fxaa(define_setting("rendering/quality/filters/use_fxaa", false));
	root->set_use_debanding(define_setting("rendering/quality/filters/use_debanding", false));

	define_setting("rendering/quality/depth/hdr", true, true);
	define_setting("rendering/quality/depth/hdr.mobile", false);
	// The current value, so that an active feature override of the setting counts.
	const Variant hdr = read_setting("rendering/quality/depth/hdr");
	root->set_hdr(hdr.get_type() == Variant::NIL ? true : hdr.truth_value());

	// The file hint lists what the registered loaders can read as an environment. Until
	// the class exists nothing can be one, and the loaders are not asked about a type they
	// would report as unknown.
	List<String> environment_extensions;
	if (ClassDB::class_exists("Environment")) {
		ResourceLoader::get_recognized_extensions_for_type("Environment", &environment_extensions);
	}
	String environment_hint;
	for (const List<String>::Element *E = environment_extensions.front(); E; E = E->next()) {
		if (!environment_hint.empty()) {
			environment_hint += ",";
		}
		environment_hint += "*." + E->get();
	}
	const String environment_path =
			String(define_setting("rendering/environment/default_environment", "")).strip_edges();
	give_setting_hint("rendering/environment/default_environment", Variant::STRING, PROPERTY_HINT_FILE, environment_hint);
	if (!environment_path.empty()) {
		Ref<Resource> environment = ResourceLoader::load(environment_path);
		if (environment.is_valid() && environment->is_class("Environment")) {
			root->get_world()->set_fallback_environment(environment);
		} else {
			String message = "Default Environment as specified in Project Settings (Rendering -> Environment -> Default Environment) could not be loaded.";
			if (TranslationServer::get_singleton()) {
				message = TranslationServer::get_singleton()->translate(message);
			}
			ERR_PRINT(message);
		}
	}

	stretch_mode = STRETCH_MODE_DISABLED;
	stretch_aspect = STRETCH_ASPECT_IGNORE;
	stretch_shrink = 1.0f;
	last_window_size = OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();
	_update_root_rect();

	root->set_physics_object_picking(define_setting("physics/common/enable_object_picking", true));
}

void SceneTree::_detach_root() {
	if (root->is_inside_tree()) {
		root->move_to_tree(nullptr);
		tree_changed();
	}
	root->after_exit_pass();
	free_object(root);
	root = nullptr;
}

SceneTree::~SceneTree() {
	if (root) {
		_detach_root();
	}
	if (singleton == this) {
		singleton = nullptr;
	}
	multiplayer.unref();
	timer_list.clear();
	for (Ref<Resource> &resource : debug_resources) {
		resource.unref();
	}
	collision_material.unref();
	unique_calls.clear();
	deletion_queue.clear();
	skip_nodes.clear();
	group_index.clear();
}

Ref<Material> SceneTree::collision_debug_material() {
	if (collision_material.is_valid()) {
		return collision_material;
	}
	Ref<SpatialMaterial> material;
	material.create_new();
	material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
	material->set_feature(SpatialMaterial::FEATURE_TRANSPARENT, true);
	material->set_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR, true);
	material->set_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR, true);
	material->set_albedo(get_debug_collisions_color());
	collision_material = material;
	return collision_material;
}

void SceneTree::init() {
	ERR_FAIL_COND(!root);
	root->move_to_tree(this);
	MainLoop::init();
}

void SceneTree::finish() {
	flush_deletion_queue();
	flush_unique_group_calls();

	MainLoop::finish();

	if (root) {
		_detach_root();
	}
	// The nodes' exit and free handling may queue more (objects they held outside the
	// tree); no later frame will flush them.
	flush_deletion_queue();

	for (List<Ref<SceneTreeTimer>>::Element *E = timer_list.front(); E; E = E->next()) {
		List<Object::Connection> connections;
		E->get()->list_all_connections(&connections);
		for (const List<Object::Connection>::Element *C = connections.front(); C; C = C->next()) {
			const Object::Connection &c = C->get();
			E->get()->_disconnect(c.signal, c.target, c.method, true);
		}
	}
	timer_list.clear();
}

// ---- Node hooks ----

void SceneTree::tree_changed() {
	emit_signal(tree_changed_name);
}

void SceneTree::node_added(Node *p_node) {
	emit_signal(node_added_name, p_node);
}

void SceneTree::node_removed(Node *p_node) {
	if (current_scene == p_node) {
		current_scene = nullptr;
	}
	emit_signal(node_removed_name, p_node);
	if (call_depth > 0) {
		skip_nodes.insert(p_node);
	}
}

void SceneTree::node_renamed(Node *p_node) {
	emit_signal(node_renamed_name, p_node);
}

// ---- Groups ----

int SceneGroupMembers::find(Node *p_node) const {
	if (!loose_slots.empty()) {
		const int *loose = loose_slots.getptr(p_node);
		if (loose) {
			return *loose;
		}
	}
	// A record's slot is trusted only when the list agrees: the record may be newer than
	// its node's membership, or belong to a node never listed here.
	const int *slot = p_node->_group_slot(name);
	if (!slot || *slot < 0 || *slot >= list.size() || list[*slot] != p_node) {
		return -1;
	}
	return *slot;
}

void SceneGroupMembers::_store_slot(Node *p_node, int p_slot) {
	if (!loose_slots.empty()) {
		int *loose = loose_slots.getptr(p_node);
		if (loose) {
			*loose = p_slot;
			return;
		}
	}
	int *slot = p_node->_group_slot(name);
	if (slot) {
		*slot = p_slot;
	}
}

void SceneGroupMembers::push_back(Node *p_node) {
	int *slot = p_node->_group_slot(name);
	if (slot) {
		*slot = list.size();
	} else {
		loose_slots.set(p_node, list.size());
	}
	list.push_back(p_node);
}

bool SceneGroupMembers::erase(Node *p_node) {
	const int index = find(p_node);
	if (index < 0) {
		return false;
	}
	const int last = list.size() - 1;
	if (index != last) {
		Node *moved = list[last];
		list.set(index, moved);
		_store_slot(moved, index);
	}
	list.resize(last);
	if (loose_slots.empty() || !loose_slots.erase(p_node)) {
		int *slot = p_node->_group_slot(name);
		if (slot) {
			*slot = -1;
		}
	}
	return true;
}

void SceneGroupMembers::reindex() {
	const int count = list.size();
	Node *const *nodes = list.ptr();
	for (int i = 0; i < count; i++) {
		_store_slot(nodes[i], i);
	}
}

SceneGroup *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	if (!E) {
		E = group_index.insert(p_group, SceneGroup());
		E->get().nodes.set_name(p_group);
	}
	ERR_FAIL_COND_V(E->get().nodes.find(p_node) != -1, &E->get());
	E->get().nodes.push_back(p_node);
	E->get().changed = true;
	return &E->get();
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	ERR_FAIL_COND(!E);
	if (!E->get().nodes.erase(p_node)) {
		return;
	}
	if (E->get().nodes.empty()) {
		group_index.erase(E);
	} else {
		// The last member took the leaver's slot.
		E->get().changed = true;
	}
}

void SceneTree::mark_group_changed(const StringName &p_group) {
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	if (E) {
		E->get().changed = true;
	}
}

void SceneTree::_update_group_order(SceneGroup &p_group, bool p_use_priority) {
	const SceneGroup::Order wanted = p_use_priority ? SceneGroup::ORDER_PRIORITY : SceneGroup::ORDER_TREE;
	// A group last sorted the other way is stale for this walk even when no member
	// changed: processing must follow priorities, every other walk tree order.
	if (!p_group.changed && p_group.order == wanted) {
		return;
	}
	if (p_group.nodes.empty()) {
		return;
	}
	Node **nodes = p_group.nodes.ptrw();
	const int count = p_group.nodes.size();
	if (p_use_priority) {
		IntroSorter<Node *, PriorityOrder> sorter;
		sorter.sort(nodes, count);
	} else {
		IntroSorter<Node *, TreeOrder> sorter;
		sorter.sort(nodes, count);
	}
	p_group.nodes.reindex();
	p_group.changed = false;
	p_group.order = wanted;
}

bool SceneTree::has_group(const StringName &p_identifier) const {
	return group_index.has(p_identifier);
}

void SceneTree::get_nodes_in_group(const StringName &p_group, List<Node *> *p_list) {
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	if (!E) {
		return;
	}
	_update_group_order(E->get());
	const int count = E->get().nodes.size();
	Node *const *nodes = E->get().nodes.ptr();
	for (int i = 0; i < count; i++) {
		p_list->push_back(nodes[i]);
	}
}

Array SceneTree::get_nodes_in_group(const StringName &p_group) {
	Array result;
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	if (!E) {
		return result;
	}
	_update_group_order(E->get());
	const Vector<Node *> &nodes = E->get().nodes;
	for (int i = 0; i < nodes.size(); i++) {
		result.push_back(nodes[i]);
	}
	return result;
}

// The walk shared by every group operation: over a private copy of the members, so that
// joins during the walk are not visited, passing over members that left the tree (and
// may be freed) during this or an enclosing walk.
template <class F>
void SceneTree::_walk_group(const StringName &p_group, bool p_reverse, bool p_use_priority, F p_visit) {
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}
	_update_group_order(E->get(), p_use_priority);
	const Vector<Node *> nodes_copy = E->get().nodes;
	const int count = nodes_copy.size();
	Node *const *nodes = nodes_copy.ptr();

	call_depth++;
	for (int i = 0; i < count; i++) {
		Node *node = nodes[p_reverse ? count - 1 - i : i];
		if (!skip_nodes.empty() && skip_nodes.has(node)) {
			continue;
		}
		p_visit(node);
	}
	call_depth--;
	if (call_depth == 0) {
		skip_nodes.clear();
	}
}

void SceneTree::call_group_flags(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function,
		const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4,
		const Variant &p_arg5) {
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}

	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	const int argc = leading_arguments(args, 5);

	if ((p_call_flags & GROUP_CALL_UNIQUE) && !(p_call_flags & GROUP_CALL_REALTIME)) {
		ERR_FAIL_COND(ugc_locked);
		UniqueGroupCall key;
		key.group = p_group;
		key.method = p_function;
		if (unique_calls.has(key)) {
			return;
		}
		Vector<Variant> stored;
		for (int i = 0; i < argc; i++) {
			stored.push_back(*args[i]);
		}
		unique_calls[key] = stored;
		return;
	}

	const bool realtime = p_call_flags & GROUP_CALL_REALTIME;
	const bool all_levels = p_call_flags & GROUP_CALL_MULTILEVEL;
	_walk_group(p_group, p_call_flags & GROUP_CALL_REVERSE, false, [&](Node *p_node) {
		if (!realtime) {
			if (MessageQueue::get_singleton()) {
				MessageQueue::get_singleton()->push_call(p_node->get_instance_id(), p_function, args, argc, false);
			}
		} else if (all_levels) {
			p_node->call_all_levels(p_function, args, argc);
		} else {
			Variant::CallError error;
			p_node->call(p_function, args, argc, error);
		}
	});
}

void SceneTree::call_input_group(const StringName &p_group, const StringName &p_method, const Ref<InputEvent> &p_event) {
	Map<StringName, SceneGroup>::Element *E = group_index.find(p_group);
	if (!E || E->get().nodes.empty()) {
		return;
	}
	_update_group_order(E->get());
	// A copy: members may leave the group while they handle the event.
	const Vector<Node *> nodes = E->get().nodes;
	const Variant event = p_event;
	const Variant *args[1] = { &event };

	call_depth++;
	for (int i = nodes.size() - 1; i >= 0; i--) {
		if (input_handled) {
			break;
		}
		Node *node = nodes[i];
		if (!skip_nodes.empty() && skip_nodes.has(node)) {
			continue;
		}
		if (!node->can_process()) {
			continue;
		}
		node->call_all_levels(p_method, args, 1);
	}
	call_depth--;
	if (call_depth == 0) {
		skip_nodes.clear();
	}
}

void SceneTree::notify_group_flags(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
	const bool realtime = p_call_flags & GROUP_CALL_REALTIME;
	_walk_group(p_group, p_call_flags & GROUP_CALL_REVERSE, false, [&](Node *p_node) {
		if (realtime) {
			p_node->notification(p_notification);
		} else if (MessageQueue::get_singleton()) {
			MessageQueue::get_singleton()->push_notification(p_node->get_instance_id(), p_notification);
		}
	});
}

void SceneTree::set_group_flags(uint32_t p_call_flags, const StringName &p_group, const String &p_name,
		const Variant &p_value) {
	const bool realtime = p_call_flags & GROUP_CALL_REALTIME;
	const StringName name = p_name;
	_walk_group(p_group, p_call_flags & GROUP_CALL_REVERSE, false, [&](Node *p_node) {
		if (realtime) {
			p_node->set(name, p_value);
		} else if (MessageQueue::get_singleton()) {
			MessageQueue::get_singleton()->push_set(p_node->get_instance_id(), name, p_value);
		}
	});
}

void SceneTree::call_group(const StringName &p_group, const StringName &p_function, const Variant &p_arg1,
		const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	call_group_flags(GROUP_CALL_DEFAULT, p_group, p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

void SceneTree::notify_group(const StringName &p_group, int p_notification) {
	notify_group_flags(GROUP_CALL_DEFAULT, p_group, p_notification);
}

void SceneTree::set_group(const StringName &p_group, const String &p_name, const Variant &p_value) {
	set_group_flags(GROUP_CALL_DEFAULT, p_group, p_name, p_value);
}

void SceneTree::notify_processing_group(const StringName &p_group, int p_notification) {
	// A processing notification goes in priority order, to the members switched on for it.
	const bool processing = is_processing_notification(p_notification);
	_walk_group(p_group, false, processing, [&](Node *p_node) {
		// A member the walk reaches is inside this tree (one that left joined skip_nodes),
		// so outside a pause it may process; only a paused tree asks the node.
		if (paused && !p_node->can_process()) {
			return;
		}
		if (processing && !p_node->is_switched_on_for(p_notification)) {
			return;
		}
		p_node->notification(p_notification);
	});
}

void SceneTree::flush_unique_group_calls() {
	// A called method may start a flush of its own (routing an input event does); the
	// lock stays until the outermost flush ends, or a method that queues itself would run
	// again and again inside it.
	const bool outer_flush_running = ugc_locked;
	ugc_locked = true;
	while (!unique_calls.empty()) {
		Map<UniqueGroupCall, Vector<Variant>>::Element *E = unique_calls.front();
		const UniqueGroupCall key = E->key();
		Variant v[5];
		const Vector<Variant> &stored = E->get();
		for (int i = 0; i < stored.size() && i < 5; i++) {
			v[i] = stored[i];
		}
		// Taken off before the call, so that a flush the called method runs itself
		// cannot run this entry again or leave this loop holding a freed entry.
		unique_calls.erase(E);
		call_group_flags(GROUP_CALL_REALTIME, key.group, key.method, v[0], v[1], v[2], v[3], v[4]);
	}
	ugc_locked = outer_flush_running;
}

Variant SceneTree::_call_group_flags(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	ERR_FAIL_COND_V(p_argcount < 3, Variant());
	if (unlikely(p_args[0]->get_type() != Variant::INT && p_args[0]->get_type() != Variant::REAL)) {
		// Worded as the test of a number it is, so that scripts see the usual condition.
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!p_args[0]->is_num()\" is true. Returned: Variant()");
		return Variant();
	}
	ERR_FAIL_COND_V(p_args[1]->get_type() != Variant::STRING, Variant());
	ERR_FAIL_COND_V(p_args[2]->get_type() != Variant::STRING, Variant());

	const int flags = *p_args[0];
	const StringName group = *p_args[1];
	const StringName method = *p_args[2];
	Variant v[5];
	for (int i = 0; i < MIN(p_argcount - 3, 5); i++) {
		v[i] = *p_args[i + 3];
	}
	call_group_flags(flags, group, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

Variant SceneTree::_call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_OK;

	ERR_FAIL_COND_V(p_argcount < 2, Variant());
	ERR_FAIL_COND_V(p_args[0]->get_type() != Variant::STRING, Variant());
	ERR_FAIL_COND_V(p_args[1]->get_type() != Variant::STRING, Variant());

	const StringName group = *p_args[0];
	const StringName method = *p_args[1];
	Variant v[5];
	for (int i = 0; i < MIN(p_argcount - 2, 5); i++) {
		v[i] = *p_args[i + 2];
	}
	call_group_flags(GROUP_CALL_DEFAULT, group, method, v[0], v[1], v[2], v[3], v[4]);
	return Variant();
}

// ---- Frame loop ----

void SceneTree::flush_transform_changes() {
	// The waiting nodes are drained from the list they joined, in their order, while
	// the tree takes joins on its other list: a node that joins during the flush waits
	// for the next one, while a node that leaves, or is freed, takes itself off the
	// drained list and is never reached. A successor remembered across a handler could
	// be either.
	IntrusiveList<Node>::List *pending = transform_change_list;
	if (pending->empty()) {
		return;
	}
	if (unlikely(flushing_transform_changes)) {
		// A handler flushing again: the outer flush still drains the other list, so the
		// nodes that joined since move to a list of this call first.
		IntrusiveList<Node>::List nested;
		while (IntrusiveList<Node> *E = pending->first()) {
			pending->remove(E);
			nested.add_last(E);
		}
		_notify_transform_changes(nested);
		return;
	}
	transform_change_list = &transform_change_lists[pending == &transform_change_lists[0] ? 1 : 0];
	flushing_transform_changes = true;
	_notify_transform_changes(*pending);
	flushing_transform_changes = false;
}

void SceneTree::_notify_transform_changes(IntrusiveList<Node>::List &p_pending) {
	while (IntrusiveList<Node> *E = p_pending.first()) {
		p_pending.remove(E);
		E->self()->notification(NOTIFICATION_TRANSFORM_CHANGED);
	}
}

bool SceneTree::_is_pause_aware_picking() {
	const uint64_t changes = ProjectSettings::get_change_count();
	if (changes != picking_setting_read_at) {
		pause_aware_picking = read_setting("physics/common/enable_pause_aware_picking").truth_value();
		picking_setting_read_at = changes;
	}
	return pause_aware_picking;
}

namespace {

// One member of the viewports group in a per-frame call. A viewport without a script gets
// the native method at once, which is what the call by name would reach; a viewport with
// a script (which may answer the name itself) and a member that is no viewport get the
// call by name, as in any group call.
template <class F>
void call_viewport(Node *p_node, const StringName &p_method, const Variant **p_args, int p_argcount, F p_direct) {
	Viewport *viewport = p_node->get_script_instance() ? nullptr : Object::cast_to<Viewport>(p_node);
	if (viewport) {
		p_direct(viewport);
		return;
	}
	Variant::CallError error;
	p_node->call(p_method, p_args, p_argcount, error);
}

} // namespace

bool SceneTree::iteration(float p_time) {
	physics_frame_count++;
	flush_transform_changes();

	MainLoop::iteration(p_time);
	physics_step_time = p_time;

	emit_signal(physics_frame_name);

	notify_processing_group(physics_process_internal_group, Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
	if (_is_pause_aware_picking()) {
		const Variant skip_paused = true;
		const Variant *args[1] = { &skip_paused };
		_walk_group(viewports_group, false, false, [&](Node *p_node) {
			call_viewport(p_node, process_picking_name, args, 1, [](Viewport *p_viewport) { p_viewport->_process_picking(true); });
		});
	}
	notify_processing_group(physics_process_group, Node::NOTIFICATION_PHYSICS_PROCESS);

	flush_unique_group_calls();
	flush_message_queue();
	flush_transform_changes();
	_walk_group(viewports_group, false, false, [&](Node *p_node) {
		call_viewport(p_node, update_worlds_name, nullptr, 0, [](Viewport *p_viewport) { p_viewport->update_worlds(); });
	});
	flush_deletion_queue();
	call_idle_callbacks();

	return quit_requested;
}

bool SceneTree::idle(float p_time) {
	MainLoop::idle(p_time);
	idle_step_time = p_time;

	if (multiplayer_poll) {
		multiplayer->poll();
	}

	emit_signal(idle_frame_name);

	flush_message_queue();
	flush_transform_changes();

	notify_processing_group(idle_process_internal_group, Node::NOTIFICATION_INTERNAL_PROCESS);
	notify_processing_group(idle_process_group, Node::NOTIFICATION_PROCESS);

	const Size2 window_size = OS::get_singleton() ? OS::get_singleton()->get_window_size() : last_window_size;
	if (window_size.x != last_window_size.x || window_size.y != last_window_size.y) {
		last_window_size = window_size;
		_update_root_rect();
		emit_signal(static_string_name("screen_resized"));
	}

	flush_unique_group_calls();
	flush_message_queue();
	flush_transform_changes();
	_walk_group(viewports_group, false, false, [&](Node *p_node) {
		call_viewport(p_node, update_worlds_name, nullptr, 0, [](Viewport *p_viewport) { p_viewport->update_worlds(); });
	});
	flush_deletion_queue();
	_timer_pass(p_time);
	flush_transform_changes();
	call_idle_callbacks();

	return quit_requested;
}

void SceneTree::input_event(const Ref<InputEvent> &p_event) {
	input_handled = false;
	// Held for the whole routing: a receiver may drop the caller's last reference.
	const Ref<InputEvent> event = p_event;
	const Variant event_value = counted_value(event);

	MainLoop::input_event(event);

	call_group_flags(GROUP_CALL_REALTIME, static_string_name("_viewports"), static_string_name("_vp_input"), event_value);
	// F8 asks the remote debugging tool to end the game.
	if (ScriptDebugger::get_singleton() && ScriptDebugger::get_singleton()->is_remote()) {
		const InputEventKey *key = Object::cast_to<InputEventKey>(event.ptr());
		if (key && key->is_pressed() && !key->is_echo() && key->get_scancode() == QUIT_KEY_SCANCODE) {
			ScriptDebugger::get_singleton()->request_quit();
		}
	}
	flush_unique_group_calls();

	if (!input_handled) {
		call_group_flags(GROUP_CALL_REALTIME, static_string_name("_viewports"), static_string_name("_vp_unhandled_input"),
				event_value);
		flush_unique_group_calls();
	}

	call_idle_callbacks();
}

void SceneTree::input_text(const String &p_text) {
	call_group_flags(GROUP_CALL_REALTIME, static_string_name("_viewports"), static_string_name("_vp_input_text"), p_text);
}

void SceneTree::drop_files(const Vector<String> &p_files, int p_from_screen) {
	PoolStringArray files;
	for (int i = 0; i < p_files.size(); i++) {
		files.push_back(p_files[i]);
	}
	emit_signal(static_string_name("files_dropped"), files, p_from_screen);
	MainLoop::drop_files(p_files, p_from_screen);
}

void SceneTree::global_menu_action(const Variant &p_id, const Variant &p_meta) {
	emit_signal(static_string_name("global_menu_action"), p_id, p_meta);
	MainLoop::global_menu_action(p_id, p_meta);
}

void SceneTree::_notification(int p_what) {
	// After finish the nodes are gone; a late notice still sets what the tree keeps.
	const auto propagate = [this](int p_notification) {
		if (root) {
			root->propagate_notification(p_notification);
		}
	};
	switch (p_what) {
		case NOTIFICATION_WM_QUIT_REQUEST:
			propagate(p_what);
			if (auto_accept_quit) {
				quit_requested = true;
			}
			break;
		case NOTIFICATION_WM_GO_BACK_REQUEST:
			propagate(p_what);
			if (quit_on_go_back) {
				quit_requested = true;
			}
			break;
		case NOTIFICATION_WM_UNFOCUS_REQUEST:
			notify_group_flags(GROUP_CALL_REALTIME | GROUP_CALL_MULTILEVEL, static_string_name("input"), p_what);
			propagate(p_what);
			break;
		case NOTIFICATION_WM_FOCUS_IN:
			// A touch that held the emulated mouse button may have been lost while the
			// window had no focus.
			if (Input::get_singleton()) {
				Input::get_singleton()->release_emulated_touch_mouse();
			}
			propagate(p_what);
			break;
		case NOTIFICATION_TRANSLATION_CHANGED:
			// A translation loaded on another thread sets its locale there: the walk over
			// the live tree waits for the main thread's next flush.
			if (!Thread::is_main_thread()) {
				if (MessageQueue *queue = MessageQueue::get_singleton()) {
					queue->push_notification(get_instance_id(), p_what);
				}
				break;
			}
			propagate(p_what);
			break;
		case NOTIFICATION_WM_MOUSE_ENTER:
		case NOTIFICATION_WM_MOUSE_EXIT:
		case NOTIFICATION_WM_FOCUS_OUT:
		case NOTIFICATION_OS_MEMORY_WARNING:
		case NOTIFICATION_WM_ABOUT:
		case NOTIFICATION_CRASH:
		case NOTIFICATION_OS_IME_UPDATE:
		case NOTIFICATION_APP_RESUMED:
		case NOTIFICATION_APP_PAUSED:
			propagate(p_what);
			break;
		default:
			break;
	}
}

void SceneTree::set_pause(bool p_enabled) {
	if (p_enabled == paused) {
		return;
	}
	paused = p_enabled;
	// The physics worlds stand still while the tree is paused.
	if (PhysicsServer::get_singleton()) {
		PhysicsServer::get_singleton()->set_active(!p_enabled);
	}
	if (Physics2DServer::get_singleton()) {
		Physics2DServer::get_singleton()->set_active(!p_enabled);
	}
	if (root) {
		root->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
	}
}

// ---- Deletion queue and timers ----

void SceneTree::queue_delete(Object *p_object) {
	MutexLock lock(tree_mutex);
	ERR_FAIL_NULL(p_object);
	// A counted object goes with its last reference; freeing it here would leave its
	// handles (the timer list's, a script's) pointing at freed memory.
	const bool counted = Object::cast_to<Reference>(p_object) != nullptr;
	ERR_FAIL_COND_MSG(counted, "A counted object is freed by its last reference, never through the deletion queue.");
	// The tree frees its root itself, in finish or on destruction, and reaches it until then;
	// the tree itself belongs to the platform, and the flush runs inside its own frame.
	ERR_FAIL_COND_MSG(p_object == root, "The root viewport is freed by its tree, never through the deletion queue.");
	ERR_FAIL_COND_MSG(p_object == this, "The tree is freed by the platform, never through its own deletion queue.");
	p_object->set_queued_for_deletion(true);
	deletion_queue.push_back(p_object->get_instance_id());
	deletion_pending.store(true, std::memory_order_release);
}

void SceneTree::flush_deletion_queue() {
	if (!deletion_pending.load(std::memory_order_acquire)) {
		return;
	}
	MutexLock lock(tree_mutex);
	// Cleared before the drain: whatever is queued from here on, by a freed object or by
	// another thread waiting for the lock, is either drained below or sets it again.
	deletion_pending.store(false, std::memory_order_relaxed);
	// Queued again for the next flush.
	std::vector<ObjectID> still_busy;
	while (deletion_queue.front()) {
		// The id leaves the queue before its object is freed, so that a flush run from the
		// object's own teardown never meets it again. The queue is re-read after every
		// object: ids queued meanwhile are freed in this same flush.
		const ObjectID id = deletion_queue.front()->get();
		deletion_queue.pop_front();
		Object *object = ObjectDB::get_instance(id);
		if (!object) {
			continue;
		}
		// The flush runs outside the engine's own work on the queued objects; a script thread
		// still running a method of one (or of a node in its branch) would read freed memory:
		// that one waits for the next flush.
		if (Object::script_threads_at_work() && object->is_busy()) {
			still_busy.push_back(id);
			continue;
		}
		free_object(object);
	}
	if (!still_busy.empty()) {
		for (const ObjectID id : still_busy) {
			deletion_queue.push_back(id);
		}
		deletion_pending.store(true, std::memory_order_release);
	}
}

Ref<SceneTreeTimer> SceneTree::create_timer(float p_delay_sec, bool p_process_pause) {
	Ref<SceneTreeTimer> timer;
	timer.create_new();
	timer->set_pause_mode_process(p_process_pause);
	timer->set_time_left(p_delay_sec);
	timer_list.push_back(timer);
	return timer;
}

void SceneTree::_timer_pass(float p_delta) {
	List<Ref<SceneTreeTimer>>::Element *last = timer_list.back();
	if (!last) {
		return;
	}
	for (List<Ref<SceneTreeTimer>>::Element *E = timer_list.front(); E;) {
		List<Ref<SceneTreeTimer>>::Element *next = E->next();
		const bool was_last = E == last;
		if (!(paused && !E->get()->is_pause_mode_process())) {
			const float time_left = E->get()->get_time_left() - p_delta;
			E->get()->set_time_left(time_left);
			if (time_left < 0) {
				E->get()->emit_signal(static_string_name("timeout"));
				timer_list.erase(E);
			}
		}
		if (was_last) {
			break;
		}
		E = next;
	}
}

// ---- Screen stretch ----

void SceneTree::set_screen_stretch(int p_mode, int p_aspect, const Size2 &p_minsize, float p_shrink) {
	// The root's size is divided by the shrink: 0, a negative or no number gives no size.
	ERR_FAIL_COND_MSG(!(p_shrink > 0), "The stretch shrink must be a positive number.");
	stretch_mode = p_mode;
	stretch_aspect = p_aspect;
	stretch_min_width = saturating_int32(p_minsize.x);
	stretch_min_height = saturating_int32(p_minsize.y);
	stretch_shrink = p_shrink;
	_update_root_rect();
}

void SceneTree::set_use_font_oversampling(bool p_oversampling) {
	if (use_font_oversampling == p_oversampling) {
		return;
	}
	use_font_oversampling = p_oversampling;
	_update_root_rect();
}

void SceneTree::_set_font_oversampling(float p_ratio) {
	if (use_font_oversampling) {
		// The dynamic fonts would re-rasterise at this factor; a headless run draws none.
		font_oversampling = p_ratio;
	}
}

void SceneTree::_set_black_bars(int p_left, int p_top, int p_right, int p_bottom) {
	black_bar_margins[0] = p_left;
	black_bar_margins[1] = p_top;
	black_bar_margins[2] = p_right;
	black_bar_margins[3] = p_bottom;
}

void SceneTree::_update_root_rect() {
	// A finished tree keeps its stretch settings but has no root to apply them to.
	if (!root) {
		return;
	}
	// All in 32-bit floats, as the stored sizes are.
	if (stretch_mode == STRETCH_MODE_DISABLED) {
		_set_font_oversampling(1.0f);
		root->set_size((last_window_size / stretch_shrink).floor());
		root->set_attach_to_screen_rect(Rect2(Point2(), last_window_size));
		root->set_size_override_stretch(false);
		root->set_size_override(false, Size2(), Vector2());
		return;
	}

	const Size2 video = OS::get_singleton() ? OS::get_singleton()->get_window_size() : last_window_size;
	const Size2 desired = Size2(float(stretch_min_width), float(stretch_min_height));
	const float viewport_aspect = desired.x / desired.y;
	const float video_aspect = video.x / video.y;

	if (use_font_oversampling && stretch_aspect == STRETCH_ASPECT_IGNORE) {
		WARN_PRINT("Font oversampling only works with the stretch modes \"Keep Width\", \"Keep Height\" and \"Expand\", not \"Ignore\". To remove this warning, disable Rendering > Quality > Dynamic Fonts > Use Oversampling in the Project Settings.");
	}

	const float tolerance = MAX(float(double(std::fabs(viewport_aspect)) * 0.00001), 0.00001f);
	const bool aspects_equal =
			viewport_aspect == video_aspect || std::fabs(viewport_aspect - video_aspect) < tolerance;

	Size2 viewport_size;
	Size2 screen_size;
	if (stretch_aspect == STRETCH_ASPECT_IGNORE || aspects_equal) {
		viewport_size = desired;
		screen_size = video;
	} else if (viewport_aspect < video_aspect) {
		// The window is relatively wider.
		if (stretch_aspect == STRETCH_ASPECT_KEEP_HEIGHT || stretch_aspect == STRETCH_ASPECT_EXPAND) {
			viewport_size = Size2(desired.y * video_aspect, desired.y);
			screen_size = video;
		} else {
			viewport_size = desired;
			screen_size = Size2(video.y * viewport_aspect, video.y);
		}
	} else {
		// The window is relatively taller.
		if (stretch_aspect == STRETCH_ASPECT_KEEP_WIDTH || stretch_aspect == STRETCH_ASPECT_EXPAND) {
			viewport_size = Size2(desired.x, desired.x / video_aspect);
			screen_size = video;
		} else {
			viewport_size = desired;
			screen_size = Size2(video.x, video.x / viewport_aspect);
		}
	}
	screen_size = screen_size.floor();
	viewport_size = viewport_size.floor();

	Point2 margin;
	if (stretch_aspect == STRETCH_ASPECT_EXPAND) {
		_set_black_bars(0, 0, 0, 0);
	} else if (screen_size.x < video.x) {
		margin.x = float(std::round(double(video.x - screen_size.x) * 0.5));
		_set_black_bars(int(margin.x), 0, int(margin.x), 0);
	} else if (screen_size.y < video.y) {
		margin.y = float(std::round(double(video.y - screen_size.y) * 0.5));
		_set_black_bars(0, int(margin.y), 0, int(margin.y));
	} else {
		_set_black_bars(0, 0, 0, 0);
	}

	switch (stretch_mode) {
		case STRETCH_MODE_2D:
			_set_font_oversampling(screen_size.x / viewport_size.x);
			root->set_size((screen_size / stretch_shrink).floor());
			root->set_attach_to_screen_rect(Rect2(margin, screen_size));
			root->set_size_override_stretch(true);
			root->set_size_override(true, (viewport_size / stretch_shrink).floor(), Vector2());
			break;
		case STRETCH_MODE_VIEWPORT:
			_set_font_oversampling(1.0f);
			root->set_size((viewport_size / stretch_shrink).floor());
			root->set_attach_to_screen_rect(Rect2(margin, screen_size));
			root->set_size_override_stretch(false);
			root->set_size_override(false, Size2(), Vector2());
			if (use_font_oversampling) {
				WARN_PRINT("Font oversampling does not work in \"Viewport\" stretch mode, only \"2D\". To remove this warning, disable Rendering > Quality > Dynamic Fonts > Use Oversampling in the Project Settings.");
			}
			break;
		default:
			break;
	}
}

// ---- Scenes and quitting ----

void SceneTree::set_current_scene(Node *p_scene) {
	ERR_FAIL_COND(p_scene && p_scene->get_parent() != root);
	current_scene = p_scene;
}

Error SceneTree::change_scene(const String &p_path) {
	// The loader reports why a file does not load; a resource of another kind is simply
	// not a scene.
	Ref<PackedScene> new_scene = ResourceLoader::load(p_path);
	if (new_scene.is_null()) {
		return ERR_CANT_OPEN;
	}
	return change_scene_to(new_scene);
}

Error SceneTree::change_scene_to(const Ref<PackedScene> &p_scene) {
	Node *new_scene = nullptr;
	if (p_scene.is_valid()) {
		new_scene = p_scene->instance();
		ERR_FAIL_COND_V(!new_scene, ERR_CANT_CREATE);
	}
	// Until the deferred call runs, it is the only holder of the new scene: when it cannot
	// be queued, nothing would ever free the scene, and the switch has not happened.
	MessageQueue *queue = MessageQueue::get_singleton();
	Error err = ERR_UNCONFIGURED;
	if (queue) {
		const Variant scene_value = new_scene;
		const Variant *args[1] = { &scene_value };
		err = queue->push_call(get_instance_id(), static_string_name("_change_scene"), args,
				scene_value.get_type() == Variant::NIL ? 0 : 1, false);
	}
	if (err != OK) {
		if (new_scene) {
			free_object(new_scene);
		}
		ERR_FAIL_V(err);
	}
	return OK;
}

Error SceneTree::reload_current_scene() {
	ERR_FAIL_COND_V(!current_scene, ERR_UNCONFIGURED);
	return change_scene(current_scene->get_filename());
}

void SceneTree::_change_scene(Node *p_to) {
	// Scripts reach this by name. A node that is already placed (the current scene, the
	// root, any node of a tree) would be freed below, or freed later as the current scene,
	// while its owner still holds it.
	ERR_FAIL_COND(p_to && (p_to->get_parent() || p_to->is_inside_tree()));
	if (current_scene) {
		Node *old_scene = current_scene;
		current_scene = nullptr;
		free_object(old_scene);
	}
	// After a quit request, or once finish has freed the root, the new scene has no tree
	// to enter: nothing else owns it.
	if (quit_requested || !root) {
		if (p_to) {
			free_object(p_to);
		}
		return;
	}
	if (p_to) {
		current_scene = p_to;
		root->add_child(p_to);
	}
}

void SceneTree::quit(int p_exit_code) {
	OS *os = OS::get_singleton();
	if (os) {
		if (p_exit_code >= 0) {
			os->set_exit_code(p_exit_code);
		} else if (!os->is_custom_exit_code()) {
			os->set_exit_code(0);
		}
	}
	quit_requested = true;
}

// ---- Multiplayer ----

// The multiplayer signals the tree emits again as its own, each with the method that
// relays it and whether it passes the peer's id.
static const struct {
	const char *signal;
	const char *relay;
	bool with_id;
} multiplayer_relays[] = {
	{ "network_peer_connected", "_network_peer_connected", true },
	{ "network_peer_disconnected", "_network_peer_disconnected", true },
	{ "connected_to_server", "_connected_to_server", false },
	{ "connection_failed", "_connection_failed", false },
	{ "server_disconnected", "_server_disconnected", false },
};

void SceneTree::set_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer) {
	ERR_FAIL_COND(!p_multiplayer.is_valid());

	if (multiplayer.is_valid()) {
		for (const auto &relay : multiplayer_relays) {
			multiplayer->disconnect(static_string_name(relay.signal), this, static_string_name(relay.relay));
		}
	}
	if (multiplayer != p_multiplayer) {
		multiplayer = p_multiplayer;
	}
	multiplayer->set_root_node(root);

	for (const auto &relay : multiplayer_relays) {
		multiplayer->connect(static_string_name(relay.signal), this, static_string_name(relay.relay));
	}
}

Ref<MultiplayerAPI> SceneTree::get_multiplayer() const {
	return multiplayer;
}

void SceneTree::_network_peer_connected(int p_id) {
	emit_signal(static_string_name("network_peer_connected"), p_id);
}

void SceneTree::_network_peer_disconnected(int p_id) {
	emit_signal(static_string_name("network_peer_disconnected"), p_id);
}

void SceneTree::_connected_to_server() {
	emit_signal(static_string_name("connected_to_server"));
}

void SceneTree::_connection_failed() {
	emit_signal(static_string_name("connection_failed"));
}

void SceneTree::_server_disconnected() {
	emit_signal(static_string_name("server_disconnected"));
}

void SceneTree::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer) {
	multiplayer->set_network_peer(p_network_peer);
}

Ref<NetworkedMultiplayerPeer> SceneTree::get_network_peer() const {
	return multiplayer->get_network_peer();
}

bool SceneTree::is_network_server() const {
	return multiplayer->is_network_server();
}

bool SceneTree::has_network_peer() const {
	return multiplayer->has_network_peer();
}

Vector<int> SceneTree::get_network_connected_peers() const {
	return multiplayer->get_network_connected_peers();
}

int SceneTree::get_network_unique_id() const {
	return multiplayer->get_network_unique_id();
}

int SceneTree::get_rpc_sender_id() const {
	return multiplayer->get_rpc_sender_id();
}

void SceneTree::set_refuse_new_network_connections(bool p_refuse) {
	multiplayer->set_refuse_new_network_connections(p_refuse);
}

bool SceneTree::is_refusing_new_network_connections() const {
	return multiplayer->is_refusing_new_network_connections();
}

// ---- Script interface ----

void SceneTree::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	(void)p_idx;
	if (p_function != static_string_name("change_scene")) {
		return;
	}
	DirAccess *dir = DirAccess::create(DirAccess::ACCESS_RESOURCES);
	if (!dir) {
		return;
	}
	// Depth-first from the project's root, the directory pushed last listed first.
	List<String> directories;
	directories.push_back("res://");
	while (!directories.empty()) {
		const String directory = directories.back()->get();
		directories.pop_back();
		// A directory that cannot be entered is passed over rather than listing the
		// previous one again.
		if (dir->change_dir(directory) != OK || dir->list_dir_begin() != OK) {
			continue;
		}
		const String current = dir->get_current_dir();
		for (String name = dir->get_next(); !name.empty(); name = dir->get_next()) {
			if (name == "." || name == "..") {
				continue;
			}
			if (dir->current_is_dir()) {
				// A linked directory may lead back to one of its ancestors: never followed,
				// so that the walk always ends.
				if (!dir->current_is_link()) {
					directories.push_back(current.plus_file(name));
				}
			} else if (name.ends_with(".tscn") || name.ends_with(".scn")) {
				r_options->push_back("\"" + current.plus_file(name) + "\"");
			}
		}
		dir->list_dir_end();
	}
	free_object(dir);
}

PoolIntArray SceneTree::_get_network_connected_peers_bind() const {
	const Vector<int> peers = get_network_connected_peers();
	PoolIntArray result;
	for (int i = 0; i < peers.size(); i++) {
		result.push_back(peers[i]);
	}
	return result;
}

void SceneTree::register_methods() {
	const StringName cls = get_class_static();

	ClassDB::bind_method("get_root", &SceneTree::get_root);
	ClassDB::bind_method("has_group", &SceneTree::has_group);
	ClassDB::bind_method("set_auto_accept_quit", &SceneTree::set_auto_accept_quit);
	ClassDB::bind_method("set_quit_on_go_back", &SceneTree::set_quit_on_go_back);
	ClassDB::bind_method("set_debug_collisions_hint", &SceneTree::set_debug_collisions_hint);
	ClassDB::bind_method("is_debugging_collisions_hint", &SceneTree::is_debugging_collisions_hint);
	ClassDB::bind_method("set_debug_navigation_hint", &SceneTree::set_debug_navigation_hint);
	ClassDB::bind_method("is_debugging_navigation_hint", &SceneTree::is_debugging_navigation_hint);
	ClassDB::bind_method("set_edited_scene_root", &SceneTree::set_edited_scene_root);
	ClassDB::bind_method("get_edited_scene_root", &SceneTree::get_edited_scene_root);
	ClassDB::bind_method("set_pause", &SceneTree::set_pause);
	ClassDB::bind_method("is_paused", &SceneTree::is_paused);
	ClassDB::bind_method("set_input_as_handled", &SceneTree::set_input_as_handled);
	ClassDB::bind_method("is_input_handled", &SceneTree::is_input_handled);
	ClassDB::bind_method("create_timer", &SceneTree::create_timer, true);
	ClassDB::bind_method("get_node_count", &SceneTree::get_node_count);
	ClassDB::bind_method("get_frame", &SceneTree::get_frame);
	ClassDB::bind_method("quit", &SceneTree::quit, -1);
	ClassDB::bind_method("set_screen_stretch", &SceneTree::set_screen_stretch, 1.0f);
	ClassDB::bind_method("queue_delete", &SceneTree::queue_delete);

	ClassDB::bind_vararg_method<SceneTree>("call_group_flags", &SceneTree::_call_group_flags,
			MethodSignature("call_group_flags", PropertyInfo(Variant::INT, "flags"), PropertyInfo(Variant::STRING, "group"),
					PropertyInfo(Variant::STRING, "method")));
	ClassDB::bind_method("notify_group_flags", &SceneTree::notify_group_flags);
	ClassDB::bind_method("set_group_flags", &SceneTree::set_group_flags);
	ClassDB::bind_vararg_method<SceneTree>("call_group", &SceneTree::_call_group,
			MethodSignature("call_group", PropertyInfo(Variant::STRING, "group"), PropertyInfo(Variant::STRING, "method")));
	ClassDB::bind_method("notify_group", &SceneTree::notify_group);
	ClassDB::bind_method("set_group", &SceneTree::set_group);
	ClassDB::bind_method("get_nodes_in_group",
			static_cast<Array (SceneTree::*)(const StringName &)>(&SceneTree::get_nodes_in_group));

	ClassDB::bind_method("set_current_scene", &SceneTree::set_current_scene);
	ClassDB::bind_method("get_current_scene", &SceneTree::get_current_scene);
	ClassDB::bind_method("change_scene", &SceneTree::change_scene);
	ClassDB::bind_method("change_scene_to", &SceneTree::change_scene_to);
	ClassDB::bind_method("reload_current_scene", &SceneTree::reload_current_scene);
	ClassDB::bind_method("_change_scene", &SceneTree::_change_scene);

	ClassDB::bind_method("set_multiplayer", &SceneTree::set_multiplayer);
	ClassDB::bind_method("get_multiplayer", &SceneTree::get_multiplayer);
	ClassDB::bind_method("set_multiplayer_poll_enabled", &SceneTree::set_multiplayer_poll_enabled);
	ClassDB::bind_method("is_multiplayer_poll_enabled", &SceneTree::is_multiplayer_poll_enabled);
	ClassDB::bind_method("set_network_peer", &SceneTree::set_network_peer);
	ClassDB::bind_method("get_network_peer", &SceneTree::get_network_peer);
	ClassDB::bind_method("is_network_server", &SceneTree::is_network_server);
	ClassDB::bind_method("has_network_peer", &SceneTree::has_network_peer);
	ClassDB::bind_method("get_network_connected_peers", &SceneTree::_get_network_connected_peers_bind);
	ClassDB::bind_method("get_network_unique_id", &SceneTree::get_network_unique_id);
	ClassDB::bind_method("get_rpc_sender_id", &SceneTree::get_rpc_sender_id);
	ClassDB::bind_method("set_refuse_new_network_connections", &SceneTree::set_refuse_new_network_connections);
	ClassDB::bind_method("is_refusing_new_network_connections", &SceneTree::is_refusing_new_network_connections);
	ClassDB::bind_method("_network_peer_connected", &SceneTree::_network_peer_connected);
	ClassDB::bind_method("_network_peer_disconnected", &SceneTree::_network_peer_disconnected);
	ClassDB::bind_method("_connected_to_server", &SceneTree::_connected_to_server);
	ClassDB::bind_method("_connection_failed", &SceneTree::_connection_failed);
	ClassDB::bind_method("_server_disconnected", &SceneTree::_server_disconnected);

	ClassDB::bind_method("set_use_font_oversampling", &SceneTree::set_use_font_oversampling);
	ClassDB::bind_method("is_using_font_oversampling", &SceneTree::is_using_font_oversampling);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "debug_collisions_hint"), "set_debug_collisions_hint",
			"is_debugging_collisions_hint");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "debug_navigation_hint"), "set_debug_navigation_hint",
			"is_debugging_navigation_hint");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "paused"), "set_pause", "is_paused");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_network_connections"),
			"set_refuse_new_network_connections", "is_refusing_new_network_connections");
	// Without a peer the getter reports; the registered default spares every default
	// lookup from asking it.
	ClassDB::set_property_default_value(cls, "refuse_new_network_connections", false);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_font_oversampling"), "set_use_font_oversampling",
			"is_using_font_oversampling");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "edited_scene_root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
			"set_edited_scene_root", "get_edited_scene_root");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "current_scene", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
			"set_current_scene", "get_current_scene");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "network_peer", PROPERTY_HINT_RESOURCE_TYPE, "NetworkedMultiplayerPeer", 0),
			"set_network_peer", "get_network_peer");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), StringName(),
			"get_root");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0),
			"set_multiplayer", "get_multiplayer");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "multiplayer_poll"), "set_multiplayer_poll_enabled",
			"is_multiplayer_poll_enabled");

	const PropertyInfo node_argument(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node");
	ClassDB::add_signal(cls, MethodSignature("tree_changed"));
	ClassDB::add_signal(cls, MethodSignature("node_added", node_argument));
	ClassDB::add_signal(cls, MethodSignature("node_removed", node_argument));
	ClassDB::add_signal(cls, MethodSignature("node_renamed", node_argument));
	ClassDB::add_signal(cls, MethodSignature("screen_resized"));
	ClassDB::add_signal(cls, MethodSignature("node_configuration_warning_changed", node_argument));
	ClassDB::add_signal(cls, MethodSignature("idle_frame"));
	ClassDB::add_signal(cls, MethodSignature("physics_frame"));
	ClassDB::add_signal(cls, MethodSignature("files_dropped", PropertyInfo(Variant::POOL_STRING_ARRAY, "files"), PropertyInfo(Variant::INT, "screen")));
	ClassDB::add_signal(cls, MethodSignature("global_menu_action", PropertyInfo(Variant::NIL, "id", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_NIL_IS_VARIANT), PropertyInfo(Variant::NIL, "meta", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_NIL_IS_VARIANT)));
	for (const auto &relay : multiplayer_relays) {
		ClassDB::add_signal(cls, relay.with_id ? MethodSignature(relay.signal, PropertyInfo(Variant::INT, "id")) : MethodSignature(relay.signal));
	}

	static const struct {
		const char *enum_name;
		const char *name;
		int32_t value;
	} constants[] = {
		{ "GroupCallFlags", "GROUP_CALL_DEFAULT", GROUP_CALL_DEFAULT },
		{ "GroupCallFlags", "GROUP_CALL_REVERSE", GROUP_CALL_REVERSE },
		{ "GroupCallFlags", "GROUP_CALL_REALTIME", GROUP_CALL_REALTIME },
		{ "GroupCallFlags", "GROUP_CALL_UNIQUE", GROUP_CALL_UNIQUE },
		{ "StretchMode", "STRETCH_MODE_DISABLED", STRETCH_MODE_DISABLED },
		{ "StretchMode", "STRETCH_MODE_2D", STRETCH_MODE_2D },
		{ "StretchMode", "STRETCH_MODE_VIEWPORT", STRETCH_MODE_VIEWPORT },
		{ "StretchAspect", "STRETCH_ASPECT_IGNORE", STRETCH_ASPECT_IGNORE },
		{ "StretchAspect", "STRETCH_ASPECT_KEEP", STRETCH_ASPECT_KEEP },
		{ "StretchAspect", "STRETCH_ASPECT_KEEP_WIDTH", STRETCH_ASPECT_KEEP_WIDTH },
		{ "StretchAspect", "STRETCH_ASPECT_KEEP_HEIGHT", STRETCH_ASPECT_KEEP_HEIGHT },
		{ "StretchAspect", "STRETCH_ASPECT_EXPAND", STRETCH_ASPECT_EXPAND },
	};
	for (const auto &constant : constants) {
		ClassDB::bind_integer_constant(cls, static_string_name(constant.enum_name), static_string_name(constant.name),
				constant.value);
	}
}
