#include "drivers/unix/file_access_unix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void FileAccessUnix::check_errors() const {
	ERR_FAIL_COND(!f);
	if (feof(f)) {
		last_error = ERR_FILE_EOF;
	}
}

void FileAccessUnix::_check_lost_writes(bool p_failed) {
	if (!(flags & WRITE) || !(p_failed || ferror(f))) {
		return;
	}
	last_error = ERR_FILE_CANT_WRITE;
	if (!write_failed) {
		write_failed = true;
		ERR_PRINT("Not everything written to \"" + path + "\" reached the file.");
	}
}

void FileAccessUnix::_close_stream() {
	if (f) {
		fclose(f);
		f = nullptr;
	}
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
	// A file still open from an earlier open is closed properly first, so that its safe
	// save is completed rather than lost under the new one.
	close();

	path_src = p_path;
	path = fix_path(p_path);
	if (path.empty() && !p_path.empty()) {
		return ERR_FILE_BAD_PATH; // Refused by fix_path, which reported it.
	}

	const char *mode_string;
	if (p_mode_flags == READ) {
		mode_string = "rb";
	} else if (p_mode_flags == WRITE) {
		mode_string = "wb";
	} else if (p_mode_flags == READ_WRITE) {
		mode_string = "rb+";
	} else if (p_mode_flags == WRITE_READ) {
		mode_string = "wb+";
	} else {
		return ERR_INVALID_PARAMETER;
	}

	// Directories, devices and other special entries are not files to open.
	struct stat st;
	if (stat(path.utf8().get_data(), &st) == 0) {
		if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
			return ERR_FILE_CANT_OPEN;
		}
	}

	if (is_backup_save_enabled() && (p_mode_flags & WRITE) && !(p_mode_flags & READ)) {
		save_path = path;
		path = path + ".tmp";
	}

	f = fopen(path.utf8().get_data(), mode_string);
	if (f == nullptr) {
		last_error = errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_CANT_OPEN;
		save_path = "";
		return last_error;
	}

	// Programs started later must not inherit the descriptor.
	int fd = fileno(f);
	if (fd != -1) {
		int opts = fcntl(fd, F_GETFD);
		fcntl(fd, F_SETFD, opts | FD_CLOEXEC);
	}

	flags = p_mode_flags;
	last_error = OK;
	write_failed = false;
	return OK;
}

void FileAccessUnix::close() {
	if (!f) {
		return;
	}

	// Asked before the stream goes: its error indicator goes with it.
	_check_lost_writes(false);
	int close_error = fclose(f);
	f = nullptr;

	if (save_path != "") {
		String temp_path = save_path + ".tmp";
		String target = save_path;
		save_path = "";
		// A temporary file that did not reach the disk whole must not replace the target:
		// neither when the last flush failed nor when an earlier write did, which the
		// stream may not remember by the time it closes.
		ERR_FAIL_COND(close_error != 0);
		ERR_FAIL_COND(write_failed);
		int rename_error = rename(temp_path.utf8().get_data(), target.utf8().get_data());
		ERR_FAIL_COND(rename_error != 0);
	}
}

void FileAccessUnix::close_discarding() {
	if (!f) {
		return;
	}
	fclose(f);
	f = nullptr;
	// Only a file this object created or truncated is removed: during a safe save that is
	// the temporary file, and the old target stays; a file opened to update in place
	// keeps its name.
	if ((flags & WRITE) && (flags != READ_WRITE)) {
		unlink(path.utf8().get_data());
	}
	save_path = "";
}

bool FileAccessUnix::is_open() const {
	return f != nullptr;
}

String FileAccessUnix::get_path() const {
	return path_src;
}

String FileAccessUnix::get_path_absolute() const {
	return path;
}

void FileAccessUnix::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);

	last_error = OK;
	if (fseeko(f, off_t(p_position), SEEK_SET)) {
		check_errors();
	}
}

void FileAccessUnix::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);

	if (fseeko(f, off_t(p_position), SEEK_END)) {
		check_errors();
	}
}

uint64_t FileAccessUnix::get_position() const {
	ERR_FAIL_COND_V(!f, 0);

	off_t pos = ftello(f);
	if (pos < 0) {
		check_errors();
		ERR_FAIL_V(0);
	}
	return uint64_t(pos);
}

uint64_t FileAccessUnix::get_len() const {
	ERR_FAIL_COND_V(!f, 0);

	off_t pos = ftello(f);
	ERR_FAIL_COND_V(pos < 0, 0);
	ERR_FAIL_COND_V(fseeko(f, 0, 2), 0);
	off_t size = ftello(f);
	ERR_FAIL_COND_V(size < 0, 0);
	ERR_FAIL_COND_V(fseeko(f, pos, 0), 0);

	return uint64_t(size);
}

bool FileAccessUnix::eof_reached() const {
	return last_error == ERR_FILE_EOF;
}

uint8_t FileAccessUnix::get_8() const {
	ERR_FAIL_COND_V(!f, 0);

	uint8_t b;
	if (fread(&b, 1, 1, f) == 0) {
		check_errors();
		b = 0;
	}
	return b;
}

uint64_t FileAccessUnix::get_buffer(uint8_t *p_dst, uint64_t p_length) const {
	ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
	ERR_FAIL_COND_V(!f, -1);

	uint64_t read = 0;
	if (p_length > 0) {
		read = fread(p_dst, 1, p_length, f);
	}
	check_errors();
	return read;
}

Error FileAccessUnix::get_error() const {
	return last_error;
}

void FileAccessUnix::flush() {
	ERR_FAIL_COND(!f);
	_check_lost_writes(fflush(f) != 0);
}

Error FileAccessUnix::flush_and_check() {
	ERR_FAIL_COND_V(!f, ERR_FILE_CANT_WRITE);
	flush();
	return write_failed ? ERR_FILE_CANT_WRITE : OK;
}

void FileAccessUnix::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	if (fwrite(&p_dest, 1, 1, f) != 1) {
		// Recorded as well as reported, so that a writer checking get_error sees it.
		last_error = ERR_FILE_CANT_WRITE;
		write_failed = true;
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"fwrite(&p_dest, 1, 1, f) != 1\" is true.");
	}
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, uint64_t p_length) {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(!p_src);
	if (fwrite(p_src, 1, p_length, f) != p_length) {
		last_error = ERR_FILE_CANT_WRITE;
		write_failed = true;
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"fwrite(p_src, 1, p_length, f) != p_length\" is true.");
	}
}

bool FileAccessUnix::file_exists(const String &p_path) {
	String filename = fix_path(p_path);

	struct stat st;
	if (stat(filename.utf8().get_data(), &st) != 0) {
		return false;
	}
	if (access(filename.utf8().get_data(), F_OK) != 0) {
		return false;
	}
	return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
	String file = fix_path(p_file);

	struct stat st;
	if (stat(file.utf8().get_data(), &st) != 0) {
		ERR_FAIL_V(0);
	}
	return uint64_t(st.st_mtime);
}

uint32_t FileAccessUnix::_get_unix_permissions(const String &p_file) {
	String file = fix_path(p_file);

	struct stat st;
	if (stat(file.utf8().get_data(), &st) != 0) {
		ERR_FAIL_V(0);
	}
	// Permission, sticky and set-group-id bits; set-user-id is never handed out.
	return uint32_t(st.st_mode) & 0x7FF;
}

Error FileAccessUnix::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
	String file = fix_path(p_file);

	if (chmod(file.utf8().get_data(), mode_t(p_permissions)) != 0) {
		return FAILED;
	}
	return OK;
}

FileAccessUnix::~FileAccessUnix() {
	close();
}
