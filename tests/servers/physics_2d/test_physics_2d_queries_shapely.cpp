// The space queries against shapely (python3-shapely) on random worlds of rectangles,
// circles and convex polygons: what contains a point, what a shape (swept or not) meets,
// where a ray first enters, and that cast_motion's fractions bracket the first contact
// (nothing met at the safe one, something between it and the unsafe one).
// Cases within a small distance of a boundary are left out: there the float answers of
// both sides may differ.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/pool_arrays.h"
#include "tests/core/python_runner.h"
#include "tests/servers/physics_2d/physics_2d_server_fixture.h"

namespace {

// Reads one JSON object per line. A world line replaces the current world and the queries after it
// are judged against that, so it has to come first. Answers nearer to a boundary than EPS are
// skipped, and inner holds the bodies shrunk by EPS, so that an overlap has to be clear to count.
// Circles are polygons with 64 segments per quarter: at the largest radius, 4, an edge lies at
// most 4 * (1 - cos(pi / 256)) = 0.0003 inside the true circle, well below EPS. The closing counts
// are what the test looks for.
const char *const shapely_queries_check = R"PY(
import json, math, sys
from shapely.geometry import Point, Polygon, LineString, MultiPoint
from shapely.affinity import translate

EPS = 2e-3

def geom(s):
    ox, oy, a = s['xf']
    c, sn = math.cos(a), math.sin(a)
    def place(pts):
        return [(c * x - sn * y + ox, sn * x + c * y + oy) for x, y in pts]
    if s['t'] == 'circle':
        return Point(ox, oy).buffer(s['r'], resolution=64)
    if s['t'] == 'rect':
        hx, hy = s['he']
        return Polygon(place([(-hx, -hy), (hx, -hy), (hx, hy), (-hx, hy)]))
    return Polygon(place(s['pts']))

def swept(g, m):
    if m[0] == 0 and m[1] == 0:
        return g
    return g.union(translate(g, m[0], m[1])).convex_hull

world = None
inner = None
problems = 0
checked = 0

def problem(text):
    global problems
    problems += 1
    if problems <= 20:
        print('problem', text)

for line in sys.stdin:
    c = json.loads(line)
    if c['k'] == 'world':
        world = [geom(s) for s in c['bodies']]
        inner = [g.buffer(-EPS) for g in world]
        continue
    if c['k'] == 'point':
        p = Point(c['p'])
        if any(g.exterior.distance(p) < EPS for g in world):
            continue
        want = sorted(i for i, g in enumerate(world) if g.contains(p))
        checked += 1
        if want != sorted(c['got']):
            problem('point %s want %s got %s' % (c['p'], want, c['got']))
    elif c['k'] == 'shape':
        q = swept(geom(c['q']), c['m'])
        got = set(c['got'])
        for i, g in enumerate(world):
            apart = q.distance(g) > EPS
            overlap = q.intersects(inner[i])
            if not apart and not overlap:
                continue
            checked += 1
            if overlap != (i in got):
                problem('shape %s body %d overlap %s got %s' % (c['q'], i, overlap, sorted(got)))
    elif c['k'] == 'ray':
        a, b = c['a'], c['b']
        seg = LineString([a, b])
        start = Point(a)
        if any(g.distance(start) < EPS for g in world):
            continue
        hits = []
        grazing = False
        for i, g in enumerate(world):
            inter = seg.intersection(g)
            if inter.is_empty:
                if seg.distance(g) < EPS:
                    grazing = True
                continue
            if inter.length < 4 * EPS:
                grazing = True
                continue
            hits.append((start.distance(inter), i))
        if grazing:
            continue
        hits.sort()
        if len(hits) > 1 and hits[1][0] - hits[0][0] < EPS:
            continue
        checked += 1
        if not hits:
            if c['hit']:
                problem('ray %s %s hit %s where shapely finds nothing' % (a, b, c['body']))
            continue
        d, i = hits[0]
        if not c['hit']:
            problem('ray %s %s missed body %d' % (a, b, i))
            continue
        want = start.distance(Point(c['p']))
        if c['body'] != i or abs(want - d) > 1e-2:
            problem('ray %s %s got body %d at %s, want body %d at distance %f' % (a, b, c['body'], c['p'], i, d))
    elif c['k'] == 'cast':
        g0 = geom(c['q'])
        m = c['m']
        if any(g0.intersects(g) for g in world):
            continue
        safe, unsafe = c['got']
        at_safe = translate(g0, m[0] * safe, m[1] * safe)
        checked += 1
        for i, g in enumerate(world):
            if at_safe.intersects(inner[i]):
                problem('cast %s %s: safe %f already meets body %d' % (c['q'], m, safe, i))
        if unsafe < 1:
            # A glancing contact may be passed again by the unsafe fraction: the step
            # from safe to unsafe is what must meet the nearest object.
            step = swept(at_safe, [m[0] * (unsafe - safe), m[1] * (unsafe - safe)])
            if min(step.distance(g) for g in world) > EPS:
                problem('cast %s %s: the step to unsafe %f meets nothing' % (c['q'], m, unsafe))
        else:
            whole = swept(g0, m)
            for i, g in enumerate(world):
                if whole.intersects(inner[i]):
                    problem('cast %s %s: free, yet the sweep meets body %d' % (c['q'], m, i))

print('problems', problems)
print('checked', checked)
)PY";

