// The navigation graph against its references, in one run. Each benchmark alternates the
// engine and its reference seven times and reports the medians of their CPU times (this
// thread's, or the python process's own) and their ratio as counters:
// - get_simple_path for 100 pairs across a 100 x 100 floor of unit quads, against
//   networkx's astar_path over the same polygon adjacency (bench_navigation.py);
// - linking a 100k-polygon floor (navmesh_add), against a plain std::map insert loop over
//   the same edge keys in the same order;
// - get_closest_point over 100k triangles, against a plain loop of
//   Face3::get_closest_point_to over the same triangles keeping the nearest.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/math/face3.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "scene/3d/navigation.h"
#include "scene/scene_string_names.h"

namespace {

const int ROUNDS = 7;

void rig() {
	static bool done = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<NavigationMesh>();
		ClassDB::register_class<Navigation>();
		return true;
	}();
	(void)done;
}

double thread_cpu_ms() {
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> p_values) {
	std::sort(p_values.begin(), p_values.end());
	return p_values[p_values.size() / 2];
}

// A w x h floor of unit quads with shared corners, cell (x, z) at polygon z * w + x.
Ref<NavigationMesh> floor_mesh(int p_w, int p_h) {
	Ref<NavigationMesh> mesh;
	mesh.create_new();
	PoolVector3Array vertices;
	vertices.resize((p_w + 1) * (p_h + 1));
	{
		PoolVector3Array::Write w = vertices.write();
		for (int z = 0; z <= p_h; z++) {
			for (int x = 0; x <= p_w; x++) {
				w[z * (p_w + 1) + x] = Vector3(float(x), 0, float(z));
			}
		}
	}
	mesh->set_vertices(vertices);
	PoolIntArray quad;
	quad.resize(4);
	for (int z = 0; z < p_h; z++) {
		for (int x = 0; x < p_w; x++) {
			quad.set(0, z * (p_w + 1) + x);
			quad.set(1, z * (p_w + 1) + x + 1);
			quad.set(2, (z + 1) * (p_w + 1) + x + 1);
			quad.set(3, (z + 1) * (p_w + 1) + x);
			mesh->add_polygon(quad);
		}
	}
	return mesh;
}

void report(benchmark::State &p_state, const std::vector<double> &p_engine, const std::vector<double> &p_reference) {
	const double e = median(p_engine);
	const double r = median(p_reference);
	p_state.counters["engine_cpu_ms"] = e;
	p_state.counters["reference_cpu_ms"] = r;
	p_state.counters["ratio"] = r > 0 ? e / r : 0;
}

