// The Bullet server's shapes and ray algorithm against Bullet used directly, in the same
// run:
// - a concave shape of 100,000 triangles: set_data, then 100 owners' builds, against one
//   btBvhTriangleMeshShape and 100 btScaledBvhTriangleMeshShape;
// - 10,000 ray-shape pairs through the ray algorithm, against rayTestSingle on the same
//   pairs.
// - 1,000 boxes dropped on a ground for 600 steps through the server, against a
//   btDiscreteDynamicsWorld holding the same bodies, gravity set in its pre-tick;
// - 500 spheres moving through 4 monitoring areas for 600 steps, against a raw world
//   with 4 btGhostObject and one GJK test per overlapping pair after each step.
// - 10,000 rays over 1,000 static boxes through the space's direct state, against
//   rayTest on the very world the server built;
// - 100 kinematic capsules moved by body_test_motion every step for 600 steps, against
//   btKinematicCharacterController in the same scene;
// - a 20-link hinge chain and a 32 x 32 cloth pinned at two corners, 600 steps each,
//   against raw btHingeConstraint and btSoftBody worlds.
// CPU time; run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// for interleaved medians.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include "modules/bullet/bt_ray_shape.h"
#include "core/dictionary.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/shape_bullet.h"
#include "modules/bullet/soft_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "modules/bullet/zarvo_collision_configuration.h"
#include "modules/bullet/zarvo_collision_dispatcher.h"
#include "tests/modules/bullet/bullet_test_helpers.h"

namespace {

constexpr int TRIANGLES = 100000;
constexpr int OWNERS = 100;
constexpr int PAIRS = 10000;

// The static's initializer runs once per process, however many benchmarks call this. It has to
// come before the first StringName or PoolVector is made, which is why terrain() calls it too:
// BM_ConcaveShapeOwners_Bullet reaches the engine's containers only through terrain().
void setup_engine() {
	static bool ready = [] {
		StringName::setup();
		PoolAllocationTable::create();
		return true;
	}();
	(void)ready;
}

// A wavy grid of 100,000 triangles (250 × 200 quads).
const PoolVector<Vector3> &terrain() {
	// Built on the first call and then shared, so both concave rows read the same faces. The
	// benchmarks fetch it before their timed loops, which keeps the building out of the
	// measurement.
	static PoolVector<Vector3> faces = [] {
		setup_engine();
		PoolVector<Vector3> result;
		result.resize(TRIANGLES * 3);
		PoolVector<Vector3>::Write w = result.write();
		int n = 0;
		// Heights run from 0 to 1 in steps of 0.25: point (1, 0) gives 7 % 5 = 2, so 0.5. The
		// value depends on the grid point alone, so neighbouring quads meet without gaps.
		auto height = [](int p_x, int p_z) { return 0.25f * float((p_x * 7 + p_z * 13) % 5); };
		for (int z = 0; z < 200; z++) {
			for (int x = 0; x < 250; x++) {
				const Vector3 a(float(x), height(x, z), float(z)), b(float(x + 1), height(x + 1, z), float(z));
				const Vector3 c(float(x), height(x, z + 1), float(z + 1)), d(float(x + 1), height(x + 1, z + 1), float(z + 1));
				// Each quad is cut along its b-c diagonal, and both triangles wind the same way.
				// Six vertices for each of 50,000 quads fill the 300,000 entries exactly; changing
				// the loop bounds means changing TRIANGLES as well.
				w[n++] = a, w[n++] = b, w[n++] = c;
				w[n++] = b, w[n++] = d, w[n++] = c;
			}
		}
		return result;
	}();
	return faces;
}


void BM_ConcaveShapeOwners_Ours(benchmark::State &state) {
	setup_engine();
	const PoolVector<Vector3> &faces = terrain();
	BulletPhysicsServer *server = new_object<BulletPhysicsServer>();
	for (auto _ : state) {
		RID rid = server->shape_create(PhysicsServer::SHAPE_CONCAVE_POLYGON);
		server->shape_set_data(rid, faces);
		ShapeBullet *shape = server->get_shape(rid);
		std::vector<std::unique_ptr<btCollisionShape>> built;
		for (int i = 0; i < OWNERS; i++) {
			// Each owner asks for its own scale, from 1 to 1.99 in y, so the builds differ in
			// their input and are not one request repeated 100 times.
			built.emplace_back(shape->build_bullet_shape(btVector3(1, 1 + i * 0.01f, 1), 0));
		}
		benchmark::DoNotOptimize(built.back()->getShapeType());
		// The built shapes go before the server's shape is freed, so none of them outlives the
		// shape it came from. Their destruction counts in the time, as it does in the raw row,
		// where they die at the end of the iteration.
		built.clear();
		server->free_rid(rid);
	}
	free_object(server);
}

void BM_ConcaveShapeOwners_Bullet(benchmark::State &state) {
	const PoolVector<Vector3> &faces = terrain();
	for (auto _ : state) {
		btTriangleMesh mesh;
		mesh.preallocateVertices(TRIANGLES * 3);
		PoolVector<Vector3>::Read r = faces.read();
		for (int i = 0; i < TRIANGLES * 3; i += 3) {
			// The three corners are added in reverse order, which turns the winding round. The
			// last argument switches off the search for duplicate vertices, so each corner is
			// simply appended to the space reserved above.
			mesh.addTriangle(btVector3(r[i + 2].x, r[i + 2].y, r[i + 2].z), btVector3(r[i + 1].x, r[i + 1].y, r[i + 1].z),
					btVector3(r[i].x, r[i].y, r[i].z), false);
		}
		// The flags ask for quantized boxes and for the tree to be built at once, so the cost of
		// building the tree falls within the timed iteration.
		btBvhTriangleMeshShape bvh(&mesh, true, true);
		// The scaled shapes point at bvh, and bvh points at mesh, without owning them. Declared in
		// this order, the locals are destroyed in reverse: the scaled shapes first, the mesh last.
		std::vector<std::unique_ptr<btScaledBvhTriangleMeshShape>> built;
		for (int i = 0; i < OWNERS; i++) {
			built.emplace_back(new btScaledBvhTriangleMeshShape(&bvh, btVector3(1, 1 + i * 0.01f, 1)));
		}
		benchmark::DoNotOptimize(built.back()->getShapeType());
	}
}

// Rays of length 2 pointing down over boxes, hitting at varied depths, some missing.
struct RayPairs {
	btRayShape ray_shape{ 2 };
	btBoxShape box_shape{ btVector3(1, 1, 1) };
	// These objects hold pointers to the two shape members above, so a RayPairs has to stay where
	// it was built and must not be copied.
	std::vector<std::unique_ptr<btCollisionObject>> rays, boxes;

