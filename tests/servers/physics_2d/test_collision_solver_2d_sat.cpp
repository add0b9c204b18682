/*
 * Checks how a segment collides with segments, circles, rectangles, capsules and convex polygons,
 * at rest, swept by motions and grown by margins. Tables of SatCase2D rows go to run_cases, which
 * puts the pair to sat_2d_calculate_penetration in both orders, turns the second order's contacts
 * back and holds hit, stored axis and contacts against the row. Contacts arrive through a static
 * callback that appends to the recorder passed as userdata, so pairs pile up there until it is
 * cleared. The frame tests go beyond the tables to the life of the stored axis, the null
 * collector, NaN placements and the choice of axis, partly by calling the collide_segment routines
 * directly.
 */
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/core/math/math_test_helpers.h"

namespace {

typedef std::pair<Vector2, Vector2> ContactPair2D;

// The callback is a plain function pointer, so the recorder itself travels through the void
// pointer. Whoever passes this callback must pass the address of a live SatRecorder2D with it.
struct SatRecorder2D {
	std::vector<ContactPair2D> pairs;
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		static_cast<SatRecorder2D *>(p_userdata)->pairs.push_back({ p_a, p_b });
	}
};

// The first four numbers are the two basis columns of an identity, so the result only translates.
Transform2D place(real_t p_x, real_t p_y) {
	return Transform2D(1, 0, 0, 1, p_x, p_y);
}

// The Rect2 is a mere carrier for two end points: its second part is the other end, not a size.
// Vector2(2, 0), Vector2(3, 0) is a segment from x = 2 to x = 3.
struct SegmentShape : SegmentShape2DSW {
	SegmentShape(Vector2 p_a, Vector2 p_b) { set_data(Rect2(p_a, p_b)); }
};
struct CircleShape : CircleShape2DSW {
	explicit CircleShape(real_t p_radius) { set_data(p_radius); }
};
struct BoxShape : RectangleShape2DSW {
	explicit BoxShape(Vector2 p_half_extents) { set_data(p_half_extents); }
};
// The height spans the straight part between the end centres. Radius 0.5 and height 2 put those
// centres at y = ±1 and the tips at y = ±1.5.
struct CapsuleShape : CapsuleShape2DSW {
	CapsuleShape(real_t p_radius, real_t p_height) { set_data(Vector2(p_radius, p_height)); }
};
// An empty list skips set_data, which is how the tests get a polygon that has no vertices.
struct PolygonShape : ConvexPolygonShape2DSW {
	explicit PolygonShape(std::initializer_list<Vector2> p_points) {
		if (p_points.size() == 0) {
			return; // never set: no outline at all
		}
		PoolVector<Vector2> arr;
		for (const Vector2 &p : p_points) {
			arr.push_back(p);
		}
		set_data(arr);
	}
};

// One call of the dispatcher with a recorder, in the caller's order.
struct SatCase2D {
	const char *name;
	const Shape2DSW *a;
	Transform2D xa;
	const Shape2DSW *b;
	Transform2D xb;
	// Motions are displacements over which the shape is swept, starting from its transform; the
	// row collides if the swept shapes meet.
	Vector2 motion_a;
	Vector2 motion_b;
	real_t margin_a;
	real_t margin_b;
	bool collided;
	// Expected contact pairs, in any order; empty leaves them unchecked.
	std::vector<ContactPair2D> contacts;
};

// The tolerance applies to x and y separately. A NaN coordinate makes the comparison false, so it
// can never pass as a match.
bool near(const Vector2 &p_a, const Vector2 &p_b) {
	return Math::abs(p_a.x - p_b.x) < 1e-4f && Math::abs(p_a.y - p_b.y) < 1e-4f;
}

::testing::AssertionResult same_pairs(std::vector<ContactPair2D> p_got, const std::vector<ContactPair2D> &p_want) {
	// The sizes are compared first, so once each wanted pair has found a partner below, nothing
	// unexpected can be left over.
	if (p_got.size() != p_want.size()) {
		return ::testing::AssertionFailure() << p_got.size() << " pairs, want " << p_want.size();
	}
	for (const ContactPair2D &w : p_want) {
		bool found = false;
		for (size_t i = 0; i < p_got.size(); i++) {
			if (near(p_got[i].first, w.first) && near(p_got[i].second, w.second)) {
				// Taking the match out of the by-value copy keeps one recorded pair from serving
				// two wanted ones. The capsule row "lying on the line" wants the same pair twice
				// and relies on this.
				p_got.erase(p_got.begin() + i);
				found = true;
				break;
			}
		}
		if (!found) {
			return ::testing::AssertionFailure() << "missing pair " << w.first << " " << w.second;
		}
	}
	return ::testing::AssertionSuccess();
}

