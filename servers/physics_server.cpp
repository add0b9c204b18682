#include "servers/physics_server.h"

#include "core/class_db.h"
#include "core/project_settings.h"
#include "servers/server_class_table.h"

PhysicsServer *PhysicsServer::singleton = nullptr;

void PhysicsServer::register_methods() {
	ClassDB::bind_method("set_active", &PhysicsServer::set_active);
	ClassDB::bind_method("get_process_info", &PhysicsServer::get_process_info);
	const StringName server = static_string_name(get_class_static());
	const StringName process_info = static_string_name("ProcessInfo");
	ClassDB::bind_integer_constant(server, process_info, static_string_name("INFO_ACTIVE_OBJECTS"), INFO_ACTIVE_OBJECTS);
	ClassDB::bind_integer_constant(server, process_info, static_string_name("INFO_COLLISION_PAIRS"), INFO_COLLISION_PAIRS);
	ClassDB::bind_integer_constant(server, process_info, static_string_name("INFO_ISLAND_COUNT"), INFO_ISLAND_COUNT);
	const StringName shape_type = static_string_name("ShapeType");
	static const char *const shape_type_names[] = { "SHAPE_PLANE", "SHAPE_RAY", "SHAPE_SPHERE", "SHAPE_BOX", "SHAPE_CAPSULE",
		"SHAPE_CYLINDER", "SHAPE_CONVEX_POLYGON", "SHAPE_CONCAVE_POLYGON", "SHAPE_HEIGHTMAP", "SHAPE_CUSTOM" };
	for (int i = 0; i <= SHAPE_CUSTOM; i++) {
		ClassDB::bind_integer_constant(server, shape_type, static_string_name(shape_type_names[i]), i);
	}
}

void PhysicsDirectBodyState::register_methods() {
	ClassDB::bind_method("get_total_gravity", &PhysicsDirectBodyState::get_total_gravity);
	ClassDB::bind_method("get_total_linear_damp", &PhysicsDirectBodyState::get_total_linear_damp);
	ClassDB::bind_method("get_total_angular_damp", &PhysicsDirectBodyState::get_total_angular_damp);
	ClassDB::bind_method("get_center_of_mass", &PhysicsDirectBodyState::get_center_of_mass);
	ClassDB::bind_method("get_principal_inertia_axes", &PhysicsDirectBodyState::get_principal_inertia_axes);
	ClassDB::bind_method("get_inverse_mass", &PhysicsDirectBodyState::get_inverse_mass);
	ClassDB::bind_method("get_inverse_inertia", &PhysicsDirectBodyState::get_inverse_inertia);
	ClassDB::bind_method("set_linear_velocity", &PhysicsDirectBodyState::set_linear_velocity);
	ClassDB::bind_method("get_linear_velocity", &PhysicsDirectBodyState::get_linear_velocity);
	ClassDB::bind_method("set_angular_velocity", &PhysicsDirectBodyState::set_angular_velocity);
	ClassDB::bind_method("get_angular_velocity", &PhysicsDirectBodyState::get_angular_velocity);
	ClassDB::bind_method("set_transform", &PhysicsDirectBodyState::set_transform);
	ClassDB::bind_method("get_transform", &PhysicsDirectBodyState::get_transform);
	ClassDB::bind_method("add_central_force", &PhysicsDirectBodyState::add_central_force);
	ClassDB::bind_method("add_force", &PhysicsDirectBodyState::add_force);
	ClassDB::bind_method("add_torque", &PhysicsDirectBodyState::add_torque);
	ClassDB::bind_method("apply_central_impulse", &PhysicsDirectBodyState::apply_central_impulse);
	ClassDB::bind_method("apply_impulse", &PhysicsDirectBodyState::apply_impulse);
	ClassDB::bind_method("apply_torque_impulse", &PhysicsDirectBodyState::apply_torque_impulse);
	ClassDB::bind_method("set_sleep_state", &PhysicsDirectBodyState::set_sleep_state);
	ClassDB::bind_method("is_sleeping", &PhysicsDirectBodyState::is_sleeping);
	ClassDB::bind_method("get_contact_count", &PhysicsDirectBodyState::get_contact_count);
	ClassDB::bind_method("get_contact_local_position", &PhysicsDirectBodyState::get_contact_local_position);
	ClassDB::bind_method("get_contact_local_normal", &PhysicsDirectBodyState::get_contact_local_normal);
	ClassDB::bind_method("get_contact_impulse", &PhysicsDirectBodyState::get_contact_impulse);
	ClassDB::bind_method("get_contact_local_shape", &PhysicsDirectBodyState::get_contact_local_shape);
	ClassDB::bind_method("get_contact_collider", &PhysicsDirectBodyState::get_contact_collider);
	ClassDB::bind_method("get_contact_collider_position", &PhysicsDirectBodyState::get_contact_collider_position);
	ClassDB::bind_method("get_contact_collider_id", &PhysicsDirectBodyState::get_contact_collider_id);
	ClassDB::bind_method("get_contact_collider_object", &PhysicsDirectBodyState::get_contact_collider_object);
	ClassDB::bind_method("get_contact_collider_shape", &PhysicsDirectBodyState::get_contact_collider_shape);
	ClassDB::bind_method("get_contact_collider_velocity_at_position", &PhysicsDirectBodyState::get_contact_collider_velocity_at_position);
	ClassDB::bind_method("get_step", &PhysicsDirectBodyState::get_step);
	ClassDB::bind_method("integrate_forces", &PhysicsDirectBodyState::integrate_forces);
	ClassDB::bind_method("get_space_state", &PhysicsDirectBodyState::get_space_state);
	const StringName cls = get_class_static();
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step"), StringName(), StringName("get_step"));
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_mass"), StringName(), StringName("get_inverse_mass"));
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_angular_damp"), StringName(), StringName("get_total_angular_damp"));
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_linear_damp"), StringName(), StringName("get_total_linear_damp"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "inverse_inertia"), StringName(), StringName("get_inverse_inertia"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "total_gravity"), StringName(), StringName("get_total_gravity"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "center_of_mass"), StringName(), StringName("get_center_of_mass"));
	ClassDB::add_property(cls, PropertyInfo(Variant::BASIS, "principal_inertia_axes"), StringName(), StringName("get_principal_inertia_axes"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "angular_velocity"), StringName("set_angular_velocity"), StringName("get_angular_velocity"));
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "linear_velocity"), StringName("set_linear_velocity"), StringName("get_linear_velocity"));
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), StringName("set_sleep_state"), StringName("is_sleeping"));
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "transform"), StringName("set_transform"), StringName("get_transform"));
}

