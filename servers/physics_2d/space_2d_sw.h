#ifndef ZARVO_SPACE_2D_SW_H
#define ZARVO_SPACE_2D_SW_H

// A 2D physics world. The space owns its broad phase and turns every overlap it reports
// into a pair constraint (body and body, body in area, area and area), which registers
// itself with its objects; the space keeps no list of pairs. It keeps the set of its
// objects and the work lists that the step and the query flush walk, its contact, sleep
// and motion-test parameters, and the object through which nodes query it.

#include "core/intrusive_list.h"
#include "core/set.h"
#include "core/vector.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d_server.h"

class Area2DSW;
class Body2DSW;
class CollisionObject2DSW;
class Space2DSW;

// The queries of one space. Each culls the space's broad phase into the space's shared
// buffers, filters the candidates and tests each one exactly; nothing is allocated. Each
// holds the servers' lock for its length, as any call into the server does: a server on
// a thread of its own runs queued calls while a frame's scripts query (a body added
// there changes the broad phase mid-walk), and two threads that query one space would
// share its buffers.
class Physics2DDirectSpaceStateSW : public Physics2DDirectSpaceState {
	ZARVO_CLASS(Physics2DDirectSpaceStateSW, Physics2DDirectSpaceState);

	int _intersect_point_common(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
			const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas,
			bool p_pick_point, bool p_filter_by_canvas, ObjectID p_canvas_instance_id);

public:
	Space2DSW *space = nullptr;

	bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) override;
	int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas, bool p_pick_point) override;
	int intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id, ShapeResult *r_results,
			int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
			bool p_collide_with_areas, bool p_pick_point) override;
	int intersect_shape(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
			ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_mask,
			bool p_collide_with_bodies, bool p_collide_with_areas) override;
	bool cast_motion(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion, real_t p_margin,
			real_t &r_closest_safe, real_t &r_closest_unsafe, const Set<RID> &p_exclude, uint32_t p_collision_mask,
			bool p_collide_with_bodies, bool p_collide_with_areas) override;
	bool collide_shape(const RID &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, real_t p_margin,
			Vector2 *r_results, int p_result_max, int &r_result_count, const Set<RID> &p_exclude,
			uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) override;
	bool rest_info(const RID &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, real_t p_margin,
			ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
			bool p_collide_with_areas) override;
};

// What the rest-contact callback keeps while the solver reports contacts: the deepest
// pair so far, and the one-way filter of the candidate being tested.
struct RestCallbackData2D {
	const CollisionObject2DSW *object = nullptr;
	const CollisionObject2DSW *best_object = nullptr;
	int local_shape = 0;
	int best_local_shape = 0;
	int shape = 0;
	int best_shape = 0;
	Vector2 best_contact;
	Vector2 best_normal;
	real_t best_len = 0;
	Vector2 valid_dir;
	real_t valid_depth = 0;
	real_t min_allowed_depth = 0;
};

