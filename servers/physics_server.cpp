#include "servers/physics_server.h"

#include "core/project_settings.h"

PhysicsServer *PhysicsServer::singleton = nullptr;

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

Vector<PhysicsServerManager::ClassInfo> PhysicsServerManager::physics_servers;
int PhysicsServerManager::default_server_id = -1;
int PhysicsServerManager::default_server_priority = -1;

// Offers "DEFAULT" and every registered name, the last registered first.
void PhysicsServerManager::on_servers_changed() {
	String hint = "DEFAULT";
	for (int i = get_servers_count() - 1; i >= 0; i--) {
		hint += "," + physics_servers[i].name;
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		settings->set_custom_property_info(setting_property_name,
				PropertyInfo(Variant::STRING, setting_property_name, PROPERTY_HINT_ENUM, hint));
	}
}

void PhysicsServerManager::register_server(const String &p_name, CreatePhysicsServerCallback p_creat_callback) {
	ERR_FAIL_NULL(p_creat_callback);
	ERR_FAIL_COND(find_server_id(p_name) != -1);
	ClassInfo info;
	info.name = p_name;
	info.create_callback = p_creat_callback;
	if (physics_servers.push_back(info)) {
		ERR_PRINT("Out of memory registering a physics server.");
		return;
	}
	on_servers_changed();
}

void PhysicsServerManager::set_default_server(const String &p_name, int p_priority) {
	const int id = find_server_id(p_name);
	ERR_FAIL_COND(id == -1);
	if (default_server_priority < p_priority) {
		default_server_id = id;
		default_server_priority = p_priority;
	}
}

int PhysicsServerManager::find_server_id(const String &p_name) {
	for (int i = physics_servers.size() - 1; i >= 0; i--) {
		if (p_name == physics_servers[i].name) {
			return i;
		}
	}
	return -1;
}

int PhysicsServerManager::get_servers_count() {
	return physics_servers.size();
}

String PhysicsServerManager::get_server_name(int p_id) {
	ERR_FAIL_INDEX_V(p_id, get_servers_count(), "");
	return physics_servers[p_id].name;
}

PhysicsServer *PhysicsServerManager::new_default_server() {
	ERR_FAIL_COND_V_AT("servers/physics_server", __LINE__, default_server_id == -1, nullptr);
	return physics_servers[default_server_id].create_callback();
}

PhysicsServer *PhysicsServerManager::new_server(const String &p_name) {
	const int id = find_server_id(p_name);
	if (id == -1) {
		return nullptr;
	}
	return physics_servers[id].create_callback();
}

void PhysicsServerManager::cleanup() {
	physics_servers.clear();
	default_server_id = -1;
	default_server_priority = -1;
}
