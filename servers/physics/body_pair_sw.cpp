#include "servers/physics/body_pair_sw.h"

#include "core/error_macros.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"

static const double MIN_VELOCITY = 0.0001;
static const double MAX_BIAS_ROTATION = 0.39269908169872414; // pi / 8
// The most that the correction of a deep contact (an impact, more than twice the allowed
// penetration in) may turn a body in one step, in radians, over all its contacts and the
// solver's iterations together. Each impulse may turn a body by up to MAX_BIAS_ROTATION,
// but the sequential solve leaves the correction of a face contact's four corners
// lopsided, and what it turns stays turned. A box landing on another and turned past the
// tolerance within which its supports still see a face (about 0.02 rad) meets the next
// body on one corner, where a correction mostly turns it about its centre of mass,
// lifting that corner and pressing the opposite one deeper: a loaded box rocks from corner
// to corner into the floor while the column above it topples. Bounded, the correction
// pushes the bodies apart along the normal (the centre-of-mass pass takes over what the
// turn leaves).
static const double MAX_BIAS_TURN = 0.005;
static const double FRICTION_EPSILON = 0.00001;

static _FORCE_INLINE_ bool is_static_or_kinematic(const BodySW *p_body) {
	return p_body->get_mode() == PhysicsServer::BODY_MODE_STATIC || p_body->get_mode() == PhysicsServer::BODY_MODE_KINEMATIC;
}

static _FORCE_INLINE_ bool is_rigid_or_character(const BodySW *p_body) {
	return p_body->get_mode() == PhysicsServer::BODY_MODE_RIGID || p_body->get_mode() == PhysicsServer::BODY_MODE_CHARACTER;
}

void BodyPairSW::_contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	static_cast<BodyPairSW *>(p_userdata)->contact_added_callback(p_point_A, p_point_B);
}

