#ifndef ZARVO_COLLISION_SOLVER_SAT_H
#define ZARVO_COLLISION_SOLVER_SAT_H

// Contacts between two convex shapes by separating axes: each pair of shape kinds tests
// its own list of candidate axes, keeps the one of least penetration, and turns the two
// shapes' support features along it into contact points.

#include <atomic>
#include <cmath>
#include <new>

#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"

// Everything a pair routine reports goes through this record.
struct ContactCollector {
	ContactCallback callback = nullptr; // May be null: only whether the shapes touch.
	void *user_data = nullptr;
	bool swap = false; // Report (point on B, point on A).
	bool collided = false;
	Vector3 normal; // The best axis, from B towards A; the generators read it.
	Vector3 *previous_axis = nullptr; // Tested first; receives the best axis on collision.

	_FORCE_INLINE_ void report(const Vector3 &p_point_A, const Vector3 &p_point_B) const {
		if (swap) {
			callback(p_point_B, p_point_A, user_data);
		} else {
			callback(p_point_A, p_point_B, user_data);
		}
	}

	// The start every contact step shares: false when no points are to be placed, because
	// no tested axis gave a depth, or because there is no callback (then only the result
	// and the kept axis are written).
	_FORCE_INLINE_ bool wants_points(const Vector3 &p_best_axis) {
		if (p_best_axis == Vector3()) {
			return false;
		}
		if (!callback) {
			collided = true;
			if (previous_axis) {
				*previous_axis = p_best_axis;
			}
			return false;
		}
		return true;
	}
};

// A hull's points placed in the world once for a pair, so that every candidate axis
// projects them without transforming them again. Each projection is computed as the
// hull's own, x*x + y*y + z*z in that order, four points at a time; the ranges are the
// same bit for bit (see project_range). Hulls too large for the buffer leave points
// unset and are projected by the shape as before: no allocation per pair.
class WorldHullPoints {
	static const int MAX_CACHED = 128;
	// Coordinates by axis, each run padded to a multiple of four with the first point.
	alignas(16) real_t xs[MAX_CACHED];
	alignas(16) real_t ys[MAX_CACHED];
	alignas(16) real_t zs[MAX_CACHED];
	int padded_count = 0;

	// The hull's own loop: the first point, then strictly greater (or smaller) ones.
	_FORCE_INLINE_ void project_range_in_order(const Vector3 &p_normal, real_t &r_min, real_t &r_max) const {
		for (int i = 0; i < count; i++) {
			const real_t d = p_normal.dot(Vector3(xs[i], ys[i], zs[i]));
			if (i == 0 || d > r_max) {
				r_max = d;
			}
			if (i == 0 || d < r_min) {
				r_min = d;
			}
		}
	}

public:
	// Hulls with more points are projected by the shape; tests lower it to 0 to compare
	// the buffered projection with the shape's own.
	static inline int cache_limit = MAX_CACHED;

	bool cached = false;
	int count = 0;

	WorldHullPoints(const ConvexMeshData &p_mesh, const Transform &p_transform) {
		const int vertex_count = p_mesh.vertices.size();
		if (vertex_count == 0 || vertex_count > MAX_CACHED || vertex_count > cache_limit) {
			return;
		}
		const Vector3 *vertices = p_mesh.vertices.ptr();
		int i = 0;
		for (; i < vertex_count; i++) {
			const Vector3 w = p_transform.xform(vertices[i]);
			xs[i] = w.x;
			ys[i] = w.y;
			zs[i] = w.z;
		}
		padded_count = (vertex_count + 3) & ~3;
		for (int i = vertex_count; i < padded_count; i++) {
			xs[i] = xs[0];
			ys[i] = ys[0];
			zs[i] = zs[0];
		}
		count = vertex_count;
		cached = true;
	}
	WorldHullPoints(const WorldHullPoints &) = delete;
	WorldHullPoints &operator=(const WorldHullPoints &) = delete;

	// The point of vertex p_index in the world, from the buffer when it holds it.
	_FORCE_INLINE_ Vector3 get(const Vector3 *p_vertices, int p_index, const Transform &p_transform) const {
		return cached ? Vector3(xs[p_index], ys[p_index], zs[p_index]) : p_transform.xform(p_vertices[p_index]);
	}

