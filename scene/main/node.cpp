#include "scene/main/node.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine_notifications.h"
#include "core/hash_map.h"
#include "core/io/multiplayer_api.h"
#include "core/io/resource_loader.h"
#include "core/local_vector.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/safe_refcount.h"
#include "core/script_language.h"
#include "core/set.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/scene_string_names.h"

std::atomic<int> Node::orphan_node_count{ 0 };

// Numbers the fast unique names; its increment fails while it is 0, which is what it is
// until the scene types are registered.
static SafeRefCount node_hrcr_count;

void Node::init_node_hrcr() {
	node_hrcr_count.init(1);
}

void Node::finish_node_hrcr() {
	node_hrcr_count.init(0);
}

namespace {

// Nodes freed inside the freeing of their ancestors nest one free per tree level. Beyond
// this depth the children of a node being freed are handed to the frame at the limit,
// which frees them one after another, so that no tree is deep enough to exhaust the stack.
// Per thread, since detached subtrees may be freed on any thread.
constexpr int FREE_NESTING_LIMIT = 128;
thread_local int free_nesting = 0;
thread_local Vector<Node *> *deferred_frees = nullptr;

// Index paths of up to this many levels fit on the stack; deeper ones go to the heap.
constexpr int INDEX_PATH_STACK = 64;

StringName name_of(const char *p_static) {
	return StringName(StaticCString::create(p_static));
}

void call_script_levels(Object *p_object, const StringName &p_method, bool p_base_first, const Variant **p_args = nullptr,
		int p_argcount = 0) {
	ScriptInstance *si = p_object->get_script_instance();
	if (!si) {
		return;
	}
	Object::WorkScope work(p_object);
	if (p_base_first) {
		si->call_all_levels_reversed(p_method, p_args, p_argcount);
	} else {
		si->call_all_levels(p_method, p_args, p_argcount);
	}
}

int project_setting_int(const char *p_name) {
	ProjectSettings *ps = ProjectSettings::get_singleton();
	if (!ps || !ps->has_setting(p_name)) {
		return 0;
	}
	return int(ps->get_setting(p_name));
}


// One step of a walk over a subtree without recursion: a node and the next child to visit.
// A frame whose node was freed during the walk holds null and is dropped untouched.
struct WalkFrame {
	Node *node;
	int next;
};

// The walks over child lists running on this thread, innermost first. A handler may free
// a node while a walk holds its parent's list or the node itself: the node's frames end,
// and the frames on its parent step back over its place, so that the walk goes on over
// the children still there and never reads the freed one.
struct ActiveWalk {
	LocalArray<WalkFrame> *stack;
	bool descending; // Children visited last to first.
	ActiveWalk *outer;
	ActiveWalk(LocalArray<WalkFrame> *p_stack, bool p_descending);
	~ActiveWalk();
};

thread_local ActiveWalk *active_walks = nullptr;

ActiveWalk::ActiveWalk(LocalArray<WalkFrame> *p_stack, bool p_descending) :
		stack(p_stack), descending(p_descending), outer(active_walks) {
	active_walks = this;
}

ActiveWalk::~ActiveWalk() {
	active_walks = outer;
}

// p_parent's child at p_index left its list while walks were running over it.
void walks_step_back(const Node *p_parent, int p_index) {
	for (ActiveWalk *w = active_walks; w; w = w->outer) {
		for (uint32_t i = 0; i < w->stack->size(); i++) {
			WalkFrame &f = (*w->stack)[i];
			if (f.node != p_parent) {
				continue;
			}
			// Ascending walks have taken the children before `next`; descending ones take
			// `next` and those before it.
			if (w->descending ? p_index <= f.next : p_index < f.next) {
				f.next--;
			}
		}
	}
}

// p_node is being freed: no walk may visit it or its list again.
void walks_forget(const Node *p_node) {
	for (ActiveWalk *w = active_walks; w; w = w->outer) {
		for (uint32_t i = 0; i < w->stack->size(); i++) {
			WalkFrame &f = (*w->stack)[i];
			if (f.node == p_node) {
				f.node = nullptr;
			}
		}
	}
}

} // namespace

// ---- Construction and freeing ----

Node::Node() {
	orphan_node_count++;
}

Node::~Node() {
	data.grouped.clear();
	data.owned_nodes.clear();
	data.children.clear();
	if (data.child_names) {
		free_object(data.child_names);
		data.child_names = nullptr;
	}
	if (data.cached_path) {
		free_object(data.cached_path);
		data.cached_path = nullptr;
	}
	if (data.held_calls) {
		free_object(data.held_calls);
		data.held_calls = nullptr;
	}
	if (data.parent) {
		// The pre-delete steps detach every node; one still attached was freed in a way
		// that skipped them, and is still counted as a child somewhere.
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"data.parent\" is true.");
	} else {
		orphan_node_count--;
	}
}

void Node::_free_subtree_children() {
	if (free_nesting >= FREE_NESTING_LIMIT && deferred_frees) {
		// Too deep to nest another level: the frame at the limit frees these, last child
		// first, after this node is gone.
		const int base = deferred_frees->size();
		while (data.children.size()) {
			Node *child = data.children[data.children.size() - 1];
			const ObjectID child_id = child->get_instance_id();
			_remove_child(child, true);
			if (!Object::is_instance_alive(child_id)) {
				continue; // A handler of its removal freed it.
			}
			if (child->data.parent) {
				break; // Refused (the walk that holds this node's list is still running).
			}
			deferred_frees->push_back(child);
		}
		for (int i = base, j = deferred_frees->size() - 1; i < j; i++, j--) {
			Node *swap = (*deferred_frees)[i];
			deferred_frees->set(i, (*deferred_frees)[j]);
			deferred_frees->set(j, swap);
		}
		return;
	}

	free_nesting++;
	Vector<Node *> *outer = deferred_frees;
	Vector<Node *> pending;
	const bool drains = free_nesting == FREE_NESTING_LIMIT;
	if (drains) {
		deferred_frees = &pending;
	}
	while (data.children.size()) {
		Node *child = data.children[data.children.size() - 1];
		const ObjectID child_id = child->get_instance_id();
		_remove_child(child, true);
		if (!Object::is_instance_alive(child_id)) {
			continue; // A handler of its removal freed it, and it left this list then.
		}
		if (child->data.parent) {
			break; // Refused: freeing it would leave a dangling entry in this list.
		}
		free_object(child);
		while (drains && pending.size()) {
			Node *next = pending[pending.size() - 1];
			pending.remove(pending.size() - 1);
			free_object(next);
		}
	}
	deferred_frees = outer;
	free_nesting--;
}

// ---- Notifications ----

void Node::_node_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_POSTINITIALIZE: {
			data.constructing = false;
		} break;
		case NOTIFICATION_PREDELETE: {
			set_owner(nullptr);
			while (!data.owned_nodes.empty()) {
				data.owned_nodes.front()->get()->set_owner(nullptr);
			}
			if (data.parent) {
				// A child being freed leaves its parent even while a walk holds the parent's
				// list or its own exit is under way: staying listed there would leave the
				// parent a freed pointer.
				data.parent->_remove_child(this, data.parent->data.blocked > 0 || data.exiting);
			}
			if (data.inside_tree && data.exiting) {
				_finish_leaving_tree(); // A root freed by a handler of its own exit.
			}
			_free_subtree_children();
			walks_forget(this);
		} break;
		case NOTIFICATION_ENTER_TREE: {
			ERR_FAIL_COND(!get_viewport());
			ERR_FAIL_COND(!get_tree());
			if (data.pause_mode == PAUSE_MODE_INHERIT) {
				data.pause_source = data.parent ? data.parent->data.pause_source : nullptr;
			} else {
				data.pause_source = this;
			}
			_update_input_groups(true);
			data.tree->node_count_add(1);
			orphan_node_count--;
			if (data.held_calls) {
				Vector<StringName> *held = data.held_calls;
				data.held_calls = nullptr;
				for (int i = 0; i < held->size(); i++) {
					call_deferred((*held)[i]);
				}
				free_object(held);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			ERR_FAIL_COND(!get_viewport());
			ERR_FAIL_COND(!get_tree());
			data.exit_notified = true;
			data.tree->node_count_add(-1);
			orphan_node_count++;
			_update_input_groups(false);
			data.pause_source = nullptr;
			if (data.cached_path) {
				free_object(data.cached_path);
				data.cached_path = nullptr;
			}
		} break;
		case NOTIFICATION_READY: {
			ScriptInstance *si = get_script_instance();
			if (si) {
				const SceneStringNames *sn = SceneStringNames::get_singleton();
				if (si->has_method(sn->_input)) {
					set_process_input(true);
				}
				if (si->has_method(sn->_unhandled_input)) {
					set_process_unhandled_input(true);
				}
				if (si->has_method(sn->_unhandled_key_input)) {
					set_process_unhandled_key_input(true);
				}
				if (si->has_method(sn->_process)) {
					set_process(true);
				}
				if (si->has_method(sn->_physics_process)) {
					set_physics_process(true);
				}
				call_script_levels(this, sn->_ready, true);
			}
		} break;
		case NOTIFICATION_PHYSICS_PROCESS:
		case NOTIFICATION_PROCESS: {
			if (get_script_instance()) {
				_call_script_process(p_what);
			}
		} break;
		case NOTIFICATION_PATH_CHANGED: {
			if (data.cached_path) {
				free_object(data.cached_path);
				data.cached_path = nullptr;
			}
		} break;
		default:
			break;
	}
}

void Node::_call_script_process(int p_what) {
	ScriptInstance *si = get_script_instance();
	if (!si) {
		return;
	}
	const bool physics = p_what == NOTIFICATION_PHYSICS_PROCESS;
	si->call_process_levels(physics, double(physics ? get_physics_process_delta_time() : get_process_delta_time()));
}

void Node::child_added_notify(Node *) {}

void Node::child_removed_notify(Node *) {}

void Node::child_moved_notify(Node *) {}

String Node::get_configuration_warning() const {
	ScriptInstance *si = get_script_instance();
	if (!si) {
		return String();
	}
	const RefPtr script_ref = si->get_script();
	const Script *script = Object::cast_to<Script>(static_cast<Object *>(script_ref.get()));
	if (script && script->is_tool() && si->has_method(name_of("_get_configuration_warning"))) {
		return si->call(name_of("_get_configuration_warning"));
	}
	return String();
}

// ---- Tree shape ----

void Node::add_child(Node *p_child, bool p_legible_unique_name) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_COND(p_child == this);
	ERR_FAIL_COND(p_child->data.parent);
	// Only the top of a subtree has no parent: under one of its own descendants it would
	// close a loop that every walk of the tree follows forever. A node without children is
	// nobody's ancestor, so building a chain one leaf at a time never climbs it.
	const bool closes_loop = p_child->data.children.size() > 0 && p_child->is_a_parent_of(this);
	ERR_FAIL_COND(closes_loop);
	ERR_FAIL_COND(data.blocked > 0);

	_validate_child_name(p_child, p_legible_unique_name);
	_add_child_nocheck(p_child, p_child->data.name);
}

