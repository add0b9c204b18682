/*
 * Checks how loggers lay out error reports, obey the global print switches and pass formatted text
 * on. A recording subclass sits at the end of the chain, so a test can read what the base class or
 * a composite sends it, while the standard logger is checked through captured streams. The print
 * flags and the installed OS logger are shared by the whole process, so a test that changes a flag
 * makes a guard first. The last test leaves a new OS logger in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/logger.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "tests/test_utils.h"

namespace {

// Records what the base log_error hands to log_formatted.
class RecordingLogger : public Logger {
public:
	std::string out;
	std::string err;
	virtual void log_formatted(const char *p_format, va_list p_list, bool p_err) override {
		// Holds 1023 characters and the terminator; vsnprintf cuts anything longer, so messages in
		// these tests must stay short.
		char buf[1024];
		vsnprintf(buf, sizeof(buf), p_format, p_list);
		(p_err ? err : out) += buf;
	}
};

// Copies the three global switches when made and writes them back when destroyed, which also
// happens when a failed ASSERT leaves the test early.
struct FlagGuard {
	bool lines = print_lines_flag;
	bool errors = print_errors_flag;
	bool flush = flush_on_print_flag;
	~FlagGuard() {
		print_lines_flag = lines;
		print_errors_flag = errors;
		flush_on_print_flag = flush;
	}
};

} // namespace

TEST(Logger, ErrorFormatOfEachKind) {
	FlagGuard guard;
	print_errors_flag = true;
	struct Case {
		ErrorKind kind;
		const char *message;
		const char *first_line;
	} cases[] = {
		{ ERR_KIND_ERROR, "M", "**ERROR**: M\n" },
		{ ERR_KIND_WARNING, "M", "**WARNING**: M\n" },
		{ ERR_KIND_SCRIPT, "M", "**SCRIPT ERROR**: M\n" },
		{ ERR_KIND_SHADER, "M", "**SHADER ERROR**: M\n" },
		// Without a message the condition is printed twice.
		{ ERR_KIND_ERROR, "", "**ERROR**: T\n" },
	};
	for (const Case &c : cases) {
		RecordingLogger logger;
		logger.log_error("f", "a/b", 12, "T", c.message, c.kind);
		EXPECT_EQ(logger.err, std::string(c.first_line) + "   At: a/b:12:f() - T\n");
		EXPECT_EQ(logger.out, "");
	}
}

TEST(Logger, UnknownKindIsReportedThenPrintedAsError) {
	FlagGuard guard;
	ReportCapture capture;
	print_errors_flag = true; // The capture silences stderr; this logger only records.
	RecordingLogger logger;
	logger.log_error("f", "a", 1, "T", "M", ErrorKind(9));
	EXPECT_EQ(logger.err, "**ERROR**: M\n   At: a:1:f() - T\n");
	EXPECT_TRUE(capture.has_condition("Unknown error type"));
	EXPECT_EQ(capture.last().function, "log_error");
}

TEST(Logger, SwitchesSilenceOutput) {
	FlagGuard guard;
	RecordingLogger logger;
	print_errors_flag = false;
	logger.log_error("f", "a", 1, "T", "M");
	logger.write_error_line("%s", "x");
	EXPECT_EQ(logger.err, "");

	// The composite checks the switches before forwarding.
	Vector<Logger *> subs;
	// The composite takes over this logger, so the test frees nothing itself and may read sub only
	// while composite is alive.
	RecordingLogger *sub = new_object<RecordingLogger>();
	subs.push_back(sub);
	CompositeLogger composite(subs);
	print_lines_flag = false;
	va_list empty;
	// log_formatted wants a va_list, which only a variadic function can start, so the lambda turns
	// plain arguments into one.
	auto call = [&](bool p_err, const char *p_format, ...) {
		va_list list;
		va_start(list, p_format);
		composite.log_formatted(p_format, list, p_err);
		va_end(list);
	};
	(void)empty;
	call(false, "%d", 1);
	call(true, "%d", 2);
	composite.log_error("f", "a", 1, "T", "M");
	EXPECT_EQ(sub->out, "");
	EXPECT_EQ(sub->err, "");

	print_lines_flag = true;
	print_errors_flag = true;
	call(false, "%d-%s", 3, "x");
	call(true, "%d", 4);
	EXPECT_EQ(sub->out, "3-x");
	EXPECT_EQ(sub->err, "4");
}

TEST(Logger, StdLoggerStreams) {
	FlagGuard guard;
	print_lines_flag = true;
	print_errors_flag = true;
	StdLogger logger;
	auto call = [&](bool p_err, const char *p_format, ...) {
		va_list list;
		va_start(list, p_format);
		logger.log_formatted(p_format, list, p_err);
		va_end(list);
	};
	// Capturing must start before the first write, and the flags go off only after one line has
	// reached each stream.
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	call(false, "line %d\n", 1);
	call(true, "error %d\n", 2);
	print_lines_flag = false;
	print_errors_flag = false;
	call(false, "hidden\n");
	call(true, "hidden\n");
	std::string err = testing::internal::GetCapturedStderr();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "line 1\n");
	EXPECT_EQ(err, "error 2\n");
}

TEST(Logger, PlatformLoggerOperations) {
	OS *os = OS::get_singleton();
	ASSERT_NE(os, nullptr);
	CompositeLogger *installed = dynamic_cast<CompositeLogger *>(os->get_logger());
	ASSERT_NE(installed, nullptr);
	int count = installed->get_logger_count();

	// add_logger appends to the installed composite, which then owns it.
	RecordingLogger *extra = new_object<RecordingLogger>();
	os->add_logger(extra);
	EXPECT_EQ(installed->get_logger_count(), count + 1);
	{
		FlagGuard guard;
		print_lines_flag = true;
		testing::internal::CaptureStdout();
		os->print("hello %s\n", "there");
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(extra->out, "hello there\n");
	}

	// set_logger deletes the old composite (and with it the extra logger).
	Vector<Logger *> fresh;
	fresh.push_back(new_object<StdLogger>());
	// The new composite is built before set_logger runs, so both exist for a moment and cannot
	// share an address. Afterwards installed and extra point to freed objects: the check below
	// compares the address and must not read through it.
	os->set_logger(new_object<CompositeLogger>(fresh));
	EXPECT_NE(os->get_logger(), installed);
}
