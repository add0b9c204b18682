/*
 * Turns calls that name objects by RID into work on five kinds of object, with one RID_Owner
 * holding each kind. A caller builds a scene in stages: it creates a shape and gives it data,
 * attaches it with a transform to an area or a body, then places that object in a space; joints
 * link bodies afterwards. Data flows back through getters, direct state pointers and callbacks.
 * Shape changes collect on one list shared by the collision objects until they are flushed, and
 * active_spaces decides which spaces a step reaches. Release goes through free_rid whatever the
 * kind.
 */
#ifndef ZARVO_PHYSICS_SERVER_SW_H
#define ZARVO_PHYSICS_SERVER_SW_H

// The built-in 3D physics server. Shapes, spaces, areas, bodies and joints live behind
// validated handles: a freed handle, or one of another kind, is reported by the
// operation and never read. Once per physics frame flush_queries hands the bodies that
// the last step queued to their force-integration callbacks, and step advances every
// active space. Soft bodies are accepted and not simulated.

#include "core/intrusive_list.h"
#include "core/set.h"
#include "servers/direct_body_states.h"
#include "servers/physics_server.h"

// Declarations are enough here because the class uses these types through pointers, references and
// template arguments. Code that reaches into one of these objects, or destroys it, needs the full
// definition.
class AreaSW;
class BodySW;
class CollisionObjectSW;
class ConstraintSW;
class JointSW;
class PhysicsDirectBodyStateSW;
class ShapeSW;
class SpaceSW;
class StepSW;

class PhysicsServerSW : public PhysicsServer {
	ZARVO_CLASS(PhysicsServerSW, PhysicsServer);

	// Switch for the whole server, apart from the per-space switch behind active_spaces. It starts
	// true, so is_active answers true before set_active has been called.
	bool active = true;
	int iterations = 0;
	// Starts above zero, so dividing by it before the first step still gives a finite result (1 /
	// 0.001 = 1000).
	real_t last_step = 0.001;
	int island_count = 0;
	int active_objects = 0;
	int collision_pairs = 0;
	// Callbacks run inside flush_queries and can call back into the server; is_flushing_queries
	// lets such code tell that it is inside the flush.
	bool flushing_queries = false;
	// A raw pointer frees nothing by itself, so the driver has to be deleted explicitly.
	// get_step_counter depends on it being set.
	StepSW *stepper = nullptr;
	// A set, so a space activated twice is still held once and not advanced twice. The entries are
	// plain pointers and keep nothing alive: a space has to leave this set before it is freed, or
	// the next step would follow a dangling pointer.
	Set<const SpaceSW *> active_spaces;
	DirectBodyStates<PhysicsDirectBodyStateSW> direct_states;

	// The owners are mutable because const getters, such as shape_get_type, must look handles up
	// through them too. Keeping one owner per kind is what lets a lookup tell a body's handle from
	// an area's. C++ destroys members in reverse order, so joint_owner goes first and shape_owner
	// last.
	mutable RID_Owner<ShapeSW> shape_owner;
	mutable RID_Owner<SpaceSW> space_owner;
	mutable RID_Owner<AreaSW> area_owner;
	mutable RID_Owner<BodySW> body_owner;
	mutable RID_Owner<JointSW> joint_owner;

	// Read from "physics/3d/zarvo_physics/use_bvh" when the server is made; it chooses
	// BroadPhaseSW::create_function for every space made after.
	bool use_bvh = true;

	// The area a handle names, or the default area of the space it names.
	AreaSW *_get_area_or_default(RID p_rid) const;
	// The body checks every joint creation makes, reported under p_function: body A,
	// body B or A's space's static body, and not the same body twice.
	bool _joint_bodies(const char *p_function, RID p_body_A, RID p_body_B, BodySW *&r_body_A, BodySW *&r_body_B);
	// Takes a joint of whatever kind through the base pointer and returns the handle for it. There
	// is no body argument to check here, so _joint_bodies has to succeed before the joint is
	// built.
	RID _make_joint(JointSW *p_joint);
	// Freeing a body leaves its joints alive, without it.
	void _detach_joints(BodySW *p_body);

public:
	// The built-in server alive now, if any: the collision objects queue their shape
	// changes on its list.
	static PhysicsServerSW *singleton_sw;