// Nine significant digits restore a 32-bit float exactly, so both sides work on the same numbers.
// The value must be finite: printf's inf and nan are not accepted by Python's JSON reader.
std::string num(double p_value) {
	char buffer[40];
	snprintf(buffer, sizeof(buffer), "%.9g", p_value);
	return buffer;
}

std::string vec(const Vector2 &p_vector) {
	return "[" + num(p_vector.x) + "," + num(p_vector.y) + "]";
}

// Makes random shapes in the server together with their JSON description, so that both sides are
// built from the same numbers.
class Physics2DQueriesShapely : public Physics2DServerSWFixture {
protected:
	// The fixed seed makes a failure repeatable on the same build. Every draw shifts the ones
	// after it, so adding or reordering a draw changes all later worlds and queries.
	std::mt19937 rng{ 20261228 };

	real_t uniform(real_t p_from, real_t p_to) { return std::uniform_real_distribution<real_t>(p_from, p_to)(rng); }
	Vector2 point(real_t p_extent) { return Vector2(uniform(-p_extent, p_extent), uniform(-p_extent, p_extent)); }

	// A random shape with its shapely description (without placement).
	RID shape(std::string &r_json) {
		// The JSON is a fragment without braces, because placed() still has to add the position.
		// The caller gets the new shape's RID and is the one to free it.
		switch (rng() % 3) {
			case 0: {
				// The checker's polygon for a circle strays further from the true circle as the
				// radius grows, so a larger limit here has to be weighed against its EPS.
				const real_t r = uniform(0.5f, 4);
				RID s = ps->circle_shape_create();
				ps->shape_set_data(s, r);
				r_json = "\"t\":\"circle\",\"r\":" + num(r);
				return s;
			}
			case 1: {
				const Vector2 he(uniform(0.5f, 5), uniform(0.5f, 5));
				RID s = ps->rectangle_shape_create();
				ps->shape_set_data(s, he);
				r_json = "\"t\":\"rect\",\"he\":" + vec(he);
				return s;
			}
			default: {
				// A convex polygon: k corners on a circle, counter-clockwise.
				const int k = 3 + int(rng() % 6);
				const real_t radius = uniform(1, 5);
				const real_t phase = uniform(0, 6.2831853f);
				PoolVector<Vector2> points;
				r_json = "\"t\":\"poly\",\"pts\":[";
				for (int i = 0; i < k; i++) {
					// Corner i stays within the middle 80 percent of its own sector, which keeps
					// the corners in order and at least a fifth of a sector apart. With k = 4 a
					// sector is 90 degrees, so corner 1 lies 99 to 171 degrees past the phase.
					// Points taken in order around a circle always form a convex polygon.
					const real_t t = phase + 6.2831853f * (i + uniform(0.1f, 0.9f)) / k;
					const Vector2 p(radius * std::cos(t), radius * std::sin(t));
					points.push_back(p);
					r_json += std::string(i ? "," : "") + vec(p);
				}
				r_json += "]";
				RID s = ps->convex_polygon_shape_create();
				ps->shape_set_data(s, points);
				return s;
			}
		}
	}

	// Closes the fragment from shape() into a full object; xf holds x, y and the angle in radians,
	// in the order the checker unpacks them.
	static std::string placed(const std::string &p_json, const Vector2 &p_origin, real_t p_angle) {
		return "{" + p_json + ",\"xf\":[" + num(p_origin.x) + "," + num(p_origin.y) + "," + num(p_angle) + "]}";
	}
};

