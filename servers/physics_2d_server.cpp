#include "servers/physics_2d_server.h"

#include "core/project_settings.h"

Physics2DServer *Physics2DServer::singleton = nullptr;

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

Vector<Physics2DServerManager::ClassInfo> Physics2DServerManager::physics_2d_servers;
int Physics2DServerManager::default_server_id = -1;
int Physics2DServerManager::default_server_priority = -1;

// Offers "DEFAULT" and every registered name, the last registered first.
void Physics2DServerManager::on_servers_changed() {
	String hint = "DEFAULT";
	for (int i = get_servers_count() - 1; i >= 0; i--) {
		hint += "," + physics_2d_servers[i].name;
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		settings->set_custom_property_info(setting_property_name,
				PropertyInfo(Variant::STRING, setting_property_name, PROPERTY_HINT_ENUM, hint));
	}
}

void Physics2DServerManager::register_server(const String &p_name, CreatePhysics2DServerCallback p_creat_callback) {
	ERR_FAIL_NULL(p_creat_callback);
	ERR_FAIL_COND(find_server_id(p_name) != -1);
	ClassInfo info;
	info.name = p_name;
	info.create_callback = p_creat_callback;
	if (physics_2d_servers.push_back(info)) {
		ERR_PRINT("Out of memory registering a physics server.");
		return;
	}
	on_servers_changed();
}

void Physics2DServerManager::set_default_server(const String &p_name, int p_priority) {
	const int id = find_server_id(p_name);
	ERR_FAIL_COND(id == -1);
	if (default_server_priority < p_priority) {
		default_server_id = id;
		default_server_priority = p_priority;
	}
}

int Physics2DServerManager::find_server_id(const String &p_name) {
	for (int i = physics_2d_servers.size() - 1; i >= 0; i--) {
		if (p_name == physics_2d_servers[i].name) {
			return i;
		}
	}
	return -1;
}

int Physics2DServerManager::get_servers_count() {
	return physics_2d_servers.size();
}

String Physics2DServerManager::get_server_name(int p_id) {
	ERR_FAIL_INDEX_V(p_id, get_servers_count(), "");
	return physics_2d_servers[p_id].name;
}

Physics2DServer *Physics2DServerManager::new_default_server() {
	ERR_FAIL_COND_V_AT("servers/physics_2d_server", __LINE__, default_server_id == -1, nullptr);
	return physics_2d_servers[default_server_id].create_callback();
}

Physics2DServer *Physics2DServerManager::new_server(const String &p_name) {
	const int id = find_server_id(p_name);
	if (id == -1) {
		return nullptr;
	}
	return physics_2d_servers[id].create_callback();
}

void Physics2DServerManager::cleanup() {
	physics_2d_servers.clear();
	default_server_id = -1;
	default_server_priority = -1;
}