	RayPairs() {
		btTransform down;
		down.setIdentity();
		// A quarter turn about x carries the z axis (0, 0, 1) to (0, -1, 0), which is what makes
		// the rays point down.
		down.getBasis().setEulerZYX(SIMD_HALF_PI, 0, 0);
		for (int i = 0; i < PAIRS; i++) {
			rays.emplace_back(new btCollisionObject);
			boxes.emplace_back(new btCollisionObject);
			// Start heights run from 1.2 to 3.0 over a box whose top is near y = 1. The boxes tilt
			// about x only, so they keep their x range of -1 to 1: a pair with i % 100 = 33 starts
			// at x = 0.99, above the box, while 34 gives 1.02 and passes beside it.
			down.setOrigin(btVector3(float(i % 100) * 0.03f, 1.2f + float(i % 37) * 0.05f, float(i / 100) * 0.02f));
			rays[i]->setCollisionShape(&ray_shape);
			rays[i]->setWorldTransform(down);
			boxes[i]->setCollisionShape(&box_shape);
			btTransform place;
			place.setIdentity();
			place.getBasis().setEulerZYX(float(i % 11) * 0.05f, 0, 0);
			boxes[i]->setWorldTransform(place);
		}
	}
};

void BM_RayPairs_Ours(benchmark::State &state) {
	RayPairs pairs;
	ZarvoCollisionConfiguration configuration(nullptr);
	ZarvoCollisionDispatcher dispatcher(&configuration);
	btDispatcherInfo info;
	std::vector<btCollisionAlgorithm *> algorithms;
	for (int i = 0; i < PAIRS; i++) {
		btCollisionObjectWrapper ray(nullptr, &pairs.ray_shape, pairs.rays[i].get(), pairs.rays[i]->getWorldTransform(), -1, -1);
		btCollisionObjectWrapper box(nullptr, &pairs.box_shape, pairs.boxes[i].get(), pairs.boxes[i]->getWorldTransform(), -1, -1);
		// One algorithm per pair is found before the timing starts and used again in each
		// iteration, as a world keeps one for a pair that goes on overlapping. The wrappers are
		// needed for the lookup only and end with this pass.
		algorithms.push_back(dispatcher.findAlgorithm(&ray, &box, nullptr, BT_CONTACT_POINT_ALGORITHMS));
	}
	int contacts = 0;
	for (auto _ : state) {
		for (int i = 0; i < PAIRS; i++) {
			btCollisionObjectWrapper ray(nullptr, &pairs.ray_shape, pairs.rays[i].get(), pairs.rays[i]->getWorldTransform(), -1, -1);
			btCollisionObjectWrapper box(nullptr, &pairs.box_shape, pairs.boxes[i].get(), pairs.boxes[i]->getWorldTransform(), -1, -1);
			btManifoldResult result(&ray, &box);
			algorithms[i]->processCollision(&ray, &box, info, &result);
			// A btManifoldResult starts with no manifold of its own. Reading the count here relies
			// on processCollision having set one, for a ray that misses as well as for one that
			// hits.
			contacts += result.getPersistentManifold()->getNumContacts();
		}
	}
	benchmark::DoNotOptimize(contacts);
	for (btCollisionAlgorithm *algorithm : algorithms) {
		// The dispatcher hands out raw memory in which the algorithm was constructed, so the
		// destructor is called by hand before the memory goes back. This must happen while the
		// dispatcher still exists.
		algorithm->~btCollisionAlgorithm();
		dispatcher.freeCollisionAlgorithm(algorithm);
	}
}

void BM_RayPairs_Bullet(benchmark::State &state) {
	RayPairs pairs;
	int hits = 0;
	for (auto _ : state) {
		for (int i = 0; i < PAIRS; i++) {
			const btTransform &from = pairs.rays[i]->getWorldTransform();
			// The ray's far end is its world transform combined with the shape's support point, so
			// both rows test the same stretch of space.
			const btTransform to = from * pairs.ray_shape.getSupportPoint();
			// A new callback for each pair starts with no hit and the full length; reusing one
			// would let an earlier hit cut the next ray short.
			btCollisionWorld::ClosestRayResultCallback callback(from.getOrigin(), to.getOrigin());
			btCollisionWorld::rayTestSingle(from, to, pairs.boxes[i].get(), &pairs.box_shape, pairs.boxes[i]->getWorldTransform(), callback);
			hits += callback.hasHit();
		}
	}
	benchmark::DoNotOptimize(hits);
}

constexpr int BOXES = 1000;
constexpr int DROP_STEPS = 600;

// Ten layers of 10 × 10 boxes, a little apart, above the ground.
Vector3 box_position(int p_index) {
	// Index 123 is column 3, row 2, layer 1, which gives (-2.5, 3, -4). With half extents of 0.5 a
	// spacing of 1.5 leaves a gap of 0.5, so no boxes touch at the start.
	return Vector3(float(p_index % 10) * 1.5f - 7, 1.5f + float(p_index / 100) * 1.5f, float((p_index / 10) % 10) * 1.5f - 7);
}

// Creating the scene and tearing it down are part of the measured time here, and BM_BoxDrop_Bullet
// likewise builds and destroys its RawBoxWorld inside the loop.
void BM_BoxDrop_Ours(benchmark::State &state) {
	setup_engine();
	for (auto _ : state) {
		PhysicsServer *server = new_object<BulletPhysicsServer>();
		server->init();
		RID space = server->space_create();
		server->space_set_active(space, true);
		RID ground_shape = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(ground_shape, Vector3(50, 1, 50));
		RID box_shape = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(box_shape, Vector3(0.5f, 0.5f, 0.5f));
		RID ground = server->body_create(PhysicsServer::BODY_MODE_STATIC);
		server->body_add_shape(ground, ground_shape);
		// Half a height of 1 and a centre at y = -1 put the ground's top at y = 0. The lowest
		// boxes start with their undersides at y = 1 and fall that far first.
		server->body_set_state(ground, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, -1, 0)));
		server->body_set_space(ground, space);
		std::vector<RID> boxes;
		for (int i = 0; i < BOXES; i++) {
			RID b = server->body_create();
			server->body_add_shape(b, box_shape);
			server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), box_position(i)));
			server->body_set_space(b, space);
			boxes.push_back(b);
		}
		for (int i = 0; i < DROP_STEPS; i++) {
			server->step(1.0f / 60);
		}
		benchmark::DoNotOptimize(server->body_get_state(boxes[0], PhysicsServer::BODY_STATE_TRANSFORM));
		// Teardown goes from users to what they use: the bodies, then the shapes, then the space,
		// and only then the server itself.
		for (RID b : boxes) {
			server->free_rid(b);
		}
		server->free_rid(ground);
		server->free_rid(box_shape);
		server->free_rid(ground_shape);
		server->free_rid(space);
		server->finish();
		free_object(server);
	}
}

