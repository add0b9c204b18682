/*
 * Measures two stages of the voxel baker, building the octree and encoding it, each against a
 * hand-written loop on the same input. Each benchmark brings the engine up, which does real work
 * only the first time, and prepares its mesh or octree outside the timed loop. The two plain
 * benchmarks also run their loop once untimed and stop with an error if its leaf count or words
 * differ from the baker's. The encoding pair shares one baked octree.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/voxel_octree_baker.h"
#include "scene/register_scene_types.h"
#include "scene/resources/mesh.h"
#include "servers/visual/visual_server_raster.h"

// The GI probe's voxel baker against plain references, in the same run:
// - baking a bumpy grid of 20,000 triangles into the default probe (extents 10, depth 8:
//   128 leaf cells an edge), against a plain voxel loop: each triangle tests every leaf
//   cell of its bounds with the same triangle/box test and samples the same 16 columns
//   (the baker's own leaf sampling) into a std::unordered_map of cells; both must reach
//   the same leaves;
// - encoding an octree of about 100,000 cells into the probe's words, against a plain loop
//   writing the same words from a std::vector of the same cells.
// Ratios: BM_BakeGrid / BM_PlainVoxelLoop and BM_EncodeCells / BM_PlainEncode.

namespace {

// Doubles as the engine flag: non-null means the engine is up, which is what engine_up and
// engine_down test.
ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServer *server = nullptr;

// Undoes engine_up in reverse order, so the objects are gone before their types are unregistered.
void engine_down() {
	if (!settings) {
		return;
	}
	server->finish();
	free_object(server);
	server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

// Safe to call from every benchmark: later calls return early, so the types are registered and the
// exit handler installed only once.
void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_scene_types();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	// Selects the dummy rasterizer before the visual server is created and initialised, so no real
	// graphics driver is needed.
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	atexit(engine_down);
}

const AABB probe_box(Vector3(-10, -10, -10), Vector3(20, 20, 20));

struct Grid {
	std::vector<Vector3> vertices;
	std::vector<int> indices;
};

// A bumpy grid across the probe: side x side vertices, 2 (side - 1)^2 triangles.
Grid grid(int p_side, float p_bump) {
	Grid g;
	for (int y = 0; y < p_side; y++) {
		for (int x = 0; x < p_side; x++) {
			// Coordinates run from -9.5 to 9.5, half a unit inside the probe; at side 101 the step
			// is 0.19. p_side must be at least 2, or this divides by zero.
			const float fx = -9.5f + 19.0f * float(x) / float(p_side - 1);
			const float fz = -9.5f + 19.0f * float(y) / float(p_side - 1);
			g.vertices.push_back(Vector3(fx, p_bump * std::sin(fx * 0.7f) * std::cos(fz * 0.5f), fz));
		}
	}
	for (int y = 0; y + 1 < p_side; y++) {
		for (int x = 0; x + 1 < p_side; x++) {
			const int a = y * p_side + x;
			// Splits each quad into two triangles with the same winding. With side 101, the first
			// quad gives 0, 1, 101 and 101, 1, 102.
			for (int k : { a, a + 1, a + p_side, a + p_side, a + 1, a + p_side + 1 }) {
				g.indices.push_back(k);
			}
		}
	}
	return g;
}

Ref<ArrayMesh> mesh_of(const Grid &p_grid) {
	PoolVector3Array vertices;
	for (const Vector3 &v : p_grid.vertices) {
		vertices.push_back(v);
	}
	PoolIntArray indices;
	for (int i : p_grid.indices) {
		indices.push_back(i);
	}
	Array arrays;
	// The slots other than vertices and indices stay null, so the surface carries no normals, UVs
	// or colours.
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_INDEX] = indices;
	Ref<ArrayMesh> m;
	m.create_new();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return m;
}

const int bake_side = 101; // 20,000 triangles

int bake_grid(VoxelOctreeBaker &r_baker, const Ref<Mesh> &p_mesh, int p_depth) {
	r_baker.begin(p_depth, probe_box);
	r_baker.add_mesh(Transform(), p_mesh, Vector<Ref<Material>>(), Ref<Material>());
	r_baker.finish();
	return r_baker.get_leaf_count();
}

// ---- Baking ----

void BM_BakeGrid(benchmark::State &state) {
	engine_up();
	const Ref<ArrayMesh> mesh = mesh_of(grid(bake_side, 2.0f));
	int leaves = 0;
	for (auto _ : state) {
		// A fresh baker per iteration starts from an empty octree; its construction and
		// destruction are part of the measured time.
		VoxelOctreeBaker baker;
		leaves = bake_grid(baker, mesh, 8);
		benchmark::DoNotOptimize(leaves);
	}
	state.counters["leaves"] = leaves;
}
BENCHMARK(BM_BakeGrid)->Unit(benchmark::kMillisecond);

struct PlainCell {
	VoxelOctreeBaker::Cell sums;
};

// Every leaf cell of each triangle's bounds, tested and sampled in place.
size_t plain_voxel_loop(const Grid &p_grid, const VoxelOctreeBaker::MaterialSamples &p_samples,
		std::unordered_map<uint64_t, PlainCell> &r_cells) {
	// Must match the depth 8 that the callers bake with; a cell edge is then 20 / 128 = 0.15625.
	const int n = 128;
	const float edge = probe_box.size.x / float(n);
	const Vector3 half(edge * 0.5f, edge * 0.5f, edge * 0.5f);
	// The caller reuses one map, so without this later iterations would find every cell present
	// and no longer pay for insertion.
	r_cells.clear();
	VoxelOctreeBaker::Triangle t;
	t.samples = &p_samples;
	for (size_t i = 0; i + 2 < p_grid.indices.size(); i += 3) {
		int lo[3], hi[3];
		for (int k = 0; k < 3; k++) {
			t.points[k] = p_grid.vertices[size_t(p_grid.indices[i + size_t(k)])];
		}
		for (int a = 0; a < 3; a++) {
			const float mn = MIN(t.points[0][a], MIN(t.points[1][a], t.points[2][a]));
			const float mx = MAX(t.points[0][a], MAX(t.points[1][a], t.points[2][a]));
			// Widens the range by one cell on each side, so rounding at a cell border cannot drop
			// a touched cell; the overlap test rejects the extras. A minimum of -9.5 gives 0.5 /
			// 0.15625 = 3.2, floor 3, so lo is 2. The clamp keeps indices inside the grid.
			lo[a] = CLAMP(int(std::floor((mn - probe_box.position[a]) / edge)) - 1, 0, n - 1);
			hi[a] = CLAMP(int(std::floor((mx - probe_box.position[a]) / edge)) + 1, 0, n - 1);
		}
		for (int x = lo[0]; x <= hi[0]; x++) {
			for (int y = lo[1]; y <= hi[1]; y++) {
				for (int z = lo[2]; z <= hi[2]; z++) {
					const Vector3 position = probe_box.position + Vector3(float(x), float(y), float(z)) * edge;
					if (!VoxelOctreeBaker::triangle_overlaps_box(position + half, half, t.points)) {
						continue;
					}
					// Indices stay below 128, so each fits its own 16-bit field and keys are
					// unique: cell 1, 2, 3 becomes 0x100020003. Triangles hitting the same cell
					// share one entry, so the map's size counts distinct leaves.
					const uint64_t key = (uint64_t(x) << 32) | (uint64_t(y) << 16) | uint64_t(z);
					VoxelOctreeBaker::plot_leaf(r_cells[key].sums, t, AABB(position, Vector3(edge, edge, edge)));
				}
			}
		}
	}
	return r_cells.size();
}

void BM_PlainVoxelLoop(benchmark::State &state) {
	engine_up();
	const Grid g = grid(bake_side, 2.0f);
	VoxelOctreeBaker baker;
	const int leaves = bake_grid(baker, mesh_of(g), 8);
	const VoxelOctreeBaker::MaterialSamples &samples = baker.sample_material(Ref<Material>());
	std::unordered_map<uint64_t, PlainCell> cells;
	if (plain_voxel_loop(g, samples, cells) != size_t(leaves)) {
		state.SkipWithError("the plain loop reached other leaves than the baker");
		return;
	}
	for (auto _ : state) {
		const size_t count = plain_voxel_loop(g, samples, cells);
		benchmark::DoNotOptimize(count);
	}
	state.counters["leaves"] = double(cells.size());
}
BENCHMARK(BM_PlainVoxelLoop)->Unit(benchmark::kMillisecond);

// ---- Encoding ----

// About 100,000 cells: the bumpy grid at depth 9.
VoxelOctreeBaker &encode_source() {
	// Baked on the first call and kept, since the benchmark library may run a function several
	// times to settle its iteration count. Needs engine_up first, because it builds a mesh.
	static VoxelOctreeBaker *baker = nullptr;
	if (!baker) {
		baker = new VoxelOctreeBaker();
		bake_grid(*baker, mesh_of(grid(161, 0.6f)), 9);
	}
	return *baker;
}

uint32_t byte_of(double p_value) {
	// The negated test also sends NaN to 0. Both limits are handled before the cast, which is
	// undefined for values out of range; the rest truncates, so 127.5 becomes 127.
	return !(p_value > 0) ? 0u : (p_value >= 255 ? 255u : uint32_t(p_value));
}

void plain_encode(const std::vector<VoxelOctreeBaker::Cell> &p_cells, const uint32_t *p_header, std::vector<uint32_t> &r_words) {
	// 16 header words, then 12 per cell, so cell 2 starts at word 40. Zero filling covers the
	// header words past the first seven.
	r_words.assign(16 + 12 * p_cells.size(), 0);
	for (int i = 0; i < 7; i++) {
		r_words[size_t(i)] = p_header[i];
	}
	uint32_t *w = r_words.data() + 16;
	for (const VoxelOctreeBaker::Cell &c : p_cells) {
		for (int i = 0; i < 8; i++) {
			w[i] = c.children[i];
		}
		w[8] = (byte_of(c.albedo[0] * 255.0) << 16) | (byte_of(c.albedo[1] * 255.0) << 8) | byte_of(c.albedo[2] * 255.0);
		const float l = Vector3(c.emission[0], c.emission[1], c.emission[2]).length();
		w[9] = 0;
		if (l > 0) {
			// Direction goes in the upper three bytes, length in the lowest, saturating at 8.
			// Emission (4, 0, 0) gives 0xFF00007F. The mix of float and double matters: values are
			// truncated and compared word for word with the baker's.
			w[9] = (byte_of(double(c.emission[0] / l) * 255.0) << 24) | (byte_of(double(c.emission[1] / l) * 255.0) << 16) |
					(byte_of(double(c.emission[2] / l) * 255.0) << 8) | byte_of(float(CLAMP(l * 0.125, 0.0, 1.0)) * 255.0f);
		}
		// Maps each component from -1..1 to 0..255; a zero component becomes 127.
		w[10] = (byte_of(double(c.normal[0] * 0.5f + 0.5f) * 255.0) << 16) | (byte_of(double(c.normal[1] * 0.5f + 0.5f) * 255.0) << 8) |
				byte_of(double(c.normal[2] * 0.5f + 0.5f) * 255.0);
		const double coverage = double(c.alpha) * 65535.0;
		// Coverage is capped at 16 bits so it cannot spill into the level above it: alpha 0.5 at
		// level 3 gives 0x00037FFF.
		w[11] = (!(coverage > 0) ? 0u : (coverage >= 65535 ? 65535u : uint32_t(coverage))) | (uint32_t(c.level) << 16);
		w += 12;
	}
}

void BM_EncodeCells(benchmark::State &state) {
	engine_up();
	const VoxelOctreeBaker &baker = encode_source();
	for (auto _ : state) {
		PoolIntArray words = baker.encode_probe_data();
		benchmark::DoNotOptimize(words);
	}
	state.counters["cells"] = double(baker.get_cells().size());
}
BENCHMARK(BM_EncodeCells)->Unit(benchmark::kMillisecond);

void BM_PlainEncode(benchmark::State &state) {
	engine_up();
	const VoxelOctreeBaker &baker = encode_source();
	const std::vector<VoxelOctreeBaker::Cell> cells(baker.get_cells().begin(), baker.get_cells().end());
	const uint32_t header[7] = { 0, uint32_t(baker.get_depth()), uint32_t(baker.get_cells_per_axis()[0]),
		uint32_t(baker.get_cells_per_axis()[1]), uint32_t(baker.get_cells_per_axis()[2]), uint32_t(cells.size()),
		uint32_t(baker.get_leaf_count()) };
	std::vector<uint32_t> words;
	// This untimed run also sizes the vector, so the timed runs refill the same storage.
	plain_encode(cells, header, words);
	const PoolIntArray ours = baker.encode_probe_data();
	PoolIntArray::Read r = ours.read();
	for (size_t i = 0; i < words.size(); i++) {
		if (uint32_t(r[int(i)]) != words[i]) {
			state.SkipWithError("the plain loop wrote other words than the baker");
			return;
		}
	}
	for (auto _ : state) {
		plain_encode(cells, header, words);
		benchmark::DoNotOptimize(words.data());
	}
	state.counters["cells"] = double(cells.size());
}
BENCHMARK(BM_PlainEncode)->Unit(benchmark::kMillisecond);

} // namespace