// Runs a row twice, as given and with shapes, motions and margins exchanged, and expects the same
// answer. A row therefore has to hold for either order; one that depends on which shape comes
// first does not belong here.
void run_cases(const std::vector<SatCase2D> &p_cases) {
	for (const SatCase2D &c : p_cases) {
		SCOPED_TRACE(c.name);
		for (int order = 0; order < 2; order++) {
			SatRecorder2D rec;
			// A fresh zero for each order, so no axis of an earlier call is tried first and the
			// nonzero value demanded of a miss has to come from this call.
			Vector2 sep;
			bool hit;
			if (order == 0) {
				hit = sat_2d_calculate_penetration(c.a, c.xa, c.motion_a, c.b, c.xb, c.motion_b, SatRecorder2D::callback, &rec,
						false, &sep, c.margin_a, c.margin_b);
			} else {
				// The other order sees every pair exchanged.
				hit = sat_2d_calculate_penetration(c.b, c.xb, c.motion_b, c.a, c.xa, c.motion_a, SatRecorder2D::callback, &rec,
						false, &sep, c.margin_b, c.margin_a);
				// The swap argument is false here too, so the first point of a pair lies on the
				// first shape passed, which is c.b. Exchanging the points brings them back to the
				// row's terms before they are compared.
				for (ContactPair2D &p : rec.pairs) {
					std::swap(p.first, p.second);
				}
			}
			EXPECT_EQ(hit, c.collided) << "order " << order;
			EXPECT_LE(rec.pairs.size(), 2u);
			if (!c.collided) {
				EXPECT_TRUE(rec.pairs.empty());
				EXPECT_NE(sep, Vector2()) << "a miss stores its separating axis";
			} else {
				// Holds because a callback is passed: reporting contacts sets the axis back to
				// zero. A call without a callback would leave it alone, as CachedAxisLife shows.
				EXPECT_EQ(sep, Vector2());
				if (!c.contacts.empty()) {
					EXPECT_TRUE(same_pairs(rec.pairs, c.contacts)) << "order " << order;
				}
			}
		}
	}
}

typedef void (*SegmentRoutine2D)(const Shape2DSW *, const Transform2D &, const Shape2DSW *, const Transform2D &,
		ContactCollector2D *, const Vector2 &, const Vector2 &, real_t, real_t);

TEST(SeparatingAxisTester2DFrame, CachedAxisLife) {
	SegmentShape a(Vector2(0, 0), Vector2(1, 0));
	SegmentShape apart(Vector2(0, 1), Vector2(1, 1));
	SegmentShape crossing(Vector2(0.5, -1), Vector2(0.5, 1));
	SatRecorder2D rec;

	// A separating axis is stored, then tested first and kept.
	Vector2 sep;
	// The segments lie on y = 0 and y = 1, so their common normal parts them by 1.
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &apart, Transform2D(), Vector2(),
			SatRecorder2D::callback, &rec, false, &sep));
	EXPECT_EQ(sep, Vector2(0, -1));
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &apart, Transform2D(), Vector2(),
			SatRecorder2D::callback, &rec, false, &sep));
	EXPECT_EQ(sep, Vector2(0, -1));

	// A tiny stored axis is tested as (0, 1), which is what the store then holds.
	sep = Vector2(0.000001f, -0.000001f);
	// On (0, 1) the segments are still parted, at 0 against 1. The sign tells the two paths apart:
	// a search from scratch stored (0, -1) above, so (0, 1) can only come from the replaced axis.
	EXPECT_FALSE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &apart, Transform2D(), Vector2(),
			SatRecorder2D::callback, &rec, false, &sep));
	EXPECT_EQ(sep, Vector2(0, 1));
	EXPECT_TRUE(rec.pairs.empty());

	// Collide-only use keeps a stored axis that no longer separates; contacts clear it.
	sep = Vector2(1, 0);
	// On (1, 0) the first segment covers 0 to 1 and the crossing one sits at 0.5, so the stored
	// axis does not part them and the search has to go on.
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &crossing, Transform2D(), Vector2(), nullptr,
			nullptr, false, &sep));
	EXPECT_EQ(sep, Vector2(1, 0));
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &crossing, Transform2D(), Vector2(),
			SatRecorder2D::callback, &rec, false, &sep));
	EXPECT_EQ(sep, Vector2());
	EXPECT_FALSE(rec.pairs.empty());
}

