/*
 * Decides in three stages what Bullet does with a pair of objects: the filter callback admits it
 * in the broad phase, needsCollision lets it through to a narrow-phase algorithm, and
 * needsResponse says whether its contacts push the bodies.
 */
#include "modules/bullet/zarvo_collision_dispatcher.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include "modules/bullet/collision_object_bullet.h"

static bool is_area(const btCollisionObject *p_object) {
	return p_object->getUserIndex() == CollisionObjectBullet::KIND_AREA;
}

static bool is_inactive(const btCollisionObject *p_object) {
	const int state = p_object->getActivationState();
	return state == ISLAND_SLEEPING || state == DISABLE_SIMULATION;
}

bool ZarvoCollisionDispatcher::needsCollision(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
	if (is_area(p_body0) || is_area(p_body1)) {
		return false;
	}
	// One active object is enough to keep the pair: a sleeping body still gets its contacts with a
	// moving one.
	if (is_inactive(p_body0) && is_inactive(p_body1)) {
		return false;
	}
	// Each object's ignore list (collision exceptions, joined bodies), searched both ways.
	if (!p_body0->checkCollideWith(p_body1)) {
		return false;
	}
	if (!p_body1->checkCollideWith(p_body0)) {
		return false;
	}
	return true;
}

bool ZarvoCollisionDispatcher::needsResponse(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
	if (is_area(p_body0) || is_area(p_body1)) {
		return false;
	}
	if (!p_body0->hasContactResponse() || !p_body1->hasContactResponse()) {
		return false;
	}
	// Contact impulses move neither static nor kinematic objects, so a response between two of
	// them would change nothing.
	if (p_body0->isStaticOrKinematicObject() && p_body1->isStaticOrKinematicObject()) {
		return false;
	}
	return true;
}

bool ZarvoFilterCallback::needBroadphaseCollision(btBroadphaseProxy *p_proxy0, btBroadphaseProxy *p_proxy1) const {
	// One direction is enough: layer 1 with mask 0 against layer 2 with mask 1 still pairs, since
	// 1 & 1 is set.
	return (p_proxy0->m_collisionFilterGroup & p_proxy1->m_collisionFilterMask) ||
			(p_proxy1->m_collisionFilterGroup & p_proxy0->m_collisionFilterMask);
}
