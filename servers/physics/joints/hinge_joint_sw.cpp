/*
 * Ties two bodies together at a pivot and leaves them one axis to turn about, with an optional
 * angle range and motor. _setup builds the pivot rows, measures the angle and stores the limit's
 * direction and error. _solve applies the pivot impulses, aligns the axes and then serves limit
 * and motor, so it needs a _setup before it. Both constructors leave column 2 of frame B opposed
 * to A's, and the alignment depends on that.
 */
#include "servers/physics/joints/hinge_joint_sw.h"

// Expects frames whose third columns point the same way along the hinge; the sign change below
// makes them opposed.
HingeJointSW::HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) :
		JointSW(p_body_a, p_body_b),
		frame_a(p_frame_a),
		frame_b(p_frame_b) {
	// B's hinge axis points against A's.
	frame_b.basis[0][2] *= real_t(-1);
	frame_b.basis[1][2] *= real_t(-1);
	frame_b.basis[2][2] *= real_t(-1);
	_register_with_bodies();
}

HingeJointSW::HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
		const Vector3 &p_axis_a, const Vector3 &p_axis_b) :
		JointSW(p_body_a, p_body_b) {
	frame_a.origin = p_pivot_a;
	frame_b.origin = p_pivot_b;

	const Basis &basis_a = p_body_a->get_transform().basis;
	Vector3 rb_axis_a_1 = basis_a.get_axis(0);
	Vector3 rb_axis_a_2;
	const double projection = p_axis_a.dot(rb_axis_a_1);
	// Close to column 0 of the basis the cross product would nearly vanish, so columns 2 and 1
	// stand in. The sign keeps first cross second equal to the axis: for x, -z cross y is x; for
	// -x, z cross y is -x.
	if (projection >= 0.99999) {
		rb_axis_a_1 = -basis_a.get_axis(2);
		rb_axis_a_2 = basis_a.get_axis(1);
	} else if (projection <= -0.99999) {
		rb_axis_a_1 = basis_a.get_axis(2);
		rb_axis_a_2 = basis_a.get_axis(1);
	} else {
		rb_axis_a_2 = p_axis_a.cross(rb_axis_a_1);
		rb_axis_a_1 = rb_axis_a_2.cross(p_axis_a);
	}
	frame_a.basis.set_axis(0, rb_axis_a_1);
	frame_a.basis.set_axis(1, rb_axis_a_2);
	frame_a.basis.set_axis(2, p_axis_a);

	// The rotation that takes A's axis to B's also carries the reference direction, which
	// therefore stays perpendicular to the axis. The cross product then completes B's measuring
	// plane.
	const Quat rotation_arc = joint_shortest_arc(p_axis_a, p_axis_b);
	const Vector3 rb_axis_b_1 = rotation_arc.xform(rb_axis_a_1);
	const Vector3 rb_axis_b_2 = p_axis_b.cross(rb_axis_b_1);
	frame_b.basis.set_axis(0, rb_axis_b_1);
	frame_b.basis.set_axis(1, rb_axis_b_2);
	// Stored negated, to match the flip in the other constructor.
	frame_b.basis.set_axis(2, -p_axis_b);
	_register_with_bodies();
}

// Finds where B's column 1 lies in the plane of A's columns 0 and 1. Aligned frames give the
// arguments (0, 1) and so 0; a right-handed quarter turn of B about A's axis gives (-1, 0), about
// -π/2. The angle thus grows as A turns positively against B.
real_t HingeJointSW::get_hinge_angle() const {
	const BodySW *A = _bodies[0];
	const BodySW *B = _bodies[1];
	const Vector3 ref_axis0 = A->get_transform().basis.xform(frame_a.basis.get_axis(0));
	const Vector3 ref_axis1 = A->get_transform().basis.xform(frame_a.basis.get_axis(1));
	const Vector3 swing_axis = B->get_transform().basis.xform(frame_b.basis.get_axis(1));
	return joint_fast_atan2(swing_axis.dot(ref_axis0), swing_axis.dot(ref_axis1));
}

