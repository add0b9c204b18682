// Outside checks of the 2D shape resources and the path finder: shapely judges collisions,
// hit tests and the legs of paths, scipy's qhull the hulls, networkx the path lengths.

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/polygon_path_finder.h"
#include "tests/core/python_runner.h"
#include "tests/scene/resources/shape_2d_test_support.h"

namespace {

// p_modules is pasted into one import statement, so a list such as "shapely, networkx" passes only
// when both import. The answer is the exit status of that short Python run. The names stand inside
// single quotes for the shell, so they must contain none.
bool python_has(const char *p_modules) {
	if (!python_available()) {
		return false;
	}
	const std::string command = std::string(python_path()) + " -c 'import " + p_modules + "' 2>/dev/null";
	return system(command.c_str()) == 0;
}

std::string num(double p_value) {
	char buffer[64];
	// Nine significant digits are enough to tell any two different floats apart. path_check relies
	// on this when it compares a path's first and last points with the requested ends without a
	// tolerance.
	snprintf(buffer, sizeof(buffer), "%.9g", p_value);
	return buffer;
}

// An empty vector becomes "[]", which Python treats as false; path_check uses that to recognise a
// route that was not found.
std::string points_json(const Vector<Vector2> &p_points) {
	std::string s = "[";
	for (int i = 0; i < p_points.size(); i++) {
		s += std::string(i ? "," : "") + "[" + num(p_points[i].x) + "," + num(p_points[i].y) + "]";
	}
	return s + "]";
}

// A convex polygon: corners on a circle at sorted random angles.
Vector<Vector2> random_convex(std::mt19937 &p_rng, const Vector2 &p_centre, float p_radius) {
	std::uniform_real_distribution<float> angle(0, float(Math_TAU));
	std::uniform_int_distribution<int> count(3, 9);
	std::vector<float> angles(count(p_rng));
	for (float &a : angles) {
		a = angle(p_rng);
	}
	// Sorted angles make the corners follow the circle in one direction. Unsorted ones could join
	// up into a polygon whose sides cross, which is not convex.
	std::sort(angles.begin(), angles.end());
	Vector<Vector2> points;
	for (float a : angles) {
		points.push_back(p_centre + Vector2(std::cos(a), std::sin(a)) * p_radius);
	}
	return points;
}

class Shape2DOutsideTest : public Shape2DFixture {};

// A pair is judged only when shrinking or growing both shapes by EPS gives the same answer, and a
// point only when it is at least EPS from the outline. The first output line reads "compared 1 1"
// when more than 500 cases of each kind were judged. Up to five disagreeing inputs follow it, so
// one mismatch is enough to fail the test.
const char *const shapely_shapes = R"PY(
import json, sys
from shapely.geometry import Polygon, Point
EPS = 1e-3
bad = []
compared = [0, 0]
for line in sys.stdin:
    c = json.loads(line)
    a = Polygon(c['a'])
    if c['k'] == 'collide':
        b = Polygon(c['b'])
        # Only pairs clearly apart or clearly overlapping.
        if a.buffer(-EPS).intersects(b.buffer(-EPS)) != a.buffer(EPS).intersects(b.buffer(EPS)):
            continue
        compared[0] += 1
        if a.intersects(b) != c['got']:
            bad.append(line)
    else:
        p = Point(c['p'])
        if a.exterior.distance(p) < EPS:
            continue
        compared[1] += 1
        if a.contains(p) != c['got']:
            bad.append(line)
print('compared %d %d' % (compared[0] > 500, compared[1] > 500))
for b in bad[:5]:
    print(b.strip())
)PY";

