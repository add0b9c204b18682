// A program built on the whole engine that brings the platform's core up and down and
// never starts the engine, as the benchmark programs' own processes do (each game runs in
// a child that starts it). The engine's name table is never set up here, so anything in
// static storage that releases a name at exit reports; the platform tests run this program
// and expect it to end with status 0 and nothing on standard error.

#include "core/os/memory.h"
#include "platform/headless/os_server.h"

int main() {
	OS_Server *os = new_object<OS_Server>();
	os->initialize_core();
	os->finalize_core();
	free_object(os);
	return 0;
}
