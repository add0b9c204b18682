#include "core/print_string.h"

#include <cstdio>

#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/ustring.h"

bool print_lines_flag = true;
bool print_errors_flag = true;
bool flush_on_print_flag = true;

static PrintHandlerEntry *print_handler_list = nullptr;

void add_print_handler(PrintHandlerEntry *p_handler) {
	global_lock();
	p_handler->next = print_handler_list;
	print_handler_list = p_handler;
	global_unlock();
}

void remove_print_handler(PrintHandlerEntry *p_handler) {
	global_lock();
	PrintHandlerEntry *prev = nullptr;
	PrintHandlerEntry *l = print_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev) {
				prev->next = l->next;
			} else {
				print_handler_list = l->next;
			}
			break;
		}
		prev = l;
		l = l->next;
	}
	global_unlock();
	// Reported only after unlocking, so that the report's own handlers run unhindered.
	ERR_FAIL_COND_AT("core/print_string", __LINE__, l == nullptr);
}

static void call_print_handlers(const String &p_string, bool p_error) {
	global_lock();
	PrintHandlerEntry *l = print_handler_list;
	while (l) {
		l->printfunc(l->userdata, p_string, p_error);
		l = l->next;
	}
	global_unlock();
}

void output_line(const String &p_string) {
	if (!print_lines_flag) {
		return;
	}
	OS *os = OS::get_singleton();
	if (likely(os && os->get_logger())) {
		os->print("%s\n", p_string.utf8().get_data());
	} else {
		// Before the platform exists or after it is gone, lines still reach stdout.
		fprintf(stdout, "%s\n", p_string.utf8().get_data());
		if (flush_on_print_flag) {
			fflush(stdout);
		}
	}
	call_print_handlers(p_string, false);
}

void print_error(const String &p_string) {
	if (!print_errors_flag) {
		return;
	}
	OS *os = OS::get_singleton();
	if (likely(os && os->get_logger())) {
		os->printerr("%s\n", p_string.utf8().get_data());
	} else {
		fprintf(stderr, "%s\n", p_string.utf8().get_data());
	}
	call_print_handlers(p_string, true);
}

void output_verbose(const String &p_string) {
	OS *os = OS::get_singleton();
	if (os && os->is_stdout_verbose()) {
		// A copy, so that a handler changing the caller's string cannot change what the
		// later handlers see.
		output_line(String(p_string));
	}
}
