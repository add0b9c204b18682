#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/contact_collector_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/core/math/math_test_helpers.h"
#include "tests/test_utils.h"

namespace {

struct Recorder {
	std::vector<std::pair<Vector2, Vector2>> pairs;
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		static_cast<Recorder *>(p_userdata)->pairs.push_back({ p_a, p_b });
	}
};

PoolVector<Vector2> points_of(std::initializer_list<Vector2> p_points) {
	PoolVector<Vector2> arr;
	for (const Vector2 &p : p_points) {
		arr.push_back(p);
	}
	return arr;
}

Transform2D at(real_t p_x, real_t p_y) {
	return Transform2D(1, 0, 0, 1, p_x, p_y);
}

TEST(CollisionSolver2DDispatch, RefusalsAndTables) {
	LineShape2DSW line;
	Array line_data;
	line_data.push_back(Vector2(0, -1));
	line_data.push_back(0.0);
	line.set_data(line_data);
	ConcavePolygonShape2DSW concave;
	concave.set_data(points_of({ Vector2(0, 0), Vector2(1, 0) }));
	CircleShape2DSW circle;
	circle.set_data(1.0);
	RayShape2DSW ray;

	struct Case {
		const Shape2DSW *a;
		const Shape2DSW *b;
		const char *condition;
	};
	const Case cases[] = {
		{ &line, &circle, "Condition \"type_A == Physics2DServer::SHAPE_LINE\" is true. Returned: false" },
		{ &concave, &circle, "Condition \"p_shape_A->is_concave()\" is true. Returned: false" },
		{ &circle, &line, "Condition \"type_B == Physics2DServer::SHAPE_LINE\" is true. Returned: false" },
		{ &circle, &concave, "Condition \"p_shape_B->is_concave()\" is true. Returned: false" },
		// A ray never belongs to the tables.
		{ &ray, &circle, "Condition \"!collision_func\" is true. Returned: false" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		EXPECT_FALSE(sat_2d_calculate_penetration(c.a, Transform2D(), Vector2(), c.b, Transform2D(), Vector2(), nullptr, nullptr));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.condition);
	}

	// Fifteen cells a table, the same in all eight, every routine its own instance.
	std::vector<CollisionFunc2D> seen;
	for (int t = 0; t < 8; t++) {
		int filled = 0;
		for (int a = 0; a <= 8; a++) {
			for (int b = 0; b <= 8; b++) {
				CollisionFunc2D f = sat_2d_get_collision_func(t, a, b);
				bool expected = a >= 2 && b >= 2 && a <= 6 && b <= 6 && a <= b;
				EXPECT_EQ(f != nullptr, expected) << t << " " << a << " " << b;
				if (f) {
					filled++;
					seen.push_back(f);
				}
			}
		}
		EXPECT_EQ(filled, 15);
	}
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 120);

	struct Table {
		real_t margin_A, margin_B;
		Vector2 motion_A, motion_B;
		int table;
	};
	const Table tables[] = {
		{ 0, 0, Vector2(), Vector2(), 0 },
		{ 0, 0, Vector2(0, -0.0f), Vector2(-0.0f, 0), 0 }, // −0.0 is zero
		{ 0, 0, Vector2(1, 0), Vector2(), 1 },
		{ 0, 0, Vector2(), Vector2(0, NAN), 2 }, // NaN is motion
		{ 0, 0, Vector2(1, 0), Vector2(0, 1), 3 },
		{ 0.5, 0, Vector2(), Vector2(), 4 },
		{ 0, -1, Vector2(2, 0), Vector2(), 5 },
		{ 1, 1, Vector2(), Vector2(0, 1e-30f), 6 },
		{ 1, 0, Vector2(1, 1), Vector2(1, 1), 7 },
		{ -0.0f, -0.0f, Vector2(-0.0f, -0.0f), Vector2(), 0 }, // −0.0 margins are none
		{ NAN, 0, Vector2(), Vector2(), 4 }, // a NaN margin is a margin
		{ 0, 1e-45f, Vector2(1e-45f, 0), Vector2(), 5 }, // subnormals are non-zero
		{ -INFINITY, 0, Vector2(), Vector2(INFINITY, -0.0f), 6 },
	};
	for (const Table &t : tables) {
		EXPECT_EQ(sat_2d_table_index(t.margin_A, t.margin_B, t.motion_A, t.motion_B), t.table);
	}
}

