/*
 * Provides what two-body joints share: leaving the bodies' constraint maps, three rows that pull
 * two world pivots together, and small vector helpers. The row builder fixes the axes and
 * effective masses, and the row solver applies impulses along those stored axes, so setup has to
 * come first. Both use the two bodies without a null check and rely on JointSW::setup and solve
 * for it.
 */
#include "servers/physics/joints/joint_sw.h"

#include "core/math/math_funcs.h"

// Leaves _bodies set, so a caller that keeps the joint alive clears them itself, as detach_body
// does.
void JointSW::unregister_from_bodies() {
	for (int i = 0; i < 2; i++) {
		if (_bodies[i]) {
			_bodies[i]->remove_constraint(this);
		}
	}
}

void JointSW::detach_body(BodySW *p_body) {
	(void)p_body;
	// With one body gone the joint cannot act, and a walk from the other body must not
	// lead to the freed one: it leaves both maps. It forgets the other body too, which no
	// longer tells it when it is freed.
	unregister_from_bodies();
	// Cleared last, since the unregistering finds the maps through these pointers.
	_bodies[0] = nullptr;
	_bodies[1] = nullptr;
	solvable = false;
}

void JointSW::_setup_pivot_rows(JacobianEntrySW *r_rows, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b) const {
	const BodySW *A = _bodies[0];
	const BodySW *B = _bodies[1];
	const Vector3 rel_pos = p_pivot_b - p_pivot_a;
	Vector3 normal[3];
	// Pivots less than about 0.0032 apart give no reliable direction to normalize.
	if (double(rel_pos.length_squared()) < 0.00001) {
		normal[0] = Vector3(1, 0, 0);
	} else {
		normal[0] = rel_pos.normalized();
	}
	joint_perpendicular_axes(normal[0], normal[1], normal[2]);
	for (int i = 0; i < 3; i++) {
		r_rows[i] = JacobianEntrySW(A->get_principal_inertia_axes().transposed(), B->get_principal_inertia_axes().transposed(),
				p_pivot_a - A->get_transform().origin - A->get_center_of_mass(),
				p_pivot_b - B->get_transform().origin - B->get_center_of_mass(), normal[i], A->get_inv_inertia(),
				A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
	}
}

void JointSW::_solve_pivot_rows(const JacobianEntrySW *p_rows, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
		real_t p_bias, real_t p_step) {
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	const Vector3 pos_a = p_pivot_a - A->get_transform().origin;
	const Vector3 pos_b = p_pivot_b - B->get_transform().origin;
	const Vector3 rel_pos1 = pos_a - A->get_center_of_mass();
	const Vector3 rel_pos2 = pos_b - B->get_center_of_mass();
	const Vector3 vel = joint_velocity_at(A, rel_pos1) - joint_velocity_at(B, rel_pos2);
	for (int i = 0; i < 3; i++) {
		const Vector3 &normal = p_rows[i].m_linearAxis;
		const real_t jac_diag_ab_inv = real_t(1.0) / p_rows[i].m_Adiag;
		const real_t rel_vel = normal.dot(vel);
		const real_t depth = -(p_pivot_a - p_pivot_b).dot(normal);
		// With depth 0.1, bias 0.3, step 0.02, no relative velocity and m_Adiag 2, this is 0.1 *
		// 0.3 / 0.02 / 2 = 0.75.
		const real_t impulse = depth * p_bias / p_step * jac_diag_ab_inv - rel_vel * jac_diag_ab_inv;
		const Vector3 impulse_vector = normal * impulse;
		A->apply_impulse(pos_a, impulse_vector);
		B->apply_impulse(pos_b, -impulse_vector);
	}
}

void joint_perpendicular_axes(const Vector3 &p_n, Vector3 &r_p, Vector3 &r_q) {
	// Whichever branch runs, a is at least about 0.5 for a unit p_n, so the square root stays well
	// away from zero. In both, r_q is p_n cross r_p.
	if (double(Math::abs(p_n.z)) > 0.7071067811865476) {
		// The plane of y and z.
		const real_t a = p_n.y * p_n.y + p_n.z * p_n.z;
		const real_t k = 1.0f / Math::sqrt(a);
		r_p = Vector3(0, -p_n.z * k, p_n.y * k);
		r_q = Vector3(a * k, -p_n.x * r_p.z, p_n.x * r_p.y);
	} else {
		// The plane of x and y.
		const real_t a = p_n.x * p_n.x + p_n.y * p_n.y;
		const real_t k = 1.0f / Math::sqrt(a);
		r_p = Vector3(-p_n.y * k, p_n.x * k, 0);
		r_q = Vector3(-p_n.z * r_p.y, p_n.z * r_p.x, a * k);
	}
}

real_t joint_fast_atan2(real_t p_y, real_t p_x) {
	const real_t coeff_1 = 0.7853982f;
	const real_t coeff_2 = 2.3561945f;
	const real_t abs_y = Math::abs(p_y);
	real_t angle;
	if (p_x >= 0) {
		// For y = 1, x = 1, r is 0 and the angle pi/4; for y = 1, x = 0, r is -1 and the angle
		// pi/2.
		const real_t r = (p_x - abs_y) / (p_x + abs_y);
		angle = coeff_1 - coeff_1 * r;
	} else {
		const real_t r = (p_x + abs_y) / (abs_y - p_x);
		angle = coeff_2 - coeff_1 * r;
	}
	return (p_y < 0) ? -angle : angle;
}

Quat joint_shortest_arc(const Vector3 &p_u, const Vector3 &p_v) {
	const real_t d = p_u.dot(p_v);
	// For nearly opposite vectors s approaches zero and its reciprocal below would blow up.
	if (double(d) < -0.99999) {
		return Quat(0, 1, 0, 0);
	}
	const Vector3 c = p_u.cross(p_v);
	const real_t s = real_t(Math::sqrt((1.0 + double(d)) * 2.0));
	const real_t rs = 1.0f / s;
	return Quat(c.x * rs, c.y * rs, c.z * rs, s * 0.5f);
}
