// Tile sets: the tile store, per-tile values and shapes, autotile data, and the stored
// "id/field" form they are saved and loaded through.

#include <cmath>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/project_settings.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/tile_set.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// Counts change signals. A signal is connected to an object and a method name, so the counter has
// to be a registered class and can't be a plain lambda.
class TileSetChangeLog : public Object {
	ZARVO_CLASS(TileSetChangeLog, Object);

protected:
	// connect() finds its target by the string "on_changed", so this binding must keep that name.
	static void register_methods() { ClassDB::bind_method("on_changed", &TileSetChangeLog::on_changed); }

public:
	// A running total that isn't reset between calls; changes_of() works with differences.
	int changes = 0;
	void on_changed() { changes++; }
};

// Gives each test an empty tile set with a counter already connected. Tests wrap a call in
// changes_of() to see how often it announced a change.
class TileSetTest : public ::testing::Test {
protected:
	// GoogleTest calls this once for each test suite that uses it, and TileSetFileTest inherits
	// it, so the check keeps the class from being registered twice.
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("TileSetChangeLog")) {
			ClassDB::register_class<TileSetChangeLog>();
		}
	}
	Ref<TileSet> ts;
	// Owned by the fixture through a raw pointer: made with new_object in SetUp and released with
	// free_object in TearDown.
	TileSetChangeLog *log = nullptr;
	void SetUp() override {
		ts.create_new();
		log = new_object<TileSetChangeLog>();
		ts->connect("changed", log, "on_changed");
	}
	void TearDown() override {
		// The connection is removed while both objects exist. Freeing the log first would leave
		// the tile set connected to an object that is gone.
		ts->disconnect("changed", log, "on_changed");
		free_object(log);
		ts.unref();
	}
	// The changes a call announces.
	template <class F>
	int changes_of(F p_call) {
		// Taking the difference leaves out signals from the test's own preparation, so tiles can
		// be created before measuring.
		int before = log->changes;
		p_call();
		return log->changes - before;
	}
};

// Whether the tile set owned the key, through the object model's generic setter.
bool stored_set(const Ref<TileSet> &p_ts, const char *p_key, const Variant &p_value) {
	// True means that the key was recognised, not that the value was accepted: an out-of-range
	// tile mode still returns true here and is refused with a report.
	bool valid = false;
	p_ts->set(p_key, p_value, &valid);
	return valid;
}

// The counterpart for reading. The value itself is dropped, since callers just want to know
// whether the key could be read.
bool stored_get(const Ref<TileSet> &p_ts, const char *p_key) {
	bool valid = false;
	p_ts->get(p_key, &valid);
	return valid;
}

// Builds a shape from the points in the given order. Despite its name it also accepts a concave
// outline, which the decomposition test relies on.
Ref<ConvexPolygonShape2D> convex(std::initializer_list<Vector2> p_points) {
	Ref<ConvexPolygonShape2D> shape;
	shape.create_new();
	Vector<Vector2> points;
	for (const Vector2 &p : p_points) {
		points.push_back(p);
	}
	shape->set_points(points);
	return shape;
}

// Ids may be negative and are listed in ascending order, whatever order they were created in.
TEST_F(TileSetTest, IdsOrderLastUnusedAndNames) {
	ts->create_tile(5);
	ts->create_tile(-2);
	ts->create_tile(3);
	Array ids = ts->get_tiles_ids();
	ASSERT_EQ(ids.size(), 3);
	EXPECT_EQ(int(ids[0]), -2);
	EXPECT_EQ(int(ids[1]), 3);
	EXPECT_EQ(int(ids[2]), 5);
	// One above the highest id in use, here 5 + 1; gaps such as 4 aren't filled.
	EXPECT_EQ(ts->get_last_unused_tile_id(), 6);
	// None of the three tiles has a name yet, so all would match "" and the lowest id is the
	// answer.
	EXPECT_EQ(ts->find_tile_by_name(""), -2);
	ts->tile_set_name(3, "Grass");
	EXPECT_EQ(ts->find_tile_by_name("Grass"), 3);
	// Names are compared with their case, and -1 is the answer for no match.
	EXPECT_EQ(ts->find_tile_by_name("grass"), -1);

	ReportCapture capture;
	ts->tile_set_name(5, "keep");
	// Creating a tile under a used id is refused with a report. It announces nothing, and the name
	// set just before shows that the existing tile isn't reset.
	EXPECT_EQ(changes_of([&] { ts->create_tile(5); }), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"tile_map.has(p_id)\" is true."));
	EXPECT_EQ(ts->tile_get_name(5), String("keep"));

	Ref<TileSet> other;
	other.create_new();
	EXPECT_EQ(other->get_last_unused_tile_id(), 0);
	other->create_tile(-5);
	// The highest id is -5, so the next is -4. The answer is 0 just for the empty set above.
	EXPECT_EQ(other->get_last_unused_tile_id(), -4);
}

