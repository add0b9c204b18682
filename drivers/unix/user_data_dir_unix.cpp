#include "drivers/unix/user_data_dir_unix.h"

#include "core/os/dir_access.h"
#include "core/os/os.h"

String UserDataDirUnix::get_user_data_dir(const Names &p_names, const String &p_resource_dir, const String &p_data_home,
		const String &p_engine_dir_name) {
	const OS *os = OS::get_singleton();
	String appname = os->make_safe_dir_name(p_names.app_name);
	if (appname.empty()) {
		return p_resource_dir;
	}

	if (p_names.use_custom_dir) {
		String custom_dir = os->make_safe_dir_name(p_names.custom_dir_name, true);
		if (custom_dir.empty()) {
			custom_dir = appname;
		}
		return p_data_home.plus_file(custom_dir);
	}
	return p_data_home.plus_file(p_engine_dir_name).plus_file("app_userdata").plus_file(appname);
}

Error UserDataDirUnix::ensure_user_data_dir(const String &p_dir) {
	DirAccess *da = DirAccess::open(p_dir);
	if (da) {
		free_object(da);
		return OK;
	}

	Error err = ERR_UNAVAILABLE;
	da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
	if (da) {
		err = da->make_dir_recursive(p_dir);
		free_object(da);
	}
	if (err != OK) {
		// Reported where setup asks for the directory, as the platform object does.
		report_error("ensure_user_data_dir", "core/os/os", 439, "Condition \"err != OK\" is true.");
	}
	return err;
}
