#include "modules/bullet/bullet_physics_server.h"

#include "modules/bullet/shape_bullet.h"
#include "modules/bullet/space_bullet.h"

ShapeBullet *BulletPhysicsServer::get_shape(RID p_shape) const {
	return shape_handles.get(p_shape);
}

SpaceBullet *BulletPhysicsServer::get_space(RID p_space) const {
	return space_handles.get(p_space);
}

RID BulletPhysicsServer::shape_create(ShapeType p_shape) {
	ShapeBullet *shape = create_shape_bullet(p_shape);
	if (!shape) {
		ERR_FAIL_V(RID());
	}
	RID rid = shape_handles.make_rid(shape);
	shape->set_self(rid);
	shape->set_physics_server(this);
	return rid;
}

void BulletPhysicsServer::shape_set_data(RID p_shape, const Variant &p_data) {
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_data(p_data);
}

void BulletPhysicsServer::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	// Bullet has no per-shape solver bias.
	(void)p_shape;
	(void)p_bias;
}

PhysicsServer::ShapeType BulletPhysicsServer::shape_get_type(RID p_shape) const {
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND_V(!shape, PhysicsServer::SHAPE_CUSTOM);
	return shape->get_type();
}

Variant BulletPhysicsServer::shape_get_data(RID p_shape) const {
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	return shape->get_data();
}

void BulletPhysicsServer::shape_set_margin(RID p_shape, real_t p_margin) {
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	// Bullet grows shapes by their margin: a negative one would turn them inside out.
	ERR_FAIL_COND(p_margin < 0);
	shape->set_margin(p_margin);
}

real_t BulletPhysicsServer::shape_get_margin(RID p_shape) const {
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0.0);
	return shape->get_margin();
}

real_t BulletPhysicsServer::shape_get_custom_solver_bias(RID p_shape) const {
	(void)p_shape;
	return 0;
}

RID BulletPhysicsServer::space_create() {
	SpaceBullet *space = new_object<SpaceBullet>();
	// The world's failure is reported where it happened; a space without one is dropped.
	if (!space->has_world()) {
		free_object(space);
		return RID();
	}
	RID rid = space_handles.make_rid(space);
	space->set_self(rid);
	space->set_physics_server(this);
	return rid;
}

void BulletPhysicsServer::space_set_active(RID p_space, bool p_active) {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND(!space);
	if (space_is_active(p_space) == p_active) {
		return;
	}
	if (p_active) {
		active_spaces.push_back(space);
	} else {
		active_spaces.erase(space);
	}
}

bool BulletPhysicsServer::space_is_active(RID p_space) const {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.find(space) != -1;
}

void BulletPhysicsServer::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

real_t BulletPhysicsServer::space_get_param(RID p_space, SpaceParameter p_param) const {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

PhysicsDirectSpaceState *BulletPhysicsServer::space_get_direct_state(RID p_space) {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, nullptr);
	return space->get_direct_state();
}

void BulletPhysicsServer::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

Vector<Vector3> BulletPhysicsServer::space_get_contacts(RID p_space) const {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector3>());
	return space->get_debug_contacts();
}