	// The hull's range along p_normal. The hull's loop keeps the first of equal extremes
	// and a first projection that is no number; four-wide maxima give the same value
	// whenever the extreme is a number other than zero (equal numbers then have equal
	// bits), so a zero extreme or any projection that is no number takes the hull's loop.
	_FORCE_INLINE_ void project_range(const Vector3 &p_normal, real_t &r_min, real_t &r_max) const {
		project_range_in_order(p_normal, r_min, r_max);
	}

	// Point p_index of the buffer (cached only).
	_FORCE_INLINE_ Vector3 point(int p_index) const { return Vector3(xs[p_index], ys[p_index], zs[p_index]); }
	// One coordinate (0 x, 1 y, 2 z) of every point, padded as above (cached only).
	_FORCE_INLINE_ const real_t *coordinates(int p_axis) const { return p_axis == 0 ? xs : (p_axis == 1 ? ys : zs); }
};

// Turns two support sets (world space) into contacts, the lower feature kind first.
void generate_contacts_from_supports(const Vector3 *p_points_A, int p_count_A, SupportKind p_kind_A, const Vector3 *p_points_B,
		int p_count_B, SupportKind p_kind_B, ContactCollector *p_collector);

template <class ShapeA, class ShapeB, bool with_margin>
class SeparatingAxisTest {
	const ShapeA *shape_A;
	const ShapeB *shape_B;
	const Transform *transform_A;
	const Transform *transform_B;
	real_t best_depth = 1e15f;
	Vector3 best_axis;
	ContactCollector *collector;
	real_t margin_A;
	real_t margin_B;
	const WorldHullPoints *world_A = nullptr; // Set only with points: then used to project.
	const WorldHullPoints *world_B = nullptr;

public:
	_FORCE_INLINE_ real_t get_best_depth() const { return best_depth; }
	_FORCE_INLINE_ const Vector3 &get_best_axis() const { return best_axis; }
	_FORCE_INLINE_ const ShapeA *get_shape_A() const { return shape_A; }
	_FORCE_INLINE_ const ShapeB *get_shape_B() const { return shape_B; }
	_FORCE_INLINE_ const Transform &get_transform_A() const { return *transform_A; }
	_FORCE_INLINE_ const Transform &get_transform_B() const { return *transform_B; }
	// For a routine that tested its candidates itself, as test_axis would have left them.
	_FORCE_INLINE_ void set_best(real_t p_depth, const Vector3 &p_axis) {
		best_depth = p_depth;
		best_axis = p_axis;
	}

	// Hull points already in the world for A or B (null: project the shape).
	_FORCE_INLINE_ void use_world_points(const WorldHullPoints *p_A, const WorldHullPoints *p_B) {
		world_A = p_A && p_A->cached ? p_A : nullptr;
		world_B = p_B && p_B->cached ? p_B : nullptr;
	}

	// False when the kept axis of an earlier test separates the shapes.
	_FORCE_INLINE_ bool test_previous_axis() {
		if (!collector->previous_axis || *collector->previous_axis == Vector3()) {
			return true;
		}
		return test_axis(*collector->previous_axis);
	}

	// False when the axis separates the shapes. A depth that is no number never wins and
	// a bound that is no number never separates: both comparisons are then false.
	bool test_axis(const Vector3 &p_axis) {
		Vector3 axis = p_axis;
		if (std::fabs((double)axis.x) < 0.00001 && std::fabs((double)axis.y) < 0.00001 && std::fabs((double)axis.z) < 0.00001) {
			// A degenerate candidate still gets tested, on the up axis.
			axis = Vector3(0, 1, 0);
		}
		real_t min_A = 0, max_A = 0, min_B = 0, max_B = 0; // Every projection writes both.
		if (world_A) {
			world_A->project_range(axis, min_A, max_A);
		} else {
			shape_A->ShapeA::project_range(axis, *transform_A, min_A, max_A);
		}
		if (world_B) {
			world_B->project_range(axis, min_B, max_B);
		} else {
			shape_B->ShapeB::project_range(axis, *transform_B, min_B, max_B);
		}
		return test_ranges(axis, min_A, max_A, min_B, max_B);
	}

