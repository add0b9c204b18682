// Feeds arbitrary bytes to the XML pull parser and reads every node to the end, skipping
// some sections on the way. Any input must read to its end: no crash, no hang, no
// sanitizer report, no engine block outliving the call.

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/xml_parser.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "tests/fuzz/fuzz_check.h"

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
	ClassDB::register_class<XMLParser>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		PoolByteArray bytes;
		bytes.resize(int(p_size));
		{
			PoolByteArray::Write w = bytes.write();
			for (size_t i = 0; i < p_size; i++) {
				w[int(i)] = p_data[i];
			}
		}
		Ref<XMLParser> parser;
		parser.create_new();
		if (parser->open_buffer(bytes) == OK) {
			int nodes = 0;
			uint64_t last_offset = 0;
			while (parser->read() == OK) {
				// Every node moves the parser forward, so the loop ends.
				FUZZ_CHECK(nodes == 0 || parser->get_node_offset() > last_offset);
				last_offset = parser->get_node_offset();
				FUZZ_CHECK(++nodes <= int(p_size) + 1);
				for (int i = 0; i < parser->get_attribute_count(); i++) {
					parser->get_named_attribute_value_safe(parser->get_attribute_name(i));
				}
				if (parser->get_node_type() == XMLParser::NODE_ELEMENT && (nodes % 3) == 0) {
					parser->skip_section();
				}
			}
			if (p_size > 1) {
				parser->seek(uint64_t(p_data[0]) % p_size);
			}
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
