#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"
#include "tests/test_utils.h"

namespace {

#define STATIC_EXPECT_V3_NEAR(m_a, m_b, m_eps) EXPECT_LT(((m_a) - (m_b)).length(), m_eps) << String(m_a).utf8().get_data()

struct StaticContact {
	Vector3 a;
	Vector3 b;
};

void collect_static_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	static_cast<std::vector<StaticContact> *>(p_userdata)->push_back({ p_a, p_b });
}

Transform placed(const Vector3 &p_origin) {
	return Transform(Basis(), p_origin);
}

std::vector<StaticContact> generate(const std::vector<Vector3> &p_a, SupportKind p_kind_a, const std::vector<Vector3> &p_b,
		SupportKind p_kind_b, const Vector3 &p_normal, ContactCollector *r_collector = nullptr) {
	std::vector<StaticContact> out;
	ContactCollector local;
	ContactCollector &collector = r_collector ? *r_collector : local;
	collector.callback = collect_static_contact;
	collector.user_data = &out;
	collector.normal = p_normal;
	generate_contacts_from_supports(p_a.data(), (int)p_a.size(), p_kind_a, p_b.data(), (int)p_b.size(), p_kind_b, &collector);
	return out;
}

} // namespace

TEST(SatContactGenerators, PointsEdgesAndFaces) {
	const Vector3 up(0, 1, 0);
	// Point against a zero-length edge: its first end.
	auto c = generate({ Vector3(3, 1, 0) }, SUPPORT_POINT, { Vector3(1, 0, 0), Vector3(1, 0, 0) }, SUPPORT_EDGE, up);
	ASSERT_EQ(c.size(), 1u);
	EXPECT_EQ(c[0].b, Vector3(1, 0, 0));
	// Point against a face: projected even outside the outline.
	c = generate({ Vector3(5, 0.5f, 5) }, SUPPORT_POINT, { Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0) }, SUPPORT_FACE, up);
	ASSERT_EQ(c.size(), 1u);
	STATIC_EXPECT_V3_NEAR(c[0].b, Vector3(5, 0, 5), 1e-6);

	// Parallel edges: the second and third of the four sorted projections, even apart.
	c = generate({ Vector3(0, 0, 0), Vector3(2, 0, 0) }, SUPPORT_EDGE, { Vector3(1, -0.1f, 0), Vector3(5, -0.1f, 0) }, SUPPORT_EDGE, up);
	ASSERT_EQ(c.size(), 2u);
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(1, 0, 0), 1e-6);
	STATIC_EXPECT_V3_NEAR(c[1].a, Vector3(2, 0, 0), 1e-6);
	STATIC_EXPECT_V3_NEAR(c[1].b, Vector3(2, -0.1f, 0), 1e-6);
	// Crossed edges: A clamped to its segment, B not.
	c = generate({ Vector3(-1, 0, 0), Vector3(-0.5f, 0, 0) }, SUPPORT_EDGE, { Vector3(0, -0.1f, -1), Vector3(0, -0.1f, 1) }, SUPPORT_EDGE, up);
	ASSERT_EQ(c.size(), 1u);
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(-0.5f, 0, 0), 1e-6);
	STATIC_EXPECT_V3_NEAR(c[0].b, Vector3(0, -0.1f, 0), 1e-6);

	// An edge crossing a square's outline is cut there; points in front are dropped.
	const std::vector<Vector3> square = { Vector3(-1, 0, -1), Vector3(-1, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, -1) };
	c = generate({ Vector3(0, -0.1f, 0), Vector3(3, -0.1f, 0) }, SUPPORT_EDGE, square, SUPPORT_FACE, up);
	ASSERT_EQ(c.size(), 2u);
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(0, -0.1f, 0), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[1].a, Vector3(1, -0.1f, 0), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[1].b, Vector3(1, 0, 0), 1e-5);
	c = generate({ Vector3(0, 0.1f, 0), Vector3(0.5f, 0.1f, 0) }, SUPPORT_EDGE, square, SUPPORT_FACE, up);
	EXPECT_TRUE(c.empty());
	// Face against face: the overlap of two squares.
	const std::vector<Vector3> shifted = { Vector3(0, -0.1f, 0), Vector3(0, -0.1f, 2), Vector3(2, -0.1f, 2), Vector3(2, -0.1f, 0) };
	c = generate(shifted, SUPPORT_FACE, square, SUPPORT_FACE, up);
	ASSERT_EQ(c.size(), 4u);
	for (const StaticContact &k : c) {
		EXPECT_GE(k.a.x, -1e-5f);
		EXPECT_LE(k.a.x, 1 + 1e-5f);
		EXPECT_NEAR(k.b.y, 0, 1e-6);
	}

	// A point on B against a face on A: the sets are exchanged and the normal negated, the
	// callback still gets A's point first.
	ContactCollector collector;
	c = generate(square, SUPPORT_FACE, { Vector3(0, -0.2f, 0) }, SUPPORT_POINT, -up, &collector);
	ASSERT_EQ(c.size(), 1u);
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(0, 0, 0), 1e-6);
	STATIC_EXPECT_V3_NEAR(c[0].b, Vector3(0, -0.2f, 0), 1e-6);
	EXPECT_TRUE(collector.swap);
	EXPECT_EQ(collector.normal, up);
}

