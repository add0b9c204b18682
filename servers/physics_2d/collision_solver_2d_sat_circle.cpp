// The circle row of the 2D separating-axis tables: a circle as A.

#include "servers/physics_2d/sat_2d_routines.h"

// A circle is its centre, the origin of its transform, grown by the radius; its interval
// and support come from the circle's own projections, so a scaled or skewed basis makes it
// the ellipse it is. The centre is read directly, never through xform.

template <bool cast_A, bool cast_B, bool with_margin>
void collide_circle_circle(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	SAT_2D_TESTER(CircleShape2DSW, CircleShape2DSW)
	if (!sat.check_axis_between(p_transform_a.get_origin(), p_transform_b.get_origin())) {
		return;
	}
	sat.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin>
void collide_circle_rectangle(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	SAT_2D_TESTER(CircleShape2DSW, RectangleShape2DSW)
	const RectangleShape2DSW *rect = static_cast<const RectangleShape2DSW *>(p_b);

	Vector2 face_x, face_y;
	_get_face_axes(p_transform_b, face_x, face_y);
	if (!sat.check_axis(face_x) || !sat.check_axis(face_y)) {
		return;
	}
	// The corners are those of the rectangle at rest, seen from the centre where the motions
	// leave it relative to the rectangle: moved on by A's motion, moved back by B's.
	Transform2D inv = p_transform_b.affine_inverse();
	const Vector2 &he = rect->get_half_extents();
	const Vector2 &c = p_transform_a.get_origin();
	if (!sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, c))) {
		return;
	}
	if (cast_A && !sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, c + sat.motion_A))) {
		return;
	}
	if (cast_B && !sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, c - sat.motion_B))) {
		return;
	}
	if (cast_A && cast_B &&
			!sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, (c - sat.motion_B) + sat.motion_A))) {
		return;
	}
	sat.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin>
void collide_circle_capsule(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	SAT_2D_TESTER(CircleShape2DSW, CapsuleShape2DSW)
	const CapsuleShape2DSW *capsule = static_cast<const CapsuleShape2DSW *>(p_b);

	Vector2 side, length;
	_get_face_axes(p_transform_b, side, length);
	if (!sat.check_axis(side)) {
		return;
	}
	// The end centres move with the y column as it is, so a scaled capsule stays whole.
	const Vector2 &c = p_transform_a.get_origin();
	Vector2 y = p_transform_b.elements[1] * capsule->get_height();
	if (!sat.check_axis_between(c, p_transform_b.get_origin() + y * 0.5f) ||
			!sat.check_axis_between(c, p_transform_b.get_origin() + y * -0.5f)) {
		return;
	}
	sat.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin>
void collide_circle_convex_polygon(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const ConvexPolygonShape2DSW *polygon = static_cast<const ConvexPolygonShape2DSW *>(p_b);
	const int count = polygon->get_point_count();
	const ConvexPolygonShape2DSW::Point *points = polygon->get_points();
	if (count < 1 || !points) {
		return; // an outline without vertices covers nothing
	}
	SAT_2D_TESTER(CircleShape2DSW, ConvexPolygonShape2DSW)
	const Vector2 &c = p_transform_a.get_origin();

	// The edge axes come from the vertices as placed: the stored normals are local and, under
	// a scaled or skewed transform, no longer square to the world edges.
	Vector2 w = sat.placed_B.vertex(0);
	for (int i = 0; i < count; i++) {
		Vector2 w_next = sat.placed_B.vertex(i + 1 < count ? i + 1 : 0);
		if (!sat.check_axis_between(c, w) || !sat.check_axis(_segment_axis(w, w_next))) {
			return;
		}
		w = w_next;
	}
	sat.emit_contacts();
}

SAT_2D_INSTANTIATE_ALL(collide_circle_circle)
SAT_2D_INSTANTIATE_ALL(collide_circle_rectangle)
SAT_2D_INSTANTIATE_ALL(collide_circle_capsule)
SAT_2D_INSTANTIATE_ALL(collide_circle_convex_polygon)
