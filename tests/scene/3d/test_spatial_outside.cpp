// Outside checks of the 3D node arithmetic: numpy, in 32-bit floats, recomposes the
// Euler rotations and decompositions, the world-space boxes of turned boxes, and the
// vertex stream of a small sphere.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "scene/3d/immediate_geometry.h"
#include "scene/3d/spatial.h"
#include "tests/core/python_runner.h"
#include "tests/scene/3d/spatial_test_support.h"

namespace {

// Feeds random rotations, turned boxes and one sphere through the node classes and lets a separate
// Python process judge the results. The C++ side writes one JSON object per line into a single
// string, with the kind in "k", so that the script can read stdin line by line. The script counts
// mismatches per kind and prints one summary line, which the test compares with all zeros. Without
// Python or numpy the test is skipped, not failed.
bool have_numpy() {
	if (!python_available()) {
		return false;
	}
	const std::string command = std::string(python_path()) + " -c 'import numpy' 2>/dev/null";
	return system(command.c_str()) == 0;
}

// Nine significant digits bring a 32-bit float back exactly, so numpy works on the same values as
// the engine and rounding in the text adds no error.
std::string num(double p_value) {
	char buffer[64];
	snprintf(buffer, sizeof(buffer), "%.9g", p_value);
	return buffer;
}

std::string vec(const Vector3 &p_v) {
	return "[" + num(p_v.x) + "," + num(p_v.y) + "," + num(p_v.z) + "]";
}

// Writes the basis row by row, so element [i][j] has the same indices in the numpy array and the
// script needs no transpose to compare it.
std::string rows(const Basis &p_b) {
	return "[" + vec(Vector3(p_b[0][0], p_b[0][1], p_b[0][2])) + "," + vec(Vector3(p_b[1][0], p_b[1][1], p_b[1][2])) +
			"," + vec(Vector3(p_b[2][0], p_b[2][1], p_b[2][2])) + "]";
}

// compose() applies Z first, then X, then Y to a column vector. Box corners are stored as rows,
// hence the multiplication by b.T. The box tolerance grows with the coordinates: at a largest
// value of 99 it is 1e-4 * 100 = 0.01. The sphere branch checks the order of the vertices as well
// as their positions, and can count twice, once for the stream and once for the bounds.
const char *const checks = R"PY(
import json, sys
import numpy as np
f = np.float32
def rx(a):
    c, s = np.cos(f(a)), np.sin(f(a))
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]], dtype=f)
def ry(a):
    c, s = np.cos(f(a)), np.sin(f(a))
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]], dtype=f)
def rz(a):
    c, s = np.cos(f(a)), np.sin(f(a))
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]], dtype=f)
def compose(e):
    return ry(e[1]) @ rx(e[0]) @ rz(e[2])
bad = {'compose': 0, 'decompose': 0, 'aabb': 0, 'sphere': 0}
for line in sys.stdin:
    c = json.loads(line)
    if c['k'] == 'euler':
        want = compose(c['euler'])
        if np.abs(want - np.array(c['basis'], dtype=f)).max() > 2e-6:
            bad['compose'] += 1
        # The decomposed angles must rebuild the same rotation.
        if np.abs(compose(c['back']) - np.array(c['basis'], dtype=f)).max() > 2e-5:
            bad['decompose'] += 1
    elif c['k'] == 'aabb':
        b = np.array(c['basis'], dtype=f)
        o = np.array(c['origin'], dtype=f)
        lo = np.array(c['pos'], dtype=f)
        hi = lo + np.array(c['size'], dtype=f)
        corners = np.array([[x, y, z] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])], dtype=f)
        mapped = corners @ b.T + o
        want_lo = mapped.min(axis=0)
        want_hi = mapped.max(axis=0)
        got_lo = np.array(c['got_pos'], dtype=f)
        got_hi = got_lo + np.array(c['got_size'], dtype=f)
        tol = 1e-4 * (1 + np.abs(mapped).max())
        if np.abs(want_lo - got_lo).max() > tol or np.abs(want_hi - got_hi).max() > tol:
            bad['aabb'] += 1
    else:
        lats, lons, r = 2, 3, 1.0
        want = []
        for i in range(1, lats + 1):
            lat0 = np.pi * ((i - 1) / lats - 0.5); z0, r0 = np.sin(lat0), np.cos(lat0)
            lat1 = np.pi * (i / lats - 0.5); z1, r1 = np.sin(lat1), np.cos(lat1)
            for j in range(lons, 0, -1):
                lng0 = 2 * np.pi * (j - 1) / lons; x0, y0 = np.cos(lng0), np.sin(lng0)
                lng1 = 2 * np.pi * j / lons; x1, y1 = np.cos(lng1), np.sin(lng1)
                p = [(x1 * r0, z0, y1 * r0), (x1 * r1, z1, y1 * r1), (x0 * r1, z1, y0 * r1), (x0 * r0, z0, y0 * r0)]
                for k in (0, 1, 2, 2, 3, 0):
                    want.append(np.array(p[k], dtype=f) * f(r))
        want = np.array(want, dtype=f)
        got = np.array(c['vertices'], dtype=f)
        lo = want.min(axis=0); hi = want.max(axis=0)
        if got.shape != want.shape or np.abs(got - want).max() > 1e-6:
            bad['sphere'] += 1
        if np.abs(np.array(c['pos'], dtype=f) - lo).max() > 1e-6 or np.abs(np.array(c['size'], dtype=f) - (hi - lo)).max() > 1e-6:
            bad['sphere'] += 1