TEST(SatContactGenerators, Circles) {
	// The normal points from B to A: A's points lie below B's to count as touching.
	const Vector3 up(0, 1, 0);
	// A disk of radius 1 in the plane y = 0.
	const std::vector<Vector3> disk = { Vector3(), Vector3(1, 0, 0), Vector3(0, 0, 1) };
	// An edge with both ends inside gives its ends.
	auto c = generate({ Vector3(-0.5f, -0.1f, 0), Vector3(0.5f, -0.1f, 0) }, SUPPORT_EDGE, disk, SUPPORT_CIRCLE, up);
	ASSERT_EQ(c.size(), 2u);
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(-0.5f, -0.1f, 0), 1e-6);
	STATIC_EXPECT_V3_NEAR(c[0].b, Vector3(-0.5f, 0, 0), 1e-6);
	// An edge crossing the rim twice gives the two crossings.
	c = generate({ Vector3(-2, -0.1f, 0), Vector3(2, -0.1f, 0) }, SUPPORT_EDGE, disk, SUPPORT_CIRCLE, up);
	ASSERT_EQ(c.size(), 2u);
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(-1, -0.1f, 0), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[1].a, Vector3(1, -0.1f, 0), 1e-5);

	// Two equal disks on one centre: three points of B's rim, in A's plane.
	const std::vector<Vector3> disk_below = { Vector3(0, -0.1f, 0), Vector3(1, -0.1f, 0), Vector3(0, -0.1f, 1) };
	c = generate(disk_below, SUPPORT_CIRCLE, disk, SUPPORT_CIRCLE, up);
	ASSERT_EQ(c.size(), 3u);
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(1, -0.1f, 0), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[1].a, Vector3(-0.5f, -0.1f, 0.8660254f), 1e-5);
	// Unit disks one apart: the two rim crossings, A's rim point towards B and B's towards A.
	const std::vector<Vector3> disk_aside = { Vector3(1, -0.1f, 0), Vector3(2, -0.1f, 0), Vector3(1, -0.1f, 1) };
	c = generate(disk_aside, SUPPORT_CIRCLE, disk, SUPPORT_CIRCLE, up);
	ASSERT_EQ(c.size(), 4u);
	const real_t h = std::sqrt(3.0f) / 2;
	STATIC_EXPECT_V3_NEAR(c[0].a, Vector3(0.5f, -0.1f, -h), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[1].a, Vector3(0.5f, -0.1f, h), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[2].a, Vector3(0, -0.1f, 0), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[3].a, Vector3(1, -0.1f, 0), 1e-5);
	STATIC_EXPECT_V3_NEAR(c[3].b, Vector3(1, 0, 0), 1e-5);
}

