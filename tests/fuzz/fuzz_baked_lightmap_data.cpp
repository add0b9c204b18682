// Turns bytes into the stored "user_data" array of a BakedLightmapData, as a resource
// file hands it over: entries of every kind in any order and number (paths, whole and
// layered lightmaps, plain resources, nothing, slices, rectangles, and values the binary
// decoder reads from the input). The array is read, every user is looked up, then the
// stored form is written and read into a second resource, which must hold the same users.
// No input may crash, hang, read out of range, trip a sanitizer or leave an engine block
// behind.

#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/3d/baked_lightmap.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_decoder_setup.h"

namespace {

struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	bool more() const { return at < size; }
	uint8_t byte() { return at < size ? data[at++] : 0; }
	float real() {
		uint32_t bits = 0;
		for (int i = 0; i < 4; i++) {
			bits |= uint32_t(byte()) << (8 * i);
		}
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	// A value from the decoder, or, when the bytes do not decode, a small number.
	Variant value() {
		const int len = int(byte()) | (int(byte()) << 8);
		const int left = int(size - at);
		const int take = len < left ? len : left;
		Variant v;
		int used = 0;
		if (take > 0 && decode_variant(v, data + at, take, &used, false) == OK) {
			at += size_t(used);
			return v;
		}
		at += size_t(take);
		return (len & 0xff) - 8;
	}
};

// Made once: their server-free construction registers nothing per input.
Ref<ImageTexture> *single = nullptr;
Ref<TextureArray> *layered = nullptr;
Ref<Resource> *plain = nullptr;

Variant entry(Input &p_in) {
	switch (p_in.byte() % 9) {
		case 0:
			return NodePath(p_in.byte() & 1 ? "../Mesh" : "Grid/Cell");
		case 1:
			return *single;
		case 2:
			return *layered;
		case 3:
			return *plain;
		case 4:
			return Variant();
		case 5:
			return int(int8_t(p_in.byte()));
		case 6:
			return Rect2(p_in.real(), p_in.real(), p_in.real(), p_in.real());
		case 7:
			return String("x");
		default:
			return p_in.value();
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	Array stored;
	for (int i = 0; i < 200 && in.more(); i++) {
		stored.push_back(entry(in));
	}

	Ref<BakedLightmapData> data;
	data.create_new();
	data->_set_user_data(stored);
	const int count = data->get_user_count();
	FUZZ_CHECK(count <= stored.size());
	for (int u = -1; u <= count; u++) {
		data->get_user_path(u);
		const Ref<Resource> lightmap = data->get_user_lightmap(u);
		const int slice = data->get_user_lightmap_slice(u);
		data->get_user_lightmap_uv_rect(u);
		data->get_user_instance(u);
		if (u >= 0 && u < count) {
			// Every user holds the kind of lightmap its slice calls for.
			FUZZ_CHECK(lightmap.is_valid());
			FUZZ_CHECK(slice == -1 ? Object::cast_to<Texture>(lightmap.ptr()) != nullptr : Object::cast_to<TextureLayered>(lightmap.ptr()) != nullptr);
		}
	}

	const Array again = data->_get_user_data();
	FUZZ_CHECK(again.size() == count * 5);
	if (count > 0) {
		Ref<BakedLightmapData> copy;
		copy.create_new();
		copy->_set_user_data(again);
		FUZZ_CHECK(copy->get_user_count() == count);
		for (int u = 0; u < count; u++) {
			FUZZ_CHECK(copy->get_user_lightmap(u) == data->get_user_lightmap(u));
			FUZZ_CHECK(copy->get_user_lightmap_slice(u) == data->get_user_lightmap_slice(u));
			FUZZ_CHECK(copy->get_user_instance(u) == data->get_user_instance(u));
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	fuzz_decoder_setup();
	ClassDB::register_class<Resource>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_class<TextureArray>();
	ClassDB::register_class<BakedLightmapData>();
	single = new_object<Ref<ImageTexture>>();
	single->create_new();
	layered = new_object<Ref<TextureArray>>();
	layered->create_new();
	plain = new_object<Ref<Resource>>();
	plain->create_new();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 8192) {
		return 0;
	}
	// The first run fills the tables that live as long as the process.
	static bool warmed = false;
	if (!warmed) {
		run(p_data, p_size);
		warmed = true;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
