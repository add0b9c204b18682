#include "drivers/png/image_loader_png.h"

#include <libdeflate.h>
#include <png.h>

#include <cstring>

#include "core/error_macros.h"

uint32_t deflate_adler32(uint32_t p_adler, const uint8_t *p_data, size_t p_size) {
	return libdeflate_adler32(p_adler, p_data, p_size);
}

uint32_t png_crc32(uint32_t p_crc, const uint8_t *p_data, size_t p_size) {
	return libdeflate_crc32(p_crc, p_data, p_size);
}

namespace {

bool has_signature(const uint8_t *p_file, size_t p_size) {
	static const uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
	return p_size >= 8 && memcmp(p_file, signature, 8) == 0;
}

uint32_t big_endian(const uint8_t *p_bytes) {
	return uint32_t(p_bytes[0]) << 24 | uint32_t(p_bytes[1]) << 16 | uint32_t(p_bytes[2]) << 8 | uint32_t(p_bytes[3]);
}

// libpng takes each chunk before the image data whole, allocating what its length
// claims before finding the file shorter: a few bytes could make it take and clear a
// gigabyte. Such a file can only fail, so it is refused before libpng sees it.
bool header_chunk_runs_past_end(const uint8_t *p_file, size_t p_size) {
	if (!has_signature(p_file, p_size)) {
		return false;
	}
	size_t at = 8;
	while (p_size >= at && p_size - at >= 8) {
		const uint32_t length = big_endian(p_file + at);
		if (memcmp(p_file + at + 4, "IDAT", 4) == 0) {
			return false;
		}
		if (length > p_size - at - 8 || p_size - at - 8 - length < 4) {
			return true;
		}
		at += 12 + size_t(length);
	}
	return false;
}

} // namespace

Ref<Image> png_decode_memory(const uint8_t *p_data, size_t p_size) {
	if (header_chunk_runs_past_end(p_data, p_size)) {
		ERR_FAIL_V_MSG(Ref<Image>(), "The PNG file ends inside a chunk.");
	}
	png_image png;
	memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&png, p_data, p_size)) {
		ERR_FAIL_V_MSG(Ref<Image>(), png.message);
	}
	// Checked before the pixels are allocated: a header may claim any size.
	if (png.width < 1 || png.width > uint32_t(Image::MAX_WIDTH) || png.height < 1 || png.height > uint32_t(Image::MAX_HEIGHT)) {
		png_image_free(&png);
		ERR_FAIL_V_MSG(Ref<Image>(), "The PNG image is larger than an image can be.");
	}

	const bool color = png.format & PNG_FORMAT_FLAG_COLOR;
	const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
	Image::Format format;
	if (color) {
		png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
		format = alpha ? Image::FORMAT_RGBA8 : Image::FORMAT_RGB8;
	} else {
		png.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
		format = alpha ? Image::FORMAT_LA8 : Image::FORMAT_L8;
	}

	const size_t size = PNG_IMAGE_SIZE(png);
	PoolVector<uint8_t> data;
	// A finished read has written every row; a failed one drops them.
	if (data.resize_uninitialized(int(size)) != OK) {
		png_image_free(&png);
		ERR_FAIL_V(Ref<Image>());
	}
	{
		PoolVector<uint8_t>::Write w = data.write();
		if (!png_image_finish_read(&png, nullptr, w.ptr(), 0, nullptr)) {
			ERR_FAIL_V_MSG(Ref<Image>(), png.message);
		}
	}
	Ref<Image> image;
	image.create_new();
	image->create(int(png.width), int(png.height), false, format, data);
	return image;
}

Ref<Image> lossless_unpack_png(const PoolVector<uint8_t> &p_data) {
	const int len = p_data.size();
	ERR_FAIL_COND_V(len < 4, Ref<Image>());
	PoolVector<uint8_t>::Read r = p_data.read();
	ERR_FAIL_COND_V(r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' ', Ref<Image>());
	return png_decode_memory(r.ptr() + 4, size_t(len - 4));
}

static Ref<Image> png_memory_loader(const uint8_t *p_data, int p_size) {
	return p_size > 0 ? png_decode_memory(p_data, size_t(p_size)) : Ref<Image>();
}

void register_png_memory_loader() {
	Image::_png_mem_loader_func = png_memory_loader;
}

void register_png_unpacker() {
	Image::lossless_unpacker = lossless_unpack_png;
}
