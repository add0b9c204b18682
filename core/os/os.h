#ifndef ZARVO_OS_H
#define ZARVO_OS_H

#include "core/list.h"
#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/ustring.h"
#include "core/vector.h"

class CompositeLogger;
class Image;
class Logger;
class MainLoop;
class Mutex;
class Object;
class Resource;
class Variant;
template <class T>
class Ref;

// The window description that setup hands to initialize. A headless platform answers
// every window and screen size question from it.
struct DisplayMode {
	int width = 1024;
	int height = 600;
	bool fullscreen = false;
	bool resizable = true;
	bool borderless_window = false;
	bool maximized = false;
	bool always_on_top = false;
	bool use_vsync = false;
	bool vsync_via_compositor = false;
	bool layered = false;

	DisplayMode() {}
	DisplayMode(int p_width, int p_height, bool p_fullscreen = false, bool p_resizable = true) :
			width(p_width), height(p_height), fullscreen(p_fullscreen), resizable(p_resizable) {}
};

// The abstract platform interface. Exactly one object of a derived class exists in a
// process; it registers itself as the singleton on construction and every other part of
// the engine reaches the platform through it.
//
// The base answers every platform question with a fixed, inert default (no window, one
// screen, no keyboard layouts, no power information, "." for directories), so a platform
// overrides only what it can do. Scripts observe these defaults: they are part of the
// interface, not placeholders.
class OS {
public:
	typedef int64_t ProcessID;
	// Asked by has_feature after the platform's own tags; installed by the servers.
	typedef bool (*HasServerFeatureCallback)(const String &p_feature);
	// The name of a registered audio driver, or null (after the registry reported) when
	// there is none with that index; installed by the audio servers.
	typedef const char *(*AudioDriverNameCallback)(int p_driver);

	enum RenderThreadMode {
		RENDER_THREAD_UNSAFE,
		RENDER_THREAD_SAFE,
		RENDER_SEPARATE_THREAD,
	};

	enum PowerState : int {
		POWERSTATE_UNKNOWN, // state cannot be told
		POWERSTATE_ON_BATTERY, // running on battery
		POWERSTATE_NO_BATTERY, // no battery present
		POWERSTATE_CHARGING, // on external power, battery charging
		POWERSTATE_CHARGED, // on external power, battery full or not charging
	};

	enum SystemDir : int {
		SYSTEM_DIR_DESKTOP,
		SYSTEM_DIR_DCIM,
		SYSTEM_DIR_DOCUMENTS,
		SYSTEM_DIR_DOWNLOADS,
		SYSTEM_DIR_MOVIES,
		SYSTEM_DIR_MUSIC,
		SYSTEM_DIR_PICTURES,
		SYSTEM_DIR_RINGTONES,
	};

	enum Weekday {
		DAY_SUNDAY,
		DAY_MONDAY,
		DAY_TUESDAY,
		DAY_WEDNESDAY,
		DAY_THURSDAY,
		DAY_FRIDAY,
		DAY_SATURDAY,
	};

	enum Month {
		// Starts at 1, as the date record counts months.
		MONTH_JANUARY = 1,
		MONTH_FEBRUARY,
		MONTH_MARCH,
		MONTH_APRIL,
		MONTH_MAY,
		MONTH_JUNE,
		MONTH_JULY,
		MONTH_AUGUST,
		MONTH_SEPTEMBER,
		MONTH_OCTOBER,
		MONTH_NOVEMBER,
		MONTH_DECEMBER,
	};

	struct Date {
		int year = 1970;
		Month month = MONTH_JANUARY; // 1 to 12
		int day = 1; // day of the month, 1 to 31
		Weekday weekday = DAY_THURSDAY;
		bool dst = false; // daylight saving time in effect
	};

	struct Time {
		int hour = 0;
		int min = 0;
		int sec = 0;
	};

	struct TimeZoneInfo {
		int bias = 0; // minutes east of UTC
		String name;
	};

private:
	static OS *singleton;

	String _execpath;
	List<String> _cmdline;
	bool _keep_screen_on = true;
	bool _low_processor_usage_mode = false;
	int _low_processor_usage_mode_sleep_usec = 10000;
	bool _verbose_stdout = false;
	bool _debug_stdout = false;
	String _local_clipboard;
	uint64_t _splash_tick_msec = 0;
	int _exit_code = 0;
	// Set by set_exit_code: a quit without a code of its own keeps a code set this way.
	bool _is_custom_exit_code = false;
	int _orientation = 0;
	bool _use_vsync = false;
	bool _vsync_via_compositor = false;
	CompositeLogger *_logger = nullptr;
	HasServerFeatureCallback _has_server_feature_callback = nullptr;
	int _render_thread_mode = RENDER_THREAD_SAFE;

