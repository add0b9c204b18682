/*
 * Cross-checks the yes-or-no answer and the contact depth of the 2D separating-axis solver against
 * an independent geometry library. A seeded generator builds each shape together with a JSON
 * description of it, and the solver runs on the shape while the description goes into one text
 * input. That input is piped once through the embedded Python script, which recomputes every pair
 * and prints a problem count and how many pairs it could judge. The shape and its JSON must stay
 * in step, since the script sees nothing else of the pair.
 */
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

// shapely judges a row on random pairs, rotated and uniformly scaled. Each shape is a
// convex core grown by a radius, so the distance between the two (swept) cores less the
// radii is exact: plain overlap is a distance of at most 0, margins allow their sum, a
// mover is the hull of its core at both ends. At rest the deepest contact is the
// penetration depth: the radii less that distance, plus, for overlapping cores, the
// distance from the origin to the boundary of the cores' Minkowski difference (checked
// where neither shape has a radius, or the first is a circle). Cases within EPS of the
// boundary are skipped.
const char *const sat_shapely_check = R"PY(
import json, math, sys
from shapely.geometry import Point, MultiPoint, Polygon

EPS = 1e-3

def core(s):
    t = s['t']
    if t == 'segment':
        return [tuple(s['a']), tuple(s['b'])], 0.0
    if t == 'circle':
        return [(0.0, 0.0)], s['r']
    if t == 'rect':
        hx, hy = s['he']
        return [(-hx, -hy), (hx, -hy), (hx, hy), (-hx, hy)], 0.0
    if t == 'capsule':
        return [(0.0, -s['h'] / 2), (0.0, s['h'] / 2)], s['r']
    return [tuple(p) for p in s['pts']], 0.0

def placed(s, xf, m):
    ox, oy, a, k = xf
    c, sn = math.cos(a), math.sin(a)
    pts, r = core(s)
    w = [(k * (c * x - sn * y) + ox, k * (sn * x + c * y) + oy) for x, y in pts]
    w += [(x + m[0], y + m[1]) for x, y in w]
    return w, r * k

problems = 0
checked = 0
depths = 0
nodepth = 0
for line in sys.stdin:
    c = json.loads(line)
    pa, ra = placed(c['A'], c['xfA'], c['mA'])
    pb, rb = placed(c['B'], c['xfB'], c['mB'])
    ha = MultiPoint(pa).convex_hull
    hb = MultiPoint(pb).convex_hull
    dist = ha.distance(hb)
    pen = 0.0
    if dist == 0:
        # Overlapping cores: how deep, from the boundary of their Minkowski difference.
        diff = MultiPoint([(x - u, y - v) for x, y in pa for u, v in pb]).convex_hull
        if diff.geom_type == 'Polygon':
            pen = diff.exterior.distance(Point(0, 0))
    gap = dist - pen - ra - rb - c['margin']
    if abs(gap) < EPS:
        continue
    checked += 1
    want = gap < 0
    if want != c['got']:
        problems += 1
        print('mismatch', json.dumps(c), 'gap', gap)
        continue
    # A circle hands over one point, so its contact carries the depth whatever the radii.
    if want and c['plain'] and (ra == 0 and rb == 0 or c['A']['t'] == 'circle'):
        if c['depth'] < 0:
            nodepth += 1
            continue
        d = pen + ra + rb - dist
        depths += 1
        if abs(d - c['depth']) > 1e-4 * max(1.0, d):
            problems += 1
            print('depth', json.dumps(c), 'want', d)
print('checked', checked, 'depths', depths, 'without contacts', nodepth)
print('problems', problems)
)PY";

// Nine significant digits are enough for a single-precision value to survive the trip through text
// unchanged, so both sides work on the same numbers.
std::string num(real_t p_v) {
	char buf[64];
	snprintf(buf, sizeof(buf), "%.9g", double(p_v));
	return buf;
}

std::string vec(const Vector2 &p_v) {
	return "[" + num(p_v.x) + "," + num(p_v.y) + "]";
}

// All draws share one engine, so adding, removing or reordering a draw changes every pair that
// follows it.
struct SatShapelyGenerator {
	std::mt19937 rng;
	explicit SatShapelyGenerator(unsigned p_seed) :
			rng(p_seed) {}
	real_t uniform(real_t p_lo, real_t p_hi) { return std::uniform_real_distribution<real_t>(p_lo, p_hi)(rng); }
	int pick(int p_n) { return std::uniform_int_distribution<int>(0, p_n - 1)(rng); }
	Vector2 point(real_t p_r) { return Vector2(uniform(-p_r, p_r), uniform(-p_r, p_r)); }

