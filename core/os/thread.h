#ifndef ZARVO_THREAD_H
#define ZARVO_THREAD_H

#include <atomic>
#include <thread>

#include "core/typedefs.h"

class String;

// Every engine thread is started through this class, so that each one fills its id cache
// on entry and runs the platform's and the script languages' thread hooks.
class Thread {
public:
	typedef uint64_t ID;
	typedef void (*Callback)(void *p_userdata);

	enum Priority {
		PRIORITY_LOW,
		PRIORITY_NORMAL,
		PRIORITY_HIGH,
	};

	struct Settings {
		int32_t priority = PRIORITY_NORMAL;
		// When set, counts the thread from its start until its last hook has run, so that
		// its owner can tell when none of its threads touches the engine any more.
		std::atomic<uint32_t> *running = nullptr;
	};

	// Hooks a platform or the script languages may install.
	typedef Error (*SetNameFunc)(const String &p_name);
	typedef void (*PlatformFunc)();
	typedef void (*SetPriorityFunc)(int32_t p_priority);

	static SetPriorityFunc set_priority_func;
	static PlatformFunc init_func;
	static PlatformFunc term_func;
	static SetNameFunc set_name_func;
	// Called on entry and exit of every engine thread, for the script languages.
	static PlatformFunc thread_enter_func;
	static PlatformFunc thread_exit_func;

private:
	ID id;
	std::thread thread;

	static void callback(Thread *p_self, const Settings &p_settings, Callback p_callback, void *p_userdata);

public:
	// The id of a Thread that runs nothing.
	static ID get_not_running_id();
	static ID get_main_id();
	static ID get_caller_id();
	static bool is_main_thread() { return get_caller_id() == get_main_id(); }

	ID get_id() const { return id; }
	bool is_started() const { return id != get_not_running_id(); }

	void start(Callback p_callback, void *p_userdata, const Settings &p_settings);
	void start(Callback p_callback, void *p_userdata);
	void wait_to_finish();

	static Error set_name(const String &p_name);

	Thread();
	~Thread();
	Thread(const Thread &) = delete;
	Thread &operator=(const Thread &) = delete;
};

#endif // ZARVO_THREAD_H
