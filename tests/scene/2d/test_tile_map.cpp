// Tile maps: cell keys and records, the stored "tile_data", coordinates in every mode,
// quadrant bookkeeping and the autotile subtile choice.

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/math/math_funcs.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/tile_map.h"
#include "scene/resources/packed_scene.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/2d/canvas_geometry_test_support.h"
#include "tests/test_utils.h"

namespace {

// Checks a TileMap from single cell records up to scene files. Each test gets a map outside the
// tree and an empty tile set that the map does not hold until set_tileset is called. Derived
// fixtures build on this: one fills tile 0 with autotile bitmasks, one makes a physics server
// before the tree exists, one points resource paths at a temporary directory. Tests write cells,
// trigger the update by a direct call, a queue flush or entering the tree, and read the result
// back. Refused input is observed through a ReportCapture, which counts the reports made during
// its own scope.
class TileMapTest : public CanvasGeometryFixture {
protected:
	TileMap *tm = nullptr;
	Ref<TileSet> ts;
	void SetUp() override {
		CanvasGeometryFixture::SetUp();
		tm = make_node<TileMap>("tm");
		ts.create_new();
	}
	void TearDown() override {
		// A map inside the tree goes with the tree in the base teardown; one that was never added,
		// or was removed again, has no owner and must be freed here.
		if (!tm->is_inside_tree()) {
			free_object(tm);
		}
		ts.unref();
		CanvasGeometryFixture::TearDown();
	}
	PoolIntArray ints(std::initializer_list<int> p_values) {
		PoolIntArray a;
		for (int v : p_values) {
			a.push_back(v);
		}
		return a;
	}
};

TEST_F(TileMapTest, CellKeysRecordsAndQueries) {
	// A cell that was never written answers -1, no flips and a zero subtile instead of reporting
	// an error.
	EXPECT_EQ(tm->get_cell(5, 7), -1);
	EXPECT_FALSE(tm->is_cell_x_flipped(5, 7));
	EXPECT_EQ(tm->get_cell_autotile_coord(5, 7), Vector2());
	tm->set_cell(5, 7, 3);
	EXPECT_EQ(tm->get_cell(65541, 7), 3); // reads wrap onto the 16-bit key
	tm->set_cell(5, 0, 4);
	// Float positions are cut toward zero, so (5.9, -0.5) names cell (5, 0); rounding down would
	// give row -1.
	EXPECT_EQ(tm->get_cellv(Vector2(5.9, -0.5)), 4);
	tm->set_cell(1, 1, 1);
	tm->set_cell(2, 0, 1);
	tm->set_cell(-3, 1, 1);
	// Cells come back ordered by row and then by column, with signed keys: -3 comes before 1 in
	// row 1. The fifth one is (5, 7) from the start of the test.
	Array cells = tm->get_used_cells();
	ASSERT_EQ(cells.size(), 5);
	EXPECT_EQ(Vector2(cells[0]), Vector2(2, 0));
	EXPECT_EQ(Vector2(cells[1]), Vector2(5, 0));
	EXPECT_EQ(Vector2(cells[2]), Vector2(-3, 1));
	EXPECT_EQ(Vector2(cells[3]), Vector2(1, 1));
	EXPECT_EQ(tm->get_used_cells_by_id(1).size(), 3);

	tm->clear();
	EXPECT_EQ(tm->get_used_rect(), Rect2());
	tm->set_cell(-2, 3, 0);
	tm->set_cell(4, -1, 0);
	// The size counts both end cells: 4 - (-2) + 1 = 7 columns and 3 - (-1) + 1 = 5 rows.
	EXPECT_EQ(tm->get_used_rect(), Rect2(-2, -1, 7, 5));
}

TEST_F(TileMapTest, OutOfRangeIdsAndPositionsAreRefused) {
	ReportCapture capture;
	// Unlike a read, which wraps, a write past the 16-bit key range is refused. Ids must fit 24
	// signed bits, -8388608 to 8388607, so the next two calls miss by one at either end.
	tm->set_cell(70000, 0, 1);
	tm->set_cell(0, 0, 8388608);
	tm->set_cell(0, 0, -8388609);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(tm->get_used_cells().size(), 0);
	tm->set_cell(0, 0, -8388608);
	EXPECT_EQ(tm->get_cell(0, 0), -8388608);
}

TEST_F(TileMapTest, TileDataMatchesPythonStructPacking) {
	// struct.pack('<hhIhh', -1, 2, 5 | 1 << 30, 1, 0) read back as three '<i'.
	tm->set_cell(-1, 2, 5, false, true, false, Vector2(1, 0));
	PoolIntArray data = tm->_get_tile_data();
	ASSERT_EQ(data.size(), 3);
	// The first number holds x in its low half and y in its high half: 2 * 65536 + 65535, where
	// 65535 is -1 in 16 bits.
	EXPECT_EQ(data[0], 196607);
	// Bit 30 marks the vertical flip and the low bits hold the id: 1073741824 + 5.
	EXPECT_EQ(data[1], 1073741829);
	EXPECT_EQ(data[2], 1);
	tm->clear();
	tm->set_cell(-1, 2, 7, true, false, false, Vector2(3, -2));
	data = tm->_get_tile_data();
	EXPECT_EQ(data[1], (1 << 29) + 7);
	// The subtile is packed like the position: -2 * 65536 + 3 = -131069 for (3, -2). Bit 29 above
	// is the horizontal flip.
	EXPECT_EQ(data[2], -131069);
	EXPECT_EQ(int(tm->get("format")), 1);

	// A negative id keeps its flags clear and comes back as itself.
	tm->clear();
	// As a plain 32-bit number -5 would have its top three bits set and read back as two flips and
	// a transposition. The id is stored without them, and the reader has to restore the sign.
	tm->set_cell(0, 0, -5);
	data = tm->_get_tile_data();
	EXPECT_EQ(uint32_t(data[1]) >> 29, 0u);
	tm->set("format", 1);
	tm->set("tile_data", data);
	EXPECT_EQ(tm->get_cell(0, 0), -5);
	EXPECT_FALSE(tm->is_cell_transposed(0, 0));
}

TEST_F(TileMapTest, TileDataReaderFollowsTheFormatAndDropsPartialRecords) {
	PoolIntArray v1 = ints({ 196607, (1 << 29) + 7, -131069 });
	// The format must be set before the data, because it decides how many numbers make up one
	// record.
	tm->set("format", 1);
	tm->set("tile_data", v1);
	EXPECT_EQ(tm->get_cell(-1, 2), 7);
	EXPECT_TRUE(tm->is_cell_x_flipped(-1, 2));
	EXPECT_EQ(tm->get_cell_autotile_coord(-1, 2), Vector2(3, -2));

	tm->set("format", 0);
	// With format 0 a record is two numbers. These five are cell (-1, 2) with id 7, cell (1, 3)
	// with id 9 and a lone 42, which is dropped.
	tm->set("tile_data", ints({ 196607, (1 << 29) + 7, 65536 * 3 + 1, 9, 42 }));
	// The capture begins after the first incomplete array, so the condition checked further down
	// can only come from the second one.
	ReportCapture capture;
	EXPECT_EQ(tm->get_cell(-1, 2), 7);
	// Format 0 carries no subtile, and the (3, -2) stored by the earlier write does not survive
	// the new data.
	EXPECT_EQ(tm->get_cell_autotile_coord(-1, 2), Vector2());
	EXPECT_EQ(tm->get_cell(1, 3), 9);
	EXPECT_EQ(tm->get_used_cells().size(), 2);

	tm->set("format", 0);
	tm->set("tile_data", ints({ 1, 2, 3 }));
	EXPECT_TRUE(capture.has_condition("Condition \"p_data.size() % entry != 0\" is true."));
	// New data replaces the old cells: only cell (1, 0) with id 2 is left, and the trailing 3 is
	// dropped.
	EXPECT_EQ(tm->get_used_cells().size(), 1);

	// An unknown format leaves the previous one in force. Values of the wrong type are turned down
	// as well, which the caller learns through the valid flag.
	tm->set("format", 2);
	EXPECT_EQ(tm->get_format(), 0);
	bool valid = true;
	tm->set("format", "1", &valid);
	EXPECT_FALSE(valid);
	tm->set("tile_data", 5, &valid);
	EXPECT_FALSE(valid);
}

TEST_F(TileMapTest, IdenticalWritesAndEmptyErasesDoNothing) {
	// Writing INVALID_CELL erases. With nothing there to erase, no quadrant may be created and no
	// update queued.
	tm->set_cell(0, 0, TileMap::INVALID_CELL);
	EXPECT_EQ(tm->get_quadrant_count(), 0);
	EXPECT_FALSE(tm->is_update_pending());
}

TEST_F(TileMapTest, QuadrantsKeysDirtyListAndErase) {
	root->add_child(tm);
	tm->set_tileset(ts);
	// Settles the work queued by entering the tree and taking the tile set, so that what is
	// pending later comes from the cell writes.
	queue->flush();
	tm->set_cell(-1, -1, 0);
	EXPECT_EQ(tm->get_quadrant_key(-1, -1).x, -1);
	// Quadrants are 16 cells wide and the division rounds down: -16 to -1 belong to quadrant -1, 0
	// to 15 to quadrant 0, and -17 begins quadrant -2. Cutting toward zero would merge cells on
	// both sides of the origin.
	EXPECT_EQ(tm->get_quadrant_key(-16, 15).x, -1);
	EXPECT_EQ(tm->get_quadrant_key(-16, 15).y, 0);
	EXPECT_EQ(tm->get_quadrant_key(-17, 16).x, -2);
	tm->set_cell(33, 1, 0);
	EXPECT_TRUE(tm->is_update_pending());
	Vector<TileMap::CellKey> dirty = tm->get_dirty_quadrants();
	ASSERT_EQ(dirty.size(), 2);
	EXPECT_EQ(dirty[0].x, 2); // newest first
	const TileMap::QuadrantData *q = tm->get_quadrant(TileMap::CellKey(2, 0));
	ASSERT_NE(q, nullptr);
	// Quadrant 2 starts at cell 2 * 16 = 32, which is 32 * 64 = 2048 units from the origin.
	EXPECT_EQ(q->pos, Vector2(2048, 0));
	queue->flush();
	EXPECT_FALSE(tm->is_update_pending());
	EXPECT_EQ(tm->get_dirty_quadrants().size(), 0);

	// The same write again queues nothing.
	tm->set_cell(33, 1, 0);
	EXPECT_FALSE(tm->is_update_pending());
	// Erasing the last cell of a quadrant removes the quadrant itself, so pointers returned by
	// get_quadrant must not be kept across cell writes.
	tm->set_cell(33, 1, -1);
	EXPECT_EQ(tm->get_quadrant(TileMap::CellKey(2, 0)), nullptr);

	tm->set_y_sort_mode(true);
	tm->set_cell(3, 3, 0);
	tm->set_cell(4, 3, 0);
	// While y-sorting is on, each cell has its own quadrant whatever the quadrant size: (-1, -1),
	// (3, 3) and (4, 3) give three, although two of them share a row.
	EXPECT_EQ(tm->get_quadrant_count(), 3);
	tm->set_y_sort_mode(false);
	tm->set_quadrant_size(1);
	tm->set_cell_size(Vector2(32, 32));
	const TileMap::QuadrantData *q33 = tm->get_quadrant(TileMap::CellKey(33, 1));
	// Changing the size rebuilds quadrants from the used cells, and (33, 1) was erased above, so
	// it has none until it is written again.
	EXPECT_EQ(q33, nullptr);
	tm->set_cell(33, 1, 0);
	ASSERT_NE(tm->get_quadrant(TileMap::CellKey(33, 1)), nullptr);
	// With one cell to a quadrant the position is the cell's own: 33 * 32 = 1056 and 1 * 32 = 32.
	EXPECT_EQ(tm->get_quadrant(TileMap::CellKey(33, 1))->pos, Vector2(1056, 32));
}

TEST_F(TileMapTest, SettingsChecks) {
	const std::string below_one = "Condition \"p_size.x < 1 || p_size.y < 1\" is true.";
	const std::string out_of_range = "Condition \"!(p_size.x < 2147483648.0) || !(p_size.y < 2147483648.0)\" is true.";
	const struct {
		Vector2 size;
		// Refers to one of the two strings above, which outlive the table.
		const std::string &condition;
	} refused[] = {
		{ Vector2(0.5, 10), below_one },
		{ Vector2(10, 0), below_one },
		{ Vector2(-INFINITY, 10), below_one },
		// NaN passes every comparison with 1; it and sizes past the integer range are
		// reported on their own.
		{ Vector2(NAN, 10), out_of_range },
		{ Vector2(10, INFINITY), out_of_range },
		{ Vector2(3e9, 10), out_of_range },
	};
	for (const auto &row : refused) {
		ReportCapture capture;
		tm->set_cell_size(row.size);
		// Asserted rather than expected, since the lines below read the last report and need one
		// to be there.
		ASSERT_EQ(capture.count(), 1u) << row.size.x << " " << row.size.y;
		EXPECT_EQ(capture.last().function, "set_cell_size");
		EXPECT_EQ(capture.last().condition, row.condition) << row.size.x << " " << row.size.y;
		EXPECT_EQ(tm->get_cell_size(), Vector2(64, 64));
	}
	ReportCapture capture;
	// Accepted sizes lose their fraction: 10.9 by 20.2 is kept as 10 by 20.
	tm->set_cell_size(Vector2(10.9, 20.2));
	EXPECT_EQ(tm->get_cell_size(), Vector2(10, 20));
	EXPECT_EQ(capture.count(), 0u);
	for (const int size : { 0, -3 }) {
		tm->set_quadrant_size(size);
		ASSERT_EQ(capture.count(), 1u) << size;
		EXPECT_EQ(capture.last().function, "set_quadrant_size");
		EXPECT_EQ(capture.last().condition, "Condition \"p_size < 1\" is true.");
		EXPECT_EQ(tm->get_quadrant_size(), 16);
		// The capture spans the rest of the test, so it is emptied for the next pass to count only
		// its own report.
		capture.reports.clear();
	}
	tm->set_mode(TileMap::Mode(7));
	tm->set_half_offset(TileMap::HalfOffset(-1));
	EXPECT_EQ(tm->get_mode(), TileMap::MODE_SQUARE);
	EXPECT_EQ(tm->get_half_offset(), TileMap::HALF_OFFSET_DISABLED);
	tm->fix_invalid_tiles();
	EXPECT_TRUE(capture.has_condition("Condition \"tile_set.is_null()\" is true."));
}

// The enumerated settings of the map and its tile set, each reached as a stored property
// and as a script's call, with integers past either end of their lists: every one is
// refused with a report and the setting keeps its value.
TEST_F(TileMapTest, EnumeratedValuesOutsideTheirListsAreRefusedOnEveryPath) {
	ts->create_tile(1);
	tm->set_tileset(ts);
	// The mode and the half offset start away from their defaults, so a refused value that reset
	// them would be noticed.
	tm->set_mode(TileMap::MODE_ISOMETRIC);
	tm->set_half_offset(TileMap::HALF_OFFSET_Y);
	tm->set_tile_origin(TileMap::TILE_ORIGIN_CENTER);
	ts->tile_set_tile_mode(1, TileSet::ATLAS_TILE);
	ts->autotile_set_bitmask_mode(1, TileSet::BITMASK_3X3_MINIMAL);
	struct Case {
		Object *owner;
		const char *property; // null: reached through the call only
		const char *setter;
		bool takes_id;
		int count;
		// Reads the live setting each time it is called, so one loop can compare values before and
		// after for both the map and the tile set.
		std::function<int()> read;
	};
	const Case cases[] = {
		{ tm, "mode", "set_mode", false, 3, [&] { return int(tm->get_mode()); } },
		{ tm, "cell_half_offset", "set_half_offset", false, 5, [&] { return int(tm->get_half_offset()); } },
		{ tm, "cell_tile_origin", "set_tile_origin", false, 3, [&] { return int(tm->get_tile_origin()); } },
		{ ts.ptr(), "1/tile_mode", "tile_set_tile_mode", true, 3, [&] { return int(ts->tile_get_tile_mode(1)); } },
		{ ts.ptr(), "1/autotile/bitmask_mode", "autotile_set_bitmask_mode", true, 3,
				[&] { return int(ts->autotile_get_bitmask_mode(1)); } },
	};
	for (const Case &c : cases) {
		const int before = c.read();
		// The count itself is the first value past the list. 256 would turn into a valid 0 if it
		// were cut to a byte before the check.
		for (int bad : { c.count, 256, 162000, -1, INT32_MIN, INT32_MAX }) {
			{
				// Each path has its own capture, so a path that reports twice cannot hide one that
				// stays silent.
				ReportCapture capture;
				c.owner->set(c.property, bad);
				EXPECT_EQ(capture.count(), 1u) << c.property << " = " << bad;
			}
			{
				ReportCapture capture;
				if (c.takes_id) {
					// The tile set's setters take the tile id first; the property path carries the
					// same id in its name, as in "1/tile_mode".
					c.owner->call(c.setter, 1, bad);
				} else {
					c.owner->call(c.setter, bad);
				}
				EXPECT_EQ(capture.count(), 1u) << c.setter << "(" << bad << ")";
			}
			EXPECT_EQ(c.read(), before) << c.property << " = " << bad;
		}
		// The last value of the list is still taken.
		c.owner->set(c.property, c.count - 1);
		EXPECT_EQ(c.read(), c.count - 1) << c.property;
	}
}

// Only the low five bits of the bit number count: 33 is bit 1, 32 is bit 0 and -1 is bit 31. The
// steps build on each other, so each row lists both full values after its call: the layer goes
// from 1 to 0x80000001 and then to 0x80000000.
TEST_F(TileMapTest, CollisionBitsCountModulo32ThroughScripts) {
	const struct {
		const char *method;
		int bit;
		bool value;
		uint32_t layer;
		uint32_t mask;
	} steps[] = {
		{ "set_collision_mask_bit", 33, true, 1, 3 },
		{ "set_collision_layer_bit", -1, true, 0x80000001u, 3 },
		{ "set_collision_layer_bit", 0, false, 0x80000000u, 3 },
		{ "set_collision_mask_bit", 1, false, 0x80000000u, 1 },
	};
	for (const auto &s : steps) {
		tm->call(s.method, s.bit, s.value);
		EXPECT_EQ(tm->get_collision_layer(), s.layer) << s.method << " " << s.bit;
		EXPECT_EQ(tm->get_collision_mask(), s.mask) << s.method << " " << s.bit;
	}
	EXPECT_TRUE(bool(tm->call("get_collision_layer_bit", -1)));
	EXPECT_TRUE(bool(tm->call("get_collision_layer_bit", 31)));
	EXPECT_FALSE(bool(tm->call("get_collision_mask_bit", 33)));
	EXPECT_TRUE(bool(tm->call("get_collision_mask_bit", 32)));
}

TEST_F(TileMapTest, FixInvalidTilesErasesMissingIds) {
	ts->create_tile(1);
	tm->set_tileset(ts);
	tm->set_cell(0, 0, 1);
	tm->set_cell(1, 0, 2);
	tm->set_cell(2, 0, 3);
	// Only tile 1 exists in the set, so the cells with ids 2 and 3 are erased.
	tm->fix_invalid_tiles();
	EXPECT_EQ(tm->get_used_cells().size(), 1);
	EXPECT_EQ(tm->get_cell(0, 0), 1);
}

TEST_F(TileMapTest, SetCelldReadsDefaultsAndLeavesTheDictionary) {
	Dictionary d;
	d["id"] = 4;
	d["flip_y"] = true;
	// The dictionary omits flip_x, the transposition and the subtile. They must be read as
	// defaults without adding keys, which the size of 2 at the end confirms.
	tm->_set_celld(Vector2(2, 3), d);
	EXPECT_EQ(tm->get_cell(2, 3), 4);
	EXPECT_TRUE(tm->is_cell_y_flipped(2, 3));
	EXPECT_FALSE(tm->is_cell_x_flipped(2, 3));
	EXPECT_EQ(d.size(), 2);
}

// One row serves both directions: map_to_world starts from the map field and expects world,
// world_to_map does the reverse and does not use ignore. That flag leaves the half offset out of
// the result.
struct CoordCase {
	TileMap::Mode mode;
	Vector2 cell_size;
	TileMap::HalfOffset half;
	Vector2 map;
	Vector2 world;
	bool ignore;
};

TEST_F(TileMapTest, MapToWorldInEveryMode) {
	// An isometric step along x moves half a cell right and down, one along y half a cell left and
	// down: (32, 16) and (-32, 16). A half offset moves odd rows or columns only, and negative
	// ones count too, so row -1 shifts by 32 while row 2 does not. Fractions of map coordinates
	// are cut toward zero first.
	const CoordCase cases[] = {
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_DISABLED, Vector2(1, 1), Vector2(64, 64), false },
		{ TileMap::MODE_ISOMETRIC, Vector2(64, 32), TileMap::HALF_OFFSET_DISABLED, Vector2(1, 0), Vector2(32, 16), false },
		{ TileMap::MODE_ISOMETRIC, Vector2(64, 32), TileMap::HALF_OFFSET_DISABLED, Vector2(0, 1), Vector2(-32, 16), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_X, Vector2(0, 1), Vector2(32, 64), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_X, Vector2(0, -1), Vector2(32, -64), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_X, Vector2(0, 2), Vector2(0, 128), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_X, Vector2(0, 1), Vector2(0, 64), true },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_NEGATIVE_Y, Vector2(-3, 0), Vector2(-192, -32), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_DISABLED, Vector2(1.7, -1.7), Vector2(64, -64), false },
		{ TileMap::MODE_CUSTOM, Vector2(64, 64), TileMap::HALF_OFFSET_DISABLED, Vector2(2, 1), Vector2(128, 64), false },
	};
	// The rows share one map, so mode, cell size and half offset are all set again for each.
	for (const CoordCase &c : cases) {
		tm->set_mode(c.mode);
		tm->set_cell_size(c.cell_size);
		tm->set_half_offset(c.half);
		EXPECT_EQ(tm->map_to_world(c.map, c.ignore), c.world) << String(c.map).utf8().get_data();
	}
}