TEST(CollisionSolver2DDispatch, ContactGenerators) {
	Recorder rec;
	ContactCollector2D collector;
	collector.callback = Recorder::callback;
	collector.userdata = &rec;

	// Two parallel edges that overlap by half their length, A above B (y down) pressed
	// 0.5 into it; the normal points from B to A. The two inner end points are reported.
	collector.normal = Vector2(0, -1);
	const Vector2 edge_A[2] = { Vector2(0, 0.5), Vector2(4, 0.5) };
	const Vector2 edge_B[2] = { Vector2(2, 0), Vector2(6, 0) };
	_generate_contacts_from_supports(edge_A, 2, edge_B, 2, &collector);
	// In key order along (n.y, −n.x) = (−1, 0): the larger x first.
	ASSERT_EQ(rec.pairs.size(), 2u);
	EXPECT_EQ(rec.pairs[0].first, Vector2(4, 0.5));
	EXPECT_EQ(rec.pairs[0].second, Vector2(4, 0));
	EXPECT_EQ(rec.pairs[1].first, Vector2(2, 0.5));
	EXPECT_EQ(rec.pairs[1].second, Vector2(2, 0));

	// Less than 0.00001 deep: nothing.
	rec.pairs.clear();
	const Vector2 shallow_A[2] = { Vector2(0, 0.000005f), Vector2(4, 0.000005f) };
	_generate_contacts_from_supports(shallow_A, 2, edge_B, 2, &collector);
	EXPECT_EQ(rec.pairs.size(), 0u);

	// A point against an edge: the foot on the edge's line, not clamped.
	rec.pairs.clear();
	const Vector2 point[1] = { Vector2(9, 1) };
	_generate_contacts_from_supports(point, 1, edge_B, 2, &collector);
	ASSERT_EQ(rec.pairs.size(), 1u);
	EXPECT_EQ(rec.pairs[0].first, Vector2(9, 1));
	EXPECT_EQ(rec.pairs[0].second, Vector2(9, 0));

	// A degenerate edge gives its point.
	rec.pairs.clear();
	const Vector2 degenerate[2] = { Vector2(3, 3), Vector2(3, 3) };
	_generate_contacts_from_supports(point, 1, degenerate, 2, &collector);
	ASSERT_EQ(rec.pairs.size(), 1u);
	EXPECT_EQ(rec.pairs[0].second, Vector2(3, 3));

	// Two points against one: exchanged inside, reported in the caller's order.
	rec.pairs.clear();
	_generate_contacts_from_supports(edge_B, 2, point, 1, &collector);
	ASSERT_EQ(rec.pairs.size(), 1u);
	EXPECT_EQ(rec.pairs[0].first, Vector2(9, 0));
	EXPECT_EQ(rec.pairs[0].second, Vector2(9, 1));
	EXPECT_TRUE(collector.swap); // the collector records the exchange

	rec.pairs.clear();
	ContactCollector2D plain;
	plain.callback = Recorder::callback;
	plain.userdata = &rec;
	_generate_contacts_from_supports(point, 0, edge_B, 2, &plain);
	EXPECT_EQ(rec.pairs.size(), 0u);
}

