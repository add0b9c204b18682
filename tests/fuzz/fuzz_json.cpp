// Feeds arbitrary bytes to the JSON reader, as UTF-8 and as 8-bit text. Any input must
// give a value or an error: no crash, no hang, no sanitizer report, no engine block
// outliving the call. A value that was read is written, read again and written again:
// the second text must equal the first.

#include "core/io/json.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void check_text(const String &p_text, const String &p_indent, bool p_sort) {
	Variant value;
	String err;
	int line = 0;
	if (JSON::parse_text(p_text, value, err, line) != OK) {
		FUZZ_CHECK(line >= 0);
		return;
	}
	const String first = JSON::write_value(value, p_indent, 0, p_sort);
	Variant back;
	FUZZ_CHECK(JSON::parse_text(first, back, err, line) == OK);
	FUZZ_CHECK(JSON::write_value(back, p_indent, 0, p_sort) == first);
}

} // namespace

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
		const bool sort = p_size && (p_data[0] & 1);
		const String indent = p_size && (p_data[0] & 2) ? String("\t") : String();
		String utf8;
		utf8.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size));
		check_text(utf8, indent, sort);
		String latin1;
		for (size_t i = 0; i < p_size; i++) {
			latin1 += CharType(p_data[i]);
		}
		check_text(latin1, indent, sort);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
