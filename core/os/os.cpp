#include "core/os/os.h"

#include <cstdarg>

#include "core/engine.h"
#include "core/io/logger.h"
#include "core/os/file_access.h"
#include "core/os/input.h"
#include "core/os/memory.h"
#include "core/project_settings.h"

OS *OS::singleton = nullptr;
OS::AudioDriverNameCallback OS::audio_driver_name_callback = nullptr;

// The file print_all_resources writes to while it runs; null otherwise.
static FileAccess *_OSPRF = nullptr;

// Where the frame pacing of apply_frame_delay wants the next frame to start.
static uint64_t frame_delay_target_ticks = 0;

// ---- Logger and printing ----

void OS::print(const char *p_format, ...) {
	if (!_logger) {
		return; // Only while the platform object is being torn down.
	}
	va_list argp;
	va_start(argp, p_format);
	_logger->log_formatted(p_format, argp, false);
	va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
	if (!_logger) {
		return;
	}
	va_list argp;
	va_start(argp, p_format);
	_logger->log_formatted(p_format, argp, true);
	va_end(argp);
}

Logger *OS::get_logger() const {
	return _logger;
}

void OS::_set_logger(CompositeLogger *p_logger) {
	if (_logger) {
		// Detached first: a report made while the old logger is being deleted must not
		// reach it, and falls back to standard error instead.
		CompositeLogger *old = _logger;
		_logger = nullptr;
		free_object(old);
	}
	_logger = p_logger;
}

void OS::add_logger(Logger *p_logger) {
	if (!_logger) {
		Vector<Logger *> loggers;
		loggers.push_back(p_logger);
		_logger = new_object<CompositeLogger>(loggers);
	} else {
		_logger->add_logger(p_logger);
	}
}

// ---- Command line ----

void OS::set_command_line(const char *p_execpath, const List<String> &p_args) {
	if (!p_execpath || !p_execpath[0]) {
		_execpath = String();
	} else {
		_execpath = p_execpath;
	}
	_cmdline.clear();
	for (const List<String>::Element *E = p_args.front(); E; E = E->next()) {
		_cmdline.push_back(E->get());
	}
}

List<String> OS::get_cmdline_args() const {
	List<String> args;
	for (const List<String>::Element *E = _cmdline.front(); E; E = E->next()) {
		args.push_back(E->get());
	}
	return args;
}

String OS::get_executable_path() const {
	return _execpath;
}

// ---- Features ----

bool OS::has_feature(const String &p_feature) {
	if (p_feature == get_name()) {
		return true;
	}
	// This runtime is always a 64-bit x86 release build, never an editor or debug build.
	if (p_feature == "release") {
		return true;
	}
	if (p_feature == "standalone") {
		return true;
	}
	if (p_feature == "64") {
		return true;
	}
	if (p_feature == "x86_64") {
		return true;
	}
	if (check_platform_feature(p_feature)) {
		return true;
	}
	if (_has_server_feature_callback && _has_server_feature_callback(p_feature)) {
		return true;
	}
	// The project's custom features are asked last; the settings store does not exist
	// yet, so no project can add any.
	return false;
}

// ---- Inert defaults ----

void OS::global_menu_add_item(const String &p_menu, const String &p_label, const Variant &p_signal, const Variant &p_meta) {
	(void)p_menu;
	(void)p_label;
	(void)p_signal;
	(void)p_meta;
}

void OS::global_menu_add_separator(const String &p_menu) {
	(void)p_menu;
}

void OS::global_menu_remove_item(const String &p_menu, int p_idx) {
	(void)p_menu;
	(void)p_idx;
}

void OS::global_menu_clear(const String &p_menu) {
	(void)p_menu;
}

void OS::set_mouse_mode(int p_mode) {
	(void)p_mode;
}

int OS::get_mouse_mode() const {
	return 0;
}

void OS::warp_mouse_position(const Point2 &p_to) {
	(void)p_to;
}

