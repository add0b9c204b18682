#ifndef ZARVO_SATURATING_INT_H
#define ZARVO_SATURATING_INT_H

// A real converted to a 32-bit int, saturating: a plain cast of a value outside the int
// range (or not a number) is undefined, and such values reach the engine from scripts and
// files. NaN gives 0.

#include <cmath>
#include <cstdint>

inline int32_t saturating_int32(float p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	if (p_value >= 2147483648.0f) {
		return INT32_MAX;
	}
	if (p_value <= -2147483648.0f) {
		return INT32_MIN;
	}
	return int32_t(p_value);
}

inline int32_t saturating_int32(double p_value) {
	if (std::isnan(p_value)) {
		return 0;
	}
	if (p_value >= 2147483647.0) {
		return INT32_MAX;
	}
	if (p_value <= -2147483648.0) {
		return INT32_MIN;
	}
	return int32_t(p_value);
}

// A 64-bit sum taken back to the 32-bit range, saturating.
inline int32_t saturating_int32(int64_t p_value) {
	return p_value >= INT32_MAX ? INT32_MAX : p_value <= INT32_MIN ? INT32_MIN :
																	 int32_t(p_value);
}

// The sum of two ints, saturating rather than wrapping round (which is undefined).
inline int32_t saturating_add_int32(int32_t p_a, int32_t p_b) {
	return saturating_int32(int64_t(p_a) + p_b);
}

#endif // ZARVO_SATURATING_INT_H
