#ifndef ZARVO_LOGGER_H
#define ZARVO_LOGGER_H

#include <cstdarg>

#include "core/error_macros.h"
#include "core/ustring.h"
#include "core/vector.h"

class DirAccess;
class FileAccess;

// Turns error reports and formatted output into text. The platform owns exactly one
// logger, always a CompositeLogger, which every report and printed line reaches.
class Logger {
protected:
	// Printing is allowed when the call's error flag matches an enabled switch.
	static bool should_log(bool p_err);

public:
	virtual void log_formatted(const char *p_format, va_list p_list, bool p_err) = 0;
	virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
			const char *p_rationale, ErrorKind p_kind = ERR_KIND_ERROR);

	// Formats to the error stream when errors are enabled.
	void write_error_line(const char *p_format, ...) __attribute__((format(printf, 2, 3)));

	// The report's first line prefix for a kind ("**ERROR**" …); null for an unknown kind.
	static const char *get_kind_text(ErrorKind p_kind);

	virtual ~Logger() {}
};

// Writes to the process's standard output and standard error.
class StdLogger : public Logger {
public:
	virtual void log_formatted(const char *p_format, va_list p_list, bool p_err) override;
	virtual ~StdLogger() override {}
};

// Writes a log file. At construction the log of the previous run is copied to a
// time-stamped backup beside it ("zarvo.log" to "zarvo_2024-03-05_14.07.09.log"), backups
// beyond the kept count are deleted oldest first, and a fresh log is opened. Every
// failure is silent: the logger then writes nothing.
class RotatedFileLogger : public Logger {
	String log_path;
	// Files kept: the current log plus at most kept_file_limit - 1 backups.
	int kept_file_limit;
	FileAccess *log_file = nullptr;

	// Removes the oldest backups in p_dir, the log's open folder, past the kept-file limit.
	void clear_old_backups(DirAccess *p_dir);
	void rotate_file();

public:
	explicit RotatedFileLogger(const String &p_base_path, int p_max_files = 10);

	virtual void log_formatted(const char *p_format, va_list p_list, bool p_err) override;

	// Whether p_name is a backup made by this logger for a log with this stem and
	// extension: the stem, the time stamp, then "." and the extension when there is one.
	static bool is_backup_name(const String &p_name, const String &p_stem, const String &p_extension);

	virtual ~RotatedFileLogger() override;
};

// Forwards to a list of sub-loggers, which it owns and deletes with itself.
class CompositeLogger : public Logger {
	Vector<Logger *> loggers;

public:
	explicit CompositeLogger(const Vector<Logger *> &p_loggers);

	virtual void log_formatted(const char *p_format, va_list p_list, bool p_err) override;
	virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
			const char *p_rationale, ErrorKind p_kind = ERR_KIND_ERROR) override;

	void add_logger(Logger *p_logger);
	int get_logger_count() const { return loggers.size(); }

	virtual ~CompositeLogger() override;
};

#endif // ZARVO_LOGGER_H
