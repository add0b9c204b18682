#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "core/dictionary.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"

// The 3D narrow phase, solve_static with a contact callback, against Bullet's pair
// detectors on the same shapes and poses: btBoxBoxDetector for two boxes and
// btGjkPairDetector (GJK with EPA) for the rest. Each pair runs overlapping and apart;
// ours also with a kept separating axis and with a margin.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

namespace {

enum Pair {
	PAIR_BOX_BOX,
	PAIR_SPHERE_BOX,
	PAIR_CAPSULE_CAPSULE,
	PAIR_HULL_HULL,
	PAIR_CYLINDER_CYLINDER,
	PAIR_COUNT
};

const char *const pair_names[PAIR_COUNT] = { "box_box", "sphere_box", "capsule_capsule", "hull_hull", "cylinder_cylinder" };

struct NarrowFixture {
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule;
	CylinderShapeSW cylinder;
	ConvexPolygonShapeSW hull;
	btSphereShape bt_sphere{ 0.5f };
	btBoxShape bt_box{ btVector3(0.5f, 0.5f, 0.5f) };
	btCapsuleShapeZ bt_capsule{ 0.3f, 1 };
	btCylinderShape bt_cylinder{ btVector3(0.4f, 0.5f, 0.4f) };
	btConvexHullShape bt_hull;

	NarrowFixture() {
		StringName::setup();
		PoolAllocationTable::create();
		sphere.set_data(0.5f);
		box.set_data(Vector3(0.5f, 0.5f, 0.5f));
		Dictionary d;
		d["radius"] = 0.3f;
		d["height"] = 1.0f;
		capsule.set_data(d);
		d["radius"] = 0.4f;
		cylinder.set_data(d);
		// A 12-point rounded hull.
		PoolVector<Vector3> points;
		for (int i = 0; i < 12; i++) {
			const real_t a = real_t(i) * 0.5236f;
			const Vector3 p(0.5f * std::cos(a), (i % 3 - 1) * 0.4f, 0.5f * std::sin(a));
			points.push_back(p);
			bt_hull.addPoint(btVector3(p.x, p.y, p.z));
		}
		hull.set_data(points);
		for (btConvexShape *s : { (btConvexShape *)&bt_sphere, (btConvexShape *)&bt_box, (btConvexShape *)&bt_capsule,
					 (btConvexShape *)&bt_cylinder, (btConvexShape *)&bt_hull }) {
			s->setMargin(0);
		}
	}

	const ShapeSW *ours(Pair p_pair, int p_side) const {
		switch (p_pair) {
			case PAIR_BOX_BOX:
				return &box;
			case PAIR_SPHERE_BOX:
				return p_side == 0 ? (const ShapeSW *)&sphere : &box;
			case PAIR_CAPSULE_CAPSULE:
				return &capsule;
			case PAIR_HULL_HULL:
				return &hull;
			default:
				return &cylinder;
		}
	}
	btConvexShape *bullet(Pair p_pair, int p_side) {
		switch (p_pair) {
			case PAIR_BOX_BOX:
				return &bt_box;
			case PAIR_SPHERE_BOX:
				return p_side == 0 ? (btConvexShape *)&bt_sphere : &bt_box;
			case PAIR_CAPSULE_CAPSULE:
				return &bt_capsule;
			case PAIR_HULL_HULL:
				return &bt_hull;
			default:
				return &bt_cylinder;
		}
	}
};

NarrowFixture &fixture() {
	static NarrowFixture f;
	return f;
}

// A's pose; B's pose overlapping A, or 0.5 farther off, both a little turned.
Transform pose_A() {
	return Transform(Basis(Vector3(0.3f, 1, 0.2f).normalized(), 0.4f), Vector3());
}

Transform pose_B(Pair p_pair, bool p_apart) {
	static const real_t overlapping_x[PAIR_COUNT] = { 0.85f, 0.85f, 0.45f, 0.85f, 0.65f };
	return Transform(Basis(Vector3(1, 0.2f, 0.5f).normalized(), 0.9f), Vector3(overlapping_x[p_pair] + (p_apart ? 0.5f : 0), 0.1f, 0.05f));
}

btTransform to_bullet(const Transform &p_transform) {
	const Basis &b = p_transform.basis;
	return btTransform(btMatrix3x3(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]),
			btVector3(p_transform.origin.x, p_transform.origin.y, p_transform.origin.z));
}

int narrow_contacts = 0;
void count_narrow_contact(const Vector3 &, const Vector3 &, void *) {
	narrow_contacts++;
}

struct BulletCount : btDiscreteCollisionDetectorInterface::Result {
	int count = 0;
	void setShapeIdentifiersA(int, int) override {}
	void setShapeIdentifiersB(int, int) override {}
	void addContactPoint(const btVector3 &, const btVector3 &, btScalar p_depth) override {
		count += p_depth < 0;
	}
};

// Modes: 0 overlapping, 1 apart, 2 overlapping with the kept axis, 3 overlapping with a margin.
void BM_NarrowPhase_Ours(benchmark::State &state) {
	NarrowFixture &f = fixture();
	const Pair pair = Pair(state.range(0));
	const int mode = int(state.range(1));
	const Transform ta = pose_A();
	const Transform tb = pose_B(pair, mode == 1);
	const ShapeSW *a = f.ours(pair, 0);
	const ShapeSW *b = f.ours(pair, 1);
	Vector3 axis;
	const real_t margin = mode == 3 ? 0.04f : 0;
	narrow_contacts = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(
				CollisionSolverSW::solve_static(a, ta, b, tb, count_narrow_contact, nullptr, mode == 2 ? &axis : nullptr, margin));
	}
	state.SetLabel(pair_names[pair]);
	state.counters["contacts"] = narrow_contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_Ours)->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3 } });

void BM_NarrowPhase_Bullet(benchmark::State &state) {
	NarrowFixture &f = fixture();
	const Pair pair = Pair(state.range(0));
	btDiscreteCollisionDetectorInterface::ClosestPointInput input;
	input.m_transformA = to_bullet(pose_A());
	input.m_transformB = to_bullet(pose_B(pair, state.range(1) == 1));
	btConvexShape *a = f.bullet(pair, 0);
	btConvexShape *b = f.bullet(pair, 1);
	int contacts = 0;
	if (pair == PAIR_BOX_BOX) {
		btBoxBoxDetector detector(&f.bt_box, &f.bt_box);
		for (auto _ : state) {
			BulletCount out;
			detector.getClosestPoints(input, out, nullptr);
			contacts += out.count;
		}
	} else {
		btVoronoiSimplexSolver simplex;
		btGjkEpaPenetrationDepthSolver depth_solver;
		btGjkPairDetector detector(a, b, &simplex, &depth_solver);
		for (auto _ : state) {
			BulletCount out;
			detector.getClosestPoints(input, out, nullptr);
			contacts += out.count;
		}
	}
	state.SetLabel(pair_names[pair]);
	state.counters["contacts"] = contacts / double(state.iterations());
}
BENCHMARK(BM_NarrowPhase_Bullet)->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1 } });

} // namespace
