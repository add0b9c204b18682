#include "drivers/unix/os_unix.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/error_macros.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/ip_unix.h"
#include "drivers/unix/net_socket_posix.h"
#include "drivers/unix/unix_terminal_logger.h"
#include "drivers/unix/user_data_dir_unix.h"

// Raw monotonic microseconds at _setup_clock; every tick reading is relative to it.
static uint64_t clock_start_usec = 0;

static bool read_raw_monotonic_usec(uint64_t *r_usec) {
	struct timespec tv_now = { 0, 0 };
	if (clock_gettime(CLOCK_MONOTONIC_RAW, &tv_now) != 0) {
		return false;
	}
	*r_usec = uint64_t(tv_now.tv_sec) * 1000000 + uint64_t(tv_now.tv_nsec) / 1000;
	return true;
}

void OS_Unix::_setup_clock() {
	uint64_t now = 0;
	if (!read_raw_monotonic_usec(&now)) {
		// clock_gettime(4, ...) is the raw monotonic clock: the text names the call made.
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"clock_gettime(4, &tv_now) != 0\" is true.");
		return;
	}
	clock_start_usec = now;
}

// ---- Core start-up ----

static Error set_thread_name_posix(const String &p_name) {
	int err = pthread_setname_np(pthread_self(), p_name.utf8().get_data());
	return err == 0 ? OK : ERR_INVALID_PARAMETER;
}

static void thread_hook_noop() {
}

static void thread_priority_noop(int32_t p_priority) {
	(void)p_priority;
}

void OS_Unix::initialize_core() {
	Thread::set_name_func = set_thread_name_posix;
	Thread::set_priority_func = thread_priority_noop;
	Thread::init_func = thread_hook_noop;
	Thread::term_func = thread_hook_noop;

	// The POSIX back ends serve every kind of path; the pack layer later takes over
	// "res://" when the project runs from a pack.
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
	NetSocketPosix::make_default();
	IP_Unix::make_default();

	_setup_clock();
}

void OS_Unix::finalize_core() {
}

// ---- Console ----

void OS_Unix::alert(const String &p_alert, const String &p_title) {
	fprintf(stderr, "ALERT: %s: %s\n", p_title.utf8().get_data(), p_alert.utf8().get_data());
}

String OS_Unix::read_stdin_line(bool p_block) {
	if (!p_block) {
		return "";
	}
	char buff[1024];
	String line;
	if (fgets(buff, sizeof(buff), stdin)) {
		// One character per byte, as 8-bit text; the newline stays when it fitted.
		line = buff;
	}
	String result = pending_stdin + line;
	pending_stdin = String();
	return result;
}

// ---- Shared libraries ----

Error OS_Unix::open_dynamic_library(const String p_path, void *&p_library_handle, bool p_also_set_library_path) {
	(void)p_also_set_library_path; // The loader's own search path is not changed here.
	String path;
	if (p_path.is_abs_path() || p_path.begins_with("res://") || p_path.begins_with("user://")) {
		// A path that says where the library is: only that file.
		const ProjectSettings *settings = ProjectSettings::get_singleton();
		path = settings ? settings->globalize_path(p_path) : p_path;
		if (!path.is_abs_path()) {
			// "res://" before a project is known names no place on disk; handed to the
			// loader it would become a search by name.
			path = String();
		}
	} else {
		// A bare or relative name is never looked up in the working directory (nor in the
		// loader's search path): a library planted where the server is started would
		// run its code. It is looked for beside the executable, then in ../lib there.
		const String exe_dir = get_executable_path().get_base_dir();
		path = exe_dir.plus_file(p_path.get_file());
		if (!FileAccess::exists(path)) {
			path = exe_dir.plus_file("../lib").plus_file(p_path.get_file());
		}
	}

	p_library_handle = path.empty() ? nullptr : dlopen(path.utf8().get_data(), RTLD_NOW);
	ERR_FAIL_COND_V(!p_library_handle, ERR_CANT_OPEN);
	return OK;
}

Error OS_Unix::close_dynamic_library(void *p_library_handle) {
	if (dlclose(p_library_handle)) {
		return FAILED;
	}
	return OK;
}