void Node::_add_child_nocheck(Node *p_child, const StringName &p_name) {
	p_child->data.name = p_name;
	p_child->data.index_in_parent = data.children.size();
	data.children.push_back(p_child);
	note_shape_change();
	_count_child_name(p_name, 1);
	p_child->data.parent = this;
	p_child->notification(NOTIFICATION_PARENTED);

	if (data.tree && !data.exiting) {
		p_child->move_to_tree(data.tree);
	}
	p_child->data.created_by_parent = data.constructing;
	child_added_notify(p_child);
}

void Node::queue_deferred_call(const StringName &p_method) {
	if (Thread::is_main_thread() || data.inside_tree) {
		call_deferred(p_method);
		return;
	}
	if (!data.held_calls) {
		data.held_calls = new_object<Vector<StringName>>();
	}
	if (data.held_calls->find(p_method) < 0) {
		data.held_calls->push_back(p_method);
	}
}

void Node::add_child_below_node(Node *p_node, Node *p_child, bool p_legible_unique_name) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_NULL(p_child);

	add_child(p_child, p_legible_unique_name);
	if (p_node->data.parent == this) {
		move_child(p_child, p_node->get_position_in_parent() + 1);
	} else {
		WARN_PRINT("Cannot move under node " + String(p_node->get_name()) + " as " + String(p_child->get_name()) +
				" does not share a parent.");
	}
}

void Node::remove_child(Node *p_child) {
	_remove_child(p_child, false);
}

void Node::_remove_child(Node *p_child, bool p_freeing) {
	ERR_FAIL_NULL(p_child);
	// Walks over this list step back when a child being freed leaves it; a plain removal
	// waits until they end.
	if (!p_freeing) {
		ERR_FAIL_COND(data.blocked > 0);
	}
	const ObjectID child_id = p_child->get_instance_id();

	int idx = -1;
	const int count = data.children.size();
	if (p_child->data.index_in_parent >= 0 && p_child->data.index_in_parent < count &&
			data.children[p_child->data.index_in_parent] == p_child) {
		idx = p_child->data.index_in_parent;
	} else {
		for (int i = 0; i < count; i++) {
			if (data.children[i] == p_child) {
				idx = i;
				break;
			}
		}
	}
	ERR_FAIL_COND(idx == -1);
	if (p_child->data.exiting) {
		// Already on its way out: a handler of its exit removing it again would start the
		// exit over, and that handler again, without end.
		if (!p_freeing) {
			ERR_FAIL_COND(p_child->data.exiting);
		}
		// Freed by a handler of its own exit: the tree lets go of it and this list drops
		// it now, since the removal under way can no longer finish.
		if (p_child->data.inside_tree) {
			p_child->_finish_leaving_tree();
		}
		child_removed_notify(p_child);
		data.children.remove(idx);
		note_shape_change();
		_count_child_name(p_child->data.name, -1);
		for (int i = idx; i < data.children.size(); i++) {
			data.children[i]->data.index_in_parent = i;
		}
		if (data.blocked > 0) {
			walks_step_back(this, idx);
		}
		p_child->data.parent = nullptr;
		p_child->data.index_in_parent = -1;
		p_child->set_owner(nullptr);
		return;
	}

	if (p_child->data.tree) {
		p_child->data.exiting = true;
		p_child->move_to_tree(nullptr);
		if (!Object::is_instance_alive(child_id)) {
			return; // Freed by a handler of its exit, which took it out of this list.
		}
		p_child->data.exiting = false;
	}

	child_removed_notify(p_child);
	p_child->notification(NOTIFICATION_UNPARENTED);
	if (!Object::is_instance_alive(child_id)) {
		return;
	}

	// The handlers above may have moved the child; find it again before unlinking.
	if (idx >= data.children.size() || data.children[idx] != p_child) {
		idx = data.children.find(p_child);
		ERR_FAIL_COND(idx == -1);
	}
	data.children.remove(idx);
	note_shape_change();
	_count_child_name(p_child->data.name, -1);
	if (data.blocked > 0) {
		walks_step_back(this, idx);
	}
	for (int i = idx; i < data.children.size(); i++) {
		data.children[i]->data.index_in_parent = i;
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	}

	p_child->data.parent = nullptr;
	p_child->data.index_in_parent = -1;
	if (p_freeing) {
		// This node is being freed: it has left its own parent and let go of the nodes it
		// owned, so no owner outside the child's subtree is left below it to drop. Walking
		// the subtree anyway would cost its size once per level of a freed tree.
		p_child->set_owner(nullptr);
	} else {
		_clear_foreign_owners(p_child);
	}

	if (data.inside_tree) {
		p_child->after_exit_pass();
	}
}

// After p_root was cut from its parent: every node of its subtree keeps its owner only
// when that owner is still among its ancestors.
void Node::_clear_foreign_owners(Node *p_root) {
	p_root->set_owner(nullptr);

	// The current path from p_root down, for the ancestor test without climbing.
	Set<const Node *> path;
	LocalArray<WalkFrame> stack;
	path.insert(p_root);
	stack.push_back({ p_root, 0 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (top.next < top.node->data.children.size()) {
			Node *child = top.node->data.children[top.next++];
			if (child->data.owner && !path.has(child->data.owner)) {
				child->set_owner(nullptr);
			}
			path.insert(child);
			stack.push_back({ child, 0 });
		} else {
			path.erase(top.node);
			stack.resize(stack.size() - 1);
		}
	}
}

void Node::move_child(Node *p_child, int p_pos) {
	ERR_FAIL_NULL(p_child);
	ERR_FAIL_INDEX(p_pos, data.children.size() + 1);
	ERR_FAIL_COND(p_child->data.parent != this);
	ERR_FAIL_COND(data.blocked > 0);

	if (p_pos == data.children.size()) {
		p_pos--;
	}
	const int old_pos = p_child->data.index_in_parent;
	if (old_pos == p_pos) {
		return;
	}

	data.children.remove(old_pos);
	data.children.insert(p_pos, p_child);
	note_shape_change();
	if (data.tree) {
		data.tree->tree_changed();
	}

	data.blocked++;
	const int from = MIN(old_pos, p_pos);
	const int to = MAX(old_pos, p_pos);
	for (int i = from; i <= to; i++) {
		data.children[i]->data.index_in_parent = i;
	}
	child_moved_notify(p_child);
	for (int i = from; i <= to; i++) {
		data.children[i]->notification(NOTIFICATION_MOVED_IN_PARENT);
	}
	// The whole moved branch changes place in tree order, not only its top: a group that
	// holds any of its nodes would otherwise keep walking them in their old place.
	if (data.tree) {
		LocalArray<Node *> walk;
		walk.push_back(p_child);
		while (walk.size()) {
			Node *n = walk[walk.size() - 1];
			walk.resize(walk.size() - 1);
			for (const GroupMembership &E : n->data.grouped) {
				if (E.group) {
					data.tree->mark_group_changed(E.name);
				}
			}
			for (int i = 0; i < n->data.children.size(); i++) {
				walk.push_back(n->data.children[i]);
			}
		}
	}
	data.blocked--;
}

void Node::raise() {
	if (!data.parent) {
		return;
	}
	data.parent->move_child(this, data.parent->data.children.size() - 1);
}

void Node::remove_and_skip() {
	ERR_FAIL_COND(!data.parent);

	Node *new_owner = get_owner();
	List<Node *> lifted;

	while (true) {
		Node *moving = nullptr;
		for (int i = 0; i < data.children.size(); i++) {
			if (data.children[i]->get_owner()) {
				moving = data.children[i];
				break;
			}
		}
		if (!moving) {
			break;
		}
		remove_child(moving);

		// Drop this node as owner from the moved subtree, walking it with each list held.
		LocalArray<WalkFrame> stack;
		if (moving->data.owner == this) {
			moving->set_owner(nullptr);
		}
		moving->data.blocked++;
		stack.push_back({ moving, 0 });
		while (stack.size()) {
			WalkFrame &top = stack[stack.size() - 1];
			if (top.next < top.node->data.children.size()) {
				Node *child = top.node->data.children[top.next++];
				if (child->data.owner == this) {
					child->set_owner(nullptr);
				}
				child->data.blocked++;
				stack.push_back({ child, 0 });
			} else {
				top.node->data.blocked--;
				stack.resize(stack.size() - 1);
			}
		}
		lifted.push_back(moving);
	}

	for (List<Node *>::Element *E = lifted.front(); E; E = E->next()) {
		Node *moved = E->get();
		data.parent->add_child(moved);

		LocalArray<Node *> walk;
		walk.push_back(moved);
		while (walk.size()) {
			Node *n = walk[walk.size() - 1];
			walk.resize(walk.size() - 1);
			if (!n->data.owner) {
				n->set_owner(new_owner);
			}
			for (int i = n->data.children.size() - 1; i >= 0; i--) {
				walk.push_back(n->data.children[i]);
			}
		}
	}

	data.parent->remove_child(this);
}

Node *Node::get_child(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, data.children.size(), nullptr);
	return data.children[p_index];
}

Array Node::get_children() const {
	Array result;
	for (int i = 0; i < data.children.size(); i++) {
		result.push_back(data.children[i]);
	}
	return result;
}

bool Node::is_a_parent_of(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	for (const Node *p = p_node->data.parent; p; p = p->data.parent) {
		if (p == this) {
			return true;
		}
	}
	return false;
}

Node *Node::find_common_ancestor(const Node *p_node) const {
	if (this == p_node) {
		return const_cast<Node *>(p_node);
	}
	Set<const Node *> ancestors;
	for (const Node *n = this; n; n = n->data.parent) {
		ancestors.insert(n);
	}
	for (const Node *n = p_node; n; n = n->data.parent) {
		if (ancestors.has(n)) {
			return const_cast<Node *>(n);
		}
	}
	return nullptr;
}

void Node::set_editable_instance(Node *p_node, bool p_editable) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(!is_a_parent_of(p_node));
	p_node->data.instance_editable = p_editable;
}

bool Node::is_editable_instance(const Node *p_node) const {
	if (!p_node) {
		return false;
	}
	ERR_FAIL_COND_V(!is_a_parent_of(p_node), false);
	return p_node->data.instance_editable;
}

void Node::set_scene_instance_state(const Ref<SceneState> &p_state) {
	data.instance_state = p_state;
}

Ref<SceneState> Node::get_scene_instance_state() const {
	return data.instance_state;
}

void Node::set_scene_inherited_state(const Ref<SceneState> &p_state) {
	data.inherited_state = p_state;
}

Ref<SceneState> Node::get_scene_inherited_state() const {
	return data.inherited_state;
}

Ref<SceneState> Node::get_instance_state() const {
	return data.instance_state;
}

Ref<SceneState> Node::get_inherited_state() const {
	return data.inherited_state;
}

namespace {

// The child indices from the root (which stands as -1) down to the node, in a buffer
// that lives on the stack for ordinary depths and on the heap for deep trees.
class IndexPath {
	int local[INDEX_PATH_STACK];
	int *values = local;

public:
	explicit IndexPath(int p_depth) {
		if (p_depth > INDEX_PATH_STACK) {
			values = static_cast<int *>(Memory::alloc_static(sizeof(int) * size_t(p_depth)));
		}
	}
	~IndexPath() {
		if (values != local) {
			Memory::free_static(values);
		}
	}
	IndexPath(const IndexPath &) = delete;
	IndexPath &operator=(const IndexPath &) = delete;
	int &operator[](int p_idx) { return values[p_idx]; }
	bool valid() const { return values != nullptr; }
};

} // namespace

