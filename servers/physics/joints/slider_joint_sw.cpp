/*
 * Computes and solves a joint that leaves one travel axis and the rotation about it free or
 * limited. Setup places both frames in the world, measures the offsets along frame A's axes and
 * the rotation about the first, and decides whether either limit is exceeded. The solve then
 * applies three linear rows, a correction for the tilt between the two axes, and last the row
 * about the axis. It reads the depths, pivots and flags that setup left behind, so the two belong
 * to the same step.
 */
#include "servers/physics/joints/slider_joint_sw.h"

SliderJointSW::SliderJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) :
		JointSW(p_body_a, p_body_b),
		frame_a(p_frame_a),
		frame_b(p_frame_b) {
	_register_with_bodies();
}

bool SliderJointSW::_setup(real_t p_step) {
	(void)p_step;
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	if (_nothing_to_move(A, B)) {
		return false;
	}

	// The frames are stored relative to their bodies, so they are placed in the world again at
	// each setup.
	calculated_a = A->get_transform();
	calculated_a *= frame_a;
	calculated_b = B->get_transform();
	calculated_b *= frame_b;

	const Vector3 real_pivot_a_in_w = calculated_a.origin;
	const Vector3 real_pivot_b_in_w = calculated_b.origin;
	const Vector3 slider_axis = calculated_a.basis.get_axis(0);
	const Vector3 delta = real_pivot_b_in_w - real_pivot_a_in_w;
	// B's pivot dropped onto A's slide axis. With A's pivot at the origin, the axis along x and
	// B's pivot at (2, 0.1, 0), this is (2, 0, 0). A is then pushed level with B however far B has
	// travelled.
	const Vector3 projected_pivot = real_pivot_a_in_w + slider_axis * slider_axis.dot(delta);
	relative_pivot_a = projected_pivot - A->get_transform().origin;
	relative_pivot_b = real_pivot_b_in_w - B->get_transform().origin;

	for (int i = 0; i < 3; i++) {
		const Vector3 normal = calculated_a.basis.get_axis(i);
		jacobians[i] = JacobianEntrySW(A->get_principal_inertia_axes().transposed(), B->get_principal_inertia_axes().transposed(),
				relative_pivot_a - A->get_center_of_mass(), relative_pivot_b - B->get_center_of_mass(), normal,
				A->get_inv_inertia(), A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
		// Kept for the solve, which may run many times per setup, so that it multiplies instead of
		// dividing.
		linear_diagonal_inverse[i] = real_t(1.0) / jacobians[i].m_Adiag;
		// Offset of B from A along each axis of frame A; in the example above (2, 0.1, 0). Entry 0
		// is travel and is reworked below; entries 1 and 2 are errors to remove.
		depth[i] = delta.dot(normal);
	}

	solve_linear_limit = false;
	if (linear_limit_lower <= linear_limit_upper) {
		// Only the part beyond the limit is kept, with its sign. For limits -1 and 1, an offset of
		// 1.2 becomes 0.2, -1.3 becomes -0.3, and 0.5 becomes 0 with the flag left off.
		if (depth[0] > linear_limit_upper) {
			depth[0] -= linear_limit_upper;
			solve_linear_limit = true;
		} else if (depth[0] < linear_limit_lower) {
			depth[0] -= linear_limit_lower;
			solve_linear_limit = true;
		} else {
			depth[0] = 0;
		}
	} else {
		// With the limits crossed travel is free, so no position error may remain in row 0.
		depth[0] = 0;
	}

	angular_depth = 0;
	solve_angular_limit = false;
	if (angular_limit_lower <= angular_limit_upper) {
		const Vector3 axis_a1 = calculated_a.basis.get_axis(1);
		const Vector3 axis_a2 = calculated_a.basis.get_axis(2);
		const Vector3 axis_b1 = calculated_b.basis.get_axis(1);
		// Angle of B's second axis measured in the plane of A's second and third axes: 0 when the
		// frames agree, positive when B has turned from A's second axis towards its third.
		const real_t rot = joint_fast_atan2(axis_b1.dot(axis_a2), axis_b1.dot(axis_a1));
		// The excess keeps its sign, as for travel: limits of -0.2 and 0.2 with rot 0.3 leave
		// about 0.1. With both limits at 0, a rot of 0.05 already counts as past the upper one.
		if (rot < angular_limit_lower) {
			angular_depth = rot - angular_limit_lower;
			solve_angular_limit = true;
		} else if (rot > angular_limit_upper) {
			angular_depth = rot - angular_limit_upper;
			solve_angular_limit = true;
		}
	}

	const Vector3 axis_a = calculated_a.basis.get_axis(0);
	// One over the summed inverse inertias of both bodies about the axis: the angular impulse
	// needed per unit of relative spin.
	k_angle = real_t(1.0) / (joint_angular_denominator(A, axis_a) + joint_angular_denominator(B, axis_a));
	return true;
}

void SliderJointSW::_solve(real_t p_step) {
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];

	// The stored pivots are offsets from the body origins, which is what apply_impulse takes;
	// velocities need the arm from the centre of mass.
	const Vector3 rel_a = relative_pivot_a - A->get_center_of_mass();
	const Vector3 rel_b = relative_pivot_b - B->get_center_of_mass();
	// Read once before the loop, so the three linear rows all work from the same velocities and
	// none sees the impulse of another.
	const Vector3 velocity = joint_velocity_at(A, rel_a) - joint_velocity_at(B, rel_b);

	for (int i = 0; i < 3; i++) {
		const Vector3 &normal = jacobians[i].m_linearAxis;
		const real_t rel_vel = normal.dot(velocity);
		real_t softness;
		real_t restitution;
		real_t damping;
		// Row 0 is the travel axis. Inside the limits its depth is 0, so just the motion damping
		// acts, and with the default damping of 0 the bodies slide freely.
		if (i == 0) {
			if (solve_linear_limit) {
				softness = linear_limit_softness;
				restitution = linear_limit_restitution;
				damping = linear_limit_damping;
			} else {
				softness = linear_motion_softness;
				restitution = linear_motion_restitution;
				damping = linear_motion_damping;
			}
		} else {
			softness = linear_orthogonal_softness;
			restitution = linear_orthogonal_restitution;
			damping = linear_orthogonal_damping;
		}
		// With softness 1, restitution 0.7, depth 0.1, step 0.02, damping 1, rel_vel 0.5 and an
		// inverse diagonal of 0.5: (3.5 - 0.5) * 0.5 = 1.5. A positive impulse pushes A towards B.
		const real_t normal_impulse = softness * (restitution * depth[i] / p_step - damping * rel_vel) * linear_diagonal_inverse[i];
		const Vector3 impulse_vector = normal * normal_impulse;
		A->apply_impulse(relative_pivot_a, impulse_vector);
		B->apply_impulse(relative_pivot_b, -impulse_vector);
	}

	const Vector3 axis_a = calculated_a.basis.get_axis(0);
	const Vector3 axis_b = calculated_b.basis.get_axis(0);
	// Read after the linear rows, whose off-centre impulses may have changed the spin.
	const Vector3 ang_vel_a = A->get_angular_velocity();
	const Vector3 ang_vel_b = B->get_angular_velocity();
	const Vector3 ang_vel_around_axis_a = axis_a * axis_a.dot(ang_vel_a);
	const Vector3 ang_vel_around_axis_b = axis_b * axis_b.dot(ang_vel_b);

	// What is left after removing the spin about the slide axis is tilting, which the joint must
	// stop.
	const Vector3 ang_a_orthog = ang_vel_a - ang_vel_around_axis_a;
	const Vector3 ang_b_orthog = ang_vel_b - ang_vel_around_axis_b;
	Vector3 velrel_orthog = ang_a_orthog - ang_b_orthog;
	const real_t len = velrel_orthog.length();
	// Guards the division by a length near zero; normal is needed to find the inertia in that
	// direction.
	if (len > 0.00001f) {
		const Vector3 normal = velrel_orthog / len;
		const real_t denom = joint_angular_denominator(A, normal) + joint_angular_denominator(B, normal);
		velrel_orthog *= (real_t(1.0) / denom) * angular_orthogonal_damping * angular_orthogonal_softness;
	}

	// The cross product points along the rotation that carries A's axis onto B's and its length is
	// the sine of the angle between them. A tilt of 0.1 radians at a step of 0.02 gives about 5
	// per second.
	Vector3 angular_error = axis_a.cross(axis_b) * (real_t(1.0) / p_step);
	const real_t len2 = angular_error.length();
	if (len2 > 0.00001f) {
		const Vector3 normal2 = angular_error / len2;
		const real_t denom2 = joint_angular_denominator(A, normal2) + joint_angular_denominator(B, normal2);
		angular_error *= (real_t(1.0) / denom2) * angular_orthogonal_restitution * angular_orthogonal_softness;
	}

	// The first term takes away A's tilting relative to B, the second turns A's axis towards B's.
	// B gets the exact opposite, so the pair's total angular momentum does not change.
	A->apply_torque_impulse(-velrel_orthog + angular_error);
	B->apply_torque_impulse(velrel_orthog - angular_error);

	// Rotation about the axis: held at the limit when past it, else only damped.
	const real_t dot = (ang_vel_b - ang_vel_a).dot(axis_a);
	real_t impulse_mag;
	if (solve_angular_limit) {
		// dot is B's spin minus A's, so a positive value drives A after B. angular_depth adds a
		// push back towards the limit.
		impulse_mag = k_angle * angular_limit_softness * (dot * angular_limit_damping + angular_depth * angular_limit_restitution / p_step);
	} else {
		// angular_depth is 0 here, so just damping remains, and its default of 0 lets the bodies
		// turn freely.
		impulse_mag = k_angle * angular_motion_softness * (dot * angular_motion_damping + angular_depth * angular_motion_restitution / p_step);
	}
	const Vector3 impulse = axis_a * impulse_mag;
	A->apply_torque_impulse(impulse);
	B->apply_torque_impulse(-impulse);
}

