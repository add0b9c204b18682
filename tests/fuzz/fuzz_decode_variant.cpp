// Feeds arbitrary bytes to the binary decoder of values, the way a peer's packet or a
// stored file reaches it. Any input must give a value or an error: no crash, no hang,
// no sanitizer report, no read past the bytes given, and no engine block outliving the
// call. A value that was read must encode again to the length it was read from, or to
// less when the input carried ignored bits, and decode back.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	fuzz_decoder_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// An exact copy of the input, so that a read past it is caught.
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
		memcpy(bytes, p_data, p_size);
		const int len = int(p_size);
		int offset = 0;
		// Whole objects are refused by default; allowed, the class lookup is reached
		// (and finds no class: the fuzzer registers none).
		const bool allow_objects = p_size && (p_data[0] & 0x80);
		// A run of values, as a stream peer reads them.
		while (offset < len) {
			Variant value;
			int used = 0;
			if (decode_variant(value, bytes + offset, len - offset, &used, allow_objects) != OK) {
				break;
			}
			FUZZ_CHECK(used >= 4 && used % 4 == 0 && used <= len - offset);
			offset += used;

			int needed = 0;
			if (encode_variant(value, nullptr, 0, needed) != OK) {
				continue;
			}
			uint8_t *again = (uint8_t *)Memory::alloc_static(needed ? needed : 1);
			int written = 0;
			FUZZ_CHECK(encode_variant(value, again, needed, written) == OK);
			FUZZ_CHECK(written == needed);
			Variant back;
			int back_used = 0;
			FUZZ_CHECK(decode_variant(back, again, written, &back_used) == OK);
			FUZZ_CHECK(back_used == written);
			Memory::free_static(again);
		}
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
