#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "core/dictionary.h"
#include "core/math/geometry.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"
#include "tests/test_utils.h"

namespace {

#define EXPECT_V3_NEAR(m_a, m_b, m_eps) EXPECT_LT(((m_a) - (m_b)).length(), m_eps) << String(m_a).utf8().get_data()

Transform at(const Vector3 &p_origin) {
	return Transform(Basis(), p_origin);
}

// A disk feature of the wrong size, as only a broken shape gives.
struct BadCircleShape : SphereShapeSW {
	void get_supports(const Vector3 &, int, Vector3 *r_supports, int &r_amount, SupportKind &r_type) const override {
		r_supports[0] = Vector3();
		r_supports[1] = Vector3(1, 0, 0);
		r_amount = 2;
		r_type = SUPPORT_CIRCLE;
	}
};

// A box whose support is not a number, as a shape with corrupt data gives.
struct NaNSupportBoxShape : BoxShapeSW {
	Vector3 get_support(const Vector3 &) const override {
		const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
		return Vector3(nan, nan, nan);
	}
};

} // namespace

// No comparison with NaN holds, so GJK on such a shape stops without enclosing the
// origin: the penetration test answers no penetration and leaves the result's points
// alone, rather than reporting a depth that is not a number.
TEST(GjkEpaPenetration, ASupportThatIsNotANumberFailsCleanly) {
	NaNSupportBoxShape broken;
	broken.set_data(Vector3(1, 1, 1));
	BoxShapeSW box;
	box.set_data(Vector3(1, 1, 1));
	for (bool broken_first : { true, false }) {
		PenetrationResult r;
		const bool penetrating = broken_first ? gjk_epa_penetration(&broken, at(Vector3()), &box, at(Vector3(0.5f, 0, 0)), Vector3(1, 0, 0), r) : gjk_epa_penetration(&box, at(Vector3()), &broken, at(Vector3(0.5f, 0, 0)), Vector3(1, 0, 0), r);
		EXPECT_FALSE(penetrating) << broken_first;
		EXPECT_NE(r.status, PENETRATION_PENETRATING) << broken_first;
		EXPECT_EQ(r.witness_a, Vector3()) << broken_first;
		EXPECT_EQ(r.witness_b, Vector3()) << broken_first;
	}
}

TEST(GjkDistance, SpheresApartTouchingAndOverlapping) {
	SphereShapeSW a, b;
	a.set_data(1);
	b.set_data(1);
	DistanceResult r;
	ASSERT_TRUE(gjk_distance(&a, at(Vector3()), &b, at(Vector3(3, 0, 0)), Vector3(3, 0, 0), r));
	EXPECT_NEAR(r.distance, 1, 1e-4);
	EXPECT_V3_NEAR(r.witness_A, Vector3(1, 0, 0), 1e-3);
	EXPECT_V3_NEAR(r.witness_B, Vector3(2, 0, 0), 1e-3);
	EXPECT_V3_NEAR(r.normal, Vector3(-1, 0, 0), 1e-3);
	EXPECT_EQ(r.status, DISTANCE_SEPARATED);

	EXPECT_FALSE(gjk_distance(&a, at(Vector3()), &b, at(Vector3(1.5f, 0, 0)), Vector3(1.5f, 0, 0), r));
	EXPECT_EQ(r.status, DISTANCE_PENETRATING);
	// Within 0.0001 counts as touching.
	EXPECT_FALSE(gjk_distance(&a, at(Vector3()), &b, at(Vector3(2.00005f, 0, 0)), Vector3(2, 0, 0), r));
	EXPECT_EQ(r.status, DISTANCE_PENETRATING);
	// A zero guess starts along +x and still converges.
	ASSERT_TRUE(gjk_distance(&a, at(Vector3()), &b, at(Vector3(0, 4, 0)), Vector3(), r));
	EXPECT_NEAR(r.distance, 2, 1e-4);
}

