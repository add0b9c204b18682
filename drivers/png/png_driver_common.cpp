#include "drivers/png/png_driver_common.h"

#include <png.h>

#include <cstring>

#include "core/error_macros.h"

namespace {

bool has_signature(const uint8_t *p_file, size_t p_size) {
	static const uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
	return p_file && p_size >= 8 && memcmp(p_file, signature, 8) == 0;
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

// libpng's own words for a failure; its warnings alone are not worth a report.
void check_error(const png_image &p_png) {
	if (p_png.warning_or_error & PNG_IMAGE_ERROR) {
		WARN_PRINT(p_png.message);
	}
}

int channels_of(uint32_t p_png_format) {
	return int(PNG_IMAGE_SAMPLE_CHANNELS(p_png_format));
}

} // namespace

Error png_to_image(const uint8_t *p_source, size_t p_size, bool p_force_linear, Ref<Image> p_image) {
	ERR_FAIL_COND_V(p_image.is_null(), ERR_INVALID_PARAMETER);
	if (header_chunk_runs_past_end(p_source, p_size)) {
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "The PNG file ends inside a chunk.");
	}
	png_image png_img;
	memset(&png_img, 0, sizeof(png_img));
	png_img.version = PNG_IMAGE_VERSION;

	bool success = png_image_begin_read_from_memory(&png_img, p_source, p_size);
	check_error(png_img);
	ERR_FAIL_COND_V(!success, ERR_FILE_CORRUPT);

	// Narrowed to 8 bits, palettes expanded, channels in their plain order: libpng
	// converts to what is asked for.
	png_img.format &= ~uint32_t(PNG_FORMAT_FLAG_LINEAR | PNG_FORMAT_FLAG_COLORMAP | PNG_FORMAT_FLAG_BGR | PNG_FORMAT_FLAG_AFIRST);
	Image::Format dest_format;
	switch (png_img.format) {
		case PNG_FORMAT_GRAY:
			dest_format = Image::FORMAT_L8;
			break;
		case PNG_FORMAT_GA:
			dest_format = Image::FORMAT_LA8;
			break;
		case PNG_FORMAT_RGB:
			dest_format = Image::FORMAT_RGB8;
			break;
		case PNG_FORMAT_RGBA:
			dest_format = Image::FORMAT_RGBA8;
			break;
		default:
			png_image_free(&png_img);
			ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "Unsupported png format.");
	}

	// Checked before the pixels are allocated: a header may claim any size, and a decode
	// the image could not hold would be work thrown away.
	if (png_img.width == 0 || png_img.height == 0) {
		png_image_free(&png_img);
		ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "The PNG image has no pixels.");
	}
	if (png_img.width > uint32_t(Image::MAX_WIDTH) || png_img.height > uint32_t(Image::MAX_HEIGHT)) {
		png_image_free(&png_img);
		ERR_FAIL_V_MSG(ERR_PARAMETER_RANGE_ERROR, "The PNG image is larger than an image can be.");
	}

	if (!p_force_linear) {
		// 16-bit samples without gamma information are taken as sRGB-encoded.
		png_img.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
	}

	// At most 16384 × 16384 × 4 bytes: the size fits the array's count.
	const int stride = channels_of(png_img.format) * int(png_img.width);
	PoolVector<uint8_t> buffer;
	// A finished read has written every row; a failed one drops them.
	const Error err = buffer.resize_uninitialized(int(int64_t(stride) * png_img.height));
	if (err) {
		png_image_free(&png_img);
		return err;
	}
	{
		PoolVector<uint8_t>::Write w = buffer.write();
		success = png_image_finish_read(&png_img, nullptr, w.ptr(), stride, nullptr);
		check_error(png_img);
	}
	ERR_FAIL_COND_V(!success, ERR_FILE_CORRUPT);

	p_image->create(int(png_img.width), int(png_img.height), false, dest_format, buffer);
	return OK;
}

Error image_to_png(const Ref<Image> &p_image, PoolVector<uint8_t> &p_buffer) {
	ERR_FAIL_COND_V(p_image.is_null(), FAILED);
	Ref<Image> source_image = p_image->duplicate();
	ERR_FAIL_COND_V(source_image.is_null(), FAILED);

	if (source_image->is_compressed()) {
		source_image->decompress();
	}
	ERR_FAIL_COND_V(source_image->is_compressed(), FAILED);

	png_image png_img;
	memset(&png_img, 0, sizeof(png_img));
	png_img.version = PNG_IMAGE_VERSION;
	png_img.width = uint32_t(source_image->get_width());
	png_img.height = uint32_t(source_image->get_height());
	png_img.flags = 0;

	switch (source_image->get_format()) {
		case Image::FORMAT_L8:
			png_img.format = PNG_FORMAT_GRAY;
			break;
		case Image::FORMAT_LA8:
			png_img.format = PNG_FORMAT_GA;
			break;
		case Image::FORMAT_RGB8:
			png_img.format = PNG_FORMAT_RGB;
			break;
		case Image::FORMAT_RGBA8:
			png_img.format = PNG_FORMAT_RGBA;
			break;
		default:
			if (!source_image->is_empty() && source_image->detect_alpha() != Image::ALPHA_NONE) {
				source_image->convert(Image::FORMAT_RGBA8);
				png_img.format = PNG_FORMAT_RGBA;
			} else {
				source_image->convert(Image::FORMAT_RGB8);
				png_img.format = PNG_FORMAT_RGB;
			}
	}

	const PoolVector<uint8_t> image_data = source_image->get_data();
	PoolVector<uint8_t>::Read reader = image_data.read();

	const int offset = p_buffer.size();
	// libpng's worst case, so that the stream is compressed once in practice. Taken in
	// 64 bits: the bound of the largest images passes 32.
	const uint64_t png_size_estimate = PNG_IMAGE_PNG_SIZE_MAX(png_img);
	ERR_FAIL_COND_V(png_size_estimate > uint64_t(INT32_MAX - offset), ERR_OUT_OF_MEMORY);

	Error err = p_buffer.resize_uninitialized(int(offset + png_size_estimate));
	ERR_FAIL_COND_V(err, err);

	png_alloc_size_t compressed_size = png_size_estimate;
	bool success;
	{
		PoolVector<uint8_t>::Write writer = p_buffer.write();
		success = png_image_write_to_memory(&png_img, writer.ptr() + offset, &compressed_size, 0, reader.ptr(), 0, nullptr);
		check_error(png_img);
	}
	if (!success) {
		// libpng says what it needs when the room was too small; any other failure is one
		// of the data.
		ERR_FAIL_COND_V(compressed_size <= png_size_estimate, FAILED);
		ERR_FAIL_COND_V(compressed_size > png_alloc_size_t(INT32_MAX - offset), ERR_OUT_OF_MEMORY);

		err = p_buffer.resize_uninitialized(int(offset + compressed_size));
		ERR_FAIL_COND_V(err, err);
		{
			PoolVector<uint8_t>::Write writer = p_buffer.write();
			success = png_image_write_to_memory(&png_img, writer.ptr() + offset, &compressed_size, 0, reader.ptr(), 0, nullptr);
			check_error(png_img);
		}
		ERR_FAIL_COND_V(!success, FAILED);
	}

	err = p_buffer.resize(int(offset + compressed_size));
	ERR_FAIL_COND_V(err, err);
	return OK;
}
