#include "core/io/logger.h"

#include <cstdio>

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