	// Returns the shape and overwrites r_json with the same data under the keys that core() in the
	// script reads. Kinds run from 0 to 4, and anything above 3 makes a polygon.
	std::unique_ptr<Shape2DSW> shape(int p_kind, std::string &r_json) {
		switch (p_kind) {
			case 0: {
				Vector2 a = point(2), b = point(2);
				auto s = std::make_unique<SegmentShape2DSW>();
				// The Rect2 only carries two points here: its size slot holds the second endpoint,
				// not an extent.
				s->set_data(Rect2(a, b));
				r_json = "{\"t\":\"segment\",\"a\":" + vec(a) + ",\"b\":" + vec(b) + "}";
				return s;
			}
			case 1: {
				real_t r = uniform(0.1, 1.5);
				auto s = std::make_unique<CircleShape2DSW>();
				s->set_data(r);
				r_json = "{\"t\":\"circle\",\"r\":" + num(r) + "}";
				return s;
			}
			case 2: {
				Vector2 he(uniform(0.1, 1.5), uniform(0.1, 1.5));
				auto s = std::make_unique<RectangleShape2DSW>();
				s->set_data(he);
				r_json = "{\"t\":\"rect\",\"he\":" + vec(he) + "}";
				return s;
			}
			case 3: {
				// h is the length of the core segment without the round ends, as the script
				// rebuilds it: r 0.5 and h 2 stand 3 tall in all. An h near 0 makes it almost a
				// circle.
				real_t r = uniform(0.1, 1), h = uniform(0, 2);
				auto s = std::make_unique<CapsuleShape2DSW>();
				s->set_data(Vector2(r, h));
				r_json = "{\"t\":\"capsule\",\"r\":" + num(r) + ",\"h\":" + num(h) + "}";
				return s;
			}
			default: {
				// A convex outline: points on a circle in angle order.
				int n = 3 + pick(6);
				std::vector<real_t> angles;
				for (int i = 0; i < n; i++) {
					angles.push_back(uniform(0, 6.2831f));
				}
				// Sorting makes the points run once around the circle, so the outline is convex
				// and does not cross itself; unsorted angles could give a star.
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
		}
	}
};

// The deepest contact along the normal the routine chose is its least penetration.
struct SatShapelyDepth {
	std::vector<Vector2> gaps;
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		static_cast<SatShapelyDepth *>(p_userdata)->gaps.push_back(p_a - p_b);
	}
	// Gives -1 when no contact was recorded, which the script counts apart instead of comparing.
	// Otherwise gaps of (0, 0.3) and (0, -0.5) on the normal (0, 1) give 0.5, whichever way the
	// normal points.
	real_t depth(const Vector2 &p_normal) const {
		real_t d = -1;
		for (const Vector2 &g : gaps) {
			d = MAX(d, Math::abs(g.dot(p_normal)));
		}
		return d;
	}
};

