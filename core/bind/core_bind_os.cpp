/*
 * Lets scripts reach the operating system layer through _OS, converting enums, pointers and
 * containers on the way because scripts and the platform layer use different types. Settings such
 * as window size or exit code live in the platform object, not in the wrapper, so getters report
 * its current values. Conversion between Unix seconds and date dictionaries is worked out here
 * from day counts, with 1970-01-01 as day 0. register_methods publishes it all to the class
 * registry: first the methods by name, then the properties that refer to those names, then default
 * values and integer constants.
 */
#include "core/bind/core_bind.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"

// The script face of the platform: nearly every method forwards to the OS singleton of
// the moment; dates, processes, keys and a few checks are done here.

_OS *_OS::singleton = nullptr;

// Only the first wrapper is the singleton: the registry's sample of the defaults is another.
_OS::_OS() {
	if (!singleton) {
		singleton = this;
	}
}

_OS::~_OS() {
	// Clears the pointer just when the registered wrapper itself goes away. Without the test,
	// destroying a second wrapper would unset the singleton while the first one is still in use.
	if (singleton == this) {
		singleton = nullptr;
	}
}

// Looks the singleton up on each call instead of keeping a copy, so a replaced platform object is
// picked up at once. The forwarders dereference the result directly, so an OS instance must exist
// before any of them runs.
static OS *os() {
	return OS::get_singleton();
}

// The one-line forwarders from here on keep no state of their own. Arguments such as indices and
// sizes go through as given, so how an out-of-range value is handled is up to the platform
// implementation.
void _OS::set_clipboard(const String &p_text) { os()->set_clipboard(p_text); }
String _OS::get_clipboard() const { return os()->get_clipboard(); }
void _OS::global_menu_add_item(const String &p_menu, const String &p_label, const Variant &p_signal, const Variant &p_meta) {
	os()->global_menu_add_item(p_menu, p_label, p_signal, p_meta);
}
void _OS::global_menu_add_separator(const String &p_menu) { os()->global_menu_add_separator(p_menu); }
void _OS::global_menu_remove_item(const String &p_menu, int p_idx) { os()->global_menu_remove_item(p_menu, p_idx); }
void _OS::global_menu_clear(const String &p_menu) { os()->global_menu_clear(p_menu); }

int _OS::get_video_driver_count() const { return os()->get_video_driver_count(); }
// The platform numbers its drivers with plain integers, so the enum is cast on the way in here and
// cast back in get_current_video_driver. The VideoDriver values must therefore stay equal to the
// platform's driver numbers.
String _OS::get_video_driver_name(VideoDriver p_driver) const { return String(os()->get_video_driver_name(int(p_driver))); }
_OS::VideoDriver _OS::get_current_video_driver() const { return VideoDriver(os()->get_current_video_driver()); }
int _OS::get_audio_driver_count() const { return os()->get_audio_driver_count(); }
String _OS::get_audio_driver_name(int p_driver) const { return String(os()->get_audio_driver_name(p_driver)); }

// Copies the platform's Vector into the pool array type that scripts receive, element by element
// and in the same order. With no inputs connected the loop does not run and the result is an empty
// array.
PoolVector<String> _OS::get_connected_midi_inputs() {
	Vector<String> list = os()->get_connected_midi_inputs();
	PoolVector<String> ret;
	for (int i = 0; i < list.size(); i++) {
		ret.push_back(list[i]);
	}
	return ret;
}

void _OS::open_midi_inputs() { os()->open_midi_inputs(); }
void _OS::close_midi_inputs() { os()->close_midi_inputs(); }
int _OS::get_screen_count() const { return os()->get_screen_count(); }
int _OS::get_current_screen() const { return os()->get_current_screen(); }
void _OS::set_current_screen(int p_screen) { os()->set_current_screen(p_screen); }
// In this and the next three methods p_screen is handed on unchanged, including the -1 that
// register_methods supplies when a script leaves the argument out. What -1 selects is decided by
// the platform.
Point2 _OS::get_screen_position(int p_screen) const { return os()->get_screen_position(p_screen); }
Size2 _OS::get_screen_size(int p_screen) const { return os()->get_screen_size(p_screen); }
int _OS::get_screen_dpi(int p_screen) const { return os()->get_screen_dpi(p_screen); }
float _OS::get_screen_scale(int p_screen) const { return os()->get_screen_scale(p_screen); }
float _OS::get_screen_max_scale() const { return os()->get_screen_max_scale(); }
Point2 _OS::get_window_position() const { return os()->get_window_position(); }
void _OS::set_window_position(const Point2 &p_position) { os()->set_window_position(p_position); }
Size2 _OS::get_max_window_size() const { return os()->get_max_window_size(); }
Size2 _OS::get_min_window_size() const { return os()->get_min_window_size(); }
Size2 _OS::get_window_size() const { return os()->get_window_size(); }
Size2 _OS::get_real_window_size() const { return os()->get_real_window_size(); }
Rect2 _OS::get_window_safe_area() const { return os()->get_window_safe_area(); }
void _OS::set_max_window_size(const Size2 &p_size) { os()->set_max_window_size(p_size); }
void _OS::set_min_window_size(const Size2 &p_size) { os()->set_min_window_size(p_size); }
void _OS::set_window_size(const Size2 &p_size) { os()->set_window_size(p_size); }
void _OS::set_window_fullscreen(bool p_enabled) { os()->set_window_fullscreen(p_enabled); }
bool _OS::is_window_fullscreen() const { return os()->is_window_fullscreen(); }
void _OS::set_window_resizable(bool p_enabled) { os()->set_window_resizable(p_enabled); }
bool _OS::is_window_resizable() const { return os()->is_window_resizable(); }
void _OS::set_window_minimized(bool p_enabled) { os()->set_window_minimized(p_enabled); }
bool _OS::is_window_minimized() const { return os()->is_window_minimized(); }
void _OS::set_window_maximized(bool p_enabled) { os()->set_window_maximized(p_enabled); }
bool _OS::is_window_maximized() const { return os()->is_window_maximized(); }
void _OS::set_window_always_on_top(bool p_enabled) { os()->set_window_always_on_top(p_enabled); }
bool _OS::is_window_always_on_top() const { return os()->is_window_always_on_top(); }
bool _OS::is_window_focused() const { return os()->is_window_focused(); }
void _OS::request_attention() { os()->request_attention(); }
void _OS::center_window() { os()->center_window(); }
void _OS::move_window_to_foreground() { os()->move_window_to_foreground(); }
// Scripts have no pointer type, so the handle travels as an integer. It is converted at pointer
// width first and widened to 64 bits afterwards, which keeps the conversion valid on 32-bit
// targets too. Being signed, a 32-bit handle with its top bit set comes out negative.
int64_t _OS::get_native_handle(HandleType p_handle_type) { return int64_t(intptr_t(os()->get_native_handle(int(p_handle_type)))); }
void _OS::set_borderless_window(bool p_borderless) { os()->set_borderless_window(p_borderless); }
bool _OS::get_borderless_window() const { return os()->get_borderless_window(); }
bool _OS::get_window_per_pixel_transparency_enabled() const { return os()->get_window_per_pixel_transparency_enabled(); }
void _OS::set_window_per_pixel_transparency_enabled(bool p_enabled) { os()->set_window_per_pixel_transparency_enabled(p_enabled); }
void _OS::set_ime_active(const bool p_active) { os()->set_ime_active(p_active); }
void _OS::set_ime_position(const Point2 &p_pos) { os()->set_ime_position(p_pos); }
Point2 _OS::get_ime_selection() const { return os()->get_ime_selection(); }
String _OS::get_ime_text() const { return os()->get_ime_text(); }

