/*
 * Connects a skeleton's bone to a physics body, so that either the animation places the body or
 * the simulation drives the bone. On entering the tree the node finds its skeleton, binds to the
 * bone called bone_name, snaps to it, applies the simulation state and builds the joint to the
 * parent bone's body, in that order. While simulating, the server calls _direct_state_changed,
 * which turns the body's transform into a pose override on the bone. Joint settings live in a
 * JointData object driven by constant tables; it keeps values while no server joint exists and
 * sends them when reload_joint makes one. Leaving the tree undoes all of this, so the node can
 * enter again.
 */
#include "scene/3d/physical_bone.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/memory.h"

namespace {

constexpr double PI_DOUBLE = 3.141592653589793;

// Degrees for scripts and scenes, radians inside: each way in double, rounded once.
float to_degrees(float p_radians) {
	// The arithmetic is done in double so that a value set in degrees reads back with as little
	// drift as a float allows.
	return float(double(p_radians) * 180.0 / PI_DOUBLE);
}
// 45 degrees becomes 0.7853982, the form in which the tables below write their angle defaults.
float to_radians(float p_degrees) {
	return float(double(p_degrees) * PI_DOUBLE / 180.0);
}

const char *const CONSTRAINTS = "joint_constraints/";

using JV = PhysicalBone::JointValue;

// Each row gives the property name, whether it is a bool, whether scripts see it in degrees, the
// editor range or null, whether the server takes it as a flag, the server's number for it, and the
// default. A row's position is also its index into the stored values.
const JV PIN_VALUES[] = {
	{ "bias", false, false, "0.01,0.99,0.01", false, PhysicsServer::PIN_JOINT_BIAS, 0.3f },
	{ "damping", false, false, "0.01,8.0,0.01", false, PhysicsServer::PIN_JOINT_DAMPING, 1.0f },
	{ "impulse_clamp", false, false, "0.0,64.0,0.01", false, PhysicsServer::PIN_JOINT_IMPULSE_CLAMP, 0.0f },
};

// The two spans are shown in degrees but their defaults are in radians, as stored: 0.7853982 is 45
// degrees and 3.1415927 is 180.
const JV CONE_VALUES[] = {
	{ "swing_span", false, true, "-180,180,0.01", false, PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN, 0.7853982f },
	{ "twist_span", false, true, "-40000,40000,0.1,or_lesser,or_greater", false,
			PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN, 3.1415927f },
	{ "bias", false, false, "0.01,16.0,0.01", false, PhysicsServer::CONE_TWIST_JOINT_BIAS, 0.3f },
	{ "softness", false, false, "0.01,16.0,0.01", false, PhysicsServer::CONE_TWIST_JOINT_SOFTNESS, 0.8f },
	{ "relaxation", false, false, "0.01,16.0,0.01", false, PhysicsServer::CONE_TWIST_JOINT_RELAXATION, 1.0f },
};

// The limit switch is a bool for scripts and a flag for the server, so it carries both marks. The
// default limits are 90 degrees to either side, with the switch off.
const JV HINGE_VALUES[] = {
	{ "angular_limit_enabled", true, false, nullptr, true, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT, 0.0f },
	{ "angular_limit_upper", false, true, "-180,180,0.01", false, PhysicsServer::HINGE_JOINT_LIMIT_UPPER, 1.5707964f },
	{ "angular_limit_lower", false, true, "-180,180,0.01", false, PhysicsServer::HINGE_JOINT_LIMIT_LOWER, -1.5707964f },
	{ "angular_limit_bias", false, false, "0.01,0.99,0.01", false, PhysicsServer::HINGE_JOINT_LIMIT_BIAS, 0.3f },
	{ "angular_limit_softness", false, false, "0.01,16,0.01", false, PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS, 0.9f },
	{ "angular_limit_relaxation", false, false, "0.01,16,0.01", false, PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION,
			1.0f },
};

// The linear limits are distances: they have no range hint and are not converted, unlike the
// angular limits further down.
const JV SLIDER_VALUES[] = {
	{ "linear_limit_upper", false, false, nullptr, false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 1.0f },
	{ "linear_limit_lower", false, false, nullptr, false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER, -1.0f },
	{ "linear_limit_softness", false, false, "0.01,16.0,0.01", false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS,
			1.0f },
	{ "linear_limit_restitution", false, false, "0.01,16.0,0.01", false,
			PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION, 0.7f },
	{ "linear_limit_damping", false, false, "0,16.0,0.01", false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING,
			1.0f },
	{ "angular_limit_upper", false, true, "-180,180,0.01", false, PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER, 0.0f },
	{ "angular_limit_lower", false, true, "-180,180,0.01", false, PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER, 0.0f },
	{ "angular_limit_softness", false, false, "0.01,16.0,0.01", false,
			PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS, 1.0f },
	{ "angular_limit_restitution", false, false, "0.01,16.0,0.01", false,
			PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION, 0.7f },
	{ "angular_limit_damping", false, false, "0,16.0,0.01", false, PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING,
			1.0f },
};

// The spring switches and values have no names in the server's enumerations: they go by
// number.
const JV SIX_DOF_VALUES[] = {
	{ "linear_limit_enabled", true, false, nullptr, true, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT, 1.0f },
	{ "linear_limit_upper", false, false, nullptr, false, PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT, 0.0f },
	{ "linear_limit_lower", false, false, nullptr, false, PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 0.0f },
	{ "linear_limit_softness", false, false, "0.01,16,0.01", false, PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS,
			0.7f },
	{ "linear_spring_enabled", true, false, nullptr, true, 3, 0.0f },
	{ "linear_spring_stiffness", false, false, nullptr, false, 7, 0.0f },
	{ "linear_spring_damping", false, false, nullptr, false, 8, 0.0f },
	{ "linear_equilibrium_point", false, false, nullptr, false, 9, 0.0f },
	{ "linear_restitution", false, false, "0.01,16,0.01", false, PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION, 0.5f },
	{ "linear_damping", false, false, "0.01,16,0.01", false, PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING, 1.0f },
	{ "angular_limit_enabled", true, false, nullptr, true, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, 1.0f },
	{ "angular_limit_upper", false, true, "-180,180,0.01", false, PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT, 0.0f },
	{ "angular_limit_lower", false, true, "-180,180,0.01", false, PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT, 0.0f },
	{ "angular_limit_softness", false, false, "0.01,16,0.01", false, PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS,
			0.5f },
	{ "angular_restitution", false, false, "0.01,16,0.01", false, PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION, 0.0f },
	{ "angular_damping", false, false, "0.01,16,0.01", false, PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING, 1.0f },
	{ "erp", false, false, nullptr, false, PhysicsServer::G6DOF_JOINT_ANGULAR_ERP, 0.5f },
	{ "angular_spring_enabled", true, false, nullptr, true, 2, 0.0f },
	{ "angular_spring_stiffness", false, false, nullptr, false, 19, 0.0f },
	{ "angular_spring_damping", false, false, nullptr, false, 20, 0.0f },
	{ "angular_equilibrium_point", false, false, nullptr, false, 21, 0.0f },
};

// Taking the array by reference keeps its length in the type, so a new table row is counted
// without any other change. A plain pointer would not compile here.
template <size_t N>
constexpr int count_of(const JV (&)[N]) {
	return int(N);
}

// The position in this array is the axis number used in the value layout, and _send casts it to
// Vector3::Axis, so the order must not change.
const char *const AXIS_NAMES[3] = { "x", "y", "z" };

PhysicsServer *ps() {
	return PhysicsServer::get_singleton();
}

} // namespace

