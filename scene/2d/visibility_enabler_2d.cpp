/*
 * Gathers the nodes to pause when the enabler enters the tree, pauses them at once and then
 * switches them as the base class reports the screen being entered or left. The nodes map, keyed
 * by object id, and on_screen are the state the methods share: a node must be in the map before
 * change_node_state() accepts it. Nodes that leave the tree, and all the collected ones when the
 * enabler itself leaves, are resumed first if the rectangle is off screen, and only then
 * forgotten.
 */
#include "scene/2d/visibility_enabler_2d.h"

#include "core/class_db.h"
#include "scene/2d/animated_sprite.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/scene_string_names.h"

namespace {

const char *const NODE_REMOVED = "_node_removed";

} // namespace

// Walks the subtree depth first. Children are visited whether or not their parent was taken, so a
// sprite below a plain node is still found.
void VisibilityEnabler2D::collect_nodes(Node *p_node) {
	bool take = false;
	// Bodies in other modes are left out. The mode is read only here, so changing it later neither
	// adds nor drops the body.
	if (RigidBody2D *body = Object::cast_to<RigidBody2D>(p_node)) {
		take = body->get_mode() == RigidBody2D::MODE_RIGID || body->get_mode() == RigidBody2D::MODE_CHARACTER;
	} else if (p_node->is_class("AnimationPlayer") || p_node->is_class("Particles2D") ||
			Object::cast_to<AnimatedSprite>(p_node)) {
		take = true;
	}
	if (take) {
		// The node is bound as the argument that _node_removed() receives. One-shot fits its use,
		// since the handler erases the entry and the connection has no further purpose.
		Vector<Variant> binds;
		binds.push_back(p_node);
		p_node->connect(SceneStringNames::get_singleton()->tree_exiting, this, NODE_REMOVED, binds, CONNECT_ONESHOT);
		// The entry has to exist before the next call, which fails for ids that are not in the
		// map.
		nodes.insert(p_node->get_instance_id(), SpriteState());
		change_node_state(p_node->get_instance_id(), false);
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		Node *child = p_node->get_child(i);
		// Instanced sub-scenes look after their own nodes.
		if (child->get_filename().empty()) {
			collect_nodes(child);
		}
	}
}

void VisibilityEnabler2D::change_node_state(ObjectID p_node, bool p_enabled) {
	ERR_FAIL_COND(!nodes.has(p_node));
	Map<ObjectID, SpriteState>::Element *e = nodes.find(p_node);
	// A freed object gives null here; its entry stays in the map and is passed over.
	Object *node = ObjectDB::get_instance(p_node);
	if (!node) {
		return;
	}
	if (enablers[ENABLER_FREEZE_BODIES]) {
		if (RigidBody2D *body = Object::cast_to<RigidBody2D>(node)) {
			// Sleeping is the opposite of enabled: pausing passes false and so sends the body to
			// sleep.
			body->set_sleeping(!p_enabled);
		}
	}
	if (enablers[ENABLER_PAUSE_ANIMATIONS] && node->is_class("AnimationPlayer")) {
		// Addressed by class and method name, so the concrete class needs no include here;
		// particles below are handled the same way.
		node->call("set_active", p_enabled);
	}
	if (enablers[ENABLER_PAUSE_ANIMATED_SPRITES]) {
		if (AnimatedSprite *sprite = Object::cast_to<AnimatedSprite>(node)) {
			// Resuming restores what the sprite was doing: a stopped sprite stays stopped
			// and one playing backwards keeps its direction.
			SpriteState &state = e->value();
			if (p_enabled) {
				if (state.paused && state.playing) {
					sprite->play(StringName(), state.backwards);
				}
				state.paused = false;
			} else if (!state.paused) {
				// Only the first pause saves the state. For a sprite playing backwards it stores
				// playing = true and backwards = true, then stops it; a second pause without this
				// test would store playing = false from the stopped sprite, and resuming would not
				// start it again.
				state.paused = true;
				state.playing = sprite->is_playing();
				state.backwards = sprite->is_playing_backwards();
				sprite->stop();
			}
		}
	}
	if (enablers[ENABLER_PAUSE_PARTICLES] && node->is_class("Particles2D")) {
		node->call("set_emitting", p_enabled);
	}
}

// Touches only the kinds of processing whose enabler is set; the parent's other processing stays
// as it is.
void VisibilityEnabler2D::set_parent_processing(bool p_enabled) {
	Node *parent = get_parent();
	if (!parent) {
		return;
	}
	if (enablers[ENABLER_PARENT_PHYSICS_PROCESS]) {
		parent->set_physics_process(p_enabled);
	}
	if (enablers[ENABLER_PARENT_PROCESS]) {
		parent->set_process(p_enabled);
	}
}

// Called by the base class when the first viewport sees the rectangle. change_node_state() itself
// adds and erases no entries, so the walk over the map stays valid.
void VisibilityEnabler2D::screen_enter_hook() {
	for (Map<ObjectID, SpriteState>::Element *e = nodes.front(); e; e = e->next()) {
		change_node_state(e->key(), true);
	}
	set_parent_processing(true);
	on_screen = true;
}

