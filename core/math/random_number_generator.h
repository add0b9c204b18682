#ifndef ZARVO_RANDOM_NUMBER_GENERATOR_H
#define ZARVO_RANDOM_NUMBER_GENERATOR_H

// A script's own deterministic random stream, separate from the global generator. The
// seed and state are handed out so that a stream can be saved and resumed. Like the
// generator it wraps it is predictable: never a source of keys or tokens.

#include "core/math/random_pcg.h"
#include "core/reference.h"

class RandomNumberGenerator : public Reference {
	ZARVO_CLASS(RandomNumberGenerator, Reference);

	PCG32 randbase;

protected:
	static void register_methods();

public:
	void set_seed(uint64_t p_seed) { randbase.seed(p_seed); }
	// The seed given, or after a draw the state that draw started from.
	uint64_t get_seed() const { return randbase.current_seed; }
	void set_state(uint64_t p_state) { randbase.state = p_state; }
	uint64_t get_state() const { return randbase.state; }

	uint32_t randi() { return randbase.rand(); }
	// [0, 1]: the first draw picks the binary exponent, the second the mantissa.
	float randf();
	// Box-Muller; a zero second uniform value is drawn again rather than giving infinity.
	float randfn(float p_mean = 0.0f, float p_deviation = 1.0f);
	float randf_range(float p_from, float p_to) { return (p_to - p_from) * randf() + p_from; }
	// Both ends included, either order.
	int32_t randi_range(int32_t p_from, int32_t p_to);
	void randomize() { randbase.randomize(); }

	RandomNumberGenerator() {}
};

#endif // ZARVO_RANDOM_NUMBER_GENERATOR_H