TEST(CollisionSolver2DPaths, LineRayAndConcave) {
	LineShape2DSW floor_line;
	Array line_data;
	line_data.push_back(Vector2(0, -1)); // inside is below y = 0 (y down: the ground)
	line_data.push_back(0.0);
	floor_line.set_data(line_data);
	CircleShape2DSW circle;
	circle.set_data(1.0);

	// Circle first: swapped inside, reported as (point on the circle, point on the line).
	Recorder rec;
	EXPECT_TRUE(CollisionSolver2DSW::solve(&circle, at(0, -0.5), Vector2(), &floor_line, Transform2D(), Vector2(),
			Recorder::callback, &rec));
	ASSERT_EQ(rec.pairs.size(), 1u);
	EXPECT_TRUE(rec.pairs[0].first.is_equal_approx(Vector2(0, 0.5)));
	EXPECT_TRUE(rec.pairs[0].second.is_equal_approx(Vector2(0, 0)));
	EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, at(0, -2), Vector2(), &floor_line, Transform2D(), Vector2(), nullptr,
			nullptr));
	EXPECT_FALSE(CollisionSolver2DSW::solve(&floor_line, Transform2D(), Vector2(), &floor_line, Transform2D(), Vector2(),
			nullptr, nullptr));

	// A ray of length 2 down (+y) from (0, −3) onto a rectangle whose top is at y = 0.
	RayShape2DSW ray;
	Dictionary d;
	d["length"] = 2.0;
	ray.set_data(d);
	RectangleShape2DSW box;
	box.set_data(Vector2(1, 1));
	Vector2 sep;
	EXPECT_FALSE(CollisionSolver2DSW::solve(&ray, at(0, -3), Vector2(), &box, at(0, 1), Vector2(), nullptr, nullptr, &sep));
	EXPECT_EQ(sep, Vector2(0, 1)); // a miss stores the ray's direction
	// Motion backwards does not lengthen it; forwards does.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&ray, at(0, -3), Vector2(0, -5), &box, at(0, 1), Vector2(), nullptr, nullptr));
	rec.pairs.clear();
	EXPECT_TRUE(CollisionSolver2DSW::solve(&box, at(0, 1), Vector2(), &ray, at(0, -3), Vector2(0, 2), Recorder::callback, &rec));
	ASSERT_EQ(rec.pairs.size(), 1u);
	// Box first: (point on the box, ray tip).
	EXPECT_TRUE(rec.pairs[0].first.is_equal_approx(Vector2(0, 0)));
	EXPECT_TRUE(rec.pairs[0].second.is_equal_approx(Vector2(0, 1)));

	// Slipping on a 45-degree slope: the second point lies along the slope's normal from
	// the tip, as far as the tip is from the hit.
	RayShape2DSW slipping;
	Dictionary sd;
	sd["length"] = 4.0;
	sd["slips_on_slope"] = true;
	slipping.set_data(sd);
	SegmentShape2DSW slope;
	slope.set_data(Rect2(-5, 5, 5, -5)); // y = −x
	rec.pairs.clear();
	EXPECT_TRUE(CollisionSolver2DSW::solve(&slipping, at(1, -3), Vector2(), &slope, Transform2D(), Vector2(), Recorder::callback,
			&rec));
	ASSERT_EQ(rec.pairs.size(), 1u);
	Vector2 tip(1, 1);
	Vector2 hit(1, -1);
	EXPECT_TRUE(rec.pairs[0].first.is_equal_approx(tip));
	Vector2 slid = rec.pairs[0].second - tip;
	EXPECT_NEAR(slid.length(), (hit - tip).length(), 1e-4);
	EXPECT_NEAR(Math::abs(slid.normalized().dot(Vector2(1, 1).normalized())), 1, 1e-4);

	// Two concave shapes answer false without a word.
	ConcavePolygonShape2DSW walls;
	walls.set_data(points_of({ Vector2(-10, 0), Vector2(10, 0), Vector2(-10, 4), Vector2(10, 4) }));
	{
		ReportCapture capture;
		EXPECT_FALSE(CollisionSolver2DSW::solve(&walls, Transform2D(), Vector2(), &walls, Transform2D(), Vector2(), nullptr,
				nullptr));
		EXPECT_EQ(capture.count(), 0u);
	}

	// Every touching segment reports its own contacts; a yes-or-no question stops early.
	RectangleShape2DSW tall;
	tall.set_data(Vector2(1, 3));
	rec.pairs.clear();
	EXPECT_TRUE(CollisionSolver2DSW::solve(&tall, at(0, 2), Vector2(), &walls, Transform2D(), Vector2(), Recorder::callback,
			&rec));
	bool top = false, bottom = false;
	for (const auto &p : rec.pairs) {
		top = top || Math::abs(p.second.y) < 1e-4;
		bottom = bottom || Math::abs(p.second.y - 4) < 1e-4;
	}
	EXPECT_TRUE(top && bottom);
	// Reported in the caller's order whichever shape comes first.
	rec.pairs.clear();
	EXPECT_TRUE(CollisionSolver2DSW::solve(&walls, Transform2D(), Vector2(), &tall, at(0, 2), Vector2(), Recorder::callback,
			&rec));
	ASSERT_FALSE(rec.pairs.empty());
	for (const auto &p : rec.pairs) {
		EXPECT_TRUE(Math::abs(p.first.y) < 1e-4 || Math::abs(p.first.y - 4) < 1e-4) << p.first;
	}
}