TEST_F(TileMapTest, WorldToMapInEveryMode) {
	// Expected values from a python3 model of the same single-precision steps.
	const CoordCase cases[] = {
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_DISABLED, Vector2(0, 0), Vector2(63.9, 0), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_DISABLED, Vector2(1, 0), Vector2(64, 0), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_DISABLED, Vector2(1, 0), Vector2(63.998, 0), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_X, Vector2(-1, 1), Vector2(10, 70), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_X, Vector2(0, 1), Vector2(40, 70), false },
		{ TileMap::MODE_ISOMETRIC, Vector2(64, 32), TileMap::HALF_OFFSET_DISABLED, Vector2(1, 0), Vector2(33, 17), false },
		{ TileMap::MODE_ISOMETRIC, Vector2(64, 32), TileMap::HALF_OFFSET_DISABLED, Vector2(-1, 0), Vector2(-10, 0), false },
		{ TileMap::MODE_SQUARE, Vector2(64, 64), TileMap::HALF_OFFSET_NEGATIVE_Y, Vector2(-1, 0), Vector2(-10, 10), false },
	};
	// A position just short of a border counts as the next cell: 63.998 gives column 1, 63.9 still
	// column 0. With the x half offset, row 1 starts 32 units later, so x = 10 is 10 - 32 = -22,
	// column -1, and x = 40 is 8, column 0.
	for (const CoordCase &c : cases) {
		tm->set_mode(c.mode);
		tm->set_cell_size(c.cell_size);
		tm->set_half_offset(c.half);
		EXPECT_EQ(tm->world_to_map(c.world), c.map) << String(c.world).utf8().get_data();
	}
}

