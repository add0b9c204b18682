// Navigation: registration and ids, snapping vertices to the 0.01 grid, joining and
// separating polygons along shared edges (with waiting third polygons), and the
// nearest-point and path queries on small fixtures.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/class_db.h"
#include "scene/3d/navigation.h"
#include "tests/scene/3d/navigation_test_support.h"
#include "tests/test_utils.h"

namespace {

using navigation_test::cells;
using navigation_test::polygons;
using navigation_test::text;

// Each test gets its own Navigation from SetUp, and ids count up from 1 in each Navigation. That
// is why the tests can name meshes by literal ids such as 1, 2 or "1:1" without storing what
// navmesh_add returned.
class NavigationGraphTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<NavigationMesh>();
		ClassDB::register_class<Navigation>();
	}

	Navigation *nav = nullptr;
	void SetUp() override { nav = new_object<Navigation>(); }
	void TearDown() override { free_object(nav); }

	// "mesh:polygon" of the neighbour over an edge, "-" for none.
	std::string neighbor(int p_id, int p_polygon, int p_edge) const {
		// Both variables start unset, so this helper depends on get_polygon_neighbor writing mesh
		// whether or not there is a neighbour, with a negative value for none. Edge i runs from
		// vertex i of the polygon to the next and the last one closes the loop: edge 2 of triangle
		// { 0, 1, 2 } is 2-0.
		int mesh, polygon;
		nav->get_polygon_neighbor(p_id, p_polygon, p_edge, mesh, polygon);
		return mesh < 0 ? "-" : std::to_string(mesh) + ":" + std::to_string(polygon);
	}
	// An empty path is the graph's answer for "no way through", so this tests reachability and
	// says nothing about the route.
	bool connected(const Vector3 &p_from, const Vector3 &p_to) { return !nav->get_simple_path(p_from, p_to).empty(); }
};

// With no polygon to choose, the point and normal queries fall back to the zero vector. A caller
// can't tell that from a real hit at the origin by the value alone.
TEST_F(NavigationGraphTest, AnEmptyNavigationAnswersEmpty) {
	EXPECT_EQ(nav->get_class(), "Navigation");
	EXPECT_TRUE(nav->is_class("Spatial"));
	EXPECT_EQ(nav->get_up_vector(), Vector3(0, 1, 0));
	EXPECT_EQ(nav->get("up_vector"), Variant(Vector3(0, 1, 0)));
	const Vector3 p(1, 2, 3);
	EXPECT_TRUE(nav->get_simple_path(p, Vector3()).empty());
	EXPECT_EQ(nav->get_closest_point(p), Vector3());
	EXPECT_EQ(nav->get_closest_point_normal(p), Vector3());
	EXPECT_EQ(nav->get_closest_point_to_segment(p, Vector3()), Vector3());
	EXPECT_EQ(nav->get_closest_point_owner(p), nullptr);
	// Through the registered methods too.
	EXPECT_EQ(nav->call("get_simple_path", p, Vector3()).get_type(), Variant::POOL_VECTOR3_ARRAY);
}

TEST_F(NavigationGraphTest, IdsCountUpAndAreNeverReused) {
	const Ref<NavigationMesh> quad = cells({ { 0, 0 } });
	EXPECT_EQ(nav->navmesh_add(quad, Transform()), 1);
	EXPECT_EQ(nav->navmesh_add(quad, Transform(Basis(), Vector3(5, 0, 0))), 2);
	// Removing 1 must not make it available again: the next add gives 3, so an id kept by a former
	// holder can't come to mean another mesh.
	nav->navmesh_remove(1);
	EXPECT_EQ(nav->navmesh_add(quad, Transform()), 3);
	EXPECT_TRUE(nav->is_navmesh_linked(3));

	// The capture starts after the valid calls, so the three reports below come from the unknown
	// ids alone: 99 twice, and 1, which was removed above.
	ReportCapture capture;
	nav->navmesh_remove(99);
	nav->navmesh_set_transform(99, Transform());
	nav->navmesh_remove(1);
	ASSERT_EQ(capture.count(), 3u);
	for (const auto &r : capture.reports) {
		EXPECT_EQ(r.condition, "Condition \"!navmesh_map.has(p_id)\" is true.");
	}
	EXPECT_EQ(capture.reports[0].function, "navmesh_remove");
	EXPECT_EQ(capture.reports[1].function, "navmesh_set_transform");
	// The failed calls returned without touching the meshes that are still registered.
	EXPECT_TRUE(nav->is_navmesh_linked(2) && nav->is_navmesh_linked(3));
}

