/*
 * Builds the engine's singletons, servers and main loop, runs them frame by frame and takes them
 * down again. The calls go in a fixed order: setup, then setup2 (from setup itself or from the
 * caller), start, iteration until it returns true, and cleanup. What they share is the file-level
 * state below, with _start_success as the gate that setup2 opens, start and cleanup test, and
 * teardown closes. Command line values land in SetupOptions and MainSwitches first, and project
 * settings then fill what the command line left open. Failures in either setup phase take down
 * what was built so far, which is why the freeing code accepts null pointers.
 */
#include "main/main.h"

#include <cstdio>
#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/error_macros.h"
#include "core/io/logger.h"
#include "core/message_queue.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/crypto/crypto.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/rid.h"
#include "core/script_language.h"
#include "core/input_map.h"
#include "core/os/input.h"
#include "core/translation.h"
#include "drivers/register_driver_types.h"
#include "drivers/unix/user_data_dir_unix.h"
#include "main/command_line.h"
#include "main/input_default.h"
#include "main/main_timer_sync.h"
#include "main/performance.h"
#include "modules/register_module_types.h"
#include "scene/debugger/script_debugger_local.h"
#include "scene/debugger/script_debugger_remote.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "servers/arvr_server.h"
#include "servers/audio_server.h"
#include "servers/camera_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/register_server_types.h"
#include "servers/visual_server.h"

// ---- Process-wide state: created by setup, read by the frame loop, freed by cleanup ----

static MainSwitches switches;
// True from the end of a successful setup2 until teardown. It keeps start and cleanup from running
// over a half-built process.
static bool _start_success = false;

// The life cycle's reports name this file the same in every build.
static const char *const MAIN_FILE = "main/main";

// Frees what the life cycle owns and forgets it, so the failure path and cleanup can
// both run over whatever setup got to.
template <class T>
static void free_owned(T *&r_object) {
	// Null means that setup did not get this far, or that the object is already gone. Clearing the
	// pointer after the free makes a second call harmless.
	if (r_object) {
		free_object(r_object);
		r_object = nullptr;
	}
}

static Engine *engine = nullptr;
static ProjectSettings *globals = nullptr;
static InputMap *input_map = nullptr;
static TranslationServer *translation_server = nullptr;
static Performance *performance = nullptr;
static PackRegistry *packed_data = nullptr;
static MessageQueue *message_queue = nullptr;
static AudioServer *audio_server = nullptr;
static ARVRServer *arvr_server = nullptr;
static CameraServer *camera_server = nullptr;
static PhysicsServer *physics_server = nullptr;
static Physics2DServer *physics_2d_server = nullptr;

// Turns the uneven clock readings of successive frames into a frame time and a number of physics
// steps; start gives it its first reading and iteration feeds it after that.
static FrameTimeSync main_timer_sync;

// Both hooks may stay null, and the calls are then skipped. The register hook has to be set before
// setup2 runs to have an effect.
static Main::PlatformTypesFunc register_platform_types = nullptr;
static Main::PlatformTypesFunc unregister_platform_types = nullptr;

// The window description handed to the platform; the headless platform answers every
// window question from it.
static DisplayMode video_mode;
// Positions in the platform's driver lists, or -1 until phase one has matched the chosen names.
// setup2 hands them to the platform's initialize.
static int video_driver_idx = -1;
static int audio_driver_idx = -1;

// Frame statistics of the frame loop.
static uint64_t last_frame_ticks_usec = 0;
// Time and frames gathered since the last frame rate report. The report is made once the time
// passes one second; the frame count then restarts at zero, while the time keeps its remainder.
static uint32_t fps_window_usec = 0;
static uint32_t fps_window_frames = 0;
// The longest idle part and the longest single physics step within the current report window, in
// microseconds. Both go to Performance as seconds and are then reset.
static uint64_t idle_time_max_usec = 0;
static uint64_t physics_time_max_usec = 0;
// The print-FPS setting as last read, and the settings' change count it was read at: the
// lookup by name is made again only after the settings change.
static bool print_fps_setting = false;
// The largest value stands for "not read yet", so the first report looks the setting up.
static uint64_t print_fps_read_at = ~uint64_t(0);

// Caps the catch-up work of one frame; iteration drops the time of the steps beyond it.
static const int MAX_PHYSICS_STEPS_PER_FRAME = 8;

// Used when the address on the command line has no port of its own, as is the next one for the
// debugger.
static const int DEFAULT_REMOTE_FS_PORT = 6010;
static const int DEFAULT_REMOTE_DEBUG_PORT = 6007;

// ---- Settings helpers ----

static Variant define(const String &p_name, const Variant &p_default, bool p_restart_if_changed = false) {
	// Declares the setting with its default and hands back the value in force, so a call both
	// registers a key and reads it. It needs the ProjectSettings singleton, which phase one
	// creates before its first define.
	return ProjectSettings::get_singleton()->define_setting_default(p_name, p_default, p_restart_if_changed);
}

static Variant define_hinted(const String &p_name, const Variant &p_default, PropertyHint p_hint, const String &p_hint_text,
		bool p_restart_if_changed = false) {
	// The default's own type becomes the property's type in the hint, so a setting meant to hold
	// fractions needs a default such as 0.5 and not 0.
	Variant value = define(p_name, p_default, p_restart_if_changed);
	ProjectSettings::get_singleton()->set_custom_property_info(p_name,
			PropertyInfo(p_default.get_type(), p_name, p_hint, p_hint_text, PROPERTY_USAGE_DEFAULT));
	return value;
}

// Reads without declaring a default, so it is meant for keys that were defined earlier or whose
// absence the caller can bear.
static Variant setting(const String &p_name) {
	return ProjectSettings::get_singleton()->get_setting(p_name);
}

// The built-in splash and application icon. This runtime shows neither, so a blank
// picture of the right size and format stands in for the artwork.
static const int BOOT_SPLASH_WIDTH = 800;
static const int BOOT_SPLASH_HEIGHT = 600;
static const int APP_ICON_SIZE = 128;

static Ref<Image> built_in_image(int p_width, int p_height) {
	Ref<Image> image;
	image.create_new();
	image->create(p_width, p_height, false, Image::FORMAT_RGBA8);
	// If no pixels could be made, the caller gets a null reference and not an image of size zero.
	if (image->is_empty()) {
		image.unref();
	}
	return image;
}

// ---- Phase one ----

// The file server "res://" is read from, when the command line names one, and the
// back end "res://" had before it.
static NetworkFileClient *remote_fs_client = nullptr;
// Filled only after a successful connection, and meaningful only while remote_fs_client is set.
static FileAccess::CreateFunc local_resource_access = nullptr;

// Connects "res://" to a file server. The protocol sends the password in clear and trusts
// the server: it is meant for trusted networks only.
static Error connect_remote_filesystem(const SetupOptions &p_options) {
	String host = p_options.remote_fs_address;
	int port = DEFAULT_REMOTE_FS_PORT;
	// For "myhost:7000" the port is the second field, 7000, and the host the first. The port has
	// to be taken first, because the line after it cuts the port off the text.
	if (host.find(":") != -1) {
		port = host.field_at(":", 1).to_int();
		host = host.field_at(":", 0);
	}
	remote_fs_client = new_object<NetworkFileClient>();
	// The password never appears in any output.
	if (remote_fs_client->connect(host, port, p_options.remote_fs_password) != OK) {
		OS::get_singleton()->printerr("Could not connect to remotefs: %s:%i.\n", host.utf8().get_data(), port);
		free_owned(remote_fs_client);
		return ERR_CANT_CONNECT;
	}
	// The local back end has to be saved before the next line replaces it;
	// disconnect_remote_filesystem puts it back.
	local_resource_access = FileAccess::get_create_func(FileAccess::ACCESS_RESOURCES);
	FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, FileAccessNetwork::create);
	return OK;
}

static void disconnect_remote_filesystem() {
	if (!remote_fs_client) {
		return;
	}
	// Project files go back to the local back end before the client is freed, so that no file is
	// opened through a client that is gone.
	FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, local_resource_access);
	local_resource_access = nullptr;
	free_owned(remote_fs_client);
}

// Null when no debugger was asked for or none could be connected. The frame loop and teardown test
// it before use.
static ScriptDebugger *script_debugger = nullptr;