void BM_SimplePath100Pairs(benchmark::State &p_state) {
	rig();
	const int N = 100;
	Navigation *nav = new_object<Navigation>();
	nav->navmesh_add(floor_mesh(N, N), Transform());
	std::vector<std::pair<Vector3, Vector3>> queries;
	for (int k = 0; k < 100; k++) {
		const int a = (k * 7919 + 13) % (N * N);
		const int b = (k * 104729 + 7) % (N * N);
		queries.push_back({ Vector3(a % N + 0.5f, 0, a / N + 0.5f), Vector3(b % N + 0.5f, 0, b / N + 0.5f) });
	}
	for (auto _ : p_state) {
		std::vector<double> engine, reference;
		int points = 0;
		for (int round = 0; round < ROUNDS; round++) {
			const double t0 = thread_cpu_ms();
			for (const auto &q : queries) {
				points += nav->get_simple_path(q.first, q.second).size();
			}
			engine.push_back(thread_cpu_ms() - t0);

			FILE *p = popen("/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_navigation.py", "r");
			double ms = -1;
			if (!p || fscanf(p, "%lf", &ms) != 1) {
				ms = -1;
			}
			if (p) {
				pclose(p);
			}
			if (ms < 0) {
				p_state.SkipWithError("bench_navigation.py did not run (python3-networkx)");
				free_object(nav);
				return;
			}
			reference.push_back(ms);
		}
		benchmark::DoNotOptimize(points);
		report(p_state, engine, reference);
	}
	free_object(nav);
}
BENCHMARK(BM_SimplePath100Pairs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Link100kPolygons(benchmark::State &p_state) {
	rig();
	const Ref<NavigationMesh> mesh = floor_mesh(400, 250);
	// The reference's keys: each polygon's edges in order, as the graph looks them up.
	std::vector<Navigation::EdgeId> keys;
	{
		const PoolVector3Array vertices = mesh->get_vertices();
		for (int i = 0; i < mesh->get_polygon_count(); i++) {
			const PoolIntArray poly = mesh->get_polygon(i);
			const int n = poly.size();
			for (int j = 0; j < n; j++) {
				Navigation::PointKey a = 0, b = 0;
				Navigation::to_point_key(vertices[poly[j]], a);
				Navigation::to_point_key(vertices[poly[(j + 1) % n]], b);
				keys.push_back(Navigation::EdgeId(a, b));
			}
		}
	}
	for (auto _ : p_state) {
		std::vector<double> engine, reference;
		size_t sizes = 0;
		for (int round = 0; round < ROUNDS; round++) {
			Navigation *nav = new_object<Navigation>();
			const double t0 = thread_cpu_ms();
			nav->navmesh_add(mesh, Transform());
			engine.push_back(thread_cpu_ms() - t0);
			sizes += nav->get_edge_link_count();
			free_object(nav);

			const double t1 = thread_cpu_ms();
			{
				std::map<Navigation::EdgeId, int> links;
				int index = 0;
				for (const Navigation::EdgeId &k : keys) {
					links.insert({ k, index++ });
				}
				sizes += links.size();
			}
			reference.push_back(thread_cpu_ms() - t1);
		}
		benchmark::DoNotOptimize(sizes);
		report(p_state, engine, reference);
	}
}
BENCHMARK(BM_Link100kPolygons)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ClosestPoint100kTriangles(benchmark::State &p_state) {
	rig();
	// 50k quads, two fan triangles each.
	const int W = 250, H = 200;
	const Ref<NavigationMesh> mesh = floor_mesh(W, H);
	Navigation *nav = new_object<Navigation>();
	nav->navmesh_add(mesh, Transform());
	std::vector<Face3> faces;
	const PoolVector3Array vertices = mesh->get_vertices();
	for (int i = 0; i < mesh->get_polygon_count(); i++) {
		const PoolIntArray poly = mesh->get_polygon(i);
		for (int k = 1; k + 1 < poly.size(); k++) {
			faces.push_back(Face3(vertices[poly[0]], vertices[poly[k]], vertices[poly[k + 1]]));
		}
	}
	std::vector<Vector3> probes;
	for (int k = 0; k < 10; k++) {
		probes.push_back(Vector3(float((k * 37) % W) + 0.3f, 1.5f, float((k * 53) % H) + 0.6f));
	}
	for (auto _ : p_state) {
		std::vector<double> engine, reference;
		Vector3 sum;
		for (int round = 0; round < ROUNDS; round++) {
			const double t0 = thread_cpu_ms();
			for (const Vector3 &p : probes) {
				sum += nav->get_closest_point(p);
			}
			engine.push_back(thread_cpu_ms() - t0);

			const double t1 = thread_cpu_ms();
			for (const Vector3 &p : probes) {
				float best = 1e20f;
				Vector3 closest;
				for (const Face3 &f : faces) {
					const Vector3 c = f.get_closest_point_to(p);
					const float d = p.distance_to(c);
					if (d < best) {
						best = d;
						closest = c;
					}
				}
				sum += closest;
			}
			reference.push_back(thread_cpu_ms() - t1);
		}
		benchmark::DoNotOptimize(sum);
		report(p_state, engine, reference);
	}
	free_object(nav);
}
BENCHMARK(BM_ClosestPoint100kTriangles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
