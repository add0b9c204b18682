// GridMap cells: keys and their order, octant membership, range checks, coordinates,
// settings and the collision filters.
#include <gtest/gtest.h>

#include <string>

#include "core/class_db.h"
#include "tests/modules/gridmap/grid_map_test_support.h"
#include "tests/test_utils.h"

namespace {

// Goes through String and UTF-8 so that gtest compares and prints plain bytes instead of an engine
// Variant.
std::string text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

// Records the octant count each time the signal arrives.
class GridMapSizeWatcher : public Object {
	ZARVO_CLASS(GridMapSizeWatcher, Object);

public:
	// Must be set before the signal is connected, since on_size dereferences it without a null
	// check.
	GridMap *grid = nullptr;
	std::vector<Vector3> sizes;
	// Parallel to sizes: entry i is the octant count at the moment sizes[i] arrived, which shows
	// whether the signal came before or after a rebuild.
	std::vector<int> octants_then;
	void on_size(const Vector3 &p_size) {
		sizes.push_back(p_size);
		octants_then.push_back(grid->get_octant_count());
	}

protected:
	// The binding is what lets connect() find the handler by the name "on_size".
	static void register_methods() { ClassDB::bind_method("on_size", &GridMapSizeWatcher::on_size); }
};

class GridMapCellTest : public GridMapFixture {
protected:
	// gtest calls this static in place of the fixture's own, so the base setup has to be called
	// explicitly. The watcher class is registered after it, before any test connects to it.
	static void SetUpTestSuite() {
		GridMapFixture::SetUpTestSuite();
		ClassDB::register_class<GridMapSizeWatcher>();
	}
};

// In a key x takes the lowest 16 bits, y the next and z the highest, so z decides first. Fields
// compare as unsigned: z = -1 is stored as 65535 and sorts after z = 1.
TEST_F(GridMapCellTest, UsedCellsFollowKeyOrderZThenYThenXUnsigned) {
	GridMap *g = grid(root, library(1));
	// Placed in exactly the reverse of the expected order, so a container that merely kept
	// insertion order would fail.
	const Vector3 cells[] = { Vector3(0, 0, -1), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0) };
	for (const Vector3 &c : cells) {
		g->set_cell_item(int(c.x), int(c.y), int(c.z), 0);
	}
	const Array used = g->get_used_cells();
	ASSERT_EQ(used.size(), 4);
	const Vector3 expected[] = { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, 0, -1) };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(Vector3(used[i]), expected[i]) << i;
	}
}

// Division rounds toward zero, so octant 0 is wider than the others: with size 8, -7 / 8 and 7 / 8
// are both 0 and it spans 15 cells, while -15 to -8 all give -1. A negative size follows the same
// rule: 3 / -4 is 0, but 4 / -4 and 7 / -4 are both -1.
TEST_F(GridMapCellTest, OctantsSplitByTruncatingDivision) {
	// Pairs of x coordinates, octant size, and whether they share an octant.
	const struct {
		int a, b, size;
		bool shared;
	} rows[] = { { -1, 0, 8, true }, { -7, 7, 8, true }, { 7, 8, 8, false }, { -8, -7, 8, false },
		{ 8, 15, 8, true }, { -15, -8, 8, true }, { 3, 4, -4, false }, { -3, 3, -4, true }, { 4, 7, -4, true } };
	for (const auto &row : rows) {
		// A new map for each row keeps octants of earlier rows out of the count. It has neither a
		// parent nor a library, and cells are stored all the same.
		GridMap *g = make<GridMap>("G");
		g->set_octant_size(row.size);
		g->set_cell_item(row.a, 0, 0, 0);
		g->set_cell_item(row.b, 0, 0, 0);
		EXPECT_EQ(g->get_octant_count(), row.shared ? 1 : 2) << row.a << " " << row.b << " " << row.size;
		EXPECT_EQ(g->get_cell_item(row.a, 0, 0), 0);
		free_object(g);
	}
}