print(' '.join('%s %d' % (k, bad[k]) for k in sorted(bad)))
)PY";

class SpatialOutsideTest : public SpatialNodeFixture {};

TEST_F(SpatialOutsideTest, NumpyAgreesWithTheArithmetic) {
	if (!have_numpy()) {
		GTEST_SKIP() << "python3-numpy is not installed";
	}
	// The fixed seed repeats the same cases on every run of one build.
	std::mt19937 rng(119);
	std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
	std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
	std::uniform_real_distribution<float> extent(0.0f, 20.0f);
	std::string input;
	Spatial *s = make<Spatial>("s");
	for (int i = 0; i < 10000; i++) {
		// Pitch kept off the poles, where the angles are not unique.
		const Vector3 e(angle(rng) * 0.5f, angle(rng), angle(rng));
		s->set_scale(Vector3(1, 1, 1)); // not the one read back from the last basis
		s->set_rotation(e);
		const Basis b = s->get_transform().basis;
		// Handing the matrix back makes the node derive its angles from it, so get_rotation()
		// below tests the decomposition and not the stored input.
		s->set_transform(Transform(b, Vector3()));
		input += "{\"k\":\"euler\",\"euler\":" + vec(e) + ",\"basis\":" + rows(b) + ",\"back\":" + vec(s->get_rotation()) +
				"}\n";
	}
	free_object(s);

	ImmediateGeometry *im = make<ImmediateGeometry>("im", root);
	for (int i = 0; i < 1000; i++) {
		im->clear();
		const Vector3 lo(coord(rng), coord(rng), coord(rng));
		// The extents are not negative, so lo and hi are opposite corners and two vertices fix the
		// box.
		const Vector3 hi = lo + Vector3(extent(rng), extent(rng), extent(rng));
		im->add_vertex(lo);
		im->add_vertex(hi);
		im->set_rotation(Vector3(angle(rng), angle(rng), angle(rng)));
		// The added 0.1 keeps each scale factor above zero.
		im->set_scale(Vector3(extent(rng) + 0.1f, extent(rng) + 0.1f, extent(rng) + 0.1f));
		im->set_translation(Vector3(coord(rng), coord(rng), coord(rng)));
		const Transform t = im->get_global_transform();
		const AABB box = im->get_aabb();
		const AABB got = im->get_transformed_aabb();
		input += "{\"k\":\"aabb\",\"basis\":" + rows(t.basis) + ",\"origin\":" + vec(t.origin) + ",\"pos\":" +
				vec(box.position) + ",\"size\":" + vec(box.size) + ",\"got_pos\":" + vec(got.position) +
				",\"got_size\":" + vec(got.size) + "}\n";
	}

	im->clear();
	// The recorded stream is emptied too, so that it holds nothing but the sphere.
	vs->vertices.clear();
	// Two rings of three segments with six vertices each give 36 vertices. The bounds start at
	// (-0.5, -1, -0.866) and measure (1.5, 2, 1.732).
	im->add_sphere(2, 3, 1.0f);
	std::string vertices;
	for (const Vector3 &v : vs->vertices) {
		vertices += std::string(vertices.empty() ? "" : ",") + vec(v);
	}
	input += "{\"k\":\"sphere\",\"vertices\":[" + vertices + "],\"pos\":" + vec(im->get_aabb().position) +
			",\"size\":" + vec(im->get_aabb().size) + "}\n";
	root->remove_child(im);
	free_object(im);

	std::string output;
	ASSERT_TRUE(run_python(checks, input, output));
	// The script sorts the names, so the order here is alphabetical.
	EXPECT_EQ(output, "aabb 0 compose 0 decompose 0 sphere 0\n");
}

} // namespace
