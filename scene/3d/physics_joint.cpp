/*
 * Scene nodes that tie two physics bodies together, or one body to the world, through a joint
 * object on the physics server. Joint resolves the two node paths, lets the derived class create
 * and fill the server joint in configure_server_joint, then adds what every kind shares: solver
 * priority, the collision exclusion and a link to each body's tree_exiting signal. Derived classes
 * keep their values in their own arrays, which outlive the server joint: setters write the array
 * first and the server only while a joint exists, and each rebuild sends the whole array again.
 * Changing a path or the exclusion rebuilds through _update_joint, which frees the old joint
 * before it makes a new one.
 */
#include "scene/3d/physics_joint.h"

#include "core/class_db.h"
#include "core/math/math_defs.h"
#include "scene/3d/physics_body.h"
#include "scene/scene_string_names.h"

namespace {

// Looked up at each call, so no joint keeps a pointer to the server.
PhysicsServer *ps() {
	return PhysicsServer::get_singleton();
}

// Size expressions quoted in index errors. The joint classes each have their own FLAG_MAX or
// PARAM_MAX with a different value, but the text is the same, so they share these.
const char *const FLAG_MAX_TEXT = "FLAG_MAX";
const char *const PARAM_MAX_TEXT = "PARAM_MAX";

} // namespace

// ---- Joint ----

Joint::Joint() {
	set_notify_transform(true);
}

// Works in double and rounds to float once, at the end: 180 gives 3.1415927.
float Joint::degrees_to_radians(float p_degrees) {
	return float(double(p_degrees) * Math_PI / 180.0);
}

// The inverse, again rounded only once. A stored float(Math_PI / 2) lies slightly above the true
// value and comes to about 90.0000025 in double, which rounds to exactly 90 as a float, so the
// angle reads back as it was entered.
float Joint::radians_to_degrees(float p_radians) {
	return float(double(p_radians) * 180.0 / Math_PI);
}

// Guards the parameter and flag arrays. On failure it reports and returns false, and the caller
// leaves without touching its array or the server. The two text arguments carry the caller's own
// expressions, so that the message shows what was compared.
bool Joint::index_ok(const char *p_function, int p_index, int p_size, const char *p_index_text,
		const char *p_size_text) {
	// Unsigned: a negative index fails as well.
	if (uint32_t(p_index) < uint32_t(p_size)) {
		// As unsigned, -1 turns into 4294967295 and fails against a size of 3, so one comparison
		// covers both ends of the range.
		return true;
	}
	// __LINE__ is the line of this call whichever setter or getter failed; p_function is what
	// tells them apart in the message.
	report_index_error(p_function, __FILE__, __LINE__, p_index, p_size, p_index_text, p_size_text);
	return false;
}

// Places the joint in the body's space, so that the body's transform times the result gives the
// joint's transform back. With a body at (10, 0, 0) and a joint at (12, 1, 0), both unrotated and
// unscaled, the origin becomes (2, 1, 0). A null body stands for the world, and the global
// transform is used as it is.
Transform Joint::body_local_frame(const PhysicsBody *p_body) const {
	const Transform gt = get_global_transform();
	Transform frame = p_body ? p_body->get_global_transform().affine_inverse() * gt : gt;
	// Strips scale and skew picked up from the node or the body, leaving a pure set of axes. The
	// origin is not changed by this.
	frame.basis.orthonormalize();
	return frame;
}

// Ends the link to one body and empties its slot. A slot of 0 means no link, so a second call for
// the same slot returns at once.
void Joint::_disconnect_body(ObjectID &r_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (r_id == 0) {
		return;
	}
	// The slot holds an instance id and not a pointer, because the body may have been freed since
	// it was connected; the lookup then gives null and there is nothing left to disconnect.
	Object *body = ObjectDB::get_instance(r_id);
	r_id = 0;
	if (body && body->is_connected(sn->tree_exiting, this, sn->_body_exit_tree)) {
		body->disconnect(sn->tree_exiting, this, sn->_body_exit_tree);
	}
}

// Can be called any number of times, since both slots are 0 after the first call. The setters, the
// exit handlers and _update_joint rely on this, as their calls overlap.
void Joint::detach_body_signals() {
	_disconnect_body(connected_a);
	_disconnect_body(connected_b);
}

// Rebuilds the joint from nothing. The first half tears down the old server joint and its links;
// the second half, skipped with p_only_free or outside the tree, resolves the paths and creates a
// new one. Each early return leaves joint invalid, which is how the setters know to store a value
// without sending it.
void Joint::_update_joint(bool p_only_free) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (joint.is_valid()) {
		// The exceptions have to be undone while ba and bb still name the old pair.
		// made_exceptions remembers how the old joint was built, because by now the setters have
		// already overwritten exclude_from_collision or the paths, and testing the new values
		// would undo the wrong thing or nothing.
		if (made_exceptions && ba.is_valid() && bb.is_valid()) {
			ps()->body_remove_collision_exception(ba, bb);
			ps()->body_remove_collision_exception(bb, ba);
		}
		ps()->free_rid(joint);
		joint = RID();
		ba = RID();
		bb = RID();
		made_exceptions = false;
	}
	// Whatever the path that got here, no body keeps a link to a joint that is gone.
	detach_body_signals();

	warning = String();
	// Paths assigned before the node is in the tree end here: they are only stored, and the joint
	// is built from them at NOTIFICATION_READY.
	if (p_only_free || !is_inside_tree()) {
		return;
	}

	// The plain nodes are kept beside the cast results so that the check below can tell a side
	// with nothing on it, which may mean the world, from a side that names a node of the wrong
	// type, which refuses the joint.
	Node *node_a = a.is_empty() ? nullptr : get_node_or_null(a);
	Node *node_b = b.is_empty() ? nullptr : get_node_or_null(b);
	PhysicsBody *body_a = Object::cast_to<PhysicsBody>(node_a);
	PhysicsBody *body_b = Object::cast_to<PhysicsBody>(node_b);

	// Refused without a message: a node that is no body on either side, no body at all,
	// or one body tied to itself.
	if ((node_a && !body_a) || (node_b && !body_b) || (!body_a && !body_b) || body_a == body_b) {
		return;
	}

	// A lone body goes first and is anchored to the world on the other side.
	joint = body_a ? configure_server_joint(body_a, body_b) : configure_server_joint(body_b, nullptr);
	// The derived class hands back an invalid RID when the server refuses. Leaving here, before
	// any signal is connected, keeps ba, bb and both connection slots empty, so the next update
	// has nothing to undo.
	ERR_FAIL_COND(!joint.is_valid());

	// The priority belongs to the server joint and was lost with the old one, so it is sent again
	// after each build.
	ps()->joint_set_solver_priority(joint, solver_priority);
	// ba and bb follow the node paths, not the order given to the server: when only node_b names a
	// body, that body is the server's first one, yet its RID goes to bb and ba stays invalid. The
	// tree_exiting link frees the joint before the body is gone, and the id kept here lets
	// _disconnect_body end it.
	if (body_a) {
		ba = body_a->get_rid();
		body_a->connect(sn->tree_exiting, this, sn->_body_exit_tree);
		connected_a = body_a->get_instance_id();
	}
	// The earlier refusal of body_a == body_b also means this never connects the same signal of
	// one body twice.
	if (body_b) {
		bb = body_b->get_rid();
		body_b->connect(sn->tree_exiting, this, sn->_body_exit_tree);
		connected_b = body_b->get_instance_id();
	}
	// Sent when false as well, so the new joint does not depend on the server's default.
	ps()->joint_disable_collisions_between_bodies(joint, exclude_from_collision);
	// Only a pair of bodies can have exceptions to undo. With a lone body this stays false and the
	// teardown skips the removal.
	made_exceptions = exclude_from_collision && ba.is_valid() && bb.is_valid();
}

