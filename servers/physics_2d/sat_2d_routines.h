#ifndef ZARVO_SAT_2D_ROUTINES_H
#define ZARVO_SAT_2D_ROUTINES_H

// What the separating-axis routines of the 2D solver share: contact generation, the
// placed shapes, the tester and the axes a routine walks. The rows of the table are compiled
// apart (collision_solver_2d_sat_*.cpp), each including this once; everything here is
// inline or a template, so each row has its own copy to inline.

#include "servers/physics_2d/collision_solver_2d_sat.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/error_macros.h"
#include "servers/physics_2d/shape_2d_sw.h"

// ---- Contact generation ----

static _FORCE_INLINE_ void _generate_contacts_point_point(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector) {
	(void)p_point_count_A;
	(void)p_point_count_B;
	p_collector->call(*p_points_A, *p_points_B);
}

static _FORCE_INLINE_ void _generate_contacts_point_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector) {
	(void)p_point_count_A;
	(void)p_point_count_B;
	// The foot on the unbounded line through B's two points; a degenerate edge is its point.
	Vector2 v = p_points_B[1] - p_points_B[0];
	double vx = v.x;
	double vy = v.y;
	Vector2 closest_B;
	if (vx * vx + vy * vy < 1e-20) {
		closest_B = p_points_B[0];
	} else {
		real_t d = (p_points_A[0] - p_points_B[0]).dot(v) / v.dot(v);
		closest_B = p_points_B[0] + v * d;
	}
	p_collector->call(*p_points_A, closest_B);
}

// The four ends' places along the edges in the order of an insertion sort that first asks
// whether the next entry goes in front of all, then walks it down while it is less than its
// neighbour: with NaN places this order differs from a plain insertion sort's, so it is
// kept step for step. Entry k is A's end k for k < 2, else B's end k - 2.
//
// One step: entry p_at goes in front of all the earlier ones when it is less than the
// first, else walks down while it is less than its neighbour.
template <int p_at>
static _FORCE_INLINE_ void _edge_end_insert(real_t *r_keys, int *r_order) {
	const real_t k = r_keys[p_at];
	const int o = r_order[p_at];
	int at = p_at;
	if (k < r_keys[0]) {
#pragma GCC unroll 4
		for (int i = p_at; i > 0; i--) {
			r_keys[i] = r_keys[i - 1];
			r_order[i] = r_order[i - 1];
		}
		at = 0;
	} else {
		for (int i = p_at; i > 1 && k < r_keys[i - 1]; i--) {
			r_keys[i] = r_keys[i - 1];
			r_order[i] = r_order[i - 1];
			at = i - 1;
		}
	}
	r_keys[at] = k;
	r_order[at] = o;
}

static _FORCE_INLINE_ void _edge_ends_in_order(const real_t *p_keys, int *r_order) {
	real_t key[4] = { p_keys[0], p_keys[1], p_keys[2], p_keys[3] };
	r_order[0] = 0;
	r_order[1] = 1;
	r_order[2] = 2;
	r_order[3] = 3;
	_edge_end_insert<1>(key, r_order);
	_edge_end_insert<2>(key, r_order);
	_edge_end_insert<3>(key, r_order);
}

static _FORCE_INLINE_ void _generate_contacts_edge_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector) {
	(void)p_point_count_A;
	(void)p_point_count_B;
	Vector2 n = p_collector->normal;
	Vector2 t = n.tangent();
	real_t dA = n.dot(p_points_A[0]);
	real_t dB = n.dot(p_points_B[0]);

	const real_t keys[4] = { t.dot(p_points_A[0]), t.dot(p_points_A[1]), t.dot(p_points_B[0]), t.dot(p_points_B[1]) };
	int order[4];
	_edge_ends_in_order(keys, order);

	// The middle two of the four, along the edges: the overlap of the two edges.
	for (int i = 1; i <= 2; i++) {
		Vector2 a, b;
		if (order[i] >= 2) {
			b = p_points_B[order[i] - 2];
			a = b - n * (n.dot(b) - dA);
		} else {
			a = p_points_A[order[i]];
			b = a - n * (n.dot(a) - dB);
		}
		if (double(n.dot(a)) > double(n.dot(b)) - 0.00001) {
			continue;
		}
		p_collector->call(a, b);
	}
}

