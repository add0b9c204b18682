/*
 * Exercises the 2D and 3D curves from editing to baked lookups, with one threaded test that also
 * covers Curve. A test builds a curve point by point, asks for its baked form, and compares the
 * answer with the formula worked out here, with the baked points themselves or with a numpy run.
 * Editing calls are watched through a signal counter owned by the fixture, and refused calls
 * through ReportCapture blocks whose scope decides which reports are counted. Many comparisons are
 * exact float equality, so a changed order of arithmetic in the curves can fail them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "scene/resources/curve.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/curve_test_support.h"
#include "tests/test_utils.h"

namespace {

// Classes are registered once for the suite, since registration is process-wide, while the signal
// counter is made anew for each test so that hits start from nothing.
class CurvePath : public ::testing::Test {
protected:
	// Owned by the fixture as a raw pointer: made in SetUp and freed in TearDown. A test that
	// connects a curve to it disconnects it again before it ends.
	CurveTestCounter *counter = nullptr;

	static void SetUpTestSuite() {
		curve_test_register_classes();
		curve_test_register<Curve2D>();
		curve_test_register<Curve3D>();
	}
	void SetUp() override { counter = new_object<CurveTestCounter>(); }
	void TearDown() override { free_object(counter); }

	// Builds a two-point curve without handles. The path is straight but not evenly paced in t:
	// with both handles zero a length L is covered as L * (3t² - 2t³), so for L = 12 the point at
	// t = 0.1 is at 0.336, not 1.2.
	Ref<Curve2D> line2d(const Vector2 &p_from, const Vector2 &p_to, float p_interval) {
		Ref<Curve2D> c;
		c.create_new();
		c->set_bake_interval(p_interval);
		c->add_point(p_from);
		c->add_point(p_to);
		return c;
	}

	// Copies the raw bits out with memcpy, which avoids the aliasing trouble of a pointer cast.
	// Comparing bits is stricter than ==, because it tells 0.0 from -0.0.
	static uint32_t bits(float p_value) {
		uint32_t b;
		memcpy(&b, &p_value, 4);
		return b;
	}
};

} // namespace

TEST_F(CurvePath, EditingAndSignals) {
	Ref<Curve2D> c;
	c.create_new();
	EXPECT_EQ(c->get_bake_interval(), 5.0f);
	EXPECT_EQ(c->get_baked_length(), 0.0f);
	EXPECT_EQ(c->get_baked_points().size(), 0);
	c->connect("changed", counter, "hit");
	// Clearing a curve that has no points is no change, so nothing is emitted.
	c->clear_points();
	EXPECT_EQ(counter->hits, 0);

	c->add_point(Vector2(1, 0));
	// Index -1 appends, and so does an index past the end such as 99 below. Only the final call,
	// with index 0, inserts, pushing the other four up by one; that is why x equals the index
	// afterwards.
	c->add_point(Vector2(2, 0), Vector2(), Vector2(), -1);
	c->add_point(Vector2(3, 0), Vector2(), Vector2(), 2); // index == count: append
	c->add_point(Vector2(4, 0), Vector2(), Vector2(), 99);
	c->add_point(Vector2(0, 0), Vector2(), Vector2(), 0);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(c->get_point_position(i).x, float(i));
	}
	c->set_point_position(1, c->get_point_position(1)); // same value: still a change
	c->set_point_in(1, Vector2(0, 1));
	c->set_point_out(1, Vector2(0, -1));
	// Five add_point calls plus three setters give 8. The clear_points on the empty curve added
	// nothing.
	EXPECT_EQ(counter->hits, 8);
	{
		ReportCapture capture;
		// With five points the valid indices are 0 to 4, so 5 is the first bad one. The setter,
		// the getter and the removal each report once, and the getter answers a zero vector.
		c->set_point_position(5, Vector2());
		EXPECT_EQ(c->get_point_in(-1), Vector2());
		c->remove_point(7);
		EXPECT_EQ(capture.count(), 3u);
		EXPECT_NE(capture.last().condition.find("p_index"), std::string::npos);
		EXPECT_NE(capture.last().condition.find("points.size()"), std::string::npos);
	}
	// The refused calls must not emit either, so the count is the same as before them.
	EXPECT_EQ(counter->hits, 8);

	// Bad intervals are refused before they reach the bake.
	for (float bad : { 0.0f, -1.0f, 0.005f, NAN, INFINITY }) {
		// A capture per value keeps the count at one for each. NaN needs care in the curve's
		// check: it compares false with everything, so a plain "less than the minimum" test would
		// let it through.
		ReportCapture capture;
		c->set_bake_interval(bad);
		EXPECT_EQ(capture.count(), 1u) << bad;
	}
	// A refused interval leaves the old one in force and emits nothing.
	EXPECT_EQ(c->get_bake_interval(), 5.0f);
	EXPECT_EQ(counter->hits, 8);
	c->disconnect("changed", counter, "hit");
}

TEST_F(CurvePath, SegmentEvaluation) {
	Ref<Curve2D> c;
	c.create_new();
	{
		ReportCapture capture;
		EXPECT_EQ(c->interpolate(0, 0.5f), Vector2());
		// The whole condition text is compared, so rewording the check inside the curve, even
		// without changing its effect, fails here.
		EXPECT_EQ(capture.last().condition, "Condition \"pc == 0\" is true. Returned: Vector2()");
	}
	c->add_point(Vector2(0, 0), Vector2(), Vector2(3, 3));
	c->add_point(Vector2(10, 0), Vector2(-3, 3));
	c->add_point(Vector2(20, 5));
	// Outside the segments the parameter is ignored: an index below 0 answers the first point, and
	// the last index or anything above it answers the last point.
	EXPECT_EQ(c->interpolate(-3, 0.5f), Vector2(0, 0));
	EXPECT_EQ(c->interpolate(2, 0.7f), Vector2(20, 5));
	EXPECT_EQ(c->interpolate(9, 0.0f), Vector2(20, 5));
	// s = -0.5: the cubic extrapolates.
	const float t = 1.5f, s = 1.0f - t;
	// Handles are stored relative to their point, so the second control point is (10, 0) + (-3, 3)
	// = (7, 3). The weights are -0.125, 1.125, -3.375 and 3.375, which sum to 1 and give (13.5,
	// -6.75). These values are exact in binary, which makes the equality test fair.
	const Vector2 expect = Vector2(0, 0) * (s * s * s) + Vector2(3, 3) * (3.0f * s * s * t) + Vector2(7, 3) * (3.0f * s * t * t) +
			Vector2(10, 0) * (t * t * t);
	EXPECT_EQ(c->interpolate(0, 1.5f), expect);
	// The whole part picks the segment and the rest is the parameter, so 1.25 means segment 1 at t
	// = 0.25. Values off either end are held to the end points.
	EXPECT_EQ(c->interpolatef(1.25f), c->interpolate(1, 0.25f));
	EXPECT_EQ(c->interpolatef(-2.0f), Vector2(0, 0));
	EXPECT_EQ(c->interpolatef(6.0f), Vector2(20, 5));
}

TEST_F(CurvePath, FractionalIndicesOutsideTheNumbersStayOnTheCurve) {
	Ref<Curve2D> c2;
	c2.create_new();
	Ref<Curve3D> c3;
	c3.create_new();
	for (int i = 0; i < 3; i++) {
		c2->add_point(Vector2(float(i * 10), 1));
		c3->add_point(Vector3(float(i * 10), 1, 2));
	}
	struct Case {
		float findex;
		float x; // of the point answered; NaN for none
	};
	// Converting a float that does not fit into an int is undefined in C++, so the index has to be
	// bounded before it is split. 2147483647.0f belongs here because the nearest float is
	// 2147483648, one more than a 32-bit int holds.
	const Case cases[] = {
		{ INFINITY, 20 },
		{ 1e30f, 20 },
		{ 2147483647.0f, 20 },
		{ -INFINITY, 0 },
		{ -1e30f, 0 },
		{ NAN, NAN },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.findex);
		const Vector2 p2 = c2->interpolatef(k.findex);
		const Vector3 p3 = c3->interpolatef(k.findex);
		// NaN is unequal to itself, so EXPECT_EQ could never pass for it and the answer is tested
		// with isnan instead.
		if (std::isnan(k.x)) {
			EXPECT_TRUE(std::isnan(p2.x) && std::isnan(p3.x));
		} else {
			EXPECT_EQ(p2, Vector2(k.x, 1));
			EXPECT_EQ(p3, Vector3(k.x, 1, 2));
		}
	}
	// With one point every index answers that point.
	c2->remove_point(2);
	// The points go from the back: had index 1 been removed first, index 2 would no longer exist.
	// The point left is (0, 1).
	c2->remove_point(1);
	// A single point leaves no segment to evaluate, so even NaN gets that point here, unlike with
	// three points above.
	EXPECT_EQ(c2->interpolatef(NAN), Vector2(0, 1));
}

// Curves whose bake is stale, queried by several threads at once (the paths and curve
// textures of levels loaded on several threads share them): each thread gets what one
// thread alone gets from a twin curve.
TEST_F(CurvePath, ThreadsQueryingAStaleCurveAtOnceGetWhatOneThreadGets) {
	// The suite set-up registers only the 2D and 3D curves, so the plain Curve is added here.
	curve_test_register<Curve>();
	struct Case {
		const char *name;
		// Makes a curve with a stale bake and gives a query of its baked form.
		std::function<std::function<std::vector<float>()>()> make;
	};
	// Making the curve is kept apart from querying it, because the first query bakes it. A curve
	// that has been asked once is no longer stale and would test nothing.
	const std::vector<Case> cases = {
		{ "Curve", []() {
			 Ref<Curve> c;
			 c.create_new();
			 c->set_bake_resolution(1000);
			 for (int i = 0; i < 40; i++) {
				 c->add_point(Vector2(i / 39.0f, (i % 5) / 4.0f));
			 }
			 // The query holds its own reference to the curve, so the curve lives on after make
			 // returns, for as long as some copy of the query does.
			 return std::function<std::vector<float>()>([c]() {
				 std::vector<float> out;
				 for (int k = 0; k <= 20; k++) {
					 out.push_back(c->interpolate_baked(k / 20.0f));
				 }
				 return out;
			 });
		 } },
		{ "Curve2D", []() {
			 Ref<Curve2D> c;
			 c.create_new();
			 // A fine interval makes the bake long: the path spans 39 units in x, so it gets
			 // hundreds of points. That makes it likely that several threads arrive while it is
			 // still unbaked.
			 c->set_bake_interval(0.05f);
			 for (int i = 0; i < 40; i++) {
				 c->add_point(Vector2(i, (i % 3) * 2.0f), Vector2(-0.5f, 1), Vector2(0.5f, -1));
			 }
			 return std::function<std::vector<float>()>([c]() {
				 std::vector<float> out = { c->get_baked_length(), float(c->get_baked_points().size()) };
				 for (int k = 0; k <= 20; k++) {
					 out.push_back(c->interpolate_baked(k * 2.0f).y);
				 }
				 return out;
			 });
		 } },
		{ "Curve3D", []() {
			 Ref<Curve3D> c;
			 c.create_new();
			 c->set_bake_interval(0.05f);
			 for (int i = 0; i < 40; i++) {
				 c->add_point(Vector3(i, (i % 3) * 2.0f, i % 2), Vector3(-0.5f, 1, 0), Vector3(0.5f, -1, 0));
			 }
			 return std::function<std::vector<float>()>([c]() {
				 std::vector<float> out = { c->get_baked_length(), float(c->get_baked_points().size()) };
				 for (int k = 0; k <= 20; k++) {
					 out.push_back(c->interpolate_baked(k * 2.0f).y);
					 out.push_back(c->interpolate_baked_up_vector(k * 2.0f).x);
				 }
				 return out;
			 });
		 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Made and queried at once by this thread alone, which gives the reference values. The
		// curves in the rounds below are separate objects built from the same points.
		const std::vector<float> alone = c.make()();
		for (int round = 0; round < 10; round++) {
			const std::function<std::vector<float>()> query = c.make();
			std::atomic<int> differ{ 0 };
			// The body captures query and differ by reference, so run_together must not return
			// before its threads are done. The threads only count mismatches in an atomic, and the
			// check itself is made on the test's own thread.
			run_together(4, [&](int) {
				if (query() != alone) {
					differ++;
				}
			});
			EXPECT_EQ(differ.load(), 0);
		}
	}
}

TEST_F(CurvePath, StraightLineBake) {
	Ref<Curve2D> c = line2d(Vector2(0, 0), Vector2(12, 0), 5.0f);
	// The spacing follows from the search that the numpy script below spells out: t moves in steps
	// of 0.1 until the chord exceeds the interval, then that step is halved ten times. Here x is
	// 4.224 at t = 0.4 and 6 at t = 0.5, so the crossing of 5 lies between them and is found only
	// to the last halving, at 5.00045.
	PoolVector2Array baked = c->get_baked_points();
	ASSERT_EQ(baked.size(), 4);
	const float xs[] = { 0.0f, 5.00045f, 10.0016f, 12.0f };
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(baked[i].x, xs[i], 1e-4f) << i;
		EXPECT_EQ(baked[i].y, 0.0f);
	}
	const float rem = baked[2].distance_to(baked[3]);
	// Full intervals count as exactly 5 although the points lie slightly further apart; only the
	// last, short one is measured. The length is therefore about 10 + 1.9984 = 11.9984, a little
	// under the true 12.
	EXPECT_EQ(c->get_baked_length(), 2.0f * 5.0f + rem);

	// Offsets: the ends, NaN, and the last short interval reaching the end exactly.
	EXPECT_EQ(c->interpolate_baked(-1.0f), baked[0]);
	EXPECT_EQ(c->interpolate_baked(NAN), baked[0]);
	EXPECT_EQ(c->interpolate_baked(c->get_baked_length()), baked[3]);
	EXPECT_EQ(c->interpolate_baked(1e30f), baked[3]);
	EXPECT_EQ(c->interpolate_baked(2.5f).x, baked[0].x + (baked[1].x - baked[0].x) * 0.5f);
	// The last interval is about 1.9984 long, so half of it is offset 10.9992. The fraction is the
	// offset's remainder divided by that short length, 0.9992 / 1.9984 = 0.5; divided by 5 it
	// would never reach the end point.
	const float in_last = 10.0f + 0.5f * std::fmod(c->get_baked_length(), 5.0f);
	const float frac = std::fmod(in_last, 5.0f) / std::fmod(c->get_baked_length(), 5.0f);
	EXPECT_EQ(c->interpolate_baked(in_last).x, baked[2].x + (baked[3].x - baked[2].x) * frac);
	// Cubic: the end points stand in for missing neighbours.
	EXPECT_EQ(c->interpolate_baked(1.0f, true), baked[0].cubic_interpolate(baked[1], baked[0], baked[2], 0.2f));

	// Closest point and offset; on a tie the earlier interval wins.
	// The direction is not normalised: a full interval of 5.00045 reads as about 1.0001.
	EXPECT_NEAR(c->get_closest_point(Vector2(3, 4)).x, 3.0f * 1.00009f * 1.00009f, 1e-4f);
	// The direction's factor of 1.00009 enters the point twice, once in the projection and once in
	// walking back along it, which is why it is squared in the check above. An offset takes it
	// only once.
	EXPECT_EQ(c->get_closest_point(Vector2(3, 4)).y, 0.0f);
	EXPECT_NEAR(c->get_closest_offset(Vector2(7, -2)), 7.0f, 1e-3f);
	// The end of the first interval and the start of the second meet at this point, and both read
	// as offset 5.
	EXPECT_NEAR(c->get_closest_offset(Vector2(baked[1].x, 3)), 5.0f, 1e-3f);
	EXPECT_EQ(c->get_closest_point(Vector2(-5, 0)), baked[0]);
}

TEST_F(CurvePath, DegenerateBakes) {
	Ref<Curve2D> one;
	one.create_new();
	{
		ReportCapture capture;
		EXPECT_EQ(one->interpolate_baked(1.0f), Vector2());
		EXPECT_EQ(one->get_closest_offset(Vector2()), 0.0f);
		// An ASSERT, since the next line indexes the second report. Both lookups on the empty
		// curve report, each with its own fallback value.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[1].condition, "Condition \"pc == 0\" is true. Returned: 0.0f");
	}
	one->add_point(Vector2(3, 4));
	// One point bakes to one point of length 0, so position lookups answer that point for any
	// offset and offset lookups answer 0.
	EXPECT_EQ(one->get_baked_points().size(), 1);
	EXPECT_EQ(one->get_baked_length(), 0.0f);
	EXPECT_EQ(one->interpolate_baked(7.0f), Vector2(3, 4));
	EXPECT_EQ(one->get_closest_point(Vector2(100, 100)), Vector2(3, 4));
	EXPECT_EQ(one->get_closest_offset(Vector2(100, 100)), 0.0f);

	Ref<Curve2D> same = line2d(Vector2(2, 2), Vector2(2, 2), 5.0f);
	ASSERT_EQ(same->get_baked_points().size(), 2);
	EXPECT_EQ(same->get_baked_length(), 0.0f);
	// Two coincident points still bake to two entries, but their only interval has length 0. A
	// fraction taken by dividing by that length would be 0 / 0, so the lookup must come back with
	// the point and not NaN.
	EXPECT_EQ(same->interpolate_baked(0.0f), Vector2(2, 2));

	// Handles so long that positions are too coarse for the interval: every chord is
	// longer than it up to the last parameters before a segment's end, and the bake ends.
	Ref<Curve2D> coarse;
	coarse.create_new();
	coarse->set_bake_interval(1.0f);
	coarse->add_point(Vector2(0, 0), Vector2(), Vector2(0, 5));
	// The handle's x is near 6e31, where neighbouring floats are about 5e24 apart, so no pair of
	// distinct positions out there can be one unit from each other.
	coarse->add_point(Vector2(0, 5), Vector2(5.877284e31f, 1.6532847e19f), Vector2(7.131503e28f, -5.025879f));
	coarse->add_point(Vector2(0, 0), Vector2(0, 20));
	const int coarse_points = coarse->get_baked_points().size();
	// The exact count is of no interest, only that the loop ends with a bounded number of points.
	// The final entry must be the curve's own last point, not a computed one.
	EXPECT_GT(coarse_points, 2);
	EXPECT_LT(coarse_points, 400000);
	EXPECT_EQ(coarse->get_baked_points()[coarse_points - 1], Vector2(0, 0));

	// The smallest interval on a long path finishes and stays within its arrays.
	Ref<Curve2D> fine = line2d(Vector2(0, 0), Vector2(100, 0), 0.01f);
	// The bound is 5000 and not 100 / 0.01 = 10000 because the search is coarser than the interval
	// here. Mid-path the line runs 150 units per unit of t, and the last halving of a 0.1 step is
	// about 0.0001, so points can land about 0.015 apart.
	EXPECT_GT(fine->get_baked_points().size(), 5000);
	EXPECT_EQ(fine->interpolate_baked(99.999f).y, 0.0f);
}

TEST_F(CurvePath, TessellateCounts) {
	Ref<Curve2D> c;
	c.create_new();
	EXPECT_EQ(c->tessellate().size(), 0);
	c->add_point(Vector2(1, 1));
	EXPECT_EQ(c->tessellate().size(), 1);

	struct Case {
		Vector2 start, out, in, end;
		int stages;
		int count;
	};
	// The count is the two ends plus the midpoints kept. If every candidate is kept, depth d
	// yields 2^(d+1) - 1 midpoints: depth 5 gives 63 + 2 = 65 and depth 0 gives 1 + 2 = 3. A
	// negative depth counts as 0.
	const Case cases[] = {
		{ Vector2(0, 0), Vector2(3, 0), Vector2(-3, 0), Vector2(9, 0), 5, 2 }, // collinear, evenly spaced
		{ Vector2(1, 1), Vector2(), Vector2(), Vector2(2, 2), 5, 2 }, // zero handles: straight
		{ Vector2(1, 1), Vector2(), Vector2(), Vector2(1, 1), 5, 65 }, // all coincide: every candidate
		{ Vector2(1, 1), Vector2(), Vector2(), Vector2(1, 1), 0, 3 }, // depth 0 still tests t = 0.5
		{ Vector2(1, 1), Vector2(), Vector2(), Vector2(1, 1), -4, 3 },
	};
	for (const Case &k : cases) {
		Ref<Curve2D> s;
		s.create_new();
		s->add_point(k.start, Vector2(), k.out);
		s->add_point(k.end, k.in);
		EXPECT_EQ(s->tessellate(k.stages, 4).size(), k.count) << k.stages << " " << k.count;
	}
	// A tolerance of 0 keeps every candidate whose directions differ at all.
	Ref<Curve2D> straight;
	straight.create_new();
	straight->add_point(Vector2(0, 0), Vector2(), Vector2(1, 0));
	straight->add_point(Vector2(9, 0), Vector2(-1, 0));
	EXPECT_EQ(straight->tessellate(3, 0.0f).size(), 2);
	// Stages beyond 16 do no further work.
	Ref<Curve2D> knot;
	knot.create_new();
	knot->add_point(Vector2(0, 0), Vector2(), Vector2(0, 50));
	knot->add_point(Vector2(1, 0), Vector2(0, -50));
	EXPECT_EQ(knot->tessellate(1000, 0.0f).size(), knot->tessellate(16, 0.0f).size());
	// Depth 16 can keep at most 2^17 - 1 midpoints, and the two ends make 2^17 + 1. Without the
	// cap, each further stage could double the work up to stage 1000.
	EXPECT_LE(knot->tessellate(1000, 0.0f).size(), (1 << 17) + 1);
	// A bent segment: the midpoints come out in parameter order between the ends.
	Ref<Curve2D> bent;
	bent.create_new();
	bent->add_point(Vector2(0, 0), Vector2(), Vector2(0, 50));
	bent->add_point(Vector2(100, 0), Vector2(0, 50));
	PoolVector2Array t = bent->tessellate();
	ASSERT_GT(t.size(), 2);
	EXPECT_EQ(t[0], Vector2(0, 0));
	EXPECT_EQ(t[t.size() - 1], Vector2(100, 0));
	// The control points' x values are 0, 0, 100 and 100, so x = 100 * (3t² - 2t³), which grows
	// strictly with t. Rising x therefore proves parameter order.
	for (int i = 1; i < t.size(); i++) {
		EXPECT_GT(t[i].x, t[i - 1].x);
	}
}

TEST_F(CurvePath, StoredForm) {
	Ref<Curve2D> c;
	c.create_new();
	c->add_point(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
	c->add_point(Vector2(7, 8));
	const Dictionary stored = c->_get_data();
	// Each point is stored as three vectors, its two handles and its position, so two points make
	// 6.
	EXPECT_EQ(PoolVector2Array(stored.get("points")).size(), 6);

	Ref<Curve2D> d;
	d.create_new();
	d->connect("changed", counter, "hit");
	{
		ReportCapture capture;
		d->_set_data(Dictionary());
		Dictionary four;
		PoolVector2Array p;
		p.resize(4);
		four["points"] = p;
		// Four vectors cannot be split into threes, so the load is refused. Neither refused load
		// may leave points behind, as the count below checks.
		d->_set_data(four);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!p_data.has(\"points\")\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"pc % 3 != 0\" is true.");
	}
	EXPECT_EQ(d->get_point_count(), 0);
	d->_set_data(stored);
	// Loading stored data emits no "changed", unlike the editing calls, even though the curve went
	// from no points to two.
	EXPECT_EQ(counter->hits, 0);
	ASSERT_EQ(d->get_point_count(), 2);
	EXPECT_EQ(d->get_point_in(0), Vector2(3, 4));
	EXPECT_EQ(d->get_point_out(0), Vector2(5, 6));
	EXPECT_EQ(d->get_baked_length(), c->get_baked_length());
	d->disconnect("changed", counter, "hit");
}

// The bake of a bent path recomputed with numpy from the same formulas, bit for bit.
TEST_F(CurvePath, BakeMatchesNumpy) {
	Ref<Curve2D> c;
	c.create_new();
	c->set_bake_interval(3.0f);
	c->add_point(Vector2(0, 0), Vector2(), Vector2(10, 25));
	c->add_point(Vector2(40, 10), Vector2(-15, 5), Vector2(15, -5));
	c->add_point(Vector2(60, -20), Vector2(8, 9));
	// Nine significant digits are enough to bring any 32-bit float back unchanged from text. With
	// fewer, the script would start from other inputs and the bits could not match.
	std::ostringstream in;
	in.precision(9);
	in << c->get_bake_interval() << "\n";
	for (int i = 0; i < c->get_point_count(); i++) {
		in << c->get_point_in(i).x << " " << c->get_point_in(i).y << " " << c->get_point_out(i).x << " " << c->get_point_out(i).y << " "
		   << c->get_point_position(i).x << " " << c->get_point_position(i).y << "\n";
	}
	// The script wraps each operation in f() to round it to 32 bits at once, in the curve's own
	// order; only mid() works partly in double. The length is taken before the last point is
	// appended, so the count then covers just the full intervals. Results are printed as the
	// integer value of their bits, so no precision is lost on the way back.
	const std::string script = R"(
import sys
import numpy as np
f = np.float32
lines = [l.split() for l in sys.stdin if l.strip()]
I = f(lines[0][0])
pts = [[np.array([f(v[0]), f(v[1])], dtype=np.float32), np.array([f(v[2]), f(v[3])], dtype=np.float32), np.array([f(v[4]), f(v[5])], dtype=np.float32)] for v in lines[1:]]
def bez(i, t):
    t = f(t); s = f(f(1) - t)
    a, b = pts[i], pts[i + 1]
    p0 = a[2]; c0 = a[2] + a[1]; c1 = b[2] + b[0]; p1 = b[2]
    return ((p0 * f(f(s * s) * s) + c0 * f(f(f(f(3) * s) * s) * t)) + c1 * f(f(f(f(3) * s) * t) * t)) + p1 * f(f(t * t) * t)
def dist(a, b):
    d = (b - a).astype(np.float32)
    return f(np.sqrt(f(f(d[0] * d[0]) + f(d[1] * d[1]))))
def mid(lo, hi):
    return f(float(lo) + float(f(hi - lo)) * 0.5)
pos = pts[0][2]; out = [pos]
for i in range(len(pts) - 1):
    p = f(0); np_ = f(0.1)
    while True:
        q = bez(i, np_); d = dist(pos, q)
        if d > I:
            lo, hi = p, np_; m = mid(lo, hi)
            for _ in range(10):
                q = bez(i, m); d = dist(pos, q)
                if d > I: hi = m
                else: lo = m
                m = mid(lo, hi)
            pos = q; p = m; out.append(pos)
        else:
            p = np_
        if p >= 1: break
        np_ = min(f(p + f(0.1)), f(1))
last = pts[-1][2]
length = f(f(f(len(out) - 1) * I) + dist(pos, last))
out.append(last)
vals = [length] + [c for v in out for c in v]
print(" ".join(str(np.array(v, dtype=np.float32).view(np.uint32)) for v in vals))
)";
	std::string out;
	ASSERT_TRUE(run_python(script, in.str(), out));
	std::istringstream got(out);
	uint32_t expect = 0;
	// The first number is the length and the rest are the x and y of each baked point in turn, so
	// point i sits at 2i and 2i + 1.
	ASSERT_TRUE(bool(got >> expect));
	EXPECT_EQ(bits(c->get_baked_length()), expect);
	PoolVector2Array baked = c->get_baked_points();
	std::vector<uint32_t> rest;
	while (got >> expect) {
		rest.push_back(expect);
	}
	ASSERT_EQ(rest.size(), size_t(baked.size()) * 2);
	for (int i = 0; i < baked.size(); i++) {
		EXPECT_EQ(bits(baked[i].x), rest[i * 2]) << i;
		EXPECT_EQ(bits(baked[i].y), rest[i * 2 + 1]) << i;
	}
}

// ---- Curve3D ----

TEST_F(CurvePath, Curve3DUpVectors) {
	Ref<Curve3D> c;
	c.create_new();
	EXPECT_EQ(c->get_bake_interval(), 0.2f);
	EXPECT_TRUE(c->is_up_vector_enabled());
	c->add_point(Vector3(1, 2, 3));
	EXPECT_EQ(c->get_point_tilt(0), 0.0f);
	c->set_point_tilt(0, 0.5f);
	EXPECT_EQ(c->get_baked_tilts()[0], 0.5f);
	// A single point has no direction to build an up vector from, so the default +Y is stored.
	EXPECT_EQ(c->get_baked_up_vectors()[0], Vector3(0, 1, 0));
	c->set_up_vector_enabled(false);
	// Switching up vectors off empties their bake. A lookup then reports and falls back to +Y.
	EXPECT_EQ(c->get_baked_up_vectors().size(), 0);
	{
		ReportCapture capture;
		EXPECT_EQ(c->interpolate_baked_up_vector(0.0f), Vector3(0, 1, 0));
		EXPECT_EQ(capture.last().condition, "Condition \"count == 0\" is true. Returned: Vector3(0, 1, 0)");
	}

	struct Case {
		Vector3 direction;
		Vector3 up;
	};
	// An up vector must stand at a right angle to the path. Horizontal lines can keep +Y; vertical
	// ones cannot, and take -Z going up and +Z going down.
	const Case cases[] = {
		{ Vector3(1, 0, 0), Vector3(0, 1, 0) },
		{ Vector3(0, 0, 1), Vector3(0, 1, 0) },
		{ Vector3(0, 1, 0), Vector3(0, 0, -1) },
		{ Vector3(0, -1, 0), Vector3(0, 0, 1) },
	};
	for (const Case &k : cases) {
		Ref<Curve3D> s;
		s.create_new();
		s->add_point(Vector3());
		s->add_point(k.direction * 3.0f);
		PoolVector3Array ups = s->get_baked_up_vectors();
		ASSERT_EQ(ups.size(), s->get_baked_points().size());
		for (int i = 0; i < ups.size(); i++) {
			EXPECT_TRUE(ups[i].is_equal_approx(k.up)) << i;
		}
	}
}

TEST_F(CurvePath, Curve3DTiltsAndUpLookup) {
	Ref<Curve3D> c;
	c.create_new();
	c->set_bake_interval(1.0f);
	c->add_point(Vector3(0, 0, 0), Vector3(), Vector3(2, 3, 0));
	c->add_point(Vector3(5.5f, 0, 2), Vector3(0, 0, -2));
	c->set_point_tilt(1, 1.0f);
	PoolRealArray tilts = c->get_baked_tilts();
	PoolVector3Array ups = c->get_baked_up_vectors();
	ASSERT_GT(tilts.size(), 3);
	// Only the second point is tilted, so the baked tilts must climb from the start to exactly 1
	// at the end.
	for (int i = 1; i < tilts.size(); i++) {
		EXPECT_GT(tilts[i], tilts[i - 1]);
	}
	EXPECT_EQ(tilts[tilts.size() - 1], 1.0f);
	EXPECT_EQ(ups[0], ups[1]);

	EXPECT_EQ(c->interpolate_baked_up_vector(0.0f), ups[0]);
	const Vector3 forward = (c->get_baked_points()[1] - c->get_baked_points()[0]).normalized();
	// The first point's tilt is 0, so asking for the tilt to be applied turns nothing at offset 0.
	EXPECT_TRUE(c->interpolate_baked_up_vector(0.0f, true).is_equal_approx(ups[0].rotated(forward, tilts[0])));
	// At the end the up vector has turned only by the short interval's share.
	const float length = c->get_baked_length();
	const int n = ups.size();
	// The interval is 1, so the remainder of the length is also the fraction used. Up vectors do
	// not rescale the short last interval as positions do: if the length were 7.3, the vector
	// would have turned only 0.3 of the way, while the position is already at the end.
	const float frac = std::fmod(length, 1.0f);
	const Vector3 a = ups[n - 2], b = ups[n - 1];
	// Two nearly parallel up vectors have no usable cross product, and normalising it would give
	// noise, so the path's direction stands in as the axis. The angle is then close to 0 anyway.
	const Vector3 axis = a.cross(b).length_squared() < 1e-10f ? forward : a.cross(b).normalized();
	const Vector3 expect = a.rotated(axis, frac * std::atan2(a.cross(b).length(), a.dot(b)));
	EXPECT_TRUE(c->interpolate_baked_up_vector(length).is_equal_approx(expect));
	EXPECT_EQ(c->interpolate_baked(length), c->get_baked_points()[n - 1]);
	EXPECT_EQ(c->interpolate_baked_tilt(length), 1.0f);
	EXPECT_EQ(c->interpolate_baked_tilt(NAN), tilts[0]);
	EXPECT_FALSE(std::isnan(c->interpolate_baked_up_vector(NAN).x));
}

TEST_F(CurvePath, Curve3DStoredForm) {
	Ref<Curve3D> c;
	c.create_new();
	c->add_point(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	c->add_point(Vector3(0, 0, 1));
	c->set_point_tilt(1, 0.25f);
	const Dictionary stored = c->_get_data();
	EXPECT_EQ(PoolVector3Array(stored.get("points")).size(), 6);
	EXPECT_EQ(PoolRealArray(stored.get("tilts")).size(), 2);

	Ref<Curve3D> d;
	d.create_new();
	// The curve starts with a point of its own, so that a refused load can be seen to leave
	// existing content alone.
	d->add_point(Vector3(9, 9, 9));
	Dictionary no_tilts;
	no_tilts["points"] = stored.get("points");
	// A duplicate, so that adding "tilts" to it cannot give no_tilts the key it must lack.
	Dictionary short_tilts = no_tilts.duplicate();
	// The key is there but empty, while the points describe two entries. A mismatch in number is
	// refused just like a missing key.
	short_tilts["tilts"] = PoolRealArray();
	{
		ReportCapture capture;
		d->_set_data(no_tilts);
		d->_set_data(short_tilts);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!p_data.has(\"tilts\")\" is true.");
	}
	ASSERT_EQ(d->get_point_count(), 1);
	EXPECT_EQ(d->get_point_position(0), Vector3(9, 9, 9));
	d->_set_data(stored);
	ASSERT_EQ(d->get_point_count(), 2);
	EXPECT_EQ(d->get_point_tilt(1), 0.25f);
	EXPECT_EQ(d->get_point_out(0), Vector3(7, 8, 9));
	EXPECT_EQ(d->tessellate().size(), c->tessellate().size());
}