TEST_F(TileSetTest, LastUnusedIdNeverAnswersAUsedIdAfterWrapping) {
	// One above the largest int wraps to the smallest, which is taken as well, so the search has
	// to move on once more, to -2147483647.
	ts->create_tile(2147483647);
	// Written as a subtraction because 2147483648 doesn't fit an int, so the smallest value can't
	// be written as one negated int literal.
	ts->create_tile(-2147483647 - 1);
	int id = ts->get_last_unused_tile_id();
	EXPECT_FALSE(ts->has_tile(id));
	EXPECT_EQ(id, -2147483647);
}

TEST_F(TileSetTest, RegionComponentsTruncateAndOutOfRangeBecomesIntMin) {
	ts->create_tile(0);
	// The fraction is cut towards zero: -1.9 gives -1, where rounding down would give -2, and 3.99
	// gives 3.
	ts->tile_set_region(0, Rect2(1.9, -1.9, 2.5, 3.99));
	EXPECT_EQ(ts->tile_get_region(0), Rect2(1, -1, 2, 3));
	// None of these fits an int: one isn't a number, 3e9 is above 2147483647, -3e9 is below the
	// smallest value, and the last is infinite. All four end at the same value, whatever their
	// sign.
	ts->tile_set_region(0, Rect2(NAN, 3e9, -3e9, INFINITY));
	const Rect2 r = ts->tile_get_region(0);
	// -2147483648 is a power of two, so a float holds it exactly and plain equality is enough.
	EXPECT_EQ(r.position.x, -2147483648.0f);
	EXPECT_EQ(r.position.y, -2147483648.0f);
	EXPECT_EQ(r.size.x, -2147483648.0f);
	EXPECT_EQ(r.size.y, -2147483648.0f);
}

// A getter called with an unknown id reports the failed condition together with the value it
// returns, so both the result and the report's text are pinned.
TEST_F(TileSetTest, MissingTileGettersReportTheirFallbacks) {
	ReportCapture capture;
	EXPECT_EQ(ts->tile_get_modulate(9), Color(1, 1, 1, 1));
	EXPECT_TRUE(capture.has_condition("Condition \"!tile_map.has(p_id)\" is true. Returned: Color(1, 1, 1)"));
	// A missing tile answers 1 here, while an existing tile with no stored z index answers 0, so
	// the two cases can be told apart.
	EXPECT_EQ(ts->autotile_get_z_index(9, Vector2()), 1);
	EXPECT_TRUE(capture.has_condition("Condition \"!tile_map.has(p_id)\" is true. Returned: 1"));
	EXPECT_EQ(ts->autotile_get_size(9), Vector2());
	EXPECT_TRUE(capture.has_condition("Condition \"!tile_map.has(p_id)\" is true. Returned: Size2()"));
	EXPECT_EQ(ts->tile_get_shape_count(9), 0);
	EXPECT_EQ(capture.last().function, "tile_get_shape_count");
	// Looks for part of the path, so the file's extension isn't pinned.
	EXPECT_NE(capture.last().file.find("scene/resources/tile_set"), std::string::npos);
}

