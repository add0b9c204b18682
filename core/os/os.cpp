#include "core/os/os.h"

#include <cstdarg>

#include "core/io/logger.h"
#include "core/os/memory.h"
#include "core/ustring.h"

OS *OS::singleton = nullptr;

void OS::print(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	_logger->log_formatted(p_format, argp, false);
	va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
	va_list argp;
	va_start(argp, p_format);
	_logger->log_formatted(p_format, argp, true);
	va_end(argp);
}

Logger *OS::get_logger() const {
	return _logger;
}

void OS::_set_logger(CompositeLogger *p_logger) {
	if (_logger) {
		free_object(_logger);
	}
	_logger = p_logger;
}

void OS::add_logger(Logger *p_logger) {
	if (!_logger) {
		Vector<Logger *> loggers;
		loggers.push_back(p_logger);
		_logger = new_object<CompositeLogger>(loggers);
	} else {
		_logger->add_logger(p_logger);
	}
}

String OS::get_user_data_dir() const {
	return ".";
}

String OS::make_safe_dir_name(const String &p_name, bool p_allow_dir_separator) const {
	Vector<String> invalid_chars = String(": * ? \" < > |").split(" ");
	if (p_allow_dir_separator) {
		// A name may then hold a path, but never one that climbs out of its parent.
		invalid_chars.push_back("..");
	} else {
		invalid_chars.push_back("/");
	}

	String safe_dir_name = p_name.replace("\\", "/").strip_edges();
	for (int i = 0; i < invalid_chars.size(); i++) {
		safe_dir_name = safe_dir_name.replace(invalid_chars[i], "-");
	}
	return safe_dir_name;
}

OS::OS() {
	singleton = this;
	Vector<Logger *> loggers;
	loggers.push_back(new_object<StdLogger>());
	_set_logger(new_object<CompositeLogger>(loggers));
}

OS::~OS() {
	if (_logger) {
		free_object(_logger);
		_logger = nullptr;
	}
	singleton = nullptr;
}