TEST_F(TileMapTest, AdjustCellTransformFlipX) {
	TileMap::CellData c;
	c.flip_h = true;
	Transform2D t;
	tm->adjust_cell_transform(t, c, Vector2(10, 0), Size2(32, 32));
	// The flip negates the x axis and mirrors the offset within the cell: 32 - 10 = 22. The y axis
	// and its offset are untouched.
	EXPECT_EQ(t, Transform2D(-1, 0, 0, 1, 22, 0));
}

// A 3x3 autotile whose subtiles (column, 0) expect: 0 alone, 1 full ring, 2 left+right.
class TileMapAutotileTest : public TileMapTest {
protected:
	void SetUp() override {
		TileMapTest::SetUp();
		ts->create_tile(0);
		ts->tile_set_tile_mode(0, TileSet::AUTO_TILE);
		ts->autotile_set_bitmask_mode(0, TileSet::BITMASK_3X3_MINIMAL);
		ts->autotile_set_bitmask(0, Vector2(0, 0), TileSet::BIND_CENTER);
		// 511 is all nine bits of the 3x3 mask: the centre and its eight neighbours.
		ts->autotile_set_bitmask(0, Vector2(1, 0), 511);
		ts->autotile_set_bitmask(0, Vector2(2, 0), TileSet::BIND_LEFT | TileSet::BIND_CENTER | TileSet::BIND_RIGHT);
		// This coordinate lies outside the three subtiles with masks, so a result of (5, 5) can
		// only mean that no mask matched.
		ts->autotile_set_icon_coordinate(0, Vector2(5, 5));
		tm->set_tileset(ts);
	}
};

