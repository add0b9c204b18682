#ifndef ZARVO_MAIN_H
#define ZARVO_MAIN_H

#include "core/error_list.h"

// The engine's life cycle: setup in two phases, the start of the main loop, one frame of
// the frame loop, and the cleanup that undoes setup in reverse.
class Main {
public:
	static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	static Error setup2();
	static bool start();
	static bool iteration();
	static void cleanup();
};

#endif // ZARVO_MAIN_H