TEST(EpaPenetration, KnownDepthsAndEdgeDistances) {
	SphereShapeSW sphere;
	sphere.set_data(1);
	BoxShapeSW box;
	box.set_data(Vector3(1, 1, 1));
	struct Case {
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		real_t depth;
		Vector3 normal;
	};
	const Case cases[] = {
		{ &sphere, placed(Vector3()), &sphere, placed(Vector3(1.5f, 0, 0)), 0.5f, Vector3(-1, 0, 0) },
		{ &box, placed(Vector3()), &box, placed(Vector3(0.03f, 1.8f, 0.05f)), 0.2f, Vector3(0, -1, 0) },
		{ &sphere, placed(Vector3(0.02f, 0.01f, 1.7f)), &box, placed(Vector3()), 0.3f, Vector3(0, 0, 1) },
	};
	for (const Case &c : cases) {
		PenetrationResult r;
		ASSERT_TRUE(gjk_epa_penetration(c.a, c.ta, c.b, c.tb, c.tb.origin - c.ta.origin, r));
		EXPECT_EQ(r.status, PENETRATION_PENETRATING);
		EXPECT_NEAR(-r.distance, c.depth, 2e-3);
		EXPECT_NEAR(r.witness_a.distance_to(r.witness_b), c.depth, 2e-3);
		STATIC_EXPECT_V3_NEAR(r.normal, c.normal, 2e-2);
	}
	// Apart: no penetration, the status says separated, not failed.
	PenetrationResult r;
	EXPECT_FALSE(gjk_epa_penetration(&sphere, Transform(), &sphere, placed(Vector3(3, 0, 0)), Vector3(3, 0, 0), r));
	EXPECT_EQ(r.status, PENETRATION_SEPARATED);
	// Margins grow both shapes: 0.1 apart, 0.06 each.
	EXPECT_TRUE(gjk_epa_penetration(&sphere, Transform(), &sphere, placed(Vector3(2.1f, 0.01f, 0)), Vector3(2.1f, 0, 0), r, 0.06f, 0.06f));
	EXPECT_NEAR(-r.distance, 0.02f, 2e-3);

	// Zero direction: the sampler uses the normalised (-1, -1, -1).
	STATIC_EXPECT_V3_NEAR(support_with_margin(&box, Vector3(), 0), Vector3(-1, -1, -1), 1e-6);
	STATIC_EXPECT_V3_NEAR(support_with_margin(&sphere, Vector3(0, 2, 0), 0.5f), Vector3(0, 1.5f, 0), 1e-6);

	// The edge nearest to the origin at an end point: that end's distance.
	real_t d = -1;
	const Vector3 n(0, 0, 1);
	ASSERT_TRUE(epa_edge_distance(n, Vector3(2, -1, 0), Vector3(1, -1, 0), d));
	EXPECT_NEAR(d, std::sqrt(2.0f), 1e-6);
	ASSERT_TRUE(epa_edge_distance(n, Vector3(1, -1, 0), Vector3(-1, -1, 0), d));
	EXPECT_NEAR(d, 1, 1e-6);
	// The origin on the inner side of the edge.
	EXPECT_FALSE(epa_edge_distance(n, Vector3(-1, -1, 0), Vector3(1, -1, 0), d));
}

