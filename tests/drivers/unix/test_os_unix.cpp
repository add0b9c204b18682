/*
 * Checks the POSIX layer against the real system: each test builds its own UnixOS on the stack,
 * calls it, and compares the result with what libc, a child process or a captured stream reports.
 * Process-wide state such as the environment, standard input, the working directory and the
 * error-printing flag is changed along the way, so guards or explicit save and restore steps put
 * it back for the tests that follow. Process tests run small programs through execute; library
 * tests load copies of the system's math library and ask the loader which file was used.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/io/logger.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "drivers/unix/os_unix.h"
#include "drivers/unix/unix_terminal_logger.h"
#include "tests/test_utils.h"

namespace {

// The POSIX layer with inert answers for what only a full platform supplies.
class UnixOS : public OS_Unix {
public:
	using OS_Unix::pending_stdin;

	virtual Error initialize(const DisplayMode &, int, int) override { return OK; }
	virtual void set_main_loop(MainLoop *) override {}
	virtual void delete_main_loop() override {}
	virtual void finalize() override {}
	virtual bool check_platform_feature(const String &) override { return false; }
	virtual Point2 get_pointer_position() const override { return Point2(); }
	virtual int get_pointer_button_mask() const override { return 0; }
	virtual void set_window_title(const String &) override {}
	virtual void set_display_mode(const DisplayMode &, int) override {}
	virtual DisplayMode get_display_mode(int) const override { return DisplayMode(); }
	virtual void list_fullscreen_modes(List<DisplayMode> *, int) const override {}
	virtual int get_current_video_driver() const override { return 0; }
	virtual Size2 get_window_size() const override { return Size2(); }
	virtual MainLoop *get_main_loop() const override { return nullptr; }
	virtual bool can_draw() const override { return false; }
};

// Decodes each literal as UTF-8, so the two bytes "\xC3\xA9" become one character. Order is kept,
// since the list becomes the child's argument order.
List<String> args(std::initializer_list<const char *> p_args) {
	List<String> list;
	for (const char *a : p_args) {
		list.push_back(String::utf8(a));
	}
	return list;
}

// Sets an environment variable for the lifetime of the guard, then restores it.
class EnvGuard {
	std::string name;
	// Kept apart from old_value because an unset variable and one set to an empty string must be
	// restored differently.
	bool was_set;
	std::string old_value;

public:
	explicit EnvGuard(const char *p_name) :
			name(p_name) {
		const char *v = getenv(p_name);
		was_set = v != nullptr;
		if (v) {
			// Copied at once: the pointer from getenv may go stale as soon as set or unset changes
			// the variable.
			old_value = v;
		}
	}
	// Does not call tzset, so a test that changes TZ must do so itself before it reads local time.
	void set(const char *p_value) { setenv(name.c_str(), p_value, 1); }
	void unset() { unsetenv(name.c_str()); }
	~EnvGuard() {
		if (was_set) {
			setenv(name.c_str(), old_value.c_str(), 1);
		} else {
			unsetenv(name.c_str());
		}
		// The C library caches the zone it read from TZ. Without this, a restored TZ could leave
		// later tests on the old zone; for other variables the call changes nothing.
		tzset();
	}
};

// Feeds p_text to standard input for the lifetime of the guard.
class StdinGuard {
	int saved = -1;

public:
	explicit StdinGuard(const std::string &p_text) {
		int fds[2];
		EXPECT_EQ(pipe(fds), 0);
		// Small texts fit the pipe's buffer, so writing before reading cannot block.
		EXPECT_EQ(write(fds[1], p_text.data(), p_text.size()), ssize_t(p_text.size()));
		// With no writer left, a reader meets end of input after the text instead of waiting for
		// more.
		close(fds[1]);
		// The original descriptor must be duplicated before the next line replaces it, or the
		// destructor would have nothing to restore.
		saved = dup(STDIN_FILENO);
		dup2(fds[0], STDIN_FILENO);
		close(fds[0]);
		// The end-of-file flag on stdin is sticky, so one left by an earlier reader could make the
		// new text look already finished.
		clearerr(stdin);
	}
	~StdinGuard() {
		// Putting the saved descriptor back also closes the pipe's read end, which was open only
		// as standard input by now.
		dup2(saved, STDIN_FILENO);
		close(saved);
		clearerr(stdin);
	}
};

} // namespace

TEST(OS_Unix, ConstructorInstallsTheTerminalLogger) {
	UnixOS os;
	CompositeLogger *installed = dynamic_cast<CompositeLogger *>(os.get_logger());
	ASSERT_NE(installed, nullptr);
	EXPECT_EQ(installed->get_logger_count(), 1);
	// The flag is global, so it is forced on to let the error through and put back before the
	// checks run.
	bool errors = print_errors_flag;
	print_errors_flag = true;
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	os.get_logger()->log_error("f", "a/b", 12, "T", "M", ERR_KIND_ERROR);
	std::string err = testing::internal::GetCapturedStderr();
	testing::internal::GetCapturedStdout();
	print_errors_flag = errors;
	// Of the two texts passed, only the fifth argument "M" appears in the output; the fourth, "T",
	// does not.
	EXPECT_EQ(err, "ERROR: f: M\n   At: a/b:12.\n");
	EXPECT_EQ(os.get_name(), "Unix");
}

TEST(OS_Unix, CoreInstallsTheThreadNamingHook) {
	UnixOS os;
	os.initialize_core();
	ASSERT_NE(Thread::set_name_func, nullptr);
	// This renames the thread running the tests. At 10 characters the name is within the limit, so
	// it can be read back whole.
	EXPECT_EQ(Thread::set_name("zarvo-test"), OK);
	char name[32] = {};
	pthread_getname_np(pthread_self(), name, sizeof(name));
	EXPECT_STREQ(name, "zarvo-test");
	// The system takes at most 15 bytes.
	EXPECT_EQ(Thread::set_name("a name far too long for a thread"), ERR_INVALID_PARAMETER);
	os.finalize_core();

	// The clock restarted at the core's start-up.
	EXPECT_LT(os.get_ticks_usec(), uint64_t(60) * 1000000);
}

TEST(OS_Unix, CaptureKeepsEveryArgumentLiteral) {
	UnixOS os;
	String out;
	int code = -1;
	// Nothing here reaches a shell: spaces, quotes, dollars, semicolons and globs arrive
	// as they are, one argument each.
	List<String> a = args({ "two words", "'single'", "\"double\"", "$HOME", "; rm -rf /tmp/none", "*", "$(id)", "\xC3\xA9" });
	// The arguments after the list are: blocking, process id, output, exit code, and in later
	// tests whether to read standard error and an output lock. A null pointer skips that result.
	ASSERT_EQ(os.execute("/bin/echo", a, true, nullptr, &out, &code), OK);
	EXPECT_EQ(code, 0);
	// echo joins its eight arguments with single spaces. A shell would have replaced $HOME, * and
	// $(id) and ended the command at the semicolon.
	EXPECT_EQ(out, String::utf8("two words 'single' \"double\" $HOME ; rm -rf /tmp/none * $(id) \xC3\xA9\n"));

	// A path without a slash is looked up along PATH.
	out = String();
	ASSERT_EQ(os.execute("echo", args({ "-n", "hi" }), true, nullptr, &out, &code), OK);
	EXPECT_EQ(out, "hi");
}

TEST(OS_Unix, CaptureExitCodesAndErrorOutput) {
	UnixOS os;
	struct Case {
		const char *script;
		bool read_stderr;
		const char *output;
		int code;
	} cases[] = {
		{ "exit 3", false, "", 3 },
		{ "exit 0", false, "", 0 },
		{ "echo out; echo err >&2", false, "out\n", 0 },
		{ "echo out; echo err >&2", true, "out\nerr\n", 0 },
		{ "kill -9 $$", false, "", 128 + 9 }, // ended by a signal
	};
	for (const Case &c : cases) {
		String out;
		// No case expects -1, so an exit code that was never written fails the comparison. In the
		// signal case $$ is the shell's own id, so it kills itself and reports 128 + 9 = 137.
		int code = -1;
		EXPECT_EQ(os.execute("/bin/sh", args({ "-c", c.script }), true, nullptr, &out, &code, c.read_stderr), OK) << c.script;
		EXPECT_EQ(out, c.output) << c.script;
		EXPECT_EQ(code, c.code) << c.script;
	}

	// With an output lock the output arrives all the same.
	Mutex lock;
	String out;
	// The last piece has no newline and must still arrive. The exit code pointer is null, which
	// execute accepts.
	EXPECT_EQ(os.execute("/bin/sh", args({ "-c", "printf 'a\\nb\\nc'" }), true, nullptr, &out, nullptr, false, &lock), OK);
	EXPECT_EQ(out, "a\nb\nc");
}

TEST(OS_Unix, CaptureOfAMissingProgram) {
	UnixOS os;
	String out;
	int code = -1;
	// execute returns OK even though the program does not exist; the failure shows only in the
	// exit code and in the text on the child's standard error.
	EXPECT_EQ(os.execute("/nonexistent/program", List<String>(), true, nullptr, &out, &code, true), OK);
	EXPECT_EQ(code, 127); // as a shell reports a program it cannot find
	EXPECT_EQ(out, "**ERROR** OS_Unix::execute - Could not create child process while executing: /nonexistent/program\n");

	// The same run without standard error leaves the output empty, so the message is not mixed
	// into what a caller captures.
	out = String();
	EXPECT_EQ(os.execute("/nonexistent/program", List<String>(), true, nullptr, &out, &code, false), OK);
	EXPECT_EQ(out, "");
}

TEST(OS_Unix, CaptureOfLongAndUnusualOutput) {
	UnixOS os;
	String out;
	// A line longer than the capture buffer arrives whole, in pieces.
	EXPECT_EQ(os.execute("/bin/sh", args({ "-c", "head -c 100000 /dev/zero | tr '\\000' x; echo" }), true, nullptr, &out), OK);
	// 100000 zero bytes turned into x, plus the newline from echo, make 100001 characters, with
	// the newline at index 100000.
	ASSERT_EQ(out.length(), 100001);
	EXPECT_EQ(out[0], 'x');
	EXPECT_EQ(out[99999], 'x');
	EXPECT_EQ(out[100000], '\n');

	// Output that is not UTF-8 is kept byte for byte instead of being dropped.
	out = String();
	EXPECT_EQ(os.execute("/bin/sh", args({ "-c", "printf 'a\\351b\\n'" }), true, nullptr, &out), OK);
	// Octal 351 is 0xE9, which is not valid UTF-8 before a plain b. The literal is split because b
	// is a hex digit and would otherwise be taken into the escape.
	EXPECT_EQ(out, String("a\xE9" "b\n"));
}

TEST(OS_Unix, BlockingRunWithoutCapture) {
	UnixOS os;
	int code = -1;
	EXPECT_EQ(os.execute("/bin/sh", args({ "-c", "exit 7" }), true, nullptr, nullptr, &code), OK);
	// A normal exit gives the plain code 7, not the raw wait status, which would be 7 * 256 =
	// 1792.
	EXPECT_EQ(code, 7);

	// A child that cannot start its program says so on standard error and ends itself.
	testing::internal::CaptureStderr();
	EXPECT_EQ(os.execute("/nonexistent/program", args({ "x" }), true, nullptr, nullptr, &code), OK);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, "**ERROR** OS_Unix::execute - Could not create child process while executing: /nonexistent/program\n");
	// Without capture, a child ended by a signal leaves a status that the wait macros can read.
	// The captured run of the same missing program gives 127 instead, so the two modes must not be
	// decoded alike.
	EXPECT_TRUE(WIFSIGNALED(code));
	EXPECT_EQ(WTERMSIG(code), SIGKILL);
}

TEST(OS_Unix, DetachedRunAndKill) {
	UnixOS os;
	OS::ProcessID pid = 0;
	uint64_t start = os.get_ticks_usec();
	String out;
	EXPECT_EQ(os.execute("/bin/sleep", args({ "30" }), false, &pid, &out), OK);
	// The bound of 5 seconds lies well below the 30 the child sleeps, so a call that waited for it
	// would fail here.
	EXPECT_LT(os.get_ticks_usec() - start, uint64_t(5000000)); // returned at once
	EXPECT_GT(pid, 0);
	EXPECT_EQ(out, ""); // Output is only captured by blocking runs.
	// In a session of its own (the child may need a moment to get there).
	bool own_session = false;
	for (int i = 0; i < 100 && !own_session; i++) {
		// A process leads its own session when its session id equals its process id. The loop
		// polls up to 100 times, 10 ms apart, so it waits about one second at most.
		own_session = getsid(pid_t(pid)) == pid_t(pid);
		if (!own_session) {
			os.delay_usec(10000);
		}
	}
	EXPECT_TRUE(own_session);

	// Also the clean-up: without it the child would go on sleeping after the test.
	EXPECT_EQ(os.kill(pid), OK);
	// Reaped: the id no longer exists.
	EXPECT_EQ(os.kill(pid), ERR_INVALID_PARAMETER);
}

TEST(OS_Unix, ProcessQueries) {
	UnixOS os;
	EXPECT_EQ(os.get_process_id(), getpid());
	// Counts configured processors, which can be more than those currently online.
	EXPECT_EQ(os.get_processor_count(), int(sysconf(_SC_NPROCESSORS_CONF)));
	String exe = os.get_executable_path();
	// Ties the test to the name of its binary: renaming the executable breaks this check.
	EXPECT_TRUE(exe.ends_with("/test_drivers")) << exe.utf8().get_data();

	// The working directory belongs to the whole process, so it is saved here and restored at the
	// end.
	char saved[4096];
	ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
	EXPECT_EQ(os.set_cwd("/"), OK);
	char now[4096];
	ASSERT_NE(getcwd(now, sizeof(now)), nullptr);
	EXPECT_STREQ(now, "/");
	EXPECT_EQ(os.set_cwd("/nonexistent/dir"), ERR_CANT_OPEN);
	ASSERT_EQ(chdir(saved), 0);
}

TEST(OS_Unix, Environment) {
	UnixOS os;
	EnvGuard guard("ZARVO_TEST_VAR");
	guard.unset();
	EXPECT_FALSE(os.has_environment("ZARVO_TEST_VAR"));
	// An unset variable reads as an empty string, the same as one set to nothing; has_environment
	// is what tells them apart.
	EXPECT_EQ(os.get_environment("ZARVO_TEST_VAR"), "");
	EXPECT_TRUE(os.set_environment("ZARVO_TEST_VAR", "value 1"));
	EXPECT_TRUE(os.has_environment("ZARVO_TEST_VAR"));
	EXPECT_EQ(os.get_environment("ZARVO_TEST_VAR"), "value 1");
	// Reading through getenv shows that the change reaches the process environment itself, not
	// just a copy held by the OS object.
	EXPECT_STREQ(getenv("ZARVO_TEST_VAR"), "value 1");
	// Set to nothing still counts as set.
	EXPECT_TRUE(os.set_environment("ZARVO_TEST_VAR", ""));
	EXPECT_TRUE(os.has_environment("ZARVO_TEST_VAR"));
	// A name the system refuses.
	EXPECT_FALSE(os.set_environment("A=B", "x"));
}

TEST(OS_Unix, Locale) {
	UnixOS os;
	EnvGuard guard("LANG");
	guard.unset();
	// Only an unset LANG falls back to "en"; a LANG that is set but empty gives an empty locale.
	EXPECT_EQ(os.get_locale(), "en");
	guard.set("");
	EXPECT_EQ(os.get_locale(), "");
	guard.set("en_US.UTF-8");
	// The encoding is cut off from the dot on, leaving language and country.
	EXPECT_EQ(os.get_locale(), "en_US");
	guard.set("pt_BR");
	EXPECT_EQ(os.get_locale(), "pt_BR");
	// These values name no language, so they give the same "en" as an unset LANG, with or without
	// an encoding suffix.
	for (const char *portable : { "C", "C.UTF-8", "POSIX" }) {
		guard.set(portable);
		EXPECT_EQ(os.get_locale(), "en") << portable;
	}
}

TEST(OS_Unix, UserDataDirOfAnUnnamedProject) {
	UnixOS os;
	// No project settings: no directory at all.
	EXPECT_EQ(os.get_user_data_dir(), "");
	// The project settings hold no name yet, so user data stays in the project's folder.
	ProjectSettings settings;
	// The settings object is never handed to os: its existence alone changes the answer from the
	// empty string to its resource path.
	settings.set_resource_path("/games/demo");
	EXPECT_EQ(os.get_user_data_dir(), "/games/demo");
}

TEST(OS_Unix, TimeZones) {
	UnixOS os;
	EnvGuard guard("TZ");
	// The bias is in minutes east of UTC, so its sign is opposite to that of the TZ string:
	// AAA3:30 gives -(3 * 60 + 30) = -210, and BBB-5:45 gives 5 * 60 + 45 = 345.
	struct Case {
		const char *tz; // POSIX zones count hours west of UTC
		int bias;
		const char *name;
	} cases[] = {
		{ "AAA3:30", -210, "AAA" },
		{ "BBB-5:45", 345, "BBB" },
		{ "CCC-2", 120, "CCC" },
		{ "DDD5:30", -330, "DDD" },
		{ "UTC0", 0, "UTC" },
	};
	for (const Case &c : cases) {
		guard.set(c.tz);
		// Makes the C library take up the new TZ before the zone is queried.
		tzset();
		OS::TimeZoneInfo info = os.get_time_zone_info();
		EXPECT_EQ(info.bias, c.bias) << c.tz;
		EXPECT_EQ(info.name, c.name) << c.tz;
	}
}

TEST(OS_Unix, DatesAndTimes) {
	UnixOS os;
	EnvGuard guard("TZ");
	// With local time equal to UTC, the local ISO string must show the same clock reading and
	// differ only in its suffix, +0000 instead of Z.
	guard.set("UTC0");
	tzset();
	// Retried when the second changes while reading.
	for (int attempt = 0; attempt < 5; attempt++) {
		time_t before = time(nullptr);
		OS::Date date = os.get_date(true);
		OS::Time t = os.get_time(true);
		uint64_t unix_time = os.get_unix_time();
		// Every reading stays inside the second checked below.
		String iso_utc = os.get_iso_date_time(true);
		String iso_local = os.get_iso_date_time(false);
		time_t after = time(nullptr);
		// Equal readings before and after mean that everything in between fell in one second, so a
		// single expected time fits all of it.
		if (before != after) {
			continue;
		}
		struct tm expected;
		gmtime_r(&before, &expected);
		// struct tm counts years from 1900 and months from 0, hence the offsets; weekdays need
		// none.
		EXPECT_EQ(date.year, expected.tm_year + 1900);
		EXPECT_EQ(int(date.month), expected.tm_mon + 1);
		EXPECT_EQ(date.day, expected.tm_mday);
		EXPECT_EQ(int(date.weekday), expected.tm_wday);
		EXPECT_FALSE(date.dst);
		EXPECT_EQ(t.hour, expected.tm_hour);
		EXPECT_EQ(t.min, expected.tm_min);
		EXPECT_EQ(t.sec, expected.tm_sec);
		EXPECT_EQ(unix_time, uint64_t(before));

		char iso[32];
		strftime(iso, sizeof(iso), "%Y-%m-%dT%H:%M:%SZ", &expected);
		EXPECT_EQ(iso_utc, iso);
		strftime(iso, sizeof(iso), "%Y-%m-%dT%H:%M:%S+0000", &expected);
		EXPECT_EQ(iso_local, iso);
		break;
	}
	// Seconds are read first, so they can lag behind the milliseconds but not lead them. If the
	// second turns between the calls, 100 and 101000 / 1000 = 101 differ by the allowed 1.
	uint64_t secs = os.get_system_time_secs();
	uint64_t msecs = os.get_system_time_msecs();
	EXPECT_LE(secs, msecs / 1000);
	EXPECT_LE(msecs / 1000 - secs, 1u);
}

TEST(OS_Unix, ZeroDelayReturnsAtOnce) {
	UnixOS os;
	uint64_t start = os.get_ticks_usec();
	os.delay_usec(0);
	EXPECT_LT(os.get_ticks_usec() - start, uint64_t(1000000));
}

TEST(OS_Unix, StandardInputLines) {
	UnixOS os;
	std::string long_line(1500, 'z');
	StdinGuard input("first\n" + long_line + "\nlast");
	EXPECT_EQ(os.read_stdin_line(false), ""); // not blocking: nothing is read

	// Text already pending is put in front of the next line read and then cleared, so it is
	// delivered once.
	os.pending_stdin = "pending ";
	EXPECT_EQ(os.read_stdin_line(true), "pending first\n");
	EXPECT_EQ(os.pending_stdin, "");

	// At most 1023 bytes at a time.
	String part = os.read_stdin_line(true);
	EXPECT_EQ(part.length(), 1023);
	part = os.read_stdin_line(true);
	// The long line is 1500 characters plus its newline. The first read took 1023, which leaves
	// 477 characters and the newline, 478 in all.
	EXPECT_EQ(part.length(), 1500 - 1023 + 1);
	EXPECT_EQ(part[part.length() - 1], '\n');

	// The final line has no newline, and none is added. A blocking read therefore returns an empty
	// string only at the end of input, since an empty line would still carry its newline.
	EXPECT_EQ(os.read_stdin_line(true), "last");
	EXPECT_EQ(os.read_stdin_line(true), ""); // end of input
}

TEST(OS_Unix, StandardInputIsEightBitText) {
	UnixOS os;
	StdinGuard input("\xE9\n");
	String line = os.read_stdin_line(true);
	// One character for the byte and one for the newline. As a signed 8-bit value 0xE9 is -23, not
	// 233, and that is what gets widened.
	ASSERT_EQ(line.length(), 2);
	EXPECT_EQ(line[0], CharType(int8_t(0xE9))); // one character per byte, widened as signed
}

TEST(OS_Unix, Alert) {
	UnixOS os;
	testing::internal::CaptureStderr();
	// The literal is split before the e because a hex escape takes in every hex digit that
	// follows, so \x9Fe would be read as one value.
	os.alert(String::utf8("Gr\xC3\xBC\xC3\x9F"
						  "e"),
			"Title");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "ALERT: Title: Gr\xC3\xBC\xC3\x9F"
													  "e\n");
}

TEST(OS_Unix, DynamicLibrariesBySymbol) {
	UnixOS os;
	void *handle = nullptr;
	ReportCapture capture;
	// An absolute path to a library every system has.
	String libm = "/lib/x86_64-linux-gnu/libm.so.6";
	// Falls back to the /usr path on systems where /lib does not lead to the same folder.
	if (access(libm.utf8().get_data(), F_OK) != 0) {
		libm = "/usr/lib/x86_64-linux-gnu/libm.so.6";
	}
	ASSERT_EQ(os.open_dynamic_library(libm, handle), OK);
	ASSERT_NE(handle, nullptr);

	void *symbol = nullptr;
	EXPECT_EQ(os.get_dynamic_library_symbol_handle(handle, "cos", symbol), OK);
	EXPECT_NE(symbol, nullptr);
	EXPECT_EQ(capture.count(), 0u);

	// The last argument marks the symbol as optional: the error code stays the same, but nothing
	// is reported.
	EXPECT_EQ(os.get_dynamic_library_symbol_handle(handle, "no_such_symbol_here", symbol, true), ERR_CANT_RESOLVE);
	EXPECT_EQ(capture.count(), 0u); // optional: no report
	EXPECT_EQ(os.get_dynamic_library_symbol_handle(handle, "no_such_symbol_here", symbol), ERR_CANT_RESOLVE);
	// Stops the test when there is no report, since the lines below read the last one.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_optional\" is true. Returned: ERR_CANT_RESOLVE");
	EXPECT_EQ(capture.last().function, "get_dynamic_library_symbol_handle");

	EXPECT_EQ(os.close_dynamic_library(handle), OK);
}

TEST(OS_Unix, MissingDynamicLibrary) {
	UnixOS os;
	void *handle = nullptr;
	ReportCapture capture;
	EXPECT_EQ(os.open_dynamic_library("libzarvo_nowhere_to_be_found.so", handle), ERR_CANT_OPEN);
	EXPECT_EQ(handle, nullptr);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_library_handle\" is true. Returned: ERR_CANT_OPEN");
	EXPECT_EQ(capture.last().message, "");
}

namespace {

// Creates or overwrites p_to. It returns false if either file cannot be opened, as when the target
// folder is missing, so lib_dir has to exist before the first copy.
bool copy_file(const std::string &p_from, const std::string &p_to) {
	FILE *in = fopen(p_from.c_str(), "rb");
	if (!in) {
		return false;
	}
	FILE *out = fopen(p_to.c_str(), "wb");
	if (!out) {
		fclose(in);
		return false;
	}
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), in)) > 0) {
		fwrite(buf, 1, n, out);
	}
	fclose(in);
	fclose(out);
	return true;
}

// Returns the first readable candidate, or an empty string if there is none. Read access is needed
// because the file gets copied.
std::string system_libm() {
	const char *candidates[] = { "/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6" };
	for (const char *c : candidates) {
		if (access(c, R_OK) == 0) {
			return c;
		}
	}
	return std::string();
}

// The file a library was loaded from, found through one of its symbols.
std::string loaded_from(UnixOS &p_os, void *p_handle) {
	void *symbol = nullptr;
	if (p_os.get_dynamic_library_symbol_handle(p_handle, "cos", symbol) != OK) {
		return std::string();
	}
	Dl_info info;
	// dladdr maps an address to the loaded object that contains it. The name is returned as a
	// std::string copy, so it stays usable after the library is closed.
	if (!dladdr(symbol, &info) || !info.dli_fname) {
		return std::string();
	}
	return info.dli_fname;
}

} // namespace

TEST(OS_Unix, DynamicLibrarySearch) {
	UnixOS os;
	std::string libm = system_libm();
	ASSERT_FALSE(libm.empty());
	std::string exe_dir = os.get_executable_path().get_base_dir().utf8().get_data();
	std::string lib_dir = exe_dir + "/../lib";
	const std::string name = "libzarvo_search_test.so";

	char templ[] = "/tmp/zarvo_lib_XXXXXX";
	// mkdtemp replaces the X characters in place, which is why templ is a writable array and not a
	// literal.
	std::string work = mkdtemp(templ);
	char saved_cwd[4096];
	ASSERT_NE(getcwd(saved_cwd, sizeof(saved_cwd)), nullptr);
	// Working inside this folder makes the later copy planted here a real candidate for any lookup
	// relative to the current directory.
	ASSERT_EQ(chdir(work.c_str()), 0);
	// True only if this call created the folder, so that the clean-up does not remove one that was
	// there before.
	bool made_lib_dir = mkdir(lib_dir.c_str(), 0755) == 0;

	// Only in ../lib next to the executable's folder.
	ASSERT_TRUE(copy_file(libm, lib_dir + "/" + name));
	void *handle = nullptr;
	ASSERT_EQ(os.open_dynamic_library(String(name.c_str()), handle), OK);
	// Only the tail is compared: the loader's name keeps the unresolved "/../lib/" part, which
	// shows which search step found the file.
	EXPECT_NE(loaded_from(os, handle).find("/../lib/" + name), std::string::npos) << loaded_from(os, handle);
	os.close_dynamic_library(handle);

	// Beside the executable: found before ../lib.
	ASSERT_TRUE(copy_file(libm, exe_dir + "/" + name));
	ASSERT_EQ(os.open_dynamic_library(String(name.c_str()), handle), OK);
	EXPECT_EQ(loaded_from(os, handle), exe_dir + "/" + name);
	os.close_dynamic_library(handle);

	// A copy planted in the working directory is never picked up.
	ASSERT_TRUE(copy_file(libm, work + "/" + name));
	ASSERT_EQ(os.open_dynamic_library(String(name.c_str()), handle), OK);
	EXPECT_EQ(loaded_from(os, handle), exe_dir + "/" + name);
	os.close_dynamic_library(handle);
	// With both installed copies gone, the one in the working directory is the only one left.
	// Neither the bare name nor the "./" form may find it, and each failure adds one report.
	unlink((exe_dir + "/" + name).c_str());
	unlink((lib_dir + "/" + name).c_str());
	{
		ReportCapture capture;
		EXPECT_EQ(os.open_dynamic_library(String(name.c_str()), handle), ERR_CANT_OPEN);
		EXPECT_EQ(os.open_dynamic_library(String(("./" + name).c_str()), handle), ERR_CANT_OPEN);
		EXPECT_EQ(capture.count(), 2u);
	}
	// An absolute path opens exactly that file.
	ASSERT_EQ(os.open_dynamic_library(String((work + "/" + name).c_str()), handle), OK);
	EXPECT_EQ(loaded_from(os, handle), work + "/" + name);
	os.close_dynamic_library(handle);

	unlink((work + "/" + name).c_str());
	unlink((exe_dir + "/" + name).c_str());
	unlink((lib_dir + "/" + name).c_str());
	if (made_lib_dir) {
		// rmdir removes only an empty folder, so the copy inside it has to be unlinked first.
		rmdir(lib_dir.c_str());
	}
	// Leaves the temporary folder before it is removed and gives later tests their original
	// directory back.
	ASSERT_EQ(chdir(saved_cwd), 0);
	rmdir(work.c_str());
}
