#include "servers/physics_2d_server.h"

#include "core/class_db.h"
#include "core/project_settings.h"
#include "servers/server_class_table.h"

Object *Physics2DDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
	const ObjectID id = get_contact_collider_id(p_contact_idx);
	return id ? ObjectDB::get_instance(id) : nullptr;
}

void Physics2DDirectBodyState::integrate_forces() {
	const real_t step = get_step();
	Vector2 lv = get_linear_velocity();
	lv += get_total_gravity() * step;
	real_t av = get_angular_velocity();

	real_t damp = 1.0f - step * get_total_linear_damp();
	if (damp < 0) {
		damp = 0;
	}
	lv *= damp;

	damp = 1.0f - step * get_total_angular_damp();
	if (damp < 0) {
		damp = 0;
	}
	av *= damp;

	set_linear_velocity(lv);
	set_angular_velocity(av);
}

Physics2DServer *Physics2DServer::singleton = nullptr;

bool Physics2DServer::body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
		float p_margin, const Ref<Physics2DTestMotionResult> &p_result) {
	MotionResult *result = p_result.is_valid() ? p_result->get_result_ptr() : nullptr;
	return body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, p_margin, result, true);
}

void Physics2DServer::register_methods() {
	ClassDB::bind_method("set_active", &Physics2DServer::set_active);
	ClassDB::bind_method("get_process_info", &Physics2DServer::get_process_info);
	const StringName server = static_string_name(get_class_static());
	const StringName process_info = static_string_name("ProcessInfo");
	ClassDB::bind_integer_constant(server, process_info, static_string_name("INFO_ACTIVE_OBJECTS"), INFO_ACTIVE_OBJECTS);
	ClassDB::bind_integer_constant(server, process_info, static_string_name("INFO_COLLISION_PAIRS"), INFO_COLLISION_PAIRS);
	ClassDB::bind_integer_constant(server, process_info, static_string_name("INFO_ISLAND_COUNT"), INFO_ISLAND_COUNT);
}

// The newest server takes the slot: a wrapper is built after the server it wraps and
// must be the one the engine calls.
Physics2DServer::Physics2DServer() {
	singleton = this;
}

Physics2DServer::~Physics2DServer() {
	// A wrapped server dies while its wrapper still holds the slot.
	if (singleton == this) {
		singleton = nullptr;
	}
}

namespace {

ServerClassTable<Physics2DServer> physics_2d_servers(Physics2DServerManager::setting_property_name, __FILE__, "servers/physics_2d_server");

} // namespace

void Physics2DServerManager::register_server(const String &p_name, CreatePhysics2DServerCallback p_creat_callback) {
	physics_2d_servers.register_server(p_name, p_creat_callback);
}

void Physics2DServerManager::set_default_server(const String &p_name, int p_priority) {
	physics_2d_servers.set_default_server(p_name, p_priority);
}

int Physics2DServerManager::find_server_id(const String &p_name) {
	return physics_2d_servers.find_server_id(p_name);
}

int Physics2DServerManager::get_servers_count() {
	return physics_2d_servers.get_servers_count();
}

String Physics2DServerManager::get_server_name(int p_id) {
	return physics_2d_servers.get_server_name(p_id);
}

Physics2DServer *Physics2DServerManager::new_default_server() {
	return physics_2d_servers.new_default_server();
}

Physics2DServer *Physics2DServerManager::new_server(const String &p_name) {
	return physics_2d_servers.new_server(p_name);
}

void Physics2DServerManager::cleanup() {
	physics_2d_servers.cleanup();
}