// Member order matters: the world is given pointers to the four members before it, so they are
// constructed first and destroyed last. The bodies come after the shapes and motion states they
// point to, and so are destroyed before them.
struct RawBoxWorld {
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &configuration };
	btBoxShape ground_shape{ btVector3(50, 1, 50) };
	btBoxShape box_shape{ btVector3(0.5f, 0.5f, 0.5f) };
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;

	// Bullet calls this at the start of each simulation step. It visits each object and sets
	// gravity anew on those that are rigid bodies and not static, so the raw world pays for a
	// per-body pass on each step too.
	static void pre_tick(btDynamicsWorld *p_world, btScalar) {
		btCollisionObjectArray &objects = p_world->getCollisionObjectArray();
		for (int i = 0; i < objects.size(); i++) {
			btRigidBody *body = btRigidBody::upcast(objects[i]);
			if (body && !body->isStaticObject()) {
				body->setGravity(btVector3(0, -10, 0));
			}
		}
	}

	void add(btCollisionShape *p_shape, btScalar p_mass, const btVector3 &p_origin) {
		btVector3 inertia(0, 0, 0);
		// In Bullet a mass of 0 makes a body static, as with the ground. Its inertia stays zero,
		// since there is nothing to calculate for a body that cannot turn.
		if (p_mass != 0) {
			p_shape->calculateLocalInertia(p_mass, inertia);
		}
		states.emplace_back(new btDefaultMotionState(btTransform(btMatrix3x3::getIdentity(), p_origin)));
		bodies.emplace_back(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(p_mass, states.back().get(), p_shape, inertia)));
		world.addRigidBody(bodies.back().get());
	}

	RawBoxWorld() {
		// addRigidBody gives a body the world's gravity, so with 0 here pre_tick is the only
		// source of it.
		world.setGravity(btVector3(0, 0, 0));
		// The last argument selects the callback before the step; false would register it to run
		// after the step.
		world.setInternalTickCallback(&pre_tick, this, true);
		add(&ground_shape, 0, btVector3(0, -1, 0));
		for (int i = 0; i < BOXES; i++) {
			const Vector3 p = box_position(i);
			add(&box_shape, 1, btVector3(p.x, p.y, p.z));
		}
	}
	~RawBoxWorld() {
		// The bodies are declared after the world and would be destroyed before it, while the
		// world's destructor still walks the objects it holds. Taking them out first keeps it from
		// reaching destroyed bodies.
		for (auto &body : bodies) {
			world.removeRigidBody(body.get());
		}
	}
};

