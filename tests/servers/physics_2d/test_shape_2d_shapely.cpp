/*
 * Random shapes and queries run through the 2D physics shapes and the collision solver, and each
 * answer is written as one JSON line beside the input that produced it. The whole batch then goes
 * to the embedded Python script, which works out the answers again with shapely, prints at most
 * ten disagreements and ends with a line of totals. Generator builds a shape and its JSON text
 * from the same numbers, so both sides judge the same geometry. The "k" field picks the script's
 * branch, so field names and meanings have to change on both sides together.
 */
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/math/geometry.h"
#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/core/python_runner.h"

namespace {

// shapely (python3-shapely) judges random cases away from every boundary: point
// containment, the first hit of a segment, polygon bounds, the concave cull (every
// segment shapely finds meeting the box must be reported), and the solver's answer for
// two convex shapes, placed, moving and grown (the distance between their swept cores
// against their radii and the margin).
const char *const shapely_check = R"PY(
import json, math, sys
from shapely.geometry import Point, Polygon, LineString, MultiPoint, box
from shapely.ops import unary_union

EPS = 1e-3

def place(pts, xf):
    ox, oy, a = xf
    c, s = math.cos(a), math.sin(a)
    return [(c * x - s * y + ox, s * x + c * y + oy) for x, y in pts]

def core(s):
    t = s['t']
    if t == 'rect':
        hx, hy = s['he']
        return [(-hx, -hy), (hx, -hy), (hx, hy), (-hx, hy)], 0.0
    if t == 'circle':
        return [(0.0, 0.0)], s['r']
    if t == 'capsule':
        return [(0.0, -s['h'] / 2), (0.0, s['h'] / 2)], s['r']
    if t == 'segment':
        return [tuple(s['a']), tuple(s['b'])], 0.0
    return [tuple(p) for p in s['pts']], 0.0

def solid(s, fine=False):
    pts, r = core(s)
    g = MultiPoint(pts).convex_hull
    if r > 0:
        g = g.buffer(r, resolution=256 if fine else 64)
    return g

def boundary_distance(s, p):
    pts, r = core(s)
    g = MultiPoint(pts).convex_hull
    if r > 0:
        return abs(g.distance(p) - r)
    if s['t'] in ('rect', 'poly'):
        return Polygon(pts).exterior.distance(p)
    return g.distance(p)

problems = []
checked = 0
for line in sys.stdin:
    c = json.loads(line)
    k = c['k']
    if k == 'contains':
        p = Point(c['p'])
        if boundary_distance(c['shape'], p) < EPS:
            continue
        want = solid(c['shape']).contains(p)
        if want != c['got']:
            problems.append('contains %r' % c)
        checked += 1
    elif k == 'segment':
        s = c['shape']
        a, b = Point(c['a']), Point(c['b'])
        seg = LineString([c['a'], c['b']])
        if s['t'] == 'segs':
            outline = unary_union([LineString([q[:2], q[2:]]) for q in s['segs']])
            verts = [Point(q[:2]) for q in s['segs']] + [Point(q[2:]) for q in s['segs']]
        else:
            g = solid(s, True)
            if g.contains(a) or boundary_distance(s, a) < EPS or boundary_distance(s, b) < EPS:
                continue
            outline = g.exterior
            verts = [Point(q) for q in core(s)[0]] if core(s)[1] == 0 else []
            if core(s)[1] > 0:
                cpts = core(s)[0]
                hull = MultiPoint(cpts).convex_hull
                if abs(seg.distance(hull) - core(s)[1]) < EPS:
                    continue
        if any(seg.distance(v) < EPS for v in verts):
            continue
        inter = seg.intersection(outline)
        hits = []
        if not inter.is_empty:
            geoms = getattr(inter, 'geoms', [inter])
            for g in geoms:
                hits.extend(list(g.coords))
        want = len(hits) > 0
        if want != c['hit']:
            problems.append('segment hit %r (shapely %r)' % (c, hits))
        elif want:
            first = min(hits, key=lambda q: a.distance(Point(q)))
            if Point(first).distance(Point(c['p'])) > 1e-2:
                problems.append('segment point %r (shapely %r)' % (c, first))
        checked += 1
    elif k == 'bounds':
        s = c['shape']
        if s['t'] == 'segs':
            g = unary_union([LineString([q[:2], q[2:]]) for q in s['segs']])
        else:
            g = MultiPoint([tuple(p) for p in s['pts']])
        x0, y0, x1, y1 = g.bounds
        x, y, w, h = c['got']
        if max(abs(x - x0), abs(y - y0), abs(x + w - x1), abs(y + h - y1)) > 1e-3:
            problems.append('bounds %r (shapely %r)' % (c, g.bounds))
        checked += 1
    elif k == 'cull':
        x, y, w, h = c['box']
        bx = box(x, y, x + w, y + h)
        got = set(tuple(q) for q in c['got'])
        for q in c['shape']['segs']:
            seg = LineString([q[:2], q[2:]])
            if not seg.intersects(bx):
                continue
            part = seg.intersection(bx)
            if part.length < EPS and seg.length > EPS:
                continue
            if bx.exterior.distance(Point(q[:2])) < EPS and bx.exterior.distance(Point(q[2:])) < EPS:
                continue
            if tuple(q) not in got:
                problems.append('cull missed %r in %r' % (q, c['box']))
        checked += 1
    elif k == 'solve':
        def swept(s, xf, m):
            pts, r = core(s)
            p = place(pts, xf)
            p = p + [(u + m[0], v + m[1]) for u, v in p]
            return MultiPoint(p).convex_hull, r
        ga, ra = swept(c['A'], c['xfA'], c['mA'])
        gb, rb = swept(c['B'], c['xfB'], c['mB'])
        d = ga.distance(gb)
        reach = ra + rb + c['margin']
        if abs(d - reach) < EPS:
            continue
        want = d < reach
        if want != c['got']:
            problems.append('solve %r: distance %f, reach %f' % (c, d, reach))
        checked += 1
for p in problems[:10]:
    print(p)
print('checked %d problems %d' % (checked, len(problems)))
)PY";