TEST(GjkDistance, BoxesAndHullsAtKnownDistances) {
	BoxShapeSW box;
	box.set_data(Vector3(1, 1, 1));
	CapsuleShapeSW capsule;
	Dictionary d;
	d["radius"] = 0.5f;
	d["height"] = 2;
	capsule.set_data(d);
	ConvexPolygonShapeSW hull;
	PoolVector<Vector3> tetra;
	tetra.push_back(Vector3(0, 0, 0));
	tetra.push_back(Vector3(1, 0, 0));
	tetra.push_back(Vector3(0, 1, 0));
	tetra.push_back(Vector3(0, 0, 1));
	hull.set_data(tetra);
	struct Case {
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		real_t distance;
	};
	const Basis quarter_turn_y(0, 0, 1, 0, 1, 0, -1, 0, 0);
	const Case cases[] = {
		{ &box, at(Vector3()), &box, at(Vector3(5, 0, 0)), 3 },
		{ &box, at(Vector3()), &box, at(Vector3(3, 3, 0)), real_t(Math::sqrt(2.0)) },
		// The capsule lies along z; turned a quarter about y it lies along x.
		{ &box, at(Vector3()), &capsule, Transform(quarter_turn_y, Vector3(0, 3, 0)), 1.5f },
		{ &box, at(Vector3()), &capsule, at(Vector3(0, 0, 6)), 3.5f },
		{ &hull, at(Vector3(3, 0, 0)), &box, at(Vector3()), 2 },
		// The hull's slanted face x + y + z = 1 faces the box's corner.
		{ &hull, at(Vector3(-1, -1, -1) * 3), &box, at(Vector3()), real_t(5.0 / Math::sqrt(3.0)) },
	};
	for (const Case &c : cases) {
		DistanceResult r;
		ASSERT_TRUE(gjk_distance(c.a, c.ta, c.b, c.tb, c.tb.origin - c.ta.origin, r));
		EXPECT_NEAR(r.distance, c.distance, 1e-3);
		EXPECT_NEAR(r.witness_A.distance_to(r.witness_B), c.distance, 1e-3);
	}
	DistanceResult r;
	EXPECT_FALSE(gjk_distance(&hull, at(Vector3(0.5f, 0.5f, 0.5f)), &box, at(Vector3()), Vector3(), r));
}

TEST(SolveDistance, PlaneCases) {
	PlaneShapeSW plane;
	plane.set_data(Plane(Vector3(0, 1, 0), 0));
	SphereShapeSW sphere;
	sphere.set_data(1);
	Vector3 pa, pb;
	ASSERT_TRUE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(0, 3, 0)), &plane, Transform(), pa, pb));
	EXPECT_V3_NEAR(pa, Vector3(0, 2, 0), 1e-6);
	EXPECT_V3_NEAR(pb, Vector3(0, 0, 0), 1e-6);
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(0, 0.5f, 0)), &plane, Transform(), pa, pb));
	EXPECT_V3_NEAR(pa, Vector3(0, -0.5f, 0), 1e-6);
	// Exactly on the plane is not apart.
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(0, 1, 0)), &plane, Transform(), pa, pb));
	pa = pb = Vector3(9, 9, 9);
	ASSERT_TRUE(CollisionSolverSW::solve_distance(&plane, Transform(), &plane, Transform(), pa, pb));
	EXPECT_EQ(pa, Vector3());
	EXPECT_EQ(pb, Vector3());

	// A cylinder on its cap: the rim points stand for the disk.
	CylinderShapeSW cylinder;
	Dictionary d;
	d["radius"] = 1;
	d["height"] = 2;
	cylinder.set_data(d);
	ASSERT_TRUE(CollisionSolverSW::solve_distance(&cylinder, at(Vector3(0, 1.5f, 0)), &plane, Transform(), pa, pb));
	EXPECT_NEAR(pa.y, 0.5f, 1e-6);

	// A cast's motion shape has no feature, yet a cast into the plane is not apart.
	MotionShapeSW motion;
	motion.shape = &sphere;
	motion.motion = Vector3(0, -5, 0);
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&motion, at(Vector3(0, 3, 0)), &plane, Transform(), pa, pb));
	motion.motion = Vector3(0, -1, 0);
	ASSERT_TRUE(CollisionSolverSW::solve_distance(&motion, at(Vector3(0, 3, 0)), &plane, Transform(), pa, pb));
	EXPECT_V3_NEAR(pa, Vector3(0, 1, 0), 1e-6);

	BadCircleShape bad;
	ReportCapture capture;
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&bad, at(Vector3(0, 3, 0)), &plane, Transform(), pa, pb));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"support_count != 3\" is true. Returned: false");
	EXPECT_EQ(capture.last().function, "solve_distance_plane");
}

