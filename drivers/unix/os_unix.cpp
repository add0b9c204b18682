#include "drivers/unix/os_unix.h"

#include <cerrno>
#include <ctime>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "drivers/unix/unix_terminal_logger.h"

static uint64_t raw_monotonic_usec(bool *r_ok) {
	struct timespec tv_now = { 0, 0 };
	*r_ok = clock_gettime(CLOCK_MONOTONIC_RAW, &tv_now) == 0;
	return uint64_t(tv_now.tv_sec) * 1000000 + uint64_t(tv_now.tv_nsec) / 1000;
}

void OS_Unix::_setup_clock() {
	bool ok;
	_clock_start = raw_monotonic_usec(&ok);
	if (!ok) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"clock_gettime(4, &tv_now) != 0\" is true.");
	}
}

static struct tm broken_down_now(bool p_utc) {
	time_t t = time(nullptr);
	struct tm lt;
	if (p_utc) {
		gmtime_r(&t, &lt);
	} else {
		localtime_r(&t, &lt);
	}
	return lt;
}

OS::Date OS_Unix::get_date(bool p_utc) const {
	struct tm lt = broken_down_now(p_utc);
	Date ret;
	ret.year = 1900 + lt.tm_year;
	ret.month = lt.tm_mon + 1;
	ret.day = lt.tm_mday;
	ret.weekday = lt.tm_wday;
	ret.dst = lt.tm_isdst != 0;
	return ret;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	struct tm lt = broken_down_now(p_utc);
	Time ret;
	ret.hour = lt.tm_hour;
	ret.min = lt.tm_min;
	ret.sec = lt.tm_sec;
	return ret;
}

uint64_t OS_Unix::get_ticks_usec() const {
	bool ok;
	uint64_t now = raw_monotonic_usec(&ok);
	return now - _clock_start;
}

uint64_t OS_Unix::get_unix_time() const {
	return uint64_t(time(nullptr));
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
	struct timespec requested = { time_t(p_usec / 1000000), long((p_usec % 1000000) * 1000) };
	struct timespec remaining;
	// A signal cuts the sleep short; sleep on for what is left.
	while (nanosleep(&requested, &remaining) == -1 && errno == EINTR) {
		requested = remaining;
	}
}

OS_Unix::OS_Unix() {
	// Replaces (and so deletes) the standard logger the base installed.
	Vector<Logger *> loggers;
	loggers.push_back(new_object<UnixTerminalLogger>());
	set_logger(new_object<CompositeLogger>(loggers));
	_setup_clock();
}

OS_Unix::~OS_Unix() {
}
