/*
 * Builds and steps one Bullet world, reports what a step found to the objects in it, and answers
 * shape queries and body motion tests against the same world. A step first builds pending shapes,
 * then Bullet runs its tick, calling back before it to dispatch object callbacks and after it to
 * collect area overlaps and body contacts. Queries come in through the direct state, which locks
 * the server and flushes pending shapes before it reads the world; motion tests flush but take no
 * lock here. The world, its dispatcher and two collision solvers are shared by all these paths,
 * and teardown has to run from the world down to the parts it was built on.
 */
#include "modules/bullet/space_bullet.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "modules/bullet/bullet_types_converter.h"
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>

#include "modules/bullet/area_bullet.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/constraint_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/soft_body_bullet.h"
#include "modules/bullet/zarvo_collision_configuration.h"
#include "modules/bullet/zarvo_collision_dispatcher.h"
#include "modules/bullet/zarvo_result_callbacks.h"
#include "servers/server_lock.h"

// The three contact callbacks are Bullet's globals, shared by every world; each world
// installs them again.

static btScalar combine_friction(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
	// The minimum is taken on the signed values and only then made positive, so a negative
	// friction wins over a positive one: -0.8 against 0.5 gives 0.8, while 0.8 against 0.5 gives
	// 0.5.
	return btFabs(btMin(p_body0->getFriction(), p_body1->getFriction()));
}

static btScalar combine_restitution(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
	// The sum is clamped to 0..1, so 0.7 and 0.6 give 1 and not 1.3, and a negative restitution on
	// one body takes bounce away from the other: -0.5 and 0.3 give 0.
	return btMin(btMax(p_body0->getRestitution() + p_body1->getRestitution(), btScalar(0)), btScalar(1));
}

// Bullet calls this for a new contact when one of the objects carries the custom material callback
// flag. It bends contact normals at the inner edges of triangle meshes, so that a body sliding
// over a seam between two triangles does not catch on it.
static bool contact_added_callback(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_object0, int p_part0, int p_index0,
		const btCollisionObjectWrapper *p_object1, int p_part1, int p_index1) {
	(void)p_part0;
	(void)p_index0;
	// A compound's children carry their own triangle indices, which this correction
	// cannot tell apart.
	if (p_object1->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
		// Object 1 goes first with its own part and index, because the Bullet helper expects the
		// side that holds the triangle as its first object.
		btAdjustInternalEdgeContacts(r_point, p_object1, p_object0, p_part1, p_index1);
	}
	return true;
}

// The kind of world is chosen once, here: a world made without soft support refuses soft bodies
// for its whole life. When the world's memory cannot be had, no direct state is made either.
SpaceBullet::SpaceBullet() {
	const bool soft = define_bool_setting("physics/3d/active_soft_world", true);
	if (create_empty_world(soft)) {
		direct_state = new_object<BulletPhysicsDirectSpaceState>(this);
	}
}

SpaceBullet::~SpaceBullet() {
	// The listed objects are not owned here and can outlive the space, so they are told that they
	// are off the list before it goes away.
	for (int i = 0; i < pending_shapes.size(); i++) {
		pending_shapes[i]->unlist_pending();
	}
	pending_shapes.clear();
	// Constraints are taken out while the world still exists, and then lose their pointer to this
	// space. Leaving this until after destroy_world would have them reach into freed memory.
	for (int i = constraints.size() - 1; i >= 0; i--) {
		constraints[i]->remove_from_space();
		constraints[i]->set_space(nullptr);
	}
	constraints.clear();
	if (direct_state) {
		free_object(direct_state);
		direct_state = nullptr;
	}
	destroy_world();
}

// Creates the Bullet parts in the order in which they depend on each other and hooks this space
// into them. On false, only the two collision solvers have been made; destroy_world copes with
// that state.
bool SpaceBullet::create_empty_world(bool p_soft) {
	penetration_depth_solver = new btGjkEpaPenetrationDepthSolver;
	simplex_solver = new btVoronoiSimplexSolver;

	// The memory is taken before the world is constructed, because the collision configuration
	// wants the world's address while the world's constructor in turn wants the finished
	// configuration. The size must match the class that is constructed in it further down, and 16
	// is the alignment Bullet's vector types need.
	world_mem = btAlignedAlloc(p_soft ? sizeof(btSoftRigidDynamicsWorld) : sizeof(btDiscreteDynamicsWorld), 16);
	if (!world_mem) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!world_mem\" is true.");
		return false;
	}
	// Only an address at this point: no world lives there until the placement new, so nothing may
	// be called through it.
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
		// Besides holding the data soft bodies share, this pointer serves as the mark of a soft
		// world: add_soft_body and remove_soft_body test it before they cast the world to the soft
		// class.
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
	// The call for either tick also overwrites the world's user pointer. Both therefore pass this;
	// leaving it out of one would reset the pointer that tick_callback turns back into the space.
	world->setInternalTickCallback(&pre_tick_callback, this, true);
	world->setInternalTickCallback(&tick_callback, this, false);

	btOverlappingPairCache *pair_cache = broadphase->getOverlappingPairCache();
	// The ghost callback is what keeps the overlapping pair lists of ghost objects filled; without
	// it check_area_overlaps would find no pairs to test.
	pair_cache->setInternalGhostPairCallback(ghost_pair_callback);
	pair_cache->setOverlapFilterCallback(filter_callback);

	if (soft_body_world_info) {
		// Soft bodies reach the broadphase and dispatcher through this record and not through the
		// world, so it has to name the same two objects the world uses.
		soft_body_world_info->m_broadphase = broadphase;
		soft_body_world_info->m_dispatcher = dispatcher;
		soft_body_world_info->m_sparsesdf.Initialize();
	}

	// Comes last because it writes to both the world and the soft body record, which have to exist
	// by then.
	apply_gravity_settings();
	return true;
}

