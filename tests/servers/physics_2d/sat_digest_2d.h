#pragma once

#include <cstdint>
#include <cstring>

#include "core/math/vector2.h"

// A 64-bit FNV-1a digest of what 2D separating-axis calls give, for tests that pin every
// bit of a result against one recorded from the plain computation.
struct SatDigest2D {
	uint64_t h = 1469598103934665603ull;

	void add(uint32_t p_word) {
		for (int i = 0; i < 4; i++) {
			h ^= (p_word >> (i * 8)) & 0xff;
			h *= 1099511628211ull;
		}
	}
	// A NaN counts as one value: which operand's payload survives depends on how the
	// compiler orders a commutative operation, not on the computation.
	void add(real_t p_value) {
		uint32_t bits = 0x7fc00000u;
		if (p_value == p_value) {
			memcpy(&bits, &p_value, sizeof(bits));
		}
		add(bits);
	}
	void add(const Vector2 &p_v) {
		add(p_v.x);
		add(p_v.y);
	}

	// A contact callback: the pair, after a word that sets each test's contacts apart.
	template <uint32_t MARK>
	static void record(const Vector2 &p_a, const Vector2 &p_b, void *p_userdata) {
		SatDigest2D *d = static_cast<SatDigest2D *>(p_userdata);
		d->add(MARK);
		d->add(p_a);
		d->add(p_b);
	}
};