TEST_F(TileMapAutotileTest, ThreeByThreeCases) {
	tm->set_cell(0, 0, 0);
	tm->update_bitmask_area(Vector2(0, 0));
	EXPECT_EQ(tm->get_cell_autotile_coord(0, 0), Vector2(0, 0));

	for (int x = -1; x <= 1; x++) {
		for (int y = -1; y <= 1; y++) {
			tm->set_cell(x, y, 0);
		}
	}
	// Called without bounds, it updates the whole map. The middle cell now has all eight
	// neighbours and so takes the full ring.
	tm->update_bitmask_region();
	EXPECT_EQ(tm->get_cell_autotile_coord(0, 0), Vector2(1, 0));
	// Corners match nothing: the icon stands in.
	EXPECT_EQ(tm->get_cell_autotile_coord(-1, -1), Vector2(5, 5));

	tm->clear();
	tm->set_cell(0, 0, 0);
	tm->set_cell(-1, 0, 0);
	tm->set_cell(1, 0, 0);
	// Only left and right are filled now, the pattern of subtile (2, 0).
	tm->update_bitmask_area(Vector2(0, 0));
	EXPECT_EQ(tm->get_cell_autotile_coord(0, 0), Vector2(2, 0));
}

TEST_F(TileMapAutotileTest, TwoByTwoUsesCornersOnlyAndPrioritiesWeigh) {
	ts->autotile_set_bitmask_mode(0, TileSet::BITMASK_2X2);
	// The masks from SetUp belong to the 3x3 mode, so they are removed before the 2x2 ones are
	// set.
	ts->autotile_clear_bitmask_map(0);
	ts->autotile_set_bitmask(0, Vector2(0, 0), TileSet::BIND_TOPLEFT);
	ts->autotile_set_bitmask(0, Vector2(0, 1), TileSet::BIND_TOPLEFT);
	// Both subtiles have the same mask and the highest int as priority. Their sum, 4294967294,
	// does not fit an int, yet each must still be chosen at times.
	ts->autotile_set_subtile_priority(0, Vector2(0, 1), 2147483647);
	ts->autotile_set_subtile_priority(0, Vector2(0, 0), 2147483647);
	tm->set_cell(0, 0, 0);
	tm->set_cell(-1, -1, 0);
	tm->set_cell(0, -1, 0);
	tm->set_cell(-1, 0, 0);
	// A fixed seed makes the 64 random choices repeatable, so the counts below do not vary from
	// run to run.
	Math::seed(7);
	int seen[2] = { 0, 0 };
	for (int i = 0; i < 64; i++) {
		tm->update_bitmask_area(Vector2(0, 0));
		// The two candidates differ only in their row, 0 or 1, which serves as the index.
		seen[int(tm->get_cell_autotile_coord(0, 0).y)]++;
	}
	EXPECT_GT(seen[0], 0);
	EXPECT_GT(seen[1], 0);
}

