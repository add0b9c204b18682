// TileMap against plain references in the same run:
// - 1,000,000 get_cell reads at fixed random places of a filled 1000 x 1000 map; against
//   the same reads from a plain 2D array;
// - 1000 x 1000 cells set on a map in the tree, then its one deferred quadrant update;
//   against std::map inserts of the same keys (ordered the same way, row first);
// - "tile_data" of 1,000,000 cells assigned to a fresh map; against a plain loop decoding
//   the same records into a 2D array.
// Beside the first and last rows, fairer references that keep the cells in a std::map as
// the map does (sorted, sparse): the same reads, and the same records decoded into one.
// Building and freeing what each iteration measures is not timed.
//
// Run with --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/tile_map.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

namespace {

// Also the row stride of the plain arrays. Coordinates run from 0 to 999, so they fit the int16_t
// halves of a key and of a stored position without loss.
constexpr int SIDE = 1000;
constexpr int CELLS = SIDE * SIDE;
constexpr int READS = 1000000;
constexpr int TILES = 4;

// ---- The engine the benchmarks run in ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual_server = nullptr;
SceneTree *tree = nullptr;

// Undoes engine_up roughly in reverse. The tree goes before the visual server and the message
// queue, and the types are unregistered last, when no object made here is left. A null settings
// means there is nothing to take down.
void engine_down() {
	if (!settings) {
		return;
	}
	// Queued calls run while the tree and the visual server still exist; the second flush below
	// runs whatever taking down the tree has queued.
	message_queue->flush();
	tree->finish();
	free_object(tree);
	tree = nullptr;
	message_queue->flush();
	visual_server->finish();
	free_object(visual_server);
	visual_server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

// Each engine benchmark calls this first, and only the first call does anything: a non-null
// settings marks the engine as up. Teardown is left to atexit, so all benchmarks of a run share
// one engine.
void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_scene_types();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
	tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	atexit(engine_down);
}

// Gives an id from 0 to 3 that depends only on the position, so maps and references hold the same
// tiles. For (5, 2) it is (15 + 14) % 4 = 1. Coordinates must not be negative, or the remainder
// could be too.
int tile_at(int p_x, int p_y) {
	return (p_x * 3 + p_y * 7) % TILES;
}

// One set shared by all maps, holding exactly the ids tile_at can give. The callers run engine_up
// first, so this static is constructed after engine_down was registered and its reference is
// dropped before engine_down runs.
Ref<TileSet> tile_set() {
	static Ref<TileSet> ts;
	if (ts.is_null()) {
		ts.create_new();
		for (int i = 0; i < TILES; i++) {
			ts->create_tile(i);
		}
	}
	return ts;
}

// The caller owns the map and must release it with free_object.
TileMap *new_map() {
	TileMap *tm = new_object<TileMap>();
	tm->post_initialize();
	tm->set_tileset(tile_set());
	return tm;
}

// x runs fastest, so cells arrive in ascending key order: (999, 0) comes just before (0, 1). The
// std::map references insert in this order too.
void fill(TileMap *p_map) {
	for (int y = 0; y < SIDE; y++) {
		for (int x = 0; x < SIDE; x++) {
			p_map->set_cell(x, y, tile_at(x, y));
		}
	}
}

// The fixed seed and the static list give the three read benchmarks the same places in the same
// order. Both ends of the distribution are inclusive, and a place may occur more than once.
const std::vector<std::pair<int, int>> &read_places() {
	static std::vector<std::pair<int, int>> places;
	if (places.empty()) {
		std::mt19937 rng(118);
		std::uniform_int_distribution<int> coord(0, SIDE - 1);
		places.reserve(READS);
		for (int i = 0; i < READS; i++) {
			// Drawn in its own statement because the evaluation order of two coord(rng) arguments
			// in one call is unspecified, which could swap x and y between compilers.
			const int x = coord(rng);
			places.emplace_back(x, coord(rng));
		}
	}
	return places;
}

// The same ordering as the map's keys: row first, then column.
struct ReferenceKey {
	int16_t x;
	int16_t y;
	// For example (5, 1) sorts before (2, 3) because its row is lower, while (2, 3) sorts before
	// (5, 3) by column.
	bool operator<(const ReferenceKey &p_k) const { return y == p_k.y ? x < p_k.x : y < p_k.y; }
};
struct ReferenceCell {
	int32_t id;
	bool flip_h;
	bool flip_v;
	bool transpose;
	int16_t autotile_x;
	int16_t autotile_y;
};

using ReferenceMap = std::map<ReferenceKey, ReferenceCell>;

// ---- get_cell: 1M random reads ----

void BM_TileMapGetCellRandom(benchmark::State &p_state) {
	engine_up();
	TileMap *tm = new_map();
	fill(tm);
	const std::vector<std::pair<int, int>> &places = read_places();
	int64_t sum = 0;
	for (auto _ : p_state) {
		for (const std::pair<int, int> &p : places) {
			sum += tm->get_cell(p.first, p.second);
		}
		// Makes the sum count as used, so the compiler cannot drop the reads.
		benchmark::DoNotOptimize(sum);
	}
	// Widened first, since the product passes the int range after 2147 iterations.
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * READS);
	free_object(tm);
}
BENCHMARK(BM_TileMapGetCellRandom)->Unit(benchmark::kMillisecond);

