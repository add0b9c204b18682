/*
 * Declares the Bullet implementation of the engine's physics server interface, in which callers
 * hold RID handles and the server keeps the records behind them. A create call returns a handle,
 * later calls pass it back, and the get_ lookups near the end turn it into a record pointer or
 * null. Each of the six kinds of record has its own owner table. Spaces tie the rest together:
 * bodies, areas and soft bodies are assigned to a space, and step() advances the spaces on the
 * active list. Calls are expected between init(), which makes the shared body state object, and
 * finish().
 */
#ifndef ZARVO_BULLET_PHYSICS_SERVER_H
#define ZARVO_BULLET_PHYSICS_SERVER_H

#include "core/rid.h"
#include "core/vector.h"
#include "servers/direct_body_states.h"
#include "servers/physics_server.h"

// Forward declarations are enough here because the class uses these types only as pointers or
// template arguments. Code that dereferences a record, or creates or deletes one, needs the full
// definition from that type's own header.
class AreaBullet;
class BulletPhysicsDirectBodyState;
class CollisionObjectBullet;
class JointBullet;
class RigidBodyBullet;
class ShapeBullet;
class SoftBodyBullet;
class SpaceBullet;

// The 3D physics server on the Bullet library: shapes, spaces that are Bullet worlds
// stepped once per physics frame, rigid bodies, areas, soft bodies and joints.
class BulletPhysicsServer : public PhysicsServer {
	ZARVO_CLASS(BulletPhysicsServer, PhysicsServer);

	// Server-wide switch, on from the start. It is separate from the per-space activation that
	// fills the list below.
	bool active = true;
	// The spaces step() advances, in the order they were activated.
	Vector<SpaceBullet *> active_spaces;

	// One table per kind, since a RID does not say in its type what it refers to. They are mutable
	// so that const getters such as space_is_active() can go through them without depending on the
	// constness of the owner's own methods.
	mutable RID_Owner<SpaceBullet> space_handles;
	mutable RID_Owner<ShapeBullet> shape_handles;
	mutable RID_Owner<AreaBullet> area_handles;
	mutable RID_Owner<RigidBodyBullet> rigid_body_handles;
	mutable RID_Owner<SoftBodyBullet> soft_body_handles;
	mutable RID_Owner<JointBullet> joint_handles;
	// The one state object handed out for every body, made by init.
	DirectBodyStates<BulletPhysicsDirectBodyState> direct_body_states;
	// False until init() has run. It is a different thing from active, which is already true on a
	// newly built server.
	bool initialized = false;