TEST_F(NavigationGraphTest, MeshesThatCannotLinkKeepTheirIdsAndAreStillRemoved) {
	ReportCapture capture;
	// A null mesh: an id, a record, a report from the link.
	EXPECT_EQ(nav->navmesh_add(Ref<NavigationMesh>(), Transform()), 1);
	// A null mesh takes an id although linking fails, so a valid id does not prove that the mesh
	// is in the graph. Ask is_navmesh_linked for that.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"nm.navmesh.is_null()\" is true.");
	EXPECT_FALSE(nav->is_navmesh_linked(1));

	// No vertices: unlinked without a word.
	Ref<NavigationMesh> empty;
	// The mesh has one polygon with no indices and no vertices at all. This case is left unlinked
	// quietly, which is why the count below stays at 1.
	empty.create_new();
	empty->add_polygon(PoolIntArray());
	EXPECT_EQ(nav->navmesh_add(empty, Transform()), 2);
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_FALSE(nav->is_navmesh_linked(2));

	// Moving one relinks, which fails the same way, but the transform is kept.
	nav->navmesh_set_transform(2, Transform(Basis(), Vector3(1, 0, 0)));
	// Exactly one more report: it complains that the mesh was not linked. Linking a mesh without
	// vertices again adds none of its own, as in navmesh_add above.
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Condition \"!nm.linked\" is true.");

	// Removal reports the missing link but still erases the record. The second removal proves it,
	// since its report is about an unknown id instead.
	nav->navmesh_remove(2);
	EXPECT_EQ(capture.last().condition, "Condition \"!nm.linked\" is true.");
	nav->navmesh_remove(2);
	EXPECT_EQ(capture.last().condition, "Condition \"!navmesh_map.has(p_id)\" is true.");
}

TEST_F(NavigationGraphTest, VerticesSnapToTheMinimumCornerOfTheirCell) {
	const struct {
		float x;
		float seen;
	} cases[] = { { 0.019f, 0.01f }, { -0.005f, -0.01f }, { -0.009f, -0.01f }, { 0.001f, 0.0f }, { 2.5f, 2.5f } };
	for (const auto &c : cases) {
		Navigation::PointKey key;
		ASSERT_TRUE(Navigation::to_point_key(Vector3(c.x, c.x, c.x), key));
		const Vector3 back = Navigation::from_point_key(key);
		EXPECT_FLOAT_EQ(back.x, c.seen) << c.x;
		EXPECT_FLOAT_EQ(back.y, c.seen) << c.x;
		EXPECT_FLOAT_EQ(back.z, c.seen) << c.x;
	}
	// The queries see the snapped vertex.
	nav->navmesh_add(polygons({ Vector3(0.019f, 0, 0), Vector3(1, 0, 0), Vector3(0.019f, 0, 1) }, { { 0, 1, 2 } }),
			Transform());
	// The nearest edge joins the two vertices given at x = 0.019. Both were stored at 0.01, so the
	// answer lies there and not on the x of the source mesh.
	EXPECT_FLOAT_EQ(nav->get_closest_point(Vector3(-1, 0, 0.5f)).x, 0.01f);
}

// x and z hold cells -1048576 to 1048575, the range of a signed 21-bit number, and y twice that,
// as with 22 bits. 10485.77 is about cell 1048577, so it must be refused: wrapped, it would name a
// cell at the far negative end and could join polygons that lie kilometres apart. NaN and infinity
// have no cell and are refused as well.
TEST_F(NavigationGraphTest, KeysHoldTheirRangeAndRefuseWhatWouldWrap) {
	const struct {
		Vector3 point;
		bool held;
	} cases[] = {
		{ Vector3(10485.75f, 20971.51f, -10485.76f), true },
		{ Vector3(10485.77f, 0, 0), false },
		{ Vector3(0, 20971.53f, 0), false },
		{ Vector3(0, 0, -10485.78f), false },
		{ Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0), false },
		{ Vector3(0, std::numeric_limits<float>::infinity(), 0), false },
	};
	for (const auto &c : cases) {
		Navigation::PointKey key = 0;
		EXPECT_EQ(Navigation::to_point_key(c.point, key), c.held) << text(c.point);
	}
	Navigation::PointKey key = 0;
	ASSERT_TRUE(Navigation::to_point_key(Vector3(-10485.76f, -20971.52f, 10485.75f), key));
	const Vector3 back = Navigation::from_point_key(key);
	// The tolerance is one cell plus a little. Floats near 10485 are about 0.001 apart and near
	// 20971 about 0.002, so a limit value can floor into the cell beside the one written here.
	EXPECT_NEAR(back.x, -10485.76f, 0.011f);
	EXPECT_NEAR(back.y, -20971.52f, 0.011f);
	EXPECT_NEAR(back.z, 10485.75f, 0.011f);
}

