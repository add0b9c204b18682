#include "core/math/random_pcg.h"

#include "core/error_macros.h"
#include "core/os/os.h"

void PCG32::randomize() {
	OS *os = OS::get_singleton();
	ERR_FAIL_NULL(os);
	uint64_t t = os->get_unix_time() + os->get_ticks_usec();
	seed(t * state + DEFAULT_INC);
}
