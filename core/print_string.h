#ifndef ZARVO_PRINT_STRING_H
#define ZARVO_PRINT_STRING_H

#include "core/typedefs.h"

class String;

// Process-wide printing switches, all on at start-up. The platform's start-up sets them
// once, before other threads run; printing functions and loggers read them unlocked.
extern bool print_lines_flag;
extern bool print_errors_flag;
extern bool flush_on_print_flag;

typedef void (*PrintHandlerFunc)(void *p_userdata, const String &p_string, bool p_error);

// A node of the print-handler chain, owned by whoever registers it.
struct PrintHandlerEntry {
	PrintHandlerFunc printfunc = nullptr;
	void *userdata = nullptr;
	PrintHandlerEntry *next = nullptr;
};

void add_print_handler(PrintHandlerEntry *p_handler);
void remove_print_handler(PrintHandlerEntry *p_handler);

// A plain output line: to the platform's logger, then to every print handler.
void output_line(const String &p_string);
// An error output line (no file, line or kind): the same path with the error flag set.
void print_error(const String &p_string);
// output_line, only when the platform's verbose flag is on.
void output_verbose(const String &p_string);

#endif // ZARVO_PRINT_STRING_H
