// Every program under tests/modules/csg/scripts runs through "zarvo -s". Beside "name.zv"
// stand "name.out", its whole standard output after the banner, and "name.err", lines
// that must each appear in its error output.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include "tests/platform/headless/zarvo_process.h"

namespace {

// The file is read in binary, so the comparison below is byte for byte. A file that cannot be
// opened gives an empty string: a script without an ".err" file then has no error lines to look
// for.
std::string read_csg_script_text(const std::string &p_path) {
	std::ifstream f(p_path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

TEST(CSGScripts, ProgramsPrintWhatTheirFixturesHold) {
	const std::string dir = ZARVO_CSG_SCRIPTS_DIR;
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());
	ASSERT_NE(d, nullptr) << dir;
	while (dirent *e = readdir(d)) {
		const std::string n = e->d_name;
		// A file called just ".zv" has size 3 and is passed over, so no program has an empty name;
		// "box.zv" becomes "box".
		if (n.size() > 3 && n.compare(n.size() - 3, 3, ".zv") == 0) {
			names.push_back(n.substr(0, n.size() - 3));
		}
	}
	closedir(d);
	// readdir promises no order, so sorting keeps the order of runs the same everywhere.
	std::sort(names.begin(), names.end());
	ASSERT_FALSE(names.empty());
	for (const std::string &name : names) {
		ZarvoSandbox box;
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
		box.dir.write(name + ".zv", read_csg_script_text(dir + "/" + name + ".zv"));
		const ZarvoRun run = box.run({ "-s", name + ".zv" });
		EXPECT_EQ(run.code, 0) << name << "\n" << run.err;
		std::string out = run.out;
		const size_t banner = out.find("\n \n");
		// Output that does not begin with "Zarvo" is compared whole. Otherwise "Zarvo x\n \nhi\n"
		// is cut behind the three characters of the first match and leaves "hi\n".
		if (out.compare(0, 5, "Zarvo") == 0 && banner != std::string::npos) {
			out = out.substr(banner + 3);
		}
		EXPECT_EQ(out, read_csg_script_text(dir + "/" + name + ".out")) << name;
		std::istringstream lines(read_csg_script_text(dir + "/" + name + ".err"));
		std::string line;
		while (std::getline(lines, line)) {
			// Lines are looked up as substrings anywhere in the error output, so neither their
			// order nor their number of occurrences is checked.
			EXPECT_NE(run.err.find(line), std::string::npos) << name << ": " << line << "\n" << run.err;
		}
	}
}

} // namespace
