// The 2D shape resources and the path finder against their references, in one run:
// - setup and 100 find_path on a 200-corner outline with ten square holes, against
//   shapely building the same visibility graph and networkx searching it (bench_shapes.py);
// - set_point_cloud of 100k points against qhull's 2D hull of the same points;
// - collide_and_get_contacts on 10k convex polygon pairs against shapely's intersection of
//   the same pairs (bench_shapes.py).
// The python references report their median CPU time of five runs as a counter.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <libqhull_r/qhull_ra.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/polygon_path_finder.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

namespace {

const double PI = 3.14159265358979323846;

// The engine state the resources need, once for the whole run; the 2D physics server
// owns the shapes' server shapes.
void rig() {
	// The lambda runs on the first call only, so whichever benchmark comes first, or is the only
	// one selected, gets the whole set-up and later calls do nothing.
	static Physics2DServerSW *server = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<PolygonPathFinder>();
		ClassDB::register_virtual_class<Shape2D>();
		ClassDB::register_class<ConvexPolygonShape2D>();
		Physics2DServerSW *s = new_object<Physics2DServerSW>();
		s->init();
		return s;
	}();
	(void)server;
}

// Fills a star-shaped ring and ten square holes. Connections are a flat list of index pairs, one
// pair for each edge, so the result is 160 + 40 = 200 points and 400 indices. The modulo closes
// the ring by joining corner 159 to 0.
void outline(Vector<Vector2> &r_points, Vector<int> &r_connections) {
	for (int i = 0; i < 160; i++) {
		const double a = i * 2 * PI / 160;
		const double r = i % 2 == 0 ? 100 : 85;
		r_points.push_back(Vector2(float(std::cos(a) * r), float(std::sin(a) * r)));
		r_connections.push_back(i);
		r_connections.push_back((i + 1) % 160);
	}
	for (int h = 0; h < 10; h++) {
		const double a = h * 2 * PI / 10;
		const float cx = float(std::cos(a) * 50), cy = float(std::sin(a) * 50);
		// Read before the four corners go in, so it is the index of the first of them. Hole 0 has
		// base 160, and its last edge joins 163 back to 160.
		const int base = r_points.size();
		r_points.push_back(Vector2(cx - 5, cy - 5));
		r_points.push_back(Vector2(cx + 5, cy - 5));
		r_points.push_back(Vector2(cx + 5, cy + 5));
		r_points.push_back(Vector2(cx - 5, cy + 5));
		for (int k = 0; k < 4; k++) {
			r_connections.push_back(base + k);
			r_connections.push_back(base + (k + 1) % 4);
		}
	}
}

void BM_PathFinderSetupAnd100Paths(benchmark::State &p_state) {
	rig();
	Vector<Vector2> points;
	Vector<int> connections;
	outline(points, connections);
	int legs = 0;
	for (auto _ : p_state) {
		Ref<PolygonPathFinder> f;
		f.create_new();
		f->setup(points, connections);
		for (int k = 0; k < 100; k++) {
			// The ends lie on opposite sides of the centre at radius 70, clear of the ring, whose
			// inner corners are at 85, and of the holes, whose corners reach at most about 57. For
			// k = 0 the straight line from (70, 0) to (-70, 0) runs into the holes at (50, 0) and
			// (-50, 0), so the path has to go round them.
			const double a = k * 2.399963, b = a + PI;
			const Vector<Vector2> path = f->find_path(Vector2(float(std::cos(a) * 70), float(std::sin(a) * 70)),
					Vector2(float(std::cos(b) * 70), float(std::sin(b) * 70)));
			legs += path.size();
		}
	}
	benchmark::DoNotOptimize(legs);
}
BENCHMARK(BM_PathFinderSetupAnd100Paths)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A python reference's time, as a counter.
void python_reference(benchmark::State &p_state, const char *p_kind) {
	double ms = 0;
	for (auto _ : p_state) {
		// The script's output has to start with a number, which is read as milliseconds. The timed
		// loop covers the whole python process, start-up included, so the counter is the figure to
		// compare, not the iteration time.
		const std::string command = std::string("/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_shapes.py ") + p_kind;
		FILE *p = popen(command.c_str(), "r");
		if (!p || fscanf(p, "%lf", &ms) != 1) {
			// Either popen failed or the script printed no number; only in the second case is
			// there a pipe to close.
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_shapes.py did not run (python3-shapely, python3-networkx)");
			return;
		}
		pclose(p);
	}
	p_state.counters["python_cpu_ms"] = ms;
}

