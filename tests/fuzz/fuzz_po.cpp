// Feeds arbitrary bytes to the PO catalogue reader as a file's bytes. Any input must give
// a translation or an error: no crash, no hang, no sanitizer report, no engine block
// outliving the load.

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/translation_loader_po.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/translation.h"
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
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Translation>();
	ResourceFormatLoader::register_class_entry();
	{
		Ref<Resource> first;
		first.create_new();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Error err = OK;
		Ref<Resource> res = TranslationLoaderPO::load_translation(new_object<FuzzFile>(p_data, uint64_t(p_size)), &err);
		FUZZ_CHECK((err == OK) == res.is_valid());
		Ref<Translation> t = res;
		if (t.is_valid()) {
			FUZZ_CHECK(TranslationServer::is_locale_valid(t->get_locale()));
			const PoolStringArray list = t->get_message_list();
			FUZZ_CHECK(list.size() == t->get_message_count());
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
