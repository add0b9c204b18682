#ifndef ZARVO_HINGE_JOINT_BULLET_H
#define ZARVO_HINGE_JOINT_BULLET_H

#include "modules/bullet/constraint_bullet.h"

class btHingeConstraint;

// A hinge about one axis, with Bullet's angular limit and motor.
class HingeJointBullet : public JointBullet {
	btHingeConstraint *hinge_constraint;
	// Whether the limit is in use: Bullet keeps no such flag, only the limit itself.
	bool use_limit = false;

public:
	HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
	HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
			const Vector3 &p_axis_a, const Vector3 &p_axis_b);

	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_HINGE; }

	void set_param(PhysicsServer::HingeJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::HingeJointParam p_param) const;
	void set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value);
	bool get_flag(PhysicsServer::HingeJointFlag p_flag) const;
};

#endif // ZARVO_HINGE_JOINT_BULLET_H
