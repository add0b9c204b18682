/*
 * Checks the Geometry routines for polygon triangulation, decomposition, offsetting, booleans,
 * clipping, plane sets, atlas packing, hole removal, hulls, Delaunay triangles and segments
 * against hand-worked tables and outside tools. The small helpers turn engine vectors into
 * standard containers, so a whole result is compared in one exact equality, vertex order and
 * starting vertex included. Where a call must be refused, a ReportCapture counts the error
 * reports, so an empty result from a refusal is told apart from an ordinary empty one. Two tests
 * run external programs through pipes and temporary files, and skip themselves when the program is
 * not installed.
 */
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/math/geometry.h"
#include "tests/test_utils.h"

namespace {

// Lets a test write a polygon as nested braces; an empty list gives an empty vector.
Vector<Vector2> poly(std::initializer_list<Vector2> p_points) {
	Vector<Vector2> v;
	for (const Vector2 &p : p_points) {
		v.push_back(p);
	}
	return v;
}

// Copies into a std::vector, which gtest can compare with a brace list and print on failure.
std::vector<int> ints(const Vector<int> &p_v) {
	std::vector<int> r;
	for (int i = 0; i < p_v.size(); i++) {
		r.push_back(p_v[i]);
	}
	return r;
}

// Keeps the order of parts and of vertices and applies no tolerance, so two results are equal only
// if each float matches. The same polygon started from another vertex counts as different.
std::vector<std::vector<std::pair<float, float>>> points(const Vector<Vector<Vector2>> &p_parts) {
	std::vector<std::vector<std::pair<float, float>>> r;
	for (int i = 0; i < p_parts.size(); i++) {
		r.emplace_back();
		for (int j = 0; j < p_parts[i].size(); j++) {
			r.back().emplace_back(p_parts[i][j].x, p_parts[i][j].y);
		}
	}
	return r;
}

typedef std::vector<std::vector<std::pair<float, float>>> Parts;

} // namespace

// Every three indices form one triangle. The second square is the first wound clockwise, yet its
// triangles still come out counter-clockwise: 0, 3, 2 is (0, 0), (4, 0), (4, 4). The last polygon
// crosses itself at (1, 1) and is refused.
TEST(Geometry, TriangulatePolygon) {
	struct Case {
		Vector<Vector2> polygon;
		bool ok;
		std::vector<int> indices;
	};
	const Case cases[] = {
		{ poly({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } }), true, { 3, 0, 1, 1, 2, 3 } },
		{ poly({ { 0, 0 }, { 0, 4 }, { 4, 4 }, { 4, 0 } }), true, { 0, 3, 2, 2, 1, 0 } },
		{ poly({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 2, 1 }, { 0, 4 } }), true, { 1, 2, 3, 3, 4, 0, 0, 1, 3 } },
		// Collinear points pass in the relaxed round as one flat triangle.
		{ poly({ { 0, 0 }, { 1, 0 }, { 2, 0 } }), true, { 0, 2, 1 } },
		{ poly({ { 0, 0 }, { 1, 0 } }), false, {} },
		{ poly({}), false, {} },
		{ poly({ { 0, 0 }, { 2, 2 }, { 2, 0 }, { 0, 2 } }), false, {} },
	};
	for (const Case &c : cases) {
		Vector<int> out;
		bool ok = Geometry::triangulate_polygon(c.polygon, out);
		EXPECT_EQ(ok, c.ok) << c.polygon.size();
		// Indices are compared only on success; what a refused polygon leaves in the output is not
		// pinned down.
		if (c.ok) {
			EXPECT_EQ(ints(out), c.indices);
		}
	}
}

// Parts are compared in order, so a change in how triangles are cut or merged shows up here even
// when the new decomposition is just as valid.
TEST(Geometry, DecomposeInConvexParts) {
	// The L shape: two parts.
	Parts l = points(Geometry::decompose_polygon_in_convex(poly({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 2, 2 }, { 2, 4 }, { 0, 4 } })));
	// Both parts share the diagonal from (0, 0) to the reflex corner (2, 2) and have area 6 each,
	// which makes up the 12 of the L.
	EXPECT_EQ(l, (Parts{ { { 0, 0 }, { 4, 0 }, { 4, 2 }, { 2, 2 } }, { { 0, 4 }, { 0, 0 }, { 2, 2 }, { 2, 4 } } }));
	// Every merge would make (2, 1) reflex: three triangles.
	Parts dent = points(Geometry::decompose_polygon_in_convex(poly({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 2, 1 }, { 0, 4 } })));
	EXPECT_EQ(dent, (Parts{ { { 4, 0 }, { 4, 4 }, { 2, 1 } }, { { 0, 0 }, { 4, 0 }, { 2, 1 } }, { { 0, 4 }, { 0, 0 }, { 2, 1 } } }));
	// Clockwise input: the same parts as its reverse, counter-clockwise.
	Parts reversed = points(Geometry::decompose_polygon_in_convex(poly({ { 0, 4 }, { 2, 4 }, { 2, 2 }, { 4, 2 }, { 4, 0 }, { 0, 0 } })));
	EXPECT_EQ(reversed, l);
	// Convex input comes back as it is, turned counter-clockwise.
	Parts square = points(Geometry::decompose_polygon_in_convex(poly({ { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } })));
	EXPECT_EQ(square, (Parts{ { { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } } }));
	// An empty polygon gives one empty part, not an empty list, and a single point gives one part
	// of one point. Callers can't take the number of parts as a sign of a usable polygon.
	EXPECT_EQ(points(Geometry::decompose_polygon_in_convex(poly({}))), (Parts{ {} }));
	EXPECT_EQ(points(Geometry::decompose_polygon_in_convex(poly({ { 1, 1 } }))), (Parts{ { { 1, 1 } } }));
}

