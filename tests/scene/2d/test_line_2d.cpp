// The polyline builder (strips, joints, caps, fans, colours and texture coordinates) and
// Line2D (defaults, clamps, point edits and its one triangle array per redraw).

#include <gtest/gtest.h>

#include "scene/2d/line_2d.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/test_utils.h"

namespace {

// Copies into a std::vector so that one EXPECT_EQ can compare the whole sequence, order and length
// included, with a braced literal.
std::vector<Vector2> to_std(const Vector<Vector2> &p_v) {
	std::vector<Vector2> out;
	for (int i = 0; i < p_v.size(); i++) {
		out.push_back(p_v[i]);
	}
	return out;
}

std::vector<int> to_std(const Vector<int> &p_v) {
	std::vector<int> out;
	for (int i = 0; i < p_v.size(); i++) {
		out.push_back(p_v[i]);
	}
	return out;
}

// Sets the points alone; every other field keeps the builder's default. The expected numbers below
// lean on those defaults, above all on a width of 10, which puts the two sides 5 units off the
// line.
LineBuilder builder_for(std::initializer_list<Vector2> p_points) {
	LineBuilder lb;
	for (const Vector2 &p : p_points) {
		lb.points.push_back(p);
	}
	return lb;
}

TEST(LineBuilderTest, StraightSegmentWithAndWithoutBoxCaps) {
	LineBuilder lb = builder_for({ Vector2(0, 0), Vector2(100, 0) });
	lb.build();
	// Each point gives a pair of vertices, the y = -5 side first. The two triangles 0-3-1 and
	// 0-2-3 share the diagonal from vertex 0 to vertex 3.
	EXPECT_EQ(to_std(lb.vertices), (std::vector<Vector2>{ Vector2(0, -5), Vector2(0, 5), Vector2(100, -5), Vector2(100, 5) }));
	EXPECT_EQ(to_std(lb.indices), (std::vector<int>{ 0, 3, 1, 0, 2, 3 }));
	// Without a gradient a single colour stands for the whole line, and without a texture mode no
	// coordinates are written.
	ASSERT_EQ(lb.colors.size(), 1);
	EXPECT_EQ(lb.colors[0], Color(0.4f, 0.5f, 1.0f, 1.0f));
	EXPECT_TRUE(lb.uvs.empty());

	// The same builder is built a second time, so build() has to replace its earlier output and
	// not append to it. A box cap pushes each end out by half the width: 0 - 5 = -5 and 100 + 5 =
	// 105.
	lb.begin_cap_mode = LINE_CAP_BOX;
	lb.end_cap_mode = LINE_CAP_BOX;
	lb.build();
	EXPECT_EQ(to_std(lb.vertices),
			(std::vector<Vector2>{ Vector2(-5, -5), Vector2(-5, 5), Vector2(105, -5), Vector2(105, 5) }));
}

TEST(LineBuilderTest, RightAngleStaysSharpUntilTheLimit) {
	// The outer sides y = -5 and x = 105 meet at (105, -5), the inner ones at (95, 5). That corner
	// is sqrt(50) from the point, a ratio of sqrt(2) to the half width of 5; squared it is 2,
	// under the default limit of 2 squared, so the joint stays sharp with two vertices per point.
	LineBuilder lb = builder_for({ Vector2(0, 0), Vector2(100, 0), Vector2(100, 100) });
	lb.build();
	ASSERT_EQ(lb.vertices.size(), 6);
	EXPECT_EQ(lb.indices.size(), 12);
	EXPECT_EQ(lb.vertices[2], Vector2(105, -5));
	EXPECT_EQ(lb.vertices[3], Vector2(95, 5));

	// A squared miter ratio of 2 is over a limit of 1.4 squared: one bevel vertex and
	// one triangle more.
	lb.sharp_limit = 1.4f;
	lb.build();
	EXPECT_EQ(lb.vertices.size(), 7);
	EXPECT_EQ(lb.indices.size(), 15);
}

// Going straight on and doubling back both make the offset lines of the two segments parallel, so
// they have no single crossing point to use as a corner. Both cases give the five triangles of a
// bevelled corner (two per segment and the bevel) but nine vertices in place of seven, because the
// next segment begins with a pair of its own.
TEST(LineBuilderTest, ParallelOffsetsBevelAndStartANewStrip) {
	struct Case {
		// An initializer_list only refers to its elements. Braced in place within a local array,
		// the elements live as long as the array does; a Case returned from a function would be
		// left dangling.
		std::initializer_list<Vector2> points;
		int vertices;
		int triangles;
	};
	const Case cases[] = {
		{ { Vector2(0, 0), Vector2(50, 0), Vector2(100, 0) }, 9, 5 },
		{ { Vector2(0, 0), Vector2(100, 0), Vector2(0, 0) }, 9, 5 },
	};
	for (const Case &c : cases) {
		LineBuilder lb = builder_for(c.points);
		lb.build();
		EXPECT_EQ(lb.vertices.size(), c.vertices);
		EXPECT_EQ(lb.indices.size(), c.triangles * 3);
	}
}

// The first fan vertex sits at the start of the arc, so n fan vertices and the end vertex make n
// triangles around the centre. Precision 8 therefore gives 4 + 1 + 8 + 1 = 14 vertices and 6 + 24
// = 30 indices.
TEST(LineBuilderTest, RoundCapFanCountsFollowThePrecision) {
	struct Case {
		int precision;
		int fan_vertices; // intermediate vertices of one cap
	};
	// Nine steps per half turn give a quotient just above 9: one more, degenerate, step.
	const Case cases[] = { { 8, 8 }, { 9, 10 }, { 1, 1 } };
	for (const Case &c : cases) {
		LineBuilder lb = builder_for({ Vector2(0, 0), Vector2(100, 0) });
		lb.end_cap_mode = LINE_CAP_ROUND;
		lb.round_precision = c.precision;
		lb.build();
		// Strip of four, then the centre, the fan and the exact end vertex.
		EXPECT_EQ(lb.vertices.size(), 4 + 1 + c.fan_vertices + 1) << c.precision;
		EXPECT_EQ(lb.indices.size(), 6 + 3 * c.fan_vertices) << c.precision;
		// The last vertex has to land on the strip's own corner, or a gap would show between cap
		// and strip.
		EXPECT_TRUE(lb.vertices[lb.vertices.size() - 1].is_equal_approx(Vector2(100, 5)));
	}

	// Precision is held to 128 steps per half turn.
	LineBuilder capped = builder_for({ Vector2(0, 0), Vector2(100, 0) });
	capped.end_cap_mode = LINE_CAP_ROUND;
	// Written straight to the field, past the setter of Line2D that also caps the value, so the
	// builder has to hold the limit itself. The bound of 129 leaves room for one extra step from
	// rounding.
	capped.round_precision = 1 << 30;
	capped.build();
	EXPECT_LE(capped.vertices.size(), 4 + 1 + 129 + 1);
}

TEST(LineBuilderTest, GradientColoursEveryVertexAndTileRepeatsByAspect) {
	Ref<Gradient> gradient;
	gradient.create_new();
	LineBuilder lb = builder_for({ Vector2(0, 0), Vector2(20, 0), Vector2(40, 10) });
	// The Ref stays in scope until the test ends, so the gradient outlives both builds that use
	// this pointer.
	lb.gradient = gradient.ptr();
	lb.joint_mode = LINE_JOINT_ROUND;
	lb.begin_cap_mode = LINE_CAP_ROUND;
	lb.texture_mode = LINE_TEXTURE_TILE;
	lb.tile_aspect = 2.0f;
	lb.build();
	// Colours and coordinates are matched to vertices by index, so cap and joint vertices need
	// entries too.
	EXPECT_EQ(lb.colors.size(), lb.vertices.size());
	EXPECT_EQ(lb.uvs.size(), lb.vertices.size());
	// The begin cap spans half the width: 5 units of length, a quarter of one tile.
	bool found = false;
	// The vertex is searched by position because the round cap puts a varying number of vertices
	// ahead of it. One tile is width times aspect, 10 * 2 = 20 units; the vertex lies 5 + 20 = 25
	// units along, so u is 1.25.
	for (int i = 0; i < lb.vertices.size(); i++) {
		if (lb.vertices[i] == Vector2(20, -5) || lb.vertices[i].is_equal_approx(Vector2(20, -5))) {
			EXPECT_FLOAT_EQ(lb.uvs[i].x, 25.0f / 20.0f);
			found = true;
		}
	}
	// Without this the test would pass when no vertex matched.
	EXPECT_TRUE(found);

	// The builder still holds the vertices of the build above, so an empty list also shows that
	// old output is dropped before the aspect is refused.
	lb.tile_aspect = 0.0f;
	ReportCapture capture;
	lb.build();
	EXPECT_TRUE(lb.vertices.empty());
	EXPECT_EQ(capture.last().condition, "Condition \"tile_aspect <= 0.f\" is true.");
}

TEST(LineBuilderTest, ZeroLengthLineKeepsItsLookupsFinite) {
	Ref<Curve> curve;
	curve.create_new();
	curve->add_point(Vector2(0, 1));
	curve->add_point(Vector2(1, 0.5f));
	Ref<Gradient> gradient;
	gradient.create_new();
	// All three points coincide, so the total length is 0. A position along the line taken as
	// distance over length would be 0 / 0, a NaN that would spread through the curve into the
	// vertices and through the gradient into the colours.
	LineBuilder lb = builder_for({ Vector2(3, 3), Vector2(3, 3), Vector2(3, 3) });
	lb.curve = curve.ptr();
	lb.gradient = gradient.ptr();
	lb.build();
	for (int i = 0; i < lb.colors.size(); i++) {
		EXPECT_TRUE(std::isfinite(lb.colors[i].r));
	}
	for (int i = 0; i < lb.vertices.size(); i++) {
		EXPECT_TRUE(std::isfinite(lb.vertices[i].x));
	}
}

class Line2DTest : public CanvasGeometryFixture {
protected:
	static void SetUpTestSuite() {
		// Class registration lasts for the whole process, so it is skipped if another suite has
		// already done it.
		if (!ClassDB::class_exists("ProbeTexture")) {
			ClassDB::register_class<ProbeTexture>();
		}
	}
};

TEST_F(Line2DTest, DefaultsClampsAndPointEdits) {
	Line2D *line = make_node<Line2D>("line");
	EXPECT_EQ(line->get_width(), 10.0f);
	EXPECT_EQ(line->get_default_color(), Color(0.4f, 0.5f, 1.0f, 1.0f));
	EXPECT_EQ(line->get_sharp_limit(), 2.0f);
	EXPECT_EQ(line->get_round_precision(), 8);
	EXPECT_FALSE(line->get_antialiased());
	// One check covers four modes: the sum is 0 when each getter returns its zero enumerator.
	EXPECT_EQ(line->get_joint_mode() + line->get_begin_cap_mode() + line->get_end_cap_mode() + line->get_texture_mode(), 0);

	// Values below the range are raised to its lower end: 0 for width and sharp limit, 1 for
	// precision.
	line->set_width(-3);
	EXPECT_EQ(line->get_width(), 0.0f);
	line->set_sharp_limit(-1);
	EXPECT_EQ(line->get_sharp_limit(), 0.0f);
	line->set_round_precision(0);
	EXPECT_EQ(line->get_round_precision(), 1);
	{
		ReportCapture capture;
		// The upper limit itself is accepted without a report. Above it the value is reported and
		// still stored, as 128.
		line->set_round_precision(128);
		EXPECT_EQ(capture.count(), 0u);
		line->set_round_precision(100000);
		EXPECT_EQ(line->get_round_precision(), 128);
		EXPECT_TRUE(capture.has_condition("Condition \"p_precision > LineBuilder::MAX_ROUND_PRECISION\" is true. Capped at 128."));
	}

	// The list grows as (1), (1, 2), (0, 1, 2), (0, 1, 2, 9) in x: an index of 7 with three points
	// present appends as well.
	line->add_point(Vector2(1, 0));
	line->add_point(Vector2(2, 0), 1); // Equal to the count: appended.
	line->add_point(Vector2(0, 0), 0);
	line->add_point(Vector2(9, 0), 7);
	ASSERT_EQ(line->get_point_count(), 4);
	EXPECT_EQ(line->get_point_position(0), Vector2(0, 0));
	EXPECT_EQ(line->get_point_position(3), Vector2(9, 0));
	ReportCapture capture;
	// With four points, index 4 is the first invalid one; it is reported and answered with a zero
	// vector.
	EXPECT_EQ(line->get_point_position(4), Vector2());
	EXPECT_EQ(capture.last().condition, "Index i = 4 is out of bounds (_points.size() = 4).");
	free_object(line);
}

TEST_F(Line2DTest, RedrawSendsOneTriangleArrayAndZeroWidthNothing) {
	Line2D *line = make_node<Line2D>("line");
	root->add_child(line);
	PoolVector2Array points;
	points.push_back(Vector2(0, 0));
	points.push_back(Vector2(100, 0));
	line->set_points(points);
	line->set_antialiased(true);
	// The setters only ask for a redraw, which runs at the flush. Emptying the log just before it
	// makes the count of one cover the redraw alone, however many setters were called.
	vs->triangle_arrays.clear();
	queue->flush();
	ASSERT_EQ(vs->triangle_arrays.size(), 1u);
	const GeometryCallLog::TriangleArray &a = vs->triangle_arrays[0];
	EXPECT_EQ(a.points.size(), 4);
	EXPECT_EQ(a.indices.size(), 6);
	EXPECT_EQ(a.count, -1);
	EXPECT_TRUE(a.antialiased);
	EXPECT_TRUE(a.last_flag);

	line->set_width(0);
	vs->triangle_arrays.clear();
	queue->flush();
	EXPECT_TRUE(vs->triangle_arrays.empty());

	// A texture twice as wide as high tiles every two widths.
	line->set_width(10);
	line->set_texture(ProbeTexture::make(64, 32));
	line->set_texture_mode(Line2D::LINE_TEXTURE_TILE);
	vs->triangle_arrays.clear();
	queue->flush();
	ASSERT_EQ(vs->triangle_arrays.size(), 1u);
	EXPECT_FLOAT_EQ(vs->triangle_arrays[0].uvs[2].x, 100.0f / 20.0f);
	line->queue_delete();
}

TEST_F(Line2DTest, ClearingPointsAndDroppedCurvesStopRedraws) {
	Line2D *line = make_node<Line2D>("line");
	root->add_child(line);
	// Entering the tree may leave a redraw waiting; it is flushed and its calls dropped so that a
	// later canvas_item_clear can only come from the step under test.
	queue->flush();
	vs->calls.clear();
	line->clear_points(); // Nothing to clear: no redraw.
	queue->flush();
	EXPECT_TRUE(vs->with("canvas_item_clear").empty());

	Ref<Curve> curve;
	curve.create_new();
	line->set_curve(curve);
	// Replacing the curve has to disconnect the old one. Both assignments may queue redraws, so
	// these are flushed before the dropped curve is changed.
	line->set_curve(Ref<Curve>());
	queue->flush();
	vs->calls.clear();
	curve->add_point(Vector2(0.5f, 0.5f));
	queue->flush();
	EXPECT_TRUE(vs->with("canvas_item_clear").empty());
	line->queue_delete();
}

} // namespace