// Takes everything down in an order where nothing is freed while another part still refers to it.
// The null checks and resets let it run after a creation that stopped halfway, and a second time
// without effect on the freed parts.
void SpaceBullet::destroy_world() {
	if (broadphase) {
		// The pair cache is detached from both callbacks before they are deleted, since it goes on
		// working while the world's destructor clears the remaining proxies.
		btOverlappingPairCache *pair_cache = broadphase->getOverlappingPairCache();
		pair_cache->setInternalGhostPairCallback(nullptr);
		pair_cache->setOverlapFilterCallback(nullptr);
	}
	delete ghost_pair_callback;
	ghost_pair_callback = nullptr;
	delete filter_callback;
	filter_callback = nullptr;

	if (world) {
		// The world was constructed with placement new, so its destructor is called by hand and
		// its memory goes back through btAlignedFree; a plain delete would not match the
		// allocation. The destructor is virtual, so a soft world is destroyed completely through
		// this base type. It still uses the broadphase and dispatcher, which is why those are
		// deleted later.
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
	// Soft bodies are the exception: Bullet applies the gravity of this record to them itself. The
	// direction is multiplied as it stands, so its length counts: (0, -2, 0) with a magnitude of
	// 9.8 gives (0, -19.6, 0).
	if (soft_body_world_info) {
		soft_body_world_info->m_gravity = to_bullet(gravity_direction * gravity_magnitude);
	}
}

void SpaceBullet::flush_pending_shapes() {
	if (pending_shapes.empty()) {
		return;
	}
	// First listed first: a build puts the object back into the world, so the objects
	// keep there the order in which their changes began.
	Vector<RigidCollisionObjectBullet *> objects = pending_shapes;
	// The walk runs over a copy, and the list is emptied and all objects are unlisted before the
	// first build. A flush that is entered again during a build finds the list empty and returns,
	// and an object that is listed again meanwhile lands in the new list instead of the one being
	// walked.
	pending_shapes.clear();
	for (int i = 0; i < objects.size(); i++) {
		objects[i]->unlist_pending();
	}
	for (int i = 0; i < objects.size(); i++) {
		objects[i]->flush_shapes();
	}
}

// Advances the world by one tick; both tick callbacks run inside the stepSimulation call. The time
// is stored even when the step is then left out.
void SpaceBullet::step(real_t p_delta) {
	delta_time = p_delta;
	// Has to come before the count below, because building pending shapes can put objects into a
	// world that looks empty until then.
	flush_pending_shapes();
	// Bodies, areas, soft bodies and everything joints hold are all objects of the world:
	// a world without one has nothing to move, collide or report, and its step (its
	// broadphase, solver and islands run over empty sets) is left out.
	if (world->getNumCollisionObjects() == 0) {
		return;
	}
	// No fixed substeps: one internal step of exactly p_delta (none for a zero step).
	world->stepSimulation(p_delta, 0, 0);
}

// Objects may leave the world from inside their own callbacks (a script frees a body
// while it integrates): the index is checked against the array at every turn.
template <class F>
static void for_each_object_last_to_first(btDynamicsWorld *p_world, F p_func) {
	// A reference to the live array, so a removal during a callback shows up in the size at the
	// next turn. With five objects, a callback at index 4 that removes three leaves a size of 2;
	// indices 3 and 2 are passed over and the walk goes on at 1.
	btCollisionObjectArray &objects = p_world->getCollisionObjectArray();
	for (int i = objects.size() - 1; i >= 0; i--) {
		if (i >= objects.size()) {
			continue;
		}
		// Objects without a user pointer do not belong to one of the engine's collision objects
		// and are passed over.
		CollisionObjectBullet *object = static_cast<CollisionObjectBullet *>(objects[i]->getUserPointer());
		if (object) {
			p_func(object);
		}
	}
}

// Runs inside stepSimulation before Bullet predicts motion and looks for collisions, so what the
// dispatched callbacks change on a body still counts for this step.
void SpaceBullet::pre_tick_callback(btDynamicsWorld *p_world, btScalar p_time_step) {
	(void)p_time_step;
	for_each_object_last_to_first(p_world, [](CollisionObjectBullet *p_object) { p_object->dispatch_callbacks(); });
}

// Runs at the end of the internal step, when contacts and impulses are settled. The start notice
// reaches the objects before the first overlap or contact is recorded, and the end notice goes out
// after the last, so a pass is complete by the time they are told it is over.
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

	// Does not call the base method, which would store the point in a manifold; this result is
	// built without one. Bullet reports penetration as a negative distance, so -0.02 sets the
	// flag, while 0.01 or an exact 0 does not.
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
	// Works on a copy, so the stored slot keeps its unscaled origin. The scale acts per axis on
	// the origin alone: a slot at (1, 2, 0) in a body scaled by (2, 1, 1) lands at (2, 2, 0)
	// before the object's own transform is applied.
	btTransform local = p_slot.transform;
	local.getOrigin() *= to_bullet(p_object->get_body_scale());
	return p_object->get_bt_object()->getWorldTransform() * local;
}