TEST(Geometry, OffsetsAndBooleans) {
	Vector<Vector2> square = poly({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
	Vector<Vector<Point2>> grown = Geometry::offset_polygon_2d(square, 1, Geometry::JOIN_MITER);
	ASSERT_EQ(grown.size(), 1);
	// Mitred corners stay single points, so the grown square still has four vertices.
	EXPECT_EQ(grown[0].size(), 4);
	// Shrinking a side of 10 by 6 from both ends leaves nothing, as anything beyond 5 does. That
	// is an empty result rather than an error.
	Vector<Vector<Point2>> shrunk = Geometry::offset_polygon_2d(square, -6, Geometry::JOIN_SQUARE);
	EXPECT_EQ(shrunk.size(), 0);
	// Out-of-range join and end types behave as square joins and a closed polygon.
	EXPECT_EQ(points(Geometry::offset_path(square, 1, Geometry::PolyJoinType(9), Geometry::PolyEndType(9))),
			points(Geometry::offset_path(square, 1, Geometry::JOIN_SQUARE, Geometry::END_POLYGON)));
	{
		// The inner block ends the capture's life before the boolean calls below.
		ReportCapture capture;
		EXPECT_EQ(Geometry::offset_polyline_2d(square, 1, Geometry::JOIN_SQUARE, Geometry::END_POLYGON).size(), 0);
		ASSERT_EQ(capture.count(), 1u);
		// The full text is compared, so renaming the parameter or changing the returned expression
		// in the check breaks this test.
		EXPECT_EQ(capture.last().condition, "Condition \"p_end_type == END_POLYGON\" is true. Returned: Vector<Vector<Point2>>()");
	}
	// The integer scale truncates towards zero.
	Vector<Vector<Point2>> fine = Geometry::polypath_boolean(Geometry::OPERATION_UNION,
			poly({ { 0, 0 }, { 1.234567f, 0 }, { 1.234567f, -1.234567f } }), Vector<Vector2>());
	ASSERT_EQ(fine.size(), 1);
	// The union may start its path at any vertex, so every one is searched. With a scale of
	// 100000, 1.234567 becomes 123456.7 and is cut to 123456, giving 1.23456; rounding would give
	// 1.23457. The negative y tells truncation from flooring, which would give -1.23457.
	bool found = false;
	for (int i = 0; i < fine[0].size(); i++) {
		found = found || (fine[0][i].x == 1.23456f && fine[0][i].y == -1.23456f);
	}
	EXPECT_TRUE(found);

	// The moved square overlaps the first in the quarter from 5 to 10, so their union is one
	// outline. The far one touches neither, so a union keeps two and an intersection has none.
	Vector<Vector2> moved = poly({ { 5, 5 }, { 15, 5 }, { 15, 15 }, { 5, 15 } });
	Vector<Vector2> far = poly({ { 50, 50 }, { 60, 50 }, { 60, 60 }, { 50, 60 } });
	EXPECT_EQ(Geometry::polypath_boolean(Geometry::OPERATION_UNION, square, moved).size(), 1);
	EXPECT_EQ(Geometry::polypath_boolean(Geometry::OPERATION_UNION, square, far).size(), 2);
	EXPECT_EQ(Geometry::polypath_boolean(Geometry::OPERATION_INTERSECTION, square, far).size(), 0);
	// Any other code is a union.
	EXPECT_EQ(Geometry::polypath_boolean(17, square, far).size(), 2);
	// A polyline through the square: only the piece inside, as an open path.
	Vector<Vector<Point2>> piece = Geometry::polypath_boolean(Geometry::OPERATION_INTERSECTION, poly({ { -5, 5 }, { 20, 5 } }), square, true);
	ASSERT_EQ(piece.size(), 1);
	ASSERT_EQ(piece[0].size(), 2);
	// The piece may run in either direction, so its ends are compared as minimum and maximum. The
	// line from x = -5 to 20 is cut to the square's 0 to 10.
	EXPECT_EQ(std::min(piece[0][0].x, piece[0][1].x), 0.0f);
	EXPECT_EQ(std::max(piece[0][0].x, piece[0][1].x), 10.0f);
}

TEST(Geometry, OffsetsRefuseCoordinatesWithoutAnIntegerForm) {
	// The last two values are finite, so a test for NaN and infinity alone would not refuse them.
	// NaN in turn compares false with everything, so a check written as "value > limit" would let
	// it pass.
	const float bad[] = { NAN, INFINITY, -INFINITY, 1e13f, -3e38f };
	for (float b : bad) {
		// Made anew for each value, so the count below covers just the three calls of this round.
		ReportCapture capture;
		Vector<Vector2> p = poly({ { 0, 0 }, { b, 0 }, { 1, 1 } });
		EXPECT_EQ(Geometry::offset_polygon_2d(p, 1, Geometry::JOIN_SQUARE).size(), 0) << b;
		EXPECT_EQ(Geometry::polypath_boolean(0, p, p).size(), 0) << b;
		// Here the polygon is good and the offset distance is bad: the distance needs the same
		// check as the coordinates.
		EXPECT_EQ(Geometry::offset_polygon_2d(poly({ { 0, 0 }, { 1, 0 }, { 1, 1 } }), b, Geometry::JOIN_SQUARE).size(), 0) << b;
		// One report for each of the three calls proves they were refused, since an empty result
		// alone could also come from a shape that vanished.
		EXPECT_EQ(capture.count(), 3u) << b;
	}
}

// The kept side is the one behind the plane, against its normal: for the normal +x and distance 1,
// points with x up to 1 stay.
TEST(Geometry, ClipPolygon) {
	Vector<Vector3> square;
	square.push_back(Vector3(0, 0, 0));
	square.push_back(Vector3(2, 0, 0));
	square.push_back(Vector3(2, 2, 0));
	square.push_back(Vector3(0, 2, 0));
	// Entirely inside: the same buffer back; entirely outside: nothing.
	Vector<Vector3> same = Geometry::clip_polygon(square, Plane(Vector3(1, 0, 0), 5));
	// Comparing pointers shows that no vertices were copied: an untouched polygon has to share the
	// input's storage, not merely equal it.
	EXPECT_EQ(same.ptr(), square.ptr());
	EXPECT_EQ(Geometry::clip_polygon(square, Plane(Vector3(1, 0, 0), -1)).size(), 0);
	// Through the middle: two inside vertices and two crossings.
	Vector<Vector3> half = Geometry::clip_polygon(square, Plane(Vector3(1, 0, 0), 1));
	ASSERT_EQ(half.size(), 4);
	for (int i = 0; i < half.size(); i++) {
		EXPECT_LE(half[i].x, 1.0f);
	}
	// Cutting a corner gives five.
	EXPECT_EQ(Geometry::clip_polygon(square, Plane(Vector3(1, 1, 0).normalized(), 3.0f / Math::sqrt(2.0f))).size(), 5);
	// A vertex on the plane with all others outside: nothing.
	EXPECT_EQ(Geometry::clip_polygon(square, Plane(Vector3(1, 0, 0), 0.000001f)).size(), 0);

	// Large polygons keep their per-vertex classes off the stack.
	Vector<Vector3> big;
	// x runs from 0 to 6, so a plane at 3 has vertices in front, behind and on it. Neither the
	// all-inside nor the all-outside answer applies, and the clipping has to work through the
	// per-vertex classes.
	for (int i = 0; i < 2000000; i++) {
		big.push_back(Vector3(float(i % 7), 0, 0));
	}
	EXPECT_GT(Geometry::clip_polygon(big, Plane(Vector3(1, 0, 0), 3)).size(), 0);
}

TEST(Geometry, PlaneBuilders) {
	// Radius 1, height 2, four sides, axis z. The sides come first, a quarter turn apart and at
	// the radius; the two caps follow at half the height, which is also 1.
	PoolVector<Plane> cyl = Geometry::build_cylinder_planes(1, 2, 4, 2);
	ASSERT_EQ(cyl.size(), 6);
	const Plane expected_cyl[] = { Plane(1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(-1, 0, 0, 1), Plane(0, -1, 0, 1),
		Plane(0, 0, 1, 1), Plane(0, 0, -1, 1) };
	for (int i = 0; i < 6; i++) {
		EXPECT_TRUE(cyl[i].normal.is_equal_approx(expected_cyl[i].normal)) << i;
		EXPECT_FLOAT_EQ(cyl[i].d, expected_cyl[i].d) << i;
	}
	// Without sides only the two caps remain.
	EXPECT_EQ(Geometry::build_cylinder_planes(1, 2, 0, 0).size(), 2);

	// Two sides around the y axis, each with one plane at the waist and two mirrored pairs above
	// and below it, in the order waist, up, down, up, down.
	PoolVector<Plane> cap = Geometry::build_capsule_planes(0.5f, 3, 2, 2, 1);
	ASSERT_EQ(cap.size(), 2 * (1 + 2 * 2));
	EXPECT_TRUE(cap[0].normal.is_equal_approx(Vector3(0, 0, 1)));
	EXPECT_FLOAT_EQ(cap[0].d, 0.5f);
	EXPECT_TRUE(cap[1].normal.is_equal_approx(Vector3(0, 0.70710678f, 0.70710678f)));
	// A plane's distance is the radius plus half the height times the normal's part along the
	// axis: 0.5 + 1.5 * 0.7071 = 1.5607. Straight up it is 0.5 + 1.5 = 2, so the height of 3 runs
	// between the centres of the round ends and leaves them out.
	EXPECT_NEAR(cap[1].d, 1.5607f, 1e-4);
	EXPECT_TRUE(cap[2].normal.is_equal_approx(Vector3(0, -0.70710678f, 0.70710678f)));
	EXPECT_NEAR(cap[2].d, 1.5607f, 1e-4);
	EXPECT_TRUE(cap[3].normal.is_equal_approx(Vector3(0, 1, 0)));
	EXPECT_FLOAT_EQ(cap[3].d, 2.0f);
	EXPECT_TRUE(cap[4].normal.is_equal_approx(Vector3(0, -1, 0)));
	// With no latitudes each side has just its waist plane, hence three.
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 3, 0, 0).size(), 3);

	ReportCapture capture;
	// Axes run from 0 to 2; this call tries 3 and the capsule call below tries -1. The capture
	// lives to the end of the test, so its counts add up from here on.
	EXPECT_EQ(Geometry::build_cylinder_planes(1, 2, 4, 3).size(), 0);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "build_cylinder_planes");
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 4, 2, -1).size(), 0);
	EXPECT_EQ(capture.count(), 2u);
	// Counts whose product would be huge (or overflow) are refused.
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 1 << 20, 1 << 20, 1).size(), 0);
	EXPECT_EQ(Geometry::build_cylinder_planes(1, 2, INT32_MAX, 1).size(), 0);
	EXPECT_EQ(capture.count(), 4u);
	// Negative counts act as zero and are not errors: no sides leaves the caps, and no latitudes
	// leaves the waist planes.
	EXPECT_EQ(Geometry::build_cylinder_planes(1, 2, -5, 0).size(), 2);
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 3, -5, 0).size(), 3);
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, -3, 2, 0).size(), 0);
	// One side would need 1 + 2 * INT32_MAX planes, more than an int holds, but with no sides the
	// total is still zero. The answer is an empty list without a report.
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 0, INT32_MAX, 0).size(), 0);
	EXPECT_EQ(Geometry::build_capsule_planes(1, 2, -1, INT32_MAX, 0).size(), 0);
	// Still four: none of the five calls above reported anything.
	EXPECT_EQ(capture.count(), 4u);
}