void BM_ReferenceArrayGetCellRandom(benchmark::State &p_state) {
	std::vector<int> grid(CELLS);
	for (int y = 0; y < SIDE; y++) {
		for (int x = 0; x < SIDE; x++) {
			grid[y * SIDE + x] = tile_at(x, y);
		}
	}
	const std::vector<std::pair<int, int>> &places = read_places();
	int64_t sum = 0;
	for (auto _ : p_state) {
		for (const std::pair<int, int> &p : places) {
			// Row-major index: (3, 2) is at 2 * 1000 + 3 = 2003.
			sum += grid[p.second * SIDE + p.first];
		}
		benchmark::DoNotOptimize(sum);
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * READS);
}
BENCHMARK(BM_ReferenceArrayGetCellRandom)->Unit(benchmark::kMillisecond);

void BM_ReferenceStdMapGetCellRandom(benchmark::State &p_state) {
	ReferenceMap cells;
	for (int y = 0; y < SIDE; y++) {
		for (int x = 0; x < SIDE; x++) {
			cells.insert({ ReferenceKey{ int16_t(x), int16_t(y) }, ReferenceCell{ tile_at(x, y), false, false, false, 0, 0 } });
		}
	}
	const std::vector<std::pair<int, int>> &places = read_places();
	int64_t sum = 0;
	for (auto _ : p_state) {
		for (const std::pair<int, int> &p : places) {
			// find leaves the map unchanged on a miss, where operator[] would insert a cell.
			const ReferenceMap::const_iterator it = cells.find(ReferenceKey{ int16_t(p.first), int16_t(p.second) });
			sum += it == cells.end() ? -1 : it->second.id;
		}
		benchmark::DoNotOptimize(sum);
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * READS);
}
BENCHMARK(BM_ReferenceStdMapGetCellRandom)->Unit(benchmark::kMillisecond);

// ---- 1000 x 1000 cells set in the tree, then the one quadrant update ----

void BM_TileMapFillAndUpdate(benchmark::State &p_state) {
	engine_up();
	int quadrants = 0;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		TileMap *tm = new_map();
		tree->get_root()->add_child(tm);
		// Runs what creating and adding the map queued, so the timed flush is left with the work
		// of the fill.
		message_queue->flush();
		p_state.ResumeTiming();
		fill(tm);
		message_queue->flush(); // the deferred update_dirty_quadrants
		p_state.PauseTiming();
		quadrants = tm->get_quadrant_count();
		// Guards the measurement: if the update is still pending or quadrants are still dirty, the
		// timed part covered little more than the set_cell calls.
		if (tm->is_update_pending() || !tm->get_dirty_quadrants().empty()) {
			p_state.SkipWithError("the quadrant update did not run");
		}
		tree->get_root()->remove_child(tm);
		free_object(tm);
		message_queue->flush();
		p_state.ResumeTiming();
	}
	p_state.counters["quadrants"] = quadrants;
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * CELLS);
}
BENCHMARK(BM_TileMapFillAndUpdate)->Unit(benchmark::kMillisecond);

void BM_ReferenceStdMapFill(benchmark::State &p_state) {
	size_t size = 0;
	for (auto _ : p_state) {
		// On the heap so that it can be deleted while the timer is paused; a local map would be
		// destroyed at the end of the iteration with the timer running.
		ReferenceMap *cells = new ReferenceMap();
		for (int y = 0; y < SIDE; y++) {
			for (int x = 0; x < SIDE; x++) {
				cells->insert({ ReferenceKey{ int16_t(x), int16_t(y) }, ReferenceCell{ tile_at(x, y), false, false, false, 0, 0 } });
			}
		}
		p_state.PauseTiming();
		size = cells->size();
		delete cells;
		p_state.ResumeTiming();
	}
	benchmark::DoNotOptimize(size);
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * CELLS);
}
BENCHMARK(BM_ReferenceStdMapFill)->Unit(benchmark::kMillisecond);

// ---- "tile_data" of 1M cells ----

