#ifndef ZARVO_SEMAPHORE_H
#define ZARVO_SEMAPHORE_H

#include <condition_variable>
#include <mutex>

#include "core/typedefs.h"

// Counting semaphore, 0 when created: post adds one and wakes one waiter; wait blocks
// until the count is positive, then takes one.
class Semaphore {
	mutable std::mutex mutex;
	mutable std::condition_variable condition;
	mutable uint64_t count = 0;

public:
	void post() const {
		std::lock_guard<std::mutex> lock(mutex);
		count++;
		condition.notify_one();
	}

	void wait() const {
		std::unique_lock<std::mutex> lock(mutex);
		while (count == 0) {
			condition.wait(lock);
		}
		count--;
	}

	// Takes one without blocking; false when the count is 0.
	bool try_wait() const {
		std::lock_guard<std::mutex> lock(mutex);
		if (count == 0) {
			return false;
		}
		count--;
		return true;
	}

	int get() const {
		std::lock_guard<std::mutex> lock(mutex);
		return int(count);
	}
};

#endif // ZARVO_SEMAPHORE_H
