// Feeds arbitrary bytes to the native library description loader, as a ".zvnlib" file
// on disk, and so through the choice of the platform's entry and dependencies. Any input
// must load or fail with its error: no crash, no hang, no engine block outliving the
// library. A failed load still gives a library, one with the defaults and no entry; a
// library that loads saves to a file that loads again to the same choice.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/config_file.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/zvnative/zvnative_library.h"
#include "platform/headless/os_server.h"
#include "tests/fuzz/fuzz_check.h"

static OS_Server *fuzz_os = nullptr;
static std::string work_dir;
static std::string input_path;
static std::string saved_path;

static void release_engine() {
	::remove(input_path.c_str());
	::remove(saved_path.c_str());
	::rmdir(work_dir.c_str());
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

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	fuzz_os = new_object<OS_Server>();
	fuzz_os->initialize_core();
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_class<ConfigFile>();
	ClassDB::register_class<ZVNativeLibrary>();
	atexit(release_engine);

	char templ[] = "/tmp/zarvo-fuzz-zvnlib-XXXXXX";
	const char *made = mkdtemp(templ);
	FUZZ_CHECK(made != nullptr);
	work_dir = made;
	input_path = work_dir + "/input.zvnlib";
	saved_path = work_dir + "/saved.zvnlib";
	// What the first library and the first save set up for the run is made here, before
	// any input's blocks are counted.
	{
		const uint8_t warm_up[] = "[entry]\nServer=\"res://a.so\"\n";
		FUZZ_CHECK(write_file(input_path, warm_up, sizeof(warm_up) - 1));
		ZVNativeLibraryResourceLoader loader;
		ZVNativeLibraryResourceSaver saver;
		Error err = FAILED;
		Ref<Resource> library = loader.load(String::utf8(input_path.c_str()), "", &err);
		FUZZ_CHECK(err == OK);
		FUZZ_CHECK(saver.save(String::utf8(saved_path.c_str()), library) == OK);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FUZZ_CHECK(write_file(input_path, p_data, p_size));
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		ZVNativeLibraryResourceLoader loader;
		Error err = OK;
		Ref<ZVNativeLibrary> library = loader.load(String::utf8(input_path.c_str()), "", &err);
		FUZZ_CHECK(library.is_valid());
		if (err != OK) {
			FUZZ_CHECK(library->get_current_library_path().empty());
			FUZZ_CHECK(library->get_current_dependencies().size() == 0);
			FUZZ_CHECK(library->should_load_once());
			FUZZ_CHECK(!library->is_singleton());
			FUZZ_CHECK(library->get_symbol_prefix() == "zarvo_");
		} else {
			ZVNativeLibraryResourceSaver saver;
			if (saver.save(String::utf8(saved_path.c_str()), library) == OK) {
				Error again_err = FAILED;
				Ref<ZVNativeLibrary> again = loader.load(String::utf8(saved_path.c_str()), "", &again_err);
				FUZZ_CHECK(again_err == OK);
				FUZZ_CHECK(again->get_current_library_path() == library->get_current_library_path());
				FUZZ_CHECK(again->get_symbol_prefix() == library->get_symbol_prefix());
				FUZZ_CHECK(again->should_load_once() == library->should_load_once());
			}
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
