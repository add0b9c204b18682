// Navigation polygons (outline classification, partition, shared vertices), the
// Navigation2D graph (grid matching, waiting edges, ids, paths, closest points) and
// the polygon instance node that registers its polygon with it.

#include <cmath>

#include <gtest/gtest.h>

#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/2d/navigation_polygon_instance.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/test_utils.h"

namespace {

PoolVector2Array loop(std::initializer_list<Vector2> p_points) {
	PoolVector2Array out;
	for (const Vector2 &p : p_points) {
		out.push_back(p);
	}
	return out;
}

// Walks the corners so that shoelace() gives a positive area when x0 < x1 and y0 < y1. The
// vertical edge shared by two such neighbours is then walked in opposite directions.
PoolVector2Array rect(float p_x0, float p_y0, float p_x1, float p_y1) {
	return loop({ Vector2(p_x0, p_y0), Vector2(p_x1, p_y0), Vector2(p_x1, p_y1), Vector2(p_x0, p_y1) });
}

// One resource polygon over the given points, in their order.
Ref<NavigationPolygon> single(const PoolVector2Array &p_points) {
	Ref<NavigationPolygon> np;
	np.create_new();
	np->set_vertices(p_points);
	PoolIntArray indices;
	for (int i = 0; i < p_points.size(); i++) {
		indices.push_back(i);
	}
	np->add_polygon(indices);
	return np;
}

std::vector<Vector2> to_std(const PoolVector2Array &p_path) {
	std::vector<Vector2> out;
	for (int i = 0; i < p_path.size(); i++) {
		out.push_back(p_path[i]);
	}
	return out;
}

// Signed area: half the sum of the cross products of successive corners, with the modulo closing
// the loop. rect(0, 0, 10, 10) gives (0 + 100 + 100 + 0) / 2 = 100, and the same corners in
// reverse give -100. The float coordinates are widened before they are multiplied, so rounding
// stays far below the tolerances used. No indices give 0.
double shoelace(const PoolVector2Array &p_points, const PoolIntArray &p_indices) {
	double sum = 0;
	for (int i = 0; i < p_indices.size(); i++) {
		const Vector2 a = p_points[p_indices[i]];
		const Vector2 b = p_points[p_indices[(i + 1) % p_indices.size()]];
		sum += double(a.x) * b.y - double(a.y) * b.x;
	}
	return sum * 0.5;
}

// Counts the signals of a resource. Connections name their target method by string, so the
// receiver has to be a registered Object with on_changed bound under the very name passed to
// connect().
class NavigationPolygonChangeLog : public Object {
	ZARVO_CLASS(NavigationPolygonChangeLog, Object);

protected:
	static void register_methods() { ClassDB::bind_method("on_changed", &NavigationPolygonChangeLog::on_changed); }

public:
	int changes = 0;
	void on_changed() { changes++; }
};

class Navigation2DTest : public CanvasGeometryFixture {
protected:
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("NavigationPolygonChangeLog")) {
			ClassDB::register_class<NavigationPolygonChangeLog>();
		}
	}
	Navigation2D *nav = nullptr;
	void SetUp() override {
		// The base set-up comes first because root, to which the navigation is added, belongs to
		// the base fixture. Every test thus starts with a Navigation2D of its own, with no
		// polygons and ids not yet handed out.
		CanvasGeometryFixture::SetUp();
		nav = make_node<Navigation2D>("nav");
		root->add_child(nav);
	}
};