// Covers input that gives the routines nothing to report to or nothing to compare, then the
// meaning of the swap flag.
TEST(SeparatingAxisTester2DFrame, NullCollectorNaNAndSwap) {
	SegmentShape a(Vector2(-1, 0), Vector2(1, 0));
	SegmentShape b(Vector2(0, -1), Vector2(0, 2));
	CircleShape circle(1);

	// Every instance of every routine runs without a collector and leaves no trace.
	const SegmentRoutine2D routines[] = {
		collide_segment_segment<false, false, false>,
		collide_segment_segment<true, true, true>,
		collide_segment_circle<false, true, true>,
		collide_segment_rectangle<true, false, true>,
		collide_segment_capsule<true, true, false>,
		collide_segment_convex_polygon<false, false, true>,
	};
	BoxShape box(Vector2(1, 1));
	CapsuleShape capsule(0.5, 2);
	PolygonShape tri({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) });
	// Matched to the routines by index. All of them take base pointers, so the compiler would not
	// notice a partner of the wrong type; a new routine needs its partner at the same place and a
	// higher loop bound.
	const Shape2DSW *partners[] = { &b, &b, &circle, &box, &capsule, &tri };
	for (int i = 0; i < 6; i++) {
		// No expectation follows, as returning from the call with a null collector is the check.
		// Nonzero motions and margins are passed even to instances whose template flags are off.
		routines[i](&a, Transform2D(), partners[i], Transform2D(), nullptr, Vector2(0.5, 0.25), Vector2(-0.25, 1), 0.1f, 0.2f);
	}

	// A placement that cannot be compared gives no depth and no contact.
	SatRecorder2D rec;
	for (real_t margin : { 0.0f, 0.5f }) {
		// Here the NaN sits in the origin of the first shape, in the next call in the basis of the
		// second, so it enters the projections from either side.
		EXPECT_FALSE(sat_2d_calculate_penetration(&a, place(NAN, 0), Vector2(), &circle, Transform2D(), Vector2(),
				SatRecorder2D::callback, &rec, false, nullptr, margin, 0));
		EXPECT_FALSE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &box, Transform2D(NAN, 0, 0, 1, 0, 0),
				Vector2(), SatRecorder2D::callback, &rec, false, nullptr, margin, 0));
	}
	EXPECT_TRUE(rec.pairs.empty());

	// The caller's swap flag reverses every pair.
	ContactCollector2D straight;
	SatRecorder2D r1, r2;
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &b, Transform2D(), Vector2(),
			SatRecorder2D::callback, &r1, false));
	EXPECT_TRUE(sat_2d_calculate_penetration(&a, Transform2D(), Vector2(), &b, Transform2D(), Vector2(),
			SatRecorder2D::callback, &r2, true));
	// Must stop the test on failure, since the loop below indexes both vectors by the size of the
	// first. Comparing by index also requires both calls to report their pairs in the same order.
	ASSERT_EQ(r1.pairs.size(), r2.pairs.size());
	for (size_t i = 0; i < r1.pairs.size(); i++) {
		EXPECT_EQ(r1.pairs[i].first, r2.pairs[i].second);
		EXPECT_EQ(r1.pairs[i].second, r2.pairs[i].first);
	}
}

