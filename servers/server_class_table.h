#ifndef ZARVO_SERVER_CLASS_TABLE_H
#define ZARVO_SERVER_CLASS_TABLE_H

// The named implementations of one server interface, with the default chosen by
// priority; the 2D and 3D physics managers each keep one. Only their sources include
// this. Reports name the manager's source file, where its callers look for them.

#include "core/error_macros.h"
#include "core/project_settings.h"
#include "core/ustring.h"
#include "core/vector.h"

template <class T>
class ServerClassTable {
public:
	typedef T *(*CreateCallback)();

private:
	struct ClassInfo {
		String name;
		CreateCallback create_callback = nullptr;
	};

	Vector<ClassInfo> servers;
	int default_server_id = -1;
	int default_server_priority = -1;

	const char *setting_property_name;
	// The manager's source file, and the name its missing-default report is known by.
	const char *source_file;
	const char *report_file;

	// Offers "DEFAULT" and every registered name, the last registered first.
	void on_servers_changed() {
		String hint = "DEFAULT";
		for (int i = get_servers_count() - 1; i >= 0; i--) {
			hint += "," + servers[i].name;
		}
		ProjectSettings *settings = ProjectSettings::get_singleton();
		if (settings) {
			settings->set_custom_property_info(setting_property_name,
					PropertyInfo(Variant::STRING, setting_property_name, PROPERTY_HINT_ENUM, hint));
		}
	}

public:
	ServerClassTable(const char *p_setting_property_name, const char *p_source_file, const char *p_report_file) :
			setting_property_name(p_setting_property_name),
			source_file(p_source_file),
			report_file(p_report_file) {}

	void register_server(const String &p_name, CreateCallback p_creat_callback) {
		if (unlikely(!p_creat_callback)) {
			report_error(FUNCTION_STR, source_file, __LINE__, "Parameter \"p_creat_callback\" is null.");
			return;
		}
		ERR_FAIL_COND_AT(source_file, __LINE__, find_server_id(p_name) != -1);
		ClassInfo info;
		info.name = p_name;
		info.create_callback = p_creat_callback;
		if (servers.push_back(info)) {
			report_error(FUNCTION_STR, source_file, __LINE__, "Out of memory registering a physics server.");
			return;
		}
		on_servers_changed();
	}

	void set_default_server(const String &p_name, int p_priority) {
		const int id = find_server_id(p_name);
		ERR_FAIL_COND_AT(source_file, __LINE__, id == -1);
		if (default_server_priority < p_priority) {
			default_server_id = id;
			default_server_priority = p_priority;
		}
	}

	int find_server_id(const String &p_name) const {
		for (int i = servers.size() - 1; i >= 0; i--) {
			if (p_name == servers[i].name) {
				return i;
			}
		}
		return -1;
	}

	int get_servers_count() const {
		return servers.size();
	}

	String get_server_name(int p_id) const {
		ERR_FAIL_INDEX_V_AT(source_file, __LINE__, p_id, get_servers_count(), "");
		return servers[p_id].name;
	}

	T *new_default_server() const {
		ERR_FAIL_COND_V_AT(report_file, __LINE__, default_server_id == -1, nullptr);
		return servers[default_server_id].create_callback();
	}

	T *new_server(const String &p_name) const {
		const int id = find_server_id(p_name);
		if (id == -1) {
			return nullptr;
		}
		return servers[id].create_callback();
	}

	void cleanup() {
		servers.clear();
		default_server_id = -1;
		default_server_priority = -1;
	}
};

#endif // ZARVO_SERVER_CLASS_TABLE_H
