#ifndef ZARVO_TESTS_SCRIPT_FIXTURES_H
#define ZARVO_TESTS_SCRIPT_FIXTURES_H

// A folder of script fixtures: programs "name.zv", each beside "name.out", its whole
// standard output after the banner, and optionally "name.err", lines that must each
// appear in its error output. Each runs through "zarvo -s" in a project of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/headless/zarvo_process.h"

// The whole file, or "" when it cannot be read.
inline std::string read_fixture_text(const std::string &p_path) {
	std::ifstream f(p_path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

// The programs of p_dir by name, without the extension, in name order; empty when the
// folder cannot be read.
inline std::vector<std::string> script_fixture_names(const std::string &p_dir) {
	std::vector<std::string> names;
	DIR *d = opendir(p_dir.c_str());
	if (!d) {
		return names;
	}
	while (dirent *e = readdir(d)) {
		const std::string n = e->d_name;
		if (n.size() > 3 && n.compare(n.size() - 3, 3, ".zv") == 0) {
			names.push_back(n.substr(0, n.size() - 3));
		}
	}
	closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

// What a program printed: its standard output without the banner and the blank line that
// follows it.
inline std::string output_after_banner(const std::string &p_out) {
	std::string out = p_out;
	const size_t nl = out.find('\n');
	if (out.compare(0, 5, "Zarvo") == 0 && nl != std::string::npos) {
		out = out.substr(nl + 1);
	}
	if (out.compare(0, 2, " \n") == 0) {
		out = out.substr(2);
	}
	return out;
}

// Runs fixture p_name of p_dir in p_box, under the project settings text p_project, and
// checks that it exits with 0 and prints what its fixture files hold.
inline ZarvoRun check_script_fixture(const ZarvoSandbox &p_box, const std::string &p_dir, const std::string &p_name,
		const std::string &p_project) {
	p_box.dir.write("project.zarvo", p_project);
	p_box.dir.write(p_name + ".zv", read_fixture_text(p_dir + "/" + p_name + ".zv"));
	const ZarvoRun run = p_box.run({ "-s", p_name + ".zv" });
	EXPECT_EQ(run.code, 0) << p_name << "\n"
						   << run.err;
	EXPECT_EQ(output_after_banner(run.out), read_fixture_text(p_dir + "/" + p_name + ".out")) << p_name;
	std::istringstream lines(read_fixture_text(p_dir + "/" + p_name + ".err"));
	std::string line;
	while (std::getline(lines, line)) {
		EXPECT_NE(run.err.find(line), std::string::npos) << p_name << ": " << line << "\n"
														 << run.err;
	}
	return run;
}

#endif // ZARVO_TESTS_SCRIPT_FIXTURES_H