TEST_F(Shape2DOutsideTest, ConvexCollideAndHitTestAgreeWithShapely) {
	if (!python_has("shapely")) {
		GTEST_SKIP() << "python3-shapely is not installed";
	}
	std::mt19937 rng(90);
	std::uniform_real_distribution<float> coord(0, 60);
	std::uniform_real_distribution<float> radius(3, 20);
	Ref<ConvexPolygonShape2D> a = make<ConvexPolygonShape2D>();
	Ref<ConvexPolygonShape2D> b = make<ConvexPolygonShape2D>();
	std::string input;
	for (int i = 0; i < 1000; i++) {
		a->set_points(random_convex(rng, Vector2(coord(rng), coord(rng)), radius(rng)));
		b->set_points(random_convex(rng, Vector2(coord(rng), coord(rng)), radius(rng)));
		const bool got = a->collide(Transform2D(), b, Transform2D());
		input += "{\"k\":\"collide\",\"a\":" + points_json(a->get_points()) + ",\"b\":" + points_json(b->get_points()) +
				",\"got\":" + (got ? "true" : "false") + "}\n";
		const Vector2 p(coord(rng), coord(rng));
		input += "{\"k\":\"hit\",\"a\":" + points_json(a->get_points()) + ",\"p\":[" + num(p.x) + "," + num(p.y) +
				"],\"got\":" + (a->edit_hit_test(p, 0) ? "true" : "false") + "}\n";
	}
	std::string output;
	ASSERT_TRUE(run_python(shapely_shapes, input, output));
	EXPECT_EQ(output, "compared 1 1\n");
}

// Both hulls are brought to one form before an exact comparison: qhull's vertices are rotated to
// begin at the smallest x, then smallest y, and the shape's list must start there too and repeat
// its first point at the end. A cloud whose hull has 4 corners must therefore come back as 5
// points.
const char *const qhull_hulls = R"PY(
import json, sys
import numpy as np
from scipy.spatial import ConvexHull
bad = 0
for line in sys.stdin:
    c = json.loads(line)
    pts = np.array(c['cloud'], dtype=np.float64)
    hull = ConvexHull(pts)
    verts = [tuple(pts[v]) for v in hull.vertices]  # counter-clockwise
    start = verts.index(min(verts))
    want = verts[start:] + verts[:start]
    got = [tuple(p) for p in c['got']]
    if got[-1] != got[0] or len(got) - 1 != len(want) or any(
            abs(g[0] - w[0]) > 0 or abs(g[1] - w[1]) > 0 for g, w in zip(got[:-1], want)):
        bad += 1
        if bad < 4:
            print(line.strip())
print('bad', bad)
)PY";

TEST_F(Shape2DOutsideTest, PointCloudHullsMatchQhull) {
	if (!python_has("scipy.spatial")) {
		GTEST_SKIP() << "python3-scipy is not installed";
	}
	std::mt19937 rng(1000);
	// Coordinates on a grid of quarters, exact in float and double alike, with few
	// collinear triples left to chance.
	std::uniform_int_distribution<int> coord(-4000, 4000);
	std::uniform_int_distribution<int> size(3, 60);
	Ref<ConvexPolygonShape2D> shape = make<ConvexPolygonShape2D>();
	std::string input;
	for (int i = 0; i < 1000; i++) {
		Vector<Vector2> cloud;
		const int n = size(rng);
		for (int k = 0; k < n; k++) {
			cloud.push_back(Vector2(coord(rng) * 0.25f, coord(rng) * 0.25f));
		}
		shape->set_point_cloud(cloud);
		input += "{\"cloud\":" + points_json(cloud) + ",\"got\":" + points_json(shape->get_points()) + "}\n";
	}
	std::string output;
	ASSERT_TRUE(run_python(qhull_hulls, input, output));
	EXPECT_EQ(output, "bad 0\n");
}

// The region is grown by EPS so that legs running along a wall still count as inside. The length
// is only bounded from below: the graph joins corners and ends that see each other, the two ends
// being its last nodes, and a path shorter than Dijkstra's answer by more than EPS is an error,
// while a longer one is accepted.
const char *const path_check = R"PY(
import json, math, sys
import networkx as nx
from shapely.geometry import Polygon, LineString, Point
EPS = 1e-3
bad = []
found = 0
for line in sys.stdin:
    c = json.loads(line)
    region = Polygon(c['outer'], [c['hole']] if c['hole'] else [])
    grown = region.buffer(EPS)
    path = c['path']
    if not path:
        bad.append('no path: ' + line.strip())
        continue
    found += 1
    if path[0] != c['from'] or path[-1] != c['to']:
        bad.append('ends: ' + line.strip())
    length = 0.0
    for p, q in zip(path, path[1:]):
        if not grown.covers(LineString([p, q])):
            bad.append('leg outside: %s %s %s' % (p, q, line.strip()))
        length += math.dist(p, q)
    # The shortest route through the same corners.
    nodes = [tuple(p) for p in c['outer'] + (c['hole'] or [])] + [tuple(c['from']), tuple(c['to'])]
    g = nx.Graph()
    for i in range(len(nodes)):
        for j in range(i + 1, len(nodes)):
            if nodes[i] != nodes[j] and grown.covers(LineString([nodes[i], nodes[j]])):
                g.add_edge(i, j, weight=math.dist(nodes[i], nodes[j]))
    best = nx.dijkstra_path_length(g, len(nodes) - 2, len(nodes) - 1)
    if length < best - EPS:
        bad.append('shorter than shortest %f %f: %s' % (length, best, line.strip()))
