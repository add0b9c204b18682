#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/core/python_runner.h"

namespace {

// shapely judges the rectangle, capsule and polygon pairs on random placements. A shape is
// a convex core (a rectangle or polygon placed by any affine map, a capsule's segment under
// a rotation and a uniform scale) grown by a radius; a mover is the hull of its core at
// both ends of its motion. The distance between the two cores less the radii and the
// margins decides: below 0 they collide. Two grown rectangles are tested on the corners
// facing each other's origin rather than on the nearest pair, so for them only a collision
// that shapely sees must be found; the others it finds are counted. For pairs without a
// radius at rest the deepest contact is the penetration depth. Cases within EPS of the
// boundary are skipped.
const char *const sat_rows_shapely_check = R"PY(
import json, sys
from shapely.geometry import Point, MultiPoint

EPS = 1e-3

def core(s):
    if s['t'] == 'rect':
        hx, hy = s['he']
        return [(-hx, -hy), (hx, -hy), (hx, hy), (-hx, hy)], 0.0
    if s['t'] == 'capsule':
        return [(0.0, -s['h'] / 2), (0.0, s['h'] / 2)], s['r']
    return [tuple(p) for p in s['pts']], 0.0

def placed(s, xf, m):
    xx, xy, yx, yy, ox, oy = xf
    pts, r = core(s)
    w = [(xx * x + yx * y + ox, xy * x + yy * y + oy) for x, y in pts]
    w += [(x + m[0], y + m[1]) for x, y in w]
    return w, r * s.get('k', 1.0)

problems = checked = depths = nodepth = extra = 0
for line in sys.stdin:
    c = json.loads(line)
    pa, ra = placed(c['A'], c['xfA'], c['mA'])
    pb, rb = placed(c['B'], c['xfB'], c['mB'])
    dist = MultiPoint(pa).convex_hull.distance(MultiPoint(pb).convex_hull)
    pen = 0.0
    if dist == 0:
        diff = MultiPoint([(x - u, y - v) for x, y in pa for u, v in pb]).convex_hull
        if diff.geom_type == 'Polygon':
            pen = diff.exterior.distance(Point(0, 0))
    gap = dist - pen - ra - rb - c['margin']
    if abs(gap) < EPS:
        continue
    checked += 1
    want = gap < 0
    if want != c['got']:
        if c['one_way'] and c['got']:
            extra += 1
            continue
        problems += 1
        print('mismatch', json.dumps(c), 'gap', gap)
        continue
    if want and ra == 0 and rb == 0 and c['plain']:
        if c['depth'] < 0:
            nodepth += 1
            continue
        depths += 1
        if abs(pen - c['depth']) > 1e-4 * max(1.0, pen):
            problems += 1
            print('depth', json.dumps(c), 'want', pen)
print('checked', checked, 'depths', depths, 'without contacts', nodepth, 'extra', extra)
print('problems', problems)
)PY";

std::string num(real_t p_v) {
	char buf[64];
	snprintf(buf, sizeof(buf), "%.9g", double(p_v));
	return buf;
}

std::string vec(const Vector2 &p_v) {
	return "[" + num(p_v.x) + "," + num(p_v.y) + "]";
}

struct SatRowsShapelyGenerator {
	std::mt19937 rng;
	explicit SatRowsShapelyGenerator(unsigned p_seed) :
			rng(p_seed) {}
	real_t uniform(real_t p_lo, real_t p_hi) { return std::uniform_real_distribution<real_t>(p_lo, p_hi)(rng); }
	int pick(int p_n) { return std::uniform_int_distribution<int>(0, p_n - 1)(rng); }

	// 0 a rectangle, 1 a capsule, 2 a convex polygon of 1 to 8 points.
	std::unique_ptr<Shape2DSW> shape(int p_kind, Transform2D &r_xf, std::string &r_json) {
		r_xf = Transform2D(uniform(-3.14159f, 3.14159f), Vector2(uniform(-2, 2), uniform(-2, 2)));
		if (p_kind == 1) {
			real_t k = pick(2) ? 1 : uniform(0.5, 2);
			r_xf.elements[0] *= k;
			r_xf.elements[1] *= k;
			real_t r = uniform(0.1, 1), h = uniform(0, 2);
			auto s = std::make_unique<CapsuleShape2DSW>();
			s->set_data(Vector2(r, h));
			r_json = "{\"t\":\"capsule\",\"r\":" + num(r) + ",\"h\":" + num(h) + ",\"k\":" + num(k) + "}";
			return s;
		}
		// Polygons take any affine map: scaled apart along the axes, and now and then skewed.
		if (pick(2)) {
			r_xf.elements[0] *= uniform(0.5, 2);
			r_xf.elements[1] *= uniform(0.5, 2);
			if (pick(3) == 0) {
				r_xf.elements[1] += r_xf.elements[0] * uniform(-0.8, 0.8);
			}
		}
		if (p_kind == 0) {
			Vector2 he(uniform(0.1, 1.5), uniform(0.1, 1.5));
			auto s = std::make_unique<RectangleShape2DSW>();
			s->set_data(he);
			r_json = "{\"t\":\"rect\",\"he\":" + vec(he) + "}";
			return s;
		}
		int n = 1 + pick(8);
		std::vector<real_t> angles;
		for (int i = 0; i < n; i++) {
			angles.push_back(uniform(0, 6.2831f));
		}
		std::sort(angles.begin(), angles.end());
		real_t r = uniform(0.3, 1.5);
		PoolVector<Vector2> pts;
		r_json = "{\"t\":\"poly\",\"pts\":[";
		for (int i = 0; i < n; i++) {
			Vector2 p(r * std::cos(angles[i]), r * std::sin(angles[i]));
			pts.push_back(p);
			r_json += std::string(i ? "," : "") + vec(p);
		}
		r_json += "]}";
		auto s = std::make_unique<ConvexPolygonShape2DSW>();
		s->set_data(pts);
		return s;
	}
};