// The visual server's textures, for the remote debugger's video memory listing.
static void list_texture_usage(List<ScriptDebuggerRemote::ResourceUsage> *r_usage) {
	VisualServer *vs = VisualServer::get_singleton();
	// Without a visual server the listing stays empty.
	if (!vs) {
		return;
	}
	List<VisualServer::TextureInfo> textures;
	vs->texture_debug_usage(&textures);
	for (const List<VisualServer::TextureInfo>::Element *e = textures.front(); e; e = e->next()) {
		const VisualServer::TextureInfo &info = e->get();
		ScriptDebuggerRemote::ResourceUsage usage;
		usage.path = info.path;
		usage.vram = info.bytes;
		usage.id = info.texture.get_id();
		usage.type = "Texture";
		String shape = String::num(info.width) + "x" + String::num(info.height);
		// Depth is part of the shape only when there is one: a texture of 256 by 128 reads
		// "256x128" and one with depth 4 reads "256x128x4", each followed by the format's name.
		if (info.depth != 0) {
			shape += "x" + String::num(info.depth);
		}
		usage.format = shape + " " + Image::get_format_name(info.format);
		r_usage->push_back(usage);
	}
}

// The remote debugger, connected to the one address the command line gave; null when
// the address is unusable or nobody listens there.
static ScriptDebuggerRemote *connect_remote_debugger(const SetupOptions &p_options) {
	String host = p_options.debugger_address;
	int port = DEFAULT_REMOTE_DEBUG_PORT;
	const int sep = host.rfind(":");
	if (sep != -1) {
		const String port_text = host.substr(sep + 1, host.length() - sep - 1);
		// Read wide, so a port of 70000 is refused rather than wrapped to 4464.
		const int64_t wide = port_text.to_int64();
		// Zero marks a port that cannot be used: 65535 is kept, while 65536 and -1 both become 0
		// and are refused below.
		port = wide < 1 || wide > 65535 ? 0 : int(wide);
		host = host.substr(0, sep);
		if (port == 0) {
			ERR_PRINT("Remote Debugger: Port out of range (1 to 65535): \"" + port_text + "\". Running without a debugger.");
			return nullptr;
		}
	}
	// The tool may change anything in the game: say so when it is not on this machine.
	const bool loopback = host == "localhost" || host == "::1" || host.begins_with("127.");
	// The debugger still connects to another machine; this is a warning and not a refusal.
	if (!loopback) {
		WARN_PRINT("Remote Debugger: \"" + host + "\" is not this machine; the debugging tool there controls the game.");
	}

	ScriptDebuggerRemote *remote = new_object<ScriptDebuggerRemote>();
	const Error err = remote->connect_to_host(host, uint16_t(port));
	remote->set_skip_breakpoints(p_options.skip_breakpoints);
	// A debugger that did not connect is freed here and the game runs on without one. Its caller
	// sees the null and skips the breakpoints.
	if (err != OK) {
		free_object(remote);
		return nullptr;
	}
	remote->set_focus_steal_pid(switches.focus_steal_pid);
	return remote;
}

// Starts the script debugger the command line asked for and gives it the command line's
// breakpoints.
static void start_script_debugger(const SetupOptions &p_options) {
	// Installed whatever the mode. The function finds the visual server when it is called, so it
	// can be set here although the server does not exist until phase two.
	ScriptDebuggerRemote::resource_usage_func = list_texture_usage;
	if (p_options.debugger_mode == "remote") {
		script_debugger = connect_remote_debugger(p_options);
	} else if (p_options.debugger_mode == "local") {
		script_debugger = new_object<ScriptDebuggerLocal>();
		OS::get_singleton()->setup_debug_interrupt();
	}
	if (!script_debugger) {
		// Breakpoints go to a debugger only; without one the list is ignored.
		return;
	}
	for (int i = 0; i < p_options.breakpoint_specs.size(); i++) {
		const String &spec = p_options.breakpoint_specs[i];
		const int sp = spec.rfind(":");
		if (sp == -1) {
			// A breakpoint without a colon names no line. It is reported and left out, and the
			// remaining ones are still set.
			report_error("setup", MAIN_FILE, 928, "Condition \"sp == -1\" is true. Continuing.");
			continue;
		}
		script_debugger->insert_breakpoint(spec.substr(sp + 1, spec.length() - sp - 1).to_int(), spec.substr(0, sp));
	}
}

static void stop_script_debugger() {
	if (!script_debugger) {
		return;
	}
	// Profiling is ended while the debugger still exists, as it may have final results to give.
	if (switches.profiling_enabled) {
		script_debugger->profiling_end();
	}
	free_object(script_debugger);
	script_debugger = nullptr;
}

static void install_file_logger() {
	if (!FileAccess::get_create_func(FileAccess::ACCESS_USERDATA) || !bool(setting("logging/file_logging/enable_file_logging"))) {
		return;
	}
	String log_path = setting("logging/file_logging/log_path");
	int max_files = setting("logging/file_logging/max_log_files");
	OS::get_singleton()->add_logger(new_object<RotatedFileLogger>(log_path, max_files));
}

