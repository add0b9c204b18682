#include "servers/physics_2d/collision_solver_2d_sat.h"

#include "core/error_macros.h"
#include "core/sort_array.h"
#include "servers/physics_2d/shape_2d_sw.h"

// ---- Contact generation ----

typedef void (*GenerateContactsFunc)(const Vector2 *, int, const Vector2 *, int, ContactCollector2D *);

static void _generate_contacts_point_point(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector) {
	(void)p_point_count_A;
	(void)p_point_count_B;
	p_collector->call(*p_points_A, *p_points_B);
}

static void _generate_contacts_point_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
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

namespace {

struct EdgeSortEntry {
	bool on_b;
	int idx;
	real_t key;

	_FORCE_INLINE_ bool operator<(const EdgeSortEntry &p_other) const { return key < p_other.key; }
};

} // namespace

static void _generate_contacts_edge_edge(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
		int p_point_count_B, ContactCollector2D *p_collector) {
	(void)p_point_count_A;
	(void)p_point_count_B;
	Vector2 n = p_collector->normal;
	Vector2 t = n.tangent();
	real_t dA = n.dot(p_points_A[0]);
	real_t dB = n.dot(p_points_B[0]);

	EdgeSortEntry dvec[4];
	dvec[0] = { false, 0, t.dot(p_points_A[0]) };
	dvec[1] = { false, 1, t.dot(p_points_A[1]) };
	dvec[2] = { true, 0, t.dot(p_points_B[0]) };
	dvec[3] = { true, 1, t.dot(p_points_B[1]) };
	IntroSorter<EdgeSortEntry> sorter;
	sorter.sort(dvec, 4);

	// The middle two of the four, along the edges: the overlap of the two edges.
	for (int i = 1; i <= 2; i++) {
		Vector2 a, b;
		if (dvec[i].on_b) {
			b = p_points_B[dvec[i].idx];
			a = b - n * (n.dot(b) - dA);
		} else {
			a = p_points_A[dvec[i].idx];
			b = a - n * (n.dot(a) - dB);
		}
		if (double(n.dot(a)) > double(n.dot(b)) - 0.00001) {
			continue;
		}
		p_collector->call(a, b);
	}
}

void _generate_contacts_from_supports(const Vector2 *p_points_A, int p_point_count_A, const Vector2 *p_points_B,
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

	static const GenerateContactsFunc generate_contacts_func_table[2][2] = {
		{ _generate_contacts_point_point, _generate_contacts_point_edge },
		{ nullptr, _generate_contacts_edge_edge },
	};

	int pointcount_B = MIN(p_point_count_B, 2) - 1;
	int pointcount_A = MIN(p_point_count_A, 2) - 1;
	GenerateContactsFunc contacts_func = generate_contacts_func_table[pointcount_A][pointcount_B];
	ERR_FAIL_COND(!contacts_func);
	contacts_func(p_points_A, p_point_count_A, p_points_B, p_point_count_B, p_collector);
}

// ---- The generic convex test ----
//
// Every shape here is a convex core (a point, a segment or a polygon) grown by a radius:
// a circle is its centre, a capsule the segment between its end centres. A moving shape's
// core is the hull of the core at both ends of the motion, whose edges are the core's own
// plus the motion's direction. Two grown cores are apart exactly when some edge normal of
// either swept core, or the direction between two of their vertices, separates them, so
// testing all of those with the shapes' own intervals answers truthfully for every pair.
// The routines of each shape pair replace it with their dedicated axes.

namespace {

struct ConvexCore2D {
	Vector2 inline_points[4];
	const Vector2 *points = nullptr; // local space
	const ConvexPolygonShape2DSW::Point *polygon = nullptr;
	int count = 0;
	int edges = 0;
	real_t radius = 0;

