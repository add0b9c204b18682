#include <gtest/gtest.h>

#include "core/os/memory.h"
#include "tests/test_engine.h"

// The project's own leak check: every test must leave the count of live engine blocks
// where it found it.
class LiveBlockCheck : public ::testing::EmptyTestEventListener {
	uint64_t at_start = 0;

	void OnTestStart(const ::testing::TestInfo &) override {
		at_start = Memory::get_live_blocks();
	}

	void OnTestEnd(const ::testing::TestInfo &p_info) override {
		uint64_t at_end = Memory::get_live_blocks();
		if (at_end != at_start && !p_info.result()->Skipped()) {
			ADD_FAILURE() << "Engine blocks leaked by " << p_info.test_suite_name() << "." << p_info.name()
						  << ": " << at_start << " live at start, " << at_end << " at end";
		}
	}
};

int main(int argc, char **argv) {
	::testing::InitGoogleTest(&argc, argv);
	::testing::GTEST_FLAG(death_test_style) = "threadsafe";
	test_engine_setup();
	::testing::UnitTest::GetInstance()->listeners().Append(new LiveBlockCheck);
	int result = RUN_ALL_TESTS();
	test_engine_teardown();
	return result;
}