// Tests each enabled convex slot of the area against the enabled slots of the other object and
// stops at the first pair that touches. The slots are tested one by one instead of the objects'
// whole shapes, so disabled ones can be left out. Slots of the area that are not convex take no
// part.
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
				// A bound far above ordinary distances, so that the detector reports separated
				// pairs too. Should it find no result at all, the collector keeps its very large
				// starting distance, which reads as not overlapping.
				input.m_maximumDistanceSquared = 1e18f;
				btGjkPairDetector detector(static_cast<const btConvexShape *>(a.bt_shape), static_cast<const btConvexShape *>(b.bt_shape), simplex_solver, penetration_depth_solver);
				detector.getClosestPoints(input, result, nullptr);
				if (result.m_distance <= 0) {
					return true;
				}
			} else {
				// The detector above handles convex pairs only, so a concave shape goes through
				// the algorithm Bullet registers for the two shape types. The wrappers pair a
				// single slot's shape with its own transform, although the object they name may
				// hold a whole compound.
				btCollisionObjectWrapper wrapper_a(nullptr, a.bt_shape, p_area->get_bt_object(), transform_a, -1, i);
				btCollisionObjectWrapper wrapper_b(nullptr, b.bt_shape, p_other->get_bt_object(), transform_b, -1, j);
				btCollisionAlgorithm *algorithm = dispatcher->findAlgorithm(&wrapper_a, &wrapper_b, nullptr, BT_CONTACT_POINT_ALGORITHMS);
				if (!algorithm) {
					continue;
				}
				PenetrationFound found(&wrapper_a, &wrapper_b);
				algorithm->processCollision(&wrapper_a, &wrapper_b, world->getDispatchInfo(), &found);
				// The dispatcher hands out algorithms from its own memory, so the destructor is
				// called by hand and the memory given back to it. This must happen on the way to
				// both outcomes, hence before the flag is looked at.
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

// Brings the overlaps of monitoring areas up to date by marking and sweeping: the known overlaps
// are marked dirty, those found again are marked as overlapping, and what is left over counts as
// exited. The three steps have to stay in this order for one area before the next is begun.
void SpaceBullet::check_area_overlaps() {
	for (int a = areas.size() - 1; a >= 0; a--) {
		AreaBullet *area = areas[a];
		if (!area->is_monitoring()) {
			continue;
		}
		area->mark_all_dirty();
		// Copied by value, so the loop does not depend on the ghost's own list staying unchanged.
		// The broadphase pairs only say that bounding boxes meet; the shapes still have to be
		// tested.
		const btAlignedObjectArray<btCollisionObject *> pairs = area->get_ghost()->getOverlappingPairs();
		for (int i = pairs.size() - 1; i >= 0; i--) {
			CollisionObjectBullet *other = static_cast<CollisionObjectBullet *>(pairs[i]->getUserPointer());
			if (!other) {
				continue;
			}
			bool overlapping;
			// When neither side has moved, the last answer still holds and the costly shape test
			// is saved.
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

// Passes contacts between two rigid bodies on to those that still have room for them. One contact
// at most is taken from a manifold, so a box resting on four points yields one record for that
// manifold, not four.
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
		// Room is checked per body and again for each manifold, since earlier ones may have filled
		// it. A body with a maximum of 0 never records, yet the other body of the pair still can.
		const bool a_records = a->get_contact_count() < a->get_max_collisions_detection();
		const bool b_records = b->get_contact_count() < b->get_max_collisions_detection();
		if ((!a_records && !b_records) || manifold->getNumContacts() == 0) {
			continue;
		}
		const btManifoldPoint &point = manifold->getContactPoint(0);
		// Bullet keeps points that are slightly apart. Such a point opens no new contact, but is
		// kept for a pair that was already in contact, so that a contact does not flicker when its
		// distance swings around zero: at 0.01, a new pair is dropped and an old one stays.
		if (point.getDistance() > 0 && !a->was_in_contact_with(b) && !b->was_in_contact_with(a)) {
			continue;
		}
		const Vector3 normal = from_bullet(point.m_normalWorldOnB);
		const real_t impulse = point.m_appliedImpulse;
		// A part id of -1 means that the index names a child of a compound; otherwise it belongs
		// to something else, such as a triangle of a mesh. A body with a single shape has only
		// slot 0 to report.
		const int shape_a = (a->get_shape_count() > 1 && point.m_partId0 == -1) ? point.m_index0 : 0;
		const int shape_b = (b->get_shape_count() > 1 && point.m_partId1 == -1) ? point.m_index1 : 0;
		if (a_records) {
			const Vector3 on_b = from_bullet(point.getPositionWorldOnB());
			// Each body gets the point on the other one, in world space and relative to the
			// other's origin, followed by the other's shape and then its own.
			a->add_contact(b, on_b, on_b - from_bullet(b->get_bt_body()->getWorldTransform().getOrigin()), normal, impulse, shape_b, shape_a);
		}
		if (b_records) {
			const Vector3 on_a = from_bullet(point.getPositionWorldOnA());
			// The normal points from b towards a, so b gets it reversed, along with the sign of
			// the impulse and the order of the shapes.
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

// Gravity is handed on to the world at once, while the damping values are only stored here for
// others to read.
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
		// Accepted without a warning and without effect; get_param answers them with false or 0,
		// whatever was set.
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

void SpaceBullet::add_soft_body(SoftBodyBullet *p_soft_body) {
	// Pending builds go first, so objects whose changes began earlier are back in the world before
	// this body joins it.
	flush_pending_shapes();
	if (!soft_body_world_info) {
		ERR_PRINT("This soft body can't be added to non soft world");
		return;
	}
	// A soft body that has no Bullet body yet is no error; there is simply nothing to put into the
	// world.
	btSoftBody *body = p_soft_body->get_bt_soft_body();
	if (!body) {
		return;
	}
	// Bullet's soft body reads its gravity, broadphase and dispatcher through this pointer while
	// it is simulated, so it has to be set before the world can step the body. remove_soft_body
	// clears it again once the body is out.
	body->m_worldInfo = soft_body_world_info;
	static_cast<btSoftRigidDynamicsWorld *>(world)->addSoftBody(body, int(p_soft_body->get_collision_layer()), int(p_soft_body->get_collision_mask()));
}

void SpaceBullet::remove_soft_body(SoftBodyBullet *p_soft_body) {
	flush_pending_shapes();
	btSoftBody *body = p_soft_body->get_bt_soft_body();
	if (!soft_body_world_info || !body) {
		return;
	}
	static_cast<btSoftRigidDynamicsWorld *>(world)->removeSoftBody(body);
	body->m_worldInfo = nullptr;
}

void SpaceBullet::add_constraint(ConstraintBullet *p_constraint) {
	if (constraints.find(p_constraint) == -1) {
		constraints.push_back(p_constraint);
	}
	p_constraint->set_space(this);
	world->addConstraint(p_constraint->get_constraint(), p_constraint->is_disabled_collisions_between_bodies());
}

void SpaceBullet::set_debug_contacts(int p_max) {
	debug_contacts.resize(p_max);
}

void SpaceBullet::remove_all_collision_objects() {
	for_each_object_last_to_first(world, [](CollisionObjectBullet *p_object) { p_object->set_space(nullptr); });
	// Catches soft bodies that have no Bullet body and so never appear in the world's object
	// array. The loop ends only because set_space(nullptr) has to take the body out of this list.
	while (!soft_bodies.empty()) {
		soft_bodies[soft_bodies.size() - 1]->set_space(nullptr);
	}
}

// ---------------------------------------------------------------------------------------
// Immediate queries

static bool fuzzy_zero_motion(const btVector3 &p_from, const btVector3 &p_to) {
	// Both sides are squared, which saves the root. Callers use this to leave out sweeps of no
	// length, whose direction would be undefined.
	return (p_to - p_from).length2() < SIMD_EPSILON * SIMD_EPSILON;
}

static btVector3 velocity_at(const btCollisionObject *p_object, const btVector3 &p_world_point) {
	// Soft bodies and ghosts are no btRigidBody, so upcast gives null for them and they count as
	// standing still.
	const btRigidBody *body = btRigidBody::upcast(p_object);
	// Bullet takes the point relative to the body's origin: the world point itself would
	// add the angular part about the world's origin instead.
	return body ? body->getVelocityInLocalPoint(p_world_point - body->getWorldTransform().getOrigin()) : btVector3(0, 0, 0);
}

static QueryFilter make_filter(const Set<RID> &p_exclude, bool p_bodies, bool p_areas, bool p_pick = false) {
	// The filter keeps a pointer to the caller's exclusion set and no copy, so the set has to live
	// as long as the callback that uses the filter.
	QueryFilter filter;
	filter.exclude = &p_exclude;
	filter.collide_with_bodies = p_bodies;
	filter.collide_with_areas = p_areas;
	filter.pick_ray = p_pick;
	return filter;
}

// A query's own Bullet shape, built afresh from the shape resource at the transform's
// scale; null (reported) when it is not convex.
static btConvexShape *build_query_shape(ShapeBullet *p_shape, const Transform &p_xform, real_t p_margin, bool p_signed_scale) {
	// Axis lengths cannot be negative, so mirroring in the basis is lost here; p_signed_scale
	// takes the scale from get_scale instead. The caller owns the returned shape and has to delete
	// it.
	Vector3 scale(p_xform.basis.get_axis(0).length(), p_xform.basis.get_axis(1).length(), p_xform.basis.get_axis(2).length());
	if (p_signed_scale) {
		scale = p_xform.basis.get_scale();
	}
	btCollisionShape *shape = p_shape->build_bullet_shape(to_bullet(scale), p_margin);
	if (!shape) {
		return nullptr;
	}
	if (!shape->isConvex()) {
		delete shape;
		ERR_PRINT("The shape is not a convex shape, then is not supported: shape type: " + String::from_int64(p_shape->get_type()));
		return nullptr;
	}
	return static_cast<btConvexShape *>(shape);
}

static btTransform query_transform(const Transform &p_xform) {
	// The scale is already built into the query's shape. Left in the basis, it would be applied a
	// second time.
	btTransform t = to_bullet(p_xform);
	strip_basis_scale(t);
	return t;
}

// A query shape on a temporary object outside the world; the shape goes with it.
struct QueryObject {
	// Owned: the destructor deletes it, so a QueryObject must not be copied and the shape must not
	// be deleted elsewhere. The callbacks refer to the object next to it, which is why it is
	// declared before them and destroyed after them.
	btConvexShape *shape;
	btCollisionObject object;

	QueryObject(btConvexShape *p_shape, const Transform &p_xform) :
			shape(p_shape) {
		object.setCollisionShape(shape);
		object.setWorldTransform(query_transform(p_xform));
	}
	~QueryObject() { delete shape; }
};

// Queries have no layer of their own: group 0, so only the candidates' layers count.
template <class C>
static C &masked(C &r_callback, uint32_t p_collision_mask) {
	r_callback.m_collisionFilterGroup = 0;
	r_callback.m_collisionFilterMask = int(p_collision_mask);
	return r_callback;
}

int BulletPhysicsDirectSpaceState::intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	// Taken before the flush and held until the method returns, so that the world cannot change
	// between the flush and the test. The other queries start in the same way.
	ServerLock lock;
	space->flush_pending_shapes();
	if (p_result_max <= 0) {
		return 0;
	}
	// A point has no volume to collide with, so a tiny sphere takes its place; shapes up to 0.001
	// units away from the point can therefore be found as well.
	btSphereShape point_shape(0.001f);
	btCollisionObject point_object;
	point_object.setCollisionShape(&point_shape);
	point_object.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bullet(p_point)));
	ZarvoAllContactResultCallback callback(&point_object, r_results, p_result_max, make_filter(p_exclude, p_collide_with_bodies, p_collide_with_areas));
	masked(callback, p_collision_mask);
	space->get_dynamics_world()->contactTest(&point_object, callback);
	return callback.count;
}

bool BulletPhysicsDirectSpaceState::intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
		uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_ray) {
	ServerLock lock;
	space->flush_pending_shapes();
	const btVector3 from = to_bullet(p_from);
	const btVector3 to = to_bullet(p_to);
	ZarvoClosestRayResultCallback callback(from, to, make_filter(p_exclude, p_collide_with_bodies, p_collide_with_areas, p_pick_ray));
	masked(callback, p_collision_mask);
	space->get_dynamics_world()->rayTest(from, to, callback);
	if (!callback.hasHit()) {
		return false;
	}
	// The result is written only after a hit, so on false the caller's record keeps what it held.
	r_result.position = from_bullet(callback.m_hitPointWorld);
	r_result.normal = from_bullet(callback.m_hitNormalWorld).normalized();
	r_result.shape = callback.shape_id;
	const CollisionObjectBullet *object = static_cast<CollisionObjectBullet *>(callback.m_collisionObject->getUserPointer());
	r_result.rid = object->get_self();
	r_result.collider_id = object->get_instance_id();
	// An id of 0 means that no engine object is attached, so there is nothing to look up.
	r_result.collider = r_result.collider_id ? ObjectDB::get_instance(r_result.collider_id) : nullptr;
	return true;
}

int BulletPhysicsDirectSpaceState::intersect_shape(const RID &p_shape, const Transform &p_xform, real_t p_margin, ShapeResult *r_results, int p_result_max,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	space->flush_pending_shapes();
	if (p_result_max <= 0) {
		return 0;
	}
	ShapeBullet *shape = space->get_physics_server()->get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	btConvexShape *bt_shape = build_query_shape(shape, p_xform, p_margin, false);
	if (!bt_shape) {
		return 0;
	}
	// From here on the query object owns the shape, and the returns below need no delete.
	QueryObject query(bt_shape, p_xform);
	ZarvoAllContactResultCallback callback(&query.object, r_results, p_result_max, make_filter(p_exclude, p_collide_with_bodies, p_collide_with_areas));
	masked(callback, p_collision_mask);
	space->get_dynamics_world()->contactTest(&query.object, callback);
	return callback.count;
}

// Sweeps the shape along the motion and gives the share of it that is free and the share at which
// it first touches. True says that the query could be carried out, not that something was hit;
// without a hit both fractions are 1.
bool BulletPhysicsDirectSpaceState::cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, real_t p_margin, real_t &r_closest_safe,
		real_t &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas,
		ShapeRestInfo *r_info) {
	ServerLock lock;
	space->flush_pending_shapes();
	// Set before anything can fail, so a caller that ignores a false result sees a shape that may
	// not move at all.
	r_closest_safe = 0;
	r_closest_unsafe = 0;
	ShapeBullet *shape = space->get_physics_server()->get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, false);
	btConvexShape *bt_shape = build_query_shape(shape, p_xform, p_margin, true);
	if (!bt_shape) {
		return false;
	}
	const btTransform from = query_transform(p_xform);
	btTransform to = from;
	to.getOrigin() += to_bullet(p_motion);
	// Answered without a test, so an overlap at the starting place is not noticed. This also keeps
	// a zero length away from the division further down.
	if (fuzzy_zero_motion(from.getOrigin(), to.getOrigin())) {
		r_closest_safe = 1;
		r_closest_unsafe = 1;
		delete bt_shape;
		return true;
	}
	ZarvoClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin(), make_filter(p_exclude, p_collide_with_bodies, p_collide_with_areas));
	masked(callback, p_collision_mask);
	btDiscreteDynamicsWorld *world = space->get_dynamics_world();
	world->convexSweepTest(bt_shape, from, to, callback, world->getDispatchInfo().m_allowedCcdPenetration);
	if (callback.hasHit()) {
		// Backs off 0.01 length units along the motion from the first touch.
		const double l = p_motion.length();
		const double fraction = callback.m_closestHitFraction;
		// The unsafe fraction is the touch itself; the safe one lies 0.01 / l before it. With a
		// motion of length 2 and a touch at 0.5, the safe fraction is 0.5 - 0.005 = 0.495. A touch
		// at 0.002 would give -0.003 and is raised to 0.
		r_closest_unsafe = callback.m_closestHitFraction;
		r_closest_safe = real_t(MAX(fraction - (1 - (l - 0.01) / l), 0.0));
		if (r_info) {
			const btCollisionObject *hit = callback.m_hitCollisionObject;
			// For a hit on something other than a rigid body, linear_velocity keeps the value the
			// caller had in it.
			if (hit->getInternalType() == btCollisionObject::CO_RIGID_BODY) {
				r_info->linear_velocity = from_bullet(velocity_at(hit, callback.m_hitPointWorld));
			}
			r_info->point = from_bullet(callback.m_hitPointWorld);
			r_info->normal = from_bullet(callback.m_hitNormalWorld);
			const CollisionObjectBullet *object = static_cast<CollisionObjectBullet *>(hit->getUserPointer());
			r_info->rid = object->get_self();
			r_info->collider_id = object->get_instance_id();
			r_info->shape = callback.shape_id;
		}
	} else {
		r_closest_safe = 1;
		r_closest_unsafe = 1;
	}
	// No QueryObject owns the shape here, because a sweep takes the bare shape. An early return
	// added after the build has to delete it as well.
	delete bt_shape;
	return true;
}