void BM_BoxDrop_Bullet(benchmark::State &state) {
	for (auto _ : state) {
		RawBoxWorld raw;
		for (int i = 0; i < DROP_STEPS; i++) {
			// With 0 as the maximum of substeps Bullet takes one step of exactly the given time,
			// with no accumulated remainder and no interpolation. That makes 600 calls equal 600
			// steps.
			raw.world.stepSimulation(1.0f / 60, 0, 0);
		}
		// Index 0 is the ground, so the first box is at index 1.
		benchmark::DoNotOptimize(raw.bodies[1]->getWorldTransform().getOrigin().y());
	}
}

constexpr int MOVERS = 500;
constexpr int ZONES = 4;

// Spheres in a 25 × 20 grid on the x = -30 plane, all moving along +x through four
// boxes standing across their path.
Vector3 mover_position(int p_index) {
	// Index 49 is column 24, row 1 and starts at (-30, 12, -9). Neighbours are 1 apart and the
	// spheres have radius 0.4, so they never touch while they move side by side.
	return Vector3(-30, float(p_index % 25) - 12, float(p_index / 25) - 10);
}

Vector3 zone_position(int p_index) {
	// The centres lie at x = -15, -5, 5 and 15. With half extents of 2, 14 and 12 the boxes stay
	// clear of one another and cover the whole grid of spheres, so each sphere's path crosses all
	// four.
	return Vector3(-15 + p_index * 10.0f, 0, 0);
}

class CountingReceiver : public Object {
	ZARVO_CLASS(CountingReceiver, Object);

public:
	int events = 0;
	// Overriding call() catches the callback whatever its name, so no method called body_event has
	// to exist. Setting CALL_OK reports success to the caller; the arguments are not looked at.
	Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		events++;
		return Variant();
	}
};

void BM_AreaOverlaps_Ours(benchmark::State &state) {
	setup_engine();
	for (auto _ : state) {
		PhysicsServer *server = new_object<BulletPhysicsServer>();
		server->init();
		CountingReceiver *receiver = new_object<CountingReceiver>();
		RID space = server->space_create();
		server->space_set_active(space, true);
		// Gravity is set on the space itself. At 0 the spheres keep to their straight paths and do
		// not fall out of the zones' reach.
		server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 0);
		RID ball = server->shape_create(PhysicsServer::SHAPE_SPHERE);
		server->shape_set_data(ball, 0.4f);
		RID zone_shape = server->shape_create(PhysicsServer::SHAPE_BOX);
		server->shape_set_data(zone_shape, Vector3(2, 14, 12));
		std::vector<RID> zones;
		for (int i = 0; i < ZONES; i++) {
			RID area = server->area_create();
			server->area_add_shape(area, zone_shape);
			server->area_set_transform(area, Transform(Basis(), zone_position(i)));
			server->area_set_space(area, space);
			server->area_set_monitor_callback(area, receiver, "body_event");
			zones.push_back(area);
		}
		std::vector<RID> movers;
		for (int i = 0; i < MOVERS; i++) {
			RID b = server->body_create();
			server->body_add_shape(b, ball);
			server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), mover_position(i)));
			server->body_set_space(b, space);
			// Keeps the spheres simulated for the whole run, the counterpart of
			// DISABLE_DEACTIVATION in the raw row.
			server->body_set_state(b, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
			server->body_set_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(6, 0, 0));
			movers.push_back(b);
		}
		for (int i = 0; i < DROP_STEPS; i++) {
			server->step(1.0f / 60);
		}
		benchmark::DoNotOptimize(receiver->events);
		for (RID b : movers) {
			server->free_rid(b);
		}
		for (RID a : zones) {
			server->free_rid(a);
		}
		server->free_rid(ball);
		server->free_rid(zone_shape);
		server->free_rid(space);
		server->finish();
		// The receiver is freed only after the areas whose callback points to it and after the
		// server has finished.
		free_object(receiver);
		free_object(server);
	}
}