namespace {

bool work_in_branch(const Object *p_work, const Object *p_branch) {
	for (const Node *n = Object::cast_to<Node>(p_work); n; n = n->get_parent()) {
		if (n == p_branch) {
			return true;
		}
	}
	return false;
}

} // namespace

bool Node::is_busy() const {
	if (Object::is_busy()) {
		return true;
	}
	if (_any_in_branch([](const Node *p_node, int) { return p_node->data.blocked > 0; }, 0)) {
		return true;
	}
	return Object::any_work(&work_in_branch, this);
}

bool Node::_any_in_branch(bool (*p_match)(const Node *p_node, int p_context), int p_context) const {
	LocalArray<const Node *> pending;
	pending.push_back(this);
	while (!pending.empty()) {
		const Node *n = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		if (p_match(n, p_context)) {
			return true;
		}
		for (int i = 0; i < n->data.children.size(); i++) {
			pending.push_back(n->data.children[i]);
		}
	}
	return false;
}

bool Node::_refuses_free_by_script() {
	if (data.tree && data.tree->get_root() == this) {
		report_error("free", __FILE__, __LINE__, "The root viewport is freed by its tree, never by a script: end the game with quit().");
		return true;
	}
	return false;
}

bool Node::is_greater_than(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, false);
	ERR_FAIL_COND_V(!data.inside_tree, false);
	ERR_FAIL_COND_V(!p_node->data.inside_tree, false);
	ERR_FAIL_COND_V(data.depth < 0, false);
	ERR_FAIL_COND_V(p_node->data.depth < 0, false);

	IndexPath this_stack(data.depth);
	IndexPath that_stack(p_node->data.depth);
	ERR_FAIL_COND_V(!this_stack.valid() || !that_stack.valid(), false);

	const Node *n = this;
	int idx = data.depth - 1;
	while (n) {
		ERR_FAIL_INDEX_V(idx, data.depth, false);
		this_stack[idx--] = n->data.index_in_parent;
		n = n->data.parent;
	}
	ERR_FAIL_COND_V(idx != -1, false);

	n = p_node;
	idx = p_node->data.depth - 1;
	while (n) {
		ERR_FAIL_INDEX_V(idx, p_node->data.depth, false);
		that_stack[idx--] = n->data.index_in_parent;
		n = n->data.parent;
	}
	ERR_FAIL_COND_V(idx != -1, false);

	idx = 0;
	while (true) {
		const int this_idx = idx >= data.depth ? -2 : this_stack[idx];
		const int that_idx = idx >= p_node->data.depth ? -2 : that_stack[idx];
		if (this_idx > that_idx) {
			return true;
		}
		if (this_idx < that_idx) {
			return false;
		}
		if (this_idx == -2) {
			return false; // The same node.
		}
		idx++;
	}
}

void Node::set_owner(Node *p_owner) {
	if (data.owner) {
		data.owner->data.owned_nodes.erase(data.owner_link);
		data.owner_link = nullptr;
		data.owner = nullptr;
	}

	ERR_FAIL_COND(p_owner == this);
	if (!p_owner) {
		return;
	}

	bool owner_valid = false;
	for (Node *check = data.parent; check; check = check->data.parent) {
		if (check == p_owner) {
			owner_valid = true;
			break;
		}
	}
	ERR_FAIL_COND(!owner_valid);

	data.owner = p_owner;
	data.owner_link = p_owner->data.owned_nodes.push_back(this);
}

void Node::_set_owner_nocheck(Node *p_owner) {
	if (data.owner == p_owner) {
		return;
	}
	ERR_FAIL_COND(data.owner);
	data.owner = p_owner;
	data.owner_link = p_owner->data.owned_nodes.push_back(this);
}

SceneTree *Node::get_tree() const {
	ERR_FAIL_COND_V_AT("scene/main/node", 269, !data.tree, nullptr);
	return data.tree;
}

void Node::set_network_master(int p_peer_id, bool p_recursive) {
	data.network_master = p_peer_id;
	if (!p_recursive) {
		return;
	}
	LocalArray<Node *> walk;
	for (int i = data.children.size() - 1; i >= 0; i--) {
		walk.push_back(data.children[i]);
	}
	while (walk.size()) {
		Node *n = walk[walk.size() - 1];
		walk.resize(walk.size() - 1);
		n->data.network_master = p_peer_id;
		for (int i = n->data.children.size() - 1; i >= 0; i--) {
			walk.push_back(n->data.children[i]);
		}
	}
}

bool Node::is_network_master() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	const Ref<MultiplayerAPI> api = get_multiplayer();
	if (api.is_null()) {
		return false;
	}
	return api->get_network_unique_id() == data.network_master;
}

Ref<MultiplayerAPI> Node::get_multiplayer() const {
	if (data.custom_multiplayer.is_valid()) {
		return data.custom_multiplayer;
	}
	if (!is_inside_tree()) {
		return Ref<MultiplayerAPI>();
	}
	return data.tree->get_multiplayer();
}

Ref<MultiplayerAPI> Node::get_custom_multiplayer() const {
	return data.custom_multiplayer;
}

void Node::set_custom_multiplayer(const Ref<MultiplayerAPI> &p_multiplayer) {
	if (data.custom_multiplayer == p_multiplayer) {
		return;
	}
	data.custom_multiplayer = p_multiplayer;
}

void Node::rpc_config(const StringName &p_method, int p_mode) {
	if (p_mode == MultiplayerAPI::RPC_MODE_DISABLED) {
		data.rpc_method_modes.erase(p_method);
	} else {
		data.rpc_method_modes[p_method] = p_mode;
	}
}

void Node::rset_config(const StringName &p_property, int p_mode) {
	if (p_mode == MultiplayerAPI::RPC_MODE_DISABLED) {
		data.rpc_property_modes.erase(p_property);
	} else {
		data.rpc_property_modes[p_property] = p_mode;
	}
}

bool Node::get_rpc_method_mode(const StringName &p_method, int *r_mode) const {
	const Map<StringName, int>::Element *E = data.rpc_method_modes.find(p_method);
	if (!E) {
		return false;
	}
	*r_mode = E->get();
	return true;
}

bool Node::get_rpc_property_mode(const StringName &p_property, int *r_mode) const {
	const Map<StringName, int>::Element *E = data.rpc_property_modes.find(p_property);
	if (!E) {
		return false;
	}
	*r_mode = E->get();
	return true;
}

void Node::rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount) {
	ERR_FAIL_COND(!is_inside_tree());
	const Ref<MultiplayerAPI> api = get_multiplayer();
	ERR_FAIL_COND(api.is_null());
	api->rpcp(this, p_peer_id, p_unreliable, p_method, p_args, p_argcount);
}

void Node::rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value) {
	ERR_FAIL_COND(!is_inside_tree());
	const Ref<MultiplayerAPI> api = get_multiplayer();
	ERR_FAIL_COND(api.is_null());
	api->rsetp(this, p_peer_id, p_unreliable, p_property, p_value);
}

namespace {

// The argument checks of the remote-call entries: the method name, after the peer id when
// the entry takes one. False with the call error filled when they fail.
bool check_rpc_arguments(const Variant **p_args, int p_argcount, bool p_with_peer, Variant::CallError &r_error) {
	const int needed = p_with_peer ? 2 : 1;
	if (p_argcount < needed) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = needed;
		return false;
	}
	if (p_with_peer && p_args[0]->get_type() != Variant::INT) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_error.expected_type = Variant::INT;
		return false;
	}
	const int method_at = needed - 1;
	if (p_args[method_at]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = method_at;
		r_error.expected_type = Variant::STRING;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	return true;
}

} // namespace

Variant Node::_rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (check_rpc_arguments(p_args, p_argcount, false, r_error)) {
		rpcp(0, false, StringName(p_args[0]->operator String()), &p_args[1], p_argcount - 1);
	}
	return Variant();
}

Variant Node::_rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (check_rpc_arguments(p_args, p_argcount, false, r_error)) {
		rpcp(0, true, StringName(p_args[0]->operator String()), &p_args[1], p_argcount - 1);
	}
	return Variant();
}

Variant Node::_rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (check_rpc_arguments(p_args, p_argcount, true, r_error)) {
		rpcp(int(*p_args[0]), false, StringName(p_args[1]->operator String()), &p_args[2], p_argcount - 2);
	}
	return Variant();
}

Variant Node::_rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (check_rpc_arguments(p_args, p_argcount, true, r_error)) {
		rpcp(int(*p_args[0]), true, StringName(p_args[1]->operator String()), &p_args[2], p_argcount - 2);
	}
	return Variant();
}

void Node::_set_editor_description(const String &p_description) {
	set_meta("_editor_description_", p_description);
}

String Node::_get_editor_description() const {
	if (has_meta("_editor_description_")) {
		return get_meta("_editor_description_");
	}
	return String();
}

// ---- Names ----

// Whether validating the name may change it: whether it holds any character of the
// invalid ones. Most names hold none and are kept as they are, without the validation's
// temporary strings.
static bool may_hold_invalid_node_name_character(const String &p_name) {
	const String &invalid = String::invalid_node_name_characters;
	const CharType *text = p_name.ptr();
	const CharType *set = invalid.ptr();
	const int length = p_name.length();
	const int set_length = invalid.length();
	for (int i = 0; i < length; i++) {
		for (int k = 0; k < set_length; k++) {
			if (text[i] == set[k] && set[k] != ' ') {
				return true;
			}
		}
	}
	return false;
}

void Node::set_name(const String &p_name) {
	const String name = may_hold_invalid_node_name_character(p_name) ? p_name.validate_node_name() : p_name;
	ERR_FAIL_COND(name == "");

	if (data.parent) {
		data.parent->_rename_listed_child(this, name);
		data.parent->_validate_child_name(this, false);
	} else {
		data.name = name;
	}
	note_shape_change();

	propagate_notification(NOTIFICATION_PATH_CHANGED);

	if (data.inside_tree) {
		emit_signal(name_of("renamed"));
		data.tree->node_renamed(this);
		data.tree->tree_changed();
	}
}

// How many children bear each name, in one open-addressed table: one block for all the
// names, instead of an entry of its own per name between the children in memory.
struct Node::ChildNameIndex {
	// Below this many children a walk over them is as quick as the index and costs nothing
	// to keep.
	static constexpr int MIN_CHILDREN = 32;

	// A slot whose count is 0 is free.
	struct Slot {
		StringName name;
		int count = 0;
	};

	Slot *slots = nullptr;
	uint32_t capacity = 0; // A power of two, kept at least twice the names held.
	uint32_t used = 0;

	ChildNameIndex() = default;
	ChildNameIndex(const ChildNameIndex &) = delete;
	ChildNameIndex &operator=(const ChildNameIndex &) = delete;
	~ChildNameIndex() { _free_slots(slots, capacity); }

	static Slot *_new_slots(uint32_t p_capacity) {
		Slot *made = static_cast<Slot *>(Memory::alloc_static(sizeof(Slot) * p_capacity));
		if (unlikely(!made)) {
			GENERATE_TRAP();
		}
		for (uint32_t i = 0; i < p_capacity; i++) {
			new (&made[i]) Slot;
		}
		return made;
	}
	static void _free_slots(Slot *p_slots, uint32_t p_capacity) {
		if (!p_slots) {
			return;
		}
		for (uint32_t i = 0; i < p_capacity; i++) {
			p_slots[i].~Slot();
		}
		Memory::free_static(p_slots);
	}

