// The segment row of the 2D separating-axis tables: a segment as A.

#include "servers/physics_2d/sat_2d_routines.h"

// Sharp segments need both normals and A's direction. With a margin the ends are round, so the
// four endpoint pairs are tested instead. emit_contacts runs only when no tested axis has parted
// the two.
template <bool cast_A, bool cast_B, bool with_margin>
void collide_segment_segment(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	SAT_2D_TESTER(SegmentShape2DSW, SegmentShape2DSW)
	const SegmentShape2DSW *a = static_cast<const SegmentShape2DSW *>(p_a);
	const SegmentShape2DSW *b = static_cast<const SegmentShape2DSW *>(p_b);
	Vector2 a0 = p_transform_a.xform(a->get_a());
	Vector2 a1 = p_transform_a.xform(a->get_b());
	Vector2 b0 = p_transform_b.xform(b->get_a());
	Vector2 b1 = p_transform_b.xform(b->get_b());

	if (!sat.check_axis(_segment_axis(a0, a1)) || !sat.check_axis(_segment_axis(b0, b1))) {
		return;
	}
	// Take A from (0, 0) to (10, 0) and B from (20, 0) to (30, 0): both normals see 0 against 0,
	// an overlap, while along A the ranges 0 to 10 and 20 to 30 lie apart. With a margin the pair
	// a1, b0 already gives that direction.
	if (with_margin) {
		if (!sat.check_axis_between(a0, b0) || !sat.check_axis_between(a0, b1) || !sat.check_axis_between(a1, b0) ||
				!sat.check_axis_between(a1, b1)) {
			return;
		}
	} else {
		// Two collinear segments with a gap overlap on both normals; only A's own direction
		// parts them. It separates or passes, never becomes the contact normal.
		if (!sat.template check_axis<false>((a1 - a0).normalized())) {
			return;
		}
	}
	sat.emit_contacts();
}

// The segment's normal decides beside its middle, the axes to the centre decide past its ends. For
// a segment from (0, 0) to (10, 0) and a radius of 4.5 around (13, 4), the normal sees 0 inside
// -0.5 to 8.5, but along (0.6, 0.8) the segment ends at 6 and the circle starts at 11 - 4.5 = 6.5.
// A circle is round without a margin too, so the end axes are not optional.
template <bool cast_A, bool cast_B, bool with_margin>
void collide_segment_circle(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	SAT_2D_TESTER(SegmentShape2DSW, CircleShape2DSW)
	const SegmentShape2DSW *a = static_cast<const SegmentShape2DSW *>(p_a);
	Vector2 a0 = p_transform_a.xform(a->get_a());
	Vector2 a1 = p_transform_a.xform(a->get_b());
	const Vector2 &c = p_transform_b.get_origin();

	if (!sat.check_axis(_segment_axis(a0, a1)) || !sat.check_axis_between(a0, c) || !sat.check_axis_between(a1, c)) {
		return;
	}
	sat.emit_contacts();
}

// The segment against a rectangle with the tester; the routine below picks the bodies.
template <bool cast_A, bool cast_B, bool with_margin>
static _FORCE_INLINE_ void _collide_segment_rectangle_tested(const Shape2DSW *p_a, const Transform2D &p_transform_a,
		const Shape2DSW *p_b, const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	SAT_2D_TESTER(SegmentShape2DSW, RectangleShape2DSW)
	const SegmentShape2DSW *a = static_cast<const SegmentShape2DSW *>(p_a);
	const RectangleShape2DSW *rect = static_cast<const RectangleShape2DSW *>(p_b);
	Vector2 a0 = p_transform_a.xform(a->get_a());
	Vector2 a1 = p_transform_a.xform(a->get_b());

	Vector2 face_x, face_y;
	_get_face_axes(p_transform_b, face_x, face_y);
	// These three settle the sharp case: a segment and a rectangle that lie apart are parted by
	// the normal of an edge of one of them.
	if (!sat.check_axis(_segment_axis(a0, a1)) || !sat.check_axis(face_x) || !sat.check_axis(face_y)) {
		return;
	}
	if (with_margin) {
		// A moved rectangle is the rectangle at rest seen from the point moved back.
		Transform2D inv = p_transform_b.affine_inverse();
		const Vector2 &he = rect->get_half_extents();
		// Each group tests both endpoints, and with cast_A both again shifted by motion_A, so two
		// casts give 2 * 4 = 8 axes. With motion_B (5, 0), an endpoint at (20, 0) is tested at
		// (15, 0) in group 1. The rectangle itself stays put, so one inverse serves them all.
		const int groups = cast_B ? 2 : 1;
		for (int g = 0; g < groups; g++) {
			Vector2 p0 = g == 0 ? a0 : a0 - sat.motion_B;
			Vector2 p1 = g == 0 ? a1 : a1 - sat.motion_B;
			if (!sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, p0)) ||
					!sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, p1))) {
				return;
			}
			if (cast_A) {
				if (!sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, p0 + sat.motion_A)) ||
						!sat.check_axis(_rectangle_corner_axis(he, p_transform_b, inv, p1 + sat.motion_A))) {
					return;
				}
			}
		}
	}
	sat.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin>
