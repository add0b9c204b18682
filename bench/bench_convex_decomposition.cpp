// The convex decomposer on a 20,000-triangle (2, 3) torus knot, one thread, CPU time:
// - at its defaults; beside it, the same run's btConvexHullComputer calls replayed directly
//   (recorded once by wrapping the hull computer at link time, see bench/CMakeLists.txt),
//   the share of its time that is Bullet's hull computer (not a reference: the calls are
//   the decomposer's own);
// - at 32 hulls, against Bullet's HACD (libbullet-extras-dev) asked for 32 clusters;
// - its voxelization at the grid a 100,000-voxel budget ends on, against numpy's
//   vectorised triangle/cell overlap on the same grid (bench_convex_decomposition.py,
//   overlap only, median CPU time of five runs).

#include <benchmark/benchmark.h>

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/vhacd/vhacd.h"
#include "support/vhacd/voxel_grid.h"
#include "tests/support/vhacd/hacd_reference.h"

#include <cstdio>
#include <string>

namespace {

struct HullCall {
	std::vector<unsigned char> coords;
	bool doubles;
	int stride;
	int count;
};

bool recording = false;
std::vector<HullCall> recorded;

} // namespace

// Every call of the hull computer passes here; while recording, its input is kept.
extern "C" float __real__ZN20btConvexHullComputer7computeEPKvbiiff(btConvexHullComputer *p_self, const void *p_coords, bool p_doubles,
		int p_stride, int p_count, float p_shrink, float p_clamp);
extern "C" float __wrap__ZN20btConvexHullComputer7computeEPKvbiiff(btConvexHullComputer *p_self, const void *p_coords, bool p_doubles,
		int p_stride, int p_count, float p_shrink, float p_clamp) {
	if (recording && p_count > 0) {
		HullCall call;
		const unsigned char *bytes = static_cast<const unsigned char *>(p_coords);
		call.coords.assign(bytes, bytes + size_t(p_stride) * size_t(p_count));
		call.doubles = p_doubles;
		call.stride = p_stride;
		call.count = p_count;
		recorded.push_back(std::move(call));
	}
	return __real__ZN20btConvexHullComputer7computeEPKvbiiff(p_self, p_coords, p_doubles, p_stride, p_count, p_shrink, p_clamp);
}

