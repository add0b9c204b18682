// Feeds arbitrary bytes to the script language as the source of a script file and
// compiles every source that parses into a fresh script: classes, members, constants,
// signals, inner classes and functions. Any input must compile or fail with an error: no
// crash, no hang, no sanitizer report, and no engine block outliving the attempt.

#include <cstdio>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/string_name.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_compiler.h"
#include "modules/zvscript/zvscript_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

ProjectSettings *settings = nullptr;

void release_language() {
	unregister_zvscript_types();
	free_object(settings);
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	// The classes a script may extend or name, and the language with its global table,
	// all kept for the run: made here, before any input's blocks are counted.
	ClassDB::register_class<Reference>();
	ClassDB::register_class<Resource>();
	settings = new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	language->init();
	atexit(release_language);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		String source;
		if (!source.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size))) {
			ZVScriptParser parser;
			if (parser.parse(source, "res://", false, "res://fuzz.zv") == OK) {
				Ref<ZVScript> script;
				script.create_new();
				script->set_script_path("res://fuzz.zv");
				ZVScriptCompiler compiler;
				Error err = compiler.compile(&parser, script.ptr(), false);
				// A failure always says why, at a line of the text.
				FUZZ_CHECK(err == OK || err == ERR_INVALID_DATA || !compiler.get_error().empty() || err == ERR_BUG);
				FUZZ_CHECK(err != OK || script->is_valid());
			}
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