TEST_F(TileMapAutotileTest, AtlasChoiceTestsTheCellsSubtile) {
	ts->create_tile(1);
	ts->tile_set_tile_mode(1, TileSet::ATLAS_TILE);
	ts->tile_set_region(1, Rect2(0, 0, 128, 64));
	ts->autotile_set_bitmask(1, Vector2(0, 0), TileSet::BIND_CENTER);
	// Cell at map (5, 5) shows subtile (0, 0), which is marked: it takes part.
	tm->set_cell(5, 5, 1);
	Math::seed(3);
	bool moved = false;
	for (int i = 0; i < 32 && !moved; i++) {
		// Each pass puts the cell back on subtile (0, 0), so the choice starts from the marked
		// subtile again; the loop stops at the first change.
		tm->set_cell(5, 5, 1, false, false, false, Vector2(0, 0));
		tm->update_bitmask_area(Vector2(5, 5));
		moved = tm->get_cell_autotile_coord(5, 5) != Vector2(0, 0);
	}
	EXPECT_TRUE(moved);
}

// Float positions that int cannot hold name no cell, and the bitmask updates around them,
// or over a region with a bound that is not a number, end at once. Within int, positions
// are cut to their 16-bit keys as integer coordinates are: 70,000 is cell 4,464.
TEST_F(TileMapTest, FloatPositionsPastIntNameNoCell) {
	tm->set_cell(-1, 0, 3);
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const Vector2 far[] = { Vector2(3e9f, 0), Vector2(-3e9f, 0), Vector2(-inf, 0), Vector2(std::nanf(""), 0) };
	// Both reading and writing are tried. Were a write to land on some cell, the count after the
	// loop would be 2 instead of 1.
	for (const Vector2 &p : far) {
		EXPECT_EQ(tm->get_cellv(p), TileMap::INVALID_CELL) << String(p).utf8().get_data();
		tm->set_cellv(p, 5);
	}
	EXPECT_EQ(tm->get_used_cells().size(), 1);
	// 65535 fits an int and is cut to 16 bits, where it is -1, so this reads the cell written at
	// the start.
	EXPECT_EQ(tm->get_cellv(Vector2(65535, 0)), 3);
}