struct SatRowsShapelyDepth {
	std::vector<Vector2> gaps;
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		static_cast<SatRowsShapelyDepth *>(p_userdata)->gaps.push_back(p_a - p_b);
	}
	real_t depth(const Vector2 &p_normal) const {
		real_t d = -1;
		for (const Vector2 &g : gaps) {
			d = MAX(d, Math::abs(g.dot(p_normal)));
		}
		return d;
	}
};

TEST(SatRowsShapely2D, RandomPairsAgreeWithShapely) {
	if (!python_available()) {
		GTEST_SKIP() << "/usr/bin/python3 is not installed";
	}
	std::string probe;
	if (!run_python("import shapely\nprint('ok')\n", "", probe) || probe.find("ok") == std::string::npos) {
		GTEST_SKIP() << "python3-shapely is not installed";
	}

	// The six pairs of these rows, by the kinds of the generator.
	const int pairs[6][2] = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 1 }, { 1, 2 }, { 2, 2 } };
	SatRowsShapelyGenerator gen(5812);
	std::string input;
	for (int i = 0; i < 6000; i++) {
		const int *pair = pairs[i % 6];
		std::string ja, jb;
		Transform2D xa, xb;
		std::unique_ptr<Shape2DSW> a = gen.shape(pair[0], xa, ja);
		std::unique_ptr<Shape2DSW> b = gen.shape(pair[1], xb, jb);
		int kind = gen.pick(5); // at rest, A moves, B moves, margins, margins and both move
		Vector2 ma = kind == 1 || kind == 4 ? Vector2(gen.uniform(-4, 4), gen.uniform(-4, 4)) : Vector2();
		Vector2 mb = kind == 2 || kind == 4 ? Vector2(gen.uniform(-4, 4), gen.uniform(-4, 4)) : Vector2();
		real_t margin_a = kind >= 3 ? gen.uniform(0, 0.5) : 0, margin_b = kind >= 3 ? gen.uniform(0, 0.5) : 0;
		bool swap = gen.pick(2);
		bool got = swap ? sat_2d_calculate_penetration(b.get(), xb, mb, a.get(), xa, ma, nullptr, nullptr, false, nullptr,
								  margin_b, margin_a)
						: sat_2d_calculate_penetration(a.get(), xa, ma, b.get(), xb, mb, nullptr, nullptr, false, nullptr,
								  margin_a, margin_b);
		real_t depth = -1;
		if (kind == 0) {
			SatRowsShapelyDepth rec;
			ContactCollector2D collector;
			collector.callback = SatRowsShapelyDepth::callback;
			collector.userdata = &rec;
			sat_2d_get_collision_func(0, a->get_type(), b->get_type())(a.get(), xa, b.get(), xb, &collector, ma, mb, 0, 0);
			EXPECT_EQ(collector.collided, got);
			depth = rec.depth(collector.normal);
		}
		auto xf = [](const Transform2D &p_xf) {
			return "[" + num(p_xf.elements[0].x) + "," + num(p_xf.elements[0].y) + "," + num(p_xf.elements[1].x) + "," +
					num(p_xf.elements[1].y) + "," + num(p_xf.elements[2].x) + "," + num(p_xf.elements[2].y) + "]";
		};
		bool one_way = pair[0] == 0 && pair[1] == 0 && kind >= 3;
		input += "{\"A\":" + ja + ",\"B\":" + jb + ",\"xfA\":" + xf(xa) + ",\"xfB\":" + xf(xb) + ",\"mA\":" + vec(ma) +
				",\"mB\":" + vec(mb) + ",\"margin\":" + num(margin_a + margin_b) + ",\"got\":" + (got ? "true" : "false") +
				",\"plain\":" + (kind == 0 ? "true" : "false") + ",\"one_way\":" + (one_way ? "true" : "false") +
				",\"depth\":" + num(depth) + "}\n";
	}

	std::string output;
	ASSERT_TRUE(run_python(sat_rows_shapely_check, input, output));
	EXPECT_NE(output.find("problems 0"), std::string::npos) << output.substr(0, 4000);
	int checked = 0, depths = 0, nodepth = 0, extra = 0;
	sscanf(output.c_str() + output.rfind("checked"), "checked %d depths %d without contacts %d extra %d", &checked, &depths,
			&nodepth, &extra);
	EXPECT_GT(checked, 5000) << output.substr(0, 2000);
	EXPECT_GT(depths, 200) << output.substr(0, 2000);
	printf("shapely: %d checked, %d depths, %d without contacts, %d grown rectangles taken for touching\n", checked, depths,
			nodepth, extra);
}

} // namespace