bool HingeJointSW::_setup(real_t p_step) {
	(void)p_step;
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	if (_nothing_to_move(A, B)) {
		return false;
	}

	const Vector3 pivot_a_in_w = A->get_transform().xform(frame_a.origin);
	const Vector3 pivot_b_in_w = B->get_transform().xform(frame_b.origin);
	_setup_pivot_rows(jacobians, pivot_a_in_w, pivot_b_in_w);

	const real_t hinge_angle = get_hinge_angle();

	// Cleared first, so that a limit reached in the last step does not act in this one.
	solve_limit = false;
	limit_sign = 0;
	limit_correction = 0;
	accumulated_limit_impulse = 0;

	if (use_limit && limit_lower <= limit_upper) {
		// limit_sign is the way A must turn to get back. Lower limit 0 and angle -0.1 give
		// correction 0.1 and sign 1; upper limit 1 and angle 1.2 give -0.2 and -1. An angle
		// exactly on a bound also activates the row, with no correction, to stop motion outward.
		if (hinge_angle <= limit_lower) {
			limit_correction = limit_lower - hinge_angle;
			limit_sign = 1.0;
			solve_limit = true;
		} else if (hinge_angle >= limit_upper) {
			limit_correction = limit_upper - hinge_angle;
			limit_sign = -1.0;
			solve_limit = true;
		}
	}

	const Vector3 axis_a = A->get_transform().basis.xform(frame_a.basis.get_axis(2));
	// Turns a relative speed about the axis into an impulse on both bodies; limit and motor share
	// it.
	k_hinge = 1.0f / (joint_angular_denominator(A, axis_a) + joint_angular_denominator(B, axis_a));
	return true;
}

