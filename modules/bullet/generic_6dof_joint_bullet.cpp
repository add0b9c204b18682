/*
 * Builds a Bullet six-axis spring constraint between two bodies, or one body and the world, and
 * turns the server's per-axis parameters and flags into calls on it. Motor and spring values live
 * in Bullet's own limit motors and are read back from there. Limits and flags are kept in the
 * joint, because a freed axis holds a dummy range in Bullet. A change to a limit or to its flag
 * goes through apply_limit_flag, so the two can be set in either order. Bullet counts the linear
 * axes as 0 to 2 and the angular ones as 3 to 5.
 */
#include "modules/bullet/generic_6dof_joint_bullet.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "modules/bullet/rigid_body_bullet.h"

// The spring parameters and flags have no names of their own in the interface.
enum {
	// These numbers serve as case labels beside the PhysicsServer enumerators, so each must differ
	// from the enumerators used in the same switch. The two flags also index the columns of
	// axis_flags.
	LINEAR_SPRING_STIFFNESS = 7,
	LINEAR_SPRING_DAMPING = 8,
	LINEAR_SPRING_EQUILIBRIUM_POINT = 9,
	ANGULAR_SPRING_STIFFNESS = 19,
	ANGULAR_SPRING_DAMPING = 20,
	ANGULAR_SPRING_EQUILIBRIUM_POINT = 21,
	FLAG_ENABLE_ANGULAR_SPRING = 2,
	FLAG_ENABLE_LINEAR_SPRING = 3,
};

Generic6DOFJointBullet::Generic6DOFJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) {
	// With a null body B the helper picks the single-body constructor and p_frame_b is not used.
	// Body A is dereferenced either way, so it must not be null.
	six_dof_constraint = new_framed_constraint<btGeneric6DofSpring2Constraint>(p_body_a, p_body_b, p_frame_a, p_frame_b);
	// The base class works with the general constraint type; the typed pointer kept here is the
	// same object, for the calls that only this constraint has.
	bind_constraint(six_dof_constraint);
}

// The flag doubles as the first index of the limit arrays: 0 picks the linear pair, 1 the angular
// one. For example, axis 1 with the angular flag becomes Bullet axis 4 and takes its range from
// lower_limits[1][1] and upper_limits[1][1]. Other flags must not be passed.
void Generic6DOFJointBullet::apply_limit_flag(int p_axis, int p_flag) {
	// A lower limit above the upper one leaves the axis free.
	const int bullet_axis = p_flag == PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT ? p_axis : p_axis + 3;
	if (axis_flags[p_axis][p_flag]) {
		six_dof_constraint->setLimit(bullet_axis, lower_limits[p_flag][p_axis], upper_limits[p_flag][p_axis]);
	} else {
		six_dof_constraint->setLimit(bullet_axis, 0, -1);
	}
}

// Limits are stored first and then pushed through apply_limit_flag, so a limit given while its
// flag is off is remembered and Bullet's axis stays free. The other values are written straight
// into Bullet's motor fields.
void Generic6DOFJointBullet::set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	// One translational motor object serves all three linear axes and is indexed by axis, while
	// each angular axis has a motor object of its own.
	btTranslationalLimitMotor2 *linear = six_dof_constraint->getTranslationalLimitMotor();
	btRotationalLimitMotor2 *angular = six_dof_constraint->getRotationalLimitMotor(p_axis);
	// The switch runs on int because the spring parameters are plain numbers outside the
	// PhysicsServer enumeration.
	switch (int(p_param)) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT:
			lower_limits[0][p_axis] = p_value;
			apply_limit_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT);
			break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT:
			upper_limits[0][p_axis] = p_value;
			apply_limit_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT);
			break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY:
			linear->m_targetVelocity[p_axis] = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT:
			linear->m_maxMotorForce[p_axis] = p_value;
			break;
		// Spring values can be written at any time, but they act only while the axis's spring is
		// switched on through set_flag.
		case LINEAR_SPRING_STIFFNESS:
			linear->m_springStiffness[p_axis] = p_value;
			break;
		case LINEAR_SPRING_DAMPING:
			linear->m_springDamping[p_axis] = p_value;
			break;
		case LINEAR_SPRING_EQUILIBRIUM_POINT:
			linear->m_equilibriumPoint[p_axis] = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT:
			lower_limits[1][p_axis] = p_value;
			apply_limit_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT);
			break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT:
			upper_limits[1][p_axis] = p_value;
			apply_limit_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT);
			break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION:
			angular->m_bounce = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP:
			angular->m_stopERP = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY:
			angular->m_targetVelocity = p_value;
			break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT:
			angular->m_maxMotorForce = p_value;
			break;
		case ANGULAR_SPRING_STIFFNESS:
			angular->m_springStiffness = p_value;
			break;
		case ANGULAR_SPRING_DAMPING:
			angular->m_springDamping = p_value;
			break;
		case ANGULAR_SPRING_EQUILIBRIUM_POINT:
			angular->m_equilibriumPoint = p_value;
			break;
		default:
			WARN_DEPRECATED_MSG("The parameter " + String::from_int64(p_param) + " is deprecated.");
			break;
	}
}

