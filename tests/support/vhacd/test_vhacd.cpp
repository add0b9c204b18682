#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/vhacd/vhacd.h"
#include "tests/core/python_runner.h"

#ifdef ZARVO_HAS_HACD
#include "tests/support/vhacd/hacd_reference.h"
#endif

using namespace VHACD;

namespace {

struct Mesh {
	std::vector<float> points;
	std::vector<uint32_t> triangles;

	uint32_t point_count() const { return uint32_t(points.size() / 3); }
	uint32_t triangle_count() const { return uint32_t(triangles.size() / 3); }

	// An outward box of 12 triangles.
	void add_box(float p_x0, float p_y0, float p_z0, float p_x1, float p_y1, float p_z1) {
		const uint32_t s = point_count();
		for (int i = 0; i < 8; i++) {
			points.push_back((i & 1) ? p_x1 : p_x0);
			points.push_back((i & 2) ? p_y1 : p_y0);
			points.push_back((i & 4) ? p_z1 : p_z0);
		}
		const uint32_t faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
		for (const uint32_t *q : faces) {
			triangles.insert(triangles.end(), { s + q[0], s + q[1], s + q[2], s + q[0], s + q[2], s + q[3] });
		}
	}
};

// An L of two unit boxes side by side and one on top: volume 3, closed outward surface.
// The boxes share faces inside, which the voxelizer fills through.
Mesh l_shape() {
	Mesh m;
	m.add_box(0, 0, 0, 2, 1, 1);
	m.add_box(0, 0, 1, 1, 1, 2);
	return m;
}

struct Recorder : IProgressListener, ILogSink {
	std::vector<std::string> log_lines;
	std::vector<std::string> progress;
	int cancel_after = -1;
	IVHACD *decomposer = nullptr;

	void on_progress(double p_overall, double p_stage, double p_operation, const char *p_stage_name, const char *p_operation_name) override {
		char text[256];
		snprintf(text, sizeof(text), "%g %g %g %s | %s", p_overall, p_stage, p_operation, p_stage_name, p_operation_name);
		progress.push_back(text);
		if (cancel_after >= 0 && int(progress.size()) > cancel_after) {
			decomposer->request_cancel();
		}
	}
	void log(const char *p_message) override { log_lines.push_back(p_message); }
};

bool point_in_hull(const HullOutput &p_hull, const double p_p[3]) {
	for (uint32_t t = 0; t < p_hull.triangle_count; t++) {
		const double *a = p_hull.points + 3 * p_hull.triangles[3 * t];
		const double *b = p_hull.points + 3 * p_hull.triangles[3 * t + 1];
		const double *c = p_hull.points + 3 * p_hull.triangles[3 * t + 2];
		const Vec3d pa(a[0] - p_p[0], a[1] - p_p[1], a[2] - p_p[2]);
		const Vec3d pb(b[0] - p_p[0], b[1] - p_p[1], b[2] - p_p[2]);
		const Vec3d pc(c[0] - p_p[0], c[1] - p_p[1], c[2] - p_p[2]);
		if (pa.dot(pb.cross(pc)) < 0.0) {
			return false;
		}
	}
	return p_hull.triangle_count > 0;
}

// Each hull is convex: its triangles face away from its own centre of points.
void expect_convex(const HullOutput &p_hull) {
	double centre[3] = { 0, 0, 0 };
	for (uint32_t i = 0; i < p_hull.point_count; i++) {
		for (int a = 0; a < 3; a++) {
			centre[a] += p_hull.points[3 * i + a] / p_hull.point_count;
		}
	}
	EXPECT_TRUE(point_in_hull(p_hull, centre));
	// Its volume is that of the hull of its own points (up to the hull computer's grid).
	HullMesh rebuilt;
	rebuilt.compute_convex_hull(p_hull.points, int32_t(p_hull.point_count));
	EXPECT_NEAR(p_hull.volume, rebuilt.compute_volume(), 1e-3 * std::fabs(p_hull.volume));
}

} // namespace