// Like its siblings below, this class only picks a table, an axis count and a type; storing,
// naming and sending are shared in JointData. The type must match the table, because it decides
// how _send reads the server numbers.
class PhysicalBone::PinJointData : public PhysicalBone::JointData {
public:
	PinJointData() :
			JointData(PIN_VALUES, count_of(PIN_VALUES), 1) {}
	JointType get_joint_type() const override { return JOINT_TYPE_PIN; }
};

class PhysicalBone::ConeJointData : public PhysicalBone::JointData {
public:
	ConeJointData() :
			JointData(CONE_VALUES, count_of(CONE_VALUES), 1) {}
	JointType get_joint_type() const override { return JOINT_TYPE_CONE; }
};

class PhysicalBone::HingeJointData : public PhysicalBone::JointData {
public:
	HingeJointData() :
			JointData(HINGE_VALUES, count_of(HINGE_VALUES), 1) {}
	JointType get_joint_type() const override { return JOINT_TYPE_HINGE; }
};

class PhysicalBone::SliderJointData : public PhysicalBone::JointData {
public:
	SliderJointData() :
			JointData(SLIDER_VALUES, count_of(SLIDER_VALUES), 1) {}
	JointType get_joint_type() const override { return JOINT_TYPE_SLIDER; }
};

// The one joint whose settings are repeated per axis: 21 rows for each of x, y and z make 63
// stored values, and the axis becomes part of the property name.
class PhysicalBone::SixDOFJointData : public PhysicalBone::JointData {
public:
	SixDOFJointData() :
			JointData(SIX_DOF_VALUES, count_of(SIX_DOF_VALUES), 3) {}
	JointType get_joint_type() const override { return JOINT_TYPE_6DOF; }
};