int BulletPhysicsServer::space_get_contact_count(RID p_space) const {
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

RID BulletPhysicsServer::area_create() {
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make areas yet.");
}

void BulletPhysicsServer::area_set_space(RID p_area, RID p_space) {
	(void)p_area;
	(void)p_space;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

RID BulletPhysicsServer::area_get_space(RID p_area) const {
	(void)p_area;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: RID()");
	return RID();
}

void BulletPhysicsServer::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	(void)p_area;
	(void)p_mode;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

PhysicsServer::AreaSpaceOverrideMode BulletPhysicsServer::area_get_space_override_mode(RID p_area) const {
	(void)p_area;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: AREA_SPACE_OVERRIDE_DISABLED");
	return AREA_SPACE_OVERRIDE_DISABLED;
}

void BulletPhysicsServer::area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) {
	(void)p_area;
	(void)p_shape;
	(void)p_transform;
	(void)p_disabled;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	(void)p_area;
	(void)p_shape_idx;
	(void)p_shape;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) {
	(void)p_area;
	(void)p_shape_idx;
	(void)p_transform;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

int BulletPhysicsServer::area_get_shape_count(RID p_area) const {
	(void)p_area;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: 0");
	return 0;
}

RID BulletPhysicsServer::area_get_shape(RID p_area, int p_shape_idx) const {
	(void)p_area;
	(void)p_shape_idx;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: RID()");
	return RID();
}

Transform BulletPhysicsServer::area_get_shape_transform(RID p_area, int p_shape_idx) const {
	(void)p_area;
	(void)p_shape_idx;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: Transform()");
	return Transform();
}

void BulletPhysicsServer::area_remove_shape(RID p_area, int p_shape_idx) {
	(void)p_area;
	(void)p_shape_idx;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_clear_shapes(RID p_area) {
	(void)p_area;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) {
	(void)p_area;
	(void)p_shape_idx;
	(void)p_disabled;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
	(void)p_area;
	(void)p_id;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

ObjectID BulletPhysicsServer::area_get_object_instance_id(RID p_area) const {
	(void)p_area;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	// A space handle sets the space's own gravity and damping.
	SpaceBullet *space = space_handles.get(p_area);
	if (space) {
		space->set_param(p_param, p_value);
		return;
	}
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_transform(RID p_area, const Transform &p_transform) {
	(void)p_area;
	(void)p_transform;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

Variant BulletPhysicsServer::area_get_param(RID p_area, AreaParameter p_param) const {
	SpaceBullet *space = space_handles.get(p_area);
	if (space) {
		return space->get_param(p_param);
	}
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: Variant()");
	return Variant();
}

Transform BulletPhysicsServer::area_get_transform(RID p_area) const {
	(void)p_area;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: Transform()");
	return Transform();
}

void BulletPhysicsServer::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	(void)p_area;
	(void)p_mask;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_collision_layer(RID p_area, uint32_t p_layer) {
	(void)p_area;
	(void)p_layer;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_monitorable(RID p_area, bool p_monitorable) {
	(void)p_area;
	(void)p_monitorable;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	(void)p_area;
	(void)p_receiver;
	(void)p_method;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	(void)p_area;
	(void)p_receiver;
	(void)p_method;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

void BulletPhysicsServer::area_set_ray_pickable(RID p_area, bool p_enable) {
	(void)p_area;
	(void)p_enable;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true.");
}

bool BulletPhysicsServer::area_is_ray_pickable(RID p_area) const {
	(void)p_area;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!area\" is true. Returned: false");
	return false;
}

RID BulletPhysicsServer::body_create(BodyMode p_mode, bool p_init_sleeping) {
	(void)p_mode;
	(void)p_init_sleeping;
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make bodies yet.");
}

void BulletPhysicsServer::body_set_space(RID p_body, RID p_space) {
	(void)p_body;
	(void)p_space;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

RID BulletPhysicsServer::body_get_space(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: RID()");
	return RID();
}

void BulletPhysicsServer::body_set_mode(RID p_body, BodyMode p_mode) {
	(void)p_body;
	(void)p_mode;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

PhysicsServer::BodyMode BulletPhysicsServer::body_get_mode(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: BODY_MODE_STATIC");
	return BODY_MODE_STATIC;
}

void BulletPhysicsServer::body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) {
	(void)p_body;
	(void)p_shape;
	(void)p_transform;
	(void)p_disabled;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	(void)p_body;
	(void)p_shape_idx;
	(void)p_shape;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) {
	(void)p_body;
	(void)p_shape_idx;
	(void)p_transform;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

int BulletPhysicsServer::body_get_shape_count(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

RID BulletPhysicsServer::body_get_shape(RID p_body, int p_shape_idx) const {
	(void)p_body;
	(void)p_shape_idx;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: RID()");
	return RID();
}

Transform BulletPhysicsServer::body_get_shape_transform(RID p_body, int p_shape_idx) const {
	(void)p_body;
	(void)p_shape_idx;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: Transform()");
	return Transform();
}

void BulletPhysicsServer::body_remove_shape(RID p_body, int p_shape_idx) {
	(void)p_body;
	(void)p_shape_idx;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_clear_shapes(RID p_body) {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
	(void)p_body;
	(void)p_shape_idx;
	(void)p_disabled;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
	(void)p_body;
	(void)p_id;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

ObjectID BulletPhysicsServer::body_get_object_instance_id(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) {
	(void)p_body;
	(void)p_enable;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

bool BulletPhysicsServer::body_is_continuous_collision_detection_enabled(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: false");
	return false;
}

void BulletPhysicsServer::body_set_collision_layer(RID p_body, uint32_t p_layer) {
	(void)p_body;
	(void)p_layer;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

uint32_t BulletPhysicsServer::body_get_collision_layer(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	(void)p_body;
	(void)p_mask;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

uint32_t BulletPhysicsServer::body_get_collision_mask(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_user_flags(RID p_body, uint32_t p_flags) {
	(void)p_body;
	(void)p_flags;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

uint32_t BulletPhysicsServer::body_get_user_flags(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_param(RID p_body, BodyParameter p_param, real_t p_value) {
	(void)p_body;
	(void)p_param;
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

real_t BulletPhysicsServer::body_get_param(RID p_body, BodyParameter p_param) const {
	(void)p_body;
	(void)p_param;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_kinematic_safe_margin(RID p_body, real_t p_margin) {
	(void)p_body;
	(void)p_margin;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

real_t BulletPhysicsServer::body_get_kinematic_safe_margin(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	(void)p_body;
	(void)p_state;
	(void)p_variant;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

Variant BulletPhysicsServer::body_get_state(RID p_body, BodyState p_state) const {
	(void)p_body;
	(void)p_state;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: Variant()");
	return Variant();
}

void BulletPhysicsServer::body_set_applied_force(RID p_body, const Vector3 &p_force) {
	(void)p_body;
	(void)p_force;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

Vector3 BulletPhysicsServer::body_get_applied_force(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: Vector3()");
	return Vector3();
}

void BulletPhysicsServer::body_set_applied_torque(RID p_body, const Vector3 &p_torque) {
	(void)p_body;
	(void)p_torque;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

Vector3 BulletPhysicsServer::body_get_applied_torque(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: Vector3()");
	return Vector3();
}

void BulletPhysicsServer::body_add_central_force(RID p_body, const Vector3 &p_force) {
	(void)p_body;
	(void)p_force;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) {
	(void)p_body;
	(void)p_force;
	(void)p_position;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_add_torque(RID p_body, const Vector3 &p_torque) {
	(void)p_body;
	(void)p_torque;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) {
	(void)p_body;
	(void)p_impulse;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) {
	(void)p_body;
	(void)p_position;
	(void)p_impulse;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) {
	(void)p_body;
	(void)p_impulse;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
	(void)p_body;
	(void)p_axis_velocity;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) {
	(void)p_body;
	(void)p_axis;
	(void)p_lock;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

bool BulletPhysicsServer::body_is_axis_locked(RID p_body, BodyAxis p_axis) const {
	(void)p_body;
	(void)p_axis;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: false");
	return false;
}

void BulletPhysicsServer::body_add_collision_exception(RID p_body, RID p_body_b) {
	(void)p_body;
	(void)p_body_b;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_remove_collision_exception(RID p_body, RID p_body_b) {
	(void)p_body;
	(void)p_body_b;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	(void)p_body;
	(void)p_exceptions;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	(void)p_body;
	(void)p_contacts;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

int BulletPhysicsServer::body_get_max_contacts_reported(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) {
	(void)p_body;
	(void)p_threshold;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

real_t BulletPhysicsServer::body_get_contacts_reported_depth_threshold(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::body_set_omit_force_integration(RID p_body, bool p_omit) {
	(void)p_body;
	(void)p_omit;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

bool BulletPhysicsServer::body_is_omitting_force_integration(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: false");
	return false;
}

void BulletPhysicsServer::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	(void)p_body;
	(void)p_receiver;
	(void)p_method;
	(void)p_udata;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

void BulletPhysicsServer::body_set_ray_pickable(RID p_body, bool p_enable) {
	(void)p_body;
	(void)p_enable;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true.");
}

bool BulletPhysicsServer::body_is_ray_pickable(RID p_body) const {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: false");
	return false;
}

PhysicsDirectBodyState *BulletPhysicsServer::body_get_direct_state(RID p_body) {
	(void)p_body;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: nullptr");
	return nullptr;
}

bool BulletPhysicsServer::body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia, MotionTestResult *r_result, bool p_exclude_raycast_shapes) {
	(void)p_body;
	(void)p_from;
	(void)p_motion;
	(void)p_infinite_inertia;
	(void)r_result;
	(void)p_exclude_raycast_shapes;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: false");
	return false;
}

int BulletPhysicsServer::body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia, Vector3 &r_recover_motion, RaySeparationResult *r_results, int p_result_max, real_t p_margin) {
	(void)p_body;
	(void)p_transform;
	(void)p_infinite_inertia;
	(void)r_recover_motion;
	(void)r_results;
	(void)p_result_max;
	(void)p_margin;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: 0");
	return 0;
}

PhysicsServer::JointType BulletPhysicsServer::joint_get_type(RID p_joint) const {
	(void)p_joint;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: JOINT_PIN");
	return JOINT_PIN;
}

void BulletPhysicsServer::joint_set_solver_priority(RID p_joint, int p_priority) {
	(void)p_joint;
	(void)p_priority;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

int BulletPhysicsServer::joint_get_solver_priority(RID p_joint) const {
	(void)p_joint;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) {
	(void)p_joint;
	(void)p_disable;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

bool BulletPhysicsServer::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
	(void)p_joint;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: true");
	return true;
}

RID BulletPhysicsServer::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) {
	(void)p_body_A;
	(void)p_local_A;
	(void)p_body_B;
	(void)p_local_B;
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make joints yet.");
}

void BulletPhysicsServer::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	(void)p_joint;
	(void)p_param;
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

real_t BulletPhysicsServer::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	(void)p_joint;
	(void)p_param;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) {
	(void)p_joint;
	(void)p_A;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

Vector3 BulletPhysicsServer::pin_joint_get_local_a(RID p_joint) const {
	(void)p_joint;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: Vector3()");
	return Vector3();
}

void BulletPhysicsServer::pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) {
	(void)p_joint;
	(void)p_B;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

Vector3 BulletPhysicsServer::pin_joint_get_local_b(RID p_joint) const {
	(void)p_joint;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: Vector3()");
	return Vector3();
}

RID BulletPhysicsServer::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) {
	(void)p_body_A;
	(void)p_hinge_A;
	(void)p_body_B;
	(void)p_hinge_B;
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make joints yet.");
}

RID BulletPhysicsServer::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) {
	(void)p_body_A;
	(void)p_pivot_A;
	(void)p_axis_A;
	(void)p_body_B;
	(void)p_pivot_B;
	(void)p_axis_B;
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make joints yet.");
}

void BulletPhysicsServer::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, real_t p_value) {
	(void)p_joint;
	(void)p_param;
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

real_t BulletPhysicsServer::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const {
	(void)p_joint;
	(void)p_param;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
	(void)p_joint;
	(void)p_flag;
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

bool BulletPhysicsServer::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const {
	(void)p_joint;
	(void)p_flag;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: false");
	return false;
}

RID BulletPhysicsServer::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	(void)p_body_A;
	(void)p_local_frame_A;
	(void)p_body_B;
	(void)p_local_frame_B;
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make joints yet.");
}

void BulletPhysicsServer::slider_joint_set_param(RID p_joint, SliderJointParam p_param, real_t p_value) {
	(void)p_joint;
	(void)p_param;
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

real_t BulletPhysicsServer::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const {
	(void)p_joint;
	(void)p_param;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: 0");
	return 0;
}

RID BulletPhysicsServer::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	(void)p_body_A;
	(void)p_local_frame_A;
	(void)p_body_B;
	(void)p_local_frame_B;
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make joints yet.");
}

void BulletPhysicsServer::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, real_t p_value) {
	(void)p_joint;
	(void)p_param;
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

real_t BulletPhysicsServer::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const {
	(void)p_joint;
	(void)p_param;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: 0");
	return 0;
}

RID BulletPhysicsServer::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	(void)p_body_A;
	(void)p_local_frame_A;
	(void)p_body_B;
	(void)p_local_frame_B;
	ERR_FAIL_V_MSG(RID(), "The Bullet server does not make joints yet.");
}

void BulletPhysicsServer::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, real_t p_value) {
	(void)p_joint;
	(void)p_axis;
	(void)p_param;
	(void)p_value;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

real_t BulletPhysicsServer::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) {
	(void)p_joint;
	(void)p_axis;
	(void)p_param;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: 0");
	return 0;
}

void BulletPhysicsServer::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) {
	(void)p_joint;
	(void)p_axis;
	(void)p_flag;
	(void)p_enable;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true.");
}

bool BulletPhysicsServer::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) {
	(void)p_joint;
	(void)p_axis;
	(void)p_flag;
	report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!joint\" is true. Returned: false");
	return false;
}

void BulletPhysicsServer::free_rid(RID p_rid) {
	// Bodies, soft bodies, areas and joints come with their kinds; no handle of theirs
	// exists yet, so shapes and spaces are all there is to free.
	if (shape_handles.owns(p_rid)) {
		ShapeBullet *shape = shape_handles.get(p_rid);
		// Every owner drops every slot holding the shape, which takes it off the map.
		Vector<ShapeOwnerBullet *> owners;
		for (const Map<ShapeOwnerBullet *, int>::Element *e = shape->get_owners().front(); e; e = e->next()) {
			owners.push_back(e->key());
		}
		for (int i = 0; i < owners.size(); i++) {
			owners[i]->remove_shape_full(shape);
		}
		shape_handles.free(p_rid);
		free_object(shape);
	} else if (space_handles.owns(p_rid)) {
		SpaceBullet *space = space_handles.get(p_rid);
		space->remove_all_collision_objects();
		space_set_active(p_rid, false);
		space_handles.free(p_rid);
		free_object(space);
	} else {
		report_error("free", __FILE__, __LINE__, "Method failed.");
	}
}

void BulletPhysicsServer::step(float p_step) {
	if (!active) {
		return;
	}
	// By the list's own length: a small counter beside it could fall out of step.
	for (int i = 0; i < active_spaces.size(); i++) {
		active_spaces[i]->step(p_step);
	}
}

int BulletPhysicsServer::get_process_info(ProcessInfo p_info) {
	(void)p_info;
	return 0;
}