namespace {

struct KnotMesh {
	std::vector<float> points;
	std::vector<uint32_t> triangles;
};

// A tube of 20 sides along the (2, 3) torus knot, 500 rings: 20,000 triangles.
const KnotMesh &knot() {
	static KnotMesh mesh = [] {
		KnotMesh m;
		const int rings = 500, sides = 20;
		auto centre = [](double p_t) {
			const double r = std::cos(3 * p_t) + 2;
			return VHACD::Vec3d(r * std::cos(2 * p_t), r * std::sin(2 * p_t), -std::sin(3 * p_t));
		};
		for (int i = 0; i < rings; i++) {
			const double t = 2 * M_PI * i / rings;
			const VHACD::Vec3d a = centre(t);
			VHACD::Vec3d tangent = centre(t + 1e-4) - a;
			tangent = tangent * (1 / std::sqrt(tangent.dot(tangent)));
			VHACD::Vec3d n = tangent.cross(VHACD::Vec3d(0, 0, 1));
			n = n * (1 / std::sqrt(n.dot(n)));
			const VHACD::Vec3d b = tangent.cross(n);
			for (int j = 0; j < sides; j++) {
				const double s = 2 * M_PI * j / sides;
				const VHACD::Vec3d p = a + (n * std::cos(s) + b * std::sin(s)) * 0.5;
				m.points.insert(m.points.end(), { float(p.x), float(p.y), float(p.z) });
			}
		}
		for (int i = 0; i < rings; i++) {
			for (int j = 0; j < sides; j++) {
				const uint32_t a = i * sides + j, b = ((i + 1) % rings) * sides + j;
				const uint32_t c = ((i + 1) % rings) * sides + (j + 1) % sides, d = i * sides + (j + 1) % sides;
				m.triangles.insert(m.triangles.end(), { a, b, c, a, c, d });
			}
		}
		return m;
	}();
	return mesh;
}

uint32_t decompose(uint32_t p_max_hulls) {
	const KnotMesh &m = knot();
	VHACD::DecompositionParameters p;
	p.max_hulls = p_max_hulls;
	VHACD::VHACD *d = new VHACD::VHACD;
	d->compute_hulls(m.points.data(), uint32_t(m.points.size() / 3), m.triangles.data(), uint32_t(m.triangles.size() / 3), p);
	const uint32_t count = d->get_hull_count();
	d->clear();
	d->destroy();
	return count;
}

void BM_DecomposeKnotDefaults(benchmark::State &p_state) {
	uint32_t hulls = 0;
	for (auto _ : p_state) {
		hulls = decompose(1024);
	}
	p_state.counters["hulls"] = hulls;
}
BENCHMARK(BM_DecomposeKnotDefaults)->Unit(benchmark::kMillisecond);

void BM_ReplayedHullCalls(benchmark::State &p_state) {
	if (recorded.empty()) {
		recording = true;
		decompose(1024);
		recording = false;
	}
	for (auto _ : p_state) {
		for (const HullCall &call : recorded) {
			btConvexHullComputer hull;
			const btScalar r = call.doubles ? hull.compute(reinterpret_cast<const double *>(call.coords.data()), call.stride, call.count, 0, 0)
											: hull.compute(reinterpret_cast<const float *>(call.coords.data()), call.stride, call.count, 0, 0);
			benchmark::DoNotOptimize(r);
		}
	}
	p_state.counters["calls"] = double(recorded.size());
}
BENCHMARK(BM_ReplayedHullCalls)->Unit(benchmark::kMillisecond);

void BM_DecomposeKnot32Hulls(benchmark::State &p_state) {
	uint32_t hulls = 0;
	for (auto _ : p_state) {
		hulls = decompose(32);
	}
	p_state.counters["hulls"] = hulls;
}
BENCHMARK(BM_DecomposeKnot32Hulls)->Unit(benchmark::kMillisecond);

void BM_HACD32ClustersReference(benchmark::State &p_state) {
	const KnotMesh &m = knot();
	HacdInput input(m.points, m.triangles);
	size_t clusters = 0;
	for (auto _ : p_state) {
		HACD::HACD hacd;
		set_up_hacd(hacd, input, 32);
		hacd.Compute();
		clusters = hacd.GetNClusters();
	}
	p_state.counters["hulls"] = double(clusters);
}
BENCHMARK(BM_HACD32ClustersReference)->Unit(benchmark::kMillisecond);

// The grid size the decomposer's voxelization settles on for the default budget.
uint32_t default_grid_size() {
	static const uint32_t size = [] {
		const KnotMesh &m = knot();
		VHACD::DecompositionParameters p;
		VHACD::VHACD *d = new VHACD::VHACD;
		d->voxelize_mesh(m.points.data(), uint32_t(m.points.size() / 3), reinterpret_cast<const int32_t *>(m.triangles.data()), uint32_t(m.triangles.size() / 3), p);
		const uint32_t s = d->grid_size;
		d->clear();
		d->destroy();
		return s;
	}();
	return size;
}

void BM_VoxelizeKnot(benchmark::State &p_state) {
	const KnotMesh &m = knot();
	const double origin[3] = { 0, 0, 0 };
	const double identity[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
	const uint32_t size = default_grid_size();
	size_t surface = 0;
	for (auto _ : p_state) {
		VHACD::VoxelGrid grid;
		grid.voxelize(m.points.data(), uint32_t(m.points.size() / 3), reinterpret_cast<const int32_t *>(m.triangles.data()), uint32_t(m.triangles.size() / 3), size, origin, identity);
		surface = grid.get_surface_count();
	}
	p_state.counters["grid"] = size;
	p_state.counters["surface"] = double(surface);
}
BENCHMARK(BM_VoxelizeKnot)->Unit(benchmark::kMillisecond);

void BM_NumpyOverlapReference(benchmark::State &p_state) {
	double ms = 0;
	long surface = 0;
	for (auto _ : p_state) {
		const std::string command = "/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_convex_decomposition.py " + std::to_string(default_grid_size());
		FILE *p = popen(command.c_str(), "r");
		if (!p || fscanf(p, "%lf %ld", &ms, &surface) != 2) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_convex_decomposition.py did not run (python3-numpy)");
			return;
		}
		pclose(p);
	}
	p_state.counters["numpy_cpu_ms"] = ms;
	p_state.counters["surface"] = double(surface);
}
BENCHMARK(BM_NumpyOverlapReference)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
