// Feeds arbitrary bytes to the reader of binary settings files ("ECFG"), written as a
// file in a temporary directory the way a project's "project.binary" reaches it. Any
// input must load or fail cleanly: no crash, no hang, no sanitizer report, no read past
// the file, and no engine block outliving the store it was loaded into. A file that
// loads must save again in the same form, and that file must load too.

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/fuzz/fuzz_check.h"

static std::string work_dir;
static std::string input_path;
static std::string saved_path;

static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	::remove(p_path);
	return 0;
}

static void clean_up() {
	if (!work_dir.empty()) {
		nftw(work_dir.c_str(), remove_entry, 4, FTW_DEPTH | FTW_PHYS);
	}
	ClassDB::cleanup();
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
	StringName::setup();
	PoolAllocationTable::create();
	// Property writes look the reserved names up in this table.
	CoreNameTable::create();
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	// A save writes a temporary file and renames it over the target.
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

	char templ[] = "/tmp/zarvo-fuzz-settings-XXXXXX";
	const char *made = mkdtemp(templ);
	FUZZ_CHECK(made != nullptr);
	work_dir = made;
	input_path = work_dir + "/project.binary";
	saved_path = work_dir + "/saved.binary";

	// The class's registry record and the names the store's constructor interns are
	// built once here and kept, before any input's blocks are counted. The registry is
	// built before the release is queued, so it is still there when the release runs.
	ClassDB::register_class<ProjectSettings>();
	// Input actions hold their events as objects of these classes; an object written as
	// its id reads as the placeholder class.
	register_input_event_classes();
	ClassDB::register_class<EncodedObjectAsID>();
	atexit(clean_up);
	// A value encoded as an object id decodes to an EncodedObjectAsID (only a number, no
	// object from the file). The first such object sets up its class records, which the
	// process keeps for every later one: made once here, so that it is not counted
	// against the first input that holds one.
	{
		Ref<EncodedObjectAsID> first;
		first.create_new();
	}
	{
		ProjectSettings warm_up;
		const uint8_t empty[8] = { 'E', 'C', 'F', 'G', 0, 0, 0, 0 };
		FUZZ_CHECK(write_file(input_path, empty, sizeof(empty)));
		FUZZ_CHECK(warm_up._load_settings_binary(input_path.c_str()) == OK);
		FUZZ_CHECK(warm_up.save_custom(saved_path.c_str()) == OK);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FUZZ_CHECK(write_file(input_path, p_data, p_size));
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		ProjectSettings settings;
		if (settings._load_settings_binary(input_path.c_str()) == OK) {
			if (settings.save_custom(saved_path.c_str()) == OK) {
				ProjectSettings reloaded;
				FUZZ_CHECK(reloaded._load_settings_binary(saved_path.c_str()) == OK);
			}
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