	_FORCE_INLINE_ Vector2 local(int p_idx) const { return polygon ? polygon[p_idx].pos : points[p_idx]; }
};

bool _make_core(const Shape2DSW *p_shape, ConvexCore2D &r_core) {
	r_core.points = r_core.inline_points;
	switch (p_shape->get_type()) {
		case Physics2DServer::SHAPE_SEGMENT: {
			const SegmentShape2DSW *s = static_cast<const SegmentShape2DSW *>(p_shape);
			r_core.inline_points[0] = s->get_a();
			r_core.inline_points[1] = s->get_b();
			r_core.count = 2;
			r_core.edges = 1;
		} break;
		case Physics2DServer::SHAPE_CIRCLE: {
			const CircleShape2DSW *c = static_cast<const CircleShape2DSW *>(p_shape);
			r_core.inline_points[0] = Vector2();
			r_core.count = 1;
			r_core.radius = c->get_radius();
		} break;
		case Physics2DServer::SHAPE_RECTANGLE: {
			Vector2 he = static_cast<const RectangleShape2DSW *>(p_shape)->get_half_extents();
			r_core.inline_points[0] = Vector2(-he.x, -he.y);
			r_core.inline_points[1] = Vector2(he.x, -he.y);
			r_core.inline_points[2] = Vector2(he.x, he.y);
			r_core.inline_points[3] = Vector2(-he.x, he.y);
			r_core.count = 4;
			r_core.edges = 4;
		} break;
		case Physics2DServer::SHAPE_CAPSULE: {
			const CapsuleShape2DSW *c = static_cast<const CapsuleShape2DSW *>(p_shape);
			r_core.inline_points[0] = Vector2(0, c->get_height() * 0.5f);
			r_core.inline_points[1] = Vector2(0, -c->get_height() * 0.5f);
			r_core.count = 2;
			r_core.edges = 1;
			r_core.radius = c->get_radius();
		} break;
		case Physics2DServer::SHAPE_CONVEX_POLYGON: {
			const ConvexPolygonShape2DSW *p = static_cast<const ConvexPolygonShape2DSW *>(p_shape);
			if (p->get_point_count() == 0) {
				return false; // no outline, nothing to touch
			}
			r_core.polygon = p->get_points();
			r_core.count = p->get_point_count();
			r_core.edges = r_core.count >= 3 ? r_core.count : r_core.count - 1;
		} break;
		default:
			return false;
	}
	return true;
}

template <bool castA, bool castB, bool withMargin>
struct GenericConvexTest2D {
	const Shape2DSW *shape_A;
	const Shape2DSW *shape_B;
	const Transform2D *transform_A;
	const Transform2D *transform_B;
	Vector2 motion_A;
	Vector2 motion_B;
	real_t margin_A;
	real_t margin_B;
	ContactCollector2D *collector;

	bool best_found = false;
	real_t best_depth = 0;
	Vector2 best_axis;

	// False when the axis separates the shapes (the axis is then stored).
	bool test_axis(const Vector2 &p_axis) {
		Vector2 axis = p_axis.normalized();
		if (axis == Vector2()) {
			return true;
		}
		real_t min_A, max_A, min_B, max_B;
		if (castA) {
			shape_A->project_range_cast(motion_A, axis, *transform_A, min_A, max_A);
		} else {
			shape_A->project_range(axis, *transform_A, min_A, max_A);
		}
		if (castB) {
			shape_B->project_range_cast(motion_B, axis, *transform_B, min_B, max_B);
		} else {
			shape_B->project_range(axis, *transform_B, min_B, max_B);
		}
		if (withMargin) {
			min_A -= margin_A;
			max_A += margin_A;
			min_B -= margin_B;
			max_B += margin_B;
		}
		// Written to fail on NaN: an interval that cannot be compared separates nothing.
		if (!(min_B <= max_A) || !(min_A <= max_B)) {
			if (collector->sep_axis) {
				*collector->sep_axis = axis;
			}
			return false;
		}
		// A below B along the axis pushes A towards −axis: the normal points from B to A.
		real_t depth_below = max_A - min_B;
		real_t depth_above = max_B - min_A;
		real_t depth = MIN(depth_below, depth_above);
		if (!best_found || depth < best_depth) {
			best_found = true;
			best_depth = depth;
			best_axis = depth_below <= depth_above ? -axis : axis;
		}
		return true;
	}

	static Vector2 world_point(const ConvexCore2D &p_core, const Transform2D &p_xf, const Vector2 &p_motion, int p_idx) {
		if (p_idx < p_core.count) {
			return p_xf.xform(p_core.local(p_idx));
		}
		return p_xf.xform(p_core.local(p_idx - p_core.count)) + p_motion;
	}

	bool test_edges(const ConvexCore2D &p_core, const Transform2D &p_xf, bool p_cast, const Vector2 &p_motion) {
		for (int i = 0; i < p_core.edges; i++) {
			Vector2 a = p_xf.xform(p_core.local(i));
			Vector2 b = p_xf.xform(p_core.local((i + 1) % p_core.count));
			if (!test_axis((b - a).tangent())) {
				return false;
			}
		}
		if (p_cast && !test_axis(p_motion.tangent())) {
			return false;
		}
		return true;
	}

