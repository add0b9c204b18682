#ifndef ZARVO_SERVER_LOCK_H
#define ZARVO_SERVER_LOCK_H

// The one lock of the servers. Resources and nodes reach the visual, physics and 2D
// physics servers when they are made, set up and freed, and a game may make them on any
// thread (a level loaded behind a loading screen), so every call into a server holds this
// lock for its length, and so does each frame step the main thread runs. The servers'
// handle tables and shared lists are then changed by one thread at a time.
//
// It is taken again freely by the thread that holds it (a server calling another, or
// itself). It is never held while object code runs: a server that calls back into an
// object (a body's state callback, an area's monitor, a frame-drawn callback) lets go of
// it for the call through call_unlocked, so that a callback which waits for another
// thread never waits for a thread that waits for this lock.

#include <atomic>
#include <mutex>

#include "core/typedefs.h"
#include "core/variant.h"

class Object;
class StringName;

// The main thread makes nearly every call, so it takes the lock without a locked
// instruction while no other thread wants it: it marks itself inside, then looks whether
// another thread has asked. A thread that asks counts itself in, then has every running
// thread of the process pass a full memory barrier (the system's membarrier), which makes
// the main thread's mark visible to it and its count visible to the main thread: either
// it sees the main thread inside and waits for it to leave, or the main thread sees it
// and takes the mutex from then on. Where the system has no such barrier, the main thread
// always takes the mutex.
class ServerLock {
	static std::mutex mutex;
	// How many times the calling thread holds the lock; 0 when it does not.
	static inline thread_local int depth = 0;
	// Whether the calling thread (the main one) holds it without the mutex.
	static inline thread_local bool held_unlocked = false;
	// Set while the main thread holds the lock without the mutex.
	static std::atomic<bool> main_inside;
	// Threads other than the main one that hold the lock or wait for it.
	static std::atomic<int> others;
	// Whether the process barrier is there (set once, before main).
	static const bool has_process_barrier;
	// Whether the calling thread is the main one: 0 not yet known, then 1 or 2.
	static inline thread_local int role = 0;

	static void _lock_slow();
	static void _unlock_slow();

	_FORCE_INLINE_ static void _lock() {
		if (likely(role == 1 && has_process_barrier)) {
			main_inside.store(true, std::memory_order_relaxed);
			// The other side's barrier orders this mark before the look below.
			std::atomic_signal_fence(std::memory_order_seq_cst);
			if (likely(others.load(std::memory_order_acquire) == 0)) {
				held_unlocked = true;
				return;
			}
			main_inside.store(false, std::memory_order_release);
		}
		_lock_slow();
	}
	_FORCE_INLINE_ static void _unlock() {
		if (likely(held_unlocked)) {
			held_unlocked = false;
			main_inside.store(false, std::memory_order_release);
			return;
		}
		_unlock_slow();
	}

public:
	_FORCE_INLINE_ ServerLock() {
		if (depth++ == 0) {
			_lock();
		}
	}
	_FORCE_INLINE_ ~ServerLock() {
		if (--depth == 0) {
			_unlock();
		}
	}
	ServerLock(const ServerLock &) = delete;
	ServerLock &operator=(const ServerLock &) = delete;

	// Whether the calling thread holds the lock.
	static bool is_held() { return depth > 0; }

	// Lets go of the lock, however deep the calling thread holds it, for the scope's
	// length, and takes it back to the same depth at the end.
	class Released {
		int saved_depth;

	public:
		Released();
		~Released();
		Released(const Released &) = delete;
		Released &operator=(const Released &) = delete;
	};

	// Calls p_method on p_receiver without the lock, with the receiver marked as worked
	// on (so that a free() from the callback waits for the call to end).
	static void call_unlocked(Object *p_receiver, const StringName &p_method, const Variant **p_args, int p_argcount,
			Variant::CallError &r_error);
};

#endif // ZARVO_SERVER_LOCK_H