TEST_F(NavigationGraphTest, PolygonsWithBadIndicesOrVerticesAreDroppedAlone) {
	const float far = 20000.0f; // beyond the x range of the keys
	// Of the six polygons the first and fourth are good. The second and third use indices 9 and
	// -1, outside the six vertices; the fifth uses the vertex beyond the key range and the sixth
	// the NaN one. Hence two "valid" reports, then two "in_range" reports, in polygon order.
	const Ref<NavigationMesh> mesh = polygons(
			{ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(far, 0, 0),
					Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0) },
			{ { 0, 1, 2 }, { 0, 2, 9 }, { 0, 2, -1 }, { 0, 2, 3 }, { 0, 4, 3 }, { 5, 2, 3 } });
	ReportCapture capture;
	const int id = nav->navmesh_add(mesh, Transform());
	EXPECT_TRUE(nav->is_navmesh_linked(id));
	// Kept polygons are numbered without gaps, so the fourth source polygon is polygon 1 here. An
	// index into the graph is not an index into the NavigationMesh once something has been
	// dropped.
	EXPECT_EQ(nav->get_navmesh_polygon_count(id), 2);
	ASSERT_EQ(capture.count(), 4u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"!valid\" is true. Continuing.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"!valid\" is true. Continuing.");
	EXPECT_EQ(capture.reports[2].condition, "Condition \"!in_range\" is true. Continuing.");
	EXPECT_EQ(capture.reports[3].condition, "Condition \"!in_range\" is true. Continuing.");
	EXPECT_EQ(capture.reports[0].function, "_navmesh_link");
	// The two kept triangles share their diagonal.
	EXPECT_EQ(neighbor(id, 0, 2), "1:1");
	// The diagonal is edge 2 of the first triangle, from vertex 2 to 0, and edge 0 of the other,
	// from 0 to 2. The two run in opposite directions and still match.
	EXPECT_EQ(neighbor(id, 1, 0), "1:0");
	nav->navmesh_remove(id);
	// Zero entries after removal also shows that the dropped polygons left no edges behind.
	EXPECT_EQ(nav->get_edge_link_count(), 0);
}

TEST_F(NavigationGraphTest, EdgesJoinExactlyWhenBothEndsShareCells) {
	// Ends 0.004 apart inside one cell (1.001 and 1.005 both floor to cell 100).
	nav->navmesh_add(polygons({ Vector3(0, 0, 0), Vector3(1.001f, 0, 0), Vector3(1.001f, 0, 1), Vector3(0, 0, 1) },
							 { { 0, 1, 2, 3 } }),
			Transform());
	nav->navmesh_add(polygons({ Vector3(1.005f, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 1), Vector3(1.005f, 0, 1) },
							 { { 0, 1, 2, 3 } }),
			Transform());
	EXPECT_EQ(neighbor(1, 0, 1), "2:0");
	EXPECT_TRUE(connected(Vector3(0.5f, 0, 0.5f), Vector3(1.5f, 0, 0.5f)));

	// 0.999 and 1.001 lie on both sides of a cell border: no join.
	Navigation *apart = new_object<Navigation>();
	// The gap here is 0.002, less than the 0.004 that joined above. What decides is the shared
	// cell, not the distance: 0.999 floors to cell 99 and 1.001 to cell 100.
	apart->navmesh_add(polygons({ Vector3(0, 0, 0), Vector3(0.999f, 0, 0), Vector3(0.999f, 0, 1), Vector3(0, 0, 1) },
							   { { 0, 1, 2, 3 } }),
			Transform());
	apart->navmesh_add(polygons({ Vector3(1.001f, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 1), Vector3(1.001f, 0, 1) },
							   { { 0, 1, 2, 3 } }),
			Transform());
	EXPECT_TRUE(apart->get_simple_path(Vector3(0.5f, 0, 0.5f), Vector3(1.5f, 0, 0.5f)).empty());
	// Four edges from each quad, with none shared.
	EXPECT_EQ(apart->get_edge_link_count(), 8);
	free_object(apart);
}

