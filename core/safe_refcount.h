#ifndef ZARVO_SAFE_REFCOUNT_H
#define ZARVO_SAFE_REFCOUNT_H

// The reference count of storage shared between handles that may be copied and released
// on different threads.

#include <atomic>

#include "core/typedefs.h"

class SafeRefCount {
	std::atomic<uint32_t> count{ 0 };

public:
	_FORCE_INLINE_ void init(uint32_t p_value = 1) { count.store(p_value); }
	_FORCE_INLINE_ uint32_t get() const { return count.load(); }

	// Adds one unless the count is 0 (the storage is being destroyed by its last owner
	// and must not be revived) or would wrap round to 0. True when it added one.
	bool ref() {
		uint32_t current = count.load();
		do {
			if (current == 0 || current == UINT32_MAX) {
				return false;
			}
		} while (!count.compare_exchange_weak(current, current + 1));
		return true;
	}

	// Removes one; true when that was the last.
	_FORCE_INLINE_ bool unref() { return count.fetch_sub(1) == 1; }
};

#endif // ZARVO_SAFE_REFCOUNT_H
