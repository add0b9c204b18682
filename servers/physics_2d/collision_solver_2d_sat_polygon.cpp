// The capsule and polygon rows of the 2D separating-axis tables.

#include "servers/physics_2d/sat_2d_routines.h"

#include <limits>

// About 90 vertices a side.
int sat_2d_all_vertex_pairs_max = 8192;

namespace {

template <>
struct SatPair2D<CapsuleShape2DSW, CapsuleShape2DSW> {
	SAT_2D_BODY {
		SAT_2D_TESTER(CapsuleShape2DSW, CapsuleShape2DSW)
		Vector2 side_A, side_B, length;
		_get_face_axes(p_transform_a, side_A, length);
		_get_face_axes(p_transform_b, side_B, length);
		if (!sat.check_axis(side_B) || !sat.check_axis(side_A)) {
			return;
		}
		const real_t height_A = static_cast<const CapsuleShape2DSW *>(p_a)->get_height();
		const real_t height_B = static_cast<const CapsuleShape2DSW *>(p_b)->get_height();
		for (real_t fa : { 0.5f, -0.5f }) {
			Vector2 end_A = _capsule_end(p_transform_a, height_A, fa);
			for (real_t fb : { 0.5f, -0.5f }) {
				if (!sat.check_axis_between(end_A, _capsule_end(p_transform_b, height_B, fb))) {
					return;
				}
			}
		}
		sat.emit_contacts();
	}

	SAT_2D_BODY_ROUTINE
};

template <>
struct SatPair2D<CapsuleShape2DSW, ConvexPolygonShape2DSW> {
	SAT_2D_ROUTINE {
		const ConvexPolygonShape2DSW::Point *points;
		int count;
		if (!_polygon_outline(p_b, points, count)) {
			return;
		}
		SAT_2D_TESTER(CapsuleShape2DSW, ConvexPolygonShape2DSW)
		Vector2 side, length;
		_get_face_axes(p_transform_a, side, length);
		if (!sat.check_axis(side)) {
			return;
		}
		const real_t height = static_cast<const CapsuleShape2DSW *>(p_a)->get_height();
		const Vector2 end_0 = _capsule_end(p_transform_a, height, 0.5f);
		const Vector2 end_1 = _capsule_end(p_transform_a, height, -0.5f);
		auto ends = [&](const Vector2 &p_v) {
			return sat.check_axis_between(end_0, p_v) && sat.check_axis_between(end_1, p_v);
		};
		if (!_check_polygon_walk<false>(sat, sat.placed_B, ends)) {
			return;
		}
		sat.emit_contacts();
	}
};

template <>
struct SatPair2D<ConvexPolygonShape2DSW, ConvexPolygonShape2DSW> {
	SAT_2D_BODY {
		const ConvexPolygonShape2DSW::Point *points_A, *points_B;
		int count_A, count_B;
		if (!_polygon_outline(p_a, points_A, count_A) || !_polygon_outline(p_b, points_B, count_B)) {
			return;
		}
		SAT_2D_TESTER(ConvexPolygonShape2DSW, ConvexPolygonShape2DSW)
		auto edges_only = [](const Vector2 &) { return true; };
		if (!_check_polygon_walk<true>(sat, sat.placed_A, edges_only) || !_check_polygon_walk<true>(sat, sat.placed_B, edges_only)) {
			return;
		}
		if (with_margin) {
			// Rounded corners meet vertex to vertex. For small outlines every pair is tested;
			// each test projects both outlines, so larger ones, cast or not, take only the
			// pairs near the closest points.
			if (count_A * count_B <= sat_2d_all_vertex_pairs_max) {
				for (int i = 0; i < count_A; i++) {
					Vector2 a = sat.placed_A.vertex(i);
					for (int j = 0; j < count_B; j++) {
						if (!sat.check_axis_between(a, sat.placed_B.vertex(j))) {
							return;
						}
					}
				}
			} else if (!check_near_pairs<cast_A, cast_B>(sat)) {
				return;
			}
		}
		sat.emit_contacts();
	}

	// The point of a placed outline, swept by p_motion, nearest to p_to, and the vertex
	// nearest that point. The swept outline's boundary lies on its edges, on the edges
	// moved by the motion and on the vertices' paths.
	template <class Placed>
	static int _closest_on_outline(const Placed &p_placed, const Vector2 &p_motion, bool p_cast, const Vector2 &p_to,
			Vector2 &r_point) {
		const int count = p_placed.count;
		real_t best = std::numeric_limits<real_t>::infinity();
		int best_vertex = 0;
		auto consider = [&](const Vector2 &p_from, const Vector2 &p_along, int p_from_vertex, int p_to_vertex) {
			const real_t length_2 = p_along.length_squared();
			real_t t = length_2 > 0 ? (p_to - p_from).dot(p_along) / length_2 : 0;
			t = t < 0 ? 0 : (t > 1 ? 1 : t);
			const Vector2 point = p_from + p_along * t;
			const real_t d = point.distance_squared_to(p_to);
			if (d < best) {
				best = d;
				r_point = point;
				best_vertex = t <= 0.5f ? p_from_vertex : p_to_vertex;
			}
		};
		Vector2 w_next = p_placed.vertex(0);
		for (int i = 0; i < count; i++) {
			const Vector2 w = w_next;
			const int next = i + 1 < count ? i + 1 : 0;
			w_next = p_placed.vertex(next);
			consider(w, w_next - w, i, next);
			if (p_cast) {
				consider(w + p_motion, w_next - w, i, next);
				consider(w, p_motion, i, i);
			}
		}
		return best_vertex;
	}

