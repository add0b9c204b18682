#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/os/memory.h"
#include "core/os/thread.h"
#include "core/static_init.h"
#include "core/ustring.h"
#include "tests/test_engine.h"

namespace {

int construction_counter = 0;
bool print_teardown = false;
bool report_in_teardown = false;

struct StartupProbe {
	const char *name;
	int constructed_as = 0;
	uint64_t live_blocks_seen = 0;
	Thread::ID thread_seen = 0;
	int node_name_characters_seen = -1;

	explicit StartupProbe(const char *p_name) :
			name(p_name) {
		constructed_as = ++construction_counter;
		live_blocks_seen = Memory::get_live_blocks();
		thread_seen = Thread::get_caller_id();
		if (constructed_as == 2) {
			node_name_characters_seen = String::invalid_node_name_characters.length();
		}
	}
	~StartupProbe() {
		if (print_teardown) {
			fprintf(stderr, "release %s\n", name);
		}
		if (report_in_teardown) {
			report_error("~StartupProbe", "tests/core/test_static_init.cpp", 1, "Condition \"late\" is true.");
		}
	}
};

// Defined later in the file but ordered earlier: the table decides, not the file.
StartupProbe late_probe ZARVO_STATIC_INIT(STATIC_INIT_RESOURCE_CACHE)("late");
StartupProbe early_probe ZARVO_STATIC_INIT(STATIC_INIT_RESOURCE_SAVERS)("early");

} // namespace

TEST(StaticInit, EntriesRunInTableOrderBeforeMain) {
	EXPECT_EQ(early_probe.constructed_as, 1);
	EXPECT_EQ(late_probe.constructed_as, 2);
	// Nothing of the engine allocates before the first entry runs.
	EXPECT_EQ(early_probe.live_blocks_seen, 0u);
	// The start-up runs on the main thread, whose id is recorded there.
	EXPECT_EQ(early_probe.thread_seen, Thread::get_main_id());
	EXPECT_EQ(Thread::get_caller_id(), Thread::get_main_id());
	EXPECT_NE(Thread::get_main_id(), Thread::get_not_running_id());
	// Entries of other files come in their place too: the node-name characters, an
	// earlier entry defined in another file, are built before the later probe.
	EXPECT_EQ(late_probe.node_name_characters_seen, 9);
}

TEST(StaticInit, TeardownRunsInReverseOrderAfterExit) {
	EXPECT_EXIT(
			{
				print_teardown = true;
				exit(0);
			},
			testing::ExitedWithCode(0), "release late\nrelease early\n");
}

TEST(StaticInit, TeardownReportsReachStderrOnceThePlatformIsGone) {
	EXPECT_EXIT(
			{
				test_engine_teardown();
				report_in_teardown = true;
				exit(0);
			},
			testing::ExitedWithCode(0),
			"\\*\\*ERROR\\*\\*: Condition \"late\" is true.\n"
			"   At: tests/core/test_static_init.cpp:1:~StartupProbe\\(\\) - Condition \"late\" is true.\n");
}