// The largest lists allowed are built whole; a list grown a plane at a time took time in
// the square of its size, past the fuzzer's minute under AddressSanitizer.
TEST(Geometry, PlaneBuildersOfTheLargestCounts) {
	// The two caps count towards the limit, so planes - 2 sides reach it exactly.
	const int planes = int(Geometry::MAX_PLANES);
	PoolVector<Plane> cyl = Geometry::build_cylinder_planes(1, 2, planes - 2, 0);
	ASSERT_EQ(cyl.size(), planes);
	EXPECT_TRUE(cyl[0].normal.is_equal_approx(Vector3(0, 1, 0)));
	// The caps stay last, after all the sides, and point along the chosen axis x.
	EXPECT_TRUE(cyl[planes - 2].normal.is_equal_approx(Vector3(1, 0, 0)));
	EXPECT_TRUE(cyl[planes - 1].normal.is_equal_approx(Vector3(-1, 0, 0)));
	// 1024 sides of 1 + 2 * 511 planes each.
	PoolVector<Plane> cap = Geometry::build_capsule_planes(1, 2, 1024, 511, 2);
	ASSERT_EQ(cap.size(), 1024 * 1023);
	EXPECT_TRUE(cap[0].normal.is_equal_approx(Vector3(1, 0, 0)));
	// Index 1023 is the waist plane of the second side, as each side fills 1023 places in a row.
	// It is turned by 2 * pi / 1024, about 0.00614 radians, whose cosine and sine are the values
	// here.
	EXPECT_TRUE(cap[1023].normal.is_equal_approx(Vector3(0.99998118f, 0.00613588f, 0)));
}

