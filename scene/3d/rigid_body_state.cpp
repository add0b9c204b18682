// What a RigidBody does after each physics step: copy the server's state back into the
// node, report sleep changes, run the script's force integration and turn the step's
// contact list into enter and exit signals.

#include "core/script_language.h"
#include "scene/3d/physics_body.h"
#include "scene/scene_string_names.h"

namespace {

// A list that lives on the call stack while it fits, so that a step whose touching set
// does not change makes no heap allocation; larger counts spill to the heap.
template <class T, int N>
class ScratchList {
	// These items are constructed even when the heap block is used, so T must be default
	// constructible.
	T inline_items[N];
	T *items = inline_items;
	int capacity = N;
	int count = 0;

public:
	explicit ScratchList(int p_capacity) {
		if (p_capacity > N) {
			items = new T[p_capacity];
			capacity = p_capacity;
		}
	}
	~ScratchList() {
		if (items != inline_items) {
			delete[] items;
		}
	}
	// items may point into the object itself: a member-wise copy would point into its source, or
	// delete the same heap block twice.
	ScratchList(const ScratchList &) = delete;
	ScratchList &operator=(const ScratchList &) = delete;

	int room() const { return capacity; }
	int size() const { return count; }
	// There is no bounds check, so the caller must size the list up front for the largest count it
	// can push.
	void push_back(const T &p_item) { items[count++] = p_item; }
	const T &operator[](int p_index) const { return items[p_index]; }
};

} // namespace

// ---- Sorted shape contacts ----

int RigidBody::MonitoredBody::find(const ShapeContact &p_contact) const {
	// Lower-bound search, valid only while shapes is sorted by the < of ShapeContact, as insert
	// keeps it. low ends at the first entry not less than p_contact: with entries ranked 2, 5, 9 a
	// search for 5 narrows [0, 3) to [0, 1) to [1, 1) and returns 1, while a search for 6 ends at
	// index 2, finds 9 there and returns -1.
	int low = 0;
	int high = shapes.size();
	while (low < high) {
		const int middle = (low + high) / 2;
		if (shapes[middle] < p_contact) {
			low = middle + 1;
		} else {
			high = middle;
		}
	}
	return (low < shapes.size() && shapes[low] == p_contact) ? low : -1;
}

void RigidBody::MonitoredBody::insert(const ShapeContact &p_contact) {
	int position = 0;
	while (position < shapes.size() && shapes[position] < p_contact) {
		position++;
	}
	// A pair already stored is left alone: erase removes one copy, so a second would keep the body
	// listed after the contact ended.
	if (position < shapes.size() && shapes[position] == p_contact) {
		return;
	}
	shapes.insert(position, p_contact);
}

void RigidBody::MonitoredBody::erase(const ShapeContact &p_contact) {
	const int index = find(p_contact);
	if (index >= 0) {
		shapes.remove(index);
	}
}

// ---- Step callback ----

void RigidBody::_direct_state_changed(Object *p_state) {
	// Kept in a member because _update_contacts reads it; it holds for this callback and is
	// cleared at the end. An object of another class gives null and stops here.
	state = Object::cast_to<PhysicsDirectBodyState>(p_state);
	ERR_FAIL_COND(!state);

	// The node follows the server here: sending the transform back would be an echo.
	set_ignore_transform_notification(true);
	set_global_transform(state->get_transform());
	linear_velocity = state->get_linear_velocity();
	angular_velocity = state->get_angular_velocity();
	inverse_inertia_tensor = state->get_inverse_inertia_tensor();
	// Compared first, so that the signal marks a change and is not sent on each step. The member
	// is written before it, so a handler reads the new value.
	if (sleeping != state->is_sleeping()) {
		sleeping = state->is_sleeping();
		emit_signal(SceneStringNames::get_singleton()->sleeping_state_changed);
	}
	if (get_script_instance()) {
		// Called after the copies above, so the script finds this step's transform and velocities
		// in the node.
		get_script_instance()->call("_integrate_forces", state);
	}
	set_ignore_transform_notification(false);
	update_debug_shape_transforms();

	// The script may have switched the monitor on or off.
	if (contact_monitor) {
		_update_contacts();
	}
	state = nullptr;
}

