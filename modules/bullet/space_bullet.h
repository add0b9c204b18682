#ifndef ZARVO_SPACE_BULLET_H
#define ZARVO_SPACE_BULLET_H

#include <LinearMath/btScalar.h>

#include "core/math/vector3.h"
#include "core/vector.h"
#include "modules/bullet/rid_bullet.h"
#include "servers/physics_direct_space_state.h"
#include "servers/physics_server.h"

class AreaBullet;
class ConstraintBullet;
class SoftBodyBullet;
class RigidBodyBullet;
class RigidCollisionObjectBullet;
class btCollisionObject;
class btCollisionShape;
class btConvexShape;
class btTransform;
class btVector3;
class btBroadphaseInterface;
class btCollisionConfiguration;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btGhostPairCallback;
class btGjkEpaPenetrationDepthSolver;
class btSoftBodyWorldInfo;
class btVoronoiSimplexSolver;
class SpaceBullet;
class ZarvoCollisionDispatcher;
class ZarvoFilterCallback;

// The immediate queries of one space, answered by its Bullet world. Each holds the
// servers' lock for its length, as any call into the server does: a game may query from
// a worker while the main thread steps the world or adds and frees bodies, and a query
// builds the space's pending shapes and uses its shared solvers.
class BulletPhysicsDirectSpaceState : public PhysicsDirectSpaceState {
	ZARVO_CLASS(BulletPhysicsDirectSpaceState, PhysicsDirectSpaceState);

	SpaceBullet *space = nullptr;

public:
	explicit BulletPhysicsDirectSpaceState(SpaceBullet *p_space = nullptr) :
			space(p_space) {}
	SpaceBullet *get_space() const { return space; }

	int intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false,
			bool p_pick_ray = false) override;
	int intersect_shape(const RID &p_shape, const Transform &p_xform, real_t p_margin, ShapeResult *r_results, int p_result_max,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) override;
	bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, real_t p_margin, real_t &r_closest_safe,
			real_t &r_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false, ShapeRestInfo *r_info = nullptr) override;
	bool collide_shape(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, Vector3 *r_results, int p_result_max,
			int &r_result_count, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	bool rest_info(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, ShapeRestInfo *r_info,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) override;
	Vector3 get_closest_point_to_object_volume(const RID &p_object, const Vector3 &p_point) const override;
};

// A space of the physics interface: one Bullet dynamics world (a soft-rigid world when
// "physics/3d/active_soft_world" is on) with everything it needs, and the space-wide
// gravity and damping that bodies and areas read while they integrate.
class SpaceBullet : public RIDBullet {
	btBroadphaseInterface *broadphase = nullptr;
	btCollisionConfiguration *collision_configuration = nullptr;
	ZarvoCollisionDispatcher *dispatcher = nullptr;
	btConstraintSolver *constraint_solver = nullptr;
	btDiscreteDynamicsWorld *world = nullptr;
	void *world_mem = nullptr;
	btSoftBodyWorldInfo *soft_body_world_info = nullptr;
	btGhostPairCallback *ghost_pair_callback = nullptr;
	ZarvoFilterCallback *filter_callback = nullptr;
	btGjkEpaPenetrationDepthSolver *penetration_depth_solver = nullptr;
	btVoronoiSimplexSolver *simplex_solver = nullptr;
	BulletPhysicsDirectSpaceState *direct_state = nullptr;

	Vector3 gravity_direction = Vector3(0, -1, 0);
	real_t gravity_magnitude = 10;
	real_t linear_damp = 0;
	real_t angular_damp = 0;
	Vector<AreaBullet *> areas;
	Vector<RigidCollisionObjectBullet *> pending_shapes;
	// The joints that joined this space; they forget it when it goes.
	Vector<ConstraintBullet *> constraints;
	Vector<SoftBodyBullet *> soft_bodies;
	Vector<Vector3> debug_contacts;
	int debug_contact_count = 0;
	real_t delta_time = 0;

	bool create_empty_world(bool p_soft);
	void destroy_world();
	void apply_gravity_settings();

	static void pre_tick_callback(btDynamicsWorld *p_world, btScalar p_time_step);
	static void tick_callback(btDynamicsWorld *p_world, btScalar p_time_step);
	void check_area_overlaps();
	bool shapes_overlap(AreaBullet *p_area, RigidCollisionObjectBullet *p_other);
	void collect_body_contacts();