void collide_segment_rectangle(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	_collide_segment_rectangle_tested<cast_A, cast_B, with_margin>(
			p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);
}

// The segment's normal and the capsule's side cover the straight parts, the four axes between
// endpoints and end centres cover the round caps, with or without a margin. The length axis goes
// untested because the caps have no flat face.
template <bool cast_A, bool cast_B, bool with_margin>
void collide_segment_capsule(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	SAT_2D_TESTER(SegmentShape2DSW, CapsuleShape2DSW)
	const SegmentShape2DSW *a = static_cast<const SegmentShape2DSW *>(p_a);
	const CapsuleShape2DSW *capsule = static_cast<const CapsuleShape2DSW *>(p_b);
	Vector2 a0 = p_transform_a.xform(a->get_a());
	Vector2 a1 = p_transform_a.xform(a->get_b());

	Vector2 side, length;
	_get_face_axes(p_transform_b, side, length);
	if (!sat.check_axis(_segment_axis(a0, a1)) || !sat.check_axis(side)) {
		return;
	}
	// The column is not normalized, so scale carries over: with a height of 40 and a column of
	// length 2, y is 80 long and the end centres lie 40 to either side of the origin.
	Vector2 y = p_transform_b.elements[1] * capsule->get_height();
	Vector2 end_top = p_transform_b.get_origin() + y * 0.5f;
	Vector2 end_bottom = p_transform_b.get_origin() + y * -0.5f;
	if (!sat.check_axis_between(a0, end_top) || !sat.check_axis_between(a0, end_bottom) ||
			!sat.check_axis_between(a1, end_top) || !sat.check_axis_between(a1, end_bottom)) {
		return;
	}
	sat.emit_contacts();
}

// The segment against a polygon with the tester; the routine below picks the bodies.
template <bool cast_A, bool cast_B, bool with_margin>
static __attribute__((noinline)) void _collide_segment_convex_polygon_tested(const Shape2DSW *p_a, const Transform2D &p_transform_a,
		const Shape2DSW *p_b, const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	// Must be at least 1, which the routine below checks before it calls.
	const int count = static_cast<const ConvexPolygonShape2DSW *>(p_b)->get_point_count();
	SAT_2D_TESTER(SegmentShape2DSW, ConvexPolygonShape2DSW)
	const Vector2 &a0 = sat.placed_A.a;
	const Vector2 &a1 = sat.placed_A.b;

	if (!sat.check_axis(_segment_axis(a0, a1))) {
		return;
	}
	for (int i = 0; i < count; i++) {
		Vector2 w = sat.placed_B.vertex(i);
		// The modulo closes the outline: with 4 vertices, i = 3 pairs vertex 3 with vertex 0.
		Vector2 w_next = sat.placed_B.vertex((i + 1) % count);
		if (!sat.check_axis(_segment_axis(w, w_next))) {
			return;
		}
		// Vertices are rounded only by a margin, so only then can the closest features be a vertex
		// and an endpoint.
		if (with_margin && (!sat.check_axis_between(a0, w) || !sat.check_axis_between(a1, w))) {
			return;
		}
	}
	sat.emit_contacts();
}

template <bool cast_A, bool cast_B, bool with_margin>
void collide_segment_convex_polygon(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
	const ConvexPolygonShape2DSW *polygon = static_cast<const ConvexPolygonShape2DSW *>(p_b);
	const int count = polygon->get_point_count();
	// Without this check a count of 0 would skip the edge loop, and contacts would be emitted
	// after the segment's normal alone.
	if (count < 1 || !polygon->get_points()) {
		return; // an outline without vertices covers nothing
	}
	_collide_segment_convex_polygon_tested<cast_A, cast_B, with_margin>(p_a, p_transform_a, p_b, p_transform_b, p_collector,
			p_motion_a, p_motion_b, p_margin_A, p_margin_B);
}

// Circle row.
//

SAT_2D_INSTANTIATE_ALL(collide_segment_segment)
SAT_2D_INSTANTIATE_ALL(collide_segment_circle)
SAT_2D_INSTANTIATE_ALL(collide_segment_rectangle)
SAT_2D_INSTANTIATE_ALL(collide_segment_capsule)
SAT_2D_INSTANTIATE_ALL(collide_segment_convex_polygon)
