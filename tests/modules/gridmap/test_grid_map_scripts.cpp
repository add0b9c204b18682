// Every program under tests/modules/gridmap/scripts runs through "zarvo -s" in a project of
// its own. Beside "name.zv" stand "name.out", its whole standard output after the banner,
// and "name.err", lines that must each appear in its error output. The text scene the grid
// map program saves is read back by python3, whose struct decodes the stored cells.
#include <gtest/gtest.h>

#include "tests/core/python_runner.h"
#include "tests/platform/headless/script_fixtures.h"

namespace {

TEST(GridMapScripts, ProgramsPrintWhatTheirFixturesHold) {
	const std::vector<std::string> names = script_fixture_names(ZARVO_GRIDMAP_SCRIPTS_DIR);
	ASSERT_FALSE(names.empty()) << ZARVO_GRIDMAP_SCRIPTS_DIR;
	for (const std::string &name : names) {
		ZarvoSandbox box;
		check_script_fixture(box, ZARVO_GRIDMAP_SCRIPTS_DIR, name,
				"config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
		if (name == "grid_map") {
			const std::string scene = read_fixture_text(box.dir / "grid.tscn");
			ASSERT_FALSE(scene.empty());
			const std::string decode = R"(
import re, struct, sys
text = sys.stdin.read()
m = re.search(r'"cells": PoolIntArray\(([^)]*)\)', text)
v = [int(t) for t in m.group(1).replace(',', ' ').split()]
for i in range(0, len(v), 3):
    x, y, z, _ = struct.unpack('<hhhH', struct.pack('<ii', v[i], v[i + 1]))
    word, = struct.unpack('<I', struct.pack('<i', v[i + 2]))
    print(x, y, z, word & 0xFFFF, (word >> 16) & 31)
)";
			std::string cells;
			ASSERT_TRUE(run_python(decode, scene, cells)) << scene;
			EXPECT_EQ(cells, "-3 7 -300 65535 23\n") << scene;
		}
	}
}

} // namespace