// Setters extend a tile's shape list up to the index they are given, and getters past its end
// answer quietly. A negative index is the case that reports.
TEST_F(TileSetTest, ShapeSettersGrowTheListAndGettersPastTheEndAreSilent) {
	ts->create_tile(1);
	Ref<RectangleShape2D> box;
	box.create_new();
	// Index 3 on an empty list makes four slots, 0 to 3. The loop checks that the three filled in
	// on the way hold no shape, an identity transform and a margin of 1.
	ts->tile_set_shape(1, 3, box);
	ASSERT_EQ(ts->tile_get_shape_count(1), 4);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(ts->tile_get_shape(1, i).is_null());
		EXPECT_EQ(ts->tile_get_shape_transform(1, i), Transform2D());
		EXPECT_EQ(ts->tile_get_shape_one_way_margin(1, i), 1.0f);
	}
	ReportCapture capture;
	// The list has four slots, so index 4 is the first one past the end.
	EXPECT_TRUE(ts->tile_get_shape(1, 4).is_null());
	// Past the end the margin reads 0, unlike the 1 of a slot that exists but was never set.
	EXPECT_EQ(ts->tile_get_shape_one_way_margin(1, 7), 0.0f);
	EXPECT_EQ(capture.count(), 0u);
	// The offset is part of the shape's transform, so the setter reads the transform, changes its
	// origin and writes it back. A bad index fails in both steps.
	ts->tile_set_shape_offset(1, -1, Vector2(1, 1));
	EXPECT_EQ(capture.count(), 2u); // the read and the write both report
	EXPECT_TRUE(capture.has_condition("Condition \"p_shape_id < 0\" is true."));

	ts->tile_set_shape_offset(1, 5, Vector2(5, 6));
	EXPECT_EQ(ts->tile_get_shape_count(1), 6);
	// Slot 5 started from the identity, so just the origin changed, to (5, 6).
	EXPECT_EQ(ts->tile_get_shape_transform(1, 5), Transform2D(1, 0, 0, 1, 5, 6));

	// Appends in slot 6 after the six existing ones and announces nothing, unlike the array form
	// used in ShapeArrayForm.
	EXPECT_EQ(changes_of([&] { ts->tile_add_shape(1, box, Transform2D()); }), 0);
	EXPECT_EQ(ts->tile_get_shape_one_way_margin(1, 6), 1.0f);
}

TEST_F(TileSetTest, HugeShapeIndexIsRefusedWithoutGrowing) {
	ts->create_tile(1);
	ReportCapture capture;
	// Growing to this index would need 2147483648 slots, one more than an int can count. The call
	// is refused with one report, and the list stays empty.
	EXPECT_EQ(changes_of([&] { ts->tile_set_shape_one_way(1, 2147483647, true); }), 0);
	EXPECT_EQ(ts->tile_get_shape_count(1), 0);
	EXPECT_EQ(capture.count(), 1u);
}

TEST_F(TileSetTest, ConcaveShapeGetsDecomposedMetadata) {
	ts->create_tile(0);
	// The outline is an L whose corner at (1, 1) points inwards, so it can't be used as one convex
	// polygon.
	Ref<ConvexPolygonShape2D> l_shape = convex({ Vector2(0, 0), Vector2(2, 0), Vector2(2, 1), Vector2(1, 1),
			Vector2(1, 2), Vector2(0, 2) });
	ts->tile_set_shape(0, 0, l_shape);
	// Storing the shape in a tile puts the convex pieces on the shape itself as metadata, so they
	// are visible to whoever else holds that shape.
	ASSERT_TRUE(l_shape->has_meta("decomposed"));
	EXPECT_GE(Array(l_shape->get_meta("decomposed")).size(), 2);
	// The same object now gets a square's points. After it is stored again, the pieces of the old
	// outline must be gone.
	l_shape->set_points(convex({ Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1) })->get_points());
	ts->tile_set_shape(0, 0, l_shape);
	EXPECT_FALSE(l_shape->has_meta("decomposed"));
}

