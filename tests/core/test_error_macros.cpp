/*
 * Checks the error reporting macros and functions by the exact texts they produce. Small helper
 * functions each wrap one macro, so a test can trigger the check, look at the returned value and
 * read the report from a ReportCapture. Fatal checks run as death tests because they end the
 * process. The remaining tests cover a handler that reports from within itself and once-only
 * reports reached by several threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/error_macros.h"
#include "core/print_string.h"
#include "tests/test_utils.h"

namespace {

// The macro puts the source text of its condition and the enclosing function's name in the report,
// so renaming the parameter or this function changes the strings expected below.
int fail_cond_v(int p_ips) {
	ERR_FAIL_COND_V(p_ips <= 0, -1);
	return p_ips;
}

void fail_cond(int p_ips) {
	ERR_FAIL_COND(p_ips <= 0);
}

int fail_index_v(int p_index, int p_size) {
	ERR_FAIL_INDEX_V(p_index, p_size, -1);
	return p_index;
}

// Needs no return statement after the macro, which itself returns the given value unconditionally.
Error fail_v() {
	ERR_FAIL_V(ERR_INVALID_PARAMETER);
}

void fail_null(const int *p_child) {
	ERR_FAIL_NULL(p_child);
}

int loop_checks() {
	int visited = 0;
	for (int i = 0; i < 5; i++) {
		// Both checks come before the increment, so an iteration that trips one is not counted.
		// The loop ends at 3 and never reaches 4.
		ERR_CONTINUE(i == 1);
		ERR_BREAK(i == 3);
		visited++;
	}
	return visited;
}

void crash_index(int p_index, int p_size) {
	CRASH_BAD_INDEX(p_index, p_size);
}

void crash_cond(bool p_bad) {
	CRASH_COND(p_bad);
}

} // namespace

TEST(ErrorReporter, ConditionTextsOfEveryCheckFamily) {
	ReportCapture capture;

	EXPECT_EQ(fail_cond_v(0), -1);
	EXPECT_EQ(capture.last().condition, "Condition \"p_ips <= 0\" is true. Returned: -1");
	EXPECT_EQ(capture.last().function, "fail_cond_v");
	EXPECT_EQ(capture.last().file, "tests/core/test_error_macros.cpp");
	EXPECT_EQ(capture.last().message, "");
	EXPECT_EQ(capture.last().kind, ERR_KIND_ERROR);

	fail_cond(-3);
	EXPECT_EQ(capture.last().condition, "Condition \"p_ips <= 0\" is true.");

	EXPECT_EQ(fail_v(), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_INVALID_PARAMETER");

	fail_null(nullptr);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_child\" is null.");

	// Remembering the count lets the two loop reports be addressed by position, whatever was
	// captured before them.
	size_t before = capture.count();
	EXPECT_EQ(loop_checks(), 2); // i = 0 and 2 counted; 1 skipped; 3 breaks.
	ASSERT_EQ(capture.count(), before + 2);
	EXPECT_EQ(capture.reports[before].condition, "Condition \"i == 1\" is true. Continuing.");
	EXPECT_EQ(capture.reports[before + 1].condition, "Condition \"i == 3\" is true. Breaking.");

	// Passing checks report nothing.
	before = capture.count();
	EXPECT_EQ(fail_cond_v(4), 4);
	// Index 0 is the only valid one for size 1, so this is the upper edge of the accepted range.
	EXPECT_EQ(fail_index_v(0, 1), 0);
	EXPECT_EQ(capture.count(), before);
}

TEST(ErrorReporter, IndexTexts) {
	ReportCapture capture;
	const int size = 7;
	struct Case {
		// Both fields are 64 bits wide so that the extreme values in the last case must be printed
		// with all their digits. The index there also exceeds a negative size.
		int64_t index;
		int64_t size;
		const char *text;
	} cases[] = {
		{ 5, 3, "Index p_index = 5 is out of bounds (size() = 3)." },
		{ 7, 7, "Index p_index = 7 is out of bounds (size() = 7)." },
		{ -1, 0, "Index p_index = -1 is out of bounds (size() = 0)." },
		{ INT64_MAX, INT64_MIN, "Index p_index = 9223372036854775807 is out of bounds (size() = -9223372036854775808)." },
	};
	for (const Case &c : cases) {
		report_index_error("f", "x.cpp", 3, c.index, c.size, "p_index", "size()");
		EXPECT_EQ(capture.last().condition, c.text);
		EXPECT_EQ(capture.last().message, "");
	}
	// The final true adds the FATAL prefix to the text. The call still returns, as the next line
	// runs, so stopping the process is not done here.
	report_index_error("f", "x.cpp", 3, 3, 3, "p_index", "size()", true);
	EXPECT_EQ(capture.last().condition, "FATAL: Index p_index = 3 is out of bounds (size() = 3).");

	// An index equal to the size is already out of bounds. Here the macro supplies the expression
	// texts, so the report names p_size where the direct calls passed "size()".
	EXPECT_EQ(fail_index_v(size, size), -1);
	EXPECT_EQ(capture.last().condition, "Index p_index = 7 is out of bounds (p_size = 7).");

	// Expression texts longer than any fixed buffer arrive whole.
	std::string long_expr(2000, 'e');
	report_index_error("f", "x.cpp", 3, 1, 0, long_expr.c_str(), "size()");
	EXPECT_EQ(capture.last().condition, "Index " + long_expr + " = 1 is out of bounds (size() = 0).");
}

TEST(ErrorReporterDeathTest, FatalChecksStopTheProcess) {
	// EXPECT_DEATH runs the statement in a child process and matches its error output against a
	// regular expression, hence the escaped parentheses and dots.
	EXPECT_DEATH(crash_index(3, 3), "FATAL: Index p_index = 3 is out of bounds \\(p_size = 3\\)\\.");
	EXPECT_DEATH(crash_cond(true), "FATAL: Condition \"p_bad\" is true\\.");
	// These passing checks run in the test process itself, so simply getting past them is the
	// proof.
	crash_cond(false);
	crash_index(0, 1);
}

namespace {
struct Reentrant {
	ErrorHandlerEntry entry;
	int calls = 0;
	static void handler(void *p_user, const char *, const char *, int, const char *, const char *, ErrorKind) {
		Reentrant *self = static_cast<Reentrant *>(p_user);
		// The counter rises before the nested report is made. The outer call sees 0 and reports;
		// the nested call sees 1 and stops, which keeps the recursion to one level.
		if (self->calls++ == 0) {
			// Reporting from inside a handler must not deadlock on the global lock.
			report_error("inner", "x.cpp", 1, "inner report");
		}
	}
};
} // namespace

TEST(ErrorReporter, HandlerMayReportAgain) {
	ReportCapture capture;
	Reentrant r;
	r.entry.errfunc = Reentrant::handler;
	r.entry.userdata = &r;
	add_error_handler(&r.entry);
	report_error("outer", "x.cpp", 1, "outer report");
	// The entry and its userdata live on this stack frame, so it must be unregistered before r
	// goes out of scope.
	remove_error_handler(&r.entry);
	EXPECT_EQ(r.calls, 2);
	// The capture (registered first) sees the inner report first: it runs after r.
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "inner report");
	EXPECT_EQ(capture.reports[1].condition, "outer report");
}

namespace {

// The once-only state belongs to these three places in the code, so callers from any thread share
// it. Another test calling this function in the same process would use up the reports.
void report_once_each_kind() {
	ERR_PRINT_ONCE("an error once");
	WARN_PRINT_ONCE("a warning once");
	WARN_DEPRECATED_MSG("a deprecation once");
}

} // namespace

// Each once-only report is made once, also by threads that reach its site together.
TEST(ErrorReporterThreads, AOnceReportIsMadeOnceWhicheverThreadsReachIt) {
	ReportCapture capture;
	// Eight threads make 100 calls each, and one more follows afterwards: 801 calls, yet exactly
	// three reports.
	run_together(8, [](int) {
		for (int j = 0; j < 100; j++) {
			report_once_each_kind();
		}
	});
	report_once_each_kind();
	ASSERT_EQ(capture.count(), 3u);
	std::vector<std::string> seen;
	for (const ReportCapture::Report &report : capture.reports) {
		seen.push_back(report.condition + " / " + report.message);
	}
	// Threads may deliver the three reports in any order, so they are sorted. Upper case comes
	// before lower case, and "a " before "an".
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(seen, (std::vector<std::string>{ "This method has been deprecated and will be removed in the future. / a deprecation once", "a warning once / ", "an error once / " }));
}
