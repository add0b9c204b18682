#ifndef ZARVO_SPACE_SW_H
#define ZARVO_SPACE_SW_H

// One simulated 3D world: the broad phase that finds overlapping shapes, the objects in
// it, the lists through which bodies and areas ask the step and the query flush for
// work, the contact and sleep settings and the counters of the last step. Body pairs and
// area pairs are born in the broad phase's pair callback and die in its unpair callback.

#include "core/intrusive_list.h"
#include "core/math/vector3.h"
#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/physics_direct_space_state.h"
#include "servers/physics_server.h"

class AreaSW;
class BodySW;
class BroadPhaseSW;
class CollisionObjectSW;
class ShapeSW;
class SpaceSW;

// The queries of one space, between steps. Handles are resolved through the server's
// owners, so a freed or wrong-kind handle is refused, never read. Each holds the servers'
// lock for its length, as any call into the server does: a game may query from a worker
// while the main thread steps the space or adds and frees bodies (the broad phase would
// change mid-walk), and two threads that query one space would share its buffers.
class PhysicsDirectSpaceStateSW : public PhysicsDirectSpaceState {
	ZARVO_CLASS(PhysicsDirectSpaceStateSW, PhysicsDirectSpaceState);

public:
	SpaceSW *space = nullptr;
	const RID_Owner<ShapeSW> *shape_owner = nullptr;
	const RID_Owner<BodySW> *body_owner = nullptr;
	const RID_Owner<AreaSW> *area_owner = nullptr;

	int intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false, bool p_pick_ray = false) override;
	int intersect_shape(const RID &p_shape, const Transform &p_xform, real_t p_margin, ShapeResult *r_results,
			int p_result_max, const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, real_t p_margin,
			real_t &r_closest_safe, real_t &r_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true, bool p_collide_with_areas = false,
			ShapeRestInfo *r_info = nullptr) override;
	bool collide_shape(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, Vector3 *r_results,
			int p_result_max, int &r_result_count, const Set<RID> &p_exclude = Set<RID>(),
			uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
			bool p_collide_with_areas = false) override;
	bool rest_info(const RID &p_shape, const Transform &p_shape_xform, real_t p_margin, ShapeRestInfo *r_info,
			const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
			bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
	Vector3 get_closest_point_to_object_volume(const RID &p_object, const Vector3 &p_point) const override;
};

class SpaceSW : public RID_Data {
public:
	enum ElapsedTime {
		ELAPSED_TIME_INTEGRATE_FORCES,
		ELAPSED_TIME_GENERATE_ISLANDS,
		ELAPSED_TIME_SETUP_CONSTRAINTS,
		ELAPSED_TIME_SOLVE_CONSTRAINTS,
		ELAPSED_TIME_INTEGRATE_VELOCITIES,
		ELAPSED_TIME_MAX
	};

private:
	uint64_t elapsed_time[ELAPSED_TIME_MAX] = {};

	RID self;
	BroadPhaseSW *broadphase;
	IntrusiveList<BodySW>::List active_list;
	IntrusiveList<BodySW>::List inertia_update_list;
	IntrusiveList<BodySW>::List state_query_list;
	IntrusiveList<AreaSW>::List monitor_query_list;
	IntrusiveList<AreaSW>::List area_moved_list;

	Set<CollisionObjectSW *> objects;

	AreaSW *area = nullptr;

	real_t contact_recycle_radius = 0.01;
	real_t contact_max_separation = 0.05;
	real_t contact_max_allowed_penetration = 0.01;
	real_t constraint_bias = 0.01;
	real_t test_motion_min_contact_depth = 0.00001;

	real_t body_linear_velocity_sleep_threshold;
	real_t body_angular_velocity_sleep_threshold;
	real_t body_time_to_sleep;
	real_t body_angular_velocity_damp_ratio = 10.0;

	bool locked = false;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	RID static_global_body;

	PhysicsDirectSpaceStateSW *direct_access;

	Vector<Vector3> contact_debug;
	int contact_debug_count = 0;

	static void *_broadphase_pair(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
			int p_subindex_B, void *p_self);
	static void _broadphase_unpair(CollisionObjectSW *p_object_A, int p_subindex_A, CollisionObjectSW *p_object_B,
			int p_subindex_B, void *p_data, void *p_self);

public:
	enum {
		INTERSECTION_QUERY_MAX = 2048
	};
	// The candidates of the queries and body tests; shared, so those are not re-entrant.
	CollisionObjectSW *intersection_query_results[INTERSECTION_QUERY_MAX];
	int intersection_query_subindex_results[INTERSECTION_QUERY_MAX];

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	_FORCE_INLINE_ PhysicsDirectSpaceStateSW *get_direct_state() { return direct_access; }

	// Contact pairs into caller memory, two points a pair; a full buffer keeps the deepest.
	struct PairCollectData {
		Vector3 *ptr = nullptr;
		int max = 0;
		int amount = 0;
	};
	static bool pair_collect_callback_impl(const Vector3 &p_point_A, const Vector3 &p_point_B, PairCollectData &r_data);
	static void pair_collect_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

	// The single deepest contact at least min_allowed_depth deep; equal depths keep the first.
	struct RestCallbackData {
		const CollisionObjectSW *object = nullptr;
		const CollisionObjectSW *best_object = nullptr;
		int shape = 0;
		int best_shape = 0;
		Vector3 best_contact;
		Vector3 best_normal;
		real_t best_len = 0;
		real_t min_allowed_depth = 0;
	};
	static void rest_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

