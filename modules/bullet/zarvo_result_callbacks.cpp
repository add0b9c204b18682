/*
 * Filters and records what Bullet reports for ray casts, shape sweeps, contact tests and the box
 * search of penetration recovery. Bullet first asks a query callback's needsCollision about an
 * object through its proxy, then hands the hits to the method that stores them in the caller's
 * buffer or in the callback's own fields. The query's own object can stand on either side of a
 * contact, so the contact callbacks compare with self_object before they pick indices, points and
 * normals. Owners are found through the Bullet object's user pointer.
 */
#include "modules/bullet/zarvo_result_callbacks.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include "core/error_macros.h"
#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"

static CollisionObjectBullet *owner_of(const btCollisionObject *p_object) {
	return static_cast<CollisionObjectBullet *>(p_object->getUserPointer());
}

bool QueryFilter::passes(const btBroadphaseProxy *p_proxy, int p_group, int p_mask) const {
	// Rejected only when both directions fail; a match of either mask with the other side's layer
	// is enough.
	if (!(p_proxy->m_collisionFilterGroup & p_mask) && !(p_proxy->m_collisionFilterMask & p_group)) {
		return false;
	}
	const CollisionObjectBullet *object = owner_of(static_cast<const btCollisionObject *>(p_proxy->m_clientObject));
	// Only the server's own objects can be reported.
	if (!object) {
		return false;
	}
	// The kind selects which flag counts, so an area is judged by collide_with_areas alone and
	// anything else by collide_with_bodies.
	if (object->get_kind() == CollisionObjectBullet::KIND_AREA ? !collide_with_areas : !collide_with_bodies) {
		return false;
	}
	if (pick_ray && !object->is_ray_pickable()) {
		return false;
	}
	// A null exclude set excludes nothing.
	return !exclude || !exclude->has(object->get_self());
}

template <class R>
static void fill_from(R &r_record, const CollisionObjectBullet *p_object) {
	r_record.rid = p_object->get_self();
	r_record.collider_id = p_object->get_instance_id();
}

bool ZarvoClosestRayResultCallback::needsCollision(btBroadphaseProxy *p_proxy) const {
	return filter.passes(p_proxy, m_collisionFilterGroup, m_collisionFilterMask);
}

// Bullet calls this only for hits no farther than the closest so far, and the base class then
// keeps the hit. shape_id therefore belongs to the same hit as the base class's point and normal.
btScalar ZarvoClosestRayResultCallback::addSingleResult(btCollisionWorld::LocalRayResult &r_result, bool p_normal_in_world) {
	// A compound's child index arrives as the triangle index: it is the shape slot.
	shape_id = r_result.m_localShapeInfo ? r_result.m_localShapeInfo->m_triangleIndex : 0;
	return btCollisionWorld::ClosestRayResultCallback::addSingleResult(r_result, p_normal_in_world);
}

bool ZarvoClosestConvexResultCallback::needsCollision(btBroadphaseProxy *p_proxy) const {
	return filter.passes(p_proxy, m_collisionFilterGroup, m_collisionFilterMask);
}

btScalar ZarvoClosestConvexResultCallback::addSingleResult(btCollisionWorld::LocalConvexResult &r_result, bool p_normal_in_world) {
	// Without local shape info the hit counts as slot 0, as in the ray callback.
	shape_id = r_result.m_localShapeInfo ? r_result.m_localShapeInfo->m_triangleIndex : 0;
	return btCollisionWorld::ClosestConvexResultCallback::addSingleResult(r_result, p_normal_in_world);
}

bool ZarvoAllContactResultCallback::needsCollision(btBroadphaseProxy *p_proxy) const {
	// Once the array is full, further objects are turned away before their contacts are computed.
	if (count >= result_max) {
		return false;
	}
	return filter.passes(p_proxy, m_collisionFilterGroup, m_collisionFilterMask);
}

