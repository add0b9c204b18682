/*
 * Builds a Bullet cone twist constraint between two bodies and maps the engine's joint parameters
 * onto it. The constructor binds the constraint to the base class, which deletes it;
 * cone_constraint is a typed pointer to the same object. Parameters are written to and read from
 * the constraint itself, so no second copy can fall out of step.
 */
#include "modules/bullet/cone_twist_joint_bullet.h"

#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>

#include "modules/bullet/rigid_body_bullet.h"

ConeTwistJointBullet::ConeTwistJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) {
	cone_constraint = new_framed_constraint<btConeTwistConstraint>(p_body_a, p_body_b, p_frame_a, p_frame_b);
	bind_constraint(cone_constraint);
}

void ConeTwistJointBullet::set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value) {
	btConeTwistConstraint *c = cone_constraint;
	// Bullet sets the three factors only together with the spans.
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			// Bullet numbers the swing spans 5 and 4 and the twist span 3. Both swing spans get
			// the same value, which is why get_param can answer with the first alone.
			c->setLimit(4, p_value);
			c->setLimit(5, p_value);
			break;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			c->setLimit(3, p_value);
			break;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			// The spans and the other two factors are read back and passed in again, so that only
			// the bias changes.
			c->setLimit(c->getSwingSpan1(), c->getSwingSpan2(), c->getTwistSpan(), c->getLimitSoftness(), p_value, c->getRelaxationFactor());
			break;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			c->setLimit(c->getSwingSpan1(), c->getSwingSpan2(), c->getTwistSpan(), p_value, c->getBiasFactor(), c->getRelaxationFactor());
			break;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			c->setLimit(c->getSwingSpan1(), c->getSwingSpan2(), c->getTwistSpan(), c->getLimitSoftness(), c->getBiasFactor(), p_value);
			break;
		default:
			WARN_DEPRECATED_MSG("The parameter " + String::from_int64(p_param) + " is deprecated.");
			break;
	}
}

real_t ConeTwistJointBullet::get_param(PhysicsServer::ConeTwistJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			return cone_constraint->getSwingSpan1();
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			return cone_constraint->getTwistSpan();
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			return cone_constraint->getBiasFactor();
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			return cone_constraint->getLimitSoftness();
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			return cone_constraint->getRelaxationFactor();
		default:
			WARN_DEPRECATED_MSG("The parameter " + String::from_int64(p_param) + " is deprecated.");
			return 0;
	}
}
