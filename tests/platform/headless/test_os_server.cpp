#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/class_db.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "main/input_default.h"
#include "platform/headless/os_server.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio_server.h"
#include "servers/visual_server.h"
#include "tests/platform/headless/zarvo_process.h"
#include "tests/test_utils.h"

namespace {

class EnvGuard {
	std::string name;
	bool was_set;
	std::string old_value;

public:
	explicit EnvGuard(const char *p_name) :
			name(p_name) {
		const char *v = getenv(p_name);
		was_set = v != nullptr;
		if (v) {
			old_value = v;
		}
	}
	void set(const char *p_value) { setenv(name.c_str(), p_value, 1); }
	void unset() { unsetenv(name.c_str()); }
	~EnvGuard() {
		if (was_set) {
			setenv(name.c_str(), old_value.c_str(), 1);
		} else {
			unsetenv(name.c_str());
		}
	}
};

class CountingMainLoop : public MainLoop {
public:
	int *deleted;
	explicit CountingMainLoop(int *p_deleted) :
			deleted(p_deleted) {}
	virtual ~CountingMainLoop() override { (*deleted)++; }
};

} // namespace

TEST(OS_Server, WindowAndScreenAnswersBeforeInitialize) {
	OS_Server os;
	EXPECT_EQ(os.get_name(), "Server");
	EXPECT_FALSE(os.can_draw());
	EXPECT_EQ(os.get_window_size(), Size2(1024, 600));
	EXPECT_EQ(os.get_screen_size(0), Size2(1024, 600));
	EXPECT_EQ(os.get_real_window_size(), Size2(1024, 600));
	Rect2 safe = os.get_window_safe_area();
	EXPECT_EQ(safe.position, Point2(0, 0));
	EXPECT_EQ(safe.size, Size2(1024, 600));
	EXPECT_EQ(os.get_screen_dpi(0), 72);
	EXPECT_EQ(os.get_screen_scale(0), 1.0f);
	EXPECT_EQ(os.get_screen_max_scale(), 1.0f);
	EXPECT_EQ(os.get_screen_position(0), Point2(0, 0));
	EXPECT_EQ(os.get_window_position(), Point2(0, 0));
	EXPECT_EQ(os.get_pointer_position(), Point2(0, 0));
	EXPECT_EQ(os.get_pointer_button_mask(), 0);
	EXPECT_EQ(os.get_native_handle(0), nullptr);
	EXPECT_EQ(os.get_main_loop(), nullptr);

	DisplayMode mode = os.get_display_mode();
	EXPECT_EQ(mode.width, 1024);
	EXPECT_EQ(mode.height, 600);
	EXPECT_TRUE(mode.resizable);
	EXPECT_FALSE(mode.fullscreen);
	EXPECT_FALSE(mode.borderless_window);

	List<DisplayMode> modes;
	os.list_fullscreen_modes(&modes);
	EXPECT_EQ(modes.size(), 0);
	os.set_display_mode(DisplayMode(10, 10));
	os.set_window_title("ignored");
	EXPECT_EQ(os.get_window_size(), Size2(1024, 600));
}

TEST(OS_Server, DriversAreAllDummies) {
	OS_Server os;
	EXPECT_EQ(os.get_video_driver_count(), 1);
	EXPECT_EQ(os.get_audio_driver_count(), 1);
	for (int index : { 0, 1, 99, -1 }) {
		EXPECT_STREQ(os.get_video_driver_name(index), "Dummy") << index;
		EXPECT_STREQ(os.get_audio_driver_name(index), "Dummy") << index;
	}
}