// Defines the window, driver, timing and power settings and passes their values on to the
// platform, the engine and video_mode. Where the command line can choose the same thing, an empty
// name, a -1 or a zero means that it did not, and only then does the project's value count. It has
// to run after the project is loaded and before setup2, which uses video_mode and the two driver
// indices.
static void define_display_and_timing_settings(SetupOptions *p_options) {
	OS *os = OS::get_singleton();

	String driver_setting = define_hinted("rendering/quality/driver/driver_name", "GLES3", PROPERTY_HINT_ENUM, "GLES2,GLES3");
	if (p_options->video_driver_name == "") {
		p_options->video_driver_name = driver_setting;
	}
	define("rendering/quality/driver/fallback_to_gles2", false);
	define("rendering/2d/options/use_nvidia_rect_flicker_workaround", false);

	video_mode = DisplayMode();
	video_mode.width = define_hinted("display/window/size/width", 1024, PROPERTY_HINT_RANGE, "0,7680,or_greater");
	video_mode.height = define_hinted("display/window/size/height", 600, PROPERTY_HINT_RANGE, "0,4320,or_greater");
	video_mode.resizable = define("display/window/size/resizable", true);
	video_mode.borderless_window = define("display/window/size/borderless", false);
	video_mode.fullscreen = define("display/window/size/fullscreen", false);
	video_mode.always_on_top = define("display/window/size/always_on_top", false);
	define_hinted("display/window/size/test_width", 0, PROPERTY_HINT_RANGE, "0,7680,or_greater");
	define_hinted("display/window/size/test_height", 0, PROPERTY_HINT_RANGE, "0,4320,or_greater");
	// The test size replaces the window size for this run, each side on its own: with 1024 by 600
	// and a test width of 640 alone, the window is 640 by 600. Zero means no override.
	if (globals->has_setting("display/window/size/test_width") && globals->has_setting("display/window/size/test_height")) {
		int test_width = setting("display/window/size/test_width");
		if (test_width > 0) {
			video_mode.width = test_width;
		}
		int test_height = setting("display/window/size/test_height");
		if (test_height > 0) {
			video_mode.height = test_height;
		}
	}

	define("display/window/dpi/allow_hidpi", false); // No screen: nothing to scale.
	video_mode.use_vsync = define("display/window/vsync/use_vsync", true, true);
	os->set_use_vsync(video_mode.use_vsync);
	video_mode.vsync_via_compositor = define("display/window/vsync/vsync_via_compositor", false);
	os->set_vsync_via_compositor(video_mode.vsync_via_compositor);

	// The platform's first tablet driver serves as the default, or an empty name where the
	// platform has none.
	if (p_options->tablet_driver_name == "") {
		String first = os->get_tablet_driver_count() > 0 ? os->get_tablet_driver_name(0) : String();
		p_options->tablet_driver_name = define("display/window/tablet_driver", first, true);
	}
	// The name is passed on only when the platform lists it. An unknown name leaves the platform's
	// current driver as it is.
	for (int i = 0; i < os->get_tablet_driver_count(); i++) {
		if (p_options->tablet_driver_name == os->get_tablet_driver_name(i)) {
			os->set_current_tablet_driver(os->get_tablet_driver_name(i));
			break;
		}
	}
	// Reached when the project stores an empty name: the first driver is taken after all.
	if (p_options->tablet_driver_name == "" && os->get_tablet_driver_count() > 0) {
		os->set_current_tablet_driver(os->get_tablet_driver_name(0));
	}

	define("display/window/per_pixel_transparency/allowed", false);
	video_mode.layered = define("display/window/per_pixel_transparency/enabled", false);

	define("rendering/quality/intended_usage/framebuffer_allocation", 2);
	define("rendering/quality/intended_usage/framebuffer_allocation.mobile", 3);

	// Projects saved before the key was renamed keep their choice.
	if (!globals->has_setting("rendering/2d/snapping/use_gpu_pixel_snap") && globals->has_setting("rendering/quality/2d/use_pixel_snap")) {
		// Has to come before the define below, or the engine would get the new key's default and
		// the old choice would be lost.
		globals->set_setting("rendering/2d/snapping/use_gpu_pixel_snap", setting("rendering/quality/2d/use_pixel_snap"));
	}
	engine->set_gpu_pixel_snap(define("rendering/2d/snapping/use_gpu_pixel_snap", false));

	os->set_keep_screen_on(define("display/window/energy_saving/keep_screen_on", true));

	// -1 means that the command line named no mode, so the project decides.
	if (p_options->render_thread_mode == -1) {
		p_options->render_thread_mode = define("rendering/threads/thread_model", OS::RENDER_THREAD_SAFE);
	}
	// A value outside 0 to 2 is ignored, and the platform keeps the mode it has.
	if (p_options->render_thread_mode >= 0 && p_options->render_thread_mode <= 2) {
		os->set_render_thread_mode(p_options->render_thread_mode);
	}

	if (p_options->audio_driver_name == "") {
		p_options->audio_driver_name = define("audio/driver", String::utf8(os->get_audio_driver_name(0)), true);
	}

	String orientation = define("display/window/handheld/orientation", "landscape");
	// The position in this table is the number the platform receives, so the order must not
	// change: "portrait" is 1 and "sensor_portrait" is 5.
	static const char *const orientations[] = { "landscape", "portrait", "reverse_landscape", "reverse_portrait",
		"sensor_landscape", "sensor_portrait", "sensor" };
	// Text that matches no entry leaves 0, which is landscape. The loop's bound of 7 has to follow
	// the table's length.
	int orientation_index = 0;
	for (int i = 0; i < 7; i++) {
		if (orientation == orientations[i]) {
			orientation_index = i;
			break;
		}
	}
	os->set_screen_orientation(orientation_index);

	int ips = define_hinted("physics/common/physics_fps", 60, PROPERTY_HINT_RANGE, "1,120,1,or_greater");
	// The frame loop divides by the rate: a project that sets 0 or less runs at 1.
	engine->set_iterations_per_second(MAX(ips, 1));
	engine->set_physics_jitter_fix(define("physics/common/physics_jitter_fix", 0.5));
	engine->set_target_fps(define_hinted("debug/settings/fps/force_fps", 0, PROPERTY_HINT_RANGE, "0,120,1,or_greater"));
	define("physics/common/enable_pause_aware_picking", false);
	define("debug/settings/stdout/print_fps", false);
	bool verbose = define("debug/settings/stdout/verbose_stdout", false);
	// The project can turn verbose output on but not off: if it is already on, the setting is
	// ignored.
	if (!os->is_stdout_verbose()) {
		os->set_stdout_verbose(verbose);
	}
	// Zero means that the command line gave no delay. The result is stored back in the switches,
	// from where phase one hands it to the engine.
	if (switches.frame_delay_ms == 0) {
		// A negative delay from the project would become an endless sleep per frame.
		switches.frame_delay_ms = MAX(int(define_hinted("application/run/frame_delay_msec", 0, PROPERTY_HINT_RANGE, "0,100,1,or_greater")), 0);
	}
	os->set_low_processor_usage_mode(define("application/run/low_processor_mode", false));
	os->set_low_processor_usage_mode_sleep_usec(
			define_hinted("application/run/low_processor_mode_sleep_usec", 6900, PROPERTY_HINT_RANGE, "0,33200,1,or_greater"));
	define("display/window/ios/hide_home_indicator", true);
	define("input_devices/pointing/ios/touch_delay", 0.15);

	// A name that no driver bears selects the first driver without a report. The audio driver
	// below is chosen the same way.
	video_driver_idx = 0;
	for (int i = 0; i < os->get_video_driver_count(); i++) {
		if (p_options->video_driver_name == os->get_video_driver_name(i)) {
			video_driver_idx = i;
			break;
		}
	}
	audio_driver_idx = 0;
	for (int i = 0; i < os->get_audio_driver_count(); i++) {
		if (p_options->audio_driver_name == os->get_audio_driver_name(i)) {
			audio_driver_idx = i;
			break;
		}
	}
}

// Phase one up to the deferred-call queue. A failure returns at once; the caller's
// failure path takes down what was built.
static Error setup_phase_one(const char *p_execpath, int p_argc, char *p_argv[]) {
	// The steps depend on their order: the settings object before the first define, the command
	// line before the project it locates, and the project before the code that acts on its values.
	// Nothing is freed here on failure, since setup does that for all the error returns at once.
	RID_OwnerBase::init_rid();
	OS *os = OS::get_singleton();
	os->initialize_core();

	engine = new_object<Engine>();
	register_core_types();
	register_core_driver_types();

	// The define calls below go through this singleton, so none may move above it.
	globals = new_object<ProjectSettings>();
	input_map = new_object<InputMap>();

	define_hinted("network/limits/tcp/connect_timeout_seconds", 30, PROPERTY_HINT_RANGE, "1,1800,1");
	define_hinted("network/limits/packet_peer_stream/max_buffer_po2", 16, PROPERTY_HINT_RANGE, "0,64,1,or_greater", true);
	define_hinted("network/ssl/certificates", "", PROPERTY_HINT_FILE, "*.crt");

	translation_server = new_object<TranslationServer>();
	performance = new_object<Performance>();
	ClassDB::register_class<Performance>();
	// Makes the object reachable by name as an engine singleton; the pointer kept here is still
	// the one that frees it.
	engine->add_singleton(Engine::Singleton("Performance", performance));

	define("debug/settings/crash_handler/message",
			String("Please include this when reporting the bug on https://zarvo.example.org/issues"));

	List<String> args = CommandLine::convert_arguments(p_argc, p_argv);

	// Packs are asked in this order: the "ZVPC" reader the registry brings, then archives.
	packed_data = new_object<PackRegistry>();
	packed_data->add_pack_source(ZipArchive::get_or_create());

	SetupOptions options;
	// Starts from the defaults, so that switches from an earlier setup in the same process do not
	// carry over.
	switches = MainSwitches();

	// The scan fills both structures. After a failed scan, setup looks at switches.show_help to
	// see whether the usage text is wanted.
	if (CommandLine::scan(args, &options, &switches) != OK) {
		return ERR_INVALID_PARAMETER;
	}

	define_hinted("network/remote_fs/page_size", 65536, PROPERTY_HINT_RANGE, "1,65536,1,or_greater");
	define_hinted("network/remote_fs/page_read_ahead", 4, PROPERTY_HINT_RANGE, "0,8,1,or_greater");

	if (options.remote_fs_address != "") {
		if (connect_remote_filesystem(options) != OK) {
			return ERR_CANT_CONNECT;
		}
	}

	// The folder, the pack and the upward search all come from the command line. From here on,
	// values returned by define can be the project's own.
	if (globals->setup(options.project_dir, options.main_pack_path, options.search_upwards) != OK) {
		String message = "Error: Couldn't load project data at path \"" + options.project_dir +
				"\". Is the .pck file missing?\nIf you've renamed the executable, the associated .pck file should also be renamed to match the executable's name (without the extension).\n";
		os->print("%s", message.utf8().get_data());
		os->alert(message, "ALERT!");
		return ERR_FILE_NOT_FOUND;
	}

	// Made before the file logger is installed, because the default log path is in this folder.
	UserDataDirUnix::ensure_user_data_dir(os->get_user_data_dir());

	define_hinted("memory/limits/multithreaded_server/rid_pool_prealloc", 60, PROPERTY_HINT_RANGE, "0,500,1");
	define_hinted("network/limits/debugger_stdout/max_chars_per_second", 2048, PROPERTY_HINT_RANGE, "0, 4096, 1, or_greater");
	define_hinted("network/limits/debugger_stdout/max_messages_per_frame", 10, PROPERTY_HINT_RANGE, "0, 20, 1, or_greater");
	define_hinted("network/limits/debugger_stdout/max_errors_per_second", 100, PROPERTY_HINT_RANGE, "0, 200, 1, or_greater");
	define_hinted("network/limits/debugger_stdout/max_warnings_per_second", 100, PROPERTY_HINT_RANGE, "0, 200, 1, or_greater");

	// Waits for the project to be loaded and comes before the main scene is checked, so a debugger
	// is already there when that check fails.
	start_script_debugger(options);

	define("application/run/flush_stdout_on_print", false, true);
	define("application/run/flush_stdout_on_print.debug", true, true);
	define("logging/file_logging/enable_file_logging", false);
	define("logging/file_logging/enable_file_logging.pc", true);
	define("logging/file_logging/log_path", "user://logs/zarvo.log");
	define_hinted("logging/file_logging/max_log_files", 5, PROPERTY_HINT_RANGE, "0,20,1,or_greater");
	install_file_logger();

	// With arguments present, start works out what to run, so a missing main scene is an error
	// only when there are none.
	if (options.main_arguments.empty()) {
		String main_scene = define("application/run/main_scene", "");
		if (main_scene == "") {
			os->print("Error: Can't run project: no main scene defined.\n");
			return ERR_INVALID_PARAMETER;
		}
	}

	input_map->load_from_globals();

	// Either the command line or the project can silence normal output; the project cannot bring
	// it back once the command line has asked for quiet.
	if (bool(setting("application/run/disable_stdout"))) {
		options.quiet_output = true;
	}
	// Turns off error printing for the whole process, so errors from the steps below are silenced
	// too.
	if (bool(setting("application/run/disable_stderr"))) {
		print_errors_flag = false;
	}
	if (options.quiet_output) {
		print_lines_flag = false;
	}
	flush_on_print_flag = setting("application/run/flush_stdout_on_print");

	os->set_command_line(p_execpath, options.main_arguments);

	define_display_and_timing_settings(&options);
	// Has to follow the call above, which replaces a zero delay with the project's.
	engine->set_frame_delay(switches.frame_delay_ms);

	// The queue is made last, so it is still null whenever phase one fails. The limit is in
	// kilobytes and is read once here, which is why the setting asks for a restart.
	message_queue = new_object<MessageQueue>(int64_t(define_hinted("memory/limits/message_queue/max_size_kb",
			MessageQueue::DEFAULT_MAX_SIZE_KB, PROPERTY_HINT_RANGE, "1024,4096,1,or_greater", true)));
	return OK;
}

