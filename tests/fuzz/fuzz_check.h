#ifndef ZARVO_FUZZ_CHECK_H
#define ZARVO_FUZZ_CHECK_H

// What must hold for any input: a failed check names itself and stops the run, so that
// the fuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(m_cond)                                                               \
	do {                                                                                 \
		if (!(m_cond)) {                                                                 \
			fprintf(stderr, "Check failed: %s (%s:%d)\n", #m_cond, __FILE__, __LINE__); \
			abort();                                                                     \
		}                                                                                \
	} while (0)

#endif // ZARVO_FUZZ_CHECK_H
