#ifndef ZARVO_MUTEX_H
#define ZARVO_MUTEX_H

#include <mutex>
#include <shared_mutex>

#include "core/typedefs.h"

// The engine's lock. Recursive: the holding thread may lock it again, and must unlock it
// as often. A failure of the platform's lock raises the run-time library's system error,
// which the engine does not catch.
class Mutex {
	mutable std::recursive_mutex mutex;

public:
	_FORCE_INLINE_ void lock() const { mutex.lock(); }
	_FORCE_INLINE_ void unlock() const { mutex.unlock(); }
	_FORCE_INLINE_ bool try_lock() const { return mutex.try_lock(); }
};

// Reader-writer lock for registries that are read far more often than changed.
class RWLock {
	mutable std::shared_timed_mutex mutex;

public:
	void read_lock() const { mutex.lock_shared(); }
	void read_unlock() const { mutex.unlock_shared(); }
	void write_lock() { mutex.lock(); }
	void write_unlock() { mutex.unlock(); }
};

// Holds a lock for the lifetime of a scope.
class MutexLock {
	const Mutex &mutex;

public:
	explicit MutexLock(const Mutex &p_mutex) :
			mutex(p_mutex) { mutex.lock(); }
	~MutexLock() { mutex.unlock(); }
	MutexLock(const MutexLock &) = delete;
	MutexLock &operator=(const MutexLock &) = delete;
};

class RWLockRead {
	const RWLock &lock;

public:
	explicit RWLockRead(const RWLock &p_lock) :
			lock(p_lock) { lock.read_lock(); }
	~RWLockRead() { lock.read_unlock(); }
	RWLockRead(const RWLockRead &) = delete;
	RWLockRead &operator=(const RWLockRead &) = delete;
};

class RWLockWrite {
	RWLock &lock;

public:
	explicit RWLockWrite(RWLock &p_lock) :
			lock(p_lock) { lock.write_lock(); }
	~RWLockWrite() { lock.write_unlock(); }
	RWLockWrite(const RWLockWrite &) = delete;
	RWLockWrite &operator=(const RWLockWrite &) = delete;
};

// The process-wide recursive lock guarding the error and print handler chains, class
// registration and some directory operations. Usable before any other code runs.
Mutex &get_global_mutex();
void global_lock();
void global_unlock();

#endif // ZARVO_MUTEX_H