TEST_F(Navigation2DTest, OutlinesBecomeCounterClockwiseConvexPieces) {
	Ref<NavigationPolygon> np;
	np.create_new();
	NavigationPolygonChangeLog *log = new_object<NavigationPolygonChangeLog>();
	np->connect("changed", log, "on_changed");
	// Two points enclose no area. The call still succeeds with an empty result, and the one signal
	// counted covers both add_outline() and the rebuild, since the log was connected before
	// either.
	np->add_outline(loop({ Vector2(0, 0) , Vector2(1, 1) }));
	np->make_polygons_from_outlines();
	EXPECT_EQ(np->get_polygon_count(), 0);
	EXPECT_EQ(np->get_vertices().size(), 0);
	EXPECT_EQ(log->changes, 1);

	np->clear_outlines();
	// In this order the signed area is -100. The piece comes back as 0, 1, 2, 3 with a positive
	// area, so it is the vertex list that was written in the turned order, numbered as the corners
	// were met.
	np->add_outline(loop({ Vector2(0, 0), Vector2(0, 10), Vector2(10, 10), Vector2(10, 0) })); // Clockwise.
	np->make_polygons_from_outlines();
	ASSERT_EQ(np->get_polygon_count(), 1);
	const PoolIntArray square = np->get_polygon(0);
	ASSERT_EQ(square.size(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(square[i], i);
	}
	EXPECT_GT(shoelace(np->get_vertices(), square), 0);
	free_object(log);
}

TEST_F(Navigation2DTest, FailedPartitionKeepsTheOldPolygons) {
	Ref<NavigationPolygon> np;
	np.create_new();
	// Gives the resource a state that can be told from an empty one: four vertices and one
	// triangle.
	np->set_vertices(rect(0, 0, 1, 1));
	PoolIntArray old;
	old.push_back(0);
	old.push_back(1);
	old.push_back(2);
	np->add_polygon(old);
	NavigationPolygonChangeLog *log = new_object<NavigationPolygonChangeLog>();
	np->connect("changed", log, "on_changed");
	// The second outline starts inside the first, so it is taken as a hole, but it
	// reaches out past the first: no outer vertex lies beyond its rightmost point.
	np->add_outline(rect(0, 0, 10, 10));
	// Only its first point, (5, 5), lies where the hole test looks; the right side at x = 20 is 10
	// units beyond the outer square.
	np->add_outline(loop({ Vector2(5, 5), Vector2(20, 5), Vector2(20, 8), Vector2(5, 8) }));
	ReportCapture capture;
	np->make_polygons_from_outlines();
	ASSERT_EQ(capture.count(), 1u);
	// The text may arrive in either field of the report, so the condition is compared when there
	// is no message.
	EXPECT_EQ(capture.last().message.empty() ? capture.last().condition : capture.last().message,
			"NavigationPolygon: Convex partition failed!");
	// The rebuild must commit everything or nothing: the four vertices, the triangle and the
	// silence of the signal all show that nothing was replaced before the partition was known to
	// work.
	EXPECT_EQ(np->get_vertices().size(), 4);
	EXPECT_EQ(np->get_polygon_count(), 1);
	EXPECT_EQ(log->changes, 0);
	free_object(log);
}

// Whether an outline is solid depends on how many others contain it: the 100 square lies in none
// and is solid, the 60 square in one and is a hole, the 20 square in two and is solid again.
TEST_F(Navigation2DTest, HolesAlternateWithDepthAndPiecesCoverTheRest) {
	Ref<NavigationPolygon> np;
	np.create_new();
	// Given inner first: each outline is tested against all the others.
	np->add_outline(rect(40, 40, 60, 60));
	np->add_outline(rect(20, 20, 80, 80));
	np->add_outline(rect(0, 0, 100, 100));
	np->make_polygons_from_outlines();
	// A ring cannot be a single convex piece, so more than one polygon has to come out.
	ASSERT_GT(np->get_polygon_count(), 1);
	double area = 0;
	for (int i = 0; i < np->get_polygon_count(); i++) {
		const double a = shoelace(np->get_vertices(), np->get_polygon(i));
		// Checked for each piece, because a piece wound the wrong way would otherwise subtract
		// from the total and could hide an overlap. The sum should be 6800.
		EXPECT_GT(a, 0);
		area += a;
	}
	// The outer square less the ring's hole plus the island inside it.
	EXPECT_NEAR(area, 10000.0 - 3600.0 + 400.0, 1e-3);

	// Every point of the pieces appears once in the vertex list.
	const PoolVector2Array vertices = np->get_vertices();
	for (int i = 0; i < vertices.size(); i++) {
		for (int j = i + 1; j < vertices.size(); j++) {
			EXPECT_FALSE(vertices[i] == vertices[j]) << i << " " << j;
		}
	}
}

TEST_F(Navigation2DTest, OutlineIndexChecks) {
	Ref<NavigationPolygon> np;
	np.create_new();
	ReportCapture capture;
	// An insertion index may run from 0 up to and including the count. 0 is accepted on the empty
	// list, while 2 is refused with one outline present, which leaves the count at 1.
	np->add_outline_at_index(rect(0, 0, 1, 1), 0);
	np->add_outline_at_index(rect(0, 0, 2, 2), 2);
	EXPECT_EQ(np->get_outline_count(), 1);
	// A failed read gives an empty outline along with the report.
	EXPECT_EQ(np->get_outline(-1).size(), 0);
	EXPECT_EQ(capture.last().condition, "Index p_idx = -1 is out of bounds (outlines.size() = 1).");
	// Removal needs an existing outline, so here the count itself is already out of range.
	np->remove_outline(1);
	EXPECT_EQ(np->get_outline_count(), 1);
	PoolIntArray missing;
	missing.push_back(5);
	// The resource has no vertices at all, yet index 5 is stored. Indices are checked only when
	// the polygon is registered with a navigation, as
	// BrokenPolygonsAreLeftOutAndEmptyResourcesAreFine shows.
	np->add_polygon(missing); // Stored without complaint.
	EXPECT_EQ(np->get_polygon_count(), 1);
	EXPECT_EQ(np->_get_polygons().size(), 1);
}

TEST_F(Navigation2DTest, IdsStartAtOneAndAreNeverReused) {
	ReportCapture capture;
	// The refused call uses up no id: the first accepted polygon still gets 1.
	EXPECT_EQ(nav->navpoly_add(Ref<NavigationPolygon>(), Transform2D()), -1);
	EXPECT_EQ(capture.last().condition, "Condition \"p_mesh.is_null()\" is true. Returned: -1");
	const int first = nav->navpoly_add(single(rect(0, 0, 10, 10)), Transform2D());
	EXPECT_EQ(first, 1);
	// Id 1 is given up and the next polygon gets 2, so an id kept after removal is reported as
	// unknown and cannot touch a newer polygon.
	nav->navpoly_remove(first);
	EXPECT_EQ(nav->navpoly_add(single(rect(0, 0, 10, 10)), Transform2D()), 2);
	nav->navpoly_remove(first);
	EXPECT_EQ(capture.last().condition, "Condition \"!navpoly_map.has(p_id)\" is true.");
}

TEST_F(Navigation2DTest, NothingRegisteredGivesEmptyAnswers) {
	EXPECT_EQ(nav->get_simple_path(Vector2(1, 1), Vector2(5, 5)).size(), 0);
	// The zero vector is also a valid position, so a caller can't tell this answer from a closest
	// point at the origin.
	EXPECT_EQ(nav->get_closest_point(Vector2(3, 4)), Vector2());
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(3, 4)), nullptr);
}

