/*
 * Reads WebP images from files and from memory, and packs images into a lossy form of its own: the
 * four bytes "WEBP" followed by a complete WebP stream. The ways in all read the stream's features
 * first, then let decode_pixels() check the size and fill a pixel buffer from which the Image is
 * created. Registration adds the file loader to ImageLoader and installs the memory loader and the
 * unpacker as hooks on Image. The packer stands apart from those hooks, but what it writes is what
 * _webp_lossy_unpack() expects.
 */
#include "modules/webp/image_loader_webp.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "core/error_macros.h"
#include "core/os/file_access.h"

namespace {

// The pixels of a WebP stream whose features were read, RGBA with alpha, else RGB. False
// when the buffer cannot be had or the stream does not decode.
bool decode_pixels(const uint8_t *p_data, size_t p_size, const WebPBitstreamFeatures &p_features, PoolVector<uint8_t> &r_pixels) {
	// A header may claim any size: one the image could not hold is refused before the
	// pixels are allocated.
	if (p_features.width < 1 || p_features.width > Image::MAX_WIDTH || p_features.height < 1 || p_features.height > Image::MAX_HEIGHT) {
		return false;
	}
	// Rows are packed without padding: 100 by 50 pixels with alpha give a stride of 400 and a size
	// of 20000 bytes.
	const int stride = p_features.width * (p_features.has_alpha ? 4 : 3);
	const int size = stride * p_features.height;
	if (r_pixels.resize_uninitialized(size) != OK) {
		return false;
	}
	// This write access ends with the function, before the callers hand the buffer to
	// Image::create().
	PoolVector<uint8_t>::Write w = r_pixels.write();
	if (p_features.has_alpha) {
		return WebPDecodeRGBAInto(p_data, p_size, w.ptr(), size_t(size), stride) != nullptr;
	}
	return WebPDecodeRGBInto(p_data, p_size, w.ptr(), size_t(size), stride) != nullptr;
}

Image::Format format_of(const WebPBitstreamFeatures &p_features) {
	return p_features.has_alpha ? Image::FORMAT_RGBA8 : Image::FORMAT_RGB8;
}

} // namespace

Error webp_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len) {
	ERR_FAIL_NULL_V(p_image, ERR_INVALID_PARAMETER);

	WebPBitstreamFeatures features;
	if (!p_buffer || p_buffer_len <= 0 || WebPGetFeatures(p_buffer, size_t(p_buffer_len), &features) != VP8_STATUS_OK) {
		ERR_FAIL_V(ERR_FILE_CORRUPT);
	}
	PoolVector<uint8_t> dst_image;
	const bool errdec = !decode_pixels(p_buffer, size_t(p_buffer_len), features, dst_image);
	ERR_FAIL_COND_V(errdec, ERR_FILE_CORRUPT);

	p_image->create(features.width, features.height, false, format_of(features), dst_image);
	return OK;
}

// p_png holds WebP data, whatever its name says. A failed decode gives a null reference, not an
// empty image.
Ref<Image> _webp_mem_loader_func(const uint8_t *p_png, int p_size) {
	Ref<Image> img;
	img.create_new();
	Error err = webp_load_image_from_buffer(img.ptr(), p_png, p_size);
	ERR_FAIL_COND_V(err, Ref<Image>());
	return img;
}

Ref<Image> _webp_lossy_unpack(const PoolVector<uint8_t> &p_buffer) {
	// What is left after the four-byte tag. Refusing 0 or less also guarantees that r[0] to r[3]
	// exist for the test below.
	const int size = p_buffer.size() - 4;
	ERR_FAIL_COND_V(size <= 0, Ref<Image>());
	PoolVector<uint8_t>::Read r = p_buffer.read();
	ERR_FAIL_COND_V(r[0] != 'W' || r[1] != 'E' || r[2] != 'B' || r[3] != 'P', Ref<Image>());

	WebPBitstreamFeatures features;
	if (WebPGetFeatures(&r[4], size_t(size), &features) != VP8_STATUS_OK) {
		ERR_FAIL_V(Ref<Image>());
	}
	PoolVector<uint8_t> dst_image;
	const bool errdec = !decode_pixels(&r[4], size_t(size), features, dst_image);
	ERR_FAIL_COND_V(errdec, Ref<Image>());

	Ref<Image> img;
	img.create_new();
	img->create(features.width, features.height, false, format_of(features), dst_image);
	return img;
}