TEST(VhacdDecomposer, DefaultsAndSubdivisionDepth) {
	const DecompositionParameters p;
	EXPECT_EQ(p.concavity_threshold, 0.001);
	EXPECT_EQ(p.balance_weight, 0.05);
	EXPECT_EQ(p.symmetry_weight, 0.05);
	EXPECT_EQ(p.min_hull_volume_fraction, 0.0001);
	EXPECT_EQ(p.voxel_budget, 100000u);
	EXPECT_EQ(p.max_hull_vertices, 64u);
	EXPECT_EQ(p.plane_step, 4u);
	EXPECT_EQ(p.hull_step, 4u);
	EXPECT_EQ(p.align_principal_axes, 0u);
	EXPECT_EQ(p.primitive_mode, 0u);
	EXPECT_EQ(p.approximate_hulls, 1u);
	EXPECT_EQ(p.max_hulls, 1024u);
	EXPECT_TRUE(p.snap_hull_vertices);
	const uint32_t hulls[] = { 1, 2, 3, 4, 5, 1024 };
	const uint32_t depths[] = { 2, 2, 3, 3, 4, 11 };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(subdivision_depth(hulls[i]), depths[i]);
	}

	VHACD::VHACD *d = new VHACD::VHACD;
	double centre[3] = { 7, 7, 7 };
	EXPECT_FALSE(d->compute_center_of_mass(centre));
	EXPECT_EQ(centre[0], 0.0);
	EXPECT_FALSE(d->extra_init());
	EXPECT_FALSE(d->extra_release());
	EXPECT_TRUE(d->is_ready());
	d->destroy();
}

TEST(VhacdDecomposer, CubeGivesOneHullOnItsCorners) {
	Mesh cube;
	cube.add_box(0, 0, 0, 1, 1, 1);
	DecompositionParameters p;
	p.voxel_budget = 20000;
	VHACD::VHACD *d = new VHACD::VHACD;
	ASSERT_TRUE(d->compute_hulls(cube.points.data(), cube.point_count(), cube.triangles.data(), cube.triangle_count(), p));
	ASSERT_EQ(d->get_hull_count(), 1u);
	HullOutput h;
	d->get_hull(0, h);
	// Snapped onto the input surface: the corners of the cube, up to where the rays from
	// the centre through the voxel hull's corners meet the faces.
	EXPECT_EQ(h.point_count, 8u);
	for (uint32_t i = 0; i < 3 * h.point_count; i++) {
		EXPECT_TRUE(std::fabs(h.points[i]) < 2e-4 || std::fabs(h.points[i] - 1.0) < 2e-4) << h.points[i];
	}
	EXPECT_NEAR(h.volume, 1.0, 1e-3);
	for (int a = 0; a < 3; a++) {
		EXPECT_NEAR(h.centre[a], 0.5, 1e-5);
	}
	expect_convex(h);
	double centre[3];
	EXPECT_TRUE(d->compute_center_of_mass(centre));
	EXPECT_NEAR(centre[0], 0.5, 1e-5);

	// A second run without clear keeps the first run's hull.
	ASSERT_TRUE(d->compute_hulls(cube.points.data(), cube.point_count(), cube.triangles.data(), cube.triangle_count(), p));
	EXPECT_EQ(d->get_hull_count(), 2u);
	d->clear();
	EXPECT_EQ(d->get_hull_count(), 0u);
	d->destroy();
}