// JointData

PhysicalBone::JointData::JointData(const JointValue *p_table, int p_count, int p_axes) :
		table(p_table), count(p_count), axes(p_axes) {
	// Values are laid out axis by axis, so row i of axis a is at a * count + i. In the six-axis
	// table, row 1 of y is at 1 * 21 + 1 = 22. The values array must have room for axes * count
	// entries when a table grows.
	for (int a = 0; a < axes; a++) {
		for (int i = 0; i < count; i++) {
			values[a * count + i] = table[i].default_value;
		}
	}
}

// Splits a property name into axis and table row. With three axes,
// "joint_constraints/y/linear_limit_upper" gives axis 1 and row 1; with one axis,
// "joint_constraints/bias" gives axis 0. The outputs may be unset or -1 after a false result, so
// callers must not use them then.
bool PhysicalBone::JointData::_find(const StringName &p_name, int &r_axis, int &r_index) const {
	const String name = p_name;
	if (!name.begins_with(CONSTRAINTS)) {
		return false;
	}
	String rest = name.substr(String(CONSTRAINTS).length());
	r_axis = 0;
	if (axes > 1) {
		// "joint_constraints/" + axis + "/" + value, anything after a third "/" ignored.
		const int slash = rest.find("/");
		// A joint with three axes needs the axis part, so a name without it does not belong to
		// this joint.
		if (slash < 0) {
			return false;
		}
		const String axis = rest.substr(0, slash);
		r_axis = -1;
		for (int a = 0; a < axes; a++) {
			if (axis == AXIS_NAMES[a]) {
				r_axis = a;
			}
		}
		if (r_axis < 0) {
			return false;
		}
		rest = rest.substr(slash + 1);
		const int end = rest.find("/");
		if (end >= 0) {
			rest = rest.substr(0, end);
		}
	}
	// With one axis the rest of the name is compared whole, so extra parts after the value name
	// find nothing.
	for (int i = 0; i < count; i++) {
		if (rest == table[i].name) {
			r_index = i;
			return true;
		}
	}
	return false;
}

// Sends one stored value. The joint must be of the kind this data describes, because server_id has
// a meaning only within that kind's enumeration.
void PhysicalBone::JointData::_send(RID p_joint, int p_axis, int p_index) const {
	PhysicsServer *server = ps();
	const JointValue &v = table[p_index];
	const float value = values[p_axis * count + p_index];
	switch (get_joint_type()) {
		// The pin, cone and slider tables contain no flag rows, so these cases send a plain
		// parameter without looking at is_flag. A flag added to one of those tables would need a
		// branch like the one for the hinge.
		case JOINT_TYPE_PIN:
			server->pin_joint_set_param(p_joint, PhysicsServer::PinJointParam(v.server_id), value);
			break;
		case JOINT_TYPE_CONE:
			server->cone_twist_joint_set_param(p_joint, PhysicsServer::ConeTwistJointParam(v.server_id), value);
			break;
		case JOINT_TYPE_HINGE:
			if (v.is_flag) {
				server->hinge_joint_set_flag(p_joint, PhysicsServer::HingeJointFlag(v.server_id), value != 0);
			} else {
				server->hinge_joint_set_param(p_joint, PhysicsServer::HingeJointParam(v.server_id), value);
			}
			break;
		case JOINT_TYPE_SLIDER:
			server->slider_joint_set_param(p_joint, PhysicsServer::SliderJointParam(v.server_id), value);
			break;
		case JOINT_TYPE_6DOF:
			if (v.is_flag) {
				server->generic_6dof_joint_set_flag(p_joint, Vector3::Axis(p_axis),
						PhysicsServer::G6DOFJointAxisFlag(v.server_id), value != 0);
			} else {
				server->generic_6dof_joint_set_param(p_joint, Vector3::Axis(p_axis),
						PhysicsServer::G6DOFJointAxisParam(v.server_id), value);
			}
			break;
		case JOINT_TYPE_NONE:
			break;
	}
}

