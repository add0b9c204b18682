/*
 * Checks how a circle collides with circles, rectangles, capsules and convex polygons. Tables of
 * CircleRowCase go to run_circle_row, which first calls the function picked by
 * sat_2d_get_collision_func, where the collector shows the normal, and then sends the same pair
 * through sat_2d_calculate_penetration in both orders to compare contacts and stored axis with
 * that first result. The shapes live in a CircleRowShapes that must outlast the rows, as these
 * hold bare pointers. Separate tests cover the sign of zero in an axis and a polygon without
 * vertices, which the tables cannot express.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/core/math/math_test_helpers.h"

namespace {

// The circle row (a circle against a circle, rectangle, capsule or convex polygon) through
// its table cells, where the normal and the stored axis can be read, and through the
// dispatcher in both orders, where the contacts must come back the same.

typedef std::pair<Vector2, Vector2> CirclePair2D;

// Owns the shapes of one test and hands out bare pointers. Each shape is a heap object of its own,
// so a pointer stays good when the vector grows and until this struct is destroyed.
struct CircleRowShapes {
	std::vector<std::unique_ptr<Shape2DSW>> owned;

	// The shape type is built empty and then filled through the base class, so the data must be in
	// the form that type's set_data reads: a number for a circle, a Vector2 for a box or capsule,
	// a point array for a polygon.
	template <class S>
	const Shape2DSW *make(const Variant &p_data) {
		owned.push_back(std::make_unique<S>());
		owned.back()->set_data(p_data);
		return owned.back().get();
	}
	const Shape2DSW *circle(real_t p_radius) { return make<CircleShape2DSW>(p_radius); }
	const Shape2DSW *box(real_t p_hx, real_t p_hy) { return make<RectangleShape2DSW>(Vector2(p_hx, p_hy)); }
	// The height lies between the two end centres, so capsule(1, 2) has them at (0, ±1) and its
	// tips at (0, ±2).
	const Shape2DSW *capsule(real_t p_radius, real_t p_height) {
		return make<CapsuleShape2DSW>(Vector2(p_radius, p_height));
	}
	const Shape2DSW *polygon(std::initializer_list<Vector2> p_points) {
		PoolVector<Vector2> arr;
		for (const Vector2 &p : p_points) {
			arr.push_back(p);
		}
		return make<ConvexPolygonShape2DSW>(arr);
	}
	// Covers the same area as box(1, 1), which lets polygon rows reuse the corner numbers of the
	// rectangle rows. The corners run counter-clockwise.
	const Shape2DSW *square() { return polygon({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) }); }
};

Transform2D at(real_t p_x, real_t p_y) {
	return Transform2D(1, 0, 0, 1, p_x, p_y);
}

// Component of a unit vector along a diagonal, used for expected axes at corners.
const real_t H = 0.70710678f; // sqrt(1/2)

struct CircleRowCase {
	const char *name;
	// run_circle_row looks the function up with SHAPE_CIRCLE as the first type, so anything else
	// here would reach a function meant for a circle.
	const Shape2DSW *a; // a circle
	Transform2D xa;
	const Shape2DSW *b;
	Transform2D xb;
	Vector2 motion_a;
	Vector2 motion_b;
	real_t margin_a;
	real_t margin_b;
	// Copied before use, so a row is not changed by running it. Zero stands for no stored axis.
	Vector2 stored; // the caller's axis on entry
	bool collided;
	// The normal (B towards A) when colliding, (0, 0) to leave it unchecked; the stored
	// separating axis when not.
	Vector2 axis;
	// Point on the circle, point on B; empty leaves the contacts unchecked.
	std::vector<CirclePair2D> contacts;
};

struct CircleRowRecorder {
	std::vector<CirclePair2D> pairs;
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		static_cast<CircleRowRecorder *>(p_userdata)->pairs.push_back({ p_a, p_b });
	}
};

// Absolute tolerance per coordinate, wide enough for the rounded constants in the tables. Signs
// count: an axis and its opposite are not close.
bool close(const Vector2 &p_a, const Vector2 &p_b) {
	return Math::abs(p_a.x - p_b.x) < 1e-4f && Math::abs(p_a.y - p_b.y) < 1e-4f;
}

::testing::AssertionResult same_contacts(std::vector<CirclePair2D> p_got, const std::vector<CirclePair2D> &p_want) {
	// With equal sizes and one recorded contact used up per wanted one, the two lists must agree
	// as multisets, whatever their order.
	if (p_got.size() != p_want.size()) {
		return ::testing::AssertionFailure() << p_got.size() << " contacts, want " << p_want.size();
	}
	for (const CirclePair2D &w : p_want) {
		auto it = std::find_if(p_got.begin(), p_got.end(),
				[&](const CirclePair2D &g) { return close(g.first, w.first) && close(g.second, w.second); });
		if (it == p_got.end()) {
			return ::testing::AssertionFailure() << "no contact " << w.first << " " << w.second;
		}
		p_got.erase(it);
	}
	return ::testing::AssertionSuccess();
}

// Takes a row through its table cell, then through the dispatcher twice. The row's expectations
// are checked on the cell; the dispatcher is held against what the cell gave, so its contacts are
// compared even where the row leaves them unchecked.
void run_circle_row(const std::vector<CircleRowCase> &p_cases) {
	for (const CircleRowCase &c : p_cases) {
		SCOPED_TRACE(c.name);
		// Margins and motions select the variant of the function. Passing them to one picked for
		// another combination would test the wrong cell, so the index comes from the same values
		// that are handed over below.
		int table = sat_2d_table_index(c.margin_a, c.margin_b, c.motion_a, c.motion_b);
		CollisionFunc2D func = sat_2d_get_collision_func(table, Physics2DServer::SHAPE_CIRCLE, c.b->get_type());
		ASSERT_NE(func, nullptr);

		CircleRowRecorder cell;
		// The collector works on this copy through sep_axis. What it holds after the call is also
		// the reference for both dispatcher calls further down.
		Vector2 stored = c.stored;
		ContactCollector2D collector;
		collector.callback = CircleRowRecorder::callback;
		collector.userdata = &cell;
		collector.sep_axis = &stored;
		func(c.a, c.xa, c.b, c.xb, &collector, c.motion_a, c.motion_b, c.margin_a, c.margin_b);
		// Stops at the first disagreement, because the checks that follow read the normal or the
		// axis according to c.collided. The remaining rows of the table are then not run.
		ASSERT_EQ(collector.collided, c.collided);
		if (c.collided) {
			// The generator may hand the shapes over exchanged; the sign follows swap.
			Vector2 normal = collector.swap ? -collector.normal : collector.normal;
			// A zero axis in a colliding row marks a case where no particular normal is demanded,
			// as for a centre lying on a polygon's vertex.
			if (c.axis != Vector2()) {
				EXPECT_TRUE(close(normal, c.axis)) << normal << " want " << c.axis;
			}
			EXPECT_EQ(stored, Vector2()) << "contacts reset the stored axis";
			if (!c.contacts.empty()) {
				EXPECT_TRUE(same_contacts(cell.pairs, c.contacts));
			}
		} else {
			EXPECT_TRUE(cell.pairs.empty());
			EXPECT_TRUE(close(stored, c.axis)) << stored << " want " << c.axis;
		}

		for (int order = 0; order < 2; order++) {
			CircleRowRecorder rec;
			Vector2 sep = c.stored;
			// The second order exchanges shapes, motions and margins and also passes true for
			// swap, so the pairs arrive as (point on the circle, point on B) without being turned
			// here.
			bool hit = order == 0 ? sat_2d_calculate_penetration(c.a, c.xa, c.motion_a, c.b, c.xb, c.motion_b,
											CircleRowRecorder::callback, &rec, false, &sep, c.margin_a, c.margin_b)
								  : sat_2d_calculate_penetration(c.b, c.xb, c.motion_b, c.a, c.xa, c.motion_a,
											CircleRowRecorder::callback, &rec, true, &sep, c.margin_b, c.margin_a);
			// With swap set on entry the second order reports in the first order's terms.
			EXPECT_EQ(hit, c.collided) << "order " << order;
			if (order == 1 && c.b->get_type() == Physics2DServer::SHAPE_CIRCLE) {
				// Two circles are never exchanged: the other order is the other question.
				EXPECT_TRUE(c.collided || sep != Vector2()) << sep;
				// The contact comparison is skipped as well: with the first circle now second,
				// ties and axis signs may fall the other way.
				continue;
			}
			// Exact equality, unlike the tolerance used for the row's axis: both orders are
			// expected to end in the same computation as the cell.
			EXPECT_EQ(sep, stored) << "order " << order;
			EXPECT_TRUE(same_contacts(rec.pairs, cell.pairs)) << "order " << order;
		}
	}
}

TEST(SatCircleRow2D, CircleCircle) {
	CircleRowShapes s;
	// Two of these meet up to a distance of 2. At 1.5 the overlap is 0.5, from the point (1, 0) on
	// A to (0.5, 0) on B; at exactly 2 they touch with no depth and still collide.
	const Shape2DSW *unit = s.circle(1);
	// Radius 0 leaves the line between the centres as the sole hint for an axis, and when the
	// centres coincide not even that.
	const Shape2DSW *dot = s.circle(0);
	// Stands for no motion and, in the column before the verdict, for no stored axis.
	Vector2 z;
	// In "sweep through" A covers x = -1 to 11 and B 4 to 6, an overlap of 7, while along y it is
	// 2, so the normal is vertical. In "equal motions" the relative motion is zero, yet the swept
	// ranges -1 to 11 and 4 to 16 overlap; with motions of 1 they are -1 to 2 and 4 to 7 and stay
	// apart. Height 2.3 is out of reach for radii adding to 2, but not with margins of 0.2 each.
	run_circle_row({
			{ "overlap", unit, at(0, 0), unit, at(1.5, 0), z, z, 0, 0, z, true, Vector2(-1, 0), { { Vector2(1, 0), Vector2(0.5, 0) } } },
			{ "apart", unit, at(0, 0), unit, at(3, 0), z, z, 0, 0, z, false, Vector2(-1, 0), {} },
			{ "touching", unit, at(0, 0), unit, at(2, 0), z, z, 0, 0, z, true, Vector2(-1, 0), { { Vector2(1, 0), Vector2(1, 0) } } },
			{ "same centre", unit, at(0, 0), unit, at(0, 0), z, z, 0, 0, z, true, Vector2(0, -1), { { Vector2(0, 1), Vector2(0, -1) } } },
			{ "points apart", dot, at(0, 0), dot, at(1, 1), z, z, 0, 0, z, false, Vector2(-H, -H), {} },
			{ "points together", dot, at(1, 1), dot, at(1, 1), z, z, 0, 0, z, true, Vector2(0, -1), { { Vector2(1, 1), Vector2(1, 1) } } },
			// Margins grow both circles; the contacts lie on the grown circles.
			{ "within the margins", unit, at(0, 0), unit, at(2.5, 0), z, z, 0.3f, 0.3f, z, true, Vector2(-1, 0),
					{ { Vector2(1.3f, 0), Vector2(1.2f, 0) } } },
			{ "beyond the margins", unit, at(0, 0), unit, at(2.5, 0), z, z, 0.2f, 0.2f, z, false, Vector2(-1, 0), {} },
			// A scaled basis makes the circle the ellipse it is: the radii alone would say the
			// opposite of each of these.
			{ "scaled up, meets", unit, Transform2D(3, 0, 0, 3, 0, 0), unit, at(3.5f, 0), z, z, 0, 0, z, true, Vector2(-1, 0),
					{ { Vector2(3, 0), Vector2(2.5f, 0) } } },
			{ "scaled down, apart", unit, Transform2D(0.25f, 0, 0, 0.25f, 0, 0), unit, at(1.5f, 0), z, z, 0, 0, z, false,
					Vector2(-1, 0), {} },
			{ "stretched along the line, meets within the margins", unit, Transform2D(2, 0, 0, 0.5f, 0, 0), unit, at(3.2f, 0), z,
					z, 0.1f, 0.2f, z, true, Vector2(-1, 0), { { Vector2(2.1f, 0), Vector2(2.0f, 0) } } },
			// A sweep reports the least overlap of the swept shapes: here the motion's tangent.
			{ "sweep passes above", unit, at(0, 0), unit, at(5, 3), Vector2(10, 0), z, 0, 0, z, false, Vector2(0, -1), {} },
			{ "sweep through", unit, at(0, 0), unit, at(5, 0), Vector2(10, 0), z, 0, 0, z, true, Vector2(0, 1),
					{ { Vector2(5, -1), Vector2(5, 1) } } },
			{ "sweep grazes", unit, at(0, 0), unit, at(5, 1.5f), Vector2(10, 0), z, 0, 0, z, true, Vector2(0, -1), {} },
			{ "B sweeps into A", unit, at(0, 0), unit, at(5, 0), z, Vector2(-4, 0), 0, 0, z, true, Vector2(-1, 0),
					{ { Vector2(1, 0), Vector2(0, 0) } } },
			// Each circle is swept by its own motion, not by the relative one.
			{ "equal motions", unit, at(0, 0), unit, at(5, 0), Vector2(10, 0), Vector2(10, 0), 0, 0, z, true, Vector2(0, 1), {} },
			{ "equal short motions", unit, at(0, 0), unit, at(5, 0), Vector2(1, 0), Vector2(1, 0), 0, 0, z, false, Vector2(1, 0), {} },
			// The stored axis is tested first and kept when it separates.
			{ "stored axis separates", unit, at(0, 0), unit, at(0, 2.5f), z, z, 0, 0, Vector2(0, 1), false, Vector2(0, 1), {} },
			{ "stored axis passes", unit, at(0, 0), unit, at(1.5f, 0), z, z, 0, 0, Vector2(0, 1), true, Vector2(-1, 0), {} },
			{ "margins and both sweeps", unit, at(0, 0), unit, at(5, 2.3f), Vector2(10, 0), Vector2(10, 0), 0.2f, 0.2f, z, true,
					Vector2(0, -1), {} },
			{ "both sweeps apart", unit, at(0, 0), unit, at(5, 2.3f), Vector2(10, 0), Vector2(10, 0), 0, 0, z, false,
					Vector2(0, -1), {} },
	});
}

TEST(SatCircleRow2D, CircleRectangle) {
	CircleRowShapes s;
	// Its corner is (2, 1). A unit circle at (2.5, 1.5) is 0.707 from it and hits; at (2.8, 1.8)
	// it is 1.13 away and misses, although x and y overlap in both cases.
	const Shape2DSW *box = s.box(2, 1);
	const Shape2DSW *unit_box = s.box(1, 1);
	const Shape2DSW *r1 = s.circle(1);
	// Against the corner (1, 1) of the unit box, a centre at (1.4, 1.4) is 0.566 away and misses,
	// while (1.3, 1.3) is 0.424 away and hits. Margins of 0.05 each extend the reach to 0.6 and
	// turn the miss into a hit.
	const Shape2DSW *r05 = s.circle(0.5f);
	// This radius and the next bracket the sheared face: it lies on x - y = 1 and the centre (2,
	// 0) has x - y = 2, which is 0.707 away. So 0.6 stays clear and 0.8 overlaps.
	const Shape2DSW *r06 = s.circle(0.6f);
	const Shape2DSW *r08 = s.circle(0.8f);
	// A sheared rectangle: corners (-2, -1), (0, -1), (2, 1), (0, 1); its slanted faces have
	// the normal ±(1, -1) / sqrt(2), which neither column gives.
	Transform2D shear(1, 0, 1, 1, 0, 0);
	Vector2 z;
	// In "both sweep past the corner" the axis runs between the circle's start (1.4, 2.2) and the
	// corner's end position (1, 1), an offset of (0.4, 1.2). The nearest approach, (0.4, 0.4),
	// measures 0.506 along it, just over the radius of 0.5. Changing these positions slightly can
	// turn the miss into a hit.
	run_circle_row({
			{ "above the box", r1, at(0, 3), box, Transform2D(), z, z, 0, 0, z, false, Vector2(0, 1), {} },
			{ "off a corner", r1, at(2.8f, 1.8f), box, Transform2D(), z, z, 0, 0, z, false, Vector2(-H, -H), {} },
			{ "into a corner", r1, at(2.5f, 1.5f), box, Transform2D(), z, z, 0, 0, z, true, Vector2(H, H),
					{ { Vector2(2.5f - H, 1.5f - H), Vector2(2, 1) } } },
			{ "centre inside", r05, at(0.5f, 0.2f), box, Transform2D(), z, z, 0, 0, z, true, Vector2(0, 1),
					{ { Vector2(0.5f, -0.3f), Vector2(0.5f, 1) } } },
			{ "corner gap", r05, at(1.4f, 1.4f), unit_box, Transform2D(), z, z, 0, 0, z, false, Vector2(-H, -H), {} },
			{ "corner overlap", r05, at(1.3f, 1.3f), unit_box, Transform2D(), z, z, 0, 0, z, true, Vector2(H, H),
					{ { Vector2(0.9464466f, 0.9464466f), Vector2(1, 1) } } },
			{ "centre on the corner", r05, at(2, 1), box, Transform2D(), z, z, 0, 0, z, true, Vector2(1, 0), {} },
			{ "rotated box", r1, at(0, 2.3f), unit_box, Transform2D(Math_PI / 4, Vector2()), z, z, 0, 0, z, true, Vector2(0, 1),
					{ { Vector2(0, 1.3f), Vector2(0, 1.4142136f) } } },
			{ "sheared face overlaps", r08, at(2, 0), unit_box, shear, z, z, 0, 0, z, true, Vector2(H, -H), {} },
			{ "sheared face parts", r06, at(2, 0), unit_box, shear, z, z, 0, 0, z, false, Vector2(H, -H), {} },
			{ "corner with margins", r05, at(1.4f, 1.4f), unit_box, Transform2D(), z, z, 0.05f, 0.05f, z, true, Vector2(H, H),
					{ { Vector2(1.4f - 0.55f * H, 1.4f - 0.55f * H), Vector2(1 + 0.05f * H, 1 + 0.05f * H) } } },
			// The moved centre finds the corner the circle ends at.
			{ "sweep ends in the corner", r1, at(2.5f, 4), box, Transform2D(), Vector2(0, -2.5f), z, 0, 0, z, true, Vector2(H, H), {} },
			{ "margins reach the corner", r05, at(1.4f, 3), unit_box, Transform2D(), Vector2(0, -1.6f), z, 0.05f, 0.05f, z, true,
					Vector2(H, H), {} },
			{ "sweep past the corner", r05, at(1.4f, 3), unit_box, Transform2D(), Vector2(0, -1.6f), z, 0, 0, z, false,
					Vector2(-H, -H), {} },
			{ "box sweeps past the corner", r05, at(1.4f, 1.4f), unit_box, at(0, -1.6f), z, Vector2(0, 1.6f), 0, 0, z, false,
					Vector2(-H, -H), {} },
			{ "both sweep past the corner", r05, at(1.4f, 2.2f), unit_box, at(0, -0.8f), Vector2(0, -0.8f), Vector2(0, 0.8f), 0,
					0, z, false, Vector2(-0.4f, -1.2f).normalized(), {} },
			{ "stored axis separates", r1, at(0, 3), box, Transform2D(), z, z, 0, 0, Vector2(0, -1), false, Vector2(0, -1), {} },
			// A basis that scales x by 2 makes the circle an ellipse reaching x = ±2.
			{ "ellipse", r1, Transform2D(2, 0, 0, 1, 0, 0), unit_box, at(2.5f, 0), z, z, 0, 0, z, true, Vector2(-1, 0),
					{ { Vector2(2, 0), Vector2(1.5f, 0) } } },
			{ "ellipse short of the box", r1, Transform2D(2, 0, 0, 1, 0, 0), unit_box, at(0, 2.2f), z, z, 0, 0, z, false,
					Vector2(0, 1), {} },
	});
}

TEST(SatCircleRow2D, CircleCapsule) {
	CircleRowShapes s;
	const Shape2DSW *capsule = s.capsule(1, 2);
	// With height 0 both end centres fall on one point, so the axis between them has no length and
	// the capsule must act as a plain circle.
	const Shape2DSW *flat = s.capsule(1, 0);
	// Used with the tall basis, which moves its end centres from ±1 to ±2. The expected normal is
	// the diagonal from (0, 2) to the circle's centre (0.8, 2.8); centres left at ±1 would give
	// another direction.
	const Shape2DSW *thin = s.capsule(0.5f, 2);
	const Shape2DSW *r1 = s.circle(1);
	// At (1.2, 2.2) it is off the top end centre by (1.2, 1.2), or 1.70, against radii adding to
	// 1.5. On x and y alone the shapes overlap, so the axis through the end centre is what parts
	// them.
	const Shape2DSW *r05 = s.circle(0.5f);
	const Shape2DSW *r06 = s.circle(0.6f);
	Vector2 z;
	// A capsule whose y column has length 2: its end centres lie at (0, ±2).
	Transform2D tall(1, 0, 0, 2, 0, 0);
	// The capsule moving up by 1.5 brings its tip from y = 2 to 3.5, while the circle's lowest
	// point is 5. The gap of 1.5 stays open without margins and closes with 0.8 on each side. In
	// "sweep across" the overlap along x is 7 but along y 3, hence the vertical normal.
	run_circle_row({
			{ "against the side", r1, at(1.5f, 0), capsule, Transform2D(), z, z, 0, 0, z, true, Vector2(1, 0),
					{ { Vector2(0.5f, 0), Vector2(1, 0) } } },
			{ "beyond the top end", r1, at(0, 2.5f), capsule, Transform2D(), z, z, 0, 0, z, true, Vector2(0, 1),
					{ { Vector2(0, 1.5f), Vector2(0, 2) } } },
			{ "beyond the bottom end", r1, at(0.3f, -2.9f), capsule, Transform2D(), z, z, 0, 0, z, true,
					Vector2(0.3f, -1.9f).normalized(), {} },
			{ "diagonal off the top end", r05, at(1.2f, 2.2f), capsule, Transform2D(), z, z, 0, 0, z, false, Vector2(H, H), {} },
			{ "centre on the top end", r05, at(0, 1), capsule, Transform2D(), z, z, 0, 0, z, true, Vector2(-1, 0), {} },
			{ "height 0 is a circle", r1, at(1.5f, 0), flat, Transform2D(), z, z, 0, 0, z, true, Vector2(1, 0),
					{ { Vector2(0.5f, 0), Vector2(1, 0) } } },
			{ "scaled y column", r06, at(0.8f, 2.8f), thin, tall, z, z, 0, 0, z, true, Vector2(H, H), {} },
			{ "rotated capsule", r1, at(1.2f, 1.2f), capsule, Transform2D(Math_PI / 4, Vector2()), z, z, 0, 0, z, true,
					Vector2(H, H), {} },
			{ "within the margins", r1, at(2.3f, 0), capsule, Transform2D(), z, z, 0.2f, 0.2f, z, true, Vector2(1, 0),
					{ { Vector2(1.1f, 0), Vector2(1.2f, 0) } } },
			{ "beyond the margins", r1, at(2.5f, 0), capsule, Transform2D(), z, z, 0.2f, 0.2f, z, false, Vector2(1, 0), {} },
			{ "sweep across", r1, at(-5, 0), capsule, Transform2D(), Vector2(10, 0), z, 0, 0, z, true, Vector2(0, 1), {} },
			{ "sweep over the top", r05, at(-3, 3), capsule, Transform2D(), Vector2(6, 0), z, 0, 0, z, false, Vector2(0, -1), {} },
			{ "capsule sweeps along its axis", r1, at(0, 6), capsule, Transform2D(), z, Vector2(0, 4), 0, 0, z, true,
					Vector2(0, 1), {} },
			{ "capsule stops short", r1, at(0, 6), capsule, Transform2D(), z, Vector2(0, 1.5f), 0, 0, z, false, Vector2(0, 1), {} },
			{ "margins reach the stop", r1, at(0, 6), capsule, Transform2D(), z, Vector2(0, 1.5f), 0.8f, 0.8f, z, true,
					Vector2(0, 1), {} },
			{ "equal motions", r1, at(0, 0), capsule, at(5, 0), Vector2(10, 0), Vector2(10, 0), 0, 0, z, true, Vector2(0, 1), {} },
			{ "equal short motions", r1, at(0, 0), capsule, at(5, 0), Vector2(1, 0), Vector2(1, 0), 0, 0, z, false, Vector2(1, 0),
					{} },
	});
}

TEST(SatCircleRow2D, CircleConvexPolygon) {
	CircleRowShapes s;
	const Shape2DSW *square = s.square();
	// Has no edge with a direction, so the axis must come from the vertex and the circle's centre.
	const Shape2DSW *single = s.polygon({ Vector2(0, 0) });
	// Two vertices form a segment along x. The circle at height 0.4 reaches down to -0.1, which
	// gives the contact on y = 0.
	const Shape2DSW *pair = s.polygon({ Vector2(-1, 0), Vector2(1, 0) });
	const Shape2DSW *r1 = s.circle(1);
	const Shape2DSW *r05 = s.circle(0.5f);
	Vector2 z;
	// The stored edge normals are local; the world edges give the axes.
	Transform2D wide(3, 0, 0, 1, 0, 0);
	// Puts the square's right edge on x - y = 1 with the normal (H, -H). The centre (2, 0) is
	// 0.707 from it, within the radius of 0.8 used below.
	Transform2D shear(1, 0, 1, 1, 0, 0);
	const Shape2DSW *r08 = s.circle(0.8f);
	// In "margins reach the sweep" the circle's lowest point runs at y = 1.1. Its margin lowers
	// that to 1.0 and the square's raises the top to 1.1, an overlap of 0.1. The swept edge covers
	// the whole top, so both ends of the top, x = -1 and x = 1, give a contact.
	run_circle_row({
			{ "against an edge", r05, at(1.2f, 0), square, Transform2D(), z, z, 0, 0, z, true, Vector2(1, 0),
					{ { Vector2(0.7f, 0), Vector2(1, 0) } } },
			{ "beyond an edge", r05, at(1.6f, 0), square, Transform2D(), z, z, 0, 0, z, false, Vector2(1, 0), {} },
			{ "off a vertex", r05, at(1.4f, 1.4f), square, Transform2D(), z, z, 0, 0, z, false, Vector2(H, H), {} },
			{ "into a vertex", r05, at(1.3f, 1.3f), square, Transform2D(), z, z, 0, 0, z, true, Vector2(H, H),
					{ { Vector2(0.9464466f, 0.9464466f), Vector2(1, 1) } } },
			{ "centre on a vertex", r05, at(1, 1), square, Transform2D(), z, z, 0, 0, z, true, Vector2(), {} },
			{ "one vertex", r1, at(0.5f, 0), single, Transform2D(), z, z, 0, 0, z, true, Vector2(1, 0),
					{ { Vector2(-0.5f, 0), Vector2(0, 0) } } },
			{ "two vertices", r05, at(0.3f, 0.4f), pair, Transform2D(), z, z, 0, 0, z, true, Vector2(0, 1),
					{ { Vector2(0.3f, -0.1f), Vector2(0.3f, 0) } } },
			{ "scaled polygon", r1, at(3.5f, 0), square, wide, z, z, 0, 0, z, true, Vector2(1, 0),
					{ { Vector2(2.5f, 0), Vector2(3, 0) } } },
			{ "sheared polygon", r08, at(2, 0), square, shear, z, z, 0, 0, z, true, Vector2(H, -H), {} },
			{ "within the margins", r05, at(1.8f, 0), square, Transform2D(), z, z, 0.2f, 0.2f, z, true, Vector2(1, 0),
					{ { Vector2(1.1f, 0), Vector2(1.2f, 0) } } },
			{ "beyond the margins", r05, at(1.8f, 0), square, Transform2D(), z, z, 0.1f, 0.1f, z, false, Vector2(1, 0), {} },
			{ "sweep through", r05, at(-5, 0), square, Transform2D(), Vector2(10, 0), z, 0, 0, z, true, Vector2(0, 1), {} },
			{ "polygon sweeps below", r05, at(5, 1.6f), square, Transform2D(), z, Vector2(10, 0), 0, 0, z, false, Vector2(0, -1),
					{} },
			{ "polygon sweeps into the circle", r05, at(5, 0), square, Transform2D(), z, Vector2(4, 0), 0, 0, z, true,
					Vector2(1, 0), {} },
			{ "both sweep", r05, at(-5, 0), square, at(5, 0), Vector2(6, 0), Vector2(-6, 0), 0, 0, z, true, Vector2(0, 1), {} },
			{ "margins reach the sweep", r05, at(-5, 1.6f), square, Transform2D(), Vector2(10, 0), z, 0.1f, 0.1f, z, true,
					Vector2(0, 1), { { Vector2(-1, 1), Vector2(-1, 1.1f) }, { Vector2(1, 1), Vector2(1, 1.1f) } } },
	});
}

// Fixes the sign of ties and of zero components, which the tables cannot see because their
// comparisons treat 0.0 and -0.0 as equal.
TEST(SatCircleRow2D, SignsOfTiesAndAxes) {
	CircleRowShapes s;
	const Shape2DSW *unit = s.circle(1);
	const Shape2DSW *r05 = s.circle(0.5f);
	const Shape2DSW *square = s.square();
	Vector2 sep;
	CircleRowRecorder rec;
	ContactCollector2D collector;
	collector.sep_axis = &sep;
	collector.callback = CircleRowRecorder::callback;
	collector.userdata = &rec;

	// Coincident centres test (0, 1); the tie of the two overlaps negates it, −0.0 kept.
	sat_2d_get_collision_func(0, Physics2DServer::SHAPE_CIRCLE, Physics2DServer::SHAPE_CIRCLE)(
			unit, Transform2D(), unit, Transform2D(), &collector, Vector2(), Vector2(), 0, 0);
	EXPECT_TRUE(collector.collided);
	EXPECT_EQ(collector.normal, Vector2(0, -1));
	// The line above holds for either zero; signbit is what tells -0.0 from 0.0.
	EXPECT_TRUE(std::signbit(collector.normal.x));

	// The square's right edge (1, −1) to (1, 1) gives the axis (1, −0.0).
	collector = ContactCollector2D();
	// The new collector has lost its pointers. Only the axis is connected again, since this pair
	// is expected to miss and has no contacts to report.
	collector.sep_axis = &sep;
	// The first call wrote to the same variable. Clearing it makes sure the axis read below comes
	// from this pair.
	sep = Vector2();
	// The circle reaches down to x = 1.1 and the edge is at x = 1, so the edge's normal parts
	// them. The edge direction is (0, 2); turning it into (y, -x) gives (2, -0.0), which
	// normalizes to (1, -0.0).
	sat_2d_get_collision_func(0, Physics2DServer::SHAPE_CIRCLE, Physics2DServer::SHAPE_CONVEX_POLYGON)(
			r05, at(1.6f, 0), square, Transform2D(), &collector, Vector2(), Vector2(), 0, 0);
	EXPECT_FALSE(collector.collided);
	EXPECT_EQ(sep, Vector2(1, 0));
	EXPECT_TRUE(std::signbit(sep.y));
}

// Runs outside run_circle_row, whose table rows name the separating axis of a miss. Here there is
// none to store, and the caller's value has to survive.
TEST(SatCircleRow2D, PolygonWithoutVertices) {
	CircleRowShapes s;
	const Shape2DSW *unit = s.circle(1);
	ConvexPolygonShape2DSW empty; // never given an outline
	Vector2 z;
	// At rest, with a stored axis, swept or grown: nothing to touch, and nothing stored.
	const Vector2 stored[] = { z, Vector2(1, 0) };
	// The same motion is given to both shapes, so with the margins the loops reach calls at rest,
	// swept, grown, and both.
	const Vector2 motions[] = { z, Vector2(3, 0) };
	for (const Vector2 &st : stored) {
		for (const Vector2 &m : motions) {
			for (real_t margin : { 0.0f, 0.5f }) {
				CircleRowRecorder rec;
				Vector2 sep = st;
				// Both argument orders share one sep, the second without a callback. The check
				// after them shows that neither call changed it, be it zero or (1, 0).
				EXPECT_FALSE(sat_2d_calculate_penetration(unit, Transform2D(), m, &empty, Transform2D(), m,
						CircleRowRecorder::callback, &rec, false, &sep, margin, margin));
				EXPECT_FALSE(sat_2d_calculate_penetration(&empty, Transform2D(), m, unit, Transform2D(), m, nullptr, nullptr,
						false, &sep, margin, margin));
				EXPECT_EQ(sep, st);
				EXPECT_TRUE(rec.pairs.empty());
			}
		}
	}
}

} // namespace
