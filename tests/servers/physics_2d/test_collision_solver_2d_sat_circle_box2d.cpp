#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#ifdef ZARVO_HAS_BOX2D
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_polygon_shape.h>
#endif

#include "core/pool_arrays.h"
#include "servers/physics_2d/collision_solver_2d_sat.h"
#include "servers/physics_2d/shape_2d_sw.h"

namespace {

#ifdef ZARVO_HAS_BOX2D

// Box2D 2.4's manifolds judge the circle row on random overlapping pairs at rest, rotated
// and placed, with no skin (m_radius 0 on its polygons): one contact each, the normal
// (Box2D's from its shape A to B; ours from B to A), the depth (minus Box2D's separation)
// and the midpoint of our pair against Box2D's world point.

struct CircleBox2DContact {
	Vector2 a, b;
	int count = 0;
	static void callback(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		CircleBox2DContact *c = static_cast<CircleBox2DContact *>(p_userdata);
		c->a = p_a;
		c->b = p_b;
		c->count++;
	}
};

struct CircleBox2DStats {
	int compared = 0;
	int ties = 0;
	int failures = 0;
	int face_handovers = 0;
};

// One pair: our cell for (circle, p_b) and Box2D's manifold already made. p_flip says the
// Box2D normal runs from our B to our A (Box2D's A is then our B).
void compare_manifold(const CircleShape2DSW &p_circle, const Transform2D &p_xa, const Shape2DSW *p_b, const Transform2D &p_xb,
		const b2Manifold &p_manifold, const b2Transform &p_bxa, float p_ra, const b2Transform &p_bxb, float p_rb, bool p_flip,
		CircleBox2DStats &r_stats) {
	if (p_manifold.pointCount == 0) {
		return;
	}
	b2WorldManifold world;
	world.Initialize(&p_manifold, p_bxa, p_ra, p_bxb, p_rb);
	if (world.separations[0] >= -1e-4f) {
		return; // only overlapping pairs
	}
	Vector2 b2_normal(world.normal.x, world.normal.y);
	if (!p_flip) {
		b2_normal = -b2_normal;
	}
	real_t b2_depth = -world.separations[0];
	Vector2 b2_point(world.points[0].x, world.points[0].y);

	CircleBox2DContact got;
	ContactCollector2D collector;
	collector.callback = CircleBox2DContact::callback;
	collector.userdata = &got;
	sat_2d_get_collision_func(0, Physics2DServer::SHAPE_CIRCLE, p_b->get_type())(&p_circle, p_xa, p_b, p_xb, &collector,
			Vector2(), Vector2(), 0, 0);
	Vector2 normal = collector.swap ? -collector.normal : collector.normal;
	Vector2 a = collector.swap ? got.b : got.a;
	Vector2 b = collector.swap ? got.a : got.b;
	real_t depth = (b - a).dot(normal);

	bool same_axis = (normal - b2_normal).length() < 1e-4f;
	if (!same_axis && Math::abs(depth - b2_depth) < 1e-3f) {
		r_stats.ties++; // two axes within the tolerance: either library may pick either
		return;
	}
	r_stats.compared++;
	Vector2 mid = (a + b) * 0.5f;
	bool ok = collector.collided && got.count == 1 && same_axis && Math::abs(depth - b2_depth) < 1e-4f;
	if (ok && (mid - b2_point).length() >= 1e-4f) {
		// A vertex axis within the support threshold of a face normal hands over the face,
		// and the contact on B is the foot on the face's line, a little past the vertex
		// where Box2D keeps it: only along the face, by the distance times that angle.
		Vector2 supports[2];
		int count = 0;
		p_b->get_supports(p_xb.basis_xform_inv(normal).normalized(), supports, count);
		ok = count == 2 && (mid - b2_point).length() < 0.0065f * MAX(depth, real_t(1)) &&
				Math::abs((mid - b2_point).dot(normal)) < 1e-4f;
		r_stats.face_handovers++;
	}
	if (!ok) {
		r_stats.failures++;
		ADD_FAILURE() << "type " << p_b->get_type() << " circle at (" << p_xa.get_origin().x << ", " << p_xa.get_origin().y
					  << ") contacts " << got.count << " normal (" << normal.x << ", " << normal.y << ") want ("
					  << b2_normal.x << ", " << b2_normal.y << ") depth " << depth << " want " << b2_depth << " point ("
					  << mid.x << ", " << mid.y << ") want (" << b2_point.x << ", " << b2_point.y << ")";
	}
}

TEST(SatCircleRow2DBox2D, ManifoldsAgreeWithBox2D) {
	std::mt19937 rng(570057);
	std::uniform_real_distribution<float> u(-1, 1);
	std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
	CircleBox2DStats stats[3];

	for (int i = 0; i < 30000 && stats[0].failures + stats[1].failures + stats[2].failures < 10; i++) {
		int kind = i % 3; // circle, rectangle, polygon
		float ra = 0.1f + (u(rng) + 1) * 0.6f;
		CircleShape2DSW circle;
		circle.set_data(ra);
		b2CircleShape b2_circle;
		b2_circle.m_radius = ra;
		float angle_a = angle(rng), angle_b = angle(rng);
		Vector2 oa(u(rng) * 1.5f, u(rng) * 1.5f), ob(u(rng) * 0.5f, u(rng) * 0.5f);
		Transform2D xa(angle_a, oa), xb(angle_b, ob);
		b2Transform bxa, bxb;
		bxa.Set(b2Vec2(oa.x, oa.y), angle_a);
		bxb.Set(b2Vec2(ob.x, ob.y), angle_b);
		b2Manifold m;

		if (kind == 0) {
			float rb = 0.1f + (u(rng) + 1) * 0.6f;
			CircleShape2DSW other;
			other.set_data(rb);
			b2CircleShape b2_other;
			b2_other.m_radius = rb;
			b2CollideCircles(&m, &b2_circle, bxa, &b2_other, bxb);
			compare_manifold(circle, xa, &other, xb, m, bxa, ra, bxb, rb, false, stats[0]);
			continue;
		}

		b2PolygonShape b2_polygon;
		std::unique_ptr<Shape2DSW> shape;
		if (kind == 1) {
			Vector2 he(0.1f + (u(rng) + 1) * 0.6f, 0.1f + (u(rng) + 1) * 0.6f);
			auto rect = std::make_unique<RectangleShape2DSW>();
			rect->set_data(he);
			shape = std::move(rect);
			b2_polygon.SetAsBox(he.x, he.y);
		} else {
			// Three to eight points on a circle, at least 0.3 radians apart, counter-clockwise.
			int n = 3 + int((u(rng) + 1) * 2.99f);
			float r = 0.3f + (u(rng) + 1) * 0.5f;
			std::vector<float> gaps(n);
			float total = 0;
			for (float &g : gaps) {
				g = 0.3f + (u(rng) + 1);
				total += g;
			}
			PoolVector<Vector2> pts;
			b2Vec2 b2_pts[8];
			float t = angle(rng);
			for (int k = 0; k < n; k++) {
				pts.push_back(Vector2(r * std::cos(t), r * std::sin(t)));
				b2_pts[k] = b2Vec2(r * std::cos(t), r * std::sin(t));
				t += gaps[k] * 6.2831853f / total;
			}
			auto polygon = std::make_unique<ConvexPolygonShape2DSW>();
			polygon->set_data(pts);
			shape = std::move(polygon);
			b2_polygon.Set(b2_pts, n);
			ASSERT_EQ(b2_polygon.m_count, n) << "Box2D welded or dropped a vertex";
		}
		b2_polygon.m_radius = 0;
		// Box2D takes the polygon first; its normal then already runs from our B to A.
		b2CollidePolygonAndCircle(&m, &b2_polygon, bxb, &b2_circle, bxa);
		compare_manifold(circle, xa, shape.get(), xb, m, bxb, 0, bxa, ra, true, stats[kind]);
	}

	const char *names[3] = { "circle", "rectangle", "polygon" };
	for (int k = 0; k < 3; k++) {
		SCOPED_TRACE(names[k]);
		EXPECT_EQ(stats[k].failures, 0);
		EXPECT_GT(stats[k].compared, 3000);
		// Ties are rare: a few in a thousand at most.
		EXPECT_LT(stats[k].ties * 50, stats[k].compared);
		EXPECT_LT(stats[k].face_handovers * 50, stats[k].compared);
		printf("%s: %d compared, %d ties skipped, %d faces handed over\n", names[k], stats[k].compared, stats[k].ties,
				stats[k].face_handovers);
	}
}

#else

TEST(SatCircleRow2DBox2D, ManifoldsAgreeWithBox2D) {
	GTEST_SKIP() << "libbox2d-dev is not installed";
}

#endif

} // namespace
