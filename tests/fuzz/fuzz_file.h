/*
 * Both classes implement the FileAccess interface without touching the disk, so opening by path,
 * reading permissions and asking for times are stubs. Code under test reaches the input through
 * get_8 and the seeks of FuzzFile, while FuzzOutFile gathers each stored byte and publishes the
 * lot on close. Neither owns the memory it is given: the input bytes must stay alive while they
 * are read, and the target string until close.
 */
#ifndef ZARVO_FUZZ_FILE_H
#define ZARVO_FUZZ_FILE_H

// Files over memory for the fuzz targets: a read-only one over the input bytes, and a
// write-only one that hands what was written to a string when it is closed.

#include <string>

#include "core/os/file_access.h"

class FuzzFile : public FileAccess {
	const uint8_t *data = nullptr;
	uint64_t length = 0;
	mutable uint64_t pos = 0;
	// Set by a read at or past the end, not by reading the last byte; seek clears it. Mutable,
	// like pos, because get_8 is const.
	mutable bool eof = false;

protected:
	uint32_t _get_unix_permissions(const String &) override { return 0; }
	Error _set_unix_permissions(const String &, uint32_t) override { return ERR_UNAVAILABLE; }
	Error _open(const String &, int) override { return ERR_UNAVAILABLE; }
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	FuzzFile(const uint8_t *p_data, uint64_t p_length) :
			data(p_data), length(p_length) {}

	void close() override { data = nullptr; }
	bool is_open() const override { return data != nullptr; }
	void seek(uint64_t p_position) override {
		pos = p_position;
		eof = false;
	}
	// The offset is signed and counts from the end: with length 10, -4 seeks to 6.
	void seek_end(int64_t p_position) override { seek(uint64_t(int64_t(length) + p_position)); }
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return length; }
	bool eof_reached() const override { return eof; }
	uint8_t get_8() const override {
		if (pos >= length) {
			eof = true;
			return 0;
		}
		return data[pos++];
	}
	Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
	void flush() override {}
	void store_8(uint8_t) override {}
	bool file_exists(const String &) override { return false; }
};

class FuzzOutFile : public FileAccess {
	std::string *target;
	std::string bytes;
	bool open = true;

protected:
	uint32_t _get_unix_permissions(const String &) override { return 0; }
	Error _set_unix_permissions(const String &, uint32_t) override { return ERR_UNAVAILABLE; }
	Error _open(const String &, int) override { return ERR_UNAVAILABLE; }
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	explicit FuzzOutFile(std::string *r_target) :
			target(r_target) {}

	void close() override {
		// The flag lets only the first close write to the target.
		if (open) {
			*target = bytes;
			open = false;
		}
	}
	bool is_open() const override { return open; }
	void seek(uint64_t) override {}
	void seek_end(int64_t) override {}
	// Writes only append and seeks are ignored, so the position is always the length.
	uint64_t get_position() const override { return bytes.size(); }
	uint64_t get_len() const override { return bytes.size(); }
	bool eof_reached() const override { return true; }
	uint8_t get_8() const override { return 0; }
	Error get_error() const override { return OK; }
	void flush() override {}
	void store_8(uint8_t p_byte) override { bytes += char(p_byte); }
	bool file_exists(const String &) override { return false; }
};

#endif // ZARVO_FUZZ_FILE_H
