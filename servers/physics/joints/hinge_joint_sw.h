#ifndef ZARVO_HINGE_JOINT_SW_H
#define ZARVO_HINGE_JOINT_SW_H

// Lets two bodies turn against each other about one shared axis: the pivots are held
// together by three linear rows, the two hinge axes are kept aligned, and the hinge angle
// may be limited to a range and driven by a motor. Column 2 of frame A's basis is the
// hinge axis; column 2 of frame B's points against it.

#include "servers/physics/joints/joint_sw.h"

class HingeJointSW : public JointSW {
	JacobianEntrySW jacobians[3];

	Transform frame_a;
	Transform frame_b;

	// Read only while the motor is enabled; they start at rest, with no impulse.
	real_t motor_target_velocity = 0;
	real_t motor_max_impulse = 0;

	// Stored and returned only.
	real_t limit_softness = 0.9;
	real_t limit_bias = 0.3;
	real_t limit_relaxation = 1.0;
	// Lower above upper: no limit, even with use_limit set.
	real_t limit_lower = Math_PI;
	real_t limit_upper = -Math_PI;

	real_t k_hinge = 0;
	real_t limit_sign = 0;
	real_t limit_correction = 0;
	real_t accumulated_limit_impulse = 0;

	real_t bias = 0.3;

	bool use_limit = false;
	bool enable_motor = false;
	bool solve_limit = false;

protected:
	bool _setup(real_t p_step) override;
	void _solve(real_t p_step) override;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_HINGE; }

	// The current angle of B about the hinge axis against A, as the limit sees it.
	real_t get_hinge_angle() const;

	void set_param(PhysicsServer::HingeJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::HingeJointParam p_param) const;

	void set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value);
	bool get_flag(PhysicsServer::HingeJointFlag p_flag) const;

	// What the last setup found, for tests of the limit.
	real_t get_limit_sign() const { return limit_sign; }
	real_t get_limit_correction() const { return limit_correction; }
	real_t get_accumulated_limit_impulse() const { return accumulated_limit_impulse; }
	const Transform &get_frame_a() const { return frame_a; }
	const Transform &get_frame_b() const { return frame_b; }

	HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
	HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
			const Vector3 &p_axis_a, const Vector3 &p_axis_b);
	~HingeJointSW() override {}
};

#endif // ZARVO_HINGE_JOINT_SW_H