	// The slot of the name, or the free slot where it would go.
	_FORCE_INLINE_ uint32_t _probe(const StringName &p_name) const {
		const uint32_t mask = capacity - 1;
		uint32_t at = p_name.hash() & mask;
		while (slots[at].count != 0 && slots[at].name != p_name) {
			at = (at + 1) & mask;
		}
		return at;
	}

	void _grow() {
		Slot *old = slots;
		const uint32_t old_capacity = capacity;
		capacity = capacity ? capacity * 2 : 64;
		slots = _new_slots(capacity);
		for (uint32_t i = 0; i < old_capacity; i++) {
			if (old[i].count != 0) {
				Slot &to = slots[_probe(old[i].name)];
				to.name = old[i].name;
				to.count = old[i].count;
			}
		}
		_free_slots(old, old_capacity);
	}

	int count_of(const StringName &p_name) const {
		if (!capacity) {
			return 0;
		}
		return slots[_probe(p_name)].count;
	}

	// Adds p_delta to the name's count; a count that falls to 0 or below takes the name out,
	// and a name not held is only added by a positive p_delta.
	void add(const StringName &p_name, int p_delta) {
		if (capacity) {
			const uint32_t at = _probe(p_name);
			if (slots[at].count != 0) {
				slots[at].count += p_delta;
				if (slots[at].count <= 0) {
					_erase_at(at);
				}
				return;
			}
		}
		if (p_delta <= 0) {
			return;
		}
		if ((used + 1) * 2 > capacity) {
			_grow();
		}
		Slot &slot = slots[_probe(p_name)];
		slot.name = p_name;
		slot.count = p_delta;
		used++;
	}

	// Frees the slot and moves back the names after it that would no longer be found past
	// the hole (linear probing without tombstones).
	void _erase_at(uint32_t p_at) {
		const uint32_t mask = capacity - 1;
		uint32_t hole = p_at;
		uint32_t next = (hole + 1) & mask;
		while (slots[next].count != 0) {
			const uint32_t home = slots[next].name.hash() & mask;
			// The entry at next may fill the hole when its home is not in (hole, next].
			if (((next - home) & mask) >= ((next - hole) & mask)) {
				slots[hole].name = slots[next].name;
				slots[hole].count = slots[next].count;
				hole = next;
			}
			next = (next + 1) & mask;
		}
		slots[hole].name = StringName();
		slots[hole].count = 0;
		used--;
	}
};

bool Node::_lists_child(const Node *p_child) const {
	const int idx = p_child->data.index_in_parent;
	return p_child->data.parent == this && idx >= 0 && idx < data.children.size() && data.children[idx] == p_child;
}

void Node::_count_child_name(const StringName &p_name, int p_delta) {
	if (!data.child_names) {
		return;
	}
	if (data.children.empty()) {
		free_object(data.child_names);
		data.child_names = nullptr;
		return;
	}
	data.child_names->add(p_name, p_delta);
}

void Node::_rename_listed_child(Node *p_child, const StringName &p_name) {
	const bool listed = _lists_child(p_child);
	if (listed) {
		_count_child_name(p_child->data.name, -1);
	}
	p_child->data.name = p_name;
	note_shape_change();
	if (listed) {
		_count_child_name(p_name, 1);
	}
}

void Node::_set_name_nocheck(const StringName &p_name) {
	if (data.parent) {
		data.parent->_rename_listed_child(this, p_name);
	} else {
		data.name = p_name;
	}
	note_shape_change();
}

bool Node::_child_name_exists(const Node *p_child, const StringName &p_name) const {
	if (!data.child_names && data.children.size() >= ChildNameIndex::MIN_CHILDREN) {
		// Made on the first check that would walk many children, then kept in step by
		// every change of the list and of a listed child's name.
		ChildNameIndex *index = new_object<ChildNameIndex>();
		for (int i = 0; i < data.children.size(); i++) {
			index->add(data.children[i]->data.name, 1);
		}
		data.child_names = index;
	}
	if (data.child_names) {
		int others = data.child_names->count_of(p_name);
		if (_lists_child(p_child) && p_child->data.name == p_name) {
			others--;
		}
		return others > 0;
	}
	for (int i = 0; i < data.children.size(); i++) {
		const Node *other = data.children[i];
		if (other != p_child && other->data.name == p_name) {
			return true;
		}
	}
	return false;
}

namespace {

String name_number_separator() {
	switch (project_setting_int("node/name_num_separator")) {
		case 0:
			return String();
		case 2:
			return "_";
		case 3:
			return "-";
		default:
			return " ";
	}
}

// Adds one to a run of decimal digits, keeping its width unless it overflows.
String increment_digits(const String &p_digits) {
	String result = p_digits;
	for (int i = result.length() - 1; i >= 0; i--) {
		const CharType c = result[i];
		if (c == '9') {
			result.set(i, '0');
		} else {
			result.set(i, c + 1);
			return result;
		}
	}
	return "1" + result;
}

} // namespace

String Node::_unique_readable_name(const Node *p_child, const String &p_name) const {
	String name = p_name;
	if (!_child_name_exists(p_child, name)) {
		return name;
	}

	const String sep = name_number_separator();
	int digits_from = name.length();
	while (digits_from > 0 && name[digits_from - 1] >= '0' && name[digits_from - 1] <= '9') {
		digits_from--;
	}

	String base = name;
	String number;
	if (digits_from < name.length()) {
		const int sep_from = digits_from - sep.length();
		if (sep_from >= 0 && name.substr(sep_from, sep.length()) == sep) {
			base = name.substr(0, digits_from);
			number = name.substr(digits_from);
		}
	}

	while (true) {
		const String candidate = base + number;
		if (!_child_name_exists(p_child, candidate)) {
			return candidate;
		}
		if (number.empty()) {
			number = "2";
			base += sep;
		} else {
			number = increment_digits(number);
		}
	}
}

void Node::_validate_child_name(Node *p_child, bool p_legible) {
	if (p_legible) {
		String name = p_child->data.name;
		if (name.empty()) {
			name = p_child->get_class();
			switch (project_setting_int("node/name_casing")) {
				case 1:
					if (name.length()) {
						name.set(0, String::chr(name[0]).to_lower()[0]);
					}
					break;
				case 2:
					name = name.camel_to_snake_case();
					break;
				default:
					break;
			}
		}
		_rename_listed_child(p_child, _unique_readable_name(p_child, name));
		return;
	}

	if (!p_child->data.name.empty() && !_child_name_exists(p_child, p_child->data.name)) {
		return;
	}
	ERR_FAIL_COND(!node_hrcr_count.ref());
	_rename_listed_child(p_child, "@" + String(p_child->data.name) + "@" + String::from_int64(node_hrcr_count.get()));
}

// ---- Paths ----

NodePath Node::get_path() const {
	ERR_FAIL_COND_V(!is_inside_tree(), NodePath());
	if (data.cached_path) {
		return *data.cached_path;
	}

	int count = 0;
	for (const Node *n = this; n; n = n->data.parent) {
		count++;
	}
	Vector<StringName> path;
	path.resize(count);
	int idx = count - 1;
	for (const Node *n = this; n; n = n->data.parent) {
		path.set(idx--, n->data.name);
	}
	data.cached_path = new_object<NodePath>(path, Vector<StringName>(), true);
	return *data.cached_path;
}

NodePath Node::get_path_to(const Node *p_node) const {
	ERR_FAIL_NULL_V(p_node, NodePath());
	if (p_node == this) {
		return NodePath(".");
	}

	Set<const Node *> visited;
	for (const Node *n = this; n; n = n->data.parent) {
		visited.insert(n);
	}
	const Node *common_parent = p_node;
	while (common_parent && !visited.has(common_parent)) {
		common_parent = common_parent->data.parent;
	}
	ERR_FAIL_COND_V(!common_parent, NodePath());

	Vector<StringName> path;
	for (const Node *n = p_node; n != common_parent; n = n->data.parent) {
		path.push_back(n->data.name);
	}
	const StringName &up = SceneStringNames::get_singleton()->doubledot;
	for (const Node *n = this; n != common_parent; n = n->data.parent) {
		path.push_back(up);
	}
	const int size = path.size();
	for (int i = 0, j = size - 1; i < j; i++, j--) {
		const StringName swap = path[i];
		path.set(i, path[j]);
		path.set(j, swap);
	}
	return NodePath(path, Vector<StringName>(), false);
}

Node *Node::get_node_or_null(const NodePath &p_path) const {
	if (p_path.is_empty()) {
		return nullptr;
	}
	ERR_FAIL_COND_V(!data.inside_tree && p_path.is_absolute(), nullptr);

	const Node *current = nullptr;
	const Node *root = nullptr;
	if (p_path.is_absolute()) {
		root = this;
		while (root->data.parent) {
			root = root->data.parent;
		}
	} else {
		current = this;
	}

	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const int count = p_path.get_name_count();
	for (int i = 0; i < count; i++) {
		const StringName name = p_path.get_name(i);
		if (name == sn->dot) {
			continue;
		}
		if (name == sn->doubledot) {
			if (!current || !current->data.parent) {
				return nullptr;
			}
			current = current->data.parent;
			continue;
		}
		if (!current) {
			// Only the root answers the first name of an absolute path: another name
			// there addresses nothing.
			if (name != root->data.name) {
				return nullptr;
			}
			current = root;
			continue;
		}
		const Node *next = nullptr;
		for (int j = 0; j < current->data.children.size(); j++) {
			if (current->data.children[j]->data.name == name) {
				next = current->data.children[j];
				break;
			}
		}
		if (!next) {
			return nullptr;
		}
		current = next;
	}
	return const_cast<Node *>(current);
}

Node *Node::get_node(const NodePath &p_path) const {
	Node *node = get_node_or_null(p_path);
	ERR_FAIL_COND_V(!node, nullptr);
	return node;
}

bool Node::has_node(const NodePath &p_path) const {
	return get_node_or_null(p_path) != nullptr;
}

