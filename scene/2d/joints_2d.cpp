/*
 * Creates, rebuilds and frees physics server joints for nodes that tie two bodies together.
 * Everything passes through _update_joint(): it frees the present joint, then, unless told only to
 * free, resolves both paths, gets a new joint from the subclass through create_server_joint(), and
 * applies the bias and collision setting common to all kinds. The bodies' tree_exiting signals
 * lead back here, so the joint goes when either body leaves. Whoever drops a live joint must call
 * _disconnect_signals() first, because _update_joint() does not cut the connections itself.
 */
#include "scene/2d/joints_2d.h"

#include "core/class_db.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"

// Finds the bodies by stored id and not by path, so it still reaches the right ones after a path
// has changed, and skips a body that no longer exists. Resetting the ids to 0 forgets the pair.
void Joint2D::_disconnect_signals() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const StringName &exiting = sn->tree_exiting;
	const StringName &method = sn->_body_exit_tree;
	for (ObjectID id : { body_a_id, body_b_id }) {
		PhysicsBody2D *body = Object::cast_to<PhysicsBody2D>(ObjectDB::get_instance(id));
		if (body && body->is_connected(exiting, this, method)) {
			body->disconnect(exiting, this, method);
		}
	}
	body_a_id = 0;
	body_b_id = 0;
}

// Cuts the connections to both bodies, since the one that stays would otherwise be connected again
// by the next _update_joint(). Passing true prevents a rebuild with the body that is just leaving.
void Joint2D::_body_exit_tree() {
	_disconnect_signals();
	_update_joint(true);
}

void Joint2D::_update_joint(bool p_only_free) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (joint.is_valid()) {
		// The bodies collide again before the joint goes.
		if (body_a_rid.is_valid() && body_b_rid.is_valid() && disable_collision) {
			ps->joint_disable_collisions_between_bodies(joint, false);
		}
		ps->free_rid(joint);
		// Clearing the handle marks the joint as gone; the setters test it before they send
		// anything to the server.
		joint = RID();
		body_a_rid = RID();
		body_b_rid = RID();
	}
	// Outside the tree a change is only stored, and the joint is made by a later update inside it.
	if (p_only_free || !is_inside_tree()) {
		return;
	}

	PhysicsBody2D *body_a = Object::cast_to<PhysicsBody2D>(get_node_or_null(node_a));
	PhysicsBody2D *body_b = Object::cast_to<PhysicsBody2D>(get_node_or_null(node_b));
	// An unset path, a node of another class, or the same body at both ends, such as "../Box"
	// twice, ends here quietly without a joint.
	if (!body_a || !body_b || body_a == body_b) {
		return;
	}
	// Anchors are given in global positions, so pending moves of the bodies have to be applied
	// before the joint is created.
	body_a->force_update_transform();
	body_b->force_update_transform();

	joint = create_server_joint(body_a, body_b);
	// Leaving before the connections are made keeps a rule the setters rely on: without a valid
	// joint there is no signal to disconnect.
	ERR_FAIL_COND(!joint.is_valid());
	ps->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);

	body_a_rid = body_a->get_rid();
	body_b_rid = body_b->get_rid();
	body_a_id = body_a->get_instance_id();
	body_b_id = body_b->get_instance_id();
	body_a->connect(sn->tree_exiting, this, sn->_body_exit_tree);
	body_b->connect(sn->tree_exiting, this, sn->_body_exit_tree);
	ps->joint_disable_collisions_between_bodies(joint, disable_collision);
}

void Joint2D::set_node_a(const NodePath &p_node_a) {
	if (node_a == p_node_a) {
		return;
	}
	// The old bodies must be disconnected before _update_joint() overwrites their ids with those
	// of the new pair.
	if (joint.is_valid()) {
		_disconnect_signals();
	}
	node_a = p_node_a;
	_update_joint();
}

void Joint2D::set_node_b(const NodePath &p_node_b) {
	if (node_b == p_node_b) {
		return;
	}
	if (joint.is_valid()) {
		_disconnect_signals();
	}
	node_b = p_node_b;
	_update_joint();
}

// Without a joint the value waits in the field, and _update_joint() sends it when it makes one.
void Joint2D::set_bias(real_t p_bias) {
	bias = p_bias;
	if (joint.is_valid()) {
		Physics2DServer::get_singleton()->joint_set_param(joint, Physics2DServer::JOINT_PARAM_BIAS, bias);
	}
}

