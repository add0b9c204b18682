/*
 * Wraps Bullet's hinge constraint, built either from two full frames or from a pivot and an axis
 * in each body. Parameters and the motor switch are held by Bullet and read back from it;
 * use_limit is the one setting kept here. Limit values are changed one at a time by handing Bullet
 * the whole set with one member replaced.
 */
#include "modules/bullet/hinge_joint_bullet.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/rigid_body_bullet.h"

HingeJointBullet::HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) {
	hinge_constraint = new_framed_constraint<btHingeConstraint>(p_body_a, p_body_b, p_frame_a, p_frame_b);
	bind_constraint(hinge_constraint);
}

HingeJointBullet::HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
		const Vector3 &p_axis_a, const Vector3 &p_axis_b) {
	// Pivots and axes arrive in the bodies' unscaled local space, so each is multiplied by its own
	// body's scale before Bullet sees it. A pivot of (1, 0, 0) on a body scaled by 2 becomes (2,
	// 0, 0).
	const Vector3 scale_a = p_body_a->get_body_scale();
	if (p_body_b) {
		const Vector3 scale_b = p_body_b->get_body_scale();
		hinge_constraint = new btHingeConstraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(), to_bullet(p_pivot_a * scale_a),
				to_bullet(p_pivot_b * scale_b), to_bullet(p_axis_a * scale_a), to_bullet(p_axis_b * scale_b));
	} else {
		// Without a body B, Bullet takes the world side of the hinge from where body A stands at
		// this moment, so the body should be in place before the joint is made.
		hinge_constraint = new btHingeConstraint(*p_body_a->get_bt_body(), to_bullet(p_pivot_a * scale_a), to_bullet(p_axis_a * scale_a));
	}
	bind_constraint(hinge_constraint);
}

// Bullet sets the range and its three factors in a single call, so each limit case reads the other
// four values back and passes them on unchanged. With a range of -1 to 1, a new upper limit of 2
// becomes setLimit(-1, 2, ...) with the old factors.
void HingeJointBullet::set_param(PhysicsServer::HingeJointParam p_param, real_t p_value) {
	btHingeConstraint *h = hinge_constraint;
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			h->setLimit(h->getLowerLimit(), p_value, h->getLimitSoftness(), h->getLimitBiasFactor(), h->getLimitRelaxationFactor());
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			h->setLimit(p_value, h->getUpperLimit(), h->getLimitSoftness(), h->getLimitBiasFactor(), h->getLimitRelaxationFactor());
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			h->setLimit(h->getLowerLimit(), h->getUpperLimit(), h->getLimitSoftness(), p_value, h->getLimitRelaxationFactor());
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			h->setLimit(h->getLowerLimit(), h->getUpperLimit(), p_value, h->getLimitBiasFactor(), h->getLimitRelaxationFactor());
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			h->setLimit(h->getLowerLimit(), h->getUpperLimit(), h->getLimitSoftness(), h->getLimitBiasFactor(), p_value);
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			h->setMotorTargetVelocity(p_value);
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			h->setMaxMotorImpulse(p_value);
			break;
		default:
			WARN_DEPRECATED_MSG("The HingeJoint parameter " + String::from_int64(p_param) + " is deprecated.");
			break;
	}
}

real_t HingeJointBullet::get_param(PhysicsServer::HingeJointParam p_param) const {
	btHingeConstraint *h = hinge_constraint;
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS:
			// No value is held for this parameter. Reading it gives 0 quietly, while setting it
			// falls to the default case of set_param and warns.
			return 0;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			return h->getUpperLimit();
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			return h->getLowerLimit();
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			return h->getLimitBiasFactor();
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			return h->getLimitSoftness();
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			return h->getLimitRelaxationFactor();
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			return h->getMotorTargetVelocity();
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			return h->getMaxMotorImpulse();
		default:
			WARN_DEPRECATED_MSG("The HingeJoint parameter " + String::from_int64(p_param) + " is deprecated.");
			return 0;
	}
}

void HingeJointBullet::set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value) {
	btHingeConstraint *h = hinge_constraint;
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			use_limit = p_value;
			// Without a limit the hinge turns freely; the limit's factors stay as they were
			// set, for when it is used again.
			if (!p_value) {
				// A range of a whole turn stands for no limit. It takes the place of the earlier
				// bounds, so get_param answers -Math_PI and Math_PI from here until new bounds are
				// set.
				h->setLimit(-Math_PI, Math_PI, h->getLimitSoftness(), h->getLimitBiasFactor(), h->getLimitRelaxationFactor());
			}
			break;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			h->enableMotor(p_value);
			break;
		default:
			break;
	}
}

// The limit flag comes from the joint's own field and the motor flag from Bullet. An unknown flag
// reads as false, just as set_flag ignores it.
bool HingeJointBullet::get_flag(PhysicsServer::HingeJointFlag p_flag) const {
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			return use_limit;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			return hinge_constraint->getEnableAngularMotor();
		default:
			return false;
	}
}