Node *Node::find_node(const String &p_mask, bool p_recursive, bool p_owned) const {
	LocalArray<WalkFrame> stack;
	stack.push_back({ const_cast<Node *>(this), 0 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (top.next >= top.node->data.children.size()) {
			stack.resize(stack.size() - 1);
			continue;
		}
		Node *child = top.node->data.children[top.next++];
		if (p_owned && !child->data.owner) {
			continue;
		}
		if (String(child->data.name).match(p_mask)) {
			return child;
		}
		if (p_recursive) {
			stack.push_back({ child, 0 });
		}
	}
	return nullptr;
}

Node *Node::find_parent(const String &p_mask) const {
	for (Node *p = data.parent; p; p = p->data.parent) {
		if (String(p->data.name).match(p_mask)) {
			return p;
		}
	}
	return nullptr;
}

Node *Node::get_node_and_resource(const NodePath &p_path, Ref<Resource> &r_res, Vector<StringName> &r_leftover,
		bool p_last_is_property) const {
	Node *node = get_node(p_path);
	r_res = Ref<Resource>();
	r_leftover.clear();
	if (!node) {
		return nullptr;
	}

	int walked = 0;
	const int n = p_path.get_subname_count() - (p_last_is_property ? 1 : 0);
	for (int j = 0; j < n; j++) {
		bool valid = false;
		const Variant value = j == 0 ? node->get(p_path.get_subname(j), &valid) : r_res->get(p_path.get_subname(j), &valid);
		if (value.get_type() == Variant::NIL) {
			r_res = Ref<Resource>();
			return nullptr;
		}
		Resource *res = Object::cast_to<Resource>(static_cast<Object *>(value));
		if (!res) {
			break;
		}
		r_res = Ref<Resource>(res);
		walked = j + 1;
	}
	for (int j = walked; j < p_path.get_subname_count(); j++) {
		r_leftover.push_back(p_path.get_subname(j));
	}
	return node;
}

Array Node::_get_node_and_resource(const NodePath &p_path) {
	Ref<Resource> res;
	Vector<StringName> leftover;
	Node *node = get_node_and_resource(p_path, res, leftover, false);
	Array result;
	if (node) {
		result.push_back(node);
	} else {
		result.push_back(Variant());
	}
	if (res.is_valid()) {
		result.push_back(res);
	} else {
		result.push_back(Variant());
	}
	result.push_back(NodePath(Vector<StringName>(), leftover, false));
	return result;
}

bool Node::has_node_and_resource(const NodePath &p_path) const {
	if (!has_node(p_path)) {
		return false;
	}
	Ref<Resource> res;
	Vector<StringName> leftover;
	return get_node_and_resource(p_path, res, leftover, false) != nullptr;
}

void Node::print_tree() {
	LocalArray<WalkFrame> stack;
	output_line(String(get_path_to(this)));
	stack.push_back({ this, 0 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (top.next >= top.node->data.children.size()) {
			stack.resize(stack.size() - 1);
			continue;
		}
		Node *child = top.node->data.children[top.next++];
		output_line(String(get_path_to(child)));
		stack.push_back({ child, 0 });
	}
}

void Node::print_tree_pretty() {
	print_tree_pretty_step(String(), true);
}

void Node::print_tree_pretty_step(const String &p_prefix, bool p_last) {
	static const CharType last_mark[] = { ' ', 0x2516, 0x2574, 0 };
	static const CharType middle_mark[] = { ' ', 0x2520, 0x2574, 0 };
	static const CharType bar[] = { ' ', 0x2503, ' ', 0 };

	// The walk keeps, per level, the node, its next child and the prefix of its children.
	struct PrettyFrame {
		Node *node;
		int next;
		String child_prefix;
	};
	List<PrettyFrame> stack;

	Node *node = this;
	String prefix = p_prefix;
	bool last = p_last;
	while (true) {
		if (node) {
			output_line(prefix + String(last ? last_mark : middle_mark) + String(node->data.name));
			stack.push_back({ node, 0, prefix + (last ? String("   ") : String(bar)) });
			node = nullptr;
		}
		if (stack.empty()) {
			break;
		}
		PrettyFrame &top = stack.back()->get();
		if (top.next >= top.node->data.children.size()) {
			stack.pop_back();
			continue;
		}
		const int i = top.next++;
		node = top.node->data.children[i];
		prefix = top.child_prefix;
		last = i == top.node->data.children.size() - 1;
	}
}

// ---- Lifecycle passes ----

void Node::move_to_tree(SceneTree *p_tree) {
	if (data.tree) {
		exit_tree_pass();
	}
	data.tree = p_tree;
	if (p_tree) {
		const ObjectID id = get_instance_id();
		enter_tree_pass();
		if (!Object::is_instance_alive(id)) {
			return; // Freed by a handler as it entered.
		}
		if (data.inside_tree && (!data.parent || data.parent->data.ready_propagated)) {
			ready_pass();
		}
		p_tree->tree_changed();
	}
}

void Node::enter_tree_pass() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Pre-order without recursion: each node finishes its own steps before its children.
	LocalArray<WalkFrame> stack;
	ActiveWalk walk(&stack, false);
	Node *entering = this;
	while (true) {
		if (entering) {
			Node *n = entering;
			entering = nullptr;
			const ObjectID id = n->get_instance_id();
			if (n->data.parent) {
				n->data.tree = n->data.parent->data.tree;
				n->data.depth = n->data.parent->data.depth + 1;
			} else {
				n->data.depth = 1;
			}
			Viewport *own_viewport = Object::cast_to<Viewport>(static_cast<Object *>(n));
			n->data.viewport = own_viewport ? own_viewport : (n->data.parent ? n->data.parent->data.viewport : nullptr);
			n->data.inside_tree = true;
			note_shape_change();

			for (GroupMembership &E : n->data.grouped) {
				E.group = n->data.tree->add_to_group(E.name, n);
			}

			// Each handler may free the node: the walk then goes on without it.
			n->notification(NOTIFICATION_ENTER_TREE);
			if (Object::is_instance_alive(id)) {
				call_script_levels(n, sn->_enter_tree, true);
			}
			if (Object::is_instance_alive(id)) {
				n->emit_signal(sn->tree_entered);
			}
			// Its handlers may have taken it out of the tree again (its parent is not held
			// while it enters): the tree has heard it leave, and its branch stays outside
			// with it.
			if (Object::is_instance_alive(id) && n->data.inside_tree) {
				n->data.tree->node_added(n);
				n->data.blocked++;
				stack.push_back({ n, 0 });
			}
		}
		if (stack.empty()) {
			break;
		}
		WalkFrame &top = stack[stack.size() - 1];
		if (!top.node) {
			stack.resize(stack.size() - 1); // Freed during the walk.
		} else if (top.next < top.node->data.children.size() && top.node->data.inside_tree) {
			Node *child = top.node->data.children[top.next++];
			if (!child->data.inside_tree) {
				entering = child;
			}
		} else {
			top.node->data.blocked--;
			stack.resize(stack.size() - 1);
		}
	}
}

void Node::ready_pass() {
	// Post-order without recursion: every child is ready before its parent.
	LocalArray<WalkFrame> stack;
	ActiveWalk walk(&stack, false);
	data.ready_propagated = true;
	data.blocked++;
	stack.push_back({ this, 0 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (!top.node) {
			stack.resize(stack.size() - 1); // Freed during the walk.
			continue;
		}
		if (top.next < top.node->data.children.size()) {
			Node *child = top.node->data.children[top.next++];
			if (!child->data.inside_tree) {
				continue; // Its branch left the tree during the pass: no ready outside it.
			}
			child->data.ready_propagated = true;
			child->data.blocked++;
			stack.push_back({ child, 0 });
			continue;
		}
		Node *n = top.node;
		stack.resize(stack.size() - 1);
		n->data.blocked--;
		if (!n->data.inside_tree) {
			continue; // Taken out by a handler below it: it gets ready when it enters again.
		}
		const ObjectID id = n->get_instance_id();
		n->notification(NOTIFICATION_POST_ENTER_TREE);
		if (Object::is_instance_alive(id) && n->data.ready_pending) {
			n->data.ready_pending = false;
			n->notification(NOTIFICATION_READY);
			if (Object::is_instance_alive(id)) {
				n->emit_signal(SceneStringNames::get_singleton()->ready);
			}
		}
	}
}

void Node::exit_tree_pass() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Post-order, children last to first, without recursion.
	LocalArray<WalkFrame> stack;
	ActiveWalk walk(&stack, true);
	data.blocked++;
	stack.push_back({ this, data.children.size() - 1 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (!top.node) {
			stack.resize(stack.size() - 1); // Freed during the walk.
			continue;
		}
		if (top.next >= top.node->data.children.size()) {
			top.next = top.node->data.children.size() - 1;
		}
		if (top.next >= 0) {
			Node *child = top.node->data.children[top.next--];
			if (!child->data.inside_tree) {
				continue; // Not entered yet: its parent left while it was entering.
			}
			child->data.blocked++;
			stack.push_back({ child, child->data.children.size() - 1 });
			continue;
		}
		Node *n = top.node;
		stack.resize(stack.size() - 1);
		n->data.blocked--;

		// Each handler may free the node; it then finished leaving as it was freed.
		const ObjectID id = n->get_instance_id();
		n->data.exiting = true;
		call_script_levels(n, sn->_exit_tree, false);
		if (!Object::is_instance_alive(id)) {
			continue;
		}
		n->emit_signal(sn->tree_exiting);
		if (!Object::is_instance_alive(id)) {
			continue;
		}
		n->notification(NOTIFICATION_EXIT_TREE, true);
		if (!Object::is_instance_alive(id)) {
			continue;
		}
		n->_finish_leaving_tree();
		n->data.exiting = false;
	}
}

void Node::_finish_leaving_tree() {
	if (!data.exit_notified) {
		// Freed before its exit notification: the node's own part of it still runs, so
		// the tree's counts and input groups stay right.
		Node::_notification(NOTIFICATION_EXIT_TREE);
	}
	data.exit_notified = false;
	SceneTree *tree = data.tree;
	if (tree) {
		tree->node_removed(this);
	}
	for (GroupMembership &E : data.grouped) {
		if (tree && E.group) {
			tree->remove_from_group(E.name, this);
		}
		E.group = nullptr;
	}
	data.viewport = nullptr;
	if (tree) {
		tree->tree_changed();
	}
	data.inside_tree = false;
	note_shape_change();
	data.ready_propagated = false;
	data.tree = nullptr;
	data.depth = -1;
}

void Node::after_exit_pass() {
	LocalArray<WalkFrame> stack;
	ActiveWalk walk(&stack, false);
	data.blocked++;
	stack.push_back({ this, 0 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (!top.node) {
			stack.resize(stack.size() - 1); // Freed during the walk.
			continue;
		}
		if (top.next < top.node->data.children.size()) {
			Node *child = top.node->data.children[top.next++];
			child->data.blocked++;
			stack.push_back({ child, 0 });
			continue;
		}
		Node *n = top.node;
		stack.resize(stack.size() - 1);
		n->data.blocked--;
		n->emit_signal(SceneStringNames::get_singleton()->tree_exited);
	}
}

void Node::propagate_notification(int p_notification) {
	LocalArray<WalkFrame> stack;
	ActiveWalk walk(&stack, false);
	const ObjectID id = get_instance_id();
	data.blocked++;
	notification(p_notification);
	if (!Object::is_instance_alive(id)) {
		return;
	}
	stack.push_back({ this, 0 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (!top.node) {
			stack.resize(stack.size() - 1); // Freed during the walk.
			continue;
		}
		if (top.next < top.node->data.children.size()) {
			Node *child = top.node->data.children[top.next++];
			const ObjectID child_id = child->get_instance_id();
			child->data.blocked++;
			child->notification(p_notification);
			if (Object::is_instance_alive(child_id)) {
				stack.push_back({ child, 0 });
			}
			continue;
		}
		top.node->data.blocked--;
		stack.resize(stack.size() - 1);
	}
}

void Node::_propagate_notification_bind(int p_notification) {
	// The whole branch is asked before anything is sent, so a refusal leaves all of it as
	// it was.
	if (engine_notifications::is_listed(p_notification) &&
			_any_in_branch([](const Node *p_node, int p_what) { return engine_notifications::is_engine_only(p_node, p_what); },
					p_notification)) {
		engine_notifications::report_refused("propagate_notification", p_notification);
		return;
	}
	propagate_notification(p_notification);
}

void Node::propagate_call(const StringName &p_method, const Array &p_args, bool p_parent_first) {
	LocalArray<WalkFrame> stack;
	ActiveWalk walk(&stack, false);
	const ObjectID id = get_instance_id();
	data.blocked++;
	if (p_parent_first && has_method(p_method)) {
		callv(p_method, p_args);
		if (!Object::is_instance_alive(id)) {
			return;
		}
	}
	stack.push_back({ this, 0 });
	while (stack.size()) {
		WalkFrame &top = stack[stack.size() - 1];
		if (!top.node) {
			stack.resize(stack.size() - 1); // Freed during the walk.
			continue;
		}
		if (top.next < top.node->data.children.size()) {
			Node *child = top.node->data.children[top.next++];
			const ObjectID child_id = child->get_instance_id();
			child->data.blocked++;
			if (p_parent_first && child->has_method(p_method)) {
				child->callv(p_method, p_args);
			}
			if (Object::is_instance_alive(child_id)) {
				stack.push_back({ child, 0 });
			}
			continue;
		}
		Node *n = top.node;
		stack.resize(stack.size() - 1);
		if (!p_parent_first && n->has_method(p_method)) {
			const ObjectID n_id = n->get_instance_id();
			n->callv(p_method, p_args);
			if (!Object::is_instance_alive(n_id)) {
				continue;
			}
		}
		n->data.blocked--;
	}
}

void Node::propagate_call(const StringName &p_method) {
	propagate_call(p_method, Array(), false);
}

void Node::queue_delete() {
	if (!is_inside_tree()) {
		SceneTree *running = SceneTree::get_singleton();
		// With no tree running there is no queue to wait in; the node stays as it is.
		ERR_FAIL_COND_MSG(!running, "No SceneTree is running: the node cannot be queued for deletion.");
		running->queue_delete(this);
		return;
	}
	SceneTree *tree = get_tree();
	if (!tree) {
		return;
	}
	tree->queue_delete(this);
}

// ---- Duplication and replacement ----

namespace {

// A stored property whose resource value the copy gets its own copy of, instead of sharing.
constexpr uint32_t USAGE_DO_NOT_SHARE_ON_DUPLICATE = 1u << 21;

Script *script_of(const Object *p_object) {
	const RefPtr script = p_object->get_script();
	return Object::cast_to<Script>(static_cast<Object *>(script.get()));
}

} // namespace

Node *Node::_duplicate(int p_flags) const {
	Node *copy = nullptr;
	bool instanced = false;

	const InstancePlaceholder *placeholder = Object::cast_to<InstancePlaceholder>(this);
	if (placeholder) {
		// A placeholder cannot be made by its class name, and must stay a placeholder
		// rather than load its scene.
		InstancePlaceholder *copied = new_object<InstancePlaceholder>();
		copied->post_initialize();
		copied->set_instance_path(placeholder->get_instance_path());
		copy = copied;
	} else if ((p_flags & DUPLICATE_USE_INSTANCING) && !data.filename.empty()) {
		// The copy is a fresh instance of the scene file.
		const Ref<PackedScene> res = ResourceLoader::load(data.filename);
		ERR_FAIL_COND_V(res.is_null(), nullptr);
		Node *node = res->instance(PackedScene::GEN_EDIT_STATE_DISABLED);
		ERR_FAIL_COND_V(!node, nullptr);
		copy = node;
		instanced = true;
	} else {
		Object *obj = ClassDB::instance(get_class_name());
		ERR_FAIL_COND_V(!obj, nullptr);
		copy = Object::cast_to<Node>(obj);
		if (!copy) {
			free_object(obj);
		}
		Node *node = copy;
		ERR_FAIL_COND_V(!node, nullptr);
	}

	if (!data.filename.empty()) {
		copy->set_filename(data.filename);
		copy->data.instance_editable = data.instance_editable;
	}

	// The nodes whose properties are copied: this one, and for an instance the nodes of
	// the instanced scene. Nodes added under those by hand are "hidden roots", copied apart.
	Vector<const Node *> listed;
	Vector<const Node *> hidden_roots;
	listed.push_back(this);
	if (instanced) {
		Set<const Node *> instance_roots;
		instance_roots.insert(this);
		for (int i = 0; i < listed.size(); i++) {
			const Node *n = listed[i];
			for (int j = 0; j < n->data.children.size(); j++) {
				const Node *d = n->data.children[j];
				if (d->data.owner && instance_roots.has(d->data.owner)) {
					listed.push_back(d);
					if (!d->data.filename.empty()) {
						instance_roots.insert(d);
					}
				} else if (d->data.parent != this && d->data.owner != d->data.parent) {
					hidden_roots.push_back(d);
				}
			}
		}
	}

	const StringName script_name = name_of("script");
	for (int i = 0; i < listed.size(); i++) {
		const Node *n = listed[i];
		Node *current_node = copy->get_node(get_path_to(n));
		ERR_CONTINUE(!current_node);

		if (p_flags & DUPLICATE_SCRIPTS) {
			bool valid = false;
			const Variant script = n->get(script_name, &valid);
			if (valid) {
				current_node->set(script_name, script);
			}
		}

		List<PropertyInfo> properties;
		n->get_property_list(&properties);
		for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
			const PropertyInfo &info = E->get();
			if (!(info.usage & PROPERTY_USAGE_STORAGE) || info.name == "script") {
				continue;
			}
			const StringName name = info.name;
			const Variant value = n->get(name).duplicate(true);
			if (info.usage & USAGE_DO_NOT_SHARE_ON_DUPLICATE) {
				const Resource *res = Object::cast_to<Resource>(static_cast<Object *>(value));
				if (res) {
					current_node->set(name, res->duplicate());
				}
			} else {
				current_node->set(name, value);
			}
		}
	}

	if (!data.name.empty()) {
		copy->set_name(data.name);
	}

	if (p_flags & DUPLICATE_GROUPS) {
		List<GroupInfo> groups;
		list_groups(&groups);
		for (List<GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
			copy->add_to_group(E->get().name, E->get().persistent);
		}
	}

	for (int i = 0; i < data.children.size(); i++) {
		const Node *child = data.children[i];
		if (child->data.created_by_parent) {
			continue; // The copy's own construction made it again.
		}
		if (instanced && child->data.owner == this) {
			continue; // Part of the new instance already.
		}
		Node *dup = child->_duplicate(p_flags);
		if (!dup) {
			free_object(copy);
			return nullptr;
		}
		copy->add_child(dup);
		if (i < copy->get_child_count() - 1) {
			copy->move_child(dup, i);
		}
	}

	for (int i = 0; i < hidden_roots.size(); i++) {
		const Node *hidden = hidden_roots[i];
		Node *parent = copy->get_node(get_path_to(hidden->data.parent));
		if (!parent) {
			free_object(copy);
			return nullptr;
		}
		Node *dup = hidden->_duplicate(p_flags);
		if (!dup) {
			free_object(copy);
			return nullptr;
		}
		parent->add_child(dup);
		const int pos = hidden->data.index_in_parent;
		if (pos < parent->get_child_count() - 1) {
			parent->move_child(dup, pos);
		}
	}

	return copy;
}

Node *Node::duplicate(int p_flags) const {
	Node *copy = _duplicate(p_flags);
	if (copy && (p_flags & DUPLICATE_SIGNALS)) {
		_duplicate_signals(this, copy);
	}
	return copy;
}

void Node::_duplicate_signals(const Node *p_original, Node *p_copy) const {
	// Breadth-first over the source subtree, after the whole copy exists, so connections
	// between any two of its nodes find both ends.
	Vector<const Node *> queue;
	queue.push_back(p_original);
	for (int q = 0; q < queue.size(); q++) {
		const Node *n = queue[q];
		for (int i = 0; i < n->data.children.size(); i++) {
			queue.push_back(n->data.children[i]);
		}

		List<Connection> connections;
		n->list_all_connections(&connections);
		for (List<Connection>::Element *E = connections.front(); E; E = E->next()) {
			const Connection &c = E->get();
			if (!(c.flags & CONNECT_PERSIST)) {
				continue;
			}
			Node *copy_emitter = p_copy->get_node(p_original->get_path_to(n));
			Node *target = Object::cast_to<Node>(c.target);
			if (!target) {
				continue; // Only connections between nodes are copied.
			}
			const NodePath target_path = p_original->get_path_to(target);
			Node *copy_target = p_copy->has_node(target_path) ? p_copy->get_node(target_path) : target;
			if (copy_emitter && copy_target && !copy_emitter->is_connected(c.signal, copy_target, c.method)) {
				copy_emitter->connect(c.signal, copy_target, c.method, c.binds, c.flags);
			}
		}
	}
}

// ---- Argument suggestions ----

void Node::list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
	const String function = p_function;
	if (p_idx == 0 && (function == "has_node" || function == "get_node")) {
		collect_node_path_options(this, this, r_options);
	}
}

void Node::collect_node_path_options(const Node *p_base, const Node *p_node, List<String> *r_options) {
	// A walk with its own stack: a scene may nest deeper than the call stack allows.
	Vector<const Node *> pending;
	pending.push_back(p_node);
	while (!pending.empty()) {
		const Node *n = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		if (n != p_base && !n->data.owner) {
			continue; // Made by code, not part of a scene: neither it nor its branch is offered.
		}
		r_options->push_back("\"" + String(p_base->get_path_to(n)) + "\"");
		// Pushed last to first, so the children come off the stack in child order.
		for (int i = n->data.children.size() - 1; i >= 0; i--) {
			pending.push_back(n->data.children[i]);
		}
	}
}

void Node::replace_by(Node *p_node, bool p_keep_data) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_COND(p_node->data.parent);
	// A node in its own place would take its children from itself forever.
	ERR_FAIL_COND(p_node == this);

	List<Node *> owned = data.owned_nodes;
	Node *owner = data.owner;

	struct StoredValue {
		StringName name;
		Variant value;
	};
	List<StoredValue> stored;
	if (p_keep_data) {
		List<PropertyInfo> properties;
		get_property_list(&properties);
		for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
			if (E->get().usage & PROPERTY_USAGE_STORAGE) {
				const StringName name = E->get().name;
				stored.push_back({ name, get(name) });
			}
		}

		List<GroupInfo> groups;
		list_groups(&groups);
		for (List<GroupInfo>::Element *E = groups.front(); E; E = E->next()) {
			p_node->add_to_group(E->get().name, E->get().persistent);
		}
	}

	// Persistent connections into this node move to the new one when it can receive them.
	const List<Connection> incoming = get_incoming_connections();
	Script *new_script = script_of(p_node);
	for (const List<Connection>::Element *E = incoming.front(); E; E = E->next()) {
		const Connection &c = E->get();
		if (!(c.flags & CONNECT_PERSIST)) {
			continue;
		}
		c.source->_disconnect(c.signal, this, c.method);
		const bool valid = p_node->has_method(c.method) || !new_script || new_script->has_method(c.method);
		ERR_CONTINUE(!valid);
		c.source->connect(c.signal, p_node, c.method, c.binds, c.flags);
	}

	// Nodes below this one that share its owner lose it while the children move.
	Vector<Node *> same_owner;
	if (owner) {
		LocalArray<WalkFrame> stack;
		stack.push_back({ this, 0 });
		while (stack.size()) {
			WalkFrame &top = stack[stack.size() - 1];
			if (top.next >= top.node->data.children.size()) {
				stack.resize(stack.size() - 1);
				continue;
			}
			Node *child = top.node->data.children[top.next++];
			if (child->data.owner == owner) {
				same_owner.push_back(child);
			}
			stack.push_back({ child, 0 });
		}
	}

	Node *parent = data.parent;
	if (parent) {
		const int pos = data.index_in_parent;
		parent->remove_child(this);
		parent->add_child(p_node);
		parent->move_child(p_node, pos);
	}

	// Children this node's constructor made stay with it: the new node's class makes its
	// own, and detached they would be reachable from nowhere and never freed.
	int i = 0;
	while (i < data.children.size()) {
		Node *child = data.children[i];
		if (child->data.created_by_parent) {
			i++;
			continue;
		}
		remove_child(child);
		if (child->data.parent) {
			break; // Refused: the list is held by a walk.
		}
		p_node->add_child(child);
	}

	p_node->set_owner(owner);
	for (List<Node *>::Element *E = owned.front(); E; E = E->next()) {
		E->get()->set_owner(p_node);
	}
	for (int i = 0; i < same_owner.size(); i++) {
		same_owner[i]->set_owner(owner);
	}

	p_node->set_filename(data.filename);

	for (List<StoredValue>::Element *E = stored.front(); E; E = E->next()) {
		p_node->set(E->get().name, E->get().value);
	}
}