// Positions come back in the order of the input sizes, and the atlas is the tight extent of what
// was placed, not rounded to a power of two. In the last case the second row ends at 60 + 60 = 120
// and the 20 high piece at 80 + 20 = 100, giving 120 by 100.
TEST(Geometry, MakeAtlas) {
	struct Case {
		std::vector<Size2> sizes;
		std::vector<Point2> positions;
		Size2 size;
	};
	const Case cases[] = {
		{ { { 10, 10 } }, { { 0, 0 } }, { 10, 10 } },
		{ { { 64, 64 }, { 64, 64 }, { 64, 64 }, { 64, 64 } }, { { 0, 0 }, { 64, 0 }, { 64, 64 }, { 0, 64 } }, { 128, 128 } },
		{ { { 3, 5 }, { 3, 5 }, { 3, 5 }, { 3, 5 } }, { { 0, 0 }, { 3, 0 }, { 3, 5 }, { 6, 0 } }, { 9, 10 } },
		{ { { 100, 50 }, { 60, 40 }, { 60, 30 }, { 20, 20 } }, { { 0, 0 }, { 0, 50 }, { 60, 50 }, { 60, 80 } }, { 120, 100 } },
	};
	for (const Case &c : cases) {
		Vector<Size2> sizes;
		for (const Size2 &s : c.sizes) {
			sizes.push_back(s);
		}
		Vector<Point2> result;
		Size2 size;
		ASSERT_TRUE(Geometry::make_atlas(sizes, result, size));
		ASSERT_EQ(result.size(), int(c.positions.size()));
		for (size_t i = 0; i < c.positions.size(); i++) {
			EXPECT_EQ(result[int(i)], c.positions[i]) << i;
		}
		EXPECT_EQ(size, c.size);
	}

	struct Bad {
		std::vector<Size2> sizes;
		const char *condition;
	};
	// Sizes are cut to whole numbers before the test for zero, so 0.9 fails as a width of 0. The
	// upper limits are tested on the floats and written negated: NaN < 4097 is false, so the
	// negation catches NaN together with widths that are too large.
	const Bad bad[] = {
		{ {}, "Condition \"p_rects.size() == 0\" is true." },
		{ { { 0.9f, 5 } }, "Condition \"p_rects[i].width <= 0\" is true." },
		{ { { 5, 5 }, { 5, -2 } }, "Condition \"p_rects[i].height <= 0\" is true." },
		{ { { 5000, 5 } }, "Condition \"!(p_sizes[i].width < 4097.0f)\" is true." },
		{ { { NAN, 5 } }, "Condition \"!(p_sizes[i].width < 4097.0f)\" is true." },
		{ { { 5, 1e30f } }, "Condition \"!(p_sizes[i].height <= float(Geometry::MAX_ATLAS_HEIGHT))\" is true." },
	};
	for (const Bad &b : bad) {
		Vector<Size2> sizes;
		for (const Size2 &s : b.sizes) {
			sizes.push_back(s);
		}
		Vector<Point2> result;
		// A size no atlas can have, so the check below can tell that a failed call left it alone.
		Size2 size(-1, -1);
		ReportCapture capture;
		EXPECT_FALSE(Geometry::make_atlas(sizes, result, size));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, b.condition);
		EXPECT_EQ(result.size(), 0);
		EXPECT_EQ(size, Size2(-1, -1));
	}
	// Heights whose stacks could overflow are refused.
	Vector<Size2> tall;
	// Each height is exactly at the limit and passes on its own; it is the 3000 of them together
	// that must be refused.
	for (int i = 0; i < 3000; i++) {
		tall.push_back(Size2(1, float(Geometry::MAX_ATLAS_HEIGHT)));
	}
	Vector<Point2> result;
	Size2 size;
	ReportCapture capture;
	EXPECT_FALSE(Geometry::make_atlas(tall, result, size));
	EXPECT_EQ(capture.count(), 1u);
}