bool BulletPhysicsDirectSpaceState::collide_shape(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, Vector3 *r_results, int p_result_max,
		int &r_result_count, const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	space->flush_pending_shapes();
	if (p_result_max <= 0) {
		return false;
	}
	ShapeBullet *shape = space->get_physics_server()->get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, false);
	btConvexShape *bt_shape = build_query_shape(shape, p_shape_xform, p_margin, false);
	if (!bt_shape) {
		return false;
	}
	QueryObject query(bt_shape, p_shape_xform);
	// The callback writes straight into r_results and is given p_result_max as its limit, which is
	// why a limit of 0 or less returns before any of this is set up.
	ZarvoContactPairContactResultCallback callback(&query.object, r_results, p_result_max, make_filter(p_exclude, p_collide_with_bodies, p_collide_with_areas));
	masked(callback, p_collision_mask);
	space->get_dynamics_world()->contactTest(&query.object, callback);
	r_result_count = callback.count;
	return callback.count > 0;
}

bool BulletPhysicsDirectSpaceState::rest_info(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, ShapeRestInfo *r_info,
		const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock;
	space->flush_pending_shapes();
	ShapeBullet *shape = space->get_physics_server()->get_shape(p_shape);
	ERR_FAIL_COND_V(!shape, false);
	btConvexShape *bt_shape = build_query_shape(shape, p_shape_xform, p_margin, false);
	if (!bt_shape) {
		return false;
	}
	QueryObject query(bt_shape, p_shape_xform);
	ZarvoRestInfoContactResultCallback callback(&query.object, r_info, make_filter(p_exclude, p_collide_with_bodies, p_collide_with_areas));
	masked(callback, p_collision_mask);
	// Asks Bullet for no contacts beyond touching: shapes that are merely close do not count as
	// something to rest on.
	callback.m_closestDistanceThreshold = 0;
	space->get_dynamics_world()->contactTest(&query.object, callback);
	// The callback was given r_info itself; what is filled in here is the point and, for a rigid
	// body, its velocity at that point.
	if (callback.collided) {
		if (callback.rest_object->getInternalType() == btCollisionObject::CO_RIGID_BODY) {
			r_info->linear_velocity = from_bullet(velocity_at(callback.rest_object, callback.rest_point));
		}
		r_info->point = from_bullet(callback.rest_point);
	}
	return callback.collided;
}

