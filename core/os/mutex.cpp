#include "core/os/mutex.h"

Mutex &get_global_mutex() {
	// Built on first use, so reports made during static initialisation find it ready.
	static Mutex global_mutex;
	return global_mutex;
}

void global_lock() {
	get_global_mutex().lock();
}

void global_unlock() {
	get_global_mutex().unlock();
}
