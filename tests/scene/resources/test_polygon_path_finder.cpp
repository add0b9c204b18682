/*
 * Checks a path finder that works on outlines given as corner points and pairs of corner indices.
 * setup links the corners that see each other; find_path then searches those links between two
 * free points, and the saved dictionary carries points, links, penalties and edges to another
 * finder. The tests build small outlines with known answers, and compare routes, reports and the
 * saved form before and after a call. That comparison shows whether a search or a refused load has
 * left the finder as it was.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/pool_arrays.h"
#include "scene/resources/polygon_path_finder.h"
#include "tests/test_utils.h"

namespace {

// Registers the class once, before the first test runs, so that create_new and the property access
// by name find it.
class PathFinderTestEnvironment : public ::testing::Environment {
public:
	void SetUp() override { ClassDB::register_class<PolygonPathFinder>(); }
};

// Initialising this constant adds the environment during program start, so no main of its own is
// needed. GoogleTest takes ownership of the object and deletes it.
const ::testing::Environment *const path_finder_environment =
		::testing::AddGlobalTestEnvironment(new PathFinderTestEnvironment);

Vector<Vector2> pts(std::initializer_list<Vector2> p_list) {
	Vector<Vector2> v;
	for (const Vector2 &p : p_list) {
		v.push_back(p);
	}
	return v;
}

// Dictionaries and pool arrays compare by identity; the saved form is compared by its
// text, which shows every key and element in order.
::testing::AssertionResult same(const Variant &p_a, const Variant &p_b) {
	if (String(p_a) == String(p_b)) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << String(p_a).utf8().get_data() << "\n  vs\n" << String(p_b).utf8().get_data();
}

Vector<int> ints(std::initializer_list<int> p_list) {
	Vector<int> v;
	for (int i : p_list) {
		v.push_back(i);
	}
	return v;
}

// Each two entries of p_connections are one edge, so { 0, 1, 1, 2 } joins corner 0 to 1 and 1 to
// 2. An outline is closed only if its last pair leads back to the first corner.
Ref<PolygonPathFinder> finder(const Vector<Vector2> &p_points, const Vector<int> &p_connections) {
	Ref<PolygonPathFinder> f;
	f.create_new();
	f->setup(p_points, p_connections);
	return f;
}

const Vector<Vector2> square = pts({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10) });
const Vector<int> ring4 = ints({ 0, 1, 1, 2, 2, 3, 3, 0 });

// Corners 4 to 7 form a second closed ring inside the first. No flag marks it as a hole: the area
// within both rings simply counts as outside.
Ref<PolygonPathFinder> square_with_hole() {
	return finder(pts({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10), Vector2(4, 4), Vector2(6, 4),
						  Vector2(6, 6), Vector2(4, 6) }),
			ints({ 0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4 }));
}

TEST(PolygonPathFinderTest, WithoutEdgesNothingIsInside) {
	Ref<PolygonPathFinder> f;
	f.create_new();
	EXPECT_EQ(f->find_path(Vector2(3, 4), Vector2(5, 6)), pts({ Vector2(), Vector2() }));
	EXPECT_FALSE(f->is_point_inside(Vector2()));
	// Starts after the calls above, so the count of one belongs to get_closest_point alone.
	ReportCapture capture;
	EXPECT_EQ(f->get_closest_point(Vector2(1, 1)), Vector2());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"closest_dist == 1e20\" is true. Returned: Vector2()");
	EXPECT_EQ(capture.last().function, "get_closest_point");
	// An empty finder's penalty range is below zero.
	EXPECT_EQ(f->get_point_penalty(0), 0.0f);
	// The point list holds two entries more than there are corners once setup has run. Here it is
	// still empty, so the upper bound is 0 - 2 = -2 and even index 0 is refused.
	EXPECT_EQ(capture.last().condition, "Index p_point = 0 is out of bounds (points.size() - 2 = -2).");
}

TEST(PolygonPathFinderTest, SquareLAndHoleOutlines) {
	Ref<PolygonPathFinder> sq = finder(square, ring4);
	EXPECT_EQ(sq->find_path(Vector2(1, 1), Vector2(9, 9)), pts({ Vector2(1, 1), Vector2(9, 9) }));
	EXPECT_EQ(sq->get_intersections(Vector2(5, 5), Vector2(15, 5)), pts({ Vector2(10, 5) }));
	EXPECT_TRUE(sq->is_point_inside(Vector2(5, 5)));
	EXPECT_FALSE(sq->is_point_inside(Vector2(15, 5)));
	EXPECT_EQ(sq->get_bounds(), Rect2(0, 0, 10, 10));
	// An end outside moves to the closest outline point.
	EXPECT_EQ(sq->find_path(Vector2(-5, 5), Vector2(5, 5)), pts({ Vector2(0, 5), Vector2(5, 5) }));
	EXPECT_EQ(sq->get_closest_point(Vector2(12, 3)), Vector2(10, 3));
	// Through a corner: once for each edge ending there.
	EXPECT_EQ(sq->get_intersections(Vector2(5, 5), Vector2(15, 15)).size(), 2);

	Ref<PolygonPathFinder> l = finder(pts({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 4), Vector2(4, 4), Vector2(4, 10),
											 Vector2(0, 10) }),
			ints({ 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0 }));
	// The straight line would pass (5, 5), which lies in the notch of the L, so the route has to
	// bend at the inner corner (4, 4).
	EXPECT_EQ(l->find_path(Vector2(8, 2), Vector2(2, 8)), pts({ Vector2(8, 2), Vector2(4, 4), Vector2(2, 8) }));

	Ref<PolygonPathFinder> hole = square_with_hole();
	EXPECT_FALSE(hole->is_point_inside(Vector2(5, 5)));
	// Both sides of the hole are equally long, so the checks do not say which one is taken. They
	// ask only that the route passes a corner at y = 4 and one at y = 6 on the same side.
	const Vector<Vector2> around = hole->find_path(Vector2(5, 1), Vector2(5, 9));
	ASSERT_EQ(around.size(), 4);
	EXPECT_EQ(around[0], Vector2(5, 1));
	EXPECT_EQ(around[3], Vector2(5, 9));
	EXPECT_EQ(around[1].y, 4.0f);
	EXPECT_EQ(around[2].y, 6.0f);
	EXPECT_EQ(around[1].x, around[2].x);
	// Point 5 is (6, 4), so its penalty makes the side at x = 4 the cheaper one. Moving the
	// penalty to point 4 sends the route along x = 6 instead.
	hole->set_point_penalty(5, 100);
	EXPECT_EQ(hole->get_point_penalty(5), 100.0f);
	EXPECT_EQ(hole->find_path(Vector2(5, 1), Vector2(5, 9)),
			pts({ Vector2(5, 1), Vector2(4, 4), Vector2(4, 6), Vector2(5, 9) }));
	hole->set_point_penalty(5, 0);
	hole->set_point_penalty(4, 100);
	EXPECT_EQ(hole->find_path(Vector2(5, 1), Vector2(5, 9)),
			pts({ Vector2(5, 1), Vector2(6, 4), Vector2(6, 6), Vector2(5, 9) }));
}

// The three outlines' routes are the shortest ones on their visibility graphs: the
// lengths come from path_finder_shortest.py (Dijkstra over corners and ends).
TEST(PolygonPathFinderTest, OutlineRoutesAreTheShortest) {
	const Ref<PolygonPathFinder> l_shape = finder(pts({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 4), Vector2(4, 4),
														   Vector2(4, 10), Vector2(0, 10) }),
			ints({ 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0 }));
	const Ref<PolygonPathFinder> hole = square_with_hole();
	const Ref<PolygonPathFinder> hole_penalised = square_with_hole();
	hole_penalised->set_point_penalty(5, 100);
	const struct {
		const char *name;
		Ref<PolygonPathFinder> f;
		Vector2 from;
		Vector2 to;
		int points;
		double shortest;
	} cases[] = {
		{ "square", finder(square, ring4), Vector2(1, 1), Vector2(9, 9), 2, 11.313708498984761 },
		{ "l_shape", l_shape, Vector2(8, 2), Vector2(2, 8), 3, 8.9442719099991592 },
		{ "hole", hole, Vector2(5, 1), Vector2(5, 9), 4, 8.3245553203367599 },
		// The penalty only picks between the two equally short sides of the hole.
		{ "hole, point 5 penalised", hole_penalised, Vector2(5, 1), Vector2(5, 9), 4, 8.3245553203367599 },
	};
	for (const auto &c : cases) {
		const Vector<Vector2> path = c.f->find_path(c.from, c.to);
		ASSERT_EQ(path.size(), c.points) << c.name;
		EXPECT_EQ(path[0], c.from) << c.name;
		EXPECT_EQ(path[path.size() - 1], c.to) << c.name;
		// Adds up the plain distances, without penalties. For the hole that is sqrt(10) + 2 +
		// sqrt(10) = 8.3246. The corners and ends are small whole numbers, which floats hold
		// exactly, so the tight tolerance is met.
		double length = 0;
		for (int i = 1; i < path.size(); i++) {
			length += std::hypot(double(path[i].x - path[i - 1].x), double(path[i].y - path[i - 1].y));
		}
		EXPECT_NEAR(length, c.shortest, 1e-9) << c.name;
	}
}

TEST(PolygonPathFinderTest, SearchesLeaveTheGraphAsSetupMadeIt) {
	Ref<PolygonPathFinder> hole = square_with_hole();
	const Dictionary before = hole->_get_data();
	hole->find_path(Vector2(5, 1), Vector2(5, 9));
	// Both ends lie outside here, so this covers a search whose ends are first moved to the
	// outline. Neither search may leave a link to its own ends behind.
	hole->find_path(Vector2(-3, -3), Vector2(20, 5));
	EXPECT_TRUE(same(hole->_get_data(), before));

	// Corner 0 sees 1 and 3 (its edges) and the hole corners 4, 5 and 7, not 6 (behind
	// the hole) nor 2 (the diagonal crosses the hole).
	const Array connections = before.get("connections");
	EXPECT_EQ(Vector<int>(Variant(connections[0])), ints({ 1, 3, 4, 5, 7 }));
}

TEST(PolygonPathFinderTest, DeadEndsPrintAndReturnNothing) {
	// Two separate rooms: nothing joins the start's corners to the goal's.
	Ref<PolygonPathFinder> rooms = finder(pts({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10),
												 Vector2(20, 0), Vector2(30, 0), Vector2(30, 10), Vector2(20, 10) }),
			ints({ 0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4 }));
	// Kept to show that a failed search cleans up just as a successful one does.
	const Dictionary before = rooms->_get_data();
	// GoogleTest allows one stdout capture at a time, so each has to be read back before the next
	// begins.
	testing::internal::CaptureStdout();
	const Vector<Vector2> none = rooms->find_path(Vector2(5, 5), Vector2(25, 5));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "open list empty\n");
	EXPECT_TRUE(none.empty());
	EXPECT_TRUE(same(rooms->_get_data(), before));

	// Penalties no cost can undercut leave no point to choose: the same dead end, with no
	// index -1 reached.
	Ref<PolygonPathFinder> hole = square_with_hole();
	// Penalises every corner, so no detour around the hole is left. A penalty of 100, as used in
	// the tests above, only changes the choice of corner; this one stops the search.
	for (int i = 0; i < 8; i++) {
		hole->set_point_penalty(i, 1e30f);
	}
	testing::internal::CaptureStdout();
	EXPECT_TRUE(hole->find_path(Vector2(5, 1), Vector2(5, 9)).empty());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "open list empty\n");
}

TEST(PolygonPathFinderTest, SetupAndPenaltyChecks) {
	Ref<PolygonPathFinder> f = finder(square, ring4);
	const Dictionary before = f->_get_data();
	ReportCapture capture;
	// Three indices cannot form pairs. This is checked before anything is stored, so the square
	// stays as it was.
	f->setup(pts({ Vector2(1, 1), Vector2(2, 2) }), ints({ 0, 1, 1 }));
	EXPECT_EQ(capture.last().condition, "Condition \"p_connections.size() & 1\" is true.");
	EXPECT_EQ(capture.last().function, "setup");
	EXPECT_TRUE(same(f->_get_data(), before));

	// The pair 0, 1 is valid and is stored before 0, 5 fails. Unlike the odd count above, this
	// replaces the old outline and leaves the new one half built.
	f->setup(pts({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }), ints({ 0, 1, 0, 5 }));
	EXPECT_EQ(capture.last().condition, "Index e.points[1] = 5 is out of bounds (point_count = 3).");
	// Points and the edges before the bad pair stay; no visibility links.
	const Dictionary partial = f->_get_data();
	EXPECT_EQ(Vector<int>(Variant(partial.get("segments"))), ints({ 0, 1 }));
	EXPECT_EQ(PoolVector2Array(partial.get("points")).size(), 3);
	f->setup(pts({ Vector2(0, 0), Vector2(10, 0), Vector2(0, 10) }), ints({ -1, 1 }));
	EXPECT_EQ(capture.last().condition, "Index e.points[0] = -1 is out of bounds (point_count = 3).");

	Ref<PolygonPathFinder> g = finder(square, ring4);
	capture.reports.clear();
	g->set_point_penalty(4, 7);
	// The four corners have indices 0 to 3, so 4 is the first one refused, although the list
	// itself is longer. The getter reports in the same way and returns 0.
	EXPECT_EQ(capture.last().condition, "Index p_point = 4 is out of bounds (points.size() - 2 = 4).");
	EXPECT_EQ(capture.last().function, "set_point_penalty");
	EXPECT_EQ(g->get_point_penalty(-1), 0.0f);
	EXPECT_EQ(capture.last().condition, "Index p_point = -1 is out of bounds (points.size() - 2 = 4).");
	EXPECT_EQ(capture.count(), 2u);
}

TEST(PolygonPathFinderTest, DataRoundTrip) {
	Ref<PolygonPathFinder> hole = square_with_hole();
	hole->set_point_penalty(5, 100);
	const Dictionary d = hole->_get_data();
	const Array keys = d.keys();
	ASSERT_EQ(keys.size(), 5);
	const char *const order[] = { "bounds", "points", "penalties", "connections", "segments" };
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(String(keys[i]), order[i]);
	}
	// An edge is saved with its smaller index first and the list is sorted, so 3, 0 from the setup
	// comes out as 0, 3, right after 0, 1. The direction in which an edge was given is lost.
	EXPECT_EQ(Vector<int>(Variant(d.get("segments"))), ints({ 0, 1, 0, 3, 1, 2, 2, 3, 4, 5, 4, 7, 5, 6, 6, 7 }));

	Ref<PolygonPathFinder> loaded;
	loaded.create_new();
	// Fills the new finder without a call to setup. The links come from the dictionary, so the
	// route below has to match the original's, penalty included.
	loaded->_set_data(d);
	EXPECT_TRUE(same(loaded->_get_data(), d));
	EXPECT_EQ(loaded->get_point_penalty(5), 100.0f);
	EXPECT_EQ(loaded->find_path(Vector2(5, 1), Vector2(5, 9)), hole->find_path(Vector2(5, 1), Vector2(5, 9)));
	// The loaded finder has an outside point of its own, beyond the bounds.
	EXPECT_TRUE(loaded->is_point_inside(Vector2(1, 1)));
	EXPECT_FALSE(loaded->is_point_inside(Vector2(5, 5)));
	EXPECT_FALSE(loaded->is_point_inside(Vector2(-1, 5)));

	// Through the property, as a resource file would.
	Ref<PolygonPathFinder> via_property;
	via_property.create_new();
	via_property->set("data", d);
	EXPECT_TRUE(same(via_property->get("data"), Variant(d)));
}

TEST(PolygonPathFinderTest, LoadingChecksEveryIndexFirstAndReplacesTheOutline) {
	Ref<PolygonPathFinder> sq = finder(square, ring4);
	const Dictionary good = sq->_get_data();
	// A finder with eight corners, while the data to load has four. Any part of a refused load
	// that got through would show in the comparison with before.
	Ref<PolygonPathFinder> f = square_with_hole();
	const Dictionary before = f->_get_data();
	ReportCapture capture;

	// Four of the five saved keys are covered here; penalties is not in the list.
	const char *const keys[] = { "points", "connections", "segments", "bounds" };
	for (const char *key : keys) {
		Dictionary missing = good.duplicate();
		missing.erase(key);
		f->_set_data(missing);
		EXPECT_EQ(capture.last().condition, std::string("Condition \"!p_data.has(\"") + key + "\")\" is true.");
		EXPECT_TRUE(same(f->_get_data(), before));
	}

	Dictionary mismatched = good.duplicate();
	Array short_connections = good.get("connections");
	// Arrays are shared by reference and the dictionary copy above is a shallow one, so shortening
	// the list without its own copy would also change good.
	short_connections = short_connections.duplicate();
	short_connections.pop_back();
	mismatched["connections"] = short_connections;
	f->_set_data(mismatched);
	EXPECT_EQ(capture.last().condition, "Condition \"c.size() != p.size()\" is true.");
	EXPECT_TRUE(same(f->_get_data(), before));

	// Indices naming corners that do not exist: refused whole.
	Dictionary bad_connection = good.duplicate(true);
	Array connections = bad_connection.get("connections");
	PoolIntArray list;
	list.push_back(1);
	// The first index, 1, is valid and only the second is not, so the check has to go through the
	// whole list and not just its first entry.
	list.push_back(9);
	connections[0] = list;
	f->_set_data(bad_connection);
	EXPECT_EQ(capture.last().condition, "Index connection = 9 is out of bounds (point_count = 4).");
	EXPECT_TRUE(same(f->_get_data(), before));

	Dictionary bad_segment = good.duplicate(true);
	PoolIntArray segs;
	segs.push_back(0);
	segs.push_back(-3);
	bad_segment["segments"] = segs;
	f->_set_data(bad_segment);
	EXPECT_EQ(capture.last().condition, "Index segment_point = -3 is out of bounds (point_count = 4).");
	EXPECT_TRUE(same(f->_get_data(), before));
	// The route still goes around the hole, so the finder works after the refused loads and not
	// only its saved form is intact.
	EXPECT_EQ(f->find_path(Vector2(5, 1), Vector2(5, 9)).size(), 4);

	// An odd segment list: the points load, no edges.
	Dictionary odd = good.duplicate(true);
	PoolIntArray three;
	three.push_back(0);
	three.push_back(1);
	three.push_back(2);
	odd["segments"] = three;
	// This failure comes after the points are stored: the finder ends with the square's four
	// corners and no edges, and the hole outline is gone.
	f->_set_data(odd);
	EXPECT_EQ(capture.last().condition, "Condition \"sc & 1\" is true.");
	EXPECT_EQ(PoolVector2Array(f->_get_data().get("points")).size(), 4);
	EXPECT_EQ(PoolIntArray(f->_get_data().get("segments")).size(), 0);

	// A good load replaces the hole outline entirely.
	f->_set_data(good);
	EXPECT_TRUE(same(f->_get_data(), good));
	// The point (5, 5) lay in the hole before. That it is inside now shows that no edge of the old
	// outline is left.
	EXPECT_TRUE(f->is_point_inside(Vector2(5, 5)));
	EXPECT_EQ(f->find_path(Vector2(1, 1), Vector2(9, 9)), pts({ Vector2(1, 1), Vector2(9, 9) }));
}

} // namespace