TEST_F(GridMapCellTest, CoordinatesOutOfRangeAreRefusedAndGettersAnswerMinusOne) {
	GridMap *g = grid(root, library(1));
	// Orientation 3 marks this cell. The loop writes item 1 with the default orientation, so a
	// coordinate that wrapped to 16 bits (65536 becomes 0) would change both values checked at the
	// end.
	g->set_cell_item(0, 0, 0, 0, 3);
	const struct {
		int x, y, z;
		// The full report text tells the two limits apart: a magnitude of 1 << 20 or more is
		// reported against that bound, and one from 32768 up to 1048575 against 1 << 15.
		const char *condition;
	} rows[] = {
		{ 1048576, 0, 0, "Index (((p_x) < 0) ? (-(p_x)) : (p_x)) = 1048576 is out of bounds (1 << 20 = 1048576)." },
		{ 0, -1048576, 0, "Index (((p_y) < 0) ? (-(p_y)) : (p_y)) = 1048576 is out of bounds (1 << 20 = 1048576)." },
		{ 0, 0, 2000000, "Index (((p_z) < 0) ? (-(p_z)) : (p_z)) = 2000000 is out of bounds (1 << 20 = 1048576)." },
		// x is checked first, then y, then z.
		{ 1048576, 1048576, 1048576,
				"Index (((p_x) < 0) ? (-(p_x)) : (p_x)) = 1048576 is out of bounds (1 << 20 = 1048576)." },
		// Beyond what a 16-bit key field holds: refused instead of aliasing another cell.
		{ 1048575, 0, 0, "Index (((p_x) < 0) ? (-(p_x)) : (p_x)) = 1048575 is out of bounds (1 << 15 = 32768)." },
		{ 65536, 0, 0, "Index (((p_x) < 0) ? (-(p_x)) : (p_x)) = 65536 is out of bounds (1 << 15 = 32768)." },
		{ 0, -32768, 0, "Index (((p_y) < 0) ? (-(p_y)) : (p_y)) = 32768 is out of bounds (1 << 15 = 32768)." },
		// The smallest int: its magnitude is taken without overflow.
		{ 0, 0, INT32_MIN,
				"Index (((p_z) < 0) ? (-(p_z)) : (p_z)) = 2147483648 is out of bounds (1 << 20 = 1048576)." },
	};
	for (const auto &row : rows) {
		for (const char *function : { "set_cell_item", "get_cell_item", "get_cell_item_orientation" }) {
			// A fresh capture for each call, so a count of 1 means this call alone reported, and
			// only once.
			ReportCapture capture;
			// Starts at 0 so that the -1 checked below can only come from the getter.
			int result = 0;
			if (std::string(function) == "set_cell_item") {
				g->set_cell_item(row.x, row.y, row.z, 1);
			} else if (std::string(function) == "get_cell_item") {
				result = g->get_cell_item(row.x, row.y, row.z);
			} else {
				result = g->get_cell_item_orientation(row.x, row.y, row.z);
			}
			ASSERT_EQ(capture.count(), 1u) << row.x << " " << row.y << " " << row.z << " " << function;
			EXPECT_EQ(capture.last().function, function);
			EXPECT_EQ(capture.last().condition, row.condition) << function;
			if (std::string(function) != "set_cell_item") {
				EXPECT_EQ(result, -1);
			}
		}
	}
	// (65536, 0, 0) used to land on (0, 0, 0).
	EXPECT_EQ(g->get_cell_item(0, 0, 0), 0);
	EXPECT_EQ(g->get_cell_item_orientation(0, 0, 0), 3);
	EXPECT_EQ(g->get_used_cells().size(), 1);

	// The largest coordinates a key holds work.
	ReportCapture quiet;
	// The limit is on the magnitude, so the range is symmetric: -32767 is accepted, while -32768
	// is refused although a signed 16-bit field could hold it.
	g->set_cell_item(32767, -32767, 0, 2);
	EXPECT_EQ(g->get_cell_item(32767, -32767, 0), 2);
	EXPECT_EQ(quiet.count(), 0u);
}

