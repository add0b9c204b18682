/*
 * Creates a Bullet slider constraint between two bodies and exposes its tuning values by number.
 * The constructor builds the constraint, keeps a typed pointer to it and hands it to the joint
 * base. set_param and get_param both go through one table of setter and getter pairs indexed by
 * the parameter number, so the values live only in the constraint and nothing is cached here.
 */
#include "modules/bullet/slider_joint_bullet.h"

#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>

#include "modules/bullet/rigid_body_bullet.h"

SliderJointBullet::SliderJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) {
	// The typed pointer is kept because the accessors in the table below belong to
	// btSliderConstraint.
	slider_constraint = new_framed_constraint<btSliderConstraint>(p_body_a, p_body_b, p_frame_a, p_frame_b, true);
	bind_constraint(slider_constraint);
}

namespace {

// One row serves both directions. Rows are found by position, so their order must follow the
// parameter enum; a parameter without a row would leave null member pointers to call.
struct SliderAccess {
	void (btSliderConstraint::*set)(btScalar);
	btScalar (btSliderConstraint::*get)();
};

// By parameter number: every parameter is one Bullet value with its own setter (the
// angular limits are brought into [-pi, pi] by theirs).
const SliderAccess SLIDER_ACCESS[PhysicsServer::SLIDER_JOINT_MAX] = {
	{ &btSliderConstraint::setUpperLinLimit, &btSliderConstraint::getUpperLinLimit },
	{ &btSliderConstraint::setLowerLinLimit, &btSliderConstraint::getLowerLinLimit },
	{ &btSliderConstraint::setSoftnessLimLin, &btSliderConstraint::getSoftnessLimLin },
	{ &btSliderConstraint::setRestitutionLimLin, &btSliderConstraint::getRestitutionLimLin },
	{ &btSliderConstraint::setDampingLimLin, &btSliderConstraint::getDampingLimLin },
	{ &btSliderConstraint::setSoftnessDirLin, &btSliderConstraint::getSoftnessDirLin },
	{ &btSliderConstraint::setRestitutionDirLin, &btSliderConstraint::getRestitutionDirLin },
	{ &btSliderConstraint::setDampingDirLin, &btSliderConstraint::getDampingDirLin },
	{ &btSliderConstraint::setSoftnessOrthoLin, &btSliderConstraint::getSoftnessOrthoLin },
	{ &btSliderConstraint::setRestitutionOrthoLin, &btSliderConstraint::getRestitutionOrthoLin },
	{ &btSliderConstraint::setDampingOrthoLin, &btSliderConstraint::getDampingOrthoLin },
	{ &btSliderConstraint::setUpperAngLimit, &btSliderConstraint::getUpperAngLimit },
	{ &btSliderConstraint::setLowerAngLimit, &btSliderConstraint::getLowerAngLimit },
	{ &btSliderConstraint::setSoftnessLimAng, &btSliderConstraint::getSoftnessLimAng },
	{ &btSliderConstraint::setRestitutionLimAng, &btSliderConstraint::getRestitutionLimAng },
	{ &btSliderConstraint::setDampingLimAng, &btSliderConstraint::getDampingLimAng },
	{ &btSliderConstraint::setSoftnessDirAng, &btSliderConstraint::getSoftnessDirAng },
	{ &btSliderConstraint::setRestitutionDirAng, &btSliderConstraint::getRestitutionDirAng },
	{ &btSliderConstraint::setDampingDirAng, &btSliderConstraint::getDampingDirAng },
	{ &btSliderConstraint::setSoftnessOrthoAng, &btSliderConstraint::getSoftnessOrthoAng },
	{ &btSliderConstraint::setRestitutionOrthoAng, &btSliderConstraint::getRestitutionOrthoAng },
	{ &btSliderConstraint::setDampingOrthoAng, &btSliderConstraint::getDampingOrthoAng },
};

} // namespace

// The range test guards the table lookup. Bullet may alter a value on its way in: an upper angular
// limit of 4 is stored as about -2.28, which is 4 minus 2 pi.
void SliderJointBullet::set_param(PhysicsServer::SliderJointParam p_param, real_t p_value) {
	if (p_param >= 0 && p_param < PhysicsServer::SLIDER_JOINT_MAX) {
		(slider_constraint->*SLIDER_ACCESS[p_param].set)(p_value);
	}
}

real_t SliderJointBullet::get_param(PhysicsServer::SliderJointParam p_param) const {
	if (p_param >= 0 && p_param < PhysicsServer::SLIDER_JOINT_MAX) {
		// The getters are not const; the call compiles because a const method makes only the
		// pointer const, not the constraint.
		return (slider_constraint->*SLIDER_ACCESS[p_param].get)();
	}
	return 0;
}
