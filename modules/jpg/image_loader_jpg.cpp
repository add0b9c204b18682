/*
 * Decodes JPEG data into L8 or RGB8 images with jpgd and makes that decoder available to the
 * engine. File loads and the in-memory hook both end in decode_jpeg_buffer; the file path first
 * reads the whole file into a buffer. The register and unregister functions own the single
 * ImageLoaderJPG, kept in a static pointer that also tells whether it is listed.
 */
#include "modules/jpg/image_loader_jpg.h"

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "support/jpgd/jpgd.h"

Error decode_jpeg_buffer(Ref<Image> p_image, const uint8_t *p_data, int p_size) {
	// A negative size would turn into a huge unsigned length in the stream below.
	if (p_size < 0) {
		return ERR_FILE_CORRUPT;
	}
	jpgd::jpeg_decoder_mem_stream stream(p_data, uint32_t(p_size));
	jpgd::jpeg_decoder decoder(&stream, 0);
	if (decoder.get_error_code() != jpgd::JPEG_OK) {
		return ERR_CANT_OPEN;
	}
	const int comps = decoder.get_num_components();
	if (comps != 1 && comps != 3) {
		return ERR_FILE_CORRUPT;
	}
	const int width = decoder.get_width();
	const int height = decoder.get_height();
	if (decoder.begin_decoding() != jpgd::JPEG_OK) {
		return ERR_FILE_CORRUPT;
	}
	// begin_decoding refuses sizes above the decoder's limit, so this fits an int.
	const int64_t size = int64_t(width) * height * comps;
	PoolVector<uint8_t> data;
	if (size > INT32_MAX || data.resize(int(size)) != OK) {
		return ERR_FILE_CORRUPT;
	}
	{
		// The write access lives only in this block, so it has ended before the pixels go to
		// create().
		PoolVector<uint8_t>::Write w = data.write();
		uint8_t *dst = w.ptr();
		for (int y = 0; y < height; y++) {
			const void *line = nullptr;
			uint32_t len = 0;
			if (decoder.decode(&line, &len) != jpgd::JPEG_OK) {
				return ERR_FILE_CORRUPT;
			}
			const uint8_t *src = static_cast<const uint8_t *>(line);
			if (comps == 1) {
				memcpy(dst, src, size_t(width));
				dst += width;
			} else {
				// jpgd hands out colour lines with four bytes a pixel; the fourth is dropped, so a
				// line of 2 pixels shrinks from 8 bytes to 6.
				for (int x = 0; x < width; x++) {
					dst[0] = src[0];
					dst[1] = src[1];
					dst[2] = src[2];
					dst += 3;
					src += 4;
				}
			}
		}
	}
	p_image->create(width, height, false, comps == 1 ? Image::FORMAT_L8 : Image::FORMAT_RGB8, data);
	return OK;
}

Error ImageLoaderJPG::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
	(void)p_force_linear;
	(void)p_scale;
	const uint64_t src_image_len = p_file->get_len();
	ERR_FAIL_COND_V(src_image_len == 0, ERR_FILE_CORRUPT);
	if (src_image_len > uint64_t(INT32_MAX)) {
		p_file->close();
		return ERR_FILE_CORRUPT;
	}
	PoolVector<uint8_t> src_image;
	if (src_image.resize(int(src_image_len)) != OK) {
		p_file->close();
		return ERR_OUT_OF_MEMORY;
	}
	PoolVector<uint8_t>::Write w = src_image.write();
	p_file->get_buffer(w.ptr(), src_image_len);
	p_file->close();
	return decode_jpeg_buffer(p_image, w.ptr(), int(src_image_len));
}

void ImageLoaderJPG::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("jpg");
	p_extensions->push_back("jpeg");
}

Ref<Image> _jpegd_mem_loader_func(const uint8_t *p_data, int p_size) {
	Ref<Image> img;
	img.create_new();
	Error err = decode_jpeg_buffer(img, p_data, p_size);
	ERR_FAIL_COND_V(err, Ref<Image>());
	return img;
}

static ImageLoaderJPG *image_loader_jpg = nullptr;

void register_jpg_types() {
	// The hub may run again without an unregistration between: one reader stays listed.
	if (!image_loader_jpg) {
		image_loader_jpg = new ImageLoaderJPG;
		ImageLoader::add_image_format_loader(image_loader_jpg);
	}
	Image::_jpg_mem_loader_func = _jpegd_mem_loader_func;
}

void unregister_jpg_types() {
	// Delisted before it is deleted, so that the list never holds a dead pointer; the reset lets a
	// later registration make a new one.
	if (image_loader_jpg) {
		ImageLoader::remove_image_format_loader(image_loader_jpg);
		delete image_loader_jpg;
		image_loader_jpg = nullptr;
	}
}
