/*
 * Checks how printed lines and error reports travel to the logger and through the handler chains.
 * The printing tests swap the process-wide logger for a recording probe, register handler entries
 * that point at objects on the test's own stack, print, and compare what both sides recorded. The
 * logger, the chains and the printing switches are global state, so a test that registers an entry
 * has to remove it before its locals die. Otherwise a later print would write through a dangling
 * pointer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/io/logger.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace {

// Passing the length keeps a text with an embedded NUL whole; building the string from the pointer
// alone would cut it there.
std::string utf8_of(const String &p_string) {
	ByteString bytes = p_string.utf8();
	return std::string(bytes.get_data(), size_t(bytes.length()));
}

// Stands in for the platform's logger while it lives: records what reaches it and, for
// each error report, whether another thread could take the global lock at that moment.
class ProbeLogger : public Logger {
public:
	// Runs in step with lines_err: one log_formatted call adds one element to each, so equal
	// indexes belong together.
	std::vector<std::string> lines;
	std::vector<bool> lines_err;
	std::vector<bool> report_saw_lock_free;

	virtual void log_formatted(const char *p_format, va_list p_list, bool p_err) override {
		// vsnprintf writes at most 511 characters and the terminator, so a longer line would be
		// recorded cut short, not overflow.
		char buf[512];
		vsnprintf(buf, sizeof(buf), p_format, p_list);
		lines.push_back(buf);
		lines_err.push_back(p_err);
	}

	virtual void log_error(const char *, const char *, int, const char *, const char *, ErrorKind) override {
		bool lock_free = false;
		// A second thread has to try, because the reporting thread could succeed on a recursive
		// mutex that it already holds, and the test would then prove nothing.
		std::thread probe([&lock_free]() {
			lock_free = get_global_mutex().try_lock();
			if (lock_free) {
				get_global_mutex().unlock();
			}
		});
		// Joining before the read makes the thread's write visible and keeps the captured local
		// alive for as long as the thread uses it.
		probe.join();
		report_saw_lock_free.push_back(lock_free);
	}
};

// Installs a ProbeLogger as the platform's only logger, and a fresh standard one after.
class ProbeLoggerScope {
public:
	// Kept for reading the records; this class does not free it.
	ProbeLogger *probe;

	ProbeLoggerScope() {
		probe = new_object<ProbeLogger>();
		Vector<Logger *> loggers;
		loggers.push_back(probe);
		OS::get_singleton()->set_logger(new_object<CompositeLogger>(loggers));
	}
	// Also runs when a failed ASSERT returns from the test early, so the probe does not stay
	// installed for the next test.
	~ProbeLoggerScope() {
		Vector<Logger *> loggers;
		loggers.push_back(new_object<StdLogger>());
		OS::get_singleton()->set_logger(new_object<CompositeLogger>(loggers));
	}
};

struct Call {
	std::string who;
	std::string text;
	bool error;
};

// Both entries write to one list, so the order of the calls between A and B can be read from it.
struct Recorder {
	std::vector<Call> calls;
	PrintHandlerEntry a;
	PrintHandlerEntry b;

	static void on_a(void *p_userdata, const String &p_string, bool p_error) {
		static_cast<Recorder *>(p_userdata)->calls.push_back({ "A", utf8_of(p_string), p_error });
	}
	static void on_b(void *p_userdata, const String &p_string, bool p_error) {
		static_cast<Recorder *>(p_userdata)->calls.push_back({ "B", utf8_of(p_string), p_error });
	}

	// The entries hold the address of this object, so a copy of a Recorder would still record into
	// the original.
	Recorder() {
		a.printfunc = on_a;
		a.userdata = this;
		b.printfunc = on_b;
		b.userdata = this;
	}
};

// Keeps the printing switches as they were found.
class FlagsScope {
	// Read when the object is created, so it must be declared before the test changes a switch.
	bool lines = print_lines_flag;
	bool errors = print_errors_flag;

public:
	~FlagsScope() {
		print_lines_flag = lines;
		print_errors_flag = errors;
	}
};

} // namespace

// Three lines make five calls: B and A for each of the first two, then B alone once A is gone. The
// fourth line reaches only the logger.
TEST(PrintString, LinesGoToTheLoggerThenToHandlersNewestFirst) {
	ProbeLoggerScope scope;
	Recorder rec;
	add_print_handler(&rec.a);
	add_print_handler(&rec.b);

	output_line(String::chr(0xE9) + " line");
	print_error("bad");

	// B is called before A, so this takes out an entry that is not the first in calling order, and
	// B must keep working.
	remove_print_handler(&rec.a);
	output_line("only B");
	remove_print_handler(&rec.b);
	output_line("nobody");

	ASSERT_EQ(rec.calls.size(), 5u);
	EXPECT_EQ(rec.calls[0].who, "B");
	EXPECT_EQ(rec.calls[1].who, "A");
	EXPECT_EQ(rec.calls[0].text, "\xC3\xA9 line");
	EXPECT_FALSE(rec.calls[0].error);
	EXPECT_EQ(rec.calls[2].who, "B");
	EXPECT_EQ(rec.calls[3].who, "A");
	EXPECT_EQ(rec.calls[3].text, "bad");
	EXPECT_TRUE(rec.calls[3].error);
	EXPECT_EQ(rec.calls[4].who, "B");
	EXPECT_EQ(rec.calls[4].text, "only B");

	// The logger gets the text as UTF-8 with a line end, with the error flag of the call.
	const std::vector<std::string> expected = { "\xC3\xA9 line\n", "bad\n", "only B\n", "nobody\n" };
	EXPECT_EQ(scope.probe->lines, expected);
	EXPECT_EQ(scope.probe->lines_err, (std::vector<bool>{ false, true, false, false }));
}

TEST(PrintString, SwitchedOffLinesAreNeitherPrintedNorHandedOn) {
	ProbeLoggerScope scope;
	FlagsScope flags;
	Recorder rec;
	add_print_handler(&rec.a);

	print_lines_flag = false;
	output_line("hidden");
	print_error("shown");
	print_lines_flag = true;
	print_errors_flag = false;
	print_error("hidden");
	output_line("shown");
	print_errors_flag = true;

	remove_print_handler(&rec.a);
	ASSERT_EQ(rec.calls.size(), 2u);
	EXPECT_EQ(rec.calls[0].text, "shown");
	// Both surviving lines say "shown", so the flag tells them apart: the error came first, while
	// plain lines were off.
	EXPECT_TRUE(rec.calls[0].error);
	EXPECT_EQ(rec.calls[1].text, "shown");
	EXPECT_FALSE(rec.calls[1].error);
	EXPECT_EQ(scope.probe->lines, (std::vector<std::string>{ "shown\n", "shown\n" }));
}

TEST(PrintString, VerboseLinesOnlyWhenVerbose) {
	ProbeLoggerScope scope;
	OS *os = OS::get_singleton();
	const bool was_verbose = os->is_stdout_verbose();
	Recorder rec;
	add_print_handler(&rec.a);

	os->set_stdout_verbose(false);
	output_verbose("quiet");
	os->set_stdout_verbose(true);
	output_verbose("loud");
	// FlagsScope does not cover this switch, so it is put back by hand before an assertion can
	// leave the test.
	os->set_stdout_verbose(was_verbose);

	remove_print_handler(&rec.a);
	ASSERT_EQ(rec.calls.size(), 1u);
	EXPECT_EQ(rec.calls[0].text, "loud");
	EXPECT_EQ(scope.probe->lines, std::vector<std::string>{ "loud\n" });
}

TEST(PrintString, RemovingAnUnknownHandlerReportsAfterUnlocking) {
	// Declared first and so destroyed last: the error switch returns to its old state only after a
	// standard logger is back.
	ReportCapture capture;
	ProbeLoggerScope scope;
	PrintHandlerEntry never_added;
	never_added.printfunc = [](void *, const String &, bool) {};
	print_errors_flag = true; // The probe is the only logger; the capture restores the switch.

	remove_print_handler(&never_added);

	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"l == nullptr\" is true.");
	EXPECT_EQ(capture.last().function, "remove_print_handler");
	EXPECT_EQ(capture.last().file, "core/print_string");
	EXPECT_EQ(capture.last().message, "");
	// The logger runs outside any lock, so another thread can take the global lock while
	// it handles this report only if remove_print_handler let go of it first.
	ASSERT_EQ(scope.probe->report_saw_lock_free.size(), 1u);
	EXPECT_TRUE(scope.probe->report_saw_lock_free[0]);
}

TEST(PrintString, HandlerMayReportAndPrintFromItsCallback) {
	ReportCapture capture;
	ProbeLoggerScope scope;
	struct Reentrant {
		PrintHandlerEntry entry;
		int depth = 0;
		static void callback(void *p_userdata, const String &p_string, bool) {
			Reentrant *self = static_cast<Reentrant *>(p_userdata);
			// The old depth is compared but the new one is stored before the nested print. The
			// nested call therefore sees 1, prints nothing and ends the recursion with depth at 2.
			if (self->depth++ == 0) {
				ERR_PRINT("from a print handler");
				output_line(p_string + " again");
			}
		}
	} reentrant;
	reentrant.entry.printfunc = Reentrant::callback;
	reentrant.entry.userdata = &reentrant;
	add_print_handler(&reentrant.entry);

	output_line("first");

	remove_print_handler(&reentrant.entry);
	EXPECT_EQ(reentrant.depth, 2);
	EXPECT_TRUE(capture.has_condition("from a print handler"));
	// The logger is served before the handlers, so "first" precedes the nested line. The error
	// report is missing here because the probe's log_error records only the lock result.
	EXPECT_EQ(scope.probe->lines, (std::vector<std::string>{ "first\n", "first again\n" }));
}

TEST(PrintString, ErrorHandlerChain) {
	struct Seen {
		std::vector<std::string> order;
		static void on_a(void *p_userdata, const char *, const char *, int, const char *, const char *, ErrorKind) {
			static_cast<Seen *>(p_userdata)->order.push_back("A");
		}
		static void on_b(void *p_userdata, const char *, const char *, int, const char *, const char *, ErrorKind) {
			static_cast<Seen *>(p_userdata)->order.push_back("B");
		}
	} seen;
	ErrorHandlerEntry a;
	a.errfunc = Seen::on_a;
	a.userdata = &seen;
	ErrorHandlerEntry b;
	b.errfunc = Seen::on_b;
	b.userdata = &seen;

	ReportCapture capture; // Registered first, so it is called last and sees every report.
	add_error_handler(&a);
	add_error_handler(&b);
	ERR_PRINT("one");
	remove_error_handler(&a);
	ERR_PRINT("two");
	remove_error_handler(&a); // Silent: no report for an entry that is not in the chain.
	remove_error_handler(&b);
	ERR_PRINT("three");

	// "one" reaches B then A, "two" only B, and "three" neither, while the capture counts all
	// three.
	EXPECT_EQ(seen.order, (std::vector<std::string>{ "B", "A", "B" }));
	EXPECT_EQ(capture.count(), 3u);
}

TEST(PrintString, StringReportsAreHandedOnAsUtf8) {
	ReportCapture capture;
	const String e_acute = String::chr(0xE9);

	report_error("f", "file", 1, e_acute + "cond");
	// The literal is split because a hex escape takes in every hex digit that follows, and the "c"
	// of "cond" would be read as part of it.
	EXPECT_EQ(capture.last().condition, "\xC3\xA9"
										"cond");
	EXPECT_EQ(capture.last().message, "");
	EXPECT_EQ(capture.last().kind, ERR_KIND_ERROR);

	report_error("f", "file", 2, "cond", e_acute, ERR_KIND_WARNING);
	EXPECT_EQ(capture.last().condition, "cond");
	EXPECT_EQ(capture.last().message, "\xC3\xA9");
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);

	report_error("f", "file", 3, String("c"), e_acute + "m", ERR_KIND_SCRIPT);
	EXPECT_EQ(capture.last().condition, "c");
	EXPECT_EQ(capture.last().message, "\xC3\xA9m");
	EXPECT_EQ(capture.last().kind, ERR_KIND_SCRIPT);
	EXPECT_EQ(capture.last().line, 3);
	EXPECT_EQ(capture.count(), 3u);
}
