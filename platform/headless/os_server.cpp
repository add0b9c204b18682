#include "platform/headless/os_server.h"

#include <cstdio>
#include <unistd.h>

#include "core/bind/core_bind.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/dummy/texture_loader_dummy.h"
#include "main/input_default.h"
#include "main/main.h"
#include "platform/headless/power_x11.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/visual/visual_server_raster.h"

Error OS_Server::initialize(const DisplayMode &p_desired, int p_video_driver, int p_audio_driver) {
	(void)p_audio_driver; // This system has one audio driver; no other is tried.

	args = get_cmdline_args();
	main_loop = nullptr;
	video_driver_index = p_video_driver;
	video_mode = p_desired;

	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();

	// Changing any of them takes a restart: the driver reads them once, here.
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		settings->define_setting_default("audio/enable_audio_input", false, true);
		settings->define_setting_default("audio/mix_rate", 44100, true);
		settings->define_setting_default("audio/output_latency", 15, true);
		settings->define_setting_default("audio/output_latency.web", 50, true);
	}
	AudioDriverDummy *audio_driver = AudioDriverDummy::get_instance();
	if (audio_driver->init() == OK) {
		audio_driver->set_singleton();
	}

	// The input singleton, with the joypad mappings the environment gives.
	input = new_object<InputDefault>();

	power_reader = new_object<PowerX11>();

	// Image files load as blank textures; loaders registered before it come first.
	texture_loader.create_new();
	ResourceLoader::add_resource_format_loader(texture_loader);

	return OK;
}

void OS_Server::set_main_loop(MainLoop *p_main_loop) {
	main_loop = p_main_loop;
	if (input) {
		input->set_main_loop(p_main_loop);
	}
}

void OS_Server::delete_main_loop() {
	if (main_loop) {
		free_object(main_loop);
	}
	main_loop = nullptr;
	// Input events must not reach a deleted main loop.
	if (input) {
		input->set_main_loop(nullptr);
	}
}

void OS_Server::finalize() {
	delete_main_loop();

	if (visual_server) {
		visual_server->finish();
		free_object(visual_server);
		visual_server = nullptr;
	}

	if (input) {
		free_object(input);
		input = nullptr;
	}

	if (power_reader) {
		free_object(power_reader);
		power_reader = nullptr;
	}

	if (texture_loader.is_valid()) {
		ResourceLoader::remove_resource_format_loader(texture_loader);
		texture_loader.unref();
	}

	// The audio server's teardown ends the driver's thread; when no server ever ran (a
	// setup that stopped early), it ends here, before the process's own teardown.
	AudioDriverDummy::get_instance()->finish();
	args.clear();
}

bool OS_Server::check_platform_feature(const String &p_feature) {
	return p_feature == "pc";
}

Point2 OS_Server::get_pointer_position() const {
	return Point2();
}

int OS_Server::get_pointer_button_mask() const {
	return 0;
}

void OS_Server::set_window_title(const String &p_title) {
	(void)p_title;
}

void OS_Server::set_display_mode(const DisplayMode &p_mode, int p_screen) {
	(void)p_mode;
	(void)p_screen;
}

DisplayMode OS_Server::get_display_mode(int p_screen) const {
	(void)p_screen;
	return video_mode;
}

void OS_Server::list_fullscreen_modes(List<DisplayMode> *p_list, int p_screen) const {
	(void)p_list;
	(void)p_screen;
}

int OS_Server::get_video_driver_count() const {
	return 1;
}

const char *OS_Server::get_video_driver_name(int p_driver) const {
	(void)p_driver;
	return "Dummy";
}

int OS_Server::get_current_video_driver() const {
	return video_driver_index;
}

int OS_Server::get_audio_driver_count() const {
	return 1;
}

const char *OS_Server::get_audio_driver_name(int p_driver) const {
	(void)p_driver;
	return "Dummy";
}

Size2 OS_Server::get_window_size() const {
	return Size2(float(video_mode.width), float(video_mode.height));
}

String OS_Server::get_name() const {
	return "Server";
}

MainLoop *OS_Server::get_main_loop() const {
	return main_loop;
}

bool OS_Server::can_draw() const {
	return false; // So the frame loop never draws.
}

void OS_Server::suppress_crash_handler() {
	if (crash_handler_disabled) {
		return;
	}
	// No signal handler of this platform is touched: there is no crash handler to remove.
	crash_handler_disabled = true;
}