// The same offset and boolean points as pyclipper, given the same integer scale, miter
// limit and arc tolerance.
TEST(Geometry, AgreesWithPyclipper) {
	// The shell prints the exit status of the import, so the first character read is 0 only if the
	// module loads.
	FILE *probe = popen("/usr/bin/python3 -c 'import pyclipper' 2>/dev/null; echo $?", "r");
	ASSERT_TRUE(probe);
	// Zeroed, so that reading nothing leaves status[0] different from '0' and the test is skipped.
	char status[8] = {};
	fgets(status, sizeof(status), probe);
	pclose(probe);
	if (status[0] != '0') {
		GTEST_SKIP() << "python3-pyclipper is not installed";
	}
	// These points must stay the same as a and b in the script, which repeats them.
	Vector<Vector2> a = poly({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 5, 4 }, { 0, 10 } });
	Vector<Vector2> b = poly({ { 3, -2 }, { 12, 3 }, { 4, 12 } });
	// Prints seven results, three offsets and then four booleans, each as a count of paths
	// followed by one line of x y pairs per path. The distances and the arc tolerance are lengths
	// and are multiplied by S; the miter limit is a ratio and is not.
	const char *script =
			"import pyclipper\n"
			"S = 100000\n"
			"a = [(0, 0), (10, 0), (10, 10), (5, 4), (0, 10)]\n"
			"b = [(3, -2), (12, 3), (4, 12)]\n"
			"sa = [(int(x * S), int(y * S)) for x, y in a]\n"
			"sb = [(int(x * S), int(y * S)) for x, y in b]\n"
			"def out(paths):\n"
			"    print(len(paths))\n"
			"    for p in paths:\n"
			"        print(' '.join('%d %d' % (x, y) for x, y in p))\n"
			"for jt, d in [(pyclipper.JT_MITER, 1.5), (pyclipper.JT_ROUND, 1.0), (pyclipper.JT_SQUARE, -1.0)]:\n"
			"    o = pyclipper.PyclipperOffset(2.0, 0.25 * S)\n"
			"    o.AddPath(sa, jt, pyclipper.ET_CLOSEDPOLYGON)\n"
			"    out(o.Execute(d * S))\n"
			"for ct in [pyclipper.CT_UNION, pyclipper.CT_DIFFERENCE, pyclipper.CT_INTERSECTION, pyclipper.CT_XOR]:\n"
			"    c = pyclipper.Pyclipper()\n"
			"    c.AddPath(sa, pyclipper.PT_SUBJECT, True)\n"
			"    c.AddPath(sb, pyclipper.PT_CLIP, True)\n"
			"    out(c.Execute(ct, pyclipper.PFT_EVENODD, pyclipper.PFT_EVENODD))\n";
	// The process id keeps test processes running side by side from writing the same script.
	std::string file = testing::TempDir() + "clipper_check_" + std::to_string(getpid()) + ".py";
	// Made before the file is opened, so its destructor also runs when a failed ASSERT returns
	// early.
	const RemovedAtScopeEnd file_guard{ file };
	FILE *f = fopen(file.c_str(), "w");
	ASSERT_TRUE(f);
	fputs(script, f);
	// Closing flushes the script to disk before Python is started on it.
	fclose(f);
	FILE *out = popen(("/usr/bin/python3 " + file).c_str(), "r");
	ASSERT_TRUE(out);
	// Reads one result and leaves the pipe at the start of the next, so calls have to follow the
	// script's printing order.
	auto read_paths = [out]() {
		Parts parts;
		int count = 0;
		// The newline in the format takes the rest of the count's line, so the first fgets gets a
		// path. If Python printed nothing, the empty list returned here fails the callers' check
		// that there are paths.
		if (fscanf(out, "%d\n", &count) != 1) {
			return parts;
		}
		char line[1 << 16];
		for (int i = 0; i < count; i++) {
			parts.emplace_back();
			if (!fgets(line, sizeof(line), out)) {
				break;
			}
			long long x, y;
			int used = 0;
			const char *cursor = line;
			// %n stores how many characters were read and is not counted in the result, so 2 means
			// a whole pair. The cursor moves on by that much until no pair is left on the line.
			while (sscanf(cursor, "%lld %lld%n", &x, &y, &used) == 2) {
				parts.back().emplace_back(float(x) / 100000.0f, float(y) / 100000.0f);
				cursor += used;
			}
		}
		return parts;
	};
	struct Offset {
		Geometry::PolyJoinType join;
		float delta;
	};
	// Same joins, distances and order as the script's first loop. The distances are unscaled here.
	const Offset offsets[] = { { Geometry::JOIN_MITER, 1.5f }, { Geometry::JOIN_ROUND, 1.0f }, { Geometry::JOIN_SQUARE, -1.0f } };
	for (const Offset &o : offsets) {
		Parts theirs = read_paths();
		EXPECT_FALSE(theirs.empty());
		EXPECT_EQ(points(Geometry::offset_polygon_2d(a, o.delta, o.join)), theirs) << o.join;
	}
	// Codes 0 to 3 stand for union, difference, intersection and exclusive or, the order in which
	// the script prints them.
	for (int op = 0; op < 4; op++) {
		Parts theirs = read_paths();
		EXPECT_FALSE(theirs.empty());
		EXPECT_EQ(points(Geometry::polypath_boolean(op, a, b)), theirs) << op;
	}
	pclose(out);
}

