#ifndef ZARVO_PYTHON_RUNNER_H
#define ZARVO_PYTHON_RUNNER_H

// Outside checks: the standard library of the system's own python3 judges what the
// engine wrote. The script goes into a file, so no shell quoting touches it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

// The interpreter of the distribution, with its full standard library (a python3 found
// first on PATH may be a version manager's shim without it).
inline const char *python_path() {
	return "/usr/bin/python3";
}

// The standard output of p_script run with p_input on standard input; false when the
// interpreter is missing or the script fails.
inline bool run_python(const std::string &p_script, const std::string &p_input, std::string &r_output) {
	r_output.clear();
	// Test programs run side by side: each call has files of its own.
	static int calls = 0;
	const std::string stem = testing::TempDir() + "/zarvo_check_" + std::to_string(getpid()) + "_" + std::to_string(calls++);
	const std::string script_path = stem + ".py";
	const std::string in_path = stem + ".in";
	const std::string out_path = stem + ".out";
	const std::pair<const std::string *, const std::string *> files[] = { { &script_path, &p_script },
		{ &in_path, &p_input } };
	for (const auto &file : files) {
		FILE *f = fopen(file.first->c_str(), "wb");
		if (!f) {
			return false;
		}
		fwrite(file.second->data(), 1, file.second->size(), f);
		fclose(f);
	}
	const std::string command = std::string(python_path()) + " " + script_path + " < " + in_path + " > " + out_path;
	if (system(command.c_str()) != 0) {
		return false;
	}
	FILE *result = fopen(out_path.c_str(), "rb");
	if (!result) {
		return false;
	}
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), result)) > 0) {
		r_output.append(buffer, n);
	}
	fclose(result);
	for (const std::string *path : { &script_path, &in_path, &out_path }) {
		remove(path->c_str());
	}
	return true;
}

inline bool python_available() {
	FILE *f = fopen(python_path(), "rb");
	if (!f) {
		return false;
	}
	fclose(f);
	return true;
}

#endif // ZARVO_PYTHON_RUNNER_H
