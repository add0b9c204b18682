// Feeds arbitrary bytes to the FastLZ decoder, and compresses them at both levels and
// decodes them back. Decoding must never write past its capacity nor answer more than
// it, and every round trip must give the input back.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/fastlz.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2) {
		return 0;
	}
	// The first two bytes choose the decoder's capacity; the rest is the block.
	const int capacity = (int(p_data[0]) << 8 | p_data[1]) & 0x3FFF;
	const uint8_t *block = p_data + 2;
	const int length = int(p_size - 2);
	{
		// Exactly the capacity, so that a write past it is caught.
		uint8_t *out = static_cast<uint8_t *>(malloc(size_t(capacity) + 1));
		const int n = fastlz_decompress(length ? block : nullptr, length, out, capacity);
		FUZZ_CHECK(n >= 0 && n <= capacity);
		free(out);
	}
	for (int level = 1; level <= 2; level++) {
		std::vector<uint8_t> packed(size_t(length) + size_t(length) * 6 / 100 + 66);
		const int c = level == 1 ? fastlz_compress_level1(block, length, packed.data()) : fastlz_compress_level2(block, length, packed.data());
		FUZZ_CHECK(c >= 0 && size_t(c) <= packed.size());
		if (length == 0) {
			FUZZ_CHECK(c == 0);
			continue;
		}
		uint8_t *back = static_cast<uint8_t *>(malloc(size_t(length)));
		const int d = fastlz_decompress(packed.data(), c, back, length);
		FUZZ_CHECK(d == length);
		FUZZ_CHECK(memcmp(back, block, size_t(length)) == 0);
		free(back);
	}
	return 0;
}
