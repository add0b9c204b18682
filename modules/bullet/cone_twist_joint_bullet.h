#ifndef ZARVO_CONE_TWIST_JOINT_BULLET_H
#define ZARVO_CONE_TWIST_JOINT_BULLET_H

#include "modules/bullet/constraint_bullet.h"

class btConeTwistConstraint;

// A ball joint whose swing is held inside a cone and whose twist inside a span.
class ConeTwistJointBullet : public JointBullet {
	btConeTwistConstraint *cone_constraint;

public:
	ConeTwistJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);

	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_CONE_TWIST; }

	void set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::ConeTwistJointParam p_param) const;
};

#endif // ZARVO_CONE_TWIST_JOINT_BULLET_H
