// Builds the three stored arrays of a hashed translation from arbitrary bytes and looks
// messages up in them. The arrays come from stored resources: any content must give a
// text or nothing, never a read outside them (AddressSanitizer watches exact copies).

#include <cstring>

#include "core/class_db.h"
#include "core/compressed_translation.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void release_classes() {
	ClassDB::cleanup();
}

// Takes up to p_count 32-bit elements from the input.
PoolIntArray take_ints(const uint8_t *&r_data, size_t &r_size, size_t p_count) {
	PoolIntArray arr;
	const size_t n = p_count < r_size / 4 ? p_count : r_size / 4;
	arr.resize(int(n));
	PoolIntArray::Write w = arr.write();
	for (size_t i = 0; i < n; i++) {
		int32_t v;
		memcpy(&v, r_data + 4 * i, 4);
		w[int(i)] = v;
	}
	r_data += 4 * n;
	r_size -= 4 * n;
	return arr;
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
	ClassDB::register_class<PHashTranslation>();
	{
		Ref<PHashTranslation> first;
		first.create_new();
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	if (p_size >= 2) {
		const size_t slots = p_data[0] % 8;
		const size_t buckets = p_data[1];
		const uint8_t *data = p_data + 2;
		size_t size = p_size - 2;
		Ref<PHashTranslation> t;
		t.create_new();
		t->set("hash_table", take_ints(data, size, slots));
		t->set("bucket_table", take_ints(data, size, buckets));
		PoolByteArray strings;
		strings.resize(int(size));
		{
			PoolByteArray::Write w = strings.write();
			for (size_t i = 0; i < size; i++) {
				w[int(i)] = data[i];
			}
		}
		t->set("strings", strings);
		for (const char *message : { "", "a", "Hello", "abc", "\xc3\xa9" }) {
			t->get_message(StringName(String::utf8(message)));
		}
		uint8_t out[64];
		PHashTranslation::smaz_decompress(data, int(size), out, int(sizeof(out)));
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
