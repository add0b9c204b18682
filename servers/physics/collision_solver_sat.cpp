/*
 * Finds the separating-axis routine for two convex shapes and runs it. The entry points refuse
 * planes, rays and concave shapes, put the lower shape type first and pick from one of two tables,
 * with or without margins. The routine reports through a ContactCollector, whose swap flag follows
 * each exchange so that the callback gets its points in the order the caller asked for. Support
 * features found along the best axis come back to generate_contacts_from_supports, which picks a
 * generator by their kinds. The GJK and EPA function stands apart from this path and yields a
 * single pair of points.
 */
#include "servers/physics/sat_3d_routines.h"

void generate_contacts_from_supports(const Vector3 *p_points_A, int p_count_A, SupportKind p_kind_A, const Vector3 *p_points_B,
		int p_count_B, SupportKind p_kind_B, ContactCollector *p_collector) {
	if (p_count_A == 0 || p_count_B == 0) {
		return; // A shape without a feature (an empty hull) touches nothing.
	}
	const Vector3 *points_A = p_points_A;
	const Vector3 *points_B = p_points_B;
	int count_A = p_count_A;
	int count_B = p_count_B;
	int kind_A = p_kind_A;
	int kind_B = p_kind_B;
	// The features, the normal and the flag change together: the normal must still point from B
	// towards A once the features trade places, and the flipped swap makes report() undo the
	// exchange. Both changes stay in the collector, but the kept axis was written before this call
	// and is not affected.
	if (kind_A > kind_B) {
		p_collector->swap = !p_collector->swap;
		p_collector->normal = -p_collector->normal;
		SWAP(points_A, points_B);
		SWAP(count_A, count_B);
		SWAP(kind_A, kind_B);
	}
	ERR_FAIL_INDEX_AT(SAT_SOURCE, __LINE__, kind_A, 4);
	ERR_FAIL_INDEX_AT(SAT_SOURCE, __LINE__, kind_B, 4);
	const GenerateContactsFunc contacts_func = generate_contacts_table[kind_A][kind_B];
	ERR_FAIL_COND_AT(SAT_SOURCE, __LINE__, !contacts_func);
	contacts_func(points_A, count_A, points_B, count_B, p_collector);
}

bool gjk_epa_penetration_fallback(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, real_t p_margin_A, real_t p_margin_B,
		int32_t *r_status) {
	// Runs from A's origin to B's, so it is a zero vector when the two coincide.
	const Vector3 guess = p_transform_B.origin - p_transform_A.origin;
	PenetrationResult res;
	const bool penetrating = gjk_epa_penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, guess, res, p_margin_A, p_margin_B);
	// Written before the result is looked at, so the caller gets the status on a miss as well.
	if (r_status) {
		*r_status = res.status;
	}
	if (!penetrating) {
		return false;
	}
	// There is no null test here as in ContactCollector::wants_points, so p_callback must be set.
	// The order is fixed as A, then B.
	p_callback(res.witness_a, res.witness_b, p_userdata);
	return true;
}

namespace {

// Row: the lower type, column: the higher, both from sphere (2) to face (7).
template <bool with_margin>
struct PairTable {
	// Entries below the diagonal are null because a pair is looked up with its lower type first.
	// The last row is null throughout: two faces have no routine.
	CollisionFunc cells[6][6] = {
		{ collide_sphere_sphere<with_margin>, collide_sphere_box<with_margin>, collide_sphere_capsule<with_margin>,
				collide_sphere_cylinder<with_margin>, collide_sphere_convex_polygon<with_margin>, collide_sphere_face<with_margin> },
		{ nullptr, collide_box_box<with_margin>, collide_box_capsule<with_margin>, collide_box_cylinder<with_margin>,
				collide_box_convex_polygon<with_margin>, collide_box_face<with_margin> },
		{ nullptr, nullptr, collide_capsule_capsule<with_margin>, collide_capsule_cylinder<with_margin>,
				collide_capsule_convex_polygon<with_margin>, collide_capsule_face<with_margin> },
		{ nullptr, nullptr, nullptr, collide_cylinder_cylinder<with_margin>, collide_cylinder_convex_polygon<with_margin>,
				collide_cylinder_face<with_margin> },
		{ nullptr, nullptr, nullptr, nullptr, collide_convex_polygon_convex_polygon<with_margin>, collide_convex_polygon_face<with_margin> },
		{ nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
	};
};

const PairTable<false> plain_table;
const PairTable<true> margin_table;

// A hull that has no points projects onto nothing; it can touch nothing either.
bool is_empty_hull(const ShapeSW *p_shape, PhysicsServer::ShapeType p_type) {
	// The type is compared first because the static cast holds only for a hull; the caller must
	// already have checked the class behind that type.
	return p_type == PhysicsServer::SHAPE_CONVEX_POLYGON &&
			static_cast<const ConvexPolygonShapeSW *>(p_shape)->get_mesh().vertices.size() == 0;
}

} // namespace

// Read without the checks of sat_collision_func, so whoever indexes it must have ordered the types
// and kept both within 2 to 7.
const CollisionFunc (*const sat_pair_routines[2])[6] = { plain_table.cells, margin_table.cells };

CollisionFunc sat_collision_func(int p_type_A, int p_type_B, bool p_with_margin) {
	// Three comparisons bound both types, since A may not exceed B. Types 3 and 5 give row 1,
	// column 3, the box and cylinder routine; 5 and 3 are refused as out of order.
	if (p_type_A < PhysicsServer::SHAPE_SPHERE || p_type_B > PhysicsServer::SHAPE_CONCAVE_POLYGON || p_type_A > p_type_B) {
		return nullptr;
	}
	const int row = p_type_A - PhysicsServer::SHAPE_SPHERE;
	const int column = p_type_B - PhysicsServer::SHAPE_SPHERE;
	return p_with_margin ? margin_table.cells[row][column] : plain_table.cells[row][column];
}

bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
		const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, bool p_swap, Vector3 *r_previous_axis,
		real_t p_margin_A, real_t p_margin_B) {
	// Each shape's flag read only when its type passed, as the checks below read them.
	SatShapeKinds kinds;
	kinds.type_A = p_shape_A->get_type();
	kinds.concave_A = kinds.type_A != PhysicsServer::SHAPE_PLANE && kinds.type_A != PhysicsServer::SHAPE_RAY && p_shape_A->is_concave();
	kinds.type_B = p_shape_B->get_type();
	kinds.concave_B = kinds.type_B != PhysicsServer::SHAPE_PLANE && kinds.type_B != PhysicsServer::SHAPE_RAY && p_shape_B->is_concave();
	return sat_calculate_penetration(kinds, p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_callback, p_userdata, p_swap,
			r_previous_axis, p_margin_A, p_margin_B);
}