// Sets a whole shape list from an array that mixes bare shapes and dictionaries. Details an entry
// leaves out are taken from the tile's first shape slot as it was before the call.
TEST_F(TileSetTest, ShapeArrayForm) {
	ts->create_tile(0);
	Ref<RectangleShape2D> a, b;
	a.create_new();
	b.create_new();
	// Fills slot 0 with an offset of (9, 9) and one-way on, but no shape. The entries below should
	// inherit these values.
	ts->tile_set_shape_transform(0, 0, Transform2D(1, 0, 0, 1, 9, 9));
	ts->tile_set_shape_one_way(0, 0, true);
	Array arr;
	arr.push_back(a);
	Dictionary d;
	d["shape"] = b;
	d["shape_offset"] = Vector2(4, 0);
	d["one_way"] = 1; // an integer is not a bool: absent
	arr.push_back(d);
	arr.push_back(7);
	Dictionary no_shape;
	// This dictionary has no shape, and the 7 before it is neither a shape nor a dictionary, so
	// neither adds a slot. That leaves two of the four entries.
	no_shape["one_way_margin"] = 2;
	arr.push_back(no_shape);
	ReportCapture capture;
	// One signal for the whole array, not one for each entry.
	EXPECT_EQ(changes_of([&] { ts->_tile_set_shapes(0, arr); }), 1);
	EXPECT_TRUE(capture.has_condition("Condition \"true\" is true. Continuing."));
	ASSERT_EQ(ts->tile_get_shape_count(0), 2);
	EXPECT_EQ(ts->tile_get_shape_offset(0, 0), Vector2(9, 9));
	EXPECT_TRUE(ts->tile_get_shape_one_way(0, 0));
	// The entry's own offset (4, 0) wins over the inherited (9, 9).
	EXPECT_EQ(ts->tile_get_shape_transform(0, 1), Transform2D(1, 0, 0, 1, 4, 0));
	// The integer was ignored, so this true comes from the value slot 0 had before.
	EXPECT_TRUE(ts->tile_get_shape_one_way(0, 1));
	EXPECT_EQ(ts->tile_get_shape_one_way_margin(0, 1), 1.0f);

	// What the getter returns must be accepted by the setter and give the same two shapes.
	Array back = ts->_tile_get_shapes(0);
	ts->_tile_set_shapes(0, back);
	EXPECT_EQ(ts->tile_get_shape_count(0), 2);
	EXPECT_EQ(ts->tile_get_shape(0, 1), Ref<Shape2D>(b));

	// An empty array removes all shapes and still announces a change.
	EXPECT_EQ(changes_of([&] { ts->_tile_set_shapes(0, Array()); }), 1);
	EXPECT_EQ(ts->tile_get_shape_count(0), 0);
}