// An edge joins two polygons at most. A later one is remembered as waiting and takes the place of
// whichever of the two leaves, so the result must be right for either order of removal.
TEST_F(NavigationGraphTest, AThirdPolygonOnAnEdgeWaitsAndIsPromotedOnUnlink) {
	// Three triangles over the edge (0,0,0)-(1,0,0), each its own mesh.
	auto fin = [](float p_z) { return polygons({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, 1, p_z) }, { { 0, 1, 2 } }); };
	for (int order = 0; order < 2; order++) {
		Navigation *n = new_object<Navigation>();
		// The neighbor helper reads nav, so the fresh object is swapped in for the round and
		// swapped out before it is freed. Only EXPECT checks stand in between: an ASSERT would
		// return early and skip both the swap back and the free.
		std::swap(nav, n);
		EXPECT_EQ(nav->navmesh_add(fin(1), Transform()), 1);
		EXPECT_EQ(nav->navmesh_add(fin(-1), Transform()), 2);
		EXPECT_EQ(nav->navmesh_add(fin(0), Transform()), 3);
		EXPECT_EQ(neighbor(1, 0, 0), "2:0");
		EXPECT_EQ(neighbor(2, 0, 0), "1:0");
		EXPECT_EQ(neighbor(3, 0, 0), "-") << "the third waits";
		if (order == 0) {
			// The second goes: the waiting one joins the first.
			nav->navmesh_remove(2);
			EXPECT_EQ(neighbor(1, 0, 0), "3:0");
			EXPECT_EQ(neighbor(3, 0, 0), "1:0");
		} else {
			// The first goes: the second takes its slot and the third joins it.
			nav->navmesh_remove(1);
			EXPECT_EQ(neighbor(2, 0, 0), "3:0");
			EXPECT_EQ(neighbor(3, 0, 0), "2:0");
			// Removing the waiting polygon's mesh before promotion takes it off the list.
			nav->navmesh_add(fin(2), Transform());
			// Mesh 4 arrives while 2 and 3 hold the edge, so it waits. It is removed while
			// waiting, and then 3 goes too.
			nav->navmesh_remove(4);
			nav->navmesh_remove(3);
			// If 4 were still on the waiting list, it would be promoted here and 2 would be joined
			// to a polygon that no longer exists.
			EXPECT_EQ(neighbor(2, 0, 0), "-");
		}
		std::swap(nav, n);
		free_object(n);
	}
}

// The winding flag is worked out against the up vector when a mesh is linked, then stored with the
// polygon. Changing the up vector does not revisit meshes that are already linked.
TEST_F(NavigationGraphTest, AnUnchangedTransformKeepsEveryJoinAndUpOnlyCountsAtLinking) {
	const int id = nav->navmesh_add(cells({ { 0, 0 }, { 1, 0 } }), Transform());
	EXPECT_FALSE(nav->get_polygon_positive_winding(id, 0));
	ReportCapture capture;
	nav->navmesh_set_transform(id, Transform());
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(neighbor(id, 0, 1), "1:1");

	nav->set_up_vector(Vector3(0, -1, 0));
	// Still the stored answer from linking with up at +Y.
	EXPECT_FALSE(nav->get_polygon_positive_winding(id, 0));
	// The transform has to differ to cause a relink, since an equal one changes nothing. The shift
	// of 0.5 in y is there for that, and the relink takes up the new up vector.
	nav->navmesh_set_transform(id, Transform(Basis(), Vector3(0, 0.5f, 0)));
	EXPECT_TRUE(nav->get_polygon_positive_winding(id, 0));
	// The relink rebuilds the join between the two cells and keeps the id.
	EXPECT_EQ(neighbor(id, 0, 1), "1:1");
}

TEST_F(NavigationGraphTest, OwnersAreAnsweredWhileTheyLive) {
	Object *owner = new_object<Object>();
	// The owner is optional: the second mesh passes none and its polygons answer null.
	nav->navmesh_add(cells({ { 0, 0 } }), Transform(), owner);
	nav->navmesh_add(cells({ { 5, 0 } }), Transform());
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(0.5f, 1, 0.5f)), owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(5.5f, 1, 0.5f)), nullptr);
	// Freed without removing its mesh: null, not a dangling pointer.
	free_object(owner);
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(0.5f, 1, 0.5f)), nullptr);
}