TEST(OS_Server, FeatureTags) {
	OS_Server os;
	struct Case {
		const char *feature;
		bool expected;
	} cases[] = {
		{ "Server", true },
		{ "release", true },
		{ "standalone", true },
		{ "64", true },
		{ "x86_64", true },
		{ "pc", true },
		{ "server", false },
		{ "Unix", false },
		{ "debug", false },
		{ "editor", false },
		{ "32", false },
		{ "mobile", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(os.has_feature(c.feature), c.expected) << c.feature;
	}
	EXPECT_TRUE(os.check_platform_feature("pc"));
	EXPECT_FALSE(os.check_platform_feature("PC"));
}

TEST(OS_Server, InitializeAndFinalize) {
	OS_Server os;
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
	EXPECT_EQ(os.initialize(DisplayMode(800, 480), 5, 0), OK);
	EXPECT_EQ(os.get_current_video_driver(), 5); // whatever was handed in
	EXPECT_EQ(os.get_window_size(), Size2(800, 480));
	EXPECT_EQ(os.get_screen_size(0), Size2(800, 480));
	EXPECT_EQ(os.get_display_mode().width, 800);
	EXPECT_NE(VisualServer::get_singleton(), nullptr);
	// The dummy audio driver starts and becomes the driver in use; it mixes once the
	// audio server starts it.
	EXPECT_EQ(AudioDriver::get_singleton(), AudioDriverDummy::get_instance());
	EXPECT_FALSE(AudioDriverDummy::get_instance()->is_active());

	// The power reader answers from this machine's files: any state, or unknown.
	int state = os.get_power_state();
	EXPECT_GE(state, int(OS::POWERSTATE_UNKNOWN));
	EXPECT_LE(state, int(OS::POWERSTATE_CHARGED));
	EXPECT_LE(os.get_power_percent_left(), 100);

	int deleted = 0;
	os.set_main_loop(new_object<CountingMainLoop>(&deleted));
	EXPECT_NE(os.get_main_loop(), nullptr);

	os.finalize();
	EXPECT_EQ(deleted, 1); // The platform owns the main loop.
	EXPECT_EQ(os.get_main_loop(), nullptr);
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
	EXPECT_EQ(os.get_power_state(), OS::POWERSTATE_UNKNOWN);
	EXPECT_EQ(os.get_power_seconds_left(), -1);
	EXPECT_EQ(os.get_power_percent_left(), -1);

	// Finalizing again finds nothing left to tear down.
	os.finalize();
	EXPECT_EQ(deleted, 1);
}

// A process that brings the core up and down and never starts the engine (the benchmark
// programs' own) never sets up the name table: static storage that still held a name when
// the process ended reported its release on the way out.
TEST(OS_Server, CoreAloneEndsWithoutReports) {
	const ZarvoSandbox box;
	const ZarvoRun run = run_zarvo({}, box.dir.path(), box.env(), 30000, ZARVO_CORE_ONLY_PROGRAM);
	EXPECT_EQ(run.code, 0);
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.out, "");
}

class OS_ServerInputEnvironment : public ::testing::Environment {
public:
	// The class records are made once for the whole run, not by the first test.
	void SetUp() override {
		ClassDB::register_class<InputDefault>();
		ClassDB::register_class<ProjectSettings>();
	}
};

const ::testing::Environment *const os_server_input_environment =
		::testing::AddGlobalTestEnvironment(new OS_ServerInputEnvironment);

TEST(OS_Server, InitializeMakesTheInputSingletonAndFinalizeDeletesIt) {
	EnvGuard mappings("SDL_GAMECONTROLLERCONFIG");
	mappings.set("first,mapping\n\nsecond,mapping\n");
	ProjectSettings *settings = new_object<ProjectSettings>();
	{
		OS_Server os;
		EXPECT_EQ(Input::get_singleton(), nullptr);
		ASSERT_EQ(os.initialize(DisplayMode(), 0, 0), OK);
		InputDefault *input = Object::cast_to<InputDefault>(Input::get_singleton());
		ASSERT_NE(input, nullptr);
		EXPECT_EQ(input->get_joy_mapping_count(), 2);

		// The main loop the platform keeps is the one input events go to, until deleted.
		int deleted = 0;
		MainLoop *main_loop = new_object<CountingMainLoop>(&deleted);
		os.set_main_loop(main_loop);
		EXPECT_EQ(input->get_main_loop(), main_loop);
		os.delete_main_loop();
		EXPECT_EQ(input->get_main_loop(), nullptr);

		// The audio settings are defined, each needing a restart to change.
		const struct {
			const char *name;
			Variant value;
		} audio[] = {
			{ "audio/enable_audio_input", false },
			{ "audio/mix_rate", 44100 },
			{ "audio/output_latency", 15 },
			{ "audio/output_latency.web", 50 },
		};
		for (const auto &row : audio) {
			EXPECT_TRUE(settings->has_setting(row.name)) << row.name;
			EXPECT_EQ(settings->get_setting(row.name), row.value) << row.name;
		}

		os.finalize();
		EXPECT_EQ(Input::get_singleton(), nullptr);
	}
	free_object(settings);
}

TEST(OS_Server, DeletingTheMainLoopTwiceDeletesOnce) {
	OS_Server os;
	int deleted = 0;
	os.set_main_loop(new_object<CountingMainLoop>(&deleted));
	os.delete_main_loop();
	EXPECT_EQ(deleted, 1);
	EXPECT_EQ(os.get_main_loop(), nullptr);
	os.delete_main_loop();
	EXPECT_EQ(deleted, 1);
}

TEST(OS_Server, ADestroyedPlatformLeaksNothing) {
	// A run that ends before cleanup still gives back what initialize built.
	OS_Server *os = new_object<OS_Server>();
	int deleted = 0;
	os->initialize(DisplayMode(), 0, 0);
	os->set_main_loop(new_object<CountingMainLoop>(&deleted));
	free_object(os);
	EXPECT_EQ(deleted, 1);
	EXPECT_EQ(VisualServer::get_singleton(), nullptr);
}

TEST(OS_Server, CrashHandlerSwitch) {
	OS_Server os;
	EXPECT_FALSE(os.is_crash_handler_suppressed());
	os.suppress_crash_handler();
	EXPECT_TRUE(os.is_crash_handler_suppressed());
	os.suppress_crash_handler();
	EXPECT_TRUE(os.is_crash_handler_suppressed());
}