// Needed after each new server joint, which knows nothing of the values set before it was created.
void PhysicalBone::JointData::send_all(RID p_joint) const {
	for (int a = 0; a < axes; a++) {
		for (int i = 0; i < count; i++) {
			_send(p_joint, a, i);
		}
	}
}

// Returns false for a name that is not one of this joint's settings, so the caller can report it
// as not handled. The value is stored whether or not a joint exists.
bool PhysicalBone::JointData::_set(const StringName &p_name, const Variant &p_value, RID p_joint) {
	int axis;
	int index;
	if (!_find(p_name, axis, index)) {
		return false;
	}
	const JointValue &v = table[index];
	float stored;
	// Bools share the float array as 1 and 0; _send and _get turn them back by comparing with 0.
	if (v.is_bool) {
		stored = bool(p_value) ? 1.0f : 0.0f;
	} else {
		stored = float(real_t(p_value));
		// Angles are converted on the way in, so that the server always gets radians: 90 becomes
		// 1.5707964.
		if (v.degrees) {
			stored = to_radians(stored);
		}
	}
	values[axis * count + index] = stored;
	// Without a live joint the value waits here until send_all delivers it.
	if (p_joint.is_valid()) {
		_send(p_joint, axis, index);
	}
	return true;
}

bool PhysicalBone::JointData::_get(const StringName &p_name, Variant &r_ret) const {
	int axis;
	int index;
	if (!_find(p_name, axis, index)) {
		return false;
	}
	const JointValue &v = table[index];
	const float stored = values[axis * count + index];
	if (v.is_bool) {
		r_ret = stored != 0;
	} else {
		// Reverses the conversion made in _set, so a script reads back degrees where it wrote
		// degrees.
		r_ret = v.degrees ? to_degrees(stored) : stored;
	}
	return true;
}

void PhysicalBone::JointData::_get_property_list(List<PropertyInfo> *p_list) const {
	for (int a = 0; a < axes; a++) {
		// The names built here must be the ones _find can split again, with the axis part present
		// only when there are several axes.
		const String prefix = axes > 1 ? String(CONSTRAINTS) + AXIS_NAMES[a] + "/" : String(CONSTRAINTS);
		for (int i = 0; i < count; i++) {
			const JointValue &v = table[i];
			if (v.is_bool) {
				p_list->push_back(PropertyInfo(Variant::BOOL, prefix + v.name));
			} else if (v.hint_string) {
				p_list->push_back(PropertyInfo(Variant::REAL, prefix + v.name, PROPERTY_HINT_RANGE, v.hint_string));
			} else {
				p_list->push_back(PropertyInfo(Variant::REAL, prefix + v.name));
			}
		}
	}
}

// PhysicalBone

PhysicalBone::PhysicalBone() :
		PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {
	set_as_toplevel(!static_body);
	apply_simulation_state();
	apply_simulation_state();
}

// The joint data is made in set_joint_type and belongs to this node alone, so it is freed here.
PhysicalBone::~PhysicalBone() {
	if (joint_data) {
		free_object(joint_data);
	}
}

// Takes the nearest Skeleton among all ancestors, so other nodes may stand between the two. The
// result is null when there is none.
Skeleton *PhysicalBone::find_parent_skeleton() const {
	for (Node *p = get_parent(); p; p = p->get_parent()) {
		if (Skeleton *skeleton = Object::cast_to<Skeleton>(p)) {
			return skeleton;
		}
	}
	return nullptr;
}

void PhysicalBone::snap_to_bone() {
	if (!parent_skeleton) {
		return;
	}
	// Without a bone the body is placed relative to the skeleton itself. With one, the chain is
	// skeleton, bone pose, body offset; _direct_state_changed undoes the same chain in reverse.
	if (bone_id == -1) {
		set_global_transform(parent_skeleton->get_global_transform() * body_offset);
	} else {
		set_global_transform(
				parent_skeleton->get_global_transform() * parent_skeleton->get_bone_global_pose(bone_id) * body_offset);
	}
}

void PhysicalBone::align_joint_origin() {
	if (parent_skeleton) {
		// The body sits at bone * body_offset, so seen from the body the bone's origin is the
		// origin of the inverse offset. An unrotated body offset of (0, 0.5, 0) puts the joint at
		// (0, -0.5, 0). This replaces any origin given to set_joint_offset while a skeleton is
		// known.
		joint_offset.origin = body_offset.affine_inverse().origin;
	}
}

