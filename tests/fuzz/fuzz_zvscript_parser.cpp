// Feeds arbitrary bytes to the script tokenizer and parser: as UTF-8 text and as bytes
// widened one to a character, in a normal and in a validating parse. Any input must give
// a tree or an error: no crash, no hang, no sanitizer report, and no engine block
// outliving the parse.

#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant_call.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Reports are expected by the thousand; keep the output readable.
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	register_variant_methods();
	// The language's tables, empty: names resolve as they would before any class exists.
	new_object<ZVScriptLanguage>();
	return 0;
}

static void parse_text(const String &p_text, bool p_validate) {
	ZVScriptParser parser;
	const Error err = parser.parse(p_text, "res://", p_validate, "res://fuzz.zv");
	FUZZ_CHECK(err == OK || err == ERR_PARSE_ERROR);
	FUZZ_CHECK(err == OK ? parser.get_parse_tree() != nullptr : parser.has_error());
	if (err != OK) {
		FUZZ_CHECK(!parser.get_error().empty());
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const bool validate = p_size && (p_data[0] & 1);

		String utf8;
		utf8.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size));
		parse_text(utf8, validate);

		String widened;
		for (size_t i = 0; i < p_size; i++) {
			if (p_data[i] == 0) {
				break; // the text ends at a NUL character
			}
			widened += CharType(p_data[i]);
		}
		parse_text(widened, !validate);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
