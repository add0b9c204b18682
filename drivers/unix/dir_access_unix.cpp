#include "drivers/unix/dir_access_unix.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

String DirAccessUnix::_decode_path(const char *p_bytes) {
	String s;
	if (!s.parse_utf8(p_bytes)) {
		return s;
	}
	// Not UTF-8: one character per byte keeps the name usable for display.
	for (const unsigned char *c = reinterpret_cast<const unsigned char *>(p_bytes); *c; c++) {
		s += CharType(*c);
	}
	return s;
}

bool DirAccessUnix::_is_inside(const String &p_path, const String &p_root) {
	String root = p_root.simplify_path();
	if (p_path == root) {
		return true;
	}
	if (root.ends_with("/")) {
		return p_path.begins_with(root);
	}
	return p_path.begins_with(root + "/");
}

// ---- Listing ----

Error DirAccessUnix::list_dir_begin() {
	list_dir_end();

	dir_stream = opendir(current_dir.utf8().get_data());
	if (!dir_stream) {
		return ERR_CANT_OPEN;
	}
	return OK;
}

String DirAccessUnix::get_next() {
	if (!dir_stream) {
		return "";
	}

	dirent *entry = readdir(dir_stream);
	if (entry == nullptr) {
		list_dir_end();
		return "";
	}

	String fname = normalize_unicode_name(entry->d_name);

	if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
		_cisdir = (entry->d_type == DT_DIR);
		_cislink = false;
	} else {
		// The listing does not tell, or the entry is a link: ask for the status of what
		// the entry leads to, and separately whether it is a link itself.
		String f = current_dir.plus_file(fname);
		ByteString fu = f.utf8();
		struct stat st;
		_cisdir = stat(fu.get_data(), &st) == 0 && S_ISDIR(st.st_mode);
		struct stat lst;
		_cislink = entry->d_type == DT_LNK || (lstat(fu.get_data(), &lst) == 0 && S_ISLNK(lst.st_mode));
	}

	_cishidden = is_hidden(fname);

	return fname;
}

bool DirAccessUnix::current_is_dir() const {
	return _cisdir;
}

bool DirAccessUnix::current_is_hidden() const {
	return _cishidden;
}

bool DirAccessUnix::current_is_link() const {
	return _cislink;
}

void DirAccessUnix::list_dir_end() {
	if (dir_stream) {
		closedir(dir_stream);
	}
	dir_stream = nullptr;
	_cisdir = false;
}

// ---- Drives ----

Vector<String> DirAccessUnix::_get_drives() {
	Vector<String> list;

	const char *home = getenv("HOME");
	if (home) {
		String h;
		for (const unsigned char *c = reinterpret_cast<const unsigned char *>(home); *c; c++) {
			h += CharType(*c);
		}
		if (!list.has(h)) {
			list.push_back(h);
		}

		String bookmarks = _decode_path(home) + "/.config/gtk-3.0/bookmarks";
		FILE *fd = fopen(bookmarks.utf8().get_data(), "r");
		if (fd) {
			char string[1024];
			while (fgets(string, 1024, fd)) {
				String line = _decode_path(string);
				if (!line.begins_with("file://")) {
					continue;
				}
				String fpath = line.substr(7, line.length() - 7).strip_edges();
				// A bookmark may carry a label after the path.
				int space = -1;
				for (int i = 0; i < fpath.length(); i++) {
					if (fpath[i] <= ' ') {
						space = i;
						break;
					}
				}
				if (space != -1) {
					fpath = fpath.substr(0, space);
				}
				fpath = fpath.http_unescape();
				if (!fpath.empty() && !list.has(fpath)) {
					list.push_back(fpath);
				}
			}
			fclose(fd);
		}
	}

	list.sort();
	return list;
}

int DirAccessUnix::get_drive_count() {
	return _get_drives().size();
}

String DirAccessUnix::get_drive(int p_drive) {
	Vector<String> list = _get_drives();
	ERR_FAIL_INDEX_V(p_drive, list.size(), "");
	return list[p_drive];
}

// ---- Current directory ----

Error DirAccessUnix::change_dir(String p_dir) {
	String fixed = fix_path(p_dir);
	if (fixed.empty() && !p_dir.empty()) {
		return ERR_INVALID_PARAMETER; // Refused by fix_path, which reported it.
	}

	// Resolved as text: ".." and "." pieces of relative and absolute paths alike, so that
	// a path cannot pass the root test below by naming the root and then climbing.
	String target = fixed.is_rel_path() ? current_dir.plus_file(fixed) : fixed;
	target = target.simplify_path();

	ByteString target_utf8 = target.utf8();
	struct stat st;
	if (stat(target_utf8.get_data(), &st) != 0 || !S_ISDIR(st.st_mode) || access(target_utf8.get_data(), X_OK) != 0) {
		return ERR_INVALID_PARAMETER;
	}

	// An object rooted in the project or user directory stays inside it, links included:
	// the resolved path must lie inside the root (or inside the root resolved), so a link
	// inside the root that leads out of it is refused like a path that climbs out.
	String root = _get_root_path();
	if (!root.empty()) {
		bool inside = false;
		char real_target[PATH_MAX];
		char real_root[PATH_MAX];
		if (realpath(target_utf8.get_data(), real_target)) {
			String resolved = _decode_path(real_target);
			inside = _is_inside(resolved, root);
			if (!inside && realpath(root.utf8().get_data(), real_root)) {
				inside = _is_inside(resolved, _decode_path(real_root));
			}
		}
		if (!inside) {
			target = current_dir;
		}
	}

	current_dir = target;
	return OK;
}

