/*
 * Gives engine code its checks as macros, because a check must leave the function or loop it
 * stands in and record that place through __FILE__ and __LINE__, which a function cannot do for
 * its caller. A failed check turns its own source text into the condition string and calls a
 * reporter with it. The name tells how control leaves: plain forms return nothing, _V forms return
 * a value, CONTINUE and BREAK act on the loop, CRASH forms end the process. _MSG adds a text and
 * _AT takes the position from outside. Listeners join through a linked chain of entries they own.
 */
#ifndef ZARVO_ERROR_MACROS_H
#define ZARVO_ERROR_MACROS_H

// The one error reporter. Every checked failure in the engine goes through report_error
// (or report_index_error), which hands the report to the platform's logger and then to
// every registered error handler. Nothing is thrown: after reporting, the caller returns
// its documented default, continues or breaks its loop, or, for a fatal check, stops the
// process at once.

#include <atomic>

#include "core/typedefs.h"

// A forward declaration is enough, since the reporters take String only by reference; a source
// file that passes one must include the full class itself.
class String;

// Kind of a report, passed on as an integer to loggers and handlers.
enum ErrorKind {
	// Default kind of each report_error form below. Fatal checks use it too and differ only by the
	// "FATAL: " at the start of their text, so a handler that must tell them apart has to read the
	// text.
	ERR_KIND_ERROR = 0,
	// Passed by the WARN_ macros; the checks that return, continue or break report plain errors.
	ERR_KIND_WARNING = 1,
	// No macro here passes this kind or the next one: such a report needs a direct call to
	// report_error.
	ERR_KIND_SCRIPT = 2,
	ERR_KIND_SHADER = 3,
};

// Runs on the reporting thread while the handler list is locked, so a slow handler holds up the
// reports of other threads. The texts may lie in a temporary UTF-8 or stack buffer that is gone
// once the report returns: a handler that keeps them must copy them. p_message is an empty string,
// not null, when the site gave no message.
typedef void (*ErrorHandlerFunc)(void *p_userdata, const char *p_function, const char *p_file, int p_line,
		const char *p_condition, const char *p_message, ErrorKind p_kind);

// A node of the error-handler chain. The registering code owns it (usually embedded in
// itself) and must keep it alive until remove_error_handler.
struct ErrorHandlerEntry {
	// Called without a null check, so it must be set before the entry is added.
	ErrorHandlerFunc errfunc = nullptr;
	// Handed back unchanged as the handler's first argument, which lets a plain function reach the
	// object that registered it.
	void *userdata = nullptr;
	// Written by the chain's own functions under their lock. An entry has one link, so it can
	// stand in the chain only once: added again while it is the head, it would point at itself and
	// the walk would not end.
	ErrorHandlerEntry *next = nullptr;
};

// Puts the entry at the head, so the handler added last is called first. The chain keeps the
// pointer and copies nothing.
void add_error_handler(ErrorHandlerEntry *p_handler);
// Finds the entry by its address and joins its neighbours; an entry that is not in the chain
// changes nothing. It takes the same lock as the walk in report_error, so once it has returned no
// other thread is still inside this handler.
void remove_error_handler(ErrorHandlerEntry *p_handler);

// The form the others end in. Without a logger it writes to stderr, if print_errors_flag is set:
// the message makes the headline there, and the condition takes its place when the message is null
// or empty. The handlers are called in either case.
void report_error(const char *p_function, const char *p_file, int p_line, const char *p_condition,
		const char *p_message, ErrorKind p_kind = ERR_KIND_ERROR);
// Passes "" on as the message. With the kind in fifth place, a site can give a kind without a
// message, as WARN_PRINT does; a text in fifth place selects a form with a message instead.
void report_error(const char *p_function, const char *p_file, int p_line, const char *p_condition,
		ErrorKind p_kind = ERR_KIND_ERROR);
// The UTF-8 copy of the message is a temporary that lives until the forwarded call has returned,
// handlers included.
void report_error(const char *p_function, const char *p_file, int p_line, const char *p_condition,
		const String &p_message, ErrorKind p_kind = ERR_KIND_ERROR);
// Chosen when the condition text is itself a String, as with ERR_PRINT on a text built at run
// time. A string literal goes to the char form, which matches it without a conversion.
void report_error(const char *p_function, const char *p_file, int p_line, const String &p_condition,
		ErrorKind p_kind = ERR_KIND_ERROR);
void report_error(const char *p_function, const char *p_file, int p_line, const String &p_condition,
		const String &p_message, ErrorKind p_kind = ERR_KIND_ERROR);

