#include "drivers/png/image_loader_png.h"

#include <png.h>

#include <cstring>

#include "core/error_macros.h"

Ref<Image> png_decode_memory(const uint8_t *p_data, size_t p_size) {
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
	if (data.resize(int(size)) != OK) {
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
