// Compiles a pattern from the input and runs it over a subject from the input with
// search, search_all and sub, as a script handing on user text would. Input: a byte for
// the offset and one for the end (each a signed byte), a byte whose lowest bit asks sub
// for every match, then pattern, subject and replacement separated by newlines. Every
// input must end with a result or a refused pattern: no crash, no hang (matching runs
// under the library's match and heap limits), and no engine block outliving the call.

#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/regex/regex.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void clean_up() {
	ClassDB::cleanup();
}

void run(int p_offset, int p_end, bool p_all, const String &p_pattern, const String &p_subject, const String &p_replacement) {
	Ref<RegEx> re;
	re.create_new();
	const Error compiled = re->compile(p_pattern);
	FUZZ_CHECK(re->is_valid() == (compiled == OK));
	FUZZ_CHECK(re->get_pattern() == p_pattern);
	if (compiled != OK) {
		FUZZ_CHECK(re->search(p_subject).is_null());
		return;
	}
	const int length = p_subject.length();
	const Ref<RegExMatch> first = re->search(p_subject, p_offset, p_end);
	if (first.is_valid()) {
		FUZZ_CHECK(first->get_group_count() == re->get_group_count());
		FUZZ_CHECK(first->get_start() >= 0 && first->get_start() <= first->get_end() && first->get_end() <= length);
		FUZZ_CHECK(first->get_strings().size() == re->get_group_count() + 1);
	}
	const Array all = re->search_all(p_subject, p_offset, p_end);
	// At most one match starts at each position, and one more at the end.
	FUZZ_CHECK(all.size() <= length + 1);
	re->sub(p_subject, p_replacement, p_all, p_offset, p_end);
	re->get_names();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<RegExMatch>();
	ClassDB::register_class<RegEx>();
	atexit(clean_up);
	// What the first run of each call makes once.
	run(0, -1, true, "(?<n>a)|(b)", "ab", "$1");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 3) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const int offset = int(int8_t(p_data[0]));
		const int end = int(int8_t(p_data[1]));
		const bool all = (p_data[2] & 1) != 0;
		String parts[3];
		int part = 0;
		for (size_t i = 3; i < p_size; i++) {
			if (p_data[i] == '\n' && part < 2) {
				part++;
				continue;
			}
			parts[part] += CharType(p_data[i]);
		}
		run(offset, end, all, parts[0], parts[1], parts[2]);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