// The outer polygon is counter-clockwise and the hole clockwise, so walking into the hole and back
// out keeps the joined outline turning one way.
TEST(Geometry, RemoveHoles) {
	Geometry::PartitionPolygon outer;
	outer.points = poly({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
	Geometry::PartitionPolygon hole;
	hole.points = poly({ { 4, 4 }, { 4, 6 }, { 6, 6 }, { 6, 4 } });
	hole.is_hole = true;

	Vector<Geometry::PartitionPolygon> in;
	Vector<Geometry::PartitionPolygon> out;
	EXPECT_TRUE(Geometry::remove_holes(in, out));
	EXPECT_EQ(out.size(), 0);
	in.push_back(outer);
	EXPECT_TRUE(Geometry::remove_holes(in, out));
	ASSERT_EQ(out.size(), 1);
	EXPECT_EQ(points({ out[0].points }), points({ outer.points }));

	in.push_back(hole);
	// Emptied so that the sizes below speak for this call alone.
	out.clear();
	ASSERT_TRUE(Geometry::remove_holes(in, out));
	ASSERT_EQ(out.size(), 1);
	EXPECT_FALSE(out[0].is_hole);
	// The walk leaves the outline at (10, 10) for the hole's corner (6, 6), goes round the hole
	// and returns. Both ends of that bridge appear twice, so 4 + 4 points become 10.
	EXPECT_EQ(points({ out[0].points }), (Parts{ { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 6, 6 }, { 6, 4 }, { 4, 4 }, { 4, 6 }, { 6, 6 }, { 10, 10 }, { 0, 10 } } }));

	// Two holes: the one further along x first, the second into the joined polygon.
	Geometry::PartitionPolygon second;
	second.points = poly({ { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 } });
	second.is_hole = true;
	in.push_back(second);
	out.clear();
	ASSERT_TRUE(Geometry::remove_holes(in, out));
	ASSERT_EQ(out.size(), 1);
	// Each hole adds its own four points and two for its bridge: 4 + 6 + 6 = 16.
	EXPECT_EQ(out[0].points.size(), 4 + 4 + 2 + 4 + 2);

	// A hole outside every outer polygon: false, the output as it was.
	Geometry::PartitionPolygon outside;
	outside.points = poly({ { 40, 40 }, { 40, 41 }, { 41, 41 }, { 41, 40 } });
	outside.is_hole = true;
	in.push_back(outside);
	out.clear();
	// The input still holds a good outer polygon and two holes that could be joined. Starting with
	// one entry shows that none of that partial work is added on failure.
	out.push_back(outer);
	EXPECT_FALSE(Geometry::remove_holes(in, out));
	EXPECT_EQ(out.size(), 1);
}

TEST(Geometry, TwoDimensionalRoutines) {
	// The hull drops inner, collinear and repeated points and closes on its first point.
	Vector<Vector2> cloud = poly({ { 2, 2 }, { 0, 0 }, { 4, 0 }, { 2, 0 }, { 4, 4 }, { 0, 4 }, { 1, 1 }, { 4, 4 } });
	// Five points for four corners, counter-clockwise, with the first repeated at the end. A
	// single point, tested below, is not repeated.
	EXPECT_EQ(points({ Geometry::convex_hull_2d(cloud) }), (Parts{ { { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 0 } } }));
	EXPECT_EQ(Geometry::convex_hull_2d(Vector<Vector2>()).size(), 0);
	EXPECT_EQ(points({ Geometry::convex_hull_2d(poly({ { 3, 3 } })) }), (Parts{ { { 3, 3 } } }));

	Vector2 hit;
	EXPECT_TRUE(Geometry::segment_intersects_segment_2d(Vector2(0, 0), Vector2(2, 2), Vector2(0, 2), Vector2(2, 0), &hit));
	EXPECT_EQ(hit, Vector2(1, 1));
	// The lines would meet at (1.5, 1.5), past the end of the first segment. The call also shows
	// that the output pointer may be left out.
	EXPECT_FALSE(Geometry::segment_intersects_segment_2d(Vector2(0, 0), Vector2(1, 1), Vector2(3, 0), Vector2(0, 3)));
	// A segment of no length never intersects, even though (1, 1) lies on the other one.
	EXPECT_FALSE(Geometry::segment_intersects_segment_2d(Vector2(1, 1), Vector2(1, 1), Vector2(0, 2), Vector2(2, 0)));

	Vector<Vector2> square = poly({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 } });
	EXPECT_TRUE(Geometry::is_point_in_polygon(Vector2(1, 1), square));
	EXPECT_FALSE(Geometry::is_point_in_polygon(Vector2(5, 1), square));
	EXPECT_FALSE(Geometry::is_point_in_polygon(Vector2(1, 1), poly({ { 0, 0 }, { 4, 0 } })));
	Vector<Vector2> dent = poly({ { 0, 0 }, { 4, 0 }, { 4, 4 }, { 2, 1 }, { 0, 4 } });
	// (2, 3) is within the polygon's bounds but in the notch: at x = 2 the polygon reaches only up
	// to y = 1.
	EXPECT_FALSE(Geometry::is_point_in_polygon(Vector2(2, 3), dent));

	const Vector2 seg[2] = { Vector2(0, 0), Vector2(4, 0) };
	EXPECT_EQ(Geometry::get_closest_point_to_segment_2d(Vector2(1, 5), seg), Vector2(1, 0));
	EXPECT_EQ(Geometry::get_closest_point_to_segment_2d(Vector2(-3, 5), seg), Vector2(0, 0));
	EXPECT_EQ(Geometry::get_closest_point_to_segment_2d(Vector2(9, 5), seg), Vector2(4, 0));
	// Both ends are equal, so there is no direction to project on; the answer is the point itself.
	const Vector2 dot[2] = { Vector2(2, 2), Vector2(2, 2) };
	EXPECT_EQ(Geometry::get_closest_point_to_segment_2d(Vector2(9, 5), dot), Vector2(2, 2));
}

