// Arbitrary bytes read through the typed getters of an in-memory stream: the first byte
// chooses byte order and whether objects may decode, the rest is read as a run of
// numbers, strings and encoded values. Any input must give values or clear errors: no
// crash, no huge allocation from a length prefix, no read past the end, nothing leaked.

#include <cstring>

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/io/stream_peer.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "tests/fuzz/fuzz_check.h"

static void release_classes() {
	ClassDB::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	StreamPeerBuffer::register_class_entry();
	EncodedObjectAsID::register_class();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Ref<StreamPeerBuffer> buf;
		buf.create_new();
		buf->put_data(p_data + 1, int(p_size - 1));
		buf->seek(0);
		buf->set_big_endian(p_data[0] & 1);
		const bool allow_objects = p_data[0] & 2;
		int step = p_data[0] >> 2;
		while (buf->get_available_bytes() > 0) {
			const int before = buf->get_position();
			switch (step++ % 6) {
				case 0:
					buf->get_var(allow_objects);
					break;
				case 1:
					buf->get_string();
					break;
				case 2:
					buf->get_utf8_string();
					break;
				case 3:
					buf->get_64();
					break;
				case 4:
					buf->get_float();
					break;
				default:
					buf->get_16();
					break;
			}
			FUZZ_CHECK(buf->get_position() <= buf->get_size());
			if (buf->get_position() == before) {
				buf->get_u8(); // refused without consuming: move on
			}
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
