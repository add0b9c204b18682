// Feeds arbitrary bytes to the PNG decoder as a whole file and compares what it gives with
// libpng's simplified reader called directly on the same bytes: both must agree on every
// input (decoded or refused, sides, channels and every byte), with no crash, no sanitizer
// report and no engine block left behind.

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/png/image_loader_png.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void release_classes() {
	ClassDB::cleanup();
}

// A chunk before the image data that claims more bytes than the file holds: libpng would
// allocate (and clear) all it claims before failing, so the decoder refuses such a file
// itself and libpng is not asked.
bool chunk_before_data_overruns(const uint8_t *p_data, size_t p_size) {
	static const uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
	if (p_size < 8 || memcmp(p_data, signature, 8) != 0) {
		return false;
	}
	for (size_t at = 8; p_size - at >= 8;) {
		const uint64_t length = uint64_t(p_data[at]) << 24 | uint64_t(p_data[at + 1]) << 16 | uint64_t(p_data[at + 2]) << 8 | p_data[at + 3];
		if (memcmp(p_data + at + 4, "IDAT", 4) == 0) {
			return false;
		}
		if (at + 12 + length > p_size) {
			return true;
		}
		at += 12 + size_t(length);
	}
	return false;
}

void check_same_as_libpng(const uint8_t *p_data, size_t p_size) {
	const Ref<Image> image = p_size > size_t(INT32_MAX) ? Ref<Image>() : load_mem_png(p_data, int(p_size));
	if (chunk_before_data_overruns(p_data, p_size)) {
		FUZZ_CHECK(image.is_null());
		return;
	}

	png_image png;
	memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	bool ok = png_image_begin_read_from_memory(&png, p_data, p_size);
	if (ok && (png.width == 0 || png.height == 0 || png.width > uint32_t(Image::MAX_WIDTH) || png.height > uint32_t(Image::MAX_HEIGHT))) {
		png_image_free(&png);
		ok = false;
	}
	std::vector<uint8_t> expected;
	Image::Format format = Image::FORMAT_L8;
	if (ok) {
		const bool color = png.format & PNG_FORMAT_FLAG_COLOR;
		const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
		png.format = color ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
		format = color ? (alpha ? Image::FORMAT_RGBA8 : Image::FORMAT_RGB8) : (alpha ? Image::FORMAT_LA8 : Image::FORMAT_L8);
		// Images from memory take 16-bit samples without gamma information as sRGB values.
		png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
		expected.resize(PNG_IMAGE_SIZE(png));
		ok = png_image_finish_read(&png, nullptr, expected.data(), 0, nullptr);
	}
	FUZZ_CHECK(image.is_valid() == ok);
	if (!ok) {
		return;
	}
	FUZZ_CHECK(uint32_t(image->get_width()) == png.width && uint32_t(image->get_height()) == png.height);
	FUZZ_CHECK(image->get_format() == format);
	const PoolVector<uint8_t> data = image->get_data();
	FUZZ_CHECK(size_t(data.size()) == expected.size());
	PoolVector<uint8_t>::Read r = data.read();
	FUZZ_CHECK(memcmp(r.ptr(), expected.data(), expected.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	// The class records of Image and its parents are built with the first image and kept.
	Ref<Image> first;
	first.create_new();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	// Past a few hundred kilobytes inputs only grow slower, not different.
	if (p_size > 262144) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	check_same_as_libpng(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
