#include "servers/physics_2d/body_pair_2d_sw.h"

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

void BodyPair2DSW::_contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	static_cast<BodyPair2DSW *>(p_userdata)->contact_added_callback(p_point_A, p_point_B);
}

void BodyPair2DSW::contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];

	const int new_index = contact_count;
	ERR_FAIL_COND(new_index >= (MAX_CONTACTS + 1));

	Contact contact;
	contact.normal = (p_point_A - p_point_B).normalized();
	contact.local_A = A->get_inv_transform().basis_xform(p_point_A);
	contact.local_B = B->get_inv_transform().basis_xform(p_point_B - offset_B);
	contact.reused = true;

	// A point close to a kept one at both ends is the same contact: it takes over the
	// impulses that warm-start the solve.
	const real_t recycle_radius_2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (c.local_A.distance_squared_to(contact.local_A) < recycle_radius_2 &&
				c.local_B.distance_squared_to(contact.local_B) < recycle_radius_2) {
			contact.acc_normal_impulse = c.acc_normal_impulse;
			contact.acc_tangent_impulse = c.acc_tangent_impulse;
			contact.acc_bias_impulse = c.acc_bias_impulse;
			c = contact;
			return;
		}
	}

	if (new_index == MAX_CONTACTS) {
		// Full: the least deep of the kept two and the new one goes.
		real_t min_depth = 1e10;
		int least_deep = -1;
		for (int i = 0; i <= contact_count; i++) {
			const Contact &c = (i == contact_count) ? contact : contacts[i];
			const Vector2 global_A = A->get_transform().basis_xform(c.local_A);
			const Vector2 global_B = B->get_transform().basis_xform(c.local_B) + offset_B;
			const real_t depth = c.normal.dot(global_A - global_B);
			if (depth < min_depth) {
				min_depth = depth;
				least_deep = i;
			}
		}
		ERR_FAIL_COND(least_deep == -1);
		if (least_deep < contact_count) {
			contacts[least_deep] = contact;
		}
		return;
	}

	contacts[new_index] = contact;
	contact_count++;
}

void BodyPair2DSW::validate_contacts() {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];
	const real_t max_separation = space->get_contact_max_separation();
	const real_t max_separation2 = max_separation * max_separation;

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		bool erase = false;
		if (!c.reused) {
			// Not found again by the last solve.
			erase = true;
		} else {
			c.reused = false;
			const Vector2 global_A = A->get_transform().basis_xform(c.local_A);
			const Vector2 global_B = B->get_transform().basis_xform(c.local_B) + offset_B;
			const real_t depth = c.normal.dot(global_A - global_B);
			if (depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation2) {
				erase = true;
			}
		}
		if (erase) {
			if (i < contact_count - 1) {
				contacts[i] = contacts[contact_count - 1];
			}
			contact_count--;
			i--;
		}
	}
}

bool BodyPair2DSW::_test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Transform2D &p_xform_A, Body2DSW *p_B,
		int p_shape_B, const Transform2D &p_xform_B, bool p_swap_result) {
	const Vector2 motion = p_A->get_linear_velocity() * p_step;
	const real_t mlen = motion.length();
	if (mlen < CMP_EPSILON) {
		return false;
	}
	const Vector2 mnormal = motion / mlen;

	real_t min, max;
	p_A->get_shape(p_shape_A)->project_range(mnormal, p_xform_A, min, max);
	// Slow relative to its own size along the motion: the discrete test finds it.
	if (!(mlen > (max - min) * 0.3f)) {
		return false;
	}

	// The support point most advanced along the motion, swept over it. The world direction
	// goes into the shape's frame through the transposed basis, as d . (B p) = (B^T d) . p:
	// right for rotated, scaled and skewed transforms alike, where the inverse basis is
	// right only for rotations and uniform scales.
	Vector2 supports[2];
	int support_count = 0;
	p_A->get_shape(p_shape_A)->get_supports(p_xform_A.basis_xform_inv(mnormal).normalized(), supports, support_count);
	if (support_count == 0) {
		return false;
	}
	const Vector2 from = p_xform_A.xform(supports[0]);
	const Vector2 to = from + motion;

	const Transform2D from_inv = p_xform_B.affine_inverse();
	// Back a little along the motion, so a start on the surface still hits.
	const Vector2 local_from = from_inv.xform(from - mnormal * mlen * 0.1f);
	const Vector2 local_to = from_inv.xform(to);

	Vector2 rpos, rnorm;
	if (!p_B->get_shape(p_shape_B)->intersect_segment(local_from, local_to, rpos, rnorm)) {
		return false;
	}

	const Vector2 contact_B = p_xform_B.xform(rpos);
	if (p_swap_result) {
		contact_added_callback(contact_B, to);
	} else {
		contact_added_callback(to, contact_B);
	}
	return true;
}

