// Arbitrary bytes as a ZIP archive: mounted or refused, never half-registered; every
// member inflates to its end and seeks without leaving its range.

#include "tests/fuzz/fuzz_pack_mount.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_pack::initialize();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	return fuzz_pack::run_one(p_data, p_size, "input.zip");
}
