#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"
#include "tests/test_utils.h"

namespace {

#define SAT_EXPECT_V3_NEAR(m_a, m_b, m_eps) EXPECT_LT(((m_a) - (m_b)).length(), m_eps) << String(m_a).utf8().get_data()

struct Contact {
	Vector3 a;
	Vector3 b;
};

void collect_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	static_cast<std::vector<Contact> *>(p_userdata)->push_back({ p_a, p_b });
}

Transform sat_at(const Vector3 &p_origin) {
	return Transform(Basis(), p_origin);
}

Dictionary radius_height(real_t p_radius, real_t p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

// One shape of each convex kind, each reaching exactly 1 from its centre along +x and -x.
struct PairShapes {
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule; // Along z.
	CylinderShapeSW cylinder; // Along y.
	ConvexPolygonShapeSW hull; // A cube.
	FaceShapeSW face; // In the plane x = 0, facing -x.

	PairShapes() {
		sphere.set_data(1);
		box.set_data(Vector3(1, 1, 1));
		capsule.set_data(radius_height(1, 2));
		cylinder.set_data(radius_height(1, 2));
		PoolVector<Vector3> cube;
		for (int i = 0; i < 8; i++) {
			cube.push_back(Vector3((i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1));
		}
		hull.set_data(cube);
		face.vertex[0] = Vector3(0, -1, -1);
		face.vertex[1] = Vector3(0, 2, 0);
		face.vertex[2] = Vector3(0, -1, 1);
		face.normal = (face.vertex[0] - face.vertex[2]).cross(face.vertex[0] - face.vertex[1]).normalized();
	}

	const ShapeSW *by_type(int p_type) const {
		switch (p_type) {
			case PhysicsServer::SHAPE_SPHERE:
				return &sphere;
			case PhysicsServer::SHAPE_BOX:
				return &box;
			case PhysicsServer::SHAPE_CAPSULE:
				return &capsule;
			case PhysicsServer::SHAPE_CYLINDER:
				return &cylinder;
			case PhysicsServer::SHAPE_CONVEX_POLYGON:
				return &hull;
			default:
				return &face;
		}
	}
};

// Where B's left side sits when its centre is at p_x: a face is its own left side.
real_t left_side(int p_type, real_t p_x) {
	return p_type == PhysicsServer::SHAPE_CONCAVE_POLYGON ? p_x : p_x - 1;
}

} // namespace

// Every cell of both tables: overlapping by 0.1 along x, apart by 0.05 (touching only
// through margins of 0.04 each) and apart by 0.5, in both caller orders; each contact's
// first point lies on the caller's first shape.
TEST(SatPairTable, EveryCellOverlapsSeparatesAndKeepsTheCallersOrder) {
	PairShapes shapes;
	for (int type_A = PhysicsServer::SHAPE_SPHERE; type_A <= PhysicsServer::SHAPE_CONVEX_POLYGON; type_A++) {
		for (int type_B = type_A; type_B <= PhysicsServer::SHAPE_CONCAVE_POLYGON; type_B++) {
			SCOPED_TRACE(testing::Message() << "types " << type_A << " and " << type_B);
			const ShapeSW *a = shapes.by_type(type_A);
			const ShapeSW *b = shapes.by_type(type_B);
			ASSERT_NE(sat_collision_func(type_A, type_B, false), nullptr);
			ASSERT_NE(sat_collision_func(type_A, type_B, true), nullptr);
			const Transform ta = sat_at(Vector3());
			// B's left side at 0.9: a penetration of 0.1.
			const real_t x_overlap = type_B == PhysicsServer::SHAPE_CONCAVE_POLYGON ? 0.9f : 1.9f;
			const real_t b_left = left_side(type_B, x_overlap);
			// Centred, with flush top and bottom faces, and off centre a little in y and z.
			for (const Vector3 &off : { Vector3(), Vector3(0, 0.05f, 0.03f) }) {
				SCOPED_TRACE(testing::Message() << "offset " << String(off).utf8().get_data());
				const Transform tb = sat_at(Vector3(x_overlap, 0, 0) + off);

				for (int margins = 0; margins < 2; margins++) {
					const real_t m = margins ? 0.01f : 0;
					std::vector<Contact> forward, backward;
					Vector3 axis_forward, axis_backward;
					ASSERT_TRUE(sat_calculate_penetration(a, ta, b, tb, collect_contact, &forward, false, &axis_forward, m, m));
					ASSERT_FALSE(forward.empty());
					for (const Contact &c : forward) {
						// A's point lies in B (grown by the margins), B's in A.
						EXPECT_GE(c.a.x, b_left - 0.02f) << String(c.a).utf8().get_data();
						EXPECT_LE(c.a.x, 1 + 0.02f) << String(c.a).utf8().get_data();
						EXPECT_GE(c.b.x, b_left - 0.02f) << String(c.b).utf8().get_data();
						EXPECT_LE(c.b.x, 1 + 0.02f) << String(c.b).utf8().get_data();
						EXPECT_GE(c.a.x + 0.001f, c.b.x);
					}
					// The kept axis points from B towards A.
					EXPECT_LT(axis_forward.x, -0.5f) << String(axis_forward).utf8().get_data();

					ASSERT_TRUE(sat_calculate_penetration(b, tb, a, ta, collect_contact, &backward, false, &axis_backward, m, m));
					// The same contacts with their points exchanged (equal types clip from the
					// other side, so the order may differ).
					ASSERT_EQ(backward.size(), forward.size());
					for (const Contact &c : backward) {
						bool found = false;
						for (const Contact &f : forward) {
							found = found || ((c.a - f.b).length() < 1e-3f && (c.b - f.a).length() < 1e-3f);
						}
						EXPECT_TRUE(found) << String(c.a).utf8().get_data() << " / " << String(c.b).utf8().get_data();
					}
					// The kept axis is in the routine's order: exchanged only for equal types.
					if (type_A == type_B) {
						EXPECT_GT(axis_backward.x, 0.5f);
					} else {
						EXPECT_LT(axis_backward.x, -0.5f);
					}
				}

				// Apart by 0.05: only margins of 0.04 each bridge the gap.
				const Transform near = sat_at(Vector3(x_overlap + 0.15f, 0, 0) + off);
				std::vector<Contact> contacts;
				EXPECT_FALSE(sat_calculate_penetration(a, ta, b, near, collect_contact, &contacts));
				EXPECT_FALSE(sat_calculate_penetration(b, near, a, ta, collect_contact, &contacts));
				EXPECT_TRUE(contacts.empty());
				EXPECT_TRUE(sat_calculate_penetration(a, ta, b, near, collect_contact, &contacts, false, nullptr, 0.04f, 0.04f));
				ASSERT_FALSE(contacts.empty());
				for (const Contact &c : contacts) {
					// Support points are pushed out by the margins.
					EXPECT_GT(c.a.x, 1.0f);
					EXPECT_LT(c.b.x, b_left + 0.15f);
				}
				contacts.clear();
				EXPECT_TRUE(sat_calculate_penetration(b, near, a, ta, collect_contact, &contacts, false, nullptr, 0.04f, 0.04f));
				ASSERT_FALSE(contacts.empty());
				EXPECT_LT(contacts[0].a.x, b_left + 0.15f);

				// Apart by 0.5: nothing in either table, the axis cache untouched.
				const Transform far = sat_at(Vector3(x_overlap + 0.6f, 0, 0) + off);
				Vector3 kept(0, 0, 1);
				for (real_t m : { 0.0f, 0.04f }) {
					EXPECT_FALSE(sat_calculate_penetration(a, ta, b, far, collect_contact, &contacts, false, &kept, m, m));
					EXPECT_FALSE(sat_calculate_penetration(b, far, a, ta, collect_contact, &contacts, false, &kept, m, m));
				}
				EXPECT_EQ(kept, Vector3(0, 0, 1));
			}
		}
	}
	EXPECT_EQ(sat_collision_func(PhysicsServer::SHAPE_CONCAVE_POLYGON, PhysicsServer::SHAPE_CONCAVE_POLYGON, false), nullptr);
	EXPECT_EQ(sat_collision_func(PhysicsServer::SHAPE_BOX, PhysicsServer::SHAPE_SPHERE, true), nullptr);
}

TEST(SatDispatcher, RefusesWhatNoRoutineHandles) {
	PairShapes shapes;
	PlaneShapeSW plane;
	RayShapeSW ray;
	ConcavePolygonShapeSW mesh;
	struct Case {
		const ShapeSW *a;
		const ShapeSW *b;
		const char *condition;
	};
	const Case cases[] = {
		{ &plane, &shapes.sphere, "Condition \"type_A == PhysicsServer::SHAPE_PLANE\" is true. Returned: false" },
		{ &ray, &shapes.sphere, "Condition \"type_A == PhysicsServer::SHAPE_RAY\" is true. Returned: false" },
		{ &mesh, &shapes.sphere, "Condition \"p_shape_A->is_concave()\" is true. Returned: false" },
		{ &shapes.sphere, &plane, "Condition \"type_B == PhysicsServer::SHAPE_PLANE\" is true. Returned: false" },
		{ &shapes.sphere, &ray, "Condition \"type_B == PhysicsServer::SHAPE_RAY\" is true. Returned: false" },
		{ &shapes.sphere, &mesh, "Condition \"p_shape_B->is_concave()\" is true. Returned: false" },
		// Both bad: only A's report.
		{ &ray, &plane, "Condition \"type_A == PhysicsServer::SHAPE_RAY\" is true. Returned: false" },
		{ &shapes.face, &shapes.face, "Condition \"!collision_func\" is true. Returned: false" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		Vector3 axis(1, 2, 3);
		std::vector<Contact> contacts;
		EXPECT_FALSE(sat_calculate_penetration(c.a, Transform(), c.b, Transform(), collect_contact, &contacts, false, &axis));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().function, "sat_calculate_penetration");
		EXPECT_EQ(capture.last().file, "servers/physics/collision_solver_sat");
		EXPECT_TRUE(contacts.empty());
		EXPECT_EQ(axis, Vector3(1, 2, 3));
	}

	// A cast's motion shape reports the hull type without being a hull.
	MotionShapeSW motion;
	motion.shape = &shapes.box;
	ReportCapture capture;
	EXPECT_FALSE(sat_calculate_penetration(&shapes.sphere, Transform(), &motion, Transform(), nullptr, nullptr));
	EXPECT_EQ(capture.count(), 1u);
}

TEST(SatDispatcher, SwapMarginsAndNullCallback) {
	PairShapes shapes;
	// A box as A and a sphere as B: the routine runs exchanged, the points come back in order.
	std::vector<Contact> contacts;
	ASSERT_TRUE(sat_calculate_penetration(&shapes.box, sat_at(Vector3()), &shapes.sphere, sat_at(Vector3(1.5f, 0, 0)), collect_contact, &contacts));
	ASSERT_EQ(contacts.size(), 1u);
	SAT_EXPECT_V3_NEAR(contacts[0].a, Vector3(1, 0, 0), 1e-4);
	SAT_EXPECT_V3_NEAR(contacts[0].b, Vector3(0.5f, 0, 0), 1e-4);
	// The caller's swap flag exchanges them again.
	contacts.clear();
	ASSERT_TRUE(sat_calculate_penetration(&shapes.box, sat_at(Vector3()), &shapes.sphere, sat_at(Vector3(1.5f, 0, 0)), collect_contact, &contacts, true));
	SAT_EXPECT_V3_NEAR(contacts[0].a, Vector3(0.5f, 0, 0), 1e-4);

	// A margin only on B still selects the table with margins; a NaN margin counts as one.
	const Transform gap = sat_at(Vector3(2.00005f, 0, 0));
	EXPECT_FALSE(sat_calculate_penetration(&shapes.sphere, Transform(), &shapes.sphere, gap, nullptr, nullptr));
	EXPECT_TRUE(sat_calculate_penetration(&shapes.sphere, Transform(), &shapes.sphere, gap, nullptr, nullptr, false, nullptr, 0, 0.0001f));
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	// NaN bounds never separate, yet their depths never become the best: no axis, no contact.
	EXPECT_FALSE(sat_calculate_penetration(&shapes.sphere, Transform(), &shapes.sphere, gap, nullptr, nullptr, false, nullptr, nan, 0));

	// A null callback still answers and keeps the axis.
	Vector3 axis;
	EXPECT_TRUE(sat_calculate_penetration(&shapes.sphere, Transform(), &shapes.box, sat_at(Vector3(1.5f, 0, 0)), nullptr, nullptr, false, &axis));
	SAT_EXPECT_V3_NEAR(axis, Vector3(-1, 0, 0), 1e-5);
}

TEST(SatDispatcher, EmptyHullNeverCollides) {
	PairShapes shapes;
	ConvexPolygonShapeSW empty;
	// Its projection is a point at the world origin, right inside the sphere.
	for (real_t m : { 0.0f, 0.1f }) {
		EXPECT_FALSE(sat_calculate_penetration(&shapes.sphere, Transform(), &empty, Transform(), nullptr, nullptr, false, nullptr, m, m));
		EXPECT_FALSE(sat_calculate_penetration(&empty, Transform(), &shapes.box, Transform(), nullptr, nullptr, false, nullptr, m, m));
		EXPECT_FALSE(sat_calculate_penetration(&empty, Transform(), &empty, Transform(), nullptr, nullptr, false, nullptr, m, m));
		EXPECT_FALSE(sat_calculate_penetration(&shapes.cylinder, Transform(), &empty, Transform(), nullptr, nullptr, false, nullptr, m, m));
	}
}

TEST(SatAxisTest, BookkeepingTiesDegenerateAxesAndNaN) {
	PairShapes shapes;
	ContactCollector collector;
	const Transform ta = sat_at(Vector3());
	const Transform tb = sat_at(Vector3(1.5f, 0, 0));
	SeparatingAxisTest<SphereShapeSW, SphereShapeSW, false> test(&shapes.sphere, ta, &shapes.sphere, tb, &collector);
	EXPECT_EQ(test.get_best_depth(), 1e15f);
	// Depth 0.5 along x, B right of A: the best axis points from B to A.
	EXPECT_TRUE(test.test_axis(Vector3(1, 0, 0)));
	EXPECT_EQ(test.get_best_depth(), 0.5f);
	EXPECT_EQ(test.get_best_axis(), Vector3(-1, 0, 0));
	// The same depth again, the other way round: the first axis stays.
	EXPECT_TRUE(test.test_axis(Vector3(-1, 0, 0)));
	EXPECT_EQ(test.get_best_axis(), Vector3(-1, 0, 0));
	// A tiny axis is the up axis: depth 2, no improvement but no separation.
	EXPECT_TRUE(test.test_axis(Vector3(0, 0.000001f, 0)));
	EXPECT_EQ(test.get_best_depth(), 0.5f);
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	EXPECT_TRUE(test.test_axis(Vector3(nan, 0, 0)));
	EXPECT_EQ(test.get_best_axis(), Vector3(-1, 0, 0));

	// Touching exactly: not apart, and a depth of 0 wins.
	const Transform touching = sat_at(Vector3(2, 0, 0));
	SeparatingAxisTest<SphereShapeSW, SphereShapeSW, false> touch(&shapes.sphere, ta, &shapes.sphere, touching, &collector);
	EXPECT_TRUE(touch.test_axis(Vector3(1, 0, 0)));
	EXPECT_EQ(touch.get_best_depth(), 0.0f);
	const Transform apart = sat_at(Vector3(2.01f, 0, 0));
	SeparatingAxisTest<SphereShapeSW, SphereShapeSW, false> gap(&shapes.sphere, ta, &shapes.sphere, apart, &collector);
	EXPECT_FALSE(gap.test_axis(Vector3(1, 0, 0)));
	SeparatingAxisTest<SphereShapeSW, SphereShapeSW, true> grown(&shapes.sphere, ta, &shapes.sphere, apart, &collector, 0.005f, 0.006f);
	EXPECT_TRUE(grown.test_axis(Vector3(1, 0, 0)));

	// No axis tested: no contact, not collided.
	SeparatingAxisTest<SphereShapeSW, SphereShapeSW, false> none(&shapes.sphere, ta, &shapes.sphere, tb, &collector);
	none.generate_contacts();
	EXPECT_FALSE(collector.collided);
}

TEST(SatAxisTest, PreviousAxis) {
	PairShapes shapes;
	// Two spheres at one centre: tested on the up axis, equal depths, so (0, -1, 0).
	Vector3 axis;
	std::vector<Contact> contacts;
	ASSERT_TRUE(sat_calculate_penetration(&shapes.sphere, Transform(), &shapes.sphere, Transform(), collect_contact, &contacts, false, &axis));
	EXPECT_EQ(axis, Vector3(0, -1, 0));
	ASSERT_EQ(contacts.size(), 1u);
	SAT_EXPECT_V3_NEAR(contacts[0].a, Vector3(0, 1, 0), 1e-5);
	SAT_EXPECT_V3_NEAR(contacts[0].b, Vector3(0, -1, 0), 1e-5);

	// A kept axis is tested as stored, not normalised; a zero one is not tested.
	ContactCollector collector;
	Vector3 kept(2, 0, 0);
	collector.previous_axis = &kept;
	const Transform ta;
	const Transform tb = sat_at(Vector3(2.5f, 0, 0));
	SeparatingAxisTest<SphereShapeSW, BoxShapeSW, false> test(&shapes.sphere, ta, &shapes.box, tb, &collector);
	EXPECT_FALSE(test.test_previous_axis());
	kept = Vector3();
	EXPECT_TRUE(test.test_previous_axis());
	EXPECT_EQ(test.get_best_depth(), 1e15f);

	// Routines against a face never read it, but still overwrite it on collision.
	Vector3 kept_face(0, 0, 1);
	EXPECT_TRUE(sat_calculate_penetration(&shapes.sphere, Transform(), &shapes.face, sat_at(Vector3(0.5f, 0, 0)), nullptr, nullptr, false, &kept_face));
	SAT_EXPECT_V3_NEAR(kept_face, Vector3(-1, 0, 0), 1e-5);
}
// Crossed cylinders, rim near rim: every fixed axis overlaps, yet they are 0.07 apart. The
// general solver decides: no contact, until margins bridge the gap.
TEST(SatCylinderPairs, CrossedCylindersAreDecidedByTheSolver) {
	PairShapes shapes;
	const Transform ta;
	const Transform tb(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3(1, 2, 1.8f));
	ContactCollector collector;
	SeparatingAxisTest<CylinderShapeSW, CylinderShapeSW, false> test(&shapes.cylinder, ta, &shapes.cylinder, tb, &collector);
	const Vector3 a = ta.basis.get_axis(1);
	const Vector3 b = tb.basis.get_axis(1);
	const Vector3 d = tb.origin - ta.origin;
	EXPECT_TRUE(test.test_axis_normalized(a));
	EXPECT_TRUE(test.test_axis_normalized(b));
	EXPECT_TRUE(test.test_axis_normalized(a.cross(d).cross(a)));
	EXPECT_TRUE(test.test_axis_normalized(b.cross(d).cross(b)));

	int32_t status = -1;
	EXPECT_FALSE(gjk_epa_penetration_fallback(&shapes.cylinder, ta, &shapes.cylinder, tb, nullptr, nullptr, 0, 0, &status));
	EXPECT_EQ(status, PENETRATION_SEPARATED);
	std::vector<Contact> contacts;
	Vector3 axis(0, 0, 7);
	EXPECT_FALSE(sat_calculate_penetration(&shapes.cylinder, ta, &shapes.cylinder, tb, collect_contact, &contacts, false, &axis));
	EXPECT_FALSE(sat_calculate_penetration(&shapes.cylinder, ta, &shapes.cylinder, tb, collect_contact, &contacts, false, &axis, 0.01f, 0.01f));
	EXPECT_TRUE(contacts.empty());
	EXPECT_EQ(axis, Vector3(0, 0, 7));
	EXPECT_TRUE(sat_calculate_penetration(&shapes.cylinder, ta, &shapes.cylinder, tb, collect_contact, &contacts, false, &axis, 0.05f, 0.05f));
	EXPECT_FALSE(contacts.empty());

	// Upright side by side: parallel axes, no solver, the lateral axis decides.
	contacts.clear();
	ASSERT_TRUE(sat_calculate_penetration(&shapes.cylinder, ta, &shapes.cylinder, sat_at(Vector3(1.9f, 0.3f, 0)), collect_contact, &contacts, false, &axis));
	SAT_EXPECT_V3_NEAR(axis, Vector3(-1, 0, 0), 1e-5);
}

// A capsule upright beside an upright cylinder, touching it exactly (0.25 + 0.5 = 0.75,
// every step exact in float): touching is not apart, on the capsule's side towards the
// cylinder (tested first for separation alone) as on every other axis. The contacts have
// depth 0 along x, in both caller orders.
TEST(SatCylinderPairs, CapsuleTouchingACylinderSideBySideCollides) {
	CapsuleShapeSW capsule;
	capsule.set_data(radius_height(0.25f, 1));
	CylinderShapeSW cylinder;
	cylinder.set_data(radius_height(0.5f, 1));
	Basis upright; // Column 2 (the capsule's axis) is y.
	upright.set_axis(0, Vector3(1, 0, 0));
	upright.set_axis(1, Vector3(0, 0, -1));
	upright.set_axis(2, Vector3(0, 1, 0));
	const Transform t_capsule(upright, Vector3());
	const Transform t_cylinder(Basis(), Vector3(0.75f, 0, 0));
	for (int order = 0; order < 2; order++) {
		std::vector<Contact> contacts;
		const bool hit = order ? sat_calculate_penetration(&cylinder, t_cylinder, &capsule, t_capsule, collect_contact, &contacts) : sat_calculate_penetration(&capsule, t_capsule, &cylinder, t_cylinder, collect_contact, &contacts);
		ASSERT_TRUE(hit) << "order " << order;
		ASSERT_FALSE(contacts.empty()) << "order " << order;
		for (const Contact &c : contacts) {
			// Both points on the line where the sides meet, the pair of them level.
			EXPECT_EQ(c.a.x, 0.25f) << "order " << order;
			EXPECT_EQ(c.b.x, 0.25f) << "order " << order;
			EXPECT_EQ(c.a.z, 0.0f) << "order " << order;
			EXPECT_EQ(c.a.y, c.b.y) << "order " << order;
		}
	}
	// A hair farther off, they are apart.
	EXPECT_FALSE(sat_calculate_penetration(&capsule, t_capsule, &cylinder, Transform(Basis(), Vector3(0.7501f, 0, 0)), nullptr, nullptr));
}

// Crossed pairs with a round side ask the general solver after the fixed axes. A solver
// that gave up has shown no separation: the fixed axes' best axis gives the contacts, for
// capsule against cylinder and cylinder against cylinder, in both caller orders.
TEST(SatCylinderPairs, ASolverThatGivesUpLeavesTheFixedAxesToDecide) {
	PairShapes shapes;
	const Transform ta;
	// The capsule lies along z and the cylinder along y, so they cross as they stand; two
	// cylinders cross when one is turned.
	const Transform apart(Basis(), Vector3(0.5f, 0.2f, 0.1f));
	const Transform turned(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3(0.5f, 0.2f, 0.1f));
	const struct {
		const char *name;
		const ShapeSW *a;
		const ShapeSW *b;
		Transform tb;
	} pairs[] = {
		{ "capsule, cylinder", &shapes.capsule, &shapes.cylinder, apart },
		{ "cylinder, capsule", &shapes.cylinder, &shapes.capsule, apart },
		{ "cylinder, cylinder", &shapes.cylinder, &shapes.cylinder, turned },
	};
	const int saved = gjk_iteration_limit;
	gjk_iteration_limit = 1;
	for (const auto &p : pairs) {
		int32_t status = -1;
		EXPECT_FALSE(gjk_epa_penetration_fallback(p.a, ta, p.b, p.tb, collect_contact, nullptr, 0, 0, &status)) << p.name;
		EXPECT_EQ(status, PENETRATION_GJK_FAILED) << p.name;
		std::vector<Contact> contacts;
		EXPECT_TRUE(sat_calculate_penetration(p.a, ta, p.b, p.tb, collect_contact, &contacts)) << p.name;
		EXPECT_FALSE(contacts.empty()) << p.name;
	}
	gjk_iteration_limit = saved;
	// With the solver at its full limit the same overlap collides through it.
	for (const auto &p : pairs) {
		int32_t status = -1;
		std::vector<Contact> contacts;
		EXPECT_TRUE(gjk_epa_penetration_fallback(p.a, ta, p.b, p.tb, collect_contact, &contacts, 0, 0, &status)) << p.name;
		EXPECT_EQ(status, PENETRATION_PENETRATING) << p.name;
	}
}