// The singletons phase one makes, freed last in the order the cleanup sequence gives.
static void free_setup_singletons() {
	disconnect_remote_filesystem();
	free_owned(packed_data);
	free_owned(performance);
	free_owned(input_map);
	free_owned(translation_server);
	free_owned(globals);
	free_owned(engine);
}

// Runs phase one and, if asked, phase two straight after it. Whatever went wrong in phase one, the
// caller gets ERR_INVALID_PARAMETER; the precise reason has been dealt with by then.
Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase) {
	if (setup_phase_one(p_execpath, p_argc, p_argv) == OK) {
		// An error from setup2 is returned as it is. setup2 has already called teardown in that
		// case, so the failure path below must not run over it again.
		return p_second_phase ? setup2() : OK;
	}

	OS *os = OS::get_singleton();
	// A request for help arrives here as a failed scan. The text is printed while the singletons
	// still exist.
	if (switches.show_help) {
		CommandLine::print_usage_text(p_execpath ? String::utf8(p_execpath) : String());
	}
	free_setup_singletons();
	unregister_core_driver_types();
	unregister_core_types();
	os->set_command_line(nullptr, List<String>());
	free_owned(message_queue);
	os->finalize_core();
	switches.locale_override = "";
	return ERR_INVALID_PARAMETER;
}

// ---- Physics ----

// Creates the server named by p_setting, or the manager's default one.
template <class M, class S>
static S *create_physics_server(const char *p_setting) {
	S *server = nullptr;
	String name = setting(p_setting);
	// A name the manager does not know is not tried. A known name whose server cannot be made
	// leaves null, and the default is then tried as well.
	if (M::find_server_id(name) != -1) {
		server = M::new_server(name);
	}
	if (!server) {
		// An unknown name falls back silently; the manager reports a missing default.
		server = M::new_default_server();
	}
	return server;
}

// Both servers or neither: the frame loop and cleanup drive them unconditionally.
Error Main::initialize_physics() {
	define("physics/3d/zarvo_physics/use_bvh", true);

	physics_server = create_physics_server<PhysicsServerManager, PhysicsServer>(PhysicsServerManager::setting_property_name);
	// Returning here leaves nothing half done: the pointer is null, and finalize_physics skips
	// null servers.
	if (!physics_server) {
		report_error("initialize_physics", MAIN_FILE, __LINE__, "Condition \"!physics_server\" is true.");
		return ERR_CANT_CREATE;
	}
	physics_server->init();

	physics_2d_server = create_physics_server<Physics2DServerManager, Physics2DServer>(Physics2DServerManager::setting_property_name);
	// The 3D server made above is not freed here. setup2 answers the error with teardown, whose
	// finalize_physics finishes and frees it.
	if (!physics_2d_server) {
		report_error("initialize_physics", MAIN_FILE, __LINE__, "Condition \"!physics_2d_server\" is true.");
		return ERR_CANT_CREATE;
	}
	physics_2d_server->init();
	return OK;
}

// Each server is finished before it is freed and its pointer cleared after, so the call suits a
// setup that made one server, both or none.
void Main::finalize_physics() {
	if (physics_server) {
		physics_server->finish();
		free_object(physics_server);
		physics_server = nullptr;
	}
	if (physics_2d_server) {
		physics_2d_server->finish();
		free_object(physics_2d_server);
		physics_2d_server = nullptr;
	}
}

// ---- Phase two ----

void Main::set_platform_type_hooks(PlatformTypesFunc p_register, PlatformTypesFunc p_unregister) {
	register_platform_types = p_register;
	unregister_platform_types = p_unregister;
}

// Picks the language and then loads the translations for it. The test locale goes before the
// system's, and a locale from the command line goes before both because it is set last. The choice
// has to be complete before the files are loaded, since the locale is part of the setting names.
static void apply_locale() {
	String locale_test = String(define("locale/test", "")).strip_edges();
	if (locale_test != "") {
		translation_server->set_locale(locale_test);
	} else {
		translation_server->set_locale(OS::get_singleton()->get_locale());
	}
	String fallback = define("locale/fallback", "en");
	translation_server->set_fallback_locale(fallback);
	if (switches.locale_override != "") {
		translation_server->set_locale(switches.locale_override);
	}

	String locale = translation_server->get_locale();
	// For "pt_BR" the lists read are "locale/translations", "locale/translations_pt" and
	// "locale/translations_pt_BR", from general to specific.
	translation_server->load_translations_from_setting("locale/translations");
	if (!locale.empty()) {
		translation_server->load_translations_from_setting("locale/translations_" + locale.substr(0, 2));
	}
	// A two-letter locale such as "en" was covered by the step above; without this test its list
	// would be loaded twice.
	if (locale.length() > 2) {
		translation_server->load_translations_from_setting("locale/translations_" + locale);
	}
	// The remaps are read after the locale is settled and before setup2 loads its first resource.
	ResourceLoader::load_translation_remap_table();
	ResourceLoader::load_path_remaps();
}

