#ifndef ZARVO_CONSTRAINT_BULLET_H
#define ZARVO_CONSTRAINT_BULLET_H

#include <LinearMath/btTransform.h>

#include "modules/bullet/rid_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "servers/physics_server.h"

class SpaceBullet;
class btTypedConstraint;

// A Bullet constraint under a joint handle, in the world of its first body's space.
class ConstraintBullet : public RIDBullet {
protected:
	SpaceBullet *space = nullptr;
	btTypedConstraint *constraint = nullptr;
	bool collisions_disabled = true;

public:
	// Deletes the constraint; it must have left its world first.
	virtual ~ConstraintBullet();

	virtual void bind_constraint(btTypedConstraint *p_constraint);
	virtual void set_space(SpaceBullet *p_space) { space = p_space; }
	// Takes the constraint out of its space's world; false when it was no longer there.
	virtual bool remove_from_space();

	SpaceBullet *get_space() const { return space; }
	btTypedConstraint *get_constraint() const { return constraint; }
	void disable_collisions_between_bodies(bool p_disabled);
	bool is_disabled_collisions_between_bodies() const { return collisions_disabled; }
};

class JointBullet : public ConstraintBullet {
public:
	virtual PhysicsServer::JointType get_type() const = 0;
};

// A joint frame given in a body's scaled frame, made rigid for Bullet: the body's scale
// moves the frame, and only the frame's rotation is kept.
btTransform joint_frame(const RigidBodyBullet *p_body, const Transform &p_frame);

// A constraint between two bodies' frames, or of body A to the fixed world without a body
// B (Bullet's single-body form).
template <class C, class... Extra>
C *new_framed_constraint(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b, Extra... p_extra) {
	const btTransform frame_a = joint_frame(p_body_a, p_frame_a);
	if (p_body_b) {
		return new C(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(), frame_a, joint_frame(p_body_b, p_frame_b), p_extra...);
	}
	return new C(*p_body_a->get_bt_body(), frame_a, p_extra...);
}

#endif // ZARVO_CONSTRAINT_BULLET_H