void BM_ShapelyNetworkxPaths(benchmark::State &p_state) {
	python_reference(p_state, "path");
}
BENCHMARK(BM_ShapelyNetworkxPaths)->Iterations(1)->Unit(benchmark::kMillisecond);

// A fixed seed gives both hull benchmarks the same 100k points. The unsigned product wraps at 32
// bits, and the top 24 bits of each state fit a float exactly, so s >> 8 over 2^24 lies in [0, 1)
// and the coordinates in [0, 1000).
std::vector<Vector2> cloud() {
	std::vector<Vector2> pts;
	uint32_t s = 12345;
	for (int i = 0; i < 100000; i++) {
		s = s * 1664525u + 1013904223u;
		const float x = float(s >> 8) / float(1 << 24) * 1000.0f;
		s = s * 1664525u + 1013904223u;
		const float y = float(s >> 8) / float(1 << 24) * 1000.0f;
		pts.push_back(Vector2(x, y));
	}
	return pts;
}

void BM_SetPointCloud100k(benchmark::State &p_state) {
	rig();
	const std::vector<Vector2> src = cloud();
	Vector<Vector2> points;
	for (const Vector2 &p : src) {
		points.push_back(p);
	}
	Ref<ConvexPolygonShape2D> shape;
	shape.create_new();
	for (auto _ : p_state) {
		shape->set_point_cloud(points);
	}
	p_state.counters["hull"] = shape->get_points().size() - 1;
}
BENCHMARK(BM_SetPointCloud100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Qhull2D100k(benchmark::State &p_state) {
	const std::vector<Vector2> src = cloud();
	std::vector<coordT> coords;
	for (const Vector2 &p : src) {
		coords.push_back(p.x);
		coords.push_back(p.y);
	}
	int vertices = 0;
	for (auto _ : p_state) {
		qhT qh_qh;
		qhT *qh = &qh_qh;
		QHULL_LIB_CHECK
		qh_zero(qh, stderr);
		char flags[] = "qhull";
		const int exitcode = qh_new_qhull(qh, 2, int(src.size()), coords.data(), False, flags, nullptr, stderr);
		benchmark::DoNotOptimize(exitcode);
		// Taken before the state is released. qh_freeqhull then frees the long allocations and
		// qh_memfreeshort the short ones, so both calls are needed.
		vertices = qh->num_vertices;
		qh_freeqhull(qh, !qh_ALL);
		int curlong, totlong;
		qh_memfreeshort(qh, &curlong, &totlong);
	}
	p_state.counters["hull"] = vertices;
}
BENCHMARK(BM_Qhull2D100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CollideAndGetContacts10k(benchmark::State &p_state) {
	rig();
	std::vector<Ref<ConvexPolygonShape2D>> shapes;
	for (int i = 0; i < 10000; i++) {
		for (int side = 0; side < 2; side++) {
			// The shapes of pair i sit at 2i and 2i + 1 and have 3 to 8 corners: pair 0 is a
			// triangle and a square, pair 5 an octagon and a triangle.
			const int n = 3 + (i + side) % 6;
			// The centres are 9 and 4 apart unless fmod wraps one of them. In pair 13 the x values
			// are 95.03 and 4.03, so with radii of 11 the two cannot touch, and the run covers
			// misses too.
			const double cx = std::fmod(i * 7.31 + side * 9.0, 100.0);
			const double cy = std::fmod(i * 3.17 + side * 4.0, 100.0);
			const double r = 5.0 + (i % 7);
			Vector<Vector2> pts;
			for (int k = 0; k < n; k++) {
				pts.push_back(Vector2(float(cx + std::cos(k * 2 * PI / n) * r), float(cy + std::sin(k * 2 * PI / n) * r)));
			}
			Ref<ConvexPolygonShape2D> s;
			s.create_new();
			s->set_points(pts);
			shapes.push_back(s);
		}
	}
	int contacts = 0;
	for (auto _ : p_state) {
		for (size_t i = 0; i < shapes.size(); i += 2) {
			contacts += shapes[i]->collide_and_get_contacts(Transform2D(), shapes[i + 1], Transform2D()).size();
		}
	}
	benchmark::DoNotOptimize(contacts);
}
BENCHMARK(BM_CollideAndGetContacts10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ShapelyIntersection10k(benchmark::State &p_state) {
	python_reference(p_state, "intersect");
}
BENCHMARK(BM_ShapelyIntersection10k)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