Vector3 BulletPhysicsDirectSpaceState::get_closest_point_to_object_volume(const RID &p_object, const Vector3 &p_point) const {
	ServerLock lock;
	space->flush_pending_shapes();
	CollisionObjectBullet *object = space->get_physics_server()->get_collision_object(p_object);
	RigidCollisionObjectBullet *rigid_object = object ? static_cast<RigidCollisionObjectBullet *>(object) : nullptr;
	ERR_FAIL_COND_V(!rigid_object, Vector3());
	const Vector<RigidCollisionObjectBullet::ShapeSlot> &slots = rigid_object->get_shape_slots();
	if (slots.empty()) {
		// Without shapes there is no volume, so the object's own position stands for it.
		return rigid_object->get_transform().origin;
	}
	btScalar best_distance = 1e20f;
	Vector3 best_point;
	// A sphere of radius 0 is exactly the point, so the measured distances need no correction.
	btSphereShape point_shape(0);
	const btTransform point_transform(btQuaternion::getIdentity(), to_bullet(p_point));
	for (int i = slots.size() - 1; i >= 0; i--) {
		const RigidCollisionObjectBullet::ShapeSlot &slot = slots[i];
		if (!slot.bt_shape || !slot.bt_shape->isConvex()) {
			continue;
		}
		btPointCollector collector;
		btGjkPairDetector::ClosestPointInput input;
		// The order of the two sides matters: the collector keeps the point that lies on side B.
		// With the slot as B this is a point of the object; swapped, it would be the query point.
		input.m_transformA = point_transform;
		input.m_transformB = slot_world_transform(rigid_object, slot);
		input.m_maximumDistanceSquared = 1e18f;
		btGjkPairDetector detector(&point_shape, static_cast<const btConvexShape *>(slot.bt_shape), space->get_simplex_solver(), space->get_penetration_depth_solver());
		detector.getClosestPoints(input, collector, nullptr);
		// Keeps the nearest slot. Distances of 3 and then 1 replace the point twice, and a later 2
		// leaves it alone; at equal distance the slot tested first stays.
		if (best_distance > collector.m_distance) {
			best_distance = collector.m_distance;
			best_point = from_bullet(collector.m_pointInWorld);
		}
	}
	return best_point;
}

// ---------------------------------------------------------------------------------------
// Motion tests

