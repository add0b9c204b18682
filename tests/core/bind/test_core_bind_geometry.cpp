/*
 * Checks the 2D and 3D geometry queries on small shapes whose answers can be worked out by hand.
 * The tests each build their own _Geometry, so they can run in any order. Intersection queries
 * that yield one point return a Variant, and a miss is read as type NIL; those that yield a point
 * and a normal return a two-element PoolVector, which is empty on a miss. Where a call is meant to
 * report an error, a ReportCapture has to be alive before the call for the report to be counted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/bind/core_bind.h"
#include "tests/test_utils.h"

namespace {

// Keeps the points in the order given, which matters because a polygon's winding is nothing but
// its point order.
Vector<Vector2> vec(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> p;
	for (const Vector2 &v : p_points) {
		p.push_back(v);
	}
	return p;
}

} // namespace

TEST(CoreBindGeometry, TwoDimensionalTests) {
	_Geometry g;
	// The rim belongs to the circle: a distance of 1 equals the radius and is inside, 1.01 is
	// outside.
	EXPECT_TRUE(g.is_point_in_circle(Vector2(1, 0), Vector2(), 1));
	EXPECT_FALSE(g.is_point_in_circle(Vector2(1.01f, 0), Vector2(), 1));
	// Starting inside: the exit point's fraction; wholly inside: -1.
	EXPECT_FLOAT_EQ(g.segment_intersects_circle(Vector2(0, 0), Vector2(2, 0), Vector2(), 1), 0.5f);
	EXPECT_EQ(g.segment_intersects_circle(Vector2(-0.1f, 0), Vector2(0.1f, 0), Vector2(), 1), -1);
	// The two diagonals cross at (1, 1). The next two calls have no crossing to name: collinear
	// segments that overlap from x = 1 to x = 2, and a first segment of zero length, even though
	// it lies on the second one.
	EXPECT_EQ(g.segment_intersects_segment_2d(Vector2(0, 0), Vector2(2, 2), Vector2(0, 2), Vector2(2, 0)), Variant(Vector2(1, 1)));
	EXPECT_EQ(g.segment_intersects_segment_2d(Vector2(0, 0), Vector2(2, 0), Vector2(1, 0), Vector2(3, 0)).get_type(), Variant::NIL);
	EXPECT_EQ(g.segment_intersects_segment_2d(Vector2(1, 1), Vector2(1, 1), Vector2(0, 2), Vector2(2, 0)).get_type(), Variant::NIL);
	// A line is a point and a direction here, so (1, 0) and (2, 0) are parallel in spite of their
	// different lengths, and parallel lines give NIL.
	EXPECT_EQ(g.line_intersects_line_2d(Vector2(), Vector2(1, 0), Vector2(0, 1), Vector2(2, 0)).get_type(), Variant::NIL);
	// The crossing behind both start points still counts.
	EXPECT_EQ(g.line_intersects_line_2d(Vector2(1, 0), Vector2(1, 0), Vector2(0, 1), Vector2(0, 1)), Variant(Vector2(0, 0)));
	// Up the left side, across the top and down the right side is clockwise with y pointing up.
	// Reversing the points flips the answer.
	Vector<Vector2> square = vec({ Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0) });
	EXPECT_TRUE(g.is_polygon_clockwise(square));
	square.invert();
	EXPECT_FALSE(g.is_polygon_clockwise(square));
	EXPECT_TRUE(g.is_point_in_polygon(Vector2(0.5f, 0.5f), square));
	EXPECT_FALSE(g.is_point_in_polygon(Vector2(1.5f, 0.5f), square));
	// Two points enclose no area, so even a point that equals one of them is outside.
	EXPECT_FALSE(g.is_point_in_polygon(Vector2(0, 0), vec({ Vector2(), Vector2(1, 1) })));
	// The slanted edge is x + y = 1. The first point sums to 0.4 and is inside, the second sums to
	// 2 and is beyond it.
	EXPECT_TRUE(g.point_is_inside_triangle(Vector2(0.2f, 0.2f), Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)));
	EXPECT_FALSE(g.point_is_inside_triangle(Vector2(1, 1), Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)));
	PoolVector<Vector2> both_points = g.get_closest_points_between_segments_2d(Vector2(1, 1), Vector2(1, 1), Vector2(3, 3), Vector2(3, 3));
	EXPECT_EQ(both_points[0], Vector2(1, 1));
	EXPECT_EQ(both_points[1], Vector2(3, 3));
	// (5, 1) projects onto the x axis at (5, 0). The capped form stops at the segment's end (2,
	// 0), while the uncapped one treats the segment as an endless line.
	EXPECT_EQ(g.get_closest_point_to_segment_2d(Vector2(5, 1), Vector2(), Vector2(2, 0)), Vector2(2, 0));
	EXPECT_EQ(g.get_closest_point_to_segment_uncapped_2d(Vector2(5, 1), Vector2(), Vector2(2, 0)), Vector2(5, 0));
}

TEST(CoreBindGeometry, ThreeDimensionalTests) {
	_Geometry g;
	// The two poles have bits of their own, because a longitude means nothing there.
	EXPECT_EQ(g.get_uv84_normal_bit(Vector3(0, 1, 0)), 24);
	EXPECT_EQ(g.get_uv84_normal_bit(Vector3(0, -1, 0)), 25);
	// The triangle lies in the plane z = 0 around the origin, so a probe along the z axis passes
	// through its inside.
	const Vector3 a(-1, -1, 0), b(1, -1, 0), c(0, 1, 0);
	// Behind the segment's end: a hit for the ray, a miss for the segment.
	EXPECT_EQ(g.ray_intersects_triangle(Vector3(0, 0, 2), Vector3(0, 0, -1), a, b, c), Variant(Vector3(0, 0, 0)));
	EXPECT_EQ(g.segment_intersects_triangle(Vector3(0, 0, 2), Vector3(0, 0, 1), a, b, c).get_type(), Variant::NIL);
	// Touched at the start point: a miss for both.
	EXPECT_EQ(g.ray_intersects_triangle(Vector3(0, 0, 0), Vector3(0, 0, -1), a, b, c).get_type(), Variant::NIL);

	// Element 0 is the entry point and element 1 the outward normal. Coming from x = -5, the unit
	// sphere is met at x = -1, where both happen to be the same vector.
	PoolVector<Vector3> sphere = g.segment_intersects_sphere(Vector3(-5, 0, 0), Vector3(5, 0, 0), Vector3(), 1);
	ASSERT_EQ(sphere.size(), 2);
	EXPECT_EQ(sphere[0], Vector3(-1, 0, 0));
	EXPECT_EQ(sphere[1], Vector3(-1, 0, 0));
	// A segment of zero length has no direction, so it hits nothing even at the centre of the
	// sphere.
	EXPECT_EQ(g.segment_intersects_sphere(Vector3(), Vector3(), Vector3(), 1).size(), 0);

	// Starting inside the cylinder: the start point, normal along z by its sign.
	PoolVector<Vector3> inside = g.segment_intersects_cylinder(Vector3(0.1f, 0, 0.5f), Vector3(5, 0, 0.5f), 2, 1);
	ASSERT_EQ(inside.size(), 2);
	EXPECT_EQ(inside[0], Vector3(0.1f, 0, 0.5f));
	EXPECT_EQ(inside[1], Vector3(0, 0, 1));
	PoolVector<Vector3> side = g.segment_intersects_cylinder(Vector3(-5, 0, 0), Vector3(5, 0, 0), 2, 1);
	ASSERT_EQ(side.size(), 2);
	// The position is allowed a rounding error, the normal of the side wall is not.
	EXPECT_NEAR(side[0].x, -1, 1e-5);
	EXPECT_EQ(side[1], Vector3(-1, 0, 0));

	EXPECT_EQ(g.segment_intersects_convex(Vector3(-5, 0, 0), Vector3(5, 0, 0), Vector<Plane>()).size(), 0);
	Array box = g.build_box_planes(Vector3(1, 2, 3));
	ASSERT_EQ(box.size(), 6);
	// The extents are half sizes, so (1, 2, 3) puts the faces at 1, 2 and 3 units on both sides of
	// the origin. Index 3 is the face towards -y, at distance 2 along its own normal.
	EXPECT_EQ(Plane(box[3]), Plane(Vector3(0, -1, 0), 2));
	Vector<Plane> planes;
	for (int i = 0; i < box.size(); i++) {
		// The box comes as an Array of Variants, but the convex query takes a Vector<Plane>, so
		// the planes are converted one at a time.
		planes.push_back(box[i]);
	}
	PoolVector<Vector3> hit = g.segment_intersects_convex(Vector3(-5, 0, 0), Vector3(5, 0, 0), planes);
	ASSERT_EQ(hit.size(), 2);
	EXPECT_EQ(hit[0], Vector3(-1, 0, 0));
	EXPECT_EQ(hit[1], Vector3(-1, 0, 0));
}

// For parallel segments, or segments shrunk to a point, the usual closed formula divides by zero
// and would yield NaN or infinity. The rows only ask for finite results, because parallel segments
// have many equally close pairs.
TEST(CoreBindGeometry, ClosestPointsOfParallelAndDegenerateSegmentsAreFinite) {
	_Geometry g;
	const struct {
		Vector3 p1, p2, q1, q2;
	} rows[] = {
		{ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0) }, // parallel
		{ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, 1, 0), Vector3(2, 1, 0) }, // antiparallel, apart
		{ Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0, 0, 0), Vector3(2, 0, 0) }, // a point
		{ Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(1, 1, 1), Vector3(1, 1, 1) }, // the other a point
		{ Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(2, 2, 2) }, // two points
	};
	for (const auto &row : rows) {
		PoolVector<Vector3> r = g.get_closest_points_between_segments(row.p1, row.p2, row.q1, row.q2);
		ASSERT_EQ(r.size(), 2);
		for (int i = 0; i < 2; i++) {
			EXPECT_TRUE(std::isfinite(r[i].x) && std::isfinite(r[i].y) && std::isfinite(r[i].z));
		}
	}
	// (1, 1, 1) projects onto the segment along x at (1, 0, 0). The results follow the argument
	// order, the first segment's point coming first.
	PoolVector<Vector3> point = g.get_closest_points_between_segments(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0, 0, 0), Vector3(2, 0, 0));
	EXPECT_EQ(point[0], Vector3(1, 1, 1));
	EXPECT_EQ(point[1], Vector3(1, 0, 0));
	// These segments cross at right angles with a gap of 1 in z, and both nearest points are
	// inside them, so this checks the general case by value.
	PoolVector<Vector3> crossing = g.get_closest_points_between_segments(Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 1), Vector3(0, 1, 1));
	EXPECT_EQ(crossing[0], Vector3(0, 0, 0));
	EXPECT_EQ(crossing[1], Vector3(0, 0, 1));
}

TEST(CoreBindGeometry, PolygonHelpersAndAtlas) {
	_Geometry g;
	Vector<Vector2> square = vec({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 2), Vector2(0, 2) });
	// The result holds three indices per triangle, so a square cut into two triangles gives 6.
	EXPECT_EQ(g.triangulate_polygon(square).size(), 6);
	EXPECT_EQ(g.triangulate_polygon(vec({ Vector2(), Vector2(1, 0) })).size(), 0);
	Vector<Vector2> shifted = vec({ Vector2(1, 1), Vector2(3, 1), Vector2(3, 3), Vector2(1, 3) });
	// The squares share the area from (1, 1) to (2, 2), so union and intersection are one outline
	// each. Taking the shared part away leaves two L shapes that touch only at (2, 1) and (1, 2).
	EXPECT_EQ(g.merge_polygons_2d(square, shifted).size(), 1);
	EXPECT_EQ(g.intersect_polygons_2d(square, shifted).size(), 1);
	EXPECT_EQ(g.exclude_polygons_2d(square, shifted).size(), 2);
	Array offset = g.offset_polygon_2d(square, 1);
	ASSERT_EQ(offset.size(), 1);
	{
		// The last 0 is END_POLYGON, as the reported condition shows. A polyline is open and
		// refuses that end type with an empty result.
		ReportCapture capture;
		EXPECT_EQ(g.offset_polyline_2d(square, 1, 0, 0).size(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"p_end_type == END_POLYGON\" is true. Returned: Vector<Vector<Point2>>()");
	}
	Vector<Size2> sizes;
	sizes.push_back(Size2(10, 20));
	Dictionary atlas = g.make_atlas(sizes);
	PoolVector<Vector2> points = atlas["points"];
	ASSERT_EQ(points.size(), 1);
	EXPECT_EQ(points[0], Vector2());
	EXPECT_EQ(Vector2(atlas["size"]), Vector2(10, 20));
	ReportCapture capture;
	sizes.set(0, Size2(0.5f, 10));
	atlas = g.make_atlas(sizes);
	EXPECT_EQ(PoolVector<Vector2>(atlas["points"]).size(), 0);
	EXPECT_EQ(Vector2(atlas["size"]), Vector2());
	EXPECT_EQ(capture.count(), 1u);
}

TEST(CoreBindGeometry, NormalBitOfDirectionsWithoutAnAngle) {
	_Geometry g;
	struct Case {
		Vector3 normal;
		int bit;
	};
	const Case cases[] = {
		{ Vector3(NAN, NAN, NAN), 24 }, // no latitude: counted as the pole
		{ Vector3(0, 2, 0), 24 }, // beyond the unit sphere, the same
		{ Vector3(NAN, 0, NAN), 8 }, // on the equator, no longitude: the first
		{ Vector3(INFINITY, 0, 0), 14 }, // the direction of +x, like (1, 0, 0)
		{ Vector3(1, 0, 0), 14 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.bit);
		EXPECT_EQ(g.get_uv84_normal_bit(c.normal), c.bit);
	}
}

// A valid 2 by 2 entry comes first, so the empty result shows that one bad size refuses the whole
// list and no partial atlas is returned. 3e9 is finite but above 2147483647, the largest signed
// 32-bit integer.
TEST(CoreBindGeometry, AtlasSizesOutsideTheNumbersAreRefused) {
	_Geometry g;
	const Size2 cases[] = { Size2(NAN, NAN), Size2(1e30f, 4), Size2(4, -INFINITY), Size2(3e9f, 3e9f) };
	for (const Size2 &size : cases) {
		SCOPED_TRACE(size.x);
		Vector<Size2> sizes;
		sizes.push_back(Size2(2, 2));
		sizes.push_back(size);
		ReportCapture capture;
		Dictionary atlas = g.make_atlas(sizes);
		EXPECT_EQ(PoolVector<Vector2>(atlas["points"]).size(), 0);
		EXPECT_EQ(Vector2(atlas["size"]), Vector2());
		EXPECT_EQ(capture.count(), 1u);
	}
}