btScalar ZarvoAllContactResultCallback::addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_obj0, int p_part0, int p_index0,
		const btCollisionObjectWrapper *p_obj1, int p_part1, int p_index1) {
	(void)p_part0, (void)p_index0, (void)p_part1, (void)p_index1;
	// Still needed after needsCollision, because one admitted object can report several contacts
	// and fill the array partway through.
	if (count >= result_max) {
		return 0;
	}
	if (p_point.getDistance() <= 0) {
		PhysicsDirectSpaceState::ShapeResult &r = results[count];
		const CollisionObjectBullet *other;
		// Index and owner are taken from the side that is not the query's object.
		if (p_obj0->getCollisionObject() == self_object) {
			r.shape = p_point.m_index1;
			other = owner_of(p_obj1->getCollisionObject());
		} else {
			r.shape = p_point.m_index0;
			other = owner_of(p_obj0->getCollisionObject());
		}
		fill_from(r, other);
		r.collider = r.collider_id ? ObjectDB::get_instance(r.collider_id) : nullptr;
		count++;
	}
	return p_point.getDistance();
}

bool ZarvoContactPairContactResultCallback::needsCollision(btBroadphaseProxy *p_proxy) const {
	if (count >= result_max) {
		return false;
	}
	return filter.passes(p_proxy, m_collisionFilterGroup, m_collisionFilterMask);
}

btScalar ZarvoContactPairContactResultCallback::addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_obj0, int p_part0, int p_index0,
		const btCollisionObjectWrapper *p_obj1, int p_part1, int p_index1) {
	(void)p_obj1, (void)p_part0, (void)p_index0, (void)p_part1, (void)p_index1;
	if (count < result_max) {
		const bool self_first = p_obj0->getCollisionObject() == self_object;
		// Pair n fills slots 2n and 2n + 1, so the fourth pair goes to 6 and 7 and the caller's
		// array must hold 2 * result_max vectors.
		results[count * 2] = from_bullet(self_first ? p_point.m_localPointA : p_point.m_localPointB);
		results[count * 2 + 1] = from_bullet(self_first ? p_point.m_localPointB : p_point.m_localPointA);
		count++;
	}
	return 1;
}

bool ZarvoRestInfoContactResultCallback::needsCollision(btBroadphaseProxy *p_proxy) const {
	return filter.passes(p_proxy, m_collisionFilterGroup, m_collisionFilterMask);
}

btScalar ZarvoRestInfoContactResultCallback::addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_obj0, int p_part0, int p_index0,
		const btCollisionObjectWrapper *p_obj1, int p_part1, int p_index1) {
	(void)p_part0, (void)p_index0, (void)p_part1, (void)p_index1;
	// min_distance starts at 0, so a separated contact with its positive distance is not taken,
	// while one that just touches at 0 is.
	if (p_point.getDistance() <= min_distance) {
		min_distance = p_point.getDistance();
		if (p_obj0->getCollisionObject() == self_object) {
			result->shape = p_point.m_index1;
			result->point = from_bullet(p_point.getPositionWorldOnB());
			result->normal = from_bullet(p_point.m_normalWorldOnB);
			rest_point = p_point.getPositionWorldOnB();
			rest_object = p_obj1->getCollisionObject();
		} else {
			result->shape = p_point.m_index0;
			// Bullet's normal points from the second object to the first. Here the query's object
			// is the second, so the sign is turned to keep the normal pointing from the other
			// object towards it.
			result->normal = -from_bullet(p_point.m_normalWorldOnB);
			rest_point = p_point.getPositionWorldOnA();
			rest_object = p_obj0->getCollisionObject();
		}
		fill_from(*result, owner_of(rest_object));
		collided = true;
	}
	return 1;
}

bool ZarvoKinClosestConvexResultCallback::needsCollision(btBroadphaseProxy *p_proxy) const {
	if (!(p_proxy->m_collisionFilterGroup & m_collisionFilterMask) && !(p_proxy->m_collisionFilterMask & m_collisionFilterGroup)) {
		return false;
	}
	const btCollisionObject *bt_object = static_cast<const btCollisionObject *>(p_proxy->m_clientObject);
	const CollisionObjectBullet *object = owner_of(bt_object);
	if (!object || object == self_object) {
		return false;
	}
	// Infinite inertia leaves only static and kinematic objects able to stop the sweep.
	if (infinite_inertia && !bt_object->isStaticOrKinematicObject()) {
		return false;
	}
	if (object->get_kind() == CollisionObjectBullet::KIND_AREA) {
		return false;
	}
	// An exception counts whichever of the two bodies holds it.
	return !self_object->has_collision_exception(object) && !object->has_collision_exception(self_object);
}