TEST_F(NavigationGraphTest, TiesGoToTheEarliestMeshThenPolygon) {
	Object *first = new_object<Object>();
	Object *second = new_object<Object>();
	// Two copies of one quad: every point is equally near both.
	nav->navmesh_add(cells({ { 0, 0 } }), Transform(Basis(), Vector3(0, 1, 0)), first);
	nav->navmesh_add(cells({ { 0, 0 } }), Transform(Basis(), Vector3(0, -1, 0)), second);
	// The query point is 1 below the first copy and 1 above the second. On equal distance the
	// first one found stays, so a later mesh has to be strictly nearer to win.
	EXPECT_EQ(nav->get_closest_point_owner(Vector3(0.5f, 0, 0.5f)), first);
	EXPECT_EQ(nav->get_closest_point(Vector3(0.5f, 0, 0.5f)), Vector3(0.5f, 1, 0.5f));
	free_object(first);
	free_object(second);
}

// The normal comes from the vertex order and not from the up vector or the side of the query: both
// points lie above the quad, yet the reversed one answers downwards.
TEST_F(NavigationGraphTest, NormalsFollowTheWinding) {
	nav->navmesh_add(cells({ { 0, 0 } }), Transform());
	EXPECT_EQ(nav->get_closest_point_normal(Vector3(0.5f, 3, 0.5f)), Vector3(0, 1, 0));
	Navigation *flipped = new_object<Navigation>();
	flipped->navmesh_add(cells({ { 0, 0 } }, true), Transform());
	EXPECT_EQ(flipped->get_closest_point_normal(Vector3(0.5f, 3, 0.5f)), Vector3(0, -1, 0));
	free_object(flipped);
}

TEST_F(NavigationGraphTest, SegmentQueriesPreferPiercePoints) {
	nav->navmesh_add(cells({ { 0, 0 }, { 1, 0 } }), Transform());
	// Beside the mesh: nothing with collision, the nearest edge point without.
	const Vector3 a(3, 1, 0.5f), b(3, -1, 0.5f);
	// The mesh ends at x = 2 and the segment runs at x = 3, so nothing is pierced. The zero vector
	// means "no hit" here, although the mesh also has a corner at that point.
	EXPECT_EQ(nav->get_closest_point_to_segment(a, b, true), Vector3());
	EXPECT_EQ(nav->get_closest_point_to_segment(a, b, false), Vector3(2, 0, 0.5f));
	// Through it: the pierce point nearest the start.
	const Vector3 down = nav->get_closest_point_to_segment(Vector3(1.5f, 1, 0.25f), Vector3(1.5f, -1, 0.25f), true);
	// The segment falls from y = 1 to y = -1 and meets the mesh halfway, inside the second cell.
	EXPECT_NEAR(down.x, 1.5f, 1e-6f);
	EXPECT_NEAR(down.y, 0.0f, 1e-6f);
	EXPECT_NEAR(down.z, 0.25f, 1e-6f);
}

// One floor of unit cells with the two results expected for the same query: optimized for a path
// with the last argument true, entries for one with it false.
struct PathCase {
	const char *name;
	std::vector<std::pair<int, int>> cells;
	Vector3 from, to;
	std::vector<Vector3> optimized;
	std::vector<Vector3> entries; // empty: not checked
};

// The length check is an ASSERT because the loop indexes p_path by the expected size. It leaves
// this helper only, so the calling test goes on with its next case.
void expect_path(const Vector<Vector3> &p_path, const std::vector<Vector3> &p_expected, const std::string &p_what) {
	ASSERT_EQ(size_t(p_path.size()), p_expected.size()) << p_what << ": " << text(p_path);
	for (size_t i = 0; i < p_expected.size(); i++) {
		EXPECT_NEAR(p_path[int(i)].x, p_expected[i].x, 1e-5f) << p_what << " point " << i << ": " << text(p_path);
		EXPECT_NEAR(p_path[int(i)].y, p_expected[i].y, 1e-5f) << p_what << " point " << i;
		EXPECT_NEAR(p_path[int(i)].z, p_expected[i].z, 1e-5f) << p_what << " point " << i;
	}
}