TEST_F(GridMapCellTest, ItemAndOrientationKeepTheirLowBitsAndErasingNothingIsQuiet) {
	GridMap *g = grid(root, library(1));
	ReportCapture capture;
	// Erasing a cell that was never set must not create an octant or queue an update.
	g->set_cell_item(0, 0, 0, -1);
	EXPECT_EQ(g->get_octant_count(), 0);
	EXPECT_FALSE(g->is_update_queued());
	EXPECT_EQ(g->get_cell_item(4, 5, 6), GridMap::INVALID_CELL_ITEM);
	EXPECT_EQ(g->get_cell_item_orientation(4, 5, 6), -1);

	// An item keeps 16 bits and an orientation 5, without a report: 65543 & 0xFFFF is 7 and 37 &
	// 31 is 5.
	g->set_cell_item(1, 2, 3, 65536 + 7, 32 + 5);
	EXPECT_EQ(g->get_cell_item(1, 2, 3), 7);
	EXPECT_EQ(g->get_cell_item_orientation(1, 2, 3), 5);
	// The largest values that fit. Item 65535 must read back as itself and not as -1, which means
	// an empty cell.
	g->set_cell_item(1, 2, 3, 65535, 31);
	EXPECT_EQ(g->get_cell_item(1, 2, 3), 65535);
	EXPECT_EQ(g->get_cell_item_orientation(1, 2, 3), 31);
	EXPECT_EQ(capture.count(), 0u);

	// A negative item erases the cell; it is not masked into an item number such as 65531.
	g->set_cell_item(1, 2, 3, -5);
	EXPECT_EQ(g->get_cell_item(1, 2, 3), -1);
	EXPECT_TRUE(g->get_used_cells().empty());
}

TEST_F(GridMapCellTest, MapToWorldAndBackWithAndWithoutCentring) {
	GridMap *g = make<GridMap>("G", root);
	// The defaults are cell size 2 with centring on, so each axis is index * 2 + 1: -2 gives -3
	// and 3 gives 7.
	EXPECT_EQ(g->map_to_world(1, -2, 3), Vector3(3, -3, 7));
	// -0.1 / 2 is -0.05, which has to round down to cell -1; truncating would give 0.
	EXPECT_EQ(g->world_to_map(Vector3(-0.1f, 0, 0)), Vector3(-1, 0, 0));
	g->set_cell_size(Vector3(1, 2, 4));
	for (int centred = 0; centred < 2; centred++) {
		g->set_center_x(centred);
		g->set_center_y(centred);
		// z is centred opposite to x and y, so a setter that touched the wrong axis would show up.
		g->set_center_z(!centred);
		// Without centring the world point lies exactly on the cell's lower corner, the hardest
		// case for rounding back: z = -9 gives -36, and -36 / 4 must return -9.
		for (const Vector3 &c : { Vector3(0, 0, 0), Vector3(-1, 5, -9), Vector3(300, -301, 7) }) {
			EXPECT_EQ(g->world_to_map(g->map_to_world(int(c.x), int(c.y), int(c.z))), c) << centred;
		}
	}
	// Uses the state left by the last pass: x and y centred, z not. That gives 1 + 0.5, 2 + 1 and
	// 4.
	EXPECT_EQ(g->map_to_world(1, 1, 1), Vector3(1.5f, 3, 4));
}

