#ifndef ZARVO_DIR_ACCESS_H
#define ZARVO_DIR_ACCESS_H

#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/ustring.h"

// The abstract directory of the engine. A back end lists, changes, creates, renames and
// removes; the base writes once what can be built on top of that: opening a directory by
// path, the current drive, whole directory chains, recursive erasing and file copies.
class DirAccess {
public:
	enum AccessType : int {
		ACCESS_RESOURCES, // "res://"
		ACCESS_USERDATA, // "user://"
		ACCESS_FILESYSTEM, // anything else
		ACCESS_MAX
	};

	typedef DirAccess *(*CreateFunc)();

private:
	AccessType _access_type = ACCESS_FILESYSTEM;
	static CreateFunc create_func[ACCESS_MAX];

	template <class T>
	static DirAccess *_create_builtin() {
		return new_object<T>();
	}

protected:
	// The directory that this object's root scheme stands for ("res://" the resource
	// directory, "user://" the user data directory), and the scheme text itself. Both
	// are empty for the file system.
	String _get_root_path() const;
	String _get_root_string() const;

public:
	virtual Error list_dir_begin() = 0;
	// The next entry name, or "" at the end of the listing.
	virtual String get_next() = 0;
	virtual bool current_is_dir() const = 0;
	virtual bool current_is_hidden() const = 0;
	virtual void list_dir_end() = 0;

	virtual int get_drive_count() = 0;
	virtual String get_drive(int p_drive) = 0;
	virtual int get_current_drive();
	virtual bool drive_letters_are_shortcuts() { return false; }

	virtual Error change_dir(String p_dir) = 0;
	virtual String get_current_dir() = 0;
	virtual String get_current_dir_without_drive() { return get_current_dir(); }
	virtual Error make_dir(String p_dir) = 0;
	// Creates the directory and every missing parent; existing ones are passed over.
	virtual Error make_dir_recursive(String p_dir);
	// Removes everything below the current directory, which itself stays. Symbolic links
	// are removed as entries, never followed.
	virtual Error erase_contents_recursive();

	virtual bool file_exists(String p_file) = 0;
	virtual bool dir_exists(String p_dir) = 0;
	virtual uint64_t get_space_left() = 0;

	// Copies a file. On failure nothing is left at the destination: a partial copy is
	// removed.
	virtual Error copy(String p_from, String p_to, int p_chmod_flags = -1);
	virtual Error rename(String p_from, String p_to) = 0;
	virtual Error remove(String p_name) = 0;

	virtual String get_filesystem_type() const = 0;

	virtual ~DirAccess() {}

	// Whether the entry last returned by get_next is a symbolic link. Back ends without
	// links answer false.
	virtual bool current_is_link() const { return false; }

	void set_access_type(AccessType p_access) { _access_type = p_access; }
	AccessType get_access_type() const { return _access_type; }

	// Turns a "res://" or "user://" path into a path of the operating system, by this
	// object's access type; only the prefix is replaced. A path whose ".." pieces climb
	// above its root is refused: the result is then empty, after a report.
	String fix_path(String p_path) const;

	// ---- Factory ----

	static DirAccess *create(AccessType p_access);
	static DirAccess *create_for_path(const String &p_path);
	// A directory object for the path's kind, already in that directory; null, with the
	// error in r_error when given, when it cannot be entered. The caller owns it.
	static DirAccess *open(const String &p_path, Error *r_error = nullptr);

	static CreateFunc get_create_func(AccessType p_access);
	static void set_create_func(AccessType p_access, CreateFunc p_func);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	DirAccess() {}
	DirAccess(const DirAccess &) = delete;
	DirAccess &operator=(const DirAccess &) = delete;
};

#endif // ZARVO_DIR_ACCESS_H
