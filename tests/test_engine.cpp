#include "tests/test_engine.h"

#include "core/os/memory.h"
#include "drivers/unix/os_unix.h"

static OS_Unix *test_os = nullptr;

void test_engine_setup() {
	test_os = new_object<OS_Unix>();
}

void test_engine_teardown() {
	free_object(test_os);
	test_os = nullptr;
}
