/*
 * Fills in the shape, space, area, body and joint calls of the 3D physics interface with stubs
 * that keep no state. Setters drop their arguments, creators hand out an empty RID and getters
 * answer constants, so nothing set can be read back and calls may come in any order. The whole
 * class is defined in the header, and a test derives from it to add the calls it wants to observe.
 */
#ifndef ZARVO_TESTS_PHYSICS_SERVER_TEST_BASE_H
#define ZARVO_TESTS_PHYSICS_SERVER_TEST_BASE_H

// A 3D physics server for tests of the frame loop and the engine's life cycle: every
// world operation does nothing and answers the empty value, so a test overrides only
// the life-cycle calls it records.

#include "servers/physics_server.h"

// The override on each method makes the build fail when a signature in PhysicsServer changes, so
// the stubs cannot drift from it unnoticed. A new pure virtual there shows up differently: derived
// test classes stay abstract until a stub is added here.
class EmptyWorldPhysicsServer : public PhysicsServer {
public:
	// Each creator in this class returns the same empty RID, so objects cannot be told apart by
	// handle, and a check for a valid RID fails.
	RID shape_create(ShapeType) override { return RID(); }
	void shape_set_data(RID, const Variant &) override {}
	void shape_set_custom_solver_bias(RID, real_t) override {}
	// Some enumerator has to be returned; this one is fixed and does not follow the type passed to
	// shape_create.
	ShapeType shape_get_type(RID) const override { return SHAPE_CUSTOM; }
	Variant shape_get_data(RID) const override { return Variant(); }
	void shape_set_margin(RID, real_t) override {}
	real_t shape_get_margin(RID) const override { return 0; }
	real_t shape_get_custom_solver_bias(RID) const override { return 0; }
	RID space_create() override { return RID(); }
	void space_set_active(RID, bool) override {}
	// Stays false even after space_set_active is called with true.
	bool space_is_active(RID) const override { return false; }
	void space_set_param(RID, SpaceParameter, real_t) override {}
	real_t space_get_param(RID, SpaceParameter) const override { return 0; }
	// Code that uses the space's direct state must test for null before calling through it.
	PhysicsDirectSpaceState *space_get_direct_state(RID) override { return nullptr; }
	void space_set_debug_contacts(RID, int) override {}
	// An empty list, in step with space_get_contact_count returning 0; a test that overrides one
	// should override the other.
	Vector<Vector3> space_get_contacts(RID) const override { return Vector<Vector3>(); }
	int space_get_contact_count(RID) const override { return 0; }
	RID area_create() override { return RID(); }
	void area_set_space(RID, RID) override {}
	RID area_get_space(RID) const override { return RID(); }
	void area_set_space_override_mode(RID, AreaSpaceOverrideMode) override {}
	AreaSpaceOverrideMode area_get_space_override_mode(RID) const override { return AREA_SPACE_OVERRIDE_DISABLED; }
	void area_add_shape(RID, RID, const Transform &, bool) override {}
	void area_set_shape(RID, int, RID) override {}
	void area_set_shape_transform(RID, int, const Transform &) override {}
	// Remains 0 after area_add_shape, so a loop over the shapes runs no turns and does not reach
	// the indexed getters.
	int area_get_shape_count(RID) const override { return 0; }
	RID area_get_shape(RID, int) const override { return RID(); }
	// A default Transform is the identity, not a matrix of zeros, so code that multiplies by it
	// keeps its values.
	Transform area_get_shape_transform(RID, int) const override { return Transform(); }
	void area_remove_shape(RID, int) override {}
	void area_clear_shapes(RID) override {}
	void area_set_shape_disabled(RID, int, bool) override {}
	void area_attach_object_instance_id(RID, ObjectID) override {}
	// 0 stands for no object, whatever id was attached before.
	ObjectID area_get_object_instance_id(RID) const override { return 0; }
	void area_set_param(RID, AreaParameter, const Variant &) override {}
	void area_set_transform(RID, const Transform &) override {}
	Variant area_get_param(RID, AreaParameter) const override { return Variant(); }
	Transform area_get_transform(RID) const override { return Transform(); }
	void area_set_collision_mask(RID, uint32_t) override {}
	void area_set_collision_layer(RID, uint32_t) override {}
	void area_set_monitorable(RID, bool) override {}
	// The receiver and method name are not kept, so no monitor callback is ever made from here.
	void area_set_monitor_callback(RID, Object *, const StringName &) override {}
	void area_set_area_monitor_callback(RID, Object *, const StringName &) override {}
	void area_set_ray_pickable(RID, bool) override {}
	bool area_is_ray_pickable(RID) const override { return false; }
	RID body_create(BodyMode, bool) override { return RID(); }
	void body_set_space(RID, RID) override {}
	RID body_get_space(RID) const override { return RID(); }
	void body_set_mode(RID, BodyMode) override {}
	// Static regardless of the mode given to body_create or body_set_mode.
	BodyMode body_get_mode(RID) const override { return BODY_MODE_STATIC; }
	void body_add_shape(RID, RID, const Transform &, bool) override {}
	void body_set_shape(RID, int, RID) override {}
	void body_set_shape_transform(RID, int, const Transform &) override {}
	// As with areas, adding a shape does not raise the count.
	int body_get_shape_count(RID) const override { return 0; }
	RID body_get_shape(RID, int) const override { return RID(); }
	Transform body_get_shape_transform(RID, int) const override { return Transform(); }
	void body_remove_shape(RID, int) override {}
	void body_clear_shapes(RID) override {}
	void body_set_shape_disabled(RID, int, bool) override {}
	void body_attach_object_instance_id(RID, ObjectID) override {}
	ObjectID body_get_object_instance_id(RID) const override { return 0; }
	void body_set_enable_continuous_collision_detection(RID, bool) override {}
	bool body_is_continuous_collision_detection_enabled(RID) const override { return false; }
	void body_set_collision_layer(RID, uint32_t) override {}
	uint32_t body_get_collision_layer(RID) const override { return 0; }
	void body_set_collision_mask(RID, uint32_t) override {}
	uint32_t body_get_collision_mask(RID) const override { return 0; }
	void body_set_user_flags(RID, uint32_t) override {}
	uint32_t body_get_user_flags(RID) const override { return 0; }
	void body_set_param(RID, BodyParameter, real_t) override {}
	real_t body_get_param(RID, BodyParameter) const override { return 0; }
	void body_set_kinematic_safe_margin(RID, real_t) override {}
	real_t body_get_kinematic_safe_margin(RID) const override { return 0; }
	void body_set_state(RID, BodyState, const Variant &) override {}
	// NIL for whichever state is asked, the transform and velocities included, so a caller must
	// cope with a value that has no type.
	Variant body_get_state(RID, BodyState) const override { return Variant(); }
	void body_set_applied_force(RID, const Vector3 &) override {}
	// Zero even after body_set_applied_force or body_add_force: the stubs accumulate nothing.
	Vector3 body_get_applied_force(RID) const override { return Vector3(); }
	void body_set_applied_torque(RID, const Vector3 &) override {}
	Vector3 body_get_applied_torque(RID) const override { return Vector3(); }
	void body_add_central_force(RID, const Vector3 &) override {}
	void body_add_force(RID, const Vector3 &, const Vector3 &) override {}
	void body_add_torque(RID, const Vector3 &) override {}
	void body_apply_central_impulse(RID, const Vector3 &) override {}
	void body_apply_impulse(RID, const Vector3 &, const Vector3 &) override {}
	void body_apply_torque_impulse(RID, const Vector3 &) override {}
	void body_set_axis_velocity(RID, const Vector3 &) override {}
	void body_set_axis_lock(RID, BodyAxis, bool) override {}
	bool body_is_axis_locked(RID, BodyAxis) const override { return false; }
	void body_add_collision_exception(RID, RID) override {}
	void body_remove_collision_exception(RID, RID) override {}
	// The list is left untouched rather than cleared, so it reads as no exceptions only if the
	// caller passes it in empty.
	void body_get_collision_exceptions(RID, List<RID> *) override {}
	void body_set_max_contacts_reported(RID, int) override {}
	int body_get_max_contacts_reported(RID) const override { return 0; }
	void body_set_contacts_reported_depth_threshold(RID, real_t) override {}
	real_t body_get_contacts_reported_depth_threshold(RID) const override { return 0; }
	void body_set_omit_force_integration(RID, bool) override {}
	bool body_is_omitting_force_integration(RID) const override { return false; }
	// The callback is dropped, so a test waiting for force integration to call back would wait in
	// vain.
	void body_set_force_integration_callback(RID, Object *, const StringName &, const Variant &) override {}
	void body_set_ray_pickable(RID, bool) override {}
	bool body_is_ray_pickable(RID) const override { return false; }
	// Null as for the space's direct state, and callers need the same check.
	PhysicsDirectBodyState *body_get_direct_state(RID) override { return nullptr; }
	// False means the motion met nothing. The result structure is not written, so it may be read
	// only after a true answer.
	bool body_test_motion(RID, const Transform &, const Vector3 &, bool, MotionTestResult *, bool) override { return false; }
	// No separations are reported. The vector passed by reference and the result array keep
	// whatever the caller had put in them.
	int body_test_ray_separation(RID, const Transform &, bool, Vector3 &, RaySeparationResult *, int, real_t) override { return 0; }
	// The same for any joint, even one made by joint_create_hinge or another creator, so code that
	// branches on the type takes the pin branch.
	JointType joint_get_type(RID) const override { return JOINT_PIN; }
	void joint_set_solver_priority(RID, int) override {}
	int joint_get_solver_priority(RID) const override { return 0; }
	void joint_disable_collisions_between_bodies(RID, bool) override {}
	bool joint_is_disabled_collisions_between_bodies(RID) const override { return false; }
	RID joint_create_pin(RID, const Vector3 &, RID, const Vector3 &) override { return RID(); }
	void pin_joint_set_param(RID, PinJointParam, real_t) override {}
	real_t pin_joint_get_param(RID, PinJointParam) const override { return 0; }
	void pin_joint_set_local_a(RID, const Vector3 &) override {}
	Vector3 pin_joint_get_local_a(RID) const override { return Vector3(); }
	void pin_joint_set_local_b(RID, const Vector3 &) override {}
	Vector3 pin_joint_get_local_b(RID) const override { return Vector3(); }
	RID joint_create_hinge(RID, const Transform &, RID, const Transform &) override { return RID(); }
	RID joint_create_hinge_simple(RID, const Vector3 &, const Vector3 &, RID, const Vector3 &, const Vector3 &) override { return RID(); }
	void hinge_joint_set_param(RID, HingeJointParam, real_t) override {}
	real_t hinge_joint_get_param(RID, HingeJointParam) const override { return 0; }
	void hinge_joint_set_flag(RID, HingeJointFlag, bool) override {}
	bool hinge_joint_get_flag(RID, HingeJointFlag) const override { return false; }
	RID joint_create_slider(RID, const Transform &, RID, const Transform &) override { return RID(); }
	void slider_joint_set_param(RID, SliderJointParam, real_t) override {}
	real_t slider_joint_get_param(RID, SliderJointParam) const override { return 0; }
	RID joint_create_cone_twist(RID, const Transform &, RID, const Transform &) override { return RID(); }
	void cone_twist_joint_set_param(RID, ConeTwistJointParam, real_t) override {}
	real_t cone_twist_joint_get_param(RID, ConeTwistJointParam) const override { return 0; }
	RID joint_create_generic_6dof(RID, const Transform &, RID, const Transform &) override { return RID(); }
	void generic_6dof_joint_set_param(RID, Vector3::Axis, G6DOFJointAxisParam, real_t) override {}
	// This getter and the flag getter below are not const, unlike those of the other joint types.
	// They have to match the base declarations, or override would reject them.
	real_t generic_6dof_joint_get_param(RID, Vector3::Axis, G6DOFJointAxisParam) override { return 0; }
	void generic_6dof_joint_set_flag(RID, Vector3::Axis, G6DOFJointAxisFlag, bool) override {}
	bool generic_6dof_joint_get_flag(RID, Vector3::Axis, G6DOFJointAxisFlag) override { return false; }
	// No stub allocates anything, so there is nothing to release; an empty RID or a repeated call
	// has no effect.
	void free_rid(RID) override {}
};

#endif // ZARVO_TESTS_PHYSICS_SERVER_TEST_BASE_H