void OS::set_window_mouse_passthrough(const Vector<Vector2> &p_region) {
	(void)p_region;
}

void OS::set_clipboard(const String &p_text) {
	_local_clipboard = p_text;
}

String OS::get_clipboard() const {
	return _local_clipboard;
}

int OS::get_video_driver_count() const {
	return 2;
}

const char *OS::get_video_driver_name(int p_driver) const {
	switch (p_driver) {
		case 1:
			return "GLES2";
		case 0:
		default:
			return "GLES3";
	}
}

int OS::get_audio_driver_count() const {
	return 1;
}

const char *OS::get_audio_driver_name(int p_driver) const {
	// The registry reports a bad index itself and then answers null.
	const char *driver = audio_driver_name_callback ? audio_driver_name_callback(p_driver) : nullptr;
	ERR_FAIL_COND_V(!driver, "");
	return driver;
}

int OS::get_tablet_driver_count() const {
	return 0;
}

String OS::get_tablet_driver_name(int p_driver) const {
	(void)p_driver;
	return "";
}

String OS::get_current_tablet_driver() const {
	return "";
}

void OS::set_current_tablet_driver(const String &p_driver) {
	(void)p_driver;
}

Vector<String> OS::get_connected_midi_inputs() {
	Vector<String> list;
	ERR_FAIL_V(list);
}

void OS::open_midi_inputs() {
	report_error(FUNCTION_STR, __FILE__, __LINE__, String("MIDI input isn't supported on ") + get_name() + ".");
}

void OS::close_midi_inputs() {
	report_error(FUNCTION_STR, __FILE__, __LINE__, String("MIDI input isn't supported on ") + get_name() + ".");
}

int OS::get_screen_count() const {
	return 1;
}

int OS::get_current_screen() const {
	return 0;
}

void OS::set_current_screen(int p_screen) {
	(void)p_screen;
}

Point2 OS::get_screen_position(int p_screen) const {
	(void)p_screen;
	return Point2();
}

Size2 OS::get_screen_size(int p_screen) const {
	(void)p_screen;
	return get_window_size();
}

int OS::get_screen_dpi(int p_screen) const {
	(void)p_screen;
	return 72;
}

float OS::get_screen_scale(int p_screen) const {
	(void)p_screen;
	return 1.0;
}

float OS::get_screen_max_scale() const {
	return 1.0;
}

Point2 OS::get_window_position() const {
	return Point2();
}

void OS::set_window_position(const Point2 &p_position) {
	(void)p_position;
}

Size2 OS::get_max_window_size() const {
	return Size2();
}

Size2 OS::get_min_window_size() const {
	return Size2();
}

Size2 OS::get_real_window_size() const {
	return get_window_size();
}

void OS::set_min_window_size(const Size2 p_size) {
	(void)p_size;
}

void OS::set_max_window_size(const Size2 p_size) {
	(void)p_size;
}

void OS::set_window_size(const Size2 p_size) {
	(void)p_size;
}

void OS::set_window_fullscreen(bool p_enabled) {
	(void)p_enabled;
}

bool OS::is_window_fullscreen() const {
	return true;
}

void OS::set_window_resizable(bool p_enabled) {
	(void)p_enabled;
}

bool OS::is_window_resizable() const {
	return false;
}

void OS::set_window_minimized(bool p_enabled) {
	(void)p_enabled;
}

bool OS::is_window_minimized() const {
	return false;
}

void OS::set_window_maximized(bool p_enabled) {
	(void)p_enabled;
}

bool OS::is_window_maximized() const {
	return true;
}

void OS::set_window_always_on_top(bool p_enabled) {
	(void)p_enabled;
}

bool OS::is_window_always_on_top() const {
	return false;
}

bool OS::is_window_focused() const {
	return true;
}

void OS::request_attention() {
}