print('found', found > 150)
for b in bad[:5]:
    print(b)
)PY";

TEST(PolygonPathFinderOutsideTest, PathsStayInsideAndAreNoShorterThanTheShortest) {
	if (!python_has("shapely, networkx")) {
		GTEST_SKIP() << "python3-shapely or python3-networkx is not installed";
	}
	std::mt19937 rng(131);
	std::uniform_real_distribution<float> unit(0, 1);
	std::string input;
	for (int c = 0; c < 200; c++) {
		// A star-shaped outline around the origin, and, half of the time, a square hole
		// well inside its smallest radius.
		const int n = 6 + int(unit(rng) * 14);
		Vector<Vector2> points;
		Vector<int> connections;
		for (int i = 0; i < n; i++) {
			// Corner i stays between 0.2 and 0.8 of its own sector, so the angles rise with i.
			// With n = 6 a sector is 60 degrees: corner 0 falls between 12 and 48 degrees, corner
			// 1 between 72 and 108.
			const float a = float(Math_TAU) * (i + 0.2f + unit(rng) * 0.6f) / n;
			const float r = std::round(12 + unit(rng) * 30);
			points.push_back(Vector2(std::round(std::cos(a) * r), std::round(std::sin(a) * r)));
			connections.push_back(i);
			connections.push_back((i + 1) % n);
		}
		const bool with_hole = c % 2;
		Vector<Vector2> hole;
		if (with_hole) {
			hole.push_back(Vector2(-3, -3));
			hole.push_back(Vector2(3, -3));
			hole.push_back(Vector2(3, 3));
			hole.push_back(Vector2(-3, 3));
			for (int i = 0; i < 4; i++) {
				points.push_back(hole[i]);
				// The hole is a second closed ring whose indices start after the outline. For n =
				// 6 its pairs are 6-7, 7-8, 8-9 and 9-6.
				connections.push_back(n + i);
				connections.push_back(n + (i + 1) % 4);
			}
		}
		Vector<Vector2> outer;
		for (int i = 0; i < n; i++) {
			outer.push_back(points[i]);
		}
		Ref<PolygonPathFinder> f;
		f.create_new();
		f->setup(points, connections);
		// Ends drawn until both are inside.
		Vector2 ends[2];
		for (Vector2 &e : ends) {
			// A radius of 4 to 12 can miss on both sides: the hole's corners lie 4.24 from the
			// origin, and with n = 6 two neighbouring corners at radius 12 may be 96 degrees
			// apart, which brings the side between them to about 8. Such points are drawn again.
			do {
				const float a = unit(rng) * float(Math_TAU);
				const float r = 4 + unit(rng) * 8;
				e = Vector2(std::cos(a) * r, std::sin(a) * r);
			} while (!f->is_point_inside(e));
		}
		const Vector<Vector2> path = f->find_path(ends[0], ends[1]);
		input += "{\"outer\":" + points_json(outer) + ",\"hole\":" + (with_hole ? points_json(hole) : "null") +
				",\"from\":[" + num(ends[0].x) + "," + num(ends[0].y) + "],\"to\":[" + num(ends[1].x) + "," +
				num(ends[1].y) + "],\"path\":" + points_json(path) + "}\n";
	}
	std::string output;
	ASSERT_TRUE(run_python(path_check, input, output));
	EXPECT_EQ(output, "found True\n");
}

} // namespace