// A body's motion over the step as the shape cast sees it: what a kinematic body is
// about to do, or how far a rigid body was moved since its last pose.
static Vector2 _get_cast_motion(const Body2DSW *p_body) {
	if (p_body->get_continuous_collision_detection_mode() != Physics2DServer::CCD_MODE_CAST_SHAPE) {
		return Vector2();
	}
	switch (p_body->get_mode()) {
		case Physics2DServer::BODY_MODE_RIGID:
		case Physics2DServer::BODY_MODE_CHARACTER:
			return p_body->get_new_transform().get_origin() - p_body->get_transform().get_origin();
		case Physics2DServer::BODY_MODE_KINEMATIC:
			return p_body->get_transform().get_origin() - p_body->get_new_transform().get_origin();
		default:
			return Vector2();
	}
}

static bool _is_moved_by_solver(const Body2DSW *p_body) {
	return p_body->get_mode() == Physics2DServer::BODY_MODE_RIGID || p_body->get_mode() == Physics2DServer::BODY_MODE_CHARACTER;
}

static bool _is_fixed(const Body2DSW *p_body) {
	return p_body->get_mode() <= Physics2DServer::BODY_MODE_KINEMATIC;
}

bool BodyPair2DSW::setup(real_t p_step) {
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];

	if (!A->test_collision_mask(B) || A->has_exception(B->get_self()) || B->has_exception(A->get_self())) {
		collided = false;
		return false;
	}
	if (_is_fixed(A) && _is_fixed(B) && !A->can_report_contacts() && !B->can_report_contacts()) {
		collided = false;
		return false;
	}
	if (A->is_shape_set_as_disabled(shape_A) || B->is_shape_set_as_disabled(shape_B)) {
		collided = false;
		return false;
	}

	offset_B = B->get_transform().get_origin() - A->get_transform().get_origin();
	validate_contacts();

	const Vector2 offset_A = A->get_transform().get_origin();
	Transform2D xform_Au = A->get_transform();
	xform_Au.set_origin(Vector2());
	const Transform2D xform_A = xform_Au * A->get_shape_transform(shape_A);

	Transform2D xform_Bu = B->get_transform();
	xform_Bu.set_origin(offset_B);
	const Transform2D xform_B = xform_Bu * B->get_shape_transform(shape_B);

	Shape2DSW *shape_A_ptr = A->get_shape(shape_A);
	Shape2DSW *shape_B_ptr = B->get_shape(shape_B);

	const bool prev_collided = collided;
	collided = CollisionSolver2DSW::solve(shape_A_ptr, xform_A, _get_cast_motion(A), shape_B_ptr, xform_B,
			_get_cast_motion(B), _contact_added_callback, this, &sep_axis);

	if (!collided) {
		// A fast, thin body may have passed through the other in one step: a ray along its
		// motion finds the far side.
		if (_is_moved_by_solver(A) && A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY) {
			if (_test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B)) {
				collided = true;
			}
		}
		if (_is_moved_by_solver(B) && B->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_RAY) {
			if (_test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A, true)) {
				collided = true;
			}
		}
		if (!collided) {
			oneway_disabled = false;
			return false;
		}
	}

	// Rejected by a one-way entry when it began: ignored until the two separate.
	if (oneway_disabled) {
		return false;
	}

	if (!prev_collided && (A->is_shape_set_as_one_way_collision(shape_A) || B->is_shape_set_as_one_way_collision(shape_B))) {
		// Shapes that only touch give points without a direction (both points the same):
		// they cannot tell the side, and they push nothing. The side is decided once the
		// shapes overlap, rather than rejecting a body that lands exactly on the surface.
		bool has_direction = false;
		for (int i = 0; i < contact_count; i++) {
			if (contacts[i].reused && contacts[i].normal != Vector2()) {
				has_direction = true;
				break;
			}
		}
		if (!has_direction) {
			collided = false;
			return false;
		}
	}

	if (!prev_collided) {
		bool valid = true;
		if (A->is_shape_set_as_one_way_collision(shape_A)) {
			const Vector2 direction = xform_A.get_axis(1).normalized();
			valid = false;
			for (int i = 0; i < contact_count; i++) {
				if (contacts[i].reused && contacts[i].normal.dot(direction) <= -CMP_EPSILON) {
					valid = true;
					break;
				}
			}
		}
		if (valid && B->is_shape_set_as_one_way_collision(shape_B)) {
			const Vector2 direction = xform_B.get_axis(1).normalized();
			valid = false;
			for (int i = 0; i < contact_count; i++) {
				if (contacts[i].reused && contacts[i].normal.dot(direction) >= CMP_EPSILON) {
					valid = true;
					break;
				}
			}
		}
		if (!valid) {
			collided = false;
			oneway_disabled = true;
			return false;
		}
	}

	real_t bias = 0.3f;
	const real_t bias_A = shape_A_ptr->get_custom_bias();
	const real_t bias_B = shape_B_ptr->get_custom_bias();
	if (bias_A || bias_B) {
		if (bias_A == 0) {
			bias = bias_B;
		} else if (bias_B == 0) {
			bias = bias_A;
		} else {
			bias = (bias_A + bias_B) * 0.5f;
		}
	}

	const real_t max_penetration = space->get_contact_max_allowed_penetration();
	const real_t inv_dt = 1.0f / p_step;
	bool do_process = false;

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];

		const Vector2 global_A = xform_Au.basis_xform(c.local_A);
		const Vector2 global_B = xform_Bu.basis_xform(c.local_B) + offset_B;
		const real_t depth = c.normal.dot(global_A - global_B);

		if (depth <= 0 || !c.reused) {
			c.active = false;
			continue;
		}

		c.active = true;
		c.rA = global_A;
		c.rB = global_B - offset_B;

		if (space->is_debugging_contacts()) {
			space->add_debug_contact(global_A + offset_A);
			space->add_debug_contact(global_B + offset_A);
		}

		if (A->can_report_contacts()) {
			A->add_contact(global_A + offset_A, -c.normal, depth, shape_A, global_B + offset_A, shape_B,
					B->get_instance_id(), B->get_self(), B->get_velocity_at(c.rB));
		}
		if (B->can_report_contacts()) {
			B->add_contact(global_B + offset_A, c.normal, depth, shape_B, global_A + offset_A, shape_A,
					A->get_instance_id(), A->get_self(), A->get_velocity_at(c.rA));
		}

		if (_is_fixed(A) && _is_fixed(B)) {
			// Reported only: nothing here can move.
			c.active = false;
			collided = false;
			continue;
		}

		const Vector2 tangent = c.normal.tangent();

		const real_t rnA = c.rA.dot(c.normal);
		const real_t rnB = c.rB.dot(c.normal);
		real_t k_normal = A->get_inv_mass() + B->get_inv_mass();
		k_normal += A->get_inv_inertia() * (c.rA.dot(c.rA) - rnA * rnA) + B->get_inv_inertia() * (c.rB.dot(c.rB) - rnB * rnB);
		c.mass_normal = 1.0f / k_normal;

		const real_t rtA = c.rA.dot(tangent);
		const real_t rtB = c.rB.dot(tangent);
		real_t k_tangent = A->get_inv_mass() + B->get_inv_mass();
		k_tangent +=
				A->get_inv_inertia() * (c.rA.dot(c.rA) - rtA * rtA) + B->get_inv_inertia() * (c.rB.dot(c.rB) - rtB * rtB);
		c.mass_tangent = 1.0f / k_tangent;

		c.depth = depth;
		c.bias = -bias * inv_dt * MIN(real_t(0), -depth + max_penetration);

		// Warm start with last step's impulses.
		const Vector2 P = c.normal * c.acc_normal_impulse + tangent * c.acc_tangent_impulse;
		A->apply_impulse(c.rA, -P);
		B->apply_impulse(c.rB, P);

		real_t combined_bounce = MIN(A->get_bounce() + B->get_bounce(), real_t(1));
		if (combined_bounce < 0) {
			combined_bounce = 0;
		}
		if (combined_bounce == 0) {
			c.bounce = 0;
		} else {
			const Vector2 dv = B->get_velocity_at(c.rB) - A->get_velocity_at(c.rA);
			c.bounce = combined_bounce * dv.dot(c.normal);
		}

		do_process = true;
	}

	return do_process;
}

