#ifndef ZARVO_FILE_ACCESS_UNIX_H
#define ZARVO_FILE_ACCESS_UNIX_H

#include <cstdio>

#include "core/os/file_access.h"

// Files of this platform, on a buffered standard I/O stream with 64-bit offsets. Adds to
// the stream the "res://" and "user://" path resolution, safe saving (a file opened only
// for writing is written under a temporary name that replaces the target on close) and a
// sticky last error that records end of file until the next seek.
class FileAccessUnix : public FileAccess {
	FILE *f = nullptr;
	int flags = 0;
	mutable Error last_error = OK;
	// Whether any write since the open failed. Kept apart from last_error, which a seek
	// clears, because a safe save must never put a file with a lost write in place.
	bool write_failed = false;
	// Final name of a file being saved safely; empty when no rename is pending.
	String save_path;
	// The operating-system path opened (with the temporary suffix during a safe save).
	String path;
	// The path exactly as the caller gave it.
	String path_src;

	void check_errors() const;
	// Records a write that failed (p_failed) or that the stream holds as failed although no
	// call of ours saw it fail: the buffer is also written out by a seek or a length query.
	void _check_lost_writes(bool p_failed);
	// Closes the stream only; a pending rename stays pending.
	void _close_stream();

protected:
	virtual uint32_t _get_unix_permissions(const String &p_file) override;
	virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	virtual void close() override;
	virtual bool is_open() const override;

	virtual String get_path() const override;
	virtual String get_path_absolute() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_position() const override;
	virtual uint64_t get_len() const override;
	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;

	virtual Error get_error() const override;
	virtual void flush() override;
	virtual Error flush_and_check() override;
	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

	virtual bool file_exists(const String &p_path) override;

	virtual void close_discarding() override;

	FileAccessUnix() {}
	virtual ~FileAccessUnix() override;
};

#endif // ZARVO_FILE_ACCESS_UNIX_H