void RigidBody::_update_contacts() {
	// While this is set, set_contact_monitor(false) fails: the signals sent below run user code,
	// which could otherwise free the map in use here.
	contact_monitor->locked = true;

	// An entry whose id names no node any more (freed, or never a node) is dropped now:
	// nothing could remove its pairs later, and no connection is left to undo.
	for (Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.front(); E;) {
		// Fetched before the erase, after which E can no longer be read.
		Map<ObjectID, MonitoredBody>::Element *next = E->next();
		if (!Object::cast_to<Node>(ObjectDB::get_instance(E->key()))) {
			contact_monitor->bodies.erase(E);
		}
		E = next;
	}

	int held = 0;
	for (Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.front(); E; E = E->next()) {
		Vector<ShapeContact> &contacts = E->value().shapes;
		for (int i = 0; i < contacts.size(); i++) {
			// Mark and sweep: the marks are cleared here, set again for pairs in this step's
			// contact list, and a pair still unmarked after that has ended.
			contacts.write_access[i].still_touching = false;
		}
		// A stored pair is pushed as a removal at most once, so this sum is enough capacity for
		// removals.
		held += contacts.size();
	}

	struct Addition {
		RID rid;
		ObjectID id = 0;
		int body_shape = 0;
		int local_shape = 0;
	};
	struct Removal {
		RID rid;
		ObjectID id = 0;
		ShapeContact contact;
	};

	// Changes are collected before they are applied, because _body_inout inserts into and erases
	// from the same map and pair lists that the loops below walk.
	ScratchList<Addition, 32> additions(state->get_contact_count());
	ScratchList<Removal, 32> removals(held);

	for (int i = 0; i < state->get_contact_count() && i < additions.room(); i++) {
		const RID rid = state->get_contact_collider(i);
		const ObjectID id = state->get_contact_collider_id(i);
		const int local_shape = state->get_contact_local_shape(i);
		const int body_shape = state->get_contact_collider_shape(i);

		Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.find(id);
		ShapeContact contact;
		contact.body_shape = body_shape;
		contact.local_shape = local_shape;
		const int index = E ? E->value().find(contact) : -1;
		if (index < 0) {
			// An unknown body and a new pair on a known body both land here; _body_inout tells
			// them apart by looking up the entry again.
			additions.push_back({ rid, id, body_shape, local_shape });
		} else {
			E->value().shapes.write_access[index].still_touching = true;
		}
	}

	for (Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.front(); E; E = E->next()) {
		const Vector<ShapeContact> &contacts = E->value().shapes;
		for (int i = 0; i < contacts.size(); i++) {
			if (!contacts[i].still_touching) {
				// The values are copied, since the map entry may be gone by the time the removal
				// is reported.
				removals.push_back({ E->value().body_rid, E->key(), contacts[i] });
			}
		}
	}

	// Every pair that ended goes before any that began.
	for (int i = 0; i < removals.size(); i++) {
		_body_inout(0, removals[i].rid, removals[i].id, removals[i].contact.body_shape, removals[i].contact.local_shape);
	}
	for (int i = 0; i < additions.size(); i++) {
		_body_inout(1, additions[i].rid, additions[i].id, additions[i].body_shape, additions[i].local_shape);
	}

	contact_monitor->locked = false;
}

void RigidBody::_connect_tree_signals(Node *p_node, ObjectID p_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Vector<Variant> binds;
	// The id is bound to the connection so that the handler, which gets no sender, can find the
	// map entry.
	binds.push_back(p_id);
	p_node->connect(sn->tree_entered, this, sn->_body_enter_tree, binds);
	p_node->connect(sn->tree_exiting, this, sn->_body_exit_tree, binds);
}

void RigidBody::_disconnect_tree_signals(Node *p_node) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	p_node->disconnect(sn->tree_entered, this, sn->_body_enter_tree);
	p_node->disconnect(sn->tree_exiting, this, sn->_body_exit_tree);
}