TEST(SeparatingAxisTester2DFrame, BestAxisAndSupports) {
	// Crossing segments: both normals give depth 1 and the first (A's) stays, so B's lower
	// end meets the foot on A's line.
	SegmentShape a(Vector2(-1, 0), Vector2(1, 0));
	SegmentShape b(Vector2(0, -1), Vector2(0, 2));
	ContactCollector2D col;
	SatRecorder2D rec;
	col.callback = SatRecorder2D::callback;
	col.userdata = &rec;
	// Called directly rather than through the dispatcher, so the routine's own argument order
	// decides which normal is tried first and wins the tie.
	collide_segment_segment<false, false, false>(&a, Transform2D(), &b, Transform2D(), &col, Vector2(), Vector2(), 0, 0);
	EXPECT_TRUE(col.collided);
	EXPECT_TRUE(same_pairs(rec.pairs, { { Vector2(0, 0), Vector2(0, -1) } }));

	// A support moving across the axis becomes an edge: a point against a line.
	CircleShape circle(1);
	rec.pairs.clear();
	// A collector keeps its result from the previous run. Assigning a new one clears that, but
	// also the callback and userdata, which must then be set again.
	col = ContactCollector2D();
	col.callback = SatRecorder2D::callback;
	col.userdata = &rec;
	SegmentShape short_seg(Vector2(-0.25, 0), Vector2(0.25, 0));
	// The second template flag goes with B's motion. The circle's centre runs from x = 0 to 1 at y
	// = 0.75, so its lowest point draws an edge at y = -0.25 over x = 0 to 1. The segment covers x
	// = -0.25 to 0.25, which leaves 0 to 0.25 in common.
	collide_segment_circle<false, true, false>(&short_seg, Transform2D(), &circle, place(0, 0.75), &col, Vector2(),
			Vector2(1, 0), 0, 0);
	EXPECT_TRUE(col.collided);
	// The axis is the half-unit segment's normal: its overlap with the circle's swept edge
	// gives two points.
	EXPECT_TRUE(same_pairs(rec.pairs, { { Vector2(0.25, 0), Vector2(0.25, -0.25) }, { Vector2(0, 0), Vector2(0, -0.25) } }));
}

TEST(SatSegmentRow2D, SegmentSegment) {
	SegmentShape a(Vector2(-1, 0), Vector2(1, 0));
	// Reaches 0.5 below A's line, while the overlap along x is 1. A's normal is the shallower
	// axis, so the contact joins (0, 0) to the lower end at (0, -0.5).
	SegmentShape cross(Vector2(0, -0.5), Vector2(0, 2));
	SegmentShape unit(Vector2(0, 0), Vector2(1, 0));
	// Leaves a gap of 1 after the unit segment. Margins of 0.4 each add up to 0.8 and fall short,
	// 0.6 each give 1.2 and bridge it. A motion of 0.5 closes half of it, one of -1.5 all of it.
	SegmentShape gap(Vector2(2, 0), Vector2(3, 0));
	// Shares just the point (1, 0) with the unit segment: an overlap of zero counts as a
	// collision.
	SegmentShape up(Vector2(1, 0), Vector2(1, 1));
	SegmentShape vertical(Vector2(0, -1), Vector2(0, 1));
	// A motion of 3 along x takes it from -2..-1 to 1..2, clear of x = 0 at both ends, so the hit
	// comes from the space in between. With 0.5 it stops at x = -0.5.
	SegmentShape left(Vector2(-2, 0), Vector2(-1, 0));
	SegmentShape parallel(Vector2(0, 1), Vector2(1, 1));
	run_cases({
			{ "crossing", &a, Transform2D(), &cross, Transform2D(), {}, {}, 0, 0, true, { { Vector2(0, 0), Vector2(0, -0.5) } } },
			{ "parallel apart", &unit, Transform2D(), &parallel, Transform2D(), {}, {}, 0, 0, false, {} },
			{ "parallel within margins", &unit, Transform2D(), &parallel, Transform2D(), {}, {}, 0.5, 0.6, true, {} },
			{ "meeting at an end", &unit, Transform2D(), &up, Transform2D(), {}, {}, 0, 0, true, {} },
			// Collinear with a gap: apart unless the margins bridge it.
			{ "collinear gap", &unit, Transform2D(), &gap, Transform2D(), {}, {}, 0, 0, false, {} },
			{ "collinear gap, A moving short", &unit, Transform2D(), &gap, Transform2D(), Vector2(0.5, 0), {}, 0, 0, false, {} },
			{ "collinear gap, B moving across", &unit, Transform2D(), &gap, Transform2D(), {}, Vector2(-1.5, 0), 0, 0, true, {} },
			{ "collinear gap, small margins", &unit, Transform2D(), &gap, Transform2D(), {}, {}, 0.4, 0.4, false, {} },
			{ "collinear gap, wide margins", &unit, Transform2D(), &gap, Transform2D(), {}, {}, 0.6, 0.6, true, {} },
			{ "collinear gap, B moving, margins", &unit, Transform2D(), &gap, Transform2D(), {}, Vector2(0, 0.1), 0.4, 0.4, false,
					{} },
			// B sweeps across A although both of its ends are apart from it.
			{ "swept across", &vertical, Transform2D(), &left, Transform2D(), {}, Vector2(3, 0), 0, 0, true, {} },
			{ "swept short", &vertical, Transform2D(), &left, Transform2D(), {}, Vector2(0.5, 0), 0, 0, false, {} },
			{ "both swept", &vertical, place(-5, 0), &left, Transform2D(), Vector2(0, 3), Vector2(3, 0), 0, 0, false, {} },
	});
}