TEST(CollisionSolver2DPaths, ConcaveCullCoversThePath) {
	// A convex square moving through a wall it does not touch at its start.
	ConvexPolygonShape2DSW square;
	square.set_data(points_of({ Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1) }));
	ConcavePolygonShape2DSW wall;
	wall.set_data(points_of({ Vector2(10, -5), Vector2(10, 5) }));
	EXPECT_FALSE(CollisionSolver2DSW::solve(&square, Transform2D(), Vector2(), &wall, Transform2D(), Vector2(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&square, Transform2D(), Vector2(20, 0), &wall, Transform2D(), Vector2(), nullptr,
			nullptr));
	// Moving away: still apart.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&square, Transform2D(), Vector2(-20, 0), &wall, Transform2D(), Vector2(), nullptr,
			nullptr));
	// The margin widens the cull as well: 0.5 short of the wall with a margin of 1.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&square, at(8.5, 0), Vector2(), &wall, Transform2D(), Vector2(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&square, at(8.5, 0), Vector2(), &wall, Transform2D(), Vector2(), nullptr, nullptr,
			nullptr, 1.0));
	// The concave shape's own placement counts.
	EXPECT_TRUE(CollisionSolver2DSW::solve(&square, Transform2D(), Vector2(), &wall, at(-10, 0), Vector2(), nullptr, nullptr));
}

TEST(CollisionSolver2DPaths, ContractOfTheRoutines) {
	CircleShape2DSW circle;
	circle.set_data(1.0);
	RectangleShape2DSW box;
	box.set_data(Vector2(1, 1));

	// Apart: the separating axis is stored, and a stored one is tested first.
	Vector2 sep;
	EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, at(5, 0), Vector2(), &box, Transform2D(), Vector2(), nullptr, nullptr, &sep));
	ASSERT_NE(sep, Vector2());
	real_t ca, cb, ba, bb;
	circle.project_range(sep, at(5, 0), ca, cb);
	box.project_range(sep, Transform2D(), ba, bb);
	EXPECT_TRUE(cb < ba || bb < ca);

	// Touching with a callback: contacts in the caller's order, the store reset.
	Recorder rec;
	EXPECT_TRUE(CollisionSolver2DSW::solve(&circle, at(1.5, 0), Vector2(), &box, Transform2D(), Vector2(), Recorder::callback,
			&rec, &sep));
	EXPECT_EQ(sep, Vector2());
	ASSERT_EQ(rec.pairs.size(), 1u);
	EXPECT_TRUE(rec.pairs[0].first.is_equal_approx(Vector2(0.5, 0))) << rec.pairs[0].first;
	EXPECT_TRUE(rec.pairs[0].second.is_equal_approx(Vector2(1, 0))) << rec.pairs[0].second;
	rec.pairs.clear();
	EXPECT_TRUE(CollisionSolver2DSW::solve(&box, Transform2D(), Vector2(), &circle, at(1.5, 0), Vector2(), Recorder::callback,
			&rec));
	ASSERT_EQ(rec.pairs.size(), 1u);
	EXPECT_TRUE(rec.pairs[0].first.is_equal_approx(Vector2(1, 0)));
	EXPECT_TRUE(rec.pairs[0].second.is_equal_approx(Vector2(0.5, 0)));

	// A margin reaches across a gap it covers; a cast across one it crosses.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, at(2.5, 0), Vector2(), &box, Transform2D(), Vector2(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&circle, at(2.5, 0), Vector2(), &box, Transform2D(), Vector2(), nullptr, nullptr,
			nullptr, 0.6));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&circle, at(6, 0), Vector2(-5, 0), &box, Transform2D(), Vector2(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolver2DSW::solve(&circle, at(6, 0), Vector2(), &box, Transform2D(), Vector2(5, 0), nullptr, nullptr));
	// Corners: a circle off the box's corner is apart though both axes overlap.
	EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, at(1.8, 1.8), Vector2(), &box, Transform2D(), Vector2(), nullptr, nullptr));

	// Placements or motions that cannot be compared touch nothing, whichever table runs.
	Vector2 nan_sep;
	EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, at(NAN, 0), Vector2(), &box, Transform2D(), Vector2(), nullptr, nullptr,
			&nan_sep));
	EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, at(0.5, 0), Vector2(NAN, 0), &box, Transform2D(), Vector2(), nullptr,
			nullptr));
	CircleShape2DSW nan_circle;
	nan_circle.set_data(NAN);
	EXPECT_FALSE(CollisionSolver2DSW::solve(&nan_circle, Transform2D(), Vector2(), &box, Transform2D(), Vector2(), nullptr,
			nullptr, nullptr, 1.0));

	// An outline never set touches nothing.
	ConvexPolygonShape2DSW empty;
	EXPECT_FALSE(CollisionSolver2DSW::solve(&empty, Transform2D(), Vector2(), &box, Transform2D(), Vector2(), nullptr, nullptr));
}

