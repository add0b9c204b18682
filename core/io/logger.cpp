#include "core/io/logger.h"

#include <cstdio>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/os.h"
#include "core/print_string.h"

bool Logger::should_log(bool p_err) {
	return (!p_err || print_errors_flag) && (p_err || print_lines_flag);
}

const char *Logger::get_kind_text(ErrorKind p_kind) {
	switch (p_kind) {
		case ERR_KIND_ERROR:
			return "**ERROR**";
		case ERR_KIND_WARNING:
			return "**WARNING**";
		case ERR_KIND_SCRIPT:
			return "**SCRIPT ERROR**";
		case ERR_KIND_SHADER:
			return "**SHADER ERROR**";
	}
	return nullptr;
}

void Logger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
		const char *p_rationale, ErrorKind p_kind) {
	if (!print_errors_flag) {
		return;
	}

	const char *err_type = get_kind_text(p_kind);
	if (!err_type) {
		ERR_PRINT("Unknown error type");
		err_type = "**ERROR**";
	}

	const char *err_details;
	if (p_rationale && *p_rationale) {
		err_details = p_rationale;
	} else {
		err_details = p_code;
	}

	write_error_line("%s: %s\n", err_type, err_details);
	write_error_line("   At: %s:%i:%s() - %s\n", p_file, p_line, p_function, p_code);
}

void Logger::write_error_line(const char *p_format, ...) {
	if (!print_errors_flag) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	log_formatted(p_format, argp, true);
	va_end(argp);
}

void StdLogger::log_formatted(const char *p_format, va_list p_list, bool p_err) {
	if (p_err) {
		if (print_errors_flag) {
			vfprintf(stderr, p_format, p_list);
		}
	} else if (print_lines_flag) {
		vfprintf(stdout, p_format, p_list);
		if (flush_on_print_flag) {
			fflush(stdout);
		}
	}
}

// ---- RotatedFileLogger ----

// "_YYYY-MM-DD_HH.MM.SS": 20 characters.
static const int BACKUP_STAMP_LENGTH = 20;

static bool is_backup_stamp(const String &p_text, int p_from) {
	static const char pattern[] = "_dddd-dd-dd_dd.dd.dd";
	for (int i = 0; i < BACKUP_STAMP_LENGTH; i++) {
		CharType c = p_text[p_from + i];
		if (pattern[i] == 'd') {
			if (c < '0' || c > '9') {
				return false;
			}
		} else if (c != CharType(pattern[i])) {
			return false;
		}
	}
	return true;
}

bool RotatedFileLogger::is_backup_name(const String &p_name, const String &p_stem, const String &p_extension) {
	int tail = p_extension.empty() ? 0 : p_extension.length() + 1;
	if (p_name.length() != p_stem.length() + BACKUP_STAMP_LENGTH + tail) {
		return false;
	}
	if (!p_name.begins_with(p_stem) || !is_backup_stamp(p_name, p_stem.length())) {
		return false;
	}
	return tail == 0 || p_name.ends_with("." + p_extension);
}

void RotatedFileLogger::clear_old_backups(DirAccess *p_dir) {
	int max_backups = kept_file_limit - 1; // The current log counts as one file.

	String basename = log_path.get_file().get_basename();
	String extension = log_path.get_extension();

	// Only the logger's own backups are candidates: other files that happen to share the
	// log's name and extension are never deleted.
	Vector<String> backups;
	p_dir->list_dir_begin();
	String f = p_dir->get_next();
	while (f != String()) {
		if (!p_dir->current_is_dir() && is_backup_name(f, basename, extension)) {
			backups.push_back(f);
		}
		f = p_dir->get_next();
	}
	p_dir->list_dir_end();

	// The time stamps sort chronologically, so the smallest names are the oldest.
	backups.sort();
	int to_delete = backups.size() - max_backups;
	for (int i = 0; i < to_delete; i++) {
		p_dir->remove(backups[i]);
	}
}

namespace {

// A user:// log path with the user data folder put in, as each file and folder access
// would put it: looking that folder up costs more than the rest of a step, and rotation
// takes about eight steps. Paths the accesses could treat otherwise are kept as they are.
String resolve_user_path(const String &p_path) {
	if (!p_path.begins_with("user://") || p_path.find("..") != -1 || !OS::get_singleton()) {
		return p_path;
	}
	if (FileAccess::get_create_func(FileAccess::ACCESS_USERDATA) != FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM) ||
			DirAccess::get_create_func(DirAccess::ACCESS_USERDATA) != DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM)) {
		return p_path;
	}
	const String user_dir = OS::get_singleton()->get_user_data_dir();
	if (!user_dir.begins_with("/")) {
		return p_path;
	}
	return FileAccess::fix_root_path(p_path, 7, user_dir);
}

} // namespace

