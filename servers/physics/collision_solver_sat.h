#ifndef ZARVO_COLLISION_SOLVER_SAT_H
#define ZARVO_COLLISION_SOLVER_SAT_H

// Contacts between two convex shapes by separating axes: each pair of shape kinds tests
// its own list of candidate axes, keeps the one of least penetration, and turns the two
// shapes' support features along it into contact points.

#include <cmath>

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

public:
	_FORCE_INLINE_ real_t get_best_depth() const { return best_depth; }
	_FORCE_INLINE_ const Vector3 &get_best_axis() const { return best_axis; }
	_FORCE_INLINE_ const ShapeA *get_shape_A() const { return shape_A; }
	_FORCE_INLINE_ const ShapeB *get_shape_B() const { return shape_B; }
	_FORCE_INLINE_ const Transform &get_transform_A() const { return *transform_A; }
	_FORCE_INLINE_ const Transform &get_transform_B() const { return *transform_B; }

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
		real_t min_A, max_A, min_B, max_B;
		shape_A->ShapeA::project_range(axis, *transform_A, min_A, max_A);
		shape_B->ShapeB::project_range(axis, *transform_B, min_B, max_B);
		if (with_margin) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}
		// B's interval seen from A's centre, widened by A's half length.
		const double half = (double)(real_t)(max_A - min_A) * 0.5;
		const double centre = (double)(real_t)(max_A + min_A) * 0.5;
		min_B = (real_t)((double)(real_t)((double)min_B - half) - centre);
		max_B = (real_t)((double)(real_t)((double)max_B + half) - centre);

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
		if (best_axis == Vector3()) {
			return; // No tested axis gave a depth.
		}
		if (!collector->callback) {
			collector->collided = true;
			if (collector->previous_axis) {
				*collector->previous_axis = best_axis;
			}
			return;
		}

		static const int max_supports = 16;
		Vector3 supports_A[max_supports];
		Vector3 supports_B[max_supports];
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

// Runs GJK and EPA; on penetration calls p_callback once with the two witness points.
bool gjk_epa_penetration_fallback(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, real_t p_margin_A, real_t p_margin_B,
		int32_t *r_status = nullptr);

// True when the convex shapes overlap; contacts go to p_callback as (point on A, point on
// B), exchanged when p_swap is set.
bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, bool p_swap = false,
		Vector3 *r_previous_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);

#endif // ZARVO_COLLISION_SOLVER_SAT_H
