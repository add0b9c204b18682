#ifndef ZARVO_COLLISION_SOLVER_2D_SAT_H
#define ZARVO_COLLISION_SOLVER_2D_SAT_H

// The separating-axis dispatcher of the 2D collision solver. For two convex shapes (a
// segment, circle, rectangle, capsule or convex polygon each) it picks one of eight
// tables by the margins and the motions, and one routine by the two shape types. The
// routines find the axis of least penetration and hand the support points of both shapes
// along it to _generate_contacts_from_supports, which turns them into contact pairs.

#include "core/math/transform_2d.h"

class Shape2DSW;

// (point on the first shape, point on the second, user data), in world space.
typedef void (*CollisionCallbackResult2D)(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

struct ContactCollector2D {
	CollisionCallbackResult2D callback = nullptr;
	void *userdata = nullptr;
	// Report (point on B, point on A): the shapes reached the routine exchanged.
	bool swap = false;
	bool collided = false;
	// The contact normal, set by the routine before it generates contacts.
	Vector2 normal;
	// The caller's separating-axis store, or null.
	Vector2 *sep_axis = nullptr;

	_FORCE_INLINE_ void call(const Vector2 &p_point_A, const Vector2 &p_point_B) {
		if (swap) {
			callback(p_point_B, p_point_A, userdata);
		} else {
			callback(p_point_A, p_point_B, userdata);
		}
	}
};

// A separating-axis routine, called with the type of A not above that of B. Its contract:
// a non-zero stored axis is tested first; an axis that separates the shapes is written to
// the store and leaves collided false; otherwise collided is set and, only with a
// callback, the normal is set, the supports go to _generate_contacts_from_supports and a
// non-zero store is reset to zero.
typedef void (*CollisionFunc2D)(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Shape2DSW *p_shape_B,
		const Transform2D &p_transform_B, ContactCollector2D *p_collector, const Vector2 &p_motion_A, const Vector2 &p_motion_B,
		real_t p_margin_A, real_t p_margin_B);

// The routines of each row, one instance per flag set: each is the cell of one table, and
// may be called directly with the row's shape as A and its partner as B.
#define SAT_2D_DECLARE_ROUTINE(m_name)                                                                             \
	template <bool cast_A, bool cast_B, bool with_margin>                                                       \
	void m_name(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,                 \
			const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,       \
			const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B);
SAT_2D_DECLARE_ROUTINE(collide_segment_segment)
SAT_2D_DECLARE_ROUTINE(collide_segment_circle)
SAT_2D_DECLARE_ROUTINE(collide_segment_rectangle)
SAT_2D_DECLARE_ROUTINE(collide_segment_capsule)
SAT_2D_DECLARE_ROUTINE(collide_segment_convex_polygon)
SAT_2D_DECLARE_ROUTINE(collide_circle_circle)
SAT_2D_DECLARE_ROUTINE(collide_circle_rectangle)
SAT_2D_DECLARE_ROUTINE(collide_circle_capsule)
SAT_2D_DECLARE_ROUTINE(collide_circle_convex_polygon)
// The rectangle, capsule and polygon rows.
SAT_2D_DECLARE_ROUTINE(collide_rectangle_rectangle)
SAT_2D_DECLARE_ROUTINE(collide_rectangle_capsule)
SAT_2D_DECLARE_ROUTINE(collide_rectangle_convex_polygon)
SAT_2D_DECLARE_ROUTINE(collide_capsule_capsule)
SAT_2D_DECLARE_ROUTINE(collide_capsule_convex_polygon)
SAT_2D_DECLARE_ROUTINE(collide_convex_polygon_convex_polygon)
#undef SAT_2D_DECLARE_ROUTINE

// p_point_count_A and p_point_count_B are 1 or 2; any other count generates nothing.
void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector);

// 1e-5 for float tests written against the double: an axis with both components below it
// counts as zero, and columns whose dot product passes it are skewed. For a float x,
// double(x) < 1e-5 is x < SAT_2D_TINY_BELOW and double(x) > 1e-5 is x > SAT_2D_TINY_ABOVE.
constexpr real_t SAT_2D_TINY_BELOW = 0x1.4f8b5ap-17f;
constexpr real_t SAT_2D_TINY_ABOVE = 0x1.4f8b58p-17f;

// Where B's interval lies against A's, centred on A's midpoint and grown by A's half
// width: B's lower end less the half width, then less the midpoint (r_dmin), and its upper
// end plus the half width, less the midpoint (r_dmax); positive r_dmin or negative r_dmax
// part them. The sums are those of doubles rounded to float at each step, taken in float:
// a float sum or difference of floats is the double one rounded (double has over twice the
// digits), and halving a float is exact unless the result falls below the normal range, so
// only then do the doubles run.
_FORCE_INLINE_ void sat_2d_interval_offsets(real_t p_min_A, real_t p_max_A, real_t p_min_B, real_t p_max_B, real_t &r_dmin,
		real_t &r_dmax) {
	real_t width = p_max_A - p_min_A;
	real_t sum = p_min_A + p_max_A;
	// From 2^-125 up, and at zero, a half is exact; NaNs take the doubles.
	const real_t exact_half = 0x1p-125f;
	if (likely((Math::abs(width) >= exact_half || width == 0) && (Math::abs(sum) >= exact_half || sum == 0))) {
		real_t half = width * 0.5f;
		real_t mid = sum * 0.5f;
		r_dmin = (p_min_B - half) - mid;
		r_dmax = (p_max_B + half) - mid;
		return;
	}
	double half = double(width) * 0.5;
	double mid = double(sum) * 0.5;
	r_dmin = real_t(double(real_t(double(p_min_B) - half)) - mid);
	r_dmax = real_t(double(real_t(double(p_max_B) + half)) - mid);
}

// Two convex polygons with margins test the axis through every pair of their vertices up to
// this many pairs, and only the pairs near their closest points beyond it. Changed only by
// tests that compare the two.
extern int sat_2d_all_vertex_pairs_max;

// Both shapes convex and neither a line nor a ray.
bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
		CollisionCallbackResult2D p_result_callback, void *p_userdata, bool p_swap = false, Vector2 *sep_axis = nullptr,
		real_t p_margin_A = 0, real_t p_margin_B = 0);

// The table for the margins as passed and the motions after the exchange: margin * 4 +
// cast B * 2 + cast A. A motion is zero only when both components equal 0, so −0.0 is
// zero and a NaN component is motion.
int sat_2d_table_index(real_t p_margin_A, real_t p_margin_B, const Vector2 &p_motion_A, const Vector2 &p_motion_B);

// The routine of a table cell, or null for the cells below the diagonal and types outside
// segment to convex polygon. p_table is margin * 4 + cast B * 2 + cast A.
CollisionFunc2D sat_2d_get_collision_func(int p_table, int p_type_A, int p_type_B);

#endif // ZARVO_COLLISION_SOLVER_2D_SAT_H