// A row's first shape kind against it and every later kind, judged by shapely.
void check_row_with_shapely(unsigned p_seed, int p_kind_a, int p_min_checked, int p_min_depths) {
	// A skip or a failed ASSERT returns from this function only, so the calling tests must do
	// nothing after it.
	if (!python_available()) {
		GTEST_SKIP() << "/usr/bin/python3 is not installed";
	}
	// The shell prints the exit status of the import, so a leading 0 means success; failures such
	// as 1 or 127 start with another digit.
	FILE *probe = popen("/usr/bin/python3 -c 'import shapely' 2>/dev/null; echo $?", "r");
	char status[8] = {};
	if (!probe || !fgets(status, sizeof(status), probe) || status[0] != '0') {
		if (probe) {
			pclose(probe);
		}
		GTEST_SKIP() << "python3-shapely is not installed";
	}
	pclose(probe);

	SatShapelyGenerator gen(p_seed);
	std::string input;
	for (int i = 0; i < 4000; i++) {
		std::string ja, jb;
		std::unique_ptr<Shape2DSW> a = gen.shape(p_kind_a, ja);
		// The partner's kind is never below the first one's: for kind 1, pick(4) gives 0 to 3,
		// hence kinds 1 to 4. Circle against segment is left to the segment row.
		std::unique_ptr<Shape2DSW> b = gen.shape(p_kind_a + gen.pick(5 - p_kind_a), jb);
		real_t angle_a = gen.uniform(-3.14159f, 3.14159f), angle_b = gen.uniform(-3.14159f, 3.14159f);
		real_t scale_a = gen.pick(2) ? 1 : gen.uniform(0.5, 2), scale_b = gen.pick(2) ? 1 : gen.uniform(0.5, 2);
		Transform2D xa(angle_a, gen.point(2)), xb(angle_b, gen.point(2));
		// Both columns take the same factor, so a circle stays a circle and the script can simply
		// multiply the radius by it. The origin is left unscaled.
		xa.elements[0] *= scale_a;
		xa.elements[1] *= scale_a;
		xb.elements[0] *= scale_b;
		xb.elements[1] *= scale_b;
		int kind = gen.pick(4); // at rest, A moves, B moves, margins
		Vector2 ma = kind == 1 ? gen.point(4) : Vector2();
		Vector2 mb = kind == 2 ? gen.point(4) : Vector2();
		real_t margin_a = kind == 3 ? gen.uniform(0, 0.5) : 0, margin_b = kind == 3 ? gen.uniform(0, 0.5) : 0;
		bool swap = gen.pick(2);
		// Motion and margin travel with their shape when the order is swapped. The JSON keeps the
		// A and B order either way, so the answer must not depend on which shape comes first.
		bool got = swap ? sat_2d_calculate_penetration(b.get(), xb, mb, a.get(), xa, ma, nullptr, nullptr, false, nullptr,
								  margin_b, margin_a)
						: sat_2d_calculate_penetration(a.get(), xa, ma, b.get(), xb, mb, nullptr, nullptr, false, nullptr,
								  margin_a, margin_b);
		real_t depth = -1;
		if (kind == 0) {
			SatShapelyDepth rec;
			// The pair function is called directly because the depth needs the normal it leaves in
			// the collector. The order is a then b even if the call above was swapped, so the
			// check on collided also compares the two orders.
			ContactCollector2D collector;
			collector.callback = SatShapelyDepth::callback;
			collector.userdata = &rec;
			sat_2d_get_collision_func(0, a->get_type(), b->get_type())(a.get(), xa, b.get(), xb, &collector, ma, mb, 0, 0);
			EXPECT_EQ(collector.collided, got);
			depth = rec.depth(collector.normal);
		}
		auto xf = [](const Transform2D &p_xf, real_t p_angle, real_t p_scale) {
			return "[" + num(p_xf.get_origin().x) + "," + num(p_xf.get_origin().y) + "," + num(p_angle) + "," + num(p_scale) +
					"]";
		};
		// One object per line, as the script parses its input line by line. Only the sum of the
		// margins matters to the distance, and depth is read only when plain is true.
		input += "{\"A\":" + ja + ",\"B\":" + jb + ",\"xfA\":" + xf(xa, angle_a, scale_a) + ",\"xfB\":" +
				xf(xb, angle_b, scale_b) + ",\"mA\":" + vec(ma) + ",\"mB\":" + vec(mb) + ",\"margin\":" +
				num(margin_a + margin_b) + ",\"got\":" + (got ? "true" : "false") + ",\"plain\":" +
				(kind == 0 ? "true" : "false") + ",\"depth\":" + num(depth) + "}\n";
	}

	std::string output;
	ASSERT_TRUE(run_python(sat_shapely_check, input, output));
	EXPECT_NE(output.find("problems 0"), std::string::npos) << output.substr(0, 4000);
	int checked = 0, depths = 0;
	sscanf(output.c_str() + output.rfind("checked"), "checked %d depths %d", &checked, &depths);
	// Without these floors a run that skipped nearly every pair would pass. Of 4000 pairs more
	// than p_min_checked must lie clear of the boundary.
	EXPECT_GT(checked, p_min_checked) << output.substr(0, 2000);
	EXPECT_GT(depths, p_min_depths) << output.substr(0, 2000);
}

TEST(SatSegmentRow2DShapely, RandomPairsAgreeWithShapely) {
	check_row_with_shapely(561228, 0, 3400, 100);
}

// A circle's core is its centre.
TEST(SatCircleRow2DShapely, RandomPairsAgreeWithShapely) {
	// The depth floor is higher than the segment row's because the script compares a circle's
	// depth with every partner, but a segment's only with partners that have no radius.
	check_row_with_shapely(570057, 1, 3400, 300);
}

} // namespace