// The first build waits for READY. A moved joint node is not rebuilt here: the frames computed at
// the last build stay in use until a path or the exclusion changes.
void Joint::_notification(int p_what) {
	if (p_what == NOTIFICATION_READY) {
		_update_joint();
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		// Signals are connected only after a valid joint was made, so without one there is nothing
		// to detach or free.
		if (joint.is_valid()) {
			detach_body_signals();
			_update_joint(true);
		}
	}
}

// Reached by name through the tree_exiting signal of either body. One body leaving ends the whole
// joint, so the link to the other body goes too. Only the freeing half of _update_joint runs,
// since resolving the paths now could find the body that is just leaving. Both paths stay stored.
void Joint::_body_exit_tree() {
	detach_body_signals();
	_update_joint(true);
}

// An equal path returns early, so assigning the same value again does not free a running joint and
// build it anew.
void Joint::set_node_a(const NodePath &p_node_a) {
	if (a == p_node_a) {
		return;
	}
	if (joint.is_valid()) {
		detach_body_signals();
	}
	a = p_node_a;
	_update_joint();
}

// Works like set_node_a for the other side. Emptying this path while node_a names a body does not
// end the joint but rebuilds it with that body anchored to the world.
void Joint::set_node_b(const NodePath &p_node_b) {
	if (b == p_node_b) {
		return;
	}
	if (joint.is_valid()) {
		detach_body_signals();
	}
	b = p_node_b;
	_update_joint();
}

// Needs no rebuild: the value goes straight to a running joint, and otherwise waits in the field
// for the next build.
void Joint::set_solver_priority(int p_priority) {
	solver_priority = p_priority;
	if (joint.is_valid()) {
		ps()->joint_set_solver_priority(joint, solver_priority);
	}
}

// Goes through a full rebuild, because the exceptions are made and undone together with the server
// joint and made_exceptions has to match it.
void Joint::set_exclude_nodes_from_collision(bool p_enable) {
	if (exclude_from_collision == p_enable) {
		return;
	}
	if (joint.is_valid()) {
		detach_body_signals();
	}
	// Set before the update, which reads the new value for the new joint and made_exceptions for
	// the old one.
	exclude_from_collision = p_enable;
	_update_joint();
}

// Puts the joint's own warning after the one from Spatial, with a blank line between them only
// when both have text.
String Joint::get_configuration_warning() const {
	String base = Spatial::get_configuration_warning();
	if (warning != String()) {
		if (base != String()) {
			base += "\n\n";
		}
		base += warning;
	}
	return base;
}

void Joint::register_methods() {
	const StringName cls = get_class_static();
	// Bound so that the connections made in _update_joint, which name the method by string, can
	// reach it.
	ClassDB::bind_method("_body_exit_tree", &Joint::_body_exit_tree);
	ClassDB::bind_method("set_node_a", &Joint::set_node_a);
	ClassDB::bind_method("get_node_a", &Joint::get_node_a);
	ClassDB::bind_method("set_node_b", &Joint::set_node_b);
	ClassDB::bind_method("get_node_b", &Joint::get_node_b);
	ClassDB::bind_method("set_solver_priority", &Joint::set_solver_priority);
	ClassDB::bind_method("get_solver_priority", &Joint::get_solver_priority);
	ClassDB::bind_method("set_exclude_nodes_from_collision", &Joint::set_exclude_nodes_from_collision);
	ClassDB::bind_method("get_exclude_nodes_from_collision", &Joint::get_exclude_nodes_from_collision);
	// The hint that limits a node path to nodes of the named classes.
	const PropertyHint node_path_valid_types = PROPERTY_HINT_NODE_PATH_VALID_TYPES;
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "nodes/node_a", node_path_valid_types, "PhysicsBody"),
			"set_node_a", "get_node_a");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "nodes/node_b", node_path_valid_types, "PhysicsBody"),
			"set_node_b", "get_node_b");
	// The range is a hint attached to the property; set_solver_priority itself does not clamp, so
	// code calling it can pass other values.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "solver/priority", PROPERTY_HINT_RANGE, "1,8,1"),
			"set_solver_priority", "get_solver_priority");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collision/exclude_nodes"),
			"set_exclude_nodes_from_collision", "get_exclude_nodes_from_collision");
}

// ---- PinJoint ----

void PinJoint::set_param(Param p_param, float p_value) {
	// 3 is the number of entries in params, the same count configure_server_joint loops over. A
	// new parameter means changing each of these places.
	if (!index_ok("set_param", p_param, 3, "p_param", "3")) {
		return;
	}
	// Stored even while no server joint exists, so that the next build can send it.
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		// The cast passes the index on unchanged, so Param and the server's PinJointParam must
		// number the parameters alike. The other joint classes depend on the same match.
		ps()->pin_joint_set_param(get_joint(), PhysicsServer::PinJointParam(p_param), p_value);
	}
}