TEST(SolveStaticPlane, BadCircleSupportIsReported) {
	PlaneShapeSW plane;
	plane.set_data(Plane(Vector3(0, 1, 0), 0));
	BadCircleShape bad;
	bad.set_data(1);
	ReportCapture capture;
	EXPECT_FALSE(CollisionSolverSW::solve_static(&bad, at(Vector3(0, -3, 0)), &plane, Transform(), nullptr, nullptr));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"support_count != 3\" is true. Returned: false");
	EXPECT_EQ(capture.last().function, "solve_static_plane");
	EXPECT_EQ(capture.last().file, "servers/physics/collision_solver_sw");
}

TEST(SolveDistance, ConcaveAndConvexCases) {
	ConcavePolygonShapeSW mesh;
	PoolVector<Vector3> points;
	// Two floor triangles far apart along x.
	const Vector3 tri[] = { Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(-1, 0, 1), Vector3(9, 0, -1), Vector3(11, 0, -1),
		Vector3(9, 0, 1) };
	for (const Vector3 &v : tri) {
		points.push_back(v);
	}
	mesh.set_data(points);
	SphereShapeSW sphere;
	sphere.set_data(1);
	Vector3 pa(7, 7, 7), pb(7, 7, 7);
	// A concave A is refused, points untouched.
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&mesh, Transform(), &sphere, Transform(), pa, pb));
	EXPECT_EQ(pa, Vector3(7, 7, 7));

	// The sphere's box reaches no face: apart, with zero points.
	ASSERT_TRUE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(0, 3, 0)), &mesh, Transform(), pa, pb));
	EXPECT_EQ(pa, Vector3());
	EXPECT_EQ(pb, Vector3());
	// A hint box reaching both faces: the nearer one is measured.
	const AABB hint(Vector3(-2, -1, -2), Vector3(14, 5, 4));
	ASSERT_TRUE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(-0.5f, 3, -0.5f)), &mesh, Transform(), pa, pb, hint));
	EXPECT_V3_NEAR(pa, Vector3(-0.5f, 2, -0.5f), 1e-2);
	EXPECT_V3_NEAR(pb, Vector3(-0.5f, 0, -0.5f), 1e-2);
	EXPECT_NEAR(pa.distance_to(pb), 2, 1e-4);
	// Overlapping one face: not apart.
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(10, 0.5f, 0)), &mesh, Transform(), pa, pb, hint));

	// Plain convex pair through GJK.
	BoxShapeSW box;
	box.set_data(Vector3(1, 1, 1));
	ASSERT_TRUE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(4, 0, 0)), &box, Transform(), pa, pb));
	// Witnesses on a curved surface are good to the square root of the accuracy.
	EXPECT_V3_NEAR(pa, Vector3(3, 0, 0), 1e-2);
	EXPECT_V3_NEAR(pb, Vector3(1, 0, 0), 1e-2);
	EXPECT_NEAR(pa.distance_to(pb), 2, 1e-4);
	pa = Vector3(7, 7, 7);
	EXPECT_FALSE(CollisionSolverSW::solve_distance(&sphere, at(Vector3(1.5f, 0, 0)), &box, Transform(), pa, pb));
	EXPECT_EQ(pa, Vector3(7, 7, 7));
}

