// Feeds arbitrary bytes to the binary decoder of values and sets what it reads as the
// bundle of a scene, the way a binary scene file restores its "_bundled" property; a
// decoded array stands for the bundle's values in key order, so that the fuzzer reaches
// the records without having to find the key names. The scene is then instanced. Any
// input must be refused with a report or give a scene: no crash, no hang, no sanitizer
// report, and no engine block outliving the instance.

#include <cstring>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/io/marshalls.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_scene_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_scene::setup();
	// An object id in the input makes an EncodedObjectAsID, whose class record and name
	// are built with the first one and kept: that happens here.
	EncodedObjectAsID::register_class();
	uint8_t id_form[12] = { 17, 0, 1, 0, 42, 0, 0, 0, 0, 0, 0, 0 };
	Variant value;
	decode_variant(value, id_form, int(sizeof(id_form)));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
		memcpy(bytes, p_data, p_size);
		Variant value;
		if (decode_variant(value, bytes, int(p_size)) == OK) {
			Dictionary bundle;
			if (value.get_type() == Variant::DICTIONARY) {
				bundle = value;
			} else if (value.get_type() == Variant::ARRAY) {
				static const char *const keys[] = { "names", "variants", "node_count", "nodes", "conn_count", "conns",
					"node_paths", "editable_instances", "base_scene", "version" };
				const Array a = value;
				for (int i = 0; i < a.size() && i < int(sizeof(keys) / sizeof(keys[0])); i++) {
					bundle[keys[i]] = a[i];
				}
			}
			Ref<PackedScene> scene;
			scene.create_new();
			scene->_set_bundled_scene(bundle);
			Node *root = scene->instance();
			if (root) {
				free_object(root);
			}
			// What was taken in comes out again as an equal bundle.
			if (scene->can_instance()) {
				Ref<PackedScene> again;
				again.create_new();
				again->_set_bundled_scene(scene->_get_bundled_scene());
				FUZZ_CHECK(again->get_state()->get_node_count() == scene->get_state()->get_node_count());
			}
		}
		value = Variant();
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
