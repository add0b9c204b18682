// The module's collision plumbing beside raw Bullet objects: the dispatcher's narrow-phase
// and response rules, the layer filter, the configurations' ray routing, and the ray
// algorithm's contact against a box, with Bullet's own ray test as the oracle.
#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <cmath>
#include <memory>

#include "modules/bullet/bt_ray_shape.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/zarvo_collision_configuration.h"
#include "modules/bullet/zarvo_collision_dispatcher.h"
#include "modules/bullet/zarvo_ray_world_algorithm.h"

namespace {

// Bullet gets raw pointers here, so the member order matters: the configuration exists before the
// dispatcher that takes its address, and the world comes last because it uses all the others.
// Destruction runs in reverse, so the world goes first, while everything it points to is still
// alive.
struct CollisionPlumbing {
	ZarvoCollisionConfiguration configuration{ nullptr };
	ZarvoCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	ZarvoFilterCallback filter;
	btCollisionWorld world{ &dispatcher, &broadphase, &configuration };

	// With the filter set on the pair cache, objects added to the world pair by the module's layer
	// rule instead of Bullet's default one.
	CollisionPlumbing() { broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter); }
	// The loop runs from the end because removal shrinks the world's array and may move its last
	// entry into the gap.
	~CollisionPlumbing() {
		for (int i = world.getNumCollisionObjects() - 1; i >= 0; i--) {
			world.removeCollisionObject(world.getCollisionObjectArray()[i]);
		}
	}
};

// A new btCollisionObject starts out flagged static, so setting the flags outright matters: the
// default 0 makes it dynamic. The activation state is forced because the ordinary setter ignores
// changes once an object is in certain states. No shape is set, as the rules under test depend on
// kind, state, flags and ignore lists.
std::unique_ptr<btCollisionObject> make_object(int p_kind, int p_activation = ACTIVE_TAG, int p_flags = 0) {
	auto object = std::make_unique<btCollisionObject>();
	object->setUserIndex(p_kind);
	object->forceActivationState(p_activation);
	object->setCollisionFlags(p_flags);
	return object;
}

TEST(ZarvoCollisionDispatcherRules, NarrowPhaseAndResponseFollowKindsStatesAndFlags) {
	CollisionPlumbing plumbing;
	ZarvoCollisionDispatcher &dispatcher = plumbing.dispatcher;
	const int area = CollisionObjectBullet::KIND_AREA, body = CollisionObjectBullet::KIND_RIGID_BODY;
	const int soft = CollisionObjectBullet::KIND_SOFT_BODY;
	const int stat = btCollisionObject::CF_STATIC_OBJECT, kin = btCollisionObject::CF_KINEMATIC_OBJECT;
	const int none = btCollisionObject::CF_NO_CONTACT_RESPONSE;
	// The two answers are independent and must be checked separately. Two sleeping bodies give no
	// narrow phase but would still respond, while two static bodies give the reverse. A pair
	// counts as inactive only when both sides are asleep or disabled; one active side is enough to
	// keep it.
	struct Row {
		int kind0, state0, flags0, kind1, state1, flags1;
		bool collision, response;
	} rows[] = {
		{ area, ACTIVE_TAG, 0, body, ACTIVE_TAG, 0, false, false },
		{ body, ACTIVE_TAG, 0, area, ACTIVE_TAG, 0, false, false },
		{ area, ACTIVE_TAG, stat, area, ACTIVE_TAG, stat, false, false },
		{ body, ISLAND_SLEEPING, 0, body, ISLAND_SLEEPING, 0, false, true },
		{ body, ISLAND_SLEEPING, 0, body, DISABLE_SIMULATION, 0, false, true },
		{ body, ISLAND_SLEEPING, 0, body, ACTIVE_TAG, 0, true, true },
		{ body, DISABLE_DEACTIVATION, 0, body, WANTS_DEACTIVATION, 0, true, true },
		{ body, ACTIVE_TAG, stat, body, ACTIVE_TAG, stat, true, false },
		{ body, ACTIVE_TAG, stat, body, ACTIVE_TAG, kin, true, false },
		{ body, ACTIVE_TAG, kin, body, ACTIVE_TAG, kin, true, false },
		{ body, ACTIVE_TAG, stat, body, ACTIVE_TAG, 0, true, true },
		{ body, ACTIVE_TAG, kin, soft, ACTIVE_TAG, 0, true, true },
		{ body, ACTIVE_TAG, none, body, ACTIVE_TAG, 0, true, false },
		{ body, ACTIVE_TAG, 0, body, ACTIVE_TAG, none, true, false },
	};
	for (const Row &row : rows) {
		auto a = make_object(row.kind0, row.state0, row.flags0);
		auto b = make_object(row.kind1, row.state1, row.flags1);
		EXPECT_EQ(dispatcher.needsCollision(a.get(), b.get()), row.collision) << row.kind0 << " " << row.state0 << " " << row.flags0;
		EXPECT_EQ(dispatcher.needsResponse(a.get(), b.get()), row.response) << row.kind0 << " " << row.state0 << " " << row.flags0;
	}

	// An ignore list keeps the pair out whichever object holds it and whichever is first.
	auto a = make_object(body), b = make_object(body), c = make_object(body);
	// Only a's list changes, b's stays empty. The query with b first therefore passes only if the
	// dispatcher consults the lists of both objects.
	a->setIgnoreCollisionCheck(b.get(), true);
	EXPECT_FALSE(dispatcher.needsCollision(a.get(), b.get()));
	EXPECT_FALSE(dispatcher.needsCollision(b.get(), a.get()));
	// Here a has a list but c is not on it, so a non-empty list must exclude just the objects it
	// names.
	EXPECT_TRUE(dispatcher.needsCollision(a.get(), c.get()));
	EXPECT_TRUE(dispatcher.needsCollision(c.get(), b.get()));
}

