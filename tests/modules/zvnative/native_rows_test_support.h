#ifndef ZARVO_TESTS_NATIVE_ROWS_TEST_SUPPORT_H
#define ZARVO_TESTS_NATIVE_ROWS_TEST_SUPPORT_H

// Shared by the tests that run a C test library against the table and compare what it
// prints with what a python3 script works out for the same steps.

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/print_string.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace zvn_rows_test {

// Every line printed while it lives.
struct PrintedLines {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;
	PrintedLines() {
		entry.printfunc = [](void *p_self, const String &p_line, bool) {
			static_cast<PrintedLines *>(p_self)->lines.push_back(p_line.utf8().get_data());
		};
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintedLines() { remove_print_handler(&entry); }
};

// The lines a script of this folder prints, run by the system's python3.
inline std::vector<std::string> python_lines(const char *p_script) {
	const std::string command = std::string("/usr/bin/python3 ") + ZARVO_ZVNATIVE_TEST_SOURCES + "/" + p_script;
	std::vector<std::string> lines;
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) {
		return lines;
	}
	std::string line;
	char buffer[512];
	while (fgets(buffer, sizeof(buffer), pipe)) {
		line += buffer;
		if (!line.empty() && line.back() == '\n') {
			line.pop_back();
			lines.push_back(line);
			line.clear();
		}
	}
	if (!line.empty()) {
		lines.push_back(line);
	}
	pclose(pipe);
	return lines;
}

// A test library of the build, opened on its own.
inline void *open_test_library(const char *p_name) {
	return dlopen((std::string(ZARVO_ZVNATIVE_TEST_LIBS) + "/" + p_name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Line by line, then the counts.
inline void expect_lines(const std::vector<std::string> &p_lines, const std::vector<std::string> &p_expected) {
	for (size_t i = 0; i < p_expected.size() && i < p_lines.size(); i++) {
		EXPECT_EQ(p_lines[i], p_expected[i]) << "line " << i;
	}
	EXPECT_EQ(p_lines.size(), p_expected.size());
}

// "function|condition|message", one line per report.
inline std::string all_reports(const ReportCapture &p_reports) {
	std::string out;
	for (const ReportCapture::Report &r : p_reports.reports) {
		out += r.function + "|" + r.condition + "|" + r.message + "\n";
	}
	return out;
}

} // namespace zvn_rows_test

#endif // ZARVO_TESTS_NATIVE_ROWS_TEST_SUPPORT_H