	// Objects whose shape changes wait, most recently queued first.
	IntrusiveList<CollisionObjectSW>::List pending_shape_update_list;
	// Applies every waiting shape change, emptying the list.
	void flush_pending_shape_updates();

	// Fixes the kind for the life of the shape, as no setter changes it. The dimensions arrive
	// separately through shape_set_data, whose Variant has to suit the kind chosen here.
	RID shape_create(ShapeType p_shape) override;
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;
	void shape_set_margin(RID p_shape, real_t p_margin) override;
	real_t shape_get_margin(RID p_shape) const override;
	real_t shape_get_custom_solver_bias(RID p_shape) const override;
	RID space_create() override;
	// Decides whether step advances this space. It is independent of set_active, which concerns
	// the server as a whole.
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override;
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override;
	// Returns a raw pointer, not a handle, so the validation that catches a freed RID cannot catch
	// a stale copy of it. Fetch it when needed instead of storing it.
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override;
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	Vector<Vector3> space_get_contacts(RID p_space) const override;
	int space_get_contact_count(RID p_space) const override;
	RID area_create() override;
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) override;
	// Attachments are named by index because a shape's RID could not tell two attachments of the
	// same shape apart. Indices run from 0 to area_get_shape_count minus 1, so three shapes use 0,
	// 1 and 2.
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) override;
	int area_get_shape_count(RID p_area) const override;
	RID area_get_shape(RID p_area, int p_shape_idx) const override;
	Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override;
	void area_remove_shape(RID p_area, int p_shape_idx) override;
	void area_clear_shapes(RID p_area) override;
	void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) override;
	void area_attach_object_instance_id(RID p_area, ObjectID p_id) override;
	ObjectID area_get_object_instance_id(RID p_area) const override;
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Transform &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	Transform area_get_transform(RID p_area) const override;
	// Masks and layers are 32-bit sets with one bit per layer: bits 0 and 2 together make 1 + 4 =
	// 5. Areas have setters for them without getters, unlike bodies, so a caller that needs the
	// value later must keep it.
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_collision_layer(RID p_area, uint32_t p_layer) override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_ray_pickable(RID p_area, bool p_enable) override;
	bool area_is_ray_pickable(RID p_area) const override;
	// Takes just the mode and the sleep state; shapes, transform and space come through later
	// calls. Until body_set_space puts the body in an active space, step does not move it.
	RID body_create(BodyMode p_mode, bool p_init_sleeping) override;
	void body_set_space(RID p_body, RID p_space) override;
	RID body_get_space(RID p_body) const override;
	void body_set_mode(RID p_body, BodyMode p_mode) override;
	BodyMode body_get_mode(RID p_body) const override;
	void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) override;
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override;
	int body_get_shape_count(RID p_body) const override;
	RID body_get_shape(RID p_body, int p_shape_idx) const override;
	Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override;
	// The valid range shrinks by one: with four shapes (0 to 3), a removal leaves 0 to 2. Indices
	// held from before must be worked out again. To switch a shape off for a while,
	// body_set_shape_disabled takes the same index and can be undone.
	void body_remove_shape(RID p_body, int p_shape_idx) override;
	void body_clear_shapes(RID p_body) override;
	void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override;
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override;
	ObjectID body_get_object_instance_id(RID p_body) const override;
	void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override;
	bool body_is_continuous_collision_detection_enabled(RID p_body) const override;
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override;
	uint32_t body_get_collision_layer(RID p_body) const override;
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	uint32_t body_get_collision_mask(RID p_body) const override;
	void body_set_user_flags(RID p_body, uint32_t p_flags) override;
	uint32_t body_get_user_flags(RID p_body) const override;
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override;
	real_t body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_kinematic_safe_margin(RID p_body, real_t p_margin) override;
	real_t body_get_kinematic_safe_margin(RID p_body) const override;
	// States differ in type, hence the Variant, where body_set_param takes a plain real_t. The
	// value passed must match the type that p_state calls for.
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector3 &p_force) override;
	Vector3 body_get_applied_force(RID p_body) const override;
	void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override;
	Vector3 body_get_applied_torque(RID p_body) const override;
	void body_add_central_force(RID p_body, const Vector3 &p_force) override;
	// The force comes first and the position second, the reverse of body_apply_impulse. Both are
	// Vector3, so swapped arguments compile without a warning.
	void body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) override;
	void body_add_torque(RID p_body, const Vector3 &p_torque) override;
	// An impulse is already force multiplied by time: a force of 60 held for 1/60 of a second
	// amounts to an impulse of 1. Callers therefore do not scale it by the step length, as they
	// would a force.
	void body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) override;
	void body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) override;
	void body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) override;
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override;
	void body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) override;
	bool body_is_axis_locked(RID p_body, BodyAxis p_axis) const override;
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	// The results go into a list that the caller owns, so p_exceptions must point to a live list.
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	int body_get_max_contacts_reported(RID p_body) const override;
	void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) override;
	real_t body_get_contacts_reported_depth_threshold(RID p_body) const override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	bool body_is_omitting_force_integration(RID p_body) const override;
	// The callback runs from flush_queries, outside step, so it sees the state the last step left,
	// and what it changes on the body is in place for the next one.
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override;
	void body_set_ray_pickable(RID p_body, bool p_enable) override;
	bool body_is_ray_pickable(RID p_body) const override;
	PhysicsDirectBodyState *body_get_direct_state(RID p_body) override;
	// The motion starts from p_from, which need not be the body's current transform, so a caller
	// can ask about a move from elsewhere.
	bool body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia, MotionTestResult *r_result, bool p_exclude_raycast_shapes) override;
	// r_results is the caller's array and p_result_max its capacity in entries. A number larger
	// than the array would allow writes past its end.
	int body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia, Vector3 &r_recover_motion, RaySeparationResult *r_results, int p_result_max, real_t p_margin) override;
	// One owner holds joints of all kinds, so a valid handle proves that it names a joint but not
	// which kind. The pin, hinge, slider, cone twist and 6DOF calls each need their own kind, and
	// this is how to find it out.
	JointType joint_get_type(RID p_joint) const override;
	void joint_set_solver_priority(RID p_joint, int p_priority) override;
	int joint_get_solver_priority(RID p_joint) const override;
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override;
	bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override;
	// Each anchor is in its own body's frame. For unrotated bodies at x = 0 and x = 4, a pin at
	// world x = 1 is 1 in A's frame and -3 in B's.
	RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override;
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override;
	real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
	void pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) override;
	Vector3 pin_joint_get_local_a(RID p_joint) const override;
	void pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) override;
	Vector3 pin_joint_get_local_b(RID p_joint) const override;
	RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) override;
	// A pivot and an axis leave the rotation about that axis undetermined, whereas the frames of
	// joint_create_hinge fix it. Use the frames where the zero angle matters.
	RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) override;
	void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, real_t p_value) override;
	real_t hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const override;
	void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override;
	bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const override;
	RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void slider_joint_set_param(RID p_joint, SliderJointParam p_param, real_t p_value) override;
	real_t slider_joint_get_param(RID p_joint, SliderJointParam p_param) const override;
	RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, real_t p_value) override;
	real_t cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const override;
	RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) override;
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, real_t p_value) override;
	// Not const, unlike the getters of the other joints, so it cannot be called through a const
	// server.
	real_t generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) override;
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) override;
	bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) override;
	// The handle does not say its kind, so the owners have to be asked which one holds it. Freeing
	// a body does not free its joints; their handles still need calls of their own.
	void free_rid(RID p_rid) override;
	void set_active(bool p_active) override;
	void init() override;
	void step(float p_step) override;
	void flush_queries() override;
	void finish() override;
	bool is_flushing_queries() const override;
	int get_process_info(ProcessInfo p_info) override;

	bool is_active() const { return active; }
	bool is_using_bvh() const { return use_bvh; }
	// The step counter of the step driver: 1 before the first step.
	uint64_t get_step_counter() const;

	// The broad phase setting is read here, so it must be in place before construction. Changing
	// it later does not affect this server.
	PhysicsServerSW();
	// Defined out of line, where the types merely declared above can be complete; destroying the
	// owners and direct_states may need them.
	~PhysicsServerSW() override;
};

#endif // ZARVO_PHYSICS_SERVER_SW_H