String DirAccessUnix::get_current_dir() {
	String base = _get_root_path();
	if (base != "") {
		// The directory as change_dir stores it: simplified, without a trailing slash.
		String root = base.simplify_path();
		String bd = _is_inside(current_dir, root) ? current_dir.substr(root.length()) : current_dir.replace_once(base, "");
		if (bd.begins_with("/")) {
			return _get_root_string() + bd.substr(1, bd.length() - 1);
		} else {
			return _get_root_string() + bd;
		}
	}
	return current_dir;
}

// ---- Entries ----

Error DirAccessUnix::make_dir(String p_dir) {
	if (p_dir.is_rel_path()) {
		p_dir = get_current_dir().plus_file(p_dir);
	}
	String fixed = fix_path(p_dir);
	if (fixed.empty()) {
		return ERR_FILE_BAD_PATH;
	}

	if (mkdir(fixed.utf8().get_data(), S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) == 0) {
		return OK;
	}
	if (errno == EEXIST) {
		return ERR_ALREADY_EXISTS;
	}
	return ERR_CANT_CREATE;
}

bool DirAccessUnix::file_exists(String p_file) {
	if (p_file.is_rel_path()) {
		p_file = current_dir.plus_file(p_file);
	}
	p_file = fix_path(p_file);

	struct stat flags;
	bool success = stat(p_file.utf8().get_data(), &flags) == 0;
	return success && !S_ISDIR(flags.st_mode);
}

bool DirAccessUnix::dir_exists(String p_dir) {
	if (p_dir.is_rel_path()) {
		p_dir = get_current_dir().plus_file(p_dir);
	}
	p_dir = fix_path(p_dir);

	struct stat flags;
	bool success = stat(p_dir.utf8().get_data(), &flags) == 0;
	return success && S_ISDIR(flags.st_mode);
}

uint64_t DirAccessUnix::get_space_left() {
	struct statvfs vfs;
	if (statvfs(current_dir.utf8().get_data(), &vfs) != 0) {
		return 0;
	}
	// The blocks an ordinary process may use, as df's "Avail": those kept for the
	// superuser are not space left to a game.
	return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

Error DirAccessUnix::rename(String p_path, String p_new_path) {
	if (p_path.is_rel_path()) {
		p_path = get_current_dir().plus_file(p_path);
	}
	p_path = fix_path(p_path);

	if (p_new_path.is_rel_path()) {
		p_new_path = get_current_dir().plus_file(p_new_path);
	}
	p_new_path = fix_path(p_new_path);

	if (p_path.empty() || p_new_path.empty()) {
		return FAILED;
	}
	return ::rename(p_path.utf8().get_data(), p_new_path.utf8().get_data()) == 0 ? OK : FAILED;
}

Error DirAccessUnix::remove(String p_path) {
	if (p_path.is_rel_path()) {
		p_path = get_current_dir().plus_file(p_path);
	}
	p_path = fix_path(p_path);
	if (p_path.empty()) {
		return FAILED;
	}

	// The entry itself: a link is unlinked, never the directory it leads to.
	ByteString path_utf8 = p_path.utf8();
	struct stat flags;
	if (lstat(path_utf8.get_data(), &flags) != 0) {
		return FAILED;
	}

	int err;
	if (S_ISDIR(flags.st_mode)) {
		err = rmdir(path_utf8.get_data());
	} else {
		err = unlink(path_utf8.get_data());
	}
	return err == 0 ? OK : FAILED;
}

uint64_t DirAccessUnix::get_modified_time(String p_file) {
	if (p_file.is_rel_path()) {
		p_file = current_dir.plus_file(p_file);
	}
	p_file = fix_path(p_file);

	struct stat flags;
	if (stat(p_file.utf8().get_data(), &flags) != 0) {
		ERR_FAIL_V(0);
	}
	return uint64_t(flags.st_mtime);
}

String DirAccessUnix::get_filesystem_type() const {
	return "";
}

String DirAccessUnix::normalize_unicode_name(const char *p_name) const {
	// A name that is not UTF-8 is still returned, one character per byte: an empty name
	// would end the listing early.
	return _decode_path(p_name);
}

bool DirAccessUnix::is_hidden(const String &p_name) {
	return p_name != "." && p_name != ".." && p_name.begins_with(".");
}

// ---- Life ----

DirAccessUnix::DirAccessUnix() {
	char real_current_dir_name[2048];
	ERR_FAIL_COND(getcwd(real_current_dir_name, 2048) == nullptr);
	current_dir = _decode_path(real_current_dir_name);
	change_dir(current_dir);
}

DirAccessUnix::~DirAccessUnix() {
	list_dir_end();
}
