// Feeds arbitrary bytes to the encrypted file reader. Any input opens or fails with an
// error; an open file reads exactly its length, and no engine block outlives the access.

#include <cstdint>
#include <cstring>

#include "core/io/file_access_encrypted.h"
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
		Vector<uint8_t> key;
		for (int i = 0; i < 32; i++) {
			key.push_back(uint8_t('a' + i % 26));
		}
		FuzzFile *base = new_object<FuzzFile>(bytes, uint64_t(p_size));
		FileAccessEncrypted *fae = new_object<FileAccessEncrypted>();
		if (fae->open_and_parse(base, key, FileAccessEncrypted::MODE_READ) == OK) {
			const uint64_t len = fae->get_len();
			FUZZ_CHECK(len <= p_size);
			uint8_t buf[256];
			uint64_t total = 0;
			uint64_t n;
			while ((n = fae->get_buffer(buf, sizeof(buf))) > 0) {
				total += n;
			}
			FUZZ_CHECK(total == len);
		} else {
			free_object(base);
		}
		free_object(fae);
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