TEST_F(GridMapCellTest, CellTransformsUseTheOrientationScaleAndCentring) {
	GridMap *g = grid(root, library(3));
	g->set_cell_scale(2);
	g->set_cell_item(1, 0, -1, 0, 1);
	g->set_cell_item(0, 0, 0, 1, 24); // outside the table: reported, identity used
	ReportCapture capture;
	// The array alternates transform and mesh, so two cells give four entries and the second
	// cell's transform is at index 2.
	const Array meshes = g->get_meshes();
	ASSERT_EQ(meshes.size(), 4);
	// Key order: (0, 0, 0) before (1, 0, -1).
	const Transform first = meshes[0];
	EXPECT_EQ(first.basis, Basis(2, 0, 0, 0, 2, 0, 0, 0, 2));
	EXPECT_EQ(first.origin, Vector3(1, 1, 1));
	const Transform second = meshes[2];
	// Orientation 1 is a quarter turn about z, here multiplied by the cell scale of 2. The scale
	// leaves the origin alone: (1 * 2 + 1, 1, -1 * 2 + 1).
	EXPECT_EQ(second.basis, Basis(0, -2, 0, 2, 0, 0, 0, 0, 2));
	EXPECT_EQ(second.origin, Vector3(3, 1, -1));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "set_orthogonal_index");
	EXPECT_TRUE(Object::cast_to<Mesh>(meshes[1].operator Object *()));
	// Each time the cell is built.
	queue->flush();
	EXPECT_EQ(capture.count(), 2u);

	GridMap *empty = make<GridMap>("Empty", root);
	empty->set_cell_item(0, 0, 0, 0);
	EXPECT_TRUE(empty->get_meshes().empty());
}

TEST_F(GridMapCellTest, SettingsAreCheckedAndRebuildEveryOctant) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 0);
	// 20 / 8 is 2, so this cell gets its own octant. It keeps one when the size becomes 4 below
	// (20 / 4 is 5), which is why each step can expect two bodies.
	g->set_cell_item(20, 0, 0, 0);
	queue->flush();
	GridMapSizeWatcher *watcher = new_object<GridMapSizeWatcher>();
	watcher->grid = g;
	g->connect("cell_size_changed", watcher, "on_size");

	{
		ReportCapture capture;
		// One component below 0.001 is enough to refuse the whole size, and the checks after this
		// block show that the old size stays and no signal is sent.
		g->set_cell_size(Vector3(1, 0.0009f, 1));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition,
				"Condition \"p_size.x < 0.001 || p_size.y < 0.001 || p_size.z < 0.001\" is true.");
		g->set_octant_size(0);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_size == 0\" is true.");
		EXPECT_EQ(capture.last().function, "set_octant_size");
	}
	EXPECT_EQ(g->get_cell_size(), Vector3(2, 2, 2));
	EXPECT_EQ(g->get_octant_size(), 8);
	EXPECT_TRUE(watcher->sizes.empty());

	// Each geometry setter and the library (also the same one again) recreate every body.
	const char *const setters[] = { "cell_size", "octant", "scale", "center", "library", "library again",
		"library changed" };
	Ref<MeshLibrary> lib = g->get_mesh_library();
	for (const char *setter : setters) {
		physics->reset_counts();
		const std::string s = setter;
		if (s == "cell_size") {
			// 0.001f is the smallest size accepted, as the check refuses only values below 0.001.
			g->set_cell_size(Vector3(0.001f, 3, 3));
		} else if (s == "octant") {
			g->set_octant_size(4);
		} else if (s == "scale") {
			g->set_cell_scale(0.5f);
		} else if (s == "center") {
			g->set_center_y(false);
		} else if (s == "library" || s == "library again") {
			g->set_mesh_library(lib);
		} else {
			// Changes the library and not the map, so the rebuild has to come through the map's
			// link to its library.
			lib->set_item_mesh(0, grid_test_mesh());
		}
		// Counted before the flush: bodies are replaced inside the setter, and only the building
		// of their contents waits for the queue.
		EXPECT_EQ(physics->created.size(), 2u) << setter;
		EXPECT_EQ(physics->freed.size(), 2u) << setter;
		EXPECT_EQ(g->get_octant_count(), 2) << setter;
		EXPECT_TRUE(g->is_update_queued()) << setter;
		// Clears the queued flag, so the next pass sees only the update its own setter asked for.
		queue->flush();
	}
	// Of all the setters above, only the cell size sends the signal.
	ASSERT_EQ(watcher->sizes.size(), 1u);
	EXPECT_EQ(watcher->sizes[0], Vector3(0.001f, 3, 3));
	EXPECT_EQ(watcher->octants_then[0], 2); // emitted after the rebuild
	EXPECT_EQ(g->get_cell_item(20, 0, 0), 0);

	// A library that is replaced no longer reaches the grid map.
	g->set_mesh_library(Ref<MeshLibrary>());
	physics->reset_counts();
	lib->set_item_mesh(0, grid_test_mesh());
	EXPECT_TRUE(physics->created.empty());
	free_object(watcher);
}