// Subtile coordinates are kept in 16 bits: an int-sized one is cut to them, and one that int
// cannot hold saturates first (converting it straight would have no defined result).
TEST_F(TileMapTest, SubtileCoordinatesPastIntSaturateBeforeTheyAreCut) {
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	// Values past the top become 2147483647, whose low 16 bits are all ones, hence -1. Those past
	// the bottom become -2147483648, whose low 16 bits are zero. 70000 fits an int and leaves
	// 70000 - 65536 = 4464.
	const struct {
		real_t given;
		real_t stored;
	} cases[] = {
		{ -3.7f, -3 },
		{ 70000, 4464 },
		{ 1.00721e13f, -1 },
		{ 3e9f, -1 },
		{ inf, -1 },
		{ -1.00721e13f, 0 },
		{ -inf, 0 },
		{ nan, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(String::num(c.given).utf8().get_data());
		tm->set_cell(1, 2, 4, false, false, false, Vector2(c.given, 5));
		EXPECT_EQ(tm->get_cell_autotile_coord(1, 2), Vector2(c.stored, 5));
		// The autotile choice stores the subtile its bitmask names, from the tile set.
		Ref<TileSet> set;
		set.create_new();
		set->create_tile(4);
		set->tile_set_tile_mode(4, TileSet::AUTO_TILE);
		set->autotile_set_bitmask_mode(4, TileSet::BITMASK_3X3_MINIMAL);
		set->autotile_set_bitmask(4, Vector2(5, c.given), TileSet::BIND_CENTER);
		tm->set_tileset(set);
		// Writing the cell without a subtile puts it back to (0, 0), so the value read below comes
		// from the autotile choice and not from the write above.
		tm->set_cell(1, 2, 4);
		tm->update_bitmask_area(Vector2(1, 2));
		EXPECT_EQ(tm->get_cell_autotile_coord(1, 2), Vector2(5, c.stored));
		tm->clear();
		// The next row must start without a tile set, as its first check concerns the plain cell
		// write.
		tm->set_tileset(Ref<TileSet>());
	}
}

TEST_F(TileMapAutotileTest, BitmaskUpdatesEndForAnyPosition) {
	// Three cells in a row: once updated, the middle one at 4464 has both neighbours and becomes
	// (2, 0). Until then it keeps the (0, 0) of a plain write, which tells whether an update
	// reached it.
	for (int x = 4463; x <= 4465; x++) {
		tm->set_cell(x, 0, 0);
	}
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	// 2147483648 is the first value above the int range. -2147483648 still fits, but the neighbour
	// before it does not.
	const Vector2 far[] = { Vector2(2147483648.0f, 0), Vector2(-2147483648.0f, 0), Vector2(1e30f, 0), Vector2(inf, 0),
		Vector2(-inf, 0), Vector2(nan, 0), Vector2(0, nan) };
	for (const Vector2 &p : far) {
		tm->update_bitmask_area(p);
		EXPECT_EQ(tm->get_cell_autotile_coord(4464, 0), Vector2(0, 0)) << String(p).utf8().get_data();
	}
	tm->update_bitmask_region(Vector2(nan, nan), Vector2(1, 1));
	// The bounds are ordered, but the region ends below -32768, the lowest 16-bit coordinate, so
	// no cell can lie in it.
	tm->update_bitmask_region(Vector2(-inf, -inf), Vector2(-40000, -40000));
	EXPECT_EQ(tm->get_cell_autotile_coord(4464, 0), Vector2(0, 0));
	// 70,000 is cell 4,464 once cut to 16 bits.
	tm->update_bitmask_area(Vector2(70000, 0));
	EXPECT_EQ(tm->get_cell_autotile_coord(4464, 0), Vector2(2, 0));
	// A region over the whole range visits the few used cells only, and updates them.
	tm->set_cell(4464, 0, 0);
	// The write above reset the middle cell to (0, 0), so (2, 0) must come from this call.
	// Stepping through each coordinate between infinite bounds would not end, which is why the
	// work has to follow the used cells.
	tm->update_bitmask_region(Vector2(-inf, -inf), Vector2(inf, inf));
	EXPECT_EQ(tm->get_cell_autotile_coord(4464, 0), Vector2(2, 0));
	// The left end has a neighbour on its right only. No mask describes that, so the icon is used.
	EXPECT_EQ(tm->get_cell_autotile_coord(4463, 0), Vector2(5, 5));
}

// ---- In and out of the tree ----

class TileMapSettingsCounter : public Object {
	ZARVO_CLASS(TileMapSettingsCounter, Object);

protected:
	static void register_methods() { ClassDB::bind_method("count", &TileMapSettingsCounter::count); }

public:
	int calls = 0;
	void count() { calls++; }
};

// With a 2D physics server made before the tree, so that collision objects have a world.
class TileMapLifecycleTest : public TileMapTest {
protected:
	Physics2DServerSW *ps = nullptr;
	static void SetUpTestSuite() {
		if (!ClassDB::class_exists("TileMapSettingsCounter")) {
			ClassDB::register_class<TileMapSettingsCounter>();
		}
	}
	void SetUp() override {
		ps = new_object<Physics2DServerSW>();
		ps->init();
		TileMapTest::SetUp();
	}
	// Reverse order of SetUp: the map and the tree go first, while the physics server they use
	// still exists, and the server is finished before it is freed.
	void TearDown() override {
		TileMapTest::TearDown();
		ps->finish();
		free_object(ps);
	}
};

TEST_F(TileMapLifecycleTest, NavigationIsFoundThroughNode2DParentsOnly) {
	Navigation2D *nav = make_node<Navigation2D>("nav");
	root->add_child(nav);
	Node2D *between = make_node<Node2D>("between");
	nav->add_child(between);
	between->add_child(tm);
	// The search climbs past an ordinary Node2D to the navigation node above it.
	EXPECT_EQ(tm->get_navigation_node(), nav);
	between->remove_child(tm);
	// Leaving the tree drops the pointer, so the map does not hold on to a node it no longer
	// belongs to.
	EXPECT_EQ(tm->get_navigation_node(), nullptr);

	Node *plain = make_node<Node>("plain");
	nav->add_child(plain);
	plain->add_child(tm);
	// A plain Node ends the search, although a Navigation2D sits directly above it.
	EXPECT_EQ(tm->get_navigation_node(), nullptr);
	plain->remove_child(tm);

	nav->add_child(tm);
	EXPECT_EQ(tm->get_navigation_node(), nav);
}

TEST_F(TileMapLifecycleTest, ParentCollisionObjectOnlyWithUseParentAndOnlyInTheTree) {
	StaticBody2D *body = make_node<StaticBody2D>("body");
	root->add_child(body);
	body->add_child(tm);
	EXPECT_EQ(tm->get_parent_collision_object(), nullptr);
	body->remove_child(tm);

	// Set while the map is outside the tree: the parent is looked up on entering, so the body is
	// found by the next add_child.
	tm->set_collision_use_parent(true);
	body->add_child(tm);
	EXPECT_EQ(tm->get_parent_collision_object(), body);
	body->remove_child(tm);
	EXPECT_EQ(tm->get_parent_collision_object(), nullptr);

	Node2D *plain = make_node<Node2D>("plain");
	root->add_child(plain);
	plain->add_child(tm);
	// The setting alone is not enough: a parent that is no collision object leaves the pointer
	// null.
	EXPECT_EQ(tm->get_parent_collision_object(), nullptr);
}

TEST_F(TileMapLifecycleTest, QuadrantsSurviveLeavingAndAreRebuiltOnEntering) {
	tm->set_tileset(ts);
	root->add_child(tm);
	tm->set_cell(0, 0, 0);
	// Cell 40 is in quadrant 40 / 16 = 2, apart from cell 0, so two quadrants exist.
	tm->set_cell(40, 0, 0);
	root->remove_child(tm);
	// Outside the tree the queued update only ends; the quadrants stay.
	tm->update_dirty_quadrants();
	EXPECT_FALSE(tm->is_update_pending());
	EXPECT_EQ(tm->get_quadrant_count(), 2);
	// The pending flag and the dirty list are separate: the update has ended, but both quadrants
	// still wait for work.
	EXPECT_EQ(tm->get_dirty_quadrants().size(), 2);
	// Entering rebuilds the quadrants at once, without a queue flush, and leaves none of them
	// dirty.
	root->add_child(tm);
	EXPECT_EQ(tm->get_quadrant_count(), 2);
	EXPECT_EQ(tm->get_dirty_quadrants().size(), 0);
	EXPECT_FALSE(tm->is_update_pending());
}

TEST_F(TileMapLifecycleTest, ReplacingTheTileSet) {
	TileMapSettingsCounter *counter = new_object<TileMapSettingsCounter>();
	tm->connect("settings_changed", counter, "count");
	tm->set_tileset(ts);
	tm->set_cell(1, 1, 0);
	// Assigning the set already held still emits settings_changed and keeps the cells.
	tm->set_tileset(ts);
	EXPECT_EQ(counter->calls, 2);
	EXPECT_EQ(tm->get_cell(1, 1), 0);

	// Another set keeps the cells; none at all removes them.
	Ref<TileSet> other;
	other.create_new();
	tm->set_tileset(other);
	EXPECT_EQ(tm->get_cell(1, 1), 0);
	// The old set must be disconnected, or its later changes would go on rebuilding a map that no
	// longer uses it.
	EXPECT_FALSE(ts->is_connected("changed", tm, "_recreate_quadrants"));
	EXPECT_TRUE(other->is_connected("changed", tm, "_recreate_quadrants"));
	tm->set_tileset(Ref<TileSet>());
	EXPECT_EQ(tm->get_used_cells().size(), 0);
	EXPECT_EQ(tm->get_quadrant_count(), 0);
	free_object(counter);
}

// With collision_use_parent the collision settings leave the editor but stay stored; a
// change notice counts only when it names the held tile set; the old cell size reads
// the width; the configuration warning adds only a separator without a parent.
TEST_F(TileMapLifecycleTest, UseParentListingChangeNoticesAndTheOldCellSize) {
	// Returns the usage flags of the named property, or -1 when it is not listed, so a missing
	// property cannot pass for one with no flags.
	auto usage_of = [this](const char *p_name) {
		List<PropertyInfo> list;
		tm->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return int(e->get().usage);
			}
		}
		return -1;
	};
	const char *collision[] = { "collision_layer", "collision_mask", "collision_friction", "collision_bounce",
		"collision_use_kinematic" };
	for (const char *name : collision) {
		EXPECT_EQ(usage_of(name), PROPERTY_USAGE_DEFAULT) << name;
	}
	tm->set_collision_use_parent(true);
	for (const char *name : collision) {
		EXPECT_EQ(usage_of(name), PROPERTY_USAGE_NOEDITOR) << name;
	}
	EXPECT_EQ(usage_of("collision_use_parent"), PROPERTY_USAGE_DEFAULT);
	EXPECT_EQ(usage_of("cell_size"), PROPERTY_USAGE_DEFAULT);
	EXPECT_EQ(tm->get_configuration_warning(), "");

	TileMapSettingsCounter *counter = new_object<TileMapSettingsCounter>();
	tm->connect("settings_changed", counter, "count");
	tm->changed_callback(ts.ptr(), "");
	EXPECT_EQ(counter->calls, 0); // no tile set held yet
	tm->set_tileset(ts);
	tm->changed_callback(ts.ptr(), "");
	// A notice naming some other object is ignored, so only one of these two calls adds to the
	// count.
	tm->changed_callback(counter, "");
	EXPECT_EQ(counter->calls, 2); // the set itself, then the notice naming it
	free_object(counter);

	tm->set_cell_size(Vector2(10, 20));
	EXPECT_EQ(int(tm->call("_get_old_cell_size")), 10);
}

