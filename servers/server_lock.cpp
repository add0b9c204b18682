/*
 * Hand-over between the main thread, which can hold the lock by a mark alone, and the threads that
 * take the mutex. Each thread's first lock comes through _lock_slow, which settles its role.
 * Released and call_unlocked then open a gap in a held lock for callbacks.
 */
#include "servers/server_lock.h"

#include <thread>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "core/object.h"
#include "core/os/thread.h"

std::mutex ServerLock::mutex;
std::atomic<bool> ServerLock::main_inside(false);
std::atomic<int> ServerLock::others(0);

namespace {

bool register_process_barrier() {
#if defined(__linux__)
	const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
	if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) {
		return false;
	}
	return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
	return false;
#endif
}

// A full memory barrier on every running thread of the process.
void process_barrier() {
#if defined(__linux__)
	syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
#endif
}

} // namespace

// Reads false until its initializer runs, so an earlier lock simply uses the mutex.
const bool ServerLock::has_process_barrier = register_process_barrier();

void ServerLock::_lock_slow() {
	if (role == 0) {
		role = Thread::is_main_thread() ? 1 : 2;
		if (role == 1 && has_process_barrier) {
			_lock();
			return;
		}
	}
	if (role == 1) {
		mutex.lock();
		return;
	}
	// Counted before the barrier; the other order could let both sides miss each other.
	others.fetch_add(1, std::memory_order_seq_cst);
	if (has_process_barrier) {
		process_barrier();
	}
	mutex.lock();
	// A call the main thread began before it could see this thread's count ends first.
	while (main_inside.load(std::memory_order_acquire)) {
		std::this_thread::yield();
	}
}

void ServerLock::_unlock_slow() {
	mutex.unlock();
	if (role == 2) {
		others.fetch_sub(1, std::memory_order_release);
	}
}

ServerLock::Released::Released() :
		saved_depth(depth) {
	if (saved_depth) {
		// Zeroed first, so a ServerLock inside the gap really locks.
		depth = 0;
		_unlock();
	}
}

ServerLock::Released::~Released() {
	if (saved_depth) {
		_lock();
		depth = saved_depth;
	}
}

void ServerLock::call_unlocked(Object *p_receiver, const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant::CallError &r_error) {
	// Declared before work, so it is destroyed last: the work mark ends before the lock is
	// retaken.
	Released released;
	Object::WorkScope work(p_receiver);
	p_receiver->call(p_method, p_args, p_argcount, r_error);
}