	// The candidates a body may touch within p_aabb, left in the candidate buffers.
	int query_aabb_for_body(const BodySW *p_body, const AABB &p_aabb);
	// Where the body stops moving by p_motion from p_from: see MotionTestResult.
	bool body_motion_test(BodySW *p_body, const Transform &p_from, const Vector3 &p_motion, real_t p_margin,
			PhysicsServer::MotionTestResult *r_result, bool p_exclude_raycast_shapes);
	// How far to lift the body so its ray shapes stop sinking into what is under them.
	int body_ray_separation_test(BodySW *p_body, const Transform &p_transform, bool p_infinite_inertia,
			Vector3 &r_recover_motion, PhysicsServer::RaySeparationResult *r_results, int p_result_max, real_t p_margin);

	void set_default_area(AreaSW *p_area) { area = p_area; }
	AreaSW *get_default_area() const { return area; }

	void set_static_global_body(const RID &p_body) { static_global_body = p_body; }
	RID get_static_global_body() const { return static_global_body; }

	_FORCE_INLINE_ BroadPhaseSW *get_broadphase() { return broadphase; }

	// The lists bodies and areas join and leave; each element is in at most one list,
	// and a misplaced add or remove is reported and changes nothing.
	_FORCE_INLINE_ IntrusiveList<BodySW>::List &get_active_body_list() { return active_list; }
	_FORCE_INLINE_ const IntrusiveList<BodySW>::List &get_active_body_list() const { return active_list; }
	_FORCE_INLINE_ IntrusiveList<BodySW>::List &get_inertia_update_list() { return inertia_update_list; }
	_FORCE_INLINE_ IntrusiveList<BodySW>::List &get_state_query_list() { return state_query_list; }
	_FORCE_INLINE_ IntrusiveList<AreaSW>::List &get_monitor_query_list() { return monitor_query_list; }
	_FORCE_INLINE_ IntrusiveList<AreaSW>::List &get_moved_area_list() { return area_moved_list; }

	void body_add_to_active_list(IntrusiveList<BodySW> *p_body) { active_list.add(p_body); }
	void body_remove_from_active_list(IntrusiveList<BodySW> *p_body) { active_list.remove(p_body); }
	void body_add_to_inertia_update_list(IntrusiveList<BodySW> *p_body) { inertia_update_list.add(p_body); }
	void body_remove_from_inertia_update_list(IntrusiveList<BodySW> *p_body) { inertia_update_list.remove(p_body); }
	void body_add_to_state_query_list(IntrusiveList<BodySW> *p_body) { state_query_list.add(p_body); }
	void body_remove_from_state_query_list(IntrusiveList<BodySW> *p_body) { state_query_list.remove(p_body); }
	void area_add_to_monitor_query_list(IntrusiveList<AreaSW> *p_area) { monitor_query_list.add(p_area); }
	void area_remove_from_monitor_query_list(IntrusiveList<AreaSW> *p_area) { monitor_query_list.remove(p_area); }
	void area_add_to_moved_list(IntrusiveList<AreaSW> *p_area) { area_moved_list.add(p_area); }
	void area_remove_from_moved_list(IntrusiveList<AreaSW> *p_area) { area_moved_list.remove(p_area); }

	void add_object(CollisionObjectSW *p_object);
	void remove_object(CollisionObjectSW *p_object);
	_FORCE_INLINE_ const Set<CollisionObjectSW *> &get_objects() const { return objects; }

	_FORCE_INLINE_ real_t get_contact_recycle_radius() const { return contact_recycle_radius; }
	_FORCE_INLINE_ real_t get_contact_max_separation() const { return contact_max_separation; }
	_FORCE_INLINE_ real_t get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
	_FORCE_INLINE_ real_t get_body_linear_velocity_sleep_threshold() const { return body_linear_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_sleep_threshold() const { return body_angular_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_time_to_sleep() const { return body_time_to_sleep; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_damp_ratio() const { return body_angular_velocity_damp_ratio; }
	_FORCE_INLINE_ real_t get_test_motion_min_contact_depth() const { return test_motion_min_contact_depth; }

	// Selectors outside the table are ignored, and read as 0.
	void set_param(PhysicsServer::SpaceParameter p_param, real_t p_value);
	real_t get_param(PhysicsServer::SpaceParameter p_param) const;

	void lock() { locked = true; }
	void unlock() { locked = false; }
	bool is_locked() const { return locked; }

	void set_debug_contacts(int p_amount) { contact_debug.resize(p_amount); }
	_FORCE_INLINE_ const Vector<Vector3> &get_debug_contacts() const { return contact_debug; }
	_FORCE_INLINE_ int get_debug_contact_count() const { return contact_debug_count; }
	_FORCE_INLINE_ void reset_debug_contact_count() { contact_debug_count = 0; }

	void set_elapsed_time(ElapsedTime p_which, uint64_t p_usec) { elapsed_time[p_which] = p_usec; }
	uint64_t get_elapsed_time(ElapsedTime p_which) const { return elapsed_time[p_which]; }

	void set_island_count(int p_count) { island_count = p_count; }
	int get_island_count() const { return island_count; }
	void set_active_objects(int p_count) { active_objects = p_count; }
	int get_active_objects() const { return active_objects; }
	int get_collision_pairs() const { return collision_pairs; }

	SpaceSW();
	SpaceSW(const SpaceSW &) = delete;
	SpaceSW &operator=(const SpaceSW &) = delete;
	~SpaceSW() override;
};

#endif // ZARVO_SPACE_SW_H
