#include "modules/bullet/space_bullet.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "modules/bullet/bullet_types_converter.h"
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include "modules/bullet/area_bullet.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/zarvo_collision_configuration.h"
#include "modules/bullet/zarvo_collision_dispatcher.h"

// The three contact callbacks are Bullet's globals, shared by every world; each world
// installs them again.

static btScalar combine_friction(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
	return btFabs(btMin(p_body0->getFriction(), p_body1->getFriction()));
}

static btScalar combine_restitution(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
	return btMin(btMax(p_body0->getRestitution() + p_body1->getRestitution(), btScalar(0)), btScalar(1));
}

static bool contact_added_callback(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_object0, int p_part0, int p_index0,
		const btCollisionObjectWrapper *p_object1, int p_part1, int p_index1) {
	(void)p_part0;
	(void)p_index0;
	// A compound's children carry their own triangle indices, which this correction
	// cannot tell apart.
	if (p_object1->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
		btAdjustInternalEdgeContacts(r_point, p_object1, p_object0, p_part1, p_index1);
	}
	return true;
}

SpaceBullet::SpaceBullet() {
	const bool soft = define_bool_setting("physics/3d/active_soft_world", true);
	if (create_empty_world(soft)) {
		direct_state = new_object<BulletPhysicsDirectSpaceState>(this);
	}
}

SpaceBullet::~SpaceBullet() {
	if (direct_state) {
		free_object(direct_state);
		direct_state = nullptr;
	}
	destroy_world();
}

bool SpaceBullet::create_empty_world(bool p_soft) {
	penetration_depth_solver = new btGjkEpaPenetrationDepthSolver;
	simplex_solver = new btVoronoiSimplexSolver;

	world_mem = btAlignedAlloc(p_soft ? sizeof(btSoftRigidDynamicsWorld) : sizeof(btDiscreteDynamicsWorld), 16);
	if (!world_mem) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!world_mem\" is true.");
		return false;
	}
	btDiscreteDynamicsWorld *future_world = static_cast<btDiscreteDynamicsWorld *>(world_mem);

	if (p_soft) {
		collision_configuration = new ZarvoSoftCollisionConfiguration(future_world);
	} else {
		collision_configuration = new ZarvoCollisionConfiguration(future_world);
	}
	dispatcher = new ZarvoCollisionDispatcher(collision_configuration);
	broadphase = new btDbvtBroadphase;
	constraint_solver = new btSequentialImpulseConstraintSolver;

	if (p_soft) {
		world = new (world_mem) btSoftRigidDynamicsWorld(dispatcher, broadphase, constraint_solver, collision_configuration);
		soft_body_world_info = new btSoftBodyWorldInfo;
	} else {
		world = new (world_mem) btDiscreteDynamicsWorld(dispatcher, broadphase, constraint_solver, collision_configuration);
	}

	ghost_pair_callback = new btGhostPairCallback;
	filter_callback = new ZarvoFilterCallback;

	gCalculateCombinedFrictionCallback = &combine_friction;
	gCalculateCombinedRestitutionCallback = &combine_restitution;
	gContactAddedCallback = &contact_added_callback;

	world->setWorldUserInfo(this);
	world->setInternalTickCallback(&pre_tick_callback, this, true);
	world->setInternalTickCallback(&tick_callback, this, false);

	btOverlappingPairCache *pair_cache = broadphase->getOverlappingPairCache();
	pair_cache->setInternalGhostPairCallback(ghost_pair_callback);
	pair_cache->setOverlapFilterCallback(filter_callback);

	if (soft_body_world_info) {
		soft_body_world_info->m_broadphase = broadphase;
		soft_body_world_info->m_dispatcher = dispatcher;
		soft_body_world_info->m_sparsesdf.Initialize();
	}

	apply_gravity_settings();
	return true;
}

