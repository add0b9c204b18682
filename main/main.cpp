#include "main/main.h"

#include "core/os/os.h"

// The life cycle is not written yet: setup says so and fails, so the process exits with
// the setup failure code instead of pretending to run a project.
Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[], bool p_second_phase) {
	(void)p_execpath;
	(void)p_argc;
	(void)p_argv;
	(void)p_second_phase;
	OS::get_singleton()->printerr("zarvo: running a project is not implemented yet.\n");
	return ERR_UNAVAILABLE;
}

Error Main::setup2() {
	return ERR_UNAVAILABLE;
}

bool Main::start() {
	return false;
}

bool Main::iteration() {
	return true;
}

void Main::cleanup() {
}
