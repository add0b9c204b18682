#ifndef ZARVO_GLOBAL_CONSTANTS_H
#define ZARVO_GLOBAL_CONSTANTS_H

// The process-wide, ordered table of named integer constants that script languages and
// the native extension interface offer as global names. Readers walk it by index, and
// some keep an index, so the order of the entries is part of the contract: entries may
// only be appended.

#include "core/typedefs.h"

// Fills the table; called once while the core types register.
void register_global_constants();
// Empties the table at teardown.
void unregister_global_constants();

// The number of entries: 0 before registration and after teardown.
int global_constant_count();
// The entry's name (static text) and value. An index outside 0 to count - 1 is reported
// and answers null or 0.
const char *global_constant_name(int p_idx);
int global_constant_value(int p_idx);

#endif // ZARVO_GLOBAL_CONSTANTS_H