TEST(ZarvoCollisionDispatcherRules, TheFilterPairsWhenEitherLayerIsInTheOthersMask) {
	ZarvoFilterCallback filter;
	// One matching direction is enough, unlike Bullet's default, which needs both. In the first
	// row 1 & 1 is set although 2 & 0 is not, and the pair is kept. Group 0 never matches, even
	// against a mask with all bits set. The last row uses the sign bit, where the AND is a
	// negative int, so the result has to be compared with zero rather than tested as positive.
	struct Row {
		int group0, mask0, group1, mask1;
		bool pairs;
	} rows[] = {
		{ 1, 0, 2, 1, true }, // A's layer in B's mask.
		{ 2, 1, 1, 0, true },
		{ 1, 2, 4, 8, false },
		{ 1, 1, 1, 1, true },
		{ 0, -1, 0, -1, false },
		{ int(0x80000000u), 0, 0, int(0x80000000u), true },
	};
	for (const Row &row : rows) {
		btBroadphaseProxy a, b;
		a.m_collisionFilterGroup = row.group0;
		a.m_collisionFilterMask = row.mask0;
		b.m_collisionFilterGroup = row.group1;
		b.m_collisionFilterMask = row.mask1;
		EXPECT_EQ(filter.needBroadphaseCollision(&a, &b), row.pairs) << row.group0 << " " << row.mask0;
	}
}

TEST(ZarvoCollisionDispatcherRules, RayPairsGoToTheRayAlgorithmInBothConfigurations) {
	ZarvoCollisionConfiguration plain(nullptr);
	ZarvoSoftCollisionConfiguration soft(nullptr);
	btDefaultCollisionConfiguration reference;
	// The casts give both configurations one common pointer type, which the braced list needs to
	// deduce its element type.
	for (btCollisionConfiguration *configuration : { static_cast<btCollisionConfiguration *>(&plain), static_cast<btCollisionConfiguration *>(&soft) }) {
		auto plain_func = configuration->getCollisionAlgorithmCreateFunc(CUSTOM_CONVEX_SHAPE_TYPE, BOX_SHAPE_PROXYTYPE);
		auto swapped_func = configuration->getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, CUSTOM_CONVEX_SHAPE_TYPE);
		// The cast yields null for a missing function as well as for one of another type, so this
		// one check covers both.
		EXPECT_NE(dynamic_cast<ZarvoRayWorldAlgorithm::CreateFunc *>(plain_func), nullptr);
		EXPECT_NE(dynamic_cast<ZarvoRayWorldAlgorithm::SwappedCreateFunc *>(swapped_func), nullptr);
		EXPECT_NE(dynamic_cast<ZarvoRayWorldAlgorithm::CreateFunc *>(
						  configuration->getClosestPointsAlgorithmCreateFunc(CUSTOM_CONVEX_SHAPE_TYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE)),
				nullptr);
		// The swapped order is expressed by the type of the create function, not by Bullet's own
		// flag, which stays false in both.
		EXPECT_FALSE(plain_func->m_swapped);
		EXPECT_FALSE(swapped_func->m_swapped);
		// Other pairs keep Bullet's algorithms.
		EXPECT_EQ(typeid(*configuration->getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE)),
				typeid(*reference.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE)));
	}
	// Two rays: Bullet's empty algorithm, which never adds a contact.
	CollisionPlumbing plumbing;
	btRayShape ray_a(2), ray_b(2);
	btCollisionObject a, b;
	a.setCollisionShape(&ray_a);
	b.setCollisionShape(&ray_b);
	// The rays cover z 0 to 2 and 1 to 3, so their boxes overlap and the broadphase must report
	// one pair. Without that check the manifold loop below could pass with nothing tested.
	b.getWorldTransform().setOrigin(btVector3(0, 0, 1));
	plumbing.world.addCollisionObject(&a);
	plumbing.world.addCollisionObject(&b);
	plumbing.world.performDiscreteCollisionDetection();
	EXPECT_EQ(plumbing.world.getPairCache()->getNumOverlappingPairs(), 1);
	for (int i = 0; i < plumbing.dispatcher.getNumManifolds(); i++) {
		EXPECT_EQ(plumbing.dispatcher.getManifoldByIndexInternal(i)->getNumContacts(), 0);
	}
}