TEST(SolveStatic, PlaneCases) {
	PlaneShapeSW plane; // y = 0, facing up.
	plane.set_data(Plane(Vector3(0, 1, 0), 0));
	BoxShapeSW box;
	box.set_data(Vector3(1, 1, 1));
	std::vector<StaticContact> contacts;
	// Plane as B: the box's points come first.
	ASSERT_TRUE(CollisionSolverSW::solve_static(&box, placed(Vector3(0, 0.9f, 0)), &plane, Transform(), collect_static_contact, &contacts));
	ASSERT_EQ(contacts.size(), 4u);
	for (const StaticContact &c : contacts) {
		EXPECT_NEAR(c.a.y, -0.1f, 1e-5);
		EXPECT_NEAR(c.b.y, 0, 1e-5);
	}
	contacts.clear();
	ASSERT_TRUE(CollisionSolverSW::solve_static(&plane, Transform(), &box, placed(Vector3(0, 0.9f, 0)), collect_static_contact, &contacts));
	EXPECT_NEAR(contacts[0].a.y, 0, 1e-5);
	// Resting exactly on the plane is no contact.
	EXPECT_FALSE(CollisionSolverSW::solve_static(&box, placed(Vector3(0, 1, 0)), &plane, Transform(), nullptr, nullptr));

	// A cylinder on its cap: three rim points 120 degrees apart.
	CylinderShapeSW cylinder;
	Dictionary d;
	d["radius"] = 1.0f;
	d["height"] = 2.0f;
	cylinder.set_data(d);
	contacts.clear();
	ASSERT_TRUE(CollisionSolverSW::solve_static(&plane, Transform(), &cylinder, placed(Vector3(0, 0.9f, 0)), collect_static_contact, &contacts));
	ASSERT_EQ(contacts.size(), 3u);
	for (const StaticContact &c : contacts) {
		EXPECT_NEAR(c.b.y, -0.1f, 1e-5);
		EXPECT_NEAR(Vector2(c.b.x, c.b.z).length(), 1, 1e-5);
	}

	// Concave shapes and planes offer no supports: nothing, silently.
	ConcavePolygonShapeSW mesh;
	PoolVector<Vector3> tri;
	tri.push_back(Vector3(-1, -1, 0));
	tri.push_back(Vector3(1, -1, 0));
	tri.push_back(Vector3(0, 1, 0));
	mesh.set_data(tri);
	ReportCapture capture;
	EXPECT_FALSE(CollisionSolverSW::solve_static(&plane, Transform(), &mesh, Transform(), collect_static_contact, &contacts));
	EXPECT_FALSE(CollisionSolverSW::solve_static(&plane, Transform(), &plane, Transform(), collect_static_contact, &contacts));
	RayShapeSW ray;
	EXPECT_FALSE(CollisionSolverSW::solve_static(&ray, Transform(), &plane, Transform(), collect_static_contact, &contacts));
	EXPECT_FALSE(CollisionSolverSW::solve_static(&ray, Transform(), &ray, Transform(), collect_static_contact, &contacts));
	EXPECT_FALSE(CollisionSolverSW::solve_static(&mesh, Transform(), &mesh, Transform(), collect_static_contact, &contacts));
	EXPECT_EQ(capture.count(), 0u);

	// A position that is no number counts as below the plane.
	contacts.clear();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	SphereShapeSW sphere;
	sphere.set_data(1);
	EXPECT_TRUE(CollisionSolverSW::solve_static(&sphere, placed(Vector3(0, nan, 0)), &plane, Transform(), collect_static_contact, &contacts));
}

TEST(SolveStatic, RayCases) {
	RayShapeSW ray;
	Dictionary d;
	d["length"] = 3.0f;
	d["slips_on_slope"] = false;
	ray.set_data(d);
	BoxShapeSW box;
	box.set_data(Vector3(1, 1, 1));
	// Along +z from z = -3, length 3: ends at 0, inside the box; hits its face at z = -1.
	std::vector<StaticContact> contacts;
	ASSERT_TRUE(CollisionSolverSW::solve_static(&ray, placed(Vector3(0.2f, 0, -3)), &box, Transform(), collect_static_contact, &contacts));
	ASSERT_EQ(contacts.size(), 1u);
	STATIC_EXPECT_V3_NEAR(contacts[0].a, Vector3(0.2f, 0, 0), 1e-5);
	STATIC_EXPECT_V3_NEAR(contacts[0].b, Vector3(0.2f, 0, -1), 1e-5);
	contacts.clear();
	ASSERT_TRUE(CollisionSolverSW::solve_static(&box, Transform(), &ray, placed(Vector3(0.2f, 0, -3)), collect_static_contact, &contacts));
	STATIC_EXPECT_V3_NEAR(contacts[0].a, Vector3(0.2f, 0, -1), 1e-5);
	EXPECT_FALSE(CollisionSolverSW::solve_static(&ray, placed(Vector3(5, 0, -3)), &box, Transform(), collect_static_contact, &contacts));

	// Slipping on a slope: pushed out along the surface normal by the ray's reach.
	d["slips_on_slope"] = true;
	ray.set_data(d);
	contacts.clear();
	ASSERT_TRUE(CollisionSolverSW::solve_static(&ray, placed(Vector3(0.2f, 0, -3)), &box, Transform(), collect_static_contact, &contacts));
	STATIC_EXPECT_V3_NEAR(contacts[0].b, Vector3(0.2f, 0, -1), 1e-5);
}