// A small shape (1 unit across) against a large one (1 to 10,000 units) whose top lies at
// z = 0, overlapping or apart along z by a share of the small shape's size. Far from the
// origin of coordinates a float holds a few ten-thousandths at best, so gaps under a few
// units in the last place of the large shape's size may read as touching; any overlap
// must read as one, and a gap above that must be measured (within 0.0005 of it).
TEST(GjkDistance, LargeAndSmallShapesOverlapOrStayApart) {
	auto make_box = [](real_t p_size, real_t p_thickness) {
		auto *s = new BoxShapeSW;
		s->set_data(Vector3(p_size, p_size, p_thickness) * 0.5f);
		return s;
	};
	auto make_sphere = [](real_t p_size) {
		auto *s = new SphereShapeSW;
		s->set_data(p_size * 0.5f);
		return s;
	};
	auto make_capsule = [](real_t p_size) {
		// Along z, lying on its side after a quarter turn about x.
		auto *s = new CapsuleShapeSW;
		Dictionary d;
		d["radius"] = p_size * 0.25f;
		d["height"] = p_size;
		s->set_data(d);
		return s;
	};
	auto make_hull = [](real_t p_size) {
		// An octahedron p_size across.
		auto *s = new ConvexPolygonShapeSW;
		PoolVector<Vector3> points;
		const real_t h = p_size * 0.5f;
		for (int axis = 0; axis < 3; axis++) {
			for (real_t sign : { -1.0f, 1.0f }) {
				Vector3 p;
				p[axis] = sign * h;
				points.push_back(p);
			}
		}
		s->set_data(points);
		return s;
	};
	// Each shape with its half height along z after its turn.
	struct Made {
		std::unique_ptr<ShapeSW> shape;
		Basis basis;
		real_t half_height;
	};
	const Basis side(Vector3(1, 0, 0), Math_PI * 0.5f);
	auto make = [&](int p_kind, real_t p_size) {
		switch (p_kind) {
			case 0:
				return Made{ std::unique_ptr<ShapeSW>(make_sphere(p_size)), Basis(), p_size * 0.5f };
			case 1:
				return Made{ std::unique_ptr<ShapeSW>(make_box(p_size, p_size)), Basis(), p_size * 0.5f };
			case 2:
				return Made{ std::unique_ptr<ShapeSW>(make_capsule(p_size)), side, p_size * 0.25f };
			case 3:
				return Made{ std::unique_ptr<ShapeSW>(make_hull(p_size)), Basis(), p_size * 0.5f };
			default:
				return Made{ std::unique_ptr<ShapeSW>(make_box(p_size, 0)), Basis(), 0.0f };
		}
	};
	const char *names[] = { "sphere", "box", "capsule", "hull", "flat box" };
	int wrong = 0, cases = 0;
	for (int large_kind : { 0, 1, 2, 3, 4 }) {
		for (real_t size : { 1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f }) {
			const Made large = make(large_kind, size);
			const Transform large_at(large.basis, Vector3(0, 0, -large.half_height));
			// Units in the last place of the large shape's coordinates.
			const real_t resolution = 8 * size * std::numeric_limits<real_t>::epsilon();
			for (int small_kind = 0; small_kind < 4; small_kind++) {
				const Made small = make(small_kind, 1);
				for (real_t share : { 1e-3f, 1e-2f, 0.1f, 1.0f }) {
					for (real_t sign : { -1.0f, 1.0f }) {
						// An overlap at most brings the small shape's centre to the surface.
						const real_t gap = sign < 0 ? -MIN(share, small.half_height) : share;
						// Off the centre above a flat top; above the top point of a round or pointed one.
						const Vector3 lateral = (large_kind == 1 || large_kind == 4) ? Vector3(0.25f, -0.125f, 0) : Vector3();
						const Transform small_at(small.basis, lateral + Vector3(0, 0, small.half_height + gap));
						DistanceResult r;
						const bool apart = gjk_distance(small.shape.get(), small_at, large.shape.get(), large_at,
								large_at.origin - small_at.origin, r);
						bool right;
						if (gap < 0) {
							right = !apart && r.status == DISTANCE_PENETRATING;
						} else if (gap <= resolution + real_t(1e-4)) {
							right = !apart || std::fabs(r.distance - gap) <= resolution + real_t(5e-4);
						} else {
							right = apart && std::fabs(r.distance - gap) <= resolution + real_t(5e-4);
						}
						cases++;
						if (!right) {
							wrong++;
							ADD_FAILURE() << names[small_kind] << " against a " << size << "-wide " << names[large_kind]
										  << ", gap " << gap << ": " << (apart ? "apart by " : "not apart, status ")
										  << (apart ? r.distance : real_t(r.status));
						}
					}
				}
			}
		}
	}
	EXPECT_EQ(wrong, 0) << "of " << cases;
}

