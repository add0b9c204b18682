/*
 * Brings PNG bytes from an open file, from memory or from the tagged lossless form to
 * png_to_image, and packs images the other way through image_to_png. Constructing the loader puts
 * load_mem_png and lossless_unpack_png in Image's static hooks, so Image can call them without an
 * instance. The two checksum functions stand apart and pass straight to libdeflate.
 */
#include "drivers/png/image_loader_png.h"

#include <libdeflate.h>

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "drivers/png/png_driver_common.h"

uint32_t deflate_adler32(uint32_t p_adler, const uint8_t *p_data, size_t p_size) {
	return libdeflate_adler32(p_adler, p_data, p_size);
}

uint32_t png_crc32(uint32_t p_crc, const uint8_t *p_data, size_t p_size) {
	return libdeflate_crc32(p_crc, p_data, p_size);
}

Error ImageLoaderPNG::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
	(void)p_scale;
	const uint64_t buffer_size = p_file->get_len();
	// The array counts in 32 bits; a larger file is no PNG an image could hold.
	if (buffer_size > uint64_t(INT32_MAX)) {
		p_file->close();
		return ERR_OUT_OF_MEMORY;
	}
	PoolVector<uint8_t> file_buffer;
	// Left unfilled because the read below must supply every byte, or the load fails before
	// decoding.
	const Error err = file_buffer.resize_uninitialized(int(buffer_size));
	if (err) {
		p_file->close();
		return err;
	}
	PoolVector<uint8_t>::Write writer = file_buffer.write();
	const uint64_t read = p_file->get_buffer(writer.ptr(), buffer_size);
	// Closed before the count is checked, so a short read leaves the file closed too, as the early
	// returns do.
	p_file->close();
	// What was not read holds no file bytes: libpng gets only what the file gave.
	ERR_FAIL_COND_V(read != buffer_size, ERR_FILE_CORRUPT);
	return png_to_image(writer.ptr(), size_t(buffer_size), p_force_linear, p_image);
}

void ImageLoaderPNG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("png");
}

ImageLoaderPNG::ImageLoaderPNG() {
	register_png_memory_loader();
	register_png_unpacker();
}

Ref<Image> load_mem_png(const uint8_t *p_png, int p_size) {
	Ref<Image> img;
	img.create_new();
	// A negative count would become a size without bound: libpng is always told how many
	// bytes there are.
	Error err = p_size < 0 ? ERR_INVALID_PARAMETER : png_to_image(p_png, size_t(p_size), false, img);
	ERR_FAIL_COND_V(err, Ref<Image>());
	return img;
}

Ref<Image> lossless_unpack_png(const PoolVector<uint8_t> &p_data) {
	const int len = p_data.size();
	// The tag needs four bytes before it can be indexed. An array of 100 bytes passes 96 on, from
	// offset 4; one of exactly 4 passes this test and comes back null from the decoder.
	ERR_FAIL_COND_V(len < 4, Ref<Image>());
	PoolVector<uint8_t>::Read r = p_data.read();
	ERR_FAIL_COND_V(r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' ', Ref<Image>());
	return load_mem_png(r.ptr() + 4, len - 4);
}

PoolVector<uint8_t> lossless_pack_png(const Ref<Image> &p_image) {
	PoolVector<uint8_t> out_buffer;
	if (out_buffer.resize(4) != OK) {
		ERR_FAIL_V(PoolVector<uint8_t>());
	}
	{
		PoolVector<uint8_t>::Write w = out_buffer.write();
		w[0] = 'P';
		w[1] = 'N';
		w[2] = 'G';
		w[3] = ' ';
	}
	// Appends after the four tag bytes, so the tag must be written first.
	if (image_to_png(p_image, out_buffer) != OK) {
		ERR_FAIL_V(PoolVector<uint8_t>());
	}
	return out_buffer;
}

void register_png_memory_loader() {
	Image::_png_mem_loader_func = load_mem_png;
}

void register_png_unpacker() {
	Image::lossless_unpacker = lossless_unpack_png;
}
