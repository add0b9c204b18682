// Scripts of a plug-in language run by the real executable: each program under
// tests/modules/zvnative/scripts that uses the toy language (libs/zvn_toy_language.c)
// runs through "zarvo -s" in a project that opens the toy library as a singleton, with
// the ".toy" sources it loads; its standard output after the banner must equal
// "name.out".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/headless/zarvo_process.h"

namespace {

std::string read_program(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

} // namespace

TEST(PluginScriptPrograms, RunWithTheirExpectedOutput) {
	const std::string dir = std::string(ZARVO_ZVNATIVE_SCRIPT_TESTS_DIR);
	for (const std::string name : { "toy_language" }) {
		ZarvoSandbox box;
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n\n"
									   "[zvnative]\n\nsingletons=[ \"res://toy.zvnlib\" ]\n");
		std::filesystem::copy_file(std::string(ZARVO_ZVNATIVE_TEST_LIBS) + "/zvn_test_toy.so", std::string(box.dir / "toy.so"));
		box.dir.write("toy.zvnlib", "[entry]\n\"X11\"=\"res://toy.so\"\n\"Server\"=\"res://toy.so\"\n");
		box.dir.write("a.toy", "method add\nmethod echo\nmethod argc\nsignal hit\nproperty hp 2\n");
		box.dir.write("bad.toy", "error 9\n");
		box.dir.write(name + ".zv", read_program(dir + "/" + name + ".zv"));
		ZarvoRun run = box.run({ "-s", name + ".zv" });
		EXPECT_EQ(run.code, 0) << run.err;
		std::string out = run.out;
		const size_t nl = out.find('\n');
		if (out.compare(0, 5, "Zarvo") == 0 && nl != std::string::npos) {
			out = out.substr(nl + 1);
		}
		if (out.compare(0, 2, " \n") == 0) {
			out = out.substr(2);
		}
		EXPECT_EQ(out, read_program(dir + "/" + name + ".out")) << run.err;
	}
}