// Nine significant digits bring a 32-bit float back unchanged. The cull check also depends on this
// function: it looks up reported segments by exact equality, so shape data and results must be
// printed the same way.
std::string num(real_t p_v) {
	char buf[64];
	snprintf(buf, sizeof(buf), "%.9g", double(p_v));
	return buf;
}

std::string vec(const Vector2 &p_v) {
	return "[" + num(p_v.x) + "," + num(p_v.y) + "]";
}

// All randomness comes from one engine, so the order of draws is part of the test: adding,
// removing or moving a draw changes every case after it. The standard fixes the engine's sequence
// but not the distributions, so another standard library may produce other cases from the same
// seed.
struct Generator {
	std::mt19937 rng;
	explicit Generator(unsigned p_seed) :
			rng(p_seed) {}

	real_t uniform(real_t p_a, real_t p_b) { return std::uniform_real_distribution<real_t>(p_a, p_b)(rng); }
	// The distribution includes both ends, hence the minus one: pick(5) yields 0 to 4. p_n must be
	// at least 1.
	int pick(int p_n) { return std::uniform_int_distribution<int>(0, p_n - 1)(rng); }
	// Points fill a square rather than a disc, so point(3) can lie up to about 4.24 from the
	// origin.
	Vector2 point(real_t p_r) { return Vector2(uniform(-p_r, p_r), uniform(-p_r, p_r)); }

	// A convex shape with its JSON description.
	std::unique_ptr<Shape2DSW> convex(std::string &r_json) {
		switch (pick(5)) {
			case 0: {
				Vector2 he(uniform(0.2, 3), uniform(0.2, 3));
				auto s = std::make_unique<RectangleShape2DSW>();
				s->set_data(he);
				r_json = "{\"t\":\"rect\",\"he\":" + vec(he) + "}";
				return s;
			}
			case 1: {
				real_t r = uniform(0.2, 3);
				auto s = std::make_unique<CircleShape2DSW>();
				s->set_data(r);
				r_json = "{\"t\":\"circle\",\"r\":" + num(r) + "}";
				return s;
			}
			case 2: {
				real_t r = uniform(0.2, 2);
				real_t h = uniform(0, 4);
				auto s = std::make_unique<CapsuleShape2DSW>();
				// The height covers only the straight part between the two cap centres, which is
				// how the script models it. With r = 1 and h = 4 the centres sit at y = -2 and 2
				// and the capsule reaches from -3 to 3.
				s->set_data(Vector2(r, h));
				r_json = "{\"t\":\"capsule\",\"r\":" + num(r) + ",\"h\":" + num(h) + "}";
				return s;
			}
			case 3: {
				Vector2 a = point(3), b = point(3);
				auto s = std::make_unique<SegmentShape2DSW>();
				// The Rect2 only carries two points here: position holds one end and size holds
				// the other end itself, not the offset between them.
				s->set_data(Rect2(a, b));
				r_json = "{\"t\":\"segment\",\"a\":" + vec(a) + ",\"b\":" + vec(b) + "}";
				return s;
			}
			default: {
				Vector<Point2> cloud;
				// Between 3 and 10 points; those that fall inside the hull are dropped, so the
				// polygon often has fewer corners.
				int n = 3 + pick(8);
				for (int i = 0; i < n; i++) {
					cloud.push_back(point(3));
				}
				Vector<Point2> hull = Geometry::convex_hull_2d(cloud);
				PoolVector<Vector2> pts;
				r_json = "{\"t\":\"poly\",\"pts\":[";
				// The hull comes back closed, with its first point repeated at the end, so the
				// loop stops one short. A square arrives as five entries and yields four corners.
				for (int i = 0; i + 1 < hull.size(); i++) {
					pts.push_back(hull[i]);
					r_json += std::string(i ? "," : "") + vec(hull[i]);
				}
				r_json += "]}";
				auto s = std::make_unique<ConvexPolygonShape2DSW>();
				s->set_data(pts);
				return s;
			}
		}
	}

