// Feeds arbitrary bytes to the block-compressed file reader as the file after its magic,
// then reads it through, with seeks. Any input opens or fails with an error; an open file
// reads no more than its length, and no engine block outlives the access.

#include <cstdint>
#include <cstring>

#include "core/io/file_access_compressed.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		uint8_t *bytes = static_cast<uint8_t *>(Memory::alloc_static(p_size ? p_size : 1));
		memcpy(bytes, p_data, p_size);
		FuzzFile *base = new_object<FuzzFile>(bytes, uint64_t(p_size));
		FileAccessCompressed *fac = new_object<FileAccessCompressed>();
		if (fac->open_after_magic(base) == OK) {
			const uint64_t len = fac->get_len();
			uint8_t buf[1024];
			uint64_t total = 0;
			int rounds = 0;
			while (!fac->eof_reached() && fac->get_error() == OK && rounds++ < 100000) {
				const uint64_t n = fac->get_buffer(buf, sizeof(buf));
				total += n;
				FUZZ_CHECK(total <= len);
				if (n == 0) {
					break;
				}
			}
			if (len > 0) {
				fac->seek(len / 2);
				fac->get_8();
				fac->seek(0);
				fac->get_8();
			}
			FUZZ_CHECK(fac->get_position() <= len);
		} else {
			free_object(base);
		}
		free_object(fac);
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
