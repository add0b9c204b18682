#ifndef ZARVO_LOGGER_H
#define ZARVO_LOGGER_H

#include <cstdarg>

#include "core/error_macros.h"
#include "core/vector.h"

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
