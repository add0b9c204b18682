#ifndef ZARVO_LAZY_BUILD_H
#define ZARVO_LAZY_BUILD_H

// The state of a value that an object builds when it is first asked for it and again after
// a change: a baked table, a sorted point list, a generated surface. Resources are shared
// by every thread that loads them (the sub-resources of a level instanced on several
// loading threads at once), and their getters build such values: the first thread that
// finds the value stale builds it while the others wait for it, so no two builds run at
// once and no reader meets a value half built.
//
// Changing what the value is built from stays the job of one thread at a time, as for any
// object; mark_stale only says that the next reader must build again.

#include <atomic>

#include "core/os/mutex.h"
#include "core/os/thread.h"

class LazyBuild {
	std::atomic<bool> stale;
	// The thread inside a build, so that a getter the build itself calls goes on with what
	// is there instead of building again.
	std::atomic<Thread::ID> builder{ 0 };
	Mutex mutex;

	template <class F>
	bool _run(F &&p_build, Thread::ID p_caller) {
		// A rebuild inside a build puts the outer build's mark back.
		const Thread::ID outer = builder.load(std::memory_order_relaxed);
		builder.store(p_caller, std::memory_order_relaxed);
		const bool built = p_build();
		builder.store(outer, std::memory_order_relaxed);
		if (built) {
			stale.store(false, std::memory_order_release);
		}
		return built;
	}

public:
	explicit LazyBuild(bool p_stale = true) :
			stale(p_stale) {}
	LazyBuild(const LazyBuild &) = delete;
	LazyBuild &operator=(const LazyBuild &) = delete;

	void mark_stale() { stale.store(true, std::memory_order_release); }
	bool is_stale() const { return stale.load(std::memory_order_acquire); }

	// Runs p_build (which gives false when it could not build, leaving the value stale) if
	// the value is stale. True when this call built it.
	template <class F>
	bool build_if_stale(F &&p_build) {
		if (!stale.load(std::memory_order_acquire)) {
			return false;
		}
		const Thread::ID caller = Thread::get_caller_id();
		if (builder.load(std::memory_order_relaxed) == caller) {
			return false;
		}
		MutexLock lock(mutex);
		// Another thread may have built it while this one waited.
		if (!stale.load(std::memory_order_relaxed)) {
			return false;
		}
		return _run(p_build, caller);
	}

	// Runs p_build whether or not the value is stale (a setter that builds at once), still
	// one build at a time.
	template <class F>
	bool rebuild(F &&p_build) {
		const Thread::ID caller = Thread::get_caller_id();
		MutexLock lock(mutex);
		return _run(p_build, caller);
	}
};

#endif // ZARVO_LAZY_BUILD_H
