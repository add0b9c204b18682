/*
 * Checks the exact text the terminal logger writes to standard error, plain or coloured. The form
 * depends on whether standard output is a terminal, so two helpers run a callback with it on a
 * pseudo-terminal or in a file and return what reached standard error. The print flags are global
 * to the process, so each test holds a guard that restores them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/print_string.h"
#include "drivers/unix/unix_terminal_logger.h"

namespace {

// Copies the flags when created and puts them back when destroyed, also if a test returns early.
// Create it before changing a flag, or the changed value is what gets restored.
struct PrintFlagsGuard {
	bool lines = print_lines_flag;
	bool errors = print_errors_flag;
	bool flush = flush_on_print_flag;
	~PrintFlagsGuard() {
		print_lines_flag = lines;
		print_errors_flag = errors;
		flush_on_print_flag = flush;
	}
};

// Runs p_body with standard output on a pseudo-terminal, so isatty(stdout) holds, and
// returns what reached standard error.
template <class F>
std::string stderr_with_terminal_stdout(F p_body) {
	int master = posix_openpt(O_RDWR | O_NOCTTY);
	// The slave side can only be opened after both grantpt() and unlockpt() have succeeded.
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
		ADD_FAILURE() << "no pseudo-terminal available";
		return std::string();
	}
	int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
	EXPECT_GE(slave, 0);
	// Text still buffered belongs to the old output and must leave before descriptor 1 is
	// switched. The flush after the body does the same for text meant for the pseudo-terminal.
	fflush(stdout);
	int saved_stdout = dup(1);
	dup2(slave, 1);
	testing::internal::CaptureStderr();
	p_body();
	std::string err = testing::internal::GetCapturedStderr();
	fflush(stdout);
	dup2(saved_stdout, 1);
	close(saved_stdout);
	close(slave);
	close(master);
	return err;
}

// Runs p_body with standard output redirected to a file.
template <class F>
std::string stderr_with_file_stdout(F p_body) {
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	p_body();
	std::string err = testing::internal::GetCapturedStderr();
	// The text is dropped, but the call is needed: it ends the capture and puts standard output
	// back.
	testing::internal::GetCapturedStdout();
	return err;
}

} // namespace

TEST(UnixTerminalLogger, PlainTextWhenStdoutIsNotATerminal) {
	PrintFlagsGuard guard;
	print_errors_flag = true;
	struct Case {
		int kind;
		const char *message;
		const char *expected;
	} cases[] = {
		{ ERR_KIND_ERROR, "the message", "ERROR: do_it: the message\n   At: core/a.cpp:42.\n" },
		{ ERR_KIND_WARNING, "w", "WARNING: do_it: w\n   At: core/a.cpp:42.\n" },
		{ ERR_KIND_SCRIPT, "s", "SCRIPT ERROR: do_it: s\n   At: core/a.cpp:42.\n" },
		{ ERR_KIND_SHADER, "h", "SHADER ERROR: do_it: h\n   At: core/a.cpp:42.\n" },
		// Without a message, the condition stands in its place.
		{ ERR_KIND_ERROR, "", "ERROR: do_it: Condition \"x\" is true.\n   At: core/a.cpp:42.\n" },
		// An unknown kind prints like an error.
		{ 7, "k", "ERROR: do_it: k\n   At: core/a.cpp:42.\n" },
	};
	for (const Case &c : cases) {
		UnixTerminalLogger logger;
		std::string err = stderr_with_file_stdout([&]() {
			logger.log_error("do_it", "core/a.cpp", 42, "Condition \"x\" is true.", c.message, ErrorKind(c.kind));
		});
		EXPECT_EQ(err, c.expected) << "kind " << c.kind;
	}
}

TEST(UnixTerminalLogger, ColoursWhenStdoutIsATerminal) {
	PrintFlagsGuard guard;
	print_errors_flag = true;
	// The heading is bold and coloured, the message bold, the location in the same colour without
	// bold: red (31) for errors, yellow (33) for warnings, magenta (35) for scripts, cyan (36) for
	// shaders. Kind 7 falls back to red. The condition "T" does not appear, since a message is
	// given.
	struct Case {
		int kind;
		const char *expected;
	} cases[] = {
		{ ERR_KIND_ERROR, "\E[1;31mERROR: f: \E[0m\E[1mM\n\E[0;31m   At: a/b:12.\E[0m\n" },
		{ ERR_KIND_WARNING, "\E[1;33mWARNING: f: \E[0m\E[1mM\n\E[0;33m   At: a/b:12.\E[0m\n" },
		{ ERR_KIND_SCRIPT, "\E[1;35mSCRIPT ERROR: f: \E[0m\E[1mM\n\E[0;35m   At: a/b:12.\E[0m\n" },
		{ ERR_KIND_SHADER, "\E[1;36mSHADER ERROR: f: \E[0m\E[1mM\n\E[0;36m   At: a/b:12.\E[0m\n" },
		{ 7, "\E[1;31mERROR: f: \E[0m\E[1mM\n\E[0;31m   At: a/b:12.\E[0m\n" },
	};
	for (const Case &c : cases) {
		UnixTerminalLogger logger;
		std::string err = stderr_with_terminal_stdout([&]() {
			logger.log_error("f", "a/b", 12, "T", "M", ErrorKind(c.kind));
		});
		EXPECT_EQ(err, c.expected) << "kind " << c.kind;
	}
}

TEST(UnixTerminalLogger, SilentWhenErrorPrintingIsOff) {
	PrintFlagsGuard guard;
	print_errors_flag = false;
	UnixTerminalLogger logger;
	std::string err = stderr_with_file_stdout([&]() {
		logger.log_error("f", "a", 1, "T", "M", ERR_KIND_ERROR);
	});
	EXPECT_EQ(err, "");
	// Repeated with a terminal, because the coloured output must obey the flag too.
	err = stderr_with_terminal_stdout([&]() {
		logger.log_error("f", "a", 1, "T", "M", ERR_KIND_WARNING);
	});
	EXPECT_EQ(err, "");
}

TEST(UnixTerminalLogger, PlainOutputKeepsTheStandardLoggersHandling) {
	PrintFlagsGuard guard;
	print_lines_flag = true;
	print_errors_flag = true;
	UnixTerminalLogger logger;
	// log_formatted() takes a va_list, which only a variadic function can build, hence this
	// wrapper. p_err picks the stream: false for standard output, true for standard error.
	auto call = [&](bool p_err, const char *p_format, ...) {
		va_list list;
		va_start(list, p_format);
		logger.log_formatted(p_format, list, p_err);
		va_end(list);
	};
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	call(false, "out %d\n", 1);
	call(true, "err %d\n", 2);
	std::string err = testing::internal::GetCapturedStderr();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "out 1\n");
	EXPECT_EQ(err, "err 2\n");
}
