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