namespace {

// Also checks that no triangle marked bad gets into the result. It uses EXPECT because gtest's
// ASSERT macros need a function returning void.
std::vector<std::vector<int>> delaunay(const Vector<Vector2> &p_points) {
	Vector<Geometry::DelaunayTriangle> t = Geometry::triangulate_delaunay_2d(p_points);
	std::vector<std::vector<int>> r;
	for (int i = 0; i < t.size(); i++) {
		EXPECT_FALSE(t[i].bad);
		r.push_back({ t[i].points[0], t[i].points[1], t[i].points[2] });
	}
	return r;
}

} // namespace

// Triangles are clockwise with y up, the reverse of triangulate_polygon: 1, 0, 2 is (1, 0), (0,
// 0), (0, 1). The square's corners lie on one circle, so either diagonal would be valid, and the
// test fixes the one from 1 to 3. Collinear points give no triangles.
TEST(Geometry, DelaunayTriangulation) {
	typedef std::vector<std::vector<int>> Tris;
	EXPECT_EQ(delaunay(poly({})), Tris{});
	EXPECT_EQ(delaunay(poly({ { 1, 1 } })), Tris{});
	EXPECT_EQ(delaunay(poly({ { 1, 1 }, { 2, 2 } })), Tris{});
	EXPECT_EQ(delaunay(poly({ { 0, 0 }, { 1, 0 }, { 0, 1 } })), (Tris{ { 1, 0, 2 } }));
	EXPECT_EQ(delaunay(poly({ { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } })), (Tris{ { 1, 0, 3 }, { 2, 1, 3 } }));
	EXPECT_EQ(delaunay(poly({ { 0, 0 }, { 1, 0 }, { 2, 0 } })), Tris{});
	// Of two equal points only the later index, 1, is used. Indices still refer to the input as
	// given, which must come back unchanged in size and content.
	Vector<Vector2> twice = poly({ { 0, 0 }, { 0, 0 }, { 1, 0 }, { 0, 1 } });
	EXPECT_EQ(delaunay(twice), (Tris{ { 2, 1, 3 } }));
	EXPECT_EQ(twice[0], Vector2(0, 0));
	EXPECT_EQ(twice.size(), 4);
}

