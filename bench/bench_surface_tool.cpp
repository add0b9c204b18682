/*
 * Three benchmarks that time engine mesh tools against hand-written or library references in a
 * single process. Each one brings the engine up, builds its input mesh outside the timers, then
 * runs all sides in turn for a fixed number of rounds and collects one CPU time per side and
 * round. The median of the engine's side becomes the reported iteration time, while the references
 * appear only as counters. Inputs are shared between rounds, but tools and target meshes are made
 * afresh, so no round starts from another's result.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include <time.h>

#include <meshoptimizer.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/surface_tool.h"
#include "servers/visual/visual_server_raster.h"

// The surface tools against plain references, in the same run. Each round runs every side
// once, interleaved; the medians of the rounds' CPU times are compared:
// - SurfaceTool::index of a de-indexed 256 x 128 UV sphere (positions, normals, UVs),
//   against meshoptimizer's meshopt_generateVertexRemap and a plain std::unordered_map
//   loop over the same records;
// - smooth generate_normals of the same sphere, against a plain loop that sums face
//   normals per position in a std::unordered_map and normalises;
// - MeshDataTool create_from_surface and commit_to_surface of a 100,352-triangle grid,
//   against a plain loop that reads the arrays, builds the edges in a std::map and writes
//   the arrays back.
// Ratios: the counters ratio_* (ours over the reference).

namespace {

// An odd count gives the median a true middle sample: with 7 values it is sorted index 3, with
// three on either side.
constexpr int ROUNDS = 7;

// Owned here: engine_up() creates these three and engine_down() frees them. A non-null settings
// also marks the engine as already up.
ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServer *server = nullptr;

// Undoes engine_up() in reverse: the server is finished before it is freed, the objects go before
// the types they were registered under, and scene types go before core types.
void engine_down() {
	server->finish();
	free_object(server);
	free_object(message_queue);
	free_object(settings);
	unregister_scene_types();
	unregister_core_types();
}

// Each benchmark calls this first, but only the first call does the work. Types are registered
// before any object is created, and the dummy rasterizer is made current before the visual server
// is constructed. The exit handler is added last, so teardown is scheduled only for a complete
// setup.
void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	atexit(engine_down);
}

// CPU time of the whole process, not wall time: waiting is not counted, but work on other threads
// is. For example, 2 s and 500,000,000 ns give 2.5.
double cpu_seconds() {
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Sorts its own copy, so the caller's samples keep their round order. Needs at least one value; an
// even count would yield the upper of the two middle ones.
double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

// Objects local to p_work are destroyed before the second clock reading, so freeing them is part
// of the measured time. Whatever it captures by reference is neither built nor freed on the clock.
template <class F>
double timed(F p_work) {
	const double start = cpu_seconds();
	p_work();
	return cpu_seconds() - start;
}

// The record both references merge: position, normal, UV.
struct Record {
	// Eight floats, 32 bytes with no padding, so whole records can be compared and hashed as raw
	// bytes.
	float values[8];
	// Bitwise equality: 0.0 and -0.0 count as different, and nearly equal values never merge.
	bool operator==(const Record &p_other) const { return memcmp(values, p_other.values, sizeof(values)) == 0; }
};

// Multiplies by 33 and adds, byte by byte, wrapping at 32 bits; a first byte of 0 turns 5381 into
// 177573. Reading the same bytes as operator== guarantees that equal records hash alike.
struct RecordHash {
	size_t operator()(const Record &p_record) const {
		uint32_t h = 5381;
		const uint8_t *bytes = reinterpret_cast<const uint8_t *>(p_record.values);
		for (size_t i = 0; i < sizeof(p_record.values); i++) {
			h = h * 33 + bytes[i];
		}
		return h;
	}
};

// A de-indexed UV sphere: 256 segments x 128 rings, two triangles a cell.
std::vector<Record> sphere_corners() {
	const int segments = 256, rings = 128;
	// The radius is 1, so the position doubles as the normal. Column 256 lies on column 0 but has
	// u = 1 instead of 0, so the seam stays split.
	auto at = [&](int i, int j) {
		const double u = double(i) / segments, v = double(j) / rings;
		const double phi = 2.0 * M_PI * u, theta = M_PI * v;
		const float x = float(std::sin(theta) * std::cos(phi)), y = float(std::cos(theta)),
					z = float(std::sin(theta) * std::sin(phi));
		return Record{ { x, y, z, x, y, z, float(u), float(v) } };
	};
	std::vector<Record> corners;
	for (int j = 0; j < rings; j++) {
		for (int i = 0; i < segments; i++) {
			// Both triangles repeat the cell's diagonal corners (i + 1, j) and (i, j + 1), and a
			// grid point inside the sphere's grid recurs in six corners. In all there are 256 *
			// 128 * 6 = 196,608 corners but only 257 * 129 = 33,153 distinct records, since each
			// grid point has its own UV.
			const Record quad[6] = { at(i, j), at(i + 1, j), at(i, j + 1), at(i, j + 1), at(i + 1, j), at(i + 1, j + 1) };
			corners.insert(corners.end(), quad, quad + 6);
		}
	}
	return corners;
}

// Splits the interleaved records into one array per attribute, placed in the slots
// add_surface_from_arrays reads. The final 0 requests no compression flags, so the tool is given
// the same floats the references work on.
Ref<ArrayMesh> mesh_of_corners(const std::vector<Record> &p_corners) {
	PoolVector3Array v, n;
	PoolVector2Array uv;
	for (const Record &r : p_corners) {
		v.push_back(Vector3(r.values[0], r.values[1], r.values[2]));
		n.push_back(Vector3(r.values[3], r.values[4], r.values[5]));
		uv.push_back(Vector2(r.values[6], r.values[7]));
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = v;
	arrays[Mesh::ARRAY_NORMAL] = n;
	arrays[Mesh::ARRAY_TEX_UV] = uv;
	Ref<ArrayMesh> m;
	m.create_new();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
	return m;
}

void BM_IndexSphere(benchmark::State &p_state) {
	engine_up();
	const std::vector<Record> corners = sphere_corners();
	const Ref<ArrayMesh> mesh = mesh_of_corners(corners);
	std::vector<double> ours, meshopt, plain;
	size_t unique_ours = 0, unique_meshopt = 0, unique_plain = 0;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			Ref<SurfaceTool> st;
			st.create_new();
			// Loading stays off the clock. A new tool is needed each round because index()
			// replaces the tool's vertices with the merged ones.
			st->create_from(mesh, 0);
			ours.push_back(timed([&] { st->index(); }));
			unique_ours = st->get_vertex_array().size();

			std::vector<unsigned int> remap(corners.size());
			meshopt.push_back(timed([&] {
				// The null index pointer tells meshoptimizer the corners are unindexed; remap
				// needs one entry per corner, and the return value is the unique count.
				unique_meshopt = meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(),
						corners.size(), sizeof(Record));
			}));

			plain.push_back(timed([&] {
				std::unordered_map<Record, int, RecordHash> seen;
				std::vector<Record> unique;
				std::vector<int> indices;
				indices.reserve(corners.size());
				for (const Record &r : corners) {
					// The candidate index is the next free slot, and emplace keeps the old one if
					// the record is known. Corners A B C C B D give indices 0 1 2 2 1 3 and four
					// unique records.
					auto found = seen.emplace(r, int(unique.size()));
					if (found.second) {
						unique.push_back(r);
					}
					indices.push_back(found.first->second);
				}
				unique_plain = unique.size();
			}));
		}
		p_state.SetIterationTime(median(ours));
	}
	// The times are comparable only if all sides merged the same corners; the counts come from the
	// last round.
	if (unique_ours != unique_meshopt || unique_ours != unique_plain) {
		p_state.SkipWithError("the sides found different unique counts");
	}
	p_state.counters["unique"] = double(unique_ours);
	p_state.counters["meshopt_ms"] = median(meshopt) * 1000.0;
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio_plain"] = median(ours) / median(plain);
	p_state.counters["ratio_meshopt"] = median(ours) / median(meshopt);
}
// With manual time, the single iteration reports the value given to SetIterationTime, here the
// median in seconds, rather than the time of the whole loop.
BENCHMARK(BM_IndexSphere)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

struct PositionHash {
	size_t operator()(const Vector3 &p_v) const {
		uint32_t bits[3];
		memcpy(bits, &p_v, sizeof(bits));
		return (size_t(bits[0]) * 73856093u) ^ (size_t(bits[1]) * 19349663u) ^ (size_t(bits[2]) * 83492791u);
	}
};

void BM_SmoothNormalsSphere(benchmark::State &p_state) {
	engine_up();
	const std::vector<Record> corners = sphere_corners();
	// Positions and UVs only: the smooth run merges corners equal in everything.
	PoolVector3Array v;
	PoolVector2Array uv;
	for (const Record &r : corners) {
		v.push_back(Vector3(r.values[0], r.values[1], r.values[2]));
		uv.push_back(Vector2(r.values[6], r.values[7]));
	}
	std::vector<double> ours, plain;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			Ref<SurfaceTool> st;
			st.create_new();
			st->begin(Mesh::PRIMITIVE_TRIANGLES);
			st->add_smooth_group(true);
			{
				PoolVector3Array::Read rv = v.read();
				PoolVector2Array::Read ruv = uv.read();
				for (int i = 0; i < v.size(); i++) {
					// The UV comes first because add_vertex takes the attributes set so far.
					st->add_uv(ruv[i]);
					st->add_vertex(rv[i]);
				}
			}
			ours.push_back(timed([&] { st->generate_normals(); }));

			plain.push_back(timed([&] {
				PoolVector3Array::Read rv = v.read();
				const int count = v.size();
				std::vector<Vector3> face(count / 3);
				std::unordered_map<Vector3, Vector3, PositionHash> sums;
				for (int t = 0; t < count / 3; t++) {
					const Vector3 p0 = rv[t * 3], p1 = rv[t * 3 + 1], p2 = rv[t * 3 + 2];
					// Normalised before summing, so every face weighs the same whatever its area.
					// The operand order sets the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,-1).
					face[t] = (p0 - p2).cross(p0 - p1).normalized();
					for (int k = 0; k < 3; k++) {
						sums[rv[t * 3 + k]] += face[t];
					}
				}
				std::vector<Vector3> normals(count);
				for (int i = 0; i < count; i++) {
					// Needs a second pass, since a position's sum is complete only after the last
					// face has been added.
					normals[i] = sums[rv[i]].normalized();
				}
				benchmark::DoNotOptimize(normals.data());
			}));
		}
		p_state.SetIterationTime(median(ours));
	}
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio_plain"] = median(ours) / median(plain);
}
BENCHMARK(BM_SmoothNormalsSphere)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 225 x 225 vertices: 100,352 indexed triangles, with normals and UVs.
Array grid_arrays() {
	const int side = 225;
	PoolVector3Array v, n;
	PoolVector2Array uv;
	PoolIntArray idx;
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			// The height cycles through five steps from 0 to 1: x = 1, y = 0 gives 7 % 5 = 2, so
			// 0.5.
			v.push_back(Vector3(float(x), float((x * 7 + y * 13) % 5) * 0.25f, float(y)));
			n.push_back(Vector3(0, 1, 0));
			uv.push_back(Vector2(float(x) / side, float(y) / side));
		}
	}
	for (int y = 0; y + 1 < side; y++) {
		for (int x = 0; x + 1 < side; x++) {
			const int a = y * side + x;
			// The first cell gives 0, 1, 225 and 225, 1, 226. Both loops stop one short of side,
			// so a + side + 1 stays inside the grid.
			for (int k : { a, a + 1, a + side, a + side, a + 1, a + side + 1 }) {
				idx.push_back(k);
			}
		}
	}
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = v;
	arrays[Mesh::ARRAY_NORMAL] = n;
	arrays[Mesh::ARRAY_TEX_UV] = uv;
	arrays[Mesh::ARRAY_INDEX] = idx;
	return arrays;
}

void BM_MeshDataToolGrid(benchmark::State &p_state) {
	engine_up();
	const Array arrays = grid_arrays();
	Ref<ArrayMesh> source;
	source.create_new();
	source->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
	std::vector<double> ours, plain;
	for (auto _ : p_state) {
		for (int round = 0; round < ROUNDS; round++) {
			// Each side commits into its own empty mesh, created off the clock.
			Ref<ArrayMesh> target;
			target.create_new();
			ours.push_back(timed([&] {
				Ref<MeshDataTool> mdt;
				mdt.create_new();
				mdt->create_from_surface(source, 0);
				mdt->commit_to_surface(target);
			}));

			Ref<ArrayMesh> plain_target;
			plain_target.create_new();
			plain.push_back(timed([&] {
				// The same reads, the same edge map and the same writes, without records.
				const Array in = source->surface_get_arrays(0);
				const PoolVector3Array v = in[Mesh::ARRAY_VERTEX];
				const PoolVector3Array n = in[Mesh::ARRAY_NORMAL];
				const PoolVector2Array uv = in[Mesh::ARRAY_TEX_UV];
				const PoolIntArray idx = in[Mesh::ARRAY_INDEX];
				std::vector<Vector3> pos(v.size()), nor(v.size());
				std::vector<Vector2> tex(v.size());
				{
					PoolVector3Array::Read rv = v.read();
					PoolVector3Array::Read rn = n.read();
					PoolVector2Array::Read ruv = uv.read();
					for (int i = 0; i < v.size(); i++) {
						pos[i] = rv[i];
						nor[i] = rn[i];
						tex[i] = ruv[i];
					}
				}
				std::map<std::pair<int, int>, int> edges;
				std::vector<int> face_edges(idx.size());
				{
					PoolIntArray::Read ri = idx.read();
					for (int i = 0; i < idx.size(); i += 3) {
						for (int k = 0; k < 3; k++) {
							const int a = ri[i + k], b = ri[i + (k + 1) % 3];
							// Ordering the ends makes an edge shared by two triangles a single
							// key. Triangles 0, 1, 225 and 225, 1, 226 meet in 1-225, walked in
							// opposite directions, and get edge numbers 0, 1, 2 and 1, 3, 4.
							const auto key = std::make_pair(std::min(a, b), std::max(a, b));
							face_edges[i + k] = edges.emplace(key, int(edges.size())).first->second;
						}
					}
				}
				Array out;
				out.resize(Mesh::ARRAY_MAX);
				PoolVector3Array ov, on;
				PoolVector2Array ouv;
				ov.resize(int(pos.size()));
				on.resize(int(pos.size()));
				ouv.resize(int(pos.size()));
				{
					// The scope ends the write accesses before the arrays are handed to out.
					PoolVector3Array::Write wv = ov.write();
					PoolVector3Array::Write wn = on.write();
					PoolVector2Array::Write wuv = ouv.write();
					for (size_t i = 0; i < pos.size(); i++) {
						wv[int(i)] = pos[i];
						wn[int(i)] = nor[i];
						wuv[int(i)] = tex[i];
					}
				}
				out[Mesh::ARRAY_VERTEX] = ov;
				out[Mesh::ARRAY_NORMAL] = on;
				out[Mesh::ARRAY_TEX_UV] = ouv;
				out[Mesh::ARRAY_INDEX] = idx;
				// The source surface was added with flags 0, but this one uses the default
				// compression, so that packing is part of the measured time.
				plain_target->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, out, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
			}));
		}
		p_state.SetIterationTime(median(ours));
	}
	p_state.counters["plain_ms"] = median(plain) * 1000.0;
	p_state.counters["ratio_plain"] = median(ours) / median(plain);
}
BENCHMARK(BM_MeshDataToolGrid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
