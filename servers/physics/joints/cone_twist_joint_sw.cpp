/*
 * Holds two bodies together at a shared pivot and limits how far B's axis may swing away from A's
 * and how far B may twist about it. Each step, _setup measures both angles from the current
 * transforms and stores an axis, a correction and an inverse angular denominator for each limit
 * that is reached. _solve then applies the pivot rows first and the flagged limits after them, so
 * it relies on the values of the preceding _setup. The limit impulses accumulate across the _solve
 * calls of one step and restart at zero in the next.
 */
#include "servers/physics/joints/cone_twist_joint_sw.h"

// Each frame is given in its own body's local space. Axis 0 is the twist axis, and axes 1 and 2 of
// frame_a are the swing directions.
ConeTwistJointSW::ConeTwistJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) :
		JointSW(p_body_a, p_body_b),
		frame_a(p_frame_a),
		frame_b(p_frame_b) {
	_register_with_bodies();
}

bool ConeTwistJointSW::_setup(real_t p_step) {
	(void)p_step;
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	if (_nothing_to_move(A, B)) {
		return false;
	}

	swing_correction = 0;
	solve_twist_limit = false;
	solve_swing_limit = false;
	accumulated_swing_impulse = 0;
	accumulated_twist_impulse = 0;

	const Vector3 pivot_a_in_w = A->get_transform().xform(frame_a.origin);
	const Vector3 pivot_b_in_w = B->get_transform().xform(frame_b.origin);
	_setup_pivot_rows(jacobians, pivot_a_in_w, pivot_b_in_w);

	const Vector3 b1_axis1 = B->get_transform().basis.xform(frame_b.basis.get_axis(0));
	const Vector3 b1_axis1_a = A->get_transform().basis.xform(frame_a.basis.get_axis(0));
	Vector3 b1_axis2;
	Vector3 b1_axis3;
	// The swing towards one of A's swing directions, damped near the cone's axis. A span
	// below 0.05 takes its direction out of the measurement: angle 0, axis zero.
	auto measure_swing = [&](real_t p_span, int p_column, Vector3 &r_axis) -> real_t {
		if (p_span < real_t(0.05f)) {
			return 0;
		}
		r_axis = A->get_transform().basis.xform(frame_a.basis.get_axis(p_column));
		const real_t swx = b1_axis1.dot(b1_axis1_a);
		const real_t swy = b1_axis1.dot(r_axis);
		// The factor is 100r²/(100r² + 1), where r is the length of B's axis projected onto the
		// plane of the two A axes. It is about 0.99 at r = 1 and 0.5 at r = 0.1, fading the angle
		// out where atan2 becomes ill-conditioned.
		real_t fact = (swy * swy + swx * swx) * real_t(10.0) * real_t(10.0);
		fact = fact / (fact + real_t(1.0));
		return joint_fast_atan2(swy, swx) * fact;
	};
	const real_t swing1 = measure_swing(swing_span_1, 1, b1_axis2);
	const real_t swing2 = measure_swing(swing_span_2, 2, b1_axis3);

	const real_t rmax_angle1_sq = real_t(1.0) / (swing_span_1 * swing_span_1);
	const real_t rmax_angle2_sq = real_t(1.0) / (swing_span_2 * swing_span_2);
	// Above 1 the axis is outside the elliptical cone. With both spans 0.5 and swings 0.6 and 0,
	// this gives 1.44 and a correction of 0.44, a ratio's excess and not an angle.
	const real_t ellipse_angle = Math::abs(swing1 * swing1) * rmax_angle1_sq + Math::abs(swing2 * swing2) * rmax_angle2_sq;

	if (ellipse_angle > real_t(1.0f)) {
		swing_correction = ellipse_angle - real_t(1.0f);
		solve_swing_limit = true;
		swing_axis = b1_axis1.cross(b1_axis2 * b1_axis1.dot(b1_axis2) + b1_axis3 * b1_axis1.dot(b1_axis3));
		if (swing_axis != Vector3()) {
			swing_axis.normalize();
		}
		// The cross product changes sign once B's axis tips past 90 degrees from A's, so this
		// flips it back and a positive impulse still turns A towards B.
		const real_t swing_axis_sign = (b1_axis1.dot(b1_axis1_a) >= real_t(0.0f)) ? real_t(1.0f) : real_t(-1.0f);
		swing_axis *= swing_axis_sign;
		k_swing = real_t(1.0) / (joint_angular_denominator(A, swing_axis) + joint_angular_denominator(B, swing_axis));
	}

	// A negative span turns the twist limit off.
	if (twist_span >= real_t(0.0f)) {
		const Vector3 b2_axis2 = B->get_transform().basis.xform(frame_b.basis.get_axis(1));
		// Undoing the swing first leaves only rotation about A's axis, so the angle measured below
		// is pure twist.
		const Quat rotation_arc = joint_shortest_arc(b1_axis1, b1_axis1_a);
		const Vector3 twist_ref = rotation_arc.xform(b2_axis2);
		const real_t twist = joint_fast_atan2(twist_ref.dot(b1_axis3), twist_ref.dot(b1_axis2));
		// The limit engages early, at span times softness: with span 1 and softness 0.8, a twist
		// of 0.9 gives a correction of -0.1, which tolerates some speed towards the limit. A span
		// of 0.05 or less engages at every angle.
		const real_t lock_softness = (twist_span > real_t(0.05f)) ? limit_softness : real_t(0.);
		if (twist <= -twist_span * lock_softness) {
			twist_correction = -(twist + twist_span);
			solve_twist_limit = true;
			twist_axis = (b1_axis1 + b1_axis1_a) * 0.5f;
			twist_axis.normalize();
			// Reversed so that a positive impulse opposes twist on the negative side too.
			twist_axis *= -1.0f;
			k_twist = real_t(1.0) / (joint_angular_denominator(A, twist_axis) + joint_angular_denominator(B, twist_axis));
		} else if (twist > twist_span * lock_softness) {
			twist_correction = (twist - twist_span);
			solve_twist_limit = true;
			twist_axis = (b1_axis1 + b1_axis1_a) * 0.5f;
			twist_axis.normalize();
			k_twist = real_t(1.0) / (joint_angular_denominator(A, twist_axis) + joint_angular_denominator(B, twist_axis));
		}
	}
	return true;
}

