/*
 * Brings the engine core up and down through Main::setup and Main::cleanup and checks the state at
 * each stage. check_after_setup writes a temporary project, runs setup on it, hands control to the
 * check a test passes in, then runs cleanup and turns the outcome into an exit code for
 * EXPECT_EXIT. setup_rows holds the expected settings, which check_setup_settings walks in order
 * against the live ProjectSettings. The singletons are shared by the whole process, so the tests
 * that call setup do so in child processes; the last test stays in the test program because both
 * of its calls are refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/engine.h"
#include "core/input_map.h"
#include "main/performance.h"
#include "core/message_queue.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/translation.h"
#include "core/math/vector2.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "main/main.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

// The settings that setup declares for a project that sets none of them: each key with
// its default, its editor hint and its restart flag, declared in the order listed.

namespace {

// One expected setting. The value serves twice: its content is compared with the declared default
// in every row, and its Variant type with the declared type in rows that carry a hint. An int
// therefore must not be written as a float there. The restart flag is checked with or without a
// hint.
struct SettingRow {
	const char *name;
	Variant value;
	PropertyHint hint;
	const char *hint_text;
	bool restart;
};

// Short names keep each table row on one line. NO_HINT is also the marker by which
// check_setup_settings skips the type and hint comparison.
const PropertyHint NO_HINT = PROPERTY_HINT_NONE;
const PropertyHint RANGE = PROPERTY_HINT_RANGE;
const PropertyHint ENUM = PROPERTY_HINT_ENUM;
// The suffix keeps this apart from FILE, the stream type of the C standard library.
const PropertyHint FILE_HINT = PROPERTY_HINT_FILE;

// Rows without a hint of their own may carry one the settings store gives them; only the
// rows that name a hint have it checked.
std::vector<SettingRow> setup_rows() {
	// Row order is part of the expectation, so a new setting belongs at the place where setup
	// declares it, not at the end of its group. Keys with a suffix such as .debug, .pc, .mobile or
	// .web are looked up under their full name like the others. Hint texts are compared character
	// by character: the blanks in "0, 4096, 1, or_greater" count.
	return {
		{ "network/limits/tcp/connect_timeout_seconds", 30, RANGE, "1,1800,1", false },
		{ "network/limits/packet_peer_stream/max_buffer_po2", 16, RANGE, "0,64,1,or_greater", true },
		{ "network/ssl/certificates", "", FILE_HINT, "*.crt", false },
		{ "network/remote_fs/page_size", 65536, RANGE, "1,65536,1,or_greater", false },
		{ "network/remote_fs/page_read_ahead", 4, RANGE, "0,8,1,or_greater", false },
		{ "application/config/project_settings_override", "", NO_HINT, "", false },
		{ "memory/limits/multithreaded_server/rid_pool_prealloc", 60, RANGE, "0,500,1", false },
		{ "network/limits/debugger_stdout/max_chars_per_second", 2048, RANGE, "0, 4096, 1, or_greater", false },
		{ "network/limits/debugger_stdout/max_messages_per_frame", 10, RANGE, "0, 20, 1, or_greater", false },
		{ "network/limits/debugger_stdout/max_errors_per_second", 100, RANGE, "0, 200, 1, or_greater", false },
		{ "network/limits/debugger_stdout/max_warnings_per_second", 100, RANGE, "0, 200, 1, or_greater", false },
		{ "application/run/flush_stdout_on_print", false, NO_HINT, "", true },
		{ "application/run/flush_stdout_on_print.debug", true, NO_HINT, "", true },
		{ "logging/file_logging/enable_file_logging", false, NO_HINT, "", false },
		{ "logging/file_logging/enable_file_logging.pc", true, NO_HINT, "", false },
		{ "logging/file_logging/log_path", "user://logs/zarvo.log", NO_HINT, "", false },
		{ "logging/file_logging/max_log_files", 5, RANGE, "0,20,1,or_greater", false },
		{ "application/run/main_scene", "", NO_HINT, "", false },
		{ "rendering/quality/driver/driver_name", "GLES3", ENUM, "GLES2,GLES3", false },
		{ "rendering/quality/driver/fallback_to_gles2", false, NO_HINT, "", false },
		{ "rendering/2d/options/use_nvidia_rect_flicker_workaround", false, NO_HINT, "", false },
		{ "display/window/size/width", 1024, RANGE, "0,7680,or_greater", false },
		{ "display/window/size/height", 600, RANGE, "0,4320,or_greater", false },
		{ "display/window/size/resizable", true, NO_HINT, "", false },
		{ "display/window/size/borderless", false, NO_HINT, "", false },
		{ "display/window/size/fullscreen", false, NO_HINT, "", false },
		{ "display/window/size/always_on_top", false, NO_HINT, "", false },
		{ "display/window/size/test_width", 0, RANGE, "0,7680,or_greater", false },
		{ "display/window/size/test_height", 0, RANGE, "0,4320,or_greater", false },
		{ "display/window/dpi/allow_hidpi", false, NO_HINT, "", false },
		{ "display/window/vsync/use_vsync", true, NO_HINT, "", true },
		{ "display/window/vsync/vsync_via_compositor", false, NO_HINT, "", false },
		{ "display/window/tablet_driver", "", NO_HINT, "", true },
		{ "display/window/per_pixel_transparency/allowed", false, NO_HINT, "", false },
		{ "display/window/per_pixel_transparency/enabled", false, NO_HINT, "", false },
		{ "rendering/quality/intended_usage/framebuffer_allocation", 2, NO_HINT, "", false },
		{ "rendering/quality/intended_usage/framebuffer_allocation.mobile", 3, NO_HINT, "", false },
		{ "rendering/2d/snapping/use_gpu_pixel_snap", false, NO_HINT, "", false },
		{ "display/window/energy_saving/keep_screen_on", true, NO_HINT, "", false },
		{ "rendering/threads/thread_model", 1, NO_HINT, "", false },
		{ "audio/driver", "Dummy", NO_HINT, "", true },
		{ "display/window/handheld/orientation", "landscape", NO_HINT, "", false },
		{ "physics/common/physics_fps", 60, RANGE, "1,120,1,or_greater", false },
		{ "physics/common/physics_jitter_fix", 0.5, NO_HINT, "", false },
		{ "debug/settings/fps/force_fps", 0, RANGE, "0,120,1,or_greater", false },
		{ "physics/common/enable_pause_aware_picking", false, NO_HINT, "", false },
		{ "debug/settings/stdout/print_fps", false, NO_HINT, "", false },
		{ "debug/settings/stdout/verbose_stdout", false, NO_HINT, "", false },
		{ "application/run/frame_delay_msec", 0, RANGE, "0,100,1,or_greater", false },
		{ "application/run/low_processor_mode", false, NO_HINT, "", false },
		{ "application/run/low_processor_mode_sleep_usec", 6900, RANGE, "0,33200,1,or_greater", false },
		{ "display/window/ios/hide_home_indicator", true, NO_HINT, "", false },
		{ "input_devices/pointing/ios/touch_delay", 0.15, NO_HINT, "", false },
		// Phase two: the platform's audio settings first, then its own.
		{ "audio/enable_audio_input", false, NO_HINT, "", true },
		{ "audio/mix_rate", 44100, NO_HINT, "", true },
		{ "audio/output_latency", 15, NO_HINT, "", true },
		{ "audio/output_latency.web", 50, NO_HINT, "", true },
		{ "rendering/environment/default_clear_color", Color(0.3, 0.3, 0.3, 1.0), NO_HINT, "", false },
		{ "application/boot_splash/image", "", FILE_HINT, "*.png", false },
		{ "application/boot_splash/fullsize", true, NO_HINT, "", false },
		{ "application/boot_splash/use_filter", true, NO_HINT, "", false },
		{ "application/boot_splash/bg_color", Color(0.14, 0.14, 0.14, 1.0), NO_HINT, "", false },
		{ "application/config/icon", "", FILE_HINT, "*.png,*.webp,*.svg,*.svgz", false },
		{ "application/config/macos_native_icon", "", FILE_HINT, "*.icns", false },
		{ "application/config/windows_native_icon", "", FILE_HINT, "*.ico", false },
		{ "input_devices/pointing/emulate_touch_from_mouse", false, NO_HINT, "", false },
		{ "input_devices/pointing/emulate_mouse_from_touch", true, NO_HINT, "", false },
		{ "locale/test", "", NO_HINT, "", false },
		{ "locale/fallback", "en", NO_HINT, "", false },
		{ "display/mouse_cursor/custom_image", "", FILE_HINT, "*.png,*.webp", false },
		{ "display/mouse_cursor/custom_image_hotspot", Vector2(0, 0), NO_HINT, "", false },
		{ "display/mouse_cursor/tooltip_position_offset", Vector2(10, 10), NO_HINT, "", false },
		{ "physics/3d/zarvo_physics/use_bvh", true, NO_HINT, "", false },
	};
}

// Converts through UTF-8 so GoogleTest can compare and print the text. The converted buffer is a
// temporary, which is why the characters are copied into the returned std::string in the same
// statement.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Searches from the front, so the first entry of that name wins. The result points into p_list and
// is valid only as long as that list lives unchanged; nullptr means the name is absent.
const PropertyInfo *find_info(const List<PropertyInfo> &p_list, const String &p_name) {
	for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next()) {
		if (E->get().name == p_name) {
			return &E->get();
		}
	}
	return nullptr;
}

// A main loop that, as it finishes, queues a notification to itself; cleanup must deliver
// it while the loop still exists.
class FinishingLoop : public MainLoop {
public:
	// Static because it is read after cleanup, when the loop object itself is gone.
	static bool delivered;
	static bool deleted;

	enum { NOTIFY_QUEUED_AT_FINISH = 9101 };

	// Only queues the notification under the loop's instance id. Nothing is received until the
	// message queue is flushed, which the test leaves to cleanup.
	void finish() override { MessageQueue::get_singleton()->push_notification(get_instance_id(), NOTIFY_QUEUED_AT_FINISH); }
	// Watches for the queued id and passes every notification on to the base class, so the loop
	// otherwise behaves like a plain MainLoop.
	void dispatch_notification(int p_what, bool p_reversed) override {
		if (p_what == NOTIFY_QUEUED_AT_FINISH) {
			// Stays false if the notification never arrives, and also if it were to arrive after
			// the destructor has run.
			delivered = !deleted;
		}
		MainLoop::dispatch_notification(p_what, p_reversed);
	}
	// Records that a FinishingLoop existed and was destroyed, which is what makes
	// check_after_setup ask for the delivery.
	~FinishingLoop() override { deleted = true; }
};

bool FinishingLoop::delivered = false;
bool FinishingLoop::deleted = false;

// Runs p_check after a whole setup of a project with the given settings text and options,
// in a child process (setup brings up the engine core, which this test program already
// holds), and ends the child with 0 when every expectation held.
template <class F>
void check_after_setup(const std::string &p_settings, std::vector<std::string> p_options, F p_check) {
	{
		// The directory and the capture live in an inner block because exit does not run the
		// destructors of local objects. Without the block they would still be alive at the exit
		// call and the directory's destructor would never run.
		TempDir dir;
		dir.mkdir("home");
		// The version line comes before any section header, so p_settings has to open its own
		// section.
		dir.write("project.zarvo", "config_version=4\n\n" + p_settings);
		// Moves the home and data directories into the temporary directory, so that user data
		// written by setup stays out of the real home. The change affects this child process only.
		setenv("HOME", (dir / "home").c_str(), 1);
		setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
		// With these two unset, the XDG rules fall back to .config and .cache below HOME, which
		// now also lie in the temporary directory.
		unsetenv("XDG_CONFIG_HOME");
		unsetenv("XDG_CACHE_HOME");

		// Has to come before setup, which builds the engine core anew in a process that inherited
		// the test program's pool table.
		PoolAllocationTable::cleanup();
		ReportCapture capture;
		// p_options is taken by value because it grows here. The program name is not part of it:
		// setup receives that as a separate argument.
		p_options.insert(p_options.begin(), { "--path", dir.path(), "--quiet" });
		std::vector<char *> argv;
		for (std::string &option : p_options) {
			// The pointers refer to the strings inside p_options, so that vector must not change
			// between here and the end of setup.
			argv.push_back(&option[0]);
		}
		// Ends the array the way a C argument vector ends, but is not counted. Without extra
		// options the count passed is 3: --path, the directory and --quiet.
		argv.push_back(nullptr);
		// On failure the assertion returns from this function before exit is reached. EXPECT_EXIT
		// then fails because its statement came back instead of ending the process.
		ASSERT_EQ(Main::setup("zarvo", int(p_options.size()), argv.data()), OK);
		// An ASSERT that fails inside the check leaves only the check. Cleanup still runs and the
		// failure is picked up by HasFailure at the end.
		p_check();
		Main::cleanup();
		EXPECT_EQ(Engine::get_singleton(), nullptr);
		EXPECT_EQ(ProjectSettings::get_singleton(), nullptr);
		EXPECT_EQ(MessageQueue::get_singleton(), nullptr);
		// The OS object outlives cleanup and can still be asked; what has to be gone is its main
		// loop.
		EXPECT_EQ(OS::get_singleton()->get_main_loop(), nullptr);
		// False for the checks that install no FinishingLoop, so they are not asked for a
		// delivery.
		if (FinishingLoop::deleted) {
			EXPECT_TRUE(FinishingLoop::delivered);
		}
	}
	// The parent judges the child by this code alone, so failures recorded here have to be turned
	// into a nonzero value.
	exit(::testing::Test::HasFailure() ? 1 : 0);
}

// The smallest project these tests use. The scene it names is never written to disk: the tests
// stop after setup and do not call Main::start. The closing newline lets a test append further
// sections.
const char *const RUN_MAIN_LOOP = "[application]\n\nrun/main_loop_type=\"MainLoop\"\nrun/main_scene=\"res://main.tscn\"\n";

// Compares against the declared defaults instead of the current values, since a project may
// override a setting. RUN_MAIN_LOOP does so for application/run/main_scene, whose default is still
// checked by its row.
void check_setup_settings() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	List<PropertyInfo> list;
	settings->get_property_list(&list);
	// Lies below any order from 0 upwards, so the first row passes the comparison.
	int last_order = -1;
	const char *last_name = "";
	for (const SettingRow &row : setup_rows()) {
		const String name = row.name;
		// Stops the walk at a missing setting, while the softer expectations below let one run
		// report mismatches in several rows.
		ASSERT_TRUE(settings->has_setting(name)) << row.name;
		EXPECT_TRUE(settings->property_get_revert(name) == row.value)
				<< row.name << ": " << text(String(settings->property_get_revert(name)));
		const PropertyInfo *info = find_info(list, name);
		ASSERT_NE(info, nullptr) << row.name;
		// The mask yields an integer flag value; the cast reduces it to true or false so it can be
		// compared with the row.
		EXPECT_EQ(bool(info->usage & PROPERTY_USAGE_RESTART_IF_CHANGED), row.restart) << row.name;
		if (row.hint != NO_HINT) {
			EXPECT_EQ(info->type, row.value.get_type()) << row.name;
			EXPECT_EQ(info->hint, row.hint) << row.name;
			EXPECT_EQ(text(info->hint_string), row.hint_text) << row.name;
		}
		// The settings store declares these two itself, before setup runs.
		if (name == "application/config/project_settings_override" || name == "application/run/main_scene") {
			// Skips the order check and leaves last_order as it was. The rid_pool_prealloc row is
			// therefore compared with page_read_ahead, the last row before it that setup declared.
			continue;
		}
		const int order = settings->get_order(name);
		// Strictly greater: two settings sharing one order value would fail too.
		EXPECT_GT(order, last_order) << row.name << " is declared before " << last_name;
		last_order = order;
		last_name = row.name;
	}
	// Only the opening words are pinned, so the rest of the message may change without touching
	// this test.
	EXPECT_TRUE(String(settings->property_get_revert("debug/settings/crash_handler/message"))
						.begins_with("Please include this when reporting the bug on "));
}

} // namespace

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the children are
// started before the ordinary tests have run.
TEST(MainSetupDeathTest, SettingsDeclaredWithTheirDefaultsHintsAndRestartFlagsInOrder) {
	EXPECT_EXIT(check_after_setup(RUN_MAIN_LOOP, {}, check_setup_settings), ::testing::ExitedWithCode(0), "");
}

// A help request returns ERR_INVALID_PARAMETER just as a bad project path does. The OS object must
// remain usable after the failure, with its argument list emptied, and the refusal by cleanup is
// recognised from the last captured report.
TEST(MainSetupDeathTest, AFailedSetupTakesDownWhatItBuilt) {
	// No project where the command line points, and a help request: both end setup with
	// its failure path, which leaves no engine singleton and no command line behind.
	const std::vector<std::vector<std::string>> failing = { { "--path", "/nonexistent/zarvo-project" }, { "--help" } };
	for (const std::vector<std::string> &options : failing) {
		EXPECT_EXIT(
				{
					// The project message and the help text are not this test's concern.
					if (!freopen("/dev/null", "w", stdout)) {
						// A code other than 1 tells a failed redirection apart from a failed
						// expectation.
						exit(2);
					}
					PoolAllocationTable::cleanup();
					ReportCapture capture;
					std::vector<std::string> args = options;
					args.push_back("--quiet");
					std::vector<char *> argv;
					for (std::string &option : args) {
						// Points into args, a copy made because the strings of the const options
						// cannot be handed out as writable characters.
						argv.push_back(&option[0]);
					}
					EXPECT_EQ(Main::setup("zarvo", int(args.size()), argv.data()), ERR_INVALID_PARAMETER);
					EXPECT_EQ(Engine::get_singleton(), nullptr);
					EXPECT_EQ(ProjectSettings::get_singleton(), nullptr);
					EXPECT_EQ(InputMap::get_singleton(), nullptr);
					EXPECT_EQ(TranslationServer::get_singleton(), nullptr);
					EXPECT_EQ(Performance::get_singleton(), nullptr);
					EXPECT_EQ(MessageQueue::get_singleton(), nullptr);
					EXPECT_TRUE(OS::get_singleton()->get_cmdline_args().empty());
					// Nothing to clean up: cleanup refuses to run.
					Main::cleanup();
					EXPECT_EQ(capture.last().condition, "Condition \"!_start_success\" is true.");
					exit(::testing::Test::HasFailure() ? 1 : 0);
				},
				::testing::ExitedWithCode(0), "")
				<< options[0];
	}
}

// Relies on the closing checks of check_after_setup: the lambda expects nothing itself, it only
// arranges a loop with a notification still pending.
TEST(MainSetupDeathTest, CleanupDeliversWhatTheMainLoopQueuedAsItFinished) {
	EXPECT_EXIT(
			{
				check_after_setup(RUN_MAIN_LOOP, {}, []() {
					FinishingLoop *loop = new_object<FinishingLoop>();
					// The loop is not freed here. It stays installed so that cleanup finds it and
					// takes it down.
					OS::get_singleton()->set_main_loop(loop);
					loop->init();
					// Called by hand because no frame loop runs in this test. The notification is
					// now pending, and nothing flushes the queue before cleanup.
					loop->finish();
				});
			},
			::testing::ExitedWithCode(0), "");
}

TEST(MainSetupDeathTest, SettingsThatCombineOnThePlatformAndTheEngine) {
	// A test size replaces only the dimension it sets; the former pixel-snap key carries
	// over; a negative jitter fix is none; an unknown render thread mode is ignored; a
	// frame delay and an audio driver on the command line keep their settings undeclared.
	const std::string project = std::string(RUN_MAIN_LOOP) +
			"\n[display]\n\nwindow/size/width=800\nwindow/size/test_width=640\nwindow/size/test_height=0\n"
			"window/handheld/orientation=\"sensor\"\n"
			"\n[rendering]\n\nquality/2d/use_pixel_snap=true\nthreads/thread_model=7\n"
			"\n[physics]\n\ncommon/physics_jitter_fix=-0.25\n"
			"\n[locale]\n\ntest=\"de\"\nfallback=\"es\"\n";
	// These seven options follow the three that check_after_setup adds, so setup sees a count of
	// 10. The last one, "x", belongs to no option.
	EXPECT_EXIT(check_after_setup(project, { "--frame-delay", "3", "--audio-driver", "Dummy", "-l", "fr", "x" },
						[]() {
							ProjectSettings *settings = ProjectSettings::get_singleton();
							const DisplayMode mode = OS::get_singleton()->get_display_mode();
							// The test width of 640 wins over the configured 800.
							EXPECT_EQ(mode.width, 640);
							// The test height of 0 means not set, and the project gives no height,
							// so the default of 600 stays.
							EXPECT_EQ(mode.height, 600);
							EXPECT_TRUE(mode.resizable);
							EXPECT_TRUE(Engine::get_singleton()->get_use_gpu_pixel_snap());
							// The value given under quality/2d/use_pixel_snap must be readable
							// under the new key as well as applied to the engine.
							EXPECT_TRUE(bool(settings->get_setting("rendering/2d/snapping/use_gpu_pixel_snap")));
							EXPECT_EQ(Engine::get_singleton()->get_physics_jitter_fix(), 0.0f);
							EXPECT_EQ(OS::get_singleton()->get_screen_orientation(), 6);
							EXPECT_EQ(OS::get_singleton()->get_render_thread_mode(), int(OS::RENDER_THREAD_SAFE));
							// SettingsDeclaredWithTheirDefaultsHintsAndRestartFlagsInOrder passes
							// no options and finds this key declared; here --frame-delay hands its
							// 3 directly to the engine.
							EXPECT_FALSE(settings->has_setting("application/run/frame_delay_msec"));
							EXPECT_EQ(Engine::get_singleton()->get_frame_delay(), 3u);
							EXPECT_FALSE(settings->has_setting("audio/driver"));
							// A leftover argument names what to run: no main scene is asked for.
							// The command line's locale wins over the test locale.
							EXPECT_EQ(text(TranslationServer::get_singleton()->get_locale()), "fr");
							// The -l option replaces the locale only; the fallback still comes
							// from the project.
							EXPECT_EQ(text(TranslationServer::get_singleton()->get_fallback_locale()), "es");
						}),
			::testing::ExitedWithCode(0), "");
}

// The directory belongs to the test body and not to a child's project, so one catalogue serves
// both runs of the loop.
TEST(MainSetupDeathTest, APoCatalogueInTheProjectTranslatesUnderTheLanguageOption) {
	TempDir catalogues;
	// In a PO catalogue the entry with the empty msgid is the header, and its Language line gives
	// the translation its locale.
	catalogues.write("de.po", "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n");
	const std::string project = std::string(RUN_MAIN_LOOP) + "\n[locale]\n\ntranslations=PoolStringArray( \"" +
			(catalogues / "de.po") + "\" )\n";
	// No catalogue exists for de_AT itself, so it has to be served by its language de. Nothing
	// matches fr, so the message comes back untranslated.
	for (const char *language : { "de_AT", "fr" }) {
		EXPECT_EXIT(check_after_setup(project, { "--language", language },
							[language]() {
								TranslationServer *server = TranslationServer::get_singleton();
								EXPECT_EQ(text(server->get_locale()), language);
								// The catalogue is loaded under fr as well: the plain translations
								// list does not depend on the locale.
								EXPECT_EQ(server->get_translation_count(), 1);
								EXPECT_EQ(text(server->translate("Hello")), language[0] == 'd' ? "Hallo" : "Hello");
							}),
				::testing::ExitedWithCode(0), "")
				<< language;
	}
}

// Needs no child process, because a refused call returns before it touches the engine core.
TEST(MainSetupTest, StartAndCleanupRefuseToRunWithoutASetup) {
	ReportCapture capture;
	EXPECT_FALSE(Main::start());
	// Asserted so that last() is not asked for a report when there is none.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!_start_success\" is true. Returned: false");
	EXPECT_EQ(capture.last().function, "start");
	EXPECT_EQ(capture.last().file, "main/main");
	EXPECT_EQ(OS::get_singleton()->get_main_loop(), nullptr);

	Main::cleanup();
	ASSERT_EQ(capture.count(), 2u);
	// Carries no "Returned:" part, unlike the report from start, because cleanup has no return
	// value.
	EXPECT_EQ(capture.last().condition, "Condition \"!_start_success\" is true.");
	EXPECT_EQ(capture.last().function, "cleanup");
	EXPECT_EQ(capture.last().file, "main/main");
}
