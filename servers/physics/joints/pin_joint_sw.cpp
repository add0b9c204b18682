/*
 * Builds and solves the rows that hold two body-local points together. Setup stores the effective
 * mass of each world axis, and the solve works out the pivots again from the current transforms
 * and turns gap and relative velocity into impulses. Parameters are read during the solve, so a
 * change counts from the next pass.
 */
#include "servers/physics/joints/pin_joint_sw.h"

bool PinJointSW::_setup(real_t p_step) {
	(void)p_step;
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	// Returning false makes JointSW::solve skip this joint until a later setup succeeds.
	if (_nothing_to_move(A, B)) {
		return false;
	}
	const Vector3 rel_a = A->get_transform().xform(local_a) - A->get_transform().origin - A->get_center_of_mass();
	const Vector3 rel_b = B->get_transform().xform(local_b) - B->get_transform().origin - B->get_center_of_mass();
	for (int i = 0; i < 3; i++) {
		Vector3 normal(0, 0, 0);
		normal[i] = 1;
		jacobians[i] = JacobianEntrySW(A->get_principal_inertia_axes().transposed(), B->get_principal_inertia_axes().transposed(),
				rel_a, rel_b, normal, A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
	}
	return true;
}

void PinJointSW::_solve(real_t p_step) {
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	const Vector3 pivot_a = A->get_transform().xform(local_a);
	const Vector3 pivot_b = B->get_transform().xform(local_b);
	const Vector3 pos_a = pivot_a - A->get_transform().origin;
	const Vector3 pos_b = pivot_b - B->get_transform().origin;
	for (int i = 0; i < 3; i++) {
		Vector3 normal(0, 0, 0);
		normal[i] = 1;
		const Vector3 rel_a = pos_a - A->get_center_of_mass();
		const Vector3 rel_b = pos_b - B->get_center_of_mass();
		// Read inside the loop, so the y row already sees the velocity change made by the x row.
		const Vector3 vel = joint_velocity_at(A, rel_a) - joint_velocity_at(B, rel_b);
		const real_t rel_vel = normal.dot(vel);
		const real_t depth = -(pivot_a - pivot_b).dot(normal);
		const real_t jac_diag_ab_inv = 1.0f / jacobians[i].m_Adiag;
		// A gap of 0.05 with bias 0.3, step 0.02, no relative velocity and m_Adiag 3 gives 0.05 *
		// 0.3 / 0.02 / 3 = 0.25.
		real_t impulse = depth * bias / p_step * jac_diag_ab_inv - damping * rel_vel * jac_diag_ab_inv;
		// The clamp holds for one axis in one pass, not for the total: with a clamp of 0.2 the
		// 0.25 above becomes 0.2, and the next pass may add as much again.
		if (impulse_clamp > 0) {
			if (impulse < -impulse_clamp) {
				impulse = -impulse_clamp;
			}
			if (impulse > impulse_clamp) {
				impulse = impulse_clamp;
			}
		}
		const Vector3 impulse_vector = normal * impulse;
		// The offset is taken from the body's origin, while the velocity above needs the lever arm
		// from the centre of mass.
		A->apply_impulse(pos_a, impulse_vector);
		B->apply_impulse(pos_b, -impulse_vector);
	}
}

void PinJointSW::set_param(PhysicsServer::PinJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			bias = p_value;
			break;
		case PhysicsServer::PIN_JOINT_DAMPING:
			damping = p_value;
			break;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			impulse_clamp = p_value;
			break;
	}
}

real_t PinJointSW::get_param(PhysicsServer::PinJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::PIN_JOINT_BIAS:
			return bias;
		case PhysicsServer::PIN_JOINT_DAMPING:
			return damping;
		case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
			return impulse_clamp;
	}
	return 0;
}

PinJointSW::PinJointSW(BodySW *p_body_a, const Vector3 &p_pos_a, BodySW *p_body_b, const Vector3 &p_pos_b) :
		JointSW(p_body_a, p_body_b),
		local_a(p_pos_a),
		local_b(p_pos_b) {
	_register_with_bodies();
}