// The stored records of a filled map: position, id with flags, autotile coordinate.
const PoolIntArray &tile_data() {
	static PoolIntArray data;
	engine_up(); // the pool the array lives in
	// An empty array means the records are not built yet; later calls return the same array.
	if (data.size() == 0) {
		data.resize(CELLS * 3);
		PoolIntArray::Write w = data.write();
		int i = 0;
		for (int y = 0; y < SIDE; y++) {
			for (int x = 0; x < SIDE; x++) {
				// x in the low half, y in the high half: (5, 2) gives 5 + 2 * 65536 = 131077. The
				// shifts are done unsigned to keep clear of signed overflow.
				w[i++] = int32_t(uint32_t(x) | (uint32_t(y) << 16));
				// The id sits below the flags, and bit 29, the horizontal flip, is set where x + y
				// is odd. (5, 2) has tile 1 and an odd sum, giving 0x20000001.
				w[i++] = int32_t(uint32_t(tile_at(x, y)) | (((x + y) & 1) ? (1u << 29) : 0u));
				w[i++] = int32_t(uint32_t(x & 3) | (uint32_t(y & 3) << 16));
			}
		}
	}
	return data;
}

void BM_TileMapSetTileData(benchmark::State &p_state) {
	engine_up();
	// Wrapped in a Variant once, outside the loop, so the conversion is not measured.
	const Variant data = tile_data();
	int cells = 0;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		TileMap *tm = new_map();
		tm->set("format", 1);
		p_state.ResumeTiming();
		tm->set("tile_data", data);
		p_state.PauseTiming();
		cells = tm->get_used_cells().size();
		free_object(tm);
		p_state.ResumeTiming();
	}
	// Checks the count from the last iteration, as each one overwrites it.
	if (cells != CELLS) {
		p_state.SkipWithError("the cells were not all set");
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * CELLS);
}
BENCHMARK(BM_TileMapSetTileData)->Unit(benchmark::kMillisecond);

void BM_ReferenceDecodeTileData(benchmark::State &p_state) {
	const PoolIntArray &data = tile_data();
	std::vector<ReferenceCell> grid;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		// Resets every cell to id -1 before each decode, so no iteration starts from the previous
		// results.
		grid.assign(CELLS, ReferenceCell{ -1, false, false, false, 0, 0 });
		p_state.ResumeTiming();
		PoolIntArray::Read r = data.read();
		const int count = data.size() / 3;
		for (int i = 0; i < count; i++) {
			const uint32_t pos = uint32_t(r[i * 3]);
			const uint32_t v = uint32_t(r[i * 3 + 1]);
			const uint32_t a = uint32_t(r[i * 3 + 2]);
			// The cast restores the sign, so 0xFFFF would become -1. The grid index below relies
			// on tile_data holding only 0 to 999.
			const int x = int16_t(pos & 0xFFFF);
			const int y = int16_t(pos >> 16);
			ReferenceCell &c = grid[y * SIDE + x];
			// Shifting left by 3 pushes out the three flag bits, and the signed shift back extends
			// bit 28 as the sign: 0x20000001 becomes 8, then 1, while 0x1FFFFFFF becomes -8, then
			// -1.
			c.id = int32_t(v << 3) >> 3;
			c.flip_h = (v >> 29) & 1;
			c.flip_v = (v >> 30) & 1;
			c.transpose = (v >> 31) & 1;
			c.autotile_x = int16_t(a & 0xFFFF);
			c.autotile_y = int16_t(a >> 16);
		}
		benchmark::DoNotOptimize(grid.data());
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * CELLS);
}
BENCHMARK(BM_ReferenceDecodeTileData)->Unit(benchmark::kMillisecond);

void BM_ReferenceDecodeTileDataIntoStdMap(benchmark::State &p_state) {
	const PoolIntArray &data = tile_data();
	size_t size = 0;
	for (auto _ : p_state) {
		ReferenceMap *cells = new ReferenceMap();
		PoolIntArray::Read r = data.read();
		const int count = data.size() / 3;
		for (int i = 0; i < count; i++) {
			const uint32_t pos = uint32_t(r[i * 3]);
			const uint32_t v = uint32_t(r[i * 3 + 1]);
			const uint32_t a = uint32_t(r[i * 3 + 2]);
			// operator[] inserts the cell if the key is new, and the lines below then set all its
			// fields; a repeated position would overwrite the earlier cell.
			ReferenceCell &c = (*cells)[ReferenceKey{ int16_t(pos & 0xFFFF), int16_t(pos >> 16) }];
			c.id = int32_t(v << 3) >> 3;
			c.flip_h = (v >> 29) & 1;
			c.flip_v = (v >> 30) & 1;
			c.transpose = (v >> 31) & 1;
			c.autotile_x = int16_t(a & 0xFFFF);
			c.autotile_y = int16_t(a >> 16);
		}
		p_state.PauseTiming();
		size = cells->size();
		delete cells;
		p_state.ResumeTiming();
	}
	benchmark::DoNotOptimize(size);
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * CELLS);
}
BENCHMARK(BM_ReferenceDecodeTileDataIntoStdMap)->Unit(benchmark::kMillisecond);

} // namespace