void BodyPairSW::contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B) {
	const Vector3 local_A = A->get_inv_transform().basis.xform(p_point_A);
	const Vector3 local_B = B->get_inv_transform().basis.xform(p_point_B - offset_B);

	int new_index = contact_count;
	ERR_FAIL_COND(new_index >= (MAX_CONTACTS + 1));

	Contact contact;
	contact.normal = (p_point_A - p_point_B).normalized();
	contact.local_A = local_A;
	contact.local_B = local_B;

	// A point close to a kept one, on both bodies, is the same contact: it keeps the
	// impulses so resting contact starts warm.
	const real_t recycle_radius_2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
	for (int i = 0; i < contact_count; i++) {
		const Contact &c = contacts[i];
		if (c.local_A.distance_squared_to(local_A) < recycle_radius_2 &&
				c.local_B.distance_squared_to(local_B) < recycle_radius_2) {
			contact.acc_normal_impulse = c.acc_normal_impulse;
			contact.acc_tangent_impulse = c.acc_tangent_impulse;
			contact.acc_bias_impulse = c.acc_bias_impulse;
			contact.acc_bias_impulse_center_of_mass = c.acc_bias_impulse_center_of_mass;
			new_index = i;
			break;
		}
	}

	if (new_index == MAX_CONTACTS) {
		// Full: the shallowest of the four and the new one gives way. The new point must be
		// deeper by more than the penetration the solver leaves alone: two faces flat on
		// each other clip to more than four points of about equal depth, and letting those
		// take turns would throw away the kept points' impulses every step, so that a
		// stack loses its warm start, sinks into itself and pushes its base into the floor.
		const real_t new_point_handicap = space->get_contact_max_allowed_penetration();
		int least_deep = -1;
		real_t min_depth = 1e10;
		for (int i = 0; i <= contact_count; i++) {
			const Contact &c = (i == contact_count) ? contact : contacts[i];
			const Vector3 global_A = A->get_transform().basis.xform(c.local_A);
			const Vector3 global_B = B->get_transform().basis.xform(c.local_B) + offset_B;
			real_t depth = c.normal.dot(global_A - global_B);
			if (i == contact_count) {
				depth -= new_point_handicap;
			}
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
	if (new_index == contact_count) {
		contact_count++;
	}
}

void BodyPairSW::validate_contacts() {
	const real_t max_separation = space->get_contact_max_separation();
	const real_t max_separation_2 = max_separation * max_separation;
	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		const Vector3 global_A = A->get_transform().basis.xform(c.local_A);
		const Vector3 global_B = B->get_transform().basis.xform(c.local_B) + offset_B;
		const real_t depth = c.normal.dot(global_A - global_B);
		if (depth < -max_separation || (global_B + c.normal * depth - global_A).length_squared() > max_separation_2) {
			// Drop it: the last one takes its place and this index is looked at again.
			if (i != contact_count - 1) {
				contacts[i] = contacts[contact_count - 1];
			}
			contact_count--;
			i--;
		}
	}
}

// A basis that turns and scales evenly: its columns at right angles and of one length.
static bool _is_even_placement(const Basis &p_basis) {
	const Vector3 x = p_basis.get_axis(0);
	const Vector3 y = p_basis.get_axis(1);
	const Vector3 z = p_basis.get_axis(2);
	const real_t scale = x.length_squared();
	const real_t tolerance = scale * 0.0001f;
	return Math::abs(y.length_squared() - scale) <= tolerance && Math::abs(z.length_squared() - scale) <= tolerance &&
			Math::abs(x.dot(y)) <= tolerance && Math::abs(y.dot(z)) <= tolerance && Math::abs(z.dot(x)) <= tolerance;
}

bool BodyPairSW::_test_ccd(real_t p_step, BodySW *p_A, int p_shape_A, const Transform &p_xform_A, BodySW *p_B, int p_shape_B,
		const Transform &p_xform_B) {
	const Vector3 motion = p_A->get_linear_velocity() * p_step;
	const double mlen = motion.length();
	if (mlen < 0.00001) {
		return false;
	}
	const Vector3 mnormal = motion / real_t(mlen);

	const ShapeSW *shape = p_A->get_shape(p_shape_A);
	const ShapeSW *other = p_B->get_shape(p_shape_B);
	real_t min = 0, max = 0;
	shape->project_range(mnormal, p_xform_A, min, max);

	// The point of the shape farthest along a world direction. The direction goes into the
	// shape's frame through the transposed basis, as d . (B p) = (B^T d) . p: right for
	// rotated, stretched and skewed shapes alike, where the inverse basis is right only for
	// rotations and uniform scales.
	auto support = [&](const Vector3 &p_direction) {
		Vector3 local = p_xform_A.basis.xform_inv(p_direction);
		local = local.length_squared() > 0 ? local.normalized() : Vector3();
		return p_xform_A.xform(shape->get_support(local));
	};
	// A ray from a point of the body over the step's motion (starting a little behind it,
	// so a point on the surface still hits): how far along the motion the point meets the
	// other, and the other's outward normal there.
	const Transform inv = p_xform_B.affine_inverse();
	auto cast = [&](const Vector3 &p_from, double &r_along, Vector3 &r_normal) {
		Vector3 hit_point, hit_normal;
		if (!other->intersect_segment(inv.xform(p_from - mnormal * real_t(mlen * 0.1)), inv.xform(p_from + motion), hit_point,
					hit_normal)) {
			return false;
		}
		r_along = double(mnormal.dot(p_xform_B.xform(hit_point) - p_from));
		// Normals go back through the inverse transposed basis.
		r_normal = inv.basis.xform_inv(hit_normal).normalized();
		return true;
	};

	// Rays from the point that leads the motion, from the centre and from the points that
	// lead towards the other's three face directions find the surface in the way. The
	// point that meets a surface first is the one that leads towards it: at a slant, that
	// is not the point that leads the motion, so the ray is cast again from the point
	// leading towards the surface met until that surface stays the same.
	double first = 0;
	Vector3 normal;
	bool hit = false;
	Vector3 starts[5] = { support(mnormal), p_xform_A.origin };
	for (int i = 0; i < 3; i++) {
		Vector3 face = inv.basis.xform_inv(Vector3(i == 0, i == 1, i == 2));
		face = face.length_squared() > 0 ? face.normalized() : mnormal;
		starts[2 + i] = support(face.dot(mnormal) < 0 ? -face : face);
	}
	for (const Vector3 &start : starts) {
		double along;
		Vector3 met;
		if (!cast(start, along, met)) {
			continue;
		}
		for (int round = 0; round < 4; round++) {
			double again;
			Vector3 met_again;
			if (mnormal.dot(met) >= 0 || !cast(support(-met), again, met_again) || again >= along) {
				break;
			}
			along = again;
			met = met_again;
		}
		if (!hit || along < first) {
			first = along;
			normal = met;
			hit = true;
		}
	}
	if (!hit) {
		return false;
	}

	// How deep the body would sink into the surface by the end of the step. The discrete
	// test pushes back a body that sank in by up to 30% of its own depth across the surface
	// when it sees the shape as it is: placed by a turn and an even scale. Under a stretch
	// or a skew the separating-axis routines take the shape's axes for its face normals and
	// a sphere for round, and may push a body that sank in out of the far side of a thin
	// wall: such a body is stopped before it sinks in further than the solver allows, or
	// than a tenth of its depth when that is less.
	const double sink = (mlen - first) * double(-mnormal.dot(normal));
	real_t across_min = 0, across_max = 0;
	shape->project_range(normal, p_xform_A, across_min, across_max);
	const double depth = double(across_max - across_min);
	const bool even = _is_even_placement(p_xform_A.basis);
	const double allowed_penetration = space->get_contact_max_allowed_penetration();
	const double allowed_sink = even ? depth * 0.3 : MIN(allowed_penetration, depth * 0.1);
	if (!(sink > allowed_sink)) {
		if (even && sink > allowed_penetration) {
			// Slow enough for the discrete test, but met by it only once sunk in: a body
			// that comes in corner first by a good part of its depth takes the push at that
			// corner, spins on it and swings its next corner in as deep, until its centre
			// passes a thin wall. Such a body is met at the time of impact instead: it steps
			// only to where it has sunk in by what the solver allows (the step cut short
			// through the bias velocity, which moves it this step alone), and its speed into
			// the surface turns back as the pair's bounce sends it, its speed along the
			// surface kept.
			const double cosine = -double(mnormal.dot(normal));
			const double travel = MAX(first + allowed_penetration / cosine, 0.0);
			const real_t bounce = CLAMP(p_A->get_bounce() + p_B->get_bounce(), real_t(0), real_t(1));
			const Vector3 v = p_A->get_linear_velocity();
			const real_t approach = normal.dot(v - p_B->get_linear_velocity());
			if (approach < 0) {
				p_A->set_linear_velocity(v - normal * (approach * (1 + bounce)));
			}
			const Vector3 moved = mnormal * real_t(travel / double(p_step));
			const Vector3 current = p_A->get_linear_velocity() + p_A->get_biased_linear_velocity();
			p_A->apply_bias_impulse(p_A->get_center_of_mass(), (moved - current) / p_A->get_inv_mass(), 0);
		}
		return false;
	}

	// Stopped just short of the surface; a hit behind the front stops the body where it is,
	// never sends it back.
	double newlen = first - double(max - min) * 0.01;
	if (newlen < 0) {
		newlen = 0;
	}
	p_A->set_linear_velocity(mnormal * real_t(newlen / double(p_step)));
	return true;
}

bool BodyPairSW::setup(real_t p_step) {
	if ((!(A->get_collision_mask() & B->get_collision_layer()) && !(A->get_collision_layer() & B->get_collision_mask())) ||
			A->has_collision_exception(B->get_self()) || B->has_collision_exception(A->get_self()) ||
			(is_static_or_kinematic(A) && is_static_or_kinematic(B) && !A->can_report_contacts() &&
					!B->can_report_contacts())) {
		collided = false;
		return false;
	}
	if (A->is_shape_set_as_disabled(shape_A) || B->is_shape_set_as_disabled(shape_B)) {
		collided = false;
		return false;
	}

	offset_B = B->get_transform().origin - A->get_transform().origin;
	validate_contacts();

	const Vector3 offset_A = A->get_transform().origin;
	const Transform xform_Au = Transform(A->get_transform().basis, Vector3());
	const Transform xform_A = xform_Au * A->get_shape_transform(shape_A);
	const Transform xform_Bu = Transform(B->get_transform().basis, B->get_transform().origin - offset_A);
	const Transform xform_B = xform_Bu * B->get_shape_transform(shape_B);

	ShapeSW *shape_A_ptr = A->get_shape(shape_A);
	ShapeSW *shape_B_ptr = B->get_shape(shape_B);

	collided = CollisionSolverSW::solve_static(shape_A_ptr, xform_A, shape_B_ptr, xform_B, _contact_added_callback, this,
			&sep_axis, 0);

	if (!collided) {
		if (A->is_continuous_collision_detection_enabled() && is_rigid_or_character(A)) {
			if (is_rigid_or_character(B)) {
				return false;
			}
			_test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B);
		}
		if (B->is_continuous_collision_detection_enabled() && is_rigid_or_character(B) && is_static_or_kinematic(A)) {
			_test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A);
		}
		return false;
	}

	const real_t bias_A = shape_A_ptr->get_custom_bias();
	const real_t bias_B = shape_B_ptr->get_custom_bias();
	real_t bias = 0.3;
	if (bias_A != 0 && bias_B != 0) {
		bias = (bias_A + bias_B) * 0.5;
	} else if (bias_A != 0) {
		bias = bias_A;
	} else if (bias_B != 0) {
		bias = bias_B;
	}

	const real_t inv_dt = 1.0 / p_step;
	const real_t max_penetration = space->get_contact_max_allowed_penetration();
	const real_t combined_bounce = CLAMP(A->get_bounce() + B->get_bounce(), real_t(0), real_t(1));
	// Neither body takes an impulse (a kinematic body reporting on a static one): the
	// contacts are reported, and nothing is solved.
	const bool solvable = A->get_inv_mass() + B->get_inv_mass() > 0;

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		c.active = false;

		const Vector3 global_A = xform_Au.basis.xform(c.local_A);
		const Vector3 global_B = xform_Bu.basis.xform(c.local_B) + xform_Bu.origin;
		const real_t depth = c.normal.dot(global_A - global_B);
		if (depth <= 0) {
			continue;
		}

		c.active = true;
		c.rA = global_A - A->get_center_of_mass();
		c.rB = global_B - B->get_center_of_mass() - offset_B;

		if (A->can_report_contacts()) {
			const Vector3 crA = A->get_angular_velocity().cross(c.rA) + A->get_linear_velocity();
			A->add_contact(global_A, -c.normal, depth, shape_A, global_B, shape_B, B->get_instance_id(), B->get_self(), crA);
		}
		if (B->can_report_contacts()) {
			const Vector3 crB = B->get_angular_velocity().cross(c.rB) + B->get_linear_velocity();
			B->add_contact(global_B, c.normal, depth, shape_B, global_A, shape_A, A->get_instance_id(), A->get_self(), crB);
		}

		if (!solvable) {
			c.active = false;
			c.depth = depth;
			continue;
		}

		const Vector3 inertia_A = A->get_inv_inertia_tensor().xform(c.rA.cross(c.normal)).cross(c.rA);
		const Vector3 inertia_B = B->get_inv_inertia_tensor().xform(c.rB.cross(c.normal)).cross(c.rB);
		const real_t kNormal = A->get_inv_mass() + B->get_inv_mass() + c.normal.dot(inertia_A) + c.normal.dot(inertia_B);
		c.mass_normal = 1.0f / kNormal;

		c.bias = -bias * inv_dt * MIN(real_t(0), max_penetration - depth);
		c.depth = depth;

		const Vector3 j_vec = c.normal * c.acc_normal_impulse + c.acc_tangent_impulse;
		A->apply_impulse(c.rA + A->get_center_of_mass(), -j_vec);
		B->apply_impulse(c.rB + B->get_center_of_mass(), j_vec);
		c.acc_bias_impulse = 0;
		c.acc_bias_impulse_center_of_mass = 0;

		c.bounce = combined_bounce;
		if (c.bounce != 0) {
			const Vector3 crA = A->get_angular_velocity().cross(c.rA);
			const Vector3 crB = B->get_angular_velocity().cross(c.rB);
			const Vector3 dv = B->get_linear_velocity() + crB - A->get_linear_velocity() - crA;
			c.bounce = c.bounce * dv.dot(c.normal);
		}
	}

	return true;
}