Object *PhysicsDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	const ObjectID id = get_contact_collider_id(p_contact_idx);
	return ObjectDB::get_instance(id);
}

void PhysicsDirectBodyState::integrate_forces() {
	const real_t step = get_step();
	Vector3 lv = get_linear_velocity();
	lv += get_total_gravity() * step;
	const Vector3 av = get_angular_velocity();
	real_t linear_damp = 1 - step * get_total_linear_damp();
	if (linear_damp < 0) {
		linear_damp = 0;
	}
	real_t angular_damp = 1 - step * get_total_angular_damp();
	if (angular_damp < 0) {
		angular_damp = 0;
	}
	set_linear_velocity(lv * linear_damp);
	set_angular_velocity(av * angular_damp);
}

RID PhysicsServer::soft_body_create(bool p_init_sleeping) {
	(void)p_init_sleeping;
	return RID();
}

void PhysicsServer::soft_body_update_visual_server(RID p_body, Object *p_mesh_buffer) {
	(void)p_body;
	(void)p_mesh_buffer;
}

void PhysicsServer::soft_body_set_space(RID p_body, RID p_space) {
	(void)p_body;
	(void)p_space;
}

RID PhysicsServer::soft_body_get_space(RID p_body) const {
	(void)p_body;
	return RID();
}

void PhysicsServer::soft_body_set_mesh(RID p_body, const Ref<Reference> &p_mesh) {
	(void)p_body;
	(void)p_mesh;
}

void PhysicsServer::soft_body_set_collision_layer(RID p_body, uint32_t p_layer) {
	(void)p_body;
	(void)p_layer;
}

uint32_t PhysicsServer::soft_body_get_collision_layer(RID p_body) const {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_collision_mask(RID p_body, uint32_t p_mask) {
	(void)p_body;
	(void)p_mask;
}

uint32_t PhysicsServer::soft_body_get_collision_mask(RID p_body) const {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_add_collision_exception(RID p_body, RID p_body_b) {
	(void)p_body;
	(void)p_body_b;
}

void PhysicsServer::soft_body_remove_collision_exception(RID p_body, RID p_body_b) {
	(void)p_body;
	(void)p_body_b;
}

void PhysicsServer::soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	(void)p_body;
	(void)p_exceptions;
}

void PhysicsServer::soft_body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	(void)p_body;
	(void)p_state;
	(void)p_variant;
}

Variant PhysicsServer::soft_body_get_state(RID p_body, BodyState p_state) const {
	(void)p_body;
	(void)p_state;
	return Variant();
}

void PhysicsServer::soft_body_set_transform(RID p_body, const Transform &p_transform) {
	(void)p_body;
	(void)p_transform;
}

Vector3 PhysicsServer::soft_body_get_vertex_position(RID p_body, int p_vertex_index) const {
	(void)p_body;
	(void)p_vertex_index;
	return Vector3();
}

