#ifndef ZARVO_FLOAT_SELECT_H
#define ZARVO_FLOAT_SELECT_H

// MIN and MAX of two floats as selects rather than branches, answering bit for bit as the
// templates do (NaNs and signed zeros included): the solvers clamp impulses in loops
// whose comparisons go either way from one pass to the next, which a branch predicts
// badly. SSE's own minimum and maximum return their first operand only when the
// comparison holds, as the templates do.

#include "core/typedefs.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// p_a > p_b ? p_a : p_b, as MAX.
_FORCE_INLINE_ float select_max(float p_a, float p_b) {
#if defined(__SSE__) || defined(__x86_64__)
	return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(p_a), _mm_set_ss(p_b)));
#else
	return p_a > p_b ? p_a : p_b;
#endif
}

// p_a < p_b ? p_a : p_b, as MIN.
_FORCE_INLINE_ float select_min(float p_a, float p_b) {
#if defined(__SSE__) || defined(__x86_64__)
	return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(p_a), _mm_set_ss(p_b)));
#else
	return p_a < p_b ? p_a : p_b;
#endif
}

// CLAMP(p_v, -p_limit, p_limit) for a limit that is not below zero (a NaN limit is fine):
// the lower end then never lies above the upper one, so limiting from above first and
// then from below answers as CLAMP, whose tests both read p_v.
_FORCE_INLINE_ float select_clamp_symmetric(float p_v, float p_limit) {
	return select_max(-p_limit, select_min(p_limit, p_v));
}

#endif // ZARVO_FLOAT_SELECT_H