TEST(VhacdDecomposer, LShapeSplitsIntoConvexHullsCoveringItsVolume) {
	const Mesh l = l_shape();
	// Tetrahedra at a small budget only show that the mode runs to its end: its side
	// volumes are 0, so its cost prices no balance.
	for (uint32_t mode : { 0u, 1u }) {
		DecompositionParameters p;
		// At the default budget the surface shell outweighs the L's concavity (C 0.13 < E
		// 0.17), so it is not split; at 400000 voxels E falls to 0.12.
		p.voxel_budget = mode == 0 ? 400000 : 5000;
		p.primitive_mode = mode;
		VHACD::VHACD *d = new VHACD::VHACD;
		ASSERT_TRUE(d->compute_hulls(l.points.data(), l.point_count(), l.triangles.data(), l.triangle_count(), p));
		const uint32_t count = d->get_hull_count();
		std::vector<HullOutput> hulls(count);
		for (uint32_t i = 0; i < count; i++) {
			d->get_hull(i, hulls[i]);
			if (hulls[i].triangle_count) {
				expect_convex(hulls[i]);
			}
			EXPECT_LE(hulls[i].point_count, p.max_hull_vertices);
		}
		if (mode == 1) {
			EXPECT_GE(count, 1u);
			d->clear();
			d->destroy();
			continue;
		}
		EXPECT_GE(count, 2u);
		// Monte-Carlo volume of the union over the box [0, 2] x [0, 1] x [0, 2] (volume 4).
		uint32_t seed = 12345;
		auto next = [&]() {
			seed = seed * 1664525u + 1013904223u;
			return double(seed >> 8) / double(1 << 24);
		};
		const int samples = 40000;
		int inside = 0;
		for (int s = 0; s < samples; s++) {
			const double q[3] = { 2 * next(), next(), 2 * next() };
			for (const HullOutput &h : hulls) {
				if (point_in_hull(h, q)) {
					inside++;
					break;
				}
			}
		}
		EXPECT_NEAR(4.0 * inside / samples, 3.0, 0.15);
		d->clear();
		d->destroy();
	}
}

TEST(VhacdDecomposer, MergingAndTheVertexBudget) {
	const Mesh l = l_shape();
	struct Case {
		uint32_t max_hulls, max_vertices;
	} cases[] = { { 1, 64 }, { 0, 64 }, { 1, 5 } };
	for (const Case &c : cases) {
		// At this budget the L splits in two (see above), which merging joins again.
		DecompositionParameters p;
		p.voxel_budget = 400000;
		p.max_hulls = c.max_hulls;
		p.max_hull_vertices = c.max_vertices;
		VHACD::VHACD *d = new VHACD::VHACD;
		ASSERT_TRUE(d->compute_hulls(l.points.data(), l.point_count(), l.triangles.data(), l.triangle_count(), p));
		ASSERT_EQ(d->get_hull_count(), 1u);
		HullOutput h;
		d->get_hull(0, h);
		EXPECT_LE(h.point_count, c.max_vertices);
		// The merged hull spans the whole L: the hull of its corners is 3.5. Five vertices
		// (three to start, two picked by volume) span only a part of it.
		if (c.max_vertices == 5) {
			EXPECT_GT(h.volume, 0.5);
			EXPECT_LT(h.volume, 3.5);
		} else {
			EXPECT_NEAR(h.volume, 3.5, 0.05);
		}
		expect_convex(h);
		d->clear();
		d->destroy();
	}
}

TEST(VhacdDecomposer, ProgressAndLogProtocol) {
	Mesh cube;
	cube.add_box(0, 0, 0, 1, 1, 1);
	DecompositionParameters p;
	p.voxel_budget = 1000;
	p.max_hulls = 2;
	Recorder r;
	p.progress_listener = &r;
	p.log_sink = &r;
	VHACD::VHACD *d = new VHACD::VHACD;
	ASSERT_TRUE(d->compute_hulls(cube.points.data(), cube.point_count(), cube.triangles.data(), cube.triangle_count(), p));
	// The stage start lines, in order.
	std::vector<std::string> starts;
	for (const std::string &line : r.log_lines) {
		if (line.compare(0, 2, "+ ") == 0) {
			starts.push_back(line);
		}
		if (line.compare(0, 7, "\t time ") == 0) {
			EXPECT_EQ(line.back(), '\n');
			EXPECT_EQ(line[line.size() - 2], 's');
		}
	}
	const std::vector<std::string> expected_starts = { "+ Voxelization\n", "+ Compute primitive set\n", "+ Approximate Convex Decomposition\n",
		"+ Generate 1 convex-hulls ", "+ Merge Convex Hulls\n", "+ Simplify convex-hulls\n", "+ Simplify 1 convex-hulls " };
	EXPECT_EQ(starts, expected_starts);
	// The first voxelization at grid size 64.
	ASSERT_GE(r.log_lines.size(), 2u);
	EXPECT_EQ(r.log_lines[1].compare(0, 13, "\t dim = 64\t->"), 0) << r.log_lines[1];
	// The final reports of the stages.
	std::vector<std::string> finals;
	for (const std::string &line : r.progress) {
		if (line.find(" 100 100 ") != std::string::npos) {
			finals.push_back(line);
		}
	}
	const std::vector<std::string> expected_finals = { "10 100 100 Voxelization | Iteration 1", "15 100 100 Compute primitive set | Convert volume to pset",
		"95 100 100 Approximate Convex Decomposition | Generate convex-hulls", "99 100 100 Merge Convex Hulls | Generate convex-hulls",
		"100 100 100 Simplify convex-hulls | Simplify convex-hulls" };
	ASSERT_GE(finals.size(), expected_finals.size());
	std::vector<std::string> last(finals.end() - 5, finals.end());
	EXPECT_EQ(last, expected_finals);
	EXPECT_EQ(r.progress.front(), "0 20 0 Voxelization | Iteration 1");
	bool part_line = false;
	for (const std::string &line : r.log_lines) {
		part_line = part_line || line.compare(0, 12, "\t -> Part[0]") == 0;
	}
	EXPECT_TRUE(part_line);
	d->clear();
	d->destroy();
}

