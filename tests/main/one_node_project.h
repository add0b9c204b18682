#ifndef ZARVO_TESTS_MAIN_ONE_NODE_PROJECT_H
#define ZARVO_TESTS_MAIN_ONE_NODE_PROJECT_H

#include <cstdlib>

#include "tests/core/os/temp_dir.h"

// A project in p_dir whose main scene is one plain node, with HOME and XDG_DATA_HOME
// pointed inside the folder, so that a start-up reads and writes nothing outside it.
inline void write_one_node_project(TempDir &p_dir) {
	p_dir.mkdir("home");
	p_dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n");
	p_dir.write("main.tscn", "[zv_scene format=2]\n\n[node name=\"Main\" type=\"Node\"]\n");
	setenv("HOME", (p_dir / "home").c_str(), 1);
	setenv("XDG_DATA_HOME", (p_dir / "home/.local/share").c_str(), 1);
}

#endif // ZARVO_TESTS_MAIN_ONE_NODE_PROJECT_H
