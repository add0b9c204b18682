/*
 * Turns the world's reports of cameras gaining and losing sight of a box into signals, and freezes
 * a scene's bodies and animations while no camera sees that box. The notifier registers its
 * world-space box on entering a world and sends it again when it moves or is resized; the world
 * calls back with a camera, and the set of cameras decides when the screen signals fire. The
 * enabler acts on the same first-in and last-out moments through two hooks. It collects and
 * freezes its nodes on entering the tree and releases them on leaving.
 */
#include "scene/3d/visibility_notifier.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "scene/3d/camera.h"
#include "scene/3d/physics_body.h"
#include "scene/animation/animation_player.h"
#include "scene/scene_string_names.h"

// ---- VisibilityNotifier ----

AABB VisibilityNotifier::_world_box() const {
	return get_global_transform().xform(aabb);
}

// The camera joins the set before any signal goes out, so a handler asking is_on_screen() gets
// true. With cameras A then B, A gives screen_entered, the hook and camera_entered; B gives
// camera_entered alone.
void VisibilityNotifier::_enter_camera(Camera *p_camera) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(cameras.has(p_camera));
	cameras.insert(p_camera);
	if (cameras.size() == 1) {
		emit_signal(sn->screen_entered);
		_screen_enter_hook();
	}
	emit_signal(sn->camera_entered, p_camera);
}

void VisibilityNotifier::_exit_camera(Camera *p_camera) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(!cameras.has(p_camera));
	cameras.erase(p_camera);
	emit_signal(sn->camera_exited, p_camera);
	// With A and B in the set, A's exit leaves one and fires only camera_exited; B's exit empties
	// it and adds screen_exited, after which the hook runs.
	if (cameras.empty()) {
		emit_signal(sn->screen_exited);
		_screen_exit_hook();
	}
}

void VisibilityNotifier::set_aabb(const AABB &p_aabb) {
	if (aabb.position.x == p_aabb.position.x && aabb.position.y == p_aabb.position.y &&
			aabb.position.z == p_aabb.position.z && aabb.size.x == p_aabb.size.x && aabb.size.y == p_aabb.size.y &&
			aabb.size.z == p_aabb.size.z) {
		return;
	}
	aabb = p_aabb;
	// Outside a world the box is only stored; entering one registers whatever box is current then.
	if (is_inside_world()) {
		get_world()->_notifier_update(this, _world_box());
	}
}

void VisibilityNotifier::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// Kept so that later moves and the removal go to the same world the box was added to.
			world = get_world();
			ERR_FAIL_COND(!world.is_valid());
			world->_notifier_add(this, _world_box());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (world.is_valid()) {
				world->_notifier_update(this, _world_box());
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			ERR_FAIL_COND(!world.is_valid());
			world->_notifier_remove(this);
		} break;
		default:
			break;
	}
}

