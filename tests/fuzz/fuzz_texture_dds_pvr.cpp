// Feeds arbitrary bytes to the DDS and PVR texture loaders as a file (the first byte picks
// which). A loaded texture's image is then decompressed through the block hooks when it
// holds DXT, RGTC or PVRTC data. Each input must give a texture or ERR_FILE_CORRUPT with
// no texture: no crash, no read past the input, no buffer the file cannot fill, no leak.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/dds/texture_loader_dds.h"
#include "modules/pvr/pvrtc.h"
#include "modules/pvr/texture_loader_pvr.h"
#include "modules/squish/image_compress_squish.h"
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

void run(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return;
	}
	// An exact copy of the file's bytes, so that a read past them is caught.
	const size_t size = p_size - 1;
	uint8_t *bytes = (uint8_t *)Memory::alloc_static(size ? size : 1);
	memcpy(bytes, p_data + 1, size);
	{
		FuzzFile file(bytes, uint64_t(size));
		Error err = ERR_BUG;
		const Ref<Resource> res = (p_data[0] & 1) ? ResourceFormatPVR::load(&file, &err) : ResourceFormatDDS::load(&file, &err);
		const Ref<ImageTexture> texture = Ref<ImageTexture>::from_variant(Variant(res));
		FUZZ_CHECK(res.is_null() == texture.is_null());
		if (texture.is_null()) {
			FUZZ_CHECK(err == ERR_FILE_CORRUPT);
		} else {
			FUZZ_CHECK(err == OK);
			FUZZ_CHECK(texture->get_width() > 0 && texture->get_height() > 0);
			const Ref<Image> image = texture->get_data();
			FUZZ_CHECK(image.is_valid());
			// Decompressing large images would only make the run slow.
			if (!image->is_empty() && image->is_compressed() && image->get_width() * image->get_height() <= 256 * 256) {
				const int w = image->get_width();
				const int h = image->get_height();
				if (image->decompress() == OK) {
					FUZZ_CHECK(image->get_format() == Image::FORMAT_RGBA8 || image->is_compressed());
					FUZZ_CHECK(image->get_width() == w && image->get_height() == h);
				}
			}
		}
	}
	Memory::free_static(bytes);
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
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	register_squish_types();
	Image::_image_decompress_pvrtc_func = _pvrtc_decompress;
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	// The server's handle tables take their first block with the first texture and keep it.
	server->free(server->texture_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 262144) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