struct SpaceBullet::PenetrationRecord {
	bool has_penetration = false;
	btVector3 normal = btVector3(0, 0, 0);
	btVector3 point_world = btVector3(0, 0, 0);
	// Starts far above any penetration, so the first one is taken. Penetrations are negative, so
	// the smaller value is the deeper one.
	btScalar penetration_distance = 1e20f;
	int other_shape_index = 0;
	const btCollisionObject *other_object = nullptr;
	int local_shape_index = 0;

	// Replaces all fields together, so that normal, point, distance and indices always describe
	// one and the same contact.
	void take(const btVector3 &p_normal, const btVector3 &p_point, btScalar p_distance, int p_other_index, const btCollisionObject *p_other, int p_local_index) {
		has_penetration = true;
		normal = p_normal;
		point_world = p_point;
		penetration_distance = p_distance;
		other_shape_index = p_other_index;
		other_object = p_other;
		local_shape_index = p_local_index;
	}
};

static const int RECOVERY_CYCLES = 4;
// Pushes from several contacts of one shape are added up. With 0.4, two neighbouring boxes with
// the same normal together push by 0.8 of the depth and do not overshoot.
static const btScalar RECOVERY_SCALE = 0.4f;

static bool is_ray_shape(const btCollisionShape *p_shape) {
	// The custom convex type is the only mark of a ray shape, so another shape given this type
	// would be treated as a ray throughout the motion tests.
	return p_shape->getShapeType() == CUSTOM_CONVEX_SHAPE_TYPE;
}

// The bounds of the body's kinematic shapes (only its ray shapes, or all but them) at
// the recovered transform; false when no shape contributes.
static bool kinematic_bounds(const KinematicShapeSet *p_set, const btTransform &p_body_transform, const btVector3 &p_recover, bool p_rays,
		btVector3 &r_min, btVector3 &r_max) {
	// Decides whether a box starts the bounds or extends them. Callers pass their vectors in
	// uninitialised, so the first box has to be assigned and not merged.
	bool any = false;
	for (int i = p_set->shapes.size() - 1; i >= 0; i--) {
		const KinematicShapeSet::KinematicShape &k = p_set->shapes[i];
		if (!k.shape || is_ray_shape(k.shape) != p_rays) {
			continue;
		}
		btTransform s = p_body_transform * k.transform;
		// The recovery is an offset in world space, so it is added after the transforms are
		// combined and is not rotated with the body.
		s.getOrigin() += p_recover;
		btVector3 shape_min, shape_max;
		k.shape->getAabb(s, shape_min, shape_max);
		if (any) {
			r_min.setMin(shape_min);
			r_max.setMax(shape_max);
		} else {
			r_min = shape_min;
			r_max = shape_max;
			any = true;
		}
	}
	return any;
}

struct RecoveryOther {
	const btCollisionShape *shape = nullptr;
	btTransform transform;
	int index = 0;
};

// A skipped pair lets the pass go on with the next candidate, while a bad child ends the whole
// pass.
enum RecoveryPair {
	PAIR_SKIPPED,
	PAIR_BAD_CHILD,
	PAIR_TESTED,
};

// The other side of one recovery pair: the candidate's shape or its compound child.
// With infinite inertia a dynamic body is woken and skipped, as is one the body must not
// collide with; a child index outside the compound is reported.
static RecoveryPair recovery_other(const btCollisionObject *p_self, const RecoverPenetrationBroadPhaseCallback::BroadphaseCandidate &p_candidate,
		bool p_infinite_inertia, const char *p_function, RecoveryOther &r_other) {
	const btCollisionObject *object = p_candidate.object;
	if (p_infinite_inertia && !object->isStaticOrKinematicObject()) {
		const_cast<btCollisionObject *>(object)->activate();
		return PAIR_SKIPPED;
	}
	// Both sides are asked, because an exclusion may be set on only one of the two objects.
	if (!p_self->checkCollideWith(object) || !object->checkCollideWith(p_self)) {
		return PAIR_SKIPPED;
	}
	if (object->getCollisionShape()->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
		const btCompoundShape *cs = static_cast<const btCompoundShape *>(object->getCollisionShape());
		const int shape_idx = p_candidate.compound_child_index;
		if (shape_idx < 0 || shape_idx >= cs->getNumChildShapes()) {
			report_error(p_function, __FILE__, __LINE__, "Condition \"shape_idx < 0 || shape_idx >= cs->getNumChildShapes()\" is true. Returned: false");
			return PAIR_BAD_CHILD;
		}
		// Only the child named by the candidate is tested, placed by its own transform within the
		// object. Its index is what later reaches the caller as the collider's shape.
		r_other.shape = cs->getChildShape(shape_idx);
		r_other.transform = object->getWorldTransform() * cs->getChildTransform(shape_idx);
		r_other.index = shape_idx;
	} else {
		r_other.shape = object->getCollisionShape();
		r_other.transform = object->getWorldTransform();
		r_other.index = 0;
	}
	return PAIR_TESTED;
}

bool SpaceBullet::convex_convex_recovery_test(const btConvexShape *p_shape_a, const btConvexShape *p_shape_b, const btCollisionObject *p_object_b,
		int p_index_a, int p_index_b, const btTransform &p_transform_a, const btTransform &p_transform_b, btScalar p_scale,
		btVector3 &r_recover_motion, PenetrationRecord *r_record) {
	btPointCollector collector;
	btGjkPairDetector::ClosestPointInput input;
	input.m_transformA = p_transform_a;
	input.m_transformB = p_transform_b;
	input.m_maximumDistanceSquared = 1e18f;
	btGjkPairDetector detector(p_shape_a, p_shape_b, simplex_solver, penetration_depth_solver);
	detector.getClosestPoints(input, collector, nullptr);
	// Touching at exactly 0 is no penetration, and neither is a missing result, for which the
	// collector keeps its large starting distance.
	if (collector.m_distance >= 0) {
		return false;
	}
	// The normal points from B towards A and the distance is negative, so A is pushed out of B. A
	// distance of -0.5 along (0, 1, 0) at a scale of 0.4 adds 0.2 upwards. Each penetration adds
	// to the motion, whereas the record keeps only the deepest one.
	r_recover_motion += collector.m_normalOnBInWorld * (-collector.m_distance * p_scale);
	if (r_record && collector.m_distance < r_record->penetration_distance) {
		r_record->take(collector.m_normalOnBInWorld, collector.m_pointInWorld, collector.m_distance, p_index_b, p_object_b, p_index_a);
	}
	return true;
}