// A small sphere against a capsule 10 to 10,000 long, at any turn and any point of its
// side, overlapping or apart by 0.001 to 1, measured against the exact distance from the
// sphere's centre to the capsule's segment. The support points are tens to thousands of
// units long there: their rounding in float projections turned the search astray, leaving
// gaps measured up to twice too long and overlaps read as apart.
TEST(GjkDistance, ASphereAgainstALargeCapsuleAtAnyTurn) {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> u(-1, 1);
	const real_t radius = 0.5f;
	SphereShapeSW sphere;
	sphere.set_data(radius);
	int wrong = 0;
	const int CASES = 20000;
	for (int i = 0; i < CASES; i++) {
		const real_t size = std::pow(10.0f, 1 + 3 * (u(rng) * 0.5f + 0.5f));
		CapsuleShapeSW capsule;
		Dictionary d;
		d["radius"] = size * 0.25f;
		d["height"] = size;
		capsule.set_data(d);
		const Basis basis(Vector3(u(rng), u(rng), u(rng)).normalized(), u(rng) * 3.14f);
		const Transform capsule_at(basis, Vector3(u(rng), u(rng), u(rng)) * 10);
		const Vector3 axis = basis.get_axis(2);
		const real_t along = u(rng) * size * 0.5f;
		Vector3 out = Vector3(u(rng), u(rng), u(rng));
		out = (out - axis * axis.dot(out)).normalized();
		const real_t gap = MAX((u(rng) > 0 ? 1 : -1) * std::pow(10.0f, -3 + 3 * (u(rng) * 0.5f + 0.5f)), -radius);
		const Vector3 centre = capsule_at.origin + axis * along + out * (size * 0.25f + radius + gap);
		const Vector3 segment[2] = { capsule_at.origin - axis * size * 0.5f, capsule_at.origin + axis * size * 0.5f };
		const double exact = double(centre.distance_to(Geometry::get_closest_point_to_segment(centre, segment))) -
				size * 0.25 - radius;
		// Units in the last place of the capsule's coordinates, with room for the pose's own
		// rounding.
		const double resolution = 32 * (size + 20) * std::numeric_limits<real_t>::epsilon();
		DistanceResult r;
		const bool apart =
				gjk_distance(&sphere, Transform(Basis(), centre), &capsule, capsule_at, capsule_at.origin - centre, r);
		bool right = true;
		if (exact < -resolution) {
			right = !apart && r.status == DISTANCE_PENETRATING;
		} else if (exact > resolution + 1e-4) {
			right = apart && std::fabs(r.distance - exact) <= resolution + 5e-4;
		}
		if (!right) {
			wrong++;
			if (wrong <= 5) {
				ADD_FAILURE() << "capsule " << size << " long, gap " << exact << ": "
							  << (apart ? "apart by " : "not apart, status ") << (apart ? r.distance : real_t(r.status));
			}
		}
	}
	EXPECT_EQ(wrong, 0) << "of " << CASES;
}
