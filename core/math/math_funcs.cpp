#include "core/math/math_funcs.h"

#include "core/error_macros.h"
#include "core/math/random_pcg.h"

// Constant-initialised, so it is ready before any static constructor runs.
static PCG32 default_rand;

double Math::stepify(double p_value, double p_step) {
	if (p_step != 0) {
		p_value = floor(p_value / p_step + 0.5) * p_step;
	}
	return p_value;
}

double Math::ease(double p_x, double p_curve) {
	if (p_x < 0) {
		p_x = 0;
	} else if (p_x > 1.0) {
		p_x = 1.0;
	}
	if (p_curve > 0) {
		if (p_curve < 1.0) {
			return 1.0 - pow(1.0 - p_x, 1.0 / p_curve);
		}
		return pow(p_x, p_curve);
	} else if (p_curve < 0) {
		if (p_x < 0.5) {
			return pow(p_x * 2.0, -p_curve) * 0.5;
		}
		return (1.0 - pow(1.0 - (p_x - 0.5) * 2.0, -p_curve)) * 0.5 + 0.5;
	}
	// Curve 0 or NaN.
	return 0;
}

int Math::step_decimals(double p_step) {
	static const int maxn = 10;
	static const double sd[maxn] = {
		0.9999, // a fraction this close to 1 is the rounding error of a whole step
		0.09999,
		0.009999,
		0.0009999,
		0.00009999,
		0.000009999,
		0.0000009999,
		0.00000009999,
		0.000000009999,
		0.0000000009999,
	};

	double abs = Math::abs(p_step);
	// Out of the range of a 32-bit integer (NaN included) the truncation below has no
	// defined value; such steps have no decimals worth counting.
	if (!(abs < 2147483648.0)) {
		return 0;
	}
	double decs = abs - double(int32_t(abs));
	for (int i = 0; i < maxn; i++) {
		if (decs >= sd[i]) {
			return i;
		}
	}
	return 0;
}

uint32_t Math::rand() {
	return default_rand.rand();
}

float Math::randf() {
	return default_rand.randf();
}

void Math::seed(uint64_t p_seed) {
	default_rand.seed(p_seed);
}

void Math::randomize() {
	default_rand.randomize();
}

PCG32 &Math::get_default_rand() {
	return default_rand;
}

double Math::random_range(double p_from, double p_to) {
	double fraction = 0.0;
	uint32_t e = default_rand.rand();
	if (e != 0) {
		// The leading zeros of the first draw pick the binary exponent (each one halves
		// the range), the next two draws fill a 64-bit significand whose top and bottom
		// bits are forced on so that its rounding to double is never biased downwards.
		uint64_t hi = default_rand.rand();
		uint64_t lo = default_rand.rand();
		uint64_t significand = (hi << 32) | lo | 0x8000000000000001ULL;
		fraction = ldexp(double(significand), -64 - __builtin_clz(e));
	}
	return (p_to - p_from) * fraction + p_from;
}

uint32_t Math::rand_seeded(uint64_t *p_seed) {
	ERR_FAIL_NULL_V(p_seed, 0);
	const uint64_t k = 0x280af6fdeecf029fULL;
	uint64_t s = (*p_seed + k) * PCG32::MULTIPLIER + k;
	*p_seed = s;
	return PCG32::output(s);
}

uint32_t larger_prime(uint32_t p_val) {
	static const uint32_t primes[] = {
		5, 13, 23, 47, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317, 196613, 393241,
		786433, 1572869, 3145739, 6291469, 12582917, 25165843, 50331653, 100663319, 201326611, 402653189,
		805306457, 1610612741, 0
	};
	int idx = 0;
	while (true) {
		ERR_FAIL_COND_V(primes[idx] == 0, 0);
		if (primes[idx] > p_val) {
			return primes[idx];
		}
		idx++;
	}
}