// Does the same as the convex test, but lets the dispatcher choose the algorithm by the two shape
// types, so that it works for concave shapes and for ray shapes.
bool SpaceBullet::convex_world_recovery_test(const btCollisionShape *p_shape_a, const btCollisionShape *p_shape_b, const btCollisionObject *p_object_a,
		const btCollisionObject *p_object_b, int p_index_a, int p_index_b, const btTransform &p_transform_a, const btTransform &p_transform_b,
		btScalar p_scale, btVector3 &r_recover_motion, PenetrationRecord *r_record) {
	btCollisionObjectWrapper wrapper_a(nullptr, p_shape_a, p_object_a, p_transform_a, -1, p_index_a);
	btCollisionObjectWrapper wrapper_b(nullptr, p_shape_b, p_object_b, p_transform_b, -1, p_index_b);
	btCollisionAlgorithm *algorithm = dispatcher->findAlgorithm(&wrapper_a, &wrapper_b, nullptr, BT_CONTACT_POINT_ALGORITHMS);
	if (!algorithm) {
		return false;
	}
	ZarvoDeepPenetrationContactResultCallback contact(&wrapper_a, &wrapper_b);
	algorithm->processCollision(&wrapper_a, &wrapper_b, world->getDispatchInfo(), &contact);
	algorithm->~btCollisionAlgorithm();
	dispatcher->freeCollisionAlgorithm(algorithm);
	if (!contact.has_hit()) {
		return false;
	}
	r_recover_motion += contact.normal * (-contact.penetration_distance * p_scale);
	if (r_record && contact.penetration_distance < r_record->penetration_distance) {
		r_record->take(contact.normal, contact.point_world, contact.penetration_distance, p_index_b, p_object_b, p_index_a);
	}
	return true;
}

// Runs one pass over the body's shapes other than rays and adds the push out of everything they
// penetrate to r_recover_motion. That value is input as well: the shapes are tested where the
// motion gathered so far has put them, which is how repeated calls come closer to a free place.
bool SpaceBullet::recover_from_penetration(RigidBodyBullet *p_body, const btTransform &p_body_transform, bool p_infinite_inertia,
		btVector3 &r_recover_motion, PenetrationRecord *r_record, btScalar p_scale) {
	const KinematicShapeSet *set = p_body->get_kinematic_shape_set();
	btVector3 aabb_min, aabb_max;
	if (!set || !kinematic_bounds(set, p_body_transform, r_recover_motion, false, aabb_min, aabb_max)) {
		return false;
	}
	const btCollisionObject *self = p_body->get_bt_object();
	RecoverPenetrationBroadPhaseCallback broadphase_callback(aabb_min, aabb_max, self, p_body->get_collision_layer(), p_body->get_collision_mask());
	// Candidates are gathered once for the bounds at the start of the pass. Pushes made during the
	// pass do not widen the search; the next pass gathers anew.
	world->getBroadphase()->aabbTest(aabb_min, aabb_max, broadphase_callback);
	const Vector<RecoverPenetrationBroadPhaseCallback::BroadphaseCandidate> &candidates = broadphase_callback.results;

	bool penetration = false;
	for (int k = set->shapes.size() - 1; k >= 0; k--) {
		const KinematicShapeSet::KinematicShape &kin = set->shapes[k];
		if (!kin.shape || is_ray_shape(kin.shape) || kin.shape->getShapeType() == EMPTY_SHAPE_PROXYTYPE) {
			continue;
		}
		btTransform shape_transform = p_body_transform * kin.transform;
		// Fixed before the candidates are tested, so the pushes of one shape are all measured from
		// the same place and added up. The next shape starts from the place reached by then.
		shape_transform.getOrigin() += r_recover_motion;
		for (int i = candidates.size() - 1; i >= 0; i--) {
			RecoveryOther other;
			const RecoveryPair pair = recovery_other(self, candidates[i], p_infinite_inertia, "recover_from_penetration", other);
			if (pair == PAIR_BAD_CHILD) {
				return false;
			}
			if (pair == PAIR_SKIPPED) {
				continue;
			}
			bool found;
			if (other.shape->isConvex()) {
				found = convex_convex_recovery_test(kin.shape, static_cast<const btConvexShape *>(other.shape), candidates[i].object, k, other.index,
						shape_transform, other.transform, p_scale, r_recover_motion, r_record);
			} else {
				found = convex_world_recovery_test(kin.shape, other.shape, self, candidates[i].object, k, other.index, shape_transform, other.transform,
						p_scale, r_recover_motion, r_record);
			}
			penetration = penetration || found;
		}
	}
	return penetration;
}

// What a motion test reports of the object it stopped at.
template <class R>
static void fill_collider(R &r_result, const btCollisionObject *p_other, const btVector3 &p_point) {
	r_result.collider_velocity = from_bullet(velocity_at(p_other, p_point));
	// An object without a user pointer leaves the collider's rid and id as they were; only the
	// velocity is filled in.
	const CollisionObjectBullet *object = static_cast<CollisionObjectBullet *>(p_other->getUserPointer());
	if (object) {
		r_result.collider_rid = object->get_self();
		r_result.collider_id = object->get_instance_id();
	}
}

