// Feeds arbitrary bytes to the binary resource loader as the content of a resource file:
// the header, the string, external and internal tables, the resource records and every
// kind of value in them. Any input must load or fail with an error: no crash, no hang,
// no sanitizer report, no read past the bytes given, and no engine block outliving the
// load.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/image.h"
#include "core/io/resource_format_binary.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/packed_data_container.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

void release_classes() {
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
	atexit(release_classes);
	// The resource classes a file may name, and the records the loader's own classes get
	// with their first object, all kept for the run: built here, before any input's blocks
	// are counted.
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Image>();
	ClassDB::register_class<PackedDataContainer>();
	ClassDB::register_virtual_class<PackedDataContainerRef>();
	ResourceFormatLoader::register_class_entry();
	ResourceInteractiveLoader::register_class_entry();
	{
		Ref<Resource> first;
		first.create_new();
		first->set_path("res://warm.res");
		first->set_path("");
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// An exact copy of the input, so that a read past it is caught.
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
		memcpy(bytes, p_data, p_size);
		{
			Ref<ResourceInteractiveLoaderBinary> loader;
			loader.create_new();
			loader->set_localized_path("res://fuzz.res");
			loader->open(new_object<FuzzFile>(bytes, uint64_t(p_size)));
			int polls = 0;
			Error err = OK;
			while ((err = loader->poll()) == OK) {
				polls++;
				// One poll per stage: the count is fixed by the tables.
				FUZZ_CHECK(polls <= loader->get_stage_count());
			}
			if (err == ERR_FILE_EOF) {
				FUZZ_CHECK(loader->get_resource().is_valid());
			}
		}
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
