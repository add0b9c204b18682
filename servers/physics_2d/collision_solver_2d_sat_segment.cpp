// The segment row of the 2D separating-axis tables: a segment as A.

#include "servers/physics_2d/sat_2d_routines.h"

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

#ifdef SAT_2D_LANES

// Whether the segment's placed ends p_a, p_b and the rectangle's corners (corner i in lane
// i of p_wx, p_wy) are certainly apart on one of three axes, however the normalising,
// the dots and the interval offsets of the exact test round. Lane k of p_mx, p_my is axis k
// before normalising (the segment's normal, then the rectangle's columns); p_use masks the
// lanes that the exact test judges as these directions normalised (not a column that its
// skew test could swap for the other's perpendicular).
//
// Against the exact test on the unit axis, every rounding of ours and of the exact test
// (the normalising, each dot's products and sum, the interval offsets) moves an interval
// end by a few float steps of the size, the sum of |x| + |y| over the six points, times the
// axis' own length: under 30 times 2^-24 of it in all, where the gap asked for, 2^-16
// (|m.x| + |m.y|) size, is 256 times. Axes and sizes outside [2^-40, 2^40] take no part:
// there no product overflows and a subnormal result is far below the gap. NaN or infinite
// inputs never pass, the size then being NaN or infinite.
static _FORCE_INLINE_ bool _segment_rectangle_apart(__m128 p_mx, __m128 p_my, __m128 p_use, const Vector2 &p_a,
		const Vector2 &p_b, __m128 p_wx, __m128 p_wy) {
	const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	const __m128 ends = _mm_movelh_ps(sat_2d_lanes_pair(p_a), sat_2d_lanes_pair(p_b));
	__m128 size = _mm_add_ps(_mm_and_ps(ends, magnitude), _mm_add_ps(_mm_and_ps(p_wx, magnitude), _mm_and_ps(p_wy, magnitude)));
	size = _mm_add_ps(size, _mm_movehl_ps(size, size));
	size = _mm_add_ps(size, _mm_shuffle_ps(size, size, _MM_SHUFFLE(1, 1, 1, 1)));
	size = _mm_shuffle_ps(size, size, _MM_SHUFFLE(0, 0, 0, 0));
	// The dot of each axis with the point whose x and y are lane m_k of m_x and m_y.
#define SAT_2D_DOT(m_x, m_y, m_k)                                                         \
	sat_2d_lanes_dot(p_mx, p_my, _mm_shuffle_ps(m_x, m_x, _MM_SHUFFLE(m_k, m_k, m_k, m_k)), \
			_mm_shuffle_ps(m_y, m_y, _MM_SHUFFLE(m_k, m_k, m_k, m_k)))
	const __m128 da = sat_2d_lanes_dot(p_mx, p_my, _mm_set1_ps(p_a.x), _mm_set1_ps(p_a.y));
	const __m128 db = sat_2d_lanes_dot(p_mx, p_my, _mm_set1_ps(p_b.x), _mm_set1_ps(p_b.y));
	const __m128 d0 = SAT_2D_DOT(p_wx, p_wy, 0), d1 = SAT_2D_DOT(p_wx, p_wy, 1);
	const __m128 d2 = SAT_2D_DOT(p_wx, p_wy, 2), d3 = SAT_2D_DOT(p_wx, p_wy, 3);
#undef SAT_2D_DOT
	const __m128 min_A = _mm_min_ps(da, db), max_A = _mm_max_ps(da, db);
	const __m128 min_B = _mm_min_ps(_mm_min_ps(d0, d1), _mm_min_ps(d2, d3));
	const __m128 max_B = _mm_max_ps(_mm_max_ps(d0, d1), _mm_max_ps(d2, d3));
	const __m128 lo = _mm_set1_ps(0x1p-40f), hi = _mm_set1_ps(0x1p40f);
	const __m128 length = _mm_add_ps(_mm_and_ps(p_mx, magnitude), _mm_and_ps(p_my, magnitude));
	const __m128 fit = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(length, lo), _mm_cmple_ps(length, hi)),
			_mm_and_ps(_mm_cmpge_ps(size, lo), _mm_cmple_ps(size, hi)));
	const __m128 gap = _mm_mul_ps(_mm_mul_ps(length, size), _mm_set1_ps(0x1p-16f));
	const __m128 apart = _mm_or_ps(_mm_cmpgt_ps(_mm_sub_ps(min_B, max_A), gap), _mm_cmpgt_ps(_mm_sub_ps(min_A, max_B), gap));
	return _mm_movemask_ps(_mm_and_ps(_mm_and_ps(apart, fit), p_use)) != 0;
}