// The orientation crosses to the platform as an int and comes back through the opposite cast in
// the getter, so the ScreenOrientation values have to agree with the platform's numbering.
void _OS::set_screen_orientation(ScreenOrientation p_orientation) { os()->set_screen_orientation(int(p_orientation)); }
_OS::ScreenOrientation _OS::get_screen_orientation() const { return ScreenOrientation(os()->get_screen_orientation()); }
void _OS::set_keep_screen_on(bool p_enabled) { os()->set_keep_screen_on(p_enabled); }
bool _OS::is_keep_screen_on() const { return os()->is_keep_screen_on(); }
bool _OS::has_touchscreen_ui_hint() const { return os()->has_touchscreen_ui_hint(); }
void _OS::set_window_title(const String &p_title) { os()->set_window_title(p_title); }

void _OS::set_window_mouse_passthrough(const PoolVector<Vector2> &p_region) {
	Vector<Vector2> region;
	// The read accessor is taken once and kept for the whole loop, rather than reopened for each
	// point. The order of the points is kept, since they describe a shape, and an empty region
	// reaches the platform as an empty Vector.
	PoolVector<Vector2>::Read r = p_region.read();
	for (int i = 0; i < p_region.size(); i++) {
		region.push_back(r[i]);
	}
	os()->set_window_mouse_passthrough(region);
}

void _OS::set_low_processor_usage_mode(bool p_enabled) { os()->set_low_processor_usage_mode(p_enabled); }
bool _OS::is_in_low_processor_usage_mode() const { return os()->is_in_low_processor_usage_mode(); }
void _OS::set_low_processor_usage_mode_sleep_usec(int p_usec) { os()->set_low_processor_usage_mode_sleep_usec(p_usec); }
int _OS::get_low_processor_usage_mode_sleep_usec() const { return os()->get_low_processor_usage_mode_sleep_usec(); }
int _OS::get_processor_count() const { return os()->get_processor_count(); }
String _OS::get_executable_path() const { return os()->get_executable_path(); }
String _OS::get_name() const { return os()->get_name(); }
void _OS::set_native_icon(const String &p_filename) { os()->set_native_icon(p_filename); }
void _OS::set_icon(const Ref<Image> &p_icon) { os()->set_icon(p_icon); }
String _OS::get_locale() const { return os()->get_locale(); }
String _OS::get_model_name() const { return os()->get_model_name(); }
bool _OS::can_draw() const { return os()->can_draw(); }
bool _OS::is_userfs_persistent() const { return os()->is_userfs_persistent(); }
bool _OS::is_stdout_verbose() const { return os()->is_stdout_verbose(); }
bool _OS::can_use_threads() const { return os()->can_use_threads(); }
// A release build: answered here, without asking the platform.
bool _OS::is_debug_build() const { return false; }
bool _OS::has_virtual_keyboard() const { return os()->has_virtual_keyboard(); }
void _OS::show_virtual_keyboard(const String &p_existing_text, bool p_multiline) {
	// Scripts choose just the text and the multiline flag. The rectangle is passed as a default
	// Rect2 and the last three arguments are fixed at -1.
	os()->show_virtual_keyboard(p_existing_text, Rect2(), p_multiline, -1, -1, -1);
}
void _OS::hide_virtual_keyboard() { os()->hide_virtual_keyboard(); }
int _OS::get_virtual_keyboard_height() { return os()->get_virtual_keyboard_height(); }
String _OS::get_user_data_dir() const { return os()->get_user_data_dir(); }
String _OS::get_unique_id() const { return os()->get_unique_id(); }
bool _OS::is_ok_left_and_cancel_right() const { return os()->is_ok_left_and_cancel_right(); }
Error _OS::native_video_play(const String &p_path, float p_volume, const String &p_audio_track, const String &p_subtitle_track) {
	return os()->native_video_play(p_path, p_volume, p_audio_track, p_subtitle_track);
}
bool _OS::native_video_is_playing() { return os()->native_video_is_playing(); }
void _OS::native_video_pause() { os()->native_video_pause(); }
void _OS::native_video_unpause() { os()->native_video_unpause(); }
void _OS::native_video_stop() { os()->native_video_stop(); }
void _OS::set_use_vsync(bool p_enable) { os()->set_use_vsync(p_enable); }
bool _OS::is_vsync_enabled() const { return os()->is_vsync_enabled(); }
void _OS::set_vsync_via_compositor(bool p_enable) { os()->set_vsync_via_compositor(p_enable); }
bool _OS::is_vsync_via_compositor_enabled() const { return os()->is_vsync_via_compositor_enabled(); }
// Returns the platform's own enum type, with no copy of it in the wrapper. That is why
// register_methods takes the POWERSTATE_ constants from OS and not from _OS.
OS::PowerState _OS::get_power_state() { return os()->get_power_state(); }
int _OS::get_power_seconds_left() { return os()->get_power_seconds_left(); }
int _OS::get_power_percent_left() { return os()->get_power_percent_left(); }
bool _OS::request_permission(const String &p_name) { return os()->request_permission(p_name); }
bool _OS::request_permissions() { return os()->request_permissions(); }

PoolVector<String> _OS::get_granted_permissions() const {
	// The same Vector to pool array copy as in get_connected_midi_inputs: order is kept and no
	// permissions gives an empty array.
	Vector<String> granted = os()->get_granted_permissions();
	PoolVector<String> ret;
	for (int i = 0; i < granted.size(); i++) {
		ret.push_back(granted[i]);
	}
	return ret;
}

int _OS::get_tablet_driver_count() const { return os()->get_tablet_driver_count(); }
String _OS::get_tablet_driver_name(int p_driver) const { return os()->get_tablet_driver_name(p_driver); }
String _OS::get_current_tablet_driver() const { return os()->get_current_tablet_driver(); }
void _OS::set_current_tablet_driver(const String &p_driver) { os()->set_current_tablet_driver(p_driver); }

// ---- Processes and environment ----

int _OS::execute(const String &p_path, const PoolVector<String> &p_arguments, bool p_blocking, Array p_output, bool p_read_stderr) {
	// The platform takes its arguments as a linked List, so the script's pool array is copied over
	// in order. The program path is passed separately and is not put in this list.
	List<String> args;
	PoolVector<String>::Read r = p_arguments.read();
	for (int i = 0; i < p_arguments.size(); i++) {
		args.push_back(r[i]);
	}
	String pipe;
	// Both results start with a defined value, in case the platform call leaves one of them unset:
	// which one matters depends on p_blocking.
	int exitcode = 0;
	OS::ProcessID pid = -1;
	Error err = os()->execute(p_path, args, p_blocking, &pid, &pipe, &exitcode, p_read_stderr);
	// The array is cleared before the text is added, so after every call, failed and non-blocking
	// ones included, it holds exactly one element and no text from an earlier run. The parameter
	// is taken by value, so the text reaches the caller through the storage that copies of an
	// Array share.
	p_output.clear();
	p_output.push_back(pipe);
	// A failed start is reported as -1 after the output array has been filled. Callers should test
	// for it before using the number as a process id, for example before passing it to kill.
	if (err != OK) {
		return -1;
	}
	// The meaning of the result depends on the mode. A blocking run of a program that ends with
	// code 3 returns 3; a non-blocking start of a process with id 4120 returns 4120, and its exit
	// code is not available from this call.
	return p_blocking ? exitcode : int(pid);
}

