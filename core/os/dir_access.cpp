/*
 * Picks a back end for a path, turns engine paths into operating system paths, and builds chain
 * creation, recursive erasing and copying on top. Back ends register a creation function per
 * access type; until then create returns null for that type. The access type set on an object
 * decides its root, which fix_path puts in place of the scheme. Erasing works through the object's
 * own current directory, while copying goes through FileAccess and leaves that directory alone.
 */
#include "core/os/dir_access.h"

#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/project_settings.h"

DirAccess::CreateFunc DirAccess::create_func[ACCESS_MAX] = { nullptr, nullptr, nullptr };

// ---- Factory ----

DirAccess *DirAccess::create(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	if (!create_func[p_access]) {
		return nullptr;
	}
	DirAccess *da = create_func[p_access]();
	// The creation function takes no argument, so the type has to be set here; without it fix_path
	// could not tell which root applies to the object.
	da->set_access_type(p_access);
	return da;
}

DirAccess *DirAccess::create_for_path(const String &p_path) {
	if (p_path.begins_with("res://")) {
		return create(ACCESS_RESOURCES);
	} else if (p_path.begins_with("user://")) {
		return create(ACCESS_USERDATA);
	}
	return create(ACCESS_FILESYSTEM);
}

DirAccess *DirAccess::open(const String &p_path, Error *r_error) {
	DirAccess *da = create_for_path(p_path);
	ERR_FAIL_COND_V(!da, nullptr);

	Error err = da->change_dir(p_path);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		free_object(da);
		return nullptr;
	}
	return da;
}

DirAccess::CreateFunc DirAccess::get_create_func(AccessType p_access) {
	ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
	return create_func[p_access];
}

void DirAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
	ERR_FAIL_INDEX(p_access, ACCESS_MAX);
	create_func[p_access] = p_func;
}

// ---- Paths ----

String DirAccess::_get_root_path() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return ProjectSettings::get_singleton() ? ProjectSettings::get_singleton()->get_resource_path() : String();
		case ACCESS_USERDATA:
			return OS::get_singleton()->get_user_data_dir();
		default:
			return "";
	}
}

String DirAccess::_get_root_string() const {
	switch (_access_type) {
		case ACCESS_RESOURCES:
			return "res://";
		case ACCESS_USERDATA:
			return "user://";
		default:
			return "";
	}
}

String DirAccess::fix_path(String p_path) const {
	switch (_access_type) {
		case ACCESS_RESOURCES: {
			if (ProjectSettings::get_singleton() && p_path.begins_with("res://")) {
				return FileAccess::fix_root_path(p_path, 6, ProjectSettings::get_singleton()->get_resource_path());
			}
		} break;
		case ACCESS_USERDATA: {
			if (p_path.begins_with("user://")) {
				return FileAccess::fix_root_path(p_path, 7, OS::get_singleton()->get_user_data_dir());
			}
		} break;
		default: {
		} break;
	}
	return p_path;
}

// ---- Operations built on the back end ----

int DirAccess::get_current_drive() {
	// Both sides are lowered so that "C:" matches "c:". The first drive that prefixes the path
	// wins, and 0 is also the answer when none does.
	String path = get_current_dir().to_lower();
	for (int i = 0; i < get_drive_count(); i++) {
		String d = get_drive(i).to_lower();
		if (path.begins_with(d)) {
			return i;
		}
	}
	return 0;
}

Error DirAccess::make_dir_recursive(String p_dir) {
	if (p_dir.length() < 1) {
		return OK;
	}

	String full_dir;
	if (p_dir.is_rel_path()) {
		full_dir = get_current_dir().plus_file(p_dir);
	} else {
		full_dir = p_dir;
	}
	full_dir = full_dir.replace("\\", "/");

	String base;
	if (full_dir.begins_with("res://")) {
		base = "res://";
	} else if (full_dir.begins_with("user://")) {
		base = "user://";
	} else if (full_dir.begins_with("/")) {
		base = "/";
	} else if (full_dir.find(":/") != -1) {
		base = full_dir.substr(0, full_dir.find(":/") + 2);
	} else {
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}

	full_dir = full_dir.replace_once(base, "").simplify_path();
	Vector<String> subdirs = full_dir.split("/");

	String curpath = base;
	// Each round goes one level deeper, for "C:/a/b" first "C:/a", then "C:/a/b". A failure stops
	// the chain, and the levels already made stay.
	for (int i = 0; i < subdirs.size(); i++) {
		curpath = curpath.plus_file(subdirs[i]);
		Error err = make_dir(curpath);
		if (err != OK && err != ERR_ALREADY_EXISTS) {
			ERR_FAIL_V(err);
		}
	}
	return OK;
}

