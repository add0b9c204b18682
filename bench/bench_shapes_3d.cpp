// The debug outlines of the 3D shape resources, each against a reference in the same run:
// the convex outline against qhull on the same points, the concave outline against a
// plain loop over the same faces with an unordered set of edges, and the round and grid
// outlines against numpy building the same points (timed by python itself, see
// bench_shapes_numpy.py; its median per build is reported as the iteration time).

#include <benchmark/benchmark.h>

#include <libqhull_r/qhull_ra.h>

#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/height_map_shape.h"
#include "scene/resources/sphere_shape.h"
#include "scene/scene_string_names.h"
#include "servers/physics/physics_server_sw.h"

namespace {

// The fixed seed gives the same points on each call, so BM_ConvexDebugLines and
// BM_ConvexQhullReference, both with 10000 and 1, work on equal input.
std::vector<Vector3> random_points(int p_count, unsigned p_seed) {
	std::mt19937 rng(p_seed);
	std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
	std::vector<Vector3> points;
	for (int i = 0; i < p_count; i++) {
		points.push_back(Vector3(dist(rng), dist(rng), dist(rng)));
	}
	return points;
}

PoolVector3Array pool(const std::vector<Vector3> &p_points) {
	PoolVector3Array a;
	a.resize(int(p_points.size()));
	PoolVector3Array::Write w = a.write();
	for (size_t i = 0; i < p_points.size(); i++) {
		w[int(i)] = p_points[i];
	}
	return a;
}

// The core tables, made once for the run.
void setup_core() {
	static bool done = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		new_object<ProjectSettings>();
		return true;
	}();
	(void)done;
}

// Each benchmark has a server of its own, as a running game does.
struct Server {
	PhysicsServerSW *sw = nullptr;
	Server() {
		setup_core();
		sw = new_object<PhysicsServerSW>();
		sw->init();
	}
	~Server() {
		sw->finish();
		free_object(sw);
	}
};

void BM_ConvexDebugLines(benchmark::State &p_state) {
	// Declared before the shape, so it is destroyed after it: the shape is released while its
	// server still runs. The other benchmarks with a server depend on the same order.
	Server server;
	Ref<ConvexPolygonShape> shape;
	shape.create_new();
	shape->set_points(pool(random_points(10000, 1)));
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(shape->get_debug_mesh_lines().size());
	}
}
BENCHMARK(BM_ConvexDebugLines)->Unit(benchmark::kMillisecond);

void BM_ConvexQhullReference(benchmark::State &p_state) {
	setup_core();
	const std::vector<Vector3> source = random_points(10000, 1);
	std::vector<coordT> coords;
	for (const Vector3 &p : source) {
		coords.push_back(p.x);
		coords.push_back(p.y);
		coords.push_back(p.z);
	}
	for (auto _ : p_state) {
		qhT qh_qh;
		qhT *qh = &qh_qh;
		qh_zero(qh, stderr);
		// Qt makes qhull split facets with more than three corners into triangles.
		char flags[] = "qhull Qt";
		int exitcode = qh_new_qhull(qh, 3, int(source.size()), coords.data(), False, flags, nullptr, stderr);
		benchmark::DoNotOptimize(exitcode);
		// Each iteration builds its qhull state from nothing, so it also has to release it, and
		// that release is part of the measured time.
		qh_freeqhull(qh, !qh_ALL);
		int curlong, totlong;
		qh_memfreeshort(qh, &curlong, &totlong);
	}
}
BENCHMARK(BM_ConvexQhullReference)->Unit(benchmark::kMillisecond);

// 100k triangles on a jittered grid, so that most edges are shared by two triangles.
std::vector<Vector3> grid_faces() {
	std::vector<Vector3> faces;
	// 224 * 224 cells of two triangles make 100352; the resize below drops the last 352, which are
	// the last 176 cells of the final row. The two triangles of a cell share the diagonal b-c.
	const int side = 224;
	for (int z = 0; z < side; z++) {
		for (int x = 0; x < side; x++) {
			const Vector3 a(x, 0, z), b(x + 1, 0, z), c(x, 0, z + 1), d(x + 1, 0, z + 1);
			faces.insert(faces.end(), { a, b, c, c, b, d });
		}
	}
	faces.resize(100000 * 3);
	return faces;
}

void BM_ConcaveDebugLines(benchmark::State &p_state) {
	Server server;
	Ref<ConcavePolygonShape> shape;
	shape.create_new();
	shape->set_faces(pool(grid_faces()));
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(shape->get_debug_mesh_lines().size());
	}
}
BENCHMARK(BM_ConcaveDebugLines)->Unit(benchmark::kMillisecond);