// Covers the autotile defaults, the values that are refused, and which setters announce a change.
TEST_F(TileSetTest, AutotileDefaultsChecksAndSignals) {
	ts->create_tile(0);
	EXPECT_EQ(ts->autotile_get_bitmask_mode(0), TileSet::BITMASK_2X2);
	EXPECT_EQ(ts->autotile_get_size(0), Vector2(64, 64));
	EXPECT_EQ(ts->autotile_get_subtile_priority(0, Vector2(3, 3)), 1);
	EXPECT_EQ(ts->autotile_get_z_index(0, Vector2(3, 3)), 0);

	ReportCapture capture;
	// All 32 bits set, which would show up as a different value if the mask were cut short on the
	// way.
	ts->autotile_set_bitmask(0, Vector2(1, 0), 0xFFFFFFFFu);
	EXPECT_EQ(ts->autotile_get_bitmask(0, Vector2(1, 0)), 0xFFFFFFFFu);
	ts->autotile_set_bitmask(0, Vector2(1, 0), 0);
	// A zero mask removes the entry instead of storing a zero, so the map returns to empty.
	EXPECT_EQ(ts->autotile_record(0)->flags.size(), 0);
	ts->autotile_set_size(0, Vector2(0, 16));
	EXPECT_TRUE(capture.has_condition("Condition \"p_size.x <= 0 || p_size.y <= 0\" is true."));
	ts->autotile_set_spacing(0, -1);
	EXPECT_TRUE(capture.has_condition("Condition \"p_spacing < 0\" is true."));
	ts->autotile_set_subtile_priority(0, Vector2(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"p_priority <= 0\" is true."));
	// The refused priority of 0 must not leave an entry behind.
	EXPECT_EQ(ts->autotile_record(0)->priority_map.size(), 0);

	// The rows share one tile and run in order; each gives a call and the number of signals
	// expected from it.
	struct Case {
		const char *what;
		std::function<void()> call;
		int changes;
	} cases[] = {
		{ "mode", [&] { ts->autotile_set_bitmask_mode(0, TileSet::BITMASK_3X3); }, 1 },
		{ "spacing", [&] { ts->autotile_set_spacing(0, 2); }, 1 },
		{ "icon", [&] { ts->autotile_set_icon_coordinate(0, Vector2(1, 1)); }, 1 },
		{ "z", [&] { ts->autotile_set_z_index(0, Vector2(1, 1), 3); }, 1 },
		{ "size", [&] { ts->autotile_set_size(0, Vector2(32, 32)); }, 0 },
		{ "bitmask", [&] { ts->autotile_set_bitmask(0, Vector2(), 5); }, 0 },
		{ "priority", [&] { ts->autotile_set_subtile_priority(0, Vector2(), 2); }, 0 },
		{ "clear", [&] { ts->autotile_clear_bitmask_map(0); }, 0 },
		// Occluders and navigation polygons reach the maps' quadrants, so these announce too.
		{ "occluder", [&] { ts->tile_set_light_occluder(0, Ref<OccluderPolygon2D>()); }, 1 },
		{ "navpoly offset", [&] { ts->tile_set_navigation_polygon_offset(0, Vector2(1, 0)); }, 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(changes_of(c.call), c.changes) << c.what;
	}
	// The "clear" row ran after the priority was set, so this also shows that clearing the
	// bitmasks leaves priorities alone.
	EXPECT_EQ(ts->autotile_get_subtile_priority(0, Vector2()), 2);

	EXPECT_TRUE(ts->is_tile_bound(5, 5));
	// 1 and 2 have no bit in common, while 5 above is compared with itself.
	EXPECT_FALSE(ts->is_tile_bound(1, 2));
}

TEST_F(TileSetTest, ModesAndMasksOutsideTheirListsAreRefused) {
	ts->create_tile(1);
	ts->tile_set_tile_mode(1, TileSet::AUTO_TILE);
	ReportCapture capture;
	// The generic setter takes any integer, so the range has to be checked behind it. 256 would
	// turn into 0 if it were cut to eight bits before the check. Each bad value leaves the mode as
	// it was and announces nothing.
	for (int bad : { 3, 256, -1 }) {
		EXPECT_EQ(changes_of([&] { EXPECT_TRUE(stored_set(ts, "1/tile_mode", bad)); }), 0) << bad;
	}
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(ts->tile_get_tile_mode(1), TileSet::AUTO_TILE);

	ts->autotile_set_bitmask_mode(1, TileSet::BITMASK_3X3);
	for (int bad : { 3, 30, -1 }) {
		EXPECT_EQ(changes_of([&] { EXPECT_TRUE(stored_set(ts, "1/autotile/bitmask_mode", bad)); }), 0) << bad;
	}
	// The same capture is still open, so this total is the three reports from before plus three
	// more.
	EXPECT_EQ(capture.count(), 6u);
	EXPECT_EQ(ts->autotile_get_bitmask_mode(1), TileSet::BITMASK_3X3);
}

// The stored "id/field" keys create tiles as they are written, and some accept forms that are no
// longer listed. Odd input is mostly skipped in silence, so the checks look at what ends up
// stored.
TEST_F(TileSetTest, StoredKeysCreateTilesAndReadOlderForms) {
	EXPECT_TRUE(stored_set(ts, "3/name", "three"));
	EXPECT_EQ(ts->tile_get_name(3), String("three"));
	EXPECT_FALSE(stored_set(ts, "4/bogus", 1));
	// The field was refused, yet tile 4 exists: the id is handled before the field name is looked
	// at.
	EXPECT_TRUE(ts->has_tile(4));
	ts->set("x/name", "zero");
	// "x" isn't a number and reads as 0, so the name went to tile 0.
	EXPECT_EQ(ts->tile_get_name(0), String("zero"));

	ReportCapture capture;
	// Unlike writing, reading an unknown id doesn't create the tile; it reports and fails.
	EXPECT_FALSE(stored_get(ts, "9/name"));
	EXPECT_TRUE(capture.has_condition("Condition \"!tile_map.has(id)\" is true. Returned: false"));
	// This key can be written, as the lines below do, but not read. A made-up name under
	// "autotile/" is the other way round: reading it counts as valid.
	EXPECT_FALSE(stored_get(ts, "3/is_autotile"));
	EXPECT_TRUE(stored_get(ts, "3/autotile/nothing"));

	stored_set(ts, "3/is_autotile", false);
	EXPECT_EQ(ts->tile_get_tile_mode(3), TileSet::SINGLE_TILE);
	stored_set(ts, "3/is_autotile", true);
	EXPECT_EQ(ts->tile_get_tile_mode(3), TileSet::AUTO_TILE);

	Array flags;
	flags.push_back(Vector2(1, 0));
	flags.push_back(5);
	flags.push_back(3);
	flags.push_back(Vector2(2, 0));
	flags.push_back(0);
	flags.push_back(Vector2(4, 0));
	flags.push_back(5.0);
	// The list is read from left to right: a vector picks the coordinate and the integers after it
	// set its mask. (1, 0) gets 5 and then 3, so 3 stays. (2, 0) gets 0, which leaves no entry.
	// (4, 0) is followed by a float, which is ignored. One entry remains.
	stored_set(ts, "3/autotile/bitmask_flags", flags);
	EXPECT_EQ(ts->autotile_get_bitmask(3, Vector2(1, 0)), 3u);
	EXPECT_EQ(ts->autotile_record(3)->flags.size(), 1);
	// A value that isn't an array still counts as a known key, and the old entries are gone
	// afterwards.
	EXPECT_TRUE(stored_set(ts, "3/autotile/bitmask_flags", 12));
	EXPECT_EQ(ts->autotile_record(3)->flags.size(), 0);

	Array priorities;
	priorities.push_back(Vector3(1, 1, 1));
	priorities.push_back(Vector3(2, 1, 3.7));
	priorities.push_back(Vector3(3, 1, NAN));
	priorities.push_back(Vector3(4, 1, 1e20));
	// Each vector holds the coordinate in x and y and the priority in z. Priority 1 is the default
	// and isn't stored, 3.7 is cut to 3, and neither NAN nor 1e20 gives a usable integer, so one
	// of the four entries is left.
	stored_set(ts, "3/autotile/priority_map", priorities);
	EXPECT_EQ(ts->autotile_record(3)->priority_map.size(), 1);
	EXPECT_EQ(ts->autotile_get_subtile_priority(3, Vector2(2, 1)), 3);
	Array zs;
	zs.push_back(Vector3(0, 0, -2.5));
	stored_set(ts, "3/autotile/z_index_map", zs);
	// Cut towards zero, so -2.5 gives -2.
	EXPECT_EQ(ts->autotile_get_z_index(3, Vector2()), -2);

	Array three;
	Ref<RectangleShape2D> box;
	box.create_new();
	// Storing null in slot 2 is a quick way to get three slots. The "3/shape" key then writes the
	// box into each of them, not just the first.
	ts->tile_set_shape(3, 2, Ref<Shape2D>());
	stored_set(ts, "3/shape", box);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(ts->tile_get_shape(3, i), Ref<Shape2D>(box));
	}
	EXPECT_FALSE(stored_set(ts, "resource_name_without_slash", 1));
}

