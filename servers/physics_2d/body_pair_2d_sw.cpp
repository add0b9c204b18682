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

namespace {

// A basis that turns and scales evenly: its axes at right angles and of one length.
bool is_even_placement(const Transform2D &p_xform) {
	const Vector2 x = p_xform.get_axis(0);
	const Vector2 y = p_xform.get_axis(1);
	const real_t scale = x.length_squared();
	const real_t tolerance = scale * 0.0001f;
	return Math::abs(y.length_squared() - scale) <= tolerance && Math::abs(x.dot(y)) <= tolerance;
}

// Where a body moving by p_motion first meets the surface of the other shape, found by
// rays over the motion (each starting a little behind its point, so a point on the surface
// still hits): from the point that leads the motion, from the centre, and from the points
// that lead towards the other's two face directions. The point that meets a surface first
// is the one that leads towards it: at a slant, that is not the point that leads the
// motion, so the ray is cast again from the point leading towards the surface met until
// that surface stays the same. r_along is how far along the motion, r_from the point of
// the body that meets it, r_normal the surface's outward normal.
struct FirstHit {
	real_t along = 0;
	Vector2 from;
	Vector2 normal;
};

bool first_hit(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion, const Shape2DSW *p_other,
		const Transform2D &p_other_xform, FirstHit &r_hit) {
	const real_t mlen = p_motion.length();
	const Vector2 mnormal = p_motion / mlen;
	// The direction goes into the shape's frame through the transposed basis, as
	// d . (B p) = (B^T d) . p: right for rotated, stretched and skewed shapes alike.
	auto support = [&](const Vector2 &p_direction) {
		Vector2 supports[2];
		int count = 0;
		p_shape->get_supports(p_xform.basis_xform_inv(p_direction).normalized(), supports, count);
		return count ? p_xform.xform(supports[0]) : p_xform.get_origin();
	};
	const Transform2D inv = p_other_xform.affine_inverse();
	auto cast = [&](const Vector2 &p_from, real_t &r_along, Vector2 &r_normal) {
		Vector2 hit_point, hit_normal;
		if (!p_other->intersect_segment(inv.xform(p_from - mnormal * mlen * 0.1f), inv.xform(p_from + p_motion), hit_point,
					hit_normal)) {
			return false;
		}
		r_along = mnormal.dot(p_other_xform.xform(hit_point) - p_from);
		// Normals go back through the inverse transposed basis.
		r_normal = inv.basis_xform_inv(hit_normal).normalized();
		return true;
	};

	Vector2 starts[4] = { support(mnormal), p_xform.get_origin() };
	for (int i = 0; i < 2; i++) {
		Vector2 face = inv.basis_xform_inv(Vector2(i == 0, i == 1));
		face = face.length_squared() > 0 ? face.normalized() : mnormal;
		starts[2 + i] = support(face.dot(mnormal) < 0 ? -face : face);
	}
	bool hit = false;
	for (const Vector2 &start : starts) {
		FirstHit found;
		found.from = start;
		if (!cast(start, found.along, found.normal)) {
			continue;
		}
		for (int round = 0; round < 4; round++) {
			const Vector2 again_from = support(-found.normal);
			real_t again;
			Vector2 met_again;
			if (mnormal.dot(found.normal) >= 0 || !cast(again_from, again, met_again) || again >= found.along) {
				break;
			}
			found.along = again;
			found.from = again_from;
			found.normal = met_again;
		}
		if (!hit || found.along < r_hit.along) {
			r_hit = found;
			hit = true;
		}
	}
	return hit;
}

struct CastContacts {
	Vector2 points[8];
	int count = 0;
};

void collect_cast_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	CastContacts *contacts = static_cast<CastContacts *>(p_userdata);
	if (contacts->count < 4) {
		contacts->points[contacts->count * 2] = p_point_A;
		contacts->points[contacts->count * 2 + 1] = p_point_B;
		contacts->count++;
	}
}

} // namespace

static bool _is_moved_by_solver(const Body2DSW *p_body);