// Answers from the stored array and never asks the server, so it works with no joint built. A bad
// index gives 0.
float PinJoint::get_param(Param p_param) const {
	if (!index_ok("get_param", p_param, 3, "p_param", "3")) {
		return 0;
	}
	return params[p_param];
}

// A pin needs only a point, not axes, so the joint's origin is converted for each body instead of
// using body_local_frame. With an unrotated, unscaled body at (0, 2, 0) and the joint at (0, 1,
// 0), local_a is (0, -1, 0). Without a second body the point stays in world space. p_body_a must
// not be null, which _update_joint ensures by passing a lone body first.
RID PinJoint::configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	const Vector3 pos = get_global_transform().origin;
	const Vector3 local_a = p_body_a->get_global_transform().affine_inverse().xform(pos);
	const Vector3 local_b = p_body_b ? p_body_b->get_global_transform().affine_inverse().xform(pos) : pos;
	const RID j = ps()->joint_create_pin(p_body_a->get_rid(), local_a, p_body_b ? p_body_b->get_rid() : RID(), local_b);
	if (!j.is_valid()) {
		return RID(); // Refused: nothing to configure.
	}
	// Sends the stored values, including those set before there was a joint.
	for (int i = 0; i < 3; i++) {
		ps()->pin_joint_set_param(j, PhysicsServer::PinJointParam(i), params[i]);
	}
	return j;
}

void PinJoint::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_param", &PinJoint::set_param);
	ClassDB::bind_method("get_param", &PinJoint::get_param);
	// The last argument is the index passed to set_param and get_param, which lets one pair of
	// accessors serve all three properties.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "params/bias", PROPERTY_HINT_RANGE, "0.01,0.99,0.01"),
			"set_param", "get_param", PARAM_BIAS);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "params/damping", PROPERTY_HINT_RANGE, "0.01,8.0,0.01"),
			"set_param", "get_param", PARAM_DAMPING);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "params/impulse_clamp", PROPERTY_HINT_RANGE, "0.0,64.0,0.01"),
			"set_param", "get_param", PARAM_IMPULSE_CLAMP);
	ClassDB::bind_integer_constant(cls, StringName(), "PARAM_BIAS", PARAM_BIAS);
	ClassDB::bind_integer_constant(cls, StringName(), "PARAM_DAMPING", PARAM_DAMPING);
	ClassDB::bind_integer_constant(cls, StringName(), "PARAM_IMPULSE_CLAMP", PARAM_IMPULSE_CLAMP);
}

// ---- HingeJoint ----

HingeJoint::HingeJoint() {
	// Listed in the order of the Param values, so reordering the enum means reordering this line.
	// The second and third entries are the angle limits in radians, a quarter turn each way.
	const float defaults[PARAM_MAX] = { 0.3f, float(Math_PI / 2), float(-Math_PI / 2), 0.3f, 0.9f, 1.0f, 1.0f, 1.0f };
	for (int i = 0; i < PARAM_MAX; i++) {
		params[i] = defaults[i];
	}
}

// Takes limits in radians, as the server gets them; the properties that show degrees go through
// _set_upper_limit and _set_lower_limit instead.
void HingeJoint::set_param(Param p_param, float p_value) {
	if (!index_ok("set_param", p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return;
	}
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		ps()->hinge_joint_set_param(get_joint(), PhysicsServer::HingeJointParam(p_param), p_value);
	}
}

float HingeJoint::get_param(Param p_param) const {
	if (!index_ok("get_param", p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return 0;
	}
	return params[p_param];
}

// Same path as set_param: check the index, store, then pass on to a running joint.
void HingeJoint::set_flag(Flag p_flag, bool p_value) {
	if (!index_ok("set_flag", p_flag, FLAG_MAX, "p_flag", FLAG_MAX_TEXT)) {
		return;
	}
	flags[p_flag] = p_value;
	if (get_joint().is_valid()) {
		ps()->hinge_joint_set_flag(get_joint(), PhysicsServer::HingeJointFlag(p_flag), p_value);
	}
}

bool HingeJoint::get_flag(Flag p_flag) const {
	if (!index_ok("get_flag", p_flag, FLAG_MAX, "p_flag", FLAG_MAX_TEXT)) {
		return false;
	}
	return flags[p_flag];
}

// Goes through set_param so that a running joint gets the new limit as well; 90 degrees is stored
// as about 1.5708.
void HingeJoint::_set_upper_limit(float p_degrees) {
	set_param(PARAM_LIMIT_UPPER, degrees_to_radians(p_degrees));
}

// The stored value is always radians and is converted only on the way out.
float HingeJoint::_get_upper_limit() const {
	return radians_to_degrees(params[PARAM_LIMIT_UPPER]);
}

void HingeJoint::_set_lower_limit(float p_degrees) {
	set_param(PARAM_LIMIT_LOWER, degrees_to_radians(p_degrees));
}

float HingeJoint::_get_lower_limit() const {
	return radians_to_degrees(params[PARAM_LIMIT_LOWER]);
}

// A hinge depends on direction as well as position, so each side gets a full frame. For a null
// second body, body_local_frame gives the joint's world transform, matching the empty RID passed
// beside it.
RID HingeJoint::configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	const RID j = ps()->joint_create_hinge(p_body_a->get_rid(), body_local_frame(p_body_a),
			p_body_b ? p_body_b->get_rid() : RID(), body_local_frame(p_body_b));
	if (!j.is_valid()) {
		return RID();
	}
	// Sends every parameter and flag, changed or not, so the joint does not depend on the server's
	// own defaults.
	for (int i = 0; i < PARAM_MAX; i++) {
		ps()->hinge_joint_set_param(j, PhysicsServer::HingeJointParam(i), params[i]);
	}
	for (int i = 0; i < FLAG_MAX; i++) {
		ps()->hinge_joint_set_flag(j, PhysicsServer::HingeJointFlag(i), flags[i]);
	}
	return j;
}

