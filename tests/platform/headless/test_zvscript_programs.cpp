#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include "tests/platform/headless/zarvo_process.h"

// Every program under tests/modules/zvscript runs through "zarvo -s" in a project of its
// own. Beside "name.zv" stand "name.out", its whole standard output after the banner,
// and optionally "name.err", lines that must each appear in its error output. A first
// line "# exit: N" gives the exit code it must end with (0 otherwise).

namespace {

std::string read_file(const std::string &p_path, bool *r_found = nullptr) {
	std::ifstream f(p_path, std::ios::binary);
	if (r_found) {
		*r_found = bool(f);
	}
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

std::vector<std::string> script_programs() {
	std::vector<std::string> names;
	DIR *d = opendir(ZARVO_SCRIPT_TESTS_DIR);
	if (!d) {
		return names;
	}
	while (dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n.size() > 3 && n.compare(n.size() - 3, 3, ".zv") == 0) {
			names.push_back(n.substr(0, n.size() - 3));
		}
	}
	closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

// The output the program made: without the banner and the blank line that follows it.
std::string program_output(const std::string &p_out) {
	std::string out = p_out;
	size_t nl = out.find('\n');
	if (out.compare(0, 5, "Zarvo") == 0 && nl != std::string::npos) {
		out = out.substr(nl + 1);
	}
	if (out.compare(0, 2, " \n") == 0) {
		out = out.substr(2);
	}
	return out;
}

} // namespace

TEST(ZVScriptPrograms, RunWithTheirExpectedOutputAndExitCode) {
	std::vector<std::string> names = script_programs();
	ASSERT_FALSE(names.empty());
	for (const std::string &name : names) {
		const std::string base = std::string(ZARVO_SCRIPT_TESTS_DIR) + "/" + name;
		const std::string source = read_file(base + ".zv");
		const std::string expected = read_file(base + ".out");
		bool has_err = false;
		const std::string expected_err = read_file(base + ".err", &has_err);
		int expected_code = 0;
		if (source.compare(0, 8, "# exit: ") == 0) {
			expected_code = std::atoi(source.c_str() + 8);
		}

		ZarvoSandbox box;
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
		box.dir.write(name + ".zv", source);
		ZarvoRun run = box.run({ "-s", name + ".zv" });
		EXPECT_EQ(run.code, expected_code) << name << "\n" << run.err;
		EXPECT_EQ(program_output(run.out), expected) << name << "\n" << run.err;
		if (has_err) {
			std::istringstream lines(expected_err);
			std::string line;
			while (std::getline(lines, line)) {
				if (!line.empty()) {
					EXPECT_NE(run.err.find(line), std::string::npos) << name << ": missing \"" << line << "\" in\n" << run.err;
				}
			}
		} else {
			EXPECT_EQ(run.err, "") << name;
		}
	}
}
