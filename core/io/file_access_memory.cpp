/*
 * Serves FileAccess calls directly from a borrowed buffer, with pos as the cursor shared by reads
 * and writes. open_custom must come first, and a non-null data pointer is what counts as open. The
 * buffer never grows: transfers are cut to the bytes left.
 */
#include "core/io/file_access_memory.h"

#include <cstring>

Error FileAccessMemory::open_custom(const uint8_t *p_data, uint64_t p_len) {
	// The const is dropped so one pointer serves both directions; stores change the caller's
	// buffer itself, so it must be writable if they are used.
	data = const_cast<uint8_t *>(p_data);
	length = p_len;
	pos = 0;
	read_past_end = false;
	return OK;
}

Error FileAccessMemory::_open(const String &p_path, int p_mode_flags) {
	(void)p_path;
	(void)p_mode_flags;
	// No named memory files exist: the only way in is open_custom.
	const void *files = nullptr;
	ERR_FAIL_COND_V(!files, ERR_FILE_NOT_FOUND);
	return ERR_FILE_NOT_FOUND;
}

void FileAccessMemory::close() {
	data = nullptr;
}

void FileAccessMemory::seek(uint64_t p_position) {
	ERR_FAIL_COND(!data);
	pos = p_position;
	read_past_end = false;
}

void FileAccessMemory::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!data);
	seek(length + p_position);
}

uint64_t FileAccessMemory::get_position() const {
	ERR_FAIL_COND_V(!data, 0);
	return pos;
}

uint64_t FileAccessMemory::get_len() const {
	ERR_FAIL_COND_V(!data, 0);
	return length;
}

bool FileAccessMemory::eof_reached() const {
	// Standing exactly at the end is not yet end of file; a short read or a seek beyond length is.
	return read_past_end || pos > length;
}

uint8_t FileAccessMemory::get_8() const {
	if (data && pos < length) {
		return data[pos++];
	}
	read_past_end = true;
	return 0;
}

uint64_t FileAccessMemory::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	ERR_FAIL_COND_V(!data, -1);
	const uint64_t left = pos < length ? length - pos : 0;
	const uint64_t read = p_length < left ? p_length : left;
	if (read < p_length) {
		WARN_PRINT("Reading less data than requested");
		read_past_end = true;
	}
	if (read > 0) {
		memcpy(p_dst, data + pos, size_t(read));
	}
	// The position moves by what was read, so it never runs past the end.
	pos += read;
	return read;
}

Error FileAccessMemory::get_error() const {
	// Unlike eof_reached, this reports the end as soon as the last byte is consumed.
	return pos >= length ? ERR_FILE_EOF : OK;
}

void FileAccessMemory::flush() {
	ERR_FAIL_COND(!data);
}

void FileAccessMemory::store_8(uint8_t p_byte) {
	ERR_FAIL_COND(!data);
	ERR_FAIL_COND(pos >= length);
	data[pos++] = p_byte;
}

void FileAccessMemory::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	if (!data) {
		return;
	}
	const uint64_t left = pos < length ? length - pos : 0;
	// With length 10 and pos 8, storing 5 bytes writes 2 and warns.
	const uint64_t write = p_length < left ? p_length : left;
	if (write < p_length) {
		WARN_PRINT("Writing less data than requested");
	}
	if (write > 0) {
		memcpy(data + pos, p_src, size_t(write));
	}
	pos += write;
}
