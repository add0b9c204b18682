#include <cstdio>

#include "drivers/unix/os_unix.h"

// The process entry. Until the setup, start and frame loop exist, the executable can
// only say so: it does not pretend to run a project.
int main(int argc, char **argv) {
	(void)argc;
	(void)argv;
	OS_Unix os;
	os.printerr("zarvo: running a project is not implemented yet.\n");
	return 255;
}