Error OS_Unix::get_dynamic_library_symbol_handle(void *p_library_handle, const String p_name, void *&p_symbol_handle, bool p_optional) {
	const char *error;
	dlerror(); // Clear the loader's error state, so that only this lookup's error counts.

	p_symbol_handle = dlsym(p_library_handle, p_name.utf8().get_data());

	error = dlerror();
	if (error != nullptr) {
		// A symbol whose value is null but that exists is a success.
		ERR_FAIL_COND_V(!p_optional, ERR_CANT_RESOLVE);
		return ERR_CANT_RESOLVE;
	}
	return OK;
}

// ---- Processes ----

String OS_Unix::get_executable_path() const {
	// The link's target can be longer than any fixed buffer: grow until it fits whole.
	size_t capacity = 256;
	while (true) {
		char *buf = static_cast<char *>(Memory::alloc_static(capacity));
		if (!buf) {
			break;
		}
		ssize_t len = readlink("/proc/self/exe", buf, capacity);
		if (len < 0) {
			Memory::free_static(buf);
			break;
		}
		if (size_t(len) < capacity) {
			String path;
			if (path.parse_utf8(buf, int(len))) {
				path = String(); // Not UTF-8: no usable path.
			}
			Memory::free_static(buf);
			if (path.empty()) {
				break;
			}
			return path;
		}
		Memory::free_static(buf);
		capacity *= 2;
	}
	WARN_PRINT("Couldn't get executable path from /proc/self/exe, using argv[0]");
	return OS::get_executable_path();
}

// Everything the child needs, prepared before fork: after fork the child may only use
// async-signal-safe calls, so it must not allocate or format.
struct ChildLaunch {
	Vector<ByteString> utf8_arguments;
	char **argv = nullptr;
	ByteString exec_error_line;

	bool prepare(const String &p_path, const List<String> &p_arguments) {
		if (utf8_arguments.push_back(p_path.utf8())) {
			return false;
		}
		for (const List<String>::Element *E = p_arguments.front(); E; E = E->next()) {
			if (utf8_arguments.push_back(E->get().utf8())) {
				return false;
			}
		}
		argv = new_array<char *>(size_t(utf8_arguments.size()) + 1);
		if (!argv) {
			return false;
		}
		for (int i = 0; i < utf8_arguments.size(); i++) {
			argv[i] = const_cast<char *>(utf8_arguments[i].get_data());
		}
		argv[utf8_arguments.size()] = nullptr;
		String line = String("**ERROR** OS_Unix::execute - Could not create child process while executing: ") + p_path + "\n";
		exec_error_line = line.utf8();
		return true;
	}

	// In the child: only returns when the program could not be started.
	void exec() const {
		execvp(argv[0], argv);
	}

	void write_exec_error() const {
		ssize_t written = write(STDERR_FILENO, exec_error_line.get_data(), size_t(exec_error_line.length()));
		(void)written;
	}

	~ChildLaunch() {
		if (argv) {
			free_array(argv);
		}
	}
};

// Exit status as a shell would report it: the program's own code, or 128 plus the signal
// that ended it.
static int shell_style_exit_code(int p_status) {
	if (WIFEXITED(p_status)) {
		return WEXITSTATUS(p_status);
	}
	if (WIFSIGNALED(p_status)) {
		return 128 + WTERMSIG(p_status);
	}
	return p_status;
}

