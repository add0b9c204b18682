#ifndef ZARVO_NATIVE_ERROR_H
#define ZARVO_NATIVE_ERROR_H

// An error code a native library hands back, as the engine's Error. A library may answer
// any integer: one that names no Error reads as FAILED.

#include "core/error_list.h"
#include "modules/zvnative/zarvo_native_api.h"

inline Error native_error(zarvo_error p_code) {
	return p_code >= OK && p_code <= ERR_PRINTER_ON_FIRE ? Error(p_code) : FAILED;
}

#endif // ZARVO_NATIVE_ERROR_H