// Each of the four worlds has 40 static bodies and gets 300 points, 120 shapes, 120 casts and 200
// rays. The whole input is collected first and checked by a single Python run.
TEST_F(Physics2DQueriesShapely, RandomWorldsAgreeWithShapely) {
	if (!python_available()) {
		GTEST_SKIP() << "/usr/bin/python3 is not installed";
	}
	// The shell prints the exit status of the import, so a first character of 0 means that shapely
	// can be loaded. Error output is dropped because a missing module is a reason to skip, not to
	// fail.
	FILE *probe = popen("/usr/bin/python3 -c 'import shapely' 2>/dev/null; echo $?", "r");
	char status[8] = {};
	// The null test comes first, so nothing is read from a pipe that did not open. A pipe that did
	// open is closed on the skipping path as well.
	if (!probe || !fgets(status, sizeof(status), probe) || status[0] != '0') {
		if (probe) {
			pclose(probe);
		}
		GTEST_SKIP() << "python3-shapely is not installed";
	}
	pclose(probe);

	std::string input;
	for (int w = 0; w < 4; w++) {
		RID space = active_space();
		std::string bodies;
		std::vector<RID> rids;
		for (int i = 0; i < 40; i++) {
			std::string js;
			RID s = shape(js);
			const Vector2 origin = point(40);
			const real_t angle = uniform(-3.14159f, 3.14159f);
			RID b = body_at(space, origin, s);
			ps->body_set_mode(b, Physics2DServer::BODY_MODE_STATIC);
			// body_at() takes a position but no angle, so the full transform is set afterwards.
			ps->body_set_state(b, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(angle, origin));
			// The position in this list is the body's index in the world line, so the two have to
			// grow together.
			rids.push_back(b);
			bodies += std::string(i ? "," : "") + placed(js, origin, angle);
		}
		// Shape changes are applied to the cached bounds later, and no step runs here. Without the
		// flush the queries would cull against outdated bounds.
		sw->flush_shape_updates();
		input += "{\"k\":\"world\",\"bodies\":[" + bodies + "]}\n";
		Physics2DDirectSpaceState *state = ps->space_get_direct_state(space);
		// An RID that is not in the list gives 40, one past the last index of the world.
		auto index_of = [&](const RID &p_rid) {
			return int(std::find(rids.begin(), rids.end(), p_rid) - rids.begin());
		};
		auto indices = [&](const Physics2DDirectSpaceState::ShapeResult *p_results, int p_count) {
			std::string r;
			for (int i = 0; i < p_count; i++) {
				r += std::string(i ? "," : "") + std::to_string(index_of(p_results[i].rid));
			}
			return "[" + r + "]";
		};

		// More room than there are bodies, each with one entry, so an answer is not cut short.
		Physics2DDirectSpaceState::ShapeResult results[64];
		for (int i = 0; i < 300; i++) {
			const Vector2 p = point(45);
			const int n = state->intersect_point(p, results, 64);
			input += "{\"k\":\"point\",\"p\":" + vec(p) + ",\"got\":" + indices(results, n) + "}\n";
		}
		for (int i = 0; i < 120; i++) {
			std::string js;
			RID q = shape(js);
			const Vector2 origin = point(45);
			const real_t angle = uniform(-3.14159f, 3.14159f);
			// About one query in three sweeps the shape; the others test it where it stands.
			const Vector2 motion = rng() % 3 == 0 ? point(15) : Vector2();
			const int n = state->intersect_shape(q, Transform2D(angle, origin), motion, 0, results, 64);
			input += "{\"k\":\"shape\",\"q\":" + placed(js, origin, angle) + ",\"m\":" + vec(motion) +
					",\"got\":" + indices(results, n) + "}\n";

			real_t safe = -1, unsafe = -1;
			const Vector2 cast = point(30);
			// The call returns true even when nothing is in the way, with both fractions at 1.
			// Casts that start inside a body are sent too, and the checker leaves them out.
			ASSERT_TRUE(state->cast_motion(q, Transform2D(angle, origin), cast, 0, safe, unsafe));
			input += "{\"k\":\"cast\",\"q\":" + placed(js, origin, angle) + ",\"m\":" + vec(cast) + ",\"got\":[" +
					num(safe) + "," + num(unsafe) + "]}\n";
			ps->free_rid(q);
		}
		for (int i = 0; i < 200; i++) {
			const Vector2 a = point(50), b = point(50);
			Physics2DDirectSpaceState::RayResult r;
			const bool hit = state->intersect_ray(a, b, r);
			// On a miss the position and the index -1 are written merely to keep the line
			// complete; the checker looks at hit before it uses them.
			input += "{\"k\":\"ray\",\"a\":" + vec(a) + ",\"b\":" + vec(b) + ",\"hit\":" + (hit ? "true" : "false") +
					",\"p\":" + vec(r.position) + ",\"body\":" + std::to_string(hit ? index_of(r.rid) : -1) + "}\n";
		}
		ps->free_rid(space);
	}

	std::string output;
	ASSERT_TRUE(run_python(shapely_queries_check, input, output));
	// The output is attached because it lists the first 20 disagreements.
	EXPECT_NE(output.find("problems 0"), std::string::npos) << output;
	int checked = 0;
	sscanf(output.c_str() + output.rfind("checked"), "checked %d", &checked);
	// Skipped cases are not counted. A checker that skipped nearly everything would also report no
	// problems, and this lower limit rules that out.
	EXPECT_GT(checked, 2000) << output;
}

} // namespace
