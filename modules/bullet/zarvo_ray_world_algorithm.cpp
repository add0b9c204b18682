/*
 * Gives a ray shape its contact with another object by casting the ray at that object's shape, so
 * that the pair passes through Bullet's usual dispatcher and solver. Two create functions build
 * the same algorithm and differ only in which side of the pair they say holds the ray. Each
 * processCollision call empties the pair's manifold and adds at most one contact. The manifold is
 * either handed in at construction or fetched on first use, and only a fetched one is listed and
 * released here.
 */
#include "modules/bullet/zarvo_ray_world_algorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include "modules/bullet/bt_ray_shape.h"

// Hits closer than this to the ray's tip count as resting on it.
static const double RAY_PENETRATION_DEPTH_EPSILON = 0.01;

static btCollisionAlgorithm *create_ray_algorithm(btDiscreteDynamicsWorld *p_world, btCollisionAlgorithmConstructionInfo &p_info,
		const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1, bool p_swapped) {
	// The memory comes from the dispatcher, which also takes it back, so the object is built in
	// place and must not be freed with a plain delete.
	void *memory = p_info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(ZarvoRayWorldAlgorithm));
	return new (memory) ZarvoRayWorldAlgorithm(p_world, p_info.m_manifold, p_info, p_body0, p_body1, p_swapped);
}

btCollisionAlgorithm *ZarvoRayWorldAlgorithm::CreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo &p_info,
		const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1) {
	return create_ray_algorithm(world, p_info, p_body0, p_body1, false);
}

btCollisionAlgorithm *ZarvoRayWorldAlgorithm::SwappedCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo &p_info,
		const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1) {
	return create_ray_algorithm(world, p_info, p_body0, p_body1, true);
}

ZarvoRayWorldAlgorithm::ZarvoRayWorldAlgorithm(btDiscreteDynamicsWorld *p_world, btPersistentManifold *p_manifold,
		const btCollisionAlgorithmConstructionInfo &p_info, const btCollisionObjectWrapper *p_body0,
		const btCollisionObjectWrapper *p_body1, bool p_is_swapped) :
		btActivatingCollisionAlgorithm(p_info, p_body0, p_body1),
		world(p_world),
		manifold(p_manifold),
		ownManifold(false),
		isSwapped(p_is_swapped) {
	(void)world;
}

ZarvoRayWorldAlgorithm::~ZarvoRayWorldAlgorithm() {
	if (ownManifold && manifold) {
		m_dispatcher->releaseManifold(manifold);
	}
}

void ZarvoRayWorldAlgorithm::processCollision(const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1,
		const btDispatcherInfo &p_info, btManifoldResult *r_result) {
	(void)p_info;
	if (!manifold) {
		// The ray's object comes first, whichever side of the pair it is on.
		if (isSwapped) {
			manifold = m_dispatcher->getNewManifold(p_body1->getCollisionObject(), p_body0->getCollisionObject());
		} else {
			manifold = m_dispatcher->getNewManifold(p_body0->getCollisionObject(), p_body1->getCollisionObject());
		}
		ownManifold = true;
	}
	// Cleared before the cast, so a ray that misses leaves no contact behind from the step before.
	manifold->clearManifold();
	// btManifoldResult compares the manifold's first object with the pair's first to see whether
	// the sides are swapped. With the ray's object first in both orders, a normal pointing from
	// the other object towards the ray is right for either.
	r_result->setPersistentManifold(manifold);

	const btCollisionObjectWrapper *ray_side = isSwapped ? p_body1 : p_body0;
	const btCollisionObjectWrapper *other_side = isSwapped ? p_body0 : p_body1;
	const btRayShape *ray_shape = static_cast<const btRayShape *>(ray_side->getCollisionShape());

	const btTransform ray_transform = ray_side->getWorldTransform();
	const btTransform to = ray_transform * ray_shape->getSupportPoint();

	btCollisionWorld::ClosestRayResultCallback callback(ray_transform.getOrigin(), to.getOrigin());
	btCollisionWorld::rayTestSingleInternal(ray_transform, to, other_side, callback);
	if (!callback.hasHit()) {
		return;
	}

	// The fraction runs from 0 at the ray's origin to 1 at its tip, so a hit before the tip gives
	// a negative depth: length 2 hit at 0.75 gives 2 * -0.25 = -0.5.
	btScalar depth = ray_shape->getScaledLength() * (callback.m_closestHitFraction - 1);
	// Length 2 hit at 0.998 gives -0.004, which becomes 0 and leaves the solver no overlap to push
	// out.
	if (double(depth) > -RAY_PENETRATION_DEPTH_EPSILON) {
		depth = 0;
	}
	// The surface normal lets a slope push the body sideways; the other branch pushes straight
	// back along the ray, whatever the tilt of the surface.
	if (ray_shape->getSlipsOnSlope()) {
		r_result->addContactPoint(callback.m_hitNormalWorld, callback.m_hitPointWorld, depth);
	} else {
		r_result->addContactPoint((ray_transform.getOrigin() - to.getOrigin()).normalize(), callback.m_hitPointWorld, depth);
	}
}

btScalar ZarvoRayWorldAlgorithm::calculateTimeOfImpact(btCollisionObject *p_body0, btCollisionObject *p_body1,
		const btDispatcherInfo &p_info, btManifoldResult *r_result) {
	(void)p_body0;
	(void)p_body1;
	(void)p_info;
	(void)r_result;
	// A fraction of 1 means no impact before the end of the step, so rays set no limit on
	// continuous motion.
	return 1;
}

void ZarvoRayWorldAlgorithm::getAllContactManifolds(btManifoldArray &r_manifolds) {
	if (manifold && ownManifold) {
		r_manifolds.push_back(manifold);
	}
}
