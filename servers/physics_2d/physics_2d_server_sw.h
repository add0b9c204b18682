/*
 * Puts one object behind the abstract 2D physics interface: a caller names things by handle, a
 * lookup in the matching owner turns the handle into a core object, and the work happens on that
 * object. Bodies and areas refer to shapes and live in a space, and joints refer to bodies. Time
 * moves through step, which works on a space through _step_space, while shape edits made between
 * steps wait in the shape update queue. The class declares no lock, so when several threads use
 * it, the wrapper that holds it takes ServerLock around its calls.
 */
#ifndef ZARVO_PHYSICS_2D_SERVER_SW_H
#define ZARVO_PHYSICS_2D_SERVER_SW_H

// The built-in 2D physics server. It owns every shape, space, area, body and joint
// through one validated handle owner per kind, so a stale, forged or foreign handle finds
// nothing and is reported as an empty one. Shape edits reach the broad phases through the
// shape update queue, flushed before a step, a free, a motion test and the impulse calls
// that need current bounds.
//
// Queries and motion tests run between steps on the server's thread; a body's direct
// state and a space's query object are handed out only while the space is not stepping.

#include "core/intrusive_list.h"
#include "core/rid.h"
#include "core/set.h"
#include "servers/direct_body_states.h"
#include "servers/physics_2d_server.h"

class Area2DSW;
class Body2DSW;
class CollisionObject2DSW;
class Joint2DSW;
class Physics2DDirectBodyStateSW;
class Shape2DSW;
class Space2DSW;

class Physics2DServerSW : public Physics2DServer {
	ZARVO_CLASS(Physics2DServerSW, Physics2DServer);

	// Grows by one after every space step: island gathering tells a visited body or
	// constraint by it.
	struct StepCounter {
		// Three spaces stepped 60 times a second add 180 a second, and 64 bits last about three
		// billion years at that rate. The start at 1 keeps 0 out of the values a step can have.
		uint64_t value = 1;
	};

	bool active = true;
	// The count that get_collision_iterations reports, 8 until it is set. _step_space takes its
	// iterations as an argument, so a space's step works with the one number it was given from
	// start to end.
	int collision_iterations = 8;
	bool doing_sync = false;
	// step receives its delta as a float, so where real_t is a double, a delta that came in that
	// way still has float precision. It is 0 before the first step, which makes it unfit as a
	// divisor without a check.
	real_t last_step_delta = 0;
	int island_count = 0;
	int active_object_count = 0;
	int collision_pair_count = 0;
	bool using_threads = false;
	// Starts null, unlike the plain members around it, so code that reads the count relies on the
	// pointer having been set before the first step.
	StepCounter *step_counter = nullptr;
	// Borrowed pointers: space_owner holds the handle of a space and _free_space ends its life. A
	// space has to be out of this set before it is freed, or the next walk over the set would
	// reach a dead object. A set keeps one entry for a pointer, so making an active space active
	// again adds no second entry.
	Set<const Space2DSW *> active_spaces;
	DirectBodyStates<Physics2DDirectBodyStateSW> direct_body_states;

	// Mutable so that const queries such as shape_get_type can use the owners freely. One owner
	// per kind also means that free_rid, which gets a bare handle, has to find out which of the
	// five holds it.
	mutable RID_Owner<Shape2DSW> shape_owner;
	mutable RID_Owner<Space2DSW> space_owner;
	mutable RID_Owner<Area2DSW> area_owner;
	mutable RID_Owner<Body2DSW> body_owner;
	mutable RID_Owner<Joint2DSW> joint_owner;

	// The links of an intrusive list sit inside the queued objects, so queuing allocates nothing,
	// and an object must be unlinked before its memory goes, or its neighbours would point at a
	// dead object.
	IntrusiveList<CollisionObject2DSW>::List shape_update_queue;

protected:
	// True while the query flush delivers callbacks: the operations that would change
	// broad-phase membership refuse to run then.
	bool flushing_queries = false;

private:
	RID _shape_create(Shape2DSW *p_shape);
	// Both free_rid and the destructor free through these; the object is already disowned.
	void _free_shape(Shape2DSW *p_shape);
	// A typed pointer per kind picks the right helper at compile time. Joints have no helper of
	// this sort, and the destructor takes them first because they refer to bodies that would
	// otherwise go before them.
	void _free_body(Body2DSW *p_body);
	void _free_area(Area2DSW *p_area);
	void _free_space(Space2DSW *p_space);

	// Owns a new joint and gives it its handle.
	RID _joint_create(Joint2DSW *p_joint);
	// One space's step: forces, islands, constraints, velocities, sleep.
	void _step_space(Space2DSW *p_space, real_t p_delta, int p_iterations);

	// The area of an area handle, or the default area of a space handle.
	Area2DSW *_get_area_or_default(RID p_area) const;

public:
	// Reaches the members that the interface lacks, such as the shape update queue. Calls through
	// this pointer pass by the wrapper's queue and its lock, so they belong in code that already
	// runs inside the server.
	static Physics2DServerSW *singletonsw;

	// Brings every queued object's broad-phase entries up to date.
	void flush_shape_updates();
	// Hands out the list itself, not a copy, so a caller can link and unlink objects. What is
	// linked here stays pending until flush_shape_updates goes through it.
	IntrusiveList<CollisionObject2DSW>::List &get_shape_update_queue() { return shape_update_queue; }