// Builds "Index <expr> = <value> is out of bounds (<size expr> = <size>)." with "FATAL: "
// in front for the fatal form, and reports it. The caller stops the process after a fatal one.
void report_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size,
		const char *p_index_str, const char *p_size_str, bool p_fatal = false);

// Stops the process at once after a fatal report, without further output.
[[noreturn]] void fatal_stop();

// Names the function in which the macro is used. It is passed as an argument of its own and not
// joined to the literals beside it, since compilers such as GCC treat it as a variable and not as
// a string literal.
#define FUNCTION_STR __FUNCTION__

// fatal_stop ends in abort(), so neither destructors of static objects nor atexit handlers run.
// Because it is [[noreturn]], a CRASH_ check can close a function that returns a value without a
// return after it.
#define GENERATE_TRAP() fatal_stop()

// ---- Index checks ----

#define ERR_FAIL_INDEX_AT(m_file, m_line, m_index, m_size)                                                    \
	do {                                                                                                      \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                               \
			report_index_error(FUNCTION_STR, m_file, m_line, m_index, m_size, _STR(m_index), _STR(m_size)); \
			return;                                                                                           \
		}                                                                                                     \
	} while (0)

// With p_idx 5 and a size of 5, 5 >= 5 fails, the report says that index p_idx = 5 is out of
// bounds, and m_retval is returned. An index of -1 fails the first test, and a size of 0 refuses
// every index. m_retval is evaluated only on failure, but the index is evaluated more than once
// even when it passes, so it must have no side effects: i++ would step twice.
#define ERR_FAIL_INDEX_V_AT(m_file, m_line, m_index, m_size, m_retval)                                        \
	do {                                                                                                      \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                               \
			report_index_error(FUNCTION_STR, m_file, m_line, m_index, m_size, _STR(m_index), _STR(m_size)); \
			return m_retval;                                                                                  \
		}                                                                                                     \
	} while (0)

// Passes true for p_fatal, which puts "FATAL: " in front of the text. The report has to come
// before the trap, since nothing after the trap runs.
#define CRASH_BAD_INDEX_AT(m_file, m_line, m_index, m_size)                                                         \
	do {                                                                                                            \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                     \
			report_index_error(FUNCTION_STR, m_file, m_line, m_index, m_size, _STR(m_index), _STR(m_size), true); \
			GENERATE_TRAP();                                                                                        \
		}                                                                                                           \
	} while (0)

// Reports the position of the check itself. The _AT form serves code that has another position to
// blame, though FUNCTION_STR still names the function that holds the macro. Arguments that are
// macros are expanded on the way to _AT, so a size written as a macro of value 10 appears in the
// report as 10 and not by its name.
#define ERR_FAIL_INDEX(m_index, m_size) ERR_FAIL_INDEX_AT(__FILE__, __LINE__, m_index, m_size)
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval) ERR_FAIL_INDEX_V_AT(__FILE__, __LINE__, m_index, m_size, m_retval)
#define CRASH_BAD_INDEX(m_index, m_size) CRASH_BAD_INDEX_AT(__FILE__, __LINE__, m_index, m_size)

// Unsigned indexes: only the upper bound can fail.
#define ERR_FAIL_UNSIGNED_INDEX(m_index, m_size)                                                                \
	do {                                                                                                        \
		if (unlikely((m_index) >= (m_size))) {                                                                  \
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size)); \
			return;                                                                                             \
		}                                                                                                       \
	} while (0)

// An index that wrapped below zero is still caught: a 64-bit size_t(-1) is 18446744073709551615,
// above any real size. It is printed as -1, because report_index_error takes the index as int64_t.
#define ERR_FAIL_UNSIGNED_INDEX_V(m_index, m_size, m_retval)                                                    \
	do {                                                                                                        \
		if (unlikely((m_index) >= (m_size))) {                                                                  \
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size)); \
			return m_retval;                                                                                    \
		}                                                                                                       \
	} while (0)

// Code after this check may use the index without a further test, as a bad one never gets past the
// trap.
#define CRASH_BAD_UNSIGNED_INDEX(m_index, m_size)                                                                     \
	do {                                                                                                              \
		if (unlikely((m_index) >= (m_size))) {                                                                        \
			report_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, _STR(m_index), _STR(m_size), true); \
			GENERATE_TRAP();                                                                                          \
		}                                                                                                             \
	} while (0)

// ---- Null checks ----