	// Builds 1 to 40 loose segments stored as a flat list, two consecutive points per segment.
	// They need not form a closed outline, which is why the script treats them as lines and never
	// asks about containment.
	std::unique_ptr<ConcavePolygonShape2DSW> concave(std::string &r_json) {
		PoolVector<Vector2> pts;
		r_json = "{\"t\":\"segs\",\"segs\":[";
		int n = 1 + pick(40);
		for (int i = 0; i < n; i++) {
			Vector2 a = point(10);
			// Some segments share end points, some are axis-aligned.
			Vector2 b = pick(4) == 0 && i > 0 ? pts[pts.size() - 1] : a + point(4);
			// This runs after the end point is chosen, so it can move a shared one: with a = (1,
			// 2) and a borrowed end (3, 5), b becomes (3, 2) and the two segments no longer touch
			// there.
			if (pick(6) == 0) {
				b.y = a.y;
			}
			pts.push_back(a);
			pts.push_back(b);
			r_json += std::string(i ? "," : "") + "[" + num(a.x) + "," + num(a.y) + "," + num(b.x) + "," + num(b.y) + "]";
		}
		r_json += "]}";
		auto s = std::make_unique<ConcavePolygonShape2DSW>();
		s->set_data(pts);
		return s;
	}
};

// Gathers the segments reported by a cull as comma-separated JSON arrays. With no reports the text
// stays empty and the caller's brackets make a valid empty list. Duplicates do no harm, because
// the script turns the list into a set.
struct CullCollect {
	std::string json;
	static void callback(void *p_userdata, Shape2DSW *p_shape) {
		CullCollect *c = static_cast<CullCollect *>(p_userdata);
		// The cast relies on the concave polygon handing out segment shapes; passing this callback
		// to a cull that reports another type would be undefined behaviour.
		SegmentShape2DSW *s = static_cast<SegmentShape2DSW *>(p_shape);
		c->json += std::string(c->json.empty() ? "" : ",") + "[" + num(s->get_a().x) + "," + num(s->get_a().y) + "," +
				num(s->get_b().x) + "," + num(s->get_b().y) + "]";
	}
};

