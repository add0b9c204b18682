#ifndef ZARVO_SLIDER_JOINT_BULLET_H
#define ZARVO_SLIDER_JOINT_BULLET_H

#include "modules/bullet/constraint_bullet.h"

class btSliderConstraint;

// A slider along the x axis of body A's frame, with limits and turning about that axis.
class SliderJointBullet : public JointBullet {
	btSliderConstraint *slider_constraint;

public:
	SliderJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);

	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_SLIDER; }

	// Values past the last parameter are ignored and read 0.
	void set_param(PhysicsServer::SliderJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::SliderJointParam p_param) const;
};

#endif // ZARVO_SLIDER_JOINT_BULLET_H