void PhysicalBone::_release_bone_binding() {
	// Only the slot that holds this physical bone is emptied: a bone another physical bone
	// registered first stays registered to that one.
	if (bone_id >= parent_skeleton->get_bone_count() || parent_skeleton->get_physical_bone(bone_id) == this) {
		parent_skeleton->unbind_physical_bone_from_bone(bone_id);
	}
	parent_skeleton->unbind_child_node_from_bone(bone_id, this);
}

// Looks the bone up by name and moves the binding over to it. An unchanged index returns early,
// which is why a caller that wants a fresh binding first releases the old one and sets bone_id to
// -1.
void PhysicalBone::rebind_to_bone() {
	if (!parent_skeleton) {
		return;
	}
	const int found = parent_skeleton->find_bone(bone_name);
	if (found == bone_id) {
		return;
	}
	if (bone_id != -1) {
		_release_bone_binding();
	}
	// A name no bone has binds nothing; the skeleton reports the index.
	bone_id = found;
	parent_skeleton->bind_physical_bone_to_bone(bone_id, this);
	align_joint_origin();
	// The flag is preset so that apply_static_binding acts on the new bone. A static body starts
	// as not bound and is bound if simulation is wanted; any other body starts as bound, so the
	// call removes a binding and clears the flag.
	bound_as_child = !static_body;
	apply_static_binding();
}

void PhysicalBone::apply_static_binding() {
	if (!parent_skeleton || bone_id == -1) {
		return;
	}
	// A static body with simulation switched on is not moved by physics: the skeleton carries it
	// along as a child of the bone. The flag keeps repeated calls from binding or unbinding twice.
	if (static_body && simulate_physics) {
		if (!bound_as_child) {
			parent_skeleton->bind_child_node_to_bone(bone_id, this);
			bound_as_child = true;
		}
	} else if (bound_as_child) {
		parent_skeleton->unbind_child_node_from_bone(bone_id, this);
		bound_as_child = false;
	}
}

// Undoes what apply_simulation_state set up on the body. Clearing the override uses the skeleton
// and the bone, so it has to happen before either of them is given up.
void PhysicalBone::_stop_simulating(bool p_clear_override) {
	ps()->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_STATIC);
	ps()->body_set_collision_layer(get_rid(), 0);
	ps()->body_set_collision_mask(get_rid(), 0);
	ps()->body_set_force_integration_callback(get_rid(), nullptr, StringName());
	if (p_clear_override) {
		parent_skeleton->set_bone_global_pose_override(bone_id, Transform(), 0.0f, false);
	}
	simulating = false;
}

// Brings the body in line with the two switches, simulate_physics and static_body. It compares
// them with the simulating flag, so calling it again without a change does not restart anything.
// Without a skeleton a start or stop is left undone, and entering the tree tries again.
void PhysicalBone::apply_simulation_state() {
	if (simulate_physics && !static_body) {
		if (!simulating) {
			if (!parent_skeleton) {
				return;
			}
			// The body takes the animated pose while it is still static, so that the simulation
			// starts from where the bone is.
			snap_to_bone();
			ps()->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_RIGID);
			// A stopped body has layer and mask 0 on the server, so the node's own values are put
			// back when it starts.
			ps()->body_set_collision_layer(get_rid(), get_collision_layer());
			ps()->body_set_collision_mask(get_rid(), get_collision_mask());
			ps()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
			simulating = true;
		}
	} else if (simulating) {
		if (!parent_skeleton) {
			return;
		}
		_stop_simulating(true);
	}
	apply_static_binding();
}

void PhysicalBone::_direct_state_changed(Object *p_state) {
	// A callback that arrives after the simulation was stopped or switched off must not move the
	// node or override the bone again.
	if (!simulate_physics || !simulating) {
		return;
	}
	PhysicsDirectBodyState *state = Object::cast_to<PhysicsDirectBodyState>(p_state);
	ERR_FAIL_COND(!state);
	const Transform t = state->get_transform();
	// The new transform comes from the server, so the node's transform notification is held back
	// while it is copied in.
	set_ignore_transform_notification(true);
	set_global_transform(t);
	set_ignore_transform_notification(false);
	update_debug_shape_transforms();
	if (parent_skeleton && bone_id != -1) {
		// The body offset is taken off to get from body to bone, then the skeleton's transform,
		// since the override is in skeleton space. For body = skeleton * bone * offset, this gives
		// back the bone.
		const Transform pose = parent_skeleton->get_global_transform().affine_inverse() * (t * body_offset_inverse);
		parent_skeleton->set_bone_global_pose_override(bone_id, pose, 1.0f, true);
	}
}

