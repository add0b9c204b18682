#ifndef ZARVO_MATH_FUNCS_H
#define ZARVO_MATH_FUNCS_H

// Scalar helpers of the math core and the engine's global random generator.
//
// Each wrapper keeps the precision of its argument: float calls the float function of
// the C library, double the double one. Results of the value types are bit-exact only
// because every call site states which one it means.

#include <cmath>

#include "core/math/math_defs.h"

class PCG32;

class Math {
public:
	static _FORCE_INLINE_ double sin(double p_x) { return ::sin(p_x); }
	static _FORCE_INLINE_ float sin(float p_x) { return ::sinf(p_x); }
	static _FORCE_INLINE_ double cos(double p_x) { return ::cos(p_x); }
	static _FORCE_INLINE_ float cos(float p_x) { return ::cosf(p_x); }
	static _FORCE_INLINE_ double tan(double p_x) { return ::tan(p_x); }
	static _FORCE_INLINE_ float tan(float p_x) { return ::tanf(p_x); }
	static _FORCE_INLINE_ double asin(double p_x) { return ::asin(p_x); }
	static _FORCE_INLINE_ float asin(float p_x) { return ::asinf(p_x); }
	static _FORCE_INLINE_ double acos(double p_x) { return ::acos(p_x); }
	static _FORCE_INLINE_ float acos(float p_x) { return ::acosf(p_x); }
	static _FORCE_INLINE_ double atan(double p_x) { return ::atan(p_x); }
	static _FORCE_INLINE_ float atan(float p_x) { return ::atanf(p_x); }
	static _FORCE_INLINE_ double atan2(double p_y, double p_x) { return ::atan2(p_y, p_x); }
	static _FORCE_INLINE_ float atan2(float p_y, float p_x) { return ::atan2f(p_y, p_x); }
	static _FORCE_INLINE_ double sqrt(double p_x) { return ::sqrt(p_x); }
	static _FORCE_INLINE_ float sqrt(float p_x) { return ::sqrtf(p_x); }
	static _FORCE_INLINE_ double pow(double p_x, double p_y) { return ::pow(p_x, p_y); }
	static _FORCE_INLINE_ float pow(float p_x, float p_y) { return ::powf(p_x, p_y); }
	static _FORCE_INLINE_ double floor(double p_x) { return ::floor(p_x); }
	static _FORCE_INLINE_ float floor(float p_x) { return ::floorf(p_x); }
	static _FORCE_INLINE_ double ceil(double p_x) { return ::ceil(p_x); }
	static _FORCE_INLINE_ float ceil(float p_x) { return ::ceilf(p_x); }
	// Halves away from zero.
	static _FORCE_INLINE_ double round(double p_x) { return ::round(p_x); }
	static _FORCE_INLINE_ float round(float p_x) { return ::roundf(p_x); }
	// The remainder with the quotient truncated: the sign follows p_x.
	static _FORCE_INLINE_ double fmod(double p_x, double p_y) { return ::fmod(p_x, p_y); }
	static _FORCE_INLINE_ float fmod(float p_x, float p_y) { return ::fmodf(p_x, p_y); }
	// The remainder with the sign of p_y, never -0.0; a p_y of 0 gives NaN.
	static _FORCE_INLINE_ float fposmod(float p_x, float p_y) {
		float value = ::fmodf(p_x, p_y);
		if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
			value += p_y;
		}
		value += 0.0f;
		return value;
	}
	static _FORCE_INLINE_ double abs(double p_x) { return ::fabs(p_x); }
	static _FORCE_INLINE_ float abs(float p_x) { return ::fabsf(p_x); }
	static _FORCE_INLINE_ bool is_nan(double p_x) { return std::isnan(p_x); }
	static _FORCE_INLINE_ bool is_inf(double p_x) { return std::isinf(p_x); }

	// a equals b, or |a - b| < max(CMP_EPSILON, CMP_EPSILON * |a|). The tolerance scales
	// with the first argument only.
	static _FORCE_INLINE_ bool is_equal_approx(real_t p_a, real_t p_b) {
		if (p_a == p_b) {
			return true;
		}
		real_t tolerance = CMP_EPSILON * abs(p_a);
		if (tolerance < CMP_EPSILON) {
			tolerance = CMP_EPSILON;
		}
		return abs(p_a - p_b) < tolerance;
	}

	static _FORCE_INLINE_ bool is_zero_approx(real_t p_value) { return abs(p_value) < CMP_EPSILON; }

	// floor(value / step + 0.5) * step; a step of exactly 0 leaves the value alone.
	static double stepify(double p_value, double p_step);
	// Easing curve on x clamped to [0, 1]: ease out for 0 < curve < 1, ease in for
	// curve >= 1, in-out for negative curves, 0 for curve 0 or NaN.
	static double ease(double p_x, double p_curve);
	// Decimals (0 to 9) of a step such as 0.25 or 0.001.
	static int step_decimals(double p_step);

	// The global generator. Predictable by design (fixed start-up seed): never a source
	// of keys, nonces or tokens.
	static uint32_t rand();
	// The global generator's float draw in [0, 1], the bits of RandomNumberGenerator::randf.
	static float randf();
	static void seed(uint64_t p_seed);
	static void randomize();
	// The global generator itself, for callers that hand it to PCG32 operations.
	static PCG32 &get_default_rand();
	static double random_range(double p_from, double p_to);
	// A stateless draw from a caller-held seed, which advances; the global generator is
	// not touched.
	static uint32_t rand_seeded(uint64_t *p_seed);
};

// The smallest prime of a fixed table of roughly doubling primes (5 up to 1610612741) that
// is strictly greater than p_val: a size for a hash table's buckets. A value not below the
// largest prime is reported and gives 0.
uint32_t larger_prime(uint32_t p_val);

#endif // ZARVO_MATH_FUNCS_H