#define ERR_FAIL_NULL(m_param)                                                                                   \
	do {                                                                                                         \
		if (unlikely(!(m_param))) {                                                                              \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.");          \
			return;                                                                                              \
		}                                                                                                        \
	} while (0)

// m_msg is evaluated only when the check fails, so building a String for it costs nothing on the
// good path. It may be a literal or a String; overloading picks the reporter.
#define ERR_FAIL_NULL_MSG(m_param, m_msg)                                                                        \
	do {                                                                                                         \
		if (unlikely(!(m_param))) {                                                                              \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.", m_msg);   \
			return;                                                                                              \
		}                                                                                                        \
	} while (0)

// Tests with !, so whatever can be read as true or false fits, not only raw pointers. The
// parameter is evaluated once, as its second use is text only. Unlike ERR_FAIL_COND_V, the report
// does not show what is returned.
#define ERR_FAIL_NULL_V(m_param, m_retval)                                                                       \
	do {                                                                                                         \
		if (unlikely(!(m_param))) {                                                                              \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.");          \
			return m_retval;                                                                                     \
		}                                                                                                        \
	} while (0)

// The return value comes before the message. In a function that itself returns text, the two could
// be swapped and still compile.
#define ERR_FAIL_NULL_V_MSG(m_param, m_retval, m_msg)                                                            \
	do {                                                                                                         \
		if (unlikely(!(m_param))) {                                                                              \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" _STR(m_param) "\" is null.", m_msg);   \
			return m_retval;                                                                                     \
		}                                                                                                        \
	} while (0)

// ---- Condition checks ----

#define ERR_FAIL_COND_AT(m_file, m_line, m_cond)                                                  \
	do {                                                                                          \
		if (unlikely(m_cond)) {                                                                   \
			report_error(FUNCTION_STR, m_file, m_line, "Condition \"" _STR(m_cond) "\" is true."); \
			return;                                                                               \
		}                                                                                         \
	} while (0)

// Fails when the condition is true, so the caller writes the bad case. ERR_FAIL_COND_V(id == 0,
// Variant()) reports that condition "id == 0" is true, followed by "Returned: Variant()". The
// returned value appears as source text, not as what it is at run time.
#define ERR_FAIL_COND_V_AT(m_file, m_line, m_cond, m_retval)                                                                 \
	do {                                                                                                                     \
		if (unlikely(m_cond)) {                                                                                              \
			report_error(FUNCTION_STR, m_file, m_line, "Condition \"" _STR(m_cond) "\" is true. Returned: " _STR(m_retval)); \
			return m_retval;                                                                                                 \
		}                                                                                                                    \
	} while (0)

// No build switch removes these checks, so a condition that does work, such as the push_back in
// global_constants.cpp, still runs in every build, and runs once.
#define ERR_FAIL_COND(m_cond) ERR_FAIL_COND_AT(__FILE__, __LINE__, m_cond)
// A return value with a comma outside parentheses, such as a template type with two parameters,
// would be split into two macro arguments; give it a name first.
#define ERR_FAIL_COND_V(m_cond, m_retval) ERR_FAIL_COND_V_AT(__FILE__, __LINE__, m_cond, m_retval)

// Condition and message travel in separate fields, so a handler can show the one without the
// other.
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                                                    \
	do {                                                                                                    \
		if (unlikely(m_cond)) {                                                                             \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true.", m_msg); \
			return;                                                                                         \
		}                                                                                                   \
	} while (0)

#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                                                               \
	do {                                                                                                                           \
		if (unlikely(m_cond)) {                                                                                                    \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returned: " _STR(m_retval), m_msg); \
			return m_retval;                                                                                                       \
		}                                                                                                                          \
	} while (0)

// Written without do { } while (0), because continue would then act on that inner loop and the
// rest of the outer body would run. The closing else ((void)0) takes the semicolon at the use and
// completes the macro's own if, so an else that follows still belongs to the if around the macro.
#define ERR_CONTINUE(m_cond)                                                                                       \
	if (unlikely(m_cond)) {                                                                                        \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Continuing.");     \
		continue;                                                                                                  \
	} else                                                                                                         \
		((void)0)

// In a for loop the step expression still runs after the check fails. In a while loop the advance
// must come before the check, or the same element is tested again without end.
#define ERR_CONTINUE_MSG(m_cond, m_msg)                                                                            \
	if (unlikely(m_cond)) {                                                                                        \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Continuing.", m_msg); \
		continue;                                                                                                  \
	} else                                                                                                         \
		((void)0)

// Shaped like ERR_CONTINUE for the same reason. It leaves the nearest loop or switch, so inside a
// switch only the switch ends and the loop around it goes on.
#define ERR_BREAK(m_cond)                                                                                        \
	if (unlikely(m_cond)) {                                                                                      \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Breaking.");     \
		break;                                                                                                   \
	} else                                                                                                       \
		((void)0)

// Code after the loop still runs, so it must cope with a result that is only partly built.
#define ERR_BREAK_MSG(m_cond, m_msg)                                                                             \
	if (unlikely(m_cond)) {                                                                                      \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Breaking.", m_msg); \
		break;                                                                                                   \
	} else                                                                                                       \
		((void)0)

// The reporter runs to its end, logger and handlers included, before the process stops.
#define CRASH_COND(m_cond)                                                                                   \
	do {                                                                                                     \
		if (unlikely(m_cond)) {                                                                              \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"" _STR(m_cond) "\" is true."); \
			GENERATE_TRAP();                                                                                 \
		}                                                                                                    \
	} while (0)

#define CRASH_COND_MSG(m_cond, m_msg)                                                                               \
	do {                                                                                                            \
		if (unlikely(m_cond)) {                                                                                     \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"" _STR(m_cond) "\" is true.", m_msg); \
			GENERATE_TRAP();                                                                                        \
		}                                                                                                           \
	} while (0)

// ---- Unconditional failures ----

#define ERR_FAIL()                                                         \
	do {                                                                   \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed."); \
		return;                                                            \
	} while (0)

// Has no test of its own, so it belongs in a branch already known to be wrong; statements after it
// in the same block are not reached.
#define ERR_FAIL_MSG(m_msg)                                                       \
	do {                                                                          \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed.", m_msg); \
		return;                                                                   \
	} while (0)

// ERR_FAIL_V(nullptr) returns nullptr and reports "Method failed. Returning: nullptr".
#define ERR_FAIL_V(m_retval)                                                                              \
	do {                                                                                                  \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed. Returning: " _STR(m_retval));     \
		return m_retval;                                                                                  \
	} while (0)

#define ERR_FAIL_V_MSG(m_retval, m_msg)                                                                       \
	do {                                                                                                      \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed. Returning: " _STR(m_retval), m_msg); \
		return m_retval;                                                                                      \
	} while (0)

// Fits functions of any return type, since control does not come back from the trap.
#define CRASH_NOW()                                                               \
	do {                                                                          \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Method failed."); \
		GENERATE_TRAP();                                                          \
	} while (0)

#define CRASH_NOW_MSG(m_msg)                                                             \
	do {                                                                                 \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Method failed.", m_msg); \
		GENERATE_TRAP();                                                                 \
	} while (0)

// ---- Plain reports (the text stands in the condition field) ----

#define ERR_PRINT(m_text) report_error(FUNCTION_STR, __FILE__, __LINE__, m_text)
// The kind stands in fifth place, which selects the reporters without a message, for a literal and
// a String alike.
#define WARN_PRINT(m_text) report_error(FUNCTION_STR, __FILE__, __LINE__, m_text, ERR_KIND_WARNING)

// Once per site and process, whichever threads reach the site.
#define ERR_PRINT_ONCE(m_text)                                               \
	do {                                                                     \
		static std::atomic<bool> printed(false);                             \
		if (!printed.exchange(true, std::memory_order_relaxed)) {            \
			report_error(FUNCTION_STR, __FILE__, __LINE__, m_text);          \
		}                                                                    \
	} while (0)

// exchange sets the flag and answers its old value in one step, so of several threads arriving
// together just one sees false and reports. Relaxed order is enough, because the flag guards no
// other data. m_text is evaluated only for that one report. In a template function each
// instantiation has its own flag.
#define WARN_PRINT_ONCE(m_text)                                                           \
	do {                                                                                  \
		static std::atomic<bool> printed(false);                                          \
		if (!printed.exchange(true, std::memory_order_relaxed)) {                         \
			report_error(FUNCTION_STR, __FILE__, __LINE__, m_text, ERR_KIND_WARNING);     \
		}                                                                                 \
	} while (0)

// Reported once per site and process.
#define WARN_DEPRECATED_MSG(m_msg)                                                                                              \
	do {                                                                                                                        \
		static std::atomic<bool> warning_shown(false);                                                                          \
		if (!warning_shown.exchange(true, std::memory_order_relaxed)) {                                                         \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "This method has been deprecated and will be removed in the future.", \
					m_msg, ERR_KIND_WARNING);                                                                                   \
		}                                                                                                                       \
	} while (0)

#endif // ZARVO_ERROR_MACROS_H
