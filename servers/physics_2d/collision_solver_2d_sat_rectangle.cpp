// The rectangle row of the 2D separating-axis tables: a rectangle as A.

#include "servers/physics_2d/sat_2d_routines.h"

namespace {

// The four face normals are enough for sharp rectangles. A margin adds one corner axis at rest,
// one for each mover alone and one with both moved, so two casts make 4 + 4 = 8 axes. The first
// axis that separates returns before emit_contacts.
template <>
struct SatPair2D<RectangleShape2DSW, RectangleShape2DSW> {
	// With margins the rounded corners also meet: one axis between the corners that face
	// each other's origin, at rest, then with each mover at the end of its motion. They face
	// the origins rather than each other, so rectangles that stand a little apart diagonally
	// can still be taken for touching; the axis never misses a real contact.
	static _FORCE_INLINE_ Vector2 corner_axis(const Vector2 &p_he_A, const Transform2D &p_xf_A, const Transform2D &p_inv_A,
			const Vector2 &p_he_B, const Transform2D &p_xf_B, const Transform2D &p_inv_B) {
		// Each corner is picked by the other rectangle's origin, so p_inv_A and p_inv_B must be
		// the inverses of the very transforms passed beside them; a stale inverse would look for
		// the corner from the wrong place.
		Vector2 a = _rectangle_facing_corner(p_he_A, p_xf_A, p_inv_A, p_xf_B.get_origin());
		Vector2 b = _rectangle_facing_corner(p_he_B, p_xf_B, p_inv_B, p_xf_A.get_origin());
		return (a - b).normalized();
	}

	SAT_2D_ROUTINE {
		SAT_2D_TESTER(RectangleShape2DSW, RectangleShape2DSW)
		Vector2 ax, ay, bx, by;
		_get_face_axes(p_transform_a, ax, ay);
		_get_face_axes(p_transform_b, bx, by);
		if (!sat.check_axis(ax) || !sat.check_axis(ay) || !sat.check_axis(bx) || !sat.check_axis(by)) {
			return;
		}
		if (with_margin) {
			const Vector2 &he_A = static_cast<const RectangleShape2DSW *>(p_a)->get_half_extents();
			const Vector2 &he_B = static_cast<const RectangleShape2DSW *>(p_b)->get_half_extents();
			Transform2D inv_A = p_transform_a.affine_inverse();
			Transform2D inv_B = p_transform_b.affine_inverse();
			if (!sat.check_axis(corner_axis(he_A, p_transform_a, inv_A, he_B, p_transform_b, inv_B))) {
				return;
			}
			// These outlive the two branches below because the last test needs both ends of the
			// motion: with motion_A (4, 0) and motion_B (0, 3) it compares A shifted by (4, 0)
			// with B shifted by (0, 3).
			Transform2D moved_A = p_transform_a;
			Transform2D moved_B = p_transform_b;
			Transform2D moved_inv_A, moved_inv_B;
			if (cast_A) {
				moved_A.elements[2] += sat.motion_A;
				moved_inv_A = moved_A.affine_inverse();
				if (!sat.check_axis(corner_axis(he_A, moved_A, moved_inv_A, he_B, p_transform_b, inv_B))) {
					return;
				}
			}
			if (cast_B) {
				moved_B.elements[2] += sat.motion_B;
				moved_inv_B = moved_B.affine_inverse();
				if (!sat.check_axis(corner_axis(he_A, p_transform_a, inv_A, he_B, moved_B, moved_inv_B))) {
					return;
				}
			}
			// Both casts must be on here, as moved_inv_A and moved_inv_B are filled only in their
			// own branches.
			if (cast_A && cast_B && !sat.check_axis(corner_axis(he_A, moved_A, moved_inv_A, he_B, moved_B, moved_inv_B))) {
				return;
			}
		}
		sat.emit_contacts();
	}
};

// The capsule's length is not tested as a face normal because its ends are round. The axes between
// the rectangle's corners and the two capsule ends take its place, and they are needed with or
// without a margin.
template <>
struct SatPair2D<RectangleShape2DSW, CapsuleShape2DSW> {
	SAT_2D_ROUTINE {
		SAT_2D_TESTER(RectangleShape2DSW, CapsuleShape2DSW)
		Vector2 face_x, face_y, side, length;
		_get_face_axes(p_transform_a, face_x, face_y);
		_get_face_axes(p_transform_b, side, length);
		if (!sat.check_axis(face_x) || !sat.check_axis(face_y) || !sat.check_axis(side)) {
			return;
		}
		const Vector2 &he = static_cast<const RectangleShape2DSW *>(p_a)->get_half_extents();
		const real_t height = static_cast<const CapsuleShape2DSW *>(p_b)->get_height();
		Transform2D inv = p_transform_a.affine_inverse();
		for (real_t f : { 0.5f, -0.5f }) {
			Vector2 p = _capsule_end(p_transform_b, height, f);
			if (!_check_corner_axes<cast_A, cast_B, false>(sat, he, p_transform_a, inv, p)) {
				return;
			}
		}
		sat.emit_contacts();
	}
};

template <>
struct SatPair2D<RectangleShape2DSW, ConvexPolygonShape2DSW> {
	SAT_2D_BODY {
		const ConvexPolygonShape2DSW::Point *points;
		int count;
		if (!_polygon_outline(p_b, points, count)) {
			// Leaving here keeps the tester from being built on a polygon without a usable
			// outline.
			return;
		}
		SAT_2D_TESTER(RectangleShape2DSW, ConvexPolygonShape2DSW)
		Vector2 face_x, face_y;
		_get_face_axes(p_transform_a, face_x, face_y);
		if (!sat.check_axis(face_x) || !sat.check_axis(face_y)) {
			return;
		}
		const Vector2 &he = static_cast<const RectangleShape2DSW *>(p_a)->get_half_extents();
		Transform2D inv;
		if (with_margin) {
			// Filled only with a margin: corners asks for with_margin first, so without one it
			// never reads inv.
			inv = p_transform_a.affine_inverse();
		}
		// Grown, a vertex also meets the rectangle's rounded corners.
		auto corners = [&](const Vector2 &p_w) {
			return !with_margin || _check_corner_axes<cast_A, cast_B, true>(sat, he, p_transform_a, inv, p_w);
		};
		if (!_check_polygon_walk<true>(sat, sat.placed_B, corners)) {
			return;
		}
		sat.emit_contacts();
	}

	SAT_2D_BODY_ROUTINE
};

} // namespace

SAT_2D_PAIR_ROUTINE(collide_rectangle_rectangle, RectangleShape2DSW, RectangleShape2DSW)
SAT_2D_PAIR_ROUTINE(collide_rectangle_capsule, RectangleShape2DSW, CapsuleShape2DSW)
SAT_2D_PAIR_ROUTINE(collide_rectangle_convex_polygon, RectangleShape2DSW, ConvexPolygonShape2DSW)

SAT_2D_INSTANTIATE_ALL(collide_rectangle_rectangle)
SAT_2D_INSTANTIATE_ALL(collide_rectangle_capsule)
SAT_2D_INSTANTIATE_ALL(collide_rectangle_convex_polygon)