TEST_F(TileSetTest, PropertyListOrderAndRoundTrip) {
	ts->create_tile(2);
	ts->create_tile(7);
	ts->tile_set_tile_mode(7, TileSet::ATLAS_TILE);
	ts->tile_set_name(7, "atlas");
	ts->autotile_set_subtile_priority(7, Vector2(1, 0), 4);
	// Priority 1 equals the default, so this call should add nothing to the saved map, as the size
	// check further down confirms.
	ts->autotile_set_subtile_priority(7, Vector2(0, 0), 1);
	ts->autotile_set_z_index(7, Vector2(0, 1), -3);
	ts->autotile_set_spacing(7, 2);
	ts->tile_set_z_index(2, 11);
	ts->tile_set_region(2, Rect2(0, 0, 16, 16));

	List<PropertyInfo> list;
	ts->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		const std::string name = E->get().name.utf8().get_data();
		// Tile keys are recognised by their slash, which leaves out the entries that come from the
		// classes.
		if (name.find('/') != std::string::npos) {
			names.push_back(name);
		}
	}
	// A single tile lists 19 keys: 8 fields, then 11 for occluders, navigation, shapes and the z
	// index. The atlas tile has 7 more after the fields, which makes 26.
	ASSERT_EQ(names.size(), 19u + 26u); // an atlas tile adds seven autotile keys
	EXPECT_EQ(names[0], "2/name");
	EXPECT_EQ(names[8], "2/occluder_offset");
	EXPECT_EQ(names[18], "2/z_index");
	// Tile 7 starts at index 19 and its eight fields take 0 to 7, so its ninth key is the first
	// autotile one.
	EXPECT_EQ(names[19 + 8], "7/autotile/icon_coordinate");
	EXPECT_EQ(names.back(), "7/z_index");

	Array priority_out = ts->get("7/autotile/priority_map");
	ASSERT_EQ(priority_out.size(), 1);
	EXPECT_EQ(Vector3(priority_out[0]), Vector3(1, 0, 4));

	Ref<TileSet> copy;
	copy.create_new();
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name.find("/") != -1) {
			// Copies key by key through the generic interface. Writing the first key of an id
			// creates that tile in the copy.
			copy->set(E->get().name, ts->get(E->get().name));
		}
	}
	EXPECT_EQ(copy->tile_get_name(7), String("atlas"));
	EXPECT_EQ(copy->autotile_get_subtile_priority(7, Vector2(1, 0)), 4);
	EXPECT_EQ(copy->autotile_record(7)->priority_map.size(), 1);
	EXPECT_EQ(copy->autotile_get_z_index(7, Vector2(0, 1)), -3);
	EXPECT_EQ(copy->autotile_get_spacing(7), 2);
	EXPECT_EQ(copy->tile_get_z_index(2), 11);
	EXPECT_EQ(copy->tile_get_region(2), Rect2(0, 0, 16, 16));
}

