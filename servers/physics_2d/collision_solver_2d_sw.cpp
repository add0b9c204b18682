/*
 * Finds the contacts of two placed shapes by sorting them by type and sending the pair down one of
 * four paths. solve hands the lower type on as the first shape together with a swap flag, which
 * the callbacks use to restore the caller's order. A concave shape comes second and is culled to
 * the pieces near the other one, and concave_callback runs the separating-axis test on them. With
 * a null callback the query only answers yes or no.
 */
#include "servers/physics_2d/collision_solver_2d_sw.h"

#include "servers/physics_2d/shape_2d_sw.h"

bool CollisionSolver2DSW::solve_static_line(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, CallbackResult p_result_callback, void *p_userdata,
		bool p_swap_result) {
	const LineShape2DSW *line = static_cast<const LineShape2DSW *>(p_shape_A);
	if (p_shape_B->get_type() == Physics2DServer::SHAPE_LINE) {
		return false;
	}

	Vector2 n = p_transform_A.basis_xform(line->get_normal()).normalized();
	Vector2 p = p_transform_A.xform(line->get_normal() * line->get_d());
	real_t d = n.dot(p);

	Vector2 supports[2];
	int support_count;
	// The direction has to be in B's own frame and point against the normal, since the points
	// furthest behind the line are wanted. supports has room for two, so get_supports must not
	// return more.
	p_shape_B->get_supports(p_transform_B.affine_inverse().basis_xform(-n).normalized(), supports, support_count);

	bool found = false;
	for (int i = 0; i < support_count; i++) {
		supports[i] = p_transform_B.xform(supports[i]);
		real_t pd = n.dot(supports[i]);
		// A point exactly on the line does not count. With n (0, 1), d 0 and a support at (3, -2),
		// pd is -2 and support_A becomes (3, -2) - (0, 1) * -2 = (3, 0), the foot of the point on
		// the line.
		if (pd >= d) {
			continue;
		}
		found = true;
		Vector2 support_A = supports[i] - n * (pd - d);
		if (p_result_callback) {
			if (p_swap_result) {
				p_result_callback(supports[i], support_A, p_userdata);
			} else {
				p_result_callback(support_A, supports[i], p_userdata);
			}
		}
	}
	return found;
}

bool CollisionSolver2DSW::solve_raycast(const Shape2DSW *p_shape_A, const Vector2 &p_motion_A, const Transform2D &p_transform_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, CallbackResult p_result_callback, void *p_userdata,
		bool p_swap_result, Vector2 *sep_axis) {
	const RayShape2DSW *ray = static_cast<const RayShape2DSW *>(p_shape_A);
	if (p_shape_B->get_type() == Physics2DServer::SHAPE_RAY) {
		return false;
	}

	Vector2 from = p_transform_A.get_origin();
	Vector2 to = from + p_transform_A[1] * ray->get_length();
	if (p_motion_A != Vector2()) {
		// A moving ray reaches as far ahead as the motion carries it, never shorter.
		Vector2 normal = (to - from).normalized();
		// A ray of length 10 along (0, 1) with motion (3, 4) reaches 14; with motion (0, -4) the
		// dot product is negative and it stays at 10.
		real_t ahead = MAX(normal.dot(p_motion_A), real_t(0));
		to += normal * ahead;
	}
	// Taken in world space, before the tip is carried into B's frame for the intersection.
	Vector2 support_A = to;

	Transform2D invb = p_transform_B.affine_inverse();
	from = invb.xform(from);
	to = invb.xform(to);

	Vector2 p, n;
	if (!p_shape_B->intersect_segment(from, to, p, n)) {
		if (sep_axis) {
			*sep_axis = p_transform_A[1].normalized();
		}
		return false;
	}

	Vector2 support_B = p_transform_B.xform(p);
	if (ray->get_slips_on_slope()) {
		// basis_xform_inv multiplies by the transpose, so on the inverse it gives the inverse
		// transpose, which keeps the normal square to the surface under uneven scale. support_B
		// then lies along that normal at the old distance: a tip 5 past the hit still reports a
		// depth of 5.
		Vector2 global_n = invb.basis_xform_inv(n).normalized();
		support_B = support_A + global_n * (support_B - support_A).length();
	}

	if (p_result_callback) {
		if (p_swap_result) {
			p_result_callback(support_B, support_A, p_userdata);
		} else {
			p_result_callback(support_A, support_B, p_userdata);
		}
	}
	return true;
}

namespace {

// Lives on solve_concave's stack and points at the caller's transforms, so cull has to finish its
// callbacks before it returns.
struct ConcaveCollisionInfo2D {
	const Transform2D *transform_A;
	const Shape2DSW *shape_A;
	const Transform2D *transform_B;
	Vector2 motion_A;
	Vector2 motion_B;
	real_t margin_A;
	real_t margin_B;
	CollisionSolver2DSW::CallbackResult result_callback;
	void *userdata;
	bool swap_result;
	bool collided;
	Vector2 *sep_axis;
};

} // namespace

void CollisionSolver2DSW::concave_callback(void *p_userdata, Shape2DSW *p_convex) {
	ConcaveCollisionInfo2D &cinfo = *static_cast<ConcaveCollisionInfo2D *>(p_userdata);
	// A question without contacts is answered by the first touching segment.
	if (!cinfo.result_callback && cinfo.collided) {
		return;
	}
	bool collided = sat_2d_calculate_penetration(cinfo.shape_A, *cinfo.transform_A, cinfo.motion_A, p_convex,
			*cinfo.transform_B, cinfo.motion_B, cinfo.result_callback, cinfo.userdata, cinfo.swap_result, cinfo.sep_axis,
			cinfo.margin_A, cinfo.margin_B);
	if (collided) {
		// Set but never cleared here, so a later piece that misses cannot undo an earlier hit.
		cinfo.collided = true;
	}
}