TEST_F(Navigation2DTest, TwoSquaresJoinWhicheverWayTheirSharedEdgeRuns) {
	nav->navpoly_add(single(rect(0, 0, 10, 10)), Transform2D());
	// This square is wound the other way, so its edge (10, 0)-(10, 10) runs in the same direction
	// as that of the first square. Edges have to match by their two end points regardless of
	// order, or the squares would stay apart.
	nav->navpoly_add(single(loop({ Vector2(10, 10), Vector2(20, 10), Vector2(20, 0), Vector2(10, 0) })), Transform2D());
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(5, 5), Vector2(15, 5))),
			(std::vector<Vector2>{ Vector2(5, 5), Vector2(15, 5) }));
	// Without optimising, the route goes through the middle of each edge it crosses, here (10, 5).
	// The optimised one drops that point because the straight line already passes through the
	// edge.
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(5, 5), Vector2(15, 5), false)),
			(std::vector<Vector2>{ Vector2(5, 5), Vector2(10, 5), Vector2(15, 5) }));
	// Inside one polygon: the two points alone.
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(1, 1), Vector2(9, 2))),
			(std::vector<Vector2>{ Vector2(1, 1), Vector2(9, 2) }));
}

// The first and third squares touch only at (10, 10), which is no shared edge, so the route has to
// pass through the second one. The straight line would leave the polygons, reaching x = 10 at y =
// 16, and is therefore pulled tight around the corner. Unoptimised, it takes the edge middles (10,
// 5) and (15, 10).
TEST_F(Navigation2DTest, LRouteBendsAtTheInnerCorner) {
	nav->navpoly_add(single(rect(0, 0, 10, 10)), Transform2D());
	nav->navpoly_add(single(rect(10, 0, 20, 10)), Transform2D());
	nav->navpoly_add(single(rect(10, 10, 20, 20)), Transform2D());
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(2, 8), Vector2(12, 18))),
			(std::vector<Vector2>{ Vector2(2, 8), Vector2(10, 10), Vector2(12, 18) }));
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(2, 8), Vector2(12, 18), false)),
			(std::vector<Vector2>{ Vector2(2, 8), Vector2(10, 5), Vector2(15, 10), Vector2(12, 18) }));
}