PoolVector<uint8_t> _webp_lossy_pack(const Ref<Image> &p_image, float p_quality) {
	ERR_FAIL_COND_V(p_image.is_null() || p_image->is_empty(), PoolVector<uint8_t>());

	// convert() works in place, so a duplicate is encoded and the caller's image keeps its format.
	Ref<Image> img = p_image->duplicate();
	ERR_FAIL_COND_V(img.is_null(), PoolVector<uint8_t>());
	// The pixels decide, not the format: an RGBA image that is opaque throughout is stored as RGB.
	if (img->detect_alpha() != Image::ALPHA_NONE) {
		img->convert(Image::FORMAT_RGBA8);
	} else {
		img->convert(Image::FORMAT_RGB8);
	}
	// A format convert cannot reach (a compressed one) leaves nothing to encode.
	const bool alpha = img->get_format() == Image::FORMAT_RGBA8;
	ERR_FAIL_COND_V(!alpha && img->get_format() != Image::FORMAT_RGB8, PoolVector<uint8_t>());

	const int width = img->get_width();
	const int height = img->get_height();
	const PoolVector<uint8_t> data = img->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	uint8_t *dst_buff = nullptr;
	// NaN encodes at the lowest quality, as a quality below 0 does.
	const float quality = p_quality * 100.0f;
	// 0.75 becomes 75 and 1.5 is held to 100, the top of libwebp's range.
	const float clamped = quality >= 100.0f ? 100.0f : (quality > 0.0f ? quality : 0.0f);
	size_t dst_size;
	if (alpha) {
		dst_size = WebPEncodeRGBA(r.ptr(), width, height, 4 * width, clamped, &dst_buff);
	} else {
		dst_size = WebPEncodeRGB(r.ptr(), width, height, 3 * width, clamped, &dst_buff);
	}
	// Size 0 is how libwebp reports failure. The buffer is its own allocation, so each way out
	// from here on releases it with WebPFree().
	if (dst_size == 0) {
		WebPFree(dst_buff);
	}
	ERR_FAIL_COND_V(dst_size == 0, PoolVector<uint8_t>());

	PoolVector<uint8_t> dst;
	// PoolVector sizes are ints, so the stream plus its four-byte tag must fit in one before the
	// cast.
	if (dst_size > size_t(INT32_MAX - 4) || dst.resize_uninitialized(int(4 + dst_size)) != OK) {
		WebPFree(dst_buff);
		ERR_FAIL_V_MSG(PoolVector<uint8_t>(), "No room for the encoded image.");
	}
	{
		// The inner scope ends the write access before dst is returned.
		PoolVector<uint8_t>::Write w = dst.write();
		memcpy(w.ptr(), "WEBP", 4);
		for (size_t i = 0; i < dst_size; i++) {
			w[int(4 + i)] = dst_buff[i];
		}
	}
	WebPFree(dst_buff);
	return dst;
}

Error ImageLoaderWEBP::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
	(void)p_force_linear;
	(void)p_scale;
	const uint64_t src_image_len = p_file->get_len();
	ERR_FAIL_COND_V(src_image_len == 0, ERR_FILE_CORRUPT);
	// The length is cast to int for the buffer and the decoder, so larger files stop here, before
	// anything is allocated.
	if (src_image_len > uint64_t(INT32_MAX)) {
		p_file->close();
		return ERR_OUT_OF_MEMORY;
	}
	PoolVector<uint8_t> src_image;
	Error err = src_image.resize_uninitialized(int(src_image_len));
	if (err) {
		p_file->close();
		return err;
	}
	PoolVector<uint8_t>::Write w = src_image.write();
	const uint64_t read = p_file->get_buffer(w.ptr(), src_image_len);
	p_file->close();
	// A short read would leave the tail of the uninitialized buffer undefined, so it is refused
	// before decoding.
	ERR_FAIL_COND_V(read != src_image_len, ERR_FILE_CORRUPT);
	return webp_load_image_from_buffer(p_image.ptr(), w.ptr(), int(src_image_len));
}

void ImageLoaderWEBP::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("webp");
}

static ImageLoaderWEBP *image_loader_webp = nullptr;

void register_webp_types() {
	// The hub may run again without an unregistration between: one reader stays listed.
	if (!image_loader_webp) {
		image_loader_webp = new ImageLoaderWEBP;
		ImageLoader::add_image_format_loader(image_loader_webp);
	}
	Image::_webp_mem_loader_func = _webp_mem_loader_func;
	Image::lossy_unpacker = _webp_lossy_unpack;
}

void unregister_webp_types() {
	if (image_loader_webp) {
		// Taken off the list before it is deleted, so ImageLoader keeps no dangling pointer; the
		// null lets a later registration create a new one.
		ImageLoader::remove_image_format_loader(image_loader_webp);
		delete image_loader_webp;
		image_loader_webp = nullptr;
	}
}