Error _OS::kill(int p_pid) { return os()->kill(p_pid); }

Error _OS::shell_open(const String &p_uri) {
	// These two prefixes exist just inside the engine, and other programs cannot resolve them. The
	// check does no more than warn: the text is neither converted nor refused, and is handed to
	// the platform as it came.
	if (p_uri.begins_with("res://")) {
		WARN_PRINT("Attempting to open an URL with the \"res://\" protocol. Use `ProjectSettings.globalize_path()` to convert a Zarvo-specific path to a system path before opening it with `OS.shell_open()`.");
	} else if (p_uri.begins_with("user://")) {
		WARN_PRINT("Attempting to open an URL with the \"user://\" protocol. Use `ProjectSettings.globalize_path()` to convert a Zarvo-specific path to a system path before opening it with `OS.shell_open()`.");
	}
	return os()->shell_open(p_uri);
}

int _OS::get_process_id() const { return os()->get_process_id(); }
String _OS::get_environment(const String &p_var) const { return os()->get_environment(p_var); }
// The method can be const because the wrapper object does not change; what changes is the
// environment held by the platform.
bool _OS::set_environment(const String &p_var, const String &p_value) const { return os()->set_environment(p_var, p_value); }
bool _OS::has_environment(const String &p_var) const { return os()->has_environment(p_var); }

PoolVector<String> _OS::get_cmdline_args() {
	List<String> cmdline = os()->get_cmdline_args();
	PoolVector<String> ret;
	// The platform keeps the arguments in a linked list, which has no indexing, so the copy walks
	// it from front() until next() gives null. An empty command line gives an empty array.
	for (const List<String>::Element *E = cmdline.front(); E; E = E->next()) {
		ret.push_back(E->get());
	}
	return ret;
}

int _OS::get_exit_code() const { return os()->get_exit_code(); }

void _OS::set_exit_code(int p_code) {
	// The cast to unsigned lets one comparison cover both ends of the range: -1 becomes 4294967295
	// and is above 125, just as 126 is. A value outside the range causes a warning and is still
	// set.
	if (uint32_t(p_code) > 125u) {
		WARN_PRINT("For portability reasons, the exit code should be set between 0 and 125 (inclusive).");
	}
	os()->set_exit_code(p_code);
}

void _OS::delay_usec(int p_usec) const {
	// Has to come before the cast below: -1 would turn into 4294967295 microseconds, a wait of
	// about 71 minutes.
	ERR_FAIL_COND(p_usec < 0);
	os()->delay_usec(uint32_t(p_usec));
}

void _OS::delay_msec(int p_msec) const {
	// A negative value widened to 64 bits would become a number close to 2^64 and the loop would
	// in effect not end, so it is refused before the multiplication.
	ERR_FAIL_COND(p_msec < 0);
	// In 64 bits, so long waits are not cut modulo 2^32 microseconds; the platform's
	// sleep takes at most 2^32 - 1 microseconds at a time.
	uint64_t usec = uint64_t(p_msec) * 1000u;
	// A wait of 0 ms makes no platform call at all. The largest int, 2147483647 ms, takes 500
	// rounds.
	while (usec > 0) {
		// For example 5000000 ms is 5000000000 microseconds: the first step is 4294967295, the
		// second the remaining 705032705, and then the count is exactly 0. A step is at most the
		// remaining amount, so the unsigned subtraction cannot wrap below zero.
		uint32_t step = usec > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(usec);
		os()->delay_usec(step);
		usec -= step;
	}
}

// The division is done on the 64-bit count and the result is cut to 32 bits afterwards, so the
// returned value starts again from 0 every 2^32 ms, about 49.7 days. Longer spans need
// get_ticks_usec.
uint32_t _OS::get_ticks_msec() const { return uint32_t(os()->get_ticks_usec() / 1000); }
uint64_t _OS::get_ticks_usec() const { return os()->get_ticks_usec(); }
uint32_t _OS::get_splash_tick_msec() const { return uint32_t(os()->get_splash_tick_msec()); }

// Indexed by the number the platform reports, so the order of the names is part of the contract. A
// new name also needs the upper bound in get_latin_keyboard_variant raised, since the 6 there is
// the last index of this table.
static const char *const latin_variant_names[] = { "QWERTY", "QWERTZ", "AZERTY", "QZERTY", "DVORAK", "NEO", "COLEMAK" };

String _OS::get_latin_keyboard_variant() const {
	int v = os()->get_latin_keyboard_variant();
	// Keeps the index inside the seven entries of the table. Any other number gives the text
	// "ERROR" without an error being logged, so callers have to compare the string; 2, for
	// instance, gives "AZERTY".
	if (v < 0 || v > 6) {
		return "ERROR";
	}
	return latin_variant_names[v];
}

int _OS::keyboard_get_layout_count() const { return os()->keyboard_get_layout_count(); }
int _OS::keyboard_get_current_layout() const { return os()->keyboard_get_current_layout(); }
void _OS::keyboard_set_current_layout(int p_index) { os()->keyboard_set_current_layout(p_index); }
String _OS::keyboard_get_layout_language(int p_index) const { return os()->keyboard_get_layout_language(p_index); }
String _OS::keyboard_get_layout_name(int p_index) const { return os()->keyboard_get_layout_name(p_index); }

// The platform wants a C string. The UTF-8 buffer is a temporary that lives until the end of this
// statement, so the pointer is valid just during the call. The next method works the same way.
void _OS::dump_memory_to_file(const String &p_file) { os()->dump_memory_to_file(p_file.utf8().get_data()); }
void _OS::dump_resources_to_file(const String &p_file) { os()->dump_resources_to_file(p_file.utf8().get_data()); }
void _OS::print_resources_in_use(bool p_short) { os()->print_resources_in_use(p_short); }
void _OS::print_all_resources(const String &p_to_file) { os()->print_all_resources(p_to_file); }
uint64_t _OS::get_static_memory_usage() const { return os()->get_static_memory_usage(); }
uint64_t _OS::get_static_memory_peak_usage() const { return os()->get_static_memory_peak_usage(); }
uint64_t _OS::get_dynamic_memory_usage() const { return os()->get_dynamic_memory_usage(); }
String _OS::get_system_dir(OS::SystemDir p_dir) const { return os()->get_system_dir(p_dir); }
// No texture or resource statistics are kept: accepted, nothing printed.
void _OS::print_all_textures_by_size() {}
void _OS::print_resources_by_type(const PoolVector<String> &p_types) { (void)p_types; }

String _OS::get_scancode_string(uint32_t p_code) const { return key_code_to_text(p_code); }

