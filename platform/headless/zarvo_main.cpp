#include "main/main.h"
#include "platform/headless/os_server.h"

// The process entry of the headless runtime.
int main(int argc, char **argv) {
	OS_Server os;
	os.initialize_core();
	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err != OK) {
		os.finalize_core();
		return 255;
	}
	os.finalize_core();
	return os.get_exit_code();
}
