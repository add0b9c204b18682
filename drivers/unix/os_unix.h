#ifndef ZARVO_OS_UNIX_H
#define ZARVO_OS_UNIX_H

#include "core/os/os.h"

// The POSIX half of the platform: what every Unix-like system offers in the same way
// (clocks and sleeping, dates, processes and the environment, shared libraries, the
// locale, the executable's path, the processor count, the user data directory) and the
// installation of the POSIX back ends. It has no window and leaves the display and main
// loop operations to the platform class derived from it.
class OS_Unix : public OS {
protected:
	// Text that the next read_stdin_line returns in front of the line it reads.
	String pending_stdin;

	static void _setup_clock();

public:
	virtual void initialize_core() override;
	virtual void finalize_core() override;

	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") override;
	virtual String read_stdin_line(bool p_block = true) override;

	virtual Error open_dynamic_library(const String p_path, void *&p_library_handle, bool p_also_set_library_path = false) override;
	virtual Error close_dynamic_library(void *p_library_handle) override;
	virtual Error get_dynamic_library_symbol_handle(void *p_library_handle, const String p_name, void *&p_symbol_handle, bool p_optional = false) override;

	virtual String get_executable_path() const override;
	// Runs p_path with p_arguments as its argument vector, without a shell: no argument can
	// change what runs. With p_blocking and r_pipe the output is captured through a pipe;
	// r_exitcode then gets the program's exit status, or 128 plus the signal that ended it.
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id = nullptr,
			String *r_pipe = nullptr, int *r_exitcode = nullptr, bool p_read_stderr = false, Mutex *p_pipe_mutex = nullptr) override;
	virtual Error kill(const ProcessID &p_pid) override;
	virtual int get_process_id() const override;
	virtual Error set_cwd(const String &p_cwd) override;

	virtual bool has_environment(const String &p_var) const override;
	virtual String get_environment(const String &p_var) const override;
	virtual bool set_environment(const String &p_var, const String &p_value) const override;

	virtual String get_name() const override;

	virtual Date get_date(bool p_utc = false) const override;
	virtual Time get_time(bool p_utc = false) const override;
	virtual TimeZoneInfo get_time_zone_info() const override;
	virtual uint64_t get_unix_time() const override;
	virtual uint64_t get_system_time_secs() const override;
	virtual uint64_t get_system_time_msecs() const override;

	virtual void delay_usec(uint32_t p_usec) const override;
	virtual uint64_t get_ticks_usec() const override;

	virtual void setup_debug_interrupt() override;

	virtual String get_locale() const override;
	virtual String get_user_data_dir() const override;
	virtual int get_processor_count() const override;

	OS_Unix();
	virtual ~OS_Unix() override;
};

#endif // ZARVO_OS_UNIX_H
