#ifndef ZARVO_TYPEDEFS_H
#define ZARVO_TYPEDEFS_H

// Basic types and small helpers included by nearly every file. Keep this header light:
// it is parsed by every translation unit of the engine.

#include <cstddef>
#include <cstdint>

#include "core/error_list.h"

#define _FORCE_INLINE_ inline __attribute__((always_inline))
#define _NO_INLINE_ __attribute__((noinline))

#define likely(m_x) __builtin_expect(!!(m_x), 1)
#define unlikely(m_x) __builtin_expect(!!(m_x), 0)

#define _MKSTR(m_x) #m_x
#define _STR(m_x) _MKSTR(m_x)

typedef float real_t;

template <class T>
constexpr const T &MIN(const T &p_a, const T &p_b) {
	return p_a < p_b ? p_a : p_b;
}

template <class T>
constexpr const T &MAX(const T &p_a, const T &p_b) {
	return p_a > p_b ? p_a : p_b;
}

template <class T>
constexpr const T &CLAMP(const T &p_v, const T &p_lo, const T &p_hi) {
	return p_v < p_lo ? p_lo : (p_v > p_hi ? p_hi : p_v);
}

template <class T>
inline void SWAP(T &p_a, T &p_b) {
	T tmp = p_a;
	p_a = p_b;
	p_b = tmp;
}

// Next power of two at or above p_x, in 32-bit arithmetic: 0 stays 0 and an exact
// power of two is unchanged. Buffer growth relies on this exact behaviour.
static _FORCE_INLINE_ uint32_t next_power_of_2(uint32_t p_x) {
	if (p_x <= 1) {
		return p_x;
	}
	if (p_x > 0x80000000u) {
		return 0; // No 32-bit power of two is that large.
	}
	// One count of leading zeros instead of a cascade of shifts: growth checks of the
	// arrays run this on every append.
	return uint32_t(1) << (32 - __builtin_clz(p_x - 1));
}

// Comparator used by the sorting templates when none is given.
template <class T>
struct Comparator {
	_FORCE_INLINE_ bool operator()(const T &p_a, const T &p_b) const { return (p_a < p_b); }
};

#endif // ZARVO_TYPEDEFS_H
