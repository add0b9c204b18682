#ifndef ZARVO_COLLISION_DISPATCHER_H
#define ZARVO_COLLISION_DISPATCHER_H

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

// Bullet's dispatcher, with the module's rules for which pairs reach the narrow phase and
// which get a contact response: areas find their overlaps through their ghost objects, so
// they never do.
class ZarvoCollisionDispatcher : public btCollisionDispatcher {
public:
	explicit ZarvoCollisionDispatcher(btCollisionConfiguration *p_configuration) :
			btCollisionDispatcher(p_configuration) {}

	bool needsCollision(const btCollisionObject *p_body0, const btCollisionObject *p_body1) override;
	bool needsResponse(const btCollisionObject *p_body0, const btCollisionObject *p_body1) override;
};

// Collision layers and masks in the broad phase: a pair forms when the layer of either
// object shares a bit with the mask of the other.
class ZarvoFilterCallback : public btOverlapFilterCallback {
public:
	bool needBroadphaseCollision(btBroadphaseProxy *p_proxy0, btBroadphaseProxy *p_proxy1) const override;
};

#endif // ZARVO_COLLISION_DISPATCHER_H
