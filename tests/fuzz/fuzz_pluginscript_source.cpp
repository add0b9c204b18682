// Feeds arbitrary bytes to the source loader of a plug-in script language, as a ".toy"
// file of the toy language (tests/modules/zvnative/libs/zvn_toy_language.c, compiled in
// here and registered through the table's plug-in row as a library would). Bytes that are
// not UTF-8 load nothing and say why; a source the language rejects loads as a script that
// cannot be instanced, with the language's error; an accepted one makes an instance that
// takes a property and a call. No crash, no hang, no engine block outliving the input.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "modules/zvnative/native_api_table.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"
#include "modules/zvnative/pluginscript/pluginscript_loader.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"
#include "platform/headless/os_server.h"
#include "tests/fuzz/fuzz_check.h"

#define TOY_ENTRY(m_name) fuzz_toy_##m_name
#include "tests/modules/zvnative/libs/zvn_toy_language.c"

static OS_Server *fuzz_os = nullptr;
static std::string work_dir;
static std::string input_path;

static void release_engine() {
	::remove(input_path.c_str());
	::rmdir(work_dir.c_str());
	pluginscript_unregister_languages();
	ClassDB::cleanup();
	PoolAllocationTable::cleanup();
	CoreNameTable::release();
	StringName::cleanup();
	fuzz_os->finalize_core();
	free_object(fuzz_os);
}

static bool write_file(const std::string &p_path, const uint8_t *p_data, size_t p_size) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f) {
		return false;
	}
	const bool whole = fwrite(p_data, 1, p_size, f) == p_size;
	return fclose(f) == 0 && whole;
}

static bool is_utf8(const uint8_t *p_data, size_t p_size) {
	String decoded;
	return !decoded.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size));
}

static void load_input(const uint8_t *p_data, size_t p_size) {
	PluginScriptLanguage *language = pluginscript_get_language(0);
	Error err = OK;
	Ref<Resource> loaded = language->get_resource_loader()->load(String::utf8(input_path.c_str()), "", &err);
	if (!is_utf8(p_data, p_size)) {
		FUZZ_CHECK(loaded.is_null());
		FUZZ_CHECK(err == ERR_FILE_CANT_OPEN);
		return;
	}
	PluginScript *script = Object::cast_to<PluginScript>(loaded.ptr());
	FUZZ_CHECK(script != nullptr);
	FUZZ_CHECK(script->can_instance() == (err == OK));
	if (!script->can_instance()) {
		Variant::CallError error;
		FUZZ_CHECK(script->call("new", nullptr, 0, error).get_type() == Variant::NIL);
		FUZZ_CHECK(error.error == Variant::CallError::CALL_INVALID_METHOD);
		return;
	}
	Variant::CallError error;
	Variant made = script->call("new", nullptr, 0, error);
	Object *owner = made;
	if (!owner) {
		return; // a base class that cannot be made, or a refused instance
	}
	owner->set("hp", 3);
	FUZZ_CHECK(int(owner->get("hp")) == 3);
	FUZZ_CHECK(int(owner->call("add", 1, 2)) == 3);
	if (!Object::cast_to<Reference>(owner)) {
		made = Variant();
		free_object(owner);
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	fuzz_os = new_object<OS_Server>();
	fuzz_os->initialize_core();
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_class<Reference>();
	ClassDB::register_class<PluginScript>();
	// The language list is made before the exit handler is set, so it is destroyed after
	// the handler has emptied it.
	(void)pluginscript_language_count();
	atexit(release_engine);

	zarvo_init_options options = {};
	options.api_table = NativeApiTable::get_core_api();
	fuzz_toy_zvnative_init(&options);
	FUZZ_CHECK(pluginscript_language_count() == 1);
	pluginscript_get_language(0)->init();

	char templ[] = "/tmp/zarvo-fuzz-pluginscript-XXXXXX";
	const char *made = mkdtemp(templ);
	FUZZ_CHECK(made != nullptr);
	work_dir = made;
	input_path = work_dir + "/input.toy";
	// What the first load and instance set up for the run is made here, before any
	// input's blocks are counted.
	const uint8_t warm_up[] = "method add\nproperty hp 2 1\nsignal s\nbase Reference\n";
	FUZZ_CHECK(write_file(input_path, warm_up, sizeof(warm_up) - 1));
	load_input(warm_up, sizeof(warm_up) - 1);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FUZZ_CHECK(write_file(input_path, p_data, p_size));
	const uint64_t blocks_before = Memory::get_live_blocks();
	load_input(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