void PhysicsServer::soft_body_set_ray_pickable(RID p_body, bool p_enable) {
	(void)p_body;
	(void)p_enable;
}

bool PhysicsServer::soft_body_is_ray_pickable(RID p_body) const {
	(void)p_body;
	return false;
}

void PhysicsServer::soft_body_set_simulation_precision(RID p_body, int p_simulation_precision) {
	(void)p_body;
	(void)p_simulation_precision;
}

int PhysicsServer::soft_body_get_simulation_precision(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_total_mass(RID p_body, real_t p_total_mass) {
	(void)p_body;
	(void)p_total_mass;
}

real_t PhysicsServer::soft_body_get_total_mass(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_linear_stiffness(RID p_body, real_t p_stiffness) {
	(void)p_body;
	(void)p_stiffness;
}

real_t PhysicsServer::soft_body_get_linear_stiffness(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_areaAngular_stiffness(RID p_body, real_t p_stiffness) {
	(void)p_body;
	(void)p_stiffness;
}

real_t PhysicsServer::soft_body_get_areaAngular_stiffness(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_volume_stiffness(RID p_body, real_t p_stiffness) {
	(void)p_body;
	(void)p_stiffness;
}

real_t PhysicsServer::soft_body_get_volume_stiffness(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_pressure_coefficient(RID p_body, real_t p_pressure_coefficient) {
	(void)p_body;
	(void)p_pressure_coefficient;
}

real_t PhysicsServer::soft_body_get_pressure_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_pose_matching_coefficient(RID p_body, real_t p_pose_matching_coefficient) {
	(void)p_body;
	(void)p_pose_matching_coefficient;
}

real_t PhysicsServer::soft_body_get_pose_matching_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_damping_coefficient(RID p_body, real_t p_damping_coefficient) {
	(void)p_body;
	(void)p_damping_coefficient;
}

real_t PhysicsServer::soft_body_get_damping_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_set_drag_coefficient(RID p_body, real_t p_drag_coefficient) {
	(void)p_body;
	(void)p_drag_coefficient;
}

real_t PhysicsServer::soft_body_get_drag_coefficient(RID p_body) {
	(void)p_body;
	return 0;
}

void PhysicsServer::soft_body_move_point(RID p_body, int p_point_index, const Vector3 &p_global_position) {
	(void)p_body;
	(void)p_point_index;
	(void)p_global_position;
}

Vector3 PhysicsServer::soft_body_get_point_global_position(RID p_body, int p_point_index) {
	(void)p_body;
	(void)p_point_index;
	return Vector3();
}

Vector3 PhysicsServer::soft_body_get_point_offset(RID p_body, int p_point_index) const {
	(void)p_body;
	(void)p_point_index;
	return Vector3();
}

void PhysicsServer::soft_body_remove_all_pinned_points(RID p_body) {
	(void)p_body;
}

void PhysicsServer::soft_body_pin_point(RID p_body, int p_point_index, bool p_pin) {
	(void)p_body;
	(void)p_point_index;
	(void)p_pin;
}

bool PhysicsServer::soft_body_is_point_pinned(RID p_body, int p_point_index) {
	(void)p_body;
	(void)p_point_index;
	return false;
}

PhysicsServer::PhysicsServer() {
	ERR_FAIL_COND_AT("servers/physics_server", __LINE__, singleton != nullptr);
	singleton = this;
}

PhysicsServer::~PhysicsServer() {
	// A server refused as second one never took the slot, so it must not clear it.
	if (singleton == this) {
		singleton = nullptr;
	}
}

namespace {

ServerClassTable<PhysicsServer> physics_servers(PhysicsServerManager::setting_property_name, __FILE__, "servers/physics_server");

} // namespace

void PhysicsServerManager::register_server(const String &p_name, CreatePhysicsServerCallback p_creat_callback) {
	physics_servers.register_server(p_name, p_creat_callback);
}

void PhysicsServerManager::set_default_server(const String &p_name, int p_priority) {
	physics_servers.set_default_server(p_name, p_priority);
}

int PhysicsServerManager::find_server_id(const String &p_name) {
	return physics_servers.find_server_id(p_name);
}

int PhysicsServerManager::get_servers_count() {
	return physics_servers.get_servers_count();
}

String PhysicsServerManager::get_server_name(int p_id) {
	return physics_servers.get_server_name(p_id);
}

PhysicsServer *PhysicsServerManager::new_default_server() {
	return physics_servers.new_default_server();
}

PhysicsServer *PhysicsServerManager::new_server(const String &p_name) {
	return physics_servers.new_server(p_name);
}

void PhysicsServerManager::cleanup() {
	physics_servers.cleanup();
}