	// The two bodies of a new joint, checked in order (reported with p_function's name).
	bool joint_bodies(const char *p_function, RID p_body_A, RID p_body_B, RigidBodyBullet *&r_body_A,
			RigidBodyBullet *&r_body_B) const;
	// The shared last step of the joint_create_ calls: it takes a finished joint and gives back
	// the handle that the joint_ setters and getters expect. Body A is passed as well because a
	// joint is created relative to it, with B as the other end.
	RID add_joint(JointBullet *p_joint, RigidBodyBullet *p_body_A);

public:
	// The kind of shape is fixed here, while its dimensions come later through shape_set_data().
	// The data is a Variant because different kinds need different values, so what is passed has
	// to suit the type given at creation.
	RID shape_create(ShapeType p_shape) override;
	void shape_set_data(RID p_shape, const Variant &p_data) override;
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override;
	ShapeType shape_get_type(RID p_shape) const override;
	Variant shape_get_data(RID p_shape) const override;
	void shape_set_margin(RID p_shape, real_t p_margin) override;
	real_t shape_get_margin(RID p_shape) const override;
	real_t shape_get_custom_solver_bias(RID p_shape) const override;
	RID space_create() override;
	// Decides whether step() advances this space, by way of active_spaces. That list holds raw
	// pointers, so a space must leave it before its record is deleted, and a space listed twice
	// would be advanced twice in one frame.
	void space_set_active(RID p_space, bool p_active) override;
	bool space_is_active(RID p_space) const override;
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override;
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override;
	PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override;
	// p_max_contacts bounds how many contact points are kept for debugging. The points and their
	// number are read back through the two separate getters below.
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
	Vector<Vector3> space_get_contacts(RID p_space) const override;
	int space_get_contact_count(RID p_space) const override;
	RID area_create() override;
	// Membership is set from the area's side: the area names its space, and there is no matching
	// call on the space that adds an area. Bodies and soft bodies work the same way.
	void area_set_space(RID p_area, RID p_space) override;
	RID area_get_space(RID p_area) const override;
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
	void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) override;
	// p_shape_idx is a position in this area's own shape list, whereas p_shape is the handle of a
	// shape record. Mixing up the two ideas matters most after a removal, so read indices afresh
	// from area_get_shape_count() instead of keeping them.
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
	// Takes a Variant, unlike body_set_param() with its real_t, because area parameters are not
	// all plain numbers. The value's type has to fit p_param.
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
	void area_set_transform(RID p_area, const Transform &p_transform) override;
	Variant area_get_param(RID p_area, AreaParameter p_param) const override;
	Transform area_get_transform(RID p_area) const override;
	// Layer and mask are 32-bit sets with one bit per layer. A value of 5, for example, is binary
	// 101 and selects bits 0 and 2.
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
	void area_set_collision_layer(RID p_area, uint32_t p_layer) override;
	void area_set_monitorable(RID p_area, bool p_monitorable) override;
	// The receiver is a plain Object pointer plus a method name, so the method is looked up by
	// name when called, and a misspelt name is not caught at compile time. Overlaps with other
	// areas are reported through the separate call below.
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
	void area_set_ray_pickable(RID p_area, bool p_enable) override;
	bool area_is_ray_pickable(RID p_area) const override;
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
	// Parameters are single numbers, so real_t is enough here. States, set through
	// body_set_state(), differ in type and therefore travel as Variant.
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override;
	real_t body_get_param(RID p_body, BodyParameter p_param) const override;
	void body_set_kinematic_safe_margin(RID p_body, real_t p_margin) override;
	real_t body_get_kinematic_safe_margin(RID p_body) const override;
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant body_get_state(RID p_body, BodyState p_state) const override;
	void body_set_applied_force(RID p_body, const Vector3 &p_force) override;
	Vector3 body_get_applied_force(RID p_body) const override;
	void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override;
	Vector3 body_get_applied_torque(RID p_body) const override;
	void body_add_central_force(RID p_body, const Vector3 &p_force) override;
	// The force comes first and the position second, the reverse of body_apply_impulse().
	void body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) override;
	void body_add_torque(RID p_body, const Vector3 &p_torque) override;
	void body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) override;
	// The position comes first and the impulse second. Both are Vector3, so swapped arguments
	// compile without a warning: a push of (0, 10, 0) at point (1, 0, 0) must be passed as (1, 0,
	// 0), (0, 10, 0).
	void body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) override;
	void body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) override;
	void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override;
	void body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) override;
	bool body_is_axis_locked(RID p_body, BodyAxis p_axis) const override;
	// The other object is named by its handle as well, so an exception is a relation between two
	// records. Whoever deletes one of them must keep the other from holding on to it.
	void body_add_collision_exception(RID p_body, RID p_body_b) override;
	void body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
	int body_get_max_contacts_reported(RID p_body) const override;
	void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) override;
	real_t body_get_contacts_reported_depth_threshold(RID p_body) const override;
	void body_set_omit_force_integration(RID p_body, bool p_omit) override;
	bool body_is_omitting_force_integration(RID p_body) const override;
	// p_udata is handed along for the receiver's use. As with other body callbacks, calls happen
	// only while is_initialized() is true.
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) override;
	void body_set_ray_pickable(RID p_body, bool p_enable) override;
	bool body_is_ray_pickable(RID p_body) const override;
	// The result is the single shared state object, aimed at the requested body. Don't keep the
	// pointer: after asking for body A and then body B, the pointer obtained for A is the same
	// object and now describes B.
	PhysicsDirectBodyState *body_get_direct_state(RID p_body) override;
	// The starting pose comes from p_from, not from the body's current transform, so a caller can
	// try a motion from a place where the body is not. The return value says whether something was
	// hit, and the details go to r_result.
	bool body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia, MotionTestResult *r_result, bool p_exclude_raycast_shapes) override;
	// r_results is a caller-owned array that must have room for p_result_max entries, and the
	// return value tells how many were filled. The push needed to get clear comes back separately
	// in r_recover_motion.
	int body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia, Vector3 &r_recover_motion, RaySeparationResult *r_results, int p_result_max, real_t p_margin) override;
	RID soft_body_create(bool p_init_sleeping) override;
	void soft_body_update_visual_server(RID p_body, Object *p_mesh_buffer) override;
	void soft_body_set_space(RID p_body, RID p_space) override;
	RID soft_body_get_space(RID p_body) const override;
	void soft_body_set_mesh(RID p_body, const Ref<Reference> &p_mesh) override;
	void soft_body_set_collision_layer(RID p_body, uint32_t p_layer) override;
	uint32_t soft_body_get_collision_layer(RID p_body) const override;
	void soft_body_set_collision_mask(RID p_body, uint32_t p_mask) override;
	uint32_t soft_body_get_collision_mask(RID p_body) const override;
	void soft_body_add_collision_exception(RID p_body, RID p_body_b) override;
	void soft_body_remove_collision_exception(RID p_body, RID p_body_b) override;
	void soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
	void soft_body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
	Variant soft_body_get_state(RID p_body, BodyState p_state) const override;
	void soft_body_set_transform(RID p_body, const Transform &p_transform) override;
	Vector3 soft_body_get_vertex_position(RID p_body, int p_vertex_index) const override;
	void soft_body_set_ray_pickable(RID p_body, bool p_enable) override;
	bool soft_body_is_ray_pickable(RID p_body) const override;
	void soft_body_set_simulation_precision(RID p_body, int p_simulation_precision) override;
	// This getter and several below are not const, although they only read. With override the
	// signature must match the base class exactly, so adding const here alone would stop the file
	// from compiling.
	int soft_body_get_simulation_precision(RID p_body) override;
	void soft_body_set_total_mass(RID p_body, real_t p_total_mass) override;
	real_t soft_body_get_total_mass(RID p_body) override;
	void soft_body_set_linear_stiffness(RID p_body, real_t p_stiffness) override;
	real_t soft_body_get_linear_stiffness(RID p_body) override;
	// The mixed-case name has to stay as it is, because override ties it to the virtual method of
	// the same name in the base class.
	void soft_body_set_areaAngular_stiffness(RID p_body, real_t p_stiffness) override;
	real_t soft_body_get_areaAngular_stiffness(RID p_body) override;
	void soft_body_set_volume_stiffness(RID p_body, real_t p_stiffness) override;
	real_t soft_body_get_volume_stiffness(RID p_body) override;
	void soft_body_set_pressure_coefficient(RID p_body, real_t p_pressure_coefficient) override;
	real_t soft_body_get_pressure_coefficient(RID p_body) override;
	void soft_body_set_pose_matching_coefficient(RID p_body, real_t p_pose_matching_coefficient) override;
	real_t soft_body_get_pose_matching_coefficient(RID p_body) override;
	void soft_body_set_damping_coefficient(RID p_body, real_t p_damping_coefficient) override;
	real_t soft_body_get_damping_coefficient(RID p_body) override;
	void soft_body_set_drag_coefficient(RID p_body, real_t p_drag_coefficient) override;
	real_t soft_body_get_drag_coefficient(RID p_body) override;
	// Takes a position in global space, so a caller holding a point relative to the body must
	// transform it first.
	void soft_body_move_point(RID p_body, int p_point_index, const Vector3 &p_global_position) override;
	Vector3 soft_body_get_point_global_position(RID p_body, int p_point_index) override;
	Vector3 soft_body_get_point_offset(RID p_body, int p_point_index) const override;
	void soft_body_remove_all_pinned_points(RID p_body) override;
	// One call does both jobs: p_pin true pins the point and false releases it.
	// soft_body_remove_all_pinned_points() releases them all at once.
	void soft_body_pin_point(RID p_body, int p_point_index, bool p_pin) override;
	bool soft_body_is_point_pinned(RID p_body, int p_point_index) override;
	JointType joint_get_type(RID p_joint) const override;
	void joint_set_solver_priority(RID p_joint, int p_priority) override;
	int joint_get_solver_priority(RID p_joint) const override;
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override;
	bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override;
	// Each anchor is given in its own body's local space, so the same world point usually has
	// different values for A and B. With A at x = 2 and B at x = 6, both unrotated, a pin at x = 4
	// is +2 for A and -2 for B.
	RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override;
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override;
	real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
	void pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) override;
	Vector3 pin_joint_get_local_a(RID p_joint) const override;
	void pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) override;
	Vector3 pin_joint_get_local_b(RID p_joint) const override;
	RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) override;
	// Describes the hinge by a point and a direction per body instead of a full frame. An axis
	// alone leaves the rotation around itself open, so use the Transform form when the zero angle
	// matters.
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
	// Settings are held per axis, so a limit wanted on x, y and z takes three calls, one for each
	// p_axis.
	void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, real_t p_value) override;
	real_t generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) override;
	void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) override;
	bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) override;

	// The single way to delete any kind of record. The handle carries no kind, so it has to be
	// matched against the owner tables, and links from other records or from active_spaces must be
	// undone before the memory goes.
	void free_rid(RID p_rid) override;

	// Only stores the flag. The list of active spaces is left alone, so the same spaces are still
	// listed when the server is switched on again.
	void set_active(bool p_active) override { active = p_active; }
	bool is_active() const { return active; }
	void init() override;
	void step(float p_step) override;
	// Nothing is queued for a later flush in this server, which is also why is_flushing_queries()
	// can return a constant false.
	void flush_queries() override {}
	void finish() override;
	bool is_flushing_queries() const override { return false; }
	int get_process_info(ProcessInfo p_info) override;

	BulletPhysicsServer();
	~BulletPhysicsServer() override;

	// The record behind a handle, null when the handle is not one of this kind's.
	ShapeBullet *get_shape(RID p_shape) const;
	// Callers must check for null before using the result, as a stale handle or one of another
	// kind gives no record.
	SpaceBullet *get_space(RID p_space) const;
	JointBullet *get_joint(RID p_joint) const;
	// A body or an area behind p_rid, null for anything else.
	CollisionObjectBullet *get_collision_object(RID p_rid) const;
	// The same, soft bodies too.
	CollisionObjectBullet *get_any_collision_object(RID p_rid) const;
	// Returns a reference to the server's own member, so it is valid only as long as the server
	// is, and it has a state object to offer only once init() has made one.
	DirectBodyStates<BulletPhysicsDirectBodyState> &get_direct_body_states() { return direct_body_states; }
	// Between init() and finish(): its bodies' callbacks are called.
	bool is_initialized() const { return initialized; }
};

#endif // ZARVO_BULLET_PHYSICS_SERVER_H