void HingeJoint::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_param", &HingeJoint::set_param);
	ClassDB::bind_method("get_param", &HingeJoint::get_param);
	ClassDB::bind_method("set_flag", &HingeJoint::set_flag);
	ClassDB::bind_method("get_flag", &HingeJoint::get_flag);
	ClassDB::bind_method("_set_upper_limit", &HingeJoint::_set_upper_limit);
	ClassDB::bind_method("_get_upper_limit", &HingeJoint::_get_upper_limit);
	ClassDB::bind_method("_set_lower_limit", &HingeJoint::_set_lower_limit);
	ClassDB::bind_method("_get_lower_limit", &HingeJoint::_get_lower_limit);

	// Shortens the rows that hold a ranged number reached by index. The flags and the two angles
	// are registered in full, as they use other types or accessors.
	const auto param = [&cls](const char *p_name, const char *p_hint, int p_index) {
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_hint), "set_param",
				"get_param", p_index);
	};
	param("params/bias", "0.00,0.99,0.01", PARAM_BIAS);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "angular_limit/enable"), "set_flag", "get_flag",
			FLAG_USE_LIMIT);
	// Shown in degrees while the array holds radians, hence accessors of its own and no index.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_limit/upper", PROPERTY_HINT_RANGE, "-180,180,0.1"),
			"_set_upper_limit", "_get_upper_limit");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_limit/lower", PROPERTY_HINT_RANGE, "-180,180,0.1"),
			"_set_lower_limit", "_get_lower_limit");
	param("angular_limit/bias", "0.01,0.99,0.01", PARAM_LIMIT_BIAS);
	param("angular_limit/softness", "0.01,16,0.01", PARAM_LIMIT_SOFTNESS);
	param("angular_limit/relaxation", "0.01,16,0.01", PARAM_LIMIT_RELAXATION);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "motor/enable"), "set_flag", "get_flag", FLAG_ENABLE_MOTOR);
	// The or_greater and or_lesser hints mark that velocities beyond 200 either way may be
	// entered.
	param("motor/target_velocity", "-200,200,0.01,or_greater,or_lesser", PARAM_MOTOR_TARGET_VELOCITY);
	param("motor/max_impulse", "0.01,1024,0.01", PARAM_MOTOR_MAX_IMPULSE);

	const char *const names[] = { "PARAM_BIAS", "PARAM_LIMIT_UPPER", "PARAM_LIMIT_LOWER", "PARAM_LIMIT_BIAS",
		"PARAM_LIMIT_SOFTNESS", "PARAM_LIMIT_RELAXATION", "PARAM_MOTOR_TARGET_VELOCITY", "PARAM_MOTOR_MAX_IMPULSE",
		"PARAM_MAX" };
	// Runs up to and including PARAM_MAX, so names needs one entry more than there are parameters.
	// Each name gets its position as value, which means the list must follow the enum's order.
	for (int i = 0; i <= PARAM_MAX; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), names[i], i);
	}
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_USE_LIMIT", FLAG_USE_LIMIT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ENABLE_MOTOR", FLAG_ENABLE_MOTOR);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MAX", FLAG_MAX);
}

// ---- SliderJoint ----

SliderJoint::SliderJoint() {
	// In Param order: eleven linear values, then eleven angular ones. The linear limits start at 1
	// and -1, while both angular limits start at 0.
	const float defaults[PARAM_MAX] = { 1.0f, -1.0f, 1.0f, 0.7f, 1.0f, 1.0f, 0.7f, 0.0f, 1.0f, 0.7f, 1.0f, 0.0f, 0.0f,
		1.0f, 0.7f, 0.0f, 1.0f, 0.7f, 1.0f, 1.0f, 0.7f, 1.0f };
	for (int i = 0; i < PARAM_MAX; i++) {
		params[i] = defaults[i];
	}
}

// Distances and angles alike are passed on as given, so the two angular limits must already be in
// radians here.
void SliderJoint::set_param(Param p_param, float p_value) {
	if (!index_ok("set_param", p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return;
	}
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		ps()->slider_joint_set_param(get_joint(), PhysicsServer::SliderJointParam(p_param), p_value);
	}
}

float SliderJoint::get_param(Param p_param) const {
	if (!index_ok("get_param", p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return 0;
	}
	return params[p_param];
}

// Takes degrees and stores radians through set_param, which also updates a running joint: 45
// becomes about 0.7854.
void SliderJoint::_set_upper_limit_angular(float p_degrees) {
	set_param(PARAM_ANGULAR_LIMIT_UPPER, degrees_to_radians(p_degrees));
}

float SliderJoint::_get_upper_limit_angular() const {
	return radians_to_degrees(params[PARAM_ANGULAR_LIMIT_UPPER]);
}

void SliderJoint::_set_lower_limit_angular(float p_degrees) {
	set_param(PARAM_ANGULAR_LIMIT_LOWER, degrees_to_radians(p_degrees));
}

// Converts the stored radians back, so the property shows the degrees that were set.
float SliderJoint::_get_lower_limit_angular() const {
	return radians_to_degrees(params[PARAM_ANGULAR_LIMIT_LOWER]);
}

// Frames are taken from the node's present transform at each build, one per body, or the world
// frame when there is no second body.
RID SliderJoint::configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	const RID j = ps()->joint_create_slider(p_body_a->get_rid(), body_local_frame(p_body_a),
			p_body_b ? p_body_b->get_rid() : RID(), body_local_frame(p_body_b));
	if (!j.is_valid()) {
		return RID();
	}
	for (int i = 0; i < PARAM_MAX; i++) {
		ps()->slider_joint_set_param(j, PhysicsServer::SliderJointParam(i), params[i]);
	}
	return j;
}