TEST(SatSegmentRow2D, SegmentCircle) {
	SegmentShape a(Vector2(-1, 0), Vector2(1, 0));
	CircleShape one(1);
	// Beyond the end of A the offset to the centre decides: (0.3, 0.3) has length 0.424 and
	// touches, (0.4, 0.4) has 0.566 and misses until margins raise the reach to 0.6. Both x and y
	// overlap at 0.4, so the axis from end to centre is needed. Scaled by 2, this circle reaches a
	// centre at 0.9 that 0.5 would miss.
	CircleShape half(0.5);
	// A bare point at y = 0.25. The margins alone make the contact: A's side rises to 0.125 and
	// B's sinks by 0.25 to 0.
	CircleShape zero(0);
	run_cases({
			{ "pressing on the middle", &a, Transform2D(), &one, place(0, 0.75), {}, {}, 0, 0, true,
					{ { Vector2(0, 0), Vector2(0, -0.25) } } },
			{ "above", &a, Transform2D(), &one, place(0, 1.5), {}, {}, 0, 0, false, {} },
			{ "beyond the end, touching", &a, Transform2D(), &half, place(1.3, 0.3), {}, {}, 0, 0, true, {} },
			{ "beyond the end, apart", &a, Transform2D(), &half, place(1.4, 0.4), {}, {}, 0, 0, false, {} },
			{ "beyond the end, margins", &a, Transform2D(), &half, place(1.4, 0.4), {}, {}, 0.05, 0.05, true, {} },
			{ "A moves into it", &a, Transform2D(), &one, place(0, 3), Vector2(0, 2.5), {}, 0, 0, true,
					{ { Vector2(0, 2.5), Vector2(0, 2) } } },
			{ "B moves into it", &a, Transform2D(), &one, place(0, 3), {}, Vector2(0, -2.5), 0, 0, true,
					{ { Vector2(0, 0), Vector2(0, -0.5) } } },
			{ "B moves away", &a, Transform2D(), &one, place(0, 3), {}, Vector2(0, 2.5), 0, 0, false, {} },
			{ "radius 0 within margins", &a, Transform2D(), &zero, place(0, 0.25), {}, {}, 0.125, 0.25, true,
					{ { Vector2(0, 0.125), Vector2(0, 0) } } },
			{ "scaled circle", &a, Transform2D(), &half, Transform2D(2, 0, 0, 2, 0, 0.9), {}, {}, 0, 0, true, {} },
	});
}

