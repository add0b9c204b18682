// Feeds arbitrary bytes to the joypad mapping database and then to the raw joypad entries.
// The bytes up to the first 0 are mapping lines (one a line, as the environment gives
// them); the bytes after it are a script of connections, raw buttons and axes and mapping
// removals, four bytes a step. Any input must be taken or refused cleanly: no crash, no
// hang, no sanitizer report, every joypad's mapping index naming an entry or none, and no
// engine block outliving the input singleton.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "main/input_default.h"
#include "tests/fuzz/fuzz_check.h"

static void clean_up() {
	ClassDB::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	// The registry records of the classes used are built once here, before any input's
	// blocks are counted.
	register_input_event_classes();
	ClassDB::register_class<InputDefault>();
	atexit(clean_up);
	{
		InputDefault *warm_up = new_object<InputDefault>();
		warm_up->joy_connection_changed(0, true, "Pad", "");
		warm_up->joy_button_input(0, 1, true);
		free_object(warm_up);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		InputDefault *input = new_object<InputDefault>();
		const uint8_t *split = static_cast<const uint8_t *>(memchr(p_data, 0, p_size));
		const size_t text_size = split ? size_t(split - p_data) : p_size;

		String text;
		text.parse_utf8(reinterpret_cast<const char *>(p_data), int(text_size));
		const Vector<String> lines = text.split("\n");
		for (int i = 0; i < lines.size(); i++) {
			input->add_joy_mapping(lines[i], i & 1);
		}

		const uint8_t *ops = split ? split + 1 : p_data + p_size;
		size_t left = split ? p_size - text_size - 1 : 0;
		for (; left >= 4; ops += 4, left -= 4) {
			const int device = ops[1] % 4;
			const int count = input->get_joy_mapping_count();
			switch (ops[0] % 5) {
				case 0: {
					String guid;
					if (count > 0) {
						guid = input->get_joy_mapping(ops[3] % count).guid;
					}
					input->joy_connection_changed(device, ops[2] & 1, "Pad", guid);
				} break;
				case 1:
					input->joy_button_input(device, int8_t(ops[2]), ops[3] & 1);
					break;
				case 2: {
					InputDefault::JoyAxisSample sample;
					sample.range_min = (ops[3] & 1) ? 0 : -1;
					sample.value = ops[3] / 127.5f - 1.0f;
					input->joy_axis(device, int8_t(ops[2]) % 12, sample);
				} break;
				case 3:
					if (count > 0) {
						input->remove_joy_mapping(input->get_joy_mapping(ops[3] % count).guid);
					}
					break;
				case 4:
					input->get_joy_name(device);
					break;
			}
			const int after = input->get_joy_mapping_count();
			for (int d = 0; d < 4; d++) {
				const int index = input->get_joy_mapping_index(d);
				FUZZ_CHECK(index >= -1 && index < after);
			}
		}
		free_object(input);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