// p_value with its sign bit flipped by p_flip (0 or the sign bit), the bits of a negation.
static _FORCE_INLINE_ real_t _flip_sign(real_t p_value, uint32_t p_flip) {
	uint32_t bits;
	memcpy(&bits, &p_value, sizeof(bits));
	bits ^= p_flip;
	memcpy(&p_value, &bits, sizeof(bits));
	return p_value;
}

// The plain segment against a rectangle at rest, with no axis stored or a zero one: the
// tester's three axes (the segment's normal, then the face axes) in the lanes of one group,
// each lane the one-axis arithmetic step by step, judged as _check_axes_lanes judges a
// group, and the contacts of the least one as emit_contacts makes them.
static _FORCE_INLINE_ void _collide_segment_rectangle_lanes(const SegmentShape2DSW *p_a, const Transform2D &p_transform_a,
		const RectangleShape2DSW *p_b, const Transform2D &p_transform_b, ContactCollector2D *p_collector) {
	const SatPlaced2D<SegmentShape2DSW, false> segment(p_a, p_transform_a, Vector2());
	const Transform2D &xf = p_transform_b;
	const Vector2 &he = p_b->get_half_extents();
	// The corners in corner order, each basis_xform(get_corner(i)) plus the origin.
	const __m128 hx = _mm_mul_ps(_mm_setr_ps(-1, 1, -1, 1), _mm_set1_ps(he.x));
	const __m128 hy = _mm_mul_ps(_mm_setr_ps(-1, -1, 1, 1), _mm_set1_ps(he.y));
	__m128 wx = _mm_add_ps(sat_2d_lanes_dot(_mm_set1_ps(xf.elements[0].x), _mm_set1_ps(xf.elements[1].x), hx, hy),
			_mm_set1_ps(xf.elements[2].x));
	__m128 wy = _mm_add_ps(sat_2d_lanes_dot(_mm_set1_ps(xf.elements[0].y), _mm_set1_ps(xf.elements[1].y), hx, hy),
			_mm_set1_ps(xf.elements[2].y));

	// The segment's normal turned before normalising (the bits of _segment_axis), then the
	// columns; lane 3 is unused.
	const Vector2 d = segment.b - segment.a;
	const Vector2 &cx = xf.elements[0];
	const Vector2 &cy = xf.elements[1];
	__m128 x = _mm_setr_ps(d.y, cx.x, cy.x, 0);
	__m128 y = _mm_setr_ps(-d.x, cx.y, cy.y, 0);

	if (!p_collector || !p_collector->sep_axis) {
		// With no axis to store, a pair that is certainly apart has nothing more to find
		// out: which axis parts it, and the square roots before it, change nothing. The
		// columns are the face axes unless the skew test could swap them: well below its
		// bound on the cosine, (x · y)^2 < 2^-36 |x|^2 |y|^2, with |x|^2 |y|^2 where neither
		// it nor the bound rounds to a subnormal or an infinity.
		const real_t xy = cx.dot(cy);
		const real_t xxyy = cx.dot(cx) * cy.dot(cy);
		const bool square = (xy * xy < real_t(0x1p-36) * xxyy) & (xxyy >= real_t(0x1p-100)) & (xxyy <= real_t(0x1p100));
		if (_segment_rectangle_apart(x, y, _mm_castsi128_ps(_mm_setr_epi32(-1, -int(square), -int(square), 0)), segment.a,
					segment.b, wx, wy)) {
			return;
		}
	}
#if defined(__GNUC__)
	// The corners' lanes are spread again below, after the pre-test: shared with it, they
	// would be spread and kept on the stack before it for every pair, apart ones included.
	__asm__("" : "+x"(wx), "+x"(wy));
#endif

	sat_2d_lanes_normalize(x, y);
	// _get_face_axes: under a skew each unit column yields to the other's perpendicular. Lanes
	// 1 and 2 exchanged give both the dot of the two columns and the turned ones.
	{
		const __m128 ex = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 1, 2, 0));
		const __m128 ey = _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 1, 2, 0));
		const __m128 cosine = sat_2d_lanes_dot(x, y, ex, ey);
		const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
		const __m128 skewed = _mm_and_ps(_mm_cmpgt_ps(_mm_and_ps(cosine, magnitude), _mm_set1_ps(SAT_2D_TINY_ABOVE)),
				_mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, 0)));
		x = sat_2d_lanes_select(skewed, ey, x);
		y = sat_2d_lanes_select(skewed, _mm_xor_ps(ex, _mm_set1_ps(-0.0f)), y);
	}
	const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	const __m128 tiny = _mm_set1_ps(SAT_2D_TINY_BELOW);
	const __m128 zeros = _mm_setzero_ps();
	// check_axis' zero axis, +y.
	const __m128 zero_axis = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(x, magnitude), tiny), _mm_cmplt_ps(_mm_and_ps(y, magnitude), tiny));
	const __m128 nx = _mm_andnot_ps(zero_axis, x);
	const __m128 ny = sat_2d_lanes_select(zero_axis, _mm_set1_ps(1.0f), y);

	// The segment's interval as SegmentShape2DSW::project_placed gives it, the rectangle's
	// corner after corner from its starting bounds, as RectangleShape2DSW::project_placed.
	const __m128 da = sat_2d_lanes_dot(nx, ny, _mm_set1_ps(segment.a.x), _mm_set1_ps(segment.a.y));
	const __m128 db = sat_2d_lanes_dot(nx, ny, _mm_set1_ps(segment.b.x), _mm_set1_ps(segment.b.y));
	const __m128 max_A = _mm_max_ps(db, da);
	const __m128 min_A = _mm_min_ps(da, db);
	__m128 max_B = _mm_set1_ps(real_t(-1e20));
	__m128 min_B = _mm_set1_ps(real_t(1e20));