// The old joint is freed before anything is checked, so if the skeleton, the parent body or the
// joint data is absent, the node ends up with no joint rather than an outdated one.
void PhysicalBone::reload_joint() {
	if (joint.is_valid()) {
		ps()->free_rid(joint);
		joint = RID();
	}
	if (!parent_skeleton) {
		return;
	}
	// The other side of the joint is the physical bone the skeleton names as parent. The cast
	// gives null when there is none, as for the root of a ragdoll, and then no joint is made.
	PhysicalBone *body_a = dynamic_cast<PhysicalBone *>(parent_skeleton->get_physical_bone_parent(bone_id));
	if (!body_a) {
		return;
	}
	const Transform joint_transform = get_global_transform() * joint_offset;
	// Both bodies must describe the same frame: it is joint_offset in this body, and here it is
	// carried through world space into the space of body_a.
	Transform local_a = body_a->get_global_transform().affine_inverse() * joint_transform;
	// Scale on either node would end up in the relative basis, and a joint frame needs a pure
	// rotation.
	local_a.basis.orthonormalize();
	if (!joint_data) {
		return;
	}
	switch (joint_data->get_joint_type()) {
		case JOINT_TYPE_PIN:
			// A pin joins two points, so only the origins are passed; the other kinds also need
			// the direction of the axes.
			joint = ps()->joint_create_pin(body_a->get_rid(), local_a.origin, get_rid(), joint_offset.origin);
			break;
		case JOINT_TYPE_CONE:
			joint = ps()->joint_create_cone_twist(body_a->get_rid(), local_a, get_rid(), joint_offset);
			break;
		case JOINT_TYPE_HINGE:
			joint = ps()->joint_create_hinge(body_a->get_rid(), local_a, get_rid(), joint_offset);
			break;
		case JOINT_TYPE_SLIDER:
			joint = ps()->joint_create_slider(body_a->get_rid(), local_a, get_rid(), joint_offset);
			break;
		case JOINT_TYPE_6DOF:
			joint = ps()->joint_create_generic_6dof(body_a->get_rid(), local_a, get_rid(), joint_offset);
			break;
		case JOINT_TYPE_NONE:
			return;
	}
	joint_data->send_all(joint);
}

// Changing the type throws away the old settings, and the new kind starts from its table defaults.
// Setting the current type again returns early and so keeps them.
void PhysicalBone::set_joint_type(int p_type) {
	if (joint_data ? joint_data->get_joint_type() == p_type : p_type == JOINT_TYPE_NONE) {
		return;
	}
	if (joint_data) {
		free_object(joint_data);
		joint_data = nullptr;
	}
	switch (p_type) {
		case JOINT_TYPE_PIN:
			joint_data = new_object<PinJointData>();
			break;
		case JOINT_TYPE_CONE:
			joint_data = new_object<ConeJointData>();
			break;
		case JOINT_TYPE_HINGE:
			joint_data = new_object<HingeJointData>();
			break;
		case JOINT_TYPE_SLIDER:
			joint_data = new_object<SliderJointData>();
			break;
		case JOINT_TYPE_6DOF:
			joint_data = new_object<SixDOFJointData>();
			break;
		// JOINT_TYPE_NONE and unknown numbers leave no joint data, and reload_joint then only
		// frees the joint on the server.
		default:
			break;
	}
	reload_joint();
}

PhysicalBone::JointType PhysicalBone::get_joint_type() const {
	return joint_data ? joint_data->get_joint_type() : JOINT_TYPE_NONE;
}

void PhysicalBone::set_joint_offset(const Transform &p_offset) {
	joint_offset = p_offset;
	align_joint_origin();
	// Snapping sets the transform from the bone, not by the user's hand, so the notification is
	// held back here too.
	set_ignore_transform_notification(true);
	snap_to_bone();
	set_ignore_transform_notification(false);
}

void PhysicalBone::set_body_offset(const Transform &p_offset) {
	body_offset = p_offset;
	// The inverse is kept because _direct_state_changed needs it on each callback. The two must
	// change together, or the bone would drift away from its body.
	body_offset_inverse = body_offset.affine_inverse();
	align_joint_origin();
	set_ignore_transform_notification(true);
	snap_to_bone();
	set_ignore_transform_notification(false);
}