void HingeJointSW::_solve(real_t p_step) {
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];

	const Vector3 pivot_a_in_w = A->get_transform().xform(frame_a.origin);
	const Vector3 pivot_b_in_w = B->get_transform().xform(frame_b.origin);
	_solve_pivot_rows(jacobians, pivot_a_in_w, pivot_b_in_w, bias, p_step);

	// Read after the pivot rows, so that the steps below see the velocities those impulses left
	// behind.
	const Vector3 angular_vel_a = A->get_angular_velocity();
	const Vector3 angular_vel_b = B->get_angular_velocity();

	const Vector3 axis_a = A->get_transform().basis.xform(frame_a.basis.get_axis(2));
	const Vector3 axis_b = B->get_transform().basis.xform(frame_b.basis.get_axis(2));
	const Vector3 ang_vel_around_hinge_a = axis_a * axis_a.dot(angular_vel_a);
	const Vector3 ang_vel_around_hinge_b = axis_b * axis_b.dot(angular_vel_b);

	// Rotation off the hinge axis is damped away.
	Vector3 ang_a_orthog = angular_vel_a - ang_vel_around_hinge_a;
	Vector3 ang_b_orthog = angular_vel_b - ang_vel_around_hinge_b;
	Vector3 velrel_orthog = ang_a_orthog - ang_b_orthog;
	{
		const real_t len = velrel_orthog.length();
		// The length test avoids a division by zero. Dividing by the bodies' summed response turns
		// the velocity into an impulse, and limit_relaxation sets the share removed, even when no
		// limit is in use.
		if (len > 0.00001f) {
			const Vector3 normal = velrel_orthog / len;
			const real_t denom = joint_angular_denominator(A, normal) + joint_angular_denominator(B, normal);
			velrel_orthog *= (real_t(1.0) / denom) * limit_relaxation;
		}
	}

	// And the axes are pulled into line.
	Vector3 angular_error = -axis_a.cross(axis_b) * (real_t(1.0) / p_step);
	{
		// The error vector turns axis_a towards the opposite of axis_b, which is why frame B's
		// column 2 is negated; axes stored in the same sense would be driven apart. Dividing by
		// the step asks for the whole error at once.
		const real_t len2 = angular_error.length();
		if (len2 > 0.00001f) {
			const Vector3 normal2 = angular_error / len2;
			const real_t denom2 = joint_angular_denominator(A, normal2) + joint_angular_denominator(B, normal2);
			angular_error *= (real_t(1.0) / denom2);
		}
	}

	A->apply_torque_impulse(-velrel_orthog + angular_error);
	B->apply_torque_impulse(velrel_orthog - angular_error);

	if (solve_limit) {
		// Adds the share limit_bias of the error to the relative speed: 0.1 at 0.3 over a step of
		// 0.02 asks for 1.5. Multiplied by limit_sign, motion out of the range counts as positive
		// at either bound.
		const real_t amount_correction = (angular_vel_b - angular_vel_a).dot(axis_a) * limit_relaxation +
				(real_t(1.0) / p_step) * limit_correction * limit_bias;
		real_t impulse_mag = amount_correction * limit_sign * k_hinge;
		// The limit only ever pushes back into the range.
		const real_t temp = accumulated_limit_impulse;
		// Clamping the total instead of the single impulse lets a later call take back an earlier
		// push: 2 followed by -3 leaves 0 and applies -2.
		accumulated_limit_impulse = MAX(accumulated_limit_impulse + impulse_mag, real_t(0));
		impulse_mag = accumulated_limit_impulse - temp;
		const Vector3 impulse = axis_a * impulse_mag * limit_sign;
		A->apply_torque_impulse(impulse);
		B->apply_torque_impulse(-impulse);
	}

	if (enable_motor) {
		const Vector3 &hinge_axis_world = axis_a;
		const Vector3 vel_across_hinge = ang_vel_around_hinge_a - ang_vel_around_hinge_b;
		const real_t projrel_vel = vel_across_hinge.dot(hinge_axis_world);
		const real_t desired_motor_vel = motor_target_velocity;
		const real_t motor_relvel = desired_motor_vel - projrel_vel;
		real_t unclipped_motor_impulse = k_hinge * motor_relvel;
		// The clip holds for each _solve call, not for their sum: k_hinge 2 and a missing speed of
		// 2 ask for 4, and a maximum of 1.5 lets 1.5 through. A maximum of 0 gives no torque.
		const real_t clipped_motor_impulse = MAX(-motor_max_impulse, MIN(motor_max_impulse, unclipped_motor_impulse));
		const Vector3 motor_imp = hinge_axis_world * clipped_motor_impulse;
		A->apply_torque_impulse(motor_imp);
		B->apply_torque_impulse(-motor_imp);
	}
}

void HingeJointSW::set_param(PhysicsServer::HingeJointParam p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS:
			bias = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			limit_upper = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			limit_lower = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			limit_bias = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			// Enters no computation here; get_param hands it back.
			limit_softness = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			limit_relaxation = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			motor_target_velocity = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			motor_max_impulse = p_value;
			break;
	}
}

real_t HingeJointSW::get_param(PhysicsServer::HingeJointParam p_param) const {
	switch (p_param) {
		case PhysicsServer::HINGE_JOINT_BIAS:
			return bias;
		case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
			return limit_upper;
		case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
			return limit_lower;
		case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
			return limit_bias;
		case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
			return limit_softness;
		case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
			return limit_relaxation;
		case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
			return motor_target_velocity;
		case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
			return motor_max_impulse;
	}
	return 0;
}

// use_limit is read in _setup and so acts from the next one, while enable_motor is read directly
// in _solve.
void HingeJointSW::set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value) {
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			use_limit = p_value;
			break;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			enable_motor = p_value;
			break;
	}
}

bool HingeJointSW::get_flag(PhysicsServer::HingeJointFlag p_flag) const {
	switch (p_flag) {
		case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
			return use_limit;
		case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
			return enable_motor;
	}
	return false;
}
