#ifndef ZARVO_FILE_ACCESS_PACK_H
#define ZARVO_FILE_ACCESS_PACK_H

// Files held in packs and archives, served under "res://" without unpacking them. The
// registry keys every registered file by the MD5 of its path, exactly as given, and keeps a
// directory tree of those paths for listing. FileAccess::open asks it before the file back
// ends whenever a file is opened for reading.

#include "core/list.h"
#include "core/map.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"
#include "core/set.h"
#include "core/ustring.h"
#include "core/vector.h"

// The magic of a pack, "ZVPC" read as a little-endian 32-bit word.
#define PACK_HEADER_MAGIC 0x4350565A
#define PACK_FORMAT_VERSION 1

class PackSource;

// The two little-endian halves of the MD5 digest of a path's UTF-8 bytes.
struct PackPathKey {
	uint64_t a = 0;
	uint64_t b = 0;

	bool operator<(const PackPathKey &p_key) const { return a == p_key.a ? b < p_key.b : a < p_key.a; }
	bool operator==(const PackPathKey &p_key) const { return a == p_key.a && b == p_key.b; }

	static PackPathKey of(const String &p_path);
};

struct PackEntry {
	String pack_path;
	// Position of the data in the pack file; 0 marks an erased entry, ZIP entries carry 1.
	uint64_t offset = 0;
	uint64_t size = 0;
	uint8_t md5[16] = {};
	PackSource *src = nullptr;
	// Whether the pack file is itself served from a pack. Other pack files are reopened
	// from their back end directly, which spares every open a second registry lookup.
	bool pack_in_pack = false;
};

// One directory of the registered paths. The tree lives as long as the registry, so
// directory objects may keep pointers into it.
struct PackDir {
	PackDir *parent = nullptr;
	String name;
	Map<String, PackDir *> subdirs;
	Set<String> files;
};

class PackSource {
public:
	// Registers every file of the pack at p_path when it is this source's format.
	virtual bool try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) = 0;
	// A new, open, read-only file for one registered entry, or null.
	virtual FileAccess *get_file(const String &p_path, PackEntry *p_entry) = 0;
	virtual ~PackSource() {}
};

class PackRegistry {
	static PackRegistry *singleton;

	// Packs may be mounted while other threads open files: lookups read under this lock,
	// registration writes under it.
	mutable RWLock lock;
	Map<PackPathKey, PackEntry> entries;
	Vector<PackSource *> sources;
	PackDir *root = nullptr;
	bool disabled = false;

	// The "res://" directory creator that was in place before packs took over listing.
	DirAccess::CreateFunc saved_res_dir_create = nullptr;
	bool dir_access_installed = false;

	void _free_dir(PackDir *p_dir);

public:
	static PackRegistry *get_singleton() { return singleton; }

	// Only paths below "res://" that stay inside it are registered, so that a pack never
	// shadows user or system files: no "..", no NUL, no leading "/" after the scheme and a
	// name part under 256 bytes.
	static bool is_safe_path(const String &p_path);

	void add_pack_source(PackSource *p_source);
	bool add_pack(const String &p_path, bool p_replace_files, uint64_t p_offset);
	// Registers one file; true when the entry was stored (new, or replacing an earlier one).
	bool add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size,
			const uint8_t *p_md5, PackSource *p_src, bool p_replace_files, bool p_pack_in_pack = false);

	FileAccess *try_open_path(const String &p_path);
	bool has_path(const String &p_path) const;

	// Makes "res://" directories list the packs; the earlier creator comes back when the
	// registry goes.
	void install_dir_access();

	PackDir *get_root() const { return root; }
	// The tree is read under this lock by directory objects.
	const RWLock &get_lock() const { return lock; }

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }

	PackRegistry();
	~PackRegistry();
	PackRegistry(const PackRegistry &) = delete;
	PackRegistry &operator=(const PackRegistry &) = delete;
};

// The "ZVPC" pack: standalone, at a known offset in a larger file, or appended to another
// file with a trailer pointing back to its start.
class PackedSourcePCK : public PackSource {
public:
	bool try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) override;
	FileAccess *get_file(const String &p_path, PackEntry *p_entry) override;
};

// A read-only view of one file's byte range inside a pack.
class FileAccessPack : public FileAccess {
	PackEntry entry;
	mutable uint64_t pos = 0;
	mutable bool at_eof = false;
	FileAccess *pack_file = nullptr;

protected:
	uint32_t _get_unix_permissions(const String &) override { return 0; }
	Error _set_unix_permissions(const String &, uint32_t) override { return FAILED; }
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	void close() override;
	bool is_open() const override;

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return entry.size; }
	bool eof_reached() const override { return at_eof; }

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;

	void set_endian_swap(bool p_swap) override;
	Error get_error() const override { return at_eof ? ERR_FILE_EOF : OK; }

	void flush() override;
	void store_8(uint8_t p_dest) override;
	void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

	bool file_exists(const String &) override { return false; }

	// Takes over the opened pack file, positioned at the entry's first byte.
	FileAccessPack(const PackEntry &p_entry, FileAccess *p_pack_file);
	~FileAccessPack() override;
};

// The directory tree of the mounted packs under "res://". Packs are read-only: it lists,
// navigates and answers existence questions, and refuses every change.
class DirAccessPack : public DirAccess {
	PackDir *current = nullptr;
	List<String> list_dirs;
	List<String> list_files;
	bool cdir = false;

	PackDir *_find_dir(const String &p_dir) const;

public:
	Error list_dir_begin() override;
	String get_next() override;
	bool current_is_dir() const override { return cdir; }
	bool current_is_hidden() const override { return false; }
	void list_dir_end() override;

	int get_drive_count() override { return 0; }
	String get_drive(int) override { return ""; }

	Error change_dir(String p_dir) override;
	String get_current_dir() override;

	bool file_exists(String p_file) override;
	bool dir_exists(String p_dir) override;

	Error make_dir(String) override { return ERR_UNAVAILABLE; }
	Error rename(String, String) override { return ERR_UNAVAILABLE; }
	Error remove(String) override { return ERR_UNAVAILABLE; }

	uint64_t get_space_left() override { return 0; }
	String get_filesystem_type() const override { return "PCK"; }

	static DirAccess *create();

	DirAccessPack();
	~DirAccessPack() override;
};

#endif // ZARVO_FILE_ACCESS_PACK_H