// Turning this on during a simulation ends it, since apply_simulation_state lets only non-static
// bodies run.
void PhysicalBone::set_static_body(bool p_static) {
	static_body = p_static;
	set_as_toplevel(!static_body);
	apply_simulation_state();
}

void PhysicalBone::set_simulate_physics(bool p_simulate) {
	if (simulate_physics == p_simulate) {
		return;
	}
	simulate_physics = p_simulate;
	apply_simulation_state();
}

void PhysicalBone::set_mass(real_t p_mass) {
	// A refused value leaves both the stored mass and the server's as they were; the friction and
	// bounce setters below treat values outside 0 to 1 the same way.
	ERR_FAIL_COND(p_mass <= 0);
	mass = p_mass;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, mass);
}

void PhysicalBone::set_weight(real_t p_weight) {
	// Weight is not stored, only the mass it stands for: with a gravity of 9.8, a weight of 19.6
	// sets a mass of 2. get_weight multiplies again, so its answer follows the gravity setting.
	const real_t p_mass = p_weight / physics_default_gravity();
	// The refusal names set_mass, whose check this is.
	if (p_mass <= 0) {
		report_error("set_mass", __FILE__, __LINE__, "Condition \"p_mass <= 0\" is true.");
		return;
	}
	set_mass(p_mass);
}

real_t PhysicalBone::get_weight() const {
	return mass * physics_default_gravity();
}

void PhysicalBone::set_friction(real_t p_friction) {
	ERR_FAIL_COND(p_friction < 0 || p_friction > 1);
	friction = p_friction;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, friction);
}

void PhysicalBone::set_bounce(real_t p_bounce) {
	ERR_FAIL_COND(p_bounce < 0 || p_bounce > 1);
	bounce = p_bounce;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, bounce);
}

// There is no range check here: the limits of -10 and 10 are only a hint for the editor, and
// negative values pass.
void PhysicalBone::set_gravity_scale(real_t p_gravity_scale) {
	gravity_scale = p_gravity_scale;
	ps()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
}

void PhysicalBone::apply_central_impulse(const Vector3 &p_impulse) {
	ps()->body_apply_central_impulse(get_rid(), p_impulse);
}

void PhysicalBone::apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse) {
	ps()->body_apply_impulse(get_rid(), p_pos, p_impulse);
}

void PhysicalBone::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// The steps depend on each other: binding needs the skeleton, snapping needs the bone,
			// the simulation starts from the snapped place, and the joint needs bone_id and the
			// final transform.
			parent_skeleton = find_parent_skeleton();
			rebind_to_bone();
			snap_to_bone();
			apply_simulation_state();
			if (!joint.is_valid() && joint_data) {
				reload_joint();
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			if (parent_skeleton) {
				// A ragdoll bone that leaves stops first: otherwise its bone would stay
				// frozen under a persistent full override, and coming back would not
				// snap it to the animated pose again.
				if (simulating) {
					// The override is cleared only if there is a bone to clear it on. This comes
					// before the release below, which resets bone_id.
					_stop_simulating(bone_id != -1);
				}
				if (bone_id != -1) {
					_release_bone_binding();
					// Without this reset, rebind_to_bone would find the same index on the next
					// entry and return without binding.
					bone_id = -1;
				}
			}
			parent_skeleton = nullptr;
			// The server joint goes, but joint_data stays, so entering the tree again can rebuild
			// the joint with the same settings.
			if (joint.is_valid()) {
				ps()->free_rid(joint);
				joint = RID();
			}
			break;
	}
}

bool PhysicalBone::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == StringName("bone_name")) {
		bone_name = p_value;
		// The old binding is dropped and the index reset first, so that rebind_to_bone makes a
		// full binding even when the name has not changed. Outside the tree only the name is kept,
		// and entering the tree binds it.
		if (parent_skeleton && bone_id != -1) {
			_release_bone_binding();
		}
		bone_id = -1;
		rebind_to_bone();
		snap_to_bone();
		return true;
	}
	// The live joint is passed along so that a change reaches the server at once; an invalid one
	// means the value is only stored.
	return joint_data ? joint_data->_set(p_name, p_value, joint) : false;
}

bool PhysicalBone::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == StringName("bone_name")) {
		r_ret = bone_name;
		return true;
	}
	return joint_data ? joint_data->_get(p_name, r_ret) : false;
}