void RigidBody::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const bool body_in = p_status == 1;
	const ObjectID objid = p_instance;
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(objid));

	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.find(objid);
	// An exit needs an existing entry; an enter may come without one and creates it below.
	ERR_FAIL_COND(!body_in && !E);

	ShapeContact contact;
	contact.body_shape = p_body_shape;
	contact.local_shape = p_local_shape;

	if (body_in) {
		if (!E) {
			// A collider that is no node is not watched: there is no tree membership to
			// follow and nothing to signal.
			if (!node) {
				return;
			}
			E = contact_monitor->bodies.insert(objid, MonitoredBody());
			E->value().body_rid = p_body;
			// A collider outside the tree is recorded silently, and _body_enter_tree sends its
			// enter signals once it joins.
			E->value().in_tree = node->is_inside_tree();
			_connect_tree_signals(node, objid);
			if (E->value().in_tree) {
				emit_signal(sn->body_entered, node);
			}
		}
		if (node) {
			E->value().insert(contact);
		}
		// Two different pairs of a new body starting in one step give body_entered with the first,
		// then body_shape_entered for both.
		if (E->value().in_tree) {
			emit_signal(sn->body_shape_entered, p_body, node, p_body_shape, p_local_shape);
		}
	} else {
		if (node) {
			E->value().erase(contact);
		}
		// Saved because the erase below destroys the entry while body_shape_exited still depends
		// on it. When the last pair ends, body_exited goes out ahead of body_shape_exited; while
		// pairs remain, the latter is sent alone.
		const bool in_tree = E->value().in_tree;
		if (E->value().shapes.empty()) {
			if (node) {
				_disconnect_tree_signals(node);
				if (in_tree) {
					emit_signal(sn->body_exited, node);
				}
			}
			contact_monitor->bodies.erase(E);
		}
		if (node && in_tree) {
			emit_signal(sn->body_shape_exited, p_body, node, p_body_shape, p_local_shape);
		}
	}
}

void RigidBody::_body_enter_tree(ObjectID p_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.find(p_id);
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND(E->get().in_tree);

	// The pairs were kept while the node was out of the tree, so its return replays an enter
	// signal for each of them.
	E->get().in_tree = true;
	contact_monitor->locked = true;
	emit_signal(sn->body_entered, node);
	for (int i = 0; i < E->get().shapes.size(); i++) {
		emit_signal(sn->body_shape_entered, E->get().body_rid, node, E->get().shapes[i].body_shape,
				E->get().shapes[i].local_shape);
	}
	contact_monitor->locked = false;
}

void RigidBody::_body_exit_tree(ObjectID p_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.find(p_id);
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND(!E->get().in_tree);

	// The entry and its pairs stay, since leaving the tree does not end the contact here;
	// _body_inout removes them when the step reports the end. With the flag off, that later
	// removal sends no second exit signal.
	E->get().in_tree = false;
	contact_monitor->locked = true;
	emit_signal(sn->body_exited, node);
	for (int i = 0; i < E->get().shapes.size(); i++) {
		emit_signal(sn->body_shape_exited, E->get().body_rid, node, E->get().shapes[i].body_shape,
				E->get().shapes[i].local_shape);
	}
	contact_monitor->locked = false;
}

void RigidBody::set_contact_monitor(bool p_enabled) {
	// Enabling twice returns here and so keeps the bodies already tracked.
	if (p_enabled == is_contact_monitor_enabled()) {
		return;
	}
	if (!p_enabled) {
		ERR_FAIL_COND(contact_monitor->locked);
		// The connections are undone before the monitor goes, or tree signals would still call
		// handlers that need it. Bodies still touching get no exit signals, and after enabling
		// again they are reported as entered anew.
		for (Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.front(); E; E = E->next()) {
			Node *node = Object::cast_to<Node>(ObjectDB::get_instance(E->key()));
			if (node) {
				_disconnect_tree_signals(node);
			}
		}
		free_object(contact_monitor);
		contact_monitor = nullptr;
	} else {
		contact_monitor = new_object<ContactMonitor>();
		contact_monitor->locked = false;
	}
}

Array RigidBody::get_colliding_bodies() const {
	ERR_FAIL_COND_V(!contact_monitor, Array());
	Array ret;
	for (const Map<ObjectID, MonitoredBody>::Element *E = contact_monitor->bodies.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		// A freed collider stays in the map until the next _update_contacts, so it is skipped
		// here.
		if (obj) {
			ret.push_back(obj);
		}
	}
	return ret;
}
