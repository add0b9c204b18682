#include "drivers/png/image_loader_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/error_macros.h"

namespace {

// The common files (8 bits a channel, grey or colour, with or without alpha, not
// interlaced, no palette, transparency key or colour-space chunk) decode as the file
// stores them: libpng's row reader writes each row straight into the image, without the
// simplified reader's per-file setup. Anything else, and any file this path meets a
// warning or an error in, goes through the simplified reader, which gives the results
// and reports it always has.

struct MemorySource {
	const uint8_t *data;
	size_t size;
	size_t at;
};

void read_from_memory(png_structp p_png, png_bytep p_out, size_t p_length) {
	MemorySource *source = static_cast<MemorySource *>(png_get_io_ptr(p_png));
	if (p_length > source->size - source->at) {
		png_error(p_png, "past the end");
	}
	memcpy(p_out, source->data + source->at, p_length);
	source->at += p_length;
}

// Errors and warnings alike hand the file to the simplified reader.
void stop_plain_read(png_structp p_png, png_const_charp) {
	png_longjmp(p_png, 1);
}

struct PlainHeader {
	uint32_t width = 0;
	uint32_t height = 0;
	int channels = 0;
};

// Only plain data lives in the two functions that catch libpng's jumps, so that a jump
// skips no destructor.
bool read_plain_header(png_structp p_png, png_infop p_info, MemorySource *p_source, PlainHeader *r_header) {
	if (setjmp(png_jmpbuf(p_png))) {
		return false;
	}
	png_set_read_fn(p_png, p_source, read_from_memory);
	png_read_info(p_png, p_info);
	png_uint_32 width = 0, height = 0;
	int depth = 0, color_type = 0, interlace = 0;
	png_get_IHDR(p_png, p_info, &width, &height, &depth, &color_type, &interlace, nullptr, nullptr);
	if (depth != 8 || interlace != PNG_INTERLACE_NONE ||
			png_get_valid(p_png, p_info, PNG_INFO_tRNS | PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_sRGB | PNG_INFO_iCCP | PNG_INFO_sBIT)) {
		return false;
	}
	switch (color_type) {
		case PNG_COLOR_TYPE_GRAY:
			r_header->channels = 1;
			break;
		case PNG_COLOR_TYPE_GRAY_ALPHA:
			r_header->channels = 2;
			break;
		case PNG_COLOR_TYPE_RGB:
			r_header->channels = 3;
			break;
		case PNG_COLOR_TYPE_RGB_ALPHA:
			r_header->channels = 4;
			break;
		default:
			return false;
	}
	r_header->width = width;
	r_header->height = height;
	return true;
}

bool read_plain_rows(png_structp p_png, png_infop p_info, uint8_t *p_pixels, size_t p_stride, uint32_t p_height) {
	if (setjmp(png_jmpbuf(p_png))) {
		return false;
	}
	for (uint32_t y = 0; y < p_height; y++) {
		png_read_row(p_png, p_pixels + size_t(y) * p_stride, nullptr);
	}
	png_read_end(p_png, p_info);
	return true;
}

// The image of a plain file, or null to leave the file to the simplified reader.
Ref<Image> decode_plain(const uint8_t *p_data, size_t p_size) {
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_plain_read, stop_plain_read);
	if (!png) {
		return Ref<Image>();
	}
	png_infop info = png_create_info_struct(png);
	MemorySource source = { p_data, p_size, 0 };
	PlainHeader header;
	Ref<Image> image;
	// Sizes past the limit are refused by the simplified path with its report.
	if (info && read_plain_header(png, info, &source, &header) && header.width >= 1 &&
			header.width <= uint32_t(Image::MAX_WIDTH) && header.height >= 1 && header.height <= uint32_t(Image::MAX_HEIGHT)) {
		static const Image::Format formats[5] = { Image::FORMAT_L8, Image::FORMAT_L8, Image::FORMAT_LA8, Image::FORMAT_RGB8, Image::FORMAT_RGBA8 };
		const size_t stride = size_t(header.width) * size_t(header.channels);
		PoolVector<uint8_t> data;
		if (data.resize(int(stride * header.height)) == OK) {
			bool read = false;
			{
				PoolVector<uint8_t>::Write w = data.write();
				read = read_plain_rows(png, info, w.ptr(), stride, header.height);
			}
			if (read) {
				image.create_new();
				image->create(int(header.width), int(header.height), false, formats[header.channels], data);
			}
		}
	}
	png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
	return image;
}

} // namespace

Ref<Image> png_decode_memory(const uint8_t *p_data, size_t p_size) {
	const Ref<Image> plain = decode_plain(p_data, p_size);
	if (plain.is_valid()) {
		return plain;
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