void OS::center_window() {
	if (is_window_fullscreen()) {
		return;
	}
	int screen = get_current_screen();
	Point2 origin = get_screen_position(screen);
	Size2 screen_size = get_screen_size(screen);
	Size2 window_size = get_real_window_size();
	int x = int((screen_size.x - window_size.x) * 0.5f + origin.x);
	int y = int((screen_size.y - window_size.y) * 0.5f + origin.y);
	set_window_position(Point2(x, y));
}

void *OS::get_native_handle(int p_handle_type) {
	(void)p_handle_type;
	return nullptr;
}

Rect2 OS::get_window_safe_area() const {
	return Rect2(Point2(), get_window_size());
}

void OS::set_borderless_window(bool p_borderless) {
	(void)p_borderless;
}

bool OS::get_borderless_window() {
	return false;
}

bool OS::get_window_per_pixel_transparency_enabled() const {
	return false;
}

void OS::set_window_per_pixel_transparency_enabled(bool p_enabled) {
	(void)p_enabled;
}

void OS::set_ime_active(const bool p_active) {
	(void)p_active;
}

void OS::set_ime_position(const Point2 &p_pos) {
	(void)p_pos;
}

Point2 OS::get_ime_selection() const {
	return Point2();
}

String OS::get_ime_text() const {
	return String();
}

Error OS::open_dynamic_library(const String p_path, void *&p_library_handle, bool p_also_set_library_path) {
	(void)p_path;
	(void)p_library_handle;
	(void)p_also_set_library_path;
	return ERR_UNAVAILABLE;
}

Error OS::close_dynamic_library(void *p_library_handle) {
	(void)p_library_handle;
	return ERR_UNAVAILABLE;
}

Error OS::get_dynamic_library_symbol_handle(void *p_library_handle, const String p_name, void *&p_symbol_handle, bool p_optional) {
	(void)p_library_handle;
	(void)p_name;
	(void)p_symbol_handle;
	(void)p_optional;
	return ERR_UNAVAILABLE;
}

void OS::set_keep_screen_on(bool p_enabled) {
	_keep_screen_on = p_enabled;
}

bool OS::is_keep_screen_on() const {
	return _keep_screen_on;
}

void OS::set_low_processor_usage_mode(bool p_enabled) {
	_low_processor_usage_mode = p_enabled;
}

bool OS::is_in_low_processor_usage_mode() const {
	return _low_processor_usage_mode;
}

void OS::set_low_processor_usage_mode_sleep_usec(int p_usec) {
	_low_processor_usage_mode_sleep_usec = p_usec;
}

int OS::get_low_processor_usage_mode_sleep_usec() {
	return _low_processor_usage_mode_sleep_usec;
}

int OS::get_process_id() const {
	return -1;
}

void OS::vibrate_handheld(int p_duration_ms) {
	(void)p_duration_ms;
	WARN_PRINT("vibrate_handheld() only works with Android and iOS");
}

Error OS::shell_open(String p_uri) {
	(void)p_uri;
	return ERR_UNAVAILABLE;
}

Error OS::set_cwd(const String &p_cwd) {
	(void)p_cwd;
	return ERR_CANT_OPEN;
}

String OS::get_model_name() const {
	return "GenericDevice";
}

void OS::yield_to_system() {
}

// ---- Time ----

String OS::get_iso_date_time(bool p_utc) const {
	OS::Date date = get_date(p_utc);
	OS::Time time = get_time(p_utc);
	String timezone;
	if (!p_utc) {
		int bias = get_time_zone_info().bias;
		int magnitude = bias < 0 ? -bias : bias;
		timezone = bias >= 0 ? "+" : "-";
		timezone += String::from_int64(magnitude / 60).pad_zeros(2) + String::from_int64(magnitude % 60).pad_zeros(2);
	} else {
		timezone = "Z";
	}
	return String::from_int64(date.year).pad_zeros(2) + "-" + String::from_int64(date.month).pad_zeros(2) + "-" +
			String::from_int64(date.day).pad_zeros(2) + "T" + String::from_int64(time.hour).pad_zeros(2) + ":" +
			String::from_int64(time.min).pad_zeros(2) + ":" + String::from_int64(time.sec).pad_zeros(2) + timezone;
}