TEST(ZarvoCollisionDispatcherRules, TheRayShapeAnswersAsARayAlongZ) {
	btRayShape ray(2);
	EXPECT_EQ(ray.getShapeType(), CUSTOM_CONVEX_SHAPE_TYPE);
	EXPECT_STREQ(ray.getName(), "RayZ");
	// The margin widens the box on every side, along the ray too: z runs from -0.1 to 2.1 for a
	// length of 2.
	ray.setMargin(0.1f);
	btVector3 min, max;
	ray.getAabb(btTransform::getIdentity(), min, max);
	EXPECT_NEAR(min.distance(btVector3(-0.1f, -0.1f, -0.1f)), 0, 1e-6);
	EXPECT_NEAR(max.distance(btVector3(0.1f, 0.1f, 2.1f)), 0, 1e-6);
	// Only the sign of the direction's z matters: positive gives the tip, and the negative case
	// below gives the origin whatever x is.
	EXPECT_EQ(ray.localGetSupportingVertexWithoutMargin(btVector3(0, 0, 1)), btVector3(0, 0, 2));
	EXPECT_EQ(ray.localGetSupportingVertexWithoutMargin(btVector3(1, 0, -1)), btVector3(0, 0, 0));
	EXPECT_EQ(ray.localGetSupportingVertex(btVector3(0, 0, 1)), btVector3(0, 0, 2.1f));
	// Starting from ones proves that the shape writes the zeros itself.
	btVector3 inertia(1, 1, 1);
	ray.calculateLocalInertia(5, inertia);
	EXPECT_EQ(inertia, btVector3(0, 0, 0));
	EXPECT_EQ(ray.getNumPreferredPenetrationDirections(), 0);
	// The scale reaches the cached length only with the next length or margin.
	ray.setLocalScaling(btVector3(1, 1, -3));
	EXPECT_EQ(ray.getScaledLength(), 2);
	// Setting the same length again is what triggers the recalculation. The sign of the scale is
	// dropped, so 2 with a z scale of -3 gives 6.
	ray.setLength(2);
	EXPECT_EQ(ray.getScaledLength(), 6);
	EXPECT_EQ(ray.getSupportPoint().getOrigin(), btVector3(0, 0, 6));
}

// A ray of length 2 pointing down (local +Z turned to world -Y) from p_height above a box
// whose top is at y = 0, optionally tilted about X.
struct RayOverBox {
	btRayShape ray_shape{ 2 };
	btBoxShape box_shape{ btVector3(5, 1, 5) };
	btCollisionObject ray, box;

	RayOverBox(float p_height, float p_tilt, bool p_slips) {
		ray_shape.setSlipsOnSlope(p_slips);
		ray_shape.setMargin(0.04f);
		ray.setCollisionShape(&ray_shape);
		btTransform down;
		down.setIdentity();
		// A quarter turn about X takes local +Z to world -Y. From a height of 1.5 the tip then
		// lies at y = -0.5.
		down.getBasis().setEulerZYX(SIMD_HALF_PI, 0, 0);
		down.setOrigin(btVector3(0, p_height, 0));
		ray.setWorldTransform(down);
		box.setCollisionShape(&box_shape);
		btTransform place;
		place.setIdentity();
		place.getBasis().setEulerZYX(p_tilt, 0, 0);
		// The box is 1 high from centre to top, so rotating the offset (0, -1, 0) along with it
		// keeps the middle of the top face at the world origin for any tilt.
		place.setOrigin(place.getBasis() * btVector3(0, -1, 0));
		box.setWorldTransform(place);
	}
};

