#ifndef ZARVO_SLIDER_JOINT_SW_H
#define ZARVO_SLIDER_JOINT_SW_H

// Lets body B slide along column 0 of frame A's basis and turn about it, and holds the
// other four relative motions. Travel and rotation about the axis may each be limited;
// every kind of row has its own softness, restitution and damping.

#include "servers/physics/joints/joint_sw.h"

class SliderJointSW : public JointSW {
	Transform frame_a;
	Transform frame_b;

	// Lower above upper: free travel. Both angular limits at 0: rotation about the axis
	// is held where the frames started.
	real_t linear_limit_lower = 1.0;
	real_t linear_limit_upper = -1.0;
	real_t angular_limit_lower = 0.0;
	real_t angular_limit_upper = 0.0;

	real_t linear_motion_softness = 1.0;
	real_t linear_motion_restitution = 0.7;
	real_t linear_motion_damping = 0.0;
	real_t angular_motion_softness = 1.0;
	real_t angular_motion_restitution = 0.7;
	real_t angular_motion_damping = 0.0;

	real_t linear_limit_softness = 1.0;
	real_t linear_limit_restitution = 0.7;
	real_t linear_limit_damping = 1.0;
	real_t angular_limit_softness = 1.0;
	real_t angular_limit_restitution = 0.7;
	real_t angular_limit_damping = 1.0;

	real_t linear_orthogonal_softness = 1.0;
	real_t linear_orthogonal_restitution = 0.7;
	real_t linear_orthogonal_damping = 1.0;
	real_t angular_orthogonal_softness = 1.0;
	real_t angular_orthogonal_restitution = 0.7;
	real_t angular_orthogonal_damping = 1.0;

	bool solve_linear_limit = false;
	bool solve_angular_limit = false;

	JacobianEntrySW jacobians[3];
	real_t linear_diagonal_inverse[3] = { 0, 0, 0 };

	Transform calculated_a;
	Transform calculated_b;

	real_t depth[3] = { 0, 0, 0 };
	Vector3 relative_pivot_a;
	Vector3 relative_pivot_b;
	real_t angular_depth = 0;
	real_t k_angle = 0;

protected:
	bool _setup(real_t p_step) override;
	void _solve(real_t p_step) override;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_SLIDER; }

	void set_param(PhysicsServer::SliderJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::SliderJointParam p_param) const;

	// What the last setup found, for tests of the limits.
	real_t get_depth(int p_axis) const { return depth[p_axis]; }
	real_t get_angular_depth() const { return angular_depth; }
	bool is_solving_linear_limit() const { return solve_linear_limit; }
	bool is_solving_angular_limit() const { return solve_angular_limit; }

	SliderJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
	~SliderJointSW() override {}
};

#endif // ZARVO_SLIDER_JOINT_SW_H
