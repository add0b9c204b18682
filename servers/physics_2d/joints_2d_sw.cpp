/*
 * Solves three kinds of joint as impulses on the velocities of the bodies they connect. In each
 * step, setup rotates the stored anchors into world offsets, caches the effective mass and any
 * drift correction, and applies a first impulse; solve then runs repeatedly on those cached
 * values, so it must follow a setup that returned true. The pin and the groove carry their
 * accumulated impulse from step to step, while the spring applies its elastic force once in setup
 * and uses solve only for damping. Constructors register the joint with its bodies and destructors
 * remove it, so the bodies must outlive the joint.
 */
#include "servers/physics_2d/joints_2d_sw.h"

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

#include <cmath>

// A missing body has no velocity and takes no impulse.
static _FORCE_INLINE_ Vector2 _velocity_at(const Body2DSW *p_body, const Vector2 &p_offset) {
	return p_body ? p_body->get_velocity_at(p_offset) : Vector2();
}

static _FORCE_INLINE_ void _apply_impulse(Body2DSW *p_body, const Vector2 &p_offset, const Vector2 &p_impulse) {
	if (p_body) {
		p_body->apply_impulse(p_offset, p_impulse);
	}
}

// Relies on the order of the mode enum: static and kinematic come before the modes that impulses
// can move.
static _FORCE_INLINE_ bool _is_fixed(const Body2DSW *p_body) {
	return p_body->get_mode() <= Physics2DServer::BODY_MODE_KINEMATIC;
}

bool Joint2DSW::_nothing_to_move(const Body2DSW *p_A, const Body2DSW *p_B) {
	return _is_fixed(p_A) && (!p_B || _is_fixed(p_B));
}

// A bias of exactly zero counts as unset.
real_t Joint2DSW::_get_bias(const Space2DSW *p_space) const {
	return bias ? bias : p_space->get_constraint_bias();
}

// ---- Pin ----

bool PinJoint2DSW::setup(real_t p_step) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	if (_nothing_to_move(A, B)) {
		return false;
	}
	const Space2DSW *space = A->get_space();
	ERR_FAIL_COND_V(!space, false);

	// Offsets are measured from each body's origin. Without a body B, anchor_B already is the
	// world point, so it is used untransformed and gB below takes it as it is.
	rA = A->get_transform().basis_xform(anchor_A);
	rB = B ? B->get_transform().basis_xform(anchor_B) : anchor_B;

	const real_t iA = A->get_inv_inertia();
	const real_t iB = B ? B->get_inv_inertia() : 0;
	const real_t m = A->get_inv_mass() + (B ? B->get_inv_mass() : 0);

	// Builds the symmetric matrix that maps an impulse at the anchor to a change in relative
	// velocity; softness on the diagonal makes the pin yield. With no B, m = 1, iA = 0.5, rA = (0,
	// 2) and no softness, kxx = 1 + 0.5 × 4 = 3, kyy = 1 and kxy = 0, so the inverse is diag(1/3,
	// 1).
	real_t kxx = m + iA * rA.y * rA.y + softness;
	real_t kyy = m + iA * rA.x * rA.x + softness;
	real_t kxy = -iA * rA.x * rA.y;
	if (B) {
		kxx += iB * rB.y * rB.y;
		kyy += iB * rB.x * rB.x;
		kxy -= iB * rB.x * rB.y;
	}
	const real_t inv_det = 1.0f / (kxx * kyy - kxy * kxy);
	inverse_k = Transform2D(kyy * inv_det, -kxy * inv_det, -kxy * inv_det, kxx * inv_det, 0, 0);

	const Vector2 gA = rA + A->get_transform().get_origin();
	const Vector2 gB = B ? rB + B->get_transform().get_origin() : rB;
	const Vector2 delta = gB - gA;

	// Aims to close a share of the gap in one step: a gap of (2, 0), a bias of 0.2 and a step of
	// 0.02 ask B to move at (−20, 0) relative to A.
	bias_velocity = delta * (-_get_bias(space) / p_step);

	// The total is applied again but not reset, because solve goes on adding to it.
	_apply_impulse(A, rA, -accumulated_impulse);
	_apply_impulse(B, rB, accumulated_impulse);
	return true;
}

void PinJoint2DSW::solve(real_t p_step) {
	(void)p_step;
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];

	const Vector2 rel_vel = _velocity_at(B, rB) - A->get_velocity_at(rA);
	// Finds the impulse that brings the relative velocity to bias_velocity; the softness term
	// gives back part of what has accumulated.
	const Vector2 impulse = inverse_k.basis_xform(bias_velocity - rel_vel - accumulated_impulse * softness);

	_apply_impulse(A, rA, -impulse);
	_apply_impulse(B, rB, impulse);
	accumulated_impulse += impulse;
}

void PinJoint2DSW::set_param(Physics2DServer::PinJointParam p_param, real_t p_value) {
	if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS) {
		softness = p_value;
	}
}

real_t PinJoint2DSW::get_param(Physics2DServer::PinJointParam p_param) const {
	if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS) {
		return softness;
	}
	report_error("get_param", __FILE__, __LINE__, "Method failed.");
	return 0;
}