void Joint2D::set_exclude_nodes_from_collision(bool p_enable) {
	if (disable_collision == p_enable) {
		return;
	}
	if (joint.is_valid()) {
		_disconnect_signals();
	}
	// The joint is freed while disable_collision still has its old value, because the release step
	// tests it. Going from true to false, an earlier assignment would skip turning the bodies'
	// collisions back on.
	_update_joint(true);
	disable_collision = p_enable;
	_update_joint();
}

void Joint2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_READY:
			_update_joint();
			break;
		case NOTIFICATION_EXIT_TREE:
			if (joint.is_valid()) {
				_disconnect_signals();
				_update_joint(true);
			}
			break;
	}
}

void Joint2D::register_methods() {
	const StringName cls = get_class_static();
	// Must be registered, because the tree_exiting connections reach this method by name.
	ClassDB::bind_method("_body_exit_tree", &Joint2D::_body_exit_tree);
	ClassDB::bind_method("set_node_a", &Joint2D::set_node_a);
	ClassDB::bind_method("get_node_a", &Joint2D::get_node_a);
	ClassDB::bind_method("set_node_b", &Joint2D::set_node_b);
	ClassDB::bind_method("get_node_b", &Joint2D::get_node_b);
	ClassDB::bind_method("set_bias", &Joint2D::set_bias);
	ClassDB::bind_method("get_bias", &Joint2D::get_bias);
	ClassDB::bind_method("set_exclude_nodes_from_collision", &Joint2D::set_exclude_nodes_from_collision);
	ClassDB::bind_method("get_exclude_nodes_from_collision", &Joint2D::get_exclude_nodes_from_collision);

	// 35: a node path limited to the listed classes.
	const PropertyHint node_path_valid_types = PROPERTY_HINT_NODE_PATH_VALID_TYPES;
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_a", node_path_valid_types, "PhysicsBody2D"),
			"set_node_a", "get_node_a");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "node_b", node_path_valid_types, "PhysicsBody2D"),
			"set_node_b", "get_node_b");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0,0.9,0.001"), "set_bias",
			"get_bias");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disable_collision"), "set_exclude_nodes_from_collision",
			"get_exclude_nodes_from_collision");
}

// ---- PinJoint2D ----

RID PinJoint2D::create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	// The node's own global origin is the single point where both bodies are pinned.
	RID pj = ps->pin_joint_create(get_global_transform().get_origin(), p_body_a->get_rid(), p_body_b->get_rid());
	if (pj.is_valid()) {
		ps->pin_joint_set_param(pj, Physics2DServer::PIN_JOINT_SOFTNESS, softness);
	}
	return pj;
}

void PinJoint2D::set_softness(real_t p_softness) {
	softness = p_softness;
	update();
	// A live joint takes the new softness without being rebuilt; otherwise create_server_joint()
	// sends the stored one.
	if (get_joint().is_valid()) {
		Physics2DServer::get_singleton()->pin_joint_set_param(get_joint(), Physics2DServer::PIN_JOINT_SOFTNESS, p_softness);
	}
}

void PinJoint2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_softness", &PinJoint2D::set_softness);
	ClassDB::bind_method("get_softness", &PinJoint2D::get_softness);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "softness", PROPERTY_HINT_EXP_RANGE, "0.00,16,0.01"),
			"set_softness", "get_softness");
}

// ---- GrooveJoint2D ----

RID GrooveJoint2D::create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
	// With the default length 50 and offset 25, an unrotated, unscaled node at (100, 100) passes
	// the points (100, 100), (100, 150) and (100, 125).
	const Transform2D gt = get_global_transform();
	// Along the node's vertical axis, rotation and scale included.
	return Physics2DServer::get_singleton()->groove_joint_create(gt.get_origin(), gt.xform(Vector2(0, length)),
			gt.xform(Vector2(0, initial_offset)), p_body_a->get_rid(), p_body_b->get_rid());
}

// Only stores the value and asks for a redraw. The points were handed over at creation, so a joint
// already on the server keeps its old ones until it is rebuilt.
void GrooveJoint2D::set_length(real_t p_length) {
	length = p_length;
	update();
}

void GrooveJoint2D::set_initial_offset(real_t p_initial_offset) {
	initial_offset = p_initial_offset;
	update();
}

