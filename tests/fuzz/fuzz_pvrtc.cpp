// Feeds arbitrary bytes to the PVRTC decoder as blocks of an image of the size the first
// bytes give: straight to the block decoder with exactly those bytes (shorter or longer
// than the image needs), and, when they suffice, as a PVRTC image through the Image's
// decompression hook, whose result is compressed again. No crash, no read past the data,
// no leak; the decompressed image is RGBA8 of the same size.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/pvr/image_compress_pvrtc.h"
#include "modules/pvr/pvrtc.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const Image::Format formats[4] = { Image::FORMAT_PVRTC2, Image::FORMAT_PVRTC2A, Image::FORMAT_PVRTC4, Image::FORMAT_PVRTC4A };

void run(const uint8_t *p_data, size_t p_size) {
	if (p_size < 3) {
		return;
	}
	const uint8_t control = p_data[0];
	const int width = 1 + p_data[1] % 128;
	const int height = 1 + p_data[2] % 128;
	const bool two_bit = control & 1;
	const uint8_t *blocks = p_data + 3;
	const size_t size = p_size - 3;

	// Exactly the given bytes on the heap.
	std::vector<uint8_t> exact(blocks, blocks + size);
	std::vector<uint8_t> pixels(size_t(width) * height * 4);
	pvrtc_decode_blocks(exact.empty() ? nullptr : exact.data(), exact.size(), two_bit, width, height, pixels.data());

	const Image::Format format = formats[control & 3];
	const bool mipmaps = control & 4;
	int levels = 0;
	const int needed = Image::data_size_with_mipmaps(width, height, format, levels, mipmaps ? -1 : 0);
	if (needed <= 0 || size_t(needed) > size) {
		return;
	}
	PoolVector<uint8_t> data;
	data.resize(needed);
	{
		PoolVector<uint8_t>::Write w = data.write();
		memcpy(w.ptr(), blocks, size_t(needed));
	}
	Ref<Image> image;
	image.create_new();
	image->create(width, height, mipmaps, format, data);
	FUZZ_CHECK(!image->is_empty());
	FUZZ_CHECK(image->decompress() == OK);
	FUZZ_CHECK(image->get_format() == Image::FORMAT_RGBA8);
	FUZZ_CHECK(image->get_width() == width && image->get_height() == height && image->has_mipmaps() == mipmaps);
	if (control & 8) {
		compress_image_pvrtc4(image.ptr());
		FUZZ_CHECK(image->get_format() == Image::FORMAT_PVRTC4 || image->get_format() == Image::FORMAT_PVRTC4A);
		FUZZ_CHECK(image->get_width() == image->get_height());
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_class<Image>();
	Image::_image_decompress_pvrtc_func = _pvrtc_decompress;
	atexit(ClassDB::cleanup);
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