// p_pos is a world point, stored in each body's own frame so that it follows the body. The body
// count is one when A is pinned to the world.
PinJoint2DSW::PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b) :
		Joint2DSW(bodies, p_body_b ? 2 : 1) {
	bodies[0] = p_body_a;
	bodies[1] = p_body_b;
	anchor_A = p_body_a->get_inv_transform().xform(p_pos);
	anchor_B = p_body_b ? p_body_b->get_inv_transform().xform(p_pos) : p_pos;

	p_body_a->add_constraint(this, 0);
	if (p_body_b) {
		p_body_b->add_constraint(this, 1);
	}
}

PinJoint2DSW::~PinJoint2DSW() {
	bodies[0]->remove_constraint(this);
	if (bodies[1]) {
		bodies[1]->remove_constraint(this);
	}
}

// ---- Groove ----

static bool _k_tensor(const Body2DSW *p_A, const Body2DSW *p_B, const Vector2 &p_rA, const Vector2 &p_rB, Vector2 &r_k1,
		Vector2 &r_k2) {
	// Like the pin's matrix but without softness. The inverse is returned as two rows, so solve
	// needs only two dot products; a zero determinant leaves both outputs untouched.
	const real_t m_sum = p_A->get_inv_mass() + p_B->get_inv_mass();
	const real_t iA = p_A->get_inv_inertia();
	const real_t iB = p_B->get_inv_inertia();

	real_t k11 = m_sum;
	real_t k12 = 0;
	real_t k21 = 0;
	real_t k22 = m_sum;

	k11 += iA * p_rA.y * p_rA.y;
	k12 += -iA * p_rA.x * p_rA.y;
	k21 += -iA * p_rA.x * p_rA.y;
	k22 += iA * p_rA.x * p_rA.x;

	k11 += iB * p_rB.y * p_rB.y;
	k12 += -iB * p_rB.x * p_rB.y;
	k21 += -iB * p_rB.x * p_rB.y;
	k22 += iB * p_rB.x * p_rB.x;

	const real_t determinant = k11 * k22 - k12 * k21;
	ERR_FAIL_COND_V(determinant == 0.0f, false);
	const real_t inv_det = 1.0f / determinant;
	r_k1 = Vector2(k22 * inv_det, -k12 * inv_det);
	r_k2 = Vector2(-k21 * inv_det, k11 * inv_det);
	return true;
}

bool GrooveJoint2DSW::setup(real_t p_step) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	if (_nothing_to_move(A, B)) {
		return false;
	}
	// The bias comes from A's space: a joint whose body left every space waits.
	const Space2DSW *space = A->get_space();
	ERR_FAIL_COND_V(!space, false);

	const Vector2 ta = A->get_transform().xform(A_groove_1);
	const Vector2 tb = A->get_transform().xform(A_groove_2);
	const Vector2 d = tb - ta;
	xf_normal = Vector2(-d.y, d.x).normalized();

	rB = B->get_transform().basis_xform(B_anchor);
	const Vector2 p = B->get_transform().get_origin() + rB;
	// The cross product with the normal measures position along the groove. For a groove from (0,
	// 0) to (10, 0) the normal is (0, 1), and an anchor at (3, 2) gives 3, between 0 for ta and 10
	// for tb, so rA is the groove point (3, 0) less A's origin.
	const real_t dist = p.cross(xf_normal);

	if (dist <= ta.cross(xf_normal)) {
		clamp = 1.0f;
		rA = ta - A->get_transform().get_origin();
	} else if (dist < tb.cross(xf_normal)) {
		clamp = 0.0f;
		const Vector2 tangent(xf_normal.y, -xf_normal.x);
		rA = tangent * dist + xf_normal * ta.dot(xf_normal) - A->get_transform().get_origin();
	} else {
		clamp = -1.0f;
		rA = tb - A->get_transform().get_origin();
	}

	// A singular matrix keeps the last inverse.
	_k_tensor(A, B, rA, rB, k1, k2);

	jn_max = get_max_force() * p_step;

	const Vector2 delta = (B->get_transform().get_origin() + rB) - (A->get_transform().get_origin() + rA);
	gbias = delta * (-_get_bias(space) / p_step);
	const real_t len = gbias.length();
	// Caps the speed of the correction but keeps its direction, so a large drift is closed over
	// several steps.
	if (len > get_max_bias() && len > 0) {
		gbias *= get_max_bias() / len;
	}

	A->apply_impulse(rA, -jn_acc);
	B->apply_impulse(rB, jn_acc);
	return true;
}