// Folds the six coordinates in one after the other, so the order of the two ends counts: (a, b)
// and (b, a) hash differently and are also unequal as pairs. Edges therefore have to be put in one
// order before they are inserted.
struct EdgeHash {
	size_t operator()(const std::pair<Vector3, Vector3> &p_e) const {
		size_t h = 1469598103934665603ull;
		for (const float f : { p_e.first.x, p_e.first.y, p_e.first.z, p_e.second.x, p_e.second.y, p_e.second.z }) {
			h = (h ^ std::hash<float>()(f)) * 1099511628211ull;
		}
		return h;
	}
};

void BM_ConcaveUnorderedSetReference(benchmark::State &p_state) {
	setup_core();
	const std::vector<Vector3> faces = grid_faces();
	// Compares by x, then y, then z, to give an edge one form whichever way a triangle runs along
	// it.
	const auto larger = [](const Vector3 &a, const Vector3 &b) {
		return a.x != b.x ? a.x > b.x : (a.y != b.y ? a.y > b.y : a.z > b.z);
	};
	for (auto _ : p_state) {
		std::unordered_set<std::pair<Vector3, Vector3>, EdgeHash> edges;
		for (size_t t = 0; t < faces.size(); t += 3) {
			for (int j = 0; j < 3; j++) {
				const Vector3 &a = faces[t + j];
				const Vector3 &b = faces[t + (j + 1) % 3];
				// The larger end goes first. In the first cell one triangle has the diagonal as
				// (1, 0, 0) to (0, 0, 1) and the other has the reverse; both become (1, 0, 0), (0,
				// 0, 1), and the set keeps one.
				edges.insert(larger(b, a) ? std::make_pair(b, a) : std::make_pair(a, b));
			}
		}
		std::vector<Vector3> lines;
		// Two points for each edge, so the loop below never reallocates.
		lines.reserve(edges.size() * 2);
		for (const auto &e : edges) {
			lines.push_back(e.first);
			lines.push_back(e.second);
		}
		benchmark::DoNotOptimize(lines.data());
	}
}
BENCHMARK(BM_ConcaveUnorderedSetReference)->Unit(benchmark::kMillisecond);

void BM_SphereOutline(benchmark::State &p_state) {
	Server server;
	Ref<SphereShape> shape;
	shape.create_new();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(shape->get_debug_mesh_lines().size());
	}
}
BENCHMARK(BM_SphereOutline)->Unit(benchmark::kMicrosecond);

void BM_CapsuleOutline(benchmark::State &p_state) {
	Server server;
	Ref<CapsuleShape> shape;
	shape.create_new();
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(shape->get_debug_mesh_lines().size());
	}
}
BENCHMARK(BM_CapsuleOutline)->Unit(benchmark::kMicrosecond);

void BM_HeightMapOutline(benchmark::State &p_state) {
	Server server;
	Ref<HeightMapShape> shape;
	shape.create_new();
	// Width and depth come before the data, and the 256 * 256 = 65536 heights fill the map
	// exactly.
	shape->set_map_width(256);
	shape->set_map_depth(256);
	PoolRealArray heights;
	heights.resize(256 * 256);
	{
		// The braces end the write access before the array is handed to the shape.
		std::mt19937 rng(1);
		std::uniform_real_distribution<float> dist(0.0f, 1.0f);
		PoolRealArray::Write w = heights.write();
		for (int i = 0; i < heights.size(); i++) {
			w[i] = dist(rng);
		}
	}
	shape->set_map_data(heights);
	for (auto _ : p_state) {
		benchmark::DoNotOptimize(shape->get_debug_mesh_lines().size());
	}
}
BENCHMARK(BM_HeightMapOutline)->Unit(benchmark::kMicrosecond);

void BM_NumpyReference(benchmark::State &p_state) {
	static const char *kinds[] = { "sphere", "capsule", "heightmap" };
	// The argument is an index into kinds, so the Arg values at the registration have to stay
	// within 0 to 2.
	const char *kind = kinds[p_state.range(0)];
	const std::string command = std::string("/usr/bin/python3 ") + ZARVO_BENCH_DIR + "/bench_shapes_numpy.py " + kind;
	// A value of zero or less stands for failure: it stays at -1 when python cannot be started and
	// is set back to that when the output is not a number.
	double seconds = -1.0;
	FILE *pipe = popen(command.c_str(), "r");
	if (pipe) {
		if (fscanf(pipe, "%lf", &seconds) != 1) {
			seconds = -1.0;
		}
		pclose(pipe);
	}
	if (seconds <= 0.0) {
		p_state.SkipWithError("python3 with numpy did not run");
		return;
	}
	p_state.SetLabel(kind);
	for (auto _ : p_state) {
		// Python ran once before the loop, and only its own figure, in seconds, is reported. An
		// output of 0.00005 shows as 50 microseconds, without the start-up of the process.
		p_state.SetIterationTime(seconds);
	}
}
BENCHMARK(BM_NumpyReference)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
