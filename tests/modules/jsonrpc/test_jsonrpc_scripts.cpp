// Every program under tests/modules/jsonrpc/scripts runs through "zarvo -s" and prints what
// its fixture files hold.

#include <gtest/gtest.h>

#include "tests/platform/headless/script_fixtures.h"

namespace {

TEST(JSONRPCScripts, ProgramsPrintWhatTheirFixturesHold) {
	const std::vector<std::string> names = script_fixture_names(ZARVO_JSONRPC_SCRIPTS_DIR);
	ASSERT_FALSE(names.empty()) << ZARVO_JSONRPC_SCRIPTS_DIR;
	for (const std::string &name : names) {
		ZarvoSandbox box;
		check_script_fixture(box, ZARVO_JSONRPC_SCRIPTS_DIR, name,
				"config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	}
}

} // namespace