TEST(SatSegmentRow2D, SegmentRectangle) {
	SegmentShape a(Vector2(-1, 0), Vector2(1, 0));
	// Placed at (2.5, 1.5), its nearest corner is (1.5, 0.5), off A's end by (0.5, 0.5) or 0.707.
	// Margins of 0.3 each overlap on x and on y, yet 0.6 is too short across the corner; 0.4 each
	// reach.
	BoxShape box(Vector2(1, 1));
	const real_t c = Math::cos(real_t(Math_PI / 4));
	// Under a skew the columns are no face normals: this short segment lies off the
	// slanted face, apart from the parallelogram though both columns overlap it.
	SegmentShape off_slant(Vector2(1.5, -0.3), Vector2(1.5, -0.1));
	// With both moving, A's end starts at (1.1, 0.1) and B's corner stops at (1.5, 0.5), 0.566
	// apart and within 0.6. In the skewed rows the slanted face lies on x - y = 1: off_slant has
	// 1.6 to 1.8 there, and the shift by -0.75 brings its upper end to 0.85, inside.
	run_cases({
			{ "pressing on the lower face", &a, Transform2D(), &box, place(0, 0.5), {}, {}, 0, 0, true,
					{ { Vector2(-1, 0), Vector2(-1, -0.5) }, { Vector2(1, 0), Vector2(1, -0.5) } } },
			{ "above", &a, Transform2D(), &box, place(0, 1.5), {}, {}, 0, 0, false, {} },
			{ "rotated corner on the end", &a, Transform2D(), &box, Transform2D(c, c, -c, c, 2.2, 0), {}, {}, 0, 0, true, {} },
			{ "off the corner, margins short", &a, Transform2D(), &box, place(2.5, 1.5), {}, {}, 0.3, 0.3, false, {} },
			{ "off the corner, margins reach", &a, Transform2D(), &box, place(2.5, 1.5), {}, {}, 0.4, 0.4, true, {} },
			{ "off the corner, B moving, margins short", &a, Transform2D(), &box, place(2.5, 1.5), {}, Vector2(0.1, 0.1), 0.3,
					0.3, false, {} },
			{ "off the corner, B moving back in", &a, Transform2D(), &box, place(2.6, 1.6), {}, Vector2(-0.1, -0.1), 0.4, 0.4,
					true, {} },
			{ "off the corner, A moving in", &a, place(-0.1, -0.1), &box, place(2.5, 1.5), Vector2(0.1, 0.1), {}, 0.4, 0.4,
					true, {} },
			// The sweeps are independent: A's start meets B's end, though the two keep their
			// distance at every instant.
			{ "off the corner, both moving", &a, place(0.1, 0.1), &box, place(2.6, 1.6), Vector2(-0.1, -0.1),
					Vector2(-0.1, -0.1), 0.3, 0.3, true, {} },
			{ "off the corner, both moving apart", &a, place(0.1, 0.1), &box, place(2.6, 1.6), Vector2(-0.1, -0.1),
					Vector2(0.1, 0.1), 0.3, 0.3, false, {} },
			{ "B sweeps through", &a, Transform2D(), &box, place(0, 3), {}, Vector2(0, -6), 0, 0, true, {} },
			{ "off a skewed face", &off_slant, Transform2D(), &box, Transform2D(1, 0, 1, 1, 0, 0), {}, {}, 0, 0, false, {} },
			{ "on a skewed face", &off_slant, place(-0.75, 0), &box, Transform2D(1, 0, 1, 1, 0, 0), {}, {}, 0, 0, true, {} },
	});
}

TEST(SatSegmentRow2D, SegmentCapsule) {
	SegmentShape a(Vector2(-1, 0), Vector2(1, 0));
	SegmentShape b(Vector2(0.25, -1), Vector2(0.25, 1));
	SegmentShape high(Vector2(0, 1), Vector2(1, 1));
	// Placed at (1.375, 1.375), its lower end centre is (1.375, 0.375), 0.53 from A's end and so
	// beyond the radius, although x and y both overlap.
	CapsuleShape cap(0.5, 2);
	// A quarter turn that lays the capsule along x: its end centres are (1, 0.25) and (3, 0.25)
	// and its lower side runs at y = -0.25 from x = 1 to 3, meeting A's span at x = 1.
	const Transform2D quarter(0, 1, -1, 0, 2, 0.25);
	run_cases({
			{ "standing across", &a, Transform2D(), &cap, place(0, 1.25), {}, {}, 0, 0, true,
					{ { Vector2(0, 0), Vector2(0, -0.25) } } },
			{ "standing below", &a, Transform2D(), &cap, place(0, -1.25), {}, {}, 0, 0, true,
					{ { Vector2(0, 0), Vector2(0, 0.25) } } },
			{ "above", &a, Transform2D(), &cap, place(0, 2), {}, {}, 0, 0, false, {} },
			{ "beside", &a, Transform2D(), &cap, place(2, 0.5), {}, {}, 0, 0, false, {} },
			{ "off the rounded end", &a, Transform2D(), &cap, place(1.375, 1.375), {}, {}, 0, 0, false, {} },
			{ "end on the centre", &high, Transform2D(), &cap, Transform2D(), {}, {}, 0, 0, true, {} },
			// Side against segment: the edges share one point of their span, clipped twice.
			{ "lying on the line", &a, Transform2D(), &cap, quarter, {}, {}, 0, 0, true,
					{ { Vector2(1, 0), Vector2(1, -0.25) }, { Vector2(1, 0), Vector2(1, -0.25) } } },
			{ "B moves in, margin A", &a, Transform2D(), &cap, place(0, 2), {}, Vector2(0, -1.5), 0.125, 0, true,
					{ { Vector2(0, 0.125), Vector2(0, -1) } } },
			{ "B moves across, margin B", &a, Transform2D(), &cap, place(0, 1.25), {}, Vector2(1, 0), 0, 0.125, true,
					{ { Vector2(0, 0), Vector2(0, -0.375) }, { Vector2(1, 0), Vector2(1, -0.375) } } },
			{ "B moves away", &a, Transform2D(), &cap, place(0, 3), {}, Vector2(0, 0.5), 0, 0, false, {} },
			{ "A moves in, margin A", &a, Transform2D(), &cap, place(0, 2), Vector2(0, 1.5), {}, 0.125, 0, true,
					{ { Vector2(0, 1.625), Vector2(0, 0.5) } } },
			{ "A moves along, margin A", &b, Transform2D(), &cap, Transform2D(), Vector2(0, 1), {}, 0.125, 0, true, {} },
	});
}

