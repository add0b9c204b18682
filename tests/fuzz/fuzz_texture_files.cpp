// Feeds arbitrary bytes to the texture readers: the first byte picks what they are. As a
// ".stex" file they go through the stream texture loader (a loaded texture then answers
// its pixel and opacity queries); as a bit mask's stored form (two 16-bit sides or two
// float sides, then the bytes) they go to BitMap._set_data, and a mask that is taken is
// grown, shrunk and traced; or they go straight to the PNG or the WebP unpacker. Each
// input must give a result or an error: no crash, no read past the input, no sanitizer
// report and no engine block left behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/webp/image_loader_webp.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

VisualServer *server = nullptr;

void release() {
	if (server) {
		server->finish();
		free_object(server);
		server = nullptr;
	}
	ClassDB::cleanup();
}

PoolVector<uint8_t> bytes_of(const uint8_t *p_data, size_t p_size) {
	PoolVector<uint8_t> bytes;
	bytes.resize(int(p_size));
	if (p_size) {
		PoolVector<uint8_t>::Write w = bytes.write();
		memcpy(w.ptr(), p_data, p_size);
	}
	return bytes;
}

void run_stream_texture(const uint8_t *p_data, size_t p_size) {
	// An exact copy of the input, so that a read past it is caught.
	uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
	memcpy(bytes, p_data, p_size);
	{
		Ref<StreamTexture> texture;
		texture.create_new();
		const Error err = texture->load_from_file(new_object<FuzzFile>(bytes, uint64_t(p_size)), "res://fuzz.stex");
		FUZZ_CHECK(err == OK || err == ERR_FILE_CORRUPT);
		if (err == OK) {
			FUZZ_CHECK(texture->get_width() > 0 && texture->get_height() > 0);
			const Ref<Image> image = texture->get_data();
			FUZZ_CHECK(image.is_valid() && !image->is_empty());
			texture->is_pixel_opaque(0, 0);
			texture->is_pixel_opaque(texture->get_width() - 1, texture->get_height() / 2);
		}
	}
	Memory::free_static(bytes);
}

void run_bit_map(const uint8_t *p_data, size_t p_size) {
	if (p_size < 5) {
		return;
	}
	const bool float_sides = p_data[0] & 2;
	if (float_sides && p_size < 9) {
		return;
	}
	Vector2 size;
	if (float_sides) {
		float w, h;
		memcpy(&w, p_data + 1, 4);
		memcpy(&h, p_data + 5, 4);
		size = Vector2(w, h);
	} else {
		size = Vector2(float(p_data[1] | (p_data[2] << 8)), float(p_data[3] | (p_data[4] << 8)));
	}
	const size_t skip = float_sides ? 9 : 5;
	Dictionary d;
	d["size"] = size;
	d["data"] = bytes_of(p_data + skip, p_size - skip);
	Ref<BitMap> bm;
	bm.create_new();
	bm->_set_data(d);
	const Size2 s = bm->get_size();
	if (s.x == 0) {
		return;
	}
	FUZZ_CHECK(PoolVector<uint8_t>(bm->_get_data().get("data")).size() == int(BitMap::storage_size(int64_t(s.x), int64_t(s.y))));
	bm->get_true_bit_count();
	bm->get_bit(Point2(s.x - 1, s.y - 1));
	const Rect2 whole(Point2(), s);
	bm->clip_opaque_to_polygons(whole, float(p_data[0] >> 4) / 4.0f);
	bm->grow_mask(1 + (p_data[0] >> 6), whole);
	bm->grow_mask(-1, Rect2(1, 1, s.x - 2, s.y - 2));
	bm->clip_opaque_to_polygons(Rect2(-1, 1, s.x, s.y + 3), 0.0f);
}

void run(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return;
	}
	switch (p_data[0] & 3) {
		case 0:
			run_stream_texture(p_data + 1, p_size - 1);
			break;
		case 1:
			run_bit_map(p_data + 1, p_size - 1);
			break;
		case 2: {
			const Ref<Image> image = lossless_unpack_png(bytes_of(p_data + 1, p_size - 1));
			FUZZ_CHECK(image.is_null() || !image->is_empty());
		} break;
		case 3: {
			const Ref<Image> image = _webp_lossy_unpack(bytes_of(p_data + 1, p_size - 1));
			FUZZ_CHECK(image.is_null() || !image->is_empty());
		} break;
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_class<Image>();
	ClassDB::register_class<BitMap>();
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<StreamTexture>();
	register_png_unpacker();
	register_webp_types();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	// The server's handle tables take their first block with the first texture and keep it.
	server->free(server->texture_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 65536) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
