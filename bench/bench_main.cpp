#include <benchmark/benchmark.h>

#include "core/os/memory.h"
#include "platform/headless/os_server.h"

// The platform object gives reports a logger, as in the real process.
int main(int argc, char **argv) {
	OS_Server *os = new_object<OS_Server>();
	os->initialize_core();
	::benchmark::Initialize(&argc, argv);
	if (::benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return 1;
	}
	::benchmark::RunSpecifiedBenchmarks();
	::benchmark::Shutdown();
	os->finalize_core();
	free_object(os);
	return 0;
}