bool sat_calculate_penetration(const SatShapeKinds &p_kinds, const ShapeSW *p_shape_A, const Transform &p_transform_A,
		const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_callback, void *p_userdata, bool p_swap,
		Vector3 *r_previous_axis, real_t p_margin_A, real_t p_margin_B) {
	// Copied because the exchange below swaps the types while p_kinds stays as given. The checks
	// up to there still speak of the caller's A and B.
	PhysicsServer::ShapeType type_A = p_kinds.type_A;
	ERR_FAIL_COND_V_AT(SAT_SOURCE, __LINE__, type_A == PhysicsServer::SHAPE_PLANE, false);
	ERR_FAIL_COND_V_AT(SAT_SOURCE, __LINE__, type_A == PhysicsServer::SHAPE_RAY, false);
	if (unlikely(p_kinds.concave_A)) {
		// The flag the caller read from the shape, reported as the shape's own check.
		report_error(FUNCTION_STR, SAT_SOURCE, __LINE__, "Condition \"p_shape_A->is_concave()\" is true. Returned: false");
		return false;
	}

	PhysicsServer::ShapeType type_B = p_kinds.type_B;
	ERR_FAIL_COND_V_AT(SAT_SOURCE, __LINE__, type_B == PhysicsServer::SHAPE_PLANE, false);
	ERR_FAIL_COND_V_AT(SAT_SOURCE, __LINE__, type_B == PhysicsServer::SHAPE_RAY, false);
	if (unlikely(p_kinds.concave_B)) {
		// The flag the caller read from the shape, reported as the shape's own check.
		report_error(FUNCTION_STR, SAT_SOURCE, __LINE__, "Condition \"p_shape_B->is_concave()\" is true. Returned: false");
		return false;
	}

	ContactCollector collector;
	collector.callback = p_callback;
	collector.user_data = p_userdata;
	collector.swap = p_swap;
	// The axis is kept in the sense of the ordered pair. Its sign does not matter when it is
	// tested again, as test_ranges turns the winning axis itself.
	collector.previous_axis = r_previous_axis;

	const ShapeSW *shape_A = p_shape_A;
	const ShapeSW *shape_B = p_shape_B;
	const Transform *transform_A = &p_transform_A;
	const Transform *transform_B = &p_transform_B;
	real_t margin_A = p_margin_A;
	real_t margin_B = p_margin_B;
	// Whatever belongs to a shape must move with it. A capsule (4) against a box (3) runs as box
	// against capsule; swap turns from false to true, and report() passes the capsule's point
	// first again. If p_swap was set, the two exchanges cancel out.
	if (type_A > type_B) {
		SWAP(shape_A, shape_B);
		SWAP(transform_A, transform_B);
		SWAP(type_A, type_B);
		SWAP(margin_A, margin_B);
		collector.swap = !collector.swap;
	}

	// Only a true hull carries the mesh the routines read; a cast's motion shape reports
	// the hull type without one and is measured by the distance solver instead. Shapes of
	// exactly the hull class pass without the cast.
	const bool exact_hulls = (type_A != PhysicsServer::SHAPE_CONVEX_POLYGON || typeid(*shape_A) == typeid(ConvexPolygonShapeSW)) &&
			(type_B != PhysicsServer::SHAPE_CONVEX_POLYGON || typeid(*shape_B) == typeid(ConvexPolygonShapeSW));
	// A class derived from the hull class passes the dynamic_cast and goes on; another class that
	// reports the hull type is refused.
	if (!exact_hulls) {
		ERR_FAIL_COND_V_AT(SAT_SOURCE, __LINE__,
				(type_A == PhysicsServer::SHAPE_CONVEX_POLYGON && !dynamic_cast<const ConvexPolygonShapeSW *>(shape_A)) ||
						(type_B == PhysicsServer::SHAPE_CONVEX_POLYGON && !dynamic_cast<const ConvexPolygonShapeSW *>(shape_B)),
				false);
	}
	// Has to follow the class check, because is_empty_hull casts by type alone. An empty hull is
	// an ordinary miss and raises no error.
	if (is_empty_hull(shape_A, type_A) || is_empty_hull(shape_B, type_B)) {
		return false;
	}

	const bool with_margin = margin_A != 0 || margin_B != 0; // A NaN margin counts as non-zero.
	const CollisionFunc collision_func = sat_collision_func(type_A, type_B, with_margin);
	ERR_FAIL_COND_V_AT(SAT_SOURCE, __LINE__, !collision_func, false);
	collision_func(shape_A, *transform_A, shape_B, *transform_B, &collector, margin_A, margin_B);
	// Still false when the routine returned early at a separating axis.
	return collector.collided;
}