// The same triangles as qdelaunay on points in general position.
TEST(Geometry, DelaunayAgreesWithQdelaunay) {
	if (system("command -v qdelaunay > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "qhull-bin is not installed";
	}
	// A fixed seed gives the same points in each run. Unsigned arithmetic wraps, as the generator
	// needs.
	uint32_t seed = 17;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		// The upper 24 bits fit a float exactly, so the result is at least 0 and below 1 and never
		// rounds up to 1.
		return float(seed >> 8) / float(1 << 24);
	};
	for (int round = 0; round < 3; round++) {
		Vector<Vector2> pts;
		// The header gives the dimension and the number of points; the 30 must match the loop
		// below.
		std::string input = "2\n30\n";
		for (int i = 0; i < 30; i++) {
			Vector2 p(next() * 10.0f, next() * 10.0f);
			pts.push_back(p);
			char line[96];
			// Nine significant digits are enough to bring back the same float, so both programs
			// work on the very points tested here.
			snprintf(line, sizeof(line), "%.9g %.9g\n", double(p.x), double(p.y));
			input += line;
		}
		std::string file = testing::TempDir() + "delaunay_points_" + std::to_string(getpid()) + ".txt";
		// Has to last for the whole round, as qconvex reads the file again after qdelaunay.
		const RemovedAtScopeEnd file_guard{ file };
		FILE *f = fopen(file.c_str(), "w");
		ASSERT_TRUE(f);
		fputs(input.c_str(), f);
		fclose(f);
		// Qt splits facets with more corners into triangles, so each line printed by i has three
		// point indices.
		FILE *out = popen(("qdelaunay Qt i < " + file).c_str(), "r");
		ASSERT_TRUE(out);
		int count = 0;
		ASSERT_EQ(fscanf(out, "%d", &count), 1);
		// Sets of sets drop the order of the triangles and of the corners in each, which the two
		// programs need not share.
		std::set<std::set<int>> theirs;
		for (int i = 0; i < count; i++) {
			int a, b, c;
			ASSERT_EQ(fscanf(out, "%d %d %d", &a, &b, &c), 3);
			theirs.insert({ a, b, c });
		}
		pclose(out);
		std::set<std::set<int>> ours;
		for (const std::vector<int> &t : delaunay(pts)) {
			ours.insert({ t[0], t[1], t[2] });
		}
		// The enclosing triangle can cut off a few slivers along the hull; every one of
		// ours is theirs, and nearly all of theirs are ours.
		for (const std::set<int> &t : ours) {
			EXPECT_TRUE(theirs.count(t)) << round;
		}
		// Up to three triangles may be missing. The 3 is added on the left because subtracting
		// from an unsigned size could wrap.
		EXPECT_GE(ours.size() + 3, theirs.size()) << round;

		// And convex_hull_2d gives qconvex's hull vertices.
		FILE *hull = popen(("qconvex Fx < " + file).c_str(), "r");
		ASSERT_TRUE(hull);
		int hull_count = 0;
		ASSERT_EQ(fscanf(hull, "%d", &hull_count), 1);
		std::set<std::pair<float, float>> their_hull;
		for (int i = 0; i < hull_count; i++) {
			int index;
			ASSERT_EQ(fscanf(hull, "%d", &index), 1);
			// qconvex gives indices and convex_hull_2d gives points, so the indices are turned
			// into coordinates to compare.
			their_hull.insert({ pts[index].x, pts[index].y });
		}
		pclose(hull);
		Vector<Vector2> our_hull = Geometry::convex_hull_2d(pts);
		// The set absorbs the first point that the hull repeats at its end, and with it the order.
		std::set<std::pair<float, float>> ours_hull;
		for (int i = 0; i < our_hull.size(); i++) {
			ours_hull.insert({ our_hull[i].x, our_hull[i].y });
		}
		EXPECT_EQ(ours_hull, their_hull) << round;
	}
}

// ps is the point on the segment p1 to p2, and qt the one on q1 to q2.
TEST(Geometry, ClosestPointsBetweenSegments) {
	struct Case {
		Vector3 p1, p2, q1, q2;
		Vector3 ps, qt;
	};
	const Case cases[] = {
		// Crossing at right angles, one above the other.
		{ Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, -1), Vector3(0, 1, 1), Vector3(0, 0, 0), Vector3(0, 1, 0) },
		// The nearest points lie past an end: both parameters clamp.
		{ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, 1, 0), Vector3(3, 2, 0), Vector3(1, 0, 0), Vector3(3, 1, 0) },
		// Skew segments whose nearest points are an end of each.
		{ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 1), Vector3(3, 0, 2), Vector3(1, 0, 0), Vector3(2, 0, 1) },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const Case &c = cases[i];
		Vector3 ps, qt;
		Geometry::get_closest_points_between_segments(c.p1, c.p2, c.q1, c.q2, ps, qt);
		EXPECT_NEAR(ps.distance_to(c.ps), 0, 1e-6) << "case " << i;
		EXPECT_NEAR(qt.distance_to(c.qt), 0, 1e-6) << "case " << i;
	}
	// Parallel segments leave the formula without a number: no distance to them compares.
	Vector3 ps, qt;
	Geometry::get_closest_points_between_segments(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0),
			ps, qt);
	// Written as a negated "less than" because any comparison with NaN is false; EXPECT_GE would
	// fail on it.
	EXPECT_FALSE(ps.distance_to(qt) < 1e20f);
}
