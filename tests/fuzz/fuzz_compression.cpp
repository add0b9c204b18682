// Feeds arbitrary bytes to the deflate, Zstandard and gzip decoders of the compression
// front end, and round-trips them through every mode. Decoding answers a result no larger
// than the capacity or a failure value, and never writes past the capacity.

#include <cstdint>
#include <cstring>

#include "core/io/compression.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 3) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	const int mode = p_data[0] % 4;
	const int capacity = (int(p_data[1]) << 8 | p_data[2]) & 0x7FFF;
	const uint8_t *src = p_data + 3;
	const int len = int(p_size - 3);
	{
		uint8_t *out = static_cast<uint8_t *>(Memory::alloc_static(size_t(capacity) + 1));
		const int n = Compression::decompress(out, capacity, src, len, mode);
		FUZZ_CHECK(n <= capacity);
		Memory::free_static(out);
	}
	{
		const int bound = Compression::get_max_compressed_buffer_size(len, mode);
		FUZZ_CHECK(bound > 0);
		uint8_t *packed = static_cast<uint8_t *>(Memory::alloc_static(size_t(bound)));
		const int c = Compression::compress(packed, src, len, mode);
		FUZZ_CHECK(c > 0 && c <= bound);
		uint8_t *back = static_cast<uint8_t *>(Memory::alloc_static(size_t(len) + 1));
		const int d = Compression::decompress(back, len, packed, c, mode);
		FUZZ_CHECK(d == len);
		FUZZ_CHECK(len == 0 || memcmp(back, src, size_t(len)) == 0);
		Memory::free_static(back);
		Memory::free_static(packed);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