	// The axis through two vertices can only be the one of least overlap, or a separating
	// one, when those vertices are the closest points of the two outlines: on any other
	// axis the outlines' gap is less than their distance, which an edge axis or the
	// closest pair's axis already shows. The closest points are found by projecting each
	// outline's point onto the other in turn (this converges for convex outlines and stops
	// at once on a vertex pair), and the pairs among the vertices at and beside them are
	// tested, in the order the full loop would take them. A cast outline is taken as swept
	// by its motion, and each pair's test takes in the vertices' moved places.
	template <bool cast_A, bool cast_B, class Tester>
	static bool check_near_pairs(Tester &sat) {
		const int count_A = sat.placed_A.count;
		const int count_B = sat.placed_B.count;
		Vector2 on_A = sat.placed_A.vertex(0), on_B;
		int near_A = 0, near_B = 0;
		for (int round = 0; round < 128; round++) {
			near_B = _closest_on_outline(sat.placed_B, sat.motion_B, cast_B, on_A, on_B);
			const Vector2 before = on_A;
			near_A = _closest_on_outline(sat.placed_A, sat.motion_A, cast_A, on_B, on_A);
			if (on_A == before) {
				break;
			}
		}
		// Between outlines that run nearly parallel the projections close in slowly: the
		// vertex pair found is then brought to the nearest pair by steps along each outline.
		auto pair_distance = [&](int p_a, int p_b) {
			real_t d = sat.placed_A.vertex(p_a).distance_squared_to(sat.placed_B.vertex(p_b));
			if (cast_A) {
				d = MIN(d, (sat.placed_A.vertex(p_a) + sat.motion_A).distance_squared_to(sat.placed_B.vertex(p_b)));
			}
			if (cast_B) {
				d = MIN(d, sat.placed_A.vertex(p_a).distance_squared_to(sat.placed_B.vertex(p_b) + sat.motion_B));
			}
			if (cast_A && cast_B) {
				d = MIN(d, (sat.placed_A.vertex(p_a) + sat.motion_A).distance_squared_to(sat.placed_B.vertex(p_b) + sat.motion_B));
			}
			return d;
		};
		real_t nearest = pair_distance(near_A, near_B);
		for (int guard = 0; guard < count_A + count_B; guard++) {
			int best_A = near_A, best_B = near_B;
			for (int k = -NEAR_REACH; k <= NEAR_REACH; k++) {
				const int a = (near_A + k + count_A) % count_A;
				const int b = (near_B + k + count_B) % count_B;
				const real_t da = pair_distance(a, near_B);
				if (da < nearest) {
					nearest = da;
					best_A = a;
					best_B = near_B;
				}
				const real_t db = pair_distance(near_A, b);
				if (db < nearest) {
					nearest = db;
					best_A = near_A;
					best_B = b;
				}
			}
			if (best_A == near_A && best_B == near_B) {
				break;
			}
			near_A = best_A;
			near_B = best_B;
		}
		int pick_A[2 * NEAR_WINDOW + 1], pick_B[2 * NEAR_WINDOW + 1];
		const int picked_A = _around(near_A, count_A, pick_A);
		const int picked_B = _around(near_B, count_B, pick_B);
		for (int i = 0; i < picked_A; i++) {
			const Vector2 a = sat.placed_A.vertex(pick_A[i]);
			for (int j = 0; j < picked_B; j++) {
				if (!sat.check_axis_between(a, sat.placed_B.vertex(pick_B[j]))) {
					return false;
				}
			}
		}
		return true;
	}

	// How far the nearest pair's search steps along an outline, and how many vertices to
	// either side of the nearest pair are tested with it.
	static constexpr int NEAR_REACH = 8;
	static constexpr int NEAR_WINDOW = 2;

	// A vertex and its neighbours within the window, each once, in ascending order.
	static int _around(int p_vertex, int p_count, int *r_picked) {
		int picked = 0;
		for (int k = -NEAR_WINDOW; k <= NEAR_WINDOW; k++) {
			const int v = (p_vertex + k + p_count) % p_count;
			bool seen = false;
			for (int n = 0; n < picked; n++) {
				seen = seen || r_picked[n] == v;
			}
			if (!seen) {
				r_picked[picked++] = v;
			}
		}
		for (int n = 1; n < picked; n++) {
			for (int k = n; k > 0 && r_picked[k - 1] > r_picked[k]; k--) {
				const int swap = r_picked[k];
				r_picked[k] = r_picked[k - 1];
				r_picked[k - 1] = swap;
			}
		}
		return picked;
	}

	SAT_2D_ROUTINE {
		run<cast_A, cast_B, with_margin>(SAT_2D_BODY_PASS);
	}
};

} // namespace

SAT_2D_PAIR_ROUTINE(collide_capsule_capsule, CapsuleShape2DSW, CapsuleShape2DSW)
SAT_2D_PAIR_ROUTINE(collide_capsule_convex_polygon, CapsuleShape2DSW, ConvexPolygonShape2DSW)
SAT_2D_PAIR_ROUTINE(collide_convex_polygon_convex_polygon, ConvexPolygonShape2DSW, ConvexPolygonShape2DSW)

SAT_2D_INSTANTIATE_ALL(collide_capsule_capsule)
SAT_2D_INSTANTIATE_ALL(collide_capsule_convex_polygon)
SAT_2D_INSTANTIATE_ALL(collide_convex_polygon_convex_polygon)
