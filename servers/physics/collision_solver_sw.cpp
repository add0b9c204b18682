/*
 * Routes a pair of shapes, by their types, to a contact test or a distance query. solve_static
 * puts the pair in type order and passes it to the plane, ray or concave test or to the
 * separating-axis code, with a swap flag that keeps each reported point on the caller's side.
 * solve_distance keeps the caller's order and uses a plane projection or GJK. For a concave shape
 * both build a box in its frame, let cull pick faces, and gather the per-face results in a
 * ConcaveCullContext. The answers have opposite senses: true means touching from solve_static,
 * apart from solve_distance.
 */
#include "servers/physics/collision_solver_sw.h"

#include <cmath>

#include "core/error_macros.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

namespace {

// The local plane of a plane shape placed in the world: unit normal and distance.
void world_plane(const PlaneShapeSW *p_plane, const Transform &p_transform, Vector3 &r_normal, real_t &r_d) {
	// Two points are transformed rather than the normal alone, so the distance follows scale and
	// translation too. With normal (0,1,0), d = 2 and a transform that scales by 2 and lifts by 3,
	// they land at y = 7 and y = 9: the normal is (0,1,0) and the distance 7.
	const Plane p = p_plane->get_plane();
	const Vector3 point = p_transform.xform(p.normal * p.d);
	const Vector3 point_dir = p_transform.xform(p.normal * p.d + p.normal);
	r_normal = (point_dir - point).normalized();
	r_d = r_normal.dot(point);
}

// A disk support (centre and two radius ends) as three points of its rim, 120 degrees apart.
void circle_to_rim(Vector3 *r_supports) {
	static const real_t circle_cos[3] = { 1.0f, -0.5f, -0.5f };
	static const real_t circle_sin[3] = { 0.0f, 0.8660254f, -0.8660254f };
	// Copied out first, because the loop overwrites the entries these come from. A unit disk at
	// the origin with its ends on x and z gives (1,0,0), (-0.5,0,0.866) and (-0.5,0,-0.866).
	const Vector3 c = r_supports[0];
	const Vector3 u = r_supports[1] - c;
	const Vector3 v = r_supports[2] - c;
	for (int i = 0; i < 3; i++) {
		r_supports[i] = c + u * circle_cos[i] + v * circle_sin[i];
	}
}

} // namespace

// The first shape must be a plane, as the cast is unchecked. Each support of the other shape is
// judged on its own, so one call can report several contacts.
bool CollisionSolverSW::solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap) {
	const PlaneShapeSW *plane = static_cast<const PlaneShapeSW *>(p_shape_A);
	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
		return false;
	}
	Vector3 n;
	real_t d;
	world_plane(plane, p_transform_A, n, d);

	static const int max_supports = 16;
	Vector3 supports[max_supports];
	int support_count = 0;
	SupportKind support_type = SUPPORT_POINT;
	// -n is turned into B's frame to ask for the feature that reaches deepest towards the plane.
	// The supports come back in local space, and a count of 0 leaves the answer false.
	p_shape_B->get_supports(p_transform_B.basis.xform_inv(-n).normalized(), max_supports, supports, support_count, support_type);
	if (support_count > 0 && support_type == SUPPORT_CIRCLE) {
		ERR_FAIL_COND_V_AT("servers/physics/collision_solver_sw", __LINE__, support_count != 3, false);
		circle_to_rim(supports);
	}

	bool found = false;
	for (int i = 0; i < support_count; i++) {
		supports[i] = p_transform_B.xform(supports[i]);
		const real_t dist = n.dot(supports[i]) - d;
		if (!(dist >= 0)) {
			// Below the plane, or not a number: a contact either way rather than a pass-through.
			found = true;
			if (p_result_callback) {
				// Below the plane dist is negative, so this lifts the support to the surface: with
				// n along y, d = 5 and a support at y = 4.8, dist is -0.2 and the result is at y =
				// 5.
				const Vector3 on_plane = supports[i] - n * dist;
				if (p_swap) {
					p_result_callback(supports[i], on_plane, p_userdata);
				} else {
					p_result_callback(on_plane, supports[i], p_userdata);
				}
			}
		}
	}
	return found;
}

