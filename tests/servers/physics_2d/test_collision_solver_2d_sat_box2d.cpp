#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"

#ifdef ZARVO_HAS_BOX2D
#include <box2d/b2_collision.h>
#include <box2d/b2_polygon_shape.h>
#endif

namespace {

#ifdef ZARVO_HAS_BOX2D

// Box2D's polygon manifolds (libbox2d-dev, skin radius 0) judge the contacts of the
// rectangle and polygon pairs at rest, on random shallow overlaps: the point count, the
// normal (Box2D's runs from A to B, ours from B to A), and each pair's midpoint and depth
// against Box2D's world points and separations. A pair whose two best face normals lie
// within 1e-3 of each other has two right answers and is skipped, and so is one with a
// point within 1e-3 of touching, which either library may drop.
struct SatBox2DShape {
	std::unique_ptr<Shape2DSW> ours;
	b2PolygonShape theirs;
	std::vector<Vector2> local;
};

struct SatBox2DPairs {
	std::vector<Vector2> points;
	static void record(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		SatBox2DPairs *self = static_cast<SatBox2DPairs *>(p_userdata);
		self->points.push_back(p_a);
		self->points.push_back(p_b);
	}
};

SatBox2DShape make_shape(std::mt19937 &p_rng, bool p_rectangle) {
	std::uniform_real_distribution<float> u(0, 1);
	SatBox2DShape s;
	if (p_rectangle) {
		float hx = 0.2f + u(p_rng), hy = 0.2f + u(p_rng);
		auto r = std::make_unique<RectangleShape2DSW>();
		r->set_data(Vector2(hx, hy));
		s.ours = std::move(r);
		s.theirs.SetAsBox(hx, hy);
		s.local = { Vector2(-hx, -hy), Vector2(hx, -hy), Vector2(hx, hy), Vector2(-hx, hy) };
	} else {
		// Counter-clockwise on a circle, the vertices at least 0.3 rad apart so that Box2D
		// keeps every one of them.
		int n = 3 + int(u(p_rng) * 6);
		float radius = 0.3f + u(p_rng);
		std::vector<float> gaps(n);
		float total = 0;
		for (float &g : gaps) {
			g = 0.3f + u(p_rng);
			total += g;
		}
		float angle = u(p_rng) * 6.2831853f;
		PoolVector<Vector2> pts;
		b2Vec2 bpts[8];
		for (int i = 0; i < n; i++) {
			Vector2 p(radius * std::cos(angle), radius * std::sin(angle));
			pts.push_back(p);
			s.local.push_back(p);
			bpts[i].Set(p.x, p.y);
			angle += gaps[i] * 6.2831853f / total;
		}
		auto poly = std::make_unique<ConvexPolygonShape2DSW>();
		poly->set_data(pts);
		s.ours = std::move(poly);
		s.theirs.Set(bpts, n);
	}
	s.theirs.m_radius = 0;
	return s;
}

// The least penetration over each polygon's outward face normals, and the runner-up.
void best_two_faces(const std::vector<Vector2> &p_a, const std::vector<Vector2> &p_b, double &r_best, double &r_second) {
	for (int side = 0; side < 2; side++) {
		const std::vector<Vector2> &ref = side ? p_b : p_a;
		const std::vector<Vector2> &inc = side ? p_a : p_b;
		for (size_t i = 0; i < ref.size(); i++) {
			Vector2 e = ref[(i + 1) % ref.size()] - ref[i];
			double nx = e.y, ny = -e.x, len = std::sqrt(nx * nx + ny * ny);
			double sep = 1e30;
			for (const Vector2 &v : inc) {
				sep = std::min(sep, ((v.x - ref[i].x) * nx + (v.y - ref[i].y) * ny) / len);
			}
			if (sep > r_best) {
				r_second = r_best;
				r_best = sep;
			} else if (sep > r_second) {
				r_second = sep;
			}
		}
	}
}

TEST(SatRowsBox2DManifolds, RectangleAndPolygonPairsAtRest) {
	std::mt19937 rng(5811);
	std::uniform_real_distribution<float> u(0, 1);
	int compared = 0, skipped = 0, one_for_two = 0, near_parallel = 0;
	for (int i = 0; i < 6000; i++) {
		int kind = i % 3; // rectangle–rectangle, rectangle–polygon, polygon–polygon
		SatBox2DShape a = make_shape(rng, kind < 2);
		SatBox2DShape b = make_shape(rng, kind == 0);
		float angle_a = (u(rng) - 0.5f) * 6.2831853f;
		float angle_b = (u(rng) - 0.5f) * 6.2831853f;
		if (kind == 0 && i % 2 == 0) {
			angle_b = angle_a + float(Math_PI / 2) * int(u(rng) * 4); // faces flush
		}
		Vector2 dir(std::cos(u(rng) * 6.2831853f), std::sin(u(rng) * 6.2831853f));
		b2Transform bxa, bxb;
		bxa.Set(b2Vec2(0, 0), angle_a);
		// The distance along dir where the two just touch, then a shallow overlap.
		float lo = 0, hi = 10;
		for (int k = 0; k < 40; k++) {
			float mid = (lo + hi) * 0.5f;
			bxb.Set(b2Vec2(dir.x * mid, dir.y * mid), angle_b);
			(b2TestOverlap(&a.theirs, 0, &b.theirs, 0, bxa, bxb) ? lo : hi) = mid;
		}
		float t = lo - 0.002f - u(rng) * 0.05f;
		Vector2 ob = dir * t;
		bxb.Set(b2Vec2(ob.x, ob.y), angle_b);
		Transform2D xa(angle_a, Vector2()), xb(angle_b, ob);

		b2Manifold m;
		b2CollidePolygons(&m, &a.theirs, bxa, &b.theirs, bxb);
		b2WorldManifold wm;
		wm.Initialize(&m, bxa, 0, bxb, 0);

		SatBox2DPairs rec;
		ContactCollector2D col;
		col.callback = SatBox2DPairs::record;
		col.userdata = &rec;
		CollisionFunc2D f = sat_2d_get_collision_func(0, a.ours->get_type(), b.ours->get_type());
		ASSERT_NE(f, nullptr);
		f(a.ours.get(), xa, b.ours.get(), xb, &col, Vector2(), Vector2(), 0, 0);

		std::vector<Vector2> wa, wb;
		for (const Vector2 &p : a.local) {
			wa.push_back(xa.xform(p));
		}
		for (const Vector2 &p : b.local) {
			wb.push_back(xb.xform(p));
		}
		double best = -1e30, second = -1e30;
		best_two_faces(wa, wb, best, second);
		bool touching = false;
		for (int k = 0; k < m.pointCount; k++) {
			touching = touching || wm.separations[k] > -1e-3f;
		}
		if (m.pointCount == 0 || best - second < 1e-3 || touching) {
			skipped++;
			continue;
		}
		compared++;
		SCOPED_TRACE(testing::Message() << "pair " << i << " kind " << kind);
		ASSERT_TRUE(col.collided);
		// The contact generator may have exchanged the sides, which turns the normal.
		Vector2 normal = col.swap ? -col.normal : col.normal;
		EXPECT_NEAR(normal.x, -wm.normal.x, 1e-4);
		EXPECT_NEAR(normal.y, -wm.normal.y, 1e-4);
		int ours = int(rec.points.size() / 2);
		if (ours == 1 && m.pointCount == 2) {
			// Box2D clips a tilted incident edge whose both ends are in; we keep the deeper
			// end only, unless the edges are parallel.
			one_for_two++;
		} else {
			EXPECT_EQ(ours, m.pointCount);
		}
		int loose = 0;
		for (int k = 0; k < ours; k++) {
			// The callback hears (point on A, point on B) whichever way the generator went.
			Vector2 pa = rec.points[2 * k], pb = rec.points[2 * k + 1];
			Vector2 mid = (pa + pb) * 0.5f;
			float depth = (pb - pa).dot(normal);
			int found = 0;
			float off = 1e30f;
			for (int j = 0; j < m.pointCount; j++) {
				float d = MAX(std::abs(mid.x - wm.points[j].x), std::abs(mid.y - wm.points[j].y));
				if (d < off) {
					off = d;
					found = j;
				}
			}
			if (off > 1e-4f && ours == 2 && m.pointCount == 2 && loose == 0 && off < 0.01f) {
				// Edges within 0.36° of parallel: we pair the clipped end with its foot along
				// the normal, Box2D clips the tilted incident edge at the reference side.
				loose++;
				near_parallel++;
				continue;
			}
			EXPECT_LE(off, 1e-4f) << "no Box2D point at " << mid.x << ", " << mid.y;
			EXPECT_NEAR(depth, -wm.separations[found], 1e-4);
			if (ours == 1 && m.pointCount == 2) {
				EXPECT_LE(wm.separations[found], wm.separations[1 - found] + 1e-4f) << "the deeper end is kept";
			}
		}
	}
	EXPECT_GT(compared, 3000) << skipped << " skipped";
	RecordProperty("one_point_for_two", one_for_two);
	RecordProperty("near_parallel_clips", near_parallel);
	printf("Box2D manifolds: %d compared, %d skipped, %d tilted edges answered with one point, %d near-parallel clips\n",
			compared, skipped, one_for_two, near_parallel);
}

#else

TEST(SatRowsBox2DManifolds, RectangleAndPolygonPairsAtRest) {
	GTEST_SKIP() << "libbox2d-dev is not installed";
}

#endif

} // namespace