// Moves the body on paper in three stages: it is eased out of what it overlaps, swept along the
// motion shape by shape, and pushed out fully where it ends. The body itself is not moved; the
// caller gets the outcome in r_result, which may be null.
bool SpaceBullet::test_body_motion(RigidBodyBullet *p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia,
		PhysicsServer::MotionTestResult *r_result, bool p_exclude_raycast_shapes) {
	flush_pending_shapes();
	btTransform body_transform = to_bullet(p_from);
	strip_basis_scale(body_transform);

	btVector3 initial_recover(0, 0, 0);
	// The transform stays as it is during the cycles and only the recovery grows, because the pass
	// adds the recovery itself. Moving the transform inside the loop would count it twice.
	for (int t = RECOVERY_CYCLES; t > 0; t--) {
		if (!recover_from_penetration(p_body, body_transform, p_infinite_inertia, initial_recover, nullptr, RECOVERY_SCALE)) {
			break;
		}
	}
	body_transform.getOrigin() += initial_recover;

	btVector3 motion = to_bullet(p_motion);
	const KinematicShapeSet *set = p_body->get_kinematic_shape_set();
	const Vector<RigidCollisionObjectBullet::ShapeSlot> &slots = p_body->get_shape_slots();
	for (int i = 0; i < slots.size(); i++) {
		const RigidCollisionObjectBullet::ShapeSlot &slot = slots[i];
		if (!slot.enabled || !slot.bt_shape || !slot.bt_shape->isConvex()) {
			continue;
		}
		if (p_exclude_raycast_shapes && is_ray_shape(slot.bt_shape)) {
			continue;
		}
		// Slots and kinematic shapes are matched by index: the slot gives the shape to sweep, the
		// set gives its place in the body. A slot without a counterpart is left out.
		if (!set || i >= set->shapes.size()) {
			continue;
		}
		const btTransform shape_from = body_transform * set->shapes[i].transform;
		btTransform shape_to = shape_from;
		shape_to.getOrigin() += motion;
		// The same motion is used for all shapes, so once it has shrunk to nothing, the remaining
		// ones need no sweep.
		if (fuzzy_zero_motion(shape_from.getOrigin(), shape_to.getOrigin())) {
			motion.setZero();
			break;
		}
		ZarvoKinClosestConvexResultCallback callback(shape_from.getOrigin(), shape_to.getOrigin(), p_body, p_infinite_inertia);
		callback.m_collisionFilterGroup = int(p_body->get_collision_layer());
		callback.m_collisionFilterMask = int(p_body->get_collision_mask());
		world->convexSweepTest(static_cast<const btConvexShape *>(slot.bt_shape), shape_from, shape_to, callback, world->getDispatchInfo().m_allowedCcdPenetration);
		if (callback.hasHit()) {
			// The motion shrinks from shape to shape and the next sweep covers only what is left.
			// A motion of 4 with a hit at 0.5 becomes 2, and if the next shape hits at 0.5 of
			// that, 1 remains.
			motion *= callback.m_closestHitFraction;
		}
	}
	body_transform.getOrigin() += motion;

	btVector3 final_recover(0, 0, 0);
	PenetrationRecord record;
	// Uses the full scale, so a single contact is resolved in this one pass, and keeps the deepest
	// penetration. This alone decides the result: a sweep that was cut short counts as a collision
	// only if the body penetrates something where it stopped.
	const bool hit = recover_from_penetration(p_body, body_transform, p_infinite_inertia, final_recover, &record, 1);

	if (r_result) {
		// The reported motion includes both recoveries, but the remainder below is measured
		// against the swept part alone. Asked for 4 and swept for 3, the remainder is 1, however
		// far the recoveries moved the body.
		r_result->motion = from_bullet(motion + initial_recover + final_recover);
		if (hit) {
			r_result->remainder = p_motion - from_bullet(motion);
			r_result->collision_point = from_bullet(record.point_world);
			r_result->collision_normal = from_bullet(record.normal);
			fill_collider(*r_result, record.other_object, record.point_world);
			r_result->collider_shape = record.other_shape_index;
			r_result->collision_local_shape = record.local_shape_index;
		} else {
			r_result->remainder = Vector3();
		}
	}
	return hit;
}

int SpaceBullet::recover_from_penetration_ray(RigidBodyBullet *p_body, const btTransform &p_body_transform, bool p_infinite_inertia,
		btVector3 &r_recover_motion, int p_result_max, PhysicsServer::RaySeparationResult *r_results) {
	const KinematicShapeSet *set = p_body->get_kinematic_shape_set();
	btVector3 aabb_min, aabb_max;
	// A body without ray shapes ends here, as does a full result array: test_ray_separation passes
	// the room that is left, which reaches 0.
	if (!set || !kinematic_bounds(set, p_body_transform, r_recover_motion, true, aabb_min, aabb_max) || p_result_max <= 0) {
		return 0;
	}
	const btCollisionObject *self = p_body->get_bt_object();
	RecoverPenetrationBroadPhaseCallback broadphase_callback(aabb_min, aabb_max, self, p_body->get_collision_layer(), p_body->get_collision_mask());
	world->getBroadphase()->aabbTest(aabb_min, aabb_max, broadphase_callback);
	const Vector<RecoverPenetrationBroadPhaseCallback::BroadphaseCandidate> &candidates = broadphase_callback.results;

	int count = 0;
	for (int k = set->shapes.size() - 1; k >= 0 && count < p_result_max; k--) {
		const KinematicShapeSet::KinematicShape &kin = set->shapes[k];
		if (!kin.shape || !is_ray_shape(kin.shape)) {
			continue;
		}
		btTransform shape_transform = p_body_transform * kin.transform;
		shape_transform.getOrigin() += r_recover_motion;
		for (int i = candidates.size() - 1; i >= 0; i--) {
			RecoveryOther other;
			const RecoveryPair pair = recovery_other(self, candidates[i], p_infinite_inertia, "recover_from_penetration_ray", other);
			if (pair == PAIR_BAD_CHILD) {
				return 0;
			}
			if (pair == PAIR_SKIPPED) {
				continue;
			}
			// A new record for each pair, since here every penetrating pair is reported
			// separately; recover_from_penetration keeps one record across the pass for the
			// deepest.
			PenetrationRecord record;
			// Goes through the dispatcher even when the other shape is convex, so the algorithm
			// registered for the ray's shape type decides how it is separated.
			if (convex_world_recovery_test(kin.shape, other.shape, self, candidates[i].object, k, other.index, shape_transform, other.transform,
						RECOVERY_SCALE, r_recover_motion, &record) &&
					record.penetration_distance < 0 && count < p_result_max) {
				PhysicsServer::RaySeparationResult &r = r_results[count];
				r.collision_depth = -record.penetration_distance;
				r.collision_point = from_bullet(record.point_world);
				r.collision_normal = from_bullet(record.normal);
				fill_collider(r, candidates[i].object, record.point_world);
				r.collision_local_shape = k;
				r.collider_shape = record.other_shape_index;
				count++;
			}
		}
	}
	return count;
}

// Repeats the ray pass for up to four cycles, until one finds nothing or the results are full. The
// recovery gathered by then is given back even if nothing was found, in which case it is zero.
int SpaceBullet::test_ray_separation(RigidBodyBullet *p_body, const Transform &p_transform, bool p_infinite_inertia,
		Vector3 &r_recover_motion, PhysicsServer::RaySeparationResult *r_results, int p_result_max) {
	flush_pending_shapes();
	btTransform body_transform = to_bullet(p_transform);
	strip_basis_scale(body_transform);
	btVector3 recover(0, 0, 0);
	int found = 0;
	for (int t = RECOVERY_CYCLES; t > 0; t--) {
		// Each cycle writes behind the results of the earlier ones: with room for 8 and 2 found,
		// the next starts at index 2 with room for 6. The push is only partial, so a pair that
		// still penetrates is written again with its smaller depth, such as 0.5 and then 0.3.
		const int n = recover_from_penetration_ray(p_body, body_transform, p_infinite_inertia, recover, p_result_max - found, r_results + found);
		found += n;
		if (n == 0) {
			break;
		}
	}
	r_recover_motion = from_bullet(recover);
	return found;
}