bool BodyPair2DSW::_test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Transform2D &p_xform_A, Body2DSW *p_B,
		int p_shape_B, const Transform2D &p_xform_B, bool p_swap_result) {
	const Vector2 motion = p_A->get_linear_velocity() * p_step;
	const real_t mlen = motion.length();
	if (mlen < CMP_EPSILON) {
		return false;
	}
	const Shape2DSW *shape = p_A->get_shape(p_shape_A);
	const Shape2DSW *other = p_B->get_shape(p_shape_B);
	const bool cast_shape = p_A->get_continuous_collision_detection_mode() == Physics2DServer::CCD_MODE_CAST_SHAPE;

	FirstHit hit;
	const bool surface_met = first_hit(shape, p_xform_A, motion, other, p_xform_B, hit);
	// The shape swept over the whole step's motion also finds what the rays pass by: an
	// edge or a corner of the other that meets the body away from every ray.
	const bool swept_met =
			cast_shape && CollisionSolver2DSW::solve(shape, p_xform_A, motion, other, p_xform_B, Vector2(), nullptr, nullptr);
	if (!surface_met && !swept_met) {
		return false;
	}
	if (surface_met) {
		// How deep the body would sink into the surface by the end of the step. The discrete
		// test pushes back a body that sank in by up to 30% of its own depth across the
		// surface when it sees the shape as it is: placed by a turn and an even scale. Under
		// a stretch or a skew the separating-axis routines may take a shape for what it is
		// not and push a body that sank in out of the far side of a thin wall: such a body is
		// stopped before it sinks in further than the solver allows, or than a tenth of its
		// depth when that is less.
		const real_t sink = (mlen - hit.along) * -(motion / mlen).dot(hit.normal);
		real_t min, max;
		shape->project_range(hit.normal, p_xform_A, min, max);
		const bool even = is_even_placement(p_xform_A);
		const real_t allowed_penetration = space->get_contact_max_allowed_penetration();
		const real_t allowed_sink = even ? (max - min) * 0.3f : MIN(allowed_penetration, (max - min) * 0.1f);
		if (!(sink > allowed_sink)) {
			// Slow enough for the discrete test, but met by it only once sunk in: a body
			// that comes in corner first by a good part of its depth takes the push at that
			// corner, spins on it and swings its next corner in as deep, until its centre
			// passes a thin wall. Such a body is met at the time of impact instead, against a
			// body the solver does not move and a surface that holds from every side (a
			// one-way one is left to the discrete test, which knows the side): it steps only
			// to where it has sunk in by what the solver allows (the step cut short through
			// the bias velocity, which moves it this step alone), and its speed into the
			// surface turns back as the pair's bounce sends it, its speed along the surface
			// kept.
			if (even && sink > allowed_penetration && !_is_moved_by_solver(p_B) &&
					!p_A->is_shape_set_as_one_way_collision(p_shape_A) && !p_B->is_shape_set_as_one_way_collision(p_shape_B)) {
				const real_t bounce = CLAMP(p_A->get_bounce() + p_B->get_bounce(), real_t(0), real_t(1));
				const Vector2 v = p_A->get_linear_velocity();
				const real_t approach = hit.normal.dot(v - p_B->get_linear_velocity());
				if (approach < 0) {
					p_A->set_linear_velocity(v - hit.normal * (approach * (1 + bounce)));
				}
				const real_t travel = MAX(hit.along + allowed_penetration / -(motion / mlen).dot(hit.normal), real_t(0));
				const Vector2 moved = motion * (travel / (mlen * p_step));
				const Vector2 current = p_A->get_linear_velocity() + p_A->get_biased_linear_velocity();
				p_A->apply_bias_impulse(Vector2(), (moved - current) / p_A->get_inv_mass());
			}
			return false;
		}
	}

	// The fraction of the motion made before the swept shape first touches the other, by
	// halving the sweep.
	real_t low = 0;
	real_t hi = 1;
	if (swept_met) {
		for (int i = 0; i < 24; i++) {
			const real_t mid = (low + hi) * 0.5f;
			Transform2D at = p_xform_A;
			at.set_origin(p_xform_A.get_origin() + motion * low);
			if (CollisionSolver2DSW::solve(shape, at, motion * (mid - low), other, p_xform_B, Vector2(), nullptr, nullptr)) {
				hi = mid;
			} else {
				low = mid;
			}
		}
	}

	// Contacts alone stop the body only at the point they hold: off the line of its centre
	// along the motion, the body turns about that point and its centre runs on through a
	// thin wall. Its velocity is shortened as well (once the pair holds), so that it ends
	// the step just short of the first touch, never sent back.
	const Vector2 mnormal = motion / mlen;
	real_t min, max;
	shape->project_range(mnormal, p_xform_A, min, max);
	real_t travel = swept_met ? low * mlen : hit.along;
	if (surface_met && hit.along < travel) {
		travel = hit.along;
	}
	stopped_body[p_swap_result] = p_A;
	stopped_velocity[p_swap_result] = mnormal * (MAX(travel - (max - min) * 0.01f, real_t(0)) / p_step);

	// The contacts of the first touch, each point on the body taken to where it would end
	// the step, as the solver and the contact reports see them.
	CastContacts found;
	if (swept_met) {
		Transform2D touching = p_xform_A;
		touching.set_origin(p_xform_A.get_origin() + motion * hi);
		CollisionSolver2DSW::solve(shape, touching, Vector2(), other, p_xform_B, Vector2(), collect_cast_contact, &found);
		for (int i = 0; i < found.count; i++) {
			found.points[i * 2] += motion * (1 - hi);
		}
	}
	if (found.count == 0) {
		// One contact from where the meeting point would end the step to where it meets the
		// surface.
		found.points[0] = hit.from + motion;
		found.points[1] = hit.from + mnormal * hit.along;
		found.count = surface_met ? 1 : 0;
	}
	for (int i = 0; i < found.count; i++) {
		if (p_swap_result) {
			contact_added_callback(found.points[i * 2 + 1], found.points[i * 2]);
		} else {
			contact_added_callback(found.points[i * 2], found.points[i * 2 + 1]);
		}
	}
	return true;
}

// A body's motion over the step as the shape cast of the discrete test sees it: what a
// kinematic body has just done. A rigid or character body's motion is swept by the
// continuous test instead, which takes the first touch rather than the shallowest way out
// of the swept shape: that way may lie through a thin wall.
static Vector2 _get_cast_motion(const Body2DSW *p_body) {
	if (p_body->get_continuous_collision_detection_mode() != Physics2DServer::CCD_MODE_CAST_SHAPE ||
			p_body->get_mode() != Physics2DServer::BODY_MODE_KINEMATIC) {
		return Vector2();
	}
	return p_body->get_transform().get_origin() - p_body->get_new_transform().get_origin();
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

	stopped_body[0] = stopped_body[1] = nullptr;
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
		if (_is_moved_by_solver(A) && A->get_continuous_collision_detection_mode() != Physics2DServer::CCD_MODE_DISABLED) {
			if (_test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B)) {
				collided = true;
			}
		}
		if (_is_moved_by_solver(B) && B->get_continuous_collision_detection_mode() != Physics2DServer::CCD_MODE_DISABLED) {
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

	for (int i = 0; i < 2; i++) {
		if (stopped_body[i]) {
			stopped_body[i]->set_linear_velocity(stopped_velocity[i]);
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