TEST(Shape2DSWShapely, RandomCasesAgreeWithShapely) {
	if (!python_available()) {
		GTEST_SKIP() << "/usr/bin/python3 is not installed";
	}
	// The shell echoes Python's exit status into the pipe, so a first character of '0' means the
	// import worked. Error text is discarded to keep it out of the test log.
	FILE *probe = popen("/usr/bin/python3 -c 'import shapely' 2>/dev/null; echo $?", "r");
	char status[8] = {};
	if (!probe || !fgets(status, sizeof(status), probe) || status[0] != '0') {
		// GTEST_SKIP returns from the test, so an open pipe has to be closed before it; a failed
		// popen leaves nothing to close.
		if (probe) {
			pclose(probe);
		}
		GTEST_SKIP() << "python3-shapely is not installed";
	}
	pclose(probe);

	Generator gen(20261228);
	std::string input;
	for (int i = 0; i < 400; i++) {
		std::string js;
		std::unique_ptr<Shape2DSW> shape = gen.convex(js);
		// Segments have no area, so the script could not take the exterior ring it intersects
		// with. They are still exercised as solver input below.
		if (shape->get_type() != Physics2DServer::SHAPE_SEGMENT) {
			Vector2 p = gen.point(4);
			input += "{\"k\":\"contains\",\"shape\":" + js + ",\"p\":" + vec(p) + ",\"got\":" +
					(shape->contains_point(p) ? "true" : "false") + "}\n";
			// On a miss the point is still written, but the script reads it only when both sides
			// report a hit.
			Vector2 a = gen.point(8), b = gen.point(8), hit, normal;
			bool h = shape->intersect_segment(a, b, hit, normal);
			input += "{\"k\":\"segment\",\"shape\":" + js + ",\"a\":" + vec(a) + ",\"b\":" + vec(b) + ",\"hit\":" +
					(h ? "true" : "false") + ",\"p\":" + vec(hit) + "}\n";
		}
		// The script computes bounds from a "pts" list, which among the convex shapes only the
		// polygon has.
		if (shape->get_type() == Physics2DServer::SHAPE_CONVEX_POLYGON) {
			Rect2 r = shape->get_aabb();
			input += "{\"k\":\"bounds\",\"shape\":" + js + ",\"got\":[" + num(r.position.x) + "," + num(r.position.y) + "," +
					num(r.size.x) + "," + num(r.size.y) + "]}\n";
		}
	}
	for (int i = 0; i < 150; i++) {
		std::string js;
		std::unique_ptr<ConcavePolygonShape2DSW> shape = gen.concave(js);
		Rect2 r = shape->get_aabb();
		input += "{\"k\":\"bounds\",\"shape\":" + js + ",\"got\":[" + num(r.position.x) + "," + num(r.position.y) + "," +
				num(r.size.x) + "," + num(r.size.y) + "]}\n";
		// Segments start within 10 of the origin on each axis and extend up to 4 further, so a
		// range of 14 covers the whole outline.
		Vector2 a = gen.point(14), b = gen.point(14), hit, normal;
		bool h = shape->intersect_segment(a, b, hit, normal);
		input += "{\"k\":\"segment\",\"shape\":" + js + ",\"a\":" + vec(a) + ",\"b\":" + vec(b) + ",\"hit\":" +
				(h ? "true" : "false") + ",\"p\":" + vec(hit) + "}\n";
		// Position is the minimum corner, so x = 2 with width 3 spans 2 to 5. The check is
		// one-sided: extra segments in the result are accepted, and only missed ones count as
		// problems.
		Rect2 q(gen.point(10), Vector2(gen.uniform(0.1, 8), gen.uniform(0.1, 8)));
		CullCollect cc;
		shape->cull(q, CullCollect::callback, &cc);
		input += "{\"k\":\"cull\",\"shape\":" + js + ",\"box\":[" + num(q.position.x) + "," + num(q.position.y) + "," +
				num(q.size.x) + "," + num(q.size.y) + "],\"got\":[" + cc.json + "]}\n";
	}
	for (int i = 0; i < 1500; i++) {
		std::string ja, jb;
		std::unique_ptr<Shape2DSW> a = gen.convex(ja);
		std::unique_ptr<Shape2DSW> b = gen.convex(jb);
		real_t angle_a = gen.uniform(-3.14159f, 3.14159f), angle_b = gen.uniform(-3.14159f, 3.14159f);
		Transform2D xa(angle_a, gen.point(5)), xb(angle_b, gen.point(5));
		// About a third of the cases move each shape. The script sweeps a core by taking the
		// convex hull of its start and end placements, so the motion is a pure translation without
		// turning.
		Vector2 ma = gen.pick(3) == 0 ? gen.point(6) : Vector2();
		Vector2 mb = gen.pick(3) == 0 ? gen.point(6) : Vector2();
		// The margin is added once to the sum of both radii. Circles of radius 1 and 0.5 with a
		// margin of 0.25 should collide when their swept centres come closer than 1.75.
		real_t margin = gen.pick(4) == 0 ? gen.uniform(0, 1) : 0;
		// The null arguments leave out contact reporting, since only the yes or no answer is
		// compared.
		bool got = CollisionSolver2DSW::solve(a.get(), xa, ma, b.get(), xb, mb, nullptr, nullptr, nullptr, margin);
		// The angle is passed along as drawn rather than recovered from the matrix; the script
		// rebuilds the rotation from its sine and cosine.
		auto xf = [](const Transform2D &p_xf, real_t p_angle) {
			return "[" + num(p_xf.get_origin().x) + "," + num(p_xf.get_origin().y) + "," + num(p_angle) + "]";
		};
		input += "{\"k\":\"solve\",\"A\":" + ja + ",\"B\":" + jb + ",\"xfA\":" + xf(xa, angle_a) + ",\"xfB\":" +
				xf(xb, angle_b) + ",\"mA\":" + vec(ma) + ",\"mB\":" + vec(mb) + ",\"margin\":" + num(margin) +
				",\"got\":" + (got ? "true" : "false") + "}\n";
	}

	std::string output;
	ASSERT_TRUE(run_python(shapely_check, input, output));
	// The problem count is printed without leading zeros, so this text matches only a count of
	// exactly zero.
	EXPECT_NE(output.find("problems 0"), std::string::npos) << output;
	int checked = 0;
	sscanf(output.c_str() + output.rfind("checked"), "checked %d", &checked);
	// Guards against a run that passes because nearly everything was skipped. About 2670 cases are
	// expected to be sent, and those the script finds too close to call, or whose segment starts
	// inside the solid, are not counted.
	EXPECT_GT(checked, 2000) << output;
}

} // namespace
