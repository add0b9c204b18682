/*
 * Checks the operating system wrapper: conversion between Unix time and date dictionaries, child
 * processes, key names and the answers of the headless platform. The date tests compare with
 * literal values and with Python's calendar, in both directions. The process tests start real
 * children through /bin/sh. Exit code, TZ, vsync, clipboard and environment variables are shared
 * by the whole process, whichever _OS object is used, so the tests that change them put them back
 * or clear them before they end.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/bind/core_bind.h"
#include "core/class_db.h"
#include "core/os/os.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// The time of day defaults to midnight. The parameters are signed so that a test can pass -1 and
// see how the reader takes it.
Dictionary datetime(int64_t p_year, int64_t p_month, int64_t p_day, int64_t p_hour = 0, int64_t p_minute = 0, int64_t p_second = 0) {
	Dictionary d;
	d["year"] = p_year;
	d["month"] = p_month;
	d["day"] = p_day;
	d["hour"] = p_hour;
	d["minute"] = p_minute;
	d["second"] = p_second;
	return d;
}

// Every key is followed by a space, the last one too, so the expected strings also end with a
// space.
std::string keys_of(const Dictionary &p_dict) {
	List<Variant> keys;
	p_dict.get_key_list(&keys);
	std::string out;
	for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		out += String(E->get()).utf8().get_data();
		out += " ";
	}
	return out;
}

// The casts to long long make the arguments match %lld where int64_t is another type. Numbers are
// not padded, which is the same layout the Python script below prints, so the two outputs can be
// compared as text.
std::string fields_of(Dictionary p_dt) {
	char buf[128];
	snprintf(buf, sizeof(buf), "%lld-%lld-%lld %lld:%lld:%lld w%lld", (long long)int64_t(p_dt["year"]), (long long)int64_t(p_dt["month"]),
			(long long)int64_t(p_dt["day"]), (long long)int64_t(p_dt["hour"]), (long long)int64_t(p_dt["minute"]),
			(long long)int64_t(p_dt["second"]), (long long)int64_t(p_dt["weekday"]));
	return buf;
}

} // namespace

TEST(CoreBindOSDates, UnixTimeToDatetimeAtTheEdges) {
	_OS os;
	// Weekdays count from Sunday = 0, so the epoch, a Thursday, is w4. Times before 1970 must
	// round down to the earlier day: -86401 is day -2 with 86399 seconds left, which is 30
	// December 23:59:59. Division that rounds towards zero would land on the wrong day.
	const struct {
		int64_t t;
		const char *expected;
	} rows[] = {
		{ 0, "1970-1-1 0:0:0 w4" },
		{ -1, "1969-12-31 23:59:59 w3" },
		{ 951782400, "2000-2-29 0:0:0 w2" },
		{ 86399, "1970-1-1 23:59:59 w4" },
		{ -86400, "1969-12-31 0:0:0 w3" },
		{ -86401, "1969-12-30 23:59:59 w2" },
		{ -62167219200, "0-1-1 0:0:0 w6" },
		{ -62135596800, "1-1-1 0:0:0 w1" },
		{ 253402300799, "9999-12-31 23:59:59 w5" },
		{ 4107542400, "2100-3-1 0:0:0 w1" },
	};
	for (const auto &row : rows) {
		Dictionary dt = os.get_datetime_from_unix_time(row.t);
		EXPECT_EQ(fields_of(dt), row.expected) << row.t;
		// The time keys come first here, unlike in the clock's own dictionary, and there is no dst
		// key, since a bare count of seconds says nothing about daylight saving.
		EXPECT_EQ(keys_of(dt), "hour minute second year month day weekday ") << row.t;
		EXPECT_FALSE(dt.has("dst"));
	}
}

TEST(CoreBindOSDates, DatetimeToUnixTimeAndItsChecks) {
	_OS os;
	// Not empty, yet without any usable field. Missing fields then count as year 0, 1 January,
	// midnight, which is -62167219200, the same as for no_year.
	Dictionary only_unrelated;
	only_unrelated["weekday"] = 3;
	Dictionary no_year;
	no_year["month"] = 1;
	no_year["day"] = 1;
	// The keys are out of order and month and day are missing, so 1 January is filled in: 23 *
	// 3600 + 59 * 60 + 59 = 86399.
	Dictionary late;
	late["hour"] = 23;
	late["minute"] = 59;
	late["second"] = 59;
	late["year"] = 1970;
	// 2000 divides by 400 and has a 29 February, while 1900 divides only by 100 and has none. A
	// minute of -1 is caught by "minute > 59" because the field is read as unsigned and becomes a
	// huge number.
	const struct {
		Dictionary dt;
		int64_t expected;
		const char *condition; // "" when nothing is reported
	} rows[] = {
		{ late, 86399, "" },
		{ datetime(2000, 2, 29), 951782400, "" },
		{ datetime(1969, 12, 31, 23, 59, 59), -1, "" },
		{ no_year, -62167219200, "" },
		{ only_unrelated, -62167219200, "" },
		{ Dictionary(), 0, "Condition \"datetime.empty()\" is true. Returned: 0" },
		{ datetime(1900, 2, 29), 0, "Condition \"day > MONTH_DAYS_TABLE[(!((year) % 4) && (((year) % 100) || !((year) % 400)))][month - 1] || day == 0\" is true. Returned: 0" },
		{ datetime(2001, 1, 1, 0, 0, 60), 0, "Condition \"second > 59\" is true. Returned: 0" },
		{ datetime(2001, 1, 1, 0, -1, 0), 0, "Condition \"minute > 59\" is true. Returned: 0" },
		{ datetime(2001, 1, 1, 24, 0, 0), 0, "Condition \"hour > 23\" is true. Returned: 0" },
		{ datetime(2001, 0, 1), 0, "Condition \"month > 12 || month == 0\" is true. Returned: 0" },
		{ datetime(2001, 13, 1), 0, "Condition \"month > 12 || month == 0\" is true. Returned: 0" },
		{ datetime(2001, 4, 0), 0, "Condition \"day > MONTH_DAYS_TABLE[(!((year) % 4) && (((year) % 100) || !((year) % 400)))][month - 1] || day == 0\" is true. Returned: 0" },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		EXPECT_EQ(os.get_unix_time_from_datetime(row.dt), row.expected);
		// A refused dictionary returns 0, which is also the valid time of the epoch, so only the
		// report tells the two apart.
		if (row.condition[0]) {
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, row.condition);
			EXPECT_EQ(capture.last().function, "get_unix_time_from_datetime");
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}
}

TEST(CoreBindOSDates, NegativeYearReadsAsUnsignedWithoutAFourBillionStepWalk) {
	_OS os;
	// -1 reads as 4294967295: a year that far out must come back at once, by formula.
	int64_t t = os.get_unix_time_from_datetime(datetime(-1, 1, 1));
	// The expected value is the days up to that year times 86400 seconds, about 1.36e17, which
	// still fits well into 64 bits.
	EXPECT_EQ(t, core_bind_calendar::days_from_year(4294967295LL) * 86400);
	EXPECT_GT(t, 0);
	// Its year does not fit 32 bits: refused with a report rather than wrapped.
	ReportCapture capture;
	EXPECT_TRUE(os.get_datetime_from_unix_time(t).empty());
	EXPECT_EQ(capture.count(), 1u);
	// The extremes of the input neither overflow nor hang.
	EXPECT_TRUE(os.get_datetime_from_unix_time(INT64_MIN).empty());
	// A year has about 3.16e7 seconds, so the ends of the 64-bit range are some 2.9e11 years away,
	// also far too many for a 32-bit year.
	EXPECT_TRUE(os.get_datetime_from_unix_time(INT64_MAX).empty());
}

// Python's datetime serves as an independent reference. The same times go to it one per line, and
// the whole of both outputs is compared at the end.
TEST(CoreBindOSDates, AgreeWithPythonsCalendar) {
	if (!python_available()) {
		GTEST_SKIP() << "no python3";
	}
	// Seconds from year 1 to 9999, leap days, centuries and the epoch's neighbours.
	const int64_t times[] = { 0, -1, 1, 951782400, 951868799, 4107542400, -2203891200, -2208988800, -62135596800,
		253402300799, 1234567890, -1234567890, 68169600, 1709164800, -30610224000, 946684799, 978307200 };
	std::string input;
	for (int64_t t : times) {
		input += std::to_string(t) + "\n";
	}
	std::string out;
	// Python's weekday() counts from Monday = 0, so (w + 1) % 7 shifts it to Sunday = 0: a
	// Thursday goes from 3 to 4. Adding a timedelta to a fixed epoch keeps the machine's time zone
	// out of it. datetime covers only the years 1 to 9999, so times outside them cannot be added
	// to the list.
	ASSERT_TRUE(run_python(
			"import sys, datetime\n"
			"epoch = datetime.datetime(1970, 1, 1)\n"
			"for line in sys.stdin:\n"
			"    t = int(line)\n"
			"    d = epoch + datetime.timedelta(seconds=t)\n"
			"    w = (d.weekday() + 1) % 7\n"
			"    print('%d-%d-%d %d:%d:%d w%d' % (d.year, d.month, d.day, d.hour, d.minute, d.second, w))\n",
			input, out));
	_OS os;
	std::string ours;
	for (int64_t t : times) {
		Dictionary dt = os.get_datetime_from_unix_time(t);
		ours += fields_of(dt) + "\n";
		// And back again.
		EXPECT_EQ(os.get_unix_time_from_datetime(dt), t);
	}
	EXPECT_EQ(ours, out);
}

TEST(CoreBindOSDates, DictionariesOfTheClockInTheirKeyOrder) {
	_OS os;
	EXPECT_EQ(keys_of(os.get_datetime(true)), "year month day weekday dst hour minute second ");
	EXPECT_EQ(keys_of(os.get_time_zone_info()), "bias name ");
	// The true asks for UTC, so converting back must give Unix time without a zone offset; the
	// extra weekday and dst keys do no harm. The clock is read twice, hence the allowance of 2
	// seconds.
	Dictionary utc = os.get_datetime(true);
	int64_t now = int64_t(os.get_unix_time());
	int64_t back = os.get_unix_time_from_datetime(utc);
	EXPECT_LE(std::llabs(now - back), 2);
}

TEST(CoreBindOSDates, TimeZoneBiasFollowsTZ) {
	const char *old = getenv("TZ");
	// Copied right away, because a later setenv may change or release the storage that getenv
	// points to.
	std::string saved = old ? old : "";
	_OS os;
	// A TZ string counts hours west of Greenwich as positive, but the bias is in minutes to the
	// east: XST+3:30 is -(3 * 60 + 30) = -210, and YST-5:30 is 330.
	const struct {
		const char *tz;
		int bias;
	} rows[] = { { "XST+3:30", -210 }, { "YST-5:30", 330 }, { "UTC0", 0 } };
	for (const auto &row : rows) {
		setenv("TZ", row.tz, 1);
		// Makes the C library read TZ again after the change.
		tzset();
		// An EXPECT lets the test go on after a failure; an ASSERT would return here and leave the
		// foreign zone set for later tests.
		EXPECT_EQ(int(os.get_time_zone_info()["bias"]), row.bias) << row.tz;
	}
	// A variable that was unset has to become unset again, because an existing but empty TZ is not
	// the same thing to the C library.
	if (old) {
		setenv("TZ", saved.c_str(), 1);
	} else {
		unsetenv("TZ");
	}
	tzset();
}

// A blocking run waits for the child, returns its exit code and leaves its output as one element
// of the array.
TEST(CoreBindOSProcesses, ExecuteBlockingCapturesOutputAndExitCode) {
	_OS os;
	Array output;
	PoolVector<String> args;
	args.push_back("-c");
	args.push_back("printf 'one line\\n'; exit 3");
	EXPECT_EQ(os.execute("/bin/sh", args, true, output), 3);
	ASSERT_EQ(output.size(), 1);
	EXPECT_EQ(String(output[0]), "one line\n");

	// Quotes, ";" and "$(...)" reach the child unchanged: no shell stands between.
	PoolVector<String> tricky;
	// With sh -c, the argument after the script becomes $0, so "sh" fills that place and "$@"
	// starts with the next one. printf repeats its format for each argument, so the bars show
	// where one argument ends and the next begins.
	tricky.push_back("-c");
	tricky.push_back("printf '%s|' \"$@\"");
	tricky.push_back("sh");
	tricky.push_back("a'b\"c");
	tricky.push_back("x; echo injected");
	tricky.push_back("$(echo sub)");
	// The array still holds the text of the first run, and the new text has to replace it at index
	// 0.
	EXPECT_EQ(os.execute("/bin/sh", tricky, true, output), 0);
	EXPECT_EQ(String(output[0]), "a'b\"c|x; echo injected|$(echo sub)|");

	// A program that cannot start: -1, and still one element.
	ReportCapture capture;
	EXPECT_EQ(os.execute("/nonexistent/program", PoolVector<String>(), true, output), 127);
	EXPECT_EQ(output.size(), 1);
}

TEST(CoreBindOSProcesses, NonBlockingRunReturnsItsIdAndKillWaits) {
	_OS os;
	Array output;
	// Old entries show that the array is reset to a single element even when no output is
	// collected. A non-blocking run returns before the child is done, so that element is empty.
	output.push_back("stale");
	output.push_back("entries");
	PoolVector<String> args;
	args.push_back("-c");
	// The child sleeps far longer than the test takes, so the kill is sure to meet a running
	// process.
	args.push_back("sleep 30");
	int pid = os.execute("/bin/sh", args, false, output);
	ASSERT_GT(pid, 0);
	ASSERT_EQ(output.size(), 1);
	EXPECT_EQ(String(output[0]), "");
	// A killed child stays in the process table until its parent waits for it. The probe below
	// uses signal 0, which sends nothing and only asks whether the id exists, so it would still
	// succeed if the kill had not waited.
	EXPECT_EQ(os.kill(pid), OK);
	// Reaped by the kill: the id no longer names a process.
	EXPECT_EQ(::kill(pid, 0), -1);
	EXPECT_EQ(os.kill(pid), ERR_INVALID_PARAMETER);
}

TEST(CoreBindOSProcesses, ExitCodeDelaysAndEnvironment) {
	_OS os;
	int saved = os.get_exit_code();
	// 126 is just above the portable range and -1 just below it. Both are warned about but stored
	// unchanged.
	for (int code : { 126, -1 }) {
		ReportCapture capture;
		os.set_exit_code(code);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
		EXPECT_EQ(capture.last().condition, "For portability reasons, the exit code should be set between 0 and 125 (inclusive).");
		EXPECT_EQ(os.get_exit_code(), code);
	}
	{
		ReportCapture capture;
		os.set_exit_code(125);
		EXPECT_EQ(capture.count(), 0u);
	}
	// The exit code lives outside the local wrapper, so it has to be put back for whatever runs
	// later.
	OS::get_singleton()->set_exit_code(saved);

	ReportCapture capture;
	// A negative delay taken as unsigned would sleep for a very long time. Two reports and less
	// than a second gone show that both calls were refused.
	uint64_t before = os.get_ticks_usec();
	os.delay_msec(-5);
	os.delay_usec(-5);
	EXPECT_LT(os.get_ticks_usec() - before, 1000000u);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_msec < 0\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"p_usec < 0\" is true.");
	// Zero is a valid delay. The start time was taken before all the delays, so 2000 microseconds
	// is a lower bound; there is no upper one, since a sleep may overrun.
	os.delay_msec(0);
	os.delay_msec(2);
	EXPECT_GE(os.get_ticks_usec() - before, 2000u);

	EXPECT_TRUE(os.set_environment("ZARVO_BIND_TEST", "value"));
	EXPECT_TRUE(os.has_environment("ZARVO_BIND_TEST"));
	EXPECT_EQ(os.get_environment("ZARVO_BIND_TEST"), "value");
	EXPECT_EQ(os.get_environment("ZARVO_BIND_TEST_UNSET"), "");
	unsetenv("ZARVO_BIND_TEST");
}

TEST(CoreBindOSKeys, NamesCodesAndUnicodeRanges) {
	_OS os;
	EXPECT_EQ(os.find_scancode_from_string("eScApE"), 0x1000001);
	EXPECT_EQ(os.find_scancode_from_string("unknown"), 0x1FFFFFF);
	// The lookup knows single keys only and gives 0 for a combination, although
	// get_scancode_string writes such names. The two functions are therefore not inverses of each
	// other.
	EXPECT_EQ(os.find_scancode_from_string("Shift+A"), 0);
	// Modifiers are single bits joined to the key code, and they come out as prefixes before the
	// key's name.
	EXPECT_EQ(os.get_scancode_string(0x2000000 | 0x10000000 | 'A'), "Shift+Control+A");
	EXPECT_EQ(os.get_scancode_string(0x1000001), "Escape");
	// The rows sit on both sides of the range edges: 0x1000033 is no character but 0x1000034 is,
	// and 0x1000067 is none but 0x1000068 is. The last row is 'A' with the Shift bit, which does
	// not stop it from being a character.
	const struct {
		uint32_t code;
		bool unicode;
	} rows[] = { { 0x41, true }, { 0, true }, { 0x1000001, false }, { 0x1000033, false }, { 0x1000034, true },
		{ 0x1000040, false }, { 0x1000067, false }, { 0x1000068, true }, { 0x2000041, true } };
	for (const auto &row : rows) {
		EXPECT_EQ(os.is_scancode_unicode(row.code), row.unicode) << std::hex << row.code;
	}
	EXPECT_EQ(os.get_latin_keyboard_variant(), "QWERTY");
}

// With no display the platform still answers: the window fills the screen, the screen indices
// tried give the same density, and a driver index of -3 still yields a name.
TEST(CoreBindOSHeadless, LiveAnswersDifferFromRegisteredDefaults) {
	_OS os;
	EXPECT_TRUE(os.is_window_fullscreen());
	EXPECT_TRUE(os.is_window_maximized());
	EXPECT_TRUE(os.is_window_focused());
	EXPECT_EQ(os.get_screen_size(), os.get_window_size());
	EXPECT_EQ(os.get_window_safe_area(), Rect2(Point2(), os.get_window_size()));
	for (int screen : { -1, 0, 99 }) {
		EXPECT_EQ(os.get_screen_dpi(screen), 72);
	}
	EXPECT_EQ(os.get_video_driver_name(_OS::VideoDriver(-3)), "Dummy");
	EXPECT_EQ(os.get_audio_driver_name(7), "Dummy");
	EXPECT_FALSE(os.is_debug_build());
	os.set_clipboard("copied");
	EXPECT_EQ(os.get_clipboard(), "copied");
	os.set_clipboard("");
	// The vsync setting outlives this wrapper, so the old value is kept and set again.
	bool vsync = os.is_vsync_enabled();
	os.set_use_vsync(false);
	EXPECT_FALSE(os.is_vsync_enabled());
	os.set_use_vsync(vsync);
	{
		ReportCapture capture;
		EXPECT_EQ(os.get_connected_midi_inputs().size(), 0);
		os.open_midi_inputs();
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().condition, "MIDI input isn't supported on Server.");
	}
	// Every method of the class, once each; the constants listed for it (video drivers,
	// days, months, handles, orientations, directories, power states) in that order.
	List<MethodSignature> methods;
	// The final true leaves out what is inherited. Binding or removing a method or constant
	// changes these totals, and the numbers here have to follow.
	ClassDB::get_method_list("_OS", &methods, true);
	EXPECT_EQ(methods.size(), 152);
	List<String> constants;
	ClassDB::get_integer_constant_list("_OS", &constants, true);
	EXPECT_EQ(constants.size(), 46);
	EXPECT_EQ(ClassDB::get_integer_constant("_OS", "VIDEO_DRIVER_GLES2"), 1);
	EXPECT_EQ(ClassDB::get_integer_constant("_OS", "POWERSTATE_CHARGED"), 4);
}

TEST(CoreBindOSProcesses, ShellOpenWarnsAboutEnginePathsAndStillForwards) {
	_OS os;
	const struct {
		const char *uri;
		const char *warning; // "" for none
	} rows[] = {
		{ "res://icon.png", "Attempting to open an URL with the \"res://\" protocol. Use `ProjectSettings.globalize_path()` to convert a Zarvo-specific path to a system path before opening it with `OS.shell_open()`." },
		{ "user://save.dat", "Attempting to open an URL with the \"user://\" protocol. Use `ProjectSettings.globalize_path()` to convert a Zarvo-specific path to a system path before opening it with `OS.shell_open()`." },
		{ "https://example.org", "" },
	};
	// The warning does not stop the call: the address is still passed on, and the platform's own
	// answer comes back.
	for (const auto &row : rows) {
		ReportCapture capture;
		// The headless platform opens nothing.
		EXPECT_EQ(os.shell_open(row.uri), ERR_UNAVAILABLE);
		if (row.warning[0]) {
			ASSERT_GE(capture.count(), 1u);
			// The warning is issued before the address is passed on, so it is looked for at index
			// 0 and not with last().
			EXPECT_EQ(capture.reports[0].condition, row.warning);
			EXPECT_EQ(capture.reports[0].kind, ERR_KIND_WARNING);
			EXPECT_EQ(capture.reports[0].function, "shell_open");
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}
}