// ---- Text files ----

class TileSetFileTest : public TileSetTest {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	void SetUp() override {
		TileSetTest::SetUp();
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
	}
	void TearDown() override {
		free_object(settings);
		TileSetTest::TearDown();
		// The saver sampled the classes' defaults; the tables are emptied as other tests do.
		ClassDB::cleanup_defaults();
	}
};

// The stored keys of one tile in the order they are listed: the fields, the autotile keys
// of its mode, then occluders, navigation, shapes and the z index.
std::vector<std::string> tile_keys(int p_id, TileSet::TileMode p_mode) {
	// These lists are written out by hand, so a key added to a tile set has to be added here too,
	// in the same position.
	std::vector<std::string> fields = { "name", "texture", "normal_map", "tex_offset", "material", "modulate", "region",
		"tile_mode" };
	// The bitmask keys belong to the auto mode alone. The seven keys after them are shared with
	// the atlas mode, so the totals are 19 for a single tile, 26 for an atlas and 28 for an
	// autotile.
	if (p_mode == TileSet::AUTO_TILE) {
		fields.insert(fields.end(), { "autotile/bitmask_mode", "autotile/bitmask_flags" });
	}
	if (p_mode != TileSet::SINGLE_TILE) {
		fields.insert(fields.end(), { "autotile/icon_coordinate", "autotile/tile_size", "autotile/spacing", "autotile/occluder_map", "autotile/navpoly_map", "autotile/priority_map", "autotile/z_index_map" });
	}
	fields.insert(fields.end(), { "occluder_offset", "occluder", "navigation_offset", "navigation", "shape_offset", "shape_transform", "shape", "shape_one_way", "shape_one_way_margin", "shapes", "z_index" });
	std::vector<std::string> keys;
	for (const std::string &field : fields) {
		keys.push_back(std::to_string(p_id) + "/" + field);
	}
	return keys;
}