	// B's interval seen from A's centre, widened by A's half length: half and centre in
	// double, each step rounded to float. When halving the width and the sum is exact in
	// float, float steps give the same bits (a sum of two floats rounded to double and
	// then to float is rounded once), without the conversions.
	static _FORCE_INLINE_ void centre_range(real_t p_min_A, real_t p_max_A, real_t &r_min_B, real_t &r_max_B) {
		const real_t width = p_max_A - p_min_A;
		const real_t sum = p_max_A + p_min_A;
		const real_t half = width * 0.5f;
		const real_t centre = sum * 0.5f;
		if (half + half == width && centre + centre == sum) {
			r_min_B = (r_min_B - half) - centre;
			r_max_B = (r_max_B + half) - centre;
		} else {
			r_min_B = (real_t)((double)(real_t)((double)r_min_B - (double)width * 0.5) - (double)sum * 0.5);
			r_max_B = (real_t)((double)(real_t)((double)r_max_B + (double)width * 0.5) - (double)sum * 0.5);
		}
	}

	// The rest of test_axis, given the two shapes' ranges along the (tested) axis.
	_FORCE_INLINE_ bool test_ranges(const Vector3 &axis, real_t min_A, real_t max_A, real_t min_B, real_t max_B) {
		if (with_margin) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}
		centre_range(min_A, max_A, min_B, max_B);
		if (min_B > 0 || max_B < 0) {
			return false;
		}
		if (min_B < 0) {
			min_B = -min_B;
		}
		// Strict comparisons: of equally deep axes the first tested stays.
		if (max_B < min_B) {
			if (max_B < best_depth) {
				best_depth = max_B;
				best_axis = axis;
			}
		} else if (min_B < best_depth) {
			best_depth = min_B;
			best_axis = -axis;
		}
		return true;
	}

	// The candidate normalised first; a zero vector ends up on the up axis.
	_FORCE_INLINE_ bool test_axis_normalized(const Vector3 &p_axis) { return test_axis(p_axis.normalized()); }

	// A cross product of two directions, left out when they are (nearly) parallel.
	_FORCE_INLINE_ bool test_cross_axis(const Vector3 &p_axis) {
		if (std::fabs((double)p_axis.length_squared()) < 0.00001) {
			return true;
		}
		return test_axis(p_axis.normalized());
	}

	void generate_contacts() {
		if (!collector->wants_points(best_axis)) {
			return;
		}

		// Only what the generators may read past a count is zeroed (they read at most the
		// first three points of a feature), not the whole buffers, on every call.
		static const int max_supports = 16;
		alignas(Vector3) unsigned char storage_A[max_supports * sizeof(Vector3)];
		alignas(Vector3) unsigned char storage_B[max_supports * sizeof(Vector3)];
		Vector3 *supports_A = reinterpret_cast<Vector3 *>(storage_A);
		Vector3 *supports_B = reinterpret_cast<Vector3 *>(storage_B);
		for (int i = 0; i < 3; i++) {
			new (&supports_A[i]) Vector3();
			new (&supports_B[i]) Vector3();
		}
		int count_A = 0;
		int count_B = 0;
		SupportKind kind_A = SUPPORT_POINT;
		SupportKind kind_B = SUPPORT_POINT;

		shape_A->ShapeA::get_supports(transform_A->basis.xform_inv(-best_axis).normalized(), max_supports, supports_A, count_A, kind_A);
		for (int i = 0; i < count_A; i++) {
			supports_A[i] = transform_A->xform(supports_A[i]);
			if (with_margin) {
				supports_A[i] -= best_axis * margin_A;
			}
		}
		shape_B->ShapeB::get_supports(transform_B->basis.xform_inv(best_axis).normalized(), max_supports, supports_B, count_B, kind_B);
		for (int i = 0; i < count_B; i++) {
			supports_B[i] = transform_B->xform(supports_B[i]);
			if (with_margin) {
				supports_B[i] += best_axis * margin_B;
			}
		}

		collector->normal = best_axis;
		if (collector->previous_axis) {
			*collector->previous_axis = best_axis;
		}
		generate_contacts_from_supports(supports_A, count_A, kind_A, supports_B, count_B, kind_B, collector);
		collector->collided = true;
	}

	SeparatingAxisTest(const ShapeA *p_shape_A, const Transform &p_transform_A, const ShapeB *p_shape_B,
			const Transform &p_transform_B, ContactCollector *p_collector, real_t p_margin_A = 0, real_t p_margin_B = 0) :
			shape_A(p_shape_A),
			shape_B(p_shape_B),
			transform_A(&p_transform_A),
			transform_B(&p_transform_B),
			collector(p_collector),
			margin_A(p_margin_A),
			margin_B(p_margin_B) {}
};