// Opens the platform's window and drivers, then builds the servers, registers the types and starts
// the script languages. Steps that need a resource, such as the cursor, come after the types are
// registered. It returns OK only with _start_success set; on either error return it has called
// teardown itself, so the caller must not clean up again.
Error Main::setup2() {
	OS *os = OS::get_singleton();
	output_line(CommandLine::banner_text());

	// Uses the window description and driver indices that phase one worked out, so it cannot run
	// before setup.
	Error err = os->initialize(video_mode, video_driver_idx, audio_driver_idx);
	if (err != OK) {
		// The platform reported why; what setup built must not outlive the process end.
		teardown();
		return err;
	}
	output_line(" ");

	audio_server = new_object<AudioServer>();
	audio_server->init();
	arvr_server = new_object<ARVRServer>();

	VisualServer *visual_server = VisualServer::get_singleton();
	// The visual server is tested here and below because a platform may provide none; the rest of
	// the setup goes on without it.
	if (visual_server) {
		visual_server->set_render_loop_enabled(!switches.render_loop_disabled);
	}

	// The platform's input object answers scripts under its own class.
	ClassDB::register_class<InputDefault>();
	register_core_singletons();
	register_server_types();

	Color clear_color = define("rendering/environment/default_clear_color", Color(0.3, 0.3, 0.3));
	if (visual_server) {
		visual_server->set_default_clear_color(clear_color);
	}

	const String boot_logo_path =
			String(define_hinted("application/boot_splash/image", "", PROPERTY_HINT_FILE, "*.png")).strip_edges();
	const bool boot_logo_scale = define("application/boot_splash/fullsize", true);
	const bool boot_logo_filter = define("application/boot_splash/use_filter", true);
	Ref<Image> boot_logo;
	if (boot_logo_path != "") {
		boot_logo.create_new();
		// A picture that fails to load is dropped, which sends the code below down the same branch
		// as a project without a splash.
		if (ImageLoader::load_image(boot_logo_path, boot_logo) != OK) {
			report_error("setup2", MAIN_FILE, 1337,
					"Non-existing or invalid boot splash at '" + boot_logo_path + "'. Loading default splash.");
			boot_logo.unref();
		}
	}
	Color boot_bg = define("application/boot_splash/bg_color", Color(0.14, 0.14, 0.14));
	if (boot_logo.is_valid()) {
		os->set_splash_tick_msec(os->get_ticks_msec());
		if (visual_server) {
			visual_server->set_boot_image(boot_logo, boot_bg, boot_logo_scale, boot_logo_filter);
		}
	} else if (visual_server) {
		// The blank splash is shown over the splash background, so the clear colour is borrowed
		// for it here.
		visual_server->set_default_clear_color(boot_bg);
		visual_server->set_boot_image(built_in_image(BOOT_SPLASH_WIDTH, BOOT_SPLASH_HEIGHT), boot_bg, false);
	}
	// Puts the project's clear colour back after the splash may have replaced it. Without this the
	// game would be drawn over the splash background.
	clear_color = define("rendering/environment/default_clear_color", Color(0.3, 0.3, 0.3));
	if (visual_server) {
		visual_server->set_default_clear_color(clear_color);
	}

	define_hinted("application/config/icon", "", PROPERTY_HINT_FILE, "*.png,*.webp,*.svg,*.svgz");
	define_hinted("application/config/macos_native_icon", "", PROPERTY_HINT_FILE, "*.icns");
	define_hinted("application/config/windows_native_icon", "", PROPERTY_HINT_FILE, "*.ico");

	InputDefault *input = Object::cast_to<InputDefault>(Input::get_singleton());
	// The cast gives null when the platform has no input object or one of another class, and the
	// emulation settings are then not applied.
	if (input) {
		bool touch_from_mouse = define("input_devices/pointing/emulate_touch_from_mouse", false);
		// On a device with a touchscreen the mouse is not turned into touches, even if the project
		// asks for it.
		if (touch_from_mouse && !os->has_touchscreen_ui_hint()) {
			input->set_emulate_touch_from_mouse(true);
		}
		input->set_emulate_mouse_from_touch(define("input_devices/pointing/emulate_mouse_from_touch", true));
	}

	apply_locale();

	// Scene, platform and module types are registered in this order, and teardown unregisters them
	// in reverse.
	register_scene_types();
	if (register_platform_types) {
		register_platform_types();
	}
	register_module_types();

	const String cursor_path = define_hinted("display/mouse_cursor/custom_image", "", PROPERTY_HINT_FILE, "*.png,*.webp");
	define("display/mouse_cursor/custom_image_hotspot", Vector2());
	define("display/mouse_cursor/tooltip_position_offset", Vector2(10, 10));
	if (cursor_path != "") {
		// Anything but a texture is no cursor; the loader reports a file that does not load.
		Ref<Resource> cursor = ResourceLoader::load(cursor_path);
		// The type is checked before the loaded resource is passed on, so a path to a sound or a
		// scene leaves the normal cursor.
		if (cursor.is_valid() && cursor->is_class("Texture") && Input::get_singleton()) {
			const Vector2 hotspot = setting("display/mouse_cursor/custom_image_hotspot");
			Input::get_singleton()->set_custom_mouse_cursor(cursor, Input::CURSOR_ARROW, hotspot);
		}
	}

	camera_server = new_object<CameraServer>();

	// A failure here comes after the platform has been opened, so the cleanup is the full teardown
	// and not the short path in setup.
	err = initialize_physics();
	if (err != OK) {
		// Nothing can run without both servers: the process ends as after a failed
		// setup, with what was built taken down.
		os->printerr("Error: No physics server could be created.\n");
		teardown();
		return err;
	}

	// Follows the creation of the audio, camera and physics servers, so that they exist when they
	// are registered.
	register_server_singletons();

	// Cleared first, so that classes from an earlier setup do not remain when this project lists
	// none.
	ScriptLanguageRegistry::clear_global_classes();
	if (globals->has_setting("_global_script_classes")) {
		ScriptLanguageRegistry::load_global_classes(setting("_global_script_classes"));
	}
	// The languages start after the global classes are known and all the types are registered.
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
		ScriptLanguageRegistry::get_language(i)->init();
	}
	ScriptLanguageRegistry::set_languages_started();

	audio_server->load_default_bus_layout();

	// Profiling starts once the languages have been initialised; stop_script_debugger ends it
	// under the same switch.
	if (script_debugger && switches.profiling_enabled) {
		script_debugger->profiling_start();
	}

	// From here on start may run, and taking things down is the caller's task through cleanup.
	_start_success = true;
	switches.locale_override = "";
	ClassDB::set_current_api_tier(API_TIER_NONE);
	output_verbose("CORE API HASH: " + String::from_int64(int64_t(ClassDB::get_api_hash(API_TIER_CORE))));
	output_verbose("EDITOR API HASH: " + String::from_int64(int64_t(ClassDB::get_api_hash(API_TIER_EDITOR))));
	return OK;
}

// ---- Start ----

// A failed start means nothing ran: the process must not end as if a run had succeeded.
static bool start_failed() {
	OS::get_singleton()->set_exit_code(1);
	return false;
}

// Turns a main loop class name into the main loop, or reports why it cannot.
static MainLoop *create_main_loop(const String &p_type) {
	OS *os = OS::get_singleton();
	if (!ClassDB::class_exists(p_type)) {
		os->alert("Error: MainLoop type doesn't exist: " + p_type, "ALERT!");
		return nullptr;
	}
	Object *ml = ClassDB::instance(p_type);
	if (!ml) {
		report_error("start", MAIN_FILE, __LINE__, "Condition \"!ml\" is true. Returned: false");
		return nullptr;
	}
	MainLoop *main_loop = Object::cast_to<MainLoop>(ml);
	// The class exists but is not a main loop. The object has no other owner yet, so it is freed
	// before the null is returned.
	if (!main_loop) {
		free_object(ml);
		report_error("start", MAIN_FILE, __LINE__, "Method failed. Returning: false");
		return nullptr;
	}
	return main_loop;
}

