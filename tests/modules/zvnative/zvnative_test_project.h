#ifndef ZARVO_ZVNATIVE_TEST_PROJECT_H
#define ZARVO_ZVNATIVE_TEST_PROJECT_H

// A scratch project for the native extension tests: a directory that "res://" stands for,
// holding copies of the test libraries under the names a test gives them, and the log the
// libraries append their entry calls to.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/os/memory.h"
#include "core/project_settings.h"

class ZVNativeTestProject {
public:
	std::string dir;
	std::string log_path;
	ProjectSettings *settings = nullptr;

	ZVNativeTestProject() {
		static int projects = 0;
		dir = testing::TempDir() + "zvnative_" + std::to_string(getpid()) + "_" + std::to_string(projects++);
		std::filesystem::create_directories(dir);
		log_path = dir + "/entries.log";
		setenv("ZVN_TEST_LOG", log_path.c_str(), 1);
		unsetenv("ZVN_TEST_DUMP");
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(String::utf8(dir.c_str()));
	}

	~ZVNativeTestProject() {
		free_object(settings);
		unsetenv("ZVN_TEST_LOG");
		unsetenv("ZVN_TEST_DUMP");
		std::error_code ignored;
		std::filesystem::remove_all(dir, ignored);
	}

	// Copies the test library built as p_library (see tests/CMakeLists.txt) to
	// res://p_name; gives the absolute path of the copy.
	std::string add_library(const std::string &p_library, const std::string &p_name) const {
		const std::string to = dir + "/" + p_name;
		std::filesystem::copy_file(std::string(ZARVO_ZVNATIVE_TEST_LIBS) + "/zvn_test_" + p_library + ".so", to,
				std::filesystem::copy_options::overwrite_existing);
		return to;
	}

	void write_file(const std::string &p_name, const std::string &p_text) const {
		std::ofstream(dir + "/" + p_name, std::ios::binary) << p_text;
	}

	std::string read_file(const std::string &p_name) const {
		std::ifstream in(dir + "/" + p_name, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	// The entry calls the libraries made so far, one "<entry> <library>" per line.
	std::vector<std::string> entries() const {
		std::vector<std::string> lines;
		std::ifstream in(log_path);
		std::string line;
		while (std::getline(in, line)) {
			lines.push_back(line);
		}
		return lines;
	}

	// Whether the file at p_absolute_path is mapped into this process now.
	static bool is_loaded(const std::string &p_absolute_path) {
		std::ifstream maps("/proc/self/maps");
		std::string line;
		while (std::getline(maps, line)) {
			if (line.size() >= p_absolute_path.size() &&
					line.compare(line.size() - p_absolute_path.size(), p_absolute_path.size(), p_absolute_path) == 0) {
				return true;
			}
		}
		return false;
	}
};

#endif // ZARVO_ZVNATIVE_TEST_PROJECT_H