TEST_F(Navigation2DTest, PointsOnAFanDiagonalAreInside) {
	// The square is split into triangles from its first corner, and (5, 5) lies exactly on the cut
	// from (0, 0) to (10, 10). If both triangles left out their border, the point would count as
	// outside.
	nav->navpoly_add(single(rect(0, 0, 10, 10)), Transform2D(), nav);
	EXPECT_EQ(nav->get_closest_point(Vector2(5, 5)), Vector2(5, 5));
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(5, 5)), nav);
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(5, 5), Vector2(2, 8))),
			(std::vector<Vector2>{ Vector2(5, 5), Vector2(2, 8) }));
	// Outside: the nearest edge point.
	EXPECT_EQ(nav->get_closest_point(Vector2(15, 5)), Vector2(10, 5));
	// A path begins at the resolved point and not at the one asked for: (-3, 5) becomes (0, 5).
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(-3, 5), Vector2(2, 8))),
			(std::vector<Vector2>{ Vector2(0, 5), Vector2(2, 8) }));
}

TEST_F(Navigation2DTest, EdgesMeetOnTheirGridPointsOnly) {
	// Corners are matched after being rounded down to whole units. The facing edges, (2.2,
	// 0.3)-(2.2, 5.6) and (2.9, 0.7)-(2.8, 5.1), both become (2, 0)-(2, 5) and join across a
	// visible gap.
	nav->navpoly_add(single(loop({ Vector2(0, 0.3f), Vector2(2.2f, 0.3f), Vector2(2.2f, 5.6f), Vector2(0, 5.6f) })),
			Transform2D());
	nav->navpoly_add(single(loop({ Vector2(2.9f, 0.7f), Vector2(2.8f, 5.1f), Vector2(6, 5.1f), Vector2(6, 0.7f) })),
			Transform2D());
	EXPECT_GT(nav->get_simple_path(Vector2(1, 2), Vector2(4, 2)).size(), 0);

	// A second navigation keeps these polygons out of the graph built above. Their edges are only
	// 0.02 apart, but 2.99 rounds down to 2 and 3.01 to 3, so nearness alone joins nothing.
	Navigation2D *other = make_node<Navigation2D>("other");
	root->add_child(other);
	other->navpoly_add(single(loop({ Vector2(0, 0), Vector2(2.99f, 0), Vector2(2.99f, 5), Vector2(0, 5) })), Transform2D());
	other->navpoly_add(single(loop({ Vector2(3.01f, 0), Vector2(6, 0), Vector2(6, 5), Vector2(3.01f, 5) })), Transform2D());
	EXPECT_EQ(other->get_simple_path(Vector2(1, 2), Vector2(4, 2)).size(), 0);
}

TEST_F(Navigation2DTest, AThirdEdgeWaitsAndTakesOverWhenOneLeaves) {
	const int left = nav->navpoly_add(single(rect(0, 0, 10, 10)), Transform2D());
	nav->navpoly_add(single(rect(10, 0, 20, 10)), Transform2D());
	// Its edge (10, 0)-(10, 10) is the third on that grid edge.
	nav->navpoly_add(single(loop({ Vector2(10, 0), Vector2(10, 10), Vector2(5, 20) })), Transform2D());
	// (7.5, 13) lies in the triangle and in neither square. A grid edge joins two polygons at a
	// time, so the triangle has no neighbour yet and no route exists.
	EXPECT_EQ(nav->get_simple_path(Vector2(7.5f, 13), Vector2(15, 5)).size(), 0);
	// Removing the left square frees its place on the edge, and the waiting triangle has to be
	// linked without being registered again. The straight line would cross x = 10 at about y =
	// 10.33, just past the end of the shared edge, so the route bends at (10, 10).
	nav->navpoly_remove(left);
	EXPECT_EQ(to_std(nav->get_simple_path(Vector2(7.5f, 13), Vector2(15, 5))),
			(std::vector<Vector2>{ Vector2(7.5f, 13), Vector2(10, 10), Vector2(15, 5) }));
}

