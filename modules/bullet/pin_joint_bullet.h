#ifndef ZARVO_PIN_JOINT_BULLET_H
#define ZARVO_PIN_JOINT_BULLET_H

#include "modules/bullet/constraint_bullet.h"

class btPoint2PointConstraint;

// A ball joint: one point of body A held to one point of body B, or to where it is in
// the world when there is no body B.
class PinJointBullet : public JointBullet {
	btPoint2PointConstraint *point_constraint;

public:
	PinJointBullet(RigidBodyBullet *p_body_a, const Vector3 &p_pos_a, RigidBodyBullet *p_body_b, const Vector3 &p_pos_b);

	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_PIN; }

	void set_param(PhysicsServer::PinJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::PinJointParam p_param) const;

	// The pivots as Bullet keeps them: set unscaled, read back as stored.
	void set_pivot_in_a(const Vector3 &p_pos);
	void set_pivot_in_b(const Vector3 &p_pos);
	Vector3 get_pivot_in_a() const;
	Vector3 get_pivot_in_b() const;
};

#endif // ZARVO_PIN_JOINT_BULLET_H
