#include "core/os/main_loop.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/pool_arrays.h"
#include "core/script_language.h"

void MainLoop::bind_notification_constants(const StringName &p_class) {
	static const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "NOTIFICATION_WM_MOUSE_ENTER", NOTIFICATION_WM_MOUSE_ENTER },
		{ "NOTIFICATION_WM_MOUSE_EXIT", NOTIFICATION_WM_MOUSE_EXIT },
		{ "NOTIFICATION_WM_FOCUS_IN", NOTIFICATION_WM_FOCUS_IN },
		{ "NOTIFICATION_WM_FOCUS_OUT", NOTIFICATION_WM_FOCUS_OUT },
		{ "NOTIFICATION_WM_QUIT_REQUEST", NOTIFICATION_WM_QUIT_REQUEST },
		{ "NOTIFICATION_WM_GO_BACK_REQUEST", NOTIFICATION_WM_GO_BACK_REQUEST },
		{ "NOTIFICATION_WM_UNFOCUS_REQUEST", NOTIFICATION_WM_UNFOCUS_REQUEST },
		{ "NOTIFICATION_OS_MEMORY_WARNING", NOTIFICATION_OS_MEMORY_WARNING },
		{ "NOTIFICATION_TRANSLATION_CHANGED", NOTIFICATION_TRANSLATION_CHANGED },
		{ "NOTIFICATION_WM_ABOUT", NOTIFICATION_WM_ABOUT },
		{ "NOTIFICATION_CRASH", NOTIFICATION_CRASH },
		{ "NOTIFICATION_OS_IME_UPDATE", NOTIFICATION_OS_IME_UPDATE },
		{ "NOTIFICATION_APP_RESUMED", NOTIFICATION_APP_RESUMED },
		{ "NOTIFICATION_APP_PAUSED", NOTIFICATION_APP_PAUSED },
	};
	for (const auto &constant : constants) {
		ClassDB::bind_integer_constant(p_class, StringName(), static_string_name(constant.name), constant.value);
	}
}

void MainLoop::register_methods() {
	ClassDB::bind_method("input_event", &MainLoop::input_event);
	ClassDB::bind_method("input_text", &MainLoop::input_text);
	ClassDB::bind_method("init", &MainLoop::init);
	ClassDB::bind_method("iteration", &MainLoop::iteration);
	ClassDB::bind_method("idle", &MainLoop::idle);
	ClassDB::bind_method("finish", &MainLoop::finish);

	const StringName main_loop = static_string_name(get_class_static());
	bind_notification_constants(main_loop);

	// Platform layers that ask the user for permissions emit it; the main loop never does.
	ClassDB::add_signal(main_loop, MethodSignature("on_request_permissions_result",
			PropertyInfo(Variant::STRING, "permission"), PropertyInfo(Variant::BOOL, "granted")));
}

void MainLoop::input_event(const Ref<InputEvent> &p_event) {
	if (get_script_instance()) {
		get_script_instance()->call(static_string_name("_input_event"), p_event);
	}
}

void MainLoop::input_text(const String &p_text) {
	if (get_script_instance()) {
		get_script_instance()->call(static_string_name("_input_text"), p_text);
	}
}

void MainLoop::init() {
	if (init_script.is_valid()) {
		set_script(RefPtr::share(init_script.ptr()));
	}
	if (get_script_instance()) {
		get_script_instance()->call(static_string_name("_initialize"));
	}
}

bool MainLoop::iteration(float p_time) {
	if (get_script_instance()) {
		return get_script_instance()->call(static_string_name("_iteration"), p_time).truth_value();
	}
	return false;
}

bool MainLoop::idle(float p_time) {
	if (get_script_instance()) {
		return get_script_instance()->call(static_string_name("_idle"), p_time).truth_value();
	}
	return false;
}

void MainLoop::finish() {
	if (get_script_instance()) {
		get_script_instance()->call(static_string_name("_finalize"));
		// Deletes the script instance: the run is over for the script.
		set_script(RefPtr());
	}
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
	if (get_script_instance()) {
		PoolStringArray files;
		for (int i = 0; i < p_files.size(); i++) {
			files.push_back(p_files[i]);
		}
		get_script_instance()->call(static_string_name("_drop_files"), files, p_from_screen);
	}
}

void MainLoop::global_menu_action(const Variant &p_id, const Variant &p_meta) {
	if (get_script_instance()) {
		get_script_instance()->call(static_string_name("_global_menu_action"), p_id, p_meta);
	}
}

void MainLoop::set_init_script(const Ref<Script> &p_init_script) {
	init_script = p_init_script;
}

MainLoop::MainLoop() {
}

MainLoop::~MainLoop() {
}

bool MainLoop::_refuses_free_by_script() {
	OS *os = OS::get_singleton();
	if (os && os->get_main_loop() == this) {
		report_error("free", __FILE__, __LINE__, "The main loop is freed by the platform, never by a script: end the game with quit().");
		return true;
	}
	return false;
}