TEST(SatSegmentRow2D, SegmentConvexPolygon) {
	SegmentShape across(Vector2(-1, 1), Vector2(3, 1));
	// Overlaps the triangle's bounds on x and y, but x + y is at least 3 against the long side's
	// 2. That is 0.707 along the side's normal, which two margins of 0.5 cover.
	SegmentShape outside(Vector2(1.5, 1.5), Vector2(3, 1.5));
	SegmentShape a(Vector2(-1, 0), Vector2(1, 0));
	PolygonShape tri({ Vector2(0, 0), Vector2(2, 0), Vector2(0, 2) });
	// A single vertex has no edge to take a normal from. It lies 0.1 above A; margins of 0.05 and
	// 0.1 bring A's side up to 0.05 and the vertex down to 0.
	PolygonShape dot({ Vector2(0, 0.1) });
	PolygonShape empty({});
	run_cases({
			{ "across the triangle", &across, Transform2D(), &tri, Transform2D(), {}, {}, 0, 0, true, {} },
			{ "past the long side", &outside, Transform2D(), &tri, Transform2D(), {}, {}, 0, 0, false, {} },
			{ "past the long side, margins", &outside, Transform2D(), &tri, Transform2D(), {}, {}, 0.5, 0.5, true, {} },
			{ "moving onto it", &outside, place(0, 3), &tri, Transform2D(), Vector2(0, -3), {}, 0, 0, false, {} },
			{ "moving through it", &outside, place(-1, 3), &tri, Transform2D(), Vector2(0, -5), {}, 0, 0, true, {} },
			{ "one vertex apart", &a, Transform2D(), &dot, Transform2D(), {}, {}, 0, 0, false, {} },
			{ "one vertex within margins", &a, Transform2D(), &dot, Transform2D(), {}, {}, 0.05, 0.1, true,
					{ { Vector2(0, 0.05), Vector2(0, 0) } } },
	});

	// An outline without vertices never collides, whatever the margins or motions.
	for (int table = 0; table < 8; table++) {
		SatRecorder2D rec;
		// The bits of the counter switch A's motion, B's motion and the margins, so the eight
		// rounds cover all the combinations.
		Vector2 motion_a = (table & 1) ? Vector2(1, 0) : Vector2();
		Vector2 motion_b = (table & 2) ? Vector2(0, 1) : Vector2();
		real_t margin = (table & 4) ? 1.0f : 0.0f;
		EXPECT_FALSE(sat_2d_calculate_penetration(&a, Transform2D(), motion_a, &empty, Transform2D(), motion_b,
				SatRecorder2D::callback, &rec, false, nullptr, margin, margin))
				<< table;
		EXPECT_TRUE(rec.pairs.empty());
	}
}

} // namespace
