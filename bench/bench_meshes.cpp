#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/mesh.h"
#include "servers/visual/visual_server_raster.h"

// Meshes against plain references, in the same run:
// - get_faces of 200,000 indexed triangles (the triangle mesh already built), against a
//   plain loop gathering the same corners through the indices into a std::vector;
// - create_outline of 100,000 triangles, against a weld of the same arrays through a
//   plain std::unordered_map from position to accumulated normal;
// - saving and loading a mesh of 100,000 vertices as a text resource (".tres"), against
//   the binary resource format (".res") of the same mesh.
// Ratios are read from the output: BM_GetFaces / BM_PlainGatherCorners,
// BM_CreateOutline / BM_PlainUnorderedWeld, BM_MeshFile/1 / BM_MeshFile/0.

namespace {

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServer *server = nullptr;
std::string temp_dir;

void remove_temp_dir() {
	if (!temp_dir.empty()) {
		for (const char *name : { "/mesh.tres", "/mesh.res" }) {
			::remove((temp_dir + name).c_str());
		}
		::rmdir(temp_dir.c_str());
		temp_dir.clear();
	}
}

struct Grid {
	PoolVector3Array vertices;
	PoolIntArray indices;
};

// A bumpy grid of side x side vertices and 2 (side - 1)^2 indexed triangles.
Grid grid(int p_side) {
	Grid g;
	g.vertices.resize(p_side * p_side);
	{
		PoolVector3Array::Write w = g.vertices.write();
		for (int y = 0; y < p_side; y++) {
			for (int x = 0; x < p_side; x++) {
				w[y * p_side + x] = Vector3(real_t(x), real_t((x * 7 + y * 13) % 5) * 0.25f, real_t(y));
			}
		}
	}
	const int cells = (p_side - 1) * (p_side - 1);
	g.indices.resize(cells * 6);
	{
		PoolIntArray::Write w = g.indices.write();
		int at = 0;
		for (int y = 0; y + 1 < p_side; y++) {
			for (int x = 0; x + 1 < p_side; x++) {
				const int a = y * p_side + x;
				const int quad[6] = { a, a + 1, a + p_side, a + p_side, a + 1, a + p_side + 1 };
				for (int k : quad) {
					w[at++] = k;
				}
			}
		}
	}
	return g;
}

Ref<ArrayMesh> mesh_of(const Grid &p_grid) {
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = p_grid.vertices;
	arrays[Mesh::ARRAY_INDEX] = p_grid.indices;
	Ref<ArrayMesh> m;
	m.create_new();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return m;
}

// 318 x 318 vertices: 200,978 triangles. 225 x 225: 100,352 triangles. 317 x 317: 100,489 vertices.
const int FACES_SIDE = 318;
const int OUTLINE_SIDE = 225;
const int FILE_SIDE = 317;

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
	char templ[] = "/tmp/zarvo-bench-XXXXXX";
	const char *made = mkdtemp(templ);
	temp_dir = made ? made : "";
	settings->set_resource_path(String::utf8(temp_dir.c_str()));
	atexit(remove_temp_dir);
	atexit(engine_down);
}

// ---- get_faces ----

void BM_GetFaces(benchmark::State &state) {
	engine_up();
	{
		const Ref<ArrayMesh> m = mesh_of(grid(FACES_SIDE));
		m->generate_triangle_mesh();
		for (auto _ : state) {
			PoolVector<Face3> faces = m->get_faces();
			benchmark::DoNotOptimize(faces);
		}
	}
}
BENCHMARK(BM_GetFaces)->Unit(benchmark::kMillisecond);

void BM_PlainGatherCorners(benchmark::State &state) {
	engine_up();
	const Grid g = grid(FACES_SIDE);
	const std::vector<Vector3> vertices(g.vertices.read().ptr(), g.vertices.read().ptr() + g.vertices.size());
	const std::vector<int> indices(g.indices.read().ptr(), g.indices.read().ptr() + g.indices.size());
	for (auto _ : state) {
		std::vector<Face3> faces(indices.size() / 3);
		for (size_t t = 0; t < faces.size(); t++) {
			faces[t] = Face3(vertices[indices[t * 3]], vertices[indices[t * 3 + 1]], vertices[indices[t * 3 + 2]]);
		}
		benchmark::DoNotOptimize(faces.data());
	}
}
BENCHMARK(BM_PlainGatherCorners)->Unit(benchmark::kMillisecond);

// ---- create_outline ----

void BM_CreateOutline(benchmark::State &state) {
	engine_up();
	{
		const Ref<ArrayMesh> m = mesh_of(grid(OUTLINE_SIDE));
		for (auto _ : state) {
			Ref<Mesh> outline = m->create_outline(0.1f);
			benchmark::DoNotOptimize(outline.ptr());
		}
	}
}
BENCHMARK(BM_CreateOutline)->Unit(benchmark::kMillisecond);

struct PositionHash {
	size_t operator()(const Vector3 &p_v) const {
		const std::hash<float> h;
		return h(p_v.x) * 73856093u ^ h(p_v.y) * 19349663u ^ h(p_v.z) * 83492791u;
	}
};

// The same weld, accumulation and push as the outline, over std::unordered_map, then the
// reversed index list.
void BM_PlainUnorderedWeld(benchmark::State &state) {
	engine_up();
	const Grid g = grid(OUTLINE_SIDE);
	const std::vector<Vector3> vertices(g.vertices.read().ptr(), g.vertices.read().ptr() + g.vertices.size());
	const std::vector<int> indices(g.indices.read().ptr(), g.indices.read().ptr() + g.indices.size());
	for (auto _ : state) {
		std::unordered_map<Vector3, Vector3, PositionHash> normals;
		for (size_t i = 0; i < indices.size(); i += 3) {
			const Vector3 &p = vertices[indices[i]];
			const Vector3 &q = vertices[indices[i + 1]];
			const Vector3 &r = vertices[indices[i + 2]];
			const Vector3 n = Face3(p, q, r).get_plane().normal;
			for (const Vector3 *c : { &p, &q, &r }) {
				auto found = normals.find(*c);
				if (found == normals.end()) {
					normals.emplace(*c, n);
				} else {
					const float d = n.dot(found->second);
					if (d < 1.0f) {
						found->second += n * (1.0f - d);
					}
				}
			}
		}
		std::vector<Vector3> moved(vertices);
		for (Vector3 &v : moved) {
			Vector3 n = normals[v];
			n.normalize();
			v += n * 0.1f;
		}
		std::vector<int> reversed(indices);
		for (size_t i = 0; i < reversed.size(); i += 3) {
			std::swap(reversed[i + 1], reversed[i + 2]);
		}
		benchmark::DoNotOptimize(moved.data());
		benchmark::DoNotOptimize(reversed.data());
	}
}
BENCHMARK(BM_PlainUnorderedWeld)->Unit(benchmark::kMillisecond);

// ---- Saving and loading (argument 1: text, 0: binary) ----

void BM_MeshFile(benchmark::State &state) {
	engine_up();
	const String path = state.range(0) ? "res://mesh.tres" : "res://mesh.res";
	{
		const Ref<ArrayMesh> m = mesh_of(grid(FILE_SIDE));
		for (auto _ : state) {
			if (ResourceSaver::save(path, m) != OK) {
				state.SkipWithError("save failed");
				break;
			}
			const Ref<ArrayMesh> loaded = ResourceLoader::load(path, "", true);
			if (loaded.is_null() || loaded->get_surface_count() != 1) {
				state.SkipWithError("load failed");
				break;
			}
		}
	}
}
BENCHMARK(BM_MeshFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