void SpaceBullet::destroy_world() {
	if (broadphase) {
		btOverlappingPairCache *pair_cache = broadphase->getOverlappingPairCache();
		pair_cache->setInternalGhostPairCallback(nullptr);
		pair_cache->setOverlapFilterCallback(nullptr);
	}
	delete ghost_pair_callback;
	ghost_pair_callback = nullptr;
	delete filter_callback;
	filter_callback = nullptr;

	if (world) {
		world->~btDiscreteDynamicsWorld();
		world = nullptr;
	}
	if (world_mem) {
		btAlignedFree(world_mem);
		world_mem = nullptr;
	}

	delete constraint_solver;
	constraint_solver = nullptr;
	delete broadphase;
	broadphase = nullptr;
	delete dispatcher;
	dispatcher = nullptr;
	delete collision_configuration;
	collision_configuration = nullptr;
	delete soft_body_world_info;
	soft_body_world_info = nullptr;
	delete simplex_solver;
	simplex_solver = nullptr;
	delete penetration_depth_solver;
	penetration_depth_solver = nullptr;

	debug_contacts.clear();
	areas.clear();
}

void SpaceBullet::apply_gravity_settings() {
	// Bullet never applies gravity itself: bodies add their space's and areas' gravity
	// while they integrate forces.
	world->setGravity(btVector3(0, 0, 0));
	if (soft_body_world_info) {
		soft_body_world_info->m_gravity = to_bullet(gravity_direction * gravity_magnitude);
	}
}

void SpaceBullet::step(real_t p_delta) {
	delta_time = p_delta;
	// No fixed substeps: one internal step of exactly p_delta (none for a zero step).
	world->stepSimulation(p_delta, 0, 0);
}

// Objects may leave the world from inside their own callbacks (a script frees a body
// while it integrates): the index is checked against the array at every turn.
template <class F>
static void for_each_object_last_to_first(btDynamicsWorld *p_world, F p_func) {
	btCollisionObjectArray &objects = p_world->getCollisionObjectArray();
	for (int i = objects.size() - 1; i >= 0; i--) {
		if (i >= objects.size()) {
			continue;
		}
		CollisionObjectBullet *object = static_cast<CollisionObjectBullet *>(objects[i]->getUserPointer());
		if (object) {
			p_func(object);
		}
	}
}

void SpaceBullet::pre_tick_callback(btDynamicsWorld *p_world, btScalar p_time_step) {
	(void)p_time_step;
	for_each_object_last_to_first(p_world, [](CollisionObjectBullet *p_object) { p_object->dispatch_callbacks(); });
}

void SpaceBullet::tick_callback(btDynamicsWorld *p_world, btScalar p_time_step) {
	(void)p_time_step;
	SpaceBullet *space = static_cast<SpaceBullet *>(p_world->getWorldUserInfo());
	for_each_object_last_to_first(p_world, [](CollisionObjectBullet *p_object) { p_object->on_contact_pass_start(); });
	space->check_area_overlaps();
	space->collect_body_contacts();
	for_each_object_last_to_first(p_world, [](CollisionObjectBullet *p_object) { p_object->on_contact_pass_end(); });
}

// Collects only whether a contact algorithm found the two shapes penetrating.
struct PenetrationFound : public btManifoldResult {
	bool penetrated = false;

	PenetrationFound(const btCollisionObjectWrapper *p_a, const btCollisionObjectWrapper *p_b) :
			btManifoldResult(p_a, p_b) {}

	void addContactPoint(const btVector3 &p_normal_on_b, const btVector3 &p_point, btScalar p_depth) override {
		(void)p_normal_on_b;
		(void)p_point;
		if (p_depth < 0) {
			penetrated = true;
		}
	}
};

// A slot's world transform: the object's Bullet transform after the slot's, whose
// origin was given in the object's unscaled frame.
static btTransform slot_world_transform(const CollisionObjectBullet *p_object, const RigidCollisionObjectBullet::ShapeSlot &p_slot) {
	btTransform local = p_slot.transform;
	local.getOrigin() *= to_bullet(p_object->get_body_scale());
	return p_object->get_bt_object()->getWorldTransform() * local;
}