// A main loop built from a script whose base class is a MainLoop.
static MainLoop *create_script_main_loop(const String &p_script_path, bool p_check_only, bool *r_checked) {
	// Null means one of two things, and r_checked tells them apart: true after a check that was
	// carried out, false when no loop could be made. A script that does not load leaves it false
	// even in a check, so start reports that as a failed start.
	OS *os = OS::get_singleton();
	Ref<Script> script_res = ResourceLoader::load(p_script_path);
	if (script_res.is_null()) {
		report_error("start", MAIN_FILE, __LINE__, "Condition \"script_res.is_null()\" is true. Returned: false");
		return nullptr;
	}

	if (p_check_only) {
		// An invalid script shows in the process exit code; a valid one leaves the code as it was.
		if (!script_res->is_valid()) {
			os->set_exit_code(1);
		}
		*r_checked = true;
		return nullptr;
	}
	if (!script_res->can_instance()) {
		return nullptr;
	}
	// The object is made from the built-in class the script extends, and the script is attached
	// afterwards.
	StringName instance_type = script_res->get_instance_base_type();
	Object *obj = ClassDB::instance(instance_type);
	MainLoop *script_loop = Object::cast_to<MainLoop>(obj);
	if (!script_loop) {
		// The instance itself may be null, or it may be an object that is no main loop; only the
		// second has to be freed.
		if (obj) {
			free_object(obj);
		}
		report_error("start", MAIN_FILE, __LINE__, "Method failed. Returning: false");
		return nullptr;
	}
	script_loop->set_init_script(script_res);
	return script_loop;
}

// ---- The scene tree's start ----

static bool is_scene_path(const String &p_arg) {
	// Goes by the ending alone and does not look at the file, so a resource that holds no scene is
	// found out later, when start_scene_tree loads it.
	return p_arg.ends_with(".scn") || p_arg.ends_with(".tscn") || p_arg.ends_with(".escn") || p_arg.ends_with(".res") ||
			p_arg.ends_with(".tres");
}

static void add_global_constant_to_languages(const StringName &p_name, const Variant &p_value) {
	for (int i = 0; i < ScriptLanguageRegistry::get_language_count(); i++) {
		ScriptLanguageRegistry::get_language(i)->add_global_constant(p_name, p_value);
	}
}

// Creates every autoload node first and only then adds them all to the root, so that no
// autoload's ready pass runs before the others exist. Entries that cannot be made are
// reported and skipped.
static void add_autoloads(SceneTree *p_tree) {
	const Vector<String> props = ProjectSettings::get_singleton()->get_setting_names_with_prefix("autoload/");

	// Globals are announced before anything loads: an autoload's script may name another.
	for (int i = 0; i < props.size(); i++) {
		const String &prop = props[i];
		// The key's second part is the node's name: "autoload/Music" gives "Music".
		String name = prop.field_at("/", 1);
		String path = setting(prop);
		// A leading star in the value marks an autoload that scripts can reach by name. Until its
		// node exists the name stands for a nil value, so a script that mentions it can still be
		// loaded.
		if (path.begins_with("*")) {
			add_global_constant_to_languages(name, Variant());
		}
	}

	List<Node *> to_add;
	for (int i = 0; i < props.size(); i++) {
		const String &prop = props[i];
		String name = prop.field_at("/", 1);
		String path = setting(prop);
		bool global = false;
		if (path.begins_with("*")) {
			global = true;
			path = path.substr(1, path.length() - 1);
		}

		Ref<Resource> res = ResourceLoader::load(path);
		if (res.is_null()) {
			report_error("start", MAIN_FILE, __LINE__, "Condition \"res.is_null()\" is true. Continuing.");
			continue;
		}

		Node *n = nullptr;
		Ref<PackedScene> scn = res;
		Ref<Script> script_res = res;
		// At most one of the two typed references is expected to be valid. A resource that is
		// neither a scene nor a script leaves the node null and is reported below.
		if (scn.is_valid()) {
			n = scn->instance(PackedScene::GEN_EDIT_STATE_DISABLED);
		} else if (script_res.is_valid()) {
			StringName ibt = script_res->get_instance_base_type();
			// The script has to extend a Node class, because the object is going to be added to
			// the tree.
			if (!ClassDB::is_parent_class(ibt, "Node")) {
				report_error("start", MAIN_FILE, __LINE__, "Condition \"!valid_type\" is true. Continuing.");
				continue;
			}
			Object *obj = ClassDB::instance(ibt);
			if (obj == nullptr) {
				report_error("start", MAIN_FILE, __LINE__, "Condition \"obj == nullptr\" is true. Continuing.");
				continue;
			}
			// A class deriving from Node makes a Node; the check keeps a broken
			// registration from being used as one.
			n = Object::cast_to<Node>(obj);
			if (!n) {
				free_object(obj);
			} else {
				n->set_script(RefPtr::share(script_res.ptr()));
			}
		}
		if (!n) {
			report_error("start", MAIN_FILE, __LINE__, "Condition \"!n\" is true. Continuing.");
			continue;
		}

		n->set_name(name);
		to_add.push_back(n);
		if (global) {
			// Replaces the nil value announced above with the real node. For an autoload that was
			// skipped, the name keeps the nil value.
			add_global_constant_to_languages(name, n);
		}
	}

	for (List<Node *>::Element *E = to_add.front(); E; E = E->next()) {
		p_tree->get_root()->add_child(E->get());
	}
}

// A scene named on the command line is taken relative to the working directory, unless it
// already is a project path or an absolute one.
static String resolve_local_scene_path(const String &p_scene_path) {
	// Turns "levels\a.tscn" into "levels/a.tscn", so that the tests below need to know one
	// separator only.
	String local_game_path = p_scene_path.replace("\\", "/");
	// Absolute means a leading slash or a colon as the second character, as in "C:/game/a.tscn".
	// The length is tested before each character is read, so an empty path is not indexed.
	const bool absolute = local_game_path.length() > 0 &&
			(local_game_path[0] == '/' || (local_game_path.length() > 1 && local_game_path[1] == ':'));
	if (!local_game_path.begins_with("res://") && !absolute) {
		if (ProjectSettings::get_singleton()->is_using_datapack()) {
			local_game_path = "res://" + local_game_path;
		} else {
			int sep = local_game_path.rfind("/");
			// A bare file name is joined to the current directory.
			if (sep == -1) {
				DirAccess *da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
				if (da) {
					local_game_path = da->get_current_dir().plus_file(local_game_path);
					free_object(da);
				}
			} else {
				// Opening the folder gives its full path, to which the file name is added. If the
				// folder cannot be opened, the path stays as typed and loading the scene reports
				// the failure.
				DirAccess *da = DirAccess::open(local_game_path.substr(0, sep));
				if (da) {
					local_game_path =
							da->get_current_dir().plus_file(local_game_path.substr(sep + 1, local_game_path.length() - sep - 1));
					free_object(da);
				}
			}
		}
	}
	local_game_path = ProjectSettings::get_singleton()->localize_path(local_game_path);
	OS::get_singleton()->set_run_context(2);
	return local_game_path;
}

static int stretch_mode_from_text(const String &p_mode) {
	if (p_mode == "2d") {
		return SceneTree::STRETCH_MODE_2D;
	}
	if (p_mode == "viewport") {
		return SceneTree::STRETCH_MODE_VIEWPORT;
	}
	// Unknown text falls back to no stretching, which is also the setting's default.
	return SceneTree::STRETCH_MODE_DISABLED;
}

static int stretch_aspect_from_text(const String &p_aspect) {
	if (p_aspect == "keep") {
		return SceneTree::STRETCH_ASPECT_KEEP;
	}
	if (p_aspect == "keep_width") {
		return SceneTree::STRETCH_ASPECT_KEEP_WIDTH;
	}
	if (p_aspect == "keep_height") {
		return SceneTree::STRETCH_ASPECT_KEEP_HEIGHT;
	}
	if (p_aspect == "expand") {
		return SceneTree::STRETCH_ASPECT_EXPAND;
	}
	// Unknown text falls back to ignoring the aspect, which is also the setting's default.
	return SceneTree::STRETCH_ASPECT_IGNORE;
}

