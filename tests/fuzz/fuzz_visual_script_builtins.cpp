// Feeds arbitrary bytes to the built-in functions of visual scripts: the first byte picks
// the function, the rest is read in the text notation (objects off) as the list of its
// arguments, cut or padded with nil to the function's count. Every function must answer
// or fail through its call record: no crash, no trap, no sanitizer report, a failure
// names an argument the function has, and nothing outlives the call.

#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant_parser.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

typedef VisualScriptBuiltinFunc VSB;

void release_classes() {
	ClassDB::cleanup();
}

bool prints(VSB::BuiltinFunc p_func) {
	return p_func == VSB::TEXT_PRINT || p_func == VSB::TEXT_PRINTERR || p_func == VSB::TEXT_PRINTRAW;
}

void evaluate(VSB::BuiltinFunc p_func, const Array &p_args) {
	const int count = VSB::get_function_argument_count(p_func);
	std::vector<Variant> args(count);
	std::vector<const Variant *> pointers(count);
	for (int i = 0; i < count; i++) {
		if (i < p_args.size()) {
			args[i] = p_args[i];
		}
		pointers[i] = &args[i];
	}
	Variant result;
	Variant::CallError error;
	String text;
	VSB::evaluate(p_func, pointers.data(), &result, error, text);
	if (error.error == Variant::CallError::CALL_INVALID_ARGUMENT) {
		FUZZ_CHECK(error.detail >= 0 && error.detail < count);
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	// What first calls leave behind for the run: the reference classes and the colour names.
	Array warm;
	warm.push_back("red");
	warm.push_back(1);
	evaluate(VSB::COLORN, warm);
	Ref<WeakRef> weak;
	weak.create_new();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		VSB::BuiltinFunc func = VSB::BuiltinFunc(p_data[0] % VSB::FUNC_MAX);
		if (prints(func)) {
			func = VSB::TEXT_STR; // the same argument read, without the output
		}
		String source;
		source.parse_utf8(reinterpret_cast<const char *>(p_data + 1), int(p_size - 1));
		VariantParser::StreamString stream(source);
		Variant parsed;
		String message;
		int line = 1;
		Array args;
		if (VariantParser::parse(&stream, parsed, message, line) == OK) {
			if (parsed.get_type() == Variant::ARRAY) {
				args = parsed;
			} else {
				args.push_back(parsed);
			}
		}
		evaluate(func, args);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