bool SpaceBullet::shapes_overlap(AreaBullet *p_area, RigidCollisionObjectBullet *p_other) {
	const Vector<RigidCollisionObjectBullet::ShapeSlot> &area_slots = p_area->get_shape_slots();
	const Vector<RigidCollisionObjectBullet::ShapeSlot> &other_slots = p_other->get_shape_slots();
	for (int i = area_slots.size() - 1; i >= 0; i--) {
		const RigidCollisionObjectBullet::ShapeSlot &a = area_slots[i];
		// A disabled slot stands in as an empty shape; it must not count as touching.
		if (!a.enabled || !a.bt_shape || !a.bt_shape->isConvex()) {
			continue;
		}
		const btTransform transform_a = slot_world_transform(p_area, a);
		for (int j = other_slots.size() - 1; j >= 0; j--) {
			const RigidCollisionObjectBullet::ShapeSlot &b = other_slots[j];
			if (!b.enabled || !b.bt_shape) {
				continue;
			}
			const btTransform transform_b = slot_world_transform(p_other, b);
			if (b.bt_shape->isConvex()) {
				btPointCollector result;
				btGjkPairDetector::ClosestPointInput input;
				input.m_transformA = transform_a;
				input.m_transformB = transform_b;
				input.m_maximumDistanceSquared = 1e18f;
				btGjkPairDetector detector(static_cast<const btConvexShape *>(a.bt_shape), static_cast<const btConvexShape *>(b.bt_shape), simplex_solver, penetration_depth_solver);
				detector.getClosestPoints(input, result, nullptr);
				if (result.m_distance <= 0) {
					return true;
				}
			} else {
				btCollisionObjectWrapper wrapper_a(nullptr, a.bt_shape, p_area->get_bt_object(), transform_a, -1, i);
				btCollisionObjectWrapper wrapper_b(nullptr, b.bt_shape, p_other->get_bt_object(), transform_b, -1, j);
				btCollisionAlgorithm *algorithm = dispatcher->findAlgorithm(&wrapper_a, &wrapper_b, nullptr, BT_CONTACT_POINT_ALGORITHMS);
				if (!algorithm) {
					continue;
				}
				PenetrationFound found(&wrapper_a, &wrapper_b);
				algorithm->processCollision(&wrapper_a, &wrapper_b, world->getDispatchInfo(), &found);
				algorithm->~btCollisionAlgorithm();
				dispatcher->freeCollisionAlgorithm(algorithm);
				if (found.penetrated) {
					return true;
				}
			}
		}
	}
	return false;
}

void SpaceBullet::check_area_overlaps() {
	for (int a = areas.size() - 1; a >= 0; a--) {
		AreaBullet *area = areas[a];
		if (!area->is_monitoring()) {
			continue;
		}
		area->mark_all_dirty();
		const btAlignedObjectArray<btCollisionObject *> pairs = area->get_ghost()->getOverlappingPairs();
		for (int i = pairs.size() - 1; i >= 0; i--) {
			CollisionObjectBullet *other = static_cast<CollisionObjectBullet *>(pairs[i]->getUserPointer());
			if (!other) {
				continue;
			}
			bool overlapping;
			if (!area->is_transform_changed() && !other->is_transform_changed()) {
				overlapping = area->has_overlap_with(other);
			} else if ((other->get_kind() == CollisionObjectBullet::KIND_AREA && static_cast<AreaBullet *>(other)->is_monitorable()) || other->get_kind() == CollisionObjectBullet::KIND_RIGID_BODY) {
				overlapping = shapes_overlap(area, static_cast<RigidCollisionObjectBullet *>(other));
			} else {
				overlapping = false;
			}
			if (overlapping) {
				area->mark_overlapping(other);
			}
		}
		area->mark_remaining_exited();
	}
}