void GrooveJoint2DSW::solve(real_t p_step) {
	(void)p_step;
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];

	const Vector2 vr = B->get_velocity_at(rB) - A->get_velocity_at(rA);
	const Vector2 e = gbias - vr;
	// Works on the total impulse, so that the projection and the force limit hold for the whole
	// sum; the bodies then receive only the difference from the previous total.
	Vector2 j = jn_acc + Vector2(k1.dot(e), k2.dot(e));

	// Between the ends the joint only pushes across the groove; at an end it also holds
	// the anchor from sliding further out.
	if (j.cross(xf_normal) * clamp <= 0) {
		j = xf_normal * (j.dot(xf_normal) / xf_normal.length_squared());
	}
	const real_t jlen = j.length();
	if (jlen > 0 && jlen > jn_max) {
		j *= jn_max / jlen;
	}

	const Vector2 delta = j - jn_acc;
	jn_acc = j;
	A->apply_impulse(rA, -delta);
	B->apply_impulse(rB, delta);
}

GrooveJoint2DSW::GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor,
		Body2DSW *p_body_a, Body2DSW *p_body_b) :
		Joint2DSW(bodies, 2) {
	bodies[0] = p_body_a;
	bodies[1] = p_body_b;

	A_groove_1 = p_body_a->get_inv_transform().xform(p_a_groove1);
	A_groove_2 = p_body_a->get_inv_transform().xform(p_a_groove2);
	B_anchor = p_body_b->get_inv_transform().xform(p_b_anchor);
	const Vector2 n = (A_groove_2 - A_groove_1).normalized();
	A_groove_normal = Vector2(-n.y, n.x);

	p_body_a->add_constraint(this, 0);
	p_body_b->add_constraint(this, 1);
}

GrooveJoint2DSW::~GrooveJoint2DSW() {
	bodies[0]->remove_constraint(this);
	bodies[1]->remove_constraint(this);
}

// ---- Damped spring ----

bool DampedSpringJoint2DSW::setup(real_t p_step) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	if (_nothing_to_move(A, B)) {
		return false;
	}
	// Treated as the pin treats it: a joint whose body left every space waits.
	const Space2DSW *space = A->get_space();
	ERR_FAIL_COND_V(!space, false);

	rA = A->get_transform().basis_xform(anchor_A);
	rB = B->get_transform().basis_xform(anchor_B);

	const Vector2 delta = (B->get_transform().get_origin() + rB) - (A->get_transform().get_origin() + rA);
	const real_t dist = delta.length();
	// Coinciding anchors give no direction, and a zero n leaves the spring without force in this
	// step.
	n = dist ? delta / dist : Vector2();

	const real_t cA = rA.cross(n);
	const real_t cB = rB.cross(n);
	const real_t k = A->get_inv_mass() + A->get_inv_inertia() * cA * cA + B->get_inv_mass() + B->get_inv_inertia() * cB * cB;
	n_mass = 1.0f / k;
	target_vrn = 0.0f;
	// The fraction of speed to remove follows an exponential decay, so it stays below 1 for large
	// damping: damping × step × k = 0.15 gives about 0.139.
	v_coef = 1.0f - std::exp(-damping * p_step * k);

	// Negative when stretched: rest length 10, distance 12 and stiffness 20 give −40, which pulls
	// B towards A.
	const real_t f_spring = (rest_length - dist) * stiffness;
	const Vector2 j = n * f_spring * p_step;
	A->apply_impulse(rA, -j);
	B->apply_impulse(rB, j);
	return true;
}

void DampedSpringJoint2DSW::solve(real_t p_step) {
	(void)p_step;
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];

	const real_t vrn = (B->get_velocity_at(rB) - A->get_velocity_at(rA)).dot(n) - target_vrn;
	const real_t v_damp = -vrn * v_coef;
	target_vrn = vrn + v_damp;
	const Vector2 j = n * v_damp * n_mass;
	A->apply_impulse(rA, -j);
	B->apply_impulse(rB, j);
}

void DampedSpringJoint2DSW::set_param(Physics2DServer::DampedStringParam p_param, real_t p_value) {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH:
			rest_length = p_value;
			break;
		case Physics2DServer::DAMPED_STRING_DAMPING:
			damping = p_value;
			break;
		case Physics2DServer::DAMPED_STRING_STIFFNESS:
			stiffness = p_value;
			break;
	}
}

real_t DampedSpringJoint2DSW::get_param(Physics2DServer::DampedStringParam p_param) const {
	switch (p_param) {
		case Physics2DServer::DAMPED_STRING_REST_LENGTH:
			return rest_length;
		case Physics2DServer::DAMPED_STRING_DAMPING:
			return damping;
		case Physics2DServer::DAMPED_STRING_STIFFNESS:
			return stiffness;
	}
	report_error("get_param", __FILE__, __LINE__, "Method failed.");
	return 0;
}

DampedSpringJoint2DSW::DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_body_a,
		Body2DSW *p_body_b) :
		Joint2DSW(bodies, 2) {
	bodies[0] = p_body_a;
	bodies[1] = p_body_b;
	anchor_A = p_body_a->get_inv_transform().xform(p_anchor_a);
	anchor_B = p_body_b->get_inv_transform().xform(p_anchor_b);
	rest_length = p_anchor_a.distance_to(p_anchor_b);

	p_body_a->add_constraint(this, 0);
	p_body_b->add_constraint(this, 1);
}

DampedSpringJoint2DSW::~DampedSpringJoint2DSW() {
	bodies[0]->remove_constraint(this);
	bodies[1]->remove_constraint(this);
}