Error OS_Unix::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id,
		String *r_pipe, int *r_exitcode, bool p_read_stderr, Mutex *p_pipe_mutex) {
	ChildLaunch launch;
	ERR_FAIL_COND_V(!launch.prepare(p_path, p_arguments), ERR_OUT_OF_MEMORY);

	if (p_blocking && r_pipe) {
		// The program's output comes back through a pipe. No shell is involved: the path
		// and every argument reach the program as they are, one word each.
		int fds[2] = { -1, -1 };
		FILE *f = nullptr;
		int null_fd = -1;
		if (pipe2(fds, O_CLOEXEC) == 0) {
			f = fdopen(fds[0], "r");
			if (!f) {
				close(fds[0]);
				close(fds[1]);
			}
		}
		if (f && !p_read_stderr) {
			null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
			if (null_fd < 0) {
				fclose(f);
				close(fds[1]);
				f = nullptr;
			}
		}
		ERR_FAIL_COND_V(!f, ERR_CANT_OPEN);

		pid_t pid = fork();
		if (pid < 0) {
			fclose(f);
			close(fds[1]);
			if (null_fd >= 0) {
				close(null_fd);
			}
		}
		ERR_FAIL_COND_V(pid < 0, ERR_CANT_FORK);

		if (pid == 0) {
			// Child: standard output, and standard error when asked, go into the pipe.
			dup2(fds[1], STDOUT_FILENO);
			dup2(p_read_stderr ? fds[1] : null_fd, STDERR_FILENO);
			launch.exec();
			int exec_errno = errno;
			launch.write_exec_error();
			// The codes a shell gives for a program it cannot find or cannot run.
			_exit(exec_errno == ENOENT ? 127 : 126);
		}

		close(fds[1]);
		if (null_fd >= 0) {
			close(null_fd);
		}

		// Each piece ends at a newline or when the buffer is full, so whole lines shorter
		// than the buffer are decoded at once.
		const int buffer_size = 65535;
		char *buf = static_cast<char *>(Memory::alloc_static(buffer_size));
		if (buf) {
			while (fgets(buf, buffer_size, f)) {
				String piece;
				if (piece.parse_utf8(buf)) {
					piece = buf; // Not UTF-8: keep the bytes rather than lose the output.
				}
				if (p_pipe_mutex) {
					p_pipe_mutex->lock();
				}
				(*r_pipe) += piece;
				if (p_pipe_mutex) {
					p_pipe_mutex->unlock();
				}
			}
			Memory::free_static(buf);
		}
		fclose(f);

		int status = 0;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		if (r_exitcode) {
			*r_exitcode = shell_style_exit_code(status);
		}
		return OK;
	}

	pid_t pid = fork();
	ERR_FAIL_COND_V(pid < 0, ERR_CANT_FORK);

	if (pid == 0) {
		// Child.
		if (!p_blocking) {
			// Detached in a session of its own, so it outlives the engine.
			setsid();
		}
		launch.exec();
		launch.write_exec_error();
		raise(SIGKILL);
		_exit(255); // Not reached.
	}

	if (p_blocking) {
		int status = 0;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		if (r_exitcode) {
			*r_exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : status;
		}
	} else if (r_child_id) {
		*r_child_id = pid;
	}
	return OK;
}

Error OS_Unix::kill(const ProcessID &p_pid) {
	int ret = ::kill(pid_t(p_pid), SIGKILL);
	if (ret != 0) {
		return ERR_INVALID_PARAMETER;
	}
	int st;
	while (waitpid(pid_t(p_pid), &st, 0) < 0 && errno == EINTR) {
	}
	return OK;
}

int OS_Unix::get_process_id() const {
	return getpid();
}

Error OS_Unix::set_cwd(const String &p_cwd) {
	if (chdir(p_cwd.utf8().get_data()) != 0) {
		return ERR_CANT_OPEN;
	}
	return OK;
}

// ---- Environment ----

bool OS_Unix::has_environment(const String &p_var) const {
	return getenv(p_var.utf8().get_data()) != nullptr;
}

String OS_Unix::get_environment(const String &p_var) const {
	const char *value = getenv(p_var.utf8().get_data());
	if (value) {
		return value; // One character per byte.
	}
	return "";
}

bool OS_Unix::set_environment(const String &p_var, const String &p_value) const {
	return setenv(p_var.utf8().get_data(), p_value.utf8().get_data(), /* overwrite: */ 1) == 0;
}

String OS_Unix::get_name() const {
	return "Unix";
}

// ---- Time ----

// The current time broken down, in UTC or in the local zone.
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
	const struct tm lt = broken_down_now(p_utc);
	Date ret;
	ret.year = 1900 + lt.tm_year;
	// The month counts from 1.
	ret.month = Month(lt.tm_mon + 1);
	ret.day = lt.tm_mday;
	ret.weekday = Weekday(lt.tm_wday);
	ret.dst = lt.tm_isdst;
	return ret;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
	const struct tm lt = broken_down_now(p_utc);
	Time ret;
	ret.hour = lt.tm_hour;
	ret.min = lt.tm_min;
	ret.sec = lt.tm_sec;
	return ret;
}