// The body of _generate_contacts_from_supports, inlined into the routines.
static _FORCE_INLINE_ void _generate_contacts(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector) {
	if (p_point_count_A < 1 || p_point_count_B < 1) {
		return;
	}
	if (p_point_count_A > p_point_count_B) {
		// The generators take the side with fewer points first.
		p_collector->swap = !p_collector->swap;
		p_collector->normal = -p_collector->normal;
		SWAP(p_point_count_A, p_point_count_B);
		SWAP(p_points_A, p_points_B);
	}

	// A has no more points than B here, so one of the three generators always applies.
	if (p_point_count_A >= 2) {
		_generate_contacts_edge_edge(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
	} else if (p_point_count_B >= 2) {
		_generate_contacts_point_edge(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
	} else {
		_generate_contacts_point_point(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
	}
}

// ---- The separating-axis tester ----
//
// One tester per call of a pair routine, on its stack. The routine tests its axes one by
// one and returns at the first that separates; when none does, the tester emits the
// contacts of the axis of least overlap. best_axis points from B towards A: A leaves B by
// moving best_depth along it.

// Faces of a parallelogram: under a skewed basis a unit column is no face normal, so each
// column then yields to the perpendicular of the other. A rotation or a scaling keeps the
// columns exactly as they are.
static _FORCE_INLINE_ void _get_face_axes(const Transform2D &p_xf, Vector2 &r_x, Vector2 &r_y) {
	Vector2 x = p_xf.elements[0].normalized();
	Vector2 y = p_xf.elements[1].normalized();
	if (Math::abs(x.dot(y)) > SAT_2D_TINY_ABOVE) {
		r_x = y.tangent();
		r_y = x.tangent();
	} else {
		r_x = x;
		r_y = y;
	}
}

// A shape as one call of a pair routine sees it: placed by its transform and, when cast,
// also at the end of its motion. The interval on an axis is the shape's own projection,
// bit for bit: the same products and sums in the same order, only vertices are placed
// once per call instead of once per axis, and the moved ones keep the shape's rounding
// (the basis part plus the moved origin, never the placed point plus the motion).
template <class S, bool cast>
struct SatPlaced2D;

// Shapes without vertices to place (circles and capsules): the projection itself is
// inlined. Both take the axis into local space and measure it there; that length is kept
// for the best axis, whose local direction the supports divide by the same length.
template <class S, bool cast>
struct SatPlacedAt2D {
	static constexpr bool KEEPS_LENGTH = true;

	const S *shape;
	const Transform2D &xf;
	Vector2 moved_origin;
	// The local length of the axis projected last, and of the best axis.
	mutable real_t length = 0;
	mutable real_t best_length = 0;

	SatPlacedAt2D(const S *p_shape, const Transform2D &p_xf, const Vector2 &p_motion) :
			shape(p_shape), xf(p_xf) {
		if (cast) {
			moved_origin = p_xf.get_origin() + p_motion;
		}
	}

	_FORCE_INLINE_ void project(const Vector2 &p_axis, real_t &r_min, real_t &r_max) const {
		length = shape_2d_project_rounded(*shape, p_axis, xf, cast ? &moved_origin : nullptr, r_min, r_max);
	}

	_FORCE_INLINE_ void keep_best() const { best_length = length; }
};

template <bool cast>
struct SatPlaced2D<CircleShape2DSW, cast> : SatPlacedAt2D<CircleShape2DSW, cast> {
	using SatPlacedAt2D<CircleShape2DSW, cast>::SatPlacedAt2D;
};

template <bool cast>
struct SatPlaced2D<CapsuleShape2DSW, cast> : SatPlacedAt2D<CapsuleShape2DSW, cast> {
	using SatPlacedAt2D<CapsuleShape2DSW, cast>::SatPlacedAt2D;
};

template <bool cast>
struct SatPlaced2D<SegmentShape2DSW, cast> {
	static constexpr bool KEEPS_LENGTH = false;
	_FORCE_INLINE_ void keep_best() const {}

	Vector2 a, b, moved_a, moved_b;

	SatPlaced2D(const SegmentShape2DSW *p_shape, const Transform2D &p_xf, const Vector2 &p_motion) {
		Vector2 la = p_xf.basis_xform(p_shape->get_a());
		Vector2 lb = p_xf.basis_xform(p_shape->get_b());
		a = la + p_xf.elements[2];
		b = lb + p_xf.elements[2];
		if (cast) {
			Vector2 o = p_xf.elements[2] + p_motion;
			moved_a = la + o;
			moved_b = lb + o;
		}
	}

	_FORCE_INLINE_ void project(const Vector2 &p_axis, real_t &r_min, real_t &r_max) const {
		SegmentShape2DSW::project_placed(p_axis, a, b, r_min, r_max);
		if (cast) {
			real_t mina, maxa;
			SegmentShape2DSW::project_placed(p_axis, moved_a, moved_b, mina, maxa);
			shape_2d_merge_swept(r_min, r_max, mina, maxa);
		}
	}
};

template <bool cast>
struct SatPlaced2D<RectangleShape2DSW, cast> {
	static constexpr bool KEEPS_LENGTH = false;
	_FORCE_INLINE_ void keep_best() const {}

	Vector2 corners[4];
	Vector2 moved[cast ? 4 : 1];

	SatPlaced2D(const RectangleShape2DSW *p_shape, const Transform2D &p_xf, const Vector2 &p_motion) {
		Vector2 o = p_xf.elements[2] + p_motion;
		for (int i = 0; i < 4; i++) {
			Vector2 l = p_xf.basis_xform(p_shape->get_corner(i));
			corners[i] = l + p_xf.elements[2];
			if (cast) {
				moved[i] = l + o;
			}
		}
	}

	_FORCE_INLINE_ void project(const Vector2 &p_axis, real_t &r_min, real_t &r_max) const {
		RectangleShape2DSW::project_placed(
				p_axis, [this](int p_idx) { return corners[p_idx]; }, r_min, r_max);
		if (cast) {
			real_t mina, maxa;
			RectangleShape2DSW::project_placed(
					p_axis, [this](int p_idx) { return moved[p_idx]; }, mina, maxa);
			shape_2d_merge_swept(r_min, r_max, mina, maxa);
		}
	}
};

template <bool cast>
struct SatPlaced2D<ConvexPolygonShape2DSW, cast> {
	static constexpr bool KEEPS_LENGTH = false;
	_FORCE_INLINE_ void keep_best() const {}

	// Outlines up to this size are placed once per call, on the stack; larger ones are
	// placed per use, with the same arithmetic.
	static constexpr int PLACED_MAX = 64;

	// Plain storage: a Vector2 array would be cleared on every call.
	struct Slot {
		real_t x, y;
		_FORCE_INLINE_ operator Vector2() const { return Vector2(x, y); }
		_FORCE_INLINE_ void operator=(const Vector2 &p_v) {
			x = p_v.x;
			y = p_v.y;
		}
	};

	const ConvexPolygonShape2DSW::Point *points;
	int count;
	const Transform2D &xf;
	Vector2 moved_origin;
	// The placed vertices' coordinates.
	real_t placed_x[PLACED_MAX];
	real_t placed_y[PLACED_MAX];
	Slot moved[cast ? PLACED_MAX : 1];

	SatPlaced2D(const ConvexPolygonShape2DSW *p_shape, const Transform2D &p_xf, const Vector2 &p_motion) :
			points(p_shape->get_points()), count(p_shape->get_point_count()), xf(p_xf) {
		if (!points) {
			count = 0;
		}
		moved_origin = p_xf.elements[2] + p_motion;
		if (count > PLACED_MAX || count < 1) {
			return;
		}
		for (int i = 0; i < count; i++) {
			Vector2 l = p_xf.basis_xform(points[i].pos);
			Vector2 w = l + p_xf.elements[2];
			placed_x[i] = w.x;
			placed_y[i] = w.y;
			if (cast) {
				moved[i] = l + moved_origin;
			}
		}
	}

	// Vertex i as the transform places it.
	_FORCE_INLINE_ Vector2 vertex(int p_idx) const {
		return count <= PLACED_MAX ? Vector2(placed_x[p_idx], placed_y[p_idx]) : xf.xform(points[p_idx].pos);
	}

	_FORCE_INLINE_ void project(const Vector2 &p_axis, real_t &r_min, real_t &r_max) const {
		if (count <= 0) {
			r_min = r_max = 0;
			return;
		}
		if (count <= PLACED_MAX) {
			ConvexPolygonShape2DSW::project_placed(
					p_axis, count, [this](int p_idx) { return Vector2(placed_x[p_idx], placed_y[p_idx]); }, r_min, r_max);
		} else {
			ConvexPolygonShape2DSW::project_placed(
					p_axis, count, [this](int p_idx) { return xf.xform(points[p_idx].pos); }, r_min, r_max);
		}
		if (cast) {
			real_t mina, maxa;
			if (count <= PLACED_MAX) {
				ConvexPolygonShape2DSW::project_placed(
						p_axis, count, [this](int p_idx) { return Vector2(moved[p_idx]); }, mina, maxa);
			} else {
				ConvexPolygonShape2DSW::project_placed(
						p_axis, count, [this](int p_idx) { return xf.basis_xform(points[p_idx].pos) + moved_origin; }, mina,
						maxa);
			}
			shape_2d_merge_swept(r_min, r_max, mina, maxa);
		}
	}
};

// RectangleShape2DSW::get_supports with its choices made by selects: an x face when the
// direction is not across x, else a y face when not across y, else the corner on the
// direction's side. The products and sums are the shape's own.
static _FORCE_INLINE_ void _rectangle_supports(const RectangleShape2DSW *p_shape, const Vector2 &p_normal,
		Vector2 *r_supports, int &r_amount) {
	const Vector2 &he = p_shape->get_half_extents();
	const real_t dp_x = Vector2(1, 0).dot(p_normal);
	const real_t dp_y = Vector2(0, 1).dot(p_normal);
	const bool face_x = !(Math::abs(dp_x) < SHAPE_2D_SUPPORT_BELOW);
	const bool face_y = !(Math::abs(dp_y) < SHAPE_2D_SUPPORT_BELOW);
	const real_t x = he.x * real_t(dp_x > 0 ? 1.0 : -1.0);
	const real_t y = he.y * real_t(dp_y > 0 ? 1.0 : -1.0);
	const real_t corner_x = p_normal.x < 0 ? -he.x : he.x;
	const real_t corner_y = p_normal.y < 0 ? -he.y : he.y;
	r_amount = face_x || face_y ? 2 : 1;
	r_supports[0] = face_x ? Vector2(x, he.y) : face_y ? Vector2(he.x, y) : Vector2(corner_x, corner_y);
	if (face_x || face_y) {
		r_supports[1] = face_x ? Vector2(x, -he.y) : Vector2(-he.x, y);
	}
}

template <class ShapeA, class ShapeB, bool cast_A, bool cast_B, bool with_margin>
class SeparatingAxisTester2D {
	const ShapeA *shape_A;
	const ShapeB *shape_B;
	real_t margin_A;
	real_t margin_B;
	ContactCollector2D *collector;

public:
	const Transform2D &transform_A;
	const Transform2D &transform_B;
	Vector2 motion_A;
	Vector2 motion_B;
	real_t best_depth = 1e15f;
	Vector2 best_axis;
	// The contacts' local directions of the best axis (for A along -best_axis, for B along
	// it), when the test that found it already made them; whoever changes the best axis
	// without them clears the flag.
	bool best_locals = false;
	Vector2 best_local_A, best_local_B;
	const SatPlaced2D<ShapeA, cast_A> placed_A;
	const SatPlaced2D<ShapeB, cast_B> placed_B;

	SeparatingAxisTester2D(const ShapeA *p_shape_A, const Transform2D &p_transform_A, const ShapeB *p_shape_B,
			const Transform2D &p_transform_B, ContactCollector2D *p_collector, const Vector2 &p_motion_A,
			const Vector2 &p_motion_B, real_t p_margin_A, real_t p_margin_B) :
			shape_A(p_shape_A),
			shape_B(p_shape_B),
			margin_A(p_margin_A),
			margin_B(p_margin_B),
			collector(p_collector),
			transform_A(p_transform_A),
			transform_B(p_transform_B),
			motion_A(p_motion_A),
			motion_B(p_motion_B),
			placed_A(p_shape_A, p_transform_A, p_motion_A),
			placed_B(p_shape_B, p_transform_B, p_motion_B) {}

	_FORCE_INLINE_ bool check_cached_axis() {
		if (!collector || !collector->sep_axis || (collector->sep_axis->x == 0 && collector->sep_axis->y == 0)) {
			return true;
		}
		return check_axis(*collector->sep_axis);
	}

	_FORCE_INLINE_ bool check_motion_axes() {
		if (cast_A) {
			Vector2 n = motion_A.normalized();
			if (!check_axis(n) || !check_axis(n.tangent())) {
				return false;
			}
		}
		if (cast_B) {
			Vector2 n = motion_B.normalized();
			if (!check_axis(n) || !check_axis(n.tangent())) {
				return false;
			}
		}
		return true;
	}

	// The intervals of both shapes on a world axis, swept and grown as the variant says.
	_FORCE_INLINE_ void project(const Vector2 &p_axis, real_t &r_min_A, real_t &r_max_A, real_t &r_min_B, real_t &r_max_B) const {
		placed_A.project(p_axis, r_min_A, r_max_A);
		placed_B.project(p_axis, r_min_B, r_max_B);
		if (with_margin) {
			r_min_A -= margin_A;
			r_max_A += margin_A;
			r_min_B -= margin_B;
			r_max_B += margin_B;
		}
	}

	// False when the axis separates the shapes. p_depth false tests for separation only:
	// the axis never becomes the best one.
	template <bool p_depth = true>
	_FORCE_INLINE_ bool check_axis(const Vector2 &p_axis) {
		Vector2 axis = p_axis;
		if (Math::abs(axis.x) < SAT_2D_TINY_BELOW && Math::abs(axis.y) < SAT_2D_TINY_BELOW) {
			axis = Vector2(0, 1);
		}
		real_t min_A, max_A, min_B, max_B;
		project(axis, min_A, max_A, min_B, max_B);

		real_t dmin, dmax;
		sat_2d_interval_offsets(min_A, max_A, min_B, max_B, dmin, dmax);

		if (dmin > 0 || dmax < 0) {
			if (collector && collector->sep_axis) {
				*collector->sep_axis = axis;
			}
			return false;
		}
		if (!p_depth) {
			return true;
		}
		dmin = Math::abs(dmin);
		if (dmax < dmin) {
			if (dmax < best_depth) {
				best_depth = dmax;
				best_axis = axis;
				best_locals = false;
				placed_A.keep_best();
				placed_B.keep_best();
			}
		} else if (dmin < best_depth) {
			best_depth = dmin;
			best_axis = -axis;
			best_locals = false;
			placed_A.keep_best();
			placed_B.keep_best();
		}
		return true;
	}

	// The directions from a world point q of B to a world point p of A, at rest and moved.
	_FORCE_INLINE_ bool check_axis_between(const Vector2 &p_A, const Vector2 &p_B) {
		if (!check_axis((p_A - p_B).normalized())) {
			return false;
		}
		if (cast_A && !check_axis(((p_A + motion_A) - p_B).normalized())) {
			return false;
		}
		if (cast_B && !check_axis((p_A - (p_B + motion_B)).normalized())) {
			return false;
		}
		if (cast_A && cast_B && !check_axis(((p_A + motion_A) - (p_B + motion_B)).normalized())) {
			return false;
		}
		return true;
	}

	// The world support points of a shape swept by p_motion, along the world direction
	// p_dir: the points at rest, moved to the motion's end when it runs along p_dir, and
	// grown into an edge when it runs across.
	// The best axis is ±p_dir, so its local length (kept by circles and capsules) is that of
	// p_dir taken into local space: the squares lose the sign.
	template <class S, bool cast>
	static _FORCE_INLINE_ Vector2 local_direction(const SatPlaced2D<S, cast> &p_placed, const Vector2 &p_dir,
			const Transform2D &p_xf) {
		Vector2 local = p_xf.basis_xform_inv(p_dir);
		if constexpr (SatPlaced2D<S, cast>::KEEPS_LENGTH) {
			local = shape_2d_unit(local, p_placed.best_length);
		} else {
			local.normalize();
		}
		return local;
	}

	// The supports of p_shape along p_dir, whose unit direction in local space is p_local.
	template <class S, bool cast>
	static _FORCE_INLINE_ void get_world_supports_moving(const S *p_shape, const Vector2 &p_local, const Vector2 &p_motion,
			const Vector2 &p_dir, const Transform2D &p_xf, Vector2 *r_points, int &r_count) {
		r_points[0] = Vector2();
		r_points[1] = Vector2();
		r_count = 0;
		const Vector2 &local = p_local;
		if constexpr (std::is_same<S, RectangleShape2DSW>::value) {
			_rectangle_supports(p_shape, local, r_points, r_count);
		} else {
			p_shape->S::get_supports(local, r_points, r_count);
		}
		for (int i = 0; i < r_count; i++) {
			r_points[i] = p_xf.xform(r_points[i]);
		}
		if (!cast || r_count < 1) {
			return;
		}
		Vector2 c = p_motion.normalized();
		bool across = Math::abs(p_dir.dot(c)) < SHAPE_2D_ACROSS_BELOW;
		if (r_count == 1) {
			if (across) {
				r_count = 2;
				r_points[1] = r_points[0] + p_motion;
			} else if (p_motion.dot(p_dir) > 0) {
				r_points[0] += p_motion;
			}
		} else {
			if (across) {
				if ((r_points[1] - r_points[0]).dot(p_motion) > 0) {
					r_points[1] += p_motion;
				} else {
					r_points[0] += p_motion;
				}
			} else if (p_motion.dot(p_dir) > 0) {
				r_points[0] += p_motion;
				r_points[1] += p_motion;
			}
		}
	}

	_FORCE_INLINE_ void emit_contacts() {
		if (best_axis.x == 0 && best_axis.y == 0) {
			return; // no depth was ever recorded, NaN everywhere
		}
		if (!collector) {
			return;
		}
		collector->collided = true;
		if (!collector->callback) {
			return;
		}
		Vector2 local_A, local_B;
		if (best_locals) {
			local_A = best_local_A;
			local_B = best_local_B;
		} else
		{
			local_A = local_direction<ShapeA, cast_A>(placed_A, -best_axis, transform_A);
			local_B = local_direction<ShapeB, cast_B>(placed_B, best_axis, transform_B);
		}
		Vector2 supports_A[2], supports_B[2];
		int count_A = 0, count_B = 0;
		get_world_supports_moving<ShapeA, cast_A>(shape_A, local_A, motion_A, -best_axis, transform_A, supports_A, count_A);
		if (with_margin) {
			for (int i = 0; i < count_A; i++) {
				supports_A[i] += -best_axis * margin_A;
			}
		}
		get_world_supports_moving<ShapeB, cast_B>(shape_B, local_B, motion_B, best_axis, transform_B, supports_B, count_B);
		if (with_margin) {
			for (int i = 0; i < count_B; i++) {
				supports_B[i] += best_axis * margin_B;
			}
		}
		collector->normal = best_axis;
		_generate_contacts(supports_A, count_A, supports_B, count_B, collector);
		if (collector->sep_axis && (collector->sep_axis->x != 0 || collector->sep_axis->y != 0)) {
			*collector->sep_axis = Vector2();
		}
	}
};

// ---- The segment row ----

#define SAT_2D_TESTER(m_a, m_b)                                                                                            \
	SeparatingAxisTester2D<m_a, m_b, cast_A, cast_B, with_margin> sat(static_cast<const m_a *>(p_a), p_transform_a,          \
			static_cast<const m_b *>(p_b), p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B); \
	if (!sat.check_cached_axis() || !sat.check_motion_axes()) {                                                              \
		return;                                                                                                                \
	}

static _FORCE_INLINE_ Vector2 _segment_axis(const Vector2 &p_a, const Vector2 &p_b) {
	return (p_b - p_a).normalized().tangent();
}

// The corner of the rectangle at rest nearest to the quadrant of p_point, as an axis from
// the point towards it.
static _FORCE_INLINE_ Vector2 _rectangle_corner_axis(const Vector2 &p_half_extents, const Transform2D &p_xf,
		const Transform2D &p_inv, const Vector2 &p_point) {
	Vector2 q = p_inv.xform(p_point);
	Vector2 k(q.x < 0 ? -p_half_extents.x : p_half_extents.x, q.y < 0 ? -p_half_extents.y : p_half_extents.y);
	return (p_xf.xform(k) - p_point).normalized();
}

// Rectangle, capsule and polygon rows.
//
// Each pair's routine is its SatPair2D specialization, made a named routine by its row's
// file. A capsule is its segment between the end centres grown by its radius: its rounded
// ends meet corners and vertices along the direction between the two points, so the
// capsule pairs test those directions in every variant, while two polygons (a rectangle
// is one) need them only when margins round them.

namespace {

template <class ShapeA, class ShapeB>
struct SatPair2D;

// The centre of a capsule's end circle, p_f being 0.5 for the end the y column points to
// and −0.5 for the other.
_FORCE_INLINE_ Vector2 _capsule_end(const Transform2D &p_xf, real_t p_height, real_t p_f) {
	return p_xf.get_origin() + p_xf.elements[1] * p_height * p_f;
}

// The world corner of a rectangle on the side of p_point in both of its local axes; a
// local coordinate of zero (or NaN) takes the positive half extent.
_FORCE_INLINE_ Vector2 _rectangle_facing_corner(const Vector2 &p_half_extents, const Transform2D &p_xf,
		const Transform2D &p_inv, const Vector2 &p_point) {
	Vector2 q = p_inv.xform(p_point);
	return p_xf.xform(Vector2(q.x < 0 ? -p_half_extents.x : p_half_extents.x, q.y < 0 ? -p_half_extents.y : p_half_extents.y));
}

// The corner axes of a point q against a rectangle A that stays at rest: q itself, q
// seen after A's motion (q − motion A), q at the end of B's motion (q + motion B), and
// both. The last is rounded in the pair's own order: (q + motion B) − motion A when
// p_motion_B_first, else (q − motion A) + motion B.
template <bool cast_A, bool cast_B, bool p_motion_B_first, class Tester>
_FORCE_INLINE_ bool _check_corner_axes(Tester &sat, const Vector2 &p_half_extents, const Transform2D &p_xf,
		const Transform2D &p_inv, const Vector2 &p_point) {
	if (!sat.check_axis(_rectangle_corner_axis(p_half_extents, p_xf, p_inv, p_point))) {
		return false;
	}
	if (cast_A && !sat.check_axis(_rectangle_corner_axis(p_half_extents, p_xf, p_inv, p_point - sat.motion_A))) {
		return false;
	}
	if (cast_B && !sat.check_axis(_rectangle_corner_axis(p_half_extents, p_xf, p_inv, p_point + sat.motion_B))) {
		return false;
	}
	if (cast_A && cast_B) {
		Vector2 q = p_motion_B_first ? (p_point + sat.motion_B) - sat.motion_A : (p_point - sat.motion_A) + sat.motion_B;
		if (!sat.check_axis(_rectangle_corner_axis(p_half_extents, p_xf, p_inv, q))) {
			return false;
		}
	}
	return true;
}

// The outline of a polygon, false when it has no vertex: such a polygon covers nothing.
_FORCE_INLINE_ bool _polygon_outline(const Shape2DSW *p_shape, const ConvexPolygonShape2DSW::Point *&r_points, int &r_count) {
	const ConvexPolygonShape2DSW *polygon = static_cast<const ConvexPolygonShape2DSW *>(p_shape);
	r_points = polygon->get_points();
	r_count = polygon->get_point_count();
	return r_count >= 1 && r_points;
}

// Per vertex in stored order, the normal of the edge it starts, taken from the points
// placed at rest, and the axes p_vertex tests for the placed vertex: after the edge when
// p_edge_first, else before it.
template <bool p_edge_first, class Tester, class Placed, class VertexAxes>
_FORCE_INLINE_ bool _check_polygon_walk(Tester &sat, const Placed &p_placed, const VertexAxes &p_vertex) {
	// Each placed vertex ends one edge and starts the next.
	const int count = p_placed.count;
	Vector2 w_next = p_placed.vertex(0);
	for (int i = 0; i < count; i++) {
		Vector2 w = w_next;
		w_next = p_placed.vertex(i + 1 < count ? i + 1 : 0);
		if (!p_edge_first && !p_vertex(w)) {
			return false;
		}
		if (!sat.check_axis(_segment_axis(w, w_next))) {
			return false;
		}
		if (p_edge_first && !p_vertex(w)) {
			return false;
		}
	}
	return true;
}

#define SAT_2D_ROUTINE                                                                                        \
	template <bool cast_A, bool cast_B, bool with_margin>                                                     \
	static void collide(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,      \
			const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a, \
			const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B)

// A routine whose body is a template of its own, which its variants call.
#define SAT_2D_BODY_ARGS                                                                                  \
	const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,                         \
			const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a, \
			const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B
#define SAT_2D_BODY_PASS p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B
#define SAT_2D_BODY                                                  \
	template <bool cast_A, bool cast_B, bool with_margin>           \
	static _FORCE_INLINE_ void run(SAT_2D_BODY_ARGS)
#define SAT_2D_BODY_ROUTINE                                        \
	SAT_2D_ROUTINE {                                               \
		run<cast_A, cast_B, with_margin>(SAT_2D_BODY_PASS);        \
	}
} // namespace

// The named routine of one SatPair2D specialization, instantiated for all eight tables.
#define SAT_2D_PAIR_ROUTINE(m_name, m_a, m_b)                                                              \
	template <bool cast_A, bool cast_B, bool with_margin>                                                   \
	void m_name(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,            \
			const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,    \
			const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {                               \
		SatPair2D<m_a, m_b>::template collide<cast_A, cast_B, with_margin>(p_a, p_transform_a, p_b, p_transform_b, \
				p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);                                 \
	}

#define SAT_2D_INSTANTIATE(m_name, m_a, m_b, m_m)                                                                 \
	template void m_name<m_a, m_b, m_m>(const Shape2DSW *, const Transform2D &, const Shape2DSW *, const Transform2D &, \
			ContactCollector2D *, const Vector2 &, const Vector2 &, real_t, real_t);
#define SAT_2D_INSTANTIATE_ALL(m_name)                 \
	SAT_2D_INSTANTIATE(m_name, false, false, false) \
	SAT_2D_INSTANTIATE(m_name, true, false, false)  \
	SAT_2D_INSTANTIATE(m_name, false, true, false)  \
	SAT_2D_INSTANTIATE(m_name, true, true, false)   \
	SAT_2D_INSTANTIATE(m_name, false, false, true)  \
	SAT_2D_INSTANTIATE(m_name, true, false, true)   \
	SAT_2D_INSTANTIATE(m_name, false, true, true)   \
	SAT_2D_INSTANTIATE(m_name, true, true, true)

#endif // ZARVO_SAT_2D_ROUTINES_H
