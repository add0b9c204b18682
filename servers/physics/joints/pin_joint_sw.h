#ifndef ZARVO_PIN_JOINT_SW_H
#define ZARVO_PIN_JOINT_SW_H

// Keeps a point fixed in body A on a point fixed in body B: three linear rows along the
// world axes, x, y, z in that order, each seeing the impulses of the ones before.

#include "servers/physics/joints/joint_sw.h"

class PinJointSW : public JointSW {
	real_t bias = 0.3;
	real_t damping = 1.0;
	// 0 or less: unclamped.
	real_t impulse_clamp = 0.0;

	JacobianEntrySW jacobians[3];

	Vector3 local_a;
	Vector3 local_b;

protected:
	bool _setup(real_t p_step) override;
	void _solve(real_t p_step) override;

public:
	PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_PIN; }

	void set_param(PhysicsServer::PinJointParam p_param, real_t p_value);
	real_t get_param(PhysicsServer::PinJointParam p_param) const;

	void set_local_a(const Vector3 &p_a) { local_a = p_a; }
	void set_local_b(const Vector3 &p_b) { local_b = p_b; }
	Vector3 get_local_a() const { return local_a; }
	Vector3 get_local_b() const { return local_b; }

	PinJointSW(BodySW *p_body_a, const Vector3 &p_pos_a, BodySW *p_body_b, const Vector3 &p_pos_b);
	~PinJointSW() override {}
};

#endif // ZARVO_PIN_JOINT_SW_H