typedef void (*CollisionFunc)(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &, ContactCollector *, real_t, real_t);

// The pair routines, lower shape type first; with_margin selects the table with margins.
#define ZARVO_SAT_PAIRS(m_pair) \
	m_pair(sphere_sphere)       \
	m_pair(sphere_box)          \
	m_pair(sphere_capsule)      \
	m_pair(sphere_cylinder)     \
	m_pair(sphere_convex_polygon) \
	m_pair(sphere_face)         \
	m_pair(box_box)             \
	m_pair(box_capsule)         \
	m_pair(box_cylinder)        \
	m_pair(box_convex_polygon)  \
	m_pair(box_face)            \
	m_pair(capsule_capsule)     \
	m_pair(capsule_cylinder)    \
	m_pair(capsule_convex_polygon) \
	m_pair(capsule_face)        \
	m_pair(cylinder_cylinder)   \
	m_pair(cylinder_convex_polygon) \
	m_pair(cylinder_face)       \
	m_pair(convex_polygon_convex_polygon) \
	m_pair(convex_polygon_face)

#define ZARVO_SAT_DECLARE(m_name)                                                                                  \
	template <bool with_margin>                                                                                    \
	void collide_##m_name(const ShapeSW *p_a, const Transform &p_transform_a, const ShapeSW *p_b, const Transform &p_transform_b, \
			ContactCollector *p_collector, real_t p_margin_a, real_t p_margin_b);
ZARVO_SAT_PAIRS(ZARVO_SAT_DECLARE)
#undef ZARVO_SAT_DECLARE

// The routine for two types of 2 to 7 with p_type_A <= p_type_B, or null for none.
CollisionFunc sat_collision_func(int p_type_A, int p_type_B, bool p_with_margin);

// Both tables of sat_collision_func: [with margins][lower type - 2][higher type - 2].
extern const CollisionFunc (*const sat_pair_routines[2])[6];

// What sat_calculate_penetration does for a sphere, box, capsule or cylinder (p_type_A)
// against one of those (p_type_B >= p_type_A), neither concave: no check can refuse such
// a pair and no hull needs looking at, so the routine runs at once. The caller has put
// the lower type first, with p_swap telling whether that exchanged its shapes.
_FORCE_INLINE_ bool sat_penetration_of_solids(const ShapeSW *p_shape_A, const Transform &p_transform_A, int p_type_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, int p_type_B, ContactCallback p_callback, void *p_userdata, bool p_swap, Vector3 *r_previous_axis,
		real_t p_margin_A, real_t p_margin_B) {
	ContactCollector collector;
	collector.callback = p_callback;
	collector.user_data = p_userdata;
	collector.swap = p_swap;
	collector.previous_axis = r_previous_axis;
	const bool with_margin = p_margin_A != 0 || p_margin_B != 0; // A NaN margin counts as non-zero.
	sat_pair_routines[with_margin][p_type_A - PhysicsServer::SHAPE_SPHERE][p_type_B - PhysicsServer::SHAPE_SPHERE](
			p_shape_A, p_transform_A, p_shape_B, p_transform_B, &collector, p_margin_A, p_margin_B);
	return collector.collided;
}

// Runs GJK and EPA; on penetration calls p_callback once with the two witness points.
bool gjk_epa_penetration_fallback(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, real_t p_margin_A, real_t p_margin_B,
		int32_t *r_status = nullptr);

// True when the convex shapes overlap; contacts go to p_callback as (point on A, point on
// B), exchanged when p_swap is set.
bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, bool p_swap = false,
		Vector3 *r_previous_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);

// Both shapes' kinds as get_type and is_concave give them, for a caller that has read them.
struct SatShapeKinds {
	PhysicsServer::ShapeType type_A;
	bool concave_A;
	PhysicsServer::ShapeType type_B;
	bool concave_B;
};

// The same, without asking the shapes again for what p_kinds holds.
bool sat_calculate_penetration(const SatShapeKinds &p_kinds, const ShapeSW *p_shape_A, const Transform &p_transform_A,
		const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, bool p_swap,
		Vector3 *r_previous_axis, real_t p_margin_A, real_t p_margin_B);

#endif // ZARVO_COLLISION_SOLVER_SAT_H