#define SAT_2D_CORNER(m_k)                                                                                             \
	{                                                                                                                  \
		const __m128 c = sat_2d_lanes_dot(nx, ny, _mm_shuffle_ps(wx, wx, _MM_SHUFFLE(m_k, m_k, m_k, m_k)),            \
				_mm_shuffle_ps(wy, wy, _MM_SHUFFLE(m_k, m_k, m_k, m_k)));                                              \
		max_B = _mm_max_ps(c, max_B);                                                                                  \
		min_B = _mm_min_ps(c, min_B);                                                                                  \
	}
	SAT_2D_CORNER(0)
	SAT_2D_CORNER(1)
	SAT_2D_CORNER(2)
	SAT_2D_CORNER(3)
#undef SAT_2D_CORNER

	// sat_2d_interval_offsets lane by lane: its float steps, or its own steps for all lanes
	// when one of the three may round its half width or centre differently.
	const __m128 halves = _mm_set1_ps(0.5f);
	const __m128 width = _mm_sub_ps(max_A, min_A);
	const __m128 sum = _mm_add_ps(min_A, max_A);
	const __m128 half = _mm_mul_ps(width, halves);
	const __m128 mid = _mm_mul_ps(sum, halves);
	__m128 dmin = _mm_sub_ps(_mm_sub_ps(min_B, half), mid);
	__m128 dmax = _mm_sub_ps(_mm_add_ps(max_B, half), mid);
	const __m128 exact_half = _mm_set1_ps(0x1p-125f);
	const __m128 exact = _mm_and_ps(_mm_or_ps(_mm_cmpge_ps(_mm_and_ps(width, magnitude), exact_half), _mm_cmpeq_ps(width, zeros)),
			_mm_or_ps(_mm_cmpge_ps(_mm_and_ps(sum, magnitude), exact_half), _mm_cmpeq_ps(sum, zeros)));
	if (unlikely((_mm_movemask_ps(exact) & 7) != 7)) {
		alignas(16) real_t lane_min_A[4], lane_max_A[4], lane_min_B[4], lane_max_B[4], lane_dmin[4], lane_dmax[4];
		_mm_store_ps(lane_min_A, min_A);
		_mm_store_ps(lane_max_A, max_A);
		_mm_store_ps(lane_min_B, min_B);
		_mm_store_ps(lane_max_B, max_B);
		for (int k = 0; k < 4; k++) {
			sat_2d_interval_offsets(lane_min_A[k], lane_max_A[k], lane_min_B[k], lane_max_B[k], lane_dmin[k], lane_dmax[k]);
		}
		dmin = _mm_load_ps(lane_dmin);
		dmax = _mm_load_ps(lane_dmax);
	}

	// The first separating axis ends the call, stored where the caller keeps one.
	const int separating = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(dmin, zeros), _mm_cmplt_ps(dmax, zeros))) & 7;
	if (separating) {
		if (p_collector && p_collector->sep_axis) {
			alignas(16) real_t lane_x[4], lane_y[4];
			_mm_store_ps(lane_x, nx);
			_mm_store_ps(lane_y, ny);
			const int at = __builtin_ctz(unsigned(separating));
			*p_collector->sep_axis = Vector2(lane_x[at], lane_y[at]);
		}
		return;
	}
	// Each axis' depth as check_axis takes it, and the first of least depth below the
	// tester's starting one (a NaN is never below).
	const __m128 overlap_low = _mm_and_ps(dmin, magnitude);
	const __m128 upper = _mm_cmplt_ps(dmax, overlap_low);
	const __m128 depth = sat_2d_lanes_select(upper, dmax, overlap_low);
	const __m128 best_lanes = _mm_set1_ps(1e15f);
	const __m128 below = _mm_and_ps(_mm_cmplt_ps(depth, best_lanes), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
	const int below_bits = _mm_movemask_ps(below);
	if (!below_bits || !p_collector) {
		// No depth was ever recorded (NaN everywhere): no contact.
		return;
	}
	__m128 least = sat_2d_lanes_select(below, depth, best_lanes);
	least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
	least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
	const int at = __builtin_ctz(unsigned(_mm_movemask_ps(_mm_cmpeq_ps(depth, least)) & below_bits));
	// Every lane's direction in the local space of each shape, normalised, as emit_contacts
	// takes the best one: basis_xform_inv's products and sums, then normalize. They wait for
	// nothing but the axes. A direction negated has its local one negated, bit for bit but
	// for the sign of a zero sum, which no support choice below tells apart.
	const Vector2 *ea = p_transform_a.elements;
	const Vector2 *eb = xf.elements;
	__m128 ax = sat_2d_lanes_dot(_mm_set1_ps(ea[0].x), _mm_set1_ps(ea[0].y), nx, ny);
	__m128 ay = sat_2d_lanes_dot(_mm_set1_ps(ea[1].x), _mm_set1_ps(ea[1].y), nx, ny);
	__m128 bx = sat_2d_lanes_dot(_mm_set1_ps(eb[0].x), _mm_set1_ps(eb[0].y), nx, ny);
	__m128 by = sat_2d_lanes_dot(_mm_set1_ps(eb[1].x), _mm_set1_ps(eb[1].y), nx, ny);
	sat_2d_lanes_normalize(ax, ay);
	sat_2d_lanes_normalize(bx, by);
	alignas(16) real_t lane_x[4], lane_y[4], lane_ax[4], lane_ay[4], lane_bx[4], lane_by[4];
	_mm_store_ps(lane_x, nx);
	_mm_store_ps(lane_y, ny);
	_mm_store_ps(lane_ax, ax);
	_mm_store_ps(lane_ay, ay);
	_mm_store_ps(lane_bx, bx);
	_mm_store_ps(lane_by, by);
	const Vector2 axis(lane_x[at], lane_y[at]);
	// The best axis is the lane's own when its upper overlap is the lesser, else negated;
	// A's contacts look along its negation, B's along it.
	const uint32_t flip = uint32_t(!((_mm_movemask_ps(upper) >> at) & 1)) << 31;
	const Vector2 best_axis(_flip_sign(axis.x, flip), _flip_sign(axis.y, flip));

	// emit_contacts from here.
	if (best_axis.x == 0 && best_axis.y == 0) {
		return;
	}
	p_collector->collided = true;
	if (!p_collector->callback) {
		return;
	}
	const Vector2 local_A(_flip_sign(lane_ax[at], ~flip & 0x80000000u), _flip_sign(lane_ay[at], ~flip & 0x80000000u));
	const Vector2 local_B(_flip_sign(lane_bx[at], flip), _flip_sign(lane_by[at], flip));
	Vector2 supports_A[2], supports_B[2];
	int count_A, count_B;
	{
		// SegmentShape2DSW::get_supports along local_A.
		const Vector2 &end_a = p_a->get_a(), &end_b = p_a->get_b();
		const bool both = Math::abs(local_A.dot(p_a->get_unit_normal())) > SHAPE_2D_SUPPORT_ABOVE;
		const bool to_b = !both && local_A.dot(end_b - end_a) > 0;
		count_A = 1 + int(both);
		supports_A[0] = p_transform_a.xform(to_b ? end_b : end_a);
		supports_A[1] = p_transform_a.xform(end_b);
	}
	_rectangle_supports(p_b, local_B, supports_B, count_B);
	supports_B[0] = xf.xform(supports_B[0]);
	supports_B[1] = xf.xform(supports_B[1]);
	p_collector->normal = best_axis;
	_generate_contacts(supports_A, count_A, supports_B, count_B, p_collector);
}