// ---- Processing and pausing ----

void Node::_switch_process_group(bool &r_flag, bool p_enable, const char *p_group) {
	if (r_flag == p_enable) {
		return;
	}
	r_flag = p_enable;
	if (p_enable) {
		add_to_group(name_of(p_group), false);
	} else {
		remove_from_group(name_of(p_group));
	}
}

void Node::set_process(bool p_enable) {
	_switch_process_group(data.processing, p_enable, "idle_process");
}

void Node::set_physics_process(bool p_enable) {
	_switch_process_group(data.physics_processing, p_enable, "physics_process");
}

void Node::set_process_internal(bool p_enable) {
	_switch_process_group(data.processing_internal, p_enable, "idle_process_internal");
}

void Node::set_physics_process_internal(bool p_enable) {
	_switch_process_group(data.physics_processing_internal, p_enable, "physics_process_internal");
}

StringName Node::_input_group_name(const char *p_prefix) const {
	return String(p_prefix) + String::from_int64(int64_t(data.viewport->get_instance_id()));
}

void Node::_put_in_input_group(const char *p_prefix, bool p_in) {
	if (p_in) {
		add_to_group(_input_group_name(p_prefix));
	} else {
		remove_from_group(_input_group_name(p_prefix));
	}
}

void Node::_update_input_groups(bool p_join) {
	if (!data.viewport) {
		return;
	}
	const struct {
		bool on;
		const char *prefix;
	} switches[] = {
		{ data.processing_input, "_vp_input" },
		{ data.processing_unhandled_input, "_vp_unhandled_input" },
		{ data.processing_unhandled_key_input, "_vp_unhandled_key_input" },
	};
	for (const auto &sw : switches) {
		if (sw.on) {
			_put_in_input_group(sw.prefix, p_join);
		}
	}
}