void ZarvoDeepPenetrationContactResultCallback::addContactPoint(const btVector3 &p_normal_on_b, const btVector3 &p_point_on_b, btScalar p_depth) {
	// Depth is negative for an overlap and the record starts at 0, so contacts that are apart or
	// just touch do not register. Of equal depths the first one stays.
	if (p_depth >= penetration_distance) {
		return;
	}
	penetration_distance = p_depth;
	// The algorithm may have put the objects into its manifold the other way round.
	const bool swapped = m_manifoldPtr && m_manifoldPtr->getBody0() != m_body0Wrap->getCollisionObject();
	if (swapped) {
		// Bullet's depth is measured along the normal from the point on the second object, so this
		// step reaches the point on the first, which is here the other object: height 1, normal up
		// and depth -0.2 give 0.8.
		point_world = p_point_on_b + p_normal_on_b * p_depth;
		normal = -p_normal_on_b;
		other_compound_shape_index = m_index0;
	} else {
		point_world = p_point_on_b;
		normal = p_normal_on_b;
		other_compound_shape_index = m_index1;
	}
}

void RecoverPenetrationBroadPhaseCallback::CompoundLeafCallback::Process(const btDbvtNode *p_leaf) {
	BroadphaseCandidate candidate;
	candidate.object = object;
	// btCompoundShape stores the child's index in its tree leaves, so the leaf names the child
	// directly.
	candidate.compound_child_index = p_leaf->dataAsInt;
	parent->results.push_back(candidate);
}

// Appends one candidate for a plain shape, with child index -1, or one for each child of a
// compound whose bounds meet the box.
bool RecoverPenetrationBroadPhaseCallback::process(const btBroadphaseProxy *p_proxy) {
	const btCollisionObject *object = static_cast<const btCollisionObject *>(p_proxy->m_clientObject);
	// Ghosts (areas) and soft bodies are never pushed against.
	if (object->getInternalType() > btCollisionObject::CO_RIGID_BODY || object == self_object) {
		return false;
	}
	if (!(p_proxy->m_collisionFilterMask & collision_layer) && !(p_proxy->m_collisionFilterGroup & collision_mask)) {
		return false;
	}
	BroadphaseCandidate candidate;
	candidate.object = object;
	const btCollisionShape *shape = object->getCollisionShape();
	if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
		results.push_back(candidate);
		return true;
	}
	const btCompoundShape *compound = static_cast<const btCompoundShape *>(shape);
	// A single child needs no tree search, since the object's own bounds have already met the box;
	// an empty compound takes this path too.
	if (compound->getNumChildShapes() < 2) {
		candidate.compound_child_index = 0;
		results.push_back(candidate);
		return true;
	}
	const btDbvt *tree = compound->getDynamicAabbTree();
	ERR_FAIL_COND_V(tree == nullptr, true);
	// The query box in the compound's own frame, grown to stay axis aligned there.
	const btTransform inverse = object->getWorldTransform().inverse();
	const btVector3 centre = inverse((aabb_min + aabb_max) * 0.5f);
	const btVector3 half = (aabb_max - aabb_min) * 0.5f;
	const btMatrix3x3 &basis = inverse.getBasis();
	// Each row of the absolute rotation gives the half size of the box that holds the turned one:
	// half sizes (1, 0, 0) turned 45 degrees about z give about 0.707 on both x and y.
	const btVector3 extent(basis[0].absolute().dot(half), basis[1].absolute().dot(half), basis[2].absolute().dot(half));
	const btDbvtVolume bounds = btDbvtVolume::FromMM(centre - extent, centre + extent);
	CompoundLeafCallback leaves(this, object);
	tree->collideTV(tree->m_root, bounds, leaves);
	return true;
}
