#ifndef ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H
#define ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H

#include "servers/physics_2d_server.h"

// Makes a 2D server safe to call from any thread. The command queue and the server's own
// thread are not in place yet, so every call goes straight to the wrapped server on the
// caller's thread, in the interface's order, and no thread is started even when one is
// asked for (is_using_own_thread says which was asked). The wrapper owns the wrapped
// server and deletes it.
class Physics2DServerWrapMT : public Physics2DServer {
	Physics2DServer *physics_2d_server = nullptr;
	bool create_thread = false;

public:
	using Physics2DServer::body_test_motion;

	RID line_shape_create() override { return physics_2d_server->line_shape_create(); }
	RID ray_shape_create() override { return physics_2d_server->ray_shape_create(); }
	RID segment_shape_create() override { return physics_2d_server->segment_shape_create(); }
	RID circle_shape_create() override { return physics_2d_server->circle_shape_create(); }
	RID rectangle_shape_create() override { return physics_2d_server->rectangle_shape_create(); }
	RID capsule_shape_create() override { return physics_2d_server->capsule_shape_create(); }
	RID convex_polygon_shape_create() override { return physics_2d_server->convex_polygon_shape_create(); }
	RID concave_polygon_shape_create() override { return physics_2d_server->concave_polygon_shape_create(); }
	void shape_set_data(RID p_shape, const Variant &p_data) override { physics_2d_server->shape_set_data(p_shape, p_data); }
	void shape_set_custom_solver_bias(RID p_shape, real_t p_bias) override { physics_2d_server->shape_set_custom_solver_bias(p_shape, p_bias); }
	ShapeType shape_get_type(RID p_shape) const override { return physics_2d_server->shape_get_type(p_shape); }
	Variant shape_get_data(RID p_shape) const override { return physics_2d_server->shape_get_data(p_shape); }
	real_t shape_get_custom_solver_bias(RID p_shape) const override { return physics_2d_server->shape_get_custom_solver_bias(p_shape); }
	bool shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B, const Transform2D &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max, int &r_result_count) override { return physics_2d_server->shape_collide(p_shape_A, p_xform_A, p_motion_A, p_shape_B, p_xform_B, p_motion_B, r_results, p_result_max, r_result_count); }
	RID space_create() override { return physics_2d_server->space_create(); }
	void space_set_active(RID p_space, bool p_active) override { physics_2d_server->space_set_active(p_space, p_active); }
	bool space_is_active(RID p_space) const override { return physics_2d_server->space_is_active(p_space); }
	void space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) override { physics_2d_server->space_set_param(p_space, p_param, p_value); }
	real_t space_get_param(RID p_space, SpaceParameter p_param) const override { return physics_2d_server->space_get_param(p_space, p_param); }
	Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override { return physics_2d_server->space_get_direct_state(p_space); }
	void space_set_debug_contacts(RID p_space, int p_max_contacts) override { physics_2d_server->space_set_debug_contacts(p_space, p_max_contacts); }
	Vector<Vector2> space_get_contacts(RID p_space) const override { return physics_2d_server->space_get_contacts(p_space); }
	int space_get_contact_count(RID p_space) const override { return physics_2d_server->space_get_contact_count(p_space); }
	RID area_create() override { return physics_2d_server->area_create(); }
	void area_set_space(RID p_area, RID p_space) override { physics_2d_server->area_set_space(p_area, p_space); }
	RID area_get_space(RID p_area) const override { return physics_2d_server->area_get_space(p_area); }
	void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override { physics_2d_server->area_set_space_override_mode(p_area, p_mode); }
	AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override { return physics_2d_server->area_get_space_override_mode(p_area); }
	void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override { physics_2d_server->area_add_shape(p_area, p_shape, p_transform, p_disabled); }
	void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override { physics_2d_server->area_set_shape(p_area, p_shape_idx, p_shape); }
	void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) override { physics_2d_server->area_set_shape_transform(p_area, p_shape_idx, p_transform); }
	int area_get_shape_count(RID p_area) const override { return physics_2d_server->area_get_shape_count(p_area); }
	RID area_get_shape(RID p_area, int p_shape_idx) const override { return physics_2d_server->area_get_shape(p_area, p_shape_idx); }
	Transform2D area_get_shape_transform(RID p_area, int p_shape_idx) const override { return physics_2d_server->area_get_shape_transform(p_area, p_shape_idx); }
	void area_remove_shape(RID p_area, int p_shape_idx) override { physics_2d_server->area_remove_shape(p_area, p_shape_idx); }
	void area_clear_shapes(RID p_area) override { physics_2d_server->area_clear_shapes(p_area); }
	void area_set_shape_disabled(RID p_area, int p_shape, bool p_disabled) override { physics_2d_server->area_set_shape_disabled(p_area, p_shape, p_disabled); }
	void area_attach_object_instance_id(RID p_area, ObjectID p_id) override { physics_2d_server->area_attach_object_instance_id(p_area, p_id); }
	ObjectID area_get_object_instance_id(RID p_area) const override { return physics_2d_server->area_get_object_instance_id(p_area); }
	void area_attach_canvas_instance_id(RID p_area, ObjectID p_id) override { physics_2d_server->area_attach_canvas_instance_id(p_area, p_id); }
	ObjectID area_get_canvas_instance_id(RID p_area) const override { return physics_2d_server->area_get_canvas_instance_id(p_area); }
	void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override { physics_2d_server->area_set_param(p_area, p_param, p_value); }
	void area_set_transform(RID p_area, const Transform2D &p_transform) override { physics_2d_server->area_set_transform(p_area, p_transform); }
	Variant area_get_param(RID p_area, AreaParameter p_param) const override { return physics_2d_server->area_get_param(p_area, p_param); }
	Transform2D area_get_transform(RID p_area) const override { return physics_2d_server->area_get_transform(p_area); }
	void area_set_collision_mask(RID p_area, uint32_t p_mask) override { physics_2d_server->area_set_collision_mask(p_area, p_mask); }
	void area_set_collision_layer(RID p_area, uint32_t p_layer) override { physics_2d_server->area_set_collision_layer(p_area, p_layer); }
	void area_set_monitorable(RID p_area, bool p_monitorable) override { physics_2d_server->area_set_monitorable(p_area, p_monitorable); }
	void area_set_pickable(RID p_area, bool p_pickable) override { physics_2d_server->area_set_pickable(p_area, p_pickable); }
	void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { physics_2d_server->area_set_monitor_callback(p_area, p_receiver, p_method); }
	void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override { physics_2d_server->area_set_area_monitor_callback(p_area, p_receiver, p_method); }
	RID body_create() override { return physics_2d_server->body_create(); }
	void body_set_space(RID p_body, RID p_space) override { physics_2d_server->body_set_space(p_body, p_space); }
	RID body_get_space(RID p_body) const override { return physics_2d_server->body_get_space(p_body); }
	void body_set_mode(RID p_body, BodyMode p_mode) override { physics_2d_server->body_set_mode(p_body, p_mode); }
	BodyMode body_get_mode(RID p_body) const override { return physics_2d_server->body_get_mode(p_body); }
	void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false) override { physics_2d_server->body_add_shape(p_body, p_shape, p_transform, p_disabled); }
	void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override { physics_2d_server->body_set_shape(p_body, p_shape_idx, p_shape); }
	void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) override { physics_2d_server->body_set_shape_transform(p_body, p_shape_idx, p_transform); }
	void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override { physics_2d_server->body_set_shape_metadata(p_body, p_shape_idx, p_metadata); }
	int body_get_shape_count(RID p_body) const override { return physics_2d_server->body_get_shape_count(p_body); }
	RID body_get_shape(RID p_body, int p_shape_idx) const override { return physics_2d_server->body_get_shape(p_body, p_shape_idx); }
	Transform2D body_get_shape_transform(RID p_body, int p_shape_idx) const override { return physics_2d_server->body_get_shape_transform(p_body, p_shape_idx); }
	Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override { return physics_2d_server->body_get_shape_metadata(p_body, p_shape_idx); }
	void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override { physics_2d_server->body_set_shape_disabled(p_body, p_shape_idx, p_disabled); }
	void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, float p_margin) override { physics_2d_server->body_set_shape_as_one_way_collision(p_body, p_shape_idx, p_enable, p_margin); }
	void body_remove_shape(RID p_body, int p_shape_idx) override { physics_2d_server->body_remove_shape(p_body, p_shape_idx); }
	void body_clear_shapes(RID p_body) override { physics_2d_server->body_clear_shapes(p_body); }
	void body_attach_object_instance_id(RID p_body, ObjectID p_id) override { physics_2d_server->body_attach_object_instance_id(p_body, p_id); }
	ObjectID body_get_object_instance_id(RID p_body) const override { return physics_2d_server->body_get_object_instance_id(p_body); }
	void body_attach_canvas_instance_id(RID p_body, ObjectID p_id) override { physics_2d_server->body_attach_canvas_instance_id(p_body, p_id); }
	ObjectID body_get_canvas_instance_id(RID p_body) const override { return physics_2d_server->body_get_canvas_instance_id(p_body); }
	void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override { physics_2d_server->body_set_continuous_collision_detection_mode(p_body, p_mode); }
	CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override { return physics_2d_server->body_get_continuous_collision_detection_mode(p_body); }
	void body_set_collision_layer(RID p_body, uint32_t p_layer) override { physics_2d_server->body_set_collision_layer(p_body, p_layer); }
	uint32_t body_get_collision_layer(RID p_body) const override { return physics_2d_server->body_get_collision_layer(p_body); }
	void body_set_collision_mask(RID p_body, uint32_t p_mask) override { physics_2d_server->body_set_collision_mask(p_body, p_mask); }
	uint32_t body_get_collision_mask(RID p_body) const override { return physics_2d_server->body_get_collision_mask(p_body); }
	void body_set_param(RID p_body, BodyParameter p_param, real_t p_value) override { physics_2d_server->body_set_param(p_body, p_param, p_value); }
	real_t body_get_param(RID p_body, BodyParameter p_param) const override { return physics_2d_server->body_get_param(p_body, p_param); }
	void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override { physics_2d_server->body_set_state(p_body, p_state, p_variant); }
	Variant body_get_state(RID p_body, BodyState p_state) const override { return physics_2d_server->body_get_state(p_body, p_state); }
	void body_set_applied_force(RID p_body, const Vector2 &p_force) override { physics_2d_server->body_set_applied_force(p_body, p_force); }
	Vector2 body_get_applied_force(RID p_body) const override { return physics_2d_server->body_get_applied_force(p_body); }
	void body_set_applied_torque(RID p_body, real_t p_torque) override { physics_2d_server->body_set_applied_torque(p_body, p_torque); }
	real_t body_get_applied_torque(RID p_body) const override { return physics_2d_server->body_get_applied_torque(p_body); }
	void body_add_central_force(RID p_body, const Vector2 &p_force) override { physics_2d_server->body_add_central_force(p_body, p_force); }
	void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override { physics_2d_server->body_add_force(p_body, p_offset, p_force); }
	void body_add_torque(RID p_body, real_t p_torque) override { physics_2d_server->body_add_torque(p_body, p_torque); }
	void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) override { physics_2d_server->body_apply_central_impulse(p_body, p_impulse); }
	void body_apply_torque_impulse(RID p_body, real_t p_torque) override { physics_2d_server->body_apply_torque_impulse(p_body, p_torque); }
	void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) override { physics_2d_server->body_apply_impulse(p_body, p_offset, p_impulse); }
	void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override { physics_2d_server->body_set_axis_velocity(p_body, p_axis_velocity); }
	void body_add_collision_exception(RID p_body, RID p_body_b) override { physics_2d_server->body_add_collision_exception(p_body, p_body_b); }
	void body_remove_collision_exception(RID p_body, RID p_body_b) override { physics_2d_server->body_remove_collision_exception(p_body, p_body_b); }
	void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override { physics_2d_server->body_get_collision_exceptions(p_body, p_exceptions); }
	void body_set_max_contacts_reported(RID p_body, int p_contacts) override { physics_2d_server->body_set_max_contacts_reported(p_body, p_contacts); }
	int body_get_max_contacts_reported(RID p_body) const override { return physics_2d_server->body_get_max_contacts_reported(p_body); }
	void body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) override { physics_2d_server->body_set_contacts_reported_depth_threshold(p_body, p_threshold); }
	real_t body_get_contacts_reported_depth_threshold(RID p_body) const override { return physics_2d_server->body_get_contacts_reported_depth_threshold(p_body); }
	void body_set_omit_force_integration(RID p_body, bool p_omit) override { physics_2d_server->body_set_omit_force_integration(p_body, p_omit); }
	bool body_is_omitting_force_integration(RID p_body) const override { return physics_2d_server->body_is_omitting_force_integration(p_body); }
	void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata = Variant()) override { physics_2d_server->body_set_force_integration_callback(p_body, p_receiver, p_method, p_udata); }
	bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, Vector2 *r_results, int p_result_max, int &r_result_count) override { return physics_2d_server->body_collide_shape(p_body, p_body_shape, p_shape, p_shape_xform, p_motion, r_results, p_result_max, r_result_count); }
	void body_set_pickable(RID p_body, bool p_pickable) override { physics_2d_server->body_set_pickable(p_body, p_pickable); }
	Physics2DDirectBodyState *body_get_direct_state(RID p_body) override { return physics_2d_server->body_get_direct_state(p_body); }
	bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia, real_t p_margin = 0.08, MotionResult *r_result = nullptr, bool p_exclude_raycast_shapes = true) override { return physics_2d_server->body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, p_margin, r_result, p_exclude_raycast_shapes); }
	int body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia, Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max, real_t p_margin = 0.08) override { return physics_2d_server->body_test_ray_separation(p_body, p_transform, p_infinite_inertia, r_recover_motion, r_results, p_result_max, p_margin); }
	void joint_set_param(RID p_joint, JointParam p_param, real_t p_value) override { physics_2d_server->joint_set_param(p_joint, p_param, p_value); }
	real_t joint_get_param(RID p_joint, JointParam p_param) const override { return physics_2d_server->joint_get_param(p_joint, p_param); }
	void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override { physics_2d_server->joint_disable_collisions_between_bodies(p_joint, p_disable); }
	bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override { return physics_2d_server->joint_is_disabled_collisions_between_bodies(p_joint); }
	RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override { return physics_2d_server->pin_joint_create(p_anchor, p_body_a, p_body_b); }
	RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) override { return physics_2d_server->groove_joint_create(p_a_groove1, p_a_groove2, p_b_anchor, p_body_a, p_body_b); }
	RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a, RID p_body_b = RID()) override { return physics_2d_server->damped_spring_joint_create(p_anchor_a, p_anchor_b, p_body_a, p_body_b); }
	void pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) override { physics_2d_server->pin_joint_set_param(p_joint, p_param, p_value); }
	real_t pin_joint_get_param(RID p_joint, PinJointParam p_param) const override { return physics_2d_server->pin_joint_get_param(p_joint, p_param); }
	void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, real_t p_value) override { physics_2d_server->damped_string_joint_set_param(p_joint, p_param, p_value); }
	real_t damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override { return physics_2d_server->damped_string_joint_get_param(p_joint, p_param); }
	JointType joint_get_type(RID p_joint) const override { return physics_2d_server->joint_get_type(p_joint); }
	void free_rid(RID p_rid) override { physics_2d_server->free_rid(p_rid); }
	void set_active(bool p_active) override { physics_2d_server->set_active(p_active); }
	void init() override { physics_2d_server->init(); }
	void step(float p_step) override { physics_2d_server->step(p_step); }
	void sync() override { physics_2d_server->sync(); }
	void flush_queries() override { physics_2d_server->flush_queries(); }
	void end_sync() override { physics_2d_server->end_sync(); }
	void finish() override { physics_2d_server->finish(); }
	bool is_flushing_queries() const override { return physics_2d_server->is_flushing_queries(); }
	void set_collision_iterations(int p_iterations) override { physics_2d_server->set_collision_iterations(p_iterations); }
	int get_process_info(ProcessInfo p_info) override { return physics_2d_server->get_process_info(p_info); }

	Physics2DServer *get_wrapped_server() const { return physics_2d_server; }
	bool is_using_own_thread() const { return create_thread; }

	// Takes ownership of p_contained, which must not be null.
	Physics2DServerWrapMT(Physics2DServer *p_contained, bool p_create_thread);
	~Physics2DServerWrapMT() override;
};

#endif // ZARVO_PHYSICS_2D_SERVER_WRAP_MT_H