void Node::_switch_input_group(bool &r_flag, bool p_enable, const char *p_prefix) {
	if (r_flag == p_enable) {
		return;
	}
	r_flag = p_enable;
	// Outside the tree there is no viewport group yet: entering the tree joins it.
	if (!data.inside_tree || !data.viewport) {
		return;
	}
	_put_in_input_group(p_prefix, p_enable);
}

void Node::set_process_input(bool p_enable) {
	_switch_input_group(data.processing_input, p_enable, "_vp_input");
}

void Node::set_process_unhandled_input(bool p_enable) {
	_switch_input_group(data.processing_unhandled_input, p_enable, "_vp_unhandled_input");
}

void Node::set_process_unhandled_key_input(bool p_enable) {
	_switch_input_group(data.processing_unhandled_key_input, p_enable, "_vp_unhandled_key_input");
}

void Node::set_process_priority(int p_priority) {
	data.process_priority = p_priority;
	if (!data.tree) {
		return;
	}
	if (data.processing) {
		data.tree->mark_group_changed(name_of("idle_process"));
	}
	if (data.processing_internal) {
		data.tree->mark_group_changed(name_of("idle_process_internal"));
	}
	if (data.physics_processing) {
		data.tree->mark_group_changed(name_of("physics_process"));
	}
	if (data.physics_processing_internal) {
		data.tree->mark_group_changed(name_of("physics_process_internal"));
	}
}

float Node::get_process_delta_time() const {
	return data.tree ? data.tree->get_idle_step_time() : 0.0f;
}

float Node::get_physics_process_delta_time() const {
	return data.tree ? data.tree->get_physics_step_time() : 0.0f;
}

void Node::set_pause_mode(int p_mode) {
	// The mode comes from scripts and scene files: only the three modes are taken.
	ERR_FAIL_INDEX(p_mode, PAUSE_MODE_PROCESS + 1);
	const PauseMode mode = PauseMode(p_mode);
	if (data.pause_mode == mode) {
		return;
	}
	const bool was_inheriting = data.pause_mode == PAUSE_MODE_INHERIT;
	data.pause_mode = mode;
	if (!data.inside_tree) {
		return;
	}
	if (was_inheriting == (mode == PAUSE_MODE_INHERIT)) {
		return; // Every source below stays what it was.
	}
	Node *source = this;
	if (mode == PAUSE_MODE_INHERIT) {
		source = data.parent ? data.parent->data.pause_source : nullptr;
	}
	_propagate_pause_source(source);
}

void Node::_propagate_pause_source(Node *p_source) {
	data.pause_source = p_source;
	LocalArray<Node *> walk;
	for (int i = data.children.size() - 1; i >= 0; i--) {
		walk.push_back(data.children[i]);
	}
	while (walk.size()) {
		Node *n = walk[walk.size() - 1];
		walk.resize(walk.size() - 1);
		if (n->data.pause_mode != PAUSE_MODE_INHERIT) {
			continue; // Its own source, and its subtree's.
		}
		n->data.pause_source = p_source;
		for (int i = n->data.children.size() - 1; i >= 0; i--) {
			walk.push_back(n->data.children[i]);
		}
	}
}

bool Node::can_process() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	if (!data.tree->is_paused()) {
		return true;
	}
	if (data.pause_mode == PAUSE_MODE_STOP) {
		return false;
	}
	if (data.pause_mode == PAUSE_MODE_PROCESS) {
		return true;
	}
	if (!data.pause_source) {
		return false;
	}
	return data.pause_source->data.pause_mode != PAUSE_MODE_STOP;
}

// ---- Groups ----

Node::GroupMembership *Node::GroupList::insert(const StringName &p_name, bool p_persistent) {
	if (count == capacity) {
		// Entries move bitwise: a name is one counted pointer, which a move leaves counted.
		const uint32_t new_capacity = capacity * 2;
		void *mem = Memory::realloc_static(block, sizeof(GroupMembership) * new_capacity, false);
		ERR_FAIL_NULL_V(mem, nullptr);
		GroupMembership *moved = static_cast<GroupMembership *>(mem);
		if (!block) {
			memcpy(static_cast<void *>(moved), static_cast<const void *>(own), sizeof(own));
			for (uint32_t i = 0; i < OWN; i++) {
				new (&own[i]) GroupMembership();
			}
		}
		block = moved;
		capacity = new_capacity;
	}
	GroupMembership *entries = begin();
	uint32_t at = count;
	new (&entries[count]) GroupMembership();
	while (at > 0 && p_name < entries[at - 1].name) {
		entries[at] = entries[at - 1];
		at--;
	}
	count++;
	entries[at] = GroupMembership();
	entries[at].name = p_name;
	entries[at].persistent = p_persistent;
	return &entries[at];
}

void Node::GroupList::erase(GroupMembership *p_entry) {
	GroupMembership *entries = begin();
	for (uint32_t i = uint32_t(p_entry - entries) + 1; i < count; i++) {
		entries[i - 1] = entries[i];
	}
	count--;
	if (block) {
		entries[count].~GroupMembership();
	} else {
		entries[count] = GroupMembership();
	}
}

void Node::GroupList::clear() {
	if (block) {
		for (uint32_t i = 0; i < count; i++) {
			block[i].~GroupMembership();
		}
		Memory::free_static(block, false);
		block = nullptr;
		capacity = OWN;
	} else {
		for (uint32_t i = 0; i < count; i++) {
			own[i] = GroupMembership();
		}
	}
	count = 0;
}

void Node::add_to_group(const StringName &p_identifier, bool p_persistent) {
	// The empty name is the only one with no text.
	if (unlikely(p_identifier.empty())) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!p_identifier.operator String().length()\" is true.");
		return;
	}
	if (data.grouped.has(p_identifier)) {
		return;
	}
	// The record comes first: the tree keeps the node's place in the group in it.
	if (!data.grouped.insert(p_identifier, p_persistent)) {
		return;
	}
	// A node running its exit steps is about to be unlisted from every group of the tree:
	// one joined now would keep it listed after it left, and after it is freed.
	if (data.inside_tree && !data.exiting) {
		SceneGroup *group = data.tree->add_to_group(p_identifier, this);
		GroupMembership *E = data.grouped.find(p_identifier);
		if (E) {
			E->group = group;
		}
	}
}

int *Node::_group_slot(const StringName &p_group) {
	GroupMembership *E = data.grouped.find(p_group);
	return E ? &E->slot : nullptr;
}

void Node::remove_from_group(const StringName &p_identifier) {
	ERR_FAIL_COND(!data.grouped.has(p_identifier));
	if (data.inside_tree && data.grouped.find(p_identifier)->group) {
		data.tree->remove_from_group(p_identifier, this);
	}
	// Found again: the tree's bookkeeping may not move it, but the entry is not held across.
	GroupMembership *E = data.grouped.find(p_identifier);
	if (E) {
		data.grouped.erase(E);
	}
}

void Node::list_groups(List<GroupInfo> *p_groups) const {
	for (const GroupMembership &E : data.grouped) {
		GroupInfo gi;
		gi.name = E.name;
		gi.persistent = E.persistent;
		p_groups->push_back(gi);
	}
}

Array Node::get_groups() const {
	Array groups;
	List<GroupInfo> list;
	list_groups(&list);
	for (List<GroupInfo>::Element *E = list.front(); E; E = E->next()) {
		groups.push_back(String(E->get().name));
	}
	return groups;
}

// ---- Registration ----