TEST(CollisionSolver2DCollector, KeepsTheDeepestPairs) {
	Vector2 storage[4];
	ContactCollector c;
	c.pairs = storage;

	// Capacity 0 ignores every call.
	collect_contact_pair(Vector2(0, 1), Vector2(), &c);
	EXPECT_EQ(c.amount, 0);
	EXPECT_EQ(c.passed, 0);

	c.max_pairs = 1;
	collect_contact_pair(Vector2(0, 1), Vector2(), &c);
	collect_contact_pair(Vector2(0, 2), Vector2(), &c); // deeper: replaces
	collect_contact_pair(Vector2(0, 0.5), Vector2(), &c); // shallower: dropped
	EXPECT_EQ(c.amount, 1);
	EXPECT_EQ(c.passed, 2);
	EXPECT_EQ(storage[0], Vector2(0, 2));
	collect_contact_pair(Vector2(2, 0), Vector2(), &c); // as far apart: replaces
	EXPECT_EQ(storage[0], Vector2(2, 0));
	EXPECT_EQ(c.passed, 3);

	// Full with a tie for the closest: the first index gives way.
	ContactCollector two;
	two.pairs = storage;
	two.max_pairs = 2;
	collect_contact_pair(Vector2(0, 1), Vector2(), &two);
	collect_contact_pair(Vector2(1, 0), Vector2(), &two);
	collect_contact_pair(Vector2(0, 3), Vector2(), &two);
	EXPECT_EQ(storage[0], Vector2(0, 3));
	EXPECT_EQ(storage[2], Vector2(1, 0));

	struct Case {
		Vector2 a;
		real_t depth;
		bool stored;
		int invalid;
	};
	const Case cases[] = {
		{ Vector2(0, 0.6), 0.5, false, 1 }, // beyond the depth
		{ Vector2(0, -0.3), 0.5, false, 1 }, // against the direction
		{ Vector2(0, 0.3), 0.5, true, 0 },
		{ Vector2(), 0.5, true, 0 }, // coincident points pass
		{ Vector2(0, -0.3), 1e21, false, 0 }, // no depth limit: rejected, not counted
		{ Vector2(), 1e21, true, 0 },
		{ Vector2(0, 50), 1e21, true, 0 },
	};
	for (const Case &k : cases) {
		ContactCollector f;
		f.pairs = storage;
		f.max_pairs = 2;
		f.valid_dir = Vector2(0, 1);
		f.valid_depth = k.depth;
		collect_contact_pair(k.a, Vector2(), &f);
		EXPECT_EQ(f.amount, k.stored ? 1 : 0) << k.a << " " << k.depth;
		EXPECT_EQ(f.invalid_by_dir, k.invalid) << k.a << " " << k.depth;
	}
}

} // namespace