void BM_AreaOverlaps_Bullet(benchmark::State &state) {
	for (auto _ : state) {
		btDefaultCollisionConfiguration configuration;
		btCollisionDispatcher dispatcher(&configuration);
		btDbvtBroadphase broadphase;
		btGhostPairCallback ghost_pairs;
		// Without this callback Bullet does not fill a btGhostObject's list of overlaps. It has to
		// be in place before the zones and spheres are added, because it is told of pairs as they
		// appear.
		broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
		world.setGravity(btVector3(0, 0, 0));
		btVoronoiSimplexSolver simplex;
		btGjkEpaPenetrationDepthSolver penetration;
		btSphereShape ball(0.4f);
		btBoxShape zone_shape(btVector3(2, 14, 12));
		std::vector<std::unique_ptr<btGhostObject>> zones;
		for (int i = 0; i < ZONES; i++) {
			zones.emplace_back(new btGhostObject);
			const Vector3 p = zone_position(i);
			zones.back()->setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(p.x, p.y, p.z)));
			zones.back()->setCollisionShape(&zone_shape);
			// Lets the zones register overlaps without pushing the spheres, which would otherwise
			// bounce off the first box.
			zones.back()->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
			world.addCollisionObject(zones.back().get());
		}
		std::vector<std::unique_ptr<btDefaultMotionState>> states;
		std::vector<std::unique_ptr<btRigidBody>> movers;
		btVector3 inertia;
		ball.calculateLocalInertia(1, inertia);
		for (int i = 0; i < MOVERS; i++) {
			const Vector3 p = mover_position(i);
			states.emplace_back(new btDefaultMotionState(btTransform(btMatrix3x3::getIdentity(), btVector3(p.x, p.y, p.z))));
			movers.emplace_back(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, states.back().get(), &ball, inertia)));
			movers.back()->setActivationState(DISABLE_DEACTIVATION);
			// 600 steps of 1/60 are 10 seconds, so a speed of 6 carries a sphere from x = -30 to x
			// = 30, past the last zone's far face at 17.
			movers.back()->setLinearVelocity(btVector3(6, 0, 0));
			world.addRigidBody(movers.back().get());
		}
		int inside = 0;
		for (int i = 0; i < DROP_STEPS; i++) {
			world.stepSimulation(1.0f / 60, 0, 0);
			for (auto &zone : zones) {
				// The list holds objects whose bounding boxes overlap, not yet their shapes, hence
				// the exact test below. The zones do not reach one another, so each entry is a
				// sphere and ball can stand for its shape.
				btAlignedObjectArray<btCollisionObject *> &pairs = zone->getOverlappingPairs();
				for (int j = 0; j < pairs.size(); j++) {
					btPointCollector result;
					btGjkPairDetector::ClosestPointInput input;
					input.m_transformA = zone->getWorldTransform();
					input.m_transformB = pairs[j]->getWorldTransform();
					btGjkPairDetector detector(&zone_shape, &ball, &simplex, &penetration);
					detector.getClosestPoints(input, result, nullptr);
					// The collector starts at a very large distance, so a test that reports
					// nothing counts as outside. Zero is touching and negative values are
					// penetration; both count as inside.
					inside += result.m_distance <= 0;
				}
			}
		}
		benchmark::DoNotOptimize(inside);
		// Objects leave the world before the vectors that own them are destroyed, for the same
		// reason as in ~RawBoxWorld.
		for (auto &body : movers) {
			world.removeRigidBody(body.get());
		}
		for (auto &zone : zones) {
			world.removeCollisionObject(zone.get());
		}
	}
}


const float DT = 1.0f / 60.0f;
const int STEPS = 600;

// Owns a running server with one active space and remembers each RID passed to keep(), so a scene
// only has to create things. It must not be copied, as both copies would free the same server.
struct Server {
	BulletPhysicsServer *server;
	RID space;
	std::vector<RID> rids;

	Server() {
		setup_engine();
		server = new_object<BulletPhysicsServer>();
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		server->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 9.8f);
	}
	~Server() {
		// Reverse order of creation frees dependants first: a joint before its bodies, and a body
		// before its shape. The test i-- > 0 lets an unsigned index run down to 0 and stop, even
		// with an empty list.
		for (size_t i = rids.size(); i-- > 0;) {
			server->free_rid(rids[i]);
		}
		server->free_rid(space);
		server->finish();
		free_object(server);
	}
	RID keep(RID p_rid) {
		rids.push_back(p_rid);
		return p_rid;
	}
	RID body(RID p_shape, const Transform &p_at, PhysicsServer::BodyMode p_mode) {
		RID b = keep(server->body_create(p_mode, false));
		server->body_add_shape(b, p_shape, Transform(), false);
		// The transform is set before the body joins the space, so it enters at its own place and
		// not at the origin.
		server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, p_at);
		server->body_set_space(b, space);
		return b;
	}
};

// Ray rows: 1,000 boxes on a 10 x 10 x 10 lattice, 10,000 rays through it.
Vector3 lattice(int p_i) {
	// Index 123 lies at (9, 6, 3). The lattice spans 0 to 27 on each axis, with gaps of 2 between
	// boxes of half extent 0.5.
	return Vector3(float(p_i % 10) * 3, float((p_i / 10) % 10) * 3, float(p_i / 100) * 3);
}
void ray(int p_i, Vector3 &r_from, Vector3 &r_to) {
	const float a = float(p_i % 100) * 0.3f;
	const float b = float(p_i / 100) * 0.3f;
	// The ends mirror each other, so each ray's midpoint is (15, 15, 15), where box 555 is
	// centred. Each ray therefore crosses at least that box: p_i = 0 runs from (0, 0, -5) to (30,
	// 30, 35).
	r_from = Vector3(a, b, -5);
	r_to = Vector3(30 - a, 30 - b, 35);
}

void BM_Rays_Ours(benchmark::State &state) {
	Server s;
	const RID cube = s.keep(s.server->shape_create(PhysicsServer::SHAPE_BOX));
	s.server->shape_set_data(cube, Vector3(0.5f, 0.5f, 0.5f));
	for (int i = 0; i < 1000; i++) {
		s.body(cube, Transform(Basis(), lattice(i)), PhysicsServer::BODY_MODE_STATIC);
	}
	// Fetched once, outside the timed loop, so the row measures the queries and not the lookup of
	// the space.
	PhysicsDirectSpaceState *direct = s.server->space_get_direct_state(s.space);
	int hits = 0;
	for (auto _ : state) {
		for (int i = 0; i < 10000; i++) {
			Vector3 from, to;
			ray(i, from, to);
			PhysicsDirectSpaceState::RayResult result;
			hits += direct->intersect_ray(from, to, result);
		}
	}
	benchmark::DoNotOptimize(hits);
}

