#ifndef ZARVO_FILE_ACCESS_H
#define ZARVO_FILE_ACCESS_H

#include "core/os/memory.h"
#include "core/typedefs.h"
#include "core/ustring.h"
#include "core/vector.h"

// The abstract file of the engine. A back end supplies the primitive operations (open,
// close, seek, one byte in, one byte out, errors, existence, permissions, times); the base
// builds every typed, textual and bulk operation on top of them, so that every back end
// reads and writes the same formats. Multi-byte values are little-endian unless the file
// is switched to big-endian with set_endian_swap.
class FileAccess {
public:
	// The kind of path a file object serves, chosen from the path's prefix.
	enum AccessType {
		ACCESS_RESOURCES, // "res://"
		ACCESS_USERDATA, // "user://"
		ACCESS_FILESYSTEM, // anything else
		ACCESS_MAX
	};

	// Open modes are bit flags: 1 read, 2 write, 4 create-and-truncate with reading.
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		WRITE_READ = 7,
	};

	typedef FileAccess *(*CreateFunc)();

private:
	bool endian_swap = false;
	AccessType _access_type = ACCESS_FILESYSTEM;

	static CreateFunc create_func[ACCESS_MAX];
	// Safe saving: a file opened for writing alone is written under a temporary name that
	// replaces the target on close. Off at start.
	static bool backup_save;

	template <class T>
	static FileAccess *_create_builtin() {
		return new_object<T>();
	}

	// Wrappers answer permission queries by asking the file they wrap.
	friend class FileAccessCompressed;

protected:
	// The back end's primitive path queries and its open. The path queries resolve the
	// given path with fix_path and never touch the open stream.
	virtual uint32_t _get_unix_permissions(const String &p_file) = 0;
	virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) = 0;
	virtual Error _open(const String &p_path, int p_mode_flags) = 0;
	virtual uint64_t _get_modified_time(const String &p_file) = 0;