void SliderJoint::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_param", &SliderJoint::set_param);
	ClassDB::bind_method("get_param", &SliderJoint::get_param);
	ClassDB::bind_method("_set_upper_limit_angular", &SliderJoint::_set_upper_limit_angular);
	ClassDB::bind_method("_get_upper_limit_angular", &SliderJoint::_get_upper_limit_angular);
	ClassDB::bind_method("_set_lower_limit_angular", &SliderJoint::_set_lower_limit_angular);
	ClassDB::bind_method("_get_lower_limit_angular", &SliderJoint::_get_lower_limit_angular);

	const char *const soft = "0.01,16.0,0.01";
	// Damping may be 0, whereas the softness and restitution ranges start at 0.01.
	const char *const damp = "0,16.0,0.01";
	struct Row {
		const char *name;
		const char *hint;
		int index; // -1 upper angle, -2 lower angle
	};
	// One row per property, registered in this order. Param values start at 0, so the two negative
	// marks cannot be taken for an index.
	const Row rows[] = {
		{ "linear_limit/upper_distance", "-1024,1024,0.01", PARAM_LINEAR_LIMIT_UPPER },
		{ "linear_limit/lower_distance", "-1024,1024,0.01", PARAM_LINEAR_LIMIT_LOWER },
		{ "linear_limit/softness", soft, PARAM_LINEAR_LIMIT_SOFTNESS },
		{ "linear_limit/restitution", soft, PARAM_LINEAR_LIMIT_RESTITUTION },
		{ "linear_limit/damping", damp, PARAM_LINEAR_LIMIT_DAMPING },
		{ "linear_motion/softness", soft, PARAM_LINEAR_MOTION_SOFTNESS },
		{ "linear_motion/restitution", soft, PARAM_LINEAR_MOTION_RESTITUTION },
		{ "linear_motion/damping", damp, PARAM_LINEAR_MOTION_DAMPING },
		{ "linear_ortho/softness", soft, PARAM_LINEAR_ORTHOGONAL_SOFTNESS },
		{ "linear_ortho/restitution", soft, PARAM_LINEAR_ORTHOGONAL_RESTITUTION },
		{ "linear_ortho/damping", damp, PARAM_LINEAR_ORTHOGONAL_DAMPING },
		{ "angular_limit/upper_angle", "-180,180,0.1", -1 },
		{ "angular_limit/lower_angle", "-180,180,0.1", -2 },
		{ "angular_limit/softness", soft, PARAM_ANGULAR_LIMIT_SOFTNESS },
		{ "angular_limit/restitution", soft, PARAM_ANGULAR_LIMIT_RESTITUTION },
		{ "angular_limit/damping", damp, PARAM_ANGULAR_LIMIT_DAMPING },
		{ "angular_motion/softness", soft, PARAM_ANGULAR_MOTION_SOFTNESS },
		{ "angular_motion/restitution", soft, PARAM_ANGULAR_MOTION_RESTITUTION },
		{ "angular_motion/damping", damp, PARAM_ANGULAR_MOTION_DAMPING },
		{ "angular_ortho/softness", soft, PARAM_ANGULAR_ORTHOGONAL_SOFTNESS },
		{ "angular_ortho/restitution", soft, PARAM_ANGULAR_ORTHOGONAL_RESTITUTION },
		{ "angular_ortho/damping", damp, PARAM_ANGULAR_ORTHOGONAL_DAMPING },
	};
	for (const Row &r : rows) {
		const PropertyInfo info(Variant::REAL, r.name, PROPERTY_HINT_RANGE, r.hint);
		// The angle accessors take no index, so these two marks choose the methods and are not
		// passed on.
		if (r.index == -1) {
			ClassDB::add_property(cls, info, "_set_upper_limit_angular", "_get_upper_limit_angular");
		} else if (r.index == -2) {
			ClassDB::add_property(cls, info, "_set_lower_limit_angular", "_get_lower_limit_angular");
		} else {
			ClassDB::add_property(cls, info, "set_param", "get_param", r.index);
		}
	}

	const char *const names[] = { "PARAM_LINEAR_LIMIT_UPPER", "PARAM_LINEAR_LIMIT_LOWER", "PARAM_LINEAR_LIMIT_SOFTNESS",
		"PARAM_LINEAR_LIMIT_RESTITUTION", "PARAM_LINEAR_LIMIT_DAMPING", "PARAM_LINEAR_MOTION_SOFTNESS",
		"PARAM_LINEAR_MOTION_RESTITUTION", "PARAM_LINEAR_MOTION_DAMPING", "PARAM_LINEAR_ORTHOGONAL_SOFTNESS",
		"PARAM_LINEAR_ORTHOGONAL_RESTITUTION", "PARAM_LINEAR_ORTHOGONAL_DAMPING", "PARAM_ANGULAR_LIMIT_UPPER",
		"PARAM_ANGULAR_LIMIT_LOWER", "PARAM_ANGULAR_LIMIT_SOFTNESS", "PARAM_ANGULAR_LIMIT_RESTITUTION",
		"PARAM_ANGULAR_LIMIT_DAMPING", "PARAM_ANGULAR_MOTION_SOFTNESS", "PARAM_ANGULAR_MOTION_RESTITUTION",
		"PARAM_ANGULAR_MOTION_DAMPING", "PARAM_ANGULAR_ORTHOGONAL_SOFTNESS", "PARAM_ANGULAR_ORTHOGONAL_RESTITUTION",
		"PARAM_ANGULAR_ORTHOGONAL_DAMPING", "PARAM_MAX" };
	// As for the hinge, the position in names is the value that gets bound, with PARAM_MAX as the
	// last entry.
	for (int i = 0; i <= PARAM_MAX; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), names[i], i);
	}
}

// ---- ConeTwistJoint ----

ConeTwistJoint::ConeTwistJoint() {
	// The spans are radians: 45 degrees of swing and 180 of twist. Assigning by name keeps these
	// defaults right if the enum is reordered.
	params[PARAM_SWING_SPAN] = float(Math_PI / 4);
	params[PARAM_TWIST_SPAN] = float(Math_PI);
	params[PARAM_BIAS] = 0.3f;
	params[PARAM_SOFTNESS] = 0.8f;
	params[PARAM_RELAXATION] = 1.0f;
}