bool OS_Server::is_crash_handler_suppressed() const {
	return crash_handler_disabled;
}

// An XDG variable names a base directory only when it holds an absolute path: an empty or
// relative value is ignored as if unset, so that user data never lands in whatever the
// working directory happens to be (the project folder, when run from there).
static bool xdg_base_dir(const OS_Server *p_os, const char *p_var, String &r_dir) {
	if (!p_os->has_environment(p_var)) {
		return false;
	}
	const String value = p_os->get_environment(p_var);
	if (!value.begins_with("/")) {
		return false;
	}
	r_dir = value;
	return true;
}

String OS_Server::get_config_base_dir() const {
	String dir;
	if (xdg_base_dir(this, "XDG_CONFIG_HOME", dir)) {
		return dir;
	}
	if (has_environment("HOME")) {
		return get_environment("HOME").plus_file(".config");
	}
	return ".";
}

String OS_Server::get_data_base_dir() const {
	String dir;
	if (xdg_base_dir(this, "XDG_DATA_HOME", dir)) {
		return dir;
	}
	if (has_environment("HOME")) {
		return get_environment("HOME").plus_file(".local/share");
	}
	return get_config_base_dir();
}

String OS_Server::get_cache_base_dir() const {
	String dir;
	if (xdg_base_dir(this, "XDG_CACHE_HOME", dir)) {
		return dir;
	}
	if (has_environment("HOME")) {
		return get_environment("HOME").plus_file(".cache");
	}
	return get_config_base_dir();
}

String OS_Server::get_system_dir(SystemDir p_dir) const {
	String xdgparam;
	switch (p_dir) {
		case SYSTEM_DIR_DESKTOP:
			xdgparam = "DESKTOP";
			break;
		case SYSTEM_DIR_DCIM:
			xdgparam = "PICTURES";
			break;
		case SYSTEM_DIR_DOCUMENTS:
			xdgparam = "DOCUMENTS";
			break;
		case SYSTEM_DIR_DOWNLOADS:
			xdgparam = "DOWNLOAD";
			break;
		case SYSTEM_DIR_MOVIES:
			xdgparam = "VIDEOS";
			break;
		case SYSTEM_DIR_MUSIC:
			xdgparam = "MUSIC";
			break;
		case SYSTEM_DIR_PICTURES:
			xdgparam = "PICTURES";
			break;
		case SYSTEM_DIR_RINGTONES:
			xdgparam = "MUSIC";
			break;
	}

	String pipe;
	List<String> arg;
	arg.push_back(xdgparam);
	// execute is not const: it may run on a platform object whose state it changes.
	Error err = const_cast<OS_Server *>(this)->execute("xdg-user-dir", arg, true, nullptr, &pipe);
	if (err != OK) {
		return ".";
	}
	return pipe.strip_edges();
}

void OS_Server::move_window_to_foreground() {
}

void OS_Server::run() {
	force_quit = false;
	if (!main_loop) {
		return;
	}
	main_loop->init();
	while (!force_quit) {
		if (Main::iteration()) {
			break;
		}
	}
	// A script thread nobody stopped would go on running script code in the objects the
	// finish frees and in the engine the cleanup takes down. It is given a moment to end;
	// if one runs on (or waits for ever), the process ends here with the game's exit code
	// and its output written, instead of freeing the engine under it.
	const uint32_t running = _Thread::wait_for_running_threads(SCRIPT_THREADS_GRACE_MSEC);
	if (running > 0) {
		WARN_PRINT(String::from_int64(running) + " script thread(s) still running at quit: the game ends without freeing "
				"what they use. Stop them and call wait_to_finish() before quitting.");
		fflush(nullptr);
		_exit(get_exit_code());
	}
	main_loop->finish();
}

OS::PowerState OS_Server::get_power_state() {
	if (!power_reader) {
		return POWERSTATE_UNKNOWN; // Before initialize or after finalize.
	}
	return power_reader->get_power_state();
}

int OS_Server::get_power_seconds_left() {
	if (!power_reader) {
		return -1;
	}
	return power_reader->get_power_seconds_left();
}

int OS_Server::get_power_percent_left() {
	if (!power_reader) {
		return -1;
	}
	return power_reader->get_power_percent_left();
}

OS_Server::OS_Server() {
}

OS_Server::~OS_Server() {
	// Normally finalize has run; a run that stopped early must not leak what it built.
	finalize();
}