// A small box and a far point that no triangle uses: the box gives a few voxels in a wide
// grid, so the budget asks for a grid size whose grid would hold billions of cells. The
// voxelization stops growing there and goes on with the grid it has.
TEST(VhacdDecomposer, AFewVoxelsInAWideBoxKeepTheGridWithinItsCellLimit) {
	Mesh m;
	m.add_box(0, 0, 0, 0.05f, 0.05f, 0.05f);
	m.points.insert(m.points.end(), { 1, 1, 1 });
	DecompositionParameters p;
	Recorder r;
	p.log_sink = &r;
	VHACD::VHACD *d = new VHACD::VHACD;
	ASSERT_TRUE(d->compute_hulls(m.points.data(), m.point_count(), m.triangles.data(), m.triangle_count(), p));
	int grids = 0;
	for (const std::string &line : r.log_lines) {
		if (line.compare(0, 8, "\t dim = ") == 0) {
			grids++;
			EXPECT_EQ(line.compare(0, 13, "\t dim = 64\t->"), 0) << line;
		}
	}
	EXPECT_EQ(grids, 1);
	EXPECT_GT(d->get_hull_count(), 0u);
	d->clear();
	d->destroy();
}

TEST(VhacdDecomposer, CancelBadIndicesAndMeshesWithoutVolume) {
	const Mesh l = l_shape();
	// A cancel from the progress listener at several points of the run, the last within
	// its final stage.
	Recorder whole;
	{
		DecompositionParameters p;
		p.voxel_budget = 5000;
		p.progress_listener = &whole;
		VHACD::VHACD *d = new VHACD::VHACD;
		ASSERT_TRUE(d->compute_hulls(l.points.data(), l.point_count(), l.triangles.data(), l.triangle_count(), p));
		d->clear();
		d->destroy();
	}
	const int calls = int(whole.progress.size());
	for (int after : { 0, 3, calls / 2, calls - 2 }) {
		DecompositionParameters p;
		p.voxel_budget = 5000;
		Recorder r;
		VHACD::VHACD *d = new VHACD::VHACD;
		r.decomposer = d;
		r.cancel_after = after;
		p.progress_listener = &r;
		EXPECT_FALSE(d->compute_hulls(l.points.data(), l.point_count(), l.triangles.data(), l.triangle_count(), p)) << after;
		EXPECT_EQ(d->get_hull_count(), 0u);
		d->destroy();
	}

	DecompositionParameters p;
	VHACD::VHACD *d = new VHACD::VHACD;
	// An index at the point count is refused before any stage runs.
	Mesh bad = l;
	bad.triangles[7] = bad.point_count();
	EXPECT_FALSE(d->compute_hulls(bad.points.data(), bad.point_count(), bad.triangles.data(), bad.triangle_count(), p));
	EXPECT_EQ(d->get_hull_count(), 0u);

	// No points, and points with no extent: no volume, no hulls.
	EXPECT_TRUE(d->compute_hulls(static_cast<const float *>(nullptr), 0, nullptr, 0, p));
	EXPECT_EQ(d->get_hull_count(), 0u);
	const double same[] = { 1, 2, 3, 1, 2, 3, 1, 2, 3 };
	const uint32_t one[] = { 0, 1, 2 };
	EXPECT_TRUE(d->compute_hulls(same, 3, one, 1, p));
	EXPECT_EQ(d->get_hull_count(), 0u);
	// Triangles but no points: every index is out of range.
	EXPECT_FALSE(d->compute_hulls(same, 0, one, 1, p));
	d->clear();
	d->destroy();
}

