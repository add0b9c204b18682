#ifndef ZARVO_RANDOM_PCG_H
#define ZARVO_RANDOM_PCG_H

// PCG32 (permuted congruential generator, 64-bit state, 32-bit XSH-RR output).
//
// This generator is for gameplay, effects and tests only. Its output is predictable
// from a few draws, and the engine's global instance starts from a fixed seed, so it
// must never produce keys, nonces, tokens, passwords or anything else an attacker must
// not guess: use the crypto layer's random source for those.

#include "core/typedefs.h"

class PCG32 {
public:
	static constexpr uint64_t MULTIPLIER = 6364136223846793005ULL;
	static constexpr uint64_t DEFAULT_SEED = 12047754176567800795ULL; // 0xa7323897838d73db
	static constexpr uint64_t DEFAULT_INC = 1442695040888963407ULL; // 0x14057b7ef767814f

	// Field order is part of the layout other code relies on.
	uint64_t state;
	uint64_t inc; // always odd: current_inc * 2 + 1
	uint64_t current_seed; // the seed given, then the state before the latest draw
	uint64_t current_inc; // stream selector

	// The values that seeding with DEFAULT_SEED on stream DEFAULT_INC produces, written
	// out so that a static generator is ready before any code runs.
	constexpr PCG32() :
			state(0xa81d966e14d85c11ULL),
			inc(0x280af6fdeecf029fULL),
			current_seed(DEFAULT_SEED),
			current_inc(DEFAULT_INC) {}

	// The XSH-RR output of a state value, without stepping.
	static _FORCE_INLINE_ uint32_t output(uint64_t p_state) {
		uint32_t xorshifted = uint32_t(((p_state >> 18u) ^ p_state) >> 27u);
		uint32_t rot = uint32_t(p_state >> 59u);
		return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
	}

	// One draw: steps the state and returns the output of the state before the step.
	_FORCE_INLINE_ uint32_t rand() {
		uint64_t old = state;
		current_seed = old;
		state = old * MULTIPLIER + (inc | 1u);
		return output(old);
	}
	// [0, 1]: the first draw picks the binary exponent, the second the mantissa.
	float randf();

	// The PCG seeding procedure: from state 0 one step, add the seed, one more step.
	void seed(uint64_t p_seed) {
		current_seed = p_seed;
		inc = current_inc * 2u + 1u;
		state = (p_seed + inc) * MULTIPLIER + inc;
	}

	// Reseeds from the clock mixed with the current state, so that two calls within the
	// same clock tick still give different streams.
	void randomize();
};

#endif // ZARVO_RANDOM_PCG_H
