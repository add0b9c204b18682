#ifndef ZARVO_TESTS_PROCESS_TICKS_H
#define ZARVO_TESTS_PROCESS_TICKS_H

// The process's tick clock started again at 0, as the platform's core start-up starts it:
// a test of what happens early in a process's life then sees that clock whatever the age
// of the test process. Every later reading counts from the restart.

#include "drivers/unix/os_unix.h"

struct ProcessTicks : OS_Unix {
	static void restart() { _setup_clock(); }
};

#endif // ZARVO_TESTS_PROCESS_TICKS_H