public:
	// get_real reads 64-bit doubles instead of 32-bit floats. Set by readers of formats
	// that store doubles; writing is not affected.
	bool real_is_double = false;

	virtual void set_access_type(AccessType p_access) { _access_type = p_access; }
	AccessType get_access_type() const { return _access_type; }

	// Turns a "res://" or "user://" path into a path of the operating system, by this
	// object's access type. A path whose ".." pieces climb above its root is refused: the
	// result is then empty, after a report.
	String fix_path(const String &p_path) const;

	virtual void close() = 0;
	virtual bool is_open() const = 0;

	virtual String get_path() const { return ""; }
	virtual String get_path_absolute() const { return ""; }

	virtual void seek(uint64_t p_position) = 0;
	virtual void seek_end(int64_t p_position = 0) = 0;
	virtual uint64_t get_position() const = 0;
	virtual uint64_t get_len() const = 0;
	virtual bool eof_reached() const = 0;

	virtual uint8_t get_8() const = 0;
	virtual uint16_t get_16() const;
	virtual uint32_t get_32() const;
	virtual uint64_t get_64() const;
	virtual float get_float() const;
	virtual double get_double() const;
	virtual real_t get_real() const;

	// Reads up to p_length bytes; returns the count read. A null destination with a
	// length above 0 is refused with all bits set in the count.
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const;
	// One line: stops at a line feed or a 0 byte (not kept), drops every carriage return.
	virtual String get_line() const;
	// One token: bytes up to the next byte of value 32 or below, leading ones skipped.
	virtual String get_token() const;
	// One CSV record, which may span lines while a quoted field is open.
	virtual Vector<String> get_csv_line(const String &p_delim = ",") const;
	// The whole file as UTF-8, read from the current position (so only from position 0).
	virtual String get_as_utf8_string() const;

	virtual void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
	bool get_endian_swap() const { return endian_swap; }

	virtual Error get_error() const = 0;
	virtual void flush() = 0;
	// Whether every byte written since the open reached the file, asked after the last
	// write and before the file is closed, so before a safe save puts the temporary file
	// in place of the target. What is still buffered is flushed first; a file that keeps
	// its data in memory until close writes them out here, and close does not write them
	// again unless more is written. The error of a write that was lost on the way
	// (ERR_FILE_CANT_WRITE for a full disk), also one that a later seek cleared from
	// get_error; OK otherwise. Every saver that returns an Error ends its writing with this,
	// so that a save that did not reach the disk is never reported as done.
	virtual Error flush_and_check();

	virtual void store_8(uint8_t p_dest) = 0;
	virtual void store_16(uint16_t p_dest);
	virtual void store_32(uint32_t p_dest);
	virtual void store_64(uint64_t p_dest);
	virtual void store_float(float p_dest);
	virtual void store_double(double p_dest);
	// Always 32 bits: the engine's real is a float, whatever real_is_double says.
	virtual void store_real(real_t p_real);

	// The text's UTF-8 bytes, no terminator.
	virtual void store_string(const String &p_string);
	virtual void store_line(const String &p_line);
	virtual void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
	// The UTF-8 byte count as 32 bits, then the bytes.
	virtual void store_pascal_string(const String &p_string);
	virtual String get_pascal_string();

	virtual void store_buffer(const uint8_t *p_src, uint64_t p_length);

	virtual bool file_exists(const String &p_name) = 0;
	virtual Error reopen(const String &p_path, int p_mode_flags);

	// Closes a file that was being written without keeping what was written: the
	// partial file is removed, and a safe save leaves the old target in place. Back ends
	// that cannot remove files only close.
	virtual void close_discarding() { close(); }

	virtual ~FileAccess() {}

	// The count of UTF-8 bytes plus the terminating 0 as 32 bits (with the top bit set
	// when asked), then the bytes with the 0. The binary resource format writes its
	// strings this way.
	void store_counted_utf8(const String &p_string, bool p_bit_on_len = false);

	// ---- Factory ----

	static FileAccess *create(AccessType p_access);
	// A new, unopened file for the path's kind, or null when no back end serves it.
	static FileAccess *create_for_path(const String &p_path);
	// Opens a file; null on failure, with the error stored in r_error when given. The
	// caller owns the result and deletes it with free_object, which closes it.
	static FileAccess *open(const String &p_path, int p_mode_flags, Error *r_error = nullptr);
	// True when the path can be opened for reading.
	static bool exists(const String &p_name);

	static CreateFunc get_create_func(AccessType p_access);
	static void set_create_func(AccessType p_access, CreateFunc p_func);

	template <class T>
	static void make_default(AccessType p_access) {
		create_func[p_access] = _create_builtin<T>;
	}

	static void set_backup_save(bool p_enable) { backup_save = p_enable; }
	static bool is_backup_save_enabled() { return backup_save; }

	// ---- Whole-file helpers ----

	// The file's bytes; empty, with a report and the error in r_error, when it cannot be
	// opened or read whole.
	static Vector<uint8_t> get_file_as_array(const String &p_path, Error *r_error = nullptr);
	static uint64_t get_modified_time(const String &p_file);
	static Error set_unix_permissions(const String &p_file, uint32_t p_permissions);
	// Lower-case hexadecimal digests of a file's bytes; empty when it cannot be read whole.
	static String get_md5(const String &p_file);
	static String get_sha256(const String &p_file);

	// True when the path's pieces after a "res://" or "user://" root, taken in order,
	// step above that root with "..".
	static bool path_leaves_root(const String &p_rest);
	// p_path begins with a scheme of p_scheme_len characters ("res://", "user://"). The
	// path is simplified and its scheme replaced by p_dir, or removed when p_dir is empty;
	// a path that climbs above its root gives an empty result after a report. Only the
	// leading scheme is replaced: the same text further inside is a plain name.
	static String fix_root_path(const String &p_path, int p_scheme_len, const String &p_dir);

	FileAccess() {}
	FileAccess(const FileAccess &) = delete;
	FileAccess &operator=(const FileAccess &) = delete;
};

#endif // ZARVO_FILE_ACCESS_H