void BM_Rays_Bullet(benchmark::State &state) {
	Server s;
	const RID cube = s.keep(s.server->shape_create(PhysicsServer::SHAPE_BOX));
	s.server->shape_set_data(cube, Vector3(0.5f, 0.5f, 0.5f));
	for (int i = 0; i < 1000; i++) {
		s.body(cube, Transform(Basis(), lattice(i)), PhysicsServer::BODY_MODE_STATIC);
	}
	// The scene is built through the server exactly as in BM_Rays_Ours, and the rays then go
	// straight to its Bullet world. The gap between the two rows is the cost of the layer on top
	// of rayTest.
	btDiscreteDynamicsWorld *world = s.server->get_space(s.space)->get_dynamics_world();
	int hits = 0;
	for (auto _ : state) {
		for (int i = 0; i < 10000; i++) {
			Vector3 from, to;
			ray(i, from, to);
			const btVector3 f(from.x, from.y, from.z), t(to.x, to.y, to.z);
			btCollisionWorld::ClosestRayResultCallback callback(f, t);
			world->rayTest(f, t, callback);
			hits += callback.hasHit();
		}
	}
	benchmark::DoNotOptimize(hits);
}

// The step rows build their scene untimed, run it timed, and drop it untimed before the
// next run's scene is built.
template <class Scene>
void run_scene(benchmark::State &state) {
	std::unique_ptr<Scene> scene;
	for (auto _ : state) {
		state.PauseTiming();
		// The empty reset is needed: reset(new Scene) alone would construct the new scene while
		// the old one was still alive. The last scene is dropped when the function returns, after
		// the timing has ended.
		scene.reset();
		scene.reset(new Scene);
		state.ResumeTiming();
		scene->run();
	}
}

// Character rows: 100 capsules walking in circles on a floor, 600 steps.
Vector3 walk(int p_capsule, int p_step) {
	// The heading starts at p_capsule radians and turns 0.01 per step, 6 radians over a run, just
	// short of a full circle. Steps of length 0.05 at that rate trace a circle of radius 5.
	const float angle = float(p_step) * 0.01f + float(p_capsule);
	return Vector3(std::cos(angle), 0, std::sin(angle)) * 0.05f;
}

Vector3 character_start(int p_i) {
	// Half the capsule's cylinder plus its radius is 0.5 + 0.4 = 0.9, so at 0.95 it starts 0.05
	// above the floor's top at y = 0.
	return Vector3(float(p_i % 10) * 3, 0.95f, float(p_i / 10) * 3);
}

struct CharactersOurs {
	Server s;
	std::vector<RID> movers;
	std::vector<Transform> at;

	CharactersOurs() {
		const RID slab = s.keep(s.server->shape_create(PhysicsServer::SHAPE_BOX));
		s.server->shape_set_data(slab, Vector3(100, 1, 100));
		s.body(slab, Transform(Basis(), Vector3(0, -1, 0)), PhysicsServer::BODY_MODE_STATIC);
		const RID capsule = s.keep(s.server->shape_create(PhysicsServer::SHAPE_CAPSULE));
		Dictionary d;
		d["radius"] = 0.4f;
		d["height"] = 1.0f;
		s.server->shape_set_data(capsule, d);
		for (int i = 0; i < 100; i++) {
			// The capsule's axis is its z axis: stood up.
			at.push_back(Transform(Basis(Vector3(1, 0, 0), Math_PI / 2), character_start(i)));
			movers.push_back(s.body(capsule, at.back(), PhysicsServer::BODY_MODE_KINEMATIC));
		}
	}
	void run() {
		for (int step = 0; step < STEPS; step++) {
			for (int i = 0; i < 100; i++) {
				PhysicsServer::MotionTestResult result;
				// A kinematic body does not fall by itself, so a downward push of 0.05 is added to
				// each step's walk in place of gravity.
				const Vector3 motion = walk(i, step) + Vector3(0, -0.05f, 0);
				s.server->body_test_motion(movers[i], at[i], motion, true, &result, true);
				// Only the motion the test allowed is applied, not the motion asked for. The at
				// vector is this struct's own record of each place, written back to the server
				// below, so the two have to change together.
				at[i].origin += result.motion;
				s.server->body_set_state(movers[i], PhysicsServer::BODY_STATE_TRANSFORM, at[i]);
			}
			s.server->step(DT);
		}
	}
};

struct CharactersBullet {
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btGhostPairCallback ghost_pairs;
	btSequentialImpulseConstraintSolver solver;
	std::unique_ptr<btDiscreteDynamicsWorld> world;
	btBoxShape slab{ btVector3(100, 1, 100) };
	btCollisionObject floor;
	btCapsuleShape capsule{ 0.4f, 1.0f };
	std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
	std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;

