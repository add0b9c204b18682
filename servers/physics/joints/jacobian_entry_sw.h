#ifndef ZARVO_JACOBIAN_ENTRY_SW_H
#define ZARVO_JACOBIAN_ENTRY_SW_H

// One constraint row between two bodies. The angular parts are expressed in each body's
// principal frame, where its inverse inertia is the vector of principal moments, so the
// effective inverse mass of the row is a handful of dot products.

#include "core/error_macros.h"
#include "core/math/basis.h"
#include "core/math/vector3.h"

class JacobianEntrySW {
public:
	Vector3 m_linearAxis;
	Vector3 m_angularA;
	Vector3 m_angularB;
	Vector3 m_scaledAngularA;
	Vector3 m_scaledAngularB;
	// Starts finite: a joint solved without a setup that filled the row divides by it,
	// and with no movable body on either side the impulse it yields moves nothing.
	real_t m_Adiag = 1;

	JacobianEntrySW() {}

	// A linear row along p_jointAxis with lever arms p_rel_pos1 on A and p_rel_pos2 on B.
	JacobianEntrySW(const Basis &world2A, const Basis &world2B, const Vector3 &rel_pos1, const Vector3 &rel_pos2,
			const Vector3 &jointAxis, const Vector3 &inertiaInvA, const real_t massInvA, const Vector3 &inertiaInvB,
			const real_t massInvB) :
			m_linearAxis(jointAxis) {
		m_angularA = world2A.xform(rel_pos1.cross(m_linearAxis));
		m_angularB = world2B.xform(rel_pos2.cross(-m_linearAxis));
		m_scaledAngularA = inertiaInvA * m_angularA;
		m_scaledAngularB = inertiaInvB * m_angularB;
		m_Adiag = massInvA + m_scaledAngularA.dot(m_angularA) + massInvB + m_scaledAngularB.dot(m_angularB);
		ERR_FAIL_COND(m_Adiag <= real_t(0.0));
	}

	// An angular row about p_jointAxis.
	JacobianEntrySW(const Vector3 &jointAxis, const Basis &world2A, const Basis &world2B, const Vector3 &inertiaInvA,
			const Vector3 &inertiaInvB) :
			m_linearAxis(Vector3()) {
		m_angularA = world2A.xform(jointAxis);
		m_angularB = world2B.xform(-jointAxis);
		m_scaledAngularA = inertiaInvA * m_angularA;
		m_scaledAngularB = inertiaInvB * m_angularB;
		m_Adiag = m_scaledAngularA.dot(m_angularA) + m_scaledAngularB.dot(m_angularB);
		ERR_FAIL_COND(m_Adiag <= real_t(0.0));
	}
};

#endif // ZARVO_JACOBIAN_ENTRY_SW_H
