#ifndef ZARVO_FILE_ACCESS_MEMORY_H
#define ZARVO_FILE_ACCESS_MEMORY_H

// A file over a byte buffer that somebody else owns, for decoders written against
// FileAccess that are handed bytes already in memory. Opening by name always fails.

#include "core/os/file_access.h"

class FileAccessMemory : public FileAccess {
	uint8_t *data = nullptr;
	uint64_t length = 0;
	mutable uint64_t pos = 0;
	// Set by a read that found fewer bytes than asked for; a seek clears it.
	mutable bool read_past_end = false;

protected:
	uint32_t _get_unix_permissions(const String &) override { return 0; }
	Error _set_unix_permissions(const String &, uint32_t) override { return FAILED; }
	Error _open(const String &p_path, int p_mode_flags) override;
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	// The buffer must outlive the file's open span; it is never freed here.
	virtual Error open_custom(const uint8_t *p_data, uint64_t p_len);

	void close() override;
	bool is_open() const override { return data != nullptr; }

	void seek(uint64_t p_position) override;
	void seek_end(int64_t p_position = 0) override;
	uint64_t get_position() const override;
	uint64_t get_len() const override;
	bool eof_reached() const override;

	uint8_t get_8() const override;
	uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) const override;

	Error get_error() const override;

	void flush() override;
	void store_8(uint8_t p_byte) override;
	void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

	bool file_exists(const String &) override { return false; }

	FileAccessMemory() {}
};

#endif // ZARVO_FILE_ACCESS_MEMORY_H
