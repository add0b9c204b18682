/*
 * Times path finding across a grid of squares and the building of a thick polyline, each beside an
 * outside reference. The benchmarks share one rig, built on first use and kept for the life of the
 * process, so both sides of a pair work from the same cell pairs or the same polyline. The path
 * reference runs as a Python process that reads the pairs from a file and prints a time. That
 * printed time, kept as a counter, is the figure to compare, since the benchmark's own time also
 * covers starting the process.
 */
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/line_builder.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// get_simple_path over 2,500 joined squares (a 50 x 50 grid in one navigation polygon),
// 100 queries between fixed random cells, against networkx's astar_path on the squares'
// adjacency graph for the same pairs; and the polyline builder on a 1,000-point polyline
// with Line2D's defaults, against Clipper's ClipperOffset of the same polyline (miter,
// limit 2, open butt ends, half the width). The networkx time is taken by
// bench_canvas_geometry.py in the same run (median CPU time of seven runs) and reported
// as a counter. Run with --benchmark_enable_random_interleaving=true.

namespace {

const int SIDE = 50;
const float CELL = 2.0f;
const int QUERIES = 100;
const int LINE_POINTS = 1000;

struct Rig {
	VisualServer *vs = nullptr;
	MessageQueue *queue = nullptr;
	Navigation2D *nav = nullptr;
	std::vector<std::pair<int, int>> pairs;
	Vector<Vector2> polyline;
	ClipperLib::Path clipper_path;
};

// Each benchmark calls this before its timed loop, so the setup is never measured.
Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Node>();
		ClassDB::register_virtual_class<CanvasItem>();
		ClassDB::register_class<Node2D>();
		ClassDB::register_class<NavigationPolygon>();
		ClassDB::register_class<Navigation2D>();
		RasterizerDummy::make_current();
		Rig *r = new Rig;
		r->queue = new_object<MessageQueue>();
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();

		Ref<NavigationPolygon> np;
		np.create_new();
		PoolVector2Array vertices;
		// The bounds are inclusive because 50 squares need 51 corners a side, 2601 vertices in
		// all.
		for (int y = 0; y <= SIDE; y++) {
			for (int x = 0; x <= SIDE; x++) {
				vertices.push_back(Vector2(float(x) * CELL, float(y) * CELL));
			}
		}
		np->set_vertices(vertices);
		for (int y = 0; y < SIDE; y++) {
			for (int x = 0; x < SIDE; x++) {
				// A vertex row holds SIDE + 1 entries. Square x = 2, y = 1 has v = 53 and corners
				// 53, 54, 105, 104, in order round its edge. Its right neighbour reuses 54 and
				// 105, so the two share an edge by index.
				const int v = y * (SIDE + 1) + x;
				PoolIntArray square;
				square.push_back(v);
				square.push_back(v + 1);
				square.push_back(v + SIDE + 2);
				square.push_back(v + SIDE + 1);
				np->add_polygon(square);
			}
		}
		r->nav = new_object<Navigation2D>();
		r->nav->post_initialize();
		r->nav->navpoly_add(np, Transform2D());

		// The fixed seed repeats the same data on each run of a build. The polyline's turns come
		// from this generator too, so changing the number of queries also changes the polyline.
		std::mt19937 rng(114);
		std::uniform_int_distribution<int> cell(0, SIDE * SIDE - 1);
		for (int i = 0; i < QUERIES; i++) {
			r->pairs.push_back({ cell(rng), cell(rng) });
		}

		std::uniform_real_distribution<float> turn(-1.2f, 1.2f);
		float angle = 0;
		Vector2 p;
		for (int i = 0; i < LINE_POINTS; i++) {
			r->polyline.push_back(p);
			// Clipper works on integers, so points are stored in thousandths: x = 20 becomes
			// 20000. The offset distance must carry the same factor.
			r->clipper_path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.x * 1000.0)),
					ClipperLib::cInt(std::llround(p.y * 1000.0))));
			// Each segment is 20 units long and turns at most 1.2 radians, about 69 degrees, from
			// the one before.
			angle += turn(rng);
			p += Vector2(std::cos(angle), std::sin(angle)) * 20.0f;
		}
		return r;
	}();
	return *instance;
}

// Cells are numbered row by row, as the squares were added. Cell 53 is column 3, row 1, with its
// centre at (7, 3).
Vector2 centre(int p_cell) {
	return Vector2((float(p_cell % SIDE) + 0.5f) * CELL, (float(p_cell / SIDE) + 0.5f) * CELL);
}

void BM_Navigation2DPaths2500(benchmark::State &p_state) {
	Rig &r = rig();
	int points = 0;
	for (auto _ : p_state) {
		// Reset on each pass, so the counter reports the points of one pass, however many
		// iterations run.
		points = 0;
		for (const auto &q : r.pairs) {
			points += r.nav->get_simple_path(centre(q.first), centre(q.second)).size();
		}
		benchmark::DoNotOptimize(points);
	}
	p_state.counters["path_points"] = points;
}
BENCHMARK(BM_Navigation2DPaths2500)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NetworkxAstar2500(benchmark::State &p_state) {
	Rig &r = rig();
	double ms = 0;
	for (auto _ : p_state) {
		const std::string command = "/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_canvas_geometry.py astar " + std::to_string(SIDE);
		std::string input;
		for (const auto &q : r.pairs) {
			input += std::to_string(q.first) + " " + std::to_string(q.second) + "\n";
		}
		const std::string in_path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/bench_canvas_pairs.txt";
		FILE *f = fopen(in_path.c_str(), "wb");
		if (!f) {
			p_state.SkipWithError("cannot write the query pairs");
			return;
		}
		fwrite(input.data(), 1, input.size(), f);
		// Closing flushes the buffered pairs to disk before the script opens the file as its
		// input.
		fclose(f);
		FILE *p = popen((command + " < " + in_path).c_str(), "r");
		// popen can succeed even when Python or the script fails, because it only starts a shell.
		// A missing number in the output catches that case.
		if (!p || fscanf(p, "%lf", &ms) != 1) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_canvas_geometry.py did not run (python3-networkx)");
			return;
		}
		pclose(p);
	}
	p_state.counters["networkx_cpu_ms"] = ms;
}
BENCHMARK(BM_NetworkxAstar2500)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LineBuilder1000(benchmark::State &p_state) {
	Rig &r = rig();
	int triangles = 0;
	for (auto _ : p_state) {
		// A fresh builder on each pass makes its setup and output allocation part of the time, as
		// with the offsetter below.
		LineBuilder lb;
		lb.points = r.polyline;
		lb.build();
		triangles = lb.indices.size() / 3;
		benchmark::DoNotOptimize(lb.vertices.ptr());
	}
	p_state.counters["triangles"] = triangles;
}
BENCHMARK(BM_LineBuilder1000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ClipperOffset1000(benchmark::State &p_state) {
	Rig &r = rig();
	size_t points = 0;
	for (auto _ : p_state) {
		ClipperLib::ClipperOffset offset(2.0);
		offset.AddPath(r.clipper_path, ClipperLib::jtMiter, ClipperLib::etOpenButt);
		ClipperLib::Paths solution;
		// 5 units in the path's thousandths, applied to each side of the line, for a full width of
		// 10.
		offset.Execute(solution, 5.0 * 1000.0);
		points = 0;
		for (const ClipperLib::Path &path : solution) {
			points += path.size();
		}
		benchmark::DoNotOptimize(solution.data());
	}
	p_state.counters["outline_points"] = double(points);
}
BENCHMARK(BM_ClipperOffset1000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
