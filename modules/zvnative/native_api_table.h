#ifndef ZARVO_NATIVE_API_TABLE_H
#define ZARVO_NATIVE_API_TABLE_H

// The constant chain of function tables handed to native libraries. Everything in it is
// fixed when the engine is built: nothing fills, patches or registers rows at run time,
// and the address handed out stays the same for the life of the process.

#include "modules/zvnative/zarvo_native_api.h"

struct NativeApiTable {
	// The core 1.0 table, the one way in: later core versions hang off its `next`, the
	// extension tables off its extension array.
	static const zarvo_core_api_struct *get_core_api();
};

#endif // ZARVO_NATIVE_API_TABLE_H