bool CollisionSolverSW::solve_static_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap) {
	const RayShapeSW *ray = static_cast<const RayShapeSW *>(p_shape_A);
	const Vector3 from = p_transform_A.origin;
	// The axis is not normalized, so scale stretches the ray: an axis of length 2 and a ray length
	// of 1.5 reach 3 units.
	const Vector3 to = from + p_transform_A.basis.get_axis(2) * ray->get_length();
	const Transform inv = p_transform_B.affine_inverse();

	Vector3 point, normal;
	if (!p_shape_B->intersect_segment(inv.xform(from), inv.xform(to), point, normal)) {
		return false;
	}
	Vector3 hit = p_transform_B.xform(point);
	if (ray->get_slips_on_slope()) {
		// Pushed out along the surface normal rather than back along the ray.
		const Vector3 world_normal = inv.basis.xform_inv(normal).normalized();
		// The offset keeps the length by which the tip passed the surface. A ray 2 long that hits
		// at 1.5 gets a point 0.5 from its tip along the normal, which is no longer the true
		// intersection.
		hit = to + world_normal * (hit - to).length();
	}
	if (p_result_callback) {
		if (p_swap) {
			p_result_callback(hit, to, p_userdata);
		} else {
			p_result_callback(to, hit, p_userdata);
		}
	}
	return true;
}

// Runs for each face that cull picks. The axis cache argument is null, so no separating axis
// carries over from one face to the next.
void CollisionSolverSW::concave_static_callback(void *p_userdata, ShapeSW *p_convex) {
	ConcaveCullContext &cinfo = *static_cast<ConcaveCullContext *>(p_userdata);
	cinfo.face_count++;
	// Every face counts: no early stop, so each one reports its contacts.
	if (sat_calculate_penetration(cinfo.shape_A, *cinfo.transform_A, p_convex, *cinfo.transform_B, cinfo.callback, cinfo.userdata,
				cinfo.swap, nullptr, cinfo.margin_A, cinfo.margin_B)) {
		cinfo.collision_count++;
		cinfo.collided = true;
	}
}

bool CollisionSolverSW::solve_static_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap, real_t p_margin) {
	const ConcaveShapeSW *concave_B = static_cast<const ConcaveShapeSW *>(p_shape_B);
	ConcaveCullContext cinfo;
	cinfo.transform_A = &p_transform_A;
	cinfo.shape_A = p_shape_A;
	cinfo.transform_B = &p_transform_B;
	cinfo.callback = p_result_callback;
	cinfo.userdata = p_userdata;
	cinfo.swap = p_swap;
	cinfo.margin_A = p_margin;

	// Only the origin becomes relative to B. The basis stays in world space, and projecting on B's
	// axes below undoes B's rotation and scale.
	Transform rel_transform = p_transform_A;
	rel_transform.origin -= p_transform_B.origin;

	// The convex shape's box in the concave shape's frame.
	AABB local_aabb;
	for (int i = 0; i < 3; i++) {
		const Vector3 axis(p_transform_B.basis.get_axis(i));
		// Dividing by the length once gives a unit axis, and scaling the projected range by it
		// again gives local units. For an axis of length 2, a range of 4 to 10 and a margin of 1,
		// the box starts at 3 * 0.5 = 1.5 and has size 5.5 - 1.5 = 4. B's axes must not have zero
		// length.
		const real_t axis_scale = 1.0f / axis.length();
		const Vector3 axis_dir = axis * axis_scale;
		real_t smin = 0, smax = 0;
		p_shape_A->project_range(axis_dir, rel_transform, smin, smax);
		local_aabb.position[i] = (smin - p_margin) * axis_scale;
		local_aabb.size[i] = (smax + p_margin) * axis_scale - local_aabb.position[i];
	}
	// The context lives on this stack frame and is read right after, so the callback must not be
	// kept beyond this call.
	concave_B->cull(local_aabb, concave_static_callback, &cinfo);
	return cinfo.collided;
}