	static AudioDriverNameCallback audio_driver_name_callback;

	// Shared by the two console dialogs: reads one stripped answer, or reports that the
	// input is exhausted.
	bool _read_dialog_answer(String *r_answer);

protected:
	// Replaces the installed logger, deleting the old one first.
	void _set_logger(CompositeLogger *p_logger);

public:
	static OS *get_singleton() { return singleton; }

	// ---- Virtual operations, in slot order ----

	virtual void initialize_core() = 0;
	virtual Error initialize(const DisplayMode &p_desired, int p_video_driver, int p_audio_driver) = 0;
	virtual void set_main_loop(MainLoop *p_main_loop) = 0;
	virtual void delete_main_loop() = 0;
	virtual void finalize() = 0;
	virtual void finalize_core() = 0;

	// The stored path becomes p_execpath (8-bit text; null or empty clears it) and the
	// argument list a copy of p_args.
	virtual void set_command_line(const char *p_execpath, const List<String> &p_args);

	virtual bool check_platform_feature(const String &p_feature) = 0;

	virtual void global_menu_add_item(const String &p_menu, const String &p_label, const Variant &p_signal, const Variant &p_meta);
	virtual void global_menu_add_separator(const String &p_menu);
	virtual void global_menu_remove_item(const String &p_menu, int p_idx);
	virtual void global_menu_clear(const String &p_menu);

	virtual void alert(const String &p_alert, const String &p_title = "ALERT!") = 0;
	virtual String read_stdin_line(bool p_block = true) = 0;

	virtual void set_mouse_mode(int p_mode);
	virtual int get_mouse_mode() const;
	virtual void warp_mouse_position(const Point2 &p_to);
	virtual Point2 get_pointer_position() const = 0;
	virtual int get_pointer_button_mask() const = 0;
	virtual void set_window_title(const String &p_title) = 0;
	virtual void set_window_mouse_passthrough(const Vector<Vector2> &p_region);

	virtual void set_clipboard(const String &p_text);
	virtual String get_clipboard() const;

	virtual void set_display_mode(const DisplayMode &p_mode, int p_screen = 0) = 0;
	virtual DisplayMode get_display_mode(int p_screen = 0) const = 0;
	virtual void list_fullscreen_modes(List<DisplayMode> *p_list, int p_screen = 0) const = 0;

	virtual int get_video_driver_count() const;
	virtual const char *get_video_driver_name(int p_driver) const;
	virtual int get_current_video_driver() const = 0;

	virtual int get_audio_driver_count() const;
	virtual const char *get_audio_driver_name(int p_driver) const;

	virtual int get_tablet_driver_count() const;
	virtual String get_tablet_driver_name(int p_driver) const;
	virtual String get_current_tablet_driver() const;
	virtual void set_current_tablet_driver(const String &p_driver);

	virtual Vector<String> get_connected_midi_inputs();
	virtual void open_midi_inputs();
	virtual void close_midi_inputs();

	virtual int get_screen_count() const;
	virtual int get_current_screen() const;
	virtual void set_current_screen(int p_screen);
	virtual Point2 get_screen_position(int p_screen = -1) const;
	virtual Size2 get_screen_size(int p_screen = -1) const;
	virtual int get_screen_dpi(int p_screen = -1) const;
	virtual float get_screen_scale(int p_screen = -1) const;
	virtual float get_screen_max_scale() const;
	virtual Point2 get_window_position() const;
	virtual void set_window_position(const Point2 &p_position);
	virtual Size2 get_max_window_size() const;
	virtual Size2 get_min_window_size() const;
	virtual Size2 get_window_size() const = 0;
	virtual Size2 get_real_window_size() const;
	virtual void set_min_window_size(const Size2 p_size);
	virtual void set_max_window_size(const Size2 p_size);
	virtual void set_window_size(const Size2 p_size);
	virtual void set_window_fullscreen(bool p_enabled);
	virtual bool is_window_fullscreen() const;
	virtual void set_window_resizable(bool p_enabled);
	virtual bool is_window_resizable() const;
	virtual void set_window_minimized(bool p_enabled);
	virtual bool is_window_minimized() const;
	virtual void set_window_maximized(bool p_enabled);
	virtual bool is_window_maximized() const;
	virtual void set_window_always_on_top(bool p_enabled);
	virtual bool is_window_always_on_top() const;
	virtual bool is_window_focused() const;
	virtual void request_attention();
	virtual void center_window();
	virtual void *get_native_handle(int p_handle_type);
	virtual Rect2 get_window_safe_area() const;
	virtual void set_borderless_window(bool p_borderless);
	virtual bool get_borderless_window();
	virtual bool get_window_per_pixel_transparency_enabled() const;
	virtual void set_window_per_pixel_transparency_enabled(bool p_enabled);

