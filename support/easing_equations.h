#ifndef ZARVO_EASING_EQUATIONS_H
#define ZARVO_EASING_EQUATIONS_H

// The easing equations: eleven curve families, each in four directions, that map the time
// elapsed in a transition to a value between a begin value and the begin value plus a
// change. Every equation takes (t, b, c, d): time elapsed, begin value, change, duration,
// and gives b at t = 0 and (up to float rounding) b + c at t = d; expo in and expo out-in
// stop just short of it, and elastic and back overshoot on the way.
//
// The arithmetic is 32-bit float except where a power is taken: powers go through the
// double-precision pow, and the products and sums around them stay in double until the
// result is rounded to float. The equations divide by d unchecked: a caller that may pass
// a duration of 0 decides itself what that yields.
//
// Self-contained: no engine headers, no state, no allocation.

namespace easing {

typedef float (*Equation)(float p_t, float p_b, float p_c, float p_d);

// Rows of the table, in this order.
enum Transition {
	TRANSITION_LINEAR,
	TRANSITION_SINE,
	TRANSITION_QUINT,
	TRANSITION_QUART,
	TRANSITION_QUAD,
	TRANSITION_EXPO,
	TRANSITION_ELASTIC,
	TRANSITION_CUBIC,
	TRANSITION_CIRC,
	TRANSITION_BOUNCE,
	TRANSITION_BACK,
	TRANSITION_COUNT,
};

// Columns of the table, in this order.
enum Ease {
	EASE_IN,
	EASE_OUT,
	EASE_IN_OUT,
	EASE_OUT_IN,
	EASE_COUNT,
};

// Indexed [transition][ease]; every entry is filled.
extern const Equation table[TRANSITION_COUNT][EASE_COUNT];

} // namespace easing

#endif // ZARVO_EASING_EQUATIONS_H