bool CollisionSolverSW::solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, Vector3 *r_sep_axis, real_t p_margin) {
	PhysicsServer::ShapeType type_A = p_shape_A->get_type();
	PhysicsServer::ShapeType type_B = p_shape_B->get_type();
	bool concave_A = p_shape_A->is_concave();
	bool concave_B = p_shape_B->is_concave();
	const SatShapeKinds kinds = { type_A, concave_A, type_B, concave_B }; // Before the exchange, for the dispatcher.
	bool swap = false;
	// The plane and ray checks below look only at the smaller type, so they rely on plane and then
	// ray coming first in the enum. Only types and concave flags are exchanged here; the shapes
	// and transforms are picked to match just after.
	if (type_A > type_B) {
		SWAP(type_A, type_B);
		SWAP(concave_A, concave_B);
		swap = true;
	}
	// The low shape has the smaller type; on a tie it is A.
	const ShapeSW *low = swap ? p_shape_B : p_shape_A;
	const Transform &low_transform = swap ? p_transform_B : p_transform_A;
	const ShapeSW *high = swap ? p_shape_A : p_shape_B;
	const Transform &high_transform = swap ? p_transform_A : p_transform_B;

	if (type_A == PhysicsServer::SHAPE_PLANE) {
		if (type_B == PhysicsServer::SHAPE_PLANE || type_B == PhysicsServer::SHAPE_RAY) {
			return false;
		}
		// Neither p_margin nor r_sep_axis is passed to the plane and ray tests.
		return solve_static_plane(low, low_transform, high, high_transform, p_result_callback, p_userdata, swap);
	}
	if (type_A == PhysicsServer::SHAPE_RAY) {
		if (type_B == PhysicsServer::SHAPE_RAY) {
			return false;
		}
		return solve_static_ray(low, low_transform, high, high_transform, p_result_callback, p_userdata, swap);
	}
	if (concave_B) {
		if (concave_A) {
			return false;
		}
		return solve_static_concave(low, low_transform, high, high_transform, p_result_callback, p_userdata, swap, p_margin);
	}
	// As the types are in order, a lower bound on one and an upper bound on the other confine both
	// to the range.
	if (!concave_A && type_A >= PhysicsServer::SHAPE_SPHERE && type_B <= PhysicsServer::SHAPE_CYLINDER) {
		// The margin stays with the caller's A, as below.
		return sat_penetration_of_solids(low, low_transform, type_A, high, high_transform, type_B, p_result_callback, p_userdata, swap,
				r_sep_axis, swap ? 0 : p_margin, swap ? p_margin : 0);
	}
	// The shapes go in the caller's order here, so swap is false and kinds must hold the types as
	// they were before the exchange.
	return sat_calculate_penetration(kinds, p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false,
			r_sep_axis, p_margin, 0);
}

bool CollisionSolverSW::solve_distance_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B) {
	const PlaneShapeSW *plane = static_cast<const PlaneShapeSW *>(p_shape_B);
	Vector3 n;
	real_t d;
	world_plane(plane, p_transform_B, n, d);

	static const int max_supports = 16;
	Vector3 supports[max_supports];
	int support_count = 0;
	SupportKind support_type = SUPPORT_POINT;
	const Vector3 dir = p_transform_A.basis.xform_inv(-n).normalized();
	p_shape_A->get_supports(dir, max_supports, supports, support_count, support_type);
	if (support_count == 0) {
		// A shape that offers no feature (a cast's motion shape) still has its deepest point.
		supports[0] = p_shape_A->get_support(dir);
		support_count = 1;
		support_type = SUPPORT_POINT;
	}
	if (support_type == SUPPORT_CIRCLE) {
		// A bad feature answers nothing; "apart" would let a cast pass through the plane.
		ERR_FAIL_COND_V_AT("servers/physics/collision_solver_sw", __LINE__, support_count != 3, false);
		circle_to_rim(supports);
	}

	bool collided = false;
	Vector3 closest;
	real_t closest_d = 0;
	for (int i = 0; i < support_count; i++) {
		const Vector3 p = p_transform_A.xform(supports[i]);
		const real_t dist = n.dot(p) - d;
		// Keeps the smallest signed distance: of 0.3, 0.1 and 0.4 the second support wins.
		if (i == 0 || dist < closest_d) {
			closest = p;
			closest_d = dist;
			// Testing only new minimums is enough, since the first support at or below 0 is lower
			// than the positive ones before it. Exact contact counts as touching here, whereas
			// solve_static_plane reports nothing at 0.
			if (dist <= 0) {
				collided = true;
			}
		}
	}
	// Both points are written on overlap too; the first is then the deepest support.
	r_point_A = closest;
	r_point_B = closest - n * (n.dot(closest) - d);
	return !collided;
}

