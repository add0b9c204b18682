/*
 * Checks the 2D collision shapes through their public calls: which data each type accepts or
 * refuses, who is told of a change, and what the geometry queries answer. Most tests are tables of
 * hand-computed cases: shapes are built and given data first, then one loop runs a query per row
 * and compares the result. CountingOwner stands in for a body and counts notices, while
 * ReportCapture collects error reports, so both must be in place before the call they observe. The
 * later tests rebuild some intervals by plain arithmetic, inspect the tree behind the concave
 * shape and feed it coordinates that cannot be ordered.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/core/math/math_test_helpers.h"
#include "tests/test_utils.h"

namespace {

// A collision object reduced to a counter, so a test can tell how many times a shape reported a
// change. It must stay alive while a shape lists it as owner, and be taken off that shape before
// the shape is destroyed.
struct CountingOwner : public CollisionObject2DSW {
	int changes = 0;
	// Expected once for an accepted set_data and not at all for a refused one.
	void shape_changed() override { changes++; }
	void shapes_changed() override {}
	void set_space(Space2DSW *) override {}
	CountingOwner() :
			CollisionObject2DSW(TYPE_BODY) {}
};

PoolVector<Vector2> points_of(std::initializer_list<Vector2> p_points) {
	PoolVector<Vector2> arr;
	for (const Vector2 &p : p_points) {
		arr.push_back(p);
	}
	return arr;
}

PoolVector<real_t> reals_of(std::initializer_list<real_t> p_values) {
	PoolVector<real_t> arr;
	for (real_t v : p_values) {
		arr.push_back(v);
	}
	return arr;
}

// Order matters to the shapes that take arrays: a line reads its normal then its distance, a
// capsule its height then its radius.
Array array_of(const Variant &p_a, const Variant &p_b) {
	Array arr;
	arr.push_back(p_a);
	arr.push_back(p_b);
	return arr;
}

// Types not listed end in the concave polygon, so a new shape type needs its own case here;
// otherwise a table row for it would silently build the wrong class until get_type is compared.
std::unique_ptr<Shape2DSW> make_shape(Physics2DServer::ShapeType p_type) {
	switch (p_type) {
		case Physics2DServer::SHAPE_LINE:
			return std::make_unique<LineShape2DSW>();
		case Physics2DServer::SHAPE_RAY:
			return std::make_unique<RayShape2DSW>();
		case Physics2DServer::SHAPE_SEGMENT:
			return std::make_unique<SegmentShape2DSW>();
		case Physics2DServer::SHAPE_CIRCLE:
			return std::make_unique<CircleShape2DSW>();
		case Physics2DServer::SHAPE_RECTANGLE:
			return std::make_unique<RectangleShape2DSW>();
		case Physics2DServer::SHAPE_CAPSULE:
			return std::make_unique<CapsuleShape2DSW>();
		case Physics2DServer::SHAPE_CONVEX_POLYGON:
			return std::make_unique<ConvexPolygonShape2DSW>();
		default:
			return std::make_unique<ConcavePolygonShape2DSW>();
	}
}

TEST(Shape2DSWData, AcceptedFormsGiveBoundsAndDataBack) {
	struct Case {
		Physics2DServer::ShapeType type;
		// Held as a Variant because the accepted type differs by shape, and some shapes accept
		// more than one.
		Variant data;
		Rect2 bounds;
		// NIL means the row does not compare the data; the ray rows use it, and the ray's
		// dictionary is checked field by field after the loop.
		Variant data_back;
	};
	Dictionary ray;
	ray["length"] = 5.0;
	ray["slips_on_slope"] = true;
	// A segment's Rect2 holds its two end points, not a position and a size: Rect2(3, 1, 1, 4)
	// runs from (3, 1) to (1, 4), so its bounds start at (1, 1) with size (2, 3). A capsule of
	// radius 3 and height 10 reaches 10 / 2 + 3 = 8 above and below the centre, giving 16 in all.
	// The rectangle's vector is half its size, so (3, 1) gives 6 by 2.
	const Case cases[] = {
		{ Physics2DServer::SHAPE_LINE, array_of(Vector2(0, -1), 2.0), Rect2(-10000, -10000, 20000, 20000),
				array_of(Vector2(0, -1), 2.0) },
		{ Physics2DServer::SHAPE_RAY, ray, Rect2(0, 0, 0.001, 5), Variant() },
		// Not a dictionary: an empty one, length 0.
		{ Physics2DServer::SHAPE_RAY, 12, Rect2(0, 0, 0.001, 0), Variant() },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(3, 1, 1, 4), Rect2(1, 1, 2, 3), Rect2(3, 1, 1, 4) },
		// Flat extents get 0.001.
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(2, 0, 2, 5), Rect2(2, 0, 0.001, 5), Rect2(2, 0, 2, 5) },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(0, 7, 4, 7), Rect2(0, 7, 4, 0.001), Rect2(0, 7, 4, 7) },
		{ Physics2DServer::SHAPE_CIRCLE, 2, Rect2(-2, -2, 4, 4), 2.0 },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(3, 1), Rect2(-3, -1, 6, 2), Vector2(3, 1) },
		// Vector2 is (radius, height); the data come back as (height, radius).
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(3, 10), Rect2(-3, -8, 6, 16), Vector2(10, 3) },
		{ Physics2DServer::SHAPE_CAPSULE, array_of(10, 3), Rect2(-3, -8, 6, 16), Vector2(10, 3) },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points_of({ Vector2(0, 0), Vector2(4, 0), Vector2(0, 2) }), Rect2(0, 0, 4, 2),
				points_of({ Vector2(0, 0), Vector2(4, 0), Vector2(0, 2) }) },
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, points_of({ Vector2(0, 0), Vector2(1, 1), Vector2(1, 1), Vector2(2, -1) }),
				Rect2(0, -1, 2, 2), points_of({ Vector2(0, 0), Vector2(1, 1), Vector2(1, 1), Vector2(2, -1) }) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.type));
		std::unique_ptr<Shape2DSW> shape = make_shape(c.type);
		CountingOwner owner;
		// The owner joins before any data is set, so the single notice counted below comes from
		// set_data and shows that joining itself sends none.
		shape->add_owner(&owner);
		EXPECT_FALSE(shape->is_configured());
		shape->set_data(c.data);
		EXPECT_TRUE(shape->is_configured());
		EXPECT_EQ(owner.changes, 1);
		EXPECT_TRUE(shape->get_aabb().is_equal_approx(c.bounds)) << shape->get_aabb().position << " " << shape->get_aabb().size;
		EXPECT_EQ(shape->get_type(), c.type);
		// The comparison is with the form the shape hands back, which need not be the form given:
		// the capsule takes an array or a vector but returns a vector.
		if (c.data_back.get_type() != Variant::NIL) {
			EXPECT_TRUE(shape->get_data().deep_equal(c.data_back)) << String(shape->get_data()).utf8().get_data();
		}
		// The owner is destroyed before the shape, as locals go in reverse order, so the shape
		// must let go of it here. A shape destroyed with owners left also reports an error, as
		// CountedAndNotified shows.
		shape->remove_owner(&owner);
	}
	RayShape2DSW ray_shape;
	ray_shape.set_data(ray);
	Dictionary back = ray_shape.get_data();
	EXPECT_EQ(back.size(), 2);
	EXPECT_EQ(float(back["length"]), 5.0f);
	EXPECT_TRUE(bool(back["slips_on_slope"]));
}

// Each row first gives the shape valid data, then bad data, and expects one report and no trace of
// the bad data: same bounds, same data, no notice to the owner.
TEST(Shape2DSWData, RefusalsReportAndLeaveTheShape) {
	struct Case {
		Physics2DServer::ShapeType type;
		Variant good;
		Variant bad;
		// The source text of the failed check, as the error report quotes it. Rewording a
		// condition in set_data, even without changing its meaning, requires the same edit here.
		const char *condition;
	};
	// Three reals are fewer than the four that make one convex vertex, so 3 / 4 gives a point
	// count of 0. Three concave points leave one without a partner, 3 % 2 = 1. Both get past the
	// type check and are refused by a later one, which is where a half-applied change could slip
	// in.
	const Case cases[] = {
		{ Physics2DServer::SHAPE_LINE, array_of(Vector2(0, 1), 1.0), Vector2(), "p_data.get_type() != Variant::ARRAY" },
		{ Physics2DServer::SHAPE_LINE, array_of(Vector2(0, 1), 1.0), Array(), "arr.size() != 2" },
		{ Physics2DServer::SHAPE_SEGMENT, Rect2(0, 0, 1, 1), Vector2(1, 1), "p_data.get_type() != Variant::RECT2" },
		{ Physics2DServer::SHAPE_CIRCLE, 1.5, "2", "!p_data.is_num()" },
		{ Physics2DServer::SHAPE_RECTANGLE, Vector2(1, 2), Rect2(), "p_data.get_type() != Variant::VECTOR2" },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1, 2), 3.0,
				"p_data.get_type() != Variant::ARRAY && p_data.get_type() != Variant::VECTOR2" },
		{ Physics2DServer::SHAPE_CAPSULE, Vector2(1, 2), Array(), "arr.size() != 2" },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points_of({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }), Rect2(),
				"p_data.get_type() != Variant::POOL_VECTOR2_ARRAY && p_data.get_type() != Variant::POOL_REAL_ARRAY" },
		// A refusal after the type check keeps the old outline, not an empty one.
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points_of({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }),
				PoolVector<Vector2>(), "arr.size() == 0" },
		{ Physics2DServer::SHAPE_CONVEX_POLYGON, points_of({ Vector2(0, 0), Vector2(1, 0), Vector2(0, 1) }),
				reals_of({ 1, 2, 3 }), "point_count == 0" },
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, points_of({ Vector2(0, 0), Vector2(1, 0) }), 1,
				"p_data.get_type() != Variant::POOL_VECTOR2_ARRAY && p_data.get_type() != Variant::POOL_REAL_ARRAY" },
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, points_of({ Vector2(0, 0), Vector2(1, 0) }),
				points_of({ Vector2(0, 0), Vector2(1, 0), Vector2(2, 0) }), "len % 2" },
		// A real array holds no end points: refused rather than taken as an empty shape.
		{ Physics2DServer::SHAPE_CONCAVE_POLYGON, points_of({ Vector2(0, 0), Vector2(1, 0) }), reals_of({ 1, 2, 3, 4 }),
				"p_data.get_type() == Variant::POOL_REAL_ARRAY" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.condition);
		std::unique_ptr<Shape2DSW> shape = make_shape(c.type);
		shape->set_data(c.good);
		Rect2 bounds = shape->get_aabb();
		Variant data = shape->get_data();
		// Added after the good data, so the counter starts at 0 and would show a notice sent by
		// the refused call.
		CountingOwner owner;
		shape->add_owner(&owner);
		// Starts after the good set_data, so the count of 1 covers the refusal alone.
		ReportCapture capture;
		shape->set_data(c.bad);
		// An assertion rather than an expectation, because last() below needs a report to read.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, std::string("Condition \"") + c.condition + "\" is true.");
		EXPECT_EQ(capture.last().function, "set_data");
		EXPECT_EQ(owner.changes, 0);
		// Compared exactly, not approximately: a refusal must not even recompute the bounds.
		EXPECT_EQ(shape->get_aabb(), bounds);
		EXPECT_TRUE(shape->get_data().deep_equal(data));
		shape->remove_owner(&owner);
	}
}

TEST(Shape2DSWData, ConvexRealArrayAndPointCap) {
	// In a real array each vertex takes four values: x, y, then the x and y of its normal. Ten
	// values therefore give 10 / 4 = 2 vertices.
	ConvexPolygonShape2DSW poly;
	// Ten values: two vertices, the last two values ignored, normals taken unchanged.
	poly.set_data(reals_of({ 0, 0, 0, -1, 4, 0, 1, 0, 9, 9 }));
	ASSERT_EQ(poly.get_point_count(), 2);
	EXPECT_EQ(poly.get_point(1), Vector2(4, 0));
	// A normal derived from the edge between (4, 0) and (0, 0) would be vertical, so (1, 0) can
	// only have come from the array.
	EXPECT_EQ(poly.get_segment_normal(1), Vector2(1, 0));

	PoolVector<Vector2> huge;
	// One more than the limit is the smallest count that is refused. The points are not filled in,
	// since the count alone decides.
	huge.resize(ConvexPolygonShape2DSW::MAX_POINTS + 1);
	ReportCapture capture;
	poly.set_data(huge);
	EXPECT_TRUE(capture.has_condition("Condition \"count > MAX_POINTS\" is true."));
	// The two vertices set earlier survive the refusal.
	EXPECT_EQ(poly.get_point_count(), 2);
}

// Ownership is counted per object: adding the same owner twice takes two removals, while a change
// notice goes to it once.
TEST(Shape2DSWOwners, CountedAndNotified) {
	CircleShape2DSW circle;
	CountingOwner a, b;
	circle.add_owner(&a);
	circle.add_owner(&a);
	circle.add_owner(&b);
	circle.set_data(1.0);
	// One notice per owner, however often it uses the shape.
	EXPECT_EQ(a.changes, 1);
	EXPECT_EQ(b.changes, 1);
	// Two adds less one removal leaves a count of 1, so a is still an owner; the next removal
	// drops it.
	circle.remove_owner(&a);
	EXPECT_TRUE(circle.is_owner(&a));
	circle.remove_owner(&a);
	EXPECT_FALSE(circle.is_owner(&a));
	{
		ReportCapture capture;
		// Removing an owner that is no longer listed is reported as an error rather than taking
		// its count below zero.
		circle.remove_owner(&a);
		EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");
	}
	ReportCapture capture;
	{
		// Lives in its own scope so that its destructor runs while the capture is listening, with
		// b still registered as owner.
		CircleShape2DSW doomed;
		doomed.add_owner(&b);
	}
	EXPECT_EQ(capture.last().condition, "Condition \"owners.size()\" is true.");
	// The circle still holds b from the start of the test; without this its own destructor would
	// report a leftover owner.
	circle.remove_owner(&b);
}

TEST(Shape2DSWQueries, ContainsPoint) {
	LineShape2DSW line;
	line.set_data(array_of(Vector2(0, 1), 2.0));
	RectangleShape2DSW rect;
	rect.set_data(Vector2(2, 1));
	CircleShape2DSW circle;
	circle.set_data(1.0);
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(1, 4)); // radius 1, height 4
	ConvexPolygonShape2DSW tri;
	tri.set_data(points_of({ Vector2(0, 0), Vector2(4, 0), Vector2(0, 4) }));
	ConvexPolygonShape2DSW tri_reversed;
	tri_reversed.set_data(points_of({ Vector2(0, 4), Vector2(4, 0), Vector2(0, 0) }));
	SegmentShape2DSW segment;
	segment.set_data(Rect2(0, 0, 1, 0));
	// Gets no data at all, to pin down what a query answers on a shape that was never configured.
	ConvexPolygonShape2DSW empty;
	struct Case {
		const Shape2DSW *shape;
		Vector2 point;
		bool inside;
	};
	// A line holds the points whose dot product with the normal is below its distance, so with
	// normal (0, 1) and distance 2, y = 1.9 is inside and y = 2 is not. For the circle, 0.49 +
	// 0.49 = 0.98 is below 1. The capsule's round ends are centred at y = -2 and 2: (0.8, 2.8)
	// lies 0.8 off that centre on both axes, and 0.64 + 0.64 = 1.28 exceeds 1. NaN makes the
	// circle's answer false.
	const Case cases[] = {
		{ &line, Vector2(0, 1.9), true },
		{ &line, Vector2(0, 2), false },
		{ &rect, Vector2(-2, 0), true }, // the low edges are inside
		{ &rect, Vector2(2, 0), false }, // the high ones outside
		{ &rect, Vector2(0, -1), true },
		{ &rect, Vector2(0, 1), false },
		{ &circle, Vector2(0.7, 0.7), true },
		{ &circle, Vector2(1, 0), false },
		{ &capsule, Vector2(0, 2.99), true },
		{ &capsule, Vector2(0.99, 0), true },
		{ &capsule, Vector2(0.8, 2.8), false },
		{ &tri, Vector2(1, 1), true },
		{ &tri_reversed, Vector2(1, 1), true }, // either winding
		{ &tri, Vector2(3, 3), false },
		{ &segment, Vector2(0.5, 0), false },
		{ &empty, Vector2(), false },
		{ &circle, Vector2(NAN, 0), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.shape->contains_point(c.point), c.inside) << int(c.shape->get_type()) << " " << c.point;
	}
}

TEST(Shape2DSWQueries, ProjectRanges) {
	// A local point (x, y) lands at (10 - y, x). The capsule, 4 / 2 + 1 = 3 long each way along
	// local y, therefore covers world x from 7 to 13, and the segment from (0, 0) to (0, 5) covers
	// 5 to 10.
	Transform2D xf(0, 1, -1, 0, 10, 0); // rotated a quarter, moved to (10, 0)
	LineShape2DSW line;
	line.set_data(array_of(Vector2(0, 1), 0.0));
	RectangleShape2DSW rect;
	rect.set_data(Vector2(2, 1));
	CircleShape2DSW circle;
	circle.set_data(3.0);
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(1, 4));
	SegmentShape2DSW segment;
	segment.set_data(Rect2(0, 0, 0, 5));
	RayShape2DSW ray;
	Dictionary d;
	d["length"] = 4.0;
	ray.set_data(d);
	ConvexPolygonShape2DSW empty;
	struct Case {
		const Shape2DSW *shape;
		Vector2 normal;
		real_t min, max;
	};
	const Case cases[] = {
		{ &line, Vector2(1, 0), -1e10, 1e10 },
		// The rectangle's x extent lies along world y after the quarter turn.
		{ &rect, Vector2(1, 0), 9, 11 },
		{ &rect, Vector2(0, 1), -2, 2 },
		{ &circle, Vector2(1, 0), 7, 13 },
		{ &capsule, Vector2(1, 0), 7, 13 },
		{ &capsule, Vector2(0, 1), -1, 1 },
		{ &segment, Vector2(1, 0), 5, 10 },
		{ &ray, Vector2(1, 0), 6, 10 },
		{ &empty, Vector2(1, 0), 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.shape->get_type()));
		real_t mn, mx;
		c.shape->project_range(c.normal, xf, mn, mx);
		EXPECT_NEAR(mn, c.min, 1e-4);
		EXPECT_NEAR(mx, c.max, 1e-4);
		// Swept along the normal by 5: the top grows, the bottom stays.
		c.shape->project_range_cast(c.normal * 5, c.normal, xf, mn, mx);
		// The line's interval is already treated as unbounded and the empty polygon has no points
		// to move, so a sweep changes neither.
		bool fixed = c.shape->get_type() == Physics2DServer::SHAPE_LINE || c.shape == &empty;
		EXPECT_NEAR(mn, c.min, 1e-4);
		EXPECT_NEAR(mx, fixed ? c.max : c.max + 5, 1e-4);
	}
	// A scaled circle measures its radius along the normal in local space.
	real_t mn, mx;
	// In local space the normal becomes (2, 0) with length 2, so the top is 0 + 3 * 2 = 6.
	circle.project_range(Vector2(1, 0), Transform2D(2, 0, 0, 2, 0, 0), mn, mx);
	EXPECT_FLOAT_EQ(mx, 6);
}

// The circle's and capsule's intervals, written out as the plain computation: the normal
// taken into local space (and, for the capsule, normalised) at each end of the sweep.
// Every bit must match, under rotated, scaled, skewed, collapsed and NaN transforms.
TEST(Shape2DSWQueries, RoundedIntervalsMatchThePlainComputationBitForBit) {
	CircleShape2DSW circle;
	circle.set_data(1.25);
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(0.75, 2.5));
	// Takes the origin separately from the transform, so the same code serves both ends of a
	// sweep.
	auto plain_circle = [&](const Vector2 &p_n, const Transform2D &p_xf, const Vector2 &p_origin, real_t &r_min,
								real_t &r_max) {
		real_t d = p_n.dot(p_origin);
		real_t scale = p_xf.basis_xform_inv(p_n).length();
		// Keep the grouping of these expressions: floating-point results depend on the order of
		// operations, and the comparison below allows no difference in the last bit.
		r_min = d - circle.get_radius() * scale;
		r_max = d + circle.get_radius() * scale;
	};
	// Finds the capsule's farthest point along the normal and its mirror image, then projects
	// both. With an identity transform, normal (0, 1), radius 0.75 and height 2.5, the point is at
	// y = 0.75 + 1.25 = 2, so the interval is -2 to 2.
	auto plain_capsule = [&](const Vector2 &p_n, const Transform2D &p_xf, const Vector2 &p_origin, real_t &r_min,
								 real_t &r_max) {
		Vector2 n = p_xf.basis_xform_inv(p_n).normalized();
		// Picks the round end on the normal's side. A y of zero or NaN fails the test and takes
		// the negative end, a choice that must match the shape's own to give equal bits.
		real_t h = (n.y > 0) ? capsule.get_height() : -capsule.get_height();
		n *= capsule.get_radius();
		n.y += h * 0.5f;
		r_max = p_n.dot(p_xf.basis_xform(n) + p_origin);
		r_min = p_n.dot(p_xf.basis_xform(-n) + p_origin);
		// Puts the ends in order. With NaN the comparison is false and both values stay as
		// computed.
		if (r_max < r_min) {
			SWAP(r_max, r_min);
		}
	};
	const real_t nan = std::nanf("");
	const Transform2D transforms[] = {
		Transform2D(0.7f, Vector2(1.5f, -2)),
		Transform2D(2, 0, 0, 0.5f, -1, 3), // scaled: an ellipse
		Transform2D(1, 0.4f, 0.3f, 1, 0, 0), // skewed
		Transform2D(0, 0, 0, 0, 2, 2), // collapsed to a point
		Transform2D(1, 0, 0, 1, -0.0f, 0),
		Transform2D(nan, 0, 0, 1, 0, 0),
	};
	// The zero normal gives the capsule nothing to normalise, and the NaN one must spread through
	// both computations alike.
	const Vector2 normals[] = { Vector2(1, 0), Vector2(0, -1), Vector2(0.6f, 0.8f), Vector2(-0.28f, 0.96f), Vector2(0, 0),
		Vector2(nan, 1) };
	// Not parallel to any of the finite non-zero normals, so the sweep's length along the normal
	// differs from the cast's own length.
	const Vector2 cast(0.9f, -1.7f);
	// Compares bytes because == would call 0 and -0 equal and would never match NaN with itself;
	// here the first must fail and the second pass.
	auto same = [](real_t p_a, real_t p_b) { return std::memcmp(&p_a, &p_b, sizeof(real_t)) == 0; };
	int checked = 0;
	for (const Transform2D &xf : transforms) {
		for (const Vector2 &n : normals) {
			// The two lambdas have different types, so std::function is needed to keep them in one
			// array beside their shapes.
			struct {
				const Shape2DSW *shape;
				std::function<void(const Vector2 &, const Transform2D &, const Vector2 &, real_t &, real_t &)> plain;
			} shapes[] = { { &circle, plain_circle }, { &capsule, plain_capsule } };
			for (const auto &sh : shapes) {
				// The number identifies the case: 12 per transform, 2 per normal, even for the
				// circle and odd for the capsule. For instance 26 = 2 * 12 + 1 * 2 + 0 is the
				// circle with transform 2 and normal 1, counting from 0.
				SCOPED_TRACE(checked);
				real_t mn, mx, pmn, pmx;
				sh.shape->project_range(n, xf, mn, mx);
				sh.plain(n, xf, xf.get_origin(), pmn, pmx);
				EXPECT_TRUE(same(mn, pmn) && same(mx, pmx)) << mn << " " << pmn << " " << mx << " " << pmx;
				real_t smn, smx;
				sh.shape->project_range_cast(cast, n, xf, mn, mx);
				sh.plain(n, xf, xf.get_origin() + cast, smn, smx);
				// The swept interval is the union of the one at the start and the one at the end.
				// Operand order matters when a value is NaN or the two are zeros of opposite sign,
				// so the start stays first.
				pmn = MIN(pmn, smn);
				pmx = MAX(pmx, smx);
				EXPECT_TRUE(same(mn, pmn) && same(mx, pmx)) << mn << " " << pmn << " " << mx << " " << pmx;
				checked++;
			}
		}
	}
	// 6 transforms by 6 normals by 2 shapes; the figure must be updated when a table grows.
	EXPECT_EQ(checked, 72);
}

TEST(Shape2DSWQueries, Supports) {
	SegmentShape2DSW short_segment, long_segment;
	short_segment.set_data(Rect2(0, 0, 0.5, 0));
	long_segment.set_data(Rect2(0, 0, 10, 0));
	RectangleShape2DSW rect;
	rect.set_data(Vector2(2, 1));
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(1, 4));
	ConvexPolygonShape2DSW square;
	square.set_data(points_of({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2) }));
	ConvexPolygonShape2DSW tri;
	tri.set_data(points_of({ Vector2(0, 0), Vector2(4, 0), Vector2(0, 4) }));
	RayShape2DSW ray;
	Dictionary d;
	d["length"] = 4.0;
	ray.set_data(d);
	LineShape2DSW line;
	line.set_data(array_of(Vector2(0, 1), 0.0));
	ConcavePolygonShape2DSW concave;
	concave.set_data(points_of({ Vector2(0, 0), Vector2(3, 1), Vector2(3, 1), Vector2(-1, 2) }));

	// The segment's own normal is (0, −length): a long one gives both ends far off it.
	struct Case {
		const Shape2DSW *shape;
		Vector2 dir;
		// How many points get_supports must report: 2 for a flat side facing the direction, 1 for
		// a corner or tip, 0 for the line.
		int count;
		Vector2 first, second;
	};
	// The angle is 83 degrees from the x axis, which leaves 7 degrees between the direction and
	// the segment's normal at (0, -1).
	const real_t c84 = Math::cos(real_t(Math_PI * 83.0 / 180.0));
	const real_t s84 = Math::sin(real_t(Math_PI * 83.0 / 180.0));
	// A support is the point with the largest dot product with the direction. For the rectangle
	// and (-0.6, 0.8), corner (-2, 1) gives 1.2 + 0.8 = 2, more than any other corner. The capsule
	// gives both ends of its straight side, (-1, 2) and (-1, -2), when seen from the side, but
	// only the tip at 2 + 1 = 3 when seen from its end.
	const Case cases[] = {
		// Along the normal both ends, however long the segment; 7° off it one end, however
		// long the segment.
		{ &short_segment, Vector2(0, -1), 2, Vector2(0, 0), Vector2(0.5f, 0) },
		{ &long_segment, Vector2(0, -1), 2, Vector2(0, 0), Vector2(10, 0) },
		{ &long_segment, Vector2(c84, -s84), 1, Vector2(10, 0), Vector2() },
		{ &short_segment, Vector2(c84, -s84), 1, Vector2(0.5f, 0), Vector2() },
		{ &long_segment, Vector2(1, 0), 1, Vector2(10, 0), Vector2() },
		{ &rect, Vector2(1, 0), 2, Vector2(2, 1), Vector2(2, -1) },
		{ &rect, Vector2(0, -1), 2, Vector2(2, -1), Vector2(-2, -1) },
		{ &rect, Vector2(-0.6, 0.8), 1, Vector2(-2, 1), Vector2() },
		{ &capsule, Vector2(-1, 0), 2, Vector2(-1, 2), Vector2(-1, -2) },
		{ &capsule, Vector2(0, 1), 1, Vector2(0, 3), Vector2() },
		// The square winds counter-clockwise in y-down terms: edge 0's normal is (0, −1).
		{ &square, Vector2(0, -1), 2, Vector2(0, 0), Vector2(2, 0) },
		// Exactly opposite an edge normal: one point, no absolute value in the test.
		{ &tri, Vector2(0, 1), 1, Vector2(0, 4), Vector2() },
		{ &ray, Vector2(0, 1), 1, Vector2(0, 4), Vector2() },
		{ &ray, Vector2(0, -1), 1, Vector2(0, 0), Vector2() },
		{ &line, Vector2(0, 1), 0, Vector2(), Vector2() },
		{ &concave, Vector2(1, 0), 1, Vector2(3, 1), Vector2() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(String(c.dir).utf8().get_data());
		// Room for two points, the largest count in the table.
		Vector2 s[2];
		// Starts at -1 so that a shape that leaves the count unwritten is not mistaken for one
		// that answers 0.
		int n = -1;
		c.shape->get_supports(c.dir, s, n);
		ASSERT_EQ(n, c.count) << int(c.shape->get_type());
		if (n > 0) {
			EXPECT_TRUE(s[0].is_equal_approx(c.first)) << s[0];
		}
		if (n > 1) {
			EXPECT_TRUE(s[1].is_equal_approx(c.second)) << s[1];
		}
	}
	EXPECT_EQ(line.get_support(Vector2(1, 0)), Vector2());
	// The segment keeps its normal unnormalised.
	EXPECT_EQ(long_segment.get_normal(), Vector2(0, -10));
}

TEST(Shape2DSWQueries, IntersectSegment) {
	LineShape2DSW line;
	line.set_data(array_of(Vector2(0, -1), 0.0));
	SegmentShape2DSW segment;
	segment.set_data(Rect2(-1, 0, 1, 0));
	CircleShape2DSW circle;
	circle.set_data(1.0);
	RectangleShape2DSW rect;
	rect.set_data(Vector2(1, 1));
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(1, 2));
	ConvexPolygonShape2DSW square;
	square.set_data(points_of({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) }));
	ConcavePolygonShape2DSW walls;
	walls.set_data(points_of({ Vector2(-1, 0), Vector2(1, 0), Vector2(-1, 2), Vector2(1, 2) }));
	// Left without data on purpose; its row expects no hit although the tested path runs through
	// its origin.
	RayShape2DSW ray;
	struct Case {
		const Shape2DSW *shape;
		Vector2 from, to;
		bool hit;
		Vector2 point, normal;
	};
	// Circle and rectangle differ for a path that starts inside: the circle reports no hit, the
	// rectangle a hit at the start with a zero normal. The two walls lie at y = 0 and y = 2, so a
	// path coming down from y = 3 must report the one at 2 and a path coming up from -3 the one at
	// 0: the nearest hit, not the first stored.
	const Case cases[] = {
		{ &line, Vector2(0, -3), Vector2(0, 3), true, Vector2(0, 0), Vector2(0, -1) },
		{ &line, Vector2(0, -3), Vector2(4, -3), false, Vector2(), Vector2() },
		// The segment's normal keeps its length (2) and faces the start.
		{ &segment, Vector2(0, 2), Vector2(0, -2), true, Vector2(0, 0), Vector2(0, 2) },
		{ &segment, Vector2(0, -2), Vector2(0, 2), true, Vector2(0, 0), Vector2(0, -2) },
		{ &circle, Vector2(-3, 0), Vector2(3, 0), true, Vector2(-1, 0), Vector2(-1, 0) },
		{ &circle, Vector2(0, 0), Vector2(3, 0), false, Vector2(), Vector2() }, // starts inside
		{ &circle, Vector2(-3, 0), Vector2(-3, 0), false, Vector2(), Vector2() }, // no length: no NaN hit
		{ &rect, Vector2(-3, 0), Vector2(3, 0), true, Vector2(-1, 0), Vector2(-1, 0) },
		{ &rect, Vector2(0, 0), Vector2(3, 0), true, Vector2(0, 0), Vector2(0, 0) },
		{ &capsule, Vector2(0, 5), Vector2(0, -5), true, Vector2(0, 2), Vector2(0, 1) },
		{ &capsule, Vector2(-3, 0), Vector2(3, 0), true, Vector2(-1, 0), Vector2(-1, 0) },
		{ &square, Vector2(3, 0), Vector2(-3, 0), true, Vector2(1, 0), Vector2(1, 0) },
		{ &square, Vector2(3, 3), Vector2(4, 4), false, Vector2(), Vector2() },
		{ &walls, Vector2(0, 3), Vector2(0, -3), true, Vector2(0, 2), Vector2(0, 1) },
		{ &walls, Vector2(0, -3), Vector2(0, 3), true, Vector2(0, 0), Vector2(0, -1) },
		{ &ray, Vector2(0, -3), Vector2(0, 3), false, Vector2(), Vector2() },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(int(c.shape->get_type()));
		Vector2 p, n;
		ASSERT_EQ(c.shape->intersect_segment(c.from, c.to, p, n), c.hit) << c.from << " " << c.to;
		// Point and normal are compared only on a hit; a miss promises nothing about them.
		if (c.hit) {
			EXPECT_TRUE(p.is_equal_approx(c.point)) << p;
			EXPECT_TRUE(n.is_equal_approx(c.normal)) << n;
		}
	}
}

TEST(Shape2DSWQueries, MomentOfInertia) {
	SegmentShape2DSW segment;
	segment.set_data(Rect2(0, 0, 3, 4));
	CircleShape2DSW circle;
	circle.set_data(2.0);
	RectangleShape2DSW rect;
	rect.set_data(Vector2(1, 2));
	CapsuleShape2DSW capsule;
	capsule.set_data(Vector2(1, 2));
	ConvexPolygonShape2DSW tri;
	tri.set_data(points_of({ Vector2(0, 0), Vector2(3, 0), Vector2(0, 4) }));
	// Unequal factors show that each axis is scaled by its own one.
	Size2 scale(1, 2);
	// The segment's extent (3, 4) scales to (3, 8), so the result is 6 * (9 + 64) / 12 = 36.5.
	EXPECT_FLOAT_EQ(segment.get_moment_of_inertia(6, scale), 6 * (9 + 16 * 4) / 12.0f);
	EXPECT_FLOAT_EQ(circle.get_moment_of_inertia(1, scale), (4 + 16) * 0.25f);
	EXPECT_FLOAT_EQ(rect.get_moment_of_inertia(12, scale), 4 + 64);
	// The capsule counts as its bounding box: 2 wide and 2 + 2 = 4 high, scaled to 2 by 8, which
	// gives the same 4 + 64 as the rectangle. The triangle below is likewise measured by its 3 by
	// 4 bounds.
	EXPECT_FLOAT_EQ(capsule.get_moment_of_inertia(12, scale), 4 + 64);
	EXPECT_FLOAT_EQ(tri.get_moment_of_inertia(12, scale), 9 + 64);
	ConvexPolygonShape2DSW empty;
	ReportCapture capture;
	EXPECT_EQ(empty.get_moment_of_inertia(1, scale), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"point_count == 0\" is true. Returned: 0");
}

// Collects what cull visits, in order. The end points are copied out because the segment passed in
// is temporary, and the callback is static so that it can be given as a plain function pointer
// with the recorder as user data.
struct CullRecorder {
	std::vector<std::pair<Vector2, Vector2>> segments;
	static void callback(void *p_userdata, Shape2DSW *p_shape) {
		// The cast relies on the concave shape handing its callback segment shapes.
		SegmentShape2DSW *s = static_cast<SegmentShape2DSW *>(p_shape);
		static_cast<CullRecorder *>(p_userdata)->segments.push_back({ s->get_a(), s->get_b() });
		// The temporary segments carry a unit normal and no bounds.
		EXPECT_NEAR(s->get_normal().length(), 1, 1e-5);
		EXPECT_FALSE(s->is_configured());
	}
};

TEST(Shape2DSWConcave, BuildAndCull) {
	ConcavePolygonShape2DSW shared;
	shared.set_data(points_of({ Vector2(0, 0), Vector2(1, 1), Vector2(1, 1), Vector2(2, 0) }));
	// Four end points go in, but (1, 1) occurs twice and is stored once, so the two segments share
	// index 1.
	ASSERT_EQ(shared.get_points().size(), 3);
	EXPECT_EQ(shared.get_segments()[0].points[0], 0);
	EXPECT_EQ(shared.get_segments()[0].points[1], 1);
	EXPECT_EQ(shared.get_segments()[1].points[0], 1);
	EXPECT_EQ(shared.get_segments()[1].points[1], 2);

	ConcavePolygonShape2DSW single;
	single.set_data(points_of({ Vector2(0, 0), Vector2(1, 0) }));
	EXPECT_EQ(single.get_bvh().size(), 1);
	EXPECT_EQ(single.get_bvh_depth(), 1);
	// A negative left child marks a leaf; a single segment makes the root itself one.
	EXPECT_EQ(single.get_bvh()[0].left, -1);

	// Four collinear horizontal segments, given out of order: split by centre x.
	ConcavePolygonShape2DSW row;
	row.set_data(points_of({ Vector2(6, 0), Vector2(7, 0), Vector2(0, 0), Vector2(1, 0), Vector2(4, 0), Vector2(5, 0),
			Vector2(2, 0), Vector2(3, 0) }));
	const Vector<ConcavePolygonShape2DSW::BVH> &tree = row.get_bvh();
	// Four leaves and three inner nodes make 7, on three levels. The centres 0.5, 2.5, 4.5 and 6.5
	// split in the middle, so the left half spans x from 0 to 3 and the right half from 4 to 7.
	ASSERT_EQ(tree.size(), 7);
	EXPECT_EQ(row.get_bvh_depth(), 3);
	const ConcavePolygonShape2DSW::BVH &left = tree[tree[0].left];
	const ConcavePolygonShape2DSW::BVH &right = tree[tree[0].right];
	EXPECT_TRUE(left.aabb.is_equal_approx(Rect2(0, 0, 3, 0)));
	EXPECT_TRUE(right.aabb.is_equal_approx(Rect2(4, 0, 3, 0)));

	CullRecorder all;
	// The query box reaches above and below y = 0, so it overlaps the segments' bounds although
	// these have no height.
	row.cull(Rect2(-1, -1, 10, 2), CullRecorder::callback, &all);
	ASSERT_EQ(all.segments.size(), 4u);
	// Left before right: tree order.
	EXPECT_EQ(all.segments[0].first, Vector2(0, 0));
	EXPECT_EQ(all.segments[3].first, Vector2(6, 0));

	// Touching a leaf's bounds along an edge does not overlap.
	ConcavePolygonShape2DSW box_wall;
	box_wall.set_data(points_of({ Vector2(0, 0), Vector2(2, 2) }));
	CullRecorder touching, overlapping;
	// The wall's bounds end at x = 2, exactly where this box begins; the next one begins at 1.9
	// and does overlap.
	box_wall.cull(Rect2(2, 0, 1, 1), CullRecorder::callback, &touching);
	box_wall.cull(Rect2(1.9, 0, 1, 1), CullRecorder::callback, &overlapping);
	EXPECT_EQ(touching.segments.size(), 0u);
	EXPECT_EQ(overlapping.segments.size(), 1u);

	ConcavePolygonShape2DSW empty;
	CullRecorder none;
	empty.cull(Rect2(-10, -10, 20, 20), CullRecorder::callback, &none);
	EXPECT_EQ(none.segments.size(), 0u);
	// A concave shape accepts an empty outline and counts as configured, whereas the convex
	// polygon refuses one.
	empty.set_data(PoolVector<Vector2>());
	EXPECT_TRUE(empty.is_configured());
	EXPECT_EQ(empty.get_aabb(), Rect2());
}

} // namespace

namespace {

// Outlines with NaN or infinite coordinates: the tree build sorts centres that cannot be
// ordered, and the queries walk it; none of it may read outside the arrays.
TEST(Shape2DSWConcave, NonFinitePointsBuildAndWalk) {
	const real_t odd[] = { NAN, INFINITY, -INFINITY };
	// The round shifts which points are spoiled and with which value, so the sort meets the odd
	// centres in different places.
	for (int round = 0; round < 20; round++) {
		PoolVector<Vector2> pts;
		for (int i = 0; i < 300; i++) {
			Vector2 p(real_t((i * 37 + round) % 101), real_t((i * 53) % 97));
			if ((i + round) % 7 == 0) {
				// Spoils x for even i and y for odd i. In round 0, point 0 becomes (NaN, 0), and
				// point 7, which was (57, 80), becomes (57, infinity).
				p[i % 2] = odd[(i + round) % 3];
			}
			pts.push_back(p);
		}
		ConcavePolygonShape2DSW shape;
		shape.set_data(pts);
		// 300 points pair up into 150 segments; segments with odd coordinates are kept, not
		// dropped.
		EXPECT_EQ(shape.get_segment_count(), 150);
		int visited = 0;
		shape.cull(
				Rect2(-10, -10, 200, 200), [](void *p_ud, Shape2DSW *) { (*static_cast<int *>(p_ud))++; }, &visited);
		// Only an upper bound holds: NaN bounds may fail the overlap test, but no segment may be
		// visited twice.
		EXPECT_LE(visited, 150);
		Vector2 point, normal;
		// The answer is not checked, as it has no meaningful value here; what matters is that the
		// walk ends and stays within its arrays.
		shape.intersect_segment(Vector2(-5, 50), Vector2(150, 50), point, normal);

		ConvexPolygonShape2DSW convex;
		convex.set_data(pts);
		Vector2 s[2];
		int n = 0;
		convex.get_supports(Vector2(1, 0), s, n);
		// More than 2 would mean writing past the caller's array.
		EXPECT_LE(n, 2);
	}
}

} // namespace
