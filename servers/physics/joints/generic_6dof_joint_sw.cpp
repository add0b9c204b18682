/*
 * Moves two bodies towards their linear limits along A's joint axes, and towards angular limits or
 * motor speeds, with equal and opposite impulses. _setup places both joint frames in the world,
 * derives the angles, axes and anchor from them and builds jacobians for the rows in use. _solve
 * works from that stored pose, translations before rotations, so it needs a _setup before it.
 * Accumulated impulses start a step at zero and carry over between the _solve calls that follow.
 */
#include "servers/physics/joints/generic_6dof_joint_sw.h"

// Reads the angles off the product Rx * Ry * Rz, whose element [0][2] is sin(y). The general case
// at the end needs cos(y) clear of zero, since its atan2 arguments all carry it as a factor, and
// it gives y between -π/2 and π/2.
Vector3 g6dof_euler_xyz(const Basis &p_basis) {
	const Vector3 *m = p_basis.elements;
	const real_t sy = m[0][2];
	// With y near π/2, x and z turn about the same line and just their sum can be read. z is set
	// to 0 and x takes it all: 0.3 and 0.2 come back as 0.5 and 0.
	if (double(sy) >= 0.99999) {
		return Vector3(Math::atan2(m[2][1], m[1][1]), real_t(Math_PI * 0.5), 0);
	}
	// Near -π/2 the difference x - z is what remains: 0.3 and 0.2 come back as 0.1 and 0.
	if (double(sy) <= -0.99999) {
		return Vector3(Math::atan2(m[2][1], m[1][1]), -real_t(Math_PI * 0.5), 0);
	}
	// A pure rotation about y: asin loses precision where atan2 does not.
	if (m[1][0] == 0 && m[0][1] == 0 && m[1][2] == 0 && m[2][1] == 0 && m[1][1] == 1) {
		// Sine and cosine together cover the full turn: 120 degrees about y stays 120, where the
		// general case would give 60 with half turns about x and z.
		return Vector3(0, Math::atan2(m[0][2], m[0][0]), 0);
	}
	return Vector3(Math::atan2(-m[1][2], m[2][2]), Math::asin(sy), Math::atan2(-m[0][1], m[0][0]));
}

// The bounds belong to the range, so equal bounds hold the axis at one angle. The error is signed:
// lower_limit -0.5 and an angle of -0.7 give state 1 and error -0.2. Inside the range
// current_limit_error keeps its old value, so it has meaning only while current_limit is not 0.
bool G6DOFAngularAxisLimitSW::test_limit_value(real_t p_angle) {
	// Crossed bounds leave the axis free. Without this test any angle would fall outside one bound
	// or the other.
	if (lower_limit > upper_limit) {
		current_limit = 0;
		return false;
	}
	if (p_angle < lower_limit) {
		current_limit = 1;
		current_limit_error = p_angle - lower_limit;
		return true;
	}
	if (p_angle > upper_limit) {
		current_limit = 2;
		current_limit_error = p_angle - upper_limit;
		return true;
	}
	current_limit = 0;
	return false;
}