TEST(SolveStatic, ConcaveMeshesAndHeightMaps) {
	ConcavePolygonShapeSW mesh;
	PoolVector<Vector3> points;
	// Two floor triangles side by side, and one far off.
	const Vector3 tri[] = { Vector3(-1, 0, -1), Vector3(-1, 0, 1), Vector3(1, 0, -1), Vector3(1, 0, -1), Vector3(-1, 0, 1), Vector3(1, 0, 1),
		Vector3(9, 0, -1), Vector3(9, 0, 1), Vector3(11, 0, -1) };
	for (const Vector3 &v : tri) {
		points.push_back(v);
	}
	mesh.set_data(points);
	SphereShapeSW sphere;
	sphere.set_data(0.5f);
	std::vector<StaticContact> contacts;
	// Over the shared edge: a contact from each triangle, the sphere's point first.
	ASSERT_TRUE(CollisionSolverSW::solve_static(&sphere, placed(Vector3(0.1f, 0.4f, 0.1f)), &mesh, Transform(), collect_static_contact, &contacts));
	ASSERT_EQ(contacts.size(), 2u);
	for (const StaticContact &c : contacts) {
		EXPECT_LT(c.a.y, -0.05f);
		EXPECT_NEAR(c.b.y, 0, 1e-4);
	}
	// The concave shape as A: the points come back in the caller's order.
	contacts.clear();
	ASSERT_TRUE(CollisionSolverSW::solve_static(&mesh, Transform(), &sphere, placed(Vector3(0.1f, 0.4f, 0.1f)), collect_static_contact, &contacts));
	ASSERT_EQ(contacts.size(), 2u);
	EXPECT_NEAR(contacts[0].a.y, 0, 1e-4);
	// The margin goes to the convex operand, whichever side it is on.
	EXPECT_FALSE(CollisionSolverSW::solve_static(&sphere, placed(Vector3(0, 0.55f, 0)), &mesh, Transform(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolverSW::solve_static(&sphere, placed(Vector3(0, 0.55f, 0)), &mesh, Transform(), nullptr, nullptr, nullptr, 0.1f));
	EXPECT_TRUE(CollisionSolverSW::solve_static(&mesh, Transform(), &sphere, placed(Vector3(0, 0.55f, 0)), nullptr, nullptr, nullptr, 0.1f));
	// Over nothing.
	EXPECT_FALSE(CollisionSolverSW::solve_static(&sphere, placed(Vector3(5, 0.2f, 0)), &mesh, Transform(), nullptr, nullptr));

	// A flat 3 x 3 height map at height 1.
	HeightMapShapeSW heights;
	Dictionary d;
	d["width"] = 3;
	d["depth"] = 3;
	PoolVector<real_t> samples;
	for (int i = 0; i < 9; i++) {
		samples.push_back(1);
	}
	d["heights"] = samples;
	heights.set_data(d);
	BoxShapeSW box;
	box.set_data(Vector3(0.25f, 0.25f, 0.25f));
	contacts.clear();
	ASSERT_TRUE(CollisionSolverSW::solve_static(&box, placed(Vector3(0.3f, 1.2f, 0.3f)), &heights, Transform(), collect_static_contact, &contacts));
	ASSERT_FALSE(contacts.empty());
	for (const StaticContact &c : contacts) {
		EXPECT_NEAR(c.a.y, 0.95f, 1e-4);
		EXPECT_NEAR(c.b.y, 1, 1e-4);
	}
	EXPECT_FALSE(CollisionSolverSW::solve_static(&box, placed(Vector3(0.3f, 1.3f, 0.3f)), &heights, Transform(), nullptr, nullptr));
}

TEST(SolveStatic, ConvexPairsKeepTheSeparatingAxis) {
	BoxShapeSW box;
	box.set_data(Vector3(1, 1, 1));
	Vector3 axis;
	std::vector<StaticContact> contacts;
	// A box on a larger box: the face axis, four corners.
	BoxShapeSW floor;
	floor.set_data(Vector3(5, 1, 5));
	ASSERT_TRUE(CollisionSolverSW::solve_static(&box, placed(Vector3(0.5f, 1.9f, 0.3f)), &floor, Transform(), collect_static_contact, &contacts, &axis));
	EXPECT_EQ(contacts.size(), 4u);
	STATIC_EXPECT_V3_NEAR(axis, Vector3(0, 1, 0), 1e-6);
	// The margin grows A only.
	EXPECT_FALSE(CollisionSolverSW::solve_static(&box, placed(Vector3(0, 2.05f, 0)), &floor, Transform(), nullptr, nullptr));
	EXPECT_TRUE(CollisionSolverSW::solve_static(&box, placed(Vector3(0, 2.05f, 0)), &floor, Transform(), nullptr, nullptr, nullptr, 0.06f));
}

// Every pair of overlapping solids collides in either order, with and without a margin
// (which grows the caller's A whichever way the pair is turned), and a second call gives
// the same bits: the result, every contact in order, and the kept axis.
TEST(SolveStatic, OverlappingSolidPairsCollideAndGiveTheSameBitsEveryTime) {
	struct Made {
		std::unique_ptr<ShapeSW> shape;
		Transform transform;
	};
	const auto make = [](int p_kind, bool p_second) {
		Made m;
		Dictionary d;
		switch (p_kind) {
			case 0: {
				SphereShapeSW *s = new SphereShapeSW;
				s->set_data(0.5f);
				m.shape.reset(s);
			} break;
			case 1: {
				BoxShapeSW *s = new BoxShapeSW;
				s->set_data(Vector3(0.5f, 0.4f, 0.3f));
				m.shape.reset(s);
			} break;
			case 2: {
				CapsuleShapeSW *s = new CapsuleShapeSW;
				d["radius"] = 0.3f;
				d["height"] = 1.0f;
				s->set_data(d);
				m.shape.reset(s);
			} break;
			case 3: {
				CylinderShapeSW *s = new CylinderShapeSW;
				d["radius"] = 0.4f;
				d["height"] = 1.0f;
				s->set_data(d);
				m.shape.reset(s);
			} break;
			default: {
				// A hull, which takes the general separating-axis test.
				ConvexPolygonShapeSW *s = new ConvexPolygonShapeSW;
				PoolVector<Vector3> points;
				for (int i = 0; i < 8; i++) {
					points.push_back(Vector3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.4f : -0.4f, i & 4 ? 0.3f : -0.3f));
				}
				s->set_data(points);
				m.shape.reset(s);
			} break;
		}
		m.transform = p_second ? Transform(Basis(Vector3(1, 0.2f, 0.5f).normalized(), 0.9f), Vector3(0.55f, 0.1f, 0.05f))
							   : Transform(Basis(Vector3(0.3f, 1, 0.2f).normalized(), 0.4f), Vector3());
		return m;
	};
	struct Outcome {
		bool collided;
		std::vector<StaticContact> contacts;
		Vector3 axis;
	};
	const auto solve = [](const Made &p_a, const Made &p_b, real_t p_margin) {
		Outcome o;
		o.axis = Vector3(0.6f, 0.8f, 0); // A kept axis that does not separate them.
		o.collided = CollisionSolverSW::solve_static(p_a.shape.get(), p_a.transform, p_b.shape.get(), p_b.transform, collect_static_contact,
				&o.contacts, &o.axis, p_margin);
		return o;
	};
	const auto bits = [](const Vector3 &p_v) {
		uint32_t b[3];
		memcpy(b, &p_v.x, sizeof(b[0]));
		memcpy(b + 1, &p_v.y, sizeof(b[0]));
		memcpy(b + 2, &p_v.z, sizeof(b[0]));
		return std::vector<uint32_t>(b, b + 3);
	};
	for (int kind_a = 0; kind_a < 5; kind_a++) {
		for (int kind_b = 0; kind_b < 5; kind_b++) {
			for (real_t margin : { 0.0f, 0.05f }) {
				SCOPED_TRACE("kinds " + std::to_string(kind_a) + ", " + std::to_string(kind_b) + ", margin " + std::to_string(margin));
				const Made a = make(kind_a, false);
				const Made b = make(kind_b, true);
				const Outcome first = solve(a, b, margin);
				const Outcome later = solve(a, b, margin);
				EXPECT_TRUE(first.collided);
				EXPECT_EQ(later.collided, first.collided);
				EXPECT_EQ(bits(later.axis), bits(first.axis));
				ASSERT_EQ(later.contacts.size(), first.contacts.size());
				for (size_t i = 0; i < first.contacts.size(); i++) {
					EXPECT_EQ(bits(later.contacts[i].a), bits(first.contacts[i].a));
					EXPECT_EQ(bits(later.contacts[i].b), bits(first.contacts[i].b));
				}
			}
		}
	}
}