void BodyPair2DSW::solve(real_t p_step) {
	(void)p_step;
	if (!collided) {
		return;
	}
	Body2DSW *A = bodies[0];
	Body2DSW *B = bodies[1];

	const real_t friction = Math::abs(MIN(A->get_friction(), B->get_friction()));

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (!c.active) {
			continue;
		}

		// Position correction, on the biased velocities only.
		const Vector2 dbv = B->get_biased_velocity_at(c.rB) - A->get_biased_velocity_at(c.rA);
		const real_t jbn = (c.bias - dbv.dot(c.normal)) * c.mass_normal;
		const real_t jbn_old = c.acc_bias_impulse;
		c.acc_bias_impulse = MAX(jbn_old + jbn, real_t(0));
		const Vector2 jb = c.normal * (c.acc_bias_impulse - jbn_old);
		A->apply_bias_impulse(c.rA, -jb);
		B->apply_bias_impulse(c.rB, jb);

		const Vector2 dv = B->get_velocity_at(c.rB) - A->get_velocity_at(c.rA);
		const Vector2 tangent = c.normal.tangent();

		const real_t jn = -(c.bounce + dv.dot(c.normal)) * c.mass_normal;
		const real_t jn_old = c.acc_normal_impulse;
		c.acc_normal_impulse = MAX(jn_old + jn, real_t(0));

		const real_t limit = friction * c.acc_normal_impulse;
		const real_t jt = -dv.dot(tangent) * c.mass_tangent;
		const real_t jt_old = c.acc_tangent_impulse;
		c.acc_tangent_impulse = CLAMP(jt_old + jt, -limit, limit);

		const Vector2 j = c.normal * (c.acc_normal_impulse - jn_old) + tangent * (c.acc_tangent_impulse - jt_old);
		A->apply_impulse(c.rA, -j);
		B->apply_impulse(c.rB, j);
	}
}

BodyPair2DSW::BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B) :
		Constraint2DSW(bodies, 2), shape_A(p_shape_A), shape_B(p_shape_B), space(p_A->get_space()) {
	bodies[0] = p_A;
	bodies[1] = p_B;
	set_order_key_pair(ConstraintOrderKey::KIND_BODY_PAIR, p_A->get_creation_serial(), p_shape_A, p_B->get_creation_serial(),
			p_shape_B);
	p_A->add_constraint(this, 0);
	p_B->add_constraint(this, 1);
}

BodyPair2DSW::~BodyPair2DSW() {
	bodies[0]->remove_constraint(this);
	bodies[1]->remove_constraint(this);
}