TEST_F(NavigationGraphTest, PathsCrossEachPortalOnTheStraightLineInBothWindings) {
	// In "strip" z grows by 0.6 over 2 units of x, or 0.3 a unit, so the straight line crosses x =
	// 1 at 0.35 and x = 2 at 0.65. Without optimising, each shared edge is entered at its point
	// nearest the previous one, which keeps z at 0.2 until the end. In "L" the path bends at the
	// inner corner (1, 1), which ends two crossed edges but is listed once. From there to (1.5,
	// 2.5) it crosses z = 2 at 1 + 0.5 / 3 * 2 = 1.333.
	const PathCase cases[] = {
		{ "strip", { { 0, 0 }, { 1, 0 }, { 2, 0 } }, Vector3(0.5f, 0, 0.2f), Vector3(2.5f, 0, 0.8f),
				{ Vector3(0.5f, 0, 0.2f), Vector3(1, 0, 0.35f), Vector3(2, 0, 0.65f), Vector3(2.5f, 0, 0.8f) },
				{ Vector3(0.5f, 0, 0.2f), Vector3(1, 0, 0.2f), Vector3(2, 0, 0.2f), Vector3(2.5f, 0, 0.8f) } },
		{ "L", { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 1, 2 } }, Vector3(0.5f, 0, 0.5f), Vector3(1.5f, 0, 2.5f),
				{ Vector3(0.5f, 0, 0.5f), Vector3(1, 0, 1), Vector3(1.333333f, 0, 2), Vector3(1.5f, 0, 2.5f) },
				{} },
		// Start and end above one cell: the points of the mesh under them.
		{ "one cell", { { 0, 0 }, { 1, 0 } }, Vector3(0.25f, 2, 0.5f), Vector3(0.75f, -3, 0.5f),
				{ Vector3(0.25f, 0, 0.5f), Vector3(0.75f, 0, 0.5f) }, { Vector3(0.25f, 0, 0.5f), Vector3(0.75f, 0, 0.5f) } },
	};
	for (const PathCase &c : cases) {
		// Reversing the winding swaps the left and right ends of each crossed edge. The path must
		// not change with it.
		for (bool flip : { false, true }) {
			Navigation *n = new_object<Navigation>();
			n->navmesh_add(cells(c.cells, flip), Transform());
			const std::string what = std::string(c.name) + (flip ? " flipped" : "");
			expect_path(n->get_simple_path(c.from, c.to, true), c.optimized, what);
			if (!c.entries.empty()) {
				expect_path(n->get_simple_path(c.from, c.to, false), c.entries, what + " entries");
			}
			free_object(n);
		}
	}
}

TEST_F(NavigationGraphTest, PathsStayEmptyBetweenUnjoinedMeshes) {
	nav->navmesh_add(cells({ { 0, 0 } }), Transform());
	nav->navmesh_add(cells({ { 2, 0 } }), Transform());
	EXPECT_TRUE(nav->get_simple_path(Vector3(0.5f, 0, 0.5f), Vector3(2.5f, 0, 0.5f)).empty());
	// Joined by a middle cell added later, they connect.
	nav->navmesh_add(cells({ { 1, 0 } }), Transform());
	// Start, the crossings at x = 1 and x = 2, and the end. The new cell joined meshes on both of
	// its sides without either being added again.
	EXPECT_EQ(nav->get_simple_path(Vector3(0.5f, 0, 0.5f), Vector3(2.5f, 0, 0.5f)).size(), 4);
}

TEST_F(NavigationGraphTest, PathsOverASlopeFollowThePolygonHeights) {
	// A ramp rising along x, seen from above: the crossings lie on the ramp.
	nav->navmesh_add(polygons({ Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(2, 1, 0),
									  Vector3(2, 1, 1), Vector3(3, 1, 0), Vector3(3, 1, 1) },
							 { { 0, 1, 2, 3 }, { 1, 4, 5, 2 }, { 4, 6, 7, 5 } }),
			Transform());
	// From above this is the "strip" case, so z is again 0.35 and 0.65, and the heights come from
	// the crossed edges. The line is straight in plan, not over the surface: with the ramp's true
	// length of 1.414 counted, the first crossing would be near z = 0.324.
	const Vector<Vector3> path = nav->get_simple_path(Vector3(0.5f, 0, 0.2f), Vector3(2.5f, 1, 0.8f));
	expect_path(path, { Vector3(0.5f, 0, 0.2f), Vector3(1, 0, 0.35f), Vector3(2, 1, 0.65f), Vector3(2.5f, 1, 0.8f) },
			"ramp");
}

} // namespace