// Values are stored unchecked. New limits are felt at the next setup, which computes the depths;
// softness, restitution and damping already at the next solve.
void SliderJointSW::set_param(PhysicsServer::SliderJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: linear_limit_upper = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: linear_limit_lower = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: linear_limit_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: linear_limit_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: linear_limit_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: linear_motion_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: linear_motion_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: linear_motion_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: linear_orthogonal_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: linear_orthogonal_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: linear_orthogonal_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: angular_limit_upper = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: angular_limit_lower = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: angular_limit_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: angular_limit_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: angular_limit_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: angular_motion_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: angular_motion_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: angular_motion_damping = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: angular_orthogonal_softness = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: angular_orthogonal_restitution = p_value; break;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: angular_orthogonal_damping = p_value; break;
		// The enumeration's end marker is no parameter: setting it does nothing and get_param
		// answers 0 for it.
		case PhysicsServer::SLIDER_JOINT_MAX: break;
	}
}

real_t SliderJointSW::get_param(PhysicsServer::SliderJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: return linear_limit_upper;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: return linear_limit_lower;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: return linear_limit_softness;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: return linear_limit_restitution;
		case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: return linear_limit_damping;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: return linear_motion_softness;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: return linear_motion_restitution;
		case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: return linear_motion_damping;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: return linear_orthogonal_softness;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: return linear_orthogonal_restitution;
		case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: return linear_orthogonal_damping;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: return angular_limit_upper;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: return angular_limit_lower;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: return angular_limit_softness;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: return angular_limit_restitution;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: return angular_limit_damping;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: return angular_motion_softness;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: return angular_motion_restitution;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: return angular_motion_damping;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: return angular_orthogonal_softness;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: return angular_orthogonal_restitution;
		case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: return angular_orthogonal_damping;
		case PhysicsServer::SLIDER_JOINT_MAX: break;
	}
	return 0;
}
