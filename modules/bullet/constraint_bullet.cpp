#include "modules/bullet/constraint_bullet.h"

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"

ConstraintBullet::~ConstraintBullet() {
	if (space) {
		space->forget_constraint(this);
	}
	delete constraint;
}

void ConstraintBullet::bind_constraint(btTypedConstraint *p_constraint) {
	constraint = p_constraint;
	constraint->setUserConstraintPtr(this);
}

bool ConstraintBullet::remove_from_space() {
	if (!space || !constraint) {
		return false;
	}
	// A body leaving its space already took the constraint out, and may be gone since:
	// removing it again would reach that body.
	btDiscreteDynamicsWorld *world = space->get_dynamics_world();
	for (int i = world->getNumConstraints() - 1; i >= 0; i--) {
		if (world->getConstraint(i) == constraint) {
			world->removeConstraint(constraint);
			return true;
		}
	}
	return false;
}

void ConstraintBullet::disable_collisions_between_bodies(bool p_disabled) {
	collisions_disabled = p_disabled;
	// Only a constraint still in the world goes back: one whose body left the space
	// would otherwise come back holding that body.
	if (remove_from_space()) {
		space->add_constraint(this);
	}
}

btTransform joint_frame(const RigidBodyBullet *p_body, const Transform &p_frame) {
	const Vector3 s = p_body->get_body_scale();
	Transform f = p_frame;
	for (int i = 0; i < 3; i++) {
		f.basis.elements[i] *= s[i];
		f.origin[i] *= s[i];
	}
	const Vector3 scale = f.basis.get_scale();
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			f.basis.elements[r][c] /= scale[c];
		}
	}
	return to_bullet(f);
}