void VisibilityNotifier::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_aabb", &VisibilityNotifier::set_aabb);
	ClassDB::bind_method("get_aabb", &VisibilityNotifier::get_aabb);
	ClassDB::bind_method("is_on_screen", &VisibilityNotifier::is_on_screen);
	ClassDB::add_property(cls, PropertyInfo(Variant::AABB, "aabb"), "set_aabb", "get_aabb");
	ClassDB::add_signal(cls,
			MethodSignature("camera_entered", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ClassDB::add_signal(cls,
			MethodSignature("camera_exited", PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Camera")));
	ClassDB::add_signal(cls, MethodSignature("screen_entered"));
	ClassDB::add_signal(cls, MethodSignature("screen_exited"));
}

VisibilityNotifier::VisibilityNotifier() {
	set_notify_transform(true);
}

// ---- VisibilityEnabler ----

void VisibilityEnabler::_change_node_state(ObjectID p_id, bool p_enabled) {
	// The id must be in the map, so callers insert before this call and erase after it. A mapped
	// node that has since been freed is skipped quietly.
	Map<ObjectID, Controlled>::Element *E = nodes.find(p_id);
	ERR_FAIL_COND(!E);
	Object *node = ObjectDB::get_instance(p_id);
	if (!node) {
		return;
	}
	if (enablers[ENABLER_FREEZE_BODIES]) {
		if (RigidBody *body = Object::cast_to<RigidBody>(node)) {
			// Enabling gives back the body's own state: one asleep before stays asleep.
			body->set_sleeping(p_enabled ? E->get().was_sleeping : true);
		}
	}
	if (enablers[ENABLER_PAUSE_ANIMATIONS]) {
		// A player is made active whatever it was before the enabler took it over.
		if (AnimationPlayer *player = Object::cast_to<AnimationPlayer>(node)) {
			player->set_active(p_enabled);
		}
	}
}

void VisibilityEnabler::_collect_nodes(Node *p_node) {
	bool take = false;
	Controlled state;
	if (RigidBody *body = Object::cast_to<RigidBody>(p_node)) {
		take = body->get_mode() == RigidBody::MODE_RIGID || body->get_mode() == RigidBody::MODE_CHARACTER;
		// Read before the freeze below, which would otherwise make every body look asleep from the
		// start.
		state.was_sleeping = body->is_sleeping();
	} else if (Object::cast_to<AnimationPlayer>(p_node)) {
		take = true;
	}
	if (take) {
		Vector<Variant> binds;
		binds.push_back(Variant(static_cast<Object *>(p_node)));
		// The node is bound as the argument by which _node_removed learns who is leaving.
		p_node->connect(SceneStringNames::get_singleton()->tree_exiting, this, "_node_removed", binds, CONNECT_ONESHOT);
		nodes.insert(p_node->get_instance_id(), state);
		_change_node_state(p_node->get_instance_id(), false);
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		Node *child = p_node->get_child(i);
		// A child with a filename is the root of another scene: it and all below it are left
		// alone. The starting node is not tested, so the scene's own root is still visited.
		if (child->get_filename().empty()) {
			_collect_nodes(child);
		}
	}
}

void VisibilityEnabler::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Node *from = this;
			// Climbs to the nearest node with a filename, itself included, or to the topmost node
			// if none has one.
			while (from->get_parent() && from->get_filename().empty()) {
				from = from->get_parent();
			}
			_collect_nodes(from);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			for (Map<ObjectID, Controlled>::Element *E = nodes.front(); E; E = E->next()) {
				if (!screen_visible) {
					_change_node_state(E->key(), true);
				}
				if (Object *node = ObjectDB::get_instance(E->key())) {
					// For a node still in the map the one-shot connection has not fired; left in
					// place, it would later call _node_removed for an id that is gone.
					node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, "_node_removed");
				}
			}
			nodes.clear();
		} break;
		default:
			break;
	}
}

void VisibilityEnabler::_screen_enter_hook() {
	for (Map<ObjectID, Controlled>::Element *E = nodes.front(); E; E = E->next()) {
		_change_node_state(E->key(), true);
	}
	// Tells the exit and removal paths whether the nodes are running or still have to be released.
	screen_visible = true;
}

void VisibilityEnabler::_screen_exit_hook() {
	for (Map<ObjectID, Controlled>::Element *E = nodes.front(); E; E = E->next()) {
		_change_node_state(E->key(), false);
	}
	screen_visible = false;
}

void VisibilityEnabler::_node_removed(Object *p_node) {
	ERR_FAIL_NULL(p_node);
	const ObjectID id = p_node->get_instance_id();
	if (!screen_visible) {
		_change_node_state(id, true);
	}
	nodes.erase(id);
}

void VisibilityEnabler::set_enabler(int p_enabler, bool p_enable) {
	ERR_FAIL_INDEX(p_enabler, ENABLER_MAX);
	// Only stores the switch; it is read at the next change of state, and nodes already collected
	// are not touched here.
	enablers[p_enabler] = p_enable;
}

bool VisibilityEnabler::is_enabler_enabled(int p_enabler) const {
	ERR_FAIL_INDEX_V(p_enabler, ENABLER_MAX, false);
	return enablers[p_enabler];
}

void VisibilityEnabler::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_enabler", &VisibilityEnabler::set_enabler);
	ClassDB::bind_method("is_enabler_enabled", &VisibilityEnabler::is_enabler_enabled);
	ClassDB::bind_method("_node_removed", &VisibilityEnabler::_node_removed);
	// Both properties share one setter and getter; the trailing index arrives as p_enabler and
	// picks the switch.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pause_animations"), "set_enabler", "is_enabler_enabled",
			ENABLER_PAUSE_ANIMATIONS);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "freeze_bodies"), "set_enabler", "is_enabler_enabled",
			ENABLER_FREEZE_BODIES);
	const StringName e = "Enabler";
	ClassDB::bind_integer_constant(cls, e, "ENABLER_PAUSE_ANIMATIONS", ENABLER_PAUSE_ANIMATIONS);
	ClassDB::bind_integer_constant(cls, e, "ENABLER_FREEZE_BODIES", ENABLER_FREEZE_BODIES);
	ClassDB::bind_integer_constant(cls, e, "ENABLER_MAX", ENABLER_MAX);
}