bool CollisionSolver2DSW::solve_concave(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
		CallbackResult p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *sep_axis, real_t p_margin_A,
		real_t p_margin_B) {
	(void)p_motion_B;
	const ConcaveShape2DSW *concave_B = static_cast<const ConcaveShape2DSW *>(p_shape_B);

	ConcaveCollisionInfo2D cinfo;
	cinfo.transform_A = &p_transform_A;
	cinfo.shape_A = p_shape_A;
	cinfo.transform_B = &p_transform_B;
	cinfo.motion_A = p_motion_A;
	cinfo.motion_B = Vector2();
	cinfo.margin_A = p_margin_A;
	cinfo.margin_B = p_margin_B;
	cinfo.result_callback = p_result_callback;
	cinfo.userdata = p_userdata;
	cinfo.swap_result = p_swap_result;
	cinfo.collided = false;
	cinfo.sep_axis = sep_axis;

	// The convex shape's extent in the concave shape's frame, over its whole path: a
	// rectangle of the start alone lets a cast pass through walls it crosses. The margins
	// widen it too, or contacts within them would never be tested.
	Transform2D rel_transform = p_transform_A;
	rel_transform.elements[2] -= p_transform_B.get_origin();
	Transform2D moved_transform = rel_transform;
	moved_transform.elements[2] += p_motion_A;
	real_t margin = p_margin_A + p_margin_B;

	Rect2 local_aabb;
	for (int i = 0; i < 2; i++) {
		Vector2 axis(p_transform_B.elements[i]);
		real_t axis_scale = 1.0f / axis.length();
		axis *= axis_scale;

		real_t smin, smax;
		p_shape_A->project_range(axis, rel_transform, smin, smax);
		if (p_motion_A != Vector2()) {
			real_t mmin, mmax;
			p_shape_A->project_range(axis, moved_transform, mmin, mmax);
			smin = MIN(smin, mmin);
			smax = MAX(smax, mmax);
		}
		// Margins are in world units, so they go on before the scaling. With a column of length 2,
		// a range of 10 to 30 and a margin of 1 give 9 to 31, then 4.5 to 15.5 in B's frame, a
		// size of 11.
		smin -= margin;
		smax += margin;
		smin *= axis_scale;
		smax *= axis_scale;

		local_aabb.position[i] = smin;
		local_aabb.size[i] = smax - smin;
	}

	concave_B->cull(local_aabb, concave_callback, &cinfo);
	return cinfo.collided;
}

bool CollisionSolver2DSW::solve(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
		CallbackResult p_result_callback, void *p_userdata, Vector2 *sep_axis, real_t p_margin_A) {
	Physics2DServer::ShapeType type_A = p_shape_A->get_type();
	Physics2DServer::ShapeType type_B = p_shape_B->get_type();
	bool concave_A = p_shape_A->is_concave();
	bool concave_B = p_shape_B->is_concave();
	real_t margin_A = p_margin_A, margin_B = 0;

	bool swap = false;
	// The branches below rest on the order of ShapeType: SHAPE_LINE lowest, then SHAPE_RAY,
	// concave above convex. For a circle as A and a line as B, first becomes the line and swap is
	// true. Each margin moves with its shape.
	if (type_A > type_B) {
		SWAP(type_A, type_B);
		SWAP(concave_A, concave_B);
		SWAP(margin_A, margin_B);
		swap = true;
	}
	// The shapes in type order, each with its own placement.
	const Shape2DSW *first = swap ? p_shape_B : p_shape_A;
	const Shape2DSW *second = swap ? p_shape_A : p_shape_B;
	const Transform2D &first_xform = swap ? p_transform_B : p_transform_A;
	const Transform2D &second_xform = swap ? p_transform_A : p_transform_B;
	const Vector2 &first_motion = swap ? p_motion_B : p_motion_A;
	const Vector2 &second_motion = swap ? p_motion_A : p_motion_B;

	if (type_A == Physics2DServer::SHAPE_LINE) {
		if (type_B == Physics2DServer::SHAPE_LINE || type_B == Physics2DServer::SHAPE_RAY) {
			return false;
		}
		return solve_static_line(first, first_xform, second, second_xform, p_result_callback, p_userdata, swap);
	}
	if (type_A == Physics2DServer::SHAPE_RAY) {
		if (type_B == Physics2DServer::SHAPE_RAY) {
			return false;
		}
		return solve_raycast(first, first_motion, first_xform, second, second_xform, p_result_callback, p_userdata, swap,
				sep_axis);
	}
	if (concave_B) {
		if (concave_A) {
			return false;
		}
		return solve_concave(first, first_xform, first_motion, second, second_xform, second_motion, p_result_callback,
				p_userdata, swap, sep_axis, margin_A, margin_B);
	}
	// Goes out in the caller's order, not the sorted one, so the swap argument is false and the
	// margin stays with p_shape_A.
	return sat_2d_calculate_penetration(p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B,
			p_result_callback, p_userdata, false, sep_axis, p_margin_A, 0);
}
