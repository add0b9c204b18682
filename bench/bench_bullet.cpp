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
// CPU time; run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// for interleaved medians.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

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
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/shape_bullet.h"
#include "modules/bullet/zarvo_collision_configuration.h"
#include "modules/bullet/zarvo_collision_dispatcher.h"

namespace {

constexpr int TRIANGLES = 100000;
constexpr int OWNERS = 100;
constexpr int PAIRS = 10000;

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
	static PoolVector<Vector3> faces = [] {
		setup_engine();
		PoolVector<Vector3> result;
		result.resize(TRIANGLES * 3);
		PoolVector<Vector3>::Write w = result.write();
		int n = 0;
		auto height = [](int p_x, int p_z) { return 0.25f * float((p_x * 7 + p_z * 13) % 5); };
		for (int z = 0; z < 200; z++) {
			for (int x = 0; x < 250; x++) {
				const Vector3 a(float(x), height(x, z), float(z)), b(float(x + 1), height(x + 1, z), float(z));
				const Vector3 c(float(x), height(x, z + 1), float(z + 1)), d(float(x + 1), height(x + 1, z + 1), float(z + 1));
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
			built.emplace_back(shape->build_bullet_shape(btVector3(1, 1 + i * 0.01f, 1), 0));
		}
		benchmark::DoNotOptimize(built.back()->getShapeType());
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
			mesh.addTriangle(btVector3(r[i + 2].x, r[i + 2].y, r[i + 2].z), btVector3(r[i + 1].x, r[i + 1].y, r[i + 1].z),
					btVector3(r[i].x, r[i].y, r[i].z), false);
		}
		btBvhTriangleMeshShape bvh(&mesh, true, true);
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
	std::vector<std::unique_ptr<btCollisionObject>> rays, boxes;

	RayPairs() {
		btTransform down;
		down.setIdentity();
		down.getBasis().setEulerZYX(SIMD_HALF_PI, 0, 0);
		for (int i = 0; i < PAIRS; i++) {
			rays.emplace_back(new btCollisionObject);
			boxes.emplace_back(new btCollisionObject);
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
		algorithms.push_back(dispatcher.findAlgorithm(&ray, &box, nullptr, BT_CONTACT_POINT_ALGORITHMS));
	}
	int contacts = 0;
	for (auto _ : state) {
		for (int i = 0; i < PAIRS; i++) {
			btCollisionObjectWrapper ray(nullptr, &pairs.ray_shape, pairs.rays[i].get(), pairs.rays[i]->getWorldTransform(), -1, -1);
			btCollisionObjectWrapper box(nullptr, &pairs.box_shape, pairs.boxes[i].get(), pairs.boxes[i]->getWorldTransform(), -1, -1);
			btManifoldResult result(&ray, &box);
			algorithms[i]->processCollision(&ray, &box, info, &result);
			contacts += result.getPersistentManifold()->getNumContacts();
		}
	}
	benchmark::DoNotOptimize(contacts);
	for (btCollisionAlgorithm *algorithm : algorithms) {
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
			const btTransform to = from * pairs.ray_shape.getSupportPoint();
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
	return Vector3(float(p_index % 10) * 1.5f - 7, 1.5f + float(p_index / 100) * 1.5f, float((p_index / 10) % 10) * 1.5f - 7);
}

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
		if (p_mass != 0) {
			p_shape->calculateLocalInertia(p_mass, inertia);
		}
		states.emplace_back(new btDefaultMotionState(btTransform(btMatrix3x3::getIdentity(), p_origin)));
		bodies.emplace_back(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(p_mass, states.back().get(), p_shape, inertia)));
		world.addRigidBody(bodies.back().get());
	}

	RawBoxWorld() {
		world.setGravity(btVector3(0, 0, 0));
		world.setInternalTickCallback(&pre_tick, this, true);
		add(&ground_shape, 0, btVector3(0, -1, 0));
		for (int i = 0; i < BOXES; i++) {
			const Vector3 p = box_position(i);
			add(&box_shape, 1, btVector3(p.x, p.y, p.z));
		}
	}
	~RawBoxWorld() {
		for (auto &body : bodies) {
			world.removeRigidBody(body.get());
		}
	}
};

void BM_BoxDrop_Bullet(benchmark::State &state) {
	for (auto _ : state) {
		RawBoxWorld raw;
		for (int i = 0; i < DROP_STEPS; i++) {
			raw.world.stepSimulation(1.0f / 60, 0, 0);
		}
		benchmark::DoNotOptimize(raw.bodies[1]->getWorldTransform().getOrigin().y());
	}
}

constexpr int MOVERS = 500;
constexpr int ZONES = 4;

// Spheres in a 25 × 20 grid on the x = -30 plane, all moving along +x through four
// boxes standing across their path.
Vector3 mover_position(int p_index) {
	return Vector3(-30, float(p_index % 25) - 12, float(p_index / 25) - 10);
}

Vector3 zone_position(int p_index) {
	return Vector3(-15 + p_index * 10.0f, 0, 0);
}

class CountingReceiver : public Object {
	ZARVO_CLASS(CountingReceiver, Object);

public:
	int events = 0;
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
			movers.back()->setLinearVelocity(btVector3(6, 0, 0));
			world.addRigidBody(movers.back().get());
		}
		int inside = 0;
		for (int i = 0; i < DROP_STEPS; i++) {
			world.stepSimulation(1.0f / 60, 0, 0);
			for (auto &zone : zones) {
				btAlignedObjectArray<btCollisionObject *> &pairs = zone->getOverlappingPairs();
				for (int j = 0; j < pairs.size(); j++) {
					btPointCollector result;
					btGjkPairDetector::ClosestPointInput input;
					input.m_transformA = zone->getWorldTransform();
					input.m_transformB = pairs[j]->getWorldTransform();
					btGjkPairDetector detector(&zone_shape, &ball, &simplex, &penetration);
					detector.getClosestPoints(input, result, nullptr);
					inside += result.m_distance <= 0;
				}
			}
		}
		benchmark::DoNotOptimize(inside);
		for (auto &body : movers) {
			world.removeRigidBody(body.get());
		}
		for (auto &zone : zones) {
			world.removeCollisionObject(zone.get());
		}
	}
}

} // namespace

BENCHMARK(BM_AreaOverlaps_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaOverlaps_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxDrop_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxDrop_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcaveShapeOwners_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcaveShapeOwners_Bullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayPairs_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayPairs_Bullet)->Unit(benchmark::kMillisecond);