// Turns a wanted relative speed into one impulse about p_axis, added to A and taken from B.
// p_jac_diag_ab_inv converts speed to impulse, and p_time_step must not be zero.
void G6DOFAngularAxisLimitSW::solve_angular_limits(real_t p_time_step, const Vector3 &p_axis, real_t p_jac_diag_ab_inv,
		BodySW *p_A, BodySW *p_B) {
	if (!(enable_motor || current_limit != 0)) {
		return;
	}
	real_t target = target_velocity;
	real_t max_force = max_motor_force;
	// A limit overrides the motor.
	if (current_limit != 0) {
		// The target speed removes the share erp of the error in one step: error -0.2, erp 0.5 and
		// a step of 0.02 ask for +5, back towards the range.
		target = -erp * current_limit_error / p_time_step;
		max_force = max_limit_force;
	}
	// A force limit times the step is the largest impulse of this call: 300 over 0.02 gives 6.
	max_force *= p_time_step;

	const Vector3 vel_diff = p_A->get_angular_velocity() - p_B->get_angular_velocity();
	const real_t rel_vel = p_axis.dot(vel_diff);
	const real_t motor_relvel = limit_softness * (target - damping * rel_vel);
	if (double(Math::abs(motor_relvel)) < 0.00001) {
		return;
	}

	real_t unclipped_motor_impulse = (1 + restitution) * motor_relvel * p_jac_diag_ab_inv;
	real_t clipped_motor_impulse;
	if (unclipped_motor_impulse > 0.0f) {
		clipped_motor_impulse = unclipped_motor_impulse > max_force ? max_force : unclipped_motor_impulse;
	} else {
		clipped_motor_impulse = unclipped_motor_impulse < -max_force ? -max_force : unclipped_motor_impulse;
	}

	const real_t lo = real_t(-1e30);
	const real_t hi = real_t(1e30);
	const real_t old_acc_impulse = accumulated_impulse;
	const real_t sum = old_acc_impulse + clipped_motor_impulse;
	// The clip above bounds a single call, while the running total is held within lo and hi and
	// drops to 0 beyond them. What is applied is the change in the total, so accumulated_impulse
	// matches what the bodies received.
	accumulated_impulse = sum > hi ? real_t(0.) : (sum < lo ? real_t(0.) : sum);
	clipped_motor_impulse = accumulated_impulse - old_acc_impulse;

	const Vector3 motor_imp = p_axis * clipped_motor_impulse;
	p_A->apply_torque_impulse(motor_imp);
	p_B->apply_torque_impulse(-motor_imp);
}

Generic6DOFJointSW::Generic6DOFJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b) :
		JointSW(p_body_a, p_body_b),
		frame_a(p_frame_a),
		frame_b(p_frame_b) {
	_register_with_bodies();
}

// Puts the anchor nearer the frame of the body with the larger inverse mass: 1 for A and 3 for B
// give a weight of 0.25, three quarters of the way to B. It reads the calculated origins, so
// _calculate_transforms must run first.
void Generic6DOFJointSW::calculate_anchor_position() {
	const real_t imA = _bodies[0]->get_inv_mass();
	const real_t imB = _bodies[1]->get_inv_mass();
	real_t weight;
	// A body B that cannot be moved puts the anchor on A's frame. The branch also avoids 0 / 0
	// when both inverse masses are zero.
	if (imB == real_t(0.0)) {
		weight = real_t(1.0);
	} else {
		weight = imA / (imA + imB);
	}
	const Vector3 &pA = calculated_a.origin;
	const Vector3 &pB = calculated_b.origin;
	anchor = pA * weight + pB * (real_t(1.0) - weight);
}

void Generic6DOFJointSW::_calculate_transforms() {
	calculated_a = _bodies[0]->get_transform();
	calculated_a *= frame_a;
	calculated_b = _bodies[1]->get_transform();
	calculated_b *= frame_b;

	// This is A's frame seen from B's, so the angles grow as A turns positively against B, in the
	// same sense as the velocity of A minus B in solve_angular_limits.
	Basis relative_frame = calculated_b.basis.inverse() * calculated_a.basis;
	angle_diff = g6dof_euler_xyz(relative_frame);

	const Vector3 axis0 = calculated_b.basis.get_axis(0);
	const Vector3 axis2 = calculated_a.basis.get_axis(2);
	// Axis 1 is perpendicular to B's x and A's z, and the other two are completed from it. Aligned
	// frames give back their own axes: z cross x is y, y cross z is x, x cross y is z.
	calculated_axes[1] = axis2.cross(axis0);
	calculated_axes[0] = calculated_axes[1].cross(axis2);
	calculated_axes[2] = axis0.cross(calculated_axes[1]);
}