// Limits come from the joint's own arrays: Bullet would answer 0 and -1 for an axis whose limit is
// off. An axis outside 0 to 2 or an unknown parameter gives 0.
real_t Generic6DOFJointBullet::get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const {
	ERR_FAIL_INDEX_V(p_axis, 3, 0.);
	const btTranslationalLimitMotor2 *linear = six_dof_constraint->getTranslationalLimitMotor();
	const btRotationalLimitMotor2 *angular = six_dof_constraint->getRotationalLimitMotor(p_axis);
	switch (int(p_param)) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT:
			return lower_limits[0][p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT:
			return upper_limits[0][p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY:
			return linear->m_targetVelocity[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT:
			return linear->m_maxMotorForce[p_axis];
		case LINEAR_SPRING_STIFFNESS:
			return linear->m_springStiffness[p_axis];
		case LINEAR_SPRING_DAMPING:
			return linear->m_springDamping[p_axis];
		case LINEAR_SPRING_EQUILIBRIUM_POINT:
			return linear->m_equilibriumPoint[p_axis];
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT:
			return lower_limits[1][p_axis];
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT:
			return upper_limits[1][p_axis];
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION:
			return angular->m_bounce;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP:
			return angular->m_stopERP;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY:
			return angular->m_targetVelocity;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT:
			return angular->m_maxMotorForce;
		case ANGULAR_SPRING_STIFFNESS:
			return angular->m_springStiffness;
		case ANGULAR_SPRING_DAMPING:
			return angular->m_springDamping;
		case ANGULAR_SPRING_EQUILIBRIUM_POINT:
			return angular->m_equilibriumPoint;
		default:
			WARN_DEPRECATED_MSG("The parameter " + String::from_int64(p_param) + " is deprecated.");
			return 0;
	}
}

void Generic6DOFJointBullet::set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	// The check also guards axis_flags, which has six columns, 0 to 5.
	if (p_flag < 0 || p_flag > 5) {
		WARN_DEPRECATED_MSG("The flag " + String::from_int64(p_flag) + " is deprecated.");
		return;
	}
	// Stored before the switch because apply_limit_flag reads the flag from here rather than
	// taking it as an argument.
	axis_flags[p_axis][p_flag] = p_value;
	switch (int(p_flag)) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
			apply_limit_flag(p_axis, p_flag);
			break;
		case FLAG_ENABLE_ANGULAR_SPRING:
			// Angular axes follow the three linear ones in Bullet's numbering, so the spring of
			// angular axis 2 is number 5.
			six_dof_constraint->enableSpring(p_axis + 3, p_value);
			break;
		case FLAG_ENABLE_LINEAR_SPRING:
			six_dof_constraint->enableSpring(p_axis, p_value);
			break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
			six_dof_constraint->enableMotor(p_axis + 3, p_value);
			break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR:
			six_dof_constraint->enableMotor(p_axis, p_value);
			break;
	}
}

// Answers from the stored flags, which start out false. Unlike set_flag, a flag outside the range
// gives false without a warning.
bool Generic6DOFJointBullet::get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const {
	ERR_FAIL_INDEX_V(p_axis, 3, false);
	if (p_flag < 0 || p_flag > 5) {
		return false;
	}
	return axis_flags[p_axis][p_flag];
}