// Subdirectories go first, then files. The first error ends the work, and what was removed before
// it stays removed.
Error DirAccess::erase_contents_recursive() {
	// Both lists are taken before anything is removed, so removing does not disturb the
	// listing.
	Vector<String> dirs;
	Vector<String> files;

	list_dir_begin();
	String n = get_next();
	while (n != String()) {
		if (n != "." && n != "..") {
			// A link is removed as an entry: following it would erase what it points to,
			// which may lie anywhere.
			if (current_is_dir() && !current_is_link()) {
				dirs.push_back(n);
			} else {
				files.push_back(n);
			}
		}
		n = get_next();
	}
	list_dir_end();

	for (int i = 0; i < dirs.size(); i++) {
		const String &name = dirs[i];
		Error err = change_dir(name);
		if (err != OK) {
			return err;
		}
		// This call starts a new listing on the same object, which is why the one above has to be
		// closed by now.
		err = erase_contents_recursive();
		if (err != OK) {
			// Climbs back at each level so that the caller finds the object where it started; the
			// first error is returned, whatever this step gives.
			change_dir("..");
			return err;
		}
		err = change_dir("..");
		if (err != OK) {
			return err;
		}
		err = remove(get_current_dir().plus_file(name));
		if (err != OK) {
			return err;
		}
	}

	for (int i = 0; i < files.size(); i++) {
		Error err = remove(get_current_dir().plus_file(files[i]));
		if (err != OK) {
			return err;
		}
	}

	return OK;
}

Error DirAccess::copy(String p_from, String p_to, int p_chmod_flags) {
	// Opening the destination for writing would truncate the source before it is read.
	ERR_FAIL_COND_V_MSG(p_from.simplify_path() == p_to.simplify_path(), ERR_INVALID_PARAMETER,
			"Source and destination are the same file: " + p_from);
	Error err;
	FileAccess *fsrc = FileAccess::open(p_from, FileAccess::READ, &err);
	if (!fsrc) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Failed to open " + p_from);
		return err;
	}

	FileAccess *fdst = FileAccess::open(p_to, FileAccess::WRITE, &err);
	if (!fdst) {
		free_object(fsrc);
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Failed to open " + p_to);
		return err;
	}

	fsrc->seek_end(0);
	uint64_t size = fsrc->get_position();
	fsrc->seek(0);
	err = OK;

	// Block by block, with the error checks of both files before each block.
	static const uint64_t CHUNK = 65536;
	uint8_t buf[CHUNK];
	uint64_t copied = 0;
	while (copied < size) {
		if (fsrc->get_error() != OK) {
			err = fsrc->get_error();
			break;
		}
		if (fdst->get_error() != OK) {
			err = fdst->get_error();
			break;
		}
		// A source of 150000 bytes goes as blocks of 65536, 65536 and 18928.
		uint64_t want = MIN(CHUNK, size - copied);
		uint64_t got = fsrc->get_buffer(buf, want);
		if (got != want) {
			// The source ended or failed early: the copy would be short.
			err = fsrc->get_error() != OK ? fsrc->get_error() : ERR_FILE_CANT_READ;
			break;
		}
		fdst->store_buffer(buf, got);
		copied += got;
	}
	// The loop checks before each block, so an error from the last write would show only here.
	if (err == OK && fdst->get_error() != OK) {
		err = fdst->get_error();
	}

	if (err == OK && p_chmod_flags != -1) {
		fdst->close();
		err = FileAccess::set_unix_permissions(p_to, p_chmod_flags);
		// A platform without permissions still copied the file.
		if (err == ERR_UNAVAILABLE) {
			err = OK;
		}
	}

	if (err != OK && fdst->is_open()) {
		// Never leave a truncated copy behind as if it were the file.
		fdst->close_discarding();
	}

	free_object(fsrc);
	free_object(fdst);
	return err;
}