namespace {

// scipy (python3-scipy, on qhull) judges the hulls of each run: every hull's volume is the
// volume of the convex hull of its own points, and the union of the hulls, sampled by
// Monte Carlo over the mesh's bounds (a point is inside a hull when its Delaunay
// triangulation holds it), is the mesh's volume. A line per run lists its hull count and
// its volume error; "FAIL" lines name what does not hold for the runs to judge.
const char *const hull_check = R"PY(
import json, sys
import numpy as np
from scipy.spatial import ConvexHull, Delaunay, QhullError

SAMPLES = 200000
problems = 0
for line in sys.stdin:
    run = json.loads(line)
    lo, hi = np.array(run['bounds'][0]), np.array(run['bounds'][1])
    rng = np.random.default_rng(20270101)
    q = lo + (hi - lo) * rng.random((SAMPLES, 3))
    inside = np.zeros(SAMPLES, dtype=bool)
    for i, h in enumerate(run['hulls']):
        pts = np.array(h['points']).reshape(-1, 3)
        try:
            hull = ConvexHull(pts)
        except QhullError:
            # Fewer than four points, or all on a plane: no volume to hold samples.
            hull = None
        volume = hull.volume if hull is not None else 0.0
        if run['judge']:
            if abs(volume - h['volume']) > 1e-9 * max(1.0, volume):
                problems += 1
                print('FAIL %s hull %d volume %.17g, scipy %.17g' % (run['name'], i, h['volume'], volume))
            if 'corners' in run and (hull is None or len(hull.vertices) != run['corners']):
                problems += 1
                print('FAIL %s hull %d is not on %d corners' % (run['name'], i, run['corners']))
        if hull is not None:
            inside |= Delaunay(pts).find_simplex(q) >= 0
    union = np.prod(hi - lo) * inside.mean()
    error = union / run['volume'] - 1
    print('ROW %s hulls %d union %.4f error %+.2f%%' % (run['name'], len(run['hulls']), union, 100 * error))
    if run['judge'] and abs(error) > run['tolerance']:
        problems += 1
        print('FAIL %s union volume %.6f, expected %g' % (run['name'], union, run['volume']))
print('problems %d' % problems)
)PY";

struct HullRun {
	std::string name;
	std::vector<std::vector<double>> points;
	std::vector<double> volumes;
};

std::string hull_run_json(const HullRun &p_run, const Mesh &p_mesh, double p_volume, bool p_judge, int p_corners) {
	float lo[3] = { INFINITY, INFINITY, INFINITY }, hi[3] = { -INFINITY, -INFINITY, -INFINITY };
	for (size_t i = 0; i < p_mesh.points.size(); i++) {
		lo[i % 3] = std::fmin(lo[i % 3], p_mesh.points[i]);
		hi[i % 3] = std::fmax(hi[i % 3], p_mesh.points[i]);
	}
	char number[32];
	std::string js = "{\"name\":\"" + p_run.name + "\",\"judge\":" + (p_judge ? "true" : "false") + ",\"tolerance\":0.05";
	snprintf(number, sizeof(number), "%.17g", p_volume);
	js += std::string(",\"volume\":") + number;
	if (p_corners > 0) {
		js += ",\"corners\":" + std::to_string(p_corners);
	}
	js += ",\"bounds\":[[" + std::to_string(lo[0]) + "," + std::to_string(lo[1]) + "," + std::to_string(lo[2]) + "],[" +
			std::to_string(hi[0]) + "," + std::to_string(hi[1]) + "," + std::to_string(hi[2]) + "]],\"hulls\":[";
	for (size_t h = 0; h < p_run.points.size(); h++) {
		js += h ? ",{\"points\":[" : "{\"points\":[";
		for (size_t i = 0; i < p_run.points[h].size(); i++) {
			snprintf(number, sizeof(number), "%s%.17g", i ? "," : "", p_run.points[h][i]);
			js += number;
		}
		snprintf(number, sizeof(number), "%.17g", p_run.volumes[h]);
		js += std::string("],\"volume\":") + number + "}";
	}
	return js + "]}\n";
}

