#ifndef ZARVO_UNIX_TERMINAL_LOGGER_H
#define ZARVO_UNIX_TERMINAL_LOGGER_H

#include "core/io/logger.h"

// The platform's logger: error reports as two lines on standard error, coloured with ANSI
// sequences when standard output is a terminal. Plain output keeps the standard logger's
// handling.
class UnixTerminalLogger : public StdLogger {
public:
	virtual void log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
			const char *p_rationale, ErrorKind p_kind = ERR_KIND_ERROR) override;

	virtual ~UnixTerminalLogger() override {}
};

#endif // ZARVO_UNIX_TERMINAL_LOGGER_H
