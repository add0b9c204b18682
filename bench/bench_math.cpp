/*
 * Engine benchmarks are paired with references that do matching work: the grid weights, hull
 * points and star polygons come from shared or mirrored formulas, so both sides of a pair see
 * equal input. Input is built ahead of the timing loop, while conversion to and from Clipper's
 * integer paths happens inside it. The benchmarks that create reference-counted engine objects
 * call ensure_engine first.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <libqhull_r/qhull_ra.h>
#include <pcg_random.hpp>
#include <polyclipping/clipper.hpp>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/math/a_star.h"
#include "core/math/geometry.h"
#include "core/math/quick_hull.h"
#include "core/math/random_number_generator.h"
#include "core/pool_vector.h"
#include "core/string_name.h"

// Path finding, hulls, polygon offsets and booleans and random draws, each against a
// reference in the same run: networkx's A* (timed by Python itself, reported as manual
// time), qhull, the direct Clipper call and pcg-cpp's pcg32.

namespace {

// The function-local static runs the lambda once per process, so each benchmark that needs the
// engine can call this whatever the run order or filter. The name tables and pool table are set up
// before any class is registered, and Object and Reference go in ahead of the classes the
// benchmarks create.
void ensure_engine() {
	static bool ready = []() {
		StringName::setup();
		CoreNameTable::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<AStar>();
		ClassDB::register_class<RandomNumberGenerator>();
		return true;
	}();
	(void)ready;
}

// ---- A* on a 100 x 100 grid, weights from a fixed generator ----

const int GRID = 100;

// The unsigned product wraps at 32 bits and the shift keeps its top three bits, so weights are
// whole numbers from 1 to 8. Point 0 gets 1, point 1 gets 5 (2654435761 >> 29 is 4) and point 2
// gets 2. The networkx script masks with 0xffffffff to get the same wrap.
float grid_weight(int p_i) {
	return 1.0f + float((uint32_t(p_i) * 2654435761u) >> 29);
}

void BM_AStarGrid(benchmark::State &p_state) {
	ensure_engine();
	Ref<AStar> a;
	a.create_new();
	a->reserve_space(GRID * GRID * 2);
	for (int y = 0; y < GRID; y++) {
		for (int x = 0; x < GRID; x++) {
			// Ids run row by row, so x = 3, y = 2 is 203, and the search goes from corner 0 to
			// corner 9999.
			int id = y * GRID + x;
			a->add_point(id, Vector3(float(x), float(y), 0), grid_weight(id));
			if (x > 0) {
				// Linking only to the left and upper neighbours means both ends have already been
				// added, and each neighbouring pair is linked once, 19,800 links in all.
				a->connect_points(id, id - 1);
			}
			if (y > 0) {
				a->connect_points(id, id - GRID);
			}
		}
	}
	for (auto _ : p_state) {
		PoolVector<int> path = a->get_id_path(0, GRID * GRID - 1);
		// SkipWithError does not leave the loop by itself, so the break is needed to end the run
		// on an empty path.
		if (path.size() == 0) {
			p_state.SkipWithError("no path");
			break;
		}
		benchmark::DoNotOptimize(path.size());
	}
}
BENCHMARK(BM_AStarGrid)->Unit(benchmark::kMillisecond);

// Writes the script out, runs it and reads back one number, the mean seconds of five searches.
// Interpreter start and graph building lie outside timeit, so they are not counted.
void BM_NetworkxAStarGrid(benchmark::State &p_state) {
	// The same graph: every edge's weight is the weight scale of the point it enters, as
	// a directed graph with Euclidean distance 1 between neighbours.
	const char *script =
			"import networkx as nx, math, timeit\n"
			"N = 100\n"
			"def w(i):\n"
			"    return 1.0 + (((i * 2654435761) & 0xffffffff) >> 29)\n"
			"G = nx.DiGraph()\n"
			"for y in range(N):\n"
			"    for x in range(N):\n"
			"        i = y * N + x\n"
			"        G.add_node(i, pos=(x, y))\n"
			"        for j in ([i - 1] if x > 0 else []) + ([i - N] if y > 0 else []):\n"
			"            G.add_edge(i, j, weight=w(j))\n"
			"            G.add_edge(j, i, weight=w(i))\n"
			"def h(u, v):\n"
			"    (a, b), (c, d) = G.nodes[u]['pos'], G.nodes[v]['pos']\n"
			"    return math.hypot(a - c, b - d)\n"
			"n = 5\n"
			"t = timeit.timeit(lambda: nx.astar_path(G, 0, N * N - 1, heuristic=h, weight='weight'), number=n)\n"
			"print(t / n)\n";
	std::string file = "/tmp/zarvo_bench_networkx.py";
	FILE *f = fopen(file.c_str(), "w");
	if (!f) {
		p_state.SkipWithError("cannot write the script");
		return;
	}
	fputs(script, f);
	// Closing flushes the buffered text, so the script is complete on disk before Python opens it.
	fclose(f);
	// Stays -1 if the pipe cannot be opened or no number is printed, as when the import fails, and
	// the check below then skips the benchmark.
	double seconds = -1;
	FILE *out = popen(("/usr/bin/python3 " + file + " 2>/dev/null").c_str(), "r");
	if (out) {
		if (fscanf(out, "%lf", &seconds) != 1) {
			seconds = -1;
		}
		pclose(out);
	}
	if (seconds <= 0) {
		p_state.SkipWithError("python3-networkx is not available");
		return;
	}
	for (auto _ : p_state) {
		// The loop does no work of its own; it hands over the time already measured, in seconds.
		p_state.SetIterationTime(seconds);
	}
}
// One fixed iteration keeps the library from calling the function again, and so rerunning the
// script, while it searches for a suitable count.
BENCHMARK(BM_NetworkxAStarGrid)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Hulls of 10,000 points ----

std::vector<Vector3> hull_points(bool p_sphere) {
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> d(-1.0f, 1.0f);
	std::vector<Vector3> points(10000);
	for (Vector3 &p : points) {
		p = Vector3(d(rng), d(rng), d(rng));
		if (p_sphere) {
			p = p.normalized();
		}
	}
	return points;
}

void BM_QuickHull(benchmark::State &p_state) {
	std::vector<Vector3> source = hull_points(p_state.range(0) != 0);
	Vector<Vector3> points;
	for (const Vector3 &p : source) {
		points.push_back(p);
	}
	for (auto _ : p_state) {
		ConvexMeshData mesh;
		Error err = QuickHull::build(points, mesh);
		benchmark::DoNotOptimize(err);
	}
}
BENCHMARK(BM_QuickHull)->Arg(0)->Arg(1)->ArgNames({ "sphere" })->Unit(benchmark::kMillisecond);

void BM_Qhull(benchmark::State &p_state) {
	std::vector<Vector3> source = hull_points(p_state.range(0) != 0);
	// qhull reads a flat x, y, z sequence, so 10,000 points become 30,000 values.
	std::vector<coordT> coords;
	for (const Vector3 &p : source) {
		coords.push_back(p.x);
		coords.push_back(p.y);
		coords.push_back(p.z);
	}
	for (auto _ : p_state) {
		qhT qh_qh;
		qhT *qh = &qh_qh;
		// The check compares the linked library with the headers, and qh_zero must clear the state
		// before qh_new_qhull first uses it.
		QHULL_LIB_CHECK
		qh_zero(qh, stderr);
		// A writable array, because qh_new_qhull takes a non-const char pointer. Qt asks for
		// triangulated facets.
		char flags[] = "qhull Qt";
		// False leaves the coordinates owned by the vector, so qhull does not free them and the
		// next iteration can reuse them.
		int exitcode = qh_new_qhull(qh, 3, int(source.size()), coords.data(), False, flags, nullptr, stderr);
		benchmark::DoNotOptimize(exitcode);
		// Long memory is freed first, then the short memory blocks; both calls are needed to
		// release everything, and both are timed.
		qh_freeqhull(qh, !qh_ALL);
		int curlong, totlong;
		qh_memfreeshort(qh, &curlong, &totlong);
	}
}
BENCHMARK(BM_Qhull)->Arg(0)->Arg(1)->ArgNames({ "sphere" })->Unit(benchmark::kMillisecond);

// ---- Offsets and booleans ----

Vector<Vector2> star(int p_points, float p_radius, Vector2 p_center) {
	Vector<Vector2> v;
	for (int i = 0; i < p_points; i++) {
		float a = float(i) * 6.2831853f / float(p_points);
		float r = (i % 2) ? p_radius : p_radius * 0.5f;
		v.push_back(p_center + Vector2(::cosf(a), ::sinf(a)) * r);
	}
	return v;
}

// Clipper works on integers, so coordinates are scaled by 100000: 5.0 becomes 500000. from_paths
// divides by the same factor, and the two must change together.
ClipperLib::Path to_path(const Vector<Vector2> &p_poly) {
	ClipperLib::Path path;
	for (int i = 0; i < p_poly.size(); i++) {
		path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(double(p_poly[i].x) * 100000.0),
				ClipperLib::cInt(double(p_poly[i].y) * 100000.0)));
	}
	return path;
}

// The reference converts back to points as the engine does, so that both sides do the
// same work around the library call.
Vector<Vector<Vector2>> from_paths(const ClipperLib::Paths &p_paths) {
	Vector<Vector<Vector2>> out;
	for (const ClipperLib::Path &path : p_paths) {
		Vector<Vector2> v;
		v.resize(int(path.size()));
		for (size_t i = 0; i < path.size(); i++) {
			v.write_access[int(i)] = Vector2(float(path[i].X) / 100000.0f, float(path[i].Y) / 100000.0f);
		}
		out.push_back(v);
	}
	return out;
}

void BM_GeometryOffset(benchmark::State &p_state) {
	Vector<Vector2> poly = star(200, 10, Vector2());
	for (auto _ : p_state) {
		Vector<Vector<Vector2>> r = Geometry::offset_polygon_2d(poly, 0.5f, Geometry::JOIN_ROUND);
		benchmark::DoNotOptimize(r.size());
	}
}
BENCHMARK(BM_GeometryOffset);

void BM_ClipperOffset(benchmark::State &p_state) {
	Vector<Vector2> poly = star(200, 10, Vector2());
	for (auto _ : p_state) {
		// The arc tolerance is in scaled units, 0.25 before scaling. The miter limit has no effect
		// on round joins.
		ClipperLib::ClipperOffset co(2.0, 25000.0);
		co.AddPath(to_path(poly), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
		ClipperLib::Paths paths;
		// The distance is scaled like the points, so 50000 here equals the 0.5 given to
		// Geometry::offset_polygon_2d.
		co.Execute(paths, 0.5 * 100000.0);
		Vector<Vector<Vector2>> r = from_paths(paths);
		benchmark::DoNotOptimize(r.size());
	}
}
BENCHMARK(BM_ClipperOffset);

void BM_GeometryBoolean(benchmark::State &p_state) {
	Vector<Vector2> a = star(200, 10, Vector2());
	// The centres are about 3.6 apart, less than either outer radius, so the stars overlap without
	// one covering the other.
	Vector<Vector2> b = star(150, 8, Vector2(3, 2));
	for (auto _ : p_state) {
		Vector<Vector<Vector2>> r = Geometry::polypath_boolean(Geometry::OPERATION_INTERSECTION, a, b);
		benchmark::DoNotOptimize(r.size());
	}
}
BENCHMARK(BM_GeometryBoolean);

void BM_ClipperBoolean(benchmark::State &p_state) {
	Vector<Vector2> a = star(200, 10, Vector2());
	Vector<Vector2> b = star(150, 8, Vector2(3, 2));
	for (auto _ : p_state) {
		// A Clipper keeps the paths added to it, so each iteration starts with a new one.
		ClipperLib::Clipper clp;
		clp.AddPath(to_path(a), ClipperLib::ptSubject, true);
		clp.AddPath(to_path(b), ClipperLib::ptClip, true);
		ClipperLib::Paths paths;
		clp.Execute(ClipperLib::ctIntersection, paths, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
		Vector<Vector<Vector2>> r = from_paths(paths);
		benchmark::DoNotOptimize(r.size());
	}
}
BENCHMARK(BM_ClipperBoolean);

// ---- Random draws ----

void BM_RandomNumberGeneratorRandi(benchmark::State &p_state) {
	ensure_engine();
	Ref<RandomNumberGenerator> rng;
	rng.create_new();
	// Taking the raw pointer once keeps the Ref access out of the timed loop; rng still holds the
	// object alive.
	RandomNumberGenerator *r = rng.ptr();
	for (auto _ : p_state) {
		// One iteration is 1000 draws, so the reported time is per thousand. The sum may wrap
		// harmlessly and gives the draws a used result.
		uint32_t sum = 0;
		for (int i = 0; i < 1000; i++) {
			sum += r->randi();
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_RandomNumberGeneratorRandi);

void BM_Pcg32(benchmark::State &p_state) {
	// Seeded once outside the loop, so the sequence runs on from one iteration to the next.
	pcg32 rng(12047754176567800795ULL, 1442695040888963407ULL);
	for (auto _ : p_state) {
		uint32_t sum = 0;
		for (int i = 0; i < 1000; i++) {
			sum += rng();
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_Pcg32);

} // namespace
