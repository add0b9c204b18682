/*
 * Wraps Bullet's point-to-point constraint, which holds two pivots together and leaves rotation
 * free. The joint keeps no values of its own: settings and pivots are written to the constraint
 * and read back from it.
 */
#include "modules/bullet/pin_joint_bullet.h"

#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>

#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/rigid_body_bullet.h"

PinJointBullet::PinJointBullet(RigidBodyBullet *p_body_a, const Vector3 &p_pos_a, RigidBodyBullet *p_body_b, const Vector3 &p_pos_b) {
	if (p_body_b) {
		// Each pivot is multiplied by its own body's scale: (1, 0, 0) on a body scaled by 3
		// becomes (3, 0, 0).
		point_constraint = new btPoint2PointConstraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(),
				to_bullet(p_pos_a * p_body_a->get_body_scale()), to_bullet(p_pos_b * p_body_b->get_body_scale()));
	} else {
		point_constraint = new btPoint2PointConstraint(*p_body_a->get_bt_body(), to_bullet(p_pos_a));
	}
	bind_constraint(point_constraint);
}

// The values go straight into the constraint's public settings. An unknown parameter is ignored
// without a word here, while get_param warns about it and gives 0.
void PinJointBullet::set_param(PhysicsServer::PinJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			point_constraint->m_setting.m_tau = p_value;
			break;
		case PhysicsServer::PIN_JOINT_DAMPING:
			point_constraint->m_setting.m_damping = p_value;
			break;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			point_constraint->m_setting.m_impulseClamp = p_value;
			break;
		default:
			break;
	}
}

real_t PinJointBullet::get_param(PhysicsServer::PinJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			return point_constraint->m_setting.m_tau;
		case PhysicsServer::PIN_JOINT_DAMPING:
			return point_constraint->m_setting.m_damping;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			return point_constraint->m_setting.m_impulseClamp;
		default:
			WARN_DEPRECATED_MSG("The parameter " + String::from_int64(p_param) + " is deprecated.");
			return 0;
	}
}

void PinJointBullet::set_pivot_in_a(const Vector3 &p_pos) {
	point_constraint->setPivotA(to_bullet(p_pos));
}

void PinJointBullet::set_pivot_in_b(const Vector3 &p_pos) {
	point_constraint->setPivotB(to_bullet(p_pos));
}

// The answer is in Bullet's terms: a pivot scaled by the constructor comes back with the scale
// still in it.
Vector3 PinJointBullet::get_pivot_in_a() const {
	return from_bullet(point_constraint->getPivotInA());
}

Vector3 PinJointBullet::get_pivot_in_b() const {
	return from_bullet(point_constraint->getPivotInB());
}
