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

#include <mutex>

#include "core/typedefs.h"
#include "core/variant.h"

class Object;
class StringName;

class ServerLock {
	static std::mutex mutex;
	// How many times the calling thread holds the lock; 0 when it does not.
	static inline thread_local int depth = 0;

public:
	_FORCE_INLINE_ ServerLock() {
		if (depth++ == 0) {
			mutex.lock();
		}
	}
	_FORCE_INLINE_ ~ServerLock() {
		if (--depth == 0) {
			mutex.unlock();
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