// Everything a scene tree needs before its first frame. False (after the report) when
// the scene to run cannot be made; the caller then frees the tree.
static bool start_scene_tree(SceneTree *p_tree, const String &p_scene_path, const String &p_script_path, bool *r_has_icon) {
	OS *os = OS::get_singleton();

	ResourceLoader::register_script_loaders();
	ResourceSaver::register_script_savers();

	// Autoloads belong to a game being run; a bare tree (no scene, no script) gets none.
	// The remote tool inspects and edits this tree.
	if (script_debugger && script_debugger->is_remote()) {
		// The cast relies on is_remote having been tested just before; a local debugger has no
		// such method to call.
		static_cast<ScriptDebuggerRemote *>(script_debugger)->set_scene_tree(p_tree);
	}
	if (p_scene_path != "" || p_script_path != "") {
		// The autoloads join the root before the scene does, so the scene's nodes can find them
		// when they become ready.
		add_autoloads(p_tree);
	}

	String stretch_mode = define("display/window/stretch/mode", "disabled");
	String stretch_aspect = define("display/window/stretch/aspect", "ignore");
	const int stretch_height = define("display/window/size/height", 0);
	const int stretch_width = define("display/window/size/width", 0);
	const float stretch_shrink = define("display/window/stretch/shrink", 1.0);
	// The base size comes from the project's window size and not from video_mode, so a test size
	// changes the window but not the size the content is laid out for.
	p_tree->set_screen_stretch(stretch_mode_from_text(stretch_mode), stretch_aspect_from_text(stretch_aspect),
			Size2(stretch_width, stretch_height), stretch_shrink);

	p_tree->set_auto_accept_quit(define("application/config/auto_accept_quit", true));
	p_tree->set_quit_on_go_back(define("application/config/quit_on_go_back", true));

	String app_name = setting("application/config/name");
	os->set_window_title(TranslationServer::get_singleton()->translate(app_name));

	// The root viewport keeps the shadow atlas the visual server's settings describe. It
	// has no usage or control snapping yet; the snapping setting is still defined so
	// projects keep it.
	Viewport *root = p_tree->get_root();
	if (root) {
		root->set_shadow_atlas_size(int(setting("rendering/quality/shadow_atlas/size")));
		// The atlas has four quadrants, read from "quadrant_0_subdiv" to "quadrant_3_subdiv".
		for (int i = 0; i < 4; i++) {
			root->set_shadow_atlas_quadrant_subdiv(i, int(setting("rendering/quality/shadow_atlas/quadrant_" + String::from_int64(i) + "_subdiv")));
		}
	}
	define("gui/common/snap_controls_to_pixels", true);
	p_tree->set_use_font_oversampling(define("rendering/quality/dynamic_fonts/use_oversampling", true));

	String local_game_path;
	if (p_scene_path != "") {
		local_game_path = resolve_local_scene_path(p_scene_path);
	}

	// The roots TLS clients trust when they name none: the project's bundle, or the one
	// built into the program when the setting is empty.
	Crypto::load_default_certificates(define("network/ssl/certificates", ""));

	if (p_scene_path != "") {
		Node *scene = nullptr;
		Ref<PackedScene> scenedata = ResourceLoader::load(local_game_path);
		if (scenedata.is_valid()) {
			scene = scenedata->instance(PackedScene::GEN_EDIT_STATE_DISABLED);
		}
		// Catches both a file that did not load as a scene and a scene that could not be
		// instanced. The tree, with the autoloads already in it, is freed by start.
		if (!scene) {
			report_error("start", MAIN_FILE, __LINE__, "Condition \"!scene\" is true. Returned: false");
			return false;
		}
		// Only a child of the root can be the current scene.
		p_tree->get_root()->add_child(scene);
		p_tree->set_current_scene(scene);

		// Done only when a scene is run. Otherwise r_has_icon stays false and start sets the blank
		// icon.
		String iconpath = define("application/config/icon", "Variant()");
		if (iconpath != "") {
			Ref<Image> icon;
			icon.create_new();
			// An icon that does not load leaves the built-in one.
			if (ImageLoader::load_image(iconpath, icon) == OK) {
				os->set_icon(icon);
				*r_has_icon = true;
			}
		}
	}
	return true;
}

// Decides from the command line and the settings what to run, builds the main loop for it and
// hands it to the platform. False means that no frame may be run: either a script was only
// checked, or something could not be made and the exit code is 1.
bool Main::start() {
	ERR_FAIL_COND_V_AT(MAIN_FILE, __LINE__, !_start_success, false);
	OS *os = OS::get_singleton();
	// Starts the frame timer as late as this, so the time spent in setup does not count as the
	// first frame.
	main_timer_sync.start(os->get_ticks_usec());

	bool check_only = false;
	String positional;
	String scene_path;
	String script_path;
	String test_name;

	List<String> args = os->get_cmdline_args();
	for (const List<String>::Element *E = args.front(); E; E = E->next()) {
		const String &arg = E->get();
		if (arg == "--check-only") {
			check_only = true;
		} else if (arg.length() && arg[0] != '-' && positional == "") {
			positional = arg;
			if (is_scene_path(arg)) {
				scene_path = arg;
			}
		} else if (E->next()) {
			if (arg == "-s" || arg == "--script") {
				script_path = E->next()->get();
				// Steps over the value. For "-s tool.gd main.tscn" the script is tool.gd and the
				// scene main.tscn; without the step, tool.gd would take the positional place.
				E = E->next();
			} else if (arg == "--test") {
				test_name = E->next()->get();
				E = E->next();
			}
		}
	}

	// The project's main scene is used only when the command line named neither a scene nor a
	// script.
	if (script_path == "" && scene_path == "") {
		String main_scene = define("application/run/main_scene", "");
		if (main_scene != "") {
			scene_path = main_scene;
		}
	}

	MainLoop *main_loop = nullptr;
	String main_loop_type;
	// With a test named, both the script and the project's main loop type are passed over, and the
	// default SceneTree is made below.
	if (test_name == "" && script_path != "") {
		bool checked = false;
		main_loop = create_script_main_loop(script_path, check_only, &checked);
		if (checked) {
			return false; // A check never runs frames; its verdict is the exit code.
		}
		if (!main_loop) {
			return start_failed();
		}
	} else if (test_name == "") {
		main_loop_type = define("application/run/main_loop_type", "");
	}

	if (!main_loop) {
		if (main_loop_type == "") {
			main_loop_type = "SceneTree";
		}
		main_loop = create_main_loop(main_loop_type);
		if (!main_loop) {
			return start_failed();
		}
	}

	bool has_icon = false;
	// The class test is what makes the static cast valid. Main loops of other classes get no
	// autoloads, scene or stretch settings.
	if (main_loop->is_class("SceneTree")) {
		if (!start_scene_tree(static_cast<SceneTree *>(main_loop), scene_path, script_path, &has_icon)) {
			// Until set_main_loop is called the loop belongs to this function, so it has to be
			// freed on this path.
			free_object(main_loop);
			return start_failed();
		}
	}
	if (!has_icon) {
		os->set_icon(built_in_image(APP_ICON_SIZE, APP_ICON_SIZE));
	}

	// From here the platform holds the main loop, and teardown removes it with delete_main_loop.
	os->set_main_loop(main_loop);
	return true;
}

// ---- The frame ----

String Main::fps_report_text(uint32_t p_frames) {
	char digits[64];
	// Milliseconds per frame are cut, not rounded, to one decimal: 60 frames give 16.666667 and
	// then "16.6". For 50 frames, 20.000000 loses its zeros and its point and gets ".0" back,
	// giving "20.0". The count must not be 0; iteration has counted at least one frame before it
	// calls this.
	snprintf(digits, sizeof(digits), "%.6f", 1000.0 / double(p_frames));
	String text = digits;
	while (text.ends_with("0")) {
		text = text.substr(0, text.length() - 1);
	}
	if (text.ends_with(".")) {
		text = text.substr(0, text.length() - 1);
	}
	int dot = text.find(".");
	if (dot == -1) {
		text += ".0";
	} else {
		text = text.substr(0, dot + 2);
	}
	return "Project FPS: " + String::from_int64(p_frames) + " (" + text + " mspf)";
}

