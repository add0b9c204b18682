// Feeds arbitrary bytes to the text reader as the content of a scene or resource file
// (the first byte's low bit picks ".tscn" or ".tres"), and instances a scene that loads.
// Any input must load or fail with an error: no crash, no hang, no sanitizer report, and
// no engine block outliving the load and the instance.

#include <cstring>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_scene_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_scene::setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// An exact copy of the input, so that a read past it is caught.
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
		memcpy(bytes, p_data, p_size);
		{
			Ref<ResourceInteractiveLoaderText> loader;
			loader.create_new();
			loader->set_localized_path(p_size && (p_data[0] & 1) ? "res://fuzz.tres" : "res://fuzz.tscn");
			loader->open(new_object<FuzzFile>(bytes, uint64_t(p_size)));
			int polls = 0;
			Error err = OK;
			while ((err = loader->poll()) == OK) {
				// Each poll reads at least one tag: the file cannot hold more than that.
				FUZZ_CHECK(++polls <= int(p_size));
			}
			FUZZ_CHECK(loader->poll() == err);
			const Ref<PackedScene> scene = loader->get_resource();
			if (err == ERR_FILE_EOF && scene.is_valid()) {
				Node *root = scene->instance();
				if (root) {
					free_object(root);
				}
			}
		}
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
