/*
 * Reseeds a PCG32 from the clock and its current state, and builds floats from one or two of its
 * raw draws.
 */
#include "core/math/random_pcg.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/os/os.h"

void PCG32::randomize() {
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL(os);
	uint64_t t = os->get_unix_time() + os->get_ticks_usec();
	seed(t * state + DEFAULT_INC);
}

float PCG32::randf() {
	uint32_t e = rand();
	if (e == 0) {
		return 0.0f;
	}
	int z = __builtin_clz(e);
	// Setting the top bit keeps m between 2^31 and 2^32, so z = 0 gives 0.5 to 1 and z = 1 gives
	// 0.25 to 0.5.
	float m = float(rand() | 0x80000001u);
	return ::ldexpf(m, -32 - z);
}