void Node::register_methods() {
	const StringName cls = get_class_static();

	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		settings->define_setting_default("node/name_num_separator", 0);
		settings->set_custom_property_info("node/name_num_separator",
				PropertyInfo(Variant::INT, "node/name_num_separator", PROPERTY_HINT_ENUM, "None,Space,Underscore,Dash"));
		settings->define_setting_default("node/name_casing", 0);
		settings->set_custom_property_info("node/name_casing",
				PropertyInfo(Variant::INT, "node/name_casing", PROPERTY_HINT_ENUM, "PascalCase,camelCase,snake_case"));
	}

	ClassDB::bind_method("add_child_below_node", &Node::add_child_below_node, false);
	ClassDB::bind_method("set_name", &Node::set_name);
	ClassDB::bind_method("get_name", &Node::get_name);
	ClassDB::bind_method("add_child", &Node::add_child, false);
	ClassDB::bind_method("remove_child", &Node::remove_child);
	ClassDB::bind_method("get_child_count", &Node::get_child_count);
	ClassDB::bind_method("get_children", &Node::get_children);
	ClassDB::bind_method("get_child", &Node::get_child);
	ClassDB::bind_method("has_node", &Node::has_node);
	ClassDB::bind_method("get_node", &Node::get_node);
	ClassDB::bind_method("get_node_or_null", &Node::get_node_or_null);
	ClassDB::bind_method("get_parent", &Node::get_parent);
	ClassDB::bind_method("find_node", &Node::find_node, true, true);
	ClassDB::bind_method("find_parent", &Node::find_parent);
	ClassDB::bind_method("has_node_and_resource", &Node::has_node_and_resource);
	ClassDB::bind_method("get_node_and_resource", &Node::_get_node_and_resource);
	ClassDB::bind_method("is_inside_tree", &Node::is_inside_tree);
	ClassDB::bind_method("is_a_parent_of", &Node::is_a_parent_of);
	ClassDB::bind_method("is_greater_than", &Node::is_greater_than);
	ClassDB::bind_method("get_path", &Node::get_path);
	ClassDB::bind_method("get_path_to", &Node::get_path_to);
	ClassDB::bind_method("add_to_group", &Node::add_to_group, false);
	ClassDB::bind_method("remove_from_group", &Node::remove_from_group);
	ClassDB::bind_method("is_in_group", &Node::is_in_group);
	ClassDB::bind_method("move_child", &Node::move_child);
	ClassDB::bind_method("get_groups", &Node::get_groups);
	ClassDB::bind_method("raise", &Node::raise);
	ClassDB::bind_method("set_owner", &Node::set_owner);
	ClassDB::bind_method("get_owner", &Node::get_owner);
	ClassDB::bind_method("remove_and_skip", &Node::remove_and_skip);
	ClassDB::bind_method("get_index", &Node::get_index);
	ClassDB::bind_method("print_tree", &Node::print_tree);
	ClassDB::bind_method("print_tree_pretty", &Node::print_tree_pretty);
	ClassDB::bind_method("set_filename", &Node::set_filename);
	ClassDB::bind_method("get_filename", &Node::get_filename);
	ClassDB::bind_method("propagate_notification", &Node::_propagate_notification_bind);
	ClassDB::bind_method("propagate_call", static_cast<void (Node::*)(const StringName &, const Array &, bool)>(&Node::propagate_call),
			Array(), false);
	ClassDB::bind_method("set_physics_process", &Node::set_physics_process);
	ClassDB::bind_method("get_physics_process_delta_time", &Node::get_physics_process_delta_time);
	ClassDB::bind_method("is_physics_processing", &Node::is_physics_processing);
	ClassDB::bind_method("get_process_delta_time", &Node::get_process_delta_time);
	ClassDB::bind_method("set_process", &Node::set_process);
	ClassDB::bind_method("set_process_priority", &Node::set_process_priority);
	ClassDB::bind_method("get_process_priority", &Node::get_process_priority);
	ClassDB::bind_method("is_processing", &Node::is_processing);
	ClassDB::bind_method("set_process_input", &Node::set_process_input);
	ClassDB::bind_method("is_processing_input", &Node::is_processing_input);
	ClassDB::bind_method("set_process_unhandled_input", &Node::set_process_unhandled_input);
	ClassDB::bind_method("is_processing_unhandled_input", &Node::is_processing_unhandled_input);
	ClassDB::bind_method("set_process_unhandled_key_input", &Node::set_process_unhandled_key_input);
	ClassDB::bind_method("is_processing_unhandled_key_input", &Node::is_processing_unhandled_key_input);
	ClassDB::bind_method("set_pause_mode", &Node::set_pause_mode);
	ClassDB::bind_method("get_pause_mode", &Node::get_pause_mode);
	ClassDB::bind_method("can_process", &Node::can_process);
	ClassDB::bind_method("print_stray_nodes", &Node::print_stray_nodes);
	ClassDB::bind_method("get_position_in_parent", &Node::get_position_in_parent);
	ClassDB::bind_method("set_display_folded", &Node::set_display_folded);
	ClassDB::bind_method("is_displayed_folded", &Node::is_displayed_folded);
	ClassDB::bind_method("set_process_internal", &Node::set_process_internal);
	ClassDB::bind_method("is_processing_internal", &Node::is_processing_internal);
	ClassDB::bind_method("set_physics_process_internal", &Node::set_physics_process_internal);
	ClassDB::bind_method("is_physics_processing_internal", &Node::is_physics_processing_internal);
	ClassDB::bind_method("get_tree", &Node::get_tree);
	ClassDB::bind_method("duplicate", &Node::duplicate,
			int(DUPLICATE_SIGNALS | DUPLICATE_GROUPS | DUPLICATE_SCRIPTS | DUPLICATE_USE_INSTANCING));
	ClassDB::bind_method("replace_by", &Node::replace_by, false);
	ClassDB::bind_method("set_scene_instance_load_placeholder", &Node::set_scene_instance_load_placeholder);
	ClassDB::bind_method("get_scene_instance_load_placeholder", &Node::get_scene_instance_load_placeholder);
	ClassDB::bind_method("get_viewport", &Node::get_viewport);
	ClassDB::bind_method("queue_free", &Node::queue_delete);
	ClassDB::bind_method("request_ready", &Node::request_ready);
	ClassDB::bind_method("set_network_master", &Node::set_network_master, true);
	ClassDB::bind_method("get_network_master", &Node::get_network_master);
	ClassDB::bind_method("is_network_master", &Node::is_network_master);
	ClassDB::bind_method("get_multiplayer", &Node::get_multiplayer);
	ClassDB::bind_method("get_custom_multiplayer", &Node::get_custom_multiplayer);
	ClassDB::bind_method("set_custom_multiplayer", &Node::set_custom_multiplayer);
	ClassDB::bind_method("rpc_config", &Node::rpc_config);
	ClassDB::bind_method("rset_config", &Node::rset_config);
	ClassDB::bind_method("_set_editor_description", &Node::_set_editor_description);
	ClassDB::bind_method("_get_editor_description", &Node::_get_editor_description);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::STRING, "editor_description", PROPERTY_HINT_MULTILINE_TEXT, "",
					PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_editor_description", "_get_editor_description");

	ClassDB::bind_method("_set_import_path", &Node::_set_import_path);
	ClassDB::bind_method("_get_import_path", &Node::_get_import_path);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::NODE_PATH, "_import_path", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_INTERNAL),
			"_set_import_path", "_get_import_path");

	{
		MethodSignature mi("rpc", PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Node>("rpc", &Node::_rpc_bind, mi);
	}
	{
		MethodSignature mi("rpc_unreliable", PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Node>("rpc_unreliable", &Node::_rpc_unreliable_bind, mi);
	}
	{
		MethodSignature mi("rpc_id", PropertyInfo(Variant::INT, "peer_id"), PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Node>("rpc_id", &Node::_rpc_id_bind, mi);
	}
	{
		MethodSignature mi("rpc_unreliable_id", PropertyInfo(Variant::INT, "peer_id"),
				PropertyInfo(Variant::STRING, "method"));
		ClassDB::bind_vararg_method<Node>("rpc_unreliable_id", &Node::_rpc_unreliable_id_bind, mi);
	}
	ClassDB::bind_method("rset", &Node::rset);
	ClassDB::bind_method("rset_id", &Node::rset_id);
	ClassDB::bind_method("rset_unreliable", &Node::rset_unreliable);
	ClassDB::bind_method("rset_unreliable_id", &Node::rset_unreliable_id);
	ClassDB::bind_method("update_configuration_warning", &Node::update_configuration_warning);

	struct NamedConstant {
		const char *name;
		int value;
	};
	const auto bind_constants = [&cls](const auto &p_table) {
		for (const NamedConstant &c : p_table) {
			ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
		}
	};
	static const NamedConstant notifications[] = {
		{ "NOTIFICATION_ENTER_TREE", NOTIFICATION_ENTER_TREE },
		{ "NOTIFICATION_EXIT_TREE", NOTIFICATION_EXIT_TREE },
		{ "NOTIFICATION_MOVED_IN_PARENT", NOTIFICATION_MOVED_IN_PARENT },
		{ "NOTIFICATION_READY", NOTIFICATION_READY },
		{ "NOTIFICATION_PAUSED", NOTIFICATION_PAUSED },
		{ "NOTIFICATION_UNPAUSED", NOTIFICATION_UNPAUSED },
		{ "NOTIFICATION_PHYSICS_PROCESS", NOTIFICATION_PHYSICS_PROCESS },
		{ "NOTIFICATION_PROCESS", NOTIFICATION_PROCESS },
		{ "NOTIFICATION_PARENTED", NOTIFICATION_PARENTED },
		{ "NOTIFICATION_UNPARENTED", NOTIFICATION_UNPARENTED },
		{ "NOTIFICATION_INSTANCED", NOTIFICATION_INSTANCED },
		{ "NOTIFICATION_DRAG_BEGIN", NOTIFICATION_DRAG_BEGIN },
		{ "NOTIFICATION_DRAG_END", NOTIFICATION_DRAG_END },
		{ "NOTIFICATION_PATH_CHANGED", NOTIFICATION_PATH_CHANGED },
		{ "NOTIFICATION_INTERNAL_PROCESS", NOTIFICATION_INTERNAL_PROCESS },
		{ "NOTIFICATION_INTERNAL_PHYSICS_PROCESS", NOTIFICATION_INTERNAL_PHYSICS_PROCESS },
		{ "NOTIFICATION_POST_ENTER_TREE", NOTIFICATION_POST_ENTER_TREE },
	};
	bind_constants(notifications);
	// The platform's notifications, which the tree relays to every node.
	MainLoop::bind_notification_constants(cls);
	static const NamedConstant modes[] = {
		{ "PAUSE_MODE_INHERIT", PAUSE_MODE_INHERIT },
		{ "PAUSE_MODE_STOP", PAUSE_MODE_STOP },
		{ "PAUSE_MODE_PROCESS", PAUSE_MODE_PROCESS },
		{ "DUPLICATE_SIGNALS", DUPLICATE_SIGNALS },
		{ "DUPLICATE_GROUPS", DUPLICATE_GROUPS },
		{ "DUPLICATE_SCRIPTS", DUPLICATE_SCRIPTS },
		{ "DUPLICATE_USE_INSTANCING", DUPLICATE_USE_INSTANCING },
	};
	bind_constants(modes);

	static const char *const signals[] = { "ready", "renamed", "tree_entered", "tree_exiting", "tree_exited" };
	for (const char *signal : signals) {
		ClassDB::add_signal(cls, MethodSignature(signal));
	}

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "pause_mode", PROPERTY_HINT_ENUM, "Inherit,Stop,Process"),
			"set_pause_mode", "get_pause_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "name", PROPERTY_HINT_NONE, "", 0), "set_name", "get_name");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "filename", PROPERTY_HINT_NONE, "", 0), "set_filename",
			"get_filename");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "owner", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
			"set_owner", "get_owner");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0), StringName(),
			"get_multiplayer");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "custom_multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0),
			"set_custom_multiplayer", "get_custom_multiplayer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_priority"), "set_process_priority",
			"get_process_priority");
}
