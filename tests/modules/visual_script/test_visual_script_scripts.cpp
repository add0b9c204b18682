// Every program under tests/modules/visual_script/scripts runs through "zarvo -s" in a
// project of its own. Beside "name.zv" stand "name.out", its whole standard output after
// the banner, and "name.err", lines that must each appear in its error output.
#include <gtest/gtest.h>

#include "tests/platform/headless/script_fixtures.h"

namespace {

TEST(VisualScriptScripts, ProgramsPrintWhatTheirFixturesHold) {
	const std::vector<std::string> names = script_fixture_names(ZARVO_VISUAL_SCRIPT_SCRIPTS_DIR);
	ASSERT_FALSE(names.empty()) << ZARVO_VISUAL_SCRIPT_SCRIPTS_DIR;
	for (const std::string &name : names) {
		ZarvoSandbox box;
		check_script_fixture(box, ZARVO_VISUAL_SCRIPT_SCRIPTS_DIR, name,
				"config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	}
}

} // namespace