void SpaceBullet::collect_body_contacts() {
	const int manifolds = dispatcher->getNumManifolds();
	for (int m = 0; m < manifolds; m++) {
		btPersistentManifold *manifold = dispatcher->getManifoldByIndexInternal(m);
		CollisionObjectBullet *object_a = static_cast<CollisionObjectBullet *>(manifold->getBody0()->getUserPointer());
		CollisionObjectBullet *object_b = static_cast<CollisionObjectBullet *>(manifold->getBody1()->getUserPointer());
		if (!object_a || !object_b || object_a->get_kind() != CollisionObjectBullet::KIND_RIGID_BODY || object_b->get_kind() != CollisionObjectBullet::KIND_RIGID_BODY) {
			continue;
		}
		RigidBodyBullet *a = static_cast<RigidBodyBullet *>(object_a);
		RigidBodyBullet *b = static_cast<RigidBodyBullet *>(object_b);
		const bool a_records = a->get_contact_count() < a->get_max_collisions_detection();
		const bool b_records = b->get_contact_count() < b->get_max_collisions_detection();
		if ((!a_records && !b_records) || manifold->getNumContacts() == 0) {
			continue;
		}
		const btManifoldPoint &point = manifold->getContactPoint(0);
		if (point.getDistance() > 0 && !a->was_in_contact_with(b) && !b->was_in_contact_with(a)) {
			continue;
		}
		const Vector3 normal = from_bullet(point.m_normalWorldOnB);
		const real_t impulse = point.m_appliedImpulse;
		const int shape_a = (a->get_shape_count() > 1 && point.m_partId0 == -1) ? point.m_index0 : 0;
		const int shape_b = (b->get_shape_count() > 1 && point.m_partId1 == -1) ? point.m_index1 : 0;
		if (a_records) {
			const Vector3 on_b = from_bullet(point.getPositionWorldOnB());
			a->add_contact(b, on_b, on_b - from_bullet(b->get_bt_body()->getWorldTransform().getOrigin()), normal, impulse, shape_b, shape_a);
		}
		if (b_records) {
			const Vector3 on_a = from_bullet(point.getPositionWorldOnA());
			b->add_contact(a, on_a, on_a - from_bullet(a->get_bt_body()->getWorldTransform().getOrigin()), -normal, -impulse, shape_a, shape_b);
		}
	}
}

void SpaceBullet::set_param(PhysicsServer::SpaceParameter p_param, real_t p_value) {
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__,
			"This set parameter (" + String::from_int64(p_param) + ") is ignored, the SpaceBullet doesn't support it.", ERR_KIND_WARNING);
}

real_t SpaceBullet::get_param(PhysicsServer::SpaceParameter p_param) const {
	report_error(FUNCTION_STR, __FILE__, __LINE__,
			"The SpaceBullet  doesn't support this get parameter (" + String::from_int64(p_param) + "), 0 is returned.", ERR_KIND_WARNING);
	return 0;
}

void SpaceBullet::set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY:
			gravity_magnitude = p_value;
			apply_gravity_settings();
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
			// Stored as given, not normalised.
			gravity_direction = p_value;
			apply_gravity_settings();
			break;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT:
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
		case PhysicsServer::AREA_PARAM_PRIORITY:
			break;
		default:
			report_error(FUNCTION_STR, __FILE__, __LINE__,
					"This set parameter (" + String::from_int64(p_param) + ") is ignored, the SpaceBullet doesn't support it.", ERR_KIND_WARNING);
			break;
	}
}

Variant SpaceBullet::get_param(PhysicsServer::AreaParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY:
			return gravity_magnitude;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
			return gravity_direction;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT:
			return false;
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
		case PhysicsServer::AREA_PARAM_PRIORITY:
			return 0;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
			return linear_damp;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default:
			report_error(FUNCTION_STR, __FILE__, __LINE__,
					"This get parameter (" + String::from_int64(p_param) + ") is ignored, the SpaceBullet doesn't support it.", ERR_KIND_WARNING);
			return Variant();
	}
}

void SpaceBullet::set_debug_contacts(int p_max) {
	debug_contacts.resize(p_max);
}

void SpaceBullet::remove_all_collision_objects() {
	for_each_object_last_to_first(world, [](CollisionObjectBullet *p_object) { p_object->set_space(nullptr); });
}