void VisibilityEnabler2D::screen_exit_hook() {
	for (Map<ObjectID, SpriteState>::Element *e = nodes.front(); e; e = e->next()) {
		change_node_state(e->key(), false);
	}
	set_parent_processing(false);
	on_screen = false;
}

// Handles tree_exiting of a collected node. Resuming comes before erasing because
// change_node_state() needs the entry, which also holds the saved sprite state.
void VisibilityEnabler2D::_node_removed(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	const ObjectID id = p_node->get_instance_id();
	if (!on_screen) {
		// A node taken out of the scene must not stay paused.
		change_node_state(id, true);
	}
	nodes.erase(id);
}

void VisibilityEnabler2D::_notification(int p_what) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_what == NOTIFICATION_ENTER_TREE) {
		// Climbs to the nearest node with a scene file name, or to the topmost node if there is
		// none. An enabler that has a file name itself stops at once and collects only from its
		// own subtree.
		Node *from = this;
		while (from->get_parent() && from->get_filename().empty()) {
			from = from->get_parent();
		}
		collect_nodes(from);
		Node *parent = get_parent();
		if (parent && enablers[ENABLER_PARENT_PHYSICS_PROCESS]) {
			Vector<Variant> binds;
			binds.push_back(false);
			// The parent's processing is switched off when it emits ready, not at this moment; the
			// bound false becomes the argument of the call.
			parent->connect(sn->ready, parent, "set_physics_process", binds, CONNECT_ONESHOT);
		}
		if (parent && enablers[ENABLER_PARENT_PROCESS]) {
			Vector<Variant> binds;
			binds.push_back(false);
			parent->connect(sn->ready, parent, "set_process", binds, CONNECT_ONESHOT);
		}
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		// Resuming, disconnecting and clearing must keep this order, as the map is what leads to
		// the nodes. The connection is tested first because a one-shot connection may already have
		// fired.
		for (Map<ObjectID, SpriteState>::Element *e = nodes.front(); e; e = e->next()) {
			if (!on_screen) {
				change_node_state(e->key(), true);
			}
			Node *node = Object::cast_to<Node>(ObjectDB::get_instance(e->key()));
			if (node && node->is_connected(sn->tree_exiting, this, NODE_REMOVED)) {
				node->disconnect(sn->tree_exiting, this, NODE_REMOVED);
			}
		}
		nodes.clear();
	}
}

void VisibilityEnabler2D::set_enabler(int p_enabler, bool p_enable) {
	ERR_FAIL_INDEX(p_enabler, ENABLER_MAX);
	// Only the flag changes here; it is consulted the next time a node or the parent is switched.
	enablers[p_enabler] = p_enable;
}

bool VisibilityEnabler2D::is_enabler_enabled(int p_enabler) const {
	ERR_FAIL_INDEX_V(p_enabler, ENABLER_MAX, false);
	return enablers[p_enabler];
}

void VisibilityEnabler2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_enabler", &VisibilityEnabler2D::set_enabler);
	ClassDB::bind_method("is_enabler_enabled", &VisibilityEnabler2D::is_enabler_enabled);
	// Bound because the signal connection finds this handler by name.
	ClassDB::bind_method("_node_removed", &VisibilityEnabler2D::_node_removed);

	const struct {
		const char *name;
		int index;
	} flags[] = { { "pause_animations", ENABLER_PAUSE_ANIMATIONS }, { "freeze_bodies", ENABLER_FREEZE_BODIES },
		{ "pause_particles", ENABLER_PAUSE_PARTICLES }, { "pause_animated_sprites", ENABLER_PAUSE_ANIMATED_SPRITES },
		{ "process_parent", ENABLER_PARENT_PROCESS }, { "physics_process_parent", ENABLER_PARENT_PHYSICS_PROCESS } };
	// All six properties share one setter and getter, with the index passed as the first argument:
	// "pause_particles" has index 2 and is read through is_enabler_enabled(2).
	for (const auto &flag : flags) {
		ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, flag.name), "set_enabler", "is_enabler_enabled", flag.index);
	}

	ClassDB::bind_integer_constant(cls, StringName(), "ENABLER_PAUSE_ANIMATIONS", ENABLER_PAUSE_ANIMATIONS);
	ClassDB::bind_integer_constant(cls, StringName(), "ENABLER_FREEZE_BODIES", ENABLER_FREEZE_BODIES);
	ClassDB::bind_integer_constant(cls, StringName(), "ENABLER_PAUSE_PARTICLES", ENABLER_PAUSE_PARTICLES);
	ClassDB::bind_integer_constant(cls, StringName(), "ENABLER_PARENT_PROCESS", ENABLER_PARENT_PROCESS);
	ClassDB::bind_integer_constant(cls, StringName(), "ENABLER_PARENT_PHYSICS_PROCESS", ENABLER_PARENT_PHYSICS_PROCESS);
	ClassDB::bind_integer_constant(cls, StringName(), "ENABLER_PAUSE_ANIMATED_SPRITES", ENABLER_PAUSE_ANIMATED_SPRITES);
	ClassDB::bind_integer_constant(cls, StringName(), "ENABLER_MAX", ENABLER_MAX);
}
