#include "drivers/unix/unix_terminal_logger.h"

#include <cstdio>
#include <unistd.h>

#include "core/print_string.h"

void UnixTerminalLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
		const char *p_rationale, ErrorKind p_kind) {
	if (!print_errors_flag) {
		return;
	}

	const char *err_details;
	if (p_rationale && p_rationale[0]) {
		err_details = p_rationale;
	} else {
		err_details = p_code;
	}

	// The test is made on standard output, although both lines go to standard error: a
	// terminal user who redirects only stdout to a file still reads colours on the screen,
	// and a log captured from stdout and stderr together stays free of escape sequences.
	const bool colors = isatty(fileno(stdout));
	const char *red = colors ? "\E[0;31m" : "";
	const char *red_bold = colors ? "\E[1;31m" : "";
	const char *yellow = colors ? "\E[0;33m" : "";
	const char *yellow_bold = colors ? "\E[1;33m" : "";
	const char *magenta = colors ? "\E[0;35m" : "";
	const char *magenta_bold = colors ? "\E[1;35m" : "";
	const char *cyan = colors ? "\E[0;36m" : "";
	const char *cyan_bold = colors ? "\E[1;36m" : "";
	const char *reset = colors ? "\E[0m" : "";
	const char *bold = colors ? "\E[1m" : "";

	const char *format;
	const char *bold_color;
	const char *plain_color;
	switch (p_kind) {
		case ERR_KIND_WARNING:
			format = "%sWARNING: %s: %s%s%s\n";
			bold_color = yellow_bold;
			plain_color = yellow;
			break;
		case ERR_KIND_SCRIPT:
			format = "%sSCRIPT ERROR: %s: %s%s%s\n";
			bold_color = magenta_bold;
			plain_color = magenta;
			break;
		case ERR_KIND_SHADER:
			format = "%sSHADER ERROR: %s: %s%s%s\n";
			bold_color = cyan_bold;
			plain_color = cyan;
			break;
		case ERR_KIND_ERROR:
		default: // An unknown kind is still shown, as an error.
			format = "%sERROR: %s: %s%s%s\n";
			bold_color = red_bold;
			plain_color = red;
			break;
	}

	// The format comes from the fixed table above, never from the report.
	write_error_line(format, bold_color, p_function, reset, bold, err_details);
	write_error_line("%s   At: %s:%i.%s\n", plain_color, p_file, p_line, reset);
}