void ConeTwistJointSW::_solve(real_t p_step) {
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];

	const Vector3 pivot_a_in_w = A->get_transform().xform(frame_a.origin);
	const Vector3 pivot_b_in_w = B->get_transform().xform(frame_b.origin);
	// The linear rows use a fixed factor; the bias parameter is the limits' own.
	_solve_pivot_rows(jacobians, pivot_a_in_w, pivot_b_in_w, real_t(0.3), p_step);

	// Read after the pivot rows and shared by both limits, so the twist limit does not see the
	// swing impulse.
	const Vector3 angular_vel_a = A->get_angular_velocity();
	const Vector3 angular_vel_b = B->get_angular_velocity();

	// Each limit pushes back only: its impulses of a step never sum below zero.
	auto solve_limit = [&](const Vector3 &p_axis, real_t p_correction, real_t p_k, real_t &r_accumulated) {
		const real_t amount = (angular_vel_b - angular_vel_a).dot(p_axis) * relaxation * relaxation +
				p_correction * (real_t(1.0) / p_step) * bias;
		real_t impulse_mag = amount * p_k;
		const real_t temp = r_accumulated;
		// The clamp is on the sum, so a single impulse may be negative: with 2 accumulated, a
		// computed -3 applies only -2.
		r_accumulated = MAX(r_accumulated + impulse_mag, real_t(0.0));
		impulse_mag = r_accumulated - temp;
		const Vector3 impulse = p_axis * impulse_mag;
		A->apply_torque_impulse(impulse);
		B->apply_torque_impulse(-impulse);
	};
	if (solve_swing_limit) {
		solve_limit(swing_axis, swing_correction, k_swing, accumulated_swing_impulse);
	}
	if (solve_twist_limit) {
		solve_limit(twist_axis, twist_correction, k_twist, accumulated_twist_impulse);
	}
}

void ConeTwistJointSW::set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			// One span for both directions: a circular cone.
			swing_span_1 = p_value;
			swing_span_2 = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			twist_span = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			bias = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			limit_softness = p_value;
			break;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			relaxation = p_value;
			break;
	}
}

real_t ConeTwistJointSW::get_param(PhysicsServer::ConeTwistJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
			return swing_span_1;
		case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
			return twist_span;
		case PhysicsServer::CONE_TWIST_JOINT_BIAS:
			return bias;
		case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
			return limit_softness;
		case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
			return relaxation;
	}
	return 0;
}
