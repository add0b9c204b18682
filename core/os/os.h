#ifndef ZARVO_OS_H
#define ZARVO_OS_H

#include "core/typedefs.h"

class Logger;
class CompositeLogger;
class String;

// The abstract platform interface. Exactly one object of a derived class exists in a
// process; it registers itself as the singleton on construction and every other part of
// the engine reaches the platform through it.
class OS {
	static OS *singleton;

	bool _keep_screen_on = true;
	bool _low_processor_usage_mode = false;
	int _low_processor_usage_mode_sleep_usec = 10000;
	bool _verbose_stdout = false;
	uint64_t _splash_tick_msec = 0;
	int _exit_code = 0;
	int _orientation = 0;

	CompositeLogger *_logger = nullptr;

protected:
	// Replaces the installed logger, deleting the old one first.
	void _set_logger(CompositeLogger *p_logger);

public:
	struct Date {
		int year = 1970;
		int month = 1; // 1 to 12
		int day = 1; // day of the month, 1 to 31
		int weekday = 4; // 0 is Sunday
		bool dst = false; // daylight saving time in effect
	};

	struct Time {
		int hour = 0;
		int min = 0;
		int sec = 0;
	};

	static OS *get_singleton() { return singleton; }

	// Formatted output through the logger, error flag clear or set. The loggers, not these
	// functions, look at the printing switches.
	void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));

	Logger *get_logger() const;
	void set_logger(CompositeLogger *p_logger) { _set_logger(p_logger); }
	// Appends to the installed composite, or installs a composite holding only p_logger.
	void add_logger(Logger *p_logger);

	virtual Date get_date(bool p_utc = false) const = 0;
	virtual Time get_time(bool p_utc = false) const = 0;

	// The directory behind "user://".
	virtual String get_user_data_dir() const;
	// p_name without what a directory name may not hold: each ":", "*", "?", "\"", "<", ">"
	// and "|" becomes "-", and so does "/" (or, when separators are allowed, "..").
	String make_safe_dir_name(const String &p_name, bool p_allow_dir_separator = false) const;

	virtual uint64_t get_ticks_usec() const = 0;
	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
	// Whole seconds since the Unix epoch; a platform without a wall clock answers 0.
	virtual uint64_t get_unix_time() const { return 0; }
	virtual void delay_usec(uint32_t p_usec) const = 0;

	bool is_stdout_verbose() const { return _verbose_stdout; }
	void set_stdout_verbose(bool p_enabled) { _verbose_stdout = p_enabled; }

	void set_keep_screen_on(bool p_enabled) { _keep_screen_on = p_enabled; }
	bool is_keep_screen_on() const { return _keep_screen_on; }
	void set_low_processor_usage_mode(bool p_enabled) { _low_processor_usage_mode = p_enabled; }
	bool is_in_low_processor_usage_mode() const { return _low_processor_usage_mode; }
	void set_low_processor_usage_mode_sleep_usec(int p_usec) { _low_processor_usage_mode_sleep_usec = p_usec; }
	int get_low_processor_usage_mode_sleep_usec() const { return _low_processor_usage_mode_sleep_usec; }
	void set_splash_tick_msec(uint64_t p_msec) { _splash_tick_msec = p_msec; }
	uint64_t get_splash_tick_msec() const { return _splash_tick_msec; }
	void set_exit_code(int p_code) { _exit_code = p_code; }
	int get_exit_code() const { return _exit_code; }
	void set_screen_orientation(int p_orientation) { _orientation = p_orientation; }
	int get_screen_orientation() const { return _orientation; }

	OS();
	virtual ~OS();
	OS(const OS &) = delete;
	OS &operator=(const OS &) = delete;
};

#endif // ZARVO_OS_H
