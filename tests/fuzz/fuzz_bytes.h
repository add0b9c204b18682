#ifndef ZARVO_FUZZ_BYTES_H
#define ZARVO_FUZZ_BYTES_H

// The fuzz input read front to back; past its end every byte reads as 0.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/typedefs.h"

struct FuzzBytes {
	const uint8_t *data;
	size_t size;
	size_t pos = 0;

	bool done() const { return pos >= size; }
	uint8_t byte() { return pos < size ? data[pos++] : 0; }
	// Four bytes, least significant first.
	uint32_t word() {
		uint32_t w = 0;
		for (int i = 0; i < 4; i++) {
			w |= uint32_t(byte()) << (8 * i);
		}
		return w;
	}
	// Mostly small steps on a coarse lattice, now and then any bit pattern.
	float lattice_real() {
		const uint8_t b = byte();
		if (b >= 0xf0) {
			const uint32_t bits = word();
			float f;
			memcpy(&f, &bits, sizeof(f));
			return f;
		}
		return (int(b) - 120) * 0.5f;
	}
	int small(int p_limit) { return int(byte()) % p_limit; }

	// Mostly a plain small number (a byte less 128, over p_plain_divisor), sometimes a
	// special one: zero, not-a-number, huge, infinite or any 32-bit pattern.
	real_t number(real_t p_plain_divisor) {
		const uint8_t kind = byte();
		switch (kind % 16) {
			case 0:
				return 0;
			case 1:
				return std::numeric_limits<real_t>::quiet_NaN();
			case 2:
				return 1e30f;
			case 3:
				return -1e30f;
			case 4:
				return std::numeric_limits<real_t>::infinity();
			case 5: {
				real_t f;
				uint8_t raw[4] = { byte(), byte(), byte(), byte() };
				memcpy(&f, raw, 4);
				return f;
			}
			default:
				return (real_t(byte()) - 128) / p_plain_divisor;
		}
	}
};

#endif // ZARVO_FUZZ_BYTES_H
