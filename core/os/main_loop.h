#ifndef ZARVO_MAIN_LOOP_H
#define ZARVO_MAIN_LOOP_H

// Whatever the frame loop drives: it receives the start, every fixed physics step, every
// idle frame, every parsed input event and the end of the run. The platform owns the one
// main loop of a run and deletes it. A plain MainLoop hands each operation to its attached
// script, so that a script can be the whole main loop; subclasses override them instead.
// Used on the main thread only, without a lock.

#include "core/reference.h"
#include "core/vector.h"

class InputEvent;
class Script;

class MainLoop : public Object {
	ZARVO_CLASS(MainLoop, Object);

	// Attached by init before anything else runs, so that the script's _initialize is
	// the first thing it sees.
	Ref<Script> init_script;

protected:
	static void register_methods();
	// The platform's main loop is the platform's to delete.
	bool _refuses_free_by_script() override;

public:
	enum {
		NOTIFICATION_WM_MOUSE_ENTER = 1002,
		NOTIFICATION_WM_MOUSE_EXIT = 1003,
		NOTIFICATION_WM_FOCUS_IN = 1004,
		NOTIFICATION_WM_FOCUS_OUT = 1005,
		NOTIFICATION_WM_QUIT_REQUEST = 1006,
		NOTIFICATION_WM_GO_BACK_REQUEST = 1007,
		NOTIFICATION_WM_UNFOCUS_REQUEST = 1008,
		NOTIFICATION_OS_MEMORY_WARNING = 1009,
		NOTIFICATION_TRANSLATION_CHANGED = 1010,
		NOTIFICATION_WM_ABOUT = 1011,
		NOTIFICATION_CRASH = 1012,
		NOTIFICATION_OS_IME_UPDATE = 1013,
		NOTIFICATION_APP_RESUMED = 1014,
		NOTIFICATION_APP_PAUSED = 1015,
	};

	// Binds the names of the notifications above under p_class; the scene tree relays
	// them to every node under the same numbers, so Node binds them too.
	static void bind_notification_constants(const StringName &p_class);

	virtual void input_event(const Ref<InputEvent> &p_event);
	virtual void input_text(const String &p_text);

	virtual void init();
	// A true answer ends the run after this frame; from iteration it also skips the
	// frame's remaining physics steps.
	virtual bool iteration(float p_time);
	virtual bool idle(float p_time);
	virtual void finish();

	virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0);
	virtual void global_menu_action(const Variant &p_id, const Variant &p_meta);

	// Replaces (and releases) the script init attaches.
	void set_init_script(const Ref<Script> &p_init_script);

	MainLoop();
	~MainLoop() override;
};

#endif // ZARVO_MAIN_LOOP_H
