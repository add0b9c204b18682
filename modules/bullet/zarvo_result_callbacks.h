#ifndef ZARVO_RESULT_CALLBACKS_H
#define ZARVO_RESULT_CALLBACKS_H

// The result callbacks of a space's queries and motion tests: they filter what Bullet
// finds by layer, kind, pickability and exclusion, and write straight into the caller's
// result arrays in the order Bullet reports (nothing is sorted or merged).

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/physics_direct_space_state.h"

class RigidBodyBullet;

// What every query applies to a candidate: the kinds it wants, the pick flag for rays,
// and the handles it skips. The layer test is Bullet's group and mask.
struct QueryFilter {
	const Set<RID> *exclude = nullptr;
	bool collide_with_bodies = true;
	bool collide_with_areas = false;
	bool pick_ray = false;

	bool passes(const btBroadphaseProxy *p_proxy, int p_group, int p_mask) const;
};

class ZarvoClosestRayResultCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
	QueryFilter filter;
	int shape_id = 0;

	ZarvoClosestRayResultCallback(const btVector3 &p_from, const btVector3 &p_to, const QueryFilter &p_filter) :
			btCollisionWorld::ClosestRayResultCallback(p_from, p_to), filter(p_filter) {}
	bool needsCollision(btBroadphaseProxy *p_proxy) const override;
	btScalar addSingleResult(btCollisionWorld::LocalRayResult &r_result, bool p_normal_in_world) override;
};

class ZarvoClosestConvexResultCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
	QueryFilter filter;
	int shape_id = 0;

	ZarvoClosestConvexResultCallback(const btVector3 &p_from, const btVector3 &p_to, const QueryFilter &p_filter) :
			btCollisionWorld::ClosestConvexResultCallback(p_from, p_to), filter(p_filter) {}
	bool needsCollision(btBroadphaseProxy *p_proxy) const override;
	btScalar addSingleResult(btCollisionWorld::LocalConvexResult &r_result, bool p_normal_in_world) override;
};

// Every touching or penetrating contact, one shape record each, up to result_max.
class ZarvoAllContactResultCallback : public btCollisionWorld::ContactResultCallback {
public:
	const btCollisionObject *self_object;
	PhysicsDirectSpaceState::ShapeResult *results;
	int result_max;
	QueryFilter filter;
	int count = 0;

	ZarvoAllContactResultCallback(const btCollisionObject *p_self, PhysicsDirectSpaceState::ShapeResult *r_results, int p_result_max, const QueryFilter &p_filter) :
			self_object(p_self), results(r_results), result_max(p_result_max), filter(p_filter) {}
	bool needsCollision(btBroadphaseProxy *p_proxy) const override;
	btScalar addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_obj0, int p_part0, int p_index0,
			const btCollisionObjectWrapper *p_obj1, int p_part1, int p_index1) override;
};

// Every contact as a pair of points, the query shape's first, up to result_max pairs.
class ZarvoContactPairContactResultCallback : public btCollisionWorld::ContactResultCallback {
public:
	const btCollisionObject *self_object;
	Vector3 *results;
	int result_max;
	QueryFilter filter;
	int count = 0;

	ZarvoContactPairContactResultCallback(const btCollisionObject *p_self, Vector3 *r_results, int p_result_max, const QueryFilter &p_filter) :
			self_object(p_self), results(r_results), result_max(p_result_max), filter(p_filter) {}
	bool needsCollision(btBroadphaseProxy *p_proxy) const override;
	btScalar addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_obj0, int p_part0, int p_index0,
			const btCollisionObjectWrapper *p_obj1, int p_part1, int p_index1) override;
};

// The deepest touching contact; of equal depths the last one reported.
class ZarvoRestInfoContactResultCallback : public btCollisionWorld::ContactResultCallback {
public:
	const btCollisionObject *self_object;
	PhysicsDirectSpaceState::ShapeRestInfo *result;
	QueryFilter filter;
	bool collided = false;
	btScalar min_distance = 0;
	const btCollisionObject *rest_object = nullptr;
	btVector3 rest_point = btVector3(0, 0, 0);

	ZarvoRestInfoContactResultCallback(const btCollisionObject *p_self, PhysicsDirectSpaceState::ShapeRestInfo *r_result, const QueryFilter &p_filter) :
			self_object(p_self), result(r_result), filter(p_filter) {}
	bool needsCollision(btBroadphaseProxy *p_proxy) const override;
	btScalar addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_obj0, int p_part0, int p_index0,
			const btCollisionObjectWrapper *p_obj1, int p_part1, int p_index1) override;
};

// The sweep of a motion test: the moving body, areas, its exceptions and (with infinite
// inertia) dynamic bodies never stop it.
class ZarvoKinClosestConvexResultCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
	const RigidBodyBullet *self_object;
	bool infinite_inertia;

	ZarvoKinClosestConvexResultCallback(const btVector3 &p_from, const btVector3 &p_to, const RigidBodyBullet *p_self, bool p_infinite_inertia) :
			btCollisionWorld::ClosestConvexResultCallback(p_from, p_to), self_object(p_self), infinite_inertia(p_infinite_inertia) {}
	bool needsCollision(btBroadphaseProxy *p_proxy) const override;
};

// The deepest penetration one contact algorithm finds between a body's shape (the first
// wrapper) and another object's; normal and point are on the other object's side.
class ZarvoDeepPenetrationContactResultCallback : public btManifoldResult {
public:
	btVector3 normal = btVector3(0, 0, 0);
	btVector3 point_world = btVector3(0, 0, 0);
	btScalar penetration_distance = 0;
	int other_compound_shape_index = 0;

	ZarvoDeepPenetrationContactResultCallback(const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1) :
			btManifoldResult(p_body0, p_body1) {}
	bool has_hit() const { return penetration_distance < 0; }
	void addContactPoint(const btVector3 &p_normal_on_b, const btVector3 &p_point_on_b, btScalar p_depth) override;
};

// The objects whose bounds meet a body's during penetration recovery, narrowed to the
// children of a compound that meet them.
class RecoverPenetrationBroadPhaseCallback : public btBroadphaseAabbCallback {
public:
	struct BroadphaseCandidate {
		const btCollisionObject *object = nullptr;
		int compound_child_index = -1;
	};

	struct CompoundLeafCallback : btDbvt::ICollide {
		RecoverPenetrationBroadPhaseCallback *parent;
		const btCollisionObject *object;

		CompoundLeafCallback(RecoverPenetrationBroadPhaseCallback *p_parent, const btCollisionObject *p_object) :
				parent(p_parent), object(p_object) {}
		void Process(const btDbvtNode *p_leaf) override;
	};

	btVector3 aabb_min;
	btVector3 aabb_max;
	const btCollisionObject *self_object;
	uint32_t collision_layer;
	uint32_t collision_mask;
	Vector<BroadphaseCandidate> results;

	RecoverPenetrationBroadPhaseCallback(const btVector3 &p_min, const btVector3 &p_max, const btCollisionObject *p_self, uint32_t p_layer, uint32_t p_mask) :
			aabb_min(p_min), aabb_max(p_max), self_object(p_self), collision_layer(p_layer), collision_mask(p_mask) {}
	bool process(const btBroadphaseProxy *p_proxy) override;
};

#endif // ZARVO_RESULT_CALLBACKS_H
