#ifndef ZARVO_JOINT_SW_H
#define ZARVO_JOINT_SW_H

// The base of the five joint kinds, and the math they share. A joint holds its two
// bodies (A at index 0, B at index 1) and registers with both on construction, so the
// step reaches it through either body's constraint map. All arithmetic is in 32-bit
// floats; the few comparisons made in double precision say so.

#include "core/math/quat.h"
#include "core/math/transform.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/joints/jacobian_entry_sw.h"
#include "servers/physics_server.h"

class JointSW : public ConstraintSW {
	// Whether the last setup found something to move: a solve after a setup that
	// returned false does nothing, whatever state the rows were left in.
	bool solvable = false;

protected:
	BodySW *_bodies[2];

	JointSW(BodySW *p_body_a, BodySW *p_body_b) :
			ConstraintSW(_bodies, 2) {
		_bodies[0] = p_body_a;
		_bodies[1] = p_body_b;
	}

	// Registers with both bodies; each concrete constructor ends with it.
	void _register_with_bodies() {
		_bodies[0]->add_constraint(this, 0);
		_bodies[1]->add_constraint(this, 1);
	}

	// Neither body can be moved by impulses: both are static or kinematic.
	static bool _nothing_to_move(const BodySW *p_A, const BodySW *p_B) {
		auto immovable = [](const BodySW *p_body) {
			return p_body->get_mode() == PhysicsServer::BODY_MODE_STATIC || p_body->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC;
		};
		return immovable(p_A) && immovable(p_B);
	}

	virtual bool _setup(real_t p_step) = 0;
	virtual void _solve(real_t p_step) = 0;

	// The ball-joint part of the hinge and the cone twist: three linear rows holding the
	// world pivots together, along the line between them (the world x axis when they
	// nearly meet) and two axes perpendicular to it.
	void _setup_pivot_rows(JacobianEntrySW *r_rows, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b) const;
	// One pass over those rows; every row sees the velocities from before the first.
	void _solve_pivot_rows(const JacobianEntrySW *p_rows, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b, real_t p_bias,
			real_t p_step);

public:
	BodySW *get_body_a() const { return _bodies[0]; }
	BodySW *get_body_b() const { return _bodies[1]; }

	bool setup(real_t p_step) final {
		solvable = _bodies[0] && _bodies[1] && _setup(p_step);
		return solvable;
	}
	void solve(real_t p_step) final {
		if (solvable && _bodies[0] && _bodies[1]) {
			_solve(p_step);
		}
	}

	virtual PhysicsServer::JointType get_type() const = 0;

	// Takes the joint out of both bodies' constraint maps and forgets both; the step no
	// longer reaches it. Used when p_body is freed while the joint lives on.
	void detach_body(BodySW *p_body);
	// Takes the joint out of the constraint maps of the bodies it still holds.
	void unregister_from_bodies();
};

// Two unit axes perpendicular to the unit vector p_n and to each other.
void joint_perpendicular_axes(const Vector3 &p_n, Vector3 &r_p, Vector3 &r_q);

// A piecewise approximation of atan2(p_y, p_x), exact at multiples of pi/4.
real_t joint_fast_atan2(real_t p_y, real_t p_x);

// The rotation that turns unit vector p_u onto unit vector p_v; a half turn about y for
// nearly opposite vectors.
Quat joint_shortest_arc(const Vector3 &p_u, const Vector3 &p_v);

// The angular impulse denominator of p_axis on p_body: axis · (K axis).
_FORCE_INLINE_ real_t joint_angular_denominator(const BodySW *p_body, const Vector3 &p_axis) {
	return p_axis.dot(p_body->get_inv_inertia_tensor().xform(p_axis));
}

// The world velocity of p_body at lever arm p_rel from its centre of mass.
_FORCE_INLINE_ Vector3 joint_velocity_at(const BodySW *p_body, const Vector3 &p_rel) {
	return p_body->get_linear_velocity() + p_body->get_angular_velocity().cross(p_rel);
}

#endif // ZARVO_JOINT_SW_H