uint64_t OS::get_unix_time() const {
	return 0;
}

uint64_t OS::get_system_time_secs() const {
	return 0;
}

uint64_t OS::get_system_time_msecs() const {
	return 0;
}

void OS::apply_frame_delay(bool p_can_draw) {
	const Engine *engine = Engine::get_singleton();
	const uint32_t frame_delay = engine ? engine->get_frame_delay() : 0;
	if (frame_delay) {
		// Extra sleep requested explicitly: it comes on top of the pacing below. Slept in
		// parts, since a delay of over 4294 ms does not fit one call's microseconds.
		uint64_t left = uint64_t(frame_delay) * 1000;
		while (left > 0) {
			const uint32_t part = uint32_t(MIN(left, uint64_t(1000000000)));
			delay_usec(part);
			left -= part;
		}
	}

	uint64_t dynamic_delay = 0;
	if (is_in_low_processor_usage_mode() || !p_can_draw) {
		dynamic_delay = get_low_processor_usage_mode_sleep_usec();
	}
	const int target_fps = engine ? engine->get_target_fps() : 0;
	if (target_fps > 0) {
		dynamic_delay = MAX(dynamic_delay, uint64_t(1000000 / target_fps));
	}
	if (!dynamic_delay) {
		return;
	}

	// The target moves by whole intervals, so frames keep their rhythm even when one of
	// them ran late; clamping it below keeps a long stall from causing a burst of
	// unpaced frames (or a long sleep after a clock jump).
	frame_delay_target_ticks += dynamic_delay;
	uint64_t now = get_ticks_usec();
	if (now < frame_delay_target_ticks) {
		delay_usec(uint32_t(frame_delay_target_ticks - now));
	}
	now = get_ticks_usec();
	frame_delay_target_ticks = MIN(MAX(frame_delay_target_ticks, now - dynamic_delay), now + dynamic_delay);
}

bool OS::is_userfs_persistent() const {
	return true;
}

void OS::suppress_crash_handler() {
}

bool OS::is_crash_handler_suppressed() const {
	return false;
}

void OS::setup_debug_interrupt() {
}

// ---- Virtual keyboard, cursor ----

bool OS::has_virtual_keyboard() const {
	return false;
}

void OS::show_virtual_keyboard(const String &p_existing_text, const Rect2 &p_screen_rect, bool p_multiline,
		int p_max_input_length, int p_cursor_start, int p_cursor_end) {
	(void)p_existing_text;
	(void)p_screen_rect;
	(void)p_multiline;
	(void)p_max_input_length;
	(void)p_cursor_start;
	(void)p_cursor_end;
}

void OS::hide_virtual_keyboard() {
}

int OS::get_virtual_keyboard_height() const {
	return 0;
}

void OS::set_active_cursor_shape(int p_shape) {
	(void)p_shape;
}

int OS::get_current_cursor_shape() const {
	return 0;
}

void OS::set_custom_mouse_cursor(const Ref<Resource> &p_cursor, int p_shape, const Vector2 &p_hotspot) {
	(void)p_cursor;
	(void)p_shape;
	(void)p_hotspot;
}

bool OS::is_ok_left_and_cancel_right() const {
	return false;
}

// ---- Diagnostics ----

void OS::dump_memory_to_file(const char *p_file) {
	(void)p_file;
}

void OS::dump_resources_to_file(const char *p_file) {
	(void)p_file;
}

void OS::print_resources_in_use(bool p_short) {
	(void)p_short;
}

void OS::print_all_resources(String p_to_file) {
	ERR_FAIL_COND(p_to_file != "" && _OSPRF);
	if (p_to_file != "") {
		_OSPRF = FileAccess::open(p_to_file, FileAccess::WRITE);
		if (!_OSPRF) {
			ERR_FAIL();
		}
	}

	// Every live Resource gives one line here ("<id><class>:<name> - <path>"), written to
	// the file when one is open, else printed. The object model does not exist yet, so no
	// resource can be alive and there is nothing to list.

	if (p_to_file != "") {
		if (_OSPRF) {
			free_object(_OSPRF);
		}
		_OSPRF = nullptr;
	}
}

