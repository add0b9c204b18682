#ifndef ZARVO_TESTS_OUTSIDE_TOOL_H
#define ZARVO_TESTS_OUTSIDE_TOOL_H

// Runs an outside tool (python3, msgfmt) on files of a TempDir, for checks of the
// engine's readers and writers against an independent implementation of the format.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/core/os/temp_dir.h"

inline bool outside_tool_exists(const char *p_tool) {
	const std::string command = std::string("command -v ") + p_tool + " > /dev/null 2>&1";
	return std::system(command.c_str()) == 0;
}

// Runs p_command in p_dir's directory; its standard output goes to r_output. True when
// it exits with 0.
inline bool run_outside_tool(const TempDir &p_dir, const std::string &p_command, std::string &r_output) {
	const std::string command = "cd '" + p_dir.path() + "' && " + p_command + " 2>&1";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) {
		return false;
	}
	char buffer[4096];
	size_t n;
	r_output.clear();
	while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
		r_output.append(buffer, n);
	}
	return pclose(pipe) == 0;
}

#endif // ZARVO_TESTS_OUTSIDE_TOOL_H
