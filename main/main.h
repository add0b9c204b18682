#ifndef ZARVO_MAIN_H
#define ZARVO_MAIN_H

#include "core/error_list.h"
#include "core/typedefs.h"

class String;

// The engine's life cycle: setup in two phases, the start of the main loop, one frame of
// the frame loop, and the cleanup that undoes setup. Main thread only.
class Main {
public:
	typedef void (*PlatformTypesFunc)();

private:
	// Everything setup built, undone; cleanup after a run, or phase two when it cannot end.
	static void teardown();

public:
	// p_argv holds the p_argc arguments after the program path. Anything but OK means
	// the process must end: what setup had built is already taken down.
	static Error setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase = true);
	static Error setup2();
	// True when a main loop was handed to the platform and the frame loop should run.
	static bool start();
	// One frame; true when the process should quit.
	static bool iteration();
	static void cleanup();

	// The platform's own classes (and their singletons) join the registry in phase two
	// and leave it at cleanup. The platform sits above this layer, so it hands these in
	// before setup; either may be null.
	static void set_platform_type_hooks(PlatformTypesFunc p_register, PlatformTypesFunc p_unregister);

	// Creates the 3D, then the 2D physics server, each the one its setting names or its
	// manager's default. Without either the result is an error: the frame loop cannot run.
	static Error initialize_physics();
	// Finishes and deletes them, in the same order.
	static void finalize_physics();

	// The once-a-second line: "Project FPS: 60 (16.6 mspf)". The milliseconds per frame
	// keep one decimal, cut rather than rounded.
	static String fps_report_text(uint32_t p_frames);
};

#endif // ZARVO_MAIN_H