TEST_F(GridMapCellTest, CollisionBitsCountModulo32AndReachEveryBody) {
	GridMap *g = grid(root, library(1));
	g->set_cell_item(0, 0, 0, 0);
	g->set_cell_item(100, 0, 0, 0);
	g->set_cell_item(0, 0, 100, 0);
	physics->reset_counts();
	// 33 modulo 32 is bit 1, which joins the default layer 1 to make 3. Each of the three octant
	// bodies receives the new value immediately.
	g->set_collision_layer_bit(33, true);
	EXPECT_EQ(g->get_collision_layer(), 3u);
	EXPECT_TRUE(g->get_collision_layer_bit(1));
	EXPECT_TRUE(g->get_collision_layer_bit(65));
	ASSERT_EQ(physics->layers.size(), 3u);
	for (const auto &l : physics->layers) {
		EXPECT_EQ(l.second, 3u);
	}
	g->set_collision_layer_bit(0, false);
	EXPECT_EQ(g->get_collision_layer(), 2u);
	// The mask also starts at 1, so adding bit 31 gives 0x80000001.
	g->set_collision_mask_bit(-1, true); // bit 31
	EXPECT_EQ(g->get_collision_mask(), 0x80000001u);
	EXPECT_TRUE(g->get_collision_mask_bit(31));
	EXPECT_FALSE(g->get_collision_mask_bit(2));
	// New octants start with the current filters.
	physics->reset_counts();
	// -100 / 8 is -12, an octant that does not exist yet, so exactly one body is created and given
	// its layer.
	g->set_cell_item(-100, 0, 0, 0);
	ASSERT_EQ(physics->layers.size(), 1u);
	EXPECT_EQ(physics->layers[0].second, 2u);
	EXPECT_EQ(physics->body_get_collision_mask(physics->created[0]), 0x80000001u);
}

TEST_F(GridMapCellTest, ClassIdentityAndScriptInterface) {
	GridMap *g = make<GridMap>("G", root);
	EXPECT_EQ(text(g->get_class()), "GridMap");
	for (const char *base : { "GridMap", "Spatial", "Node", "Object" }) {
		EXPECT_TRUE(g->is_class(base)) << base;
	}
	EXPECT_FALSE(g->is_class("Area"));
	Variant::CallError ce;
	// Defaults: orientation 0 for set_cell_item.
	const Variant args[] = { 1, 2, 3, 4 };
	const Variant *ptrs[] = { &args[0], &args[1], &args[2], &args[3] };
	// Passes four arguments and leaves out the orientation, so the bound default has to supply it.
	g->call(StringName("set_cell_item"), ptrs, 4, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(int(g->call(StringName("get_cell_item"), 1, 2, 3)), 4);
	EXPECT_EQ(int(g->call(StringName("get_cell_item_orientation"), 1, 2, 3)), 0);
	EXPECT_EQ(ClassDB::get_integer_constant("GridMap", "INVALID_CELL_ITEM"), -1);
	EXPECT_TRUE(ClassDB::has_signal("GridMap", "cell_size_changed"));
	EXPECT_EQ(int(g->get("cell_octant_size")), 8);
	// Setting by property name must reach the same value that the C++ getter returns.
	g->set("collision_mask", 6);
	EXPECT_EQ(g->get_collision_mask(), 6u);
}

} // namespace