// Expects the two spans in radians; _set_swing_span and _set_twist_span convert from degrees
// before calling it.
void ConeTwistJoint::set_param(Param p_param, float p_value) {
	if (!index_ok("set_param", p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return;
	}
	params[p_param] = p_value;
	if (get_joint().is_valid()) {
		ps()->cone_twist_joint_set_param(get_joint(), PhysicsServer::ConeTwistJointParam(p_param), p_value);
	}
}

float ConeTwistJoint::get_param(Param p_param) const {
	if (!index_ok("get_param", p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return 0;
	}
	return params[p_param];
}

void ConeTwistJoint::_set_swing_span(float p_degrees) {
	set_param(PARAM_SWING_SPAN, degrees_to_radians(p_degrees));
}

float ConeTwistJoint::_get_swing_span() const {
	return radians_to_degrees(params[PARAM_SWING_SPAN]);
}

// The angle is not wrapped to one turn: 720 degrees is stored as about 12.566 radians, so spans of
// several turns survive.
void ConeTwistJoint::_set_twist_span(float p_degrees) {
	set_param(PARAM_TWIST_SPAN, degrees_to_radians(p_degrees));
}

float ConeTwistJoint::_get_twist_span() const {
	return radians_to_degrees(params[PARAM_TWIST_SPAN]);
}

// Follows the hinge and slider: create with one frame per body, give up on refusal, then send each
// stored parameter.
RID ConeTwistJoint::configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	const RID j = ps()->joint_create_cone_twist(p_body_a->get_rid(), body_local_frame(p_body_a),
			p_body_b ? p_body_b->get_rid() : RID(), body_local_frame(p_body_b));
	if (!j.is_valid()) {
		return RID();
	}
	for (int i = 0; i < PARAM_MAX; i++) {
		ps()->cone_twist_joint_set_param(j, PhysicsServer::ConeTwistJointParam(i), params[i]);
	}
	return j;
}

void ConeTwistJoint::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_param", &ConeTwistJoint::set_param);
	ClassDB::bind_method("get_param", &ConeTwistJoint::get_param);
	ClassDB::bind_method("_set_swing_span", &ConeTwistJoint::_set_swing_span);
	ClassDB::bind_method("_get_swing_span", &ConeTwistJoint::_get_swing_span);
	ClassDB::bind_method("_set_twist_span", &ConeTwistJoint::_set_twist_span);
	ClassDB::bind_method("_get_twist_span", &ConeTwistJoint::_get_twist_span);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "swing_span", PROPERTY_HINT_RANGE, "-180,180,0.1"),
			"_set_swing_span", "_get_swing_span");
	// Allows far more than one turn, about 111 turns each way, unlike the swing span, which ends
	// at half a turn.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "twist_span", PROPERTY_HINT_RANGE, "-40000,40000,0.1"),
			"_set_twist_span", "_get_twist_span");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0.01,16.0,0.01"), "set_param",
			"get_param", PARAM_BIAS);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "softness", PROPERTY_HINT_RANGE, "0.01,16.0,0.01"),
			"set_param", "get_param", PARAM_SOFTNESS);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "relaxation", PROPERTY_HINT_RANGE, "0.01,16.0,0.01"),
			"set_param", "get_param", PARAM_RELAXATION);
	const char *const names[] = { "PARAM_SWING_SPAN", "PARAM_TWIST_SPAN", "PARAM_BIAS", "PARAM_SOFTNESS",
		"PARAM_RELAXATION", "PARAM_MAX" };
	// The bound values come from the positions in names, so a parameter added to the enum needs
	// its name at the same place here.
	for (int i = 0; i <= PARAM_MAX; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), names[i], i);
	}
}

// ---- Generic6DOFJoint ----

Generic6DOFJoint::Generic6DOFJoint() {
	// One set of defaults in Param order, copied to each of the three axes. The linear and the
	// angular limits both start with lower and upper at 0.
	const float defaults[PARAM_MAX] = { 0.0f, 0.0f, 0.7f, 0.5f, 1.0f, 0.0f, 0.0f, 0.01f, 0.01f, 0.0f, 0.0f, 0.0f, 0.5f,
		1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 300.0f, 0.0f, 0.0f, 0.0f };
	// The first two flags start on and the other four off, the same on each axis.
	const bool flag_defaults[FLAG_MAX] = { true, true, false, false, false, false };
	for (AxisBlock &axis : axes) {
		for (int i = 0; i < PARAM_MAX; i++) {
			axis.params[i] = defaults[i];
		}
		for (int i = 0; i < FLAG_MAX; i++) {
			axis.flags[i] = flag_defaults[i];
		}
	}
}

// Shared by the setters of the three axes. p_function is the name to report, so an error shows the
// method that was called and not this helper. Only p_param is checked: p_axis indexes axes
// directly and must be 0, 1 or 2.
void Generic6DOFJoint::_set_param(int p_axis, const char *p_function, Param p_param, float p_value) {
	if (!index_ok(p_function, p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return;
	}
	axes[p_axis].params[p_param] = p_value;
	if (get_joint().is_valid()) {
		// Beside the value the server needs the axis, with 0, 1 and 2 standing for x, y and z.
		ps()->generic_6dof_joint_set_param(get_joint(), Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisParam(p_param),
				p_value);
	}
}

// Reads the stored block of one axis; a bad p_param gives 0, with the error naming p_function.
float Generic6DOFJoint::_get_param(int p_axis, const char *p_function, Param p_param) const {
	if (!index_ok(p_function, p_param, PARAM_MAX, "p_param", PARAM_MAX_TEXT)) {
		return 0;
	}
	return axes[p_axis].params[p_param];
}

// Like _set_param for the flags, with the same unchecked p_axis.
void Generic6DOFJoint::_set_flag(int p_axis, const char *p_function, Flag p_flag, bool p_value) {
	if (!index_ok(p_function, p_flag, FLAG_MAX, "p_flag", FLAG_MAX_TEXT)) {
		return;
	}
	axes[p_axis].flags[p_flag] = p_value;
	if (get_joint().is_valid()) {
		ps()->generic_6dof_joint_set_flag(get_joint(), Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisFlag(p_flag),
				p_value);
	}
}

bool Generic6DOFJoint::_get_flag(int p_axis, const char *p_function, Flag p_flag) const {
	if (!index_ok(p_function, p_flag, FLAG_MAX, "p_flag", FLAG_MAX_TEXT)) {
		return false;
	}
	return axes[p_axis].flags[p_flag];
}

// Stores one angle limit in radians and passes it on. Neither index is checked, so callers must
// give a valid axis and a parameter that holds an angle; any other would be scaled by the
// conversion as well.
void Generic6DOFJoint::_set_angle(int p_axis, Param p_param, float p_degrees) {
	const float radians = degrees_to_radians(p_degrees);
	axes[p_axis].params[p_param] = radians;
	if (get_joint().is_valid()) {
		ps()->generic_6dof_joint_set_param(get_joint(), Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisParam(p_param),
				radians);
	}
}

// Creates the joint as the other classes do, then sends three axis blocks instead of one array: 22
// parameters and 6 flags for each axis.
RID Generic6DOFJoint::configure_server_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) {
	const RID j = ps()->joint_create_generic_6dof(p_body_a->get_rid(), body_local_frame(p_body_a),
			p_body_b ? p_body_b->get_rid() : RID(), body_local_frame(p_body_b));
	if (!j.is_valid()) {
		return RID();
	}
	// Interleaved per index, as the server expects a whole index to change at once.
	for (int i = 0; i < PARAM_MAX; i++) {
		// Index 0 goes out for x, y and z, then index 1 for all three, and so on.
		for (int axis = 0; axis < 3; axis++) {
			ps()->generic_6dof_joint_set_param(j, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisParam(i),
					axes[axis].params[i]);
		}
	}
	for (int i = 0; i < FLAG_MAX; i++) {
		for (int axis = 0; axis < 3; axis++) {
			ps()->generic_6dof_joint_set_flag(j, Vector3::Axis(axis), PhysicsServer::G6DOFJointAxisFlag(i),
					axes[axis].flags[i]);
		}
	}
	return j;
}