void GrooveJoint2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_length", &GrooveJoint2D::set_length);
	ClassDB::bind_method("get_length", &GrooveJoint2D::get_length);
	ClassDB::bind_method("set_initial_offset", &GrooveJoint2D::set_initial_offset);
	ClassDB::bind_method("get_initial_offset", &GrooveJoint2D::get_initial_offset);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"),
			"set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "initial_offset", PROPERTY_HINT_EXP_RANGE, "1,65535,1"),
			"set_initial_offset", "get_initial_offset");
}

// ---- DampedSpringJoint2D ----

RID DampedSpringJoint2D::create_server_joint(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	const Transform2D gt = get_global_transform();
	const Vector2 anchor_a = gt.get_origin();
	const Vector2 anchor_b = gt.xform(Vector2(0, length));
	// Measured after the transform, so scale counts: length 50 under a vertical scale of 2 gives
	// 100. set_rest_length() needs this number later, when the node may have moved or changed
	// length.
	anchor_distance = anchor_a.distance_to(anchor_b);
	RID dsj = ps->damped_spring_joint_create(anchor_a, anchor_b, p_body_a->get_rid(), p_body_b->get_rid());
	if (!dsj.is_valid()) {
		return dsj;
	}
	// A rest length of 0 is not sent, which leaves the new joint with the distance between its
	// anchors.
	if (rest_length) {
		ps->damped_string_joint_set_param(dsj, Physics2DServer::DAMPED_STRING_REST_LENGTH, rest_length);
	}
	ps->damped_string_joint_set_param(dsj, Physics2DServer::DAMPED_STRING_STIFFNESS, stiffness);
	ps->damped_string_joint_set_param(dsj, Physics2DServer::DAMPED_STRING_DAMPING, damping);
	return dsj;
}

// Does not touch a live joint or anchor_distance, which go on describing the anchors as they were
// created.
void DampedSpringJoint2D::set_length(real_t p_length) {
	length = p_length;
	update();
}

void DampedSpringJoint2D::set_rest_length(real_t p_rest_length) {
	rest_length = p_rest_length;
	update();
	if (get_joint().is_valid()) {
		// 0 stands for the anchors' distance at creation, scale included, as a new joint
		// takes it.
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(),
				Physics2DServer::DAMPED_STRING_REST_LENGTH, p_rest_length ? p_rest_length : anchor_distance);
	}
}

void DampedSpringJoint2D::set_damping(real_t p_damping) {
	damping = p_damping;
	update();
	if (get_joint().is_valid()) {
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(),
				Physics2DServer::DAMPED_STRING_DAMPING, p_damping);
	}
}

// Sent to a live joint at once, and sent again from the field whenever the joint is rebuilt.
void DampedSpringJoint2D::set_stiffness(real_t p_stiffness) {
	stiffness = p_stiffness;
	update();
	if (get_joint().is_valid()) {
		Physics2DServer::get_singleton()->damped_string_joint_set_param(get_joint(),
				Physics2DServer::DAMPED_STRING_STIFFNESS, p_stiffness);
	}
}

void DampedSpringJoint2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_length", &DampedSpringJoint2D::set_length);
	ClassDB::bind_method("get_length", &DampedSpringJoint2D::get_length);
	ClassDB::bind_method("set_rest_length", &DampedSpringJoint2D::set_rest_length);
	ClassDB::bind_method("get_rest_length", &DampedSpringJoint2D::get_rest_length);
	ClassDB::bind_method("set_stiffness", &DampedSpringJoint2D::set_stiffness);
	ClassDB::bind_method("get_stiffness", &DampedSpringJoint2D::get_stiffness);
	ClassDB::bind_method("set_damping", &DampedSpringJoint2D::set_damping);
	ClassDB::bind_method("get_damping", &DampedSpringJoint2D::get_damping);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_EXP_RANGE, "1,65535,1"),
			"set_length", "get_length");
	// The range starts at 0, unlike that of length, because 0 is the value that selects the
	// anchors' distance.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rest_length", PROPERTY_HINT_EXP_RANGE, "0,65535,1"),
			"set_rest_length", "get_rest_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "stiffness", PROPERTY_HINT_EXP_RANGE, "0.1,64,0.1"),
			"set_stiffness", "get_stiffness");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "damping", PROPERTY_HINT_EXP_RANGE, "0.01,16,0.01"),
			"set_damping", "get_damping");
}
