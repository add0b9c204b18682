#ifndef ZARVO_FILE_ACCESS_ZIP_H
#define ZARVO_FILE_ACCESS_ZIP_H

// ZIP archives ("zip" or "pcz") as packs: every member appears under "res://" followed by
// its name and is inflated on the fly when read. The archive itself is read through
// FileAccess, so an archive stored inside a pack works too.

#include "core/io/file_access_pack.h"
#include "core/map.h"
#include "core/vector.h"

class ZipArchive : public PackSource {
public:
	// The library's record of a member's place: central-directory position and number.
	struct FilePos {
		uint64_t pos_in_zip_directory = 0;
		uint64_t num_of_file = 0;
	};

	struct ZipFileEntry {
		int package = -1;
		FilePos file_pos;
	};

private:
	struct ZipPackage {
		String filename;
		void *zfile = nullptr;
	};

	static ZipArchive *instance;

	// Guards both tables: archives may be mounted while members are opened elsewhere.
	mutable RWLock lock;
	Vector<ZipPackage> packages;
	Map<String, ZipFileEntry> files;

public:
	static ZipArchive *get_singleton() { return instance; }
	// The one archive source, made when none exists yet.
	static ZipArchive *get_or_create();

	// Opens the archive again for one member and positions it there; null on failure.
	void *get_file_handle(const String &p_file) const;
	void close_handle(void *p_file) const;

	bool file_exists(const String &p_name) const;

	bool try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) override;
	FileAccess *get_file(const String &p_path, PackEntry *p_entry) override;

	ZipArchive();
	~ZipArchive() override;
	ZipArchive(const ZipArchive &) = delete;
	ZipArchive &operator=(const ZipArchive &) = delete;
};

// A read-only member of an archive, with an archive handle of its own so that several
// members can be read at once.
class FileAccessZip : public FileAccess {
	void *zfile = nullptr;
	uint64_t uncompressed_size = 0;
	mutable bool at_eof = false;
	// Set when the member's data could not be inflated; reads then stop as at the end.
	mutable bool read_error = false;

	// Moves forward by reading and dropping; false on a read error.
	bool _skip(uint64_t p_bytes) const;

protected:
	uint32_t _get_unix_permissions(const String &) override { return 0; }
	Error _set_unix_permissions(const String &, uint32_t) override { return FAILED; }
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	void close() override;
	bool is_open() const override { return zfile != nullptr; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override;
	uint64_t get_len() const override;
	bool eof_reached() const override;

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;

	Error get_error() const override;

	void flush() override;
	void store_8(uint8_t p_dest) override;

	bool file_exists(const String &) override { return false; }

	FileAccessZip(const String &p_path);
	~FileAccessZip() override;
};

#endif // ZARVO_FILE_ACCESS_ZIP_H