uint64_t OS::get_static_memory_usage() const {
	return 0;
}

uint64_t OS::get_static_memory_peak_usage() const {
	return 0;
}

uint64_t OS::get_dynamic_memory_usage() const {
	return 0;
}

// ---- Directories ----

String OS::get_locale() const {
	return "en";
}

String OS::get_engine_dir_name() const {
	return "zarvo";
}

String OS::get_data_base_dir() const {
	return ".";
}

String OS::get_config_base_dir() const {
	return ".";
}

String OS::get_cache_base_dir() const {
	return ".";
}

String OS::get_user_data_dir() const {
	return ".";
}

String OS::get_project_resource_dir() const {
	// The directory that "res://" stands for; none before the settings exist.
	const ProjectSettings *settings = ProjectSettings::get_singleton();
	return settings ? settings->get_resource_path() : String();
}

String OS::get_system_dir(SystemDir p_dir) const {
	(void)p_dir;
	return ".";
}

String OS::make_safe_dir_name(const String &p_name, bool p_allow_dir_separator) const {
	Vector<String> invalid_chars = String(": * ? \" < > |").split(" ");
	if (p_allow_dir_separator) {
		// A name may then hold a path, but never one that climbs out of its parent.
		invalid_chars.push_back("..");
	} else {
		invalid_chars.push_back("/");
	}

	String safe_dir_name = p_name.replace("\\", "/").strip_edges();
	for (int i = 0; i < invalid_chars.size(); i++) {
		safe_dir_name = safe_dir_name.replace(invalid_chars[i], "-");
	}
	return safe_dir_name;
}

bool OS::has_touchscreen_ui_hint() const {
	const Input *input = Input::get_singleton();
	return input && input->is_emulating_touch_from_mouse();
}

void OS::set_screen_orientation(int p_orientation) {
	_orientation = p_orientation;
}

int OS::get_screen_orientation() const {
	return _orientation;
}

void OS::allow_focus_steal(ProcessID p_pid) {
	(void)p_pid;
}

void OS::move_window_to_foreground() {
}

void OS::set_native_icon(const String &p_filename) {
	(void)p_filename;
}

void OS::set_icon(const Ref<Image> &p_icon) {
	(void)p_icon;
}

int OS::get_exit_code() const {
	return _exit_code;
}

void OS::set_exit_code(int p_code) {
	_exit_code = p_code;
	_is_custom_exit_code = true;
}

int OS::get_processor_count() const {
	return 1;
}

String OS::get_unique_id() const {
	ERR_FAIL_V("");
}

Error OS::native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track) {
	(void)p_path;
	(void)p_volume;
	(void)p_audio_track;
	(void)p_subtitle_track;
	return FAILED;
}

bool OS::native_video_is_playing() const {
	return false;
}

void OS::native_video_pause() {
}

void OS::native_video_unpause() {
}

void OS::native_video_stop() {
}

bool OS::can_use_threads() const {
	return true;
}

// ---- Console dialogs ----

bool OS::_read_dialog_answer(String *r_answer) {
	String line = read_stdin_line(true);
	// A line that was read keeps its newline, so only an exhausted input reads as empty.
	if (line.empty()) {
		return false;
	}
	*r_answer = line.strip_edges();
	return true;
}

// Queues p_callback on p_obj with the dialog's answer as a deferred call. The object
// model, which owns deferred calls, does not exist yet: no object can be handed in, and
// the answer is refused instead of dropped silently.
static Error queue_dialog_answer(Object *p_obj, const String &p_callback) {
	(void)p_obj;
	(void)p_callback;
	ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "Deferred calls are not available.");
}