OS::TimeZoneInfo OS_Unix::get_time_zone_info() const {
	const struct tm lt = broken_down_now(false);
	char name[16];
	strftime(name, 16, "%Z", &lt);
	name[15] = 0;
	TimeZoneInfo ret;
	ret.name = name;

	char bias_buf[16];
	strftime(bias_buf, 16, "%z", &lt);
	bias_buf[15] = 0;
	int bias = 0;
	sscanf(bias_buf, "%d", &bias);

	// %z is a signed number of the form hhmm; hours and minutes share its sign.
	int hh = bias / 100;
	int mm = bias % 100;
	ret.bias = hh * 60 + mm;
	return ret;
}

uint64_t OS_Unix::get_unix_time() const {
	return uint64_t(time(nullptr));
}

uint64_t OS_Unix::get_system_time_secs() const {
	struct timeval tv_now;
	gettimeofday(&tv_now, nullptr);
	return uint64_t(tv_now.tv_sec);
}

uint64_t OS_Unix::get_system_time_msecs() const {
	struct timeval tv_now;
	gettimeofday(&tv_now, nullptr);
	return uint64_t(tv_now.tv_sec) * 1000 + uint64_t(tv_now.tv_usec) / 1000;
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
	struct timespec requested = { time_t(p_usec / 1000000), long((p_usec % 1000000) * 1000) };
	struct timespec remaining;
	// A signal cuts the sleep short; sleep on for what is left.
	while (nanosleep(&requested, &remaining) == -1 && errno == EINTR) {
		requested = remaining;
	}
}

uint64_t OS_Unix::get_ticks_usec() const {
	uint64_t now = 0;
	read_raw_monotonic_usec(&now);
	return now - clock_start_usec;
}

// ---- Debugging ----

// Only lock-free stores: the handler may interrupt the debugger itself.
static void handle_debug_interrupt(int p_signal) {
	(void)p_signal;
	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger) {
		// The state of a "step": the next script line that runs stops at the prompt.
		debugger->set_depth(-1);
		debugger->set_lines_left(1);
	}
}

void OS_Unix::setup_debug_interrupt() {
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = handle_debug_interrupt;
	sigemptyset(&action.sa_mask);
	// A read at the prompt goes on after the interrupt rather than failing.
	action.sa_flags = SA_RESTART;
	sigaction(SIGINT, &action, nullptr);
}

// ---- Locale and directories ----

String OS_Unix::get_locale() const {
	if (!has_environment("LANG")) {
		return "en";
	}
	String locale = get_environment("LANG");
	int tp = locale.find(".");
	if (tp != -1) {
		locale = locale.substr(0, tp);
	}
	// The portable locale of containers and service managers names no language: it is
	// taken as English, as an unset LANG is.
	if (locale == "C" || locale == "POSIX") {
		return "en";
	}
	return locale;
}

String OS_Unix::get_user_data_dir() const {
	UserDataDirUnix::Names names;
	const ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		if (settings->has_setting("application/config/name")) {
			names.app_name = settings->get_setting("application/config/name");
		}
		if (settings->has_setting("application/config/use_custom_user_dir")) {
			names.use_custom_dir = bool(settings->get_setting("application/config/use_custom_user_dir"));
		}
		if (settings->has_setting("application/config/custom_user_dir_name")) {
			names.custom_dir_name = settings->get_setting("application/config/custom_user_dir_name");
		}
	}
	return UserDataDirUnix::get_user_data_dir(names, get_project_resource_dir(), get_data_base_dir(), get_engine_dir_name());
}

int OS_Unix::get_processor_count() const {
	return int(sysconf(_SC_NPROCESSORS_CONF));
}

// ---- Lifecycle ----

OS_Unix::OS_Unix() {
	// Replaces (and so deletes) the standard logger the base installed.
	Vector<Logger *> loggers;
	loggers.push_back(new_object<UnixTerminalLogger>());
	set_logger(new_object<CompositeLogger>(loggers));
}

OS_Unix::~OS_Unix() {
}
