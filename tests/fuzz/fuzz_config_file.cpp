// Feeds arbitrary bytes to the configuration file reader, as a file's bytes. Any input
// must parse or fail with an error: no crash, no hang, no sanitizer report, no engine
// block outliving the call. What was read must be written, read back and written again
// to the same bytes: every key and section the reader can produce survives a save.

#include <string>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/config_file.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

void release_classes() {
	ClassDB::cleanup();
}

std::string written(ConfigFile *p_config) {
	std::string out;
	p_config->write_text(new_object<FuzzOutFile>(&out));
	return out;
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
	ClassDB::register_class<ConfigFile>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Ref<ConfigFile> config;
		config.create_new();
		FuzzFile *file = new_object<FuzzFile>(p_data, uint64_t(p_size));
		{
			VariantParser::StreamFile stream(file);
			config->_parse("fuzz.cfg", &stream);
		}
		free_object(file);

		// Section names with "]" or a line break cannot be saved; save refuses them.
		List<String> sections;
		config->get_sections(&sections);
		bool savable = true;
		for (const List<String>::Element *e = sections.front(); e; e = e->next()) {
			savable = savable && e->get().find("]") == -1 && e->get().find("\n") == -1 && e->get().find("\r") == -1;
		}
		if (savable) {
			const std::string first = written(config.ptr());
			Ref<ConfigFile> again;
			again.create_new();
			FuzzFile *reread = new_object<FuzzFile>(reinterpret_cast<const uint8_t *>(first.data()), first.size());
			Error err;
			{
				VariantParser::StreamFile stream(reread);
				err = again->_parse("written.cfg", &stream);
			}
			free_object(reread);
			FUZZ_CHECK(err == OK);
			FUZZ_CHECK(written(again.ptr()) == first);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
