#include "core/error_macros.h"

#include <cstdio>
#include <cstdlib>

#include "core/io/logger.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/ustring.h"

static ErrorHandlerEntry *error_handler_list = nullptr;

// The handler list has a lock of its own, not the global one: reports are made while
// other locks are held (the class registry's among them), and the global lock is taken
// before those locks when classes register, so taking it here could deadlock.
static Mutex &error_handler_mutex() {
	// Built on first use, so reports made during static initialisation find it ready.
	static Mutex mutex;
	return mutex;
}

void add_error_handler(ErrorHandlerEntry *p_handler) {
	error_handler_mutex().lock();
	p_handler->next = error_handler_list;
	error_handler_list = p_handler;
	error_handler_mutex().unlock();
}

void remove_error_handler(ErrorHandlerEntry *p_handler) {
	error_handler_mutex().lock();
	ErrorHandlerEntry *prev = nullptr;
	ErrorHandlerEntry *l = error_handler_list;
	while (l) {
		if (l == p_handler) {
			if (prev) {
				prev->next = l->next;
			} else {
				error_handler_list = l->next;
			}
			break;
		}
		prev = l;
		l = l->next;
	}
	error_handler_mutex().unlock();
}

void report_error(const char *p_function, const char *p_file, int p_line, const char *p_condition,
		ErrorKind p_kind) {
	report_error(p_function, p_file, p_line, p_condition, "", p_kind);
}

void report_error(const char *p_function, const char *p_file, int p_line, const char *p_condition,
		const char *p_message, ErrorKind p_kind) {
	OS *os = OS::get_singleton();
	if (likely(os && os->get_logger())) {
		os->get_logger()->log_error(p_function, p_file, p_line, p_condition, p_message, p_kind);
	} else if (print_errors_flag) {
		// Before the platform exists or after it is gone, reports still reach stderr in
		// the standard logger's form instead of being lost.
		const char *kind_text = Logger::get_kind_text(p_kind);
		fprintf(stderr, "%s: %s\n", kind_text ? kind_text : "**ERROR**", (p_message && *p_message) ? p_message : p_condition);
		fprintf(stderr, "   At: %s:%i:%s() - %s\n", p_file, p_line, p_function, p_condition);
	}

	error_handler_mutex().lock();
	ErrorHandlerEntry *l = error_handler_list;
	while (l) {
		l->errfunc(l->userdata, p_function, p_file, p_line, p_condition, p_message, p_kind);
		l = l->next;
	}
	error_handler_mutex().unlock();
}

// The String forms hand the text on as UTF-8.
void report_error(const char *p_function, const char *p_file, int p_line, const char *p_condition,
		const String &p_message, ErrorKind p_kind) {
	report_error(p_function, p_file, p_line, p_condition, p_message.utf8().get_data(), p_kind);
}

void report_error(const char *p_function, const char *p_file, int p_line, const String &p_condition,
		ErrorKind p_kind) {
	report_error(p_function, p_file, p_line, p_condition.utf8().get_data(), "", p_kind);
}

void report_error(const char *p_function, const char *p_file, int p_line, const String &p_condition,
		const String &p_message, ErrorKind p_kind) {
	report_error(p_function, p_file, p_line, p_condition.utf8().get_data(), p_message.utf8().get_data(), p_kind);
}

void report_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size,
		const char *p_index_str, const char *p_size_str, bool p_fatal) {
	static const char *format = "%sIndex %s = %lld is out of bounds (%s = %lld).";
	const char *prefix = p_fatal ? "FATAL: " : "";
	char stack_buf[512];
	int needed = snprintf(stack_buf, sizeof(stack_buf), format, prefix, p_index_str, (long long)p_index, p_size_str, (long long)p_size);
	if (needed < int(sizeof(stack_buf))) {
		report_error(p_function, p_file, p_line, stack_buf, "");
		return;
	}
	// Long expression texts: format again into a buffer of the exact size.
	char *buf = static_cast<char *>(Memory::alloc_static(size_t(needed) + 1));
	if (!buf) {
		report_error(p_function, p_file, p_line, stack_buf, "");
		return;
	}
	snprintf(buf, size_t(needed) + 1, format, prefix, p_index_str, (long long)p_index, p_size_str, (long long)p_size);
	report_error(p_function, p_file, p_line, buf, "");
	Memory::free_static(buf);
}

void fatal_stop() {
	abort();
}