// Saved as text, a tile set writes every stored key of its tiles, tile by tile in id order
// and each tile's keys in list order, and loads back equal: the same keys with the same
// values, its shapes read back as shapes of their own.
TEST_F(TileSetFileTest, TextFileListsTheStoredKeysInOrderAndReloadsEqual) {
	// One tile for each mode, so all three key lists are exercised by one file.
	ts->create_tile(2);
	ts->tile_set_name(2, "plain");
	ts->tile_set_region(2, Rect2(0, 0, 16, 16));
	// 0.5 and 0.25 have exact float values, so the colour can be compared for equality after its
	// trip through text.
	ts->tile_set_modulate(2, Color(1, 0.5f, 0.25f, 1));
	ts->tile_set_texture_offset(2, Vector2(1, -2));
	ts->tile_set_z_index(2, 11);
	Ref<RectangleShape2D> box;
	box.create_new();
	box->set_extents(Vector2(8, 4));
	ts->tile_set_shape(2, 0, box);
	ts->tile_set_shape_offset(2, 0, Vector2(3, 3));
	ts->tile_set_shape_one_way(2, 0, true);

	ts->create_tile(7);
	ts->tile_set_tile_mode(7, TileSet::ATLAS_TILE);
	ts->tile_set_name(7, "atlas");
	ts->autotile_set_size(7, Vector2(32, 32));
	ts->autotile_set_spacing(7, 2);
	ts->autotile_set_subtile_priority(7, Vector2(1, 0), 4);
	ts->autotile_set_z_index(7, Vector2(0, 1), -3);

	ts->create_tile(9);
	ts->tile_set_tile_mode(9, TileSet::AUTO_TILE);
	ts->autotile_set_bitmask_mode(9, TileSet::BITMASK_3X3);
	ts->autotile_set_bitmask(9, Vector2(1, 0), TileSet::BIND_TOP | TileSet::BIND_CENTER);
	ts->autotile_set_icon_coordinate(9, Vector2(1, 0));

	ASSERT_EQ(ResourceSaver::save("res://tiles.tres", ts), OK);
	const std::string saved = dir.read("tiles.tres");
	// The saver leaves out an object key without an object (no texture, no occluder).
	std::vector<std::string> expected;
	for (const std::vector<std::string> &keys :
			{ tile_keys(2, TileSet::SINGLE_TILE), tile_keys(7, TileSet::ATLAS_TILE), tile_keys(9, TileSet::AUTO_TILE) }) {
		for (const std::string &key : keys) {
			const Variant value = ts->get(key.c_str());
			// Keeps a key unless its value is an empty object reference or nil. Other zero values,
			// such as a zero offset, still have to be in the file.
			if ((value.get_type() != Variant::OBJECT && value.get_type() != Variant::NIL) || !value.is_zero()) {
				expected.push_back(key);
			}
		}
	}
	// Each tile lacks a texture, normal map, material, occluder and navigation polygon. Tile 2 has
	// a shape, so 19 - 5 = 14. The other two lack a shape as well: 26 - 6 = 20 and 28 - 6 = 22.
	EXPECT_EQ(expected.size(), 14u + 20u + 22u);
	size_t at = 0;
	for (const std::string &key : expected) {
		// The line break before the key and the " = " after it make the match exact, so "2/shape"
		// isn't found inside "2/shape_offset".
		const size_t found = saved.find("\n" + key + " = ", at);
		ASSERT_NE(found, std::string::npos) << key << " after byte " << at << " in\n"
											<< saved;
		// The next search starts past this match, so a key written out of order isn't found and
		// the test fails.
		at = found + 1;
	}
	EXPECT_NE(saved.find("[resource]"), std::string::npos) << saved;

	const Ref<TileSet> back = ResourceLoader::load("res://tiles.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_TRUE(Variant(back->get_tiles_ids()) == Variant(ts->get_tiles_ids()));
	for (const std::string &key : expected) {
		// These two hold the shape object itself. The loaded one is a different object, so they
		// are compared by content below.
		if (key == "2/shape" || key == "2/shapes") {
			continue;
		}
		EXPECT_TRUE(back->get(key.c_str()) == ts->get(key.c_str())) << key;
	}
	const Ref<RectangleShape2D> shape = Ref<RectangleShape2D>::from_variant(back->get("2/shape"));
	ASSERT_TRUE(shape.is_valid());
	// A different object with the same extents shows that the shape was read from the file and
	// isn't the one still held by the saved tile set.
	EXPECT_NE(shape.ptr(), box.ptr());
	EXPECT_EQ(shape->get_extents(), Vector2(8, 4));
	ASSERT_EQ(back->tile_get_shape_count(2), 1);
	EXPECT_EQ(back->tile_get_shape_offset(2, 0), Vector2(3, 3));
	EXPECT_TRUE(back->tile_get_shape_one_way(2, 0));
	EXPECT_EQ(back->tile_get_tile_mode(9), TileSet::AUTO_TILE);
	// The cast gives both sides the same unsigned type, since combining the two flags yields a
	// plain enum or int value.
	EXPECT_EQ(back->autotile_get_bitmask(9, Vector2(1, 0)), uint32_t(TileSet::BIND_TOP | TileSet::BIND_CENTER));
	EXPECT_EQ(back->autotile_get_subtile_priority(7, Vector2(1, 0)), 4);
}

} // namespace
