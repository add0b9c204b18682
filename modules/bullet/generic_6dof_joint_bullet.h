#ifndef ZARVO_GENERIC_6DOF_JOINT_BULLET_H
#define ZARVO_GENERIC_6DOF_JOINT_BULLET_H

#include "core/math/vector3.h"
#include "modules/bullet/constraint_bullet.h"

class btGeneric6DofSpring2Constraint;

// Six degrees of freedom, each with its limit, spring and motor. The limits are kept
// here as well: switching an axis's limit off frees the axis in Bullet, switching it on
// again applies the limits last given.
class Generic6DOFJointBullet : public JointBullet {
	btGeneric6DofSpring2Constraint *six_dof_constraint;
	// [0] linear, [1] angular.
	Vector3 lower_limits[2];
	Vector3 upper_limits[2];
	bool axis_flags[3][6] = {};

	void apply_limit_flag(int p_axis, int p_flag);

public:
	Generic6DOFJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);

	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_6DOF; }

	void set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value);
	real_t get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const;
	void set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value);
	bool get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const;
};

#endif // ZARVO_GENERIC_6DOF_JOINT_BULLET_H