void RotatedFileLogger::rotate_file() {
	const String path = resolve_user_path(log_path);
	// The old log is only truncated once its backup exists (or none is wanted); otherwise
	// this run appends to it, so a failed copy never loses the previous run's log.
	bool keep_old_log = false;
	if (FileAccess::exists(path)) {
		if (kept_file_limit > 1) {
			OS::Date date = OS::get_singleton()->get_date();
			OS::Time time = OS::get_singleton()->get_time();
			char timestamp[64];
			snprintf(timestamp, sizeof(timestamp), "_%04d-%02d-%02d_%02d.%02d.%02d", int(date.year), int(date.month),
					int(date.day), int(time.hour), int(time.min), int(time.sec));

			String backup_name = path.get_basename() + timestamp;
			if (path.get_extension() != "") {
				backup_name += "." + path.get_extension();
			}

			// One handle on the log's folder serves the copy and the clean-up.
			DirAccess *da = DirAccess::open(path.get_base_dir());
			keep_old_log = true;
			if (da) {
				keep_old_log = da->copy(path, backup_name) != OK;
				clear_old_backups(da);
				free_object(da);
			}
		}
	} else {
		DirAccess *da = DirAccess::create(DirAccess::ACCESS_USERDATA);
		if (da) {
			da->make_dir_recursive(path.get_base_dir());
			free_object(da);
		}
	}

	if (keep_old_log) {
		log_file = FileAccess::open(path, FileAccess::READ_WRITE);
		if (log_file) {
			log_file->seek_end(0);
			return;
		}
	}
	log_file = FileAccess::open(path, FileAccess::WRITE);
}

RotatedFileLogger::RotatedFileLogger(const String &p_base_path, int p_max_files) :
		log_path(p_base_path.simplify_path()),
		kept_file_limit(p_max_files > 0 ? p_max_files : 1) {
	rotate_file();
}

void RotatedFileLogger::log_formatted(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err) || !log_file) {
		return;
	}

	va_list list_copy;
	va_copy(list_copy, p_list);

	// Most lines fit on the stack; only longer ones touch the heap.
	const int static_buf_size = 512;
	char static_buf[static_buf_size];
	int len = vsnprintf(static_buf, static_buf_size, p_format, p_list);
	if (len >= static_buf_size) {
		char *buf = static_cast<char *>(Memory::alloc_static(size_t(len) + 1));
		if (buf) {
			vsnprintf(buf, size_t(len) + 1, p_format, list_copy);
			log_file->store_buffer(reinterpret_cast<const uint8_t *>(buf), uint64_t(len));
			Memory::free_static(buf);
		}
	} else if (len > 0) {
		log_file->store_buffer(reinterpret_cast<const uint8_t *>(static_buf), uint64_t(len));
	}
	// A negative count means the text could not be formatted: nothing is stored.
	va_end(list_copy);

	if (p_err || flush_on_print_flag) {
		log_file->flush();
	}
}

RotatedFileLogger::~RotatedFileLogger() {
	if (log_file) {
		free_object(log_file);
	}
}

// ---- CompositeLogger ----

CompositeLogger::CompositeLogger(const Vector<Logger *> &p_loggers) :
		loggers(p_loggers) {
}

void CompositeLogger::log_formatted(const char *p_format, va_list p_list, bool p_err) {
	if (!should_log(p_err)) {
		return;
	}
	for (int i = 0; i < loggers.size(); ++i) {
		va_list list_copy;
		va_copy(list_copy, p_list);
		loggers[i]->log_formatted(p_format, list_copy, p_err);
		va_end(list_copy);
	}
}

void CompositeLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
		const char *p_rationale, ErrorKind p_kind) {
	if (!print_errors_flag) {
		return;
	}
	for (int i = 0; i < loggers.size(); ++i) {
		loggers[i]->log_error(p_function, p_file, p_line, p_code, p_rationale, p_kind);
	}
}

void CompositeLogger::add_logger(Logger *p_logger) {
	loggers.push_back(p_logger);
}

CompositeLogger::~CompositeLogger() {
	for (int i = 0; i < loggers.size(); ++i) {
		free_object(loggers[i]);
	}
}