void CollisionSolverSW::concave_distance_callback(void *p_userdata, ShapeSW *p_convex) {
	ConcaveCullContext &cinfo = *static_cast<ConcaveCullContext *>(p_userdata);
	cinfo.face_count++;
	// The first overlapping face settles the answer.
	if (cinfo.collided) {
		return;
	}
	DistanceResult res;
	// False covers a failed GJK search as well as overlap, so a face that cannot be measured
	// counts as touching.
	if (!gjk_distance(cinfo.shape_A, *cinfo.transform_A, p_convex, *cinfo.transform_B,
				cinfo.transform_B->origin - cinfo.transform_A->origin, res)) {
		cinfo.collided = true;
		return;
	}
	// Without the tested flag the first face would be compared with the initial points, which
	// coincide, and no pair could ever be nearer.
	if (!cinfo.tested || cinfo.closest_B.distance_squared_to(cinfo.closest_A) > res.witness_B.distance_squared_to(res.witness_A)) {
		cinfo.closest_A = res.witness_A;
		cinfo.closest_B = res.witness_B;
		cinfo.tested = true;
	}
	cinfo.collision_count++;
}

bool CollisionSolverSW::solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B, const AABB &p_concave_hint) {
	// This false reads like an overlap to the caller, and the output points are left untouched.
	if (p_shape_A->is_concave()) {
		return false;
	}

	if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
		if (p_shape_A->get_type() == PhysicsServer::SHAPE_PLANE) {
			r_point_A = Vector3();
			r_point_B = Vector3();
			return true;
		}
		return solve_distance_plane(p_shape_A, p_transform_A, p_shape_B, p_transform_B, r_point_A, r_point_B);
	}

	if (p_shape_B->is_concave()) {
		const ConcaveShapeSW *concave_B = static_cast<const ConcaveShapeSW *>(p_shape_B);
		ConcaveCullContext cinfo;
		cinfo.transform_A = &p_transform_A;
		cinfo.shape_A = p_shape_A;
		cinfo.transform_B = &p_transform_B;

		Transform rel_transform = p_transform_A;
		rel_transform.origin -= p_transform_B.origin;

		const bool use_cc_hint = p_concave_hint != AABB();
		AABB cc_hint_aabb;
		if (use_cc_hint) {
			cc_hint_aabb = p_concave_hint;
			// Shifted by B's origin just as rel_transform is, so both ways of getting the range
			// below share one frame.
			cc_hint_aabb.position -= p_transform_B.origin;
		}

		// A's box in B's local frame.
		AABB local_aabb;
		for (int i = 0; i < 3; i++) {
			const Vector3 axis(p_transform_B.basis.get_axis(i));
			const real_t axis_scale = 1.0f / axis.length();
			const Vector3 axis_dir = axis * axis_scale;
			real_t smin, smax;
			if (use_cc_hint) {
				// The hint replaces A's own box, so faces outside it are not measured. Its range
				// is the projected centre plus or minus the projected half sizes: size (2,4,6) on
				// axis (0.6,0.8,0) gives a reach of 0.6 + 1.6 = 2.2.
				const Vector3 centre = cc_hint_aabb.position + cc_hint_aabb.size * 0.5f;
				const real_t reach = std::fabs(axis_dir.x) * cc_hint_aabb.size.x * 0.5f +
						std::fabs(axis_dir.y) * cc_hint_aabb.size.y * 0.5f + std::fabs(axis_dir.z) * cc_hint_aabb.size.z * 0.5f;
				smin = axis_dir.dot(centre) - reach;
				smax = axis_dir.dot(centre) + reach;
			} else {
				p_shape_A->project_range(axis_dir, rel_transform, smin, smax);
			}
			local_aabb.position[i] = smin * axis_scale;
			local_aabb.size[i] = smax * axis_scale - smin * axis_scale;
		}

		concave_B->cull(local_aabb, concave_distance_callback, &cinfo);
		if (cinfo.collided) {
			return false;
		}
		// When cull hands over no face, the answer is still apart and these points hold their
		// initial values.
		r_point_A = cinfo.closest_A;
		r_point_B = cinfo.closest_B;
		return true;
	}

	DistanceResult res;
	// The offset between origins only seeds the search; if the origins coincide, GJK starts along
	// x instead. On false the output points are not written.
	if (!gjk_distance(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_transform_B.origin - p_transform_A.origin, res)) {
		return false;
	}
	r_point_A = res.witness_A;
	r_point_B = res.witness_B;
	return true;
}
