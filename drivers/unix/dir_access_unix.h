#ifndef ZARVO_DIR_ACCESS_UNIX_H
#define ZARVO_DIR_ACCESS_UNIX_H

#include <dirent.h>

#include "core/os/dir_access.h"
#include "core/vector.h"

// Directories of this platform. Every object keeps its own current directory as an
// absolute path of the operating system and resolves paths against it as text; the
// process's working directory is never changed, so objects on different threads do not
// disturb each other or relative file opens.
class DirAccessUnix : public DirAccess {
	DIR *dir_stream = nullptr;
	String current_dir;
	bool _cisdir = false;
	bool _cishidden = false;
	bool _cislink = false;

	// The home directory and the desktop's bookmarked folders, sorted, built afresh on
	// each call.
	static Vector<String> _get_drives();
	// Whether p_path is p_root itself or lies below it.
	static bool _is_inside(const String &p_path, const String &p_root);
	// Bytes of a system path: UTF-8, or one character per byte when they are not UTF-8.
	static String _decode_path(const char *p_bytes);

public:
	virtual Error list_dir_begin() override;
	virtual String get_next() override;
	virtual bool current_is_dir() const override;
	virtual bool current_is_hidden() const override;
	virtual void list_dir_end() override;

	virtual int get_drive_count() override;
	virtual String get_drive(int p_drive) override;

	virtual Error change_dir(String p_dir) override;
	virtual String get_current_dir() override;
	virtual Error make_dir(String p_dir) override;

	virtual bool file_exists(String p_file) override;
	virtual bool dir_exists(String p_dir) override;
	virtual uint64_t get_space_left() override;

	virtual Error rename(String p_path, String p_new_path) override;
	virtual Error remove(String p_path) override;

	virtual String get_filesystem_type() const override;

	DirAccessUnix();
	virtual ~DirAccessUnix() override;

	virtual bool current_is_link() const override;

	virtual String normalize_unicode_name(const char *p_name) const;
	virtual bool is_hidden(const String &p_name);
	virtual uint64_t get_modified_time(String p_file);
};

#endif // ZARVO_DIR_ACCESS_UNIX_H
