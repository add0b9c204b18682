#ifndef ZARVO_TESTS_SWEEP_THREAD_SWEEP_H
#define ZARVO_TESTS_SWEEP_THREAD_SWEEP_H

// The thread sweep: objects of every resource and node class a script can make, made,
// set up and freed on worker threads while the main thread runs frames of a small live
// level, as a game that loads its next level in the background does.

#include <vector>

#include "core/ustring.h"

namespace sweep {

// The classes the sweep takes, one a line: "resource NAME" or "node NAME".
void list_thread_classes();

// For each class in turn: p_workers threads each make p_objects objects of it, set every
// stored property to the value it reads back, as a loader does, give a node a branch of
// its own outside the tree, and free them; meanwhile the main thread runs frames that
// make, add and free a sprite, a mesh, an area and a falling body. Ends with the line
// "swept " and the classes joined by commas. Returns the process's exit code.
int sweep_threads(const std::vector<String> &p_classes, int p_workers, int p_objects);

} // namespace sweep

#endif // ZARVO_TESTS_SWEEP_THREAD_SWEEP_H