// ---- Scenes on disk ----

class TileMapSceneFileTest : public TileMapTest {
protected:
	TempDir dir;
	void SetUp() override {
		TileMapTest::SetUp();
		settings->set_resource_path(dir.path().c_str());
		// Other tests of this executable empty the class defaults as they end; the ones
		// the registration recorded are put back as it recorded them.
		TileMap::record_property_defaults();
	}
	void TearDown() override {
		TileMapTest::TearDown();
		// Packing sampled the classes' defaults; the tables are emptied as other tests do.
		ClassDB::cleanup_defaults();
	}
	// The root of the scene at p_path, instanced; null when it does not load.
	Node *load_scene(const char *p_path) {
		const Ref<PackedScene> scene = ResourceLoader::load(p_path, "", true);
		// The instance belongs to the caller, which frees it; a null result is left for the test
		// to assert on.
		return scene.is_valid() ? scene->instance() : nullptr;
	}
};

TEST_F(TileMapSceneFileTest, SavedSceneListsFormatBeforeTileDataAndReloadsEqual) {
	ts->create_tile(5);
	ts->create_tile(7);
	tm->set_tileset(ts);
	tm->set_cell(-1, 2, 5, false, true, false, Vector2(1, 0));
	// Packs as -4 * 65536 + 3 = -262141, then id 7 with bits 29 and 31 set for the flip and the
	// transposition, which is -1610612729 as a signed int, then 3 * 65536 + 2 = 196610 for the
	// subtile.
	tm->set_cell(3, -4, 7, true, false, true, Vector2(2, 3));
	tm->set_cell(0, 0, 5);
	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(tm), OK);
	ASSERT_EQ(ResourceSaver::save("res://map.tscn", scene), OK);
	const std::string saved = dir.read("map.tscn");
	// Properties are applied in file order, so the format has to stand before the data or the
	// reader would split the records with the wrong length.
	const size_t format_at = saved.find("\nformat = 1\n");
	const size_t data_at = saved.find("\ntile_data = PoolIntArray( ");
	ASSERT_NE(format_at, std::string::npos) << saved;
	ASSERT_NE(data_at, std::string::npos) << saved;
	EXPECT_LT(format_at, data_at) << saved;
	// Row first: (3, -4), then (0, 0), then (-1, 2) as python3's struct packs it.
	EXPECT_NE(saved.find("tile_data = PoolIntArray( -262141, -1610612729, 196610, 0, 5, 0, 196607, 1073741829, 1 )"),
			std::string::npos)
			<< saved;

	Node *back = load_scene("res://map.tscn");
	TileMap *map = Object::cast_to<TileMap>(back);
	ASSERT_NE(map, nullptr);
	// Wrapping both arrays in a Variant compares them by content, so the reloaded map must hold
	// the same records in the same order.
	EXPECT_TRUE(Variant(map->_get_tile_data()) == Variant(tm->_get_tile_data()));
	EXPECT_TRUE(map->is_cell_y_flipped(-1, 2));
	EXPECT_TRUE(map->is_cell_transposed(3, -4));
	EXPECT_EQ(map->get_cell_autotile_coord(3, -4), Vector2(2, 3));
	free_object(back);
}