void BodyPairSW::solve(real_t p_step) {
	if (!collided) {
		return;
	}
	const real_t max_bias_av = real_t(MAX_BIAS_ROTATION / double(p_step));
	const real_t max_bias_turn = real_t(MAX_BIAS_TURN / double(p_step));
	// Resting contact lies within about the allowed penetration: its corrections keep the
	// per-impulse bound alone, so a resting pile still levels and settles as before.
	const real_t deep = 2 * space->get_contact_max_allowed_penetration();

	for (int i = 0; i < contact_count; i++) {
		Contact &c = contacts[i];
		if (!c.active) {
			continue;
		}
		c.active = false;

		// Position correction, on the bias velocities only.
		Vector3 crbA = A->get_biased_angular_velocity().cross(c.rA);
		Vector3 crbB = B->get_biased_angular_velocity().cross(c.rB);
		Vector3 dbv = B->get_biased_linear_velocity() + crbB - A->get_biased_linear_velocity() - crbA;
		real_t vbn = dbv.dot(c.normal);
		if (Math::abs(double(c.bias - vbn)) > MIN_VELOCITY) {
			const real_t jbn = (c.bias - vbn) * c.mass_normal;
			const real_t jbnOld = c.acc_bias_impulse;
			c.acc_bias_impulse = MAX(jbnOld + jbn, real_t(0));
			const Vector3 jb = c.normal * (c.acc_bias_impulse - jbnOld);
			const real_t turn = c.depth > deep ? max_bias_turn : real_t(-1);
			A->apply_bias_impulse(c.rA + A->get_center_of_mass(), -jb, max_bias_av, turn);
			B->apply_bias_impulse(c.rB + B->get_center_of_mass(), jb, max_bias_av, turn);

			crbA = A->get_biased_angular_velocity().cross(c.rA);
			crbB = B->get_biased_angular_velocity().cross(c.rB);
			dbv = B->get_biased_linear_velocity() + crbB - A->get_biased_linear_velocity() - crbA;
			vbn = dbv.dot(c.normal);
			if (Math::abs(double(c.bias - vbn)) > MIN_VELOCITY) {
				const real_t jbn_com = (c.bias - vbn) / (A->get_inv_mass() + B->get_inv_mass());
				const real_t jbnOld_com = c.acc_bias_impulse_center_of_mass;
				c.acc_bias_impulse_center_of_mass = MAX(jbnOld_com + jbn_com, real_t(0));
				const Vector3 jb_com = c.normal * (c.acc_bias_impulse_center_of_mass - jbnOld_com);
				A->apply_bias_impulse(A->get_center_of_mass(), -jb_com, 0);
				B->apply_bias_impulse(B->get_center_of_mass(), jb_com, 0);
			}
			c.active = true;
		}

		// Normal impulse, with restitution.
		Vector3 crA = A->get_angular_velocity().cross(c.rA);
		Vector3 crB = B->get_angular_velocity().cross(c.rB);
		Vector3 dv = B->get_linear_velocity() + crB - A->get_linear_velocity() - crA;
		const real_t vn = dv.dot(c.normal);
		if (Math::abs(double(vn)) > MIN_VELOCITY) {
			const real_t jn = -(c.bounce + vn) * c.mass_normal;
			const real_t jnOld = c.acc_normal_impulse;
			c.acc_normal_impulse = MAX(jnOld + jn, real_t(0));
			const Vector3 j = c.normal * (c.acc_normal_impulse - jnOld);
			A->apply_impulse(c.rA + A->get_center_of_mass(), -j);
			B->apply_impulse(c.rB + B->get_center_of_mass(), j);
			c.active = true;
		}

		// Friction, inside the cone the normal impulse allows.
		crA = A->get_angular_velocity().cross(c.rA);
		crB = B->get_angular_velocity().cross(c.rB);
		dv = B->get_linear_velocity() + crB - A->get_linear_velocity() - crA;
		Vector3 tv = dv - c.normal * c.normal.dot(dv);
		const real_t tvl = tv.length();
		if (double(tvl) > MIN_VELOCITY) {
			tv /= tvl;
			const Vector3 temp1 = A->get_inv_inertia_tensor().xform(c.rA.cross(tv));
			const Vector3 temp2 = B->get_inv_inertia_tensor().xform(c.rB.cross(tv));
			const real_t t = -tvl / (A->get_inv_mass() + B->get_inv_mass() + tv.dot(temp1.cross(c.rA) + temp2.cross(c.rB)));

			const Vector3 jtOld = c.acc_tangent_impulse;
			c.acc_tangent_impulse += tv * t;
			const real_t tangent_length = c.acc_tangent_impulse.length();
			const real_t friction = Math::abs(MIN(A->get_friction(), B->get_friction()));
			const real_t limit = friction * c.acc_normal_impulse;
			if (double(tangent_length) > FRICTION_EPSILON && tangent_length > limit) {
				c.acc_tangent_impulse *= limit / tangent_length;
			}
			const Vector3 jt = c.acc_tangent_impulse - jtOld;
			A->apply_impulse(c.rA + A->get_center_of_mass(), -jt);
			B->apply_impulse(c.rB + B->get_center_of_mass(), jt);
			c.active = true;
		}
	}
}

BodyPairSW::BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B) :
		ConstraintSW(_arr, 2) {
	A = p_A;
	B = p_B;
	_arr[0] = p_A;
	_arr[1] = p_B;
	shape_A = p_shape_A;
	shape_B = p_shape_B;
	space = A->get_space();
	set_order_key_pair(ConstraintOrderKey::KIND_BODY_PAIR, p_A->get_creation_serial(), p_shape_A, p_B->get_creation_serial(),
			p_shape_B);
	A->add_constraint(this, 0);
	B->add_constraint(this, 1);
}

BodyPairSW::~BodyPairSW() {
	A->remove_constraint(this);
	B->remove_constraint(this);
}