// The solver callback of the rest queries, with a RestCallbackData2D as its user data.
void rest_callback_2d(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

class Space2DSW : public RID_Data {
	friend class Physics2DDirectSpaceStateSW;

public:
	enum ElapsedTime {
		ELAPSED_TIME_INTEGRATE_FORCES,
		ELAPSED_TIME_GENERATE_ISLANDS,
		ELAPSED_TIME_SETUP_CONSTRAINTS,
		ELAPSED_TIME_SOLVE_CONSTRAINTS,
		ELAPSED_TIME_INTEGRATE_VELOCITIES,
		ELAPSED_TIME_MAX
	};

	// Room of the shared query buffers: a cull finds at most this many entries.
	static constexpr int INTERSECTION_QUERY_MAX = 2048;
	// The debug contact list is a per-frame buffer: a larger request is refused.
	static constexpr int MAX_DEBUG_CONTACTS = 1 << 16;

private:
	uint64_t elapsed_time[ELAPSED_TIME_MAX] = {};

	Physics2DDirectSpaceStateSW *direct_access = nullptr;
	RID self;

	BroadPhase2DSW *broadphase = nullptr;
	IntrusiveList<Body2DSW>::List active_list;
	IntrusiveList<Body2DSW>::List inertia_update_list;
	IntrusiveList<Body2DSW>::List state_query_list;
	IntrusiveList<Area2DSW>::List monitor_query_list;
	IntrusiveList<Area2DSW>::List area_moved_list;

	Set<CollisionObject2DSW *> objects;

	Area2DSW *area = nullptr;

	real_t contact_recycle_radius = 1.0f;
	real_t contact_max_separation = 1.5f;
	real_t contact_max_allowed_penetration = 0.3f;
	real_t constraint_bias = 0.2f;
	real_t test_motion_min_contact_depth = 0.005f;

	CollisionObject2DSW *intersection_query_results[INTERSECTION_QUERY_MAX];
	int intersection_query_subindex_results[INTERSECTION_QUERY_MAX];

	real_t body_linear_velocity_sleep_threshold;
	real_t body_angular_velocity_sleep_threshold;
	real_t body_time_to_sleep;

	bool locked = false;

	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;

	Vector<Vector2> contact_debug;
	int contact_debug_count = 0;

public:
	// The broad phase's pair and unpair callbacks, with the space as user data. A pair
	// whose layers do not meet gets no constraint (null) and is not counted.
	static void *_broadphase_pair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
			int p_subindex_B, void *p_self);
	static void _broadphase_unpair(CollisionObject2DSW *p_object_A, int p_subindex_A, CollisionObject2DSW *p_object_B,
			int p_subindex_B, void *p_data, void *p_self);

	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }

	void set_default_area(Area2DSW *p_area) { area = p_area; }
	Area2DSW *get_default_area() const { return area; }

	IntrusiveList<Body2DSW>::List &get_active_body_list() { return active_list; }
	IntrusiveList<Body2DSW>::List &get_inertia_update_list() { return inertia_update_list; }
	IntrusiveList<Body2DSW>::List &get_state_query_list() { return state_query_list; }
	IntrusiveList<Area2DSW>::List &get_monitor_query_list() { return monitor_query_list; }
	IntrusiveList<Area2DSW>::List &get_moved_area_list() { return area_moved_list; }

	BroadPhase2DSW *get_broadphase() const { return broadphase; }

	void add_object(CollisionObject2DSW *p_object);
	void remove_object(CollisionObject2DSW *p_object);
	const Set<CollisionObject2DSW *> &get_objects() const { return objects; }

	_FORCE_INLINE_ real_t get_contact_recycle_radius() const { return contact_recycle_radius; }
	_FORCE_INLINE_ real_t get_contact_max_separation() const { return contact_max_separation; }
	_FORCE_INLINE_ real_t get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
	_FORCE_INLINE_ real_t get_constraint_bias() const { return constraint_bias; }
	_FORCE_INLINE_ real_t get_test_motion_min_contact_depth() const { return test_motion_min_contact_depth; }
	_FORCE_INLINE_ real_t get_body_linear_velocity_sleep_threshold() const { return body_linear_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_angular_velocity_sleep_threshold() const { return body_angular_velocity_sleep_threshold; }
	_FORCE_INLINE_ real_t get_body_time_to_sleep() const { return body_time_to_sleep; }

	void set_param(Physics2DServer::SpaceParameter p_param, real_t p_value);
	real_t get_param(Physics2DServer::SpaceParameter p_param) const;

	void lock() { locked = true; }
	void unlock() { locked = false; }
	bool is_locked() const { return locked; }

	void set_island_count(int p_island_count) { island_count = p_island_count; }
	int get_island_count() const { return island_count; }
	void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
	int get_active_objects() const { return active_objects; }
	int get_collision_pairs() const { return collision_pairs; }

	void set_elapsed_time(ElapsedTime p_stage, uint64_t p_usec) { elapsed_time[p_stage] = p_usec; }
	uint64_t get_elapsed_time(ElapsedTime p_stage) const { return elapsed_time[p_stage]; }

	// A negative count or one above MAX_DEBUG_CONTACTS is reported and leaves the list.
	void set_debug_contacts(int p_amount);
	_FORCE_INLINE_ bool is_debugging_contacts() const { return !contact_debug.empty(); }
	_FORCE_INLINE_ void add_debug_contact(const Vector2 &p_contact) {
		if (contact_debug_count < contact_debug.size()) {
			contact_debug.write_access[contact_debug_count++] = p_contact;
		}
	}
	_FORCE_INLINE_ Vector<Vector2> get_debug_contacts() const { return contact_debug; }
	_FORCE_INLINE_ int get_debug_contact_count() const { return contact_debug_count; }
	_FORCE_INLINE_ void reset_debug_contact_count() { contact_debug_count = 0; }

	Physics2DDirectSpaceStateSW *get_direct_state() const { return direct_access; }

	// The candidates a moving body is tested against: the broad-phase cull of p_aabb
	// without the body itself, areas, objects whose layers miss the body's either way,
	// exceptions of either side and disabled entries. They fill the first entries of the
	// shared buffers; returns their number.
	int _cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb);

	// How far the body, placed at p_from, can move by p_motion: recovery out of what it
	// already penetrates, the cast, and the deepest contact where it stops. True when the
	// motion is blocked. The body's cached entry bounds must be current.
	bool test_body_motion(Body2DSW *p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
			real_t p_margin, Physics2DServer::MotionResult *r_result, bool p_exclude_raycast_shapes = true);
	// Pushes the body out along what its ray shapes penetrate; one result per ray found,
	// at most p_result_max. Returns the number of results.
	int test_body_ray_separation(Body2DSW *p_body, const Transform2D &p_transform, bool p_infinite_inertia,
			Vector2 &r_recover_motion, Physics2DServer::SeparationResult *r_results, int p_result_max, real_t p_margin);

	CollisionObject2DSW **get_intersection_query_results() { return intersection_query_results; }
	int *get_intersection_query_subindex_results() { return intersection_query_subindex_results; }

	Space2DSW();
	~Space2DSW() override;
};

#endif // ZARVO_SPACE_2D_SW_H