TEST_F(Navigation2DTest, BrokenPolygonsAreLeftOutAndEmptyResourcesAreFine) {
	ReportCapture capture;
	Ref<NavigationPolygon> empty;
	empty.create_new();
	// A resource without polygons still gets an id, and moving or removing it has to work with
	// nothing in the graph behind it.
	const int empty_id = nav->navpoly_add(empty, Transform2D());
	nav->navpoly_set_transform(empty_id, Transform2D(0, Vector2(5, 5)));
	nav->navpoly_remove(empty_id);
	EXPECT_EQ(capture.count(), 0u);

	Ref<NavigationPolygon> np;
	np.create_new();
	// Three triangles use these four vertices: one names the missing vertex 7, one the non-finite
	// vertex 3, and the last is sound.
	np->set_vertices(loop({ Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(NAN, 3) }));
	PoolIntArray bad_index;
	bad_index.push_back(0);
	bad_index.push_back(1);
	bad_index.push_back(7);
	np->add_polygon(bad_index);
	PoolIntArray not_finite;
	not_finite.push_back(0);
	not_finite.push_back(3);
	not_finite.push_back(2);
	np->add_polygon(not_finite);
	PoolIntArray good;
	good.push_back(0);
	good.push_back(1);
	good.push_back(2);
	np->add_polygon(good);
	nav->navpoly_add(np, Transform2D());
	// One report for each broken triangle. The loop goes on after them, so the sound one is
	// registered and contains (8, 2).
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"!valid\" is true. Continuing.");
	EXPECT_EQ(nav->get_closest_point(Vector2(8, 2)), Vector2(8, 2));

	// A non-finite query point is in no polygon and near no edge: an empty path.
	nav->navpoly_add(single(rect(10, 0, 20, 10)), Transform2D());
	EXPECT_EQ(nav->get_simple_path(Vector2(NAN, NAN), Vector2(15, 5)).size(), 0);

	// The search starts from the start point itself: one this far away costs every
	// neighbour more than any least element may, and the search ends without a route.
	nav->navpoly_add(single(rect(20, 0, 30, 10)), Transform2D());
	EXPECT_EQ(nav->get_simple_path(Vector2(3e38f, 5), Vector2(5, 5)).size(), 0);
	// The same graph answers a normal query after the failed one, so costs left by one search must
	// not leak into the next. The route crosses two edges in a straight line and keeps only its
	// ends.
	EXPECT_EQ(nav->get_simple_path(Vector2(25, 5), Vector2(5, 5)).size(), 2);
}

TEST_F(Navigation2DTest, FreedOwnersAreFoundMissing) {
	Node *owner = make_node<Node>("owner");
	nav->navpoly_add(single(rect(0, 0, 10, 10)), Transform2D(), owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(20, 20)), owner);
	// The owner goes away without removing its polygon. The polygon still answers the query, so
	// the owner has to be looked up again at each call; a stored pointer would dangle here.
	free_object(owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(20, 20)), nullptr);
}

TEST_F(Navigation2DTest, InstancesPlaceTheirPolygonRelativeToTheNavigation) {
	// The navigation's own offset must not count: the polygon is placed by the transform from the
	// instance up to the navigation, which is holder's (10, 0). It spans x 10 to 20 and not 110 to
	// 120.
	nav->set_position(Vector2(100, 100));
	Node2D *holder = make_node<Node2D>("holder");
	holder->set_position(Vector2(10, 0));
	nav->add_child(holder);
	NavigationPolygonInstance *instance = make_node<NavigationPolygonInstance>("instance");
	instance->set_navigation_polygon(single(rect(0, 0, 10, 10)));
	holder->add_child(instance);
	ASSERT_NE(instance->get_registration_id(), -1);
	EXPECT_EQ(nav->get_closest_point(Vector2(15, 5)), Vector2(15, 5));
	EXPECT_EQ(nav->get_closest_point_owner(Vector2(15, 5)), instance);

	holder->set_position(Vector2(30, 0));
	// Transform changes reach the instance only when the tree hands them out; before this the
	// polygon would still be at its old place. Now it spans x 30 to 40, so the closest point is on
	// its left edge.
	tree->flush_transform_changes();
	EXPECT_EQ(nav->get_closest_point(Vector2(15, 5)), Vector2(30, 5));

	// Disabling takes the polygon out of the graph at once, and enabling registers it again under
	// a new id.
	instance->set_enabled(false);
	EXPECT_EQ(instance->get_registration_id(), -1);
	EXPECT_EQ(nav->get_closest_point(Vector2(15, 5)), Vector2());
	instance->set_enabled(true);
	EXPECT_NE(instance->get_registration_id(), -1);
	// Leaving the tree has to unregister as well, or the navigation would go on answering with a
	// polygon whose node is gone.
	holder->remove_child(instance);
	EXPECT_EQ(instance->get_registration_id(), -1);
	EXPECT_EQ(nav->get_closest_point(Vector2(15, 5)), Vector2());

	// A navigation above a plain node is not found.
	Node *plain = make_node<Node>("plain");
	nav->add_child(plain);
	plain->add_child(instance);
	// The instance is still enabled and in the tree, so the -1 comes from the search for a
	// navigation and not from the switch.
	EXPECT_EQ(instance->get_registration_id(), -1);
}

} // namespace
