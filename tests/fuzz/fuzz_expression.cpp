// Parses arbitrary text as an expression and runs what parses, with two inputs and no
// base instance, the way a typed value in a spin box or a console line reaches it. Any
// input must give a value or an error text: no crash, no hang, no sanitizer report and
// no engine block outliving the call.
//
// Texts that name the methods which size a container or a string by their argument are
// parsed but not run: a huge allocation that was asked for is no fault.

#include <cstdlib>

#include "core/array.h"
#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/func_ref.h"
#include "core/math/expression.h"
#include "core/math/math_funcs.h"
#include "core/math/random_pcg.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant_call.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void clean_up() {
	unregister_variant_methods();
	ClassDB::cleanup();
}

bool asks_for_size(const String &p_text) {
	static const char *const sizing[] = { "resize", "pad", "repeat", "insert", "rand_range", "range" };
	for (const char *name : sizing) {
		if (p_text.find(name) != -1) {
			return true;
		}
	}
	return false;
}

void run(const String &p_text) {
	Ref<Expression> e;
	e.create_new();
	Vector<String> names;
	names.push_back("a");
	names.push_back("b");
	const Error parsed = e->parse(p_text, names);
	if (parsed != OK) {
		FUZZ_CHECK(!e->get_error_text().empty());
		return;
	}
	if (asks_for_size(p_text)) {
		return;
	}
	Array inputs;
	inputs.push_back(3);
	inputs.push_back(String("x"));
	e->execute(inputs, nullptr, false);
	if (e->has_execute_failed()) {
		FUZZ_CHECK(!e->get_error_text().empty());
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	register_variant_methods();
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<WeakRef>();
	ClassDB::register_class<FuncRef>();
	ClassDB::register_class<Expression>();
	atexit(clean_up);
	// Names and tables that the first run of each kind makes and keeps.
	run("str(1) + var2str([1.5]) + color_named('red', 1)");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		String text;
		for (size_t i = 0; i < p_size; i++) {
			text += CharType(p_data[i]);
		}
		run(text);
		// The global generator is shared with every run: start each from the same state.
		Math::seed(PCG32::DEFAULT_SEED);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