	struct PenetrationRecord;
	bool recover_from_penetration(RigidBodyBullet *p_body, const btTransform &p_body_transform, bool p_infinite_inertia,
			btVector3 &r_recover_motion, PenetrationRecord *r_record, btScalar p_scale);
	int recover_from_penetration_ray(RigidBodyBullet *p_body, const btTransform &p_body_transform, bool p_infinite_inertia,
			btVector3 &r_recover_motion, int p_result_max, PhysicsServer::RaySeparationResult *r_results);
	bool convex_convex_recovery_test(const btConvexShape *p_shape_a, const btConvexShape *p_shape_b, const btCollisionObject *p_object_b,
			int p_index_a, int p_index_b, const btTransform &p_transform_a, const btTransform &p_transform_b, btScalar p_scale,
			btVector3 &r_recover_motion, PenetrationRecord *r_record);
	bool convex_world_recovery_test(const btCollisionShape *p_shape_a, const btCollisionShape *p_shape_b, const btCollisionObject *p_object_a,
			const btCollisionObject *p_object_b, int p_index_a, int p_index_b, const btTransform &p_transform_a,
			const btTransform &p_transform_b, btScalar p_scale, btVector3 &r_recover_motion, PenetrationRecord *r_record);

public:
	SpaceBullet();
	~SpaceBullet() override;

	// False when the world could not be made (reported); such a space must not be used.
	bool has_world() const { return world != nullptr; }

	btDiscreteDynamicsWorld *get_dynamics_world() const { return world; }
	btSoftBodyWorldInfo *get_soft_body_world_info() const { return soft_body_world_info; }
	ZarvoCollisionDispatcher *get_dispatcher() const { return dispatcher; }
	btBroadphaseInterface *get_broadphase() const { return broadphase; }
	BulletPhysicsDirectSpaceState *get_direct_state() const { return direct_state; }

	void step(real_t p_delta);

	// The space parameters: none is supported, each is ignored with a warning.
	void set_param(PhysicsServer::SpaceParameter p_param, real_t p_value);
	real_t get_param(PhysicsServer::SpaceParameter p_param) const;
	// The area parameters of the space itself: its gravity and damping.
	void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(PhysicsServer::AreaParameter p_param) const;

	Vector3 get_gravity_direction() const { return gravity_direction; }
	real_t get_gravity_magnitude() const { return gravity_magnitude; }
	real_t get_linear_damp() const { return linear_damp; }
	real_t get_angular_damp() const { return angular_damp; }
	real_t get_delta_time() const { return delta_time; }

	void set_debug_contacts(int p_max);
	const Vector<Vector3> &get_debug_contacts() const { return debug_contacts; }
	int get_debug_contact_count() const { return debug_contact_count; }

	// The area list the overlap check walks; the area adds its ghost to the world itself.
	// Objects whose shapes changed since their Bullet shape was built, in the order of
	// their last changes: built before the world steps, answers a query, or takes an
	// object in or out (so the world keeps the order builds made at once would give).
	void add_pending_shapes(RigidCollisionObjectBullet *p_object) { pending_shapes.push_back(p_object); }
	void remove_pending_shapes(RigidCollisionObjectBullet *p_object) { pending_shapes.erase(p_object); }
	bool is_last_pending(const RigidCollisionObjectBullet *p_object) const {
		return pending_shapes.size() && pending_shapes[pending_shapes.size() - 1] == p_object;
	}
	void flush_pending_shapes();
	void add_area(AreaBullet *p_area) { areas.push_back(p_area); }
	void remove_area(AreaBullet *p_area) { areas.erase(p_area); }
	const Vector<AreaBullet *> &get_areas() const { return areas; }

	btGjkEpaPenetrationDepthSolver *get_penetration_depth_solver() const { return penetration_depth_solver; }
	btVoronoiSimplexSolver *get_simplex_solver() const { return simplex_solver; }

	// A kinematic body's motion test: recovery out of what it sinks into, the sweep of
	// its shapes along p_motion, and a last recovery that finds the obstacle.
	bool test_body_motion(RigidBodyBullet *p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia,
			PhysicsServer::MotionTestResult *r_result, bool p_exclude_raycast_shapes);
	// Pushes the body's ray shapes out of what they penetrate; returns the results written.
	int test_ray_separation(RigidBodyBullet *p_body, const Transform &p_transform, bool p_infinite_inertia,
			Vector3 &r_recover_motion, PhysicsServer::RaySeparationResult *r_results, int p_result_max);

	// A soft body with a Bullet body joins or leaves the world; only a soft-body world
	// takes one.
	void add_soft_body(SoftBodyBullet *p_soft_body);
	void remove_soft_body(SoftBodyBullet *p_soft_body);
	// The soft bodies that name this space, in its world or not (without a mesh, or in a
	// world that takes none): they leave it with the space.
	void remember_soft_body(SoftBodyBullet *p_soft_body) { soft_bodies.push_back(p_soft_body); }
	void forget_soft_body(SoftBodyBullet *p_soft_body) { soft_bodies.erase(p_soft_body); }

	// The constraint joins this space's world; with collisions disabled its two bodies
	// enter each other's ignore lists.
	void add_constraint(ConstraintBullet *p_constraint);
	// A joint going away.
	void forget_constraint(ConstraintBullet *p_constraint) { constraints.erase(p_constraint); }

	// Makes every collision object in the world leave this space, the last first.
	void remove_all_collision_objects();
};

#endif // ZARVO_SPACE_BULLET_H