bool Generic6DOFJointSW::_setup(real_t p_step) {
	(void)p_step;
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	if (_nothing_to_move(A, B)) {
		return false;
	}

	// No impulse is carried over from the previous step, so the totals cover the _solve calls of
	// this one.
	linear_accumulated_impulse = Vector3(0, 0, 0);
	for (int i = 0; i < 3; i++) {
		angular_limits[i].accumulated_impulse = real_t(0.);
	}

	_calculate_transforms();
	calculate_anchor_position();

	for (int i = 0; i < 3; i++) {
		if (_linear_axis_active(i)) {
			const Vector3 normal = calculated_a.basis.get_axis(i);
			jacobians[i] = JacobianEntrySW(A->get_principal_inertia_axes().transposed(),
					B->get_principal_inertia_axes().transposed(), anchor - A->get_transform().origin - A->get_center_of_mass(),
					anchor - B->get_transform().origin - B->get_center_of_mass(), normal, A->get_inv_inertia(),
					A->get_inv_mass(), B->get_inv_inertia(), B->get_inv_mass());
		}
	}

	for (int i = 0; i < 3; i++) {
		// enable_limit gates the whole axis: with it off the motor does not run either, as _solve
		// makes the same test.
		if (!angular_limits[i].enable_limit) {
			continue;
		}
		// The limit test comes first because it also stores current_limit. With the operands
		// swapped, an enabled motor would skip it and leave the last step's state in place.
		if (angular_limits[i].test_limit_value(angle_diff[i]) || angular_limits[i].enable_motor) {
			angular_jacobians[i] = JacobianEntrySW(calculated_axes[i], A->get_principal_inertia_axes().transposed(),
					B->get_principal_inertia_axes().transposed(), A->get_inv_inertia(), B->get_inv_inertia());
		}
	}
	return true;
}

// Depth is B's offset from A along A's axis, and a positive impulse pushes A forward and B back.
// Both frame origins date from _setup, so depth is the same in each _solve call after it.
void Generic6DOFJointSW::_solve_linear_axis(int p_axis, real_t p_step) {
	BodySW *A = _bodies[0];
	BodySW *B = _bodies[1];
	const Vector3 axis_normal_on_a = calculated_a.basis.get_axis(p_axis);
	const real_t jac_diag_ab_inv = real_t(1.) / jacobians[p_axis].m_Adiag;

	const Vector3 pos_a = anchor - A->get_transform().origin;
	const Vector3 pos_b = anchor - B->get_transform().origin;
	const Vector3 rel_pos1 = pos_a - A->get_center_of_mass();
	const Vector3 rel_pos2 = pos_b - B->get_center_of_mass();
	const Vector3 vel = joint_velocity_at(A, rel_pos1) - joint_velocity_at(B, rel_pos2);
	const real_t rel_vel = axis_normal_on_a.dot(vel);

	real_t depth = -(calculated_a.origin - calculated_b.origin).dot(axis_normal_on_a);
	real_t lo = real_t(-1e30);
	real_t hi = real_t(1e30);
	const real_t lower = linear_lower_limit[p_axis];
	const real_t upper = linear_upper_limit[p_axis];
	// Equal limits keep depth and both bounds: the axis is locked towards 0.
	if (upper > lower) {
		// Beyond a limit just the excess counts, and the total impulse may have one sign only. At
		// depth 1.25 with upper 1, depth becomes 0.25 and lo becomes 0: A may be pushed after B
		// but not away from it.
		if (depth > upper) {
			depth -= upper;
			lo = real_t(0.);
		} else if (depth < lower) {
			depth -= lower;
			hi = real_t(0.);
		} else {
			return;
		}
	}

	// linear_restitution acts as the share of the depth to correct in one step: 0.25 at 0.5 over
	// 0.02 asks for a speed of 6.25, before damping and softness.
	real_t normal_impulse = linear_limit_softness[p_axis] *
			(linear_restitution[p_axis] * depth / p_step - linear_damping[p_axis] * rel_vel) * jac_diag_ab_inv;

	const real_t old_normal_impulse = linear_accumulated_impulse[p_axis];
	const real_t sum = old_normal_impulse + normal_impulse;
	// A total past a bound becomes 0, which is the bound itself for a one-sided limit. With lo at
	// 0, an earlier 2 and a new -3 leave 0, so -2 is applied and just the earlier push is taken
	// back.
	linear_accumulated_impulse[p_axis] = sum > hi ? real_t(0.) : (sum < lo ? real_t(0.) : sum);
	normal_impulse = linear_accumulated_impulse[p_axis] - old_normal_impulse;

	const Vector3 impulse_vector = axis_normal_on_a * normal_impulse;
	A->apply_impulse(pos_a, impulse_vector);
	B->apply_impulse(pos_b, -impulse_vector);
}