Error OS::show_console_dialog(const String &p_title, const String &p_description, const Vector<String> &p_buttons,
		Object *p_obj, const String &p_callback) {
	// Without buttons no answer could ever be accepted.
	ERR_FAIL_COND_V(p_buttons.size() == 0, FAILED);

	while (true) {
		print("%s\n--------\n%s\n", p_title.utf8().get_data(), p_description.utf8().get_data());
		for (int i = 0; i < p_buttons.size(); i++) {
			if (i > 0) {
				print(", ");
			}
			print("%i=%s", i + 1, p_buttons[i].utf8().get_data());
		}
		print("\n");

		String answer;
		if (!_read_dialog_answer(&answer)) {
			return FAILED; // Input closed: nobody is left to answer.
		}

		int start = (answer.length() > 0 && answer[0] == '-') ? 1 : 0;
		bool digits = answer.length() > start;
		for (int i = start; i < answer.length(); i++) {
			if (answer[i] < '0' || answer[i] > '9') {
				digits = false;
				break;
			}
		}
		if (!digits) {
			continue;
		}
		int chosen = answer.to_int();
		if (chosen < 1 || chosen > p_buttons.size()) {
			continue;
		}

		if (p_obj && p_callback != "") {
			return queue_dialog_answer(p_obj, p_callback);
		}
		return OK;
	}
}

Error OS::dialog_input_text(const String &p_title, const String &p_description, const String &p_partial,
		Object *p_obj, const String &p_callback) {
	ERR_FAIL_COND_V(!p_obj, FAILED);
	ERR_FAIL_COND_V(p_callback == "", FAILED);

	print("%s\n---------\n%s\n[%s]:\n", p_title.utf8().get_data(), p_description.utf8().get_data(), p_partial.utf8().get_data());

	String answer;
	if (!_read_dialog_answer(&answer)) {
		return FAILED; // Input closed: the preset text was not accepted by anyone.
	}
	if (answer == "") {
		answer = p_partial;
	}
	return queue_dialog_answer(p_obj, p_callback);
}

// ---- Keyboard, joypads, power, permissions ----

int OS::get_latin_keyboard_variant() const {
	return 0;
}

int OS::keyboard_get_layout_count() const {
	return 0;
}

int OS::keyboard_get_current_layout() const {
	return -1;
}

void OS::keyboard_set_current_layout(int p_index) {
	(void)p_index;
}

String OS::keyboard_get_layout_language(int p_index) const {
	(void)p_index;
	return "";
}

String OS::keyboard_get_layout_name(int p_index) const {
	(void)p_index;
	return "";
}

bool OS::is_joy_known(int p_device) {
	(void)p_device;
	return true;
}

String OS::get_joy_guid(int p_device) const {
	(void)p_device;
	return "Default Joypad";
}

void OS::set_run_context(int p_context) {
	(void)p_context;
}

void OS::apply_vsync(bool p_enable) {
	(void)p_enable;
}

void OS::set_use_vsync(bool p_enable) {
	_use_vsync = p_enable;
	apply_vsync(p_enable);
}

OS::PowerState OS::get_power_state() {
	return POWERSTATE_UNKNOWN;
}

int OS::get_power_seconds_left() {
	return -1;
}

int OS::get_power_percent_left() {
	return -1;
}

bool OS::request_permission(const String &p_name) {
	(void)p_name;
	return true;
}

bool OS::request_permissions() {
	return true;
}

Vector<String> OS::get_granted_permissions() const {
	return Vector<String>();
}

void OS::drain_events() {
}

// ---- Lifecycle ----

OS::OS() {
	// The first platform object is the singleton. A process has exactly one; a second
	// one (a scratch object in a test) must not take over from it.
	if (!singleton) {
		singleton = this;
	}
	Vector<Logger *> loggers;
	loggers.push_back(new_object<StdLogger>());
	_set_logger(new_object<CompositeLogger>(loggers));
}

OS::~OS() {
	// Detached before it is deleted, so that reports made meanwhile, and every report
	// after this object is gone, fall back to standard error.
	_set_logger(nullptr);
	if (singleton == this) {
		singleton = nullptr;
	}
}
