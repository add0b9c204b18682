// Scripts that use classes of a native library: each program under
// tests/modules/zvnative/scripts runs through "zarvo -s" in a project holding the counting
// test library (libs/zvn_counter_library.c), its description and "zvns" files naming
// "Counter" and "E"; its standard output after the banner must equal "name.out".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/headless/zarvo_process.h"

namespace {

std::string read_text(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string zvns(const std::string &p_class) {
	return "[zv_resource type=\"NativeScript\" load_steps=2 format=2]\n\n"
		   "[ext_resource path=\"res://counter.zvnlib\" type=\"ZVNativeLibrary\" id=1]\n\n"
		   "[resource]\nclass_name = \"" +
			p_class + "\"\nlibrary = ExtResource( 1 )\n";
}

} // namespace

TEST(NativeScriptPrograms, RunWithTheirExpectedOutput) {
	const std::string dir = std::string(ZARVO_ZVNATIVE_SCRIPT_TESTS_DIR);
	for (const std::string name : { "native_counter" }) {
		ZarvoSandbox box;
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
		std::filesystem::copy_file(std::string(ZARVO_ZVNATIVE_TEST_LIBS) + "/zvn_test_counter.so",
				std::string(box.dir / "counter.so"));
		box.dir.write("counter.zvnlib", "[entry]\n\"X11\"=\"res://counter.so\"\n\"Server\"=\"res://counter.so\"\n");
		box.dir.write("counter.zvns", zvns("Counter"));
		box.dir.write("e.zvns", zvns("E"));
		box.dir.write(name + ".zv", read_text(dir + "/" + name + ".zv"));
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
		EXPECT_EQ(out, read_text(dir + "/" + name + ".out")) << run.err;
	}
}
