#include <cstdio>

#include "core/os/memory.h"
#include "main/main.h"
#include "platform/headless/api/api.h"
#include "platform/headless/api/java_class_wrapper.h"
#include "platform/headless/api/javascript.h"
#include "platform/headless/os_server.h"

// The bridge classes through which projects written for other platforms reach Java and
// the browser: registered Java side first, and their singletons deleted in that order.
static void register_bridge_types() {
	register_java_bridge_classes();
	register_javascript_bridge_classes();
}

static void unregister_bridge_types() {
	if (JavaClassWrapper::get_singleton()) {
		free_object(JavaClassWrapper::get_singleton());
	}
	if (JavaScript::get_singleton()) {
		free_object(JavaScript::get_singleton());
	}
}

// The process entry of the headless runtime. Setup brings the platform core up itself
// and its failure path takes it down again, so a failed setup ends here at once.
static int run(int argc, char **argv) {
	OS_Server os;
	Main::set_platform_type_hooks(register_bridge_types, unregister_bridge_types);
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

int main(int argc, char **argv) {
	// Static data made before main lives as long as the process; it is not counted.
	const uint64_t static_blocks = Memory::get_live_blocks();
	int exit_code = run(argc, argv);
	// Everything the run allocated is gone with the platform object; what is left was
	// lost by some part of it. The loggers are gone too, hence the plain write.
	const uint64_t live = Memory::get_live_blocks();
	if (live != static_blocks) {
		fprintf(stderr, "WARNING: %lld engine memory blocks were never freed.\n", (long long)(live - static_blocks));
	}
	return exit_code;
}