	CharactersBullet() {
		// The ghosts added below learn what they overlap through this callback, so it is set
		// first.
		broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
		world.reset(new btDiscreteDynamicsWorld(&dispatcher, &broadphase, &solver, &configuration));
		world->setGravity(btVector3(0, -9.8f, 0));
		floor.setCollisionShape(&slab);
		floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
		world->addCollisionObject(&floor);
		for (int i = 0; i < 100; i++) {
			const Vector3 p = character_start(i);
			ghosts.emplace_back(new btPairCachingGhostObject);
			ghosts.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
			ghosts.back()->setCollisionShape(&capsule);
			ghosts.back()->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
			controllers.emplace_back(new btKinematicCharacterController(ghosts.back().get(), &capsule, 0.35f));
			// The mask leaves out CharacterFilter, so the ghosts pair with the floor but not with
			// one another. The floor qualifies because it was added with the default group.
			world->addCollisionObject(ghosts.back().get(), btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
			world->addAction(controllers.back().get());
		}
	}
	~CharactersBullet() {
		for (int i = 99; i >= 0; i--) {
			// Actions and ghosts leave the world while they still exist: the world is declared
			// before them and so is destroyed after them.
			world->removeAction(controllers[i].get());
			world->removeCollisionObject(ghosts[i].get());
		}
		world->removeCollisionObject(&floor);
	}
	void run() {
		for (int step = 0; step < STEPS; step++) {
			for (int i = 0; i < 100; i++) {
				const Vector3 w = walk(i, step);
				// Bullet takes the walk direction as a displacement per simulation step, not a
				// speed, so the vector goes in without scaling by DT.
				controllers[i]->setWalkDirection(btVector3(w.x, w.y, w.z));
			}
			world->stepSimulation(DT, 0, 0);
		}
	}
};

void BM_Characters_Ours(benchmark::State &state) {
	run_scene<CharactersOurs>(state);
}

void BM_Characters_Bullet(benchmark::State &state) {
	run_scene<CharactersBullet>(state);
}

// Chain rows: 20 boxes hanging from a fixed hinge, each hinged to the one above.
struct HingeChainOurs {
	Server s;

	HingeChainOurs() {
		const RID link = s.keep(s.server->shape_create(PhysicsServer::SHAPE_BOX));
		s.server->shape_set_data(link, Vector3(0.1f, 0.4f, 0.1f));
		// An RID that is not valid yet marks the first link, which is hinged to a fixed point;
		// after that it holds the previous body.
		RID above;
		for (int i = 0; i < 20; i++) {
			const RID b = s.body(link, Transform(Basis(), Vector3(float(i) * 0.9f, 0, 0)), PhysicsServer::BODY_MODE_RIGID);
			const Transform frame(Basis(), Vector3(-0.45f, 0, 0));
			if (above.is_valid()) {
				// The links are 0.9 apart and each frame lies 0.45 from its body's centre, so both
				// frames name the same point: link 3 at 2.7 minus 0.45 and link 2 at 1.8 plus 0.45
				// both give 2.25. The joints thus start without strain.
				s.keep(s.server->joint_create_hinge(b, frame, above, Transform(Basis(), Vector3(0.45f, 0, 0))));
			} else {
				s.keep(s.server->joint_create_hinge(b, frame, RID(), Transform()));
			}
			above = b;
		}
	}
	void run() {
		for (int step = 0; step < STEPS; step++) {
			s.server->step(DT);
		}
	}
};

struct HingeChainBullet {
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{ &dispatcher, &broadphase, &solver, &configuration };
	btBoxShape link{ btVector3(0.1f, 0.4f, 0.1f) };
	std::vector<std::unique_ptr<btDefaultMotionState>> states;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	std::vector<std::unique_ptr<btHingeConstraint>> hinges;

	HingeChainBullet() {
		world.setGravity(btVector3(0, -9.8f, 0));
		btVector3 inertia;
		link.calculateLocalInertia(1, inertia);
		for (int i = 0; i < 20; i++) {
			states.emplace_back(new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), btVector3(float(i) * 0.9f, 0, 0))));
			bodies.emplace_back(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, states.back().get(), &link, inertia)));
			world.addRigidBody(bodies.back().get());
			const btTransform frame(btQuaternion::getIdentity(), btVector3(-0.45f, 0, 0));
			if (i > 0) {
				hinges.emplace_back(new btHingeConstraint(*bodies[i], *bodies[i - 1], frame, btTransform(btQuaternion::getIdentity(), btVector3(0.45f, 0, 0))));
			} else {
				// With a single body the hinge is fixed to the world at the place the frame has
				// now, here (-0.45, 0, 0), so the body must already be where it belongs.
				hinges.emplace_back(new btHingeConstraint(*bodies[i], frame));
			}
			// The second argument turns off collision between the two hinged bodies.
			world.addConstraint(hinges.back().get(), true);
		}
	}
	~HingeChainBullet() {
		for (int i = 19; i >= 0; i--) {
			// A constraint refers to its bodies, so each hinge is removed before the body it was
			// created with. Going from the last link to the first, the hinge to the next link has
			// already gone.
			world.removeConstraint(hinges[i].get());
			world.removeRigidBody(bodies[i].get());
		}
	}
	void run() {
		for (int step = 0; step < STEPS; step++) {
			world.stepSimulation(DT, 0, 0);
		}
	}
};

void BM_HingeChain_Ours(benchmark::State &state) {
	run_scene<HingeChainOurs>(state);
}

void BM_HingeChain_Bullet(benchmark::State &state) {
	run_scene<HingeChainBullet>(state);
}

// Cloth rows: 32 x 32 nodes 0.1 apart, pinned at two corners, falling under gravity.
const int CLOTH = 32;