	// Read-only views for the core objects and for tests.
	const RID_Owner<Shape2DSW> &get_shape_owner() const { return shape_owner; }
	const RID_Owner<Space2DSW> &get_space_owner() const { return space_owner; }
	const RID_Owner<Area2DSW> &get_area_owner() const { return area_owner; }
	const RID_Owner<Body2DSW> &get_body_owner() const { return body_owner; }
	const RID_Owner<Joint2DSW> &get_joint_owner() const { return joint_owner; }
	bool is_active() const { return active; }
	bool is_using_threads() const { return using_threads; }
	int get_collision_iterations() const { return collision_iterations; }
	real_t get_last_step_delta() const { return last_step_delta; }

	using Physics2DServer::body_test_motion;

	// The shape creators take no arguments: geometry comes later through shape_set_data. That
	// uniform signature is what lets the wrapper make handles ahead of time, before it knows what
	// they will be used for.
	RID line_shape_create() override;
	RID ray_shape_create() override;
	RID segment_shape_create() override;
	RID circle_shape_create() override;
	RID rectangle_shape_create() override;
	RID capsule_shape_create() override;
	RID convex_polygon_shape_create() override;
	RID concave_polygon_shape_create() override;
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;
	real_t shape_get_custom_solver_bias(RID p_shape) const override;
	// r_results is a bare pointer, so its length can't be checked here: the caller owns the
	// storage and has to size it to go with p_result_max.
	bool shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B,
			const Transform2D &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max,
			int &r_result_count) override;

	RID space_create() override;
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override;
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override;
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	Vector<Vector2> space_get_contacts(RID p_space) const override;
	int space_get_contact_count(RID p_space) const override;

	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	// Default arguments follow the static type of the pointer used for the call, not the object.
	// These have to stay equal to the wrapper's, or the same call would mean different things
	// through different pointers.
	void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(),
			bool p_disabled = false) override;
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) override;
	int area_get_shape_count(RID p_area) const override;
	RID area_get_shape(RID p_area, int p_shape_idx) const override;
	Transform2D area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_set_shape_disabled(RID p_area, int p_shape, bool p_disabled) override;
	void area_attach_object_instance_id(RID p_area, ObjectID p_id) override;
	ObjectID area_get_object_instance_id(RID p_area) const override;
	void area_attach_canvas_instance_id(RID p_area, ObjectID p_id) override;
	ObjectID area_get_canvas_instance_id(RID p_area) const override;
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Transform2D &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	Transform2D area_get_transform(RID p_area) const override;
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_collision_layer(RID p_area, uint32_t p_layer) override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	void area_set_pickable(RID p_area, bool p_pickable) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;

	RID body_create() override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, BodyMode p_mode) override;
	BodyMode body_get_mode(RID p_body) const override;
	void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(),
			bool p_disabled = false) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) override;
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override;
	int body_get_shape_count(RID p_body) const override;
	RID body_get_shape(RID p_body, int p_shape_idx) const override;
	Transform2D body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override;
	void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override;
	void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, float p_margin) override;
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override;
	ObjectID body_get_object_instance_id(RID p_body) const override;
	void body_attach_canvas_instance_id(RID p_body, ObjectID p_id) override;
	ObjectID body_get_canvas_instance_id(RID p_body) const override;
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override;
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override;
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override;
	uint32_t body_get_collision_layer(RID p_body) const override;
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_collision_mask(RID p_body) const override;
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override;
	real_t body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override;
	Vector2 body_get_applied_force(RID p_body) const override;
	void body_set_applied_torque(RID p_body, real_t p_torque) override;
	real_t body_get_applied_torque(RID p_body) const override;
	void body_add_central_force(RID p_body, const Vector2 &p_force) override;
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override;
	void body_add_torque(RID p_body, real_t p_torque) override;
	void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) override;
	void body_apply_torque_impulse(RID p_body, real_t p_torque) override;
	void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) override;
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override;
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	int body_get_max_contacts_reported(RID p_body) const override;
	void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) override;
	real_t body_get_contacts_reported_depth_threshold(RID p_body) const override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	bool body_is_omitting_force_integration(RID p_body) const override;
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
			const Variant &p_udata = Variant()) override;
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform,
			const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override;
	void body_set_pickable(RID p_body, bool p_pickable) override;
	Physics2DDirectBodyState *body_get_direct_state(RID p_body) override;
	// Overriding one overload hides the interface's others of that name, which the
	// using-declaration near the top of the public part brings back. r_result defaults to null for
	// a caller who needs just the yes or no.
	bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
			real_t p_margin = 0.08, MotionResult *r_result = nullptr, bool p_exclude_raycast_shapes = true) override;
	int body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
			Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max, real_t p_margin = 0.08) override;

	void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override;
	real_t joint_get_param(RID p_joint, JointParam p_param) const override;
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override;
	bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override;
	// Pin and damped spring joints let the second body default to an empty handle, while a groove
	// joint asks for both bodies.
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override;
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a,
			RID p_body_b) override;
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a,
			RID p_body_b = RID()) override;
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override;
	real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override;
	real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override;
	JointType joint_get_type(RID p_joint) const override;

	void free_rid(RID p_rid) override;
	void set_active(bool p_active) override;
	// The wrapper calls init before the first step and finish once stepping is over. With a thread
	// of the wrapper's own, init, step and finish run on that thread, while sync, flush_queries
	// and end_sync come from the caller's.
	void init() override;
	void step(float p_step) override;
	void sync() override;
	void flush_queries() override;
	void end_sync() override;
	// Not the end of use: after this the wrapper still calls free_rid for handles left in its
	// pools, so handle lookups and frees have to keep working until the destructor.
	void finish() override;
	bool is_flushing_queries() const override { return flushing_queries; }
	void set_collision_iterations(int p_iterations) override;
	int get_process_info(ProcessInfo p_info) override;

	Physics2DServerSW();
	// Frees every object still alive, joints first and without callbacks.
	~Physics2DServerSW() override;
};

#endif // ZARVO_PHYSICS_2D_SERVER_SW_H
