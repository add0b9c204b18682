/*
 * Routes a pair of convex shapes to the separating-axis routine compiled for exactly its types and
 * flags. A static object fills the function tables once, before any query reads them in normal
 * use. Each query orders the two shapes by type, derives a table number from margins and motions,
 * looks up the cell and runs it with a collector on the stack. The collector carries the caller's
 * callback in and the collision result out.
 */
#include "servers/physics_2d/collision_solver_2d_sat.h"

#include "servers/physics_2d/sat_2d_routines.h"

void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector) {
	_generate_contacts(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
}

namespace {

// One table for each combination of three yes/no flags: 2 * 2 * 2.
constexpr int TABLE_COUNT = 8;
constexpr int TYPE_FIRST = Physics2DServer::SHAPE_SEGMENT;
constexpr int TYPE_SPAN = Physics2DServer::SHAPE_CONVEX_POLYGON - Physics2DServer::SHAPE_SEGMENT + 1;

// The eight tables, filled by one builder: each pair's routine gives one instance per
// table, with its margin and cast flags fixed, so no routine tests a flag per call.
struct SatTables2D {
	CollisionFunc2D funcs[TABLE_COUNT][TYPE_SPAN][TYPE_SPAN] = {};

	void add(Physics2DServer::ShapeType p_type_A, Physics2DServer::ShapeType p_type_B,
			const CollisionFunc2D (&p_cells)[TABLE_COUNT]) {
		int a = p_type_A - TYPE_FIRST;
		int b = p_type_B - TYPE_FIRST;
		for (int t = 0; t < TABLE_COUNT; t++) {
			funcs[t][a][b] = p_cells[t];
		}
	}

	SatTables2D() {
		typedef Physics2DServer P;
// The order of the eight instances must match sat_2d_table_index: template flags are cast A, cast
// B, margin, and cast A is the lowest bit. Cell 5 (binary 101) is therefore <true, false, true>.
#define SAT_2D_ADD(m_a, m_b, m_func)                                                                                       \
	add(P::m_a, P::m_b,                                                                                                    \
			{ m_func<false, false, false>, m_func<true, false, false>, m_func<false, true, false>, m_func<true, true, false>, \
					m_func<false, false, true>, m_func<true, false, true>, m_func<false, true, true>, m_func<true, true, true> });
		// Pairs are listed only with the lower type first; the mirrored cells stay null from the
		// initialiser, which is why callers must order the types before a lookup.
		SAT_2D_ADD(SHAPE_SEGMENT, SHAPE_SEGMENT, collide_segment_segment)
		SAT_2D_ADD(SHAPE_SEGMENT, SHAPE_CIRCLE, collide_segment_circle)
		SAT_2D_ADD(SHAPE_SEGMENT, SHAPE_RECTANGLE, collide_segment_rectangle)
		SAT_2D_ADD(SHAPE_SEGMENT, SHAPE_CAPSULE, collide_segment_capsule)
		SAT_2D_ADD(SHAPE_SEGMENT, SHAPE_CONVEX_POLYGON, collide_segment_convex_polygon)
		SAT_2D_ADD(SHAPE_CIRCLE, SHAPE_CIRCLE, collide_circle_circle)
		SAT_2D_ADD(SHAPE_CIRCLE, SHAPE_RECTANGLE, collide_circle_rectangle)
		SAT_2D_ADD(SHAPE_CIRCLE, SHAPE_CAPSULE, collide_circle_capsule)
		SAT_2D_ADD(SHAPE_CIRCLE, SHAPE_CONVEX_POLYGON, collide_circle_convex_polygon)
		SAT_2D_ADD(SHAPE_RECTANGLE, SHAPE_RECTANGLE, collide_rectangle_rectangle)
		SAT_2D_ADD(SHAPE_RECTANGLE, SHAPE_CAPSULE, collide_rectangle_capsule)
		SAT_2D_ADD(SHAPE_RECTANGLE, SHAPE_CONVEX_POLYGON, collide_rectangle_convex_polygon)
		SAT_2D_ADD(SHAPE_CAPSULE, SHAPE_CAPSULE, collide_capsule_capsule)
		SAT_2D_ADD(SHAPE_CAPSULE, SHAPE_CONVEX_POLYGON, collide_capsule_convex_polygon)
		SAT_2D_ADD(SHAPE_CONVEX_POLYGON, SHAPE_CONVEX_POLYGON, collide_convex_polygon_convex_polygon)
#undef SAT_2D_ADD
	}
};

// Filled during static initialisation, so a lookup made from another file's static initialiser may
// come too early and find null cells.
const SatTables2D sat_tables;

} // namespace

CollisionFunc2D sat_2d_get_collision_func(int p_table, int p_type_A, int p_type_B) {
	int a = p_type_A - TYPE_FIRST;
	int b = p_type_B - TYPE_FIRST;
	if (p_table < 0 || p_table >= TABLE_COUNT || a < 0 || a >= TYPE_SPAN || b < 0 || b >= TYPE_SPAN) {
		return nullptr;
	}
	return sat_tables.funcs[p_table][a][b];
}

// A float is non-zero (NaN included) exactly when its bits without the sign are: so a
// pair of floats is not both zero when the bits of either, the sign shifted out, are set.
static _FORCE_INLINE_ int _either_non_zero(real_t p_a, real_t p_b) {
	// The copy takes four bytes, so real_t has to be a 32-bit float. For 0.0 and -0.0 the bits are
	// 0 and 0x80000000; the shift drops the sign and leaves 0.
	uint32_t a, b;
	memcpy(&a, &p_a, sizeof(a));
	memcpy(&b, &p_b, sizeof(b));
	return ((a | b) << 1) != 0;
}

int sat_2d_table_index(real_t p_margin_A, real_t p_margin_B, const Vector2 &p_motion_A, const Vector2 &p_motion_B) {
	// For example, margins 0 and 0.5, B at rest and A moving by (3, 0) give 4 + 0 + 1 = 5.
	return _either_non_zero(p_margin_A, p_margin_B) * 4 + _either_non_zero(p_motion_B.x, p_motion_B.y) * 2 +
			_either_non_zero(p_motion_A.x, p_motion_A.y);
}

bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
		CollisionCallbackResult2D p_result_callback, void *p_userdata, bool p_swap, Vector2 *sep_axis, real_t p_margin_A,
		real_t p_margin_B) {
	Physics2DServer::ShapeType type_A = p_shape_A->get_type();
	Physics2DServer::ShapeType type_B = p_shape_B->get_type();
	// The table's types are convex by their classes; only others need asking.
	if (unlikely(unsigned(type_A - TYPE_FIRST) >= unsigned(TYPE_SPAN) || unsigned(type_B - TYPE_FIRST) >= unsigned(TYPE_SPAN))) {
		// The unsigned casts above turn a type below the first into a huge number, so one
		// comparison covers both ends. A type that passes these four checks still has no cell and
		// fails at the null test further down.
		ERR_FAIL_COND_V(type_A == Physics2DServer::SHAPE_LINE, false);
		ERR_FAIL_COND_V(p_shape_A->is_concave(), false);
		ERR_FAIL_COND_V(type_B == Physics2DServer::SHAPE_LINE, false);
		ERR_FAIL_COND_V(p_shape_B->is_concave(), false);
	}

	ContactCollector2D callback;
	callback.callback = p_result_callback;
	callback.swap = p_swap;
	callback.userdata = p_userdata;
	// Must start false: a routine that finds a separating axis returns without touching it.
	callback.collided = false;
	callback.sep_axis = sep_axis;

	const Shape2DSW *A = p_shape_A;
	const Shape2DSW *B = p_shape_B;
	const Transform2D *transform_A = &p_transform_A;
	const Transform2D *transform_B = &p_transform_B;
	const Vector2 *motion_A = &p_motion_A;
	const Vector2 *motion_B = &p_motion_B;
	real_t margin_A = p_margin_A, margin_B = p_margin_B;

	// Everything belonging to a shape has to change places together. Flipping swap, rather than
	// setting it, keeps the caller's point order: if p_swap was already true, the two exchanges
	// cancel out.
	if (type_A > type_B) {
		SWAP(A, B);
		SWAP(transform_A, transform_B);
		SWAP(type_A, type_B);
		SWAP(motion_A, motion_B);
		SWAP(margin_A, margin_B);
		callback.swap = !callback.swap;
	}

	// The margins can be taken as passed because either one sets the same flag, but each motion
	// has its own bit and must be read after the exchange.
	int table = sat_2d_table_index(p_margin_A, p_margin_B, *motion_A, *motion_B);

	CollisionFunc2D collision_func = sat_2d_get_collision_func(table, type_A, type_B);
	ERR_FAIL_COND_V(!collision_func, false);

	collision_func(A, *transform_A, B, *transform_B, &callback, *motion_A, *motion_B, margin_A, margin_B);
	return callback.collided;
}