bool _OS::is_scancode_unicode(uint32_t p_unicode) const {
	// Two closed ranges are excluded and every other value counts as unicode. So 65 gives true,
	// 0x1000001 and 0x1000033 give false, and the values between the ranges, 0x1000034 to
	// 0x100003F, give true. No check is made that the number is an assigned character.
	if (p_unicode >= 0x1000001u && p_unicode <= 0x1000033u) {
		return false;
	}
	if (p_unicode >= 0x1000040u && p_unicode <= 0x1000067u) {
		return false;
	}
	return true;
}

// Works from the keyboard name lookup, like get_scancode_string, and does not ask the platform
// object.
int _OS::find_scancode_from_string(const String &p_code) const { return int(find_keycode(p_code)); }

// A static call on FileAccess, so the setting is not tied to one open file or to this wrapper. The
// thread methods below likewise go to static functions of Thread and not to the OS singleton.
void _OS::set_use_file_access_save_and_swap(bool p_enable) { FileAccess::set_backup_save(p_enable); }
void _OS::alert(const String &p_alert, const String &p_title) { os()->alert(p_alert, p_title); }
Error _OS::set_thread_name(const String &p_name) { return Thread::set_name(p_name); }
uint64_t _OS::get_thread_caller_id() const { return Thread::get_caller_id(); }
bool _OS::has_feature(const String &p_feature) const { return os()->has_feature(p_feature); }

// ---- Dates and times ----

namespace core_bind_calendar {

// Days from 1970-01-01 of a proleptic Gregorian date, by whole 400-year eras, so that the
// cost does not grow with the distance from 1970.
static int64_t days_from_civil(int64_t p_year, int p_month, int p_day) {
	// Counts years from 1 March, so that the leap day, when there is one, is the last day of the
	// year and does not shift the months before it. January and February therefore belong to the
	// year before: 1970-01-01 is treated as part of 1969.
	const int64_t y = p_year - (p_month <= 2 ? 1 : 0);
	// Integer division in C++ rounds towards zero, but the era must round down. With y = -1 the
	// adjusted value is -400 and the era -1; plain division would give 0 and leave a negative year
	// of the era.
	const int64_t era = (y >= 0 ? y : y - 399) / 400;
	// In the range 0 to 399 for negative years as well, which the divisions further down rely on.
	const int64_t yoe = y - era * 400;
	// Renumbers the months from March = 0 to February = 11: month 3 gives 0, month 1 gives 10 and
	// month 2 gives 11.
	const int64_t mp = (p_month + 9) % 12;
	// The fraction yields the days before each month in a year that starts in March: 0 for March,
	// 155 / 5 = 31 for April, 308 / 5 = 61 for May. The rounding down reproduces the pattern of 31
	// and 30 day months. The result counts from 0, hence the - 1.
	const int64_t doy = (153 * mp + 2) / 5 + p_day - 1;
	// Adds a leap day for every fourth year and takes it back for every hundredth. No term for 400
	// is needed because yoe stays below 400; that extra day falls at the end of the era and is
	// reached through doy.
	const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	// An era has 400 * 365 + 97 = 146097 days, and 719468 is the distance from 0000-03-01 to
	// 1970-01-01. For 1970-01-01 itself: era 4, yoe 369, doy 306, doe 134685 + 92 - 3 + 306 =
	// 135080, and 584388 + 135080 - 719468 = 0.
	return era * 146097 + doe - 719468;
}

// Gives the day number of 1 January of the year: 0 for 1970, 365 for 1971, -365 for 1969. Unlike
// the static helper above, this function and civil_from_days have external linkage, so other
// source files can use them.
int64_t days_from_year(int64_t p_year) {
	return days_from_civil(p_year, 1, 1);
}

// The inverse of days_from_civil, undoing its steps in reverse order. The year is handed back in
// 64 bits so that a very distant day does not wrap before the caller has checked its range.
void civil_from_days(int64_t p_days, int64_t &r_year, int &r_month, int &r_day) {
	// Moves day 0 from 1970-01-01 to 0000-03-01, where the eras begin. The addition is not
	// checked, so p_days must stay clear of the top of the 64-bit range; day numbers made from
	// 64-bit seconds do.
	const int64_t z = p_days + 719468;
	// Rounds down for negative days as the other direction does for years: z = -1 gives era -1,
	// and doe then becomes 146096, the last day of that era.
	const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
	const int64_t doe = z - era * 146097;
	// Takes the leap days out of the day count so that dividing by 365 gives the year. For doe =
	// 135080 this is (135080 - 92 + 3 - 0) / 365 = 369. The last term matters on the final day of
	// an era: 146096 - 100 + 4 is 146000, which would give year 400, and the - 1 keeps it at 399.
	const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	// Inverts the month formula of days_from_civil. Day 305 gives 1527 / 153 = 9, which is
	// December, and day 306 gives 1532 / 153 = 10, which is January.
	const int64_t mp = (5 * doy + 2) / 153;
	// Subtracts the days before the month, by the same fraction as in days_from_civil, and counts
	// from 1 again: doy 306 with mp 10 gives 306 - 306 + 1 = 1.
	r_day = int(doy - (153 * mp + 2) / 5 + 1);
	r_month = int(mp < 10 ? mp + 3 : mp - 9);
	// Must come after r_month is set, because it reads it. January and February were counted with
	// the year before and get one year added: 369 + 1600 + 1 = 1970.
	r_year = yoe + era * 400 + (r_month <= 2 ? 1 : 0);
}

} // namespace core_bind_calendar

// The product is a plain int, 86400. Multiplied by more than 24855 days it no longer fits 32 bits,
// so day counts have to be widened to int64_t before they are multiplied by it.
#define SECONDS_PER_DAY (24 * 60 * 60)
// Yields 0 or 1 and is used as a row index in the tables below: 2024 and 2000 give 1, 2023 and
// 1900 give 0. The argument is evaluated up to three times, so it must not have side effects.
#define IS_LEAP_YEAR(year) (!((year) % 4) && (((year) % 100) || !((year) % 400)))

// Row 0 is for common years and row 1 for leap years; the column is the month minus 1.
static const unsigned int MONTH_DAYS_TABLE[2][12] = {
	{ 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
	{ 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }
};

// Days of the year that lie before the month begins, with the same rows and columns as the table
// above. For March it is 59 in a common year and 60 in a leap year. The 13th entry is the length
// of the whole year, which a month index of 0 to 11 does not reach.
static const unsigned int DAYS_PAST_THIS_YEAR_TABLE[2][13] = {
	{ 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 },
	{ 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 }
};

Dictionary _OS::get_date(bool p_utc) const {
	OS::Date date = os()->get_date(p_utc);
	Dictionary dated;
	dated["year"] = date.year;
	// Month and weekday are enums in the platform structure and are turned into integers for the
	// dictionary, where scripts can compare them with the MONTH_ and DAY_ constants from
	// register_methods.
	dated["month"] = int(date.month);
	dated["day"] = date.day;
	dated["weekday"] = int(date.weekday);
	dated["dst"] = date.dst;
	return dated;
}

Dictionary _OS::get_time(bool p_utc) const {
	OS::Time time = os()->get_time(p_utc);
	Dictionary timed;
	// The keys are spelled out although the structure uses shorter names, because
	// get_unix_time_from_datetime looks for exactly these three.
	timed["hour"] = time.hour;
	timed["minute"] = time.min;
	timed["second"] = time.sec;
	return timed;
}

Dictionary _OS::get_datetime(bool p_utc) const {
	Dictionary dated = get_date(p_utc);
	Dictionary timed = get_time(p_utc);
	List<Variant> keys;
	timed.get_key_list(&keys);
	// Copies the time entries into the date dictionary. The two sets of keys do not overlap, so
	// nothing is overwritten and the result has eight entries. It can be given to
	// get_unix_time_from_datetime, which does not read weekday and dst.
	for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		dated[E->get()] = timed[E->get()];
	}
	return dated;
}

