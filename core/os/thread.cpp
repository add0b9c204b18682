/*
 * Wraps std::thread so that each thread started here runs a fixed sequence: id cache, priority,
 * platform start, script entry, the callback, script exit, platform end and last the running
 * counter. Ids are hashes of std::thread::id, and the hash of a default-constructed one marks an
 * object with no thread attached. start and wait_to_finish keep the member id in step with that
 * state. The hooks are static and read without a lock, so install them before starting threads.
 */
#include "core/os/thread.h"

#include <functional>

#include "core/error_macros.h"
#include "core/static_init.h"

Thread::SetPriorityFunc Thread::set_priority_func = nullptr;
Thread::PlatformFunc Thread::init_func = nullptr;
Thread::PlatformFunc Thread::term_func = nullptr;
Thread::SetNameFunc Thread::set_name_func = nullptr;
Thread::PlatformFunc Thread::thread_enter_func = nullptr;
Thread::PlatformFunc Thread::thread_exit_func = nullptr;

static Thread::ID hash_thread_id(const std::thread::id &p_id) {
	return std::hash<std::thread::id>()(p_id);
}

namespace {
struct CallerIdCache {
	bool known = false;
	Thread::ID id = 0;
};
thread_local CallerIdCache caller_cache;
} // namespace

// Computed during static initialisation, in its fixed place of the start-up order, on the
// thread that runs it: the main thread.
struct MainThreadId {
	Thread::ID id;
	MainThreadId() :
			id(hash_thread_id(std::this_thread::get_id())) {}
};
static const MainThreadId main_thread ZARVO_STATIC_INIT(STATIC_INIT_MAIN_THREAD_ID);

Thread::ID Thread::get_not_running_id() {
	return hash_thread_id(std::thread::id());
}

Thread::ID Thread::get_main_id() {
	return main_thread.id;
}

// A thread that did not enter through callback, such as the main thread, fills its cache on its
// first call here.
Thread::ID Thread::get_caller_id() {
	if (likely(caller_cache.known)) {
		return caller_cache.id;
	}
	caller_cache.id = hash_thread_id(std::this_thread::get_id());
	caller_cache.known = true;
	return caller_cache.id;
}

// p_self stays unused because a detached thread may outlive its Thread object.
void Thread::callback(Thread *p_self, const Settings &p_settings, Callback p_callback, void *p_userdata) {
	(void)p_self;
	caller_cache.id = hash_thread_id(std::this_thread::get_id());
	caller_cache.known = true;
	if (set_priority_func) {
		set_priority_func(p_settings.priority);
	}
	if (init_func) {
		init_func();
	}
	if (thread_enter_func) {
		thread_enter_func();
	}
	p_callback(p_userdata);
	if (thread_exit_func) {
		thread_exit_func();
	}
	if (term_func) {
		term_func();
	}
	// Release order lets an owner that reads the lowered count with acquire see everything this
	// thread wrote.
	if (p_settings.running) {
		p_settings.running->fetch_sub(1, std::memory_order_release);
	}
}

void Thread::start(Callback p_callback, void *p_userdata, const Settings &p_settings) {
	if (id != get_not_running_id()) {
		// A thread still attached to this object is let go, as if this object were new.
		thread.detach();
	}
	// Counted before the thread exists: a short thread could otherwise subtract first and wrap the
	// unsigned counter.
	if (p_settings.running) {
		p_settings.running->fetch_add(1, std::memory_order_relaxed);
	}
	std::thread new_thread(&Thread::callback, this, p_settings, p_callback, p_userdata);
	id = hash_thread_id(new_thread.get_id());
	thread.swap(new_thread);
}

void Thread::start(Callback p_callback, void *p_userdata) {
	start(p_callback, p_userdata, Settings());
}

void Thread::wait_to_finish() {
	if (id == get_not_running_id()) {
		return;
	}
	// Joining itself would deadlock.
	ERR_FAIL_COND(id == get_caller_id());
	thread.join();
	std::thread empty;
	thread.swap(empty);
	id = get_not_running_id();
}

Error Thread::set_name(const String &p_name) {
	if (set_name_func) {
		return set_name_func(p_name);
	}
	return ERR_UNAVAILABLE;
}

Thread::Thread() :
		id(get_not_running_id()) {
}

Thread::~Thread() {
	// Destroying a std::thread that is still joinable ends the program, so the thread is let go
	// first.
	if (id != get_not_running_id()) {
		thread.detach();
	}
}