	virtual void set_ime_active(const bool p_active);
	virtual void set_ime_position(const Point2 &p_pos);
	virtual Point2 get_ime_selection() const;
	virtual String get_ime_text() const;

	virtual Error open_dynamic_library(const String p_path, void *&p_library_handle, bool p_also_set_library_path = false);
	virtual Error close_dynamic_library(void *p_library_handle);
	virtual Error get_dynamic_library_symbol_handle(void *p_library_handle, const String p_name, void *&p_symbol_handle, bool p_optional = false);

	virtual void set_keep_screen_on(bool p_enabled);
	virtual bool is_keep_screen_on() const;
	virtual void set_low_processor_usage_mode(bool p_enabled);
	virtual bool is_in_low_processor_usage_mode() const;
	virtual void set_low_processor_usage_mode_sleep_usec(int p_usec);
	virtual int get_low_processor_usage_mode_sleep_usec();

	virtual String get_executable_path() const;
	// Runs another program. With p_blocking and r_pipe, its output (and, with
	// p_read_stderr, its error output) is captured into r_pipe; p_pipe_mutex, when given,
	// is held while each piece is appended.
	virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id = nullptr,
			String *r_pipe = nullptr, int *r_exitcode = nullptr, bool p_read_stderr = false, Mutex *p_pipe_mutex = nullptr) = 0;
	virtual Error kill(const ProcessID &p_pid) = 0;
	virtual int get_process_id() const;
	virtual void vibrate_handheld(int p_duration_ms = 500);
	virtual Error shell_open(String p_uri);
	virtual Error set_cwd(const String &p_cwd);

	virtual bool has_environment(const String &p_var) const = 0;
	virtual String get_environment(const String &p_var) const = 0;
	virtual bool set_environment(const String &p_var, const String &p_value) const = 0;

	virtual String get_name() const = 0;
	virtual List<String> get_cmdline_args() const;
	virtual String get_model_name() const;
	virtual MainLoop *get_main_loop() const = 0;
	virtual void yield_to_system();

	virtual Date get_date(bool p_utc = false) const = 0;
	virtual Time get_time(bool p_utc = false) const = 0;
	virtual TimeZoneInfo get_time_zone_info() const = 0;
	virtual String get_iso_date_time(bool p_utc = false) const;
	virtual uint64_t get_unix_time() const;
	virtual uint64_t get_system_time_secs() const;
	virtual uint64_t get_system_time_msecs() const;

	virtual void delay_usec(uint32_t p_usec) const = 0;
	// Paces the frame loop; called once per frame.
	virtual void apply_frame_delay(bool p_can_draw);
	virtual uint64_t get_ticks_usec() const = 0;

	virtual bool can_draw() const = 0;
	virtual bool is_userfs_persistent() const;

	virtual void suppress_crash_handler();
	virtual bool is_crash_handler_suppressed() const;
	virtual void setup_debug_interrupt();

	virtual bool has_virtual_keyboard() const;
	virtual void show_virtual_keyboard(const String &p_existing_text, const Rect2 &p_screen_rect = Rect2(), bool p_multiline = false,
			int p_max_input_length = -1, int p_cursor_start = -1, int p_cursor_end = -1);
	virtual void hide_virtual_keyboard();
	virtual int get_virtual_keyboard_height() const;

	virtual void set_active_cursor_shape(int p_shape);
	virtual int get_current_cursor_shape() const;
	virtual void set_custom_mouse_cursor(const Ref<Resource> &p_cursor, int p_shape, const Vector2 &p_hotspot);

	virtual bool is_ok_left_and_cancel_right() const;
	// Whether dialogs put Cancel first by default on this platform.
	virtual bool swap_ok_cancel_preference() const { return false; }
	// Lets the platform breathe during long start-up work; nothing to do without a window.
	virtual void give_time_slice() {}

	virtual void dump_memory_to_file(const char *p_file);
	virtual void dump_resources_to_file(const char *p_file);
	virtual void print_resources_in_use(bool p_short = false);
	virtual void print_all_resources(String p_to_file = "");

	virtual uint64_t get_static_memory_usage() const;
	virtual uint64_t get_static_memory_peak_usage() const;
	virtual uint64_t get_dynamic_memory_usage() const;

	virtual String get_locale() const;
	virtual String get_engine_dir_name() const;
	virtual String get_data_base_dir() const;
	virtual String get_config_base_dir() const;
	virtual String get_cache_base_dir() const;
	virtual String get_user_data_dir() const;
	virtual String get_project_resource_dir() const;
	virtual String get_system_dir(SystemDir p_dir) const;

	virtual bool has_touchscreen_ui_hint() const;

	virtual void set_screen_orientation(int p_orientation);
	virtual int get_screen_orientation() const;

	virtual void allow_focus_steal(ProcessID p_pid);
	virtual void move_window_to_foreground();
	virtual void set_native_icon(const String &p_filename);
	virtual void set_icon(const Ref<Image> &p_icon);

	virtual int get_exit_code() const;
	virtual void set_exit_code(int p_code);
	bool is_custom_exit_code() const { return _is_custom_exit_code; }

	virtual int get_processor_count() const;
	virtual String get_unique_id() const;

	virtual Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track);
	virtual bool native_video_is_playing() const;
	virtual void native_video_pause();
	virtual void native_video_unpause();
	virtual void native_video_stop();

	virtual bool can_use_threads() const;

	// Console stand-ins for dialogs: print the question on standard output and read the
	// answer from standard input. The answer reaches p_callback on p_obj as a deferred
	// call. FAILED when the input ends before an answer is accepted.
	virtual Error show_console_dialog(const String &p_title, const String &p_description, const Vector<String> &p_buttons,
			Object *p_obj, const String &p_callback);
	virtual Error dialog_input_text(const String &p_title, const String &p_description, const String &p_partial,
			Object *p_obj, const String &p_callback);

	virtual int get_latin_keyboard_variant() const;
	virtual int keyboard_get_layout_count() const;
	virtual int keyboard_get_current_layout() const;
	virtual void keyboard_set_current_layout(int p_index);
	virtual String keyboard_get_layout_language(int p_index) const;
	virtual String keyboard_get_layout_name(int p_index) const;

	virtual bool is_joy_known(int p_device);
	virtual String get_joy_guid(int p_device) const;

	virtual void set_run_context(int p_context);
	virtual void apply_vsync(bool p_enable);

	virtual PowerState get_power_state();
	virtual int get_power_seconds_left();
	virtual int get_power_percent_left();

	virtual bool request_permission(const String &p_name);
	virtual bool request_permissions();
	virtual Vector<String> get_granted_permissions() const;

	virtual void drain_events();

	virtual ~OS();

	// ---- Non-virtual operations ----

	bool has_feature(const String &p_feature);

	// Formatted output through the logger, error flag clear or set. The loggers, not these
	// functions, look at the printing switches.
	void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
	void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));

	Logger *get_logger() const;
	void set_logger(CompositeLogger *p_logger) { _set_logger(p_logger); }
	// Appends to the installed composite, or installs a composite holding only p_logger.
	void add_logger(Logger *p_logger);

	uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }

	void set_use_vsync(bool p_enable);
	bool is_vsync_enabled() const { return _use_vsync; }
	void set_vsync_via_compositor(bool p_enable) { _vsync_via_compositor = p_enable; }
	bool is_vsync_via_compositor_enabled() const { return _vsync_via_compositor; }

	bool is_stdout_verbose() const { return _verbose_stdout; }
	void set_stdout_verbose(bool p_enabled) { _verbose_stdout = p_enabled; }
	// Set by the command line's local debugging option.
	bool is_debug_output() const { return _debug_stdout; }
	void set_debug_output(bool p_enabled) { _debug_stdout = p_enabled; }
	void set_splash_tick_msec(uint64_t p_msec) { _splash_tick_msec = p_msec; }
	uint64_t get_splash_tick_msec() const { return _splash_tick_msec; }
	int get_render_thread_mode() const { return _render_thread_mode; }
	void set_render_thread_mode(int p_mode) { _render_thread_mode = p_mode; }

	void set_has_server_feature_callback(HasServerFeatureCallback p_callback) { _has_server_feature_callback = p_callback; }
	static void set_audio_driver_name_callback(AudioDriverNameCallback p_callback) { audio_driver_name_callback = p_callback; }

	// p_name made usable as a directory name: backslashes become "/", the edges are
	// stripped, and the characters no file system accepts (and "..", or "/" when
	// separators are not allowed) become "-".
	String make_safe_dir_name(const String &p_name, bool p_allow_dir_separator = false) const;

	OS();
	OS(const OS &) = delete;
	OS &operator=(const OS &) = delete;
};

#endif // ZARVO_OS_H
