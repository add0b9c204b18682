#ifndef ZARVO_JOINTS_2D_SW_H
#define ZARVO_JOINTS_2D_SW_H

// The joints between two bodies: a pin (one point of A held to one point of B, or to a
// fixed world point), a groove (an anchor of B kept on a segment fixed in A) and a damped
// spring. They solve by sequential impulses on the bodies' velocities, warm-started with
// the last step's impulse; the pin and the groove correct their drift through a bias
// velocity. Each kind's destructor takes it out of its bodies' constraint maps.

#include "core/math/transform_2d.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d_server.h"

class Space2DSW;

class Joint2DSW : public Constraint2DSW {
	real_t max_force = 3.40282e+38f;
	real_t bias = 0;
	real_t max_bias = 3.40282e+38f;

protected:
	Joint2DSW(Body2DSW **p_body_ptr = nullptr, int p_body_count = 0) :
			Constraint2DSW(p_body_ptr, p_body_count) {}

	// Whether neither body can be moved by the joint this step.
	static bool _nothing_to_move(const Body2DSW *p_A, const Body2DSW *p_B);
	// The joint's own bias, or the space's when it has none.
	real_t _get_bias(const Space2DSW *p_space) const;

public:
	_FORCE_INLINE_ void set_max_force(real_t p_force) { max_force = p_force; }
	_FORCE_INLINE_ real_t get_max_force() const { return max_force; }
	_FORCE_INLINE_ void set_bias(real_t p_bias) { bias = p_bias; }
	_FORCE_INLINE_ real_t get_bias() const { return bias; }
	_FORCE_INLINE_ void set_max_bias(real_t p_bias) { max_bias = p_bias; }
	_FORCE_INLINE_ real_t get_max_bias() const { return max_bias; }

	virtual Physics2DServer::JointType get_type() const = 0;
};

class PinJoint2DSW : public Joint2DSW {
	// Body A, then body B (none when pinned to the world).
	Body2DSW *bodies[2];

	Transform2D inverse_k; // Only the basis is used.
	Vector2 rA, rB;
	Vector2 anchor_A;
	Vector2 anchor_B;
	Vector2 bias_velocity;
	Vector2 accumulated_impulse;
	real_t softness = 0;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_PIN; }

	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	void set_param(Physics2DServer::PinJointParam p_param, real_t p_value);
	real_t get_param(Physics2DServer::PinJointParam p_param) const;

	_FORCE_INLINE_ Body2DSW *get_body_A() const { return bodies[0]; }
	_FORCE_INLINE_ Body2DSW *get_body_B() const { return bodies[1]; }
	_FORCE_INLINE_ Vector2 get_anchor_A() const { return anchor_A; }
	_FORCE_INLINE_ Vector2 get_anchor_B() const { return anchor_B; }
	_FORCE_INLINE_ Vector2 get_bias_velocity() const { return bias_velocity; }

	PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b = nullptr);
	~PinJoint2DSW() override;
};

class GrooveJoint2DSW : public Joint2DSW {
	Body2DSW *bodies[2];

	Vector2 A_groove_1;
	Vector2 A_groove_2;
	Vector2 A_groove_normal;
	Vector2 B_anchor;
	Vector2 jn_acc;
	Vector2 gbias;
	real_t jn_max = 0;
	real_t clamp = 0;
	Vector2 xf_normal;
	Vector2 rA, rB;
	Vector2 k1, k2;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_GROOVE; }

	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	// The groove normal in A's frame, as made at creation.
	_FORCE_INLINE_ Vector2 get_groove_normal() const { return A_groove_normal; }
	_FORCE_INLINE_ real_t get_clamp() const { return clamp; }
	_FORCE_INLINE_ Vector2 get_rA() const { return rA; }
	_FORCE_INLINE_ Vector2 get_bias_velocity() const { return gbias; }

	GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, Body2DSW *p_body_a,
			Body2DSW *p_body_b);
	~GrooveJoint2DSW() override;
};

class DampedSpringJoint2DSW : public Joint2DSW {
	Body2DSW *bodies[2];

	Vector2 anchor_A;
	Vector2 anchor_B;
	real_t rest_length;
	real_t damping = 1.5f;
	real_t stiffness = 20;

	Vector2 rA, rB;
	Vector2 n;
	real_t n_mass = 0;
	real_t target_vrn = 0;
	real_t v_coef = 0;

public:
	Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_DAMPED_SPRING; }

	bool setup(real_t p_step) override;
	void solve(real_t p_step) override;

	void set_param(Physics2DServer::DampedStringParam p_param, real_t p_value);
	real_t get_param(Physics2DServer::DampedStringParam p_param) const;

	DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_body_a, Body2DSW *p_body_b);
	~DampedSpringJoint2DSW() override;
};

#endif // ZARVO_JOINTS_2D_SW_H
