#ifndef ZARVO_GENERIC_6DOF_JOINT_SW_H
#define ZARVO_GENERIC_6DOF_JOINT_SW_H

// Constrains each of the six relative degrees of freedom of two bodies on its own: three
// translations along the axes of A's joint frame, each with a limit, and three rotations
// measured as the Euler angles of B's frame against A's, each with a limit and a motor.
// A new joint locks the translations and leaves the rotations free: a ball joint.

#include "servers/physics/joints/joint_sw.h"

// One rotation axis: its limit, its motor, and the step's state of both.
struct G6DOFAngularAxisLimitSW {
	real_t lower_limit = -1e30;
	real_t upper_limit = 1e30;
	real_t target_velocity = 0;
	real_t max_motor_force = 0.1;
	real_t max_limit_force = 300.0;
	real_t damping = 1.0;
	real_t limit_softness = 0.5;
	real_t erp = 0.5;
	real_t restitution = 0;
	bool enable_motor = false;
	bool enable_limit = false;
	real_t current_limit_error = 0;
	// 0 inside or no limit, 1 below lower_limit, 2 above upper_limit.
	int current_limit = 0;
	real_t accumulated_impulse = 0;

	// Whether the axis needs a row this step; sets the limit state from p_angle.
	bool test_limit_value(real_t p_angle);
	// One impulse on the axis, accumulated over the step.
	void solve_angular_limits(real_t p_time_step, const Vector3 &p_axis, real_t p_jac_diag_ab_inv, BodySW *p_A, BodySW *p_B);
};

class Generic6DOFJointSW : public JointSW {
	Transform frame_a;
	Transform frame_b;

	JacobianEntrySW jacobians[3];
	JacobianEntrySW angular_jacobians[3];

	Vector3 linear_lower_limit;
	Vector3 linear_upper_limit;
	Vector3 linear_accumulated_impulse;
	Vector3 linear_limit_softness = Vector3(0.7, 0.7, 0.7);
	Vector3 linear_damping = Vector3(1.0, 1.0, 1.0);
	Vector3 linear_restitution = Vector3(0.5, 0.5, 0.5);
	bool enable_linear_limit[3] = { true, true, true };

	G6DOFAngularAxisLimitSW angular_limits[3];

	Transform calculated_a;
	Transform calculated_b;
	Vector3 angle_diff;
	Vector3 calculated_axes[3];
	Vector3 anchor;

	void _calculate_transforms();
	// A translation row is used when its limit is on and ordered. Equal limits lock
	// towards an offset of 0, whatever the value they share.
	bool _linear_axis_active(int p_axis) const {
		return enable_linear_limit[p_axis] && linear_upper_limit[p_axis] >= linear_lower_limit[p_axis];
	}
	void _solve_linear_axis(int p_axis, real_t p_step);

protected:
	bool _setup(real_t p_step) override;
	void _solve(real_t p_step) override;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_6DOF; }

	// The world point at which the translation impulses act, weighted by inverse mass.
	virtual void calculate_anchor_position();

	void set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value);
	real_t get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const;
	void set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value);
	bool get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const;

	// What the last setup found, for tests.
	const Vector3 &get_angle_diff() const { return angle_diff; }
	const Vector3 &get_anchor() const { return anchor; }
	const G6DOFAngularAxisLimitSW &get_angular_limit(int p_axis) const { return angular_limits[p_axis]; }
	real_t get_linear_accumulated_impulse(int p_axis) const { return linear_accumulated_impulse[p_axis]; }

	Generic6DOFJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
	~Generic6DOFJointSW() override {}
};

// The Euler angles of p_basis in the order x, y, z, as the 6DOF joint measures them.
Vector3 g6dof_euler_xyz(const Basis &p_basis);

#endif // ZARVO_GENERIC_6DOF_JOINT_SW_H