// A call of its own, so that the routine that picks it keeps no frame.
static __attribute__((noinline)) void _collide_segment_rectangle_plain(const SegmentShape2DSW *p_a,
		const Transform2D &p_transform_a, const RectangleShape2DSW *p_b, const Transform2D &p_transform_b,
		ContactCollector2D *p_collector) {
	_collide_segment_rectangle_lanes(p_a, p_transform_a, p_b, p_transform_b, p_collector);
}

#endif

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
	if (!sat.check_axis(_segment_axis(a0, a1)) || !sat.check_axis(face_x) || !sat.check_axis(face_y)) {
		return;
	}
	if (with_margin) {
		// A moved rectangle is the rectangle at rest seen from the point moved back.
		Transform2D inv = p_transform_b.affine_inverse();
		const Vector2 &he = rect->get_half_extents();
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

#ifdef SAT_2D_LANES
// At rest with a non-zero axis stored, which the tester tests first. At rest and without
// margins the tester reads neither the motions nor the margins.
static __attribute__((noinline)) void _collide_segment_rectangle_stored(const Shape2DSW *p_a, const Transform2D &p_transform_a,
		const Shape2DSW *p_b, const Transform2D &p_transform_b, ContactCollector2D *p_collector) {
	_collide_segment_rectangle_tested<false, false, false>(
			p_a, p_transform_a, p_b, p_transform_b, p_collector, Vector2(), Vector2(), 0, 0);
}
#endif

template <bool cast_A, bool cast_B, bool with_margin>
void collide_segment_rectangle(const Shape2DSW *p_a, const Transform2D &p_transform_a, const Shape2DSW *p_b,
		const Transform2D &p_transform_b, ContactCollector2D *p_collector, const Vector2 &p_motion_a,
		const Vector2 &p_motion_b, real_t p_margin_A, real_t p_margin_B) {
#ifdef SAT_2D_LANES
	if constexpr (!cast_A && !cast_B && !with_margin) {
		if (p_collector && p_collector->sep_axis && (p_collector->sep_axis->x != 0 || p_collector->sep_axis->y != 0)) {
			_collide_segment_rectangle_stored(p_a, p_transform_a, p_b, p_transform_b, p_collector);
			return;
		}
		const SegmentShape2DSW *segment = static_cast<const SegmentShape2DSW *>(p_a);
		const RectangleShape2DSW *rectangle = static_cast<const RectangleShape2DSW *>(p_b);
		_collide_segment_rectangle_plain(segment, p_transform_a, rectangle, p_transform_b, p_collector);
		return;
	}
#endif
	_collide_segment_rectangle_tested<cast_A, cast_B, with_margin>(
			p_a, p_transform_a, p_b, p_transform_b, p_collector, p_motion_a, p_motion_b, p_margin_A, p_margin_B);
}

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
	const int count = static_cast<const ConvexPolygonShape2DSW *>(p_b)->get_point_count();
	SAT_2D_TESTER(SegmentShape2DSW, ConvexPolygonShape2DSW)
	const Vector2 &a0 = sat.placed_A.a;
	const Vector2 &a1 = sat.placed_A.b;

	if constexpr (!cast_A && !cast_B) {
		if (count <= SatPlaced2D<ConvexPolygonShape2DSW, false>::PLACED_MAX) {
			// A's normal, then per vertex its edge and, with margins, the directions from A's
			// ends to it.
			constexpr int per_vertex = with_margin ? 3 : 1;
			alignas(16) real_t x[SAT_2D_SEGMENT_LANE_AXES], y[SAT_2D_SEGMENT_LANE_AXES];
			sat_2d_lanes_units(x, y, 1 + per_vertex * count, [&](int p_at) {
				if (p_at == 0) {
					return (a1 - a0).tangent();
				}
				const int i = (p_at - 1) / per_vertex;
				const int kind = p_at - 1 - per_vertex * i;
				const Vector2 w = sat.placed_B.vertex(i);
				if (kind == 0) {
					return (sat.placed_B.vertex(i + 1 < count ? i + 1 : 0) - w).tangent();
				}
				return (kind == 1 ? a0 : a1) - w;
			});
			if (_check_axes_lanes<with_margin>(sat, p_collector, p_margin_A, p_margin_B, x, y, 1 + per_vertex * count)) {
				sat.emit_contacts();
			}
			return;
		}
	}
	if (!sat.check_axis(_segment_axis(a0, a1))) {
		return;
	}
	for (int i = 0; i < count; i++) {
		Vector2 w = sat.placed_B.vertex(i);
		Vector2 w_next = sat.placed_B.vertex((i + 1) % count);
		if (!sat.check_axis(_segment_axis(w, w_next))) {
			return;
		}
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