void cloth_mesh(std::vector<Vector3> &r_vertices, std::vector<int> &r_indices) {
	for (int z = 0; z < CLOTH; z++) {
		for (int x = 0; x < CLOTH; x++) {
			r_vertices.push_back(Vector3(float(x) * 0.1f, 2, float(z) * 0.1f));
		}
	}
	for (int z = 0; z + 1 < CLOTH; z++) {
		for (int x = 0; x + 1 < CLOTH; x++) {
			const int i = z * CLOTH + x;
			// Vertices are stored row by row, so the one below i is i + CLOTH. For x = 1, z = 2, i
			// is 65 and the quad becomes (65, 66, 97) and (97, 66, 98). In all there are 1,922
			// triangles over 1,024 vertices.
			r_indices.insert(r_indices.end(), { i, i + 1, i + CLOTH, i + CLOTH, i + 1, i + CLOTH + 1 });
		}
	}
}

struct ClothOurs {
	Server s;

	ClothOurs() {
		std::vector<Vector3> vertices;
		std::vector<int> indices;
		cloth_mesh(vertices, indices);
		Ref<RawSurfaceMesh> mesh;
		mesh.create_new();
		for (const Vector3 &v : vertices) {
			mesh->vertices.push_back(v);
		}
		for (int i : indices) {
			mesh->indices.push_back(i);
		}
		const RID cloth = s.keep(s.server->soft_body_create(false));
		// Points 0 and 31 are the two ends of the first row, z = 0. They are pinned by index
		// before the mesh is set, so the server has to keep the pins until the points exist.
		s.server->soft_body_pin_point(cloth, 0, true);
		s.server->soft_body_pin_point(cloth, CLOTH - 1, true);
		s.server->soft_body_set_mesh(cloth, mesh);
		s.server->soft_body_set_space(cloth, s.space);
	}
	void run() {
		for (int step = 0; step < STEPS; step++) {
			s.server->step(DT);
		}
	}
};

struct ClothBullet {
	btSoftBodyRigidBodyCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btSoftRigidDynamicsWorld world{ &dispatcher, &broadphase, &solver, &configuration };
	btSoftBodyWorldInfo info;
	// Owned by this struct: it is created in the constructor and deleted by hand in the
	// destructor.
	btSoftBody *soft = nullptr;

	ClothBullet() {
		std::vector<Vector3> vertices;
		std::vector<int> indices;
		cloth_mesh(vertices, indices);
		std::vector<btScalar> positions;
		for (const Vector3 &v : vertices) {
			positions.insert(positions.end(), { v.x, v.y, v.z });
		}
		std::vector<int> triangles;
		for (size_t j = 0; j < indices.size(); j += 3) {
			// Each triangle's corners are reversed, as in the raw concave row. Vertex numbers are
			// unchanged, so the pinned corners are still 0 and CLOTH - 1.
			triangles.insert(triangles.end(), { indices[j + 2], indices[j + 1], indices[j] });
		}
		world.setGravity(btVector3(0, 0, 0));
		info.m_broadphase = &broadphase;
		info.m_dispatcher = &dispatcher;
		// The soft body takes gravity from this info, not from the world, which is why the world's
		// own gravity can be 0. The info is used through a pointer and has to outlive the soft
		// body.
		info.m_gravity = btVector3(0, -9.8f, 0);
		// The distance field cache has to be initialised before the soft body can use it in
		// collisions.
		info.m_sparsesdf.Initialize();
		// The last argument keeps Bullet from shuffling the constraints, so each run solves them
		// in the same order.
		soft = btSoftBodyHelpers::CreateFromTriMesh(info, positions.data(), triangles.data(), int(triangles.size() / 3), false);
		soft->getCollisionShape()->setMargin(0.01f);
		btSoftBody::Material *material = soft->appendMaterial();
		// Adds links between nodes two edges apart, which resist folding. They refer to the
		// material by pointer, so the stiffness set on the next line still reaches them.
		soft->generateBendingConstraints(2, material);
		material->m_kLST = material->m_kAST = material->m_kVST = 0.5f;
		soft->m_cfg.viterations = soft->m_cfg.piterations = soft->m_cfg.diterations = soft->m_cfg.citerations = 5;
		soft->m_cfg.kDP = 0.01f;
		soft->setTotalMass(1);
		// Only the links are reordered, to make neighbouring ones depend less on each other. The
		// nodes keep their numbers, so the setMass calls below still hit the right corners.
		btSoftBodyHelpers::ReoptimizeLinkOrder(soft);
		soft->updateBounds();
		// Bullet stores a mass of 0 as an inverse mass of 0, which no force can move. This pins
		// the same two corners as ClothOurs.
		soft->setMass(CLOTH - 1, 0);
		soft->setMass(0, 0);
		world.addSoftBody(soft, 1, 1);
	}
	~ClothBullet() {
		// The soft body leaves the world before it is deleted, and the delete comes in the
		// destructor's body, while info and the broad phase are still alive.
		world.removeSoftBody(soft);
		delete soft;
	}
	void run() {
		for (int step = 0; step < STEPS; step++) {
			world.stepSimulation(DT, 0, 0);
		}
	}
};

void BM_Cloth_Ours(benchmark::State &state) {
	run_scene<ClothOurs>(state);
}

void BM_Cloth_Bullet(benchmark::State &state) {
	run_scene<ClothBullet>(state);
}

} // namespace

// The rows come in pairs that differ only in their suffix, so a filter such as BoxDrop runs both
// halves of one comparison.
BENCHMARK(BM_AreaOverlaps_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaOverlaps_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxDrop_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxDrop_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcaveShapeOwners_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcaveShapeOwners_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayPairs_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayPairs_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Characters_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Characters_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HingeChain_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HingeChain_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cloth_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cloth_Bullet)->Unit(benchmark::kMillisecond);
