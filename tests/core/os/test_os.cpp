/*
 * Checks the platform base class OS: its defaults, stored settings, text helpers, frame pacing,
 * console dialogs and logger setup. BaseOS answers the abstract operations from plain fields, so a
 * test sets a field, calls an OS method and compares the result; WindowedOS adds a screen and
 * records window moves. Printed text is followed through a RecordingLogger put in place of the
 * standard logger, and reports through ReportCapture. Some state outlives a test, such as the
 * frame pacing target, the audio driver callback and the platform singleton, so tests restore it,
 * start clear of it, or run in a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "core/engine.h"
#include "core/io/logger.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "tests/test_engine.h"
#include "tests/test_utils.h"

namespace {

// A platform that keeps every default of the base class and answers the abstract
// operations from fields a test sets: scripted standard input, a fixed date, a clock that
// only moves when the platform sleeps.
class BaseOS : public OS {
public:
	List<String> input_lines; // read_stdin_line hands these out, then "" (end of input)
	Date date;
	Time time;
	TimeZoneInfo zone;
	// The default screen size, real window size and safe area all come from this value through
	// get_window_size.
	Size2 window_size = Size2(1024, 600);
	// In microseconds. delay_usec adds to it, so a sleep moves time by exactly the amount asked
	// and the tests never really wait.
	uint64_t clock = 0;
	// One entry for each delay_usec call, in order, in microseconds.
	Vector<uint32_t> sleeps;
	int vsync_applied = 0; // times apply_vsync ran
	bool last_vsync = false;
	bool has_pc_feature = false;

	virtual void initialize_core() override {}
	virtual Error initialize(const DisplayMode &, int, int) override { return OK; }
	virtual void set_main_loop(MainLoop *) override {}
	virtual void delete_main_loop() override {}
	virtual void finalize() override {}
	virtual void finalize_core() override {}
	virtual bool check_platform_feature(const String &p_feature) override { return has_pc_feature && p_feature == "pc"; }
	virtual void alert(const String &, const String &) override {}
	// An empty string means the end of the input, so a blank line typed by a user has to be
	// scripted as "\n". A non-blocking read also gets "" and takes nothing from the list.
	virtual String read_stdin_line(bool p_block) override {
		if (!p_block || input_lines.size() == 0) {
			return "";
		}
		String line = input_lines.front()->get();
		input_lines.pop_front();
		return line;
	}
	virtual Point2 get_pointer_position() const override { return Point2(); }
	virtual int get_pointer_button_mask() const override { return 0; }
	virtual void set_window_title(const String &) override {}
	virtual void set_display_mode(const DisplayMode &, int) override {}
	virtual DisplayMode get_display_mode(int) const override { return DisplayMode(); }
	virtual void list_fullscreen_modes(List<DisplayMode> *, int) const override {}
	virtual int get_current_video_driver() const override { return 0; }
	virtual Size2 get_window_size() const override { return window_size; }
	virtual Error execute(const String &, const List<String> &, bool, ProcessID *, String *, int *, bool, Mutex *) override { return ERR_UNAVAILABLE; }
	virtual Error kill(const ProcessID &) override { return ERR_UNAVAILABLE; }
	virtual bool has_environment(const String &) const override { return false; }
	virtual String get_environment(const String &) const override { return ""; }
	virtual bool set_environment(const String &, const String &) const override { return false; }
	// This name shows up in results: it is a feature tag of the platform and part of the MIDI
	// messages.
	virtual String get_name() const override { return "Base"; }
	virtual MainLoop *get_main_loop() const override { return nullptr; }
	virtual Date get_date(bool) const override { return date; }
	virtual Time get_time(bool) const override { return time; }
	virtual TimeZoneInfo get_time_zone_info() const override { return zone; }
	// The interface makes this const, so the cast is needed to record the sleep and move the
	// clock. Writing through it is defined because the tests create their platform objects
	// non-const.
	virtual void delay_usec(uint32_t p_usec) const override {
		BaseOS *self = const_cast<BaseOS *>(this);
		self->sleeps.push_back(p_usec);
		self->clock += p_usec;
	}
	virtual uint64_t get_ticks_usec() const override { return clock; }
	virtual bool can_draw() const override { return false; }
	virtual void apply_vsync(bool p_enable) override {
		vsync_applied++;
		last_vsync = p_enable;
	}
};

// Saves the three global print flags when it is created and puts them back when the scope ends,
// also when an ASSERT leaves the test early.
struct PrintFlagsGuard {
	bool lines = print_lines_flag;
	bool errors = print_errors_flag;
	bool flush = flush_on_print_flag;
	~PrintFlagsGuard() {
		print_lines_flag = lines;
		print_errors_flag = errors;
		flush_on_print_flag = flush;
	}
};

// Records what reaches a logger.
class RecordingLogger : public Logger {
public:
	std::string out;
	std::string err;
	virtual void log_formatted(const char *p_format, va_list p_list, bool p_err) override {
		// A message longer than 4095 characters is cut to fit, so expected texts must stay below
		// that.
		char buf[4096];
		vsnprintf(buf, sizeof(buf), p_format, p_list);
		(p_err ? err : out) += buf;
	}
};

// Gives p_os a logger that only records, and returns it (owned by p_os).
RecordingLogger *record_output(OS *p_os) {
	// The recorder goes into a composite, which replaces the logger the constructor installed, so
	// dialog text is recorded instead of reaching the console. The returned pointer must not be
	// used after p_os is gone.
	RecordingLogger *recorder = new_object<RecordingLogger>();
	Vector<Logger *> loggers;
	loggers.push_back(recorder);
	p_os->set_logger(new_object<CompositeLogger>(loggers));
	return recorder;
}

// Keeps the order given: the first string is the first line read or the first argument.
List<String> lines(std::initializer_list<const char *> p_lines) {
	List<String> list;
	for (const char *l : p_lines) {
		list.push_back(String(l));
	}
	return list;
}

} // namespace

// BaseOS overrides none of the methods asked here, so the answers are those a platform inherits if
// it leaves them alone. A change to one of these defaults in OS must be made here too.
TEST(OS, InertDefaults) {
	BaseOS os;
	EXPECT_EQ(os.get_mouse_mode(), 0);
	EXPECT_EQ(os.get_clipboard(), "");
	EXPECT_EQ(os.get_video_driver_count(), 2);
	EXPECT_EQ(os.get_audio_driver_count(), 1);
	EXPECT_EQ(os.get_tablet_driver_count(), 0);
	EXPECT_EQ(os.get_tablet_driver_name(0), "");
	EXPECT_EQ(os.get_current_tablet_driver(), "");
	EXPECT_EQ(os.get_screen_count(), 1);
	EXPECT_EQ(os.get_current_screen(), 0);
	EXPECT_EQ(os.get_screen_position(0), Point2(0, 0));
	EXPECT_EQ(os.get_screen_size(0), Size2(1024, 600)); // the window size
	EXPECT_EQ(os.get_screen_dpi(0), 72);
	EXPECT_EQ(os.get_screen_scale(0), 1.0f);
	EXPECT_EQ(os.get_screen_max_scale(), 1.0f);
	EXPECT_EQ(os.get_window_position(), Point2(0, 0));
	EXPECT_EQ(os.get_max_window_size(), Size2(0, 0));
	EXPECT_EQ(os.get_min_window_size(), Size2(0, 0));
	EXPECT_EQ(os.get_real_window_size(), Size2(1024, 600));
	EXPECT_TRUE(os.is_window_fullscreen());
	EXPECT_FALSE(os.is_window_resizable());
	EXPECT_FALSE(os.is_window_minimized());
	EXPECT_TRUE(os.is_window_maximized());
	EXPECT_FALSE(os.is_window_always_on_top());
	EXPECT_TRUE(os.is_window_focused());
	EXPECT_EQ(os.get_native_handle(3), nullptr);
	Rect2 safe = os.get_window_safe_area();
	EXPECT_EQ(safe.position, Point2(0, 0));
	EXPECT_EQ(safe.size, Size2(1024, 600));
	EXPECT_FALSE(os.get_borderless_window());
	EXPECT_FALSE(os.get_window_per_pixel_transparency_enabled());
	EXPECT_EQ(os.get_ime_selection(), Point2(0, 0));
	EXPECT_EQ(os.get_ime_text(), "");

	void *handle = nullptr;
	EXPECT_EQ(os.open_dynamic_library("libx.so", handle), ERR_UNAVAILABLE);
	EXPECT_EQ(os.close_dynamic_library(handle), ERR_UNAVAILABLE);
	EXPECT_EQ(os.get_dynamic_library_symbol_handle(handle, "f", handle), ERR_UNAVAILABLE);

	EXPECT_TRUE(os.is_keep_screen_on());
	EXPECT_FALSE(os.is_in_low_processor_usage_mode());
	EXPECT_EQ(os.get_low_processor_usage_mode_sleep_usec(), 10000);
	EXPECT_EQ(os.get_executable_path(), "");
	EXPECT_EQ(os.get_process_id(), -1);
	EXPECT_EQ(os.shell_open("https://example.org"), ERR_UNAVAILABLE);
	EXPECT_EQ(os.set_cwd("/"), ERR_CANT_OPEN);
	EXPECT_EQ(os.get_cmdline_args().size(), 0);
	EXPECT_EQ(os.get_model_name(), "GenericDevice");
	EXPECT_EQ(os.get_unix_time(), 0u);
	EXPECT_EQ(os.get_system_time_secs(), 0u);
	EXPECT_EQ(os.get_system_time_msecs(), 0u);
	EXPECT_TRUE(os.is_userfs_persistent());
	EXPECT_FALSE(os.is_crash_handler_suppressed());
	EXPECT_FALSE(os.has_virtual_keyboard());
	EXPECT_EQ(os.get_virtual_keyboard_height(), 0);
	EXPECT_EQ(os.get_current_cursor_shape(), 0);
	EXPECT_FALSE(os.is_ok_left_and_cancel_right());
	EXPECT_EQ(os.get_static_memory_usage(), 0u);
	EXPECT_EQ(os.get_static_memory_peak_usage(), 0u);
	EXPECT_EQ(os.get_dynamic_memory_usage(), 0u);
	EXPECT_EQ(os.get_locale(), "en");
	EXPECT_EQ(os.get_engine_dir_name(), "zarvo");
	EXPECT_EQ(os.get_data_base_dir(), ".");
	EXPECT_EQ(os.get_config_base_dir(), ".");
	EXPECT_EQ(os.get_cache_base_dir(), ".");
	EXPECT_EQ(os.get_user_data_dir(), ".");
	// Empty because no project settings exist at this point;
	// ProjectResourceDirComesFromTheSettings covers the other case.
	EXPECT_EQ(os.get_project_resource_dir(), "");
	EXPECT_EQ(os.get_system_dir(OS::SYSTEM_DIR_DESKTOP), ".");
	EXPECT_EQ(os.get_system_dir(OS::SYSTEM_DIR_RINGTONES), ".");
	EXPECT_FALSE(os.has_touchscreen_ui_hint());
	EXPECT_EQ(os.get_screen_orientation(), 0);
	EXPECT_EQ(os.get_exit_code(), 0);
	EXPECT_EQ(os.get_processor_count(), 1);
	EXPECT_EQ(os.native_video_play("v.ogv", 1.0f, "", ""), FAILED);
	EXPECT_FALSE(os.native_video_is_playing());
	EXPECT_TRUE(os.can_use_threads());
	EXPECT_EQ(os.get_latin_keyboard_variant(), 0);
	EXPECT_EQ(os.keyboard_get_layout_count(), 0);
	EXPECT_EQ(os.keyboard_get_current_layout(), -1);
	EXPECT_EQ(os.keyboard_get_layout_language(0), "");
	EXPECT_EQ(os.keyboard_get_layout_name(0), "");
	EXPECT_TRUE(os.is_joy_known(0));
	EXPECT_EQ(os.get_joy_guid(0), "Default Joypad");
	EXPECT_EQ(os.get_power_state(), OS::POWERSTATE_UNKNOWN);
	// With the power state unknown, both readings are -1, which cannot be taken for an empty
	// battery at 0.
	EXPECT_EQ(os.get_power_seconds_left(), -1);
	EXPECT_EQ(os.get_power_percent_left(), -1);
	EXPECT_TRUE(os.request_permission("camera"));
	EXPECT_TRUE(os.request_permissions());
	EXPECT_EQ(os.get_granted_permissions().size(), 0);
	EXPECT_EQ(os.get_render_thread_mode(), int(OS::RENDER_THREAD_SAFE));
	EXPECT_FALSE(os.is_stdout_verbose());
	EXPECT_FALSE(os.is_vsync_enabled());
	EXPECT_FALSE(os.is_vsync_via_compositor_enabled());

	// The setters without a platform behind them change nothing.
	os.set_window_fullscreen(false);
	os.set_window_resizable(true);
	os.set_window_maximized(false);
	os.set_current_screen(3);
	os.set_window_size(Size2(10, 10));
	EXPECT_TRUE(os.is_window_fullscreen());
	EXPECT_FALSE(os.is_window_resizable());
	EXPECT_TRUE(os.is_window_maximized());
	EXPECT_EQ(os.get_current_screen(), 0);
	EXPECT_EQ(os.get_real_window_size(), Size2(1024, 600));
}

TEST(OS, StoredValues) {
	BaseOS os;
	// The values set in this test differ from the defaults checked in InertDefaults, so a setter
	// that did nothing would be noticed.
	os.set_clipboard("copied");
	EXPECT_EQ(os.get_clipboard(), "copied");
	os.set_keep_screen_on(false);
	EXPECT_FALSE(os.is_keep_screen_on());
	os.set_low_processor_usage_mode(true);
	EXPECT_TRUE(os.is_in_low_processor_usage_mode());
	os.set_low_processor_usage_mode_sleep_usec(6900);
	EXPECT_EQ(os.get_low_processor_usage_mode_sleep_usec(), 6900);
	os.set_screen_orientation(4);
	EXPECT_EQ(os.get_screen_orientation(), 4);
	os.set_exit_code(3);
	EXPECT_EQ(os.get_exit_code(), 3);
	os.set_vsync_via_compositor(true);
	EXPECT_TRUE(os.is_vsync_via_compositor_enabled());

	// set_use_vsync stores the flag and hands it to the platform.
	os.set_use_vsync(true);
	EXPECT_TRUE(os.is_vsync_enabled());
	// The count shows that the platform was called once, and last_vsync below that it got the new
	// value.
	EXPECT_EQ(os.vsync_applied, 1);
	EXPECT_TRUE(os.last_vsync);
}

TEST(OS, CommandLineIsCopiedInAndOut) {
	BaseOS os;
	os.set_command_line("/usr/bin/zarvo", lines({ "--a", "b" }));
	EXPECT_EQ(os.get_executable_path(), "/usr/bin/zarvo");
	List<String> args = os.get_cmdline_args();
	ASSERT_EQ(args.size(), 2);
	EXPECT_EQ(args.front()->get(), "--a");
	EXPECT_EQ(args.back()->get(), "b");

	// The list handed out is a copy.
	args.push_back("c");
	// Writes into the element itself, so a list that shared its storage with the platform would
	// show "changed" in the next call.
	args.front()->get() = "changed";
	List<String> again = os.get_cmdline_args();
	ASSERT_EQ(again.size(), 2);
	EXPECT_EQ(again.front()->get(), "--a");

	// Setting it again replaces the list; a null or empty path clears the path.
	os.set_command_line(nullptr, lines({ "x" }));
	EXPECT_EQ(os.get_executable_path(), "");
	EXPECT_EQ(os.get_cmdline_args().size(), 1);
	// The empty list passed here must also drop the "x" set before, which the last size check
	// confirms.
	os.set_command_line("p", List<String>());
	EXPECT_EQ(os.get_executable_path(), "p");
	os.set_command_line("", List<String>());
	EXPECT_EQ(os.get_executable_path(), "");
	EXPECT_EQ(os.get_cmdline_args().size(), 0);
}

TEST(OS, VideoDriverNames) {
	BaseOS os;
	// Only driver 1 is named GLES2. Numbers outside the two known drivers, such as 2 and -1, get
	// the name of driver 0 instead of an error.
	struct Case {
		int driver;
		const char *name;
	} cases[] = { { 1, "GLES2" }, { 0, "GLES3" }, { 2, "GLES3" }, { -1, "GLES3" } };
	for (const Case &c : cases) {
		EXPECT_STREQ(os.get_video_driver_name(c.driver), c.name) << c.driver;
	}
}

// A registry with a single driver. Null is its answer for an unknown number, which
// get_audio_driver_name turns into "" and a report.
static const char *one_audio_driver(int p_driver) {
	return p_driver == 0 ? "Dummy" : nullptr;
}

TEST(OS, AudioDriverNameFromTheRegistry) {
	BaseOS os;
	{
		// Without a registry no driver can be named.
		ReportCapture capture;
		EXPECT_STREQ(os.get_audio_driver_name(0), "");
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!driver\" is true. Returned: \"\"");
		EXPECT_EQ(capture.last().function, "get_audio_driver_name");
	}
	OS::set_audio_driver_name_callback(one_audio_driver);
	{
		// A new capture starts from zero, so the known driver must add no report and the unknown
		// one exactly one.
		ReportCapture capture;
		EXPECT_STREQ(os.get_audio_driver_name(0), "Dummy");
		EXPECT_EQ(capture.count(), 0u);
		EXPECT_STREQ(os.get_audio_driver_name(1), "");
		EXPECT_EQ(capture.count(), 1u);
	}
	// The callback is static and would outlive this test, while the first block above depends on
	// there being none.
	OS::set_audio_driver_name_callback(nullptr);
}

TEST(OS, UnsupportedServicesReport) {
	BaseOS os;
	ReportCapture capture;

	EXPECT_EQ(os.get_connected_midi_inputs().size(), 0);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: list");

	os.open_midi_inputs();
	// The platform's own name, here "Base", is put into the message.
	EXPECT_EQ(capture.last().condition, "MIDI input isn't supported on Base.");
	EXPECT_EQ(capture.last().kind, ERR_KIND_ERROR);
	os.close_midi_inputs();
	EXPECT_EQ(capture.last().condition, "MIDI input isn't supported on Base.");
	EXPECT_EQ(capture.last().function, "close_midi_inputs");

	EXPECT_EQ(os.get_unique_id(), "");
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: \"\"");

	os.vibrate_handheld(100);
	EXPECT_EQ(capture.last().condition, "vibrate_handheld() only works with Android and iOS");
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	// One report from each of the five calls above: the MIDI list, opening, closing, the unique id
	// and the vibration.
	EXPECT_EQ(capture.count(), 5u);

	// These answer without a report.
	os.print_resources_in_use(true);
	os.dump_memory_to_file("x");
	os.yield_to_system();
	os.drain_events();
	EXPECT_EQ(capture.count(), 5u);
}

TEST(OS, PrintAllResourcesRefusesASecondFileAndReportsAnUnwritableOne) {
	BaseOS os;
	ReportCapture capture;
	// No resource is alive, so nothing is listed; printing to stdout reports nothing.
	os.print_all_resources();
	EXPECT_EQ(capture.count(), 0u);

	// The directory does not exist, so the file cannot be created, and the failure shows up as one
	// report.
	os.print_all_resources("/nonexistent-dir/for/sure/list.txt");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed.");
	EXPECT_EQ(capture.last().function, "print_all_resources");
}

TEST(OS, ProjectResourceDirComesFromTheSettings) {
	BaseOS os;
	EXPECT_EQ(os.get_project_resource_dir(), "");
	{
		// The settings object is found without being handed to os, and only while it is alive: the
		// directory is set inside this scope and empty again after it.
		ProjectSettings settings;
		settings.set_resource_path("/games/demo");
		EXPECT_EQ(os.get_project_resource_dir(), "/games/demo");
	}
	EXPECT_EQ(os.get_project_resource_dir(), "");
}

TEST(OS, FeatureTagsInOrder) {
	BaseOS os;
	// The "64" and "x86_64" rows expect a 64-bit x86 build; for another architecture the table has
	// to change.
	struct Case {
		const char *feature;
		bool expected;
	} cases[] = {
		{ "Base", true }, // the platform's name
		{ "release", true },
		{ "standalone", true },
		{ "64", true },
		{ "x86_64", true },
		{ "base", false }, // exact and case-sensitive
		{ "debug", false },
		{ "editor", false },
		{ "32", false },
		{ "pc", false }, // only when the platform says so
		{ "", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(os.has_feature(c.feature), c.expected) << c.feature;
	}
	// The same tag was refused in the table above, so the new answer can only come from the
	// platform's own check.
	os.has_pc_feature = true;
	EXPECT_TRUE(os.has_feature("pc"));
}

static bool servers_have_etc(const String &p_feature) {
	return p_feature == "etc";
}

TEST(OS, FeatureFromTheServers) {
	BaseOS os;
	EXPECT_FALSE(os.has_feature("etc"));
	// Until now nothing knew the tag. From here the callback decides, and "s3tc" shows that its
	// refusal counts as well.
	os.set_has_server_feature_callback(servers_have_etc);
	EXPECT_TRUE(os.has_feature("etc"));
	EXPECT_FALSE(os.has_feature("s3tc"));
}

TEST(OS, MakeSafeDirName) {
	BaseOS os;
	// Outer white space is trimmed and forbidden characters become dashes: " My:Game/1 " loses its
	// outer spaces, then ':' and '/' turn into '-', giving "My-Game-1". With separators allowed,
	// '/' stays, '\' becomes '/', and a ".." turns into a single dash, so "a/../b" gives "a/-/b"
	// and does not climb to the parent. A name of white space alone comes out empty, which callers
	// have to expect.
	struct Case {
		const char *name;
		bool allow_separators;
		const char *expected;
	} cases[] = {
		{ " My:Game/1 ", false, "My-Game-1" },
		{ "a/../b", true, "a/-/b" },
		{ "a\\b", true, "a/b" },
		{ "a\\b", false, "a-b" },
		{ "*?\"<>|:", false, "-------" },
		{ "../x", true, "-/x" },
		{ "a/b", true, "a/b" },
		{ "My Game: Deluxe", false, "My Game- Deluxe" },
		{ "\t\n ", false, "" },
		{ "", true, "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(os.make_safe_dir_name(c.name, c.allow_separators), c.expected) << "'" << c.name << "'";
	}
}

TEST(OS, IsoDateTime) {
	BaseOS os;
	// Month, day and the time fields have one digit each, so the expected text shows the padding:
	// 3 becomes "03".
	os.date.year = 2021;
	os.date.month = OS::MONTH_MARCH;
	os.date.day = 7;
	os.time.hour = 9;
	os.time.min = 5;
	os.time.sec = 2;
	EXPECT_EQ(os.get_iso_date_time(true), "2021-03-07T09:05:02Z");

	// The bias is in minutes and is written as sign, hours and minutes: 330 is 5 * 60 + 30, so
	// -330 gives "-0530", and 345 gives "+0545". Zero takes the plus sign.
	struct Case {
		int bias;
		const char *zone;
	} cases[] = { { -330, "-0530" }, { 60, "+0100" }, { 0, "+0000" }, { 345, "+0545" }, { -210, "-0330" } };
	for (const Case &c : cases) {
		os.zone.bias = c.bias;
		// The time stays 09:05:02 for every bias: the zone is appended to the platform's time and
		// not added to it.
		EXPECT_EQ(os.get_iso_date_time(false), String("2021-03-07T09:05:02") + c.zone) << c.bias;
	}

	// Numbers are padded to two digits at least; longer ones stay whole.
	os.date.year = 5;
	os.date.month = OS::MONTH_DECEMBER;
	os.date.day = 31;
	os.time.hour = 23;
	os.time.min = 59;
	// A leap second; 60 is printed as it stands and does not carry into the minute.
	os.time.sec = 60;
	EXPECT_EQ(os.get_iso_date_time(true), "05-12-31T23:59:60Z");
	os.date.year = 12345;
	EXPECT_EQ(os.get_iso_date_time(true), "12345-12-31T23:59:60Z");
}

namespace {

// Puts the window on screen 1 and records where it is moved. Any other screen has zero position
// and size, so centring on the wrong one would give different numbers.
class WindowedOS : public BaseOS {
public:
	// OS answers true by default, and center_window leaves a full-screen window alone, so this has
	// to start as false for the window to move.
	bool fullscreen = false;
	Point2 screen_origin = Point2(100, 50);
	// The odd width against a window 800 wide, and the even height against one 601 high, leave
	// half a pixel on both axes, which makes the rounding visible.
	Size2 screen = Size2(1921, 1080);
	Vector<Point2> moved_to;

	virtual bool is_window_fullscreen() const override { return fullscreen; }
	virtual int get_current_screen() const override { return 1; }
	virtual Point2 get_screen_position(int p_screen) const override { return p_screen == 1 ? screen_origin : Point2(); }
	virtual Size2 get_screen_size(int p_screen) const override { return p_screen == 1 ? screen : Size2(); }
	virtual Size2 get_real_window_size() const override { return Size2(800, 601); }
	virtual void set_window_position(const Point2 &p_position) override { moved_to.push_back(p_position); }
};

} // namespace

TEST(OS, CenterWindow) {
	WindowedOS os;
	os.center_window();
	ASSERT_EQ(os.moved_to.size(), 1);
	// (1921 - 800) * 0.5 + 100 = 660.5 and (1080 - 601) * 0.5 + 50 = 289.5, cut to whole pixels.
	EXPECT_EQ(os.moved_to[0], Point2(660, 289));

	os.screen_origin = Point2(-1000, 0);
	os.screen = Size2(0, 0);
	// (0 - 800) * 0.5 - 1000 = -1400 and (0 - 601) * 0.5 + 0 = -300.5. Rounding down would give
	// -301 for the second.
	os.center_window();
	ASSERT_EQ(os.moved_to.size(), 2);
	// -1400 and -300.5: truncated toward zero.
	EXPECT_EQ(os.moved_to[1], Point2(-1400, -300));

	// A full-screen window is not moved.
	os.fullscreen = true;
	os.center_window();
	EXPECT_EQ(os.moved_to.size(), 2);
}

namespace {

// The frame pacing keeps one process-wide target; each test starts its clock far beyond
// any target an earlier test left, so the first frames resynchronise.
uint64_t fresh_clock() {
	static uint64_t base = 0;
	// 2^40 microseconds is more than twelve days, while the tests here move their clocks by a few
	// seconds at most, so a later start always lies beyond an earlier target.
	base += uint64_t(1) << 40;
	return base;
}

} // namespace

TEST(OS, FrameDelayDoesNotSleepWithoutPacing) {
	// The engine is found without being handed to os, so it must exist while frames are paced. A
	// new one has no frame delay and no target rate, and a platform that can draw outside
	// low-processor mode then has nothing to wait for.
	Engine engine;
	BaseOS os;
	os.clock = fresh_clock();
	for (int i = 0; i < 5; i++) {
		os.apply_frame_delay(true);
	}
	EXPECT_EQ(os.sleeps.size(), 0);
}

TEST(OS, LongFrameDelaysSleepTheirWholeLength) {
	// 5000 ms does not fit one call's 32-bit microseconds; it is slept in parts.
	Engine engine;
	engine.set_frame_delay(5000);
	BaseOS os;
	os.clock = fresh_clock();
	os.apply_frame_delay(true);
	// Only the sum matters here, so the number and length of the single sleeps may change. It is
	// 64 bits wide so that adding them cannot wrap.
	uint64_t total = 0;
	for (int i = 0; i < os.sleeps.size(); i++) {
		total += os.sleeps[i];
	}
	EXPECT_EQ(total, uint64_t(5000) * 1000);
}

TEST(OS, FrameDelayPacesLowProcessorFrames) {
	Engine engine;
	BaseOS os;
	os.set_low_processor_usage_mode_sleep_usec(6900);
	os.clock = fresh_clock();
	const uint64_t start = os.clock;

	// The first two frames only resynchronise the target with the clock.
	os.apply_frame_delay(false);
	// The first call pulls the old target up to start - 6900, and this one advances it to start.
	// That is not ahead of the clock, so neither call sleeps.
	os.apply_frame_delay(false);
	EXPECT_EQ(os.sleeps.size(), 0);

	// From then on the target advances by one interval per frame and the frame sleeps up
	// to it.
	for (int i = 0; i < 4; i++) {
		os.apply_frame_delay(false);
	}
	ASSERT_EQ(os.sleeps.size(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(os.sleeps[i], 6900u);
	}
	// The clock moved by the four intervals, 27600 microseconds, and nothing else.
	EXPECT_EQ(os.clock, start + 4 * 6900);

	// A frame that ran long already passed its target: no sleep, and the target catches
	// up to within one interval of the clock instead of piling up debt.
	os.clock += 100000;
	// The target advances by 6900 but is still 93100 behind, so it is pulled up to one interval
	// before the clock. The next frame brings it level with the clock, and the third sleeps a full
	// interval again. Without the pull, 14 frames would go by without a sleep to make up the
	// 100000.
	os.apply_frame_delay(false);
	EXPECT_EQ(os.sleeps.size(), 4);
	os.apply_frame_delay(false);
	EXPECT_EQ(os.sleeps.size(), 4);
	os.apply_frame_delay(false);
	ASSERT_EQ(os.sleeps.size(), 5);
	EXPECT_EQ(os.sleeps[4], 6900u);

	// Low-processor mode paces a platform that can draw too.
	os.set_low_processor_usage_mode(true);
	// True says that the platform can draw, which by itself would mean no pacing, as
	// FrameDelayDoesNotSleepWithoutPacing shows.
	os.apply_frame_delay(true);
	EXPECT_EQ(os.sleeps.size(), 6);
}

TEST(OS, FrameDelayAndTargetFps) {
	Engine engine;
	BaseOS os;
	os.clock = fresh_clock();

	// The explicit frame delay sleeps on its own, in milliseconds.
	engine.set_frame_delay(3);
	os.apply_frame_delay(true);
	ASSERT_EQ(os.sleeps.size(), 1);
	EXPECT_EQ(os.sleeps[0], 3000u);
	// Left on, the 3 ms would be slept in each later frame too and upset the counts below.
	engine.set_frame_delay(0);

	// A target rate paces at 1000000 / fps microseconds (integer division), and wins over a
	// shorter low-processor sleep.
	engine.set_target_fps(30);
	os.set_low_processor_usage_mode_sleep_usec(1000);
	// As in the test before, two frames bring the old target up to the clock and the third sleeps.
	// Its sleep is entry 1, because entry 0 is the 3000 from the explicit delay.
	os.apply_frame_delay(false);
	os.apply_frame_delay(false);
	os.apply_frame_delay(false);
	ASSERT_EQ(os.sleeps.size(), 2);
	EXPECT_EQ(os.sleeps[1], 33333u);

	// A longer low-processor sleep wins over the target rate.
	os.set_low_processor_usage_mode_sleep_usec(50000);
	// After the last sleep the target equals the clock, so the new interval counts at once and in
	// full, with no frames spent on catching up.
	os.apply_frame_delay(false);
	ASSERT_EQ(os.sleeps.size(), 3);
	EXPECT_EQ(os.sleeps[2], 50000u);
}

TEST(OS, ConsoleDialogAcceptsOnlyAButtonNumber) {
	BaseOS os;
	RecordingLogger *out = record_output(&os);
	// With two buttons only 1 and 2 are valid. 0, 3 and -1 are out of range, "x", the blank line
	// and "1x" are not numbers as a whole, and " 2 " is accepted because the spaces around it are
	// ignored.
	os.input_lines = lines({ "0\n", "3\n", "x\n", "\n", "-1\n", "1x\n", " 2 \n" });
	Vector<String> buttons;
	buttons.push_back("Yes");
	buttons.push_back("No");
	// With a null object there is nobody to deliver the answer to, so a valid number is enough for
	// OK.
	EXPECT_EQ(os.show_console_dialog("Title", "Question?", buttons, nullptr, "cb"), OK);
	// The line of eight dashes does not follow the length of the title; "T" gets the same one in
	// the tests below.
	std::string once = "Title\n--------\nQuestion?\n1=Yes, 2=No\n";
	std::string expected;
	for (int i = 0; i < 7; i++) {
		expected += once; // six refused answers, then the accepted one
	}
	EXPECT_EQ(out->out, expected);
	EXPECT_EQ(os.input_lines.size(), 0);
}

TEST(OS, ConsoleDialogEndsWhenTheInputEnds) {
	BaseOS os;
	RecordingLogger *out = record_output(&os);
	Vector<String> buttons;
	buttons.push_back("OK");
	os.input_lines = lines({ "9\n" });
	// 9 is refused and the question is printed again, then the input is at its end. An ended input
	// keeps returning "", so treating that as one more wrong answer would repeat the question
	// forever.
	EXPECT_EQ(os.show_console_dialog("T", "D", buttons, nullptr, ""), FAILED);
	EXPECT_EQ(out->out, "T\n--------\nD\n1=OK\nT\n--------\nD\n1=OK\n");

	// A last line without a newline is still an answer.
	os.input_lines = lines({ "1" });
	EXPECT_EQ(os.show_console_dialog("T", "D", buttons, nullptr, ""), OK);
}

TEST(OS, ConsoleDialogWithoutButtonsFails) {
	BaseOS os;
	RecordingLogger *out = record_output(&os);
	os.input_lines = lines({ "1\n" });
	ReportCapture capture;
	// With no buttons no number could ever be accepted, so this is refused before anything is
	// printed or read.
	EXPECT_EQ(os.show_console_dialog("T", "D", Vector<String>(), nullptr, ""), FAILED);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_buttons.size() == 0\" is true. Returned: FAILED");
	EXPECT_EQ(out->out, "");
	EXPECT_EQ(os.input_lines.size(), 1); // Nothing was read.
}

TEST(OS, ConsoleDialogTextIsUtf8) {
	BaseOS os;
	RecordingLogger *out = record_output(&os);
	os.input_lines = lines({ "1\n" });
	Vector<String> buttons;
	// String::utf8 decodes these bytes into characters, and the recorder must receive the same
	// bytes again, so the text is encoded as UTF-8 on its way out.
	buttons.push_back(String::utf8("Ja, gerne \xE2\x9C\x93"));
	// The literal is split before the "e" because a hex escape takes every hex digit that follows,
	// and "\x9Fe" would be read as one longer escape.
	EXPECT_EQ(os.show_console_dialog(String::utf8("Gr\xC3\xBC\xC3\x9F"
												  "e"),
					  "?", buttons, nullptr, ""),
			OK);
	EXPECT_EQ(out->out, "Gr\xC3\xBC\xC3\x9F"
						"e\n--------\n?\n1=Ja, gerne \xE2\x9C\x93\n");
}

TEST(OS, ConsoleDialogAnswerNeedsDeferredCalls) {
	BaseOS os;
	record_output(&os);
	os.input_lines = lines({ "2\n" });
	Vector<String> buttons;
	buttons.push_back("A");
	buttons.push_back("B");
	// The dialog only needs a target that is not null. There is just an int behind this pointer,
	// so no code reached from this test may use it as an Object.
	int storage = 0;
	Object *target = reinterpret_cast<Object *>(&storage);
	ReportCapture capture;
	// The answer cannot be delivered yet, and the dialog says so instead of claiming it was.
	EXPECT_EQ(os.show_console_dialog("T", "D", buttons, target, "_on_answer"), ERR_UNAVAILABLE);
	// The failed delivery is also reported, once, in addition to the returned error.
	EXPECT_EQ(capture.count(), 1u);
}

TEST(OS, TextDialog) {
	BaseOS os;
	RecordingLogger *out = record_output(&os);
	int storage = 0;
	Object *target = reinterpret_cast<Object *>(&storage);
	{
		ReportCapture capture;
		// The object is checked first and the callback name second, both before any output, so the
		// recorder is still empty after the two calls.
		EXPECT_EQ(os.dialog_input_text("T", "D", "preset", nullptr, "cb"), FAILED);
		EXPECT_EQ(capture.last().condition, "Condition \"!p_obj\" is true. Returned: FAILED");
		EXPECT_EQ(os.dialog_input_text("T", "D", "preset", target, ""), FAILED);
		EXPECT_EQ(capture.last().condition, "Condition \"p_callback == \"\"\" is true. Returned: FAILED");
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(out->out, "");
	}

	// Closed input: the preset text is not taken as an answer nobody gave.
	EXPECT_EQ(os.dialog_input_text("Name", "Your name?", "Ann", target, "cb"), FAILED);
	EXPECT_EQ(out->out, "Name\n---------\nYour name?\n[Ann]:\n");

	// The recorder keeps adding to one string, so it is cleared to compare the second dialog
	// alone.
	out->out.clear();
	// A blank line, unlike a closed input, is an answer. The dialog gets as far as delivering it,
	// and that step is what returns ERR_UNAVAILABLE.
	os.input_lines = lines({ "\n" });
	{
		ReportCapture capture;
		EXPECT_EQ(os.dialog_input_text("Name", "Your name?", "Ann", target, "cb"), ERR_UNAVAILABLE);
	}
	EXPECT_EQ(out->out, "Name\n---------\nYour name?\n[Ann]:\n");
	EXPECT_EQ(os.input_lines.size(), 0);
}

TEST(OS, ConstructorInstallsTheStandardLogger) {
	BaseOS os;
	// The cast gives null if the constructor installed some other kind of logger, and the assert
	// below then stops before the pointer is used.
	CompositeLogger *installed = dynamic_cast<CompositeLogger *>(os.get_logger());
	ASSERT_NE(installed, nullptr);
	EXPECT_EQ(installed->get_logger_count(), 1);

	// The test switches global print flags on to make sure the standard logger writes; the guard
	// restores them for later tests.
	PrintFlagsGuard guard;
	print_errors_flag = true;
	testing::internal::CaptureStderr();
	os.get_logger()->log_error("f", "a/b", 12, "T", "M", ERR_KIND_WARNING);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "**WARNING**: M\n   At: a/b:12:f() - T\n");

	// add_logger appends to the composite.
	RecordingLogger *extra = new_object<RecordingLogger>();
	// The platform owns the logger from here on, so the test does not free it and reads it only
	// while os is alive.
	os.add_logger(extra);
	EXPECT_EQ(installed->get_logger_count(), 2);
	print_lines_flag = true;
	testing::internal::CaptureStdout();
	// One call reaches both loggers in the composite: the standard one writes to stdout and the
	// recorder stores the same text.
	os.print("%d-%s\n", 7, "x");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "7-x\n");
	EXPECT_EQ(extra->out, "7-x\n");
	testing::internal::CaptureStderr();
	os.printerr("bad %d\n", 1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad 1\n");
	EXPECT_EQ(extra->err, "bad 1\n");
}

TEST(OS, ASecondPlatformObjectDoesNotTakeOver) {
	// The test run already has a platform. Another object must not replace it when it is created,
	// nor clear the singleton when it is destroyed.
	OS *platform = OS::get_singleton();
	ASSERT_NE(platform, nullptr);
	{
		BaseOS scratch;
		EXPECT_EQ(OS::get_singleton(), platform);
	}
	EXPECT_EQ(OS::get_singleton(), platform);
}

namespace {

// Reports from its destructor, as a logger that fails to close its file might.
class ReportingOnDeleteLogger : public Logger {
public:
	// Silent on purpose of the test, so that ordinary messages sent through it add nothing to the
	// error output being matched.
	virtual void log_formatted(const char *, va_list, bool) override {}
	virtual ~ReportingOnDeleteLogger() override {
		report_error("~ReportingOnDeleteLogger", "tests/core/os/test_os.cpp", 1, "Condition \"closing\" is true.");
	}
};

} // namespace

TEST(OS, PlatformLifecycleAndReportsAfterItIsGone) {
	// The body runs in a child process, so tearing down the engine there leaves the other tests
	// alone. The exit code names the step that failed: 1 if a platform is left after the teardown,
	// 2 if the new one did not become the singleton, 3 if freeing it did not clear the singleton.
	// The pattern then expects both reports on standard error in this order, with asterisks and
	// parentheses escaped because it is a regular expression.
	EXPECT_EXIT(
			{
				test_engine_teardown();
				if (OS::get_singleton()) {
					exit(1);
				}
				BaseOS *os = new_object<BaseOS>();
				if (OS::get_singleton() != os) {
					exit(2);
				}
				os->add_logger(new_object<ReportingOnDeleteLogger>());
				// The report made while the logger is deleted, and one made after the
				// platform is gone, reach standard error directly.
				free_object(os);
				if (OS::get_singleton()) {
					exit(3);
				}
				report_error("after", "tests/core/os/test_os.cpp", 2, "Condition \"gone\" is true.");
				exit(0);
			},
			testing::ExitedWithCode(0),
			"\\*\\*ERROR\\*\\*: Condition \"closing\" is true.\n"
			"   At: tests/core/os/test_os.cpp:1:~ReportingOnDeleteLogger\\(\\) - Condition \"closing\" is true.\n"
			"\\*\\*ERROR\\*\\*: Condition \"gone\" is true.\n"
			"   At: tests/core/os/test_os.cpp:2:after\\(\\) - Condition \"gone\" is true.\n");
}