void Generic6DOFJointSW::_solve(real_t p_step) {
	for (int i = 0; i < 3; i++) {
		if (_linear_axis_active(i)) {
			_solve_linear_axis(i, p_step);
		}
	}
	for (int i = 0; i < 3; i++) {
		// Mirrors the conditions in _setup, so that a row solved here has a jacobian built from
		// this step's axis.
		if (angular_limits[i].enable_limit && (angular_limits[i].enable_motor || angular_limits[i].current_limit != 0)) {
			const real_t angular_jac_diag_ab_inv = real_t(1.) / angular_jacobians[i].m_Adiag;
			angular_limits[i].solve_angular_limits(p_step, calculated_axes[i], angular_jac_diag_ab_inv, _bodies[0], _bodies[1]);
		}
	}
}

// Values are stored as given. While a lower limit lies above its upper one, the linear row is
// skipped and the angular limit counts as free.
void Generic6DOFJointSW::set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	G6DOFAngularAxisLimitSW &limit = angular_limits[p_axis];
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: linear_lower_limit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: linear_upper_limit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: linear_limit_softness[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: linear_restitution[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: linear_damping[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: limit.lower_limit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: limit.upper_limit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: limit.limit_softness = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: limit.damping = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: limit.restitution = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: limit.max_limit_force = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: limit.erp = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: limit.target_velocity = p_value; break;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: limit.max_motor_force = p_value; break;
		default: break; // The linear motor is not simulated.
	}
}

// Parameters without a case, and an axis outside 0 to 2, read back as 0.
real_t Generic6DOFJointSW::get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const {
	ERR_FAIL_INDEX_V(p_axis, 3, 0);
	const G6DOFAngularAxisLimitSW &limit = angular_limits[p_axis];
	switch (p_param) {
		case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT: return linear_lower_limit[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT: return linear_upper_limit[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS: return linear_limit_softness[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION: return linear_restitution[p_axis];
		case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING: return linear_damping[p_axis];
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT: return limit.lower_limit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT: return limit.upper_limit;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS: return limit.limit_softness;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING: return limit.damping;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION: return limit.restitution;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT: return limit.max_limit_force;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP: return limit.erp;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY: return limit.target_velocity;
		case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT: return limit.max_motor_force;
		default: break;
	}
	return 0;
}

// Flags should be set before _setup, which builds the jacobian that a newly enabled row needs in
// _solve.
void Generic6DOFJointSW::set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT: enable_linear_limit[p_axis] = p_value; break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT: angular_limits[p_axis].enable_limit = p_value; break;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR: angular_limits[p_axis].enable_motor = p_value; break;
		default: break;
	}
}

bool Generic6DOFJointSW::get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const {
	ERR_FAIL_INDEX_V(p_axis, 3, false);
	switch (p_flag) {
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT: return enable_linear_limit[p_axis];
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT: return angular_limits[p_axis].enable_limit;
		case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR: return angular_limits[p_axis].enable_motor;
		default: break;
	}
	return false;
}