	void supports(const Shape2DSW *p_shape, const Transform2D &p_xf, bool p_cast, const Vector2 &p_motion, real_t p_margin,
			const Vector2 &p_dir, Vector2 *r_points, int &r_count) {
		Vector2 local_dir = p_xf.basis_xform_inv(p_dir).normalized();
		r_points[0] = Vector2();
		r_points[1] = Vector2();
		r_count = 0;
		p_shape->get_supports(local_dir, r_points, r_count);
		for (int i = 0; i < r_count; i++) {
			r_points[i] = p_xf.xform(r_points[i]);
			// A shape moving along the direction reaches farthest at its motion's end.
			if (p_cast && p_motion.dot(p_dir) > 0) {
				r_points[i] += p_motion;
			}
			if (withMargin) {
				r_points[i] += p_dir * p_margin;
			}
		}
	}

	void run() {
		ConvexCore2D core_A, core_B;
		if (!_make_core(shape_A, core_A) || !_make_core(shape_B, core_B)) {
			return;
		}

		Vector2 *sep = collector->sep_axis;
		if (sep && *sep != Vector2() && !test_axis(*sep)) {
			return;
		}
		if (!test_edges(core_A, *transform_A, castA, motion_A) || !test_edges(core_B, *transform_B, castB, motion_B)) {
			return;
		}
		// Rounded cores (radii or margins) also meet vertex to vertex.
		real_t rounding = core_A.radius + core_B.radius + (withMargin ? margin_A + margin_B : 0);
		if (rounding != 0) {
			int count_A = castA ? core_A.count * 2 : core_A.count;
			int count_B = castB ? core_B.count * 2 : core_B.count;
			for (int i = 0; i < count_A; i++) {
				Vector2 pa = world_point(core_A, *transform_A, motion_A, i);
				for (int j = 0; j < count_B; j++) {
					if (!test_axis(world_point(core_B, *transform_B, motion_B, j) - pa)) {
						return;
					}
				}
			}
		}

		collector->collided = true;
		if (!collector->callback || !best_found) {
			return;
		}
		collector->normal = best_axis;

		Vector2 supports_A[2], supports_B[2];
		int count_A = 0, count_B = 0;
		supports(shape_A, *transform_A, castA, motion_A, margin_A, -best_axis, supports_A, count_A);
		supports(shape_B, *transform_B, castB, motion_B, margin_B, best_axis, supports_B, count_B);
		_generate_contacts_from_supports(supports_A, count_A, supports_B, count_B, collector);

		if (sep && *sep != Vector2()) {
			*sep = Vector2();
		}
	}
};

// The routines of one shape pair: one template, whose eight instances are the eight
// tables' cells. A pair without routines of its own uses the generic convex test.
template <class ShapeA, class ShapeB>
struct SatPair2D {
	template <bool castA, bool castB, bool withMargin>
	static void collide(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
			const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
			const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
		GenericConvexTest2D<castA, castB, withMargin> test;
		test.shape_A = static_cast<const ShapeA *>(p_a);
		test.shape_B = static_cast<const ShapeB *>(p_b);
		test.transform_A = &p_transform_a;
		test.transform_B = &p_transform_b;
		test.motion_A = p_motion_a;
		test.motion_B = p_motion_b;
		test.margin_A = p_margin_A;
		test.margin_B = p_margin_B;
		test.collector = p_collector;
		test.run();
	}
};

constexpr int TABLE_COUNT = 8;
constexpr int TYPE_FIRST = Physics2DServer::SHAPE_SEGMENT;
constexpr int TYPE_SPAN = Physics2DServer::SHAPE_CONVEX_POLYGON - Physics2DServer::SHAPE_SEGMENT + 1;

// The eight tables, filled by one builder: each pair's template gives one instance per
// table, with its margin and cast flags fixed, so no routine tests a flag per call.
struct SatTables2D {
	CollisionFunc2D funcs[TABLE_COUNT][TYPE_SPAN][TYPE_SPAN] = {};

	template <class ShapeA, class ShapeB>
	void add(Physics2DServer::ShapeType p_type_A, Physics2DServer::ShapeType p_type_B) {
		int a = p_type_A - TYPE_FIRST;
		int b = p_type_B - TYPE_FIRST;
		typedef SatPair2D<ShapeA, ShapeB> P;
		funcs[0][a][b] = P::template collide<false, false, false>;
		funcs[1][a][b] = P::template collide<true, false, false>;
		funcs[2][a][b] = P::template collide<false, true, false>;
		funcs[3][a][b] = P::template collide<true, true, false>;
		funcs[4][a][b] = P::template collide<false, false, true>;
		funcs[5][a][b] = P::template collide<true, false, true>;
		funcs[6][a][b] = P::template collide<false, true, true>;
		funcs[7][a][b] = P::template collide<true, true, true>;
	}

