#include <benchmark/benchmark.h>

#include "core/os/memory.h"
#include "drivers/unix/os_unix.h"

// The platform object gives reports a logger, as in the real process.
int main(int argc, char **argv) {
	OS_Unix *os = new_object<OS_Unix>();
	::benchmark::Initialize(&argc, argv);
	if (::benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return 1;
	}
	::benchmark::RunSpecifiedBenchmarks();
	::benchmark::Shutdown();
	free_object(os);
	return 0;
}