TEST(OS_Server, XdgBaseDirectories) {
	OS_Server os;
	EnvGuard home("HOME");
	EnvGuard data("XDG_DATA_HOME");
	EnvGuard config("XDG_CONFIG_HOME");
	EnvGuard cache("XDG_CACHE_HOME");

	home.set("/home/u");
	data.unset();
	config.unset();
	cache.unset();
	EXPECT_EQ(os.get_data_base_dir(), "/home/u/.local/share");
	EXPECT_EQ(os.get_config_base_dir(), "/home/u/.config");
	EXPECT_EQ(os.get_cache_base_dir(), "/home/u/.cache");

	data.set("/data");
	config.set("/config");
	cache.set("/cache");
	EXPECT_EQ(os.get_data_base_dir(), "/data");
	EXPECT_EQ(os.get_config_base_dir(), "/config");
	EXPECT_EQ(os.get_cache_base_dir(), "/cache");

	// A variable that is empty or holds a relative path is ignored as if unset: an empty
	// XDG_DATA_HOME would put user data under the working directory.
	for (const char *ignored : { "", "relative/dir", "./data", "~/data" }) {
		data.set(ignored);
		config.set(ignored);
		cache.set(ignored);
		EXPECT_EQ(os.get_data_base_dir(), "/home/u/.local/share") << "\"" << ignored << "\"";
		EXPECT_EQ(os.get_config_base_dir(), "/home/u/.config") << "\"" << ignored << "\"";
		EXPECT_EQ(os.get_cache_base_dir(), "/home/u/.cache") << "\"" << ignored << "\"";
	}
	config.set("/config");

	// Without HOME the data and cache directories fall back to the config directory.
	home.unset();
	data.unset();
	cache.unset();
	EXPECT_EQ(os.get_data_base_dir(), "/config");
	EXPECT_EQ(os.get_cache_base_dir(), "/config");
	config.unset();
	EXPECT_EQ(os.get_config_base_dir(), ".");
	EXPECT_EQ(os.get_data_base_dir(), ".");
	EXPECT_EQ(os.get_cache_base_dir(), ".");
}

namespace {

// A folder holding a stand-in xdg-user-dir that echoes its argument padded with blanks,
// put in front of PATH for the guard's lifetime.
class FakeXdgUserDir {
	std::string dir;
	EnvGuard path_guard;

public:
	explicit FakeXdgUserDir(bool p_with_tool) :
			path_guard("PATH") {
		char templ[] = "/tmp/zarvo_xdg_XXXXXX";
		dir = mkdtemp(templ);
		if (p_with_tool) {
			std::string tool = dir + "/xdg-user-dir";
			FILE *f = fopen(tool.c_str(), "w");
			fputs("#!/bin/sh\nprintf '  /home/u/[%s] \\n\\n' \"$1\"\necho noise >&2\n", f);
			fclose(f);
			chmod(tool.c_str(), 0755);
		}
		// Only this folder: a tool installed on the machine must not answer instead.
		path_guard.set(dir.c_str());
	}
	~FakeXdgUserDir() {
		unlink((dir + "/xdg-user-dir").c_str());
		rmdir(dir.c_str());
	}
};

} // namespace

TEST(OS_Server, SystemDirectoriesFromTheXdgTool) {
	OS_Server os;
	FakeXdgUserDir tool(true);
	struct Case {
		int kind;
		const char *answer;
	} cases[] = {
		{ OS::SYSTEM_DIR_DESKTOP, "/home/u/[DESKTOP]" },
		{ OS::SYSTEM_DIR_DCIM, "/home/u/[PICTURES]" },
		{ OS::SYSTEM_DIR_DOCUMENTS, "/home/u/[DOCUMENTS]" },
		{ OS::SYSTEM_DIR_DOWNLOADS, "/home/u/[DOWNLOAD]" },
		{ OS::SYSTEM_DIR_MOVIES, "/home/u/[VIDEOS]" },
		{ OS::SYSTEM_DIR_MUSIC, "/home/u/[MUSIC]" },
		{ OS::SYSTEM_DIR_PICTURES, "/home/u/[PICTURES]" },
		{ OS::SYSTEM_DIR_RINGTONES, "/home/u/[MUSIC]" },
		{ 9, "/home/u/[]" }, // an unknown kind asks with an empty name
	};
	for (const Case &c : cases) {
		// Blanks around the answer are stripped; the tool's error output is discarded.
		EXPECT_EQ(os.get_system_dir(OS::SystemDir(c.kind)), c.answer) << c.kind;
	}
}

TEST(OS_Server, SystemDirectoryWithoutTheTool) {
	OS_Server os;
	FakeXdgUserDir no_tool(false);
	// The program cannot be found: its (empty) output is the answer.
	EXPECT_EQ(os.get_system_dir(OS::SYSTEM_DIR_DESKTOP), "");
}