Dictionary _OS::get_time_zone_info() const {
	OS::TimeZoneInfo info = os()->get_time_zone_info();
	Dictionary infod;
	infod["bias"] = info.bias;
	infod["name"] = info.name;
	return infod;
}

uint64_t _OS::get_unix_time() const { return os()->get_unix_time(); }
uint64_t _OS::get_system_time_secs() const { return os()->get_system_time_secs(); }
uint64_t _OS::get_system_time_msecs() const { return os()->get_system_time_msecs(); }

Dictionary _OS::get_datetime_from_unix_time(int64_t p_unix_time) const {
	// Floor division, so that times before the epoch fall on the day before.
	int64_t dayno = p_unix_time / SECONDS_PER_DAY;
	// The remainder takes the sign of the dividend in C++, so it is negative for times before 1970
	// that are not on a day boundary, and the block below repairs both parts.
	int64_t dayclock = p_unix_time % SECONDS_PER_DAY;
	// For -1 the division gives day 0 and clock -1; the correction makes them day -1 and 86399,
	// which is 1969-12-31 23:59:59. Exactly -86400 has remainder 0 and stays on day -1 without
	// correction.
	if (dayclock < 0) {
		dayno--;
		dayclock += SECONDS_PER_DAY;
	}
	int64_t year = 0;
	int month = 0;
	int day = 0;
	core_bind_calendar::civil_from_days(dayno, year, month, day);
	// Beyond a 32-bit year there is no defined answer: refused rather than wrapped.
	ERR_FAIL_COND_V_MSG(year < INT32_MIN || year > INT32_MAX, Dictionary(), "The year of the time does not fit 32 bits.");

	// Day 0 was a Thursday, which is 4 when Sunday is 0. The remainder can be negative before
	// 1970: day -5 gives -1, raised to 6, a Saturday, which 1969-12-27 was.
	int64_t weekday = (dayno + 4) % 7;
	if (weekday < 0) {
		weekday += 7;
	}

	Dictionary timed;
	// Splits the second of the day: 86399 gives 86399 / 3600 = 23 hours, 3599 / 60 = 59 minutes
	// and 59 seconds. The correction above keeps the value between 0 and 86399, so the hour cannot
	// pass 23.
	timed["hour"] = dayclock / 3600;
	timed["minute"] = (dayclock % 3600) / 60;
	timed["second"] = dayclock % 60;
	timed["year"] = year;
	timed["month"] = month;
	timed["day"] = day;
	timed["weekday"] = weekday;
	return timed;
}

int64_t _OS::get_unix_time_from_datetime(Dictionary datetime) const {
	// An empty dictionary is reported as an error and gives 0, like the failed checks below. Since
	// 0 is also the proper answer for 1970-01-01 00:00:00, the return value alone does not tell
	// the two apart.
	ERR_FAIL_COND_V(datetime.empty(), 0);

	// Each value is kept as an unsigned 32-bit number: negative inputs fail the checks.
	unsigned int second = datetime.has("second") ? (unsigned int)int64_t(datetime["second"]) : 0;
	// Missing keys get the lowest valid value, so a dictionary with just the year means midnight
	// on 1 January. A missing year counts as year 0 and not as 1970: a dictionary holding just
	// hour = 0 gives -62167219200.
	unsigned int minute = datetime.has("minute") ? (unsigned int)int64_t(datetime["minute"]) : 0;
	unsigned int hour = datetime.has("hour") ? (unsigned int)int64_t(datetime["hour"]) : 0;
	unsigned int day = datetime.has("day") ? (unsigned int)int64_t(datetime["day"]) : 1;
	unsigned int month = datetime.has("month") ? (unsigned int)int64_t(datetime["month"]) : 1;
	unsigned int year = datetime.has("year") ? (unsigned int)int64_t(datetime["year"]) : 0;

	// Leap seconds are not accepted: 60 is refused, as Unix time has no number of its own for
	// them.
	ERR_FAIL_COND_V(second > 59, 0);
	ERR_FAIL_COND_V(minute > 59, 0);
	ERR_FAIL_COND_V(hour > 23, 0);
	// Must be tested before the day, because the month is used as a table index on the next line
	// and month 0 would wrap to a huge unsigned index.
	ERR_FAIL_COND_V(month > 12 || month == 0, 0);
	// The length of the month depends on the year, so 29 February passes for 2024 and is refused
	// for 2023. The leap year test is written out here with the same expression as IS_LEAP_YEAR,
	// and the two must stay the same.
	ERR_FAIL_COND_V(day > MONTH_DAYS_TABLE[(!((year) % 4) && (((year) % 100) || !((year) % 400)))][month - 1] || day == 0, 0);

	// Seconds from the start of the year to the start of the month. The leap day is already in the
	// table row, so March 2024 gives 60 * 86400 = 5184000 and no further correction is needed.
	int64_t secs_months = int64_t(DAYS_PAST_THIS_YEAR_TABLE[IS_LEAP_YEAR(year)][month - 1]) * SECONDS_PER_DAY;
	// Closed form: no walk over the years, whatever the distance from 1970.
	int64_t secs_years = core_bind_calendar::days_from_year(int64_t(year)) * SECONDS_PER_DAY;

	// The day counts from 1, so just the full days before it are added. For 2000-03-01 00:00:00
	// the year part is 10957 * 86400 = 946684800, the month part 5184000 and the rest 0, which
	// makes 951868800. Years before 1970 make secs_years negative and the sum still holds.
	return int64_t(second) + int64_t(minute) * 60 + int64_t(hour) * 3600 + int64_t(day - 1) * SECONDS_PER_DAY + secs_months + secs_years;
}

// ---- Registration ----

