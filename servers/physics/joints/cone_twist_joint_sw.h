#ifndef ZARVO_CONE_TWIST_JOINT_SW_H
#define ZARVO_CONE_TWIST_JOINT_SW_H

// A ball joint with two angular limits: B's twist axis (column 0 of frame B) may swing
// away from A's cone axis only inside an elliptic cone of two spans, and B may twist about
// its axis only within the twist span. The limit impulses of a step never pull.

#include "servers/physics/joints/joint_sw.h"

class ConeTwistJointSW : public JointSW {
	JacobianEntrySW jacobians[3];

	Transform frame_a;
	Transform frame_b;

	// The share of the twist span within which twisting is free. It starts at 1: the
	// whole span, so a new joint's twist limit sits at the span it reports.
	real_t limit_softness = 1.0;
	real_t bias = 0.3;
	real_t relaxation = 1.0;
	real_t swing_span_1 = Math_PI / 4.0;
	real_t swing_span_2 = Math_PI / 4.0;
	real_t twist_span = Math_PI * 2.0;

	Vector3 swing_axis;
	Vector3 twist_axis;

	real_t k_swing = 0;
	real_t k_twist = 0;
	real_t swing_correction = 0;
	real_t twist_correction = 0;
	real_t accumulated_swing_impulse = 0;
	real_t accumulated_twist_impulse = 0;

	bool solve_twist_limit = false;
	bool solve_swing_limit = false;

protected:
	bool _setup(real_t p_step) override;
	void _solve(real_t p_step) override;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_CONE_TWIST; }

	void set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::ConeTwistJointParam p_param) const;

	// What the last setup found, for tests of the limits.
	real_t get_swing_correction() const { return swing_correction; }
	real_t get_twist_correction() const { return twist_correction; }
	bool is_solving_swing_limit() const { return solve_swing_limit; }
	bool is_solving_twist_limit() const { return solve_twist_limit; }
	real_t get_swing_span_2() const { return swing_span_2; }

	ConeTwistJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
	~ConeTwistJointSW() override {}
};

#endif // ZARVO_CONE_TWIST_JOINT_SW_H