void Generic6DOFJoint::register_methods() {
	const StringName cls = get_class_static();
	// Each axis needs its accessors bound under its own name, because the loop below builds those
	// names from the axis letter. A method missing here would leave a property whose accessor
	// cannot be found.
	ClassDB::bind_method("_set_angular_hi_limit_x", &Generic6DOFJoint::_set_angular_hi_limit_x);
	ClassDB::bind_method("_get_angular_hi_limit_x", &Generic6DOFJoint::_get_angular_hi_limit_x);
	ClassDB::bind_method("_set_angular_lo_limit_x", &Generic6DOFJoint::_set_angular_lo_limit_x);
	ClassDB::bind_method("_get_angular_lo_limit_x", &Generic6DOFJoint::_get_angular_lo_limit_x);
	ClassDB::bind_method("_set_angular_hi_limit_y", &Generic6DOFJoint::_set_angular_hi_limit_y);
	ClassDB::bind_method("_get_angular_hi_limit_y", &Generic6DOFJoint::_get_angular_hi_limit_y);
	ClassDB::bind_method("_set_angular_lo_limit_y", &Generic6DOFJoint::_set_angular_lo_limit_y);
	ClassDB::bind_method("_get_angular_lo_limit_y", &Generic6DOFJoint::_get_angular_lo_limit_y);
	ClassDB::bind_method("_set_angular_hi_limit_z", &Generic6DOFJoint::_set_angular_hi_limit_z);
	ClassDB::bind_method("_get_angular_hi_limit_z", &Generic6DOFJoint::_get_angular_hi_limit_z);
	ClassDB::bind_method("_set_angular_lo_limit_z", &Generic6DOFJoint::_set_angular_lo_limit_z);
	ClassDB::bind_method("_get_angular_lo_limit_z", &Generic6DOFJoint::_get_angular_lo_limit_z);
	ClassDB::bind_method("set_param_x", &Generic6DOFJoint::set_param_x);
	ClassDB::bind_method("get_param_x", &Generic6DOFJoint::get_param_x);
	ClassDB::bind_method("set_param_y", &Generic6DOFJoint::set_param_y);
	ClassDB::bind_method("get_param_y", &Generic6DOFJoint::get_param_y);
	ClassDB::bind_method("set_param_z", &Generic6DOFJoint::set_param_z);
	ClassDB::bind_method("get_param_z", &Generic6DOFJoint::get_param_z);
	ClassDB::bind_method("set_flag_x", &Generic6DOFJoint::set_flag_x);
	ClassDB::bind_method("get_flag_x", &Generic6DOFJoint::get_flag_x);
	ClassDB::bind_method("set_flag_y", &Generic6DOFJoint::set_flag_y);
	ClassDB::bind_method("get_flag_y", &Generic6DOFJoint::get_flag_y);
	ClassDB::bind_method("set_flag_z", &Generic6DOFJoint::set_flag_z);
	ClassDB::bind_method("get_flag_z", &Generic6DOFJoint::get_flag_z);

	// One row of an axis block; the axis letter is put into the group name and accessors.
	enum Kind { PARAM,
		FLAG,
		HI_ANGLE,
		LO_ANGLE };
	// index matters only to PARAM and FLAG rows; the angle rows carry a 0 that is not read. A null
	// hint means the property has no range.
	struct Row {
		const char *group;
		const char *leaf;
		Kind kind;
		int index;
		const char *hint;
	};
	const char *const lim = "0.01,16,0.01";
	// Written once and used for each axis, so the 28 rows make 84 properties. A new row shows up
	// on x, y and z together.
	const Row rows[] = {
		{ "linear_limit", "enabled", FLAG, FLAG_ENABLE_LINEAR_LIMIT, nullptr },
		{ "linear_limit", "upper_distance", PARAM, PARAM_LINEAR_UPPER_LIMIT, nullptr },
		{ "linear_limit", "lower_distance", PARAM, PARAM_LINEAR_LOWER_LIMIT, nullptr },
		{ "linear_limit", "softness", PARAM, PARAM_LINEAR_LIMIT_SOFTNESS, lim },
		{ "linear_limit", "restitution", PARAM, PARAM_LINEAR_RESTITUTION, lim },
		{ "linear_limit", "damping", PARAM, PARAM_LINEAR_DAMPING, lim },
		{ "linear_motor", "enabled", FLAG, FLAG_ENABLE_LINEAR_MOTOR, nullptr },
		{ "linear_motor", "target_velocity", PARAM, PARAM_LINEAR_MOTOR_TARGET_VELOCITY, nullptr },
		{ "linear_motor", "force_limit", PARAM, PARAM_LINEAR_MOTOR_FORCE_LIMIT, nullptr },
		{ "linear_spring", "enabled", FLAG, FLAG_ENABLE_LINEAR_SPRING, nullptr },
		{ "linear_spring", "stiffness", PARAM, PARAM_LINEAR_SPRING_STIFFNESS, nullptr },
		{ "linear_spring", "damping", PARAM, PARAM_LINEAR_SPRING_DAMPING, nullptr },
		{ "linear_spring", "equilibrium_point", PARAM, PARAM_LINEAR_SPRING_EQUILIBRIUM_POINT, nullptr },
		{ "angular_limit", "enabled", FLAG, FLAG_ENABLE_ANGULAR_LIMIT, nullptr },
		{ "angular_limit", "upper_angle", HI_ANGLE, 0, "-180,180,0.01" },
		{ "angular_limit", "lower_angle", LO_ANGLE, 0, "-180,180,0.01" },
		{ "angular_limit", "softness", PARAM, PARAM_ANGULAR_LIMIT_SOFTNESS, lim },
		{ "angular_limit", "restitution", PARAM, PARAM_ANGULAR_RESTITUTION, lim },
		{ "angular_limit", "damping", PARAM, PARAM_ANGULAR_DAMPING, lim },
		{ "angular_limit", "force_limit", PARAM, PARAM_ANGULAR_FORCE_LIMIT, nullptr },
		{ "angular_limit", "erp", PARAM, PARAM_ANGULAR_ERP, nullptr },
		{ "angular_motor", "enabled", FLAG, FLAG_ENABLE_MOTOR, nullptr },
		{ "angular_motor", "target_velocity", PARAM, PARAM_ANGULAR_MOTOR_TARGET_VELOCITY, nullptr },
		{ "angular_motor", "force_limit", PARAM, PARAM_ANGULAR_MOTOR_FORCE_LIMIT, nullptr },
		{ "angular_spring", "enabled", FLAG, FLAG_ENABLE_ANGULAR_SPRING, nullptr },
		{ "angular_spring", "stiffness", PARAM, PARAM_ANGULAR_SPRING_STIFFNESS, nullptr },
		{ "angular_spring", "damping", PARAM, PARAM_ANGULAR_SPRING_DAMPING, nullptr },
		{ "angular_spring", "equilibrium_point", PARAM, PARAM_ANGULAR_SPRING_EQUILIBRIUM_POINT, nullptr },
	};
	const char *const axis_names[] = { "x", "y", "z" };
	// Registers the whole x block, then y, then z.
	for (const char *axis : axis_names) {
		const String suffix = String("_") + axis;
		for (const Row &r : rows) {
			// The letter goes on the group and not on the leaf: "linear_limit" and
			// "upper_distance" give "linear_limit_x/upper_distance".
			const String name = String(r.group) + suffix + "/" + r.leaf;
			const Variant::Type type = r.kind == FLAG ? Variant::BOOL : Variant::REAL;
			const PropertyInfo info = r.hint ? PropertyInfo(type, name, PROPERTY_HINT_RANGE, r.hint) : PropertyInfo(type, name);
			switch (r.kind) {
				case PARAM:
					// For x the accessors become set_param_x and get_param_x, and the index picks
					// the parameter within that axis.
					ClassDB::add_property(cls, info, StringName("set_param" + suffix), StringName("get_param" + suffix), r.index);
					break;
				case FLAG:
					ClassDB::add_property(cls, info, StringName("set_flag" + suffix), StringName("get_flag" + suffix), r.index);
					break;
				case HI_ANGLE:
					// The method name already fixes both axis and limit, as in
					// _set_angular_hi_limit_x, so no index is passed.
					ClassDB::add_property(cls, info, StringName("_set_angular_hi_limit" + suffix),
							StringName("_get_angular_hi_limit" + suffix));
					break;
				case LO_ANGLE:
					ClassDB::add_property(cls, info, StringName("_set_angular_lo_limit" + suffix),
							StringName("_get_angular_lo_limit" + suffix));
					break;
			}
		}
	}

	const char *const names[] = { "PARAM_LINEAR_LOWER_LIMIT", "PARAM_LINEAR_UPPER_LIMIT", "PARAM_LINEAR_LIMIT_SOFTNESS",
		"PARAM_LINEAR_RESTITUTION", "PARAM_LINEAR_DAMPING", "PARAM_LINEAR_MOTOR_TARGET_VELOCITY",
		"PARAM_LINEAR_MOTOR_FORCE_LIMIT", "PARAM_LINEAR_SPRING_STIFFNESS", "PARAM_LINEAR_SPRING_DAMPING",
		"PARAM_LINEAR_SPRING_EQUILIBRIUM_POINT", "PARAM_ANGULAR_LOWER_LIMIT", "PARAM_ANGULAR_UPPER_LIMIT",
		"PARAM_ANGULAR_LIMIT_SOFTNESS", "PARAM_ANGULAR_DAMPING", "PARAM_ANGULAR_RESTITUTION",
		"PARAM_ANGULAR_FORCE_LIMIT", "PARAM_ANGULAR_ERP", "PARAM_ANGULAR_MOTOR_TARGET_VELOCITY",
		"PARAM_ANGULAR_MOTOR_FORCE_LIMIT", "PARAM_ANGULAR_SPRING_STIFFNESS", "PARAM_ANGULAR_SPRING_DAMPING",
		"PARAM_ANGULAR_SPRING_EQUILIBRIUM_POINT", "PARAM_MAX" };
	// Binds 23 names, the 22 parameters and PARAM_MAX, each with its position as value. The
	// angular lower limit comes before the upper one here, the reverse of the property rows above.
	for (int i = 0; i <= PARAM_MAX; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), names[i], i);
	}
	// The linear spring comes before the angular one here, although its value is higher.
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ENABLE_LINEAR_LIMIT", FLAG_ENABLE_LINEAR_LIMIT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ENABLE_ANGULAR_LIMIT", FLAG_ENABLE_ANGULAR_LIMIT);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ENABLE_LINEAR_SPRING", FLAG_ENABLE_LINEAR_SPRING);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ENABLE_ANGULAR_SPRING", FLAG_ENABLE_ANGULAR_SPRING);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ENABLE_MOTOR", FLAG_ENABLE_MOTOR);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ENABLE_LINEAR_MOTOR", FLAG_ENABLE_LINEAR_MOTOR);
	ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MAX", FLAG_MAX);
}