// Hand-made scenes in both record layouts: without "format" two numbers a cell, with
// "format = 1" three (the last the autotile coordinate).
TEST_F(TileMapSceneFileTest, HandMadeScenesLoadInBothFormats) {
	struct Case {
		const char *name;
		const char *properties;
		Vector2 autotile;
	};
	// Both rows describe the same cells: 196607 is (-1, 2) with id 5 and a vertical flip, 65537 is
	// (1, 1) with id 3. The longer records add the subtiles, 1 for (1, 0) and 131074 for (2, 2).
	const Case cases[] = {
		{ "old.tscn", "tile_data = PoolIntArray( 196607, 1073741829, 65537, 3 )\n", Vector2() },
		{ "new.tscn", "format = 1\ntile_data = PoolIntArray( 196607, 1073741829, 1, 65537, 3, 131074 )\n",
				Vector2(1, 0) },
	};
	for (const Case &c : cases) {
		dir.write(c.name, std::string("[zv_scene load_steps=1 format=2]\n\n[node name=\"Map\" type=\"TileMap\"]\n") +
						c.properties);
		Node *back = load_scene((std::string("res://") + c.name).c_str());
		TileMap *map = Object::cast_to<TileMap>(back);
		ASSERT_NE(map, nullptr) << c.name;
		// Two cells show that the records were split by the right length: six numbers read in
		// pairs would give three records.
		EXPECT_EQ(map->get_used_cells().size(), 2) << c.name;
		EXPECT_EQ(map->get_cell(-1, 2), 5) << c.name;
		EXPECT_TRUE(map->is_cell_y_flipped(-1, 2)) << c.name;
		EXPECT_EQ(map->get_cell_autotile_coord(-1, 2), c.autotile) << c.name;
		EXPECT_EQ(map->get_cell(1, 1), 3) << c.name;
		free_object(back);
	}
}

} // namespace
