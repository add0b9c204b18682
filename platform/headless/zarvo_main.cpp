#include "main/main.h"
#include "platform/headless/os_server.h"

// The process entry of the headless runtime. Setup brings the platform core up itself
// and its failure path takes it down again, so a failed setup ends here at once.
int main(int argc, char **argv) {
	OS_Server os;
	Error err = Main::setup(argv[0], argc - 1, &argv[1]);
	if (err != OK) {
		return 255;
	}
	if (Main::start()) {
		os.run();
	}
	Main::cleanup();
	return os.get_exit_code();
}