	SatTables2D() {
		typedef Physics2DServer P;
		add<SegmentShape2DSW, SegmentShape2DSW>(P::SHAPE_SEGMENT, P::SHAPE_SEGMENT);
		add<SegmentShape2DSW, CircleShape2DSW>(P::SHAPE_SEGMENT, P::SHAPE_CIRCLE);
		add<SegmentShape2DSW, RectangleShape2DSW>(P::SHAPE_SEGMENT, P::SHAPE_RECTANGLE);
		add<SegmentShape2DSW, CapsuleShape2DSW>(P::SHAPE_SEGMENT, P::SHAPE_CAPSULE);
		add<SegmentShape2DSW, ConvexPolygonShape2DSW>(P::SHAPE_SEGMENT, P::SHAPE_CONVEX_POLYGON);
		add<CircleShape2DSW, CircleShape2DSW>(P::SHAPE_CIRCLE, P::SHAPE_CIRCLE);
		add<CircleShape2DSW, RectangleShape2DSW>(P::SHAPE_CIRCLE, P::SHAPE_RECTANGLE);
		add<CircleShape2DSW, CapsuleShape2DSW>(P::SHAPE_CIRCLE, P::SHAPE_CAPSULE);
		add<CircleShape2DSW, ConvexPolygonShape2DSW>(P::SHAPE_CIRCLE, P::SHAPE_CONVEX_POLYGON);
		add<RectangleShape2DSW, RectangleShape2DSW>(P::SHAPE_RECTANGLE, P::SHAPE_RECTANGLE);
		add<RectangleShape2DSW, CapsuleShape2DSW>(P::SHAPE_RECTANGLE, P::SHAPE_CAPSULE);
		add<RectangleShape2DSW, ConvexPolygonShape2DSW>(P::SHAPE_RECTANGLE, P::SHAPE_CONVEX_POLYGON);
		add<CapsuleShape2DSW, CapsuleShape2DSW>(P::SHAPE_CAPSULE, P::SHAPE_CAPSULE);
		add<CapsuleShape2DSW, ConvexPolygonShape2DSW>(P::SHAPE_CAPSULE, P::SHAPE_CONVEX_POLYGON);
		add<ConvexPolygonShape2DSW, ConvexPolygonShape2DSW>(P::SHAPE_CONVEX_POLYGON, P::SHAPE_CONVEX_POLYGON);
	}
};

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

static _FORCE_INLINE_ bool _is_motion(const Vector2 &p_motion) {
	return !(p_motion.x == 0 && p_motion.y == 0);
}

int sat_2d_table_index(real_t p_margin_A, real_t p_margin_B, const Vector2 &p_motion_A, const Vector2 &p_motion_B) {
	int table = 0;
	if (p_margin_A != 0 || p_margin_B != 0) {
		table += 4;
	}
	if (_is_motion(p_motion_A)) {
		table += 1;
	}
	if (_is_motion(p_motion_B)) {
		table += 2;
	}
	return table;
}

bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
		const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
		CollisionCallbackResult2D p_result_callback, void *p_userdata, bool p_swap, Vector2 *sep_axis, real_t p_margin_A,
		real_t p_margin_B) {
	Physics2DServer::ShapeType type_A = p_shape_A->get_type();
	ERR_FAIL_COND_V(type_A == Physics2DServer::SHAPE_LINE, false);
	ERR_FAIL_COND_V(p_shape_A->is_concave(), false);

	Physics2DServer::ShapeType type_B = p_shape_B->get_type();
	ERR_FAIL_COND_V(type_B == Physics2DServer::SHAPE_LINE, false);
	ERR_FAIL_COND_V(p_shape_B->is_concave(), false);

	ContactCollector2D callback;
	callback.callback = p_result_callback;
	callback.swap = p_swap;
	callback.userdata = p_userdata;
	callback.collided = false;
	callback.sep_axis = sep_axis;

	const Shape2DSW *A = p_shape_A;
	const Shape2DSW *B = p_shape_B;
	const Transform2D *transform_A = &p_transform_A;
	const Transform2D *transform_B = &p_transform_B;
	const Vector2 *motion_A = &p_motion_A;
	const Vector2 *motion_B = &p_motion_B;
	real_t margin_A = p_margin_A, margin_B = p_margin_B;

	if (type_A > type_B) {
		SWAP(A, B);
		SWAP(transform_A, transform_B);
		SWAP(type_A, type_B);
		SWAP(motion_A, motion_B);
		SWAP(margin_A, margin_B);
		callback.swap = !callback.swap;
	}

	int table = sat_2d_table_index(p_margin_A, p_margin_B, *motion_A, *motion_B);

	CollisionFunc2D collision_func = sat_2d_get_collision_func(table, type_A, type_B);
	ERR_FAIL_COND_V(!collision_func, false);

	collision_func(A, *transform_A, B, *transform_B, &callback, *motion_A, *motion_B, margin_A, margin_B);
	return callback.collided;
}