// Runs one frame: the physics steps that are due, the idle pass, drawing, then scripts, audio,
// debugger and statistics. It returns true when the main loop asks to end or the command line
// wanted a single frame; the rest of the frame is still completed in both cases.
bool Main::iteration() {
	OS *os = OS::get_singleton();
	Engine *eng = Engine::get_singleton();
	MessageQueue *queue = MessageQueue::get_singleton();
	PhysicsServer *physics_3d = PhysicsServer::get_singleton();
	Physics2DServer *physics_2d = Physics2DServer::get_singleton();
	MainLoop *main_loop = os->get_main_loop();

	const uint64_t ticks = os->get_ticks_usec();
	eng->set_frame_ticks(ticks);
	main_timer_sync.set_ticks(ticks);
	main_timer_sync.set_fixed_fps(switches.fixed_fps);
	const uint64_t elapsed = ticks - last_frame_ticks_usec;

	const int ips = eng->get_iterations_per_second();
	// At 60 steps a second this is about 0.0167 s. The division relies on phase one having raised
	// rates below 1 to 1.
	const float physics_step = float(1.0 / ips);
	const float time_scale = eng->get_time_scale();

	const FrameAdvance advance = main_timer_sync.advance(physics_step, ips);
	double step = advance.frame_time;
	const double scaled_step = step * time_scale;
	eng->set_frame_step(float(step));
	eng->set_physics_interpolation_fraction(advance.interpolation_fraction);

	fps_window_usec += uint32_t(elapsed);
	last_frame_ticks_usec = ticks;

	// After a stall the frame runs at most a fixed number of steps and drops the rest, so
	// one slow frame cannot make every later frame slower still.
	int physics_steps = advance.physics_steps;
	if (switches.fixed_fps == -1 && physics_steps > MAX_PHYSICS_STEPS_PER_FRAME) {
		// At 60 steps a second, 12 due steps become 8, and the idle time passed to the main loop
		// shrinks by the 4 dropped ones, about 0.067 s. With a fixed frame rate the cap does not
		// apply.
		step -= (physics_steps - MAX_PHYSICS_STEPS_PER_FRAME) * physics_step;
		physics_steps = MAX_PHYSICS_STEPS_PER_FRAME;
	}

	bool quit = false;
	uint64_t physics_usec = 0;
	// Lets other code ask the engine whether it is being called from a physics step; it is cleared
	// right after the loop.
	eng->set_in_physics_frame(true);
	for (int i = 0; i < physics_steps; i++) {
		const uint64_t begin = os->get_ticks_usec();
		if (physics_3d) {
			physics_3d->flush_queries();
		}
		if (physics_2d) {
			// The 2D server is open to direct queries between sync and end_sync, which is where
			// the main loop's physics pass runs.
			physics_2d->sync();
			physics_2d->flush_queries();
		}
		if (main_loop && main_loop->iteration(physics_step * time_scale)) {
			// The remaining steps are skipped, and so are the physics step and the frame count of
			// this one.
			quit = true;
			break;
		}
		if (queue) {
			// Calls deferred by the main loop's pass take effect before the servers step. The
			// second flush below handles those that stepping itself has queued.
			queue->flush();
		}
		if (physics_3d) {
			physics_3d->step(physics_step * time_scale);
		}
		if (physics_2d) {
			physics_2d->end_sync();
			physics_2d->step(physics_step * time_scale);
		}
		if (queue) {
			queue->flush();
		}
		const uint64_t spent = os->get_ticks_usec() - begin;
		// Keeps the longest single step of this frame, not the sum of the steps.
		physics_usec = MAX(physics_usec, spent);
		physics_time_max_usec = MAX(physics_time_max_usec, spent);
		eng->set_physics_frames(eng->get_physics_frames() + 1);
	}
	eng->set_in_physics_frame(false);

	const uint64_t idle_begin = os->get_ticks_usec();
	// Runs even after a physics step has asked to quit, so the last frame gets its idle pass too.
	if (main_loop && main_loop->idle(float(step * time_scale))) {
		quit = true;
	}
	if (queue) {
		queue->flush();
	}

	VisualServer *visual_server = VisualServer::get_singleton();
	if (visual_server) {
		visual_server->sync();
		if (os->can_draw() && visual_server->is_render_loop_enabled()) {
			// In low processor mode a frame in which nothing changed is not drawn and does not
			// count as drawn.
			if (!os->is_in_low_processor_usage_mode() || visual_server->has_changed()) {
				visual_server->draw(true, scaled_step);
				eng->set_frames_drawn(eng->get_frames_drawn() + 1);
			}
		}
	}

	const uint64_t idle_usec = os->get_ticks_usec() - idle_begin;
	idle_time_max_usec = MAX(idle_time_max_usec, idle_usec);

	ScriptLanguageRegistry::frame();
	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->update();
	}
	if (script_debugger) {
		if (script_debugger->is_profiling()) {
			// Converts microseconds to seconds; the last argument is already in seconds.
			script_debugger->profiling_set_frame_times(float(elapsed / 1000000.0), float(idle_usec / 1000000.0),
					float(physics_usec / 1000000.0), physics_step);
		}
		script_debugger->idle_poll();
	}

	fps_window_frames++;
	eng->set_idle_frames(eng->get_idle_frames() + 1);

	// Statistics are published once more than a second has gathered, so the number reported is a
	// plain count of frames in that window.
	if (fps_window_usec > 1000000) {
		const ProjectSettings *settings = ProjectSettings::get_singleton();
		const uint64_t changes = ProjectSettings::get_change_count();
		if (settings && changes != print_fps_read_at) {
			print_fps_setting = bool(settings->get_setting("debug/settings/stdout/print_fps"));
			print_fps_read_at = changes;
		}
		// Either the project setting or the command line switch is enough to print the line.
		if ((settings && print_fps_setting) || switches.print_fps) {
			output_line(fps_report_text(fps_window_frames));
		}
		eng->set_frames_per_second(float(fps_window_frames));
		if (Performance::get_singleton()) {
			Performance::get_singleton()->set_process_time(float(idle_time_max_usec / 1000000.0));
			Performance::get_singleton()->set_physics_process_time(float(physics_time_max_usec / 1000000.0));
		}
		idle_time_max_usec = 0;
		physics_time_max_usec = 0;
		fps_window_frames = 0;
		// Carries the surplus into the next window: after 1016000 microseconds, 16000 remain.
		fps_window_usec %= 1000000;
	}

	// A forced frame rate runs as fast as it can; "--quit" still ends it after one frame.
	if (switches.fixed_fps == -1) {
		os->apply_frame_delay(os->can_draw());
	}
	return quit || switches.quit_after_iteration;
}

// ---- Cleanup ----

void Main::cleanup() {
	// After a failed setup everything has been taken down already and the flag is false, so this
	// stops a second teardown.
	ERR_FAIL_COND_AT(MAIN_FILE, __LINE__, !_start_success);
	teardown();
}

// Takes down whatever exists, after a full run or after setup2 failed part of the way, so the
// objects that phase two makes are tested for null. In general, users go before what they use: the
// main loop before the script languages, the languages before the types and servers, and the core
// types near the end.
void Main::teardown() {
	OS *os = OS::get_singleton();

	// First: it may hold the tree, and it prints its final profile while the languages
	// still answer.
	stop_script_debugger();

	ResourceLoader::unregister_script_loaders();
	ResourceSaver::unregister_script_savers();

	// Deferred calls queued while the main loop finished still find the tree.
	if (message_queue) {
		// Has to come before delete_main_loop, which takes away the nodes that the queued calls
		// may be aimed at.
		message_queue->flush();
	}
	// The script languages are still running here, so scripts on the nodes can take part in their
	// own removal. They are finished further down.
	os->delete_main_loop();
	os->set_command_line(nullptr, List<String>());
	os->set_clipboard(String());

	ResourceLoader::clear_translation_remaps();
	ResourceLoader::clear_translation_remapped_list();
	ResourceLoader::clear_path_remaps();

	ScriptLanguageRegistry::finish_languages();

	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->sync();
	}
	free_owned(arvr_server);

	// The image readers belong to the modules, which delete them next.
	ImageLoader::cleanup();
	// From here the types go in the reverse of the order in which setup2 registered them: modules,
	// platform, scene, servers.
	unregister_module_types();

	if (unregister_platform_types) {
		unregister_platform_types();
	}

	unregister_scene_types();
	unregister_server_types();

	if (audio_server) {
		audio_server->finish();
		free_object(audio_server);
		audio_server = nullptr;
	}
	free_owned(camera_server);

	os->finalize();
	// The physics servers outlive the main loop and the scene types, whose objects may hold bodies
	// and shapes in them.
	finalize_physics();

	free_setup_singletons();
	if (message_queue) {
		// Runs the calls that the steps above have queued, so that none is left waiting when the
		// queue is freed.
		message_queue->flush();
		free_object(message_queue);
		message_queue = nullptr;
	}

	unregister_core_driver_types();
	unregister_core_types();
	os->finalize_core();
	// Closes the gate again: start and cleanup refuse to run until another setup2 has succeeded.
	_start_success = false;
}