TEST(ZarvoRayWorldAlgorithmContacts, DepthAndNormalAgainstABoxInBothPairOrders) {
	struct Row {
		float height, tilt;
		bool slips;
		// Compared only in rows without tilt; tilted rows rely on the ray test alone.
		float depth;
	} rows[] = {
		{ 1.5f, 0, false, -0.5f },
		{ 1.5f, 0, true, -0.5f },
		{ 1.995f, 0, false, 0 }, // Within 0.01 of the tip: resting exactly.
		{ 1.5f, 0.3f, false, 0 }, // Depth checked against the oracle below.
		{ 1.5f, 0.3f, true, 0 },
	};
	for (const Row &row : rows) {
		for (bool ray_first : { true, false }) {
			// Built before the plumbing, so the objects and shapes outlive the destructor that
			// takes them out of the world.
			RayOverBox scene(row.height, row.tilt, row.slips);
			CollisionPlumbing plumbing;
			if (ray_first) {
				plumbing.world.addCollisionObject(&scene.ray);
				plumbing.world.addCollisionObject(&scene.box);
			} else {
				plumbing.world.addCollisionObject(&scene.box);
				plumbing.world.addCollisionObject(&scene.ray);
			}
			plumbing.world.performDiscreteCollisionDetection();

			// Bullet's own ray test of the same segment.
			const btTransform from = scene.ray.getWorldTransform();
			const btTransform to = from * scene.ray_shape.getSupportPoint();
			btCollisionWorld::ClosestRayResultCallback oracle(from.getOrigin(), to.getOrigin());
			btCollisionWorld::rayTestSingle(from, to, &scene.box, &scene.box_shape, scene.box.getWorldTransform(), oracle);
			ASSERT_TRUE(oracle.hasHit());
			// The fraction runs over the ray's length of 2. From height 1.5 the hit is at 0.75,
			// giving 2 * (0.75 - 1) = -0.5; from 1.995 it is 0.9975, giving -0.005, which the next
			// step rounds to 0.
			float expected_depth = 2 * (oracle.m_closestHitFraction - 1);
			if (double(expected_depth) > -0.01) {
				expected_depth = 0;
			}
			if (row.tilt == 0) {
				EXPECT_NEAR(expected_depth, row.depth, 1e-5);
			}

			int with_points = 0;
			for (int i = 0; i < plumbing.dispatcher.getNumManifolds(); i++) {
				btPersistentManifold *manifold = plumbing.dispatcher.getManifoldByIndexInternal(i);
				if (!manifold->getNumContacts()) {
					continue;
				}
				with_points++;
				// The normal is stored relative to the second body, so the ray has to be body 0
				// even when the pair arrives box first.
				EXPECT_EQ(manifold->getBody0(), &scene.ray) << ray_first;
				ASSERT_EQ(manifold->getNumContacts(), 1);
				const btManifoldPoint &point = manifold->getContactPoint(0);
				EXPECT_EQ(point.getDistance(), expected_depth) << row.height << " " << ray_first;
				// A slipping ray takes the surface normal, any other pushes straight back along
				// itself, which is +Y here. The two agree on a flat box, so only the tilted rows
				// tell them apart.
				const btVector3 normal = row.slips ? oracle.m_hitNormalWorld : btVector3(0, 1, 0);
				EXPECT_NEAR(point.m_normalWorldOnB.distance(normal), 0, 1e-5) << row.tilt << " " << row.slips << " " << ray_first;
			}
			// The checks inside the loop are skipped when there is no contact, so this count is
			// what makes a missing one fail.
			EXPECT_EQ(with_points, 1) << row.height << " " << ray_first;
		}
	}
}

// A ray without length (ray data {} stores one) has no direction for its normal; Bullet's
// ray test finds no hit for it, so no contact with an undefined normal is made, even where
// its origin lies inside the other shape.
TEST(ZarvoRayWorldAlgorithmContacts, ARayWithoutLengthAddsNoContact) {
	// The box spans y -2 to 0, so the first origin is inside it and the second exactly on its top
	// face.
	for (float height : { -0.5f, 0.0f }) {
		RayOverBox scene(height, 0, false);
		// The margin of 0.04 remains, so the ray's bounding box still has volume and overlaps the
		// box's.
		scene.ray_shape.setLength(0);
		CollisionPlumbing plumbing;
		plumbing.world.addCollisionObject(&scene.ray);
		plumbing.world.addCollisionObject(&scene.box);
		plumbing.world.performDiscreteCollisionDetection();
		for (int i = 0; i < plumbing.dispatcher.getNumManifolds(); i++) {
			EXPECT_EQ(plumbing.dispatcher.getManifoldByIndexInternal(i)->getNumContacts(), 0) << height;
		}
	}
}

} // namespace
