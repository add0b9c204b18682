// Arbitrary text to an address and back. Any text must give a valid, wildcard or cleared
// address without a crash; a valid address's text must parse to the same address and
// print the same again.

#include <cstring>

#include "core/io/ip_address.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		String text;
		text.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size));
		const IP_Address ip(text);
		const String out = ip;
		if (ip.is_wildcard()) {
			FUZZ_CHECK(out == "*");
		} else if (!ip.is_valid()) {
			FUZZ_CHECK(out.empty());
		} else {
			const IP_Address again(out);
			FUZZ_CHECK(again.is_valid());
			FUZZ_CHECK(again == ip);
			FUZZ_CHECK(String(again) == out);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