void PhysicalBone::_get_property_list(List<PropertyInfo> *p_list) const {
	// The ancestors are searched here instead of using parent_skeleton, which is set only while
	// the node is in the tree.
	Skeleton *skeleton = find_parent_skeleton();
	if (skeleton) {
		String names;
		for (int i = 0; i < skeleton->get_bone_count(); i++) {
			if (i > 0) {
				names += ",";
			}
			names += skeleton->get_bone_name(i);
		}
		// With a skeleton at hand the bone can be picked from a list of its names; without one the
		// name is typed freely.
		p_list->push_back(PropertyInfo(Variant::STRING, "bone_name", PROPERTY_HINT_ENUM, names));
	} else {
		p_list->push_back(PropertyInfo(Variant::STRING, "bone_name"));
	}
	if (joint_data) {
		joint_data->_get_property_list(p_list);
	}
}

void PhysicalBone::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("apply_central_impulse", &PhysicalBone::apply_central_impulse);
	ClassDB::bind_method("apply_impulse", &PhysicalBone::apply_impulse);
	// The server is given this method by name in apply_simulation_state, so the binding has to
	// stay and the two names must match.
	ClassDB::bind_method("_direct_state_changed", &PhysicalBone::_direct_state_changed);
	ClassDB::bind_method("set_joint_type", &PhysicalBone::set_joint_type);
	ClassDB::bind_method("get_joint_type", &PhysicalBone::get_joint_type);
	ClassDB::bind_method("set_joint_offset", &PhysicalBone::set_joint_offset);
	ClassDB::bind_method("get_joint_offset", &PhysicalBone::get_joint_offset);
	ClassDB::bind_method("set_body_offset", &PhysicalBone::set_body_offset);
	ClassDB::bind_method("get_body_offset", &PhysicalBone::get_body_offset);
	ClassDB::bind_method("is_static_body", &PhysicalBone::is_static_body);
	ClassDB::bind_method("get_simulate_physics", &PhysicalBone::get_simulate_physics);
	ClassDB::bind_method("is_simulating_physics", &PhysicalBone::is_simulating_physics);
	ClassDB::bind_method("get_bone_id", &PhysicalBone::get_bone_id);
	ClassDB::bind_method("set_mass", &PhysicalBone::set_mass);
	ClassDB::bind_method("get_mass", &PhysicalBone::get_mass);
	ClassDB::bind_method("set_weight", &PhysicalBone::set_weight);
	ClassDB::bind_method("get_weight", &PhysicalBone::get_weight);
	ClassDB::bind_method("set_friction", &PhysicalBone::set_friction);
	ClassDB::bind_method("get_friction", &PhysicalBone::get_friction);
	ClassDB::bind_method("set_bounce", &PhysicalBone::set_bounce);
	ClassDB::bind_method("get_bounce", &PhysicalBone::get_bounce);
	ClassDB::bind_method("set_gravity_scale", &PhysicalBone::set_gravity_scale);
	ClassDB::bind_method("get_gravity_scale", &PhysicalBone::get_gravity_scale);

	ClassDB::add_property_group(cls, "Joint", "joint_");
	// The hint lists the kinds in the order of the JointType numbers, because the property holds
	// the number.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "joint_type", PROPERTY_HINT_ENUM,
					"None,PinJoint,ConeJoint,HingeJoint,SliderJoint,6DOFJoint"),
			"set_joint_type", "get_joint_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "joint_offset"), "set_joint_offset", "get_joint_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "body_offset"), "set_body_offset", "get_body_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"),
			"set_mass", "get_mass");
	// Mass and weight edit the same stored mass, so changing one changes what the other shows.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"),
			"set_weight", "get_weight");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_friction",
			"get_friction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_bounce",
			"get_bounce");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-10,10,0.01"),
			"set_gravity_scale", "get_gravity_scale");

	ClassDB::bind_integer_constant(cls, "JointType", "JOINT_TYPE_NONE", JOINT_TYPE_NONE);
	ClassDB::bind_integer_constant(cls, "JointType", "JOINT_TYPE_PIN", JOINT_TYPE_PIN);
	ClassDB::bind_integer_constant(cls, "JointType", "JOINT_TYPE_CONE", JOINT_TYPE_CONE);
	ClassDB::bind_integer_constant(cls, "JointType", "JOINT_TYPE_HINGE", JOINT_TYPE_HINGE);
	ClassDB::bind_integer_constant(cls, "JointType", "JOINT_TYPE_SLIDER", JOINT_TYPE_SLIDER);
	ClassDB::bind_integer_constant(cls, "JointType", "JOINT_TYPE_6DOF", JOINT_TYPE_6DOF);
}
