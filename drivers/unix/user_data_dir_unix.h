#ifndef ZARVO_USER_DATA_DIR_UNIX_H
#define ZARVO_USER_DATA_DIR_UNIX_H

#include "core/ustring.h"

// Where "user://" lives on this platform, and making sure it is there. The platform
// object reads the project's naming settings and passes them in, so that this stays a
// plain computation over text and the file system.
class UserDataDirUnix {
public:
	// The project's naming settings as setup has them.
	struct Names {
		String app_name; // "application/config/name"
		bool use_custom_dir = false; // "application/config/use_custom_user_dir" holds a non-zero value
		String custom_dir_name; // "application/config/custom_user_dir_name"
	};

	// An unnamed project keeps its user data in its resource directory. Otherwise the
	// directory is <data home>/<engine dir>/app_userdata/<name>, or <data home>/<custom
	// name> when a custom directory is asked for (the name when the custom name is empty).
	// Names are made safe for the file system first; a custom name may hold separators but
	// never "..".
	static String get_user_data_dir(const Names &p_names, const String &p_resource_dir, const String &p_data_home,
			const String &p_engine_dir_name);

	// Creates the directory with every missing parent when it cannot be entered. A
	// failure is reported once; setup goes on either way.
	static Error ensure_user_data_dir(const String &p_dir);
};

#endif // ZARVO_USER_DATA_DIR_UNIX_H