HullRun decompose_for_check(const std::string &p_name, const Mesh &p_mesh, uint32_t p_voxel_budget) {
	HullRun run;
	run.name = p_name;
	DecompositionParameters p;
	p.voxel_budget = p_voxel_budget;
	VHACD::VHACD *d = new VHACD::VHACD;
	EXPECT_TRUE(d->compute_hulls(p_mesh.points.data(), p_mesh.point_count(), p_mesh.triangles.data(), p_mesh.triangle_count(), p));
	for (uint32_t i = 0; i < d->get_hull_count(); i++) {
		HullOutput h;
		d->get_hull(i, h);
		run.points.emplace_back(h.points, h.points + 3 * h.point_count);
		run.volumes.push_back(h.volume);
	}
	d->clear();
	d->destroy();
	return run;
}

#ifdef ZARVO_HAS_HACD
// Bullet's HACD on the same mesh, for the listing beside ours.
HullRun hacd_for_check(const std::string &p_name, const Mesh &p_mesh, size_t p_clusters) {
	HacdInput input(p_mesh.points, p_mesh.triangles);
	HACD::HACD hacd;
	set_up_hacd(hacd, input, p_clusters);
	EXPECT_TRUE(hacd.Compute());
	HullRun run;
	run.name = p_name;
	for (size_t c = 0; c < hacd.GetNClusters(); c++) {
		std::vector<HACD::Vec3<HACD::Real>> hull_points(hacd.GetNPointsCH(c));
		std::vector<HACD::Vec3<long>> hull_triangles(hacd.GetNTrianglesCH(c));
		hacd.GetCH(c, hull_points.data(), hull_triangles.data());
		std::vector<double> flat;
		for (const HACD::Vec3<HACD::Real> &v : hull_points) {
			flat.insert(flat.end(), { double(v.X()), double(v.Y()), double(v.Z()) });
		}
		run.points.push_back(flat);
		run.volumes.push_back(0.0);
	}
	return run;
}
#endif

} // namespace

TEST(VhacdOutsideChecks, HullVolumesAndUnionAgainstScipy) {
	if (!python_available()) {
		GTEST_SKIP() << "/usr/bin/python3 is not installed";
	}
	std::string probe;
	if (!run_python("import numpy, scipy.spatial\nprint('ok')\n", "", probe) || probe != "ok\n") {
		GTEST_SKIP() << "python3-scipy is not installed";
	}
	Mesh cube;
	cube.add_box(0, 0, 0, 1, 1, 1);
	const Mesh l = l_shape();
	// The budgets of the tests above: the cube stays one hull, the L splits.
	const HullRun ours_cube = decompose_for_check("ours cube", cube, 20000);
	const HullRun ours_l = decompose_for_check("ours L", l, 400000);
	ASSERT_EQ(ours_cube.points.size(), 1u);
	EXPECT_GE(ours_l.points.size(), 2u);
	std::string input = hull_run_json(ours_cube, cube, 1.0, true, 8) + hull_run_json(ours_l, l, 3.0, true, 0);
#ifdef ZARVO_HAS_HACD
	input += hull_run_json(hacd_for_check("HACD cube", cube, 1), cube, 1.0, false, 0);
	input += hull_run_json(hacd_for_check("HACD L", l, 2), l, 3.0, false, 0);
#endif
	std::string output;
	ASSERT_TRUE(run_python(hull_check, input, output));
	EXPECT_NE(output.find("problems 0"), std::string::npos) << output;
	// The listing, ours beside HACD.
	std::printf("%s", output.c_str());
}
