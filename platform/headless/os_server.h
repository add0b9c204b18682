#ifndef ZARVO_OS_SERVER_H
#define ZARVO_OS_SERVER_H

#include "core/reference.h"
#include "drivers/unix/os_unix.h"

class InputDefault;
class ResourceFormatDummyTexture;
class PowerX11;
class VisualServer;

// The platform of the headless runtime. It owns the server-side objects a windowed
// platform would tie to a display and a sound card, replaced by substitutes that accept
// everything and show nothing; it answers every window and screen question from the
// display mode setup hands it, cannot draw, places the user's directories under the XDG
// base directories, and keeps the main loop the frame loop drives.
class OS_Server : public OS_Unix {
	// How long the quit waits for script threads still running before it ends the process
	// without the teardown they would run into.
	static constexpr uint64_t SCRIPT_THREADS_GRACE_MSEC = 1000;

	VisualServer *visual_server = nullptr;
	DisplayMode video_mode;
	List<String> args;
	MainLoop *main_loop = nullptr;
	InputDefault *input = nullptr;
	PowerX11 *power_reader = nullptr;
	Ref<ResourceFormatDummyTexture> texture_loader;
	bool crash_handler_disabled = false;
	int video_driver_index = 0;

protected:
	// Read by the run loop before every frame; nothing sets it on this platform yet.
	bool force_quit = false;

public:
	virtual Error initialize(const DisplayMode &p_desired, int p_video_driver, int p_audio_driver) override;
	virtual void set_main_loop(MainLoop *p_main_loop) override;
	virtual void delete_main_loop() override;
	virtual void finalize() override;

	virtual bool check_platform_feature(const String &p_feature) override;

	virtual Point2 get_pointer_position() const override;
	virtual int get_pointer_button_mask() const override;
	virtual void set_window_title(const String &p_title) override;

	virtual void set_display_mode(const DisplayMode &p_mode, int p_screen = 0) override;
	virtual DisplayMode get_display_mode(int p_screen = 0) const override;
	virtual void list_fullscreen_modes(List<DisplayMode> *p_list, int p_screen = 0) const override;

	virtual int get_video_driver_count() const override;
	virtual const char *get_video_driver_name(int p_driver) const override;
	virtual int get_current_video_driver() const override;
	virtual int get_audio_driver_count() const override;
	virtual const char *get_audio_driver_name(int p_driver) const override;

	virtual Size2 get_window_size() const override;

	virtual String get_name() const override;
	virtual MainLoop *get_main_loop() const override;
	virtual bool can_draw() const override;

	virtual void suppress_crash_handler() override;
	virtual bool is_crash_handler_suppressed() const override;

	virtual String get_data_base_dir() const override;
	virtual String get_config_base_dir() const override;
	virtual String get_cache_base_dir() const override;
	virtual String get_system_dir(SystemDir p_dir) const override;

	virtual void move_window_to_foreground() override;

	// The frame loop: the main loop's init, one frame of Main::iteration until a frame asks
	// to quit or the force-quit flag is set, then the main loop's finish. Returns at once
	// when no main loop is set.
	void run();

	virtual PowerState get_power_state() override;
	virtual int get_power_seconds_left() override;
	virtual int get_power_percent_left() override;

	OS_Server();
	virtual ~OS_Server() override;
};

#endif // ZARVO_OS_SERVER_H
