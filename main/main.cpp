#include "platform/headless/os_server.h"

// The process entry. Until the setup, start and frame loop exist, the executable can
// only say so: it does not pretend to run a project.
int main(int argc, char **argv) {
	(void)argc;
	(void)argv;
	OS_Server os;
	os.initialize_core();
	os.printerr("zarvo: running a project is not implemented yet.\n");
	os.finalize_core();
	return 255;
}