void _OS::register_methods() {
	// The strings are the names scripts call, so changing one breaks scripts even when the C++
	// name stays the same. Values after the method pointer are defaults for the last parameters,
	// in declaration order.
	ClassDB::bind_method("set_clipboard", &_OS::set_clipboard);
	ClassDB::bind_method("get_clipboard", &_OS::get_clipboard);
	ClassDB::bind_method("global_menu_add_item", &_OS::global_menu_add_item);
	ClassDB::bind_method("global_menu_add_separator", &_OS::global_menu_add_separator);
	ClassDB::bind_method("global_menu_remove_item", &_OS::global_menu_remove_item);
	ClassDB::bind_method("global_menu_clear", &_OS::global_menu_clear);
	ClassDB::bind_method("get_video_driver_count", &_OS::get_video_driver_count);
	ClassDB::bind_method("get_video_driver_name", &_OS::get_video_driver_name);
	ClassDB::bind_method("get_current_video_driver", &_OS::get_current_video_driver);
	ClassDB::bind_method("get_audio_driver_count", &_OS::get_audio_driver_count);
	ClassDB::bind_method("get_audio_driver_name", &_OS::get_audio_driver_name);
	ClassDB::bind_method("get_connected_midi_inputs", &_OS::get_connected_midi_inputs);
	ClassDB::bind_method("open_midi_inputs", &_OS::open_midi_inputs);
	ClassDB::bind_method("close_midi_inputs", &_OS::close_midi_inputs);
	ClassDB::bind_method("get_screen_count", &_OS::get_screen_count);
	ClassDB::bind_method("get_current_screen", &_OS::get_current_screen);
	ClassDB::bind_method("set_current_screen", &_OS::set_current_screen);
	// The -1 stands in for p_screen when a script leaves it out; the same goes for the three lines
	// below.
	ClassDB::bind_method("get_screen_position", &_OS::get_screen_position, -1);
	ClassDB::bind_method("get_screen_size", &_OS::get_screen_size, -1);
	ClassDB::bind_method("get_screen_dpi", &_OS::get_screen_dpi, -1);
	ClassDB::bind_method("get_screen_scale", &_OS::get_screen_scale, -1);
	ClassDB::bind_method("get_screen_max_scale", &_OS::get_screen_max_scale);
	ClassDB::bind_method("get_window_position", &_OS::get_window_position);
	ClassDB::bind_method("set_window_position", &_OS::set_window_position);
	ClassDB::bind_method("get_window_size", &_OS::get_window_size);
	ClassDB::bind_method("get_max_window_size", &_OS::get_max_window_size);
	ClassDB::bind_method("get_min_window_size", &_OS::get_min_window_size);
	ClassDB::bind_method("set_max_window_size", &_OS::set_max_window_size);
	ClassDB::bind_method("set_min_window_size", &_OS::set_min_window_size);
	ClassDB::bind_method("set_window_size", &_OS::set_window_size);
	ClassDB::bind_method("get_window_safe_area", &_OS::get_window_safe_area);
	ClassDB::bind_method("set_window_fullscreen", &_OS::set_window_fullscreen);
	ClassDB::bind_method("set_window_resizable", &_OS::set_window_resizable);
	ClassDB::bind_method("set_window_minimized", &_OS::set_window_minimized);
	ClassDB::bind_method("set_window_maximized", &_OS::set_window_maximized);
	ClassDB::bind_method("set_window_always_on_top", &_OS::set_window_always_on_top);
	ClassDB::bind_method("is_window_fullscreen", &_OS::is_window_fullscreen);
	ClassDB::bind_method("is_window_resizable", &_OS::is_window_resizable);
	ClassDB::bind_method("is_window_minimized", &_OS::is_window_minimized);
	ClassDB::bind_method("is_window_maximized", &_OS::is_window_maximized);
	ClassDB::bind_method("is_window_always_on_top", &_OS::is_window_always_on_top);
	ClassDB::bind_method("is_window_focused", &_OS::is_window_focused);
	ClassDB::bind_method("request_attention", &_OS::request_attention);
	ClassDB::bind_method("move_window_to_foreground", &_OS::move_window_to_foreground);
	ClassDB::bind_method("get_real_window_size", &_OS::get_real_window_size);
	ClassDB::bind_method("center_window", &_OS::center_window);
	ClassDB::bind_method("get_native_handle", &_OS::get_native_handle);
	ClassDB::bind_method("set_borderless_window", &_OS::set_borderless_window);
	ClassDB::bind_method("get_borderless_window", &_OS::get_borderless_window);
	ClassDB::bind_method("get_window_per_pixel_transparency_enabled", &_OS::get_window_per_pixel_transparency_enabled);
	ClassDB::bind_method("set_window_per_pixel_transparency_enabled", &_OS::set_window_per_pixel_transparency_enabled);
	ClassDB::bind_method("set_ime_active", &_OS::set_ime_active);
	ClassDB::bind_method("set_ime_position", &_OS::set_ime_position);
	ClassDB::bind_method("get_ime_selection", &_OS::get_ime_selection);
	ClassDB::bind_method("get_ime_text", &_OS::get_ime_text);
	ClassDB::bind_method("set_screen_orientation", &_OS::set_screen_orientation);
	ClassDB::bind_method("get_screen_orientation", &_OS::get_screen_orientation);
	ClassDB::bind_method("set_keep_screen_on", &_OS::set_keep_screen_on);
	ClassDB::bind_method("is_keep_screen_on", &_OS::is_keep_screen_on);
	ClassDB::bind_method("has_touchscreen_ui_hint", &_OS::has_touchscreen_ui_hint);
	ClassDB::bind_method("set_window_title", &_OS::set_window_title);
	ClassDB::bind_method("set_window_mouse_passthrough", &_OS::set_window_mouse_passthrough);
	ClassDB::bind_method("set_low_processor_usage_mode", &_OS::set_low_processor_usage_mode);
	ClassDB::bind_method("is_in_low_processor_usage_mode", &_OS::is_in_low_processor_usage_mode);
	ClassDB::bind_method("set_low_processor_usage_mode_sleep_usec", &_OS::set_low_processor_usage_mode_sleep_usec);
	ClassDB::bind_method("get_low_processor_usage_mode_sleep_usec", &_OS::get_low_processor_usage_mode_sleep_usec);
	ClassDB::bind_method("get_processor_count", &_OS::get_processor_count);
	ClassDB::bind_method("get_executable_path", &_OS::get_executable_path);
	ClassDB::bind_method("get_name", &_OS::get_name);
	ClassDB::bind_method("set_native_icon", &_OS::set_native_icon);
	ClassDB::bind_method("set_icon", &_OS::set_icon);
	ClassDB::bind_method("get_locale", &_OS::get_locale);
	ClassDB::bind_method("get_model_name", &_OS::get_model_name);
	ClassDB::bind_method("can_draw", &_OS::can_draw);
	ClassDB::bind_method("is_userfs_persistent", &_OS::is_userfs_persistent);
	ClassDB::bind_method("is_stdout_verbose", &_OS::is_stdout_verbose);
	ClassDB::bind_method("can_use_threads", &_OS::can_use_threads);
	ClassDB::bind_method("is_debug_build", &_OS::is_debug_build);
	ClassDB::bind_method("has_virtual_keyboard", &_OS::has_virtual_keyboard);
	// Two defaults for two parameters, so a script can call this without arguments.
	ClassDB::bind_method("show_virtual_keyboard", &_OS::show_virtual_keyboard, "", false);
	ClassDB::bind_method("hide_virtual_keyboard", &_OS::hide_virtual_keyboard);
	ClassDB::bind_method("get_virtual_keyboard_height", &_OS::get_virtual_keyboard_height);
	ClassDB::bind_method("get_user_data_dir", &_OS::get_user_data_dir);
	ClassDB::bind_method("get_unique_id", &_OS::get_unique_id);
	ClassDB::bind_method("is_ok_left_and_cancel_right", &_OS::is_ok_left_and_cancel_right);
	ClassDB::bind_method("native_video_play", &_OS::native_video_play);
	ClassDB::bind_method("native_video_is_playing", &_OS::native_video_is_playing);
	ClassDB::bind_method("native_video_stop", &_OS::native_video_stop);
	ClassDB::bind_method("native_video_pause", &_OS::native_video_pause);
	ClassDB::bind_method("native_video_unpause", &_OS::native_video_unpause);
	ClassDB::bind_method("set_use_vsync", &_OS::set_use_vsync);
	ClassDB::bind_method("is_vsync_enabled", &_OS::is_vsync_enabled);
	ClassDB::bind_method("set_vsync_via_compositor", &_OS::set_vsync_via_compositor);
	ClassDB::bind_method("is_vsync_via_compositor_enabled", &_OS::is_vsync_via_compositor_enabled);
	ClassDB::bind_method("get_power_state", &_OS::get_power_state);
	ClassDB::bind_method("get_power_seconds_left", &_OS::get_power_seconds_left);
	ClassDB::bind_method("get_power_percent_left", &_OS::get_power_percent_left);
	ClassDB::bind_method("request_permission", &_OS::request_permission);
	ClassDB::bind_method("request_permissions", &_OS::request_permissions);
	ClassDB::bind_method("get_granted_permissions", &_OS::get_granted_permissions);
	ClassDB::bind_method("get_tablet_driver_count", &_OS::get_tablet_driver_count);
	ClassDB::bind_method("get_tablet_driver_name", &_OS::get_tablet_driver_name);
	ClassDB::bind_method("get_current_tablet_driver", &_OS::get_current_tablet_driver);
	ClassDB::bind_method("set_current_tablet_driver", &_OS::set_current_tablet_driver);
	// The three defaults belong to p_blocking, p_output and p_read_stderr; the path and the
	// argument list must be given. A plain call from a script therefore waits for the program and
	// returns its exit code.
	ClassDB::bind_method("execute", &_OS::execute, true, Array(), false);
	ClassDB::bind_method("kill", &_OS::kill);
	ClassDB::bind_method("shell_open", &_OS::shell_open);
	ClassDB::bind_method("get_process_id", &_OS::get_process_id);
	ClassDB::bind_method("get_environment", &_OS::get_environment);
	ClassDB::bind_method("set_environment", &_OS::set_environment);
	ClassDB::bind_method("has_environment", &_OS::has_environment);
	ClassDB::bind_method("get_cmdline_args", &_OS::get_cmdline_args);
	// The default belongs to p_utc, here and in the next two lines, so scripts have to ask for UTC
	// explicitly.
	ClassDB::bind_method("get_datetime", &_OS::get_datetime, false);
	ClassDB::bind_method("get_date", &_OS::get_date, false);
	ClassDB::bind_method("get_time", &_OS::get_time, false);
	ClassDB::bind_method("get_time_zone_info", &_OS::get_time_zone_info);
	ClassDB::bind_method("get_unix_time", &_OS::get_unix_time);
	ClassDB::bind_method("get_datetime_from_unix_time", &_OS::get_datetime_from_unix_time);
	ClassDB::bind_method("get_unix_time_from_datetime", &_OS::get_unix_time_from_datetime);
	ClassDB::bind_method("get_system_time_secs", &_OS::get_system_time_secs);
	ClassDB::bind_method("get_system_time_msecs", &_OS::get_system_time_msecs);
	ClassDB::bind_method("get_exit_code", &_OS::get_exit_code);
	ClassDB::bind_method("set_exit_code", &_OS::set_exit_code);
	ClassDB::bind_method("delay_usec", &_OS::delay_usec);
	ClassDB::bind_method("delay_msec", &_OS::delay_msec);
	ClassDB::bind_method("get_ticks_msec", &_OS::get_ticks_msec);
	ClassDB::bind_method("get_ticks_usec", &_OS::get_ticks_usec);
	ClassDB::bind_method("get_splash_tick_msec", &_OS::get_splash_tick_msec);
	ClassDB::bind_method("get_latin_keyboard_variant", &_OS::get_latin_keyboard_variant);
	ClassDB::bind_method("keyboard_get_layout_count", &_OS::keyboard_get_layout_count);
	ClassDB::bind_method("keyboard_get_current_layout", &_OS::keyboard_get_current_layout);
	ClassDB::bind_method("keyboard_set_current_layout", &_OS::keyboard_set_current_layout);
	ClassDB::bind_method("keyboard_get_layout_language", &_OS::keyboard_get_layout_language);
	ClassDB::bind_method("keyboard_get_layout_name", &_OS::keyboard_get_layout_name);
	ClassDB::bind_method("dump_memory_to_file", &_OS::dump_memory_to_file);
	ClassDB::bind_method("dump_resources_to_file", &_OS::dump_resources_to_file);
	ClassDB::bind_method("print_resources_in_use", &_OS::print_resources_in_use, false);
	ClassDB::bind_method("print_all_resources", &_OS::print_all_resources, "");
	ClassDB::bind_method("get_static_memory_usage", &_OS::get_static_memory_usage);
	ClassDB::bind_method("get_static_memory_peak_usage", &_OS::get_static_memory_peak_usage);
	ClassDB::bind_method("get_dynamic_memory_usage", &_OS::get_dynamic_memory_usage);
	ClassDB::bind_method("get_system_dir", &_OS::get_system_dir);
	ClassDB::bind_method("print_all_textures_by_size", &_OS::print_all_textures_by_size);
	ClassDB::bind_method("print_resources_by_type", &_OS::print_resources_by_type);
	ClassDB::bind_method("get_scancode_string", &_OS::get_scancode_string);
	ClassDB::bind_method("is_scancode_unicode", &_OS::is_scancode_unicode);
	ClassDB::bind_method("find_scancode_from_string", &_OS::find_scancode_from_string);
	ClassDB::bind_method("set_use_file_access_save_and_swap", &_OS::set_use_file_access_save_and_swap);
	// With two parameters and one default, the message is required and the default is used for the
	// title.
	ClassDB::bind_method("alert", &_OS::alert, "Alert!");
	ClassDB::bind_method("set_thread_name", &_OS::set_thread_name);
	ClassDB::bind_method("get_thread_caller_id", &_OS::get_thread_caller_id);
	ClassDB::bind_method("has_feature", &_OS::has_feature);

	StringName cls = get_class_static();
	// The setter is named first and the getter second. Both are given as strings and have to match
	// names bound above, so renaming a bound method means changing its property line as well.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "tablet_driver"), "set_current_tablet_driver", "get_current_tablet_driver");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "clipboard"), "set_clipboard", "get_clipboard");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_screen"), "set_current_screen", "get_current_screen");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "exit_code"), "set_exit_code", "get_exit_code");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "vsync_enabled"), "set_use_vsync", "is_vsync_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "vsync_via_compositor"), "set_vsync_via_compositor", "is_vsync_via_compositor_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "low_processor_usage_mode"), "set_low_processor_usage_mode", "is_in_low_processor_usage_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "low_processor_usage_mode_sleep_usec"), "set_low_processor_usage_mode_sleep_usec", "get_low_processor_usage_mode_sleep_usec");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "keep_screen_on"), "set_keep_screen_on", "is_keep_screen_on");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "min_window_size"), "set_min_window_size", "get_min_window_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "max_window_size"), "set_max_window_size", "get_max_window_size");
	// The labels are numbered from 0 by their position, so their order has to follow the values of
	// ScreenOrientation. A new orientation needs a label here and an entry in the constants table.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "screen_orientation", PROPERTY_HINT_ENUM, "Landscape,Portrait,Reverse Landscape,Reverse Portrait,Sensor Landscape,Sensor Portrait,Sensor"), "set_screen_orientation", "get_screen_orientation");
	// Properties from here on are shown under one group, and the prefix is what ties them to it.
	// min_window_size and max_window_size do not begin with it and are registered before the
	// group.
	ClassDB::add_property_group(cls, "Window", "window_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_borderless"), "set_borderless_window", "get_borderless_window");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_per_pixel_transparency_enabled"), "set_window_per_pixel_transparency_enabled", "get_window_per_pixel_transparency_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_fullscreen"), "set_window_fullscreen", "is_window_fullscreen");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_maximized"), "set_window_maximized", "is_window_maximized");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_minimized"), "set_window_minimized", "is_window_minimized");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_resizable"), "set_window_resizable", "is_window_resizable");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "window_position"), "set_window_position", "get_window_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "window_size"), "set_window_size", "get_window_size");

	// The defaults are written out because the getters return the live state of the machine, such
	// as the current window size or clipboard, which differs from run to run. Of the properties
	// above, tablet_driver is the one that gets no default here.
	ClassDB::set_property_default_value(cls, "clipboard", "");
	ClassDB::set_property_default_value(cls, "current_screen", 0);
	ClassDB::set_property_default_value(cls, "exit_code", 0);
	ClassDB::set_property_default_value(cls, "vsync_enabled", true);
	ClassDB::set_property_default_value(cls, "vsync_via_compositor", false);
	ClassDB::set_property_default_value(cls, "low_processor_usage_mode", false);
	ClassDB::set_property_default_value(cls, "low_processor_usage_mode_sleep_usec", 6900);
	ClassDB::set_property_default_value(cls, "keep_screen_on", true);
	ClassDB::set_property_default_value(cls, "min_window_size", Vector2());
	ClassDB::set_property_default_value(cls, "max_window_size", Vector2());
	ClassDB::set_property_default_value(cls, "screen_orientation", 0);
	ClassDB::set_property_default_value(cls, "window_borderless", false);
	ClassDB::set_property_default_value(cls, "window_per_pixel_transparency_enabled", false);
	ClassDB::set_property_default_value(cls, "window_fullscreen", false);
	ClassDB::set_property_default_value(cls, "window_maximized", false);
	ClassDB::set_property_default_value(cls, "window_minimized", false);
	ClassDB::set_property_default_value(cls, "window_resizable", true);
	ClassDB::set_property_default_value(cls, "window_position", Vector2());
	ClassDB::set_property_default_value(cls, "window_size", Vector2());

	// Holds enumerators of several different enums as plain int, so that one table and one loop
	// can register them all.
	struct Constant {
		const char *name;
		int value;
	};
	// Unqualified values are the wrapper's own enums and those with OS:: are the platform's. The
	// text is what scripts see and is not derived from the enumerator, so both halves of an entry
	// have to be kept in step by hand.
	static const Constant constants[] = {
		{ "VIDEO_DRIVER_GLES2", VIDEO_DRIVER_GLES2 },
		{ "VIDEO_DRIVER_GLES3", VIDEO_DRIVER_GLES3 },
		{ "DAY_SUNDAY", OS::DAY_SUNDAY },
		{ "DAY_MONDAY", OS::DAY_MONDAY },
		{ "DAY_TUESDAY", OS::DAY_TUESDAY },
		{ "DAY_WEDNESDAY", OS::DAY_WEDNESDAY },
		{ "DAY_THURSDAY", OS::DAY_THURSDAY },
		{ "DAY_FRIDAY", OS::DAY_FRIDAY },
		{ "DAY_SATURDAY", OS::DAY_SATURDAY },
		{ "MONTH_JANUARY", OS::MONTH_JANUARY },
		{ "MONTH_FEBRUARY", OS::MONTH_FEBRUARY },
		{ "MONTH_MARCH", OS::MONTH_MARCH },
		{ "MONTH_APRIL", OS::MONTH_APRIL },
		{ "MONTH_MAY", OS::MONTH_MAY },
		{ "MONTH_JUNE", OS::MONTH_JUNE },
		{ "MONTH_JULY", OS::MONTH_JULY },
		{ "MONTH_AUGUST", OS::MONTH_AUGUST },
		{ "MONTH_SEPTEMBER", OS::MONTH_SEPTEMBER },
		{ "MONTH_OCTOBER", OS::MONTH_OCTOBER },
		{ "MONTH_NOVEMBER", OS::MONTH_NOVEMBER },
		{ "MONTH_DECEMBER", OS::MONTH_DECEMBER },
		{ "APPLICATION_HANDLE", APPLICATION_HANDLE },
		{ "DISPLAY_HANDLE", DISPLAY_HANDLE },
		{ "WINDOW_HANDLE", WINDOW_HANDLE },
		{ "WINDOW_VIEW", WINDOW_VIEW },
		{ "OPENGL_CONTEXT", OPENGL_CONTEXT },
		{ "SCREEN_ORIENTATION_LANDSCAPE", SCREEN_ORIENTATION_LANDSCAPE },
		{ "SCREEN_ORIENTATION_PORTRAIT", SCREEN_ORIENTATION_PORTRAIT },
		{ "SCREEN_ORIENTATION_REVERSE_LANDSCAPE", SCREEN_ORIENTATION_REVERSE_LANDSCAPE },
		{ "SCREEN_ORIENTATION_REVERSE_PORTRAIT", SCREEN_ORIENTATION_REVERSE_PORTRAIT },
		{ "SCREEN_ORIENTATION_SENSOR_LANDSCAPE", SCREEN_ORIENTATION_SENSOR_LANDSCAPE },
		{ "SCREEN_ORIENTATION_SENSOR_PORTRAIT", SCREEN_ORIENTATION_SENSOR_PORTRAIT },
		{ "SCREEN_ORIENTATION_SENSOR", SCREEN_ORIENTATION_SENSOR },
		{ "SYSTEM_DIR_DESKTOP", OS::SYSTEM_DIR_DESKTOP },
		{ "SYSTEM_DIR_DCIM", OS::SYSTEM_DIR_DCIM },
		{ "SYSTEM_DIR_DOCUMENTS", OS::SYSTEM_DIR_DOCUMENTS },
		{ "SYSTEM_DIR_DOWNLOADS", OS::SYSTEM_DIR_DOWNLOADS },
		{ "SYSTEM_DIR_MOVIES", OS::SYSTEM_DIR_MOVIES },
		{ "SYSTEM_DIR_MUSIC", OS::SYSTEM_DIR_MUSIC },
		{ "SYSTEM_DIR_PICTURES", OS::SYSTEM_DIR_PICTURES },
		{ "SYSTEM_DIR_RINGTONES", OS::SYSTEM_DIR_RINGTONES },
		{ "POWERSTATE_UNKNOWN", OS::POWERSTATE_UNKNOWN },
		{ "POWERSTATE_ON_BATTERY", OS::POWERSTATE_ON_BATTERY },
		{ "POWERSTATE_NO_BATTERY", OS::POWERSTATE_NO_BATTERY },
		{ "POWERSTATE_CHARGING", OS::POWERSTATE_CHARGING },
		{ "POWERSTATE_CHARGED", OS::POWERSTATE_CHARGED },
	};
	for (const Constant &c : constants) {
		// The second argument, the place for an enum name, is a default StringName, so the
		// constants are registered on the class without being tied to a named enum.
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}
}
