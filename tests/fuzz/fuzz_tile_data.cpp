// Turns bytes into a tile set's stored "id/field" keys (ids, fields and values of any
// kind, autotile arrays mixing coordinates and numbers of any value) and a tile map's
// "format" and "tile_data", then queries the map, recomputes its autotiles and saves
// both. No input may crash, hang or read out of range; a saved map reloads equal.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/tile_map.h"
#include "scene/resources/tile_set.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// One reader decodes each input in a fixed order: tile set keys, map format, cell data, then
// queries, so what a byte means depends on the reads before it. The tile set is copied through its
// own property list and the map through its saved array, and each copy is checked against its
// source. The class registry and a visual server over the dummy rasterizer are built once, shared
// by all runs and torn down at exit.
VisualServer *server = nullptr;

// The shared reader with a value of any of the kinds the stored keys take.
struct Input : FuzzBytes {
	Variant value() {
		switch (small(8)) {
			case 0:
				// The 32-bit cast keeps the sign: a word with all bits set becomes -1, not
				// 4294967295.
				return int64_t(int32_t(word()));
			case 1:
				return lattice_real();
			case 2: {
				// C++ leaves the order of argument evaluation open, so all but the last read go
				// into locals first; otherwise the same input could give different values under
				// another compiler.
				const float x = lattice_real();
				return Vector2(x, lattice_real());
			}
			case 3: {
				const float x = lattice_real();
				const float y = lattice_real();
				return Vector3(x, y, lattice_real());
			}
			case 4: {
				const float x = lattice_real();
				const float y = lattice_real();
				const float w = lattice_real();
				return Rect2(x, y, w, lattice_real());
			}
			case 5:
				return bool(byte() & 1);
			case 6: {
				Array a;
				const int n = small(8);
				for (int i = 0; i < n; i++) {
					a.push_back(small(2) ? Variant(int64_t(int32_t(word()))) : value_flat());
				}
				return a;
			}
			default:
				return Variant();
		}
	}
	// Gives only vectors, never an array, so the arrays built in value() stop at one level.
	Variant value_flat() {
		const float x = lattice_real();
		const float y = lattice_real();
		return small(2) ? Variant(Vector2(x, y)) : Variant(Vector3(x, y, lattice_real()));
	}
};

// The index is drawn from this array's size, so adding a field can change which one an existing
// input picks.
const char *FIELDS[] = { "name", "tile_mode", "region", "z_index", "is_autotile", "autotile/bitmask_mode",
	"autotile/bitmask_flags", "autotile/icon_coordinate", "autotile/tile_size", "autotile/spacing",
	"autotile/priority_map", "autotile/z_index_map", "autotile/occluder_map", "shape_offset", "shape_one_way",
	"shapes", "bogus" };

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ { p_data, p_size } };
	Ref<TileSet> ts;
	ts.create_new();
	const int keys = in.small(24);
	for (int i = 0; i < keys; i++) {
		// The remainder keeps the sign, giving ids -5 to 5: byte 255 is -1 and stays -1, byte 250
		// is -6 and becomes 0. So few ids make several keys land on one tile.
		const int id = int(int8_t(in.byte())) % 6;
		const String key = String::from_int64(id) + "/" + FIELDS[in.small(sizeof(FIELDS) / sizeof(FIELDS[0]))];
		ts->set(key, in.value());
	}
	// Saved keys read back into a second set give the same keys again.
	List<PropertyInfo> list;
	ts->get_property_list(&list);
	Ref<TileSet> copy;
	copy.create_new();
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name.find("/") != -1) {
			copy->set(E->get().name, ts->get(E->get().name));
		}
	}
	// Comparing waits until every key is copied, so a field that a later key affects is judged in
	// its final state.
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name.find("/") != -1 && E->get().type != Variant::ARRAY && E->get().type != Variant::OBJECT) {
			const Variant a = ts->get(E->get().name);
			const Variant b = copy->get(E->get().name);
			// NaN never equals itself; everything else must survive.
			FUZZ_CHECK(a == b || a != a);
		}
	}

	// The maps are raw pointers, unlike the tile sets, and need the free_object calls below to
	// pass the block count.
	TileMap *tm = new_object<TileMap>();
	tm->post_initialize();
	tm->set_tileset(ts);
	// Gives -2 to 2, and is set before tile_data so that the cells arrive with the format in
	// place.
	tm->set("format", int64_t(int8_t(in.byte())) % 3);
	PoolIntArray data;
	// Not rounded to whole cells, so incomplete records reach the map too.
	const int count = in.small(64);
	for (int i = 0; i < count; i++) {
		data.push_back(int32_t(in.word()));
	}
	tm->set("tile_data", data);
	for (int q = 0; q < 8 && !in.done(); q++) {
		const int x = int(int8_t(in.byte()));
		const int y = int(int8_t(in.byte()));
		tm->get_cell(x, y);
		tm->get_cell_autotile_coord(x, y);
		const float wx = in.lattice_real();
		tm->world_to_map(Vector2(wx, in.lattice_real()));
		tm->map_to_world(Vector2(float(x), float(y)));
	}
	// Done before saving, so the round trip covers the recomputed cells.
	tm->update_bitmask_region();
	tm->get_used_rect();

	const PoolIntArray saved = tm->_get_tile_data();
	FUZZ_CHECK(saved.size() % 3 == 0);
	// This map has no tile set: the cells must survive on the array alone.
	TileMap *again = new_object<TileMap>();
	again->post_initialize();
	again->set("format", 1);
	again->set("tile_data", saved);
	const PoolIntArray resaved = again->_get_tile_data();
	FUZZ_CHECK(resaved.size() == saved.size());
	// Entries are compared by position, so the order of cells must survive as well.
	for (int i = 0; i < saved.size(); i++) {
		FUZZ_CHECK(resaved[i] == saved[i]);
	}
	free_object(again);
	free_object(tm);
}

// Undoes the setup backwards: the server goes while the registry and name tables still exist.
void release() {
	server->finish();
	free_object(server);
	server = nullptr;
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_class<Resource>();
	// Bases come before the classes derived from them: Node, CanvasItem, Node2D, then TileMap.
	ClassDB::register_class<Node>();
	ClassDB::register_virtual_class<CanvasItem>();
	ClassDB::register_class<Node2D>();
	ClassDB::register_class<NavigationPolygon>();
	ClassDB::register_class<TileSet>();
	ClassDB::register_class<TileMap>();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	server->free(server->canvas_item_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	static bool warmed = false;
	// The first input runs twice, once uncounted, so that storage made on first use and then kept
	// is not taken for a leak.
	if (!warmed) {
		run(p_data, p_size);
		warmed = true;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
